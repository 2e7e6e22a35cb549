/*
 * Runs the tonal operations of Tbitmapeditor on small generated pictures and checks the bytes they
 * leave. A test keeps its input in a second bitmap, lets the editor change the picture in place
 * inside an inclusive rectangle, then states the result as a formula, as lookups in the editor's
 * static tables or as an equivalent curve call. The copy must be taken before the first call and
 * put back before a further operation starts from the same input.
 */
#include <gtest/gtest.h>

#include "KG_Lib/BitmapEditor.h"
#include "PixelOracle.h"

TEST(Levels, GammaAndLevelsOnEveryChannel) {
  TBitmap b, before;
  MakeTestPicture(b, 16, 16, pf24bit);
  Copy(before, b);
  Tbitmapeditor ed;
  ed.Gamma(&b, TInclusiveRect{0, 0, 15, 15}, 1.2f, 1.2f);
  EXPECT_TRUE(PicturesEqual(before, b));
  ed.Levels(&b, TInclusiveRect{0, 0, 15, 15}, 128, 128);
  // With both cut points at 128 the stretch becomes a step: 128 goes to 0 and 129 to 255.
  EXPECT_TRUE(MatchesPixelwise(before, b, {0, 0, 15, 15}, [](uint8_t* p) {
    for (int j = 0; j < 3; ++j) p[j] = p[j] <= 128 ? 0 : 255;
  }));
  Copy(b, before);
  ed.Gamma(&b, TInclusiveRect{4, 4, 8, 9}, 2, 1);
  // Gammas 2 and 1 square the level on a 0 to 1 scale: 100 gives 100 * 100 / 255 = 39.2, so 39.
  EXPECT_TRUE(MatchesPixelwise(before, b, {4, 4, 8, 9}, [](uint8_t* p) {
    for (int j = 0; j < 3; ++j) p[j] = uint8_t(std::nearbyint(p[j] * p[j] / 255.0));
  }));
}

TEST(Levels, PerChannelLevelsAndPickedPoints) {
  TBitmap g, gBefore;
  MakePicture(g, 4, 1, pf8bit, [](int x, int, int) { return uint8_t(x * 50); });
  Copy(gBefore, g);
  Tbitmapeditor ed;
  // Only byte 0 (blue) of the pixel values counts for an 8-bit picture.
  ed.LevelsPerChannel(&g, TInclusiveRect{0, 0, 3, 0}, 0xFFFF64u, 0x000000u);
  // The white byte 0x64 is 100, so levels 0, 50, 100 and 150 become 0, 128 (from 127.5), 255 and
  // 255, the last one limited.
  EXPECT_TRUE(MatchesPixelwise(gBefore, g, {0, 0, 3, 0}, [](uint8_t* p) {
    p[0] = uint8_t(std::min(255.0, std::nearbyint(p[0] * 255 / 100.0)));
  }));

  TBitmap b, before;
  MakeTestPicture(b, 10, 10, pf32bit);
  Copy(before, b);
  // White has red 200, green 255, blue 100; black has red 10, green 0, blue 50.
  ed.LevelsFromPoints(&b, TInclusiveRect{0, 0, 9, 9}, RGB(200, 255, 100), RGB(10, 0, 50));
  TbeToneTable t[3];
  // LevelsTable takes black before white, the reverse of LevelsFromPoints; the tables follow the
  // byte order blue, green, red.
  Tbitmapeditor::LevelsTable(t[0], 50, 100);
  Tbitmapeditor::LevelsTable(t[1], 0, 255);
  Tbitmapeditor::LevelsTable(t[2], 10, 200);
  EXPECT_TRUE(MatchesPixelwise(before, b, {0, 0, 9, 9}, [&](uint8_t* p) {
    for (int j = 0; j < 3; ++j) p[j] = t[j][p[j]];
  }));
}

TEST(Levels, PerChannelGammaAndFineTuningUseFourTables) {
  TBitmap b, before;
  MakeTestPicture(b, 12, 12, pf24bit);
  Copy(before, b);
  Tbitmapeditor ed;
  ed.GammaPerChannel(&b, TInclusiveRect{0, 0, 11, 11}, 0, {0, 0, 0, 0}, 1.05f);
  EXPECT_TRUE(PicturesEqual(before, b)) << "amounts 0 give identity tables";

  const TbeChannelArray amounts = {20, 0, -30, 10};
  ed.GammaPerChannel(&b, TInclusiveRect{1, 1, 10, 10}, 0, amounts, 1.05f);
  TbeToneTableSet t;
  // Amounts are hundredths added to the base 1.05: 20 gives 1.25 and -30 gives 0.75. The floor of
  // 0.001 keeps the gamma positive for large negative amounts.
  for (size_t i = 0; i < 4; ++i) Tbitmapeditor::GammaTable(t[i], 1.05f, std::max(1.05f + amounts[i] / 100.0f, 0.001f));
  // The channel's own table runs first and the shared fourth table reads its result, so the
  // nesting order matters.
  EXPECT_TRUE(MatchesPixelwise(before, b, {1, 1, 10, 10}, [&](uint8_t* p) {
    for (size_t j = 0; j < 3; ++j) p[j] = t[3][t[j][p[j]]];
  }));

  Copy(b, before);
  const TbeChannelArray hi = {0, 40, 0, 10}, sh = {30, 0, 0, 0}, mid = {0, 0, -20, 5};
  ed.LevelsFineTuning(&b, TInclusiveRect{0, 0, 11, 11}, 0, hi, sh, mid, 1.05f);
  for (size_t i = 0; i < 4; ++i)
    Tbitmapeditor::FineTuningTable(t[i], sh[i], hi[i], 1.05f, std::max(mid[i] / 100.0f + 1.05f, 0.001f));
  EXPECT_TRUE(MatchesPixelwise(before, b, {0, 0, 11, 11}, [&](uint8_t* p) {
    for (size_t j = 0; j < 3; ++j) p[j] = t[3][t[j][p[j]]];
  }));
}

TEST(Levels, WhiteGrayBlackPoints) {
  TBitmap b, before, expected;
  MakeTestPicture(b, 16, 16, pf24bit);
  Copy(before, b);
  Tbitmapeditor ed;
  ed.SetWhiteGrayBlackPoints(&b, TInclusiveRect{0, 0, 15, 15}, true, false, 0, 0, 0, clWhite, clGray, clBlack);
  EXPECT_TRUE(PicturesEqual(before, b)) << "amounts 0: identity curves";

  const TCurveDoublePointsarray none;
  // Judges b as the latest call left it, so each use belongs directly after the call it checks.
  auto expect = [&](const TCurveDoublePointsarray& curve, const char* what) {
    Copy(expected, before);
    ed.CurvesPerChannel(&expected, TInclusiveRect{0, 0, 15, 15}, curve, curve, curve, none, 0);
    EXPECT_TRUE(PicturesEqual(expected, b)) << what;
  };
  // A grey of mean 200 is normalised to mean 140.
  Copy(b, before);
  ed.SetWhiteGrayBlackPoints(&b, TInclusiveRect{0, 0, 15, 15}, true, false, 100, 100, 100, clWhite, RGB(200, 200, 200),
                             clBlack);
  expect({{0, 0}, {140, 128}, {255, 255}}, "grey normalised");
  // A black grey and a black white colour have no direction to scale along: they stay black,
  // and the points are then kept apart (grey at least 30, white above grey).
  Copy(b, before);
  ed.SetWhiteGrayBlackPoints(&b, TInclusiveRect{0, 0, 15, 15}, true, false, 100, 100, 100, clBlack, clBlack, clBlack);
  expect({{0, 0}, {30, 128}, {31, 255}}, "black grey and white");

  Copy(b, before);
  ed.SetWhiteGrayBlackPoints(&b, TInclusiveRect{0, 0, 15, 15}, false, true, 100, 100, 100, RGB(220, 220, 220),
                             RGB(100, 100, 100), RGB(20, 20, 20));
  Copy(expected, before);
  // The grey keeps its own mean of 100 as the middle point here and is not moved to 140.
  ed.CurvesPerChannel(&expected, TInclusiveRect{0, 0, 15, 15}, none, none, none, {{20, 0}, {100, 128}, {220, 255}}, 1);
  EXPECT_TRUE(PicturesEqual(expected, b)) << "luminance only: one master curve, mode 1";
}

/*
 * Checks the editor's shadow, highlight and dynamic range operations on small synthetic scenes
 * whose tones are known. Some tests only look at the direction of a change at chosen pixels or in
 * the mean level; others demand the same bytes as a second route, such as a histogram made by the
 * caller, the single steps run by hand, or an explicit radius. The operations change the bitmap in
 * place, so each run gets its own copy of the scene.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "KG_Lib/BEHistogram.h"
#include "KG_Lib/BitmapEditor.h"
#include "RectInvariance.h"

namespace {
// A dark scene with a bright window: deep shadows, midtones and highlights all present.
void Scene(TBitmap& b, int format) {
  // The window holds levels 236 to 253 and everything else 15 to 82, so the two groups never
  // overlap. Alpha is a constant 40, which makes any change to it easy to find.
  MakePicture(b, 64, 48, format, [](int x, int y, int c) {
    if (c == 3) return uint8_t(40);
    if (x > 44 && y < 16) return uint8_t(236 + (x + y) % 18);
    return uint8_t(15 + (x * 3 + y) % 60 + c * 4);
  });
}
}  // namespace

TEST(ShadowHighlight, SwitchedOffCasesChangeNothing) {
  TBitmap before, pic;
  Scene(before, pf24bit);
  Copy(pic, before);
  Tbitmapeditor ed;
  // All the calls work on the same picture, so the single comparison at the end covers zero
  // strengths, a missing histogram, a one-column rectangle and a null bitmap.
  ed.SmartFlash(&pic, TInclusiveRect{0, 0, 63, 47}, 1, 0, 0, 3, 0, 0);
  ed.ReduceHighlights(&pic, TInclusiveRect{0, 0, 63, 47}, 1, 0, 0, 3, 0);
  ed.DynamicRangeLevels(&pic, TInclusiveRect{0, 0, 63, 47}, nullptr);
  ed.SmartFlash(&pic, TInclusiveRect{10, 0, 10, 47}, 1, 0, 0, 3, 200, 100);  // one column: no mask
  ed.DynamicRangeRecovery(nullptr, TInclusiveRect{0, 0, 63, 47}, -1, nullptr, true, false, 10, 255, 255, 255);
  EXPECT_TRUE(PicturesEqual(before, pic));
}

TEST(ShadowHighlight, FlashLiftsTheShadowsReductionLowersTheHighlights) {
  for (int format : {pf24bit, pf32bit}) {
    TBitmap before, pic;
    Scene(before, format);
    const int bpp = BytesPerPixel(before);
    Copy(pic, before);
    Tbitmapeditor().SmartFlash(&pic, TInclusiveRect{0, 0, 63, 47}, 0, 0, 0, 2, 255, 120);
    // Pixel (10, 40) lies in the dark part, with green at 15 + 10 + 4 = 29. The probe for the
    // highlights below, (60, 5), lies in the window at 236 + 65 % 18 = 247.
    EXPECT_GT(pic.ScanLine(40)[10 * bpp + 1], before.ScanLine(40)[10 * bpp + 1] + 5) << format;
    Copy(pic, before);
    Tbitmapeditor().ReduceHighlights(&pic, TInclusiveRect{0, 0, 63, 47}, 0, 0, 0, 2, 255);
    EXPECT_LT(pic.ScanLine(5)[60 * bpp + 1], before.ScanLine(5)[60 * bpp + 1]) << format;
    if (format == pf32bit) {
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(pic.ScanLine(y)[x * 4 + 3], 40);
    }
  }
}

TEST(ShadowHighlight, RecoveryStaysInsideTheRectangle) {
  TBitmap before, pic;
  Scene(before, pf24bit);
  Copy(pic, before);
  const TInclusiveRect r{4, 3, 59, 44};
  // The radius of -1 asks for an automatic one, and the null histogram makes the operation measure
  // the picture itself.
  Tbitmapeditor().DynamicRangeRecovery(&pic, r, -1, nullptr, true, false, 20, 255, 255, 255);
  EXPECT_TRUE(OutsideUnchanged(before, pic, TInclusiveRect{4, 3, 59, 44}));
  EXPECT_GT(MeanLevel(pic), MeanLevel(before)) << "a dark scene comes out lighter";
  // With a histogram of the caller's, the same result.
  TBitmap again;
  Copy(again, before);
  TbeHistogram h;
  // The histogram covers the whole picture, not just r, and has to be taken before the recovery
  // changes the copy.
  h.Analyze(&again, TInclusiveRect{0, 0, 63, 47}, false, true);
  Tbitmapeditor().DynamicRangeRecovery(&again, r, -1, &h, true, false, 20, 255, 255, 255);
  EXPECT_TRUE(PicturesEqual(pic, again));
}

TEST(ShadowHighlight, LevelsPullTheChannelsToCommonPoints) {
  // Red clipped higher than blue: the white points move toward the largest, black toward the smallest.
  TBitmap before, pic;
  // Blue runs from 10 to 209, green from 18 to 197 and red from 26 to 185. Blue therefore has both
  // the lowest and the highest point, and red has the most room to move either way.
  MakePicture(before, 50, 40, pf24bit, [](int x, int y, int c) { return uint8_t(10 + c * 8 + (x * 4 + y) % (200 - c * 20)); });
  Copy(pic, before);
  TbeHistogram h;
  h.Analyze(&pic, TInclusiveRect{0, 0, 49, 39}, false, false);  // unscaled: a small picture has clip points
  Tbitmapeditor().DynamicRangeLevels(&pic, TInclusiveRect{0, 0, 49, 39}, &h);
  TbeHistogram after;
  after.Analyze(&pic, TInclusiveRect{0, 0, 49, 39}, false, false);
  // Index 2 is red: its low point may only fall and its high point only rise toward blue's.
  EXPECT_LE(after.LowClip[2], h.LowClip[2]);
  EXPECT_GE(after.HighClip[2], h.HighClip[2]);
  EXPECT_FALSE(PicturesEqual(before, pic));
}

namespace {
// Greys only (no colour spread), 10 % of them at 250 and the rest midtones: shares 0, 0.9 and
// 0.1, no deep shadows, every highlight deep. That gives balance 0.55, zone 53, opacity 40.
void MidtonesWithAWhiteBand(TBitmap& b) {
  MakePicture(b, 50, 20, pf24bit, [](int x, int y, int) { return uint8_t(y < 2 ? 250 : 100 + (x * 3 + y) % 80); });
}
}  // namespace

TEST(ShadowHighlight, RecoveryWithoutStrengthRunsTheBrightnessAndCurveStepsWithTheMeasuredAmounts) {
  TBitmap before;
  MidtonesWithAWhiteBand(before);
  const TInclusiveRect whole = BE_WholeRect(before);
  struct Case {
    bool noBoost;
    int brightness;
    // Boosted, 0.1 x 5 x 0.2 x 53 is 5.3 and becomes 5; without the boost, 0.1 x 0.2 x 53 is 1.06
    // and becomes 1.
    int curveAmount;  // both strengths are 0.1, times 5 when boosted; x 0.2 x 53
    int otherAmount;  // a near amount that gives another picture
  };
  for (const Case& c : {Case{false, 30, 5, 6}, Case{false, -30, 5, 4}, Case{true, 0, 1, 5}, Case{true, 12, 1, 5}}) {
    SCOPED_TRACE(testing::Message() << "no boost " << c.noBoost << " brightness " << c.brightness);
    TBitmap pic, expected;
    Copy(pic, before);
    Tbitmapeditor().DynamicRangeRecovery(&pic, whole, -1, nullptr, false, c.noBoost, c.brightness, 255, 255, 0);
    Copy(expected, before);
    Tbitmapeditor ed;
    // The same steps are run by hand in the order the recovery uses. The order matters, because
    // each step rounds to bytes and the next one reads them. A brightness of 0 skips this part.
    if (c.brightness > 0) {
      ed.Brightness(&expected, whole, 2, c.brightness);  // no deep shadows: the full amount
      ed.Gamma(&expected, whole, 1, 1);
    } else if (c.brightness < 0) {
      ed.Brightness(&expected, whole, 0, c.brightness);
    }
    // The copy is taken after brightness and before the curves, so the two pictures differ only in
    // the curve amount.
    TBitmap neighbour;
    Copy(neighbour, expected);
    ed.PresetCurves(&expected, whole, true, c.curveAmount, c.curveAmount);
    EXPECT_TRUE(PicturesEqual(expected, pic));
    ed.PresetCurves(&neighbour, whole, true, c.otherAmount, c.otherAmount);
    EXPECT_FALSE(PicturesEqual(neighbour, pic)) << "the amount must show in the picture";
  }
}

TEST(ShadowHighlight, AutomaticRadiusFollowsThePictureSizeRoundedHalfToEven) {
  // Width + height 2000 gives 2.5, rounded to 2; 3500 gives 4.375, rounded to 4.
  for (const auto& [width, radius] : {std::pair{1900, 2}, std::pair{3400, 4}}) {
    SCOPED_TRACE(width);
    TBitmap before;
    // Bright blocks 40 columns wide alternate with 80 dark ones in the upper half. These many
    // edges let a change of one in the radius show in the bytes.
    MakePicture(before, width, 100, pf24bit, [](int x, int y, int c) {
      if ((x / 40) % 3 == 2 && y < 50) return uint8_t(230 + (x + y) % 25);
      return uint8_t(15 + (x * 3 + y) % 60 + c * 4);
    });
    const TInclusiveRect whole = BE_WholeRect(before);
    // Every radius starts from a fresh copy, since a second recovery on the same bitmap would work
    // on changed pixels.
    auto recover = [&](int r) {
      auto pic = std::make_unique<TBitmap>();
      Copy(*pic, before);
      Tbitmapeditor().DynamicRangeRecovery(pic.get(), whole, r, nullptr, false, false, 0, 255, 255, 255);
      return pic;
    };
    const auto automatic = recover(-1);
    EXPECT_TRUE(PicturesEqual(*recover(radius), *automatic));
    // For the first width the next radius is 3, which is what rounding 2.5 upward would give, so
    // this line tells the two roundings apart.
    EXPECT_FALSE(PicturesEqual(*recover(radius + 1), *automatic));
  }
}

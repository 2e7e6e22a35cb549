/*
 * Checks the editor's saturation, hue, curve and weighted-grey operations against formulas written
 * out for a single pixel. A test makes a picture, copies it to a second bitmap, runs the operation
 * on an inclusive rectangle, and has the same formula applied to the copy's pixels for comparison.
 * Colour bytes are stored blue, green, red, which is why the conversions to HSV take p[2] first.
 * Where a conversion to another colour space and back is involved, some checks allow one level of
 * rounding.
 */
#include <gtest/gtest.h>

#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BitmapEditor.h"
#include "PixelOracle.h"

TEST(Saturation, RgbAmountsAgainstTheChannelMean) {
  TBitmap b, before;
  MakePicture(b, 3, 2, pf32bit, [](int x, int y, int c) {
    static const uint8_t px[2][4] = {{100, 150, 200, 7}, {90, 120, 150, 7}};
    return x == 0 ? px[y][c] : uint8_t(40 * c + x + y);
  });
  Copy(before, b);
  Tbitmapeditor ed;
  ed.SaturationRGB(&b, TInclusiveRect{0, 0, 2, 1}, false, {0, 0, 0, 0});
  EXPECT_TRUE(PicturesEqual(before, b));
  ed.SaturationRGB(&b, TInclusiveRect{0, 0, 0, 1}, false, {100, 100, 100, 0});
  // An amount of 100 doubles a channel's distance from the mean: p + (p - m) is 2p - m. In the
  // first pixel 100 becomes 50 and 200 becomes 250, the values checked below.
  EXPECT_TRUE(MatchesPixelwise(before, b, {0, 0, 0, 1}, [](uint8_t* p) {
    const int m = (p[0] + p[1] + p[2]) / 3;  // 150 and 120; alpha 7 stays
    for (int j = 0; j < 3; ++j) p[j] = uint8_t(std::clamp(2 * p[j] - m, 0, 255));
  }));
  EXPECT_EQ(b.ScanLine(0)[0], 50);
  EXPECT_EQ(b.ScanLine(0)[2], 250);
}

// Scattered colours of every format against the formula per pixel, amounts of both signs and
// large enough to clip.
TEST(Saturation, RgbAmountsOverManyColoursOfEveryFormat) {
  for (const int format : {pf8bit, pf16bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(format);
    TBitmap b, before;
    MakeScatteredPicture(b, 517, 203, format);
    Copy(before, b);
    const TbeChannelArray amounts{-70, 35, 180, 90};
    Tbitmapeditor().SaturationRGB(&b, TInclusiveRect{2, 1, 515, 200}, false, amounts);
    // In 8-bit pictures the mean is the pixel itself, so nothing moves; a 16-bit pixel counts as
    // two separate bytes. For 32 bits the count stays 3, so the fourth amount, 90, must not touch
    // alpha.
    const int n = format == pf8bit ? 1 : format == pf16bit ? 2 : 3;
    EXPECT_TRUE(MatchesPixelwise(before, b, {2, 1, 515, 200}, [&](uint8_t* p) {
      int total = 0;
      for (int j = 0; j < n; ++j) total += p[j];
      const int m = total / n;
      // The product is taken before the division, which truncates toward zero: 35 x -5 / 100 gives
      // -1. With 180, a value of 200 over a mean of 100 would reach 380 and is held at 255.
      for (int j = 0; j < n; ++j) p[j] = uint8_t(std::clamp(amounts[size_t(j)] * (p[j] - m) / 100 + p[j], 0, 255));
    }));
  }
}

TEST(Saturation, ProtectKeepsSaturatedPixels) {
  TBitmap b, before;
  MakeTestPicture(b, 10, 8, pf24bit);
  Copy(before, b);
  Tbitmapeditor ed;
  ed.SaturationRGB(&b, TInclusiveRect{2, 1, 8, 6}, true, {60, -40, 80, 0});
  EXPECT_TRUE(MatchesPixelwise(before, b, {2, 1, 8, 6}, [](uint8_t* p) {
    float h, s, v;
    BEColor_RGBToHSV(p[2], p[1], p[0], h, s, v);
    const int sat = int(std::nearbyint(255.0 * s));
    const int m = (p[0] + p[1] + p[2]) / 3;
    const int amounts[3] = {60, -40, 80};
    for (int j = 0; j < 3; ++j) {
      const int processed = std::clamp(amounts[j] * (p[j] - m) / 100 + p[j], 0, 255);
      // The pixel's own saturation is the weight of its old value, so a fully saturated one keeps
      // its bytes and a grey one takes the full result. With processed 200, old 100 and sat 51:
      // (200 x 204 + 100 x 51) / 255 = 180.
      p[j] = uint8_t((processed * (255 - sat) + p[j] * sat) / 255);
    }
  }));
}

TEST(Saturation, LabAxisStretchAndLabSaturation) {
  for (double v : {-100.0, -37.5, 0.0, 64.0, 100.0}) EXPECT_NEAR(Tbitmapeditor::LabAxisStretch(0, v), v, 1e-9);
  // An amount of 50 spreads the range -50 to 50 over -100 to 100: (40 + 50) x 200 / 100 - 100 =
  // 80. Values outside the range, such as 60 or -70, stop at the ends.
  EXPECT_NEAR(Tbitmapeditor::LabAxisStretch(50, 40), 80, 1e-9);
  EXPECT_EQ(Tbitmapeditor::LabAxisStretch(50, 60), 100);
  EXPECT_EQ(Tbitmapeditor::LabAxisStretch(50, -70), -100);
  EXPECT_NEAR(Tbitmapeditor::LabAxisStretch(-50, 60), 40, 1e-5) << "narrowed: 200 / 300 x 210 - 100";
  EXPECT_EQ(Tbitmapeditor::LabAxisStretch(100, 5), 100) << "a zero-width range must not divide by zero";

  TBitmap b, before;
  MakeTestPicture(b, 12, 12, pf24bit);
  Copy(before, b);
  Tbitmapeditor ed;
  ed.SaturationLab(&b, TInclusiveRect{0, 0, 11, 11}, false, 0, 0);
  EXPECT_TRUE(PicturesEqual(before, b, 1)) << "the L*a*b* round trip only";
  TBitmap c;
  // Red starts exactly 50 above green and blue, so a gap of more than 50 afterwards proves that
  // colour was added.
  MakePicture(c, 1, 1, pf24bit, [](int, int, int ch) { return uint8_t(ch == 2 ? 160 : 110); });
  ed.SaturationLab(&c, TInclusiveRect{0, 0, 0, 0}, false, 150, 150);  // limited to 99
  EXPECT_GT(c.ScanLine(0)[2] - c.ScanLine(0)[1], 50) << "more colour";
  TBitmap g, gBefore;
  MakeTestPicture(g, 4, 4, pf8bit);
  Copy(gBefore, g);
  // An 8-bit picture has no a* and b* to stretch, so even large amounts must leave it as it was.
  ed.SaturationLab(&g, TInclusiveRect{0, 0, 3, 3}, false, 50, 50);
  EXPECT_TRUE(PicturesEqual(gBefore, g));
}

TEST(Saturation, SpreadHueAndPresetCurves) {
  TBitmap b, before;
  MakeTestPicture(b, 12, 10, pf32bit);
  Copy(before, b);
  Tbitmapeditor ed;
  // Here the amount is a share of 255, not of 100: a value of 200 over a mean of 149 moves by 51 x
  // 90 / 255 = 18, to 218.
  ed.SpreadFromMean(&b, TInclusiveRect{1, 1, 9, 8}, 90);
  EXPECT_TRUE(MatchesPixelwise(before, b, {1, 1, 9, 8}, [](uint8_t* p) {
    const int m = (p[0] + p[1] + p[2]) / 3;
    for (int j = 0; j < 3; ++j) p[j] = uint8_t(std::clamp(p[j] + (p[j] - m) * 90 / 255, 0, 255));
  }));

  Copy(b, before);
  ed.HueSaturation(&b, TInclusiveRect{0, 0, 11, 9}, 0, 0, 0);
  EXPECT_TRUE(PicturesEqual(before, b, 1));
  // A full turn brings each hue back to itself. The call works on the result of the one before, so
  // both conversions together must stay within one level.
  ed.HueSaturation(&b, TInclusiveRect{0, 0, 11, 9}, 0, 0, 360);
  EXPECT_TRUE(PicturesEqual(before, b, 1));
  TBitmap red;
  MakePicture(red, 1, 1, pf24bit, [](int, int, int c) { return uint8_t(c == 2 ? 255 : 0); });
  ed.HueSaturation(&red, TInclusiveRect{0, 0, 0, 0}, 0, 0, 120);
  EXPECT_EQ(BE_LoadPixel(red.ScanLine(0), 3), BE_PixelFromBytes(0, 255, 0));
  // This starts from the green pixel left by the call above. The saturation change of -1 removes
  // all colour, and the value drops from 1 to 0.5, which is 127.5 of 255 and rounds to 128.
  ed.HueSaturation(&red, TInclusiveRect{0, 0, 0, 0}, -0.5, -1, 0);
  EXPECT_EQ(BE_LoadPixel(red.ScanLine(0), 3), BE_PixelFromBytes(128, 128, 128)) << "no saturation, half value";

  Copy(b, before);
  ed.PresetCurves(&b, TInclusiveRect{0, 0, 11, 9}, true, 0, 0);
  EXPECT_TRUE(PicturesEqual(before, b));
  // With these arguments the operation must equal one lookup in the dark-shadows table for every
  // colour byte; alpha is not looked up.
  ed.PresetCurves(&b, TInclusiveRect{0, 0, 11, 9}, false, 0, 255);
  TbeToneTable dark;
  Tbitmapeditor::ShadowsDarkTable(dark, 255);
  EXPECT_TRUE(MatchesPixelwise(before, b, {0, 0, 11, 9}, [&](uint8_t* p) {
    for (int j = 0; j < 3; ++j) p[j] = dark[p[j]];
  }));
}

TEST(Saturation, WeightedGrey) {
  TBitmap b, before;
  // White, pure red, and a third pixel that lies outside the rectangle and must keep its colours.
  MakePicture(b, 3, 1, pf24bit, [](int x, int, int c) { return uint8_t(x == 0 ? 255 : x == 1 ? (c == 2 ? 255 : 0) : 10 * c); });
  Copy(before, b);
  Tbitmapeditor ed;
  ed.GrayscaleWeighted(&b, TInclusiveRect{0, 0, 1, 0});
  EXPECT_TRUE(MatchesPixelwise(before, b, {0, 0, 1, 0}, [](uint8_t* p) {
    const uint8_t g = p[0] == 255 ? 255 : 74;  // 255 x 0.29 = 73.95
    p[0] = p[1] = p[2] = g;
  }));
}

// The hue step remembers its results by colour: every pixel still gets the per-pixel conversion's
// bytes, on a picture where colours repeat (the remembered ones) among ones met once, the alpha
// byte of a 32-bit pixel kept, and on a progress-reporting editor too (a row at a time).
TEST(Saturation, HueShiftByColourMatchesThePixelByPixelConversion) {
  for (const int format : {pf24bit, pf32bit})
    for (const bool progress : {false, true}) {
      SCOPED_TRACE(format * 10 + progress);
      TBitmap b, before;
      MakePicture(b, 97, 41, format, [](int x, int y, int c) {
        // About a third of the pixels share just four colours, chosen by x % 4. In 32-bit pictures
        // their alpha follows x, so equal colours come with different alpha bytes and a result
        // remembered by colour must not carry alpha along.
        if ((x + y) % 3 == 0) return uint8_t(c == 3 ? x : 60 + 40 * c + (x % 4));  // a few colours, often
        return uint8_t((x * 37 + y * 11 + c * 83 + x * y * c) % 256);
      });
      Copy(before, b);
      Tbitmapeditor ed;
      if (progress) ed.OnProgress = [](Tbitmapeditor*, int32_t) {};
      const TInclusiveRect r{3, 2, 90, 38};
      ed.HueSaturation(&b, r, -0.1, 0.35, -25);
      EXPECT_TRUE(MatchesPixelwise(before, b, r, [](uint8_t* p) {
        float h, s, v;
        BEColor_RGBToHSV(p[2], p[1], p[0], h, s, v);
        // The hue has to be brought back into 0 to 360: a hue of 10 turns to -15 and becomes 345.
        h = float(h - 25);
        if (h > 360)
          h -= 360;
        else if (h < 0)
          h += 360;
        // Saturation changes in proportion, so 0.4 becomes 0.54, while value moves by a fixed
        // -0.1. Both are limited to 0 to 1 before the conversion back.
        s = float(std::clamp<long double>(s + (long double)s * 0.35, 0, 1));
        v = float(std::clamp<long double>(v + (long double)-0.1, 0, 1));
        BEColor_HSVToRGB(p[2], p[1], p[0], h, s, v);
      }));
    }
}

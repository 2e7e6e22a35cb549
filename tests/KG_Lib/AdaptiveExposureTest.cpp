#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "KG_Lib/BEClassesLibrary_Blocks.h"
#include "KG_Lib/BEClassesLibrary_Gray.h"
#include "KG_Lib/BEColor.h"
#include "KG_Lib/BitmapEditor.h"
#include "RectInvariance.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"

namespace {
void Grey(TBitmap& b, int w, int h, int format, uint8_t level) {
  MakePicture(b, w, h, format, [&](int, int, int c) { return uint8_t(c == 3 ? 99 : level); });
}

}  // namespace

TEST(AdaptiveExposure, UniformZones) {
  // Uniform zones: Low = High, no deviation, so the contrast amount is 30 x (1 - sqrt(Over + Under))
  // whatever the strength, and the brightness amount 0.
  const struct { uint8_t level; int contrast; } cases[] = {{127, 30}, {20, 6}, {50, 30}, {210, 30}, {255, 0}};
  for (const auto& c : cases)
    for (int strength : {0, 25, 70}) {
      TBitmap pic;
      Grey(pic, 6, 5, pf24bit, c.level);
      TbeExposureZone z;
      z.Field7 = 5;
      Tbitmapeditor().MeasureExposureZone(&pic, TInclusiveRect{0, 0, 6, 5}, z, 2, strength);
      EXPECT_EQ(z.Mean, c.level);
      EXPECT_EQ(z.Low, c.level);
      EXPECT_EQ(z.High, c.level);
      EXPECT_EQ(z.Contrast, c.contrast) << int(c.level);
      EXPECT_EQ(z.Brightness, 0);
      EXPECT_EQ(z.Field7, 0);
    }
}

TEST(AdaptiveExposure, SpreadZonesAndTheGrid) {
  // 10 x 7 in zones of 4: 3 x 2 zones, the last column 2 wide and the last row 3 high.
  TBitmap pic;
  MakePicture(pic, 10, 7, pf24bit, [](int x, int y, int) { return uint8_t(x * 25 + y); });
  TBeAdaptiveExposure_CoeffArray grid;
  Tbitmapeditor().MeasureExposureGrid(grid, &pic, 2, 25, 4);
  ASSERT_EQ(grid.size(), 3u);
  ASSERT_EQ(grid[0].size(), 2u);
  const TbeExposureZone& last = grid[2][1];
  int lo = 255, hi = 0, sum = 0;
  for (int x = 8; x < 10; ++x)
    for (int y = 4; y < 7; ++y) {
      const int v = x * 25 + y, g = BE_WeightedGray(Byte(v), Byte(v), Byte(v));
      lo = std::min(lo, g), hi = std::max(hi, g), sum += g;
    }
  EXPECT_EQ(last.Low, lo);
  EXPECT_EQ(last.High, hi);
  EXPECT_EQ(last.Mean, sum / 6);
  // A dark zone with spread gets brightened, a bright one darkened.
  EXPECT_GT(grid[0][0].Brightness, 0);
  EXPECT_LT(grid[2][0].Brightness, 0);
  EXPECT_GT(grid[0][0].Contrast, 0);
  Tbitmapeditor().MeasureExposureGrid(grid, &pic, 2, 25, 0);
  EXPECT_TRUE(grid.empty());
}

// The zones are measured in bands of zone rows: one thread and several give the same records, each
// the measure of its own zone.
TEST(AdaptiveExposure, TheGridIsTheSameOnOneThreadAndMany) {
  TBitmap pic;
  MakeTestPicture(pic, 1031, 263, pf24bit);
  TBeAdaptiveExposure_CoeffArray one, many;
  BE_SetMaxThreads(1);
  Tbitmapeditor().MeasureExposureGrid(one, &pic, 2, 25, 8);
  BE_SetMaxThreads(7);
  Tbitmapeditor().MeasureExposureGrid(many, &pic, 2, 25, 8);
  BE_SetMaxThreads(0);
  ASSERT_EQ(one.size(), 129u);
  ASSERT_EQ(many.size(), 129u);
  for (size_t c = 0; c < one.size(); ++c)
    for (size_t r = 0; r < 33; ++r) {
      const TbeExposureZone &a = one[c][r], &b = many[c][r];
      TbeExposureZone own;
      Tbitmapeditor().MeasureExposureZone(
          &pic, TInclusiveRect{int(c) * 8, int(r) * 8, std::min(1030, int(c) * 8 + 7), std::min(262, int(r) * 8 + 7)},
          own, 2, 25);
      ASSERT_EQ(std::make_tuple(a.Mean, a.Low, a.High, a.Contrast, a.Brightness),
                std::make_tuple(b.Mean, b.Low, b.High, b.Contrast, b.Brightness))
          << c << ", " << r;
      ASSERT_EQ(std::make_tuple(a.Mean, a.Low, a.High, a.Contrast, a.Brightness),
                std::make_tuple(own.Mean, own.Low, own.High, own.Contrast, own.Brightness))
          << c << ", " << r;
    }
}

// Zones measured by the written rules (the luminance of each pixel, the mean, the midtone share,
// the sample deviation, the contrast and brightness amounts), worked out apart from the program:
// two levels, a dark zone and a bright one (under and over), the whole range, one pixel, colours,
// and a large zone inside a larger picture.
TEST(AdaptiveExposure, ZonesGiveTheirWorkedOutMeasures) {
  using TPixels = std::vector<std::array<uint8_t, 3>>;  // blue, green, red in a row
  auto grey = [](std::initializer_list<uint8_t> levels) {
    TPixels p;
    for (const uint8_t v : levels) p.push_back({v, v, v});
    return p;
  };
  const struct {
    const char* Name;
    TPixels Row;  // empty: the large zone
    int32_t Amplify, Strength;
    int32_t Mean, Low, High, Contrast, Brightness;
  } cases[] = {
      {"two levels", grey({100, 100, 160, 160}), 2, 25, 129, 100, 159, 30, 0},
      {"dark", grey({10, 30, 60, 20, 45, 5}), 2, 70, 28, 4, 59, 7, 20},
      {"bright", grey({230, 250, 220, 240}), 13, 100, 235, 220, 250, 5, -45},
      {"whole range", grey({0, 127, 255}), 0, 70, 127, 0, 255, 28, 0},
      {"one pixel", grey({90}), 2, 25, 90, 90, 90, 30, 0},
      {"colours", {{200, 40, 90}, {10, 180, 60}, {120, 120, 250}, {30, 60, 20}}, 5, 40, 100, 46, 157, 33, 15},
      {"large", {}, 2, 25, 119, 20, 219, 24, 1},
      {"large, amplified", {}, 13, 100, 119, 20, 219, 63, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    TBitmap pic;
    TInclusiveRect zone{7, 5, 86, 84};
    if (k.Row.empty()) {
      MakePicture(pic, 100, 90, pf24bit, [](int x, int y, int) { return uint8_t((x * 37 + y * 11) % 200 + 20); });
    } else {
      MakePicture(pic, int(k.Row.size()), 1, pf24bit, [&](int x, int, int c) { return k.Row[size_t(x)][size_t(c)]; });
      zone = TInclusiveRect{0, 0, int(k.Row.size()) - 1, 0};
    }
    TbeExposureZone z;
    Tbitmapeditor().MeasureExposureZone(&pic, zone, z, k.Amplify, k.Strength);
    EXPECT_EQ(std::make_tuple(z.Mean, z.Low, z.High, z.Contrast, z.Brightness),
              std::make_tuple(k.Mean, k.Low, k.High, k.Contrast, k.Brightness));
  }
}

TEST(AdaptiveExposure, WorksInsideTheRectangleAndKeepsAlpha) {
  TBitmap before, pic;
  MakePicture(before, 40, 30, pf32bit, [](int x, int y, int c) { return uint8_t(c == 3 ? 200 : (x * 6 + y * 2 + c * 20) % 256); });
  Copy(pic, before);
  Tbitmapeditor().AdaptiveExposure(&pic, TInclusiveRect{5, 4, 30, 20}, true, 25, 2, 8, 1);
  EXPECT_TRUE(OutsideUnchanged(before, pic, TInclusiveRect{5, 4, 30, 20}));
  EXPECT_FALSE(PicturesEqual(before, pic));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(pic.ScanLine(y)[x * 4 + 3], 200);

  Copy(pic, before);
  Tbitmapeditor().ExposureByZones(&pic, TInclusiveRect{0, 0, 39, 29}, 70, 6);
  EXPECT_FALSE(PicturesEqual(before, pic));
}

// Exposure by zones remaps each pixel's grey level by the contrast amount painted at its place
// and scales its channels to the new level, as worked out one pixel at a time.
TEST(AdaptiveExposure, ExposureByZonesScalesEachPixelToItsTarget) {
  for (const int format : {pf24bit, pf32bit}) {
    SCOPED_TRACE(format);
    TBitmap pic, expected;
    MakeTestPicture(pic, 97, 61, format);
    Copy(expected, pic);
    TBeAdaptiveExposure_CoeffArray grid;
    Tbitmapeditor().MeasureExposureGrid(grid, &pic, 0, 70, 6);
    TBitmap contrast;
    contrast.SetPixelFormat(pf8bit);
    contrast.SetSize(97, 61);
    BE_BlockExpandRecords(grid, 0, &contrast, 6, 3.0f, true);
    const int bpp = format == pf24bit ? 3 : 4;
    for (int y = 0; y < 61; ++y)
      for (int x = 0; x < 97; ++x) {
        uint8_t* p = expected.ScanLine(y) + x * bpp;
        const Byte l = BEColor_GrayLevel(p[2], p[1], p[0]);
        const float level = BE_ContrastPivotValue(127, float(contrast.ScanLine(y)[x]), l);
        const Byte target = Tbitmapeditor::Clamp8(int32_t(std::nearbyint(level)));
        BEColor_ScaleRGB(p[0], p[1], p[2], l, target, p[0], p[1], p[2]);
      }
    Tbitmapeditor().ExposureByZones(&pic, TInclusiveRect{0, 0, 96, 60}, 70, 6);
    EXPECT_TRUE(PicturesEqual(expected, pic));
  }
}

TEST(AdaptiveExposure, NothingWithoutZonesOrColour) {
  TBitmap before, pic;
  MakeTestPicture(before, 16, 12, pf24bit);
  Copy(pic, before);
  Tbitmapeditor().AdaptiveExposure(&pic, TInclusiveRect{0, 0, 15, 11}, true, 25, 2, 0, 1);
  Tbitmapeditor().ExposureByZones(&pic, TInclusiveRect{0, 0, 15, 11}, 70, 0);
  Tbitmapeditor().AdaptiveExposure(nullptr, TInclusiveRect{0, 0, 15, 11}, true, 25, 2, 4, 1);
  EXPECT_TRUE(PicturesEqual(before, pic));
  MakeTestPicture(before, 16, 12, pf8bit);
  Copy(pic, before);
  Tbitmapeditor().AdaptiveExposure(&pic, TInclusiveRect{0, 0, 15, 11}, true, 25, 2, 4, 1);
  EXPECT_TRUE(PicturesEqual(before, pic));
}

TEST(AdaptiveExposure, ZoneContrastKeepsAMidGreyPicture) {
  // Contrast 30 around the pivot 127 leaves level 127 where it is.
  TBitmap before, pic;
  Grey(before, 30, 20, pf24bit, 127);
  Copy(pic, before);
  Tbitmapeditor().ExposureByZones(&pic, TInclusiveRect{0, 0, 29, 19}, 70, 5);
  EXPECT_TRUE(PicturesEqual(before, pic, 1));
}

TEST(FillLight, SwitchedOffHalvesChangeNothing) {
  TBitmap before, pic;
  MakeTestPicture(before, 30, 20, pf24bit);
  Tbitmapeditor ed;
  int reports = 0;
  ed.OnProgress = [&](Tbitmapeditor*, int32_t) { ++reports; };
  Copy(pic, before);
  ed.FillLight(&pic, TInclusiveRect{0, 0, 29, 19}, 0, 0, 4, 1, 0, 0, 0);
  EXPECT_EQ(reports, 0);
  ed.FillLight(&pic, TInclusiveRect{0, 0, 29, 19}, 0, 1, 4, 1, 0, 0, 0);    // back opacity rounds to 0
  ed.FillLight(&pic, TInclusiveRect{0, 0, 29, 19}, 200, 0, 4, 4, 0, 0, 0);  // no curve for type 4
  ed.FillLightContrast(&pic, TInclusiveRect{0, 0, 29, 19}, 0, true);
  EXPECT_TRUE(PicturesEqual(before, pic));
}

TEST(FillLight, LiftsTheShadowsAndReportsWithoutSender) {
  TBitmap before, pic;
  MakePicture(before, 40, 30, pf24bit, [](int x, int y, int c) { return uint8_t(x < 20 ? 20 + y + c : 200 + c); });
  Copy(pic, before);
  Tbitmapeditor ed;
  std::vector<std::pair<bool, int>> seen;
  ed.OnProgress = [&](Tbitmapeditor* s, int32_t p) {
    if (!s) seen.push_back({true, p});
  };
  ed.FillLight(&pic, TInclusiveRect{0, 0, 39, 29}, 255, 100, 3, 1, 0, 0, 1);
  EXPECT_EQ(seen, (std::vector<std::pair<bool, int>>{{true, 25}, {true, 65}, {true, 100}, {true, 0}}));
  EXPECT_GT(pic.ScanLine(15)[5 * 3], before.ScanLine(15)[5 * 3] + 10) << "the dark half is lifted";
}

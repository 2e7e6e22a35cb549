#include <gtest/gtest.h>

#include <algorithm>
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

// The zone's measure as it was made with every level kept as a double and summed again, on a
// 24-bit picture.
TbeExposureZone ReferenceZone(const TBitmap& Bitmap, TInclusiveRect Rect, int32_t BrightAmplify, int32_t Strength) {
  TbeExposureZone Zone;
  std::vector<double> levels;
  int64_t sum = 0;
  double mw = 0;
  int32_t lo = 255, hi = 0;
  for (int32_t y = Rect.Top; y <= Rect.Bottom; ++y) {
    const uint8_t* p = Bitmap.ScanLine(y) + size_t(Rect.Left) * 3;
    for (int32_t x = Rect.Left; x <= Rect.Right; ++x, p += 3) {
      int32_t g = 0;
      for (int32_t c = 0; c < 3; ++c) g += int32_t(Round(double(p[c]) * double(BE_GrayWeights[size_t(c)])));
      g = std::min(g, 255);
      levels.push_back(g / 255.0);
      sum += g;
      mw += 1 - std::abs(g - 127) / 128.0;
      lo = std::min(lo, g);
      hi = std::max(hi, g);
    }
  }
  const size_t n = levels.size();
  Zone.Mean = int32_t(std::min<int64_t>(sum / int64_t(n), 255));
  Zone.Low = int32_t(Round(255 * (lo / 255.0)));
  Zone.High = int32_t(Round(255 * (hi / 255.0)));
  const double e = mw / double(n), b = BrightAmplify / 10.0;
  const double over = std::max((Zone.Mean - 210) / 45.0, 0.0), under = std::max((50 - Zone.Mean) / 50.0, 0.0);
  const double r = (Zone.High - Zone.Low) / 255.0;
  // The sample deviation needs two levels; a single pixel has none to speak of.
  double dev = 0;
  if (Zone.Low != Zone.High && n > 1) {
    double mean = 0;
    for (double v : levels) mean += v;
    mean /= double(n);
    double sq = 0;
    for (double v : levels) sq += (v - mean) * (v - mean);
    dev = std::min(std::sqrt(sq / double(n - 1)), 1.0);
    if (!std::isfinite(dev)) dev = 0;
  }
  const double F = std::abs(127 - Zone.Mean) / 127.0;
  const double dev10 = double(Power(dev, 0.1L));
  const double I =
      ((1 - F * F) * Strength * e * dev10 + (1 - double(Power(dev, 1 / 3.0L))) * 30) * (1 - std::sqrt(over + under));
  Zone.Contrast = std::isfinite(I) ? int32_t(Trunc(std::clamp(I, 0.0, 127.0))) : 0;
  const double L = std::max(
      ((1.1 - b) * double(Power(r, 1 / 3.0L)) + 1) * double(Power(over + under, 1 / (2 * (long double)b + 1))), 0.0);
  const double M = (1 - L) * (0.3 * b + 1) * 3 * F * double(Power(e, 0.2L)) * dev10;
  const double bright = (127 - Zone.Mean) * M;
  // Limiting before truncating gives the same integer and keeps the conversion defined.
  Zone.Brightness = std::isfinite(bright) ? int32_t(Trunc(std::clamp(bright, -127.0, 127.0))) : 0;
  return Zone;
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

// Zones of every size of the fixes and odd ones, over a picture of smooth runs, noise and flat
// areas, against the measure that kept every level.
TEST(AdaptiveExposure, ZonesEqualTheMeasureOfKeptLevels) {
  TBitmap pic;
  MakePicture(pic, 523, 311, pf24bit, [](int x, int y, int c) {
    if (x > 400 && y < 100) return uint8_t(c == 1 ? 240 : 250);
    if (y > 250) return uint8_t(((x * 2654435761u + y * 40503u) >> 9) + c * 30);
    return uint8_t((x * 255 / 523 + y * (c + 1)) & 255);
  });
  for (const int size : {1, 7, 16, 80, 200})
    for (const auto& [amplify, strength] : {std::pair{0, 70}, std::pair{2, 25}, std::pair{13, 100}})
      for (int y = 0; y < 311; y += size)
        for (int x = 0; x < 523; x += size * (size < 16 ? 9 : 1)) {
          const TInclusiveRect r{x, y, std::min(522, x + size - 1), std::min(310, y + size - 1)};
          TbeExposureZone z;
          Tbitmapeditor().MeasureExposureZone(&pic, r, z, amplify, strength);
          const TbeExposureZone want = ReferenceZone(pic, r, amplify, strength);
          ASSERT_EQ(std::make_tuple(z.Mean, z.Low, z.High, z.Contrast, z.Brightness),
                    std::make_tuple(want.Mean, want.Low, want.High, want.Contrast, want.Brightness))
              << "zone of " << size << " at " << x << ", " << y;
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

/*
 * Checks the reduction of an 8-bit picture to a grid of one statistic per square block, and the
 * painting of such a grid back over a bitmap. BE_BlockStatistics turns a radius into the block
 * size and fills the grid, column index first; BE_BlockExpand needs that same size to put the
 * cells back in place. BE_BlockMeanMap must match the two run in sequence. The sweeps compare
 * against plain pixel loops or that two-step route under several thread limits, a setting shared
 * between tests, and finish by setting it to 0. The last tests cover exposure records, zone levels
 * and the maps built from whole pictures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "KG_Lib/BEClassesLibrary_Blocks.h"
#include "KG_Lib/BEClassesLibrary_Gray.h"
#include "KG_Lib/BEScanlines.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/SysUtils.h"
#include "support/PictureCompare.h"

namespace {
void Uniform8(TBitmap& b, int w, int h, uint8_t level) {
  MakePicture(b, w, h, pf8bit, [&](int, int, int) { return level; });
}
}  // namespace

// Halves go to the even neighbour: radius 1.25 doubles to 2.5 and gives 2, while 1.75 doubles to
// 3.5 and gives 4. A result of 0, as from radius 0.2, is raised to 1, so a block is at least one
// pixel wide.
TEST(BlockStatistics, BlockSizeIsTwiceTheRadiusRoundedToEven) {
  TBitmap b;
  Uniform8(b, 4, 4, 9);
  const struct { float radius; int32_t size; } cases[] = {{0.2f, 1}, {2.5f, 5}, {1.25f, 2}, {1.75f, 4}, {0.0f, 1}};
  for (const auto& c : cases) {
    TBeMaskCoeffArray coeffs;
    int32_t s = -1;
    BE_BlockStatistics(coeffs, s, &b, c.radius, 4, false);
    EXPECT_EQ(s, c.size) << c.radius;
  }
  // Other formats get the size only.
  TBitmap rgb(4, 4, pf24bit);
  // The 7 is a marker: it must survive the 24-bit call, which sets the size but leaves the array
  // as it was.
  TBeMaskCoeffArray keep{{7}};
  int32_t s = 0;
  BE_BlockStatistics(keep, s, &rgb, 2.0f, 4, false);
  EXPECT_EQ(s, 4);
  EXPECT_EQ(keep, (TBeMaskCoeffArray{{7}}));
  // A radius beyond any picture gives one block; an empty picture none.
  BE_BlockStatistics(keep, s, &b, 3e9f, 4, false);
  EXPECT_EQ(keep, (TBeMaskCoeffArray{{9}}));
  TBitmap empty(0, 0, pf8bit);
  // The array still holds the 9 from the call before, so an empty result shows that old cells are
  // dropped.
  BE_BlockStatistics(keep, s, &empty, 2.0f, 4, false);
  EXPECT_TRUE(keep.empty());
}

TEST(BlockStatistics, GridCoversThePictureWithNarrowLastBlocks) {
  // 10 x 7 with blocks of 4: 3 x 2 blocks, the last column 2 wide and the last row 3 high.
  TBitmap b;
  // The largest value is 9 * 20 + 6 * 7 = 222, so no pixel wraps in the byte and the plain sums
  // below hold.
  MakePicture(b, 10, 7, pf8bit, [](int x, int y, int) { return uint8_t(x * 20 + y * 7); });
  TBeMaskCoeffArray coeffs;
  int32_t s = 0;
  BE_BlockStatistics(coeffs, s, &b, 2.0f, 4, false);
  ASSERT_EQ(s, 4);
  ASSERT_EQ(coeffs.size(), 3u);
  ASSERT_EQ(coeffs[0].size(), 2u);
  for (int bx = 0; bx < 3; ++bx)
    for (int by = 0; by < 2; ++by) {
      int sum = 0, n = 0;
      for (int y = by * 4; y < std::min(7, by * 4 + 4); ++y)
        for (int x = bx * 4; x < std::min(10, bx * 4 + 4); ++x, ++n) sum += x * 20 + y * 7;
      EXPECT_EQ(coeffs[size_t(bx)][size_t(by)], sum / n) << bx << "," << by;
    }
  // Invert gives 255 minus the value.
  TBeMaskCoeffArray inv;
  // Kind 8 is compared with the kind 4 result, so the two must agree on the mean as well. Block
  // (2, 1) covers x 8 to 9 and y 4 to 6: its mean is 170 + 35 = 205, inverted 50.
  BE_BlockStatistics(inv, s, &b, 2.0f, 8, true);
  EXPECT_EQ(inv[2][1], 255 - coeffs[2][1]);
}

TEST(BlockStatistics, KindsOnUniformBlocks) {
  const struct { Byte kind; uint8_t level; uint8_t expected; } cases[] = {
      {2, 127, 255}, {2, 0, 128},    // 1 - |v - 127| / 255
      {0, 0, 255},   {0, 255, 0},    // shadows: 2.4 S' limited; white falls below 0
      {1, 255, 255}, {1, 0, 0},      // highlights
      {3, 0, 255},   {3, 255, 0},    // deep shadows
      {5, 200, 0},                   // no departure from the block mean
      {7, 200, 200}, {4, 77, 77}, {9, 3, 3},
      {6, 120, 0},   {12, 120, 0},   // kinds without a statistic
  };
  for (const auto& c : cases) {
    TBitmap b;
    Uniform8(b, 6, 6, c.level);
    TBeMaskCoeffArray coeffs;
    int32_t s = 0;
    // Radius 1.5 gives blocks of 3, hence a 2 x 2 grid on the 6 x 6 picture.
    BE_BlockStatistics(coeffs, s, &b, 1.5f, c.kind, false);
    ASSERT_EQ(coeffs.size(), 2u);
    EXPECT_EQ(coeffs[1][1], c.expected) << "kind " << int(c.kind) << " level " << int(c.level);
  }
}

// The mean kinds are each block's whole sum over its count, with narrow last blocks, on scattered
// pictures of odd sizes, in bands of every size.
TEST(BlockStatistics, MeanKindsAreTheBlocksIntegerMeans) {
  // Radius 0.3 makes each pixel its own block; 40 and 3e9 make one block larger than the whole
  // picture.
  const struct {
    int w, h;
    float radius;
  } cases[] = {{1031, 613, 1}, {1031, 613, 2.5f}, {257, 131, 0.3f}, {97, 61, 7}, {53, 37, 40}, {33, 9, 3e9f}};
  for (const auto& c : cases)
    for (const int threads : {1, 3, 8}) {
      TBitmap b;
      MakeScatteredPicture(b, c.w, c.h, pf8bit, uint32_t(c.w + threads));
      BE_SetMaxThreads(threads);
      for (const Byte kind : {Byte(4), Byte(8), Byte(9)})
        for (const bool invert : {false, true}) {
          SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " radius " + std::to_string(c.radius) +
                       " threads " + std::to_string(threads) + " kind " + std::to_string(kind) + " " +
                       std::to_string(invert));
          TBeMaskCoeffArray coeffs;
          int32_t s = 0;
          BE_BlockStatistics(coeffs, s, &b, c.radius, kind, invert);
          // Rounds the division up without adding s to the width, which could overflow for the
          // huge radius. With 1031 pixels and blocks of 5, 1030 / 5 + 1 = 207 columns, the last
          // one pixel wide.
          const int cols = (c.w - 1) / s + 1, rows = (c.h - 1) / s + 1;
          ASSERT_EQ(int(coeffs.size()), cols);
          for (int bx = 0; bx < cols; ++bx) {
            ASSERT_EQ(int(coeffs[size_t(bx)].size()), rows);
            for (int by = 0; by < rows; ++by) {
              int64_t sum = 0, n = 0;
              // The block's end is computed in 64 bits because s may lie near the top of the
              // int32_t range; by * s itself stays below the height.
              for (int y = by * s; y < std::min<int64_t>(c.h, int64_t(by) * s + s); ++y)
                for (int x = bx * s; x < std::min<int64_t>(c.w, int64_t(bx) * s + s); ++x, ++n) sum += b.ScanLine(y)[x];
              const int mean = int(sum / n);
              ASSERT_EQ(coeffs[size_t(bx)][size_t(by)], invert ? 255 - mean : mean) << bx << ", " << by;
            }
          }
        }
    }
  BE_SetMaxThreads(0);
}

TEST(BlockStatistics, LocalContrastKindGrowsWithTheSpread) {
  TBitmap flat, spread;
  Uniform8(flat, 4, 4, 128);
  // Eight of the 16 pixels are 255, so the mean is 2040 / 16 = 127 after truncation. The expected
  // value has a term for the bright half only, none for the zeros, and comes to about 90.3, stored
  // as 90.
  MakePicture(spread, 4, 4, pf8bit, [](int x, int, int) { return uint8_t(x % 2 ? 255 : 0); });
  TBeMaskCoeffArray a, b;
  int32_t s = 0;
  BE_BlockStatistics(a, s, &flat, 2.0f, 5, false);
  BE_BlockStatistics(b, s, &spread, 2.0f, 5, false);
  EXPECT_EQ(a[0][0], 0);
  // Half the pixels are 255 at a distance of 128 from the mean 127.
  EXPECT_EQ(b[0][0], uint8_t(std::nearbyint(255 * 0.5 * std::sqrt(128.0 / 255))));
}

TEST(BlockExpand, PaintsEachBlockAndKeepsTheSize) {
  TBitmap b(10, 7, pf24bit);
  const TBeMaskCoeffArray coeffs = {{10, 11}, {20, 21}, {30, 31}};
  BE_BlockExpand(coeffs, &b, 4, 0, false);
  ASSERT_EQ(b.PixelFormat(), pf8bit);
  ASSERT_EQ(b.Width(), 10);
  ASSERT_EQ(b.Height(), 7);
  EXPECT_EQ(b.Palette()[200].peGreen, 200);
  // The tens digit names the column and the units digit the row: pixel (9, 5) lies in block (2, 1)
  // and must be 31. A swapped index would show at once.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(b.ScanLine(y)[x], 10 * (x / 4 + 1) + y / 4);
  // A grid that does not reach the whole bitmap leaves the rest 0 rather than reading past it.
  TBitmap big(12, 9, pf8bit);
  // Three columns and two rows of 4 cover 12 x 8 pixels, so row 8 of this bitmap lies below the
  // grid.
  BE_BlockExpand(coeffs, &big, 4, 0, false);
  EXPECT_EQ(big.ScanLine(8)[11], 0);
  EXPECT_EQ(big.ScanLine(0)[0], 10);
}

// Every pixel is its block's cell, or 0 past the grid, on pictures of odd sizes painted in bands
// of every size (a band may start inside a block).
TEST(BlockExpand, EveryPixelIsItsCellInBandsOfEverySize) {
  // Only the second case falls short of its picture: 300 x 200 blocks of 3 cover 900 x 600 of 1031
  // x 613 pixels. The others reach or pass the right and bottom edges.
  const struct {
    int w, h, s, cols, rows;
  } cases[] = {
      {1031, 613, 2, 516, 307}, {1031, 613, 3, 300, 200}, {2039, 1031, 7, 292, 148}, {517, 1031, 1, 517, 1031}};
  for (const auto& c : cases)
    for (const int threads : {1, 3, 8}) {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " blocks of " + std::to_string(c.s) + " threads " +
                   std::to_string(threads));
      TBeMaskCoeffArray coeffs(size_t(c.cols), std::vector<uint8_t>(size_t(c.rows)));
      // Cells run from 1 to 255 and are never 0, so a 0 in the result can only stand for a pixel
      // past the grid.
      for (int bx = 0; bx < c.cols; ++bx)
        for (int by = 0; by < c.rows; ++by) coeffs[size_t(bx)][size_t(by)] = uint8_t(1 + (bx * 7 + by * 13) % 255);
      TBitmap b(c.w, c.h, pf24bit);
      BE_SetMaxThreads(threads);
      BE_BlockExpand(coeffs, &b, c.s, 0, false);
      ASSERT_EQ(b.PixelFormat(), pf8bit);
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
          const int bx = x / c.s, by = y / c.s;
          ASSERT_EQ(b.ScanLine(y)[x], bx < c.cols && by < c.rows ? coeffs[size_t(bx)][size_t(by)] : 0)
              << x << ", " << y;
        }
    }
  BE_SetMaxThreads(0);
}

// The block mean map painted in place is the mean statistics painted by the expansion, on odd
// sizes in bands of every size.
TEST(BlockMeanMap, IsTheMeanStatisticsExpanded) {
  const struct {
    int w, h;
    float radius;
  } cases[] = {{1031, 613, 1}, {1031, 613, 1.5f}, {257, 131, 0.3f}, {97, 61, 7}, {33, 9, 3e9f}};
  for (const auto& c : cases)
    for (const int threads : {1, 3, 8}) {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " radius " + std::to_string(c.radius) +
                   " threads " + std::to_string(threads));
      TBitmap map, expected;
      MakeScatteredPicture(map, c.w, c.h, pf8bit, uint32_t(c.h + threads));
      // Both routes must start from the same pixels, so the copy is taken before BE_BlockMeanMap
      // overwrites map.
      expected.Assign(map);
      BE_SetMaxThreads(threads);
      TBeMaskCoeffArray coeffs;
      int32_t s = 0, size = 0;
      BE_BlockStatistics(coeffs, s, &expected, c.radius, 9, false);
      BE_BlockExpand(coeffs, &expected, s, 0, false);
      BE_BlockMeanMap(&map, c.radius, size);
      EXPECT_EQ(size, s);
      EXPECT_TRUE(PicturesEqual(expected, map));
    }
  BE_SetMaxThreads(0);
}

// The grid is one column of two records, painted as two 3 x 3 blocks one above the other.
// Selectors 3 and 4 pick Field7 and Field6 in that crossed order, and 6 selects no field and
// paints 0.
TEST(BlockExpand, RecordFields) {
  TbeExposureZone z;
  z.Contrast = 90;
  z.Brightness = 200;  // 200 + 127 wraps to 71
  z.Mean = 140;
  z.Field6 = 6;
  z.Field7 = 7;
  z.Field8 = 8;
  TbeExposureZone neg;
  // -127 + 127 = 0, so the lower block is 0 for the brightness selector too; its other fields keep
  // their initial values.
  neg.Brightness = -127;
  const TBeAdaptiveExposure_CoeffArray grid = {{z, neg}};
  const struct { Byte field; uint8_t top, bottom; } cases[] = {
      {0, 90, 0}, {1, 71, 0}, {2, 140, 0}, {3, 7, 0}, {4, 6, 0}, {5, 8, 0}, {6, 0, 0}};
  for (const auto& c : cases) {
    TBitmap b(3, 6, pf8bit);
    BE_BlockExpandRecords(grid, c.field, &b, 3, 0, false);
    EXPECT_EQ(b.ScanLine(2)[2], c.top) << int(c.field);
    EXPECT_EQ(b.ScanLine(5)[0], c.bottom) << int(c.field);
  }
}

TEST(ZoneLevels, EqualZonesEndAt255) {
  std::vector<TbeZoneLevel> z(4);
  BE_ZoneLevels(z, 4);
  // Zones step by 255 / 4 = 63 and share their boundaries. The last High is raised from 252 to
  // 255, but its Value stays the middle of the unraised zone: (189 + 252) / 2 = 220, not 222.
  const uint8_t expected[4][3] = {{0, 63, 31}, {63, 126, 94}, {126, 189, 157}, {189, 255, 220}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(z[size_t(i)].Low, expected[i][0]);
    EXPECT_EQ(z[size_t(i)].High, expected[i][1]);
    EXPECT_EQ(z[size_t(i)].Value, expected[i][2]);
  }
  // The caller must size the vector to the zone count; a mismatch raises an assertion instead of
  // resizing it.
  std::vector<TbeZoneLevel> wrong(3);
  EXPECT_THROW(BE_ZoneLevels(wrong, 4), EAssertionFailed);
}

TEST(ZoneMaps, ZonesMapSharedBoundaryGoesToTheLowerZone) {
  TBitmap src, map;
  // 63 is both the High of the first of four zones and the Low of the second. It must map to 31,
  // the first zone's Value, while 64 maps to 94.
  MakePicture(src, 200, 60, pf24bit, [](int x, int, int) { return uint8_t(x < 100 ? 63 : 64); });
  BE_LocalZonesMap(&src, &map, 4);
  ASSERT_EQ(map.PixelFormat(), pf8bit);
  ASSERT_EQ(map.Width(), 200);
  EXPECT_NEAR(map.ScanLine(30)[20], 31, 1);
  EXPECT_NEAR(map.ScanLine(30)[180], 94, 1);
  // No zones: nothing.
  TBitmap untouched(5, 5, pf24bit);
  BE_LocalZonesMap(&src, &untouched, 0);
  EXPECT_EQ(untouched.PixelFormat(), pf24bit);
}

TEST(ZoneMaps, LocalContrastMapIsTheBlurredBlockMeanAtSourceSize) {
  for (bool reduce : {false, true}) {
    TBitmap src, map;
    // The fourth byte differs from the colours so that a grey value that took it in would miss the
    // expected one.
    MakePicture(src, 700, 300, pf32bit, [](int, int, int c) { return uint8_t(c == 3 ? 9 : 150); });
    BE_LocalContrastMap(&src, &map, 6, 50, false, reduce);
    ASSERT_EQ(map.PixelFormat(), pf8bit);
    ASSERT_EQ(map.Width(), 700);
    ASSERT_EQ(map.Height(), 300);
    // On a flat picture block means and blurring change nothing, so the weighted grey itself is
    // expected, within 1 for rounding.
    const int grey = BE_WeightedGray(150, 150, 150);
    EXPECT_NEAR(map.ScanLine(150)[350], grey, 1) << reduce;
    BE_LocalContrastMap(&src, &map, 6, 50, true, reduce);
    EXPECT_NEAR(map.ScanLine(150)[350], 255 - grey, 1) << reduce;
  }
  // With an empty or null source the target must stay untouched, which its unchanged 24-bit format
  // shows.
  TBitmap empty, target(2, 2, pf24bit);
  BE_LocalContrastMap(&empty, &target, 4, 0, false, true);
  BE_LocalContrastMap(nullptr, &target, 4, 0, false, true);
  EXPECT_EQ(target.PixelFormat(), pf24bit);
}

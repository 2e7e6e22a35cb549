/*
 * Checks the TBEMask builders that turn a picture into a grid of byte weights by way of a blurred
 * block map of its grey levels, and the edge builder beside them. Flat and two-part pictures have
 * cells that can be worked out by hand. For varied pictures the tests rebuild the map with the
 * library's own steps (grey copy, block statistics, block expansion), weigh it one pixel at a time
 * and demand equal cells. The block coefficients and the step s pass from the statistics to the
 * expansion, so those calls must keep their order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "KG_Lib/BEClassesLibrary_Blocks.h"
#include "KG_Lib/BEClassesLibrary_Gray.h"
#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEMask.h"
#include "KG_Lib/BEToneTable.h"
#include "PixelOracle.h"

namespace {
// Fills a picture with one colour given in byte order. A fourth byte gets 77, so a builder that
// counted it would show: on black the largest channel would become 77 instead of 0.
void Flat(TBitmap& b, int w, int h, int format, uint8_t b0, uint8_t b1, uint8_t b2) {
  MakePicture(b, w, h, format, [&](int, int, int c) { return uint8_t(c == 0 ? b0 : c == 1 ? b1 : c == 2 ? b2 : 77); });
}

// Every cell within Tolerance of Value, and the grid the picture's size at (0, 0) with Level 8.
::testing::AssertionResult AllCells(const TBEMask& m, int w, int h, int value, int tolerance = 1) {
  // The geometry is compared first, and a mismatch returns before a cell is indexed, so a grid
  // with too few rows fails with a message instead of being read past its end.
  if (m.Width != w || m.Height != h || m.Left != 0 || m.Top != 0 || m.Right != w - 1 || m.Bottom != h - 1 ||
      m.Level != 8 || int(m.Data.size()) != h)
    return ::testing::AssertionFailure() << "grid " << m.Width << "x" << m.Height << " at " << m.Left << "," << m.Top;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (std::abs(m.Data[size_t(y)][size_t(x)] - value) > tolerance)
        return ::testing::AssertionFailure() << "cell " << x << "," << y << " is " << int(m.Data[size_t(y)][size_t(x)]);
  return ::testing::AssertionSuccess();
}

using ZoneFn = void (TBEMask::*)(TBitmap*, int32_t, bool, bool, Byte);
}  // namespace

TEST(MaskBuilders, ZoneMasksOfFlatPictures) {
  // mode0 is the cell expected in mode 0; mode 1 must give 255 less that. Zones peak at level 127,
  // where the distance from the middle is 0 and the weight is full.
  const struct { const char* name; ZoneFn fn; uint8_t level; int mode0; } cases[] = {
      // The shadow weight of a white pixel is 0.
      {"white balance on white", &TBEMask::LoadForWhiteBalance, 255, 0},
      {"white balance on black", &TBEMask::LoadForWhiteBalance, 0, 255},
      // A black picture keeps the map level (darkness 1 gives m).
      {"shadows on black", &TBEMask::LoadFromShadowsMax, 0, 255},
      {"shadows on white", &TBEMask::LoadFromShadowsMax, 255, 0},
      // (8-bit pictures weigh their one byte as blue: no highlight weight to speak of.)
      {"highlights on white", &TBEMask::LoadFromHighlights, 255, 255},
      {"highlights on black", &TBEMask::LoadFromHighlights, 0, 0},
      {"zones on 127", &TBEMask::LoadFromZones, 127, 255},
  };
  for (const auto& c : cases)
    for (int format : {pf8bit, pf24bit, pf32bit})
      for (bool reduce : {false, true}) {
        // The single byte is weighed by 0.07 only: 255 counts as a grey of 18, and the highlight
        // weight is then about 0.25 instead of 1, so the expected 255 does not apply.
        if (format == pf8bit && c.fn == &TBEMask::LoadFromHighlights && c.level == 255) continue;
        TBitmap pic;
        Flat(pic, 40, 30, format, c.level, c.level, c.level);
        TBEMask m;
        // AllCells demands a grid at (0, 0), so this offset proves that the zone builders reset
        // the placement.
        m.SetLeft(7);
        m.SetTop(3);
        (m.*c.fn)(&pic, 3, reduce, false, 0);
        EXPECT_TRUE(AllCells(m, 40, 30, c.mode0)) << c.name << " format " << format << " reduce " << reduce;
        (m.*c.fn)(&pic, 3, reduce, false, 1);
        EXPECT_TRUE(AllCells(m, 40, 30, 255 - c.mode0)) << c.name << " mode 1";
      }
}

TEST(MaskBuilders, ReducedMeasureGivesAFullSizeMask) {
  // 400 x 300: the work copy is 300 x 225, the blocks are still 2 pixels.
  TBitmap pic;
  MakePicture(pic, 400, 300, pf24bit, [](int x, int, int) { return uint8_t(x < 200 ? 20 : 230); });
  TBEMask m;
  m.LoadFromZones(&pic, 1, true, false, 0);
  // The size is asserted because samples taken from a grid of the wrong size would mean nothing,
  // and GetValue returns 0 outside the grid.
  ASSERT_EQ(m.Width, 400);
  ASSERT_EQ(m.Height, 300);
  // Far from the split both halves are flat: the zone weight of their grey levels.
  EXPECT_NEAR(m.GetValue(20, 150), 255 * (1 - (127 - 20) / 255.0), 2);
  // Level 20 lies 107 from the middle and gives 148; level 230 lies 103 away and gives 152. Both
  // samples sit 180 pixels from the split, well clear of the blend between the halves.
  EXPECT_NEAR(m.GetValue(380, 150), 255 * (1 - (230 - 127) / 255.0), 2);
}

TEST(MaskBuilders, SplitlightMeasuresTheShareInsideTheBand) {
  TBitmap pic;
  MakePicture(pic, 140, 40, pf24bit, [](int x, int, int) { return uint8_t(x < 70 ? 50 : 200); });
  TBEMask m;
  m.LoadFromSplitlight(&pic, 0, 255, 2, false, false, 0);
  EXPECT_TRUE(AllCells(m, 140, 40, 255));
  // The band from 100 to 255 shuts out the half of level 50 and takes in the half of level 200.
  // The samples lie near the outer edges, because cells around the split see both halves.
  m.LoadFromSplitlight(&pic, 100, 255, 2, false, false, 0);
  EXPECT_NEAR(m.GetValue(2, 20), 0, 1);
  EXPECT_NEAR(m.GetValue(137, 20), 255, 1);
  m.LoadFromSplitlight(&pic, 100, 255, 2, false, false, 1);
  EXPECT_NEAR(m.GetValue(2, 20), 255, 1);
}

TEST(MaskBuilders, LocalContrastIsStrongWhereThePictureHasTexture) {
  TBitmap pic;
  // The checkerboard of 220 and 30 averages 125, close to the flat 128, so the halves differ in
  // contrast and hardly in mean brightness.
  MakePicture(pic, 120, 60, pf24bit, [](int x, int y, int) { return uint8_t(x < 60 ? ((x + y) % 2 ? 220 : 30) : 128); });
  for (bool blurKind : {false, true}) {
    TBEMask m, inv;
    if (blurKind) {
      m.LoadFromLocalContrastBlur(&pic, 2, false, 0, false);
      inv.LoadFromLocalContrastBlur(&pic, 2, false, 0, true);
    } else {
      m.LoadFromLocalContrast(&pic, 2, false, 0, false);
      inv.LoadFromLocalContrast(&pic, 2, false, 0, true);
    }
    ASSERT_EQ(m.Width, 120);
    if (!blurKind) {
      // Stretched to the full range: the textured half at the top, the flat half at the bottom.
      EXPECT_GT(m.GetValue(10, 30), 240);
      EXPECT_LT(m.GetValue(110, 30), 15);
      EXPECT_GT(inv.GetValue(110, 30), 240);
    }
    // If the inverted cell is 255 less the plain one, the two can't be equal, since 255 is odd.
    // For the blur kind this is the only check on cell values.
    EXPECT_NE(m.GetValue(10, 30), inv.GetValue(10, 30));
  }
}

TEST(MaskBuilders, LocalDetailComparesEachPixelWithItsNeighbourhood) {
  // Mean of the channels 100 over a map level of the weighted grey of (40, 100, 160).
  TBitmap pic;
  Flat(pic, 30, 20, pf24bit, 40, 100, 160);
  TBEMask m, inv;
  m.SetLeft(4);
  m.LoadFromLocalDetail(&pic, 2, false);
  inv.LoadFromLocalDetail(&pic, 2, true);
  const int a = BE_WeightedGray(40, 100, 160);
  // With the channel weights 0.07, 0.64 and 0.29 the grey comes near 113, so the cell is about 13
  // / 214 * 255, or 15. The 1 in the divisor keeps black over black from dividing by zero.
  const int expected = int(std::nearbyint(std::abs(100 - a) / double(a + 100 + 1) * 255));
  EXPECT_TRUE(AllCells(m, 30, 20, expected, 2));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(inv.GetValue(x, y), 255 - m.GetValue(x, y));
}

// Every cell of the local detail mask is the rounded contrast between the pixel's channel mean and
// its block map's level, on varied colour and grey pictures, either way round.
TEST(MaskBuilders, LocalDetailIsThePixelsContrastWithTheBlockMap) {
  for (const int format : {pf24bit, pf32bit, pf8bit})
    for (const int radius : {1, 3})
      for (const bool invert : {false, true}) {
        SCOPED_TRACE(std::to_string(format) + " " + std::to_string(radius) + " " + std::to_string(invert));
        TBitmap pic;
        MakeTestPicture(pic, 53, 37, format);
        TBEMask m;
        m.LoadFromLocalDetail(&pic, radius, invert);
        // Rebuilds the block map the mask is measured against. The grey copy is both the input of
        // the statistics and the target of the expansion, so from here on it holds block levels
        // and no longer the pixels' greys.
        TBitmap map;
        BE_GrayFullCopy(map, pic, false);
        TBeMaskCoeffArray coeffs;
        int32_t s = 1;
        BE_BlockStatistics(coeffs, s, &map, float(radius), 9, false);
        BE_BlockExpand(coeffs, &map, s, float(s), true);
        // Three channels count in 24-bit and 32-bit pictures and one in 8-bit ones; the fourth
        // byte of a 32-bit pixel stays out of the mean.
        const int bpp = BytesPerPixel(pic), n = bpp == 1 ? 1 : 3;
        for (int y = 0; y < 37; ++y)
          for (int x = 0; x < 53; ++x) {
            const uint8_t* p = pic.ScanLine(y) + x * bpp;
            int sum = 0;
            for (int c = 0; c < n; ++c) sum += p[c];
            // The mean is cut, not rounded: a sum of 302 gives 100.
            const int w = sum / n, a = map.ScanLine(y)[x];
            const int cell = BE_RoundToByte((long double)std::abs(w - a) / (a + w + 1) * 255);
            // Inversion acts on the rounded cell: 15 becomes exactly 240. Inverting before
            // rounding could differ by one at a tie.
            ASSERT_EQ(m.GetValue(x, y), invert ? 255 - cell : cell) << x << ", " << y;
          }
      }
}

// The white balance, highlight and shadow masks are the block map with each level weighed by its
// own pixel's largest channel or grey, as written one pixel at a time in extended precision.
TEST(MaskBuilders, WeighedZoneMasksWeighEachLevelByItsPixel) {
  enum { Shadow, Highlight, Darkness };
  const struct {
    const char* name;
    ZoneFn fn;
    Byte kind;
    // Multiplied by the step s to give the blur handed to BE_BlockExpand. It differs between the
    // builders, 3.6 for white balance and 3.2 for the others, so it must follow the builder in
    // each row.
    float blurPerBlock;
    bool adjust;
    int weight;
  } cases[] = {
      {"white balance", &TBEMask::LoadForWhiteBalance, 0, 3.6f, false, Shadow},
      {"highlights", &TBEMask::LoadFromHighlights, 1, 3.2f, false, Highlight},
      {"shadows", &TBEMask::LoadFromShadowsMax, 3, 3.2f, true, Darkness},
  };
  // In byte order: blue, green, red.
  const float greyWeights[3] = {0.07f, 0.64f, 0.29f};
  for (const int format : {pf24bit, pf32bit, pf8bit})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", format " + std::to_string(format));
      TBitmap pic;
      MakeTestPicture(pic, 211, 157, format);
      TBEMask m;
      (m.*c.fn)(&pic, 3, false, false, 0);
      TBitmap map;
      BE_GrayFullCopy(map, pic, c.adjust);
      TBeMaskCoeffArray coeffs;
      int32_t s = 1;
      BE_BlockStatistics(coeffs, s, &map, 3.0f, c.kind, false);
      BE_BlockExpand(coeffs, &map, s, c.blurPerBlock * float(s), true);
      const int bpp = BytesPerPixel(pic), n = bpp == 1 ? 1 : 3;
      for (int y = 0; y < 157; ++y)
        for (int x = 0; x < 211; ++x) {
          const uint8_t* p = pic.ScanLine(y) + x * bpp;
          int largest = 0, grey = 0;
          for (int k = 0; k < n; ++k) {
            largest = std::max<int>(largest, p[k]);
            // Each product is rounded before it is added. For white that gives 18 + 163 + 74 =
            // 255, so the highlight weight reaches exactly 1.
            grey += int(std::llrintl(double(p[k]) * double(greyWeights[k])));
          }
          // A reference into the map: the weighed level replaces the old one, and the finished map
          // is loaded as the expected mask below.
          uint8_t& level = map.ScanLine(y)[x];
          if (c.weight == Shadow) {
            // v is the pixel's darkness. The weight v^1.5 + v * v * (1 - v) is 0 for white, 1 for
            // black and about 0.48 halfway. It is narrowed to float before it meets the level,
            // which can decide a rounding.
            const float v = float((255 - largest) / 255.0L);
            level = BE_RoundToByte((long double)level *
                                   float(v * std::sqrt((long double)v) + (long double)v * v * (1 - v)));
          } else if (c.weight == Highlight) {
            // The weight u^3 + sqrt(u) * (1 - u) runs from 0 on black to 1 on white.
            const float u = float(grey / 255.0L);
            level = BE_RoundToByte((long double)level *
                                   float((long double)u * u * u + std::sqrt((long double)u) * (1 - u)));
          } else {
            const float d = float((255 - largest) / 255.0L);
            // Full darkness returns the level itself and none returns 0; level 200 at d = 0.5
            // gives 0.5 * 200.5 = 100.25, so 100.
            level = BE_RoundToByte((long double)d * (level + 1 - (long double)d));
          }
        }
      TBEMask expected;
      expected.LoadFromGrayBitmap(&map);
      for (int y = 0; y < 157; ++y)
        for (int x = 0; x < 211; ++x) ASSERT_EQ(m.GetValue(x, y), expected.GetValue(x, y)) << x << ", " << y;
    }
}

TEST(MaskBuilders, EdgesOfAFlatPictureAreEmptyAndKeepThePlacement) {
  TBitmap pic;
  Flat(pic, 20, 10, pf24bit, 90, 90, 90);
  TBEMask m;
  m.SetLeft(5);
  m.SetTop(6);
  m.LoadFromEdges(&pic, 0, false);
  // Unlike the zone masks, the edge mask stays where it was placed: the right edge is 5 + 20 - 1 =
  // 24 and the bottom 6 + 10 - 1 = 15.
  EXPECT_EQ((std::array{m.Width, m.Height, m.Left, m.Top, m.Right, m.Bottom}), (std::array{20, 10, 5, 6, 24, 15}));
  EXPECT_EQ(m.GetValue(9, 4), 0) << "the edge kernel sums to 0";
  m.LoadFromEdges(&pic, 1, false);
  EXPECT_EQ(m.GetValue(9, 4), 255);
}

TEST(MaskBuilders, NothingForMissingOrEmptyPictures) {
  TBitmap empty, odd(4, 4, pf1bit);
  // No picture, a picture without size and a 1-bit format: the builders run one after another on
  // the same mask and must leave it without cells.
  for (TBitmap* b : {static_cast<TBitmap*>(nullptr), &empty, &odd}) {
    TBEMask m;
    m.LoadFromZones(b, 2, true, false, 0);
    m.LoadFromSplitlight(b, 0, 255, 2, false, false, 0);
    m.LoadFromLocalContrast(b, 2, true, 0, false);
    m.LoadFromLocalDetail(b, 2, false);
    EXPECT_EQ(m.Width, 0);
    EXPECT_TRUE(m.Data.empty());
  }
}

// The weighting of a map by its picture against each level worked out on its own, as first
// written, for every weighting and picture format; the map larger than the picture keeps the rest.
TEST(MaskBuilders, WeighingByPixelGivesEachLevelsFormula) {
  // Gives the expected level for one pixel; last is the index of the last byte that counts. An
  // unlisted weighting, here None, returns the map level unchanged.
  auto plain = [](TbeMapWeighting weight, const uint8_t* p, int last, uint8_t m) {
    uint8_t largest = 0;
    int grey = 0;
    for (int c = 0; c <= last; ++c) {
      largest = std::max(largest, p[c]);
      grey += int(std::nearbyint(double(p[c]) * double(BE_GrayWeights[size_t(c)])));
    }
    switch (weight) {
      case TbeMapWeighting::Shadow: {
        const float v = float((255 - largest) / 255.0L);
        return BE_RoundToByte((long double)m * float(v * std::sqrt((long double)v) + (long double)v * v * (1 - v)));
      }
      case TbeMapWeighting::Highlight: {
        const float u = float(grey / 255.0L);
        return BE_RoundToByte((long double)m * float((long double)u * u * u + std::sqrt((long double)u) * (1 - u)));
      }
      case TbeMapWeighting::Darkness: {
        const float d = float((255 - largest) / 255.0L);
        return BE_RoundToByte((long double)d * (m + 1 - (long double)d));
      }
      default: return m;
    }
  };
  for (const int format : {pf8bit, pf16bit, pf24bit, pf32bit})
    for (const TbeMapWeighting weight :
         {TbeMapWeighting::None, TbeMapWeighting::Shadow, TbeMapWeighting::Highlight, TbeMapWeighting::Darkness}) {
      SCOPED_TRACE(format * 10 + int(weight));
      TBitmap picture, map, want;
      MakeScatteredPicture(picture, 331, 217, format, 7);
      MakeScatteredPicture(map, 340, 217, pf8bit, 8);
      // Starting from a copy of the map leaves the nine columns beyond the 331 of the picture at
      // their old levels, which is what the comparison expects there.
      want.Assign(map);
      // A 16-bit pixel is weighed by its two raw bytes, taken as channels 0 and 1, without
      // unpacking its colour fields.
      const int bpp = BytesPerPixel(picture), last = format == pf8bit ? 0 : format == pf16bit ? 1 : 2;
      for (int y = 0; y < 217; ++y)
        for (int x = 0; x < 331; ++x)
          want.ScanLine(y)[x] = plain(weight, picture.ScanLine(y) + x * bpp, last, want.ScanLine(y)[x]);
      BE_WeighMapByPixel(map, picture, weight);
      EXPECT_TRUE(PicturesEqual(want, map));
    }
}

/*
 * Checks the tinting effects on 24-bit pictures: colour blends, grey mixes, channel matrices,
 * boosts, gradient maps and dissolves. Some tests compare with colours worked out by hand. Others
 * build the expected picture one pixel at a time and compare it with a single call over the
 * rectangle, on one thread and on several. Dissolves and random gradients draw from the global
 * RandSeed, so the tests set it before each run they compare.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "support/PictureCompare.h"

namespace {

// Turns the stored blue, green, red order round, so expected values can be written as red, green,
// blue. For 24-bit pictures only.
std::array<int, 3> Rgb(const TBitmap& b, int x, int y) {
  const uint8_t* p = b.ScanLine(y) + 3 * x;
  return {p[2], p[1], p[0]};
}

void Varied(TBitmap& b) { MakeTestPicture(b, 12, 9, pf24bit); }

void Flat(TBitmap& b, int w, int h, int r, int g, int bl) {
  MakePicture(b, w, h, pf24bit, [=](int, int, int c) { return uint8_t(c == 0 ? bl : (c == 1 ? g : r)); });
}

// Rows of runs, of a few colours and of noise.
void RunsFewColoursAndNoise(TBitmap& b, int w, int h) {
  // Row y % 3 picks the kind: runs of five equal pixels, a cycle of four colours, or noise. The
  // first two make results remembered by colour be used again, while noise keeps bringing new
  // colours. The noise is a fixed function of x, y and c, so the picture is the same in each run.
  MakePicture(b, w, h, pf24bit, [](int x, int y, int c) {
    const uint32_t n = uint32_t(x * 7919 + y * 104729 + c * 31337) * 2654435761u;
    if (y % 3 == 0) return uint8_t((x / 5 * 40 + c * 90) % 256);  // runs
    if (y % 3 == 1) return uint8_t(((x + y) % 4) * 60 + c * 17);  // a few colours
    return uint8_t(n >> 24);                                      // noise
  });
}

}  // namespace

TEST(MypixTints, ZeroOpacityLeavesThePictureWhateverTheModel) {
  Tmypix pix(true);
  // With opacity 0 neither the colour model nor the blend mode may matter, not even through
  // rounding on a conversion there and back.
  for (int model = 0; model <= 4; ++model)
    for (int mode : {0, 3, 8, 22, 25}) {
      TBitmap b, before;
      Varied(b);
      before.Assign(b);
      pix.BlendColor(b, 0, 0, 12, 9, RGB(10, 200, 90), 0, mode, true, model);
      pix.BlendColor(b, 0, 0, 12, 9, RGB(10, 200, 90), 0, mode, false, model);
      ASSERT_TRUE(PicturesEqual(before, b)) << "model " << model << " mode " << mode;
    }
}

TEST(MypixTints, FullOpacityNormalFillsOnlyTheRectangle) {
  Tmypix pix(true);
  TBitmap b, before;
  Varied(b);
  before.Assign(b);
  // The negative mode acts as the normal blend: at opacity 100 the colour simply replaces the
  // pixel. Column 7 and row 5 are outside, as the right and bottom edges are not included.
  pix.BlendColor(b, 2, 3, 7, 5, RGB(10, 200, 90), 100, -4, false, 0);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool in = x >= 2 && x < 7 && y >= 3 && y < 5;
      ASSERT_EQ(Rgb(b, x, y), in ? (std::array{10, 200, 90}) : Rgb(before, x, y)) << x << "," << y;
    }
}

// Over a whole picture whose colours repeat (runs, a few colours again and again, and noise) and
// inside a rectangle, each pixel becomes what the blend makes of its colour alone, as on a picture
// of that one pixel, on one thread and on several.
TEST(MypixTints, ColourBlendsArePixelByPixel) {
  Tmypix pix(true);
  TBitmap source;
  RunsFewColoursAndNoise(source, 71, 37);
  struct Case {
    int Opacity, Mode;
    bool Preserve;
    int Model, X1, Y1, X2, Y2;
  };
  // The fourth case reaches beyond the picture on both sides (-5 to 90 for a width of 71), so
  // BlendColor has to limit the rectangle itself, as the loop below does for the expected picture.
  for (const Case& k : {Case{80, 24, true, 1, 0, 0, 71, 37}, Case{100, 8, false, 1, 3, 2, 60, 30},
                        Case{60, 22, true, 0, 0, 0, 71, 37}, Case{70, 3, true, 2, -5, 4, 90, 36},
                        Case{90, 25, true, 3, 0, 0, 71, 37}, Case{50, 12, true, 4, 0, 0, 71, 37}}) {
    SCOPED_TRACE(testing::Message() << "mode " << k.Mode << " model " << k.Model);
    const TColor colour = RGB(200, 90, 40);
    TBitmap expected;
    expected.Assign(source);
    for (int y = std::max(0, k.Y1); y < std::min(37, k.Y2); ++y)
      for (int x = std::max(0, k.X1); x < std::min(71, k.X2); ++x) {
        TBitmap one;
        const uint8_t* q = source.ScanLine(y) + 3 * x;
        // A picture of one pixel leaves no neighbour or earlier colour to influence the result, so
        // it serves as the reference.
        Flat(one, 1, 1, q[2], q[1], q[0]);
        pix.BlendColor(one, 0, 0, 1, 1, colour, k.Opacity, k.Mode, k.Preserve, k.Model);
        std::memcpy(expected.ScanLine(y) + 3 * x, one.ScanLine(0), 3);
      }
    for (int threads : {1, 6}) {
      TBitmap b;
      b.Assign(source);
      BE_SetMaxThreads(threads);
      pix.BlendColor(b, k.X1, k.Y1, k.X2, k.Y2, colour, k.Opacity, k.Mode, k.Preserve, k.Model);
      // The limit applies to the whole program, so it is set back to 0 before the comparison and
      // the next round.
      BE_SetMaxThreads(0);
      EXPECT_TRUE(PicturesEqual(expected, b)) << threads << " threads";
    }
  }
}

// The effects whose new colour depends on the pixel's colour alone remember their results by
// colour: on pictures with runs, few colours and noise they give the bytes of each pixel done on
// its own.
TEST(MypixTints, ColourOnlyEffectsGiveThePixelByPixelBytes) {
  Tmypix pix(true);
  TBitmap source;
  RunsFewColoursAndNoise(source, 151, 103);
  TKavroGradientTable table;
  for (size_t i = 0; i < table.size(); ++i) table[i] = {Byte(255 - i), Byte(i / 2), Byte(i), 0, int32_t(i * 7 % 256)};
  using TRun = std::function<void(TBitmap&, int32_t, int32_t, int32_t, int32_t)>;
  const std::pair<const char*, TRun> effects[] = {
      {"grey mix",
       [&](TBitmap& b, int x1, int y1, int x2, int y2) { pix.GrayscaleMix(b, x1, y1, x2, y2, 70, 0.3, 0.6); }},
      {"boost", [&](TBitmap& b, int x1, int y1, int x2, int y2) { pix.BoostColors(b, x1, y1, x2, y2, 9, 70, 0.4); }},
      {"gradient map",
       [&](TBitmap& b, int x1, int y1, int x2, int y2) { pix.GradientMap(b, x1, y1, x2, y2, 4, 20, table); }},
  };
  for (const auto& [name, run] : effects) {
    SCOPED_TRACE(name);
    TBitmap expected;
    expected.Assign(source);
    // Covers the same area as run(b, 0, 2, 149, 100) below. The pixels outside it keep the
    // source's bytes in expected, so writing past the rectangle also fails the test.
    for (int y = 2; y < 100; ++y)
      for (int x = 0; x < 149; ++x) {
        TBitmap one;
        MakePicture(one, 1, 1, pf24bit, [&](int, int, int c) { return source.ScanLine(y)[3 * x + c]; });
        run(one, 0, 0, 1, 1);
        std::memcpy(expected.ScanLine(y) + 3 * x, one.ScanLine(0), 3);
      }
    // Bands on separate threads must not change the result, whatever colours each of them has met
    // before.
    for (int32_t threads : {1, 7}) {
      TBitmap b;
      b.Assign(source);
      BE_SetMaxThreads(threads);
      run(b, 0, 2, 149, 100);
      BE_SetMaxThreads(0);
      EXPECT_TRUE(PicturesEqual(expected, b)) << threads << " threads";
    }
  }
}

TEST(MypixTints, BlackInHslModelKeepsLightnessAndDropsSaturation) {
  Tmypix pix(true);
  TBitmap b;
  Flat(b, 3, 2, 200, 100, 50);  // L = (200 + 50) / 2 / 255
  pix.BlendColor(b, 0, 0, 3, 2, clBlack, 100, 0, true, 2);
  // Black brings saturation 0 while the pixel keeps its own lightness of 125 / 255, so 200, 100,
  // 50 turns into the grey 125 and not into black.
  const int l = int(Round(125.0L / 255 * 255));
  EXPECT_EQ(Rgb(b, 1, 1), (std::array{l, l, l}));
}

TEST(MypixTints, RecipesOutsideTheirRangeChangeNothing) {
  Tmypix pix(true);
  TBitmap b, before;
  Varied(b);
  before.Assign(b);
  // The five calls work on the same picture one after another, so the single comparison at the end
  // covers them together. The matrix has 255 on its diagonal, which stands for a factor of 1, and
  // so returns each channel unchanged.
  pix.Colorize(b, 0, 0, 12, 9, 8, 100, clRed);
  pix.SepiaStudio(b, 0, 0, 12, 9, 5, 100, 10, 10);
  pix.ColorTwisting(b, 0, 0, 12, 9, {255, 0, 0, 0, 255, 0, 0, 0, 255});
  pix.GrayscaleMix(b, 0, 0, 12, 9, 0, 0.3, 0.6);
  pix.ColorizeTint(b, 0, 0, 12, 9, RGB(200, 120, 40), 50, 0);
  EXPECT_TRUE(PicturesEqual(before, b));
}

TEST(MypixTints, GreyMixAndChannelMatrixAreExact) {
  Tmypix pix(true);
  TBitmap b;
  Flat(b, 2, 2, 200, 100, 50);
  // Blue gets the share left over by the other two, 1 - 0.3 - 0.6 = 0.1: 0.3 * 200 + 0.6 * 100 +
  // 0.1 * 50 = 125.
  pix.GrayscaleMix(b, 0, 0, 2, 2, 100, 0.3, 0.6);  // 60 + 60 + 5
  EXPECT_EQ(Rgb(b, 0, 0), (std::array{125, 125, 125}));
  Flat(b, 2, 2, 200, 100, 50);
  // The halves are 162.5, 112.5 and 87.5. Ties go to the even neighbour, hence 162 and 112 but 88.
  pix.GrayscaleMix(b, 0, 0, 2, 2, 50, 0.3, 0.6);  // (125 + c) / 2, ties to even
  EXPECT_EQ(Rgb(b, 1, 1), (std::array{162, 112, 88}));
  Flat(b, 2, 2, 200, 100, 50);
  // Red and blue exchanged; green doubled and limited.
  pix.ColorTwisting(b, 0, 0, 2, 2, {0, 0, 255, 0, 510, 0, 255, 0, 0});
  EXPECT_EQ(Rgb(b, 1, 0), (std::array{50, 200, 200}));
  // Starts from the 50, 200, 200 left by the call above. The zero rows clear red and blue, and
  // green's 301 is limited to 255.
  pix.ColorTwisting(b, 0, 0, 2, 2, {0, 0, 0, 0, 384, 0, 0, 0, 0});  // 200 x 384 div 255 = 301
  EXPECT_EQ(Rgb(b, 1, 0), (std::array{0, 255, 0}));
}

TEST(MypixTints, BoostStrengthensTheDominantPrimaryAndSecondary) {
  Tmypix pix(true);
  TBitmap b;
  Flat(b, 2, 1, 200, 100, 50);
  // Red excess 100 gives pure red; yellow (after black removal) excess 100 gives pure yellow;
  // mixed half and half: green 127.5 rounds to 128.
  pix.BoostColors(b, 0, 0, 2, 1, 0, 100, 0.5);
  EXPECT_EQ(Rgb(b, 0, 0), (std::array{255, 128, 0}));
  Flat(b, 2, 1, 90, 90, 90);
  // A grey has no dominant channel, so there is no excess to strengthen and the pixel must stay as
  // it is.
  pix.BoostColors(b, 0, 0, 2, 1, 3, 100, 0.5);
  EXPECT_EQ(Rgb(b, 1, 0), (std::array{90, 90, 90}));
}

TEST(MypixTints, GradientMapFollowsTheEntryOpacity) {
  Tmypix pix(true);
  TKavroGradientTable t{};
  // Entries are in the order blue, green, red, and their opacity starts at 0, so the first mapping
  // may not change the picture. Entry 120 is {120, 135, 7}, which Rgb reads back below as 7, 135,
  // 120.
  for (int i = 0; i < 256; ++i) t[size_t(i)] = {Byte(i), Byte(255 - i), 7, 0, 0};
  TBitmap b, before;
  Varied(b);
  before.Assign(b);
  pix.GradientMap(b, 0, 0, 12, 9, 0, 0, t);
  EXPECT_TRUE(PicturesEqual(before, b));
  for (auto& e : t) e.Opacity = 255;
  Flat(b, 2, 2, 200, 100, 50);  // index 50 + 65 + 5 = 120
  pix.GradientMap(b, 0, 0, 2, 2, 0, 0, t);
  EXPECT_EQ(Rgb(b, 0, 1), (std::array{7, 135, 120}));
}

TEST(MypixTints, DissolveLeavesTheSourceCentreAndIsSeeded) {
  Tmypix pix(true);
  TBitmap b, src, again;
  Flat(b, 9, 7, 10, 20, 30);
  Flat(src, 9, 7, 250, 240, 230);
  RandSeed = 42;
  pix.Dissolvence(b, 0, 0, 9, 7, src, 0, 0, 100, 30, 0);
  // The weight is 0 at the middle of the 9 x 7 source, so the picture shows through there, while
  // the corner must have taken on some of the source.
  EXPECT_EQ(Rgb(b, 4, 3), (std::array{10, 20, 30}));
  EXPECT_NE(Rgb(b, 0, 0), (std::array{10, 20, 30}));
  Flat(again, 9, 7, 10, 20, 30);
  RandSeed = 42;
  pix.Dissolvence(again, 0, 0, 9, 7, src, 0, 0, 100, 30, 0);
  EXPECT_TRUE(PicturesEqual(b, again));
  EXPECT_EQ(pix.DissolveWeight(5, 5, 5, 5, 10, 10, 40), 0.0f);
  EXPECT_LE(pix.DissolveWeight(0, 0, 5, 5, 1, 1, 0), 1.0f);
}

// Each pixel of the placed source's overlap draws one random value in row order, as a single
// pass over the pixels with the program generator gives; the generator ends where that pass
// leaves it, on one thread and on several.
TEST(MypixTints, DissolvenceDrawsInRowOrder) {
  Tmypix pix(true);
  TBitmap base, src;
  MakeTestPicture(base, 53, 41, pf24bit);
  MakePicture(src, 40, 30, pf24bit, [](int x, int y, int c) { return uint8_t((x * 9 + y * 5 + c * 70) % 256); });
  for (int mode : {0, 8}) {
    SCOPED_TRACE(mode);
    TBitmap expected;
    expected.Assign(base);
    RandSeed = 1234;
    // The bounds are the overlap of the rectangle (3, 2, 50, 39) with the source placed at (7, 5):
    // columns 7 to 46 and rows 5 to 34. Pixels outside it must not draw a random value, or the
    // later ones would get different weights.
    for (int y = std::max(2, 5); y < std::min(39, 5 + 30); ++y)
      for (int x = std::max(3, 7); x < std::min(50, 7 + 40); ++x) {
        uint8_t* p = expected.ScanLine(y) + 3 * x;
        const uint8_t* q = src.ScanLine(y - 5) + 3 * (x - 7);
        // DissolveWeight draws the random value, so it has to be called exactly once per pixel and
        // in this order.
        const long double m = 70 * static_cast<long double>(pix.DissolveWeight(x, y, 20, 15, 40, 30, 45));
        int r, g, b;
        // The second argument is the share kept of the picture's own pixel, hence 100 minus the
        // source's share: a weight of 0 gives 100 and leaves p as it was.
        pix.BlendPixel(uint8_t(mode), 100 - int(Round(m)), q[2], q[1], q[0], p[2], p[1], p[0], r, g, b);
        p[0] = uint8_t(std::clamp(b, 0, 255));
        p[1] = uint8_t(std::clamp(g, 0, 255));
        p[2] = uint8_t(std::clamp(r, 0, 255));
      }
    const uint32_t after = RandSeed;
    for (int threads : {1, 6}) {
      TBitmap b;
      b.Assign(base);
      RandSeed = 1234;
      BE_SetMaxThreads(threads);
      pix.Dissolvence(b, 3, 2, 50, 39, src, 7, 5, 70, 45, mode);
      BE_SetMaxThreads(0);
      EXPECT_TRUE(PicturesEqual(expected, b)) << threads << " threads";
      // The seed must also end in the same place, so that whatever draws next does not depend on
      // the number of threads.
      EXPECT_EQ(RandSeed, after) << threads << " threads";
    }
  }
}

TEST(MypixTints, RandomGradientDrawsFromTheProgramGenerator) {
  Tmypix pix(true);
  RandSeed = 7;
  const Tmultigradient a = pix.RandomMultiGradient();
  RandSeed = 7;
  const Tmultigradient b = pix.RandomMultiGradient();
  ASSERT_EQ(a.Colors.size(), 3u);
  // Compares the three colour bytes of each entry; equal seeds must give equal colours. The
  // positions are widths that add up to 100.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(&a.Colors[i], &b.Colors[i], 3), 0);
  EXPECT_EQ(a.Positions, (std::vector<int32_t>{33, 33, 34}));
  EXPECT_EQ(a.Opacities, (std::vector<int32_t>{100, 100, 100}));
}

TEST(MypixTints, TintGradientRunsFromBlackToWhite) {
  Tmypix pix(true);
  TBitmap b, before;
  // A grey ramp from 0 to 15 * 17 = 255, so the two ends of the tint gradient are met exactly.
  MakePicture(b, 16, 4, pf24bit, [](int x, int, int) { return uint8_t(x * 17); });
  before.Assign(b);
  pix.ColorizeTint(b, 0, 0, 16, 4, RGB(200, 120, 40), 50, 100);
  EXPECT_EQ(Rgb(b, 0, 0), (std::array{0, 0, 0}));
  EXPECT_EQ(Rgb(b, 15, 3), (std::array{255, 255, 255}));
  // Column 8 is the middle grey 136. There the tint must show, with the channels in the same order
  // as in the colour 200, 120, 40.
  const auto mid = Rgb(b, 8, 1);
  EXPECT_TRUE(mid[0] > mid[1] && mid[1] > mid[2]);  // warm like the colour
}

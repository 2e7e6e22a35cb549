/*
 * Exercises the emboss, noise, bevel, tiling, texture and frame methods of Tmypix on small 24-bit
 * pictures. Flat gives one grey, from which results can be worked out by hand, and Pattern gives
 * varied pixels for comparing positions. Most probes read blue alone through Blue, while whole
 * pictures go through PicturesEqual. Several tests run calls in sequence on one bitmap, so a later
 * check may rely on an earlier call having changed nothing.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "KG_Lib/Mypix.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "support/PictureCompare.h"

namespace {

void Flat(TBitmap& b, int w, int h, uint8_t v) {
  MakePicture(b, w, h, pf24bit, [=](int, int, int) { return v; });
}

// Neighbouring pixels differ in every channel, so a wrong offset shows up: (1, 0) holds 29, 32, 35
// and (0, 1) holds 17, 20, 23.
void Pattern(TBitmap& b, int w, int h) {
  MakePicture(b, w, h, pf24bit, [](int x, int y, int c) { return uint8_t((x * 29 + y * 17 + c * 3) % 256); });
}

int Blue(const TBitmap& b, int x, int y) { return b.ScanLine(y)[3 * x]; }

}  // namespace

TEST(MypixFrames, EmbossOfFlatGreyIsOneBelowIt) {
  Tmypix pix(true);
  TBitmap b, expected;
  Flat(b, 6, 5, 128);
  // Each pixel is averaged with its inverted neighbour: ((255 - 128) + 128) >> 1 = 127. On a flat
  // picture the grey cancels out.
  Flat(expected, 6, 5, 127);
  pix.Emboss(b, 2, -1, 0, 0, 6, 5);
  EXPECT_TRUE(PicturesEqual(expected, b));
}

TEST(MypixFrames, EmbossReadsUnchangedNeighboursInsideTheRectangle) {
  Tmypix pix(true);
  TBitmap b, before;
  Pattern(b, 7, 4);
  before.Assign(b);
  pix.Emboss(b, 1, 0, 1, 0, 5, 4);
  // The neighbour one column to the right must still hold its old value: (255 - 104 + 75) >> 1 =
  // 113. Reading a pixel already embossed would give something else.
  EXPECT_EQ(Blue(b, 2, 1), ((255 - Blue(before, 3, 1)) + Blue(before, 2, 1)) >> 1);
  EXPECT_EQ(Blue(b, 4, 1), ((255 - Blue(before, 4, 1)) + Blue(before, 4, 1)) >> 1);  // neighbour outside: itself
  // The right bound 5 is exclusive, so this column is untouched.
  EXPECT_EQ(Blue(b, 5, 1), Blue(before, 5, 1));
}

TEST(MypixFrames, CheckerboardPicksATenthOfTheShorterSide) {
  Tmypix pix(true);
  TBitmap b;
  Flat(b, 100, 50, 0);
  // The size of -1 asks for an automatic one: the shorter side is 50, so squares measure 5. The
  // clip ends at column 60 and reaches below the picture.
  pix.DrawCheckerboard(b, Rect(0, 0, 100, 50), Rect(0, 0, 60, 100), -1, 0, 0);
  EXPECT_EQ(Blue(b, 0, 0), 255);
  EXPECT_EQ(Blue(b, 4, 4), 255);
  EXPECT_EQ(Blue(b, 5, 0), 128);
  EXPECT_EQ(Blue(b, 0, 5), 128);
  EXPECT_EQ(Blue(b, 5, 5), 255);
  // Column 59 is in square 59 / 5 = 11, an odd one, hence the grey; it is also the last column
  // inside the clip.
  EXPECT_EQ(Blue(b, 59, 0), 128);
  EXPECT_EQ(Blue(b, 61, 0), 0);  // beyond the clip
}

TEST(MypixFrames, NoiseStaysInItsRangeAndSmallRangesChangeNothing) {
  Tmypix pix(true);
  TBitmap b, before;
  Pattern(b, 8, 6);
  before.Assign(b);
  pix.AddMonoNoise(b, 0, 0, 8, 6, 0);
  pix.AddMonoNoise(b, 0, 0, 8, 6, 1);
  pix.AddColorNoise(b, 0, 0, 8, 6, 1);
  EXPECT_TRUE(PicturesEqual(before, b));

  Flat(b, 8, 6, 100);
  RandSeed = 11;
  pix.AddMonoNoise(b, 0, 0, 8, 6, 20);
  bool varied = false;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint8_t* p = b.ScanLine(y) + 3 * x;
      ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]);
      // A range of 20 adds 0 to 19 less 10, so 100 becomes 90 to 109.
      ASSERT_TRUE(p[0] >= 90 && p[0] < 110);
      varied = varied || p[0] != 100;
    }
  EXPECT_TRUE(varied);
  Flat(b, 8, 6, 100);
  RandSeed = 11;
  pix.AddColorNoise(b, 0, 0, 8, 6, 20);
  // Rewinding the global seed lets the test draw the same first number that the noise used for the
  // first pixel.
  RandSeed = 11;
  EXPECT_EQ(b.ScanLine(0)[0], 100 + Random(20) - 10);  // blue drawn first
}

TEST(MypixFrames, ButtonizeDarkensOrBrightensTheEdgesAtHalfStrength) {
  Tmypix pix(true);
  TBitmap b, before;
  Flat(b, 10, 8, 100);
  before.Assign(b);
  pix.Buttonize(b, 1, 1, 9, 7, 2, 0, clRed);
  // Crop coordinates + 1: outer edges half way to black, the corner twice, the inside kept.
  EXPECT_EQ(Blue(b, 8, 4), 50);
  EXPECT_EQ(Blue(b, 1, 4), 50);
  EXPECT_EQ(Blue(b, 4, 1), 50);
  EXPECT_EQ(Blue(b, 4, 6), 50);
  // The corner lies on two edges and is halved by both: 100 to 50 to 25.
  EXPECT_EQ(Blue(b, 1, 1), 25);
  EXPECT_EQ(Blue(b, 4, 4), 100);
  EXPECT_EQ(Blue(b, 7, 4), 100);
  EXPECT_EQ(Blue(b, 0, 0), 100);
  EXPECT_EQ(Blue(b, 9, 7), 100);
  b.Assign(before);
  pix.Buttonize(b, 0, 0, 10, 8, 2, 5, clWhite);
  // Half way from 100 to 255 is 177.5, which rounds to 178. The rectangle is the whole picture
  // here, so the edges are columns 0 and 9 and rows 0 and 7.
  for (auto [x, y] : {std::pair{9, 4}, {0, 4}, {4, 0}, {4, 7}}) EXPECT_EQ(Blue(b, x, y), 178) << x << "," << y;
  b.Assign(before);
  pix.Buttonize(b, 0, 0, 10, 8, 1, 5, clWhite);  // too thin to ramp
  EXPECT_TRUE(PicturesEqual(before, b));
}

TEST(MypixFrames, SevenTilesWithoutGapDrawOneTileOfThePictureSize) {
  Tmypix pix(true);
  TBitmap src, target, expected;
  Pattern(src, 12, 9);
  Flat(target, 12, 9, 0);
  pix.Tiles(target, src, 0, 0, 12, 9, 7, 0, false, {});
  expected.Assign(src);
  // The expected picture goes through the bilinear resize as well, so the tile is compared with a
  // resampled source rather than with the raw pixels.
  pix.ResizeBilinear(expected, 12, 9);
  EXPECT_TRUE(PicturesEqual(expected, target));

  // Smaller tiles with gaps: the gaps stay white; recolouring changes the tiles.
  Flat(target, 12, 9, 0);
  pix.Tiles(target, src, 0, 0, 12, 9, 14, 1, false, {});
  // The target began black, so white at the corner proves that the gap was painted.
  EXPECT_EQ(Blue(target, 0, 0), 255);
  TBitmap coloured;
  Flat(coloured, 12, 9, 0);
  pix.Tiles(coloured, src, 0, 0, 12, 9, 14, 1, true,
            {Pixlib_RGBTriple(200, 30, 30), Pixlib_RGBTriple(30, 200, 30), Pixlib_RGBTriple(30, 30, 200)});
  EXPECT_EQ(Blue(coloured, 0, 0), 255);
  EXPECT_FALSE(PicturesEqual(target, coloured));
}

TEST(MypixFrames, TextureFillAndResampling) {
  Tmypix pix(true);
  TBitmap b, tex, one, dest;
  Flat(b, 9, 7, 0);
  Pattern(tex, 4, 3);
  pix.TileTexture(b, 2, 1, 8, 6, tex);
  // The texture is laid out from the picture's origin, not from the rectangle's corner: 6 % 4 = 2
  // and 5 % 3 = 2. Counting from (2, 1) would give texel (0, 1).
  EXPECT_EQ(Blue(b, 6, 5), Blue(tex, 2, 2));
  EXPECT_EQ(Blue(b, 1, 1), 0);
  MakePicture(one, 1, 1, pf24bit, [](int, int, int c) { return uint8_t(40 + c); });
  // The destination's own size sets the scale, so format and size must be in place before the
  // call.
  dest.SetPixelFormat(pf24bit);
  dest.SetSize(5, 4);
  pix.ResizeBilinearInto(one, dest);
  // A single source pixel has no neighbours to blend with, so each target pixel must repeat its
  // red of 40 + 2.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(dest.ScanLine(y)[3 * x + 2], 42);
}

TEST(MypixFrames, FrameFillsOnlyTheBands) {
  Tmypix pix(true);
  TBitmap b, before, tex;
  Pattern(b, 12, 10);
  before.Assign(b);
  MakePicture(tex, 12, 10, pf24bit, [](int x, int, int) { return uint8_t(x * 20); });
  // A mix of 1.0 takes the colour alone and ignores the texture. The bands are 2 columns and 3
  // rows thick.
  pix.Frame(b, RGB(0, 0, 77), 2, 3, tex, 1.0, 0, false, false);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool band = x < 2 || x >= 10 || y < 3 || y >= 7;
      ASSERT_EQ(Blue(b, x, y), band ? 77 : Blue(before, x, y)) << x << "," << y;
    }
  pix.Frame(b, RGB(0, 0, 77), 2, 3, tex, 0.0, 0, false, false);
  // At 0.0 only the texture counts: column 11 holds 11 * 20 = 220, and no trace of the earlier 77
  // remains.
  EXPECT_EQ(Blue(b, 11, 5), 220);
  pix.Frame(b, RGB(0, 0, 77), 2, 3, tex, 0.5, 3, true, true);
  EXPECT_EQ(b.Width(), 12);
}

TEST(MypixFrames, PaperCanvasAtZeroLeavesThePicture) {
  Tmypix pix(true);
  TBitmap b, before, tex;
  Pattern(b, 8, 6);
  before.Assign(b);
  Pattern(tex, 5, 5);
  pix.PaperCanvas(b, tex, 0, 0, 0, 8, 6, 1, 1);
  EXPECT_TRUE(PicturesEqual(before, b));
  // Starts from the original pixels, since the zero amount was just shown to change nothing.
  pix.PaperCanvas(b, tex, 60, 0, 0, 8, 6, 1, 1);
  EXPECT_FALSE(PicturesEqual(before, b));
}

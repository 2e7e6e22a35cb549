/*
 * Runs the distortion methods of Tmypix on small 24-bit pictures and compares the result with a
 * copy taken beforehand. Pattern paints the bitmap, Assign keeps the copy, the method changes the
 * bitmap in place, and Px reads both back. Where the amount is zero or the shift is fixed, the
 * exact source of a pixel is known and compared directly. Where offsets are random, the test
 * searches the copy for a source pixel within reach. The copy must be taken before the call, since
 * the original pixels are overwritten.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "KG_Lib/Mypix.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "support/PictureCompare.h"

namespace {

// At the sizes used here, up to 12 by 10, no two pixels share a blue value, so a matching pixel
// identifies its source. Pixel (1, 0) holds 41, 48, 55. Other factors or larger pictures could
// bring repeats and weaken the searches below.
void Pattern(TBitmap& b, int w, int h) {
  MakePicture(b, w, h, pf24bit, [](int x, int y, int c) { return uint8_t((x * 41 + y * 13 + c * 7) % 256); });
}

// Returns the bytes in stored order: blue, green, red. Nothing checks x or y, so callers must stay
// inside a 24-bit picture.
std::array<int, 3> Px(const TBitmap& b, int x, int y) {
  const uint8_t* p = b.ScanLine(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

const std::array<int, 3> White{255, 255, 255};

}  // namespace

TEST(MypixDistortions, FlatWavesKeepThePictureInsideTheirBounds) {
  Tmypix pix(true);
  for (bool vertical : {false, true})
    for (bool bilinear : {false, true}) {
      TBitmap b, before;
      Pattern(b, 9, 7);
      before.Assign(b);
      auto wave = [&](double period, double amplitude) {
        if (vertical) pix.WaveVertical(b, 0, bilinear, 30, period, amplitude, 7, 9, 0);
        else pix.WaveHorizontal(b, 0, bilinear, 30, period, amplitude, 7, 9, 0);
      };
      // A period of zero must leave the picture alone even with an amplitude set. This also leaves
      // the bitmap pristine for the next call.
      wave(0, 5);
      ASSERT_TRUE(PicturesEqual(before, b));
      // With no amplitude nothing moves, yet the outermost pixel on each side is expected to turn
      // white.
      wave(4, 0);
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
          const bool edge = x == 0 || x == 8 || y == 0 || y == 6;
          ASSERT_EQ(Px(b, x, y), edge ? White : Px(before, x, y)) << vertical << bilinear << " " << x << "," << y;
        }
    }
}

TEST(MypixDistortions, WavesWithWideBoundsNeverSampleOutsideThePicture) {
  Tmypix pix(true);
  TBitmap b;
  Pattern(b, 8, 6);
  // Bounds from -50 to 60 reach far beyond the 8 by 6 picture. The calls have to return normally;
  // only the width is compared afterwards.
  pix.WaveVertical(b, -50, true, 0, 1, 40, 60, 60, -50);
  pix.WaveHorizontal(b, -50, true, 0, 1, 40, 60, 60, -50);
  EXPECT_EQ(b.Width(), 8);
}

TEST(MypixDistortions, ZeroTwirlSquaresThePictureInBrushColour) {
  Tmypix pix(true);
  TBitmap b, before;
  Pattern(b, 6, 2);
  before.Assign(b);
  b.Canvas().Brush.Color = RGB(1, 2, 3);
  pix.Twirl(b, true, 0);
  ASSERT_EQ(b.Width(), 6);
  ASSERT_EQ(b.Height(), 6);
  // RGB takes red first but the bytes are stored blue first, so RGB(1, 2, 3) reads back as 3, 2,
  // 1.
  const std::array<int, 3> brush{3, 2, 1};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      // The 6 by 2 picture sits in the middle of a 6 by 6 square: (6 - 2) / 2 = 2 brush rows above
      // and below, hence y - 2 for the source row. The last column takes the brush colour too.
      const bool band = y < 2 || y >= 4 || x == 5;
      ASSERT_EQ(Px(b, x, y), band ? brush : Px(before, x, y - 2)) << x << "," << y;
    }
}

TEST(MypixDistortions, ZeroSkewKeepsSizeAndInnerPixels) {
  Tmypix pix(true);
  TBitmap b, before;
  Pattern(b, 7, 5);
  before.Assign(b);
  pix.Skew(b, false, 0);
  ASSERT_EQ(b.Width(), 7);
  ASSERT_EQ(b.Height(), 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      // The white border is uneven: the left and right columns and the bottom row are lost, while
      // the top row keeps its inner pixels.
      const bool white = x == 0 || x == 6 || y == 4;
      ASSERT_EQ(Px(b, x, y), white ? White : Px(before, x, y)) << x << "," << y;
    }
  pix.Skew(b, true, 0.5);  // wider and lower
  // The sizes build on the 7 by 5 left by the first call: sin(0.5) * 5 is about 2.4, giving 7 + 2
  // = 9 wide, and cos(0.5) * 5 is about 4.4, giving 4 high.
  EXPECT_EQ(b.Width(), 7 + int(Round(std::sin(0.5L) * 5)));
  EXPECT_EQ(b.Height(), int(Round(5 * std::cos(0.5L))));
}

TEST(MypixDistortions, SmallAmountsLeaveThePicture) {
  Tmypix pix(true);
  TBitmap b, before;
  Pattern(b, 10, 8);
  before.Assign(b);
  // All seven calls work on the same bitmap, so the one comparison at the end covers them
  // together.
  pix.Spray(b, 0, 0, 10, 8, 0);
  pix.Spray(b, 0, 0, 10, 8, 1);
  pix.RippleShift(b, 0, 0, 0, 10, 8, 0);
  pix.RippleShift(b, 0, 0, 0, 10, 8, 1);
  pix.RippleRandom(b, 0, 0, 10, 8, 0);
  pix.Mosaic(b, 1, 0, 0, 10, 8);
  pix.BumpingPixelShift(false, 0, 0, 0, b, 0, 0, 10, 8, 1);
  EXPECT_TRUE(PicturesEqual(before, b));
}

TEST(MypixDistortions, SprayTakesNearbyPixelsOfTheOriginal) {
  Tmypix pix(true);
  TBitmap b, before;
  Pattern(b, 12, 10);
  before.Assign(b);
  // A fixed seed makes the random offsets, and so any failure, repeatable.
  RandSeed = 5;
  pix.Spray(b, 0, 0, 12, 10, 3);
  // Needed because the search below accepts offset zero and would also pass on an unchanged
  // picture.
  EXPECT_FALSE(PicturesEqual(before, b));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      bool found = false;
      // Tries the 7 by 7 window around the pixel, as an amount of 3 may reach 3 pixels each way.
      // The range tests come before Px in the condition, so short-circuiting keeps it from reading
      // outside the picture.
      for (int j = -3; j <= 3 && !found; ++j)
        for (int i = -3; i <= 3 && !found; ++i)
          found = x + i >= 0 && x + i < 12 && y + j >= 0 && y + j < 10 && Px(before, x + i, y + j) == Px(b, x, y);
      ASSERT_TRUE(found) << x << "," << y;
    }
}

TEST(MypixDistortions, RippleShiftRepeatsByACyclingOffset) {
  Tmypix pix(true);
  TBitmap b, before;
  Pattern(b, 4, 6);
  before.Assign(b);
  // e = 1: rows 4 down to 0; columns 0 and 2 copy in place, 1 and 3 one row down.
  pix.RippleShift(b, 1, 0, 0, 4, 6, 0);
  // Row 4 is copied to row 5 before row 3 is copied to row 4, so each pixel moves one row only;
  // the opposite order would smear row 0 down the column. Row 0 has no source above and keeps its
  // value.
  for (int y = 0; y < 6; ++y) {
    EXPECT_EQ(Px(b, 0, y), Px(before, 0, y)) << y;
    EXPECT_EQ(Px(b, 1, y), Px(before, 1, y == 0 ? 0 : y - 1)) << y;
  }
  // Random offsets only repeat pixels from higher up the same column.
  Pattern(b, 5, 8);
  before.Assign(b);
  pix.RippleRandom(b, 0, 0, 5, 8, 3);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 5; ++x) {
      bool found = false;
      // The row itself counts as a source, so an offset of zero passes. No seed is set because
      // this must hold for any offsets drawn.
      for (int j = 0; j <= y; ++j) found = found || Px(before, x, j) == Px(b, x, y);
      ASSERT_TRUE(found) << x << "," << y;
    }
}

TEST(MypixDistortions, GlassOfADarkPictureLooksStrengthRowsBelow) {
  Tmypix pix(true);
  TBitmap b, before;
  MakePicture(b, 5, 8, pf24bit, [](int x, int y, int c) { return uint8_t(c == 0 ? (x + y) % 3 : 0); });
  before.Assign(b);
  pix.Glass(b, 0, 0, 5, 8, 10, 3);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(Px(b, x, y), Px(before, x, y + 3 < 8 ? y + 3 : y)) << x << "," << y;
}

TEST(MypixDistortions, MosaicFillsBlocksCutAtTheRectangle) {
  Tmypix pix(true);
  TBitmap b, before;
  Pattern(b, 8, 7);
  before.Assign(b);
  pix.Mosaic(b, 3, 1, 1, 6, 6);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool in = x >= 1 && x < 6 && y >= 1 && y < 6;
      // Each block takes its top left pixel. Blocks start at 1 and 4, and the second is cut to two
      // pixels because the right and bottom bounds are exclusive: x = 5 gives 1 + 4 / 3 * 3 = 4.
      const int sx = in ? 1 + (x - 1) / 3 * 3 : x, sy = in ? 1 + (y - 1) / 3 * 3 : y;
      ASSERT_EQ(Px(b, x, y), Px(before, sx, sy)) << x << "," << y;
    }
}

TEST(MypixDistortions, PixelShiftNearTheEdgeStaysInside) {
  Tmypix pix(true);
  TBitmap b, before;
  Pattern(b, 8, 6);
  before.Assign(b);
  pix.BumpingPixelShift(false, 0, 2, 1, b, 0, 0, 8, 6, 0);
  // A shift of 2 columns and 1 row brings (3, 2) to (5, 3).
  EXPECT_EQ(Px(b, 5, 3), Px(before, 3, 2));
  EXPECT_EQ(Px(b, 0, 0), Px(before, 0, 0));  // nothing shifted onto it
  // Shifts larger than the picture only have to return; the result is not compared and the next
  // line repaints the bitmap.
  pix.BumpingPixelShift(true, 3, -20, 40, b, 0, 0, 8, 6, 9);
  MakePicture(b, 8, 6, pf24bit, [](int, int, int c) { return uint8_t(60 + c); });
  before.Assign(b);
  pix.BumpingPixelShift(true, 0, 0, 0, b, 0, 0, 8, 6, 2);
  EXPECT_TRUE(PicturesEqual(before, b));  // a flat picture has nothing to emboss
}

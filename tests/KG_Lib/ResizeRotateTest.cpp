/*
 * Checks the editor's nearest-neighbour resize and its rotation against pixels that the tests work
 * out themselves. Each test builds a synthetic picture, keeps one copy as the source and lets the
 * editor change another in place; the expected value of a target pixel is then read from the
 * untouched copy. Results that are plain copies or fill must match byte for byte, while mixed
 * pixels may be off by two levels. The last test holds a partly made rotation against the same
 * region of a whole one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

TEST(ResizeNearest, PicksTruncatedSourcePositions) {
  for (TPixelFormat f : {pf8bit, pf16bit, pf24bit, pf32bit}) {
    TBitmap b;
    MakeTestPicture(b, 4, 4, f);
    TBitmap src;
    src.Assign(b);
    Tbitmapeditor ed;
    ed.ResizeNearest(&b, 2, 2);
    TBitmap expected;
    // Halving 4 x 4 keeps source rows and columns 0 and 2: target (1, 1) reads source (2, 2). The
    // lambda gets one byte position at a time, so the column is scaled to bytes before the channel
    // c is added.
    MakePicture(expected, 2, 2, f, [&](int x, int y, int c) {
      return src.ScanLine(y * 2)[x * 2 * (src.BitsPerPixel() / 8) + c];
    });
    // An 8-bit pixel is only an index, so the expected picture needs the source's palette to mean
    // the same colours.
    if (f == pf8bit) expected.SetPalette(src.Palette());
    EXPECT_TRUE(PicturesEqual(expected, b)) << f;

    // Enlarging repeats each pixel in a block, alpha included.
    b.Assign(src);
    ed.ResizeNearest(&b, 8, 12);
    // The factors are 2 across and 3 down: target (5, 7) reads source (2, 2). The division has to
    // come before the multiplication by the pixel size; with 3 bytes, 5 / 2 * 3 is 6, the start of
    // pixel 2.
    MakePicture(expected, 8, 12, f, [&](int x, int y, int c) {
      return src.ScanLine(y / 3)[x / 2 * (src.BitsPerPixel() / 8) + c];
    });
    if (f == pf8bit) expected.SetPalette(src.Palette());
    EXPECT_TRUE(PicturesEqual(expected, b)) << f;
  }
}

TEST(ResizeNearest, NothingToDo) {
  TBitmap b;
  MakeTestPicture(b, 5, 3, pf24bit);
  // The row address stands for the bitmap's memory, so it can show that the pixels were not
  // rebuilt, which comparing their values could not.
  const uint8_t* before = b.ScanLine(0);
  Tbitmapeditor ed;
  ed.ResizeNearest(&b, 5, 3);
  EXPECT_EQ(b.ScanLine(0), before);  // the same bitmap memory: untouched
  // A side of zero or less, a null bitmap and a format without whole bytes per pixel must all
  // return with nothing changed.
  ed.ResizeNearest(&b, 0, 7);
  ed.ResizeNearest(&b, 7, -1);
  EXPECT_EQ(b.Width(), 5);
  ed.ResizeNearest(nullptr, 3, 3);
  TBitmap odd(4, 4, pf1bit);
  ed.ResizeNearest(&odd, 2, 2);
  EXPECT_EQ(odd.Width(), 4);
}

TEST(Rotate, QuarterTurnWithExpandSwapsTheSides) {
  // Gentle slopes: a sample landing one pixel off (single-precision source points) differs little.
  TBitmap src;
  // The values reach at most 99, 98 and 148, so none wraps at 256, and a sample from an adjacent
  // pixel is at most 2 away. The tolerance in the last loop rests on this.
  MakePicture(src, 100, 50, pf24bit, [](int x, int y, int c) { return uint8_t(c == 0 ? x : (c == 1 ? 2 * y : x + y)); });
  TBitmap b;
  b.Assign(src);
  Tbitmapeditor ed;
  ed.RotateRadians(&b, true, float(std::numbers::pi / 2), Point(50, 25), 0x00112233);
  ASSERT_EQ(b.Width(), 50);
  ASSERT_EQ(b.Height(), 100);
  // The target point (x, y) reads the source at (100 - y, x): row 0 falls just past the source.
  for (int x = 0; x < 50; ++x) {
    const uint8_t* p = b.ScanLine(0) + x * 3;
    EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16, 0x112233);
  }
  // Row 1 reads source column 99 and row 99 reads column 1, so with row 0 left out every index
  // stays inside the source, and source column 0 is not used at all.
  for (int y = 1; y < 100; ++y)
    for (int x = 0; x < 50; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(b.ScanLine(y)[x * 3 + c], src.ScanLine(x)[(100 - y) * 3 + c], 2) << x << "," << y;
}

TEST(Rotate, ZeroAngleKeepsEveryPixel) {
  for (TPixelFormat f : {pf8bit, pf24bit, pf32bit}) {
    TBitmap src, b;
    MakeTestPicture(src, 13, 9, f);
    b.Assign(src);
    Tbitmapeditor ed;
    // At angle zero every source point is a whole position, so no neighbour gets any weight and
    // the comparison can be exact.
    ed.RotateDegrees(&b, false, 0, Point(6, 4), 0);
    EXPECT_TRUE(PicturesEqual(src, b)) << f;
  }
}

TEST(Rotate, FillOutsideInterpolatedAlphaInsideAndBorderBelowColumnZero) {
  TBitmap b;
  // Alpha jumps from 0 to 200 at column 10 and the fill's alpha is 0xF0, or 240. A value strictly
  // between 0 and 200 can therefore come only from mixing two source pixels.
  MakePicture(b, 20, 20, pf32bit, [](int x, int y, int c) { return uint8_t(c == 3 ? (x < 10 ? 0 : 200) : x * 10 + y); });
  TBitmap src;
  src.Assign(b);
  Tbitmapeditor ed;
  // The fill's lowest byte goes to channel 0, which gives C0, B0, A0, F0 in memory. The corner
  // shows it because the expanded picture is about 27 pixels wide (20 x cos 30 + 20 x sin 30),
  // leaving the corners outside the source.
  ed.RotateDegrees(&b, true, 30, Point(10, 10), int32_t(0xF0A0B0C0u));
  EXPECT_GT(b.Width(), 20);
  const uint8_t* corner = b.ScanLine(0);
  EXPECT_EQ(corner[0], 0xC0);
  EXPECT_EQ(corner[1], 0xB0);
  EXPECT_EQ(corner[2], 0xA0);
  EXPECT_EQ(corner[3], 0xF0);
  // Along the alpha edge some pixels take values between 0 and 200.
  bool between = false;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const uint8_t a = b.ScanLine(y)[x * 4 + 3];
      between |= a > 0 && a < 200;
    }
  EXPECT_TRUE(between);

  // A tiny turn: source points just left of column 0 take the border pixel, not the fill.
  b.Assign(src);
  // With the centre at (0, 0), target (0, y) reads column -y x 0.0001, which is -0.0019 in row 19:
  // negative, yet above -1. The cosine rounds to 1 in single precision, so the row stays y.
  ed.RotateRadians(&b, false, 1e-4f, Point(0, 0), int32_t(0xFFFFFFFF));
  for (int y = 1; y < 20; ++y) EXPECT_EQ(b.ScanLine(y)[0], src.ScanLine(y)[0]) << y;
}

// Every pixel against the rotation's own definition: the source point held as singles; outside
// the source the fill, on its outermost rows and columns a copy, inside a bilinear mix of four
// (within two levels: the fast road holds positions and weights in fixed point).
TEST(Rotate, EveryPixelFollowsTheDefinition) {
  struct TCase {
    float Angle;
    bool Expand;
    int CentreX, CentreY;
  };
  // Both signs, a nearly level turn, turns just short of and just past a quarter (1.5708), and one
  // close to a half. The centres include the first and the last pixel of the 97 x 61 source.
  const TCase cases[] = {{0.2967f, true, 48, 30},  {-0.576f, false, 20, 50}, {1.5690f, true, 48, 30},
                         {0.005f, false, 0, 0},    {2.94f, true, 96, 60},    {-1.5725f, false, 30, 10}};
  for (TPixelFormat f : {pf8bit, pf24bit, pf32bit}) {
    TBitmap src;
    MakePicture(src, 97, 61, f, [](int x, int y, int c) {
      return uint8_t((x * 37 + y * 11 + c * 71 + ((x * y) % 13) * 9) % 200);
    });
    const int bpp = src.BitsPerPixel() / 8, w = src.Width(), h = src.Height();
    for (const TCase& t : cases) {
      SCOPED_TRACE(testing::Message() << "format " << f << ", angle " << t.Angle << ", expand " << t.Expand);
      TBitmap b;
      b.Assign(src);
      Tbitmapeditor().RotateRadians(&b, t.Expand, t.Angle, Point(t.CentreX, t.CentreY), int32_t(0xF0E0D0C0u));
      const int nw = b.Width(), nh = b.Height();
      const float c = float(std::cos((long double)t.Angle)), s = float(std::sin((long double)t.Angle));
      // The centre moves by half the growth of each side. For a 100 x 50 source turned into 50 x
      // 100 about (50, 25) it lands at (25, 50); without expansion it stays put.
      const int ox = (nw - w) / 2 + t.CentreX, oy = (nh - h) / 2 + t.CentreY;
      int worst = 0, wrongKind = 0;
      for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
          // The sum is made in double and rounded to single once. Near a whole number that
          // rounding decides which pixel the truncation picks, so it must not be dropped.
          const float sx = float(double(x - ox) * c - double(y - oy) * s + t.CentreX);
          const float sy = float(double(y - oy) * c + double(x - ox) * s + t.CentreY);
          const uint8_t* got = b.ScanLine(y) + x * bpp;
          // The source reaches almost a pixel past its left and top edges, since -0.4 truncates to
          // column 0. On the right and bottom it ends just before w and h.
          if (!(sx > -1.0f && sy > -1.0f && sx < float(w) && sy < float(h))) {
            for (int ch = 0; ch < bpp; ++ch) wrongKind += got[ch] != uint8_t(0xF0E0D0C0u >> (8 * ch));
            continue;
          }
          const int ix = int(sx), iy = int(sy);
          const uint8_t* p = src.ScanLine(iy) + ix * bpp;
          // On the last row or column the mix would read past the source, and index 0 also stands
          // for points between -1 and 0, whose fractions would be negative.
          if (ix == 0 || iy == 0 || ix == w - 1 || iy == h - 1) {
            for (int ch = 0; ch < bpp; ++ch) wrongKind += got[ch] != p[ch];
            continue;
          }
          const uint8_t* q = src.ScanLine(iy + 1) + ix * bpp;
          // Here ix and iy are at least 1, so both fractions lie in [0, 1). With fx 0.25 and fy
          // 0.5 the weights are 0.375 for p and for q below it, and 0.125 for each right
          // neighbour.
          const double fx = sx - float(ix), fy = sy - float(iy);
          for (int ch = 0; ch < bpp; ++ch) {
            const double v = p[ch] * (1 - fx) * (1 - fy) + q[ch] * (1 - fx) * fy + p[bpp + ch] * fx * (1 - fy) +
                             q[bpp + ch] * fx * fy;
            worst = std::max(worst, std::abs(got[ch] - int(std::lrint(v))));
          }
        }
      EXPECT_EQ(wrongKind, 0);
      EXPECT_LE(worst, 2);
    }
  }
}

// A part is the same pixels the whole turned picture has there, wherever the part's edges fall
// against the tiles the picture is made in.
TEST(Rotate, APartIsTheWholePicturesPixelsThere) {
  TBitmap src;
  MakePicture(src, 700, 90, pf24bit,
              [](int x, int y, int c) { return uint8_t((x * 37 + y * 11 + c * 71 + ((x * y) % 13) * 9) % 251); });
  for (const bool expand : {false, true}) {
    TBitmap whole;
    whole.Assign(src);
    Tbitmapeditor().RotateRadians(&whole, expand, 0.3f, Point(350, 45), int32_t(0xF0E0D0C0u));
    // Some edges lie at or next to columns 256 and 512, and others start before the picture or end
    // far beyond it. The part from (800, 300) misses the picture in both modes and must come out
    // empty.
    const TRect parts[] = {{0, 0, 256, 40},  {10, 5, 300, 77},     {255, 1, 513, 89},   {600, 20, 9000, 9000},
                           {-40, -7, 30, 8}, {800, 300, 900, 400}, {0, 0, 20000, 20000}};
    for (const TRect& r : parts) {
      SCOPED_TRACE(testing::Message() << "expand " << expand << ", part " << r.Left << "," << r.Top << " - " << r.Right
                                      << "," << r.Bottom);
      TBitmap part;
      Tbitmapeditor().RotateRadiansPart(src, part, expand, 0.3f, Point(350, 45), int32_t(0xF0E0D0C0u), r);
      // The right and bottom edges are exclusive and are clamped from left and top upward, so a
      // part outside the picture gets size 0, never a negative one.
      const int left = std::clamp(r.Left, 0, whole.Width()), top = std::clamp(r.Top, 0, whole.Height());
      const int right = std::clamp(r.Right, left, whole.Width()), bottom = std::clamp(r.Bottom, top, whole.Height());
      TBitmap expected;
      MakePicture(expected, right - left, bottom - top, pf24bit,
                  [&](int x, int y, int c) { return whole.ScanLine(top + y)[(left + x) * 3 + c]; });
      EXPECT_TRUE(PicturesEqual(expected, part));
    }
  }
}

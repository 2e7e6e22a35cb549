/*
 * Checks the colour conversions, the small numeric helpers, the two resizers and StretchRect
 * against values worked out by hand. Pictures are built pixel by pixel with MakePicture or MakeRow
 * and read back through Px or ScanLine, in the stored order blue, green, red. The StretchRect
 * tests build on the resizers: stretching must give the bytes of cutting out the source rectangle
 * and resizing that copy. A change in the sampling positions therefore shows first in the resize
 * tests, whose numbers are fixed.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/Mypix.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

namespace {

// A 24-bit picture with one row of (B, G, R) pixels.
void MakeRow(TBitmap& b, const std::vector<std::array<uint8_t, 3>>& px) {
  MakePicture(b, int(px.size()), 1, pf24bit, [&](int x, int, int c) { return px[size_t(x)][size_t(c)]; });
}

// Steps three bytes per pixel, so it is right for 24-bit pictures only; 32-bit rows are indexed
// directly with 4 * x in the tests below.
std::array<uint8_t, 3> Px(const TBitmap& b, int x, int y) {
  const uint8_t* p = b.ScanLine(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

}  // namespace

TEST(MypixColour, ConversionEdgeCases) {
  double h, l, s;
  // A grey has no hue and no spread between its channels; hue and saturation must both come out as
  // exactly 0.
  Pixlib_RGBToHSL(0.5, 0.5, 0.5, h, l, s);
  EXPECT_EQ((std::array{h, s}), (std::array{0.0, 0.0}));
  Pixlib_RGBToHSL(1, 0, 0, h, l, s);
  EXPECT_EQ((std::array{h, l, s}), (std::array{0.0, 0.5, 1.0}));
  Pixlib_RGBToHSL(0, 0, 1, h, l, s);
  EXPECT_EQ(h, 240.0);

  double r, g, b;
  Pixlib_HSLToRGB(123, 0.3, 0, r, g, b);
  EXPECT_EQ((std::array{r, g, b}), (std::array{0.3, 0.3, 0.3}));
  Pixlib_HSLToRGB(240, 0.5, 1, r, g, b);  // round trip of pure blue
  EXPECT_EQ((std::array{r, g, b}), (std::array{0.0, 0.0, 1.0}));

  // Hue 360 must land on the same bytes as hue 0. Red is 0.9 * 255 = 229.5, rounded to 230; the
  // other two are 0.9 * (1 - 0.8) * 255 = 45.9, rounded to 46.
  const TRGBTriple a = Pixlib_HSVToRGBTriple(360, 0.8, 0.9), z = Pixlib_HSVToRGBTriple(0, 0.8, 0.9);
  EXPECT_EQ(0, std::memcmp(&a, &z, 3));
  EXPECT_EQ((std::array{z.rgbtRed, z.rgbtGreen, z.rgbtBlue}), (std::array<uint8_t, 3>{230, 46, 46}));
  Pixlib_RGBToHSV(0x00FF00, h, s, r);  // packed: red in the third byte, so this is pure green
  EXPECT_EQ((std::array{h, s, r}), (std::array{120.0, 1.0, 1.0}));

  int c, m, y, k;
  Pixlib_RGBToCMYK(255, 255, 255, c, m, y, k);
  EXPECT_EQ((std::array{c, m, y, k}), (std::array{0, 0, 0, 0}));
  // Black is carried by k alone, with the three inks at 0.
  Pixlib_RGBToCMYK(0, 0, 0, c, m, y, k);
  EXPECT_EQ((std::array{c, m, y, k}), (std::array{0, 0, 0, 255}));

  double yy, cr, cb;
  int rr, gg, bb;
  Pixlib_RGBToYCbCr(200, 100, 50, yy, cr, cb);
  Pixlib_YCbCrToRGB(yy, cr, cb, rr, gg, bb);
  EXPECT_EQ((std::array{rr, gg, bb}), (std::array{200, 100, 50}));
  // A brightness above the range is limited to 255 in each channel instead of wrapping in a byte.
  Pixlib_YCbCrToRGB(300, 0, 0, rr, gg, bb);
  EXPECT_EQ((std::array{rr, gg, bb}), (std::array{255, 255, 255}));

  EXPECT_EQ((std::array{Pixlib_Clamp(255), Pixlib_Clamp(254), Pixlib_Clamp(0), Pixlib_Clamp(-4)}),
            (std::array{255, 254, 0, 0}));
  int p = 256, q = -1, t = 255;
  Pixlib_Clamp3(p, q, t);
  EXPECT_EQ((std::array{p, q, t}), (std::array{255, 0, 255}));
  // Each result is 255 - value - 55, limited at 0: 55 - 55 = 0, 201 - 55 = 146 and 245 - 55 = 190.
  Pixlib_ComplementMinus(200, 54, 10, 55, p, q, t);
  EXPECT_EQ((std::array{p, q, t}), (std::array{0, 146, 190}));
}

TEST(MypixHelpers, TablesKernelsHueWeightAndSorting) {
  Tmypix pix(false);
  std::array<int32_t, 256> table{};
  // With equal bounds the divisor counts as 1, so entry i is i * 255. Entries are not limited to a
  // byte; 255 * 255 stays as it is.
  pix.LevelsTable(0, 0, table);
  EXPECT_EQ((std::array{table[0], table[1], table[255]}), (std::array{0, 255, 255 * 255}));
  // Entry i is (i - 10) * 255 / 10: -255 for 0, 25.5 for 11 and 127.5 for 15. Entries below the
  // lower bound stay negative.
  pix.LevelsTable(10, 20, table);
  EXPECT_EQ((std::array{table[0], table[15], table[11]}), (std::array{-255, 128, 26}));  // 127.5 ties to even

  const std::array<int32_t, 9> blur{1, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(pix.Kernel3x3Value(blur, 9, 10, 10, 10, 10, 10, 10, 10, 10, 14), 10);  // 94 / 9 = 10.44
  // 5 * 100 - 4 * 200 = -300, which is limited to 0.
  EXPECT_EQ(pix.Kernel3x3Value({0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 0, 200, 0, 200, 100, 200, 0, 200, 0), 0);
  EXPECT_EQ(pix.Kernel3x3Value(blur, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0), 200) << "a zero divisor counts as 1";

  EXPECT_FLOAT_EQ(pix.HueWeight(255, 0, 0, 0, 1, 1, false), 1.0f) << "window 359..1 wraps through 0";
  EXPECT_FLOAT_EQ(pix.HueWeight(0, 255, 0, 120, 1, 1, false), 1.0f);
  EXPECT_FLOAT_EQ(pix.HueWeight(0, 255, 0, 120, 1, 1, true), 1.0f);
  EXPECT_FLOAT_EQ(pix.HueWeight(0, 255, 0, 240, 1, 0.5, false), 0.0f);
  // Red has hue 0, which is 10 degrees from 350 when measured through 360. The weight is a half
  // sine 282 degrees wide with its peak at 141, so 10 degrees off the centre gives the sine at
  // 151.
  EXPECT_NEAR(pix.HueWeight(255, 0, 0, 350, 0, 0, false), std::sin((141.0 + 10) * M_PI / 282), 1e-6);

  int32_t same[3] = {4, 4, 4}, mixed[5] = {5, -2, 9, 0, 5};
  // The second argument is the index of the last element, not the count: 2 for three values, 4 for
  // five. The same holds for the minimum and maximum below.
  MyMath_SortIntegers(same, 2);
  EXPECT_EQ((std::array{same[0], same[1], same[2]}), (std::array{4, 4, 4}));
  MyMath_SortIntegers(mixed, 4);
  EXPECT_EQ((std::array{mixed[0], mixed[1], mixed[2], mixed[3], mixed[4]}), (std::array{-2, 0, 5, 5, 9}));
  EXPECT_EQ(MyMath_MinInteger(mixed, 4), -2);
  EXPECT_EQ(MyMath_MaxInteger(mixed, 4), 9);
}

TEST(MypixResize, BilinearSamplesIxWMinus1OverNewWidth) {
  Tmypix pix(true);
  TBitmap b;
  MakeRow(b, {{0, 10, 20}, {100, 110, 120}, {200, 210, 220}});
  // The step is (3 - 1) / 4 = 0.5, so the last sample lies at 1.5 and gives 150; the source's last
  // pixel is never reached on its own.
  pix.ResizeBilinear(b, 4, 1);  // positions 0, 0.5, 1, 1.5
  ASSERT_EQ(b.Width(), 4);
  EXPECT_EQ(Px(b, 0, 0), (std::array<uint8_t, 3>{0, 10, 20}));
  EXPECT_EQ(Px(b, 1, 0), (std::array<uint8_t, 3>{50, 60, 70}));
  EXPECT_EQ(Px(b, 2, 0), (std::array<uint8_t, 3>{100, 110, 120}));
  EXPECT_EQ(Px(b, 3, 0), (std::array<uint8_t, 3>{150, 160, 170}));

  // Same size is not the identity: a 2x2 picture samples positions 0 and 0.5 in both directions.
  TBitmap sq;
  MakePicture(sq, 2, 2, pf24bit, [](int x, int y, int) { return uint8_t(x * 100 + y * 40); });
  // The source values are 0 and 100 over 40 and 140. The last sample lies midway between the four
  // pixels: (0 + 100 + 40 + 140) / 4 = 70.
  pix.ResizeBilinear(sq, 2, 2);
  EXPECT_EQ((std::array{sq.ScanLine(0)[0], sq.ScanLine(0)[3], sq.ScanLine(1)[0], sq.ScanLine(1)[3]}),
            (std::array<uint8_t, 4>{0, 50, 20, 70}));

  // A one-pixel source gives a single-colour picture; a 32-bit input comes out 24-bit.
  TBitmap one;
  MakePicture(one, 1, 1, pf32bit, [](int, int, int c) { return uint8_t(30 + c); });
  pix.ResizeBilinear(one, 5, 3);
  TBitmap flat;
  MakePicture(flat, 5, 3, pf24bit, [](int, int, int c) { return uint8_t(30 + c); });
  EXPECT_TRUE(PicturesEqual(flat, one));
}

TEST(MypixResize, BilinearStepsDoNotOverflowOnVeryWideSources) {
  Tmypix pix(true);
  TBitmap b;  // 70,001 pixels: (W - 1) x 32768 needs more than 31 bits
  MakePicture(b, 70001, 1, pf24bit, [](int x, int, int c) { return uint8_t(x % 10000 == 0 ? x / 10000 * 30 + c : 1); });
  // 70000 * 32768 = 2,293,760,000 is above the signed 32-bit limit of 2,147,483,647. The marked
  // columns 0, 10000, 20000 and so on are hit exactly, while a wrapped step would mostly read the
  // filler value 1.
  pix.ResizeBilinear(b, 7, 1);  // step 10000 source pixels, no fraction
  ASSERT_EQ(b.Width(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Px(b, i, 0), (std::array<uint8_t, 3>{uint8_t(i * 30), uint8_t(i * 30 + 1), uint8_t(i * 30 + 2)}));
}

TEST(MypixResize, NearestPicksRoundedCentresAndStaysInside) {
  Tmypix pix(true);
  TBitmap b;
  MakeRow(b, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
  // The centres are (i + 0.5) * 4 / 2, which is 1 and 3.
  pix.ResizeNearest(b, 2, 1);
  EXPECT_EQ((std::array{b.ScanLine(0)[0], b.ScanLine(0)[3]}), (std::array<uint8_t, 2>{1, 3}));

  TBitmap small;
  MakePicture(small, 3, 2, pf24bit, [](int x, int y, int) { return uint8_t(10 * y + x); });
  // The last column's centre is 6.5 * 3 / 7 = 2.79, which rounds to 3 and must be brought back to
  // 2. The last row likewise goes from 2 to 1, giving the value 10 * 1 + 2 = 12.
  pix.ResizeNearest(small, 7, 5);  // enlarging: every index limited to the last row and column
  ASSERT_EQ(small.Width(), 7);
  EXPECT_EQ(small.ScanLine(4)[3 * 6], 12);
  EXPECT_EQ(small.ScanLine(0)[0], 0);
  pix.ResizeNearest(small, 0, 5);
  EXPECT_TRUE(small.Empty());
}

TEST(MypixStretchRect, DrawsOnlyInsideDestRectAndMatchesResizingACopy) {
  Tmypix pix(true);
  TBitmap src;
  MakeTestPicture(src, 40, 30, pf24bit);
  for (bool bilinear : {true, false}) {
    TBitmap dest, before;
    MakePicture(dest, 20, 16, pf24bit, [](int x, int y, int c) { return uint8_t(x * 7 + y * 3 + c); });
    before.Assign(dest);
    // Rect leaves out its right and bottom edges, so 32 x 24 source pixels are drawn into 10 x 6,
    // at columns 3 to 12 and rows 5 to 10.
    pix.StretchRect(bilinear, src, dest, Rect(4, 2, 36, 26), Rect(3, 5, 13, 11));

    TBitmap part;
    BE_CopyRect(part, src, TInclusiveRect{4, 2, 35, 25});  // inclusive: the same 32 x 24 pixels
    if (bilinear) pix.ResizeBilinear(part, 10, 6);
    else pix.ResizeNearest(part, 10, 6);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool inside = x >= 3 && x < 13 && y >= 5 && y < 11;
        EXPECT_EQ(Px(dest, x, y), inside ? Px(part, x - 3, y - 5) : Px(before, x, y))
            << x << "," << y << " bilinear " << bilinear;
      }
  }
}

TEST(MypixStretchRect, EdgesOfSourceAndDest) {
  Tmypix pix(true);
  TBitmap src;
  MakePicture(src, 4, 4, pf24bit, [](int, int, int) { return uint8_t(9); });
  src.Canvas().Brush.Color = RGB(200, 100, 50);

  TBitmap dest, before;
  MakeTestPicture(dest, 8, 8, pf24bit);
  before.Assign(dest);
  pix.StretchRect(true, src, dest, Rect(0, 0, 4, 4), Rect(2, 2, 2, 6));
  EXPECT_TRUE(PicturesEqual(before, dest)) << "an empty DestRect draws nothing";

  // Half of the source rectangle lies right of the source: that half shows the brush colour.
  pix.StretchRect(false, src, dest, Rect(2, 0, 6, 4), Rect(0, 0, 4, 4));
  // The scale is 1:1, so column 0 reads source column 2, while column 3 reads column 5, beyond the
  // source's width of 4. The fill comes from the source canvas's brush, stored as blue 50, green
  // 100, red 200.
  EXPECT_EQ(Px(dest, 0, 0), (std::array<uint8_t, 3>{9, 9, 9}));
  EXPECT_EQ(Px(dest, 3, 3), (std::array<uint8_t, 3>{50, 100, 200}));

  // A 32-bit source takes the copy road and gives the same pixels as a 24-bit one; a 32-bit
  // destination gets 0 in the fourth byte inside DestRect, and keeps it outside.
  TBitmap src24, src32;
  MakeTestPicture(src24, 12, 9, pf24bit);
  // The fourth bytes, 77 here and 123 in the destination, differ from the 0 expected after
  // drawing, so a copied or untouched byte would show.
  MakePicture(src32, 12, 9, pf32bit, [&](int x, int y, int c) { return uint8_t(c < 3 ? src24.ScanLine(y)[3 * x + c] : 77); });
  TBitmap d24(6, 5, pf24bit), d32;
  MakePicture(d32, 6, 5, pf32bit, [](int, int, int) { return uint8_t(123); });
  pix.StretchRect(true, src24, d24, Rect(1, 1, 11, 8), Rect(1, 1, 5, 4));
  pix.StretchRect(true, src32, d32, Rect(1, 1, 11, 8), Rect(1, 1, 5, 4));
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 5; ++x) {
      EXPECT_EQ(0, std::memcmp(d24.ScanLine(y) + 3 * x, d32.ScanLine(y) + 4 * x, 3)) << x << "," << y;
      EXPECT_EQ(d32.ScanLine(y)[4 * x + 3], 0);
    }
  EXPECT_EQ(d32.ScanLine(0)[3], 123);
  EXPECT_EQ(d32.ScanLine(4)[4 * 5 + 2], 123);
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "KG_Lib/BEClassesLibrary_Blocks.h"
#include "KG_Lib/BEClassesLibrary_Gray.h"
#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEScanlines.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"
#include "support/PictureCompare.h"

TEST(GrayConversions, WeightedGreyAndColourMeasures) {
  EXPECT_EQ(BE_WeightedGray(255, 255, 255), 255);  // 18 + 163 + 74
  EXPECT_EQ(BE_WeightedGray(0, 0, 255), 74);
  EXPECT_EQ(BE_LuminanceGrayColor(RGB(255, 0, 0)), RGB(74, 74, 74));
  EXPECT_EQ(BE_AverageGrayColor(RGB(255, 0, 0)), RGB(85, 85, 85));
}

TEST(GrayConversions, InPlaceConversionsGiveGreyPalettedBytes) {
  for (TPixelFormat f : {pf24bit, pf32bit}) {
    TBitmap src;
    MakeTestPicture(src, 9, 7, f);
    const int bpp = f == pf24bit ? 3 : 4;
    TBitmap plain, adjusted, level;
    plain.Assign(src);
    adjusted.Assign(src);
    level.Assign(src);
    BE_GrayscaleInPlace(plain, false);
    BE_GrayscaleInPlace(adjusted, true);
    BE_GrayLevelInPlace(level);
    for (TBitmap* b : {&plain, &adjusted, &level}) {
      ASSERT_EQ(b->PixelFormat(), pf8bit);
      ASSERT_EQ(b->Width(), 9);
      EXPECT_EQ(b->Palette()[200].peRed, 200);
    }
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x) {
        const uint8_t* p = src.ScanLine(y) + x * bpp;
        const Byte g = BE_WeightedGray(p[0], p[1], p[2]);
        ASSERT_EQ(plain.ScanLine(y)[x], g);
        ASSERT_EQ(adjusted.ScanLine(y)[x], BEColor_AdjustGrayBySaturation(g, p[2], p[1], p[0]));
        ASSERT_EQ(level.ScanLine(y)[x], BEColor_GrayLevel(p[2], p[1], p[0]));
      }
  }
  TBitmap mask(4, 4, pf8bit);
  BE_GrayscaleInPlace(mask, false);  // not a colour picture: left alone
  EXPECT_EQ(mask.PixelFormat(), pf8bit);
}

// The full grey work copy of a picture is the picture copied and turned grey in place: the same
// format, palette and bytes, for each picture format and either grey measure.
TEST(GrayConversions, FullGreyCopyIsTheCopyTurnedGrey) {
  for (const int format : {pf24bit, pf32bit, pf8bit})
    for (const bool adjust : {false, true}) {
      SCOPED_TRACE(format * 10 + adjust);
      TBitmap source;
      MakeTestPicture(source, 67, 45, format);
      TBitmap expected, work;
      expected.Assign(source);
      if (format != pf8bit) {
        expected.SetPixelFormat(pf24bit);
        BE_GrayscaleInPlace(expected, adjust);
      }
      BE_GrayFullCopy(work, source, adjust);
      EXPECT_EQ(work.PixelFormat(), expected.PixelFormat());
      EXPECT_TRUE(work.Palette() == expected.Palette());
      EXPECT_TRUE(PicturesEqual(expected, work));
    }
}

TEST(GrayConversions, ResizeToGraySamplesNearestAndSkipsItsOwnSize) {
  TBitmap b;
  MakeTestPicture(b, 8, 6, pf24bit);
  TBitmap src;
  src.Assign(b);
  BE_ResizeToGray(&b, 8, 6, false);
  EXPECT_EQ(b.PixelFormat(), pf24bit);  // the same size is not even turned grey
  BE_ResizeToGray(&b, 4, 3, false);
  ASSERT_EQ(b.PixelFormat(), pf8bit);
  ASSERT_EQ(b.Width(), 4);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t* p = src.ScanLine(y * 2) + x * 2 * 3;
      EXPECT_EQ(b.ScanLine(y)[x], BE_WeightedGray(p[0], p[1], p[2]));
    }
}

// The reduction runs in row bands: one thread and many give the sampled pixel's grey (or its
// saturation-adjusted grey) at every place of a picture large enough for several bands, in
// every format (an 8-bit pixel is its own grey, a 16-bit one has no saturation).
TEST(GrayConversions, ResizeToGreyInBandsSamplesEveryPixel) {
  for (const int format : {pf24bit, pf32bit, pf16bit, pf8bit}) {
    TBitmap src;
    MakeTestPicture(src, 1031, 263, format);
    const int bpp = format == pf8bit ? 1 : format == pf16bit ? 2 : format == pf24bit ? 3 : 4;
    for (bool adjust : {false, true})
      for (int threads : {1, 7}) {
        SCOPED_TRACE(testing::Message() << "format " << format << ", adjust " << adjust << ", " << threads
                                        << " threads");
        TBitmap b;
        b.Assign(src);
        BE_SetMaxThreads(threads);
        BE_ResizeToGray(&b, 700, 201, adjust);
        BE_SetMaxThreads(0);
        ASSERT_EQ(b.PixelFormat(), pf8bit);
        ASSERT_EQ(b.Width(), 700);
        ASSERT_EQ(b.Height(), 201);
        const double xs = 1031.0 / 700, ys = 263.0 / 201;
        int wrong = 0;
        for (int y = 0; y < 201; ++y)
          for (int x = 0; x < 700; ++x) {
            const uint8_t* p = src.ScanLine(std::min(262, int(y * ys))) + std::min(1030, int(x * xs)) * bpp;
            Byte v = bpp == 1   ? p[0]
                     : bpp == 2 ? Byte(BE_WeightedGray(p[0], p[1], 0))
                                : BE_WeightedGray(p[0], p[1], p[2]);
            if (adjust && bpp >= 3) v = BEColor_AdjustGrayBySaturation(v, p[2], p[1], p[0]);
            wrong += b.ScanLine(y)[x] != v;
          }
        EXPECT_EQ(wrong, 0);
      }
  }
}

// The saturation-adjusted grey of every colour against HSL's lightness and saturation of the
// colour itself, in extended precision: the grey copy takes the factor from a table of the
// largest and smallest channels and rounds a double product.
TEST(GrayConversions, AdjustedGreyOfEveryColour) {
  TBitmap all;
  MakePicture(all, 4096, 4096, pf24bit, [](int x, int y, int c) {
    const int colour = y * 4096 + x;
    return uint8_t(c == 0 ? colour & 255 : c == 1 ? (colour >> 8) & 255 : colour >> 16);
  });
  TBitmap grey;
  BE_GrayscaleCopy(grey, all, true);
  int wrong = 0;
  for (int y = 0; y < 4096; ++y)
    for (int x = 0; x < 4096; ++x) {
      const uint8_t* p = all.ScanLine(y) + 3 * x;
      float h, l, s;
      BEColor_RGBToHSL(p[2], p[1], p[0], h, l, s);
      const long long v = std::llrintl((1 - ((long double)l - 0.5L) * s / 2) * BE_WeightedGray(p[0], p[1], p[2]));
      wrong += grey.ScanLine(y)[x] != std::clamp(v, 0LL, 255LL);
    }
  EXPECT_EQ(wrong, 0);
}

TEST(GrayConversions, WorkCopySizes) {
  struct Case { int w, h, nw, nh; };
  const Case cases[] = {{1000, 600, 500, 300}, {400, 1200, 200, 600}, {500, 320, 300, 192}, {300, 200, 300, 200},
                        {10000, 1, 5000, 1}};  // the short side never rounds to nothing
  for (const auto& c : cases) {
    TBitmap src(c.w, c.h, pf24bit), t;
    BE_GrayWorkCopy(t, src, true, false);
    EXPECT_EQ(t.Width(), c.nw) << c.w << "x" << c.h;
    EXPECT_EQ(t.Height(), c.nh) << c.w << "x" << c.h;
    EXPECT_EQ(t.PixelFormat(), pf8bit) << c.w << "x" << c.h;
  }
}

// The crop's own corners are the background: a column just past the crop's right edge takes no
// part, however it differs.
TEST(GrayConversions, ContentBoundsStayInsideTheCrop) {
  TBitmap b;
  MakePicture(b, 100, 50, pf24bit, [](int x, int y, int) {
    if (x == 60) return uint8_t(0);
    return uint8_t(x >= 20 && x < 40 && y >= 10 && y < 30 ? 20 : 255);
  });
  TInclusiveRect r;
  BE_FindContentBounds(Rect(0, 0, 60, 50), &b, 0, r);
  EXPECT_EQ(r, (TInclusiveRect{20, 10, 39, 29}));
}

TEST(GrayConversions, ContentBounds) {
  TBitmap b;
  MakePicture(b, 100, 50, pf24bit, [](int x, int y, int) { return uint8_t(x >= 10 && x < 90 && y >= 10 && y < 40 ? 20 : 255); });
  TInclusiveRect r{-1, -1, -1, -1};
  BE_FindContentBounds(Rect(0, 0, 100, 50), &b, 0, r);
  EXPECT_EQ(r, (TInclusiveRect{10, 10, 89, 39}));

  // A uniform picture, and a single differing pixel, give the rectangle back.
  TBitmap u;
  MakePicture(u, 20, 20, pf24bit, [](int x, int y, int) { return uint8_t(x == 5 && y == 5 ? 0 : 128); });
  BE_FindContentBounds(Rect(2, 3, 18, 19), &u, 10, r);
  EXPECT_EQ(r, (TInclusiveRect{2, 3, 17, 18}));

  // Tolerance outside 0..255 leaves Result alone; a rectangle outside the picture falls back.
  r = TInclusiveRect{7, 7, 7, 7};
  BE_FindContentBounds(Rect(0, 0, 100, 50), &b, 256, r);
  BE_FindContentBounds(Rect(0, 0, 100, 50), &b, -1, r);
  EXPECT_EQ(r, (TInclusiveRect{7, 7, 7, 7}));
  BE_FindContentBounds(Rect(200, 200, 300, 300), &b, 0, r);
  EXPECT_EQ(r, (TInclusiveRect{200, 200, 299, 299}));
}

#include <gtest/gtest.h>

#include <memory>

#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/GBlur.h"
#include "RectInvariance.h"

namespace {
struct UnsharpSettings {
  int32_t Power, Lighten, Darken;
  Byte Soften, Mode;
  float Base;
  double Radius;
};

void Sharpen(TBitmap& pic, TRect rect, const UnsharpSettings& s) {
  Tbitmapeditor().UnsharpMask(&pic, rect, s.Power, s.Lighten, s.Darken, s.Soften, s.Mode, s.Base, s.Radius);
}
}  // namespace

TEST(UnsharpMask, EachPixelScaledToTheTableLevelOfItsBlurredSurroundings) {
  const UnsharpSettings settings[] = {{70, 0, 0, 0, 0, 1.0f, 1.5}, {60, 20, -10, 9, 0, 2.5f, 2.0}, {50, 0, 0, 50, 17, 2.0f, 3.0}};
  for (int format : {pf8bit, pf24bit})
    for (const auto& s : settings)
      for (TRect rect : {TRect{0, 0, 20, 14}, TRect{3, 2, 15, 11}}) {
        TBitmap before, pic;
        MakeTestPicture(before, 20, 14, format);
        Copy(pic, before);
        Sharpen(pic, rect, s);
        const InclusiveRect clip{rect.Left, rect.Top, std::min(19, rect.Right), std::min(13, rect.Bottom)};
        TBitmap blurred;
        BE_CopyRect(blurred, before, rect);
        GBlur_GaussianBlur(blurred, s.Radius);
        auto table = std::make_unique<TbeToneTable2D>();
        Tbitmapeditor::UnsharpTable(*table, s.Power, s.Lighten, s.Darken, s.Soften, s.Base);
        const bool colour = format == pf24bit;
        const int bpp = BytesPerPixel(before);
        // The last row and column of the rectangle are not processed.
        const InclusiveRect done{clip.X0, clip.Y0, clip.X1 - 1, clip.Y1 - 1};
        int x = done.X0, y = done.Y0;
        EXPECT_TRUE(MatchesPixelwise(before, pic, done, [&](uint8_t* p) {
          const uint8_t* b = blurred.ScanLine(y - clip.Y0) + (x - clip.X0) * bpp;
          const Byte lo = colour ? BEColor_GrayLevel(p[2], p[1], p[0]) : p[0];
          const Byte lb = colour ? BEColor_GrayLevel(b[2], b[1], b[0]) : b[0];
          const int c = (*table)[size_t(lo) * 256 + lb];
          Byte n[3];
          BEColor_ScaleRGB(p[0], colour ? p[1] : p[0], colour ? p[2] : p[0], lo, c, n[0], n[1], n[2]);
          TbePixelValue v = BE_PixelFromBytes(n[0], n[1], n[2]);
          if (s.Mode) v = Tbitmapeditor::BlendPixel(BE_LoadPixel(p, bpp), v, bpp, s.Mode, 0);
          BE_StorePixel(p, v, bpp);
          if (++x > done.X1) x = done.X0, ++y;
        })) << "format " << format << " mode " << int(s.Mode) << " rect " << rect.Left;
      }
}

TEST(UnsharpMask, CasesThatLeaveThePictureAlone) {
  const UnsharpSettings s{60, 10, 10, 0, 0, 3.0f, 2.0};
  TBitmap before, pic;
  MakeTestPicture(before, 12, 9, pf24bit);
  // One column or one row: the loops stop before the last column and row.
  for (TRect rect : {TRect{4, 0, 4, 8}, TRect{0, 5, 11, 5}, TRect{20, 20, 30, 30}}) {
    Copy(pic, before);
    Sharpen(pic, rect, s);
    EXPECT_TRUE(PicturesEqual(before, pic)) << rect.Left << "," << rect.Top;
  }
  // A 32-bit picture is not blurred, so every pixel equals its surroundings (alpha kept too).
  MakeTestPicture(before, 12, 9, pf32bit);
  Copy(pic, before);
  Sharpen(pic, TRect{0, 0, 12, 9}, s);
  EXPECT_TRUE(PicturesEqual(before, pic));
  // A uniform picture has nothing to sharpen.
  MakePicture(before, 12, 9, pf24bit, [](int, int, int c) { return uint8_t(60 + 50 * c); });
  Copy(pic, before);
  Sharpen(pic, TRect{0, 0, 12, 9}, s);
  EXPECT_TRUE(PicturesEqual(before, pic));
}

TEST(UnsharpMask, ReportsStagesThenRowsThenZero) {
  TBitmap pic;
  MakeTestPicture(pic, 10, 120, pf24bit);
  Tbitmapeditor ed;
  std::vector<int> seen;
  ed.OnProgress = [&](Tbitmapeditor*, int32_t p) { seen.push_back(p); };
  ed.UnsharpMask(&pic, TRect{0, 0, 10, 120}, 60, 0, 0, 0, 0, 2.0f, 1.0);
  EXPECT_EQ(seen, (std::vector<int>{25, 60, 100, 0, 42, 84, 0}));
}

TEST(AutoSharpen, SharpensDetailInsideTheRectangleOnly) {
  TBitmap before, pic;
  MakePicture(before, 60, 40, pf24bit, [](int x, int y, int c) { return uint8_t(((x / 4 + y / 4) % 2 ? 180 : 70) + c * 10); });
  Copy(pic, before);
  const TRect rect{10, 8, 49, 31};
  Tbitmapeditor().AutoSharpen(&pic, rect);
  EXPECT_TRUE(OutsideUnchanged(before, pic, InclusiveRect{10, 8, 49, 31}));
  EXPECT_FALSE(PicturesEqual(before, pic)) << "the checker edges are sharpened";
  // Flat pictures carry no detail.
  MakePicture(before, 30, 20, pf24bit, [](int, int, int) { return uint8_t(120); });
  Copy(pic, before);
  Tbitmapeditor().AutoSharpen(&pic, TRect{0, 0, 30, 20});
  EXPECT_TRUE(PicturesEqual(before, pic));
  Tbitmapeditor().AutoSharpen(nullptr, TRect{0, 0, 30, 20});
}

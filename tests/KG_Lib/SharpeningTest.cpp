#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BEMask.h"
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

void Sharpen(TBitmap& pic, TInclusiveRect rect, const UnsharpSettings& s) {
  Tbitmapeditor().UnsharpMask(&pic, rect, s.Power, s.Lighten, s.Darken, s.Soften, s.Mode, s.Base, s.Radius);
}
}  // namespace

TEST(UnsharpMask, AnEdgeGainsContrastOnBothSidesWhileFlatPartsStay) {
  // A vertical step from level 60 to level 180 in the middle of the picture.
  for (int format : {pf8bit, pf24bit}) {
    SCOPED_TRACE(format);
    TBitmap before, pic;
    MakePicture(before, 40, 12, format, [](int x, int, int) { return uint8_t(x < 20 ? 60 : 180); });
    Copy(pic, before);
    Sharpen(pic, BE_WholeRect(pic), {70, 0, 0, 0, 0, 1.0f, 1.5});
    const int bpp = BytesPerPixel(pic);
    auto at = [&](int x, int y) { return pic.ScanLine(y) + x * bpp; };
    EXPECT_LT(at(19, 6)[0], 60) << "the dark side of the edge darkens";
    EXPECT_GT(at(20, 6)[0], 180) << "the light side lightens";
    EXPECT_EQ(at(3, 6)[0], 60) << "far from the edge nothing changes";
    EXPECT_EQ(at(34, 6)[0], 180);
    if (bpp == 3) {
      EXPECT_TRUE(at(19, 6)[0] == at(19, 6)[1] && at(19, 6)[1] == at(19, 6)[2]) << "grey stays grey";
    }
    // The last column and row of the rectangle are left as they were.
    for (int y = 0; y < 12; ++y) EXPECT_EQ(at(39, y)[0], 180);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(at(x, 11)[0], before.ScanLine(11)[x * bpp]);
  }
}

TEST(UnsharpMask, CasesThatLeaveThePictureAlone) {
  const UnsharpSettings s{60, 10, 10, 0, 0, 3.0f, 2.0};
  TBitmap before, pic;
  MakeTestPicture(before, 12, 9, pf24bit);
  // One column or one row: the loops stop before the last column and row.
  for (TInclusiveRect rect :
       {TInclusiveRect{4, 0, 4, 8}, TInclusiveRect{0, 5, 11, 5}, TInclusiveRect{20, 20, 30, 30}}) {
    Copy(pic, before);
    Sharpen(pic, rect, s);
    EXPECT_TRUE(PicturesEqual(before, pic)) << rect.Left << "," << rect.Top;
  }
  // A 32-bit picture is not blurred, so every pixel equals its surroundings (alpha kept too).
  MakeTestPicture(before, 12, 9, pf32bit);
  Copy(pic, before);
  Sharpen(pic, BE_WholeRect(pic), s);
  EXPECT_TRUE(PicturesEqual(before, pic));
  // A uniform picture has nothing to sharpen.
  MakePicture(before, 12, 9, pf24bit, [](int, int, int c) { return uint8_t(60 + 50 * c); });
  Copy(pic, before);
  Sharpen(pic, BE_WholeRect(pic), s);
  EXPECT_TRUE(PicturesEqual(before, pic));
}

TEST(UnsharpMask, ReportsStagesThenRowsThenZero) {
  TBitmap pic;
  MakeTestPicture(pic, 10, 120, pf24bit);
  Tbitmapeditor ed;
  std::vector<int> seen;
  ed.OnProgress = [&](Tbitmapeditor*, int32_t p) { seen.push_back(p); };
  ed.UnsharpMask(&pic, TInclusiveRect{0, 0, 9, 119}, 60, 0, 0, 0, 0, 2.0f, 1.0);
  EXPECT_EQ(seen, (std::vector<int>{25, 60, 100, 0, 42, 84, 0}));
}

TEST(AutoSharpen, SharpensDetailInsideTheRectangleOnly) {
  TBitmap before, pic;
  MakePicture(before, 60, 40, pf24bit, [](int x, int y, int c) { return uint8_t(((x / 4 + y / 4) % 2 ? 180 : 70) + c * 10); });
  Copy(pic, before);
  const TInclusiveRect rect{10, 8, 49, 31};
  Tbitmapeditor().AutoSharpen(&pic, rect);
  EXPECT_TRUE(OutsideUnchanged(before, pic, TInclusiveRect{10, 8, 49, 31}));
  EXPECT_FALSE(PicturesEqual(before, pic)) << "the checker edges are sharpened";
  // Flat pictures carry no detail.
  MakePicture(before, 30, 20, pf24bit, [](int, int, int) { return uint8_t(120); });
  Copy(pic, before);
  Tbitmapeditor().AutoSharpen(&pic, TInclusiveRect{0, 0, 29, 19});
  EXPECT_TRUE(PicturesEqual(before, pic));
  Tbitmapeditor().AutoSharpen(nullptr, TInclusiveRect{0, 0, 29, 19});
}

TEST(AutoSharpen, APictureOf1400By1400UsesPower26Soften9AndAMaskRadiusOf2) {
  // a = (1400 + 1400) x 0.12 / 1400 + 1.2 = 1.44: Power 26, Soften 9, mask radius 2, base 4.32.
  TBitmap pic, expected, sharpened;
  MakePicture(pic, 1400, 1400, pf24bit, [](int x, int y, int c) { return uint8_t(((x / 5 + y / 7) % 2 ? 170 : 80) + c * 20); });
  Copy(expected, pic);
  Copy(sharpened, pic);
  const TInclusiveRect all = BE_WholeRect(pic);
  TBEMask mask;
  mask.LoadFromLocalDetail(&sharpened, 2, false);
  Tbitmapeditor().UnsharpMask(&sharpened, all, 26, -10, -5, 9, 0, 4.32f, 1.44);
  mask.ApplyThroughMask(&expected, &sharpened, 255, 0, 1, 0);
  Tbitmapeditor().AutoSharpen(&pic, all);
  EXPECT_TRUE(PicturesEqual(expected, pic));
}

namespace {
// The pixel pass as it first stood: every pixel's levels through BEColor_GrayLevel, each byte scaled.
void PlainUnsharp(TBitmap& pic, const TInclusiveRect& rect, const UnsharpSettings& s) {
  TBitmap blurred;
  BE_CopyRect(blurred, pic, rect);
  GBlur_GaussianBlur(blurred, s.Radius);
  auto table = std::make_unique<TbeToneTable2D>();
  Tbitmapeditor::UnsharpTable(*table, s.Power, s.Lighten, s.Darken, s.Soften, s.Base);
  const bool colour = pic.PixelFormat() != pf8bit;
  const int32_t bpp = pic.BitsPerPixel() / 8;
  auto level = [&](const uint8_t* p) { return colour ? BEColor_GrayLevel(p[2], p[1], p[0]) : p[0]; };
  for (int32_t y = rect.Top; y < rect.Bottom; ++y)
    for (int32_t x = rect.Left; x < rect.Right; ++x) {
      uint8_t* d = pic.ScanLine(y) + x * bpp;
      const uint8_t* b = blurred.ScanLine(y - rect.Top) + (x - rect.Left) * bpp;
      const Byte lo = level(d), lb = level(b);
      const float k = BEColor_ScaleFactor(lo, (*table)[size_t(lo) * 256 + lb]);
      for (int32_t c = 0; c < (colour ? 3 : 1); ++c) {
        const Byte v = BEColor_ScaleByte(d[c], k);
        // Blend type 17 keeps the difference from the old byte.
        d[c] = s.Mode == 17 ? Byte(std::abs(d[c] - v)) : v;
      }
    }
}
}  // namespace

TEST(UnsharpMask, GivesThePlainPixelPassBytes) {
  // Grey pixels (as an edge map holds) beside colour ones, in every layout, inside a rectangle,
  // written and blended as a difference (as Find Edges 1 does). Scattered bytes meet most pairs
  // of levels; the gradient, smooth ones.
  const UnsharpSettings thicken{80, 0, -50, 40, 0, 3, 2.5}, edges{50, 0, 0, 50, 17, 2, 4}, oil{40, 0, -20, 0, 0, 2, 4};
  struct Case {
    int Format;
    UnsharpSettings S;
    bool Scattered;
  };
  for (const Case& k : {Case{pf8bit, thicken, false},
                        {pf24bit, thicken, false},
                        {pf32bit, thicken, false},
                        {pf8bit, edges, true},
                        {pf24bit, edges, true},
                        {pf32bit, edges, true},
                        {pf24bit, oil, true},
                        {pf24bit, edges, false}}) {
    const UnsharpSettings& s = k.S;
    SCOPED_TRACE(testing::Message() << "format " << k.Format << " mode " << int(s.Mode) << " scattered "
                                    << k.Scattered);
    TBitmap pic, want;
    if (k.Scattered)
      MakeScatteredPicture(pic, 233, 171, k.Format, uint32_t(k.Format + s.Mode));
    else
      MakeTestPicture(pic, 233, 171, k.Format);
    const int32_t bpp = pic.BitsPerPixel() / 8;
    for (int32_t y = 0; y < pic.Height(); ++y)
      for (int32_t x = (y / 9) % 2 * 40; x < pic.Width() && bpp >= 3; x += 2) {
        uint8_t* p = pic.ScanLine(y) + x * bpp;
        p[1] = p[2] = p[0];
      }
    want.Assign(pic);
    // 218 pixels a row: a few left after the steps of four and of eight.
    const TInclusiveRect rect{5, 3, 222, 160};
    Sharpen(pic, rect, s);
    PlainUnsharp(want, rect, s);
    int32_t wrong = 0;
    for (int32_t y = 0; y < pic.Height(); ++y)
      wrong += std::memcmp(pic.ScanLine(y), want.ScanLine(y), size_t(pic.Width() * bpp)) != 0;
    EXPECT_EQ(wrong, 0);
  }
}

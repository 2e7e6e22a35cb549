// The editor's row operations, the pixel effects' colour blends and the automatic enhancements
// run in row bands: one thread and many give the same bytes, also inside a rectangle, and with a
// progress handler (rows in order).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "KG_Lib/BEMask.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Mypix.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"
#include "support/PictureCompare.h"

namespace {
Tmypix& Pix() {
  static Tmypix pix(true);
  return pix;
}
}  // namespace

TEST(RowBandsInvariance, OneThreadAndManyGiveTheSameBytes) {
  TBitmap picture, top;
  MakeTestPicture(picture, 331, 257, pf24bit);
  MakeTestPicture(top, 331, 257, pf24bit);
  const TInclusiveRect inside{7, 5, 300, 250};
  using TOp = std::function<void(Tbitmapeditor&, TBitmap&)>;
  const std::vector<std::pair<std::string, TOp>> ops = {
      {"hue and saturation", [&](Tbitmapeditor& e, TBitmap& b) { e.HueSaturation(&b, inside, 0.1, 0.4, 30); }},
      {"screen blend",
       [&](Tbitmapeditor& e, TBitmap& b) {
         e.BlendBitmap(&top, &b, 4, 150, TRect{0, 0, 300, 200}, TPoint{3, 4});
       }},
      {"invert", [&](Tbitmapeditor& e, TBitmap& b) { e.Invert(&b, inside); }},
      {"convolution", [&](Tbitmapeditor& e, TBitmap& b) { e.ConvolvePreset(&b, inside, 4); }},
      {"colorize", [&](Tbitmapeditor&, TBitmap& b) { Pix().Colorize(b, 3, 2, 320, 250, 5, 60, 0x3366CC); }},
      {"weighted zone masks",
       [&](Tbitmapeditor&, TBitmap& b) {
         TBitmap shadows, darkness;
         shadows.Assign(b);
         darkness.Assign(b);
         TBEMask m;
         m.LoadFromHighlights(&b, 3, true, false, 0);
         m.SaveToGrayBitmap(&b);
         m.LoadForWhiteBalance(&shadows, 2, false, false, 0);
         m.SaveToGrayBitmap(&shadows);
         m.LoadFromShadowsMax(&darkness, 3, true, false, 0);
         m.SaveToGrayBitmap(&darkness);
         Pix().BlendBitmaps(shadows, b, 50, 0, 0, 0, b.Width(), b.Height());
         Pix().BlendBitmaps(darkness, b, 30, 0, 0, 0, b.Width(), b.Height());
       }},
      {"boost colours", [&](Tbitmapeditor&, TBitmap& b) { Pix().BoostColors(b, 0, 0, 331, 257, 9, 70, 0.5); }},
      {"tint (statistics and gradient map)",
       [&](Tbitmapeditor&, TBitmap& b) { Pix().ColorizeTint(b, 3, 2, 320, 250, 0x3366CC, 0, 80); }},
      {"enhance 1", [&](Tbitmapeditor&, TBitmap& b) { TImageEnProc(&b).AutoImageEnhance1(60, 20, 25, 2); }},
      {"enhance 2", [&](Tbitmapeditor&, TBitmap& b) { TImageEnProc(&b).AutoImageEnhance2(3, 2, 3.0, 200, 1); }},
      {"adaptive sharpen", [&](Tbitmapeditor&, TBitmap& b) { Pix().AdaptiveSharpen(b, 4, 3, 320, 250, 30, 40); }},
      {"micro softness", [&](Tbitmapeditor&, TBitmap& b) { Pix().MicroSoftness(b, 0, 0, 331, 257, 60); }},
      {"gamma", [&](Tbitmapeditor&, TBitmap& b) { Pix().GammaRGB(b, 3, 2, 330, 251, 2.2, 2.4, 1.8, 2.6); }},
      {"levels", [&](Tbitmapeditor&, TBitmap& b) { Pix().LevelsRGB(b, 0, 5, 331, 257, 20, 230, 0, 255, 40, 41); }},
      {"neighbour", [&](Tbitmapeditor&, TBitmap& b) { Pix().NeighbourFilter(2, b, 5, 0, 331, 240, 40); }},
      {"coloured print", [&](Tbitmapeditor&, TBitmap& b) { Pix().ColoredPrint(b, 2, 3, 331, 257, 70); }},
      {"splitlight", [&](Tbitmapeditor& e, TBitmap& b) { e.Splitlight(&b, inside, 60, 2, 30, 100, 10, 90); }},
      {"saturation",
       [&](Tbitmapeditor& e, TBitmap& b) {
         e.SaturationRGB(&b, inside, false, {60, -40, 80, 0});
       }},
      {"protected saturation",
       [&](Tbitmapeditor& e, TBitmap& b) {
         e.SaturationRGB(&b, inside, true, {-30, 50, 20, 0});
       }},
      {"saturation on a* and b*", [&](Tbitmapeditor& e, TBitmap& b) { e.SaturationLab(&b, inside, false, 40, -30); }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    TBitmap one, many, followed;
    one.Assign(picture);
    many.Assign(picture);
    followed.Assign(picture);
    Tbitmapeditor editor;
    BE_SetMaxThreads(1);
    op(editor, one);
    BE_SetMaxThreads(7);
    op(editor, many);
    editor.OnProgress = [](Tbitmapeditor*, int32_t) {};
    op(editor, followed);
    BE_SetMaxThreads(0);
    EXPECT_FALSE(PicturesEqual(picture, one));
    EXPECT_TRUE(PicturesEqual(one, many));
    EXPECT_TRUE(PicturesEqual(one, followed));
  }
}

// A picture large enough that the steps made of cheap rows (the level tables of the zones, the
// padded copy a convolution reads) are run by several bands.
TEST(RowBandsInvariance, CheapRowStepsGiveOneBandsBytes) {
  TBitmap picture;
  MakeTestPicture(picture, 1031, 263, pf24bit);
  const TInclusiveRect inside{3, 2, 1020, 260};
  using TOp = std::function<void(Tbitmapeditor&, TBitmap&)>;
  const std::vector<std::pair<std::string, TOp>> ops = {
      {"posterize zones", [&](Tbitmapeditor& e, TBitmap& b) { e.PosterizeZones(&b, inside, 8); }},
      {"convolution 5 x 5", [&](Tbitmapeditor& e, TBitmap& b) { e.ConvolvePreset(&b, inside, 13); }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    TBitmap one, many;
    one.Assign(picture);
    many.Assign(picture);
    Tbitmapeditor editor;
    BE_SetMaxThreads(1);
    op(editor, one);
    BE_SetMaxThreads(7);
    op(editor, many);
    BE_SetMaxThreads(0);
    EXPECT_FALSE(PicturesEqual(picture, one));
    EXPECT_TRUE(PicturesEqual(one, many));
  }
}

// The enhancements' float planes are not zeroed when made, as every value is written before it is
// read: memory left full of other values before a run changes nothing.
TEST(RowBandsInvariance, EnhancementsDoNotReadLeftoverMemory) {
  TBitmap picture;
  MakeTestPicture(picture, 331, 257, pf24bit);
  const size_t plane = 331 * 257;
  const std::vector<std::pair<std::string, std::function<void(TBitmap&)>>> ops = {
      {"enhance 1", [](TBitmap& b) { TImageEnProc(&b).AutoImageEnhance1(60, 20, 25, 2); }},
      {"enhance 2", [](TBitmap& b) { TImageEnProc(&b).AutoImageEnhance2(3, 2, 3.0, 200, 0); }},
      {"enhance 2, one scale", [](TBitmap& b) { TImageEnProc(&b).AutoImageEnhance2(1, 0, 2.0, 100, 1); }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    TBitmap clean, dirty;
    clean.Assign(picture);
    dirty.Assign(picture);
    op(clean);
    {
      std::vector<std::unique_ptr<float[]>> junk;
      for (int i = 0; i < 8; ++i) {
        junk.emplace_back(new float[plane]);
        std::fill_n(junk.back().get(), plane, std::numeric_limits<float>::quiet_NaN());
      }
    }  // freed: the run's planes may take this memory
    op(dirty);
    EXPECT_FALSE(PicturesEqual(picture, clean));
    EXPECT_TRUE(PicturesEqual(clean, dirty));
  }
}

// The local detail mask's steps (the grey copy, the block statistics and the painted blocks) cost
// little a row: a picture large enough for them to take several bands.
TEST(RowBandsInvariance, LocalDetailMaskIsTheSameOnOneThreadAndMany) {
  TBitmap picture;
  MakeTestPicture(picture, 1203, 801, pf24bit);
  for (const int radius : {1, 6}) {
    SCOPED_TRACE(radius);
    TBitmap one, many;
    TBEMask m;
    BE_SetMaxThreads(1);
    m.LoadFromLocalDetail(&picture, radius, true);
    m.SaveToGrayBitmap(&one);
    BE_SetMaxThreads(7);
    m.LoadFromLocalDetail(&picture, radius, true);
    m.SaveToGrayBitmap(&many);
    BE_SetMaxThreads(0);
    EXPECT_TRUE(PicturesEqual(one, many));
  }
}

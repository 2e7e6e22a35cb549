/*
 * Runs the editor's noise, colour smoothing, fringe, bilateral and chromatic aberration effects on
 * small synthetic pictures and compares the bytes before and after. The usual path is to paint
 * `before`, copy it to `pic`, let the effect change `pic` in place, and then compare the two or a
 * separately computed `expected`. Rectangles include their Right and Bottom, so {0, 0, 19, 15}
 * covers a 20 by 16 picture and a Right below Left means empty. Selective bilateral smoothing also
 * needs an engine handed to the editor's constructor. The merge test changes the global thread and
 * band settings and must put them back at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "KG_Lib/BEMask.h"
#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/GBlur.h"
#include "KG_Lib/ImgSource_Wrapper.h"
#include "KG_Lib/kg_ImageProcessing_Filters.h"
#include "RectInvariance.h"
#include "platform/vcl/BandFloor.h"
#include "platform/vcl/RowBands.h"

namespace {

// The noise is computed from the position, so every run sees the same bytes. Colour bytes lie in
// 89..111 up to column w / 2 and in 149..171 beyond it, which gives both fine noise and one strong
// step; the fourth byte is a constant 17, so a change to it shows.
void MakeNoisy(TBitmap& b, int w, int h, int format) {
  MakePicture(b, w, h, format, [w](int x, int y, int c) {
    return c == 3 ? uint8_t(17) : uint8_t(100 + ((x * 37 + y * 11 + c * 5) % 23) - 11 + (x > w / 2 ? 60 : 0));
  });
}

}  // namespace

TEST(RGBNoise, PixelPassMixesWithTheBlurWhereAlikeAndSparesTheBorder) {
  for (int format : {pf8bit, pf24bit, pf32bit})
    for (TInclusiveRect rect : {TInclusiveRect{0, 0, 19, 15}, TInclusiveRect{3, 2, 14, 12}}) {
      SCOPED_TRACE(::testing::Message() << "format " << format << " rect " << rect.Left << "," << rect.Top);
      TBitmap before, pic, blurred;
      MakeNoisy(before, 20, 16, format);
      Copy(pic, before);
      Tbitmapeditor().RGBNoisePass(&pic, rect, 1.5f);
      // The cut is taken before blurring, so pixels outside the rectangle have no part in the
      // expected blur. It also moves the origin, which is why the loop below reads `blurred` at y
      // - rect.Top and x - rect.Left.
      BE_CopyRect(blurred, before, rect);
      GBlur_GaussianBlur(blurred, 1.5);
      const int bpp = BytesPerPixel(before), n = bpp == 4 ? 3 : bpp;
      TBitmap expected;
      Copy(expected, before);
      // The loops skip the outermost ring of the rectangle, so `expected` keeps the original bytes
      // there and the comparison also proves the border untouched.
      for (int y = rect.Top + 1; y < rect.Bottom; ++y)
        for (int x = rect.Left + 1; x < rect.Right; ++x) {
          uint8_t* p = expected.ScanLine(y) + x * bpp;
          const uint8_t* b = blurred.ScanLine(y - rect.Top) + (x - rect.Left) * bpp;
          int so = 0, sb = 0;
          for (int c = 0; c < n; ++c) so += p[c], sb += b[c];
          // The blur's weight falls by 5 for each level the channel sums differ and is 0 from a
          // difference of 51 on, so strong edges survive. In an 8-bit picture with p = 100 and b =
          // 110, m is 205 and the result is (100 * 50 + 110 * 205) / 255 = 108, rounded down.
          const int m = std::max(255 - 5 * std::abs(so - sb), 0);
          for (int c = 0; c < n; ++c) p[c] = uint8_t((p[c] * (255 - m) + b[c] * m) / 255);
        }
      EXPECT_TRUE(PicturesEqual(expected, pic));
    }
  TBitmap before, pic;
  MakeNoisy(before, 20, 16, pf24bit);
  Copy(pic, before);
  Tbitmapeditor().RGBNoisePass(&pic, TInclusiveRect{4, 4, 5, 12}, 2);  // two columns: all border
  EXPECT_TRUE(PicturesEqual(before, pic));
}

TEST(RGBNoise, StrengthZeroOrEmptyRectangleChangesNothing) {
  TBitmap before, pic;
  MakeNoisy(before, 30, 20, pf24bit);
  Copy(pic, before);
  Tbitmapeditor editor;
  editor.RemoveRGBNoise(0, &pic, TInclusiveRect{0, 0, 29, 19});
  // Right 9 lies left of Left 10, so the rectangle is empty although its rows are in order.
  editor.RemoveRGBNoise(255, &pic, TInclusiveRect{10, 10, 9, 15});
  editor.RemoveRGBNoise(255, nullptr, TInclusiveRect{0, 0, 5, 5});
  EXPECT_TRUE(PicturesEqual(before, pic));
  // A large picture gets a blur radius above 0.
  MakeNoisy(before, 1200, 900, pf24bit);
  Copy(pic, before);
  editor.RemoveRGBNoise(255, &pic, TInclusiveRect{2, 2, 20, 15});
  EXPECT_FALSE(PicturesEqual(before, pic));
  EXPECT_TRUE(OutsideUnchanged(before, pic, {2, 2, 19, 14}));  // Right and Bottom exclusive in the blend
}

TEST(SmoothColor, FlatPictureAndEmptyRectangleStayAsTheyAre) {
  Tbitmapeditor editor;
  TBitmap before, pic;
  MakePicture(before, 24, 18, pf24bit, [](int, int, int c) { return uint8_t(c == 2 ? 200 : c == 1 ? 150 : 120); });
  Copy(pic, before);
  // TColor holds blue in its high byte and red in its low one, so 0x7896C8 is red 200, green 150,
  // blue 120: exactly the colour the picture is filled with.
  editor.SmoothSkin(&pic, TInclusiveRect{0, 0, 23, 17}, TColor(0x7896C8), 2, 0.8f, 100);
  EXPECT_TRUE(PicturesEqual(before, pic, 1));
  MakeNoisy(before, 24, 18, pf24bit);
  Copy(pic, before);
  editor.SmoothColor(&pic, TInclusiveRect{12, 5, 11, 9}, TColor(0x646464), 2, -1, -1, 100);
  EXPECT_TRUE(PicturesEqual(before, pic));
  // `pic` still equals `before` after the empty call, so `before` remains the right reference. The
  // target grey of 100 sits in the middle of the left half's noise range.
  editor.SmoothColor(&pic, TInclusiveRect{4, 3, 15, 12}, TColor(0x646464), 2, -1, -1, 200);
  EXPECT_TRUE(OutsideUnchanged(before, pic, {4, 3, 15, 12}));
}

TEST(Fringes, DesaturateTurnsEveryPixelGrey) {
  TBitmap pic;
  MakeTestPicture(pic, 16, 12, pf24bit);
  Tbitmapeditor().FringeDesaturate(&pic, 1);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint8_t* p = pic.ScanLine(y) + x * 3;
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
    }
  TBitmap grey8, copy;
  MakeTestPicture(grey8, 6, 6, pf8bit);
  Copy(copy, grey8);
  Tbitmapeditor().FringeDesaturate(&grey8, 1);  // 24- and 32-bit only
  EXPECT_TRUE(PicturesEqual(copy, grey8));
}

TEST(Fringes, CorrectionStaysInsideItsRectangleAndGreysWhatItChanges) {
  TBitmap before, pic;
  // Saturated stripes whose edges the sharpening shows.
  MakePicture(before, 30, 24, pf24bit, [](int x, int, int c) {
    // Stripes four columns wide alternate between red 230 with blue 40 and the reverse, while
    // green stays at 90, so neighbouring stripes differ in red and blue alone.
    const bool red = (x / 4) % 2 == 0;
    return uint8_t(c == 2 ? (red ? 230 : 40) : c == 0 ? (red ? 40 : 230) : 90);
  });
  Copy(pic, before);
  Tbitmapeditor().FringeCorrection(&pic, TInclusiveRect{9, 6, 24, 19}, 1);
  EXPECT_TRUE(OutsideUnchanged(before, pic, {9, 6, 24, 19}));
  EXPECT_FALSE(PicturesEqual(before, pic));
  // Where the grey copy replaced the picture completely, the pixel is grey; nowhere does a
  // pixel gain colour.
  for (int y = 6; y <= 19; ++y)
    for (int x = 9; x <= 24; ++x) {
      const uint8_t* p = pic.ScanLine(y) + x * 3;
      const uint8_t* o = before.ScanLine(y) + x * 3;
      // The gap between the largest and smallest channel measures colourfulness: 0 is grey, and
      // each pixel of the stripes starts at 230 - 40 = 190.
      const int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
      const int spread0 = std::max({o[0], o[1], o[2]}) - std::min({o[0], o[1], o[2]});
      EXPECT_LE(spread, spread0) << x << "," << y;
    }
}

TEST(SelectiveBilateral, SmoothsInsideItsRectangleOnlyWithTheEngine) {
  TBitmap before, pic;
  MakeNoisy(before, 24, 20, pf24bit);
  Copy(pic, before);
  Tbitmapeditor().SelectiveBilateral(&pic, TInclusiveRect{3, 3, 18, 15}, 50, 40, 0, 2);  // no engine
  EXPECT_TRUE(PicturesEqual(before, pic));
  TImgSource engine;
  Tbitmapeditor editor(&engine);
  // The call without an engine left `pic` as it was, so this one starts from the same picture.
  // Selectivity is 0 here.
  editor.SelectiveBilateral(&pic, TInclusiveRect{3, 3, 18, 15}, 0, 40, 0, 2);
  EXPECT_TRUE(OutsideUnchanged(before, pic, {3, 3, 18, 15}));
  EXPECT_FALSE(PicturesEqual(before, pic));
  // An empty rectangle must not leave the engine marked busy, which the next line checks.
  editor.SelectiveBilateral(&pic, TInclusiveRect{9, 9, 8, 8}, 100, 40, 1, 3);
  EXPECT_FALSE(engine.Busy);
}

// The merge is the local detail mask's (inverted, placed at the clipped corner) of the filtered cut
// through the plain mix: the same bytes for every format, rectangles inside and past the edges,
// selectivities and window kinds, on one thread and on several bands of a few rows each.
TEST(SelectiveBilateral, MergesAsTheInvertedLocalDetailMask) {
  struct Case {
    int Format;
    TInclusiveRect Rect;
    int Selectivity, Type, Size;
  };
  TImgSource engine;
  Tbitmapeditor editor(&engine);
  // A floor of 1 lets even this small picture be split into bands when five threads are allowed.
  BE_SetBandFloor(1);
  for (const Case& k : {Case{pf24bit, {0, 0, 196, 120}, 100, 0, 3}, Case{pf24bit, {-5, 7, 150, 300}, 40, 1, 4},
                        Case{pf32bit, {11, 3, 180, 99}, 100, 0, 5}, Case{pf8bit, {0, 0, 196, 120}, 70, 0, 2},
                        Case{pf32bit, {-3, -3, 250, 200}, 0, 1, 3}})
    for (const int threads : {1, 5}) {
      SCOPED_TRACE(::testing::Message() << "format " << k.Format << " rect " << k.Rect.Left << "," << k.Rect.Top
                                        << " threads " << threads);
      TBitmap before, pic;
      MakeScatteredPicture(before, 197, 121, k.Format, uint32_t(k.Selectivity + threads));
      // Smooth areas beside the scatter, so both the picture and the filter have a say.
      for (int y = 0; y < 60; ++y) std::fill_n(before.ScanLine(y), 80 * BytesPerPixel(before), uint8_t(90 + y));
      Copy(pic, before);
      BE_SetMaxThreads(threads);
      engine.Threads = threads;
      editor.SelectiveBilateral(&pic, k.Rect, k.Selectivity, 40, k.Type, k.Size);
      TBitmap expected, copy;
      Copy(expected, before);
      BE_CopyRect(copy, before, k.Rect);
      TBEMask mask;
      // The mask has to be loaded before `copy` is filtered below, since it measures the detail of
      // the unfiltered cut. Its size argument runs from the filter size at selectivity 0 down to 1
      // at 100; selectivity 40 with size 4 gives (40 + 4 * 60) / 100 = 2.
      mask.LoadFromLocalDetail(&copy, (k.Selectivity + k.Size * (100 - k.Selectivity)) / 100, true);
      // A rectangle starting at -5, 7 has its cut begin at column 0, row 7, so the mask is placed
      // there and not at the negative corner.
      mask.SetLeft(std::max(0, k.Rect.Left));
      mask.SetTop(std::max(0, k.Rect.Top));
      editor.BilateralFilter(&copy, BE_WholeRect(copy), k.Size, k.Type, 40);
      mask.ApplyThroughMask(&expected, &copy, 255, 0, 1, 0);
      EXPECT_TRUE(PicturesEqual(expected, pic));
    }
  // Both settings outlive the test. The checks above are EXPECTs, which carry on after a mismatch;
  // an ASSERT would return early and leave later tests with these values.
  BE_SetMaxThreads(0);
  BE_SetBandFloor(0);
}

TEST(SelectiveBilateral, EngineFilterKeepsFlatAreasAndStrongSteps) {
  TImgSource engine;
  TBitmap source, target;
  MakePicture(source, 12, 8, pf24bit, [](int x, int, int) { return uint8_t(x < 6 ? 20 : 220); });
  target.Assign(source);
  // Each run filters the untouched `source` into `target`, so the second does not build on the
  // first.
  auto bilateral = [&](int32_t type, double sigma) {
    TKG_ProcFilter f;
    f.AddParam("FilterSize", 2, 3);
    f.AddParam("FilterType", type, 3);
    f.AddParam("Sigma", sigma, 5);
    engine.BilateralFilter(&f, &source, &target);
  };
  bilateral(0, 10);
  EXPECT_TRUE(PicturesEqual(source, target, 0));  // 200 levels apart weigh nothing at sigma 10
  bilateral(1, 1000);
  // Column 5 is the last dark one, so its byte can only rise above 20 if bright pixels from column
  // 6 on were mixed in.
  EXPECT_GT(target.ScanLine(4)[5 * 3], 20);  // a huge sigma blurs across the step
}

TEST(ChromaticAberration, GreyPicturesAndOutsidePixelsStay) {
  Tbitmapeditor editor;
  TBitmap before, pic;
  MakeTestPicture(before, 24, 18, pf24bit);
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 24; ++x) {
      uint8_t* p = before.ScanLine(y) + x * 3;
      // Copying green over blue and red makes each pixel grey, leaving no colour difference to
      // correct.
      p[0] = p[2] = p[1];
    }
  Copy(pic, before);
  editor.RemoveChromaticAberration(&pic, TInclusiveRect{0, 0, 23, 17}, 2, 50);
  EXPECT_TRUE(PicturesEqual(before, pic));
  MakePicture(before, 30, 24, pf24bit, [](int x, int, int c) {
    const bool red = (x / 5) % 2 == 0;
    return uint8_t(c == 2 ? (red ? 230 : 40) : c == 0 ? (red ? 40 : 230) : 90);
  });
  Copy(pic, before);
  editor.RemoveChromaticAberration(&pic, TInclusiveRect{6, 4, 25, 19}, 2, 50);
  EXPECT_TRUE(OutsideUnchanged(before, pic, {6, 4, 25, 19}));
  // Here Right is one less than Left, and the next call has no picture; both only have to return.
  editor.RemoveChromaticAberration(&pic, TInclusiveRect{6, 4, 5, 19}, 2, 50);
  editor.RemoveChromaticAberration(nullptr, TInclusiveRect{6, 4, 25, 19}, 2, 50);
}

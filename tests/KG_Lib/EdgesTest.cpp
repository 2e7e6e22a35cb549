/*
 * Runs the bitmap editor's threshold, edge and median filters, and the loading of a mask from an
 * edge effect, over synthetic pictures whose results can be worked out by hand. A helper paints a
 * flat, stepped or gradient picture, a filter redraws it in place inside an inclusive rectangle,
 * and the result is compared with a formula of the pixel's coordinates or with a copy taken
 * before. Because the filters draw in place, a picture has to be repainted or copied back before
 * another filter is judged on it. Tests that need the imaging engine declare it before the editor
 * that points to it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KG_Lib/BEClassesLibrary_Gray.h"
#include "KG_Lib/BEMask.h"
#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/ImgSource_Wrapper.h"
#include "RectInvariance.h"
#include "platform/vcl/ByteTables.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/SysUtils.h"
#include "support/VectorLevels.h"

namespace {

// A picture of level Low left of column Split (or above row Split) and High from it on.
void MakeStep(TBitmap& b, int w, int h, int format, bool vertical, int split, uint8_t low = 30, uint8_t high = 200) {
  // The lambda's return type is deduced, so both returns have to be uint8_t; a plain 0 would not
  // compile beside the byte levels. Channel 3, the fourth byte of a 32-bit pixel, stays 0 on both
  // sides of the step.
  MakePicture(b, w, h, format, [=](int x, int y, int c) {
    if (c == 3) return uint8_t(0);
    return (vertical ? x : y) < split ? low : high;
  });
}

// 8-bit pictures get the grey palette, so that results drawn back in colour keep their levels.
void MakeFlat(TBitmap& b, int w, int h, int format, uint8_t level) {
  MakePicture(b, w, h, format, [=](int, int, int c) { return c == 3 ? uint8_t(0) : level; });
  if (format == pf8bit) BE_SetGrayPalette(b);
}

// Every colour channel of every pixel is Expected(x, y).
::testing::AssertionResult GreyEverywhere(const TBitmap& b, const std::function<int(int, int)>& expected) {
  // The fourth byte of a 32-bit pixel is left out, so n is 3 for 24 and 32 bits. For 8 bits it is
  // 1, and the stored palette index itself is compared as the level.
  const int bpp = BytesPerPixel(b), n = bpp == 4 ? 3 : bpp;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      for (int c = 0; c < n; ++c)
        if (b.ScanLine(y)[x * bpp + c] != expected(x, y))
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") channel " << c << " is "
                                               << int(b.ScanLine(y)[x * bpp + c]) << ", expected " << expected(x, y);
  return ::testing::AssertionSuccess();
}

// The colour bytes of a pixel lie in the order blue, green, red, which is also the order of the
// arguments here. An 8-bit pixel counts as its own grey.
int WeightedGrey(const uint8_t* p, int channels) { return channels == 1 ? p[0] : BE_WeightedGray(p[0], p[1], p[2]); }

}  // namespace

// Pairs each filter call with a plain function from grey to result and checks the two against each
// other for every combination of case, picture, format, vector level and permute setting. A vector
// path that rounds or clips differently from the others fails against the same function.
TEST(Thresholds, TablesThroughTheWeightedGreyLevel) {
  struct Case {
    const char* name;
    std::function<void(Tbitmapeditor&, TBitmap*, TInclusiveRect)> run;
    std::function<int(int)> table;
  };
  // With limits 60 and 190, grey 60 gives 0, 61 stays 61 and 190 gives 255. With 200 and 100 a
  // grey of 150 meets both conditions, and the low test wins with 0. Limits of 256 + 50 = 306 act
  // as 50, their low byte. ThresholdKeep blackens up to and including its limit, so for 150 a grey
  // of 150 gives 0 and 151 stays.
  const Case cases[] = {
      {"Threshold 128/128", [](Tbitmapeditor& e, TBitmap* b, TInclusiveRect r) { e.Threshold(b, r, 128, 128); },
       [](int g) { return g <= 128 ? 0 : 255; }},
      {"Threshold 60/190 keeps the middle",
       [](Tbitmapeditor& e, TBitmap* b, TInclusiveRect r) { e.Threshold(b, r, 60, 190); },
       [](int g) { return g <= 60    ? 0
                          : g >= 190 ? 255
                                     : g; }},
      {"Threshold low tested first",
       [](Tbitmapeditor& e, TBitmap* b, TInclusiveRect r) { e.Threshold(b, r, 200, 100); },
       [](int g) { return g <= 200 ? 0 : 255; }},
      {"Threshold takes bytes",
       [](Tbitmapeditor& e, TBitmap* b, TInclusiveRect r) { e.Threshold(b, r, 256 + 50, 256 + 50); },
       [](int g) { return g <= 50 ? 0 : 255; }},
      {"ThresholdKeep 0", [](Tbitmapeditor& e, TBitmap* b, TInclusiveRect r) { e.ThresholdKeep(b, r, 0); },
       [](int g) { return g; }},
      {"ThresholdKeep 150", [](Tbitmapeditor& e, TBitmap* b, TInclusiveRect r) { e.ThresholdKeep(b, r, 150); },
       [](int g) { return g <= 150 ? 0 : g; }},
  };
  // A small gradient, and rows of several 64-pixel steps and a piece of one, of every byte
  // value in every channel.
  struct Picture {
    int Width, Height;
    TInclusiveRect Inside;
    bool Mixed;
  };
  // Both rectangles leave a margin on all four sides, so that drawing past them can be noticed.
  // Columns 1 to 329 are 329 pixels, five steps of 64 and a rest of 9, starting one pixel into the
  // row.
  const Picture pictures[] = {{16, 16, {2, 3, 12, 14}, false}, {331, 23, {1, 2, 329, 21}, true}};
  // Each vector level, with and without the whole-table permutes.
  for (const TVectorLevel level : VectorLevels())
    for (const bool permutes : {true, false})
      for (const Case& c : cases)
        for (const Picture& at : pictures)
          for (int format : {pf8bit, pf24bit, pf32bit}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << at.Width << " wide, format " << format << ", "
                                              << VectorLevel_Name(level) << (permutes ? " with permutes" : ""));
            const TVectorLevelScope scope(level);
            ByteTables_SetWholeTablePermutes(permutes);
            TBitmap before, pic;
            MakeTestPicture(before, at.Width, at.Height, format);
            const int bpp = BytesPerPixel(before);
            for (int y = 0; y < at.Height; ++y)
              for (int x = 0; x < at.Width; ++x)
                for (int k = 0; k < bpp; ++k) {
                  uint8_t& v = before.ScanLine(y)[x * bpp + k];
                  // The product wraps modulo 2^32 and its top byte is taken, which scatters
                  // neighbouring pixels and channels over the byte range. In 32-bit pictures the
                  // fourth byte is filled this way too.
                  if (at.Mixed)
                    v = uint8_t((uint32_t(x * 131 + y * 29 + k * 71) * 2654435761u) >> 24);
                  else if (k == 3)
                    v = uint8_t(7 * x + y);  // the fourth byte must survive
                }
            Copy(pic, before);
            Tbitmapeditor editor;
            c.run(editor, &pic, at.Inside);
            // The permute switch is put back by hand, while the level is held by a scope object.
            // Nothing that can leave the loop body early, such as an ASSERT, belongs between
            // setting the switch and this call.
            ByteTables_SetWholeTablePermutes(true);
            const int channels = format == pf8bit ? 1 : 3;
            EXPECT_TRUE(MatchesPixelwise(before, pic, at.Inside, [&](uint8_t* p) {
              // The grey has to be taken before the loop overwrites the channels it is computed
              // from. The loop stops short of p[3], so the expected pixel carries the old fourth
              // byte.
              const uint8_t v = uint8_t(c.table(WeightedGrey(p, channels)));
              for (int k = 0; k < channels; ++k) p[k] = v;
            }));
          }
}

// Every colour there is gets the library's weighted grey (Threshold 0 / 255 leaves the grey as it
// is), at every vector level: one blue a picture, green across and red down.
TEST(Thresholds, EveryColourTakesTheLibrarysWeightedGrey) {
  for (const TVectorLevel level : VectorLevels()) {
    SCOPED_TRACE(VectorLevel_Name(level));
    const TVectorLevelScope scope(level);
    // 256 pictures of 256 x 256 pixels cover all 16,777,216 colours, each once.
    for (int blue = 0; blue < 256; ++blue) {
      TBitmap pic;
      MakePicture(pic, 256, 256, pf24bit, [blue](int x, int y, int c) {
        return uint8_t(c == 0 ? blue : c == 1 ? x : y);
      });
      Tbitmapeditor().Threshold(&pic, TInclusiveRect{0, 0, 255, 255}, 0, 255);
      // ASSERT ends the test at the first wrong blue instead of reporting up to 256 failures a
      // level. Returning early still destroys the scope object.
      ASSERT_TRUE(GreyEverywhere(pic, [blue](int x, int y) { return BE_WeightedGray(Byte(blue), Byte(x), Byte(y)); }))
          << "blue " << blue;
    }
  }
}

// With both limits at 128 there is no middle band: 128 meets the low test and gives 0, while 129
// fails it, meets the high one and gives 255. The rectangle is inclusive, so {0, 0, 1, 0} covers
// both pixels.
TEST(Thresholds, GreyLevels128And129Split) {
  TBitmap pic;
  MakePicture(pic, 2, 1, pf24bit, [](int x, int, int) { return uint8_t(128 + x); });
  Tbitmapeditor().Threshold(&pic, TInclusiveRect{0, 0, 1, 0}, 128, 128);
  EXPECT_TRUE(GreyEverywhere(pic, [](int x, int) { return x == 0 ? 0 : 255; }));
}

TEST(EdgeFinders, EmptyOrOutsideRectanglesChangeNothing) {
  TImgSource engine;
  Tbitmapeditor editor(&engine);
  // The first rectangle ends left of its start and the second above its top; the third lies beyond
  // the 12 x 10 picture and the fourth before its origin.
  for (TInclusiveRect rect : {TInclusiveRect{6, 6, 5, 9}, TInclusiveRect{3, 7, 9, 6}, TInclusiveRect{20, 20, 30, 30},
                              TInclusiveRect{-9, -9, -1, -1}}) {
    TBitmap before, pic;
    MakeTestPicture(before, 12, 10, pf24bit);
    Copy(pic, before);
    // The seven calls share one picture, since none may touch it: a single one that draws spoils
    // the comparison after them.
    editor.FindEdges1(&pic, rect, 3, 2);
    editor.FindEdges2(&pic, rect, 3, 2);
    editor.FindEdgesSobel(&pic, rect, 3);
    editor.FindEdgesCanny(&pic, rect, 3, 1, 0.1, 0.3);
    editor.MedianFilter(&pic, rect, 3, 1);
    editor.Threshold(&pic, rect, 100, 100);
    editor.ThresholdKeep(&pic, rect, 100);
    EXPECT_TRUE(PicturesEqual(before, pic));
  }
  // There is nothing to compare here; the two calls pass by returning normally when given a null
  // bitmap.
  editor.FindEdgesSobel(nullptr, TInclusiveRect{0, 0, 5, 5}, 3);
  editor.ThickenEdges(nullptr, 2, 100);
}

// A filter that stretches its result to full strength finds nothing to stretch here and has to
// come out blank, which means 0 for Sobel and 255 for the other two.
TEST(EdgeFinders, UniformPictureHasNoEdges) {
  TImgSource engine;
  Tbitmapeditor editor(&engine);
  for (int format : {pf8bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(format);
    TBitmap pic;
    MakeFlat(pic, 14, 11, format, 120);
    editor.FindEdgesSobel(&pic, TInclusiveRect{0, 0, 13, 10}, 0);
    EXPECT_TRUE(GreyEverywhere(pic, [](int, int) { return 0; }));  // light on dark: no light
    // The Sobel result has replaced the picture, so it is painted anew; otherwise FindEdges2 would
    // be judged on a black picture instead of level 120.
    MakeFlat(pic, 14, 11, format, 120);
    editor.FindEdges2(&pic, TInclusiveRect{0, 0, 13, 10}, 0, 0);
    EXPECT_TRUE(GreyEverywhere(pic, [](int, int) { return 255; }));  // dark on light: no dark
    MakeFlat(pic, 14, 11, format, 120);
    editor.FindEdgesCanny(&pic, TInclusiveRect{0, 0, 13, 10}, 0, 1.5, 0.1, 0.3);
    EXPECT_TRUE(GreyEverywhere(pic, [](int, int) { return 255; }));
  }
}

TEST(EdgeFinders, StepEdgeFoundOnItsColumnOrRow) {
  TImgSource engine;
  Tbitmapeditor editor(&engine);
  for (bool vertical : {true, false}) {
    SCOPED_TRACE(vertical ? "vertical step" : "horizontal step");
    // Picks the coordinate that runs across the step, so one set of expectations serves both
    // directions.
    const auto at = [vertical](int x, int y) { return vertical ? x : y; };
    TBitmap pic;
    // Sobel marks both sides of the step, light on dark, equalised to full strength.
    MakeStep(pic, 12, 12, pf24bit, vertical, 6);
    editor.FindEdgesSobel(&pic, TInclusiveRect{0, 0, 11, 11}, 0);
    // Columns 0 to 5 hold 30 and 6 to 11 hold 200. Sobel compares the neighbours on either side:
    // column 5 sees 4 against 6 and column 6 sees 5 against 7, both 170 apart, while columns 4 and
    // 7 see equal levels.
    EXPECT_TRUE(GreyEverywhere(pic, [&](int x, int y) { return at(x, y) == 5 || at(x, y) == 6 ? 255 : 0; }));
    // Shen-Castan and Canny draw one dark line on the dark side of the step.
    MakeStep(pic, 12, 12, pf24bit, vertical, 6);
    editor.FindEdges2(&pic, TInclusiveRect{0, 0, 11, 11}, 0, 0);
    EXPECT_TRUE(GreyEverywhere(pic, [&](int x, int y) { return at(x, y) == 5 ? 0 : 255; }));
    MakeStep(pic, 12, 12, pf24bit, vertical, 6);
    editor.FindEdgesCanny(&pic, TInclusiveRect{0, 0, 11, 11}, 0, 0, 0.1, 0.3);
    EXPECT_TRUE(GreyEverywhere(pic, [&](int x, int y) { return at(x, y) == 5 ? 0 : 255; }));
  }
}

TEST(EdgeFinders, CannyWithSmoothingGivesOneLineAtTheStep) {
  TImgSource engine;
  Tbitmapeditor editor(&engine);
  TBitmap pic;
  MakeStep(pic, 16, 10, pf24bit, true, 8);
  editor.FindEdgesCanny(&pic, TInclusiveRect{0, 0, 15, 9}, 0, 1.5, 0.1, 0.3);
  for (int y = 0; y < 10; ++y) {
    int dark = 0;
    for (int x = 0; x < 16; ++x)
      if (pic.ScanLine(y)[x * 3] == 0) {
        ++dark;
        // Columns 7 and 8 flank the step, and smoothing spreads the gradient evenly about the
        // boundary between them. Either may therefore be picked as the maximum, but the count
        // below allows just one of them in a row.
        EXPECT_TRUE(x == 7 || x == 8) << "row " << y << " column " << x;
      }
    EXPECT_EQ(dark, 1) << "row " << y;
  }
}

TEST(EdgeFinders, EdgesInsideARectangleOnlyAndDrawnAtItsCorner) {
  TImgSource engine;
  Tbitmapeditor editor(&engine);
  TBitmap before, pic;
  MakeStep(before, 20, 12, pf24bit, true, 10);
  Copy(pic, before);
  // The step at column 10 is column 6 of this rectangle, so the lines at its columns 5 and 6
  // belong at 9 and 10 of the picture. Drawn without the corner offset they would land at 5 and 6.
  // Columns 4 and 15 have to stay 0, as the rectangle's own border is no edge.
  editor.FindEdgesSobel(&pic, TInclusiveRect{4, 2, 15, 9}, 0);
  EXPECT_TRUE(OutsideUnchanged(before, pic, {4, 2, 15, 9}));
  for (int y = 2; y <= 9; ++y)
    for (int x = 4; x <= 15; ++x) EXPECT_EQ(pic.ScanLine(y)[x * 3], x == 9 || x == 10 ? 255 : 0) << x << "," << y;
}

TEST(EdgeFinders, ThickenEdgesWidensADarkLine) {
  TBitmap pic;
  MakePicture(pic, 24, 16, pf24bit, [](int x, int, int) { return uint8_t(x == 12 ? 0 : 255); });
  Tbitmapeditor().ThickenEdges(&pic, 2, 150);
  for (int y = 2; y < 14; ++y) {
    int dark = 0;
    for (int x = 0; x < 24; ++x) dark += pic.ScanLine(y)[x * 3] < 128;
    // The line was one pixel wide; three or more dark pixels prove that it grew, without fixing
    // the exact width. Column 2, ten columns away, has to stay white, so the growth is local.
    EXPECT_GE(dark, 3) << "row " << y;
    EXPECT_EQ(pic.ScanLine(y)[12 * 3], 0);
    EXPECT_EQ(pic.ScanLine(y)[2 * 3], 255);
  }
}

TEST(EdgeFinders, FindEdges1MarksTheStepAndLeavesFlatAreasDark) {
  TBitmap pic;
  MakeStep(pic, 24, 16, pf24bit, true, 12);
  Tbitmapeditor().FindEdges1(&pic, TInclusiveRect{0, 0, 23, 15}, 1, 0);
  // The last row and column keep what the sharpening left there; judge the inside.
  for (int y = 1; y < 14; ++y) {
    // A byte holds at most 255, so a sum above 255 needs light in both columns beside the step,
    // however it is shared between them.
    EXPECT_GT(pic.ScanLine(y)[11 * 3] + pic.ScanLine(y)[12 * 3], 255) << "row " << y;
    EXPECT_EQ(pic.ScanLine(y)[2 * 3], 0) << "row " << y;
    EXPECT_EQ(pic.ScanLine(y)[20 * 3], 0) << "row " << y;
  }
}

TEST(ImgSourceFilters, MedianRemovesAnIsolatedPixel) {
  TImgSource engine;
  Tbitmapeditor editor(&engine);
  for (int format : {pf8bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(format);
    TBitmap before, pic;
    MakePicture(before, 7, 7, format,
                [](int x, int y, int c) { return uint8_t(c == 3 ? 99 : (x == 3 && y == 3 ? 250 : 50)); });
    Copy(pic, before);
    Tbitmapeditor().MedianFilter(&pic, TInclusiveRect{0, 0, 6, 6}, 3, 1);  // no engine: nothing
    EXPECT_TRUE(PicturesEqual(before, pic));
    editor.MedianFilter(&pic, TInclusiveRect{0, 0, 6, 6}, 3, 1);
    // A 3 x 3 window holds the odd pixel at most once among its nine values, so the median is 50
    // at the centre as well.
    EXPECT_TRUE(GreyEverywhere(pic, [](int, int) { return 50; }));
    if (format == pf32bit) {
      EXPECT_EQ(pic.ScanLine(3)[3 * 4 + 3], 99);
    }
    Copy(pic, before);
    editor.MedianFilter(&pic, TInclusiveRect{0, 0, 6, 6}, 3, 0.5);  // half way to the median
    // The last argument blends between the old value and the median: 250 + 0.5 * (50 - 250) = 150.
    EXPECT_EQ(pic.ScanLine(3)[3 * BytesPerPixel(pic)], 150);
    Copy(pic, before);
    editor.MedianFilter(&pic, TInclusiveRect{0, 0, 6, 6}, 1, 1);  // a 1 x 1 window changes nothing
    EXPECT_EQ(pic.ScanLine(3)[3 * BytesPerPixel(pic)], 250);
  }
}

TEST(ImgSourceFilters, BusyEngineSkipsAndCannyNeedsGrey) {
  TImgSource engine;
  Tbitmapeditor editor(&engine);
  TBitmap before, pic;
  MakePicture(before, 7, 7, pf24bit, [](int x, int y, int) { return uint8_t(x == 3 && y == 3 ? 250 : 50); });
  Copy(pic, before);
  engine.Busy = true;
  editor.MedianFilter(&pic, TInclusiveRect{0, 0, 6, 6}, 3, 1);
  EXPECT_TRUE(PicturesEqual(before, pic));
  EXPECT_TRUE(engine.Busy);
  // The format check comes before the busy check: a 24-bit picture throws here and again below,
  // once the engine is free.
  EXPECT_THROW(editor.ImgSrcCannyEdges(&pic, TInclusiveRect{0, 0, 6, 6}, 1, 0.1, 0.3), EAssertionFailed);
  engine.Busy = false;
  EXPECT_THROW(editor.ImgSrcCannyEdges(&pic, TInclusiveRect{0, 0, 6, 6}, 1, 0.1, 0.3), EAssertionFailed);
  // The exception must not leave Busy set, or later filters would be skipped as the median was
  // above.
  EXPECT_FALSE(engine.Busy);
  // Without an engine the call returns before it looks at the format, so the same picture no
  // longer throws.
  EXPECT_NO_THROW(Tbitmapeditor().ImgSrcCannyEdges(&pic, TInclusiveRect{0, 0, 6, 6}, 1, 0.1, 0.3));
  EXPECT_TRUE(PicturesEqual(before, pic));
}

TEST(MaskFromEffect, BrightnessOfTheEdgePicture) {
  TBitmap pic, before;
  MakeStep(pic, 12, 8, pf24bit, true, 6);
  Copy(before, pic);
  TBEMask mask;
  // Position and level start away from the expected values, to show that loading keeps Left and
  // Top but raises Level from 1 to 8.
  mask.Left = 3;
  mask.Top = 4;
  mask.Level = 1;
  mask.LoadFromEffect(&pic, 0, 2, 0);
  EXPECT_TRUE(PicturesEqual(before, pic));  // the picture itself is left alone
  EXPECT_EQ(mask.Width, 12);
  EXPECT_EQ(mask.Height, 8);
  EXPECT_EQ(mask.Level, 8);
  EXPECT_EQ(mask.Left, 3);
  EXPECT_EQ(mask.Top, 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(mask.Data[size_t(y)][size_t(x)], x == 5 || x == 6 ? 255 : 0);
  // With 1 instead of 0 as the second argument the senses swap: the edge columns become 0 and the
  // flat area 255.
  mask.LoadFromEffect(&pic, 1, 2, 0);
  EXPECT_EQ(mask.Data[2][5], 0);
  EXPECT_EQ(mask.Data[2][0], 255);
}

TEST(MaskFromEffect, UnknownEdgeTypeLoadsTheUnchangedBrightness) {
  TBitmap pic;
  MakeTestPicture(pic, 10, 9, pf24bit);
  TBEMask fromEffect, plain;
  // Type 7 selects no edge filter, so the mask has to equal one loaded from the plain brightness
  // with the same second argument.
  fromEffect.LoadFromEffect(&pic, 1, 7, 2);
  plain.LoadFromBrightness(&pic, 1, false);
  EXPECT_EQ(fromEffect.Data, plain.Data);
  EXPECT_EQ(fromEffect.Width, 10);
  EXPECT_EQ(fromEffect.Height, 9);
}

// The weak step of 40 is 0.2 of the strong one of 200. A high limit of 0.1 lets it start a line,
// so columns 5 and 13, the dark sides of both steps, are drawn. A high limit of 0.8 does not, and
// passing the low limit of 0.05 is not enough, because the weak edge touches no strong one.
TEST(EdgeFinders, CannyThresholdsAreSharesOfTheStrongestGradient) {
  TImgSource engine;
  Tbitmapeditor editor(&engine);
  // A strong step at column 6 (0 to 200) and a weak one at column 14 (200 to 240).
  const auto make = [](TBitmap& b) {
    MakePicture(b, 20, 8, pf24bit, [](int x, int, int) { return uint8_t(x < 6 ? 0 : x < 14 ? 200 : 240); });
  };
  const auto darkColumns = [](const TBitmap& b) {
    std::vector<int> columns;
    for (int x = 0; x < b.Width(); ++x)
      if (b.ScanLine(4)[x * 3] == 0) columns.push_back(x);
    return columns;
  };
  TBitmap pic;
  make(pic);
  editor.FindEdgesCanny(&pic, TInclusiveRect{0, 0, 19, 7}, 0, 0, 0.05, 0.1);
  EXPECT_EQ(darkColumns(pic), (std::vector<int>{5, 13}));
  make(pic);
  editor.FindEdgesCanny(&pic, TInclusiveRect{0, 0, 19, 7}, 0, 0, 0.05, 0.8);
  EXPECT_EQ(darkColumns(pic), (std::vector<int>{5}));
}

/*
 * Checks the batch actions from three sides: the table that ties names to ids and procedures, the
 * procedures called directly with parameter arrays, and whole scripts made by name through
 * TbatchProcessor. A script changes the bitmap given to SetBitmap in place, so the tests work on
 * copies and keep the original for comparison. Simple geometry is checked against worked sizes and
 * pixels. For the tone and noise actions, the expected picture is built by calling the editing
 * classes with the exact amounts and must match byte for byte. The processor has to be initialized
 * before scripts are taken from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "document/ImageIO.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/SysUtils.h"
#include "production/BatchLibrary.h"
#include "production/BatchProcessor.h"
#include "production/BatchScript.h"
#include "production/SoftShadow.h"
#include "KG_Lib/BEMask.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Mypix.h"
#include "KG_Lib/Resample32bit.h"
#include "platform/imaging/ImagingProc.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "production/Watermark.h"
#include "support/PictureCompare.h"
#include "support/TempFolder.h"

namespace {

using P = TBatch_Std_BGRA_ParamArray;

// The values change by 7 per column and 3 per row, so a picture cut one pixel off gives different
// bytes. They wrap at 256, which leaves hard jumps that resampling will blur.
void Gradient(TBitmap& b, int w, int h) {
  MakePicture(b, w, h, pf24bit, [](int x, int y, int c) { return uint8_t((x * 7 + y * 3 + c * 50) % 256); });
}

// Copies blue, green and red in that order. The picture must be 24-bit and the position inside it;
// nothing is checked.
void Pixel(const TBitmap& b, int x, int y, uint8_t out[3]) { std::copy_n(b.ScanLine(y) + 3 * x, 3, out); }

}  // namespace

TEST(BatchLibrary, NamesIdsAndPrototypes) {
  // Names are found whatever their case, and an unknown name gives -1, which no row uses as its
  // id.
  EXPECT_EQ(BatchActionIdByName(QStringLiteral("auto stretch")), 2);
  EXPECT_EQ(BatchActionIdByName(QStringLiteral("SAVE TO FILE")), 40);
  EXPECT_EQ(BatchActionIdByName(QStringLiteral("No Such Action")), -1);
  for (const TBatchScriptDefault& a : BatchDefaultActions) {
    EXPECT_EQ(a.Synchronized, 1) << a.KeyName.toStdString();
    EXPECT_EQ(a.KeyName, a.DisplayName);
    // A sample is needed by exactly these two rows, and the comparison fails in both directions: a
    // missing flag as well as an extra one.
    EXPECT_EQ(a.RequireSample != 0, a.KeyName == QStringLiteral("Auto Contrast") || a.KeyName == QStringLiteral("Auto Stretch"));
  }

  TBatchScriptLibrary lib;
  TBatchScript* s = lib.Add(39, QStringLiteral("Apply Last Plugin"), nullptr);
  EXPECT_EQ(s->Id, 39);
  // A null procedure still takes a slot in the list; it is passed over only when the script runs.
  ASSERT_EQ(s->Procs.size(), 1u);
  TBitmap b;
  Gradient(b, 4, 4);
  s->SetBitmap(&b);
  s->ExecuteScript();  // the unset procedure is skipped
  lib.Clear();
  EXPECT_TRUE(lib.Scripts.empty());
}

// Two rows carry id 2, so the id alone cannot tell them apart. A script made by name must take the
// procedure of its own row, while a lookup by id stops at the first.
TEST(BatchLibrary, AutoStretchRunsItsOwnRowThoughItSharesAnId) {
  TbatchProcessor proc;
  proc.Init();
  auto stretch = proc.CreateScriptByName(QStringLiteral("auto stretch"));
  auto contrast = proc.CreateScriptByName(QStringLiteral("Auto Contrast"));
  EXPECT_EQ(stretch->IDName, QStringLiteral("Auto Stretch"));
  EXPECT_EQ(stretch->Id, 2);
  EXPECT_TRUE(stretch->RequireSample);
  EXPECT_TRUE(stretch->Synchronized);
  ASSERT_EQ(stretch->Procs.size(), 1u);
  EXPECT_NE(stretch->Procs[0], contrast->Procs[0]);
  EXPECT_EQ(proc.CreateScriptById(2)->IDName, QStringLiteral("Auto Contrast")) << "by id: the first row";
  auto unknown = proc.CreateScriptByName(QStringLiteral("Nothing"));
  // An unknown name gives a script object with no procedures, not a null pointer, so callers can
  // tell by the id of -1.
  EXPECT_EQ(unknown->Id, -1);
  EXPECT_TRUE(unknown->Procs.empty());
}

TEST(BatchLibrary, CropKeepsTheCentreAndResizeFitsAndFills) {
  TBatchSampleStats st;
  TBitmap b, original;
  Gradient(original, 400, 300);
  b.Assign(original);
  P crop;
  // Row 0 of the parameters holds the sizes, the percentage and the margins; row 1 holds the mode
  // that decides which of them count. Mode 0 uses the percentage: 50 percent of 400 x 300 is 200 x
  // 150.
  crop[0] = {0, 0, 50.0, 0, 0, 0, 0};
  crop[1] = {0};
  BatchProc_Crop(st, &b, crop);
  ASSERT_EQ(b.Width(), 200);
  ASSERT_EQ(b.Height(), 150);
  uint8_t got[3], want[3];
  Pixel(b, 0, 0, got);
  // A centred crop starts at ((400 - 200) / 2, (300 - 150) / 2) = (100, 75).
  Pixel(original, 100, 75, want);
  EXPECT_TRUE(std::equal(got, got + 3, want));

  b.Assign(original);
  // Mode 2 uses the margins, in the order left, top, right, bottom: 400 - 10 - 30 = 360 and 300 -
  // 20 - 40 = 240.
  crop[0] = {0, 0, 0.0, 10, 20, 30, 40};
  crop[1] = {2};
  BatchProc_Crop(st, &b, crop);
  EXPECT_EQ(b.Width(), 360);
  EXPECT_EQ(b.Height(), 240);

  TBitmap wide;
  Gradient(wide, 400, 100);
  P resize;
  resize[0] = {200, 200, 100.0, int(0x00336699)};
  // Mode 2 fits the picture into the box and keeps its proportions: 400 x 100 is halved to 200 x
  // 50, with nothing filled in.
  resize[1] = {2};
  b.Assign(wide);
  BatchProc_Resize(st, &b, resize);
  EXPECT_EQ(b.Width(), 200);
  EXPECT_EQ(b.Height(), 50);
  // Mode 3 fits in the same way, then fills up to the full 200 x 200. The 50 rows of picture start
  // at (200 - 50) / 2 = 75 and end at 124, so rows 74 and 125 are the nearest background.
  resize[1] = {3};
  b.Assign(wide);
  BatchProc_Resize(st, &b, resize);
  ASSERT_EQ(b.Width(), 200);
  ASSERT_EQ(b.Height(), 200);
  Pixel(b, 100, 74, got);  // the background: blue 0x33, green 0x66, red 0x99
  EXPECT_EQ(got[0], 0x33);
  EXPECT_EQ(got[1], 0x66);
  EXPECT_EQ(got[2], 0x99);
  Pixel(b, 100, 125, got);
  EXPECT_EQ(got[2], 0x99) << "the picture ends at row 124";
  Pixel(b, 100, 100, got);
  // Row 100 is 25 rows into the picture, which at half size is row 50 of the source. The tolerance
  // allows for the mixing of neighbours when the picture is reduced.
  Pixel(wide, 200, 50, want);
  EXPECT_NEAR(got[1], want[1], 12) << "the picture sits in the middle";
  // Mode 0 scales by the percentage and ignores the zero sizes: 25 percent of 400 x 100 is 100 x
  // 25.
  resize[0] = {0, 0, 25.0, 0};
  resize[1] = {0};
  b.Assign(wide);
  BatchProc_Resize(st, &b, resize);
  EXPECT_EQ(b.Width(), 100);
  EXPECT_EQ(b.Height(), 25);
}

TEST(BatchLibrary, DropShadowKeepsTheSizeAndShadesTheBackground) {
  TBatchSampleStats st;
  TBitmap b;
  MakePicture(b, 60, 40, pf24bit, [](int, int, int) { return uint8_t(200); });
  P p;
  p[0] = {int(clWhite)};
  p[1] = {30.0, 3};  // b = Round(100 x 0.3 / 2) = 15, down and right
  BatchProc_AddDropShadow(st, &b, p);
  ASSERT_EQ(b.Width(), 60);
  ASSERT_EQ(b.Height(), 40);
  uint8_t corner[3], shade[3];
  Pixel(b, 0, 0, corner);
  Pixel(b, 58, 38, shade);
  EXPECT_GT(corner[0], 240) << "the top-left lies on the background";
  EXPECT_LT(shade[0], corner[0]) << "the shadow falls down and right";
  // The shadow lies b = 15 pixels off, blurred with radius 1.6 b = 24, and the whole is brought
  // back to the picture's size.
  TBitmap flat, canvas;
  MakePicture(flat, 60, 40, pf24bit, [](int, int, int) { return uint8_t(200); });
  // The same steps done by hand: the shadow enlarges the canvas, and the triangle filter brings it
  // back to 60 x 40. The match is exact, so a change to the offset, the radius or the filter shows
  // up here.
  SoftShadow_Draw(flat, clWhite, 15, 15, 24, 24.0, canvas);
  ImgProc_Resize(canvas, 60, 40, Resample32bit_KernelOfFilter(rfTriangle));
  EXPECT_TRUE(PicturesEqual(canvas, b));
}

TEST(BatchLibrary, DropShadowWithoutDistanceLeavesThePicture) {
  TBatchSampleStats st;
  TBitmap b, original;
  Gradient(original, 60, 40);
  // Zero and negative distances must both leave the picture alone, for either direction.
  for (double size : {0.0, -1.0, -30.0}) {
    for (int dir : {0, 3}) {
      b.Assign(original);
      P p;
      p[0] = {int(clWhite)};
      p[1] = {size, dir};
      BatchProc_AddDropShadow(st, &b, p);
      ASSERT_EQ(b.Width(), 60);
      ASSERT_EQ(b.Height(), 40);
      // A box whose left lies beyond its right is empty, meaning that no pixel differs.
      EXPECT_GT(ChangedBox(original, b).Left, ChangedBox(original, b).Right) << "size " << size << " direction " << dir;
    }
  }
}

TEST(BatchLibrary, CropWithNegativeMarginsFillsWhite) {
  TBatchSampleStats st;
  TBitmap b, original;
  MakePicture(original, 40, 30, pf24bit, [](int, int, int) { return uint8_t(90); });
  b.Assign(original);
  P crop;
  crop[0] = {0, 0, 0.0, 5, 5, -10, -10};  // keeps 35 x 25 of the picture, then 10 white on the right and below
  crop[1] = {2};
  BatchProc_Crop(st, &b, crop);
  ASSERT_EQ(b.Width(), 45);
  ASSERT_EQ(b.Height(), 35);
  uint8_t got[3];
  Pixel(b, 10, 10, got);
  EXPECT_EQ(got[0], 90);
  // One point in the right strip, one in the strip below, the corner they share, and (35, 0), the
  // first column after the 35 that were kept.
  for (auto [x, y] : {std::pair{44, 10}, {10, 34}, {44, 34}, {35, 0}}) {
    Pixel(b, x, y, got);
    EXPECT_EQ(got[0], 255) << x << "," << y;
    EXPECT_EQ(got[2], 255) << x << "," << y;
  }
  b.Assign(original);
  // Negative margins on the left and above push the picture inwards: its first pixel moves to (4,
  // 3) and the width grows to 40 + 4 = 44. The mode is still 2 from before.
  crop[0] = {0, 0, 0.0, -4, -3, 0, 0};  // white on the left and above
  BatchProc_Crop(st, &b, crop);
  ASSERT_EQ(b.Width(), 44);
  Pixel(b, 0, 0, got);
  EXPECT_EQ(got[1], 255);
  Pixel(b, 4, 3, got);
  EXPECT_EQ(got[1], 90);
}

TEST(BatchLibrary, WatermarkActionReadsItsParameters) {
  TBatchSampleStats st;
  TBitmap b;
  MakePicture(b, 200, 100, pf24bit, [](int, int, int) { return uint8_t(255); });
  P p;
  // The values are read by position, so their order and types must match what the action expects.
  p[0] = {QStringLiteral("Kavro"), QString(), int(clBlack), QStringLiteral("DejaVu Sans"), 0, 14,
          false, false, false, false, false, false, int(waTopLeft), 0};
  BatchProc_AddWatermark(st, &b, p);
  bool topLeftMarked = false;
  // Looks for any byte that is no longer white in the top left 100 x 40 pixels. The exact letter
  // shapes are left open, as they depend on the font.
  for (int y = 0; y < 40 && !topLeftMarked; ++y)
    for (int x = 0; x < 100 * 3; ++x) topLeftMarked |= b.ScanLine(y)[x] != 255;
  EXPECT_TRUE(topLeftMarked);

  P missing;
  // The row ends after the text, so the values that should follow are absent. The action must
  // throw instead of carrying on with made-up ones.
  missing[0] = {QStringLiteral("Kavro")};
  EXPECT_THROW(BatchProc_AddWatermark(st, &b, missing), EKavroError);
  P wrong;
  // Here the values are present but are words where numbers belong, which must be reported in the
  // same way.
  wrong[0] = {QStringLiteral("a"), QStringLiteral("b")};
  wrong[1] = {QStringLiteral("not a mode")};
  EXPECT_THROW(BatchProc_Crop(st, &b, wrong), EKavroError);
}

TEST(BatchLibrary, SaveToFilePicksThePngDepthByColourCount) {
  TempFolder tmp;
  TBatchSampleStats st;
  TBitmap few, many;
  // The colour depends on x alone, which gives 20 colours and fits a palette of 8 bits. The other
  // picture has 30 x 30 = 900 colours, more than the 256 such a palette can hold.
  MakePicture(few, 20, 20, pf24bit, [](int x, int, int c) { return uint8_t(x * 10 + c); });
  MakePicture(many, 30, 30, pf24bit, [](int x, int y, int c) { return uint8_t(c == 0 ? x * 8 : (c == 1 ? y * 8 : 0)); });
  P p;
  // Row 0 is a list of files: one run writes the picture to each of them, in the format of its
  // extension.
  p[0] = {tmp.File("few.png"), tmp.File("few.bmp")};
  p[2] = {90};
  BatchProc_SaveToFile(st, &few, p);
  p[0] = {tmp.File("many.png")};
  BatchProc_SaveToFile(st, &many, p);
  TImageEnIO io;
  io.ParamsFromFile(tmp.File("few.png"));
  EXPECT_EQ(io.Params.BitsPerSample * io.Params.SamplesPerPixel, 8);
  io.ParamsFromFile(tmp.File("many.png"));
  EXPECT_EQ(io.Params.BitsPerSample * io.Params.SamplesPerPixel, 24);
  TBitmap back;
  ImgIO_LoadPicture(back, tmp.File("few.bmp"), QString());
  // A BMP loses nothing, so reading it back must give the same pixels.
  EXPECT_TRUE(PicturesEqual(few, back));
  // A folder that does not exist must end in an exception, so that a batch cannot go on as if the
  // picture had been stored.
  p[0] = {tmp.File("no/such/folder/x.png")};
  EXPECT_THROW(BatchProc_SaveToFile(st, &few, p), EKavroError);
}

TEST(BatchLibrary, TableKeepsItsOrderAndIds) {
  // The row count below also catches a registration that adds the rows once more to a table
  // already filled.
  RegisterDefaultBatchActions();
  // The full table of 44 rows, in registration order (ids are not in row order, 2 is used twice).
  const std::vector<std::pair<const char*, int32_t>> expected = {
      {"Auto Contrast", 2},          {"Auto Stretch", 2},
      {"Auto Colors", 3},            {"Auto Enhance", 4},
      {"Smart Flash Strong", 5},     {"Smart Flash Normal", 6},
      {"Smart Flash Faint", 7},      {"Reduce Hilights Strong", 8},
      {"Reduce Hilights Normal", 9}, {"Reduce Hilights Faint", 10},
      {"Rotate 90 Right", 11},       {"Rotate 90 Left", 12},
      {"SAVE TO FILE", 40},          {"Quick Fix", 13},
      {"Auto Sharpen", 14},          {"Remove JPG Noise", 15},
      {"Remove RGB Noise", 16},      {"Clarify", 17},
      {"Resize", 18},                {"Crop", 19},
      {"Add Watermark", 20},         {"Quick Enhance", 21},
      {"Natural Skin Tones", 22},    {"Natural Green Tones", 23},
      {"Auto White Balance", 25},    {"Improve by Equalization", 26},
      {"Convert to Mac Screen", 27}, {"Convert to Pc Screen", 28},
      {"Natural Sky Tones", 24},     {"Add Drop Shadow", 29},
      {"Smart Contrast", 30},        {"Smart Decontrast", 31},
      {"Smart Exposure Compensation", 32}, {"Compress Midtones", 33},
      {"Remove Luminance Noise", 34}, {"Remove Chroma Noise", 35},
      {"Auto Rotate", 36},           {"Auto Dynamic Range", 37},
      {"Auto Decontrast", 38},       {"Apply Last Plugin", 39},
      {"Auto Adaptive Exposure", 41}, {"Auto Enhance (ACE)", 42},
      {"Auto Enhance (RETINEX)", 43}, {"Auto Enhance (VIVACITY)", 44},
  };
  // Stops the test on a wrong count, because the loop uses one index for both lists.
  ASSERT_EQ(BatchDefaultActions.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(BatchDefaultActions[i].KeyName, QLatin1String(expected[i].first)) << "row " << i;
    EXPECT_EQ(BatchDefaultActions[i].Id, expected[i].second) << expected[i].first;
  }
}

// A small photo-like picture: dark shadows, bright highlights, smooth tones and grain.
void PhotoLike(TBitmap& b) {
  MakePicture(b, 64, 48, pf24bit, [](int x, int y, int c) {
    // The left quarter runs from 12 to 23 and the right from 236 to 243, with a ramp between them,
    // so that shadow, midtone and highlight actions each find something to change.
    const int tone = x < 16 ? 12 + y / 4 : (x >= 48 ? 236 + y / 6 : 40 + (x - 16) * 5 + y);
    const int grain = int((x * 73 + y * 151 + c * 37) % 29) - 14;
    // With grain of up to 14 either way and the colour shift of 6, the sums pass both 0 and 255;
    // without the clamp they would wrap to the opposite end.
    return uint8_t(std::clamp(tone + grain + (c - 1) * 6, 0, 255));
  });
}

TEST(BatchLibrary, NewActionsRunByNameAndChangeThePicture) {
  const char* names[] = {
      "Smart Flash Strong", "Smart Flash Normal", "Smart Flash Faint",     "Reduce Hilights Strong",
      "Reduce Hilights Normal", "Reduce Hilights Faint", "Auto Sharpen",    "Remove JPG Noise",
      "Clarify",            "Smart Contrast",     "Smart Decontrast",      "Smart Exposure Compensation",
      "Compress Midtones",  "Remove Luminance Noise", "Auto Dynamic Range", "Auto Adaptive Exposure",
      "Remove Chroma Noise",
  };
  TbatchProcessor proc;
  proc.Init();
  TBitmap original;
  PhotoLike(original);
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // The lookup is given small letters, while the script must report the name as the table spells
    // it.
    const QString n = QString::fromLatin1(name).toLower();
    EXPECT_GT(BatchActionIdByName(n), 0);
    auto script = proc.CreateScriptByName(n);
    EXPECT_EQ(script->IDName, QLatin1String(name));
    // These two checks stop the test, since the following lines would otherwise run without a
    // usable procedure.
    ASSERT_EQ(script->Procs.size(), 1u);
    ASSERT_NE(script->Procs[0], nullptr);
    TBitmap b;
    b.Assign(original);
    script->SetBitmap(&b);
    script->ExecuteScript();
    ASSERT_EQ(b.Width(), original.Width());
    ASSERT_EQ(b.Height(), original.Height());
    EXPECT_FALSE(PicturesEqual(original, b)) << "the picture should change";

    TBitmap tiny;  // a picture too small for zones or masks must not break the chain
    MakeTestPicture(tiny, 2, 2, pf24bit);
    // The same script is pointed at a second bitmap, so this also shows that a script can be used
    // again after it has run.
    script->SetBitmap(&tiny);
    EXPECT_NO_THROW(script->ExecuteScript());
    EXPECT_EQ(tiny.Width(), 2);
  }
}

TEST(BatchLibrary, StrongerFlashAndHilightActionsChangeMore) {
  TbatchProcessor proc;
  proc.Init();
  TBitmap original;
  PhotoLike(original);
  // Adds up the absolute difference of all bytes. Each call works on a fresh copy, so the sums of
  // two strengths can be compared directly.
  auto change = [&](const char* name) {
    TBitmap b;
    b.Assign(original);
    auto s = proc.CreateScriptByName(QString::fromLatin1(name));
    s->SetBitmap(&b);
    s->ExecuteScript();
    long sum = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width() * 3; ++x) sum += std::abs(b.ScanLine(y)[x] - original.ScanLine(y)[x]);
    return sum;
  };
  EXPECT_GT(change("Smart Flash Strong"), change("Smart Flash Faint"));
  EXPECT_GT(change("Reduce Hilights Strong"), change("Reduce Hilights Faint"));
}

namespace {
// PhotoLike repeated across a wide strip: width + height 2250 gives the size-bound radii
// (W + H) div 800 = 2, div 750 = 3, div 650 = 3 and the exposure zone Round(28.125) = 28.
void WidePhotoLike(TBitmap& b) {
  TBitmap tile;
  PhotoLike(tile);
  // The tile of 64 x 48 repeats through the remainders. On its own its width + height is only 112,
  // for which all the divided radii would be 0.
  MakePicture(b, 2150, 100, pf24bit, [&](int x, int y, int c) { return tile.ScanLine(y % 48)[(x % 64) * 3 + c]; });
}

// Takes the processor from the caller, so one set-up serves many actions. The script is gone on
// return, while the bitmap passes to the caller.
std::unique_ptr<TBitmap> RunByName(TbatchProcessor& proc, const char* name, const TBitmap& original) {
  auto b = std::make_unique<TBitmap>();
  b->Assign(original);
  auto s = proc.CreateScriptByName(QString::fromLatin1(name));
  s->SetBitmap(b.get());
  s->ExecuteScript();
  return b;
}
}  // namespace

TEST(BatchLibrary, EachActionRunsItsOperationWithItsOwnAmounts) {
  TbatchProcessor proc;
  proc.Init();
  TBitmap small, wide;
  PhotoLike(small);
  WidePhotoLike(wide);
  // Declared ahead of the cases because several of their functions hold a reference to it and are
  // called further down.
  Tmypix pixlib(true);
  auto whole = [](const TBitmap& b) { return TRect{0, 0, b.Width(), b.Height()}; };  // for the pixel effects
  auto flash = [&](int strength, int radius) {
    // Strength and radius are captured by value: the outer function has returned by the time this
    // one runs, and references to its parameters would be dead.
    return [=](TBitmap& b) { Tbitmapeditor().SmartFlash(&b, BE_WholeRect(b), 1, 0, 0, radius, strength, 0); };
  };
  auto reduce = [&](int strength, int radius) {
    return [=](TBitmap& b) { Tbitmapeditor().ReduceHighlights(&b, BE_WholeRect(b), 1, 0, 0, radius, strength); };
  };
  auto tones = [&](TbeChannelArray shifts, float amount, double hue) {
    return [=, &pixlib](TBitmap& b) {
      // The calibration is done on a copy, which is then blended into the untouched picture around
      // the given hue. Calibrating b itself would shift every colour at full strength.
      TBitmap copy;
      copy.Assign(b);
      Tbitmapeditor().CalibrateColor(&copy, BE_WholeRect(copy), 3, shifts);
      pixlib.BlendBitmapSelective(0, copy, b, whole(b), 0, 0, amount, float(hue), 1.0f, false);
    };
  };
  // One action with its input and a function that makes the expected result in place. The wide
  // picture serves the actions whose radius follows the picture size, so that the radius is not 0.
  struct Case {
    const char* name;
    const TBitmap* picture;
    std::function<void(TBitmap&)> expected;
  };
  const Case cases[] = {
      {"Smart Flash Strong", &wide, flash(255, 2)},
      {"Smart Flash Normal", &wide, flash(135, 2)},
      {"Smart Flash Faint", &wide, flash(65, 2)},
      {"Reduce Hilights Strong", &wide, reduce(255, 3)},
      {"Reduce Hilights Normal", &wide, reduce(135, 3)},
      {"Reduce Hilights Faint", &wide, reduce(65, 3)},
      {"Remove RGB Noise", &wide, [&](TBitmap& b) { Tbitmapeditor().RemoveRGBNoise(127, &b, BE_WholeRect(b)); }},
      {"Clarify", &small, [&](TBitmap& b) { Tbitmapeditor().Clarify(&b, BE_WholeRect(b), false); }},
      {"Smart Contrast", &small, [&](TBitmap& b) { Tbitmapeditor().SmartContrast(&b, BE_WholeRect(b), 255); }},
      {"Smart Decontrast", &small, [&](TBitmap& b) { Tbitmapeditor().SmartDecontrast(&b, BE_WholeRect(b), 255); }},
      {"Smart Exposure Compensation", &small,
       [&](TBitmap& b) { Tbitmapeditor().SmartExposureCompensation(&b, BE_WholeRect(b), 50, 255); }},
      {"Compress Midtones", &small,
       [&](TBitmap& b) { Tbitmapeditor().CompressMidtones(&b, BE_WholeRect(b), 1, -1, 40); }},
      {"Auto Dynamic Range", &wide,
       [&](TBitmap& b) {
         Tbitmapeditor().DynamicRangeRecovery(&b, BE_WholeRect(b), -1, nullptr, true, true, 0, 255, 255, 255);
       }},
      {"Auto Adaptive Exposure", &wide,
       [&](TBitmap& b) { Tbitmapeditor().AdaptiveExposure(&b, BE_WholeRect(b), true, 100, 2, 28, 1); }},
      {"Natural Skin Tones", &small, tones({0, 12, 0, 0}, 0.25f, 300)},
      {"Natural Green Tones", &small, tones({-16, 0, 0, 0}, 0.2f, 84)},
      {"Natural Sky Tones", &small, tones({-2, 6, 0, 0}, 0.25f, 166)},
      {"Improve by Equalization", &small,
       [&](TBitmap& b) {
         // Equalizes a copy and blends it over the original, so the action is weaker than
         // equalization alone.
         TBitmap copy;
         copy.Assign(b);
         TImageEnProc(&copy).HistAutoEqualize();
         pixlib.BlendBitmapAt(6, copy, b, 0, 0, 80);
       }},
      {"Auto White Balance", &wide,
       [&](TBitmap& b) {
         TBitmap copy;
         copy.Assign(b);
         TBEMask mask;
         // The mask is taken from the picture before anything is changed, and the balanced copy
         // then reaches b only through it.
         mask.LoadForWhiteBalance(&b, 3, true, false, 0);
         TImageEnProc(&copy).WhiteBalance_GrayWorld();
         mask.ApplyThroughMask(&b, &copy, 200, 0, 0, 0);
       }},
      {"Remove Luminance Noise", &small,
       [&](TBitmap& b) {
         TBEMask mask;
         // The edges are measured on the noisy original. Smoothing first would weaken them and
         // give a different mask.
         mask.LoadFromEdges(&b, 1, false);
         TBitmap copy;
         copy.Assign(b);
         pixlib.ReduceNoise(copy, 0, 0, copy.Width(), copy.Height(), 2);
         mask.ApplyThroughMask(&b, &copy, 255, 0, 0, 0);
       }},
      {"Auto Decontrast", &small,
       [&](TBitmap& b) {
         Tbitmapeditor ed;
         // The amount is measured on the picture itself and passed on, so it differs from one
         // picture to the next.
         ed.Decontrast(&b, BE_WholeRect(b), true, ed.MeasureDecontrast(&b, BE_WholeRect(b)));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap expected;
    expected.Assign(*c.picture);
    c.expected(expected);
    // If the listed call did nothing, an action that also did nothing would pass the comparison
    // below.
    EXPECT_FALSE(PicturesEqual(*c.picture, expected)) << "the listed call must change the picture";
    EXPECT_TRUE(PicturesEqual(expected, *RunByName(proc, c.name, *c.picture)));
  }
  // The radii differ by size class, so a swapped divisor shows.
  TBitmap other;
  other.Assign(wide);
  // The strip gives radius 2 for the flash and 3 for the highlights. Each is tried here with the
  // radius of the other and must differ from the action's result.
  flash(255, 3)(other);
  EXPECT_FALSE(PicturesEqual(other, *RunByName(proc, "Smart Flash Strong", wide)));
  other.Assign(wide);
  reduce(255, 2)(other);
  EXPECT_FALSE(PicturesEqual(other, *RunByName(proc, "Reduce Hilights Strong", wide)));
}

TEST(BatchLibrary, ScreenGammaActionsMapEachLevelByTheirExponent) {
  TbatchProcessor proc;
  proc.Init();
  TBitmap ramp;  // every level in every channel
  // The offsets of 0, 85 and 170 keep the channels apart, so a mix-up between them shows. Each row
  // still runs through all 256 levels in every channel.
  MakePicture(ramp, 256, 3, pf24bit, [](int x, int y, int c) { return uint8_t((x + 85 * ((y + c) % 3)) % 256); });
  // The exponents are 1.375 and its inverse 0.727. Level 128 becomes 99 with the first, which
  // darkens, and 154 with the second, which brightens.
  for (const auto& [name, exponent] : {std::pair{"Convert to Mac Screen", 2.2 / 1.6}, std::pair{"Convert to Pc Screen", 1.6 / 2.2}}) {
    SCOPED_TRACE(name);
    TBitmap expected;
    // The exponent is copied into a new name because C++17 does not let a lambda capture a
    // structured binding by name.
    MakePicture(expected, 256, 3, pf24bit, [&, e = exponent](int x, int y, int c) {
      // The result is rounded to the nearest level. Cutting off the fraction would turn 98.85 into
      // 98 instead of 99.
      return uint8_t(std::nearbyint(255 * std::pow(ramp.ScanLine(y)[x * 3 + c] / 255.0, e)));
    });
    EXPECT_TRUE(PicturesEqual(expected, *RunByName(proc, name, ramp)));
  }
}

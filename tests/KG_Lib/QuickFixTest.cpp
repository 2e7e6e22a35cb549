/*
 * Checks the quick-fix routines of Tbitmapeditor from the scaling arithmetic up to whole runs on
 * small generated pictures. QuickFixAnalyze measures a picture and writes clip points and
 * strengths into a TbeQuickFixValues, QuickFixApply changes pixels from such a set, and QuickFix
 * is called without one. Exact results are asserted where the arithmetic is fixed; elsewhere the
 * tests compare spread, colour cast or untouched pixels before and after. As the operations work
 * in place, a test copies the picture first and restores or rebuilds it between runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "KG_Lib/BEHistogram.h"
#include "KG_Lib/BitmapEditor.h"
#include "RectInvariance.h"
#include "KG_Lib/ImgSource_Wrapper.h"

namespace {

// The ranges the document model's quick-fix parameter set starts with; every Value 0.
TbeQuickFixValues DefaultValues() {
  // A setting is written as Value, Low, High. The full clip range 0 to 255 together with zero
  // strengths makes this set neutral, which the stored-zero test relies on.
  TbeQuickFixValues v;
  v.MinBGR = {0, 0, 0, 0};
  v.MaxBGR = {255, 255, 255, 255};
  v.MinGray = 0;
  v.MaxGray = 255;
  v.Stretch = {0, 0, 255};
  for (TbeQuickFixSetting* s : {&v.Gamma, &v.Contrast, &v.Saturation}) *s = {0, -100, 100};
  for (TbeQuickFixSetting* s : {&v.ColorCast, &v.FillLight, &v.BackLight, &v.Shadows, &v.Highlights})
    *s = {0, 0, 100};
  return v;
}

// A dull, low-contrast photo-like picture: a diagonal gradient with a coloured patch.
void DullPicture(TBitmap& b, int w = 40, int h = 30) {
  // Channel 2 is red, 0 blue. At the default size the base runs from 70 to 166, and the patch
  // lifts red to at most 206, so no value wraps when it is cut to a byte.
  MakePicture(b, w, h, pf24bit, [=](int x, int y, int c) {
    int v = 70 + (x * 60) / w + (y * 40) / h;
    if (x > w / 2 && y > h / 2) v += c == 2 ? 40 : (c == 1 ? 10 : -10);
    return uint8_t(v);
  });
}

// Standard deviation over all colour bytes, used as the measure of contrast. Differences between
// the channels count as well as those between pixels. It steps three bytes per pixel, so the
// picture must be 24-bit and not empty.
double Spread(const TBitmap& b) {
  const double mean = MeanLevel(b);
  double s = 0;
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width() * 3; ++x, ++n) s += std::pow(b.ScanLine(y)[x] - mean, 2);
  return std::sqrt(s / n);
}

// The handlers capture this, so a Recorder has to stay in place and outlive the call that it
// listens to.
struct Recorder {
  std::vector<int32_t> Percents;
  std::vector<QString> Texts;
  TbeProgressEvent Percent() {
    return [this](Tbitmapeditor*, int32_t p) { Percents.push_back(p); };
  }
  TbeStatusTextEvent Text() {
    return [this](Tbitmapeditor*, const QString& t) { Texts.push_back(t); };
  }
};

}  // namespace

TEST(QuickFixScaling, ExactValues) {
  // Scaling computes amount x Value / High. Low takes no part, which is why -100 in a range of
  // -100 to 100 gives the full -125, and a High of 0 gives 0 instead of a division.
  const TbeQuickFixSetting half{50, 0, 100}, third{1, 0, 3}, none{40, 0, 0}, neg{-100, -100, 100};
  EXPECT_EQ(BE_ScaleBySetting(half, 255), 128) << "127.5 rounds to even";
  EXPECT_EQ(BE_ScaleBySetting(TbeQuickFixSetting{1, 0, 2}, 5), 2) << "2.5 rounds to even";
  // A Value above High is not limited: 3 / 2 of 5 is 7.5.
  EXPECT_EQ(BE_ScaleBySetting(TbeQuickFixSetting{3, 0, 2}, 5), 8) << "7.5 rounds to even";
  EXPECT_EQ(BE_ScaleBySetting(third, 10), 3);
  EXPECT_EQ(BE_ScaleBySetting(neg, 125), -125);
  EXPECT_EQ(BE_ScaleBySetting(none, 255), 0) << "a High of 0 carries no strength";

  EXPECT_EQ(BE_MixByte(200, 0, 255), 200);
  EXPECT_EQ(BE_MixByte(200, 0, 0), 0);
  // The third argument is the first byte's share of 255 and the second byte gets the rest: (100 x
  // 128 + 255 x 127) / 255 = 177.2.
  EXPECT_EQ(BE_MixByte(100, 255, 128), 177);
  EXPECT_EQ(BE_MixByte(0, 255, 127), 128);

  EXPECT_EQ(BE_UnscaleBySetting(128, half, 255), 50);
  // Going back uses High alone and ignores the setting's own Value: 95 of 95 gives 100 although
  // half holds 50.
  EXPECT_EQ(BE_UnscaleBySetting(95, half, 95), 100);
  EXPECT_EQ(BE_UnscaleBySetting(-20, neg, 20), -100);
  EXPECT_EQ(BE_UnscaleBySetting(5, TbeQuickFixSetting{0, 0, 1}, 2), 2) << "2.5 rounds to even";

  EXPECT_FLOAT_EQ(BE_ScaleBySettingSingle(half, 0.55f), 0.275f);
  EXPECT_FLOAT_EQ(BE_ScaleBySettingSingle(none, 0.55f), 0.0f);
  // The full-strength amount comes before the measured one: 5 x 1 / 2 = 2.5 here, and 100 x -0.02
  // / 0.55 = -3.6 in the last case, rounded to -4.
  EXPECT_EQ(BE_RatioBySetting(TbeQuickFixSetting{0, 0, 5}, 2, 1), 2) << "2.5 rounds to even";
  EXPECT_EQ(BE_RatioBySetting(TbeQuickFixSetting{0, 0, 100}, 0.55f, 0.55f), 100);
  EXPECT_EQ(BE_RatioBySetting(TbeQuickFixSetting{0, 0, 100}, 0.55f, -0.02f), -4);
}

TEST(Decontrast, MeasureFromTheLuminanceZones) {
  Tbitmapeditor ed;
  TBitmap b;
  // The levels run from 91 to 190 and each occurs four times, so neither the dark nor the bright
  // zone holds a pixel.
  MakePicture(b, 20, 20, pf24bit, [](int x, int y, int) { return uint8_t(91 + (x + 20 * y) % 100); });
  EXPECT_EQ(ed.MeasureDecontrast(&b, TInclusiveRect{0, 0, 19, 19}), 0) << "all midtones";

  // Half at 10, half at 245: E1 = round(382.5) = 382, E2 = 0; 382 x 0.35 = 133.7.
  MakePicture(b, 20, 20, pf24bit, [](int x, int, int) { return uint8_t(x < 10 ? 10 : 245); });
  EXPECT_EQ(ed.MeasureDecontrast(&b, TInclusiveRect{0, 0, 19, 19}), 134);
  EXPECT_EQ(ed.MeasureDecontrast(nullptr, TInclusiveRect{0, 0, 19, 19}), 0);
}

TEST(Decontrast, LowersContrastInsideTheRectangleOnly) {
  Tbitmapeditor ed;
  TBitmap b, before;
  // Squares of 4 pixels alternate between about 25 and 230, a strong contrast that leaves plenty
  // to lower. The small shift by c keeps the channels apart.
  MakePicture(b, 40, 40, pf24bit, [](int x, int y, int c) { return uint8_t(((x / 4 + y / 4) % 2) ? 230 - c : 25 + c); });
  Copy(before, b);
  ed.Decontrast(&b, TInclusiveRect{0, 0, 39, 39}, false, 0);
  EXPECT_TRUE(PicturesEqual(before, b)) << "amount 0";
  ed.Decontrast(&b, TInclusiveRect{50, 50, 60, 60}, false, 200);
  EXPECT_TRUE(PicturesEqual(before, b)) << "rectangle beside the picture";

  for (bool zoned : {false, true}) {
    Copy(b, before);
    ed.Decontrast(&b, TInclusiveRect{0, 0, 39, 39}, zoned, 255);
    EXPECT_LT(Spread(b), Spread(before)) << zoned;

    Copy(b, before);
    ed.Decontrast(&b, TInclusiveRect{8, 8, 24, 24}, zoned, 255);
    EXPECT_TRUE(OutsideUnchanged(before, b, {8, 8, 24, 24})) << zoned;
    // Without this a call that did nothing would pass the check above.
    EXPECT_FALSE(PicturesEqual(before, b)) << zoned;
  }
}

TEST(QuickFix, AnalyseWritesClipPointsAndStrengthsWithinTheirRanges) {
  Tbitmapeditor ed;
  TBitmap b;
  DullPicture(b);
  TbeHistogram h;
  // Measured separately and before the analysis, so the clip points expected below come from the
  // untouched picture.
  h.Analyze(&b, BE_WholeRect(b), false, true);

  TbeQuickFixValues v = DefaultValues();
  Recorder rec;
  ed.QuickFixAnalyze(&b, BE_WholeRect(b), rec.Percent(), v, true);
  EXPECT_EQ(rec.Percents, (std::vector<int32_t>{20, 40, 50, 60, 70, 80, 100}));
  for (size_t c = 0; c < 4; ++c) {
    EXPECT_EQ(v.MinBGR[c], h.LowClip[c]);
    EXPECT_EQ(v.MaxBGR[c], h.HighClip[c]);
  }
  EXPECT_EQ(v.MinGray, h.LowClip[4]);
  EXPECT_EQ(v.MaxGray, h.HighClip[4]);
  EXPECT_EQ(v.Stretch.Value, 255);
  EXPECT_EQ(v.ColorCast.Value, 100);
  EXPECT_GE(v.Gamma.Value, -4);  // -0.02 / 0.55 x 100
  EXPECT_LE(v.Gamma.Value, 100);
  for (const TbeQuickFixSetting* s : {&v.FillLight, &v.BackLight, &v.Shadows, &v.Highlights}) {
    EXPECT_GE(s->Value, 0);
    EXPECT_LE(s->Value, 100);
  }
  EXPECT_GE(v.Saturation.Value, -100);
  EXPECT_LE(v.Saturation.Value, 75);
  // The slider value is -19 x 100 / 125 = -15.2, rounded to -15.
  EXPECT_GE(v.Contrast.Value, -15);  // -0.15 x 125 = -19 on the slider's 100
  EXPECT_LE(v.Contrast.Value, 30);
  EXPECT_GT(Spread(b), 0);
}

TEST(QuickFix, TextsOnlyWithShowTextAndAnEmptyTextLast) {
  Tbitmapeditor ed;
  TBitmap b;
  DullPicture(b);
  Recorder rec;
  ed.QuickFix(&b, BE_WholeRect(b), rec.Text(), rec.Percent(), true);
  const std::vector<QString> texts = {"Analyzing picture..",         "Applying Histogram Stretch..",
                                      "Applying Fill Light and Back Light..", "Applying Auto Contrast..",
                                      "Applying Gamma Correction..", "Applying Color Cast Removal..",
                                      "Applying auto Saturation..",  ""};
  EXPECT_EQ(rec.Texts, texts);

  Recorder quiet;
  // The first run changed the picture in place; drawing it again gives both runs the same input.
  // The percentages must come whether or not texts are wanted.
  DullPicture(b);
  ed.QuickFix(&b, BE_WholeRect(b), quiet.Text(), quiet.Percent(), false);
  EXPECT_TRUE(quiet.Texts.empty());
  EXPECT_EQ(quiet.Percents, (std::vector<int32_t>{20, 40, 50, 60, 70, 80, 100}));
}

TEST(QuickFix, StoredZeroStrengthsChangeNothing) {
  Tbitmapeditor ed;
  TBitmap b, before;
  DullPicture(b);
  Copy(before, b);
  TbeQuickFixValues v = DefaultValues();
  // Kept because v is passed to the call itself, and the checks below must show that applying did
  // not write to it.
  const TbeQuickFixValues stored = v;
  ed.QuickFixApply(&b, BE_WholeRect(b), nullptr, v, false);
  EXPECT_TRUE(PicturesEqual(before, b));
  EXPECT_EQ(v.Stretch.Value, stored.Stretch.Value) << "apply writes nothing";
  EXPECT_EQ(v.MaxBGR, stored.MaxBGR);

  // A stored white point below the measured red one still lowers red's saturation a little.
  v.MaxBGR = {200, 200, 200, 0};
  // Red climbs from 150 to 245 and passes the stored white point of 200 from x = 11 on, while
  // green and blue stay at 120.
  MakePicture(b, 20, 20, pf24bit, [](int x, int, int c) { return uint8_t(c == 2 ? 150 + 5 * x : 120); });
  Copy(before, b);
  ed.QuickFixApply(&b, TInclusiveRect{0, 0, 19, 19}, nullptr, v, false);
  EXPECT_FALSE(PicturesEqual(before, b));
}

TEST(QuickFix, GreyStaysGreyAndABlueCastShrinks) {
  Tbitmapeditor ed;
  TBitmap b;
  MakePicture(b, 32, 32, pf24bit, [](int x, int y, int) { return uint8_t(40 + (x * 5 + y * 2)); });
  ed.QuickFix(&b, TInclusiveRect{0, 0, 31, 31}, nullptr, nullptr, false);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint8_t* p = b.ScanLine(y) + 3 * x;
      // Leaves room for rounding: the two channel differences may add up to 2.
      ASSERT_LE(std::abs(p[0] - p[1]) + std::abs(p[1] - p[2]), 2) << x << "," << y;
    }

  TBitmap before;
  MakePicture(b, 32, 32, pf24bit, [](int x, int y, int c) {
    const int v = 50 + (x + 32 * y) * 180 / 1024;
    return uint8_t(c == 0 ? std::min(255, v + 14) : v);
  });
  Copy(before, b);
  ed.QuickFix(&b, TInclusiveRect{0, 0, 31, 31}, nullptr, nullptr, false);
  // Blue starts exactly 14 above the other two, as v ends at 229 and the limit of 255 is not
  // reached. The cast left must be under 12 in size, and an overshoot towards yellow counts too.
  EXPECT_LT(std::fabs(MeanBlueCast(b)), std::fabs(MeanBlueCast(before)) - 2);
}

TEST(QuickFix, RectangleAndUnsupportedPictures) {
  Tbitmapeditor ed;
  TBitmap b, before;
  DullPicture(b);
  Copy(before, b);
  ed.QuickFix(&b, TInclusiveRect{10, 5, 20, 15}, nullptr, nullptr, false);
  EXPECT_TRUE(OutsideUnchanged(before, b, {10, 5, 20, 15}));

  TbeQuickFixValues v = DefaultValues();
  MakeTestPicture(b, 8, 8, pf8bit);
  Copy(before, b);
  ed.QuickFixAnalyze(&b, TInclusiveRect{0, 0, 7, 7}, nullptr, v, false);
  EXPECT_TRUE(PicturesEqual(before, b));
  EXPECT_EQ(v.Stretch.Value, 0) << "nothing measured, nothing written";
  // No result to check; a null picture must simply be accepted.
  ed.QuickFixAnalyze(nullptr, TInclusiveRect{0, 0, 7, 7}, nullptr, v, false);
}

TEST(BrightnessContrastCurve, NeedsTheImagingEngineAndSteepensAroundMidGrey) {
  TBitmap b, before;
  // Each level from 0 to 255 occurs in exactly one pixel, so the curve is tried over its whole
  // range.
  MakePicture(b, 16, 16, pf24bit, [](int x, int y, int) { return uint8_t(x * 16 + y); });
  Copy(before, b);
  Tbitmapeditor plain;
  plain.BrightnessContrastCurve(&b, TInclusiveRect{0, 0, 15, 15}, 0, 0.5, 0.2);
  EXPECT_TRUE(PicturesEqual(before, b)) << "no imaging engine";

  // Declared before the editor that is given its address, so it is destroyed after it.
  TImgSource engine;
  Tbitmapeditor ed(&engine);
  ed.BrightnessContrastCurve(&b, TInclusiveRect{0, 0, 15, 15}, 0, 0, 0.2);
  EXPECT_TRUE(PicturesEqual(before, b)) << "contrast 0 is the identity";
  // No restore is needed before this call, since the two calls above left the picture equal to the
  // copy. The negative contrast further down does need one.
  ed.BrightnessContrastCurve(&b, TInclusiveRect{0, 0, 15, 15}, 0, 0.1, 0.2);
  EXPECT_GT(Spread(b), Spread(before));
  // Monotone: the row order of levels is kept.
  for (int x = 1; x < 16; ++x) EXPECT_GE(b.ScanLine(0)[3 * x], b.ScanLine(0)[3 * (x - 1)]);
  Copy(b, before);
  ed.BrightnessContrastCurve(&b, TInclusiveRect{0, 0, 15, 15}, 0, -0.1, 0.2);
  EXPECT_LT(Spread(b), Spread(before));
}

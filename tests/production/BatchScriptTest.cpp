/*
 * Exercises TBatchScript on single pictures without a batch processor: the statistics sample, the
 * per-channel table functions, the per-pixel functions and the list of procedures. A script is
 * given its bitmap with SetBitmap and is then run by ExecuteScript, which applies the tables
 * before the pixel functions. The procedures log into the shared list behind Calls, which has to
 * be cleared before each run that is checked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/Bitmap.h"
#include "production/BatchScript.h"
#include "support/PictureCompare.h"

namespace {

void Flat(TBitmap& b, int w, int h, uint8_t v) {
  MakePicture(b, w, h, pf24bit, [v](int, int, int) { return v; });
}

Byte Invert(const TBatch_Std_ParamArray&, const TBatchSampleStats&, Byte level) { return Byte(255 - level); }
// Needs at least one parameter in the list of its channel, as it reads entry 0 without checking
// the size.
Byte AddParam(const TBatch_Std_ParamArray& p, const TBatchSampleStats&, Byte level) {
  return Batch_ClampByte(level + p.at(0).toInt());
}
// Blue takes the red byte and red the blue byte: only correct when both read the pixel as it was.
Byte RedOf(const TBatch_Std_ParamArray&, const TBatchSampleStats&, uint32_t pixel, Byte) { return Byte(pixel >> 16); }
Byte BlueOf(const TBatch_Std_ParamArray&, const TBatchSampleStats&, uint32_t pixel, Byte) { return Byte(pixel); }
Byte GrayOf(const TBatch_Std_ParamArray&, const TBatchSampleStats&, uint32_t, Byte gray) { return gray; }

std::vector<int>& Calls() {
  static std::vector<int> calls;
  return calls;
}
void ProcA(TBatchSampleStats&, TBitmap*, TBatch_Std_BGRA_ParamArray&) { Calls().push_back(1); }
// Logs the measured mean on top of 100, so the entry shows both that the step ran and that the
// statistics were ready by then.
void ProcB(TBatchSampleStats& s, TBitmap*, TBatch_Std_BGRA_ParamArray&) { Calls().push_back(100 + s.LumMean); }

}  // namespace

TEST(BatchScript, SampleSizeAndStatisticsOfAFlatPicture) {
  TBitmap b, sample;
  Flat(b, 1000, 250, 0);
  Batch_MakeSample(sample, b);
  // The longer side is brought to 400 and the other follows in proportion: 250 x 400 / 1000 = 100.
  EXPECT_EQ(sample.Width(), 400);
  EXPECT_EQ(sample.Height(), 100);
  Flat(b, 300, 300, 128);
  Batch_MakeSample(sample, b);
  EXPECT_EQ(sample.Width(), 400) << "a smaller picture is scaled up";
  EXPECT_EQ(sample.Height(), 400);

  TBatchSampleStats s;
  Batch_MeasureStats(&b, s);
  EXPECT_EQ(s.LumMean, 128);
  EXPECT_EQ(s.LumMin, 128);
  EXPECT_EQ(s.LumMax, 128);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(s.ChannelMean[c], 128);
    EXPECT_EQ(s.ChannelMin[c], 128);
    EXPECT_EQ(s.ChannelMax[c], 128);
  }
  EXPECT_EQ(s.ChannelMax[3], 255) << "a 24-bit picture has no fourth byte to measure";
}

TEST(BatchScript, StatisticsClipOneInAThousandAtEachEnd) {
  // 400 x 400 sample: K = Round(399 x 0.001 x 399) = 159. 100 black and 100 white pixels fall
  // within K; 300 of each do not.
  for (int extremes : {100, 300}) {
    TBitmap b;
    // Numbers the pixels row by row, so the first ones are black, the last ones white and the rest
    // 100. The picture already has the size of the sample, so the counts are not changed by
    // scaling.
    MakePicture(b, 400, 400, pf24bit, [&](int x, int y, int) {
      const int i = y * 400 + x;
      if (i < extremes) return uint8_t(0);
      if (i >= 160000 - extremes) return uint8_t(255);
      return uint8_t(100);
    });
    TBatchSampleStats s;
    Batch_MeasureStats(&b, s);
    // The mean stays at 100 in both cases, for example (159800 x 100 + 100 x 255) / 160000 =
    // 100.03. With 300 extremes, more than 159, the limits stop one level inside 0 and 255.
    if (extremes == 100) {
      EXPECT_EQ(s.ChannelMin[1], 100) << "too few extremes: each walk stops at the mean";
      EXPECT_EQ(s.ChannelMax[1], 100);
    } else {
      EXPECT_EQ(s.ChannelMin[1], 1);
      EXPECT_EQ(s.ChannelMax[1], 254);
    }
  }
}

TEST(BatchScript, FreshScriptTouchesNoPixelAndReportsZeroOnce) {
  TBitmap b, before;
  MakeTestPicture(b, 20, 10, pf24bit);
  before.Assign(b);
  TBatchScript s;
  std::vector<int> progress;
  s.OnProgress = [&](TBatchScript*, int per) { progress.push_back(per); };
  // A table function is installed but no Rect is set, and that alone must not change the picture.
  s.TableFuncs[0] = Invert;
  s.SetBitmap(&b);
  s.ExecuteScript();
  EXPECT_TRUE(PicturesEqual(before, b));
  EXPECT_EQ(progress, std::vector<int>{0});

  // Without a progress callback the run must work just the same.
  TBatchScript plain;
  plain.SetBitmap(&b);
  plain.ExecuteScript();
  EXPECT_TRUE(PicturesEqual(before, b));
}

TEST(BatchScript, TableAndPixelStepsWithinTheRectangle) {
  TBitmap b, before;
  MakeTestPicture(b, 12, 8, pf32bit);
  before.Assign(b);
  TBatchScript s;
  s.SetBitmap(&b);
  s.Rect = Rect(2, 1, 6, 5);  // right and bottom exclusive
  s.TableFuncs = {Invert, AddParam, Invert, Invert};
  s.ChannelOff[2] = 1;
  // The parameters are kept per channel, so this 10 reaches AddParam on green only.
  s.Params[1] = {QVariant(10)};
  s.PixelFuncs = {RedOf, GrayOf, BlueOf, nullptr};
  s.ExecuteScript();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) {
      const uint8_t* o = before.ScanLine(y) + 4 * x;
      const uint8_t* p = b.ScanLine(y) + 4 * x;
      if (x < 2 || x > 5 || y < 1 || y > 4) {
        EXPECT_TRUE(std::equal(o, o + 4, p)) << x << "," << y;
        continue;
      }
      // After the tables: blue inverted, green + 10, red off, fourth byte inverted.
      const uint8_t t[4] = {uint8_t(255 - o[0]), Batch_ClampByte(o[1] + 10), o[2], uint8_t(255 - o[3])};
      EXPECT_EQ(p[0], t[2]);
      EXPECT_EQ(p[1], (t[0] + t[1] + t[2]) / 3);
      EXPECT_EQ(p[2], o[2]) << "red is switched off for the pixel step too";
      EXPECT_EQ(p[3], t[3]);
    }
  // Active 0 switches both steps off.
  before.Assign(b);
  s.Active = 0;
  s.ExecuteScript();
  EXPECT_TRUE(PicturesEqual(before, b));
}

TEST(BatchScript, ProceduresRunInOrderAfterTheSample) {
  TBitmap b;
  MakePicture(b, 8, 8, pf24bit, [](int, int, int) { return uint8_t(40); });
  TBatchScript s;
  s.SetBitmap(&b);
  s.AddProc(ProcA);
  // An empty entry must neither crash the run nor stop ProcB behind it.
  s.AddProc(nullptr);
  s.AddProc(ProcB);
  s.RequireSample = true;
  Calls().clear();
  s.ExecuteScript();
  // 140 is 100 plus the mean of a picture filled with 40; without the sample ProcB would log
  // another value.
  EXPECT_EQ(Calls(), (std::vector<int>{1, 140}));
  s.ClearProcs();
  Calls().clear();
  s.ExecuteScript();
  EXPECT_TRUE(Calls().empty());
}

TEST(BatchScript, AssignCopiesParametersDeeplyAndLeavesTheRunState) {
  TBatchScript a, b;
  a.Id = 7;
  a.IDName = QStringLiteral("Crop");
  a.Synchronized = true;
  a.RequireSample = true;
  a.Rect = Rect(1, 2, 3, 4);
  a.Params[0] = {QVariant(5), QVariant(QStringLiteral("x"))};
  a.AddProc(ProcA);
  a.TableFuncs[1] = Invert;
  a.Active = 0;
  a.ChannelOff[0] = 1;
  a.Stats.LumMean = 3;
  b.Assign(a);
  EXPECT_EQ(b.Id, 7);
  EXPECT_EQ(b.IDName, QStringLiteral("Crop"));
  EXPECT_TRUE(b.Synchronized);
  EXPECT_TRUE(b.RequireSample);
  EXPECT_EQ(b.Rect, Rect(1, 2, 3, 4));
  EXPECT_EQ(b.Procs.size(), 1u);
  EXPECT_EQ(b.TableFuncs[1], a.TableFuncs[1]);
  // Active, ChannelOff and Stats keep the values of a fresh script, 255, 0 and 127, although all
  // three were changed in the source.
  EXPECT_EQ(b.Active, 255);
  EXPECT_EQ(b.ChannelOff[0], 0);
  EXPECT_EQ(b.Stats.LumMean, 127);
  // Changing the copy must not reach the source, which a shared parameter list would allow.
  b.Params[0][0] = QVariant(6);
  EXPECT_EQ(a.Params[0][0].toInt(), 5);

  TBatch_Std_BGRA_ParamArray p;
  p[2] = {QVariant(1.5)};
  TBatchScript::SetParams(b, p);
  // SetParams replaces every list, so the ones left empty in the argument wipe out what Assign had
  // copied.
  EXPECT_TRUE(b.Params[0].empty());
  EXPECT_DOUBLE_EQ(b.Params[2][0].toDouble(), 1.5);
}

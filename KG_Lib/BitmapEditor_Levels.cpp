// Gamma, input levels (all channels, per channel, from picked colours), per-channel gamma, fine
// tuning and the black, grey and white points.
#include <algorithm>

#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BELookupRows.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorLoop.h"
#include "platform/vcl/Numeric.h"

// Changes tones through lookup tables or curves. The gamma, levels and fine-tuning methods build
// one table, or one for each channel, and hand it to a shared routine that applies it to the
// rectangle. The point correction instead turns three picked colours into three-point curves for
// CurvesPerChannel. Channel order matters throughout: pixel values and tables run blue, green,
// red, while a TColor holds red in its lowest byte.
void Tbitmapeditor::Gamma(TBitmap* bitmap, const TInclusiveRect& rect, float numerator, float denominator) {
  if (numerator == denominator) return;
  TbeToneTable table;
  GammaTable(table, numerator, denominator);
  ApplyTable(table, bitmap, rect);
}

void Tbitmapeditor::Levels(TBitmap* bitmap, const TInclusiveRect& rect, int32_t high, int32_t low) {
  TbeToneTable table;
  // Callers pass high before low, but LevelsTable takes low first.
  LevelsTable(table, low, high);
  ApplyTable(table, bitmap, rect);
}

void Tbitmapeditor::LevelsPerChannel(TBitmap* bitmap, const TInclusiveRect& rect, uint32_t whites, uint32_t blacks) {
  TbeOpFrame f;
  if (!BeginOp(bitmap, rect, f)) return;
  TbeToneTable tables[3];
  // The limits cover three channels, so the fourth slot reuses the red table.
  const TbeToneTable* t[4] = {&tables[0], &tables[1], &tables[2], &tables[2]};
  for (int j = 0; j < 3; ++j) LevelsTable(tables[j], BE_PixelByte(blacks, j), BE_PixelByte(whites, j));
  BE_LookupFrame(*this, f, t, false);
}

void Tbitmapeditor::LevelsFromPoints(TBitmap* bitmap, const TInclusiveRect& rect, TColor white, TColor black) {
  // The swap puts blue in byte 0, where LevelsPerChannel looks for channel 0.
  LevelsPerChannel(bitmap, rect, uint32_t(SwapRedBlue(white)), uint32_t(SwapRedBlue(black)));
}

void Tbitmapeditor::GammaPerChannel(TBitmap* bitmap, const TInclusiveRect& rect, Byte mode,
                                    const TbeChannelArray& amounts, float gamma) {
  TbeToneTableSet tables;
  // Amounts are hundredths added to gamma: gamma 1.0 with amount -30 gives 0.7. The floor of 0.001
  // keeps the value positive when a large negative amount would reach zero.
  for (size_t i = 0; i < 4; ++i) GammaTable(tables[i], gamma, float(std::max<long double>(gamma + amounts[i] / 100.0L, 0.001L)));
  ApplyChannelTables(tables, bitmap, rect, mode, false);
}

void Tbitmapeditor::LevelsFineTuning(TBitmap* bitmap, const TInclusiveRect& rect, Byte mode,
                                     const TbeChannelArray& highlights, const TbeChannelArray& shadows,
                                     const TbeChannelArray& midtones, float gamma) {
  TbeToneTableSet tables;
  for (size_t i = 0; i < 4; ++i)
    FineTuningTable(tables[i], shadows[i], highlights[i], gamma,
                    float(std::max<long double>(midtones[i] / 100.0L + gamma, 0.001L)));
  ApplyChannelTables(tables, bitmap, rect, mode, false);
}

namespace {

// Thresholds of the point corrections (45 is the automatic colour balance's).
constexpr int32_t BE_PointBlackMean = 30;
constexpr int32_t BE_PointGrayLow = 110;
constexpr int32_t BE_PointGrayHigh = 140;
constexpr int32_t BE_PointWhiteMean = 235;

struct PointColour {
  int32_t C[3];  // blue, green, red
  explicit PointColour(TColor c) : C{GetBValue(c), GetGValue(c), GetRValue(c)} {}
  int32_t Mean() const { return (C[0] + C[1] + C[2]) / 3; }
  // Each channel scaled so that the mean becomes Target, at most 255. A black colour has no
  // direction to scale along and stays as it is.
  void ScaleToMean(int32_t target) {
    const int32_t mean = Mean();
    // The mean is an integer division, so a near-black such as 1, 1, 0 also stops here, before the
    // division by zero.
    if (mean == 0) return;
    // Scaling 200, 150, 100 (mean 150) to 140 gives 187, 140, 93. When a channel is capped at 255,
    // the resulting mean falls short of the target.
    for (int32_t& c : C) c = int32_t(std::min<int64_t>(Round((long double)c / mean * target), 255));
  }
};

}  // namespace

void Tbitmapeditor::SetWhiteGrayBlackPoints(TBitmap* bitmap, const TInclusiveRect& rect, bool normalize,
                                            bool onlyLuminance, int32_t whiteAmount, int32_t grayAmount,
                                            int32_t blackAmount, TColor white, TColor gray, TColor black) {
  Byte blackPoint[3], grayPoint[3], whitePoint[3];
  PointColour b(black), g(gray), w(white);
  if (normalize && b.Mean() > BE_PointBlackMean) b.ScaleToMean(BE_PointBlackMean);
  if (normalize) {
    if (g.Mean() > BE_PointGrayHigh) g.ScaleToMean(BE_PointGrayHigh);
    if (g.Mean() < BE_PointGrayLow) g.ScaleToMean(BE_PointGrayLow);
  }
  if (normalize && w.Mean() < BE_PointWhiteMean) w.ScaleToMean(BE_PointWhiteMean);
  for (int ch = 0; ch < 3; ++ch) {
    const int32_t bp = blackAmount * b.C[ch] / 100;
    // An amount of 0 gives the neutral 128; 50 with a channel of 160 gives 144. The 30 to 235
    // clamp leaves room for a black point below and a white point above.
    const int32_t gp = std::min(235, std::max(30, (grayAmount * g.C[ch] + (100 - grayAmount) * 128) / 100));
    const int32_t wp = (whiteAmount * w.C[ch] + (100 - whiteAmount) * 255) / 100;
    grayPoint[ch] = Byte(gp);
    // Staying at least one level from grey on both sides keeps the curve's inputs strictly rising.
    blackPoint[ch] = Byte(std::min(gp - 1, bp));
    whitePoint[ch] = Byte(std::max(gp + 1, wp));
  }
  const TCurveDoublePointsarray none;
  if (onlyLuminance) {
    // The weights follow blue, green, red and sum to 100, so points one level apart in each
    // channel stay distinct after the integer division.
    auto lum = [](const Byte* p) { return double((10 * p[0] + 55 * p[1] + 35 * p[2]) / 100); };
    const TCurveDoublePointsarray master = {{lum(blackPoint), 0}, {lum(grayPoint), 128}, {lum(whitePoint), 255}};
    CurvesPerChannel(bitmap, rect, none, none, none, master, 1);
    return;
  }
  TCurveDoublePointsarray curves[3];
  for (int ch = 0; ch < 3; ++ch)
    curves[ch] = {{double(blackPoint[ch]), 0}, {double(grayPoint[ch]), 128}, {double(whitePoint[ch]), 255}};
  // The curves go in as red, green, blue, the reverse of their index order.
  CurvesPerChannel(bitmap, rect, curves[2], curves[1], curves[0], none, 0);
}

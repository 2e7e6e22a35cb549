// Colour balance by tonal range, channel amounts, colour calibration, brightness and tone shifts.
#include <cmath>

#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BELookupRows.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorLoop.h"
#include "platform/vcl/Numeric.h"

// Remaps pixel channels by tonal range, mostly through 256-entry tables that are built first and
// then run over the rectangle's rows. Amounts and tables are indexed in byte order: 0 blue, 1
// green, 2 red. ColorBalance hands its amounts to the parameterless tone functions through this
// shared global, so it must be filled before the tables are built, and overlapping calls would mix
// their amounts. The other methods keep their settings in locals.
TbeColorBalanceState BE_ColorBalanceState;

// Gamma curve with exponent 1.05 / (amount / 255 + 1.05): a positive amount brightens, and 0 and
// 255 stay put while the denominator is positive. Amount 51 gives 1.05 / 1.25 = 0.84, which lifts
// level 64 to about 79.8.
float BE_GammaShift(float amount, float x) {
  if (std::fabs(amount) < 0.01f) return x;
  const long double denom = amount / 255.0L + 1.05L;
  // An amount near -267.75 brings the denominator to zero, which the exponent cannot divide by.
  if (denom == 0) return 0;
  const long double v = Power(std::max(x, 0.0f) / 255.0L, 1.05L / denom) * 255;
  return std::isfinite(v) ? float(v) : 0.0f;  // a failed computation gives 0
}

namespace {

// Channel c moved by its own midtone and all-tone amounts and against those of the other two;
// its shadow and highlight balance moves through the other channels' tables.
float ChannelTone(size_t c, size_t o1, size_t o2, float x) {
  const TbeColorBalanceState& s = BE_ColorBalanceState;
  x = BE_GammaShift(float(s.Midtones[c]), x);
  // The other two channels' midtones act with the opposite sign, so raising red alone also darkens
  // green and blue. Each step takes the previous step's result.
  x = BE_GammaShift(float(-s.Midtones[o1]), x);
  x = BE_GammaShift(float(-s.Midtones[o2]), x);
  x = BE_ToneShift(0, float(-s.Shadows[o1] - s.Shadows[o2]), x);
  x = BE_ToneShift(2, float(-s.Highlights[o1] - s.Highlights[o2]), x);
  x = BE_ToneShift(3, float(s.All[c]), x);
  x = BE_ToneShift(3, float(-s.All[o1]), x);
  x = BE_ToneShift(3, float(-s.All[o2]), x);
  return x;
}

}  // namespace

float BE_ChannelToneR(float x) { return ChannelTone(2, 1, 0, x); }
float BE_ChannelToneG(float x) { return ChannelTone(1, 2, 0, x); }
float BE_ChannelToneB(float x) { return ChannelTone(0, 1, 2, x); }

void Tbitmapeditor::ColorBalance(TBitmap* bitmap, const TInclusiveRect& rect, const TbeChannelArray& all,
                                 const TbeChannelArray& highlights, const TbeChannelArray& midtones,
                                 const TbeChannelArray& shadows) {
  BE_ColorBalanceState.Shadows = shadows;
  BE_ColorBalanceState.Midtones = midtones;
  BE_ColorBalanceState.Highlights = highlights;
  BE_ColorBalanceState.All = all;
  TbeToneTableSet tables;
  PlainFunctionTable(tables[0], BE_ChannelToneB);
  PlainFunctionTable(tables[1], BE_ChannelToneG);
  PlainFunctionTable(tables[2], BE_ChannelToneR);
  IdentityTable(tables[3]);
  ApplyChannelTables(tables, bitmap, rect, 0, false);
}

void Tbitmapeditor::AdjustChannels(TBitmap* bitmap, const TInclusiveRect& rect, bool preserveLuminosity,
                                   const TbeChannelArray& amounts) {
  TbeOpFrame f;
  if (!BeginOp(bitmap, rect, f)) return;
  const int32_t n = f.LastChannel + 1;
  const bool transfer = preserveLuminosity && n >= 3;  // luminance needs three colour channels
  BE_ForEachRow(*this, f, false, [&](int32_t, uint8_t* row) {
    for (uint8_t* p = row + f.X0 * f.BytesPerPixel; p <= row + f.X1 * f.BytesPerPixel; p += f.BytesPerPixel) {
      // Taken before the bytes are overwritten, because the luminance transfer needs both the old
      // and the changed pixel.
      const TbePixelValue old = BE_LoadPixel(p, n);
      for (int32_t j = 0; j < n; ++j) p[j] = Clamp8(p[j] + amounts[size_t(j)]);
      if (transfer) BE_StorePixel(p, BE_TransferLuminance(old, BE_LoadPixel(p, 3)), 3);
    }
  });
}

void Tbitmapeditor::Brightness(TBitmap* bitmap, const TInclusiveRect& rect, Byte /*mode*/, int32_t amount) {
  const TCurveDoublePointsarray none;
  // Only the point at 64 moves, by a fifth of the amount: 100 maps 64 to 84, while both ends stay
  // pinned.
  const TCurveDoublePointsarray master = {{0, 0}, {64, 64 + amount / 5.0}, {255, 255}};
  CurvesPerChannel(bitmap, rect, none, none, none, master, 0);
}

void Tbitmapeditor::CalibrateColor(TBitmap* bitmap, const TInclusiveRect& rect, Byte mode,
                                   const TbeChannelArray& shifts) {
  bool active[3];
  bool any = false;
  for (size_t j = 0; j < 3; ++j) any |= (active[j] = shifts[j] != 0);
  if (!any) return;
  // Tables are filled for active channels only, so the pixel loop must test active before reading
  // one.
  TbeToneTable tables[3];
  for (size_t j = 0; j < 3; ++j)
    if (active[j]) ToneShiftTable(tables[j], shifts[j], mode);
  TbeOpFrame f;
  if (!BeginOp(bitmap, rect, f) || (f.Kind != 2 && f.Kind != 3)) return;
  BE_ForEachRow(*this, f, true, [&](int32_t, uint8_t* row) {
    for (uint8_t* p = row + f.X0 * f.BytesPerPixel; p <= row + f.X1 * f.BytesPerPixel; p += f.BytesPerPixel) {
      int32_t o[3], c[3], d[3];
      for (size_t j = 0; j < 3; ++j) {
        o[j] = p[j];
        // Only half of the table's change is applied. If 100 maps to 120, c is 110 and d is -5, so
        // the other two channels each lose 5.
        c[j] = active[j] ? (o[j] + tables[j][size_t(o[j])]) / 2 : o[j];
        // All three spills are worked out before any is added, so one channel's spill does not
        // feed another's. Division truncates: a change of 1 spills nothing.
        d[j] = (o[j] - c[j]) / 2;
      }
      // Half of each channel's change spills the other way into the other two channels.
      c[1] = Clamp8(c[1] + d[0]);
      c[2] = Clamp8(c[2] + d[0]);
      c[0] = Clamp8(c[0] + d[1]);
      c[2] = Clamp8(c[2] + d[1]);
      c[0] = Clamp8(c[0] + d[2]);
      c[1] = Clamp8(c[1] + d[2]);
      // Every channel has been clamped by now, so narrowing to bytes loses nothing.
      TbePixelValue now = BE_PixelFromBytes(Byte(c[0]), Byte(c[1]), Byte(c[2]));
      if (mode == 3) now = BE_TransferLuminance(BE_PixelFromBytes(Byte(o[0]), Byte(o[1]), Byte(o[2])), now);
      BE_StorePixel(p, now, 3);
    }
  });
}

void Tbitmapeditor::ToneShift(TBitmap* bitmap, const TInclusiveRect& rect, Byte kind, int32_t amount) {
  if (!bitmap || amount == 0) return;
  TbeToneTable table;
  ToneShiftTable(table, amount, kind);
  ApplyTable(table, bitmap, rect);
}

void Tbitmapeditor::ToneShiftChannels(TBitmap* bitmap, const TInclusiveRect& rect, Byte kind,
                                      const TbeChannelArray& amounts) {
  if (amounts[0] == 0 && amounts[1] == 0 && amounts[2] == 0 && amounts[3] == 0) return;
  TbeOpFrame f;
  if (!BeginOp(bitmap, rect, f)) return;
  TbeToneTable tables[3];
  const TbeToneTable* t[4] = {&tables[0], &tables[1], &tables[2], &tables[2]};
  // Unlike in CalibrateColor, a zero amount still needs a filled table, since the lookup is given
  // one for each channel.
  for (size_t j = 0; j < 3; ++j) {
    if (amounts[j] != 0)
      ToneShiftTable(tables[j], amounts[j], kind);
    else
      IdentityTable(tables[j]);
  }
  BE_LookupFrame(*this, f, t, true);
}

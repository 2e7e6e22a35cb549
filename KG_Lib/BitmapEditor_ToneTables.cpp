// Table builders of the tone corrections: they fill the caller's memory and touch no bitmap.
#include <array>
#include <cmath>
#include <cstdlib>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditor_PresetCurves.h"
#include "platform/vcl/Numeric.h"

// Clipping comes before rounding, so Round sees only values strictly between 0 and 255, and
// infinities end at 0 or 255.
uint8_t BE_RoundToByte(long double v) {
  if (!(v > 0)) return 0;  // NaN too
  if (v >= 255) return 255;
  return uint8_t(Round(v));
}

namespace {
// Rounds to an integer far from any overflow, for intermediates that exotic parameters could blow up.
int64_t RoundBounded(long double v) {
  // NaN fails both comparisons below, so it needs its own test. The 1e12 cap leaves UnsharpTable
  // room to add a level in 64 bits.
  if (std::isnan(v)) return 0;
  if (v > 1e12L) return int64_t(1e12);
  if (v < -1e12L) return -int64_t(1e12);
  return Round(v);
}
}  // namespace

// Does not clip; ToneShiftTable does. With amount 51, level 100 becomes 131 for kind 0 (a fifth of
// the way to 255), 120 for kind 2 and 151 for kind 3. Kind 1 keeps 0 and 255 in place and moves
// the middle most, by about half the amount.
float BE_ToneShift(uint8_t kind, float amount, float x) {
  if (std::fabs(amount) < 0.01f) return x;
  const long double a = amount, v = x;
  switch (kind) {
    case 0: return float(v + (255 - v) * a / 255);
    case 1: return float((255 * v + (255 - v) * 2 * a * v / 255) / 255);
    case 2: return float(v + v * a / 255);
    case 3: return float(v + a);
    default: return x;
  }
}

void Tbitmapeditor::IdentityTable(TbeToneTable& table) {
  for (int i = 0; i < 256; ++i) table[size_t(i)] = uint8_t(i);
}

// Raises the level, as a fraction of 255, to the power a / b: a ratio of 2 turns 128 into 64.
void Tbitmapeditor::GammaTable(TbeToneTable& table, float a, float b) {
  const float e = a / b;
  for (int i = 0; i < 256; ++i) table[size_t(i)] = BE_RoundToByte(Power(i / 255.0L, e) * 255);
}

void Tbitmapeditor::ToneShiftTable(TbeToneTable& table, int32_t amount, Byte kind) {
  for (int i = 0; i < 256; ++i) table[size_t(i)] = BE_RoundToByte(BE_ToneShift(kind, float(amount), float(i)));
}

// Entry [r * 256 + c] is r moved away from c by amount / 255 of their difference: r 100, c 80 and
// amount 128 give 110.
void Tbitmapeditor::SpreadTable(TbeToneTable2D& table, int32_t amount) {
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c) {
      const int64_t v = r + int64_t(r - c) * amount / 255;  // 64 bits: no overflow for any Amount
      table[size_t(r * 256 + c)] = uint8_t(v > 255 ? 255 : (v < 0 ? 0 : v));
    }
}

void Tbitmapeditor::ShadowHighlightTable(TbeToneTable& table, int32_t amount) {
  for (int i = 0; i < 256; ++i) table[size_t(i)] = BE_RoundToByte(BE_ShadowHighlightCurve(float(amount), float(i)));
}

void Tbitmapeditor::ShadowsDarkTable(TbeToneTable& table, int32_t amount) {
  for (int i = 0; i < 256; ++i) table[size_t(i)] = BE_RoundToByte(BE_MixCurveShadowsDark(float(amount), float(i)));
}

void Tbitmapeditor::ShadowsLightTable(TbeToneTable& table, int32_t amount) {
  for (int i = 0; i < 256; ++i) table[size_t(i)] = BE_RoundToByte(BE_MixCurveShadowsLight(float(amount), float(i)));
}

void Tbitmapeditor::FineTuningTable(TbeToneTable& table, int32_t shadows, int32_t highlights, float x, float e) {
  const float exponent = x / e;
  for (int i = 0; i < 256; ++i) {
    // Each stage rounds to a byte before the next one reads it, so swapping the stages changes the
    // table.
    int t = BE_RoundToByte(Power(i / 255.0L, exponent) * 255);
    t = BE_RoundToByte(BE_MixCurveShadowsLight(float(highlights), float(t)));
    table[size_t(i)] = BE_RoundToByte(BE_MixCurveShadowsDark(float(shadows), float(t)));
  }
}

void Tbitmapeditor::LevelsTable(TbeToneTable& table, int32_t low, int32_t high) {
  // Equal ends would divide by zero. With low 50 and high 200, level 80 becomes 30 * 255 / 150 =
  // 51.
  if (high == low) high = low + 1;
  for (int i = 0; i < 256; ++i)
    table[size_t(i)] = BE_RoundToByte((long double)(int64_t(i - low) * 255) / (long double)(int64_t(high) - low));
}

void Tbitmapeditor::UnsharpTable(TbeToneTable2D& table, int32_t power, int32_t lighten, int32_t darken,
                                 int32_t soften, float base) {
  const float e = float(1.7L - power / 100.0L);
  const float g = float(Power(base, e));
  // A gain stops at 0, so a strongly negative lighten or darken switches its side off instead of
  // reversing it.
  const float gainUp = float(std::max<long double>((lighten / 50.0L + 1) * g, 0));
  const float gainDown = float(std::max<long double>((darken / 50.0L + 1) * g, 0));
  const long double d = 4.0L * soften + 255;
  // The mask's size depends on the distance of the two levels alone: one power per distance.
  std::array<int64_t, 256> lift;
  for (int k = 0; k < 256; ++k) lift[size_t(k)] = RoundBounded(Power(k / d, e) * 255);
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c) {
      const int64_t m = c < r ? lift[size_t(r - c)] : -lift[size_t(c - r)];
      // The sign of m picks the gain. With power 70, soften 0, base 1 and no lighten or darken, r
      // 100 against c 80 gives 120, and r 80 against c 100 gives 60.
      const int64_t v = r + (m > 0 ? RoundBounded(m * (long double)gainUp) : RoundBounded(m * (long double)gainDown));
      table[size_t(r * 256 + c)] = uint8_t(v > 255 ? 255 : (v < 0 ? 0 : v));
    }
}

// The number of points is not checked here; CurvesPerChannel sends curves of fewer than two points
// to IdentityTable instead.
void Tbitmapeditor::CurveTable(TbeToneTable& table, const TCurveDoublePointsarray& points) {
  TCurveDSplinevector spline;
  RGBCurvesmath_BuildSpline(spline, points);
  for (int i = 0; i < 256; ++i)
    table[size_t(i)] = uint8_t(RGBCurvesmath_SplineValueByte(spline, points, i, 0.15f, 0.65f));
}

void Tbitmapeditor::MultiplyTable(TbeToneTable& table, double factor) {
  for (int i = 0; i < 256; ++i) table[size_t(i)] = BE_RoundToByte((long double)i * factor);
}

void Tbitmapeditor::FunctionTable(TbeToneTable& table, const TbeToneMethod& method) {
  if (!method) {
    IdentityTable(table);
    return;
  }
  for (int i = 0; i < 256; ++i) table[size_t(i)] = BE_RoundToByte(method(float(i)));
}

void Tbitmapeditor::PlainFunctionTable(TbeToneTable& table, TbeToneFunction fn) {
  // The null test must come before the wrapping: a method holding the lambda is never empty, so
  // FunctionTable could not notice a null fn.
  if (!fn) {
    IdentityTable(table);
    return;
  }
  FunctionTable(table, [fn](float x) { return fn(x); });
}

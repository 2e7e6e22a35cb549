/*
 * Evaluates fixed tone curves for single values, held as splines built from tables of control
 * points. The first call to a curve builds all the splines together; later calls only look up
 * their spline and evaluate it. The mixes combine the two lift curves by a fixed weight, while the
 * amount-driven functions move the input toward a curve. Results are returned unclamped, so a
 * caller that needs bytes has to limit them.
 */
#include "KG_Lib/BitmapEditor_PresetCurves.h"

#include <cmath>

#include "KG_Lib/RGBCurvesmath.h"

namespace {

// The names index both the point table and the splines, so their order must match the table's
// rows, and CurveCount must stay last.
enum PresetCurve { Brighten, Soften, ShadowsDark, ShadowsLight, LiftA, LiftB, HighlightsDown, StrongLift, CurveCount };

struct PresetSplines {
  TCurveDSplinevector Splines[CurveCount];
  PresetSplines() {
    static const TCurveDoublePointsarray points[CurveCount] = {
        {{0, 0}, {30.269783, 58.908226}, {127.5, 127.5}, {205.467621, 171.075943}, {255, 255}},
        {{0, 0}, {23.629343, 16.008968}, {74.826256, 51.457397}, {123.069496, 126.928253},
         {178.204636, 216.121078}, {233.339767, 246.995514}, {255, 255}},
        {{0, 0}, {29.69178, 8.25}, {59.38356, 24.75}, {93.44178, 57.75}, {153.698624, 153}, {170.291092, 171},
         {192, 192}, {217, 217}, {255, 255}},
        {{0, 0}, {22.705479, 23.25}, {38.424656, 39.75}, {65.496574, 65.25}, {96.934929, 99}, {134, 163},
         {172, 214}, {205, 238}, {255, 255}},
        {{0, 0}, {10.830116, 23.282608}, {26.583012, 63.195652}, {45.289574, 113.086952},
         {64.980698, 155.217392}, {205.775314, 255}, {255, 255}},
        {{0, 0}, {31.24506, 103.291138}, {54.426876, 151.708862}, {154.209488, 255}, {255, 255}},
        {{0, 0}, {136, 10}, {189.48616, 61.962616}, {255, 255}},
        {{0, 0}, {32.903225, 58.698112}, {66.720428, 132.79245}, {106.935486, 192.452835}, {160, 217}, {255, 255}},
    };
    for (int i = 0; i < CurveCount; ++i) RGBCurvesmath_BuildSpline(Splines[i], points[i]);
  }
};

// Built once on first use and constant afterwards, so any thread may read them.
const PresetSplines& Presets() {
  static const PresetSplines presets;
  return presets;
}

inline float Eval(PresetCurve c, float x) { return float(RGBCurvesmath_SplineValue(Presets().Splines[c], x)); }

inline float LiftMix(long double w, float x) {
  return float(w * BE_CurveLiftA(x) + (1 - w) * BE_CurveLiftB(x));
}

}  // namespace

float BE_CurveBrighten(float x) { return Eval(Brighten, x); }
float BE_CurveSoften(float x) { return Eval(Soften, x); }
float BE_CurveShadowsDark(float x) { return Eval(ShadowsDark, x); }
float BE_CurveShadowsLight(float x) { return Eval(ShadowsLight, x); }
float BE_CurveLiftA(float x) { return Eval(LiftA, x); }
float BE_CurveLiftB(float x) { return Eval(LiftB, x); }
float BE_CurveHighlightsDown(float x) { return Eval(HighlightsDown, x); }
float BE_CurveStrongLift(float x) { return Eval(StrongLift, x); }

float BE_CurveMix25(float x) { return LiftMix(0.25L, x); }
float BE_CurveMix35(float x) { return LiftMix(0.35L, x); }
float BE_CurveMix55(float x) { return LiftMix(0.55L, x); }
float BE_CurveMix72(float x) { return LiftMix(0.72L, x); }
float BE_CurveMix80(float x) { return LiftMix(0.80L, x); }

// The square root makes small amounts count for more: 8 gives a weight of 0.25 and 32 gives 0.5.
// With 32, an x of 178.2 goes halfway to the curve's 216.1, about 197.2.
float BE_ShadowHighlightCurve(float amount, float x) {
  if (amount == 0) return x;
  const float w = float(std::sqrt(std::fabs((long double)amount) / 128));
  const float v = amount > 0 ? BE_CurveSoften(x) : BE_CurveBrighten(x);
  return float((long double)w * v + (1 - (long double)w) * x);
}

// Amount 0 returns x and 255 the curve's value. With 51, a fifth of the way, 93.44 moves toward
// 57.75 and gives about 86.3. Amounts outside 0..255 extrapolate.
float BE_MixCurveShadowsDark(float amount, float x) {
  return float(((long double)BE_CurveShadowsDark(x) * amount + (long double)x * (255 - (long double)amount)) / 255);
}

float BE_MixCurveShadowsLight(float amount, float x) {
  return float(((long double)BE_CurveShadowsLight(x) * amount + (long double)x * (255 - (long double)amount)) / 255);
}

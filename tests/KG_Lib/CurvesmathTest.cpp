/*
 * Control points are turned into one cubic per segment by RGBCurvesmath_BuildSpline and the curve
 * is then read in three ways: as the plain spline, mixed with the straight line between the
 * points, or as a limited byte. The mixing functions need the same points again beside the spline,
 * so the two must belong together. Expected values come from hand calculation or from properties a
 * natural spline must have. The last test covers the fixed preset curves, which take only a level,
 * and the functions that blend them by an amount.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KG_Lib/BitmapEditor_PresetCurves.h"
#include "KG_Lib/RGBCurvesmath.h"

namespace {
// Segment i is A + B h + C h^2 + D h^3, with h measured from the X of point i.
TCurveDSplinevector Build(const TCurveDoublePointsarray& pts) {
  TCurveDSplinevector s;
  RGBCurvesmath_BuildSpline(s, pts);
  return s;
}
}  // namespace

TEST(Curvesmath, TwoPointsGiveTheIdentity) {
  const TCurveDoublePointsarray pts = {{0, 0}, {255, 255}};
  const auto s = Build(pts);
  EXPECT_DOUBLE_EQ(s[0].SplineB, 1.0);
  EXPECT_EQ(s[0].SplineC, 0.0);
  EXPECT_EQ(s[0].SplineD, 0.0);
  // The spline and the straight segment are the same line here, so the mixing shares cannot change
  // the result.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(RGBCurvesmath_SplineValueByte(s, pts, i, 0.15f, 0.65f), i);
}

TEST(Curvesmath, NaturalSplineMatchesHandSolution) {
  // Through (0,0), (1,1), (2,0): M1 = -3, so on [0,1] y = 1.5 t - 0.5 t^3.
  const auto s = Build({{0, 0}, {1, 1}, {2, 0}});
  // 1.5 x 0.5 - 0.5 x 0.125 = 0.6875, and the points are symmetric about 1, so 1.5 gives the same.
  EXPECT_DOUBLE_EQ(RGBCurvesmath_SplineValue(s, 0.5), 0.6875);
  EXPECT_DOUBLE_EQ(RGBCurvesmath_SplineValue(s, 1.5), 0.6875);
  EXPECT_DOUBLE_EQ(RGBCurvesmath_SplineValue(s, 1.0), 1.0);
}

TEST(Curvesmath, SplineIsSmoothAtInteriorKnotsAndLinearDataStaysLinear) {
  // The gaps are uneven on purpose of the check, from 1 to 125, so each segment's own width has to
  // enter the equations.
  const TCurveDoublePointsarray pts = {{0, 5}, {17, 80}, {40, 60}, {41, 62}, {130, 200}, {255, 250}};
  const auto s = Build(pts);
  for (size_t i = 1; i + 1 < pts.size(); ++i) {
    const double h = pts[i].X - pts[i - 1].X;
    const auto& a = s[i - 1];
    // Segment i - 1 is evaluated at its far end, where value, slope and curvature must meet those
    // at the start of segment i.
    EXPECT_NEAR(a.SplineA + h * (a.SplineB + h * (a.SplineC + h * a.SplineD)), pts[i].Y, 1e-9) << i;
    EXPECT_NEAR(a.SplineB + 2 * a.SplineC * h + 3 * a.SplineD * h * h, s[i].SplineB, 1e-9) << "slope at " << i;
    // Both sides are half the second derivative, which is 2C + 6Dh.
    EXPECT_NEAR(a.SplineC + 3 * a.SplineD * h, s[i].SplineC, 1e-9) << "curvature at " << i;
  }
  EXPECT_NEAR(s[4].SplineC + 3 * s[4].SplineD * 125, 0.0, 1e-9) << "natural end";
  const auto line = Build({{0, 0}, {10, 20}, {30, 60}, {255, 510}});
  for (double x : {3.0, 17.5, 100.0}) EXPECT_NEAR(RGBCurvesmath_SplineValue(line, x), 2 * x, 1e-9);
}

TEST(Curvesmath, CurveValueMixesSplineWithStraightSegment) {
  const TCurveDoublePointsarray pts = {{0, 0}, {128, 200}, {255, 255}};
  const auto s = Build(pts);
  // At a control point the spline and the straight line agree, so any mix gives 200.
  EXPECT_EQ(RGBCurvesmath_SplineValueByte(s, pts, 128, 0.15f, 0.65f), 200);
  const double x = 64, spline = RGBCurvesmath_SplineValue(s, x), straight = 100;
  // Shares of 0 leave the pure spline and shares of 1 the straight line, which at 64 is 200 x 64 /
  // 128 = 100.
  EXPECT_DOUBLE_EQ(RGBCurvesmath_CurveValue(s, pts, x, 0, 0), spline);
  EXPECT_NEAR(RGBCurvesmath_CurveValue(s, pts, x, 1, 1), straight, 1e-9);
  // Segment length sqrt(128^2 + 200^2) = 237.45 of 255: the straight share is 0.15 g + 0.65 (1 - g).
  const double g = std::sqrt(128.0 * 128 + 200 * 200) / 255, share = 0.15 * g + 0.65 * (1 - g);
  EXPECT_NEAR(RGBCurvesmath_CurveValue(s, pts, x, 0.15f, 0.65f), (1 - share) * spline + share * straight, 1e-4);
  // The first segment is about 324 long, more than 255, so g is limited to 1.
  const TCurveDoublePointsarray longSeg = {{0, 0}, {255, 200}, {300, 255}};
  const auto ls = Build(longSeg);
  EXPECT_NEAR(RGBCurvesmath_CurveValue(ls, longSeg, 100, 0.15f, 0.65f),
              0.85 * RGBCurvesmath_SplineValue(ls, 100) + 0.15 * 100 * 200 / 255.0, 1e-4) << "g = 1: LongShare";
  // On the second segment the result lies between the spline and the straight line.
  const double v = RGBCurvesmath_CurveValue(s, pts, 200, 0.15f, 0.65f);
  const double sp = RGBCurvesmath_SplineValue(s, 200), st = 200 + 72 * 55.0 / 127;
  EXPECT_GE(v, std::min(sp, st) - 1e-9);
  EXPECT_LE(v, std::max(sp, st) + 1e-9);
}

TEST(Curvesmath, EndsAndDegenerateInput) {
  const TCurveDoublePointsarray pts = {{10, 300}, {200, -20}};
  const auto s = Build(pts);
  // Outside the points the nearest end's Y is held, without a limit; only the byte form below
  // brings 300 to 255 and -20 to 0.
  EXPECT_EQ(RGBCurvesmath_SplineValue(s, 0), 300);
  EXPECT_EQ(RGBCurvesmath_SplineValue(s, 250), -20);
  EXPECT_EQ(RGBCurvesmath_SplineValueByte(s, pts, 0, 0.15f, 0.65f), 255);
  EXPECT_EQ(RGBCurvesmath_SplineValueByte(s, pts, 250, 0.15f, 0.65f), 0);

  const TCurveDoublePointsarray one = {{100, 100}};
  const auto single = Build(one);
  ASSERT_EQ(single.size(), 1u);
  // One point makes no segment, so the curve is 0 even at that point's own X.
  for (double x : {0.0, 100.0, 255.0}) EXPECT_EQ(RGBCurvesmath_CurveValue(single, one, x, 0.15f, 0.65f), 0);

  // Equal x values must not poison the curve with NaN.
  const TCurveDoublePointsarray dup = {{0, 0}, {100, 90}, {100, 120}, {255, 255}};
  // The middle segment has width 0, which must not end in a division by zero.
  const auto d = Build(dup);
  for (int i = 0; i < 256; ++i) {
    ASSERT_TRUE(std::isfinite(RGBCurvesmath_CurveValue(d, dup, i, 0.15f, 0.65f))) << i;
    ASSERT_TRUE(std::isfinite(RGBCurvesmath_SplineValue(d, i))) << i;
  }
}

TEST(PresetCurves, EndPointsFixedPointsAndMixes) {
  using Fn = float (*)(float);
  const Fn curves[] = {BE_CurveBrighten, BE_CurveSoften, BE_CurveShadowsDark, BE_CurveShadowsLight,
                       BE_CurveLiftA, BE_CurveLiftB, BE_CurveHighlightsDown, BE_CurveStrongLift,
                       BE_CurveMix25, BE_CurveMix35, BE_CurveMix55, BE_CurveMix72, BE_CurveMix80};
  for (Fn f : curves) {
    EXPECT_EQ(f(0), 0);
    EXPECT_EQ(f(255), 255);
    EXPECT_EQ(f(-3), 0);
    EXPECT_EQ(f(300), 255);
  }
  EXPECT_FLOAT_EQ(BE_CurveBrighten(127.5f), 127.5f);
  EXPECT_NEAR(BE_CurveSoften(123.069496f), 126.928253f, 1e-3);
  EXPECT_NEAR(BE_CurveHighlightsDown(136), 10, 1e-3);
  EXPECT_GT(BE_CurveLiftB(200), 255) << "between the points the spline is not limited";
  for (float x : {10.0f, 60.0f, 128.0f, 200.0f}) {
    // An amount of 128 gives the softening curve in full, -32 lies half way from x to the
    // brightening curve, and 0 keeps x.
    EXPECT_FLOAT_EQ(BE_ShadowHighlightCurve(128, x), BE_CurveSoften(x));
    EXPECT_NEAR(BE_ShadowHighlightCurve(-32, x), (x + BE_CurveBrighten(x)) / 2, 1e-4);
    EXPECT_FLOAT_EQ(BE_ShadowHighlightCurve(0, x), x);
    // These blends run from x at 0 to the full curve at 255.
    EXPECT_NEAR(BE_MixCurveShadowsDark(0, x), x, 1e-4);
    EXPECT_NEAR(BE_MixCurveShadowsDark(255, x), BE_CurveShadowsDark(x), 1e-4);
    EXPECT_NEAR(BE_MixCurveShadowsLight(255, x), BE_CurveShadowsLight(x), 1e-4);
    const float a = BE_CurveLiftA(x), b = BE_CurveLiftB(x), m = BE_CurveMix55(x);
    // A blend of two curves must lie between them; the margin allows for float rounding.
    EXPECT_GE(m, std::min(a, b) - 1e-3f);
    EXPECT_LE(m, std::max(a, b) + 1e-3f);
  }
}

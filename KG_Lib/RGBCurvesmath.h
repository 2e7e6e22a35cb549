#pragma once
// Tone curves: a natural cubic spline through control points, and its evaluation mixed with the
// straight segments between the points so that closely spaced points do not overshoot.
#include <cstdint>
#include <vector>

#include "platform/vcl/Types.h"

struct TCurveDoublePoint {
  double X = 0;
  double Y = 0;
};
// x strictly increasing; a curve has at least two points.
using TCurveDoublePointsarray = std::vector<TCurveDoublePoint>;

// One record per control point; the coefficients are those of the segment starting at the point:
// SplineA + SplineB t + SplineC t^2 + SplineD t^3 with t = x - SplineX.
struct TCurveDSpline {
  double SplineA = 0;
  double SplineB = 0;
  double SplineC = 0;
  double SplineD = 0;
  double SplineX = 0;
};
using TCurveDSplinevector = std::vector<TCurveDSpline>;

using TCurvepointsarray = std::vector<TPoint>;
using TCurveDvector = std::vector<double>;

void RGBCurvesmath_BuildSpline(TCurveDSplinevector& spline, const TCurveDoublePointsarray& points);
// The plain spline; before the first point its y, after the last point its y.
double RGBCurvesmath_SplineValue(const TCurveDSplinevector& spline, double x);
// The spline mixed with the straight segment that holds X. LongShare is the straight line's share
// on a segment 255 or more long, ShortShare its share as the length tends to 0.
double RGBCurvesmath_CurveValue(const TCurveDSplinevector& spline, const TCurveDoublePointsarray& points, double x,
                                float longShare, float shortShare);
double RGBCurvesmath_BlendedSegmentValue(const TCurveDSplinevector& spline, const TCurveDoublePoint& p1,
                                         const TCurveDoublePoint& p2, double x, double scale, float longShare,
                                         float shortShare);
// RGBCurvesmath_CurveValue rounded (ties to even) and limited to 0..255.
int32_t RGBCurvesmath_SplineValueByte(const TCurveDSplinevector& spline, const TCurveDoublePointsarray& points,
                                      double x, float longShare, float shortShare);

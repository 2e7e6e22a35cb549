#include "KG_Lib/RGBCurvesmath.h"

#include <cmath>

#include "platform/vcl/Numeric.h"

namespace {
// Points that share an x (callers keep them apart, but one may slip through) would divide by
// zero; such a step counts as flat so the spline stays finite.
inline double SafeDiv(double a, double b) { return b == 0 ? 0.0 : a / b; }
}  // namespace

void RGBCurvesmath_BuildSpline(TCurveDSplinevector& spline, const TCurveDoublePointsarray& points) {
  const size_t count = points.size();
  spline.assign(count, TCurveDSpline{});
  if (count < 2) return;
  const size_t n = count - 1;

  // Second derivatives M_0..M_n of the natural spline (M_0 = M_n = 0): the tridiagonal system
  // p_i M_(i-1) + 2 M_i + q_i M_(i+1) = d_i, forward elimination then back substitution.
  std::vector<double> m(count, 0.0), cp(count, 0.0), dp(count, 0.0);
  for (size_t i = 1; i < n; ++i) {
    const double h0 = points[i].X - points[i - 1].X;
    const double h1 = points[i + 1].X - points[i].X;
    const double p = SafeDiv(h0, h0 + h1);
    const double q = SafeDiv(h1, h0 + h1);
    const double d = SafeDiv(6.0 * (SafeDiv(points[i + 1].Y - points[i].Y, h1) -
                                    SafeDiv(points[i].Y - points[i - 1].Y, h0)),
                             h0 + h1);
    const double denom = 2.0 - p * cp[i - 1];  // at least 1 for increasing x: p + q = 1 and cp < 1
    cp[i] = SafeDiv(q, denom);
    dp[i] = SafeDiv(d - p * dp[i - 1], denom);
  }
  for (size_t i = n - 1; i >= 1; --i) m[i] = dp[i] - cp[i] * m[i + 1];

  for (size_t i = 0; i < n; ++i) {
    const double h = points[i + 1].X - points[i].X;
    TCurveDSpline& s = spline[i];
    s.SplineD = SafeDiv(m[i + 1] - m[i], h) / 6.0;
    s.SplineC = m[i] / 2.0;
    s.SplineB = SafeDiv(points[i + 1].Y - points[i].Y, h) - h * (s.SplineD * h + s.SplineC);
  }
  for (size_t i = 0; i < count; ++i) {
    spline[i].SplineA = points[i].Y;
    spline[i].SplineX = points[i].X;
  }
}

double RGBCurvesmath_SplineValue(const TCurveDSplinevector& spline, double x) {
  if (spline.empty()) return 0.0;
  const size_t n = spline.size() - 1;
  if (x <= spline[0].SplineX) return spline[0].SplineA;
  if (x >= spline[n].SplineX) return spline[n].SplineA;
  // The first record k (1..n) with x <= its x.
  size_t lo = 1, hi = n;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (x <= spline[mid].SplineX)
      hi = mid;
    else
      lo = mid + 1;
  }
  const TCurveDSpline& s = spline[lo - 1];
  const double t = x - s.SplineX;
  return ((s.SplineD * t + s.SplineC) * t + s.SplineB) * t + s.SplineA;
}

double RGBCurvesmath_BlendedSegmentValue(const TCurveDSplinevector& spline, const TCurveDoublePoint& p1,
                                         const TCurveDoublePoint& p2, double x, double scale, float longShare,
                                         float shortShare) {
  const long double s = RGBCurvesmath_SplineValue(spline, x);
  long double l;
  if (p2.X != p1.X)
    l = p1.Y + (x - p1.X) * ((long double)p2.Y - p1.Y) / ((long double)p2.X - p1.X);
  else
    l = ((long double)p1.Y + p2.Y) / 2;
  const long double dy = (long double)p2.Y - p1.Y, dx = (long double)p2.X - p1.X;
  const float g = float(std::min<long double>(1, std::sqrt(dy * dy + dx * dx) / scale));
  // The spline's weight: long segments keep more of the spline than short ones.
  const float w = float((1 - (long double)longShare) * g + (1 - (long double)g) * (1 - (long double)shortShare));
  return double(w * s + (1 - (long double)w) * l);
}

double RGBCurvesmath_CurveValue(const TCurveDSplinevector& spline, const TCurveDoublePointsarray& points, double x,
                                float longShare, float shortShare) {
  if (points.size() < 2 || x <= points.front().X || x >= points.back().X)
    return RGBCurvesmath_SplineValue(spline, x);
  for (size_t j = 0; j + 1 < points.size(); ++j)
    if (points[j].X <= x && x <= points[j + 1].X)
      return RGBCurvesmath_BlendedSegmentValue(spline, points[j], points[j + 1], x, 255, longShare, shortShare);
  return RGBCurvesmath_SplineValue(spline, x);  // x values out of order: no segment holds X
}

int32_t RGBCurvesmath_SplineValueByte(const TCurveDSplinevector& spline, const TCurveDoublePointsarray& points,
                                      double x, float longShare, float shortShare) {
  const double v = RGBCurvesmath_CurveValue(spline, points, x, longShare, shortShare);
  if (!(v > 0)) return 0;  // NaN too
  if (v >= 255) return 255;
  return int32_t(Round(v));
}

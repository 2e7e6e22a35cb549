/*
 * Warps one picture into a four-cornered area of another by working backwards from the target.
 * Transform_Projective builds the matrix from the unit square to the corners, inverts it, then
 * takes each target pixel back to a point (u, v) in the square. Points inside it are scaled to
 * source pixel positions and handed to Sample, which writes one four-byte pixel. Both matrix steps
 * can fail, and they run before the first write.
 */
#include "platform/vcl/Bitmap32.h"

#include <array>
#include <cmath>

#include "platform/vcl/Bitmap.h"
#include "platform/vcl/SysUtils.h"

void TBitmap32::SetSize(int32_t width, int32_t height) {
  // Checked before a member changes, so a refused size leaves the old picture in place.
  if (width < 0 || height < 0 || int64_t(width) * height * 4 > KG_MaxBitmapBytes)
    throw EOutOfResources(QStringLiteral("Not enough storage is available to process this command"));
  W = width;
  H = height;
  Bits.assign(size_t(width) * size_t(height) * 4, 0);
}

namespace {

using TMatrix = std::array<std::array<double, 3>, 3>;

// The square (0, 0) - (1, 1) onto the quadrilateral (Heckbert's square-to-quad mapping), as a
// matrix applied to (u, v, 1) with the result divided by its third element.
bool SquareToQuad(const TFloatPoint q[4], TMatrix& m) {
  const double sx = q[0].X - q[1].X + q[2].X - q[3].X;
  const double sy = q[0].Y - q[1].Y + q[2].Y - q[3].Y;
  double g = 0, h = 0;
  // Both sums are 0 for a parallelogram, where g and h stay 0 and the mapping is affine. Corners
  // (0,0), (4,0), (4,2), (0,2) give rows 4 0 0, 0 2 0 and 0 0 1.
  if (sx != 0 || sy != 0) {
    const double dx1 = q[1].X - q[2].X, dx2 = q[3].X - q[2].X;
    const double dy1 = q[1].Y - q[2].Y, dy2 = q[3].Y - q[2].Y;
    const double det = dx1 * dy2 - dx2 * dy1;
    // Zero when corners 1, 2 and 3 lie on one line.
    if (det == 0) return false;
    g = (sx * dy2 - dx2 * sy) / det;
    h = (dx1 * sy - sx * dy1) / det;
  }
  m = {{{q[1].X - q[0].X + g * q[1].X, q[3].X - q[0].X + h * q[3].X, q[0].X},
        {q[1].Y - q[0].Y + g * q[1].Y, q[3].Y - q[0].Y + h * q[3].Y, q[0].Y},
        {g, h, 1}}};
  return true;
}

bool Invert(const TMatrix& m, TMatrix& r) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // Also catches a parallelogram flattened to a line, which skips the test in SquareToQuad.
  if (std::fabs(det) < 1e-12) return false;
  // Transposed cofactors over the determinant; r must not be m, which is still read while r fills.
  r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  return true;
}

// Catmull-Rom weights for a fraction t.
std::array<double, 4> CubicWeights(double t) {
  // For t = 0.5 the weights are -0.0625, 0.5625, 0.5625, -0.0625: they sum to 1, but the negative
  // ones can push a result outside 0..255, hence ClampByte.
  const double t2 = t * t, t3 = t2 * t;
  return {(-t3 + 2 * t2 - t) / 2, (3 * t3 - 5 * t2 + 2) / 2, (-3 * t3 + 4 * t2 + t) / 2, (t3 - t2) / 2};
}

uint8_t ClampByte(double v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : std::nearbyint(v))); }

void Sample(const TBitmap32& s, double u, double v, TResampler32 kind, uint8_t* out) {
  const int32_t w = s.Width(), h = s.Height();
  auto px = [&](int32_t x, int32_t y) {
    // Neighbours beyond an edge repeat the edge pixel.
    return s.ScanLine(std::clamp(y, 0, h - 1)) + std::clamp(x, 0, w - 1) * 4;
  };
  if (kind == rs32Nearest) {
    const uint8_t* p = px(int32_t(std::nearbyint(u)), int32_t(std::nearbyint(v)));
    for (int c = 0; c < 4; ++c) out[c] = p[c];
    return;
  }
  // floor, not truncation, keeps fx and fy from going negative when u or v is slightly below 0.
  const int32_t x0 = int32_t(std::floor(u)), y0 = int32_t(std::floor(v));
  const double fx = u - x0, fy = v - y0;
  if (kind == rs32Linear) {
    const uint8_t *a = px(x0, y0), *b = px(x0 + 1, y0), *c = px(x0, y0 + 1), *d = px(x0 + 1, y0 + 1);
    for (int k = 0; k < 4; ++k)
      out[k] = ClampByte((a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (c[k] * (1 - fx) + d[k] * fx) * fy);
    return;
  }
  const std::array<double, 4> wx = CubicWeights(fx), wy = CubicWeights(fy);
  double acc[4] = {0, 0, 0, 0};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const uint8_t* p = px(x0 - 1 + i, y0 - 1 + j);
      const double weight = wx[size_t(i)] * wy[size_t(j)];
      for (int k = 0; k < 4; ++k) acc[k] += p[k] * weight;
    }
  for (int k = 0; k < 4; ++k) out[k] = ClampByte(acc[k]);
}

}  // namespace

bool Transform_Projective(const TBitmap32& Source, TBitmap32& Target, const TFloatPoint Corners[4],
                          TResampler32 Resampler) {
  // An empty source would give the clamps in Sample an upper bound of -1.
  if (Source.Empty() || Target.Empty()) return false;
  TMatrix forward, inverse;
  if (!SquareToQuad(Corners, forward) || !Invert(forward, inverse)) return false;
  // With width 5, u = 0.5 gives column 2 and u = 1 the last column, 4.
  const double sw = Source.Width() - 1, sh = Source.Height() - 1;
  constexpr double eps = 1e-9;
  for (int32_t y = 0; y < Target.Height(); ++y) {
    uint8_t* row = Target.ScanLine(y);
    for (int32_t x = 0; x < Target.Width(); ++x) {
      const double z = inverse[2][0] * x + inverse[2][1] * y + inverse[2][2];
      if (z == 0) continue;
      const double u = (inverse[0][0] * x + inverse[0][1] * y + inverse[0][2]) / z;
      const double v = (inverse[1][0] * x + inverse[1][1] * y + inverse[1][2]) / z;
      // The tolerance keeps border pixels that rounding puts just outside.
      if (u < -eps || v < -eps || u > 1 + eps || v > 1 + eps) continue;
      // Replaces all four bytes without blending; Source must not be Target, since it is read
      // throughout.
      Sample(Source, u * sw, v * sh, Resampler, row + x * 4);
    }
  }
  return true;
}

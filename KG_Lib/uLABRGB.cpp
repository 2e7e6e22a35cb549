/*
 * Converts colours between gamma-encoded RGB, XYZ and L*a*b* by chaining small steps: a power law
 * per component, a 3 x 3 matrix, then a cube-root curve per axis. Both matrices come from one
 * pair, derived on first use from the primaries and the white point, and the conversions fetch it
 * themselves, so no set-up call has to come first. The way back runs the inverted steps in reverse
 * order, and RGB is limited to 0..1 at its very end.
 */
#include "KG_Lib/uLABRGB.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/vcl/Numeric.h"

// Intermediates are computed in extended precision and stored as singles, so that results match
// the original arithmetic to the last bit of a single.
using ext = long double;

namespace {

constexpr float kPrimaryX[3] = {0.64f, 0.30f, 0.15f};
constexpr float kPrimaryY[3] = {0.33f, 0.60f, 0.06f};
constexpr float kWhiteX = 0.95f, kWhiteY = 1.0f, kWhiteZ = 1.09f;
constexpr float kGamma = 2.2222223f;  // 1 / 0.45

struct TLabRGB_Matrices {
  TLabRGB_Matrix RGBToXYZ;
  TLabRGB_Matrix XYZToRGB;
};

// The columns of p hold x, y and z = 1 - x - y of red, green and blue, for example 0.64, 0.33 and
// 0.03 for red. Solving p * s = white gives the scale of each primary, so that RGB (1, 1, 1) lands
// on the white point.
TLabRGB_Matrices ComputeMatrices() {
  TLabRGB_Matrix p;
  for (int j = 0; j < 3; ++j) {
    p[0][j] = kPrimaryX[j];
    p[1][j] = kPrimaryY[j];
    p[2][j] = float(ext(1) - kPrimaryX[j] - kPrimaryY[j]);
  }
  const TLabRGB_Vector s = LabRGB_MatrixTimesVector(LabRGB_InvertMatrix(p), {kWhiteX, kWhiteY, kWhiteZ});
  TLabRGB_Matrices m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.RGBToXYZ[i][j] = float(ext(p[i][j]) * s[j]);
  m.XYZToRGB = LabRGB_InvertMatrix(m.RGBToXYZ);
  return m;
}

// Thread-safe one-time initialisation (a function-local static).
const TLabRGB_Matrices& Matrices() {
  static const TLabRGB_Matrices m = ComputeMatrices();
  return m;
}

}  // namespace

const TLabRGB_Matrix& LabRGB_RGBToXYZMatrix() { return Matrices().RGBToXYZ; }
const TLabRGB_Matrix& LabRGB_XYZToRGBMatrix() { return Matrices().XYZToRGB; }
void LabRGB_InitMatrices() { (void)Matrices(); }

TLabRGB_Vector LabRGB_MatrixTimesVector(const TLabRGB_Matrix& m, const TLabRGB_Vector& v) {
  TLabRGB_Vector r;
  for (int i = 0; i < 3; ++i) r[i] = float(ext(m[i][0]) * v[0] + ext(m[i][1]) * v[1] + ext(m[i][2]) * v[2]);
  return r;
}

TLabRGB_Matrix LabRGB_InvertMatrix(const TLabRGB_Matrix& m) {
  // Cofactor of (row i, column j), as a 2 x 2 determinant of the rows and columns left over.
  auto cofactor = [&](int i, int j) -> ext {
    // The cyclic indices carry the cofactor's sign, so no separate sign factor is needed: (0, 1)
    // takes rows 1, 2 and columns 2, 0.
    const int r0 = (i + 1) % 3, r1 = (i + 2) % 3, c0 = (j + 1) % 3, c1 = (j + 2) % 3;
    return ext(m[r0][c0]) * m[r1][c1] - ext(m[r0][c1]) * m[r1][c0];
  };
  const float det = float(m[0][0] * cofactor(0, 0) + m[0][1] * cofactor(0, 1) + m[0][2] * cofactor(0, 2));
  TLabRGB_Matrix inv;
  // The inverse is the transposed cofactors over the determinant, hence (j, i).
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) inv[i][j] = float(cofactor(j, i) / det);
  return inv;
}

// The cube and gamma roots below come from double where that gives the same float as the long
// double way (the two differ by far less than 1e-13 of the value), which is several times faster.
float LabRGB_LabF(float t) {
  // The straight line meets the cube root at this limit, where both give about 0.2069. It also
  // keeps zero and negative values away from the logarithm below.
  if (t < 0.008856451679L) return float(7.787037037L * t + 0.137931034L);
  const double root = std::cbrt(double(t));
  if (SameFloatNear(root, 1e-13)) return float(root);
  return float(std::exp(std::log(ext(t)) / 3));
}

float LabRGB_LabFInverse(float t) {
  if (t < 0.2068965517L) return float((ext(t) - 0.137931034L) * 0.128418549L);
  return float(ext(t) * t * t);
}

namespace {

// A gamma-encoded component in 0..1 made linear.
float Linear(float c) { return c > 0 ? float(std::exp(std::log(ext(c)) * kGamma)) : 0.0f; }

// L* from f(Y / Yn).
float Lightness(float fy) { return float(116 * ext(fy) - 16); }

}  // namespace

void LabRGB_RGBToXYZ(const TLabRGB_Vector& rgb, TLabRGB_Vector& xyz) {
  TLabRGB_Vector c;
  for (int i = 0; i < 3; ++i) c[i] = Linear(rgb[i]);
  xyz = LabRGB_MatrixTimesVector(LabRGB_RGBToXYZMatrix(), c);
}

float LabRGB_LightnessOf8Bit(int32_t R, int32_t G, int32_t B) {
  // The levels index the table without a check, so R, G and B must lie in 0..255.
  static const std::array<float, 256> linear = [] {
    std::array<float, 256> t;
    for (int32_t v = 0; v < 256; ++v) t[size_t(v)] = Linear(float(v / 255.0L));
    return t;
  }();
  const TLabRGB_Vector xyz =
      LabRGB_MatrixTimesVector(LabRGB_RGBToXYZMatrix(), {linear[size_t(R)], linear[size_t(G)], linear[size_t(B)]});
  return Lightness(LabRGB_LabF(float(xyz[1] / ext(kWhiteY))));
}

void LabRGB_XYZToLab(const TLabRGB_Vector& xyz, TLabRGB_Vector& lab) {
  const float fy = LabRGB_LabF(float(xyz[1] / ext(kWhiteY)));
  const float fx = LabRGB_LabF(float(xyz[0] / ext(kWhiteX)));
  const float fz = LabRGB_LabF(float(xyz[2] / ext(kWhiteZ)));
  lab[0] = Lightness(fy);
  lab[1] = float(500 * (ext(fx) - fy));
  lab[2] = float(200 * (ext(fy) - fz));
}

void LabRGB_LabToXYZ(const TLabRGB_Vector& lab, TLabRGB_Vector& xyz) {
  // Undoes L* = 116 fy - 16: L = 50 gives fy = 66 / 116 = 0.569 and, cubed, Y = 0.184.
  const float fy = float((ext(lab[0]) + 16) / 116);
  xyz[0] = float(LabRGB_LabFInverse(float(lab[1] / ext(500) + fy)) * ext(kWhiteX));
  xyz[1] = float(LabRGB_LabFInverse(fy) * ext(kWhiteY));
  xyz[2] = float(LabRGB_LabFInverse(float(fy - lab[2] / ext(200))) * ext(kWhiteZ));
}

void LabRGB_XYZToRGB(const TLabRGB_Vector& xyz, TLabRGB_Vector& rgb) {
  const TLabRGB_Vector c = LabRGB_MatrixTimesVector(LabRGB_XYZToRGBMatrix(), xyz);
  static const double inverseGamma = double(1 / ext(kGamma));
  for (int i = 0; i < 3; ++i) {
    // Colours outside the RGB range can give negative linear components, which have no real root
    // here. The negated test also turns a NaN into 0.
    if (!(c[i] > 0)) {
      rgb[i] = 0.0f;
      continue;
    }
    const double v = std::pow(double(c[i]), inverseGamma);
    rgb[i] = SameFloatNear(v, 1e-13) ? float(v) : float(std::exp(std::log(ext(c[i])) / kGamma));
  }
}

void LabRGB_RGBToLab(const TLabRGB_Vector& rgb, TLabRGB_Vector& lab) {
  TLabRGB_Vector xyz;
  LabRGB_RGBToXYZ(rgb, xyz);
  LabRGB_XYZToLab(xyz, lab);
}

void LabRGB_LabToRGB(const TLabRGB_Vector& lab, TLabRGB_Vector& rgb) {
  TLabRGB_Vector xyz;
  LabRGB_LabToXYZ(lab, xyz);
  LabRGB_XYZToRGB(xyz, rgb);
  for (float& c : rgb) c = c > 1 ? 1.0f : (c < 0 ? 0.0f : c);
}

// Light effects of the pixel effects: an elliptic spot, a double beam or a burst of rays gives every
// pixel a light weight 0..1, and one shared stage turns the weight into colour, brightness,
// blending and surrounding darkness. Pixels are B, G, R.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "KG_Lib/Mypix.h"
#include "KG_Lib/Mypix_Rows.h"
#include "platform/vcl/Numeric.h"

namespace {

using ext = long double;
constexpr ext Pi = std::numbers::pi_v<long double>;

inline double Limit01(ext w) { return double(w < 0 ? 0 : (w > 1 ? 1 : w)); }

}  // namespace

// Weight 1 at the centre, falling to 0 at the ellipse's edge. With axes 100 and 50, angle 0 and a
// pixel 50 along the long axis, l = 10000 and r = 2500, giving 0.75. Beyond the short axis l can
// turn negative; min then picks l itself, the ratio is 1 and the weight 0.
double Pixlib_SpotWeight(int32_t X, int32_t Y, int32_t CX, double AngleRadians, int32_t CY, int32_t MinorAxis,
                         int32_t MajorAxis) {
  const ext dx = X - CX, dy = Y - CY;
  const ext d = std::max(MajorAxis, MinorAxis), e = MinorAxis;
  const ext ca = std::cos(ext(AngleRadians)), sa = std::sin(ext(AngleRadians));
  const ext u = dx * ca + dy * sa, v = dy * ca - dx * sa;
  // The squared distance from the centre to the ellipse point with the same v.
  const ext l = d * d + v * v * (1 - d * d / std::max<ext>(1, e * e));
  const ext r = std::min(u * u + v * v, l);
  if (l == 0) return 0;
  return Limit01(1 - r / l);
}

// The slopes must differ, as their difference is a divisor. The half width grows with the distance
// from the centre on both sides: for RayWidth 10, Opening 5, a 600 x 400 picture and along = 200
// it is 10 * (2 + 1) = 30, so a pixel 15 off the axis weighs 0.5.
double Pixlib_BeamWeight(int32_t X, int32_t Y, int32_t CX, double SlopeAxis, double SlopeAcross, int32_t CY,
                         int32_t RayWidth, int32_t Opening, int32_t BitmapWidth, int32_t BitmapHeight) {
  const ext dx = X - CX, dy = Y - CY;
  // The foot of the pixel on the beam axis, reached across it.
  const ext u = (dy - ext(SlopeAcross) * dx) / (ext(SlopeAxis) - SlopeAcross), v = ext(SlopeAxis) * u;
  const ext dist = std::sqrt((u - dx) * (u - dx) + (v - dy) * (v - dy));
  const ext along = std::sqrt(u * u + v * v);
  const ext sum = ext(BitmapWidth) + BitmapHeight;
  const ext half = std::max(1, RayWidth) * ((sum != 0 ? 2 * along * Opening / sum : 0) + 1);
  return Limit01(1 - dist / half);
}

// Splits the circle into Count sectors, mixes the two nearest strengths and divides by the
// distance in radii. With Count = 8, a pixel straight right of the centre gives o = 8 * (0.25 +
// 0.51) = 6.08, so strengths 6 and 7 mix 92 to 8. The index wraps, joining the last ray to the
// first.
double Pixlib_RayWeight(const std::vector<double>& Strengths, int32_t X, int32_t Y, int32_t CX, int32_t CY,
                        int32_t Count, int32_t Radius, int32_t SpikesMax) {
  if (Count < 1 || size_t(Count) > Strengths.size()) return 0;
  const ext r0 = std::max(1, Radius);
  const ext dx = (X - CX) / r0, dy = (Y - CY) / r0;
  const ext r = std::sqrt(dx * dx + dy * dy);
  const ext phi = std::atan2(dx, dy);  // from the downward vertical toward +x
  const ext o = Count * (phi / (2 * Pi) + 0.51L);
  const ext k = std::floor(o), f = o - k;
  int64_t i = int64_t(k) % Count;
  if (i < 0) i += Count;
  const ext a = 0.5L * ((1 - f) * Strengths[size_t(i)] + f * Strengths[size_t((i + 1) % Count)]);
  const float s = float(ext(Count) / (SpikesMax != 0 ? SpikesMax : 1));
  return Limit01(((1 - ext(s)) + 0.99L * s * a) / (r + 0.00001L));
}

// The mean of six draws gathers around 0.5, so very weak or strong rays are rare.
double Pixlib_RandomRayStrength() {
  ext sum = 0;
  for (int i = 0; i < 6; ++i) sum += ext(Random(2147483647)) / 2147483647;
  return double(sum / 6);
}

void Tmypix::LightEffect(int32_t Kind, TBitmap& Bitmap, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t CX,
                         int32_t CY, TColor Color, int32_t ColorAmount, int32_t Luminosity, int32_t Fade,
                         int32_t BlendType, int32_t Darkness, const TLightSpot& Spot, const TLightBeam& Beam,
                         const TLightRays& Rays) const {
  if (Kind < 0 || Kind > 3 || ((Kind == 2 || Kind == 3) && Rays.Spikes < 1)) return;
  const int32_t lr = GetRValue(Color), lg = GetGValue(Color), lb = GetBValue(Color);
  // Drawn once before the pixel loop, so all pixels see the same burst.
  std::vector<double> strengths;
  if (Kind >= 2)
    for (int32_t i = 0; i < Rays.Spikes; ++i) strengths.push_back(Pixlib_RandomRayStrength());
  const double spotAngle = double(ext(Spot.Angle) / 360 * 2 * Pi);
  double slopeAxis = 100, slopeAcross = 0;
  // The tangent has no finite value at 90 degrees, so the steep slope 100 stands in.
  if (std::abs(Beam.Angle) != 90) {
    slopeAxis = double(std::tan(ext(Beam.Angle) * Pi / 180));
    slopeAcross = double(std::tan((ext(Beam.Angle) - 90) * Pi / 180));
  }
  const int32_t bw = Bitmap.Width(), bh = Bitmap.Height();

  Pixlib_ForEach24XY(Bitmap, X1, Y1, X2, Y2, [&](uint8_t* p, int32_t x, int32_t y) {
    ext w0 = 0;
    switch (Kind) {
      case 0: w0 = Pixlib_SpotWeight(x, y, CX, spotAngle, CY, Spot.MinorAxis, Spot.MajorAxis); break;
      case 1:
        w0 = Pixlib_BeamWeight(x, y, CX, slopeAxis, slopeAcross, CY, Beam.RayWidth, Beam.Opening, bw, bh);
        break;
      case 2: w0 = Pixlib_RayWeight(strengths, x, y, CX, CY, Rays.Spikes, Rays.Radius, Rays.SpikesMax); break;
      default:
        // A coarse burst is added to the fine one: with 40 spikes it uses the first 5 strengths.
        // The sum can pass 1, which would make the base of Power below negative.
        w0 = std::min<ext>(1, Pixlib_RayWeight(strengths, x, y, CX, CY, std::max(1, Rays.Spikes / 8), Rays.Radius,
                                               Rays.SpikesMax) +
                                  Pixlib_RayWeight(strengths, x, y, CX, CY, Rays.Spikes, Rays.Radius, Rays.SpikesMax));
        break;
    }
    // A lower Fade strengthens the light: w0 = 0.5 becomes about 0.97 at Fade 0, 0.29 at 90 and 0
    // at 100.
    const ext w = 1 - Power(1 - w0, w0 * (100 - Fade) / 10);
    int32_t pr = p[2], pg = p[1], pb = p[0];
    const int32_t c = int32_t(Round(ColorAmount / 3.5L * w));
    if (c > 5) BlendPixel(24, 100 - c, lr, lg, lb, pr, pg, pb, pr, pg, pb);
    const ext s = std::sqrt(w);
    // The colour already blended in reduces what is added: ColorAmount 70 at w = 1 gives c = 20
    // and gain 0.8 * 0.7 = 0.56.
    const ext gain = (1 - c / 100.0L) * s * (ColorAmount / 100.0L);
    int32_t n[3] = {pr, pg, pb};
    const int32_t light[3] = {lr, lg, lb};
    for (int k = 0; k < 3; ++k) {
      int64_t v = Round(n[k] + gain * light[k]);
      v = Round(v + Luminosity * s);
      n[k] = int32_t(std::min<int64_t>(v, 255));
    }
    int32_t t[3];
    switch (BlendType) {
      case 1:
      case 2:
        BlendPixel(BlendType == 1 ? 9 : 5, 0, n[0], n[1], n[2], pr, pg, pb, t[0], t[1], t[2]);
        BlendPixel(0, 50, n[0], n[1], n[2], t[0], t[1], t[2], n[0], n[1], n[2]);
        break;
      case 3:
        BlendPixel(20, int32_t(Round((1 - w) * 100)), lr, lg, lb, pr, pg, pb, t[0], t[1], t[2]);
        BlendPixel(9, 0, n[0], n[1], n[2], t[0], t[1], t[2], n[0], n[1], n[2]);
        break;
      default: break;
    }
    if (Darkness != 0) {
      // Added, so a negative Darkness darkens, most where no light falls: -80 at w = 0.25 gives s
      // = 0.5 and d = -40.
      const int32_t d = int32_t(Round((1 - s) * Darkness));
      for (int32_t& v : n) v = Pixlib_Clamp(v + d);
    }
    Pixlib_Put(p, n[0], n[1], n[2]);
  });
}

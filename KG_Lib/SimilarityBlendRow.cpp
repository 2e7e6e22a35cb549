// Blend type 24 over rows of three-byte pixels in doubles. The type's own arithmetic is extended
// precision stored to singles and rounded to bytes at a few steps; doubles reach the same singles
// and bytes unless a value lies within the doubles' error of a rounding tie or a comparison's
// edge. Each such step is checked against a margin well above that error, and a pixel that meets
// one is blended by the type's own routine.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BitmapEditor.h"

namespace {

using ext = long double;

struct TSimilarityTables {
  std::array<float, 256> Unit;  // each level as a single, as the HSL conversion takes it
  std::array<double, 256> C;    // the similarity's colour closeness by the largest channel difference
  TSimilarityTables() {
    for (int32_t v = 0; v < 256; ++v) {
      Unit[size_t(v)] = float(v / ext(255));
      const float t = std::min(float(v / ext(125)), 1.0f);
      C[size_t(v)] = std::max(1 - double(t) / 1.5, 0.01);
    }
  }
};

const TSimilarityTables& Tables() {
  static const TSimilarityTables t;
  return t;
}

// float(V) when every value within a relative 2^-44 of V, far above the few roundings of a double
// expression, gives the same single.
inline bool Narrow(double v, float& f) {
  const double m = std::fabs(v) * 0x1p-44;
  f = float(v);
  return float(v - m) == f && float(v + m) == f;
}

// The same with an absolute margin, for values reached through a difference.
inline bool NarrowAbs(double v, double margin, float& f) {
  f = float(v);
  return float(v - margin) == f && float(v + margin) == f;
}

inline Byte ByteOf(double v) { return Byte(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// V rounded to a whole number, ties to even, for |V| below 2^51: adding and taking away 1.5 x 2^52
// leaves the whole part in the mode the sum rounds in, without a call.
inline double Nearest(double v) {
  constexpr double big = 0x1.8p52;
  return (v + big) - big;
}

// round(V) limited to a byte, when every value within Margin of V gives the same.
inline bool RoundedByte(double v, double margin, Byte& b) {
  b = ByteOf(Nearest(v));
  return ByteOf(Nearest(v - margin)) == b && ByteOf(Nearest(v + margin)) == b;
}

struct THsl {
  float H, L, S;
};

// BEColor_RGBToHSL: sums and differences of the levels are exact in doubles, the quotients are
// the roundings to check.
inline bool HslOf(const TSimilarityTables& k, Byte r8, Byte g8, Byte b8, THsl& o) {
  const auto& u = k.Unit;
  const float r = u[r8], g = u[g8], b = u[b8];
  const float mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
  o.L = float((double(mx) + mn) / 2);
  if (mx == mn) {
    o.S = o.H = 0;
    return true;
  }
  const double span = double(mx) - mn;
  bool ok = Narrow(o.L < 0.5f ? span / (double(mx) + mn) : span / (2 - double(mx) - mn), o.S);
  const float d = float(span);
  float h;
  if (mx == r)
    ok &= Narrow((double(g) - b) / d, h);
  else if (mx == g)
    ok &= Narrow((double(b) - r) / d + 2, h);
  else
    ok &= Narrow((double(r) - g) / d + 4, h);
  h = float(double(h) * 60);
  if (h < 0) h = float(double(h) + 360);
  o.H = h;
  return ok;
}

// BEColor_HueToChannel.
inline bool HueChannel(float h, float m2, float m1, float& out) {
  if (h >= 360)
    h = float(double(h) - 360);
  else if (h < 0)
    h = float(double(h) + 360);
  if (h < 60) return Narrow(m1 + (double(m2) - m1) * h / 60, out);
  if (h < 180) {
    out = m2;
    return true;
  }
  if (h < 240) return Narrow(m1 + (double(m2) - m1) * (240 - double(h)) / 60, out);
  out = m1;
  return true;
}

// BEColor_HSLToRGB; bytes red, green, blue. A byte times a single is exact in a double.
inline bool RgbOf(float h, float l, float s, Byte (&rgb)[3]) {
  float c[3];
  bool ok = true;
  if (s == 0) {
    c[0] = c[1] = c[2] = l;
  } else {
    float m2;
    ok = Narrow(l <= 0.5f ? double(l) * (1 + double(s)) : l + double(s) * (1 - double(l)), m2);
    const float m1 = float(2 * double(l) - m2);
    ok &= HueChannel(float(double(h) + 120), m2, m1, c[0]);
    ok &= HueChannel(h, m2, m1, c[1]);
    ok &= HueChannel(float(double(h) - 120), m2, m1, c[2]);
  }
  for (int32_t i = 0; i < 3; ++i) rgb[i] = ByteOf(Nearest(255 * double(c[i])));
  return ok;
}

// Type 24 of one pixel (bytes blue, green, red): BE_SimilarityRecolor, then A's luma with its
// chroma. False leaves Out unset.
bool SimilarityPixel(const TSimilarityTables& k, const uint8_t* a, const uint8_t* b, Byte (&out)[3]) {
  THsl pa, pb;
  if (!HslOf(k, a[2], a[1], a[0], pa) || !HslOf(k, b[2], b[1], b[0], pb)) return false;
  const int32_t diff = std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
  const double c = k.C[size_t(diff)];
  const double p = std::max(0.0, 1 - std::fabs(double(pb.S) - pa.S) * 2.5 * pb.S);
  const double q = std::max(0.0, 1 - std::fabs(double(pb.L) - pa.L) * 3);
  const double wSquared = q * p * c;
  const double w = std::sqrt(wSquared);
  // Terms of at most a few units: their error is below 1e-14; the margins are far above it.
  constexpr double e = 1e-12;
  float s = pb.S;
  // A grey A makes the upper bound 0 in both precisions, and with a white A the lower one too.
  const double upper = (1.2 + c) * pa.S;
  const bool exactUpper = pa.S == 0;
  if (!exactUpper && std::fabs(s - upper) <= e) return false;
  if (s > upper) {
    if (exactUpper)
      s = 0;
    else if (!NarrowAbs(upper, e, s))
      return false;
  } else {
    const double lower = 0.9 * pa.S - (q * c / 2 + c / 2) * (1 - double(pa.L)) * (1.5 - pa.S);
    const bool exactLower = pa.S == 0 && pa.L == 1;
    if (!exactLower && std::fabs(s - lower) <= e) return false;
    if (s < lower && !NarrowAbs(lower, e, s)) return false;
  }
  Byte recolor[3];
  if (!RgbOf(pb.H, pb.L, s, recolor)) return false;
  // The square root takes the error of a small square up to its own square root.
  const double mixMargin = wSquared > 1e-6 ? 1e-8 : 1e-4;
  Byte mixed[3];  // red, green, blue
  for (int32_t i = 0; i < 3; ++i)
    if (!RoundedByte((1 - w) * a[2 - i] + w * recolor[i], mixMargin, mixed[i])) return false;
  // Luma of A, chroma of the recolouring. Chroma comes out of differences and may be near 0, where
  // its single is not settled: then its error widens the final margins.
  float y;
  if (!Narrow(0.257 * a[2] + 0.504 * a[1] + 0.098 * a[0], y)) return false;
  const double crd = 0.439 * mixed[0] - 0.368 * mixed[1] - 0.071 * mixed[2];
  const double cbd = -0.148 * mixed[0] - 0.291 * mixed[1] + 0.439 * mixed[2];
  constexpr double ce = 1e-11;  // terms up to 112
  float cr, cb;
  const double crErr = NarrowAbs(crd, ce, cr) ? 0 : std::fabs(crd) * 0x1p-22 + 1e-10;
  const double cbErr = NarrowAbs(cbd, ce, cb) ? 0 : std::fabs(cbd) * 0x1p-22 + 1e-10;
  constexpr double f = 1e-9;
  return RoundedByte(1.164 * y + 1.596 * cr, f + 1.6 * crErr, out[2]) &&
         RoundedByte(1.164 * y - 0.813 * cr - 0.391 * cb, f + 0.813 * crErr + 0.391 * cbErr, out[1]) &&
         RoundedByte(1.164 * y + 2.018 * cb, f + 2.018 * cbErr, out[0]);
}

}  // namespace

void BE_SimilarityBlendRow(uint8_t* t, const uint8_t* s, const uint8_t* keep, int32_t count) {
  const TSimilarityTables& tables = Tables();
  for (int32_t x = 0; x < count; ++x, t += 3, s += 3) {
    const int32_t k = keep[x];
    if (k == 255) continue;
    Byte v[3];
    if (!SimilarityPixel(tables, t, s, v)) {
      const uint32_t p = Tbitmapeditor::BlendPixel(BE_LoadPixel(t, 3), BE_LoadPixel(s, 3), 3, 24, 0);
      for (int32_t c = 0; c < 3; ++c) v[c] = BE_PixelByte(p, c);
    }
    for (int32_t c = 0; c < 3; ++c) t[c] = Tbitmapeditor::KeepOver(t[c], v[c], k);
  }
}

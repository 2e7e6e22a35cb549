// Blend type 24 over rows of three-byte pixels in doubles. The type's own arithmetic is extended
// precision stored to singles and rounded to bytes at a few steps; doubles reach the same singles
// and bytes unless a value lies within the doubles' error of a rounding tie or a comparison's
// edge. Each such step is checked against a margin well above that error, and a pixel that meets
// one is blended by the type's own routine.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BitmapEditor.h"
#include "platform/vcl/VectorLevel.h"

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

// The plain row from X on.
void PlainRow(const TSimilarityTables& tables, uint8_t* t, const uint8_t* s, const uint8_t* keep, int32_t x,
              int32_t count) {
  for (t += 3 * x, s += 3 * x; x < count; ++x, t += 3, s += 3) {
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

#if defined(__x86_64__)
// Four pixels at once in AVX2, a pixel a lane, by the same steps and checks as SimilarityPixel;
// a lane that fails a check takes the plain pixel.
#define KG_AVX2 __attribute__((target("avx2")))
using V = __m256d;

KG_AVX2 inline V Abs(V v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
KG_AVX2 inline V Set(double v) { return _mm256_set1_pd(v); }
KG_AVX2 inline V Single(V v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
KG_AVX2 inline int32_t Lanes(V m) { return _mm256_movemask_pd(m); }
KG_AVX2 inline V Pick(V whenFalse, V whenTrue, V m) { return _mm256_blendv_pd(whenFalse, whenTrue, m); }
KG_AVX2 inline V Lt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
KG_AVX2 inline V Le(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
KG_AVX2 inline V Eq(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }

// NarrowAbs of each lane: the singles as doubles; Bad gets the unsettled lanes.
KG_AVX2 inline V NarrowAbsV(V v, V margin, int32_t& bad) {
  const __m128 f = _mm256_cvtpd_ps(v);
  const __m128 lo = _mm256_cvtpd_ps(_mm256_sub_pd(v, margin)), hi = _mm256_cvtpd_ps(_mm256_add_pd(v, margin));
  bad |= ~_mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(lo, f), _mm_cmpeq_ps(hi, f))) & 15;
  return _mm256_cvtps_pd(f);
}
KG_AVX2 inline V NarrowV(V v, int32_t& bad) { return NarrowAbsV(v, _mm256_mul_pd(Abs(v), Set(0x1p-44)), bad); }

// All ones in the lanes set in Lanes.
KG_AVX2 inline V LaneMask(int32_t lanes) {
  return _mm256_castsi256_pd(_mm256_cmpgt_epi64(
      _mm256_and_si256(_mm256_set1_epi64x(lanes), _mm256_setr_epi64x(1, 2, 4, 8)), _mm256_setzero_si256()));
}

KG_AVX2 inline V ByteOfV(V v) { return _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), Set(255)); }
KG_AVX2 inline V NearestV(V v) { return _mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
KG_AVX2 inline V RoundedByteV(V v, V margin, int32_t& bad) {
  const V b = ByteOfV(NearestV(v));
  const V lo = ByteOfV(NearestV(_mm256_sub_pd(v, margin))), hi = ByteOfV(NearestV(_mm256_add_pd(v, margin)));
  bad |= ~Lanes(_mm256_and_pd(Eq(lo, b), Eq(hi, b))) & 15;
  return b;
}

KG_AVX2 inline void HslV(V r, V g, V b, V& H, V& L, V& S, int32_t& bad) {
  const V mx = _mm256_max_pd(r, _mm256_max_pd(g, b)), mn = _mm256_min_pd(r, _mm256_min_pd(g, b));
  L = Single(_mm256_mul_pd(_mm256_add_pd(mx, mn), Set(0.5)));
  const V flat = Eq(mx, mn);
  const V span = _mm256_sub_pd(mx, mn);
  const V den = Pick(_mm256_sub_pd(_mm256_sub_pd(Set(2), mx), mn), _mm256_add_pd(mx, mn), Lt(L, Set(0.5)));
  int32_t b2 = 0;
  S = _mm256_andnot_pd(flat, NarrowV(_mm256_div_pd(span, den), b2));
  const V d = Single(span);
  const V isR = Eq(mx, r), isG = _mm256_andnot_pd(isR, Eq(mx, g));
  const V num = Pick(Pick(_mm256_sub_pd(r, g), _mm256_sub_pd(b, r), isG), _mm256_sub_pd(g, b), isR);
  const V add = Pick(Pick(Set(4), Set(2), isG), _mm256_setzero_pd(), isR);
  V h = NarrowV(_mm256_add_pd(_mm256_div_pd(num, d), add), b2);
  h = Single(_mm256_mul_pd(h, Set(60)));
  h = Pick(h, Single(_mm256_add_pd(h, Set(360))), Lt(h, _mm256_setzero_pd()));
  H = _mm256_andnot_pd(flat, h);
  bad |= b2 & ~Lanes(flat);
}

KG_AVX2 inline V HueChannelV(V h, V m2, V m1, int32_t& bad) {
  h = Pick(Pick(h, Single(_mm256_add_pd(h, Set(360))), Lt(h, _mm256_setzero_pd())), Single(_mm256_sub_pd(h, Set(360))),
           _mm256_cmp_pd(h, Set(360), _CMP_GE_OQ));
  const V rise = Lt(h, Set(60)), top = Lt(h, Set(180)), fall = Lt(h, Set(240));
  const V step = _mm256_sub_pd(m2, m1);
  int32_t badRise = 0, badFall = 0;
  const V up = NarrowV(_mm256_add_pd(m1, _mm256_div_pd(_mm256_mul_pd(step, h), Set(60))), badRise);
  const V down =
      NarrowV(_mm256_add_pd(m1, _mm256_div_pd(_mm256_mul_pd(step, _mm256_sub_pd(Set(240), h)), Set(60))), badFall);
  bad |= (badRise & Lanes(rise)) | (badFall & Lanes(_mm256_andnot_pd(top, fall)));
  return Pick(Pick(Pick(m1, down, fall), m2, top), up, rise);
}

// Red, green and blue bytes (as doubles) of H, L, S.
KG_AVX2 inline void RgbV(V h, V l, V s, V (&rgb)[3], int32_t& bad) {
  const V grey = Eq(s, _mm256_setzero_pd());
  const V one = Set(1);
  int32_t b2 = 0;
  const V m2 = NarrowV(Pick(_mm256_add_pd(l, _mm256_mul_pd(s, _mm256_sub_pd(one, l))),
                            _mm256_mul_pd(l, _mm256_add_pd(one, s)), Le(l, Set(0.5))),
                       b2);
  const V m1 = Single(_mm256_sub_pd(_mm256_mul_pd(Set(2), l), m2));
  const V c[3] = {HueChannelV(Single(_mm256_add_pd(h, Set(120))), m2, m1, b2), HueChannelV(h, m2, m1, b2),
                  HueChannelV(Single(_mm256_sub_pd(h, Set(120))), m2, m1, b2)};
  bad |= b2 & ~Lanes(grey);
  for (int32_t i = 0; i < 3; ++i) rgb[i] = ByteOfV(NearestV(_mm256_mul_pd(Set(255), Pick(c[i], l, grey))));
}

// Four pixels from T and S; Out gets their bytes blue, green, red. The result's bad lanes.
KG_AVX2 int32_t SimilarityLanes(const TSimilarityTables& k, const uint8_t* t, const uint8_t* s, Byte (&out)[4][3]) {
  alignas(32) double ua[3][4], ub[3][4], ba[3][4], c[4];
  for (int32_t i = 0; i < 4; ++i) {
    const uint8_t* a = t + 3 * i;
    const uint8_t* b = s + 3 * i;
    for (int32_t ch = 0; ch < 3; ++ch) {  // red, green, blue
      ua[ch][i] = k.Unit[a[2 - ch]];
      ub[ch][i] = k.Unit[b[2 - ch]];
      ba[ch][i] = a[2 - ch];
    }
    c[i] = k.C[size_t(std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])}))];
  }
  int32_t bad = 0;
  V ha, la, sa, hb, lb, sb;
  HslV(_mm256_load_pd(ua[0]), _mm256_load_pd(ua[1]), _mm256_load_pd(ua[2]), ha, la, sa, bad);
  HslV(_mm256_load_pd(ub[0]), _mm256_load_pd(ub[1]), _mm256_load_pd(ub[2]), hb, lb, sb, bad);
  const V cv = _mm256_load_pd(c), zero = _mm256_setzero_pd(), one = Set(1);
  const V p =
      _mm256_max_pd(zero, _mm256_sub_pd(one, _mm256_mul_pd(_mm256_mul_pd(Abs(_mm256_sub_pd(sb, sa)), Set(2.5)), sb)));
  const V q = _mm256_max_pd(zero, _mm256_sub_pd(one, _mm256_mul_pd(Abs(_mm256_sub_pd(lb, la)), Set(3))));
  const V wSquared = _mm256_mul_pd(_mm256_mul_pd(q, p), cv);
  const V w = _mm256_sqrt_pd(wSquared);
  const V e = Set(1e-12);
  const V upper = _mm256_mul_pd(_mm256_add_pd(Set(1.2), cv), sa);
  const V exactUpper = Eq(sa, zero);
  bad |= Lanes(_mm256_andnot_pd(exactUpper, Le(Abs(_mm256_sub_pd(sb, upper)), e)));
  const V above = _mm256_cmp_pd(sb, upper, _CMP_GT_OQ);
  int32_t badUpper = 0, badLower = 0;
  const V sUpper = _mm256_andnot_pd(exactUpper, NarrowAbsV(upper, e, badUpper));
  bad |= badUpper & Lanes(_mm256_andnot_pd(exactUpper, above));
  const V half = Set(0.5);
  const V share = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(q, cv), half), _mm256_mul_pd(cv, half));
  const V lower = _mm256_sub_pd(_mm256_mul_pd(Set(0.9), sa), _mm256_mul_pd(_mm256_mul_pd(share, _mm256_sub_pd(one, la)),
                                                                           _mm256_sub_pd(Set(1.5), sa)));
  const V exactLower = _mm256_and_pd(exactUpper, Eq(la, one));
  bad |= Lanes(_mm256_andnot_pd(above, _mm256_andnot_pd(exactLower, Le(Abs(_mm256_sub_pd(sb, lower)), e))));
  const V below = _mm256_andnot_pd(above, Lt(sb, lower));
  const V sLower = NarrowAbsV(lower, e, badLower);
  bad |= badLower & Lanes(below);
  const V sat = Pick(Pick(sb, sLower, below), sUpper, above);
  V rec[3];
  RgbV(hb, lb, sat, rec, bad);
  const V mixMargin = Pick(Set(1e-4), Set(1e-8), _mm256_cmp_pd(wSquared, Set(1e-6), _CMP_GT_OQ));
  const V keepA = _mm256_sub_pd(one, w);
  V mixed[3], a[3];
  for (int32_t ch = 0; ch < 3; ++ch) {
    a[ch] = _mm256_load_pd(ba[ch]);
    mixed[ch] = RoundedByteV(_mm256_add_pd(_mm256_mul_pd(keepA, a[ch]), _mm256_mul_pd(w, rec[ch])), mixMargin, bad);
  }
  const V y = NarrowV(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(Set(0.257), a[0]), _mm256_mul_pd(Set(0.504), a[1])),
                                    _mm256_mul_pd(Set(0.098), a[2])),
                      bad);
  const V crd = _mm256_sub_pd(_mm256_sub_pd(_mm256_mul_pd(Set(0.439), mixed[0]), _mm256_mul_pd(Set(0.368), mixed[1])),
                              _mm256_mul_pd(Set(0.071), mixed[2]));
  const V cbd = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(Set(-0.148), mixed[0]), _mm256_mul_pd(Set(0.291), mixed[1])),
                              _mm256_mul_pd(Set(0.439), mixed[2]));
  const V ce = Set(1e-11);
  int32_t crLoose = 0, cbLoose = 0;
  const V cr = NarrowAbsV(crd, ce, crLoose), cb = NarrowAbsV(cbd, ce, cbLoose);
  const V crErr = _mm256_and_pd(LaneMask(crLoose), _mm256_add_pd(_mm256_mul_pd(Abs(crd), Set(0x1p-22)), Set(1e-10)));
  const V cbErr = _mm256_and_pd(LaneMask(cbLoose), _mm256_add_pd(_mm256_mul_pd(Abs(cbd), Set(0x1p-22)), Set(1e-10)));
  const V f = Set(1e-9), y1 = _mm256_mul_pd(Set(1.164), y);
  alignas(32) double o[3][4];
  _mm256_store_pd(o[0], RoundedByteV(_mm256_add_pd(y1, _mm256_mul_pd(Set(1.596), cr)),
                                     _mm256_add_pd(f, _mm256_mul_pd(Set(1.6), crErr)), bad));
  _mm256_store_pd(
      o[1],
      RoundedByteV(_mm256_sub_pd(_mm256_sub_pd(y1, _mm256_mul_pd(Set(0.813), cr)), _mm256_mul_pd(Set(0.391), cb)),
                   _mm256_add_pd(_mm256_add_pd(f, _mm256_mul_pd(Set(0.813), crErr)), _mm256_mul_pd(Set(0.391), cbErr)),
                   bad));
  _mm256_store_pd(o[2], RoundedByteV(_mm256_add_pd(y1, _mm256_mul_pd(Set(2.018), cb)),
                                     _mm256_add_pd(f, _mm256_mul_pd(Set(2.018), cbErr)), bad));
  for (int32_t i = 0; i < 4; ++i) {
    out[i][2] = Byte(o[0][i]);
    out[i][1] = Byte(o[1][i]);
    out[i][0] = Byte(o[2][i]);
  }
  return bad;
}

KG_AVX2 void WideRow(const TSimilarityTables& tables, uint8_t* t, const uint8_t* s, const uint8_t* keep,
                     int32_t count) {
  int32_t x = 0;
  for (; x + 4 <= count; x += 4) {
    if ((keep[x] & keep[x + 1] & keep[x + 2] & keep[x + 3]) == 255) continue;
    uint8_t* tx = t + 3 * x;
    const uint8_t* sx = s + 3 * x;
    Byte v[4][3];
    const int32_t bad = SimilarityLanes(tables, tx, sx, v);
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t k = keep[x + i];
      if (k == 255) continue;
      if (bad & (1 << i)) {
        PlainRow(tables, tx, sx, keep + x, i, i + 1);
        continue;
      }
      for (int32_t c = 0; c < 3; ++c) tx[3 * i + c] = Tbitmapeditor::KeepOver(tx[3 * i + c], v[i][c], k);
    }
  }
  PlainRow(tables, t, s, keep, x, count);
}
#endif

}  // namespace

void BE_SimilarityBlendRow(uint8_t* t, const uint8_t* s, const uint8_t* keep, int32_t count, bool vectors) {
  const TSimilarityTables& tables = Tables();
#if defined(__x86_64__)
  if (vectors && VectorLevel_AtLeast(TVectorLevel::Avx2)) {
    WideRow(tables, t, s, keep, count);
    return;
  }
#endif
  PlainRow(tables, t, s, keep, 0, count);
}

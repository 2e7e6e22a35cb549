// The image processor's automatic enhancements, colour shifts, white balance, colour reduction
// and skew measurement.
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/imaging/EdgeMaps.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/IEQuantize.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/isource/ISourceImage.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/VectorLevel.h"

namespace {

// Planes whose values are left unset when they grow: every value is written before it is read,
// and zeroing planes of 100 MB on one core took longer than the work.
using TFloats = std::vector<float, KGEdge::TUnsetAllocator<float>>;

// Rows of arithmetic written once (Name##Body) and built for AVX2 and for any x86-64 processor,
// the first at the AVX2 vector level: no operation is fused, so both give the same results.
#define KG_ROW_BODY [[gnu::always_inline]] inline
#if defined(__x86_64__) && defined(__GNUC__)
#define KG_ROWS_AT_EACH_LEVEL(Name, Params, Args)                             \
  void Name##Plain Params { Name##Body Args; }                                \
  __attribute__((target("avx2"))) void Name##Avx2 Params { Name##Body Args; } \
  void Name Params {                                                          \
    if (VectorLevel_AtLeast(TVectorLevel::Avx2))                              \
      Name##Avx2 Args;                                                        \
    else                                                                      \
      Name##Plain Args;                                                       \
  }
#else
#define KG_ROWS_AT_EACH_LEVEL(Name, Params, Args) \
  void Name Params { Name##Body Args; }
#endif

struct TLayout {
  int32_t Bpp = 0, Channels = 0, W = 0, H = 0;
};

bool Layout(TBitmap* b, TLayout& l) {
  if (!b || b->Width() < 1 || b->Height() < 1) return false;
  l.W = b->Width();
  l.H = b->Height();
  return KGEdge::EdgeLayout(*b, l.Bpp, l.Channels);
}

// Body(First, Last) over the rows of a W x H plane in bands on several threads; every value is
// computed by one band alone, so the split never changes a result.
void PlaneRows(int32_t w, int32_t h, int64_t costPerValue, const std::function<void(size_t, size_t)>& body) {
  BE_ParallelRows(0, h - 1, int64_t(w) * costPerValue,
                  [&](int32_t y0, int32_t y1) { body(size_t(y0) * size_t(w), size_t(y1 + 1) * size_t(w)); });
}

// A channel's bytes along a row (S at the row's first byte of it) as floats. The step of three
// is a function of its own, fixed, so that its loop goes in vectors.
KG_ROW_BODY void ChannelRowOf3Body(const uint8_t* __restrict s, int32_t w, float* __restrict d) {
  for (int32_t x = 0; x < w; ++x) d[x] = s[x * 3];
}
KG_ROWS_AT_EACH_LEVEL(ChannelRowOf3, (const uint8_t* s, int32_t w, float* d), (s, w, d))

void ChannelRow(const uint8_t* s, int32_t bpp, int32_t w, float* d) {
  if (bpp == 3) return ChannelRowOf3(s, w, d);
  for (int32_t x = 0; x < w; ++x) d[x] = s[x * bpp];
}

// ISrc::Clamp8 of a value, the same byte for every float or double (rounded to even, as its lrint
// rounds in the default mode) without the library call or branches: adding 1.5 times the power of
// two whose unit is the last place leaves the nearest integer, and rounding before the clamp gives
// what rounding after it gives.
template <class T>
inline uint8_t ByteOf(T v) {
  constexpr T shift = std::is_same_v<T, float> ? T(12582912.0f) : T(6755399441055744.0);
  const T rounded = (v + shift) - shift;
  const T above = rounded > 0 ? rounded : T(0), within = above < 255 ? above : T(255);
  return uint8_t(within);
}

// A row of bytes into one channel of a row of pixels.
void PlaceRow(const uint8_t* __restrict s, int32_t w, int32_t bpp, uint8_t* __restrict d) {
  for (int32_t x = 0; x < w; ++x) d[x * bpp] = s[x];
}

KG_ROW_BODY void StretchRowBody(const float* __restrict s, int32_t w, double low, double k, uint8_t* __restrict d) {
  for (int32_t x = 0; x < w; ++x) d[x] = ByteOf(float((s[x] - low) * k));
}
KG_ROWS_AT_EACH_LEVEL(StretchRow, (const float* s, int32_t w, double low, double k, uint8_t* d), (s, w, low, k, d))

// Channel C of the picture := the plane's values mapped by (V - Low) * K (as a float) and rounded.
void WritePlane(TBitmap& b, const TLayout& l, int32_t c, const TFloats& p, double low = 0, double k = 1) {
  BE_ParallelRows(0, l.H - 1, int64_t(l.W) * 8, [&](int32_t y0, int32_t y1) {
    std::vector<uint8_t> bytes(static_cast<size_t>(l.W));
    for (int32_t y = y0; y <= y1; ++y) {
      StretchRow(p.data() + size_t(y) * size_t(l.W), l.W, low, k, bytes.data());
      PlaceRow(bytes.data(), l.W, l.Bpp, b.ScanLine(y) + c);
    }
  });
}

// The sum of a row's values and of their squares, in eight running sums added up in a fixed order.
void RowMoments(const float* __restrict v, int32_t w, double* __restrict moments) {
  double sum[8] = {}, squares[8] = {};
  int32_t x = 0;
  for (; x + 8 <= w; x += 8)
    for (int32_t j = 0; j < 8; ++j) {
      const double d = v[x + j];
      sum[j] += d;
      squares[j] += d * d;
    }
  double s = 0, q = 0;
  for (int32_t j = 0; j < 8; ++j) {
    s += sum[j];
    q += squares[j];
  }
  for (; x < w; ++x) {
    s += v[x];
    q += double(v[x]) * v[x];
  }
  moments[0] = s;
  moments[1] = q;
}

// Adds each block of F values of the row to its cell, in the row's order. The blocks advance
// together a value at a time: block by block, each add would wait for the one before.
void AddBlocks(const float* __restrict row, int32_t w, int32_t f, float* __restrict cell) {
  for (int32_t k = 0; k < f; ++k)
    for (int32_t bx = 0, x = k; x < w; ++bx, x += f) cell[bx] += row[x];
}

// The side of the blocks that bring a W x H plane to at most 256 pixels a side.
int32_t ReduceFactor(int32_t w, int32_t h) { return std::max(1, (std::max(w, h) + 255) / 256); }

// The area means of channel C over blocks of F x F pixels (fewer at the right and bottom edges).
void ReducedMeans(const TBitmap& b, const TLayout& l, int32_t c, ISrc::TPlane& small) {
  const int32_t w = l.W, h = l.H, f = ReduceFactor(w, h);
  const int32_t rw = (w + f - 1) / f, rh = (h + f - 1) / f;
  small.Resize(rw, rh, 1);
  // A band of reduced rows takes all their source rows, so each mean adds its values in row order.
  BE_ParallelRows(0, rh - 1, int64_t(w) * f * 8, [&](int32_t r0, int32_t r1) {
    std::vector<float> row(static_cast<size_t>(w));
    for (int32_t by = r0; by <= r1; ++by) {
      const int32_t y0 = by * f, y1 = std::min(h, y0 + f);
      float* cell = small.Row(by);
      for (int32_t y = y0; y < y1; ++y) {
        ChannelRow(b.ScanLine(y) + c, l.Bpp, w, row.data());
        AddBlocks(row.data(), w, f, cell);
      }
      for (int32_t bx = 0; bx < rw; ++bx) cell[bx] /= float((y1 - y0) * (std::min(w, bx * f + f) - bx * f));
    }
  });
}

void MixRows(const float* __restrict a, const float* __restrict b, float wb, int32_t w, float* __restrict out) {
  const float wa = 1 - wb;
  for (int32_t x = 0; x < w; ++x) out[x] = wa * a[x] + wb * b[x];
}

// The surround of each pixel, a Gaussian blur, is computed on a copy reduced to at most 256 pixels
// a side (area means) and brought back by bilinear interpolation, so that wide surrounds cost
// little. Each reduced row is interpolated across once for all the rows between it and the next;
// a row then mixes two.
class TUpsampled {
 public:
  void Make(const ISrc::TPlane& small, int32_t w, int32_t h) {
    W = w;
    F = ReduceFactor(w, h);
    RH = small.H;
    const size_t cols = size_t(w);
    std::vector<int32_t> x0(cols), x1(cols);
    std::vector<float> wx(cols);
    for (int32_t x = 0; x < w; ++x) {
      const double fx = std::clamp((x + 0.5) / F - 0.5, 0.0, double(small.W - 1));
      x0[size_t(x)] = int32_t(fx);
      x1[size_t(x)] = std::min(x0[size_t(x)] + 1, small.W - 1);
      wx[size_t(x)] = float(fx - x0[size_t(x)]);
    }
    Across.resize(size_t(w) * size_t(RH));
    BE_ParallelRows(0, RH - 1, int64_t(w) * 16, [&](int32_t j0, int32_t j1) {
      for (int32_t j = j0; j <= j1; ++j) {
        const float* r = small.Row(j);
        float* a = Across.data() + size_t(j) * size_t(w);
        for (size_t x = 0; x < size_t(w); ++x) a[x] = (1 - wx[x]) * r[x0[x]] + wx[x] * r[x1[x]];
      }
    });
  }
  void Row(int32_t y, float* out) const {
    const double fy = std::clamp((y + 0.5) / F - 0.5, 0.0, double(RH - 1));
    const int32_t y0 = int32_t(fy), y1 = std::min(y0 + 1, RH - 1);
    MixRows(Across.data() + size_t(y0) * size_t(W), Across.data() + size_t(y1) * size_t(W), float(fy - y0), W, out);
  }

 private:
  TFloats Across;
  int32_t W = 0, F = 1, RH = 0;
};

// log(X) for a positive normal X, within one unit in the last place of std::log (over the planes'
// values plus one it differs in one value in two hundred, never by more): the exponent comes from
// the bits, the mantissa brought to [sqrt(1/2), sqrt(2)) goes through the classic rational
// approximation. Unlike the library call it has no branches, so a loop of it runs in vectors.
[[gnu::always_inline]] inline double LogOfLevel(double x) {
  const uint64_t u = std::bit_cast<uint64_t>(x);
  const uint64_t mantissa = u & 0x000fffffffffffffull;
  // Set when the mantissa is at least sqrt(2): it is halved and the exponent goes up by one.
  const uint64_t up = (mantissa + 0x00095f6400000000ull) & 0x0010000000000000ull;
  const double m = std::bit_cast<double>(mantissa | (up ^ 0x3ff0000000000000ull));
  // The exponent as a double: 2^52 + the biased exponent, less 2^52 + the bias.
  const double k = std::bit_cast<double>(0x4330000000000000ull | ((u >> 52) + (up >> 52))) - 4503599627371519.0;
  constexpr double ln2Hi = 6.93147180369123816490e-01, ln2Lo = 1.90821492927058770002e-10;
  constexpr double lg1 = 6.666666666666735130e-01, lg2 = 3.999999999940941908e-01, lg3 = 2.857142874366239149e-01,
                   lg4 = 2.222219843214978396e-01, lg5 = 1.818357216161805012e-01, lg6 = 1.531383769920937332e-01,
                   lg7 = 1.479819860511658591e-01;
  const double f = m - 1.0, s = f / (2.0 + f);
  const double z = s * s, w = z * z;
  const double r = z * (lg1 + w * (lg3 + w * (lg5 + w * lg7))) + w * (lg2 + w * (lg4 + w * lg6));
  const double halfSquare = 0.5 * f * f;
  return k * ln2Hi - ((halfSquare - (s * (halfSquare + r) + k * ln2Lo)) - f);
}

// R += the scale's share of log(P + 1) - log(S + 1) over a row (R := it on the first scale).
template <bool First>
[[gnu::always_inline]] inline void AddLogRatiosOf(const float* __restrict p, const float* __restrict s, int32_t w,
                                                  const double* __restrict logOf, int32_t n, float* __restrict r) {
  for (int32_t x = 0; x < w; ++x)
    r[x] = (First ? 0.0f : r[x]) + float((logOf[int32_t(p[x])] - LogOfLevel(s[x] + 1.0)) / n);
}

KG_ROW_BODY void AddLogRatiosBody(const float* p, const float* s, int32_t w, const double* logOf, int32_t n, bool first,
                                  float* r) {
  if (first)
    AddLogRatiosOf<true>(p, s, w, logOf, n, r);
  else
    AddLogRatiosOf<false>(p, s, w, logOf, n, r);
}
KG_ROWS_AT_EACH_LEVEL(AddLogRatios,
                      (const float* p, const float* s, int32_t w, const double* logOf, int32_t n, bool first, float* r),
                      (p, s, w, logOf, n, first, r))

// Maps V linearly so that Low goes to 0 and High to 255 (nothing when High <= Low).
void Stretch(TFloats& v, int32_t w, int32_t h, double low, double high) {
  if (!(high > low)) return;
  const double k = 255.0 / (high - low);
  PlaneRows(w, h, 8, [&](size_t i0, size_t i1) {
    for (size_t i = i0; i < i1; ++i) v[i] = float((v[i] - low) * k);
  });
}

// Channel-wise multipliers on the colour channels of 24- and 32-bit pictures.
void ScaleChannels(TBitmap* b, const double (&gain)[3]) {
  TLayout l;
  if (!Layout(b, l) || l.Channels < 3) return;
  uint8_t table[3][256];
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t v = 0; v < 256; ++v) table[c][v] = ISrc::Clamp8(v * gain[c]);
  for (int32_t y = 0; y < l.H; ++y) {
    uint8_t* p = b->ScanLine(y);
    for (int32_t x = 0; x < l.W; ++x, p += l.Bpp)
      for (int32_t c = 0; c < 3; ++c) p[c] = table[c][p[c]];
  }
}

// The local contrast of a row, P against its surround M, clamped to [-1, 1] into R; Lo and Hi
// take the row's least and greatest.
KG_ROW_BODY void ContrastRowBody(const float* __restrict p, const float* __restrict m, int32_t w, double slope,
                                 float* __restrict r, float& lo, float& hi) {
  for (int32_t x = 0; x < w; ++x) r[x] = std::clamp(float(slope * (p[x] - m[x]) / 128), -1.0f, 1.0f);
  // In eight lanes, which run side by side.
  float least[8], greatest[8];
  std::fill_n(least, 8, lo);
  std::fill_n(greatest, 8, hi);
  int32_t x = 0;
  for (; x + 8 <= w; x += 8)
    for (int32_t j = 0; j < 8; ++j) {
      least[j] = std::min(least[j], r[x + j]);
      greatest[j] = std::max(greatest[j], r[x + j]);
    }
  for (; x < w; ++x) {
    least[0] = std::min(least[0], r[x]);
    greatest[0] = std::max(greatest[0], r[x]);
  }
  lo = *std::min_element(least, least + 8);
  hi = *std::max_element(greatest, greatest + 8);
}
KG_ROWS_AT_EACH_LEVEL(ContrastRow,
                      (const float* p, const float* m, int32_t w, double slope, float* r, float& lo, float& hi),
                      (p, m, w, slope, r, lo, hi))

// The contrast R stretched from Low by K (as a float), mixed with a share Keep of the channel's
// own value P and rounded.
KG_ROW_BODY void KeepRowBody(const float* __restrict r, const float* __restrict p, int32_t w, double low, double k,
                             double keep, uint8_t* __restrict d) {
  for (int32_t x = 0; x < w; ++x) d[x] = ByteOf(float(float((r[x] - low) * k) * (1 - keep) + p[x] * keep));
}
KG_ROWS_AT_EACH_LEVEL(KeepRow,
                      (const float* r, const float* p, int32_t w, double low, double k, double keep, uint8_t* d),
                      (r, p, w, low, k, keep, d))

// The vivacity of a row: a colour's channels pushed away from its lightness by the boost of its
// spread (the duller, the more), then every channel through the curve.
void VivacityRow(uint8_t* __restrict p, int32_t w, int32_t bpp, int32_t channels, const double* __restrict boost,
                 const uint8_t* __restrict curve) {
  if (channels != 3) {
    for (int32_t x = 0; x < w; ++x) p[x] = curve[p[x]];
    return;
  }
  for (int32_t x = 0; x < w; ++x, p += bpp) {
    const int32_t mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
    const double light = (mx + mn) / 2.0, b = boost[mx - mn];
    for (int32_t c = 0; c < 3; ++c) p[c] = curve[ByteOf(light + (p[c] - light) * b)];
  }
}

}  // namespace

void TImageEnProc::AutoImageEnhance1(int32_t Scale, int32_t Slope, int32_t Keep, int32_t Passes) {
  TLayout l;
  if (!Layout(AttachedBitmap, l)) return;
  const double sigma = std::max(1.0, Scale / 1000.0 * std::max(l.W, l.H));
  const double slope = std::max(1, Slope) / 10.0, keep = std::clamp(Keep, 0, 100) / 100.0;
  TFloats r(size_t(l.W) * size_t(l.H));
  ISrc::TPlane small;
  TUpsampled surround;
  std::mutex bounds;
  for (int32_t pass = 0; pass < std::max(1, Passes); ++pass)
    for (int32_t c = 0; c < l.Channels; ++c) {
      ReducedMeans(*AttachedBitmap, l, c, small);
      ISrc::GaussianPlane(small, sigma / ReduceFactor(l.W, l.H));
      surround.Make(small, l.W, l.H);
      float lo = std::numeric_limits<float>::infinity(), hi = -lo;
      BE_ParallelRows(0, l.H - 1, int64_t(l.W) * 16, [&](int32_t y0, int32_t y1) {
        std::vector<float> p(static_cast<size_t>(l.W)), m(static_cast<size_t>(l.W));
        float bandLo = std::numeric_limits<float>::infinity(), bandHi = -bandLo;
        for (int32_t y = y0; y <= y1; ++y) {
          ChannelRow(AttachedBitmap->ScanLine(y) + c, l.Bpp, l.W, p.data());
          surround.Row(y, m.data());
          ContrastRow(p.data(), m.data(), l.W, slope, r.data() + size_t(y) * size_t(l.W), bandLo, bandHi);
        }
        const std::lock_guard<std::mutex> hold(bounds);
        lo = std::min(lo, bandLo);
        hi = std::max(hi, bandHi);
      });
      if (!(hi > lo)) continue;  // a flat channel stays as it is
      const double k = 255.0 / (double(hi) - lo);
      BE_ParallelRows(0, l.H - 1, int64_t(l.W) * 8, [&](int32_t y0, int32_t y1) {
        std::vector<float> p(static_cast<size_t>(l.W));
        std::vector<uint8_t> bytes(static_cast<size_t>(l.W));
        for (int32_t y = y0; y <= y1; ++y) {
          uint8_t* row = AttachedBitmap->ScanLine(y) + c;
          ChannelRow(row, l.Bpp, l.W, p.data());
          KeepRow(r.data() + size_t(y) * size_t(l.W), p.data(), l.W, lo, k, keep, bytes.data());
          PlaceRow(bytes.data(), l.W, l.Bpp, row);
        }
      });
    }
}

void TImageEnProc::AutoImageEnhance2(int32_t Scales, int32_t Spread, double Dynamic, int32_t LargestScale,
                                     int32_t PerChannel) {
  TLayout l;
  if (!Layout(AttachedBitmap, l)) return;
  const int32_t n = std::max(1, Scales);
  const double largest = std::max(1, LargestScale) / 1000.0 * std::max(l.W, l.H);
  const double d = Dynamic > 0 ? Dynamic : 3.0;
  // A channel stretched on its own goes into the picture before the next is made, in one plane.
  std::vector<TFloats> r(PerChannel ? 1 : size_t(l.Channels));
  auto plane = [&](int32_t c) -> TFloats& { return r[PerChannel ? 0 : size_t(c)]; };
  // Each row's sum and sum of squares, per channel.
  std::vector<std::vector<double>> moments(size_t(l.Channels), std::vector<double>(size_t(l.H) * 2));
  auto stretch = [&](int32_t c) {
    // The rows' sums in the planes' order, so any number of bands gives the same mean.
    double sum = 0, squares = 0, count = 0;
    for (int32_t k = PerChannel ? c : 0; k <= (PerChannel ? c : l.Channels - 1); ++k) {
      for (size_t y = 0; y < moments[size_t(k)].size(); y += 2) {
        sum += moments[size_t(k)][y];
        squares += moments[size_t(k)][y + 1];
      }
      count += double(l.W) * l.H;
    }
    const double mean = sum / count, dev = std::sqrt(std::max(0.0, squares / count - mean * mean));
    if (!(dev > 0)) return;
    const double low = mean - d * dev, high = mean + d * dev;
    TFloats& rc = plane(c);
    if (!PerChannel && c + 1 < l.Channels) {
      // The later channels' statistics take this one's values as stretched.
      Stretch(rc, l.W, l.H, low, high);
      BE_ParallelRows(0, l.H - 1, int64_t(l.W) * 8, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y <= y1; ++y)
          RowMoments(rc.data() + size_t(y) * size_t(l.W), l.W, moments[size_t(c)].data() + size_t(y) * 2);
      });
      WritePlane(*AttachedBitmap, l, c, rc);
    } else if (high > low) {
      WritePlane(*AttachedBitmap, l, c, rc, low, 255.0 / (high - low));
    } else {
      WritePlane(*AttachedBitmap, l, c, rc);
    }
  };
  // The planes hold bytes: their logarithms come from a table.
  double logOf[256];
  for (int32_t v = 0; v < 256; ++v) logOf[v] = std::log(v + 1.0);
  ISrc::TPlane means, small;
  std::vector<TUpsampled> surround(static_cast<size_t>(n));
  for (int32_t c = 0; c < l.Channels; ++c) {
    // Every scale blurs the same area means.
    ReducedMeans(*AttachedBitmap, l, c, means);
    for (int32_t i = 0; i < n; ++i) {
      const double sigma = std::max(1.0, Spread == 0 ? largest * (i + 1) / n : largest / std::pow(2.0, n - 1 - i));
      small = means;
      ISrc::GaussianPlane(small, sigma / ReduceFactor(l.W, l.H));
      surround[size_t(i)].Make(small, l.W, l.H);
    }
    TFloats& rc = plane(c);
    rc.resize(size_t(l.W) * size_t(l.H));
    // A row takes all its scales while it is in the cache.
    BE_ParallelRows(0, l.H - 1, int64_t(l.W) * n * 64, [&](int32_t y0, int32_t y1) {
      std::vector<float> p(static_cast<size_t>(l.W)), s(static_cast<size_t>(l.W));
      for (int32_t y = y0; y <= y1; ++y) {
        float* ry = rc.data() + size_t(y) * size_t(l.W);
        ChannelRow(AttachedBitmap->ScanLine(y) + c, l.Bpp, l.W, p.data());
        for (int32_t i = 0; i < n; ++i) {
          surround[size_t(i)].Row(y, s.data());
          AddLogRatios(p.data(), s.data(), l.W, logOf, n, i == 0, ry);
        }
        RowMoments(ry, l.W, moments[size_t(c)].data() + size_t(y) * 2);
      }
    });
    if (PerChannel) stretch(c);
  }
  if (!PerChannel)
    for (int32_t c = 0; c < l.Channels; ++c) stretch(c);
}

void TImageEnProc::AutoImageEnhance3(double Amount, int32_t Contrast) {
  TLayout l;
  if (!Layout(AttachedBitmap, l)) return;
  const double k = std::clamp(Contrast, 0, 255) / 255.0;
  uint8_t curve[256];
  for (int32_t v = 0; v < 256; ++v) {
    const double x = v / 255.0, smooth = x * x * (3 - 2 * x);
    curve[v] = ISrc::Clamp8(255 * ((1 - k) * x + k * smooth));
  }
  double boost[256];
  for (int32_t d = 0; d < 256; ++d) boost[d] = 1 + Amount * (1 - d / 255.0);
  BE_ParallelRows(0, l.H - 1, int64_t(l.W) * 16, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) VivacityRow(AttachedBitmap->ScanLine(y), l.W, l.Bpp, l.Channels, boost, curve);
  });
}

void TImageEnProc::AdjustTemperature(int32_t Temperature) {
  const double t = std::clamp(Temperature, -100, 100) / 200.0;
  ScaleChannels(AttachedBitmap, {1 - t, 1.0, 1 + t});
}

void TImageEnProc::AdjustTint(int32_t Tint) {
  const double t = std::clamp(Tint, -100, 100) / 200.0;
  ScaleChannels(AttachedBitmap, {1.0, 1 - t, 1.0});
}

void TImageEnProc::WhiteBalance_GrayWorld() {
  TLayout l;
  if (!Layout(AttachedBitmap, l) || l.Channels < 3) return;
  double sum[3] = {0, 0, 0};
  for (int32_t y = 0; y < l.H; ++y) {
    const uint8_t* p = AttachedBitmap->ScanLine(y);
    for (int32_t x = 0; x < l.W; ++x, p += l.Bpp)
      for (int32_t c = 0; c < 3; ++c) sum[c] += p[c];
  }
  const double grey = (sum[0] + sum[1] + sum[2]) / 3;
  double gain[3];
  for (int32_t c = 0; c < 3; ++c) gain[c] = sum[c] > 0 ? std::clamp(grey / sum[c], 0.5, 2.0) : 1.0;
  ScaleChannels(AttachedBitmap, gain);
}

void TImageEnProc::ConvertTo(int32_t Colors, bool Dither) {
  TLayout l;
  if (!Layout(AttachedBitmap, l) || Colors < 1) return;
  TBitmap work;
  work.Assign(*AttachedBitmap);
  work.SetPixelFormat(pf24bit);
  const TIEBitmap picture = TIEBitmap::Borrowing(work);
  const std::vector<TColor> palette = IE_MedianCutPalette(picture, std::min(Colors, 256));
  const std::vector<uint8_t> index = IE_MapToPalette(picture, palette, Dither);
  BE_ParallelRows(0, l.H - 1, int64_t(l.W) * (l.Bpp + 1), [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* p = AttachedBitmap->ScanLine(y);
      const uint8_t* k = index.data() + size_t(y) * size_t(l.W);
      for (int32_t x = 0; x < l.W; ++x, p += l.Bpp) {
        const TColor c = palette[k[x]];
        if (l.Channels == 1) {
          p[0] = uint8_t(c & 0xFF);
        } else {
          p[0] = uint8_t((c >> 16) & 0xFF);
          p[1] = uint8_t((c >> 8) & 0xFF);
          p[2] = uint8_t(c & 0xFF);
        }
      }
    }
  });
}

// Projection profiles: for each candidate angle the marked pixels are summed along lines of that
// slope; the angle whose profile is sharpest (largest sum of squares) is the lines' own slope.
double TImageEnProc::SkewDetection(int32_t Resolution, int32_t MaxAngle, double Step, bool EdgesFirst) {
  TLayout l;
  if (!Layout(AttachedBitmap, l) || !(Step > 0)) return 0;
  const int32_t f = std::max(1, (l.W + std::max(1, Resolution) - 1) / std::max(1, Resolution));
  const int32_t rw = (l.W + f - 1) / f, rh = (l.H + f - 1) / f;
  KGEdge::TEdgePlane grey;
  KGEdge::LuminancePlane(*AttachedBitmap, grey);
  KGEdge::TEdgePlane small;
  small.Resize(rw, rh);
  for (int32_t y = 0; y < l.H; ++y)
    for (int32_t x = 0; x < l.W; ++x) small.At(x / f, y / f) += grey.At(x, y) / float(f * f);
  KGEdge::TEdgePlane measure = small;
  if (EdgesFirst) {
    KGEdge::TEdgePlane gx, gy;
    KGEdge::SobelGradients(small, gx, gy);
    for (size_t i = 0; i < measure.V.size(); ++i) measure.V[i] = std::fabs(gy.V[i]);
  } else {
    for (float& v : measure.V) v = 255 - v;
  }
  float strongest = 0;
  for (float v : measure.V) strongest = std::max(strongest, v);
  if (!(strongest > 0)) return 0;
  std::vector<std::pair<int32_t, int32_t>> marked;
  for (int32_t y = 0; y < rh; ++y)
    for (int32_t x = 0; x < rw; ++x)
      if (measure.At(x, y) >= strongest * 0.35f) marked.push_back({x, y});
  if (marked.size() < 2) return 0;
  const double pi = 3.14159265358979323846;
  double best = 0, bestScore = -1;
  const int32_t steps = int32_t(std::floor(std::max(0, MaxAngle) / Step + 1e-9));
  std::vector<double> profile(size_t(rh + rw + 2));
  for (int32_t i = -steps; i <= steps; ++i) {
    const double a = i * Step, t = std::tan(a * pi / 180);
    std::fill(profile.begin(), profile.end(), 0.0);
    const double offset = t > 0 ? 0 : -t * rw;
    // Rows are counted downward: a line turned counter-clockwise by a rises to the right, so
    // y + x tan(a) stays constant along it.
    for (const auto& [x, y] : marked) {
      const int32_t bin = int32_t(std::lrint(y + x * t + offset));
      if (bin >= 0 && bin < int32_t(profile.size())) profile[size_t(bin)] += 1;
    }
    double score = 0;
    for (double v : profile) score += v * v;
    if (score > bestScore * (1 + 1e-9) || (std::fabs(score - bestScore) <= bestScore * 1e-9 && std::fabs(a) < std::fabs(best))) {
      bestScore = score;
      best = a;
    }
  }
  // The turn that straightens the lines undoes their slope.
  return -best;
}

// The plane steps of the edge detectors. Free of any picture class, so the imaging engine's
// shared library builds them too.
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/imaging/EdgeMaps.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/VectorLevel.h"

namespace KGEdge {

float TEdgePlane::Clamped(int32_t x, int32_t y) const { return At(std::clamp(x, 0, W - 1), std::clamp(y, 0, H - 1)); }

std::vector<float> GaussianKernel(double sigma, int32_t w, int32_t h) {
  const int32_t radius = int32_t(std::min<double>(std::ceil(3 * sigma), std::max(w, h)));
  std::vector<float> k(size_t(2 * radius + 1));
  double sum = 0;
  for (int32_t i = -radius; i <= radius; ++i)
    sum += (k[size_t(i + radius)] = float(std::exp(-i * i / (2 * sigma * sigma))));
  for (float& v : k) v = float(v / sum);
  return k;
}

void GaussianSmooth(TEdgePlane& plane, double sigma) {
  TEdgePlane tmp;
  GaussianSmooth(plane, sigma, tmp);
}

void GaussianSmooth(TEdgePlane& plane, double sigma, TEdgePlane& tmp) {
  if (!(sigma > 0) || plane.W < 1 || plane.H < 1) return;
  const std::vector<float> k = GaussianKernel(sigma, plane.W, plane.H);
  const int32_t radius = int32_t(k.size() / 2);
  // Along the rows from a copy of each row with its border repeated Radius times, then down the
  // columns a whole row at a time; each sum takes its terms in the same order as a pixel-by-pixel
  // pass, so the result is the same on any number of threads.
  const int32_t w = plane.W, h = plane.H, taps = 2 * radius + 1;
  tmp.Shape(w, h);
  BE_ParallelRows(0, h - 1, int64_t(w) * taps, [&](int32_t y0, int32_t y1) {
    std::vector<float> padded(size_t(w + 2 * radius));
    for (int32_t y = y0; y <= y1; ++y) {
      const float* row = plane.Row(y);
      for (int32_t x = -radius; x < w + radius; ++x) padded[size_t(x + radius)] = row[std::clamp(x, 0, w - 1)];
      float* out = tmp.Row(y);
      int32_t x = 0;
#if defined(__SSE2__)
      // Eight pixels side by side, each adding its taps in the same order.
      for (; x + 8 <= w; x += 8) {
        const float* p = padded.data() + x;
        __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
        for (int32_t i = 0; i < taps; ++i) {
          const __m128 f = _mm_set1_ps(k[size_t(i)]);
          a = _mm_add_ps(a, _mm_mul_ps(f, _mm_loadu_ps(p + i)));
          b = _mm_add_ps(b, _mm_mul_ps(f, _mm_loadu_ps(p + i + 4)));
        }
        _mm_storeu_ps(out + x, a);
        _mm_storeu_ps(out + x + 4, b);
      }
#endif
      for (; x < w; ++x) {
        const float* p = padded.data() + x;
        float s = 0;
        for (int32_t i = 0; i < taps; ++i) s += k[size_t(i)] * p[i];
        out[x] = s;
      }
    }
  });
  BE_ParallelRows(0, h - 1, int64_t(w) * taps, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      float* out = plane.Row(y);
      std::fill_n(out, w, 0.0f);
      for (int32_t i = -radius; i <= radius; ++i) {
        const float* in = tmp.Row(std::clamp(y + i, 0, h - 1));
        const float f = k[size_t(i + radius)];
        for (int32_t x = 0; x < w; ++x) out[x] += f * in[x];
      }
    }
  });
}

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KG_EDGE_AVX2 1

// SobelRow's pixels X0.. while eight fit before the last, eight at a step; each sum in the same
// order (a doubled value is the value added to itself, exactly as twice it). The pixel it stopped at.
__attribute__((target("avx2,fma"))) int32_t SobelInnerAvx2(const float* up, const float* mid, const float* down,
                                                           int32_t x0, int32_t w, float* ox, float* oy) {
  int32_t x = x0;
  for (; x + 9 <= w; x += 8) {
    const __m256 a = _mm256_loadu_ps(up + x - 1), b = _mm256_loadu_ps(up + x), c = _mm256_loadu_ps(up + x + 1);
    const __m256 d = _mm256_loadu_ps(mid + x - 1), f = _mm256_loadu_ps(mid + x + 1);
    const __m256 g = _mm256_loadu_ps(down + x - 1), hh = _mm256_loadu_ps(down + x), i = _mm256_loadu_ps(down + x + 1);
    const __m256 right = _mm256_add_ps(_mm256_add_ps(c, _mm256_add_ps(f, f)), i);
    const __m256 left = _mm256_add_ps(_mm256_add_ps(a, _mm256_add_ps(d, d)), g);
    const __m256 below = _mm256_add_ps(_mm256_add_ps(g, _mm256_add_ps(hh, hh)), i);
    const __m256 above = _mm256_add_ps(_mm256_add_ps(a, _mm256_add_ps(b, b)), c);
    _mm256_storeu_ps(ox + x, _mm256_sub_ps(right, left));
    _mm256_storeu_ps(oy + x, _mm256_sub_ps(below, above));
  }
  return x;
}

// Eight lengths as Lengths4 takes them: each square is exact in a double, so the sum rounds once
// whether or not the first product is fused into it.
__attribute__((target("avx2,fma"))) inline __m256 Lengths8(const float* gx, const float* gy) {
  const __m256 a = _mm256_loadu_ps(gx), b = _mm256_loadu_ps(gy);
  const __m256d alo = _mm256_cvtps_pd(_mm256_castps256_ps128(a)), ahi = _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1));
  const __m256d blo = _mm256_cvtps_pd(_mm256_castps256_ps128(b)), bhi = _mm256_cvtps_pd(_mm256_extractf128_ps(b, 1));
  const __m256d lo = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(alo, alo), _mm256_mul_pd(blo, blo)));
  const __m256d hi = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(ahi, ahi), _mm256_mul_pd(bhi, bhi)));
  return _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo));
}

// A quarter of eight lengths in singles, a few parts in ten million from the lengths Lengths8
// gives; Near has the lanes within a small margin of a half, where that could round otherwise.
__attribute__((target("avx2,fma"))) inline __m256 RoughQuarters8(const float* gx, const float* gy, __m256& near) {
  const __m256 a = _mm256_loadu_ps(gx), b = _mm256_loadu_ps(gy);
  const __m256 q =
      _mm256_mul_ps(_mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(a, a), _mm256_mul_ps(b, b))), _mm256_set1_ps(0.25f));
  const __m256 off = _mm256_sub_ps(q, _mm256_round_ps(q, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
  const __m256 away = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), off);
  near = _mm256_or_ps(near, _mm256_cmp_ps(away, _mm256_set1_ps(0.4975f), _CMP_GT_OQ));
  return q;
}

// GradientLevels' pixels while sixteen fit, sixteen at a step; the pixel it stopped at. The roots
// in singles cost a third of those in doubles and round to the same level but within 0.0025 of a
// half, where the sixteen are taken again in doubles.
__attribute__((target("avx2,fma"))) int32_t GradientLevelsAvx2(const float* gx, const float* gy, int32_t w,
                                                               uint8_t* out) {
  const __m256 quarter = _mm256_set1_ps(0.25f), top = _mm256_set1_ps(255.0f);
  int32_t x = 0;
  for (; x + 16 <= w; x += 16) {
    __m256 near = _mm256_setzero_ps();
    const __m256 qlo = RoughQuarters8(gx + x, gy + x, near), qhi = RoughQuarters8(gx + x + 8, gy + x + 8, near);
    if (_mm256_movemask_ps(near) == 0) {
      const __m256i lo = _mm256_cvtps_epi32(_mm256_min_ps(qlo, top)), hi = _mm256_cvtps_epi32(_mm256_min_ps(qhi, top));
      const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                       _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
      continue;
    }
    const __m256i lo = _mm256_cvtps_epi32(_mm256_min_ps(_mm256_mul_ps(Lengths8(gx + x, gy + x), quarter), top));
    const __m256i hi = _mm256_cvtps_epi32(_mm256_min_ps(_mm256_mul_ps(Lengths8(gx + x + 8, gy + x + 8), quarter), top));
    // The packs work within each 128-bit half: the last step puts the halves in order.
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), bytes);
  }
  return x;
}

// The byte picks that gather channel C of sixteen 3-byte pixels from the Part-th 16 bytes of them
// (0x80 where the byte lies in another part).
constexpr std::array<std::array<uint8_t, 16>, 9> ChannelPicks() {
  std::array<std::array<uint8_t, 16>, 9> picks{};
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t part = 0; part < 3; ++part)
      for (int32_t i = 0; i < 16; ++i) {
        const int32_t at = 3 * i + c - 16 * part;
        picks[size_t(3 * c + part)][size_t(i)] = at >= 0 && at < 16 ? uint8_t(at) : uint8_t(0x80);
      }
  return picks;
}

// Without fused multiply-adds, so that each product is rounded before the sum as in the plain loop.
__attribute__((target("avx2"))) int32_t LuminanceBgrAvx2(const uint8_t* p, int32_t w, float* out) {
  static constexpr std::array<std::array<uint8_t, 16>, 9> picks = ChannelPicks();
  const __m256 weight[3] = {_mm256_set1_ps(0.114f), _mm256_set1_ps(0.587f), _mm256_set1_ps(0.299f)};
  int32_t x = 0;
  for (; x + 16 <= w; x += 16, p += 48) {
    const __m128i part[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
    __m256 lo = _mm256_setzero_ps(), hi = lo;
    for (size_t c = 0; c < 3; ++c) {
      __m128i v = _mm_setzero_si128();
      for (size_t k = 0; k < 3; ++k)
        v = _mm_or_si128(
            v, _mm_shuffle_epi8(part[k], _mm_loadu_si128(reinterpret_cast<const __m128i*>(picks[3 * c + k].data()))));
      const __m256 l = _mm256_mul_ps(weight[c], _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(v)));
      const __m256 h = _mm256_mul_ps(weight[c], _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(v, 8))));
      lo = c == 0 ? l : _mm256_add_ps(lo, l);
      hi = c == 0 ? h : _mm256_add_ps(hi, h);
    }
    _mm256_storeu_ps(out + x, lo);
    _mm256_storeu_ps(out + x + 8, hi);
  }
  return x;
}
#endif

}  // namespace

int32_t LuminanceBgrSteps(const uint8_t* p, int32_t w, float* out) {
#if defined(KG_EDGE_AVX2)
  if (HasAvx2()) return LuminanceBgrAvx2(p, w, out);
#endif
  (void)p;
  (void)w;
  (void)out;
  return 0;
}

void SobelRow(const float* up, const float* mid, const float* down, int32_t w, float* ox, float* oy) {
  auto at = [&](int32_t x, int32_t l, int32_t r) {
    const float a = up[l], b = up[x], c = up[r];
    const float d = mid[l], f = mid[r];
    const float g = down[l], hh = down[x], i = down[r];
    ox[x] = (c + 2 * f + i) - (a + 2 * d + g);
    oy[x] = (g + 2 * hh + i) - (a + 2 * b + c);
  };
  if (w < 1) return;
  // The two end pixels repeat the border; the ones between need no clamping, so that loop runs
  // several pixels at a step.
  at(0, 0, std::min(1, w - 1));
  int32_t x = 1;
#if defined(KG_EDGE_AVX2)
  if (HasAvx2()) x = SobelInnerAvx2(up, mid, down, x, w, ox, oy);
#endif
  for (; x < w - 1; ++x) at(x, x - 1, x + 1);
  if (w > 1) at(w - 1, w - 2, w - 1);
}

namespace {

#if defined(__SSE2__)
// Four lengths as the C library's single hypot takes them: the sum of the squares in double (each
// square exact), its root in double, rounded to single.
inline __m128 Lengths4(const float* gx, const float* gy) {
  const __m128 a = _mm_loadu_ps(gx), b = _mm_loadu_ps(gy);
  const __m128d alo = _mm_cvtps_pd(a), ahi = _mm_cvtps_pd(_mm_movehl_ps(a, a));
  const __m128d blo = _mm_cvtps_pd(b), bhi = _mm_cvtps_pd(_mm_movehl_ps(b, b));
  const __m128d lo = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(alo, alo), _mm_mul_pd(blo, blo)));
  const __m128d hi = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(ahi, ahi), _mm_mul_pd(bhi, bhi)));
  return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}
#endif

}  // namespace

void GradientLengths(const float* gx, const float* gy, int32_t w, float* out) {
  int32_t x = 0;
#if defined(__SSE2__)
  for (; x + 4 <= w; x += 4) _mm_storeu_ps(out + x, Lengths4(gx + x, gy + x));
#endif
  for (; x < w; ++x) out[x] = std::hypot(gx[x], gy[x]);
}

void GradientLevels(const float* gx, const float* gy, int32_t w, uint8_t* out) {
  // A quarter of the length (exact) is limited to 255 before the rounding to the nearest, ties to
  // even, which the limit does not change.
  int32_t x = 0;
#if defined(KG_EDGE_AVX2)
  if (HasAvx2()) x = GradientLevelsAvx2(gx, gy, w, out);
#endif
#if defined(__SSE2__)
  const __m128 quarter = _mm_set1_ps(0.25f), top = _mm_set1_ps(255.0f);
  for (; x + 8 <= w; x += 8) {
    const __m128i lo = _mm_cvtps_epi32(_mm_min_ps(_mm_mul_ps(Lengths4(gx + x, gy + x), quarter), top));
    const __m128i hi = _mm_cvtps_epi32(_mm_min_ps(_mm_mul_ps(Lengths4(gx + x + 4, gy + x + 4), quarter), top));
    const __m128i words = _mm_packs_epi32(lo, hi);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(words, words));
  }
#endif
  for (; x < w; ++x) out[x] = uint8_t(std::min(255.0f, std::nearbyint(std::hypot(gx[x], gy[x]) / 4)));
}

void SobelGradients(const TEdgePlane& p, TEdgePlane& gx, TEdgePlane& gy) {
  gx.Shape(p.W, p.H);
  gy.Shape(p.W, p.H);
  const int32_t w = p.W, h = p.H;
  BE_ParallelRows(0, h - 1, int64_t(w) * 12, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y)
      SobelRow(p.Row(std::max(y - 1, 0)), p.Row(y), p.Row(std::min(y + 1, h - 1)), w, gx.Row(y), gy.Row(y));
  });
}

std::vector<uint8_t> HysteresisTrace(const TEdgePlane& strength, float low, float high) {
  std::vector<uint8_t> out(size_t(strength.W) * size_t(strength.H));
  HysteresisTrace(strength, low, high, out.data(), size_t(strength.W));
  return out;
}

namespace {

using TLineStack = std::vector<std::pair<int32_t, int32_t>>;

// Marks every pixel reachable from the stacked ones through pixels of Low or more within rows
// Top..Bottom. A plain function: a closure's captured sizes reload after every byte it marks.
void FollowLines(TLineStack& stack, const float* __restrict strength, int32_t w, uint8_t* __restrict levels,
                 size_t stride, float low, int32_t top, int32_t bottom) {
  while (!stack.empty()) {
    const auto [px, py] = stack.back();
    stack.pop_back();
    const int32_t x0 = std::max(px - 1, 0), x1 = std::min(px + 1, w - 1);
    for (int32_t ny = std::max(py - 1, top); ny <= std::min(py + 1, bottom); ++ny) {
      const float* s = strength + size_t(ny) * size_t(w);
      uint8_t* o = levels + size_t(ny) * stride;
      for (int32_t nx = x0; nx <= x1; ++nx)
        if (!o[nx] && s[nx] > 0 && s[nx] >= low) {
          o[nx] = 255;
          stack.emplace_back(nx, ny);
        }
    }
  }
}

}  // namespace

void HysteresisTrace(const TEdgePlane& strength, float low, float high, uint8_t* levels, size_t stride) {
  const int32_t w = strength.W, h = strength.H;
  const float* v = strength.V.data();
  // Each band follows the lines from its own strong pixels within its rows. A pixel the bands
  // missed lies on a line that leaves some band through a marked pixel of the band's first or
  // last row, so following on from those rows over the whole picture completes the same set as
  // one pass over the picture: the pixels connected to a strong one.
  std::vector<std::pair<int32_t, int32_t>> bands;
  std::mutex bandsLock;
  BE_ParallelRows(0, h - 1, int64_t(w) * 8, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) std::fill_n(levels + size_t(y) * stride, w, uint8_t(0));
    TLineStack stack;
    for (int32_t y = y0; y <= y1; ++y) {
      const float* s = v + size_t(y) * size_t(w);
      const uint8_t* o = levels + size_t(y) * stride;
      for (int32_t x = 0; x < w; ++x) {
        if (o[x] || !(s[x] > 0 && s[x] >= high)) continue;
        levels[size_t(y) * stride + size_t(x)] = 255;
        stack.emplace_back(x, y);
        FollowLines(stack, v, w, levels, stride, low, y0, y1);
      }
    }
    const std::lock_guard<std::mutex> hold(bandsLock);
    bands.emplace_back(y0, y1);
  });
  TLineStack stack;
  for (const auto& [y0, y1] : bands)
    for (int32_t y : {y0, y1})
      for (int32_t x = 0; x < w; ++x)
        if (levels[size_t(y) * stride + size_t(x)]) stack.emplace_back(x, y);
  FollowLines(stack, v, w, levels, stride, low, 0, h - 1);
}

}  // namespace KGEdge

#include "KG_Lib/ResampleRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define KG_RESAMPLE_X86 1
#if !defined(__clang__)
// GCC 12 takes the deliberately undefined registers inside its AVX-512 intrinsics for
// uninitialised variables.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

#include "KG_Lib/Resample32bit.h"

// This file is built with -ffp-contract=off: the compiler must not fuse a multiply and the add
// after it on the processors that have FMA, or the vector forms would round differently from the
// plain loop.

TResampleRowWeights ResampleRows_Prepare(const std::vector<TResampleWeightList>& lists, int32_t srcSize,
                                         int32_t channels, int32_t group) {
  TResampleRowWeights f;
  f.SrcSize = srcSize;
  const int32_t n = int32_t(lists.size());
  f.Start.reserve(lists.size());
  f.Count.reserve(lists.size());
  f.Divisor.reserve(lists.size());
  for (const auto& l : lists) {
    f.Start.push_back(int32_t(f.Pixel.size()));
    f.Count.push_back(l.Count);
    double sum = 0;  // in list order, as a pass would add it up
    for (int32_t k = 0; k < l.Count; ++k) {
      f.Pixel.push_back(l.Items[size_t(k)].Pixel);
      f.Weight.push_back(l.Items[size_t(k)].Weight);
      sum += l.Items[size_t(k)].Weight;
    }
    f.Divisor.push_back(sum != 0 ? sum : 1.0);
  }
  if (group <= 0) return f;
  f.Group = group;
  const int64_t rowEnd = int64_t(srcSize) * channels;
  for (int32_t g0 = 0; g0 < n; g0 += group) {
    int32_t count = 0;
    for (int32_t i = g0; i < std::min(n, g0 + group); ++i) count = std::max(count, f.Count[size_t(i)]);
    f.GroupStart.push_back(int32_t(f.GroupCount.empty() ? 0 : f.GroupStart.back() + f.GroupCount.back()));
    f.GroupCount.push_back(count);
    bool vector = g0 + group <= n;
    for (int32_t k = 0; k < count; ++k)
      for (int32_t i = g0; i < g0 + group; ++i) {
        int32_t pixel = 0;
        double weight = 0;
        if (i < n && f.Count[size_t(i)] > 0) {
          const int32_t at = f.Start[size_t(i)] + std::min(k, f.Count[size_t(i)] - 1);
          pixel = f.Pixel[size_t(at)];
          if (k < f.Count[size_t(i)]) weight = f.Weight[size_t(at)];
        }
        vector = vector && int64_t(pixel) * channels + 4 <= rowEnd;
        f.GroupPixel.push_back(pixel);
        f.GroupWeight.push_back(weight);
      }
    f.GroupVector.push_back(vector);
  }
  return f;
}

namespace {

// Normalised, limited to 0..255 and rounded half to even: what every vector form computes too.
inline uint8_t ToByte(double sum, double divisor) {
  double v = sum / divisor;
  v = v < 0 ? 0 : (v > 255 ? 255 : v);
  return uint8_t(std::lrint(v));
}

template <int Ch>
inline void HorizontalPixel(const uint8_t* __restrict src, uint8_t* __restrict dst, const TResampleRowWeights& w,
                            int32_t i) {
  const int32_t start = w.Start[size_t(i)], end = start + w.Count[size_t(i)];
  double acc[Ch] = {};
  for (int32_t k = start; k < end; ++k) {
    const uint8_t* p = src + size_t(w.Pixel[size_t(k)]) * Ch;
    const double wk = w.Weight[size_t(k)];
    for (int c = 0; c < Ch; ++c) acc[c] += wk * double(p[c]);
  }
  for (int c = 0; c < Ch; ++c) dst[c] = ToByte(acc[c], w.Divisor[size_t(i)]);
}

template <int Ch>
inline void PlainTargets(const uint8_t* src, uint8_t* dst, const TResampleRowWeights& w, int32_t i0, int32_t i1) {
  for (int32_t i = i0; i < i1; ++i) HorizontalPixel<Ch>(src, dst + size_t(i) * Ch, w, i);
}

template <int Ch>
void HorizontalPlain(const uint8_t* src, uint8_t* dst, const TResampleRowWeights& w, int32_t newWidth) {
  PlainTargets<Ch>(src, dst, w, 0, newWidth);
}

// Bytes x0..x1-1 of a target row of the vertical pass.
inline void VerticalBytes(const uint8_t* const* rows, const double* weight, int32_t count, double divisor,
                          uint8_t* dst, int32_t x0, int32_t x1) {
  for (int32_t x = x0; x < x1; ++x) {
    double acc = 0;
    for (int32_t k = 0; k < count; ++k) acc += weight[k] * double(rows[k][x]);
    dst[x] = ToByte(acc, divisor);
  }
}

#ifndef KG_RESAMPLE_X86
void VerticalPlain(const uint8_t* const* rows, const double* weight, int32_t count, double divisor, uint8_t* dst,
                   int32_t rowBytes) {
  VerticalBytes(rows, weight, count, divisor, dst, 0, rowBytes);
}
#else

inline int32_t Load32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The four bytes of two pixels interleaved: a0 b0 a1 b1 a2 b2 a3 b3.
inline __m128i LoadPair(const uint8_t* a, const uint8_t* b) {
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(Load32(a)), _mm_cvtsi32_si128(Load32(b)));
}

// Writes the two four-byte pixels of v (bytes 0-3 and 4-7) as Ch-byte pixels; a 3-byte pixel's
// fourth byte lands on the next pixel, which is written after it.
template <int Ch>
inline void StorePair(uint8_t* dst, __m128i v) {
  const uint64_t b = uint64_t(_mm_cvtsi128_si64(v));
  if constexpr (Ch == 4) {
    std::memcpy(dst, &b, 8);
  } else {
    const uint32_t p0 = uint32_t(b), p1 = uint32_t(b >> 32);
    std::memcpy(dst, &p0, 4);
    std::memcpy(dst + Ch, &p1, 4);
  }
}

// ---- SSE2: two doubles a register.

// Pairs of neighbouring targets; lanes hold one channel of both.
template <int Ch>
void HorizontalSse2(const uint8_t* src, uint8_t* dst, const TResampleRowWeights& w, int32_t newWidth) {
  const __m128i zero = _mm_setzero_si128();
  for (int32_t q = 0, i = 0; i < newWidth; ++q, i += 2) {
    if (!w.GroupVector[size_t(q)]) {
      PlainTargets<Ch>(src, dst, w, i, std::min(newWidth, i + 2));
      continue;
    }
    const int32_t n = w.GroupCount[size_t(q)];
    const int32_t* px = w.GroupPixel.data() + size_t(w.GroupStart[size_t(q)]) * 2;
    const double* wt = w.GroupWeight.data() + size_t(w.GroupStart[size_t(q)]) * 2;
    __m128d a0 = _mm_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
    for (int32_t k = 0; k < n; ++k, px += 2, wt += 2) {
      const __m128i v16 = _mm_unpacklo_epi8(LoadPair(src + size_t(px[0]) * Ch, src + size_t(px[1]) * Ch), zero);
      const __m128i lo = _mm_unpacklo_epi16(v16, zero), hi = _mm_unpackhi_epi16(v16, zero);
      const __m128d wk = _mm_loadu_pd(wt);
      a0 = _mm_add_pd(a0, _mm_mul_pd(wk, _mm_cvtepi32_pd(lo)));
      a1 = _mm_add_pd(a1, _mm_mul_pd(wk, _mm_cvtepi32_pd(_mm_srli_si128(lo, 8))));
      a2 = _mm_add_pd(a2, _mm_mul_pd(wk, _mm_cvtepi32_pd(hi)));
      // A three-byte pixel's fourth lane is the next pixel's, never stored.
      if constexpr (Ch == 4) a3 = _mm_add_pd(a3, _mm_mul_pd(wk, _mm_cvtepi32_pd(_mm_srli_si128(hi, 8))));
    }
    const __m128d d = _mm_loadu_pd(w.Divisor.data() + i), lo0 = _mm_setzero_pd(), top = _mm_set1_pd(255);
    auto fin = [&](__m128d a) { return _mm_cvtpd_epi32(_mm_min_pd(_mm_max_pd(_mm_div_pd(a, d), lo0), top)); };
    // a0..a3 hold channels 0..3 of both targets; regroup them by target.
    const __m128i c01 = _mm_shuffle_epi32(_mm_unpacklo_epi64(fin(a0), fin(a1)), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i c23 = _mm_shuffle_epi32(_mm_unpacklo_epi64(fin(a2), fin(a3)), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i p = _mm_packs_epi32(_mm_unpacklo_epi64(c01, c23), _mm_unpackhi_epi64(c01, c23));
    StorePair<Ch>(dst + size_t(i) * Ch, _mm_packus_epi16(p, zero));
  }
}

// Normalise, limit and round two pairs of sums into four bytes.
inline uint32_t Finish4Sse2(__m128d lo, __m128d hi, __m128d divisor) {
  const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(255);
  lo = _mm_min_pd(_mm_max_pd(_mm_div_pd(lo, divisor), zero), top);
  hi = _mm_min_pd(_mm_max_pd(_mm_div_pd(hi, divisor), zero), top);
  const __m128i q = _mm_unpacklo_epi64(_mm_cvtpd_epi32(lo), _mm_cvtpd_epi32(hi));  // rounds half to even
  const __m128i z = _mm_setzero_si128();
  return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, z), z)));
}

// Sixteen bytes of the row at a time, each byte summing its list in order.
void VerticalSse2(const uint8_t* const* rows, const double* weight, int32_t count, double divisor, uint8_t* dst,
                  int32_t rowBytes) {
  const __m128i zero = _mm_setzero_si128();
  const __m128d d = _mm_set1_pd(divisor);
  int32_t x = 0;
  for (; x + 16 <= rowBytes; x += 16) {
    __m128d acc[8];
#pragma GCC unroll 16
    for (auto& a : acc) a = _mm_setzero_pd();
    for (int32_t k = 0; k < count; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
      const __m128d wk = _mm_set1_pd(weight[k]);
      const __m128i w16[2] = {_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)};
#pragma GCC unroll 16
      for (int h = 0; h < 2; ++h) {
        const __m128i d0 = _mm_unpacklo_epi16(w16[h], zero), d1 = _mm_unpackhi_epi16(w16[h], zero);
        acc[4 * h + 0] = _mm_add_pd(acc[4 * h + 0], _mm_mul_pd(wk, _mm_cvtepi32_pd(d0)));
        acc[4 * h + 1] = _mm_add_pd(acc[4 * h + 1], _mm_mul_pd(wk, _mm_cvtepi32_pd(_mm_srli_si128(d0, 8))));
        acc[4 * h + 2] = _mm_add_pd(acc[4 * h + 2], _mm_mul_pd(wk, _mm_cvtepi32_pd(d1)));
        acc[4 * h + 3] = _mm_add_pd(acc[4 * h + 3], _mm_mul_pd(wk, _mm_cvtepi32_pd(_mm_srli_si128(d1, 8))));
      }
    }
#pragma GCC unroll 16
    for (int q = 0; q < 4; ++q) {
      const uint32_t b = Finish4Sse2(acc[2 * q], acc[2 * q + 1], d);
      std::memcpy(dst + x + 4 * q, &b, 4);
    }
  }
  VerticalBytes(rows, weight, count, divisor, dst, x, rowBytes);
}

// ---- AVX2: four doubles a register. No FMA: it would change the rounding.
#define KG_AVX2 __attribute__((target("avx2")))

KG_AVX2 inline __m256d WidenAvx2(const uint8_t* p) {
  return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(Load32(p))));
}

KG_AVX2 inline __m128i FinishAvx2(__m256d a, __m256d d) {
  return _mm256_cvtpd_epi32(_mm256_min_pd(_mm256_max_pd(_mm256_div_pd(a, d), _mm256_setzero_pd()),
                                          _mm256_set1_pd(255)));
}

// Four pixels of four int32 lanes each as Ch-byte pixels. A 3-byte pixel's fourth byte lands on the
// next pixel, which is written after it.
template <int Ch>
KG_AVX2 inline void StoreFour(uint8_t* out, const __m128i* r) {
  const __m128i b = _mm_packus_epi16(_mm_packs_epi32(r[0], r[1]), _mm_packs_epi32(r[2], r[3]));
  if constexpr (Ch == 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), b);
  } else {
    alignas(16) uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), b);
#pragma GCC unroll 16
    for (int u = 0; u < 4; ++u) std::memcpy(out + 3 * u, bytes + 4 * u, 4);
  }
}


// Four targets a group: four chains of sums per row hide the latency of the adds.
constexpr int kAvx2Group = 4;

// Two source rows as doubles, pixel by pixel: the four channels of row 0, then those of row 1
// (a 3-byte pixel's fourth lane 0), so that one weight serves both rows and no load splits a cache line.
template <int Ch>
KG_AVX2 const double* RowsAsDoubles(const uint8_t* s0, const uint8_t* s1, int32_t width) {
  thread_local std::vector<double> rows;
  if (rows.size() < size_t(width) * 8 + 8) rows.resize(size_t(width) * 8 + 8);
  double* d = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(rows.data()) + 63) & ~uintptr_t(63));
  const __m128i spread = Ch == 3 ? _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1)
                                 : _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  int32_t p = 0;
  for (; (p + 4) * Ch + (Ch == 3 ? 4 : 0) <= width * Ch; p += 4) {
    const uint8_t* src[2] = {s0, s1};
#pragma GCC unroll 16
    for (int r = 0; r < 2; ++r) {
      const __m128i v =
          _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src[r] + size_t(p) * Ch)), spread);
      const __m256i lo = _mm256_cvtepu8_epi32(v), hi = _mm256_cvtepu8_epi32(_mm_srli_si128(v, 8));
      double* o = d + size_t(p) * 8 + 4 * r;
      _mm256_store_pd(o, _mm256_cvtepi32_pd(_mm256_castsi256_si128(lo)));
      _mm256_store_pd(o + 8, _mm256_cvtepi32_pd(_mm256_extracti128_si256(lo, 1)));
      _mm256_store_pd(o + 16, _mm256_cvtepi32_pd(_mm256_castsi256_si128(hi)));
      _mm256_store_pd(o + 24, _mm256_cvtepi32_pd(_mm256_extracti128_si256(hi, 1)));
    }
  }
  for (; p < width; ++p)
    for (int c = 0; c < 4; ++c) {
      d[size_t(p) * 8 + size_t(c)] = c < Ch ? double(s0[size_t(p) * Ch + size_t(c)]) : 0.0;
      d[size_t(p) * 8 + 4 + size_t(c)] = c < Ch ? double(s1[size_t(p) * Ch + size_t(c)]) : 0.0;
    }
  return d;
}

// Two rows at once: each target sums both rows' pixels with the same weights.
template <int Ch>
KG_AVX2 void HorizontalAvx2Rows(const uint8_t* s0, const uint8_t* s1, uint8_t* d0, uint8_t* d1,
                                const TResampleRowWeights& w, int32_t newWidth) {
  constexpr int G = kAvx2Group;
  if (!s1) {  // a last odd row: paired with itself, the copy dropped
    thread_local std::vector<uint8_t> spare;
    if (spare.size() < size_t(newWidth) * Ch + 4) spare.resize(size_t(newWidth) * Ch + 4);
    s1 = s0;
    d1 = spare.data();
  }
  const double* rows = RowsAsDoubles<Ch>(s0, s1, w.SrcSize);
  for (int32_t q = 0, i = 0; i < newWidth; ++q, i += G) {
    if (!w.GroupVector[size_t(q)]) {
      PlainTargets<Ch>(s0, d0, w, i, std::min(newWidth, i + G));
      PlainTargets<Ch>(s1, d1, w, i, std::min(newWidth, i + G));
      continue;
    }
    const int32_t n = w.GroupCount[size_t(q)];
    const int32_t* px = w.GroupPixel.data() + size_t(w.GroupStart[size_t(q)]) * G;
    const double* wt = w.GroupWeight.data() + size_t(w.GroupStart[size_t(q)]) * G;
    __m256d a[2][G];
#pragma GCC unroll 16
    for (int t = 0; t < G; ++t) a[0][t] = a[1][t] = _mm256_setzero_pd();
    for (int32_t k = 0; k < n; ++k, px += G, wt += G)
#pragma GCC unroll 16
      for (int t = 0; t < G; ++t) {
        const double* p = rows + size_t(px[t]) * 8;
        const __m256d wk = _mm256_broadcast_sd(wt + t);
        a[0][t] = _mm256_add_pd(a[0][t], _mm256_mul_pd(wk, _mm256_load_pd(p)));
        a[1][t] = _mm256_add_pd(a[1][t], _mm256_mul_pd(wk, _mm256_load_pd(p + 4)));
      }
    uint8_t* dst[2] = {d0, d1};
#pragma GCC unroll 16
    for (int r = 0; r < 2; ++r) {
      __m128i out[G];
#pragma GCC unroll 16
      for (int t = 0; t < G; ++t) out[t] = FinishAvx2(a[r][t], _mm256_broadcast_sd(w.Divisor.data() + i + t));
      StoreFour<Ch>(dst[r] + size_t(i) * Ch, out);
    }
  }
}

// The grey horizontal pass and the vertical pass on AVX2 vectors.
namespace wide_avx2 {
#define KG_WIDE KG_AVX2
using V = __m256d;
using F = __m128i;
constexpr int Lanes = 4;
KG_AVX2 inline V Zero() { return _mm256_setzero_pd(); }
KG_AVX2 inline V Splat(double d) { return _mm256_set1_pd(d); }
KG_AVX2 inline V Add(V a, V b) { return _mm256_add_pd(a, b); }
KG_AVX2 inline V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
KG_AVX2 inline V Load(const double* p) { return _mm256_loadu_pd(p); }
KG_AVX2 inline V Widen(const uint8_t* p) { return WidenAvx2(p); }
KG_AVX2 inline void GatherGrey(const uint8_t* src, const int32_t* idx, V& lo, V& hi) {
  const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(idx));
  const __m256i v =
      _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(src), at, 1), _mm256_set1_epi32(0xFF));
  lo = _mm256_cvtepi32_pd(_mm256_castsi256_si128(v));
  hi = _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1));
}
KG_AVX2 inline F Finish(V a, V d) { return FinishAvx2(a, d); }
KG_AVX2 inline void Store4(uint8_t* dst, const F* f) { StoreFour<4>(dst, f); }
KG_AVX2 inline void Store1(uint8_t* dst, F f) {
  const __m128i z = _mm_setzero_si128();
  const uint32_t b = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(f, z), z)));
  std::memcpy(dst, &b, 4);
}
#include "KG_Lib/ResampleRowsWide.inc"
#undef KG_WIDE
}  // namespace wide_avx2

// ---- AVX-512: eight doubles a register. No FMA: it would change the rounding.
#define KG_AVX512 __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq")))

// The same on AVX-512 vectors.
namespace wide_avx512 {
#define KG_WIDE KG_AVX512
using V = __m512d;
using F = __m128i;
constexpr int Lanes = 8;
KG_AVX512 inline V Zero() { return _mm512_setzero_pd(); }
KG_AVX512 inline V Splat(double d) { return _mm512_set1_pd(d); }
KG_AVX512 inline V Add(V a, V b) { return _mm512_add_pd(a, b); }
KG_AVX512 inline V Mul(V a, V b) { return _mm512_mul_pd(a, b); }
KG_AVX512 inline V Load(const double* p) { return _mm512_loadu_pd(p); }
KG_AVX512 inline V Widen(const uint8_t* p) {
  return _mm512_cvtepi32_pd(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
KG_AVX512 inline void GatherGrey(const uint8_t* src, const int32_t* idx, V& lo, V& hi) {
  const __m512i v = _mm512_and_si512(_mm512_i32gather_epi32(_mm512_loadu_si512(idx), src, 1), _mm512_set1_epi32(0xFF));
  lo = _mm512_cvtepi32_pd(_mm512_castsi512_si256(v));
  hi = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(v, 1));
}
// Eight bytes in the low half.
KG_AVX512 inline F Finish(V a, V d) {
  return _mm256_cvtepi32_epi8(
      _mm512_cvtpd_epi32(_mm512_min_pd(_mm512_max_pd(_mm512_div_pd(a, d), _mm512_setzero_pd()), _mm512_set1_pd(255))));
}
KG_AVX512 inline void Store1(uint8_t* dst, F f) { _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), f); }
KG_AVX512 inline void Store4(uint8_t* dst, const F* f) {
#pragma GCC unroll 16
  for (int q = 0; q < 4; ++q) Store1(dst + 8 * q, f[q]);
}
#include "KG_Lib/ResampleRowsWide.inc"
#undef KG_WIDE
}  // namespace wide_avx512

#endif  // KG_RESAMPLE_X86

template <void (*Row)(const uint8_t*, uint8_t*, const TResampleRowWeights&, int32_t)>
void RowByRow(const uint8_t* s0, const uint8_t* s1, uint8_t* d0, uint8_t* d1, const TResampleRowWeights& w,
              int32_t newWidth) {
  Row(s0, d0, w, newWidth);
  if (s1) Row(s1, d1, w, newWidth);
}

#ifdef KG_RESAMPLE_X86
// Every x86-64 processor has SSE2: the plain level takes its loops as SSE4.1 does.
constexpr TResampleRowLoops kSse2Loops = {
    {RowByRow<HorizontalPlain<1>>, RowByRow<HorizontalSse2<3>>, RowByRow<HorizontalSse2<4>>}, {0, 2, 2}, VerticalSse2};
#endif

const TResampleRowLoops kLoops[] = {
#ifdef KG_RESAMPLE_X86
    kSse2Loops,
    kSse2Loops,
#else
    {{RowByRow<HorizontalPlain<1>>, RowByRow<HorizontalPlain<3>>, RowByRow<HorizontalPlain<4>>},
     {0, 0, 0},
     VerticalPlain},
#endif
#ifdef KG_RESAMPLE_X86
    {{RowByRow<wide_avx2::HorizontalGray>, HorizontalAvx2Rows<3>, HorizontalAvx2Rows<4>},
     {4 * wide_avx2::Lanes, kAvx2Group, kAvx2Group},
     wide_avx2::Vertical},
    {{RowByRow<wide_avx512::HorizontalGray>, HorizontalAvx2Rows<3>, HorizontalAvx2Rows<4>},
     {4 * wide_avx512::Lanes, kAvx2Group, kAvx2Group},
     wide_avx512::Vertical},
#endif
};

}  // namespace

const TResampleRowLoops& ResampleRows_Loops(TVectorLevel level) {
  return kLoops[std::clamp(int32_t(level), 0, int32_t(std::size(kLoops)) - 1)];
}

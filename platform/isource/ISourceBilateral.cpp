// The bilateral filter's large windows through a low-rank split of the level weights.
#include "platform/isource/ISourceBilateral.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ISrc {

bool SplitLevelWeights(double sigma, double tolerance, std::vector<float>& basis, std::vector<float>& slopes,
                       int32_t& terms) {
  // A pivoted Cholesky split of the matrix M[a][b] = R(a - b) (a Gaussian's, positive definite):
  // each term is led by the level whose own weight the terms so far explain worst, and the part of
  // that diagonal still unexplained bounds every entry's error. Term k of level a is
  // (M[a][p] - the earlier terms' share) / root, p its leading level; its slope in a follows the
  // same steps with M's slope in a, -(a - p) / sigma^2 R(a - p).
  constexpr int32_t Levels = 256, T = BilateralTerms;
  if (!(sigma > 0) || !std::isfinite(sigma * sigma)) return false;
  auto weight = [&](int32_t d) { return std::exp(-(double(d) * d) / (2 * sigma * sigma)); };
  std::vector<double> l(size_t(Levels) * T, 0.0), dl(l.size(), 0.0), residual(Levels, 1.0);
  terms = 0;
  for (;;) {
    const int32_t p = int32_t(std::max_element(residual.begin(), residual.end()) - residual.begin());
    if (!(residual[size_t(p)] > tolerance)) break;
    if (terms == T) return false;
    const double root = std::sqrt(residual[size_t(p)]);
    for (int32_t a = 0; a < Levels; ++a) {
      double m = weight(a - p), dm = -(a - p) / (sigma * sigma) * weight(a - p);
      for (int32_t k = 0; k < terms; ++k) {
        m -= l[size_t(a * T + k)] * l[size_t(p * T + k)];
        dm -= dl[size_t(a * T + k)] * l[size_t(p * T + k)];
      }
      l[size_t(a * T + terms)] = m / root;
      dl[size_t(a * T + terms)] = dm / root;
    }
    for (int32_t a = 0; a < Levels; ++a) residual[size_t(a)] -= l[size_t(a * T + terms)] * l[size_t(a * T + terms)];
    ++terms;
  }
  basis.assign(l.size(), 0.0f);
  slopes.assign(l.size(), 0.0f);
  for (size_t i = 0; i < l.size(); ++i) {
    basis[i] = float(l[i]);
    slopes[i] = float(dl[i]);
  }
  return true;
}

#if defined(__x86_64__)
namespace {

#pragma GCC diagnostic push
#if !defined(__clang__)
// GCC 12 takes the intrinsics' own undefined vectors (the upper lanes they leave) for
// uninitialised variables.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#define KG_WIDE __attribute__((target("avx512f")))

constexpr int32_t T = 16;         // floats a vector: the terms one pass sums
constexpr int32_t Lanes = 16;     // outputs one pass makes at once (a sum a register)
constexpr int32_t Eight = 8;      // pixels one step of the means makes
constexpr int32_t TileW = 512;    // columns of a tile of one vector of terms (a multiple of Lanes)
constexpr int32_t Outside = 256;  // the table row of a place outside the picture: all zero

// Weights[i * Lanes + j]: input i's weight for output j of a run of Lanes outputs, whose
// windows together span 2 R + Lanes inputs.
std::vector<float> RunWeights(const std::vector<float>& g, int32_t r) {
  const int32_t n = 2 * r + Lanes;
  std::vector<float> w(size_t(n) * Lanes, 0.0f);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < Lanes; ++j)
      if (i - j >= 0 && i - j <= 2 * r) w[size_t(i * Lanes + j)] = g[size_t(i - j)];
  return w;
}

// The column pass reads the level table's row for each byte of a column: input i's row and its
// table (a row outside the picture reads a row of zero bytes against the all-zero table row), at
// the terms of one vector (Tables already point at them).
struct TColumnInputs {
  const uint8_t* const* Rows;
  const float* const* Tables;
  size_t Offset;  // the column's byte in a row
  size_t Stride;  // floats a level
  const float* At(int32_t i) const { return Tables[i] + size_t(Rows[i][Offset]) * Stride; }
  KG_WIDE __m512 Load(int32_t i) const { return _mm512_loadu_ps(At(i)); }
  KG_WIDE static void Put(float* out, __m512 a) { _mm512_storeu_ps(out, a); }
};

constexpr int32_t Packed = 4;  // columns of the second vector the column pass sums at once

// The column pass's second vector where its terms past the first Lanes / Packed are all zero:
// Packed neighbouring columns share a vector, a quarter each, each lane's sum taking the same
// terms in the same order as alone (the zero terms' sums, +0, stay in place from the start).
struct TPackedOutputs {
  size_t Apart;  // floats from one quarter's sums to the next's
  KG_WIDE void Put(float* out, __m512 a) const {
    _mm_storeu_ps(out, _mm512_castps512_ps128(a));
    _mm_storeu_ps(out + Apart, _mm512_extractf32x4_ps(a, 1));
    _mm_storeu_ps(out + 2 * Apart, _mm512_extractf32x4_ps(a, 2));
    _mm_storeu_ps(out + 3 * Apart, _mm512_extractf32x4_ps(a, 3));
  }
};

struct TPackedColumnInputs : TPackedOutputs {
  const uint8_t* const* Rows;
  const float* const* Tables;
  size_t Offset;  // the first column's byte in a row
  size_t Bpp;     // bytes from one column to the next
  size_t Stride;  // floats a level, and a column's in the sums
  KG_WIDE __m512 Load(int32_t i) const {
    const uint8_t* row = Rows[i] + Offset;
    const float* table = Tables[i];
    __m512 x = _mm512_castps128_ps512(_mm_loadu_ps(table + size_t(row[0]) * Stride));
    x = _mm512_insertf32x4(x, _mm_loadu_ps(table + size_t(row[Bpp]) * Stride), 1);
    x = _mm512_insertf32x4(x, _mm_loadu_ps(table + size_t(row[2 * Bpp]) * Stride), 2);
    return _mm512_insertf32x4(x, _mm_loadu_ps(table + size_t(row[3 * Bpp]) * Stride), 3);
  }
};

// The row pass reads the column pass's sums one place after the other.
struct TRowInputs {
  const float* Base;
  size_t Stride;  // floats a place
  const float* At(int32_t i) const { return Base + size_t(i) * Stride; }
  KG_WIDE __m512 Load(int32_t i) const { return _mm512_loadu_ps(At(i)); }
  KG_WIDE static void Put(float* out, __m512 a) { _mm512_storeu_ps(out, a); }
};

// The row pass's second vector packed as the column pass's: Packed runs of Lanes places side by
// side, Apart floats from one run to the next.
struct TPackedRowInputs : TPackedOutputs {
  const float* Base;
  size_t Stride;  // floats a place
  KG_WIDE __m512 Load(int32_t i) const {
    const float* at = Base + size_t(i) * Stride;
    __m512 x = _mm512_castps128_ps512(_mm_loadu_ps(at));
    x = _mm512_insertf32x4(x, _mm_loadu_ps(at + Apart), 1);
    x = _mm512_insertf32x4(x, _mm_loadu_ps(at + 2 * Apart), 2);
    return _mm512_insertf32x4(x, _mm_loadu_ps(at + 3 * Apart), 3);
  }
};

// Adds input X with its weights W to the sums A of outputs From to To - 1.
KG_WIDE inline void AddInput(__m512* a, __m512 x, const float* w, int32_t from, int32_t to) {
#pragma GCC unroll 16
  for (int32_t j = from; j < to; ++j) a[j] = _mm512_add_ps(a[j], _mm512_mul_ps(_mm512_set1_ps(w[j]), x));
}

// Out[j * Step] = the sum over the N inputs of Weights[i][j] times input i, for the Lanes
// outputs: every input is read once. Input i reaches outputs i - 2 R to i only: the first and the
// last Lanes - 1 inputs skip the outputs they do not reach, whose terms are zero (adding them
// leaves every sum's bits as they are, a sum that starts at +0 never becoming -0).
template <class Inputs>
KG_WIDE void RunSums(const Inputs& in, int32_t n, const float* weights, float* out, ptrdiff_t step) {
  __m512 a[Lanes];
#pragma GCC unroll 16
  for (int32_t j = 0; j < Lanes; ++j) a[j] = _mm512_setzero_ps();
  const int32_t all = n - (Lanes - 1);  // inputs Lanes - 1 up to here reach every output
#pragma GCC unroll 16
  for (int32_t i = 0; i < Lanes - 1; ++i) AddInput(a, in.Load(i), weights + i * Lanes, 0, i + 1);
  for (int32_t i = Lanes - 1; i < all; ++i) AddInput(a, in.Load(i), weights + i * Lanes, 0, Lanes);
#pragma GCC unroll 16
  for (int32_t k = 0; k < Lanes - 1; ++k) AddInput(a, in.Load(all + k), weights + (all + k) * Lanes, k + 1, Lanes);
#pragma GCC unroll 16
  for (int32_t j = 0; j < Lanes; ++j) in.Put(out + j * step, a[j]);
}

// RunSums for a radius R below Lanes / 2, where an input can reach neither the first output nor
// the last: every input's outputs spelled out (the same terms in the same order).
template <int32_t R, class Inputs>
KG_WIDE void NarrowRunSums(const Inputs& in, int32_t, const float* weights, float* out, ptrdiff_t step) {
  constexpr int32_t n = 2 * R + Lanes;
  __m512 a[Lanes];
#pragma GCC unroll 16
  for (int32_t j = 0; j < Lanes; ++j) a[j] = _mm512_setzero_ps();
#pragma GCC unroll 32
  for (int32_t i = 0; i < n; ++i)
    AddInput(a, in.Load(i), weights + i * Lanes, std::max(0, i - 2 * R), std::min(Lanes, i + 1));
#pragma GCC unroll 16
  for (int32_t j = 0; j < Lanes; ++j) in.Put(out + j * step, a[j]);
}

template <class Inputs>
using TRunSums = void (*)(const Inputs&, int32_t, const float*, float*, ptrdiff_t);

template <class Inputs>
TRunSums<Inputs> RunSumsOf(int32_t r) {
  switch (r) {
    case 3: return &NarrowRunSums<3, Inputs>;
    case 4: return &NarrowRunSums<4, Inputs>;
    case 5: return &NarrowRunSums<5, Inputs>;
    case 6: return &NarrowRunSums<6, Inputs>;
    default: return &RunSums<Inputs>;
  }
}

// One step of the halving trees of four pixels (A holds pixels 0 and 1, a pixel's eight sums in a
// vector's half, B pixels 2 and 3): each pixel's four sums in a 128-bit lane.
KG_WIDE inline __m512 Fours(__m512 a, __m512 b) {
  return _mm512_add_ps(_mm512_shuffle_f32x4(a, b, 0x88), _mm512_shuffle_f32x4(a, b, 0xDD));
}

// The next (A holds pixels 0 to 3, four sums a lane, B pixels 4 to 7): lane q holds pixel q's
// two sums, then pixel q + 4's.
KG_WIDE inline __m512 Twos(__m512 a, __m512 b) {
  const __m512d x = _mm512_castps_pd(a), y = _mm512_castps_pd(b);
  return _mm512_add_ps(_mm512_castpd_ps(_mm512_unpacklo_pd(x, y)), _mm512_castpd_ps(_mm512_unpackhi_pd(x, y)));
}

// The dot products of one vector of terms of each of Eight pixels (their own levels Own[q * Step])
// with the window's sums of those terms (Sums, Stride floats a pixel): the weights' sum is its
// level's terms against them, the weighted levels' sum its level's numerator terms against them.
// Each adds its 16 products as a halving tree (upper half onto lower, 16 to 8 to 4 to 2 to 1), as
// the one-pixel reduction did, the eight pixels side by side: the weights in lanes 0 to 7, the
// weighted levels in lanes 8 to 15.
KG_WIDE __m512 Dots(const uint8_t* own, size_t step, const float* terms, const float* numerators, const float* sums,
                    size_t stride) {
  __m512 w[Eight / 2], v[Eight / 2];
  // 16 to 8: pixel pairs, a pixel's 8 sums in a vector's half.
#pragma GCC unroll 4
  for (int32_t q = 0; q < Eight; q += 2) {
    const size_t l0 = size_t(own[size_t(q) * step]) * stride, l1 = size_t(own[size_t(q + 1) * step]) * stride;
    const __m512 k0 = _mm512_loadu_ps(sums + size_t(q) * stride), k1 = _mm512_loadu_ps(sums + size_t(q + 1) * stride);
    const __m512 t0 = _mm512_mul_ps(_mm512_loadu_ps(terms + l0), k0),
                 t1 = _mm512_mul_ps(_mm512_loadu_ps(terms + l1), k1);
    const __m512 n0 = _mm512_mul_ps(_mm512_loadu_ps(numerators + l0), k0),
                 n1 = _mm512_mul_ps(_mm512_loadu_ps(numerators + l1), k1);
    w[q / 2] = _mm512_add_ps(_mm512_shuffle_f32x4(t0, t1, 0x44), _mm512_shuffle_f32x4(t0, t1, 0xEE));
    v[q / 2] = _mm512_add_ps(_mm512_shuffle_f32x4(n0, n1, 0x44), _mm512_shuffle_f32x4(n0, n1, 0xEE));
  }
  // 8 to 4, then 4 to 2.
  const __m512 w2 = Twos(Fours(w[0], w[1]), Fours(w[2], w[3])), v2 = Twos(Fours(v[0], v[1]), Fours(v[2], v[3]));
  // 2 to 1: lane q holds the weights of pixels q and q + 4, then their weighted levels.
  const __m512 one = _mm512_add_ps(_mm512_shuffle_ps(w2, v2, 0x88), _mm512_shuffle_ps(w2, v2, 0xDD));
  const __m512i weightsAt = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  return _mm512_permutexvar_ps(weightsAt, one);
}

// The levels of Eight pixels from their sums (Dots' lanes, each vector of terms added after the
// one before).
KG_WIDE void Means(__m512 both, uint8_t* out) {
  // Clamp8 of each: max and min take a NaN to 0 as it does, the conversion rounds as lrint.
  const __m512d weights = _mm512_cvtps_pd(_mm512_castps512_ps256(both));
  const __m512d levels = _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(both), 1)));
  const __m512d mean =
      _mm512_min_pd(_mm512_max_pd(_mm512_div_pd(levels, weights), _mm512_setzero_pd()), _mm512_set1_pd(255));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                   _mm512_cvtepi32_epi8(_mm512_zextsi256_si512(_mm512_cvtpd_epi32(mean))));
}

// What every thread of one filter reads. Vectors: the vectors of T terms a level has (1 or 2); a
// tile narrows as they grow, so its column sums stay as large. Packed: the second vector's terms
// fit a quarter of it.
struct TSeparableJob {
  TView S, Out;
  int32_t R, Vectors;
  bool Packed;
  std::vector<float> Terms, Numerators, Down, Across;
};

// The separable sums of one thread: its buffers, made once, and the sums of Lanes rows of one
// channel at a time.
class TSeparableRows {
 public:
  explicit TSeparableRows(const TSeparableJob& job) : J(job) {}

  // Rows Cy to Cy + Lanes - 1 (those inside the picture) of the channel.
  KG_WIDE void Chunk(int32_t channel, int32_t cy) {
    const int32_t made = std::min(Lanes, J.S.H - cy), W = J.S.W, bpp = J.S.Bpp, r = J.R, n = N, span = Span;
    const size_t stride = Stride;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t y = cy - r + i;
      const bool inside = y >= 0 && y < J.S.H;
      Rows[size_t(i)] = inside ? J.S.Row(y) : Blank.data();
      for (int32_t v = 0; v < J.Vectors; ++v)
        Tables[size_t(v * n + i)] = J.Terms.data() + (inside ? 0 : size_t(Outside) * stride) + v * T;
    }
    for (int32_t tx = 0; tx < W; tx += TileWidth) {
      // The next tile's first 2 R columns are this one's last: moved, not summed again.
      int32_t k0 = 0;
      if (tx > 0) {
        k0 = std::min(2 * r, span);
        for (int32_t j = 0; j < Lanes; ++j) {
          float* line = Columns.data() + j * RowFloats;
          std::memmove(line, line + size_t(TileWidth) * stride, size_t(k0) * stride * sizeof(float));
        }
      }
      int32_t packedTo = 0;  // the columns before this have their second vector's sums
      for (int32_t k = k0; k < span; ++k) {
        const int32_t x = tx - r + k;
        float* out = Columns.data() + size_t(k) * stride;
        if (x < 0 || x >= W) {
          for (int32_t j = 0; j < Lanes; ++j) std::fill(out + j * RowFloats, out + j * RowFloats + stride, 0.0f);
          continue;
        }
        const size_t at = size_t(x) * size_t(bpp) + size_t(channel);
        // The rows' next bytes on their way while this line's last columns are summed: the column
        // sums' stores push them out of the core's own cache.
        if (at % 64 < size_t(bpp))
          for (int32_t i = 0; i < n; ++i) __builtin_prefetch(Rows[size_t(i)] + at + 64);
        for (int32_t v = 0; v < J.Vectors; ++v) {
          if (v == 1 && J.Packed && k < packedTo) continue;
          if (v == 1 && J.Packed && k + Packed <= span && x + Packed <= W) {
            PackedSums(TPackedColumnInputs{{stride}, Rows.data(), Tables.data() + n, at, size_t(bpp), stride}, n,
                       J.Down.data(), out + T, RowFloats);
            packedTo = k + Packed;
            continue;
          }
          ColumnSums(TColumnInputs{Rows.data(), Tables.data() + v * n, at, stride}, n, J.Down.data(), out + v * T,
                     RowFloats);
        }
      }
      const int32_t last = std::min(tx + TileWidth, W) - 1;
      for (int32_t j = 0; j < made; ++j) RowOut(channel, cy + j, tx, last, Columns.data() + j * RowFloats);
    }
  }

 private:
  // Row Y's pixels Tx to Last of the channel from the tile's column sums of that row.
  KG_WIDE void RowOut(int32_t channel, int32_t y, int32_t tx, int32_t last, const float* row) {
    const size_t stride = Stride;
    const int32_t bpp = J.S.Bpp, n = N;
    const uint8_t* own = J.S.Row(y);
    uint8_t* d = J.Out.Row(y);
    for (int32_t x = tx; x <= last; x += Lanes) {
      // Sums of Packed runs at once: this run's are already in place past the first.
      const int32_t run = (x - tx) / Lanes % Packed;
      float* sums = Runs + size_t(run * Lanes) * stride;
      const bool together = J.Packed && x - run * Lanes + Packed * Lanes - 1 <= last;
      for (int32_t v = 0; v < J.Vectors; ++v) {
        const float* from = row + size_t(x - tx) * stride + size_t(v) * T;
        if (v == 1 && together) {
          if (run == 0)
            PackedRowSums(TPackedRowInputs{{Lanes * stride}, from, stride}, n, J.Across.data(), sums + T,
                          ptrdiff_t(stride));
          continue;
        }
        RowSums(TRowInputs{from, stride}, n, J.Across.data(), sums + v * T, ptrdiff_t(stride));
      }
      const int32_t count = std::min(Lanes, last - x + 1);
      const uint8_t* levels = own + size_t(x) * size_t(bpp) + size_t(channel);
      size_t step = size_t(bpp);
      uint8_t tail[Lanes];
      if (count < Lanes) {
        // Past the tile's last pixel the lanes take its level; their results are not kept.
        for (int32_t q = 0; q < Lanes; ++q) tail[q] = levels[size_t(std::min(q, count - 1)) * step];
        levels = tail;
        step = 1;
      }
      uint8_t means[Lanes];
      for (int32_t q = 0; q < count; q += Eight) {
        const uint8_t* at = levels + size_t(q) * step;
        const float* pixel = sums + size_t(q) * stride;
        __m512 both = Dots(at, step, J.Terms.data(), J.Numerators.data(), pixel, stride);
        if (J.Vectors == 2)
          both = _mm512_add_ps(both, Dots(at, step, J.Terms.data() + T, J.Numerators.data() + T, pixel + T, stride));
        Means(both, means + q);
      }
      for (int32_t q = 0; q < count; ++q) d[size_t(x + q) * size_t(bpp) + size_t(channel)] = means[q];
    }
  }

  const TSeparableJob& J;
  const int32_t TileWidth = TileW / J.Vectors, N = 2 * J.R + Lanes, Span = TileWidth + 2 * J.R;
  const size_t Stride = size_t(J.Vectors) * T;
  // The column sums of Lanes rows over a tile and its margins, row after row.
  const ptrdiff_t RowFloats = ptrdiff_t(Span) * ptrdiff_t(Stride);
  std::vector<float> Columns = std::vector<float>(size_t(Lanes * RowFloats));
  alignas(64) float Runs[Packed * Lanes * BilateralTerms] = {};  // a packed sum leaves the lanes past its terms
  std::vector<const uint8_t*> Rows = std::vector<const uint8_t*>(size_t(N));
  // Each vector's tables, one after the other.
  std::vector<const float*> Tables = std::vector<const float*>(size_t(N) * size_t(J.Vectors));
  const std::vector<uint8_t> Blank = std::vector<uint8_t>(size_t(J.S.W) * size_t(J.S.Bpp), 0);
  const TRunSums<TColumnInputs> ColumnSums = RunSumsOf<TColumnInputs>(J.R);
  const TRunSums<TPackedColumnInputs> PackedSums = RunSumsOf<TPackedColumnInputs>(J.R);
  const TRunSums<TRowInputs> RowSums = RunSumsOf<TRowInputs>(J.R);
  const TRunSums<TPackedRowInputs> PackedRowSums = RunSumsOf<TPackedRowInputs>(J.R);
};

#undef KG_WIDE
#pragma GCC diagnostic pop

}  // namespace
#endif

namespace {

// The same sums lane by lane, for the levels below AVX-512: each term's column and row sums as a
// product added to the sum in window order (a place outside the picture adds nothing), and each
// pixel's level from its terms' dot products with the sums, each vector of 16 terms added as the
// halving tree of Dots and the second vector's after the first's; the bytes of the wide path. No
// fused multiply-adds at any level: a processor without them would take them in software, and
// their rounding would give other bytes.
struct TLaneJob {
  TView S, Out;
  int32_t R, Stride;  // terms a level: 16 or 32
  const float* Terms;  // each on a cache line's start, as Floats64 makes them
  const float* Numerators;
  const std::vector<float>& Down;
  const std::vector<float>& Across;
};

constexpr int32_t TreeTerms = 16;

// N floats in Room from a cache line's start on: a level's 16 or 32 terms and a place's sums then
// fill whole lines, where a vector load that straddles two lines costs two.
float* Floats64(std::vector<float>& room, size_t n) {
  room.assign(n + 16, 0.0f);
  const uintptr_t at = reinterpret_cast<uintptr_t>(room.data());
  return room.data() + (64 - at % 64) % 64 / sizeof(float);
}

#if !defined(__x86_64__)
// The rows where no SSE2 is: the same order of terms as the lanes' bodies.
inline __attribute__((always_inline)) float Tree(const float* a, const float* b, int32_t stride) {
  float all = 0;
  for (int32_t v = 0; v < stride; v += TreeTerms) {
    float x[TreeTerms];
    for (int32_t i = 0; i < TreeTerms; ++i) x[i] = a[v + i] * b[v + i];
    for (int32_t n = TreeTerms / 2; n >= 1; n /= 2)
      for (int32_t i = 0; i < n; ++i) x[i] = x[i] + x[i + n];
    all = v == 0 ? x[0] : all + x[0];
  }
  return all;
}

template <int32_t S>
void LaneRows(const TLaneJob& J, int32_t channel, int32_t y0, int32_t y1, float* columns) {
  const int32_t W = J.S.W, H = J.S.H, bpp = J.S.Bpp, r = J.R, side = 2 * r + 1;
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      float sum[S] = {};
      const size_t at = size_t(x) * size_t(bpp) + size_t(channel);
      for (int32_t d = 0; d < side; ++d) {
        const int32_t wy = y - r + d;
        if (wy < 0 || wy >= H) continue;
        const float* table = J.Terms + size_t(J.S.Row(wy)[at]) * S;
        const float w = J.Down[size_t(d)];
        for (int32_t k = 0; k < S; ++k) sum[k] = sum[k] + w * table[k];
      }
      std::memcpy(columns + size_t(x) * S, sum, sizeof sum);
    }
    const uint8_t* own = J.S.Row(y);
    uint8_t* out = J.Out.Row(y);
    for (int32_t x = 0; x < W; ++x) {
      float sum[S] = {};
      const int32_t d0 = std::max(0, r - x), d1 = std::min(side, W - x + r);
      for (int32_t d = d0; d < d1; ++d) {
        const float* column = columns + size_t(x - r + d) * S;
        const float w = J.Across[size_t(d)];
        for (int32_t k = 0; k < S; ++k) sum[k] = sum[k] + w * column[k];
      }
      const size_t at = size_t(x) * size_t(bpp) + size_t(channel), level = size_t(own[at]) * S;
      double v = double(Tree(J.Numerators + level, sum, S)) / double(Tree(J.Terms + level, sum, S));
      v = v > 0 ? (v < 255 ? v : 255) : 0;  // a NaN to 0, as the wide path's max and min
      out[at] = uint8_t(std::lrint(v));
    }
  }
}
#endif

using TRows = void (*)(const TLaneJob&, int32_t, int32_t, int32_t, float*);

#if defined(__x86_64__)
// The lanes at each width: four floats of SSE2, which every x86-64 processor has, and eight of AVX2.
namespace Sse2 {
using V = __m128;
constexpr int32_t N = 4;
inline V Zero() { return _mm_setzero_ps(); }
inline V Splat(float f) { return _mm_set1_ps(f); }
inline V Load(const float* p) { return _mm_loadu_ps(p); }
inline void Store(float* p, V v) { _mm_storeu_ps(p, v); }
inline V Add(V a, V b) { return _mm_add_ps(a, b); }
inline V Mul(V a, V b) { return _mm_mul_ps(a, b); }
inline float Tree16(const float* a, const V* sums) {
  const V low = Add(Mul(Load(a), sums[0]), Mul(Load(a + 8), sums[2]));
  const V high = Add(Mul(Load(a + 4), sums[1]), Mul(Load(a + 12), sums[3]));
  const V four = Add(low, high);
  const V two = Add(four, _mm_movehl_ps(four, four));
  return _mm_cvtss_f32(_mm_add_ss(two, _mm_shuffle_ps(two, two, 1)));
}
#define KG_WIDE
#include "platform/isource/ISourceBilateralLanes.inc"
#undef KG_WIDE
}  // namespace Sse2

#define KG_AVX2 __attribute__((target("avx2")))
namespace Avx2 {
using V = __m256;
constexpr int32_t N = 8;
KG_AVX2 inline V Zero() { return _mm256_setzero_ps(); }
KG_AVX2 inline V Splat(float f) { return _mm256_set1_ps(f); }
KG_AVX2 inline V Load(const float* p) { return _mm256_loadu_ps(p); }
KG_AVX2 inline void Store(float* p, V v) { _mm256_storeu_ps(p, v); }
KG_AVX2 inline V Add(V a, V b) { return _mm256_add_ps(a, b); }
KG_AVX2 inline V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
KG_AVX2 inline float Tree16(const float* a, const V* sums) {
  const V t = Add(Mul(Load(a), sums[0]), Mul(Load(a + 8), sums[1]));
  const __m128 four = _mm_add_ps(_mm256_castps256_ps128(t), _mm256_extractf128_ps(t, 1));
  const __m128 two = _mm_add_ps(four, _mm_movehl_ps(four, four));
  return _mm_cvtss_f32(_mm_add_ss(two, _mm_shuffle_ps(two, two, 1)));
}
#define KG_WIDE KG_AVX2
#include "platform/isource/ISourceBilateralLanes.inc"
#undef KG_WIDE
}  // namespace Avx2
#undef KG_AVX2
#endif

void SeparableLanes(const TLaneJob& J, uint32_t bits, int32_t count) {
#if defined(__x86_64__)
  // The vectors with a term that is not zero, of eight or four.
  const TRows rows =
      VectorLevel_AtLeast(TVectorLevel::Avx2) ? Avx2::RowsFor(J.Stride, count) : Sse2::RowsFor(J.Stride, count);
#else
  (void)count;
  const TRows rows = J.Stride == 16 ? &LaneRows<16> : &LaneRows<32>;
#endif
  const int32_t side = 2 * J.R + 1;
  Bands(J.S.H, int64_t(J.S.W) * J.S.Bpp * side * 2 * J.Stride, [&](int32_t y0, int32_t y1) {
    std::vector<float> room;
    float* columns = Floats64(room, size_t(J.S.W) * size_t(J.Stride));
    for (int32_t c = 0; c < J.S.Bpp; ++c)
      if (bits & (1u << c)) rows(J, c, y0, y1, columns);
  });
}

}  // namespace

bool BilateralSeparable(const TView& s, const TView& t, uint32_t bits, int32_t r, const std::vector<double>& spatial,
                        double sigma) {
  // Below this radius the plain sums cost little.
  constexpr int32_t SmallestRadius = 3;
  if (r < SmallestRadius) return false;
  const int32_t side = 2 * r + 1;
  if (spatial.size() != size_t(side) * size_t(side) || !(spatial[size_t(r * side + r)] > 0)) return false;
  // The window's weight as a row weight times a column weight.
  std::vector<float> across(static_cast<size_t>(side)), down(static_cast<size_t>(side));
  const double centre = spatial[size_t(r * side + r)];
  for (int32_t d = 0; d < side; ++d) {
    across[size_t(d)] = float(spatial[size_t(r * side + d)]);
    down[size_t(d)] = float(spatial[size_t(d * side + r)] / centre);
  }
  for (int32_t dy = 0; dy < side; ++dy)
    for (int32_t dx = 0; dx < side; ++dx)
      if (std::fabs(spatial[size_t(dy * side + dx)] - double(across[size_t(dx)]) * down[size_t(dy)]) > 1e-6)
        return false;
  // Weights within 2e-7 move the weights' sum by a hundredth of a level's worth even where the
  // pixel's own weight is nearly all there is (a dot on a far level): 2e-7 x the window's weight x
  // 255; the slopes, smooth as the weights, stay as close.
  std::vector<float> basis, slopes;
  int32_t count = 0;
  if (!SplitLevelWeights(sigma, 2e-7, basis, slopes, count)) return false;
  // Each level's terms (the row past level 255 stands for places outside the picture), and the
  // terms of the weighted levels' sum: a Gaussian's slope in the pixel's own level C is the level
  // differences' weighted sum over sigma^2, so that sum is C x the weights' sum plus sigma^2 x its
  // slope in C, and needs no sums of its own.
  const int32_t vectors = std::max(1, (count + TreeTerms - 1) / TreeTerms), stride = vectors * TreeTerms;
  std::vector<float> terms(size_t((256 + 1) * stride), 0.0f), numerators(size_t(256 * stride));
  for (int32_t a = 0; a < 256; ++a)
    for (int32_t k = 0; k < stride; ++k) {
      const size_t i = size_t(a * stride + k), j = size_t(a * BilateralTerms + k);
      terms[i] = basis[j];
      numerators[i] = float(a * double(basis[j]) + sigma * sigma * double(slopes[j]));
    }
#if defined(__x86_64__)
  if (!VectorLevel_AtLeast(TVectorLevel::Avx512)) {
#endif
    std::vector<float> termsRoom, numeratorsRoom;
    float* termsAt = Floats64(termsRoom, terms.size());
    float* numeratorsAt = Floats64(numeratorsRoom, numerators.size());
    std::copy(terms.begin(), terms.end(), termsAt);
    std::copy(numerators.begin(), numerators.end(), numeratorsAt);
    SeparableLanes(TLaneJob{s, t, r, stride, termsAt, numeratorsAt, down, across}, bits, count);
    return true;
#if defined(__x86_64__)
  }
  TSeparableJob job{s,
                    t,
                    r,
                    vectors,
                    vectors == 2 && count - TreeTerms <= TreeTerms / Packed,
                    {},
                    {},
                    RunWeights(down, r),
                    RunWeights(across, r)};
  job.Terms = std::move(terms);
  job.Numerators = std::move(numerators);
  // The threads take chunks of Lanes rows of a channel in turn, so one slowed by other work on the
  // machine holds up none.
  std::vector<int32_t> channels;
  for (int32_t c = 0; c < s.Bpp; ++c)
    if (bits & (1u << c)) channels.push_back(c);
  const int32_t chunks = (s.H + Lanes - 1) / Lanes, units = chunks * int32_t(channels.size());
  std::atomic<int32_t> next{0};
  Bands(s.H, int64_t(s.W) * s.Bpp * side * 2 * vectors, [&](int32_t, int32_t) {
    TSeparableRows work(job);
    for (int32_t u; (u = next.fetch_add(1, std::memory_order_relaxed)) < units;)
      work.Chunk(channels[size_t(u) % channels.size()], u / int32_t(channels.size()) * Lanes);
  });
  return true;
#endif
}

}  // namespace ISrc

// The bilateral filter's large windows through a low-rank split of the level weights.
#include "platform/isource/ISourceBilateral.h"

#include <algorithm>
#include <cmath>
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

#define KG_WIDE __attribute__((target("avx512f")))

constexpr int32_t T = BilateralTerms;  // floats a vector: one per term
constexpr int32_t Lanes = 8;           // outputs one pass makes at once
constexpr int32_t TileW = 512;         // columns of a tile (a multiple of Lanes)
constexpr int32_t Outside = 256;       // the table row of a place outside the picture: all zero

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

// The column pass reads the level table's row for each byte of a column.
struct TColumnInputs {
  const uint8_t* Column;  // the byte of row 0
  ptrdiff_t Stride;
  int32_t First, Height;  // the row of input 0; the picture's rows
  const float* Table;
  const float* At(int32_t i) const {
    const int32_t y = First + i;
    const int32_t level = y >= 0 && y < Height ? Column[ptrdiff_t(y) * Stride] : Outside;
    return Table + size_t(level) * T;
  }
};

// The row pass reads the column pass's vectors one after the other.
struct TRowInputs {
  const float* Base;
  const float* At(int32_t i) const { return Base + size_t(i) * T; }
};

// Out[j * Step] = the sum over the N inputs of Weights[i][j] times input i, for the Lanes
// outputs: every input is read once.
template <class Inputs>
KG_WIDE void RunSums(const Inputs& in, int32_t n, const float* weights, float* out, ptrdiff_t step) {
  __m512 a[Lanes];
#pragma GCC unroll 8
  for (int32_t j = 0; j < Lanes; ++j) a[j] = _mm512_setzero_ps();
  for (int32_t i = 0; i < n; ++i) {
    const __m512 x = _mm512_loadu_ps(in.At(i));
    const float* w = weights + size_t(i) * Lanes;
#pragma GCC unroll 8
    for (int32_t j = 0; j < Lanes; ++j) a[j] = _mm512_fmadd_ps(_mm512_set1_ps(w[j]), x, a[j]);
  }
#pragma GCC unroll 8
  for (int32_t j = 0; j < Lanes; ++j) _mm512_storeu_ps(out + j * step, a[j]);
}

// The mean of a pixel from the window's sums of each term: the weights' sum is its level's terms
// against them, the weighted levels' sum its level's numerator terms against them.
#pragma GCC diagnostic push
#if !defined(__clang__)
// GCC 12 takes the reduction's own undefined upper half for an uninitialised variable.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
KG_WIDE inline uint8_t Mean(const float* terms, const float* numerators, const float* sums) {
  const __m512 k = _mm512_loadu_ps(sums);
  const double weights = _mm512_reduce_add_ps(_mm512_mul_ps(_mm512_loadu_ps(terms), k));
  const double sum = _mm512_reduce_add_ps(_mm512_mul_ps(_mm512_loadu_ps(numerators), k));
  return Clamp8(sum / weights);
}
#pragma GCC diagnostic pop

KG_WIDE void SeparableRows(const TView& s, const TView& t, int32_t channel, int32_t r, int32_t y0, int32_t y1,
                           const std::vector<float>& terms, const std::vector<float>& numerators,
                           const std::vector<float>& down, const std::vector<float>& across) {
  const int32_t n = 2 * r + Lanes, span = TileW + 2 * r, W = s.W, bpp = s.Bpp;
  // The column sums of Lanes rows over a tile and its margins, row after row.
  const ptrdiff_t rowFloats = ptrdiff_t(span) * T;
  std::vector<float> columns(size_t(Lanes * rowFloats));
  alignas(64) float sums[Lanes * T];
  for (int32_t cy = y0; cy <= y1; cy += Lanes) {
    const int32_t rows = std::min(Lanes, y1 - cy + 1);
    for (int32_t tx = 0; tx < W; tx += TileW) {
      for (int32_t k = 0; k < span; ++k) {
        const int32_t x = tx - r + k;
        float* out = columns.data() + size_t(k) * T;
        if (x < 0 || x >= W) {
          for (int32_t j = 0; j < Lanes; ++j) std::fill(out + j * rowFloats, out + j * rowFloats + T, 0.0f);
          continue;
        }
        const TColumnInputs in{s.Base + size_t(x) * size_t(bpp) + size_t(channel), s.Stride, cy - r, s.H, terms.data()};
        RunSums(in, n, down.data(), out, rowFloats);
      }
      const int32_t last = std::min(tx + TileW, W) - 1;
      for (int32_t j = 0; j < rows; ++j) {
        const uint8_t* own = s.Row(cy + j);
        uint8_t* d = t.Row(cy + j);
        const float* row = columns.data() + j * rowFloats;
        for (int32_t x = tx; x <= last; x += Lanes) {
          RunSums(TRowInputs{row + size_t(x - tx) * T}, n, across.data(), sums, T);
          for (int32_t q = 0; q < Lanes && x + q <= last; ++q) {
            const size_t at = size_t(x + q) * size_t(bpp) + size_t(channel);
            const size_t level = size_t(own[at]) * T;
            d[at] = Mean(terms.data() + level, numerators.data() + level, sums + q * T);
          }
        }
      }
    }
  }
}

#undef KG_WIDE

}  // namespace
#endif

bool BilateralSeparable(const TView& s, const TView& t, uint32_t bits, int32_t r, const std::vector<double>& spatial,
                        double sigma) {
#if defined(__x86_64__)
  // Below this radius the plain sums cost little.
  constexpr int32_t SmallestRadius = 8;
  static const bool wide = __builtin_cpu_supports("avx512f");
  if (!wide || r < SmallestRadius) return false;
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
  std::vector<float> terms(size_t((Outside + 1) * T), 0.0f), numerators(size_t(256 * T));
  for (int32_t a = 0; a < 256; ++a)
    for (int32_t k = 0; k < T; ++k) {
      const size_t i = size_t(a * T + k);
      terms[i] = basis[i];
      numerators[i] = float(a * double(basis[i]) + sigma * sigma * double(slopes[i]));
    }
  const std::vector<float> downRun = RunWeights(down, r), acrossRun = RunWeights(across, r);
  Bands(s.H, int64_t(s.W) * s.Bpp * side * 2, [&](int32_t y0, int32_t y1) {
    for (int32_t c = 0; c < s.Bpp; ++c)
      if (bits & (1u << c)) SeparableRows(s, t, c, r, y0, y1, terms, numerators, downRun, acrossRun);
  });
  return true;
#else
  (void)s, (void)t, (void)bits, (void)r, (void)spatial, (void)sigma;
  return false;
#endif
}

}  // namespace ISrc

// The blurs of the engine: Gaussian, zoom, radial and motion.
#include <atomic>
#include <cstring>
#include <map>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define KG_BLUR_AVX2 1
#endif
#include <cstdlib>
#include <utility>

#include "platform/isource/ISource50.h"
#include "platform/isource/ISourceImage.h"

using namespace ISrc;

namespace {

// The caller's allocator for the large work blocks (see _is5_SetAllocator), or the heap's.
std::atomic<void* (*)(size_t)> WorkAllocate{nullptr};
std::atomic<void (*)(void*, size_t)> WorkFree{nullptr};

void* AllocateWork(size_t bytes) {
  if (auto allocate = WorkAllocate.load()) return allocate(bytes);
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void FreeWork(void* block, size_t bytes) noexcept {
  if (auto free = WorkFree.load())
    free(block, bytes);
  else
    std::free(block);
}

// Bilinear sample with the border repeated; Out gets Bpp values.
inline void Sample(const TView& s, double x, double y, float* out) {
  x = std::clamp(x, 0.0, double(s.W - 1));
  y = std::clamp(y, 0.0, double(s.H - 1));
  const int32_t x0 = int32_t(x), y0 = int32_t(y);
  const int32_t x1 = std::min(x0 + 1, s.W - 1), y1 = std::min(y0 + 1, s.H - 1);
  const float fx = float(x - x0), fy = float(y - y0);
  const uint8_t *a = s.Row(y0) + x0 * s.Bpp, *b = s.Row(y0) + x1 * s.Bpp;
  const uint8_t *c = s.Row(y1) + x0 * s.Bpp, *d = s.Row(y1) + x1 * s.Bpp;
  for (int32_t i = 0; i < s.Bpp; ++i)
    out[i] = (1 - fy) * ((1 - fx) * a[i] + fx * b[i]) + fy * ((1 - fx) * c[i] + fx * d[i]);
}

#if defined(__SSE2__)
// The bytes of a pixel as four floats (past a three-byte pixel they are no colour and unused).
inline __m128 PixelFloats(__m128i bytes) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

inline __m128i PixelBytes(const uint8_t* p, int32_t bpp) {
  uint32_t v = 0;
  std::memcpy(&v, p, size_t(bpp));
  return _mm_cvtsi32_si128(int32_t(v));
}

// Sample() for a three- or four-byte pixel, all its values at once: the same float operations
// lane by lane, so the same values. A pixel and its right neighbour come in one eight-byte read
// where that stays inside the row.
template <int32_t Bpp>
inline __m128 SampleFour(const TView& s, double x, double y) {
  x = std::clamp(x, 0.0, double(s.W - 1));
  y = std::clamp(y, 0.0, double(s.H - 1));
  const int32_t x0 = int32_t(x), y0 = int32_t(y);
  const int32_t x1 = std::min(x0 + 1, s.W - 1), y1 = std::min(y0 + 1, s.H - 1);
  const float fx = float(x - x0), fy = float(y - y0);
  const uint8_t* top = s.Row(y0) + x0 * Bpp;
  const uint8_t* bottom = s.Row(y1) + x0 * Bpp;
  __m128i a, b, c, d;
  if (x0 * Bpp + 8 <= s.W * Bpp) {
    a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top));
    c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom));
    b = _mm_srli_epi64(a, 8 * Bpp);
    d = _mm_srli_epi64(c, 8 * Bpp);
  } else {
    const int32_t right = (x1 - x0) * Bpp;
    a = PixelBytes(top, Bpp);
    b = PixelBytes(top + right, Bpp);
    c = PixelBytes(bottom, Bpp);
    d = PixelBytes(bottom + right, Bpp);
  }
  const __m128 gx = _mm_set1_ps(1 - fx), wx = _mm_set1_ps(fx);
  const __m128 upper = _mm_add_ps(_mm_mul_ps(gx, PixelFloats(a)), _mm_mul_ps(wx, PixelFloats(b)));
  const __m128 lower = _mm_add_ps(_mm_mul_ps(gx, PixelFloats(c)), _mm_mul_ps(wx, PixelFloats(d)));
  return _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1 - fy), upper), _mm_mul_ps(_mm_set1_ps(fy), lower));
}
#endif

#if defined(KG_BLUR_AVX2)
// AVX2 where the processor has it, eight floats a register. No FMA: it would change the rounding.
#define KG_AVX2 __attribute__((target("avx2")))

KG_AVX2 void AddMixAvx2(float* acc, const float* top, const float* bottom, float gy, float fy, int32_t n) {
  const __m256 g = _mm256_set1_ps(gy), f = _mm256_set1_ps(fy);
  int32_t j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256 mix =
        _mm256_add_ps(_mm256_mul_ps(g, _mm256_loadu_ps(top + j)), _mm256_mul_ps(f, _mm256_loadu_ps(bottom + j)));
    _mm256_storeu_ps(acc + j, _mm256_add_ps(_mm256_loadu_ps(acc + j), mix));
  }
  for (; j < n; ++j) acc[j] += gy * top[j] + fy * bottom[j];
}

// Out's pixel X = G[X] F's pixel X0[X] + W[X] F's pixel X1[X] for X < Count, four values a pixel
// read and written, two pixels a register: the same float operations as one pixel at a time. A
// three-byte pixel's fourth value is overwritten by the next pixel, written after it.
KG_AVX2 void AcrossAvx2(const float* f, float* out, const int32_t* x0, const int32_t* x1, const float* g,
                        const float* w, int32_t count, int32_t bpp) {
  const size_t b = size_t(bpp);
  int32_t x = 0;
  for (; x + 2 <= count; x += 2) {
    const __m256 a = _mm256_set_m128(_mm_loadu_ps(f + size_t(x0[x + 1]) * b), _mm_loadu_ps(f + size_t(x0[x]) * b));
    const __m256 c = _mm256_set_m128(_mm_loadu_ps(f + size_t(x1[x + 1]) * b), _mm_loadu_ps(f + size_t(x1[x]) * b));
    const __m256 gx = _mm256_set_m128(_mm_set1_ps(g[x + 1]), _mm_set1_ps(g[x]));
    const __m256 wx = _mm256_set_m128(_mm_set1_ps(w[x + 1]), _mm_set1_ps(w[x]));
    const __m256 v = _mm256_add_ps(_mm256_mul_ps(gx, a), _mm256_mul_ps(wx, c));
    _mm_storeu_ps(out + size_t(x) * b, _mm256_castps256_ps128(v));
    _mm_storeu_ps(out + size_t(x + 1) * b, _mm256_extractf128_ps(v, 1));
  }
  for (; x < count; ++x)
    _mm_storeu_ps(out + size_t(x) * b, _mm_add_ps(_mm_mul_ps(_mm_set1_ps(g[x]), _mm_loadu_ps(f + size_t(x0[x]) * b)),
                                                  _mm_mul_ps(_mm_set1_ps(w[x]), _mm_loadu_ps(f + size_t(x1[x]) * b))));
}
#endif

// Acc[j] += Gy Top[j] + Fy Bottom[j] for J < N, four or eight values at a time: the same float
// operations.
inline void AddMix(float* acc, const float* top, const float* bottom, float gy, float fy, int32_t n) {
#if defined(KG_BLUR_AVX2)
  if (HasAvx2()) {
    AddMixAvx2(acc, top, bottom, gy, fy, n);
    return;
  }
#endif
  int32_t j = 0;
#if defined(__SSE2__)
  const __m128 g = _mm_set1_ps(gy), f = _mm_set1_ps(fy);
  for (; j + 4 <= n; j += 4) {
    const __m128 mix = _mm_add_ps(_mm_mul_ps(g, _mm_loadu_ps(top + j)), _mm_mul_ps(f, _mm_loadu_ps(bottom + j)));
    _mm_storeu_ps(acc + j, _mm_add_ps(_mm_loadu_ps(acc + j), mix));
  }
#endif
  for (; j < n; ++j) acc[j] += gy * top[j] + fy * bottom[j];
}

// A[j] + W[0] Q[0][j] + W[1] Q[1][j] + ... (Count taps, added in that order) for J < N, four values
// at a time: the same float operations.
template <size_t Count>
inline void AddTaps(float* a, const float* const* q, const float* w, int32_t n) {
  int32_t j = 0;
#if defined(__SSE2__)
  __m128 weights[Count];
  for (size_t t = 0; t < Count; ++t) weights[t] = _mm_set1_ps(w[t]);
  for (; j + 4 <= n; j += 4) {
    __m128 v = _mm_loadu_ps(a + j);
    for (size_t t = 0; t < Count; ++t) v = _mm_add_ps(v, _mm_mul_ps(weights[t], _mm_loadu_ps(q[t] + j)));
    _mm_storeu_ps(a + j, v);
  }
#endif
  for (; j < n; ++j) {
    float v = a[j];
    for (size_t t = 0; t < Count; ++t) v = v + w[t] * q[t][j];
    a[j] = v;
  }
}

// N bytes as floats, sixteen at a time.
inline void BytesToFloats(const uint8_t* p, float* f, int32_t n) {
  int32_t j = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; j + 16 <= n; j += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
    const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
    _mm_storeu_ps(f + j, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
    _mm_storeu_ps(f + j + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
    _mm_storeu_ps(f + j + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
    _mm_storeu_ps(f + j + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
  }
#endif
  for (; j < n; ++j) f[j] = p[j];
}

// Each target pixel is the mean of Count samples at the points Point(x, y, i, count, px, py).
// The samples of neighbouring pixels lie close together, so a tile of pixels takes its samples
// sample by sample: sample I of every pixel of the tile, then sample I + 1, which reads the source
// where it was just read instead of along a long arc per pixel. Each pixel still adds its own
// samples in their order, so its sums are those of one pixel after the other.
template <int32_t Bpp, class Points>
void MeanOfSamplesRows(const TView& s, const TView& t, uint32_t bits, int32_t maxSamples, const Points& points,
                       int32_t y0, int32_t y1) {
  constexpr int32_t TileW = 64, TileH = 4;
  struct alignas(16) TSum {
    float V[4];
  };
  TSum sums[TileW * TileH];
  int32_t counts[TileW * TileH];
  for (int32_t ty = y0; ty <= y1; ty += TileH) {
    const int32_t th = std::min(TileH, y1 - ty + 1);
    for (int32_t tx = 0; tx < s.W; tx += TileW) {
      const int32_t tw = std::min(TileW, s.W - tx);
      int32_t most = 0;
      for (int32_t r = 0; r < th; ++r)
        for (int32_t q = 0; q < tw; ++q) {
          const int32_t n = std::clamp(points.Count(tx + q, ty + r), 1, maxSamples);
          counts[r * TileW + q] = n;
          most = std::max(most, n);
          std::fill(sums[r * TileW + q].V, sums[r * TileW + q].V + 4, 0.0f);
        }
      for (int32_t i = 0; i < most; ++i)
        for (int32_t r = 0; r < th; ++r)
          for (int32_t q = 0; q < tw; ++q) {
            const int32_t n = counts[r * TileW + q];
            if (i >= n) continue;
            double px, py;
            points.At(tx + q, ty + r, i, n, px, py);
            float* acc = sums[r * TileW + q].V;
#if defined(__SSE2__)
            if constexpr (Bpp >= 3) {
              _mm_store_ps(acc, _mm_add_ps(_mm_load_ps(acc), SampleFour<Bpp>(s, px, py)));
              continue;
            }
#endif
            float v[4];
            Sample(s, px, py, v);
            for (int32_t c = 0; c < Bpp; ++c) acc[c] += v[c];
          }
      for (int32_t r = 0; r < th; ++r) {
        uint8_t* d = t.Row(ty + r) + size_t(tx) * Bpp;
        for (int32_t q = 0; q < tw; ++q, d += Bpp)
          for (int32_t c = 0; c < Bpp; ++c)
            if (bits & (1u << c)) d[c] = Clamp8(sums[r * TileW + q].V[c] / counts[r * TileW + q]);
      }
    }
  }
}

template <class Points>
void MeanOfSamples(const TView& s, const TView& t, uint32_t bits, int32_t maxSamples, const Points& points, int32_t y0,
                   int32_t y1) {
  switch (s.Bpp) {
    case 1: MeanOfSamplesRows<1>(s, t, bits, maxSamples, points, y0, y1); break;
    case 3: MeanOfSamplesRows<3>(s, t, bits, maxSamples, points, y0, y1); break;
    default: MeanOfSamplesRows<4>(s, t, bits, maxSamples, points, y0, y1); break;
  }
}

// The zoom blur: each pixel is the mean of N bilinear samples on the line towards the centre,
// sample I at the fraction K = A I / N of the way, N growing with the distance up to MaxSamples.
// Far from the centre every pixel has the most samples, and sample I of all of them is the
// picture scaled by 1 - K about the centre. Those pixels are done a few rows at a time, sample by
// sample: the horizontal interpolation of each source row the rows need is made once (the
// columns and weights are the same on every row), and each target row adds the vertical mix of
// its two such rows. Every pixel still adds the same float terms in the same order as one
// bilinear sample after the other, so the bytes are those of the plain loop, which the pixels
// near the centre take.
// Where sample K of position V lands on its way to C, limited to 0 .. Last: the whole position
// at or before it, and the weights of that one (G) and of the next (F).
struct TZoomStep {
  int32_t At;
  float F, G;
};
inline TZoomStep ZoomStep(int32_t v, double c, double k, int32_t last) {
  const double p = std::clamp(v + (c - v) * k, 0.0, double(last));
  const int32_t at = int32_t(p);
  const float f = float(p - at);
  return {at, f, 1 - f};
}

struct TZoomRows {
  static constexpr int32_t Chunk = 16;
  const TView& S;
  double Cx, Cy, A;
  int32_t MaxSamples, Bpp, N;  // N: values in a row
  std::vector<float> Acc, Across, Source, Fx, Gx;
  std::vector<int32_t> X0, X1, AcrossRow, SourceRow, Count, NearFrom, NearTo;
  int32_t Slots = 0;

  // Far: whether Far makes the far pixels' sums (else only the counts and the plain pixels).
  // Tall: the most rows Counts is given.
  TZoomRows(const TView& s, double cx, double cy, double a, int32_t maxSamples, bool far = true, int32_t tall = Chunk)
      : S(s), Cx(cx), Cy(cy), A(a), MaxSamples(maxSamples), Bpp(s.Bpp), N(s.W * s.Bpp) {
    Count.resize(size_t(tall) * size_t(s.W));
    NearFrom.resize(size_t(tall));
    NearTo.resize(size_t(tall));
    if (!far) return;
    // Rows of a chunk meet at most Chunk + 2 source rows per sample, and consecutive samples move
    // by at most A (|Cy - y| / MaxSamples) + 1 rows: a few chunks' worth of slots hold them all.
    Slots = 4 * (Chunk + 2);
    Acc.resize(size_t(Chunk) * size_t(N));
    Across.resize(size_t(Chunk + 2) * size_t(N + 4));
    AcrossRow.resize(size_t(Chunk + 2));
    Source.resize(size_t(Slots) * size_t(N) + 4);
    SourceRow.assign(size_t(Slots), -1);
    Fx.resize(size_t(s.W));
    Gx.resize(size_t(s.W));
    X0.resize(size_t(s.W));
    X1.resize(size_t(s.W));
  }

  int32_t SamplesAt(int32_t x, int32_t y) const {
    return std::clamp(int32_t(std::ceil(std::hypot(Cx - x, Cy - y) * A)) + 1, 1, MaxSamples);
  }

  // One pixel the plain way: N samples one after the other (a three- or four-byte pixel's values
  // at once, the same float operations).
  void Plain(int32_t x, int32_t y, int32_t n, uint8_t* d, uint32_t bits) const {
    float acc[4] = {0, 0, 0, 0}, v[4];
    int32_t i = 0;
#if defined(__SSE2__)
    if (Bpp == 3 || Bpp == 4) {
      __m128 sum = _mm_setzero_ps();
      for (; i < n; ++i) {
        const double k = A * i / n, px = x + (Cx - x) * k, py = y + (Cy - y) * k;
        sum = _mm_add_ps(sum, Bpp == 3 ? SampleFour<3>(S, px, py) : SampleFour<4>(S, px, py));
      }
      _mm_storeu_ps(acc, sum);
    }
#endif
    for (; i < n; ++i) {
      const double k = A * i / n;
      Sample(S, x + (Cx - x) * k, y + (Cy - y) * k, v);
      for (int32_t c = 0; c < Bpp; ++c) acc[c] += v[c];
    }
    for (int32_t c = 0; c < Bpp; ++c)
      if (bits & (1u << c)) d[c] = Clamp8(acc[c] / n);
  }

  // Source row R as floats, from the slots.
  const float* SourceFloats(int32_t r) {
    const size_t slot = size_t(r % Slots);
    float* f = Source.data() + slot * size_t(N);
    if (SourceRow[slot] != r) {
      BytesToFloats(S.Row(r), f, N);
      SourceRow[slot] = r;
    }
    return f;
  }

  // Source row R interpolated across at this sample's columns, into Out.
  void AcrossFloats(int32_t r, float* out) {
    const float* f = SourceFloats(r);
    if (Bpp == 3 || Bpp == 4) {
#if defined(KG_BLUR_AVX2)
      if (HasAvx2()) {
        AcrossAvx2(f, out, X0.data(), X1.data(), Gx.data(), Fx.data(), S.W, Bpp);
        return;
      }
#endif
#if defined(__SSE2__)
      // Four values a pixel read and written; the fourth of a three-byte pixel is overwritten by
      // the next pixel and lands in the padding after the last.
      for (int32_t x = 0; x < S.W; ++x) {
        const __m128 a = _mm_loadu_ps(f + size_t(X0[size_t(x)]) * size_t(Bpp));
        const __m128 b = _mm_loadu_ps(f + size_t(X1[size_t(x)]) * size_t(Bpp));
        _mm_storeu_ps(out + size_t(x) * size_t(Bpp),
                      _mm_add_ps(_mm_mul_ps(_mm_set1_ps(Gx[size_t(x)]), a), _mm_mul_ps(_mm_set1_ps(Fx[size_t(x)]), b)));
      }
      return;
#endif
    }
    for (int32_t x = 0; x < S.W; ++x) {
      const float* a = f + size_t(X0[size_t(x)]) * size_t(Bpp);
      const float* b = f + size_t(X1[size_t(x)]) * size_t(Bpp);
      float* o = out + size_t(x) * size_t(Bpp);
      for (int32_t c = 0; c < Bpp; ++c) o[c] = Gx[size_t(x)] * a[c] + Fx[size_t(x)] * b[c];
    }
  }

  // Whether pixel X of chunk row R takes the most samples, once Counts has run.
  bool IsFar(int32_t r, int32_t x) const {
    return x < NearFrom[size_t(r)] || x > NearTo[size_t(r)] || Count[size_t(r) * size_t(S.W) + size_t(x)] == MaxSamples;
  }

  // Whether chunk row R has no pixel with fewer than the most samples in columns Xa .. Xb.
  bool AllFar(int32_t r, int32_t xa, int32_t xb) const { return xb < NearFrom[size_t(r)] || xa > NearTo[size_t(r)]; }

  // Whether the first Rows rows of the chunk have no pixel with the most samples in Xa .. Xb.
  bool AllNear(int32_t rows, int32_t xa, int32_t xb) const {
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t x = xa; x <= xb; ++x)
        if (IsFar(r, x)) return false;
    return true;
  }

  // The pixels' counts of samples of rows Ya .. Yb into Count, those with fewer than the most
  // done the plain way: whether any has the most. Only the columns of a row less than
  // MaxSamples / A from the centre across and down are counted (NearFrom .. NearTo): the distance
  // is at least either, so the others take the most, with a sample to spare for rounding.
  bool Counts(int32_t ya, int32_t yb, const TView& t, uint32_t bits) {
    const int32_t W = S.W;
    const double reach = MaxSamples / A, lo = std::floor(Cx - reach), hi = std::ceil(Cx + reach);
    bool far = false;
    for (int32_t y = ya; y <= yb; ++y) {
      const size_t r = size_t(y - ya);
      int32_t from = 0, to = -1;
      if (std::fabs(Cy - y) < reach && lo <= W - 1 && hi >= 0) {
        from = lo <= 0 ? 0 : int32_t(lo);
        to = hi >= W - 1 ? W - 1 : int32_t(hi);
      }
      NearFrom[r] = from;
      NearTo[r] = to;
      far = far || from > 0 || to < W - 1;
      uint8_t* d = t.Row(y) + size_t(std::max(from, 0)) * size_t(Bpp);
      for (int32_t x = from; x <= to; ++x, d += Bpp) {
        const int32_t n = SamplesAt(x, y);
        Count[r * size_t(W) + size_t(x)] = n;
        if (n == MaxSamples)
          far = true;
        else
          Plain(x, y, n, d, bits);
      }
    }
    return far;
  }

  void Run(int32_t ya, int32_t yb, const TView& t, uint32_t bits) {
    const int32_t rows = yb - ya + 1, W = S.W;
    if (!Counts(ya, yb, t, bits)) return;
    Far(ya, rows);
    for (int32_t y = ya; y <= yb; ++y) {
      uint8_t* d = t.Row(y);
      const float* acc = Acc.data() + size_t(y - ya) * size_t(N);
      for (int32_t x = 0; x < W; ++x, d += Bpp)
        if (IsFar(y - ya, x))
          for (int32_t c = 0; c < Bpp; ++c)
            if (bits & (1u << c)) d[c] = Clamp8(acc[size_t(x) * size_t(Bpp) + size_t(c)] / MaxSamples);
    }
  }

  // The sums of MaxSamples samples for every pixel of rows Ya .. Ya + Rows - 1.
  void Far(int32_t ya, int32_t rows) {
    const int32_t n = MaxSamples, W = S.W, H = S.H;
    std::fill(Acc.begin(), Acc.begin() + ptrdiff_t(rows) * N, 0.0f);
    for (int32_t i = 0; i < n; ++i) {
      const double k = A * i / n;
      for (int32_t x = 0; x < W; ++x) {
        const TZoomStep px = ZoomStep(x, Cx, k, W - 1);
        X0[size_t(x)] = px.At;
        X1[size_t(x)] = std::min(px.At + 1, W - 1);
        Fx[size_t(x)] = px.F;
        Gx[size_t(x)] = px.G;
      }
      // The rows of the chunk meet consecutive source rows, at most Chunk + 2 of them: slot R
      // mod (Chunk + 2) holds row R across (each slot padded for the four-value writes).
      std::fill(AcrossRow.begin(), AcrossRow.end(), -1);
      for (int32_t r = 0; r < rows; ++r) {
        const int32_t y = ya + r;
        const TZoomStep py = ZoomStep(y, Cy, k, H - 1);
        const int32_t y0 = py.At, y1 = std::min(y0 + 1, H - 1);
        const float fy = py.F, gy = py.G;
        const float* across[2];
        for (int32_t e = 0; e < 2; ++e) {
          const int32_t sr = e == 0 ? y0 : y1;
          const size_t slot = size_t(sr % (Chunk + 2));
          float* o = Across.data() + slot * size_t(N + 4);
          if (AcrossRow[slot] != sr) {
            AcrossFloats(sr, o);
            AcrossRow[slot] = sr;
          }
          across[e] = o;
        }
        float* acc = Acc.data() + size_t(r) * size_t(N);
        const float* top = across[0];
        const float* bottom = across[1];
        AddMix(acc, top, bottom, gy, fy, N);
      }
    }
  }
};

// The radial blur's points: the rotations depend only on the sample and the count, so their
// cosines and sines come from a table made once.
struct TRadial {
  static constexpr int32_t MaxSamples = 128;
  // The rows of a chunk the threads take in turns, and of the AVX2 tiles: the taller a tile, the
  // more of its pixels read each source row its turns pass over.
  static constexpr int32_t ChunkRows = 32;
  double cx, cy, angle, quality;
  std::vector<double> Cos, Sin;
  int32_t Count(int32_t x, int32_t y) const {
    return int32_t(std::ceil(std::hypot(cx - x, cy - y) * std::fabs(angle) * quality)) + 1;
  }
  // Whether each of the Tw x Th pixels from (Tx, Ty) takes the most samples, their counts
  // unmade: the nearest point of their rectangle to the centre would take a whole one more (room
  // for the rounding of the distances).
  bool AllMost(int32_t tx, int32_t ty, int32_t tw, int32_t th) const {
    const double dx = std::max({tx - cx, cx - (tx + tw - 1), 0.0}), dy = std::max({ty - cy, cy - (ty + th - 1), 0.0});
    return std::hypot(dx, dy) * std::fabs(angle) * quality >= MaxSamples;
  }
  // Whether the Tw x Th pixels from (Tx, Ty) turned by the rotation (Co, Si) lie a pixel or more
  // inside the picture S (their points need no limits).
  bool Inside(const TView& s, int32_t tx, int32_t ty, int32_t tw, int32_t th, double co, double si) const {
    for (const int32_t x : {tx, tx + tw - 1})
      for (const int32_t y : {ty, ty + th - 1}) {
        const double dx = x - cx, dy = y - cy;
        const double px = cx + dx * co - dy * si, py = cy + dx * si + dy * co;
        if (!(px >= 1 && px <= s.W - 2 && py >= 1 && py <= s.H - 2)) return false;
      }
    return true;
  }
  void At(int32_t x, int32_t y, int32_t i, int32_t n, double& px, double& py) const {
    const size_t k = size_t(n) * MaxSamples + size_t(i);
    const double c = Cos[k], sn = Sin[k], dx = x - cx, dy = y - cy;
    px = cx + dx * c - dy * sn;
    py = cy + dx * sn + dy * c;
  }
};

// The picture's channels each in a plane of bytes, its rows padded for reads of 32 bytes from
// any pixel. The blurs' samples read many rows a few kilobytes apart: the program's large blocks
// (huge pages, weighed against the free memory, warm ones reused) keep their addresses at hand.
struct TChannelPlanes {
  static constexpr int32_t Pad = 32;
  size_t Stride = 0, Size = 0, Length = 0;
  uint8_t* Bytes = nullptr;
  const uint8_t* Row(int32_t c, int32_t y) const { return Bytes + size_t(c) * Size + size_t(y) * Stride; }
  TChannelPlanes(const TChannelPlanes&) = delete;
  TChannelPlanes& operator=(const TChannelPlanes&) = delete;
  ~TChannelPlanes() { FreeWork(Bytes, Length); }

  explicit TChannelPlanes(const TView& s) : Stride(size_t(s.W) + Pad), Size(Stride * size_t(s.H)) {
    Length = Size * size_t(s.Bpp);
    Bytes = static_cast<uint8_t*>(AllocateWork(Length));
    Bands(s.H, int64_t(s.W) * s.Bpp * 2, [&](int32_t y0, int32_t y1) {
      for (int32_t y = y0; y <= y1; ++y)
        for (int32_t c = 0; c < s.Bpp; ++c) {
          uint8_t* q = const_cast<uint8_t*>(Row(c, y));
          const uint8_t* p = s.Row(y) + c;
          for (int32_t x = 0; x < s.W; ++x, p += s.Bpp) q[x] = *p;
          std::fill(q + s.W, q + Stride, uint8_t(0));
        }
    });
  }
};

#if defined(KG_BLUR_AVX2)
// A tile of the radial blur's pixels: each pixel's count of samples and its sums per channel.
// Taken sample by sample, the turned points of its rows read the same source rows over and over.
// Gap floats between the channels' sums keep them from lying a multiple of 4 KB apart.
template <int32_t Bpp, int32_t TileW = 16, int32_t TileH = 64, int32_t Gap = 0>
struct TRadialTile {
  static constexpr int32_t W = TileW, H = TileH, Channel = W * H + Gap;  // from one channel's sums to the next
  alignas(64) float Sums[Bpp][Channel];
  alignas(64) int32_t Counts[W * H];

  // The counts of the pixels from (Tx, Ty), Tw x Th of them, their sums cleared: the most of them.
  int32_t Begin(const TRadial& radial, int32_t tx, int32_t ty, int32_t tw, int32_t th) {
    if (radial.AllMost(tx, ty, tw, th)) {
      for (int32_t r = 0; r < th; ++r) {
        std::fill(Counts + r * W, Counts + r * W + tw, TRadial::MaxSamples);
        for (int32_t c = 0; c < Bpp; ++c) std::fill(Sums[c] + r * W, Sums[c] + r * W + tw, 0.0f);
      }
      return TRadial::MaxSamples;
    }
    int32_t most = 0;
    for (int32_t r = 0; r < th; ++r)
      for (int32_t q = 0; q < tw; ++q) {
        const int32_t n = std::clamp(radial.Count(tx + q, ty + r), 1, TRadial::MaxSamples);
        Counts[r * W + q] = n;
        most = std::max(most, n);
        for (int32_t c = 0; c < Bpp; ++c) Sums[c][r * W + q] = 0;
      }
    return most;
  }

  // Sample I of N of pixel (X, Y), kept at At, the plain way.
  void One(const TView& s, const TRadial& radial, int32_t x, int32_t y, int32_t i, int32_t n, int32_t at) {
    double px, py;
    radial.At(x, y, i, n, px, py);
    alignas(16) float v[4];
    _mm_store_ps(v, SampleFour<Bpp>(s, px, py));
    for (int32_t c = 0; c < Bpp; ++c) Sums[c][at] += v[c];
  }

  void Finish(const TView& t, uint32_t bits, int32_t tx, int32_t ty, int32_t tw, int32_t th) const {
    for (int32_t r = 0; r < th; ++r) {
      uint8_t* d = t.Row(ty + r) + size_t(tx) * Bpp;
      for (int32_t q = 0; q < tw; ++q, d += Bpp)
        for (int32_t c = 0; c < Bpp; ++c)
          if (bits & (1u << c)) d[c] = Clamp8(Sums[c][r * W + q] / Counts[r * W + q]);
    }
  }
};

// The AVX2 radial blur's constants for four pixels read from the channels' planes (TRadialFour).
template <int32_t Bpp, typename TTile>
struct TRadialFour {
  __m256d Zero, WLast, HLast, Cx, Cy;
  __m128i One, HLastI;
  __m256i Stride;  // the planes'

  KG_AVX2 TRadialFour(const TView& s, const TRadial& radial, const TChannelPlanes& planes) {
    Zero = _mm256_setzero_pd();
    WLast = _mm256_set1_pd(double(s.W - 1));
    HLast = _mm256_set1_pd(double(s.H - 1));
    Cx = _mm256_set1_pd(radial.cx);
    Cy = _mm256_set1_pd(radial.cy);
    One = _mm_set1_epi32(1);
    HLastI = _mm_set1_epi32(s.H - 1);
    Stride = _mm256_set1_epi64x(int64_t(planes.Stride));
  }

  // Sample I of the four pixels from (X, Y) of the tile's pixel At, whose counts are at N: their
  // points in four double lanes, and per channel the bytes of both source rows gathered from its
  // plane, a pixel and its right neighbour in one 32-bit read (past the last column lies the
  // padding, whose weight there is 0), through SampleFour's float operations in four lanes (the
  // upper and lower mixes side by side in one register); a pixel past its own count adds nothing.
  // The planes are the bytes the eights read too: warm, where the picture's own rows are not.
  KG_AVX2 void Add(TTile& tile, const TView&, const TChannelPlanes& planes, const TRadial& radial, int32_t x, int32_t y,
                   int32_t at, int32_t i) const {
    constexpr int32_t MaxSamples = TRadial::MaxSamples;
    const int32_t* n = tile.Counts + at;
    // A pixel past its count reads the table's unused entries (a point that stays inside the
    // picture once limited) and adds nothing.
    auto entry = [&](const std::vector<double>& table, int32_t q) {
      return table[size_t(n[q]) * MaxSamples + size_t(i)];
    };
    const __m256d co =
        _mm256_setr_pd(entry(radial.Cos, 0), entry(radial.Cos, 1), entry(radial.Cos, 2), entry(radial.Cos, 3));
    const __m256d si =
        _mm256_setr_pd(entry(radial.Sin, 0), entry(radial.Sin, 1), entry(radial.Sin, 2), entry(radial.Sin, 3));
    const __m128 live =
        _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(n)), _mm_set1_epi32(i)));
    const __m256d dy = _mm256_set1_pd(y - radial.cy);
    const __m256d dx = _mm256_setr_pd(x - radial.cx, x + 1 - radial.cx, x + 2 - radial.cx, x + 3 - radial.cx);
    const __m256d px = _mm256_sub_pd(_mm256_add_pd(Cx, _mm256_mul_pd(dx, co)), _mm256_mul_pd(dy, si));
    const __m256d py = _mm256_add_pd(_mm256_add_pd(Cy, _mm256_mul_pd(dx, si)), _mm256_mul_pd(dy, co));
    const __m256d xc = _mm256_min_pd(_mm256_max_pd(px, Zero), WLast);
    const __m256d yc = _mm256_min_pd(_mm256_max_pd(py, Zero), HLast);
    const __m128i x0 = _mm256_cvttpd_epi32(xc), top = _mm256_cvttpd_epi32(yc);
    const __m128 fx = _mm256_cvtpd_ps(_mm256_sub_pd(xc, _mm256_cvtepi32_pd(x0)));
    const __m128 fy = _mm256_cvtpd_ps(_mm256_sub_pd(yc, _mm256_cvtepi32_pd(top)));
    const __m128i bottom = _mm_min_epi32(_mm_add_epi32(top, One), HLastI);
    const __m256i across = _mm256_cvtepi32_epi64(x0);
    const __m256i upper = _mm256_add_epi64(_mm256_mul_epi32(_mm256_cvtepi32_epi64(top), Stride), across);
    const __m256i lower = _mm256_add_epi64(_mm256_mul_epi32(_mm256_cvtepi32_epi64(bottom), Stride), across);
    const __m128 gx = _mm_sub_ps(_mm_set1_ps(1), fx), gy = _mm_sub_ps(_mm_set1_ps(1), fy);
    const __m256 gx2 = _mm256_set_m128(gx, gx), wx2 = _mm256_set_m128(fx, fx);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    for (int32_t c = 0; c < Bpp; ++c) {
      const int* plane = reinterpret_cast<const int*>(planes.Row(c, 0));
      const __m256i pairs =
          _mm256_set_m128i(_mm256_i64gather_epi32(plane, lower, 1), _mm256_i64gather_epi32(plane, upper, 1));
      const __m256 left = _mm256_cvtepi32_ps(_mm256_and_si256(pairs, byte));
      const __m256 right = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pairs, 8), byte));
      const __m256 mix = _mm256_add_ps(_mm256_mul_ps(gx2, left), _mm256_mul_ps(wx2, right));
      const __m128 v = _mm_and_ps(
          live, _mm_add_ps(_mm_mul_ps(gy, _mm256_castps256_ps128(mix)), _mm_mul_ps(fy, _mm256_extractf128_ps(mix, 1))));
      float* sum = tile.Sums[c] + at;
      _mm_storeu_ps(sum, _mm_add_ps(_mm_loadu_ps(sum), v));
    }
  }
};

// The radial rows at each width: the lanes of SSE2, which every x86-64 processor has, and of AVX2.
namespace RadialSse2 {
using F = __m128;
using I = __m128i;
using D = __m128d;
using HalfI = __m128i;  // the two ints of a D, in the low lanes
using HalfF = __m128;
constexpr int32_t N = 4, DN = 2;
inline F FSplat(float f) { return _mm_set1_ps(f); }
inline F FLoad(const float* p) { return _mm_load_ps(p); }
inline void FStore(float* p, F v) { _mm_store_ps(p, v); }
inline F FAdd(F a, F b) { return _mm_add_ps(a, b); }
inline F FSub(F a, F b) { return _mm_sub_ps(a, b); }
inline F FMul(F a, F b) { return _mm_mul_ps(a, b); }
inline F FDiv(F a, F b) { return _mm_div_ps(a, b); }
inline F FMin(F a, F b) { return _mm_min_ps(a, b); }
inline F FMax(F a, F b) { return _mm_max_ps(a, b); }
inline F IToF(I v) { return _mm_cvtepi32_ps(v); }
inline I FRound(F v) { return _mm_cvtps_epi32(v); }
inline I ISplat(int32_t i) { return _mm_set1_epi32(i); }
inline I ILoad(const int32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline void IStore(int32_t* p, I v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
inline I IAdd(I a, I b) { return _mm_add_epi32(a, b); }
inline I ISub(I a, I b) { return _mm_sub_epi32(a, b); }
inline I IOr(I a, I b) { return _mm_or_si128(a, b); }
inline I IEqual(I a, I b) { return _mm_cmpeq_epi32(a, b); }
inline I IAbove(I a, I b) { return _mm_cmpgt_epi32(a, b); }
inline I Iota() { return _mm_setr_epi32(0, 1, 2, 3); }
inline bool AllSet(I m) { return _mm_movemask_epi8(m) == 0xFFFF; }
inline bool AnySet(I m) { return _mm_movemask_epi8(m) != 0; }
inline I Blend(I a, I b, I m) { return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a)); }
inline I Bytes(const uint8_t* p) {
  int32_t four;
  std::memcpy(&four, p, 4);
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
}
inline D DSplat(double d) { return _mm_set1_pd(d); }
inline D DLoad(const double* p) { return _mm_load_pd(p); }
inline D DSet(const double* v) { return _mm_setr_pd(v[0], v[1]); }
inline D DAdd(D a, D b) { return _mm_add_pd(a, b); }
inline D DSub(D a, D b) { return _mm_sub_pd(a, b); }
inline D DMul(D a, D b) { return _mm_mul_pd(a, b); }
inline D DMin(D a, D b) { return _mm_min_pd(a, b); }
inline D DMax(D a, D b) { return _mm_max_pd(a, b); }
inline HalfI DTrunc(D d) { return _mm_cvttpd_epi32(d); }
inline D DWhole(D d) { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(d)); }
inline HalfF DToF(D d) { return _mm_cvtpd_ps(d); }
inline F JoinF(HalfF lo, HalfF hi) { return _mm_movelh_ps(lo, hi); }
inline I JoinI(HalfI lo, HalfI hi) { return _mm_unpacklo_epi64(lo, hi); }
inline int32_t FirstOf(HalfI h) { return _mm_cvtsi128_si32(h); }
inline int32_t LastOf(HalfI h) { return _mm_cvtsi128_si32(_mm_shuffle_epi32(h, 1)); }
// SSE2 has no byte shuffle: each lane's two bytes are read on their own.
struct TPicks {
  alignas(16) int32_t At[N];
  alignas(16) int32_t Next[N];
};
inline TPicks MakePicks(I d, I next) {
  TPicks p;
  IStore(p.At, d);
  IStore(p.Next, next);
  return p;
}
inline void Pick(const TPicks& p, const uint8_t* row0, const uint8_t* row1, F& left, F& right) {
  alignas(16) float l[N], r[N];
  for (int32_t q = 0; q < N; ++q) {
    const uint8_t* b = (p.Next[q] ? row1 : row0) + p.At[q];
    l[q] = float(b[0]);
    r[q] = float(b[1]);
  }
  left = FLoad(l);
  right = FLoad(r);
}
// Two pixels' sample the plain way: SampleFour's float operations (a pixel past its own count
// adds nothing).
template <int32_t Bpp, typename TTile>
struct THalfOf {
  THalfOf(const TView&, const TRadial&, const TChannelPlanes&) {}
  void Add(TTile& tile, const TView& s, const TChannelPlanes&, const TRadial& radial, int32_t x, int32_t y, int32_t at,
           int32_t i) const {
    for (int32_t q = 0; q < DN; ++q)
      if (const int32_t n = tile.Counts[at + q]; i < n) tile.One(s, radial, x + q, y, i, n, at + q);
  }
};
#define KG_WIDE
#include "platform/isource/ISourceRadialLanes.inc"
#undef KG_WIDE
}  // namespace RadialSse2

namespace RadialAvx2 {
using F = __m256;
using I = __m256i;
using D = __m256d;
using HalfI = __m128i;
using HalfF = __m128;
constexpr int32_t N = 8, DN = 4;
KG_AVX2 inline F FSplat(float f) { return _mm256_set1_ps(f); }
KG_AVX2 inline F FLoad(const float* p) { return _mm256_load_ps(p); }
KG_AVX2 inline void FStore(float* p, F v) { _mm256_store_ps(p, v); }
KG_AVX2 inline F FAdd(F a, F b) { return _mm256_add_ps(a, b); }
KG_AVX2 inline F FSub(F a, F b) { return _mm256_sub_ps(a, b); }
KG_AVX2 inline F FMul(F a, F b) { return _mm256_mul_ps(a, b); }
KG_AVX2 inline F FDiv(F a, F b) { return _mm256_div_ps(a, b); }
KG_AVX2 inline F FMin(F a, F b) { return _mm256_min_ps(a, b); }
KG_AVX2 inline F FMax(F a, F b) { return _mm256_max_ps(a, b); }
KG_AVX2 inline F IToF(I v) { return _mm256_cvtepi32_ps(v); }
KG_AVX2 inline I FRound(F v) { return _mm256_cvtps_epi32(v); }
KG_AVX2 inline I ISplat(int32_t i) { return _mm256_set1_epi32(i); }
KG_AVX2 inline I ILoad(const int32_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
KG_AVX2 inline void IStore(int32_t* p, I v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
KG_AVX2 inline I IAdd(I a, I b) { return _mm256_add_epi32(a, b); }
KG_AVX2 inline I ISub(I a, I b) { return _mm256_sub_epi32(a, b); }
KG_AVX2 inline I IOr(I a, I b) { return _mm256_or_si256(a, b); }
KG_AVX2 inline I IEqual(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
KG_AVX2 inline I IAbove(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
KG_AVX2 inline I Iota() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
KG_AVX2 inline bool AllSet(I m) { return _mm256_movemask_epi8(m) == -1; }
KG_AVX2 inline bool AnySet(I m) { return !_mm256_testz_si256(m, m); }
KG_AVX2 inline I Blend(I a, I b, I m) { return _mm256_blendv_epi8(a, b, m); }
KG_AVX2 inline I Bytes(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
KG_AVX2 inline D DSplat(double d) { return _mm256_set1_pd(d); }
KG_AVX2 inline D DLoad(const double* p) { return _mm256_load_pd(p); }
KG_AVX2 inline D DSet(const double* v) { return _mm256_setr_pd(v[0], v[1], v[2], v[3]); }
KG_AVX2 inline D DAdd(D a, D b) { return _mm256_add_pd(a, b); }
KG_AVX2 inline D DSub(D a, D b) { return _mm256_sub_pd(a, b); }
KG_AVX2 inline D DMul(D a, D b) { return _mm256_mul_pd(a, b); }
KG_AVX2 inline D DMin(D a, D b) { return _mm256_min_pd(a, b); }
KG_AVX2 inline D DMax(D a, D b) { return _mm256_max_pd(a, b); }
KG_AVX2 inline HalfI DTrunc(D d) { return _mm256_cvttpd_epi32(d); }
KG_AVX2 inline D DWhole(D d) { return _mm256_round_pd(d, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
KG_AVX2 inline HalfF DToF(D d) { return _mm256_cvtpd_ps(d); }
KG_AVX2 inline F JoinF(HalfF lo, HalfF hi) { return _mm256_set_m128(hi, lo); }
KG_AVX2 inline I JoinI(HalfI lo, HalfI hi) { return _mm256_set_m128i(hi, lo); }
KG_AVX2 inline int32_t FirstOf(HalfI h) { return _mm_cvtsi128_si32(h); }
KG_AVX2 inline int32_t LastOf(HalfI h) { return _mm_extract_epi32(h, 3); }
// The lanes' bytes from sixteen of a row by one byte shuffle: Pick's lanes 0-7 the left
// neighbours, 8-15 the right ones, in either half (a row each); Lower the lanes of the second row.
struct TPicks {
  __m256i Pick;
  __m128i Lower;
};
KG_AVX2 inline TPicks MakePicks(I d, I next) {
  const __m128i d16 = _mm_packs_epi32(_mm256_castsi256_si128(d), _mm256_extracti128_si256(d, 1));
  const __m128i d8 = _mm_packus_epi16(d16, d16);
  const __m128i n16 = _mm_packs_epi32(_mm256_castsi256_si128(next), _mm256_extracti128_si256(next, 1));
  return {_mm256_broadcastsi128_si256(_mm_unpacklo_epi64(d8, _mm_add_epi8(d8, _mm_set1_epi8(1)))),
          _mm_packs_epi16(n16, n16)};
}
// The low eight bytes of V as floats.
KG_AVX2 inline F LowFloats(__m128i v) { return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(v)); }
KG_AVX2 inline void Pick(const TPicks& p, const uint8_t* row0, const uint8_t* row1, F& left, F& right) {
  auto sixteen = [](const uint8_t* r) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(r)); };
  const __m256i both = _mm256_shuffle_epi8(_mm256_set_m128i(sixteen(row1), sixteen(row0)), p.Pick);
  const __m128i ab = _mm_blendv_epi8(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1), p.Lower);
  left = LowFloats(ab);
  right = LowFloats(_mm_srli_si128(ab, 8));
}
template <int32_t Bpp, typename TTile>
using THalfOf = TRadialFour<Bpp, TTile>;
#define KG_WIDE KG_AVX2
#include "platform/isource/ISourceRadialLanes.inc"
#undef KG_WIDE
}  // namespace RadialAvx2

#define KG_WIDE __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))
#pragma GCC diagnostic push
#if !defined(__clang__)
// GCC 12 takes the 512-bit intrinsics' own undefined operands for uninitialised variables.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// The bytes of a channel in 32-bit lanes: byte Shift / 8 of each lane, or the top byte alone.
template <int32_t Shift>
KG_WIDE inline __m512 ChannelOf(__m512i words) {
  const __m512i v = Shift == 0 ? words : _mm512_srli_epi32(words, Shift);
  return _mm512_cvtepi32_ps(Shift == 24 ? v : _mm512_and_si512(v, _mm512_set1_epi32(0xFF)));
}

// A pixel and its right neighbour from two 32-bit reads each: at X0 Bpp (A) and, for three- and
// four-byte pixels, at X0 Bpp + 2 or + 4 (B). Channel C of the left pixel and of the right one.
template <int32_t Bpp>
struct TPairBytes {
  static constexpr int32_t Second = Bpp == 3 ? 2 : 4;         // where B's read starts
  static constexpr int32_t Span = Bpp == 1 ? 4 : Second + 4;  // the bytes the reads cover
  template <int32_t C>
  KG_WIDE static __m512 Left(__m512i a, __m512i b) {
    if constexpr (Bpp == 4 || C < 3) return ChannelOf<8 * C>(a);
    return ChannelOf<8 * C>(b);
  }
  template <int32_t C>
  KG_WIDE static __m512 Right(__m512i a, __m512i b) {
    if constexpr (Bpp == 1) return ChannelOf<8>(a);
    if constexpr (Bpp == 4) return ChannelOf<8 * C>(b);
    if constexpr (C == 0) return ChannelOf<24>(a);
    return ChannelOf<8 * C + 8>(b);
  }
};

// Sum's sixteen values of live pixels += Sample()'s value from the upper row's left and right
// values (A, B) and the lower row's (C, D), with SampleFour's float operations.
KG_WIDE inline void AddSample(float* sum, __mmask16 live, __m512 fx, __m512 fy, __m512 a, __m512 b, __m512 c,
                              __m512 d) {
  const __m512 gx = _mm512_sub_ps(_mm512_set1_ps(1), fx), gy = _mm512_sub_ps(_mm512_set1_ps(1), fy);
  const __m512 upper = _mm512_add_ps(_mm512_mul_ps(gx, a), _mm512_mul_ps(fx, b));
  const __m512 lower = _mm512_add_ps(_mm512_mul_ps(gx, c), _mm512_mul_ps(fx, d));
  const __m512 v = _mm512_add_ps(_mm512_mul_ps(gy, upper), _mm512_mul_ps(fy, lower));
  const __m512 before = _mm512_load_ps(sum);
  _mm512_store_ps(sum, _mm512_mask_add_ps(before, live, before, v));
}

// AddSample for channel C and those after it from the 32-bit reads of TPairBytes.
template <int32_t Bpp, int32_t C = 0>
KG_WIDE inline void AddGathered(float* sum, size_t channelStride, __mmask16 live, __m512 fx, __m512 fy, __m512i ua,
                                __m512i ub, __m512i la, __m512i lb) {
  using TPair = TPairBytes<Bpp>;
  AddSample(sum + size_t(C) * channelStride, live, fx, fy, TPair::template Left<C>(ua, ub),
            TPair::template Right<C>(ua, ub), TPair::template Left<C>(la, lb), TPair::template Right<C>(la, lb));
  if constexpr (C + 1 < Bpp) AddGathered<Bpp, C + 1>(sum, channelStride, live, fx, fy, ua, ub, la, lb);
}

// Sixteen pixels' samples from the channels' planes: each lane's left neighbour lies on row Low
// + R for an R under Rows (the lanes of Upper[R]; its lower row is the next one) and at column
// First + lane - K for a K under Steps (the lanes of Step[K]). Per channel, row and step, the
// sixteen bytes and their right neighbours come in one read each, kept in the lanes they belong
// to; no branch depends on the lanes.
template <int32_t Bpp, int32_t Rows, int32_t Steps>
KG_WIDE void PlaneSamples(const TChannelPlanes& planes, float* sum, size_t channelStride, int32_t first, int32_t low,
                          const __mmask16* upper, const __mmask16* step, __m512 fx, __m512 fy) {
  auto bytes = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  for (int32_t c = 0; c < Bpp; ++c) {
    const uint8_t* p = planes.Row(c, low) + first;
    // Row Low's lanes are upper ones only, row Low + Rows's lower ones only.
    __m512i va = _mm512_cvtepu8_epi32(bytes(p)), vb = _mm512_cvtepu8_epi32(bytes(p + 1));
    __m512i vc = _mm512_cvtepu8_epi32(bytes(p + planes.Stride)),
            vd = _mm512_cvtepu8_epi32(bytes(p + planes.Stride + 1));
    for (int32_t r = 0; r <= Rows; ++r, p += planes.Stride)
      for (int32_t k = 0; k < Steps; ++k) {
        const __m128i pa = bytes(p - k), pb = bytes(p - k + 1);
        if (r < Rows && (r > 0 || k > 0)) {
          va = _mm512_mask_cvtepu8_epi32(va, upper[r] & step[k], pa);
          vb = _mm512_mask_cvtepu8_epi32(vb, upper[r] & step[k], pb);
        }
        if (r > 1 || (r == 1 && k > 0)) {
          vc = _mm512_mask_cvtepu8_epi32(vc, upper[r - 1] & step[k], pa);
          vd = _mm512_mask_cvtepu8_epi32(vd, upper[r - 1] & step[k], pb);
        }
      }
    AddSample(sum + size_t(c) * channelStride, 0xFFFF, fx, fy, _mm512_cvtepi32_ps(va), _mm512_cvtepi32_ps(vb),
              _mm512_cvtepi32_ps(vc), _mm512_cvtepi32_ps(vd));
  }
}

// PlaneSamples for sixteen live pixels whose left neighbours lie side by side on at most three
// rows (the rows of a small turn) and at most one column back where the turn repeats one, none
// of them on the last row. False for other pixels.
template <int32_t Bpp>
KG_WIDE bool RowSamples(const TChannelPlanes& planes, int32_t lastRow, float* sum, size_t channelStride, __m512i x0,
                        __m512i top, __m512 fx, __m512 fy) {
  const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const int32_t first = _mm_cvtsi128_si32(_mm512_castsi512_si128(x0));
  const __m512i back = _mm512_sub_epi32(_mm512_add_epi32(lanes, _mm512_set1_epi32(first)), x0);
  const __mmask16 step[2] = {_mm512_cmpeq_epi32_mask(back, _mm512_setzero_si512()),
                             _mm512_cmpeq_epi32_mask(back, _mm512_set1_epi32(1))};
  const int32_t a = _mm_cvtsi128_si32(_mm512_castsi512_si128(top)),
                b = _mm_extract_epi32(_mm512_extracti32x4_epi32(top, 3), 3);
  const int32_t low = std::min(a, b), rows = std::max(a, b) - low + 1;
  const __mmask16 upper[3] = {_mm512_cmpeq_epi32_mask(top, _mm512_set1_epi32(low)),
                              _mm512_cmpeq_epi32_mask(top, _mm512_set1_epi32(low + 1)),
                              _mm512_cmpeq_epi32_mask(top, _mm512_set1_epi32(low + 2))};
  if (__mmask16(step[0] | step[1]) != 0xFFFF || (step[1] && first == 0) || rows > 3 ||
      low + std::max(rows, 2) > lastRow || __mmask16(upper[0] | upper[1] | (rows > 2 ? upper[2] : 0)) != 0xFFFF)
    return false;
  const bool steps = step[1] != 0;
  if (rows <= 2 && !steps)
    PlaneSamples<Bpp, 2, 1>(planes, sum, channelStride, first, low, upper, step, fx, fy);
  else if (rows <= 2)
    PlaneSamples<Bpp, 2, 2>(planes, sum, channelStride, first, low, upper, step, fx, fy);
  else if (!steps)
    PlaneSamples<Bpp, 3, 1>(planes, sum, channelStride, first, low, upper, step, fx, fy);
  else
    PlaneSamples<Bpp, 3, 2>(planes, sum, channelStride, first, low, upper, step, fx, fy);
  return true;
}

// Eight rotated points limited to the picture: their pixels and fractions, as SampleFour takes them.
struct TPoints8 {
  __m256i X0, Y0;
  __m256 Fx, Fy;
};
struct TBounds8 {
  __m512d Cx, Cy, WLast, HLast;
};
// Points (Px, Py), limited unless all are known to lie inside.
KG_WIDE inline TPoints8 Limit(__m512d px, __m512d py, const TBounds8& b, bool inside) {
  const __m512d zero = _mm512_setzero_pd();
  const __m512d xc = inside ? px : _mm512_min_pd(_mm512_max_pd(px, zero), b.WLast);
  const __m512d yc = inside ? py : _mm512_min_pd(_mm512_max_pd(py, zero), b.HLast);
  TPoints8 p;
  p.X0 = _mm512_cvttpd_epi32(xc);
  p.Y0 = _mm512_cvttpd_epi32(yc);
  p.Fx = _mm512_cvtpd_ps(_mm512_sub_pd(xc, _mm512_cvtepi32_pd(p.X0)));
  p.Fy = _mm512_cvtpd_ps(_mm512_sub_pd(yc, _mm512_cvtepi32_pd(p.Y0)));
  return p;
}

KG_WIDE inline TPoints8 Points8(__m512d dx, __m512d dy, __m512d co, __m512d si, const TBounds8& b) {
  const __m512d px = _mm512_sub_pd(_mm512_add_pd(b.Cx, _mm512_mul_pd(dx, co)), _mm512_mul_pd(dy, si));
  const __m512d py = _mm512_add_pd(_mm512_add_pd(b.Cy, _mm512_mul_pd(dx, si)), _mm512_mul_pd(dy, co));
  return Limit(px, py, b, false);
}

// The rotations of sample I of sixteen pixels with Count samples each, in two halves: shared by
// sixteen that take one or two numbers of samples (Fewest and Most, both when Two). A pixel past
// its count takes an unused entry.
KG_WIDE inline void Turns(const TRadial& radial, __m512i count, int32_t i, int32_t fewest, int32_t most, bool two,
                          __m512d (&co)[2], __m512d (&si)[2]) {
  constexpr int32_t MaxSamples = TRadial::MaxSamples;
  if (two) {
    const size_t low = size_t(fewest) * MaxSamples + size_t(i), high = size_t(most) * MaxSamples + size_t(i);
    const __mmask16 higher = _mm512_cmpeq_epi32_mask(count, _mm512_set1_epi32(most));
    const __m512d cl = _mm512_set1_pd(radial.Cos[low]), sl = _mm512_set1_pd(radial.Sin[low]);
    const __m512d ch = _mm512_set1_pd(radial.Cos[high]), sh = _mm512_set1_pd(radial.Sin[high]);
    for (int32_t h = 0; h < 2; ++h) {
      const __mmask8 m = __mmask8(higher >> (8 * h));
      co[h] = _mm512_mask_blend_pd(m, cl, ch);
      si[h] = _mm512_mask_blend_pd(m, sl, sh);
    }
    return;
  }
  const __m512i entry =
      _mm512_add_epi32(_mm512_mullo_epi32(count, _mm512_set1_epi32(MaxSamples)), _mm512_set1_epi32(i));
  for (int32_t h = 0; h < 2; ++h) {
    const __m256i e = h == 0 ? _mm512_castsi512_si256(entry) : _mm512_extracti64x4_epi64(entry, 1);
    co[h] = _mm512_i32gather_pd(e, radial.Cos.data(), 8);
    si[h] = _mm512_i32gather_pd(e, radial.Sin.data(), 8);
  }
}

// The radial blur's tile rows where the processor has 512-bit registers: sixteen pixels of a tile
// row together, their points in two registers of eight doubles, and each channel through
// SampleFour's float operations lane by lane. Sixteen whose left neighbours lie side by side on
// a few rows read them from the channels' planes (RowSamples), others in 32-bit gathers (a
// pixel and its right neighbour in one or two reads; the gathers' reads cost more than the
// planes' plain ones). A pixel past its own count reads and adds nothing; one whose reads would
// pass the end of the picture's memory takes SampleFour. Each pixel adds its samples in their
// order: the same sums.
template <int32_t Bpp>
KG_WIDE void RadialRowsWide(const TView& s, const TView& t, uint32_t bits, const TRadial& radial,
                            const TChannelPlanes& planes, int32_t y0, int32_t y1) {
  using TPair = TPairBytes<Bpp>;
  TRadialTile<Bpp> tile{};
  constexpr int32_t TileW = TRadialTile<Bpp>::W, TileH = TRadialTile<Bpp>::H, Group = 16, Groups = TileW / Group,
                    MaxSamples = TRadial::MaxSamples;
  float(&sums)[Bpp][TileW * TileH] = tile.Sums;
  int32_t(&counts)[TileW * TileH] = tile.Counts;
  // Per sixteen: the fewest and the most samples, and whether every pixel takes one of the two.
  int32_t fewest[Groups * TileH], most16[Groups * TileH];
  bool two[Groups * TileH];
  // The row at the end of the picture's memory, and the last X0 whose reads stay inside a row.
  const int32_t endRow = s.Stride > 0 ? s.H - 1 : 0;
  const int32_t fit = s.W * Bpp >= TPair::Span ? (s.W * Bpp - TPair::Span) / Bpp : -1;
  const TBounds8 bounds{_mm512_set1_pd(radial.cx), _mm512_set1_pd(radial.cy), _mm512_set1_pd(double(s.W - 1)),
                        _mm512_set1_pd(double(s.H - 1))};
  const __m512i one = _mm512_set1_epi32(1), hLastI = _mm512_set1_epi32(s.H - 1), fitI = _mm512_set1_epi32(fit),
                endI = _mm512_set1_epi32(endRow), strideI = _mm512_set1_epi32(int32_t(s.Stride));
  const __m512d steps = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7);
  for (int32_t ty = y0; ty <= y1; ty += TileH) {
    const int32_t th = std::min(TileH, y1 - ty + 1);
    for (int32_t tx = 0; tx < s.W; tx += TileW) {
      const int32_t tw = std::min(TileW, s.W - tx), groups = (tw + Group - 1) / Group;
      const int32_t most = tile.Begin(radial, tx, ty, tw, th);
      for (int32_t r = 0; r < th; ++r) {
        std::fill(counts + r * TileW + tw, counts + (r + 1) * TileW, 0);  // no pixel: no samples
        for (int32_t g = 0; g < groups; ++g) {
          const int32_t* n = counts + r * TileW + Group * g;
          const int32_t live = std::min(Group, tw - Group * g);
          const int32_t low = *std::min_element(n, n + live), high = *std::max_element(n, n + live);
          fewest[r * Groups + g] = low;
          most16[r * Groups + g] = high;
          two[r * Groups + g] = std::all_of(n, n + live, [&](int32_t k) { return k == low || k == high; });
        }
      }
      // A tile whose pixels all take the same number of samples turns about the centre as one: per
      // sample the parts of its points that depend on the column alone are made once, and a turn
      // that keeps the tile well inside the picture needs no limits.
      const bool uniform = *std::min_element(fewest, fewest + th * Groups) == most;
      for (int32_t i = 0; i < most; ++i) {
        __m512d alongX[2], alongY[2];
        double co1 = 0, si1 = 0;
        bool inside = false;
        if (uniform) {
          co1 = radial.Cos[size_t(most) * MaxSamples + size_t(i)];
          si1 = radial.Sin[size_t(most) * MaxSamples + size_t(i)];
          for (int32_t h = 0; h < 2; ++h) {
            const __m512d dx = _mm512_add_pd(_mm512_set1_pd(tx + 8 * h - radial.cx), steps);
            alongX[h] = _mm512_add_pd(bounds.Cx, _mm512_mul_pd(dx, _mm512_set1_pd(co1)));
            alongY[h] = _mm512_add_pd(bounds.Cy, _mm512_mul_pd(dx, _mm512_set1_pd(si1)));
          }
          inside = radial.Inside(s, tx, ty, tw, th, co1, si1);
        }
        for (int32_t r = 0; r < th; ++r) {
          const int32_t y = ty + r;
          const __m512d dy = _mm512_set1_pd(y - radial.cy);
          for (int32_t g = 0; g < groups; ++g) {
            const int32_t x = tx + Group * g, at = r * TileW + Group * g, k = r * Groups + g;
            if (i >= most16[k]) continue;
            const int32_t* n = counts + at;
            const __m512i count = _mm512_load_si512(n);
            __mmask16 live = _mm512_cmpgt_epi32_mask(count, _mm512_set1_epi32(i));
            TPoints8 lo, hi;
            if (uniform) {
              const double dys = (y - radial.cy) * si1, dyc = (y - radial.cy) * co1;
              lo = Limit(_mm512_sub_pd(alongX[0], _mm512_set1_pd(dys)), _mm512_add_pd(alongY[0], _mm512_set1_pd(dyc)),
                         bounds, inside);
              hi = Limit(_mm512_sub_pd(alongX[1], _mm512_set1_pd(dys)), _mm512_add_pd(alongY[1], _mm512_set1_pd(dyc)),
                         bounds, inside);
            } else {
              __m512d co[2], si[2];
              Turns(radial, count, i, fewest[k], most16[k], two[k], co, si);
              lo = Points8(_mm512_add_pd(_mm512_set1_pd(x - radial.cx), steps), dy, co[0], si[0], bounds);
              hi = Points8(_mm512_add_pd(_mm512_set1_pd(x + 8 - radial.cx), steps), dy, co[1], si[1], bounds);
            }
            const __m512i x0 = _mm512_inserti64x4(_mm512_castsi256_si512(lo.X0), hi.X0, 1);
            const __m512i top = _mm512_inserti64x4(_mm512_castsi256_si512(lo.Y0), hi.Y0, 1);
            const __m512 fx = _mm512_insertf32x8(_mm512_castps256_ps512(lo.Fx), hi.Fx, 1);
            const __m512 fy = _mm512_insertf32x8(_mm512_castps256_ps512(lo.Fy), hi.Fy, 1);
            const __m512i bottom = _mm512_min_epi32(_mm512_add_epi32(top, one), hLastI);
            if (live == 0xFFFF && RowSamples<Bpp>(planes, s.H - 1, sums[0] + at, TileW * TileH, x0, top, fx, fy))
              continue;
            const __mmask16 outside = live & _mm512_cmpgt_epi32_mask(x0, fitI) &
                                      (_mm512_cmpeq_epi32_mask(top, endI) | _mm512_cmpeq_epi32_mask(bottom, endI));
            if (outside) {
              for (int32_t q = 0; q < Group; ++q)
                if (outside >> q & 1) tile.One(s, radial, x + q, y, i, n[q], at + q);
              live &= __mmask16(~outside);
            }
            const __m512i across = _mm512_mullo_epi32(x0, _mm512_set1_epi32(Bpp));
            const __m512i upperAt = _mm512_add_epi32(_mm512_mullo_epi32(top, strideI), across);
            const __m512i lowerAt = _mm512_add_epi32(_mm512_mullo_epi32(bottom, strideI), across);
            const __m512i none = _mm512_setzero_si512();
            const __m512i ua = _mm512_mask_i32gather_epi32(none, live, upperAt, s.Base, 1);
            const __m512i la = _mm512_mask_i32gather_epi32(none, live, lowerAt, s.Base, 1);
            __m512i ub = ua, lb = la;
            if constexpr (Bpp > 1) {
              ub = _mm512_mask_i32gather_epi32(none, live, upperAt, s.Base + TPair::Second, 1);
              lb = _mm512_mask_i32gather_epi32(none, live, lowerAt, s.Base + TPair::Second, 1);
            }
            AddGathered<Bpp>(sums[0] + at, TileW * TileH, live, fx, fy, ua, ub, la, lb);
          }
        }
      }
      tile.Finish(t, bits, tx, ty, tw, th);
    }
  }
}

// TZoomRows's far pixels with 512-bit registers, a tile of a chunk's rows and Strip columns at a
// time: its sums stay in the caches through all the samples, and the samples of its tall chunk
// read the same source rows again and again while they are cached. Each wanted channel in a plane
// of bytes, the rows' steps made once a chunk, the columns' in the lanes. The same float terms in
// the same order: the same bytes.
struct TZoomWide {
  static constexpr int32_t Strip = 64, Chunk = 64;
  TZoomRows Rows;  // the counts and the plain pixels
  const TChannelPlanes& Planes;
  int32_t Of[4] = {};  // the wanted channels (made before their count)
  const int32_t Channels;
  const int32_t Values;  // a tile row's, each wanted channel's Strip one after the other
  std::vector<float> Store;
  float* Acc;  // in Store at a whole 64 bytes: sixteen columns' sums row by row, those of the next after
  std::vector<TZoomStep> Steps;  // sample I's step of chunk row R at I Chunk + R
  alignas(64) uint8_t Bytes[4][Strip];

  TZoomWide(const TView& s, double cx, double cy, double a, int32_t maxSamples, uint32_t bits,
            const TChannelPlanes& planes)
      : Rows(s, cx, cy, a, maxSamples, false, Chunk),
        Planes(planes),
        Channels(Wanted(bits, s.Bpp, Of)),
        Values(Strip * Channels),
        Store(size_t(Chunk) * size_t(Values) + 16),
        Acc(Store.data() + (16 - (reinterpret_cast<uintptr_t>(Store.data()) / sizeof(float)) % 16) % 16),
        Steps(size_t(Chunk) * size_t(maxSamples)) {}

  static int32_t Wanted(uint32_t bits, int32_t bpp, int32_t* of) {
    int32_t count = 0;
    for (int32_t c = 0; c < bpp; ++c)
      if (bits & (1u << c)) of[count++] = c;
    return count;
  }

  void Run(int32_t ya, int32_t yb, const TView& t, uint32_t bits) {
    const TView& s = Rows.S;
    const int32_t rows = yb - ya + 1, n = Rows.MaxSamples;
    if (!Rows.Counts(ya, yb, t, bits) || Channels == 0) return;
    for (int32_t i = 0; i < n; ++i) {
      const double k = Rows.A * i / n;
      for (int32_t r = 0; r < rows; ++r) Steps[size_t(i) * Chunk + size_t(r)] = ZoomStep(ya + r, Rows.Cy, k, s.H - 1);
    }
    for (int32_t xs = 0; xs < s.W; xs += Strip) {
      const int32_t w = std::min(Strip, (s.W + 15 - xs) & ~15);
      if (Rows.AllNear(rows, xs, std::min(s.W, xs + w) - 1)) continue;
      switch (Channels) {
        case 1: Tile<1>(rows, xs, w), Write<1>(ya, rows, xs, w, t); break;
        case 2: Tile<2>(rows, xs, w), Write<2>(ya, rows, xs, w, t); break;
        case 3: Tile<3>(rows, xs, w), Write<3>(ya, rows, xs, w, t); break;
        default: Tile<4>(rows, xs, w), Write<4>(ya, rows, xs, w, t); break;
      }
    }
  }

  // Source rows Lo .. Hi interpolated across at sixteen columns into Out, each wanted channel's
  // bytes from Base made floats and the columns picked (with the next sixteen bytes where the
  // right columns reach them).
  template <int32_t NC, bool Seventeen>
  KG_WIDE static inline void Across(const uint8_t* const* plane, size_t stride, int32_t lo, int32_t hi, int32_t base,
                                    __m512i ia, __m512i ib, __m512 gx, __m512 fx, float (*out)[NC][16]) {
    for (int32_t sr = lo; sr <= hi; ++sr) {
      const size_t offset = size_t(sr) * stride + size_t(base);
      for (int32_t c = 0; c < NC; ++c) {
        const uint8_t* p = plane[c] + offset;
        const __m512 low =
            _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
        const __m512 va = _mm512_permutexvar_ps(ia, low);
        __m512 vb;
        if constexpr (Seventeen)
          vb = _mm512_permutex2var_ps(
              low, ib,
              _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)))));
        else
          vb = _mm512_permutexvar_ps(ib, low);
        _mm512_store_ps(out[sr - lo][c], _mm512_add_ps(_mm512_mul_ps(gx, va), _mm512_mul_ps(fx, vb)));
      }
    }
  }

  // The sums of the most samples for the tile's rows and columns Xs .. Xs + W - 1, sixteen
  // columns at a time (those past the picture as its last): the columns' steps as ZoomStep makes
  // them, each source row the rows meet interpolated across (G[j] Row[X0[j]] + F[j] Row[X1[j]],
  // X1 the next column but the last) and then mixed into the rows' sums. Sixteen columns whose
  // left columns are the same or next to each other (a scale of at most 1) lie within 32 bytes of
  // the first: two reads of bytes, and the columns picked in the lanes.
  template <int32_t NC>
  KG_WIDE void Tile(int32_t rows, int32_t xs, int32_t w) {
    const TView& s = Rows.S;
    const int32_t n = Rows.MaxSamples, H = s.H;
    const __m512i one = _mm512_set1_epi32(1), last = _mm512_set1_epi32(s.W - 1);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512d centre = _mm512_set1_pd(Rows.Cx), zero = _mm512_setzero_pd(), end = _mm512_set1_pd(s.W - 1);
    const __m512 unit = _mm512_set1_ps(1);
    const uint8_t* plane[NC];
    for (int32_t c = 0; c < NC; ++c) plane[c] = Planes.Row(Of[c], 0);
    alignas(64) float across[Chunk + 2][NC][16];
    for (int32_t j = 0; j < w; j += 16) {
      float* sums = Acc + size_t(j / 16) * Chunk * NC * 16;
      std::fill(sums, sums + rows * NC * 16, 0.0f);
      for (int32_t i = 0; i < n; ++i) {
        const __m512d k = _mm512_set1_pd(Rows.A * i / n);
        const TZoomStep* steps = Steps.data() + size_t(i) * Chunk;
        const int32_t lo = steps[0].At, hi = std::min(steps[rows - 1].At + 1, H - 1);
        const __m512i x = _mm512_min_epi32(_mm512_add_epi32(_mm512_set1_epi32(xs + j), lanes), last);
        __m512i left = _mm512_setzero_si512();
        __m512 fx = _mm512_setzero_ps();
        for (int32_t half = 0; half < 2; ++half) {
          const __m512d v = _mm512_cvtepi32_pd(half == 0 ? _mm512_castsi512_si256(x) : _mm512_extracti64x4_epi64(x, 1));
          const __m512d p =
              _mm512_min_pd(_mm512_max_pd(_mm512_add_pd(v, _mm512_mul_pd(_mm512_sub_pd(centre, v), k)), zero), end);
          const __m256i whole = _mm512_cvttpd_epi32(p);
          const __m256 f = _mm512_cvtpd_ps(_mm512_sub_pd(p, _mm512_cvtepi32_pd(whole)));
          // The lane of an insert is a constant of each call.
          const __m512d fd = _mm512_castps_pd(fx);
          left = half == 0 ? _mm512_inserti64x4(left, whole, 0) : _mm512_inserti64x4(left, whole, 1);
          fx = _mm512_castpd_ps(half == 0 ? _mm512_insertf64x4(fd, _mm256_castps_pd(f), 0)
                                          : _mm512_insertf64x4(fd, _mm256_castps_pd(f), 1));
        }
        const __m512 gx = _mm512_sub_ps(unit, fx);
        const int32_t base = _mm_cvtsi128_si32(_mm512_castsi512_si128(left));
        const __m512i from = _mm512_set1_epi32(base);
        const __m512i ia = _mm512_sub_epi32(left, from);
        const __m512i ib = _mm512_sub_epi32(_mm512_min_epi32(_mm512_add_epi32(left, one), last), from);
        // The columns are picked from the bytes made floats; unless the right columns reach
        // the seventeenth byte (a scale near 1), from the first sixteen alone.
        if (_mm_extract_epi32(_mm512_extracti32x4_epi32(ib, 3), 3) > 15)
          Across<NC, true>(plane, Planes.Stride, lo, hi, base, ia, ib, gx, fx, across);
        else
          Across<NC, false>(plane, Planes.Stride, lo, hi, base, ia, ib, gx, fx, across);
        float* acc = sums;
        for (int32_t r = 0; r < rows; ++r, acc += NC * 16) {
          const TZoomStep& py = steps[r];
          const int32_t y0 = py.At - lo, y1 = std::min(py.At + 1, H - 1) - lo;
          const __m512 gy = _mm512_set1_ps(py.G), fy = _mm512_set1_ps(py.F);
          for (int32_t c = 0; c < NC; ++c) {
            const __m512 mix = _mm512_add_ps(_mm512_mul_ps(gy, _mm512_load_ps(across[y0][c])),
                                             _mm512_mul_ps(fy, _mm512_load_ps(across[y1][c])));
            _mm512_store_ps(acc + c * 16, _mm512_add_ps(_mm512_load_ps(acc + c * 16), mix));
          }
        }
      }
    }
  }

  // The tile's far pixels from their sums: Clamp8 of the mean, sixteen at a time (rounded to the
  // nearest, as lrint), then put into the pixels' wanted channels.
  template <int32_t NC>
  KG_WIDE void Write(int32_t ya, int32_t rows, int32_t xs, int32_t w, const TView& t) {
    const int32_t n = Rows.MaxSamples, bpp = Rows.Bpp, xe = std::min(Rows.S.W, xs + w) - 1;
    const __m512 count = _mm512_set1_ps(float(n));
    const __m512i zero = _mm512_setzero_si512(), top = _mm512_set1_epi32(255);
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < NC; ++c)
        for (int32_t j = 0; j < w; j += 16) {
          const float* acc = Acc + ((size_t(j / 16) * Chunk + size_t(r)) * NC + size_t(c)) * 16;
          const __m512 mean = _mm512_div_ps(_mm512_load_ps(acc), count);
          const __m512i v = _mm512_cvt_roundps_epi32(mean, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
          _mm_store_si128(reinterpret_cast<__m128i*>(Bytes[c] + j),
                          _mm512_cvtepi32_epi8(_mm512_min_epi32(_mm512_max_epi32(v, zero), top)));
        }
      uint8_t* d = t.Row(ya + r) + size_t(xs) * size_t(bpp);
      const bool all = Rows.AllFar(r, xs, xe);
      for (int32_t x = xs; x <= xe; ++x, d += bpp)
        if (all || Rows.IsFar(r, x))
          for (int32_t c = 0; c < NC; ++c) d[Of[c]] = Bytes[c][x - xs];
    }
  }
};
#pragma GCC diagnostic pop
#undef KG_WIDE
#endif

// H rows in chunks of Chunk that the engine's threads take in turns: Worker(Next) runs once a
// thread, and Next(Y0, Y1) gives it the next chunk's rows, false when none is left. A thread slowed
// down by others on the machine, or given the costlier rows, holds up none.
template <typename TWorker>
void InTurns(int32_t h, int32_t chunk, int64_t costPerRow, TWorker&& worker) {
  const int32_t chunks = (h + chunk - 1) / chunk, threads = std::min(chunks, BE_MaxThreads());
  std::atomic<int32_t> next{0};
  Bands(threads, costPerRow * h / threads, [&](int32_t, int32_t) {
    worker([&](int32_t& y0, int32_t& y1) {
      const int32_t c = next++;
      y0 = c * chunk;
      y1 = std::min(h - 1, y0 + chunk - 1);
      return c < chunks;
    });
  });
}

// The zoom blur's chunks of rows, each run by a TRows made from Args once a thread.
template <typename TRows, typename... TArgs>
void ZoomInTurns(const TView& s, const TView& t, uint32_t bits, int32_t maxSamples, const TArgs&... args) {
  InTurns(s.H, TRows::Chunk, int64_t(s.W) * s.Bpp * maxSamples, [&](const auto& next) {
    TRows rows(args...);
    for (int32_t y0, y1; next(y0, y1);) rows.Run(y0, y1, t, bits);
  });
}

bool Prepare(const TView& s, const TView& t, uint32_t flags, uint32_t& bits) {
  if (!s.Valid() || !t.Base) return false;
  CopyRows(s, t);
  bits = ChannelBits(flags, s.Bpp);
  return true;
}

}  // namespace

IS5_EXPORT void _is5_SetAllocator(void* (*Allocate)(size_t Bytes), void (*Free)(void* Block, size_t Bytes)) {
  WorkAllocate = Allocate && Free ? Allocate : nullptr;
  WorkFree = Allocate && Free ? Free : nullptr;
}

IS5_EXPORT void _is5_GaussianBlurImage(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                       int32_t SourceStride, uint8_t* Target, int32_t TargetStride, double Sigma,
                                       uint32_t Flags) {
  const TView s = View(Source, Width, Height, BytesPerPixel, SourceStride);
  const TView t = View(Target, Width, Height, BytesPerPixel, TargetStride);
  uint32_t bits;
  if (!Prepare(s, t, Flags, bits) || !(Sigma > 0)) return;
  TPlane p;
  ToPlane(s, p);
  GaussianPlane(p, Sigma);
  for (int32_t y = 0; y < Height; ++y) {
    const float* q = p.Row(y);
    uint8_t* d = t.Row(y);
    for (int32_t i = 0; i < Width * BytesPerPixel; ++i)
      if (bits & (1u << (i % BytesPerPixel))) d[i] = Clamp8(q[i]);
  }
}

IS5_EXPORT void _is5_ZoomBlur(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                              int32_t SourceStride, uint8_t* Target, int32_t TargetStride, double Amount,
                              const int32_t* Centre, uint32_t Flags) {
  const TView s = View(Source, Width, Height, BytesPerPixel, SourceStride);
  const TView t = View(Target, Width, Height, BytesPerPixel, TargetStride);
  uint32_t bits;
  if (!Prepare(s, t, Flags, bits) || !Centre || !(Amount > 0)) return;
  const double cx = Centre[0], cy = Centre[1], a = std::min(Amount, 1.0);
  constexpr int32_t MaxSamples = 96;
#if defined(KG_BLUR_AVX2)
  if (HasAvx512()) {
    const TChannelPlanes planes(s);
    ZoomInTurns<TZoomWide>(s, t, bits, MaxSamples, s, cx, cy, a, MaxSamples, bits, planes);
    return;
  }
#endif
  ZoomInTurns<TZoomRows>(s, t, bits, MaxSamples, s, cx, cy, a, MaxSamples, true);
}

IS5_EXPORT void _is5_RadialBlur(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                int32_t SourceStride, uint8_t* Target, int32_t TargetStride, double Angle,
                                double Quality, const int32_t* Centre, uint32_t Flags) {
  const TView s = View(Source, Width, Height, BytesPerPixel, SourceStride);
  const TView t = View(Target, Width, Height, BytesPerPixel, TargetStride);
  uint32_t bits;
  if (!Prepare(s, t, Flags, bits) || !Centre || !(std::fabs(Angle) > 0)) return;
  constexpr int32_t MaxSamples = TRadial::MaxSamples;
  TRadial radial{double(Centre[0]), double(Centre[1]), Angle, std::clamp(Quality, 0.05, 1.0), {}, {}};
  // The pixels near the centre take fewer samples: the rows are taken in turns, not in equal bands.
  const int64_t cost = int64_t(s.W) * s.Bpp * 16;
  radial.Cos.resize(size_t(MaxSamples + 1) * MaxSamples);
  radial.Sin.resize(radial.Cos.size());
  for (int32_t n = 1; n <= MaxSamples; ++n)
    for (int32_t i = 0; i < n; ++i) {
      const double a = n > 1 ? Angle * (double(i) / (n - 1) - 0.5) : 0;
      radial.Cos[size_t(n) * MaxSamples + size_t(i)] = std::cos(a);
      radial.Sin[size_t(n) * MaxSamples + size_t(i)] = std::sin(a);
    }
#if defined(KG_BLUR_AVX2)
  // The wide rows read the source at 32-bit offsets from its first row.
  if (HasAvx512() && int64_t(s.H) * std::abs(int64_t(s.Stride)) < (int64_t(1) << 31) - 64) {
    const TChannelPlanes planes(s);
    InTurns(s.H, TRadialTile<4>::H, cost, [&](const auto& next) {
      for (int32_t y0, y1; next(y0, y1);) switch (s.Bpp) {
          case 1: RadialRowsWide<1>(s, t, bits, radial, planes, y0, y1); break;
          case 3: RadialRowsWide<3>(s, t, bits, radial, planes, y0, y1); break;
          default: RadialRowsWide<4>(s, t, bits, radial, planes, y0, y1); break;
        }
    });
    return;
  }
  if (s.Bpp >= 3) {
    const TChannelPlanes planes(s);
    const bool avx2 = HasAvx2();
    InTurns(s.H, TRadial::ChunkRows, cost, [&](const auto& next) {
      for (int32_t y0, y1; next(y0, y1);)
        if (s.Bpp == 3)
          avx2 ? RadialAvx2::RadialRows<3>(s, t, bits, radial, planes, y0, y1)
               : RadialSse2::RadialRows<3>(s, t, bits, radial, planes, y0, y1);
        else
          avx2 ? RadialAvx2::RadialRows<4>(s, t, bits, radial, planes, y0, y1)
               : RadialSse2::RadialRows<4>(s, t, bits, radial, planes, y0, y1);
    });
    return;
  }
#endif
  InTurns(s.H, TRadial::ChunkRows, cost, [&](const auto& next) {
    for (int32_t y0, y1; next(y0, y1);) MeanOfSamples(s, t, bits, MaxSamples, radial, y0, y1);
  });
}

// The motion kernel: Gaussian taps along the direction, each split over its four neighbouring
// whole-pixel offsets; the offsets are merged so that each source row is read once per target
// row and each offset once per row.
IS5_EXPORT void _is5_MotionBlur(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                int32_t SourceStride, uint8_t* Target, int32_t TargetStride, double Angle, double Sigma,
                                uint32_t Flags) {
  const TView s = View(Source, Width, Height, BytesPerPixel, SourceStride);
  const TView t = View(Target, Width, Height, BytesPerPixel, TargetStride);
  uint32_t bits;
  if (!Prepare(s, t, Flags, bits) || !(Sigma > 0)) return;
  const int32_t L = int32_t(std::min<double>(std::ceil(3 * Sigma), Width + Height));
  const double ca = std::cos(Angle), sa = std::sin(Angle);
  std::map<std::pair<int32_t, int32_t>, double> taps;  // (dy, dx) -> weight
  double total = 0;
  for (int32_t i = -L; i <= L; ++i) {
    const double w = std::exp(-double(i) * i / (2 * Sigma * Sigma));
    const double px = i * ca, py = i * sa;
    const int32_t x0 = int32_t(std::floor(px)), y0 = int32_t(std::floor(py));
    const double fx = px - x0, fy = py - y0;
    const double parts[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    for (int32_t k = 0; k < 4; ++k)
      if (parts[k] > 1e-9) taps[{y0 + k / 2, x0 + k % 2}] += w * parts[k];
    total += w;
  }
  int32_t pad = 0, dyLow = 0, dyHigh = 0;
  for (const auto& tp : taps) {
    pad = std::max(pad, std::abs(tp.first.second));
    dyLow = std::min(dyLow, tp.first.first);
    dyHigh = std::max(dyHigh, tp.first.first);
  }
  struct TTap {
    int32_t Dy, Offset;
    float Weight;
  };
  std::vector<TTap> list;
  for (const auto& tp : taps) list.push_back({tp.first.first, tp.first.second + pad, float(tp.second / total)});
  const int32_t bpp = BytesPerPixel, n = Width * bpp, slots = dyHigh - dyLow + 1;
  const size_t padded = size_t(Width + 2 * pad) * size_t(bpp);
  Bands(Height, int64_t(n) * int64_t(taps.size()), [&](int32_t y0, int32_t y1) {
    // Source rows as floats with the border repeated, each made once for the band: row R in slot
    // R mod Slots, which the rows of one target row never share.
    std::vector<float> acc(static_cast<size_t>(n)), cache(size_t(slots) * padded);
    std::vector<int32_t> tag(static_cast<size_t>(slots), -1);
    auto source = [&](int32_t sy) {
      const size_t slot = size_t(sy % slots);
      float* row = cache.data() + slot * padded;
      if (tag[slot] != sy) {
        const uint8_t* r = s.Row(sy);
        for (int32_t x = -pad; x < Width + pad; ++x) {
          const uint8_t* q = r + size_t(std::clamp(x, 0, Width - 1)) * size_t(bpp);
          for (int32_t c = 0; c < bpp; ++c) row[size_t(x + pad) * size_t(bpp) + size_t(c)] = q[c];
        }
        tag[slot] = sy;
      }
      return row;
    };
    for (int32_t y = y0; y <= y1; ++y) {
      std::fill(acc.begin(), acc.end(), 0.0f);
      float* a = acc.data();
      // Up to eight taps of one source row in one pass: each value still adds the taps one after
      // the other, in the order they come.
      for (size_t i = 0; i < list.size();) {
        const int32_t sy = std::clamp(y + list[i].Dy, 0, Height - 1);
        const float* r = source(sy);
        size_t e = i + 1;
        while (e < list.size() && e - i < 8 && std::clamp(y + list[e].Dy, 0, Height - 1) == sy) ++e;
        const float* q[8];
        float w[8];
        for (size_t k = i; k < e; ++k) {
          q[k - i] = r + size_t(list[k].Offset) * size_t(bpp);
          w[k - i] = list[k].Weight;
        }
        switch (e - i) {
          case 1: AddTaps<1>(a, q, w, n); break;
          case 2: AddTaps<2>(a, q, w, n); break;
          case 3: AddTaps<3>(a, q, w, n); break;
          case 4: AddTaps<4>(a, q, w, n); break;
          case 5: AddTaps<5>(a, q, w, n); break;
          case 6: AddTaps<6>(a, q, w, n); break;
          case 7: AddTaps<7>(a, q, w, n); break;
          default: AddTaps<8>(a, q, w, n); break;
        }
        i = e;
      }
      uint8_t* d = t.Row(y);
      for (int32_t j = 0; j < n; ++j)
        if (bits & (1u << (j % bpp))) d[j] = Clamp8(acc[size_t(j)]);
    }
  });
}

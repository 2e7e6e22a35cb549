// The blurs of the engine: Gaussian, zoom, radial and motion.
#include <cstring>
#include <map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define KG_BLUR_AVX2 1
#endif
#include <utility>

#include "platform/isource/ISource50.h"
#include "platform/isource/ISourceImage.h"

using namespace ISrc;

namespace {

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

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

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
void MeanOfSamples(const TView& s, const TView& t, uint32_t bits, int32_t maxSamples, const Points& points) {
  Bands(s.H, int64_t(s.W) * s.Bpp * 16, [&](int32_t y0, int32_t y1) {
    switch (s.Bpp) {
      case 1: MeanOfSamplesRows<1>(s, t, bits, maxSamples, points, y0, y1); break;
      case 3: MeanOfSamplesRows<3>(s, t, bits, maxSamples, points, y0, y1); break;
      default: MeanOfSamplesRows<4>(s, t, bits, maxSamples, points, y0, y1); break;
    }
  });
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
struct TZoomRows {
  static constexpr int32_t Chunk = 16;
  const TView& S;
  double Cx, Cy, A;
  int32_t MaxSamples, Bpp, N;  // N: values in a row
  std::vector<float> Acc, Across, Source, Fx, Gx;
  std::vector<int32_t> X0, X1, AcrossRow, SourceRow, Count;
  int32_t Slots = 0;

  TZoomRows(const TView& s, double cx, double cy, double a, int32_t maxSamples)
      : S(s), Cx(cx), Cy(cy), A(a), MaxSamples(maxSamples), Bpp(s.Bpp), N(s.W * s.Bpp) {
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
    Count.resize(size_t(Chunk) * size_t(s.W));
  }

  int32_t SamplesAt(int32_t x, int32_t y) const {
    return std::clamp(int32_t(std::ceil(std::hypot(Cx - x, Cy - y) * A)) + 1, 1, MaxSamples);
  }

  // One pixel the plain way: N samples one after the other.
  void Plain(int32_t x, int32_t y, int32_t n, uint8_t* d, uint32_t bits) const {
    float acc[4] = {0, 0, 0, 0}, v[4];
    for (int32_t i = 0; i < n; ++i) {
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

  void Run(int32_t ya, int32_t yb, const TView& t, uint32_t bits) {
    const int32_t rows = yb - ya + 1, W = S.W;
    bool far = false;
    for (int32_t y = ya; y <= yb; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const int32_t n = SamplesAt(x, y);
        Count[size_t(y - ya) * size_t(W) + size_t(x)] = n;
        far = far || n == MaxSamples;
      }
    if (far) Far(ya, rows);
    for (int32_t y = ya; y <= yb; ++y) {
      uint8_t* d = t.Row(y);
      const float* acc = Acc.data() + size_t(y - ya) * size_t(N);
      for (int32_t x = 0; x < W; ++x, d += Bpp) {
        const int32_t n = Count[size_t(y - ya) * size_t(W) + size_t(x)];
        if (n != MaxSamples) {
          Plain(x, y, n, d, bits);
          continue;
        }
        for (int32_t c = 0; c < Bpp; ++c)
          if (bits & (1u << c)) d[c] = Clamp8(acc[size_t(x) * size_t(Bpp) + size_t(c)] / n);
      }
    }
  }

  // The sums of MaxSamples samples for every pixel of rows Ya .. Ya + Rows - 1.
  void Far(int32_t ya, int32_t rows) {
    const int32_t n = MaxSamples, W = S.W, H = S.H;
    std::fill(Acc.begin(), Acc.begin() + ptrdiff_t(rows) * N, 0.0f);
    for (int32_t i = 0; i < n; ++i) {
      const double k = A * i / n;
      for (int32_t x = 0; x < W; ++x) {
        const double px = std::clamp(x + (Cx - x) * k, 0.0, double(W - 1));
        const int32_t x0 = int32_t(px);
        X0[size_t(x)] = x0;
        X1[size_t(x)] = std::min(x0 + 1, W - 1);
        Fx[size_t(x)] = float(px - x0);
        Gx[size_t(x)] = 1 - Fx[size_t(x)];
      }
      // The rows of the chunk meet consecutive source rows, at most Chunk + 2 of them: slot R
      // mod (Chunk + 2) holds row R across (each slot padded for the four-value writes).
      std::fill(AcrossRow.begin(), AcrossRow.end(), -1);
      for (int32_t r = 0; r < rows; ++r) {
        const int32_t y = ya + r;
        const double py = std::clamp(y + (Cy - y) * k, 0.0, double(H - 1));
        const int32_t y0 = int32_t(py), y1 = std::min(y0 + 1, H - 1);
        const float fy = float(py - y0), gy = 1 - fy;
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
  double cx, cy, angle, quality;
  std::vector<double> Cos, Sin;
  int32_t Count(int32_t x, int32_t y) const {
    return int32_t(std::ceil(std::hypot(cx - x, cy - y) * std::fabs(angle) * quality)) + 1;
  }
  void At(int32_t x, int32_t y, int32_t i, int32_t n, double& px, double& py) const {
    const size_t k = size_t(n) * MaxSamples + size_t(i);
    const double c = Cos[k], sn = Sin[k], dx = x - cx, dy = y - cy;
    px = cx + dx * c - dy * sn;
    py = cy + dx * sn + dy * c;
  }
};

#if defined(KG_BLUR_AVX2)
// The eight bytes at Base + each of four offsets, one 64-bit lane each: four plain loads, which
// here beat a gather.
KG_AVX2 inline __m256i EightBytesEach(const uint8_t* base, __m256i offsets) {
  alignas(32) int64_t at[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), offsets);
  auto load = [base](int64_t o) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + o)); };
  return _mm256_set_m128i(_mm_unpacklo_epi64(load(at[2]), load(at[3])), _mm_unpacklo_epi64(load(at[0]), load(at[1])));
}

// A tile of the radial blur's rows: each pixel's count of samples and its sums per channel.
template <int32_t Bpp>
struct TRadialTile {
  static constexpr int32_t W = 64, H = 4;
  alignas(64) float Sums[Bpp][W * H];
  alignas(64) int32_t Counts[W * H];

  // The counts of the pixels from (Tx, Ty), Tw x Th of them, their sums cleared: the most of them.
  int32_t Begin(const TRadial& radial, int32_t tx, int32_t ty, int32_t tw, int32_t th) {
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

// MeanOfSamplesRows of the radial blur for three- and four-byte pixels: four pixels of a tile row
// go together, their points in four double lanes, the bytes of both source rows loaded, and each
// channel through SampleFour's float operations in four lanes (the upper and lower mixes side by
// side in one register); a pixel past its own count of samples adds nothing. Four whose right
// neighbours would lie past the row's end, and the last pixels of a tile, take SampleFour one at
// a time. Either way each pixel adds its samples in their order: the same sums.
template <int32_t Bpp>
KG_AVX2 void RadialRowsAvx2(const TView& s, const TView& t, uint32_t bits, const TRadial& radial, int32_t y0,
                            int32_t y1) {
  TRadialTile<Bpp> tile;
  constexpr int32_t TileW = TRadialTile<Bpp>::W, TileH = TRadialTile<Bpp>::H, Groups = TileW / 4,
                    MaxSamples = TRadial::MaxSamples;
  float(&sums)[Bpp][TileW * TileH] = tile.Sums;
  int32_t(&counts)[TileW * TileH] = tile.Counts;
  int32_t most4[Groups * TileH];                                    // the most samples of each four
  const int32_t fit = s.W * Bpp >= 8 ? (s.W * Bpp - 8) / Bpp : -1;  // the last X0 whose 8 bytes lie in the row
  const __m256d zero = _mm256_setzero_pd(), wLast = _mm256_set1_pd(double(s.W - 1)),
                hLast = _mm256_set1_pd(double(s.H - 1)), cx = _mm256_set1_pd(radial.cx), cy = _mm256_set1_pd(radial.cy);
  const __m128i one = _mm_set1_epi32(1), hLastI = _mm_set1_epi32(s.H - 1), fitI = _mm_set1_epi32(fit),
                bppI = _mm_set1_epi32(Bpp);
  const __m256i stride = _mm256_set1_epi64x(int64_t(s.Stride)), order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
  // Per channel: the bytes of A (this pixel) and B (its right neighbour) of the two pixels of each
  // 128-bit half, as [A0, A1, B0, B1] in whole numbers.
  __m256i pick[Bpp];
  for (int32_t c = 0; c < Bpp; ++c) {
    const int8_t z = -128;
    const __m128i h = _mm_setr_epi8(int8_t(c), z, z, z, int8_t(8 + c), z, z, z, int8_t(Bpp + c), z, z, z,
                                    int8_t(8 + Bpp + c), z, z, z);
    pick[c] = _mm256_set_m128i(h, h);
  }
  for (int32_t ty = y0; ty <= y1; ty += TileH) {
    const int32_t th = std::min(TileH, y1 - ty + 1);
    for (int32_t tx = 0; tx < s.W; tx += TileW) {
      const int32_t tw = std::min(TileW, s.W - tx), groups = tw / 4;
      const int32_t most = tile.Begin(radial, tx, ty, tw, th);
      for (int32_t r = 0; r < th; ++r) {
        for (int32_t g = 0; g < groups; ++g) {
          const int32_t* n = counts + r * TileW + 4 * g;
          most4[r * Groups + g] = std::max(std::max(n[0], n[1]), std::max(n[2], n[3]));
        }
      }
      for (int32_t i = 0; i < most; ++i)
        for (int32_t r = 0; r < th; ++r) {
          const int32_t y = ty + r;
          const __m256d dy = _mm256_set1_pd(y - radial.cy);
          for (int32_t g = 0; g < groups; ++g) {
            const int32_t x = tx + 4 * g, at = r * TileW + 4 * g;
            if (i >= most4[r * Groups + g]) continue;
            // A pixel past its count reads the table's unused entries (a point that stays inside
            // the picture once limited) and adds nothing.
            const int32_t* n = counts + at;
            auto entry = [&](const std::vector<double>& table, int32_t q) {
              return table[size_t(n[q]) * MaxSamples + size_t(i)];
            };
            const __m256d co =
                _mm256_setr_pd(entry(radial.Cos, 0), entry(radial.Cos, 1), entry(radial.Cos, 2), entry(radial.Cos, 3));
            const __m256d si =
                _mm256_setr_pd(entry(radial.Sin, 0), entry(radial.Sin, 1), entry(radial.Sin, 2), entry(radial.Sin, 3));
            const __m128 live = _mm_castsi128_ps(
                _mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(n)), _mm_set1_epi32(i)));
            const __m256d dx = _mm256_setr_pd(x - radial.cx, x + 1 - radial.cx, x + 2 - radial.cx, x + 3 - radial.cx);
            const __m256d px = _mm256_sub_pd(_mm256_add_pd(cx, _mm256_mul_pd(dx, co)), _mm256_mul_pd(dy, si));
            const __m256d py = _mm256_add_pd(_mm256_add_pd(cy, _mm256_mul_pd(dx, si)), _mm256_mul_pd(dy, co));
            const __m256d xc = _mm256_min_pd(_mm256_max_pd(px, zero), wLast);
            const __m256d yc = _mm256_min_pd(_mm256_max_pd(py, zero), hLast);
            const __m128i x0 = _mm256_cvttpd_epi32(xc), top = _mm256_cvttpd_epi32(yc);
            if (_mm_movemask_epi8(_mm_cmpgt_epi32(x0, fitI))) {
              for (int32_t q = 0; q < 4; ++q)
                if (i < n[q]) tile.One(s, radial, x + q, y, i, n[q], at + q);
              continue;
            }
            const __m128 fx = _mm256_cvtpd_ps(_mm256_sub_pd(xc, _mm256_cvtepi32_pd(x0)));
            const __m128 fy = _mm256_cvtpd_ps(_mm256_sub_pd(yc, _mm256_cvtepi32_pd(top)));
            const __m128i bottom = _mm_min_epi32(_mm_add_epi32(top, one), hLastI);
            const __m256i across = _mm256_cvtepi32_epi64(_mm_mullo_epi32(x0, bppI));
            const __m256i upper =
                EightBytesEach(s.Base, _mm256_add_epi64(_mm256_mul_epi32(_mm256_cvtepi32_epi64(top), stride), across));
            const __m256i lower = EightBytesEach(
                s.Base, _mm256_add_epi64(_mm256_mul_epi32(_mm256_cvtepi32_epi64(bottom), stride), across));
            const __m128 gx = _mm_sub_ps(_mm_set1_ps(1), fx), gy = _mm_sub_ps(_mm_set1_ps(1), fy);
            const __m256 gx2 = _mm256_set_m128(gx, gx), wx2 = _mm256_set_m128(fx, fx);
            for (int32_t c = 0; c < Bpp; ++c) {
              const __m256i u = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(upper, pick[c]), order);
              const __m256i l = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(lower, pick[c]), order);
              const __m256 left = _mm256_cvtepi32_ps(_mm256_permute2x128_si256(u, l, 0x20));
              const __m256 right = _mm256_cvtepi32_ps(_mm256_permute2x128_si256(u, l, 0x31));
              const __m256 mix = _mm256_add_ps(_mm256_mul_ps(gx2, left), _mm256_mul_ps(wx2, right));
              const __m128 v = _mm_and_ps(live, _mm_add_ps(_mm_mul_ps(gy, _mm256_castps256_ps128(mix)),
                                                           _mm_mul_ps(fy, _mm256_extractf128_ps(mix, 1))));
              _mm_storeu_ps(sums[c] + at, _mm_add_ps(_mm_loadu_ps(sums[c] + at), v));
            }
          }
          for (int32_t q = 4 * groups; q < tw; ++q)
            if (i < counts[r * TileW + q]) tile.One(s, radial, tx + q, y, i, counts[r * TileW + q], r * TileW + q);
        }
      tile.Finish(t, bits, tx, ty, tw, th);
    }
  }
}
#define KG_WIDE __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))
#pragma GCC diagnostic push
#if !defined(__clang__)
// GCC 12 takes the 512-bit intrinsics' own undefined operands for uninitialised variables.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

bool HasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
  return has;
}

// The eight bytes at Base + each of eight offsets, one 64-bit lane each.
KG_WIDE inline __m512i EightBytesEachOf8(const uint8_t* base, __m512i offsets) {
  alignas(64) int64_t at[8];
  _mm512_store_si512(at, offsets);
  auto load = [base](int64_t o) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + o)); };
  const __m256i lo =
      _mm256_set_m128i(_mm_unpacklo_epi64(load(at[2]), load(at[3])), _mm_unpacklo_epi64(load(at[0]), load(at[1])));
  const __m256i hi =
      _mm256_set_m128i(_mm_unpacklo_epi64(load(at[6]), load(at[7])), _mm_unpacklo_epi64(load(at[4]), load(at[5])));
  return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
}

// RadialRowsAvx2 with eight pixels of a tile row together where the processor has 512-bit
// registers: their points in eight double lanes, each channel's four source values of all eight
// in two registers (the upper and lower mixes side by side), the same float operations lane by
// lane. Eight pixels that all take the same number of samples share one rotation; a pixel past
// its own count adds nothing. Each pixel adds its samples in their order: the same sums.
template <int32_t Bpp>
KG_WIDE void RadialRowsWide(const TView& s, const TView& t, uint32_t bits, const TRadial& radial, int32_t y0,
                            int32_t y1) {
  TRadialTile<Bpp> tile;
  constexpr int32_t TileW = TRadialTile<Bpp>::W, TileH = TRadialTile<Bpp>::H, Group = 8, Groups = TileW / Group,
                    MaxSamples = TRadial::MaxSamples;
  float(&sums)[Bpp][TileW * TileH] = tile.Sums;
  int32_t(&counts)[TileW * TileH] = tile.Counts;
  int32_t most8[Groups * TileH];                                    // the most samples of each eight
  bool same8[Groups * TileH];                                       // whether the eight take the same number
  const int32_t fit = s.W * Bpp >= 8 ? (s.W * Bpp - 8) / Bpp : -1;  // the last X0 whose 8 bytes lie in the row
  const __m512d zero = _mm512_setzero_pd(), wLast = _mm512_set1_pd(double(s.W - 1)),
                hLast = _mm512_set1_pd(double(s.H - 1)), cx = _mm512_set1_pd(radial.cx), cy = _mm512_set1_pd(radial.cy);
  const __m256i one = _mm256_set1_epi32(1), hLastI = _mm256_set1_epi32(s.H - 1), fitI = _mm256_set1_epi32(fit),
                bppI = _mm256_set1_epi32(Bpp);
  const __m512i stride = _mm512_set1_epi64(int64_t(s.Stride));
  const __m512d steps = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7);
  // Per channel: in each 128-bit lane (two pixels), the bytes of A (this pixel) and B (its right
  // neighbour) as [A0, A1, B0, B1] in whole numbers; then all A before all B, and across the two
  // registers of the upper and lower rows the left values (A, C) and the right ones (B, D).
  __m512i pick[Bpp];
  for (int32_t c = 0; c < Bpp; ++c) {
    alignas(64) int8_t h[64];
    for (int32_t lane = 0; lane < 4; ++lane) {
      int8_t* b = h + 16 * lane;
      std::fill(b, b + 16, int8_t(-128));
      b[0] = int8_t(c);
      b[4] = int8_t(8 + c);
      b[8] = int8_t(Bpp + c);
      b[12] = int8_t(8 + Bpp + c);
    }
    pick[c] = _mm512_load_si512(h);
  }
  const __m512i order = _mm512_setr_epi32(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
  const __m512i leftOf = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
  const __m512i rightOf = _mm512_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
  for (int32_t ty = y0; ty <= y1; ty += TileH) {
    const int32_t th = std::min(TileH, y1 - ty + 1);
    for (int32_t tx = 0; tx < s.W; tx += TileW) {
      const int32_t tw = std::min(TileW, s.W - tx), groups = tw / Group;
      const int32_t most = tile.Begin(radial, tx, ty, tw, th);
      for (int32_t r = 0; r < th; ++r) {
        for (int32_t g = 0; g < groups; ++g) {
          const int32_t* n = counts + r * TileW + Group * g;
          most8[r * Groups + g] = *std::max_element(n, n + Group);
          same8[r * Groups + g] = *std::min_element(n, n + Group) == most8[r * Groups + g];
        }
      }
      for (int32_t i = 0; i < most; ++i)
        for (int32_t r = 0; r < th; ++r) {
          const int32_t y = ty + r;
          const __m512d dy = _mm512_set1_pd(y - radial.cy);
          for (int32_t g = 0; g < groups; ++g) {
            const int32_t x = tx + Group * g, at = r * TileW + Group * g;
            if (i >= most8[r * Groups + g]) continue;
            // A pixel past its count reads the table's unused entries (a point that stays inside
            // the picture once limited) and adds nothing.
            const int32_t* n = counts + at;
            __m512d co, si;
            if (same8[r * Groups + g]) {
              const size_t k = size_t(n[0]) * MaxSamples + size_t(i);
              co = _mm512_set1_pd(radial.Cos[k]);
              si = _mm512_set1_pd(radial.Sin[k]);
            } else {
              const __m256i k =
                  _mm256_add_epi32(_mm256_mullo_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(n)),
                                                      _mm256_set1_epi32(MaxSamples)),
                                   _mm256_set1_epi32(i));
              co = _mm512_mask_i32gather_pd(zero, 0xFF, k, radial.Cos.data(), 8);
              si = _mm512_mask_i32gather_pd(zero, 0xFF, k, radial.Sin.data(), 8);
            }
            const __m256 live = _mm256_castsi256_ps(
                _mm256_cmpgt_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(n)), _mm256_set1_epi32(i)));
            const __m512d dx = _mm512_add_pd(_mm512_set1_pd(x - radial.cx), steps);
            const __m512d px = _mm512_sub_pd(_mm512_add_pd(cx, _mm512_mul_pd(dx, co)), _mm512_mul_pd(dy, si));
            const __m512d py = _mm512_add_pd(_mm512_add_pd(cy, _mm512_mul_pd(dx, si)), _mm512_mul_pd(dy, co));
            const __m512d xc = _mm512_min_pd(_mm512_max_pd(px, zero), wLast);
            const __m512d yc = _mm512_min_pd(_mm512_max_pd(py, zero), hLast);
            const __m256i x0 = _mm512_cvttpd_epi32(xc), top = _mm512_cvttpd_epi32(yc);
            if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(x0, fitI))) {
              for (int32_t q = 0; q < Group; ++q)
                if (i < n[q]) tile.One(s, radial, x + q, y, i, n[q], at + q);
              continue;
            }
            const __m256 fx = _mm512_cvtpd_ps(_mm512_sub_pd(xc, _mm512_cvtepi32_pd(x0)));
            const __m256 fy = _mm512_cvtpd_ps(_mm512_sub_pd(yc, _mm512_cvtepi32_pd(top)));
            const __m256i bottom = _mm256_min_epi32(_mm256_add_epi32(top, one), hLastI);
            const __m512i across = _mm512_cvtepi32_epi64(_mm256_mullo_epi32(x0, bppI));
            const __m512i upper = EightBytesEachOf8(
                s.Base, _mm512_add_epi64(_mm512_mul_epi32(_mm512_cvtepi32_epi64(top), stride), across));
            const __m512i lower = EightBytesEachOf8(
                s.Base, _mm512_add_epi64(_mm512_mul_epi32(_mm512_cvtepi32_epi64(bottom), stride), across));
            const __m256 gx = _mm256_sub_ps(_mm256_set1_ps(1), fx), gy = _mm256_sub_ps(_mm256_set1_ps(1), fy);
            const __m512 gx2 = _mm512_insertf32x8(_mm512_castps256_ps512(gx), gx, 1);
            const __m512 wx2 = _mm512_insertf32x8(_mm512_castps256_ps512(fx), fx, 1);
            for (int32_t c = 0; c < Bpp; ++c) {
              const __m512i u = _mm512_permutexvar_epi32(order, _mm512_shuffle_epi8(upper, pick[c]));
              const __m512i l = _mm512_permutexvar_epi32(order, _mm512_shuffle_epi8(lower, pick[c]));
              const __m512 left = _mm512_cvtepi32_ps(_mm512_permutex2var_epi32(u, leftOf, l));
              const __m512 right = _mm512_cvtepi32_ps(_mm512_permutex2var_epi32(u, rightOf, l));
              const __m512 mix = _mm512_add_ps(_mm512_mul_ps(gx2, left), _mm512_mul_ps(wx2, right));
              const __m256 v = _mm256_and_ps(live, _mm256_add_ps(_mm256_mul_ps(gy, _mm512_castps512_ps256(mix)),
                                                                 _mm256_mul_ps(fy, _mm512_extractf32x8_ps(mix, 1))));
              _mm256_storeu_ps(sums[c] + at, _mm256_add_ps(_mm256_loadu_ps(sums[c] + at), v));
            }
          }
          for (int32_t q = Group * groups; q < tw; ++q)
            if (i < counts[r * TileW + q]) tile.One(s, radial, tx + q, y, i, counts[r * TileW + q], r * TileW + q);
        }
      tile.Finish(t, bits, tx, ty, tw, th);
    }
  }
}
#pragma GCC diagnostic pop
#undef KG_WIDE
#endif

bool Prepare(const TView& s, const TView& t, uint32_t flags, uint32_t& bits) {
  if (!s.Valid() || !t.Base) return false;
  CopyRows(s, t);
  bits = ChannelBits(flags, s.Bpp);
  return true;
}

}  // namespace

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
  Bands(s.H, int64_t(s.W) * s.Bpp * 96, [&](int32_t y0, int32_t y1) {
    TZoomRows rows(s, cx, cy, a, 96);
    for (int32_t y = y0; y <= y1; y += TZoomRows::Chunk) rows.Run(y, std::min(y1, y + TZoomRows::Chunk - 1), t, bits);
  });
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
  radial.Cos.resize(size_t(MaxSamples + 1) * MaxSamples);
  radial.Sin.resize(radial.Cos.size());
  for (int32_t n = 1; n <= MaxSamples; ++n)
    for (int32_t i = 0; i < n; ++i) {
      const double a = n > 1 ? Angle * (double(i) / (n - 1) - 0.5) : 0;
      radial.Cos[size_t(n) * MaxSamples + size_t(i)] = std::cos(a);
      radial.Sin[size_t(n) * MaxSamples + size_t(i)] = std::sin(a);
    }
#if defined(KG_BLUR_AVX2)
  if (s.Bpp >= 3 && HasAvx2()) {
    const bool wide = HasAvx512();
    Bands(s.H, int64_t(s.W) * s.Bpp * 16, [&](int32_t y0, int32_t y1) {
      if (wide && s.Bpp == 3)
        RadialRowsWide<3>(s, t, bits, radial, y0, y1);
      else if (wide)
        RadialRowsWide<4>(s, t, bits, radial, y0, y1);
      else if (s.Bpp == 3)
        RadialRowsAvx2<3>(s, t, bits, radial, y0, y1);
      else
        RadialRowsAvx2<4>(s, t, bits, radial, y0, y1);
    });
    return;
  }
#endif
  MeanOfSamples(s, t, bits, MaxSamples, radial);
}

// The motion kernel: Gaussian taps along the direction, each split over its four neighbouring
// whole-pixel offsets; the offsets are merged so that each source row is read once per target
// row and each offset once per row.
IS5_EXPORT void _is5_MotionBlur(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                int32_t SourceStride, uint8_t* Target, int32_t TargetStride, double Angle,
                                double Sigma, uint32_t Flags) {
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

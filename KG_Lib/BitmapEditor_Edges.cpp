// Edge finders, the thickening of their lines, and the grey thresholds.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "KG_Lib/BEClassesLibrary_Gray.h"
#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorCut.h"
#include "KG_Lib/GBlur.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/ByteTables.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/VectorLevel.h"
#include "platform/vcl/VectorSets.h"

namespace {

// The library's weighed levels of each colour channel (a fourth byte weighs nothing): a colour
// pixel's grey level is the sum over its channels.
using TWeighedLevels = std::array<std::array<int32_t, 256>, 4>;
TWeighedLevels WeighedLevels(int32_t last) {
  TWeighedLevels weighed{};
  for (int32_t c = 0; c <= std::min(last, 2); ++c)
    for (size_t v = 0; v < 256; ++v) weighed[size_t(c)][v] = BE_GrayLevelTable()[size_t(c)][v];
  return weighed;
}

}  // namespace

void Tbitmapeditor::ApplyTableToGray(TBitmap* Bitmap, TInclusiveRect Rect, const TbeToneTable& Table) {
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  const int32_t bpp = f.BytesPerPixel, last = f.LastChannel;
  // The weights are those of the three colour channels, each channel's weighed levels once; a
  // grey byte is its own level.
  const TWeighedLevels weighed = WeighedLevels(last);
  // The colour layouts with their sizes fixed, so that the pixel loop has no inner loops.
  auto rows = [&]<int32_t Bpp, int32_t Last>(int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* p = Bitmap->ScanLine(y) + f.X0 * Bpp;
      for (int32_t x = f.X0; x <= f.X1; ++x, p += Bpp) {
        int32_t g = 0;
        for (int32_t c = 0; c <= Last; ++c) g += weighed[size_t(c)][p[c]];
        const uint8_t v = Table[size_t(std::min(g, 255))];
        for (int32_t c = 0; c <= Last; ++c) p[c] = v;
      }
    }
  };
  // 24-bit rows 64 pixels a step where the weighed levels and their sums fit in bytes.
  std::array<TByteTable, 3> weighedBytes{};
  const bool bytesFit = weighed[0][255] + weighed[1][255] + weighed[2][255] <= 255;
  for (size_t c = 0; c < 3 && bytesFit; ++c)
    for (size_t v = 0; v < 256; ++v) weighedBytes[c][v] = uint8_t(weighed[c][v]);
  const std::array<const TByteTable*, 3> weighedTables{&weighedBytes[0], &weighedBytes[1], &weighedBytes[2]};
  const TGrey3Steps steps =
      bytesFit && f.Kind != 0 && bpp == 3 && last == 2 ? ByteTables_Grey3Steps(weighedTables, Table) : TGrey3Steps{};
  BE_ParallelRows(f.Y0, f.Y1, int64_t(f.X1 - f.X0 + 1) * bpp * 2, [&](int32_t y0, int32_t y1) {
    if (steps.Kind != TGrey3Steps::TKind::None) {
      for (int32_t y = y0; y <= y1; ++y)
        ByteTables_RunGrey3(steps, Bitmap->ScanLine(y) + f.X0 * 3, size_t(f.X1 - f.X0 + 1));
      return;
    }
    if (f.Kind != 0 && bpp == 3 && last == 2) return rows.template operator()<3, 2>(y0, y1);
    if (f.Kind != 0 && bpp == 4 && last == 2) return rows.template operator()<4, 2>(y0, y1);
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* p = Bitmap->ScanLine(y) + f.X0 * bpp;
      for (int32_t x = f.X0; x <= f.X1; ++x, p += bpp) {
        int32_t g = p[0];
        if (f.Kind != 0) {
          g = 0;
          for (int32_t c = 0; c <= last; ++c) g += weighed[size_t(c)][p[c]];
        }
        const uint8_t v = Table[size_t(std::min(g, 255))];
        for (int32_t c = 0; c <= last; ++c) p[c] = v;
      }
    }
  });
}

void Tbitmapeditor::Threshold(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Low, int32_t High) {
  const Byte low = Byte(Low), high = Byte(High);
  TbeToneTable table;
  for (int32_t i = 0; i < 256; ++i) table[size_t(i)] = i <= low ? 0 : (i >= high ? 255 : Byte(i));
  ApplyTableToGray(Bitmap, Rect, table);
}

void Tbitmapeditor::ThresholdKeep(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Level) {
  const Byte level = Byte(Level);
  TbeToneTable table;
  for (int32_t i = 0; i < 256; ++i) table[size_t(i)] = i <= level ? 0 : Byte(i);
  ApplyTableToGray(Bitmap, Rect, table);
}

namespace {

// The level of each pixel of a 24-bit picture whose three bytes are equal everywhere (an edge
// picture), a byte a pixel; false when some pixel has a colour.
bool GreyLevelsOf(const TBitmap& b, TBitmap& grey) {
  if (b.PixelFormat() != pf24bit || b.Width() < 1 || b.Height() < 1) return false;
  const int32_t w = b.Width();
  grey.SetPixelFormat(pf8bit);
  grey.SetSize(w, b.Height());
  std::atomic<bool> same{true};
  BE_ParallelRows(0, b.Height() - 1, int64_t(w) * 4, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1 && same.load(std::memory_order_relaxed); ++y) {
      const uint8_t* p = b.ScanLine(y);
      uint8_t* g = grey.ScanLine(y);
      bool row = true;
      for (int32_t x = 0; x < w; ++x, p += 3) {
        row &= p[0] == p[1] && p[1] == p[2];
        g[x] = p[0];
      }
      if (!row) same.store(false, std::memory_order_relaxed);
    }
  });
  return same.load();
}

void SpreadRow(const uint8_t* g, int32_t n, uint8_t* p);

// Every byte of the 24-bit picture B from its pixel X0, Y0 on := the level at its place in Grey.
void SpreadGreyLevels(const TBitmap& grey, TBitmap& b, int32_t x0 = 0, int32_t y0 = 0) {
  const int32_t w = grey.Width();
  BE_ParallelRows(0, grey.Height() - 1, int64_t(w) * 4, [&](int32_t r0, int32_t r1) {
    for (int32_t y = r0; y <= r1; ++y) SpreadRow(grey.ScanLine(y), w, b.ScanLine(y0 + y) + size_t(x0) * 3);
  });
}

}  // namespace

namespace {

// The table by which the automatic equalising maps a grey picture with these counts of its levels.
TbeToneTable EqualizingTable(const std::array<int64_t, 256>& counts) {
  int64_t total = 0, first = 0;
  for (int64_t n : counts) total += n;
  for (size_t v = 0; v < 256 && first == 0; ++v) first = counts[v];
  const int64_t span = total - first;
  TbeToneTable table;
  int64_t cdf = 0;
  for (size_t v = 0; v < 256; ++v) {
    cdf += counts[v];
    table[v] = span <= 0 ? uint8_t(v) : uint8_t(cdf <= first ? 0 : ((cdf - first) * 255 + span / 2) / span);
  }
  return table;
}

TbeToneTable SameLevels() {
  TbeToneTable table;
  for (size_t v = 0; v < 256; ++v) table[v] = Byte(v);
  return table;
}

// The blur's kernel of one radius, its integer weights as floats.
struct TGreyBlur {
  std::vector<float> W;  // taps -R..R in order
  int32_t R = 0;
};

TGreyBlur GreyBlurOf(double radius) {
  GBlurKernel kernel;
  GBlur_MakeKernel(kernel, radius);
  TGreyBlur k;
  k.R = kernel.HalfWidth;
  for (int32_t i = -k.R; i <= k.R; ++i) k.W.push_back(float(kernel.IntWeight(i)));
  return k;
}

// Out[x] := (32768 + the sum over k of W[k] x Src[k][x]) >> 16 for N values, as the blur rounds.
// Each product and every partial sum is an integer below 2^24, held exactly in a single, so the
// order of the terms does not matter.
template <class T>
void ConvolveTapsPlain(const float* const* src, const float* w, int32_t taps, int32_t from, int32_t n, T* out) {
  int32_t x = from;
#if defined(__GNUC__) || defined(__clang__)
  // Sixteen values side by side, in whatever vectors the target has.
  typedef float TLanes __attribute__((vector_size(64)));
  for (; x + 16 <= n; x += 16) {
    TLanes acc = TLanes{} + 32768.0f;
    for (int32_t k = 0; k < taps; ++k) {
      TLanes v;
      std::memcpy(&v, src[k] + x, sizeof v);
      acc += w[k] * v;
    }
    for (int32_t i = 0; i < 16; ++i) out[x + i] = T(int32_t(acc[i]) >> 16);
  }
#endif
  for (; x < n; ++x) {
    float acc = 32768;
    for (int32_t k = 0; k < taps; ++k) acc += w[k] * src[k][x];
    out[x] = T(int32_t(acc) >> 16);
  }
}

// The kernels of the blur in integers (EdgePairsWide.inc) at each width.
struct TPairLoops {
  int32_t (*LevelPairs)(const uint8_t*, int32_t, uint32_t*);
  int32_t (*RowPairs)(const uint32_t* const*, const int32_t*, int32_t, int32_t, const uint32_t*, uint32_t*);
  int32_t (*ColumnPairs)(const uint32_t* const*, const int32_t*, int32_t, int32_t, uint8_t*);
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KG_EDGE_AVX2 1
__attribute__((target("avx2,fma"))) inline __m256i Shifted(__m256 acc) {
  return _mm256_srai_epi32(_mm256_cvttps_epi32(acc), 16);
}
__attribute__((target("avx2,fma"))) inline void Store4(float* out, __m256 a, __m256 b, __m256 c, __m256 d) {
  _mm256_storeu_ps(out, _mm256_cvtepi32_ps(Shifted(a)));
  _mm256_storeu_ps(out + 8, _mm256_cvtepi32_ps(Shifted(b)));
  _mm256_storeu_ps(out + 16, _mm256_cvtepi32_ps(Shifted(c)));
  _mm256_storeu_ps(out + 24, _mm256_cvtepi32_ps(Shifted(d)));
}
__attribute__((target("avx2,fma"))) inline void Store4(uint8_t* out, __m256 a, __m256 b, __m256 c, __m256 d) {
  // The packs work within each 128-bit half: the last step puts the four quarters in order.
  const __m256i ab = _mm256_packs_epi32(Shifted(a), Shifted(b)), cd = _mm256_packs_epi32(Shifted(c), Shifted(d));
  const __m256i bytes =
      _mm256_permutevar8x32_epi32(_mm256_packus_epi16(ab, cd), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
}
template <class T>
__attribute__((target("avx2,fma"))) void ConvolveTapsAvx2(const float* const* src, const float* w, int32_t taps,
                                                          int32_t n, T* out) {
  int32_t x = 0;
  for (; x + 32 <= n; x += 32) {
    __m256 a = _mm256_set1_ps(32768), b = a, c = a, d = a;
    for (int32_t k = 0; k < taps; ++k) {
      const __m256 f = _mm256_set1_ps(w[k]);
      const float* s = src[k] + x;
      a = _mm256_fmadd_ps(f, _mm256_loadu_ps(s), a);
      b = _mm256_fmadd_ps(f, _mm256_loadu_ps(s + 8), b);
      c = _mm256_fmadd_ps(f, _mm256_loadu_ps(s + 16), c);
      d = _mm256_fmadd_ps(f, _mm256_loadu_ps(s + 24), d);
    }
    Store4(out + x, a, b, c, d);
  }
  for (; x + 8 <= n; x += 8) {
    __m256 a = _mm256_set1_ps(32768);
    for (int32_t k = 0; k < taps; ++k) a = _mm256_fmadd_ps(_mm256_set1_ps(w[k]), _mm256_loadu_ps(src[k] + x), a);
    alignas(32) int32_t v[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(v), Shifted(a));
    for (int32_t i = 0; i < 8; ++i) out[x + i] = T(v[i]);
  }
  ConvolveTapsPlain(src, w, taps, x, n, out);
}

// ConvolveTaps of Src[0..Taps-1] into Out and of Src[1..Taps] into Next, 32 pixels at a step:
// each load serves both rows. The pixel it stopped at.
__attribute__((target("avx2,fma"))) int32_t ConvolveTwoRowsAvx2(const float* const* src, const float* w, int32_t taps,
                                                                int32_t n, uint8_t* out, uint8_t* next) {
  int32_t x = 0;
  for (; x + 32 <= n; x += 32) {
    __m256 a0 = _mm256_set1_ps(32768), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    for (int32_t k = 0; k <= taps; ++k) {
      const float* s = src[k] + x;
      const __m256 v0 = _mm256_loadu_ps(s), v1 = _mm256_loadu_ps(s + 8), v2 = _mm256_loadu_ps(s + 16),
                   v3 = _mm256_loadu_ps(s + 24);
      if (k < taps) {
        const __m256 f = _mm256_set1_ps(w[k]);
        a0 = _mm256_fmadd_ps(f, v0, a0);
        a1 = _mm256_fmadd_ps(f, v1, a1);
        a2 = _mm256_fmadd_ps(f, v2, a2);
        a3 = _mm256_fmadd_ps(f, v3, a3);
      }
      if (k > 0) {
        const __m256 f = _mm256_set1_ps(w[k - 1]);
        b0 = _mm256_fmadd_ps(f, v0, b0);
        b1 = _mm256_fmadd_ps(f, v1, b1);
        b2 = _mm256_fmadd_ps(f, v2, b2);
        b3 = _mm256_fmadd_ps(f, v3, b3);
      }
    }
    Store4(out + x, a0, a1, a2, a3);
    Store4(next + x, b0, b1, b2, b3);
  }
  return x;
}

// Each grey level of G as the three equal bytes of a colour pixel from P on, sixteen at a step;
// the pixel it stopped at.
__attribute__((target("avx2,fma"))) int32_t SpreadAvx2(const uint8_t* g, int32_t n, uint8_t* p) {
  const __m128i first = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i second = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i third = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  int32_t x = 0;
  for (; x + 16 <= n; x += 16, p += 48) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_shuffle_epi8(v, first));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_shuffle_epi8(v, second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), _mm_shuffle_epi8(v, third));
  }
  return x;
}

// Table[S[x] x 256 + Row[x]] for eight pixels from X, each entry the low byte of the four read.
__attribute__((target("avx2"))) inline __m256i PairEntries8(const uint8_t* s, const uint8_t* row, int32_t x,
                                                            const uint8_t* table) {
  const __m256i hi = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + x)));
  const __m256i lo = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x)));
  const __m256i at = _mm256_add_epi32(_mm256_slli_epi32(hi, 8), lo);
  return _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(table), at, 1), _mm256_set1_epi32(255));
}

// Row[x] := Table[S[x] x 256 + Row[x]] for N pixels, sixteen at a step (Table is readable three
// bytes past its last entry); the pixel it stopped at.
__attribute__((target("avx2"))) int32_t LookupPairsAvx2(const uint8_t* s, uint8_t* row, int32_t n,
                                                        const uint8_t* table) {
  int32_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m256i a = PairEntries8(s, row, x, table), b = PairEntries8(s, row, x + 8, table);
    // The packs work within each 128-bit half: the last step puts the halves in order.
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x),
                     _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
  }
  return x;
}

}  // namespace

// The blur in integers at each width of platform/vcl/VectorSets.h.
#define KG_VECTOR_BODY "KG_Lib/EdgePairsWide.inc"
#include "platform/vcl/VectorSetsEach.inc"

namespace {
#endif

// ConvolveTaps of Src[0..Taps-1] into Out and of Src[1..Taps] into Next.
void ConvolveTwoRows(const float* const* src, const float* w, int32_t taps, int32_t n, uint8_t* out, uint8_t* next) {
  int32_t x = 0;
#if defined(KG_EDGE_AVX2)
  if (HasAvx2()) x = ConvolveTwoRowsAvx2(src, w, taps, n, out, next);
#endif
  ConvolveTapsPlain(src, w, taps, x, n, out);
  ConvolveTapsPlain(src + 1, w, taps, x, n, next);
}

// Each grey level of G as the three equal bytes of a colour pixel from P on.
void SpreadRow(const uint8_t* g, int32_t n, uint8_t* p) {
  int32_t x = 0;
#if defined(KG_EDGE_AVX2)
  if (HasAvx2()) x = SpreadAvx2(g, n, p);
#endif
  for (p += size_t(x) * 3; x < n; ++x, p += 3) p[0] = p[1] = p[2] = g[x];
}

// Row[x] := Table[S[x] x 256 + Row[x]] for N pixels (Table as LookupPairsAvx2 takes it).
void LookupPairs(const uint8_t* s, uint8_t* row, int32_t n, const uint8_t* table) {
  int32_t x = 0;
#if defined(KG_EDGE_AVX2)
  if (HasAvx2()) x = LookupPairsAvx2(s, row, n, table);
#endif
  for (; x < n; ++x) row[x] = table[size_t(s[x]) * 256 + row[x]];
}

template <class T>
void ConvolveTaps(const float* const* src, const float* w, int32_t taps, int32_t n, T* out) {
#if defined(KG_EDGE_AVX2)
  if (HasAvx2()) return ConvolveTapsAvx2(src, w, taps, n, out);
#endif
  ConvolveTapsPlain(src, w, taps, 0, n, out);
}

std::atomic<int32_t> ThickenSteps{2};

// The row blur of a run of rows in floats, the columns two rows at a time: rows are made through
// Table into a ring of Taps + 1 rows from the run's first (Begin); Ahead rows below an output row
// must be made before it.
class TFloatBlur {
 public:
  static constexpr bool TwoRows = true;
  TFloatBlur(const TGreyBlur& k, int32_t w, const TbeToneTable& table, const TPairLoops*)
      : K(k),
        W(w),
        Taps(2 * k.R + 1),
        Ring(size_t(Taps + 1) * size_t(w)),
        Pad(size_t(w + 2 * k.R)),
        Src(size_t(Taps + 1)) {
    for (size_t v = 0; v < 256; ++v) Levels[v] = table[v];
  }
  void Begin(int32_t first) { First = first; }
  int32_t Ahead() const { return K.R; }
  void Row(int32_t j, const uint8_t* s) {
    const int32_t r = K.R;
    std::fill_n(Pad.data(), r, Levels[s[0]]);
    for (int32_t x = 0; x < W; ++x) Pad[size_t(r + x)] = Levels[s[x]];
    std::fill_n(Pad.data() + r + W, r, Levels[s[W - 1]]);
    for (int32_t i = 0; i < Taps; ++i) Src[size_t(i)] = Pad.data() + i;
    ConvolveTaps(Src.data(), K.W.data(), Taps, W, Slot(j));
  }
  // Row Y into Out and, when Two, row Y + 1 into Next.
  void Columns(int32_t y, bool two, uint8_t* out, uint8_t* next) {
    for (int32_t i = 0; i <= (two ? Taps : Taps - 1); ++i) Src[size_t(i)] = Slot(y - K.R + i);
    if (two)
      ConvolveTwoRows(Src.data(), K.W.data(), Taps, W, out, next);
    else
      ConvolveTaps(Src.data(), K.W.data(), Taps, W, out);
  }

 private:
  float* Slot(int32_t j) { return Ring.data() + size_t((j - First) % (Taps + 1)) * size_t(W); }
  const TGreyBlur& K;
  int32_t W, First = 0, Taps;
  std::array<float, 256> Levels;
  std::vector<float> Ring, Pad;
  std::vector<const float*> Src;
};

// The same sums in 32-bit integers, two taps a multiply-add (see LevelPairsAvx2): the ring holds
// each row-blurred row paired with the one above it.
class TPairBlur {
 public:
  static constexpr bool TwoRows = false;
  // Whether the weights fit the pairs' signed 16-bit halves.
  static bool Fits(const TGreyBlur& k) {
    return std::all_of(k.W.begin(), k.W.end(), [](float v) { return v >= 0 && v <= 32767; });
  }
  TPairBlur(const TGreyBlur& k, int32_t w, const TbeToneTable& table, const TPairLoops* loops)
      : R(k.R),
        W(w),
        Pairs(k.R + 1),
        Loops(loops),
        Table(table),
        Lookup(ByteTables_For(1, 1, std::array<const TByteTable*, 1>{&table}.data())),
        Ring(size_t(2 * k.R + 2) * size_t(w)),
        Pad(size_t(w + 2 * k.R + 1)),
        Q(size_t(w + 2 * k.R)),
        Src(size_t(Pairs)),
        Weights(size_t(Pairs)) {
    for (int32_t m = 0; m < Pairs; ++m) {
      const uint32_t lo = uint32_t(k.W[size_t(2 * m)]),
                     hi = 2 * m + 1 < 2 * R + 1 ? uint32_t(k.W[size_t(2 * m + 1)]) : 0;
      Weights[size_t(m)] = int32_t(lo | hi << 16);
    }
  }
  void Begin(int32_t first) { First = first; }
  int32_t Ahead() const { return R + 1; }
  void Row(int32_t j, const uint8_t* s) {
    // Locals, which the byte stores cannot be taken to change.
    const uint8_t* table = Table.data();
    uint8_t* pad = Pad.data();
    const int32_t w = W, r = R, n = W + 2 * R;
    std::fill_n(pad, r, table[s[0]]);
    // The row's levels through the table in place, 64 bytes a step where the processor allows.
    std::memcpy(pad + r, s, size_t(w));
    ByteTables_Run(Lookup, pad + r, size_t(w));
    std::fill_n(pad + r + w, r + 1, table[s[w - 1]]);
    for (int32_t m = 0; m < Pairs; ++m) Src[size_t(m)] = Q.data() + 2 * m;
    const uint32_t* prev = Slot(j == First ? j : j - 1);
    uint32_t* p = Slot(j);
    int32_t x = 0;
    if (Loops) x = Loops->LevelPairs(pad, n, Q.data());
    for (; x < n; ++x) Q[size_t(x)] = uint32_t(pad[x]) | uint32_t(pad[x + 1]) << 16;
    x = 0;
    if (Loops) x = Loops->RowPairs(Src.data(), Weights.data(), Pairs, w, prev, p);
    for (; x < w; ++x) p[x] = prev[x] >> 16 | (uint32_t(Sum(x)) & 0xffff0000u);
  }
  void Columns(int32_t y, bool, uint8_t* out, uint8_t*) {
    // Rows Y - R + 2m and the one below it, for m = 0..R (the last row's weight is zero).
    for (int32_t m = 0; m < Pairs; ++m) Src[size_t(m)] = Slot(y - R + 1 + 2 * m);
    int32_t x = 0;
    if (Loops) x = Loops->ColumnPairs(Src.data(), Weights.data(), Pairs, W, out);
    for (; x < W; ++x) out[x] = uint8_t(Sum(x) >> 16);
  }

 private:
  uint32_t* Slot(int32_t j) { return Ring.data() + size_t((j - First) % (2 * R + 2)) * size_t(W); }
  int32_t Sum(int32_t x) const {
    int32_t acc = 32768;
    for (int32_t m = 0; m < Pairs; ++m) {
      const uint32_t v = Src[size_t(m)][x], wm = uint32_t(Weights[size_t(m)]);
      acc += int32_t((v & 0xffff) * (wm & 0xffff) + (v >> 16) * (wm >> 16));
    }
    return acc;
  }
  int32_t R, W, First = 0, Pairs;
  const TPairLoops* Loops;  // null: the plain sums alone
  const TbeToneTable& Table;
  TByteTables Lookup;
  std::vector<uint32_t> Ring;
  std::vector<uint8_t> Pad;
  std::vector<uint32_t> Q;
  std::vector<const uint32_t*> Src;
  std::vector<int32_t> Weights;
};

// The blur of the grey picture of W x H levels whose rows Source(y) gives, each byte read through
// Table, as the whole-picture blur makes it (rows first, rounded to bytes, then the columns, the
// border repeated); every blurred row is made at Into(y), or in a row of the thread's own where
// that is null, and goes to Sink(y, row) (the row is the sink's to change), with Counts of the
// blurred levels when given. Neither may write the rows Source reads. The rows go
// in runs that the threads take in turns, each making the row-blurred rows its run's window needs,
// so that a thread held up elsewhere does not hold up the sweep's end.
template <class Blur, class Source, class Into, class Sink>
void BlurGreyRowsWith(const TGreyBlur& k, int32_t w, int32_t h, const TbeToneTable& table, Source&& source, Into&& into,
                      Sink&& sink, std::array<int64_t, 256>* counts, const TPairLoops* loops) {
  const int32_t r = k.R, taps = 2 * r + 1;
  std::mutex lock;
  // A run remakes the 2R + 2 rows about its ends; the runs shrink as the rows left do, and only
  // the last few are that short.
  BE_ParallelRuns(0, h - 1, 2 * r + 2, int64_t(w) * (8 * taps + 8), [&](const TbeTakeRun& take) {
    Blur blur(k, w, table, loops);
    std::vector<uint8_t> out(static_cast<size_t>(w)), next(static_cast<size_t>(w));
    TLevelTallies band;
    auto place = [&](int32_t y, std::vector<uint8_t>& own) {
      uint8_t* at = into(y);
      return at ? at : own.data();
    };
    auto emit = [&](int32_t y, uint8_t* row) {
      if (counts) band.Count(row, w);
      sink(y, row);
    };
    for (int32_t y0 = 0, y1 = 0; take(y0, y1);) {
      blur.Begin(y0 - r);
      int32_t made = y0 - r;
      for (int32_t y = y0; y <= y1; y += Blur::TwoRows ? 2 : 1) {
        const bool two = Blur::TwoRows && y < y1;
        for (; made <= y + int32_t(two) + blur.Ahead(); ++made) blur.Row(made, source(std::clamp(made, 0, h - 1)));
        uint8_t *first = place(y, out), *second = two ? place(y + 1, next) : next.data();
        blur.Columns(y, two, first, second);
        emit(y, first);
        if (two) emit(y + 1, second);
      }
    }
    if (!counts) return;
    const std::lock_guard<std::mutex> hold(lock);
    band.AddTo(*counts);
  });
}

template <class Source, class Into, class Sink>
void BlurGreyRows(const TGreyBlur& k, int32_t w, int32_t h, const TbeToneTable& table, Source&& source, Into&& into,
                  Sink&& sink, std::array<int64_t, 256>* counts = nullptr) {
  const int32_t steps = ThickenSteps.load(std::memory_order_relaxed);
  const TPairLoops* loops = nullptr;
#if defined(KG_EDGE_AVX2)
  if (steps >= 1 && HasAvx2())
    loops = steps == 1 ? &VecAvx2::Loops : (HasAvx512() ? &VecAvx512::Loops : &VecAvx2Twice::Loops);
  else if (steps >= 1)
    loops = &VecSse2::Loops;
#endif
  if (loops && TPairBlur::Fits(k))
    BlurGreyRowsWith<TPairBlur>(k, w, h, table, source, into, sink, counts, loops);
  else
    BlurGreyRowsWith<TFloatBlur>(k, w, h, table, source, into, sink, counts, nullptr);
}

// The unsharp mask of a grey pixel at [its level][its blurred level]: its level scaled by the
// response to the two. The same for every picture: made once, on first use.
const std::vector<uint8_t>& UnsharpMaskedLevels() {
  static const std::vector<uint8_t> masked = [] {
    auto response = std::make_unique<TbeToneTable2D>();
    Tbitmapeditor::UnsharpTable(*response, 80, 0, -50, 40, 3);
    std::vector<uint8_t> levels(256 * 256);
    for (size_t i = 0; i < levels.size(); ++i) {
      const int32_t d = int32_t(i >> 8);
      levels[i] = BEColor_ScaleByte(Byte(d), BEColor_ScaleFactor(d, (*response)[i]));
    }
    return levels;
  }();
  return masked;
}

// The thickening of the lines of a grey picture of W x H levels, whose rows Row(y) gives, each
// byte read through Before: the blur, the equalising, the threshold at Level of the colour grey and
// the unsharp mask, in two sweeps: the first blurs the rows into a block of their own, which the
// second reads, so Sink may write the rows Row gives. Each finished row goes to Sink(y, row).
template <class Row, class Sink>
void ThickenedGreyRows(int32_t w, int32_t h, const TbeToneTable& before, int32_t radius, int32_t level, Row&& rowOf,
                       Sink&& sink) {
  const TGreyBlur k = GreyBlurOf(radius);
  std::array<int64_t, 256> counts{};
  TbeScratchBuffer blurred(size_t(w) * size_t(h));
  auto blurredRow = [&](int32_t y) { return blurred.Data() + size_t(y) * size_t(w); };
  BlurGreyRows(
      k, w, h, before, rowOf, blurredRow, [](int32_t, uint8_t*) {}, &counts);
  // The equalising and the threshold of the colour grey, one table.
  const TbeToneTable equalizing = EqualizingTable(counts);
  const TWeighedLevels weighed = WeighedLevels(2);
  TbeToneTable levels;
  for (size_t v = 0; v < 256; ++v) {
    const int32_t g = std::min(weighed[0][v] + weighed[1][v] + weighed[2][v], 255);
    levels[v] = g <= Byte(level) ? 0 : Byte(g);
  }
  TbeToneTable after;
  for (size_t v = 0; v < 256; ++v) after[v] = levels[equalizing[v]];
  // Indexed by the blurred level before the threshold and the level the mask's blur gives.
  // Three bytes more, read and not used by the lookups four bytes at a time.
  std::vector<uint8_t> sharpened(256 * 256 + 3);
  const std::vector<uint8_t>& masked = UnsharpMaskedLevels();
  for (size_t v = 0; v < 256; ++v) std::copy_n(masked.data() + size_t(after[v]) * 256, 256, sharpened.data() + v * 256);
  auto own = [](int32_t) -> uint8_t* { return nullptr; };
  BlurGreyRows(k, w, h, after, blurredRow, own, [&](int32_t y, uint8_t* row) {
    const uint8_t* s = blurredRow(y);
    // The mask leaves the last row and column as the threshold left them.
    const int32_t sharp = y < h - 1 ? w - 1 : 0;
    LookupPairs(s, row, sharp, sharpened.data());
    for (int32_t x = sharp; x < w; ++x) row[x] = after[s[x]];
    sink(y, static_cast<const uint8_t*>(row));
  });
}

}  // namespace

void Tbitmapeditor::SetThickenSteps(int32_t Widest) { ThickenSteps.store(Widest, std::memory_order_relaxed); }

void Tbitmapeditor::ThickenEdges(TBitmap* Bitmap, int32_t Radius, int32_t Level) {
  if (!Bitmap || Bitmap->Width() < 1 || Bitmap->Height() < 1) return;
  // An edge picture is grey: its steps run on one byte a pixel, with the levels a colour pixel of
  // that grey has, and give the same bytes at a third of the work.
  TBitmap grey;
  if (GreyLevelsOf(*Bitmap, grey)) {
    ThickenGreyLevels(&grey, Radius, Level);
    SpreadGreyLevels(grey, *Bitmap);
    return;
  }
  // In place: every step reads only the picture the step before it left.
  TImageEnProc proc(Bitmap);
  GBlur_GaussianBlur(*Bitmap, Radius);
  proc.HistAutoEqualize();
  ThresholdKeep(Bitmap, BE_WholeRect(*Bitmap), Level);
  UnsharpMask(Bitmap, BE_WholeRect(*Bitmap), 80, 0, -50, 40, 0, 3, Radius);
}

void Tbitmapeditor::ThickenGreyLevels(TBitmap* Grey, int32_t Radius, int32_t Level) {
  if (Radius > 0 && Grey->PixelFormat() == pf8bit && Grey->Width() > 0 && Grey->Height() > 0) {
    const int32_t w = Grey->Width();
    ThickenedGreyRows(
        w, Grey->Height(), SameLevels(), Radius, Level, [&](int32_t y) { return Grey->ScanLine(y); },
        [&](int32_t y, const uint8_t* row) { std::copy_n(row, w, Grey->ScanLine(y)); });
    return;
  }
  // Without a blur: the steps one after the other.
  TImageEnProc proc(Grey);
  GBlur_GaussianBlur(*Grey, Radius);
  proc.HistAutoEqualize();
  // The threshold of the colour grey: its level is the sum of the three weighed bytes.
  const TWeighedLevels weighed = WeighedLevels(2);
  TbeToneTable table;
  for (size_t v = 0; v < 256; ++v) {
    const int32_t g = std::min(weighed[0][v] + weighed[1][v] + weighed[2][v], 255);
    table[v] = g <= Byte(Level) ? 0 : Byte(g);
  }
  ApplyTableToGray(Grey, BE_WholeRect(*Grey), table);
  // A colour pixel of grey v has the luminance v, as a byte of an 8-bit picture has.
  UnsharpMask(Grey, BE_WholeRect(*Grey), 80, 0, -50, 40, 0, 3, Radius);
}

void Tbitmapeditor::FindEdges1(TBitmap* Bitmap, TInclusiveRect Rect, double EdgeSize, int32_t Detail) {
  TBitmap c;
  if (!BE_CutOut(c, Bitmap, Rect)) return;
  TImageEnProc proc(&c);
  MedianFilter(&c, BE_WholeRect(c), int32_t(Round(EdgeSize / 4 + 1)), 1.0);
  // Blend type 17 (difference): what the sharpening adds, light on dark.
  UnsharpMask(&c, BE_WholeRect(c), 50, 0, 0, 50, 17, 2, EdgeSize + 1);
  GrayscaleWeighted(&c, BE_WholeRect(c));
  proc.HistAutoEqualize();
  if (EdgeSize > 1)
    ThickenEdges(&c, int32_t(Round(EdgeSize)), 150 - 5 * Detail);
  else
    ThresholdKeep(&c, BE_WholeRect(c), Byte(150 - 5 * Detail));
  BE_DrawBack(Bitmap, Rect, c);
}

void Tbitmapeditor::FindEdges2(TBitmap* Bitmap, TInclusiveRect Rect, double EdgeSize, int32_t Detail) {
  TBitmap c;
  if (!BE_CutOut(c, Bitmap, Rect)) return;
  TImageEnProc proc(&c);
  MedianFilter(&c, BE_WholeRect(c), int32_t(Round(EdgeSize / 4 + 1)), 1.0);
  const double ratio = Detail / 100.0 + 0.89;
  // On a 24-bit picture the edge picture, grey, is inverted and thickened a byte a pixel and
  // spread over the rectangle once.
  TbeOpFrame f;
  TBitmap grey;
  if (BeginOp(Bitmap, Rect, f) && f.Kind == 2 && proc.EdgeLevels_ShenCastan(grey, ratio, 0.9, 7, 0, true)) {
    Invert(&grey, BE_WholeRect(grey));
    if (EdgeSize > 1) ThickenGreyLevels(&grey, int32_t(Round(EdgeSize)), 150 - 5 * Detail);
    SpreadGreyLevels(grey, *Bitmap, f.X0, f.Y0);
    return;
  }
  proc.EdgeDetect_ShenCastan(ratio, 0.9, 7, 0, true);
  c.SetPixelFormat(pf24bit);
  Invert(&c, BE_WholeRect(c));
  if (EdgeSize > 1) ThickenEdges(&c, int32_t(Round(EdgeSize)), 150 - 5 * Detail);
  BE_DrawBack(Bitmap, Rect, c);
}

void Tbitmapeditor::FindEdgesSobel(TBitmap* Bitmap, TInclusiveRect Rect, double EdgeSize) {
  // The edge picture of a 24-bit picture is grey: its levels are made over the rectangle's own
  // rows, a byte a pixel from each row's start, then equalised and thickened there, and spread
  // over the three channels of each row once it is finished.
  TbeOpFrame f;
  std::array<int64_t, 256> counts{};
  if (BeginOp(Bitmap, Rect, f) && f.Kind == 2 &&
      TImageEnProc(Bitmap).EdgeLevelsInPlace_Sobel(f.X0, f.Y0, f.X1 - f.X0 + 1, f.Y1 - f.Y0 + 1, counts)) {
    const int32_t w = f.X1 - f.X0 + 1, h = f.Y1 - f.Y0 + 1;
    auto levels = [&](int32_t y) { return Bitmap->ScanLine(f.Y0 + y) + size_t(f.X0) * 3; };
    // The equalising is a table the next sweep reads the levels through.
    const TbeToneTable equalizing = EqualizingTable(counts);
    auto spread = [&](int32_t y, const uint8_t* row) { SpreadRow(row, w, levels(y)); };
    if (EdgeSize > 1)
      ThickenedGreyRows(w, h, equalizing, int32_t(Round(EdgeSize)), 100, levels, spread);
    else
      BE_ParallelRows(0, h - 1, int64_t(w) * 5, [&](int32_t y0, int32_t y1) {
        std::vector<uint8_t> row(static_cast<size_t>(w));
        for (int32_t y = y0; y <= y1; ++y) {
          std::transform(levels(y), levels(y) + w, row.begin(), [&](uint8_t v) { return equalizing[v]; });
          spread(y, row.data());
        }
      });
    return;
  }
  // Other layouts on a cut-out: the levels of an 8-bit picture go through its palette to colour.
  TBitmap c;
  if (!BE_CutOut(c, Bitmap, Rect)) return;
  TImageEnProc proc(&c);
  proc.EdgeDetect_Sobel();
  c.SetPixelFormat(pf24bit);
  proc.HistAutoEqualize();
  if (EdgeSize > 1) ThickenEdges(&c, int32_t(Round(EdgeSize)), 100);
  BE_DrawBack(Bitmap, Rect, c);
}

void Tbitmapeditor::FindEdgesCanny(TBitmap* Bitmap, TInclusiveRect Rect, double EdgeSize, double Sigma, double Low,
                                   double High) {
  // A 24-bit picture's grey levels are taken from the rectangle itself, and the edge picture,
  // grey, is inverted and thickened a byte a pixel and spread over the rectangle once.
  TbeOpFrame f;
  TBitmap grey;
  if (BeginOp(Bitmap, Rect, f) && f.Kind == 2 &&
      BE_GrayLevelsOfRect(*Bitmap, TInclusiveRect{f.X0, f.Y0, f.X1, f.Y1}, grey)) {
    ImgSrcCannyEdges(&grey, BE_WholeRect(grey), Sigma, Low, High);
    Invert(&grey, BE_WholeRect(grey));
    if (EdgeSize > 1) ThickenGreyLevels(&grey, int32_t(Round(EdgeSize)), 150);
    SpreadGreyLevels(grey, *Bitmap, f.X0, f.Y0);
    return;
  }
  TBitmap c;
  if (!BE_CutOut(c, Bitmap, Rect)) return;
  BE_GrayLevelInPlace(c);
  ImgSrcCannyEdges(&c, BE_WholeRect(c), Sigma, Low, High);
  c.SetPixelFormat(pf24bit);
  // Dark lines on a light ground.
  Invert(&c, BE_WholeRect(c));
  if (EdgeSize > 1) ThickenEdges(&c, int32_t(Round(EdgeSize)), 150);
  BE_DrawBack(Bitmap, Rect, c);
}

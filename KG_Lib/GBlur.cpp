#include "KG_Lib/GBlur.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "KG_Lib/BEScanlines.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/VectorLevel.h"

void GBlur_MakeKernel(GBlurKernel& Kernel, double Radius) {
  for (int32_t i = -100; i <= 100; ++i) {
    const double a = i / Radius;
    Kernel.Weights[size_t(i + 100)] = double(std::exp(-(static_cast<long double>(a) * a) / 1.5L));
  }
  double sum = 0;
  for (double w : Kernel.Weights) sum += w;
  for (size_t i = 0; i < Kernel.Weights.size(); ++i)
    Kernel.IntWeights[i] = int32_t(Round(static_cast<long double>(Kernel.Weights[i]) * 65536 / sum));
  int32_t half = 100;
  while (half > 1 && Kernel.IntWeight(half) == 0 && Kernel.IntWeight(-half) == 0) --half;
  Kernel.HalfWidth = Byte(half);
}

namespace {

// One row of Count pixels of Channels bytes each: the edge taps are summed into one weight on the
// border pixel instead of reading outside the row.
void BlurRow(const GBlurKernel& k, const uint8_t* src, uint8_t* dst, int32_t count, int32_t channels) {
  const int32_t r = k.HalfWidth;
  for (int32_t x = 0; x < count; ++x) {
    uint32_t before = 0, after = 0;
    for (int32_t p = x - r; p < 0; ++p) before += uint32_t(k.IntWeight(p - x));
    for (int32_t p = std::max(count, x - r); p <= x + r; ++p) after += uint32_t(k.IntWeight(p - x));
    const int32_t p0 = std::max(0, x - r), p1 = std::min(count - 1, x + r);
    for (int32_t c = 0; c < channels; ++c) {
      uint32_t acc = 0x8000;
      acc += before * src[c];
      for (int32_t p = p0; p <= p1; ++p) acc += uint32_t(k.IntWeight(p - x)) * src[p * channels + c];
      acc += after * src[(count - 1) * channels + c];
      dst[x * channels + c] = uint8_t(acc >> 16);
    }
  }
}

}  // namespace

void GBlur_BlurRow24(const GBlurKernel& Kernel, const TRGBTriple* Source, TRGBTriple* Target, int32_t Count) {
  BlurRow(Kernel, reinterpret_cast<const uint8_t*>(Source), reinterpret_cast<uint8_t*>(Target), Count, 3);
}

void GBlur_BlurRow8(const GBlurKernel& Kernel, const uint8_t* Source, uint8_t* Target, int32_t Count) {
  BlurRow(Kernel, Source, Target, Count, 1);
}

// ---- The fast whole-bitmap blur ----
//
// Every output byte is 32768 + the sum of weight x byte over the taps, with the rows and columns
// clamped at the border (which equals the edge sums of BlurRow exactly), shifted right by 16.
// The sums are carried in single floats: each product is below 2^24 and the whole sum is at most
// 32768 + 255 x (65536 + 201 / 2) < 2^24, so every partial sum is an integer held exactly and the
// result is bit-identical to the integer arithmetic, in any order of summation.

namespace {

std::atomic<int32_t> g_MaxThreads{0};

constexpr int32_t kOutBlock = 64;  // outputs per register block

// The kernels are written once on the compiler's vectors and built for each level below.
#define KG_BODY inline __attribute__((always_inline))

typedef float v8f __attribute__((vector_size(32)));
typedef float v8f_u __attribute__((vector_size(32), aligned(4)));  // unaligned loads
typedef int32_t v8i __attribute__((vector_size(32)));
typedef int32_t v16i __attribute__((vector_size(64)));
typedef uint8_t v16b __attribute__((vector_size(16)));

// The first Count (up to 16) of the bytes (32768 + A) >> 16 and (32768 + B) >> 16 at Out, the sums
// already holding the 32768: a vector store where a whole block fits, byte stores stalled the sums.
// The sums come by reference: a vector of eight floats passed by value has another ABI in a body
// built without AVX, which Clang refuses.
KG_BODY void StoreSums(uint8_t* out, const v8f& a, const v8f& b, int32_t count) {
  const v8i x = __builtin_convertvector(a, v8i) >> 16, y = __builtin_convertvector(b, v8i) >> 16;
  const v16i xy = __builtin_shufflevector(x, y, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const v16b bytes = __builtin_convertvector(xy, v16b);
  if (count >= 16)
    __builtin_memcpy(out, &bytes, 16);
  else
    __builtin_memcpy(out, &bytes, size_t(count));
}

// Out[j] = (32768 + sum over k of W[k] x Rows[k][j]) >> 16 for j in 0..N-1; every row must hold
// RoundUp(N, 64) floats.
KG_BODY void ConvolveRowsBody(const float* const* __restrict rows, const float* __restrict w, int32_t taps,
                              uint8_t* __restrict out, int32_t n) {
  for (int32_t j0 = 0; j0 < n; j0 += kOutBlock) {
    const v8f half = {32768, 32768, 32768, 32768, 32768, 32768, 32768, 32768};
    v8f a0 = half, a1 = half, a2 = half, a3 = half, a4 = half, a5 = half, a6 = half, a7 = half;
    for (int32_t k = 0; k < taps; ++k) {
      const float wk = w[k];
      const float* s = rows[k] + j0;
      a0 += wk * *reinterpret_cast<const v8f_u*>(s);
      a1 += wk * *reinterpret_cast<const v8f_u*>(s + 8);
      a2 += wk * *reinterpret_cast<const v8f_u*>(s + 16);
      a3 += wk * *reinterpret_cast<const v8f_u*>(s + 24);
      a4 += wk * *reinterpret_cast<const v8f_u*>(s + 32);
      a5 += wk * *reinterpret_cast<const v8f_u*>(s + 40);
      a6 += wk * *reinterpret_cast<const v8f_u*>(s + 48);
      a7 += wk * *reinterpret_cast<const v8f_u*>(s + 56);
    }
    const int32_t m = n - j0;
    StoreSums(out + j0, a0, a1, m);
    if (m > 16) StoreSums(out + j0 + 16, a2, a3, m - 16);
    if (m > 32) StoreSums(out + j0 + 32, a4, a5, m - 32);
    if (m > 48) StoreSums(out + j0 + 48, a6, a7, m - 48);
  }
}

constexpr int32_t kRowGroup = 4;     // output rows summed together by the column pass
constexpr int32_t kFetchAhead = 16;  // rows of the column pass's source asked for ahead

// ConvolveRows for kRowGroup output rows at once, each source row loaded once for all of them:
// Out[i][j] = (32768 + sum over k of W[k] x Rows[i + k][j]) >> 16. Padded holds the taps with
// kRowGroup - 1 zeros before and after them, each spread over a vector: a weight taken from memory
// as a vector costs a load, where a float costs a shuffle on the ports the sums need.
KG_BODY void ConvolveRowGroupBody(const float* const* __restrict rows, const v8f* __restrict padded, int32_t taps,
                                  uint8_t* const* __restrict out, int32_t n) {
  static_assert(kRowGroup == 4, "the accumulators are written out for four rows");
  for (int32_t j0 = 0; j0 < n; j0 += 16) {
    const v8f half = {32768, 32768, 32768, 32768, 32768, 32768, 32768, 32768};
    // Named, not an array: an array of accumulators is kept in memory.
    v8f a0 = half, b0 = half, a1 = half, b1 = half, a2 = half, b2 = half, a3 = half, b3 = half;
    const v8f* wm = padded + kRowGroup - 1;
    for (int32_t m = 0; m < taps + kRowGroup - 1; ++m, ++wm) {
      const float* s = rows[m] + j0;
      const v8f v = *reinterpret_cast<const v8f_u*>(s), u = *reinterpret_cast<const v8f_u*>(s + 8);
      const v8f w0 = wm[0], w1 = wm[-1], w2 = wm[-2], w3 = wm[-3];
      a0 += w0 * v;
      b0 += w0 * u;
      a1 += w1 * v;
      b1 += w1 * u;
      a2 += w2 * v;
      b2 += w2 * u;
      a3 += w3 * v;
      b3 += w3 * u;
    }
    StoreSums(out[0] + j0, a0, b0, n - j0);
    StoreSums(out[1] + j0, a1, b1, n - j0);
    StoreSums(out[2] + j0, a2, b2, n - j0);
    StoreSums(out[3] + j0, a3, b3, n - j0);
  }
}

KG_BODY void BytesToFloatsBody(const uint8_t* __restrict s, float* __restrict d, int32_t n) {
  int32_t i = 0;
  // Blocks of a fixed count, which the compiler turns into vector conversions.
  for (; i + 16 <= n; i += 16)
    for (int32_t k = 0; k < 16; ++k) d[i + k] = s[i + k];
  for (; i < n; ++i) d[i] = s[i];
}

// The kernels at one vector level.
struct TBlurLoops {
  void (*Rows)(const float* const*, const float*, int32_t, uint8_t*, int32_t);
  void (*RowGroup)(const float* const*, const v8f*, int32_t, uint8_t* const*, int32_t);
  void (*Floats)(const uint8_t*, float*, int32_t);
};

#define KG_BLUR_LOOPS(Name, Target)                                                                          \
  Target void Name##Rows(const float* const* r, const float* w, int32_t t, uint8_t* o, int32_t n) {          \
    ConvolveRowsBody(r, w, t, o, n);                                                                         \
  }                                                                                                          \
  Target void Name##RowGroup(const float* const* r, const v8f* w, int32_t t, uint8_t* const* o, int32_t n) { \
    ConvolveRowGroupBody(r, w, t, o, n);                                                                     \
  }                                                                                                          \
  Target void Name##Floats(const uint8_t* s, float* d, int32_t n) { BytesToFloatsBody(s, d, n); }            \
  constexpr TBlurLoops Name##Loops = {&Name##Rows, &Name##RowGroup, &Name##Floats};

KG_BLUR_LOOPS(Plain, )
#if defined(__x86_64__)
KG_BLUR_LOOPS(Avx2, __attribute__((target("avx2,fma"))))
#endif

// ---- The passes in 16-bit pairs ----
//
// A pair row holds two rows side by side, a byte of each as the two halves of one 32-bit lane:
// two source rows for the column pass, a row and itself a pixel on for the row pass. One
// multiply-add of 16-bit lanes then sums two taps of the lanes' bytes, twice the taps of a float
// multiply-add at the same rate. The weights must fit 15 bits (radii from about one). The sums
// are the same integers as the float ones. The passes are written once on the compiler's vectors
// of 32-bit lanes, eight (AVX2) or four (SSE2, which every x86-64 processor has).

#if defined(__x86_64__)
typedef int32_t v4i_u __attribute__((vector_size(16), aligned(4)));  // unaligned loads
typedef int32_t v8i_u __attribute__((vector_size(32), aligned(4)));
typedef int16_t v8s __attribute__((vector_size(16)));
typedef int16_t v16s __attribute__((vector_size(32)));

// The pair passes at one vector level.
struct TPairLoops {
  void (*PairRow)(const uint8_t*, const uint8_t*, uint32_t*, int32_t);
  void (*RowPairs)(const uint32_t*, const v8i*, int32_t, int32_t, uint8_t*, int32_t);
  void (*PairGroup)(const uint32_t* const*, const v8i*, int32_t, uint8_t* const*, int32_t);
};

// Each width's operations for GBlurPairsWide.inc: VI, a vector of Lanes 32-bit lanes; At(p), the
// unaligned vector at P; Madd(a, b), the multiply-add of the 16-bit halves; WeightOf(w), a weight
// pair spread over a vector of eight lanes as VI; Pairs16(a, b, out), Out[x] := A[x] | B[x] << 16
// for 16 columns; StoreSums(out, lo, hi, count), the first Count (up to 2 Lanes) bytes of the sums
// Lo and Hi, which hold the 32768 already, shifted right by 16.
namespace Sse2 {
typedef int32_t VI __attribute__((vector_size(16)));
constexpr int32_t Lanes = 4;
KG_BODY VI At(const uint32_t* p) { return VI(*reinterpret_cast<const v4i_u*>(p)); }
KG_BODY VI Madd(VI a, VI b) { return VI(__builtin_ia32_pmaddwd128(v8s(a), v8s(b))); }
KG_BODY VI WeightOf(const v8i* w) { return VI(_mm_load_si128(reinterpret_cast<const __m128i*>(w))); }
KG_BODY void Pairs16(const uint8_t* a, const uint8_t* b, uint32_t* out) {
  const __m128i la = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i lb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  const __m128i lo = _mm_unpacklo_epi8(la, lb), hi = _mm_unpackhi_epi8(la, lb), zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(lo, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi8(lo, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpacklo_epi8(hi, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm_unpackhi_epi8(hi, zero));
}
KG_BODY void StoreSums(uint8_t* out, VI lo, VI hi, int32_t count) {
  const __m128i words = _mm_packs_epi32(__m128i(lo >> 16), __m128i(hi >> 16));
  const __m128i bytes = _mm_packus_epi16(words, words);
  if (count >= 8)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
  else {
    alignas(16) uint8_t b[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), bytes);
    std::copy_n(b, count, out);
  }
}
#define KG_WIDE
#include "KG_Lib/GBlurPairsWide.inc"
#undef KG_WIDE
}  // namespace Sse2

#define KG_AVX2 __attribute__((target("avx2,fma")))

namespace Avx2 {
typedef int32_t VI __attribute__((vector_size(32)));
constexpr int32_t Lanes = 8;
KG_AVX2 KG_BODY VI At(const uint32_t* p) { return VI(*reinterpret_cast<const v8i_u*>(p)); }
KG_AVX2 KG_BODY VI Madd(VI a, VI b) { return VI(__builtin_ia32_pmaddwd256(v16s(a), v16s(b))); }
KG_AVX2 KG_BODY VI WeightOf(const v8i* w) { return *w; }
KG_AVX2 KG_BODY void Pairs16(const uint8_t* a, const uint8_t* b, uint32_t* out) {
  const __m128i la = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i lb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(la, lb)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_cvtepu8_epi16(_mm_unpackhi_epi8(la, lb)));
}
KG_AVX2 KG_BODY void StoreSums(uint8_t* out, VI lo, VI hi, int32_t count) {
  const __m256i words = _mm256_permute4x64_epi64(
      _mm256_packus_epi32(_mm256_srli_epi32(__m256i(lo), 16), _mm256_srli_epi32(__m256i(hi), 16)), 0xD8);
  const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
  if (count >= 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  else {
    alignas(16) uint8_t b[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), bytes);
    std::copy_n(b, count, out);
  }
}
#define KG_WIDE KG_AVX2
#include "KG_Lib/GBlurPairsWide.inc"
#undef KG_WIDE
}  // namespace Avx2

const TPairLoops& PairLoops() { return VectorLevel_AtLeast(TVectorLevel::Avx2) ? Avx2::Loops : Sse2::Loops; }
#endif

const TBlurLoops& BlurLoops() {
#if defined(__x86_64__)
  if (VectorLevel_AtLeast(TVectorLevel::Avx2)) return Avx2Loops;
#endif
  return PlainLoops;
}

struct TBlurSetup {
  const TBlurLoops* Loops = &PlainLoops;
#if defined(__x86_64__)
  const TPairLoops* PairLoops = nullptr;
#endif
  // The weight pairs of the 16-bit passes, W[2m] | W[2m + 1] << 16, after one zero pair and
  // followed by another (at most 101 pairs); empty where a weight needs 16 bits or the level has
  // no such pass.
  std::vector<int32_t> Pairs;
  std::array<v8i, 101 + 2> PairVectors{};  // Pairs, each spread over a vector
  std::vector<float> W;       // taps -r..r in order
  // W with kRowGroup - 1 zeros on each side, a vector of each (at most 201 taps).
  std::array<v8f, 201 + 2 * (kRowGroup - 1)> Padded{};
  int32_t R = 0;
  int32_t Taps = 0;
};

// The bands of rows both passes use, and copies of the rows row-blurred by one band that the
// column pass of another reads: a band writes its output rows over its own source rows in place.
struct TBands {
  int32_t Count = 1;
  int32_t Height = 0;
  int32_t RowBytes = 0;
  std::vector<int32_t> SavedSlot;  // per row: its copy in Saved, or -1
  // Written in full before it is read: a warm block, not fresh pages zeroed on one thread.
  std::unique_ptr<TbeScratchBuffer> Saved;

  int32_t First(int32_t band) const { return int32_t(int64_t(Height) * band / Count); }
  int32_t Last(int32_t band) const { return int32_t(int64_t(Height) * (band + 1) / Count) - 1; }

  void Plan(int32_t count, int32_t height, int32_t rowBytes, int32_t r) {
    Count = count;
    Height = height;
    RowBytes = rowBytes;
    SavedSlot.assign(size_t(height), -1);
    int32_t slots = 0;
    for (int32_t b = 0; b < count; ++b) {
      const int32_t y0 = First(b), y1 = Last(b);
      auto keep = [&](int32_t y) {
        if (SavedSlot[size_t(y)] < 0) SavedSlot[size_t(y)] = slots++;
      };
      for (int32_t y = std::max(0, y0 - r); y < y0; ++y) keep(y);
      for (int32_t y = y1 + 1; y <= std::min(height - 1, y1 + r); ++y) keep(y);
    }
    if (slots > 0) Saved = std::make_unique<TbeScratchBuffer>(size_t(slots) * size_t(rowBytes));
  }

  // Row J as band Band's column pass reads it: its own rows in place, other bands' from their
  // copies; rows past the band's reach (which the pass weighs by nothing) as the nearest within it.
  const uint8_t* Source(const std::vector<uint8_t*>& rows, int32_t band, int32_t r, int32_t j) const {
    const int32_t y0 = First(band), y1 = Last(band);
    j = std::clamp(std::clamp(j, y0 - r, y1 + r), 0, Height - 1);
    if (j >= y0 && j <= y1) return rows[size_t(j)];
    return SavedRow(j);
  }

  // Row Y's copy, or null where no other band reads it.
  uint8_t* SavedRow(int32_t y) const {
    return SavedSlot[size_t(y)] < 0 ? nullptr : Saved->Data() + size_t(SavedSlot[size_t(y)]) * size_t(RowBytes);
  }

  void Keep(int32_t y, const uint8_t* row) {
    if (uint8_t* copy = SavedRow(y)) std::copy_n(row, RowBytes, copy);
  }
};

// The column pass's ring of Slots rows of a tile, each row's pointer twice in turn so that any
// Slots rows from one slot on are in order.
template <class T>
struct TRing {
  std::vector<T> Room;
  T* Data;  // from a cache line's start: a tile's vectors then never straddle two lines
  std::vector<const T*> Rows;
  int32_t Slots, Tile;
  TRing(int32_t slots, int32_t tile)
      : Room(size_t(slots) * size_t(tile) + 64 / sizeof(T), T(0)),
        Data(Room.data() + (64 - reinterpret_cast<uintptr_t>(Room.data()) % 64) % 64 / sizeof(T)),
        Rows(size_t(2 * slots)),
        Slots(slots),
        Tile(tile) {
    for (int32_t i = 0; i < 2 * slots; ++i) Rows[size_t(i)] = Data + size_t(i % slots) * size_t(tile);
  }
  T* Slot(int32_t i) { return Data + size_t(i % Slots) * size_t(Tile); }
};

// A row of floats with the border pixels repeated R times on each side, and where each tap's
// reading of it starts.
struct TPaddedRow {
  std::vector<float> Pad;
  std::vector<const float*> Taps;
  std::vector<uint8_t> Bytes;   // the 16-bit pass's row with its border, and one pixel more
  std::vector<uint32_t> Pairs;  // Bytes paired with themselves a pixel on
  TPaddedRow(const TBlurSetup& k, int32_t width, int32_t bpp) {
    if (!k.Pairs.empty()) {
      Bytes.assign(size_t((width + 2 * k.R + 1) * bpp), 0);
      Pairs.assign(size_t((width + 2 * k.R + 2) * bpp + 2 * kOutBlock), 0);
      return;
    }
    Pad.assign(size_t((width + 2 * k.R) * bpp + 2 * kOutBlock), 0.0f);
    Taps.resize(size_t(k.Taps));
    for (int32_t t = 0; t < k.Taps; ++t) Taps[size_t(t)] = Pad.data() + t * bpp;
  }
  // Out (which may be Row) := Row blurred.
  void Blur(const TBlurSetup& k, const uint8_t* row, uint8_t* out, int32_t width, int32_t bpp) {
    const int32_t n = width * bpp;
#if defined(__x86_64__)
    if (!k.Pairs.empty()) {
      uint8_t* p = Bytes.data();
      for (int32_t i = 0; i < k.R; ++i, p += bpp) std::copy_n(row, bpp, p);
      p = std::copy_n(row, n, p);
      for (int32_t i = 0; i <= k.R; ++i, p += bpp) std::copy_n(row + n - bpp, bpp, p);
      k.PairLoops->PairRow(Bytes.data(), Bytes.data() + bpp, Pairs.data(), n + 2 * k.R * bpp);
      k.PairLoops->RowPairs(Pairs.data(), k.PairVectors.data() + 1, int32_t(k.Pairs.size()) - 2, 2 * bpp, out, n);
      return;
    }
#endif
    float* p = Pad.data();
    for (int32_t i = 0; i < k.R; ++i, p += bpp)
      for (int32_t c = 0; c < bpp; ++c) p[c] = row[c];
    k.Loops->Floats(row, p, n);
    p += n;
    for (int32_t i = 0; i < k.R; ++i, p += bpp)
      for (int32_t c = 0; c < bpp; ++c) p[c] = row[n - bpp + c];
    k.Loops->Rows(Taps.data(), k.W.data(), k.Taps, out, n);
  }
};

void BlurRows(const TBlurSetup& k, std::vector<uint8_t*>& rows, int32_t width, int32_t bpp, TBands& bands, int32_t y0,
              int32_t y1) {
  TPaddedRow pad(k, width, bpp);
  for (int32_t y = y0; y <= y1; ++y) {
    pad.Blur(k, rows[size_t(y)], rows[size_t(y)], width, bpp);
    bands.Keep(y, rows[size_t(y)]);
  }
}

// Bytes of a row per tile of the column pass: the tile's ring of source rows (as floats) stays
// in the core's own caches while every output row of the band sums down it (a ring of 256 KB, the
// size of the second-level cache, waited on it).
int32_t ColumnTileBytes(int32_t taps) {
  constexpr int32_t ringBytes = 64 * 1024;
  return std::clamp(ringBytes / int32_t(sizeof(float)) / taps / kOutBlock * kOutBlock, kOutBlock, 4096);
}

// The column pass over band Band's rows, a tile of bytes at a time: each source row is converted
// to floats once into a ring of 2r + 1 rows (clamped at the top and bottom), and each output row
// is the weighted sum of the ring's rows. An output row only replaces a source row the band has
// already put in its ring; the rows of other bands are read from their copies.
void BlurColumns(const TBlurSetup& k, std::vector<uint8_t*>& rows, const TBands& bands, int32_t band) {
  const int32_t r = k.R, taps = k.Taps, rowBytes = bands.RowBytes;
  const int32_t y0 = bands.First(band), y1 = bands.Last(band);
  const int32_t tile = std::min(ColumnTileBytes(taps), (rowBytes + kOutBlock - 1) / kOutBlock * kOutBlock);
  // Enough rows for a group of outputs: source row j goes to slot (j - y0 + r) mod slots.
  const int32_t slots = taps + kRowGroup - 1;
  TRing<float> ring(slots, tile);
  auto source = [&](int32_t j) { return bands.Source(rows, band, r, j); };
  for (int32_t x0 = 0; x0 < rowBytes; x0 += tile) {
    const int32_t tw = std::min(tile, rowBytes - x0);
    int32_t next = y0 - r;  // the next source row to load
    for (int32_t y = y0; y <= y1; y += kRowGroup) {
      const int32_t g = std::min(kRowGroup, y1 - y + 1);
      for (; next <= y + g - 1 + r; ++next) {
        // A tile's bytes of a row are a few lines a whole row apart, which the processor does not
        // fetch ahead by itself.
        const uint8_t* ahead = source(next + kFetchAhead) + x0;
        for (int32_t b = 0; b < tw; b += 64) __builtin_prefetch(ahead + b);
        k.Loops->Floats(source(next) + x0, ring.Slot(next - y0 + r), tw);
      }
      const float* const* first = ring.Rows.data() + (y - y0) % slots;
      uint8_t* out[kRowGroup];
      for (int32_t i = 0; i < g; ++i) out[i] = rows[size_t(y + i)] + x0;
      if (g == kRowGroup)
        k.Loops->RowGroup(first, k.Padded.data(), taps, out, tw);
      else
        for (int32_t i = 0; i < g; ++i) k.Loops->Rows(first + i, k.W.data(), taps, out[i], tw);
    }
  }
}

#if defined(__x86_64__)
// A strip of the fused passes: at least as wide as the bytes its row pass reads on either side of
// it, and a whole number of pixels and of blocks of 64.
int32_t StripBytes(const TBlurSetup& k, int32_t rowBytes, int32_t bpp) {
  const int32_t unit = 64 * bpp, halo = k.R * bpp;
  return std::min(std::max(ColumnTileBytes(k.Taps) + unit - 1, halo + bpp + unit - 1) / unit,
                  (rowBytes + unit - 1) / unit) *
         unit;
}

// The picture's columns in chunks of whole strips, which the threads take band by band in turn,
// so that one slowed by other work on the machine holds up none; each chunk's edges as the source
// had them (the R pixels before the edge and R + 1 from it on, for each row), which the chunks on
// either side read while the other may be writing. The last chunk is at least that wide.
struct TChunks {
  std::vector<int32_t> Starts;  // each chunk's first byte, then the row's bytes
  int32_t Window = 0;           // bytes kept of a row at an edge
  std::unique_ptr<TbeScratchBuffer> Edges;

  void Plan(int32_t count, int32_t rowBytes, int32_t strip, int32_t halo, int32_t bpp, int32_t height) {
    const int32_t strips = (rowBytes + strip - 1) / strip;
    Starts = {0};
    for (int32_t c = 1; c < count; ++c) {
      const int32_t x = int32_t(int64_t(strips) * c / count) * strip;
      if (x > Starts.back() && rowBytes - x >= halo + bpp) Starts.push_back(x);
    }
    Starts.push_back(rowBytes);
    Window = 2 * halo + bpp;
    if (Count() > 1) Edges = std::make_unique<TbeScratchBuffer>(size_t(Count() - 1) * size_t(height) * size_t(Window));
  }
  int32_t Count() const { return int32_t(Starts.size()) - 1; }
  // Row Y's bytes from Halo before the start of chunk C (1 or more) on.
  uint8_t* Edge(int32_t c, int32_t y, int32_t height) const {
    return Edges->Data() + (size_t(c - 1) * size_t(height) + size_t(y)) * size_t(Window);
  }
};

// Both passes of band Band with the 16-bit pairs over chunk Chunk of the columns, a strip at a
// time, so that what the row pass makes is summed down the strip while it is still in the core's
// caches and the picture is read once and written once: each source row's strip is blurred along
// the row, paired with the row before into a ring of pair rows (pair row j: rows j and j + 1, in
// slot (j - y0 + r) mod slots), and each output row sums down the ring over its source row. The
// rows other bands read were blurred along the row before any band wrote (Saved); the bytes left of
// a strip, which the strip before has written over, come from a copy taken when that strip blurred
// the row, or from the chunk's edge.
void BlurBandPairs(const TBlurSetup& k, std::vector<uint8_t*>& rows, const TBands& bands, const TChunks& chunks,
                   int32_t band, int32_t chunk, int32_t bpp) {
  const int32_t r = k.R, rowBytes = bands.RowBytes, halo = r * bpp, height = bands.Height;
  const int32_t y0 = bands.First(band), y1 = bands.Last(band);
  const int32_t top = std::max(0, y0 - r), bottom = std::min(height - 1, y1 + r);
  const int32_t xa = chunks.Starts[size_t(chunk)], xb = chunks.Starts[size_t(chunk) + 1];
  const int32_t tile = StripBytes(k, rowBytes, bpp);
  const int32_t m = int32_t(k.Pairs.size()) - 1;  // pairs an output row sums, the last one zero
  const int32_t slots = 2 * m;
  TRing<uint32_t> ring(slots, tile);
  std::vector<uint8_t> spare(size_t(kRowGroup) * size_t(tile));
  std::vector<uint8_t> bytes(size_t(tile + 2 * halo + bpp));
  std::vector<uint32_t> pairs(size_t(tile + 2 * halo + 2 * bpp + 2 * kOutBlock));
  std::vector<uint8_t> left(size_t(bottom - top + 1) * size_t(halo));
  // The last two rows blurred along the strip, and which rows they are.
  std::vector<uint8_t> made(size_t(2) * size_t(tile));
  for (int32_t x0 = xa; x0 < xb; x0 += tile) {
    const int32_t tw = std::min(tile, xb - x0);
    int32_t madeRow[2] = {-1, -1}, lastMade = -1;
    // Row J of the band's reach blurred along the strip.
    auto blurred = [&](int32_t j) -> const uint8_t* {
      j = std::clamp(j, top, bottom);
      if (const uint8_t* saved = bands.SavedRow(j)) return saved + x0;
      for (int32_t i = 0; i < 2; ++i)
        if (madeRow[i] == j) return made.data() + size_t(i) * size_t(tile);
      const int32_t slot = madeRow[0] == lastMade ? 1 : 0;  // keeps the row asked for before
      const uint8_t* src = rows[size_t(j)];
      uint8_t* keep = left.data() + size_t(j - top) * size_t(halo);
      uint8_t* p = bytes.data();
      if (x0 == 0)
        for (int32_t i = 0; i < r; ++i, p += bpp) std::copy_n(src, bpp, p);
      else
        p = std::copy_n(x0 == xa ? chunks.Edge(chunk, j, height) : keep, halo, p);
      const int32_t end = x0 + tw + halo + bpp;  // the row's bytes the strip reads end here
      p = std::copy_n(src + x0, std::min(xb, end) - x0, p);
      if (end > xb && xb < rowBytes)
        p = std::copy_n(chunks.Edge(chunk + 1, j, height) + halo, std::min(rowBytes, end) - xb, p);
      for (uint8_t* last = bytes.data() + tw + 2 * halo + bpp; p < last; p += bpp)
        std::copy_n(src + rowBytes - bpp, bpp, p);
      if (x0 + tw < xb) std::copy_n(src + x0 + tw - halo, halo, keep);
      uint8_t* out = made.data() + size_t(slot) * size_t(tile);
      k.PairLoops->PairRow(bytes.data(), bytes.data() + bpp, pairs.data(), tw + 2 * halo);
      k.PairLoops->RowPairs(pairs.data(), k.PairVectors.data() + 1, int32_t(k.Pairs.size()) - 2, 2 * bpp, out, tw);
      madeRow[slot] = j;
      lastMade = j;
      return out;
    };
    int32_t next = y0 - r;  // the next pair row to make
    for (int32_t y = y0; y <= y1; y += kRowGroup) {
      for (; next <= y - r + slots - 1; ++next) {
        // A strip's bytes of a row are a few lines a whole row apart, which the processor does
        // not fetch ahead by itself.
        const uint8_t* ahead = rows[size_t(std::clamp(next + 1 + kFetchAhead, top, bottom))] + x0;
        for (int32_t b = 0; b < tw + halo; b += 64) __builtin_prefetch(ahead + b);
        const uint8_t* a = blurred(next);
        k.PairLoops->PairRow(a, blurred(next + 1), ring.Slot(next - y0 + r), tw);
      }
      uint8_t* out[kRowGroup];
      for (int32_t i = 0; i < kRowGroup; ++i)
        out[i] = y + i <= y1 ? rows[size_t(y + i)] + x0 : spare.data() + size_t(i) * size_t(tile);
      k.PairLoops->PairGroup(ring.Rows.data() + (y - y0) % slots, k.PairVectors.data() + 1, m, out, tw);
    }
  }
}
#endif

// ---- Pictures of flat runs ----
//
// A grey map painted in blocks repeats each row down its block and each byte along the row: the
// window of taps meets a few runs, and the taps over one run add up to one weight. The sums are
// the same integers, so the bytes are the same as the tap by tap sums.

// The weight of the taps from offset A to offset B (each within -R..R once limited).
struct TTapSums {
  std::vector<uint32_t> P;  // P[i]: the taps -R .. i - R - 1
  int32_t R = 0;
  explicit TTapSums(const TBlurSetup& k) : P(size_t(k.Taps) + 1, 0), R(k.R) {
    for (int32_t i = 0; i < k.Taps; ++i) P[size_t(i) + 1] = P[size_t(i)] + uint32_t(k.W[size_t(i)]);
  }
  uint32_t Sum(int32_t a, int32_t b) const {
    a = std::max(a, -R);
    b = std::min(b, R);
    return a > b ? 0 : P[size_t(b + R + 1)] - P[size_t(a + R)];
  }
};

// Where the runs of equal bytes of a row of N start, with N after the last.
void RunStarts(const uint8_t* s, int32_t n, std::vector<int32_t>& starts) {
  starts.clear();
  for (int32_t x = 0; x < n; ++x)
    if (x == 0 || s[x] != s[x - 1]) starts.push_back(x);
  starts.push_back(n);
}

// Out := the 8-bit row S of N bytes, whose runs start at Starts, blurred run by run. The first
// and last runs take the taps beyond the row's ends.
void BlurRunRow(const TTapSums& t, const uint8_t* s, const std::vector<int32_t>& starts, uint8_t* out, int32_t n) {
  const int32_t runs = int32_t(starts.size()) - 1;
  int32_t k0 = 0;
  for (int32_t x = 0; x < n; ++x) {
    const int32_t lo = std::max(0, x - t.R), hi = std::min(n - 1, x + t.R);
    while (starts[size_t(k0) + 1] <= lo) ++k0;
    uint32_t acc = 0x8000;
    for (int32_t k = k0; k < runs && starts[size_t(k)] <= hi; ++k) {
      const int32_t a = k == 0 ? -t.R : starts[size_t(k)] - x;
      const int32_t b = k == runs - 1 ? t.R : starts[size_t(k) + 1] - 1 - x;
      acc += t.Sum(a, b) * s[starts[size_t(k)]];
    }
    out[x] = uint8_t(acc >> 16);
  }
}

// Acc := 0x8000 + W x S over N bytes (First), or Acc += W x S; blocks of a fixed count go in
// vectors.
template <bool First>
void AddWeighted(const uint8_t* __restrict s, uint32_t w, uint32_t* __restrict acc, int32_t n) {
  int32_t x = 0;
  for (; x + 16 <= n; x += 16)
    for (int32_t j = 0; j < 16; ++j) acc[x + j] = (First ? 0x8000 : acc[x + j]) + w * s[x + j];
  for (; x < n; ++x) acc[x] = (First ? 0x8000 : acc[x]) + w * s[x];
}

// Out := (0x8000 + the sum over M >= 1 rows of Weight x Row) >> 16 for N bytes.
void MixRows(const uint8_t* const* rows, const uint32_t* weights, int32_t m, uint32_t* __restrict acc,
             uint8_t* __restrict out, int32_t n) {
  AddWeighted<true>(rows[0], weights[0], acc, n);
  for (int32_t i = 1; i < m; ++i) AddWeighted<false>(rows[i], weights[i], acc, n);
  int32_t x = 0;
  for (; x + 16 <= n; x += 16)
    for (int32_t j = 0; j < 16; ++j) out[x + j] = uint8_t(acc[x + j] >> 16);
  for (; x < n; ++x) out[x] = uint8_t(acc[x] >> 16);
}

// Blurs an 8-bit picture whose rows come in groups of equal rows, a few rows or more each on
// average; false (nothing changed) for any other. Each group's row is blurred once, along its
// runs where they are long, and each output row mixes the groups its window meets.
bool BlurGroupedRows(TBitmap* bitmap, const TBlurSetup& k, int32_t threads) {
  const int32_t width = bitmap->Width(), height = bitmap->Height();
  std::vector<int32_t> firsts;  // each group's first row, then Height
  for (int32_t y = 0; y < height; ++y)
    if (y == 0 || std::memcmp(bitmap->ScanLine(y), bitmap->ScanLine(y - 1), size_t(width)) != 0) {
      firsts.push_back(y);
      if (int64_t(firsts.size()) * 8 > height) return false;
    }
  firsts.push_back(height);
  const int32_t groups = int32_t(firsts.size()) - 1;
  const TTapSums sums(k);
  std::vector<uint8_t> blurred(size_t(groups) * size_t(width));
  // The blur's own thread limit: as many bands as threads, of groups and then of rows.
  auto inBands = [threads](int32_t count, int64_t cost, auto&& band) {
    const int32_t bands = std::max(1, std::min(threads, count));
    BE_ParallelRows(0, bands - 1, cost * (count / bands + 1), [&](int32_t b0, int32_t b1) {
      for (int32_t b = b0; b <= b1; ++b)
        band(int32_t(int64_t(count) * b / bands), int32_t(int64_t(count) * (b + 1) / bands) - 1);
    });
  };
  inBands(groups, int64_t(width) * 8, [&](int32_t g0, int32_t g1) {
    std::vector<int32_t> starts;
    std::unique_ptr<TPaddedRow> pad;
    for (int32_t g = g0; g <= g1; ++g) {
      const uint8_t* s = bitmap->ScanLine(firsts[size_t(g)]);
      uint8_t* out = blurred.data() + size_t(g) * size_t(width);
      RunStarts(s, width, starts);
      if (int64_t(starts.size()) * 8 <= width) {
        BlurRunRow(sums, s, starts, out, width);
        continue;
      }
      if (!pad) pad = std::make_unique<TPaddedRow>(k, width, 1);
      pad->Blur(k, s, out, width, 1);
    }
  });
  inBands(height, int64_t(width) * 4, [&](int32_t y0, int32_t y1) {
    std::vector<const uint8_t*> rows;
    std::vector<uint32_t> weights;
    std::vector<uint32_t> acc(static_cast<size_t>(width));
    int32_t g0 = int32_t(std::upper_bound(firsts.begin(), firsts.end(), std::max(0, y0 - k.R)) - firsts.begin()) - 1;
    for (int32_t y = y0; y <= y1; ++y) {
      const int32_t lo = std::max(0, y - k.R), hi = std::min(height - 1, y + k.R);
      while (firsts[size_t(g0) + 1] <= lo) ++g0;
      rows.clear();
      weights.clear();
      for (int32_t g = g0; g < groups && firsts[size_t(g)] <= hi; ++g) {
        const int32_t a = g == 0 ? -k.R : firsts[size_t(g)] - y;
        const int32_t e = g == groups - 1 ? k.R : firsts[size_t(g) + 1] - 1 - y;
        rows.push_back(blurred.data() + size_t(g) * size_t(width));
        weights.push_back(sums.Sum(a, e));
      }
      MixRows(rows.data(), weights.data(), int32_t(rows.size()), acc.data(), bitmap->ScanLine(y), width);
    }
  });
  return true;
}

}  // namespace

void GBlur_SetMaxThreads(int32_t Count) { g_MaxThreads = std::max(0, Count); }
int32_t GBlur_MaxThreads() { return g_MaxThreads; }

void GBlur_GaussianBlur(TBitmap* Bitmap, double Radius) {
  if (!(Radius > 0) || !Bitmap) return;  // a radius that is not a number blurs nothing either
  const TPixelFormat pf = Bitmap->PixelFormat();
  if (pf != pf8bit && pf != pf24bit) return;
  const int32_t width = Bitmap->Width(), height = Bitmap->Height();
  if (width < 1 || height < 1) return;
  GBlurKernel kernel;
  GBlur_MakeKernel(kernel, Radius);
  TBlurSetup k;
  k.Loops = &BlurLoops();
  k.R = kernel.HalfWidth;
  k.Taps = 2 * k.R + 1;
  for (int32_t i = -k.R; i <= k.R; ++i) k.W.push_back(float(kernel.IntWeight(i)));
  for (int32_t i = 0; i < k.Taps; ++i) k.Padded[size_t(i + kRowGroup - 1)] += k.W[size_t(i)];
#if defined(__x86_64__)
  if (*std::max_element(k.W.begin(), k.W.end()) < 32768) {
    k.PairLoops = &PairLoops();
    k.Pairs.assign(size_t((k.Taps + 1) / 2 + 2), 0);
    for (int32_t i = 0; i < k.Taps; ++i)
      k.Pairs[size_t(i / 2 + 1)] |= int32_t(uint32_t(k.W[size_t(i)]) << (i % 2 * 16));
    for (size_t i = 0; i < k.Pairs.size(); ++i) k.PairVectors[i] = v8i{} + k.Pairs[i];
  }
#endif

  const int32_t bpp = pf == pf24bit ? 3 : 1;
  int32_t threads = g_MaxThreads;
  // Without a limit of its own the blur follows the library's.
  if (threads <= 0) threads = BE_MaxThreads();
  // Small pictures are not worth the bands' edge copies.
  if (int64_t(width) * height < 256 * 1024) threads = 1;
  if (bpp == 1 && BlurGroupedRows(Bitmap, k, threads)) return;
  TbeScanlines table;
  table.LoadByteRows(*Bitmap);
  TBands bands;
  bands.Plan(std::max(1, std::min(threads, height)), height, width * bpp, k.R);
  // One job a band: the pool runs at most as many at once as there are bands.
  const int64_t bandCost = int64_t(width) * bpp * (height / bands.Count + 1) * k.Taps;
#if defined(__x86_64__)
  if (!k.Pairs.empty()) {
    TChunks chunks;
    chunks.Plan(bands.Count > 1 ? 4 : 1, width * bpp, StripBytes(k, width * bpp, bpp), k.R * bpp, bpp, height);
    // The rows other bands read, blurred along the row, and the chunks' edges, before any band
    // writes over them; the threads take blocks of rows in turn, as they take the chunks below.
    constexpr int32_t blockRows = 16;
    const int32_t blocks = (height + blockRows - 1) / blockRows;
    std::atomic<int32_t> block{0};
    BE_ParallelRows(0, bands.Count - 1, int64_t(width) * bpp * 2 * k.R * k.Taps, [&](int32_t, int32_t) {
      TPaddedRow pad(k, width, bpp);
      for (int32_t b; (b = block.fetch_add(1, std::memory_order_relaxed)) < blocks;)
        for (int32_t y = b * blockRows; y < std::min(height, (b + 1) * blockRows); ++y) {
          if (uint8_t* copy = bands.SavedRow(y)) pad.Blur(k, table.ByteRows[size_t(y)], copy, width, bpp);
          for (int32_t c = 1; c < chunks.Count(); ++c) {
            const int32_t from = chunks.Starts[size_t(c)] - k.R * bpp;
            std::copy_n(table.ByteRows[size_t(y)] + from, std::min(chunks.Window, width * bpp - from),
                        chunks.Edge(c, y, height));
          }
        }
    });
    const int32_t units = bands.Count * chunks.Count();
    std::atomic<int32_t> taken{0};
    BE_ParallelRows(0, bands.Count - 1, bandCost, [&](int32_t, int32_t) {
      for (int32_t u; (u = taken.fetch_add(1, std::memory_order_relaxed)) < units;)
        BlurBandPairs(k, table.ByteRows, bands, chunks, u / chunks.Count(), u % chunks.Count(), bpp);
    });
    return;
  }
#endif
  BE_ParallelRows(0, bands.Count - 1, bandCost, [&](int32_t b0, int32_t b1) {
    for (int32_t b = b0; b <= b1; ++b) BlurRows(k, table.ByteRows, width, bpp, bands, bands.First(b), bands.Last(b));
  });
  BE_ParallelRows(0, bands.Count - 1, bandCost, [&](int32_t b0, int32_t b1) {
    for (int32_t b = b0; b <= b1; ++b) BlurColumns(k, table.ByteRows, bands, b);
  });
}

// The neighbourhood filters of the engine: median, dust and scratches, oil paint, bilateral.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/imaging/EdgeMaps.h"
#include "platform/isource/ISource50.h"
#include "platform/isource/ISourceBilateral.h"
#include "platform/isource/ISourceImage.h"
#include "platform/vcl/VectorSets.h"

using namespace ISrc;

namespace {

inline uint8_t Lo(uint8_t a, uint8_t b) { return std::min(a, b); }
inline uint8_t Hi(uint8_t a, uint8_t b) { return std::max(a, b); }
#if defined(__x86_64__)
inline __m128i Lo(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
inline __m128i Hi(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
#endif

template <class T>
inline void Sort2(T& a, T& b) {
  const T l = Lo(a, b);
  b = Hi(a, b);
  a = l;
}

// The fifth of nine values in order, by a selection network of 19 exchanges: no branch, so a
// vector of bytes takes it as one byte does.
template <class T>
inline T MiddleOfNine(T p0, T p1, T p2, T p3, T p4, T p5, T p6, T p7, T p8) {
  Sort2(p1, p2), Sort2(p4, p5), Sort2(p7, p8), Sort2(p0, p1), Sort2(p3, p4), Sort2(p6, p7);
  Sort2(p1, p2), Sort2(p4, p5), Sort2(p7, p8), Sort2(p0, p3), Sort2(p5, p8), Sort2(p4, p7);
  Sort2(p3, p6), Sort2(p1, p4), Sort2(p2, p5), Sort2(p4, p7), Sort2(p4, p2), Sort2(p6, p4);
  Sort2(p4, p2);
  return p4;
}

// Out[i] gets the median of the 3 x 3 window of byte i, for N bytes of three rows whose pixels
// are Step bytes apart (the rows hold a pixel more on each side).
void MiddlesOfNine(const uint8_t* __restrict a, const uint8_t* __restrict b, const uint8_t* __restrict c, int32_t step,
                   int32_t n, uint8_t* __restrict out) {
  int32_t i = 0;
#if defined(__x86_64__)
  auto at = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  for (; i + 16 <= n; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     MiddleOfNine(at(a + i - step), at(a + i), at(a + i + step), at(b + i - step), at(b + i),
                                  at(b + i + step), at(c + i - step), at(c + i), at(c + i + step)));
#endif
  for (; i < n; ++i)
    out[i] =
        MiddleOfNine(a[i - step], a[i], a[i + step], b[i - step], b[i], b[i + step], c[i - step], c[i], c[i + step]);
}

// The medians of whole (2 r + 1) square windows are found bit by bit from the top
// (ISourceRankWide.inc): each step only counts the window's bytes at or above a candidate, for a
// vector of bytes at a time. Exact, and for the moderate windows several times quicker than the
// sliding histogram, whose adds and removes go one byte at a time. The counts are bytes: windows
// of at most 255 values.
constexpr int32_t CountedRadius = 7;

}  // namespace

// The kernels at each width of platform/vcl/VectorSets.h.
#define KG_VECTOR_BODY "platform/isource/ISourceRankWide.inc"
#include "platform/vcl/VectorSetsEach.inc"

namespace {

#if defined(KG_VECTOR_SETS)
// Rows of 64 bytes and more take the steps of 64 (on AVX2 in two halves), shorter ones those of
// 32; below AVX2 steps of 16.
void RankedBytes(const uint8_t* const* rows, int32_t r, int32_t step, int32_t first, int32_t n, uint8_t* out) {
  if (!VectorLevel_AtLeast(TVectorLevel::Avx2))
    VecSse2::RankedBytes(rows, r, step, first, n, out);
  else if (n < 64)
    VecAvx2::RankedBytes(rows, r, step, first, n, out);
  else if (VectorLevel_AtLeast(TVectorLevel::Avx512))
    VecAvx512::RankedBytes(rows, r, step, first, n, out);
  else
    VecAvx2Twice::RankedBytes(rows, r, step, first, n, out);
}
#endif

bool CountsWindows(int32_t r, int32_t w, int32_t bpp) {
#if defined(KG_VECTOR_SETS)
  const int32_t step = VectorLevel_AtLeast(TVectorLevel::Avx2) ? VecAvx2::Bytes : VecSse2::Bytes;
  return r <= CountedRadius && (w - 2 * r) * bpp >= step;
#else
  (void)r, (void)w, (void)bpp;
  return false;
#endif
}

// The median of byte C's window at (X, Y), clipped to the picture: its sorted values' middle.
uint8_t ClippedMedian(const TView& s, int32_t x, int32_t y, int32_t c, int32_t r) {
  uint8_t window[(2 * CountedRadius + 1) * (2 * CountedRadius + 1)];
  int32_t n = 0;
  for (int32_t yy = std::max(0, y - r); yy <= std::min(s.H - 1, y + r); ++yy)
    for (int32_t xx = std::max(0, x - r); xx <= std::min(s.W - 1, x + r); ++xx) window[n++] = s.Row(yy)[xx * s.Bpp + c];
  std::nth_element(window, window + n / 2, window + n);
  return window[n / 2];
}

// Medians[x * bpp + c] for the pixels of row Y whose windows the picture clips on the left or
// the right: the first and the last R.
void ClippedMedians(const TView& s, int32_t y, int32_t r, uint32_t bits, uint8_t* medians) {
  for (int32_t x = 0; x < s.W; x = x == r - 1 ? std::max(r, s.W - r) : x + 1)
    for (int32_t c = 0; c < s.Bpp; ++c)
      if (bits & (1u << c)) medians[x * s.Bpp + c] = ClippedMedian(s, x, y, c, r);
}

// The median of the 3 x 3 window by the network where the window is whole; at the picture's
// edges the clipped window is sorted.
void MediansOfNine(const TView& s, int32_t y, uint32_t bits, uint8_t* medians) {
  const int32_t bpp = s.Bpp, w = s.W, h = s.H;
  if (y == 0 || y == h - 1 || w < 3) {
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < bpp; ++c)
        if (bits & (1u << c)) medians[x * bpp + c] = ClippedMedian(s, x, y, c, 1);
    return;
  }
  MiddlesOfNine(s.Row(y - 1) + bpp, s.Row(y) + bpp, s.Row(y + 1) + bpp, bpp, (w - 2) * bpp, medians + bpp);
  ClippedMedians(s, y, 1, bits, medians);
}

// Huang's sliding histogram along row Y, channel by channel: Below counts the values under Med,
// so the median moves by steps, not by a scan. Its counters are locals: as members beside the
// histogram each count's store might have changed them, and every pixel's adds waited for their
// reloads.
void SlidingMedians(const TView& s, int32_t y, int32_t r, uint32_t bits, uint8_t* medians) {
  const int32_t bpp = s.Bpp, w = s.W, h = s.H;
  const int32_t ya = std::max(0, y - r), yb = std::min(h - 1, y + r);
  int32_t hist[256];
  for (int32_t c = 0; c < bpp; ++c) {
    if (!(bits & (1u << c))) continue;
    std::fill(hist, hist + 256, 0);
    int32_t med = 0, below = 0;
    for (int32_t yy = ya; yy <= yb; ++yy) {
      const uint8_t* row = s.Row(yy) + c;
      for (int32_t x = 0; x <= std::min(w - 1, r); ++x) ++hist[row[x * bpp]];
    }
    // The window's size: its rows times its columns.
    const int32_t rows = yb - ya + 1;
    for (int32_t x = 0; x < w; ++x) {
      if (x > 0) {
        const int32_t gone = x - r - 1, come = x + r;
        if (gone >= 0)
          for (int32_t yy = ya; yy <= yb; ++yy) {
            const uint8_t v = s.Row(yy)[gone * bpp + c];
            --hist[v];
            below -= v < med;
          }
        if (come < w)
          for (int32_t yy = ya; yy <= yb; ++yy) {
            const uint8_t v = s.Row(yy)[come * bpp + c];
            ++hist[v];
            below += v < med;
          }
      }
      // The value at index count / 2 of the sorted window.
      const int32_t k = rows * (std::min(w - 1, x + r) - std::max(0, x - r) + 1) / 2;
      while (below > k) below -= hist[--med];
      while (below + hist[med] <= k) below += hist[med++];
      medians[x * bpp + c] = uint8_t(med);
    }
  }
}

// Calls RowOut(y, medians) for every row, Medians holding at x * bpp + c the median of byte c's
// window for the channels of Bits; the window is the (2 r + 1) square limited to the picture.
// With a 3 x 3 window the median jumps far from pixel to pixel, and the histogram's walk after it
// cost more than a network.
template <class RowOut>
void MedianRows(const TView& s, int32_t r, uint32_t bits, RowOut&& rowOut) {
  const int32_t bpp = s.Bpp, w = s.W, h = s.H;
  const bool counting = r > 1 && CountsWindows(r, w, bpp);
  Bands(h, int64_t(w) * bpp * (4 * r + 4), [&](int32_t y0, int32_t y1) {
    std::vector<uint8_t> medians(size_t(w) * size_t(bpp));
    std::vector<const uint8_t*> windowRows(size_t(2 * r + 1));
    for (int32_t y = y0; y <= y1; ++y) {
      if (r == 1) {
        MediansOfNine(s, y, bits, medians.data());
      } else if (counting && y >= r && y < h - r) {
#if defined(KG_VECTOR_SETS)
        for (int32_t j = 0; j <= 2 * r; ++j) windowRows[size_t(j)] = s.Row(y - r + j);
        RankedBytes(windowRows.data(), r, bpp, r * bpp, (w - 2 * r) * bpp, medians.data());
        ClippedMedians(s, y, r, bits, medians.data());
#endif
      } else {
        SlidingMedians(s, y, r, bits, medians.data());
      }
      rowOut(y, static_cast<const uint8_t*>(medians.data()));
    }
  });
}

// Row Y of the target from the medians: each byte of the channels of Bits moves Amount of the way
// from its own value to its median where they differ by more than Threshold (below 0: always).
void MedianRowOut(const TView& s, const TView& t, int32_t y, const uint8_t* __restrict medians, uint32_t bits,
                  double amount, int32_t threshold) {
  const int32_t bpp = s.Bpp, w = s.W;
  const uint8_t* __restrict own = s.Row(y);
  uint8_t* __restrict d = t.Row(y);
  for (int32_t c = 0; c < bpp; ++c) {
    if (!(bits & (1u << c))) continue;
    for (int32_t x = 0, i = c; x < w; ++x, i += bpp) {
      const int32_t v = own[i], m = medians[i];
      if (threshold < 0 && amount == 1.0)
        d[i] = uint8_t(m);
      else if (std::abs(v - m) > threshold)
        d[i] = Clamp8(v + (m - v) * amount);
    }
  }
}

bool Prepare(const TView& s, const TView& t, uint32_t flags, uint32_t& bits) {
  if (!s.Valid() || !t.Base) return false;
  CopyRows(s, t);
  bits = ChannelBits(flags, s.Bpp);
  return true;
}

}  // namespace

IS5_EXPORT void _is5_MedianFilterImage(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                       int32_t SourceStride, uint8_t* Target, int32_t TargetStride,
                                       int32_t FilterSize, double FilterAmt, uint32_t Flags) {
  const TView s = View(Source, Width, Height, BytesPerPixel, SourceStride);
  const TView t = View(Target, Width, Height, BytesPerPixel, TargetStride);
  uint32_t bits;
  const int32_t r = FilterSize / 2;
  if (!Prepare(s, t, Flags, bits) || r < 1) return;
  const double amount = std::clamp(FilterAmt, 0.0, 1.0);
  MedianRows(s, std::min(r, std::max(Width, Height)), bits,
             [&](int32_t y, const uint8_t* medians) { MedianRowOut(s, t, y, medians, bits, amount, -1); });
}

IS5_EXPORT void _is5_DustAndScratches(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                      int32_t SourceStride, uint8_t* Target, int32_t TargetStride,
                                      int32_t FilterSize, int32_t Threshold, double Amount, uint32_t Flags) {
  const TView s = View(Source, Width, Height, BytesPerPixel, SourceStride);
  const TView t = View(Target, Width, Height, BytesPerPixel, TargetStride);
  uint32_t bits;
  const int32_t r = std::max(1, FilterSize / 2);
  if (!Prepare(s, t, Flags, bits)) return;
  const double amount = std::clamp(Amount, 0.0, 1.0);
  MedianRows(s, std::min(r, std::max(Width, Height)), bits,
             [&](int32_t y, const uint8_t* medians) { MedianRowOut(s, t, y, medians, bits, amount, Threshold); });
}

namespace {

// The counts of the classes are kept in two halves, the pixels that came and the pixels that
// left (negative), so that the adds and the removes of a step wait on no one else's store. Total
// gets their sums; the most frequent class is returned, the lowest on a tie. Padded is a multiple
// of eight.
int32_t MostFrequent(const int32_t* came, const int32_t* left, int32_t* total, int32_t padded, int32_t& most) {
  int32_t best = 0;
  most = -1;
  for (int32_t k = 0; k < padded; ++k)
    if ((total[k] = came[k] + left[k]) > most) {
      most = total[k];
      best = k;
    }
  return best;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) int32_t MostFrequentWide(const int32_t* came, const int32_t* left, int32_t* total,
                                                         int32_t padded, int32_t& most) {
  __m256i top = _mm256_set1_epi32(-1);
  for (int32_t k = 0; k < padded; k += 8) {
    const __m256i n = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(came + k)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + k)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(total + k), n);
    top = _mm256_max_epi32(top, n);
  }
  __m128i m = _mm_max_epi32(_mm256_castsi256_si128(top), _mm256_extracti128_si256(top, 1));
  m = _mm_max_epi32(m, _mm_shuffle_epi32(m, 0x4E));
  m = _mm_max_epi32(m, _mm_shuffle_epi32(m, 0xB1));
  most = _mm_cvtsi128_si32(m);
  const __m256i all = _mm256_set1_epi32(most);
  for (int32_t k = 0;; k += 8) {
    const __m256i same = _mm256_cmpeq_epi32(all, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(total + k)));
    if (const uint32_t lanes = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(same)))) return k + __builtin_ctz(lanes);
  }
}
#endif

using TMostFrequent = int32_t (*)(const int32_t*, const int32_t*, int32_t*, int32_t, int32_t&);
TMostFrequent MostFrequentFunction() {
#if defined(__x86_64__)
  if (VectorLevel_AtLeast(TVectorLevel::Avx2)) return &MostFrequentWide;
#endif
  return &MostFrequent;
}

// A pixel of the oil paint as one word: its class in the top byte over its three bytes.
inline uint32_t OilWord(const uint8_t* p, uint32_t k) {
  return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | k << 24;
}
// A pixel as one 64-bit word: its bytes 18 bits apart, so that the words of up to 1028 pixels
// add into sums that do not overlap, and its class in the top byte (whose sums are not read).
inline uint64_t OilWord(const uint8_t* p, uint64_t k) {
  return p[0] | uint64_t(p[1]) << 18 | uint64_t(p[2]) << 36 | k << 56;
}
constexpr int32_t OilSpreadBits = 18;
constexpr int64_t OilSpreadPixels = ((int64_t(1) << OilSpreadBits) - 1) / 255;

// The columns of disc centres one call of the oil paint's rows takes.
struct TOilColumns {
  int32_t First, Last;
  int32_t Count() const { return Last - First + 1; }
};

#if defined(__x86_64__)
// The 64-bit words of N pixels from P, eight at a time (N a multiple of 8, with four bytes more
// to read after them), as OilWord makes them with the class of the given levels.
__attribute__((target("avx2"))) void OilWordsWide(const uint8_t* p, int32_t n, int32_t levels, uint64_t* q) {
  // Four pixels' bytes in the low three bytes of 32-bit lanes.
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i byte = _mm256_set1_epi32(0xFF), levelsOf = _mm256_set1_epi32(levels);
  for (int32_t i = 0; i < n; i += 8, p += 24, q += 8) {
    const __m128i first = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), spread);
    const __m128i second = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), spread);
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
    const __m256i p0 = _mm256_and_si256(v, byte), p1 = _mm256_and_si256(_mm256_srli_epi32(v, 8), byte),
                  p2 = _mm256_srli_epi32(v, 16);
    const __m256i grey =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(p0, _mm256_set1_epi32(29)),
                                                            _mm256_mullo_epi32(p1, _mm256_set1_epi32(150))),
                                           _mm256_mullo_epi32(p2, _mm256_set1_epi32(77))),
                          8);
    const __m256i k = _mm256_srli_epi32(_mm256_mullo_epi32(grey, levelsOf), 8);
    const __m256i low = _mm256_or_si256(p0, _mm256_slli_epi32(p1, 18)),
                  high = _mm256_or_si256(_mm256_slli_epi32(p2, 4), _mm256_slli_epi32(k, 24));
    // Each pixel's low and high halves side by side, the pixels in order.
    const __m256i ends = _mm256_unpacklo_epi32(low, high), middles = _mm256_unpackhi_epi32(low, high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), _mm256_permute2x128_si256(ends, middles, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 4), _mm256_permute2x128_si256(ends, middles, 0x31));
  }
}
#endif

// The rows of the oil paint's disc about a row, for the disc centres of Columns: each pixel as one
// word, in rows that hold R + 1 columns more on the left and R on the right (the edge pixel
// repeated past the picture), so that no column of a disc clamps. A band packs its rows into a
// ring of 2 R + 1 as it goes down: a small buffer that stays in the cache, rather than a plane of
// the whole picture whose fresh pages cost more than the packing. Row pointers and the columns
// the loops count are those of the first centre.
template <class Word>
struct TOilRing {
  TOilRing(const TView& source, int32_t r, int32_t levels, int32_t firstRow, TOilColumns columns, bool classes = false)
      : S(source),
        R(r),
        Levels(levels),
        Slots(std::min(2 * r + 1, source.H)),
        Columns(columns),
        Stride(size_t(columns.Count()) + size_t(2 * r + 1)),
        Next(std::max(0, firstRow - r)),
        Words(Stride * size_t(Slots) + 8),  // words read past the last row and not used
        Rows(size_t(2 * r + 1)),
        Leave(size_t(2 * r + 1)),
        Come(size_t(2 * r + 1)),
        Half(size_t(2 * r + 1)) {
    for (int32_t dy = -R; dy <= R; ++dy) Half[size_t(dy + R)] = int32_t(std::sqrt(double(R) * R - double(dy) * dy));
    if (classes) {
      Classes.resize(Words.size());
      ClassLeave.resize(Rows.size());
      ClassCome.resize(Rows.size());
    }
  }
  // The disc's rows about row Y, clamped to the picture, each at the first centre, into Rows, and
  // at the pixels that leave and come as the disc moves on from there; Y goes down one row at a
  // time.
  void Move(int32_t y) {
    for (const int32_t last = std::min(S.H - 1, y + R); Next <= last; ++Next) Pack(Next);
    for (size_t i = 0; i < Rows.size(); ++i) {
      Rows[i] = Row(std::clamp(y + int32_t(i) - R, 0, S.H - 1));
      Leave[i] = Rows[i] - 1 - Half[i];
      Come[i] = Rows[i] + Half[i];
      if (!Classes.empty()) {
        const uint8_t* row = Classes.data() + (Rows[i] - Words.data());
        ClassLeave[i] = row - 1 - Half[i];
        ClassCome[i] = row + Half[i];
      }
    }
  }
  Word* Row(int32_t y) { return Words.data() + size_t(y % Slots) * Stride + size_t(R + 1); }
  void Pack(int32_t y) {
    Word* q = Row(y) - (R + 1);
    const int32_t first = Columns.First - R - 1;  // the column of q[0]
    const int32_t a = std::max(first, 0), b = std::min(Columns.Last + R, S.W - 1);
    const uint8_t* p = S.Row(y) + size_t(a) * 3;
    int32_t x = a;
#if defined(__x86_64__)
    // Eight at a time while two more pixels follow the eight (four bytes more are read).
    if constexpr (sizeof(Word) == 8)
      if (VectorLevel_AtLeast(TVectorLevel::Avx2) && b - a + 1 >= 10) {
        const int32_t n = (b - a + 1 - 2) & ~7;
        OilWordsWide(p, n, Levels, q + (a - first));
        x += n;
        p += 3 * n;
      }
#endif
    for (; x <= b; ++x, p += 3)
      q[x - first] = OilWord(p, Word(((p[0] * 29 + p[1] * 150 + p[2] * 77) >> 8) * Levels >> 8));
    std::fill(q, q + (a - first), q[a - first]);
    std::fill(q + (b - first) + 1, q + Stride, q[b - first]);
    // A word over 2^54 is its class times 4 (the bits below its class are clear).
    if constexpr (sizeof(Word) == 8)
      if (!Classes.empty())
        for (uint8_t *c = Classes.data() + (q - Words.data()), *end = c + Stride; c < end; ++c, ++q)
          *c = uint8_t(*q >> 54);
  }
  const TView& S;
  const int32_t R, Levels, Slots;
  const TOilColumns Columns;
  const size_t Stride;
  int32_t Next;
  std::vector<Word> Words;
  std::vector<const Word*> Rows, Leave, Come;
  std::vector<int32_t> Half;
  // With classes (of at most 64 levels): each word's class times 4, as Words, and the rows'
  // pointers to it as Leave and Come.
  std::vector<uint8_t> Classes;
  std::vector<const uint8_t*> ClassLeave, ClassCome;
};

// The rows of a band with one winner kept through the adds, searched again only when it fell
// below its count: the cheaper way for small discs of few classes.
void OilRowsTracked(const TView& s, const TView& t, int32_t R, int32_t levels, int32_t y0, int32_t y1,
                    TOilColumns columns) {
  // A class's count and colour sums side by side: one cache line holds four classes.
  struct alignas(16) TClass {
    int32_t N, S0, S1, S2;
  };
  TOilRing<uint32_t> pic(s, R, levels, y0, columns);
  const std::vector<const uint32_t*>& rows = pic.Rows;
  std::vector<TClass> classes(static_cast<size_t>(levels));
  int32_t best = 0, bestCount = -1;
  auto add = [&](uint32_t q) {
    const int32_t k = int32_t(q >> 24);
    TClass& c = classes[size_t(k)];
    const int32_t n = ++c.N;
    c.S0 += int32_t(q & 0xFF);
    c.S1 += int32_t((q >> 8) & 0xFF);
    c.S2 += int32_t((q >> 16) & 0xFF);
    if (n > bestCount || (n == bestCount && k < best)) {
      best = k;
      bestCount = n;
    }
  };
  auto remove = [&](uint32_t q) {
    TClass& c = classes[q >> 24];
    --c.N;
    c.S0 -= int32_t(q & 0xFF);
    c.S1 -= int32_t((q >> 8) & 0xFF);
    c.S2 -= int32_t((q >> 16) & 0xFF);
  };
  for (int32_t y = y0; y <= y1; ++y) {
    std::fill(classes.begin(), classes.end(), TClass{0, 0, 0, 0});
    pic.Move(y);
    best = 0;
    bestCount = -1;
    for (int32_t i = 0; i <= 2 * R; ++i)
      for (int32_t dx = -pic.Half[size_t(i)]; dx <= pic.Half[size_t(i)]; ++dx) add(rows[size_t(i)][dx]);
    uint8_t* d = t.Row(y) + size_t(columns.First) * 3;
    for (int32_t x = 0; x < columns.Count(); ++x, d += 3) {
      if (x > 0) {
        for (int32_t i = 0; i <= 2 * R; ++i) {
          remove(rows[size_t(i)][x - 1 - pic.Half[size_t(i)]]);
          add(rows[size_t(i)][x + pic.Half[size_t(i)]]);
        }
        // The adds keep the winner among the classes they touched; only a winner that ends
        // below its count needs a search (classes not added to cannot have passed it).
        if (classes[size_t(best)].N < bestCount) {
          bestCount = -1;
          for (int32_t k = 0; k < levels; ++k)
            if (classes[size_t(k)].N > bestCount) {
              bestCount = classes[size_t(k)].N;
              best = k;
            }
        }
      }
      const TClass& c = classes[size_t(best)];
      d[0] = uint8_t((c.S0 + bestCount / 2) / bestCount);
      d[1] = uint8_t((c.S1 + bestCount / 2) / bestCount);
      d[2] = uint8_t((c.S2 + bestCount / 2) / bestCount);
    }
  }
}

// The rows of a band with the counts and sums of the pixels that come and of those that leave in
// two halves, so that a step's adds and removes wait on no one else's store, and the winner
// found once a step: the cheaper way for larger discs or many classes, where the winner falls at
// most steps and the adds' own chains of stores to one class are long.
void OilRowsCounted(const TView& s, const TView& t, int32_t R, int32_t levels, int32_t y0, int32_t y1,
                    TOilColumns columns) {
  struct alignas(16) TSums {
    int32_t V[4];
  };
  const TMostFrequent mostFrequent = MostFrequentFunction();
  TOilRing<uint32_t> pic(s, R, levels, y0, columns);
  const std::vector<const uint32_t*>& rows = pic.Rows;
  const int32_t padded = (levels + 7) & ~7;
  const size_t n = static_cast<size_t>(padded);
  std::vector<int32_t> counts(3 * n);
  std::vector<TSums> sums(2 * n);
  int32_t *came = counts.data(), *left = came + n, *total = left + n;
  TSums *cameSums = sums.data(), *leftSums = cameSums + n;
  auto add = [](int32_t* count, TSums* sum, uint32_t q, int32_t sign) {
    const size_t k = q >> 24;
    count[k] += sign;
    TSums& c = sum[k];
    c.V[0] += sign * int32_t(q & 0xFF);
    c.V[1] += sign * int32_t((q >> 8) & 0xFF);
    c.V[2] += sign * int32_t((q >> 16) & 0xFF);
  };
  for (int32_t y = y0; y <= y1; ++y) {
    std::fill(counts.begin(), counts.end(), 0);
    std::fill(sums.begin(), sums.end(), TSums{});
    pic.Move(y);
    for (int32_t i = 0; i <= 2 * R; ++i)
      for (int32_t dx = -pic.Half[size_t(i)]; dx <= pic.Half[size_t(i)]; ++dx)
        add(came, cameSums, rows[size_t(i)][dx], 1);
    uint8_t* d = t.Row(y) + size_t(columns.First) * 3;
    for (int32_t x = 0; x < columns.Count(); ++x, d += 3) {
      if (x > 0)
        for (int32_t i = 0; i <= 2 * R; ++i) {
          const uint32_t* row = rows[size_t(i)];
          add(left, leftSums, row[x - 1 - pic.Half[size_t(i)]], -1);
          add(came, cameSums, row[x + pic.Half[size_t(i)]], 1);
        }
      int32_t most;
      const size_t best = size_t(mostFrequent(came, left, total, padded, most));
      const TSums &a = cameSums[best], &b = leftSums[best];
      d[0] = uint8_t((a.V[0] + b.V[0] + most / 2) / most);
      d[1] = uint8_t((a.V[1] + b.V[1] + most / 2) / most);
      d[2] = uint8_t((a.V[2] + b.V[2] + most / 2) / most);
    }
  }
}

// The most frequent class of counts kept in Arrays arrays of Padded 16-bit counts each (a
// multiple of 32), their wrapping sum being the true count: the lowest class on a tie, its count
// in Most. Total gets the sums.
using TMostFrequent16 = int32_t (*)(const uint16_t*, int32_t, int32_t, uint16_t*, int32_t&);

int32_t MostFrequent16(const uint16_t* counts, int32_t arrays, int32_t padded, uint16_t* total, int32_t& most) {
  int32_t best = 0;
  most = -1;
  for (int32_t k = 0; k < padded; ++k) {
    uint16_t n = counts[k];
    for (int32_t a = 1; a < arrays; ++a) n = uint16_t(n + counts[a * padded + k]);
    if ((total[k] = n) > most) {
      most = n;
      best = k;
    }
  }
  return best;
}

TMostFrequent16 MostFrequent16Function() {
#if defined(KG_VECTOR_SETS)
  // 32 counts a step, on AVX2 in two halves; below AVX2 eight.
  if (VectorLevel_AtLeast(TVectorLevel::Avx512)) return &VecAvx512::MostFrequent16;
  if (VectorLevel_AtLeast(TVectorLevel::Avx2)) return &VecAvx2Twice::MostFrequent16;
  return &VecSse2::MostFrequent16;
#endif
  return &MostFrequent16;
}

// The pixels in a disc of radius R: a count that fits 16 bits lets the counts be 16-bit.
int64_t DiscArea(int32_t r) {
  int64_t n = 0;
  for (int32_t dy = -r; dy <= r; ++dy) n += 2 * int64_t(std::sqrt(double(r) * r - double(dy) * dy)) + 1;
  return n;
}

// For N up to OilSpreadPixels, the ceiling of 2^32 / N: a sum under 2^18 times it over 2^32 is the
// sum over N rounded down, since the error it carries stays under 1 / N.
const uint64_t* OilInverses() {
  static const std::vector<uint64_t> inverses = [] {
    std::vector<uint64_t> v(size_t(OilSpreadPixels) + 1);
    for (size_t n = 1; n < v.size(); ++n) v[n] = ((uint64_t(1) << 32) + n - 1) / n;
    return v;
  }();
  return inverses.data();
}

// The rounded mean colour of Most pixels whose 64-bit words add up to Sum, into D, with the
// table of OilInverses (no call in the loops that keep their counts in registers).
inline void OilMean(uint8_t* d, uint64_t sum, int32_t most, const uint64_t* inverses) {
  constexpr uint64_t field = (uint64_t(1) << OilSpreadBits) - 1;
  const uint64_t half = uint64_t(most / 2), inverse = inverses[most];
  d[0] = uint8_t(((sum & field) + half) * inverse >> 32);
  d[1] = uint8_t((((sum >> OilSpreadBits) & field) + half) * inverse >> 32);
  d[2] = uint8_t((((sum >> 2 * OilSpreadBits) & field) + half) * inverse >> 32);
}

// The rows of a band for discs of at most OilSpreadPixels: 16-bit counts, and the colour sums of a
// class in one 64-bit word, kept in two halves, the pixels that come and those that leave, so
// that a step's adds and removes wait on no one else's store. The sums of a half wrap, but the
// halves' total is the disc's. The winner is found once a step.
void OilRowsSpread(const TView& s, const TView& t, int32_t R, int32_t levels, int32_t y0, int32_t y1,
                   TOilColumns columns) {
  const TMostFrequent16 mostFrequent = MostFrequent16Function();
  const uint64_t* inverses = OilInverses();
  TOilRing<uint64_t> pic(s, R, levels, y0, columns);
  const int32_t padded = (levels + 31) & ~31, side = 2 * R + 1;
  const size_t n = size_t(padded);
  std::vector<uint16_t> counts(2 * n), total(n);
  std::vector<uint64_t> sums(2 * n);
  uint16_t *came = counts.data(), *left = came + n;
  uint64_t *cameSums = sums.data(), *leftSums = cameSums + n;
  for (int32_t y = y0; y <= y1; ++y) {
    std::fill(counts.begin(), counts.end(), uint16_t(0));
    std::fill(sums.begin(), sums.end(), uint64_t(0));
    pic.Move(y);
    for (int32_t i = 0; i < side; ++i) {
      const int32_t half = pic.Half[size_t(i)];
      for (int32_t dx = -half; dx <= half; ++dx) {
        const uint64_t q = pic.Rows[size_t(i)][dx];
        ++came[q >> 56];
        cameSums[q >> 56] += q;
      }
    }
    const uint64_t *const *leave = pic.Leave.data(), *const *come = pic.Come.data();
    uint8_t* d = t.Row(y) + size_t(columns.First) * 3;
    for (int32_t x = 0; x < columns.Count(); ++x, d += 3) {
      if (x > 0)
        for (int32_t i = 0; i < side; ++i) {
          const uint64_t a = leave[i][x], b = come[i][x];
          --left[a >> 56];
          leftSums[a >> 56] -= a;
          ++came[b >> 56];
          cameSums[b >> 56] += b;
        }
      int32_t most;
      const size_t best = size_t(mostFrequent(counts.data(), 2, padded, total.data(), most));
      OilMean(d, cameSums[best] + leftSums[best], most, inverses);
    }
  }
}

}  // namespace

// The oil paint's kernels at each width of platform/vcl/VectorSets.h.
#define KG_VECTOR_BODY "platform/isource/ISourceOilWide.inc"
#include "platform/vcl/VectorSetsEach.inc"

namespace {

#if defined(__x86_64__)
// Row K holds a 1 in byte K: the counts' vector of one pixel of class K, for up to 64 classes.
struct alignas(64) TOneHot {
  uint8_t B[64][64];
};
const TOneHot& OneHot() {
  static const TOneHot table = [] {
    TOneHot h{};
    for (size_t k = 0; k < 64; ++k) h.B[k][k] = 1;
    return h;
  }();
  return table;
}

// The rounded means of the channel at Shift of eight lanes' sums, as OilMean finds them, with
// Half and one less than the inverse of their counts: an inverse is at most 2^32, so its product
// is that of one less, which the 32-bit lanes multiply, and the value once more.
__attribute__((target("avx512f"))) inline __m512i OilLaneMean(__m512i sums, int32_t shift, __m512i half, __m512i less) {
  const __m512i field = _mm512_set1_epi64((int64_t(1) << OilSpreadBits) - 1);
  const __m512i v =
      _mm512_add_epi64(_mm512_and_si512(_mm512_maskz_srli_epi64(0xFF, sums, unsigned(shift)), field), half);
  return _mm512_maskz_srli_epi64(0xFF, _mm512_add_epi64(_mm512_maskz_mul_epu32(0xFF, v, less), v), 32);
}

// The rounded mean colours of the first N of eight lanes' sums of Most pixels each into D, as
// OilMean writes them.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline void OilLaneMeans(__m512i sums, __m512i most, int32_t n,
                                                                              uint8_t* d, const uint64_t* inverses) {
  // A lane's three bytes from the low four of each 32-bit lane.
  const __m256i bytes = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9,
                                         10, 12, 13, 14, -1, -1, -1, -1);
  const __mmask8 there = __mmask8((1u << n) - 1);
  const __m512i half = _mm512_maskz_srli_epi64(0xFF, most, 1);
  const __m512i less = _mm512_sub_epi64(
      _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), there, most, reinterpret_cast<const long long*>(inverses), 8),
      _mm512_set1_epi64(1));
  const __m512i colour = _mm512_or_si512(
      OilLaneMean(sums, 0, half, less),
      _mm512_or_si512(_mm512_maskz_slli_epi64(0xFF, OilLaneMean(sums, OilSpreadBits, half, less), 8),
                      _mm512_maskz_slli_epi64(0xFF, OilLaneMean(sums, 2 * OilSpreadBits, half, less), 16)));
  const __m256i packed = _mm256_shuffle_epi8(_mm512_maskz_cvtepi64_epi32(0xFF, colour), bytes);
  _mm_mask_storeu_epi8(d, __mmask16((1u << (3 * std::min(n, 4))) - 1), _mm256_castsi256_si128(packed));
  _mm_mask_storeu_epi8(d + 12, __mmask16((1u << (3 * std::max(n - 4, 0))) - 1), _mm256_extracti128_si256(packed, 1));
}

// The rows of a band for discs of radius 1 or 2 (5 or 13 pixels) with no counts kept: each pixel
// of a disc counts the pixels of its own class by comparing its class with the others', for 64
// centres at a time in bytes; the winner is the lowest class of the highest count, and its words
// add up to its sum eight centres at a time. Fewer steps than the walk for so few pixels.
template <int32_t R>
__attribute__((target("avx512f,avx512bw,avx512vl"))) void OilRowsSmall(const TView& s, const TView& t, int32_t,
                                                                       int32_t levels, int32_t y0, int32_t y1,
                                                                       TOilColumns columns) {
  static_assert(R == 1 || R == 2);
  // The disc's rows' half widths, as TOilRing finds them.
  constexpr int32_t side = 2 * R + 1, half[5] = {0, 1, R == 1 ? 0 : 2, 1, 0};
  constexpr int32_t pixels = R == 1 ? 5 : 13;
  const uint64_t* inverses = OilInverses();
  TOilRing<uint64_t> pic(s, R, levels, y0, columns);
  const int32_t count = columns.Count();
  // The classes of the disc's rows from R columns before the first centre to R after the last.
  const size_t width = size_t(count) + 2 * R + 8;
  std::vector<uint8_t> classes(width * side + 64);  // the last row's loads of 64 read on
  const __m512i classOnly = _mm512_set1_epi64(int64_t(1) << 56), ones = _mm512_set1_epi8(1);
  for (int32_t y = y0; y <= y1; ++y) {
    pic.Move(y);
    for (int32_t i = 0; i < side; ++i) {
      const uint64_t* q = pic.Rows[size_t(i)] - R;
      uint8_t* c = classes.data() + size_t(i) * width;
      for (int32_t x = 0; x < count + 2 * R; x += 8) {
        const __mmask8 there = __mmask8((1u << std::min(8, count + 2 * R - x)) - 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(c + x),
                         _mm512_maskz_cvtepi64_epi8(
                             0xFF, _mm512_maskz_srli_epi64(0xFF, _mm512_maskz_loadu_epi64(there, q + x), 56)));
      }
    }
    uint8_t* d = t.Row(y) + size_t(columns.First) * 3;
    for (int32_t x = 0; x < count; x += 64) {
      const int32_t n = std::min(64, count - x);
      __m512i c[pixels], same[pixels];
      int32_t m = 0;
#pragma GCC unroll 5
      for (int32_t i = 0; i < side; ++i)
#pragma GCC unroll 5
        for (int32_t dx = -half[i]; dx <= half[i]; ++dx)
          c[m++] = _mm512_loadu_si512(classes.data() + size_t(i) * width + size_t(R + x + dx));
#pragma GCC unroll 13
      for (int32_t j = 0; j < pixels; ++j) same[j] = ones;
#pragma GCC unroll 13
      for (int32_t j = 0; j < pixels; ++j)
#pragma GCC unroll 13
        for (int32_t k = j + 1; k < pixels; ++k) {
          const __mmask64 e = _mm512_cmpeq_epi8_mask(c[j], c[k]);
          same[j] = _mm512_mask_add_epi8(same[j], e, same[j], ones);
          same[k] = _mm512_mask_add_epi8(same[k], e, same[k], ones);
        }
      __m512i most = same[0];
#pragma GCC unroll 13
      for (int32_t j = 1; j < pixels; ++j) most = _mm512_max_epu8(most, same[j]);
      __m512i winner = _mm512_set1_epi8(char(0xFF));
#pragma GCC unroll 13
      for (int32_t j = 0; j < pixels; ++j)
        winner = _mm512_mask_min_epu8(winner, _mm512_cmpeq_epi8_mask(same[j], most), winner, c[j]);
      alignas(64) uint8_t winners[64], mosts[64];
      _mm512_store_si512(winners, winner);
      _mm512_store_si512(mosts, most);
      for (int32_t g = 0; g < n; g += 8) {
        const int32_t lanes = std::min(8, n - g);
        const __mmask8 there = __mmask8((1u << lanes) - 1);
        const __m512i k = _mm512_maskz_slli_epi64(
            0xFF, _mm512_maskz_cvtepu8_epi64(0xFF, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(winners + g))), 56);
        __m512i sum = _mm512_setzero_si512();
#pragma GCC unroll 5
        for (int32_t i = 0; i < side; ++i)
#pragma GCC unroll 5
          for (int32_t dx = -half[i]; dx <= half[i]; ++dx) {
            const __m512i w = _mm512_maskz_loadu_epi64(there, pic.Rows[size_t(i)] + x + g + dx);
            sum = _mm512_mask_add_epi64(sum, _mm512_cmplt_epu64_mask(_mm512_xor_si512(w, k), classOnly), sum, w);
          }
        OilLaneMeans(sum,
                     _mm512_maskz_cvtepu8_epi64(0xFF, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mosts + g))),
                     lanes, d + 3 * (x + g), inverses);
      }
    }
  }
}

#define KG_OIL_AVX2 __attribute__((target("avx2,bmi")))

// The counts of OilRowsAvx2 are keys: a class's count times 64 over 63 less its class, so that
// the highest key is the most frequent class, the lowest on a tie (a disc of at most
// OilSpreadPixels holds fewer than 1024 pixels). The keys of no pixels, for the classes of the
// J-th of 2 Vectors registers.
KG_OIL_AVX2 inline __m256i OilNoKeysAvx2(int32_t j) {
  const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm256_sub_epi16(_mm256_set1_epi16(int16_t(63 - 16 * j)), lane);
}

// The winner of the keys C into Best, its count into Most.
template <int32_t Vectors>
KG_OIL_AVX2 inline void OilWinnerAvx2(const __m256i* c, uint8_t& best, int32_t& most) {
  __m256i top = c[0];
  for (int32_t j = 1; j < 2 * Vectors; ++j) top = _mm256_max_epu16(top, c[j]);
  // The highest lane: the lowest of the complements.
  const __m128i m = _mm_max_epu16(_mm256_castsi256_si128(top), _mm256_extracti128_si256(top, 1));
  const int32_t key = 0xFFFF - (_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(m, _mm_set1_epi32(-1)))) & 0xFFFF);
  best = uint8_t(63 - (key & 63));
  most = key >> 6;
}

// The row of the table of the class of a pixel's word (over 2^50 it is the class times 64), the
// V-th 32 classes of it.
KG_OIL_AVX2 inline __m256i OilOneAvx2(const TOneHot& hot, uint64_t q, int32_t v) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(hot.B[0] + (q >> 50)) + v);
}

// The moves of a step in nibbles: row K holds a one in the low half of byte K of the classes
// below 32 (below 16 in 16 bytes, at 32), in the high half of the others, so that a load of half
// the one-hot row counts a pixel. Seven rows' moves stay within a nibble biased by 8.
struct alignas(64) TOilNibbles {
  uint8_t Of64[64][32], Of32[32][32];
};
const TOilNibbles& OilNibbles() {
  static const TOilNibbles table = [] {
    TOilNibbles h{};
    for (size_t k = 0; k < 64; ++k) h.Of64[k][k & 31] = k < 32 ? 0x01 : 0x10;
    for (size_t k = 0; k < 32; ++k) h.Of32[k][k & 15] = k < 16 ? 0x01 : 0x10;
    return h;
  }();
  return table;
}
constexpr int32_t OilNibbleRows = 7;

// The counts that Centres centres from X move by, in signed bytes, classes 0 to 31 in the first
// of each centre's registers: the counts of the pixels that come less those that leave the rows.
// Bytes of the nibble moves in 32 and in 16 lanes, with one body of the moves for both widths.
struct TOilBytes32 {
  __m256i V;
};
struct TOilBytes16 {
  __m128i V;
};
KG_OIL_AVX2 inline TOilBytes32 Fill(TOilBytes32, char b) { return {_mm256_set1_epi8(b)}; }
KG_OIL_AVX2 inline TOilBytes16 Fill(TOilBytes16, char b) { return {_mm_set1_epi8(b)}; }
KG_OIL_AVX2 inline TOilBytes32 Load(TOilBytes32, const uint8_t* p) {
  return {_mm256_load_si256(reinterpret_cast<const __m256i*>(p))};
}
KG_OIL_AVX2 inline TOilBytes16 Load(TOilBytes16, const uint8_t* p) {
  return {_mm_load_si128(reinterpret_cast<const __m128i*>(p))};
}
KG_OIL_AVX2 inline TOilBytes32 operator+(TOilBytes32 a, TOilBytes32 b) { return {_mm256_add_epi8(a.V, b.V)}; }
KG_OIL_AVX2 inline TOilBytes16 operator+(TOilBytes16 a, TOilBytes16 b) { return {_mm_add_epi8(a.V, b.V)}; }
KG_OIL_AVX2 inline TOilBytes32 operator-(TOilBytes32 a, TOilBytes32 b) { return {_mm256_sub_epi8(a.V, b.V)}; }
KG_OIL_AVX2 inline TOilBytes16 operator-(TOilBytes16 a, TOilBytes16 b) { return {_mm_sub_epi8(a.V, b.V)}; }
// The low nibbles of A and B's high ones.
KG_OIL_AVX2 inline TOilBytes32 Low(TOilBytes32 a) { return {_mm256_and_si256(a.V, _mm256_set1_epi8(0x0F))}; }
KG_OIL_AVX2 inline TOilBytes16 Low(TOilBytes16 a) { return {_mm_and_si128(a.V, _mm_set1_epi8(0x0F))}; }
KG_OIL_AVX2 inline TOilBytes32 High(TOilBytes32 a) { return Low(TOilBytes32{_mm256_srli_epi16(a.V, 4)}); }
KG_OIL_AVX2 inline TOilBytes16 High(TOilBytes16 a) { return Low(TOilBytes16{_mm_srli_epi16(a.V, 4)}); }

// The counts that Centres centres from X move by, in signed bytes of the classes of the low
// nibbles of the table's Rows into Lo and of the high ones into Hi: the counts of the pixels that
// come less those that leave the rows.
template <class Bytes, int32_t Centres>
KG_OIL_AVX2 inline void OilNibbleMoves(const uint8_t* rows, const uint8_t* const* leave, const uint8_t* const* come,
                                       int32_t side, int32_t x, Bytes (&lo)[Centres], Bytes (&hi)[Centres]) {
  const Bytes bias = Fill(Bytes{}, char(8 * ((side + OilNibbleRows - 1) / OilNibbleRows)));
#pragma GCC unroll 8
  for (int32_t j = 0; j < Centres; ++j) lo[j] = hi[j] = Fill(Bytes{}, 0) - bias;
  for (int32_t i0 = 0; i0 < side; i0 += OilNibbleRows) {
    Bytes n[Centres];
#pragma GCC unroll 8
    for (int32_t j = 0; j < Centres; ++j) n[j] = Fill(Bytes{}, char(0x88));
    for (int32_t i = i0; i < std::min(side, i0 + OilNibbleRows); ++i) {
      // The classes of the centres' pixels in one load each (the ring keeps the bytes read past a row).
      uint64_t a, b;
      std::memcpy(&a, leave[i] + x, 8);
      std::memcpy(&b, come[i] + x, 8);
#pragma GCC unroll 8
      for (int32_t j = 0; j < Centres; ++j)
        n[j] = n[j] + Load(Bytes{}, rows + size_t(uint8_t(b >> 8 * j)) * 8) -
               Load(Bytes{}, rows + size_t(uint8_t(a >> 8 * j)) * 8);
    }
#pragma GCC unroll 8
    for (int32_t j = 0; j < Centres; ++j) lo[j] = lo[j] + Low(n[j]), hi[j] = hi[j] + High(n[j]);
  }
}

// The counts that Centres centres from X move by in signed bytes, classes 0 to 31 in the first of
// each centre's registers.
template <int32_t Vectors, int32_t Centres>
KG_OIL_AVX2 inline void OilMovesAvx2(const TOilNibbles& nib, const uint8_t* const* leave, const uint8_t* const* come,
                                     int32_t side, int32_t x, __m256i (&moves)[Centres][Vectors]) {
  if constexpr (Vectors == 2) {
    TOilBytes32 lo[Centres], hi[Centres];
    OilNibbleMoves(nib.Of64[0], leave, come, side, x, lo, hi);
#pragma GCC unroll 8
    for (int32_t j = 0; j < Centres; ++j) moves[j][0] = lo[j].V, moves[j][1] = hi[j].V;
  } else {
    TOilBytes16 lo[Centres], hi[Centres];
    OilNibbleMoves(nib.Of32[0], leave, come, side, x, lo, hi);
#pragma GCC unroll 8
    for (int32_t j = 0; j < Centres; ++j) moves[j][0] = _mm256_set_m128i(hi[j].V, lo[j].V);
  }
}

// Counts in signed bytes added to the keys C.
template <int32_t Vectors>
KG_OIL_AVX2 inline void OilJoinAvx2(__m256i* c, const __m256i* bytes) {
  for (int32_t v = 0; v < Vectors; ++v) {
    c[2 * v] = _mm256_add_epi16(c[2 * v], _mm256_slli_epi16(_mm256_cvtepi8_epi16(_mm256_castsi256_si128(bytes[v])), 6));
    c[2 * v + 1] = _mm256_add_epi16(c[2 * v + 1],
                                    _mm256_slli_epi16(_mm256_cvtepi8_epi16(_mm256_extracti128_si256(bytes[v], 1)), 6));
  }
}

// The rows of a band for discs of at most OilSpreadPixels and up to 32 Vectors classes, with the
// counts in registers: Centres centres a step share the loads of the rows' pointers, each adding
// the table's rows of the classes that come and taking off those of the classes that leave into
// its own bytes (a step moves a class's count by at most a disc's height), which then join the
// 16-bit counts one centre after the other. No count is stored, so no search waits on the
// stores of the adds. The winners' colour sums come after each row.
template <int32_t Vectors, int32_t Centres>
KG_OIL_AVX2 void OilRowsAvx2(const TView& s, const TView& t, int32_t R, int32_t levels, int32_t y0, int32_t y1,
                             TOilColumns columns) {
  const TOneHot& hot = OneHot();
  const TOilNibbles& nib = OilNibbles();
  const uint64_t* inverses = OilInverses();
  TOilRing<uint64_t> pic(s, R, levels, y0, columns, true);
  const int32_t side = 2 * R + 1, count = columns.Count();
  std::vector<uint8_t> best(size_t(count) + 8);  // the means read eight at a time
  std::vector<int32_t> mosts(size_t(count) + Centres);
  for (int32_t y = y0; y <= y1; ++y) {
    pic.Move(y);
    __m256i c[2 * Vectors];
    for (int32_t j = 0; j < 2 * Vectors; ++j) c[j] = OilNoKeysAvx2(j);
    // The first disc a row at a time: a row's counts fit signed bytes.
    for (int32_t i = 0; i < side; ++i) {
      __m256i bytes[Vectors];
      for (int32_t v = 0; v < Vectors; ++v) bytes[v] = _mm256_setzero_si256();
      const int32_t half = pic.Half[size_t(i)];
      for (int32_t dx = -half; dx <= half; ++dx)
        for (int32_t v = 0; v < Vectors; ++v)
          bytes[v] = _mm256_add_epi8(bytes[v], OilOneAvx2(hot, pic.Rows[size_t(i)][dx], v));
      OilJoinAvx2<Vectors>(c, bytes);
    }
    OilWinnerAvx2<Vectors>(c, best[0], mosts[0]);
    const uint8_t *const *leave = pic.ClassLeave.data(), *const *come = pic.ClassCome.data();
    for (int32_t x = 1; x < count; x += Centres) {
      __m256i moves[Centres][Vectors];
      OilMovesAvx2<Vectors, Centres>(nib, leave, come, side, x, moves);
      for (int32_t j = 0; j < Centres && x + j < count; ++j) {
        OilJoinAvx2<Vectors>(c, moves[j]);
        OilWinnerAvx2<Vectors>(c, best[size_t(x + j)], mosts[size_t(x + j)]);
      }
    }
    VecAvx2Twice::OilWinnerMeans(pic, count, best.data(), mosts.data(), t.Row(y) + size_t(columns.First) * 3, inverses);
  }
}
#endif

}  // namespace

// Each row keeps brightness-class counts and colour sums of the disc as it slides along the row;
// the winning class is the most frequent one, the lowest class on a tie, so the result is the
// same whatever the rows were split into and whatever order the disc's pixels are counted in.
IS5_EXPORT void _is5_OilPaintRGB(const uint8_t* Source, int32_t Width, int32_t Height, int32_t SourceStride,
                                 uint8_t* Target, int32_t TargetStride, int32_t BrushSize, int32_t MaxDensity,
                                 uint32_t) {
  const TView s = View(Source, Width, Height, 3, SourceStride);
  const TView t = View(Target, Width, Height, 3, TargetStride);
  // Every pixel of Target is written below: no copy of Source first, no zeroed plane.
  if (!s.Valid() || !t.Base) return;
  const int32_t R = std::clamp(BrushSize, 1, std::max(Width, Height));
  const int32_t levels = MaxDensity >= 2 ? std::min(MaxDensity, 256) : 32;
  // Discs whose sums fit the 64-bit words take them in one add, with the counts in registers where
  // there are registers for them; for larger discs, measured on a photo, the winner kept through
  // the adds pays for few classes, counting once a step for the others.
  const bool spread = DiscArea(R) <= OilSpreadPixels;
  void (*rows)(const TView&, const TView&, int32_t, int32_t, int32_t, int32_t, TOilColumns) = spread ? &OilRowsSpread
                                                                                              : R * levels < 120
                                                                                                  ? &OilRowsTracked
                                                                                                  : &OilRowsCounted;
  int32_t ringBytes = 96 << 10;
#if defined(__x86_64__)
  // The counts in registers read the ring's class bytes, not its words: twice the strip (fewer
  // first discs and margins) measured faster. With AVX-512 too they beat counts of one-hot rows
  // added through masks (Oil Paint 1 on one core 1.77 -> 1.52 s).
  if (R <= 2 && VectorLevel_AtLeast(TVectorLevel::Avx512)) {
    rows = R == 1 ? &OilRowsSmall<1> : &OilRowsSmall<2>;
  } else if (spread && levels <= 64 && VectorLevel_AtLeast(TVectorLevel::Avx2)) {
    rows = levels <= 32 ? &OilRowsAvx2<1, 8> : &OilRowsAvx2<2, 4>;
    ringBytes *= 2;
  }
#endif
  // The rows in strips of columns whose ring of words stays in the core's own cache: a ring of the
  // whole width spilled from it, and the disc's loads waited on the shared cache.
  const int32_t side = 2 * R + 1, strip = std::max(64, ringBytes / (side * 8) - side);
  Bands(Height, int64_t(Width) * (4 * R + 2) * 4, [&](int32_t y0, int32_t y1) {
    for (int32_t x = 0; x < Width; x += strip) rows(s, t, R, levels, y0, y1, {x, std::min(Width, x + strip) - 1});
  });
}

namespace {

#if defined(__x86_64__)
#define KG_WIDE_TARGET __attribute__((target("avx512f")))
// Eight bytes as eight 32-bit lanes.
KG_WIDE_TARGET inline __m256i Eight(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// The block sums of Groups runs of eight lanes with a vector register per run: every lane still
// forms spatial times range, then adds weight times level and the weight, in the plain loop's
// order and without fused multiply-adds, so its sums are the plain loop's to the bit.
template <int32_t Groups>
KG_WIDE_TARGET void BilateralBlockWide(const TView& s, int32_t x, int32_t y, int32_t r, int32_t ya, int32_t yb,
                                       const double* spatial, const double* range, double* laneSums,
                                       double* laneWeights) {
  const int32_t bpp = s.Bpp, side = 2 * r + 1;
  // The weights of the 32 nearest levels sit in registers; a lane further away reads the table.
  const __m512d near0 = _mm512_loadu_pd(range), near1 = _mm512_loadu_pd(range + 8), near2 = _mm512_loadu_pd(range + 16),
                near3 = _mm512_loadu_pd(range + 24);
  const __m512i sixteen = _mm512_set1_epi64(16), thirtyTwo = _mm512_set1_epi64(32);
  __m256i centre[Groups];
  __m512d sums[Groups], weights[Groups];
  for (int32_t g = 0; g < Groups; ++g) {
    centre[g] = Eight(s.Row(y) + x * bpp + 8 * g);
    sums[g] = weights[g] = _mm512_setzero_pd();
  }
  for (int32_t wy = ya; wy <= yb; ++wy) {
    const uint8_t* row = s.Row(wy) + (x - r) * bpp;
    const double* place = spatial + size_t(wy - y + r) * size_t(side);
    for (int32_t dx = 0; dx < side; ++dx, row += bpp) {
      const __m512d k = _mm512_set1_pd(place[dx]);
#pragma GCC unroll 4
      for (int32_t g = 0; g < Groups; ++g) {
        const __m256i v = Eight(row + 8 * g);
        const __m256i d = _mm256_abs_epi32(_mm256_sub_epi32(v, centre[g]));
        const __m512i d64 = _mm512_maskz_cvtepu32_epi64(0xFF, d);
        __m512d level =
            _mm512_mask_blend_pd(_mm512_test_epi64_mask(d64, sixteen), _mm512_permutex2var_pd(near0, d64, near1),
                                 _mm512_permutex2var_pd(near2, d64, near3));
        const __mmask8 far = _mm512_cmpge_epu64_mask(d64, thirtyTwo);
        if (far) level = _mm512_mask_i32gather_pd(level, far, d, range, 8);
        const __m512d w = _mm512_mul_pd(k, level);
        sums[g] = _mm512_add_pd(sums[g], _mm512_mul_pd(w, _mm512_maskz_cvtepi32_pd(0xFF, v)));
        weights[g] = _mm512_add_pd(weights[g], w);
      }
    }
  }
  for (int32_t g = 0; g < Groups; ++g) {
    _mm512_storeu_pd(laneSums + 8 * g, sums[g]);
    _mm512_storeu_pd(laneWeights + 8 * g, weights[g]);
  }
}
#undef KG_WIDE_TARGET
#endif

// The bilateral sums of Source into Target for the channels in Bits: each pixel's value is the
// mean of its window, each neighbour weighed by its place and by its level's distance from the
// pixel's own (Spatial times Range, as one double product).
void BilateralRows(const TView& s, const TView& t, uint32_t bits, int32_t r, const std::vector<double>& spatial,
                   const std::vector<double>& range, double sigma) {
  if (BilateralSeparable(s, t, bits, r, spatial, sigma)) return;
  const int32_t bpp = s.Bpp, side = 2 * r + 1, Width = s.W, Height = s.H;
  // Block pixels whose window lies inside the row take their sums side by side, a lane per byte,
  // every lane adding its terms in the order of the plain loop below.
  constexpr int32_t Block = 8;
  const int32_t lanes = Block * bpp;
#if defined(__x86_64__)
  const bool wide = VectorLevel_AtLeast(TVectorLevel::Avx512);
#endif
  Bands(Height, int64_t(Width) * bpp * side * side, [&](int32_t y0, int32_t y1) {
    double laneSums[Block * 4], laneWeights[Block * 4];
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* out = t.Row(y);
      const uint8_t* own = s.Row(y);
      const int32_t ya = std::max(0, y - r), yb = std::min(Height - 1, y + r);
      auto plain = [&](int32_t x) {
        for (int32_t c = 0; c < bpp; ++c) {
          if (!(bits & (1u << c))) continue;
          const int32_t centre = own[x * bpp + c];
          double sum = 0, weights = 0;
          for (int32_t wy = ya; wy <= yb; ++wy) {
            const uint8_t* row = s.Row(wy);
            for (int32_t wx = std::max(0, x - r); wx <= std::min(Width - 1, x + r); ++wx) {
              const int32_t v = row[wx * bpp + c];
              const double k = spatial[size_t(wy - y + r) * size_t(side) + size_t(wx - x + r)] *
                               range[size_t(std::abs(v - centre))];
              sum += k * v;
              weights += k;
            }
          }
          out[x * bpp + c] = Clamp8(sum / weights);
        }
      };
      int32_t x = 0;
      for (; x < std::min(r, Width); ++x) plain(x);
      for (; x + Block - 1 + r <= Width - 1; x += Block) {
#if defined(__x86_64__)
        if (wide) {
          if (bpp == 1)
            BilateralBlockWide<1>(s, x, y, r, ya, yb, spatial.data(), range.data(), laneSums, laneWeights);
          else if (bpp == 3)
            BilateralBlockWide<3>(s, x, y, r, ya, yb, spatial.data(), range.data(), laneSums, laneWeights);
          else
            BilateralBlockWide<4>(s, x, y, r, ya, yb, spatial.data(), range.data(), laneSums, laneWeights);
          for (int32_t l = 0; l < lanes; ++l)
            if (bits & (1u << (l % bpp))) out[x * bpp + l] = Clamp8(laneSums[l] / laneWeights[l]);
          continue;
        }
#endif
        const uint8_t* centre = own + x * bpp;
        std::fill(laneSums, laneSums + lanes, 0.0);
        std::fill(laneWeights, laneWeights + lanes, 0.0);
        for (int32_t wy = ya; wy <= yb; ++wy) {
          const uint8_t* row = s.Row(wy) + (x - r) * bpp;
          const double* place = spatial.data() + size_t(wy - y + r) * size_t(side);
          for (int32_t dx = 0; dx < side; ++dx, row += bpp) {
            const double k = place[dx];
            for (int32_t l = 0; l < lanes; ++l) {
              const int32_t v = row[l];
              const double w = k * range[size_t(std::abs(v - centre[l]))];
              laneSums[l] += w * v;
              laneWeights[l] += w;
            }
          }
        }
        for (int32_t l = 0; l < lanes; ++l)
          if (bits & (1u << (l % bpp))) out[x * bpp + l] = Clamp8(laneSums[l] / laneWeights[l]);
      }
      for (; x < Width; ++x) plain(x);
    }
  });
}

// Whether every pixel's colour bytes are equal (a grey picture in a colour layout).
bool GreyColours(const TView& s) {
  if (s.Bpp < 3) return false;
  std::atomic<bool> grey{true};
  Bands(s.H, int64_t(s.W) * s.Bpp, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1 && grey.load(std::memory_order_relaxed); ++y) {
      const uint8_t* p = s.Row(y);
      bool same = true;
      for (int32_t x = 0; x < s.W; ++x, p += s.Bpp) same &= p[0] == p[1] && p[1] == p[2];
      if (!same) grey.store(false, std::memory_order_relaxed);
    }
  });
  return grey.load();
}

}  // namespace

IS5_EXPORT void _is5_BilateralFilterImage(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                          int32_t SourceStride, uint8_t* Target, int32_t TargetStride,
                                          int32_t FilterSize, int32_t FilterType, double Sigma, uint32_t Flags) {
  const TView s = View(Source, Width, Height, BytesPerPixel, SourceStride);
  const TView t = View(Target, Width, Height, BytesPerPixel, TargetStride);
  uint32_t bits;
  if (!Prepare(s, t, Flags, bits)) return;
  const int32_t r = std::min(FilterSize, std::max(Width, Height));
  if (r < 1 || !(Sigma > 0)) return;
  const int32_t bpp = BytesPerPixel, side = 2 * r + 1;
  const double spatialSigma = std::max(1.0, r / 2.0);
  std::vector<double> spatial(size_t(side) * size_t(side));
  for (int32_t dy = -r; dy <= r; ++dy)
    for (int32_t dx = -r; dx <= r; ++dx)
      spatial[size_t(dy + r) * size_t(side) + size_t(dx + r)] =
          FilterType == 0 ? std::exp(-(dx * dx + dy * dy) / (2 * spatialSigma * spatialSigma)) : 1.0;
  std::vector<double> range(256);
  for (int32_t d = 0; d < 256; ++d) range[size_t(d)] = std::exp(-(d * d) / (2 * Sigma * Sigma));
  if ((bits & ~7u) != 0 || !GreyColours(s)) {
    BilateralRows(s, t, bits, r, spatial, range, Sigma);
    return;
  }
  // A grey picture: every colour channel has the same sums, so one is made and copied.
  std::vector<uint8_t> grey(size_t(Width) * size_t(Height)), result(grey.size());
  const TView g = View(grey.data(), Width, Height, 1, Width), o = View(result.data(), Width, Height, 1, Width);
  Bands(Height, int64_t(Width) * bpp, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      const uint8_t* p = s.Row(y);
      uint8_t* q = g.Row(y);
      for (int32_t x = 0; x < Width; ++x) q[x] = p[x * bpp];
    }
  });
  BilateralRows(g, o, 1, r, spatial, range, Sigma);
  Bands(Height, int64_t(Width) * bpp, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      const uint8_t* q = o.Row(y);
      uint8_t* d = t.Row(y);
      for (int32_t x = 0; x < Width; ++x)
        for (int32_t c = 0; c < 3; ++c)
          if (bits & (1u << c)) d[x * bpp + c] = q[x];
    }
  });
}

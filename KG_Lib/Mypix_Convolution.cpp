// Neighbourhood filters of the pixel effects: 3x3 convolutions, softening and sharpening, blur,
// rank filters and noise reductions. Pixels are B, G, R; neighbours are read from an unchanged copy
// unless an operation says otherwise.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "KG_Lib/BEMask.h"
#include "KG_Lib/GBlur.h"
#include "KG_Lib/Mypix.h"
#include "KG_Lib/Mypix_Rows.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/VectorLevel.h"

namespace {

// Mode 0 of Convolve3x3 on the bytes of one row of inner pixels: each byte the kernel's sum over
// its channel's 3 x 3 bytes (the neighbours 3 bytes apart), divided by 2^Shift, limited to a
// byte. A shift rounds a negative sum down where the division truncates it, but either way it
// ends at 0. Above, Row and Below point at the first inner pixel's bytes. A plain function with
// restricted pointers, so that it goes in vectors (the file builds at -O3).
void ConvolveRowByShift(const uint8_t* __restrict above, const uint8_t* __restrict row, const uint8_t* __restrict below,
                        uint8_t* __restrict out, int32_t bytes, const std::array<int32_t, 9>& kernel, int32_t shift) {
  const int32_t k0 = kernel[0], k1 = kernel[1], k2 = kernel[2], k3 = kernel[3], k4 = kernel[4], k5 = kernel[5],
                k6 = kernel[6], k7 = kernel[7], k8 = kernel[8];
  for (int32_t i = 0; i < bytes; ++i) {
    const int32_t sum = k0 * above[i - 3] + k1 * above[i] + k2 * above[i + 3] + k3 * row[i - 3] + k4 * row[i] +
                        k5 * row[i + 3] + k6 * below[i - 3] + k7 * below[i] + k8 * below[i + 3];
    out[i] = uint8_t(std::clamp(sum >> shift, 0, 255));
  }
}

}  // namespace

void Tmypix::Convolve3x3(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         const std::array<int32_t, 9>& Kernel, int32_t Divisor, int32_t Mode) const {
  Bitmap.SetPixelFormat(pf24bit);
  const TPixlibSpan s = Pixlib_Span24(Bitmap, x1, y1, x2, y2);
  // Without an inner pixel there is nothing to compute, and the ring copies would reach outside.
  if (s.X2 - s.X1 < 3 || s.Y2 - s.Y1 < 3) return;
  // A divisor of 0 counts as 1: the quotient would be undefined.
  const int32_t div = Divisor == 0 ? 1 : Divisor;

  // Reads come from an unchanged copy of the rectangle's rows.
  const int32_t w = s.X2 - s.X1, h = s.Y2 - s.Y1;
  // Every byte of it is copied in before it is read, so it is not cleared first.
  const TbeScratchBuffer copyBuffer(size_t(w) * size_t(h) * 3);
  uint8_t* const copy = copyBuffer.Data();
  BE_ParallelRows(0, h - 1, int64_t(w) * 6, [&](int32_t ya, int32_t yb) {
    for (int32_t y = ya; y <= yb; ++y)
      std::memcpy(copy + size_t(y) * size_t(w) * 3, Bitmap.ScanLine(s.Y1 + y) + size_t(s.X1) * 3, size_t(w) * 3);
  });
  auto sample = [&](int32_t x, int32_t y, int32_t c) { return int32_t(copy[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)]); };

  // The plain sum over a divisor of a power of two: whole rows of bytes at a time.
  const int32_t shift = div > 0 && (div & (div - 1)) == 0 ? std::countr_zero(uint32_t(div)) : -1;
  if (Mode != 1 && shift >= 0) {
    BE_ParallelRows(1, h - 2, int64_t(w) * 3 * 9, [&](int32_t ya, int32_t yb) {
      for (int32_t y = ya; y <= yb; ++y) {
        const uint8_t* row = copy + (size_t(y) * size_t(w) + 1) * 3;
        ConvolveRowByShift(row - size_t(w) * 3, row, row + size_t(w) * 3,
                           Bitmap.ScanLine(s.Y1 + y) + size_t(s.X1 + 1) * 3, (w - 2) * 3, Kernel, shift);
      }
    });
  } else {
    BE_ParallelRows(1, h - 2, int64_t(w) * 3 * 9, [&](int32_t ya, int32_t yb) {
      for (int32_t y = ya; y <= yb; ++y) {
        uint8_t* p = Bitmap.ScanLine(s.Y1 + y) + size_t(s.X1 + 1) * 3;
        for (int32_t x = 1; x < w - 1; ++x, p += 3)
          for (int32_t c = 0; c < 3; ++c) {
            int32_t v[9];
            for (int32_t j = 0; j < 9; ++j) v[j] = sample(x - 1 + j % 3, y - 1 + j / 3, c);
            int32_t out;
            if (Mode == 1) {
              const int32_t centre = Kernel[4] * v[4];
              int32_t diffs[8];
              int32_t n = 0;
              for (int32_t j = 0; j < 9; ++j)
                if (j != 4) diffs[n++] = std::abs(Kernel[size_t(j)] * v[j] - centre);
              out = MyMath_MinInteger(diffs, 7) / div;
            } else {
              int32_t sum = 0;
              for (int32_t j = 0; j < 9; ++j) sum += Kernel[size_t(j)] * v[j];
              out = sum / div;
            }
            p[c] = uint8_t(Pixlib_Clamp(out));
          }
      }
    });
  }

  // The ring: outer columns, then outer rows (which carry the corners along).
  for (int32_t y = s.Y1; y < s.Y2; ++y) {
    uint8_t* row = Bitmap.ScanLine(y);
    std::memcpy(row + size_t(s.X1) * 3, row + size_t(s.X1 + 1) * 3, 3);
    std::memcpy(row + size_t(s.X2 - 1) * 3, row + size_t(s.X2 - 2) * 3, 3);
  }
  const size_t bytes = size_t(w) * 3;
  std::memcpy(Bitmap.ScanLine(s.Y1) + size_t(s.X1) * 3, Bitmap.ScanLine(s.Y1 + 1) + size_t(s.X1) * 3, bytes);
  std::memcpy(Bitmap.ScanLine(s.Y2 - 1) + size_t(s.X1) * 3, Bitmap.ScanLine(s.Y2 - 2) + size_t(s.X1) * 3, bytes);
}

namespace {

using ext = long double;

// The rectangle cut out of the picture into a new one of the same pixel format (an 8-bit one
// with the picture's palette); false when nothing of it lies inside.
bool CutOut(const TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TBitmap& out) {
  const int32_t bits = b.BitsPerPixel();
  if (bits % 8 != 0) return false;
  const size_t bpp = size_t(bits / 8);
  x1 = std::max(0, x1);
  y1 = std::max(0, y1);
  x2 = std::min(x2, b.Width());
  y2 = std::min(y2, b.Height());
  if (x2 <= x1 || y2 <= y1) return false;
  out.SetPixelFormat(b.PixelFormat());
  if (b.PixelFormat() == pf8bit) out.SetPalette(b.Palette());
  out.SetSize(x2 - x1, y2 - y1);
  BE_ParallelRows(y1, y2 - 1, int64_t(x2 - x1) * int64_t(bpp) * 2, [&](int32_t ya, int32_t yb) {
    for (int32_t y = ya; y <= yb; ++y)
      std::memcpy(out.ScanLine(y - y1), b.ScanLine(y) + size_t(x1) * bpp, size_t(x2 - x1) * bpp);
  });
  return true;
}

// The inner pixels of the rectangle (x1 < x < x2 - 1, y1 < y < y2 - 1), limited to the picture:
// Body(p, x, y) with p at the pixel's blue byte. Their neighbours then always lie inside.
template <class Body>
void ForInner(TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Body&& body) {
  const TPixlibSpan s = Pixlib_Span24(b, x1, y1, x2, y2);
  Pixlib_ForEach24XY(b, s.X1 + 1, s.Y1 + 1, s.X2 - 1, s.Y2 - 1, body);
}

// ForInner with the rows in bands on several threads, for bodies that read no pixel another
// body writes.
template <class Body>
void ForInnerBands(TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Body&& body) {
  const TPixlibSpan s = Pixlib_Span24(b, x1, y1, x2, y2);
  Pixlib_ForEach24XYBands(b, s.X1 + 1, s.Y1 + 1, s.X2 - 1, s.Y2 - 1, body);
}

// Runs Row(y, from, to) over the columns [from, to) of every row ya..yb - 1, for an in-place pass
// in which a pixel reads the new values of the row above (up to x + 1) and of its left neighbour,
// and the old ones right of and below it: every pixel sees what the plain row order shows it.
// Pixels of one x + 2 y are independent, so the work goes in tiles slanted along that line (a
// band of rows, each row's columns shifted two to the left of the row above). A tile needs the
// one to its left and the one above and to the right; the workers take the tiles in the order
// of the waves those make and wait only for a tile's two, so no wave waits for the slowest of
// the one before. A worker waits only for tiles taken before its own, which always progress.
// Tile(top, count, from, to) runs rows top .. top + count - 1 of a tile, row top + r over the
// columns [from[r], to[r]) (none when from[r] >= to[r]), in row order.
constexpr int32_t TileH = 32, TileW = 256;
template <class TileFn>
void SlantedTiles(int32_t xa, int32_t xb, int32_t ya, int32_t yb, int64_t costPerRow, TileFn&& tile) {
  if (xb <= xa || yb <= ya) return;
  // TileW must be at least 2 TileH, so that a tile never reaches past the next one of the band above.
  const int32_t bands = (yb - ya + TileH - 1) / TileH;
  const int32_t columns = (xb - xa + 2 * (TileH - 1) + TileW - 1) / TileW;
  // Tile (i, j) is in wave 2 i + j; the tiles in the order of their waves.
  std::vector<int32_t> order;
  order.reserve(size_t(bands) * size_t(columns));
  for (int32_t wave = 0; wave < 2 * (bands - 1) + columns; ++wave)
    for (int32_t i = std::max(0, (wave - columns + 2) / 2); i <= std::min(bands - 1, wave / 2); ++i)
      if (wave - 2 * i < columns) order.push_back(i * columns + wave - 2 * i);
  std::vector<std::atomic<int32_t>> done(order.size());
  auto await = [&](int32_t i, int32_t j) {
    if (i < 0 || j < 0) return;
    std::atomic<int32_t>& d = done[size_t(i * columns + std::min(j, columns - 1))];
    // A short spin, then sleep: a busy wait would take a core from the tile it waits for when the
    // machine has more work than cores.
    for (int32_t spin = 0; spin < 256; ++spin)
      if (d.load(std::memory_order_acquire)) return;
    while (!d.load(std::memory_order_acquire)) d.wait(0, std::memory_order_acquire);
  };
  std::atomic<size_t> next{0};
  BE_ParallelRows(ya, yb - 1, costPerRow, [&](int32_t, int32_t) {
    for (size_t k; (k = next.fetch_add(1)) < order.size();) {
      const int32_t i = order[k] / columns, j = order[k] % columns;
      await(i, j - 1);
      await(i - 1, j + 1);
      const int32_t top = ya + i * TileH, count = std::min(yb - top, TileH);
      int32_t from[TileH], to[TileH];
      for (int32_t r = 0; r < count; ++r) {
        from[r] = std::max(xa, xa + j * TileW - 2 * r);
        to[r] = std::min(xb, xa + (j + 1) * TileW - 2 * r);
      }
      tile(top, count, from, to);
      done[size_t(order[k])].store(1, std::memory_order_release);
      done[size_t(order[k])].notify_all();
    }
  });
}

// The nine samples of channel c around (x, y) in row order.
inline void Neighbourhood(const TBitmap& b, int32_t x, int32_t y, int32_t c, int32_t v[9]) {
  for (int32_t j = 0; j < 3; ++j) {
    const uint8_t* row = b.ScanLine(y - 1 + j) + size_t(x - 1) * 3 + size_t(c);
    v[3 * j] = row[0];
    v[3 * j + 1] = row[3];
    v[3 * j + 2] = row[6];
  }
}

inline int32_t Gray3(const uint8_t* p) { return (p[0] + p[1] + p[2]) / 3; }

// The rank filter's steps on one byte or on 16 bytes at a time: the same minimum and maximum
// of each byte either way.
inline uint8_t Lo(uint8_t a, uint8_t b) { return std::min(a, b); }
inline uint8_t Hi(uint8_t a, uint8_t b) { return std::max(a, b); }
inline uint8_t LoadBytes(const uint8_t* p, uint8_t) { return *p; }
inline void StoreBytes(uint8_t* p, uint8_t v) { *p = v; }
#if defined(__SSE2__)
inline __m128i Lo(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
inline __m128i Hi(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
inline __m128i LoadBytes(const uint8_t* p, __m128i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void StoreBytes(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
using TRankVector = __m128i;
#else
using TRankVector = uint8_t;
#endif
template <class T>
T Mid(T a, T b, T e) {
  return Hi(Lo(a, b), Lo(Hi(a, b), e));
}
template <class T>
T Least(T a, T b, T e) {
  return Lo(Lo(a, b), e);
}
template <class T>
T Most(T a, T b, T e) {
  return Hi(Hi(a, b), e);
}

// Calls Step(T(), j) for j = From, step sizeof(T), over whole vectors, then byte by byte up to Count.
template <class Step>
void RankBytes(size_t count, Step&& step, size_t from = 0) {
  size_t j = from;
  for (; j + sizeof(TRankVector) <= count; j += sizeof(TRankVector)) step(TRankVector(), j);
  for (; j < count; ++j) step(uint8_t(), j);
}

#if defined(__x86_64__)
// The two steps of TRankRows::Rank 32 bytes at a time where the processor has AVX2, the same
// minimum and maximum of each byte; they return how far they went.
__attribute__((target("avx2"))) inline __m256i WideAt(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) size_t SortColumnsWide(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                                                       uint8_t* l, uint8_t* m, uint8_t* h, size_t count) {
  size_t j = 0;
  for (; j + 32 <= count; j += 32) {
    const __m256i a = WideAt(r0 + j), b = WideAt(r1 + j), e = WideAt(r2 + j);
    const __m256i lo = _mm256_min_epu8(a, b), hi = _mm256_max_epu8(a, b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(l + j), _mm256_min_epu8(lo, e));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(h + j), _mm256_max_epu8(hi, e));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(m + j), _mm256_max_epu8(lo, _mm256_min_epu8(hi, e)));
  }
  return j;
}

__attribute__((target("avx2"))) size_t RankColumnsWide(int32_t kind, const uint8_t* l, const uint8_t* m,
                                                       const uint8_t* h, uint8_t* o, size_t count) {
  size_t j = 0;
  for (; j + 32 <= count; j += 32) {
    const __m256i least = _mm256_min_epu8(_mm256_min_epu8(WideAt(l + j), WideAt(l + j + 3)), WideAt(l + j + 6));
    const __m256i most = _mm256_max_epu8(_mm256_max_epu8(WideAt(h + j), WideAt(h + j + 3)), WideAt(h + j + 6));
    __m256i v = kind == 1 ? least : most;
    if (kind != 1 && kind != 2) {
      const __m256i most_least = _mm256_max_epu8(_mm256_max_epu8(WideAt(l + j), WideAt(l + j + 3)), WideAt(l + j + 6));
      const __m256i least_most = _mm256_min_epu8(_mm256_min_epu8(WideAt(h + j), WideAt(h + j + 3)), WideAt(h + j + 6));
      const __m256i a = WideAt(m + j), b = WideAt(m + j + 3), e = WideAt(m + j + 6);
      const __m256i mid = _mm256_max_epu8(_mm256_min_epu8(a, b), _mm256_min_epu8(_mm256_max_epu8(a, b), e));
      v = _mm256_max_epu8(_mm256_min_epu8(most_least, mid),
                          _mm256_min_epu8(_mm256_max_epu8(most_least, mid), least_most));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + j), v);
  }
  return j;
}

#endif

// The 3x3 rank filter of one row, Bytes bytes of three rows (pixels of three bytes) giving
// Bytes - 6 results: each column's three bytes sorted once (least, middle, greatest); the median
// of the nine is the middle of the greatest least, the middle middle and the least greatest.
// Whole rows of bytes at a time, 16 bytes a step.
class TRankRows {
 public:
  explicit TRankRows(size_t bytes) : Bytes(bytes), Lo(bytes), Md(bytes), Hi(bytes) {}

  // Kind 0: median, 1: least, 2: greatest.
  void Rank(int32_t kind, const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* o) {
    uint8_t* l = Lo.data();
    uint8_t* m = Md.data();
    uint8_t* h = Hi.data();
    size_t sorted = 0, ranked = 0;
#if defined(__x86_64__)
    if (HasAvx2()) sorted = SortColumnsWide(r0, r1, r2, l, m, h, Bytes);
#endif
    RankBytes(
        Bytes,
        [&](auto t, size_t j) {
          const auto a = LoadBytes(r0 + j, t), b = LoadBytes(r1 + j, t), e = LoadBytes(r2 + j, t);
          StoreBytes(l + j, Least(a, b, e));
          StoreBytes(h + j, Most(a, b, e));
          StoreBytes(m + j, Mid(a, b, e));
        },
        sorted);
#if defined(__x86_64__)
    if (HasAvx2()) ranked = RankColumnsWide(kind, l, m, h, o, Bytes - 6);
#endif
    RankBytes(
        Bytes - 6,
        [&](auto t, size_t j) {
          if (kind == 1) {
            StoreBytes(o + j, Least(LoadBytes(l + j, t), LoadBytes(l + j + 3, t), LoadBytes(l + j + 6, t)));
          } else if (kind == 2) {
            StoreBytes(o + j, Most(LoadBytes(h + j, t), LoadBytes(h + j + 3, t), LoadBytes(h + j + 6, t)));
          } else {
            StoreBytes(o + j, Mid(Most(LoadBytes(l + j, t), LoadBytes(l + j + 3, t), LoadBytes(l + j + 6, t)),
                                  Mid(LoadBytes(m + j, t), LoadBytes(m + j + 3, t), LoadBytes(m + j + 6, t)),
                                  Least(LoadBytes(h + j, t), LoadBytes(h + j + 3, t), LoadBytes(h + j + 6, t))));
          }
        },
        ranked);
  }

 private:
  size_t Bytes;
  std::vector<uint8_t> Lo, Md, Hi;
};

}  // namespace

void Tmypix::ConvolveSpot(TBitmap& Target, TBitmap& Source, TRect ClipRect, const std::array<int32_t, 9>& Kernel,
                          int32_t Divisor, int32_t X, int32_t Y, int32_t Radius) const {
  const size_t bpp = Source.PixelFormat() == pf32bit ? 4 : 3;
  // Rows and columns both pictures hold, so no sample or write leaves either of them.
  const int32_t h = std::min(Source.Height(), Target.Height());
  const int32_t w = std::min({Source.Width(), Target.Width(), int32_t(Source.BytesPerLine() / int32_t(bpp)),
                              int32_t(Target.BytesPerLine() / int32_t(bpp))});
  const int32_t top = std::max({Y - Radius, ClipRect.Top, 0}), bottom = std::min({Y + Radius + 1, ClipRect.Bottom, h});
  const int32_t left = std::max({X - Radius, ClipRect.Left, 1}), right = std::min({X + Radius + 1, ClipRect.Right, w - 1});
  for (int32_t y = top; y < bottom; ++y) {
    const uint8_t* rows[3] = {Source.ScanLine(y == 0 ? y : y - 1), Source.ScanLine(y),
                              Source.ScanLine(y + 1 >= Source.Height() ? y : y + 1)};
    uint8_t* t = Target.ScanLine(y);
    for (int32_t x = left; x < right; ++x)
      for (size_t c = 0; c < 3; ++c) {
        auto at = [&](int r, int32_t xx) { return int32_t(rows[r][size_t(xx) * bpp + c]); };
        t[size_t(x) * bpp + c] = uint8_t(Kernel3x3Value(Kernel, Divisor, at(0, x - 1), at(0, x), at(0, x + 1), at(1, x - 1),
                                                        at(1, x), at(1, x + 1), at(2, x - 1), at(2, x), at(2, x + 1)));
      }
  }
}

void Tmypix::Soften(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Amount) const {
  TBitmap t;
  Bitmap.SetPixelFormat(pf24bit);
  if (!CutOut(Bitmap, x1, y1, x2, y2, t)) return;
  Convolve3x3(t, 0, 0, t.Width(), t.Height(), {1, 1, 1, 1, 0, 1, 1, 1, 1}, 8, 0);
  BlendBitmapKeep(0, t, Bitmap, x1, y1, x1, y1, x2, y2, (100 - Amount) / 100.0);
}

void Tmypix::AdaptiveSharpen(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Base,
                             double Factor) const {
  TBitmap t;
  Bitmap.SetPixelFormat(pf24bit);
  if (!CutOut(Bitmap, x1, y1, x2, y2, t)) return;
  Convolve3x3(t, 0, 0, t.Width(), t.Height(), {-1, -1, -1, -1, 12, -1, -1, -1, -1}, 4, 0);
  // The sharpened share by how far a pixel's grey stands from its eight neighbours' mean.
  int32_t amountOf[256];
  for (int32_t d = 0; d < 256; ++d) amountOf[d] = int32_t(std::min<int64_t>(255, Round(Base + ext(d) * Factor / 30)));
  // Reads the picture, writes the copy: the inner pixels in row bands, each band with the greys
  // of three rows at hand (the row above, its own and the one below).
  const TPixlibSpan s = Pixlib_Span24(Bitmap, x1, y1, x2, y2);
  const int32_t xa = s.X1 + 1, xb = s.X2 - 1;
  if (xb <= xa || s.Y2 - s.Y1 < 3) {
    Pixlib_DrawAt(Bitmap, t, x1, y1);
    return;
  }
  BE_ParallelRows(s.Y1 + 1, s.Y2 - 2, int64_t(xb - xa) * 3 * 8, [&](int32_t ya, int32_t yb) {
    const size_t n = size_t(xb - xa + 2);  // the columns xa - 1 .. xb
    std::vector<int32_t> greys(3 * n);
    auto greyRow = [&](int32_t y) {
      int32_t* g = greys.data() + size_t(y % 3) * n;
      const uint8_t* p = Bitmap.ScanLine(y) + size_t(xa - 1) * 3;
      for (size_t i = 0; i < n; ++i, p += 3) g[i] = Gray3(p);
    };
    greyRow(ya - 1);
    greyRow(ya);
    for (int32_t y = ya; y <= yb; ++y) {
      greyRow(y + 1);
      const int32_t* up = greys.data() + size_t((y - 1) % 3) * n;
      const int32_t* mid = greys.data() + size_t(y % 3) * n;
      const int32_t* down = greys.data() + size_t((y + 1) % 3) * n;
      const uint8_t* p = Bitmap.ScanLine(y) + size_t(xa) * 3;
      uint8_t* q = t.ScanLine(y - y1) + size_t(xa - x1) * 3;
      for (size_t i = 1; i + 1 < n; ++i, p += 3, q += 3) {
        const int32_t sum =
            up[i - 1] + up[i] + up[i + 1] + mid[i - 1] + mid[i + 1] + down[i - 1] + down[i] + down[i + 1];
        const int32_t a = amountOf[std::abs(mid[i] - (sum >> 3))];
        for (int c = 0; c < 3; ++c) q[c] = Pixlib_Byte(((255 - a) * p[c] + a * q[c]) / 255);
      }
    }
  });
  Pixlib_DrawAt(Bitmap, t, x1, y1);
}

void Tmypix::GaussianBlur(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double Radius) const {
  if (x1 == 0 && y1 == 0 && x2 == Bitmap.Width() && y2 == Bitmap.Height()) {
    GBlur_GaussianBlur(Bitmap, Radius);
    return;
  }
  // Pixels outside the rectangle must not enter the blur.
  TBitmap t;
  if (!CutOut(Bitmap, x1, y1, x2, y2, t)) return;
  if (t.PixelFormat() == pf8bit) SetGrayPalette(t);
  GBlur_GaussianBlur(t, Radius);
  Pixlib_DrawAt(Bitmap, t, std::max(0, x1), std::max(0, y1));
}

void Tmypix::RankFilter3x3(int32_t Kind, int32_t Opacity, TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2,
                           int32_t y2) const {
  if (Kind < -1 || Kind > 2) return;
  TBitmap c;
  Bitmap.SetPixelFormat(pf24bit);
  c.Assign(Bitmap);
  // The inner pixels, as ForInner visits them.
  const TPixlibSpan s = Pixlib_Span24(Bitmap, x1, y1, x2, y2);
  const int32_t xa = s.X1 + 1, xb = s.X2 - 1, ya = s.Y1 + 1, yb = s.Y2 - 1;
  if (xb <= xa || yb <= ya) return;
  const size_t first = size_t(xa - 1) * 3, bytes = size_t(xb - xa + 2) * 3, n = size_t(xb - xa) * 3;
  BE_ParallelRows(ya, yb - 1, int64_t(bytes) * 8, [&](int32_t from, int32_t to) {
    TRankRows t(bytes);
    std::vector<uint8_t> out(n);
    uint8_t* o = out.data();
    for (int32_t y = from; y <= to; ++y) {
      t.Rank(Kind, c.ScanLine(y - 1) + first, c.ScanLine(y) + first, c.ScanLine(y + 1) + first, o);
      uint8_t* p = Bitmap.ScanLine(y) + size_t(xa) * 3;
      // At full opacity the blend of mode 0 is the median itself.
      if (Opacity >= 100)
        std::memcpy(p, o, n);
      else
        for (size_t j = 0; j < n; j += 3, p += 3)
          Pixlib_BlendOver(*this, 0, 100 - Opacity, o[j + 2], o[j + 1], o[j], p);
    }
  });
}

namespace {

// The smoothed copy of the picture that the noise reduction mixes in, by Type, and the strength
// of the mix (0 for an unknown type, with nothing made).
int32_t SmoothForNoise(const Tmypix& pix, TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t type,
                       TBitmap& t) {
  if (type < 0 || type > 3) return 0;
  const ext wh = ext(b.Width()) + b.Height();
  Pixlib_Copy24(t, b);
  switch (type) {
    case 0: pix.GaussianBlur(t, x1, y1, x2, y2, double(std::min(wh * 3.2L / 2400 + 2, 7.0L))); return 25;
    case 1:
      pix.Soften(t, x1, y1, x2, y2, 15);
      pix.RankFilter3x3(0, 60, t, x1, y1, x2, y2);
      return 6;
    case 2:
      pix.GaussianBlur(t, x1, y1, x2, y2, double(std::min(wh / 2800, 1.0L)));
      pix.RankFilter3x3(0, 53, t, x1, y1, x2, y2);
      return 3;
    default:
      pix.RankFilter3x3(0, 40, t, x1, y1, x2, y2);
      pix.GaussianBlur(t, x1, y1, x2, y2, double(std::min(wh / 2800, 0.72L)));
      pix.RankFilter3x3(0, 60, t, x1, y1, x2, y2);
      return 5;
  }
}

// One row of the noise reduction's mix, bytes [From, To) in row order (see MixNoise).
void MixRow(const TBitmap& old, TBitmap& out, const TBitmap& smooth, int32_t k, int32_t y, size_t from, size_t to) {
  const uint8_t* up = out.ScanLine(y - 1);
  uint8_t* p = out.ScanLine(y);
  const uint8_t* o = old.ScanLine(y);
  const uint8_t* down = old.ScanLine(y + 1);
  const uint8_t* s = smooth.ScanLine(y);
  for (size_t i = from; i < to; ++i) {
    const int32_t sum = up[i - 3] + up[i] + up[i + 3] + p[i - 3] + o[i + 3] + down[i - 3] + down[i] + down[i + 3];
    const int32_t c = o[i], v = s[i];
    const int32_t f = std::max<int32_t>(255 - std::abs(c - (sum >> 3)) * k, 0);
    p[i] = uint8_t(uint32_t((255 - f) * c + f * v) / 255);
  }
}

#if defined(__SSE2__)
// Columns [0, Slots) of eight rows of bytes (Stride apart, Slots a multiple of 16) into Slots
// slots of Width 16-bit values, row l at Table[slot x Width + l]; each store writes 8 values.
void TransposeEight(const uint8_t* r, size_t stride, uint16_t* table, size_t width) {
  const __m128i zero = _mm_setzero_si128();
  for (size_t s = 0; s < stride; s += 16) {
    __m128i a[8], t[8], q[8];
    for (size_t l = 0; l < 8; ++l) a[l] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + l * stride + s));
    for (size_t l = 0; l < 8; l += 2) {
      t[l] = _mm_unpacklo_epi8(a[l], a[l + 1]);      // rows l, l + 1 of columns 0..7
      t[l + 1] = _mm_unpackhi_epi8(a[l], a[l + 1]);  // and of 8..15
    }
    for (size_t h = 0; h < 8; h += 4) {  // rows 0..3, then 4..7: four columns each
      q[h / 2] = _mm_unpacklo_epi16(t[h], t[h + 2]);
      q[h / 2 + 1] = _mm_unpackhi_epi16(t[h], t[h + 2]);
      q[h / 2 + 4] = _mm_unpacklo_epi16(t[h + 1], t[h + 3]);
      q[h / 2 + 5] = _mm_unpackhi_epi16(t[h + 1], t[h + 3]);
    }
    // q[0], q[1], q[4], q[5]: rows 0..3 of columns 0..3, 4..7, 8..11, 12..15; q[2], q[3], q[6], q[7]: rows 4..7.
    const size_t quad[4] = {0, 1, 4, 5};
    for (size_t g = 0; g < 4; ++g) {
      const __m128i lo = _mm_unpacklo_epi32(q[quad[g]], q[quad[g] + 2]);  // columns 4 g and 4 g + 1
      const __m128i hi = _mm_unpackhi_epi32(q[quad[g]], q[quad[g] + 2]);  // columns 4 g + 2 and 4 g + 3
      uint16_t* d = table + (s + 4 * g) * width;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(lo, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + width), _mm_unpackhi_epi8(lo, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * width), _mm_unpacklo_epi8(hi, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * width), _mm_unpackhi_epi8(hi, zero));
    }
  }
}

// The reverse of TransposeEight: Slots slots of Width 16-bit values up to 255 (8 read from each)
// into eight rows of bytes, Stride (= Slots) apart.
void TransposeBack(const uint16_t* table, size_t width, uint8_t* r, size_t stride) {
  auto at = [&](size_t slot) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + slot * width)); };
  for (size_t s = 0; s < stride; s += 16) {
    __m128i c[8], e1[4], o1[4], e2[4], o2[4];
    for (size_t m = 0; m < 8; ++m) c[m] = _mm_packus_epi16(at(s + 2 * m), at(s + 2 * m + 1));  // columns 2 m, 2 m + 1
    for (size_t k = 0; k < 4; ++k) {
      e1[k] = _mm_unpacklo_epi8(c[2 * k], c[2 * k + 1]);  // each row's columns 4 k, 4 k + 2
      o1[k] = _mm_unpackhi_epi8(c[2 * k], c[2 * k + 1]);  // and 4 k + 1, 4 k + 3
    }
    for (size_t k = 0; k < 4; k += 2) {  // the even columns 0..6, then 8..14 (and the odd ones), rows 0..3 and 4..7
      e2[k] = _mm_unpacklo_epi16(e1[k], e1[k + 1]);
      e2[k + 1] = _mm_unpackhi_epi16(e1[k], e1[k + 1]);
      o2[k] = _mm_unpacklo_epi16(o1[k], o1[k + 1]);
      o2[k + 1] = _mm_unpackhi_epi16(o1[k], o1[k + 1]);
    }
    for (size_t h = 0; h < 2; ++h) {  // rows 0..3, then 4..7
      const __m128i e[2] = {_mm_unpacklo_epi32(e2[h], e2[h + 2]), _mm_unpackhi_epi32(e2[h], e2[h + 2])};
      const __m128i o[2] = {_mm_unpacklo_epi32(o2[h], o2[h + 2]), _mm_unpackhi_epi32(o2[h], o2[h + 2])};
      for (size_t m = 0; m < 2; ++m) {  // rows 4 h + 2 m and 4 h + 2 m + 1: even columns, then odd
        const size_t row = 4 * h + 2 * m;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + row * stride + s), _mm_unpacklo_epi8(e[m], o[m]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + (row + 1) * stride + s), _mm_unpackhi_epi8(e[m], o[m]));
      }
    }
  }
}

// The mix of up to eight rows of a tile at once, one row to a 16-bit lane: lane l takes byte
// u - 6 l at step u, so that its row above is two pixels ahead and every byte a lane reads was
// made at an earlier step. The rows' bytes are first laid out by step and lane: Old (lanes 0..8,
// the ninth the row below), Smooth, and Out (lane 0 the row above, which holds byte u + 6 at step
// u, then the rows); each step reads its three pixels above, its left one and its four old ones as
// whole lanes of those, and the results go back to the rows at the end. A lane's bytes outside its
// columns keep Out's values. Only the bytes the row order reads are loaded from the rows above and
// below, which other tiles may be writing. Strength up to 128 keeps every term in 16 bits.
void MixLanes(const TBitmap& old, TBitmap& out, const TBitmap& smooth, int32_t strength, const TPixlibSpan& sp,
              int32_t y0, int32_t n, const int32_t* fromPixel, const int32_t* toPixel) {
  int32_t F[9] = {}, T[9] = {};  // byte ranges; lane 8 never runs
  bool any = false;
  for (int32_t l = 0; l < n; ++l)
    if (fromPixel[l] < toPixel[l]) {
      F[l] = 3 * fromPixel[l];
      T[l] = 3 * toPixel[l];
      any = true;
    }
  if (!any) return;
  auto active = [&](int32_t l) { return l >= 0 && l < n && F[l] < T[l]; };
  int32_t uS = INT32_MAX, uE = INT32_MIN;
  for (int32_t l = 0; l < n; ++l)
    if (active(l)) {
      uS = std::min(uS, F[l] + 6 * l);
      uE = std::max(uE, T[l] + 6 * l);
    }
  // Step u is slot u - uS + 9; nine slots before the first step and after the last.
  const int32_t steps = uE - uS + 18;
  // The rows' bytes go first to rows of their own, byte b at slot b + 6 shift - uS + 9, then
  // eight rows at a time into the tables by a transpose. The other bytes are left from earlier
  // rows: they go only to lanes outside their columns, whose results are not kept.
  const size_t slots = size_t(steps + 15) / 16 * 16;
  thread_local std::vector<uint8_t> rows;
  thread_local std::vector<uint16_t> tables;
  rows.resize(26 * slots);
  tables.resize(26 * slots + 1);
  uint8_t* const ro = rows.data();                        // Old: rows 0..8
  uint8_t* const rs = ro + 9 * slots;                     // Smooth: rows 0..7
  uint8_t* const rout = rs + 8 * slots;                   // Out: the row above, rows 0..7
  uint16_t* const to = tables.data();                     // Old: 9 a slot
  uint16_t* const ts = to + 9 * slots;                    // Smooth: 8 a slot
  uint16_t* const tout = ts + 8 * slots;                  // Out: 9 a slot
  const int32_t lowest = 3 * sp.X1, highest = 3 * sp.X2;  // the span's bytes, ring included
  // Bytes [b0, b1) of Row into Into, byte b at slot b + 6 Shift - uS + 9.
  auto load = [&](uint8_t* into, int32_t shift, const uint8_t* row, int32_t b0, int32_t b1) {
    b0 = std::max(b0, lowest);
    b1 = std::min(b1, highest);
    if (b0 < b1) std::memcpy(into + (b0 + 6 * shift - uS + 9), row + b0, size_t(b1 - b0));
  };
  for (int32_t e = 0; e <= n; ++e) {
    const uint8_t* row = old.ScanLine(y0 + e);
    if (active(e)) load(ro + size_t(e) * slots, e, row, F[e], T[e] + 3);
    if (active(e - 1)) load(ro + size_t(e) * slots, e, row, F[e - 1] - 3, T[e - 1] + 3);
  }
  for (int32_t l = 0; l < n; ++l)
    if (active(l)) load(rs + size_t(l) * slots, l, smooth.ScanLine(y0 + l), F[l], T[l]);
  if (active(0)) load(rout, -1, out.ScanLine(y0 - 1), F[0] - 3, T[0] + 3);
  for (int32_t l = 0; l < n; ++l) {
    const uint8_t* row = out.ScanLine(y0 + l);
    if (active(l)) load(rout + size_t(l + 1) * slots, l, row, F[l] - 3, F[l]);
    if (active(l + 1)) load(rout + size_t(l + 1) * slots, l, row, F[l + 1] - 3, T[l + 1] + 3);
  }
  TransposeEight(ro, slots, to, 9);
  TransposeEight(rs, slots, ts, 8);
  TransposeEight(rout + slots, slots, tout + 1, 9);
  for (size_t j = 0; j < slots; ++j) {
    to[j * 9 + 8] = ro[8 * slots + j];
    tout[j * 9] = rout[j];
  }
  alignas(16) int16_t lo[8], hi[8];  // each lane's slots
  for (int32_t l = 0; l < 8; ++l) {
    lo[l] = int16_t(active(l) ? F[l] + 6 * l - uS + 9 : 0);
    hi[l] = int16_t(active(l) ? T[l] + 6 * l - uS + 9 : 0);
  }
  const __m128i vlo = _mm_sub_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(lo)), _mm_set1_epi16(1));
  const __m128i vhi = _mm_load_si128(reinterpret_cast<const __m128i*>(hi));
  const __m128i c255 = _mm_set1_epi16(255), one = _mm_set1_epi16(1), zero = _mm_setzero_si128();
  const __m128i k = _mm_set1_epi16(int16_t(strength));
  auto at = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  for (int32_t s = 9; s < uE - uS + 9; ++s) {
    const uint16_t* o = to + size_t(s) * 9;
    const uint16_t* w = tout + size_t(s) * 9;
    __m128i sum = _mm_add_epi16(_mm_add_epi16(at(w - 27), at(w - 54)), _mm_add_epi16(at(w - 81), at(w - 26)));
    sum = _mm_add_epi16(sum, _mm_add_epi16(at(o + 27), at(o + 28)));
    sum = _mm_add_epi16(sum, _mm_add_epi16(at(o + 55), at(o + 82)));
    const __m128i c = at(o), v = at(ts + size_t(s) * 8), a = _mm_srli_epi16(sum, 3);
    const __m128i g = _mm_sub_epi16(_mm_max_epi16(c, a), _mm_min_epi16(c, a));
    const __m128i f = _mm_max_epi16(_mm_sub_epi16(c255, _mm_mullo_epi16(g, k)), zero);
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(c255, f), c), _mm_mullo_epi16(f, v));
    const __m128i mixed = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
    const __m128i vs = _mm_set1_epi16(int16_t(s));
    const __m128i inside = _mm_and_si128(_mm_cmpgt_epi16(vs, vlo), _mm_cmpgt_epi16(vhi, vs));
    const __m128i kept = at(w + 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tout + size_t(s) * 9 + 1),
                     _mm_or_si128(_mm_and_si128(inside, mixed), _mm_andnot_si128(inside, kept)));
  }
  // Back to rows of their own (Smooth's are read no more), then to the picture's.
  TransposeBack(tout + 1, 9, rs, slots);
  for (int32_t l = 0; l < n; ++l)
    if (active(l))
      std::memcpy(out.ScanLine(y0 + l) + F[l], rs + size_t(l) * slots + (F[l] + 6 * l - uS + 9), size_t(T[l] - F[l]));
}
#endif

// The noise reduction's mix over the inner pixels of the span, in row order: a pixel's old value
// and its neighbours right and below come from Old, the row above and the pixel to the left,
// already mixed, from Out, and the value mixed in from Smooth. Out is Old itself (in place) or
// Smooth (each pixel read before it is written), and its ring then holds Old's values.
void MixNoise(const TBitmap& old, TBitmap& out, const TBitmap& smooth, const TPixlibSpan& sp, int32_t strength) {
  SlantedTiles(sp.X1 + 1, sp.X2 - 1, sp.Y1 + 1, sp.Y2 - 1, int64_t(sp.X2 - sp.X1) * 3 * 8,
               [&](int32_t top, int32_t count, const int32_t* from, const int32_t* to) {
#if defined(__SSE2__)
                 if (strength <= 128) {
                   for (int32_t g = 0; g < count; g += 8)
                     MixLanes(old, out, smooth, strength, sp, top + g, std::min(8, count - g), from + g, to + g);
                   return;
                 }
#endif
                 for (int32_t r = 0; r < count; ++r)
                   if (from[r] < to[r])
                     MixRow(old, out, smooth, strength, top + r, size_t(from[r]) * 3, size_t(to[r]) * 3);
               });
}

// What ReduceNoise would make of a copy of the 24-bit picture B, made in Out without that copy:
// the reduction is mixed into its own smoothed picture, whose ring keeps B's values.
void ReducedCopy(const Tmypix& pix, TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t type,
                 TBitmap& out) {
  const int32_t strength = SmoothForNoise(pix, b, x1, y1, x2, y2, type, out);
  if (strength == 0) {
    Pixlib_Copy24(out, b);
    return;
  }
  const TPixlibSpan s = Pixlib_Span24(b, x1, y1, x2, y2);
  if (s.Empty()) return;
  const size_t left = size_t(s.X1) * 3, right = size_t(s.X2 - 1) * 3;
  std::memcpy(out.ScanLine(s.Y1) + left, b.ScanLine(s.Y1) + left, right + 3 - left);
  for (int32_t y = s.Y1 + 1; y < s.Y2 - 1; ++y) {
    std::memcpy(out.ScanLine(y) + left, b.ScanLine(y) + left, 3);
    std::memcpy(out.ScanLine(y) + right, b.ScanLine(y) + right, 3);
  }
  MixNoise(b, out, out, s, strength);
}

}  // namespace

void Tmypix::ReduceNoise(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Type) const {
  TBitmap t;
  const int32_t strength = SmoothForNoise(*this, Bitmap, x1, y1, x2, y2, Type, t);
  if (strength == 0) return;
  Bitmap.SetPixelFormat(pf24bit);
  MixNoise(Bitmap, Bitmap, t, Pixlib_Span24(Bitmap, x1, y1, x2, y2), strength);
}

namespace {

// The median denoise's merge of one row's N bytes: each pixel of P takes the median's value
// where the median stays close to the reduced picture, Out the result (P itself or another row).
void MergeMedianRow(const uint8_t* p, const uint8_t* pa, const uint8_t* pb, uint8_t* out, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  // Five pixels a step, in 16-bit lanes: 255 - e is min(3 d, 255), and x / 255 is
  // (x + 1 + (x >> 8)) >> 8 for every x up to 255 x 255. The 16th byte written is garbage that
  // the next step or the tail writes again; Out never overlaps the rows read.
  const __m128i heads = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0);
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), ones = _mm_set1_epi8(-1);
  auto blend = [&](__m128i vp, __m128i t, __m128i e, __m128i va) {
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(vp, t), _mm_mullo_epi16(e, va));
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
  };
  for (; i + 16 <= n; i += 15) {
    const __m128i vp = LoadBytes(p + i, zero), va = LoadBytes(pa + i, zero), vb = LoadBytes(pb + i, zero);
    const __m128i ad = _mm_or_si128(_mm_subs_epu8(va, vb), _mm_subs_epu8(vb, va));
    __m128i m = _mm_and_si128(_mm_max_epu8(ad, _mm_max_epu8(_mm_srli_si128(ad, 1), _mm_srli_si128(ad, 2))), heads);
    m = _mm_or_si128(m, _mm_or_si128(_mm_slli_si128(m, 1), _mm_slli_si128(m, 2)));
    const __m128i t = _mm_adds_epu8(m, _mm_adds_epu8(m, m)), e = _mm_xor_si128(t, ones);
    const __m128i lo = blend(_mm_unpacklo_epi8(vp, zero), _mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(e, zero),
                             _mm_unpacklo_epi8(va, zero));
    const __m128i hi = blend(_mm_unpackhi_epi8(vp, zero), _mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(e, zero),
                             _mm_unpackhi_epi8(va, zero));
    StoreBytes(out + i, _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; i += 3) {
    const int32_t d =
        3 * std::max({std::abs(pa[i] - pb[i]), std::abs(pa[i + 1] - pb[i + 1]), std::abs(pa[i + 2] - pb[i + 2])});
    const uint32_t e = uint32_t(std::max(255 - d, 0));
    for (size_t c = i; c < i + 3; ++c) out[c] = uint8_t((p[c] * (255 - e) + e * pa[c]) / 255);
  }
}

// Passes 3x3 medians of the span's inner pixels, each over the one before (the ring keeps the
// picture's values), merged into the picture with Reduced (null: the picture itself), in one
// banded pass with no full-size picture between: a band streams its rows through a few rows per
// median. The medians of a band's first and last rows read rows of the bands beside it, so a band
// holds back those rows' results until every band has read the picture.
void MediansMerged(TBitmap& bitmap, const TBitmap* reduced, const TPixlibSpan& s, int32_t passes) {
  const int32_t xa = s.X1 + 1, xb = s.X2 - 1, ya = s.Y1 + 1, yb = s.Y2 - 1;
  if (xb <= xa || yb <= ya) return;
  const int32_t P = std::max(0, passes), R = P + 3, rows = yb - ya;
  const size_t first = size_t(xa - 1) * 3, bytes = size_t(xb - xa + 2) * 3, n = size_t(xb - xa) * 3;
  // Bands of at least 32 rows (and 2 P + 1, so the rows held back at both ends never meet), a few
  // per thread; one thread takes the whole span as one band.
  const int32_t bands = std::max(1, std::min(rows / std::max(32, 2 * P + 1), BE_MaxThreads() * 4));
  const int32_t held = bands > 1 ? P : 0;
  auto bandTop = [&](int32_t i) { return ya + int32_t(int64_t(rows) * i / bands); };
  std::vector<uint8_t> heldRows(size_t(bands) * size_t(2 * held) * n);
  BE_ParallelRows(0, bands - 1, int64_t(rows / bands) * int64_t(bytes) * (P + 1) * 4, [&](int32_t b0, int32_t b1) {
    // Rows of pass k (0: the picture) in a ring of R rows each, with the ring columns.
    std::vector<uint8_t> ring(size_t(P + 1) * size_t(R) * bytes);
    auto row = [&](int32_t k, int32_t y) {
      if (y < ya || y >= yb) k = 0;
      return ring.data() + (size_t(k) * size_t(R) + size_t(y % R)) * bytes;
    };
    TRankRows rank(bytes);
    for (int32_t band = b0; band <= b1; ++band) {
      const int32_t r0 = bandTop(band), r1 = bandTop(band + 1) - 1;
      uint8_t* keep = heldRows.data() + size_t(band) * size_t(2 * held) * n;
      // At step t pass k makes row t - k, which reads rows t - k - 1 .. t - k + 1 of pass k - 1.
      for (int32_t t = r0 - P; t <= r1 + P; ++t) {
        for (int32_t k = 0; k <= P; ++k) {
          const int32_t y = t - k, reach = P - k;
          if (k == 0) {
            if (y >= std::max(ya - 1, r0 - reach) && y <= std::min(yb, r1 + reach))
              std::memcpy(row(0, y), bitmap.ScanLine(y) + first, bytes);
            continue;
          }
          if (y < std::max(ya, r0 - reach) || y > std::min(yb - 1, r1 + reach)) continue;
          uint8_t* o = row(k, y);
          const uint8_t* orig = row(0, y);
          std::memcpy(o, orig, 3);
          std::memcpy(o + bytes - 3, orig + bytes - 3, 3);
          rank.Rank(0, row(k - 1, y - 1), row(k - 1, y), row(k - 1, y + 1), o + 3);
        }
        const int32_t y = t - P;
        if (y < r0 || y > r1) continue;
        uint8_t* out = bitmap.ScanLine(y) + size_t(xa) * 3;
        if (band > 0 && y < r0 + held) out = keep + size_t(y - r0) * n;
        if (band < bands - 1 && y > r1 - held) out = keep + size_t(held + y - (r1 - held + 1)) * n;
        const uint8_t* p = row(0, y) + 3;
        MergeMedianRow(p, row(P, y) + 3, reduced ? reduced->ScanLine(y) + size_t(xa) * 3 : p, out, n);
      }
    }
  });
  for (int32_t band = 0; band < bands; ++band) {
    const uint8_t* keep = heldRows.data() + size_t(band) * size_t(2 * held) * n;
    const int32_t r0 = bandTop(band), r1 = bandTop(band + 1) - 1;
    for (int32_t j = 0; j < held; ++j) {
      if (band > 0) std::memcpy(bitmap.ScanLine(r0 + j) + size_t(xa) * 3, keep + size_t(j) * n, n);
      if (band < bands - 1)
        std::memcpy(bitmap.ScanLine(r1 - held + 1 + j) + size_t(xa) * 3, keep + size_t(held + j) * n, n);
    }
  }
}

}  // namespace

void Tmypix::MedianDenoise(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Passes,
                           bool PreReduce) const {
  Bitmap.SetPixelFormat(pf24bit);
  // Without the reduction the medians merge with the picture itself.
  TBitmap reduced;
  if (PreReduce) ReducedCopy(*this, Bitmap, x1, y1, x2, y2, 0, reduced);
  MediansMerged(Bitmap, PreReduce ? &reduced : nullptr, Pixlib_Span24(Bitmap, x1, y1, x2, y2), Passes);
}

void Tmypix::MaskedSoften(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  const int32_t e = std::min(6, std::max(2, (Bitmap.Width() + Bitmap.Height()) / 700));
  TBEMask mask;
  mask.LoadFromLocalContrast(&Bitmap, e, true, 0, true);
  TBitmap c;
  c.Assign(Bitmap);
  GaussianBlur(c, x1, y1, x2, y2, 2.3 * e);
  // Blend type 24 takes only the colour of the blurred copy, so detail in the luminance stays.
  mask.ApplyThroughMask(&Bitmap, &c, 255, 24, 0, 0);
}

void Tmypix::ReduceNoiseMasked(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  // The cut-out goes back at (x1, y1) through a mask of its own size, so the rectangle must lie
  // on the picture or the merge would land shifted.
  x1 = std::max(0, x1);
  y1 = std::max(0, y1);
  x2 = std::min(Bitmap.Width(), x2);
  y2 = std::min(Bitmap.Height(), y2);
  if (x2 <= x1 || y2 <= y1) return;
  const int32_t wh = Bitmap.Width() + Bitmap.Height();
  TBitmap c;
  c.Assign(Bitmap);
  Crop(c, x1, y1, x2, y2);

  TBEMask flat;
  flat.LoadFromLocalContrast(&c, std::min(7, std::max(3, wh / 450)), true, 0, true);
  flat.SetLeft(0);
  flat.SetTop(0);
  TBEMask away;
  away.LoadFromEffect(&c, 1, 2, double(wh) / 4000 + 1);
  away.SetLeft(x1);
  away.SetTop(y1);

  // The reduced copy of the cut-out, made without copying it first (a 24-bit copy of another
  // format is needed to read its pixels).
  TBitmap d, c24;
  TBitmap* source = &c;
  if (c.PixelFormat() != pf24bit) {
    Pixlib_Copy24(c24, c);
    source = &c24;
  }
  ReducedCopy(*this, *source, 0, 0, c.Width(), c.Height(), 2, d);
  flat.ApplyThroughMask(&c, &d, 255, 0, 0, 0);
  away.ApplyThroughMask(&Bitmap, &c, 255, 0, 1, 0);
}

void Tmypix::NeighbourFilter(int32_t Mode, TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                             int32_t Amount) const {
  const ext a = Amount, m = 3 - a / 50, t = a / 100 + 2;
  auto store = [](ext v) { return uint8_t(Round((v < 0 ? 0 : (v > 1 ? 1 : v)) * 255)); };
  auto one = [&](int32_t mode, ext first, ext centre, ext last, bool horizontal) -> ext {
    if (mode == 0) return (a * (horizontal ? centre : first) / 100 + (horizontal ? first + last : centre + last)) / t;
    if (horizontal) {
      if (mode == 1) return centre + (centre - last) / m;
      if (mode == 2) return centre - std::fabs(last - centre) / m;
      return centre;
    }
    if (mode == 4) return first + (first - centre) / m;
    if (mode == 5) return first - std::fabs(centre - first) / m;
    return first;
  };
  Bitmap.SetPixelFormat(pf24bit);
  const TPixlibSpan s = Pixlib_Span24(Bitmap, x1, y1, x2, y2);
  if (s.Empty()) return;
  TBitmap c;
  c.Assign(Bitmap);
  // Horizontal pass: left, centre and right from the copy.
  Pixlib_ForEach24XYBands(Bitmap, s.X1 + 1, s.Y1, s.X2 - 1, s.Y2, [&](uint8_t* p, int32_t x, int32_t y) {
    const uint8_t* q = c.ScanLine(y) + size_t(x) * 3;
    for (int k = 0; k < 3; ++k) p[k] = store(one(Mode, q[k - 3] / 255.0L, q[k] / 255.0L, q[k + 3] / 255.0L, true));
  });
  // Back into the copy: in place for mode 0, one row higher for the others, so that the vertical
  // pass of modes 1 and 2 keeps the horizontal result and modes 4 and 5 see the unfiltered rows.
  const int32_t shift = Mode == 0 ? 0 : 1;
  for (int32_t y = std::max(s.Y1, shift); y < s.Y2; ++y)
    std::memcpy(c.ScanLine(y - shift) + size_t(s.X1) * 3, Bitmap.ScanLine(y) + size_t(s.X1) * 3,
                size_t(s.X2 - s.X1) * 3);
  // Vertical pass: rows r - 1, r and r + 1 of the copy.
  Pixlib_ForEach24XYBands(Bitmap, s.X1, s.Y1 + 1, s.X2, s.Y2 - 1, [&](uint8_t* p, int32_t x, int32_t y) {
    const uint8_t* up = c.ScanLine(y - 1) + size_t(x) * 3;
    const uint8_t* mid = c.ScanLine(y) + size_t(x) * 3;
    const uint8_t* down = c.ScanLine(y + 1) + size_t(x) * 3;
    for (int k = 0; k < 3; ++k) p[k] = store(one(Mode, up[k] / 255.0L, mid[k] / 255.0L, down[k] / 255.0L, false));
  });
}

void Tmypix::MicroSoftness(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Amount) const {
  TBitmap t;
  Bitmap.SetPixelFormat(pf24bit);
  t.Assign(Bitmap);
  ForInnerBands(Bitmap, x1, y1, x2, y2, [&](uint8_t* p, int32_t x, int32_t y) {
    for (int32_t c = 0; c < 3; ++c) {
      int32_t v[9];
      Neighbourhood(t, x, y, c, v);
      int32_t sum = 0;
      for (int32_t k : v) sum += k;
      p[c] = Pixlib_Byte(Round(ext(p[c]) * (100 - Amount) / 100 + ext(sum) / 900 * Amount));
    }
  });
}

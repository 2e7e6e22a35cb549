// Channel and tone operations of the pixel effects: point operations that change each pixel from
// its own value. Pixels are B, G, R; per-channel curves are tables built before the loop.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "KG_Lib/Mypix.h"
#include "KG_Lib/Mypix_Rows.h"
#include "platform/vcl/ByteTables.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/VectorLevel.h"

namespace {

using ext = long double;
using Table = std::array<int32_t, 256>;

// Byte offsets within a pixel, used equally as indexes into the three-entry arrays kept in the
// same B, G, R order.
enum { B_ = 0, G_ = 1, R_ = 2 };

// Rounded and limited to 0..255 (a power curve of a zero base and a negative exponent is infinite).
uint8_t RoundToByte(ext v) {
  // Written as a negation so that a NaN also becomes 0. With the next test, Round sees just values
  // between 0 and 255.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return uint8_t(Round(v));
}

// Fraction 0..1 stored as a byte: limited, times 255, rounded.
uint8_t FractionToByte(ext v) { return uint8_t(Round((v < 0 ? 0 : (v > 1 ? 1 : v)) * 255)); }

// Row(p, bytes) over the rectangle's bytes of each row, the rows in bands on several threads.
template <class Row>
void ForEachRowBands(TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Row&& row) {
  // The span is half-open, while BE_ParallelRows takes its last row inclusively, hence Y2 - 1
  // below. Rows run on several threads, so the row body may write to nothing but its own bytes.
  const TPixlibSpan s = Pixlib_Span24(b, x1, y1, x2, y2);
  if (s.Empty()) return;
  const size_t bytes = size_t(s.X2 - s.X1) * 3;
  BE_ParallelRows(s.Y1, s.Y2 - 1, int64_t(bytes) * 2, [&](int32_t ya, int32_t yb) {
    for (int32_t y = ya; y <= yb; ++y) row(b.ScanLine(y) + size_t(s.X1) * 3, bytes);
  });
}

// The channel's pixels strictly between Low and High become 255 in that channel and 0 in the
// others; every other pixel becomes black.
void Threshold(TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t low, int32_t high, int channel) {
  static const TByteTable black{};
  TByteTable inside;
  // Both limits are excluded: 100 and 103 select levels 101 and 102. Level 0 needs a Low below 0,
  // level 255 a High above 255, and limits without a level between them blacken the whole
  // rectangle.
  for (int32_t v = 0; v < 256; ++v) inside[size_t(v)] = low < v && v < high ? 255 : 0;
  TByteTables tables;
  tables.Period = 3;
  tables.Tables = {&black, &black, &black, nullptr};
  // The table set holds a pointer to the local table, which must therefore stay alive until the
  // rows are done.
  tables.Tables[size_t(channel)] = &inside;
  ForEachRowBands(b, x1, y1, x2, y2, [&tables](uint8_t* p, size_t bytes) { ByteTables_Run(tables, p, bytes); });
}

using TUnitTables = std::array<std::array<uint64_t, 256>, 3>;

// The grey of a pixel as the sum of its weighed levels T (B, G, R) in units of 2^-56, rounded half
// to even as the extended sum is.
inline void ExactGrey(const TUnitTables& t, uint8_t* p) {
  // The whole level lands in the top 8 bits and the fraction in the low 56. The sum must fit 64
  // bits, which GrayscaleWeighted checks before it builds the tables.
  const uint64_t n = t[0][p[B_]] + t[1][p[G_]] + t[2][p[R_]];
  constexpr uint64_t Half = uint64_t(1) << 55, Below = (uint64_t(1) << 56) - 1;
  const uint64_t q = n >> 56, rest = n & Below;
  // A tie goes to the even level: a sum of 10.5 gives 10, and 11.5 gives 12. The cap below catches
  // 255 rounded up to 256.
  const uint64_t v = q + (rest > Half || (rest == Half && (q & 1)) ? 1 : 0);
  p[0] = p[1] = p[2] = uint8_t(std::min<uint64_t>(v, 255));
}

#if defined(__x86_64__)
#pragma GCC diagnostic push
#if !defined(__clang__)
// GCC 12 takes the 512-bit intrinsics' own undefined operands for uninitialised variables.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
// The greys of a row of Pixels pixels from P, 64 a step (whole registers read and written, so no
// read waits on a partly overlapping write), by the top bits of T's units (the weights' units
// over 2^33): that sum lies at most 765 below the exact sum over 2^33, so it rounds as the exact
// sum does unless a rounding boundary lies within that reach; those pixels and the row's last
// ones are left to ExactGrey.
__attribute__((target("avx512f,avx512bw"))) void GreyRowWide(const TUnitTables& t, uint8_t* p, size_t pixels) {
  // Sixteen pixels k of a step to the 32-bit lanes 4 l + m of In[k] (four pixels to a 128-bit
  // lane, dword m of pixel l's twelve bytes), and back from those of the results.
  alignas(64) int32_t in[4][16], out[3][16];
  // Step k starts at dword 12 k of the 48 loaded. Indexes count from the start of v[k - 1], or of
  // v[0] for k = 0, so k = 2 starts at dword 24, which is index 8 of v[1]; indexes from 16 on
  // reach into the next register.
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 16; ++j) in[k][j] = j % 4 == 3 ? 0 : 12 * k + 3 * (j / 4) + j % 4 - 16 * (k == 0 ? 0 : k - 1);
  for (int o = 0; o < 3; ++o)
    for (int e = 0; e < 16; ++e) {
      // Dword g of the output belongs to result k = g / 12. Register o draws on results o and o +
      // 1, the second one from index 16: o = 1 and e = 8 give g = 24, the first dword of result 2,
      // hence index 16.
      const int g = 16 * o + e, k = g / 12, r = g % 12;
      out[o][e] = (k == o ? 0 : 16) + 4 * (r / 3) + r % 3;
    }
  __m512i from[4], to[3];
  for (int k = 0; k < 4; ++k) from[k] = _mm512_load_si512(in[k]);
  for (int o = 0; o < 3; ++o) to[o] = _mm512_load_si512(out[o]);
  // Closes up the three grey bytes of four pixels into twelve adjacent bytes in each 128-bit lane,
  // undoing the spread to 32 bits.
  const __m512i pack = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
  __m512i pick[3], top[3];
  for (int c = 0; c < 3; ++c) {
    // Puts channel c of four pixels into the low bytes of four 32-bit lanes and clears the other
    // bytes, ready for the multiplication.
    pick[c] = _mm512_broadcast_i32x4(
        _mm_setr_epi8(char(c), -1, -1, -1, char(c + 3), -1, -1, -1, char(c + 6), -1, -1, -1, char(c + 9), -1, -1, -1));
    // Entry 1 of a table is the weight itself. Dropping 33 of its 56 fraction bits leaves 23, so a
    // weight of 0.5 becomes 2^22. The caller's 64-bit bound keeps the weighted sum within 2^31, so
    // it fits an unsigned lane even with the half added.
    top[c] = _mm512_set1_epi32(int(t[size_t(c)][1] >> 33));
  }
  const __m512i half = _mm512_set1_epi32(1 << 22), below = _mm512_set1_epi32((1 << 23) - 1);
  // Each cut weight is less than one unit short and is multiplied by at most 255, so three
  // channels lose less than 765 together. A remainder above this limit could be carried over the
  // boundary by the lost part.
  const __m512i reach = _mm512_set1_epi32((1 << 23) - 766), white = _mm512_set1_epi32(255);
  // Multiplying by this copies a level into three bytes: 0x40 becomes 0x404040.
  const __m512i thrice = _mm512_set1_epi32(0x010101);
  size_t at = 0;
  for (; at + 64 <= pixels; at += 64) {
    uint8_t* q = p + 3 * at;
    __m512i v[3];
    // All 192 bytes are read before anything is stored, because the greys go back to the same
    // place.
    for (int i = 0; i < 3; ++i) v[i] = _mm512_loadu_si512(q + 64 * i);
    __m512i levels[4];
    uint64_t near = 0;
    for (int k = 0; k < 4; ++k) {
      // The first and last sixteen pixels lie within one register; the middle two groups straddle
      // a pair.
      const __m512i x = k == 0 ? _mm512_permutexvar_epi32(from[0], v[0])
                               : (k == 3 ? _mm512_permutexvar_epi32(from[3], v[2])
                                         : _mm512_permutex2var_epi32(v[k - 1], from[k], v[k]));
      __m512i n = _mm512_setzero_si512();
      for (int c = 0; c < 3; ++c) n = _mm512_add_epi32(n, _mm512_mullo_epi32(_mm512_shuffle_epi8(x, pick[c]), top[c]));
      const __m512i r = _mm512_add_epi32(n, half);
      const __m512i rest = _mm512_and_si512(r, below);
      // Half has already been added, so a remainder of zero is a tie of the shortened sum, where
      // half-to-even may round down. Bit 16 k + i marks pixel i of group k.
      near |= uint64_t(_mm512_cmpeq_epi32_mask(rest, _mm512_setzero_si512()) | _mm512_cmpgt_epu32_mask(rest, reach))
              << (16 * k);
      const __m512i level = _mm512_mullo_epi32(_mm512_min_epu32(_mm512_srli_epi32(r, 23), white), thrice);
      levels[k] = _mm512_shuffle_epi8(level, pack);
    }
    uint8_t old[192];
    // The stores below overwrite the colours that ExactGrey needs, so they are copied first, but
    // just when a pixel was marked.
    if (near) std::memcpy(old, q, sizeof old);
    for (int o = 0; o < 3; ++o)
      _mm512_storeu_si512(q + 64 * o, _mm512_permutex2var_epi32(levels[o], to[o], levels[o + 1]));
    // Takes the lowest marked pixel and clears its bit each round. The body runs with a bit still
    // set, as __builtin_ctzll requires.
    for (; near; near &= near - 1) {
      const size_t j = 3 * size_t(__builtin_ctzll(near));
      std::memcpy(q + j, old + j, 3);
      ExactGrey(t, q + j);
    }
  }
  for (; at < pixels; ++at) ExactGrey(t, p + 3 * at);
}
#pragma GCC diagnostic pop
#endif

}  // namespace

void Tmypix::InvertChannels(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Mode) const {
  // Which of B, G, R each mode inverts.
  static constexpr bool modes[7][3] = {{true, true, true},  {false, false, true}, {false, true, false},
                                       {true, false, false}, {false, true, true}, {true, false, true},
                                       {true, true, false}};
  // A mode outside the table leaves the picture untouched and keeps the index below in range.
  if (Mode < 0 || Mode > 6) return;
  static const TByteTable inverted = [] {
    TByteTable t;
    for (size_t i = 0; i < t.size(); ++i) t[i] = uint8_t(255 - i);
    return t;
  }();
  // The channels kept have no table.
  TByteTables tables;
  tables.Period = 3;
  for (size_t c = 0; c < 3; ++c) tables.Tables[c] = modes[Mode][c] ? &inverted : nullptr;
  ForEachRowBands(Bitmap, x1, y1, x2, y2, [&tables, Mode](uint8_t* p, size_t bytes) {
    if (Mode != 0) {
      ByteTables_Run(tables, p, bytes);
      return;
    }
    // Every byte inverted, eight at a time.
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
      uint64_t v;
      // Copied through memcpy because a row that starts at an arbitrary pixel need not be aligned
      // to eight bytes.
      std::memcpy(&v, p + i, 8);
      // Flipping all bits of a byte is 255 minus it, with no borrow between neighbours: 0x0A
      // becomes 0xF5.
      v = ~v;
      std::memcpy(p + i, &v, 8);
    }
    for (; i < bytes; ++i) p[i] = uint8_t(255 - p[i]);
  });
}

void Tmypix::InvertColors(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  InvertChannels(Bitmap, x1, y1, x2, y2, 0);
}

void Tmypix::CopyChannels(TBitmap& Bitmap, TBitmap& Source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          bool CopyR, bool CopyG, bool CopyB) const {
  // The rectangle is limited to Source here and to Bitmap by the loop, so q exists for each pixel
  // visited. Both pictures are read at the same coordinates, without an offset.
  const TPixlibSpan s = Pixlib_Span24(Source, x1, y1, x2, y2);
  Pixlib_ForEach24XY(Bitmap, s.X1, s.Y1, s.X2, s.Y2, [&](uint8_t* p, int32_t x, int32_t y) {
    const uint8_t* q = Source.ScanLine(y) + size_t(x) * 3;
    if (CopyB) p[B_] = q[B_];
    if (CopyG) p[G_] = q[G_];
    if (CopyR) p[R_] = q[R_];
  });
}

void Tmypix::ThresholdRed(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Low,
                          int32_t High) const {
  Threshold(Bitmap, x1, y1, x2, y2, Low, High, R_);
}

void Tmypix::ThresholdGreen(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Low,
                            int32_t High) const {
  Threshold(Bitmap, x1, y1, x2, y2, Low, High, G_);
}

void Tmypix::ThresholdBlue(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Low,
                           int32_t High) const {
  Threshold(Bitmap, x1, y1, x2, y2, Low, High, B_);
}

// Chooses between whole-number arithmetic, with a wide-register variant, and doubles that fall
// back to the extended sum near a tie. The paths are meant to give identical greys, so a change to
// the rounding of one must be made in the others.
void Tmypix::GrayscaleWeighted(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double WeightR,
                               double WeightG, double WeightB) const {
  // Weights of at least zero that are whole multiples of 2^-56 and keep 255 levels below 256 (those
  // of the quick greyscale among them) make every product and sum of the extended sum exact: it
  // is the whole number N / 2^56 below, rounded half to even as that sum is.
  const std::array<double, 3> w = {WeightB, WeightG, WeightR};
  bool exact = true;
  unsigned __int128 most = 0;
  std::array<uint64_t, 3> unit{};
  for (size_t c = 0; c < 3; ++c) {
    // Scaling by a power of two loses nothing, so comparing with floor tests for a whole multiple
    // of 2^-56. Doubles from 1/16 up are spaced at least that far apart, so 0.3, 0.6 and 0.1 all
    // pass. The 2^62 bound keeps the conversion to 64 bits defined.
    const double m = std::ldexp(w[c], 56);
    exact = exact && w[c] >= 0 && m < 0x1p62 && std::floor(m) == m;
    if (exact) unit[c] = uint64_t(m);
    // The sum for a white pixel, the largest possible with weights of at least zero. It is kept in
    // 128 bits so that the test below sees the true value and not a wrapped one.
    most += (unsigned __int128)unit[c] * 255;
  }
  if (exact && most < ((unsigned __int128)1 << 64)) {
    TUnitTables t;
    for (size_t c = 0; c < 3; ++c)
      for (uint64_t i = 0; i < 256; ++i) t[c][i] = unit[c] * i;
#if defined(__x86_64__)
    if (VectorLevel_AtLeast(TVectorLevel::Avx512)) {
      ForEachRowBands(Bitmap, x1, y1, x2, y2, [&t](uint8_t* p, size_t bytes) { GreyRowWide(t, p, bytes / 3); });
      return;
    }
#endif
    Pixlib_ForEach24Bands(Bitmap, x1, y1, x2, y2, [&t](uint8_t* p) { ExactGrey(t, p); });
    return;
  }
  // In doubles, which differ from the extended sum by far less than Near: rounded alike unless
  // the sum lies within Near of a rounding tie, where the extended sum decides as always.
  const double near = 1e-9 * (1 + std::abs(WeightR) + std::abs(WeightG) + std::abs(WeightB));
  Pixlib_ForEach24Bands(Bitmap, x1, y1, x2, y2, [&](uint8_t* p) {
    const double v = WeightR * p[R_] + WeightG * p[G_] + WeightB * p[B_];
    // The fraction above the whole level: v = 100.7 gives f = 0.7, which is well clear of 0.5, so
    // the grey is 100 + 1.
    const double f = v - std::floor(v);
    uint8_t out;
    if (v < 0.5 - near)
      out = 0;
    else if (v > 254.5 + near)
      out = 255;
    else if (std::abs(f - 0.5) > near)
      out = uint8_t(int32_t(v - f) + (f > 0.5 ? 1 : 0));
    else
      out = RoundToByte(ext(WeightR) * p[R_] + ext(WeightG) * p[G_] + ext(WeightB) * p[B_]);
    p[0] = p[1] = p[2] = out;
  });
}

void Tmypix::GrayscaleAverage(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  // The division drops the remainder: 10, 10 and 12 give 10. The largest sum, 765, gives 255, so
  // no limit is needed.
  Pixlib_ForEach24(Bitmap, x1, y1, x2, y2, [](uint8_t* p) { p[0] = p[1] = p[2] = uint8_t((p[0] + p[1] + p[2]) / 3); });
}

void Tmypix::ToneGrayscale(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  // The grey must come first, since it would wipe out the tint. The curves then part the equal
  // channels: grey 128 becomes red 157, green 128 and blue 94, while black and white stay neutral.
  GrayscaleWeighted(Bitmap, x1, y1, x2, y2, 0.3, 0.6, 0.1);
  GammaRGB(Bitmap, x1, y1, x2, y2, 1, 0.7, 1, 1.45);
}

void Tmypix::GammaRGB(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double Divisor, double ExpR,
                      double ExpG, double ExpB) const {
  std::array<TByteTable, 3> t;  // B, G, R
  // The parameters arrive as R, G, B and are stored as B, G, R to match the bytes. A quotient
  // below 1 brightens the middle levels and one above 1 darkens them.
  const ext exps[3] = {ext(ExpB) / Divisor, ext(ExpG) / Divisor, ext(ExpR) / Divisor};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) t[size_t(c)][size_t(i)] = RoundToByte(Power(ext(i) / 255, exps[c]) * 255);
  const TPixlibSpan s = Pixlib_Span24(Bitmap, x1, y1, x2, y2);
  if (s.Empty()) return;
  const TByteTable* const channels[3] = {&t[0], &t[1], &t[2]};
  const TByteTables tables = ByteTables_For(3, 3, channels);
  const int32_t bytes = (s.X2 - s.X1) * 3;
  BE_ParallelRows(s.Y1, s.Y2 - 1, int64_t(bytes) * 2, [&](int32_t ya, int32_t yb) {
    for (int32_t y = ya; y <= yb; ++y) ByteTables_Run(tables, Bitmap.ScanLine(y) + size_t(s.X1) * 3, size_t(bytes));
  });
}

void Tmypix::LevelsRGB(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t RLow, int32_t RHigh,
                       int32_t GLow, int32_t GHigh, int32_t BLow, int32_t BHigh) const {
  Table tr, tg, tb;
  // Equal limits would leave a range of zero width, so High moves up by one: 80..80 is treated as
  // 80..81. The same holds for the other channels and for LevelsByChannel.
  LevelsTable(RLow, RHigh == RLow ? RHigh + 1 : RHigh, tr);
  LevelsTable(GLow, GHigh == GLow ? GHigh + 1 : GHigh, tg);
  LevelsTable(BLow, BHigh == BLow ? BHigh + 1 : BHigh, tb);
  Pixlib_ForEach24Bands(Bitmap, x1, y1, x2, y2, [&](uint8_t* p) {
    int32_t r = tr[p[R_]], g = tg[p[G_]], b = tb[p[B_]];
    // The tables hold 32-bit values, which are limited before the cast because a byte would wrap
    // instead.
    Pixlib_Clamp3(r, g, b);
    p[R_] = uint8_t(r);
    p[G_] = uint8_t(g);
    p[B_] = uint8_t(b);
  });
}

void Tmypix::LevelsByChannel(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Low,
                             int32_t High, int32_t Channel) const {
  // Channel 0, or any negative number, means R, G and B together; 1 to 3 are red, green and blue,
  // 4 is cyan, 5 yellow and 6 magenta. Higher numbers change nothing.
  if (Channel < 0) Channel = 0;
  if (Channel > 6) return;
  Table t;
  LevelsTable(Low, High == Low ? High + 1 : High, t);
  Pixlib_ForEach24(Bitmap, x1, y1, x2, y2, [&](uint8_t* p) {
    int32_t r = p[R_], g = p[G_], b = p[B_];
    if (Channel <= 3) {
      if (Channel == 0 || Channel == 1) r = t[size_t(r)];
      if (Channel == 0 || Channel == 2) g = t[size_t(g)];
      if (Channel == 0 || Channel == 3) b = t[size_t(b)];
      Pixlib_Clamp3(r, g, b);
    } else {
      int32_t c, m, yy, k;
      Pixlib_RGBToCMYK(r, g, b, c, m, yy, k);
      if (Channel == 4) c = t[size_t(c)];
      else if (Channel == 5) yy = t[size_t(yy)];
      else m = t[size_t(m)];
      Pixlib_Clamp3(c, yy, m);
      // The black part k goes back as it was split off; just the chosen ink went through the
      // table.
      Pixlib_ComplementMinus(c, m, yy, k, r, g, b);
    }
    p[R_] = uint8_t(r);
    p[G_] = uint8_t(g);
    p[B_] = uint8_t(b);
  });
}

void Tmypix::ImageStatistics(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                             TImageStatistics& Stats) const {
  const TPixlibSpan sp = Pixlib_Span24(Bitmap, x1, y1, x2, y2);
  // An empty area leaves Stats as the caller passed it and avoids dividing by a zero size below.
  if (sp.Empty()) return;
  std::array<std::array<int64_t, 256>, 4> hist{};  // Lum, R, G, B
  std::array<int64_t, 4> sums{};
  // Each band counts its own rows; the counts are whole numbers, so their sum is the same in any order.
  std::mutex merge;
  BE_ParallelRows(sp.Y1, sp.Y2 - 1, int64_t(sp.X2 - sp.X1) * 3 * 8, [&](int32_t ya, int32_t yb) {
    // Counting into a local histogram lets a band take the lock once, at its end, and not for each
    // pixel.
    std::array<std::array<int64_t, 256>, 4> h{};
    for (int32_t y = ya; y <= yb; ++y) {
      const uint8_t* p = Bitmap.ScanLine(y) + size_t(sp.X1) * 3;
      for (int32_t x = sp.X1; x < sp.X2; ++x, p += 3) {
        // The weights add up to 1, so the rounded brightness stays within the 256 bins.
        ++h[0][size_t(Round(0.3L * p[R_] + 0.6L * p[G_] + 0.1L * p[B_]))];
        ++h[1][p[R_]];
        ++h[2][p[G_]];
        ++h[3][p[B_]];
      }
    }
    const std::lock_guard<std::mutex> lock(merge);
    for (size_t i = 0; i < 4; ++i)
      for (size_t v = 0; v < 256; ++v) {
        hist[i][v] += h[i][v];
        // The level sums come from the counts, so the pixels are read just once.
        sums[i] += h[i][v] * int64_t(v);
      }
  });
  const int32_t n = sp.Y2 - sp.Y1, m = sp.X2 - sp.X1;
  int32_t means[4];
  for (size_t i = 0; i < 4; ++i) means[i] = int32_t(Round(ext(sums[i]) / n / m));
  // The pixel counts to pass over at the dark end: in a picture of 1000 x 1000, 1500 for
  // brightness and 2200 for a colour channel. The bright end uses 900 and 500. In very small
  // pictures they round to 0, and the cut points become 0 and 255 unless the mean already sits at
  // that end.
  const int64_t lowT[4] = {Round(n * (m * 0.0015L)), Round(n * (m * 0.0022L)), Round(n * (m * 0.0022L)),
                           Round(n * (m * 0.0022L))};
  const int64_t highT[4] = {Round(n * (m * 0.0009L)), Round(n * (m * 0.0005L)), Round(n * (m * 0.0005L)),
                            Round(n * (m * 0.0005L))};
  int32_t lows[4], highs[4];
  for (size_t i = 0; i < 4; ++i) {
    // The mean is the fallback when too few pixels lie below it, so a low cut never exceeds the
    // mean, nor does a high cut fall under it.
    lows[i] = means[i];
    int64_t below = 0;  // count of the bins below v
    for (int32_t v = 0; v < means[i]; ++v) {
      // Tested before bin v is added, so v itself is not counted. With a threshold of 1500, if
      // bins 0..10 hold 1400 and bin 11 holds 200, the cut is 12.
      if (below >= lowT[i]) {
        lows[i] = v;
        break;
      }
      below += hist[i][size_t(v)];
    }
    highs[i] = means[i];
    int64_t above = 0;  // count of the bins above u
    for (int32_t u = 255; u > means[i]; --u) {
      if (above >= highT[i]) {
        highs[i] = u;
        break;
      }
      above += hist[i][size_t(u)];
    }
  }
  Stats = {lows[0], highs[0], lows[1], highs[1], lows[2], highs[2], lows[3], highs[3],
           means[0], means[1], means[2], means[3]};
}

void Tmypix::RelaxCutPoints(int32_t& Low, int32_t& High, int32_t Percent) const {
  // From 100 percent up the measured cut points stand. Below that they move towards 0 and 255: at
  // 50 percent, 40 and 205 become 20 and 230, and at 0 percent they reach the full range.
  if (Percent >= 100) return;
  const float x = float(ext(Percent) / 100);
  High = int32_t(Round(ext(High) * x + (1 - ext(x)) * 255));
  Low = int32_t(Round(ext(x) * Low));
}

Tmypix::TImageStatistics Tmypix::StretchStatistics(TBitmap& Bitmap, bool UseStatsBitmap, TBitmap* StatsBitmap) const {
  TBitmap& from = UseStatsBitmap && StatsBitmap ? *StatsBitmap : Bitmap;
  TImageStatistics s;
  // The statistics cover the whole picture, even when the caller then stretches just a rectangle
  // of it. A null StatsBitmap falls back to the picture being changed.
  ImageStatistics(from, 0, 0, from.Width(), from.Height(), s);
  return s;
}

void Tmypix::AutoStretchColors(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Percent,
                               bool UseStatsBitmap, TBitmap* StatsBitmap) const {
  // Each channel gets its own cut points, so the balance between the colours can shift;
  // AutoStretchLuminance applies one pair to all three instead.
  TImageStatistics s = StretchStatistics(Bitmap, UseStatsBitmap, StatsBitmap);
  RelaxCutPoints(s.RLow, s.RHigh, Percent);
  RelaxCutPoints(s.GLow, s.GHigh, Percent);
  RelaxCutPoints(s.BLow, s.BHigh, Percent);
  LevelsRGB(Bitmap, x1, y1, x2, y2, s.RLow, s.RHigh, s.GLow, s.GHigh, s.BLow, s.BHigh);
}

void Tmypix::AutoStretchLuminance(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Percent,
                                  bool UseStatsBitmap, TBitmap* StatsBitmap) const {
  TImageStatistics s = StretchStatistics(Bitmap, UseStatsBitmap, StatsBitmap);
  RelaxCutPoints(s.LumLow, s.LumHigh, Percent);
  LevelsByChannel(Bitmap, x1, y1, x2, y2, s.LumLow, s.LumHigh, 0);
}

void Tmypix::ShadowsMidtonesHighlights(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                       bool Weighted, int32_t Shadows, int32_t Midtones, int32_t Highlights,
                                       bool Selective, float HueCentre, float RefSaturation,
                                       float Selectivity) const {
  Pixlib_ForEach24(Bitmap, x1, y1, x2, y2, [&](uint8_t* p) {
    int32_t c[3] = {p[B_], p[G_], p[R_]};
    int32_t s = Shadows, m = Midtones, h = Highlights;
    if (Selective) {
      // In selective mode the three amounts shrink with the pixel's hue weight, which is taken
      // from its unchanged colour.
      const float w = HueWeight(c[R_], c[G_], c[B_], HueCentre, RefSaturation, Selectivity, false);
      s = int32_t(Round(ext(w) * s));
      m = int32_t(Round(ext(w) * m));
      h = int32_t(Round(ext(w) * h));
    }
    // Measured once before any step, so the weighted shadows and highlights still go by the
    // original brightness after the midtones have moved the channels.
    const int32_t a = (55 * c[G_] + 30 * c[R_] + 15 * c[B_]) / 100;
    if (m != 0) {
      if (Weighted) {
        // The curve is zero at black and white and highest in the middle: a = 128 and m = 50 give
        // 6374, which lifts a level of 128 to 152.
        const int32_t t = (a * m * (510 - 2 * a)) / 255;
        for (int32_t& v : c) v = (255 * v + t) / 255;
      } else {
        for (int32_t& v : c) v = ((v * ((255 - v) * m) * 2) / 255 + 255 * v) / 255;
      }
    }
    if (s != 0) {
      if (Weighted) {
        // The effect is full at black and fades with the square of the distance from white: a = 51
        // and s = 40 give 40 * 0.64, rounded to 26. The unweighted form fades linearly by the
        // channel's own level and would add 32 at 51.
        const ext f = ext(255 - a) / 255;
        const int32_t t = int32_t(Round(s * f * f));
        for (int32_t& v : c) v += t;
      } else {
        for (int32_t& v : c) v += int32_t(Round(ext(255 - v) / 255 * s));
      }
    }
    if (h != 0) {
      if (Weighted) {
        const int32_t t = (a * h) / 255;
        for (int32_t& v : c) v += t;
      } else {
        // Scales the channel, so black stays black: v = 200 and h = 51 give 240.
        for (int32_t& v : c) v = v * (h + 255) / 255;
      }
    }
    // Values may leave 0..255 between the steps; they are limited here, after the last one.
    for (int k = 0; k < 3; ++k) p[k] = Pixlib_Byte(c[k]);
  });
}

void Tmypix::HueSaturation(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t HueShift,
                           int32_t Lightness, int32_t Saturation, bool Selective, float HueCentre,
                           float RefSaturation, float Selectivity) const {
  Pixlib_ForEach24(Bitmap, x1, y1, x2, y2, [&](uint8_t* p) {
    ext s = ext(Saturation) / 100, l = ext(Lightness) / 100, dh = HueShift;
    if (Selective) {
      const float w = HueWeight(p[R_], p[G_], p[B_], HueCentre, RefSaturation, Selectivity, false);
      s *= w;
      l *= w;
      dh *= w;
    }
    double h, lum, sat;
    Pixlib_RGBToHSL(p[R_] / 255.0, p[G_] / 255.0, p[B_] / 255.0, h, lum, sat);
    // The small share adds s directly, so greys gain a little colour, while the large share grows
    // with the saturation and lightness already there. With sat and lum at 0.5, s = 0.4 gives 0.15
    // * 0.9 + 0.85 * 0.7 = 0.73.
    const ext s2 = std::clamp<ext>(0.15L * (sat + s) + 0.85L * (sat + s * 2 * sat * lum), 0, 1);
    // Mostly a plain shift, with a quarter that follows the square of the lightness: lum = 0.5 and
    // l = 0.2 give 0.6625.
    const ext l2 = std::clamp<ext>(0.25L * (lum + lum * lum * l) + 0.75L * (lum + l), 0, 1);
    double r, g, b;
    Pixlib_HSLToRGB(double(h + dh), double(l2), double(s2), r, g, b);
    p[R_] = FractionToByte(r);
    p[G_] = FractionToByte(g);
    p[B_] = FractionToByte(b);
  });
}

void Tmypix::ReplaceColor(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor SourceColor,
                          TColor TargetColor, double Tolerance) const {
  double hs, ls, ss;
  Pixlib_RGBToHSL(GetRValue(SourceColor) / 255.0, GetGValue(SourceColor) / 255.0, GetBValue(SourceColor) / 255.0,
                  hs, ls, ss);
  const int32_t tr = GetRValue(TargetColor), tg = GetGValue(TargetColor), tb = GetBValue(TargetColor);
  // A higher tolerance means a lower selectivity in HueWeight.
  const float selectivity = float(1 - ext(Tolerance));
  Pixlib_ForEach24(Bitmap, x1, y1, x2, y2, [&](uint8_t* p) {
    double h, l, s;
    Pixlib_RGBToHSL(p[R_] / 255.0, p[G_] / 255.0, p[B_] / 255.0, h, l, s);
    // The pixel's own saturation scales the weight, so a pure grey keeps 100 percent of itself
    // whatever its hue weight.
    const float w = float(ext(HueWeight(p[R_], p[G_], p[B_], float(hs), float(ss), selectivity, true)) * s);
    const int32_t keep = int32_t(Round((1 - ext(w)) * 100));
    int32_t r, g, b;
    BlendPixel(8, keep, tr, tg, tb, p[R_], p[G_], p[B_], r, g, b);
    // The second blend takes the first one's result as its base, with the same keep share, so the
    // order of the two calls matters.
    BlendPixel(5, keep, tr, tg, tb, r, g, b, r, g, b);
    p[R_] = Pixlib_Byte(r);
    p[G_] = Pixlib_Byte(g);
    p[B_] = Pixlib_Byte(b);
  });
}

void Tmypix::ColorAdjust(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Mode,
                         int32_t Amount) const {
  if (Mode < 1 || Mode > 17) return;
  const ext j = ext(Amount) / 100;
  Pixlib_ForEach24Bands(Bitmap, x1, y1, x2, y2, [&](uint8_t* p) {
    if (Mode == 17) {
      double h, l, s, r, g, b;
      Pixlib_RGBToHSL(p[R_] / 255.0, p[G_] / 255.0, p[B_] / 255.0, h, l, s);
      // Here Amount is added to the hue as it stands; it is not a percentage as in the other
      // modes.
      Pixlib_HSLToRGB(h + Amount, l, s, r, g, b);
      p[R_] = FractionToByte(r);
      p[G_] = FractionToByte(g);
      p[B_] = FractionToByte(b);
      return;
    }
    // Working from a copy keeps the mean and the later channels independent of the bytes already
    // written.
    const ext c[3] = {ext(p[B_]) / 255, ext(p[G_]) / 255, ext(p[R_]) / 255};
    const ext mean = (c[0] + c[1] + c[2]) / 3;
    // Modes 8-16 change one channel: 8, 11, 14 red; 9, 12, 15 green; 10, 13, 16 blue.
    const int only = Mode >= 8 && Mode <= 16 ? (Mode - 8) % 3 : -1;
    const int onlyByte = only == 0 ? R_ : (only == 1 ? G_ : B_);
    for (int k = 0; k < 3; ++k) {
      if (only >= 0 && k != onlyByte) continue;
      const ext v = c[k];
      ext r = v;
      switch (Mode) {
        case 1:
        case 14:
        case 15:
        // Moves the channel towards white by the share j: 0.2 with j = 0.5 becomes 0.6.
        case 16: r = v + j * (1 - v); break;
        // Spreads the levels around the middle, where 0.5 stays put; mode 3 spreads the channels
        // around the pixel's own mean, which leaves greys as they are.
        case 2: r = v + j * (v - 0.5L); break;
        case 3: r = v + j * (v - mean); break;
        case 4:
        case 8:
        case 9:
        case 10: r = v + j * v; break;
        // Two parts scaling and three parts moving towards white: 0.5 with Amount 50 becomes 0.5 +
        // 0.1 + 0.15 = 0.75.
        case 5: r = v + v * 0.4L * Amount / 100 + 0.6L * Amount / 100 * (1 - v); break;
        case 6: {
          // The contrast of mode 2 with a separate strength per channel; the three shares add up
          // to 1 and green has the largest.
          const ext w = (k == R_ ? 0.23L : (k == G_ ? 0.7L : 0.07L)) * Amount / 100;
          r = v + w * (v - 0.5L);
          break;
        }
        case 7: r = v + j; break;
        case 11:
        case 12:
        // The amount added falls from 0.7 j at black to 0.3 j at full level.
        case 13: r = v + j * (0.3L * v + 0.7L * (1 - v)); break;
        default: break;
      }
      p[k] = FractionToByte(r);
    }
  });
}

void Tmypix::ColoredPrint(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Amount) const {
  // Each pass rounds and limits its result to bytes, so the three cannot be merged or reordered
  // without changing the picture. The last one spreads the contrast by 1.8 around the middle,
  // taking a level of 150 to 168.
  ColorAdjust(Bitmap, x1, y1, x2, y2, 3, 90);
  ColorAdjust(Bitmap, x1, y1, x2, y2, 3, Amount);
  ColorAdjust(Bitmap, x1, y1, x2, y2, 2, 80);
}

#include "platform/imaging/PngDeflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/vcl/RowBands.h"

namespace {

constexpr size_t kGroupBytes = size_t(1) << 20;  // filtered bytes per group compressed on its own

inline uint8_t Paeth(int a, int b, int c) {
  const int p = b - c, q = a - c;
  const int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
  return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

#if defined(__SSE2__)
// Sixteen bytes at a time; the x86-64 baseline, so no run-time dispatch is needed.
inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Each byte read as signed, by size: v < 128 ? v : 256 - v.
inline __m128i Magnitude(__m128i v) { return _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v)); }

// (a + b) >> 1; the instruction rounds up, so take back the odd bit.
inline __m128i AverageDown(__m128i a, __m128i b) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

inline __m128i PaethHalf(__m128i a, __m128i b, __m128i c) {
  const __m128i p = _mm_sub_epi16(b, c), q = _mm_sub_epi16(a, c);
  const __m128i pa = Abs16(p), pb = Abs16(q), pc = Abs16(_mm_add_epi16(p, q));
  const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i useC = _mm_cmpgt_epi16(pb, pc);
  const __m128i bc = _mm_or_si128(_mm_and_si128(useC, c), _mm_andnot_si128(useC, b));
  return _mm_or_si128(_mm_and_si128(notA, bc), _mm_andnot_si128(notA, a));
}

inline __m128i PaethPredict(__m128i a, __m128i b, __m128i c) {
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = PaethHalf(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z), _mm_unpacklo_epi8(c, z));
  const __m128i hi = PaethHalf(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z), _mm_unpackhi_epi8(c, z));
  return _mm_packus_epi16(lo, hi);
}

inline uint32_t SumHalves(__m128i s) {
  return uint32_t(_mm_cvtsi128_si32(s)) + uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
}
#endif

void Filter(int type, const uint8_t* __restrict row, const uint8_t* __restrict prev, size_t n, size_t bpp,
            uint8_t* __restrict out) {
  if (type == 0) {
    std::memcpy(out, row, n);
    return;
  }
  // The first pixel has no left neighbour: a and c read as zero.
  const size_t lead = std::min(bpp, n);
  for (size_t i = 0; i < lead; ++i) out[i] = uint8_t(row[i] - (type == 1 ? 0 : type == 3 ? prev[i] >> 1 : prev[i]));
  size_t i = lead;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    __m128i pred;
    switch (type) {
      case 1: pred = Load(row + i - bpp); break;
      case 2: pred = Load(prev + i); break;
      case 3: pred = AverageDown(Load(row + i - bpp), Load(prev + i)); break;
      default: pred = PaethPredict(Load(row + i - bpp), Load(prev + i), Load(prev + i - bpp));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(Load(row + i), pred));
  }
#endif
  for (; i < n; ++i) {
    const uint8_t a = row[i - bpp], b = prev[i], c = prev[i - bpp];
    out[i] = uint8_t(row[i] - (type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) >> 1 : Paeth(a, b, c)));
  }
}

inline uint32_t Magnitude(uint8_t v) { return v < 128 ? v : 256u - v; }

// The cost of the row under each filter type, in one pass: its filtered bytes read as signed
// values, summed by size.
void FilterCosts(const uint8_t* __restrict row, const uint8_t* __restrict prev, size_t n, size_t bpp,
                 uint32_t cost[5]) {
  std::fill(cost, cost + 5, 0u);
  const size_t lead = std::min(bpp, n);
  for (size_t i = 0; i < lead; ++i) {
    cost[0] += Magnitude(row[i]);
    cost[1] += Magnitude(row[i]);
    cost[2] += Magnitude(uint8_t(row[i] - prev[i]));
    cost[3] += Magnitude(uint8_t(row[i] - (prev[i] >> 1)));
    cost[4] += Magnitude(uint8_t(row[i] - prev[i]));
  }
  size_t i = lead;
#if defined(__SSE2__)
  const __m128i z = _mm_setzero_si128();
  __m128i s0 = z, s1 = z, s2 = z, s3 = z, s4 = z;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = Load(row + i), a = Load(row + i - bpp), b = Load(prev + i), c = Load(prev + i - bpp);
    s0 = _mm_add_epi64(s0, _mm_sad_epu8(Magnitude(x), z));
    s1 = _mm_add_epi64(s1, _mm_sad_epu8(Magnitude(_mm_sub_epi8(x, a)), z));
    s2 = _mm_add_epi64(s2, _mm_sad_epu8(Magnitude(_mm_sub_epi8(x, b)), z));
    s3 = _mm_add_epi64(s3, _mm_sad_epu8(Magnitude(_mm_sub_epi8(x, AverageDown(a, b))), z));
    s4 = _mm_add_epi64(s4, _mm_sad_epu8(Magnitude(_mm_sub_epi8(x, PaethPredict(a, b, c))), z));
  }
  cost[0] += SumHalves(s0);
  cost[1] += SumHalves(s1);
  cost[2] += SumHalves(s2);
  cost[3] += SumHalves(s3);
  cost[4] += SumHalves(s4);
#endif
  for (; i < n; ++i) {
    const uint8_t x = row[i], a = row[i - bpp], b = prev[i], c = prev[i - bpp];
    cost[0] += Magnitude(x);
    cost[1] += Magnitude(uint8_t(x - a));
    cost[2] += Magnitude(uint8_t(x - b));
    cost[3] += Magnitude(uint8_t(x - ((a + b) >> 1)));
    cost[4] += Magnitude(uint8_t(x - Paeth(a, b, c)));
  }
}

// Filters rows First..Last (inclusive) into Out, each with its filter byte. RowA and RowB hold
// a row each.
void FilterRows(int32_t first, int32_t last, size_t bytes, int32_t bpp, int32_t filter, const TPngRowReader& readRow,
                uint8_t* rowA, uint8_t* rowB, uint8_t* out) {
  uint8_t* prev = rowA;
  uint8_t* cur = rowB;
  if (first > 0)
    readRow(first - 1, prev);
  else
    std::memset(prev, 0, bytes);
  for (int32_t y = first; y <= last; ++y, out += bytes + 1) {
    readRow(y, cur);
    PNG_FilterRow(cur, prev, bytes, bpp, filter, out);
    std::swap(prev, cur);
  }
}

struct TGroup {
  uLong Adler = 1;
  size_t RawBytes = 0;
};

// libdeflate's levels are not zlib's: each of the save's levels 0-9 takes the fastest libdeflate
// level whose files of photographs came out no larger than zlib's at that level (adaptively
// filtered camera pictures from 3 to 24 megapixels). Higher stays smaller and slower.
constexpr int kLibdeflateLevel[10] = {0, 1, 2, 3, 3, 3, 5, 6, 8, 10};

// What one band of groups reuses from group to group: the compressor and buffers of a group's size,
// left uninitialised since every byte is written before it is read.
struct TWorkspace {
  libdeflate_compressor* C;
  size_t Bound;
  std::unique_ptr<uint8_t[]> Filtered, Scratch, Rows;
  TWorkspace(int32_t level, size_t maxRaw, size_t rowBytes)
      : C(libdeflate_alloc_compressor(kLibdeflateLevel[level])),
        Bound(C ? libdeflate_deflate_compress_bound(C, maxRaw) : 0),
        Filtered(new uint8_t[maxRaw]),
        Scratch(new uint8_t[maxRaw + 1]),
        Rows(new uint8_t[2 * rowBytes]) {
    if (!C) throw std::bad_alloc();
  }
  ~TWorkspace() { libdeflate_free_compressor(C); }
  TWorkspace(const TWorkspace&) = delete;
  TWorkspace& operator=(const TWorkspace&) = delete;
};

// A whole raw deflate stream of N bytes made to go on into the next group's: the final mark of
// its last block is cleared and an empty stored block brings it to a byte boundary, as a sync
// flush ends. The block boundaries are found by inflating it, which also checks it. Returns the
// new length, at most N + 5.
size_t MakeContinuable(uint8_t* s, size_t n, size_t rawBytes, uint8_t* scratch) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw std::bad_alloc();
  z.next_in = s;
  z.avail_in = uInt(n);
  z.next_out = scratch;
  z.avail_out = uInt(rawBytes + 1);
  size_t lastStart = 0, end = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    rc = inflate(&z, Z_BLOCK);
    const size_t bit = size_t(z.next_in - s) * 8 - size_t(z.data_type & 7);
    // At a block's end: the end of the final block once its mark was read (64), else where the
    // next block starts.
    if (rc == Z_OK && (z.data_type & 128)) (z.data_type & 64 ? end : lastStart) = bit;
  }
  const size_t produced = rawBytes + 1 - z.avail_out;
  inflateEnd(&z);
  if (rc != Z_STREAM_END || produced != rawBytes || end == 0) throw std::runtime_error("deflate stream does not read back");
  s[lastStart / 8] &= uint8_t(~(1u << (lastStart % 8)));
  // Three zero bits (not final, stored), zeros to the byte's end, then length 0 and its complement.
  const size_t bytes = (end + 3 + 7) / 8;
  if (end % 8) s[end / 8] &= uint8_t((1u << (end % 8)) - 1);
  for (size_t i = (end + 7) / 8; i < bytes; ++i) s[i] = 0;
  const uint8_t tail[4] = {0x00, 0x00, 0xFF, 0xFF};
  std::memcpy(s + bytes, tail, 4);
  return bytes + 4;
}

// Compresses straight into the group's piece of the stream, so its bytes are never copied.
void CompressGroup(int32_t first, int32_t last, bool isLast, size_t bytes, int32_t bpp, int32_t filter,
                   const TPngRowReader& readRow, TWorkspace& w, TGroup& g, QByteArray& piece) {
  const size_t line = bytes + 1;
  g.RawBytes = size_t(last - first + 1) * line;
  uint8_t* filtered = w.Filtered.get();
  FilterRows(first, last, bytes, bpp, filter, readRow, w.Rows.get(), w.Rows.get() + bytes, filtered);
  g.Adler = libdeflate_adler32(1, filtered, g.RawBytes);
  piece = QByteArray(qsizetype(w.Bound + 8), Qt::Uninitialized);
  auto* packed = reinterpret_cast<uint8_t*>(piece.data());
  size_t n = libdeflate_deflate_compress(w.C, filtered, g.RawBytes, packed, w.Bound);
  if (n == 0) throw std::runtime_error("deflate failed");
  if (!isLast) n = MakeContinuable(packed, n, g.RawBytes, w.Scratch.get());
  piece.truncate(qsizetype(n));
}

}  // namespace

uint8_t PNG_FilterRow(const uint8_t* row, const uint8_t* prev, size_t bytes, int32_t bpp, int32_t filter,
                      uint8_t* out) {
  uint8_t type = uint8_t(std::clamp(filter, 0, 4));
  if (filter < 0) {
    // Tried in type order; a later type wins only when strictly cheaper.
    uint32_t cost[5];
    FilterCosts(row, prev, bytes, size_t(bpp), cost);
    type = 0;
    for (uint8_t t = 1; t <= 4; ++t)
      if (cost[t] < cost[type]) type = t;
  }
  out[0] = type;
  Filter(type, row, prev, bytes, size_t(bpp), out + 1);
  return type;
}

std::vector<QByteArray> PNG_CompressRows(int32_t width, int32_t height, int32_t channels, int32_t level,
                                         int32_t filter, const TPngRowReader& readRow) {
  if (width <= 0 || height <= 0 || channels <= 0) throw std::invalid_argument("empty picture");
  const size_t bytes = size_t(width) * size_t(channels);
  const size_t line = bytes + 1;
  const int32_t perGroup = int32_t(std::max<size_t>(1, kGroupBytes / line));
  const int32_t groups = (height + perGroup - 1) / perGroup;
  level = std::clamp(level, 0, 9);
  std::vector<TGroup> parts(static_cast<size_t>(groups));
  // The zlib header, then a piece per group, then the check value.
  std::vector<QByteArray> pieces(size_t(groups) + 2);
  const size_t maxRaw = size_t(std::min(perGroup, height)) * line;
  BE_ParallelRows(0, groups - 1, int64_t(kGroupBytes) * 4, [&](int32_t g0, int32_t g1) {
    TWorkspace w(level, maxRaw, bytes);
    for (int32_t g = g0; g <= g1; ++g) {
      const int32_t first = g * perGroup, last = std::min(height, first + perGroup) - 1;
      CompressGroup(first, last, g == groups - 1, bytes, channels, filter, readRow, w, parts[size_t(g)],
                    pieces[size_t(g) + 1]);
    }
  });
  // zlib header: deflate with a 32 KB window, the level class, no dictionary, check bits.
  const int flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const unsigned cmf = 0x78, flg0 = unsigned(flevel) << 6;
  const unsigned flg = flg0 + (31 - (cmf * 256 + flg0) % 31) % 31;
  pieces.front().append(char(cmf));
  pieces.front().append(char(flg));
  uLong adler = adler32(0, nullptr, 0);
  for (const TGroup& p : parts) adler = adler32_combine(adler, p.Adler, z_off_t(p.RawBytes));
  for (int s = 24; s >= 0; s -= 8) pieces.back().append(char((adler >> s) & 0xFF));
  return pieces;
}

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
  std::unique_ptr<uint8_t[]> Filtered, Rows;
  TWorkspace(int32_t level, size_t maxRaw, size_t rowBytes)
      : C(libdeflate_alloc_compressor(kLibdeflateLevel[level])),
        Bound(C ? libdeflate_deflate_compress_bound(C, maxRaw) : 0),
        Filtered(new uint8_t[maxRaw]),
        Rows(new uint8_t[2 * rowBytes]) {
    if (!C) throw std::bad_alloc();
  }
  ~TWorkspace() { libdeflate_free_compressor(C); }
  TWorkspace(const TWorkspace&) = delete;
  TWorkspace& operator=(const TWorkspace&) = delete;
};

// Walks a raw deflate stream block by block, decoding its codes without writing the bytes they
// stand for: enough to find where blocks start and end, at about two thirds of inflating's cost.
class TBlockWalker {
 public:
  TBlockWalker(const uint8_t* s, size_t n) : S(s), N(n) {}

  // The bit where the last block starts and the bit after its end, and the bytes it all holds.
  // False when the stream is not whole and well formed.
  bool Walk(size_t& lastStart, size_t& end, size_t& produced) {
    for (;;) {
      lastStart = Position();
      Refill();
      const bool final = Take(1);
      const uint32_t type = Take(2);
      bool ok = false;
      if (type == 0) ok = Stored();
      else if (type == 1) ok = FixedCodes() && Codes();
      else if (type == 2) ok = DynamicCodes() && Codes();
      if (!ok || Position() > N * 8) return false;
      if (final) {
        end = Position();
        produced = Produced;
        return true;
      }
    }
  }

 private:
  static constexpr int kFastBits = 10;
  static constexpr int kMaxBits = 15;

  // A canonical code: a table for codes of up to kFastBits bits (symbol << 4 | length, 0 for a
  // longer code) and the counts and symbols by length for the rest.
  struct TCode {
    uint16_t Fast[1 << kFastBits];
    uint16_t Count[kMaxBits + 1];
    uint16_t Symbol[320];
  };

  const uint8_t* S;
  size_t N;
  size_t Next = 0;  // the next byte to load
  uint64_t Bits = 0;
  uint32_t Have = 0;
  size_t Produced = 0;
  TCode Lit, Dist, Lengths;

  size_t Position() const { return Next * 8 - Have; }

  // At least 56 bits, zeros past the end; Walk checks the position against the end afterwards.
  void Refill() {
    if (Next + 8 <= N) {
      uint64_t v;
      std::memcpy(&v, S + Next, 8);
      Bits |= v << Have;
      Next += (63 - Have) >> 3;
      Have |= 56;
      return;
    }
    for (; Have <= 56; Have += 8, ++Next) Bits |= uint64_t(Next < N ? S[Next] : 0) << Have;
  }

  uint32_t Take(uint32_t count) {
    const uint32_t v = uint32_t(Bits & ((uint64_t(1) << count) - 1));
    Bits >>= count;
    Have -= count;
    return v;
  }

  static bool Build(TCode& c, const uint8_t* lengths, int count) {
    std::fill(std::begin(c.Count), std::end(c.Count), uint16_t(0));
    for (int i = 0; i < count; ++i) ++c.Count[lengths[i]];
    c.Count[0] = 0;
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
      left = (left << 1) - c.Count[len];
      if (left < 0) return false;  // more codes than the lengths allow
    }
    uint16_t offset[kMaxBits + 2] = {0};
    uint32_t next[kMaxBits + 1] = {0};
    for (int len = 1; len <= kMaxBits; ++len) {
      offset[len + 1] = uint16_t(offset[len] + c.Count[len]);
      next[len] = (next[len - 1] + c.Count[len - 1]) << 1;
    }
    std::fill(std::begin(c.Fast), std::end(c.Fast), uint16_t(0));
    for (int i = 0; i < count; ++i) {
      const int len = lengths[i];
      if (len == 0) continue;
      c.Symbol[offset[len]++] = uint16_t(i);
      const uint32_t code = next[len]++;
      if (len <= kFastBits) {
        // Codes go into the stream from their top bit: the table is indexed by them reversed.
        uint32_t rev = 0;
        for (int k = 0; k < len; ++k) rev |= ((code >> k) & 1) << (len - 1 - k);
        for (uint32_t j = rev; j < (1u << kFastBits); j += 1u << len) c.Fast[j] = uint16_t(i << 4 | len);
      }
    }
    return true;
  }

  // One symbol; -1 for a code that is not there. Needs 15 bits in hand.
  int Decode(const TCode& c) {
    const uint16_t e = c.Fast[Bits & ((1u << kFastBits) - 1)];
    if (e) {
      Take(e & 15);
      return e >> 4;
    }
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      code |= int(Take(1));
      const int count = c.Count[len];
      if (code - count < first) return c.Symbol[index + (code - first)];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -1;
  }

  bool Stored() {
    Take(Have & 7);
    Refill();
    const uint32_t len = Take(16), nlen = Take(16);
    if ((len ^ 0xFFFF) != nlen) return false;
    // Past the block's bytes, then reload from there.
    const size_t at = Position() + size_t(len) * 8;
    if (at > N * 8) return false;
    Next = at / 8;
    Bits = 0;
    Have = 0;
    Produced += len;
    return true;
  }

  bool FixedCodes() {
    uint8_t l[320];
    std::fill(l, l + 144, uint8_t(8));
    std::fill(l + 144, l + 256, uint8_t(9));
    std::fill(l + 256, l + 280, uint8_t(7));
    std::fill(l + 280, l + 288, uint8_t(8));
    std::fill(l + 288, l + 320, uint8_t(5));
    return Build(Lit, l, 288) && Build(Dist, l + 288, 30);
  }

  bool DynamicCodes() {
    static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    Refill();
    const int nlit = int(Take(5)) + 257, ndist = int(Take(5)) + 1, ncode = int(Take(4)) + 4;
    if (nlit > 286 || ndist > 30) return false;
    uint8_t l[320] = {0};
    for (int i = 0; i < ncode; ++i) {
      Refill();
      l[order[i]] = uint8_t(Take(3));
    }
    if (!Build(Lengths, l, 19)) return false;
    uint8_t len[320] = {0};
    for (int i = 0; i < nlit + ndist;) {
      Refill();
      const int sym = Decode(Lengths);
      if (sym < 0) return false;
      if (sym < 16) {
        len[i++] = uint8_t(sym);
        continue;
      }
      uint8_t value = 0;
      int repeat;
      if (sym == 16) {
        if (i == 0) return false;
        value = len[i - 1];
        repeat = 3 + int(Take(2));
      } else {
        repeat = sym == 17 ? 3 + int(Take(3)) : 11 + int(Take(7));
      }
      if (i + repeat > nlit + ndist) return false;
      std::fill(len + i, len + i + repeat, value);
      i += repeat;
    }
    if (len[256] == 0) return false;
    return Build(Lit, len, nlit) && Build(Dist, len + nlit, ndist);
  }

  bool Codes() {
    static const uint16_t base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const uint8_t distExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                          6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    for (;;) {
      if (Next > N + 8) return false;  // ran off the end
      Refill();
      const int sym = Decode(Lit);
      if (sym < 256) {
        if (sym < 0) return false;
        ++Produced;
        continue;
      }
      if (sym == 256) return true;
      if (sym > 285) return false;
      Produced += base[sym - 257] + Take(extra[sym - 257]);
      // 5 + 15 + 13 bits at most were taken since the refill.
      const int d = Decode(Dist);
      if (d < 0 || d > 29) return false;
      Take(distExtra[d]);
    }
  }
};

// A whole raw deflate stream of N bytes made to go on into the next group's: the final mark of
// its last block is cleared and an empty stored block brings it to a byte boundary, as a sync
// flush ends. Walking its blocks also checks it. Returns the new length, at most N + 5.
size_t MakeContinuable(uint8_t* s, size_t n, size_t rawBytes) {
  size_t lastStart = 0, end = 0, produced = 0;
  if (!TBlockWalker(s, n).Walk(lastStart, end, produced) || produced != rawBytes)
    throw std::runtime_error("deflate stream does not read back");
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
  if (!isLast) n = MakeContinuable(packed, n, g.RawBytes);
  piece.truncate(qsizetype(n));
  piece.squeeze();  // the bound kept room for rows that do not compress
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

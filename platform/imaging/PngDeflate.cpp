#include "platform/imaging/PngDeflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/vcl/RowBands.h"

namespace {

constexpr size_t kGroupBytes = size_t(1) << 20;  // filtered bytes per group compressed on its own

inline uint8_t Paeth(int a, int b, int c) {
  const int p = b - c, q = a - c;
  const int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
  return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

void Filter(int type, const uint8_t* __restrict row, const uint8_t* __restrict prev, size_t n, size_t bpp,
            uint8_t* __restrict out) {
  switch (type) {
    case 0: std::memcpy(out, row, n); break;
    case 1:
      for (size_t i = 0; i < std::min(bpp, n); ++i) out[i] = row[i];
      for (size_t i = bpp; i < n; ++i) out[i] = uint8_t(row[i] - row[i - bpp]);
      break;
    case 2:
      for (size_t i = 0; i < n; ++i) out[i] = uint8_t(row[i] - prev[i]);
      break;
    case 3:
      for (size_t i = 0; i < std::min(bpp, n); ++i) out[i] = uint8_t(row[i] - (prev[i] >> 1));
      for (size_t i = bpp; i < n; ++i) out[i] = uint8_t(row[i] - ((row[i - bpp] + prev[i]) >> 1));
      break;
    default:
      for (size_t i = 0; i < std::min(bpp, n); ++i) out[i] = uint8_t(row[i] - prev[i]);
      for (size_t i = bpp; i < n; ++i) out[i] = uint8_t(row[i] - Paeth(row[i - bpp], prev[i], prev[i - bpp]));
  }
}

// The cost of a row under one filter: its filtered bytes read as signed values, summed by size.
uint32_t FilterCost(int type, const uint8_t* __restrict row, const uint8_t* __restrict prev, size_t n, size_t bpp) {
  auto mag = [](uint8_t v) -> uint32_t { return v < 128 ? v : 256u - v; };
  uint32_t sum = 0;
  const size_t lead = std::min(bpp, n);
  switch (type) {
    case 0:
      for (size_t i = 0; i < n; ++i) sum += mag(row[i]);
      break;
    case 1:
      for (size_t i = 0; i < lead; ++i) sum += mag(row[i]);
      for (size_t i = bpp; i < n; ++i) sum += mag(uint8_t(row[i] - row[i - bpp]));
      break;
    case 2:
      for (size_t i = 0; i < n; ++i) sum += mag(uint8_t(row[i] - prev[i]));
      break;
    case 3:
      for (size_t i = 0; i < lead; ++i) sum += mag(uint8_t(row[i] - (prev[i] >> 1)));
      for (size_t i = bpp; i < n; ++i) sum += mag(uint8_t(row[i] - ((row[i - bpp] + prev[i]) >> 1)));
      break;
    default:
      for (size_t i = 0; i < lead; ++i) sum += mag(uint8_t(row[i] - prev[i]));
      for (size_t i = bpp; i < n; ++i) sum += mag(uint8_t(row[i] - Paeth(row[i - bpp], prev[i], prev[i - bpp])));
  }
  return sum;
}

// Filters rows First..Last (inclusive) into Out, each with its filter byte.
void FilterRows(int32_t first, int32_t last, size_t bytes, int32_t bpp, int32_t filter, const TPngRowReader& readRow,
                uint8_t* out) {
  std::vector<uint8_t> a(bytes, 0), b(bytes, 0);
  uint8_t* prev = a.data();
  uint8_t* cur = b.data();
  if (first > 0) readRow(first - 1, prev);
  for (int32_t y = first; y <= last; ++y, out += bytes + 1) {
    readRow(y, cur);
    PNG_FilterRow(cur, prev, bytes, bpp, filter, out);
    std::swap(prev, cur);
  }
}

struct TGroup {
  std::vector<uint8_t> Packed;
  uLong Adler = 1;
  size_t RawBytes = 0;
};

struct TCompressor {
  libdeflate_compressor* C;
  explicit TCompressor(int level) : C(libdeflate_alloc_compressor(level)) {
    if (!C) throw std::bad_alloc();
  }
  ~TCompressor() { libdeflate_free_compressor(C); }
};

// A whole raw deflate stream made to go on into the next group's: the final mark of its last
// block is cleared and an empty stored block brings it to a byte boundary, as a sync flush ends.
// The block boundaries are found by inflating it, which also checks it.
void MakeContinuable(std::vector<uint8_t>& s, size_t rawBytes) {
  std::vector<uint8_t> scratch(rawBytes + 1);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw std::bad_alloc();
  z.next_in = s.data();
  z.avail_in = uInt(s.size());
  z.next_out = scratch.data();
  z.avail_out = uInt(scratch.size());
  size_t lastStart = 0, end = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    rc = inflate(&z, Z_BLOCK);
    const size_t bit = size_t(z.next_in - s.data()) * 8 - size_t(z.data_type & 7);
    // At a block's end: the end of the final block once its mark was read (64), else where the
    // next block starts.
    if (rc == Z_OK && (z.data_type & 128)) (z.data_type & 64 ? end : lastStart) = bit;
  }
  const size_t produced = scratch.size() - z.avail_out;
  inflateEnd(&z);
  if (rc != Z_STREAM_END || produced != rawBytes || end == 0) throw std::runtime_error("deflate stream does not read back");
  s[lastStart / 8] &= uint8_t(~(1u << (lastStart % 8)));
  // Three zero bits (not final, stored), zeros to the byte's end, then length 0 and its complement.
  const size_t bytes = (end + 3 + 7) / 8;
  s.resize(bytes, 0);
  if (end % 8) s[end / 8] &= uint8_t((1u << (end % 8)) - 1);
  for (size_t i = end / 8 + 1; i < bytes; ++i) s[i] = 0;
  s.insert(s.end(), {0x00, 0x00, 0xFF, 0xFF});
}

void CompressGroup(int32_t first, int32_t last, bool isLast, size_t bytes, int32_t bpp, int32_t level, int32_t filter,
                   const TPngRowReader& readRow, TGroup& g) {
  const size_t line = bytes + 1;
  g.RawBytes = size_t(last - first + 1) * line;
  std::vector<uint8_t> filtered(g.RawBytes);
  FilterRows(first, last, bytes, bpp, filter, readRow, filtered.data());
  g.Adler = adler32_z(adler32(0, nullptr, 0), filtered.data(), g.RawBytes);
  TCompressor c(level);
  g.Packed.resize(libdeflate_deflate_compress_bound(c.C, g.RawBytes));
  const size_t n = libdeflate_deflate_compress(c.C, filtered.data(), g.RawBytes, g.Packed.data(), g.Packed.size());
  if (n == 0) throw std::runtime_error("deflate failed");
  g.Packed.resize(n);
  if (!isLast) MakeContinuable(g.Packed, g.RawBytes);
}

}  // namespace

uint8_t PNG_FilterRow(const uint8_t* row, const uint8_t* prev, size_t bytes, int32_t bpp, int32_t filter,
                      uint8_t* out) {
  uint8_t type = uint8_t(std::clamp(filter, 0, 4));
  if (filter < 0) {
    // Tried in type order; a later type wins only when strictly cheaper.
    uint32_t best = FilterCost(0, row, prev, bytes, size_t(bpp));
    type = 0;
    for (uint8_t t = 1; t <= 4; ++t) {
      const uint32_t c = FilterCost(t, row, prev, bytes, size_t(bpp));
      if (c < best) {
        best = c;
        type = t;
      }
    }
  }
  out[0] = type;
  Filter(type, row, prev, bytes, size_t(bpp), out + 1);
  return type;
}

QByteArray PNG_CompressRows(int32_t width, int32_t height, int32_t channels, int32_t level, int32_t filter,
                            const TPngRowReader& readRow) {
  if (width <= 0 || height <= 0 || channels <= 0) throw std::invalid_argument("empty picture");
  const size_t bytes = size_t(width) * size_t(channels);
  const size_t line = bytes + 1;
  const int32_t perGroup = int32_t(std::max<size_t>(1, kGroupBytes / line));
  const int32_t groups = (height + perGroup - 1) / perGroup;
  level = std::clamp(level, 0, 9);
  std::vector<TGroup> parts(static_cast<size_t>(groups));
  BE_ParallelRows(0, groups - 1, int64_t(kGroupBytes) * 4, [&](int32_t g0, int32_t g1) {
    for (int32_t g = g0; g <= g1; ++g) {
      const int32_t first = g * perGroup, last = std::min(height, first + perGroup) - 1;
      CompressGroup(first, last, g == groups - 1, bytes, channels, level, filter, readRow, parts[size_t(g)]);
    }
  });
  // zlib header: deflate with a 32 KB window, the level class, no dictionary, check bits.
  const int flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const unsigned cmf = 0x78, flg0 = unsigned(flevel) << 6;
  const unsigned flg = flg0 + (31 - (cmf * 256 + flg0) % 31) % 31;
  size_t total = 6;
  for (const TGroup& p : parts) total += p.Packed.size();
  QByteArray out;
  out.reserve(qsizetype(total));
  out.append(char(cmf));
  out.append(char(flg));
  uLong adler = adler32(0, nullptr, 0);
  for (const TGroup& p : parts) {
    out.append(reinterpret_cast<const char*>(p.Packed.data()), qsizetype(p.Packed.size()));
    adler = adler32_combine(adler, p.Adler, z_off_t(p.RawBytes));
  }
  for (int s = 24; s >= 0; s -= 8) out.append(char((adler >> s) & 0xFF));
  return out;
}

#include "platform/imaging/PngInflate.h"

#include <libdeflate.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/vcl/PixelBuffer.h"

namespace IECodec {

namespace {

// Beyond this much inflated data the streaming reader keeps the memory down.
constexpr size_t kMaxInflated = size_t(1) << 30;

uint32_t BE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

struct TPart {
  const uint8_t* Data;
  size_t Size;
};

// The IDAT chunks in file order, each with a sound CRC, and the rest of the file up to IEND well
// formed. The chunks before the picture data were read by libpng already.
bool CollectData(const uint8_t* data, size_t size, std::vector<TPart>& parts) {
  size_t at = 8;
  bool inData = false;
  while (at <= size && size - at >= 12) {
    const uint32_t len = BE32(data + at);
    if (len > 0x7FFFFFFFu || len > size - at - 12) return false;
    const uint8_t* type = data + at + 4;
    const uint8_t* body = type + 4;
    if (std::memcmp(type, "IDAT", 4) == 0) {
      // The data is one run of chunks; a second run is something libpng must judge.
      if (!parts.empty() && !inData) return false;
      if (libdeflate_crc32(0, type, size_t(len) + 4) != BE32(body + len)) return false;
      parts.push_back({body, len});
      inData = true;
    } else {
      inData = false;
      if (std::memcmp(type, "IEND", 4) == 0)
        return !parts.empty() && libdeflate_crc32(0, type, 4) == BE32(body + len);
      // A critical chunk after the data (bit 5 of the first letter clear).
      if (!parts.empty() && !(type[0] & 0x20)) return false;
    }
    at += size_t(len) + 12;
  }
  return false;
}

#if defined(__SSE2__)
// Sub, average and Paeth depend on the pixel to the left, so they run a pixel at a time; one
// pixel's bytes go side by side in 16-bit lanes.
// Reads four bytes even for three: the row buffers have a byte to spare after the last pixel.
__m128i LoadPixel(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
}

template <int Bpp>
void StorePixel(uint8_t* p, __m128i v) {
  const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
  if constexpr (Bpp == 4) {
    std::memcpy(p, &bytes, 4);
  } else {
    // Two stores from the register: a three-byte copy would go through memory and stall the next read.
    const uint16_t low = uint16_t(bytes);
    std::memcpy(p, &low, 2);
    p[2] = uint8_t(bytes >> 16);
  }
}

void UnfilterUp(uint8_t* cur, const uint8_t* prev, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cur + i), _mm_add_epi8(x, b));
  }
  for (; i < n; ++i) cur[i] = uint8_t(cur[i] + prev[i]);
}

__m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }
__m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

template <int Bpp, uint8_t Type>
void UnfilterPixels(uint8_t* cur, const uint8_t* prev, size_t n) {
  const __m128i low = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
  for (size_t i = 0; i < n; i += Bpp) {
    const __m128i x = LoadPixel(cur + i);
    __m128i predicted;
    if constexpr (Type == 1) {
      predicted = a;
    } else if constexpr (Type == 3) {
      predicted = _mm_srli_epi16(_mm_add_epi16(a, LoadPixel(prev + i)), 1);
    } else {
      const __m128i b = LoadPixel(prev + i);
      const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
      const __m128i pa = Abs16(bc), pb = Abs16(ac), pc = Abs16(_mm_add_epi16(bc, ac));
      const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
      // Ties go to a, then b, then c.
      predicted = Select(_mm_cmpeq_epi16(smallest, pa), a, Select(_mm_cmpeq_epi16(smallest, pb), b, c));
      c = b;
    }
    a = _mm_and_si128(_mm_add_epi16(x, predicted), low);
    StorePixel<Bpp>(cur + i, a);
  }
}
#else
void UnfilterUp(uint8_t* cur, const uint8_t* prev, size_t n) {
  for (size_t i = 0; i < n; ++i) cur[i] = uint8_t(cur[i] + prev[i]);
}

uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return uint8_t(pb <= pc ? b : c);
}

template <int Bpp, uint8_t Type>
void UnfilterPixels(uint8_t* cur, const uint8_t* prev, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int a = i >= Bpp ? cur[i - Bpp] : 0, c = i >= Bpp ? prev[i - Bpp] : 0;
    const int predicted = Type == 1 ? a : Type == 3 ? (a + prev[i]) >> 1 : Paeth(a, prev[i], c);
    cur[i] = uint8_t(cur[i] + predicted);
  }
}
#endif

// Undoes the row's filter in place; Prev is the row above, already unfiltered (zeros for the first).
template <int Bpp>
bool Unfilter(uint8_t type, uint8_t* __restrict cur, const uint8_t* __restrict prev, size_t n) {
  switch (type) {
    case 0: return true;
    case 1: UnfilterPixels<Bpp, 1>(cur, prev, n); return true;
    case 2: UnfilterUp(cur, prev, n); return true;
    case 3: UnfilterPixels<Bpp, 3>(cur, prev, n); return true;
    case 4: UnfilterPixels<Bpp, 4>(cur, prev, n); return true;
    default: return false;
  }
}

template <int Bpp>
bool Rows(uint8_t* inflated, uint32_t width, uint32_t height, TIEBitmap& picture) {
  const size_t rowBytes = size_t(width) * Bpp;
  const std::vector<uint8_t> zeros(rowBytes + 1, 0);
  const uint8_t* prev = zeros.data();
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* src = inflated + size_t(y) * (rowBytes + 1);
    if (!Unfilter<Bpp>(src[0], src + 1, prev, rowBytes)) return false;
    ++src;
    uint8_t* __restrict d = picture.ScanLine(int32_t(y));
    if constexpr (Bpp == 3) {
      for (uint32_t x = 0; x < width; ++x) {
        d[3 * x] = src[3 * x + 2];
        d[3 * x + 1] = src[3 * x + 1];
        d[3 * x + 2] = src[3 * x];
      }
    } else {
      uint8_t* __restrict a = picture.AlphaLine(int32_t(y));
      for (uint32_t x = 0; x < width; ++x) {
        d[3 * x] = src[4 * x + 2];
        d[3 * x + 1] = src[4 * x + 1];
        d[3 * x + 2] = src[4 * x];
        a[x] = src[4 * x + 3];
      }
    }
    prev = src;
  }
  return true;
}

size_t InflatedSize(uint32_t width, uint32_t height, int32_t channels) {
  return size_t(height) * (size_t(width) * size_t(channels) + 1);
}

}  // namespace

bool PngInflate_Fits(int32_t depth, int32_t colorType, int32_t interlace, bool hasTrns, uint32_t width,
                     uint32_t height) {
  // 2 = RGB, 6 = RGBA; a tRNS colour key needs libpng's expansion to alpha.
  if (depth != 8 || interlace != 0 || hasTrns || (colorType != 2 && colorType != 6)) return false;
  return width > 0 && height > 0 && InflatedSize(width, height, colorType == 6 ? 4 : 3) <= kMaxInflated;
}

bool PngInflate_Decode(const uint8_t* data, size_t size, uint32_t width, uint32_t height, int32_t channels,
                       TIEBitmap& picture) {
  if (size < 8 || (channels != 3 && channels != 4)) return false;
  std::vector<TPart> parts;
  if (!CollectData(data, size, parts)) return false;
  size_t streamSize = 0;
  for (const TPart& p : parts) streamSize += p.Size;
  const size_t expected = InflatedSize(width, height, channels);
  // Deflate makes at most about 1032 bytes of one: a header far beyond the data is refused before
  // any buffer is asked for.
  if (expected / 1032 > streamSize + 64) return false;
  picture.Allocate(int32_t(width), int32_t(height));
  // One chunk is inflated where it lies; several are joined first, as the inflater wants one run.
  // They are joined in the picture's own memory when it is large enough: the rows are written
  // there only after inflating, and a fresh buffer of the file's size costs its page faults.
  TPixelBuffer joined;
  const uint8_t* stream = parts.front().Data;
  if (parts.size() > 1) {
    uint8_t* at = picture.ScanLine(0);
    const ptrdiff_t stride = height > 1 ? picture.ScanLine(1) - at : 0;
    if (stride <= 0 || streamSize > size_t(stride) * height) {
      joined.resize(streamSize);
      at = joined.data();
    }
    stream = at;
    for (const TPart& p : parts) {
      std::memcpy(at, p.Data, p.Size);
      at += p.Size;
    }
  }
  TPixelBuffer inflated(expected + 1);  // a byte to spare for the last pixel's read
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!inflater) return false;
  // Exactly the rows' bytes, with a sound Adler-32; anything short or long goes to libpng.
  if (libdeflate_zlib_decompress(inflater.get(), stream, streamSize, inflated.data(), expected, nullptr) !=
      LIBDEFLATE_SUCCESS)
    return false;
  TPixelBuffer().swap(joined);
  return channels == 3 ? Rows<3>(inflated.data(), width, height, picture)
                       : Rows<4>(inflated.data(), width, height, picture);
}

}  // namespace IECodec

// Morphology with a disc: erosion, dilation, opening and closing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/imaging/EdgeMaps.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"

namespace {

// Each output byte is the least (Max false) or greatest byte of its channel over the disc. The
// source is padded once with its border repeated; each output row then takes, for every row of the
// disc, the extreme over that row's span of shifted copies: whole rows of bytes at a time, which
// the compiler turns into vector minimum and maximum instructions. Rows are independent, so any
// band split gives the same pixels.
template <bool Max>
void RankDisc(TBitmap* b, int32_t radius) {
  int32_t bpp = 0, channels = 0;
  if (!b || b->Width() < 1 || b->Height() < 1 || radius < 1 || !KGEdge::EdgeLayout(*b, bpp, channels)) return;
  const int32_t w = b->Width(), h = b->Height(), r = std::min(radius, std::max(w, h));
  const size_t n = size_t(w) * size_t(bpp), padded = size_t(w + 2 * r) * size_t(bpp);
  std::vector<uint8_t> src(padded * size_t(h));
  BE_ParallelRows(0, h - 1, int64_t(padded), [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      const uint8_t* s = b->ScanLine(y);
      uint8_t* d = src.data() + size_t(y) * padded;
      for (int32_t x = 0; x < r; ++x) {
        std::memcpy(d + size_t(x) * size_t(bpp), s, size_t(bpp));
        std::memcpy(d + size_t(r + w + x) * size_t(bpp), s + n - size_t(bpp), size_t(bpp));
      }
      std::memcpy(d + size_t(r) * size_t(bpp), s, n);
    }
  });
  std::vector<int32_t> half(size_t(2 * r + 1));
  int64_t area = 0;
  for (int32_t dy = -r; dy <= r; ++dy) {
    half[size_t(dy + r)] = int32_t(std::floor(std::sqrt(double(r) * r - double(dy) * dy) + 1e-9));
    area += 2 * half[size_t(dy + r)] + 1;
  }
  BE_ParallelRows(0, h - 1, int64_t(n) * area / 8, [&](int32_t y0, int32_t y1) {
    std::vector<uint8_t> acc(n);
    for (int32_t y = y0; y <= y1; ++y) {
      std::fill(acc.begin(), acc.end(), Max ? uint8_t(0) : uint8_t(255));
      uint8_t* __restrict a = acc.data();
      for (int32_t dy = -r; dy <= r; ++dy) {
        const uint8_t* row = src.data() + size_t(std::clamp(y + dy, 0, h - 1)) * padded;
        const int32_t hw = half[size_t(dy + r)];
        for (int32_t k = -hw; k <= hw; ++k) {
          const uint8_t* __restrict q = row + size_t(r + k) * size_t(bpp);
          for (size_t j = 0; j < n; ++j) a[j] = Max ? std::max(a[j], q[j]) : std::min(a[j], q[j]);
        }
      }
      uint8_t* d = b->ScanLine(y);
      if (channels == bpp) {
        std::memcpy(d, a, n);
      } else {  // the fourth byte is not a colour: it stays
        for (int32_t x = 0; x < w; ++x)
          for (int32_t c = 0; c < channels; ++c) d[x * bpp + c] = a[size_t(x) * size_t(bpp) + size_t(c)];
      }
    }
  });
}

}  // namespace

void TImageEnProc::Minimum(int32_t Radius) { RankDisc<false>(AttachedBitmap, Radius); }
void TImageEnProc::Maximum(int32_t Radius) { RankDisc<true>(AttachedBitmap, Radius); }

void TImageEnProc::Opening(int32_t Radius) {
  Minimum(Radius);
  Maximum(Radius);
}

void TImageEnProc::Closing(int32_t Radius) {
  Maximum(Radius);
  Minimum(Radius);
}

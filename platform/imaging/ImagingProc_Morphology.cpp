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

// The byte loops take their bound and rows as parameters: inside a band's closure a byte store may
// alias the captured bound, which kept them scalar.
template <bool Max>
void PickRows(uint8_t* __restrict to, const uint8_t* __restrict f0, const uint8_t* __restrict f1, size_t count) {
  for (size_t j = 0; j < count; ++j) to[j] = Max ? std::max(f0[j], f1[j]) : std::min(f0[j], f1[j]);
}

// A into the extreme of itself and four rows.
template <bool Max>
void PickInto(uint8_t* __restrict a, const uint8_t* __restrict p0, const uint8_t* __restrict p1,
              const uint8_t* __restrict q0, const uint8_t* __restrict q1, size_t count) {
  for (size_t j = 0; j < count; ++j) {
    const uint8_t p = Max ? std::max(p0[j], p1[j]) : std::min(p0[j], p1[j]);
    const uint8_t q = Max ? std::max(q0[j], q1[j]) : std::min(q0[j], q1[j]);
    const uint8_t m = Max ? std::max(p, q) : std::min(p, q);
    a[j] = Max ? std::max(a[j], m) : std::min(a[j], m);
  }
}

// Each output byte is the least (Max false) or greatest byte of its channel over the disc. The
// source is padded once with its border repeated. The disc is a stack of horizontal spans, one a
// row; the extreme over a span of length L is that of two overlapping runs of P bytes' pixels, P
// the largest power of two not above L. So each source row gets its runs of 2, 4, 8, ... pixels
// once (each from two of the half length), and each output row takes, for every row of the disc,
// the extreme of two runs: whole rows of bytes at a time, which the compiler turns into vector
// minimum and maximum instructions. Minimum and maximum are exact, so the bytes are those of the
// extreme over every pixel of the disc; rows are independent, so any band split gives the same.
template <bool Max>
void RankDisc(TBitmap* b, int32_t radius) {
  int32_t bpp = 0, channels = 0;
  if (!b || b->Width() < 1 || b->Height() < 1 || radius < 1 || !KGEdge::EdgeLayout(*b, bpp, channels)) return;
  const int32_t w = b->Width(), h = b->Height(), r = std::min(radius, std::max(w, h));
  const size_t n = size_t(w) * size_t(bpp), padded = size_t(w + 2 * r) * size_t(bpp);
  TbeScratchBuffer src(padded * size_t(h));
  BE_ParallelRows(0, h - 1, int64_t(padded), [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      const uint8_t* s = b->ScanLine(y);
      uint8_t* d = src.Data() + size_t(y) * padded;
      for (int32_t x = 0; x < r; ++x) {
        std::memcpy(d + size_t(x) * size_t(bpp), s, size_t(bpp));
        std::memcpy(d + size_t(r + w + x) * size_t(bpp), s + n - size_t(bpp), size_t(bpp));
      }
      std::memcpy(d + size_t(r) * size_t(bpp), s, n);
    }
  });
  // Row Dy of the disc spans Half pixels either side; Level is log2 of its run length.
  std::vector<int32_t> half(size_t(2 * r + 1)), level(size_t(2 * r + 1));
  int32_t levels = 0;
  for (int32_t dy = -r; dy <= r; ++dy) {
    const int32_t hw = int32_t(std::floor(std::sqrt(double(r) * r - double(dy) * dy) + 1e-9));
    int32_t k = 0;
    while ((int64_t(2) << k) <= 2 * hw + 1) ++k;
    half[size_t(dy + r)] = hw;
    level[size_t(dy + r)] = k;
    levels = std::max(levels, k);
  }
  const int32_t slots = 2 * r + 1;
  BE_ParallelRows(0, h - 1, int64_t(n) * (levels + 2 * slots), [&](int32_t y0, int32_t y1) {
    // Source row R's runs (levels 1 ..) in slot R mod Slots; the rows one output row reads are
    // consecutive and at most Slots, so they never share a slot.
    std::vector<uint8_t> runs(size_t(slots) * size_t(std::max(levels, 1)) * padded);
    std::vector<int32_t> tag(size_t(slots), -1);
    std::vector<uint8_t> acc(n);
    auto run = [&](int32_t sr, int32_t k) -> const uint8_t* {
      const uint8_t* row = src.Data() + size_t(sr) * padded;
      if (k == 0) return row;
      const size_t slot = size_t(sr % slots);
      uint8_t* base = runs.data() + slot * size_t(levels) * padded;
      if (tag[slot] != sr) {
        const uint8_t* from = row;
        for (int32_t l = 1; l <= levels; ++l) {
          uint8_t* to = base + size_t(l - 1) * padded;
          const size_t step = (size_t(1) << (l - 1)) * size_t(bpp);
          PickRows<Max>(to, from, from + step, padded - ((size_t(1) << l) - 1) * size_t(bpp));
          from = to;
        }
        tag[slot] = sr;
      }
      return base + size_t(k - 1) * padded;
    };
    for (int32_t y = y0; y <= y1; ++y) {
      std::fill(acc.begin(), acc.end(), Max ? uint8_t(0) : uint8_t(255));
      uint8_t* a = acc.data();
      // Rows Dy and -Dy of the disc have the same span: both are taken in one pass.
      for (int32_t dy = 0; dy <= r; ++dy) {
        const int32_t hw = half[size_t(dy + r)], k = level[size_t(dy + r)];
        // The span R - Hw .. R + Hw of the padded row: the run from its start and the run ending at its end.
        const size_t first = size_t(r - hw) * size_t(bpp);
        const size_t last = (size_t(r + hw + 1) - (size_t(1) << k)) * size_t(bpp);
        const uint8_t* below = run(std::clamp(y + dy, 0, h - 1), k);
        const uint8_t* above = run(std::clamp(y - dy, 0, h - 1), k);
        PickInto<Max>(a, below + first, below + last, above + first, above + last, n);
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

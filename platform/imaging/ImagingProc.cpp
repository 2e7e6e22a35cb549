/*
 * Changes the attached bitmap in place: histogram equalisation, bilinear resizing and turns by
 * right angles. Equalisation counts levels in parallel bands of rows, builds a byte table per
 * channel and runs the rows through these tables. Resizing and turning build a second bitmap of
 * the same format and then put it in the attached one's place, because they read source pixels in
 * another order than they write. Pixel formats other than 8, 24 and 32 bits are left alone.
 */
#include "platform/imaging/ImagingProc.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

#include "platform/vcl/Bitmap.h"
#include "platform/vcl/ByteTables.h"
#include "platform/vcl/RowBands.h"

namespace {

// The levels of each channel inside the rectangle (right and bottom outside), counted into four
// tables per channel in turn: a run of equal bytes (a smooth sky) then does not wait on its own
// last count.
template <int Bpp, int Channels>
void CountLevels(const TBitmap& b, const TRect& r, std::array<std::array<int64_t, 256>, 3>& counts,
                 std::mutex& countsLock) {
  const int32_t width = r.Right - r.Left;
  // The row range includes its last row, hence Bottom - 1.
  BE_ParallelRows(r.Top, r.Bottom - 1, int64_t(width) * Bpp, [&](int32_t y0, int32_t y1) {
    // Each band counts into its own tables, so the inner loops need no lock; the shared counts are
    // touched once per band, under the mutex.
    std::array<std::array<uint32_t, 256>, 4 * Channels> band{};  // [channel * 4 + table]
    for (int32_t y = y0; y <= y1; ++y) {
      const uint8_t* p = b.ScanLine(y) + size_t(r.Left) * Bpp;
      int32_t x = 0;
      for (; x + 4 <= width; x += 4, p += 4 * Bpp)
        for (int c = 0; c < Channels; ++c) {
          ++band[size_t(c * 4)][p[c]];
          ++band[size_t(c * 4 + 1)][p[Bpp + c]];
          ++band[size_t(c * 4 + 2)][p[2 * Bpp + c]];
          ++band[size_t(c * 4 + 3)][p[3 * Bpp + c]];
        }
      // The last width % 4 pixels go into the first table, which is as good as another since the
      // four are summed.
      for (; x < width; ++x, p += Bpp)
        for (int c = 0; c < Channels; ++c) ++band[size_t(c * 4)][p[c]];
    }
    const std::lock_guard<std::mutex> hold(countsLock);
    for (size_t c = 0; c < size_t(Channels); ++c)
      for (size_t v = 0; v < 256; ++v)
        counts[c][v] += int64_t(band[c * 4][v]) + band[c * 4 + 1][v] + band[c * 4 + 2][v] + band[c * 4 + 3][v];
  });
}

}  // namespace

void TImageEnProc::HistAutoEqualize() {
  if (AttachedBitmap) HistAutoEqualize(TRect{0, 0, AttachedBitmap->Width(), AttachedBitmap->Height()});
}

void TImageEnProc::HistAutoEqualize(const TRect& Inside) {
  TBitmap* b = AttachedBitmap;
  if (!b) return;
  // Limits the rectangle to the picture; one that lies wholly outside comes out empty or inverted
  // and is turned away below.
  const TRect r{std::max(0, Inside.Left), std::max(0, Inside.Top), std::min(b->Width(), Inside.Right),
                std::min(b->Height(), Inside.Bottom)};
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  std::array<std::array<int64_t, 256>, 3> counts{};
  std::mutex countsLock;
  int bpp, channels;
  switch (b->PixelFormat()) {
    case pf8bit:
      bpp = 1;
      channels = 1;
      CountLevels<1, 1>(*b, r, counts, countsLock);
      break;
    case pf24bit:
      bpp = 3;
      channels = 3;
      CountLevels<3, 3>(*b, r, counts, countsLock);
      break;
    case pf32bit:
      bpp = 4;
      channels = 3;
      CountLevels<4, 3>(*b, r, counts, countsLock);
      break;
    default: return;
  }
  const int64_t total = int64_t(r.Right - r.Left) * (r.Bottom - r.Top);
  std::array<TByteTable, 3> map{};
  for (int c = 0; c < channels; ++c) {
    // The classic mapping: (cdf(v) - count of the lowest level present) spread over the rest of
    // the pixels. A channel of one level only is left as it is.
    int64_t first = 0;
    for (int v = 0; v < 256 && first == 0; ++v) first = counts[size_t(c)][size_t(v)];
    // Zero when one level holds all the pixels; the table then maps each value to itself, which
    // also avoids a division by zero.
    const int64_t span = total - first;
    int64_t cdf = 0;
    for (int v = 0; v < 256; ++v) {
      cdf += counts[size_t(c)][size_t(v)];
      // Adding span / 2 rounds to nearest. With 20 pixels at level 10, 30 at 50 and 50 at 200,
      // first is 20 and span 80: level 10 becomes 0, level 50 becomes (30 * 255 + 40) / 80 = 96,
      // and level 200 becomes 255.
      map[size_t(c)][size_t(v)] =
          span <= 0 ? uint8_t(v) : uint8_t(cdf <= first ? 0 : ((cdf - first) * 255 + span / 2) / span);
    }
  }
  const TByteTable* const maps[3] = {&map[0], &map[1], &map[2]};
  const TByteTables tables = ByteTables_For(bpp, channels, maps);
  const size_t bytes = size_t(r.Right - r.Left) * size_t(bpp);
  BE_ParallelRows(r.Top, r.Bottom - 1, int64_t(bytes) * 2, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) ByteTables_Run(tables, b->ScanLine(y) + size_t(r.Left) * size_t(bpp), bytes);
  });
}

namespace {

// Returns 0 for a format that the functions below do not handle; they test for it before touching
// pixels.
int BytesPerPixel(const TBitmap& b) {
  switch (b.PixelFormat()) {
    case pf8bit: return 1;
    case pf24bit: return 3;
    case pf32bit: return 4;
    default: return 0;
  }
}

// An empty picture of the same format (and palette) at a new size.
void SameFormat(const TBitmap& source, TBitmap& target, int32_t width, int32_t height) {
  target.SetPixelFormat(source.PixelFormat());
  if (source.PixelFormat() == pf8bit) target.SetPalette(source.Palette());
  target.SetSize(width, height);
}

}  // namespace

void TImageEnProc::Resample(int32_t NewWidth, int32_t NewHeight, int32_t) {
  TBitmap* b = AttachedBitmap;
  if (!b || b->Empty() || NewWidth < 1 || NewHeight < 1 || BytesPerPixel(*b) == 0) return;
  if (b->Width() == NewWidth && b->Height() == NewHeight) return;
  TBitmap t;
  ResampleInto(*b, t, NewWidth, NewHeight);
  b->Swap(t);
}

void TImageEnProc::ResampleInto(const TBitmap& Source, TBitmap& Target, int32_t NewWidth, int32_t NewHeight) {
  const TBitmap* b = &Source;
  const int bpp = BytesPerPixel(*b);
  if (b->Empty() || NewWidth < 1 || NewHeight < 1 || bpp == 0 ||
      (b->Width() == NewWidth && b->Height() == NewHeight)) {
    Target.Assign(Source);
    return;
  }
  const int32_t w = b->Width(), h = b->Height();
  // Built apart from Target, which is replaced by the swap once all rows are finished.
  TBitmap t;
  SameFormat(*b, t, NewWidth, NewHeight);
  // Pixel centres mapped onto pixel centres; samples outside take the edge pixel.
  const double sx = double(w) / NewWidth, sy = double(h) / NewHeight;
  BE_ParallelRows(0, NewHeight - 1, int64_t(NewWidth) * bpp * 8, [&](int32_t first, int32_t last) {
    for (int32_t y = first; y <= last; ++y) {
      // Halving 4 rows to 2 puts row 0 at 0.5, an even mix of rows 0 and 1. Doubling 2 rows to 4
      // puts row 0 at -0.25, raised to 0, and row 3 at 1.25, where y0 and y1 are both the last
      // row.
      const double fy = std::max(0.0, (y + 0.5) * sy - 0.5);
      const int32_t y0 = std::min(int32_t(fy), h - 1), y1 = std::min(y0 + 1, h - 1);
      const double wy = fy - y0;
      const uint8_t* r0 = b->ScanLine(y0);
      const uint8_t* r1 = b->ScanLine(y1);
      uint8_t* d = t.ScanLine(y);
      for (int32_t x = 0; x < NewWidth; ++x) {
        const double fx = std::max(0.0, (x + 0.5) * sx - 0.5);
        const int32_t x0 = std::min(int32_t(fx), w - 1), x1 = std::min(x0 + 1, w - 1);
        const double wx = fx - x0;
        for (int c = 0; c < bpp; ++c) {
          const double top = r0[x0 * bpp + c] * (1 - wx) + r0[x1 * bpp + c] * wx;
          const double bottom = r1[x0 * bpp + c] * (1 - wx) + r1[x1 * bpp + c] * wx;
          // The weights add up to 1, so the result stays within 0..255 and adding 0.5 rounds it.
          d[x * bpp + c] = uint8_t(top * (1 - wy) + bottom * wy + 0.5);
        }
      }
    }
  });
  Target.Swap(t);
}

void TImageEnProc::Rotate(int32_t Degrees) {
  TBitmap* b = AttachedBitmap;
  if (!b || b->Empty()) return;
  const int bpp = BytesPerPixel(*b);
  // Brings negative and large angles into 0..359, as % keeps the sign in C++: -90 becomes 270 and
  // 450 becomes 90.
  const int32_t turns = ((Degrees % 360) + 360) % 360;
  if (bpp == 0 || turns % 90 != 0 || turns == 0) return;
  const int32_t w = b->Width(), h = b->Height();
  const bool quarter = turns != 180;
  TBitmap t;
  // A quarter turn swaps width and height.
  SameFormat(*b, t, quarter ? h : w, quarter ? w : h);
  for (int32_t y = 0; y < t.Height(); ++y) {
    uint8_t* d = t.ScanLine(y);
    for (int32_t x = 0; x < t.Width(); ++x) {
      int32_t ox, oy;
      if (turns == 90) {  // the top-right corner comes to the top left
        // For each target pixel the source pixel is looked up. With a 4 x 3 source, target (0, 0)
        // takes (3, 0) and target (2, 3) takes (0, 2).
        ox = w - 1 - y;
        oy = x;
      } else if (turns == 270) {
        // Here the bottom-left corner comes to the top left.
        ox = y;
        oy = h - 1 - x;
      } else {
        ox = w - 1 - x;
        oy = h - 1 - y;
      }
      const uint8_t* s = b->ScanLine(oy) + ox * bpp;
      for (int c = 0; c < bpp; ++c) d[x * bpp + c] = s[c];
    }
  }
  b->Assign(t);
}

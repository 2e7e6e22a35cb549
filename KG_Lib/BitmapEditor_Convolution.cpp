// Integer convolution with a 3 x 3 or 5 x 5 kernel and a divisor, and the preset kernels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorLoop.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"

namespace {

struct PresetValues {
  std::vector<int32_t> Values;  // nine or 25, then the divisor
};

const PresetValues& Preset(int32_t i) {
  static const PresetValues presets[14] = {
      {{0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {{0, 0, 0, 0, 1, 1, 0, 1, 1, 4}},
      {{1, 2, 1, 2, 20, 2, 1, 2, 1, 32}},
      {{1, 2, 4, 2, 1, 2, 4, 6, 4, 2, 4, 6, 8, 6, 4, 2, 4, 6, 4, 2, 1, 2, 4, 2, 1, 84}},
      {{-1, -2, -1, -2, 28, -2, -1, -2, -1, 16}},
      {{0, -1, 0, -1, 6, -1, 0, -1, 0, 2}},
      {{-5, -5, -5, -5, 42, -5, -5, -5, -5, 2}},
      {{-1, -1, -1, -1, 9, -1, -1, -1, -1, 1}},
      {{0, -1, 0, -1, 1, 1, 0, 1, 0, 1}},
      {{0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {{1, 1, 1, 1, -8, 1, 1, 1, 1, 1}},
      {{4, 4, 4, 4, -33, 4, 4, 4, 4, 1}},
      {{0, -1, -1, 0, 2, 0, 0, 0, 0, 1}},
      {{1, 1, 1, 1, 1, 1, -1, 0, -1, 1, 1, 0, -12, 0, 1, 1, -1, 0, -1, 1, 1, 1, 1, 1, 1, 1}},
  };
  return presets[i];
}

// One kernel entry that is not 0: the row it reads (0..2R for dy = -R..R), its byte offset along
// the padded row, and its weight.
struct Tap {
  int32_t Row;
  int32_t Offset;
  uint32_t Weight;
};

// One output row. Rows[0..2R] are the padded source rows for dy = -R..R, each holding the
// rectangle's pixels with R repeated edge pixels on both sides. Every tap is added over the whole
// row of bytes at once (a loop the compiler vectorises); the fourth byte of 32-bit pixels is summed
// along but never written.
// The default cost model at -O2 vectorises no loop that needs a scalar tail; this one pays. Clang
// has no per-function optimize attribute.
#if defined(__clang__)
#define KG_DYNAMIC_VECT_COST
#else
#define KG_DYNAMIC_VECT_COST __attribute__((optimize("vect-cost-model=dynamic")))
#endif
KG_DYNAMIC_VECT_COST void ConvolveRow(const uint8_t* const* rows, uint8_t* out, int32_t count, int32_t bpp,
                                      int32_t channels, const std::vector<Tap>& taps, int32_t divisor,
                                      std::vector<uint32_t>& acc) {
  const size_t n = size_t(count) * size_t(bpp);
  std::fill(acc.begin(), acc.begin() + ptrdiff_t(n), 0u);
  uint32_t* __restrict a = acc.data();
  // 32-bit sums that wrap as the original's did with huge user kernels.
  for (const Tap& t : taps) {
    const uint8_t* __restrict r = rows[t.Row] + t.Offset;
    const uint32_t w = t.Weight;
    for (size_t i = 0; i < n; ++i) a[i] += uint32_t(r[i]) * w;
  }
  // Sum div Divisor: a double quotient of two 32-bit integers truncates to the exact integer one.
  const double d = divisor;
  auto level = [d](uint32_t sum) {
    const double q = std::trunc(double(int32_t(sum)) / d);
    return q > 255 ? uint8_t(255) : (q < 0 ? uint8_t(0) : uint8_t(q));
  };
  if (channels == bpp) {
    for (size_t i = 0; i < n; ++i) out[i] = level(a[i]);
    return;
  }
  for (int32_t x = 0; x < count; ++x, out += bpp, a += bpp)
    for (int32_t c = 0; c < channels; ++c) out[c] = level(a[c]);
}

}  // namespace

void Tbitmapeditor::MakeConvolutionKernel(TbeKernel5x5& Kernel, int32_t& Divisor, const std::vector<int32_t>& Values) {
  auto value = [&](size_t i) { return i < Values.size() ? Values[i] : 0; };
  Kernel.fill(0);
  if (Values.size() == 10) {
    static const int inner[9] = {6, 7, 8, 11, 12, 13, 16, 17, 18};
    for (size_t i = 0; i < 9; ++i) Kernel[size_t(inner[i])] = Values[i];
    Divisor = Values[9];
    return;
  }
  for (size_t i = 0; i < 25; ++i) Kernel[i] = value(i);
  Divisor = value(25);
}

void Tbitmapeditor::PresetKernel(int32_t& Divisor, TbeKernel5x5& Kernel, int32_t Preset) {
  if (Preset < 0 || Preset > 13) return;
  MakeConvolutionKernel(Kernel, Divisor, ::Preset(Preset).Values);
}

void Tbitmapeditor::BuildRowTable(Tscanarray& Rows, TBitmap* Bitmap) {
  Rows.clear();
  if (!Bitmap) return;
  Rows.resize(size_t(Bitmap->Height()));
  for (int32_t y = 0; y < Bitmap->Height(); ++y) Rows[size_t(y)] = Bitmap->ScanLine(y);
}

void Tbitmapeditor::Convolve(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Divisor, const TbeKernel5x5& Kernel) {
  if (Divisor == 0) Divisor = 1;
  static const int ring[16] = {0, 1, 2, 3, 4, 5, 9, 10, 14, 15, 19, 20, 21, 22, 23, 24};
  const int32_t R = std::any_of(std::begin(ring), std::end(ring), [&](int i) { return Kernel[size_t(i)] != 0; }) ? 2 : 1;
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  // The untouched rectangle, each row padded with R copies of its edge pixels, so that the reads
  // (ClampIndex of the column into x0..x1) need no test.
  const int32_t bpp = f.BytesPerPixel, w = f.X1 - f.X0 + 1, h = f.Y1 - f.Y0 + 1;
  const size_t rowBytes = size_t(w + 2 * R) * size_t(bpp);
  // Every byte is written below, in row bands: no need to clear it first.
  const TbeScratchBuffer copy(rowBytes * size_t(h));
  Tscanarray rows;
  BuildRowTable(rows, Bitmap);
  BE_ParallelRows(0, h - 1, int64_t(rowBytes), [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* d = copy.Data() + size_t(y) * rowBytes;
      const uint8_t* s = rows[size_t(f.Y0 + y)];
      std::memcpy(d + size_t(R) * bpp, s + size_t(f.X0) * bpp, size_t(w) * bpp);
      for (int32_t i = 0; i < R; ++i) {
        std::memcpy(d + size_t(i) * bpp, s + size_t(f.X0) * bpp, size_t(bpp));
        std::memcpy(d + size_t(R + w + i) * bpp, s + size_t(f.X1) * bpp, size_t(bpp));
      }
    }
  });
  std::vector<Tap> taps;
  for (int32_t dy = -R; dy <= R; ++dy)
    for (int32_t dx = -R; dx <= R; ++dx)
      if (const int32_t k = Kernel[size_t((dy + 2) * 5 + dx + 2)]; k != 0)
        taps.push_back({dy + R, (dx + R) * bpp, uint32_t(k)});
  BE_ForEachRow(*this, f, false, [&](int32_t y, uint8_t* line) {
    thread_local std::vector<uint32_t> acc;  // the rows may run on several threads
    acc.resize(size_t(w) * size_t(bpp));
    const uint8_t* src[5];
    for (int32_t dy = -R; dy <= R; ++dy)
      src[dy + R] = copy.Data() + size_t(ClampIndex(y, f.Y0, f.Y1, dy) - f.Y0) * rowBytes;
    ConvolveRow(src, line + size_t(f.X0) * bpp, w, bpp, f.LastChannel + 1, taps, Divisor, acc);
  });
}

void Tbitmapeditor::ConvolvePreset(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Preset) {
  if (Preset < 0 || Preset > 13) return;  // no kernel for it
  TbeKernel5x5 kernel{};
  int32_t divisor = 1;
  PresetKernel(divisor, kernel, Preset);
  Convolve(Bitmap, Rect, divisor, kernel);
}

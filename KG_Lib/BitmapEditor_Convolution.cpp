// Integer convolution with a 3 x 3 or 5 x 5 kernel and a divisor, and the preset kernels.
#include <algorithm>
#include <cstring>
#include <vector>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorLoop.h"
#include "platform/vcl/Bitmap.h"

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

// One output row: Rows[0..2R] are the padded source rows for dy = -R..R, each holding the
// rectangle's pixels with R repeated edge pixels on both sides.
template <int R, int Channels, int Bpp>
void ConvolveRow(const uint8_t* const* rows, uint8_t* out, int32_t count, const int32_t* kernel, int32_t divisor) {
  constexpr int N = 2 * R + 1;
  int32_t k[N * N];
  for (int dy = 0; dy < N; ++dy)
    for (int dx = 0; dx < N; ++dx) k[dy * N + dx] = kernel[(dy - R + 2) * 5 + (dx - R + 2)];
  for (int32_t x = 0; x < count; ++x, out += Bpp)
    for (int c = 0; c < Channels; ++c) {
      // 32-bit sums that wrap as the original's did with huge user kernels; the division in 64
      // bits so that a wrapped sum over -1 stays defined.
      uint32_t sum = 0;
      for (int dy = 0; dy < N; ++dy) {
        const uint8_t* r = rows[dy] + x * Bpp + c;
        for (int dx = 0; dx < N; ++dx) sum += uint32_t(r[dx * Bpp]) * uint32_t(k[dy * N + dx]);
      }
      const int64_t q = int64_t(int32_t(sum)) / divisor;
      out[c] = q > 255 ? 255 : (q < 0 ? 0 : uint8_t(q));
    }
}

using RowFn = void (*)(const uint8_t* const*, uint8_t*, int32_t, const int32_t*, int32_t);

template <int R>
RowFn PickRow(int32_t bpp) {
  switch (bpp) {
    case 1: return ConvolveRow<R, 1, 1>;
    case 2: return ConvolveRow<R, 2, 2>;
    case 3: return ConvolveRow<R, 3, 3>;
    default: return ConvolveRow<R, 3, 4>;  // the fourth byte is not processed
  }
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

void Tbitmapeditor::Convolve(TBitmap* Bitmap, TRect Rect, int32_t Divisor, const TbeKernel5x5& Kernel) {
  if (Divisor == 0) Divisor = 1;
  static const int ring[16] = {0, 1, 2, 3, 4, 5, 9, 10, 14, 15, 19, 20, 21, 22, 23, 24};
  const int32_t R = std::any_of(std::begin(ring), std::end(ring), [&](int i) { return Kernel[size_t(i)] != 0; }) ? 2 : 1;
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  // The untouched rectangle, each row padded with R copies of its edge pixels, so that the reads
  // (ClampIndex of the column into x0..x1) need no test.
  const int32_t bpp = f.BytesPerPixel, w = f.X1 - f.X0 + 1, h = f.Y1 - f.Y0 + 1;
  const size_t rowBytes = size_t(w + 2 * R) * size_t(bpp);
  std::vector<uint8_t> copy(rowBytes * size_t(h));
  Tscanarray rows;
  BuildRowTable(rows, Bitmap);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = copy.data() + size_t(y) * rowBytes;
    const uint8_t* s = rows[size_t(f.Y0 + y)];
    for (int32_t x = -R; x < w + R; ++x)
      std::memcpy(d + size_t(x + R) * bpp, s + size_t(ClampIndex(f.X0, f.X0, f.X1, x)) * bpp, size_t(bpp));
  }
  const RowFn row = R == 2 ? PickRow<2>(bpp) : PickRow<1>(bpp);
  BE_ForEachRow(*this, f, false, [&](int32_t y, uint8_t* line) {
    const uint8_t* src[5];
    for (int32_t dy = -R; dy <= R; ++dy)
      src[dy + R] = copy.data() + size_t(ClampIndex(y, f.Y0, f.Y1, dy) - f.Y0) * rowBytes;
    row(src, line + size_t(f.X0) * bpp, w, Kernel.data(), Divisor);
  });
}

void Tbitmapeditor::ConvolvePreset(TBitmap* Bitmap, TRect Rect, int32_t Preset) {
  if (Preset < 0 || Preset > 13) return;  // no kernel for it
  TbeKernel5x5 kernel{};
  int32_t divisor = 1;
  PresetKernel(divisor, kernel, Preset);
  Convolve(Bitmap, Rect, divisor, kernel);
}

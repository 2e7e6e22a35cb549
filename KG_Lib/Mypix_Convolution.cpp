// 3x3 convolutions of the pixel effects. Pixels are B, G, R.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KG_Lib/Mypix.h"
#include "KG_Lib/Mypix_Rows.h"

void Tmypix::Convolve3x3(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         const std::array<int32_t, 9>& Kernel, int32_t Divisor, int32_t Mode) const {
  Bitmap.SetPixelFormat(pf24bit);
  const TPixlibSpan s = Pixlib_Span24(Bitmap, x1, y1, x2, y2);
  // Without an inner pixel there is nothing to compute, and the ring copies would reach outside.
  if (s.X2 - s.X1 < 3 || s.Y2 - s.Y1 < 3) return;
  // A divisor of 0 counts as 1: the quotient would be undefined.
  const int32_t div = Divisor == 0 ? 1 : Divisor;

  // Reads come from an unchanged copy of the rectangle's rows.
  const int32_t w = s.X2 - s.X1, h = s.Y2 - s.Y1;
  std::vector<uint8_t> copy(size_t(w) * size_t(h) * 3);
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(copy.data() + size_t(y) * size_t(w) * 3, Bitmap.ScanLine(s.Y1 + y) + size_t(s.X1) * 3, size_t(w) * 3);
  auto sample = [&](int32_t x, int32_t y, int32_t c) { return int32_t(copy[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)]); };

  for (int32_t y = 1; y < h - 1; ++y) {
    uint8_t* p = Bitmap.ScanLine(s.Y1 + y) + size_t(s.X1 + 1) * 3;
    for (int32_t x = 1; x < w - 1; ++x, p += 3)
      for (int32_t c = 0; c < 3; ++c) {
        int32_t v[9];
        for (int32_t j = 0; j < 9; ++j) v[j] = sample(x - 1 + j % 3, y - 1 + j / 3, c);
        int32_t out;
        if (Mode == 1) {
          const int32_t centre = Kernel[4] * v[4];
          int32_t diffs[8];
          int32_t n = 0;
          for (int32_t j = 0; j < 9; ++j)
            if (j != 4) diffs[n++] = std::abs(Kernel[size_t(j)] * v[j] - centre);
          out = MyMath_MinInteger(diffs, 7) / div;
        } else {
          int32_t sum = 0;
          for (int32_t j = 0; j < 9; ++j) sum += Kernel[size_t(j)] * v[j];
          out = sum / div;
        }
        p[c] = uint8_t(Pixlib_Clamp(out));
      }
  }

  // The ring: outer columns, then outer rows (which carry the corners along).
  for (int32_t y = s.Y1; y < s.Y2; ++y) {
    uint8_t* row = Bitmap.ScanLine(y);
    std::memcpy(row + size_t(s.X1) * 3, row + size_t(s.X1 + 1) * 3, 3);
    std::memcpy(row + size_t(s.X2 - 1) * 3, row + size_t(s.X2 - 2) * 3, 3);
  }
  const size_t bytes = size_t(w) * 3;
  std::memcpy(Bitmap.ScanLine(s.Y1) + size_t(s.X1) * 3, Bitmap.ScanLine(s.Y1 + 1) + size_t(s.X1) * 3, bytes);
  std::memcpy(Bitmap.ScanLine(s.Y2 - 1) + size_t(s.X1) * 3, Bitmap.ScanLine(s.Y2 - 2) + size_t(s.X1) * 3, bytes);
}

// Nearest-neighbour resize and free rotation of the bitmap editor.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/Bitmap.h"

void Tbitmapeditor::ResizeNearest(TBitmap* Bitmap, int32_t NewWidth, int32_t NewHeight) {
  if (!Bitmap) return;
  const Byte kind = BE_PixelFormatKind(*Bitmap);
  if (kind == 4 || Bitmap->Empty() || NewWidth < 1 || NewHeight < 1) return;
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  if (w == NewWidth && h == NewHeight) return;
  int32_t bpp, last;
  BE_PixelLayout(bpp, last, kind, true);
  TBitmap t;
  t.SetPixelFormat(Bitmap->PixelFormat());
  // The grey levels of an 8-bit mask keep their meaning.
  t.SetPalette(Bitmap->Palette());
  t.SetSize(NewWidth, NewHeight);
  const double rx = double(w) / NewWidth, ry = double(h) / NewHeight;
  std::vector<int32_t> column(static_cast<size_t>(NewWidth));
  for (int32_t x = 0; x < NewWidth; ++x) column[size_t(x)] = std::min(w - 1, int32_t(x * rx)) * bpp;
  try {
    BE_ParallelRows(0, NewHeight - 1, int64_t(NewWidth) * bpp * 2, [&](int32_t y0, int32_t y1) {
      for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t* src = Bitmap->ScanLine(std::min(h - 1, int32_t(y * ry)));
        uint8_t* dst = t.ScanLine(y);
        for (int32_t x = 0; x < NewWidth; ++x, dst += bpp) std::memcpy(dst, src + column[size_t(x)], size_t(bpp));
      }
    });
  } catch (...) {
    // Guarded: the rows not reached keep what the new bitmap was made with.
  }
  Bitmap->Swap(t);
}

void Tbitmapeditor::RotateDegrees(TBitmap* Bitmap, bool Expand, double Degrees, TPoint Centre, int32_t Fill) {
  RotateRadians(Bitmap, Expand, float((long double)Degrees / 180 * std::numbers::pi_v<long double>), Centre, Fill);
}

void Tbitmapeditor::RotateRadians(TBitmap* Bitmap, bool Expand, float Angle, TPoint Centre, int32_t Fill) {
  if (!Bitmap) return;
  const Byte kind = BE_PixelFormatKind(*Bitmap);
  if (kind == 4 || Bitmap->Empty()) return;
  int32_t bpp, last;
  BE_PixelLayout(bpp, last, kind, true);
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  // The old rows are read where they are; the turned picture is built apart and handed over.
  std::vector<const uint8_t*> rows(static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) rows[size_t(y)] = std::as_const(*Bitmap).ScanLine(y);
  auto row = [&](int32_t y) { return rows[size_t(y)]; };
  const float c = float(std::cos((long double)Angle)), sn = float(std::sin((long double)Angle));
  const long double a = std::fabs((long double)Angle);
  int32_t nw = w, nh = h;
  if (Expand) {
    const long double ca = std::cos(a), sa = std::sin(a);
    nw = int32_t(std::trunc(std::fabs(ca * w) + std::fabs(sa * h)));
    nh = int32_t(std::trunc(std::fabs(sa * w) + std::fabs(ca * h)));
    // Rounding can leave a one-pixel side just below 1: never an empty result.
    nw = std::max(1, nw);
    nh = std::max(1, nh);
  }
  const int32_t ox = (nw - w) / 2 + Centre.X, oy = (nh - h) / 2 + Centre.Y;
  TBitmap turned;
  turned.SetPixelFormat(Bitmap->PixelFormat());
  turned.SetPalette(Bitmap->Palette());
  // Every pixel is written below: a black brush spares filling the new picture first.
  turned.Canvas().Brush.Color = clBlack;
  turned.SetSize(nw, nh);
  uint8_t fill[4];
  for (int i = 0; i < 4; ++i) fill[i] = uint8_t(uint32_t(Fill) >> (8 * i));
  const int32_t channels = last + 1;
  // The products with the column and the row are exact in double; the sums below then round as
  // the direct formula does.
  std::vector<double> dxc(static_cast<size_t>(nw)), dxs(static_cast<size_t>(nw));
  for (int32_t x = 0; x < nw; ++x) {
    dxc[size_t(x)] = double(x - ox) * c;
    dxs[size_t(x)] = double(x - ox) * sn;
  }
  BE_ParallelRows(0, nh - 1, int64_t(nw) * 64, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* dst = turned.ScanLine(y);
      const double dys = double(y - oy) * sn, dyc = double(y - oy) * c;
      for (int32_t x = 0; x < nw; ++x, dst += bpp) {
        // The source point and the weights are held as singles.
        const float sx = float(dxc[size_t(x)] - dys + Centre.X);
        const float sy = float(dyc + dxs[size_t(x)] + Centre.Y);
        // Truncation toward zero: -1 < sx < 0 still reads column 0.
        if (!(sx > -1.0f && sy > -1.0f && sx < float(w) && sy < float(h))) {
          std::memcpy(dst, fill, size_t(channels));
          continue;
        }
        const int32_t ix = int32_t(sx), iy = int32_t(sy);
        const uint8_t* r0 = row(iy) + size_t(ix) * bpp;
        if (ix == 0 || iy == 0 || ix == w - 1 || iy == h - 1) {
          std::memcpy(dst, r0, size_t(channels));
          continue;
        }
        const uint8_t* r1 = row(iy + 1) + size_t(ix) * bpp;
        const double fx = sx - float(ix), fy = sy - float(iy);
        const double w00 = float((1 - fx) * (1 - fy)), w01 = float((1 - fx) * fy);
        const double w10 = float(fx * (1 - fy)), w11 = float(fx * fy);
        for (int32_t ch = 0; ch < channels; ++ch) {
          const double v = r0[ch] * w00 + r1[ch] * w01 + r0[bpp + ch] * w10 + r1[bpp + ch] * w11;
          dst[ch] = uint8_t(std::min(255L, std::lrint(v)));
        }
      }
    }
  });
  Bitmap->Swap(turned);
}

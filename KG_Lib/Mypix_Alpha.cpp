// Alpha and pixel-format conversions of the pixel effects. Layers and objects keep transparency in
// the fourth byte of 32-bit pictures; masks are 8-bit grey pictures.
#include <algorithm>

#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/Mypix.h"
#include "KG_Lib/Mypix_Rows.h"
#include "platform/vcl/Numeric.h"

namespace {

using ext = long double;

// A new picture of Source's size in the given format whose bytes the caller writes.
void MakeLike(TBitmap& b, const TBitmap& source, TPixelFormat format) {
  b.SetSize(0, 0);
  b.SetPixelFormat(format);
  if (format == pf8bit) BE_SetGrayPalette(b);
  b.SetSize(source.Width(), source.Height());
}

// Dest gets Source's alpha through Put(row, x, alpha); Source then drops its alpha.
template <class Put>
void AlphaInto(TBitmap& source, TBitmap& dest, TPixelFormat format, Put&& put) {
  source.SetPixelFormat(pf32bit);  // a picture without alpha reads as alpha 0
  MakeLike(dest, source, format);
  for (int32_t y = 0; y < source.Height(); ++y) {
    const uint8_t* s = source.ScanLine(y);
    uint8_t* d = dest.ScanLine(y);
    for (int32_t x = 0; x < source.Width(); ++x) put(d, x, s[size_t(x) * 4 + 3]);
  }
  source.SetPixelFormat(pf24bit);
}

}  // namespace

void Tmypix::ResetBitmap(TBitmap& Bitmap) const {
  Bitmap.SetSize(0, 0);
  Bitmap.SetPixelFormat(pf24bit);
}

void Tmypix::SetAlpha(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Byte Value, bool Blend,
                      Byte Mode) const {
  if (Bitmap.PixelFormat() != pf32bit) return;
  x1 = std::max(0, x1);
  y1 = std::max(0, y1);
  x2 = std::min(x2, Bitmap.Width());
  y2 = std::min(y2, Bitmap.Height());
  const ext v = Value;
  // The new alpha for every old one.
  std::array<uint8_t, 256> t;
  for (int32_t a = 0; a < 256; ++a) {
    if (!Blend) t[size_t(a)] = Value;
    else if (Mode == 255) t[size_t(a)] = Pixlib_Byte(Round(v / 255 * a + (255 - v) / 255 * v));
    else t[size_t(a)] = Pixlib_Byte(Round(a * (255 - v) / 255 + v));
  }
  for (int32_t y = y1; y < y2; ++y) {
    uint8_t* p = Bitmap.ScanLine(y) + size_t(x1) * 4 + 3;
    for (int32_t x = x1; x < x2; ++x, p += 4) *p = t[*p];
  }
}

void Tmypix::AlphaToGray8(TBitmap& Source, TBitmap& Dest) const {
  AlphaInto(Source, Dest, pf8bit, [](uint8_t* row, int32_t x, uint8_t a) { row[x] = a; });
}

void Tmypix::AlphaToGray24(TBitmap& Source, TBitmap& Dest) const {
  AlphaInto(Source, Dest, pf24bit, [](uint8_t* row, int32_t x, uint8_t a) {
    row[size_t(x) * 3] = row[size_t(x) * 3 + 1] = row[size_t(x) * 3 + 2] = a;
  });
}

void Tmypix::SetAlphaFromGray(TBitmap& Bitmap, TBitmap& Gray) const {
  Gray.SetPixelFormat(pf24bit);
  TBitmap t;
  MakeLike(t, Bitmap, pf32bit);
  t.Canvas().Draw(0, 0, Bitmap);
  // Only where Gray has pixels: a smaller Gray ends the copying, as a failed row read did.
  const int32_t w = std::min(t.Width(), Gray.Width()), h = std::min(t.Height(), Gray.Height());
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* g = Gray.ScanLine(y);
    uint8_t* d = t.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) d[size_t(x) * 4 + 3] = g[size_t(x) * 3 + 2];
  }
  Bitmap.Assign(t);
}

void Tmypix::Gray8ToRGB24(TBitmap& Bitmap) const {
  if (Bitmap.PixelFormat() != pf8bit) return;
  TBitmap t;
  MakeLike(t, Bitmap, pf24bit);
  for (int32_t y = 0; y < Bitmap.Height(); ++y) {
    const uint8_t* s = Bitmap.ScanLine(y);
    uint8_t* d = t.ScanLine(y);
    for (int32_t x = 0; x < Bitmap.Width(); ++x, d += 3) d[0] = d[1] = d[2] = s[x];
  }
  Bitmap.Assign(t);
}

void Tmypix::ToGray8(TBitmap& Bitmap) const {
  Bitmap.SetPixelFormat(pf24bit);
  TBitmap t;
  MakeLike(t, Bitmap, pf8bit);
  for (int32_t y = 0; y < Bitmap.Height(); ++y) {
    const uint8_t* s = Bitmap.ScanLine(y);
    uint8_t* d = t.ScanLine(y);
    for (int32_t x = 0; x < Bitmap.Width(); ++x, s += 3) d[x] = uint8_t((s[0] + s[1] + s[2]) / 3);
  }
  Bitmap.Assign(t);
}

void Tmypix::SetGrayPalette(TBitmap& Bitmap) const { BE_SetGrayPalette(Bitmap); }

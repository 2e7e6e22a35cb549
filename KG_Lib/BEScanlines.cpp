/*
 * Turns a bitmap's pixel format into a kind number, and that into byte counts, so that row loops
 * can address pixels without knowing the format. The copying routines take the same path: get the
 * kind, stop on 4, look up the layout, then move bytes row by row. The row tables hold bare
 * addresses from ScanLine, so they must be loaded again after the bitmap is resized.
 */
#include "KG_Lib/BEScanlines.h"

#include <algorithm>
#include <cstring>

#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"

void TbeScanlines::LoadByteRows(TBitmap& bitmap) {
  ByteRows.assign(size_t(bitmap.Height()), nullptr);
  for (int32_t y = 0; y < bitmap.Height(); ++y) ByteRows[size_t(y)] = bitmap.ScanLine(y);
}

void TbeScanlines::LoadByteRowRange(TBitmap& bitmap, int32_t first, int32_t last) {
  ByteRows.assign(size_t(bitmap.Height()), nullptr);
  // Both ends are limited here, so a range of -3..500 on a 100-row bitmap fills entries 0..99.
  for (int32_t y = std::max(0, first); y <= last && y < bitmap.Height(); ++y) ByteRows[size_t(y)] = bitmap.ScanLine(y);
}

void TbeScanlines::LoadRGBRows(TBitmap& bitmap) {
  RGBRows.assign(size_t(bitmap.Height()), nullptr);
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    RGBRows[size_t(y)] = reinterpret_cast<TRGBTriple*>(bitmap.ScanLine(y));
}

Byte BE_PixelFormatKind(const TBitmap& bitmap) {
  switch (bitmap.PixelFormat()) {
    case pf8bit: return 0;
    case pf16bit: return 1;
    case pf24bit: return 2;
    case pf32bit: return 3;
    default: return 4;
  }
}

void BE_PixelFormatKind(Byte& kind, const TBitmap& bitmap) { kind = BE_PixelFormatKind(bitmap); }

// withAlpha matters for kind 3 alone. An unknown kind gives lastChannel -1, so a loop over
// lastChannel + 1 channels does nothing.
void BE_PixelLayout(int32_t& bytesPerPixel, int32_t& lastChannel, Byte kind, bool withAlpha) {
  switch (kind) {
    case 0: bytesPerPixel = 1; lastChannel = 0; break;
    case 1: bytesPerPixel = 2; lastChannel = 1; break;
    case 2: bytesPerPixel = 3; lastChannel = 2; break;
    case 3: bytesPerPixel = 4; lastChannel = withAlpha ? 3 : 2; break;
    default: bytesPerPixel = 0; lastChannel = -1; break;
  }
}

void BE_ClipRectToBitmap(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1, const TInclusiveRect& rect, int32_t width,
                         int32_t height) {
  // Columns 5..200 on a width of 100 become 5..99. A rectangle wholly outside gives x1 < x0 or y1
  // < y0, which callers must test before looping.
  x0 = std::max(0, rect.Left);
  y0 = std::max(0, rect.Top);
  x1 = std::min(width - 1, rect.Right);
  y1 = std::min(height - 1, rect.Bottom);
}

void BE_SetGrayPalette(TBitmap& bitmap) {
  TPalette pal(256);
  for (int i = 0; i < 256; ++i) pal[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
  bitmap.SetPalette(pal);
}

TInclusiveRect BE_WholeRect(const TBitmap& bitmap) { return TInclusiveRect::FromSize(bitmap.Width(), bitmap.Height()); }

void BE_CopyRect(TBitmap& target, const TBitmap& source, const TInclusiveRect& rect) {
  int32_t x0, y0, x1, y1;
  BE_ClipRectToBitmap(x0, y0, x1, y1, rect, source.Width(), source.Height());
  if (x1 - x0 + 1 == source.Width() && y1 - y0 + 1 == source.Height()) {
    target.Assign(source);
    return;
  }
  target.SetPixelFormat(source.PixelFormat());
  // The source's own palette is not carried over on this path: the copied indices are shown as
  // grey levels.
  if (source.PixelFormat() == pf8bit) BE_SetGrayPalette(target);
  target.SetSize(std::max(0, x1 - x0 + 1), std::max(0, y1 - y0 + 1));
  const Byte kind = BE_PixelFormatKind(source);
  // Tested after the sizing, so the target already has its new format and size even when no pixel
  // is copied.
  if (kind == 4 || x1 < x0 || y1 < y0) return;
  int32_t bpp, last;
  BE_PixelLayout(bpp, last, kind, false);
  const int32_t n = last + 1;
  for (int32_t y = y0; y <= y1; ++y) {
    const uint8_t* s = source.ScanLine(y) + x0 * bpp;
    uint8_t* t = target.ScanLine(y - y0);
    if (n == bpp) {
      std::memcpy(t, s, size_t(x1 - x0 + 1) * bpp);
    } else {  // 32-bit: the fourth byte keeps the value the new bitmap was made with
      for (int32_t x = x0; x <= x1; ++x, s += bpp, t += bpp) std::memcpy(t, s, size_t(n));
    }
  }
}

void BE_BitmapToByteArray(TbeMaskarray& rows, const TBitmap& bitmap) {
  const Byte kind = BE_PixelFormatKind(bitmap);
  if (kind == 4) return;
  int32_t bpp, last;
  BE_PixelLayout(bpp, last, kind, false);
  // The outer vector gets its full length before the bands start; each band then fills only its
  // own entries and needs no lock.
  rows.assign(size_t(bitmap.Height()), {});
  // Each row made (and its pages first touched) by the band that owns it.
  const size_t n = size_t(bitmap.Width()) * size_t(bpp);
  BE_ParallelRows(0, bitmap.Height() - 1, int64_t(n) * 2, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      const uint8_t* s = bitmap.ScanLine(y);
      rows[size_t(y)].assign(s, s + n);
    }
  });
}

void BE_ByteArrayToBitmap(TBitmap& bitmap, const TbeMaskarray& rows) {
  const Byte kind = BE_PixelFormatKind(bitmap);
  if (kind == 4) return;
  int32_t bpp, last;
  BE_PixelLayout(bpp, last, kind, false);
  const size_t rowBytes = rows.empty() ? 0 : rows[0].size();
  // The bitmap's present format decides the width: a first row of 301 bytes at 3 bytes per pixel
  // makes 100 pixels, and the odd byte is dropped.
  bitmap.SetSize(int32_t(rowBytes / size_t(bpp)), int32_t(rows.size()));
  // Only as many bytes as row 0 has, and never past the bitmap row.
  const size_t n = std::min(rowBytes, size_t(bitmap.Width()) * bpp);
  BE_ParallelRows(0, int32_t(rows.size()) - 1, int64_t(n) * 2, [&](int32_t y0, int32_t y1) {
    // A row shorter than row 0 copies just the bytes it has, leaving the rest of its bitmap row
    // unwritten.
    for (int32_t y = y0; y <= y1; ++y)
      std::memcpy(bitmap.ScanLine(y), rows[size_t(y)].data(), std::min(n, rows[size_t(y)].size()));
  });
}

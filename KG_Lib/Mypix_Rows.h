#pragma once
// Row loops of the pixel effects (included by their sources only). Rows are taken as 24-bit
// pixels. The effects do not clip their rectangle, since callers pass one inside the bitmap; the
// loops still keep to the bytes each row has, so a wrong rectangle can never write outside it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "KG_Lib/ColourMemo.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"

struct TPixlibSpan {
  int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // right and bottom exclusive
  bool Empty() const { return X2 <= X1 || Y2 <= Y1; }
};

// The rectangle limited to the 24-bit pixels the bitmap's rows hold.
inline TPixlibSpan Pixlib_Span24(const TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int32_t cols = std::min(b.Width(), b.BytesPerLine() / 3);
  return {std::max(0, x1), std::max(0, y1), std::min(x2, cols), std::min(y2, b.Height())};
}

// Body(p, x, y) for every pixel of the rectangle; p points at its blue byte.
template <class Body>
void Pixlib_ForEach24XY(TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Body&& body) {
  const TPixlibSpan s = Pixlib_Span24(b, x1, y1, x2, y2);
  if (s.Empty()) return;
  for (int32_t y = s.Y1; y < s.Y2; ++y) {
    uint8_t* p = b.ScanLine(y) + size_t(s.X1) * 3;
    for (int32_t x = s.X1; x < s.X2; ++x, p += 3) body(p, x, y);
  }
}

// Body(p, x, y) for every pixel of the rectangle, the rows in bands on several threads: for
// bodies that change their own pixel only and read nothing another pixel's body writes.
template <class Body>
void Pixlib_ForEach24XYBands(TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Body&& body) {
  const TPixlibSpan s = Pixlib_Span24(b, x1, y1, x2, y2);
  if (s.Empty()) return;
  BE_ParallelRows(s.Y1, s.Y2 - 1, int64_t(s.X2 - s.X1) * 3 * 8, [&](int32_t ya, int32_t yb) {
    for (int32_t y = ya; y <= yb; ++y) {
      uint8_t* p = b.ScanLine(y) + size_t(s.X1) * 3;
      for (int32_t x = s.X1; x < s.X2; ++x, p += 3) body(p, x, y);
    }
  });
}

// Body(p) for every pixel of the rectangle.
template <class Body>
void Pixlib_ForEach24(TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Body&& body) {
  Pixlib_ForEach24XY(b, x1, y1, x2, y2, [&](uint8_t* p, int32_t, int32_t) { body(p); });
}

// Body(p) for every pixel of the rectangle, the rows in bands on several threads: for bodies
// that change their own pixel only (no running state, no shared random numbers).
template <class Body>
void Pixlib_ForEach24Bands(TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Body&& body) {
  Pixlib_ForEach24XYBands(b, x1, y1, x2, y2, [&](uint8_t* p, int32_t, int32_t) { body(p); });
}

// Body(p) for every pixel of the rectangle, the rows in bands on several threads, for bodies whose
// new colour depends on the pixel's colour alone: each band remembers the results by colour and
// takes a colour it met again from there.
template <class Body>
void Pixlib_ForEach24ByColour(TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Body&& body) {
  const TPixlibSpan s = Pixlib_Span24(b, x1, y1, x2, y2);
  if (s.Empty()) return;
  BE_ParallelRows(s.Y1, s.Y2 - 1, int64_t(s.X2 - s.X1) * 3 * 8, [&](int32_t ya, int32_t yb) {
    TColourMemo memo(int64_t(yb - ya + 1) * (s.X2 - s.X1));
    for (int32_t y = ya; y <= yb; ++y) {
      uint8_t* p = b.ScanLine(y) + size_t(s.X1) * 3;
      for (int32_t x = s.X1; x < s.X2; ++x, p += 3) memo.Apply(p, body);
    }
  });
}

// Limited to 0..255 for storing into a byte.
inline uint8_t Pixlib_Byte(int64_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Canvas.Draw(X, Y, Source) for pictures of one format (rows copied as they are); other formats
// go through the canvas.
inline void Pixlib_DrawAt(TBitmap& target, const TBitmap& source, int32_t x, int32_t y) {
  const int32_t bits = source.BitsPerPixel();
  if (source.PixelFormat() != target.PixelFormat() || bits % 8 != 0 ||
      (source.PixelFormat() == pf8bit && source.Palette() != target.Palette())) {
    target.Canvas().Draw(x, y, source);
    return;
  }
  const size_t bpp = size_t(bits / 8);
  const int32_t sx = std::max(0, -x), sy = std::max(0, -y);
  const int32_t w = std::min(source.Width(), target.Width() - x) - sx;
  if (w <= 0) return;
  BE_ParallelRows(sy, std::min(source.Height(), target.Height() - y) - 1, int64_t(w) * int64_t(bpp) * 2,
                  [&](int32_t ja, int32_t jb) {
                    for (int32_t j = ja; j <= jb; ++j)
                      std::memcpy(target.ScanLine(y + j) + size_t(x + sx) * bpp, source.ScanLine(j) + size_t(sx) * bpp,
                                  size_t(w) * bpp);
                  });
}

// Every pixel of a 24-bit picture set to Color.
inline void Pixlib_Fill24(TBitmap& b, TColor color) {
  const uint8_t px[3] = {GetBValue(color), GetGValue(color), GetRValue(color)};
  for (int32_t y = 0; y < b.Height(); ++y) {
    uint8_t* p = b.ScanLine(y);
    for (int32_t x = 0; x < b.Width(); ++x, p += 3) std::memcpy(p, px, 3);
  }
}

// Pixel p (B, G, R) set from three channel values, each limited to 0..255.
inline void Pixlib_Put(uint8_t* p, int64_t r, int64_t g, int64_t b) {
  p[0] = Pixlib_Byte(b);
  p[1] = Pixlib_Byte(g);
  p[2] = Pixlib_Byte(r);
}

// Base pixel p becomes Pix.BlendPixel(Mode, Keep, top (R, G, B), base p).
template <class Pix>
inline void Pixlib_BlendOver(const Pix& pix, int32_t mode, int32_t keep, int32_t r, int32_t g, int32_t b, uint8_t* p) {
  int32_t nr, ng, nb;
  pix.BlendPixel(uint8_t(mode), keep, r, g, b, p[2], p[1], p[0], nr, ng, nb);
  Pixlib_Put(p, nr, ng, nb);
}

// A 24-bit copy of the whole picture.
inline void Pixlib_Copy24(TBitmap& copy, TBitmap& b) {
  copy.Assign(b);
  copy.SetPixelFormat(pf24bit);
}

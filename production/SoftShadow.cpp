/*
 * Builds a coverage mask holding a solid rectangle the size of the picture, blurs it, darkens the
 * background by it and draws the picture on top.
 */
#include "production/SoftShadow.h"

#include <algorithm>
#include <cstdlib>

#include "KG_Lib/GBlur.h"
#include "platform/vcl/Bitmap.h"

void SoftShadow_Draw(const TBitmap& Picture, TColor BackColor, int32_t DX, int32_t DY, int32_t Pad, double Radius,
                     TBitmap& Canvas) {
  const int32_t W = Picture.Width(), H = Picture.Height();
  // A negative pad would place the shadow past the canvas rows.
  if (Pad < 0 || W < 1 || H < 1) {
    Canvas.Assign(Picture);
    return;
  }
  // The picture moves right or down only for a negative offset. With W 100, DX -5 and Pad 10, EW
  // is 125, the shadow starts at 10 and the picture at 15.
  const int32_t EW = W + std::abs(DX) + 2 * Pad, EH = H + std::abs(DY) + 2 * Pad;
  const int32_t px = Pad + std::max(0, -DX), py = Pad + std::max(0, -DY);
  TBitmap shade(EW, EH, pf8bit);
  for (int32_t y = 0; y < EH; ++y) std::fill_n(shade.ScanLine(y), EW, uint8_t(0));
  for (int32_t y = py + DY; y < py + DY + H; ++y) std::fill_n(shade.ScanLine(y) + px + DX, W, uint8_t(255));
  GBlur_GaussianBlur(shade, Radius);
  // Black at full intensity over the background colour, by the shadow's coverage.
  TBitmap canvas(EW, EH, pf24bit);
  // Blue first, matching the byte order of the 24-bit rows.
  const int32_t bg[3] = {GetBValue(BackColor), GetGValue(BackColor), GetRValue(BackColor)};
  for (int32_t y = 0; y < EH; ++y) {
    const uint8_t* a = shade.ScanLine(y);
    uint8_t* q = canvas.ScanLine(y);
    for (int32_t x = 0; x < EW; ++x, q += 3)
      for (int32_t k = 0; k < 3; ++k) q[k] = uint8_t(bg[k] * (255 - a[x]) / 255);
  }
  canvas.Canvas().Draw(px, py, Picture);
  // Canvas stays untouched until the result is complete.
  Canvas.Swap(canvas);
}

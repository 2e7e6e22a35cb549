// Perspective drawing and radial lens correction of 24-bit pictures.
#include <algorithm>
#include <cmath>

#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Bitmap32.h"

namespace {

// Both public methods step 3 bytes a pixel, so any other format, an empty bitmap or a null one
// makes them return without drawing.
bool Is24(const TBitmap* b) { return b && b->Width() > 0 && b->Height() > 0 && b->PixelFormat() == pf24bit; }

// Writes blue, green, red, the byte order of a 24-bit row; a fourth byte is left to the caller.
void FillPixel(uint8_t* p, TColor Fill) {
  p[0] = GetBValue(Fill);
  p[1] = GetGValue(Fill);
  p[2] = GetRValue(Fill);
}

}  // namespace

void TImageEnProc::PerspectiveDraw(const TPoint Corners[4], TColor Fill) {
  TBitmap* b = AttachedBitmap;
  if (!Is24(b)) return;
  const int32_t w = b->Width(), h = b->Height();
  TBitmap32 source, target;
  source.SetSize(w, h);
  target.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = b->ScanLine(y);
    uint8_t* d = source.ScanLine(y);
    uint8_t* t = target.ScanLine(y);
    for (int32_t x = 0; x < w; ++x, s += 3, d += 4, t += 4) {
      d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
      FillPixel(t, Fill);
      t[3] = 255;
    }
  }
  TFloatPoint quad[4];
  for (int i = 0; i < 4; ++i) quad[i] = {double(Corners[i].X), double(Corners[i].Y)};
  // On failure the attached bitmap keeps its picture, since so far only the two 32-bit copies were
  // written.
  if (!Transform_Projective(source, target, quad, rs32Linear)) return;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* t = target.ScanLine(y);
    uint8_t* d = b->ScanLine(y);
    for (int32_t x = 0; x < w; ++x, t += 4, d += 3) d[0] = t[0], d[1] = t[1], d[2] = t[2];
  }
}

void TImageEnProc::LensCorrection(double A, double B, double C, double D, TColor Fill) {
  TBitmap* b = AttachedBitmap;
  if (!Is24(b)) return;
  const int32_t w = b->Width(), h = b->Height();
  TBitmap source;
  // Pixels are read from a copy because the loop overwrites the bitmap while later pixels still
  // need the old values.
  source.Assign(*b);
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  const double unit = std::max(1.0, std::min(w, h) / 2.0);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = b->ScanLine(y);
    for (int32_t x = 0; x < w; ++x, d += 3) {
      const double dx = x - cx, dy = y - cy;
      const double r = std::sqrt(dx * dx + dy * dy) / unit;
      // The factor scales the target pixel's offset to find where to read. With A = B = C = 0, D =
      // 1 changes nothing; D = 2 reads an offset of 10 at 20, which shrinks the picture.
      const double f = ((A * r + B) * r + C) * r + D;
      const double sx = cx + dx * f, sy = cy + dy * f;
      if (sx < 0 || sy < 0 || sx > w - 1 || sy > h - 1) {
        FillPixel(d, Fill);
        continue;
      }
      const int32_t x0 = int32_t(sx), y0 = int32_t(sy);
      // At sx = w - 1 the right neighbour would lie outside the row; the limit repeats the last
      // column, whose weight fx is then 0.
      const int32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
      const double fx = sx - x0, fy = sy - y0;
      const uint8_t* r0 = source.ScanLine(y0);
      const uint8_t* r1 = source.ScanLine(y1);
      for (int c = 0; c < 3; ++c) {
        const double top = r0[x0 * 3 + c] * (1 - fx) + r0[x1 * 3 + c] * fx;
        const double bottom = r1[x0 * 3 + c] * (1 - fx) + r1[x1 * 3 + c] * fx;
        d[c] = uint8_t(std::clamp(std::lround(top * (1 - fy) + bottom * fy), 0L, 255L));
      }
    }
  }
}

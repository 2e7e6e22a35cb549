/*
 * Converts between screen, picture and layer coordinates and paints the picture through those same
 * conversions, so that a mouse position and the pixel drawn there agree. The float functions hold
 * the formulas over the shared zoom, scroll and offset, and the integer ones round their results.
 * View_RenderPicture chooses a row copy, a pixel-by-pixel enlargement or a library stretch by
 * zoom. The layout values and a zoom above 0 must be in place before screen points are converted,
 * because the zoom is a divisor.
 */
#include "document/Kavro_Editor_ViewCoords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KG_Lib/Mypix.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Canvas.h"

float View_Zoom = 0;
int32_t View_ScrollX = 0;
int32_t View_ScrollY = 0;
int32_t View_OffsetX = 0;
int32_t View_OffsetY = 0;
TInclusiveRect View_Rect;
int32_t View_RectWidth = 0;
int32_t View_RectHeight = 0;
int32_t View_VisibleWidth = 0;
int32_t View_VisibleHeight = 0;
float View_MaxZoom = 20;

// Repeats the initial values of the globals above; a view variable added there needs its reset
// here too.
void View_Reset() {
  View_Zoom = 0;
  View_ScrollX = View_ScrollY = View_OffsetX = View_OffsetY = 0;
  View_Rect = {};
  View_RectWidth = View_RectHeight = View_VisibleWidth = View_VisibleHeight = 0;
  View_MaxZoom = 20;
}

namespace {

// In the default rounding mode a tie goes to the even number: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundInt(double v) { return int32_t(std::nearbyint(v)); }

int32_t LayerX(int32_t i) { return i == 0 || !G_Output ? 0 : G_Output->ImgLayer(i)->X; }
int32_t LayerY(int32_t i) { return i == 0 || !G_Output ? 0 : G_Output->ImgLayer(i)->Y; }

}  // namespace

// With no scroll or offset at zoom 4, screen columns 0 to 3 give -0.499 to 0.251 and round to
// pixel 0, while column 4 gives 0.501 and rounds to 1. A full 0.5 would make column 4 a tie, which
// rounds to 0. In the other direction pixel 0 lands at 1.996, so at screen column 2, which
// converts back to 0.
float View_ScreenToImageXF(float x) { return float((x - View_OffsetX) / double(View_Zoom) + View_ScrollX - 0.499); }
float View_ScreenToImageYF(float y) { return float((y - View_OffsetY) / double(View_Zoom) + View_ScrollY - 0.499); }
float View_ImageToScreenXF(float x) { return float((x + 0.499 - View_ScrollX) * View_Zoom + View_OffsetX); }
float View_ImageToScreenYF(float y) { return float((y + 0.499 - View_ScrollY) * View_Zoom + View_OffsetY); }
int32_t View_ScreenToImageX(int32_t x) { return RoundInt(View_ScreenToImageXF(float(x))); }
int32_t View_ScreenToImageY(int32_t y) { return RoundInt(View_ScreenToImageYF(float(y))); }
int32_t View_ImageToScreenX(int32_t x) { return RoundInt(View_ImageToScreenXF(float(x))); }
int32_t View_ImageToScreenY(int32_t y) { return RoundInt(View_ImageToScreenYF(float(y))); }
// Origin is subtracted before rounding so that its fraction counts. At zoom 1 without scroll or
// offset, x 10 and Origin 2.4 give 9.501 - 2.4 = 7.101, so 7; rounding the picture coordinate
// first would give 8.
int32_t View_ScreenToLocalX(float Origin, int32_t x) { return RoundInt(View_ScreenToImageXF(float(x)) - Origin); }
int32_t View_ScreenToLocalY(float Origin, int32_t y) { return RoundInt(View_ScreenToImageYF(float(y)) - Origin); }
int32_t View_AddOffsetX(int32_t v) { return v + View_OffsetX; }
int32_t View_AddOffsetY(int32_t v) { return v + View_OffsetY; }
float View_HalfPixel() { return float(View_Zoom * 0.499); }
int32_t View_HalfPixelRounded() { return RoundInt(View_HalfPixel()); }
int32_t View_ZoomX(float Zoom, int32_t v) { return RoundInt(double(v) * Zoom); }
int32_t View_ZoomY(float Zoom, int32_t v) { return RoundInt(double(v) * Zoom); }
int32_t View_UnzoomX(float Zoom, int32_t v) { return RoundInt(v / double(Zoom)); }
int32_t View_UnzoomY(float Zoom, int32_t v) { return RoundInt(v / double(Zoom)); }

// Both scales meet at position 100 for zoom 1. Above it one slider step is a tenth of a zoom unit:
// zoom 2 is position 110 and zoom 20 is 290.
int32_t View_ZoomToSliderPos(float z) { return z <= 1 ? RoundInt(100.0 * z) : RoundInt(10.0 * z + 90); }

float View_SliderPosToZoom(int32_t p) { return p <= 100 ? float(p / 100.0) : float((p - 90) / 10.0); }

int32_t Layers_ImageToLayerX(int32_t v, int32_t i) { return v - LayerX(i); }
int32_t Layers_ImageToLayerY(int32_t v, int32_t i) { return v - LayerY(i); }
int32_t Layers_LayerToImageX(int32_t v, int32_t i) { return v + LayerX(i); }
int32_t Layers_LayerToImageY(int32_t v, int32_t i) { return v + LayerY(i); }

void View_RenderZoomedRect(const TInclusiveRect& Rect, TBitmap& Screen, const TBitmap& Image) {
  if (Screen.PixelFormat() != pf24bit || Image.PixelFormat() != pf24bit) return;
  // Rect's right and bottom edges are inclusive, hence the limits of size - 1 and the <= in the
  // loops.
  const int32_t x0 = std::max(0, Rect.Left), y0 = std::max(0, Rect.Top);
  const int32_t x1 = std::min(Rect.Right, Screen.Width() - 1), y1 = std::min(Rect.Bottom, Screen.Height() - 1);
  for (int32_t y = y0; y <= y1; ++y) {
    const int32_t iy = View_ScreenToImageY(y);
    if (iy < 0 || iy >= Image.Height()) continue;
    uint8_t* d = Screen.ScanLine(y);
    const uint8_t* s = Image.ScanLine(iy);
    for (int32_t x = x0; x <= x1; ++x) {
      const int32_t ix = View_ScreenToImageX(x);
      if (ix < 0 || ix >= Image.Width()) continue;
      d[x * 3] = s[ix * 3];
      d[x * 3 + 1] = s[ix * 3 + 1];
      d[x * 3 + 2] = s[ix * 3 + 2];
    }
  }
}

void View_RenderMovedCells(const TInclusiveRect& Rect, TBitmap& Screen, const TBitmap& Image,
                           const std::vector<std::vector<uint8_t>>& Cells, TPoint Offset) {
  // Both bitmaps have to be 24-bit, as three bytes are read and written for each pixel.
  const int32_t x0 = std::max(0, Rect.Left), x1 = std::min(Rect.Right, Screen.Width() - 1);
  const int32_t y0 = std::max(0, Rect.Top), y1 = std::min(Rect.Bottom, Screen.Height() - 1);
  // A negative width would turn into a huge size_t in the vector's constructor.
  if (x1 < x0) return;
  // The picture column depends on x alone, so it is worked out once here instead of again for each
  // row.
  std::vector<int32_t> column(size_t(x1 - x0 + 1));
  for (int32_t x = x0; x <= x1; ++x) column[size_t(x - x0)] = View_ScreenToImageX(x);
  for (int32_t y = y0; y <= y1; ++y) {
    const int32_t iy = View_ScreenToImageY(y);
    if (iy < 0 || iy >= Image.Height()) continue;
    const uint8_t* src = Image.ScanLine(iy);
    uint8_t* dst = Screen.ScanLine(y);
    const int32_t sy = iy - Offset.Y;
    for (int32_t x = x0; x <= x1; ++x) {
      const int32_t ix = column[size_t(x - x0)];
      if (ix < 0 || ix >= Image.Width()) continue;
      const uint8_t* p = src + size_t(ix) * 3;
      uint8_t* d = dst + size_t(x) * 3;
      // Looks back from the drawn pixel to the cell it came from: with Offset.X 5, picture column
      // 12 asks for cell column 7. The signs are tested before the casts to size_t, and each
      // column's own length is tested because the columns may differ in length.
      const int32_t sx = ix - Offset.X;
      const bool moved = sx >= 0 && sy >= 0 && sx < Image.Width() && sy < Image.Height() && size_t(sx) < Cells.size() &&
                         size_t(sy) < Cells[size_t(sx)].size() && Cells[size_t(sx)][size_t(sy)];
      d[0] = moved ? uint8_t(255 - p[0]) : p[0];
      d[1] = moved ? uint8_t(255 - p[1]) : p[1];
      d[2] = moved ? uint8_t(255 - p[2]) : p[2];
    }
  }
}

// The rows Source rows S copied to D of View where both lie inside their pictures; the rest of D
// keeps View's colour.
static void CopyVisible(TBitmap& View, const TRect& D, const TBitmap& Source, const TRect& S) {
  if (View.PixelFormat() != pf24bit || Source.PixelFormat() != pf24bit) {
    View.Canvas().CopyRect(D, Source.Canvas(), S);
    return;
  }
  // dx and dy lead from a source pixel to its place in View. The lower limit -dx keeps x + dx from
  // falling below 0, and the upper limits stop at whichever ends first: S, either picture or D.
  // With S.Left 100 and D.Left 40, dx is -60 and source column 100 goes to column 40.
  const int32_t dx = D.Left - S.Left, dy = D.Top - S.Top;
  const int32_t x0 = std::max({S.Left, 0, -dx}),
                x1 = std::min({S.Right, Source.Width(), View.Width() - dx, D.Right - dx});
  const int32_t y0 = std::max({S.Top, 0, -dy}),
                y1 = std::min({S.Bottom, Source.Height(), View.Height() - dy, D.Bottom - dy});
  // Without this an empty span would reach memcpy as a negative length cast to size_t. Empty row
  // ranges need no test, since the loop does not run.
  if (x1 <= x0) return;
  for (int32_t y = y0; y < y1; ++y)
    std::memcpy(View.ScanLine(y + dy) + (x0 + dx) * 3, Source.ScanLine(y) + x0 * 3, size_t(x1 - x0) * 3);
}

void View_RenderPicture(TBitmap& Screen, TBitmap& Image) {
  const TRect D = ExclusiveOf(View_Rect);
  const TRect S{View_ScrollX, View_ScrollY, View_ScrollX + View_VisibleWidth, View_ScrollY + View_VisibleHeight};
  // At zoom 1 source and target differ only by a shift, so whole rows can be copied. The enlarging
  // branch does not use S: it finds its pixels from the scroll and offset globals, which therefore
  // have to match View_Rect.
  if (View_Zoom == 1) {
    CopyVisible(Screen, D, Image, S);
  } else if (View_Zoom > 1) {
    View_RenderZoomedRect(View_Rect, Screen, Image);
  } else if (D.Width() > 0 && D.Height() > 0) {
    static const Tmypix pixlib(true);
    pixlib.StretchRect(true, Image, Screen, S, D);
  }
}

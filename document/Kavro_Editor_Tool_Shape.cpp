/*
 * Blends a drawn shape into the picture and carries the result over to a layer, pixel by pixel.
 * The shape's grey value serves as a weight: for the picture it is the share of the old pixel that
 * stays, for a layer it decides how far the alpha value drops. Loops run in picture coordinates,
 * and the layer's position is subtracted or added to reach its own pixels. Boxes are inclusive on
 * all four sides, while the work area excludes its right and bottom edges.
 */
#include "document/Kavro_Editor_Tool_Shape.h"

#include <algorithm>

#include "document/Kavro_Editor_Clipboard.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Notifications.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

namespace {

// Where a shape may paint: anywhere without an active selection, else its cells in the work area.
bool Allowed(const TKavroMask* Selection, const TWorkArea& a, int32_t x, int32_t y) {
  if (!Selection || !Selection->Active) return true;
  // The bounds tests come before the cell is read. A negative coordinate cast to size_t becomes
  // huge and fails the size test.
  return x >= a.WorkArea_Left && x < a.WorkArea_Right && y >= a.WorkArea_Top && y < a.WorkArea_Bottom &&
         size_t(x) < Selection->Cells.size() && size_t(y) < Selection->Cells[size_t(x)].size() &&
         Selection->Cells[size_t(x)][size_t(y)];
}

}  // namespace

void Shape_PaintThrough(TBitmap& Picture, const TBitmap& Shape, const TInclusiveRect& Box, const TWorkArea& Area,
                        const TKavroMask* Selection) {
  if (Box.Right < Box.Left || Box.Bottom < Box.Top) return;
  TBitmap unpainted;
  // The copy has to be taken before the fill, which overwrites the box: both the blend and the
  // restoring of unselected pixels need the old colours.
  unpainted.Assign(Picture);
  Drawing_FillRect(Picture, Box.Left, Box.Top, Box.Bottom + 1, Box.Right + 1);
  const bool partial = G_EditMode == 1 || (G_EditMode >= 13 && G_EditMode <= 20);
  // The least share of the old pixel that stays in the partial modes. A paint amount of 30 gives k
  // = 0.7, so even a fully drawn pixel (grey 0) keeps 70 per cent.
  const double k = (100 - G_PaintAmount) / 100.0;
  // Clipped to both pictures, since the same x and y index the rows of each.
  const int32_t bottom = std::min({Box.Bottom, Picture.Height() - 1, Shape.Height() - 1});
  const int32_t right = std::min({Box.Right, Picture.Width() - 1, Shape.Width() - 1});
  for (int32_t y = std::max(0, Box.Top); y <= bottom; ++y) {
    const uint8_t* g = Shape.ScanLine(y);
    const uint8_t* u = unpainted.ScanLine(y);
    uint8_t* d = Picture.ScanLine(y);
    for (int32_t x = std::max(0, Box.Left); x <= right; ++x) {
      const bool inside = Allowed(Selection, Area, x, y);
      for (int ch = 0; ch < 3; ++ch) {
        const size_t i = size_t(x) * 3 + size_t(ch);
        // The fill knows nothing of the selection, so a pixel outside it must be put back
        // explicitly.
        if (!inside) {
          d[i] = u[i];
          continue;
        }
        // One channel is enough because the shape is grey. With old value 200, filled value 100
        // and shape value 51, grey is 0.2 and the result is 200 x 0.2 + 100 x 0.8 = 120; in a
        // partial mode with k = 0.7 the share is 0.76 and the result 176.
        const double grey = g[size_t(x) * 3] / 255.0;
        const double v = partial ? k + (1 - k) * grey : grey;
        d[i] = uint8_t(Round(u[i] * v + d[i] * (1 - v)));
      }
    }
  }
}

void Shape_MakeLayerOpaque(TBitmap& Layer, TPoint LayerAt, const TBitmap& Shape, const TInclusiveRect& Box,
                           double Intensity, const TWorkArea& Area, const TKavroMask* Selection) {
  if (Layer.BitsPerPixel() != 32) return;
  // Intersects the box, the shape and the layer's place in the picture, which keeps y - LayerAt.Y
  // and x - LayerAt.X inside the layer. A box of 40..60 over a layer 20 wide at 50 leaves 50..60.
  const int32_t x0 = std::max({0, Box.Left, LayerAt.X});
  const int32_t x1 = std::min({Box.Right, Shape.Width() - 1, LayerAt.X + Layer.Width() - 1});
  const int32_t y0 = std::max({0, Box.Top, LayerAt.Y});
  const int32_t y1 = std::min({Box.Bottom, Shape.Height() - 1, LayerAt.Y + Layer.Height() - 1});
  for (int32_t y = y0; y <= y1; ++y) {
    const uint8_t* g = Shape.ScanLine(y);
    uint8_t* row = Layer.ScanLine(y - LayerAt.Y);
    for (int32_t x = x0; x <= x1; ++x) {
      if (!Allowed(Selection, Area, x, y)) continue;
      const int32_t c = 255 - g[size_t(x) * 3];
      uint8_t& alpha = row[size_t(x - LayerAt.X) * 4 + 3];
      // Lower alpha means more opaque here, hence the minimum. With c = 200 and Intensity 0.5 the
      // candidate is 155: an alpha of 255 drops to 155, while one of 90 stays.
      alpha = uint8_t(std::min<int32_t>(255 - int32_t(Round(c * Intensity)), alpha));
    }
  }
}

void Layers_CopyColoursInside(TBitmap& Layer, TPoint LayerAt, const TBitmap& Picture, const TInclusiveRect& Box) {
  const int32_t bytes = Layer.BitsPerPixel() / 8;
  if (bytes < 3) return;
  for (int32_t y = 0; y < Layer.Height(); ++y) {
    const int32_t dy = y + LayerAt.Y;
    // Rows outside the box or the picture are skipped before their scan line is requested.
    if (dy < Box.Top || dy > Box.Bottom || dy < 0 || dy >= Picture.Height()) continue;
    uint8_t* row = Layer.ScanLine(y);
    const uint8_t* src = Picture.ScanLine(dy);
    for (int32_t x = 0; x < Layer.Width(); ++x) {
      const int32_t dx = x + LayerAt.X;
      if (dx < Box.Left || dx > Box.Right || dx < 0 || dx >= Picture.Width()) continue;
      for (int ch = 0; ch < 3; ++ch) row[size_t(x) * size_t(bytes) + size_t(ch)] = src[size_t(dx) * 3 + size_t(ch)];
    }
  }
}

void Layers_CopyColoursOverVisible(TBitmap& Layer, TPoint LayerAt, const TBitmap& Picture, const TWorkArea& Area) {
  const int32_t bytes = Layer.BitsPerPixel() / 8;
  if (bytes < 3) return;
  const int32_t left = std::max(0, LayerAt.X), top = std::max(0, LayerAt.Y);
  int32_t right = std::min(Picture.Width(), LayerAt.X + Layer.Width());
  int32_t bottom = std::min(Picture.Height(), LayerAt.Y + Layer.Height());
  // The work area limits only a layer that reaches the picture's edge. With a picture 100 wide and
  // a work area ending at 90, a layer ending at 95 is copied up to 95, but one ending at 120 is
  // cut to 100 and then to 90.
  if (right >= Picture.Width()) right = std::min(right, Area.WorkArea_Right);
  if (bottom >= Picture.Height()) bottom = std::min(bottom, Area.WorkArea_Bottom);
  for (int32_t y = top; y < bottom; ++y) {
    const uint8_t* src = Picture.ScanLine(y);
    uint8_t* dst = Layer.ScanLine(y - LayerAt.Y);
    for (int32_t x = left; x < right; ++x) {
      uint8_t* d = dst + size_t(x - LayerAt.X) * size_t(bytes);
      // Only 32-bit pixels have a fourth byte to test; a 24-bit layer counts as visible
      // everywhere.
      if (bytes == 4 && d[3] == ALPHA_TRANSPARENT) continue;
      const uint8_t* s = src + size_t(x) * 3;
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
}

#pragma once
// Which pixels the canvas shapes cover, by the original platform's rules: a one-pixel line leaves
// out its end pixel; rectangles, rounded rectangles and ellipses cover their box without its right
// column and bottom row; a wider pen is centred on the outline (an even width leans to the top
// left); polygons fill by the even-odd rule without their right and bottom edges; hatch brushes
// repeat an 8 x 8 pattern anchored at the picture's top-left corner.
// A shape comes out as runs of pixels per row, so that the canvas touches each pixel once (an XOR
// preview drawn twice leaves the picture as it was) and only inside the shape's box.
#include <cstdint>
#include <vector>

#include "platform/vcl/Canvas.h"
#include "platform/vcl/Types.h"

struct TRasterRun {
  int32_t Y = 0;
  int32_t X0 = 0;  // first pixel
  int32_t X1 = 0;  // one past the last
  friend constexpr bool operator==(const TRasterRun&, const TRasterRun&) = default;
};

class TRasterRuns {
 public:
  void Add(int32_t Y, int32_t X0, int32_t X1);
  void Clear() { FRuns.clear(); }
  bool Empty() const { return FRuns.empty(); }
  // Sorted by row and column, with overlapping and touching runs joined.
  const std::vector<TRasterRun>& Runs();
  // The box of every run (right and bottom exclusive); empty when there is none.
  TRect Bounds() const;
  bool Contains(int32_t X, int32_t Y);

 private:
  std::vector<TRasterRun> FRuns;
  bool FSorted = true;
};

// A line from A to B. Width <= 1: the one-pixel line without its end pixel. Wider: every pixel
// whose centre lies within Width / 2 of the segment (round ends), end included.
void Raster_Line(TRasterRuns& Out, TPoint A, TPoint B, int32_t Width);
// The interior of a polygon (even-odd), its right and bottom edges left out; no outline.
void Raster_PolygonFill(TRasterRuns& Out, const std::vector<TPoint>& Points);
// A rectangle (X1, Y1)-(X2, Y2) with corners rounded by ellipses of CornerW x CornerH (0 for
// square corners, the box's size for an ellipse). Pen gets the outline of PenWidth (nothing when
// null); Fill the inside the brush paints: within the pen's inner edge, or the whole shape when
// Pen is null.
void Raster_RoundRect(TRasterRuns* Fill, TRasterRuns* Pen, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                      int32_t CornerW, int32_t CornerH, int32_t PenWidth);
// Draws the rounded rectangle with Canvas's pen and brush (the canvas's RoundRect).
void Canvas_RoundRect(TCanvas& Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t CornerW, int32_t CornerH);
// The 8 rows of a hatch style, bit 7 the leftmost pixel; nullptr for the solid and clear styles.
const uint8_t* Raster_HatchPattern(TBrushStyle Style);
// True when a brush of Style paints pixel (X, Y).
bool Raster_BrushPaints(TBrushStyle Style, int32_t X, int32_t Y);

/*
 * Draws a bevelled frame ring by ring, shrinking the caller's rectangle to the area left inside.
 */
#include "KG_Comps/CompsPaint.h"

#include "platform/vcl/Canvas.h"

void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int32_t width) {
  canvas.Pen.Width = 1;
  canvas.Pen.Style = psSolid;
  // Right and Bottom are stepped in for drawing and stepped back after the loop, even when width
  // is 0.
  --rect.Bottom;
  --rect.Right;
  while (width > 0) {
    --width;
    const TPoint topRight{rect.Right, rect.Top}, bottomLeft{rect.Left, rect.Bottom};
    canvas.Pen.Color = topColor;
    canvas.Polyline({bottomLeft, rect.TopLeft(), topRight});
    canvas.Pen.Color = bottomColor;
    canvas.Polyline({topRight, rect.BottomRight(), {bottomLeft.X - 1, bottomLeft.Y}});
    ++rect.Left;
    ++rect.Top;
    --rect.Right;
    --rect.Bottom;
  }
  ++rect.Bottom;
  ++rect.Right;
}

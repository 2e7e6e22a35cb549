#pragma once
// The shape of the outline tools (lasso, polygon lasso, geometric selections, drawing tools): the
// options taken at each press and the points the shape is made of.
#include <cstdint>
#include <vector>

#include "platform/vcl/Canvas.h"
#include "platform/vcl/Types.h"

extern bool G_ShapeFilled;
extern int32_t G_FillStyle;  // 0 solid, 1 backward diagonal, 2 forward diagonal, 3 cross, 4 diagonal cross
extern bool G_ShapeUseBrush;
extern int32_t G_PenSize;
extern int32_t G_PolygonSides;
extern std::vector<TPoint> G_ShapePoints;
extern int32_t G_ShapePointCount;
// P0, P1, P2, P3; an unset point is (-1234, -1234).
extern TPoint G_BezierControls[4];
constexpr TPoint BezierUnset{-1234, -1234};

TBrushStyle Shape_BrushStyle(int32_t FillStyle);
// Polygon lasso closed: at least two vertices, the first and last within T in both axes,
// T = min(max(Round(3 / Zoom), 2), 4).
bool Shape_PolygonClosed(const std::vector<TPoint>& Vertices, float Zoom);
// The selection picture b (red byte, 255 = nothing) merged into the mask picture a in Mode 0..4.
uint8_t Selection_CombinePixel(int32_t Mode, uint8_t a, uint8_t b);

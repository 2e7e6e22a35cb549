#pragma once
// The shape of the outline tools (lasso, polygon lasso, geometric selections, drawing tools): the
// options a drag takes at each press and the points the shape is made of.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/vcl/Canvas.h"
#include "platform/vcl/Types.h"

constexpr TPoint BezierUnset{-1234, -1234};

// An outline drag's options taken at each press, and the points its shape is made of.
struct TShapeDrag {
  bool Filled = false;
  int32_t FillStyle = 0;  // 0 solid, 1 backward diagonal, 2 forward diagonal, 3 cross, 4 diagonal cross
  bool UseBrush = false;
  int32_t PenSize = 1;
  int32_t PolygonSides = 3;
  std::vector<TPoint> Points;
  int32_t PointCount = 0;
  // P0, P1, P2, P3; an unset point is BezierUnset.
  std::array<TPoint, 4> BezierControls{BezierUnset, BezierUnset, BezierUnset, BezierUnset};
};

TBrushStyle Shape_BrushStyle(int32_t FillStyle);
// Polygon lasso closed: at least two vertices, the first and last within T in both axes,
// T = min(max(Round(3 / Zoom), 2), 4).
bool Shape_PolygonClosed(const std::vector<TPoint>& Vertices, float Zoom);
// The selection picture b (red byte, 255 = nothing) merged into the mask picture a in Mode 0..4.
uint8_t Selection_CombinePixel(int32_t Mode, uint8_t a, uint8_t b);

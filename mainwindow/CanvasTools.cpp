/*
 * Works out what the canvas tools need from mouse state and picture points: modifier bits, grab
 * tolerances, constrained drags and the work area's geometry. A work-area drag runs in order:
 * WorkArea_CaptureDrag fixes the opposite point in Start and the aspect in Crop, WorkArea_DragRect
 * gives the band for each pointer position and stores the corner reached, and WorkArea_ReleaseRect
 * turns the result into the final area. In these three, the area's right and bottom are exclusive,
 * while drag points are inclusive pixels, hence the R - 1 and B - 1.
 */
#include "mainwindow/CanvasTools.h"

#include <algorithm>
#include <cstdlib>

#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Tool_MoveLayer_Types.h"
#include "document/Kavro_Editor_Tool_RotateLayer_Types.h"
#include "document/Kavro_Editor_Tool_TransformLayer_Types.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/Streams.h"

// Both are defaulted here, where the bitmap and stream types held by unique_ptr are included in
// full.
TToolDrag::TToolDrag() = default;
TToolDrag::~TToolDrag() = default;

TShiftState ShiftStateOf(Qt::KeyboardModifiers Keys, Qt::MouseButtons Buttons) {
  TShiftState s = 0;
  if (Keys & Qt::ShiftModifier) s |= ssShift;
  if (Keys & Qt::AltModifier) s |= ssAlt;
  if (Keys & Qt::ControlModifier) s |= ssCtrl;
  if (Buttons & Qt::LeftButton) s |= ssLeft;
  if (Buttons & Qt::RightButton) s |= ssRight;
  if (Buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

bool Tools_CanStartMouseAction(ToolId Tool) {
  switch (Tool) {
    case ToolId::MoveLayer:
      // A tool record that does not exist yet counts as not engaged, so the first press is
      // allowed.
      return !(G_Tool_MoveLayer && G_Tool_MoveLayer->Engaged) && !G_TextLayersCurrent;
    case ToolId::RotateLayer:
      return !(G_Tool_RotateLayer && G_Tool_RotateLayer->Engaged);
    case ToolId::TransformLayer:
      return !(G_Tool_TransformLayer && G_Tool_TransformLayer->Engaged);
    default:
      return Tool_Traits(Tool).UndoAtPress;
  }
}

int32_t Tools_HandleTolerance(float Zoom, int32_t Base) {
  // Guards the division; an unset zoom falls back to Base. With Base 4, zoom 2 gives 2, and zoom
  // 16 rounds to 0 and is raised to 1.
  if (Zoom <= 0) return Base;
  return std::max<int32_t>(1, int32_t(Round(double(Base) / double(Zoom))));
}

// Tools_PointNear is the rotate tool's (document/Kavro_Editor_Tool_LayerTools.cpp).

void Tools_ConstrainDrag(ToolId Tool, int32_t WorkAreaHit, const TWorkArea& Area, TPoint Start, TPoint& Current) {
  const int32_t dx = Current.X - Start.X, dy = Current.Y - Start.Y;
  // The longer travel leads and the other coordinate is rewritten from it. From (10,10) to (30,15)
  // h is 20, so a square tool moves Current to (30,30).
  const int32_t h = std::max(std::abs(dx), std::abs(dy));
  // No travel on an axis counts as negative, so a purely horizontal square drag opens upwards.
  const int32_t signX = Start.X < Current.X ? 1 : -1, signY = Start.Y < Current.Y ? 1 : -1;
  if (Tool == ToolId::Crop) {
    // Only a newly drawn rectangle is constrained here; corner drags keep their aspect in
    // WorkArea_CornerAt.
    if (WorkAreaHit != WORKAREA_HIT_NONE) return;
    const double w = Area.WorkArea_Right - Area.WorkArea_Left + 1, ht = Area.WorkArea_Bottom - Area.WorkArea_Top + 1;
    if (h == std::abs(dx))
      Current.Y = Start.Y + signY * int32_t(Round(ht * h / w));
    else
      Current.X = Start.X + signX * int32_t(Round(w * h / ht));
    return;
  }
  const ToolShape shape = Tool_Traits(Tool).Shape;
  if (ToolShape_KeepsSquare(shape)) {
    if (h == std::abs(dx))
      Current.Y = Start.Y + signY * h;
    else
      Current.X = Start.X + signX * h;
  } else if (ToolShape_KeepsAxis(shape)) {
    // On an exact diagonal the vertical line wins, whereas the square and crop cases let the
    // horizontal travel lead.
    if (h == std::abs(dy))
      Current.X = Start.X;
    else
      Current.Y = Start.Y;
  }
}

int32_t Tools_AutoScrollMargin(float Zoom) {
  const int32_t c = Zoom > 0 ? int32_t(Round(20.0 / double(Zoom))) : 12;
  // Zoom 1 gives 20, cut to 12; zoom 2 gives 10; zoom 4 gives 5, raised to 8.
  return std::min(std::max(c, 8), 12);
}

// ---- the work-area tool

void WorkArea_CaptureDrag(TCropDrag& Crop, int32_t Hit, const TWorkArea& Area, TPoint& Start) {
  const int32_t L = Area.WorkArea_Left, T = Area.WorkArea_Top, R = Area.WorkArea_Right, B = Area.WorkArea_Bottom;
  Crop.Aspect = B != T ? float(R - L) / float(B - T) : 1.0f;
  // The inverse is read only for wide areas, whose aspect is at least 1, so the max changes
  // nothing there.
  Crop.AspectInv = 1.0f / std::max(Crop.Aspect, 1.0f);
  Crop.Wide = (R - L) >= (B - T);
  switch (Hit) {
    case WORKAREA_HIT_TOPLEFT: Crop.Corner = {L, T}; break;
    case WORKAREA_HIT_TOPRIGHT: Crop.Corner = {R - 1, T}; break;
    case WORKAREA_HIT_BOTTOMLEFT: Crop.Corner = {L, B - 1}; break;
    case WORKAREA_HIT_BOTTOMRIGHT: Crop.Corner = {R - 1, B - 1}; break;
    default: break;
  }
  // A release without any movement then yields the area unchanged.
  Crop.NewCorner = Crop.Corner;
  // The anchor is the point opposite the grabbed edge or corner, and replaces the press point.
  switch (Hit) {
    case WORKAREA_HIT_BOTTOM: case WORKAREA_HIT_RIGHT: case WORKAREA_HIT_BOTTOMRIGHT: Start = {L, T}; break;
    case WORKAREA_HIT_TOPRIGHT: Start = {L, B - 1}; break;
    case WORKAREA_HIT_BOTTOMLEFT: Start = {R - 1, T}; break;
    case WORKAREA_HIT_TOP: case WORKAREA_HIT_LEFT: case WORKAREA_HIT_TOPLEFT: Start = {R - 1, B - 1}; break;
    default: break;
  }
}

TPoint WorkArea_CornerAt(const TCropDrag& Crop, int32_t Hit, TPoint Current) {
  int32_t dx, dy;
  // The longer side leads, and the shorter follows by the aspect. On a 200 x 100 area, pulling the
  // top right corner 10 to the right moves it 5 up.
  if (Crop.Wide) {
    dx = Current.X - Crop.Corner.X;
    dy = int32_t(Round(double(dx) * double(Crop.AspectInv)));
  } else {
    dy = Current.Y - Crop.Corner.Y;
    dx = int32_t(Round(double(dy) * double(Crop.Aspect)));
  }
  if (Hit == WORKAREA_HIT_TOPLEFT || Hit == WORKAREA_HIT_BOTTOMRIGHT) return {Crop.Corner.X + dx, Crop.Corner.Y + dy};
  if (Crop.Wide) return {Crop.Corner.X + dx, Crop.Corner.Y - dy};
  return {Crop.Corner.X - dx, Crop.Corner.Y + dy};
}

TInclusiveRect WorkArea_DragRect(TCropDrag& Crop, int32_t Hit, const TWorkArea& Area, TPoint s, TPoint c) {
  const TInclusiveRect a = Area.Pixels();
  switch (Hit) {
    case WORKAREA_HIT_TOP: return {a.Left, c.Y, s.X, s.Y};
    case WORKAREA_HIT_BOTTOM: return {s.X, s.Y, a.Right, c.Y};
    case WORKAREA_HIT_LEFT: return {c.X, a.Top, s.X, s.Y};
    case WORKAREA_HIT_RIGHT: return {s.X, s.Y, c.X, a.Bottom};
    case WORKAREA_HIT_TOPLEFT: case WORKAREA_HIT_TOPRIGHT: case WORKAREA_HIT_BOTTOMLEFT: case WORKAREA_HIT_BOTTOMRIGHT: {
      // WorkArea_ReleaseRect reads this stored corner and not the pointer, so the last position
      // must pass through here before the release.
      Crop.NewCorner = WorkArea_CornerAt(Crop, Hit, c);
      return {s.X, s.Y, Crop.NewCorner.X, Crop.NewCorner.Y};
    }
    case WORKAREA_HIT_INSIDE: {
      const int32_t dx = c.X - s.X, dy = c.Y - s.Y;
      // The band may leave the picture while moving; the release pulls it back.
      return {a.Left + dx, a.Top + dy, a.Right + dx, a.Bottom + dy};
    }
    default: return {s.X, s.Y, c.X, c.Y};
  }
}

TWorkArea WorkArea_ReleaseRect(const TCropDrag& Crop, int32_t Hit, const TWorkArea& Area, TPoint s, TPoint c, int32_t W,
                               int32_t H) {
  int32_t L = Area.WorkArea_Left, T = Area.WorkArea_Top, R = Area.WorkArea_Right, B = Area.WorkArea_Bottom;
  const TWorkArea whole{0, 0, W, H};
  // Two inclusive ends become a start and an exclusive end; false when they coincide.
  auto span = [](int32_t a, int32_t b, int32_t& lo, int32_t& hi) {
    lo = std::min(a, b);
    hi = std::max(a, b);
    if (hi == lo) return false;
    ++hi;
    return true;
  };
  switch (Hit) {
    case WORKAREA_HIT_NONE:
      if (!span(c.X, s.X, L, R) || !span(c.Y, s.Y, T, B)) return whole;
      break;
    case WORKAREA_HIT_TOP: case WORKAREA_HIT_BOTTOM:
      if (!span(c.Y, s.Y, T, B)) return whole;
      break;
    case WORKAREA_HIT_LEFT: case WORKAREA_HIT_RIGHT:
      if (!span(c.X, s.X, L, R)) return whole;
      break;
    case WORKAREA_HIT_TOPLEFT: case WORKAREA_HIT_TOPRIGHT: case WORKAREA_HIT_BOTTOMLEFT: case WORKAREA_HIT_BOTTOMRIGHT: {
      const TPoint n = Crop.NewCorner;
      if (!span(n.X, s.X, L, R) || !span(n.Y, s.Y, T, B)) return whole;
      const int32_t w = R - L, h = B - T;
      // Both overhangs are zero or negative, so the smaller value marks the side that sticks out
      // further.
      const int32_t ox = L < 0 ? L : (R > W ? W - R : 0);
      const int32_t oy = T < 0 ? T : (B > H ? H - B : 0);
      if (ox != 0 || oy != 0) {
        // Pulled back inside, keeping the aspect: the moving corner's other side gives way.
        if (ox < oy) {
          if (L < 0) L = 0; else R = W;
          // d is negative too, so T -= d and B += d both shrink the area. With L -10, R 40 and a
          // height of 25, L becomes 0 and d is -5: 50 x 25 turns into 40 x 20.
          const int32_t d = int32_t(Round(double(h) / double(w) * ox));
          if (n.Y < s.Y) T -= d; else B += d;
        } else {
          if (T < 0) T = 0; else B = H;
          const int32_t d = int32_t(Round(double(w) / double(h) * oy));
          if (n.X < s.X) L -= d; else R += d;
        }
      }
      break;
    }
    case WORKAREA_HIT_INSIDE: {
      const int32_t w = R - L, h = B - T;
      // Only the position is limited, so the area keeps its size at the picture's edge.
      L = std::max(0, std::min(W - w, L + c.X - s.X));
      T = std::max(0, std::min(H - h, T + c.Y - s.Y));
      R = L + w;
      B = T + h;
      break;
    }
    default:
      break;
  }
  // Cuts off what still overhangs, such as a freshly drawn rectangle; one lying wholly outside
  // ends up empty and gives the whole picture.
  L = std::max(L, 0);
  T = std::max(T, 0);
  R = std::min(R, W);
  B = std::min(B, H);
  if (R <= L || B <= T) return whole;
  return {L, T, R, B};
}

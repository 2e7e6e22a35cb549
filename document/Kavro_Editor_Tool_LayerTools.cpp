// The three layer tools: move and resize, rotate, transform. Each keeps the untouched layer in
// the layer stack's work layer and previews from it, so repeated drags never degrade the picture.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Tool_MoveLayer_Types.h"
#include "document/Kavro_Editor_Tool_RotateLayer_Types.h"
#include "document/Kavro_Editor_Tool_TransformLayer_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

// Turns a pointer drag into a moved, resized, rotated or bent layer. The Start methods record the
// layer's geometry and the handle under the press, SetToolBounds follows the pointer, and
// MoveToolPoint ends the drag and, with EndsEnabled set, marks the layer changed and calls Apply.
// Rotate and transform update their angle or corners while the pointer moves; the move tool works
// out its result only at the release. Engaged is set by the first preview, and while it stays set
// a new rotate or transform drag continues from the present angle or corners instead of starting
// afresh.
std::unique_ptr<TKavro_EditingTool_MoveLayer> G_Tool_MoveLayer;
std::unique_ptr<TKavro_EditingTool_RotateLayer> G_Tool_RotateLayer;
std::unique_ptr<TKavro_EditingTool_TransformLayer> G_Tool_TransformLayer;

namespace {

// Inclusive corners: top-left, top-right, bottom-left, bottom-right.
std::array<TPoint, 4> LayerCorners(const TKavro_Output_Img_Layer& L) {
  // The last pixel is x + w - 1: a layer at x = 10 that is 100 wide ends at 109. The bottom-left
  // comes before the bottom-right here, so this is not a walk around the outline.
  const int32_t x = L.X, y = L.Y, w = L.GetWidth(), h = L.GetHeight();
  return {TPoint{x, y}, TPoint{x + w - 1, y}, TPoint{x, y + h - 1}, TPoint{x + w - 1, y + h - 1}};
}

// The current image layer above the background, or null.
TKavro_Output_Img_Layer* CurrentLayer() {
  if (!G_CurrentProject || !G_Output || G_CurrentProject->ImgLayerCount < 1) return nullptr;
  // Index 0 is the background and gives null, so the tools leave it alone; the index is also
  // checked against the output's own layer count.
  const int32_t i = G_CurrentProject->CurrentImgLayerIndex;
  return i >= 1 && i <= G_Output->ImgLayerCount() ? G_Output->ImgLayer(i) : nullptr;
}

// Without a project this is 0, the same as the background, so a test for an index below 1 covers
// both.
int32_t CurrentIndex() { return G_CurrentProject ? G_CurrentProject->CurrentImgLayerIndex : 0; }

// The tolerance of a handle in picture pixels at the present zoom; at least the handle's own pixel,
// so that a point exactly on a handle hits it at any zoom.
int32_t ToleranceInPicture() { return std::max(1, int32_t(Round(double(HandleTolerance) / double(View_Zoom)))); }

// The work copy's picture, as the layer takes it back before each preview.
void RestoreWorkCopy(TKavro_Output_Img_Layer& Layer) {
  // Saving belongs to the layer being edited, not to the work copy, so it is carried across the
  // Assign. The work layer must exist when this is called.
  const bool saving = Layer.Saving;
  Layer.Assign(*G_Output->WorkLayer);
  Layer.Saving = saving;
  Layer.PendingCopy = false;
}

// The end of a rotate or transform drag: the preview from the work copy, then the report.
template <class TTool>
void FinishPreviewDrag(TTool& Tool) {
  // The change is marked before Apply touches the pixels. The report below goes out even when
  // EndsEnabled is false and nothing was applied.
  if (Tool.EndsEnabled) {
    const int32_t i = CurrentIndex();
    Layers_MarkChanged(TLayerChange::ImagePixels, i, i);
    Tool.Apply();
  }
  if (Tool.OnToolPointMoved) Tool.OnToolPointMoved(&Tool);
}

// The first preview makes the transform pending.
void Engage(bool& Engaged, int32_t Kind) {
  // Later previews of the same pending transform send no second notification. Kind is 1 for
  // resize, 2 for rotate and 3 for transform.
  if (Engaged) return;
  Engaged = true;
  Layers_NotifyTransformStarted(Kind);
}

}  // namespace

// ---- move and resize

void TKavro_EditingTool_MoveLayer::StartMove(QObject* AControl, int32_t X, int32_t Y, bool ADragEnabled,
                                             bool AEndsEnabled, bool ALive, bool Resize) {
  BeginTool(AControl, X, Y, ADragEnabled, AEndsEnabled, ALive);
  ResizeMode = Resize;
  // With the ends disabled nothing is recorded and OnToolStarted is not called, unlike in the
  // rotate and transform tools.
  if (!EndsEnabled) return;
  if (ResizeMode)
    BeginResize();
  else
    BeginMoveOutline();
  if (OnToolStarted) OnToolStarted(this);
}

void TKavro_EditingTool_MoveLayer::SetToolBounds(int32_t X, int32_t Y, int32_t APrevX, int32_t APrevY) {
  TKavro_EditingTool::SetToolBounds(X, Y, APrevX, APrevY);
  // Only reports the drag; the layer itself stays as it is until MoveToolPoint.
  if (DragEnabled && OnToolBoundsSet) OnToolBoundsSet(this);
}

void TKavro_EditingTool_MoveLayer::MoveToolPoint(int32_t X, int32_t Y) {
  TKavro_EditingTool::MoveToolPoint(X, Y);
  if (EndsEnabled) {
    // The finish step must come before Apply, because FinishResize computes the New bounds that
    // ApplyResize renders.
    if (ResizeMode)
      FinishResize();
    else
      FinishMove();
    Apply();
  }
  if (OnToolPointMoved) OnToolPointMoved(this);
}

void TKavro_EditingTool_MoveLayer::Apply() {
  // A plain move has nothing to render: FinishMove has already written the position.
  if (ResizeMode) ApplyResize();
}

Byte TKavro_EditingTool_MoveLayer::HitTestHandle(int32_t X, int32_t Y) const {
  if (!CurrentLayer()) return 0;
  const int32_t t = ToleranceInPicture();
  const TPoint handles[8] = {GetLeftMidPoint(),  GetRightMidPoint(), GetTopMidPoint(),    GetBottomMidPoint(),
                             GetTopLeftPoint(),  GetTopRightPoint(), GetBottomLeftPoint(), GetBottomRightPoint()};
  // A point exactly on a handle takes that handle: the palette's size edits start there, and on a
  // small layer at a low zoom the tolerance boxes of several handles overlap.
  for (Byte h = 0; h < 8; ++h)
    if (X == handles[h].X && Y == handles[h].Y) return Byte(h + 1);
  // The comparison is strict, so with a tolerance of 4 a distance of 3 hits and 4 misses. The side
  // centres are tried before the corners and win where their boxes overlap.
  for (Byte h = 0; h < 8; ++h)
    if (std::abs(X - handles[h].X) < t && std::abs(Y - handles[h].Y) < t) return Byte(h + 1);
  return 0;
}

namespace {
struct TLayerBox {
  int32_t l = 0, t = 0, w = 0, h = 0;
};
// Without a current layer the box is all zeros, so the handle points stay computable but mean
// nothing; HitTestHandle checks for the layer first.
TLayerBox Box() {
  const TKavro_Output_Img_Layer* l = CurrentLayer();
  return l ? TLayerBox{l->X, l->Y, l->GetWidth(), l->GetHeight()} : TLayerBox{};
}
}  // namespace

// The handle points are read from the layer as it is now, so they follow a resize preview. For a
// layer at x = 10 that is 200 wide, the left handle is at 10, the middle at 110 and the right one
// at 209.
TPoint TKavro_EditingTool_MoveLayer::GetLeftMidPoint() const { const auto b = Box(); return {b.l, b.t + b.h / 2}; }
TPoint TKavro_EditingTool_MoveLayer::GetRightMidPoint() const { const auto b = Box(); return {b.l + b.w - 1, b.t + b.h / 2}; }
TPoint TKavro_EditingTool_MoveLayer::GetTopMidPoint() const { const auto b = Box(); return {b.l + b.w / 2, b.t}; }
TPoint TKavro_EditingTool_MoveLayer::GetBottomMidPoint() const { const auto b = Box(); return {b.l + b.w / 2, b.t + b.h - 1}; }
TPoint TKavro_EditingTool_MoveLayer::GetTopLeftPoint() const { const auto b = Box(); return {b.l, b.t}; }
TPoint TKavro_EditingTool_MoveLayer::GetTopRightPoint() const { const auto b = Box(); return {b.l + b.w - 1, b.t}; }
TPoint TKavro_EditingTool_MoveLayer::GetBottomLeftPoint() const { const auto b = Box(); return {b.l, b.t + b.h - 1}; }
TPoint TKavro_EditingTool_MoveLayer::GetBottomRightPoint() const { const auto b = Box(); return {b.l + b.w - 1, b.t + b.h - 1}; }

TInclusiveRect TKavro_EditingTool_MoveLayer::ComputeResizeFrame(int32_t X, int32_t Y) const {
  // Measures from the frame stored by BeginResize, not from the live layer, so the result depends
  // only on the total pointer travel.
  const int32_t L0 = FrameLeft, R0 = FrameRight, T0 = FrameTop, B0 = FrameBottom;
  const int32_t dx = X - StartX, dy = Y - StartY;
  int32_t L = L0, R = R0, T = T0, B = B0;
  // An edge stops at the opposite one, so the frame never turns inside out and keeps at least one
  // pixel. With edges 0 and 199, dragging the left one by 250 leaves it at 199.
  const auto moveL = [&] { L = std::min(R0, L0 + dx); };
  const auto moveR = [&] { R = std::max(L0, R0 + dx); };
  const auto moveT = [&] { T = std::min(B0, T0 + dy); };
  const auto moveB = [&] { B = std::max(T0, B0 + dy); };
  const TKavro_Output_Img_Layer* layer = CurrentLayer();
  if (!layer || !layer->KeepProportions) {
    switch (ResizeHandle) {
      case 1: moveL(); break;
      case 2: moveR(); break;
      case 3: moveT(); break;
      case 4: moveB(); break;
      case 5: moveL(); moveT(); break;
      case 6: moveR(); moveT(); break;
      case 7: moveL(); moveB(); break;
      case 8: moveR(); moveB(); break;
      default: break;
    }
    return {L, T, R, B};
  }
  // The ratio comes from the work copy rather than the present frame, so rounding in earlier
  // previews does not build up. A 200 x 100 picture gives 0.5.
  const float q = float(WorkHeight) / float(std::max(1, WorkWidth));
  const bool tall = WorkHeight >= WorkWidth;
  // The other side's span from the moved one's. A drag keeps the frame's spans in proportion; a
  // size typed in the palette (no drag) keeps the sizes, so 100 typed for a 200 x 100 layer gives
  // 100 x 50, where the spans would give 100 x 51.
  const auto r = [](double v) { return int32_t(Round(v)); };
  // Spans are last minus first, one less than the size. Typing 100 for a width of 200 gives span
  // 99, then round(0.5 * 100) - 1 = 49, a height of 50.
  const auto times = [&](int32_t Span) {
    return DragEnabled ? r(q * double(Span)) : std::max(1, r(q * double(Span + 1))) - 1;
  };
  const auto over = [&](int32_t Span) {
    return DragEnabled ? r(double(Span) / q) : std::max(1, r(double(Span + 1) / q)) - 1;
  };
  // A side handle moves its own edge and derives the other dimension from it: left and right keep
  // the top fixed and move the bottom, top and bottom keep the left fixed and move the right.
  switch (ResizeHandle) {
    case 1:
      moveL();
      B = T0 + times(R0 - L);
      break;
    case 2:
      moveR();
      B = T0 + times(R - L0);
      break;
    case 3:
      moveT();
      R = L0 + over(B0 - T);
      break;
    case 4:
      moveB();
      R = L0 + over(B - T0);
      break;
    // For the corners the opposite corner stays fixed, and only the pointer's travel along the
    // longer side counts. For a 100 x 200 layer at the origin, dragging the top-left down by 101
    // gives T = 101, a span of 98, half of it 49, and L = 99 - 49 = 50.
    case 5:
      if (tall) {
        moveT();
        L = R0 - over(B0 - T);
      } else {
        moveL();
        T = B0 - times(R0 - L);
      }
      break;
    case 6:
      if (tall) {
        moveT();
        R = L0 + over(B0 - T);
      } else {
        moveR();
        T = B0 - times(R - L0);
      }
      break;
    case 7:
      if (tall) {
        moveB();
        L = R0 - over(B - T0);
      } else {
        moveL();
        B = T0 + times(R0 - L);
      }
      break;
    case 8:
      if (tall) {
        moveB();
        R = L0 + over(B - T0);
      } else {
        moveR();
        B = T0 + times(R - L0);
      }
      break;
    default: break;
  }
  return {L, T, R, B};
}

void TKavro_EditingTool_MoveLayer::BeginMoveOutline() {
  // While text layers are current, the move acts on the text layer, and an image layer is not
  // touched. FinishMove makes the same choice.
  if (G_TextLayersCurrent) {
    if (const TKavro_Output_Txt_Layer* t = G_CurrentProject ? G_CurrentProject->CurrentTxtLayer() : nullptr) {
      OrigX = t->X;
      OrigY = t->Y;
      OrigWidth = t->Width;
      OrigHeight = t->Height;
    }
    return;
  }
  if (const TKavro_Output_Img_Layer* l = CurrentLayer()) {
    OrigX = l->X;
    OrigY = l->Y;
    OrigWidth = l->GetWidth();
    OrigHeight = l->GetHeight();
  }
}

void TKavro_EditingTool_MoveLayer::FinishMove() {
  if (!G_CurrentProject || !G_Output) return;
  // The offset is added to the position stored at the press: from 40, a drag from 100 to 130 gives
  // 70.
  const int32_t x = OrigX + EndX - StartX, y = OrigY + EndY - StartY;
  if (G_TextLayersCurrent) {
    if (TKavro_Output_Txt_Layer* t = G_CurrentProject->CurrentTxtLayer()) {
      Layers_MarkChanged(TLayerChange::TextArrangement, -1, -1);
      t->X = x;
      t->Y = y;
    }
    return;
  }
  if (TKavro_Output_Img_Layer* l = CurrentLayer()) {
    const int32_t i = CurrentIndex();
    Layers_MarkChanged(TLayerChange::ImagePixels, i, i);
    l->X = x;
    l->Y = y;
  }
}

void TKavro_EditingTool_MoveLayer::BeginResize() {
  // The copy has to be taken before its size is read below. ComputeResizeFrame gets its
  // proportions from that size, while the frame comes from the layer as it stands now.
  if (EndsEnabled) Tools_TakeWorkCopy();
  if (CurrentIndex() > 0 && G_Output && G_Output->WorkLayer) {
    WorkWidth = G_Output->WorkLayer->GetWidth();
    WorkHeight = G_Output->WorkLayer->GetHeight();
  }
  ResizeHandle = HitTestHandle(StartX, StartY);
  const auto b = Box();
  FrameLeft = b.l;
  FrameTop = b.t;
  FrameRight = b.l + b.w - 1;
  FrameBottom = b.t + b.h - 1;
}

void TKavro_EditingTool_MoveLayer::FinishResize() {
  // Sets only the bounds and the layer's position; the pixels keep their old size until
  // ApplyResize runs.
  const TInclusiveRect f = ComputeResizeFrame(EndX, EndY);
  NewLeft = f.Left;
  NewTop = f.Top;
  NewRight = f.Right;
  NewBottom = f.Bottom;
  if (TKavro_Output_Img_Layer* l = CurrentLayer()) {
    const int32_t i = CurrentIndex();
    Layers_MarkChanged(TLayerChange::ImagePixels, i, i);
    l->X = NewLeft;
    l->Y = NewTop;
  }
}

void TKavro_EditingTool_MoveLayer::ApplyResize() {
  const int32_t i = CurrentIndex();
  if (i < 1 || !CurrentLayer() || !G_Output->WorkLayer->Picture) return;
  // Scales a separate bitmap so that the work layer's picture stays at its original size for the
  // next preview.
  TBitmap picture;
  picture.Assign(*G_Output->WorkLayer->Picture);
  // At least one pixel each way, whatever the frame says.
  ImgProc_Resize(picture, std::max(1, NewRight - NewLeft + 1), std::max(1, NewBottom - NewTop + 1), -1);
  Layers_StoreBitmap(i, picture, false);
  Engage(Engaged, 1);
}

// ---- rotate

double Tools_AngleAround(int32_t X, int32_t Y, int32_t CX, int32_t CY) {
  // The picture's Y grows downwards, so angles grow clockwise on screen, from just above -pi/2 up
  // to 3pi/2. With the centre at (0, 0), the point (-3, 3) has e = pi/4 and gives 3pi/4. Points
  // straight above or below take pi/2 for e, which avoids the division of zero by zero in spirit
  // and lands on 3pi/2 or pi/2.
  const double e = X == CX ? std::numbers::pi / 2 : std::atan2(double(std::abs(Y - CY)), double(std::abs(X - CX)));
  if (X > CX) return Y > CY ? e : -e;
  return Y > CY ? std::numbers::pi - e : std::numbers::pi + e;
}

TPoint Tools_PolarPoint(TPoint P, TPoint Centre, double Angle) {
  // Angle is the final direction, not a turn added to P's own; P supplies only the distance. With
  // the centre (10, 10), P = (13, 14) is 5 away, and angle 0 puts it at (15, 10).
  const double r = std::hypot(double(P.X - Centre.X), double(P.Y - Centre.Y));
  return {int32_t(Round(std::cos(Angle) * r + Centre.X)), int32_t(Round(std::sin(Angle) * r + Centre.Y))};
}

// Tests a square box with a strict limit, so T = 1 accepts only the same pixel.
bool Tools_PointNear(TPoint P, TPoint Q, int32_t T) { return std::abs(P.X - Q.X) < T && std::abs(P.Y - Q.Y) < T; }

void TKavro_EditingTool_RotateLayer::ResetRotation() {
  // With Engaged cleared, the next StartRotate reads the layer's geometry again and begins at
  // angle 0.
  Engaged = false;
  HandleGrabbed = 0;
  Angle = 0;
}

TPoint TKavro_EditingTool_RotateLayer::GetLayerCentre() const {
  const TKavro_Output_Img_Layer* l = G_CurrentProject ? G_CurrentProject->CurrentImgLayer() : nullptr;
  if (!l) return {};
  return {l->X + l->GetWidth() / 2, l->Y + l->GetHeight() / 2};
}

TPoint TKavro_EditingTool_RotateLayer::GetHandlePoint() const {
  const TPoint c = GetLayerCentre();
  // The handle stays 80 screen pixels from the centre at any zoom: at zoom 2 that is 40 picture
  // pixels. At angle 0 it lies to the right.
  return Tools_PolarPoint({c.X + int32_t(Round(80.0 / double(View_Zoom))), c.Y}, c, Angle);
}

bool TKavro_EditingTool_RotateLayer::HitTestHandle(int32_t X, int32_t Y) const {
  if (!CurrentLayer()) return false;
  return Tools_PointNear({X, Y}, GetHandlePoint(), ToleranceInPicture());
}

std::array<TPoint, 4> TKavro_EditingTool_RotateLayer::GetRotatedCorners(double A) const {
  const TPoint c = GetLayerCentre();
  // These run clockwise from the top-left, unlike the order of LayerCorners. Each corner's own
  // angle is added to A because Tools_PolarPoint takes an absolute direction.
  std::array<TPoint, 4> corners = {TPoint{OrigX, OrigY}, TPoint{OrigX + OrigWidth - 1, OrigY},
                                   TPoint{OrigX + OrigWidth - 1, OrigY + OrigHeight - 1},
                                   TPoint{OrigX, OrigY + OrigHeight - 1}};
  for (TPoint& p : corners) p = Tools_PolarPoint(p, c, Tools_AngleAround(p.X, p.Y, c.X, c.Y) + A);
  return corners;
}

void TKavro_EditingTool_RotateLayer::StartRotate(QObject* AControl, int32_t X, int32_t Y, bool ADragEnabled,
                                                 bool AEndsEnabled, bool ALive) {
  BeginTool(AControl, X, Y, ADragEnabled, AEndsEnabled, ALive);
  if (EndsEnabled && CurrentIndex() != 0) Tools_TakeWorkCopy();
  // Skipped while a rotation is pending, so a second drag goes on from the current angle and keeps
  // the original bounds.
  if (!Engaged && G_Output && G_Output->WorkLayer) {
    OrigWidth = G_Output->WorkLayer->GetWidth();
    OrigHeight = G_Output->WorkLayer->GetHeight();
    OrigX = G_Output->WorkLayer->X;
    OrigY = G_Output->WorkLayer->Y;
    Angle = 0;
  }
  // Must follow the reset of Angle, since the handle's place depends on it.
  HandleGrabbed = HitTestHandle(StartX, StartY) ? 1 : 0;
  if (OnToolStarted) OnToolStarted(this);
}

void TKavro_EditingTool_RotateLayer::SetToolBounds(int32_t X, int32_t Y, int32_t APrevX, int32_t APrevY) {
  TKavro_EditingTool::SetToolBounds(X, Y, APrevX, APrevY);
  if (!DragEnabled) return;
  const TPoint c = GetLayerCentre();
  // The angle is taken afresh from the pointer rather than summed from small steps, so it is the
  // total turn that Apply needs.
  Angle = Tools_AngleAround(X, Y, c.X, c.Y);
  if (OnToolBoundsSet) OnToolBoundsSet(this);
}

void TKavro_EditingTool_RotateLayer::MoveToolPoint(int32_t X, int32_t Y) {
  TKavro_EditingTool::MoveToolPoint(X, Y);
  FinishPreviewDrag(*this);
  // Released only after the report, so a listener still sees the handle as grabbed.
  HandleGrabbed = 0;
}

void TKavro_EditingTool_RotateLayer::Apply() {
  const int32_t i = CurrentIndex();
  TKavro_Output_Img_Layer* layer = CurrentLayer();
  if (i < 1 || !layer) return;
  RestoreWorkCopy(*layer);
  // The position goes back before GetLayerCentre is called; with the size already restored, the
  // pivot is the untouched layer's centre, whatever the last preview left behind.
  layer->X = OrigX;
  layer->Y = OrigY;
  Layers_RotateLayer(i, GetLayerCentre(), 0, Angle, false);
  Engage(Engaged, 2);
}

// ---- transform

void TKavro_EditingTool_TransformLayer::InitCorners() {
  // Without image layers the state stays as it was; on the background the pending state is cleared
  // but the corners are kept.
  if (!G_CurrentProject || G_CurrentProject->ImgLayerCount < 1) return;
  Engaged = false;
  GrabbedCorner = 0;
  if (G_CurrentProject->CurrentImgLayerIndex < 1 || !G_CurrentProject->Output) return;
  OrigCorners = LayerCorners(*G_CurrentProject->CurrentImgLayer());
  Corners = OrigCorners;
}

Byte TKavro_EditingTool_TransformLayer::HitTestCorner(int32_t X, int32_t Y) const {
  if (!CurrentLayer()) return 0;
  const int32_t t = ToleranceInPicture();
  // The result counts from 1 in the order of LayerCorners: top-left, top-right, bottom-left,
  // bottom-right. The first corner in reach wins.
  for (Byte c = 0; c < 4; ++c)
    if (Tools_PointNear({X, Y}, Corners[c], t)) return Byte(c + 1);
  return 0;
}

void TKavro_EditingTool_TransformLayer::StartTransform(QObject* AControl, int32_t X, int32_t Y, bool ADragEnabled,
                                                       bool AEndsEnabled, bool ALive) {
  BeginTool(AControl, X, Y, ADragEnabled, AEndsEnabled, ALive);
  if (EndsEnabled && CurrentIndex() != 0) Tools_TakeWorkCopy();
  // While a transform is pending the corners already dragged are kept, so the corners can be
  // pulled one after another. The hit test below needs these corners in place.
  if (!Engaged && G_Output && G_Output->WorkLayer) {
    OrigCorners = LayerCorners(*G_Output->WorkLayer);
    Corners = OrigCorners;
    PrevCorners = OrigCorners;
  }
  GrabbedCorner = HitTestCorner(StartX, StartY);
  if (OnToolStarted) OnToolStarted(this);
}

void TKavro_EditingTool_TransformLayer::SetToolBounds(int32_t X, int32_t Y, int32_t APrevX, int32_t APrevY) {
  TKavro_EditingTool::SetToolBounds(X, Y, APrevX, APrevY);
  if (!DragEnabled) return;
  // With no corner grabbed the corners stay put, but the offsets are still computed from them.
  if (GrabbedCorner >= 1 && GrabbedCorner <= 4) Corners[GrabbedCorner - 1] = {X, Y};
  const TPoint o = OrigCorners[0];
  // Clockwise from the top-left, as the projection takes them.
  for (int k = 0; k < 4; ++k) {
    // Swaps the last two corners, because Corners keeps the bottom-left before the bottom-right.
    // For a 100 x 50 layer at (10, 20), k = 2 takes (109, 69) and gives the offset (99, 49).
    const TPoint c = Corners[k == 0 ? 0 : k == 1 ? 1 : k == 2 ? 3 : 2];
    CornerOffsets[k] = {c.X - o.X, c.Y - o.Y};
  }
  if (GrabbedCorner >= 1 && GrabbedCorner <= 4) PrevCorners[GrabbedCorner - 1] = {X, Y};
  if (OnToolBoundsSet) OnToolBoundsSet(this);
}

void TKavro_EditingTool_TransformLayer::MoveToolPoint(int32_t X, int32_t Y) {
  TKavro_EditingTool::MoveToolPoint(X, Y);
  FinishPreviewDrag(*this);
  GrabbedCorner = 0;
}

void TKavro_EditingTool_TransformLayer::Apply() {
  const int32_t i = CurrentIndex();
  TKavro_Output_Img_Layer* layer = CurrentLayer();
  if (i < 1 || !layer) return;
  RestoreWorkCopy(*layer);
  // CornerOffsets are measured from the original top-left, so the layer is put back there before
  // the projection. Its final place is then taken from NewPosition.
  layer->X = OrigCorners[0].X;
  layer->Y = OrigCorners[0].Y;
  Layers_TransformLayer(i, CornerOffsets, NewPosition);
  layer->X = NewPosition.X;
  layer->Y = NewPosition.Y;
  Engage(Engaged, 3);
}

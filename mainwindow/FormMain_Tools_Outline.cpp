// The outline tools on the canvas: lasso (7), polygon lasso (8), the geometric selections
// (10-17) and the drawing tools (20-27). While the button is held the shape is previewed in XOR
// on the display picture; at the release it is drawn as a grey shape picture at full size and
// either painted into the picture through it or merged into the selection.
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <cmath>

#include "KG_Comps/Slider.h"
#include "KG_Lib/Mypix.h"
#include "dialogs/FormTools.h"
#include "document/GlobalHelpers.h"
#include "document/KavroBrush.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Clipboard.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Tool_Shape.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WaitCursor.h"
#include "document/Kavro_Output.h"
#include "mainwindow/CanvasTools.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/ShapeTools.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/Raster.h"
#include "platform/vcl/Streams.h"
#include "platform/win/Pointer.h"

namespace {

// Uses the shared G_Pixlib whenever it exists. Otherwise one private instance is built on the
// first such call and kept, so the drawing helpers never have to test for a missing library.
const Tmypix& Pix() {
  if (G_Pixlib) return *G_Pixlib;
  static const Tmypix own(true);
  return own;
}

// Widens Changed by the box of Points grown by Margin.
void PreviewChanged(TRect& Changed, std::initializer_list<TPoint> Points, int32_t Margin) {
  // The boxes are half-open: a point at (10, 10) with margin 2 gives 8 to 13, which covers pixels
  // 8 to 12. An empty Changed is replaced rather than united, since joining {0, 0, 0, 0} would
  // stretch the repaint to the picture's corner.
  for (const TPoint& p : Points) {
    const TRect r{p.X - Margin, p.Y - Margin, p.X + Margin + 1, p.Y + Margin + 1};
    if (IsRectEmpty(Changed))
      Changed = r;
    else
      Changed = {std::min(Changed.Left, r.Left), std::min(Changed.Top, r.Top), std::max(Changed.Right, r.Right),
                 std::max(Changed.Bottom, r.Bottom)};
  }
}

// Adds the points one at a time, so an empty list leaves Changed as it was.
void PreviewChanged(TRect& Changed, const std::vector<TPoint>& Points, int32_t Margin) {
  for (const TPoint& p : Points) PreviewChanged(Changed, {p}, Margin);
}

ToolShape ShapeOf(ToolId t) { return Tool_Traits(t).Shape; }
bool IsFreeHand(ToolId t) { return ShapeOf(t) == ToolShape::FreeHand; }
bool IsArrow(ToolId t) { return ShapeOf(t) == ToolShape::Arrow; }
bool IsBezier(ToolId t) { return ShapeOf(t) == ToolShape::Bezier; }

// The number in an up-down's edit; its position when the text is not a number.
int32_t EditNumber(const TUpDownEdit* UpDown) {
  // Reads the text as typed, so a number still being edited counts. Nothing limits it here, which
  // is why the users of the pen size and the side count guard with max.
  bool ok = false;
  const int32_t v = UpDown->Edit()->text().trimmed().toInt(&ok);
  return ok ? v : UpDown->value();
}

// Null when there is no display or it has no bitmap yet; callers test the result before drawing.
TBitmap* ShapeDisplay() { return G_Display && G_Display->Bitmap ? G_Display->Bitmap.get() : nullptr; }

// Leaves the canvas in this state. Whoever draws with it has to call SetupOutlinePen afterwards,
// as the drag step does.
void XorPen(TCanvas& c) {
  Drawing_SetCanvasPen(c, 14, clGray);
  c.Brush.Style = bsClear;
  c.Pen.Width = 1;
}

// The corners lie on a circle round Centre whose radius is the rounded distance to Pointer: an
// offset of (3, 4) gives 5. A negative side count is taken as 0, and a failure empties the list,
// so callers need only test for empty.
std::vector<TPoint> RegularPolygon(TPoint Centre, TPoint Pointer, int32_t Sides) {
  std::vector<TPoint> points(size_t(std::max(0, Sides)));
  const double r = std::hypot(double(Pointer.X - Centre.X), double(Pointer.Y - Centre.Y));
  if (!Pix().RegularPolygonPoints(points, Centre, Pointer, int32_t(Round(r)), Centre, Sides)) points.clear();
  return points;
}

// The Bezier's control polygon with the pointer in the place of the next control point.
std::vector<TPoint> BezierPolygon(const std::array<TPoint, 4>& p, TPoint Pointer) {
  // The controls fill in the order 0, 3, 1, 2, so the first unset one tells which press comes
  // next: a plain line while the far end is open, then the pointer as the first inner control,
  // then as the second.
  if (p[3] == BezierUnset) return {p[0], Pointer};
  if (p[1] == BezierUnset) return {p[0], Pointer, p[3]};
  return {p[0], p[1], Pointer, p[3]};
}

// One rubber band of the drag's tool from its press point to the pointer at P (XOR: drawing it
// again takes it away).
void DrawPreview(TToolDrag& Drag, TCanvas& c, TPoint P) {
  // Erasing works only if the second call gets the same P and finds the same points and options in
  // Drag as the first. Both calls widen PreviewChanged, so the repaint covers the old band as well
  // as the new one.
  const ToolId t = Drag.Tool;
  const TPoint s = Drag.Start;
  TRect& changed = Drag.PreviewChanged;
  XorPen(c);
  const int32_t margin = c.Pen.Width + 1;
  switch (ShapeOf(t)) {
    // The band hangs from the last fixed corner; the sides before it stay on the display from
    // earlier presses.
    case ToolShape::Polygon:
      if (!Drag.Shape.Points.empty()) {
        c.MoveTo(Drag.Shape.Points.back().X, Drag.Shape.Points.back().Y);
        c.LineTo(P.X, P.Y);
        PreviewChanged(changed, {Drag.Shape.Points.back(), P}, margin);
      }
      break;
    case ToolShape::Line: case ToolShape::Arrow:
      c.MoveTo(s.X, s.Y);
      c.LineTo(P.X, P.Y);
      PreviewChanged(changed, {s, P}, margin);
      break;
    case ToolShape::Ellipse:
      c.Ellipse(s.X, s.Y, P.X, P.Y);
      PreviewChanged(changed, {s, P}, margin);
      break;
    case ToolShape::Rectangle:
      c.Rectangle(s.X, s.Y, P.X, P.Y);
      PreviewChanged(changed, {s, P}, margin);
      break;
    case ToolShape::RoundRect:
      // The rounding is a third of each side: a 90 by 60 box gets 30 by 20. DrawShapeOnBitmap uses
      // the same formula, so change both together or the result will differ from the preview.
      Canvas_RoundRect(c, s.X, s.Y, P.X, P.Y, std::abs(P.X - s.X) / 3, std::abs(P.Y - s.Y) / 3);
      PreviewChanged(changed, {s, P}, margin);
      break;
    case ToolShape::RegularPolygon: {
      // If the polygon can't be built the list is empty, and neither the drawing nor the repaint
      // box changes.
      const std::vector<TPoint> v = RegularPolygon(s, P, Drag.Shape.PolygonSides);
      if (!v.empty()) c.Polygon(v);
      PreviewChanged(changed, v, margin);
      break;
    }
    case ToolShape::Bezier: {
      const std::vector<TPoint> v = BezierPolygon(Drag.Shape.BezierControls, P);
      // Shows the straight control polygon, not the curve itself, which is worked out at the
      // commit.
      c.Polyline(v);
      PreviewChanged(changed, v, margin);
      break;
    }
    default: break;
  }
}

}  // namespace

// FillStyle is the index of the checked fill item as OutlineTools_CaptureOptions stores it; 0 and
// unknown values fill solid.
TBrushStyle Shape_BrushStyle(int32_t FillStyle) {
  switch (FillStyle) {
    case 1: return bsBDiagonal;
    case 2: return bsFDiagonal;
    case 3: return bsCross;
    case 4: return bsDiagCross;
    default: return bsSolid;
  }
}

// The catch distance shrinks as the view is enlarged but stays within 2 to 4 picture pixels: zoom
// 1 gives 3, zoom 0.5 gives 6 cut to 4, zoom 3 gives 1 raised to 2. A zoom of 0 or less counts as
// 1, and a single point is never closed.
bool Shape_PolygonClosed(const std::vector<TPoint>& v, float Zoom) {
  if (v.size() < 2) return false;
  const int32_t T = std::min(std::max(int32_t(Round(3.0 / double(Zoom > 0 ? Zoom : 1))), 2), 4);
  return Tools_PointNear(v.front(), v.back(), T);
}

// Values run from 0 (fully drawn) to 255 (nothing), and b = 255 leaves a alone in every mode but
// 3. Only modes 0 and 1 can lower an a of 255; modes 2 to 4 keep it at 255.
uint8_t Selection_CombinePixel(int32_t Mode, uint8_t a, uint8_t b) {
  switch (Mode) {
    case 0: case 1: return b < 255 ? std::min(a, b) : a;
    // Raises a towards 255 as b gets stronger: a = 0 with b = 100 gives 0 + 155 = 155, and b = 0
    // gives 255. The product is at most b, so the sum can't overflow the byte.
    case 2: return uint8_t(Round(a * b / 255.0) + 255 - b);
    case 3:
      // Where both are present the result is a mix of b and a, weighted by b: a = 100 with b = 51
      // gives 10.2 + 80, rounded to 90. Where either one is 255 the result is 255.
      if (a < 255 && b < 255) return uint8_t(Round(b * b / 255.0 + (255 - b) * a / 255.0));
      if (a < 255) return 255;
      return a;
    case 4: return a < 255 && b < 255 ? uint8_t(255 - Round(b * (255 - a) / 255.0)) : a;
    default: return a;
  }
}

// Capture has to come before Start at a press, because it creates the display bitmap that Start
// saves. Step then previews, and Release commits once the sequence is over.
constinit const TCanvasToolEvents TFormMain_Kavro::OutlineToolEvents{
    .Capture = &TFormMain_Kavro::OutlineTools_CaptureOptions,
    .Start = &TFormMain_Kavro::OutlineTools_Start,
    .Step = &TFormMain_Kavro::OutlineTools_DragStep,
    .SequenceEnds = &TFormMain_Kavro::OutlineTools_SequenceEnds,
    .Release = &TFormMain_Kavro::OutlineTools_Release,
};

void TFormMain_Kavro::SetupOutlinePen(const TToolDrag& Drag, TBitmap& Bitmap) {
  const ToolId t = Drag.Tool;
  TCanvas& c = Bitmap.Canvas();
  // The pen is never thinner than about one screen pixel, or it would vanish in a reduced view: at
  // zoom 0.25 a pen size of 2 becomes 4. This affects the display only; MakeShapeBitmap takes the
  // real pen size.
  c.Pen.Width = std::max(Drag.Shape.PenSize, int32_t(Round(1.0 / double(View_Zoom > 0 ? View_Zoom : 1))));
  c.Pen.Mode = pmCopy;
  c.Pen.Color = G_PaintColor;
  c.Brush.Style = bsClear;
  if (IsArrow(t))
    c.Brush.Style = bsSolid;
  else if (Drag.Shape.Filled)
    c.Brush.Style = Shape_BrushStyle(Drag.Shape.FillStyle);
  c.Brush.Color = G_PaintColor;
}

// Copies the options into Drag at each press, so changing a control during the drag doesn't alter
// the running shape. Without FormTools the values already in Drag stay.
void TFormMain_Kavro::OutlineTools_CaptureOptions(TToolDrag& Drag) {
  const ToolId t = Drag.Tool;
  if (FormTools) {
    const TFormTools& p = *FormTools;
    Drag.Shape.Filled = p.CheckBox_TabDrawing_Filled->isChecked() || t == ToolId::Lasso || IsArrow(t);
    Drag.Shape.FillStyle = 0;
    // The first checked item wins, and with none checked the style stays 0, which is solid.
    for (size_t i = 0; i < p.FillItems.size(); ++i)
      if (p.FillItems[i]->isChecked()) {
        Drag.Shape.FillStyle = int32_t(i);
        break;
      }
    if (IsArrow(t)) Drag.Shape.FillStyle = 0;
    Drag.Shape.UseBrush = p.CheckBox_TabDrawing_UseBrush->isChecked();
    // The lasso has no pen size of its own. SetupOutlinePen and MakeShapeBitmap both raise the 0
    // to a visible width.
    Drag.Shape.PenSize = t == ToolId::Lasso ? 0 : EditNumber(p.UpDown_pensize);
    Drag.Shape.PolygonSides = EditNumber(p.UpDown_Sides);
  }
  if (!G_Display && G_Output) G_Display = std::make_unique<TKavro_Display>(G_Output.get());
  if (G_Display && !G_Display->Bitmap) G_Display->Bitmap = std::make_unique<TBitmap>();
  TBitmap* display = ShapeDisplay();
  // The rubber band of a running sequence goes before its points change.
  if (display && Drag.PreviewDrawn && Drag.Clicks > 1) {
    // The band must be taken away at PreviewAt with the old points still in place. Once a corner
    // or control is added, the same call would draw another line and leave the old one behind.
    DrawPreview(Drag, display->Canvas(), Drag.PreviewAt);
    Drag.PreviewDrawn = false;
  }
  // A new shape starts with no band on the display. A flag left set would make the first step
  // "erase" a band that isn't there and so draw it.
  if (Drag.Clicks == 1) Drag.PreviewDrawn = false;
  if (IsBezier(t)) {
    const int32_t press = Drag.Clicks;
    // The presses set control 0, then 3, then 1, then 2: both ends first, then the inner controls.
    // Resetting the other three at the first press is what lets BezierPolygon and the commit see
    // how far the curve has got.
    if (press <= 1) {
      Drag.Shape.BezierControls[0] = Drag.Start;
      Drag.Shape.BezierControls[1] = Drag.Shape.BezierControls[2] = Drag.Shape.BezierControls[3] = BezierUnset;
      if (display) SetupOutlinePen(Drag, *display);
    } else if (press == 2) {
      Drag.Shape.BezierControls[3] = Drag.Start;
    } else if (press == 3) {
      Drag.Shape.BezierControls[1] = Drag.Start;
    } else {
      Drag.Shape.BezierControls[2] = Drag.Start;
    }
    return;
  }
  if (t == ToolId::PolygonLasso) {
    // The length follows the press count, so the third press keeps the two earlier corners and
    // adds its own as the last. A first press cuts the list back to one point.
    Drag.Shape.Points.resize(size_t(std::max(1, Drag.Clicks)));
    Drag.Shape.Points.back() = Drag.Start;
  } else if (IsFreeHand(t)) {
    // The list is allocated ahead, and PointCount says how many entries are in use. It stays 0
    // here even though the press point is stored, because the first drag step records that point
    // itself.
    Drag.Shape.Points.assign(100000, TPoint{});
    Drag.Shape.PointCount = 0;
    Drag.Shape.Points[0] = Drag.Start;
  } else if (ShapeOf(t) == ToolShape::RegularPolygon) {
    Drag.Shape.Points.assign(size_t(std::max(0, Drag.Shape.PolygonSides)), TPoint{});
  }
  if (display) SetupOutlinePen(Drag, *display);
}

// The picture under the shape, kept at the first press: each step draws the shape afresh on it.
void TFormMain_Kavro::OutlineTools_Start(TToolDrag& Drag) {
  // Later presses of a sequence must not save again: the display then already carries preview
  // lines, and CommitShape loads this copy to get rid of them.
  if (Drag.Clicks != 1 || !G_Display || !G_Display->Bitmap) return;
  if (!Drag.ShapeSnapshot) Drag.ShapeSnapshot = std::make_unique<TMemoryStream>();
  Drag.ShapeSnapshot->Clear();
  G_Display->Bitmap->SaveToStream(*Drag.ShapeSnapshot);
  Drag.ShapeSnapshot->SetPosition(0);
}

// Free-hand tools add a point and draw the new piece straight onto the display, while the other
// tools erase their last rubber band and draw a new one. Both collect the touched area in
// PreviewChanged for one repaint at the end.
void TFormMain_Kavro::OutlineTools_DragStep(TToolDrag& Drag) {
  TBitmap* display = ShapeDisplay();
  if (!display) return;
  const ToolId t = Drag.Tool;
  TCanvas& c = display->Canvas();
  if (Drag.FirstTick) Drag.PreviewChanged = {0, 0, 0, 0};
  if (IsFreeHand(t)) {
    const TWorkArea& a = G_WorkArea;
    // The right and bottom edges are exclusive, so an area from 0 to 100 allows 0 to 99. The inner
    // max keeps the upper limit from falling below the lower one in an empty area, which
    // std::clamp does not allow.
    Drag.Current.X = std::clamp(Drag.Current.X, a.WorkArea_Left, std::max(a.WorkArea_Left, a.WorkArea_Right - 1));
    Drag.Current.Y = std::clamp(Drag.Current.Y, a.WorkArea_Top, std::max(a.WorkArea_Top, a.WorkArea_Bottom - 1));
    // The first recorded point is the press point, whatever the pointer's place at that tick.
    // After that a point is added only when it differs from the last one, so a resting pointer
    // doesn't lengthen the list.
    const bool empty = Drag.Shape.PointCount == 0;
    const TPoint p = empty ? Drag.Start : Drag.Current;
    if (empty || p != Drag.Shape.Points[size_t(Drag.Shape.PointCount - 1)]) {
      // Grows the list before it runs full: with 100000 entries this happens once 99996 are in
      // use.
      if (size_t(Drag.Shape.PointCount) + 5 > Drag.Shape.Points.size())
        Drag.Shape.Points.resize(Drag.Shape.Points.size() + 100000);
      // A selection outline is drawn in XOR to stand out from the picture, a drawing stroke with
      // the pen it will really have.
      if (Drag.ToSelection)
        XorPen(c);
      else
        SetupOutlinePen(Drag, *display);
      if (!empty) {
        const TPoint last = Drag.Shape.Points[size_t(Drag.Shape.PointCount - 1)];
        c.MoveTo(last.X, last.Y);
        c.LineTo(p.X, p.Y);
        PreviewChanged(Drag.PreviewChanged, {last}, c.Pen.Width + 1);
      }
      PreviewChanged(Drag.PreviewChanged, {p}, c.Pen.Width + 1);
      // The first point has no line to draw, so without this a thin pencil would show nothing
      // until the pointer moves.
      if (t == ToolId::Pencil && Drag.Shape.PenSize <= 1) c.SetPixels(p.X, p.Y, G_PaintColor);
      Drag.Shape.Points[size_t(Drag.Shape.PointCount++)] = p;
    }
  } else {
    // The old band goes first, at the place where it was drawn; PreviewAt then remembers the new
    // place for the next step or press.
    if (Drag.PreviewDrawn) DrawPreview(Drag, c, Drag.PreviewAt);
    DrawPreview(Drag, c, Drag.Current);
    Drag.PreviewDrawn = true;
    Drag.PreviewAt = Drag.Current;
  }
  // Takes the canvas out of the XOR state. CommitShape later reads the pen width from this canvas
  // to size its margin.
  SetupOutlinePen(Drag, *display);
  // Only the old and the new rubber band are shown again; the first tick shows everything.
  if (Drag.FirstTick) FLastRender = {};
  RepaintDragRect(Drag.PreviewChanged, *display);
  Drag.PreviewChanged = {0, 0, 0, 0};
}

// The polygon lasso takes presses until the polygon closes on its first point or the right button
// ends it; a curve takes four (its two ends, then its two control points).
bool TFormMain_Kavro::OutlineTools_SequenceEnds(TToolDrag& Drag, Qt::MouseButton Button) {
  // The closing test needs the newest corner in Points, which OutlineTools_CaptureOptions has put
  // there at the press.
  if (Drag.Tool == ToolId::PolygonLasso)
    return Button == Qt::RightButton || Shape_PolygonClosed(Drag.Shape.Points, View_Zoom);
  return !Tool_Traits(Drag.Tool).ClickSequence || Drag.Clicks >= 4;
}

// A shape of several presses is committed when its sequence ends.
void TFormMain_Kavro::OutlineTools_Release(TToolDrag& Drag, bool SequenceEnded) {
  // A tool without a click sequence is committed at its release; the others wait, keeping their
  // points and snapshot in Drag.
  if (!Tool_Traits(Drag.Tool).ClickSequence || SequenceEnded) CommitShape(Drag);
}

// Restores the clean display, draws the shape onto a separate grey picture, and then uses that
// picture as a mask, either for the selection or for painting. The order matters: the brush stroke
// relies on points that DrawShapeOnBitmap fills in.
void TFormMain_Kavro::CommitShape(TToolDrag& Drag) {
  TBitmap* display = ShapeDisplay();
  if (!display || !G_Output || !G_Output->Background || !G_CurrentProject) return;
  const ToolId t = Drag.Tool;
  // The pointer is freed here as well as at the end, because a shape that can't be drawn returns
  // early.
  Pointer_ClipCursor(nullptr);
  Drag.PreviewDrawn = false;
  if (Drag.ShapeSnapshot) {
    // Brings back the picture from the first press, so preview lines and bands are not painted
    // into the layer. The rewind is needed because the stream may have been read or written
    // before.
    Drag.ShapeSnapshot->SetPosition(0);
    display->LoadFromStream(*Drag.ShapeSnapshot);
  }
  const bool antialias = FormTools && FormTools->CheckBox_TabDrawing_AAlias->isChecked() && !Drag.Shape.UseBrush;
  // The margin by which the box must grow to hold the stroke: a slider at 20 gives 42, and a pen 3
  // wide gives 6 without the brush.
  const int32_t w = Drag.Shape.UseBrush && FormTools ? int32_t(Round(FormTools->Slider_BrushSize->SliderPos() * 2.1))
                                                     : 2 * display->Canvas().Pen.Width;
  TBitmap shape;
  MakeShapeBitmap(Drag, shape);
  TInclusiveRect box;
  // Nothing has been painted at this point, so a failed shape leaves the display as it was before
  // the press.
  if (!DrawShapeOnBitmap(Drag, shape, antialias, box)) {
    Drag.Shape.Points.clear();
    return;
  }
  if (Drag.Shape.UseBrush) StrokeShapeWithBrush(Drag, shape);
  const TWorkArea& a = G_WorkArea;
  const TInclusiveRect area = a.Pixels();
  // Box has held the bare points until now. With w = 6 a box from 10 to 50 becomes 2 to 58, then
  // is cut to the work area; it can end up inverted when the shape lies outside, which
  // PaintShapeIntoPicture tests for.
  box = TInclusiveRect::FromEdges(std::max(box.Left - w - 2, area.Left), std::max(box.Top - w - 2, area.Top),
                                  std::min(box.Right + w + 2, area.Right), std::min(box.Bottom + w + 2, area.Bottom));
  // The polygon lasso and the Bezier selection always select. The lasso needs more than one point,
  // and the other tools need ToSelection and a pointer that has left the press point, so a mere
  // click does not replace the selection.
  const bool toSelection = t == ToolId::PolygonLasso || t == ToolId::BezierSelection ||
                           (t == ToolId::Lasso && Drag.Shape.PointCount > 1) ||
                           (Drag.ToSelection && t != ToolId::Lasso && Drag.Start != Drag.Current);
  {
    const TWaitCursor wait;
    if (toSelection) {
      ShapeToSelection(shape);
    } else if (Tool_Traits(t).Options == ToolOptions::Drawing) {
      PaintShapeIntoPicture(Drag, shape, box);
    }
  }
  Pointer_ClipCursor(nullptr);
  // The points and their count are reset together, because the count is used to index the list.
  Drag.Shape.Points.clear();
  Drag.Shape.PointCount = 0;
}

// The grey shape picture of the background's size, all 255 (nothing drawn), with the pen and
// brush the shape is drawn with in 0. With "Use Brush" the pen draws in 255: the brush stamps
// make the outline.
void TFormMain_Kavro::MakeShapeBitmap(const TToolDrag& Drag, TBitmap& Shape) {
  const ToolId t = Drag.Tool;
  Shape.SetPixelFormat(pf24bit);
  // Without a background the picture is 0 by 0.
  Shape.SetSize(G_Output && G_Output->Background ? G_Output->Background->Width() : 0,
                G_Output && G_Output->Background ? G_Output->Background->Height() : 0);
  TCanvas& c = Shape.Canvas();
  // The brush first serves to clear the picture to 255 and only then is set up for the shape, so
  // the fill must come before the lines below it.
  c.Brush.Style = bsSolid;
  c.Brush.Color = RGB(ALPHA_TRANSPARENT, ALPHA_TRANSPARENT, ALPHA_TRANSPARENT);
  c.FillRect({0, 0, Shape.Width(), Shape.Height()});
  c.Brush.Color = RGB(ALPHA_OPAQUE, ALPHA_OPAQUE, ALPHA_OPAQUE);
  c.Brush.Style = Drag.Shape.Filled ? Shape_BrushStyle(Drag.Shape.FillStyle) : bsClear;
  if (IsArrow(t)) c.Brush.Style = bsSolid;
  c.Pen.Mode = pmCopy;
  c.Pen.Style = psSolid;
  // A filled shape keeps its inside even with the brush; only the outline is left to the stamps.
  const uint8_t pen = Drag.Shape.UseBrush ? ALPHA_TRANSPARENT : ALPHA_OPAQUE;
  c.Pen.Color = RGB(pen, pen, pen);
  c.Pen.Width = Drag.Shape.UseBrush ? 1 : std::max(1, Drag.Shape.PenSize);
}

// Draws the shape onto the shape picture; false when the tool draws no shape.
bool TFormMain_Kavro::DrawShapeOnBitmap(TToolDrag& Drag, TBitmap& Shape, bool Antialias, TInclusiveRect& Box) {
  const ToolId t = Drag.Tool;
  TCanvas& c = Shape.Canvas();
  // Box starts as the whole work area, and a case narrows it to the shape's points where it can.
  // Pen and brush width are mostly left to CommitShape.
  Box = G_WorkArea.Pixels();
  const TPoint s = Drag.Start, e = Drag.Current;
  const auto boundsOf = [&Box](const std::vector<TPoint>& v) {
    if (v.empty()) return;
    Box = {v[0].X, v[0].Y, v[0].X, v[0].Y};
    for (const TPoint& p : v) {
      Box.Left = std::min(Box.Left, p.X);
      Box.Top = std::min(Box.Top, p.Y);
      Box.Right = std::max(Box.Right, p.X);
      Box.Bottom = std::max(Box.Bottom, p.Y);
    }
  };
  const auto polygon = [&](const std::vector<TPoint>& v) {
    if (v.size() < 2) return;
    if (Antialias)
      Pix().DrawPolygon(Shape, v);
    else
      c.Polygon(v);
  };
  switch (ShapeOf(t)) {
    case ToolShape::FreeHand: {
      // Only the first PointCount entries are real; the rest of the list is spare room at (0, 0).
      std::vector<TPoint> v(Drag.Shape.Points.begin(), Drag.Shape.Points.begin() + Drag.Shape.PointCount);
      if (t == ToolId::Lasso) {
        // The lasso closes its outline.
        polygon(v);
        boundsOf(v);
        break;
      }
      if (v.empty()) return false;
      for (size_t i = 1; i < v.size(); ++i) {
        if (Antialias)
          Pix().DrawLine(Shape, v[i - 1].X, v[i - 1].Y, v[i].X, v[i].Y);
        else {
          c.MoveTo(v[i - 1].X, v[i - 1].Y);
          c.LineTo(v[i].X, v[i].Y);
        }
      }
      // A single point makes no line in the loop above, so its pixel is set here for a click to
      // leave a mark.
      c.SetPixels(v.front().X, v.front().Y, RGB(0, 0, 0));
      if (t == ToolId::FreeHandSelection) c.SetPixels(v.back().X, v.back().Y, RGB(0, 0, 0));
      boundsOf(v);
      break;
    }
    case ToolShape::Polygon:
      polygon(Drag.Shape.Points);
      boundsOf(Drag.Shape.Points);
      break;
    case ToolShape::Line: case ToolShape::Arrow:
      if (IsArrow(t))
        Antialias ? (Drag.Shape.PenSize > 1 ? Pix().DrawArrowSmooth(Shape, s.X, s.Y, e.X, e.Y)
                                            : Pix().DrawArrowThick(Shape, s.X, s.Y, e.X, e.Y))
                  : Pix().DrawArrow(Shape, s.X, s.Y, e.X, e.Y);
      else if (Antialias)
        Drag.Shape.PenSize > 1 ? Pix().DrawSmoothLine(Shape, s.X, s.Y, e.X, e.Y)
                               : Pix().DrawLine(Shape, s.X, s.Y, e.X, e.Y);
      else {
        c.MoveTo(s.X, s.Y);
        c.LineTo(e.X, e.Y);
        // Sets the end pixel itself, so that it is marked even when the line has no length.
        c.SetPixels(e.X, e.Y, RGB(0, 0, 0));
      }
      boundsOf({s, e});
      if (IsArrow(t)) {
        // The head reaches out sideways from the line, so the box grows by its size on every side:
        // a level line from x 10 to 50 at y 20 with a head of 8 gives 2 to 58 by 12 to 28.
        const int32_t head = Pix().ArrowHeadSize(Shape);
        Box = {Box.Left - head, Box.Top - head, Box.Right + head, Box.Bottom + head};
      }
      break;
    case ToolShape::Ellipse: {
      if (Antialias)
        Pix().DrawSmoothEllipse(Shape, s.X, s.Y, e.X, e.Y, c.Brush.Style, RGB(0, 0, 0), RGB(255, 255, 255));
      else
        c.Ellipse(s.X, s.Y, e.X, e.Y);
      boundsOf({s, e});
      // Leaves room for the pen beyond the two corners: a width of 3 adds 6 on each side.
      const int32_t pw = 2 * c.Pen.Width;
      Box = {Box.Left - pw, Box.Top - pw, Box.Right + pw, Box.Bottom + pw};
      break;
    }
    case ToolShape::Rectangle:
      c.Rectangle(s.X, s.Y, e.X, e.Y);
      // Stores the closed outline, with the first corner repeated at the end, for
      // BrushStrokePoints to return.
      Drag.Shape.Points = {s, {e.X, s.Y}, e, {s.X, e.Y}, s};
      boundsOf({s, e});
      break;
    case ToolShape::RoundRect:
      Canvas_RoundRect(c, s.X, s.Y, e.X, e.Y, std::abs(e.X - s.X) / 3, std::abs(e.Y - s.Y) / 3);
      Drag.Shape.Points = {s, {e.X, s.Y}, e, {s.X, e.Y}, s};
      boundsOf({s, e});
      break;
    case ToolShape::RegularPolygon: {
      const std::vector<TPoint> v = RegularPolygon(s, e, Drag.Shape.PolygonSides);
      if (v.empty()) return false;
      polygon(v);
      boundsOf(v);
      break;
    }
    case ToolShape::Bezier: {
      // Two presses are the least that make a curve. An inner control not yet set takes the place
      // of its nearer end (1 that of 0, 2 that of 3), so a curve of two presses comes out
      // straight. Box stays the whole work area here.
      if (Drag.Shape.BezierControls[3] == BezierUnset) return false;
      TPoint controls[4];
      for (int i = 0; i < 4; ++i)
        controls[i] = Drag.Shape.BezierControls[i] == BezierUnset ? Drag.Shape.BezierControls[i == 1 ? 0 : 3]
                                                                  : Drag.Shape.BezierControls[i];
      TMyBezierPointArray curve;
      Bezier_Flatten(curve, controls, Antialias ? 7 : 3);
      if (curve.size() < 2) return false;
      if (Antialias)
        for (size_t i = 1; i < curve.size(); ++i) Pix().DrawLine(Shape, curve[i - 1].X, curve[i - 1].Y, curve[i].X, curve[i].Y);
      else
        c.Polyline(curve);
      break;
    }
    default:
      return false;
  }
  return true;
}

// The points the brush is stamped along: the shape's outline, closed where the shape is.
static std::vector<TPoint> BrushStrokePoints(const TToolDrag& Drag, TBitmap& Shape) {
  // Must run after DrawShapeOnBitmap, which fills Points for the rectangles and has already
  // refused a curve without its far end.
  const ToolId tool = Drag.Tool;
  const TPoint s = Drag.Start, e = Drag.Current;
  const auto closed = [](std::vector<TPoint> v) {
    if (!v.empty()) v.push_back(v.front());
    return v;
  };
  switch (ShapeOf(tool)) {
    case ToolShape::FreeHand: {
      // The count is held to the list's length, so a stale count can't run past the end.
      std::vector<TPoint> v(
          Drag.Shape.Points.begin(),
          Drag.Shape.Points.begin() + std::min<ptrdiff_t>(Drag.Shape.PointCount, ptrdiff_t(Drag.Shape.Points.size())));
      return tool == ToolId::Lasso ? closed(v) : v;
    }
    case ToolShape::Polygon: return closed(Drag.Shape.Points);
    case ToolShape::RegularPolygon: return closed(RegularPolygon(s, e, Drag.Shape.PolygonSides));
    case ToolShape::Line: return {s, e};
    case ToolShape::Arrow: {
      // The shaft and the closed head form one list, so the stroke runs on from the tip into the
      // head. If no head can be made, the shaft alone is stroked.
      std::vector<TPoint> v{s, e}, head;
      if (Pix().ArrowHeadPoints(head, Shape, s.X, s.Y, e.X, e.Y) && !head.empty()) {
        head = closed(head);
        v.insert(v.end(), head.begin(), head.end());
      }
      return v;
    }
    case ToolShape::Ellipse: {
      const int32_t dx = std::abs(e.X - s.X), dy = std::abs(e.Y - s.Y);
      // The number of points follows the size: 100 by 60 gives (50 + 30) / 1.9, rounded to 42, and
      // small ellipses get at least 10. In the call below, the vertical half and centre go before
      // the horizontal ones.
      const int32_t n = std::max(int32_t(Round((dx / 2 + dy / 2) / 1.9)), 10);
      std::vector<TPoint> v;
      Pix().RotatedEllipsePoints(v, 0, dy / 2, dx / 2, (s.Y + e.Y) / 2, (s.X + e.X) / 2, n);
      return v;
    }
    case ToolShape::Rectangle:
    case ToolShape::RoundRect: return Drag.Shape.Points;
    case ToolShape::Bezier: {
      TPoint controls[4];
      for (int i = 0; i < 4; ++i)
        controls[i] = Drag.Shape.BezierControls[i] == BezierUnset ? Drag.Shape.BezierControls[i == 1 ? 0 : 3]
                                                                  : Drag.Shape.BezierControls[i];
      TMyBezierPointArray curve;
      Bezier_Flatten(curve, controls, 3);
      return std::vector<TPoint>(curve.begin(), curve.end());
    }
    default: return {};
  }
}

// Without a brush, points or a mask it returns quietly, and the shape then has no outline, since
// the pen drew it in 255.
void TFormMain_Kavro::StrokeShapeWithBrush(const TToolDrag& Drag, TBitmap& Shape) {
  if (!G_Brush) return;
  const std::vector<TPoint> points = BrushStrokePoints(Drag, Shape);
  if (points.empty()) return;
  const std::unique_ptr<TBitmap> mask = G_Brush->MaskToBitmap();
  if (!mask || mask->Empty()) return;
  TBitmap pattern;
  if (G_Brush->UsePattern) Brush_LoadPatternPicture(pattern);
  // The step is at least 1 so that the stamps move along the path, and an opacity of 50 percent is
  // passed as 0.5. The pattern is used only if its picture really loaded.
  Pix().PaintStroke(RGB(0, 0, 0), points, std::max(1, G_Brush->StepPixels), G_Brush->Opacity / 100.0, *mask,
                    G_Brush->UsePattern && !pattern.Empty(), &pattern, Shape);
}

void TFormMain_Kavro::ShapeToSelection(TBitmap& Shape) {
  if (!G_MemStream1) G_MemStream1 = std::make_unique<TMemoryStream>();
  // The stream is shared, so it is emptied before the shape is saved and rewound before
  // CombineSelection, which is given only the mode. A missing combo box, or one with nothing
  // chosen (index -1), gives mode 0.
  G_MemStream1->Clear();
  Shape.SaveToStream(*G_MemStream1);
  G_MemStream1->SetPosition(0);
  CombineSelection(ComboBox_SelMode ? std::max(0, ComboBox_SelMode->currentIndex()) : 0);
}

void TFormMain_Kavro::PaintShapeIntoPicture(const TToolDrag& Drag, TBitmap& Shape, const TInclusiveRect& Box) {
  TBitmap* display = ShapeDisplay();
  if (!display || Box.Right < Box.Left || Box.Bottom < Box.Top) return;
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  // The display shows the combined picture, but its colours are later copied back into the layer.
  // The layer's own pixels are therefore drawn onto it first, or colours from other layers would
  // end up in this one.
  if (index > 0) {
    TBitmap layer;
    Layers_LoadBitmap(false, index, layer);
    ImgProc_DrawLayerOpaque(*display, layer, index, 0, TInclusiveRect::FromSize(display->Width(), display->Height()));
    // The shape makes the layer opaque where it lies (never less opaque), or a transparent
    // layer would take the colours and show none of them.
    const TKavro_Output_Img_Layer* l = G_Output ? G_Output->ImgLayer(index) : nullptr;
    // Needs an alpha channel, so layers of other depths are skipped. The layer has to be stored
    // before the commit below, which loads it afresh and would otherwise lose the new opacity.
    if (Drag.PaintAlpha && l && layer.BitsPerPixel() == 32) {
      Shape_MakeLayerOpaque(layer, {l->X, l->Y}, Shape, Box, double(Drag.PaintIntensity), G_WorkArea, G_Mask.get());
      Layers_StoreBitmap(index, layer, false);
    }
  }
  // Paints on the display first; the commit then carries the result into the layer, so the two
  // calls must stay in this order.
  Shape_PaintThrough(*display, Shape, Box, G_WorkArea, G_Mask.get());
  CommitDisplayToLayer(Box);
}

// The painted display picture goes into the current layer: the background takes it whole, an
// image layer its colours inside Box where it lies (its transparency stays).
void TFormMain_Kavro::CommitDisplayToLayer(const TInclusiveRect& Box) {
  // The last step for both shapes and fills; it expects the display to hold the finished pixels
  // already.
  TBitmap* display = ShapeDisplay();
  if (!display || !G_CurrentProject || !G_Output) return;
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  if (index == 0) {
    G_Output->Background->Assign(*display);
    // Set again after the assignment, since the display's format need not be 24-bit.
    G_Output->Background->SetPixelFormat(pf24bit);
  } else {
    TBitmap layer;
    Layers_LoadBitmap(false, index, layer);
    const TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(index);
    Layers_CopyColoursInside(layer, {l.X, l.Y}, *display, Box);
    Layers_StoreBitmap(index, layer, true);
  }
  // Comes after the pixels are stored, and covers the background too, with index 0 as both ends of
  // the range.
  Layers_MarkChanged(TLayerChange::ImagePixels, index, index);
}

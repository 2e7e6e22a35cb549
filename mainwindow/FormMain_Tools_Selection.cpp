// The selection tools on the canvas: move selection (4), select by colour (5), magic wand (6)
// and select by painting (9). The canvas dispatch calls these hooks.
#include <QtGui/QRegion>
#include <QtWidgets/QComboBox>

#include <algorithm>
#include <vector>

#include "dialogs/FormTools.h"
#include "document/KavroBrush.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_Tool_SelectByPainting.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WaitCursor.h"
#include "document/Kavro_Output.h"
#include "mainwindow/CanvasTools.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"

namespace {

int32_t SelectionMode(const QComboBox* Box) { return Box ? std::max(0, Box->currentIndex()) : 0; }

// The selection's bounds moved by (Dx, Dy), right and bottom exclusive.
TRect MovedBounds(int32_t Dx, int32_t Dy) {
  TRect r = ExclusiveOf(G_Mask->Bounds);
  OffsetRect(r, Dx, Dy);
  return r;
}

}  // namespace

constinit const TCanvasToolEvents TFormMain_Kavro::SelectionToolEvents{
    .Press = &TFormMain_Kavro::SelectionTools_Press,
    .Capture = &TFormMain_Kavro::SelectionTools_CaptureOptions,
    .Start = &TFormMain_Kavro::SelectionTools_Start,
    .StepDue = &TFormMain_Kavro::SelectionTools_StepDue,
    .Step = &TFormMain_Kavro::SelectionTools_DragStep,
    .Release = &TFormMain_Kavro::SelectionTools_Release,
};

// Moving the selection needs one; a layer tool that waits for Apply is committed either way.
bool TFormMain_Kavro::SelectionTools_Press(TToolDrag& Drag, TShiftState) {
  if (Drag.Tool != ToolId::MoveSelection || (G_Mask && G_Mask->Active)) return true;
  if (CommitPendingLayerTool) CommitPendingLayerTool();
  return false;
}

void TFormMain_Kavro::SelectionTools_CaptureOptions(TToolDrag& Drag) {
  if (Drag.Tool != ToolId::SelectByPainting) return;
  Drag.BrushMean = G_Brush ? Selection_BrushMean(*G_Brush) : 0;
}

void TFormMain_Kavro::SelectionTools_Start(TToolDrag& Drag) {
  // Painting the selection starts from the cells the selection mode gives.
  if (Drag.Tool == ToolId::SelectByPainting) PrepareCellsForMode(SelectionMode(ComboBox_SelMode));
  // The selection moves over the picture as composed, with the layers' parts shown in the view.
  if (Drag.Tool == ToolId::MoveSelection) {
    if (!G_Display) G_Display = std::make_unique<TKavro_Display>(G_Output.get());
    if (!G_Display->Bitmap) G_Display->Bitmap = std::make_unique<TBitmap>();
    const TBitmap* composition = G_Output->Composition && !G_Output->Composition->Empty() ? G_Output->Composition.get()
                                                                                          : G_Output->Background.get();
    G_Display->Bitmap->Assign(*composition);
  }
}

bool TFormMain_Kavro::SelectionTools_StepDue(TToolDrag& Drag, int64_t Dx, int64_t Dy) {
  if (Drag.Tool == ToolId::SelectByPainting && FormTools && FormTools->PaintOptions &&
      FormTools->PaintOptions->StopPainting && G_Brush) {
    // A pointer that has not moved paints nothing new either.
    const int64_t step = G_Brush->StepPixels;
    return step * step < Dx * Dx + Dy * Dy;
  }
  return true;
}

void TFormMain_Kavro::SelectionTools_DragStep(TToolDrag& Drag) {
  if (Drag.Tool == ToolId::MoveSelection)
    MoveSelectionDragStep(Drag);
  else if (Drag.Tool == ToolId::SelectByPainting)
    PaintSelectionDragStep(Drag);
}

// The selection shows inverted at its dragged place; only the screen area of its old and new
// place is drawn again.
void TFormMain_Kavro::MoveSelectionDragStep(const TToolDrag& Drag) {
  TBitmap* display = G_Display && G_Display->Bitmap ? G_Display->Bitmap.get() : nullptr;
  if (!display || !G_Mask || !G_Mask->Active || display->PixelFormat() != pf24bit || !G_Output) return;
  const bool whole = Drag.FirstTick || !ViewShowsDragSource(*display);
  if (whole) RenderView(true, display, true);
  if (!G_Output->View || G_Output->View->PixelFormat() != pf24bit) return;
  // The picture's part of the view, cut at the picture's top left and the work area's far edges.
  TInclusiveRect screen = View_Rect;
  screen.Left = std::max(screen.Left, View_ImageToScreenX(0) - View_HalfPixelRounded());
  screen.Top = std::max(screen.Top, View_ImageToScreenY(0) - View_HalfPixelRounded());
  const QRect edge = ImageRectOnScreen({0, 0, G_WorkArea.WorkArea_Right, G_WorkArea.WorkArea_Bottom});
  if (!edge.isEmpty()) {
    screen.Right = std::min(screen.Right, edge.right());
    screen.Bottom = std::min(screen.Bottom, edge.bottom());
  }
  const int32_t dx = Drag.Current.X - Drag.Start.X, dy = Drag.Current.Y - Drag.Start.Y;
  QRegion changed;
  if (whole) {
    changed = QRect(QPoint(screen.Left, screen.Top), QPoint(screen.Right, screen.Bottom));
  } else {
    changed = QRegion(ImageRectOnScreen(MovedBounds(Drag.Previous.X - Drag.Start.X, Drag.Previous.Y - Drag.Start.Y))) +
              ImageRectOnScreen(MovedBounds(dx, dy));
    changed &= QRect(QPoint(screen.Left, screen.Top), QPoint(screen.Right, screen.Bottom));
  }
  for (const QRect& r : changed)
    View_RenderMovedCells(TInclusiveRect::FromEdges(r.left(), r.top(), r.right(), r.bottom()), *G_Output->View,
                          *display, G_Mask->Cells, {dx, dy});
  if (whole) {
    PresentView();
    FGuideCrossAt = QPoint(-1, -1);
  } else {
    PresentDragRegion(changed, false);
  }
}

// Marks the brush's denser half in the selection's cells and shows the newly marked pixels
// inverted on the display picture; only the brush's square is drawn again.
void TFormMain_Kavro::PaintSelectionDragStep(const TToolDrag& Drag) {
  TBitmap* display = G_Display && G_Display->Bitmap ? G_Display->Bitmap.get() : nullptr;
  if (!display || !G_Mask || display->PixelFormat() != pf24bit || !G_Brush) return;
  const int32_t r = G_Brush->Radius;
  if (FormTools && FormTools->PaintOptions && FormTools->PaintOptions->RotateBrushes)
    G_Brush->RotateMask(Editor_SegmentAngle(Drag.Current.X, Drag.Current.Y, Drag.Previous.X, Drag.Previous.Y));
  // The painted area shows inverted until the release makes it the selection.
  Selection_PaintCells(G_Mask->Cells, *display, *G_Brush, Drag.BrushMean, Drag.Current, G_WorkArea);
  if (Drag.FirstTick) FLastRender = {};
  const TPoint c = Drag.Current;
  RepaintDragRect({c.X - r, c.Y - r, c.X + r, c.Y + r}, *display);
}

void TFormMain_Kavro::SelectionTools_Release(TToolDrag& Drag, bool) {
  switch (Drag.Tool) {
    case ToolId::MoveSelection:
      if (G_Mask && G_Mask->Active)
        G_Mask->MoveSelectionTo(G_Mask->Bounds.Left + Drag.Current.X - Drag.Start.X,
                                G_Mask->Bounds.Top + Drag.Current.Y - Drag.Start.Y);
      break;
    case ToolId::SelectByColor:
      MarkColorCells(false, Drag.Wand);
      CellsToMask(SelectionMode(ComboBox_SelMode));
      break;
    case ToolId::MagicWand:
      MarkColorCells(true, Drag.Wand);
      CellsToMask(SelectionMode(ComboBox_SelMode));
      break;
    case ToolId::SelectByPainting:
      CellsToMask(SelectionMode(ComboBox_SelMode));
      break;
    default:
      break;
  }
}

// The cells of the colour range (or of the wand's contiguous region) at the press point become
// selected cells.
void TFormMain_Kavro::MarkColorCells(bool Contiguous, const TPointSelectionParams& Wand) {
  const TWorkArea& a = G_WorkArea;
  const TPoint s{Wand.X, Wand.Y};
  if (!G_Mask || s.X < a.WorkArea_Left || s.X >= a.WorkArea_Right || s.Y < a.WorkArea_Top || s.Y >= a.WorkArea_Bottom) return;
  const TBitmap* picture = G_Display && G_Display->Bitmap ? G_Display->Bitmap.get() : nullptr;
  if (!picture) return;
  PrepareCellsForMode(SelectionMode(ComboBox_SelMode));
  const TWaitCursor wait;
  const TSelectionOptions options{Wand.Tolerance, Wand.DistanceFalloff, Wand.FalloffStrength};
  if (Contiguous)
    Selection_MagicWandFill(*picture, s.X, s.Y, a.Pixels(), options);
  else
    Selection_ColorRangeScan(*picture, s.X, s.Y, a.Pixels(), options);
  const TKavroWorkMask& w = G_WorkMask;
  for (size_t i = 0; i < w.WorkCells.size(); ++i)
    for (size_t j = 0; j < w.WorkCells[i].size(); ++j) {
      if (!w.WorkCells[i][j]) continue;
      const size_t x = size_t(w.OriginX) + i, y = size_t(w.OriginY) + j;
      if (x < G_Mask->Cells.size() && y < G_Mask->Cells[x].size()) G_Mask->Cells[x][y] = 1;
    }
  Selection_ClearWandStack();
}

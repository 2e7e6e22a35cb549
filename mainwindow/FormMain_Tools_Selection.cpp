// The selection tools on the canvas: move selection (4), select by colour (5), magic wand (6)
// and select by painting (9). The canvas dispatch calls these hooks.
#include <QtWidgets/QComboBox>

#include <algorithm>

#include "document/KavroMask.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_WaitCursor.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"

namespace {

int32_t SelectionMode(const QComboBox* Box) { return Box ? std::max(0, Box->currentIndex()) : 0; }

}  // namespace

// The brush's mean mask value for selection painting.
void TFormMain_Kavro::SelectionTools_CaptureOptions() {}

void TFormMain_Kavro::SelectionTools_Prepare(int32_t Tool) {
  if (Tool == ToolId_SelectByPainting) PrepareCellsForMode(SelectionMode(ComboBox_SelMode));
}

void TFormMain_Kavro::SelectionTools_DragStep(int32_t) {}

void TFormMain_Kavro::SelectionTools_Release(int32_t Tool) {
  switch (Tool) {
    case ToolId_MoveSelection:
      if (G_Mask && G_Mask->Active)
        G_Mask->MoveSelectionTo(G_Mask->Bounds.Left + G_DragCurrent.X - G_DragStart.X,
                                G_Mask->Bounds.Top + G_DragCurrent.Y - G_DragStart.Y);
      break;
    case ToolId_SelectByColor:
      SelectColorAt();
      CellsToMask(SelectionMode(ComboBox_SelMode));
      break;
    case ToolId_MagicWand:
      MagicWandAt();
      CellsToMask(SelectionMode(ComboBox_SelMode));
      break;
    case ToolId_SelectByPainting:
      CellsToMask(SelectionMode(ComboBox_SelMode));
      break;
    default:
      break;
  }
}

void TFormMain_Kavro::SelectColorAt() { MarkColorCells(false); }

void TFormMain_Kavro::MagicWandAt() { MarkColorCells(true); }

// The cells of the colour range (or of the wand's contiguous region) at the press point become
// selected cells.
void TFormMain_Kavro::MarkColorCells(bool Contiguous) {
  const TWorkArea& a = G_WorkArea;
  const TPoint s = G_DragStart;
  if (!G_Mask || s.X < a.WorkArea_Left || s.X >= a.WorkArea_Right || s.Y < a.WorkArea_Top || s.Y >= a.WorkArea_Bottom) return;
  const TBitmap* picture = G_Display && G_Display->Bitmap ? G_Display->Bitmap.get() : nullptr;
  if (!picture) return;
  PrepareCellsForMode(SelectionMode(ComboBox_SelMode));
  const TWaitCursor wait;
  const TSelectionOptions options{G_WandParams.Tolerance, G_WandParams.DistanceFalloff, G_WandParams.FalloffStrength};
  if (Contiguous)
    Selection_MagicWandFill(*picture, s.X, s.Y, a.WorkArea_Left, a.WorkArea_Top, a.WorkArea_Right - 1, a.WorkArea_Bottom - 1, options);
  else
    Selection_ColorRangeScan(*picture, s.X, s.Y, a.WorkArea_Left, a.WorkArea_Top, a.WorkArea_Right - 1, a.WorkArea_Bottom - 1,
                             options);
  const TKavroWorkMask& w = G_WorkMask;
  for (size_t i = 0; i < w.WorkCells.size(); ++i)
    for (size_t j = 0; j < w.WorkCells[i].size(); ++j) {
      if (!w.WorkCells[i][j]) continue;
      const size_t x = size_t(w.OriginX) + i, y = size_t(w.OriginY) + j;
      if (x < G_Mask->Cells.size() && y < G_Mask->Cells[x].size()) G_Mask->Cells[x][y] = 1;
    }
  Selection_ClearWandStack();
}

// The selection tools on the canvas: move selection (4), select by colour (5), magic wand (6)
// and select by painting (9). The canvas dispatch calls these hooks.
#include "document/KavroMask.h"
#include "mainwindow/FormMain.h"

// The brush's mean mask value for selection painting.
void TFormMain_Kavro::SelectionTools_CaptureOptions() {}

// Select by painting: the cells prepared for the selection mode.
void TFormMain_Kavro::SelectionTools_Prepare(int32_t) {}

void TFormMain_Kavro::SelectionTools_DragStep(int32_t) {}

void TFormMain_Kavro::SelectionTools_Release(int32_t Tool) {
  if (Tool == ToolId_MoveSelection && G_Mask && G_Mask->Active) {
    G_Mask->MoveSelectionTo(G_Mask->Bounds.Left + G_DragCurrent.X - G_DragStart.X,
                            G_Mask->Bounds.Top + G_DragCurrent.Y - G_DragStart.Y);
  }
}

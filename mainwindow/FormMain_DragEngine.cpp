// The drag engine: while the button is held, a 10 ms timer samples the pointer, applies the Shift
// constraints and the grid, scrolls the view near its edges and runs the current tool's step.
// Each press also takes the tool options the steps use, so that the palettes can change
// meanwhile without touching the running drag.
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cstdlib>

#include "KG_Comps/Slider.h"
#include "dialogs/FormTools.h"
#include "document/KavroBrush.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Streams.h"
#include "platform/win/Pointer.h"
#include "platform/win/ThreadPriority.h"

void TFormMain_Kavro::StartDragEngine() {
  Timer_Display->start();
  if (!DragPriorityRaised) {
    SetThreadPriority(nullptr, THREAD_PRIORITY_ABOVE_NORMAL);
    DragPriorityRaised = true;
  }
}

void TFormMain_Kavro::StopDragEngine() {
  Timer_Display->stop();
  if (DragPriorityRaised) {
    SetThreadPriority(nullptr, THREAD_PRIORITY_NORMAL);
    DragPriorityRaised = false;
  }
}

void TFormMain_Kavro::Timer_DisplayTimer() { ToolTick(); }

void TFormMain_Kavro::ToolTick() {
  const ToolId tool = G_CurrentToolId;
  const QPoint client = Image1->mapFromGlobal(Pointer_GetCursorPos());
  G_PointerClient = {client.x(), client.y()};
  G_DragCurrent = {View_ScreenToImageX(client.x()), View_ScreenToImageY(client.y())};
  if ((G_ShiftNow & (ssShift | ssLeft)) == (ssShift | ssLeft))
    Tools_ConstrainDrag(tool, G_WorkAreaHit, G_WorkArea, G_DragStart, G_DragCurrent);
  if (G_CurrentProject && G_CurrentProject->SnapToGrid) Editor_SnapToGrid(G_DragCurrent.X, G_DragCurrent.Y);
  if (Tool_Traits(tool).AutoScroll) AutoScrollCanvas();
  if (DragStepDue()) {
    const TCanvasToolEvents& events = ToolEvents(tool);
    if (events.Step) (this->*events.Step)(tool);
    G_DragPrevious = G_DragCurrent;
  }
  G_FirstTick = false;
}

void TFormMain_Kavro::AutoScrollCanvas() {
  const int32_t c = Tools_AutoScrollMargin(View_Zoom);
  const auto scroll = [this, c](QScrollBar* bar, int32_t sign, bool horz) {
    int32_t pos = std::clamp(bar->value() + sign * c, bar->minimum(), bar->maximum());
    bar->setValue(pos);
    if (horz)
      ScrollBar1Scroll(scPosition, pos);
    else
      ScrollBar2Scroll(scPosition, pos);
  };
  // A band that is not shown has nothing to scroll.
  if (!ScrollBar1->isHidden()) {
    if (std::abs(G_PointerClient.X - ViewAreaWidth()) < c)
      scroll(ScrollBar1, 1, true);
    else if (std::abs(G_PointerClient.X) < c)
      scroll(ScrollBar1, -1, true);
  }
  if (!ScrollBar2->isHidden()) {
    if (std::abs(G_PointerClient.Y - ViewAreaHeight()) < c)
      scroll(ScrollBar2, 1, false);
    else if (std::abs(G_PointerClient.Y) < c)
      scroll(ScrollBar2, -1, false);
  }
}

bool TFormMain_Kavro::DragStepDue() {
  const int64_t dx = G_DragCurrent.X - G_DragPrevious.X, dy = G_DragCurrent.Y - G_DragPrevious.Y;
  const ToolId tool = G_CurrentToolId;
  const TCanvasToolEvents& events = ToolEvents(tool);
  return !events.StepDue || (this->*events.StepDue)(tool, dx, dy);
}

void TFormMain_Kavro::ComputeDragFlags() {
  const ToolId t = G_CurrentToolId;
  const int32_t layer = G_CurrentProject ? G_CurrentProject->CurrentImgLayerIndex : 0;
  G_PaintAlpha = false;
  if (layer > 0 && G_Output && layer <= G_Output->ImgLayerCount()) G_PaintAlpha = G_Output->ImgLayer(layer)->AlphaEditable;
  const TToolTraits& traits = Tool_Traits(t);
  G_SelectionTool = traits.Selection;
  G_StrokeTool = traits.Stroke;
  G_ShapeTool = traits.Shape != ToolShape::None;
  G_FirstTick = true;
  // Outlines that end as a selection.
  G_OutlineMode = G_ShapeTool && G_SelectionTool ? 2 : 0;
  G_ConvolveMode = G_EditMode >= 15 && G_EditMode <= 20;
  G_DisplayTool = traits.Display;
  // The rotate and transform tools drag only from their handle.
  const bool fromHandle = t == ToolId::RotateLayer || t == ToolId::TransformLayer;
  G_UsesDragTimer = traits.DragTimer && (!fromHandle || LayerTools_HitAtPress(t, G_DragStart) != 0);
}

void TFormMain_Kavro::CaptureDragStart() {
  const ToolId t = G_CurrentToolId;
  const TLSlider* amount = G_EditMode == 0 ? Slider_ColorIntensity : G_EditMode == 1 ? Slider_TextureIntensity : Slider_RetouchIntensity;
  G_PaintAmount = amount ? amount->SliderPos() : 0;
  G_PaintIntensity = float(G_PaintAmount) / 100.0f;
  if (FormTools) {
    const TFormTools& p = *FormTools;
    G_FillParams = {G_DragStart.X, G_DragStart.Y, p.rxSlider6->SliderPos(), p.CheckBox_TabFillReplace_Limit->isChecked(),
                    p.Slider_TabFillReplace_Limit->SliderPos()};
    G_WandParams = {G_DragStart.X, G_DragStart.Y, p.rxSlider3->SliderPos(), p.CheckBox_TabMagicWand->isChecked(),
                    p.Slider_TabMagicWand_Limit->SliderPos()};
    G_CloneAmount = float(p.Slider_CloneAmount->SliderPos()) / 100.0f;
    G_EraseAmount = float(p.rxSlider15->SliderPos()) / 100.0f;
    G_RestoreMode = p.RadioGroup3_Restore->isChecked();
    G_DeformIntensity = p.Slider_TabDeform_Intensity->SliderPos();
    G_DeformType = std::max(0, p.ComboBox3->currentIndex());
  }
  const TCanvasToolEvents& events = ToolEvents(t);
  if (events.Capture) (this->*events.Capture)(t);
}

void TFormMain_Kavro::ReleaseDragTemporaries() {
  if (G_WorkBitmap) {
    G_WorkBitmap->SetSize(0, 0);
    G_WorkBitmap->SetPixelFormat(pf24bit);
  }
  G_ShapeSnapshotStream.reset();
  G_RetouchSource.reset();
  G_LayerTarget32.reset();
  G_PatternValues.clear();
}

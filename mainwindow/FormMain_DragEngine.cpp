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

// Turns a held press on the canvas into repeated steps of the current tool. ComputeDragFlags and
// CaptureDragStart fill the TToolDrag record and read its Tool and Start, so both must be set
// first. While the timer runs, ToolTick updates the same record and passes it to the handlers that
// ToolEvents gives for the tool. DragPriorityRaised pairs each raise of the thread priority with
// one return to normal, so a repeated start or stop changes the priority only once.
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
  // A tick that finds no drag does nothing.
  if (!CanvasDrag) return;
  TToolDrag& drag = *CanvasDrag;
  const ToolId tool = drag.Tool;
  const QPoint client = Image1->mapFromGlobal(Pointer_GetCursorPos());
  drag.PointerClient = {client.x(), client.y()};
  drag.Current = {View_ScreenToImageX(client.x()), View_ScreenToImageY(client.y())};
  // Both bits must be set: Shift without the left button leaves the point free.
  if ((drag.ShiftNow & (ssShift | ssLeft)) == (ssShift | ssLeft))
    Tools_ConstrainDrag(tool, G_WorkAreaHit, G_WorkArea, drag.Start, drag.Current);
  // Snapping follows the constraint, so the grid has the last word on Current.
  if (G_CurrentProject && G_CurrentProject->SnapToGrid) Editor_SnapToGrid(drag.Current.X, drag.Current.Y);
  if (Tool_Traits(tool).AutoScroll) AutoScrollCanvas(drag.PointerClient);
  // Previous moves only when a step is due, so small movements add up: if a tool waits for 5
  // pixels, ticks of 2 pixels give distances of 2, 4 and then 6, which runs the step.
  if (DragStepDue(drag)) {
    const TCanvasToolEvents& events = ToolEvents(tool);
    if (events.Step) (this->*events.Step)(drag);
    drag.Previous = drag.Current;
  }
  // Cleared even when no step was due, so only the first tick's handlers see it set.
  drag.FirstTick = false;
}

void TFormMain_Kavro::AutoScrollCanvas(TPoint Pointer) {
  const int32_t c = Tools_AutoScrollMargin(View_Zoom);
  const auto scroll = [this, c](QScrollBar* bar, int32_t sign, bool horz) {
    // The margin is also the scroll distance: from 95 with a margin of 20 and a maximum of 100,
    // the bar stops at 100.
    int32_t pos = std::clamp(bar->value() + sign * c, bar->minimum(), bar->maximum());
    bar->setValue(pos);
    if (horz)
      ScrollBar1Scroll(scPosition, pos);
    else
      ScrollBar2Scroll(scPosition, pos);
  };
  // A band that is not shown has nothing to scroll.
  if (!ScrollBar1->isHidden()) {
    // The band covers both sides of the edge: with a width of 800 and a margin of 20, X from 781
    // to 819 scrolls, while a pointer farther out does not.
    if (std::abs(Pointer.X - ViewAreaWidth()) < c)
      scroll(ScrollBar1, 1, true);
    else if (std::abs(Pointer.X) < c)
      scroll(ScrollBar1, -1, true);
  }
  if (!ScrollBar2->isHidden()) {
    if (std::abs(Pointer.Y - ViewAreaHeight()) < c)
      scroll(ScrollBar2, 1, false);
    else if (std::abs(Pointer.Y) < c)
      scroll(ScrollBar2, -1, false);
  }
}

bool TFormMain_Kavro::DragStepDue(TToolDrag& Drag) {
  const int64_t dx = Drag.Current.X - Drag.Previous.X, dy = Drag.Current.Y - Drag.Previous.Y;
  const TCanvasToolEvents& events = ToolEvents(Drag.Tool);
  // A tool without a StepDue handler steps on every tick, even with the pointer at rest.
  return !events.StepDue || (this->*events.StepDue)(Drag, dx, dy);
}

void TFormMain_Kavro::ComputeDragFlags(TToolDrag& Drag) {
  const ToolId t = Drag.Tool;
  const int32_t layer = G_CurrentProject ? G_CurrentProject->CurrentImgLayerIndex : 0;
  Drag.PaintAlpha = false;
  // Only indices from 1 to ImgLayerCount are looked up; index 0 or a missing output leaves
  // PaintAlpha false.
  if (layer > 0 && G_Output && layer <= G_Output->ImgLayerCount())
    Drag.PaintAlpha = G_Output->ImgLayer(layer)->AlphaEditable;
  const TToolTraits& traits = Tool_Traits(t);
  Drag.FirstTick = true;
  // Outlines that end as a selection.
  Drag.ToSelection = traits.Shape != ToolShape::None && traits.Selection;
  Drag.Convolve = G_EditMode >= 15 && G_EditMode <= 20;
  // The rotate and transform tools drag only from their handle.
  const bool fromHandle = t == ToolId::RotateLayer || t == ToolId::TransformLayer;
  // The hit test runs only for the two handle tools; a result of 0 keeps their drag off the timer.
  Drag.UsesTimer = traits.DragTimer && (!fromHandle || LayerTools_HitAtPress(t, Drag.Start) != 0);
}

void TFormMain_Kavro::CaptureDragStart(TToolDrag& Drag) {
  const TLSlider* amount = G_EditMode == 0 ? Slider_ColorIntensity : G_EditMode == 1 ? Slider_TextureIntensity : Slider_RetouchIntensity;
  // A missing slider counts as 0; a position of 35 gives a PaintIntensity of 0.35.
  G_PaintAmount = amount ? amount->SliderPos() : 0;
  Drag.PaintIntensity = float(G_PaintAmount) / 100.0f;
  if (FormTools) {
    const TFormTools& p = *FormTools;
    Drag.Fill = {Drag.Start.X, Drag.Start.Y, p.rxSlider6->SliderPos(), p.CheckBox_TabFillReplace_Limit->isChecked(),
                 p.Slider_TabFillReplace_Limit->SliderPos()};
    Drag.Wand = {Drag.Start.X, Drag.Start.Y, p.rxSlider3->SliderPos(), p.CheckBox_TabMagicWand->isChecked(),
                 p.Slider_TabMagicWand_Limit->SliderPos()};
    Drag.CloneAmount = float(p.Slider_CloneAmount->SliderPos()) / 100.0f;
    Drag.EraseAmount = float(p.rxSlider15->SliderPos()) / 100.0f;
    Drag.RestoreMode = p.RadioGroup3_Restore->isChecked();
    Drag.DeformIntensity = p.Slider_TabDeform_Intensity->SliderPos();
    // A combo box with no selection reports -1, which becomes type 0.
    Drag.DeformType = std::max(0, p.ComboBox3->currentIndex());
  }
  const TCanvasToolEvents& events = ToolEvents(Drag.Tool);
  // Runs last, so the tool's own capture finds the common options already filled in.
  if (events.Capture) (this->*events.Capture)(Drag);
}

// The drag's own pictures go with it; these are the shared ones it used.
void TFormMain_Kavro::ReleaseDragTemporaries() {
  // The shared bitmap is emptied but not destroyed, so pointers to it stay valid.
  if (G_WorkBitmap) {
    G_WorkBitmap->SetSize(0, 0);
    G_WorkBitmap->SetPixelFormat(pf24bit);
  }
  G_PatternValues.clear();
}

// Undo and redo: the commands, their buttons and the history slider; the walk over the current
// project's ring of undo records is the model's (document/Kavro_Editor_UndoWalk.h).
#include <QtGui/QAction>
#include <QtWidgets/QProgressBar>

#include <algorithm>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Comps/Slider.h"
#include "dialogs/FormTools.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_UndoWalk.h"
#include "document/Kavro_Editor_Undo_Defs.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"

// Moves the current project back or forward through its undo records and keeps the commands, the
// gauge and the history slider in step with the position reached. The tool button handlers call
// the menu handlers, which commit a pending layer tool first, so that its edit is settled before
// the position moves, then step, update the buttons and refresh the view. When a record is saved,
// UndoRecordSaved updates the same buttons and also moves the slider.
void TFormMain_Kavro::Undo2Click() {
  if (CommitPendingLayerTool) CommitPendingLayerTool();
  Undo_StepBack();
  UpdateUndoButtons();
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::Redo2Click() {
  if (CommitPendingLayerTool) CommitPendingLayerTool();
  Undo_StepForward();
  UpdateUndoButtons();
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::toolbutton_undoClick() { Undo2Click(); }

void TFormMain_Kavro::toolbutton_redoClick() { Redo2Click(); }

void TFormMain_Kavro::UpdateUndoButtons() {
  // Without an open project p is null: the gauge falls to 0 and both directions are disabled.
  const TKavro_Project* p = Project_IsOpen() ? G_CurrentProject : nullptr;
  Gauge_Undobuffer->setValue(p ? p->UndoPosition : 0);
  Gauge_Undobuffer->update();
  const bool redo = p && Undo_CanStepForward(*p);
  const bool undo = p && Undo_CanStepBack(*p);
  for (const char* name : {"Redo2", "ToolButton_Redo"})
    if (QAction* a = Command(QLatin1String(name))) a->setEnabled(redo && HasCommandHandler(QLatin1String(name)));
  for (const char* name : {"Undo2", "ToolButton_Undo"})
    if (QAction* a = Command(QLatin1String(name))) a->setEnabled(undo && HasCommandHandler(QLatin1String(name)));
}

void TFormMain_Kavro::UndoRecordSaved(QObject*) {
  QueueWindowRefresh();
  UpdateUndoButtons();
  if (!FormTools || !FormTools->Slider_TabHistory || !G_CurrentProject) return;
  TLSlider& slider = *FormTools->Slider_TabHistory;
  const int32_t position = G_CurrentProject->UndoPosition;
  // The maximum only grows here, so steps that can still be redone keep their place: with a
  // maximum of 10, position 12 raises it to 12 and position 5 leaves it at 10.
  slider.SetMaxValue(std::max(position, slider.MaxValue()));
  // The unit count is a byte, and 0 is refused with a message: more steps than that keep 255.
  slider.SetUnits(Byte(std::clamp(slider.MaxValue() - slider.MinValue() + 1, 1, 255)));
  const ToolId tool = G_CurrentToolId;
  // During a held press with the history brush or a layer tool, the slider keeps the position it
  // had.
  const bool historyDrag = PressHeld && (tool == ToolId::HistoryBrush || Tool_Traits(tool).Layer);
  if (!historyDrag) {
    slider.SetSliderPos(position);
    ScreenAdjust_SliderHint(&slider);
  }
}

void TFormMain_Kavro::ConnectUndoCommands() {
  const struct {
    const char* Name;
    const char* Hint;
    void (TFormMain_Kavro::*Handler)();
  } commands[] = {{"Undo2", "Undo Last Change", &TFormMain_Kavro::Undo2Click},
                  {"Redo2", "Redo Last Change", &TFormMain_Kavro::Redo2Click},
                  {"ToolButton_Undo", "Undo Last Image Operation", &TFormMain_Kavro::toolbutton_undoClick},
                  {"ToolButton_Redo", "Redo Last Image Operation", &TFormMain_Kavro::toolbutton_redoClick}};
  for (const auto& c : commands) {
    const QString name = QLatin1String(c.Name);
    if (QAction* a = Command(name)) {
      a->setToolTip(QLatin1String(c.Hint));
      a->setStatusTip(QLatin1String(c.Hint));
    }
    SetCommandHandler(name, [this, handler = c.Handler] { (this->*handler)(); });
  }
  // Comes after the loop because a command without a handler stays disabled.
  UpdateUndoButtons();
}

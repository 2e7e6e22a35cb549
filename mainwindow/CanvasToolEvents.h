#pragma once
// What a canvas tool does with the mouse. The window's three mouse handlers run the steps every
// tool shares (the pan, the popup, the undo step, the display picture, the drag engine) and call
// the current tool's events around them, handing each the drag the press made; each tool family
// fills one table of these in its own unit (FormMain_Tools_<family>.cpp). An event left empty
// does nothing.
#include <cstdint>

#include "mainwindow/CanvasTools.h"

class TFormMain_Kavro;

struct TCanvasToolEvents {
  using F = TFormMain_Kavro;
  // The tool was chosen with its button (after it became the current tool).
  void (F::*Chosen)(ToolId Tool) = nullptr;
  // The press, before a drag starts: false ends the press there (a guard that refuses it, or a
  // tool that acts on the press alone).
  bool (F::*Press)(TToolDrag& Drag, TShiftState Shift) = nullptr;
  // Whether the tool can act on the current layer; a release where it cannot does nothing.
  bool (F::*Usable)(TToolDrag& Drag) = nullptr;
  // The options a drag reads, taken at each press so that the palettes may change meanwhile.
  void (F::*Capture)(TToolDrag& Drag) = nullptr;
  // The undo step of the first press: false takes none; GeometryOnly records only the layer's
  // place. Without it every press takes a full step.
  bool (F::*Undo)(TToolDrag& Drag, bool& GeometryOnly) = nullptr;
  // The tool's own set-up, once the shared one (undo step, display picture) is done.
  void (F::*Start)(TToolDrag& Drag) = nullptr;
  // Whether a drag tick runs a step, given the pointer's travel since the last step.
  bool (F::*StepDue)(TToolDrag& Drag, int64_t Dx, int64_t Dy) = nullptr;
  // The drag engine's step.
  void (F::*Step)(TToolDrag& Drag) = nullptr;
  // Whether the release ends the click sequence of a tool that takes several presses for one
  // shape; without it every release ends one.
  bool (F::*SequenceEnds)(TToolDrag& Drag, Qt::MouseButton Button) = nullptr;
  // The release; SequenceEnded: the click sequence (a polygon, a curve) ended with it.
  void (F::*Release)(TToolDrag& Drag, bool SequenceEnded) = nullptr;
  // The release leaves the view to the tool (it opens a dialog that shows the result itself).
  bool KeepsView = false;
};

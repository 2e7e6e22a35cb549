// The brush-stroke tools on the canvas: erase/restore layer (3), paint (30), history (31) and
// clone (32). The canvas dispatch calls these hooks; the stroke thread's side fills them in.
#include "mainwindow/FormMain.h"
#include "platform/vcl/Thread.h"

// A Shift press of the clone brush only sets its source; true when nothing more may happen.
bool TFormMain_Kavro::StrokeTools_ClonePress(TShiftState, TPoint) { return false; }

// Per tool at the press: the texture of the paint brush, the history source, the clone source.
void TFormMain_Kavro::StrokeTools_Prepare(int32_t) {}

// The hand-over to the stroke thread.
void TFormMain_Kavro::StrokeTools_Start(int32_t) {}

// The stroke's commit at the release.
void TFormMain_Kavro::StrokeTools_Commit(int32_t) {}

void TFormMain_Kavro::StrokeTools_EndThread() {
  if (!RetouchThread) return;
  TThread* thread = RetouchThread;
  RetouchThread = nullptr;
  thread->Terminate();
  thread->WaitFor();
  delete thread;
}

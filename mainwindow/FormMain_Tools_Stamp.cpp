// The object stamp (33) and deformer (34) on the canvas. The canvas dispatch calls these hooks.
#include "mainwindow/FormMain.h"

void TFormMain_Kavro::StampTools_CaptureOptions() {}

void TFormMain_Kavro::StampTools_DragStep(int32_t) {}

// The stamp's step in picture pixels (0: every tick stamps).
int32_t TFormMain_Kavro::StampTools_StepDistance() { return 0; }

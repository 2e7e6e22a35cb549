// The layer tools' steps on the canvas: move and resize (2), rotate (36), transform (37).
// The canvas dispatch calls these hooks; the layer tools fill them in.
#include "mainwindow/FormMain.h"

// The resize handle (2), the rotation handle (36) or the corner (37) under P; 0 for none.
int32_t TFormMain_Kavro::LayerTools_HitAtPress(int32_t, TPoint) { return 0; }

void TFormMain_Kavro::LayerTools_Start(int32_t, TPoint, int32_t) {}

void TFormMain_Kavro::LayerTools_DragStep(int32_t) {}

void TFormMain_Kavro::LayerTools_Release(int32_t) {}

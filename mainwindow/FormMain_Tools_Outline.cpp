// The outline tools on the canvas: lasso (7), polygon lasso (8), the geometric selections
// (10-17) and the drawing tools (20-27). The canvas dispatch calls these hooks; the outline
// tools fill them in.
#include "mainwindow/FormMain.h"

// The shape options, the Bezier controls and the pen, taken at each press.
void TFormMain_Kavro::OutlineTools_CaptureOptions() {}

void TFormMain_Kavro::OutlineTools_DragStep() {}

// The shape's commit; the polygon and the Bezier tools only when their sequence ended.
void TFormMain_Kavro::OutlineTools_Release(int32_t, bool) {}

// The polygon lasso's first and last vertices meet.
bool TFormMain_Kavro::OutlineTools_PolygonClosed() { return false; }

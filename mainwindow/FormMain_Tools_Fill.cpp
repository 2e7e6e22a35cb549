// The fill (28) and replace-colour (29) tools on the canvas. The canvas dispatch calls this hook.
#include "mainwindow/FormMain.h"

void TFormMain_Kavro::FillTools_Release(int32_t) {}

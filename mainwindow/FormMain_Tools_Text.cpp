// The text tool (19): its release opens the add-text dialog at the press point.
#include "mainwindow/CanvasImage.h"
#include "mainwindow/FormMain.h"

void TFormMain_Kavro::TextTool_Release() { ShowAddTextDialog(G_DragStart.X, G_DragStart.Y); }

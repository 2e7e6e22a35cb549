// The text tool (19): its release opens the add-text dialog at the press point.
#include "mainwindow/FormMain.h"

void TFormMain_Kavro::TextTool_Release() {
  if (RefreshView) RefreshView(true, false);
}

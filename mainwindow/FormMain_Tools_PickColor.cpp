// The pick-colour tool (18): the press takes the colour under the pointer, as the status swatch
// shows it, for the paint colour; there is no drag and no release.
#include <QtWidgets/QFrame>
#include <QtWidgets/QTabWidget>

#include "mainwindow/FormMain.h"
#include "mainwindow/retouchunit.h"

constinit const TCanvasToolEvents TFormMain_Kavro::PickColorToolEvents{.Press = &TFormMain_Kavro::PickColorTool_Press};

bool TFormMain_Kavro::PickColorTool_Press(TToolDrag&, TShiftState) {
  const TColor c = TColor(Shape_PixelColor->property("Color").toUInt());
  SetPaintColor(c, true, G_EditMode == 2);
  AddRecentColor(c);
  PageControl2->setCurrentIndex(1);
  return false;
}

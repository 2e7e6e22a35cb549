#include "dialogs/FormTools.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Comps/Slider.h"

namespace {

QLabel* NamedLabel(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QLatin1String(name));
  return l;
}

}  // namespace

TFormTools::TFormTools(QWidget* Parent) : TPaletteFrame(QStringLiteral("Tools"), Parent) {
  setObjectName(QStringLiteral("FormTools"));
  PageControl_Tools = new QStackedWidget(this);
  PageControl_Tools->setObjectName(QStringLiteral("PageControl_Tools"));
  ContentLayout()->addWidget(PageControl_Tools, 1);

  // The work-area page, shown while no other tool has options.
  auto* wa = new QWidget;
  wa->setObjectName(QStringLiteral("TabSheet_WorkArea"));
  auto* box = new QGroupBox(QStringLiteral("Work Area"), wa);
  auto* grid = new QGridLayout(box);
  Label_WA_Size = NamedLabel(box, "Label_WA_Size", QStringLiteral("-"));
  Label_WA_Margins = NamedLabel(box, "Label_WA_Margins", QStringLiteral("Margins"));
  Label_Left = NamedLabel(box, "Label_Left", QStringLiteral("Left: -"));
  Label_Right = NamedLabel(box, "Label_Right", QStringLiteral("Right: -"));
  Label_Top = NamedLabel(box, "Label_Top", QStringLiteral("Top: -"));
  Label_Bottom = NamedLabel(box, "Label_Bottom", QStringLiteral("Bottom: -"));
  grid->addWidget(Label_WA_Size, 0, 0, 1, 2);
  grid->addWidget(Label_WA_Margins, 1, 0, 1, 2);
  grid->addWidget(Label_Left, 2, 0);
  grid->addWidget(Label_Right, 2, 1);
  grid->addWidget(Label_Top, 3, 0);
  grid->addWidget(Label_Bottom, 3, 1);
  auto* wl = new QVBoxLayout(wa);
  wl->setContentsMargins(2, 2, 2, 2);
  wl->addWidget(box);
  auto* history = new QGroupBox(QStringLiteral("History"), wa);
  auto* hl = new QVBoxLayout(history);
  Slider_TabHistory = new TLSlider(history);
  Slider_TabHistory->setObjectName(QStringLiteral("Slider_TabHistory"));
  Slider_TabHistory->setFixedHeight(20);
  hl->addWidget(Slider_TabHistory);
  wl->addWidget(history);
  wl->addStretch(1);
  PageControl_Tools->addWidget(wa);

  resize(212, 250);
  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  InitTitle();
  FullHeight = Panel_FormArea->height() + 1;
}

/*
 * Builds the resize options dialog around four modes chosen by radio buttons. The format, size,
 * unit, DPI and percent controls are inherited from TFormBatch_Sizes and placed here in two
 * panels, of which one is enabled at a time. ResizeMode and BackColor hold this class's own
 * answers, and the overrides carry them between the settings, the fields and the controls.
 * LoadAndShow must come after the widgets are built, because the overrides use them.
 */
#include "production/FormBatch_Resize.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "KG_Comps/FSpin.h"
#include "KG_Comps/ScreenAdjust.h"
#include "dialogs/FormInputQuery_Font.h"
#include "base/RecentLists.h"
#include "base/RegistrySettings.h"

QString TFormBatch_Resize::Section() {
  return Path_Join(QStringLiteral("Batch"), QStringLiteral("TFormBatch_Resize"));
}

TFormBatch_Resize::TFormBatch_Resize(QWidget* Parent)
    : TFormBatch_Sizes(Parent, QStringLiteral("TFormBatch_Resize"), 300) {
  setWindowTitle(QStringLiteral("Batch Resize Options"));
  auto* v = new QVBoxLayout(this);
  RadioGroup_Mode = new QGroupBox(QStringLiteral("Resize Method"), this);
  RadioGroup_Mode->setObjectName(QStringLiteral("RadioGroup_Mode"));
  ModeButtons = new QButtonGroup(this);
  auto* rl = new QHBoxLayout(RadioGroup_Mode);
  // Ids follow the caption order and are stored as ResizeMode: 0 Percentage, 1 Fixed Size, 2 Fit,
  // 3 Fit and Fill. Reordering the captions would change the meaning of saved settings.
  int32_t id = 0;
  for (const char* caption : {"Percentage", "Fixed Size", "Fit", "Fit and Fill"}) {
    auto* b = new QRadioButton(QString::fromLatin1(caption), RadioGroup_Mode);
    ModeButtons->addButton(b, id++);
    rl->addWidget(b);
  }
  v->addWidget(RadioGroup_Mode);

  PnFixedSize = new QWidget(this);
  PnFixedSize->setObjectName(QStringLiteral("PnFixedSize"));
  auto* g = new QGridLayout(PnFixedSize);
  g->addWidget(new QLabel(QStringLiteral("Standard Format:"), PnFixedSize), 0, 0);
  g->addWidget(CB_Format, 0, 1, 1, 4);
  g->addWidget(new QLabel(QStringLiteral("Width"), PnFixedSize), 1, 0);
  g->addWidget(FSpinEdit1, 1, 1);
  g->addWidget(SpeedButton1, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Height"), PnFixedSize), 1, 3);
  g->addWidget(FSpinEdit2, 1, 4);
  g->addWidget(CB_UnitLength, 2, 1);
  g->addWidget(SpinEdit_DPI, 2, 3);
  g->addWidget(Label_dpi, 2, 4);
  Shape_ColorResize = new TPegtopColorBox(PnFixedSize);
  Shape_ColorResize->setObjectName(QStringLiteral("Shape_ColorResize"));
  Shape_ColorResize->setFixedSize(24, 24);
  Shape_ColorResize->SetColor(clWhite);
  g->addWidget(new QLabel(QStringLiteral("Background"), PnFixedSize), 3, 0);
  g->addWidget(Shape_ColorResize, 3, 1);
  v->addWidget(PnFixedSize);

  PnPercent = new QWidget(this);
  PnPercent->setObjectName(QStringLiteral("PnPercent"));
  auto* p = new QHBoxLayout(PnPercent);
  p->addWidget(new QLabel(QStringLiteral("Percent"), PnPercent));
  p->addWidget(FSpinEdit3);
  p->addWidget(new QLabel(QStringLiteral("%"), PnPercent));
  p->addStretch(1);
  v->addWidget(PnPercent);
  v->addWidget(BitBtn1, 0, Qt::AlignRight);

  // idClicked comes only from a click, not from setChecked, which is why ShowExtraValues calls the
  // handler itself.
  connect(ModeButtons, &QButtonGroup::idClicked, this, [this] { RadioGroup_ModeClick(); });
  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  LoadAndShow();
}

void TFormBatch_Resize::RadioGroup_ModeClick() {
  // checkedId is -1 while no button is checked; max turns that into mode 0.
  ResizeMode = std::max(0, ModeButtons->checkedId());
  PnPercent->setEnabled(ResizeMode == 0);
  // The background colour box sits in this panel, so it can be changed in modes 1 to 3, not only
  // in Fit and Fill.
  PnFixedSize->setEnabled(ResizeMode != 0);
}

void TFormBatch_Resize::LoadExtra() {
  // The limits are the first and last button id, so a stored 9 becomes 3 and a button is found for
  // it.
  ResizeMode = std::clamp(RegReadInteger(FSection, QStringLiteral("Resize_mode"), ResizeMode), 0, 3);
  // The settings hold signed integers; casting to int32_t and back keeps all 32 bits of the
  // colour.
  BackColor = uint32_t(RegReadInteger(FSection, QStringLiteral("Resize_BackColor"), int32_t(BackColor)));
}

void TFormBatch_Resize::ShowExtraValues() {
  if (QAbstractButton* b = ModeButtons->button(ResizeMode)) b->setChecked(true);
  Shape_ColorResize->SetColor(TColor(BackColor));
  // Called after the button is checked, because the handler takes the mode from the checked
  // button.
  RadioGroup_ModeClick();
}

void TFormBatch_Resize::ReadExtraControls() {
  // Reads the button again instead of relying on the last click, with the same fallback to 0.
  ResizeMode = std::max(0, ModeButtons->checkedId());
  BackColor = uint32_t(Shape_ColorResize->Color());
}

void TFormBatch_Resize::SaveExtra() {
  RegWriteInteger(FSection, QStringLiteral("Resize_mode"), ResizeMode);
  RegWriteInteger(FSection, QStringLiteral("Resize_BackColor"), int32_t(BackColor));
}

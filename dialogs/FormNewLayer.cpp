/*
 * Builds the dialog that collects the properties of a blank layer and keeps the answer in public
 * fields, apart from what the controls show. The constructor fills the fields from the work area,
 * the working colour and the registry, then ShowFields copies them into the controls. Create and
 * Cancel both call TakeFields before closing, so the fields then hold the last entries. Closing
 * arms FFresh, and the next activation shows the fields again. The destructor stores fill, colour
 * and order in the registry.
 */
#include "dialogs/FormNewLayer.h"

#include <QtCore/QEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "KG_Comps/ScreenAdjust.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "base/RegistrySettings.h"
#include "platform/win/Dialogs.h"

namespace {

const QString Section = QStringLiteral("TFormNewLayer");

// Asked anew on each call, and false while no mask object exists.
bool HasSelection() { return G_Mask && G_Mask->Active; }

}  // namespace

TFormNewLayer::TFormNewLayer(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("FormNewLayer"));
  setWindowTitle(QStringLiteral("New Layer :"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* top = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  Edit_Name = new QLineEdit(this);
  Edit_Name->setObjectName(QStringLiteral("Edit_Name"));
  form->addRow(QStringLiteral("Name :"), Edit_Name);
  auto* size = new QHBoxLayout;
  PegtopIntEdit1 = new QSpinBox(this);
  PegtopIntEdit1->setObjectName(QStringLiteral("PegtopIntEdit1"));
  PegtopIntEdit2 = new QSpinBox(this);
  PegtopIntEdit2->setObjectName(QStringLiteral("PegtopIntEdit2"));
  PegtopIntEdit1->setAccessibleName(QStringLiteral("Width"));
  PegtopIntEdit2->setAccessibleName(QStringLiteral("Height"));
  for (QSpinBox* e : {PegtopIntEdit1, PegtopIntEdit2}) {
    // The range is set before the signal is connected: raising the minimum to 1 moves a new spin
    // box off its initial 0 and emits valueChanged, and the check boxes UpdateAlphaOption uses
    // don't exist yet.
    e->setRange(1, 9500);
    connect(e, &QSpinBox::valueChanged, this, [this] { UpdateAlphaOption(); });
  }
  size->addWidget(PegtopIntEdit1);
  size->addWidget(new QLabel(QStringLiteral("x"), this));
  size->addWidget(PegtopIntEdit2);
  form->addRow(QStringLiteral("Size :"), size);
  top->addLayout(form);
  auto* fill = new QHBoxLayout;
  cb_Filled = new QCheckBox(QStringLiteral("Filled"), this);
  cb_Filled->setObjectName(QStringLiteral("cb_Filled"));
  cb_Filled->setChecked(true);
  Shape_Color = new QPushButton(this);
  Shape_Color->setObjectName(QStringLiteral("Shape_Color"));
  Shape_Color->setFixedSize(40, 20);
  Shape_Color->setToolTip(QStringLiteral("Fill Color"));
  fill->addWidget(cb_Filled);
  fill->addWidget(Shape_Color);
  fill->addStretch(1);
  top->addLayout(fill);
  CB_UseSelectionAsAlpha = new QCheckBox(QStringLiteral("Use Selection As Alpha"), this);
  CB_UseSelectionAsAlpha->setObjectName(QStringLiteral("CB_UseSelectionAsAlpha"));
  CB_UseSelectionAsAlpha->setChecked(true);
  top->addWidget(CB_UseSelectionAsAlpha);
  RadioGroup_ZOrder = new QGroupBox(QStringLiteral("Order"), this);
  RadioGroup_ZOrder->setObjectName(QStringLiteral("RadioGroup_ZOrder"));
  auto* zl = new QHBoxLayout(RadioGroup_ZOrder);
  ZOrderTop = new QRadioButton(QStringLiteral("Top of All"), RadioGroup_ZOrder);
  ZOrderCurrent = new QRadioButton(QStringLiteral("Top of Current"), RadioGroup_ZOrder);
  zl->addWidget(ZOrderTop);
  zl->addWidget(ZOrderCurrent);
  top->addWidget(RadioGroup_ZOrder);
  auto* buttons = new QHBoxLayout;
  BitBtn1 = new QPushButton(QStringLiteral("Create"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  buttons->addStretch(1);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  top->addLayout(buttons);
  connect(cb_Filled, &QCheckBox::clicked, this, [this] { UpdateAlphaOption(); });
  connect(CB_UseSelectionAsAlpha, &QCheckBox::clicked, this, [this] { UpdateAlphaOption(); });
  connect(ZOrderTop, &QRadioButton::clicked, this, [this] { UpdateAlphaOption(); });
  connect(ZOrderCurrent, &QRadioButton::clicked, this, [this] { UpdateAlphaOption(); });
  // The picked colour goes only to the button and FShapeColor; FillColor follows in TakeFields.
  connect(Shape_Color, &QPushButton::clicked, this, [this] {
    int32_t c = int32_t(FShapeColor);
    if (ChooseColor(c)) SetShapeColor(TColor(c));
    UpdateAlphaOption();
  });
  // Both buttons keep what the controls show.
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    TakeFields();
    accept();
  });
  connect(BitBtn2, &QPushButton::clicked, this, [this] {
    TakeFields();
    reject();
  });

  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  if (G_CurrentProject) LayerName = G_CurrentProject->NewLayerName();
  const TWorkArea& a = G_WorkArea;
  WorkArea = a.Pixels();
  // An empty work area still gives a size of 1, the lower limit of the spin boxes.
  LayerWidth = std::max(1, WorkArea.Width());
  LayerHeight = std::max(1, WorkArea.Height());
  Filled = true;
  FillColor = G_WorkColor;
  SelectionAsAlpha = HasSelection();
  ZOrderType = 0;
  // Each default set above serves as the fallback of its registry read, so a missing value keeps
  // it.
  Filled = RegReadBool(Section, QStringLiteral("Layer_Filled"), Filled);
  FillColor = TColor(RegReadInteger(Section, QStringLiteral("Layer_FillColor"), int32_t(FillColor)));
  // Any stored number other than 1 counts as 0, for example 5 becomes top of all.
  ZOrderType = RegReadInteger(Section, QStringLiteral("Layer_ZOrderType"), 0) == 1 ? 1 : 0;
  ShowFields();
}

// Saves the fields, not the controls, once per dialog object. Entries taken by Cancel are
// therefore stored too.
TFormNewLayer::~TFormNewLayer() {
  RegWriteBool(Section, QStringLiteral("Layer_Filled"), Filled);
  RegWriteInteger(Section, QStringLiteral("Layer_FillColor"), int32_t(FillColor));
  RegWriteInteger(Section, QStringLiteral("Layer_ZOrderType"), ZOrderType);
}

// Keeps the colour as a number beside the style sheet, because TakeFields needs the value and the
// button only displays it.
void TFormNewLayer::SetShapeColor(TColor Color) {
  FShapeColor = Color;
  Shape_Color->setStyleSheet(QStringLiteral("background-color: rgb(%1,%2,%3);")
                                 .arg(GetRValue(Color))
                                 .arg(GetGValue(Color))
                                 .arg(GetBValue(Color)));
}

void TFormNewLayer::ShowFields() {
  Edit_Name->setText(LayerName);
  PegtopIntEdit1->setValue(LayerWidth);
  PegtopIntEdit2->setValue(LayerHeight);
  cb_Filled->setChecked(Filled);
  SetShapeColor(FillColor);
  CB_UseSelectionAsAlpha->setChecked(SelectionAsAlpha);
  (ZOrderType == 1 ? ZOrderCurrent : ZOrderTop)->setChecked(true);
  // Needed here because setChecked doesn't emit clicked, so the check box handlers stay silent
  // when the fields are shown.
  UpdateAlphaOption();
}

void TFormNewLayer::TakeFields() {
  LayerName = Edit_Name->text();
  LayerWidth = PegtopIntEdit1->value();
  LayerHeight = PegtopIntEdit2->value();
  Filled = cb_Filled->isChecked();
  FillColor = FShapeColor;
  SelectionAsAlpha = CB_UseSelectionAsAlpha->isChecked();
  ZOrderType = ZOrderCurrent->isChecked() ? 1 : 0;
}

// Changes only whether the box can be used. Its check mark stays, so unticking and reticking
// Filled keeps the user's choice.
void TFormNewLayer::UpdateAlphaOption() { CB_UseSelectionAsAlpha->setEnabled(HasSelection() && cb_Filled->isChecked()); }

// Refills the controls on the first activation after construction or closing only. Without FFresh,
// returning from the colour dialog or another window would overwrite entries not yet taken into
// the fields.
bool TFormNewLayer::event(QEvent* Event) {
  if (Event->type() == QEvent::WindowActivate && FFresh) {
    FFresh = false;
    ShowFields();
    Edit_Name->setFocus();
  }
  return QDialog::event(Event);
}

// Both accept and reject end here, so either way of closing arms the refill.
void TFormNewLayer::done(int Result) {
  FFresh = true;
  QDialog::done(Result);
}

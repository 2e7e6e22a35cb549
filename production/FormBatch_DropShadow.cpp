/*
 * Shows the drop shadow options and keeps them in the settings. The constructor builds the
 * controls with default values, scales the window and then replaces the defaults with stored
 * values. The shadow direction exists in two numberings, the stored 0 to 3 and the button frame's
 * own position codes, and two static functions translate between them. Both ways of ending the
 * dialog, done and closeEvent, go through SaveSettings, so there is no way to cancel a change.
 */
#include "production/FormBatch_DropShadow.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include "platform/vcl/SpeedButton.h"
#include "KG_Comps/ScreenAdjust.h"
#include "dialogs/FormInputQuery_Font.h"
#include "dialogs/FrameButtons.h"
#include "base/RecentLists.h"
#include "base/RegistrySettings.h"

QString TFormBatch_DropShadow::Section() {
  return Path_Join(QStringLiteral("Batch"), QStringLiteral("TFormBatch_DropShadow"));
}

// Codes 0, 1 and 3 have their own case and all others give 3, so corner code 4 and the centre both
// mean down-right.
int32_t TFormBatch_DropShadow::DirectionOfPosition(int32_t Position) {
  switch (Position) {
    case 0: return 0;
    case 1: return 1;
    case 3: return 2;
    default: return 3;
  }
}

// Reverses DirectionOfPosition for 0 to 3: direction 2 gives code 3, which turns back into 2. An
// unknown stored value such as 9 gives code 4 and is saved as 3 next time.
int32_t TFormBatch_DropShadow::PositionOfDirection(int32_t Direction) {
  switch (Direction) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 3;
    default: return 4;
  }
}

TFormBatch_DropShadow::TFormBatch_DropShadow(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("TFormBatch_DropShadow"));
  setWindowTitle(QStringLiteral("Batch Drop Shadow Options"));
  auto* v = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  ColorButton1 = new TPegtopColorBox(this);
  ColorButton1->setObjectName(QStringLiteral("ColorButton1"));
  ColorButton1->setFixedSize(40, 22);
  // This colour, like the size 3 below, is also the fallback when the settings hold no value,
  // since the reads at the end pass the control's current value as default.
  ColorButton1->SetColor(clWhite);
  ColorButton1->setToolTip(QStringLiteral("Choose Watermark Color"));
  form->addRow(QStringLiteral("Background Color"), ColorButton1);
  UpDown_size = new QSpinBox(this);
  UpDown_size->setObjectName(QStringLiteral("UpDown_size"));
  // The spin box enforces this range on loaded values too, so a stored 25 shows as 10.
  UpDown_size->setRange(1, 10);
  UpDown_size->setValue(3);
  form->addRow(QStringLiteral("Shadow Size %"), UpDown_size);
  v->addLayout(form);

  auto* panel = new QWidget(this);
  auto* pl = new QHBoxLayout(panel);
  Framebuttons1 = new TFrameButtons(panel);
  Framebuttons1->setObjectName(QStringLiteral("Framebuttons1"));
  Framebuttons1->setToolTip(QStringLiteral("Choose Shadow Direction"));
  // Only the corners and the centre mean a direction.
  for (TSpeedButton* b : {Framebuttons1->SpeedButton_T, Framebuttons1->SpeedButton_L, Framebuttons1->SpeedButton_R,
                          Framebuttons1->SpeedButton_B})
    b->hide();
  pl->addWidget(Framebuttons1, 0, Qt::AlignCenter);
  v->addWidget(panel);

  BitBtn1 = new QPushButton(QStringLiteral("Ok"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  v->addWidget(BitBtn1, 0, Qt::AlignRight);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

  ScreenAdjust_AdaptForm(this, 800, 600, true, false);
  // The frame's buttons are placed freely and were scaled with the window: the frame follows them.
  Framebuttons1->setFixedSize(QSize(Framebuttons1->childrenRect().right(), Framebuttons1->childrenRect().bottom()) + QSize(6, 6));
  const QString s = Section();
  ColorButton1->SetColor(TColor(RegReadInteger(s, QStringLiteral("Background_Color"), int32_t(ColorButton1->Color()))));
  // Without a stored direction the default 3 selects code 4, down-right.
  Framebuttons1->SetPosition(Byte(PositionOfDirection(RegReadInteger(s, QStringLiteral("DropShadow_Direction"), 3))));
  UpDown_size->setValue(RegReadInteger(s, QStringLiteral("DropShadow_Size"), UpDown_size->value()));
}

void TFormBatch_DropShadow::SaveSettings() {
  const QString s = Section();
  RegWriteInteger(s, QStringLiteral("Background_Color"), int32_t(ColorButton1->Color()));
  RegWriteInteger(s, QStringLiteral("DropShadow_Direction"), DirectionOfPosition(Framebuttons1->Position));
  RegWriteInteger(s, QStringLiteral("DropShadow_Size"), UpDown_size->value());
}

void TFormBatch_DropShadow::BitBtn1Click() { done(QDialog::Accepted); }

// QDialog sends both accept() and reject() through done, so Ok and Escape save alike.
void TFormBatch_DropShadow::done(int Result) {
  SaveSettings();
  QDialog::done(Result);
}

void TFormBatch_DropShadow::closeEvent(QCloseEvent* Event) {
  // The base handler may go on to reject() and so to done, which writes the same values again.
  SaveSettings();
  QDialog::closeEvent(Event);
}

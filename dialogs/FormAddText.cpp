/*
 * Builds the text dialog in code and turns its controls into callbacks: a change of position,
 * size, style or font asks for a preview at once, while typed text waits for a pause. Stored
 * settings load on the first activation, not in the constructor. The two buttons report through
 * OnTextCreateLayer or OnTextCancel, then accept() and reject() both lead through done() to
 * Finish, which saves the settings and disposes of the dialog. FFinished keeps Finish from running
 * twice, and SuppressPreview mutes the preview callback while the code itself sets values.
 */
#include "dialogs/FormAddText.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFontComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "KG_Comps/ScreenAdjust.h"
#include "dialogs/FormLayers.h"
#include "base/RegistrySettings.h"
#include "platform/vcl/Streams.h"
#include "platform/win/ModalForms.h"

// Finish frees this stream before it calls OnDialogClosed, so a handler of that event already
// finds the pointer null.
std::unique_ptr<TMemoryStream> G_TextSnapshot;

namespace {

const QString Section = QStringLiteral("TFormAddText");

QSpinBox* Spin(QWidget* Parent, const char* Name, int Min, int Max, int Value, int Step = 1) {
  auto* s = new QSpinBox(Parent);
  s->setObjectName(QLatin1String(Name));
  // The range must come before the value: a new spin box spans 0 to 99, so an amount of 100 set
  // first would be cut to 99.
  s->setRange(Min, Max);
  s->setValue(Value);
  s->setSingleStep(Step);
  return s;
}

}  // namespace

TFormAddText::TFormAddText(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("FormAddText"));
  setWindowTitle(QStringLiteral("Insert text"));
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  // The dialog deletes itself, here on closing and again by request in Finish, so it must be
  // created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* top = new QVBoxLayout(this);
  Edit_Text = new QLineEdit(this);
  Edit_Text->setObjectName(QStringLiteral("Edit_Text"));
  top->addWidget(Edit_Text);
  sFontComboBox1 = new QFontComboBox(this);
  sFontComboBox1->setObjectName(QStringLiteral("sFontComboBox1"));
  top->addWidget(sFontComboBox1);
  auto* g = new QGridLayout;
  SpinEdit_width = Spin(this, "SpinEdit_width", 0, 1000, 16);
  SpinEdit_height = Spin(this, "SpinEdit_height", 0, 1000, 48);
  SpinEdit_amount = Spin(this, "SpinEdit_amount", 0, 100, 100);
  SpinEdit_angle = Spin(this, "SpinEdit_angle", -180, 180, 0, 15);
  SpinEdit_X = Spin(this, "SpinEdit_X", -10000, 10000, 50);
  SpinEdit_Y = Spin(this, "SpinEdit_Y", -10000, 10000, 50);
  g->addWidget(new QLabel(QStringLiteral("Width"), this), 0, 0);
  g->addWidget(SpinEdit_width, 0, 1);
  g->addWidget(new QLabel(QStringLiteral("Height"), this), 0, 2);
  g->addWidget(SpinEdit_height, 0, 3);
  g->addWidget(new QLabel(QStringLiteral("Amount"), this), 1, 0);
  g->addWidget(SpinEdit_amount, 1, 1);
  g->addWidget(new QLabel(QStringLiteral("Angle"), this), 1, 2);
  g->addWidget(SpinEdit_angle, 1, 3);
  g->addWidget(new QLabel(QStringLiteral("Position"), this), 2, 0);
  g->addWidget(SpinEdit_X, 2, 1);
  g->addWidget(SpinEdit_Y, 2, 3);
  top->addLayout(g);
  auto* styles = new QHBoxLayout;
  CheckBox_bold = new QCheckBox(QStringLiteral("Bold"), this);
  CheckBox_bold->setObjectName(QStringLiteral("CheckBox_bold"));
  CheckBox_italic = new QCheckBox(QStringLiteral("Italic"), this);
  CheckBox_italic->setObjectName(QStringLiteral("CheckBox_italic"));
  CheckBox_underline = new QCheckBox(QStringLiteral("Underline"), this);
  CheckBox_underline->setObjectName(QStringLiteral("CheckBox_underline"));
  CheckBox_strikeout = new QCheckBox(QStringLiteral("Strikeout"), this);
  CheckBox_strikeout->setObjectName(QStringLiteral("CheckBox_strikeout"));
  for (QCheckBox* c : {CheckBox_bold, CheckBox_italic, CheckBox_underline, CheckBox_strikeout}) {
    styles->addWidget(c);
    // The style goes into the edit's font first, so a preview handler that reads that font sees
    // the new state.
    connect(c, &QCheckBox::toggled, this, [this] {
      CopyStyle();
      RequestPreview();
    });
  }
  top->addLayout(styles);
  auto* buttons = new QHBoxLayout;
  BitBtn4 = new QPushButton(QStringLiteral("New Layer"), this);
  BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
  // As the default button it also answers Enter pressed in the text field.
  BitBtn4->setDefault(true);
  BitBtn1 = new QPushButton(QStringLiteral("Cancel"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  buttons->addStretch(1);
  buttons->addWidget(BitBtn4);
  buttons->addWidget(BitBtn1);
  top->addLayout(buttons);
  Timer_Writing = new QTimer(this);
  Timer_Writing->setObjectName(QStringLiteral("Timer_Writing"));
  Timer_Writing->setInterval(1000);

  // Connected only after the starting values are set, so construction itself asks for no preview.
  for (QSpinBox* s : {SpinEdit_width, SpinEdit_height, SpinEdit_amount, SpinEdit_angle, SpinEdit_X, SpinEdit_Y})
    connect(s, &QSpinBox::valueChanged, this, [this] { RequestPreview(); });
  connect(sFontComboBox1, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
    // Starting from the edit's present font keeps the bold, italic, underline and strikeout set by
    // CopyStyle; only the family changes.
    QFont font = Edit_Text->font();
    font.setFamily(f.family());
    Edit_Text->setFont(font);
    RequestPreview();
  });
  // Each change restarts the one-second timer, so the preview waits for a pause. With keys at 0
  // and 0.3 s the timer fires at 1.3 s and previews, then at 2.3 s finds the text unchanged and
  // stops. G_TextEditing stays true past that, until editing finishes or the dialog ends.
  connect(Edit_Text, &QLineEdit::textChanged, this, [this](const QString& t) {
    CurrentText = t;
    G_TextEditing = true;
    Timer_Writing->start();
  });
  connect(Edit_Text, &QLineEdit::editingFinished, this, [this] {
    Timer_Writing->stop();
    G_TextEditing = false;
  });
  connect(Timer_Writing, &QTimer::timeout, this, [this] {
    // Text typed and deleted again before the timer fires also ends here, without a preview.
    if (CurrentText == LastPreviewText) {
      Timer_Writing->stop();
      return;
    }
    LastPreviewText = CurrentText;
    RequestPreview();
  });
  // The callback runs before accept(), while the snapshot still exists and the settings are not
  // yet written. ClosedByButton is set before closing, so a close event that follows does not
  // report a cancel as well.
  connect(BitBtn4, &QPushButton::clicked, this, [this] {
    if (OnTextCreateLayer) OnTextCreateLayer(this);
    ClosedByButton = true;
    accept();
  });
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    if (OnTextCancel) OnTextCancel(this);
    ClosedByButton = true;
    reject();
  });
  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
}

// Packs the four boxes into one bit each; bold with underline gives 1 | 4 = 5, and all four give
// 15.
uint8_t TFormAddText::StyleBits() const {
  return uint8_t((CheckBox_bold->isChecked() ? 1 : 0) | (CheckBox_italic->isChecked() ? 2 : 0) |
                 (CheckBox_underline->isChecked() ? 4 : 0) | (CheckBox_strikeout->isChecked() ? 8 : 0));
}

void TFormAddText::CopyStyle() {
  QFont f = Edit_Text->font();
  f.setBold(CheckBox_bold->isChecked());
  f.setItalic(CheckBox_italic->isChecked());
  f.setUnderline(CheckBox_underline->isChecked());
  f.setStrikeOut(CheckBox_strikeout->isChecked());
  Edit_Text->setFont(f);
}

void TFormAddText::RequestPreview() {
  if (!SuppressPreview && OnTextPreview) OnTextPreview(this);
}

// Must run with SuppressPreview set, as event() does, or each control that changes would ask for
// its own preview. The spin boxes clamp stored numbers to their ranges. Section and key names must
// match WriteSettings; the amount is kept under "transparence".
void TFormAddText::ReadSettings() {
  SpinEdit_amount->setValue(RegReadInteger(Section, QStringLiteral("transparence"), SpinEdit_amount->value()));
  SpinEdit_width->setValue(RegReadInteger(Section, QStringLiteral("width"), SpinEdit_width->value()));
  SpinEdit_height->setValue(RegReadInteger(Section, QStringLiteral("height"), SpinEdit_height->value()));
  SpinEdit_angle->setValue(RegReadInteger(Section, QStringLiteral("angle"), SpinEdit_angle->value()));
  CheckBox_bold->setChecked(RegReadBool(Section, QStringLiteral("bold"), false));
  CheckBox_italic->setChecked(RegReadBool(Section, QStringLiteral("italic"), false));
  CheckBox_underline->setChecked(RegReadBool(Section, QStringLiteral("underline"), false));
  CheckBox_strikeout->setChecked(RegReadBool(Section, QStringLiteral("strikeout"), false));
  // toggled fires only for a box whose state changes, so the style is copied here even when none
  // did.
  CopyStyle();
  const int fonts = sFontComboBox1->count();
  int index = RegReadInteger(Section, QStringLiteral("font"), sFontComboBox1->currentIndex());
  // The font is stored as a list position, and the list may have shrunk since: 250 with 200 fonts
  // becomes 199. For an empty list the upper bound is held at 0, because std::clamp needs bounds
  // in order.
  index = std::clamp(index, 0, std::max(0, fonts - 1));
  if (fonts > 0) sFontComboBox1->setCurrentIndex(index);
  // An index that did not change leaves the box's font at the application's default, often an
  // alias such as "Sans Serif", while the box shows a real family: the text takes the one shown.
  if (!sFontComboBox1->currentText().isEmpty()) sFontComboBox1->setCurrentFont(QFont(sFontComboBox1->currentText()));
  QFont f = Edit_Text->font();
  f.setFamily(sFontComboBox1->currentFont().family());
  Edit_Text->setFont(f);
}

void TFormAddText::WriteSettings() {
  RegWriteInteger(Section, QStringLiteral("transparence"), SpinEdit_amount->value());
  RegWriteInteger(Section, QStringLiteral("width"), SpinEdit_width->value());
  RegWriteInteger(Section, QStringLiteral("height"), SpinEdit_height->value());
  RegWriteInteger(Section, QStringLiteral("angle"), SpinEdit_angle->value());
  RegWriteBool(Section, QStringLiteral("bold"), CheckBox_bold->isChecked());
  RegWriteBool(Section, QStringLiteral("italic"), CheckBox_italic->isChecked());
  RegWriteBool(Section, QStringLiteral("underline"), CheckBox_underline->isChecked());
  RegWriteBool(Section, QStringLiteral("strikeout"), CheckBox_strikeout->isChecked());
  RegWriteInteger(Section, QStringLiteral("font"), sFontComboBox1->currentIndex());
}

// Both coordinates are set silently, since two changes would otherwise ask for two previews before
// the window shows. The spin boxes limit them to 10000 either way, so an X of 12000 becomes 10000.
void TFormAddText::ExecuteAtPoint(int32_t X, int32_t Y) {
  SuppressPreview = true;
  SpinEdit_X->setValue(X);
  SpinEdit_Y->setValue(Y);
  SuppressPreview = false;
  ShowModalForm(*this);
  // Without a modal loop (a test's answer) the window still ends as it would on closing.
  if (!FFinished) Finish();
}

bool TFormAddText::event(QEvent* Event) {
  // Only the first activation loads the settings; later ones must not overwrite what the user has
  // since entered. Loading is silent, and one preview follows with everything in place.
  if (Event->type() == QEvent::WindowActivate && !FShown) {
    FShown = true;
    SuppressPreview = true;
    ReadSettings();
    SuppressPreview = false;
    Edit_Text->setFocus();
    RequestPreview();
  }
  return QDialog::event(Event);
}

void TFormAddText::closeEvent(QCloseEvent* Event) {
  // The close box acts as Cancel, once.
  if (!ClosedByButton && !FFinished && OnTextCancel) OnTextCancel(this);
  // Set before the base handler, which for a visible dialog calls reject() and so reaches done()
  // and Finish.
  ClosedByButton = true;
  QDialog::closeEvent(Event);
}

void TFormAddText::done(int Result) {
  QDialog::done(Result);
  if (!FFinished) Finish();
}

// The flag goes up first, so a nested call to done() or the check in ExecuteAtPoint does not
// repeat the work. Settings are read from the controls, which still exist because deleteLater()
// postpones the deletion to the event loop; callers further up the stack can therefore still
// return through this object.
void TFormAddText::Finish() {
  FFinished = true;
  Timer_Writing->stop();
  G_TextEditing = false;
  G_TextSnapshot.reset();
  WriteSettings();
  if (OnDialogClosed) OnDialogClosed(this);
  deleteLater();
}

/*
 * Builds a number edit from a line edit and two small buttons that repeat while held. A press
 * starts the button's timer, and its clicks pass through TSpinButton's OnUpClick or OnDownClick to
 * UpClick or DownClick of the edit, which read the text, add or subtract Increment and write the
 * result back. The text is the sole store of the number: Value parses it and SetValue clamps and
 * formats it. Typed text may lie outside the limits until the edit loses the focus.
 */
#include "KG_Comps/FSpin.h"

#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <cmath>

#include "platform/vcl/Accessibility.h"

// ---- TTimerSpeedButton

TTimerSpeedButton::~TTimerSpeedButton() = default;

void TTimerSpeedButton::mousePressEvent(QMouseEvent* event) {
  TSpeedButton::mousePressEvent(event);
  if (!TimeBtnState) return;
  // Made at the first press that needs it and owned by the button; later presses use it again.
  if (!FRepeatTimer) {
    FRepeatTimer = new QTimer(this);
    connect(FRepeatTimer, &QTimer::timeout, this, &TTimerSpeedButton::TimerExpired);
  }
  // TimerExpired leaves the interval at 100, so the longer first wait is set again at each press.
  FRepeatTimer->setInterval(400);
  FRepeatTimer->start();
}

void TTimerSpeedButton::mouseReleaseEvent(QMouseEvent* event) {
  TSpeedButton::mouseReleaseEvent(event);
  if (FRepeatTimer) FRepeatTimer->stop();
}

void TTimerSpeedButton::TimerExpired() {
  if (FRepeatTimer) FRepeatTimer->setInterval(100);
  // A tick that finds the button not down clicks nothing but leaves the timer running, so the
  // repeat can resume until the mouse is released.
  if (FState == bsDown && isDown()) {
    try {
      Click();
    } catch (...) {
      // Without the stop, a handler that throws would be called again at the next tick.
      if (FRepeatTimer) FRepeatTimer->stop();
      throw;
    }
    // The next tick tests FState, so any other state left by the click would end the repeat.
    FState = bsDown;  // still held
  }
}

// The cue follows the Focused flag, which TSpinButton sets, and not the button's own Qt focus. It
// moves one pixel right and down while the button is pressed.
void TTimerSpeedButton::paintEvent(QPaintEvent* event) {
  TSpeedButton::paintEvent(event);
  if (!Focused) return;
  QPainter p(this);
  QStyleOptionFocusRect opt;
  opt.initFrom(this);
  opt.rect = rect().adjusted(3, 3, -3, -3);
  if (FState == bsDown) opt.rect.translate(1, 1);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
}

// ---- TSpinButton

namespace {
QPixmap ArrowGlyph(bool up) {
  QPixmap pm(9, 5);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(Qt::NoPen);
  p.setBrush(QApplication::palette().color(QPalette::ButtonText));
  const QPolygon tri = up ? QPolygon({QPoint(0, 5), QPoint(9, 5), QPoint(4, 0)})
                          : QPolygon({QPoint(0, 0), QPoint(9, 0), QPoint(4, 5)});
  p.drawPolygon(tri);
  return pm;
}
}  // namespace

TSpinButton::TSpinButton(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::TabFocus);
  FUpButton = CreateButton();
  FDownButton = CreateButton();
  // An empty picture makes the setter load the built-in arrow.
  SetUpGlyph({});
  SetDownGlyph({});
  FUpButton->setAccessibleName(QStringLiteral("Up"));
  FDownButton->setAccessibleName(QStringLiteral("Down"));
  SetControlOfParts(this);
  // The handler is looked up at each click, so OnUpClick may be assigned or replaced at any time
  // after construction.
  FUpButton->OnClick = [this](QObject*) {
    if (OnUpClick) OnUpClick(this);
  };
  FDownButton->OnClick = [this](QObject*) {
    if (OnDownClick) OnDownClick(this);
  };
  resize(20, 25);
  // From here on FFocusedButton is never null; the key and focus handlers use it without a test.
  FFocusedButton = FUpButton;
}

TTimerSpeedButton* TSpinButton::CreateButton() {
  auto* b = new TTimerSpeedButton(this);
  b->TimeBtnState = true;
  b->show();
  connect(b, &QAbstractButton::pressed, this, [this, b] { BtnMouseDown(b); });
  return b;
}

QPixmap TSpinButton::UpGlyph() const { return FUpButton->Glyph(); }

QPixmap TSpinButton::DownGlyph() const { return FDownButton->Glyph(); }

void TSpinButton::SetUpGlyph(const QPixmap& glyph) { FUpButton->SetGlyph(glyph.isNull() ? ArrowGlyph(true) : glyph); }

void TSpinButton::SetDownGlyph(const QPixmap& glyph) {
  FDownButton->SetGlyph(glyph.isNull() ? ArrowGlyph(false) : glyph);
}

// The keyboard focus goes to FocusControl when one is set, otherwise to this widget. In TFSpinEdit
// that is the edit, so a press on an arrow leaves the user typing in the number.
void TSpinButton::BtnMouseDown(TTimerSpeedButton* btn) {
  SetFocusBtn(btn);
  if (FocusControl && FocusControl->isEnabled() && !FocusControl->hasFocus())
    FocusControl->setFocus(Qt::MouseFocusReason);
  else if (!FocusControl && isEnabled() && !hasFocus())
    setFocus(Qt::MouseFocusReason);
}

void TSpinButton::SetFocusBtn(TTimerSpeedButton* btn) {
  if (!isEnabled() || btn == FFocusedButton) return;
  FFocusedButton->Focused = false;
  FFocusedButton->update();
  FFocusedButton = btn;
  // Without the focus just the choice is remembered; focusInEvent then turns the cue on for the
  // chosen button.
  if (hasFocus()) {
    FFocusedButton->Focused = true;
    update();
  }
}

void TSpinButton::AdjustSize() {
  if (width() < 15) {
    resize(15, height());
    return;  // the resize comes back here
  }
  const int32_t half = height() / 2;
  FUpButton->setGeometry(0, 0, width(), half);
  // The buttons share one pixel row. At height 25, half is 12: the upper covers rows 0 to 11, the
  // lower starts at 11 and is 14 high, ending at the bottom edge.
  FDownButton->setGeometry(0, half - 1, width(), height() - half + 1);
}

void TSpinButton::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  AdjustSize();
}

// Space clicks the button chosen last; the arrow keys first move the choice to their own button.
// Other keys go to the base class unaccepted.
void TSpinButton::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space: FFocusedButton->Click(); break;
    case Qt::Key_Up:
      SetFocusBtn(FUpButton);
      FUpButton->Click();
      break;
    case Qt::Key_Down:
      SetFocusBtn(FDownButton);
      FDownButton->Click();
      break;
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

void TSpinButton::focusInEvent(QFocusEvent* event) {
  FFocusedButton->Focused = true;
  FFocusedButton->update();
  QWidget::focusInEvent(event);
}

void TSpinButton::focusOutEvent(QFocusEvent* event) {
  FFocusedButton->Focused = false;
  FFocusedButton->update();
  QWidget::focusOutEvent(event);
}

// ---- TFSpinEdit

TFSpinEdit::TFSpinEdit(QWidget* parent) : QLineEdit(parent) {
  FButton = new TSpinButton(this);
  FButton->resize(15, 17);
  FButton->show();
  FButton->FocusControl = this;
  FButton->OnUpClick = [this](QObject* s) { UpClick(s); };
  FButton->OnDownClick = [this](QObject* s) { DownClick(s); };
  setText(QStringLiteral("0"));
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (OnChange) OnChange(this);
  });
  SetEditRect();
}

TFSpinEdit::~TFSpinEdit() = default;

double TFSpinEdit::CheckValue(double value) const {
  // Equal limits, as in a new edit with 0 and 0, mean no limit at all.
  if (MinValue == MaxValue) return value;
  if (value < MinValue) return MinValue;
  if (value > MaxValue) return MaxValue;
  return value;
}

double TFSpinEdit::Value() const {
  const QLocale locale;
  bool ok = false;
  const double v = locale.toDouble(text().trimmed(), &ok);
  // Text that reads as infinity or NaN counts as unreadable too, so callers receive a finite
  // number as long as MinValue is finite.
  return ok && std::isfinite(v) ? v : MinValue;
}

void TFSpinEdit::SetValue(double value) {
  QLocale locale;
  // IsValidChar has no place for group separators, so the edit does not write them either.
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  // Fifteen digits hide binary rounding: 0.1 + 0.2 shows as 0.3 and not as 0.30000000000000004.
  setText(locale.toString(CheckValue(value), 'g', 15));
}

// The limits are applied in SetValue: from 9 with Increment 3 and MaxValue 10, the step ends at
// 10.
void TFSpinEdit::UpClick(QObject*) {
  if (isReadOnly()) QApplication::beep();
  else SetValue(Value() + Increment);
}

void TFSpinEdit::DownClick(QObject*) {
  if (isReadOnly()) QApplication::beep();
  else SetValue(Value() - Increment);
}

bool TFSpinEdit::IsValidChar(QChar Key) const {
  const char16_t k = Key.unicode();
  bool ok = k == u'+' || k == u'-' || (k >= u'0' && k <= u'9') || Key == QLocale().decimalPoint().at(0) ||
            (k < 32 && k != 13);
  // With the editor off, Backspace (8) and printable characters are refused, while the up and down
  // steps still work because they do not pass through here.
  if (!EditorEnabled && (k == 8 || (k >= 32 && k <= 255))) ok = false;
  return ok;
}

void TFSpinEdit::keyPressEvent(QKeyEvent* event) {
  // Steps the value and goes on; an arrow key carries no text, so the character test below does
  // not concern it.
  if (event->key() == Qt::Key_Up) UpClick(this);
  else if (event->key() == Qt::Key_Down) DownClick(this);
  if ((event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)) &&
      (!EditorEnabled || isReadOnly())) {
    // Accepting the event without passing it on swallows the shortcut, so the text stays as it is.
    event->accept();
    return;
  }
  // Enter goes on to the dialog's default button; it types nothing here.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const QString typed = event->text();
  // The Delete key is no typed character here, as on the platform the program was made for.
  if (!typed.isEmpty() && event->key() != Qt::Key_Delete && !(event->modifiers() & Qt::ControlModifier)) {
    // One refused character rejects the whole key event, even if it carries several.
    for (QChar c : typed)
      if (!IsValidChar(c)) {
        QApplication::beep();
        event->accept();
        return;
      }
  }
  QLineEdit::keyPressEvent(event);
}

void TFSpinEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  if (!EditorEnabled || isReadOnly())
    for (QAction* a : menu->actions())
      if (a->objectName() == QLatin1String("edit-paste") || a->objectName() == QLatin1String("edit-cut"))
        a->setEnabled(false);
  menu->exec(event->globalPos());
  // createStandardContextMenu hands the menu to the caller, and exec returns after the menu has
  // closed.
  delete menu;
}

void TFSpinEdit::SetEditRect() {
  // Keeps the text from running under the buttons, with two pixels between.
  setTextMargins(0, 0, FButton->width() + 2, 0);
}

void TFSpinEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  const QFontMetrics fm(font());
  // A font height of 16 gives 16 + 4 + 4 + 2 = 26.
  const int32_t minHeight = fm.height() + fm.height() / 4 + 4 + 2;
  if (height() < minHeight) {
    resize(width(), minHeight);
    // The new size brings another resizeEvent, which places the button.
    return;
  }
  FButton->setGeometry(width() - FButton->width(), 0, FButton->width(), height());
  SetEditRect();
}

void TFSpinEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // A mouse click with the left button held selects nothing, so the click can place the cursor.
  if (AutoSelect && (event->reason() != Qt::MouseFocusReason || !(QApplication::mouseButtons() & Qt::LeftButton)))
    selectAll();
}

void TFSpinEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // An unreadable text reads as MinValue, which never differs from its clamp: it stays as typed.
  if (Value() != CheckValue(Value())) SetValue(Value());
}

/*
 * A push button that draws itself from its own pressed state instead of Qt's checked state. A left
 * press marks it down and repaints; on release inside the button QAbstractButton emits clicked,
 * which runs DoClick, where the group rule is applied before OnClick. SetDown changes this button,
 * and UpdateExclusive then carries the change to the siblings that share its parent and group
 * number.
 */
#include "platform/vcl/SpeedButton.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>

TSpeedButton::TSpeedButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  resize(23, 22);
  connect(this, &QAbstractButton::clicked, this, [this] { DoClick(); });
}

void TSpeedButton::SetGroupIndex(int32_t value) {
  if (FGroupIndex == value) return;
  FGroupIndex = value;
  UpdateExclusive();
}

void TSpeedButton::SetDown(bool value) {
  // Outside a group the request becomes false, so such a button can never be put down from here.
  if (FGroupIndex == 0) value = false;
  if (value == FDown) return;
  // Only a down button asked to come up gets this far, and its group may forbid that. Siblings are
  // released by UpdateExclusive, which does not pass through this test.
  if (FDown && !FAllowAllUp) return;
  FDown = value;
  FState = value ? bsExclusive : bsUp;
  update();
  if (value) UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool value) {
  if (FAllowAllUp == value) return;
  FAllowAllUp = value;
  UpdateExclusive();
}

void TSpeedButton::SetTransparent(bool value) {
  if (FTransparent == value) return;
  FTransparent = value;
  update();
}

void TSpeedButton::SetGlyph(const QPixmap& glyph) {
  FGlyph = glyph;
  update();
}

// The other buttons of the group on the same parent follow this one.
void TSpeedButton::UpdateExclusive() {
  if (FGroupIndex == 0 || !parentWidget()) return;
  for (QObject* o : parentWidget()->children()) {
    auto* b = qobject_cast<TSpeedButton*>(o);
    if (!b || b == this || b->FGroupIndex != FGroupIndex) continue;
    // The fields are written directly because SetDown(false) would be refused in a group that does
    // not allow all up.
    if (FDown && b->FDown) {
      b->FDown = false;
      b->FState = bsUp;
      b->update();
    }
    // The setting belongs to the group as a whole: the button that calls last overwrites it in the
    // others, even when it is up.
    b->FAllowAllUp = FAllowAllUp;
  }
}

// Goes straight to DoClick, so slots connected to Qt's clicked signal do not hear of it.
void TSpeedButton::Click() {
  if (!isEnabled()) return;
  DoClick();
}

void TSpeedButton::DoClick() {
  // With A down in a group, clicking B puts B down and releases A. Clicking B again asks it to
  // come up, which happens only with AllowAllUp; OnClick runs either way.
  if (FGroupIndex != 0) SetDown(!FDown);
  if (FGroupIndex == 0) FState = bsUp;
  if (FDown && FState != bsExclusive) FState = bsExclusive;
  update();
  if (OnClick) OnClick(this);
}

void TSpeedButton::mousePressEvent(QMouseEvent* event) {
  QAbstractButton::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && isEnabled() && !FDown) {
    FState = bsDown;
    update();
  }
}

void TSpeedButton::mouseReleaseEvent(QMouseEvent* event) {
  const bool inside = rect().contains(event->position().toPoint());
  // A release outside emits no clicked, so DoClick will not undo the pressed look and it is undone
  // here.
  if (!inside && event->button() == Qt::LeftButton) FState = FDown ? bsExclusive : bsUp;
  QAbstractButton::mouseReleaseEvent(event);
  update();
}

void TSpeedButton::enterEvent(QEnterEvent* event) {
  FMouseInControl = true;
  update();
  QAbstractButton::enterEvent(event);
}

void TSpeedButton::leaveEvent(QEvent* event) {
  FMouseInControl = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void TSpeedButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // Enabling restores the look from FDown, which disabling leaves alone.
    FState = !isEnabled() ? bsDisabled : FDown ? bsExclusive : bsUp;
    update();
  }
  QAbstractButton::changeEvent(event);
}

void TSpeedButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionButton opt;
  opt.initFrom(this);
  opt.text = text();
  opt.icon = FGlyph.isNull() ? QIcon() : QIcon(FGlyph);
  opt.iconSize = FGlyph.size();
  const bool pressed = FDown || FState == bsDown || FState == bsExclusive;
  if (pressed) opt.state |= QStyle::State_Sunken;
  else opt.state |= QStyle::State_Raised;
  // A flat button shows its bevel only while pressed or while the mouse is over it and it is
  // enabled; the label is drawn regardless.
  if (!Flat || pressed || (FMouseInControl && isEnabled()))
    style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);
  style()->drawControl(QStyle::CE_PushButtonLabel, &opt, &p, this);
}

/*
 * Keeps a three by three grid of buttons, one of them down, and translates between that button and
 * a position code. Clicks and arrow keys share one path: keyPressEvent clicks the neighbouring
 * button, and the click handler reads the code back from the buttons, stores it in Position and
 * calls OnPositionChange. SetPosition works the other way, from a code to a button. Codes do not
 * follow the order of the grid, so the table in ButtonOf and the one in keyPressEvent list the
 * same buttons differently.
 */
#include "dialogs/FrameButtons.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionFocusRect>

#include "platform/vcl/Accessibility.h"
#include "platform/vcl/SpeedButton.h"

#include <algorithm>

namespace {
constexpr int kDesignWidth = 195;
}

TFrameButtons::TFrameButtons(QWidget* parent) : QWidget(parent) {
  resize(kDesignWidth, 88);
  // One stop of the Tab key; the arrow keys move the anchor (see keyPressEvent).
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Anchor"));
  SetControlOfParts(this);
  // Column -1, 0, 1 and row -1, 0, 1 of the grid; the glyph points to where the picture is kept.
  auto make = [this](int column, int row) {
    static const char* const names[3][3] = {
        {"Top Left", "Top", "Top Right"}, {"Left", "Center", "Right"}, {"Bottom Left", "Bottom", "Bottom Right"}};
    auto* b = new TSpeedButton(this);
    // The buttons refuse the focus so that the frame keeps it and receives the arrow keys itself.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAccessibleName(QLatin1String(names[row + 1][column + 1]));
    // Columns start at x = 15, 75 and 135, rows at y = 4, 32 and 60. resizeEvent repeats the 135
    // of the right column, so the two must change together.
    b->setGeometry(75 + column * 60, 32 + row * 28, 45, 23);
    b->SetGroupIndex(1);
    b->SetGlyph(DirectionGlyph(column, row));
    b->OnClick = [this](QObject* sender) { SpeedButton_CenterClick(sender); };
    return b;
  };
  SpeedButton_TL = make(-1, -1);
  SpeedButton_T = make(0, -1);
  SpeedButton_TR = make(1, -1);
  SpeedButton_L = make(-1, 0);
  SpeedButton_Center = make(0, 0);
  SpeedButton_R = make(1, 0);
  SpeedButton_BL = make(-1, 1);
  SpeedButton_B = make(0, 1);
  SpeedButton_BR = make(1, 1);
  // This must follow the creation of all nine buttons. The centre has code 2, so Position agrees
  // with the button from the start.
  SpeedButton_Center->SetDown(true);
  Position = 2;
}

QPixmap TFrameButtons::DirectionGlyph(int Column, int Row) {
  QPixmap glyph(16, 16);
  glyph.fill(Qt::transparent);
  QPainter p(&glyph);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(20, 20, 20), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(20, 20, 20));
  if (Column == 0 && Row == 0) {
    // The picture stays in the middle: a square.
    p.drawRect(QRectF(4.5, 4.5, 7, 7));
    return glyph;
  }
  // An arrow from the middle towards the side or corner the picture is kept at.
  const QLineF axis(QPointF(8, 8) - QPointF(Column, Row) * 5.5, QPointF(8, 8) + QPointF(Column, Row) * 5.5);
  // For Column 1 and Row 0 the shaft runs from (2.5, 8) to (13.5, 8); for a corner both
  // coordinates change and it becomes a diagonal.
  p.drawLine(axis);
  // The line starts at the tip and points back along the shaft. setLength and setAngle keep that
  // start, so the two copies turned by 35 degrees end at the rear corners of the arrow head.
  QLineF wing(axis.p2(), axis.p1());
  wing.setLength(5);
  QLineF left = wing, right = wing;
  left.setAngle(wing.angle() + 35);
  right.setAngle(wing.angle() - 35);
  p.drawPolygon(QPolygonF({axis.p2(), left.p2(), right.p2()}));
  return glyph;
}

// The place in the table is the code itself: 5 gives the top button, 8 the left one.
TSpeedButton* TFrameButtons::ButtonOf(Byte Code) const {
  const std::array<TSpeedButton*, 9> byCode = {SpeedButton_TL, SpeedButton_TR, SpeedButton_Center,
                                               SpeedButton_BL, SpeedButton_BR, SpeedButton_T,
                                               SpeedButton_B,  SpeedButton_R,  SpeedButton_L};
  return Code < byCode.size() ? byCode[Code] : nullptr;
}

void TFrameButtons::SetPosition(Byte Code) {
  Position = Code;
  if (TSpeedButton* b = ButtonOf(Code)) b->SetDown(true);
}

Byte TFrameButtons::PositionFromButtons() const {
  // The centre is asked first. While a single button is down the order does not affect the answer.
  const Byte order[9] = {2, 3, 4, 0, 1, 6, 7, 5, 8};
  for (Byte code : order)
    if (ButtonOf(code)->Down()) return code;
  return 2;
}

void TFrameButtons::SpeedButton_CenterClick(QObject*) {
  // Position is stored before the callback runs, so a host can read the new code from the sender.
  Position = PositionFromButtons();
  update();
  if (OnPositionChange) OnPositionChange(this);
}

void TFrameButtons::Loaded() { Position = PositionFromButtons(); }

QSize TFrameButtons::sizeHint() const { return {kDesignWidth, 88}; }

QSize TFrameButtons::minimumSizeHint() const { return sizeHint(); }

// The arrow keys press the button beside the one that is down, as a click on it does.
void TFrameButtons::keyPressEvent(QKeyEvent* event) {
  // This table runs row by row, so an index splits into row = index / 3 and column = index % 3.
  const std::array<TSpeedButton*, 9> grid = {SpeedButton_TL, SpeedButton_T,      SpeedButton_TR,
                                             SpeedButton_L,  SpeedButton_Center, SpeedButton_R,
                                             SpeedButton_BL, SpeedButton_B,      SpeedButton_BR};
  int dx = 0, dy = 0;
  switch (event->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    // The base class ignores the key, which lets it travel on to the parent.
    default: QWidget::keyPressEvent(event); return;
  }
  const TSpeedButton* down = ButtonOf(PositionFromButtons());
  const int at = int(std::find(grid.begin(), grid.end(), down) - grid.begin());
  // From the right button (index 5) the Left key gives column 1, row 1, index 4, the centre. At an
  // edge the clamp returns the same button, and then nothing is clicked or reported.
  const int column = std::clamp(at % 3 + dx, 0, 2), row = std::clamp(at / 3 + dy, 0, 2);
  TSpeedButton* next = grid[size_t(row * 3 + column)];
  if (next != down && next->isEnabled()) next->Click();
}

// The button that is down shows the focus while the grid has it.
void TFrameButtons::paintEvent(QPaintEvent*) {
  if (!hasFocus()) return;
  QPainter p(this);
  QStyleOptionFocusRect o;
  o.initFrom(this);
  // The rectangle reaches two pixels beyond the button because children are painted over their
  // parent, and a frame inside the button's area would be hidden.
  o.rect = ButtonOf(PositionFromButtons())->geometry().adjusted(-2, -2, 2, 2);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
}

void TFrameButtons::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void TFrameButtons::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

// The right column follows the frame's right edge.
void TFrameButtons::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int dx = width() - kDesignWidth;
  // The position is worked out from the designed 135, not from the present x, so repeated resizing
  // does not add up. A width of 245 gives dx = 50 and x = 185.
  for (TSpeedButton* b : {SpeedButton_TR, SpeedButton_R, SpeedButton_BR}) b->move(135 + dx, b->y());
}

/*
 * Draws a small always-on-top window that enlarges the pixels of a control around one point, with
 * a separate label for a hint. ShowAtPoint stores the point and flags, shows the window and starts
 * Timer1; each tick may bring up a changed hint or close the window. Closing also destroys the
 * widget, and the global FormColorZoom pointer then becomes null.
 */
#include "adjustments/FormColorZoom.h"

#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QLabel>

QPointer<TFormColorZoom> FormColorZoom;

TFormColorZoom::TFormColorZoom(QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setMouseTracking(true);
  resize(116, 62);
  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // The hint is a top-level window without a parent, so nothing but the destructor deletes it.
  HintWindow = new QLabel(nullptr, Qt::ToolTip);
  HintWindow->setStyleSheet(QStringLiteral("QLabel { background: #ffffe1; border: 1px solid gray; }"));
  FHintClock.start();
  FCloseClock.start();
}

TFormColorZoom::~TFormColorZoom() {
  delete HintWindow;
  if (FormColorZoom == this) FormColorZoom = nullptr;
}

void TFormColorZoom::ShowAtPoint(QWidget* Control, int32_t X, int32_t Y, bool WatchControl, bool AutoClose,
                                 const QString& HintText, bool ShowHint) {
  FWatchControl = WatchControl;
  FAutoClose = AutoClose;
  FShowHint = ShowHint;
  FControl = Control;
  Hint = HintText;
  if (!Control) return;
  FPoint = QPoint(X, Y);
  resize(WindowSize, WindowSize);
  const QPoint screen = Control->mapToGlobal(QPoint(X, Y));
  show();
  move(screen + QPoint(2, 4));
  PlaceHint(false);
  update();
  Timer1->start();
}

void TFormColorZoom::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (!FControl) return;
  // The control's pixels around the point, each shown Zoom times.
  const int32_t n = WindowSize / Zoom + 1;
  // With a 40-pixel window and Zoom 10, n is 5: the grab starts 2 pixels left of and above the
  // point, and the 50-pixel result is clipped by the window. The cross then lies at 2 * 10 + 5 =
  // 25, the middle of the enlarged pixel under the point.
  const QPixmap piece = FControl->grab(QRect(FPoint.x() - n / 2, FPoint.y() - n / 2, n, n));
  p.drawPixmap(QRect(0, 0, n * Zoom, n * Zoom), piece);
  p.setPen(QColor(255, 255, 255, 160));
  const int32_t c = (n / 2) * Zoom + Zoom / 2;
  p.drawLine(c, 0, c, height());
  p.drawLine(0, c, width(), c);
}

void TFormColorZoom::Timer1Timer() {
  // A changed hint waits until HintDelay has passed since the last change shown, so quick moves do
  // not make the label flicker through each value.
  if (Hint != FLastHint && FHintClock.elapsed() > HintDelay) {
    FHintClock.restart();
    FLastHint = Hint;
    PlaceHint(true);
  }
  // Without a watched control keep stays false, and the window closes at the first check. With
  // one, it stays while the pointer is over the control's screen area.
  if (FAutoClose && FCloseClock.elapsed() > AutoClosePeriod) {
    FCloseClock.restart();
    bool keep = false;
    if (FWatchControl && FControl) {
      const QRect area(FControl->mapToGlobal(QPoint(0, 0)), FControl->size());
      keep = area.contains(QCursor::pos());
    }
    if (!keep) {
      Timer1->stop();
      close();
    }
  }
}

void TFormColorZoom::PlaceHint(bool Show) {
  if (!FShowHint) return;
  const QFontMetrics m(HintWindow->font());
  HintWindow->setText(FLastHint);
  HintWindow->setGeometry(x() + WindowSize, y(), m.horizontalAdvance(FLastHint) + 10, m.height() + 5);
  if (Show && !FLastHint.isEmpty()) HintWindow->show();
}

void TFormColorZoom::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  PegtopDesktopMagnifier1MouseMove(p.x(), p.y());
}

// A pointer at X = 12 moves the window 13 pixels right, so its left edge ends one pixel past the
// pointer.
void TFormColorZoom::PegtopDesktopMagnifier1MouseMove(int32_t X, int32_t Y) {
  // Jump away instead of covering the pointer.
  move(x() + (X >= 0 ? X + 1 : 0), y() + (Y >= 0 ? Y + 1 : 0));
  PlaceHint(false);
}

void TFormColorZoom::wheelEvent(QWheelEvent* Event) {
  if (FormMouseWheel(Event->angleDelta().y(), Event->position().toPoint())) Event->accept();
}

bool TFormColorZoom::FormMouseWheel(int WheelDelta, QPoint MousePos) {
  if (!OnWheel) return false;
  OnWheel(this, WheelDelta, MousePos);
  return true;
}

void TFormColorZoom::closeEvent(QCloseEvent* Event) {
  Timer1->stop();
  // The label is a window of its own and would stay on screen if it were not hidden here.
  HintWindow->hide();
  QWidget::closeEvent(Event);
}

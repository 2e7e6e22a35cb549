/*
 * Shows one short notice window and lets it close itself. ShowTimedInfo creates the window when
 * the global pointer is empty, otherwise reuses the one on screen, sets the display time and hands
 * over to ShowInfo, which sizes, places and shows it and restarts the count. The timer then adds
 * up ticks until the time is over and closes the window, which deletes it.
 */
#include "dialogs/FormTimedInfo.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "dialogs/MessageQueries.h"

QPointer<TFormTimedInfo> FormTimedInfo;

TFormTimedInfo::TFormTimedInfo() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  Label1 = new QLabel(QStringLiteral("Saved"), this);
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // the window sets its width
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(Label1);
  resize(120, 40);
  Timer1 = new QTimer(this);
  Timer1->setInterval(Tick);
  connect(Timer1, &QTimer::timeout, this, &TFormTimedInfo::Timer1Timer);
}

TFormTimedInfo::~TFormTimedInfo() {
  if (FormTimedInfo == this) FormTimedInfo = nullptr;
}

void TFormTimedInfo::ShowInfo(const QString& Text, QWidget* Parent, int32_t X, int32_t Y, int32_t Width, Byte Mode) {
  if (Parent != parentWidget()) setParent(Parent, windowFlags());
  int32_t w = Width;
  // UnsetMarker asks for a width fitted to the text: its bold advance plus 20, at most half the
  // screen. A text of 150 on a screen 1920 wide gives min(960, 170) = 170.
  if (w == UnsetMarker) {
    const QScreen* s = screen();
    const int32_t half = (s ? s->geometry().width() : 800) / 2;
    w = std::min(half, Label1->fontMetrics().horizontalAdvance(Text) + 20);
  }
  resize(w, height());
  int32_t left = x(), top = y();
  switch (Mode) {
    case 0: left = X; top = Y; break;
    case 1: left = X - w / 2; top = Y - height() / 2; break;
    case 2: left = X - w; top = Y - height(); break;
    default: break;
  }
  const TSize usable = InputQuery_UsableArea();
  move(std::max(0, std::min(left, usable.cx - w)), std::max(0, std::min(top, usable.cy - height())));
  Label1->setText(Text);
  show();
  QCoreApplication::processEvents();
  Elapsed = 0;
  if (!Timer1->isActive()) Timer1->start();
}

void TFormTimedInfo::Timer1Timer() {
  Elapsed += Tick;
  // The notice lasts whole ticks: with a tick of 500 and a display time of 600, the first tick
  // reaches 500 and waits, the second reaches 1000 and closes.
  if (Elapsed < DisplayTime) return;
  Timer1->stop();
  // Closing frees the window later: the next notice must not reuse it meanwhile.
  if (FormTimedInfo == this) FormTimedInfo = nullptr;
  close();
}

void ShowTimedInfo(const QString& Text, int32_t Duration, int32_t Width, Byte Mode, TPoint Point) {
  if (!FormTimedInfo) FormTimedInfo = new TFormTimedInfo();
  FormTimedInfo->DisplayTime = Duration;
  FormTimedInfo->ShowInfo(Text, nullptr, Point.X, Point.Y, Width, Mode);
}

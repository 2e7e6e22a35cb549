/*
 * Lets the user pick a colour from anywhere on the primary screen. A small floating button opens a
 * full-screen window showing a frozen capture; releasing the mouse there reads the pixel, reports
 * through a callback and closes the window. The button's window takes over the colour, calls its
 * own callback and closes as well. Both windows delete themselves on closing, so the global
 * pointers and the pending callback are guarded by QPointer. ScreenPick_Install hooks both entry
 * functions into the editor.
 */
#include "dialogs/Form_ScreenShot.h"

#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "document/ImageIO.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"

// Each turns null by itself when its window is destroyed, which is how the code below tells
// whether one is open.
QPointer<TForm_ScreenShot> Form_ScreenShot;
QPointer<TForm_PickColor> Form_PickColor;

namespace {

// The pipette of the picker cursor and button: a stem from the tip at the bottom-left corner
// to a bulb, in a square of Size pixels.
QPixmap Pipette(int Size, const QColor& Bulb) {
  QPixmap p(Size, Size);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  // Coordinates are given on a 32 unit grid and scaled: at Size 16 the factor is 0.5 and the tip
  // lies at (0.5, 15).
  const double s = Size / 32.0;
  // A wider white line goes under the black one, leaving a light rim that keeps the stem visible
  // on dark ground.
  g.setPen(QPen(Qt::white, 3 * s));
  g.drawLine(QPointF(1 * s, 30 * s), QPointF(14 * s, 17 * s));
  g.setPen(QPen(Qt::black, 1.5 * s));
  g.drawLine(QPointF(1 * s, 30 * s), QPointF(14 * s, 17 * s));
  g.setBrush(Bulb);
  g.drawEllipse(QPointF(20 * s, 11 * s), 6 * s, 6 * s);
  return p;
}

}  // namespace

// ---- the frozen screen

TForm_ScreenShot::TForm_ScreenShot(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("TForm_ScreenShot"));
  setWindowTitle(QStringLiteral("Screenshot"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Image1 = new QLabel(this);
  Image1->setAlignment(Qt::AlignCenter);
  // The label fills the window and receives the mouse first, so its events are watched through
  // eventFilter.
  Image1->installEventFilter(this);
  layout->addWidget(Image1);
  Picture = std::make_unique<TBitmap>();
  GrabScreen();
}

TForm_ScreenShot::~TForm_ScreenShot() = default;

void TForm_ScreenShot::GrabScreen() {
  // Windows hidden just before must be gone from the screen first.
  QApplication::processEvents();
  // Stays 0 if the click misses the picture.
  PickedColor = 0;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 800, 600);
  Picture->SetPixelFormat(pf24bit);
  ImgIO_CaptureScreen(area.x(), area.y(), area.width(), area.height(), *Picture);
  Image1->setPixmap(QPixmap::fromImage(BitmapToQImage(*Picture)));
  // The hot spot (1, 30) is the tip drawn by Pipette at size 32; change both together.
  Image1->setCursor(QCursor(Pipette(32, Qt::black), 1, 30));
  setGeometry(area);
}

void TForm_ScreenShot::Image1MouseUp(QPoint Point) {
  // The picture is centred in Image1: the frozen pixel shown at Point.
  const int x = Point.x() - (Image1->width() - Picture->Width()) / 2;
  const int y = Point.y() - (Image1->height() - Picture->Height()) / 2;
  if (x >= 0 && y >= 0 && x < Picture->Width() && y < Picture->Height()) {
    // A pf24bit pixel takes three bytes in the order blue, green, red, so x = 10 starts at byte 30
    // and red is p[2].
    const uint8_t* p = Picture->ScanLine(y) + x * 3;
    PickedColor = RGB(p[2], p[1], p[0]);
  }
  // Must come before close(): the receiver still reads PickedColor from this window. It is also
  // called when the click missed the picture.
  if (Callback) Callback(this);
  close();
}

bool TForm_ScreenShot::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Image1 && Event->type() == QEvent::MouseButtonRelease) {
    Image1MouseUp(static_cast<QMouseEvent*>(Event)->position().toPoint());
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

// ---- the picker button

TForm_PickColor::TForm_PickColor(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("TForm_PickColor"));
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  button_picker = new QToolButton(this);
  button_picker->setCheckable(true);
  button_picker->setIcon(QIcon(Pipette(16, Qt::darkGray)));
  button_picker->setToolTip(QStringLiteral("Pick Color from Picture Preview"));
  button_picker->setFixedSize(24, 24);
  layout->addWidget(button_picker);
  setFixedSize(button_picker->size());
  Timer1 = new QTimer(this);
  Timer1->setInterval(1300);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(button_picker, &QToolButton::pressed, this, [this] { button_pickerMouseDown(); });
}

TForm_PickColor::~TForm_PickColor() = default;

void TForm_PickColor::ShowAt(int32_t X, int32_t Y, int32_t ABar) {
  Bar = ABar;
  show();
  raise();
  move(X, Y);
  Timer1->start();
}

// Closes an unused button when the interval runs out; a pressed or checked one is kept, as a pick
// is under way.
void TForm_PickColor::Timer1Timer() {
  if (!button_picker->isChecked() && !button_picker->isDown()) close();
}

void TForm_PickColor::button_pickerMouseDown() {
  // The button's window has to outlive the wait for the click on the frozen screen.
  Timer1->stop();
  button_picker->setChecked(true);
  // The frozen screen may outlive this window, so the callback holds a guarded pointer and does
  // nothing once it is gone.
  QPointer<TForm_PickColor> self(this);
  try {
    ScreenPick_ShowScreenShotForm([self](QObject* Sender) {
      if (self) self->ScreenColorPicked(Sender);
    });
  } catch (const EKavroError& e) {
    // The guard is tested again after the message, since the window can be destroyed while the
    // dialog runs its event loop.
    if (self) button_picker->setChecked(false);
    MessageDlg(e.Message, mtError, {mbOK}, 0);
    if (self) close();
  }
}

void TForm_PickColor::ScreenColorPicked(QObject*) {
  // Reached from Image1MouseUp before that window closes, so Form_ScreenShot is still there to be
  // read.
  if (Form_ScreenShot) PickedColor = Form_ScreenShot->PickedColor;
  if (Callback) Callback(this);
  button_picker->setChecked(false);
  close();
}

void TForm_PickColor::closeEvent(QCloseEvent* Event) {
  Timer1->stop();
  QWidget::closeEvent(Event);
}

// ---- the entries

void ScreenPick_ShowScreenShotForm(const TScreenPickNotify& Callback) {
  // One frozen screen at a time; the old one must not be in the new picture either.
  if (Form_ScreenShot) {
    // A discarded window must not report a colour. It is then deleted at once, because close()
    // would only schedule the deletion and the constructor below captures the screen immediately.
    Form_ScreenShot->Callback = nullptr;
    delete Form_ScreenShot.data();
  }
  auto* form = new TForm_ScreenShot(nullptr);
  Form_ScreenShot = form;
  form->Callback = Callback;
  form->show();
  form->raise();
  form->activateWindow();
}

void ScreenPick_ShowPickColorForm(int32_t X, int32_t Y, int32_t ABar, int32_t Interval, const TScreenPickNotify& Callback) {
  if (Form_PickColor) {
    Form_PickColor->Timer1->stop();
  } else {
    Form_PickColor = new TForm_PickColor(nullptr);
    // Interval applies to a newly made button; an open one is reused with its own interval, and
    // only its callback, place and countdown are renewed.
    Form_PickColor->Timer1->setInterval(Interval);
  }
  Form_PickColor->Callback = Callback;
  Form_PickColor->ShowAt(X, Y, ABar);
}

// Call it before the editor uses either of these two hooks.
void ScreenPick_Install() {
  Editor_ScreenShotFormOpen = [](const TEditorNotify& Callback) { ScreenPick_ShowScreenShotForm(Callback); };
  Editor_PickColorFormOpen = [](int32_t X, int32_t Y, int32_t ABar, int32_t Interval, const TEditorNotify& Callback) {
    ScreenPick_ShowPickColorForm(X, Y, ABar, Interval, Callback);
  };
}

/*
 * Shows a picture in a small popup that closes itself once its width stops changing. ShowPicture
 * sizes and places the window, stores a copy of the picture and restarts the timer; Timer1Timer
 * compares the width with LastWidth and closes the popup when they match. The brush and texture
 * variants differ in the global pointer they clear on closing; their constructors do not set it,
 * so the creator has to.
 */
#include "dialogs/FormSizePreview.h"

#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QVBoxLayout>

#include "KG_Comps/ScreenAdjust.h"
#include "platform/vcl/Bitmap.h"

TFormSizePreview_Brush* FormSizePreview_Brush = nullptr;
TFormSizePreview_Texture* FormSizePreview_Texture = nullptr;

void TSizePreviewView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  constexpr int cell = 8;
  for (int y = 0; y < height(); y += cell)
    for (int x = 0; x < width(); x += cell)
      p.fillRect(x, y, cell, cell, ((x / cell + y / cell) & 1) ? QColor(204, 204, 204) : QColor(255, 255, 255));
  if (Picture.isNull()) return;
  // Fitted and centred, never enlarged.
  QSize s = Picture.size();
  // A 200 x 100 picture in a 115 x 102 view becomes 115 x 57 and is drawn 22 pixels from the top.
  if (s.width() > width() || s.height() > height()) s.scale(size(), Qt::KeepAspectRatio);
  const QRect r((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
  p.drawImage(r, Picture);
}

TFormSizePreview::TFormSizePreview(QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  // Showing the popup must not take the focus from the window being worked in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  resize(115, 102);
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(Panel1);
  auto* pl = new QVBoxLayout(Panel1);
  pl->setContentsMargins(0, 0, 0, 0);
  ImageEnView1 = new TSizePreviewView(Panel1);
  ImageEnView1->setObjectName(QStringLiteral("ImageEnView1"));
  ImageEnView1->setCursor(Qt::PointingHandCursor);
  pl->addWidget(ImageEnView1);
  Timer1 = new QTimer(this);
  Timer1->setInterval(1500);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect g = screen->geometry();
    move(g.center() - rect().center());
  }
}

TFormSizePreview::~TFormSizePreview() = default;

void TFormSizePreview::FormCreate() {
  ScreenAdjust_ApplyColors(this);
  ScreenAdjust_ApplyFont(this, true, false);
  LastWidth = width();
  DoCreate();
}

void TFormSizePreview::ShowPicture(const TBitmap& Bitmap, int32_t X, int32_t Y, int32_t Size, int32_t Mode,
                                   bool TimerOn, int32_t Interval) {
  BeforeShowPicture();
  if (!isVisible()) show();
  resize(Size, Size);
  if (Mode == 0)
    move(X, Y);
  else if (Mode == 1)
    move(X - Size, Y - Size);
  // The deep copy frees Picture from the bitmap's memory, so the caller may change or free Bitmap
  // afterwards.
  ImageEnView1->Picture = Bitmap.Empty() ? QImage() : const_cast<TBitmap&>(Bitmap).WrapQImage().copy();
  ImageEnView1->update();
  // Each call starts the interval afresh; with TimerOn false the popup stays until something else
  // closes it.
  Timer1->stop();
  Timer1->setInterval(Interval);
  if (TimerOn) Timer1->start();
  AfterShowPicture();
}

// The timer repeats. If LastWidth is 115 and the popup is now 60 wide, the first tick records 60
// and the second closes it, so an interval of 1500 ms gives about 3 seconds.
void TFormSizePreview::Timer1Timer() {
  if (width() == LastWidth) {
    Timer1->stop();
    close();
    return;
  }
  LastWidth = width();
}

void TFormSizePreview::closeEvent(QCloseEvent* Event) {
  QWidget::closeEvent(Event);
  // Closing frees the popup; the next preview makes a new one.
  DoDestroy();
  // Deferred, because the close event is still being handled by this object.
  deleteLater();
}

TFormSizePreview_Brush::TFormSizePreview_Brush(QWidget* Parent) : TFormSizePreview(Parent) {
  setObjectName(QStringLiteral("FormSizePreview_Brush"));
  FormCreate();
}

// Covers deletion without a close event, such as by the parent; the base destructor could not
// reach this override.
TFormSizePreview_Brush::~TFormSizePreview_Brush() { DoDestroy(); }

void TFormSizePreview_Brush::DoDestroy() {
  if (FormSizePreview_Brush == this) FormSizePreview_Brush = nullptr;
}

TFormSizePreview_Texture::TFormSizePreview_Texture(QWidget* Parent) : TFormSizePreview(Parent) {
  setObjectName(QStringLiteral("FormSizePreview_Texture"));
  FormCreate();
}

TFormSizePreview_Texture::~TFormSizePreview_Texture() { DoDestroy(); }

void TFormSizePreview_Texture::DoDestroy() {
  // The comparison keeps a popup that is freed late from clearing the pointer to its successor.
  if (FormSizePreview_Texture == this) FormSizePreview_Texture = nullptr;
}

/*
 * Shows a bitmap the widget owns and passes mouse input on to whichever callbacks are set.
 * SetPicture repaints at once, while drawing through Canvas() needs an update() from the caller to
 * show. Each press, move and release stores the held buttons before its callback runs, so
 * EventButtons() is already current inside it.
 */
#include "mainwindow/CanvasImage.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>

#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Canvas.h"

TCanvasImage::TCanvasImage(QWidget* Parent) : QWidget(Parent), FPicture(std::make_unique<TBitmap>()) {
  FPicture->SetPixelFormat(pf24bit);
  // Without tracking, Qt sends moves only while a button is down, and OnMouseMove would miss plain
  // hovering.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The picture covers what it shows; the area beyond it shows the parent's background.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Defined here because the header only forward-declares TBitmap, and unique_ptr needs the full
// type to delete it.
TCanvasImage::~TCanvasImage() = default;

TCanvas& TCanvasImage::Canvas() { return FPicture->Canvas(); }

void TCanvasImage::SetPicture(const TBitmap& Source) {
  FPicture->Assign(Source);
  update();
}

void TCanvasImage::paintEvent(QPaintEvent*) {
  if (FPicture->Empty()) return;
  QPainter p(this);
  p.drawImage(0, 0, FPicture->WrapQImage());
}

void TCanvasImage::mousePressEvent(QMouseEvent* Event) {
  FButtons = Event->buttons();
  const QPoint pt = Event->position().toPoint();
  if (OnMouseDown) OnMouseDown(Event->button(), Event->modifiers(), pt.x(), pt.y());
}

void TCanvasImage::mouseMoveEvent(QMouseEvent* Event) {
  FButtons = Event->buttons();
  const QPoint pt = Event->position().toPoint();
  if (OnMouseMove) OnMouseMove(Event->modifiers(), pt.x(), pt.y());
}

void TCanvasImage::mouseReleaseEvent(QMouseEvent* Event) {
  FButtons = Event->buttons();
  const QPoint pt = Event->position().toPoint();
  if (OnMouseUp) OnMouseUp(Event->button(), Event->modifiers(), pt.x(), pt.y());
}

void TCanvasImage::mouseDoubleClickEvent(QMouseEvent* Event) { mousePressEvent(Event); }

void TCanvasImage::wheelEvent(QWheelEvent* Event) {
  const QPoint d = Event->angleDelta();
  // A diagonal turn counts as vertical; its sideways part is dropped.
  const bool horizontal = d.y() == 0 && d.x() != 0;
  const int32_t delta = horizontal ? d.x() : d.y();
  if (OnWheel && OnWheel(delta, horizontal, Event->modifiers(), Event->position().toPoint()))
    Event->accept();
  else
    QWidget::wheelEvent(Event);
}

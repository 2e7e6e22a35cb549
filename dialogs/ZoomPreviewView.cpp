/*
 * Draws a picture scaled by a percentage inside a scrollable viewport and converts the program's
 * bitmaps into images for display. The scroll bars hold the position: dragging, outside calls and
 * range changes all move them, and painting reads their values back as the picture's offset.
 * Whatever changes the picture, the zoom or the viewport size must therefore recompute the bar
 * ranges. A shared flag marks scrolling done by code, so that OnScrolled stays quiet for it.
 */
#include "dialogs/ZoomPreviewView.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <cmath>

#include "platform/imaging/IEBitmap.h"

QImage IEBitmapToQImage(const TIEBitmap& Picture) {
  if (Picture.Empty()) return {};
  const int32_t w = Picture.Width(), h = Picture.Height();
  QImage image(w, h, Picture.HasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int32_t y = 0; y < h; ++y) {
    // Source pixels take three bytes in blue, green, red order, so pixel x starts at 3 * x; alpha
    // comes from a separate plane.
    const uint8_t* src = Picture.ScanLine(y);
    const uint8_t* alpha = Picture.HasAlphaChannel() ? Picture.AlphaLine(y) : nullptr;
    auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int32_t x = 0; x < w; ++x)
      dst[x] = qRgba(src[3 * x + 2], src[3 * x + 1], src[3 * x], alpha ? alpha[x] : 255);
  }
  return image;
}

TZoomPreviewView::TZoomPreviewView(QWidget* Parent) : QAbstractScrollArea(Parent) {
  viewport()->setCursor(Qt::OpenHandCursor);
}

void TZoomPreviewView::SetPicture(const QImage& Picture) {
  FPicture = Picture;
  UpdateScrollBars();
  viewport()->update();
}

void TZoomPreviewView::SetZoom(double Zoom) {
  Zoom = std::clamp(Zoom, 1.0, 3200.0);
  // Repeated factors of 1.25 leave rounding residue. Snapping 99.9999 to 100 keeps Smooth() from
  // filtering a picture meant to appear pixel for pixel.
  if (std::nearbyint(Zoom) == 100) Zoom = 100;
  if (Zoom == FZoom) return;
  FZoom = Zoom;
  UpdateScrollBars();
  viewport()->update();
}

QPoint TZoomPreviewView::ScrollPosition() const {
  return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void TZoomPreviewView::SetScrollPosition(QPoint Position) {
  // Each setValue may reach scrollContentsBy at once, so the flag has to cover both calls.
  FSettingScroll = true;
  horizontalScrollBar()->setValue(Position.x());
  verticalScrollBar()->setValue(Position.y());
  FSettingScroll = false;
}

void TZoomPreviewView::UpdateScrollBars() {
  // Rounding up keeps a partly covered last pixel reachable: 101 pixels at 50 % give 51, and a
  // view 40 wide then gets the range 0 to 11.
  const QSize shown(int(std::ceil(FPicture.width() * FZoom / 100)), int(std::ceil(FPicture.height() * FZoom / 100)));
  const QSize area = viewport()->size();
  // Shrinking a range can clamp the current value and so scroll the view, which must not count as
  // the user's scrolling.
  FSettingScroll = true;
  horizontalScrollBar()->setRange(0, std::max(0, shown.width() - area.width()));
  verticalScrollBar()->setRange(0, std::max(0, shown.height() - area.height()));
  horizontalScrollBar()->setPageStep(area.width());
  verticalScrollBar()->setPageStep(area.height());
  FSettingScroll = false;
}

void TZoomPreviewView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().window());
  if (FPicture.isNull()) return;
  const QSizeF shown(FPicture.width() * FZoom / 100, FPicture.height() * FZoom / 100);
  const QSize area = viewport()->size();
  // A picture smaller than the view sits in its centre.
  const double x = shown.width() < area.width() ? (area.width() - shown.width()) / 2 : -horizontalScrollBar()->value();
  const double y = shown.height() < area.height() ? (area.height() - shown.height()) / 2 : -verticalScrollBar()->value();
  const QRectF target(QPointF(x, y), shown);
  constexpr int Square = 8;
  painter.save();
  painter.setClipRect(target);
  // Squares are counted from the picture's corner, so the pattern moves along with it. An offset
  // of 8 in the top row is column 1, hence grey.
  for (int cy = int(target.top()); cy < target.bottom(); cy += Square)
    for (int cx = int(target.left()); cx < target.right(); cx += Square)
      painter.fillRect(cx, cy, Square, Square,
                       ((cx - int(target.left())) / Square + (cy - int(target.top())) / Square) % 2 ? QColor(204, 204, 204)
                                                                                                  : Qt::white);
  painter.restore();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, Smooth());
  painter.drawImage(target, FPicture);
}

void TZoomPreviewView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  UpdateScrollBars();
}

void TZoomPreviewView::wheelEvent(QWheelEvent* Event) {
  const int steps = Event->angleDelta().y() / 120;
  if (steps == 0 || FPicture.isNull()) return;
  SetZoom(FZoom * std::pow(1.25, steps));
  if (OnZoomChanged) OnZoomChanged(this);
  Event->accept();
}

void TZoomPreviewView::mousePressEvent(QMouseEvent* Event) { FDragFrom = Event->position().toPoint(); }

void TZoomPreviewView::mouseMoveEvent(QMouseEvent* Event) {
  if (!(Event->buttons() & Qt::LeftButton)) return;
  const QPoint now = Event->position().toPoint();
  const QPoint d = now - FDragFrom;
  // Moving the start point along makes each event scroll by its own step only.
  FDragFrom = now;
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
  verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
}

// Setting a bar lands here, so a diagonal drag can report twice, once per bar.
void TZoomPreviewView::scrollContentsBy(int, int) {
  viewport()->update();
  if (!FSettingScroll && OnScrolled) OnScrolled(this);
}

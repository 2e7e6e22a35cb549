/*
 * An application-wide event filter turns mouse events into a remembered position, clamped to the
 * confinement rectangle, which other threads read under one mutex. Setting the position or the
 * confinement goes through the same clamp, so the kept position follows the same limits. The mouse
 * capture lies outside that mutex and belongs to the GUI thread. The rubber bands are separate:
 * they draw outlines on a canvas with a temporary pen mode.
 */
#include "platform/win/Pointer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <mutex>

namespace {

// Guards the position and the confinement, not CaptureWidget. It is not recursive, so no function
// here may call another that locks it while holding it.
std::mutex PointerLock;
QPoint LastPos;
bool HasPos = false;
bool Clipped = false;
QRect ClipRect;
// A QPointer, so a captured widget that is destroyed simply ends the capture.
QPointer<QWidget> CaptureWidget;
class TPointerFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // While a widget has the mouse, only its own events tell where the pointer is (Qt also makes
    // up moves for other windows, e.g. when one appears under the pointer).
    if (CaptureWidget && Watched != CaptureWidget.data()) return false;
    switch (Event->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        const QPoint p = static_cast<QMouseEvent*>(Event)->globalPosition().toPoint();
        // Clamped before the lock is taken, because Pointer_Clamp takes the same mutex.
        const QPoint c = Pointer_Clamp(p);
        {
          std::lock_guard<std::mutex> g(PointerLock);
          LastPos = c;
          HasPos = true;
        }
        // A real pointer that left the confinement is put back on its edge.
        if (c != p && Event->spontaneous()) QCursor::setPos(c);
        break;
      }
      default:
        break;
    }
    // The event is only observed; returning true would keep it from its receiver.
    return false;
  }
};

TPointerFilter* Filter = nullptr;

}  // namespace

void Pointer_InstallFilter() {
  if (Filter || !QCoreApplication::instance()) return;
  Filter = new TPointerFilter(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(Filter);
}

QPoint Pointer_GetCursorPos() {
  std::lock_guard<std::mutex> g(PointerLock);
  // Until a first event or a set position there is nothing kept, so Qt is asked.
  if (!HasPos) return QCursor::pos();
  return LastPos;
}

void Pointer_SetCursorPos(QPoint ScreenPos) {
  const QPoint c = Pointer_Clamp(ScreenPos);
  std::lock_guard<std::mutex> g(PointerLock);
  LastPos = c;
  HasPos = true;
}

void Pointer_ClipCursor(const QRect* Rect) {
  {
    std::lock_guard<std::mutex> g(PointerLock);
    Clipped = Rect != nullptr;
    if (Rect) ClipRect = *Rect;
  }
  // Pulls the kept position into the new rectangle at once, without waiting for a mouse event. It
  // stands outside the block above because both calls lock the mutex themselves.
  if (Rect) Pointer_SetCursorPos(Pointer_GetCursorPos());
}

bool Pointer_IsClipped() {
  std::lock_guard<std::mutex> g(PointerLock);
  return Clipped;
}

QPoint Pointer_Clamp(QPoint p) {
  std::lock_guard<std::mutex> g(PointerLock);
  // An empty rectangle confines nothing; its right edge lies left of its left edge, and std::clamp
  // needs ordered limits.
  if (!Clipped || ClipRect.isEmpty()) return p;
  // QRect's right and bottom are the last pixels inside: for left 10, top 10, width 100, height 50
  // the point (200, 5) becomes (109, 10).
  return {std::clamp(p.x(), ClipRect.left(), ClipRect.right()), std::clamp(p.y(), ClipRect.top(), ClipRect.bottom())};
}

void Pointer_SetCapture(QWidget* Widget) {
  if (CaptureWidget == Widget) return;
  // The former holder must give up its grab before the new one takes it. A null Widget therefore
  // just releases.
  Pointer_ReleaseCapture();
  CaptureWidget = Widget;
  // Only a shown widget can take the window system's grab; the event routing is Qt's own anyway
  // while a button is held.
  if (Widget && Widget->isVisible()) Widget->grabMouse();
}

void Pointer_ReleaseCapture() {
  if (CaptureWidget && CaptureWidget->isVisible()) CaptureWidget->releaseMouse();
  CaptureWidget = nullptr;
}

QWidget* Pointer_Captured() { return CaptureWidget; }

namespace {

// Callers put back only the pen mode; colour, width and the clear brush stay on the canvas. The
// clear brush keeps an ellipse an outline.
void UsePen(TCanvas& Canvas, const TRubberPen& Pen) {
  Canvas.Pen.Mode = Pen.Mode;
  Canvas.Pen.Color = Pen.Color;
  Canvas.Pen.Width = std::max(1, Pen.Width);
  Canvas.Brush.Style = bsClear;
}

}  // namespace

void RubberBand_Polygon(TCanvas& Canvas, const TRubberPen& Pen, const std::vector<TPoint>& Points) {
  if (Points.empty()) return;
  const TPenMode mode = Canvas.Pen.Mode;
  UsePen(Canvas, Pen);
  // The first point is repeated at the end so that one polyline draws the closing edge too.
  std::vector<TPoint> closed = Points;
  closed.push_back(Points.front());
  Canvas.Polyline(closed);
  Canvas.Pen.Mode = mode;
}

void RubberBand_Frame(TCanvas& Canvas, const TRubberPen& Pen, TPoint A, TPoint B) {
  // A and B are any two opposite corners: (0, 0) and (10, 5) give (0, 0), (10, 0), (10, 5), (0,
  // 5).
  RubberBand_Polygon(Canvas, Pen, {A, {B.X, A.Y}, B, {A.X, B.Y}});
}

void RubberBand_Ellipse(TCanvas& Canvas, const TRubberPen& Pen, const TRect& Box) {
  const TPenMode mode = Canvas.Pen.Mode;
  UsePen(Canvas, Pen);
  Canvas.Ellipse(Box);
  Canvas.Pen.Mode = mode;
}

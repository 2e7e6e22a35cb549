/*
 * Keeps a picture with two-point objects over it and lets the user drag their end points. The
 * child widget paints from the view's state and passes mouse events on to MouseDown, MouseMove and
 * MouseUp, which work without it. A press picks a grip and stores it in DragObject and DragPoint;
 * moves and the release then change that point through SetObjPoint, which asks for a repaint, and
 * report the change. Both drag fields are -1 while nothing is held.
 */
#include "platform/imaging/ImageEnVect.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>
#include <cstdlib>

#include "platform/vcl/Bitmap.h"
#include "platform/vcl/SystemColors.h"

namespace {
class TImageEnVectWidget : public QWidget {
 public:
  // Without mouse tracking, Qt sends move events just while a button is down, which is all that
  // dragging needs.
  TImageEnVectWidget(TImageEnVect& view, QWidget* parent) : QWidget(parent), View(view) { setMouseTracking(false); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (!View.Picture().Empty()) painter.drawImage(0, 0, BitmapToQImage(View.Picture()));
    const int g = View.GripSize;
    for (int32_t i = 0; i < View.ObjectsCount(); ++i) {
      const TPoint a = View.ObjPoint(i, 0), b = View.ObjPoint(i, 1);
      painter.setPen(TColorToQColor(View.ObjPenColor(i)));
      painter.drawLine(a.X, a.Y, b.X, b.Y);
      painter.setPen(Qt::black);
      painter.setBrush(Qt::white);
      for (TPoint p : {a, b}) painter.drawRect(p.X - g, p.Y - g, 2 * g, 2 * g);
    }
  }
  void mousePressEvent(QMouseEvent* e) override { View.MouseDown(Point(int32_t(e->position().x()), int32_t(e->position().y()))); }
  void mouseMoveEvent(QMouseEvent* e) override { View.MouseMove(Point(int32_t(e->position().x()), int32_t(e->position().y()))); }
  void mouseReleaseEvent(QMouseEvent* e) override { View.MouseUp(Point(int32_t(e->position().x()), int32_t(e->position().y()))); }

 private:
  TImageEnVect& View;
};
}  // namespace

// A child of the parent too, so that the window that holds the view frees it with its widget.
TImageEnVect::TImageEnVect(QWidget* parent)
    : QObject(parent), FPicture(std::make_unique<TBitmap>()), FWidget(new TImageEnVectWidget(*this, parent)) {}

// The widget may already have been deleted by its parent; the QPointer is then null and the delete
// does nothing.
TImageEnVect::~TImageEnVect() { delete FWidget.data(); }

QWidget* TImageEnVect::Widget() const { return FWidget.data(); }
int32_t TImageEnVect::Width() const { return FWidget ? FWidget->width() : 0; }
int32_t TImageEnVect::Height() const { return FWidget ? FWidget->height() : 0; }
void TImageEnVect::SetBounds(int32_t width, int32_t height) {
  if (FWidget) FWidget->resize(width, height);
}

int32_t TImageEnVect::AddNewObject(int32_t kind, TPoint first, TPoint second, TColor penColor) {
  Objects.push_back({kind, {first, second}, penColor});
  Update();
  return ObjectsCount() - 1;
}

// Indexes are checked here and in SetObjPoint, so a stale index reads as (0, 0) or is ignored.
TPoint TImageEnVect::ObjPoint(int32_t object, int32_t point) const {
  if (object < 0 || object >= ObjectsCount() || point < 0 || point > 1) return {};
  return Objects[size_t(object)].Points[point];
}

void TImageEnVect::SetObjPoint(int32_t object, int32_t point, TPoint value) {
  if (object < 0 || object >= ObjectsCount() || point < 0 || point > 1) return;
  Objects[size_t(object)].Points[point] = value;
  Update();
}

TColor TImageEnVect::ObjPenColor(int32_t object) const {
  return object >= 0 && object < ObjectsCount() ? Objects[size_t(object)].PenColor : clBlack;
}

void TImageEnVect::SetPicture(const TBitmap& picture) {
  FPicture->Assign(picture);
  Update();
}

void TImageEnVect::Update() {
  if (FWidget) FWidget->update();
}

void TImageEnVect::MouseDown(TPoint p) {
  DragObject = DragPoint = -1;
  if (!(MouseInteractVt & miObjectSelect)) return;
  // The grip under the mouse, the last object's first.
  for (int32_t i = ObjectsCount() - 1; i >= 0 && DragObject < 0; --i)
    for (int32_t k = 0; k < 2; ++k) {
      const TPoint q = Objects[size_t(i)].Points[k];
      // The hit area matches the painted square: with GripSize 5 and a point at (100, 100), a
      // press at (105, 96) takes hold and one at (106, 100) does not.
      if (std::abs(q.X - p.X) <= GripSize && std::abs(q.Y - p.Y) <= GripSize) {
        DragObject = i;
        DragPoint = k;
        break;
      }
    }
  if (DragObject >= 0 && OnSelectObject) OnSelectObject();
}

void TImageEnVect::MouseMove(TPoint p) {
  if (DragObject < 0) return;
  SetObjPoint(DragObject, DragPoint, p);
  if (OnVectorialChanged) OnVectorialChanged();
}

void TImageEnVect::MouseUp(TPoint p) {
  // The release position is applied as a last move, so OnVectorialChanged is called even if the
  // mouse did not move.
  if (DragObject >= 0) MouseMove(p);
  DragObject = DragPoint = -1;
}

#pragma once
// A picture view with vector objects on top, in the shape the gradient preview needs: line
// objects whose two end points the user drags, a grip size, a changed event, a picture that the
// owner replaces, and a repaint. The on-screen part is a widget owned by the view (or by the
// widget parent given), so code without widgets can hold the view through this header.
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/Types.h"

class QWidget;
class TBitmap;

// Mouse interaction with the vector objects: selecting and editing them.
constexpr uint32_t miObjectSelect = 128;
// Object kinds.
constexpr int32_t iekLINE = 1;

class TImageEnVect : public QObject {
 public:
  explicit TImageEnVect(QWidget* parent = nullptr);
  ~TImageEnVect() override;

  QWidget* Widget() const;
  int32_t Width() const;
  int32_t Height() const;
  void SetBounds(int32_t width, int32_t height);

  int32_t GripSize = 5;
  uint32_t MouseInteractVt = 0;
  // Called after the user moved an object's point.
  std::function<void()> OnVectorialChanged;
  // Called when a press takes hold of an object's point.
  std::function<void()> OnSelectObject;

  int32_t ObjectsCount() const { return int32_t(Objects.size()); }
  // A new object; its index.
  int32_t AddNewObject(int32_t kind, TPoint first, TPoint second, TColor penColor);
  // Point 0 or 1 of an object; (0, 0) for an object or point that does not exist.
  TPoint ObjPoint(int32_t object, int32_t point) const;
  void SetObjPoint(int32_t object, int32_t point, TPoint value);
  TColor ObjPenColor(int32_t object) const;

  // The picture under the objects (a copy is kept).
  void SetPicture(const TBitmap& picture);
  const TBitmap& Picture() const { return *FPicture; }
  void Update();

  // Mouse handling in view coordinates (the widget's handlers, and tests without a display).
  void MouseDown(TPoint p);
  void MouseMove(TPoint p);
  void MouseUp(TPoint p);

 private:
  struct TVectObject {
    int32_t Kind;
    TPoint Points[2];
    TColor PenColor;
  };
  std::vector<TVectObject> Objects;
  std::unique_ptr<TBitmap> FPicture;
  QPointer<QWidget> FWidget;
  int32_t DragObject = -1;
  int32_t DragPoint = -1;
};

#pragma once
// The picture control of the main window's canvas (Image1): shows a 24-bit picture at its top-left
// corner, offers that picture's canvas for overlays drawn on top, and reports the mouse.
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/vcl/Types.h"

class TBitmap;
class TCanvas;

class TCanvasImage : public QWidget {
  Q_OBJECT
 public:
  explicit TCanvasImage(QWidget* Parent = nullptr);
  ~TCanvasImage() override;

  // The shown picture; drawing on Canvas() changes what is shown at the next paint.
  TBitmap& Picture() { return *FPicture; }
  TCanvas& Canvas();
  // The picture takes a copy of Source and is repainted.
  void SetPicture(const TBitmap& Source);

  // Mouse events in client pixels; an empty event is detached (the brush stroke detaches the
  // move event while it samples the pointer itself).
  std::function<void(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y)> OnMouseDown;
  std::function<void(Qt::KeyboardModifiers Shift, int32_t X, int32_t Y)> OnMouseMove;
  std::function<void(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y)> OnMouseUp;
  // The wheel over the canvas (Delta in eighths of a degree, positive away from the user); true
  // when it was used.
  std::function<bool(int32_t Delta, bool Horizontal, Qt::KeyboardModifiers Keys, QPoint Client)> OnWheel;
  // The buttons held during the event being reported (after a release: without its button).
  Qt::MouseButtons EventButtons() const { return FButtons; }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  // A second press in quick succession is a press like any other (the polygon tools count them).
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

 private:
  std::unique_ptr<TBitmap> FPicture;
  Qt::MouseButtons FButtons;
};

#pragma once
// A hue-saturation-value colour box: hue across, saturation down the main area, brightness in the
// bar on its right. Dragging with the left button moves the chosen colour.
#include <QtWidgets/QWidget>

#include <functional>

#include "platform/vcl/Types.h"

class THSVColorBox : public QWidget {
  Q_OBJECT
 public:
  explicit THSVColorBox(QWidget* Parent = nullptr);
  TColor Color() const;
  void SetColor(TColor Value);
  // The colour under a point of the box (the brightness bar keeps hue and saturation).
  TColor ColorAt(QPoint P) const;

  // The user moved the colour (SetColor does not fire it).
  std::function<void()> OnChange;
  std::function<void(Qt::MouseButtons Buttons)> OnMouseMove;
  std::function<void(Qt::MouseButton Button, QPoint Global)> OnMouseUp;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  QRect HueArea() const;
  QRect ValueBar() const;
  void Take(QPoint P);
  int FHue = 0, FSat = 0, FVal = 0;
  // The colour as set: hue, saturation and value are coarser than 8-bit channels.
  TColor FColor = 0;
};

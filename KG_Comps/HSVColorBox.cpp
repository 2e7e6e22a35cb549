/*
 * Shows a colour as hue, saturation and value and lets the mouse pick another. A press or drag
 * goes through Take, which asks ColorAt for the colour under the pointer and hands it to SetColor,
 * so the stored colour and its three components change together before OnChange runs. Painting and
 * picking share the same rectangles and scaling, so a change to one formula needs the same change
 * in the other.
 */
#include "KG_Comps/HSVColorBox.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>

#include "platform/vcl/SystemColors.h"

THSVColorBox::THSVColorBox(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("HSVBox1"));
  setMinimumSize(40, 30);
  setCursor(Qt::CrossCursor);
}

QRect THSVColorBox::HueArea() const { return QRect(0, 0, std::max(1, width() - 10), height()); }
QRect THSVColorBox::ValueBar() const { return QRect(width() - 8, 0, 8, height()); }

TColor THSVColorBox::Color() const { return FColor; }

void THSVColorBox::SetColor(TColor Value) {
  FColor = Value;
  const QColor c = TColorToQColor(Value);
  // QColor reports hue -1 for greys; 0 keeps the value valid for fromHsv and for the marker's
  // position.
  FHue = std::max(0, c.hsvHue());
  FSat = c.hsvSaturation();
  FVal = c.value();
  update();
}

TColor THSVColorBox::ColorAt(QPoint P) const {
  const QRect a = HueArea();
  if (P.x() >= ValueBar().left()) {
    // In a box 101 high, y 50 gives 255 - 127 = 128. The clamp covers drags that leave the box.
    const int v = std::clamp(255 - P.y() * 255 / std::max(1, height() - 1), 0, 255);
    return QColorToTColor(QColor::fromHsv(FHue, FSat, v));
  }
  const int h = std::clamp(P.x() * 359 / std::max(1, a.width() - 1), 0, 359);
  const int s = std::clamp(255 - P.y() * 255 / std::max(1, a.height() - 1), 0, 255);
  // With value 0 the whole area would give black, so a pick that starts from black uses full
  // brightness.
  return QColorToTColor(QColor::fromHsv(h, s, FVal == 0 ? 255 : FVal));
}

void THSVColorBox::Take(QPoint P) {
  SetColor(ColorAt(P));
  if (OnChange) OnChange();
}

void THSVColorBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect a = HueArea();
  QImage box(a.size(), QImage::Format_RGB32);
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      box.setPixel(x, y, QColor::fromHsv(x * 359 / std::max(1, a.width() - 1), 255 - y * 255 / std::max(1, a.height() - 1),
                                         FVal == 0 ? 255 : FVal).rgb());
  p.drawImage(a.topLeft(), box);
  const QRect v = ValueBar();
  QLinearGradient g(v.topLeft(), v.bottomLeft());
  g.setColorAt(0, QColor::fromHsv(FHue, FSat, 255));
  g.setColorAt(1, Qt::black);
  p.fillRect(v, g);
  p.setPen(Qt::white);
  p.drawEllipse(QPoint(FHue * (a.width() - 1) / 359, (255 - FSat) * (a.height() - 1) / 255), 3, 3);
}

void THSVColorBox::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) Take(Event->position().toPoint());
  if (OnMouseMove) OnMouseMove(Event->buttons());
}

void THSVColorBox::mouseMoveEvent(QMouseEvent* Event) {
  if (Event->buttons() & Qt::LeftButton) Take(Event->position().toPoint());
  if (OnMouseMove) OnMouseMove(Event->buttons());
}

void THSVColorBox::mouseReleaseEvent(QMouseEvent* Event) {
  if (OnMouseUp) OnMouseUp(Event->button(), Event->globalPosition().toPoint());
}

/*
 * Draws a ruler from four stored values: each setter stores one and asks for a repaint, and
 * paintEvent works out the ticks anew. Ticks grow from the edge at depth - 1, and the orientation
 * swaps the axes.
 */
#include "platform/imaging/RulerBox.h"

#include <QtGui/QPainter>

#include <cmath>

TRulerBox::TRulerBox(Qt::Orientation Orientation, QWidget* Parent) : QWidget(Parent), FOrientation(Orientation) {
  // Qt then does not clear the background, so paintEvent must fill the whole rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TRulerBox::SetDotPerUnit(double Value) {
  FDotPerUnit = Value;
  update();
}

void TRulerBox::SetLabelFreq(double Value) {
  FLabelFreq = Value;
  update();
}

void TRulerBox::SetFrequency(double Value) {
  FFrequency = Value;
  update();
}

void TRulerBox::SetViewPos(double Value) {
  FViewPos = Value;
  update();
}

void TRulerBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  p.fillRect(rect(), pal.color(QPalette::Button));
  p.setPen(pal.color(QPalette::ButtonText));
  const bool horz = FOrientation == Qt::Horizontal;
  const int length = horz ? width() : height(), depth = horz ? height() : width();
  p.drawLine(horz ? QLine(0, depth - 1, length, depth - 1) : QLine(depth - 1, 0, depth - 1, length));
  // Unusable settings draw the bare ruler rather than loop without end.
  if (!(FDotPerUnit > 0) || !(FFrequency > 0) || !(FLabelFreq > 0) || length / (FFrequency * FDotPerUnit) > 10000)
    return;
  QFont f = font();
  f.setPixelSize(std::max(7, depth / 2 - 1));
  p.setFont(f);
  const double end = FViewPos + length / FDotPerUnit;
  // Starts at or before the visible edge: ViewPos 25 and Frequency 10 give k = 2, unit 20, so a
  // label begun off screen still shows its end. Multiplying k avoids summed rounding errors.
  for (double k = std::floor(FViewPos / FFrequency); k * FFrequency <= end; k += 1) {
    const double unit = k * FFrequency;
    const int at = int(std::lround((unit - FViewPos) * FDotPerUnit));
    const double labels = unit / FLabelFreq;
    // The tolerance absorbs rounding in fractional steps, such as 0.3 / 0.1.
    const bool label = std::fabs(labels - std::round(labels)) < 1e-6;
    const int tick = label ? depth - 2 : depth / 4;
    if (horz)
      p.drawLine(at, depth - 1 - tick, at, depth - 1);
    else
      p.drawLine(depth - 1 - tick, at, depth - 1, at);
    if (!label) continue;
    const QString text = QString::number(unit, 'g', 6);
    if (horz) {
      p.drawText(at + 2, f.pixelSize() + 1, text);
    } else {
      p.save();
      p.translate(f.pixelSize() + 1, at - 2);
      p.rotate(-90);
      p.drawText(0, 0, text);
      p.restore();
    }
  }
}

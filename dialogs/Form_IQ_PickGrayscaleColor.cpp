/*
 * Draws a strip of greys and turns a press or a left-button drag on it into an index from 0
 * (white) to 255 (black). The mouse handlers go through SetItemIndex, which limits the value and
 * asks for a repaint; the dialog puts the bar above an Ok button.
 */
#include "dialogs/Form_IQ_PickGrayscaleColor.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

TGrayGradientBar::TGrayGradientBar(QWidget* parent) : QWidget(parent) { setFixedSize(40, 256); }

void TGrayGradientBar::SetItemIndex(int32_t value) {
  // A drag may leave the bar, so the row can be negative or beyond the last one; the clamp turns y
  // = -20 into 0.
  FItemIndex = std::clamp(value, 0, 255);
  update();
}

void TGrayGradientBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (int y = 0; y < height(); ++y) {
    const int index = y * 255 / std::max(1, height() - 1);
    p.setPen(QColor(255 - index, 255 - index, 255 - index));
    p.drawLine(0, y, width() - 1, y);
  }
  const int y = FItemIndex * std::max(1, height() - 1) / 255;
  p.setPen(Qt::red);
  p.drawLine(0, y, width() - 1, y);
}

void TGrayGradientBar::mousePressEvent(QMouseEvent* event) {
  SetItemIndex(int32_t(event->position().y()) * 255 / std::max(1, height() - 1));
}

void TGrayGradientBar::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) mousePressEvent(event);
}

TForm_IQ_PickGrayscaleColor::TForm_IQ_PickGrayscaleColor() : TQueryForm(nullptr) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  IEGradientBar1 = new TGrayGradientBar(this);
  Button_Ok = AddModalButton(QStringLiteral("Ok"), 1);
  auto* v = new QVBoxLayout(this);
  v->addWidget(IEGradientBar1, 0, Qt::AlignHCenter);
  v->addWidget(Button_Ok);
  adjustSize();
  // Centred on the screen, as designed.
  if (const QScreen* s = screen()) move(s->geometry().center() - rect().center());
}

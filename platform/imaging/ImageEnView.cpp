/*
 * Paints a stack of layers, scaled together to fit the widget, over the background colour. Layer 0
 * sets the scale and the origin; the others are placed relative to it. The IO object is attached
 * in the constructor, so that what it reads arrives in Layers.
 */
#include "platform/imaging/ImageEnView.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <algorithm>

#include "platform/imaging/ImageEnIO.h"

TImageEnView::TImageEnView(QWidget* Parent) : QWidget(Parent), FIO(std::make_unique<TImageEnIO>()) {
  FIO->AttachedView(this);
}

TImageEnView::~TImageEnView() = default;

TImageEnIO& TImageEnView::IO() { return *FIO; }

void TImageEnView::SetPicture(const TIEBitmap& Picture) {
  Layers.clear();
  Layers.push_back(TIELayer{Picture, 0, 0, QString(), 255, true});
  update();
}

void TImageEnView::Clear() {
  Layers.clear();
  update();
}

void TImageEnView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Background);
  // The scale divides by layer 0's size, so without a base picture nothing but the background is
  // drawn.
  if (Layers.empty() || Layers[0].Bitmap.Empty()) return;
  const TIEBitmap& base = Layers[0].Bitmap;
  // Fitted: the whole of layer 0 inside the widget, never enlarged.
  const double scale = std::min({1.0, double(width()) / base.Width(), double(height()) / base.Height()});
  // Centres the picture: 400 x 200 in a 200 x 200 widget gets scale 0.5, ox 0 and oy 50.
  const double ox = (width() - base.Width() * scale) / 2, oy = (height() - base.Height() * scale) / 2;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  for (const TIELayer& l : Layers) {
    if (!l.Visible || l.Bitmap.Empty()) continue;
    QImage img(l.Bitmap.Width(), l.Bitmap.Height(), QImage::Format_ARGB32);
    for (int32_t y = 0; y < l.Bitmap.Height(); ++y) {
      const uint8_t* s = l.Bitmap.ScanLine(y);
      const uint8_t* a = l.Bitmap.HasAlphaChannel() ? l.Bitmap.AlphaLine(y) : nullptr;
      auto* d = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int32_t x = 0; x < l.Bitmap.Width(); ++x) d[x] = qRgba(s[3 * x + 2], s[3 * x + 1], s[3 * x], a ? a[x] : 255);
    }
    p.setOpacity(std::clamp(l.Transparency, 0, 255) / 255.0);
    p.drawImage(QRectF(ox + l.PosX * scale, oy + l.PosY * scale, l.Bitmap.Width() * scale, l.Bitmap.Height() * scale), img);
  }
}

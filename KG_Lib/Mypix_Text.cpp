// Text rendering of the pixel effects: the text is drawn once, white on black, into a private
// mask with an antialiased and possibly turned font; the mask's red channel, squared, then blends
// the text colour into the picture.
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "KG_Lib/Mypix.h"
#include "KG_Lib/Mypix_Rows.h"
#include "platform/vcl/Canvas.h"
#include "platform/vcl/Numeric.h"

namespace {

using ext = long double;

// The logical font: a negative height is the character height in pixels, a positive one the cell
// height; a width is the average character width (0: the font's own).
QFont LogicalFont(const TFont& f, int32_t width) {
  QFont q(f.Name);
  const int32_t size = std::max(1, std::abs(f.Height()));
  q.setPixelSize(size);
  q.setBold(f.Style & fsBold);
  q.setItalic(f.Style & fsItalic);
  q.setUnderline(f.Style & fsUnderline);
  q.setStrikeOut(f.Style & fsStrikeOut);
  q.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
  if (f.Height() > 0) {
    const QFontMetricsF m(q);
    const qreal cell = m.ascent() + m.descent();
    if (cell > 0) q.setPixelSize(std::max(1, int(std::lround(size * size / cell))));
  }
  if (width > 0) {
    const int avg = QFontMetrics(q).averageCharWidth();
    if (avg > 0) q.setStretch(std::clamp(int(std::lround(100.0 * width / avg)), 1, 4000));
  }
  return q;
}

ext SinDeg(ext d) { return std::sin(d * std::numbers::pi_v<ext> / 180); }
ext CosDeg(ext d) { return std::cos(d * std::numbers::pi_v<ext> / 180); }

}  // namespace

void Tmypix::SetRotatedFont(TCanvas& Canvas, int32_t Angle, int32_t Height, int32_t Width, bool Rotated,
                            const TFont& Font) const {
  (void)Width;  // the canvas font keeps no character width
  TFont& f = Canvas.Font;
  f.Name = Font.Name.left(31);
  f.Style = Font.Style;
  f.SetHeight(Height);
  f.Orientation = Rotated ? -10 * Angle : 0;  // tenths of a degree, counter-clockwise
  f.Color = Font.Color;
}

void Tmypix::DrawText(TBitmap& Bitmap, const QString& Text, const QString& FontName, TFontStyles Style, TColor Color,
                      int32_t X, int32_t Y, int32_t Size, int32_t CharWidth, int32_t Angle,
                      int32_t Transparence) const {
  int32_t w, h;
  RenderText(Bitmap, w, h, Text, FontName, Style, Color, X, Y, Size, CharWidth, Angle, Transparence);
}

void Tmypix::RenderText(TBitmap& Bitmap, int32_t& MaskWidth, int32_t& MaskHeight, const QString& Text,
                        const QString& FontName, TFontStyles Style, TColor Color, int32_t X, int32_t Y, int32_t Size,
                        int32_t CharWidth, int32_t Angle, int32_t Transparence) const {
  const float t = float(1 - ext(Transparence) / 100);
  const int32_t cr = GetRValue(Color), cg = GetGValue(Color), cb = GetBValue(Color);
  // The box rules cover -180..180; a wider angle is the same turn brought into that range.
  if (Angle > 180 || Angle < -180) Angle = ((Angle + 180) % 360 + 360) % 360 - 180;

  TFont font;
  font.Name = FontName;
  font.Style = Style;
  font.SetHeight(Size);
  font.Color = clWhite;
  TBitmap holder;  // the mask's canvas, which carries the turned font
  holder.Canvas().Brush.Color = clBlack;
  SetRotatedFont(holder.Canvas(), Angle, Size, CharWidth, Angle != 0, font);
  const QFont qf = LogicalFont(holder.Canvas().Font, CharWidth);

  // Extents along the text's own baseline.
  const QFontMetrics fm(qf);
  const int32_t w = fm.horizontalAdvance(Text), h = fm.height(), g = fm.horizontalAdvance(QStringLiteral("g"));
  int32_t bw = w, bh = h, ox = 0, oy = 0;
  const ext a = std::abs(Angle);
  if (Angle != 0 && a <= 90) {
    bw = int32_t(Round(w * CosDeg(a) + h * SinDeg(a)));
    bh = int32_t(Round(h * CosDeg(a) + w * SinDeg(a)));
    if (Angle > 0) ox = int32_t(Round(h * CosDeg(90 - a)));
    else oy = int32_t(Round(-(w * SinDeg(Angle))));
  } else if (a > 90) {
    const ext b = a - 90;
    bw = int32_t(Round(w * SinDeg(b) + h * CosDeg(b)));
    bh = int32_t(Round(h * SinDeg(b) + w * CosDeg(b)));
    if (Angle < 0) {
      ox = int32_t(Round(bw - h * CosDeg(b)));
      oy = bh;
    } else {
      ox = bw;
      oy = int32_t(Round(h * SinDeg(b)));
    }
  }
  MaskWidth = bw + g;
  MaskHeight = bh;
  if (MaskWidth <= 0 || MaskHeight <= 0) return;

  // Half a "g" of margin on each side keeps italic overhangs inside.
  QImage mask(MaskWidth, MaskHeight, QImage::Format_RGB32);
  mask.fill(Qt::black);
  {
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(qf);
    p.setPen(Qt::white);
    p.translate(g / 2 + ox, oy);
    p.rotate(Angle);  // positive turns clockwise on screen
    p.drawText(QPointF(0, fm.ascent()), Text);
  }

  // The squared coverage makes the glyph edges fall off faster than the raw coverage.
  std::array<float, 256> k;
  for (int m = 0; m < 256; ++m) {
    const ext c = ext(m) / 255;
    k[size_t(m)] = float(c * c * t);
  }
  const int32_t col[3] = {cb, cg, cr};
  Pixlib_ForEach24XY(Bitmap, X, Y, X + MaskWidth, Y + MaskHeight, [&](uint8_t* px, int32_t x, int32_t y) {
    const int m = qRed(reinterpret_cast<const QRgb*>(mask.constScanLine(y - Y))[x - X]);
    if (m == 0) return;
    const ext kk = k[size_t(m)];
    for (int c = 0; c < 3; ++c) px[c] = Pixlib_Byte(Round(col[c] * kk + (1 - kk) * px[c]));
  });
}

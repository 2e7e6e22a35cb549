// Antialiased drawing of the pixel effects for the drawing tools: the program's own Wu lines (thin
// and thick), arrow, regular-polygon and turned-ellipse geometry, and wide lines, polygons and
// ellipses through a small smooth-line painter (TSmoothLn below) that draws with QPainter.
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "KG_Lib/Mypix.h"
#include "base/Utils.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/SystemColors.h"

namespace {

using ext = long double;

// Fill for the painter's ellipses. bsClear becomes NoBrush, so only the outline is drawn; a style
// without its own case falls through to a solid fill in the brush colour.
QBrush QtBrush(const TBrush& b) {
  switch (b.Style) {
    case bsClear: return Qt::NoBrush;
    case bsHorizontal: return QBrush(TColorToQColor(b.Color), Qt::HorPattern);
    case bsVertical: return QBrush(TColorToQColor(b.Color), Qt::VerPattern);
    case bsFDiagonal: return QBrush(TColorToQColor(b.Color), Qt::FDiagPattern);
    case bsBDiagonal: return QBrush(TColorToQColor(b.Color), Qt::BDiagPattern);
    case bsCross: return QBrush(TColorToQColor(b.Color), Qt::CrossPattern);
    case bsDiagCross: return QBrush(TColorToQColor(b.Color), Qt::DiagCrossPattern);
    default: return QBrush(TColorToQColor(b.Color));
  }
}

// The smooth-line painter: it takes pen and brush from a canvas, records lines, spots and ellipses
// on an imported bitmap, and paints them antialiased into that bitmap on ExportDraw. Only the part
// of the bitmap the shapes reach is converted. The fourth byte of 32-bit pixels is kept.
class TSmoothLn {
 public:
  // Current pen and brush. Each recorded shape takes its own copy, so a change here affects only
  // shapes recorded afterwards.
  TPen Pen;
  TBrush Brush;
  int32_t Page = 1;

  void CopyFrom(const TCanvas& c) {
    Pen = c.Pen;
    Brush = c.Brush;
  }
  // Keeps a pointer, not a copy: the bitmap must outlive the painter up to ExportDraw.
  void ImportBitmap(TBitmap& b) { Bitmap = &b; }
  // Adding 0.5 aims at the pixel centre, because whole coordinates are pixel corners under
  // antialiasing. A line of width 1 on row 5 runs at 5.5 and fills exactly that row; without the
  // shift it would smear over rows 4 and 5.
  void MoveTo(int32_t x, int32_t y) { Pos = QPointF(x + 0.5, y + 0.5); }
  void SmoothLineTo(int32_t x, int32_t y) {
    const QPointF to(x + 0.5, y + 0.5);
    Ops.push_back({Line{Pos, to}, Pen, Brush});
    Pos = to;
  }
  // A round dot of the pen's width in the pen colour.
  void Spot(int32_t x, int32_t y) { Ops.push_back({SpotAt{QPointF(x + 0.5, y + 0.5)}, Pen, Brush}); }
  // The right and bottom edges are exclusive: x1 = 0, x2 = 10 gives a rectangle from 0.5 to 9.5,
  // whose outline of width 1 covers columns 0 to 9. Reversed corners are normalized.
  void SmoothEllipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Ops.push_back({QRectF(x1 + 0.5, y1 + 0.5, x2 - x1 - 1, y2 - y1 - 1).normalized(), Pen, Brush});
  }

  // Does all the drawing; the other calls only record. The recorded list is not emptied, so a
  // painter is meant for one export: a second call would blend the same shapes over their own soft
  // edges.
  void ExportDraw() {
    if (!Bitmap || Bitmap->Empty() || Ops.empty()) return;
    QRectF area;
    for (const Op& op : Ops) area |= op.Bounds();
    // Rounds the reach outward to whole pixels and clips it to the bitmap, so shapes partly or
    // wholly outside cost nothing beyond the visible part.
    const QRect r = area.toAlignedRect().intersected(QRect(0, 0, Bitmap->Width(), Bitmap->Height()));
    if (r.isEmpty()) return;
    QImage img(r.size(), QImage::Format_RGB32);
    for (int y = 0; y < r.height(); ++y) {
      auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < r.width(); ++x) {
        const TColor c = Bitmap->PixelColor(r.left() + x, r.top() + y);
        // The existing picture becomes the background of the image, so the soft edges blend with
        // what is already there.
        out[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
      }
    }
    {
      // The painter lives in its own block so that it has finished with the image before the
      // pixels are read back.
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing, true);
      // Shapes keep bitmap coordinates. With the converted part starting at (40, 20), a point at
      // (45.5, 25.5) lands on (5.5, 5.5) of the image.
      p.translate(-r.topLeft());
      for (const Op& op : Ops) op.Paint(p);
    }
    for (int y = 0; y < r.height(); ++y) {
      const auto* in = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < r.width(); ++x) Bitmap->SetPixelColor(r.left() + x, r.top() + y, RGB(qRed(in[x]), qGreen(in[x]), qBlue(in[x])));
    }
  }

 private:
  struct Line {
    QPointF From, To;
  };
  struct SpotAt {
    QPointF Centre;
  };
  struct Op {
    // The alternative held decides how the shape is painted; a bare QRectF is the bounding box of
    // an ellipse.
    std::variant<Line, SpotAt, QRectF> Shape;
    TPen Pen;
    TBrush Brush;

    qreal Width() const { return std::max(1, Pen.Width); }
    QRectF Bounds() const {
      // Leaves room for half the pen width, the round caps and the antialiased fringe. It also
      // gives a spot, whose rectangle has no size, a real area; a null rectangle would be dropped
      // when the bounds are united.
      const qreal m = Width() + 2;
      if (auto* l = std::get_if<Line>(&Shape)) return QRectF(l->From, l->To).normalized().adjusted(-m, -m, m, m);
      if (auto* s = std::get_if<SpotAt>(&Shape)) return QRectF(s->Centre, s->Centre).adjusted(-m, -m, m, m);
      return std::get<QRectF>(Shape).adjusted(-m, -m, m, m);
    }
    void Paint(QPainter& p) const {
      // Segments are drawn one by one, so the round caps, not the join style, close the corners
      // where polygon edges meet.
      const QPen pen(TColorToQColor(Pen.Color), Width(), QtPenStyle(Pen.Style), Qt::RoundCap, Qt::RoundJoin);
      if (auto* l = std::get_if<Line>(&Shape)) {
        p.setPen(pen);
        p.drawLine(l->From, l->To);
      } else if (auto* s = std::get_if<SpotAt>(&Shape)) {
        // The dot is a filled circle without outline, so its diameter is exactly the pen width and
        // a dashed pen style does not break it up.
        p.setPen(Qt::NoPen);
        p.setBrush(TColorToQColor(Pen.Color));
        p.drawEllipse(s->Centre, Width() / 2, Width() / 2);
      } else {
        p.setPen(pen);
        p.setBrush(QtBrush(Brush));
        p.drawEllipse(std::get<QRectF>(Shape));
      }
    }
  };

  TBitmap* Bitmap = nullptr;
  QPointF Pos;
  std::vector<Op> Ops;
};

// A painter set up from the bitmap's canvas, as every smooth-line call starts.
TSmoothLn SmoothFor(TBitmap& b) {
  TSmoothLn s;
  s.CopyFrom(b.Canvas());
  s.Page = 1;
  s.ImportBitmap(b);
  return s;
}

// Per channel: (wExisting x existing + (255 - wExisting) x colour) div 255. Pixels outside the
// bitmap are left alone.
void BlendAt(TCanvas& c, int32_t x, int32_t y, int32_t wExisting, TColor color) {
  const TColor e = c.Pixels(x, y);
  if (e == -1) return;
  // The two weights add up to 255, so for a weight of 0 to 255 the result stays between both
  // values. Weight 64 with existing 200 and colour 0 gives 64 x 200 / 255 = 50.
  auto mix = [&](Byte ev, Byte cv) { return Byte((wExisting * ev + (255 - wExisting) * cv) / 255); };
  c.SetPixels(x, y, RGB(mix(GetRValue(e), GetRValue(color)), mix(GetGValue(e), GetGValue(color)),
                        mix(GetBValue(e), GetBValue(color))));
}

// The 16-bit error step of the Wu lines: (minor x 65536) div major, kept to 16 bits.
uint16_t WuStep(int32_t minor, int32_t major) { return uint16_t((int64_t(minor) << 16) / major); }

// A temporary pen width (and brush style), restored when the scope ends.
struct TPenWidthScope {
  TCanvas& C;
  const int32_t Saved;
  // Only the width is put back. A brush style set while the scope is open stays on the canvas, so
  // the arrow methods leave it at bsSolid.
  TPenWidthScope(TCanvas& c, int32_t width) : C(c), Saved(c.Pen.Width) { c.Pen.Width = width; }
  ~TPenWidthScope() { C.Pen.Width = Saved; }
};

}  // namespace

// One-pixel antialiased line in the pen colour that ignores the pen width. Both end pixels are set
// in full; each step between them shares the colour between two neighbouring pixels. The canvas
// position is not moved.
void Tmypix::WuLine(TCanvas& Canvas, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) const {
  const TColor c = Canvas.Pen.Color;
  if (Y0 > Y1) {
    std::swap(X0, X1);
    std::swap(Y0, Y1);
  }
  Canvas.SetPixels(X0, Y0, c);
  int32_t dx = X1 - X0;
  const int32_t xdir = dx >= 0 ? 1 : -1;
  dx = std::abs(dx);
  const int32_t dy = Y1 - Y0;
  // Horizontal, vertical and 45 degree lines hit pixel centres exactly and need no blending. Equal
  // end points give n = 0, leaving just the start pixel.
  if (dy == 0 || dx == 0 || dx == dy) {
    const int32_t n = std::max(dx, dy);
    const int32_t sx = dx == 0 ? 0 : xdir, sy = dy == 0 ? 0 : 1;
    for (int32_t i = 1; i <= n; ++i) Canvas.SetPixels(X0 + i * sx, Y0 + i * sy, c);
    return;
  }
  uint16_t acc = 0;
  int32_t x = X0, y = Y0;
  if (dy > dx) {  // steep: one step per row, the neighbour in the next column
    const uint16_t step = WuStep(dx, dy);
    for (int32_t i = 1; i < dy; ++i) {
      const uint16_t next = uint16_t(acc + step);
      // The 16-bit sum wraps when the line has drifted a whole pixel sideways, and a wrapped sum
      // is no larger than the old one. For dx = 3, dy = 8 the step is 24576: the sums are 24576,
      // 49152, then 8192, so x moves on the third row.
      if (next <= acc) x += xdir;
      acc = next;
      ++y;
      const int32_t w = acc >> 8;
      // The weight belongs to the existing pixel: the further the line drifts, the more background
      // shows here and the more colour goes to the neighbour. A sum of 24576 gives 96 here and 159
      // there.
      BlendAt(Canvas, x, y, w, c);
      BlendAt(Canvas, x + xdir, y, 255 - w, c);
    }
  } else {  // flat: one step per column, the neighbour in the next row
    const uint16_t step = WuStep(dy, dx);
    for (int32_t i = 1; i < dx; ++i) {
      const uint16_t next = uint16_t(acc + step);
      if (next <= acc) ++y;
      acc = next;
      x += xdir;
      const int32_t w = acc >> 8;
      BlendAt(Canvas, x, y, w, c);
      BlendAt(Canvas, x, y + 1, 255 - w, c);
    }
  }
  Canvas.SetPixels(X1, Y1, c);
}

void Tmypix::ThickLine(int32_t Width, TCanvas& Canvas, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) const {
  const TColor c = Canvas.Pen.Color;
  const int32_t e = Width / 2;
  // The column branch below paints downward from the line, so flat lines are first moved up by e
  // to centre the run. This test must select the same lines as that branch, including exact
  // diagonals; steep lines get their offset in x instead.
  if (X0 != X1 && Y0 != Y1 && std::abs(X1 - X0) >= std::abs(Y1 - Y0)) {
    X0 += e;
    Y0 -= e;
    X1 += e;
    Y1 -= e;
  }
  if (Y0 > Y1) {
    std::swap(X0, X1);
    std::swap(Y0, Y1);
  }
  const int32_t dy = Y1 - Y0, adx = std::abs(X1 - X0), xdir = X1 >= X0 ? 1 : -1;
  // Straight lines need no blending: 2e + 1 pixels across, so Width 2 gives three rows. Painting
  // starts one pixel past the start, and coinciding end points paint nothing here.
  if (dy == 0) {
    for (int32_t x = X0 + xdir; x != X1 + xdir && adx > 0; x += xdir)
      for (int32_t k = -e; k <= e; ++k) Canvas.SetPixels(x, Y0 + k, c);
    return;
  }
  if (adx == 0) {
    for (int32_t y = Y0 + 1; y <= Y1; ++y)
      for (int32_t k = -e; k <= e; ++k) Canvas.SetPixels(X0 + k, y, c);
    return;
  }
  uint16_t acc = 0;
  if (dy > adx) {
    // Rows: the run starts e to the left (rightward line) or right (leftward line) of the centre.
    int32_t x = X0 + (xdir > 0 ? -e : e);
    for (int32_t k = 0; k <= Width; ++k) Canvas.SetPixels(x + k * xdir, Y0, c);
    const uint16_t step = WuStep(adx, dy);
    for (int32_t y = Y0 + 1; y <= Y1; ++y) {
      const uint16_t next = uint16_t(acc + step);
      if (next <= acc) x += xdir;
      acc = next;
      const int32_t w = acc >> 8;
      // A blended near edge, Width solid pixels and a blended far edge add up to Width + 1 pixels
      // of colour in every row, the same as the solid first row.
      BlendAt(Canvas, x, y, w, c);
      for (int32_t k = 1; k <= Width; ++k) Canvas.SetPixels(x + k * xdir, y, c);
      BlendAt(Canvas, x + (Width + 1) * xdir, y, 255 - w, c);
    }
  } else {
    // Columns: the run goes down from the (shifted) line.
    int32_t y = Y0;
    for (int32_t k = 0; k <= Width; ++k) Canvas.SetPixels(X0, y + k, c);
    const uint16_t step = WuStep(dy, adx);
    for (int32_t x = X0 + xdir; x != X1 + xdir; x += xdir) {
      // On an exact diagonal the step of 65536 is cut to 0, so the sum never changes. The "or
      // equal" then moves y on every column, and the weight of 0 keeps the near edge solid.
      const uint16_t next = uint16_t(acc + step);
      if (next <= acc) ++y;
      acc = next;
      const int32_t w = acc >> 8;
      BlendAt(Canvas, x, y, w, c);
      for (int32_t k = 1; k <= Width; ++k) Canvas.SetPixels(x, y + k, c);
      BlendAt(Canvas, x, y + Width + 1, 255 - w, c);
    }
  }
}

// Lays the antialiased line first, then the canvas's own line over it, so the soft pixels remain
// as a fringe. WuLine and ThickLine write pixels only, so the position set by the first MoveTo is
// still the start for LineTo.
void Tmypix::DrawLine(TBitmap& Bitmap, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) const {
  TCanvas& c = Bitmap.Canvas();
  const int32_t w0 = c.Pen.Width;
  c.MoveTo(X0, Y0);
  // Odd widths drop to the even number below, because ThickLine paints Width + 1 pixels: pen 3
  // passes 2 and gets three. Pens 0 and 1 end up at 0 and take the thin line.
  const int32_t w = w0 % 2 ? std::max(0, w0 - 1) : w0;
  if (w < 2) WuLine(c, X0, Y0, X1, Y1);
  else ThickLine(w, c, X0, Y0, X1, Y1);
  c.Pen.Width = w0;
  if (w0 > 0) c.LineTo(X1, Y1);
  // Leaves the canvas position at the end point even when a zero-width pen skipped LineTo.
  c.MoveTo(X1, Y1);
}

void Tmypix::DrawSmoothLine(TBitmap& Bitmap, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) const {
  TSmoothLn s = SmoothFor(Bitmap);
  s.MoveTo(X0, Y0);
  s.SmoothLineTo(X1, Y1);
  s.Spot(X1, Y1);
  s.ExportDraw();
}

// Radius of the arrow head, growing with picture and pen. A 900 x 600 picture with pen 4 gives 5 +
// 5 = 10; small pictures with thin pens get the minimum of 3.
int32_t Tmypix::ArrowHeadSize(TBitmap& Bitmap) const {
  const int32_t s = (Bitmap.Width() + Bitmap.Height()) / 300 + int32_t(Round(Bitmap.Canvas().Pen.Width * 1.25L));
  return std::max(3, s);
}

bool Tmypix::RegularPolygonPoints(std::vector<TPoint>& Points, TPoint From, TPoint To, int32_t Radius, TPoint Centre,
                                  int32_t N) const {
  if (N <= 2 || Radius == 0) return false;
  // Without a direction there is no angle, and the division below would be by zero. The corners
  // still get a defined value, and false tells the caller to draw no head. The check above returns
  // false with Points untouched.
  if (From == To) {
    Points.assign(size_t(N), To);
    return false;
  }
  const ext dx = From.X - To.X, dy = From.Y - To.Y;
  ext t0 = std::asin(dy / std::sqrt(dx * dx + dy * dy));
  if (From.X < To.X) t0 = -t0;
  Points.resize(size_t(N));
  for (int32_t m = 0; m < N; ++m) {
    // The angle is narrowed to float before the sine and cosine; keeping more digits could round a
    // corner to another pixel. Sine goes to X and cosine to Y, so angle 0 lies straight below the
    // centre.
    const float angle = float(t0 + 2 * std::numbers::pi_v<ext> * m / N);
    Points[size_t(m)] = {Centre.X + int32_t(Round(Radius * std::sin(ext(angle)))),
                         Centre.Y + int32_t(Round(Radius * std::cos(ext(angle))))};
  }
  return true;
}

bool Tmypix::ArrowHeadPoints(std::vector<TPoint>& Points, TBitmap& Bitmap, int32_t X0, int32_t Y0, int32_t X1,
                             int32_t Y1) const {
  return RegularPolygonPoints(Points, Point(X1, Y1), Point(X0, Y0), ArrowHeadSize(Bitmap), Point(X1, Y1), 3);
}

void Tmypix::DrawArrow(TBitmap& Bitmap, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) const {
  TCanvas& c = Bitmap.Canvas();
  c.MoveTo(X0, Y0);
  c.LineTo(X1, Y1);
  std::vector<TPoint> head;
  // The head must be computed before the pen is thinned, since its size comes from the pen width.
  if (!ArrowHeadPoints(head, Bitmap, X0, Y0, X1, Y1)) return;
  const TPenWidthScope thin(c, 1);
  c.Brush.Style = bsSolid;
  c.Polygon(head);
}

void Tmypix::DrawArrowThick(TBitmap& Bitmap, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) const {
  std::vector<TPoint> head;
  const bool hasHead = ArrowHeadPoints(head, Bitmap, X0, Y0, X1, Y1);
  DrawLine(Bitmap, X0, Y0, X1, Y1);
  if (!hasHead) return;
  const TPenWidthScope thin(Bitmap.Canvas(), 1);
  Bitmap.Canvas().Brush.Style = bsSolid;
  // With the pen at 1, DrawPolygon takes its DrawLine branch and then fills the head with the
  // solid brush.
  DrawPolygon(Bitmap, head);
}

void Tmypix::DrawArrowSmooth(TBitmap& Bitmap, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) const {
  std::vector<TPoint> head;
  const bool hasHead = ArrowHeadPoints(head, Bitmap, X0, Y0, X1, Y1);
  DrawSmoothLine(Bitmap, X0, Y0, X1, Y1);
  if (!hasHead) return;
  const TPenWidthScope thin(Bitmap.Canvas(), 1);
  Bitmap.Canvas().Brush.Style = bsSolid;
  DrawPolygon(Bitmap, head);
}

// Draws the closed outline, then the fill. Pens wider than 1 record all edges in one painter and
// export once; thinner ones go edge by edge through DrawLine.
void Tmypix::DrawPolygon(TBitmap& Bitmap, const std::vector<TPoint>& Points) const {
  if (Points.empty()) return;
  TCanvas& c = Bitmap.Canvas();
  const TPoint& last = Points.back();
  if (c.Pen.Width > 1) {
    TSmoothLn s = SmoothFor(Bitmap);
    s.MoveTo(Points[0].X, Points[0].Y);
    for (size_t k = 1; k < Points.size(); ++k) s.SmoothLineTo(Points[k].X, Points[k].Y);
    s.MoveTo(last.X, last.Y);
    s.SmoothLineTo(Points[0].X, Points[0].Y);
    s.ExportDraw();
  } else {
    for (size_t k = 0; k + 1 < Points.size(); ++k) DrawLine(Bitmap, Points[k].X, Points[k].Y, Points[k + 1].X, Points[k + 1].Y);
    DrawLine(Bitmap, last.X, last.Y, Points[0].X, Points[0].Y);
  }
  if (c.Brush.Style != bsClear) {
    // The width of 0 keeps the canvas polygon from painting a second, wide and hard outline over
    // the smooth one.
    const TPenWidthScope none(c, 0);
    c.Polygon(Points);
  }
}

void Tmypix::SmoothEllipseShape(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, bool Thick, TColor FillColor,
                                TColor PenColor, TBrushStyle BrushStyle, TColor HoleColor, TBitmap& Bitmap) const {
  TCanvas& c = Bitmap.Canvas();
  TSmoothLn s = SmoothFor(Bitmap);
  s.Pen.Color = PenColor;
  s.Brush.Color = FillColor;
  s.Brush.Style = BrushStyle;
  // Looks at the style the canvas has now, not at the BrushStyle argument, so it must run before
  // the canvas brush is overwritten below.
  s.Pen.Width = !Thick && c.Brush.Style != bsSolid ? 1 : 2;
  s.SmoothEllipse(X1, Y1, X2, Y2);
  s.ExportDraw();
  if (BrushStyle == bsClear) return;
  c.Brush.Style = BrushStyle;
  c.Pen.Color = PenColor;
  c.Brush.Color = FillColor;
  int32_t l, t, r, b;
  // Must follow ExportDraw, because the fill box is read from the picture that now holds the
  // outline. Sides beyond the bitmap cannot be found there and take the requested coordinate
  // instead.
  ContentBounds(Bitmap, HoleColor, l, t, r, b);
  if (X1 < 0) l = X1;
  if (Y1 < 0) t = Y1;
  if (X2 > Bitmap.Width()) r = X2;
  if (Y2 > Bitmap.Height()) b = Y2;
  const TPenWidthScope none(c, 0);
  c.Ellipse(l + 1, t + 1, r, b);
}

void Tmypix::DrawSmoothEllipse(TBitmap& Bitmap, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                               TBrushStyle BrushStyle, TColor PenColor, TColor HoleColor) const {
  if (X2 < X1) Utils_SwapIntegers(X1, X2);
  if (Y2 < Y1) Utils_SwapIntegers(Y1, Y2);
  TCanvas& c = Bitmap.Canvas();
  const int32_t w0 = c.Pen.Width;
  if (w0 <= 1) {
    SmoothEllipseShape(X1, Y1, X2, Y2, false, PenColor, PenColor, BrushStyle, HoleColor, Bitmap);
    return;
  }
  // A wide ring is built in layers: a full disc in the pen colour, a hole in HoleColor, then a
  // smooth inner edge. For pen 5 and a box from 0 to 100, the hole spans 4 to 96 and the inner
  // edge 5 to 95. The picture under the hole is overwritten, so HoleColor has to match the wanted
  // background.
  SmoothEllipseShape(X1, Y1, X2, Y2, true, PenColor, PenColor, bsSolid, HoleColor, Bitmap);
  {
    const TPenWidthScope none(c, 0);
    c.Brush.Style = bsSolid;
    c.Brush.Color = HoleColor;
    c.Ellipse(X1 + w0 - 1, Y1 + w0 - 1, X2 - w0 + 1, Y2 - w0 + 1);
  }
  SmoothEllipseShape(X1 + w0, Y1 + w0, X2 - w0, Y2 - w0, true, HoleColor, PenColor, bsClear, HoleColor, Bitmap);
  // The optional fill comes last, since punching the hole would erase it.
  if (BrushStyle != bsClear) {
    c.Pen.Width = 0;
    c.Brush.Style = BrushStyle;
    c.Brush.Color = PenColor;
    c.Ellipse(X1 + w0 - 1, Y1 + w0 - 1, X2 - w0 + 1, Y2 - w0 + 1);
  }
  c.Pen.Width = w0;
}

// Note the order of the arguments: Y comes before X for both radii and centre. The result has N +
// 1 points, the last at the same angle as the first so that a polyline closes; N of 0 or less
// leaves the list empty.
void Tmypix::RotatedEllipsePoints(std::vector<TPoint>& Points, double Angle, int32_t RadiusY, int32_t RadiusX,
                                  int32_t CentreY, int32_t CentreX, int32_t N) const {
  Points.clear();
  if (N <= 0) return;
  const ext a = ext(Angle) * std::numbers::pi_v<ext> / 180;
  const ext ca = std::cos(a), sa = std::sin(a);
  Points.resize(size_t(N) + 1);
  for (int32_t l = 0; l <= N; ++l) {
    const ext t = 2 * std::numbers::pi_v<ext> * l / N;
    // Each offset goes through a double sum with its centre and back, as the original did.
    const ext u = ext(double(CentreX + RadiusX * std::cos(t))) - CentreX;
    const ext v = ext(double(CentreY + RadiusY * std::sin(t))) - CentreY;
    // Turns the offset about the centre. With Angle 90, RadiusX 10 and centre (0, 0), the first
    // offset (10, 0) becomes (0, 10), which is clockwise on screen because y grows downward.
    Points[size_t(l)] = {int32_t(Round(CentreX + ca * u - sa * v)), int32_t(Round(CentreY + sa * u + ca * v))};
  }
}

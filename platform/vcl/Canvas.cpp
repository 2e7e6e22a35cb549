/*
 * Draws lines, shapes, text and picture copies into the raw pixel values of a bitmap. Shapes and
 * solid lines become horizontal runs from the Raster functions, which PaintRuns writes. Dashed
 * lines are painted by QPainter into a coverage mask that ApplyMask writes, and text takes the
 * same way except on true-colour bitmaps, where it is blended. Both writers encode the colour once
 * for the bitmap's format and combine it with each pixel through Rop2, while CopyRect combines
 * source pixels through Rop3 or copies whole rows of bytes. The pen position Pos is shared state:
 * LineTo and TextOut move it, Polyline puts it back.
 */
#include "platform/vcl/Canvas.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/vcl/Bitmap.h"
#include "platform/vcl/PixelCodec.h"
#include "platform/vcl/Raster.h"
#include "platform/vcl/RowBands.h"

namespace {

// The character height of the largest font of this face whose cell (ascent + descent, the
// character height plus the internal leading) fits into Cell pixels.
int32_t CharacterHeightOfCell(QFont Font, int32_t Cell) {
  // Qt needs a running QGuiApplication to measure fonts. Without one the height is estimated at
  // four fifths of the cell, so 20 gives 16, and the estimate is not cached.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::max(1, Cell * 4 / 5);
  static std::mutex lock;
  // Shared by all threads, hence the lock around each access. The search below runs unlocked: two
  // threads may both measure the same key, but they insert the same result.
  static QHash<QString, int32_t> known;
  const QString key = Font.key() + QLatin1Char('/') + QString::number(Cell);
  {
    std::lock_guard<std::mutex> guard(lock);
    if (auto it = known.constFind(key); it != known.constEnd()) return *it;
  }
  int32_t pixels = Cell;
  // Counting down from the cell height makes the first size that fits the largest one. The search
  // ends at 1 even if that size does not fit, so the result stays positive for a positive cell.
  for (; pixels > 1; --pixels) {
    Font.setPixelSize(pixels);
    if (QFontMetrics(Font).height() <= Cell) break;
  }
  std::lock_guard<std::mutex> guard(lock);
  known.insert(key, pixels);
  return pixels;
}

// Sets face and style but no size, which lets CharacterHeightOfCell try sizes on the result.
QFont StyledQFont(const TFont& Font) {
  QFont f(Font.Name);
  f.setBold(Font.Style & fsBold);
  f.setItalic(Font.Style & fsItalic);
  f.setUnderline(Font.Style & fsUnderline);
  f.setStrikeOut(Font.Style & fsStrikeOut);
  return f;
}

// A negative height is the character height; a positive one is the cell height, which holds the
// internal leading too.
int32_t CharacterHeight(const TFont& Font) {
  const int32_t height = Font.Height();
  // ToQFont cannot be used here: it calls this function for its pixel size and would recurse
  // without end.
  return height <= 0 ? -height : CharacterHeightOfCell(StyledQFont(Font), height);
}

}  // namespace

int32_t TFont::Size() const {
  return int32_t(std::lround(double(CharacterHeight(*this)) * 72.0 / KG_PixelsPerInch));
}

void TFont::SetSize(int32_t points) {
  // Stored negative because that sign marks a character height, which needs no font measuring
  // later. At 96 pixels per inch, 12 points would give -16.
  PixelHeight = -int32_t(std::lround(double(points) * KG_PixelsPerInch / 72.0));
}

QFont TFont::ToQFont() const {
  QFont f = StyledQFont(*this);
  // Qt accepts only pixel sizes above zero, so a height of 0 becomes one pixel.
  f.setPixelSize(std::max(1, CharacterHeight(*this)));
  return f;
}

namespace {

// Works on raw pixel values, so in a palette format the modes combine indices, not colours. The
// complements also set bits above the pixel's own; the mask removes them. With mask 0xFF, pmNot
// turns 0x0F into 0xFFFFFFF0 and then 0xF0.
uint32_t Rop2(TPenMode mode, uint32_t dst, uint32_t pen, uint32_t mask) {
  uint32_t v;
  switch (mode) {
    case pmBlack: v = 0; break;
    case pmWhite: v = ~0u; break;
    case pmNop: v = dst; break;
    case pmNot: v = ~dst; break;
    case pmCopy: v = pen; break;
    case pmNotCopy: v = ~pen; break;
    case pmMergePenNot: v = pen | ~dst; break;
    case pmMaskPenNot: v = pen & ~dst; break;
    case pmMergeNotPen: v = ~pen | dst; break;
    case pmMaskNotPen: v = ~pen & dst; break;
    case pmMerge: v = pen | dst; break;
    case pmNotMerge: v = ~(pen | dst); break;
    case pmMask: v = pen & dst; break;
    case pmNotMask: v = ~(pen & dst); break;
    case pmXor: v = pen ^ dst; break;
    case pmNotXor: v = ~(pen ^ dst); break;
    // An unknown mode acts like pmCopy.
    default: v = pen;
  }
  return v & mask;
}

uint32_t Rop3(uint32_t rop, uint32_t dst, uint32_t src, uint32_t mask) {
  uint32_t v;
  switch (rop) {
    case cmSrcPaint: v = dst | src; break;
    case cmSrcAnd: v = dst & src; break;
    case cmSrcInvert: v = dst ^ src; break;
    case cmNotSrcCopy: v = ~src; break;
    case cmDstInvert: v = ~dst; break;
    case cmBlackness: v = 0; break;
    case cmWhiteness: v = ~0u; break;
    // cmSrcCopy has no case of its own and lands here, as does any code not listed.
    default: v = src;
  }
  return v & mask;
}

bool Paintable(const TBitmap& b) { return !b.Empty() && b.PixelFormat() != pfCustom; }

// A copy of W x H pixels at one scale between two pictures of one whole-byte format, when every
// pixel it lands in the target comes from inside the source: the rows' bytes as they are, in row
// bands. Anything else (a source edge showing white, sub-byte or 16-bit formats) is left to the
// pixel loop; false then.
bool CopyWholeBytes(TBitmap& target, const TBitmap& source, int32_t dLeft, int32_t dTop, int32_t sLeft, int32_t sTop,
                    int32_t w, int32_t h) {
  const TPixelFormat f = target.PixelFormat();
  if (f != pf8bit && f != pf24bit && f != pf32bit) return false;
  // Half-open range of the copy's columns that land in the target; the next line does the same for
  // rows. With dLeft -3, w 10 and a target 5 wide, i0 is 3 and i1 is 8, which fills columns 0 to
  // 4.
  const int32_t i0 = std::max(0, -dLeft), i1 = std::min(w, target.Width() - dLeft);
  const int32_t j0 = std::max(0, -dTop), j1 = std::min(h, target.Height() - dTop);
  if (i1 <= i0 || j1 <= j0) return true;  // nothing lands in the target
  // Tests the clipped range, so a copy that leaves the source only where it also misses the target
  // still qualifies. Nothing has been written yet when this returns false, and the caller can
  // start its pixel loop from the first row.
  if (sLeft + i0 < 0 || sLeft + i1 > source.Width() || sTop + j0 < 0 || sTop + j1 > source.Height()) return false;
  const size_t bpp = size_t(KGPix::BitsPerPixel(f) / 8), bytes = size_t(i1 - i0) * bpp;
  // The row range is inclusive at both ends, hence j1 - 1. Each band writes its own target rows,
  // and the caller passes two different bitmaps, so the bands do not disturb one another and
  // memcpy sees no overlap.
  BE_ParallelRows(j0, j1 - 1, int64_t(bytes) * 2, [&](int32_t ja, int32_t jb) {
    for (int32_t j = ja; j <= jb; ++j)
      std::memcpy(target.ScanLine(dTop + j) + size_t(dLeft + i0) * bpp,
                  source.ScanLine(sTop + j) + size_t(sLeft + i0) * bpp, bytes);
  });
  return true;
}

// Writes Color at every pixel whose coverage (alpha of Mask, laid at Origin) is at least half.
void ApplyMask(TBitmap& b, const QImage& mask, QPoint origin, TColor color, TPenMode mode) {
  const uint32_t pen = KGPix::Encode(b, color);
  const uint32_t bits = KGPix::RawMask(b.PixelFormat());
  for (int my = 0; my < mask.height(); ++my) {
    const int y = origin.y() + my;
    if (y < 0 || y >= b.Height()) continue;
    // Reading pixels as QRgb requires a mask in a 32-bit ARGB format.
    const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(my));
    for (int mx = 0; mx < mask.width(); ++mx) {
      const int x = origin.x() + mx;
      // The mask may reach past the bitmap on any side. An alpha of 127 leaves the pixel alone and
      // 128 writes it in full: there is no blending here, so the pen modes work on whole raw
      // values.
      if (x < 0 || x >= b.Width() || qAlpha(m[mx]) < 128) continue;
      KGPix::SetRaw(b, x, y, Rop2(mode, KGPix::GetRaw(b, x, y), pen, bits));
    }
  }
}

// A coverage mask covering the bitmap, drawn aliased with QPainter by Paint (dashed pens only).
template <class F>
void PaintShape(TBitmap& b, TColor color, TPenMode mode, F&& paint) {
  // The mask is as large as the bitmap, so Paint can use bitmap coordinates and the origin is (0,
  // 0).
  QImage mask(b.Width(), b.Height(), QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the mask is read.
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, false);
    paint(p);
  }
  ApplyMask(b, mask, QPoint(0, 0), color, mode);
}

QPen MaskPen(const TPen& pen) {
  // White is arbitrary, since ApplyMask looks at alpha alone. A width below 1 is drawn as 1.
  QPen p(QColor(255, 255, 255), std::max(1, pen.Width), QtPenStyle(pen.Style), Qt::RoundCap, Qt::RoundJoin);
  return p;
}

// Writes Color by Mode over the runs, clipped to the bitmap; a hatch style leaves the pixels off
// its pattern as they are.
void PaintRuns(TBitmap& b, TRasterRuns& runs, TColor color, TPenMode mode, TBrushStyle style = bsSolid) {
  const uint32_t pen = KGPix::Encode(b, color);
  const uint32_t bits = KGPix::RawMask(b.PixelFormat());
  const bool hatched = Raster_HatchPattern(style) != nullptr;
  // X1 is exclusive. In a mode such as pmXor the result depends on the runs not overlapping,
  // because a pixel covered twice would be changed twice. The hatch is tested in bitmap
  // coordinates, so the patterns of neighbouring shapes line up.
  for (const TRasterRun& run : runs.Runs()) {
    if (run.Y < 0 || run.Y >= b.Height()) continue;
    for (int32_t x = std::max(0, run.X0); x < std::min(b.Width(), run.X1); ++x)
      if (!hatched || Raster_BrushPaints(style, x, run.Y))
        KGPix::SetRaw(b, x, run.Y, Rop2(mode, KGPix::GetRaw(b, x, run.Y), pen, bits));
  }
}

}  // namespace

Qt::PenStyle QtPenStyle(TPenStyle s) {
  switch (s) {
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}


TColor TCanvas::Pixels(int32_t x, int32_t y) const { return Bitmap.PixelColor(x, y); }

void TCanvas::SetPixels(int32_t x, int32_t y, TColor color) { Bitmap.SetPixelColor(x, y, color); }

void TCanvas::LineTo(int32_t x, int32_t y) {
  const TPoint from = Pos;
  // The position moves even when nothing is drawn, because of a clear pen or an unpaintable
  // bitmap. From here on the start point is in from.
  Pos = {x, y};
  if (!Paintable(Bitmap) || Pen.Style == psClear) return;
  if (Pen.Style == psSolid || Pen.Style == psInsideFrame) {
    TRasterRuns runs;
    Raster_Line(runs, from, Pos, Pen.Width);
    PaintRuns(Bitmap, runs, Pen.Color, Pen.Mode);
    return;
  }
  // Each call allocates a mask of the whole bitmap, so dashed lines cost far more than solid ones.
  PaintShape(Bitmap, Pen.Color, Pen.Mode, [&](QPainter& p) {
    p.setPen(MaskPen(Pen));
    p.drawLine(from.X, from.Y, x, y);
  });
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
  if (points.empty()) return;
  const TPoint saved = Pos;
  MoveTo(points[0].X, points[0].Y);
  // Every segment is a separate line, so a dash pattern starts anew at each corner. A single point
  // draws nothing.
  for (size_t i = 1; i < points.size(); ++i) LineTo(points[i].X, points[i].Y);
  Pos = saved;
}

void TCanvas::Polygon(const std::vector<TPoint>& points) {
  if (points.size() < 2 || !Paintable(Bitmap)) return;
  // The fill comes first so that the outline lies over it. It is combined by the pen's mode too,
  // as the brush has none.
  if (Brush.Style != bsClear) {
    TRasterRuns fill;
    Raster_PolygonFill(fill, points);
    PaintRuns(Bitmap, fill, Brush.Color, Pen.Mode, Brush.Style);
  }
  if (Pen.Style != psClear) {
    // Repeating the first point draws the closing edge. Polyline restores Pos, so a polygon leaves
    // the pen position unchanged.
    std::vector<TPoint> closed = points;
    closed.push_back(points[0]);
    Polyline(closed);
  }
}

void Canvas_RoundRect(TCanvas& Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t CornerW, int32_t CornerH) {
  TBitmap& b = Canvas.Owner();
  if (!Paintable(b)) return;
  TRasterRuns fill, outline;
  const bool pen = Canvas.Pen.Style != psClear;
  // A null list is passed for a part that is not wanted. The matching list then stays empty and
  // its PaintRuns call below writes nothing.
  Raster_RoundRect(Canvas.Brush.Style != bsClear ? &fill : nullptr, pen ? &outline : nullptr, X1, Y1, X2, Y2, CornerW,
                   CornerH, Canvas.Pen.Width);
  PaintRuns(b, fill, Canvas.Brush.Color, Canvas.Pen.Mode, Canvas.Brush.Style);
  PaintRuns(b, outline, Canvas.Pen.Color, Canvas.Pen.Mode);
}

void TCanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { Canvas_RoundRect(*this, x1, y1, x2, y2, 0, 0); }

void TCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Corners as wide and high as the whole box leave no straight edges, which makes the rounded
  // rectangle an ellipse. The absolute values allow the corner points in either order.
  Canvas_RoundRect(*this, x1, y1, x2, y2, std::abs(x2 - x1), std::abs(y2 - y1));
}

void TCanvas::FillRect(const TRect& r) {
  if (!Paintable(Bitmap) || Brush.Style == bsClear) return;
  // The brush value is written over the pixels as it is; unlike the fills of Polygon and
  // Canvas_RoundRect, this one ignores the pen's mode.
  const uint32_t brush = KGPix::Encode(Bitmap, Brush.Color);
  // Swapped edges are put in order, then clipped to the bitmap. The right and bottom edges are
  // exclusive.
  const int32_t x0 = std::max(0, std::min(r.Left, r.Right)), x1 = std::min(Bitmap.Width(), std::max(r.Left, r.Right));
  const int32_t y0 = std::max(0, std::min(r.Top, r.Bottom)), y1 = std::min(Bitmap.Height(), std::max(r.Top, r.Bottom));
  const bool hatched = Raster_HatchPattern(Brush.Style) != nullptr;
  const int32_t bits = KGPix::BitsPerPixel(Bitmap.PixelFormat());
  // Formats below 8 bits share bytes between pixels and must go through the loop below. The range
  // tests matter as well: an empty span would make the unsigned length wrap to a huge number.
  if (!hatched && bits >= 8 && x0 < x1 && y0 < y1) {
    // A solid fill of whole bytes: the first row's span, then its bytes into every other row.
    for (int32_t x = x0; x < x1; ++x) KGPix::SetRaw(Bitmap, x, y0, brush);
    // For 24-bit pixels from x0 = 2 to x1 = 5, from is 6 and length is 9.
    const size_t from = size_t(x0) * size_t(bits / 8), length = size_t(x1 - x0) * size_t(bits / 8);
    const uint8_t* first = Bitmap.ScanLine(y0) + from;
    for (int32_t y = y0 + 1; y < y1; ++y) std::memcpy(Bitmap.ScanLine(y) + from, first, length);
    return;
  }
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x)
      if (!hatched || Raster_BrushPaints(Brush.Style, x, y)) KGPix::SetRaw(Bitmap, x, y, brush);
}

void TCanvas::FrameRect(const TRect& r) {
  if (!Paintable(Bitmap) || IsRectEmpty(r)) return;
  // Four strips one pixel thick, in the brush's colour. They overlap at the corners, which does no
  // harm because FillRect overwrites instead of combining.
  FillRect({r.Left, r.Top, r.Right, r.Top + 1});
  FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom});
  FillRect({r.Left, r.Top, r.Left + 1, r.Bottom});
  FillRect({r.Right - 1, r.Top, r.Right, r.Bottom});
}

void TCanvas::Draw(int32_t x, int32_t y, const TBitmap& source) {
  CopyRect(Bounds(x, y, source.Width(), source.Height()), source.Canvas(),
           Rect(0, 0, source.Width(), source.Height()));
}

void TCanvas::StretchDraw(const TRect& dest, const TBitmap& source) {
  CopyRect(dest, source.Canvas(), Rect(0, 0, source.Width(), source.Height()));
}

void TCanvas::CopyRect(const TRect& dest, const TCanvas& sourceCanvas, const TRect& sourceRect) {
  const TBitmap& src = sourceCanvas.Owner();
  if (!Paintable(Bitmap) || src.Empty() || src.PixelFormat() == pfCustom) return;
  const int32_t dw = dest.Width(), dh = dest.Height();
  const int32_t sw = sourceRect.Width(), sh = sourceRect.Height();
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return;
  // Opposite signs of the two widths (or heights) mirror the copy.
  const bool flipX = (dw < 0) != (sw < 0), flipY = (dh < 0) != (sh < 0);
  const int32_t adw = std::abs(dw), adh = std::abs(dh), asw = std::abs(sw), ash = std::abs(sh);
  const int32_t dLeft = std::min(dest.Left, dest.Right), dTop = std::min(dest.Top, dest.Bottom);
  const int32_t sLeft = std::min(sourceRect.Left, sourceRect.Right), sTop = std::min(sourceRect.Top, sourceRect.Bottom);
  // Raw values mean the same colour in both bitmaps only if the formats match and, for indexed
  // ones, the palettes too. Otherwise each pixel is decoded to a colour and encoded again for the
  // target.
  const bool rawCopy = src.PixelFormat() == Bitmap.PixelFormat() &&
                       (!KGPix::IsIndexed(src.PixelFormat()) || src.Palette() == Bitmap.Palette());
  // Whole rows can replace the loop only for a plain, unscaled, unmirrored copy. A bitmap copied
  // onto itself is excluded because its rows could overlap.
  if (rawCopy && CopyMode == cmSrcCopy && !flipX && !flipY && adw == asw && adh == ash && &src != &Bitmap &&
      CopyWholeBytes(Bitmap, src, dLeft, dTop, sLeft, sTop, adw, adh))
    return;
  const uint32_t bits = KGPix::RawMask(Bitmap.PixelFormat());
  const uint32_t whiteRaw = KGPix::Encode(Bitmap, clWhite);
  for (int32_t j = 0; j < adh; ++j) {
    const int32_t y = dTop + j;
    if (y < 0 || y >= Bitmap.Height()) continue;
    // Picks the nearest source row at or above the scaled position; 64 bits keep the product from
    // overflowing. Two rows stretched to four give 0, 0, 1, 1, and four shrunk to two give 0 and
    // 2. As j is below adh, the result is below ash. Mirroring counts from the far end: 1, 1, 0, 0
    // in the first case.
    int32_t sj = int32_t(int64_t(j) * ash / adh);
    if (flipY) sj = ash - 1 - sj;
    const int32_t sy = sTop + sj;
    const bool srcRowIn = sy >= 0 && sy < src.Height();
    for (int32_t i = 0; i < adw; ++i) {
      const int32_t x = dLeft + i;
      if (x < 0 || x >= Bitmap.Width()) continue;
      int32_t si = int32_t(int64_t(i) * asw / adw);
      if (flipX) si = asw - 1 - si;
      const int32_t sx = sLeft + si;
      uint32_t s;
      // The mask keeps the top byte of a 32-bit pixel zero in this white.
      if (!srcRowIn || sx < 0 || sx >= src.Width()) s = whiteRaw & 0xFFFFFF;  // outside the source reads as white
      else if (rawCopy) s = KGPix::GetRaw(src, sx, sy);
      else s = KGPix::Encode(Bitmap, KGPix::DecodeRaw(src, KGPix::GetRaw(src, sx, sy)));
      KGPix::SetRaw(Bitmap, x, y, Rop3(CopyMode, KGPix::GetRaw(Bitmap, x, y), s, bits));
    }
  }
}

int32_t TCanvas::TextWidth(const QString& text) const { return TextExtent(text).cx; }

int32_t TCanvas::TextHeight(const QString& text) const { return TextExtent(text).cy; }

TSize TCanvas::TextExtent(const QString& text) const {
  // Measures the text unrotated. The height belongs to the font, so an empty text has width 0 but
  // the full height.
  const QFontMetrics fm(Font.ToQFont());
  return {fm.horizontalAdvance(text), fm.height()};
}

void TCanvas::TextOut(int32_t x, int32_t y, const QString& text) {
  const TSize ext = TextExtent(text);
  TextRect(Bounds(x, y, ext.cx, ext.cy), x, y, text);
  // The pen position moves on by the text's advance, even when TextRect paints nothing.
  Pos = {x + ext.cx, y};
}

void TCanvas::TextRect(const TRect& r, int32_t x, int32_t y, const QString& text) {
  if (!Paintable(Bitmap) || text.isEmpty()) return;
  const QFont font = Font.ToQFont();
  const QFontMetrics fm(font);
  // Orientation counts tenths of a degree: 450 gives -45 here, since Qt's positive angles turn
  // clockwise.
  const double angle = -Font.Orientation / 10.0;  // counter-clockwise on screen
  QTransform t;
  // Moving before rotating makes the text turn about (x, y), the top left corner of its box.
  t.translate(x, y);
  t.rotate(angle);
  // The text box in bitmap coordinates, clipped to R and to the bitmap.
  const QRect box = t.mapRect(QRectF(0, 0, fm.horizontalAdvance(text), fm.height())).toAlignedRect()
                        .intersected(QRect(r.Left, r.Top, r.Width(), r.Height()))
                        .intersected(QRect(0, 0, Bitmap.Width(), Bitmap.Height()));
  if (box.isEmpty()) return;
  if (Brush.Style != bsClear) {
    QImage bg(box.size(), QImage::Format_ARGB32_Premultiplied);
    bg.fill(Qt::transparent);
    QPainter p(&bg);
    // Combined with the next line, this maps text coordinates to the bitmap and then into the
    // small image, whose corner is the box's corner. The background turns with the text this way.
    p.translate(-box.topLeft());
    p.setTransform(t, true);
    p.fillRect(QRectF(0, 0, fm.horizontalAdvance(text), fm.height()), QColor(255, 255, 255));
    // The painter is still in scope, so it must be ended before the image is read.
    p.end();
    ApplyMask(Bitmap, bg, box.topLeft(), Brush.Color, pmCopy);
  }
  QImage cover(box.size(), QImage::Format_ARGB32_Premultiplied);
  cover.fill(Qt::transparent);
  {
    QPainter p(&cover);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.translate(-box.topLeft());
    p.setTransform(t, true);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255));
    // drawText takes the baseline, so the ascent brings the top of the text to y.
    p.drawText(QPointF(0, fm.ascent()), text);
  }
  const bool direct = Bitmap.PixelFormat() == pf24bit || Bitmap.PixelFormat() == pf32bit ||
                      Bitmap.PixelFormat() == pfDevice;
  // The remaining formats get hard-edged text, painted where coverage is at least half.
  if (!direct) {
    ApplyMask(Bitmap, cover, box.topLeft(), Font.Color, pmCopy);
    return;
  }
  // Smooth text on true-colour bitmaps: mix the font colour in by coverage.
  const int bpp = Bitmap.PixelFormat() == pf24bit ? 3 : 4;
  // Blue, green, red: the order of the bytes in a pixel.
  const int fc[3] = {GetBValue(Font.Color), GetGValue(Font.Color), GetRValue(Font.Color)};
  for (int my = 0; my < cover.height(); ++my) {
    // The box was clipped to the bitmap, so rows and columns need no range tests here.
    uint8_t* row = Bitmap.ScanLine(box.top() + my);
    const auto* m = reinterpret_cast<const QRgb*>(cover.constScanLine(my));
    for (int mx = 0; mx < cover.width(); ++mx) {
      const int a = qAlpha(m[mx]);
      if (!a) continue;
      uint8_t* px = row + (box.left() + mx) * bpp;
      // A weighted mean, with 127 added for rounding. From 100 towards 200 at coverage 128: (100 x
      // 127 + 200 x 128 + 127) / 255 = 150. Full coverage gives exactly the font colour. The
      // background is already in place, so edges mix with the brush colour.
      for (int c = 0; c < 3; ++c) px[c] = uint8_t((px[c] * (255 - a) + fc[c] * a + 127) / 255);
      // Pixels the text touches get a zero fourth byte; those with no coverage were skipped above
      // and keep theirs.
      if (bpp == 4) px[3] = 0;
    }
  }
}

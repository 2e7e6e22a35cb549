#pragma once
// The drawing surface of a TBitmap: persistent pen, brush and font, with the original platform's
// pixel rules (right and bottom edges excluded, a line's end pixel not drawn, XOR pen mode).
#include <QtCore/QString>
#include <QtCore/qnamespace.h>
#include <cstdint>
#include <vector>

#include "platform/vcl/Types.h"

class TBitmap;
class QImage;
class QFont;

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// The Qt pen style of a pen style (inside-frame draws solid).
Qt::PenStyle QtPenStyle(TPenStyle s);
enum TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
                pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor };
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

// Raster operations of CopyRect (the original's CopyMode values).
enum : uint32_t {
  cmSrcCopy = 0x00CC0020,
  cmSrcPaint = 0x00EE0086,   // OR
  cmSrcAnd = 0x008800C6,     // AND
  cmSrcInvert = 0x00660046,  // XOR
  cmNotSrcCopy = 0x00330008,
  cmDstInvert = 0x00550009,
  cmBlackness = 0x00000042,
  cmWhiteness = 0x00FF0062,
};

struct TPen {
  TColor Color = clBlack;
  int32_t Width = 1;
  TPenStyle Style = psSolid;
  TPenMode Mode = pmCopy;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

// Screen resolution the program measures fonts with.
constexpr int32_t KG_PixelsPerInch = 96;

struct TFont {
  QString Name = QStringLiteral("MS Sans Serif");
  TColor Color = clBlack;
  TFontStyles Style = 0;
  int32_t Orientation = 0;  // tenths of a degree, counter-clockwise
  // Size in points and Height in pixels describe one value: Height = -Size * 96 / 72.
  int32_t Size() const;
  void SetSize(int32_t points);
  int32_t Height() const { return PixelHeight; }
  void SetHeight(int32_t pixels) { PixelHeight = pixels; }
  // The Qt font with fontconfig's substitute for Windows face names.
  QFont ToQFont() const;

 private:
  int32_t PixelHeight = -11;  // 8 points
};

class TCanvas {
 public:
  explicit TCanvas(TBitmap& owner) : Bitmap(owner) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TPen Pen;
  TBrush Brush;
  TFont Font;
  uint32_t CopyMode = cmSrcCopy;

  TBitmap& Owner() const { return Bitmap; }

  TColor Pixels(int32_t x, int32_t y) const;  // -1 outside the bitmap
  void SetPixels(int32_t x, int32_t y, TColor color);

  TPoint PenPos() const { return Pos; }
  void MoveTo(int32_t x, int32_t y) { Pos = {x, y}; }
  void LineTo(int32_t x, int32_t y);
  void Polyline(const std::vector<TPoint>& points);
  void Polygon(const std::vector<TPoint>& points);
  void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  void FillRect(const TRect& r);
  void FrameRect(const TRect& r);

  void Draw(int32_t x, int32_t y, const TBitmap& source);
  void StretchDraw(const TRect& dest, const TBitmap& source);
  void CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect);

  void TextOut(int32_t x, int32_t y, const QString& text);
  void TextRect(const TRect& r, int32_t x, int32_t y, const QString& text);
  int32_t TextWidth(const QString& text) const;
  int32_t TextHeight(const QString& text) const;
  TSize TextExtent(const QString& text) const;

 private:
  TBitmap& Bitmap;
  TPoint Pos;
};

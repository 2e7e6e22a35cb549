#pragma once
// Our own pixel buffer in the shape of the original class library's device-independent bitmap.
// Rows are stored top-down with a 4-byte aligned stride; code reaches them only through
// ScanLine(y) or row tables, never by assuming a direction.
#include <QtCore/QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/Canvas.h"
#include "platform/vcl/PixelBuffer.h"
#include "platform/vcl/Types.h"

class QImage;
class TStream;

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

struct TPaletteEntry {
  uint8_t peRed = 0;
  uint8_t peGreen = 0;
  uint8_t peBlue = 0;
  uint8_t peFlags = 0;
  friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};
using TPalette = std::vector<TPaletteEntry>;

// Largest bitmap we allocate; beyond it SetSize raises EOutOfResources.
constexpr int64_t KG_MaxBitmapBytes = int64_t(3) << 30;

class TBitmap {
 public:
  TBitmap();
  TBitmap(int32_t width, int32_t height, TPixelFormat format);
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int32_t Width() const { return W; }
  int32_t Height() const { return H; }
  // Keeps the overlapping top-left pixels; new area gets the canvas brush colour (fourth byte 0).
  void SetWidth(int32_t w) { SetSize(w, H); }
  void SetHeight(int32_t h) { SetSize(W, h); }
  void SetSize(int32_t w, int32_t h);
  bool Empty() const { return W == 0 || H == 0; }

  TPixelFormat PixelFormat() const { return Format; }
  // Converts the existing pixels to the new format, as the original did.
  void SetPixelFormat(TPixelFormat format);
  int32_t BitsPerPixel() const;
  int32_t BytesPerLine() const { return Stride; }

  // Address of row y; raises EInvalidGraphicOperation("Scan line index out of range").
  uint8_t* ScanLine(int32_t y);
  const uint8_t* ScanLine(int32_t y) const;

  // Colour table of the indexed formats (1, 4 and 8 bits); empty for the others.
  const TPalette& Palette() const { return Pal; }
  void SetPalette(const TPalette& palette);

  // Deep copy of format, size, palette and every byte (canvas state is not copied).
  void Assign(const TBitmap& source);
  void Assign(const TBitmap* source);
  void Clear() { SetSize(0, 0); }
  // Exchanges format, size, palette and pixels with Other (the canvas state stays with each),
  // for handing a large picture on without copying it.
  void Swap(TBitmap& Other) noexcept;

  TCanvas& Canvas() { return *CanvasObj; }
  const TCanvas& Canvas() const { return *CanvasObj; }

  // The colour a pixel shows, and writing one colour to a pixel (indexed formats take the nearest
  // palette entry). The fourth byte of 32-bit pixels is left as it is by SetPixelColor.
  TColor PixelColor(int32_t x, int32_t y) const;
  void SetPixelColor(int32_t x, int32_t y, TColor c);
  // Palette index nearest to a colour (indexed formats).
  uint8_t NearestIndex(TColor c) const;

  // BMP streams exactly as the original platform wrote them: file header, info header, colour
  // table, bottom-up rows. Reading raises EInvalidGraphic for a damaged stream and leaves the
  // bitmap unchanged. rowsHeld: the rows the data reached, from the bottom (fewer than the height
  // only for run-length data that ends before its end mark).
  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream, int32_t* rowsHeld = nullptr);
  void SaveToFile(const QString& fileName) const;  // through a temporary name
  void LoadFromFile(const QString& fileName);

  // A QImage over the same memory (Indexed8, RGB16, BGR888, ARGB32, RGB555, Mono); null for
  // formats Qt cannot paint (pf4bit). Valid while the bitmap keeps its size and format.
  QImage WrapQImage();

 private:
  void Allocate(int32_t w, int32_t h, TPixelFormat f, TPixelBuffer& data, int32_t& stride) const;
  void FillNewArea(int32_t oldW, int32_t oldH);

  int32_t W = 0;
  int32_t H = 0;
  int32_t Stride = 0;
  TPixelFormat Format = pfDevice;
  TPixelBuffer Data;
  TPalette Pal;
  std::unique_ptr<TCanvas> CanvasObj;
};

// Display conversions: the one road between our bitmaps and Qt pictures. The fourth byte is never
// premultiplied or composited; BitmapToQImage shows colour only (Format_RGB32).
QImage BitmapToQImage(const TBitmap& bitmap);
// Into a pf24bit bitmap (or pf32bit with the fourth byte = 255 - alpha when KeepAlpha).
void QImageToBitmap(const QImage& image, TBitmap& bitmap, bool keepAlpha = false);

// Default colour tables the original gave new indexed bitmaps.
TPalette DefaultPalette(TPixelFormat format);

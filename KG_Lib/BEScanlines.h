#pragma once
// Row tables over bitmaps and the small pixel helpers every imaging routine shares.
#include <cstdint>
#include <vector>

#include "platform/vcl/InclusiveRect.h"

class TBitmap;

struct TRGBTriple {
  uint8_t rgbtBlue;
  uint8_t rgbtGreen;
  uint8_t rgbtRed;
};

using pBE_ByteScanline_Array = std::vector<uint8_t*>;
using pBE_RGBTripleScanline_Array = std::vector<TRGBTriple*>;
// Rows of bytes, row-major: [row][byte].
using TbeMaskarray = std::vector<std::vector<uint8_t>>;

// A table of row addresses. It does not own the bitmap and does not follow later changes to it:
// it is valid only while the bitmap keeps its size and pixel format.
class TbeScanlines {
 public:
  pBE_ByteScanline_Array ByteRows;
  pBE_RGBTripleScanline_Array RGBRows;

  void LoadByteRows(TBitmap& bitmap);
  // Entries First..Last (inclusive) get their rows, every other entry is null.
  void LoadByteRowRange(TBitmap& bitmap, int32_t first, int32_t last);
  void LoadRGBRows(TBitmap& bitmap);
};

// Pixel-format kinds: pf8bit 0, pf16bit 1, pf24bit 2, pf32bit 3, anything else 4 (unsupported).
void BE_PixelFormatKind(Byte& kind, const TBitmap& bitmap);
Byte BE_PixelFormatKind(const TBitmap& bitmap);
void BE_PixelLayout(int32_t& bytesPerPixel, int32_t& lastChannel, Byte kind, bool withAlpha);

// Clips to the bitmap; the result is inclusive on all four sides (and may be empty).
void BE_ClipRectToBitmap(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1, const TInclusiveRect& rect, int32_t width,
                         int32_t height);

// A 256-entry grey palette: entry i is red = green = blue = i.
void BE_SetGrayPalette(TBitmap& bitmap);

// The pixels of Rect (clipped) in a bitmap of the source's format.
void BE_CopyRect(TBitmap& target, const TBitmap& source, const TInclusiveRect& rect);
// Every pixel of the bitmap: (0, 0, Width - 1, Height - 1).
TInclusiveRect BE_WholeRect(const TBitmap& bitmap);

void BE_BitmapToByteArray(TbeMaskarray& rows, const TBitmap& bitmap);
void BE_ByteArrayToBitmap(TBitmap& bitmap, const TbeMaskarray& rows);

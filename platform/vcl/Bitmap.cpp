/*
 * Owns the pixel memory behind a bitmap and converts it between sizes, pixel formats and Qt
 * images. Size and format changes build a zeroed buffer first, carry the old pixels over, and then
 * swap it in with a matching stride. Colours pass through the KGPix codec, which reads the format
 * and palette of the bitmap it is given, so those must be current before a pixel is encoded. Long
 * row loops are split into bands that write separate rows.
 */
#include "platform/vcl/Bitmap.h"

#include <QtGui/QImage>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/vcl/PixelCodec.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/SysUtils.h"

// Formats without a colour table get an empty one. The 8-bit table is exactly full: 216 cube
// entries and 40 greys make 256.
TPalette DefaultPalette(TPixelFormat format) {
  TPalette p;
  if (format == pf1bit) {
    p = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  } else if (format == pf4bit) {
    static const uint8_t vga[16][3] = {{0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0},
                                       {0, 0, 128}, {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                       {192, 192, 192}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
                                       {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (auto& c : vga) p.push_back({c[0], c[1], c[2], 0});
  } else if (format == pf8bit) {
    // A colour cube of 6 x 6 x 6 levels and a ramp of 40 greys, like a halftone palette.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) p.push_back({uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51), 0});
    for (int i = 0; i < 40; ++i) {
      // The ramp runs from 6 (255 / 41) to 248 (40 * 255 / 41), so it repeats neither the black
      // nor the white of the cube.
      const uint8_t v = uint8_t((i + 1) * 255 / 41);
      p.push_back({v, v, v, 0});
    }
  }
  return p;
}

TBitmap::TBitmap() : CanvasObj(std::make_unique<TCanvas>(*this)) {}

TBitmap::TBitmap(int32_t width, int32_t height, TPixelFormat format) : TBitmap() {
  // The format goes first, while there are no pixels to convert; SetSize then allocates and fills
  // once, in the final format.
  SetPixelFormat(format);
  SetSize(width, height);
}

TBitmap::~TBitmap() = default;

int32_t TBitmap::BitsPerPixel() const { return KGPix::BitsPerPixel(Format); }

void TBitmap::Allocate(int32_t w, int32_t h, TPixelFormat f, TPixelBuffer& data, int32_t& stride) const {
  const int64_t bits = int64_t(w) * KGPix::BitsPerPixel(f);
  // Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, hence 4 words or 16
  // bytes. The sums are 64-bit so that a huge size reaches the check below without overflowing.
  const int64_t s = ((bits + 31) / 32) * 4;
  const int64_t total = s * int64_t(h);
  if (s > INT32_MAX || total > KG_MaxBitmapBytes)
    throw EOutOfResources(QStringLiteral("Out of system resources"));
  stride = int32_t(s);
  data = TPixelBuffer();
  data.resize(size_t(total));  // zeroed by the allocator
}

// Negative sizes count as 0. W, H and Data change after Allocate has succeeded, so a size that is
// refused leaves the bitmap as it was.
void TBitmap::SetSize(int32_t w, int32_t h) {
  w = std::max(0, w);
  h = std::max(0, h);
  if (w == W && h == H) return;
  TPixelBuffer data;
  int32_t stride = 0;
  Allocate(w, h, Format, data, stride);
  const int32_t oldW = W, oldH = H;
  const int32_t copyRows = std::min(h, H);
  const int64_t copyBits = int64_t(std::min(w, W)) * BitsPerPixel();
  for (int32_t y = 0; y < copyRows; ++y) {
    std::memcpy(data.data() + int64_t(y) * stride, Data.data() + int64_t(y) * Stride, size_t(copyBits / 8));
    if (copyBits % 8) {  // sub-byte formats: carry the leading bits of the last partial byte
      // Selects the leading bits still to be copied: 11 pixels of 1 bit are one whole byte and 3
      // bits, and 0xFF00 >> 3 leaves 0xE0 in the low byte.
      const uint8_t keep = uint8_t(0xFF00 >> (copyBits % 8));
      uint8_t& d = data[size_t(int64_t(y) * stride + copyBits / 8)];
      d = uint8_t((Data[size_t(int64_t(y) * Stride + copyBits / 8)] & keep) | (d & ~keep));
    }
  }
  Data.swap(data);
  Stride = stride;
  W = w;
  H = h;
  // Comes after the swap because it writes through the new size and stride; the old size tells it
  // which pixels were kept.
  FillNewArea(oldW, oldH);
}

void TBitmap::FillNewArea(int32_t oldW, int32_t oldH) {
  const TColor brush = CanvasObj->Brush.Color;
  const uint32_t raw = KGPix::Encode(*this, brush);
  if (raw == 0 || W == 0 || H == 0) return;  // the buffer is already zero, or there is none
  const int32_t bits = BitsPerPixel();
  if (bits % 8 == 0) {
    // Whole bytes a pixel: one row of the brush copied into the new part of every row, in bands.
    const size_t bpp = size_t(bits / 8);
    std::vector<uint8_t> brushRow(size_t(W) * bpp);
    // Repeats the raw pixel value along the row, lowest byte first.
    for (size_t i = 0; i < brushRow.size(); ++i) brushRow[i] = uint8_t(raw >> (8 * (i % bpp)));
    BE_ParallelRows(0, H - 1, int64_t(brushRow.size()), [&](int32_t y0, int32_t y1) {
      for (int32_t y = y0; y <= y1; ++y) {
        // Growing 4 x 2 to 6 x 3 fills rows 0 and 1 from pixel 4 and row 2 from pixel 0. When the
        // width shrinks, a kept row starts at W and nothing is copied into it.
        const size_t from = size_t(y < oldH ? std::min(oldW, W) : 0) * bpp;
        std::memcpy(ScanLine(y) + from, brushRow.data(), brushRow.size() - from);
      }
    });
    return;
  }
  for (int32_t y = 0; y < H; ++y) {
    const int32_t from = y < oldH ? std::min(oldW, W) : 0;
    for (int32_t x = from; x < W; ++x) KGPix::SetRaw(*this, x, y, raw);
  }
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == pfCustom || format == Format) return;
  TPixelBuffer data;
  int32_t stride = 0;
  Allocate(W, H, format, data, stride);
  // Takes over the old pixels with their format and palette, so that they can still be decoded
  // while this bitmap already has the new ones.
  TBitmap old;
  old.W = W;
  old.H = H;
  old.Stride = Stride;
  old.Format = Format;
  old.Data.swap(Data);
  old.Pal = Pal;
  Data.swap(data);
  Stride = stride;
  Format = format;
  // Must precede the loop, which encodes against this palette. An empty bitmap gets its table here
  // too, before the return below.
  Pal = DefaultPalette(format);
  if (W == 0 || H == 0) return;
  const bool indexed = KGPix::IsIndexed(format);
  // Remembers the index found for each distinct colour, so a repeated colour costs no second
  // palette search.
  std::unordered_map<uint32_t, uint32_t> memo;
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const uint32_t oldRaw = KGPix::GetRaw(old, x, y);
      uint32_t raw;
      if ((old.Format == pf32bit || old.Format == pfDevice) && (format == pf32bit || format == pfDevice)) {
        raw = oldRaw;
      } else {
        const TColor c = KGPix::DecodeRaw(old, oldRaw);
        if (indexed) {
          auto it = memo.find(uint32_t(c));
          if (it == memo.end()) it = memo.emplace(uint32_t(c), KGPix::Encode(*this, c)).first;
          raw = it->second;
        } else {
          raw = KGPix::Encode(*this, c);
        }
      }
      KGPix::SetRaw(*this, x, y, raw);
    }
  }
}

uint8_t* TBitmap::ScanLine(int32_t y) {
  if (y < 0 || y >= H) throw EInvalidGraphicOperation(QStringLiteral("Scan line index out of range"));
  // The offset is 64-bit because a buffer may reach 3 GB, beyond what an int32_t can hold.
  return Data.data() + int64_t(y) * Stride;
}

const uint8_t* TBitmap::ScanLine(int32_t y) const {
  if (y < 0 || y >= H) throw EInvalidGraphicOperation(QStringLiteral("Scan line index out of range"));
  return Data.data() + int64_t(y) * Stride;
}

// Pixels keep their indexes, so they show the new table's colours; nothing is matched again. Other
// formats ignore the call.
void TBitmap::SetPalette(const TPalette& palette) {
  if (!KGPix::IsIndexed(Format)) return;
  Pal = palette;
}

// A null source empties the bitmap but leaves its format and palette.
void TBitmap::Assign(const TBitmap* source) {
  if (source) Assign(*source);
  else Clear();
}

void TBitmap::Assign(const TBitmap& source) {
  if (&source == this) return;
  // One block copy: the vector's own copy goes byte by byte through the allocator.
  if (Data.size() != source.Data.size()) {
    // Buffers of equal byte count are reused whatever their shape. The size and format are set
    // after this allocation, so a failure here leaves the bitmap unchanged.
    TPixelBuffer data;
    {
      const TPixelsWrittenInFull copied;  // every byte is copied below, padding included
      data.resize(source.Data.size());
    }
    Data.swap(data);
  }
  if (!Data.empty()) BE_ParallelCopy(Data.data(), source.Data.data(), Data.size());
  W = source.W;
  H = source.H;
  Stride = source.Stride;
  Format = source.Format;
  Pal = source.Pal;
}

// CanvasObj is left out because each canvas was built on a reference to its own bitmap.
void TBitmap::Swap(TBitmap& Other) noexcept {
  std::swap(W, Other.W);
  std::swap(H, Other.H);
  std::swap(Stride, Other.Stride);
  std::swap(Format, Other.Format);
  Data.swap(Other.Data);
  Pal.swap(Other.Pal);
}

TColor TBitmap::PixelColor(int32_t x, int32_t y) const {
  // Outside the bitmap reading gives -1, while SetPixelColor ignores the write.
  if (x < 0 || y < 0 || x >= W || y >= H) return -1;
  return KGPix::DecodeRaw(*this, KGPix::GetRaw(*this, x, y));
}

void TBitmap::SetPixelColor(int32_t x, int32_t y, TColor c) {
  if (x < 0 || y < 0 || x >= W || y >= H) return;
  KGPix::SetRaw(*this, x, y, KGPix::Encode(*this, c));
}

// Compares squared RGB distances. In the 1-bit table, grey 128 is 49152 from black and 48387 from
// white, so it gets index 1. A tie keeps the lower index, an empty palette gives 0, and entries
// past 255 are passed over since the index is one byte.
uint8_t TBitmap::NearestIndex(TColor c) const {
  int best = 0;
  int bestDist = INT32_MAX;
  const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  for (size_t i = 0; i < Pal.size() && i < 256; ++i) {
    const int dr = Pal[i].peRed - r, dg = Pal[i].peGreen - g, db = Pal[i].peBlue - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDist) {
      bestDist = d;
      best = int(i);
      if (d == 0) break;
    }
  }
  return uint8_t(best);
}

QImage TBitmap::WrapQImage() {
  QImage::Format f;
  switch (Format) {
    case pf1bit: f = QImage::Format_Mono; break;
    case pf8bit: f = QImage::Format_Indexed8; break;
    case pf15bit: f = QImage::Format_RGB555; break;
    case pf16bit: f = QImage::Format_RGB16; break;
    case pf24bit: f = QImage::Format_BGR888; break;
    case pf32bit:
    case pfDevice: f = QImage::Format_ARGB32; break;
    default: return QImage();
  }
  // An empty bitmap has no memory to wrap, so it gives a null image as well.
  if (Empty()) return QImage();
  QImage img(Data.data(), W, H, Stride, f);
  if (KGPix::IsIndexed(Format)) {
    QList<QRgb> table;
    for (const auto& e : Pal) table.append(qRgb(e.peRed, e.peGreen, e.peBlue));
    // The image holds its own colour table: a later SetPalette does not reach it, though pixel
    // changes do.
    img.setColorTable(table);
  }
  return img;
}

QImage BitmapToQImage(const TBitmap& bitmap) {
  QImage img(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
  if (img.isNull()) return img;
  // bits() may detach the image, so it is called once here and the bands share the plain pointer.
  uchar* bits = img.bits();
  const qsizetype line = img.bytesPerLine();
  BE_ParallelRows(0, bitmap.Height() - 1, int64_t(bitmap.Width()) * 7, [&](int32_t First, int32_t Last) {
    for (int32_t y = First; y <= Last; ++y) {
      auto* out = reinterpret_cast<QRgb*>(bits + line * y);
      const uint8_t* row = bitmap.ScanLine(y);
      if (bitmap.PixelFormat() == pf24bit) {
        for (int32_t x = 0; x < bitmap.Width(); ++x, row += 3) out[x] = qRgb(row[2], row[1], row[0]);
      } else if (bitmap.PixelFormat() == pf32bit || bitmap.PixelFormat() == pfDevice) {
        for (int32_t x = 0; x < bitmap.Width(); ++x, row += 4) out[x] = qRgb(row[2], row[1], row[0]);
      } else {
        // The remaining formats are decoded pixel by pixel, through the palette where they have
        // one.
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
          const TColor c = bitmap.PixelColor(x, y);
          out[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
        }
      }
    }
  });
  return img;
}

void QImageToBitmap(const QImage& image, TBitmap& bitmap, bool keepAlpha) {
  const QImage src = image.convertToFormat(keepAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  bitmap.SetPixelFormat(keepAlpha ? pf32bit : pf24bit);
  // A null image has size 0 x 0 and leaves the bitmap empty. Otherwise the loop overwrites each
  // pixel, so earlier contents do not matter.
  bitmap.SetSize(src.width(), src.height());
  for (int32_t y = 0; y < src.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    uint8_t* row = bitmap.ScanLine(y);
    for (int32_t x = 0; x < src.width(); ++x) {
      *row++ = uint8_t(qBlue(in[x]));
      *row++ = uint8_t(qGreen(in[x]));
      *row++ = uint8_t(qRed(in[x]));
      // Stores transparency instead of opacity: alpha 255 becomes 0 and alpha 200 becomes 55.
      if (keepAlpha) *row++ = uint8_t(255 - qAlpha(in[x]));
    }
  }
}

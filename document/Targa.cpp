/*
 * Holds a picture and a separate transparency picture, both kept at 32 bits per pixel, and encodes
 * the picture's three colour bytes as TGA; saving to a file runs the same stream writer into
 * memory first.
 */
#include "document/Targa.h"

#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"

TTarga::TTarga() : ImageBitmap(std::make_unique<TBitmap>()), Alpha(std::make_unique<TBitmap>()) {
  ImageBitmap->SetPixelFormat(pf32bit);
  Alpha->SetPixelFormat(pf32bit);
}

TTarga::~TTarga() = default;

void TTarga::AssignImage(const TBitmap& Bitmap) {
  ImageBitmap->Assign(Bitmap);
  ImageBitmap->SetPixelFormat(pf32bit);
}

void TTarga::SetAlphaBitmap(const TBitmap* Bitmap) {
  // Passing the held bitmap back in changes nothing, so OnChange stays silent.
  if (Bitmap == Alpha.get()) return;
  if (Bitmap) Alpha->Assign(*Bitmap);
  else Alpha->SetSize(0, 0);
  Alpha->SetPixelFormat(pf32bit);
  if (OnChange) OnChange(this);
}

void TTarga::SaveToStream(TStream& Stream) {
  TBitmap& img = *ImageBitmap;
  if (img.PixelFormat() != pf32bit) img.SetPixelFormat(pf32bit);
  const int32_t w = img.Width(), h = img.Height();
  // The header holds 16-bit sizes: a larger picture would be written as a different one.
  if (w > 65535 || h > 65535) throw EInvalidGraphic(QStringLiteral("The picture is too large for a TGA file"));
  if (Alpha->Width() != w || Alpha->Height() != h) Alpha->SetSize(w, h);
  uint8_t header[18] = {0};
  header[2] = 2;  // uncompressed true colour
  // Sizes go low byte first: a width of 300 gives 44 here and 1 in the next byte.
  header[12] = uint8_t(w);
  header[13] = uint8_t(w >> 8);
  header[14] = uint8_t(h);
  header[15] = uint8_t(h >> 8);
  header[16] = 24;
  Stream.WriteBuffer(header, 18);
  std::vector<uint8_t> row(size_t(w) * 3);
  // Header byte 17 stays 0, which in TGA means a bottom-left origin, so the last scan line must go
  // out first.
  for (int32_t y = h - 1; y >= 0; --y) {
    const uint8_t* s = img.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      // Pixel 2 is read from offset 8 and stored at 6, dropping the fourth byte; TGA also orders
      // blue, green, red, so nothing is swapped.
      row[3 * size_t(x)] = s[4 * x];
      row[3 * size_t(x) + 1] = s[4 * x + 1];
      row[3 * size_t(x) + 2] = s[4 * x + 2];
    }
    Stream.WriteBuffer(row.data(), int64_t(row.size()));
  }
}

void TTarga::SaveToFile(const QString& FileName) {
  // An oversized picture throws while filling memory, before the named file is touched.
  TMemoryStream ms;
  SaveToStream(ms);
  ms.SaveToFile(FileName);
}

#pragma once
// The GIF component: takes a picture, reduces it to a palette of 2^ColorBits colours (median cut,
// Floyd-Steinberg when Dither) and writes it as a GIF file.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>
#include <vector>

#include "platform/vcl/Types.h"

class TBitmap;

class TGIFImage {
 public:
  int32_t ColorBits = 8;
  bool Dither = false;
  // The encoder always compresses with LZW; the flag is kept for callers that choose.
  bool Compression = true;
  // Pixels whose palette entry is TransparentColor become transparent.
  bool Transparent = false;
  TColor TransparentColor = clBlack;

  // Reduces Source now; the palette may be changed before saving.
  void Assign(const TBitmap& Source);
  std::vector<TColor>& Palette() { return Colors; }
  int32_t Width() const { return W; }
  int32_t Height() const { return H; }
  // The reduced picture as a pf8bit bitmap with the palette.
  void ToBitmap(TBitmap& Target) const;
  // Through a temporary file renamed into place; EFCreateError when it cannot be written.
  void SaveToFile(const QString& FileName) const;
  // The file's bytes.
  QByteArray SaveToBytes() const;

 private:
  int32_t W = 0, H = 0;
  std::vector<TColor> Colors;
  std::vector<uint8_t> Indexes;
};

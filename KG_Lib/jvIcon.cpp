#include "KG_Lib/jvIcon.h"

#include <vector>

#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Icon.h"
#include "platform/vcl/PixelCodec.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"

namespace {

// A device-independent description of a bitmap for a colour count, as the system gives it for a
// device bitmap: a 40-byte header with the size, the bits per pixel of the count, and the image
// size of bottom-up rows padded to four bytes.
struct TDibInfo {
  int32_t Width = 0, Height = 0;
  uint16_t BitCount = 0;
  uint32_t ImageSize = 0;
  uint32_t HeaderSize = 0;  // with the colour table
};

TDibInfo Describe(const TBitmap& b, int colours) {
  TDibInfo d;
  d.Width = b.Width();
  d.Height = b.Height();
  d.BitCount = colours == 2 ? 1 : colours == 16 ? 4 : 8;
  const uint32_t row = ((uint32_t(d.Width) * d.BitCount + 31) & ~31u) / 8;
  d.ImageSize = row * uint32_t(d.Height);
  d.HeaderSize = 40 + 4 * (1u << d.BitCount);
  return d;
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}

// The rows of a bitmap at 1 or 8 bits per pixel, bottom-up, with its colour table: an 8-bit
// bitmap keeps its palette; any other is mapped onto the system's default 256-colour palette.
void FetchBits(const TBitmap& source, const TDibInfo& d, std::vector<uint8_t>& table, std::vector<uint8_t>& bits) {
  TBitmap b;
  b.Assign(source);
  b.SetPixelFormat(d.BitCount == 1 ? pf1bit : pf8bit);
  const TPalette& pal = b.Palette();
  table.assign(size_t(4) << d.BitCount, 0);
  for (size_t i = 0; i < pal.size() && i < (size_t(1) << d.BitCount); ++i) {
    table[4 * i] = pal[i].peBlue;
    table[4 * i + 1] = pal[i].peGreen;
    table[4 * i + 2] = pal[i].peRed;
  }
  const uint32_t row = d.Height ? d.ImageSize / uint32_t(d.Height) : 0;
  bits.assign(d.ImageSize, 0);
  for (int32_t y = 0; y < d.Height; ++y) {
    uint8_t* out = bits.data() + size_t(d.Height - 1 - y) * row;
    for (int32_t x = 0; x < d.Width; ++x) {
      const uint32_t v = KGPix::GetRaw(b, x, y);
      if (d.BitCount == 8) out[x] = uint8_t(v);
      else if (v) out[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
}

}  // namespace

void TjvIcon::SaveIconToFile(const TIcon& Icon, const QString& FileName) {
  const TBitmap* colour = Icon.ColorBitmap();
  const TBitmap* mask = Icon.MaskBitmap();
  if (!colour || !mask || colour->Empty()) throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
  const TDibInfo c = Describe(*colour, 256), m = Describe(*mask, 2);
  std::vector<uint8_t> colourTable, colourBits, maskTable, maskBits;
  FetchBits(*colour, c, colourTable, colourBits);
  FetchBits(*mask, m, maskTable, maskBits);
  std::vector<uint8_t> file;
  Put16(file, 0);
  Put16(file, 1);
  Put16(file, 1);
  file.push_back(uint8_t(c.Width));
  file.push_back(uint8_t(c.Height));
  Put16(file, c.BitCount);  // planes x bits where the count of colours usually stands
  Put16(file, 0);
  Put16(file, 0);
  Put32(file, c.HeaderSize + c.ImageSize + m.ImageSize);
  Put32(file, 22);
  // The colour header with its height doubled for the mask rows that follow.
  Put32(file, 40);
  Put32(file, uint32_t(c.Width));
  Put32(file, uint32_t(c.Height * 2));
  Put16(file, 1);
  Put16(file, c.BitCount);
  Put32(file, 0);
  Put32(file, c.ImageSize);
  for (int i = 0; i < 4; ++i) Put32(file, 0);
  file.insert(file.end(), colourTable.begin(), colourTable.end());
  file.insert(file.end(), colourBits.begin(), colourBits.end());
  file.insert(file.end(), maskBits.begin(), maskBits.end());
  QString error;
  if (!WriteFileAtomic(FileName, file.data(), int64_t(file.size()), &error)) throw EFCreateError(error);
}

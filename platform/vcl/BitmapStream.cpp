// BMP streams of TBitmap: written as the original platform wrote them, read bounds-checked.
#include <QtCore/QFile>
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/PixelCodec.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"

namespace {

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;
constexpr int32_t KG_MaxPictureSide = 30000;
constexpr int64_t KG_MaxPicturePixels = 500'000'000;

void Put16(std::vector<uint8_t>& b, uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
void Put32(std::vector<uint8_t>& b, uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

[[noreturn]] void Invalid() { throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid")); }

int MaskShift(uint32_t m) { int s = 0; while (m && !(m & 1)) { m >>= 1; ++s; } return s; }
int MaskBits(uint32_t m) { int n = 0; for (; m; m &= m - 1) ++n; return n; }
uint8_t Channel(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  const uint32_t c = (v & mask) >> MaskShift(mask);
  const int bits = MaskBits(mask);
  return bits >= 8 ? uint8_t(c >> (bits - 8)) : uint8_t((c * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1));
}

// Run-length rows of 4- and 8-bit pictures, bottom-up. Pixels of a run or block that reaches past
// its row end are dropped, as the common decoders read them (some writers end a row with such a
// run); a delta that leaves its row or the picture has no sane reading and makes the file
// invalid. Pixels the data never reaches stay black, and a stream that simply ends early keeps
// what it gave. Returns the rows the data reached, from the bottom: all of them unless the data
// ran out before its end mark.
int32_t DecodeRle(const uint8_t* p, const uint8_t* end, int bits, TBitmap& out) {
  const int32_t w = out.Width(), h = out.Height();
  int32_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](uint32_t index) {
    if (x < w) KGPix::SetRaw(out, x++, h - 1 - y, index);
  };
  while (end - p >= 2 && y < h) {
    const uint8_t count = p[0], value = p[1];
    p += 2;
    if (count) {
      for (int32_t i = 0; i < count; ++i) put(bits == 8 ? value : ((i & 1) ? value & 0xF : value >> 4));
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of picture
      return h;
    } else if (value == 2) {  // delta
      if (end - p < 2) break;
      if (p[0] > w - x || p[1] > h - y || (p[1] == h - y && (p[0] || x))) Invalid();
      x += p[0];
      y += p[1];
      p += 2;
    } else {  // absolute block, padded to a 16-bit boundary
      const int64_t bytes = bits == 8 ? value : (value + 1) / 2;
      if (end - p < bytes) break;
      for (int32_t i = 0; i < value; ++i) {
        const uint8_t b = p[bits == 8 ? i : i / 2];
        put(bits == 8 ? b : ((i & 1) ? b & 0xF : b >> 4));
      }
      p += bytes + (bytes & 1);
      if (p > end) break;
    }
  }
  return std::min(y, h);
}

}  // namespace

void TBitmap::SaveToStream(TStream& stream) const {
  const TPixelFormat f = (Format == pfDevice || Format == pfCustom) ? pf32bit : Format;
  const int32_t bpp = KGPix::BitsPerPixel(f);
  const bool bitfields = f == pf16bit;
  const uint32_t colors = KGPix::IsIndexed(f) ? uint32_t(Pal.size()) : 0;
  const uint32_t headerBytes = 14 + 40 + (bitfields ? 12 : 0) + colors * 4;
  const uint32_t imageBytes = uint32_t(Stride) * uint32_t(H);
  std::vector<uint8_t> head;
  head.reserve(headerBytes);
  head.push_back('B');
  head.push_back('M');
  Put32(head, headerBytes + imageBytes);
  Put32(head, 0);
  Put32(head, headerBytes);
  Put32(head, 40);
  Put32(head, uint32_t(W));
  Put32(head, uint32_t(H));  // positive: bottom-up rows
  Put16(head, 1);
  Put16(head, uint16_t(bpp));
  Put32(head, bitfields ? BI_BITFIELDS : BI_RGB);
  Put32(head, imageBytes);
  Put32(head, 0);
  Put32(head, 0);
  Put32(head, colors);
  Put32(head, 0);
  if (bitfields) {
    Put32(head, 0xF800);
    Put32(head, 0x07E0);
    Put32(head, 0x001F);
  }
  for (uint32_t i = 0; i < colors; ++i) {
    head.push_back(Pal[i].peBlue);
    head.push_back(Pal[i].peGreen);
    head.push_back(Pal[i].peRed);
    head.push_back(0);
  }
  // A memory stream takes its final size at once and its rows are copied on all cores.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
    const int64_t end = memory->Position() + int64_t(headerBytes) + int64_t(imageBytes);
    {
      const TPixelsWrittenInFull written;  // the header and rows below fill it to the end
      memory->Reserve(end);
    }
    stream.WriteBuffer(head.data(), int64_t(head.size()));
    if (uint8_t* rows = memory->WriteSpace(int64_t(imageBytes)))
      BE_ParallelRows(0, H - 1, Stride, [&](int32_t First, int32_t Last) {
        for (int32_t y = First; y <= Last; ++y)
          std::memcpy(rows + int64_t(H - 1 - y) * Stride, ScanLine(y), size_t(Stride));
      });
    return;
  }
  stream.WriteBuffer(head.data(), int64_t(head.size()));
  for (int32_t y = H - 1; y >= 0; --y) stream.WriteBuffer(ScanLine(y), Stride);
}

void TBitmap::LoadFromStream(TStream& stream, int32_t* rowsHeld) {
  uint8_t fh[14];
  stream.ReadBuffer(fh, 14);
  if (fh[0] != 'B' || fh[1] != 'M') Invalid();
  const uint32_t fileSize = Get32(fh + 2);
  const uint32_t offBits = Get32(fh + 10);
  const int64_t available = stream.Size() - stream.Position();
  // The file size in the header tells where the next stream starts; some writers leave it 0.
  int64_t total = fileSize >= 14 ? int64_t(fileSize) - 14 : available;
  if (total > available || total < 12) Invalid();
  std::vector<uint8_t> buf;
  const uint8_t* p;
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
    // Read where it lies: a memory stream's picture is not copied out first.
    p = memory->Memory() + memory->Position();
    memory->Seek(total, soCurrent);
  } else {
    buf.resize(static_cast<size_t>(total));
    stream.ReadBuffer(buf.data(), total);
    p = buf.data();
  }
  const uint32_t infoSize = Get32(p);
  int64_t width, height;
  uint32_t bitCount, compression = BI_RGB, clrUsed = 0;
  size_t tableAt;
  int entryBytes = 4;
  if (infoSize == 12) {
    width = Get16(p + 4);
    height = int16_t(Get16(p + 6));
    bitCount = Get16(p + 10);
    entryBytes = 3;
    tableAt = 12;
  } else if (infoSize >= 40 && infoSize <= 124 && int64_t(infoSize) <= total) {
    width = int32_t(Get32(p + 4));
    height = int32_t(Get32(p + 8));
    bitCount = Get16(p + 14);
    compression = Get32(p + 16);
    clrUsed = Get32(p + 32);
    tableAt = infoSize;
  } else {
    Invalid();
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0 || width > KG_MaxPictureSide || height > KG_MaxPictureSide ||
      width * height > KG_MaxPicturePixels)
    Invalid();
  // Masks: after a 40-byte header for BI_BITFIELDS, inside the longer headers (V2 and up: red,
  // green, blue at 40; V3 and up: alpha at 52). Every field is taken only where the header has it.
  uint32_t masks[4] = {0, 0, 0, 0};
  if (infoSize >= 56 && infoSize != 64) masks[3] = Get32(p + 52);
  if (compression == BI_BITFIELDS) {
    if (bitCount != 16 && bitCount != 32) Invalid();
    if (infoSize == 40) {
      if (tableAt + 12 > size_t(total)) Invalid();
      for (int i = 0; i < 3; ++i) masks[i] = Get32(p + tableAt + 4 * i);
      tableAt += 12;
    } else if (infoSize >= 52 && infoSize != 64) {
      for (int i = 0; i < 3; ++i) masks[i] = Get32(p + 40 + 4 * i);
    } else {
      Invalid();
    }
    if ((masks[0] | masks[1] | masks[2]) == 0) Invalid();
  } else if (compression == BI_RLE8 || compression == BI_RLE4) {
    if (bitCount != (compression == BI_RLE8 ? 8u : 4u) || topDown) Invalid();
  } else if (compression != BI_RGB) {
    Invalid();
  }
  TPixelFormat f;
  switch (bitCount) {
    case 1: f = pf1bit; break;
    case 4: f = pf4bit; break;
    case 8: f = pf8bit; break;
    case 16:
      f = (compression == BI_BITFIELDS && !(masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x1F))
              ? (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x1F ? pf16bit : pf24bit)
              : pf15bit;
      break;
    case 24: f = pf24bit; break;
    case 32: f = pf32bit; break;
    default: Invalid();
  }
  TPalette pal;
  if (bitCount <= 8) {
    const uint32_t maxColors = 1u << bitCount;
    const uint32_t n = clrUsed == 0 ? maxColors : clrUsed;
    if (n > maxColors || tableAt + size_t(n) * entryBytes > size_t(total)) Invalid();
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* e = p + tableAt + size_t(i) * entryBytes;
      pal.push_back({e[2], e[1], e[0], 0});
    }
  }
  const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
  const int64_t srcStride = ((width * bitCount + 31) / 32) * 4;
  const int64_t dataAt = int64_t(offBits) - 14;
  if (dataAt < int64_t(infoSize) || dataAt + (rle ? 2 : srcStride * height) > total)
    Invalid();
  const bool alphaMask = bitCount == 32 && (masks[3] || (compression == BI_BITFIELDS &&
                                                         !(masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)));
  // Rows copied as they are fill the whole buffer, padding included: it is not cleared first.
  const bool copiedWhole = !rle && !(bitCount == 16 && f == pf24bit) && !alphaMask &&
                           srcStride == ((width * KGPix::BitsPerPixel(f) + 31) / 32) * 4;
  TBitmap tmp;
  tmp.SetPixelFormat(f);
  if (!pal.empty()) tmp.Pal = pal;
  tmp.Canvas().Brush.Color = clBlack;
  {
    std::optional<TPixelsWrittenInFull> written;
    if (copiedWhole) written.emplace();
    tmp.SetSize(int32_t(width), int32_t(height));
  }
  const int32_t held = rle ? DecodeRle(p + dataAt, p + total, int(bitCount), tmp) : int32_t(height);
  if (!rle)
    BE_ParallelRows(0, int32_t(height) - 1, srcStride, [&](int32_t First, int32_t Last) {
      for (int32_t y = First; y <= Last; ++y) {
        const uint8_t* src = p + dataAt + srcStride * (topDown ? y : height - 1 - y);
        uint8_t* dst = tmp.ScanLine(y);
        if (bitCount == 16 && f == pf24bit) {
          for (int32_t x = 0; x < int32_t(width); ++x) {
            const uint32_t v = Get16(src + 2 * x);
            dst[3 * x] = Channel(v, masks[2]);
            dst[3 * x + 1] = Channel(v, masks[1]);
            dst[3 * x + 2] = Channel(v, masks[0]);
          }
        } else if (alphaMask) {
          // An alpha mask (255 opaque) becomes the program's fourth byte (transparency, 0 opaque).
          const uint32_t r = compression == BI_BITFIELDS ? masks[0] : 0xFF0000u;
          const uint32_t g = compression == BI_BITFIELDS ? masks[1] : 0xFF00u;
          const uint32_t b = compression == BI_BITFIELDS ? masks[2] : 0xFFu;
          for (int32_t x = 0; x < int32_t(width); ++x) {
            const uint32_t v = Get32(src + 4 * x);
            dst[4 * x] = Channel(v, b);
            dst[4 * x + 1] = Channel(v, g);
            dst[4 * x + 2] = Channel(v, r);
            dst[4 * x + 3] = masks[3] ? uint8_t(255 - Channel(v, masks[3])) : 0;
          }
        } else {
          std::memcpy(dst, src, size_t(std::min<int64_t>(srcStride, tmp.Stride)));
        }
      }
    });
  if (bitCount == 32 && masks[3] && !rle) {
    // Writers that set an alpha mask but leave every alpha 0 mean an opaque picture.
    bool allClear = true;
    for (int32_t y = 0; y < tmp.H && allClear; ++y)
      for (int32_t x = 0; x < tmp.W; ++x)
        if (tmp.ScanLine(y)[4 * x + 3] != 255) {
          allClear = false;
          break;
        }
    if (allClear)
      for (int32_t y = 0; y < tmp.H; ++y)
        for (int32_t x = 0; x < tmp.W; ++x) tmp.ScanLine(y)[4 * x + 3] = 0;
  }
  if (bitCount <= 8) {
    // Indexes beyond the colour table would read outside it: map them to entry 0.
    const uint32_t n = uint32_t(pal.size());
    if (n < (1u << bitCount))
      for (int32_t y = 0; y < tmp.H; ++y)
        for (int32_t x = 0; x < tmp.W; ++x)
          if (KGPix::GetRaw(tmp, x, y) >= n) KGPix::SetRaw(tmp, x, y, 0);
  }
  if (rowsHeld) *rowsHeld = held;
  Swap(tmp);
}

void TBitmap::SaveToFile(const QString& fileName) const {
  // Row by row into the file: a large picture is not first copied whole into memory.
  QString why;
  if (!WriteFileAtomicBy(
          fileName, int64_t(Stride) * H + 1078, [this](TStream& s) { SaveToStream(s); }, &why, FileFault_SaveText))
    throw EFCreateError(why);
}

void TBitmap::LoadFromFile(const QString& fileName) {
  TMemoryStream ms;
  ms.LoadFromFile(fileName);
  try {
    LoadFromStream(ms);
  } catch (const EReadError&) {
    Invalid();
  }
}

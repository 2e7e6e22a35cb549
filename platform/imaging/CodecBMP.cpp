// BMP, DIB and RLE pictures through the platform bitmap's own BMP stream reader and writer, with
// run-length writing of 4- and 8-bit pictures added here.
#include <algorithm>

#include "platform/imaging/IECodecs.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/PixelCodec.h"
#include "platform/vcl/Streams.h"

namespace IECodec {

namespace {

// Rounds to the nearest whole dpi: 3780 gives (960120 + 5000) / 10000 = 96. A header with no
// resolution (0) counts as 72. The product is formed in 64 bits because a large 32-bit value times
// 254 would overflow.
int32_t DpiFromPelsPerMeter(uint32_t ppm) { return ppm ? int32_t((int64_t(ppm) * 254 + 5000) / 10000) : 72; }
// Truncates, but the rounding of the reverse conversion makes up for it: 96 dpi is written as 3779
// and read back as 96. A negative dpi becomes 0, which reads back as 72.
uint32_t PelsPerMeter(int32_t dpi) { return uint32_t(std::max(0, dpi) * 10000 / 254); }

// Encoded runs and absolute blocks, one row at a time, bottom-up.
QByteArray EncodeRle8(const TBitmap& b) {
  QByteArray out;
  const int32_t w = b.Width();
  for (int32_t y = b.Height() - 1; y >= 0; --y) {
    const uint8_t* row = b.ScanLine(y);
    int32_t x = 0;
    while (x < w) {
      // A run stops at 255 because its count is a single byte.
      int32_t run = 1;
      while (x + run < w && run < 255 && row[x + run] == row[x]) ++run;
      // With fewer than three pixels left an absolute block is impossible, so even a single pixel
      // goes out as a count and a value.
      if (run >= 2 || w - x < 3) {
        Put8(out, uint32_t(run));
        Put8(out, row[x]);
        x += run;
        continue;
      }
      // Collects pixels up to the start of the next equal pair, which is left for an encoded run.
      // The row 1 2 3 4 4 becomes 00 03 01 02 03 00, then 02 04.
      int32_t lit = 1;
      while (x + lit < w && lit < 255 && !(x + lit + 1 < w && row[x + lit] == row[x + lit + 1])) ++lit;
      // After a zero byte the values 0, 1 and 2 are the escapes for end of line, end of picture
      // and delta, so one or two literals must be written as runs of length 1.
      if (lit < 3) {
        for (int32_t i = 0; i < lit; ++i) {
          Put8(out, 1);
          Put8(out, row[x + i]);
        }
      } else {
        Put8(out, 0);
        Put8(out, uint32_t(lit));
        out.append(reinterpret_cast<const char*>(row + x), lit);
        // Absolute blocks are padded to an even number of bytes; the pad is not part of the count.
        if (lit & 1) Put8(out, 0);
      }
      x += lit;
    }
    Put16LE(out, 0);  // end of line
  }
  Put8(out, 0);
  Put8(out, 1);  // end of picture
  return out;
}

// Writes encoded runs only, no absolute blocks. The count is in pixels and the second byte holds
// two alternating pixels, so a run has the same index in both halves: five pixels of index 3
// become 05 33.
QByteArray EncodeRle4(const TBitmap& b) {
  QByteArray out;
  const int32_t w = b.Width();
  for (int32_t y = b.Height() - 1; y >= 0; --y) {
    int32_t x = 0;
    while (x < w) {
      const uint32_t v = KGPix::GetRaw(b, x, y);
      int32_t run = 1;
      while (x + run < w && run < 255 && KGPix::GetRaw(b, x + run, y) == v) ++run;
      Put8(out, uint32_t(run));
      Put8(out, (v << 4) | v);
      x += run;
    }
    Put16LE(out, 0);
  }
  Put8(out, 0);
  Put8(out, 1);
  return out;
}

}  // namespace

// Fills params from the header and returns whether the picture carries an alpha mask. With a null
// bmpOut it stops before any pixel is loaded; params may already be changed when it fails.
bool ReadBMPBitmap(const uint8_t* data, size_t size, TBitmap* bmpOut, TIOParams& params) {
  TByteReader r(data, size);
  if (size < 26 || data[0] != 'B' || data[1] != 'M') Fail(QStringLiteral("not a BMP file"));
  r.Seek(14);
  const uint32_t infoSize = r.U32LE();
  int64_t w, h;
  uint32_t bits, compression = 0, ppmX = 0, ppmY = 0;
  // The 12-byte core header has 16-bit sizes and neither compression nor resolution, so those keep
  // their zero defaults.
  if (infoSize == 12) {
    w = r.U16LE();
    h = int16_t(r.U16LE());
    r.Skip(2);
    bits = r.U16LE();
  } else {
    w = int32_t(r.U32LE());
    h = int32_t(r.U32LE());
    r.Skip(2);
    bits = r.U16LE();
    compression = r.U32LE();
    r.Skip(4);
    ppmX = r.U32LE();
    ppmY = r.U32LE();
  }
  // A negative height marks a picture stored top-down; only its magnitude is a size.
  IE_CheckSize(w, h < 0 ? -h : h);
  params.Width = int32_t(w);
  params.Height = int32_t(h < 0 ? -h : h);
  params.BitsPerSample = bits <= 8 ? int32_t(bits) : 8;
  params.SamplesPerPixel = bits <= 8 ? 1 : bits == 32 ? 4 : 3;
  params.DpiX = DpiFromPelsPerMeter(ppmX);
  params.DpiY = DpiFromPelsPerMeter(ppmY);
  params.BMP_Compression = (compression == 1 || compression == 2) ? 1 : 0;
  params.ImageCount = 1;
  // V3 and later headers carry an alpha mask; the program's own 32-bit files have none.
  const bool alphaMask = bits == 32 && infoSize >= 56 && infoSize != 64 && size >= 14 + 56 &&
                         (uint32_t(data[66]) | uint32_t(data[67]) << 8 | uint32_t(data[68]) << 16 |
                          uint32_t(data[69]) << 24) != 0;
  // Uncompressed rows take their full size: a file cut short keeps the rows it holds (the first
  // ones stored, the bottom of a bottom-up picture), the rest is read as black.
  const uint32_t offBits =
      uint32_t(data[10]) | uint32_t(data[11]) << 8 | uint32_t(data[12]) << 16 | uint32_t(data[13]) << 24;
  const int64_t rows = h < 0 ? -h : h;
  // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, giving a stride of 12.
  const int64_t stride = ((w * int64_t(bits) + 31) / 32) * 4;
  const int64_t needed = int64_t(offBits) + stride * rows;
  const bool plain = (compression == 0 || compression == 3) && bits > 0 && bits <= 32 && offBits >= 26;
  // Comes before the padding below, whose allocation grows with the size the header claims.
  if (plain) CheckHeldBy(w, rows, uint64_t(stride * rows), size);
  if (!bmpOut) return alphaMask;
  TMemoryStream ms;
  ms.WriteBuffer(data, int64_t(size));
  if (plain && int64_t(size) < needed) {
    // Counts whole rows only. With offBits 54, stride 12 and 10 rows, 174 bytes are needed; a file
    // of 100 holds 46 / 12 = 3 rows and gets 74 zero bytes appended.
    const int64_t held = int64_t(size) > int64_t(offBits) ? (int64_t(size) - offBits) / stride : 0;
    if (held <= 0) Truncated();
    const std::vector<uint8_t> blank(size_t(needed - int64_t(size)), 0);
    ms.WriteBuffer(blank.data(), int64_t(blank.size()));
    uint8_t* head = ms.Memory();
    // The size field in the file header (bytes 2 to 5, low byte first) is made to agree with the
    // padded stream.
    for (int i = 0; i < 4; ++i) head[2 + i] = uint8_t(uint64_t(needed) >> (8 * i));
    params.RowsRead = int32_t(held);
    params.RowsReadFromBottom = h > 0;
  }
  // Run-length data cut short keeps the rows it reached, from the bottom: the file's size in its
  // header is made the size there is.
  const bool rle = compression == 1 || compression == 2;
  const uint32_t fileSize =
      uint32_t(data[2]) | uint32_t(data[3]) << 8 | uint32_t(data[4]) << 16 | uint32_t(data[5]) << 24;
  if (rle && fileSize > size) {
    uint8_t* head = ms.Memory();
    for (int i = 0; i < 4; ++i) head[2 + i] = uint8_t(uint64_t(size) >> (8 * i));
  }
  // The writes left the position at the end; loading starts from the current position.
  ms.SetPosition(0);
  TBitmap bmp;
  int32_t rleRows = 0;
  try {
    bmp.LoadFromStream(ms, &rleRows);
  } catch (const EStreamError&) {
    Truncated();
  }
  // Fewer rows than the header promises are reported as a partial picture; none at all is a
  // failure.
  if (rle && rleRows < rows) {
    if (rleRows <= 0) Truncated();
    params.RowsRead = rleRows;
    params.RowsReadFromBottom = true;
  }
  params.ColorMap.clear();
  for (const TPaletteEntry& e : bmp.Palette()) params.ColorMap.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
  // The swap comes last, so a failed load leaves bmpOut as it was.
  bmpOut->Swap(bmp);
  return alphaMask;
}

void ReadBMP(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly) {
  TBitmap bmp;
  const bool alphaMask = ReadBMPBitmap(data, size, paramsOnly ? nullptr : &bmp, params);
  if (paramsOnly) return;
  if (alphaMask) picture.AssignTransparency32(bmp);
  else picture.Assign(bmp);
}

QByteArray WriteBMP(const TIEBitmap& picture, TIOParams& params) {
  const int32_t bits = RequestedBits(params);
  TBitmap bmp;
  if (bits <= 8) {
    // Depths are rounded up to one that BMP indexes can have: 2 or 3 bits become 4, and 5 to 7
    // become 8.
    const int32_t b = bits == 1 ? 1 : bits <= 4 ? 4 : 8;
    TWritePixels px;
    PrepareIndexed(picture, b, false, px);
    bmp.SetPixelFormat(b == 1 ? pf1bit : b == 4 ? pf4bit : pf8bit);
    TPalette pal;
    for (TColor c : px.Palette) pal.push_back({GetRValue(c), GetGValue(c), GetBValue(c), 0});
    bmp.SetPalette(pal);
    bmp.SetSize(picture.Width(), picture.Height());
    for (int32_t y = 0; y < picture.Height(); ++y) {
      const uint8_t* idx = px.Values.data() + size_t(y) * size_t(picture.Width());
      if (b == 8) {
        std::copy(idx, idx + picture.Width(), bmp.ScanLine(y));
      } else {
        // Values holds one byte per pixel, while 1- and 4-bit rows pack several pixels into a
        // byte.
        for (int32_t x = 0; x < picture.Width(); ++x) KGPix::SetRaw(bmp, x, y, idx[x]);
      }
    }
    params.ColorMap = px.Palette;
  } else if (bits == 32) {
    picture.CopyToTransparency32(bmp);
    params.ColorMap.clear();
  } else {
    bmp.Assign(picture.VclBitmap());
    params.ColorMap.clear();
  }
  TMemoryStream ms;
  bmp.SaveToStream(ms);
  QByteArray file(reinterpret_cast<const char*>(ms.Memory()), int(ms.Size()));
  // Resolution into the info header.
  const uint32_t ppmX = PelsPerMeter(params.DpiX), ppmY = PelsPerMeter(params.DpiY);
  for (int i = 0; i < 4; ++i) {
    file[38 + i] = char(ppmX >> (8 * i));
    file[42 + i] = char(ppmY >> (8 * i));
  }
  // Run-length coding exists only for 4 and 8 bits, so the request is ignored for other formats.
  const bool rle = params.BMP_Compression == 1 && (bmp.PixelFormat() == pf8bit || bmp.PixelFormat() == pf4bit);
  if (rle) {
    const uint32_t offBits = uint32_t(uint8_t(file[10])) | uint32_t(uint8_t(file[11])) << 8 |
                             uint32_t(uint8_t(file[12])) << 16 | uint32_t(uint8_t(file[13])) << 24;
    const QByteArray body = bmp.PixelFormat() == pf8bit ? EncodeRle8(bmp) : EncodeRle4(bmp);
    // Header and palette stay, including the resolution just written; only the pixel rows are
    // replaced.
    file.truncate(int(offBits));
    file.append(body);
    const uint32_t total = uint32_t(file.size()), comp = bmp.PixelFormat() == pf8bit ? 1 : 2;
    // The new body changes three header fields: file size at 2, compression at 30 (1 for 8 bits, 2
    // for 4 bits) and image size at 34.
    for (int i = 0; i < 4; ++i) {
      file[2 + i] = char(total >> (8 * i));
      file[30 + i] = char(comp >> (8 * i));
      file[34 + i] = char(uint32_t(body.size()) >> (8 * i));
    }
  }
  return file;
}

}  // namespace IECodec

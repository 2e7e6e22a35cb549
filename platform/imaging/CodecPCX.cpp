// PCX: 1-bit, 4-plane EGA, 2/4/8-bit indexed and 24/32-bit planar pictures, run-length or plain.
#include <algorithm>

#include "platform/imaging/IECodecs.h"

namespace IECodec {

namespace {

// Bits counts the bits per pixel in one plane and BytesPerLine is the length of one plane's row,
// so a full row takes BytesPerLine * Planes bytes.
struct TPcxHeader {
  int32_t Width = 0, Height = 0;
  uint32_t Bits = 0, Planes = 0, BytesPerLine = 0, Encoding = 0;
  int32_t DpiX = 0, DpiY = 0;
  std::vector<TColor> HeaderPalette;
};

// Rejects bad headers up front, because ReadPCX indexes its line buffer without further bounds
// checks and relies on the layout and line length tested here.
TPcxHeader ReadHeader(TByteReader& r) {
  TPcxHeader h;
  if (r.Size() < 128 || r.U8() != 0x0A) Fail(QStringLiteral("not a PCX file"));
  r.U8();  // version
  h.Encoding = r.U8();
  h.Bits = r.U8();
  const int32_t xmin = r.U16LE(), ymin = r.U16LE(), xmax = r.U16LE(), ymax = r.U16LE();
  h.DpiX = r.U16LE();
  h.DpiY = r.U16LE();
  for (int i = 0; i < 16; ++i) {
    const uint8_t* c = r.Take(3);
    h.HeaderPalette.push_back(RGB(c[0], c[1], c[2]));
  }
  r.U8();
  h.Planes = r.U8();
  h.BytesPerLine = r.U16LE();
  r.Seek(128);
  if (xmax < xmin || ymax < ymin) Fail(QStringLiteral("the PCX header has no picture"));
  // The header stores inclusive corners, so 0 to 639 gives a width of 640. Both corners are 16-bit
  // values, so the sum can't overflow.
  h.Width = xmax - xmin + 1;
  h.Height = ymax - ymin + 1;
  if (h.Encoding > 1) Fail(QStringLiteral("unknown PCX encoding"));
  const bool known = (h.Planes == 1 && (h.Bits == 1 || h.Bits == 2 || h.Bits == 4 || h.Bits == 8)) ||
                     (h.Bits == 1 && h.Planes >= 2 && h.Planes <= 4) || (h.Bits == 8 && (h.Planes == 3 || h.Planes == 4));
  if (!known) Fail(QStringLiteral("unsupported PCX layout (%1 bits, %2 planes)").arg(h.Bits).arg(h.Planes));
  // Compared in bits and in 64-bit arithmetic. Ten 1-bit pixels pass with 2 bytes (16 >= 10) and
  // fail with 1 (8 < 10).
  if (uint64_t(h.BytesPerLine) * 8 < uint64_t(h.Width) * h.Bits) Fail(QStringLiteral("the PCX line length is too short"));
  return h;
}

}  // namespace

// Fills params first and touches picture only when paramsOnly is false. The palette is read in
// both cases, since it is handed back in params.ColorMap.
void ReadPCX(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly) {
  TByteReader r(data, size);
  const TPcxHeader h = ReadHeader(r);
  params.Width = h.Width;
  params.Height = h.Height;
  params.SamplesPerPixel = h.Planes >= 3 && h.Bits == 8 ? int32_t(h.Planes) : 1;
  // For indexed pictures the planes add up to the depth: 1 bit in 4 planes is reported as 4 bits
  // per sample.
  params.BitsPerSample = h.Planes >= 3 && h.Bits == 8 ? 8 : int32_t(h.Bits * h.Planes);
  // A zero resolution in the file leaves the value already in params.
  if (h.DpiX > 0) params.DpiX = h.DpiX;
  if (h.DpiY > 0) params.DpiY = h.DpiY;
  params.PCX_Compression = int32_t(h.Encoding);
  params.ImageCount = 1;
  // Palette.
  std::vector<TColor> pal;
  size_t dataEnd = size;
  if (h.Bits == 8 && h.Planes == 1) {
    // The 256-colour palette is the last 769 bytes: a 0x0C marker and 256 * 3 colour bytes. The
    // size test keeps the marker from being looked for inside the 128-byte header.
    if (size >= 128 + 769 && data[size - 769] == 0x0C) {
      // Pixel data stops before the palette, so the decoder can't take colours for pixels.
      dataEnd = size - 769;
      for (int i = 0; i < 256; ++i) {
        const uint8_t* c = data + size - 768 + 3 * i;
        pal.push_back(RGB(c[0], c[1], c[2]));
      }
    } else {
      Fail(QStringLiteral("the PCX palette is missing"));
    }
  } else if (h.Bits * h.Planes == 1) {
    // Most writers leave the header palette empty for black and white.
    pal = {clBlack, clWhite};
    // Two equal entries would turn the whole picture into one colour, so the header's pair is used
    // only if its entries differ.
    if (h.HeaderPalette[0] != h.HeaderPalette[1]) pal = {h.HeaderPalette[0], h.HeaderPalette[1]};
  } else if (h.Bits * h.Planes <= 4) {
    // At most 4 bits get here, so no more than the 16 header entries are copied; 2 bits in one
    // plane take the first 4.
    pal.assign(h.HeaderPalette.begin(), h.HeaderPalette.begin() + (1 << (h.Bits * h.Planes)));
  }
  params.ColorMap = pal;
  if (paramsOnly) return;
  IE_CheckSize(h.Width, h.Height);
  const size_t lineBytes = size_t(h.BytesPerLine) * h.Planes;
  // Checked before allocating: two bytes of run-length data make at most 63 bytes of lines.
  const uint64_t need = uint64_t(lineBytes) * uint64_t(h.Height), have = dataEnd - 128;
  // The exact limit is 31.5 output bytes per input byte; rounding it up to 32 keeps the test in
  // integers and never rejects data that could be long enough.
  if (h.Encoding ? have * 32 < need : have < need) Truncated();
  picture.Allocate(h.Width, h.Height);
  std::vector<uint8_t> line(lineBytes);
  const uint8_t* p = data + 128;
  const uint8_t* end = data + dataEnd;
  // Declared outside the row loop so that a run can outlive its row: with 10 bytes left, a run of
  // 15 writes 10 here and 5 at the start of the next row.
  uint32_t pendingRun = 0;
  uint8_t pendingValue = 0;
  const bool alpha = h.Bits == 8 && h.Planes == 4;
  for (int32_t y = 0; y < h.Height; ++y) {
    // Runs may cross line ends; what is left of one continues on the next line.
    size_t at = 0;
    while (at < lineBytes) {
      if (pendingRun) {
        const size_t n = std::min<size_t>(pendingRun, lineBytes - at);
        std::fill_n(line.begin() + std::ptrdiff_t(at), n, pendingValue);
        at += n;
        pendingRun -= uint32_t(n);
        continue;
      }
      if (p >= end) Truncated();
      const uint8_t c = *p++;
      // With run-length data, two set top bits mark a count in the low six: 0xC5 0x07 gives five
      // bytes of 7. A count of zero uses up both bytes and writes nothing. Plain data takes each
      // byte as it is.
      if (h.Encoding && (c & 0xC0) == 0xC0) {
        if (p >= end) Truncated();
        pendingRun = c & 0x3F;
        pendingValue = *p++;
      } else {
        line[at++] = c;
      }
    }
    uint8_t* d = picture.ScanLine(y);
    if (h.Bits == 8 && h.Planes >= 3) {
      // A row holds its planes one after another, red, green, blue and then alpha, while the scan
      // line wants blue, green, red for each pixel.
      const uint8_t* rr = line.data();
      const uint8_t* gg = rr + h.BytesPerLine;
      const uint8_t* bb = gg + h.BytesPerLine;
      uint8_t* a = alpha ? picture.AlphaLine(y) : nullptr;
      for (int32_t x = 0; x < h.Width; ++x) {
        d[3 * x] = bb[x];
        d[3 * x + 1] = gg[x];
        d[3 * x + 2] = rr[x];
        if (a) a[x] = bb[x + h.BytesPerLine];
      }
    } else {
      for (int32_t x = 0; x < h.Width; ++x) {
        uint32_t v = 0;
        if (h.Planes == 1) {
          const uint32_t bit = uint32_t(x) * h.Bits;
          // The leftmost pixel sits in the highest bits. For 2-bit pixels, x = 5 starts at bit 10,
          // so byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3.
          v = (line[bit / 8] >> (8 - h.Bits - bit % 8)) & ((1u << h.Bits) - 1);
        } else {
          // Plane 0 supplies the lowest bit of the index, so a pixel set in planes 0 and 2 has the
          // value 5.
          for (uint32_t pl = 0; pl < h.Planes; ++pl)
            v |= uint32_t((line[pl * h.BytesPerLine + uint32_t(x) / 8] >> (7 - x % 8)) & 1) << pl;
        }
        const TColor c = v < pal.size() ? pal[v] : clBlack;
        d[3 * x] = GetBValue(c);
        d[3 * x + 1] = GetGValue(c);
        d[3 * x + 2] = GetRValue(c);
      }
    }
  }
}

namespace {

// Run-length codes one plane's row, or copies it unchanged when rle is false. Runs stop at 63, the
// most a six-bit count holds, so 70 equal bytes become runs of 63 and 7.
void EncodeLine(QByteArray& out, const uint8_t* line, size_t n, bool rle) {
  if (!rle) {
    out.append(reinterpret_cast<const char*>(line), qsizetype(n));
    return;
  }
  for (size_t i = 0; i < n;) {
    size_t run = 1;
    while (i + run < n && run < 63 && line[i + run] == line[i]) ++run;
    // A single byte with both top bits set would be read back as a count, so it needs a run of
    // one: 0xC8 becomes 0xC1 0xC8, while a lone 0x05 stays one byte.
    if (run > 1 || (line[i] & 0xC0) == 0xC0) Put8(out, 0xC0 | uint32_t(run));
    Put8(out, line[i]);
    i += run;
  }
}

}  // namespace

QByteArray WritePCX(const TIEBitmap& picture, TIOParams& params) {
  const int32_t w = picture.Width(), hgt = picture.Height();
  if (w > 65535 || hgt > 65535) Fail(QStringLiteral("the picture is too large for a PCX file"));
  const int32_t req = RequestedBits(params);
  // Depths between the supported ones are rounded up: 2 or 3 bits become 4, and 5 to 7 become 8.
  // Anything above 8 is written as three 8-bit planes, without alpha.
  const int32_t bits = req == 1 ? 1 : req <= 4 ? 4 : req <= 8 ? 8 : 24;
  const bool rle = params.PCX_Compression != 0;
  TWritePixels px;
  uint32_t planes = 1, bpp = 8;
  if (bits == 1) {
    PrepareIndexed(picture, 1, false, px);
    bpp = 1;
  } else if (bits == 4) {
    PrepareIndexed(picture, 4, false, px);
    // Sixteen colours are stored as four 1-bit planes rather than as packed 4-bit pixels.
    bpp = 1;
    planes = 4;
  } else if (bits == 8) {
    PrepareIndexed(picture, 8, false, px);
  } else {
    planes = 3;
  }
  uint32_t bytesPerLine = (uint32_t(w) * bpp + 7) / 8;
  // Rows are padded to an even length: 17 pixels at 1 bit need 3 bytes and get 4.
  bytesPerLine += bytesPerLine & 1;
  QByteArray out;
  Put8(out, 0x0A);
  Put8(out, 5);
  Put8(out, rle ? 1 : 0);
  Put8(out, bpp);
  Put16LE(out, 0);
  Put16LE(out, 0);
  Put16LE(out, uint32_t(w - 1));
  Put16LE(out, uint32_t(hgt - 1));
  Put16LE(out, uint32_t(std::clamp(params.DpiX, 0, 65535)));
  Put16LE(out, uint32_t(std::clamp(params.DpiY, 0, 65535)));
  for (int i = 0; i < 16; ++i) {
    // The header has room for 16 colours only; an 8-bit palette goes at the end of the file and
    // leaves these entries black.
    const TColor c = (bits <= 4 && size_t(i) < px.Palette.size()) ? px.Palette[size_t(i)] : clBlack;
    Put8(out, GetRValue(c));
    Put8(out, GetGValue(c));
    Put8(out, GetBValue(c));
  }
  Put8(out, 0);
  Put8(out, planes);
  Put16LE(out, bytesPerLine);
  Put16LE(out, 1);
  // Pads the header with zeros to 128 bytes, where ReadPCX expects the pixel data to begin.
  out.append(128 - out.size(), '\0');
  std::vector<uint8_t> line(size_t(bytesPerLine) * planes);
  for (int32_t y = 0; y < hgt; ++y) {
    // The 1-bit planes are built by OR-ing bits in, so bits left from the previous row would show
    // through; clearing also zeroes the padding.
    std::fill(line.begin(), line.end(), 0);
    if (bits == 24) {
      const uint8_t* s = picture.ScanLine(y);
      for (int32_t x = 0; x < w; ++x) {
        line[size_t(x)] = s[3 * x + 2];
        line[bytesPerLine + size_t(x)] = s[3 * x + 1];
        line[2 * size_t(bytesPerLine) + size_t(x)] = s[3 * x];
      }
    } else {
      const uint8_t* v = px.Values.data() + size_t(y) * size_t(w);
      for (int32_t x = 0; x < w; ++x) {
        if (bits == 8) {
          line[size_t(x)] = v[x];
        } else {
          // Splits the index the way ReadPCX joins it: bit pl goes to plane pl, with the leftmost
          // pixel in the top bit.
          for (uint32_t pl = 0; pl < planes; ++pl)
            if ((v[x] >> pl) & 1) line[pl * bytesPerLine + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
        }
      }
    }
    // Each plane is encoded on its own, so no run crosses from one plane into the next.
    for (uint32_t pl = 0; pl < planes; ++pl) EncodeLine(out, line.data() + size_t(pl) * bytesPerLine, bytesPerLine, rle);
  }
  // Has to come last and always hold 256 entries, filled up with black, because ReadPCX finds the
  // marker by counting 769 bytes back from the end.
  if (bits == 8) {
    Put8(out, 0x0C);
    for (int i = 0; i < 256; ++i) {
      const TColor c = size_t(i) < px.Palette.size() ? px.Palette[size_t(i)] : clBlack;
      Put8(out, GetRValue(c));
      Put8(out, GetGValue(c));
      Put8(out, GetBValue(c));
    }
  }
  params.ColorMap = px.Palette;
  return out;
}

}  // namespace IECodec

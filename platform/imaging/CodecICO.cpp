// Windows icons and cursors: the directory, then each image as a DIB with its AND mask or as an
// embedded PNG. Writing makes one 32-bit image per requested size.
#include <QtGui/QImage>
#include <algorithm>

#include "platform/imaging/IECodecs.h"

namespace IECodec {

namespace {

// One parsed directory record: the pixel size it announces and the byte range of its image,
// counted from the start of the file.
struct TIconEntry {
  int32_t Width, Height;
  uint32_t Size, Offset;
};

// Reads the header fields strictly in order, so the skips matter: 2 bytes of planes, then 12 bytes
// of image size and resolution. The parameters are filled before IE_CheckSize runs, so a
// paramsOnly call returns without that check and without touching the picture.
void ReadDib(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly) {
  TByteReader r(data, size);
  const uint32_t headerSize = r.U32LE();
  // Forty bytes is the shortest header holding the fields read below, and the upper bound keeps
  // the later seek to the palette inside the data.
  if (headerSize < 40 || headerSize > size) Fail(QStringLiteral("the icon image is damaged"));
  const int32_t w = int32_t(r.U32LE());
  const int32_t h2 = int32_t(r.U32LE());
  r.Skip(2);
  const uint32_t bits = r.U16LE(), compression = r.U32LE();
  r.Skip(12);
  const uint32_t used = r.U32LE();
  if (compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
    Fail(QStringLiteral("unsupported icon image"));
  // The stored height counts the colour rows and the mask rows together: 64 in the header means a
  // picture 32 rows high.
  const int32_t h = h2 / 2;
  params.Width = w;
  params.Height = h;
  params.BitsPerSample = bits <= 8 ? int32_t(bits) : 8;
  params.SamplesPerPixel = bits <= 8 ? 1 : bits == 32 ? 4 : 3;
  if (paramsOnly) return;
  IE_CheckSize(w, h);
  r.Seek(headerSize);
  std::vector<TColor> pal;
  if (bits <= 8) {
    // A count of zero or one too large for the depth means a full palette: at 4 bits, 0 or 200
    // gives 16 entries and 10 gives 10. Each entry takes four bytes, blue first.
    const uint32_t n = used && used <= (1u << bits) ? used : (1u << bits);
    const uint8_t* p = r.Take(size_t(n) * 4);
    for (uint32_t i = 0; i < n; ++i) pal.push_back(RGB(p[4 * i + 2], p[4 * i + 1], p[4 * i]));
  }
  // Rows of both bitmaps are padded to 32 bits. At 4 bits and a width of 17, a colour row takes 12
  // bytes and a mask row 4.
  const size_t stride = ((size_t(w) * bits + 31) / 32) * 4, maskStride = ((size_t(w) + 31) / 32) * 4;
  const uint8_t* xorBits = r.Take(stride * size_t(h));
  // Some 32-bit icons leave out the mask.
  const uint8_t* andBits = r.Has(maskStride * size_t(h)) ? r.Take(maskStride * size_t(h)) : nullptr;
  // Below 32 bits the mask is the only source of transparency, so its absence means that the data
  // was cut.
  if (!andBits && bits != 32) Truncated();
  picture.Allocate(w, h);
  // A 32-bit image may leave its fourth byte zero everywhere; taken as alpha, that would hide the
  // whole picture. One nonzero byte is enough to use the channel, otherwise the mask decides.
  bool alphaUsed = false;
  if (bits == 32)
    for (int32_t y = 0; y < h && !alphaUsed; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (xorBits[size_t(y) * stride + size_t(x) * 4 + 3]) {
          alphaUsed = true;
          break;
        }
  for (int32_t y = 0; y < h; ++y) {
    // DIB rows run from bottom to top, so output row 0 comes from stored row h - 1, in the mask as
    // well.
    const uint8_t* s = xorBits + size_t(h - 1 - y) * stride;
    const uint8_t* m = andBits ? andBits + size_t(h - 1 - y) * maskStride : nullptr;
    uint8_t* d = picture.ScanLine(y);
    uint8_t* a = picture.AlphaLine(y);
    for (int32_t x = 0; x < w; ++x) {
      if (bits <= 8) {
        const size_t bit = size_t(x) * bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12: byte 1,
        // shift 0, the low half of the byte.
        const uint32_t v = (s[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // The palette may be shorter than the depth allows, so an index beyond it becomes black.
        const TColor c = v < pal.size() ? pal[v] : clBlack;
        d[3 * x] = GetBValue(c);
        d[3 * x + 1] = GetGValue(c);
        d[3 * x + 2] = GetRValue(c);
      } else {
        std::memcpy(d + 3 * x, s + size_t(x) * (bits / 8), 3);
      }
      if (alphaUsed) a[x] = s[size_t(x) * 4 + 3];
      else a[x] = m && ((m[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
    }
  }
  // Without a mask or alpha every pixel was set to 255 above, so the channel tells nothing and is
  // dropped.
  if (!andBits && !alphaUsed) picture.RemoveAlphaChannel();
}

}  // namespace

// Checks the whole directory before choosing an image, so one bad entry fails the file even when
// another image was asked for.
void ReadICO(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly) {
  TByteReader r(data, size);
  if (size < 6 || r.U16LE() != 0) Fail(QStringLiteral("not an icon file"));
  const uint32_t type = r.U16LE(), count = r.U16LE();
  if ((type != 1 && type != 2) || count == 0) Fail(QStringLiteral("not an icon file"));
  std::vector<TIconEntry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = r.Take(16);
    TIconEntry en{e[0] ? e[0] : 256, e[1] ? e[1] : 256,
                  uint32_t(e[8] | e[9] << 8 | e[10] << 16 | uint32_t(e[11]) << 24),
                  uint32_t(e[12] | e[13] << 8 | e[14] << 16 | uint32_t(e[15]) << 24)};
    // The offset is tested first so that the subtraction cannot wrap. The minimum of 8 bytes
    // covers the PNG signature comparison below.
    if (en.Offset > size || en.Size > size - en.Offset || en.Size < 8)
      Fail(QStringLiteral("the icon directory points outside the file"));
    entries.push_back(en);
  }
  params.ImageCount = int32_t(count);
  params.ICO_Sizes.clear();
  for (const TIconEntry& en : entries) params.ICO_Sizes.push_back({en.Width, en.Height});
  int32_t index = std::max(0, params.ImageIndex);
  // A caller that wants only parameters still gets the count and the sizes when its index is too
  // high; a real read fails instead.
  if (index >= int32_t(count) && paramsOnly) index = 0;
  if (index >= int32_t(count)) Fail(QStringLiteral("the icon file has no image %1").arg(index));
  const TIconEntry& en = entries[size_t(index)];
  const uint8_t* img = data + en.Offset;
  params.ColorMap.clear();
  if (std::memcmp(img, "\x89PNG\r\n\x1a\n", 8) == 0) {
    // ReadPNG works on the same params, so the directory's count and sizes are put back after it,
    // whatever it stores there.
    const int32_t keep = params.ImageCount;
    const std::vector<TSize> sizes = params.ICO_Sizes;
    ReadPNG(img, en.Size, picture, params, paramsOnly);
    params.ImageCount = keep;
    params.ICO_Sizes = sizes;
  } else {
    ReadDib(img, en.Size, picture, params, paramsOnly);
  }
}

// The directory and the images grow in separate buffers and are joined at the end, which lets each
// entry be written as soon as its image size is known.
QByteArray WriteICO(const TIEBitmap& picture, TIOParams& params) {
  std::vector<TSize> sizes = params.ICO_Sizes;
  // Each side is limited on its own, so 512 x 300 becomes 256 x 256 and the proportions may
  // change.
  if (sizes.empty()) sizes.push_back({std::min(256, picture.Width()), std::min(256, picture.Height())});
  QByteArray images;
  QByteArray out;
  Put16LE(out, 0);
  Put16LE(out, 1);
  Put16LE(out, uint32_t(sizes.size()));
  const uint32_t dirEnd = 6 + 16 * uint32_t(sizes.size());
  for (TSize s : sizes) {
    const int32_t w = std::clamp(s.cx, 1, 256), h = std::clamp(s.cy, 1, 256);
    // Each size is the picture scaled, alpha included.
    QImage src(picture.Width(), picture.Height(), QImage::Format_ARGB32);
    for (int32_t y = 0; y < picture.Height(); ++y) {
      const uint8_t* p = picture.ScanLine(y);
      const uint8_t* a = picture.HasAlphaChannel() ? picture.AlphaLine(y) : nullptr;
      auto* q = reinterpret_cast<QRgb*>(src.scanLine(y));
      for (int32_t x = 0; x < picture.Width(); ++x) q[x] = qRgba(p[3 * x + 2], p[3 * x + 1], p[3 * x], a ? a[x] : 255);
    }
    const QImage img = (w == picture.Width() && h == picture.Height())
                           ? src
                           : src.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
    const uint32_t maskStride = ((uint32_t(w) + 31) / 32) * 4;
    QByteArray dib;
    Put32LE(dib, 40);
    Put32LE(dib, uint32_t(w));
    Put32LE(dib, uint32_t(h * 2));
    Put16LE(dib, 1);
    Put16LE(dib, 32);
    Put32LE(dib, 0);
    // Colour and mask bytes together: a 32 x 32 image gives 4096 + 4 * 32 = 4224.
    Put32LE(dib, uint32_t(w * h * 4) + maskStride * uint32_t(h));
    for (int i = 0; i < 4; ++i) Put32LE(dib, 0);
    for (int32_t y = h - 1; y >= 0; --y) {
      const auto* q = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int32_t x = 0; x < w; ++x) {
        Put8(dib, uint32_t(qBlue(q[x])));
        Put8(dib, uint32_t(qGreen(q[x])));
        Put8(dib, uint32_t(qRed(q[x])));
        Put8(dib, uint32_t(qAlpha(q[x])));
      }
    }
    for (int32_t y = h - 1; y >= 0; --y) {
      const auto* q = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      // A set bit means transparent, and only pixels with alpha 0 get one; partly transparent
      // pixels rely on the alpha byte. For x = 10 the bit is 0x20 in byte 1.
      QByteArray row(int(maskStride), '\0');
      for (int32_t x = 0; x < w; ++x)
        if (qAlpha(q[x]) == 0) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
      dib.append(row);
    }
    // The side is a single byte, so 256 is written as 0, which ReadICO turns back into 256.
    Put8(out, w == 256 ? 0 : uint32_t(w));
    Put8(out, h == 256 ? 0 : uint32_t(h));
    Put8(out, 0);
    Put8(out, 0);
    Put16LE(out, 1);
    Put16LE(out, 32);
    Put32LE(out, uint32_t(dib.size()));
    // Taken before this image is appended, so it is the image's own start. With two sizes the
    // first image lies at 6 + 32 = 38.
    Put32LE(out, dirEnd + uint32_t(images.size()));
    images.append(dib);
  }
  out.append(images);
  params.ImageCount = int32_t(sizes.size());
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 4;
  return out;
}

}  // namespace IECodec

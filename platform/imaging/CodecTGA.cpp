// Truevision TGA: colour-mapped, true-colour and grey pictures, plain or run-length, any origin,
// with the author and comments of the version 2 extension area.
#include <algorithm>

#include "platform/imaging/IECodecs.h"

namespace IECodec {

namespace {

// Seventeen characters and the literal's closing zero make the 18 bytes that ReadTGA compares and
// WriteTGA appends.
constexpr char kSignature[] = "TRUEVISION-XFILE.";

// Stops at the first zero byte or after n bytes, so a field filled to its end needs no terminator.
QString FixedText(const uint8_t* p, size_t n) {
  size_t len = 0;
  while (len < n && p[len]) ++len;
  return QString::fromLatin1(reinterpret_cast<const char*>(p), qsizetype(len)).trimmed();
}

// Colour of one stored pixel (or colour-map entry) of the given depth, with its alpha.
inline void Unpack(const uint8_t* s, uint32_t depth, bool grey, uint8_t bgra[4]) {
  if (grey) {
    // Grey goes into all three channels; at 16 bits the second byte is the alpha.
    bgra[0] = bgra[1] = bgra[2] = s[0];
    bgra[3] = depth == 16 ? s[1] : 255;
  } else if (depth == 15 || depth == 16) {
    const uint32_t v = uint32_t(s[0]) | (uint32_t(s[1]) << 8);
    // Widens five bits to eight by repeating the top bits at the bottom, so 31 becomes 248 | 7 =
    // 255 and 16 becomes 128 | 4 = 132.
    bgra[0] = uint8_t(((v & 31) << 3) | ((v & 31) >> 2));
    bgra[1] = uint8_t((((v >> 5) & 31) << 3) | (((v >> 5) & 31) >> 2));
    bgra[2] = uint8_t((((v >> 10) & 31) << 3) | (((v >> 10) & 31) >> 2));
    bgra[3] = (v & 0x8000) ? 255 : 0;
  } else {
    bgra[0] = s[0];
    bgra[1] = s[1];
    bgra[2] = s[2];
    bgra[3] = depth == 32 ? s[3] : 255;
  }
}

}  // namespace

void ReadTGA(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly) {
  TByteReader r(data, size);
  if (size < 18) Fail(QStringLiteral("not a TGA file"));
  const uint32_t idLength = r.U8(), mapType = r.U8(), type = r.U8();
  const uint32_t mapFirst = r.U16LE(), mapLength = r.U16LE(), mapDepth = r.U8();
  // Skips the x and y origin, two bytes each; the picture is placed by the descriptor bits alone.
  r.Skip(4);
  const int32_t w = r.U16LE(), h = r.U16LE();
  const uint32_t depth = r.U8(), descriptor = r.U8();
  const bool rle = type >= 9 && type <= 11;
  // Run-length types 9 to 11 fold onto plain types 1 to 3: 10 becomes 2, true colour. Type 0 and
  // types such as 12 stay as they are and are refused below.
  const uint32_t base = rle ? type - 8 : type;
  if (base < 1 || base > 3 || mapType > 1) Fail(QStringLiteral("not a TGA file"));
  const bool mapped = base == 1, grey = base == 3;
  if (mapped && (mapType != 1 || (depth != 8 && depth != 16) || (mapDepth != 15 && mapDepth != 16 && mapDepth != 24 && mapDepth != 32)))
    Fail(QStringLiteral("unsupported TGA colour map"));
  if (base == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32) Fail(QStringLiteral("unsupported TGA depth"));
  if (grey && depth != 8 && depth != 16) Fail(QStringLiteral("unsupported TGA depth"));
  r.Skip(idLength);
  std::vector<TColor> map;
  std::vector<uint8_t> mapAlpha;
  if (mapType == 1) {
    // A map beside true-colour pixels is skipped; only a used one is decoded.
    const uint32_t entryBytes = (mapDepth + 7) / 8;
    // Taken even when the pixels don't use the map, because the pixel data starts right after it.
    // A 15-bit entry fills (15 + 7) / 8 = 2 bytes.
    const uint8_t* m = r.Take(size_t(mapLength) * entryBytes);
    for (uint32_t i = 0; mapped && i < mapLength; ++i) {
      uint8_t c[4];
      Unpack(m + i * entryBytes, mapDepth, false, c);
      map.push_back(RGB(c[2], c[1], c[0]));
      mapAlpha.push_back(c[3]);
    }
  }
  params.Width = w;
  params.Height = h;
  params.BitsPerSample = mapped ? 8 : (depth == 15 || depth == 16) && !grey ? 5 : 8;
  params.SamplesPerPixel = mapped || (grey && depth == 8) ? 1 : grey ? 2 : depth == 32 ? 4 : 3;
  params.TGA_Compressed = rle;
  params.ColorMap = map;
  params.ImageCount = 1;
  params.TGA_Author.clear();
  params.TGA_Description.clear();
  // The footer is the last 26 bytes: two four-byte offsets, then the signature. The size test
  // keeps header and footer from overlapping.
  if (size >= 18 + 26 && std::memcmp(data + size - 18, kSignature, 18) == 0) {
    const uint32_t ext = uint32_t(data[size - 26]) | uint32_t(data[size - 25]) << 8 | uint32_t(data[size - 24]) << 16 |
                         uint32_t(data[size - 23]) << 24;
    // An offset of 0 means there is no extension area, and one below 18 would fall in the header.
    // The sum is made in 64 bits so that a huge offset can't wrap round, and the 495 bytes must
    // end before the footer.
    if (ext >= 18 && uint64_t(ext) + 495 <= size - 26) {
      params.TGA_Author = FixedText(data + ext + 2, 41);
      params.TGA_Description = FixedText(data + ext + 43, 324);
    }
  }
  // The parameters are complete here, without the size limits or the length of the pixel data
  // having been checked.
  if (paramsOnly) return;
  IE_CheckSize(w, h);
  const uint32_t bytes = (depth + 7) / 8;
  const uint64_t total = uint64_t(w) * uint64_t(h);
  // Checked before allocating: a run packet of 1 + bytes makes at most 128 pixels.
  if (rle ? uint64_t(r.Left()) * 128 < total : uint64_t(r.Left()) < total * bytes) Truncated();
  picture.Allocate(w, h);
  const bool topDown = descriptor & 0x20, rightToLeft = descriptor & 0x10;
  const uint32_t alphaBits = descriptor & 0x0F;
  bool anyAlpha = false;
  std::vector<uint8_t> alpha(size_t(total), 255);
  uint64_t n = 0;
  // Puts the next pixel of the file in its place. The position comes from the running count n, so
  // calls must follow file order, and a packet may cross from one row to the next.
  auto store = [&](const uint8_t* s) {
    uint8_t c[4];
    if (mapped) {
      const uint32_t v = depth == 8 ? s[0] : uint32_t(s[0] | (s[1] << 8));
      // The subtraction wraps when v is below mapFirst, so the next line tests that too. With
      // mapFirst 16, a stored 20 finds entry 4; an index outside the map gives opaque black.
      const uint32_t i = v - mapFirst;
      if (v >= mapFirst && i < map.size()) {
        c[0] = GetBValue(map[i]);
        c[1] = GetGValue(map[i]);
        c[2] = GetRValue(map[i]);
        c[3] = mapAlpha[i];
      } else {
        c[0] = c[1] = c[2] = 0;
        c[3] = 255;
      }
    } else {
      Unpack(s, depth, grey, c);
    }
    const int32_t row = int32_t(n / uint64_t(w)), col = int32_t(n % uint64_t(w));
    // In a bottom-up file of 10 rows, the first stored row lands on y = 9.
    const int32_t y = topDown ? row : h - 1 - row, x = rightToLeft ? w - 1 - col : col;
    uint8_t* d = picture.ScanLine(y) + 3 * x;
    d[0] = c[0];
    d[1] = c[1];
    d[2] = c[2];
    // Alpha is gathered aside because whether it counts is known only after the last pixel.
    alpha[size_t(y) * size_t(w) + size_t(x)] = c[3];
    if (c[3]) anyAlpha = true;
    ++n;
  };
  while (n < total) {
    if (!rle) {
      store(r.Take(bytes));
      continue;
    }
    const uint8_t head = r.U8();
    // The low seven bits hold the count less one: 0x83 repeats one pixel four times, 0x03 is
    // followed by four separate pixels.
    const uint32_t count = (head & 0x7F) + 1u;
    // Without this test, store would write beyond the rows and the alpha buffer.
    if (count > total - n) Fail(QStringLiteral("a TGA run reaches past the picture"));
    if (head & 0x80) {
      const uint8_t* s = r.Take(bytes);
      for (uint32_t i = 0; i < count; ++i) store(s);
    } else {
      for (uint32_t i = 0; i < count; ++i) store(r.Take(bytes));
    }
  }
  // Alpha counts only where the header says the pixels carry it; many writers leave it all 0.
  const bool useAlpha = anyAlpha && (alphaBits > 0 || (mapped && mapDepth == 32)) &&
                        std::any_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a != 255; });
  if (useAlpha)
    for (int32_t y = 0; y < h; ++y) std::memcpy(picture.AlphaLine(y), alpha.data() + size_t(y) * size_t(w), size_t(w));
}

QByteArray WriteTGA(const TIEBitmap& picture, TIOParams& params) {
  const int32_t w = picture.Width(), h = picture.Height();
  // The header holds width and height in 16 bits each.
  if (w > 65535 || h > 65535) Fail(QStringLiteral("the picture is too large for a TGA file"));
  const int32_t bits = RequestedBits(params);
  // Up to 8 bits gives a colour-mapped file and 32 one with alpha; any other request is written as
  // 24 bits.
  const bool mapped = bits <= 8, alpha = bits == 32;
  const bool rle = params.TGA_Compressed;
  TWritePixels px;
  if (mapped) PrepareIndexed(picture, 8, false, px);
  const uint32_t depth = mapped ? 8 : alpha ? 32 : 24, bytes = depth / 8;
  QByteArray out;
  Put8(out, 0);
  Put8(out, mapped ? 1 : 0);
  // Gives type 1 or 2, or 9 or 10 with run-length packing; grey pictures get no type of their own.
  Put8(out, (mapped ? 1 : 2) + (rle ? 8 : 0));
  Put16LE(out, 0);
  Put16LE(out, mapped ? uint32_t(px.Palette.size()) : 0);
  Put8(out, mapped ? 24 : 0);
  Put16LE(out, 0);
  Put16LE(out, 0);
  Put16LE(out, uint32_t(w));
  Put16LE(out, uint32_t(h));
  Put8(out, depth);
  // The low four bits announce 8 bits of alpha, without which ReadTGA would ignore the channel in
  // a true-colour file. The origin bits stay clear, so the rows below must go out from the last to
  // the first.
  Put8(out, alpha ? 8 : 0);  // bottom-up rows
  for (TColor c : px.Palette) {
    Put8(out, GetBValue(c));
    Put8(out, GetGValue(c));
    Put8(out, GetRValue(c));
  }
  std::vector<uint8_t> row(size_t(w) * bytes);
  for (int32_t y = h - 1; y >= 0; --y) {
    const uint8_t* s = picture.ScanLine(y);
    const uint8_t* a = alpha && picture.HasAlphaChannel() ? picture.AlphaLine(y) : nullptr;
    for (int32_t x = 0; x < w; ++x) {
      if (mapped) {
        row[size_t(x)] = px.Values[size_t(y) * size_t(w) + size_t(x)];
      } else {
        uint8_t* o = row.data() + size_t(x) * bytes;
        o[0] = s[3 * x];
        o[1] = s[3 * x + 1];
        o[2] = s[3 * x + 2];
        // A picture without an alpha channel is written as fully opaque.
        if (alpha) o[3] = a ? a[x] : 255;
      }
    }
    if (!rle) {
      out.append(reinterpret_cast<const char*>(row.data()), qsizetype(row.size()));
      continue;
    }
    // Packets stay within the row.
    for (int32_t x = 0; x < w;) {
      auto same = [&](int32_t i, int32_t j) { return std::memcmp(&row[size_t(i) * bytes], &row[size_t(j) * bytes], bytes) == 0; };
      // A run ends at 128 pixels, the most that seven bits holding the count less one can express.
      int32_t run = 1;
      while (x + run < w && run < 128 && same(x, x + run)) ++run;
      if (run > 1) {
        Put8(out, 0x80 | uint32_t(run - 1));
        out.append(reinterpret_cast<const char*>(&row[size_t(x) * bytes]), bytes);
        x += run;
        continue;
      }
      // A literal packet stops before a pixel that equals its successor, leaving it to start a
      // run. For A B C C C this writes 0x01 A B, then 0x82 C.
      int32_t lit = 1;
      while (x + lit < w && lit < 128 && !(x + lit + 1 < w && same(x + lit, x + lit + 1))) ++lit;
      Put8(out, uint32_t(lit - 1));
      out.append(reinterpret_cast<const char*>(&row[size_t(x) * bytes]), qsizetype(lit) * bytes);
      x += lit;
    }
  }
  uint32_t ext = 0;
  if (!params.TGA_Author.isEmpty() || !params.TGA_Description.isEmpty()) {
    // Taken before the area is appended, so it is the offset at which the area begins.
    ext = uint32_t(out.size());
    QByteArray area(495, '\0');
    area[0] = char(495 & 0xFF);
    area[1] = char(495 >> 8);
    // Cutting to 40 of 41 bytes, and the comments to 323 of 324, leaves at least one zero of the
    // filled area as terminator.
    const QByteArray author = params.TGA_Author.toLatin1().left(40);
    const QByteArray text = params.TGA_Description.toLatin1().left(323);
    std::memcpy(area.data() + 2, author.constData(), size_t(author.size()));
    std::memcpy(area.data() + 43, text.constData(), size_t(text.size()));
    out.append(area);
  }
  // The footer is written even without an extension area, with ext then 0. The second offset, for
  // the developer directory, is 0 as there is none.
  Put32LE(out, ext);
  Put32LE(out, 0);
  out.append(kSignature, 18);
  params.ColorMap = px.Palette;
  return out;
}

}  // namespace IECodec

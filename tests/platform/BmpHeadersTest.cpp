// BMP files as other programs write them: longer info headers with colour and alpha masks,
// run-length rows that overrun their row end, and damaged headers and run-length streams that
// must be refused.
#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "kg_paths.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"

namespace {

void Put16(QByteArray& b, uint32_t v) {
  b.append(char(v));
  b.append(char(v >> 8));
}
void Put32(QByteArray& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}

struct TBmpLayout {
  uint32_t InfoSize = 40;
  int32_t Width = 2, Height = 1;
  uint32_t Bits = 32, Compression = 0;
  std::vector<uint32_t> Masks;  // red, green, blue[, alpha]: in the header from 52 bytes on, else after it
  QByteArray Palette;
  QByteArray Pixels;  // rows as stored (bottom-up unless Height < 0)
};

QByteArray Bmp(const TBmpLayout& s) {
  QByteArray info;
  Put32(info, s.InfoSize);
  Put32(info, uint32_t(s.Width));
  Put32(info, uint32_t(s.Height));
  Put16(info, 1);
  Put16(info, s.Bits);
  Put32(info, s.Compression);
  Put32(info, uint32_t(s.Pixels.size()));
  Put32(info, 2835);
  Put32(info, 2835);
  Put32(info, uint32_t(s.Palette.size() / 4));
  Put32(info, 0);
  QByteArray after;
  for (uint32_t m : s.Masks) Put32(s.InfoSize > 40 ? info : after, m);
  while (uint32_t(info.size()) < s.InfoSize) info.append('\0');
  info.truncate(int(s.InfoSize));
  const uint32_t offBits = 14 + uint32_t(info.size() + after.size() + s.Palette.size());
  QByteArray file("BM");
  Put32(file, offBits + uint32_t(s.Pixels.size()));
  Put32(file, 0);
  Put32(file, offBits);
  return file + info + after + s.Palette + s.Pixels;
}

// Two pixels B, G, R, A: opaque red and half-covered blue.
QByteArray TwoPixelsWithAlpha() { return QByteArray::fromHex("0000ffff" "ff000080"); }

void LoadProgramBitmap(const QByteArray& file, TBitmap& b) {
  TMemoryStream ms;
  ms.WriteBuffer(file.constData(), file.size());
  ms.SetPosition(0);
  b.LoadFromStream(ms);
}

TEST(BmpHeaders, AnAlphaMaskBecomesTheProgramsTransparencyAndThePacksAlpha) {
  struct TCase {
    const char* Name;
    uint32_t InfoSize, Compression;
    std::vector<uint32_t> Masks;
  };
  const uint32_t argb[] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
  const TCase cases[] = {
      {"V5 bit fields", 124, 3, {argb, argb + 4}},
      {"V4 bit fields", 108, 3, {argb, argb + 4}},
      {"V3 bit fields", 56, 3, {argb, argb + 4}},
      {"V4 plain RGB", 108, 0, {argb, argb + 4}},
      {"V5 alpha in the low byte", 124, 3, {0xFF000000u, 0xFF0000, 0xFF00, 0xFF}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBmpLayout layout;
    layout.InfoSize = c.InfoSize;
    layout.Compression = c.Compression;
    layout.Masks = c.Masks;
    layout.Pixels = TwoPixelsWithAlpha();
    if (c.Masks[3] == 0xFF)  // the same pixels in R, G, B, A byte order
      layout.Pixels = QByteArray::fromHex("ff0000ff" "80ff0000");
    const QByteArray file = Bmp(layout);
    TBitmap b;
    LoadProgramBitmap(file, b);
    ASSERT_EQ(b.PixelFormat(), pf32bit);
    const uint8_t* row = b.ScanLine(0);
    EXPECT_EQ((std::vector<int>{row[0], row[1], row[2], row[3]}), (std::vector<int>{0, 0, 255, 0}));
    EXPECT_EQ((std::vector<int>{row[4], row[5], row[6], row[7]}), (std::vector<int>{255, 0, 0, 127}));

    TIEBitmap pic;
    TImageEnIO io(&pic);
    io.LoadFromBuffer(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()), ioBMP);
    ASSERT_TRUE(pic.HasAlphaChannel());
    EXPECT_EQ(pic.AlphaLine(0)[0], 255);
    EXPECT_EQ(pic.AlphaLine(0)[1], 128);
    EXPECT_EQ(pic.ScanLine(0)[3], 255);  // blue of the second pixel
  }
}

TEST(BmpHeaders, WithoutAnAlphaMaskTheFourthByteStaysTheProgramsOwn) {
  // The program's own 32-bit files: 40-byte header, plain RGB.
  TBmpLayout own;
  own.Pixels = TwoPixelsWithAlpha();
  TBitmap b;
  LoadProgramBitmap(Bmp(own), b);
  EXPECT_EQ(b.ScanLine(0)[3], 255);
  EXPECT_EQ(b.ScanLine(0)[7], 128);
  // An alpha mask over pixels whose alpha is all 0 means an opaque picture.
  TBmpLayout clear;
  clear.InfoSize = 124;
  clear.Compression = 3;
  clear.Masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
  clear.Pixels = QByteArray::fromHex("0000ff00" "ff000000");
  LoadProgramBitmap(Bmp(clear), b);
  EXPECT_EQ(b.ScanLine(0)[3], 0);
  EXPECT_EQ(b.ScanLine(0)[7], 0);
}

TEST(BmpHeaders, DamagedHeadersAndRunsAreRefused) {
  const QByteArray grey = QByteArray::fromHex("00000000" "ffffff00");
  auto rle8 = [&](const char* hex, int32_t w = 4, int32_t h = 2) {
    TBmpLayout s;
    s.Width = w;
    s.Height = h;
    s.Bits = 8;
    s.Compression = 1;
    s.Palette = grey;
    s.Pixels = QByteArray::fromHex(hex);
    return Bmp(s);
  };
  TBmpLayout zeroMasks;
  zeroMasks.Compression = 3;
  zeroMasks.Masks = {0, 0, 0};
  zeroMasks.Pixels = TwoPixelsWithAlpha();
  // A bit-fields header too short to hold its masks, in a file that ends right after it.
  TBmpLayout shortHeader;
  shortHeader.InfoSize = 44;
  shortHeader.Compression = 3;
  shortHeader.Width = 1;
  shortHeader.Pixels = QByteArray::fromHex("00000000");
  const struct {
    const char* Name;
    QByteArray File;
  } cases[] = {
      {"bit fields, every mask 0", Bmp(zeroMasks)},
      {"bit fields in a 44-byte header", Bmp(shortHeader)},
      {"RLE8 delta past the right edge", rle8("0201" "0002" "0300" "0000" "0001")},
      {"RLE8 delta below the picture", rle8("0002" "0003" "0001")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap b;
    EXPECT_THROW(LoadProgramBitmap(c.File, b), EInvalidGraphic);
    TIEBitmap pic;
    EXPECT_THROW(TImageEnIO(&pic).LoadFromBuffer(reinterpret_cast<const uint8_t*>(c.File.constData()),
                                                  size_t(c.File.size()), ioBMP),
                 EInvalidGraphic);
  }
  // Runs that fill rows exactly, a delta within the picture and an early end are sound.
  TBitmap sound;
  EXPECT_NO_THROW(LoadProgramBitmap(rle8("0401" "0000" "0002" "0100" "0201" "0001"), sound));
  EXPECT_NO_THROW(LoadProgramBitmap(rle8("0401"), sound));
}

// Runs and blocks that reach past the row end lose their pixels past it, nothing spills into the
// next row, and the rows after read on: as ImageMagick, GraphicsMagick and Pillow read them.
TEST(BmpHeaders, RunsPastTheRowEndAreClippedThere) {
  const QByteArray blackWhite = QByteArray::fromHex("00000000" "ffffff00");
  auto rle = [&](uint32_t bits, const char* hex) {
    TBmpLayout s;
    s.Width = 4;
    s.Height = 2;
    s.Bits = bits;
    s.Compression = bits == 8 ? 1 : 2;
    s.Palette = blackWhite;
    s.Pixels = QByteArray::fromHex(hex);
    return Bmp(s);
  };
  const struct {
    const char* Name;
    QByteArray File;
    const char* Bottom;  // the bottom row, then the top row: 0 black, 1 white
    const char* Top;
  } cases[] = {
      {"RLE8 run of 6 in a row of 4", rle(8, "0601" "0000" "0001"), "1111", "0000"},
      {"RLE8 block of 5", rle(8, "0005" "0100010101" "00" "0000" "0201" "0001"), "1011", "1100"},
      {"RLE4 run of 7", rle(4, "0711" "0000" "0001"), "1111", "0000"},
      {"RLE8 two runs over the end", rle(8, "0301" "0300" "0000" "0401" "0001"), "1110", "1111"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEBitmap pic;
    ASSERT_NO_THROW(TImageEnIO(&pic).LoadFromBuffer(reinterpret_cast<const uint8_t*>(c.File.constData()),
                                                    size_t(c.File.size()), ioBMP));
    ASSERT_EQ(pic.Width(), 4);
    ASSERT_EQ(pic.Height(), 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(pic.ScanLine(y)[3 * x] != 0, (y == 0 ? c.Top : c.Bottom)[x] == '1') << "x " << x << " y " << y;
  }
}

// ImageMagick writes a 45-pixel-wide picture's rows with a last run three pixels past the row end
// (convert in.png -compress RLE bmp3:out.bmp); the file reads as ImageMagick itself decodes it.
TEST(BmpHeaders, AnRle8FileFromImageMagickReadsAsImageMagickDecodesIt) {
  const QString data = QStringLiteral(KG_TEST_DATA "/bmp/");
  TIEBitmap bmp, decoded;
  ASSERT_NO_THROW(TImageEnIO(&bmp).LoadFromFile(data + QStringLiteral("im_rle8_row_overrun.bmp")));
  TImageEnIO(&decoded).LoadFromFile(data + QStringLiteral("im_rle8_row_overrun_decoded.png"));
  ASSERT_EQ(bmp.Width(), 45);
  ASSERT_EQ(bmp.Height(), 6);
  ASSERT_EQ(decoded.Width(), 45);
  ASSERT_EQ(decoded.Height(), 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 45 * 3; ++x)
      ASSERT_EQ(bmp.ScanLine(y)[x], decoded.ScanLine(y)[x]) << "byte " << x << " of row " << y;
}

}  // namespace

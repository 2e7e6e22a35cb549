/*
 * Saves icons to a temporary folder and checks the written bytes: sizes, offsets and the doubled
 * height. The file is then read back through the imaging layer, and an icon without a picture must
 * raise an exception and leave no file.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "KG_Lib/jvIcon.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Icon.h"
#include "platform/vcl/SysUtils.h"
#include "support/TempFolder.h"

namespace {

QByteArray SaveIcon(int w, int h, const QString& name) {
  TBitmap colour(w, h, pf24bit), mask(w, h, pf1bit);
  colour.Canvas().Brush.Color = clRed;
  colour.Canvas().FillRect(Rect(0, 0, w, h));
  mask.Canvas().Brush.Color = clBlack;
  mask.Canvas().FillRect(Rect(0, 0, w, h));
  TIcon icon;
  icon.SetHandle(colour, mask);
  TjvIcon().SaveIconToFile(icon, name);
  QFile f(name);
  // A fatal assertion cannot be used in a function that returns a value.
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

// Reads a little-endian number. The cast to uint8_t comes first, since a signed char of 128 or
// more would spread its sign over the upper bytes.
uint32_t U32(const QByteArray& b, int at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

TEST(jvIcon, WritesOne256ColourImageWithItsMask) {
  TempFolder dir;
  const QString name = dir.File(QStringLiteral("a.ico"));
  const QByteArray b = SaveIcon(32, 32, name);
  // 22 bytes of file header and directory, 40 of bitmap header, 1024 of palette, 1024 of pixels
  // and 128 of mask.
  ASSERT_EQ(b.size(), 2238);
  EXPECT_EQ(b.left(14), QByteArray::fromHex("000001000100" "2020" "0800" "0000" "0000"));
  EXPECT_EQ(U32(b, 14), 2216u);
  EXPECT_EQ(U32(b, 18), 22u);
  EXPECT_EQ(U32(b, 22 + 8), 64u);  // height doubled
  // A mask row of 16 pixels needs 2 bytes but is padded to 4, hence 16 x 4 = 64.
  EXPECT_EQ(SaveIcon(16, 16, name).size(), 22 + 1064 + 256 + 64);
  // The width has one byte in the directory, where 256 is stored as 0.
  EXPECT_EQ(uint8_t(SaveIcon(256, 8, name)[6]), 0);
  // Replaced, not appended to; and the imaging layer reads it: red, opaque.
  const QByteArray again = SaveIcon(32, 32, name);
  EXPECT_EQ(again.size(), 2238);
  TIEBitmap pic;
  TImageEnIO io(&pic);
  io.LoadFromFile(name);
  EXPECT_EQ(pic.ScanLine(5)[3 * 5 + 2], 255);
  EXPECT_EQ(pic.AlphaLine(5)[5], 255);
}

TEST(jvIcon, AnIconWithoutPictureIsNotValid) {
  TempFolder dir;
  TIcon empty;
  try {
    TjvIcon().SaveIconToFile(empty, dir.File(QStringLiteral("b.ico")));
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message, QStringLiteral("Bitmap image is not valid"));
  }
  EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("b.ico"))));
}

}  // namespace

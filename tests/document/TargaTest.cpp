/*
 * Checks the Targa writer down to its bytes: a picture assigned to a TTarga is saved to memory or
 * to a file, and the result is compared with hex strings or read back through TImageEnIO. The
 * alpha bitmap's size and its change event are checked beside it.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "document/Targa.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Streams.h"
#include "support/PictureCompare.h"
#include "support/TempFolder.h"

namespace {

QByteArray Written(const TBitmap& picture) {
  TTarga tga;
  tga.SetAlphaBitmap(nullptr);
  tga.AssignImage(picture);
  TMemoryStream ms;
  tga.SaveToStream(ms);
  return QByteArray(reinterpret_cast<const char*>(ms.Memory()), int(ms.Size()));
}

TEST(Targa, WritesTheHeaderAndBottomUpRows) {
  TBitmap pic(2, 1, pf24bit);
  pic.SetPixelColor(0, 0, clRed);
  pic.SetPixelColor(1, 0, clBlue);
  const QByteArray b = Written(pic);
  ASSERT_EQ(b.size(), 24);
  // The 18 bytes of header and 2 pixels of 3 bytes make the 24 above; 0200 and 0100 are the width
  // 2 and the height 1, low byte first.
  EXPECT_EQ(b.left(18), QByteArray::fromHex("000002" "0000000000" "00000000" "0200" "0100" "18" "00"));
  EXPECT_EQ(b.mid(18), QByteArray::fromHex("0000FF" "FF0000"));
  TBitmap two(1, 2, pf24bit);
  two.SetPixelColor(0, 0, clRed);   // top
  two.SetPixelColor(0, 1, clLime);  // bottom, written first
  EXPECT_EQ(Written(two).mid(18), QByteArray::fromHex("00FF00" "0000FF"));
  // 300 is 0x012C, so a width above 255 shows that both bytes are written, the low one first.
  EXPECT_EQ(Written(TBitmap(300, 1, pf24bit)).mid(12, 2), QByteArray::fromHex("2C01"));
}

TEST(Targa, FileReadsBackWithTheSameColours) {
  TBitmap pic;
  MakeTestPicture(pic, 17, 9, pf24bit);
  TempFolder dir;
  const QString name = dir.File(QStringLiteral("pic.tga"));
  TTarga tga;
  tga.AssignImage(pic);
  tga.SaveToFile(name);
  EXPECT_EQ(tga.Image().PixelFormat(), pf32bit);
  EXPECT_EQ(tga.AlphaBitmap().Width(), 17);
  TBitmap back;
  TImageEnIO(&back).LoadFromFile(name);
  EXPECT_TRUE(PicturesEqual(pic, back));
  // Rows are not padded: 17 pixels take 51 bytes, where a BMP row would take 52.
  EXPECT_EQ(QFile(name).size(), 18 + 17 * 9 * 3);
}

TEST(Targa, AlphaBitmapChangesFireOnChange) {
  TTarga tga;
  int fired = 0;
  tga.OnChange = [&](TTarga*) { ++fired; };
  TBitmap a(3, 3, pf24bit);
  tga.SetAlphaBitmap(&a);
  EXPECT_EQ(tga.AlphaBitmap().Width(), 3);
  tga.SetAlphaBitmap(nullptr);
  EXPECT_EQ(tga.AlphaBitmap().Width(), 0);
  EXPECT_EQ(fired, 2);
}

}  // namespace

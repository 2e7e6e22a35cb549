#include <gtest/gtest.h>

// Numbers read from a file's EXIF data become the program's integers only when they fit: an
// orientation of 4.2e9 says nothing, it does not become whatever the conversion makes of it.
#include <QtCore/QByteArray>

#include "platform/imaging/IECodecs.h"

namespace {

void Put16(QByteArray& b, uint32_t v) {
  b.append(char(v & 0xFF));
  b.append(char(v >> 8));
}
void Put32(QByteArray& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A little-endian EXIF block: the orientation in the first directory and the flash in the
// EXIF directory, each of the given TIFF type (3 short, 4 long) with the given value.
QByteArray ExifBlock(uint16_t type, uint32_t orientation, uint32_t flash) {
  QByteArray b("II*\0", 4);
  Put32(b, 8);
  Put16(b, 2);
  Put16(b, 0x0112), Put16(b, type), Put32(b, 1), Put32(b, orientation);
  Put16(b, 0x8769), Put16(b, 4), Put32(b, 1), Put32(b, 8 + 2 + 2 * 12 + 4);
  Put32(b, 0);
  Put16(b, 1);
  Put16(b, 0x9209), Put16(b, type), Put32(b, 1), Put32(b, flash);
  Put32(b, 0);
  return b;
}

TEST(MetadataValues, IntegersOutsideTheirRangeSayNothing) {
  const struct {
    uint16_t Type;
    uint32_t Orientation, Flash;
    int32_t WantOrientation, WantFlash;
  } cases[] = {
      {3, 6, 1, 6, 1},                      // as cameras write them
      {4, 8, 0x19, 8, 0x19},                // longs where shorts belong, but in range
      {4, 4200000000u, 4200000000u, 0, 0},  // beyond any int
      {4, 9, 0x10000, 0, 0},                // beyond what the tags define
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Orientation);
    TIOParams params;
    IECodec::ReadExifBlock(ExifBlock(c.Type, c.Orientation, c.Flash), params);
    ASSERT_TRUE(params.EXIF_HasEXIFData);
    EXPECT_EQ(params.EXIF_Orientation, c.WantOrientation);
    EXPECT_EQ(params.EXIF_Flash, c.WantFlash);
  }
  const QByteArray huge = ExifBlock(4, 4200000000u, 0);
  EXPECT_EQ(IECodec::ExifInteger(huge, "Exif.Image.Orientation", -7), -7);
  EXPECT_EQ(IECodec::ExifInteger(ExifBlock(3, 3, 0), "Exif.Image.Orientation", -7), 3);
}

}  // namespace

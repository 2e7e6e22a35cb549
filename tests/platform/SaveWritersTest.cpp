// The platform's writers save whole or not at all: a full disk leaves the old file and reports the
// failure, and a link planted at the file's name is not written through.
#include "support/SaveWriters.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>

#include "platform/imaging/JpegTransform.h"
#include "platform/vcl/IniFile.h"
#include "platform/vcl/StringList.h"
#include "support/TempFolder.h"

namespace {

// Makes a picture with strong changes from pixel to pixel. The largest sum, 63 * 7919 + 47 *
// 104729 = 5421160, stays below 2^24, so it never reaches the alpha byte. Both sides are multiples
// of 16, which leaves no partial blocks at the edges for a lossless turn to deal with.
QByteArray NoiseJpeg() {
  QImage image(64, 48, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, 0xFF000000u | uint32_t(x * 7919 + y * 104729));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 95);
  return bytes;
}

TEST(SaveWriters, PlatformWritersSaveWholeOrNotAtAll) {
  TempFolder tmp;
  const QString ini = tmp.File(QStringLiteral("options.ini")), list = tmp.File(QStringLiteral("list.txt")),
                jpeg = tmp.File(QStringLiteral("photo.jpg"));
  const QString longText(200, QLatin1Char('x'));
  // Each row gives a label, the file, its old content and the save to try. The first two saves
  // return true whenever nothing is thrown; the turn passes on its own result.
  ExpectSavedWholeOrNotAtAll(tmp.Path(),
                             {{"ini file", ini, "[Old]\nKey=1\n",
                               [&] {
                                 // The temporary is destroyed at the end of this statement, so its
                                 // destructor has run before true is returned.
                                 TIniFile(ini).WriteString(QStringLiteral("New"), QStringLiteral("Key"), longText);
                                 return true;
                               }},
                              {"string list", list, "old\n",
                               [&] {
                                 TStringList lines;
                                 lines.Add(longText);
                                 lines.SaveToFile(list);
                                 return true;
                               }},
                              {"lossless turn", jpeg, NoiseJpeg(), [&] { return IE_JpegLosslessRotate(jpeg, 90); }}});
}

}  // namespace

// Version texts read from a small Windows program file made here, and files that have none.
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "platform/win/VersionInfo.h"
#include "support/TempFolder.h"

namespace {

// Low byte first, as Windows files store numbers: 0x1234 becomes 34 12.
void Put16(QByteArray& b, int At, uint32_t V) {
  b[At] = char(V & 0xFF);
  b[At + 1] = char((V >> 8) & 0xFF);
}
void Put32(QByteArray& b, int At, uint32_t V) {
  Put16(b, At, V & 0xFFFF);
  Put16(b, At + 2, V >> 16);
}
// Pads relative to the start of this buffer. That stays right after nesting, because each child is
// itself placed at a multiple of four.
void Pad4(QByteArray& b) {
  while (b.size() % 4) b.append('\0');
}
QByteArray Utf16z(const QString& s) {
  QByteArray b(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
  return b.append(2, '\0');
}

// One node of a version block: length, value length, type, key, value, children.
QByteArray Node(const QString& Key, const QByteArray& Value, uint16_t ValueLen, uint16_t Type,
                const QList<QByteArray>& Children = {}) {
  // The six header bytes are reserved now and filled in last, when the total length is known. That
  // length takes in the children and the padding before them, but no padding after the node. For
  // FileVersion with "7.0.1": 6 + 24 for the key, padded to 32, plus 12 for the value gives 44.
  QByteArray b(6, '\0');
  b.append(Utf16z(Key));
  Pad4(b);
  b.append(Value);
  for (const QByteArray& c : Children) {
    Pad4(b);
    b.append(c);
  }
  Put16(b, 0, uint16_t(b.size()));
  Put16(b, 2, ValueLen);
  Put16(b, 4, Type);
  return b;
}
QByteArray Text(const QString& Key, const QString& Value) {
  // Text values give their length in characters with the NUL, 6 for "7.0.1", while the binary
  // nodes below give it in bytes.
  return Node(Key, Utf16z(Value), uint16_t(Value.size() + 1), 1);
}

// A PE file whose resource section holds one version resource.
QByteArray ProgramFile(const QByteArray& Version) {
  // Three directory levels (type, name, language), each a 16-byte header and one 8-byte entry, sit
  // at 0, 0x18 and 0x30. The data entry follows at 0x48 and the version block at 0x58. The high
  // bit in an entry's offset means another directory; the last one lacks it and leads to the data
  // entry.
  QByteArray rsrc(0x58, '\0');
  Put16(rsrc, 14, 1), Put32(rsrc, 16, 16), Put32(rsrc, 20, 0x80000018u);
  Put16(rsrc, 0x18 + 14, 1), Put32(rsrc, 0x28, 1), Put32(rsrc, 0x2C, 0x80000030u);
  Put16(rsrc, 0x30 + 14, 1), Put32(rsrc, 0x40, 0x409), Put32(rsrc, 0x44, 0x48);
  // The data entry holds an address in the loaded image, not a file offset. A reader has to map it
  // through the section header: 0x1058 - 0x1000 + 0x200 is 0x258 in the file.
  Put32(rsrc, 0x48, 0x1000 + 0x58), Put32(rsrc, 0x4C, uint32_t(Version.size()));
  rsrc.append(Version);
  QByteArray f(0x200, '\0');
  f[0] = 'M', f[1] = 'Z';
  Put32(f, 0x3C, 0x40);
  f.replace(0x40, 4, QByteArray("PE\0\0", 4));
  // The COFF header follows the four signature bytes, and the optional header follows its 20
  // bytes, at 0x58. The section table then starts at 0x138.
  const int coff = 0x44, opt = coff + 20;
  Put16(f, coff, 0x14C), Put16(f, coff + 2, 1), Put16(f, coff + 16, 0xE0);
  Put16(f, opt, 0x10B);
  // Data directories begin 96 bytes into a 32-bit optional header and take 8 bytes each; the
  // resource one is the third, hence the 16.
  Put32(f, opt + 96 + 16, 0x1000), Put32(f, opt + 96 + 20, uint32_t(rsrc.size()));
  const int sec = opt + 0xE0;
  f.replace(sec, 5, QByteArray(".rsrc"));
  Put32(f, sec + 8, uint32_t(rsrc.size())), Put32(f, sec + 12, 0x1000);
  Put32(f, sec + 16, uint32_t(rsrc.size())), Put32(f, sec + 20, 0x200);
  return f + rsrc;
}

// The file is closed on return, so its bytes are written out before the reader opens it. Writing
// the same name again replaces the old content.
QString Write(const TempFolder& Temp, const char* Name, const QByteArray& Bytes) {
  const QString path = Temp.File(QLatin1String(Name));
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Bytes);
  return path;
}

}  // namespace

TEST(VersionInfo, ReadsTheStringsOfTheFirstTable) {
  TempFolder temp;
  // VarFileInfo comes first, so the reader has to step over a child that holds no strings.
  const QByteArray version = Node(
      QStringLiteral("VS_VERSION_INFO"), QByteArray(52, '\0'), 52, 0,
      {Node(QStringLiteral("VarFileInfo"), {}, 0, 1, {Node(QStringLiteral("Translation"), "\x09\x04\xB0\x04", 4, 0)}),
       Node(QStringLiteral("StringFileInfo"), {}, 0, 1,
            {Node(QStringLiteral("040904b0"), {}, 0, 1,
                  {Text(QStringLiteral("CompanyName"), QStringLiteral("Acme")),
                   Text(QStringLiteral("FileVersion"), QStringLiteral("7.0.1")),
                   Text(QStringLiteral("OriginalFilename"), QStringLiteral("PLUGIN.DLL")),
                   Text(QStringLiteral("ProductName"), QStringLiteral("Filters")),
                   Text(QStringLiteral("ProductVersion"), QStringLiteral("7.0"))})})});
  TVersionInfo v;
  ASSERT_TRUE(VersionInfo_Read(Write(temp, "plugin.dll", ProgramFile(version)), v));
  EXPECT_EQ(v.OriginalFilename, QStringLiteral("PLUGIN.DLL"));
  EXPECT_EQ(v.FileVersion, QStringLiteral("7.0.1"));
  EXPECT_EQ(v.CompanyName, QStringLiteral("Acme"));
  EXPECT_EQ(v.ProductName, QStringLiteral("Filters"));
  EXPECT_EQ(v.ProductVersion, QStringLiteral("7.0"));

  // Cut anywhere inside its resource, the file reads as one without texts, never past its end.
  const QByteArray whole = ProgramFile(version);
  // The first cut leaves the headers alone. Steps of 7 make the cuts fall at differing alignments
  // within the four-byte layout. No result is compared.
  for (int cut = 0x200; cut < whole.size(); cut += 7) {
    TVersionInfo partial;
    VersionInfo_Read(Write(temp, "cut.dll", whole.left(cut)), partial);
  }
  EXPECT_FALSE(VersionInfo_Read(Write(temp, "text.dll", "not a program"), v));
  // v still held the texts of the good file, so a failed read has to clear them.
  EXPECT_TRUE(v.FileVersion.isEmpty() && v.CompanyName.isEmpty());
}

/*
 * Builds test input in memory as byte arrays, with every number written little-endian through the
 * Put helpers. The Pipl functions are shaped to nest: properties go into a resource, a resource
 * into a record, and records can fill a section given to MakeElf. MakeElf places a 64-byte header,
 * the section data, the name table and then the section headers, so it works out the offsets
 * before it writes the header.
 */
#include "PluginTestSupport.h"

#include <QtCore/QtEndian>

namespace {
void Put16(QByteArray& b, uint16_t v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
void Put32(QByteArray& b, uint32_t v) { Put16(b, uint16_t(v & 0xFFFF)), Put16(b, uint16_t(v >> 16)); }
void Put64(QByteArray& b, uint64_t v) { Put32(b, uint32_t(v)), Put32(b, uint32_t(v >> 32)); }
void Pad4(QByteArray& b) {
  while (b.size() % 4) b.append('\0');
}
}  // namespace

QByteArray MakeElf(const std::vector<std::pair<QByteArray, QByteArray>>& Sections) {
  QByteArray data, strtab("\0", 1);
  std::vector<std::pair<uint32_t, std::pair<uint64_t, uint64_t>>> entries;  // name, offset, size
  for (const auto& [name, bytes] : Sections) {
    // Offsets count from the start of the file, hence the 64 for the header, and the size is taken
    // before padding. A first section of 5 bytes gets offset 64 and size 5, and the next one
    // starts at 72.
    entries.push_back({uint32_t(strtab.size()), {uint64_t(64 + data.size()), uint64_t(bytes.size())}});
    strtab.append(name).append('\0');
    data.append(bytes);
    Pad4(data);
  }
  const uint32_t strName = uint32_t(strtab.size());
  strtab.append(".shstrtab").append('\0');
  const uint64_t strOff = 64 + uint64_t(data.size());
  data.append(strtab);
  while (data.size() % 8) data.append('\0');
  const uint64_t shoff = 64 + uint64_t(data.size());
  QByteArray f("\x7F" "ELF\x02\x01\x01", 7);
  f.append(QByteArray(9, '\0'));
  Put16(f, 3), Put16(f, 62), Put32(f, 1), Put64(f, 0), Put64(f, 0), Put64(f, shoff), Put32(f, 0);
  Put16(f, 64), Put16(f, 0), Put16(f, 0), Put16(f, 64);
  // The two extra headers are the null one in front and the name table's at the end, whose index
  // is therefore entries.size() + 1.
  Put16(f, uint16_t(entries.size() + 2)), Put16(f, uint16_t(entries.size() + 1));
  f.append(data);
  auto header = [&](uint32_t name, uint32_t type, uint64_t off, uint64_t size) {
    Put32(f, name), Put32(f, type), Put64(f, 2), Put64(f, 0), Put64(f, off), Put64(f, size);
    Put32(f, 0), Put32(f, 0), Put64(f, 4), Put64(f, 0);
  };
  header(0, 0, 0, 0);
  for (const auto& e : entries) header(e.first, 1, e.second.first, e.second.second);
  header(strName, 3, strOff, uint64_t(strtab.size()));
  return f;
}

QByteArray PiplRecord(const QByteArray& Resource) {
  QByteArray b;
  Put32(b, uint32_t(Resource.size()));
  b.append(Resource);
  Pad4(b);
  return b;
}

QByteArray PiplProperty(const char* Key, const QByteArray& Data) {
  QByteArray b("8BIM");
  for (int i = 3; i >= 0; --i) b.append(Key[i]);
  Put32(b, 0), Put32(b, uint32_t(Data.size()));
  b.append(Data);
  Pad4(b);
  return b;
}

QByteArray PiplResource(const std::vector<QByteArray>& Properties, int Count) {
  QByteArray b;
  // A Count of 0 or more is written as given, so it can disagree with the properties that follow.
  Put16(b, 1), Put32(b, 0), Put32(b, uint32_t(Count < 0 ? int(Properties.size()) : Count));
  for (const QByteArray& p : Properties) b.append(p);
  return b;
}

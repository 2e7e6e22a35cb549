/*
 * Finds the version resource of a PE file and copies five of its texts. VersionInfo_Read goes from
 * the headers to the resource section, down the type, name and language levels to the data, and
 * hands that range to ReadStrings. Every number comes through one TReader, whose failure flag
 * stays set, so several reads can be made before a single check.
 */
#include "platform/win/VersionInfo.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>

#include <algorithm>
#include <cstdint>

namespace {

struct TReader {
  // Held by reference, so the bytes must outlive the reader.
  const QByteArray& B;
  bool Ok = true;
  uint32_t U16(qsizetype At) {
    // A read outside the file gives 0 and clears Ok, which is not set again.
    if (At < 0 || At + 2 > B.size()) return Ok = false, 0;
    return uint8_t(B[At]) | uint32_t(uint8_t(B[At + 1])) << 8;
  }
  uint32_t U32(qsizetype At) { return U16(At) | U16(At + 2) << 16; }
};

// A zero-terminated UTF-16 text at At, never past End.
QString Utf16At(TReader& r, qsizetype At, qsizetype End, qsizetype& After) {
  QString s;
  for (After = At; After + 2 <= End; After += 2) {
    const uint32_t c = r.U16(After);
    if (!r.Ok || c == 0) break;
    s += QChar(char16_t(c));
  }
  After += 2;
  return s;
}

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
qsizetype Align4(qsizetype v) { return (v + 3) & ~qsizetype(3); }

// Walks the version block's nodes (length, value length, type, key, value, children) and takes
// the strings of the first string table.
void ReadStrings(TReader& r, qsizetype At, qsizetype End, TVersionInfo& Info, int Depth) {
  while (At + 6 <= End && r.Ok && Depth < 6) {
    const qsizetype len = r.U16(At), valueLen = r.U16(At + 2), type = r.U16(At + 4);
    // A node shorter than its own six-byte head could keep the loop from moving on, and one
    // reaching past its parent would read foreign bytes.
    if (len < 6 || At + len > End) return;
    qsizetype after = 0;
    const QString key = Utf16At(r, At + 6, At + len, after);
    const qsizetype value = Align4(after);
    if (Depth == 3) {
      qsizetype end = 0;
      const QString text = valueLen > 0 ? Utf16At(r, value, At + len, end) : QString();
      if (key == QLatin1String("OriginalFilename")) Info.OriginalFilename = text;
      else if (key == QLatin1String("FileVersion")) Info.FileVersion = text;
      else if (key == QLatin1String("CompanyName")) Info.CompanyName = text;
      else if (key == QLatin1String("ProductName")) Info.ProductName = text;
      else if (key == QLatin1String("ProductVersion")) Info.ProductVersion = text;
    } else if (Depth == 0 || (Depth == 1 && key == QLatin1String("StringFileInfo")) || Depth == 2) {
      // Text nodes (type 1) count their value in UTF-16 units, others in bytes.
      const qsizetype children = Align4(value + (type == 1 ? valueLen * 2 : valueLen));
      ReadStrings(r, children, At + len, Info, Depth + 1);
      if (Depth == 0 || Depth == 2) return;
    }
    At = Align4(At + len);
  }
}

}  // namespace

bool VersionInfo_Read(const QString& FileName, TVersionInfo& Info) {
  Info = {};
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly) || f.size() > (256ll << 20)) return false;
  const QByteArray b = f.readAll();
  TReader r{b};
  if (b.size() < 64 || b[0] != 'M' || b[1] != 'Z') return false;
  const qsizetype pe = r.U32(0x3C);
  if (r.U32(pe) != 0x4550) return false;
  const qsizetype coff = pe + 4;
  const uint32_t sections = r.U16(coff + 2), optSize = r.U16(coff + 16);
  const qsizetype opt = coff + 20;
  const uint32_t magic = r.U16(opt);
  // The data directories start later in a 64-bit header (0x20B). Each takes 8 bytes and the
  // resource one is third, hence 2 * 8.
  const qsizetype dirs = opt + (magic == 0x20B ? 112 : 96);
  const uint32_t resRva = r.U32(dirs + 2 * 8);
  if (!r.Ok || resRva == 0) return false;
  const qsizetype table = opt + optSize;
  auto fileOffset = [&](uint32_t Rva) -> qsizetype {
    for (uint32_t i = 0; i < sections && r.Ok; ++i) {
      const qsizetype s = table + qsizetype(i) * 40;
      // Turns a memory address into a file position: with va 0x3000 and raw 0x1800, 0x3010 becomes
      // 0x1810.
      const uint32_t va = r.U32(s + 12), size = std::max(r.U32(s + 8), r.U32(s + 16)), raw = r.U32(s + 20);
      if (Rva >= va && Rva - va < size) return qsizetype(raw) + (Rva - va);
    }
    return -1;
  };
  const qsizetype root = fileOffset(resRva);
  if (root < 0) return false;
  // Type 16 (version), then its first name, then its first language.
  auto firstEntry = [&](qsizetype Dir, int Id) -> qsizetype {
    const uint32_t named = r.U16(Dir + 12), ids = r.U16(Dir + 14);
    for (uint32_t i = 0; i < std::min<uint32_t>(named + ids, 4096) && r.Ok; ++i) {
      const qsizetype e = Dir + 16 + qsizetype(i) * 8;
      // A negative Id takes the first entry, whatever its name or language.
      if (Id < 0 || r.U32(e) == uint32_t(Id)) return e;
    }
    return -1;
  };
  qsizetype e = firstEntry(root, 16);
  for (int level = 0; level < 2 && e >= 0; ++level) {
    const uint32_t next = r.U32(e + 4);
    // The high bit marks a subdirectory; the other bits are its offset from the resource root, not
    // from the current directory.
    if (!(next & 0x80000000u)) return false;
    e = firstEntry(root + (next & 0x7FFFFFFF), -1);
  }
  if (e < 0) return false;
  const uint32_t leaf = r.U32(e + 4);
  if (leaf & 0x80000000u) return false;
  const qsizetype data = fileOffset(r.U32(root + leaf));
  const qsizetype size = r.U32(root + leaf + 4);
  if (!r.Ok || data < 0 || data + size > b.size()) return false;
  ReadStrings(r, data, data + size, Info, 0);
  return r.Ok;
}

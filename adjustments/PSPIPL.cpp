// The plug-in catalogue: ELF sections read from the file, PiPL property lists parsed with every
// count and length checked against the bytes that are there.
#include "adjustments/PSPIPL.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cstring>

#include "platform/vcl/FileRoad.h"

// Made during static initialisation and empty until a scan fills it. Initialisers of globals in
// other source files must not use it, as the order between files is not fixed.
std::unique_ptr<TPSPluginList> G_PSPluginList = std::make_unique<TPSPluginList>();

namespace {

// The three readers put values together byte by byte, so they work at odd offsets and on a machine
// of either byte order. None checks bounds: the caller must know that 2, 4 or 8 bytes are there.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }

uint32_t Reversed(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Packs four characters with the first in the highest byte, so "kind" becomes 0x6B696E64. The
// array reference admits only literals of exactly four characters and their zero byte.
constexpr uint32_t Code(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}

// The position of a key is its case in PSPIPL_ParsePropertyList and its bit in FoundProperties, so
// entries may not be reordered without changing both.
const uint32_t PropertyKeys[10] = {Code("kind"), Code("name"), Code("catg"), Code("wx86"), Code("fici"),
                                   Code("vers"), Code("mode"), Code("enbl"), Code("prty"), Code("pnme")};
// The position of a code is the value stored in Kind, so this order too is part of the catalogue's
// data.
const uint32_t KindCodes[6] = {Code("8BFM"), Code("8BSM"), Code("8BAM"), Code("8BEM"), Code("8BIF"), Code("8BCM")};

// Blanks and control characters at the start go, as the catalogue always trimmed them.
QString TrimmedLeft(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n && p[i] <= ' ') ++i;
  return QString::fromLatin1(reinterpret_cast<const char*>(p + i), qsizetype(n - i));
}

// A length byte and that many characters, never past the property's data.
QString PascalText(const uint8_t* p, size_t n) {
  // With no data there is not even a length byte to read. Otherwise the smaller count wins: a
  // length byte of 5 in a property of 3 bytes yields the 2 characters that are there.
  if (n == 0) return {};
  return TrimmedLeft(p + 1, std::min<size_t>(p[0], n - 1));
}

// Up to the first zero byte, or the end of the data when there is none.
QString ZeroText(const uint8_t* p, size_t n) {
  const void* z = std::memchr(p, 0, n);
  return TrimmedLeft(p, z ? size_t(static_cast<const uint8_t*>(z) - p) : n);
}

// The resources of a section: each a 32-bit length, the bytes, padding to 4.
bool SplitResources(const QByteArray& Section, std::vector<QByteArray>& Out) {
  // A length of 5 at offset 0 takes bytes 4 to 8, and the next length is read at 12. One to three
  // bytes left at the end are ignored. On false, the resources split off before the bad one stay
  // in Out, which the older form in PSPIPL_ReadEntries makes use of.
  const auto* p = reinterpret_cast<const uint8_t*>(Section.constData());
  const size_t n = size_t(Section.size());
  size_t at = 0;
  while (at + 4 <= n) {
    const size_t len = Get32(p + at);
    at += 4;
    // Compared with the bytes left rather than as at + len, so a huge length cannot wrap round and
    // pass.
    if (len > n - at) return false;
    Out.push_back(Section.mid(qsizetype(at), qsizetype(len)));
    at += (len + 3) & ~size_t(3);
  }
  return true;
}

}  // namespace

bool PSPIPL_ParsePropertyList(const uint8_t* Data, size_t Size, TPSPluginInfo& Info) {
  // Eight bytes hold the list version, which is not examined, and the property count.
  if (Size < 8) return false;
  const uint32_t count = Get32(Data + 4);
  size_t at = 8;
  for (uint32_t i = 0; i < count; ++i) {
    // at never exceeds Size, since it only moves on after the padded length has been checked, so
    // this subtraction cannot wrap. The header is 16 bytes, with the key at offset 4 and the data
    // length at 12; the other two words are not used.
    if (Size - at < 16) return false;
    // Little-endian read of the byte-reversed code gives the code's characters in order.
    const uint32_t key = Get32(Data + at + 4);
    const size_t len = Get32(Data + at + 12);
    const size_t start = at + 16;
    if (len > Size - start) return false;
    const uint8_t* d = Data + start;
    int index = -1;
    for (int k = 9; k >= 0; --k)
      if (PropertyKeys[k] == key) {
        index = k;
        break;
      }
    switch (index) {
      case 0: {
        // Set first, so that a property of fewer than 4 bytes also ends as an unlisted kind rather
        // than as the default 0.
        Info.Kind = 255;
        if (len >= 4)
          for (int k = 5; k >= 0; --k)
            if (KindCodes[k] == Get32(d)) Info.Kind = uint8_t(k);
        break;
      }
      case 1: Info.Name = PascalText(d, len); break;
      case 2: Info.Category = PascalText(d, len); break;
      case 3: Info.EntryPoint = ZeroText(d, len); break;
      // A longer record is cut to the 28 bytes of the array; a shorter one leaves the remaining
      // bytes as they were.
      case 4: std::memcpy(Info.FilterCaseInfo.data(), d, std::min<size_t>(len, Info.FilterCaseInfo.size())); break;
      // The version is stored with its high byte first, unlike the lengths: bytes 00 00 00 02 read
      // as 0x02000000 and are reversed to 2.
      case 5: Info.Version = len >= 4 ? int32_t(Reversed(Get32(d))) : 0; break;
      case 6: Info.SupportedModes = len >= 4 ? int32_t(Get32(d)) : 0; break;
      case 7: Info.EnableInfo = ZeroText(d, len); break;
      case 9: Info.PickerName = PascalText(d, len); break;
      default: break;
    }
    // A bit says that the key was met, not that its value was usable: a version of only 2 bytes
    // sets bit 5 and leaves Version at 0. Key 8 is recognised but skipped.
    if (index >= 0 && index != 8) Info.FoundProperties |= uint16_t(1u << index);
    const size_t padded = (len + 3) & ~size_t(3);
    if (padded > Size - start) {
      // The last property may end without its padding.
      if (i + 1 < count) return false;
      break;
    }
    at = start + padded;
  }
  return true;
}

bool PSPIPL_ElfSection(const QByteArray& File, const char* Name, QByteArray& Section) {
  const auto* p = reinterpret_cast<const uint8_t*>(File.constData());
  const size_t n = size_t(File.size());
  // 52 bytes is the size of the 32-bit ELF header, the smaller of the two; the 64-bit header needs
  // 64 and is tested once the class byte is known.
  if (n < 52 || std::memcmp(p, "\x7F" "ELF", 4) != 0 || p[5] != 1) return false;  // little-endian only
  const bool is64 = p[4] == 2;
  if (!is64 && p[4] != 1) return false;
  if (is64 && n < 64) return false;
  const uint64_t shoff = is64 ? Get64(p + 0x28) : Get32(p + 0x20);
  const size_t shentsize = Get16(p + (is64 ? 0x3A : 0x2E));
  const size_t shnum = Get16(p + (is64 ? 0x3C : 0x30));
  const size_t shstrndx = Get16(p + (is64 ? 0x3E : 0x32));
  const size_t minEntry = is64 ? 64 : 40;
  if (shentsize < minEntry || shnum == 0 || shstrndx >= shnum) return false;
  // Dividing the room left by the entry size avoids a product that could overflow. After this test
  // every header index below shnum lies inside the file.
  if (shoff > n || shnum > (n - shoff) / shentsize) return false;
  auto header = [&](size_t i, uint64_t& nameOff, uint64_t& off, uint64_t& size, uint32_t& type) {
    const uint8_t* h = p + shoff + i * shentsize;
    nameOff = Get32(h);
    type = Get32(h + 4);
    off = is64 ? Get64(h + 0x18) : Get32(h + 0x10);
    size = is64 ? Get64(h + 0x20) : Get32(h + 0x14);
  };
  uint64_t strName, strOff, strSize;
  uint32_t strType;
  // Section names are offsets into the string table section, so its own header has to be found and
  // bounded before any name can be compared.
  header(shstrndx, strName, strOff, strSize, strType);
  if (strOff > n || strSize > n - strOff) return false;
  const size_t nameLen = std::strlen(Name);
  for (size_t i = 0; i < shnum; ++i) {
    uint64_t nameOff, off, size;
    uint32_t type;
    header(i, nameOff, off, size, type);
    // There must be room for the name and its zero byte. The comparison below includes that zero,
    // so a section called "PIPLX" is not taken for "PIPL".
    if (nameOff >= strSize || strSize - nameOff < nameLen + 1) continue;
    if (std::memcmp(p + strOff + nameOff, Name, nameLen + 1) != 0) continue;
    if (type == 8 /* no bits in the file */ || off > n || size > n - off) return false;
    Section = File.mid(qsizetype(off), qsizetype(size));
    return true;
  }
  return false;
}

std::vector<TPSPluginInfo> PSPIPL_ReadEntries(const QByteArray& File, const QString& FileName) {
  std::vector<TPSPluginInfo> out;
  QByteArray section;
  std::vector<QByteArray> resources;
  // A section that splits badly or holds no resources falls through to the older form. Once it
  // splits, the result is returned even if every list in it was refused.
  if (PSPIPL_ElfSection(File, "PIPL", section) && SplitResources(section, resources) && !resources.empty()) {
    for (const QByteArray& r : resources) {
      TPSPluginInfo info;
      // The property list starts after the resource's 16-bit version.
      if (r.size() < 2 ||
          !PSPIPL_ParsePropertyList(reinterpret_cast<const uint8_t*>(r.constData()) + 2, size_t(r.size() - 2), info))
        continue;
      info.FileName = FileName;
      out.push_back(std::move(info));
    }
    return out;
  }
  // The older form: name and category resources numbered from 1, paired by position.
  QByteArray mi, fm;
  std::vector<QByteArray> cats, names;
  if (!PSPIPL_ElfSection(File, "PIMI", mi) || !PSPIPL_ElfSection(File, "_8BFM", fm)) return out;
  // The results are ignored on purpose of the pairing: resources read before a damaged one still
  // count, and with 3 names and 2 categories two entries are made.
  SplitResources(mi, cats);
  SplitResources(fm, names);
  for (size_t i = 0; i < std::min(cats.size(), names.size()); ++i) {
    TPSPluginInfo info;
    auto text = [](const QByteArray& r) {
      return r.size() <= 2 ? QString() : ZeroText(reinterpret_cast<const uint8_t*>(r.constData()) + 2, size_t(r.size() - 2));
    };
    info.Name = text(names[i]);
    info.Category = text(cats[i]);
    // No entry name is stored in this form, so it is built from the position: the first pair gets
    // ENTRYPOINT1. Kind and FoundProperties keep their default 0.
    info.EntryPoint = QStringLiteral("ENTRYPOINT") + QString::number(i + 1);
    info.FileName = FileName;
    out.push_back(std::move(info));
  }
  return out;
}

void TPSPluginList::AddPluginFile(const QString& FileName) {
  FScanning = FileName;
  QFile f(FileName);
  // Plug-ins are small; a file this large is not one.
  constexpr qint64 MaxPluginFile = 512ll << 20;
  if (!f.open(QIODevice::ReadOnly) || f.size() > MaxPluginFile) return;
  uchar* mapped = f.map(0, f.size());
  // fromRawData does not copy, so bytes is valid only while f is open and mapped. That holds here
  // because the entries keep their own strings and f outlives the loop. When mapping fails the
  // file is read into memory instead.
  const QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(f.size()))
                                  : f.readAll();
  for (TPSPluginInfo& info : PSPIPL_ReadEntries(bytes, FScanning))
    Items.push_back(std::make_unique<TPSPluginInfo>(std::move(info)));
}

void TPSPluginList::ScanFolderInto(const QString& Folder, bool Recursive, std::vector<QString>& Visited) {
  QString folder = Folder;
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  // A link back up the tree would otherwise scan for ever.
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  // Visited is shared by the whole recursion and holds paths with links resolved, so a folder
  // reachable by two routes is scanned once. An empty path means that the folder does not exist.
  if (canonical.isEmpty() || std::find(Visited.begin(), Visited.end(), canonical) != Visited.end()) return;
  Visited.push_back(canonical);
  for (const TFolderEntry& e : FileRoad_List(folder, flFiles | flOther | flHidden | flIgnoreCase,
                                             {QStringLiteral("*.so"), QStringLiteral("*.8bf")}))
    if (e.Facts.Target != TFileKind::Folder) AddPluginFile(e.Path);
  if (Recursive)
    for (const TFolderEntry& e : FileRoad_List(folder, flFolders)) ScanFolderInto(e.Path, true, Visited);
}

void TPSPluginList::ScanFolder(const QString& Folder, bool Recursive) {
  // The visited list lasts for one scan only, so scanning the same folder again without Clear adds
  // its plug-ins a second time.
  std::vector<QString> visited;
  ScanFolderInto(Folder, Recursive, visited);
  Sort();
}

void TPSPluginList::Sort() {
  // Stable, so entries with equal category and name stay in the order they were found.
  std::stable_sort(Items.begin(), Items.end(), [](const auto& a, const auto& b) {
    const int c = QString::compare(a->Category, b->Category, Qt::CaseSensitive);
    return c != 0 ? c < 0 : QString::compare(a->Name, b->Name, Qt::CaseSensitive) < 0;
  });
}

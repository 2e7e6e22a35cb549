/*
 * Keeps a registry in text files, one hive per root, and offers it through key objects that open,
 * read and write. A hive holds the parsed tree in memory, rereads it when the file's stamp
 * changes, and logs each change as an operation besides applying it to the tree. Flush takes a
 * lock file, rereads the hive, replays the logged operations and replaces the file, so changes by
 * other processes are merged instead of overwritten. Key objects on the same root share one hive
 * and see each other's changes before any flush; closing a changed key is what triggers its flush.
 */
#include "platform/win/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <cstring>
#include <functional>
#include <utility>

#include "kg_paths.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/StringList.h"

namespace {

// Allocated and never freed, so it can still be used while static objects are being destroyed.
const QString& kFileHeader = *new QString(QStringLiteral("Windows Registry Editor Version 5.00"));

QString Lower(const QString& s) { return s.toLower(); }

// The hive is a line-based text, so a line break inside a name would split its entry. Tabs and
// null characters are refused as well.
bool HasControlChars(const QString& s) {
  for (QChar c : s)
    if (c.unicode() < 0x20) return true;
  return false;
}

bool ValidKeyName(const QString& s) { return !s.isEmpty() && !HasControlChars(s); }

// Stores text as UTF-16, low byte first, with a two-byte terminator: "A" becomes 41 00 00 00.
QByteArray StringToRegData(const QString& s) {
  QByteArray data;
  data.reserve((s.size() + 1) * 2);
  for (QChar c : s) {
    data.append(char(c.unicode() & 0xFF));
    data.append(char(c.unicode() >> 8));
  }
  data.append('\0');
  data.append('\0');
  return data;
}

// Stops at the first null character or at the end of the data, so text without a terminator is
// accepted and an odd last byte is ignored.
QString RegDataToString(const QByteArray& data) {
  QString s;
  for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
    const char16_t c = char16_t(uint8_t(data[i]) | (uint8_t(data[i + 1]) << 8));
    if (c == 0) break;
    s.append(QChar(c));
  }
  return s;
}

// A string value that the quoted form of the file holds exactly.
bool QuotableString(const QByteArray& data, QString& text) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  if (data[data.size() - 1] != 0 || data[data.size() - 2] != 0) return false;
  text = RegDataToString(data);
  // A null inside the text makes the decoded part shorter than the data. "AB" with its terminator
  // is 6 bytes and (2 + 1) * 2 matches; with another null and letter after it, it would not.
  if ((text.size() + 1) * 2 != data.size() || HasControlChars(text)) return false;
  // The file is written as UTF-8, which cannot carry an unpaired surrogate; such text fails this
  // round trip.
  return QString::fromUtf8(text.toUtf8()) == text;
}

// Escapes only backslash and quote, the two characters that ReadQuoted unescapes.
QString Quote(const QString& s) {
  QString out = QStringLiteral("\"");
  for (QChar c : s) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('"')) out += QLatin1Char('\\');
    out += c;
  }
  return out + QLatin1Char('"');
}

// Reads a quoted text at s[i] (on the opening quote); i ends after the closing quote.
bool ReadQuoted(const QString& s, int& i, QString& out) {
  if (i >= s.size() || s[i] != QLatin1Char('"')) return false;
  ++i;
  out.clear();
  while (i < s.size()) {
    const QChar c = s[i];
    if (c == QLatin1Char('"')) {
      ++i;
      return true;
    }
    // A backslash before any other character is kept as it stands, so an unescaped C:\temp reads
    // as written.
    if (c == QLatin1Char('\\') && i + 1 < s.size() &&
        (s[i + 1] == QLatin1Char('\\') || s[i + 1] == QLatin1Char('"'))) {
      out += s[i + 1];
      i += 2;
      continue;
    }
    out += c;
    ++i;
  }
  // The text ended without a closing quote.
  return false;
}

// Reads comma-separated bytes of one or two digits, such as "0a,ff". Empty text is valid and gives
// empty data, but an empty part, as after a trailing comma, fails.
bool ParseHexBytes(const QString& s, QByteArray& out) {
  out.clear();
  const QString body = s.trimmed();
  if (body.isEmpty()) return true;
  for (const QString& part : body.split(QLatin1Char(','))) {
    const QString p = part.trimmed();
    if (p.isEmpty() || p.size() > 2) return false;
    bool ok = false;
    const uint v = p.toUInt(&ok, 16);
    if (!ok) return false;
    out.append(char(v));
  }
  return true;
}

// Splits one line into name, type and data. On false the contents of v may be partly filled, so
// the caller must drop it.
bool ParseValueLine(const QString& line, TRegKeyNode::Value& v, bool& deletion) {
  int i = 0;
  deletion = false;
  // The at sign stands for the key's default value, which is kept under an empty name.
  if (line.startsWith(QLatin1Char('@'))) {
    v.Name.clear();
    i = 1;
  } else if (!ReadQuoted(line, i, v.Name)) {
    return false;
  }
  while (i < line.size() && line[i] == QLatin1Char(' ')) ++i;
  if (i >= line.size() || line[i] != QLatin1Char('=')) return false;
  ++i;
  while (i < line.size() && line[i] == QLatin1Char(' ')) ++i;
  const QString rest = line.mid(i);
  if (rest == QLatin1String("-")) {
    // A lone minus after the equals sign removes the value; type and data are left untouched.
    deletion = true;
    return true;
  }
  if (rest.startsWith(QLatin1Char('"'))) {
    int j = 0;
    QString text;
    // After the closing quote only blanks may follow, otherwise the line counts as unreadable.
    if (!ReadQuoted(rest, j, text) || !rest.mid(j).trimmed().isEmpty()) return false;
    v.Type = REG_SZ;
    v.Data = StringToRegData(text);
    return true;
  }
  if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
    const QString digits = rest.mid(6).trimmed();
    bool ok = false;
    const uint32_t n = digits.toUInt(&ok, 16);
    // toUInt accepts a leading plus sign, which the file format does not have, so it is refused
    // here.
    if (!ok || digits.size() > 8 || digits.startsWith(QLatin1Char('+'))) return false;
    v.Type = REG_DWORD;
    v.Data = QByteArray(4, '\0');
    // Low byte first: "dword:0000000a" gives 0a 00 00 00.
    for (int k = 0; k < 4; ++k) v.Data[k] = char((n >> (8 * k)) & 0xFF);
    return true;
  }
  if (rest.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
    v.Type = REG_BINARY;
    return ParseHexBytes(rest.mid(4), v.Data);
  }
  if (rest.startsWith(QLatin1String("hex("), Qt::CaseInsensitive)) {
    const int close = rest.indexOf(QLatin1String("):"));
    // The prefix "hex(" takes positions 0 to 3, so these limits allow a type number of one to
    // eight digits.
    if (close < 5 || close > 12) return false;
    bool ok = false;
    const QString typeText = rest.mid(4, close - 4);
    v.Type = typeText.toUInt(&ok, 16);
    if (!ok || typeText.startsWith(QLatin1Char('+'))) return false;
    return ParseHexBytes(rest.mid(close + 2), v.Data);
  }
  return false;
}

// Builds the hexadecimal form of a value; RegistryFile_Parse joins the wrapped lines again before
// ParseValueLine sees them.
QString HexLine(const QString& prefix, const QByteArray& data) {
  // Wrapped as the export tool wraps them: a trailing backslash continues the line.
  QString out = prefix;
  int column = prefix.size();
  for (qsizetype k = 0; k < data.size(); ++k) {
    const QString byte = QStringLiteral("%1").arg(uint8_t(data[k]), 2, 16, QLatin1Char('0'));
    // The limit counts the byte with its comma. A continuation line starts at column 2 and takes
    // 25 bytes, reaching column 77 before the backslash. The test on k keeps the first byte beside
    // a long name.
    if (column + 3 > 77 && k > 0) {
      out += QStringLiteral("\\\r\n  ");
      column = 2;
    }
    out += byte;
    column += 2;
    if (k + 1 < data.size()) {
      out += QLatin1Char(',');
      ++column;
    }
  }
  return out;
}

// Chooses the most readable form that ParseValueLine turns back into the same type and bytes.
QString ValueLine(const TRegKeyNode::Value& v) {
  const QString name = v.Name.isEmpty() ? QStringLiteral("@") : Quote(v.Name);
  QString text;
  if (v.Type == REG_SZ && QuotableString(v.Data, text)) return name + QLatin1Char('=') + Quote(text);
  if (v.Type == REG_DWORD && v.Data.size() == 4) {
    uint32_t n = 0;
    for (int k = 0; k < 4; ++k) n |= uint32_t(uint8_t(v.Data[k])) << (8 * k);
    return name + QStringLiteral("=dword:%1").arg(n, 8, 16, QLatin1Char('0'));
  }
  if (v.Type == REG_BINARY) return HexLine(name + QStringLiteral("=hex:"), v.Data);
  // The general form carries the type number, and also takes strings that cannot be quoted and
  // REG_DWORD data that is not 4 bytes long.
  return HexLine(name + QStringLiteral("=hex(%1):").arg(v.Type, 0, 16), v.Data);
}

// Writes a key before its subkeys, in the order of the lower-case names, so the same tree gives
// the same text.
void WriteKey(const TRegKeyNode& node, const QString& path, QString& out, bool isRoot) {
  // The root is skipped when it has no values, but an empty subkey still gets its heading; without
  // it the key would vanish on the next read.
  if (!isRoot || !node.Values.empty()) {
    out += QLatin1Char('[') + path + QStringLiteral("]\r\n");
    for (const auto& [lower, value] : node.Values) out += ValueLine(value) + QStringLiteral("\r\n");
    out += QStringLiteral("\r\n");
  }
  for (const auto& [lower, child] : node.Keys)
    WriteKey(*child, path + QLatin1Char('\\') + child->Name, out, false);
}

QString DecodeHiveBytes(const QByteArray& bytes) {
  // FF FE marks UTF-16 with the low byte first; other bytes go to the general text decoder.
  if (bytes.startsWith("\xFF\xFE")) {
    QString s;
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
      s.append(QChar(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8))));
    return s;
  }
  return DecodeTextFileBytes(bytes);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
TRegKeyNode* TRegKeyNode::Find(const QString& name) const {
  const auto it = Keys.find(Lower(name));
  return it == Keys.end() ? nullptr : it->second.get();
}

TRegKeyNode* TRegKeyNode::FindOrCreate(const QString& name) {
  auto& slot = Keys[Lower(name)];
  // Only a new key takes the spelling given; an existing one keeps its first spelling.
  if (!slot) {
    slot = std::make_unique<TRegKeyNode>();
    slot->Name = name;
  }
  return slot.get();
}

// The children are held by unique_ptr, so the tree has to be copied node by node.
std::unique_ptr<TRegKeyNode> TRegKeyNode::Clone() const {
  auto copy = std::make_unique<TRegKeyNode>();
  copy->Name = Name;
  copy->Values = Values;
  for (const auto& [lower, child] : Keys) copy->Keys[lower] = child->Clone();
  return copy;
}

// Adds the entries of the text to Root and returns how many lines or headings it could not use. A
// result above zero makes the hive keep a copy of the file. When a value appears twice under a
// key, the later one wins.
int RegistryFile_Parse(const QByteArray& Bytes, const QString& RootName, TRegKeyNode& Root) {
  QString text = DecodeHiveBytes(Bytes);
  while (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  const QStringList raw = text.split(QLatin1Char('\n'));
  TRegKeyNode* current = nullptr;
  int dropped = 0;
  for (qsizetype n = 0; n < raw.size(); ++n) {
    QString line = raw[n];
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    line = line.trimmed();
    // Continuation lines of long hexadecimal values.
    while (line.endsWith(QLatin1Char('\\')) && n + 1 < raw.size() && !line.startsWith(QLatin1Char('['))) {
      QString next = raw[++n];
      if (next.endsWith(QLatin1Char('\r'))) next.chop(1);
      line = line.chopped(1) + next.trimmed();
    }
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line == kFileHeader ||
        line == QLatin1String("REGEDIT4"))
      continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      // Cleared first, so that values below a refused heading are not added to the key before it.
      current = nullptr;
      const QString inner = line.mid(1, line.size() - 2);
      if (inner.startsWith(QLatin1Char('-'))) continue;  // a deletion entry names nothing to keep
      QStringList parts = inner.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
      // The first part must be this hive's root name, compared without case; the remaining parts
      // are the path below Root.
      bool valid = !parts.isEmpty() && Lower(parts.first()) == Lower(RootName);
      if (valid) parts.removeFirst();
      for (const QString& p : parts) valid = valid && ValidKeyName(p);
      if (!valid) {
        ++dropped;
        continue;
      }
      current = &Root;
      for (const QString& p : parts) current = current->FindOrCreate(p);
      continue;
    }
    TRegKeyNode::Value v;
    bool deletion = false;
    if (!current || !ParseValueLine(line, v, deletion) || HasControlChars(v.Name)) {
      ++dropped;
      continue;
    }
    if (deletion)
      current->Values.erase(Lower(v.Name));
    else
      current->Values[Lower(v.Name)] = v;
  }
  return dropped;
}

// The text is UTF-8 with CRLF line ends, and RegistryFile_Parse reads it back.
QByteArray RegistryFile_Write(const TRegKeyNode& Root, const QString& RootName) {
  QString out = kFileHeader + QStringLiteral("\r\n\r\n");
  WriteKey(Root, RootName, out, true);
  return out.toUtf8();
}

// ---------------------------------------------------------------------------------------------
namespace {

// An exclusive lock on a lock file beside the hive, held while one writer reads, merges and
// replaces the hive. The system drops it when its holder ends, so a crash leaves no stale lock.
struct FileLock {
  explicit FileLock(const QString& Name) {
    Fd = ::open(QFile::encodeName(Name).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (Fd < 0) return;
    // Tries without blocking about once a millisecond, so it gives up after some ten seconds. The
    // caller must look at Locked, which also stays false when the file could not be opened.
    for (int waited = 0; waited < 10000; ++waited) {
      if (::flock(Fd, LOCK_EX | LOCK_NB) == 0) {
        Locked = true;
        return;
      }
      ::usleep(1000);
    }
  }
  ~FileLock() {
    // Closing the descriptor releases the lock; the lock file itself stays on disk.
    if (Fd >= 0) ::close(Fd);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  int Fd = -1;
  bool Locked = false;
};

}  // namespace

TRegistryHive::TRegistryHive(const QString& FileName, const QString& RootName)
    : FFileName(FileName), FRootName(RootName), FRoot(std::make_unique<TRegKeyNode>()) {}

// Identifies the file's present state without reading it. A replacement by rename shows in the
// inode even when size and time happen to agree. When stat fails, the stamp is returned with its
// defaults.
TRegistryHive::Stamp TRegistryHive::FileStamp() const {
  struct stat st {};
  Stamp s;
  if (::stat(QFile::encodeName(FFileName).constData(), &st) != 0) return s;
  s.Exists = true;
  s.Inode = st.st_ino;
  s.Size = st.st_size;
  s.MTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

// Runs before each lookup, so changes made by another process are seen at the next access, at the
// price of one stat call. FLock must be held, as for the other methods whose names end in Locked.
void TRegistryHive::RefreshLocked() {
  if (!FLoaded || FileStamp() != FStamp) ReloadLocked();
}

// Replaces the whole tree, so node pointers obtained earlier are no longer valid.
void TRegistryHive::ReloadLocked() {
  // Taken before reading: if the file changes in between, the stamp is already outdated and the
  // next access reads again.
  FStamp = FileStamp();
  FLoaded = true;
  FReadable = true;
  FRoot = std::make_unique<TRegKeyNode>();
  FDamaged.clear();
  if (FStamp.Exists) {
    QFile f(FFileName);
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = f.readAll();
      if (RegistryFile_Parse(bytes, FRootName, *FRoot) > 0) {
        FDamaged = bytes;
        KeepDamagedCopyLocked();
      }
    } else {
      // The file exists but could not be opened. The tree then holds just the pending changes, and
      // Flush must not replace the file with it.
      FReadable = false;
    }
  }
  // Replaying the log keeps changes that have not been written yet, on top of what the file now
  // says.
  for (const Op& op : FPending) Apply(*FRoot, op);
}

namespace {

std::mutex& DamagedLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

QStringList& DamagedFiles() {
  static auto* files = new QStringList;
  return *files;
}

}  // namespace

// Lines we could not read are not written back: the damaged file is kept beside the hive as soon
// as it is found, so that the notice can name it.
void TRegistryHive::KeepDamagedCopyLocked() {
  // The same damaged contents are met again at each reload, and copying them once is enough.
  if (FDamaged == FKeptDamaged) return;
  // On failure FKeptDamaged stays as it was, so the next reload tries again.
  if (!WriteFileAtomic(FFileName + QStringLiteral(".damaged"), FDamaged.constData(), FDamaged.size())) return;
  FKeptDamaged = FDamaged;
  // The list is shared by all hives, so FLock of this one does not protect it.
  const std::lock_guard<std::mutex> hold(DamagedLock());
  if (!DamagedFiles().contains(FFileName)) DamagedFiles() << FFileName;
}

QStringList Registry_TakeDamagedFiles() {
  const std::lock_guard<std::mutex> hold(DamagedLock());
  // Hands over the names and empties the list, so each notice is taken once.
  return std::exchange(DamagedFiles(), QStringList());
}

// Used both for the immediate change and for the replay, so it has to cope with a tree that
// another process altered in the meantime.
void TRegistryHive::Apply(TRegKeyNode& Root, const Op& op) {
  TRegKeyNode* node = &Root;
  // Deleting a key needs its parent, so the walk stops one step earlier: for A\B\C it ends at B.
  // The path must not be empty, which TRegistryHive::DeleteKey checks.
  const qsizetype depth = op.What == Op::Kind::DeleteKey ? op.Path.size() - 1 : op.Path.size();
  for (qsizetype i = 0; i < depth; ++i) {
    if (op.What == Op::Kind::DeleteKey || op.What == Op::Kind::DeleteValue) {
      node = node->Find(op.Path[i]);
      // The parent or key is already gone, so there is nothing left to delete.
      if (!node) return;
    } else {
      // Setting a value creates missing keys. A replay thus brings back a key that another process
      // deleted after the value was set here.
      node = node->FindOrCreate(op.Path[i]);
    }
  }
  switch (op.What) {
    case Op::Kind::CreateKey: break;
    case Op::Kind::DeleteKey: node->Keys.erase(Lower(op.Path.last())); break;
    // The whole entry is replaced, so the value takes the newest spelling of its name, unlike a
    // key.
    case Op::Kind::SetValue: node->Values[Lower(op.Name)] = TRegKeyNode::Value{op.Name, op.Type, op.Data}; break;
    case Op::Kind::DeleteValue: node->Values.erase(Lower(op.Name)); break;
  }
}

// An empty path gives the root node. The pointer holds only while FLock is kept and until the next
// reload.
TRegKeyNode* TRegistryHive::FindKeyLocked(const QStringList& Path) {
  RefreshLocked();
  TRegKeyNode* node = FRoot.get();
  for (const QString& p : Path) {
    node = node->Find(p);
    if (!node) return nullptr;
  }
  return node;
}

bool TRegistryHive::KeyExists(const QStringList& Path) {
  std::lock_guard g(FLock);
  return FindKeyLocked(Path) != nullptr;
}

bool TRegistryHive::CreateKey(const QStringList& Path) {
  for (const QString& p : Path)
    if (!ValidKeyName(p)) return false;
  std::lock_guard g(FLock);
  // An existing key counts as success but is not logged, so it causes no write.
  if (FindKeyLocked(Path)) return true;
  const Op op{Op::Kind::CreateKey, Path, {}, REG_NONE, {}};
  Apply(*FRoot, op);
  // The tree is changed for readers in this process; the log entry is what survives a reload and
  // reaches the file.
  FPending.push_back(op);
  return true;
}

bool TRegistryHive::DeleteKey(const QStringList& Path) {
  // The root itself cannot be deleted.
  if (Path.isEmpty()) return false;
  std::lock_guard g(FLock);
  if (!FindKeyLocked(Path)) return false;
  const Op op{Op::Kind::DeleteKey, Path, {}, REG_NONE, {}};
  Apply(*FRoot, op);
  FPending.push_back(op);
  return true;
}

bool TRegistryHive::ReadValue(const QStringList& Path, const QString& Name, TRegKeyNode::Value& Out) {
  std::lock_guard g(FLock);
  const TRegKeyNode* node = FindKeyLocked(Path);
  if (!node) return false;
  const auto it = node->Values.find(Lower(Name));
  if (it == node->Values.end()) return false;
  // Copied out while the lock is held, since the node may be replaced once it is released.
  Out = it->second;
  return true;
}

bool TRegistryHive::WriteValue(const QStringList& Path, const QString& Name, uint32_t Type,
                               const QByteArray& Data) {
  if (HasControlChars(Name)) return false;
  std::lock_guard g(FLock);
  // A value is not set in a missing key; the caller has to create the key first.
  if (!FindKeyLocked(Path)) return false;
  const Op op{Op::Kind::SetValue, Path, Name, Type, Data};
  Apply(*FRoot, op);
  FPending.push_back(op);
  return true;
}

bool TRegistryHive::DeleteValue(const QStringList& Path, const QString& Name) {
  std::lock_guard g(FLock);
  const TRegKeyNode* node = FindKeyLocked(Path);
  // Deleting a missing value fails and is not logged.
  if (!node || node->Values.find(Lower(Name)) == node->Values.end()) return false;
  const Op op{Op::Kind::DeleteValue, Path, Name, REG_NONE, {}};
  Apply(*FRoot, op);
  FPending.push_back(op);
  return true;
}

QStringList TRegistryHive::KeyNames(const QStringList& Path) {
  std::lock_guard g(FLock);
  QStringList names;
  if (const TRegKeyNode* node = FindKeyLocked(Path))
    for (const auto& [lower, child] : node->Keys) names << child->Name;
  return names;
}

QStringList TRegistryHive::ValueNames(const QStringList& Path) {
  std::lock_guard g(FLock);
  QStringList names;
  if (const TRegKeyNode* node = FindKeyLocked(Path))
    for (const auto& [lower, value] : node->Values) names << value.Name;
  return names;
}

// Stays true after a failed Flush, as the log is emptied only by a write that worked.
bool TRegistryHive::HasPendingChanges() {
  std::lock_guard g(FLock);
  return !FPending.empty();
}

namespace {

std::mutex& ReportLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::function<void(const QString&)>& WriteFailureReport() {
  static auto* report = new std::function<void(const QString&)>;
  return *report;
}

}  // namespace

// An empty Report turns the notices off. It is called with ReportLock held, so it must not call
// this function itself.
void Registry_SetWriteFailureReport(std::function<void(const QString& Words)> Report) {
  const std::lock_guard<std::mutex> hold(ReportLock());
  WriteFailureReport() = std::move(Report);
}

// Returns true when nothing is left to write. On every false return the log is kept, and a later
// Flush tries the same changes again together with newer ones.
bool TRegistryHive::Flush() {
  QString failure;
  {
    std::lock_guard g(FLock);
    // Mere reading never gets past this point, so it creates neither folder nor lock file.
    if (FPending.empty()) return true;
    FileRoad_MakeFolder(QFileInfo(FFileName).absolutePath());
    // FLock stays held while this waits, so other threads using the hive wait as well.
    FileLock lock(FFileName + QStringLiteral(".lock"));
    if (!lock.Locked) return false;
    // Another instance may have written since we read: start from the file as it is now.
    ReloadLocked();
    // Writing now would replace an existing file with the pending changes alone.
    if (!FReadable) return false;
    // Through a temporary name and a rename, under the lock: a reader sees the old file or the
    // new one, and a write cut short (a full disk) leaves the old one.
    const QByteArray text = RegistryFile_Write(*FRoot, FRootName);
    QString why;
    if (WriteFileAtomic(FFileName, text.constData(), text.size(), &why)) {
      FPending.clear();
      // Takes over the stamp of our own write, so the next access does not read the file back
      // needlessly.
      FStamp = FileStamp();
      FWriteFailed = false;
      return true;
    }
    // Said once, not for every value of a save; again after a write that worked.
    if (!std::exchange(FWriteFailed, true)) failure = why;
  }
  // Reported after FLock is released, so the report may read this hive without a deadlock.
  if (!failure.isEmpty()) {
    const std::lock_guard<std::mutex> hold(ReportLock());
    if (WriteFailureReport()) WriteFailureReport()(failure);
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
namespace {

// Files holds the file names set by hand, Hives the objects built from them on first use. Lock
// protects both maps.
struct HiveTable {
  std::mutex Lock;
  std::map<HKEY, std::shared_ptr<TRegistryHive>> Hives;
  std::map<HKEY, QString> Files;
};

// Never destroyed: settings are read and written until the process is gone, also from what
// runs while exit() tears the program's static objects down.
HiveTable& Hives() {
  static HiveTable* table = new HiveTable;
  return *table;
}

QString RootNameOf(HKEY root) {
  return root == HKEY_LOCAL_MACHINE ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                    : QStringLiteral("HKEY_CURRENT_USER");
}

// The machine hive lies beside the program, the user's hive in the general configuration folder. A
// build may name another machine hive, used only when none lies beside the program and the program
// runs inside the build folder.
QString DefaultHiveFile(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/HKEY_LOCAL_MACHINE.reg");
#ifdef KG_BUILD_MACHINE_HIVE
    // The build's machine settings serve only programs of the build, never an installed copy.
    const QString build = QFileInfo(QStringLiteral(KG_BUILD_DIR)).canonicalFilePath() + QLatin1Char('/');
    if (!FileRoad_Exists(beside) &&
        QString(QCoreApplication::applicationDirPath() + QLatin1Char('/')).startsWith(build))
      return QStringLiteral(KG_BUILD_MACHINE_HIVE);
#endif
    return beside;
  }
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Varnhold_software/Kavro_6_0/HKEY_CURRENT_USER.reg");
}

// The classes root has no hive of its own. It is a part of the current user's hive, and
// TRegistry::Resolve adds the path that leads there.
HKEY HiveRoot(HKEY root) { return root == HKEY_CLASSES_ROOT ? HKEY_CURRENT_USER : root; }

const QStringList& kClassesPrefix = *new QStringList{QStringLiteral("Software"), QStringLiteral("Classes")};

}  // namespace

std::shared_ptr<TRegistryHive> Registry_Hive(HKEY Root) {
  Root = HiveRoot(Root);
  // Other roots have no file; key objects take the null result as a failed operation.
  if (Root != HKEY_CURRENT_USER && Root != HKEY_LOCAL_MACHINE) return nullptr;
  HiveTable& t = Hives();
  std::lock_guard g(t.Lock);
  auto& hive = t.Hives[Root];
  if (!hive) {
    // A file set by hand goes before the default. The file is not read here but at the hive's
    // first access.
    const QString file = t.Files.count(Root) ? t.Files[Root] : DefaultHiveFile(Root);
    hive = std::make_shared<TRegistryHive>(file, RootNameOf(Root));
  }
  return hive;
}

void Registry_SetHiveFile(HKEY Root, const QString& FileName) {
  Root = HiveRoot(Root);
  HiveTable& t = Hives();
  std::lock_guard g(t.Lock);
  // An empty name returns to the default file.
  if (FileName.isEmpty())
    t.Files.erase(Root);
  else
    t.Files[Root] = FileName;
  // The next Registry_Hive call builds a new hive for the new file. Whoever still holds the old
  // one keeps using it, as it is shared.
  t.Hives.erase(Root);
}

// ---------------------------------------------------------------------------------------------
TRegistry::TRegistry() = default;

// With a hive given, the root key no longer selects the file and no classes prefix is added to
// paths.
TRegistry::TRegistry(std::shared_ptr<TRegistryHive> Hive) : FFixedHive(std::move(Hive)) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY Value) {
  if (Value == FRootKey) return;
  // Must come before the root changes, because CloseKey flushes the hive that FRootKey selects.
  CloseKey();
  FRootKey = Value;
}

// Looked up anew at each use, so an object without a fixed hive follows a later
// Registry_SetHiveFile.
std::shared_ptr<TRegistryHive> TRegistry::HiveFor() const {
  return FFixedHive ? FFixedHive : Registry_Hive(FRootKey);
}

// A leading backslash, or no open key, makes Key start at the root; otherwise it continues the
// open key. With Software\A open, "B" gives Software\A\B and "\B" gives B. Under the classes root
// an absolute "B" becomes Software\Classes\B. Repeated backslashes are skipped.
bool TRegistry::Resolve(const QString& Key, QStringList& Path) const {
  const bool absolute = Key.startsWith(QLatin1Char('\\')) || !FOpen;
  Path = absolute ? (FRootKey == HKEY_CLASSES_ROOT && !FFixedHive ? kClassesPrefix : QStringList())
                  : FPath;
  for (const QString& p : Key.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
    if (!ValidKeyName(p)) return false;
    Path << p;
  }
  return true;
}

bool TRegistry::OpenKey(const QString& Key, bool CanCreate) {
  QStringList path;
  // Resolved before CloseKey, which clears the path that a relative name builds on. A name that is
  // not valid leaves the present key open.
  if (!Resolve(Key, path)) return false;
  CloseKey();
  auto hive = HiveFor();
  if (!hive) return false;
  if (!hive->KeyExists(path)) {
    // From here on a failure leaves no key open, as the former one is already closed.
    if (!CanCreate || !hive->CreateKey(path)) return false;
    // A newly created key must reach the file even if no value is written to it.
    FChanged = true;
  }
  FPath = path;
  FOpen = true;
  FReadOnly = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& Key) {
  QStringList path;
  if (!Resolve(Key, path)) return false;
  CloseKey();
  auto hive = HiveFor();
  if (!hive || !hive->KeyExists(path)) return false;
  FPath = path;
  FOpen = true;
  // Makes WriteRaw throw and DeleteValue return false while this key is open.
  FReadOnly = true;
  return true;
}

bool TRegistry::KeyExists(const QString& Key) {
  QStringList path;
  auto hive = HiveFor();
  return Resolve(Key, path) && hive && hive->KeyExists(path);
}

bool TRegistry::CreateKey(const QString& Key) {
  QStringList path;
  auto hive = HiveFor();
  if (!Resolve(Key, path) || !hive || !hive->CreateKey(path)) return false;
  // Written at once, unlike values, because no key is opened whose closing would do it. The result
  // tells of the change in the hive; if the write fails, the change stays in the hive's log.
  hive->Flush();
  return true;
}

bool TRegistry::DeleteKey(const QString& Key) {
  QStringList path;
  auto hive = HiveFor();
  if (!Resolve(Key, path) || !hive || !hive->DeleteKey(path)) return false;
  hive->Flush();
  return true;
}

// Writes the values set since the key was opened, together in one flush. If that fails, they stay
// in the shared hive's log and go out with a later flush. Calling it with no key open does no
// harm.
void TRegistry::CloseKey() {
  if (FChanged)
    if (auto hive = HiveFor()) hive->Flush();
  FChanged = false;
  FOpen = false;
  FReadOnly = false;
  FPath.clear();
}

QString TRegistry::CurrentPath() const {
  QStringList path = FPath;
  // Removes the Software\Classes part that Resolve added, so the caller sees the path below the
  // root it chose.
  if (FRootKey == HKEY_CLASSES_ROOT && !FFixedHive) path = path.mid(kClassesPrefix.size());
  return path.join(QLatin1Char('\\'));
}

bool TRegistry::ValueExists(const QString& Name) {
  uint32_t type = 0;
  QByteArray data;
  return ReadRaw(Name, type, data);
}

// Types without an entry here give rdUnknown, the same answer as a missing value; ValueExists
// tells the two apart.
TRegDataType TRegistry::GetDataType(const QString& Name) {
  uint32_t type = 0;
  QByteArray data;
  if (!ReadRaw(Name, type, data)) return rdUnknown;
  switch (type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
  }
}

// Counts stored bytes, so a string includes its terminator: "AB" gives 6. A missing value gives
// -1, empty data 0.
int TRegistry::GetDataSize(const QString& Name) {
  uint32_t type = 0;
  QByteArray data;
  return ReadRaw(Name, type, data) ? int(data.size()) : -1;
}

bool TRegistry::DeleteValue(const QString& Name) {
  auto hive = HiveFor();
  if (FReadOnly || !hive || !hive->DeleteValue(FPath, Name)) return false;
  // The file is written when the key is closed.
  FChanged = true;
  return true;
}

void TRegistry::GetKeyNames(TStringList& Strings) {
  Strings.Clear();
  if (auto hive = HiveFor())
    for (const QString& n : hive->KeyNames(FPath)) Strings.Add(n);
}

void TRegistry::GetValueNames(TStringList& Strings) {
  Strings.Clear();
  if (auto hive = HiveFor())
    for (const QString& n : hive->ValueNames(FPath)) Strings.Add(n);
}

bool TRegistry::HasSubKeys() {
  auto hive = HiveFor();
  return hive && !hive->KeyNames(FPath).isEmpty();
}

// Does nothing when the source is missing or the target already exists, so it never merges two
// keys. Both names follow the rules of Resolve and may be relative to the open key.
void TRegistry::MoveKey(const QString& OldName, const QString& NewName, bool Delete) {
  QStringList from, to;
  auto hive = HiveFor();
  if (!hive || !Resolve(OldName, from) || !Resolve(NewName, to)) return;
  if (!hive->KeyExists(from) || hive->KeyExists(to)) return;
  // Copy key by key, value by value, so that the copy goes through the change log like any write.
  std::function<void(const QStringList&, const QStringList&)> copy = [&](const QStringList& src,
                                                                        const QStringList& dst) {
    // Created first, since WriteValue refuses a missing key; this also carries over keys without
    // values.
    hive->CreateKey(dst);
    for (const QString& name : hive->ValueNames(src)) {
      TRegKeyNode::Value v;
      if (hive->ReadValue(src, name, v)) hive->WriteValue(dst, v.Name, v.Type, v.Data);
    }
    for (const QString& key : hive->KeyNames(src)) copy(src + QStringList{key}, dst + QStringList{key});
  };
  copy(from, to);
  // Removed only after the copy is complete, and both changes go out in the same flush.
  if (Delete) hive->DeleteKey(from);
  hive->Flush();
}

// The common way of all readers. The outputs are untouched on false. With no key open the path is
// empty, which the hive takes as its root node.
bool TRegistry::ReadRaw(const QString& Name, uint32_t& Type, QByteArray& Data) {
  auto hive = HiveFor();
  TRegKeyNode::Value v;
  if (!hive || !hive->ReadValue(FPath, Name, v)) return false;
  Type = v.Type;
  Data = v.Data;
  return true;
}

// The common way of all writers. It throws for a read-only key, a missing hive or key, and a name
// with control characters.
void TRegistry::WriteRaw(const QString& Name, uint32_t Type, const QByteArray& Data) {
  auto hive = HiveFor();
  if (FReadOnly || !hive || !hive->WriteValue(FPath, Name, Type, Data))
    throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(Name));
  // Only marks the change, so a save of many values replaces the file once, at CloseKey.
  FChanged = true;
}

namespace {
// Used for a missing value as well as for one of another type; callers that expect gaps should ask
// ValueExists first.
[[noreturn]] void InvalidType(const QString& name) {
  throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}
}  // namespace

QString TRegistry::ReadString(const QString& Name) {
  uint32_t type = 0;
  QByteArray data;
  if (!ReadRaw(Name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) InvalidType(Name);
  // An expandable string is returned as stored, with its variables not replaced.
  return RegDataToString(data);
}

int32_t TRegistry::ReadInteger(const QString& Name) {
  uint32_t type = 0;
  QByteArray data;
  if (!ReadRaw(Name, type, data) || type != REG_DWORD || data.size() != 4) InvalidType(Name);
  uint32_t n = 0;
  for (int k = 0; k < 4; ++k) n |= uint32_t(uint8_t(data[k])) << (8 * k);
  // The four bytes are joined unsigned, low byte first, and then taken as signed: FF FF FF FF
  // gives -1.
  return int32_t(n);
}

bool TRegistry::ReadBool(const QString& Name) { return ReadInteger(Name) != 0; }

double TRegistry::ReadFloat(const QString& Name) {
  uint32_t type = 0;
  QByteArray data;
  // A float has no type of its own; it is binary data of exactly 8 bytes, so GetDataType calls it
  // rdBinary.
  if (!ReadRaw(Name, type, data) || type != REG_BINARY || data.size() != 8) InvalidType(Name);
  double v = 0;
  std::memcpy(&v, data.constData(), 8);  // little-endian, as the registry stores it
  return v;
}

QByteArray TRegistry::ReadBinaryData(const QString& Name) {
  uint32_t type = 0;
  QByteArray data;
  // Binary data, and types that have no reader of their own.
  if (!ReadRaw(Name, type, data) || type == REG_SZ || type == REG_EXPAND_SZ || type == REG_DWORD)
    InvalidType(Name);
  return data;
}

void TRegistry::WriteString(const QString& Name, const QString& Value) {
  WriteRaw(Name, REG_SZ, StringToRegData(Value));
}

void TRegistry::WriteExpandString(const QString& Name, const QString& Value) {
  WriteRaw(Name, REG_EXPAND_SZ, StringToRegData(Value));
}

void TRegistry::WriteInteger(const QString& Name, int32_t Value) {
  QByteArray data(4, '\0');
  // Shifts the unsigned form, so a negative number keeps its bits: -2 is stored as FE FF FF FF and
  // ReadInteger gives -2 again.
  for (int k = 0; k < 4; ++k) data[k] = char((uint32_t(Value) >> (8 * k)) & 0xFF);
  WriteRaw(Name, REG_DWORD, data);
}

// Stored as an integer, so ReadInteger reads it too, and ReadBool takes any number but 0 as true.
void TRegistry::WriteBool(const QString& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }

void TRegistry::WriteFloat(const QString& Name, double Value) {
  QByteArray data(8, '\0');
  std::memcpy(data.data(), &Value, 8);
  WriteRaw(Name, REG_BINARY, data);
}

void TRegistry::WriteBinaryData(const QString& Name, const QByteArray& Value) {
  WriteRaw(Name, REG_BINARY, Value);
}

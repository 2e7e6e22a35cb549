/*
 * Lists, reads, copies, moves and removes files whose names may hold bytes that are not UTF-8.
 * Names travel as QString with such bytes held as lone surrogates, turn back into the same bytes
 * just before a system call, and are made readable only for messages and pattern matching.
 * Existence tests, listings and changes share one stat helper that describes a link and its
 * target. A rename that meets another file system becomes a copy followed by a removal. The
 * private root is state shared by the folder-making calls, so it has to be set before folders are
 * made under it.
 */
#include "platform/vcl/FileRoad.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <dirent.h>
#include <stdio.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QString>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// The kernel's own file systems: their entries look like files but may block a reader or never end.
bool IsKernelFileSystem(const char* path) {
  // A failed statfs counts as an ordinary file system.
  struct statfs fs {};
  if (statfs(path, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case 0x62656570:  // configfs
    case 0x65735543:  // fusectl
      return true;
    default: return false;
  }
}

// An empty result means no objection. stat follows links, so a link to a regular file passes; the
// type is tested before any open, since opening a pipe or device can already have effects.
QString RegularFileRefusal(const QByteArray& path) {
  struct stat st {};
  if (stat(path.constData(), &st) != 0) return {};  // missing: the open says so
  if (!S_ISREG(st.st_mode) || IsKernelFileSystem(path.constData())) return QStringLiteral("It is not a regular file.");
  return {};
}

// The length of the valid UTF-8 sequence at P (End its end), 0 when none starts there.
int Utf8SequenceAt(const unsigned char* P, const unsigned char* End) {
  const unsigned char c = P[0];
  if (c < 0x80) return 1;
  int n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;   // no overlong form
    if (c == 0xED) high = 0x9F;  // no surrogate
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    // Lands here for 0x80 to 0xC1 and 0xF5 to 0xFF: continuation bytes, lead bytes of overlong
    // forms, and leads past the Unicode range.
    return 0;
  }
  // The length test must come first, as it keeps P[1] and the loop below inside the buffer. E0 80
  // 80 fails here because 0x80 is under the low bound 0xA0.
  if (End - P < n || P[1] < low || P[1] > high) return 0;
  for (int i = 2; i < n; ++i)
    if ((P[i] & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

// Keeps every byte recoverable: valid sequences are decoded and any other byte b becomes the lone
// low surrogate 0xDC00 + b. Bytes 61 FF 62 give U+0061, U+DCFF, U+0062. Bytes under 0x80 are valid
// by themselves, so the escapes lie in DC80 to DCFF, the range FileName_ToBytes looks for.
QString FileName_FromBytes(const QByteArray& Bytes) {
  QString name;
  name.reserve(Bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(Bytes.constData());
  const auto* end = p + Bytes.size();
  while (p < end) {
    const int n = Utf8SequenceAt(p, end);
    if (n == 0) {
      // Only one byte is consumed, as the next one may start a valid sequence.
      name += QChar(char16_t(0xDC00 + *p++));
      continue;
    }
    name += QString::fromUtf8(reinterpret_cast<const char*>(p), n);
    p += n;
  }
  return name;
}

QByteArray FileName_ToBytes(const QString& Name) {
  QByteArray bytes;
  bytes.reserve(Name.size());
  qsizetype from = 0;
  // Runs one step past the end so that the last run of ordinary characters is written by the same
  // code as the others.
  for (qsizetype i = 0; i <= Name.size(); ++i) {
    // A low surrogate after a high one is half of a real character, not an escape: U+1F480 is D83D
    // DC80 and must be encoded as a pair.
    const bool escaped = i < Name.size() && Name[i].unicode() >= 0xDC80 && Name[i].unicode() <= 0xDCFF &&
                         (i == 0 || !Name[i - 1].isHighSurrogate());
    if (i < Name.size() && !escaped) continue;
    bytes += QStringView(Name).mid(from, i - from).toUtf8();
    if (escaped) bytes += char(Name[i].unicode() - 0xDC00);
    from = i + 1;
  }
  return bytes;
}

QString FileName_Absolute(const QString& Name) {
  // cleanPath works on the text alone: it folds "." and ".." and doubled slashes without asking
  // the disk, so the name need not exist and links are not resolved. An empty name stays empty.
  if (Name.isEmpty() || !QDir::isRelativePath(Name)) return QDir::cleanPath(Name);
  char here[PATH_MAX];
  // The working folder is read as bytes so that parts of it that are not UTF-8 survive in the
  // result.
  const QString folder = ::getcwd(here, sizeof here) ? FileName_FromBytes(QByteArray(here)) : QDir::currentPath();
  return QDir::cleanPath(folder + QLatin1Char('/') + Name);
}

// For display and matching only, as the replaced characters cannot be turned back into the name's
// bytes. One code unit replaces one, so the length stays: a newline, 0x0A, becomes U+240A.
QString FileName_Shown(const QString& Name) {
  QString shown = Name;
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const char16_t c = shown[i].unicode();
    if (c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !shown[i - 1].isHighSurrogate()))
      shown[i] = QChar(char16_t(0xFFFD));
    else if (c < 0x20)
      shown[i] = QChar(char16_t(0x2400 + c));  // the control pictures: a newline shows as its symbol
    else if (c == 0x7F)
      shown[i] = QChar(char16_t(0x2421));
  }
  return shown;
}

// ---- Looking

namespace {

QString SystemWords(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

// The folder part and the last part of a name's bytes, as the *at calls take them.
struct TSplitName {
  QByteArray Folder, Base;
};
// Trailing slashes go first, or the last part would be empty. "/a/b/" gives "/a" and "b", "/a"
// gives "/" and "a", and a bare "b" gives "." and "b".
TSplitName SplitName(const QByteArray& Bytes) {
  QByteArray path = Bytes;
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return {QByteArray("."), path};
  return {slash == 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
}

TFileKind KindOf(mode_t Mode) {
  if (S_ISREG(Mode)) return TFileKind::File;
  if (S_ISDIR(Mode)) return TFileKind::Folder;
  if (S_ISLNK(Mode)) return TFileKind::Link;
  return TFileKind::Other;
}

// Kind describes the name itself and Target what it leads to; for anything but a link the two are
// equal. Name is taken relative to the folder descriptor Dir, or to the working folder with
// AT_FDCWD.
TFileFacts FactsAt(int Dir, const char* Name) {
  TFileFacts facts;
  struct stat st {};
  if (::fstatat(Dir, Name, &st, AT_SYMLINK_NOFOLLOW) != 0) return facts;
  facts.Kind = KindOf(st.st_mode);
  facts.Target = facts.Kind;
  if (facts.Kind == TFileKind::Link) {
    // Kind and Target both stay Link here, so such a name exists but is neither file nor folder,
    // and its size, mode and time keep their initial values.
    if (::fstatat(Dir, Name, &st, 0) != 0) return facts;  // a link that dangles
    facts.Target = KindOf(st.st_mode);
  }
  // For a link, st now holds the second look, so these figures are the target's.
  facts.Size = int64_t(st.st_size);
  facts.Device = uint64_t(st.st_dev);
  facts.Inode = uint64_t(st.st_ino);
  facts.Mode = uint32_t(st.st_mode & 07777);
  facts.Modified = QDateTime::fromMSecsSinceEpoch(int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
  return facts;
}

}  // namespace

TFileFacts FileRoad_Facts(const QString& Name) {
  if (Name.isEmpty()) return {};
  return FactsAt(AT_FDCWD, FileName_ToBytes(Name).constData());
}

// Asks about the name itself, so a dangling link exists; the two tests below follow links and
// accept one that leads to a file or a folder.
bool FileRoad_Exists(const QString& Name) { return FileRoad_Facts(Name).Kind != TFileKind::Missing; }
bool FileRoad_IsFile(const QString& Name) { return FileRoad_Facts(Name).Target == TFileKind::File; }
bool FileRoad_IsFolder(const QString& Name) { return FileRoad_Facts(Name).Target == TFileKind::Folder; }

// ---- Listing

namespace {

// Wildcards matched as the folder listings of the class library match them: without regard to
// case, against the name with its bytes that are not UTF-8 standing as U+FFFD.
struct TPatterns {
  explicit TPatterns(const QStringList& Patterns) {
    for (const QString& p : Patterns)
      Expressions.emplace_back(QRegularExpression::wildcardToRegularExpression(p),
                               QRegularExpression::CaseInsensitiveOption);
  }
  bool Match(const QString& Name) const {
    if (Expressions.empty()) return true;
    const QString shown = FileName_Shown(Name);
    for (const QRegularExpression& e : Expressions)
      if (e.match(shown).hasMatch()) return true;
    return false;
  }
  std::vector<QRegularExpression> Expressions;
};

bool Wanted(const TFolderEntry& Entry, unsigned What, const TPatterns& Patterns) {
  if (!(What & flHidden) && Entry.Name.startsWith(QLatin1Char('.'))) return false;
  const TFileKind target = Entry.Facts.Target;
  // The target decides: a link to a folder is listed with the folders, a dangling link under
  // flOther.
  const unsigned kind = target == TFileKind::File ? flFiles : target == TFileKind::Folder ? flFolders : flOther;
  // Folders are listed whatever their names; patterns choose among the rest.
  return (What & kind) && (kind == flFolders || Patterns.Match(Entry.Name));
}

// Every entry of the open folder Dir (its descriptor passes to the listing), sorted by name.
std::vector<TFolderEntry> ReadFolder(int Dir, const QString& Folder, unsigned What) {
  std::vector<TFolderEntry> entries;
  // On success the stream owns the descriptor and closedir releases it; only a failure leaves it
  // to be closed by hand.
  DIR* dir = ::fdopendir(Dir);
  if (!dir) {
    ::close(Dir);
    return entries;
  }
  const QString prefix = Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    TFolderEntry entry;
    entry.Name = FileName_FromBytes(QByteArray(e->d_name));
    entry.Path = prefix + entry.Name;
    entry.Facts = FactsAt(::dirfd(dir), e->d_name);
    // An entry removed between readdir and the look at it is left out.
    if (entry.Facts.Kind != TFileKind::Missing) entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  const Qt::CaseSensitivity cs = (What & flIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
  std::sort(entries.begin(), entries.end(), [cs](const TFolderEntry& a, const TFolderEntry& b) {
    const int c = QString::compare(a.Name, b.Name, cs);
    // Names that differ only in case compare equal when case is ignored; the exact comparison then
    // settles them, so "A" comes before "a" whatever order the disk gave.
    return c != 0 ? c < 0 : a.Name < b.Name;
  });
  return entries;
}

// O_NOFOLLOW makes the open fail if a link has taken the folder's place since it was looked at,
// which keeps walks and removals inside their tree.
int OpenFolder(int At, const char* Name) { return ::openat(At, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// Depth first below the open folder Dir; false when Visit ended the walk.
bool WalkFolder(int Dir, const QString& Folder, unsigned What, const TPatterns& Patterns,
                const std::function<bool(const TFolderEntry&)>& Visit) {
  // ReadFolder uses up Dir, yet the subfolders are opened relative to it afterwards, so a
  // duplicate is kept while this level lasts. If dup fails, the entries are still visited but no
  // subfolder is entered.
  const int again = ::dup(Dir);
  // The listing is complete before the first Visit, so Visit may remove entries; a subfolder gone
  // by then just fails to open and is passed over.
  for (const TFolderEntry& entry : ReadFolder(Dir, Folder, What | flFolders)) {
    if (Wanted(entry, What, Patterns) && !Visit(entry)) {
      if (again >= 0) ::close(again);
      return false;
    }
    if (entry.Facts.Kind != TFileKind::Folder || again < 0) continue;  // never into a link
    // A hidden folder is skipped with all it holds, even where names inside it have no leading
    // dot.
    if (!(What & flHidden) && entry.Name.startsWith(QLatin1Char('.'))) continue;
    const int sub = OpenFolder(again, FileName_ToBytes(entry.Name).constData());
    // The call takes over sub, so it is not closed here. A false result travels up through each
    // level, which closes its own duplicate on the way.
    if (sub >= 0 && !WalkFolder(sub, entry.Path, What, Patterns, Visit)) {
      ::close(again);
      return false;
    }
  }
  if (again >= 0) ::close(again);
  return true;
}

}  // namespace

std::vector<TFolderEntry> FileRoad_List(const QString& Folder, unsigned What, const QStringList& Patterns) {
  // Without O_NOFOLLOW, the folder asked for may itself be a link. One that cannot be opened gives
  // an empty list, the same as an empty folder.
  const int dir = ::open(FileName_ToBytes(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return {};
  const TPatterns patterns(Patterns);
  std::vector<TFolderEntry> entries = ReadFolder(dir, Folder, What);
  entries.erase(
      std::remove_if(entries.begin(), entries.end(), [&](const TFolderEntry& e) { return !Wanted(e, What, patterns); }),
      entries.end());
  return entries;
}

void FileRoad_Walk(const QString& Folder, unsigned What, const QStringList& Patterns,
                   const std::function<bool(const TFolderEntry&)>& Visit) {
  const int dir = ::open(FileName_ToBytes(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) WalkFolder(dir, Folder, What, TPatterns(Patterns), Visit);
}

QString FileName_FromSystemText(const QString& Name) {
  // The existence test is needed because U+FFFD can be a real character of a name.
  if (!Name.contains(QChar(char16_t(0xFFFD))) || FileRoad_Exists(Name)) return Name;
  const qsizetype slash = Name.lastIndexOf(QLatin1Char('/'));
  const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : Name.left(slash);
  const QString base = Name.mid(slash + 1);
  QString found;
  for (const TFolderEntry& e : FileRoad_List(folder, flFiles | flFolders | flOther | flHidden)) {
    // Decodes the entry's bytes with the same loss the text suffered: a name with bytes 61 FF 62
    // reads as "a", U+FFFD, "b" and so matches. Only the last part is recovered this way; the
    // folder part must already be right.
    if (QString::fromUtf8(FileName_ToBytes(e.Name)) != base) continue;
    if (!found.isEmpty()) return Name;  // two names read alike: neither is taken for it
    found = e.Path;
  }
  // A bare name that was found comes back with "./" in front, from the folder used for the
  // listing.
  return found.isEmpty() ? Name : found;
}

// ---- Changing

namespace {

QByteArray PrivateRoot;  // absolute, ending in "/"; empty when none is set

bool UnderPrivateRoot(const QString& Name) {
  // Both sides end in "/", so with a root of "/a/b/" the folder "/a/b" itself counts as inside and
  // "/a/bc" does not.
  return !PrivateRoot.isEmpty() && QByteArray(FileName_ToBytes(FileName_Absolute(Name)) + '/').startsWith(PrivateRoot);
}

QString Quoted(const QString& Name) { return QLatin1Char('"') + FileName_Shown(Name) + QLatin1Char('"'); }

// Returns false so that a caller can report and leave in one statement; Why may be null.
bool Fail(QString* Why, const QString& Words) {
  if (Why) *Why = Words;
  return false;
}

// The words for a name that is taken where a new one was to stand: its last part, in the folder
// the user is looking at.
QString TakenText(const QString& Name, const TFileFacts& Facts) {
  const QString shown = Quoted(Name.mid(Name.lastIndexOf(QLatin1Char('/')) + 1));
  if (Facts.Kind == TFileKind::Link) return QStringLiteral("A symbolic link named %1 already exists.").arg(shown);
  if (Facts.Kind == TFileKind::Folder) return QStringLiteral("A folder named %1 already exists.").arg(shown);
  return QStringLiteral("A file named %1 already exists.").arg(shown);
}

bool RemoveAt(int Dir, const QByteArray& Name, QString* Why, const QString& Shown);

// Removes everything inside the open folder Dir (its descriptor passes to this call).
bool EmptyFolder(int Dir, const QString& Shown, QString* Why) {
  DIR* dir = ::fdopendir(Dir);
  if (!dir) {
    ::close(Dir);
    return Fail(Why, QStringLiteral("%1 cannot be removed: %2").arg(Quoted(Shown), SystemWords(errno)));
  }
  // The names are gathered first because reading a folder while its entries are being removed
  // gives no dependable sequence.
  std::vector<QByteArray> names;
  while (const dirent* e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  bool ok = true;
  // RemoveAt stands before "&& ok" so that it runs for the remaining names after a failure too.
  // Words from a later failure replace earlier ones.
  for (const QByteArray& name : names)
    ok = RemoveAt(::dirfd(dir), name, Why, Shown + QLatin1Char('/') + FileName_FromBytes(name)) && ok;
  ::closedir(dir);
  return ok;
}

// Works together with EmptyFolder: a folder is emptied through its own descriptor, then its entry
// is removed here. The look does not follow links, so a link to a folder is unlinked and its
// target left alone.
bool RemoveAt(int Dir, const QByteArray& Name, QString* Why, const QString& Shown) {
  struct stat st {};
  // A name that is already gone counts as removed, here and after unlinkat.
  if (::fstatat(Dir, Name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    const int sub = OpenFolder(Dir, Name.constData());
    if (sub < 0 || !EmptyFolder(sub, Shown, Why)) return sub < 0 ? Fail(Why, SystemWords(errno)) : false;
  }
  if (::unlinkat(Dir, Name.constData(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT) return true;
  return Fail(Why, QStringLiteral("%1 cannot be removed: %2").arg(Quoted(Shown), SystemWords(errno)));
}

// Copies the regular file From to To through the save road, with From's permissions when To is new.
bool CopyFile(const QString& From, const QString& To, bool Replace, QString* Why) {
  QFile in(From);
  QString why;
  if (!OpenRegularFileToRead(in, &why))
    return Fail(Why, QStringLiteral("%1 cannot be read: %2").arg(Quoted(From), why));
  TSaveFile out(To);
  out.SetNoReplace(!Replace);
  // The mask passes on the read, write and execute bits and leaves out set-id and sticky bits.
  out.SetNewFileMode(FileRoad_Facts(From).Mode & 0777);
  if (!out.Open()) return Fail(Why, FileFault_SaveText(To, in.size(), out.errorString()));
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = in.read(buffer.data(), buffer.size());
    if (n < 0) {
      out.Cancel();
      return Fail(Why, QStringLiteral("%1 cannot be read: %2").arg(Quoted(From), in.errorString()));
    }
    if (n == 0) break;
    // A short write only ends the loop; the error test below turns it into a failure before Commit
    // is reached.
    if (out.write(buffer.constData(), n) != n) break;
  }
  if (out.error() != QFileDevice::NoError || !out.Commit()) {
    // The words are taken before Cancel so that they describe the failed write.
    const QString system = out.errorString();
    out.Cancel();
    return Fail(Why, FileFault_SaveText(To, in.size(), system));
  }
  return true;
}

bool CopyLink(const QByteArray& From, const QString& To, QString* Why) {
  QByteArray target(PATH_MAX, Qt::Uninitialized);
  const ssize_t n = ::readlink(From.constData(), target.data(), size_t(target.size()));
  // A result that fills the buffer may have been cut short, so it is refused rather than made into
  // a link to another place.
  if (n < 0 || n >= target.size()) return Fail(Why, SystemWords(errno));
  // readlink adds no closing null; truncate sets the length and leaves the array terminated for
  // symlink.
  target.truncate(n);
  // The target text is copied unchanged, so a relative link is resolved from its new folder.
  // symlink fails when anything stands at To, so nothing is replaced.
  if (::symlink(target.constData(), FileName_ToBytes(To).constData()) == 0) return true;
  if (errno == EEXIST) return Fail(Why, TakenText(To, FileRoad_Facts(To)));
  return Fail(Why, FileFault_SaveText(To, 0, SystemWords(errno)));
}

bool CopyAny(const QString& From, const QString& To, bool Replace, QString* Why) {
  const TFileFacts from = FileRoad_Facts(From);
  const TFileFacts to = FileRoad_Facts(To);
  // A link or folder at To is refused even with Replace; anything else there gives way only to a
  // regular file. Copying a folder onto a file with Replace set therefore still reports the name
  // as taken.
  if (to.Kind == TFileKind::Link || to.Kind == TFileKind::Folder ||
      (to.Kind != TFileKind::Missing && (!Replace || from.Kind != TFileKind::File)))
    return Fail(Why, TakenText(To, to));
  switch (from.Kind) {
    case TFileKind::Missing: return Fail(Why, QStringLiteral("%1 does not exist.").arg(Quoted(From)));
    case TFileKind::Link: return CopyLink(FileName_ToBytes(From), To, Why);
    case TFileKind::File: return CopyFile(From, To, Replace, Why);
    case TFileKind::Other: return Fail(Why, QStringLiteral("%1 is not a regular file.").arg(Quoted(From)));
    case TFileKind::Folder: break;
  }
  // The owner's bits are added so that the copy can be filled: a source folder of mode 0500 gives
  // 0700, while 0755 stays 0755, less the umask.
  if (::mkdir(FileName_ToBytes(To).constData(), UnderPrivateRoot(To) ? 0700 : (from.Mode & 0777) | 0700) != 0)
    return Fail(Why, FileFault_SaveText(To, 0, SystemWords(errno)));
  // All kinds and hidden names are asked for so that nothing is silently left out. The first
  // failure ends the copy, and what was already copied stays.
  for (const TFolderEntry& e : FileRoad_List(From, flFiles | flFolders | flOther | flHidden))
    if (!CopyAny(e.Path, To + QLatin1Char('/') + e.Name, false, Why)) return false;
  return true;
}

constexpr unsigned NoReplace = RENAME_NOREPLACE;

}  // namespace

// NameFor has to give a different name for each number, or the loop may not end. The name is free
// only at the moment of the look, so the caller should still create it without replacing.
QString FileRoad_FreeName(const std::function<QString(int N)>& NameFor, int First) {
  for (int n = First;; ++n) {
    const QString name = NameFor(n);
    if (!FileRoad_Exists(name)) return name;
  }
}

namespace {

// Renames in one step; Flags 0 replaces a file at To (never following a link there).
bool RenameOnce(const QString& From, const QString& To, unsigned Flags, QString* Why) {
  const QByteArray from = FileName_ToBytes(From), to = FileName_ToBytes(To);
  // With the no-replace flag the kernel tests and renames in one step, leaving no gap in which
  // another program could take the name.
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), Flags) == 0) return true;
  int error = errno;
  // A file system without the flag: a hard link is made only where nothing stands.
  if (error == EINVAL && Flags == NoReplace && FileRoad_Facts(From).Kind == TFileKind::File) {
    if (::link(from.constData(), to.constData()) == 0) {
      ::unlink(from.constData());
      return true;
    }
    // From here on the failure of the link is what counts, so a taken name is still reported as
    // taken.
    error = errno;
  }
  if (error == EEXIST || error == ENOTEMPTY) return Fail(Why, TakenText(To, FileRoad_Facts(To)));
  // Empty words are a signal, not a message: they tell the callers that the names lie on different
  // file systems and a copy is needed.
  if (error == EXDEV) return Fail(Why, QString());
  if (error == ENOENT && !FileRoad_Exists(From))
    return Fail(Why, QStringLiteral("%1 does not exist.").arg(Quoted(From)));
  return Fail(Why, FileFault_SaveText(To, 0, SystemWords(error)));
}

bool MoveAcross(const QString& From, const QString& To, bool Replace, QString* Why) {
  // The source is touched only after the whole copy has succeeded. If the removal then fails, the
  // result is false although the copy stands at To.
  if (!CopyAny(From, To, Replace, Why)) return false;
  return FileRoad_Remove(From, Why);
}

}  // namespace

bool FileRoad_Rename(const QString& From, const QString& To, QString* Why) {
  // A string of its own is needed because Why may be null, and whether the words are empty decides
  // if the copy is tried.
  QString why;
  if (RenameOnce(From, To, NoReplace, &why)) return true;
  if (!why.isEmpty()) return Fail(Why, why);
  return MoveAcross(From, To, false, Why);  // another file system
}

bool FileRoad_Move(const QString& From, const QString& To, bool Replace, QString* Why) {
  if (!Replace) return FileRoad_Rename(From, To, Why);
  const TFileFacts to = FileRoad_Facts(To);
  // Tested beforehand because a plain rename would replace a link, and a folder renamed onto an
  // empty folder would replace that too.
  if (to.Kind == TFileKind::Link || to.Kind == TFileKind::Folder) return Fail(Why, TakenText(To, to));
  QString why;
  if (RenameOnce(From, To, 0, &why)) return true;
  if (!why.isEmpty()) return Fail(Why, why);
  return MoveAcross(From, To, true, Why);
}

bool FileRoad_Copy(const QString& From, const QString& To, bool Replace, QString* Why) {
  return CopyAny(From, To, Replace, Why);
}

bool FileRoad_Remove(const QString& Name, QString* Why) {
  if (Name.isEmpty()) return Fail(Why, QStringLiteral("No file name."));
  const QString absolute = FileName_Absolute(Name);
  // Compared after cleaning, so "/x/.." is caught as well.
  if (absolute == QLatin1String("/")) return Fail(Why, QStringLiteral("The root folder is never removed."));
  const TSplitName split = SplitName(FileName_ToBytes(absolute));
  // O_PATH is enough for the calls relative to this folder and does not require the right to read
  // it.
  const int dir = ::open(split.Folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  // With the parent folder missing the name cannot exist either, which counts as removed.
  if (dir < 0) return errno == ENOENT || Fail(Why, SystemWords(errno));
  const bool ok = RemoveAt(dir, split.Base, Why, Name);
  ::close(dir);
  return ok;
}

bool FileRoad_Trash(const QString& Name, QString* Why) {
  if (!FileRoad_Exists(Name)) return Fail(Why, QStringLiteral("%1 does not exist.").arg(Quoted(Name)));
  // QFile encodes the name itself; if its bytes differ from the real ones, it would look for
  // another file.
  if (QFile::encodeName(Name) != FileName_ToBytes(Name))
    return Fail(Why, QStringLiteral("%1 cannot be moved to the trash: its name is not UTF-8.").arg(Quoted(Name)));
  // The desktop's trash is used only once the data folder it lies in exists.
  FileRoad_MakeFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  if (QFile::moveToTrash(Name)) return true;
  return Fail(Why, QStringLiteral("%1 cannot be moved to the trash.").arg(Quoted(Name)));
}

bool FileRoad_MakeFolder(const QString& Name, QString* Why) {
  if (Name.isEmpty()) return Fail(Why, QStringLiteral("No folder name."));
  const QByteArray path = FileName_ToBytes(FileName_Absolute(Name));
  const mode_t mode = UnderPrivateRoot(Name) ? 0700 : 0777;
  // Makes each leading part in turn: "/a/b" gives "/a", then the whole path once no slash is left.
  // The search starts at 1 to pass over the root.
  for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
    const QByteArray part = slash < 0 ? path : path.left(slash);
    // EEXIST is accepted whatever stands there; a file in the middle makes the next mkdir fail,
    // and one at the end is caught by the last test.
    if (::mkdir(part.constData(), mode) != 0 && errno != EEXIST) {
      const int error = errno;
      return Fail(
          Why,
          QStringLiteral("The folder %1 cannot be made: %2").arg(Quoted(FileName_FromBytes(part)), SystemWords(error)));
    }
    if (slash < 0) break;
  }
  if (FileRoad_IsFolder(Name)) return true;
  return Fail(Why, QStringLiteral("The folder %1 cannot be made: a file stands at its name.").arg(Quoted(Name)));
}

// Makes only the last part, unlike FileRoad_MakeFolder. A folder that already exists is accepted
// only if it is no link, belongs to this user and has mode 0700 exactly; 0750 is refused.
bool FileRoad_MakePrivateFolder(const QString& Name, QString* Why) {
  const QByteArray name = FileName_ToBytes(Name);
  if (!name.isEmpty() && ::mkdir(name.constData(), 0700) == 0) return true;
  struct stat st {};
  if (::lstat(name.constData(), &st) != 0)
    return Fail(Why, QStringLiteral("The folder %1 cannot be made: %2").arg(Quoted(Name), SystemWords(errno)));
  if (!S_ISDIR(st.st_mode)) return Fail(Why, QStringLiteral("%1 is not a real folder.").arg(Quoted(Name)));
  if (st.st_uid != ::getuid()) return Fail(Why, QStringLiteral("%1 belongs to another user.").arg(Quoted(Name)));
  if ((st.st_mode & 0777) != 0700)
    return Fail(Why, QStringLiteral("%1 is open to other users (mode %2).")
                         .arg(Quoted(Name), QString::number(st.st_mode & 0777, 8)));
  return true;
}

void FileRoad_SetPrivateRoot(const QString& Root) {
  // A relative root is made absolute now, so a later change of working folder does not move it.
  PrivateRoot = Root.isEmpty() ? QByteArray() : FileName_ToBytes(FileName_Absolute(Root)) + '/';
}

bool FileRoad_IsPrivate(const QString& Name) { return UnderPrivateRoot(Name); }

// ---- Reading

bool OpenRegularFileToRead(QFile& File, QString* Why) {
  const QByteArray path = FileName_ToBytes(File.fileName());
  QString why = path.isEmpty() ? QStringLiteral("No file name.") : RegularFileRefusal(path);
  if (why.isEmpty()) {
    // Opened without waiting, and looked at again: the name may have changed hands since.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
      // errno still belongs to the open above, since nothing in between makes a call.
      why = QString::fromLocal8Bit(strerror(errno));
    } else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      why = QStringLiteral("It is not a regular file.");
    } else {
      // Non-blocking mode served only the open; it is cleared so that later reads wait as usual.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      // Once this succeeds, File owns the descriptor and closes it; after a failure it is still
      // ours to close.
      if (File.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
      ::close(fd);
      why = File.errorString();
    }
  }
  if (Why) *Why = why;
  return false;
}

// The road's writers: a file written whole or not at all.
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"

TSaveRoadCalls SaveRoad_Calls = {::fsync, ::close};

namespace {

QString SystemWords(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

// A fresh hidden name, not in use when it was made.
QByteArray FreshName() {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QByteArray name = ".kavro-save-";
  for (int k = 0; k < 12; ++k) name += letters[QRandomGenerator::global()->bounded(62)];
  return name;
}

}  // namespace

TSaveFile::TSaveFile(const QString& FileName) : Final(FileName) {}

TSaveFile::~TSaveFile() { Cancel(); }

bool TSaveFile::Open() {
  Cancel();
  const QByteArray bytes = FileName_ToBytes(Final);
  const qsizetype slash = bytes.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : bytes.left(slash);
  Base = bytes.mid(slash + 1);
  if (Base.isEmpty()) {
    setErrorString(QStringLiteral("No file name."));
    return false;
  }
  // Read access lets the folder be flushed after the rename; a folder without it is still written.
  Dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Dir < 0) Dir = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (Dir < 0) {
    setErrorString(SystemWords(errno));
    return false;
  }
  struct stat st {};
  const bool exists = ::fstatat(Dir, Base.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    setErrorString(FileFault_LinkText(Final));
    Cancel();
    return false;
  }
  const bool keepMode = exists && S_ISREG(st.st_mode);
  const mode_t mode = FileRoad_IsPrivate(Final) ? 0600 : FNewMode & 0777;
  // A file without a name until it is whole, named through /proc at the end; where that cannot
  // be, a fresh name made exclusively, never through a link.
  static const bool canName = ::access("/proc/self/fd", F_OK) == 0;
  Fd = canName ? ::openat(Dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode) : -1;
  for (int attempt = 0; Fd < 0 && attempt < 100; ++attempt) {
    Fresh = FreshName();
    Fd = ::openat(Dir, Fresh.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (Fd < 0) {
      const int error = errno;
      Fresh.clear();
      if (error != EEXIST) break;
    }
  }
  if (Fd < 0) {
    setErrorString(SystemWords(errno));
    Cancel();
    return false;
  }
  // A file saved over keeps its permissions: a private picture stays private.
  if (keepMode && ::fchmod(Fd, st.st_mode & 07777) != 0) {
    setErrorString(SystemWords(errno));
    Cancel();
    return false;
  }
  // The road closes the file itself, so that what the close reports counts.
  if (!QFile::open(Fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
    Cancel();
    return false;
  }
  return true;
}

bool TSaveFile::Commit() {
  if (!isOpen() || Fd < 0) return false;
  QString why;
  if (!flush()) why = errorString();
  // On the disc before the rename: a write error that shows only here (a quota, a network disc,
  // a failing disc) fails the save, and the old file stays. Working files live only as long as
  // the run: they need no flush, and are written often.
  const bool flush = !FileRoad_IsPrivate(Final);
  if (why.isEmpty() && flush && SaveRoad_Calls.Sync(Fd) != 0) why = SystemWords(errno);
  if (why.isEmpty() && Fresh.isEmpty()) {
    // The unnamed file gets a fresh name of its own, made exclusively.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", Fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
      Fresh = FreshName();
      if (::linkat(AT_FDCWD, self, Dir, Fresh.constData(), AT_SYMLINK_FOLLOW) == 0) break;
      const int error = errno;
      Fresh.clear();
      if (error != EEXIST) {
        why = SystemWords(error);
        break;
      }
    }
  }
  QFile::close();
  const int fd = std::exchange(Fd, -1);
  if (SaveRoad_Calls.Close(fd) != 0 && why.isEmpty()) why = SystemWords(errno);
  if (why.isEmpty() &&
      ::renameat2(Dir, Fresh.constData(), Dir, Base.constData(), FNoReplace ? RENAME_NOREPLACE : 0) != 0) {
    why = errno == EEXIST ? QStringLiteral("A file of that name already exists.") : SystemWords(errno);
  }
  if (!why.isEmpty()) {
    Cancel();
    setErrorString(why);
    return false;
  }
  Fresh.clear();
  // The rename itself on the disc; a folder without read access cannot be flushed.
  const int flags = ::fcntl(Dir, F_GETFL);
  const bool flushable = flush && flags >= 0 && (flags & O_PATH) == 0;
  if (flushable && SaveRoad_Calls.Sync(Dir) != 0 && errno != EINVAL) {
    setErrorString(SystemWords(errno));
    Cancel();
    return false;
  }
  Cancel();
  return true;
}

void TSaveFile::Cancel() {
  if (isOpen()) QFile::close();
  if (Fd >= 0) ::close(std::exchange(Fd, -1));
  if (!Fresh.isEmpty() && Dir >= 0) ::unlinkat(Dir, Fresh.constData(), 0);
  Fresh.clear();
  if (Dir >= 0) ::close(std::exchange(Dir, -1));
}

namespace {

// Only written, in order, straight into a file being saved.
class TSaveFileStream : public TStream {
 public:
  explicit TSaveFileStream(TSaveFile& f) : File(f) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    const int64_t n = File.write(static_cast<const char*>(buffer), count);
    if (n > 0) Pos += n;
    return n < 0 ? 0 : n;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (origin != soCurrent || offset != 0) throw EWriteError(QStringLiteral("Stream seek error"));
    return Pos;
  }
  int64_t Size() override { return Pos; }
  void SetSize(int64_t) override { throw EWriteError(QStringLiteral("Stream size error")); }

 private:
  TSaveFile& File;
  int64_t Pos = 0;
};

}  // namespace

bool WriteFileAtomicBy(const QString& FileName, int64_t Size, const std::function<void(TStream&)>& Write,
                       QString* Error, TFileFaultWords Words) {
  TSaveFile f(FileName);
  const auto fail = [&] {
    const QString system = f.errorString();
    f.Cancel();
    if (Error) *Error = Words(FileName, Size, system);
    return false;
  };
  if (!f.Open()) return fail();
  try {
    TSaveFileStream stream(f);
    Write(stream);
  } catch (const EStreamError&) {
    return fail();
  }
  if (!f.Commit()) return fail();
  return true;
}

bool WriteFileAtomic(const QString& FileName, const void* Data, int64_t Size, QString* Error, TFileFaultWords Words) {
  return WriteFileAtomicBy(
      FileName, Size, [&](TStream& s) { s.WriteBuffer(Data, Size); }, Error, Words);
}

bool FileRoad_Append(const QString& Name, const QByteArray& Bytes) {
  const int fd = ::open(FileName_ToBytes(Name).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                        FileRoad_IsPrivate(Name) ? 0600 : 0666);
  if (fd < 0) return false;
  bool ok = true;
  for (qsizetype at = 0; ok && at < Bytes.size();) {
    const ssize_t n = ::write(fd, Bytes.constData() + at, size_t(Bytes.size() - at));
    ok = n > 0;
    at += ok ? n : 0;
  }
  return ::close(fd) == 0 && ok;
}

// ---- A file a library writes by name

TStagedFile::TStagedFile(const QString& FileName) : Final(FileName) {}

TStagedFile::~TStagedFile() {
  if (Fd >= 0) ::close(Fd);
}

bool TStagedFile::Open(QString* Why) {
  if (FileRoad_Facts(Final).Kind == TFileKind::Link) {
    if (Why) *Why = FileFault_SaveText(Final, 0, FileFault_LinkText(Final));
    return false;
  }
  if (Fd < 0) Fd = ::memfd_create("kavro-staged", MFD_CLOEXEC);
  if (Fd < 0 && Why) *Why = FileFault_SaveText(Final, 0, SystemWords(errno));
  return Fd >= 0;
}

QString TStagedFile::Path() const { return Fd < 0 ? QString() : QStringLiteral("/proc/self/fd/%1").arg(Fd); }

QByteArray TStagedFile::Tail(qsizetype Count) const {
  struct stat st {};
  if (Fd < 0 || ::fstat(Fd, &st) != 0) return {};
  const int64_t from = std::max<int64_t>(0, int64_t(st.st_size) - Count);
  QByteArray tail(qsizetype(st.st_size - from), Qt::Uninitialized);
  const ssize_t n = ::pread(Fd, tail.data(), size_t(tail.size()), from);
  return n < 0 ? QByteArray() : tail.left(n);
}

bool TStagedFile::Commit(QString* Why) {
  struct stat st {};
  if (Fd < 0 || ::fstat(Fd, &st) != 0) {
    if (Why) *Why = FileFault_SaveText(Final, 0, QStringLiteral("Nothing was written."));
    return false;
  }
  const int64_t size = st.st_size;
  return WriteFileAtomicBy(
      Final, size,
      [this, size](TStream& s) {
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (int64_t at = 0; at < size;) {
          const ssize_t n = ::pread(Fd, buffer.data(), size_t(std::min<int64_t>(buffer.size(), size - at)), at);
          if (n <= 0) throw EReadError(SystemWords(n < 0 ? errno : EIO));
          s.WriteBuffer(buffer.constData(), n);
          at += n;
        }
      },
      Why, FileFault_SaveText);
}

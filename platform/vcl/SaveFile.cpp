#include "platform/vcl/SaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

QString SystemWords() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A fresh hidden name in Folder, not in use when it was made.
QString FreshName(const QString& Folder) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QString name = Folder + QStringLiteral(".kavro-save-");
  for (int k = 0; k < 12; ++k) name += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
  return name;
}

}  // namespace

TSaveFile::TSaveFile(const QString& FileName) : Final(FileName) {}

TSaveFile::~TSaveFile() { Cancel(); }

bool TSaveFile::Open() {
  struct stat st {};
  const bool exists = lstat(QFile::encodeName(Final).constData(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    setErrorString(QStringLiteral("\"%1\" is a symbolic link, and a save never writes through one")
                       .arg(QFileInfo(Final).fileName()));
    return false;
  }
  Folder = QFileInfo(Final).path() + QLatin1Char('/');
  // A file without a name until it is whole (the mode is what the system's mask leaves of 0666),
  // named through /proc; where that cannot be, a fresh name made exclusively, never through a link.
  static const bool canName = access("/proc/self/fd", F_OK) == 0;
  int fd = canName ? ::open(QFile::encodeName(Folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    Fresh = FreshName(Folder);
    fd = ::open(QFile::encodeName(Fresh).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    setErrorString(SystemWords());
    Fresh.clear();
    return false;
  }
  // A file saved over keeps its permissions.
  if (exists && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 07777);
  if (!QFile::open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    Cancel();
    return false;
  }
  return true;
}

bool TSaveFile::Commit() {
  if (!isOpen()) return false;
  QString why;
  if (!flush()) why = errorString();
  // On the disk before the rename, as far as the file system allows.
  if (why.isEmpty()) fsync(handle());
  if (why.isEmpty() && Fresh.isEmpty()) {
    // The unnamed file gets a fresh name of its own, made exclusively.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", handle());
    for (int attempt = 0; attempt < 100; ++attempt) {
      Fresh = FreshName(Folder);
      if (linkat(AT_FDCWD, self, AT_FDCWD, QFile::encodeName(Fresh).constData(), AT_SYMLINK_FOLLOW) == 0) break;
      const int error = errno;
      Fresh.clear();
      if (error != EEXIST) {
        why = SystemWords();
        break;
      }
    }
  }
  close();
  if (why.isEmpty() && std::rename(QFile::encodeName(Fresh).constData(), QFile::encodeName(Final).constData()) != 0)
    why = SystemWords();
  if (!why.isEmpty()) {
    Cancel();
    setErrorString(why);
    return false;
  }
  Fresh.clear();
  return true;
}

void TSaveFile::Cancel() {
  if (isOpen()) close();
  if (!Fresh.isEmpty()) ::unlink(QFile::encodeName(Fresh).constData());
  Fresh.clear();
}

/*
 * Explains a failed write by looking at the target's folder and disk afterwards and choosing a
 * sentence for the user. The save and working-folder texts share one classifier, which tests the
 * causes in a fixed order and returns the first that fits, along with the disk's free bytes. Each
 * text function turns that cause into its own words and falls back on the caller's text when it
 * has none for it.
 */
#include "platform/vcl/FileFaults.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

// Rounds up, so a small file is not shown as 0 MB: 1 byte gives (1 + 1048575) >> 20 = 1, while 0
// bytes stay 0.
QString Megabytes(int64_t Bytes) { return QString::number((Bytes + (1 << 20) - 1) >> 20); }

// The nearest folder of the name that exists.
QString ExistingFolder(const QString& FileName) {
  QString folder = QFileInfo(FileName).absolutePath();
  while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
    const QString up = QFileInfo(folder).absolutePath();
    // The parent of the root is the root itself; without this break the climb would not end there.
    if (up == folder) break;
    folder = up;
  }
  return folder;
}

}  // namespace

namespace {

enum class TFault { None, NameTooLong, NoFolder, ReadOnly, NoPermission, NoRoom };

// Why FileName (Bytes long) could not be written, found by looking at its folder and disk; Free
// is the disk's free room when it is known.
TFault FaultOf(const QString& FileName, int64_t Bytes, int64_t& Free) {
  const QByteArray encoded = QFile::encodeName(QFileInfo(FileName).absoluteFilePath());
  // Both limits count encoded bytes, not letters: 130 two-byte letters make 260 bytes, over a
  // NAME_MAX of 255. PATH_MAX includes the closing null, hence >= there.
  for (const QByteArray& part : encoded.split('/'))
    if (part.size() > NAME_MAX || encoded.size() >= PATH_MAX) return TFault::NameTooLong;
  const QString folder = QFileInfo(FileName).absolutePath();
  if (!QFileInfo(folder).isDir()) return TFault::NoFolder;
  struct statvfs disk {};
  const bool known = ::statvfs(QFile::encodeName(ExistingFolder(FileName)).constData(), &disk) == 0;
  // Comes before the permission test because access() with W_OK fails on a read-only disk too and
  // would give the wrong cause.
  if (known && (disk.f_flag & ST_RDONLY)) return TFault::ReadOnly;
  const bool fileRefused = QFileInfo::exists(FileName) && ::access(encoded.constData(), W_OK) != 0;
  if (::access(QFile::encodeName(folder).constData(), W_OK) != 0 || fileRefused) return TFault::NoPermission;
  if (known) {
    // Set only when the earlier tests pass; otherwise the caller's 0 stays. For 10 MiB of data the
    // limit is 11 MiB, so 10.5 MiB free counts as no room.
    Free = int64_t(disk.f_bavail) * int64_t(disk.f_frsize);
    // A little slack: the file system needs blocks of its own beside the data.
    if (Free < Bytes + (int64_t(1) << 20)) return TFault::NoRoom;
  }
  return TFault::None;
}

}  // namespace

QString FileFault_SystemText(const QString&, int64_t, const QString& Fallback) { return Fallback; }

QString FileFault_SaveText(const QString& FileName, int64_t Bytes, const QString& Fallback) {
  const QString shown = QDir::toNativeSeparators(FileName);
  int64_t free = 0;
  switch (FaultOf(FileName, Bytes, free)) {
    case TFault::NameTooLong:
      return QStringLiteral("The name \"%1\" is too long: shorten the name or choose another folder").arg(shown);
    case TFault::NoFolder:
      // One arg call with several values fills all places in a single pass, so a "%2" inside the
      // file name stays as it is.
      return QStringLiteral("\"%1\" cannot be saved: the folder \"%2\" does not exist")
          .arg(shown, QDir::toNativeSeparators(QFileInfo(FileName).absolutePath()));
    case TFault::ReadOnly: return QStringLiteral("\"%1\" cannot be saved: the disk is read-only").arg(shown);
    case TFault::NoPermission: return QStringLiteral("You have no permission to save \"%1\"").arg(shown);
    case TFault::NoRoom:
      return QStringLiteral("There is not enough room on the disk to save \"%1\": %2 MB needed, %3 MB free")
          .arg(shown, Megabytes(Bytes), Megabytes(free));
    case TFault::None: break;
  }
  return QStringLiteral("\"%1\" cannot be saved: %2").arg(shown, Fallback);
}

QString FileFault_WorkingFileText(const QString& FileName, int64_t Bytes, const QString& Fallback) {
  const QString folder = QDir::toNativeSeparators(QFileInfo(FileName).absolutePath());
  int64_t free = 0;
  switch (FaultOf(FileName, Bytes, free)) {
    case TFault::NoRoom:
      return QStringLiteral("The working folder \"%1\" is full: %2 MB needed, %3 MB free")
          .arg(folder, Megabytes(Bytes), Megabytes(free));
    case TFault::ReadOnly: return QStringLiteral("The working folder \"%1\" is on a read-only disk").arg(folder);
    case TFault::NoPermission:
      return QStringLiteral("You have no permission to write in the working folder \"%1\"").arg(folder);
    case TFault::NoFolder: return QStringLiteral("The working folder \"%1\" is gone").arg(folder);
    // The user did not choose this name and cannot shorten it, so this cause also ends in the
    // fallback words.
    case TFault::NameTooLong:
    case TFault::None: break;
  }
  return QStringLiteral("The working folder \"%1\" cannot be written: %2").arg(folder, Fallback);
}

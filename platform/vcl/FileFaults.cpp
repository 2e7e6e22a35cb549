#include "platform/vcl/FileFaults.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

QString Megabytes(int64_t Bytes) { return QString::number((Bytes + (1 << 20) - 1) >> 20); }

// The nearest folder of the name that exists.
QString ExistingFolder(const QString& FileName) {
  QString folder = QFileInfo(FileName).absolutePath();
  while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
    const QString up = QFileInfo(folder).absolutePath();
    if (up == folder) break;
    folder = up;
  }
  return folder;
}

}  // namespace

QString FileFault_SaveText(const QString& FileName, int64_t Bytes, const QString& Fallback) {
  const QString shown = QDir::toNativeSeparators(FileName);
  const QByteArray encoded = QFile::encodeName(QFileInfo(FileName).absoluteFilePath());
  for (const QByteArray& part : encoded.split('/'))
    if (part.size() > NAME_MAX || encoded.size() >= PATH_MAX)
      return QStringLiteral("The name \"%1\" is too long: shorten the name or choose another folder").arg(shown);
  const QString folder = QFileInfo(FileName).absolutePath();
  if (!QFileInfo(folder).isDir())
    return QStringLiteral("\"%1\" cannot be saved: the folder \"%2\" does not exist")
        .arg(shown, QDir::toNativeSeparators(folder));
  struct statvfs disk {};
  const bool known = ::statvfs(QFile::encodeName(ExistingFolder(FileName)).constData(), &disk) == 0;
  if (known && (disk.f_flag & ST_RDONLY))
    return QStringLiteral("\"%1\" cannot be saved: the disk is read-only").arg(shown);
  const QByteArray folderName = QFile::encodeName(folder);
  const bool fileRefused = QFileInfo::exists(FileName) && ::access(encoded.constData(), W_OK) != 0;
  if (::access(folderName.constData(), W_OK) != 0 || fileRefused)
    return QStringLiteral("You have no permission to save \"%1\"").arg(shown);
  if (known) {
    const int64_t free = int64_t(disk.f_bavail) * int64_t(disk.f_frsize);
    // A little slack: the file system needs blocks of its own beside the data.
    if (free < Bytes + (int64_t(1) << 20))
      return QStringLiteral("There is not enough room on the disk to save \"%1\": %2 MB needed, %3 MB free")
          .arg(shown, Megabytes(Bytes), Megabytes(free));
  }
  return QStringLiteral("\"%1\" cannot be saved: %2").arg(shown, Fallback);
}

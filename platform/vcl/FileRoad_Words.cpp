// The road's words: why a file could not be written, in terms a user can act on (no room on the
// disk, a read-only disk, no permission, a name too long, a missing folder). They name the file
// the user chose, never a temporary name the save went through.
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>

#include <QtCore/QDir>
#include <QtCore/QLocale>

#include "platform/vcl/FileRoad.h"

namespace {

// The folder part of an absolute name ("/" for a name in the root).
QString FolderOf(const QString& Absolute) {
  const qsizetype slash = Absolute.lastIndexOf(QLatin1Char('/'));
  return slash <= 0 ? QStringLiteral("/") : Absolute.left(slash);
}

// The nearest folder of the name that exists.
QString ExistingFolder(const QString& Absolute) {
  QString folder = FolderOf(Absolute);
  while (folder != QLatin1String("/") && !FileRoad_IsFolder(folder)) folder = FolderOf(folder);
  return folder;
}

QString Shown(const QString& Name) { return FileName_Shown(QDir::toNativeSeparators(Name)); }

enum class TFault { None, NameTooLong, NoFolder, ReadOnly, NoPermission, NoRoom };

// Why FileName (Bytes long) could not be written, found by looking at its folder and disk; Free
// is the disk's free room when it is known.
TFault FaultOf(const QString& FileName, int64_t Bytes, int64_t& Free) {
  const QString absolute = FileName_Absolute(FileName);
  const QByteArray encoded = FileName_ToBytes(absolute);
  for (const QByteArray& part : encoded.split('/'))
    if (part.size() > NAME_MAX || encoded.size() >= PATH_MAX) return TFault::NameTooLong;
  const QString folder = FolderOf(absolute);
  if (!FileRoad_IsFolder(folder)) return TFault::NoFolder;
  struct statvfs disk {};
  const bool known = ::statvfs(FileName_ToBytes(ExistingFolder(absolute)).constData(), &disk) == 0;
  if (known && (disk.f_flag & ST_RDONLY)) return TFault::ReadOnly;
  const bool fileRefused = FileRoad_IsFile(absolute) && ::access(encoded.constData(), W_OK) != 0;
  if (::access(FileName_ToBytes(folder).constData(), W_OK) != 0 || fileRefused) return TFault::NoPermission;
  if (known) {
    Free = int64_t(disk.f_bavail) * int64_t(disk.f_frsize);
    // A little slack: the file system needs blocks of its own beside the data.
    if (Free < Bytes + (int64_t(1) << 20)) return TFault::NoRoom;
  }
  return TFault::None;
}

// A size in the unit that suits it (bytes, KB, MB, GB). Up rounds a part of the unit up (what is
// needed), else down (what is free): a smaller figure never reads as large as a larger one.
QString SizeText(int64_t Bytes, bool Up) {
  static const char* const names[] = {"bytes", "KB", "MB", "GB"};
  int k = 0;
  int64_t unit = 1;
  while (k < 3 && Bytes >= unit * 1024) {
    unit *= 1024;
    ++k;
  }
  return QStringLiteral("%1 %2").arg(QString::number((Bytes + (Up ? unit - 1 : 0)) / unit), QLatin1String(names[k]));
}

// The room sentence's end: what is needed against what is free, or only what is free when the
// size is not known or smaller than the room (the file system's own blocks did not fit).
QString RoomText(int64_t Bytes, int64_t Free) {
  if (Bytes <= Free) return QStringLiteral("only %1 free").arg(SizeText(Free, false));
  return QStringLiteral("%1 needed, %2 free").arg(SizeText(Bytes, true), SizeText(Free, false));
}

}  // namespace

QString FileFault_SystemText(const QString&, int64_t, const QString& Fallback) { return Fallback; }

QString FileFault_LinkText(const QString& Name) {
  return QStringLiteral("\"%1\" is a symbolic link, and a file is never written through one")
      .arg(FileName_Shown(Name.mid(Name.lastIndexOf(QLatin1Char('/')) + 1)));
}

QString FileFault_SaveText(const QString& FileName, int64_t Bytes, const QString& Fallback) {
  const QString shown = Shown(FileName);
  int64_t free = 0;
  switch (FaultOf(FileName, Bytes, free)) {
    case TFault::NameTooLong:
      return QStringLiteral("The name \"%1\" is too long: shorten the name or choose another folder").arg(shown);
    case TFault::NoFolder:
      return QStringLiteral("\"%1\" cannot be saved: the folder \"%2\" does not exist")
          .arg(shown, Shown(FolderOf(FileName_Absolute(FileName))));
    case TFault::ReadOnly: return QStringLiteral("\"%1\" cannot be saved: the disk is read-only").arg(shown);
    case TFault::NoPermission: return QStringLiteral("You have no permission to save \"%1\"").arg(shown);
    case TFault::NoRoom:
      return QStringLiteral("There is not enough room on the disk to save \"%1\": %2")
          .arg(shown, RoomText(Bytes, free));
    case TFault::None: break;
  }
  return QStringLiteral("\"%1\" cannot be saved: %2").arg(shown, Fallback);
}

QString FileFault_WorkingFileText(const QString& FileName, int64_t Bytes, const QString& Fallback) {
  const QString folder = Shown(FolderOf(FileName_Absolute(FileName)));
  int64_t free = 0;
  switch (FaultOf(FileName, Bytes, free)) {
    case TFault::NoRoom:
      return QStringLiteral("The working folder \"%1\" is full: %2").arg(folder, RoomText(Bytes, free));
    case TFault::ReadOnly: return QStringLiteral("The working folder \"%1\" is on a read-only disk").arg(folder);
    case TFault::NoPermission:
      return QStringLiteral("You have no permission to write in the working folder \"%1\"").arg(folder);
    case TFault::NoFolder: return QStringLiteral("The working folder \"%1\" is gone").arg(folder);
    case TFault::NameTooLong:
    case TFault::None: break;
  }
  return QStringLiteral("The working folder \"%1\" cannot be written: %2").arg(folder, Fallback);
}

/*
 * Answers shell requests of the Windows kind with Qt and the FileRoad_ file functions. Names
 * travel as NUL-separated lists: SHFileOperation splits one and handles its names in turn, going
 * on after a failed name and returning a single result. On the clipboard side, DropFiles_Parse and
 * DropFiles_Build translate between the header-and-names block and a list, while FileUrl and
 * FileUrlName translate between names and addresses. The clipboard functions need a running
 * QGuiApplication and give false or an empty block without one.
 */
#include "platform/win/Shell.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QStandardPaths>
#include <QtCore/QStorageInfo>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressDialog>

#include <memory>

#include "platform/vcl/FileRoad.h"
#include "platform/win/Dialogs.h"

namespace {

// A file's address carries the bytes of its name, percent-encoded: a name that is not UTF-8 goes
// to other programs, and comes back, as it is.
QUrl FileUrl(const QString& Name) {
  return QUrl::fromEncoded("file://" + FileName_ToBytes(FileName_Absolute(Name)).toPercentEncoding("/"),
                           QUrl::StrictMode);
}

// The path is taken still encoded and the escapes are undone here, on bytes. Letting QUrl decode
// it would read the bytes as UTF-8 and lose names that are not. The encoded form is plain ASCII,
// so toLatin1 drops nothing.
QString FileUrlName(const QUrl& Url) {
  return FileName_FromBytes(QByteArray::fromPercentEncoding(Url.path(QUrl::FullyEncoded).toLatin1()));
}

}  // namespace

QString Shell_SpecialFolderPath(int FolderId) {
  QStandardPaths::StandardLocation where;
  switch (FolderId) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: where = QStandardPaths::DesktopLocation; break;
    case CSIDL_PERSONAL: where = QStandardPaths::DocumentsLocation; break;
    // The generic location has no application name appended, so callers add their own subfolder.
    case CSIDL_APPDATA: where = QStandardPaths::GenericDataLocation; break;
    case CSIDL_MYPICTURES: where = QStandardPaths::PicturesLocation; break;
    case CSIDL_PROFILE: where = QStandardPaths::HomeLocation; break;
    default: return QString();
  }
  return QStandardPaths::writableLocation(where);
}

bool Shell_Execute(const QString& Verb, const QString& Target) {
  if (Target.isEmpty()) return false;
  if (Verb == QLatin1String("explore") && !FileRoad_IsFolder(Target)) return false;
  // An existing name is tried first, so a file whose name looks like a web address still opens as
  // a file. Otherwise the text is read as a user would type it: "example.com" becomes an http
  // address.
  const QUrl url = FileRoad_Exists(Target) ? FileUrl(Target) : QUrl::fromUserInput(Target);
  return QDesktopServices::openUrl(url);
}

bool Shell_ChangeDisplayMode(int, int) { return false; }

QString Shell_MenuFontName() {
  // The cast fails without an application object or with one that has no widgets; the default
  // font's family is used then.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    return QApplication::font("QMenu").family();
  return QFont().family();
}

QStringList Shell_DriveRoots(int DriveType) {
  static const QStringList remote = {"nfs", "nfs4", "cifs", "smbfs", "smb3", "sshfs", "fuse.sshfs", "9p"};
  static const QStringList cdrom = {"iso9660", "udf"};
  static const QStringList ram = {"tmpfs", "ramfs"};
  QStringList roots;
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
    if (!v.isValid() || !v.isReady()) continue;
    const QString root = v.rootPath();
    const QString fs = QString::fromLatin1(v.fileSystemType());
    const QString device = QString::fromLocal8Bit(v.device());
    // Zero matches none of the DRIVE_ constants, so a volume that no branch below recognises is
    // left out of their lists. File system types are tested before the device: a disc on /dev/sr0
    // mounted under /media/ is a CD-ROM, not removable, while /dev/sdb1 under /mnt/ is fixed.
    int kind = 0;
    if (root == QLatin1String("/"))
      kind = DRIVE_FIXED;
    else if (remote.contains(fs))
      kind = DRIVE_REMOTE;
    else if (cdrom.contains(fs))
      kind = DRIVE_CDROM;
    else if (ram.contains(fs))
      kind = DRIVE_RAMDISK;
    else if (device.startsWith(QLatin1String("/dev/")))
      kind = root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/"))
                 ? DRIVE_REMOVABLE
                 : DRIVE_FIXED;
    if (kind == DriveType && !roots.contains(root)) roots << root;
  }
  roots.sort();
  return roots;
}

QStringList Shell_SplitNameList(const QString& List) {
  QStringList names;
  // "a", NUL, "b", NUL, NUL splits into "a", "b" and two empty parts, and the first empty part
  // stops the loop. A list lacking its final NULs still yields its names.
  for (const QString& n : List.split(QChar(0), Qt::KeepEmptyParts)) {
    if (n.isEmpty()) break;  // the doubled NUL ends the list
    names << n;
  }
  return names;
}

namespace {

// "name (copy).ext", else "name (copy 2).ext" and on: the first name free beside Source.
QString FreeCopyName(const QString& Source) {
  const qsizetype slash = Source.lastIndexOf(QLatin1Char('/'));
  const QString folder = Source.left(slash + 1), name = Source.mid(slash + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // A dot at position 0 starts a hidden name, not an extension: ".profile" becomes ".profile
  // (copy)", while "a.tar.gz" becomes "a.tar (copy).gz". Folders are never split, so "v1.2"
  // becomes "v1.2 (copy)".
  const bool split = dot > 0 && FileRoad_Facts(Source).Kind != TFileKind::Folder;
  const QString base = split ? name.left(dot) : name, ext = split ? name.mid(dot) : QString();
  return FileRoad_FreeName(
      [&](int n) -> QString {
        return folder + base + (n == 1 ? QStringLiteral(" (copy)") : QStringLiteral(" (copy %1)").arg(n)) + ext;
      },
      1);
}

// A refusal the user hears of, unless the caller asked for none.
void Tell(const SHFILEOPSTRUCT& Op, const QString& Why) {
  if (!(Op.fFlags & FOF_NOERRORUI) && !Why.isEmpty())
    Application_MessageBox(Why, Op.lpszProgressTitle, MB_OK | MB_ICONERROR);
}

}  // namespace

// Cancelling or an unknown operation returns 1 at once, and names already handled stay as they
// are. A name the user declines to replace is skipped without counting as a failure.
int SHFileOperation(const SHFILEOPSTRUCT& Op) {
  const QStringList names = Shell_SplitNameList(Op.pFrom);
  if (names.isEmpty()) return 0;
  int failures = 0;
  // The shell's progress window: it shows only when the work takes a while, and can stop it.
  std::unique_ptr<QProgressDialog> progress;
  if (!(Op.fFlags & FOF_SILENT) && qobject_cast<QApplication*>(QCoreApplication::instance())) {
    progress = std::make_unique<QProgressDialog>(Op.lpszProgressTitle, QStringLiteral("Cancel"), 0,
                                                 int(names.size()), Op.hwnd);
    progress->setWindowTitle(Op.lpszProgressTitle);
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(700);
  }
  int done = 0;
  for (const QString& name : names) {
    if (progress) {
      // The value is the count of names before this one, so three names show 0, 1, 2. For a modal
      // dialog setValue also processes events, which lets a click on Cancel be seen by the next
      // test.
      progress->setValue(done++);
      if (progress->wasCanceled()) return 1;
    }
    // Relative names would depend on the working folder; the root is never a target.
    if (QDir::isRelativePath(name) || QDir::cleanPath(name) == QLatin1String("/") || !FileRoad_Exists(name)) {
      ++failures;
      continue;
    }
    QString why;
    if (Op.wFunc == FO_DELETE) {
      const bool ok = (Op.fFlags & FOF_ALLOWUNDO) ? FileRoad_Trash(name, &why) : FileRoad_Remove(name, &why);
      if (!ok) {
        ++failures;
        Tell(Op, why);
      }
      continue;
    }
    if (Op.wFunc != FO_MOVE && Op.wFunc != FO_COPY) return 1;
    const QString source = FileName_Absolute(name);
    // The last part of the source name is put below the target folder: "/a/b.txt" into "/c" gives
    // "/c/b.txt".
    QString target =
        FileName_Absolute(Op.pTo) + QLatin1Char('/') + source.mid(source.lastIndexOf(QLatin1Char('/')) + 1);
    if (target == source) {
      // Moved onto itself it stays; copied into its own folder it is copied under a free name.
      if (Op.wFunc == FO_MOVE) continue;
      target = FreeCopyName(source);
    }
    // A name taken by a link (dangling or not) is never written through nor replaced; a file or a
    // folder is replaced when the user says so.
    const TFileFacts taken = FileRoad_Facts(target);
    // Stays false for a link, so the move or copy below is told not to replace it.
    bool replace = false;
    if (taken.Kind != TFileKind::Missing && taken.Kind != TFileKind::Link) {
      replace =
          (Op.fFlags & FOF_NOCONFIRMATION) ||
          Application_MessageBox(
              QStringLiteral("The file \"%1\" already exists.\nDo you want to replace it?").arg(FileName_Shown(target)),
              QStringLiteral("Confirm File Replace"), MB_YESNO | MB_ICONQUESTION) == IDYES;
      if (!replace) continue;
      // An existing folder is removed first, so its content is replaced rather than merged; an
      // existing file is left to the call below, with replace set.
      if (taken.Kind == TFileKind::Folder && !FileRoad_Remove(target, &why)) {
        ++failures;
        Tell(Op, why);
        continue;
      }
    }
    // Created only after any question was answered, so declining creates nothing. A failure here
    // is reported by the same message as a failed move or copy.
    bool ok = FileRoad_MakeFolder(Op.pTo, &why);
    if (ok)
      ok = Op.wFunc == FO_MOVE ? FileRoad_Move(source, target, replace, &why)
                               : FileRoad_Copy(source, target, replace, &why);
    if (!ok) {
      ++failures;
      Tell(Op, QStringLiteral("\"%1\" cannot be %2. %3")
                   .arg(FileName_Shown(source.mid(source.lastIndexOf(QLatin1Char('/')) + 1)),
                        Op.wFunc == FO_MOVE ? QStringLiteral("moved") : QStringLiteral("copied"), why));
    }
  }
  return failures == 0 ? 0 : 1;
}

QByteArray DropFiles_Build(const QStringList& Names) {
  // Zero-filled, so the drop point and both flags are already 0, and the offset fits in the first
  // little-endian byte. The single name "/a" gives 20 + 3 + 1 = 24 bytes.
  QByteArray block(20, '\0');
  block[0] = 20;
  for (const QString& n : Names) {
    block += FileName_ToBytes(n);
    block += '\0';
  }
  block += '\0';
  return block;
}

QStringList DropFiles_Parse(const QByteArray& Block) {
  QStringList names;
  if (Block.size() < 20) return names;
  // Little-endian whatever the host; going through uint8_t keeps bytes above 7F from
  // sign-extending into the higher ones. The size test above covers the reads at 0 and 16.
  auto u32 = [&](int at) {
    return uint32_t(uint8_t(Block[at])) | uint32_t(uint8_t(Block[at + 1])) << 8 |
           uint32_t(uint8_t(Block[at + 2])) << 16 | uint32_t(uint8_t(Block[at + 3])) << 24;
  };
  const uint32_t offset = u32(0);
  const bool wide = u32(16) != 0;
  // An offset equal to the block size passes and yields an empty list, as the loop never starts.
  if (offset < 20 || offset > uint32_t(Block.size())) return names;
  qsizetype i = offset;
  while (i < Block.size()) {
    if (wide) {
      QString n;
      // Needs two bytes per character, so an odd last byte is not read; the empty name it then
      // leaves ends the outer loop.
      while (i + 1 < Block.size()) {
        const char16_t c = char16_t(uint8_t(Block[i]) | (uint8_t(Block[i + 1]) << 8));
        i += 2;
        if (c == 0) break;
        n.append(QChar(c));
      }
      if (n.isEmpty()) break;
      names << n;
    } else {
      const qsizetype end = Block.indexOf('\0', i);
      // A last name without its NUL runs to the end of the block. An empty name marks the end of
      // the list.
      const qsizetype stop = end < 0 ? Block.size() : end;
      if (stop == i) break;
      names << FileName_FromBytes(Block.mid(i, stop - i));
      i = stop + 1;
    }
  }
  return names;
}

bool Clipboard_SetFileDrop(const QByteArray& Block, bool Cut) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const QStringList names = DropFiles_Parse(Block);
  if (names.isEmpty()) return false;
  QList<QUrl> urls;
  QByteArray copied = Cut ? "cut" : "copy";
  for (const QString& n : names) {
    urls << FileUrl(n);
    // One address per line after the "cut" or "copy" word. A newline inside a name is
    // percent-encoded, so it cannot break the lines.
    copied += '\n' + urls.last().toEncoded();
  }
  auto* data = new QMimeData;
  data->setUrls(urls);
  // File managers of the desktop paste files from this form.
  data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
  if (Cut) data->setData(QStringLiteral("application/x-kde-cutselection"), QByteArray("1"));
  // The clipboard takes ownership of data, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
  return true;
}

bool Clipboard_FileDropIsCut() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return false;
  if (data->hasFormat(QStringLiteral("x-special/gnome-copied-files"))) {
    const QByteArray text = data->data(QStringLiteral("x-special/gnome-copied-files"));
    return text.left(text.indexOf('\n')).trimmed() == "cut";
  }
  // Consulted only when the first format is absent. A missing format reads as empty bytes, which
  // means copied.
  return data->data(QStringLiteral("application/x-kde-cutselection")).trimmed() == "1";
}

QByteArray Clipboard_GetFileDrop() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QByteArray();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return QByteArray();
  QList<QUrl> urls = data->urls();
  if (urls.isEmpty() && data->hasFormat(QStringLiteral("x-special/gnome-copied-files"))) {
    const QList<QByteArray> lines = data->data(QStringLiteral("x-special/gnome-copied-files")).split('\n');
    for (qsizetype k = 1; k < lines.size(); ++k) urls << QUrl::fromEncoded(lines[k].trimmed());
  }
  QStringList names;
  for (const QUrl& u : urls)
    if (u.isLocalFile()) names << FileUrlName(u);
  // No names gives an empty array instead of a bare header, so callers can test isEmpty.
  return names.isEmpty() ? QByteArray() : DropFiles_Build(names);
}

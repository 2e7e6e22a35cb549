/*
 * Checks the shell layer against real files: file-drop blocks, copy, move and delete, icons chosen
 * by name, and the guard on opening files. The drop tests build a block and parse it back, first
 * byte by byte and then through the clipboard. The file tests work in temporary folders, with
 * scripted answers standing in for a user whenever an operation asks something. The steps of the
 * file operations test depend on each other, as the move and the delete use what the copy left in
 * place.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtGui/QImage>
#include <QtWidgets/QFileIconProvider>

#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Shell.h"
#include "platform/win/ShellIcons.h"
#include "support/TempFolder.h"
#include "support/Watchdog.h"

namespace {

// Creates missing parent folders first, so tests can name nested paths directly. A failed open
// leaves this function only; the calling test carries on.
void Touch(const QString& file, const QByteArray& bytes = "x") {
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Builds the list form SHFILEOPSTRUCT takes here: a NUL after each name and one more to end the
// list, so {"a", "b"} becomes a, NUL, b, NUL, NUL.
QString NameList(const QStringList& names) {
  QString s;
  for (const QString& n : names) s += n + QChar(0);
  return s + QChar(0);
}

}  // namespace

TEST(Shell, DropFilesBlockHasTheShellLayout) {
  const QByteArray block = DropFiles_Build({"/a/b.jpg", "/c"});
  // A 20-byte header, "/a/b.jpg" with its NUL (9), "/c" with its NUL (3) and the NUL that ends the
  // list: 33 bytes.
  ASSERT_EQ(block.size(), 20 + 9 + 3 + 1);
  // The first byte, 0x14, is 20, the offset at which the names start. The length is passed because
  // the literal holds NULs.
  EXPECT_EQ(block.left(20), QByteArray("\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20));
  EXPECT_EQ(block.mid(20), QByteArray("/a/b.jpg\0/c\0\0", 13));
  EXPECT_EQ(DropFiles_Parse(block), QStringList({"/a/b.jpg", "/c"}));

  // Wide names, and blocks that do not hold the layout.
  QByteArray wide(20, '\0');
  wide[0] = 20;
  // Byte 16 marks the names as UTF-16, so the eight bytes below are the units '/', 'x', the name's
  // NUL and the list's NUL.
  wide[16] = 1;
  wide += QByteArray("/\0x\0\0\0\0\0", 8);
  EXPECT_EQ(DropFiles_Parse(wide), QStringList({"/x"}));
  // One byte short of the header.
  EXPECT_TRUE(DropFiles_Parse(QByteArray(19, '\0')).isEmpty());
  QByteArray badOffset = block;
  // An offset of 200 lies beyond the 33-byte block.
  badOffset[0] = char(200);
  EXPECT_TRUE(DropFiles_Parse(badOffset).isEmpty());
  EXPECT_EQ(DropFiles_Parse(block.left(25)), QStringList({"/a/b."}));  // no NUL: ends at the block
}

TEST(Shell, ClipboardCarriesTheFileList) {
  const QByteArray block = DropFiles_Build({"/tmp/one.png", "/tmp/two words.jpg"});
  ASSERT_TRUE(Clipboard_SetFileDrop(block));
  EXPECT_EQ(DropFiles_Parse(Clipboard_GetFileDrop()), QStringList({"/tmp/one.png", "/tmp/two words.jpg"}));
}

TEST(Shell, FileOperationsMoveCopyAndDelete) {
  TempFolder tmp;
  const QString a = tmp.File("src/a.txt");
  const QString b = tmp.File("src/b.txt");
  Touch(a, "A");
  Touch(b, "B");
  Touch(tmp.File("src/sub/c.txt"));
  Touch(tmp.File("dst/b.txt"), "old");

  // Answers No for the rest of the test, except inside the inner scope below. Declining a
  // replacement skips that file but still counts as success, hence the 0 from the copy.
  ScopedDialogAnswerer no(IDNO);
  SHFILEOPSTRUCT copy;
  copy.wFunc = FO_COPY;
  copy.pFrom = NameList({a, b, tmp.File("src/sub")});
  copy.pTo = tmp.File("dst");
  EXPECT_EQ(SHFileOperation(copy), 0);
  EXPECT_TRUE(QFile::exists(tmp.File("dst/a.txt")));
  EXPECT_TRUE(QFile::exists(tmp.File("dst/sub/c.txt")));
  QFile kept(tmp.File("dst/b.txt"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "old");  // nobody confirmed the replacement
  kept.close();

  // Keeps the copy's target folder; only the operation and the sources change.
  SHFILEOPSTRUCT move = copy;
  move.wFunc = FO_MOVE;
  move.pFrom = NameList({b});
  {
    ScopedDialogAnswerer yes(IDYES);
    EXPECT_EQ(SHFileOperation(move), 0);
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].Caption, "Confirm File Replace");
  }
  EXPECT_FALSE(QFile::exists(b));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "B");

  SHFILEOPSTRUCT del;
  del.wFunc = FO_DELETE;
  // The relative name makes the call report failure, yet the two absolute entries, one of them a
  // folder, are still deleted.
  del.pFrom = NameList({tmp.File("src/sub"), a, "relative.txt"});
  EXPECT_NE(SHFileOperation(del), 0);  // the relative name is refused
  EXPECT_FALSE(QFile::exists(a));
  EXPECT_FALSE(QFileInfo::exists(tmp.File("src/sub")));
}

// The folder views type a file by its name alone; the readers open regular files only. A FIFO
// with no writer, a /proc entry and a picture under a name without an extension show it.
TEST(Shell, FilesAreTypedByNameAloneAndOnlyRegularFilesAreOpened) {
  TempFolder dir;
  const QString noext = dir.File(QStringLiteral("noext")), fifo = dir.File(QStringLiteral("pipe.png"));
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  // The format is given outright, since the name has no extension to take it from.
  ASSERT_TRUE(picture.save(noext, "BMP"));
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer comes, so a reader that tried it
  // would hang the test. The check at the end shows that the guard never had to step in.
  FifoWatchdog guard(fifo, 5);
  const QMimeDatabase mimes;
  QFileIconProvider* icons = Shell_NameIconProvider();
  // A provider that looked into the file would find a bitmap and give the BMP description.
  EXPECT_NE(icons->type(QFileInfo(noext)), mimes.mimeTypeForName(QStringLiteral("image/bmp")).comment());
  EXPECT_EQ(icons->type(QFileInfo(fifo)), mimes.mimeTypeForName(QStringLiteral("image/png")).comment());
  EXPECT_FALSE(icons->icon(QFileInfo(fifo)).isNull());

  QFile plain(noext);
  EXPECT_TRUE(OpenRegularFileToRead(plain));
  EXPECT_EQ(plain.readAll().left(2), QByteArray("BM"));
  // On Linux the /proc entry calls itself a regular file in its mode bits, so a test of the mode
  // alone would let it through.
  for (const QString& name : {fifo, QStringLiteral("/proc/self/status"), QStringLiteral("/dev/null")}) {
    SCOPED_TRACE(name.toStdString());
    QFile f(name);
    QString why;
    EXPECT_FALSE(OpenRegularFileToRead(f, &why));
    EXPECT_FALSE(why.isEmpty());
  }
  TIEBitmap bitmap;
  EXPECT_THROW(TImageEnIO(&bitmap).LoadFromFile(fifo), EKavroError);
  EXPECT_FALSE(guard.Fired());
}

TEST(Shell, SpecialFoldersAndDrives) {
  EXPECT_FALSE(Shell_SpecialFolderPath(CSIDL_PERSONAL).isEmpty());
  EXPECT_TRUE(Shell_SpecialFolderPath(0x7777).isEmpty());
  EXPECT_TRUE(Shell_DriveRoots(DRIVE_FIXED).contains("/"));
  EXPECT_FALSE(Shell_ChangeDisplayMode(800, 600));
  EXPECT_FALSE(Shell_MenuFontName().isEmpty());
}

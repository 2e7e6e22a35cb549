#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "platform/win/Dialogs.h"
#include "platform/win/Shell.h"
#include "support/TempFolder.h"

namespace {

void Touch(const QString& file, const QByteArray& bytes = "x") {
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QString NameList(const QStringList& names) {
  QString s;
  for (const QString& n : names) s += n + QChar(0);
  return s + QChar(0);
}

}  // namespace

TEST(Shell, DropFilesBlockHasTheShellLayout) {
  const QByteArray block = DropFiles_Build({"/a/b.jpg", "/c"});
  ASSERT_EQ(block.size(), 20 + 9 + 3 + 1);
  EXPECT_EQ(block.left(20), QByteArray("\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20));
  EXPECT_EQ(block.mid(20), QByteArray("/a/b.jpg\0/c\0\0", 13));
  EXPECT_EQ(DropFiles_Parse(block), QStringList({"/a/b.jpg", "/c"}));

  // Wide names, and blocks that do not hold the layout.
  QByteArray wide(20, '\0');
  wide[0] = 20;
  wide[16] = 1;
  wide += QByteArray("/\0x\0\0\0\0\0", 8);
  EXPECT_EQ(DropFiles_Parse(wide), QStringList({"/x"}));
  EXPECT_TRUE(DropFiles_Parse(QByteArray(19, '\0')).isEmpty());
  QByteArray badOffset = block;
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
  del.pFrom = NameList({tmp.File("src/sub"), a, "relative.txt"});
  EXPECT_NE(SHFileOperation(del), 0);  // the relative name is refused
  EXPECT_FALSE(QFile::exists(a));
  EXPECT_FALSE(QFileInfo::exists(tmp.File("src/sub")));
}

TEST(Shell, SpecialFoldersAndDrives) {
  EXPECT_FALSE(Shell_SpecialFolderPath(CSIDL_PERSONAL).isEmpty());
  EXPECT_TRUE(Shell_SpecialFolderPath(0x7777).isEmpty());
  EXPECT_TRUE(Shell_DriveRoots(DRIVE_FIXED).contains("/"));
  EXPECT_FALSE(Shell_ChangeDisplayMode(800, 600));
  EXPECT_FALSE(Shell_MenuFontName().isEmpty());
}

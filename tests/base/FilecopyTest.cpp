/*
 * Runs file copies in temporary folders and checks the resulting bytes, the progress messages sent
 * to an owner window and the dialogs raised on the way. A copy is started either by CopyFileTo
 * with both names or by the two setters followed by Execute. Dialogs are answered by a scoped
 * answerer and recorded in a shared log, which the tests read to see what was asked. The owner may
 * be null, and then only files and dialogs are checked.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtWidgets/QWidget>

#include "base/Filecopy.h"
#include "platform/win/Dialogs.h"
#include "support/SaveWriters.h"
#include "support/TempFolder.h"

namespace {
// Stands in for the window that receives progress: message 8801 carries two numbers, kept in order
// of arrival.
class TOwner : public TMessageWindow<QWidget> {
 public:
  std::vector<std::pair<int, int>> Progress;
  TOwner() {
    OnWindowMessage = [this](uint32_t msg, intptr_t w, intptr_t l) -> intptr_t {
      if (msg == 8801) Progress.emplace_back(int(w), int(l));
      return 0;
    };
  }
};

// The i / 251 term keeps 256-byte stretches from being identical, so misplaced blocks show up:
// byte 16384 is 65, where i * 7 alone would give 0 again.
QByteArray Pattern(int size) {
  QByteArray b(size, '\0');
  for (int i = 0; i < size; ++i) b[i] = char(i * 7 + i / 251);
  return b;
}
// A failed ASSERT here leaves only this helper; the calling test goes on.
void Write(const QString& file, const QByteArray& bytes) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}
QByteArray Read(const QString& file) {
  QFile f(file);
  // The marker text tells a file that cannot be opened from an empty one.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
}  // namespace

TEST(FileCopy, CopiesInBlocksAndReportsProgress) {
  TempFolder dir;
  TOwner owner;
  TFileCopy copy(&owner);
  const QString src = dir.File(QStringLiteral("a.bin")), dst = dir.File(QStringLiteral("b.bin"));
  Write(src, Pattern(40000));
  ASSERT_TRUE(copy.CopyFileTo(src, dst));
  EXPECT_EQ(Read(dst), Pattern(40000));
  // The figures fit steps of 16384 bytes as percentages of 40000: 40, 81, 122 and 163. Whole steps
  // are counted, so they pass 100 before the closing pair. In each step the first number rises
  // before the second.
  const std::vector<std::pair<int, int>> expected = {{40, 0},    {40, 40},   {81, 40},   {81, 81},  {122, 81},
                                                     {122, 122}, {163, 122}, {163, 163}, {100, 100}};
  EXPECT_EQ(owner.Progress, expected);

  owner.Progress.clear();
  Write(src, QByteArray());
  // The target exists by now, and this test has no answerer for an overwrite question.
  copy.SetShowOverwrite(false);
  ASSERT_TRUE(copy.CopyFileTo(src, dst));
  EXPECT_EQ(Read(dst), QByteArray());
  EXPECT_EQ(owner.Progress, (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}, {100, 100}}));
}

TEST(FileCopy, AsksBeforeOverwriting) {
  TempFolder dir;
  TOwner owner;
  TFileCopy copy(&owner);
  const QString src = dir.File(QStringLiteral("a.bin")), dst = dir.File(QStringLiteral("b.bin"));
  Write(src, "new");
  Write(dst, "old");
  {
    ScopedDialogAnswerer no(mrNo);
    EXPECT_FALSE(copy.CopyFileTo(src, dst));
    EXPECT_EQ(Read(dst), QByteArray("old"));
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].Text, QStringLiteral("The file ") + dst + QStringLiteral("\r already exists. Overwrite ?"));
    EXPECT_EQ(DialogLog()[0].DlgType, mtInformation);
    EXPECT_EQ(DialogLog()[0].Buttons, mbYesNo.Bits);
    EXPECT_TRUE(owner.Progress.empty());
  }
  {
    ScopedDialogAnswerer yes(mrYes);
    copy.SetSourceFile(src);
    copy.SetTargetFile(dst);
    EXPECT_TRUE(copy.Execute());
    EXPECT_EQ(Read(dst), QByteArray("new"));
  }
  {
    // Any question would be answered No, so a successful copy shows that none was asked.
    ScopedDialogAnswerer none(mrNo);
    Write(src, "newer");
    copy.SetShowOverwrite(false);
    EXPECT_TRUE(copy.Execute());
    EXPECT_EQ(Read(dst), QByteArray("newer"));
    EXPECT_TRUE(DialogLog().empty());
  }
}

TEST(FileCopy, RefusesToCopyAFileOntoItselfAlsoThroughALink) {
  TempFolder dir;
  TFileCopy copy(nullptr);
  const QString src = dir.File(QStringLiteral("a.bin"));
  Write(src, "keep me");
  ASSERT_TRUE(QFile::link(src, dir.File(QStringLiteral("link.bin"))));
  ScopedDialogAnswerer ok(mrOk);
  // The same file under three spellings: its own path, a link to it and a path with a redundant
  // dot.
  for (const QString& target : QStringList{src, dir.File(QStringLiteral("link.bin")), dir.Path() + QStringLiteral("/./a.bin")}) {
    ClearDialogLog();
    EXPECT_FALSE(copy.CopyFileTo(src, target)) << target.toStdString();
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].Text, QStringLiteral("Error !!!\rCan't copy the file on itself"));
    // Opening the source as the target would have emptied it, so its content is checked as well.
    EXPECT_EQ(Read(src), QByteArray("keep me"));
  }
}

// Names are kept between calls, so each attempt gets one check further: source name, target name,
// source file, then creating the target. All four messages gather in one log.
TEST(FileCopy, ReportsMissingNamesSourcesAndUncreatableTargets) {
  TempFolder dir;
  TFileCopy copy(nullptr);
  ScopedDialogAnswerer ok(mrOk);
  EXPECT_FALSE(copy.Execute());
  copy.SetSourceFile(dir.File(QStringLiteral("none.bin")));
  EXPECT_FALSE(copy.Execute());
  copy.SetTargetFile(dir.File(QStringLiteral("b.bin")));
  EXPECT_FALSE(copy.Execute());
  Write(dir.File(QStringLiteral("a.bin")), "x");
  EXPECT_FALSE(copy.CopyFileTo(dir.File(QStringLiteral("a.bin")), dir.File(QStringLiteral("no/such/folder/b.bin"))));
  const auto& log = DialogLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].Text, QStringLiteral("I can't copy\rSource File name missing"));
  EXPECT_EQ(log[1].Text, QStringLiteral("I can't copy\rTarget File name missing"));
  EXPECT_EQ(log[2].Text, dir.File(QStringLiteral("none.bin")) + QStringLiteral(" missing or damaged"));
  EXPECT_EQ(log[3].Text, QStringLiteral("Error on creating ") + dir.File(QStringLiteral("no/such/folder/b.bin")));
  // The attempt with the missing source must not leave an empty target behind.
  EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("b.bin"))));
}

TEST(FileCopy, ACopyIsPutInPlaceWholeOrNotAtAll) {
  // The source has its own folder, so the one given to the helper does not contain it.
  TempFolder dir, from;
  TFileCopy copy(nullptr);
  copy.SetShowOverwrite(false);
  ScopedDialogAnswerer ok(mrOk);
  const QString src = from.File(QStringLiteral("a.bin")), dst = dir.File(QStringLiteral("b.bin"));
  Write(src, Pattern(40000));
  ExpectSavedWholeOrNotAtAll(dir.Path(), {{"file copy", dst, "old", [&] { return copy.CopyFileTo(src, dst); }}});
}

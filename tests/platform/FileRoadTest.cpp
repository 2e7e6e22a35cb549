// The road to the file system on its own: names as bytes, links never followed where a name is
// taken, renamed over, copied to or removed, and private folders. What users do with it is tested
// through the window (tests/mainwindow, tests/dialogs).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "platform/vcl/FileRoad.h"
#include "support/TempFolder.h"

namespace {

class FileRoadTest : public ::testing::Test {
 protected:
  // A name in the folder given by its bytes (which need not be UTF-8).
  QString Name(const QByteArray& Bytes) { return FileName_FromBytes(QFile::encodeName(Temp.Path()) + '/' + Bytes); }
  void Write(const QString& Name, const QByteArray& Bytes) {
    ASSERT_TRUE(WriteFileAtomic(Name, Bytes.constData(), Bytes.size()));
  }
  QByteArray Read(const QString& Name) {
    QFile f(Name);
    return OpenRegularFileToRead(f) ? f.readAll() : QByteArray("(missing)");
  }
  void Link(const QByteArray& Target, const QString& At) {
    ASSERT_EQ(::symlink(Target.constData(), FileName_ToBytes(At).constData()), 0);
  }
  TempFolder Temp;
};

TEST_F(FileRoadTest, NamesThatAreNotUtf8AreListedWrittenAndReadUnderTheirOwnBytes) {
  const QByteArray latin1 = "lat\xe9.bmp", broken = "bad\xff\xfe.BMP";
  Write(Name(latin1), "one");
  Write(Name(broken), "two");
  Write(Name("plain.txt"), "three");
  Write(Name(".hidden.bmp"), "four");
  ASSERT_EQ(::mkdir(FileName_ToBytes(Name("sub\xe9")).constData(), 0755), 0);
  QStringList listed;
  for (const TFolderEntry& e : FileRoad_List(Temp.Path(), flFiles | flFolders, {QStringLiteral("*.bmp")})) {
    listed << e.Name;
    EXPECT_EQ(e.Path, Temp.Path() + QLatin1Char('/') + e.Name);
  }
  EXPECT_EQ(listed,
            (QStringList{FileName_FromBytes(broken), FileName_FromBytes(latin1), FileName_FromBytes("sub\xe9")}));
  EXPECT_EQ(Read(Name(latin1)), "one");
  EXPECT_EQ(Read(Name(broken)), "two");
  // Shown, each byte it cannot show is marked, and nothing else of the name is lost.
  EXPECT_EQ(FileName_Shown(FileName_FromBytes("a\xe9\nb\\c.png")), QString::fromUtf16(u"a\uFFFD\u240Ab\\c.png"));
}

// A link, dangling or not, is a taken name: a rename or a copy never goes through it, a move
// never replaces it, and a removal takes the link, never what it leads to.
TEST_F(FileRoadTest, ALinkAtTheTargetIsATakenNameAndNeverFollowed) {
  const QString outside = Temp.File(QStringLiteral("outside"));
  ASSERT_TRUE(FileRoad_MakeFolder(outside));
  Write(outside + QStringLiteral("/victim.txt"), "victim");
  const QString folder = Temp.File(QStringLiteral("pictures"));
  ASSERT_TRUE(FileRoad_MakeFolder(folder));
  Link("../outside/nonexist.jpg", folder + QStringLiteral("/dangle.jpg"));
  Link("../outside/victim.txt", folder + QStringLiteral("/victim.jpg"));
  Write(folder + QStringLiteral("/real.jpg"), "picture");
  struct TCase {
    const char* Target;
    std::function<bool(const QString&, const QString&, QString*)> Road;
  };
  const TCase cases[] = {
      {"dangle.jpg", [](const QString& f, const QString& t, QString* w) { return FileRoad_Rename(f, t, w); }},
      {"victim.jpg", [](const QString& f, const QString& t, QString* w) { return FileRoad_Rename(f, t, w); }},
      {"dangle.jpg", [](const QString& f, const QString& t, QString* w) { return FileRoad_Move(f, t, true, w); }},
      {"victim.jpg", [](const QString& f, const QString& t, QString* w) { return FileRoad_Copy(f, t, true, w); }},
      {"dangle.jpg", [](const QString& f, const QString& t, QString* w) { return FileRoad_Copy(f, t, false, w); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Target);
    const QString target = folder + QLatin1Char('/') + QLatin1String(c.Target);
    EXPECT_TRUE(FileRoad_Exists(target));
    QString why;
    EXPECT_FALSE(c.Road(folder + QStringLiteral("/real.jpg"), target, &why));
    EXPECT_EQ(why, QStringLiteral("A symbolic link named \"%1\" already exists.").arg(QLatin1String(c.Target)));
    EXPECT_EQ(Read(folder + QStringLiteral("/real.jpg")), "picture");
    EXPECT_EQ(FileRoad_Facts(target).Kind, TFileKind::Link);
  }
  EXPECT_FALSE(FileRoad_Exists(outside + QStringLiteral("/nonexist.jpg")));
  EXPECT_EQ(Read(outside + QStringLiteral("/victim.txt")), "victim");
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);

  // A folder with a link in it is removed with the link; what the link leads to stays.
  Link("../outside", folder + QStringLiteral("/outside-link"));
  ASSERT_TRUE(FileRoad_Remove(folder));
  EXPECT_FALSE(FileRoad_Exists(folder));
  EXPECT_EQ(Read(outside + QStringLiteral("/victim.txt")), "victim");
}

TEST_F(FileRoadTest, RenameNeverReplacesAndCopyKeepsTheOldFileUnlessAsked) {
  Write(Name("a.jpg"), "a");
  Write(Name("b.jpg"), "b");
  QString why;
  EXPECT_FALSE(FileRoad_Rename(Name("a.jpg"), Name("b.jpg"), &why));
  EXPECT_EQ(why, QStringLiteral("A file named \"b.jpg\" already exists."));
  EXPECT_FALSE(FileRoad_Copy(Name("a.jpg"), Name("b.jpg"), false, &why));
  EXPECT_EQ(Read(Name("b.jpg")), "b");
  EXPECT_TRUE(FileRoad_Copy(Name("a.jpg"), Name("b.jpg"), true, &why)) << why.toStdString();
  EXPECT_EQ(Read(Name("b.jpg")), "a");
  EXPECT_TRUE(FileRoad_Rename(Name("a.jpg"), Name("c\xe9.jpg"), &why)) << why.toStdString();
  EXPECT_FALSE(FileRoad_Exists(Name("a.jpg")));
  EXPECT_EQ(Read(Name("c\xe9.jpg")), "a");
  EXPECT_EQ(
      FileRoad_FreeName([this](int n) { return Name("c\xe9" + (n ? QByteArray::number(n) : QByteArray()) + ".jpg"); }),
      Name("c\xe9"
           "1.jpg"));
}

// Another user's folder, one open to others, or a link in its place is never taken for a private one.
TEST_F(FileRoadTest, APrivateFolderIsARealFolderOfThisUserThatNoOneElseMayEnter) {
  QString why;
  const QString made = Temp.File(QStringLiteral("made"));
  ASSERT_TRUE(FileRoad_MakePrivateFolder(made, &why)) << why.toStdString();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(FileRoad_MakePrivateFolder(made, &why));  // taken again as it is

  const QString open = Temp.File(QStringLiteral("open"));
  ASSERT_TRUE(QDir().mkdir(open));
  ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
  EXPECT_FALSE(FileRoad_MakePrivateFolder(open, &why));
  EXPECT_EQ(why, QStringLiteral("\"%1\" is open to other users (mode 777).").arg(open));
  const QString link = Temp.File(QStringLiteral("link"));
  Link(QFile::encodeName(made), link);
  EXPECT_FALSE(FileRoad_MakePrivateFolder(link, &why));
  EXPECT_EQ(why, QStringLiteral("\"%1\" is not a real folder.").arg(link));
  const QString foreign = Temp.File(QStringLiteral("foreign"));
  ASSERT_TRUE(FileRoad_MakePrivateFolder(foreign));
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    EXPECT_FALSE(FileRoad_MakePrivateFolder(foreign, &why));
    EXPECT_EQ(why, QStringLiteral("\"%1\" belongs to another user.").arg(foreign));
  }

  // Below the working root what the road makes is private, whatever the system's mask allows.
  FileRoad_SetPrivateRoot(made);
  ASSERT_TRUE(FileRoad_MakeFolder(made + QStringLiteral("/project1/sub")));
  Write(made + QStringLiteral("/project1/layer.bmp"), "pixels");
  FileRoad_SetPrivateRoot(QString());
  Write(Temp.File(QStringLiteral("shared.bmp")), "pixels");
  const auto mode = [](const QString& Name) {
    struct stat s {};
    return ::stat(QFile::encodeName(Name).constData(), &s) == 0 ? s.st_mode & 0777 : 0;
  };
  EXPECT_EQ(mode(made + QStringLiteral("/project1")), 0700u);
  EXPECT_EQ(mode(made + QStringLiteral("/project1/sub")), 0700u);
  EXPECT_EQ(mode(made + QStringLiteral("/project1/layer.bmp")), 0600u);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(mode(Temp.File(QStringLiteral("shared.bmp"))), 0666u & ~mask);
}

}  // namespace

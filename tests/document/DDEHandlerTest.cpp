/*
 * Checks two links between the program and the desktop: macro requests sent over DDE, and file
 * types registered through desktop entries and MIME lists. A request goes through
 * DdeServer_Execute to the newest TDDEHandler, which cuts the lines into pieces, hands them to
 * OnMacros and then empties its list. The file type tests register types in a temporary home
 * folder, then read the written files back or ask xdg-mime for the outcome. Environment variables
 * belong to the whole process, so the fixture restores them after a test.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include "document/DDEHandler.h"
#include "platform/win/DdeServer.h"
#include "platform/win/ShellAssociations.h"
#include "support/TempFolder.h"

namespace {

TStringList Lines(std::initializer_list<const char*> Items) {
  TStringList list;
  for (const char* s : Items) list.Add(QString::fromUtf8(s));
  return list;
}

QStringList All(const TStringList& List) {
  QStringList out;
  for (int i = 0; i < List.Count(); ++i) out << List.Strings(i);
  return out;
}

QString ReadText(const QString& FileName) {
  QFile f(FileName);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST(DDEHandler, SplitsLinesAtEachClosingOpeningBracketPair) {
  struct Case {
    const char* Line;
    QStringList Pieces;
  };
  const Case cases[] = {
      {"[Open(\"a.jpg\")][Print()]", {"[Open(\"a.jpg\")]", "[Print()]"}},
      // Leading blanks go from a piece cut off at "][", the last piece keeps its blanks.
      {"  [A(1, 2)][ B() ", {"[A(1, 2)]", "[ B() "}},
      {" [A] ][B]", {"[A] ]", "[B]"}},
      // Quotes, commas and empty arguments are no separators.
      {"[Run(\"x, y\",,)][]", {"[Run(\"x, y\",,)]", "[]"}},
      {"[Open(\"a][b.jpg\")]", {"[Open(\"a]", "[b.jpg\")]"}},
      {"  no brackets  ", {"  no brackets  "}},
      {"", {""}},
      {"][", {"]", "["}},
  };
  // The cut lies between the two brackets, so neither is lost. A pair inside quotes cuts as well,
  // "] ]" with a blank does not, and an empty line still yields one empty piece.
  for (const Case& c : cases) {
    TDDEHandler handler;
    handler.DDE_SplitMacroLine(QString::fromUtf8(c.Line));
    EXPECT_EQ(All(handler.Pieces), c.Pieces) << c.Line;
  }
}

TEST(DDEHandler, ExecuteHandsAllPiecesToOnMacrosOnceAndEmptiesThem) {
  TDDEHandler handler;
  QList<QStringList> calls;
  handler.OnMacros = [&](TDDEHandler* Sender, TStringList& Pieces) {
    EXPECT_EQ(Sender, &handler);
    // Copies the pieces, because the handler empties its list after the callback.
    calls << All(Pieces);
  };
  // Two lines hold three macros, and they arrive in order in a single call, not in one call per
  // line.
  handler.ExecuteMacro(nullptr, Lines({"[A()][B()]", "[C(\"x\")]"}));
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0], QStringList({"[A()]", "[B()]", "[C(\"x\")]"}));
  EXPECT_EQ(handler.Pieces.Count(), 0);

  // An empty request fires nothing.
  handler.ExecuteMacro(nullptr, TStringList());
  EXPECT_EQ(calls.size(), 1);
}

// With no callback set nothing empties the list, so the second request adds its piece behind the
// two of the first.
TEST(DDEHandler, WithoutOnMacrosPiecesOfEveryRequestStay) {
  TDDEHandler handler;
  handler.ExecuteMacro(nullptr, Lines({"[A()][B()]"}));
  handler.ExecuteMacro(nullptr, Lines({"[C()]"}));
  EXPECT_EQ(All(handler.Pieces), QStringList({"[A()]", "[B()]", "[C()]"}));
}

TEST(DDEHandler, TopicMacrosReachesTheNewestHandlerAndStrangeRequestsAreRefused) {
  // The program's own handler must exist already. The one created in the inner block takes its
  // place until that block ends.
  ASSERT_NE(G_DDEHandler, nullptr);
  QStringList got;
  {
    TDDEHandler handler;
    handler.OnMacros = [&](TDDEHandler*, TStringList& Pieces) { got = All(Pieces); };
    EXPECT_TRUE(DdeServer_Execute(QStringLiteral("Macros"), Lines({"[Open(\"a.png\")][Quit()]"})));
    EXPECT_EQ(got, QStringList({"[Open(\"a.png\")]", "[Quit()]"}));

    EXPECT_FALSE(DdeServer_Execute(QStringLiteral("Other"), Lines({"[A()]"})));
    EXPECT_FALSE(DdeServer_Execute(QStringLiteral("Macros"), Lines({"[A()]\n[B()]"})));
    TStringList many;
    // Counting up to and including the limit builds DdeServer_MaxLines + 1 lines, one more than a
    // request may have.
    for (int i = 0; i <= DdeServer_MaxLines; ++i) many.Add(QStringLiteral("[A()]"));
    EXPECT_FALSE(DdeServer_Execute(QStringLiteral("Macros"), many));
    EXPECT_EQ(handler.Pieces.Count(), 0);
  }
  // With the test's handler gone, the program's own one answers again and keeps the pieces.
  const int before = G_DDEHandler->Pieces.Count();
  EXPECT_TRUE(DdeServer_Execute(QStringLiteral("Macros"), Lines({"[Z()]"})));
  ASSERT_EQ(G_DDEHandler->Pieces.Count(), before + 1);
  EXPECT_EQ(G_DDEHandler->Pieces.Strings(before), "[Z()]");
  // This handler outlives the test, so the piece must not stay for later ones.
  G_DDEHandler->Pieces.Clear();
}

class FileAssociationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OldHome = qgetenv("HOME");
    OldDataHome = qgetenv("XDG_DATA_HOME");
    OldDataDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("HOME", Tmp.Path().toLocal8Bit());
    // Without XDG_DATA_HOME the data folder falls back to .local/share under HOME, which is now
    // the temporary folder.
    qunsetenv("XDG_DATA_HOME");
    // An application folder of the desktop, as an installation fills it, before the system's
    // (whose MIME database names the types).
    qputenv("XDG_DATA_DIRS", Tmp.File("system").toLocal8Bit() + ":" +
                                 (OldDataDirs.isEmpty() ? QByteArray("/usr/local/share:/usr/share") : OldDataDirs));
  }
  void TearDown() override {
    qputenv("HOME", OldHome);
    // qgetenv returns an empty array for an unset variable as well as for an empty one. Both are
    // restored as unset, so that the XDG default applies.
    if (OldDataHome.isEmpty()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", OldDataHome);
    if (OldDataDirs.isEmpty()) qunsetenv("XDG_DATA_DIRS");
    else qputenv("XDG_DATA_DIRS", OldDataDirs);
  }
  QString Apps() const { return Tmp.Path() + "/.local/share/applications/"; }
  // The default application of a type as the desktop's own tool reads it.
  QString XdgMimeDefault(const QString& Type) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited XDG_CONFIG_HOME would let the real user's choices into the answer, and
    // XDG_CURRENT_DESKTOP could bring in lists specific to that desktop.
    env.insert("XDG_CONFIG_HOME", Tmp.File("config"));
    env.remove("XDG_CURRENT_DESKTOP");
    p.setProcessEnvironment(env);
    p.start("xdg-mime", {"query", "default", Type});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  // Writes or replaces the entry that an installation would provide, in the folder that comes
  // first in XDG_DATA_DIRS.
  void InstallEntry(const QString& Exec) {
    QDir().mkpath(Tmp.File("system/applications"));
    QFile f(Tmp.File("system/applications/kavro-glimmerpane-6.desktop"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("[Desktop Entry]\nType=Application\nName=Kavro Glimmerpane 6\nExec=" + Exec + " %F\n").toUtf8());
  }
  TempFolder Tmp;
  QByteArray OldHome, OldDataHome, OldDataDirs;
};

TEST_F(FileAssociationTest, RegisterWritesDesktopEntryAndMimeDefaultsUnderHome) {
  ASSERT_EQ(ShellAssoc_DataHome(), Tmp.Path() + "/.local/share");
  RegisterFileType(".png", "Kavro png file", "Kavro png file");
  RegisterFileType(".jpg", "Kavro jpg file", "Kavro jpg file");

  const QString program = QCoreApplication::applicationFilePath();
  // A plain program path stands bare in Exec (as desktop tools read it); the icon is the themed one.
  EXPECT_EQ(ReadText(Apps() + "Kavro_png_file.desktop"),
            "[Desktop Entry]\nType=Application\nNoDisplay=true\nMimeType=image/png;\nName=Kavro png file\n"
            "Icon=kavro-glimmerpane-6\nExec=" + program + " %f\n");

  // The second registration extends the list that the first one wrote, so the defaults stand in
  // the order of the calls.
  const QString mimeApps = ReadText(Apps() + "mimeapps.list");
  EXPECT_TRUE(mimeApps.contains("[Default Applications]\nimage/png=Kavro_png_file.desktop;\nimage/jpeg=Kavro_jpg_file.desktop;\n"))
      << mimeApps.toStdString();
  EXPECT_TRUE(mimeApps.contains("[Added Associations]\nimage/png=Kavro_png_file.desktop;\n")) << mimeApps.toStdString();
  // No temporary files are left beside them.
  EXPECT_EQ(QDir(Apps()).entryList(QDir::Files | QDir::Hidden).size(), 3 + (QFile::exists(Apps() + "mimeinfo.cache") ? 1 : 0));
}

TEST_F(FileAssociationTest, DesktopToolsFindTheProgramAndAnInstalledEntryTakesTheTypes) {
  if (QStandardPaths::findExecutable("xdg-mime").isEmpty()) GTEST_SKIP() << "xdg-utils is not installed";
  const QString program = QCoreApplication::applicationFilePath();
  RegisterFileType(".png", "Kavro png file", "Kavro png file");
  EXPECT_EQ(XdgMimeDefault("image/png"), "Kavro_png_file.desktop");

  // Installed, the program's own entry takes the types; one that starts another program does not.
  InstallEntry("/bin/true");
  // The installed entry starts /bin/true and not this program, so the type gets an entry of its
  // own.
  RegisterFileType(".gif", "Kavro gif file", "Kavro gif file");
  EXPECT_EQ(XdgMimeDefault("image/gif"), "Kavro_gif_file.desktop");
  InstallEntry(program);
  // The installed entry is examined again at this registration: .jpg now goes to it, while .png
  // and .gif keep what they got before.
  RegisterFileType(".jpg", "Kavro jpg file", "Kavro jpg file");
  EXPECT_EQ(XdgMimeDefault("image/jpeg"), "kavro-glimmerpane-6.desktop");
  EXPECT_TRUE(ReadText(Apps() + "mimeapps.list").contains("[Added Associations]\nimage/png=Kavro_png_file.desktop;\nimage/gif=Kavro_gif_file.desktop;\nimage/jpeg=kavro-glimmerpane-6.desktop;\n"));
}

TEST_F(FileAssociationTest, ExistingChoicesOfTheUserAreKeptAndRepeatsAddNothing) {
  QDir().mkpath(Apps());
  {
    // The file closes at the end of the inner block, so its content is on disk before the first
    // registration reads it.
    QFile f(Apps() + "mimeapps.list");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Added Associations]\nimage/png=viewer.desktop;\n\n[Default Applications]\ntext/plain=editor.desktop;\n");
  }
  RegisterFileType(".png", "Kavro png file", "Kavro png file");
  // The repeat must change nothing: the user's viewer stays first, the new entry stands behind it
  // once, and the line for text/plain remains.
  RegisterFileType(".png", "Kavro png file", "Kavro png file");
  const QString mimeApps = ReadText(Apps() + "mimeapps.list");
  EXPECT_TRUE(mimeApps.contains("image/png=viewer.desktop;Kavro_png_file.desktop;\n")) << mimeApps.toStdString();
  EXPECT_TRUE(mimeApps.contains("text/plain=editor.desktop;\nimage/png=Kavro_png_file.desktop;\n")) << mimeApps.toStdString();
}

TEST_F(FileAssociationTest, ProgramPathAndNamesCannotBreakOutOfTheirFiles) {
  // Dots, slashes and blanks each become an underscore, so the name cannot lead to another folder.
  EXPECT_EQ(ShellAssoc_DesktopFileName("../x y/z"), "___x_y_z.desktop");
  // The backslash in the path ends up as four: Exec quoting doubles it, and the key file's escape
  // doubles both again. The percent sign is doubled once.
  ASSERT_TRUE(ShellAssoc_SetOpenCommand("P", "/opt/a \"b\" $c`d`\\e%f"));
  const QString text = ReadText(Apps() + "P.desktop");
  // Exec quoting (\" \$ \` \\ and %%), then the key file's own escape of each backslash.
  EXPECT_TRUE(text.contains("Exec=\"/opt/a \\\\\"b\\\\\" \\\\$c\\\\`d\\\\`\\\\\\\\e%%f\" %f\n")) << text.toStdString();
  // Bad extensions are refused; an extension the desktop does not know gets a type of our own.
  EXPECT_FALSE(ShellAssoc_SetExtensionDefault("../png", "P"));
  // The leading dot is required, even for an extension that is known.
  EXPECT_FALSE(ShellAssoc_SetExtensionDefault("png", "P"));
  EXPECT_TRUE(ShellAssoc_SetExtensionDefault(".kvzz", "P"));
  // Case does not matter: .KVZZ gives the type registered for .kvzz.
  EXPECT_EQ(ShellAssoc_MimeTypeForExtension(".KVZZ"), "application/x-kavro-kvzz");
  EXPECT_TRUE(ReadText(Tmp.Path() + "/.local/share/mime/packages/kavro-kvzz.xml").contains("<glob pattern=\"*.kvzz\"/>"));
}

/*
 * Checks how the program lays out its folders at start, keeps the last used folders between runs
 * and logs unexpected errors. The fixture moves the home folder, the temporary folder and both
 * registry hives below one test folder, so the global paths computed by Globals_InitFolders can be
 * compared with known places. Globals_InitFolders comes first in each run, since the ini files and
 * the error log take their paths from it. Calling it again within a test stands for a later start
 * or a second instance. The results are global variables, so a test that wants to see a value
 * reloaded has to clear it first.
 */
#include "base/Globals.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

#include "base/RegistrySettings.h"
#include "platform/vcl/IniFile.h"
#include "platform/win/Dialogs.h"
#include "tests/base/SettingsFixture.h"
#include "kg_paths.h"

namespace {

// Folders with the system temporary folder moved into the test's own folder.
class Folders : public SettingsTest {
 protected:
  // The old environment is saved before anything is changed, because TearDown has to put it back
  // for the tests that follow in the same process.
  void SetUp() override {
    SettingsTest::SetUp();
    OldTmp = qgetenv("TMPDIR");
    OldHome = qgetenv("HOME");
    QDir().mkpath(Tmp.File("systemp"));
    QDir().mkpath(Tmp.File("home"));
    qputenv("TMPDIR", Tmp.File("systemp").toLocal8Bit());
    // The user's XDG folders (in the test mode of the standard paths) below a home of the test.
    qputenv("HOME", Tmp.File("home").toLocal8Bit());
  }
  void TearDown() override {
    // qgetenv gives an empty array for a variable that is not set, so an empty value is put back
    // by unsetting it. Setting TMPDIR to an empty text instead would leave the variable defined.
    if (OldTmp.isEmpty())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", OldTmp);
    qputenv("HOME", OldHome);
    // The ini file is a global object and would outlive the test, so it goes while the folder its
    // file lies in still exists.
    G_IniFile.reset();
    SettingsTest::TearDown();
  }
  // Plays the part of the setup program, whose values lie in the machine hive and not in the
  // user's. The base fixture has already pointed that hive at a file of the test.
  void SetSetup(const QString& name, const QString& value) {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(SetupKey, true));
    reg.WriteString(name, value);
  }
  QByteArray OldTmp, OldHome;
};

// A file that cannot be opened reads as an empty text, so only a comparison with a text that is
// not empty proves that the file exists.
QString ReadAll(const QString& FileName) {
  QFile f(FileName);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Makes the parent folders too and replaces a file that is already there, as opening with
// WriteOnly alone truncates it.
void WriteText(const QString& FileName, const QByteArray& Text) {
  QDir().mkpath(QFileInfo(FileName).absolutePath());
  QFile f(FileName);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Text);
}

// Splits at CR LF, the line end used in the log, and drops empty lines, so the counts cover lines
// with text only. A missing log gives an empty list.
QStringList LogLines() {
  QFile f(ErrorLogFile);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
}

}  // namespace

TEST_F(Folders, WithoutSetupValuesTheDataFoldersFallBack) {
  Globals_InitFolders();
  Globals_InitIniFiles();
  EXPECT_EQ(G_AppDataFolder, G_ProgramFolder + "Kavro Glimmerpane 6/");
  EXPECT_EQ(G_UserDataFolder, G_MyDocumentsFolder + "Kavro Glimmerpane 6/");
  // What the program writes lies in the user's XDG folders, never beside the shipped data.
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // Asserted, as the expected paths below are built from this folder: if the changed HOME were not
  // followed, they would point into the real home.
  ASSERT_TRUE(data.startsWith(Tmp.File("home")));
  EXPECT_EQ(G_ProgramDataFolder, data + "/kavro-glimmerpane-6/");
  EXPECT_EQ(G_ThumbCacheFolder,
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/kavro-glimmerpane-6/");
  EXPECT_EQ(G_IniFileName, G_ProgramDataFolder + "kg.ini");
  EXPECT_EQ(G_IniFile->FileName(), G_IniFileName);
  EXPECT_EQ(G_ToolsIniFileName, G_ProgramDataFolder + "Tools/kg_tools.ini");
  EXPECT_EQ(G_SessionTempRoot, Tmp.File("systemp") + "/kavrotempdir/");
  EXPECT_EQ(ErrorLogFile, G_SessionTempRoot + "errors.txt");
  // The last gradient and palettes outlive a reboot that empties the temporary folder.
  EXPECT_EQ(G_LastGradientFile, G_ProgramDataFolder + "LastGradient.gdt");
  EXPECT_EQ(G_LastPalette2File, G_ProgramDataFolder + "LastPalette2.kpl");
  // The help pages ship with the read-only data.
  EXPECT_EQ(G_HelpFolder, G_AppDataFolder + "help/");
  // The exception among the folders: this one comes without a closing slash, so whoever appends a
  // name to it must add the separator.
  EXPECT_FALSE(G_WindowsFolder.endsWith('/'));
  EXPECT_EQ(G_ObjectsPsdFolder, G_UserDataFolder + "Objects/PSD/");
  EXPECT_EQ(G_GradientPresetsFolder, G_UserDataFolder + "Gradients/Presets/");
  // Nothing is stored yet, so the last used folders start from the general folder of their kind.
  EXPECT_EQ(G_LastFolder_Files, G_MyDocumentsFolder);
  EXPECT_EQ(G_LastFolder_Objects_Collections, G_ObjectsCollectionsFolder);
  EXPECT_EQ(G_ShapesFolder, G_UserDataFolder + "Shapes/");
}

TEST_F(Folders, SetupValuesNameTheDataFoldersAndTheirSubFolders) {
  QDir().mkpath(Tmp.File("app"));
  QDir().mkpath(Tmp.File("user/patterns"));
  // A text file that comes before the picture by name: the initial pattern must pass over it, and
  // must accept "b.PNG" in spite of its capitals.
  QFile::copy(QStringLiteral(KG_SOURCE_DIR "/CMakeLists.txt"), Tmp.File("user/patterns/a.txt"));
  QFile pattern(Tmp.File("user/patterns/b.PNG"));
  ASSERT_TRUE(pattern.open(QIODevice::WriteOnly));
  pattern.close();
  // One value without and one with the closing separator; both must come out with exactly one.
  SetSetup("App Data Folder", Tmp.File("app"));  // no trailing separator
  SetSetup("User Data Folder", Tmp.File("user") + "/");
  // A value in the "Folders" section replaces the whole path of that folder and is not joined to
  // the user data folder.
  RegWriteString("Folders", "Shapes", "/shapes/");
  Globals_InitFolders();
  Globals_InitIniFiles();
  EXPECT_EQ(G_AppDataFolder, Tmp.File("app") + "/");
  // Batch and filter settings are written by the program, so they stay below the user's own data
  // folder even when setup names another application folder.
  EXPECT_EQ(G_BatchFolder, G_ProgramDataFolder + "Batch/");
  EXPECT_EQ(G_BatchIniFileName, G_ProgramDataFolder + "Batch/kg_batch.ini");
  EXPECT_EQ(G_FiltersIniFileName, G_ProgramDataFolder + "Filters/kg_filters.ini");
  EXPECT_EQ(G_PatternsFolder, Tmp.File("user") + "/patterns/");
  EXPECT_EQ(G_ShapesFolder, "/shapes/");
  EXPECT_EQ(G_InitialPatternFile, Tmp.File("user") + "/patterns/b.PNG");

  // A value that names a folder which does not exist counts as no value, so the fallback of the
  // first test returns.
  SetSetup("App Data Folder", Tmp.File("missing"));
  Globals_InitFolders();
  EXPECT_EQ(G_AppDataFolder, G_ProgramFolder + "Kavro Glimmerpane 6/");
}

TEST_F(Folders, TheShippedDataSeedsTheUsersFoldersOnceAndNeverOverwrites) {
  // Shipped, read-only: wizards, web-album templates and the starter content.
  WriteText(Tmp.File("app/Wizards/wiz.jpg"), "wizard");
  WriteText(Tmp.File("app/Web_Repository/script/album.js"), "album");
  WriteText(Tmp.File("app/starter/textures/Paper/rough.png"), "paper");
  WriteText(Tmp.File("app/starter/brushes/star.png"), "star");
  WriteText(Tmp.File("app/starter/patterns/checks.png"), "checks");
  // QFile::copy carries permissions over, so a wizard copied from a read-only source would stay
  // locked for the user. The check of isWritable below depends on this line.
  QFile::setPermissions(Tmp.File("app/Wizards/wiz.jpg"), QFile::ReadOwner);
  SetSetup("App Data Folder", Tmp.File("app"));
  SetSetup("User Data Folder", Tmp.File("user"));
  QDir().mkpath(Tmp.File("user"));
  // The user already has patterns of their own: that folder is theirs.
  WriteText(Tmp.File("user/patterns/mine.png"), "mine");

  Globals_InitFolders();
  EXPECT_EQ(ReadAll(G_WizardsFolder + "wiz.jpg"), "wizard");
  EXPECT_TRUE(QFileInfo(G_WizardsFolder + "wiz.jpg").isWritable());
  EXPECT_EQ(ReadAll(G_WebRepositoryFolder + "script/album.js"), "album");
  EXPECT_EQ(ReadAll(G_TexturesFolder + "Paper/rough.png"), "paper");
  EXPECT_EQ(ReadAll(G_BrushesFolder + "star.png"), "star");
  // Seeding goes by whole folders: since patterns already existed, "checks.png" is not added
  // beside the user's file, while the absent textures and brushes were filled.
  EXPECT_EQ(QDir(G_PatternsFolder).entryList(QDir::Files), QStringList{"mine.png"});
  EXPECT_EQ(G_InitialPatternFile, G_PatternsFolder + "mine.png");
  // Nothing is left of the copies under temporary names.
  EXPECT_EQ(QDir(G_UserDataFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList({"brushes", "patterns", "textures"}));

  // A later start leaves the user's changes and deletions alone.
  WriteText(G_WizardsFolder + "wiz.jpg", "changed");
  // The brushes folder is now empty but still there, and an emptied folder must not be filled
  // again at the next start.
  QFile::remove(G_BrushesFolder + "star.png");
  Globals_InitFolders();
  EXPECT_EQ(ReadAll(G_WizardsFolder + "wiz.jpg"), "changed");
  EXPECT_FALSE(QFile::exists(G_BrushesFolder + "star.png"));
  // Nothing was written into the shipped folder.
  QStringList shipped = QDir(Tmp.File("app")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  // The plain sort puts capitals before small letters, which is why "starter" comes last in the
  // expected list.
  shipped.sort();
  EXPECT_EQ(shipped, QStringList({"Web_Repository", "Wizards", "starter"}));
}

TEST_F(Folders, EachInstanceTakesTheNextFreeNumber) {
  const QString root = Tmp.File("systemp") + "/kavrotempdir/";
  ASSERT_TRUE(QDir().mkpath(root));
  // mkpath leaves the permissions to the umask. A root that others may enter would be turned down
  // for another one, and the numbers below would then be sought in the wrong place.
  ASSERT_TRUE(QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  QDir().mkpath(root + "kavro6glimmerpane1");
  QDir().mkpath(root + "kavro6glimmerpane2");
  Globals_InitFolders();
  // 1 and 2 are taken by the folders made above, so the first free number is 3. That folder stays,
  // which pushes the next call on to 4.
  EXPECT_EQ(G_InstanceTempFolder, root + "kavro6glimmerpane3/");
  EXPECT_TRUE(QFileInfo(G_InstanceTempFolder).isDir());
  Globals_InitFolders();  // a second instance
  EXPECT_EQ(G_InstanceTempFolder, root + "kavro6glimmerpane4/");
}

// The working files hold the user's pictures: a temporary root that another user owns, that
// others may enter, or a link put in its place is never used; when neither of the program's names
// is private, a fresh root of a name no one could have taken is made.
TEST_F(Folders, OnlyAPrivateTemporaryRootOfThisUserIsUsed) {
  // What stands at a root's place before the start: nothing, a link to a folder elsewhere, a
  // private folder of another owner, or a folder of this user with mode 0777.
  enum TPlant { None, Link, Foreign, Open };
  struct TCase {
    const char* Name;
    TPlant Base, Own;
    const char* Taken;  // "base", "own" or "fresh"
  };
  const TCase cases[] = {
      {"free", None, None, "base"},
      {"a link", Link, None, "own"},
      {"another owner's", Foreign, None, "own"},
      {"open to all", Open, None, "own"},
      {"both links", Link, Link, "fresh"},
      {"another owner's and one open to all", Foreign, Open, "fresh"},
  };
  const QString base = Tmp.File("systemp") + "/kavrotempdir";
  // The second name adds the user's number, as in "kavrotempdir-1000" for user 1000, so that users
  // who share a temporary folder do not collide.
  const QString own = base + QStringLiteral("-%1").arg(::getuid());
  const auto plant = [this](TPlant How, const QString& Root) {
    // Two removals, because the place may hold a folder or a link: removeRecursively cannot take
    // away the link itself, QFile::remove can.
    QDir(Root).removeRecursively();
    QFile::remove(Root);
    if (How == Link) {
      QDir().mkpath(Tmp.File("elsewhere"));
      ASSERT_TRUE(QFile::link(Tmp.File("elsewhere"), Root));
    } else if (How != None) {
      ASSERT_TRUE(QDir().mkpath(Root));
      // The mode is set by chmod after the folder is made, since the umask would take bits away
      // from 0777 at creation.
      ASSERT_EQ(::chmod(QFile::encodeName(Root).constData(), How == Open ? 0777 : 0700), 0);
      if (How == Foreign) {
        ASSERT_EQ(::chown(QFile::encodeName(Root).constData(), 65534, 65534), 0);
      }
    }
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Without root the two cases with a foreign owner are passed over and the other four still
    // run.
    if ((c.Base == Foreign || c.Own == Foreign) && ::geteuid() != 0) continue;  // only root hands folders away
    // Clears the roots left by the case before, so that a name counts as taken only when the
    // present case planted something there.
    for (const QString& root : QDir(Tmp.File("systemp")).entryList({"kavrotempdir*"}, QDir::AllEntries | QDir::System))
      plant(None, Tmp.File("systemp/") + root);
    plant(c.Base, base);
    plant(c.Own, own);
    Globals_InitFolders();
    // Dropping the closing slash matters for lstat below: with it, a link would be followed and
    // its target examined.
    const QString taken = QDir::cleanPath(G_SessionTempRoot);
    // The name of a fresh root cannot be known beforehand, so there the value is compared with
    // itself and the next check does the work.
    const QString expected = QLatin1String(c.Taken) == QLatin1String("base")  ? base
                             : QLatin1String(c.Taken) == QLatin1String("own") ? own
                                                                              : taken;
    EXPECT_EQ(taken, expected);
    // Comparing two truths for inequality demands exactly one of them: a "fresh" root must avoid
    // both known names, and any other case must use one of them.
    EXPECT_NE(QLatin1String(c.Taken) == QLatin1String("fresh"), taken == base || taken == own) << taken.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(taken).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(G_InstanceTempFolder.startsWith(taken + QLatin1Char('/')));
    // Nothing may have been written through a planted link. In cases without a link the folder may
    // not exist, and QDir reports that as empty too.
    EXPECT_TRUE(QDir(Tmp.File("elsewhere")).isEmpty());
    Globals_RemoveInstanceFolder();
  }
}

TEST_F(Folders, LastFoldersComeBackInTheNextRun) {
  Globals_InitFolders();
  Globals_InitIniFiles();
  G_LastFolder_Objects_PSD = "/work/psd/";
  G_ShapesLastFileName = "/work/shapes/star.shp";
  // Ends the first run: the last folders go to the registry and the ini file is released.
  Globals_Finalize();
  EXPECT_EQ(G_IniFile, nullptr);
  // Emptied so that the value checked below can only have come from the registry.
  G_LastFolder_Objects_PSD.clear();
  Globals_InitFolders();
  EXPECT_EQ(G_LastFolder_Objects_PSD, "/work/psd/");
  EXPECT_EQ(G_ShapesLastFileName, "/work/shapes/star.shp");
  // Folders nobody changed are saved too, here with the default from the start.
  EXPECT_EQ(RegReadString("Settings_General", "LastFolder_Plugins", ""), G_PluginsFolder);
}

TEST_F(Folders, UnexpectedErrorsAreLoggedAndShown) {
  Globals_InitFolders();
  QStringList shown;
  // Answers every message with OK while it is in scope, so no window waits for a user, and gathers
  // the texts for the checks below.
  ScopedDialogAnswerer answer([&](const TDialogRequest& r) {
    shown << r.Text;
    return TDialogAnswer{mrOk, {}, {}};
  });
  ASSERT_FALSE(QFile::exists(ErrorLogFile));
  Globals_LogException(nullptr, EKavroError("first"));
  Globals_LogException(nullptr, std::runtime_error("second"));
  const QStringList lines = LogLines();
  // Two errors give four lines, since each entry is a header line followed by the message.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[0].startsWith("Kavro Glimmerpane v. 6.5.8  6.5.8           "));
  // The fixed beginning compared above is 44 characters long, so the header must go on after it.
  EXPECT_GT(lines[0].size(), 44);
  EXPECT_EQ(lines[1], "first");
  EXPECT_EQ(lines[3], "second");
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[1],
            "An Unexpected Error occurred: Please Send us a Report to help to improve the program; Error: second");

  // A log that cannot be written is passed over; the message is still shown.
  QFile::remove(ErrorLogFile);
  // A folder of the same name makes opening the log fail for root as well, which taking away write
  // permission would not.
  ASSERT_TRUE(QDir().mkpath(ErrorLogFile));  // a folder where the file should be
  EXPECT_NO_THROW(Globals_LogException(nullptr, EKavroError("third")));
  EXPECT_EQ(shown.size(), 3);
}

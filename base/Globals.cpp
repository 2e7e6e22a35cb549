#include "base/Globals.h"
#include "base/InstanceFolders.h"
#include "platform/vcl/FileRoad.h"

#include "base/ErrorLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QLockFile>
#include <QtCore/QStandardPaths>

#include "base/FileFormats.h"
#include "base/RegistrySettings.h"
#include "base/Utils.h"
#include "kg_install.h"
#include "kg_version.h"
#include "platform/vcl/IniFile.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TextFile.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Shell.h"

const QLatin1String ErrorLogProgramLine("Kavro Glimmerpane v. " KG_VERSION "  " KG_VERSION "           ");

QString G_ProgramFolder;
QString G_HelpFolder;
QString G_WindowsFolder;
QString G_MyDocumentsFolder;
QString G_SessionTempRoot;
QString G_InstanceTempFolder;
QString G_AppDataFolder;
QString G_UserDataFolder;
QString G_ProgramDataFolder;
QString G_ThumbCacheFolder;
QString G_WebRepositoryFolder;
QString G_WizardsFolder;
QString G_BatchFolder;
QString G_FiltersFolder;
QString G_ToolsFolder;
QString G_ProjectsFolder;
QString G_BrushesFolder;
QString G_ShapesFolder;
QString G_PluginsFolder;
QString G_TexturesFolder;
QString G_PatternsFolder;
QString G_ObjectsFolder;
QString G_ObjectsCollectionsFolder;
QString G_ObjectsObfFolder;
QString G_ObjectsBmpFolder;
QString G_ObjectsPngFolder;
QString G_ObjectsPsdFolder;
QString G_ObjectsClipartFolder;
QString G_PictureFramesFolder;
QString G_SelectionFramesFolder;
QString G_GradientPresetsFolder;
QString G_PalettesFolder;
QString G_LastGradientFile;
QString G_LastGradientListFile;
QString G_LastPalette1File;
QString G_LastPalette2File;
QString ErrorLogFile;
QString G_ShapesLastFileName;
QString G_LastFolder_Texture;
QString G_LastFolder_Pattern;
QString G_LastFolder_Gradients;
QString G_LastFolder_Brushes;
QString G_LastFolder_Projects;
QString G_LastFolder_Files;
QString G_LastFolder_SaveRaster;
QString G_LastFolder_SaveProject;
QString G_LastFolder_Objects;
QString G_LastFolder_Objects_Collections;
QString G_LastFolder_Objects_OBF;
QString G_LastFolder_Objects_BMP;
QString G_LastFolder_Objects_PNG;
QString G_LastFolder_Objects_CLIPART;
QString G_LastFolder_Objects_PSD;
QString G_LastFolder_Selections;
QString G_LastFolder_Frames;
QString G_LastFolder_Plugins;
QString G_InitialPatternFile;
QString G_IniFileName;
QString G_BatchIniFileName;
QString G_FiltersIniFileName;
QString G_ToolsIniFileName;
std::unique_ptr<TIniFile> G_IniFile;

namespace {

const QLatin1String kSettingsGeneral("Settings_General");
const QLatin1String kFolders("Folders");

struct LastFolder {
  const char* Name;
  QString* Global;
  const QString* Default;
};

// The "LastFolder_" values with their globals and the folders they start in.
const LastFolder kLastFolders[] = {
    {"LastFolder_Texture", &G_LastFolder_Texture, &G_TexturesFolder},
    {"LastFolder_Pattern", &G_LastFolder_Pattern, &G_PatternsFolder},
    {"LastFolder_Gradients", &G_LastFolder_Gradients, &G_GradientPresetsFolder},
    {"LastFolder_Brushes", &G_LastFolder_Brushes, &G_BrushesFolder},
    {"LastFolder_Projects", &G_LastFolder_Projects, &G_ProjectsFolder},
    {"LastFolder_Files", &G_LastFolder_Files, &G_MyDocumentsFolder},
    {"LastFolder_SaveRaster", &G_LastFolder_SaveRaster, &G_MyDocumentsFolder},
    {"LastFolder_SaveProject", &G_LastFolder_SaveProject, &G_MyDocumentsFolder},
    {"LastFolder_Objects", &G_LastFolder_Objects, &G_ObjectsFolder},
    {"LastFolder_Objects_Collections", &G_LastFolder_Objects_Collections, &G_ObjectsCollectionsFolder},
    {"LastFolder_Objects_OBF", &G_LastFolder_Objects_OBF, &G_ObjectsObfFolder},
    {"LastFolder_Objects_BMP", &G_LastFolder_Objects_BMP, &G_ObjectsBmpFolder},
    {"LastFolder_Objects_PNG", &G_LastFolder_Objects_PNG, &G_ObjectsPngFolder},
    {"LastFolder_Objects_CLIPART", &G_LastFolder_Objects_CLIPART, &G_ObjectsClipartFolder},
    {"LastFolder_Objects_PSD", &G_LastFolder_Objects_PSD, &G_ObjectsPsdFolder},
    {"LastFolder_Selections", &G_LastFolder_Selections, &G_SelectionFramesFolder},
    {"LastFolder_Frames", &G_LastFolder_Frames, &G_PictureFramesFolder},
    {"LastFolder_Plugins", &G_LastFolder_Plugins, &G_PluginsFolder},
};

// The system temporary folder is shared by every user here, and the working files hold the
// pictures a user opens: a root is used only when it is a real folder of this user that no one
// else may enter. The program's own name is taken when it is that, then the same with the user's
// number; when neither is, a fresh root is made under a name no one could have taken before.
// (The runtime folder of the session is no place for it: it is small, and may be cleaned of
// files not touched for hours.)
QString TemporaryRoot() {
  const QString base = QDir::tempPath() + QLatin1Char('/') + SessionTempRoot;
  const QString own = base + QLatin1Char('-') + QString::number(::getuid());
  for (const QString& root : {base, own})
    if (FileRoad_MakePrivateFolder(root)) return root + QLatin1Char('/');
  QByteArray fresh = FileName_ToBytes(own + QStringLiteral("-XXXXXX"));
  if (::mkdtemp(fresh.data())) return FileName_FromBytes(fresh) + QLatin1Char('/');
  return own + QLatin1Char('/');  // nothing can be made: later writes say so
}

// The lock file each instance holds in its folder while it runs.
const QLatin1String InstanceLockName("instance.lock");
// A folder without a lock file is left alone this long: its instance may be starting.
constexpr int StaleUnlockedFolderSeconds = 60;

// Held while this instance lives: a later start sees the folder's owner still running. Given up
// just before the folder goes at the program's end (Globals_RemoveInstanceFolder): unlocked after
// that, it could not remove its file.
QLockFile* InstanceLock = nullptr;

QLockFile* NewInstanceLock(const QString& Folder) {
  auto* lock = new QLockFile(Folder + QLatin1Char('/') + InstanceLockName);
  // Only a dead owner makes a lock stale, however long the instance runs.
  lock->setStaleLockTime(0);
  return lock;
}

// The next free instance number. mkdir fails on an existing folder, so two instances starting at
// once never share one; a folder that cannot be created is passed over (later writes fail).
QString CreateInstanceFolder(const QString& Root) {
  for (int n = 1;; ++n) {
    const QString folder = Root + InstanceTempFolder + QString::number(n);
    if (FileRoad_Exists(folder)) continue;
    if (::mkdir(FileName_ToBytes(folder).constData(), 0700) == 0) {
      delete InstanceLock;
      InstanceLock = NewInstanceLock(folder);
      if (InstanceLock->tryLock(0))
        QFile::setPermissions(folder + QLatin1Char('/') + InstanceLockName, QFile::ReadOwner | QFile::WriteOwner);
      return folder + QLatin1Char('/');
    }
    if (!FileRoad_Exists(folder)) return folder + QLatin1Char('/');
  }
}

// A data folder named by the installation, or the fallback.
QString SetupFolder(const QString& ValueName, const QString& Fallback) {
  const QString folder = IncludeBackslash(RegReadRootString(HKEY_LOCAL_MACHINE, SetupKey, ValueName));
  if (folder.size() < 2 || !FileRoad_IsFolder(folder)) return Fallback;
  return folder;
}

// The read-only data an installation ships, in its share folder beside the program's bin folder.
QString InstalledDataFolder() {
  const QString folder = QDir::cleanPath(G_ProgramFolder + QStringLiteral(KG_INSTALL_DATA_FROM_BIN));
  return FileRoad_IsFolder(folder) ? folder + QLatin1Char('/') : QString();
}

// A folder of this program below one of the user's XDG base folders.
QString UserBaseFolder(QStandardPaths::StandardLocation Where) {
  return QStandardPaths::writableLocation(Where) + QLatin1Char('/') + ProgramDataName + QLatin1Char('/');
}

bool CopyTree(const QString& From, const QString& To) {
  if (!FileRoad_MakeFolder(To)) return false;
  const QString from = QDir::cleanPath(From);
  bool ok = true;
  FileRoad_Walk(from, flFiles | flFolders | flHidden, {}, [&](const TFolderEntry& e) {
    if (e.Facts.Kind == TFileKind::Link) return true;
    const QString target = To + e.Path.mid(from.size());
    ok = e.Facts.Kind == TFileKind::Folder ? FileRoad_MakeFolder(target) : FileRoad_Copy(e.Path, target, false);
    // Shipped files are read-only in an installation; the user's copy is theirs to change.
    if (ok && e.Facts.Kind == TFileKind::File)
      ::chmod(FileName_ToBytes(target).constData(), mode_t((e.Facts.Mode | 0200) & 0777));
    return ok;
  });
  return ok;
}

// Gives the user a copy of a shipped folder when they have none yet (the first start, or a folder
// a newer version ships); a folder the user already has is never touched. The copy is made under
// a temporary name and renamed into place, so an interrupted start leaves no half folder.
void SeedFolder(const QString& Shipped, const QString& Target) {
  const QString target = QDir::cleanPath(Target);
  if (FileRoad_Exists(target) || !FileRoad_IsFolder(Shipped)) return;
  const QString temp = target + QStringLiteral(".seeding-") + QString::number(QCoreApplication::applicationPid());
  FileRoad_Remove(temp);
  if (!FileRoad_MakeFolder(QFileInfo(target).absolutePath()) || !CopyTree(Shipped, temp) ||
      !FileRoad_Rename(temp, target))
    FileRoad_Remove(temp);
}

QString LocalTime() {
  // The long time format without the zone name that Qt adds to it.
  QString format = QLocale::system().timeFormat(QLocale::LongFormat);
  format.remove(QLatin1Char('t'));
  return QLocale::system().toString(QTime::currentTime(), format.trimmed());
}

// The numbered instance folders below Root (real folders, no links).
std::vector<TFolderEntry> InstanceFolders(const QString& Root) {
  const QString prefix = InstanceTempFolder;
  std::vector<TFolderEntry> found;
  for (const TFolderEntry& entry : FileRoad_List(Root, flFolders | flHidden)) {
    bool numbered = false;
    if (!entry.Name.startsWith(prefix)) continue;
    entry.Name.mid(prefix.size()).toInt(&numbered);
    if (numbered && entry.Facts.Kind == TFileKind::Folder) found.push_back(entry);
  }
  return found;
}

// The instance of a folder still runs: its lock is held (the lock is taken only when its owner no
// longer runs), or it has none yet and was made a moment ago.
bool InstanceRuns(const TFolderEntry& Folder) {
  const QString folder = QDir::cleanPath(Folder.Path);
  if (FileRoad_Exists(folder + QLatin1Char('/') + InstanceLockName)) {
    const std::unique_ptr<QLockFile> lock(NewInstanceLock(folder));
    if (!lock->tryLock(0)) return true;
    lock->unlock();
    return false;
  }
  return Folder.Facts.Modified.secsTo(QDateTime::currentDateTime()) < StaleUnlockedFolderSeconds;
}

// Removes the instance folders below Root whose instance no longer runs, with the working files
// they hold.
void RemoveStaleInstanceFolders(const QString& Root) {
  for (const TFolderEntry& entry : InstanceFolders(Root))
    if (!InstanceRuns(entry)) FileRoad_Remove(entry.Path);
}

}  // namespace

bool Globals_OtherInstanceRuns() {
  const QString own = QDir::cleanPath(G_InstanceTempFolder);
  for (const TFolderEntry& entry : InstanceFolders(G_SessionTempRoot))
    if (QDir::cleanPath(entry.Path) != own && InstanceRuns(entry)) return true;
  return false;
}

void Globals_RemoveInstanceFolder() {
  delete InstanceLock;
  InstanceLock = nullptr;
  QString folder = G_InstanceTempFolder;
  while (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  if (!folder.isEmpty()) DeleteFilesSilently(folder);
}

void Globals_InitFolders() {
  G_ProgramFolder = IncludeBackslash(QCoreApplication::applicationDirPath());
  G_WindowsFolder = Shell_SpecialFolderPath(CSIDL_APPDATA);
  G_MyDocumentsFolder = GetSpecialFolder(CSIDL_PERSONAL);
  if (G_MyDocumentsFolder.size() <= 1) G_MyDocumentsFolder = G_ProgramFolder;
  G_SessionTempRoot = TemporaryRoot();
  // The working files hold the user's pictures: what the road makes there is the user's alone.
  FileRoad_SetPrivateRoot(G_SessionTempRoot);
  RemoveStaleInstanceFolders(G_SessionTempRoot);
  G_InstanceTempFolder = CreateInstanceFolder(G_SessionTempRoot);
  // An installation's shipped data lies in its share folder; the fallback beside the program
  // remains for a copy that was only unpacked.
  const QString installed = InstalledDataFolder();
  G_AppDataFolder = SetupFolder(QStringLiteral("App Data Folder"),
                                installed.isEmpty() ? G_ProgramFolder + QStringLiteral("Kavro Glimmerpane 6/") : installed);
  G_UserDataFolder =
      SetupFolder(QStringLiteral("User Data Folder"), G_MyDocumentsFolder + QStringLiteral("Kavro Glimmerpane 6/"));
  // The help pages are shipped, read-only data.
  G_HelpFolder = G_AppDataFolder + QStringLiteral("help/");
  // The shipped data may be read-only (an installation, a checkout): what the program writes
  // beside it goes into the user's own copy.
  G_ProgramDataFolder = UserBaseFolder(QStandardPaths::GenericDataLocation);
  G_ThumbCacheFolder = UserBaseFolder(QStandardPaths::GenericCacheLocation);
  FileRoad_MakeFolder(G_ProgramDataFolder);

  G_WebRepositoryFolder = G_ProgramDataFolder + QStringLiteral("Web_Repository/");
  G_WizardsFolder = G_ProgramDataFolder + QStringLiteral("Wizards/");
  G_BatchFolder = G_ProgramDataFolder + QStringLiteral("Batch/");
  G_FiltersFolder = G_ProgramDataFolder + QStringLiteral("Filters/");
  G_ToolsFolder = G_ProgramDataFolder + QStringLiteral("Tools/");
  for (const QString* folder : {&G_WebRepositoryFolder, &G_WizardsFolder, &G_BatchFolder, &G_FiltersFolder, &G_ToolsFolder})
    SeedFolder(G_AppDataFolder + QDir(G_ProgramDataFolder).relativeFilePath(*folder), *folder);

  G_ProjectsFolder = G_UserDataFolder + QStringLiteral("projects/");
  G_BrushesFolder = G_UserDataFolder + QStringLiteral("brushes/");
  G_ShapesFolder = RegReadString(kFolders, QStringLiteral("Shapes"), G_UserDataFolder + QStringLiteral("Shapes/"));
  G_PluginsFolder = G_UserDataFolder + QStringLiteral("plugins/");
  G_TexturesFolder = G_UserDataFolder + QStringLiteral("textures/");
  G_PatternsFolder = G_UserDataFolder + QStringLiteral("patterns/");
  G_ObjectsFolder = G_UserDataFolder + QStringLiteral("Objects/");
  G_ObjectsCollectionsFolder = G_ObjectsFolder + QStringLiteral("_Collections/");
  G_ObjectsObfFolder = G_ObjectsFolder + QStringLiteral("OBF/");
  G_ObjectsBmpFolder = G_ObjectsFolder + QStringLiteral("BMP/");
  G_ObjectsPngFolder = G_ObjectsFolder + QStringLiteral("PNG/");
  G_ObjectsPsdFolder = G_ObjectsFolder + QStringLiteral("PSD/");
  G_ObjectsClipartFolder = G_ObjectsFolder + QStringLiteral("CLIPART/");
  G_PictureFramesFolder = G_UserDataFolder + QStringLiteral("Picture Frames/");
  G_SelectionFramesFolder = G_UserDataFolder + QStringLiteral("Selection Frames/");
  G_GradientPresetsFolder = G_UserDataFolder + QStringLiteral("Gradients/Presets/");
  G_PalettesFolder = G_UserDataFolder + QStringLiteral("Palettes/");
  // A new user starts with the shipped textures, brushes and patterns.
  for (const QString* folder : {&G_TexturesFolder, &G_BrushesFolder, &G_PatternsFolder})
    SeedFolder(G_AppDataFolder + QStringLiteral("starter/") + QDir(G_UserDataFolder).relativeFilePath(*folder), *folder);

  // The last gradient and palettes must outlive a reboot, which may empty the temporary folder.
  G_LastGradientFile = G_ProgramDataFolder + QStringLiteral("LastGradient.gdt");
  G_LastGradientListFile = G_ProgramDataFolder + QStringLiteral("LastGradientList.gdl");
  G_LastPalette1File = G_ProgramDataFolder + QStringLiteral("LastPalette1.kpl");
  G_LastPalette2File = G_ProgramDataFolder + QStringLiteral("LastPalette2.kpl");
  ErrorLogFile = G_SessionTempRoot + QStringLiteral("errors.txt");

  G_ShapesLastFileName = RegReadString(kFolders, QStringLiteral("Shapes_LastFileName"), QString());
  for (const LastFolder& f : kLastFolders)
    *f.Global = RegReadString(kSettingsGeneral, QLatin1String(f.Name), *f.Default);

  G_InitialPatternFile = Utils_FirstFileWithExtension(G_LastFolder_Pattern, QStringLiteral("*.*"),
                                                      FileFormats_Extensions(TFileFormat::AllReadable));
}

void Globals_StartupNoop() {}

void Globals_InitIniFiles() {
  G_IniFileName = G_ProgramDataFolder + QStringLiteral("kg.ini");
  G_BatchIniFileName = G_BatchFolder + QStringLiteral("kg_batch.ini");
  G_FiltersIniFileName = G_FiltersFolder + QStringLiteral("kg_filters.ini");
  G_ToolsIniFileName = G_ToolsFolder + QStringLiteral("kg_tools.ini");
  G_IniFile = std::make_unique<TIniFile>(G_IniFileName);
}

void Globals_SaveLastFolders() {
  RegWriteString(kFolders, QStringLiteral("Shapes_LastFileName"), G_ShapesLastFileName);
  for (const LastFolder& f : kLastFolders) RegWriteString(kSettingsGeneral, QLatin1String(f.Name), *f.Global);
}

void Globals_Finalize() {
  Globals_SaveLastFolders();
  G_IniFile.reset();
}

void Globals_AppendErrorLog(const QString& message) {
  if (!ErrorLogFile.isEmpty()) {
    const QString record = ErrorLogProgramLine +
                           QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat) + QLatin1Char(' ') +
                           LocalTime() + QStringLiteral("\r\n") + message + QStringLiteral("\r\n");
    // A log that cannot be written is passed over: the user still hears of the error.
    FileRoad_Append(ErrorLogFile, record.toUtf8());
  }
}

bool Globals_IsFileOrSystemFault(const std::exception& Error) {
  return dynamic_cast<const EStreamError*>(&Error) || dynamic_cast<const EInvalidGraphic*>(&Error) ||
         dynamic_cast<const EOutOfResources*>(&Error) || dynamic_cast<const EInOutError*>(&Error) ||
         dynamic_cast<const std::bad_alloc*>(&Error);
}

void Globals_LogException(QObject*, const std::exception& Error) {
  const auto* own = dynamic_cast<const EKavroError*>(&Error);
  if (dynamic_cast<const std::bad_alloc*>(&Error)) {
    MessageDlg(QStringLiteral("There is not enough memory for this command."), mtError, {mbOK}, 0);
    return;
  }
  const QString message = own ? own->Message : QString::fromLocal8Bit(Error.what());
  // A damaged file, a full disk, too little memory: the user can act on the words, and there is
  // nothing to report.
  if (Globals_IsFileOrSystemFault(Error)) {
    MessageDlg(message, mtError, {mbOK}, 0);
    return;
  }
  Globals_AppendErrorLog(message);
  ShowMessage(UnexpectedErrorText + message);
}

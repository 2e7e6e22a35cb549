#include "base/Globals.h"
#include "base/InstanceFolders.h"

#include "base/ErrorLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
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

// A folder only this user can reach: created private when missing; an existing one must be a
// real folder (no link) of this user.
bool PrivateFolder(const QString& Path) {
  const QByteArray name = QFile::encodeName(Path);
  if (::mkdir(name.constData(), 0700) == 0) return true;
  struct stat st {};
  return ::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The system temporary folder is shared by every user here: a temporary root that another user
// owns (or a link put in its place) is not used, and this user's own root is taken instead.
QString TemporaryRoot() {
  const QString base = QDir::tempPath() + QLatin1Char('/') + SessionTempRoot;
  if (PrivateFolder(base)) return base + QLatin1Char('/');
  const QString own = base + QLatin1Char('-') + QString::number(::getuid());
  PrivateFolder(own);
  return own + QLatin1Char('/');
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
    if (QFileInfo::exists(folder)) continue;
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0) {
      delete InstanceLock;
      InstanceLock = NewInstanceLock(folder);
      InstanceLock->tryLock(0);
      return folder + QLatin1Char('/');
    }
    if (!QFileInfo::exists(folder)) return folder + QLatin1Char('/');
  }
}

// A data folder named by the installation, or the fallback.
QString SetupFolder(const QString& ValueName, const QString& Fallback) {
  const QString folder = IncludeBackslash(RegReadRootString(HKEY_LOCAL_MACHINE, SetupKey, ValueName));
  if (folder.size() < 2 || !QFileInfo(folder).isDir()) return Fallback;
  return folder;
}

// The read-only data an installation ships, in its share folder beside the program's bin folder.
QString InstalledDataFolder() {
  const QString folder = QDir::cleanPath(G_ProgramFolder + QStringLiteral(KG_INSTALL_DATA_FROM_BIN));
  return QFileInfo(folder).isDir() ? folder + QLatin1Char('/') : QString();
}

// A folder of this program below one of the user's XDG base folders.
QString UserBaseFolder(QStandardPaths::StandardLocation Where) {
  return QStandardPaths::writableLocation(Where) + QLatin1Char('/') + ProgramDataName + QLatin1Char('/');
}

bool CopyTree(const QString& From, const QString& To) {
  if (!QDir().mkpath(To)) return false;
  QDirIterator it(From, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo entry = it.fileInfo();
    if (entry.isSymLink()) continue;
    const QString target = To + QLatin1Char('/') + QDir(From).relativeFilePath(entry.filePath());
    if (entry.isDir() ? !QDir().mkpath(target) : !QFile::copy(entry.filePath(), target)) return false;
    // Shipped files are read-only in an installation; the user's copy is theirs to change.
    if (!entry.isDir()) QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
  }
  return true;
}

// Gives the user a copy of a shipped folder when they have none yet (the first start, or a folder
// a newer version ships); a folder the user already has is never touched. The copy is made under
// a temporary name and renamed into place, so an interrupted start leaves no half folder.
void SeedFolder(const QString& Shipped, const QString& Target) {
  const QString target = QDir::cleanPath(Target);
  if (QFileInfo::exists(target) || !QFileInfo(Shipped).isDir()) return;
  const QString temp = target + QStringLiteral(".seeding-") + QString::number(QCoreApplication::applicationPid());
  QDir(temp).removeRecursively();
  if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !CopyTree(Shipped, temp) ||
      ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0)
    QDir(temp).removeRecursively();
}

QString LocalTime() {
  // The long time format without the zone name that Qt adds to it.
  QString format = QLocale::system().timeFormat(QLocale::LongFormat);
  format.remove(QLatin1Char('t'));
  return QLocale::system().toString(QTime::currentTime(), format.trimmed());
}

// The numbered instance folders below Root.
QFileInfoList InstanceFolders(const QString& Root) {
  const QString prefix = InstanceTempFolder;
  QFileInfoList found;
  for (const QFileInfo& entry :
       QDir(Root).entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    bool numbered = false;
    entry.fileName().mid(prefix.size()).toInt(&numbered);
    if (numbered && !entry.isSymLink()) found << entry;
  }
  return found;
}

// The instance of a folder still runs: its lock is held (the lock is taken only when its owner no
// longer runs), or it has none yet and was made a moment ago.
bool InstanceRuns(const QFileInfo& Folder) {
  const QString folder = Folder.absoluteFilePath();
  if (QFileInfo::exists(folder + QLatin1Char('/') + InstanceLockName)) {
    const std::unique_ptr<QLockFile> lock(NewInstanceLock(folder));
    if (!lock->tryLock(0)) return true;
    lock->unlock();
    return false;
  }
  return Folder.lastModified().secsTo(QDateTime::currentDateTime()) < StaleUnlockedFolderSeconds;
}

// Removes the instance folders below Root whose instance no longer runs, with the working files
// they hold.
void RemoveStaleInstanceFolders(const QString& Root) {
  for (const QFileInfo& entry : InstanceFolders(Root))
    if (!InstanceRuns(entry)) QDir(entry.absoluteFilePath()).removeRecursively();
}

}  // namespace

bool Globals_OtherInstanceRuns() {
  const QString own = QDir::cleanPath(G_InstanceTempFolder);
  for (const QFileInfo& entry : InstanceFolders(G_SessionTempRoot))
    if (QDir::cleanPath(entry.absoluteFilePath()) != own && InstanceRuns(entry)) return true;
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
  QDir().mkpath(G_ProgramDataFolder);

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
    QFile log(ErrorLogFile);
    // A log that cannot be written is passed over: the user still hears of the error.
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
      const QString record = ErrorLogProgramLine +
                             QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat) +
                             QLatin1Char(' ') + LocalTime() + QStringLiteral("\r\n") + message +
                             QStringLiteral("\r\n");
      log.write(record.toUtf8());
    }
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

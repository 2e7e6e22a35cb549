#pragma once
// Where everything lives: the program's folders, the temporary folders of this running instance,
// the data folders the installation chose with their sub-folders, the last folders of the open
// and save dialogs, the INI files, and the log of unexpected errors. Folder names end with "/".
#include <QtCore/QString>
#include <exception>
#include <memory>

class QObject;
class TIniFile;

// Below the system temporary folder; outlives the instance folders it holds.
inline constexpr QLatin1String SessionTempRoot("kavrotempdir");
// Folder of one running instance below the temporary root, followed by a number.
inline constexpr QLatin1String InstanceTempFolder("kavro6glimmerpane");
// The name of this program's folders below the user's XDG folders and an installation's share folder.
inline constexpr QLatin1String ProgramDataName("kavro-glimmerpane-6");
// HKEY_LOCAL_MACHINE key the installation writes the data folders to.
inline constexpr QLatin1String SetupKey("\\Software\\Varnhold_software\\Kavro_6_0\\Setup");
// The program line of the error log, 44 characters.
extern const QLatin1String ErrorLogProgramLine;
inline constexpr QLatin1String UnexpectedErrorText(
    "An Unexpected Error occurred: Please Send us a Report to help to improve the program; Error: ");

extern QString G_ProgramFolder;
extern QString G_HelpFolder;
extern QString G_WindowsFolder;  // no trailing separator
extern QString G_MyDocumentsFolder;
extern QString G_SessionTempRoot;
extern QString G_InstanceTempFolder;
extern QString G_AppDataFolder;
extern QString G_UserDataFolder;
// This program's folder below the user's XDG data folder: what it writes beside the shipped data
// of G_AppDataFolder (presets, settings, the user's copies of wizards and web-album templates),
// seeded from the shipped copy on first start.
extern QString G_ProgramDataFolder;
// This program's folder below the user's XDG cache folder (the thumbnail databases).
extern QString G_ThumbCacheFolder;

extern QString G_WebRepositoryFolder;
extern QString G_WizardsFolder;
extern QString G_BatchFolder;
extern QString G_FiltersFolder;
extern QString G_ToolsFolder;

extern QString G_ProjectsFolder;
extern QString G_BrushesFolder;
extern QString G_ShapesFolder;
extern QString G_PluginsFolder;
extern QString G_TexturesFolder;
extern QString G_PatternsFolder;
extern QString G_ObjectsFolder;
extern QString G_ObjectsCollectionsFolder;
extern QString G_ObjectsObfFolder;
extern QString G_ObjectsBmpFolder;
extern QString G_ObjectsPngFolder;
extern QString G_ObjectsPsdFolder;
extern QString G_ObjectsClipartFolder;
extern QString G_PictureFramesFolder;
extern QString G_SelectionFramesFolder;
extern QString G_GradientPresetsFolder;
extern QString G_PalettesFolder;

extern QString G_LastGradientFile;
extern QString G_LastGradientListFile;
extern QString G_LastPalette1File;
extern QString G_LastPalette2File;
extern QString ErrorLogFile;

extern QString G_ShapesLastFileName;

// The last folders of the open and save dialogs ("LastFolder_..." of "Settings_General").
extern QString G_LastFolder_Texture;
extern QString G_LastFolder_Pattern;
extern QString G_LastFolder_Gradients;
extern QString G_LastFolder_Brushes;
extern QString G_LastFolder_Projects;
extern QString G_LastFolder_Files;
extern QString G_LastFolder_SaveRaster;
extern QString G_LastFolder_SaveProject;
extern QString G_LastFolder_Objects;
extern QString G_LastFolder_Objects_Collections;
extern QString G_LastFolder_Objects_OBF;
extern QString G_LastFolder_Objects_BMP;
extern QString G_LastFolder_Objects_PNG;
extern QString G_LastFolder_Objects_CLIPART;
extern QString G_LastFolder_Objects_PSD;
extern QString G_LastFolder_Selections;
extern QString G_LastFolder_Frames;
extern QString G_LastFolder_Plugins;

// The first picture in G_LastFolder_Pattern at start; empty when there is none.
extern QString G_InitialPatternFile;

extern QString G_IniFileName;
extern QString G_BatchIniFileName;
extern QString G_FiltersIniFileName;
extern QString G_ToolsIniFileName;
extern std::unique_ptr<TIniFile> G_IniFile;

// Every folder global; creates the instance folder. Before any window exists.
void Globals_InitFolders();
// Gives up this instance's lock and removes its temporary folder, at the program's end.
void Globals_RemoveInstanceFolder();
// The four INI names and G_IniFile. After Globals_InitFolders.
void Globals_InitIniFiles();
// The start-up step after the program-wide helpers; it has nothing to do.
void Globals_StartupNoop();
void Globals_SaveLastFolders();
// At the end: the last folders, then G_IniFile is freed.
void Globals_Finalize();
// The handler of errors nothing else handled: appends to the error log (a log that cannot be
// written is passed over) and tells the user; the program goes on. A fault of a file or of the
// system is no program fault: its own words are shown, without asking for a report, and not logged.
void Globals_LogException(QObject* Sender, const std::exception& Error);
// A damaged or unreadable file, a full disk or a refused write, too little memory.
bool Globals_IsFileOrSystemFault(const std::exception& Error);

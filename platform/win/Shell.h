#pragma once
// The desktop shell as the program asks for it: special folders, opening documents and folders,
// file operations, the dropped-files list on the clipboard, drives and the menu font. Linux forms:
// XDG folders, the desktop's default applications, mount points, the clipboard's URI lists.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QWidget;

// Special folder ids, numbered as the shell numbers them.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_PROFILE = 0x0028;
// Path of a special folder without a trailing separator; empty when there is none.
QString Shell_SpecialFolderPath(int FolderId);

// Opens a file, folder or web address with the desktop's default application ("open"), or a
// folder in the file manager ("explore"). False when the desktop refused.
bool Shell_Execute(const QString& Verb, const QString& Target);

// The display mode cannot be switched here: always false.
bool Shell_ChangeDisplayMode(int Width, int Height);

// Face name of the font the desktop uses in menus.
QString Shell_MenuFontName();

// Drive kinds, numbered as the system numbers them.
constexpr int DRIVE_REMOVABLE = 2;
constexpr int DRIVE_FIXED = 3;
constexpr int DRIVE_REMOTE = 4;
constexpr int DRIVE_CDROM = 5;
constexpr int DRIVE_RAMDISK = 6;
// Mount points of that kind, sorted; the root folder "/" counts as fixed.
QStringList Shell_DriveRoots(int DriveType);

// File operations. From is a list of names, each ended by a NUL, the list by one more NUL.
constexpr int FO_MOVE = 1;
constexpr int FO_COPY = 2;
constexpr int FO_DELETE = 3;
constexpr int FOF_SILENT = 0x0004;
constexpr int FOF_NOCONFIRMATION = 0x0010;
constexpr int FOF_ALLOWUNDO = 0x0040;
constexpr int FOF_NOERRORUI = 0x0400;
struct SHFILEOPSTRUCT {
  QWidget* hwnd = nullptr;
  int wFunc = 0;
  QString pFrom;
  QString pTo;  // the target folder of a move or copy
  int fFlags = 0;
  QString lpszProgressTitle;
};
// 0 when every name was handled. Deleting without FOF_ALLOWUNDO deletes for good (folders with
// their content); with it, names go to the trash. Only absolute names are touched. A move or copy
// onto an existing name asks "Confirm File Replace" (Yes/No) unless FOF_NOCONFIRMATION is set.
int SHFileOperation(const SHFILEOPSTRUCT& Op);
// Splits a NUL-separated list ended by two NULs.
QStringList Shell_SplitNameList(const QString& List);

// The dropped-files list of the clipboard in the shell's memory layout: a 20-byte header (offset
// of the names = 20, drop point 0, 0, non-client flag 0, wide flag), then the names, each ended by
// a NUL, and one more NUL. Names are UTF-8 (wide flag 0) or UTF-16 (wide flag 1).
QByteArray DropFiles_Build(const QStringList& Names);
// Bounds-checked; an empty list for a block that does not hold the layout.
QStringList DropFiles_Parse(const QByteArray& Block);
// The clipboard's file list, carried as the desktop's URI list. False when there is no clipboard.
// Cut marks the files to be moved by the paste, in the form the desktop's file managers use.
bool Clipboard_SetFileDrop(const QByteArray& Block, bool Cut = false);
// Whether the clipboard's file list was cut (to be moved) rather than copied.
bool Clipboard_FileDropIsCut();
// Empty when the clipboard holds no local files.
QByteArray Clipboard_GetFileDrop();

#pragma once
// Small shared routines: shell calls, clipboard file lists, shell file operations, file and
// folder queries, text helpers, the natural order of file names, colours and units.
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>

#include "platform/vcl/Types.h"

class QWidget;
class TStringList;
class TextFile;

// Shell and display.
void ShellOpen(const QString& Target);
void ShellExplore(const QString& Folder);
// The display cannot be switched here: false.
bool SwitchTo800x600();
void Utils_GetMenuFontName(QString& Name);
QString Utils_GetMenuFontName();
// Path of a special folder (CSIDL_... of platform/win/Shell.h) with a trailing separator; empty
// when there is none.
QString GetSpecialFolder(int FolderId);
// Mount points of the drive kind (DRIVE_... of platform/win/Shell.h), with a trailing separator
// when WithRoot is set.
void Utils_ListDrivesOfType(TStringList& List, int DriveType, bool WithRoot);

// Shell file operations on lists of names, each ended by a NUL, the list by one more NUL.
int MoveFilesTo(const QString& Files, const QString& Target);
int CopyFilesTo(const QString& Files, const QString& Target);
// For good, without asking; one name or a list.
void DeleteFilesSilently(const QString& Names);
QString Utils_ExistingFilesToShellList(const TStringList& List);

// Clipboard file lists.
void GetClipboardFiles(TStringList* List);
bool SetClipboardFiles(const TStringList* List, bool Cut = false);
// Whether the clipboard's files were cut, so that a paste moves them.
bool ClipboardFilesAreCut();

// Files, folders and paths. Paths use "/"; IncludeBackslash adds the path separator.
QString IncludeBackslash(const QString& Path);
// Joins settings section names: adds the registry's "\" (see Path_Join).
QString Path_IncludeBackslash(const QString& Path);
QString RightChars(const QString& Text, int N);
int Utils_CompareFolders(const QString& A, const QString& B);
QString Utils_ParentFolder(const QString& Folder);
QString Utils_GetExactPathName(const QString& Name);
// Last-write time; the current date and time when the file is not found.
QDateTime GetFileDate(const QString& Name);
// Size in bytes; 0 when the file is not found.
int64_t GetFileSize(const QString& Name);
bool Utils_IsShortPath(const QString& Path);
QString Utils_FirstFileWithExtension(const QString& Folder, const QString& Mask, const QStringList& Extensions);
void Utils_ListFilesWithExtensions(TStringList& List, const QString& Folder, const QString& Mask, int SortMode,
                                   const QStringList& Extensions);
// The text-file routines raise EInOutError.
void Utils_RewriteTextFile(TextFile& F, const QString& Name);
void Utils_ResetTextFile(TextFile& F, const QString& Name);
void Utils_CloseTextFile(TextFile& F);

// Texts and lists.
bool Utils_TextInList(const QString& Text, const QStringList& Entries);
void Utils_SplitString(const QString& Text, const QString& Separator, TStringList& List);
QString Utils_SpacesToUnderscores(const QString& Text);
QString Utils_SafeFileName(const QString& Text);
// "#RRGGBB" of a colour 0x00BBGGRR.
QString ColorToHtml(TColor Color);
// 0: case-insensitive text order; 1: natural order of file names, extensions ignored.
void SortStrings(TStringList& List, int SortMode);
int NaturalCompareFileNames(const QString& A, const QString& B, bool IgnoreExtensions);
void Utils_SwapIntegers(int32_t& A, int32_t& B);

// Controls.
void Utils_CenterLabel(QWidget* Label, bool Vertically);
bool Utils_PanelHasVisibleControl(QWidget* Panel);

// Units; a Dpi below 1 counts as 1 in the conversions from pixels.
float Utils_PixelsToMm(int32_t Pixels, int32_t Dpi);
float Utils_PixelsToCm(int32_t Pixels, int32_t Dpi);
float Utils_PixelsToInches(int32_t Pixels, int32_t Dpi);
int32_t Utils_MmToPixels(int32_t Dpi, double Mm);
int32_t Utils_CmToPixels(int32_t Dpi, double Cm);
int32_t Utils_InchesToPixels(int32_t Dpi, double Inches);

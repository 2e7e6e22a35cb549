#pragma once
// File and date routines of the thumbnails browser: path helpers, the read-only attribute, the
// pictures of a folder, the recycle bin, and EXIF date texts read through the user's locale.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>

#include "platform/vcl/DateTime.h"

class TStringList;

QString ThumbsShell_IncludeBackslash(const QString& Path);
// The first of name, name_1, name_2, ... (before the extension) that names no existing file.
QString ThumbsShell_UniqueFileName(const QString& FileName);
// Gives the owner write permission back; false when the file was not read-only or the change failed.
bool ThumbsShell_ClearReadOnly(const QString& FileName);
bool ThumbsShell_DateYearAtLeast(int32_t MinYear, TDateTime Date);
// Last-write time; 0.0 when nothing of that name exists.
TDateTime ThumbsShell_FileDate(const QString& FileName);
// Appends Folder + name for every file of Folder with a browsable extension; sub-folders are not
// entered. Nothing when Folder does not exist.
void ThumbsShell_ListPictureFiles(TStringList& List, const QString& Folder);
// The existing files of List, last first, each ended by a NUL, the text by two more NULs.
QString ThumbsShell_BuildFileList(const TStringList& List);
// Sends the files of a list as built above to the trash without asking; 0 on success.
int32_t ThumbsShell_SendToRecycleBin(const QString& FileList);

// The twelve date patterns (1-based numbers below) with "/" for the locale's date separator:
// 1 yyyy/mm/dd, 2 yy/mm/dd, 3 yyyy/m/d, 4 yy/m/d, 5 dd/mm/yyyy, 6 dd/mm/yy, 7 d/m/yyyy, 8 d/m/yy,
// 9 mm/dd/yyyy, 10 mm/dd/yy, 11 m/d/yyyy, 12 m/d/yy.
const QStringList& ThumbsShell_DatePatterns();
// The pattern number of a short date format (any letter case); 0 when it is none of the twelve.
int32_t ThumbsShell_PatternNumber(const QString& Format);

// An EXIF date text ("yyyy:mm:dd hh:nn:ss") as a date-time; -1.0 when empty or not convertible,
// 0.0 for an all-zero date. Raises EConvertError when the year part is not a number.
TDateTime ThumbsShell_ParseExifDate(const QString& Text);
QString ThumbsShell_NormalizeExifDate(const QString& Text);
QString ThumbsShell_ToLocalDateOrder(const QString& Text);
// 1 (yyyy/mm/dd), 5 (dd/mm/yyyy) or 9 (mm/dd/yyyy) by the place of the first date separator.
int32_t ThumbsShell_DetectDateFormat(const QString& Text);
QString ThumbsShell_DayOfDateText(const QString& Text);
QString ThumbsShell_MonthOfDateText(const QString& Text);
QString ThumbsShell_YearOfDateText(const QString& Text);
// Year, month, day and the time part (from character 11, with its blank) by pattern 1, 5 or 9;
// other patterns give 1899, 12, 30.
void ThumbsShell_SplitDateText(const QString& Text, int32_t Pattern, QString& Year, QString& Month, QString& Day,
                               QString& Time);
// Text in the part order of TargetPattern; Text itself for a target outside 1..12.
QString ThumbsShell_ReorderDateText(const QString& Text, int32_t SourcePattern, int32_t TargetPattern);
// 1-based position of the first blank within the first Length characters; -1 when none.
int32_t ThumbsShell_FirstBlankPos(const QString& Text, int32_t Length);

/*
 * Supplies the thumbnails browser with file operations and turns EXIF date texts into date-times.
 * A date text passes through ThumbsShell_NormalizeExifDate, which puts in the locale's separators,
 * then ThumbsShell_ToLocalDateOrder, which detects, splits and reorders its parts, and is then
 * converted by the locale's rules. The steps work on fixed character positions, so the order
 * matters: only a normalised text has its ten-character date and its blank where the later steps
 * look. All of them read the global FormatSettings, which must not change in between. For
 * deletion, ThumbsShell_BuildFileList makes the text that ThumbsShell_SendToRecycleBin takes.
 */
#include "KG_Comps/ThumbsBrowser_shell.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include "KG_Comps/ThumbsBrowser_Const.h"
#include "KG_Comps/Thumbsbrowser_utils.h"
#include "base/Utils.h"
#include "platform/vcl/FileNames.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/StrConv.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Shell.h"

namespace {

// Day zero of TDateTime, written year first so that ThumbsShell_DetectDateFormat reads it as
// pattern 1, like a normalised EXIF date.
QString ZeroDate() {
  const QChar sep = FormatSettings().DateSeparator;
  return QStringLiteral("1899") + sep + QStringLiteral("12") + sep + QStringLiteral("30");
}

bool IsDateTimeSeparator(QChar c) {
  return c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('/') || c == QLatin1Char(':');
}

}  // namespace

QString ThumbsShell_IncludeBackslash(const QString& Path) { return IncludeBackslash(Path); }

QString ThumbsShell_UniqueFileName(const QString& FileName) {
  const QString ext = ExtractFileExt(FileName);
  const QString base = FileName.left(FileName.size() - ext.size());
  QString name = FileName;
  // If a.jpg and a_1.jpg exist the result is a_2.jpg. The name is not reserved, so another program
  // can still take it before the caller creates the file.
  for (int n = 1; FileRoad_Exists(name); ++n) name = base + QLatin1Char('_') + QString::number(n) + ext;
  return name;
}

bool ThumbsShell_ClearReadOnly(const QString& FileName) {
  const QFileInfo info(FileName);
  if (!info.exists()) return false;
  const QFileDevice::Permissions p = info.permissions();
  if (p & QFileDevice::WriteOwner) return false;
  return QFile::setPermissions(FileName, p | QFileDevice::WriteOwner | QFileDevice::WriteUser);
}

// The first test turns away the -1.0 that ThumbsShell_ParseExifDate returns for a failure, which
// would otherwise count as a date in 1899.
bool ThumbsShell_DateYearAtLeast(int32_t MinYear, TDateTime Date) { return Date >= 0 && YearOf(Date) >= MinYear; }

TDateTime ThumbsShell_FileDate(const QString& FileName) {
  const QFileInfo info(FileName);
  return info.exists() ? DateTimeFromQt(info.lastModified()) : 0.0;
}

void ThumbsShell_ListPictureFiles(TStringList& List, const QString& Folder) {
  if (Folder.isEmpty() || !FileRoad_IsFolder(Folder)) return;
  const QString prefix = ThumbsShell_IncludeBackslash(Folder);
  // Listings come sorted by name: the file system's own order means nothing here.
  for (const TFolderEntry& e : FileRoad_List(Folder, flFiles | flHidden))
    if (ThumbsUtils_InList(ExtractFileExt(e.Name), ThumbsBrowser_BrowsableExtensions)) List.Add(prefix + e.Name);
}

QString ThumbsShell_BuildFileList(const TStringList& List) {
  QString text;
  for (int i = List.Count() - 1; i >= 0; --i)
    if (QFileInfo(List.Strings(i)).isFile()) text += List.Strings(i) + QChar(0);
  // With no existing file the text is still two NULs, not empty.
  return text + QChar(0) + QChar(0);
}

int32_t ThumbsShell_SendToRecycleBin(const QString& FileList) {
  SHFILEOPSTRUCT op;
  op.wFunc = FO_DELETE;
  op.pFrom = FileList;
  // FOF_ALLOWUNDO is what makes FO_DELETE move the files to the bin instead of erasing them.
  op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
  op.lpszProgressTitle = QStringLiteral("Send Files To Recycle Bin");
  return SHFileOperation(op);
}

const QStringList& ThumbsShell_DatePatterns() {
  // The order is part of the contract: a pattern's number is its index plus 1, and
  // ThumbsShell_ReorderDateText takes 1 to 4 as year first, 5 to 8 as day first and 9 to 12 as
  // month first.
  static const QStringList patterns = {
      QStringLiteral("yyyy/mm/dd"), QStringLiteral("yy/mm/dd"),   QStringLiteral("yyyy/m/d"),
      QStringLiteral("yy/m/d"),     QStringLiteral("dd/mm/yyyy"), QStringLiteral("dd/mm/yy"),
      QStringLiteral("d/m/yyyy"),   QStringLiteral("d/m/yy"),     QStringLiteral("mm/dd/yyyy"),
      QStringLiteral("mm/dd/yy"),   QStringLiteral("m/d/yyyy"),   QStringLiteral("m/d/yy")};
  return patterns;
}

int32_t ThumbsShell_PatternNumber(const QString& Format) {
  QString f = Format;
  // With "." as separator, "dd.mm.yyyy" becomes "dd/mm/yyyy" and gives 5.
  f.replace(FormatSettings().DateSeparator, QLatin1Char('/'));
  const QStringList& patterns = ThumbsShell_DatePatterns();
  for (int i = 0; i < patterns.size(); ++i)
    if (QString::compare(patterns[i], f, Qt::CaseInsensitive) == 0) return i + 1;
  return 0;
}

int32_t ThumbsShell_DetectDateFormat(const QString& Text) {
  const int p = int(Text.indexOf(FormatSettings().DateSeparator)) + 1;
  // A separator in third place means that two digits lead. "12/25/2004" is then month first, as 25
  // cannot be a month, while the ambiguous "05/06/2004" counts as day first. A text without a
  // separator falls under pattern 1.
  if (p != 3) return 1;
  int32_t n = 0;
  if (TryStrToInt(Text.mid(3, 2), n) && n > 12) return 9;
  return 5;
}

void ThumbsShell_SplitDateText(const QString& Text, int32_t Pattern, QString& Year, QString& Month, QString& Day,
                               QString& Time) {
  // Keeps the blank in front of the time, so ThumbsShell_ReorderDateText can append it directly to
  // the date.
  Time = Text.size() >= 11 ? Text.mid(10) : QString();
  Year = QStringLiteral("1899");
  Month = QStringLiteral("12");
  Day = QStringLiteral("30");
  switch (Pattern) {
    case 1:
      Year = Text.mid(0, 4);
      Month = Text.mid(5, 2);
      Day = Text.mid(8, 2);
      break;
    case 5:
      Year = Text.mid(6, 4);
      Month = Text.mid(3, 2);
      Day = Text.mid(0, 2);
      break;
    case 9:
      Year = Text.mid(6, 4);
      Month = Text.mid(0, 2);
      Day = Text.mid(3, 2);
      break;
    default: break;
  }
}

QString ThumbsShell_DayOfDateText(const QString& Text) {
  QString y, m, d, t;
  ThumbsShell_SplitDateText(Text, ThumbsShell_DetectDateFormat(Text), y, m, d, t);
  return d;
}

QString ThumbsShell_MonthOfDateText(const QString& Text) {
  QString y, m, d, t;
  ThumbsShell_SplitDateText(Text, ThumbsShell_DetectDateFormat(Text), y, m, d, t);
  return m;
}

QString ThumbsShell_YearOfDateText(const QString& Text) {
  QString y, m, d, t;
  ThumbsShell_SplitDateText(Text, ThumbsShell_DetectDateFormat(Text), y, m, d, t);
  return y;
}

QString ThumbsShell_ReorderDateText(const QString& Text, int32_t SourcePattern, int32_t TargetPattern) {
  if (TargetPattern < 1 || TargetPattern > 12) return Text;
  QString y, m, d, t;
  ThumbsShell_SplitDateText(Text, SourcePattern, y, m, d, t);
  const QChar sep = FormatSettings().DateSeparator;
  // Only the order changes, not the width of the parts: a target with a two-digit year still gets
  // the year as it was split.
  if (TargetPattern >= 5 && TargetPattern <= 8) return d + sep + m + sep + y + t;
  if (TargetPattern >= 9) return m + sep + d + sep + y + t;
  return y + sep + m + sep + d + t;
}

QString ThumbsShell_ToLocalDateOrder(const QString& Text) {
  const int32_t detected = ThumbsShell_DetectDateFormat(Text);
  const QString& local = FormatSettings().ShortDateFormat;
  if (ThumbsShell_PatternNumber(local) == detected) return Text;
  // A local format outside the twelve patterns has number 0, and the text then comes back
  // unchanged.
  return ThumbsShell_ReorderDateText(Text, detected, ThumbsShell_PatternNumber(local));
}

int32_t ThumbsShell_FirstBlankPos(const QString& Text, int32_t Length) {
  const int32_t n = std::min<int32_t>(Length, int32_t(Text.size()));
  for (int32_t i = 0; i < n; ++i)
    if (Text[i] == QLatin1Char(' ')) return i + 1;
  return -1;
}

QString ThumbsShell_NormalizeExifDate(const QString& Text) {
  // Taken before the text can be replaced, so the search for the blank below is limited by the
  // original length.
  const int32_t lengthOnEntry = int32_t(Text.size());
  QString s = Text;
  if (s.size() < 10) s = ZeroDate();
  // The blank must be the eleventh character; a date without a time has none there and becomes the
  // zero date as well.
  if (ThumbsShell_FirstBlankPos(s, lengthOnEntry) != 11) s = ZeroDate();
  const TFormatSettings& fs = FormatSettings();
  for (int i = 0; i < s.size(); ++i) {
    if (!IsDateTimeSeparator(s[i])) continue;
    // Index 10, the blank between date and time, is left alone. "2004:05:06 07:08:09" becomes
    // "2004/05/06 07:08:09" with "/" and ":" as the locale's separators.
    if (i < 10) s[i] = fs.DateSeparator;
    else if (i >= 11) s[i] = fs.TimeSeparator;
  }
  if (ThumbsShell_DayOfDateText(s) == QLatin1String("00") || ThumbsShell_MonthOfDateText(s) == QLatin1String("00") ||
      StrToInt(ThumbsShell_YearOfDateText(s)) == 0)
    s = ZeroDate();
  return s;
}

TDateTime ThumbsShell_ParseExifDate(const QString& Text) {
  if (Text.isEmpty()) return -1.0;
  const QString s = ThumbsShell_ToLocalDateOrder(ThumbsShell_NormalizeExifDate(Text));
  TDateTime v = -1.0;
  // Only eight characters of time are taken, so anything after the seconds is dropped before the
  // conversion.
  if (!TryStrToDateTime(s.left(10) + QLatin1Char(' ') + s.mid(11, 8), v)) return -1.0;
  return v;
}

/*
 * Wraps shell, clipboard, folder and text-file calls of the platform layer in free functions, and
 * adds text, sorting, layout and unit helpers. The functions keep no state between calls. The two
 * extension searches list a folder through FolderEntries and filter it with Utils_TextInList; the
 * one that fills a list then orders it with SortStrings, whose mode 1 relies on
 * NaturalCompareFileNames. Names for the shell file operations travel as one NUL-separated text,
 * which Utils_ExistingFilesToShellList can build.
 */
#include "base/Utils.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QWidget>

#include "platform/vcl/FileNames.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/TextFile.h"
#include "platform/win/Shell.h"

namespace {

int Sign(qint64 v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Entries of a folder over all attributes, in name order (the file system gives no order); Mask is
// a Windows wildcard: "*.*" matches every name, letter case is ignored.
QStringList FolderEntries(const QString& Folder, const QString& Mask) {
  QStringList out;
  // On Windows "*.*" also matches names without a dot, so it becomes an empty pattern list,
  // meaning no filter, instead of being passed on as a pattern.
  const QStringList patterns =
      Mask == QLatin1String("*.*") || Mask == QLatin1String("*") ? QStringList() : QStringList{Mask};
  for (const TFolderEntry& e : FileRoad_List(Folder, flFiles | flFolders | flOther | flHidden, patterns)) out << e.Name;
  return out;
}

float PixelsTo(int32_t Pixels, int32_t Dpi, long double Factor) {
  return float((long double)Pixels / (long double)std::max(Dpi, 1) * Factor);
}

// The inverse of PixelsTo: 50.8 mm / 25.4 * 300 dpi = 600 pixels. Dpi is only a multiplier here,
// so it needs no lower limit; 0 gives 0.
int32_t ToPixels(int32_t Dpi, double Value, long double Divisor) {
  return int32_t(Round((long double)Value / Divisor * (long double)Dpi));
}

// Files is passed on unchanged, so the caller must already have put in the NULs that end each name
// and the list.
int ShellFileOperation(int Function, const QString& Files, const QString& Target, const QString& Title) {
  SHFILEOPSTRUCT op;
  op.wFunc = Function;
  op.pFrom = Files;
  op.pTo = Target;
  op.lpszProgressTitle = Title;
  return SHFileOperation(op);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void ShellOpen(const QString& Target) { Shell_Execute(QStringLiteral("open"), Target); }

void ShellExplore(const QString& Folder) { Shell_Execute(QStringLiteral("explore"), Folder); }

bool SwitchTo800x600() { return Shell_ChangeDisplayMode(800, 600); }

void Utils_GetMenuFontName(QString& Name) { Name = Shell_MenuFontName().left(32); }

QString Utils_GetMenuFontName() {
  QString name;
  Utils_GetMenuFontName(name);
  return name;
}

QString GetSpecialFolder(int FolderId) { return IncludeBackslash(Shell_SpecialFolderPath(FolderId)); }

void Utils_ListDrivesOfType(TStringList& List, int DriveType, bool WithRoot) {
  List.Clear();
  for (QString root : Shell_DriveRoots(DriveType)) {
    // Without WithRoot a trailing "/" is cut, but the root "/" itself is kept, as cutting it would
    // leave an empty name.
    if (WithRoot)
      root = IncludeBackslash(root);
    else if (root.size() > 1 && root.endsWith(QLatin1Char('/')))
      root.chop(1);
    List.Add(root);
  }
}

int MoveFilesTo(const QString& Files, const QString& Target) {
  return ShellFileOperation(FO_MOVE, Files, Target, QStringLiteral("Move Files To ") + Target);
}

int CopyFilesTo(const QString& Files, const QString& Target) {
  return ShellFileOperation(FO_COPY, Files, Target, QStringLiteral("Copy Files To ") + Target);
}

void DeleteFilesSilently(const QString& Names) {
  if (Names.isEmpty()) return;
  SHFILEOPSTRUCT op;
  op.wFunc = FO_DELETE;
  // The added NULs complete a single plain name; a list that already has its closing NULs just
  // gets more of them.
  op.pFrom = Names + QChar(0) + QChar(0);
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  SHFileOperation(op);
}

QString Utils_ExistingFilesToShellList(const TStringList& List) {
  QString out;
  // Runs from the last entry to the first, so the names come out in reverse order. Folders and
  // names that no longer exist are left out; if none remain, the result is still the two closing
  // NULs, not an empty text.
  for (int i = List.Count() - 1; i >= 0; --i)
    if (QFileInfo(List.Strings(i)).isFile()) out += List.Strings(i) + QChar(0);
  return out + QChar(0) + QChar(0);
}

void GetClipboardFiles(TStringList* List) {
  if (!List) return;
  // Cleared first, so a clipboard without files leaves an empty list and not the earlier names.
  List->Clear();
  for (const QString& n : DropFiles_Parse(Clipboard_GetFileDrop())) List->Add(n);
}

bool ClipboardFilesAreCut() { return Clipboard_FileDropIsCut(); }

bool SetClipboardFiles(const TStringList* List, bool Cut) {
  // A null or empty list leaves the clipboard as it was.
  if (!List || List->Count() == 0) return false;
  QStringList names;
  for (int i = 0; i < List->Count(); ++i) names << List->Strings(i);
  return Clipboard_SetFileDrop(DropFiles_Build(names), Cut);
}

// ---------------------------------------------------------------------------------------------
QString IncludeBackslash(const QString& Path) {
  // An empty path stays empty: adding "/" would turn "no folder" into the root folder.
  // GetSpecialFolder relies on this.
  if (Path.isEmpty() || Path.endsWith(QLatin1Char('/'))) return Path;
  return Path + QLatin1Char('/');
}

QString Path_IncludeBackslash(const QString& Path) {
  if (Path.isEmpty() || Path.endsWith(QLatin1Char('\\'))) return Path;
  return Path + QLatin1Char('\\');
}

// QString::right returns the whole text for a negative count, hence the test for N.
QString RightChars(const QString& Text, int N) { return N <= 0 ? QString() : Text.right(N); }

// Both sides get a trailing separator first, so "/a/b" and "/A/b/" compare as equal.
int Utils_CompareFolders(const QString& A, const QString& B) {
  return QString::compare(IncludeBackslash(A), IncludeBackslash(B), Qt::CaseInsensitive);
}

QString Utils_ParentFolder(const QString& Folder) {
  // The ".." is resolved in the text of the path, so "/a/b" gives "/a" without following symbolic
  // links; a relative folder is first completed from the current directory.
  return QDir::cleanPath(QFileInfo(Folder + QStringLiteral("/..")).absoluteFilePath());
}

// Rebuilds the path part by part from the root. If the disc holds "/data/Pics", "/Data/pics/x"
// becomes "/data/Pics/x", with x itself corrected only if an entry matches it.
QString Utils_GetExactPathName(const QString& Name) {
  // The file system here tells letter case apart, so a part that is not there as written is
  // looked up without regard to case; when no entry matches, the rest stays as written.
  const QString full = FileName_Absolute(Name);
  const QStringList parts = full.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString path;
  bool found = true;
  for (const QString& part : parts) {
    QString actual = part;
    if (found) {
      const QString parent = path.isEmpty() ? QStringLiteral("/") : path;
      // The folder is listed only when the exact spelling fails. If several entries differ only in
      // letter case, the first one listed is taken.
      if (!FileRoad_Exists(parent + QLatin1Char('/') + part)) {
        found = false;
        for (const TFolderEntry& e : FileRoad_List(parent, flFiles | flFolders | flOther | flHidden)) {
          if (QString::compare(e.Name, part, Qt::CaseInsensitive) == 0) {
            actual = e.Name;
            found = true;
            break;
          }
        }
      }
    }
    path += QLatin1Char('/') + actual;
  }
  // The root has no parts, so the loop leaves path empty for it.
  return path.isEmpty() ? QStringLiteral("/") : path;
}

QDateTime GetFileDate(const QString& Name) {
  const QFileInfo info(Name);
  return info.exists() ? info.lastModified() : QDateTime::currentDateTime();
}

int64_t GetFileSize(const QString& Name) {
  const QFileInfo info(Name);
  return info.isFile() ? info.size() : 0;
}

bool Utils_IsShortPath(const QString& Path) { return Path.size() < 4; }

QString Utils_FirstFileWithExtension(const QString& Folder, const QString& Mask, const QStringList& Extensions) {
  if (Folder.isEmpty() || !FileRoad_IsFolder(Folder)) return QString();
  // Subfolders are listed too, so a folder whose name ends in a wanted extension also counts.
  // Extensions must be written as ExtractFileExt returns them; letter case does not matter.
  for (const QString& n : FolderEntries(Folder, Mask))
    if (Utils_TextInList(ExtractFileExt(n), Extensions)) return IncludeBackslash(Folder) + n;
  return QString();
}

void Utils_ListFilesWithExtensions(TStringList& List, const QString& Folder, const QString& Mask, int SortMode,
                                   const QStringList& Extensions) {
  // Returns before Clear, so for a missing folder the list keeps what it held.
  if (Folder.isEmpty() || !FileRoad_IsFolder(Folder)) return;
  List.Clear();
  for (const QString& n : FolderEntries(Folder, Mask))
    if (Utils_TextInList(ExtractFileExt(n), Extensions)) List.Add(IncludeBackslash(Folder) + n);
  SortStrings(List, SortMode);
}

void Utils_RewriteTextFile(TextFile& F, const QString& Name) { F.Rewrite(Name); }

void Utils_ResetTextFile(TextFile& F, const QString& Name) {
  // Reset needs an existing file, so a missing one is first created empty and closed; reading then
  // meets the end of the file at once.
  if (!FileRoad_Exists(Name)) {
    F.Rewrite(Name);
    F.Close();
  }
  F.Reset(Name);
}

void Utils_CloseTextFile(TextFile& F) { F.Close(); }

// ---------------------------------------------------------------------------------------------
bool Utils_TextInList(const QString& Text, const QStringList& Entries) {
  // Blanks around either side are ignored. An empty Text matches only a blank entry, which is how
  // a file without an extension can be accepted.
  const QString t = Text.trimmed();
  for (const QString& e : Entries)
    if (QString::compare(t, e.trimmed(), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// With ";" the text "a;b;;c" gives "a", "b" and ";c". The remainder is added in every case, so an
// empty Text yields one empty entry and "a;" yields "a" and an empty one.
void Utils_SplitString(const QString& Text, const QString& Separator, TStringList& List) {
  List.Clear();
  QString rest = Text;
  // A separator at the very start of the rest ends the splitting.
  for (int p = rest.indexOf(Separator); !Separator.isEmpty() && p > 0; p = rest.indexOf(Separator)) {
    List.Add(rest.left(p));
    rest = rest.mid(p + Separator.size());
  }
  List.Add(rest);
}

QString Utils_SpacesToUnderscores(const QString& Text) {
  QString out = Text;
  return out.replace(QLatin1Char(' '), QLatin1Char('_'));
}

// Separators are replaced as well, so Text must be a bare name: a whole path would collapse into
// one.
QString Utils_SafeFileName(const QString& Text) {
  QString out = Text;
  for (QChar& c : out)
    if (QStringLiteral("\\/:*?\"<>|").contains(c)) c = QLatin1Char('_');
  return out;
}

// Red is the lowest byte of the colour: 0x000080FF gives "#FF8000". The width of 2 keeps leading
// zeros.
QString ColorToHtml(TColor Color) {
  return QStringLiteral("#%1%2%3")
      .arg(GetRValue(Color), 2, 16, QLatin1Char('0'))
      .arg(GetGValue(Color), 2, 16, QLatin1Char('0'))
      .arg(GetBValue(Color), 2, 16, QLatin1Char('0'))
      .toUpper();
}

void SortStrings(TStringList& List, int SortMode) {
  // Any sort that gives the same order serves: large folders make an exchange sort too slow.
  List.CustomSort([SortMode](TStringList& l, int a, int b) {
    // Any mode other than 1 falls through to plain text order.
    if (SortMode == 1) return NaturalCompareFileNames(l.Strings(a), l.Strings(b), true);
    return QString::compare(l.Strings(a), l.Strings(b), Qt::CaseInsensitive);
  });
}

// Walks both names together, comparing digit runs as numbers and other characters singly: "img2"
// comes before "img10" because its run is shorter. Leading zeros count towards the length, so
// "img007" comes after "img10". The result is -1, 0 or 1.
int NaturalCompareFileNames(const QString& A, const QString& B, bool IgnoreExtensions) {
  QString a = A;
  QString b = B;
  QString ea, eb;
  if (IgnoreExtensions) {
    ea = ExtractFileExt(a);
    eb = ExtractFileExt(b);
    a.chop(ea.size());
    b.chop(eb.size());
  }
  a = a.toLower();
  b = b.toLower();
  auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
  auto digitRun = [&](const QString& s, int at) {
    int end = at;
    while (end < s.size() && isDigit(s[end])) ++end;
    return end - at;
  };
  int r = 0;
  if (a != b && !a.isEmpty() && !b.isEmpty()) {
    int i = 0;
    int j = 0;
    while (r == 0 && i < a.size() && j < b.size()) {
      const int la = digitRun(a, i);
      // A number is compared only with a number; a digit facing another character falls to the
      // code comparison below.
      const int lb = la > 0 ? digitRun(b, j) : 0;
      if (la > 0 && lb > 0) {
        // Runs of equal length compare digit by digit, which orders them by value without limit.
        r = la == lb ? Sign(QStringView(a).mid(i, la).compare(QStringView(b).mid(j, lb))) : Sign(la - lb);
        i += la;
        j += lb;
      } else {
        r = Sign(int(a[i].unicode()) - int(b[j].unicode()));
        ++i;
        ++j;
      }
    }
  }
  // Reached undecided when one name begins with the other, or when their numbers and characters
  // all match; the shorter goes first, so "img" precedes "img1".
  if (r == 0) r = Sign(qint64(a.size()) - qint64(b.size()));
  // Extensions only break a tie, here with letter case: "a.JPG" and "a.jpg" are not equal, though
  // "A.jpg" and "a.jpg" are.
  if (r == 0 && IgnoreExtensions) r = Sign(QString::compare(ea, eb, Qt::CaseSensitive));
  return r;
}

void Utils_SwapIntegers(int32_t& A, int32_t& B) { std::swap(A, B); }

// ---------------------------------------------------------------------------------------------
void Utils_CenterLabel(QWidget* Label, bool Vertically) {
  // The position is relative to the parent, so a label without one stays put. A label larger than
  // its parent gets a negative offset: (100 - 140) / 2 = -20.
  if (!Label || !Label->parentWidget()) return;
  const QWidget* parent = Label->parentWidget();
  if (Vertically)
    Label->move(Label->x(), (parent->height() - Label->height()) / 2);
  else
    Label->move((parent->width() - Label->width()) / 2, Label->y());
}

bool Utils_PanelHasVisibleControl(QWidget* Panel) {
  if (!Panel || !Panel->parentWidget()) return false;
  for (const QObject* child : Panel->children()) {
    const auto* w = qobject_cast<const QWidget*>(child);
    // isVisibleTo asks whether the child would show if Panel did, so the answer holds even while
    // the panel is hidden. Child windows such as dialogs are not counted, and only direct children
    // are examined.
    if (w && !w->isWindow() && w->isVisibleTo(Panel)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
float Utils_PixelsToMm(int32_t Pixels, int32_t Dpi) { return PixelsTo(Pixels, Dpi, 25.4L); }
float Utils_PixelsToCm(int32_t Pixels, int32_t Dpi) { return PixelsTo(Pixels, Dpi, 2.54L); }
float Utils_PixelsToInches(int32_t Pixels, int32_t Dpi) { return PixelsTo(Pixels, Dpi, 1.0L); }
// The conversions to pixels take Dpi first, the reverse of those above; swapped arguments would
// still compile.
int32_t Utils_MmToPixels(int32_t Dpi, double Mm) { return ToPixels(Dpi, Mm, 25.4L); }
int32_t Utils_CmToPixels(int32_t Dpi, double Cm) { return ToPixels(Dpi, Cm, 2.54L); }
int32_t Utils_InchesToPixels(int32_t Dpi, double Inches) { return ToPixels(Dpi, Inches, 1.0L); }

/*
 * Stores an album project, its picture list and settings, as a text file with one value a line,
 * and reads it back. Values are recognised by position alone, so SaveWebProject and LoadWebProject
 * must keep the same order, and a change to one needs the matching change in the other. The loader
 * uses the version numbers near the top to tell which lines an older file lacks, and replaces the
 * members only after the whole file has been read. The remaining methods look pictures up by
 * source file, compare file dates, clear the Done marks, and sort or copy picture lists.
 */
#include "production/WebAlbum_Project.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <cmath>

#include "base/Utils.h"
#include "platform/vcl/StrConv.h"
#include "platform/vcl/StringList.h"

namespace {

const QString HeaderLine = QStringLiteral("Web Project Format");
// Must agree with the major and minor numbers that SaveWebProject writes after it: the loader
// picks the layout by the numbers but compares this text to decide whether the Done marks survive.
const QString VersionLine = QStringLiteral("v. 1.5");

// One value a line: a line break inside a value would shift every line after it.
QString OneLine(const QString& S) {
  QString v = S;
  v.replace(QLatin1Char('\r'), QLatin1Char(' '));
  v.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return v;
}

class TProjectWriter {
 public:
  TStringList Lines;
  void Text(const QString& S) { Lines.Add(OneLine(S)); }
  void Int(int64_t V) { Lines.Add(QString::number(V)); }
};

// Reads the lines in order; anything missing or malformed names the file and the line.
class TProjectReader {
 public:
  TProjectReader(const TStringList& lines, const QString& fileName) : Lines(lines), FileName(fileName) {}

  // Index of the next line to read. After a read it equals the number, counted from 1, of the line
  // just taken, which is why Fail can print it directly: reading index 4 leaves 5.
  int32_t Pos = 0;

  QString Text() {
    if (Pos >= Lines.Count()) Fail(QStringLiteral("it ends early"));
    return Lines.Strings(Pos++);
  }
  void Skip() { Text(); }
  // Both limits are inclusive. Blanks around the number are accepted, but an empty line is an
  // error; only IntOr lets one pass.
  int64_t Int64(int64_t Min, int64_t Max) {
    const QString s = Text().trimmed();
    bool ok = false;
    const qlonglong v = s.toLongLong(&ok);
    if (!ok || v < Min || v > Max) Fail(QStringLiteral("'%1' is not a valid value").arg(s));
    return v;
  }
  int32_t Int() { return int32_t(Int64(INT32_MIN, INT32_MAX)); }
  // An empty line reads as Default.
  int32_t IntOr(int32_t Default) {
    // Only a line that exists and is blank gives the default; at the end of the file Int is called
    // and fails.
    if (Pos < Lines.Count() && Lines.Strings(Pos).trimmed().isEmpty()) {
      ++Pos;
      return Default;
    }
    return Int();
  }
  Byte ByteValue() { return Byte(Int64(0, 255)); }
  double Float() {
    const QString s = Text();
    double v = 0;
    if (!TryStrToFloat(s, v)) Fail(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    return v;
  }
  // A count of records of LinesEach lines that must still fit into the file.
  int32_t Count(int32_t LinesEach) {
    const int32_t n = Int();
    // Checked before the caller allocates its list, so a damaged count cannot ask for a huge one.
    // The product is taken in 64 bits to avoid overflow; 3 pictures of 26 lines need 78 lines
    // still unread.
    if (n < 0 || int64_t(n) * LinesEach > Lines.Count() - Pos)
      Fail(QStringLiteral("the count %1 does not match the file").arg(n));
    return n;
  }
  [[noreturn]] void Fail(const QString& Why) const {
    throw EWebProjectError(QStringLiteral("The web project \"%1\" is damaged (line %2: %3).")
                               .arg(QDir::toNativeSeparators(FileName))
                               .arg(Pos)
                               .arg(Why));
  }

 private:
  // Held by reference, so the list must outlive the reader.
  const TStringList& Lines;
  QString FileName;
};

}  // namespace

TWebAlbumProject::TWebAlbumProject() { SetDefaults(); }

void TWebAlbumProject::SetDefaults() { WebAlbum_SetDefaults(Settings); }

QString TWebAlbumProject::ProjectFileInAlbumFolder() const {
  // The parts are joined without a separator, so AlbumFolder has to end with one already.
  return Settings.Album.AlbumFolder + WebAlbum_FolderNameOf(Settings.Album.Title) + QStringLiteral(".wpf");
}

void TWebAlbumProject::SaveProjectInAlbumFolder() const { SaveWebProject(ProjectFileInAlbumFolder()); }

void TWebAlbumProject::SaveWebProject(const QString& FileName) const {
  TProjectWriter w;
  w.Text(HeaderLine);
  w.Text(VersionLine);
  w.Int(1);
  w.Int(5);
  w.Text(QStringLiteral("Published Pictures"));
  w.Int(int64_t(PicList.size()));
  // Each picture takes 26 lines: 3 here, 11 texts and 12 numbers. The loader's Count relies on
  // that figure, and Rotation and QuickFix stand last because older files end the record before
  // them.
  for (const TWebPicItem& p : PicList) {
    w.Int(p.Done);
    w.Text(WebAlbum_DateText(p.FileDate));
    w.Int(p.FileSize);
    for (const QString* s : {&p.FileName, &p.SourceFile, &p.SourceFolder, &p.ThumbSourceName, &p.ThumbSourceFile,
                             &p.PictureName, &p.PictureFile, &p.ThumbName, &p.ThumbFile, &p.MemoFile, &p.Title})
      w.Text(*s);
    for (const int64_t v : {int64_t(p.PictureQuality), int64_t(p.ThumbQuality), int64_t(p.MaxWidth),
                            int64_t(p.MaxHeight), int64_t(p.ThumbBoxWidth), int64_t(p.ThumbBoxHeight),
                            int64_t(p.TrueColor), int64_t(p.Dithered), int64_t(p.Width), int64_t(p.Height),
                            int64_t(p.Rotation), int64_t(p.QuickFix)})
      w.Int(v);
  }
  const TAllSettings& s = Settings;
  // Section titles are skipped unread by the loader, but each must stay, since a missing line
  // would shift all that follow.
  w.Text(QStringLiteral("Album Settings"));
  w.Text(s.Album.RootFolder);
  w.Text(s.Album.Title);
  w.Text(s.Album.AlbumFolder);
  w.Text(s.Album.Copyright);
  w.Text(QStringLiteral("Picture Settings"));
  w.Int(s.ScreenSize);
  w.Int(s.FileFormat);
  w.Text(QStringLiteral("Thumbnail Settings"));
  w.Int(s.Orientation);
  w.Int(s.ThumbSize);
  w.Text(QStringLiteral("Audio Settings"));
  w.Int(int64_t(s.Audio.Items.size()));
  for (const TWebAudioItem& a : s.Audio.Items) {
    w.Text(a.FileName);
    w.Text(a.SourceFile);
    w.Text(a.AlbumName);
    w.Text(a.AlbumFile);
  }
  const TAppearenceSettings& a = s.Appearance;
  w.Text(QStringLiteral("Appearence Settings"));
  w.Text(QStringLiteral("Page settings"));
  w.Text(a.Page.FontName);
  w.Int(a.Page.FontSize);
  w.Int(a.Page.FontColor);
  w.Int(a.Page.BackColor);
  w.Text(a.Page.TextureFile);
  w.Text(a.PresentationPicture);
  w.Text(a.PresentationText1);
  w.Text(a.PresentationText2);
  // The order follows the versions: five values in every file, seven from 1.1, one each from 1.3
  // and 1.4, two from 1.5. A new setting belongs at the end, behind a version test in the loader.
  for (const Byte v : {a.TextureMode, a.UseMemo, a.UseOriginals, a.TextureColored, a.ThumbTitles, a.ShowExif,
                       a.ThumbBorders, a.ThumbFrame, a.ThumbFrameMode, a.PictureFrame, a.PictureFrameMode,
                       a.LinkToOriginals, a.CleanUnusedFiles, a.SlideShow, a.ThumbShadow, a.PictureShadow})
    w.Int(v);
  w.Lines.SaveToFile(FileName);
}

bool TWebAlbumProject::LoadWebProject(const QString& FileName) {
  TStringList lines;
  lines.LoadFromFile(FileName);
  // False means that this is no web project at all; a file with the right header but bad content
  // throws EWebProjectError instead. Neither case touches the members.
  if (lines.Count() == 0 || lines.Strings(0) != HeaderLine) return false;
  TProjectReader r(lines, FileName);
  r.Skip();
  const QString versionText = r.Text();
  const int32_t major = r.IntOr(1);
  const int32_t minor = r.IntOr(0);
  const double version = major + minor / 10.0;
  // Among 1.x files, the two extra lines start with 1.2. For older ones a record has 24 lines, and
  // both fields keep what a new TWebPicItem holds.
  const bool hasRotation = major > 0 && minor > 1;
  r.Skip();

  // Everything goes into copies first, so that a damaged file changes nothing.
  TWebPicList pics(size_t(r.Count(hasRotation ? 26 : 24)));
  for (TWebPicItem& p : pics) {
    p.Done = r.ByteValue();
    p.FileDate = r.Float();
    p.FileSize = r.Int64(0, INT64_MAX);
    for (QString* s : {&p.FileName, &p.SourceFile, &p.SourceFolder, &p.ThumbSourceName, &p.ThumbSourceFile,
                       &p.PictureName, &p.PictureFile, &p.ThumbName, &p.ThumbFile, &p.MemoFile, &p.Title})
      *s = r.Text();
    for (int32_t* v : {&p.PictureQuality, &p.ThumbQuality, &p.MaxWidth, &p.MaxHeight, &p.ThumbBoxWidth,
                       &p.ThumbBoxHeight})
      *v = r.Int();
    p.TrueColor = r.ByteValue();
    p.Dithered = r.ByteValue();
    p.Width = r.Int();
    p.Height = r.Int();
    if (hasRotation) {
      p.Rotation = r.ByteValue();
      p.QuickFix = r.ByteValue();
    }
  }
  // Starting from the current settings means that values an older file lacks keep their present
  // state: a 1.3 file leaves SlideShow and both shadow settings as they were.
  TAllSettings s = Settings;
  r.Skip();
  s.Album.RootFolder = r.Text();
  s.Album.Title = r.Text();
  s.Album.AlbumFolder = r.Text();
  s.Album.Copyright = r.Text();
  r.Skip();
  s.ScreenSize = r.ByteValue();
  s.FileFormat = r.ByteValue();
  r.Skip();
  s.Orientation = r.ByteValue();
  s.ThumbSize = r.Int();
  r.Skip();
  s.Audio.Items.assign(size_t(r.Count(4)), TWebAudioItem());
  for (TWebAudioItem& a : s.Audio.Items) {
    a.FileName = r.Text();
    a.SourceFile = r.Text();
    a.AlbumName = r.Text();
    a.AlbumFile = r.Text();
  }
  TAppearenceSettings& a = s.Appearance;
  r.Skip();
  r.Skip();
  a.Page.FontName = r.Text();
  a.Page.FontSize = r.Int();
  a.Page.FontColor = r.Int();
  a.Page.BackColor = r.Int();
  a.Page.TextureFile = r.Text();
  a.PresentationPicture = r.Text();
  a.PresentationText1 = r.Text();
  a.PresentationText2 = r.Text();
  for (Byte* v : {&a.TextureMode, &a.UseMemo, &a.UseOriginals, &a.TextureColored, &a.ThumbTitles})
    *v = r.ByteValue();
  // The small margin keeps floating point rounding in major + minor / 10.0 from deciding whether a
  // version counts as reached.
  auto from = [version](double v) { return version > v - 0.001; };
  if (from(1.1))
    for (Byte* v : {&a.ShowExif, &a.ThumbBorders, &a.ThumbFrame, &a.ThumbFrameMode, &a.PictureFrame,
                    &a.PictureFrameMode, &a.LinkToOriginals})
      *v = r.ByteValue();
  if (from(1.3)) a.CleanUnusedFiles = r.ByteValue();
  if (from(1.4)) a.SlideShow = r.ByteValue();
  if (from(1.5)) {
    a.ThumbShadow = r.ByteValue();
    a.PictureShadow = r.ByteValue();
  }

  PicList = std::move(pics);
  Settings = std::move(s);
  // Any version text other than the current one clears the Done marks. It has to come after the
  // move, because InvalidateAll works on PicList.
  if (versionText != VersionLine) InvalidateAll();
  return true;
}

// Status is 3 with Index -1 when no picture has this source file, 2 when the file date still
// matches, and 1 when it differs. The first match is taken.
void TWebAlbumProject::FindPicture(const QString& FileName, Byte& Status, int32_t& Index) const {
  Status = 3;
  Index = -1;
  for (size_t i = 0; i < PicList.size(); ++i)
    if (PicList[i].SourceFile == FileName) {
      Index = int32_t(i);
      Status = IsUnchanged(PicList[i], FileName) ? 2 : 1;
      return;
    }
}

bool TWebAlbumProject::IsUnchanged(const TWebPicItem& Item, const QString& FileName) {
  // Both dates are compared in the text form used for saving, so precision lost in the project
  // file does not make an unchanged picture look changed.
  return Item.SourceFile == FileName &&
         WebAlbum_DateText(Item.FileDate) == WebAlbum_DateText(WebAlbum_DateTimeToDays(GetFileDate(FileName)));
}

void TWebAlbumProject::InvalidateAll() {
  for (TWebPicItem& p : PicList) p.Done = 0;
}

void TWebAlbumProject::SortByTitle(TWebPicList& List) {
  const size_t n = List.size();
  // Each pass brings the smallest remaining title to position i. Equal titles may change their
  // order: B1, B2, A with equal B titles ends as A, B2, B1. Writing i + 1 < n keeps an empty list
  // from wrapping the unsigned n - 1.
  for (size_t i = 0; i + 1 < n; ++i)
    for (size_t j = n - 1; j > i; --j)
      if (QString::localeAwareCompare(List[i].Title, List[j].Title) > 0) std::swap(List[i], List[j]);
}

// The copy keeps source, title, memo, quality and rotation values but loses the output names and
// size limits, which therefore have to be set anew. List itself is not altered.
TWebPicList TWebAlbumProject::CopyPicList(const TWebPicList& List) {
  TWebPicList copy = List;
  for (TWebPicItem& p : copy) {
    p.PictureName.clear();
    p.PictureFile.clear();
    p.ThumbName.clear();
    p.ThumbFile.clear();
    p.MaxWidth = p.MaxHeight = p.ThumbBoxWidth = p.ThumbBoxHeight = 0;
  }
  return copy;
}

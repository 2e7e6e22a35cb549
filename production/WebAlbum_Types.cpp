/*
 * Holds the rules that the album's parts share: folder names, choice lists, default settings,
 * picture and panel sizes, text wrapping, escaping and file name handling. Settings store choices
 * as small numbers, which index the lists and size table here, so the order of entries carries
 * meaning. The size functions build on one another: the screen size gives the memo panel's width,
 * and both give the room left for a picture. Text goes through a different escape depending on
 * whether it lands in HTML, an address or a JavaScript string. The functions keep no state between
 * calls.
 */
#include "production/WebAlbum_Types.h"

#include <QtCore/QDir>
#include <QtCore/QUrl>
#include <algorithm>

#include "platform/vcl/Numeric.h"
#include "platform/vcl/StrConv.h"

// WebPaths is used for addresses inside pages and scripts, WebFolders for places on disk below the
// album or template folder. Each part ends in a slash because file names are appended directly.
const TWebTree WebPaths = {"web-album/", "pictures/", "thumbnails/", "script/", "audio/", "other/", "memos/"};
const TWebTree WebFolders = {"web-album/", "pictures/", "thumbnails/", "script/", "audio/", "other/", "memos/"};

// The order must match the size table in WebAlbum_ScreenSize, which is read with the same index.
const QStringList WebAlbum_ScreenSizeNames = {"640 x 480 pixels",   "800 x 600 pixels",   "1024 x 768 pixels",
                                              "1152 x 864 pixels",  "1280 x 1024 pixels", "1600 x 1280 pixels"};
const QStringList WebAlbum_FileFormatNames = {"Jpeg for Slow Internet", "Jpeg for Fast Internet", "Gif dithered",
                                              "Gif not dithered",       "PNG true color",         "PNG 8 bit",
                                              "BMP"};
const QStringList WebAlbum_OrientationNames = {"Vertical", "Horizontal"};
// The position is the stored mode number. WriteSlideShowScript tests these numbers, so a new entry
// belongs at the end.
const QStringList WebAlbum_TextureModeNames = {"Use Everywhere",
                                               "Use on Thumbnails background",
                                               "Use on Page (including Navigator)",
                                               "Use on Page (except Navigator)",
                                               "Use on Page and on Thumbnails background",
                                               "Don't Use"};
const QStringList WebAlbum_FrameModeNames = {"White ->Back Color", "White ->Font Color", "Font Color -> Back Color",
                                             "Back Color -> Font Color"};

const QString WebAlbum_TitleBreakChars = QStringLiteral("\t !+,-.;?_");

QString WebAlbum_Underscored(const QString& Text) {
  QString s = Text;
  s.replace(QLatin1Char(' '), QLatin1Char('_'));
  return s;
}

// Makes one folder name out of any title. Blanks, slashes and control characters become
// underscores, as does a leading dot: "../My Trip" gives "_._My_Trip". An empty title gives
// "My_Album".
QString WebAlbum_FolderNameOf(const QString& Title) {
  QString name;
  for (const QChar c : WebAlbum_Underscored(Title))
    name += c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32 ? QChar(QLatin1Char('_')) : c;
  // Never the root itself, its parent, or a hidden folder.
  while (name.startsWith(QLatin1Char('.'))) name[0] = QLatin1Char('_');
  return name.isEmpty() ? QStringLiteral("My_Album") : name;
}

// RootFolder must already end in a slash; the result ends in one too.
QString WebAlbum_AlbumFolderOf(const TAlbumSettings& Album) {
  return Album.RootFolder + WebAlbum_FolderNameOf(Album.Title) + QLatin1Char('/');
}

void WebAlbum_SetDefaults(TAllSettings& S) {
  // Starting from a fresh value clears whatever the caller had set, including fields not named
  // below.
  S = TAllSettings();
  S.Album.RootFolder = QDir::homePath() + QLatin1Char('/');
  S.Album.Title = QStringLiteral("My Album");
  // Computed from RootFolder and Title, so it has to come after both.
  S.Album.AlbumFolder = WebAlbum_AlbumFolderOf(S.Album);
  S.ScreenSize = 2;
  S.FileFormat = 0;
  S.Orientation = 0;
  S.ThumbSize = 150;
  TAppearenceSettings& a = S.Appearance;
  a.TextureMode = 4;
  a.CleanUnusedFiles = 1;
  a.SlideShow = 1;
  a.TextureColored = 1;
  a.ThumbTitles = 1;
  a.Page = {QStringLiteral("Arial"), 9, RGB(0, 0, 0), RGB(255, 255, 255), QString()};
  a.Second = {QStringLiteral("Arial"), 16, RGB(255, 255, 255), RGB(0, 0, 0), QString()};
}

TSize WebAlbum_ScreenSize(Byte Index) {
  static constexpr std::array<TSize, 6> sizes = {
      {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1280}}};
  // An index beyond the table falls back to the largest size, so 9 gives 1600 x 1280.
  return sizes[std::min<size_t>(Index, sizes.size() - 1)];
}

// Zero without memos, otherwise 8% of the screen width plus 150, at most 320. A width of 1024
// gives 82 + 150 = 232.
int32_t MemoPanelWidth(const TAllSettings& S) {
  if (!S.Appearance.UseMemo) return 0;
  return std::min<int32_t>(int32_t(Round(WebAlbum_ScreenSize(S.ScreenSize).cx * 0.08)) + 150, 320);
}

int32_t TitleLineHeight(const TAllSettings& S) {
  return int32_t(Round(S.Appearance.Page.FontSize * 1.2));
}

// What remains of the screen beside the memo panel and the thumbnails. Orientation 0 takes the
// thumbnails off the width, any other value off the height, where their titles cost three font
// sizes more. For 1024 x 768, thumbnails of 150, titles in size 9 and no memo, the second case
// leaves 1014 by 291.
TSize MaxPictureSize(const TAllSettings& S) {
  const TSize screen = WebAlbum_ScreenSize(S.ScreenSize);
  const int32_t memo = MemoPanelWidth(S);
  if (S.Orientation == 0) return {screen.cx - (memo + S.ThumbSize + 60), screen.cy - 260};
  const int32_t t = S.Appearance.ThumbTitles ? int32_t(Round(S.Appearance.Page.FontSize * 3.0)) : 0;
  return {screen.cx - (memo + 10), screen.cy - (S.ThumbSize + 300 + t)};
}

// A title of more than 100 characters gets a slightly lower box: with ThumbSize 200 the height is
// 185 instead of 190.
TSize WebAlbum_ThumbBox(const TAllSettings& S, const QString& Title) {
  const double factor = Title.size() <= 100 ? 0.95 : 0.925;
  return {S.ThumbSize, int32_t(Round(S.ThumbSize * factor))};
}

int32_t WebAlbum_PictureBorder(Byte ScreenSize, int32_t MaxWidth, int32_t MaxHeight) {
  int32_t b = ScreenSize == 0 ? 5 : ScreenSize == 1 ? 10 : ScreenSize == 2 ? 15 : 20;
  // The border may take at most 2% of the longer side, so a 500 x 400 picture gets 10 where screen
  // size 2 would give 15.
  const double limit = 0.02 * std::max(MaxWidth, MaxHeight);
  if (b > limit) b = int32_t(Round(limit));
  return b;
}

// Breaks a line after the last break character before MaxCol is passed, outside quotes. "one two
// three" with a blank as break character and MaxCol 5 gives "one <br>two <br>three". A word longer
// than MaxCol stays whole.
QString WebAlbum_WrapText(const QString& Line, const QString& BreakChars, int32_t MaxCol) {
  static const QString breakStr = QStringLiteral("<br>");
  // Positions are 1-based, as the rule counts them.
  const int32_t lineLen = int32_t(Line.size());
  auto at = [&](int32_t pos) { return Line.at(pos - 1); };
  auto isQuote = [](QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); };
  int32_t col = 1, pos = 1, linePos = 1, breakPos = 0;
  QChar quote = QLatin1Char(' ');
  bool existingBreak = false;
  QString result;
  while (pos <= lineLen) {
    const QChar cur = at(pos);
    if (cur == breakStr.at(0)) {
      if (quote == QLatin1Char(' ')) {
        existingBreak = Line.mid(pos - 1, breakStr.size()).compare(breakStr, Qt::CaseInsensitive) == 0;
        if (existingBreak) {
          // Moves to the ">" of the existing break, so that the line ends after the tag and the
          // step below goes past it.
          pos += int32_t(breakStr.size()) - 1;
          breakPos = pos;
        }
      }
    } else if (BreakChars.contains(cur)) {
      if (quote == QLatin1Char(' ')) breakPos = pos;
    } else if (isQuote(cur)) {
      // Only the same kind of quote closes a quotation; the other kind inside it is plain text.
      if (cur == quote) quote = QLatin1Char(' ');
      else if (quote == QLatin1Char(' ')) quote = cur;
    }
    ++pos;
    ++col;
    // breakPos > linePos demands a break point inside the current line; without one the line runs
    // on.
    if (!isQuote(quote) && (existingBreak || (col > MaxCol && breakPos > linePos))) {
      col = pos - breakPos;
      result += Line.mid(linePos - 1, breakPos - linePos + 1);
      // Moves just the scan past further break characters. They are still output, because the next
      // piece starts at linePos.
      if (!isQuote(cur))
        while (pos <= lineLen && (BreakChars.contains(at(pos)) || at(pos) == QLatin1Char('\r') ||
                                  at(pos) == QLatin1Char('\n')))
          ++pos;
      if (!existingBreak && pos < lineLen) result += breakStr;
      ++breakPos;
      linePos = breakPos;
      existingBreak = false;
    }
  }
  result += Line.mid(linePos - 1);
  return result;
}

namespace {
// Works on whole code points, so a character outside the 16-bit range becomes one reference
// instead of two halves. Everything above "z" is escaped, which leaves pure ASCII that reads the
// same in any common page encoding.
QString EscapeCodes(const QString& Text, bool KeepBlanks) {
  QString out;
  out.reserve(Text.size());
  for (const uint code : Text.toUcs4()) {
    const bool special = (code == ' ' && !KeepBlanks) || code == '"' || code > 'z' || code < 32 || code == '&' || code == '<' ||
                         code == '>' || code == '\'' || code == '\\';
    if (special) out += QStringLiteral("&#") + QString::number(code) + QLatin1Char(';');
    else out += QChar(char16_t(code));
  }
  return out;
}
}  // namespace

QString HtmlEscape(const QString& Text) { return EscapeCodes(Text, false); }

QString HtmlEscapeText(const QString& Text) { return EscapeCodes(Text, true); }

// Escapes the text between breaks and writes each break as "<br>": "a<BR>b" becomes "a<br>b".
QString HtmlEscapeKeepBreaks(const QString& Text, bool KeepBlanks) {
  static const QString br = QStringLiteral("<br>");
  QString out;
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = Text.indexOf(br, from, Qt::CaseInsensitive);
    if (at < 0) break;
    out += EscapeCodes(Text.mid(from, at - from), KeepBlanks) + br;
    from = at + br.size();
  }
  return out + EscapeCodes(Text.mid(from), KeepBlanks);
}

// A slash is encoded as %2F, so this takes a single name, not a path.
QString UrlEscape(const QString& Name) { return QString::fromLatin1(QUrl::toPercentEncoding(Name)); }

QString JsEscape(const QString& Text) {
  QString out;
  out.reserve(Text.size());
  for (const QChar c : Text) {
    const char16_t u = c.unicode();
    if (u == '\\' || u == '\'' || u == '"' || u == '<' || u == '>' || u == '&' || u < 32 || u == 0x2028 ||
        u == 0x2029)
      out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
    else out += c;
  }
  return out;
}

double WebAlbum_DateTimeToDays(const QDateTime& DateTime) {
  // 25569 days lie between 30 December 1899 and 1 January 1970.
  const qint64 localMs = DateTime.toMSecsSinceEpoch() + qint64(DateTime.offsetFromUtc()) * 1000;
  return 25569.0 + double(localMs) / 86400000.0;
}

QString WebAlbum_DateText(double Days) { return FloatToStr(Days); }

QString WebAlbum_ExtractFileName(const QString& Path) { return Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1); }

namespace {
// A dot counts only after the last slash, so "a.b/c" has no extension.
qsizetype ExtStart(const QString& Path) {
  const qsizetype dot = Path.lastIndexOf(QLatin1Char('.'));
  return dot > Path.lastIndexOf(QLatin1Char('/')) ? dot : -1;
}
}  // namespace

QString WebAlbum_ExtractFileExt(const QString& Path) {
  const qsizetype dot = ExtStart(Path);
  return dot < 0 ? QString() : Path.mid(dot);
}

// Ext brings its own dot; an empty one just removes the extension.
QString WebAlbum_ChangeFileExt(const QString& Path, const QString& Ext) {
  const qsizetype dot = ExtStart(Path);
  return (dot < 0 ? Path : Path.left(dot)) + Ext;
}

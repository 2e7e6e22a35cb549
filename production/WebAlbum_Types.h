#pragma once
// The web album model: the picture and audio lists, every album setting with its defaults, the
// sizes derived from the settings, title wrapping and the escaping of user text in pages.
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/vcl/Types.h"

// Album, pictures, thumbnails, script, audio, other, memos.
struct TWebTree {
  QString Album, Pictures, Thumbnails, Script, Audio, Other, Memos;
};
// Paths as pages and scripts name them, and the sub-folders on disc below the album folder.
extern const TWebTree WebPaths;
extern const TWebTree WebFolders;

struct TWebPicItem {
  Byte Done = 0;
  double FileDate = 0;  // days since 30 December 1899, local time
  int64_t FileSize = 0;
  QString FileName;
  QString SourceFile;
  QString SourceFolder;
  QString ThumbSourceName;
  QString ThumbSourceFile;
  QString PictureName;
  QString PictureFile;
  QString ThumbName;
  QString ThumbFile;
  QString MemoFile;
  QString Title;
  QString MemoTitle;
  QString ShortTitle;
  int32_t PictureQuality = 0;
  int32_t ThumbQuality = 0;
  int32_t MaxWidth = 0, MaxHeight = 0;
  int32_t ThumbBoxWidth = 0, ThumbBoxHeight = 0;
  Byte TrueColor = 0;
  Byte Dithered = 0;
  int32_t Width = 0, Height = 0;
  Byte Rotation = 0;  // 0 none, 1 90 degrees clockwise, 2 counter-clockwise, 3 180 degrees
  Byte QuickFix = 0;
};
using TWebPicList = std::vector<TWebPicItem>;

struct TWebAudioItem {
  QString FileName;
  QString SourceFile;
  QString AlbumName;
  QString AlbumFile;
};
using TWebAudioList = std::vector<TWebAudioItem>;

struct TWebObjectAppearence {
  QString FontName;
  int32_t FontSize = 0;
  TColor FontColor = 0;  // RGB, red in the low byte
  TColor BackColor = 0;
  QString TextureFile;
};

struct TAlbumSettings {
  QString RootFolder;   // with a trailing separator
  QString Title;
  QString AlbumFolder;  // RootFolder + Title with blanks as "_" + separator
  QString Copyright;
};

struct TAudioSettings {
  TWebAudioList Items;
};

struct TAppearenceSettings {
  TWebObjectAppearence Page;
  TWebObjectAppearence Second;  // given defaults, otherwise neither shown nor stored
  QString PresentationPicture;
  QString PresentationText1;
  QString PresentationText2;
  Byte TextureMode = 0;
  Byte UseMemo = 0;
  Byte UseOriginals = 0;
  Byte TextureColored = 0;
  Byte ThumbTitles = 0;
  Byte ShowExif = 0;
  Byte ThumbShadow = 0;
  Byte ThumbBorders = 0;
  Byte ThumbFrame = 0;
  Byte ThumbFrameMode = 0;
  Byte PictureShadow = 0;
  Byte PictureFrame = 0;
  Byte PictureFrameMode = 0;
  Byte LinkToOriginals = 0;
  Byte CleanUnusedFiles = 0;
  Byte SlideShow = 0;
};

struct TAllSettings {
  TAlbumSettings Album;
  Byte ScreenSize = 0;
  Byte FileFormat = 0;
  Byte Orientation = 0;  // 0 strip at the left, 1 strip at the top
  int32_t ThumbSize = 0;
  TAudioSettings Audio;
  TAppearenceSettings Appearance;
};

// The labels of the window's lists, in index order.
extern const QStringList WebAlbum_ScreenSizeNames;
extern const QStringList WebAlbum_FileFormatNames;
extern const QStringList WebAlbum_OrientationNames;
extern const QStringList WebAlbum_TextureModeNames;
extern const QStringList WebAlbum_FrameModeNames;

// The user's home folder stands for the root folder's "c:\".
void WebAlbum_SetDefaults(TAllSettings& Settings);
// Blanks become "_".
QString WebAlbum_Underscored(const QString& Text);
// The title as one folder name below the root: blanks, separators and control characters as "_",
// no leading ".", never empty.
QString WebAlbum_FolderNameOf(const QString& Title);
// RootFolder + the title's folder name + "/".
QString WebAlbum_AlbumFolderOf(const TAlbumSettings& Album);

// Derived sizes. An out-of-range screen index counts as the nearest one.
TSize WebAlbum_ScreenSize(Byte Index);
int32_t MemoPanelWidth(const TAllSettings& S);
int32_t TitleLineHeight(const TAllSettings& S);
TSize MaxPictureSize(const TAllSettings& S);
TSize WebAlbum_ThumbBox(const TAllSettings& S, const QString& Title);
int32_t WebAlbum_PictureBorder(Byte ScreenSize, int32_t MaxWidth, int32_t MaxHeight);

// Wraps Text with "<br>" at column MaxCol; BreakChars are the characters after which a line may
// end. Quoted runs are never broken, an existing "<br>" forces a break.
QString WebAlbum_WrapText(const QString& Text, const QString& BreakChars, int32_t MaxCol);
// Tab, blank, "!", "+", ",", "-", ".", ";", "?" and "_": the strip and memo titles.
extern const QString WebAlbum_TitleBreakChars;

// Every blank, double quote and character above "z" as "&#code;"; so are "&", "<", ">", "'",
// the backslash and control characters, so that user text is inert both in HTML and inside a
// script's string literal.
QString HtmlEscape(const QString& Text);
// The same with blanks kept: user text inside a page's own text or a quoted attribute.
QString HtmlEscapeText(const QString& Text);
// Either form, keeping every "<br>" as a line break (the wrapped titles).
QString HtmlEscapeKeepBreaks(const QString& Text, bool KeepBlanks);
// A file name inside a link or a script's address: percent-encoded, so "#", "?", "%", quotes and
// every character outside ASCII letters, digits and "-._~" are inert in URLs, pages and scripts.
QString UrlEscape(const QString& Name);
// A text for a single- or double-quoted script literal: backslash, quotes and line ends escaped.
QString JsEscape(const QString& Text);

// Days since 30 December 1899 in local time, as the project file stores dates.
double WebAlbum_DateTimeToDays(const QDateTime& DateTime);
// The date text compared by the album's change test (general float format).
QString WebAlbum_DateText(double Days);

// File-name parts as the run-time library splits them: the extension runs from the last "." of
// the name (with the dot); a name without one has none.
QString WebAlbum_ExtractFileName(const QString& Path);
QString WebAlbum_ExtractFileExt(const QString& Path);
QString WebAlbum_ChangeFileExt(const QString& Path, const QString& Ext);

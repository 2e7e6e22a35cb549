// The two pages of every album picture: the picture page in "pictures/" and the memo page in
// "memos/". Both lie one folder below the album folder.
#include "base/FileFormats.h"
#include "base/Utils.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/StrConv.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/TextFile.h"
#include "production/WebAlbum_Builder.h"

namespace {

// Meant for fixed markup: the lines are written unescaped, so titles, memo lines and Exif values
// go through HtmlEscapeText and WriteLn instead.
void WriteLines(TextFile& F, std::initializer_list<const char*> Lines) {
  for (const char* line : Lines) F.WriteLn(QString::fromLatin1(line));
}

// "##0.####": up to four decimals, trailing zeros dropped.
QString FormatExposure(double v) {
  QString s = QString::number(v, 'f', 4);
  while (s.endsWith(QLatin1Char('0'))) s.chop(1);
  // The loop above stops at the decimal point, so zeros before it survive: 10.0000 becomes "10."
  // and then "10", while 0.0080 becomes "0.008".
  if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  return s;
}

}  // namespace

// Index must be a valid position in BuildList, whose order decides the neighbours. Link is written
// into the src attribute as it comes, so the caller has to pass it already escaped.
void TWebAlbumBuilder::WriteOriginalPage(const QString& PageFile, const QString& Link, int32_t Index,
                                         const TWebPicList& BuildList) {
  const int32_t n = int32_t(BuildList.size());
  const TWebPicItem& p = BuildList[size_t(Index)];
  TextFile f;
  Utils_RewriteTextFile(f, PageFile);
  WriteLines(f, {"<html>", "<head>", "<link href=../script/stile.css rel=stylesheet type=text/css>",
                 "<title>Original Picture</title>", "</head>", "", "", ""});
  WriteBodyLine(f, QStringLiteral("../"), TextureOnPages(), true);
  WriteLines(f, {"<center><table width=100% height=2% border=\"0\" cellpadding=0 cellspacing=0 >", "<tr>"});
  struct TCell {
    int32_t Target;
    const char* Gif;
    const char* Alt;
    bool Present;
    bool Right;
  };
  // First and Last are present on every page, even where they point to the page itself. Previous
  // and Next drop out at the ends, where Target would be -1 or n; with a single picture both are
  // absent.
  for (const TCell& c : {TCell{0, "gotofirst.gif", "Go to First", true, true},
                         TCell{Index - 1, "back.gif", "Previous", Index > 0, true},
                         TCell{Index + 1, "forward.gif", "Next", Index < n - 1, false},
                         TCell{n - 1, "gotoend.gif", "Go to Last", true, false}}) {
    // The cell is written even when its button is absent, so that the row keeps four columns of
    // 25% each.
    f.WriteLn(c.Right ? QStringLiteral("<td width=25% align=\"right\" valign=\"middle\">")
                      : QStringLiteral("<td width=25% align=\"left\" valign=\"middle\">"));
    if (c.Present) {
      // The link is a bare name because the picture pages share one folder. It works only if each
      // page file is named after its PictureName with the extension .htm.
      f.WriteLn(QStringLiteral("<a   href=\"") +
                UrlEscape(WebAlbum_ChangeFileExt(BuildList[size_t(c.Target)].PictureName, QStringLiteral(".htm"))) +
                QStringLiteral("\">"));
      f.WriteLn(QStringLiteral("<img border=\"0\" style=\" CURSOR: hand\" src=\"../other/") +
                QString::fromLatin1(c.Gif) + QStringLiteral("\" alt=\"") + QString::fromLatin1(c.Alt) +
                QStringLiteral("\">"));
      f.WriteLn(QStringLiteral("</a>"));
    }
    f.WriteLn(QStringLiteral("</td>"));
  }
  WriteLines(f, {"</tr>", "</table></center>",
                 "<center><table width=100% height=2% border=\"0\" cellpadding=0 cellspacing=0 >", "<tr>",
                 "<td width=100% align=\"center\" valign=\"middle\">", "&nbsp;", "</td>", "</tr>", "<tr>",
                 "<td width=100% align=\"center\" valign=\"middle\">"});
  f.WriteLn(QStringLiteral("<b>") + HtmlEscapeText(p.Title) + QStringLiteral("</b>"));
  WriteLines(f, {"</td>", "</tr>", "</table></center>"});
  // A box of no size cannot be compared: the width form then.
  const bool byWidth = p.MaxWidth <= 0 || p.MaxHeight <= 0 ||
                       float(p.Width) / float(p.MaxWidth) >= float(p.Height) / float(p.MaxHeight);
  // The side that fills more of its box sets the scale, and the browser derives the other. In an
  // 800 x 600 box, a 600 x 800 picture gives 0.75 against 1.33 and takes the height form; equal
  // ratios take the width form.
  if (byWidth) f.WriteLn(QStringLiteral("<center><img  width=94%   src=\"") + Link + QStringLiteral("\"></center>"));
  else f.WriteLn(QStringLiteral("<center><img  height=86%  src=\"") + Link + QStringLiteral("\"></center>"));
  WriteLines(f, {"</body>", "</html>"});
  Utils_CloseTextFile(f);
}

// Compares bare file names without folder or extension, so a page "a.htm" finds the picture whose
// memo is "a.txt". Case counts, the first match wins, and -1 means no picture has such a memo
// file.
int32_t TWebAlbumBuilder::FindPictureByMemo(const QString& PageFile) const {
  const QString stem = WebAlbum_ChangeFileExt(WebAlbum_ExtractFileName(PageFile), QString());
  for (size_t i = 0; i < PicList.size(); ++i)
    if (WebAlbum_ChangeFileExt(WebAlbum_ExtractFileName(PicList[i].MemoFile), QString()) == stem) return int32_t(i);
  return -1;
}

void TWebAlbumBuilder::WriteExifBlock(TextFile& F, const QString& SourceFile) {
  F.WriteLn(QStringLiteral("<p style=\"margin-left: 4; margin-right: 4\">"));
  F.WriteLn(QStringLiteral("<b>Exif Data: </b><br>"));
  TImageEnIO io;
  bool read = true;
  try {
    io.ParamsFromFile(SourceFile);
  } catch (const EKavroError&) {
    // An unreadable file ends in the same "No data found" text as one without Exif data, and the
    // page is still completed. Only EKavroError is handled here; other exceptions leave the
    // method.
    read = false;
  }
  const TIOParams& e = io.Params;
  if (read && e.EXIF_HasEXIFData) {
    auto field = [&](const char* label, const QString& value) {
      // The values come out of the picture file and may hold markup characters, hence the
      // escaping. An empty value still gets its line, with the label alone.
      F.WriteLn(QString::fromLatin1(label) + HtmlEscapeText(value) + QStringLiteral("<br>"));
    };
    field("Exif Version: ", e.EXIF_ExifVersion);
    field("Date: ", e.EXIF_DateTime);
    field("Copyright: ", e.EXIF_Copyright);
    field("Description: ", e.EXIF_ImageDescription);
    field("Camera: ", e.EXIF_Make + QLatin1Char(' ') + e.EXIF_Model);
    F.WriteLn(e.EXIF_Flash != 0 ? QStringLiteral("Flash: Yes<br>") : QStringLiteral("Flash: No<br>"));
    field("FNumber: ", FloatToStr(e.EXIF_FNumber));
    field("Exposure Time: ", FormatExposure(e.EXIF_ExposureTime));
    field("Aperture Value: ", FloatToStr(e.EXIF_ApertureValue));
    field("Focal Length: ", FloatToStr(e.EXIF_FocalLength));
    field("Subject Distance: ", FloatToStr(e.EXIF_SubjectDistance));
    field("Comments: ", e.EXIF_UserComment);
  } else {
    F.WriteLn(QStringLiteral("No data found <br>"));
  }
  F.WriteLn(QStringLiteral("</p>"));
}

namespace {
// Decides by the file extension alone; the content is not opened.
bool IsJpegSource(const QString& SourceFile) {
  return FileFormats_IsExtensionOf(WebAlbum_ExtractFileExt(SourceFile), TFileFormat::Jpeg);
}
}  // namespace

void TWebAlbumBuilder::WriteMemoPage(const QString& MemoFile, const QString& PageFile) {
  TStringList memo;
  // The memo is read before the page file is opened for writing, so an exception here leaves an
  // existing page untouched.
  memo.LoadFromFile(MemoFile);
  const int32_t i = FindPictureByMemo(PageFile);
  // A page without a matching picture is still written: p stays null, the title is empty and the
  // Exif block is left out. The pointer refers into PicList, which must not change while the page
  // is being written.
  const TWebPicItem* p = i >= 0 ? &PicList[size_t(i)] : nullptr;
  const QString c = ColorToHtml(Settings.Appearance.Page.FontColor);
  TextFile f;
  Utils_RewriteTextFile(f, PageFile);
  WriteLines(f, {"<html>", "<head>", "<link href=../script/stile.css rel=stylesheet type=text/css>",
                 "<title>Memo Information</title>", "</head>"});
  WriteBodyLine(f, QStringLiteral("../"), TextureOnPages(), true);
  f.WriteLn(QStringLiteral("<center><table width=100% height=100% border=\"0\" bordercolor=\"") + c +
            QStringLiteral("\" bordercolorlight=\"") + c + QStringLiteral("\" bordercolordark=\"") + c +
            QStringLiteral("\" cellpadding=0 cellspacing=0 >"));
  WriteLines(f, {"<tr><td height=40 width=100% align=center valign=\"middle\">", "</td></tr>",
                 "<tr><td width=100% valign=\"middle\">"});
  f.WriteLn(QStringLiteral("<p class= picTit ><b>") + (p ? HtmlEscapeText(p->Title) : QString()) +
            QStringLiteral("</b></p><br>"));
  // Each memo line becomes a paragraph of its own, and a blank line an empty paragraph.
  for (int32_t k = 0; k < memo.Count(); ++k)
    f.WriteLn(QStringLiteral("<p class=MemoJustified style=\"margin-left: 4; margin-right: 4\">") +
              HtmlEscapeText(memo.Strings(k)) + QStringLiteral("</p>"));
  // Order matters in this test: p is checked before its SourceFile is used. The block is read from
  // the source picture, not from the album's copy.
  if (Settings.Appearance.ShowExif && p && IsJpegSource(p->SourceFile)) WriteExifBlock(f, p->SourceFile);
  WriteLines(f, {"</td></tr></table></center>", "</body>", "</html>"});
  Utils_CloseTextFile(f);
}

// Counterpart of WriteMemoPage that reads no memo file. The picture is still looked up by the page
// name, because its title and Exif data may be shown.
void TWebAlbumBuilder::WriteEmptyMemoPage(const QString& PageFile) {
  TextFile f;
  Utils_RewriteTextFile(f, PageFile);
  WriteLines(f, {"<html>", "<head>", "<link href=../script/stile.css rel=stylesheet type=text/css>",
                 "<title>Memo Information</title>", "</head>", "", "", ""});
  WriteBodyLine(f, QStringLiteral("../"), TextureOnPages(), true);
  const int32_t i = FindPictureByMemo(PageFile);
  const TWebPicItem* p = i >= 0 ? &PicList[size_t(i)] : nullptr;
  WriteLines(f, {"<center><table width=100% height=100% border=\"0\" cellpadding=0 cellspacing=0 >",
                 "<tr><td height=40 width=100% align=center valign=\"middle\">", "</td></tr>"});
  // With Exif switched on the row is opened in any case, so a missing picture or a source that is
  // not a JPEG leaves an empty cell. The "(No Information)" text appears only with Exif switched
  // off.
  if (Settings.Appearance.ShowExif) {
    WriteLines(f, {"<tr>", "<td>"});
    if (p && IsJpegSource(p->SourceFile)) {
      f.WriteLn(QStringLiteral("<p class= picTit ><b>") + HtmlEscapeText(p->Title) + QStringLiteral("</b></p><br>"));
      WriteExifBlock(f, p->SourceFile);
    }
    WriteLines(f, {"</td>", "</tr>"});
  } else {
    WriteLines(f, {"<tr><td width=100% align=center valign=\"middle\">", "(No Information)", "</td></tr>"});
  }
  WriteLines(f, {"</table></center>", "</body>", "</html>"});
  Utils_CloseTextFile(f);
}

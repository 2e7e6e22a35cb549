// The album's fixed pages: the frameset, the thumbnail strip, the first page, the quick links and
// the style sheet. User text is escaped wherever it enters a page.
#include "base/Utils.h"
#include "platform/vcl/TextFile.h"
#include "production/WebAlbum_Builder.h"

namespace {

QString Num(int64_t v) { return QString::number(v); }

// The strip's and viewer's argument list of picture I: 'script/picdata.js','n','n','arrNews[i].aud','pictures/P'.
QString ViewerArguments(int32_t I, const QString& PageName) {
  // The two numbers count from 1 while arrNews is indexed from 0, so picture 2 gives
  // '3','3','arrNews[2].aud'.
  const QString n = Num(I + 1);
  return QStringLiteral("'") + WebPaths.Script + QStringLiteral("picdata.js','") + n + QStringLiteral("','") + n +
         QStringLiteral("','arrNews[") + Num(I) + QStringLiteral("].aud','") + WebPaths.Pictures +
         UrlEscape(PageName) + QStringLiteral("'");
}

}  // namespace

// The three tests divide TextureMode among the surfaces: 0 covers menu, viewer and pages, 1 the
// menu alone, 2 viewer and pages, 3 the viewer alone, 4 menu and viewer. Any other value shows no
// texture. A new mode has to be considered in all three.
bool TWebAlbumBuilder::TextureOnMenu() const {
  const Byte m = Settings.Appearance.TextureMode;
  return m == 0 || m == 1 || m == 4;
}

bool TWebAlbumBuilder::TextureOnViewer() const {
  const Byte m = Settings.Appearance.TextureMode;
  return m == 0 || m == 2 || m == 3 || m == 4;
}

bool TWebAlbumBuilder::TextureOnPages() const {
  const Byte m = Settings.Appearance.TextureMode;
  return m == 0 || m == 2;
}

// Only the file name, because WriteNavigatorImages copies the texture into the album's folder for
// other files under that name.
QString TWebAlbumBuilder::TextureName() const {
  return WebAlbum_ExtractFileName(Settings.Appearance.Page.TextureFile);
}

// Writes the opening body tag only; the caller closes it. Prefix goes before the texture's
// relative path, for pages that do not lie in the album folder itself; the pages written below do
// and pass an empty one. The margins text also holds the closing bracket of the tag, so it must
// come last.
void TWebAlbumBuilder::WriteBodyLine(TextFile& F, const QString& Prefix, bool WithTexture, bool Quoted) {
  const QString margins = Quoted ? QStringLiteral(" topmargin=\"0\" leftmargin=\"0\">")
                                 : QStringLiteral(" topmargin=0 leftmargin=0>");
  if (WithTexture)
    F.WriteLn(QStringLiteral("<body background=\"") + Prefix + WebPaths.Other + UrlEscape(TextureName()) +
              QStringLiteral("\"") + margins);
  else F.WriteLn(QStringLiteral("<body") + margins);
}

// Writes the frameset that holds the album together: the strip in menu_frame, the pictures in
// principale and, with UseMemo, the quick links in memo. The links in the other pages name these
// frames as their targets, so a frame renamed here must be renamed there too.
void TWebAlbumBuilder::WriteIndexPage() {
  const TAllSettings& s = Settings;
  const QString title = HtmlEscapeText(s.Album.Title);
  TextFile f;
  Utils_RewriteTextFile(f, s.Album.AlbumFolder + QStringLiteral("index.htm"));
  for (const char* line : {"<html>", "<head>", "", ""}) f.WriteLn(QString::fromLatin1(line));
  f.WriteLn(QStringLiteral("<meta name=description content=\"") + title + QStringLiteral("\">"));
  f.WriteLn(QStringLiteral("<meta name=keywords content=\"Web Album created by ") + HtmlEscapeText(CreditText) +
            QStringLiteral(" \">"));
  f.WriteLn(QStringLiteral("<Title>") + title + QStringLiteral("</Title>"));
  const bool horizontal = s.Orientation == 1;
  // Room for the row of titles, needed only by the horizontal strip; in the vertical one the
  // titles stand between the thumbnails and add no width.
  const int32_t a = s.Appearance.ThumbTitles && horizontal ? TitleLineHeight(s) : 0;
  // The strip takes a fixed size and the rest goes to the other frame. Thumbnails of 120 with a
  // title line of 20 give rows of 180 in the horizontal layout; the vertical one gives columns of
  // 160.
  f.WriteLn((horizontal ? QStringLiteral("<frameset rows=") : QStringLiteral("<frameset cols=")) +
            Num(s.ThumbSize + a + 40) +
            QStringLiteral(",* framespacing=0 border=0 frameborder=0><frame name=menu_frame target=principale src=") +
            QStringLiteral("menu.htm") + QStringLiteral(" marginwidth=0 marginheight=0 scrolling=auto>"));
  // With the memo panel the second place of the outer frameset is taken by an inner one, split
  // into picture and memo. Its closing tag is written under the same condition further down, and
  // the two tests must stay alike.
  if (s.Appearance.UseMemo)
    f.WriteLn(QStringLiteral("<frameset cols=\"*,") + Num(MemoPanelWidth(s)) +
              QStringLiteral("\" framespacing=0 border=0 frameborder=0>"));
  f.WriteLn(QStringLiteral(
      "<frame name=principale src=presentation.htm scrolling=no marginwidth=0 marginheight=0 target=principale>"));
  if (s.Appearance.UseMemo) {
    f.WriteLn(QStringLiteral("<frame name=\"memo\" src=\"memoframe.htm\"  marginwidth=0 marginheight=0>"));
    f.WriteLn(QStringLiteral("</frameset>"));
  }
  f.WriteLn(QStringLiteral("</frameset>"));
  f.WriteLn(QStringLiteral("</html>"));
  Utils_CloseTextFile(f);
}

// Writes the thumbnail strip. The horizontal layout is one table row of thumbnails with an
// optional second row of titles; the vertical one gives each thumbnail a row and each title
// another below it. A click opens the picture's page in principale or, with SlideShow, calls the
// script function ingrandisci.
void TWebAlbumBuilder::WriteMenuPage(const TWebPicList& BuildList) {
  const TAllSettings& s = Settings;
  const TAppearenceSettings& ap = s.Appearance;
  TextFile f;
  Utils_RewriteTextFile(f, s.Album.AlbumFolder + QStringLiteral("menu.htm"));
  f.WriteLn(QStringLiteral("<html>"));
  f.WriteLn(QStringLiteral("<head>"));
  f.WriteLn(QStringLiteral("<link href=") + WebPaths.Script + QStringLiteral("stile.css rel=stylesheet type=text/css>"));
  // Loaded ahead of the inline script because audiodammi reads audNews, which this page does not
  // define itself.
  for (const char* name : {"picdata.js", "audio.js", "video.js"})
    f.WriteLn(QStringLiteral("<script type=text/javascript language=JavaScript src=") + WebPaths.Script +
              QString::fromLatin1(name) + QStringLiteral("></script>"));
  // The function picks a random sound, with an index from 0 to the list's length less 1, so 0 to 2
  // for three sounds. It returns an embed tag followed by a bgsound tag inside noembed, for
  // browsers that do not know embed.
  for (const char* line :
       {"", "<script type=text/javascript language=JavaScript>", "", "", "function audiodammi() {",
        "var audio = \"\";", "audio = Math.round(Math.random() * (audNews.length-1));",
        "var audText_other =' <embed src=' +audNews[audio].aud +' autostart=\"true\" loop=\"false\" width=\"2\" "
        "height=\"0\"></embed>';",
        "var audText_ie =' <noembed><bgsound src=' +audNews[audio].aud +' loop=1></noembed>';",
        "var audText = audText_other + audText_ie;", "return audText;", "}", "</script>"})
    f.WriteLn(QString::fromLatin1(line));
  // With no sounds there is nothing for audiodammi to pick from, so only the call is left out; the
  // function stays in the page unused.
  if (!s.Audio.Items.empty()) {
    f.WriteLn(QStringLiteral("<script type=text/javascript language=javascript>document.write(audiodammi());"));
    f.WriteLn(QStringLiteral("</script>"));
  }
  // Links without a target of their own open in the picture frame. The slide show links name
  // menu_frame instead.
  f.WriteLn(QStringLiteral("<base target=principale>"));
  f.WriteLn(QStringLiteral("</head>"));
  WriteBodyLine(f, QString(), TextureOnMenu(), false);

  const bool horizontal = s.Orientation == 1;
  const QString tableStart = QStringLiteral("<div align=center><center><table border=") +
                             Num(ap.ThumbBorders ? 1 : 0) + QStringLiteral(" bordercolor=") +
                             ColorToHtml(ap.Page.FontColor);
  if (horizontal) {
    f.WriteLn(tableStart + QStringLiteral(" height=") + Num(s.ThumbSize + 2) +
              QStringLiteral(" border=0 cellpadding=0 cellspacing=8>"));
    f.WriteLn(QStringLiteral("<tr>"));
  } else {
    f.WriteLn(tableStart + QStringLiteral(" width=") + Num(s.ThumbSize + 2) +
              QStringLiteral("  cellpadding=0 cellspacing=8>"));
  }
  // Already holds its quotes, so it can follow background= directly; without thumbnail frames it
  // is an empty pair of quotes. The image is the strip that WriteNavigatorImages paints in the
  // page's background colour.
  const QString b = ap.ThumbFrame ? QStringLiteral("\"") + WebPaths.Other + QStringLiteral("colorbkground.gif\"")
                                  : QStringLiteral("\"\"");
  // CreateWebAlbum names the picture pages by the same rule, from the same picture name. If one
  // changes, these links lead nowhere.
  auto pageOf = [](const TWebPicItem& p) -> QString { return WebAlbum_ChangeFileExt(p.PictureName, QStringLiteral(".htm")); };
  // Writes only the opening tag of a title's link; both layouts add the text and the closing tag.
  // It leads to the same place as the thumbnail's link.
  auto titleLink = [&](int32_t i) -> QString {
    const QString page = pageOf(BuildList[size_t(i)]);
    if (ap.SlideShow)
      return QString(QStringLiteral("<a onclick=ingrandisci(") + ViewerArguments(i, page) +
                     QStringLiteral(") target=menu_frame>"));
    return QString(QStringLiteral("<a href=\"") + WebPaths.Pictures + UrlEscape(page) +
                   QStringLiteral("\" target=\"principale\">"));
  };
  for (int32_t i = 0; i < int32_t(BuildList.size()); ++i) {
    const TWebPicItem& p = BuildList[size_t(i)];
    const QString page = pageOf(p);
    // Starts with the quote that closes the anchor's name: the rows below write a name=" and the
    // picture's index, then this text. It cannot be used as a link by itself, which is why titles
    // have titleLink.
    const QString link = ap.SlideShow ? QString(QStringLiteral("\" onclick=ingrandisci(") + ViewerArguments(i, page) +
                                                QStringLiteral(") target=menu_frame>"))
                                      : QString(QStringLiteral("\" href=\"") + WebPaths.Pictures + UrlEscape(page) +
                                                QStringLiteral("\" target=\"principale\"> "));
    // ThumbName and not PictureName, since the two are made unique separately and may differ for
    // the same entry.
    const QString source = QStringLiteral("\"") + WebPaths.Thumbnails + UrlEscape(p.ThumbName) + QStringLiteral("\"");
    const QString alt = QStringLiteral("\"") + HtmlEscapeText(p.Title) + QStringLiteral("\"");
    if (horizontal) {
      f.WriteLn(QStringLiteral(" <td background= ") + b + QStringLiteral(" valign=\"middle\" align=\"center\"><a name=\"") +
                Num(i) + link + QStringLiteral("<img style=\" CURSOR: hand\" src= ") + source +
                QStringLiteral("  alt= ") + alt + QStringLiteral(" ></a></td>"));
    } else {
      f.WriteLn(QStringLiteral("<tr><td background= ") + b + QStringLiteral(" align=\"center\"><a name=\"") + Num(i) +
                link + QStringLiteral("<img style=\" CURSOR: hand\" src= ") + source +
                (ap.SlideShow ? QStringLiteral(" alt= ") : QStringLiteral("  alt= ")) + alt +
                QStringLiteral(" ></a></td></tr>"));
      // In the vertical strip the title follows its own thumbnail at once, as a row of its own.
      if (ap.ThumbTitles)
        f.WriteLn(QStringLiteral(" <tr><td background= ") + b + QStringLiteral(" align=\"center\">") + titleLink(i) +
                  QStringLiteral("<p class=ThumbTit style=\" CURSOR: hand\"> ") + HtmlEscapeKeepBreaks(p.ShortTitle, true) +
                  QStringLiteral(" </p></a></td></tr>"));
    }
  }
  if (horizontal) {
    f.WriteLn(QStringLiteral("</tr>"));
    // The horizontal strip needs a second pass: the titles form a row of their own, which can
    // start only after the row of thumbnails is closed. Both passes take the list in the same
    // order, so each title stands under its picture.
    if (ap.ThumbTitles) {
      f.WriteLn(QStringLiteral("<tr>"));
      for (int32_t i = 0; i < int32_t(BuildList.size()); ++i)
        f.WriteLn(QStringLiteral(" <td background= ") + b + QStringLiteral(" align=\"center\">") + titleLink(i) +
                  QStringLiteral("<p class=ThumbTit style=\" CURSOR: hand\">") +
                  HtmlEscapeKeepBreaks(BuildList[size_t(i)].ShortTitle, true) + QStringLiteral("</p></a></td>"));
      f.WriteLn(QStringLiteral("</tr>"));
    }
  }
  for (const char* line : {"</table>", "</center>", "</div>", "</body>", "</html>"})
    f.WriteLn(QString::fromLatin1(line));
  Utils_CloseTextFile(f);
}

void TWebAlbumBuilder::WritePresentationPage() {
  const TAllSettings& s = Settings;
  const TAppearenceSettings& ap = s.Appearance;
  const QString title = HtmlEscapeText(s.Album.Title);
  TextFile f;
  Utils_RewriteTextFile(f, s.Album.AlbumFolder + QStringLiteral("presentation.htm"));
  f.WriteLn(QStringLiteral("<html>"));
  f.WriteLn(QStringLiteral("<head>"));
  // The pages are written in UTF-8.
  f.WriteLn(QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"));
  f.WriteLn(QStringLiteral("<meta name=description content=\"") + title + QStringLiteral("\">"));
  f.WriteLn(QStringLiteral("<meta name=keywords content=\"Web Album created by ") + HtmlEscapeText(CreditText) +
            QStringLiteral(" \">"));
  f.WriteLn(QStringLiteral("<link href=script/stile.css rel=stylesheet type=text/css>"));
  f.WriteLn(QStringLiteral("<title>") + title + QStringLiteral("</title>"));
  f.WriteLn(QStringLiteral("<base target=\"principale\">"));
  f.WriteLn(QStringLiteral("</head>"));
  // The page opens in the picture frame, so it follows the viewer's texture setting and not that
  // of the pages.
  WriteBodyLine(f, QString(), TextureOnViewer(), true);
  for (const char* line : {"<div align=\"center\">", "<center>",
                           "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=100% >", "<tr>",
                           "<td height=\"25\"></td>", "</tr>", "<tr>"})
    f.WriteLn(QString::fromLatin1(line));
  f.WriteLn(QStringLiteral("<td><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=100%><tr><td> <p "
                           "class=AlbumTit> ") +
            title + QStringLiteral("</p></td></tr></table></td>"));
  for (const char* line : {"</tr>", "<tr>", "<td height=30px></td>", "</tr>"}) f.WriteLn(QString::fromLatin1(line));
  // The name has ".jpg" whatever the album's format is, because WriteNavigatorImages always saves
  // the presentation picture as JPEG.
  if (!ap.PresentationPicture.isEmpty()) {
    f.WriteLn(QStringLiteral("<tr>"));
    f.WriteLn(QStringLiteral("<td>"));
    f.WriteLn(QStringLiteral("<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=100%>"));
    f.WriteLn(QStringLiteral("<tr><td align=\"center\"><img  border=\"0\" \" src=\"") + WebPaths.Other +
              UrlEscape(WebAlbum_ChangeFileExt(WebAlbum_ExtractFileName(ap.PresentationPicture),
                                                QStringLiteral(".jpg"))) +
              QStringLiteral("\"></td></tr>"));
    f.WriteLn(QStringLiteral("</table>"));
    f.WriteLn(QStringLiteral("</td>"));
    f.WriteLn(QStringLiteral("</tr>"));
  }
  // An empty text writes no row, so no gap is left in the table. The text is wrapped at spaces to
  // 100 characters first and escaped after, so that the escapes do not count towards the width.
  for (const QString* text : {&ap.PresentationText1, &ap.PresentationText2}) {
    if (text->isEmpty()) continue;
    f.WriteLn(QStringLiteral("<tr>"));
    f.WriteLn(QStringLiteral("<td align=\"center\"> ") +
              HtmlEscapeKeepBreaks(WebAlbum_WrapText(*text, QStringLiteral(" "), 100), true) + QStringLiteral(" </td>"));
    f.WriteLn(QStringLiteral("</tr>"));
  }
  for (const char* line : {"</table>", "</center>", "</div>"}) f.WriteLn(QString::fromLatin1(line));
  f.WriteLn(QStringLiteral("<p  class=AlbumCopyright>") + HtmlEscapeText(s.Album.Copyright) + QStringLiteral("</p>"));
  // Without a link the credit is plain text: an empty href would only reload the page.
  const QString credit = QStringLiteral("Album Created with ") + HtmlEscapeText(CreditText);
  if (CreditLink.isEmpty())
    f.WriteLn(QStringLiteral("<p  class=AlbumSoftware>") + credit + QStringLiteral("</p>"));
  else
    f.WriteLn(QStringLiteral("<p  class=AlbumSoftware><a href=\"") + HtmlEscapeText(CreditLink) +
              QStringLiteral("\" target=\"_blank\">") + credit + QStringLiteral("</a></p>"));
  for (const char* line : {"</body>", "</html>", "", "", "", ""}) f.WriteLn(QString::fromLatin1(line));
  Utils_CloseTextFile(f);
}

// Derives the whole style sheet from the page's font name, size and two colours. The pages look
// for it as stile.css in the script folder, which CreateWebAlbum has to make before this runs.
void TWebAlbumBuilder::WriteStyleSheet() {
  const TWebObjectAppearence& pg = Settings.Appearance.Page;
  const QString n = pg.FontName;
  const QString c = ColorToHtml(pg.FontColor);
  const QString k = ColorToHtml(pg.BackColor);
  auto size = [&](int32_t add) { return Num(pg.FontSize + add); };
  // Begins with a space, so that a class name can be put directly in front of it.
  const QString centred = QStringLiteral(" {COLOR: ") + c + QStringLiteral("; FONT-FAMILY: ") + n +
                          QStringLiteral(", sans-serif; FONT-SIZE: ") + size(0) +
                          QStringLiteral("pt; TEXT-ALIGN: center}");
  TextFile f;
  Utils_RewriteTextFile(f, Settings.Album.AlbumFolder + WebFolders.Script + QStringLiteral("stile.css"));
  f.WriteLn(QStringLiteral("BODY {background-color: ") + k + QStringLiteral("; COLOR: ") + c +
            QStringLiteral("; FONT-FAMILY: ") + n + QStringLiteral(", Sans-serif; FONT-SIZE: ") + size(0) +
            QStringLiteral("pt; TEXT-ALIGN: justify}"));
  f.WriteLn(QStringLiteral("P {FONT-FAMILY: ") + n + QStringLiteral(", Sans-serif; FONT-SIZE: ") + size(0) +
            QStringLiteral("pt; TEXT-ALIGN: justify}"));
  // The sizes are steps above the page's font size: with 10 points the picture title gets 13, the
  // album title 15 and the thumbnail title 10.
  for (const auto& [name, add] : {std::pair{".picTit", 3}, std::pair{".albumTit", 5}, std::pair{".ThumbTit", 0}})
    f.WriteLn(QString::fromLatin1(name) + QStringLiteral(" {COLOR: ") + c + QStringLiteral("; FONT-FAMILY: ") + n +
              QStringLiteral(", sans-serif; FONT-SIZE: ") + size(add) +
              QStringLiteral("pt; FONT-WEIGHT: bold; TEXT-ALIGN: center}"));
  for (const char* name : {".AlbumDescription", ".AlbumSoftware", ".AlbumCopyright"})
    f.WriteLn(QString::fromLatin1(name) + centred);
  f.WriteLn(QStringLiteral(".MemoJustified {COLOR: ") + c + QStringLiteral("; FONT-FAMILY: ") + n +
            QStringLiteral(", sans-serif; FONT-SIZE: ") + size(0) + QStringLiteral("pt; TEXT-ALIGN: justify}"));
  f.WriteLn(QStringLiteral(".Memoalignedleft {COLOR: ") + c + QStringLiteral("; FONT-FAMILY: ") + n +
            QStringLiteral(", sans-serif; FONT-SIZE: ") + size(0) + QStringLiteral("pt}"));
  // The four link states share one colour, so a visited link looks like a new one and the order of
  // the rules makes no difference.
  for (const char* state : {"active", "link", "visited", "hover"})
    f.WriteLn(QStringLiteral("a:") + QString::fromLatin1(state) + QStringLiteral("{color: ") + c +
              QStringLiteral(";}"));
  Utils_CloseTextFile(f);
}

// Writes the quick links shown in the memo frame, one for each entry in album order. The links are
// relative, so FileName has to lie in the album folder itself.
void TWebAlbumBuilder::WriteMemoFramePage(const QString& FileName, const TWebPicList& BuildList) {
  TextFile f;
  Utils_RewriteTextFile(f, FileName);
  for (const char* line : {"<html>", "<head>", "<link href=script/stile.css rel=stylesheet type=text/css>",
                           "<title>Memo Information</title>", "</head>", "", "", ""})
    f.WriteLn(QString::fromLatin1(line));
  WriteBodyLine(f, QString(), TextureOnPages(), true);
  for (const char* line : {"<center><table width=100% height=100% border=\"0\" cellpadding=0 cellspacing=0 >",
                           "<tr><td width=100% height=100% valign=\"middle\">",
                           "<p style=\" margin-left: 4; margin-right: 4; align=\"center\">", "Quick Links: <br> ",
                           "<br> ", "<br> ", "</p>"})
    f.WriteLn(QString::fromLatin1(line));
  // MemoTitle was wrapped to the panel's width by PreparePictureItems, and the escaping keeps
  // those breaks.
  for (const TWebPicItem& p : BuildList)
    f.WriteLn(QStringLiteral("<b><a href=\"") + WebPaths.Pictures +
              UrlEscape(WebAlbum_ChangeFileExt(p.PictureName, QStringLiteral(".htm"))) +
              QStringLiteral("\" target=\"principale\" class= Memoalignedleft style=\" margin-left: 4; "
                             "margin-right: 4; CURSOR: hand\" >") +
              HtmlEscapeKeepBreaks(p.MemoTitle, true) + QStringLiteral("</a></b> <br>"));
  for (const char* line : {"</td></tr></table></center>", "</body>", "</html>"}) f.WriteLn(QString::fromLatin1(line));
  Utils_CloseTextFile(f);
}

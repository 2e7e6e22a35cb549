// The album's scripts: the picture data, the audio list and the viewer (the template's runtime
// with two functions generated from the settings).
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include "base/Filecopy.h"
#include "base/Utils.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/TextFile.h"
#include "production/WebAlbum_Builder.h"

namespace {

// QString::number ignores the locale, so the digits carry no group separators and can stand in
// JavaScript as they are.
QString Num(int64_t v) { return QString::number(v); }

// The lines are read as Latin-1, so text with other characters has to be written through QString
// instead.
void WriteLines(TextFile& F, std::initializer_list<const char*> Lines) {
  for (const char* line : Lines) F.WriteLn(QString::fromLatin1(line));
}

}  // namespace

// Writes one global array per picture property, then builds arrNews from them when the browser
// loads the script. Array slots count from 0 while the picture numbers passed to runPage count
// from 1. For five pictures Last is 4, the slot of the fifth picture, and First is 1, the number
// of the first.
void TWebAlbumBuilder::WritePicDataScript(const TWebPicList& BuildList) {
  const int32_t n = int32_t(BuildList.size());
  TextFile f;
  // AlbumFolder must end in a slash, because the script folder is appended to it directly.
  Utils_RewriteTextFile(f, Settings.Album.AlbumFolder + WebFolders.Script + QStringLiteral("picdata.js"));
  f.WriteLn(QStringLiteral("// variables to set"));
  f.WriteLn(QStringLiteral("var Last=") + Num(n - 1) + QStringLiteral(";"));
  f.WriteLn(QStringLiteral("var First=1;"));
  f.WriteLn(QStringLiteral("var PicDir=\"") + WebPaths.Pictures + QStringLiteral("\";"));
  f.WriteLn(QStringLiteral("var IconDir=\"") + WebPaths.Thumbnails + QStringLiteral("\";"));
  f.WriteLn(QStringLiteral("var memoDir=\"") + WebPaths.Memos + QStringLiteral("\";"));
  f.WriteLn();
  // articleArr takes its arguments by position, so their order must match the three arrNews calls
  // written further down. writeArticle in video.js reads the resulting fields by name (url, url1,
  // img, title, memo), so a renamed field has to change in both scripts.
  WriteLines(f, {"function articleArr(buttongif,cmdPlay,cmdStop,cmdGoToFirst,cmdGoToLast,cmdStepBack,"
                 "cmdStepForward,picFileName,",
                 "picTitle,keyword,picWidth,picHeigth,picThumbFileName,picMemofilename,picOrigUrl){",
                 "this.img1 = buttongif;", "this.url = cmdPlay;", "this.url1 = cmdStop;", "this.url2 = cmdGoToFirst;",
                 "this.url3 = cmdGoToLast;", "this.url4 = cmdStepBack;", "this.url5 = cmdStepForward;",
                 "this.img = picFileName;", "this.title = picTitle;", "this.key = keyword;",
                 "this.width = picWidth;", "this.heigth = picHeigth;", "this.ico = picThumbFileName;",
                 "this.memo = picMemofilename;", "this.orig = picOrigUrl;", "}", ""});
  // These helpers return the text of a call and run nothing themselves. _Runpage(3,5) gives
  // "javascript:runPage(3,5,tempo.value)", so the delay is read from the tempo selector at the
  // moment of the click, not when the page is built.
  WriteLines(f, {"function _Runpage(i,j){",
                 "var result = \"javascript:runPage(\"+ i + \",\" + j + \",\" + \"tempo.value)\";", "return result;",
                 "}", "", "function _Ferma(i,j){",
                 "var result = \"javascript:ferma(\"+ i + \",\" + j + \",\" + \"tempo.value)\";", "return result;",
                 "}", "", "function _LinkOriginal(argument){",
                 "var result = \"javascript:window.open(\"+ argument + \",'memo_frame')\";", "return result;", "}",
                 ""});

  using TEntry = std::function<QString(const TWebPicItem&)>;
  // The picture name without its extension, percent-encoded: "sea view.jpg" becomes "sea%20view".
  // Percent-encoding also covers quotes and backslashes, so a name cannot end the JavaScript
  // string around it.
  auto stem = [](const TWebPicItem& p) -> QString { return UrlEscape(WebAlbum_ChangeFileExt(p.PictureName, QString())); };
  // Each entry returns the right-hand side of one assignment, including the closing semicolon.
  // Titles go through the HTML escapes, which turn a double quote into &#34; and a backslash into
  // &#92;, so they fit both the JavaScript string and the HTML that writeArticle later puts them
  // in unchanged.
  const std::vector<std::pair<QString, TEntry>> arrays = {
      {"arrHtmPicNamesOrig",
       [&](const TWebPicItem& p) -> QString { return QStringLiteral("PicDir+\"") + stem(p) + QStringLiteral(".htm\";"); }},
      {"arrPicNamesOrig",
       [&](const TWebPicItem& p) -> QString {
         // The original's suffix goes between stem and extension, so "sea view.jpg" gives
         // "sea%20view_or.jpg".
         return QStringLiteral("PicDir+\"") + stem(p) + QStringLiteral("_or") +
                UrlEscape(WebAlbum_ExtractFileExt(p.PictureName)) + QStringLiteral("\";");
       }},
      {"arrPicNames",
       [](const TWebPicItem& p) -> QString { return QStringLiteral("PicDir+\"") + UrlEscape(p.PictureName) + QStringLiteral("\";"); }},
      {"arrIconNames",
       [](const TWebPicItem& p) -> QString { return QStringLiteral("IconDir+\"") + UrlEscape(p.ThumbName) + QStringLiteral("\";"); }},
      {"arrTitles", [](const TWebPicItem& p) -> QString { return QStringLiteral("\"") + HtmlEscape(p.Title) + QStringLiteral("\";"); }},
      {"arrShortTitles",
       [](const TWebPicItem& p) -> QString { return QStringLiteral("\"") + HtmlEscapeKeepBreaks(p.ShortTitle, false) + QStringLiteral("\";"); }},
      {"arrMemos",
       [](const TWebPicItem& p) -> QString {
         // The memo's folder is dropped and its extension replaced, so "/docs/sea.txt" is linked
         // as "sea.htm" under memoDir.
         return QStringLiteral("memoDir+\"") +
                UrlEscape(WebAlbum_ChangeFileExt(WebAlbum_ExtractFileName(p.MemoFile), QStringLiteral(".htm"))) +
                QStringLiteral("\";");
       }},
      {"arrWidths", [](const TWebPicItem& p) -> QString { return Num(p.Width) + QStringLiteral(";"); }},
      {"arrHeights", [](const TWebPicItem& p) -> QString { return Num(p.Height) + QStringLiteral(";"); }},
  };
  // Each array is filled in the order of BuildList, so one index picks out the same picture in all
  // of them.
  for (const auto& [name, entry] : arrays) {
    f.WriteLn(QStringLiteral("var ") + name + QStringLiteral(" = new Array();"));
    for (int32_t i = 0; i < n; ++i)
      f.WriteLn(name + QStringLiteral("[") + Num(i) + QStringLiteral("] = ") + entry(BuildList[size_t(i)]));
    f.WriteLn();
  }

  // The value carries its own double quotes, since it is pasted into the calls below as a complete
  // JavaScript string argument.
  const QString play = QStringLiteral("\"") + WebPaths.Other + QStringLiteral("play1.gif\"");
  // arrNews has to follow the arrays above, because its constructor calls read their elements
  // while the script loads.
  f.WriteLn(QStringLiteral("var arrNews = new Array();"));
  f.WriteLn();
  // The first picture is written apart from the loop because it has no predecessor: its "previous"
  // link is _Runpage(First,First), which stays on picture 1.
  f.WriteLn(QStringLiteral("arrNews[0] = new articleArr(") + play +
            QStringLiteral(",_Runpage(First,Last+1),_Runpage(First,First),_Runpage(First,First), "
                           "_Runpage(Last+1,Last+1) ,"));
  f.WriteLn(QStringLiteral("\t\t\t\t\t_Runpage(First,First),_Runpage(First+1,First+1),arrPicNames[First-1],"
                           "arrTitles[First-1],\"foto\",\"\",\"\",arrIconNames[First-1],arrMemos[First-1],"
                           "_LinkOriginal(arrPicNamesOrig[First-1]));"));
  // Covers the slots between the first and the last picture. Slot i holds picture i+1, so its
  // neighbours are pictures i and i+2: slot 3 plays from 4 to the end, steps back to 3 and forward
  // to 5.
  f.WriteLn(QStringLiteral("for (var i=First; i< Last; i++){"));
  f.WriteLn(QStringLiteral("arrNews[i] = new articleArr(") + play +
            QStringLiteral(",_Runpage(i+1,Last+1),_Runpage(i+1,i+1),_Runpage(1,1), _Runpage(Last+1,Last+1) ,"));
  f.WriteLn(QStringLiteral("\t\t\t\t\t_Runpage(i,i),_Runpage(i+2,i+2),arrPicNames[i],arrTitles[i],\"foto\",\"\",\"\","
                           "arrIconNames[i],arrMemos[i],_LinkOriginal(arrPicNamesOrig[i]));"));
  f.WriteLn(QStringLiteral("}"));
  // The last picture's "next" link stays on itself, and its play link starts again at the first
  // picture, as nothing is left to play after it. With a single picture Last is 0, so this
  // assignment replaces the one made for slot 0 above.
  f.WriteLn(QStringLiteral("arrNews[Last] = new articleArr(") + play +
            QStringLiteral(",_Runpage(First,Last+1),_Runpage(Last+1,Last+1),_Runpage(First,First), "
                           "_Runpage(Last+1,Last+1) ,"));
  f.WriteLn(QStringLiteral("\t\t\t\t\t_Runpage(Last,Last),_Runpage(Last+1,Last+1),arrPicNames[Last],arrTitles[Last],"
                           "\"foto\",\"\",\"\",arrIconNames[Last],arrMemos[Last],"
                           "_LinkOriginal(arrPicNamesOrig[Last]));"));
  f.WriteLn();
  Utils_CloseTextFile(f);
}

// Writes audNews with one audioArr object per sound, whose aud field is a path relative to the
// album: "my song.mp3" becomes "audio/my%20song.mp3". An empty list still leaves an empty audNews,
// so scripts can test its length.
void TWebAlbumBuilder::WriteAudioScript(const TWebAudioList& BuildAudio) {
  TextFile f;
  Utils_RewriteTextFile(f, Settings.Album.AlbumFolder + WebFolders.Script + QStringLiteral("audio.js"));
  WriteLines(f, {"function audioArr(aud0) {", "this.aud = aud0;", "}", "", "var audNews = new Array();"});
  for (size_t i = 0; i < BuildAudio.size(); ++i)
    f.WriteLn(QStringLiteral("audNews[") + Num(int64_t(i)) + QStringLiteral("] = new audioArr(\"") + WebPaths.Audio +
              UrlEscape(BuildAudio[i].AlbumName) + QStringLiteral("\");"));
  f.WriteLn();
  Utils_CloseTextFile(f);
}

// Builds the album's video.js in three steps: the template's runtime is copied into the album,
// read back, and written out again with ingrandisci and writeArticle added at the end. In
// JavaScript the later of two function declarations with one name wins, so the generated ones take
// precedence over any in the copied text. The choices made here in C++ are fixed in the script;
// what differs per picture is looked up in the browser.
void TWebAlbumBuilder::WriteSlideShowScript() {
  const TAllSettings& s = Settings;
  const TAppearenceSettings& ap = s.Appearance;
  const QString k = ColorToHtml(ap.Page.BackColor);
  const QString c = ColorToHtml(ap.Page.FontColor);
  const QString target = s.Album.AlbumFolder + WebFolders.Script + QStringLiteral("video.js");
  const QString runtime = TemplateFolder + WebFolders.Script + QStringLiteral("video.js");
  // Without a runtime in the template folder, a video.js already in the album is taken as the
  // base. EInOutError is raised when there is neither.
  if (FileRoad_IsFile(runtime)) CopyFileQuietly(runtime, target);
  if (!FileRoad_IsFile(target))
    throw EInOutError(QStringLiteral("File not found: \"%1\"").arg(QDir::toNativeSeparators(target)));

  TextFile f;
  // The template's runtime first, then the generated functions: one atomic rewrite.
  Utils_ResetTextFile(f, target);
  // Source and target are the same file, so all lines must be in memory, and the file closed,
  // before it is opened for rewriting.
  QStringList lines;
  while (!f.Eof()) lines += f.ReadLn();
  Utils_CloseTextFile(f);
  Utils_RewriteTextFile(f, target);
  for (const QString& line : lines) f.WriteLn(line);

  // ingrandisci: opens picture iniz..stop in the main frame as a scripted viewer page.
  WriteLines(f, {"function ingrandisci(z,iniz,stop,start,htmname) {", "if (! ihtmlGetSupported())", "{",
                 "newWindow = window.open( htmname ,'principale','width=100%');", "newWindow.focus()", "}", "else",
                 "{", "newWindow = window.open( '','principale','width=100%');", "newWindow.document.open();",
                 "newWindow.document.writeln('<html><head><title>Pictures Slide Show</title><LINK "
                 "href=script/stile.css rel=stylesheet type=text/css>');",
                 "newWindow.document.writeln('<script type=text/javascript language=JavaScript "
                 "src='+z+'></sc'+'ript>');"});
  // The viewer page loads the script named by the parameter z first and video.js second. The
  // closing tag is split in two so that this code does not itself contain the text that ends a
  // script element. The address uses WebPaths, as the browser resolves it relative to the page.
  f.WriteLn(QStringLiteral("newWindow.document.writeln('<script type=text/javascript language=javascript src=") +
            WebPaths.Script + QStringLiteral("video.js") + QStringLiteral("></sc'+'ript>');"));
  f.WriteLn(QStringLiteral("newWindow.document.writeln('<bgsound src=' + start + ' loop=1>');"));
  // The attribute's double quotes sit inside a single-quoted JavaScript string. UrlEscape turns an
  // apostrophe in the texture name into %27, so the name cannot end that string.
  const QString background = TextureOnViewer() ? QStringLiteral(" background=\"") + WebPaths.Other +
                                                     UrlEscape(TextureName()) + QStringLiteral("\"")
                                               : QString();
  // The page starts itself: onload calls runPage for pictures iniz to stop with a delay of 6000,
  // the value of the option preselected in the selector below. Changing one means changing the
  // other.
  f.WriteLn(QStringLiteral("newWindow.document.writeln('</head><body link=\"") + k + QStringLiteral("\" vlink=\"") + k +
            QStringLiteral("\" alink=\"") + k + QStringLiteral("\"") + background +
            QStringLiteral(" leftmargin=\"0\" topmargin=\"0\"  onload=javascript:runPage('+iniz+','+stop+',6000)>');"));
  f.WriteLn(QStringLiteral("var temp = \"\";"));
  // The selector's id must stay "tempo", because the links built by _Runpage and _Ferma read
  // tempo.value. The font name passes through JsEscape since it stands inside a single-quoted
  // JavaScript string.
  f.WriteLn(QStringLiteral("temp +='<span style=\"position: absolute; top: 3px ; left: 10px; z-index: 6\" "
                           "class=TTempo><b> Time: </b><select id=\"tempo\" size=\"1\" ") +
            QStringLiteral("style=\"font-family: ") + JsEscape(ap.Page.FontName) + QStringLiteral("; font-size: ") +
            Num(ap.Page.FontSize) + QStringLiteral(" pt; background-color: ") + k + QStringLiteral("; color: ") + c +
            QStringLiteral("\">") + QStringLiteral(" ><option value=\"3000\">3 sec.</option>") + QStringLiteral("';"));
  // After the selector comes the hidden, empty newsLayer block, and document.close() then tells
  // the browser that the page is complete. The last two braces end the else branch and the
  // function.
  WriteLines(f, {"temp += '<option value=\"4000\">4 sec.</option><option value=\"5000\">5 sec.</option><option "
                 "value=\"6000\" selected>6 sec.</option>';",
                 "temp += '<option value=\"7000\">7 sec.</option><option value=\"8000\">8 sec.</option><option "
                 "value=\"9000\">9 sec.</option>';",
                 "temp += '<option value=\"10000\">10 sec.</option><option value=\"11000\">11 sec.</option>';",
                 "temp += '</select></span>';",
                 "newWindow.document.writeln( temp + '<DIV id=newsLayer style=\"height: 100%; position: relative; "
                 "top: 0px; visibility: hidden; width: 100%; z-index: 5\"></div></body></html>');",
                 "newWindow.document.close();", "newWindow.focus();", "}", "}"});

  // writeArticle: the HTML of one picture view.
  const TSize box = MaxPictureSize(s);
  // elt is a slot of arrNews, counted from 0. The function collects the HTML in xText and returns
  // it; every line written from here on is part of its body until the closing brace at the end.
  f.WriteLn(QStringLiteral("function writeArticle(elt) {"));
  // The box is worked out at build time from the screen size setting, not from the visitor's
  // window. For 1024 x 768, vertical orientation, thumbnails of 150 and no memo panel it is 814 by
  // 508. It is used further down to choose how an original is scaled.
  f.WriteLn(QStringLiteral("var max_PicW=") + Num(box.cx) + QStringLiteral(";"));
  f.WriteLn(QStringLiteral("var max_PicH=") + Num(box.cy) + QStringLiteral(";"));
  WriteLines(f, {"var ratioX=0;", "var ratioY=0;"});
  // Opening the memo in the window named "memo" is a side effect of building the view, so the memo
  // panel follows the picture shown.
  if (ap.UseMemo) f.WriteLn(QStringLiteral("window.open(arrNews[elt].memo,'memo');"));
  f.WriteLn(QStringLiteral("var xText = \"\";"));
  // With originals this table holds just the button row and the picture comes after it, so it must
  // not claim the full height. Otherwise the picture is a row of the table, which then fills the
  // window.
  if (ap.UseOriginals)
    f.WriteLn(QStringLiteral(
        "xText += '  <center><table width=\"100%\"  cellpadding=0 cellspacing=0 border=\"0\" >';"));
  else
    f.WriteLn(QStringLiteral("xText += '  <center><table width=\"100%\" height=\"100%\" cellpadding=0 cellspacing=0 "
                             "border=\"0\"> ';"));
  // The numbers are positions in WebAlbum_TextureModeNames. Modes 0 and 2 let the texture cover
  // the navigator, so the button row gets no background of its own there; the other modes put
  // colorbkground.gif behind it.
  const Byte m = ap.TextureMode;
  if (m == 1 || m == 3 || m == 4 || m == 5)
    f.WriteLn(QStringLiteral("xText +='<tr><td background=\"other/colorbkground.gif\" width=\"100%\" align=\"center\" "
                             "height=\"10\" valign=\"top\" >';"));
  else
    f.WriteLn(QStringLiteral(
        "xText +='<tr><td width=\"100%\" align=\"center\" height=\"10\" valign=\"top\" >';"));
  // The name img is not declared in writeArticle, so it must be a variable the page already has,
  // holding the end of an icon name: 1 gives play1.gif. The "Go to First" button calls
  // runPage(1,1) directly and leaves the url2 field unused.
  WriteLines(
      f,
      {"xText += '<img align=\"center\" src=\"other/play' + img + '.gif\">';",
       "xText += '<a onclick=\"' + arrNews[elt].url + '\"><img border=\"0\" style=\" CURSOR: hand\" hspace=2 "
       "align=\"center\" src=\"other/start.gif\" alt=\"Play Album\"></a>';",
       "xText += '<a onclick=\"' + arrNews[elt].url1 + '\"><img border=\"0\" style=\" CURSOR: hand\" hspace=2 "
       "align=\"center\" src=\"other/stop.gif\" alt=\"Stop\"></a>';",
       "xText += '<a onclick=\"javascript:runPage(1,1,tempo.value)\"><img border=\"0\" style=\" CURSOR: hand\"  "
       "hspace=4 align=\"center\" src=\"other/gotofirst.gif\" alt=\"Go to First\"></a>';",
       "xText += '<a onclick=\"' + arrNews[elt].url4 + '\"><img border=\"0\" style=\" CURSOR: hand\" hspace=4 "
       "align=\"center\" src=\"other/back.gif\" alt=\"Previous\"></a>';",
       "xText += '<a onclick=\"' + arrNews[elt].url5 + '\"><img border=\"0\" style=\" CURSOR: hand\" hspace=4 "
       "align=\"center\" src=\"other/forward.gif\" alt=\"Next\"></a>';",
       "xText += '<a onclick=\"' + arrNews[elt].url3 + '\"><img border=\"0\" style=\" CURSOR: hand\" hspace=4 "
       "align=\"center\" src=\"other/gotoend.gif\" alt=\"Go to Last\"></a>';"});
  // The apostrophes are written as &#39 because a plain one would end the JavaScript string; the
  // browser turns them back when it reads the attribute. With memos on, the button also returns
  // the memo window to memoframe.htm.
  if (ap.UseMemo)
    f.WriteLn(QStringLiteral(
        "xText += '<a onclick=\"javascript:window.open(&#39presentation.htm&#39,&#39principale&#39);window.open("
        "&#39memoframe.htm&#39,&#39memo&#39)'+'\"><img style=\" CURSOR: hand\" hspace=10 align=\"center\" "
        "src=\"other/gohome.gif\" alt=\"Home\"></a>';"));
  else
    f.WriteLn(QStringLiteral(
        "xText += '<a onclick=\"javascript:window.open(&#39presentation.htm&#39,&#39principale&#39)'+'\"><img "
        "style=\" CURSOR: hand\" hspace=10 align=\"center\" src=\"other/gohome.gif\" alt=\"Home\"></a>';"));
  f.WriteLn(QStringLiteral("xText += '</td></tr>';"));
  if (!ap.UseMemo) {
    f.WriteLn(QStringLiteral(
        "xText += '<tr><td width=\"100%\" height=10 valign=\"middle\" align=\"center\" >';"));
    f.WriteLn(QStringLiteral("xText += '</td></tr>';"));
  }
  // Both parts are empty when linking is off, so the picture lines below need no second version.
  // The opening part closes the JavaScript string, inserts the picture's page address and opens
  // the string again.
  const QString l1 = ap.LinkToOriginals ? QStringLiteral("<a  href=\"' + arrHtmPicNamesOrig[elt] + '\" > ") : QString();
  const QString l2 = ap.LinkToOriginals ? QStringLiteral("</a>") : QString();
  const QString bar =
      QStringLiteral("xText += '<tr><td align=\"center\" valign=\"middle\"><img  align=\"center\" "
                     "src=\"other/bar.gif\"></td></tr>   ';");
  const QString spacer =
      QStringLiteral("xText += '<tr><td valign=\"middle\" align=\"center\" height=\"16\" ></td></tr>';");
  // The album's own pictures are shown at their stored size, as no width or height is given. The
  // row, cell and inner table opened here are closed together in the last line of this block, so
  // these lines have to change as a set.
  if (!ap.UseOriginals) {
    f.WriteLn(QStringLiteral("xText += '<tr>';"));
    f.WriteLn(QStringLiteral("xText += '<td width=100%  valign=middle>  ';"));
    f.WriteLn(QStringLiteral("xText += '<center><table border=\"0\" bordercolor=\"") + k +
              QStringLiteral("\" bordercolorlight=\"") + k + QStringLiteral("\" bordercolordark=\"") + k +
              QStringLiteral("\" cellpadding=0 cellspacing=0 >';"));
    f.WriteLn(bar);
    f.WriteLn(spacer);
    // This becomes a comment in the generated script. It needs its own line, since it would
    // swallow any code written after it.
    f.WriteLn(QStringLiteral("// write picture"));
    f.WriteLn(QStringLiteral("xText += '<tr><td align=\"center\" valign=\"middle\">") + l1 +
              QStringLiteral("<img align=\"center\" src=\"' + arrNews[elt].img + '\">") + l2 +
              QStringLiteral("</td></tr>   ';"));
    f.WriteLn(spacer);
    f.WriteLn(bar);
    f.WriteLn(QStringLiteral("// write title"));
    f.WriteLn(QStringLiteral("xText += '<tr><td valign=\"middle\" align=\"center\" height=\"25\" >';"));
    // The page's back color behind the title keeps a texture from showing through the text.
    f.WriteLn(QStringLiteral("xText += '<p class=pictit><span style=\"background-color: ") + k +
              QStringLiteral("\"><b>' + arrNews[elt].title + '</b></span></p>';"));
    f.WriteLn(QStringLiteral("xText += ' </td></tr>';"));
    f.WriteLn(QStringLiteral("xText += '</table></center></td></tr> ';"));
  }
  // Closes the outer table in both layouts; with originals that is the one holding the buttons.
  f.WriteLn(QStringLiteral("xText += ' </table></center> ';"));
  if (ap.UseOriginals) {
    const QString fitBar = QStringLiteral("xText += '<center><img  align=\"center\" src=\"other/bar.gif\"></center>';");
    const QString fitSpacer = QStringLiteral(
        "xText += '<table width=\"100%\" height=\"1%\"><tr> <td width=\"100%\">&nbsp;</td></tr></table>';");
    // The larger ratio names the side that limits the picture, and just that side is set, so the
    // browser keeps the proportions. In a box of 814 by 508, a 3000 x 4000 picture has ratios of
    // about 3.7 and 7.9 and is sized by height; one of 4000 x 2000 has 4.9 and 3.9 and is sized by
    // width. Equal ratios go by width.
    WriteLines(f, {"ratioX = arrWidths[elt]/max_PicW ;", "ratioY = arrHeights[elt]/max_PicH ;", ""});
    f.WriteLn(fitBar);
    f.WriteLn(fitSpacer);
    WriteLines(f, {"if (ratioX < ratioY ) {",
                   "xText += '  <center><img  height=78%  src=\"' + arrNews[elt].img + '\"></center>    ';",
                   "} else { "});
    f.WriteLn(QStringLiteral("xText += '  <center>") + l1 + QStringLiteral("<img  width=") +
              (s.Orientation == 1 ? QStringLiteral("90%") : QStringLiteral("94%")) +
              QStringLiteral("   src=\"' + arrNews[elt].img + '\">") + l2 + QStringLiteral("</center>    ';"));
    f.WriteLn(QStringLiteral("}"));
    f.WriteLn(fitSpacer);
    f.WriteLn(fitBar);
    f.WriteLn(QStringLiteral("xText += '  <center> <p class=pictit><span style=\"background-color: ") + k +
              QStringLiteral("\"><b>' + arrNews[elt].title + '</b></span></p> </center>    ';"));
  }
  WriteLines(f, {"return xText;", "}"});
  Utils_CloseTextFile(f);
}

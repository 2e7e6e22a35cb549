/*
 * Checks the text the album builder writes, page by page, and the helpers that wrap, escape and
 * measure for it. The fixture stands in the place of a build: it makes the subfolders and fills
 * three picture entries by hand, then the tests call single Write methods and read the files back.
 * Some writers take the picture list as an argument, while the memo page looks into the builder's
 * own PicList. Expected lines are compared exactly, so blanks and line order in the output matter.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "platform/vcl/StringList.h"
#include "production/WebAlbum_Builder.h"
#include "tests/support/TempFolder.h"
#include "kg_paths.h"

namespace {

// Keeps empty lines, so a test can address a line by its index.
QStringList Lines(const QString& file) {
  TStringList l;
  l.LoadFromFile(file);
  QStringList out;
  for (int i = 0; i < l.Count(); ++i) out += l.Strings(i);
  return out;
}

QString Text(const QString& file) { return Lines(file).join('\n'); }

// The three entries are a first, a middle and a last picture, which is what the navigation between
// pages depends on.
struct PagesFixture : ::testing::Test {
  TempFolder Dir;
  TWebAlbumBuilder B;
  TWebPicList List;

  void SetUp() override {
    B.Settings.Album.Title = "Holiday";
    B.Settings.Album.AlbumFolder = Dir.Path() + "/";
    B.CreditText = "Kavro";
    B.CreditLink = "https://example.org/";
    for (const char* sub : {"script", "pictures", "memos", "other"}) QDir().mkpath(Dir.File(sub));
    for (int i = 0; i < 3; ++i) {
      TWebPicItem p;
      p.PictureName = QString("pic%1.jpg").arg(i);
      p.ThumbName = p.PictureName;
      p.Title = QString("Title %1").arg(i);
      p.ShortTitle = p.Title;
      p.MemoTitle = p.Title;
      p.MemoFile = Dir.File(QString("memos/pic%1.txt").arg(i));
      // Widths of 100, 101 and 102 make it visible which entry a written number came from.
      p.Width = 100 + i;
      p.Height = 50;
      // The largest width and height a picture may take; the original's page compares the real
      // size with these.
      p.MaxWidth = 800;
      p.MaxHeight = 500;
      List.push_back(p);
    }
  }
};

}  // namespace

TEST(WebAlbumText, WrapText) {
  struct Case {
    QString text, breaks;
    int col;
    QString wrapped;
  };
  const QString t = WebAlbum_TitleBreakChars;
  // "Sunset over the " is exactly 16 characters, so the break follows it. Quoted text stays in one
  // piece even when it is longer than the column, and a break already in the text is left alone.
  // With column 8, "one-two-" fills the line and keeps its hyphen, and "three-four" would need 10.
  for (const Case& c : {Case{"short", t, 16, "short"},
                        Case{"Sunset over the sea at dusk", t, 16, "Sunset over the <br>sea at dusk"},
                        Case{"say \"hello world\" ok", t, 5, "say <br>\"hello world\" <br>ok"},
                        Case{"ab<BR>cd", t, 16, "ab<BR>cd"},
                        Case{"aaaa b", t, 4, "aaaa b"},
                        Case{"one-two-three-four", t, 8, "one-two-<br>three-<br>four"}})
    EXPECT_EQ(WebAlbum_WrapText(c.text, c.breaks, c.col), c.wrapped) << c.text.toStdString();
}

TEST(WebAlbumText, EscapingKeepsUserTextInert) {
  // The strict form turns blanks into references too and writes characters beyond ASCII by number:
  // é is 233 and the brace 123.
  EXPECT_EQ(HtmlEscape("a b\"\u00e9{"), "a&#32;b&#34;&#233;&#123;");
  EXPECT_EQ(HtmlEscape("<&>'\\"), "&#60;&#38;&#62;&#39;&#92;");
  EXPECT_EQ(HtmlEscape("x\ny"), "x&#10;y");
  // This form keeps blanks, for text in which lines may wrap.
  EXPECT_EQ(HtmlEscapeText("a b<"), "a b&#60;");
  // The break tag passes unchanged while a lone angle bracket is escaped.
  EXPECT_EQ(HtmlEscapeKeepBreaks("a<b<br>c d", false), "a&#60;b<br>c&#32;d");
  EXPECT_EQ(JsEscape("it's \"x\"\\</script>"), "it\\u0027s \\u0022x\\u0022\\u005c\\u003c/script\\u003e");
}

TEST(WebAlbumText, DerivedSizes) {
  TAllSettings s;
  WebAlbum_SetDefaults(s);
  s.ScreenSize = 2;
  EXPECT_EQ(MaxPictureSize(s), (TSize{814, 508}));
  s.Appearance.UseMemo = 1;
  // The memo panel's width follows the screen setting alone here; 232 for setting 2 is the width
  // that the index page test expects.
  for (const auto& [screen, width] : {std::pair{0, 201}, {1, 214}, {2, 232}, {3, 242}, {4, 252}, {5, 278}}) {
    s.ScreenSize = Byte(screen);
    EXPECT_EQ(MemoPanelWidth(s), width);
  }
  // The border is 2 % of the size with a limit of 15: 2 % of 814 is over 16 and is cut to 15,
  // while 2 % of 300 is 6.
  EXPECT_EQ(WebAlbum_PictureBorder(2, 814, 508), 15);
  EXPECT_EQ(WebAlbum_PictureBorder(3, 300, 200), 6);
  EXPECT_EQ(WebAlbum_ThumbBox(s, "t"), (TSize{150, 142}));
  // A title of 101 characters takes 3 pixels of height from the box.
  EXPECT_EQ(WebAlbum_ThumbBox(s, QString(101, 'x')), (TSize{150, 139}));
}

TEST_F(PagesFixture, IndexPageAsSpecified) {
  TAllSettings& s = B.Settings;
  s.Appearance.UseMemo = 1;
  B.WriteIndexPage();
  // The whole file is compared. The columns are 190 for the menu, the rest for the picture and 232
  // for the memo; the last exists because UseMemo is on.
  EXPECT_EQ(Lines(Dir.File("index.htm")),
            (QStringList{"<html>", "<head>", "", "", "<meta name=description content=\"Holiday\">",
                         "<meta name=keywords content=\"Web Album created by Kavro \">", "<Title>Holiday</Title>",
                         "<frameset cols=190,* framespacing=0 border=0 frameborder=0><frame name=menu_frame "
                         "target=principale src=menu.htm marginwidth=0 marginheight=0 scrolling=auto>",
                         "<frameset cols=\"*,232\" framespacing=0 border=0 frameborder=0>",
                         "<frame name=principale src=presentation.htm scrolling=no marginwidth=0 marginheight=0 "
                         "target=principale>",
                         "<frame name=\"memo\" src=\"memoframe.htm\"  marginwidth=0 marginheight=0>", "</frameset>",
                         "</frameset>", "</html>"}));
  s.Orientation = 1;
  B.WriteIndexPage();
  EXPECT_TRUE(Lines(Dir.File("index.htm"))[7].startsWith("<frameset rows=201,*"));
}

TEST_F(PagesFixture, MenuPageCellsAndTitles) {
  // Without a texture the background attribute names just the folder.
  B.Settings.Appearance.Page.TextureFile.clear();
  B.WriteMenuPage(List);
  const QStringList l = Lines(Dir.File("menu.htm"));
  EXPECT_TRUE(l.contains("<body background=\"other/\" topmargin=0 leftmargin=0>"));
  EXPECT_TRUE(l.contains("function audiodammi() {"));
  // The function is written in any case, but with no song in the settings nothing calls it.
  EXPECT_FALSE(Text(Dir.File("menu.htm")).contains("document.write(audiodammi())"));
  EXPECT_TRUE(l.contains("<div align=center><center><table border=0 bordercolor=#000000 width=152  cellpadding=0 "
                         "cellspacing=8>"));
  // For the second picture the two number arguments count from 1 and give 2, while the anchor name
  // and the arrNews index count from 0 and give 1.
  EXPECT_TRUE(l.contains("<tr><td background= \"\" align=\"center\"><a name=\"1\" "
                         "onclick=ingrandisci('script/picdata.js','2','2','arrNews[1].aud','pictures/pic1.htm') "
                         "target=menu_frame><img style=\" CURSOR: hand\" src= \"thumbnails/pic1.jpg\" alt= \"Title 1\" "
                         "></a></td></tr>"));
  EXPECT_TRUE(l.contains(" <tr><td background= \"\" align=\"center\"><a "
                         "onclick=ingrandisci('script/picdata.js','3','3','arrNews[2].aud','pictures/pic2.htm') "
                         "target=menu_frame><p class=ThumbTit style=\" CURSOR: hand\"> Title 2 </p></a></td></tr>"));
  EXPECT_EQ(l.mid(l.size() - 5), (QStringList{"</table>", "</center>", "</div>", "</body>", "</html>"}));
}

TEST_F(PagesFixture, PresentationStyleAndQuickLinks) {
  TAppearenceSettings& a = B.Settings.Appearance;
  a.Page.FontColor = RGB(0, 0, 0);
  a.Page.BackColor = RGB(255, 255, 255);
  B.WritePresentationPage();
  // Read as one joined text, since the tests here look for fragments and not for whole lines.
  const QString page = Text(Dir.File("presentation.htm"));
  EXPECT_FALSE(page.contains("<img"));  // no presentation picture
  EXPECT_TRUE(page.contains("<p  class=AlbumCopyright></p>"));
  EXPECT_TRUE(page.contains("<p  class=AlbumSoftware><a href=\"https://example.org/\" target=\"_blank\">Album "
                            "Created with Kavro</a></p>"));
  B.WriteStyleSheet();
  const QStringList css = Lines(Dir.File("script/stile.css"));
  ASSERT_EQ(css.size(), 14);
  EXPECT_EQ(css[0], "BODY {background-color: #FFFFFF; COLOR: #000000; FONT-FAMILY: Arial, Sans-serif; FONT-SIZE: "
                    "9pt; TEXT-ALIGN: justify}");
  EXPECT_EQ(css[3], ".albumTit {COLOR: #000000; FONT-FAMILY: Arial, sans-serif; FONT-SIZE: 14pt; FONT-WEIGHT: bold; "
                    "TEXT-ALIGN: center}");
  B.WriteMemoFramePage(Dir.File("memoframe.htm"), List);
  // Quick links lead from the album's top folder into pictures, and open in the main frame named
  // principale.
  EXPECT_TRUE(Lines(Dir.File("memoframe.htm"))
                  .contains("<b><a href=\"pictures/pic0.htm\" target=\"principale\" class= Memoalignedleft style=\" "
                            "margin-left: 4; margin-right: 4; CURSOR: hand\" >Title 0</a></b> <br>"));
}

TEST_F(PagesFixture, ScriptsNavigationRecords) {
  B.WritePicDataScript(List);
  const QStringList l = Lines(Dir.File("script/picdata.js"));
  // Last is the index of the final picture, not the number of pictures, so three entries give 2.
  EXPECT_EQ(l[1], "var Last=2;");
  EXPECT_TRUE(l.contains("arrPicNamesOrig[2] = PicDir+\"pic2_or.jpg\";"));
  // In the script the blank in a title is written as a reference, unlike the alt text in the menu
  // page.
  EXPECT_TRUE(l.contains("arrTitles[1] = \"Title&#32;1\";"));
  // The memo page takes the picture's name with the extension changed to htm.
  EXPECT_TRUE(l.contains("arrMemos[0] = memoDir+\"pic0.htm\";"));
  EXPECT_TRUE(l.contains("arrWidths[2] = 102;"));
  EXPECT_TRUE(l.contains("\t\t\t\t\t_Runpage(i,i),_Runpage(i+2,i+2),arrPicNames[i],arrTitles[i],\"foto\",\"\",\"\","
                         "arrIconNames[i],arrMemos[i],_LinkOriginal(arrPicNamesOrig[i]));"));
  // With no songs the constructor function and the empty array must still be there, because the
  // pages' scripts refer to them by name.
  B.WriteAudioScript({});
  EXPECT_EQ(Lines(Dir.File("script/audio.js")),
            (QStringList{"function audioArr(aud0) {", "this.aud = aud0;", "}", "", "var audNews = new Array();", ""}));

  // Without a template runtime and without an earlier copy the viewer cannot be written.
  B.TemplateFolder = Dir.File("none/");
  // This has to come before the successful call: once script/video.js exists there is an earlier
  // copy, and the condition tested here is gone.
  EXPECT_THROW(B.WriteSlideShowScript(), EKavroError);
  B.TemplateFolder = QStringLiteral(KG_SOURCE_DIR) + "/resources/Web_Repository/";
  B.WriteSlideShowScript();
  const QString video = Text(Dir.File("script/video.js"));
  EXPECT_TRUE(video.contains("function runPage("));
  EXPECT_TRUE(video.contains("function ingrandisci(z,iniz,stop,start,htmname) {"));
  // The limit is the maximum picture width for screen setting 2, the same 814 as in the size test.
  EXPECT_TRUE(video.contains("var max_PicW=814;"));
  // A count of 1 shows that the function was not written twice.
  EXPECT_EQ(video.count("function writeArticle(elt)"), 1);
}

TEST_F(PagesFixture, PicturePagesNavigation) {
  for (int i = 0; i < 3; ++i) B.WriteOriginalPage(Dir.File(QString("pictures/p%1.htm").arg(i)), "x.jpg", i, List);
  const QString first = Text(Dir.File("pictures/p0.htm")), last = Text(Dir.File("pictures/p2.htm"));
  // The first page has nothing to go back to and the last nothing to go forward to; the last also
  // links to the first picture.
  EXPECT_FALSE(first.contains("back.gif"));
  EXPECT_TRUE(first.contains("forward.gif"));
  EXPECT_TRUE(last.contains("back.gif"));
  EXPECT_FALSE(last.contains("forward.gif"));
  EXPECT_TRUE(last.contains("<a   href=\"pic0.htm\">"));
  // The picture uses 100 of 800 columns and 50 of 500 rows. The width is nearer its limit, 0.125
  // against 0.1, so the size is given as a width.
  EXPECT_TRUE(first.contains("<center><img  width=94%   src=\"x.jpg\"></center>"));
  // Now 400 of 500 rows is 0.8 against 0.125 for the width, so the page gives a height instead.
  List[0].Height = 400;  // limited by its height
  B.WriteOriginalPage(Dir.File("pictures/p0.htm"), "x.jpg", 0, List);
  EXPECT_TRUE(Text(Dir.File("pictures/p0.htm")).contains("<center><img  height=86%  src=\"x.jpg\"></center>"));

  // WriteMemoPage receives two paths and no list, so the title on the page has to come from the
  // builder's own list.
  B.PicList = List;
  QFile memo(List[1].MemoFile);
  ASSERT_TRUE(memo.open(QIODevice::WriteOnly));
  memo.write("First <b>line</b>\r\nSecond & last\r\n");
  memo.close();
  B.WriteMemoPage(List[1].MemoFile, Dir.File("memos/pic1.htm"));
  const QString page = Text(Dir.File("memos/pic1.htm"));
  EXPECT_TRUE(page.contains("<p class= picTit ><b>Title 1</b></p><br>"));
  // Each line of the memo becomes a paragraph of its own, and tags typed into it show as text.
  EXPECT_TRUE(page.contains("margin-right: 4\">First &#60;b&#62;line&#60;/b&#62;</p>"));
  EXPECT_TRUE(page.contains("Second &#38; last</p>"));
  // The third picture has no memo text, and its page says so instead of staying blank.
  B.WriteEmptyMemoPage(Dir.File("memos/pic2.htm"));
  EXPECT_TRUE(Text(Dir.File("memos/pic2.htm")).contains("(No Information)"));
}

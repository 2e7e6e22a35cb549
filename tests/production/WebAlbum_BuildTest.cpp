/*
 * Builds whole web albums in a temporary folder and checks the files, links, dialogs and picture
 * states that result. The fixture fills a TWebAlbumBuilder with settings, Import adds pictures to
 * its list, and CreateWebAlbum does the work. Dialogs are answered with Yes and their texts
 * logged, and the page meant for the browser is recorded instead of opened. Each picture's Done
 * flag carries state from one build to the next: 1 lets an update skip the picture, 0 has it made
 * again. Some tests use this by building several times with the same builder.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

#include "document/ImageIO.h"
#include "base/Utils.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"
#include "production/WebAlbum_Builder.h"
#include "tests/support/TempFolder.h"
#include "kg_paths.h"

// Records the pages the build hands to the browser instead of opening them.
class BrowserStandIn : public QObject {
  Q_OBJECT
 public:
  QStringList Opened;
 public Q_SLOTS:
  // Qt calls this slot by name, so it must match the name given to setUrlHandler. The class needs
  // Q_OBJECT for that, and the moc include at the end of the file supplies its code.
  void open(const QUrl& url) { Opened += url.toLocalFile(); }
};

namespace {

QString Text(const QString& file) {
  TStringList l;
  l.LoadFromFile(file);
  return l.Text();
}

// Replaces the first decimal reference found and searches again from the start until none is left:
// "&#60;b&#62;" becomes "<b>" in two passes. Each number is taken as a single UTF-16 unit.
QString DecodeEntities(QString s) {
  static const QRegularExpression ref(QStringLiteral("&#(\\d+);"));
  QRegularExpressionMatch m;
  while ((m = ref.match(s)).hasMatch())
    s.replace(m.capturedStart(), m.capturedLength(), QString(QChar(char16_t(m.captured(1).toUInt()))));
  return s;
}

// Every file a page refers to by href, src or background, resolved from the page's folder.
QStringList MissingTargets(const QString& page) {
  // Matches quoted values only; an unquoted one such as src=menu.htm is passed over.
  static const QRegularExpression link(QStringLiteral("(?:href|src|background)=\\s*\"([^\"]*)\""));
  QStringList missing;
  const QString text = Text(page);
  for (auto it = link.globalMatch(text); it.hasNext();) {
    // References are decoded before percent codes, the order in which a browser undoes them.
    const QString target = QUrl::fromPercentEncoding(DecodeEntities(it.next().captured(1)).toUtf8());
    // Empty values, web addresses and script calls name no file in the album.
    if (target.isEmpty() || target.startsWith("http") || target.startsWith("javascript")) continue;
    const QString file = QFileInfo(page).absolutePath() + "/" + target;
    // A folder does not count as a file, so a bare "other/" is reported too.
    if (!QFileInfo(file).isFile()) missing += page + " -> " + target;
  }
  return missing;
}

// Writes a real picture file, with the upper left quarter black and the rest in the given colour.
// The assertion leaves only this helper when it fails; the calling test goes on.
void SavePicture(const QString& file, int w, int h, TColor colour) {
  TBitmap b(w, h, pf24bit);
  b.Canvas().Brush.Color = colour;
  b.Canvas().FillRect(Rect(0, 0, w, h));
  b.Canvas().Brush.Color = clBlack;
  b.Canvas().FillRect(Rect(0, 0, w / 2, h / 2));
  ASSERT_TRUE(ImgIO_SaveByExtension(b, file, 90, false, false, false, 24, true)) << file.toStdString();
}

// Reads the size from the decoded file, so it shows what was written and not what the builder's
// list says.
TSize SizeOf(const QString& file) {
  TBitmap b;
  ImgIO_LoadPicture(b, file, QString());
  return {b.Width(), b.Height()};
}

struct AlbumFixture : ::testing::Test {
  TempFolder Dir;
  TWebAlbumBuilder B;
  BrowserStandIn Browser;
  QStringList Messages;

  void SetUp() override {
    // The handler applies to the whole process and points at a member of the fixture, so TearDown
    // has to remove it before the fixture is gone.
    QDesktopServices::setUrlHandler("file", &Browser, "open");
    // Yes is the answer to whatever is asked, including the question whether to rename the album
    // folder.
    SetDialogAnswerer([this](const TDialogRequest& r) {
      Messages += r.Text;
      return TDialogAnswer{mrYes, {}, {}};
    });
    QDir().mkpath(Dir.File("src"));
    QDir().mkpath(Dir.File("staging"));
    B.TemplateFolder = QStringLiteral(KG_SOURCE_DIR) + "/resources/Web_Repository/";
    B.StagingFolder = Dir.File("staging") + "/";
    B.CreditText = "Kavro";
    TAllSettings& s = B.Settings;
    s.Album.RootFolder = Dir.File("root") + "/";
    // The title holds a blank, quotes and markup characters, so it tests both the folder name and
    // the escaping in the pages.
    s.Album.Title = "Trip <2026> & \"friends\"";
    // Derived from the root folder and the title, so both must be set before this line.
    s.Album.AlbumFolder = WebAlbum_AlbumFolderOf(s.Album);
    s.ScreenSize = 0;
  }
  void TearDown() override {
    QDesktopServices::unsetUrlHandler("file");
    SetDialogAnswerer({});
  }

  // Adds an entry that points at a real file in src. It names a memo file in the staging folder
  // but does not create it, so a picture has no memo text unless the test writes one.
  void Import(const QString& name, const QString& title, int w, int h) {
    const QString file = Dir.File("src/" + name);
    SavePicture(file, w, h, RGB(200, 120, 40));
    TWebPicItem p;
    p.FileName = name;
    p.SourceFile = p.ThumbSourceFile = file;
    p.SourceFolder = Dir.File("src") + "/";
    p.ThumbSourceName = name;
    p.FileDate = WebAlbum_DateTimeToDays(GetFileDate(file));
    p.FileSize = GetFileSize(file);
    // one.jpg leads to one.txt in the staging folder, which is the file the album test fills with
    // text.
    p.MemoFile = WebAlbum_Underscored(B.StagingFolder + WebAlbum_ChangeFileExt(name, ".txt"));
    p.Title = title;
    B.PicList.push_back(p);
  }
};

}  // namespace

TEST(WebAlbumPictureOps, LinearGradientEnds) {
  TBitmap b(100, 5, pf24bit);
  TWebAlbumBuilder::FillLinearGradient(b, Rect(0, 0, 100, 5), Point(0, 0), Point(99, 4), RGB(255, 255, 255),
                                       RGB(0, 0, 0));
  EXPECT_EQ(b.PixelColor(0, 0), RGB(255, 255, 255));
  // The end point stops one level short of the end colour, so black is reached as 1 and not 0.
  EXPECT_EQ(b.PixelColor(99, 4), RGB(1, 1, 1));
  TBitmap same(4, 4, pf24bit);
  same.Canvas().Brush.Color = clRed;
  same.Canvas().FillRect(Rect(0, 0, 4, 4));
  TWebAlbumBuilder::FillLinearGradient(same, Rect(0, 0, 4, 4), Point(1, 1), Point(1, 1), clWhite, clBlack);
  EXPECT_EQ(same.PixelColor(2, 2), clRed);  // one point gives no direction: nothing happens
}

TEST(WebAlbumPictureOps, PictureAndThumbnailSizes) {
  TempFolder dir;
  SavePicture(dir.File("p.png"), 400, 300, clWhite);
  TWebAlbumBuilder b;
  b.Settings.ScreenSize = 2;
  b.Settings.Appearance.LinkToOriginals = 0;
  TBitmap pic;
  bool ok = false;
  int32_t w = 0, h = 0;
  // The height limits the size: 300 rows become 50, and 400 x 50 / 300 rounds to 67 columns. The
  // last two arguments return the size of the source, not of the reduced picture.
  b.MakeAlbumPicture(nullptr, dir.File("p.png"), 81, 50, 0, false, pic, ok, w, h);
  ASSERT_TRUE(ok);
  EXPECT_EQ(w, 400);
  EXPECT_EQ((TSize{pic.Width(), pic.Height()}), (TSize{67, 50}));
  // Framed: box 78 x 48, picture 64 x 48, border 2 (2 % of 81 is below 15).
  b.MakeAlbumPicture(nullptr, dir.File("p.png"), 81, 50, 0, true, pic, ok, w, h);
  // The border adds 2 to both lengths: 64 + 2 = 66 and 48 + 2 = 50.
  EXPECT_EQ((TSize{pic.Width(), pic.Height()}), (TSize{66, 50}));
  // Rotation turns the source before it is reduced.
  b.MakeAlbumPicture(nullptr, dir.File("p.png"), 81, 50, 1, false, pic, ok, w, h);
  EXPECT_EQ((TSize{w, h}), (TSize{300, 400}));
  b.MakeAlbumPicture(nullptr, dir.File("missing.png"), 81, 50, 0, false, pic, ok, w, h);
  // A source that cannot be read is reported through ok and throws nothing, so callers have to
  // check it.
  EXPECT_FALSE(ok);

  // A thumbnail that fits its box keeps its size and gets neither frame nor shadow.
  SavePicture(dir.File("small.png"), 100, 100, clWhite);
  b.Settings.Appearance.ThumbShadow = 1;
  TWebPicItem entry;
  b.MakeThumbnail(entry, true, 0, 150, 143, dir.File("small.png"), pic, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ((TSize{pic.Width(), pic.Height()}), (TSize{100, 100}));
  // A larger one is reduced into 90 % of the box and framed to the whole box.
  b.MakeThumbnail(entry, true, 0, 150, 143, dir.File("p.png"), pic, ok);
  EXPECT_EQ((TSize{pic.Width(), pic.Height()}), (TSize{150, 143}));

  // Thumbnail frame from white to black: the end colour is raised to (80, 80, 80).
  b.Settings.Appearance.Page.BackColor = clBlack;
  b.Settings.Appearance.ThumbFrameMode = 0;
  TBitmap one(1, 1, pf24bit);
  // The bitmap starts as 1 x 1 and takes the size passed in, which is why pixel (198, 98) can be
  // read afterwards.
  b.DrawPictureFrame(one, 200, 100);
  // Sampled one pixel in from the corner, where the gradient has already fallen from 255 to 254.
  EXPECT_EQ(one.PixelColor(1, 1), RGB(254, 254, 254));
  EXPECT_EQ(one.PixelColor(198, 98), RGB(83, 83, 83));  // near the raised end colour
}

TEST_F(AlbumFixture, BuildsACompleteAlbumWhoseLinksResolve) {
  Import("one.jpg", "First <b> & \"best\"", 200, 150);
  // The blank in the name becomes an underscore in the album, and the png and bmp sources come out
  // as jpg.
  Import("two pic.png", "Second's", 30, 50);
  Import("three.bmp", "Third", 20, 20);
  TAppearenceSettings& a = B.Settings.Appearance;
  a.UseMemo = 1;
  a.ThumbFrame = 1;
  a.ThumbShadow = 1;
  a.PictureFrame = 1;
  a.PictureShadow = 1;
  a.LinkToOriginals = 1;
  a.SlideShow = 0;
  a.TextureMode = 0;
  // The presentation picture is copied into the folder "other", apart from the album's own copy in
  // "pictures".
  a.PresentationPicture = B.PicList[0].SourceFile;
  SavePicture(Dir.File("src/paper tex.png"), 16, 16, clWhite);
  a.Page.TextureFile = Dir.File("src/paper tex.png");
  QFile song(Dir.File("src/my song.mp3"));
  ASSERT_TRUE(song.open(QIODevice::WriteOnly));
  song.write("ID3");
  song.close();
  B.Settings.Audio.Items = {{"my song.mp3", Dir.File("src/my song.mp3"), {}, {}}};
  // Only the first picture gets a memo text; the second must still get a memo page,
  // memos/two_pic.htm.
  QFile memo(Dir.File("staging/one.txt"));
  ASSERT_TRUE(memo.open(QIODevice::WriteOnly));
  memo.write("A <memo> & more\r\n");
  memo.close();

  B.CreateWebAlbum();

  const QString album = B.Settings.Album.AlbumFolder;
  // Blanks turn into underscores while the other characters stay as they are in the folder name.
  ASSERT_TRUE(album.endsWith("/Trip_<2026>_&_\"friends\"/"));
  EXPECT_FALSE(B.Building);
  for (const char* f : {"index.htm", "menu.htm", "presentation.htm", "memoframe.htm", "script/picdata.js",
                        "script/audio.js", "script/video.js", "script/stile.css", "audio/my_song.mp3",
                        "other/back.gif", "other/bar.gif", "other/play1.gif", "other/colorbkground.gif",
                        "other/paper tex.png", "other/one.jpg", "pictures/one.jpg", "pictures/one_or.jpg",
                        "pictures/two_pic.jpg", "pictures/two_pic.htm", "thumbnails/three.jpg", "memos/one.htm",
                        "memos/one.txt", "memos/two_pic.htm"})
    EXPECT_TRUE(QFileInfo(album + f).isFile()) << f;
  EXPECT_FALSE(QFileInfo::exists(Dir.File("staging/one.txt")));  // the staged memo moved into the album
  EXPECT_TRUE(QFileInfo(B.ProjectFileInAlbumFolder()).isFile());
  for (const TWebPicItem& p : B.PicList) EXPECT_EQ(p.Done, 1);
  EXPECT_EQ(B.PicList[1].Width, 30);
  EXPECT_EQ(SizeOf(album + "thumbnails/one.jpg"), (TSize{150, 142}));  // framed to the box

  QStringList missing;
  for (const char* page : {"index.htm", "menu.htm", "presentation.htm", "memoframe.htm", "pictures/one.htm",
                              "pictures/two_pic.htm", "pictures/three.htm", "memos/one.htm"})
    missing += MissingTargets(album + QString::fromLatin1(page));
  EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
  // The script's picture names resolve too.
  static const QRegularExpression picDir(QStringLiteral("(PicDir|IconDir|memoDir)\\+\"([^\"]*)\""));
  const QString picdata = Text(album + "script/picdata.js");
  for (auto it = picDir.globalMatch(picdata); it.hasNext();) {
    const auto m = it.next();
    const QString sub = m.captured(1) == "PicDir" ? "pictures/" : m.captured(1) == "IconDir" ? "thumbnails/" : "memos/";
    EXPECT_TRUE(QFileInfo(album + sub + QUrl::fromPercentEncoding(DecodeEntities(m.captured(2)).toUtf8())).isFile())
        << m.captured(0).toStdString();
  }

  // User text arrives escaped in pages and script literals.
  const QString menu = Text(album + "menu.htm");
  // In an alt text the blanks stay as they are, while angle brackets, ampersand and quotes become
  // numeric references.
  EXPECT_TRUE(menu.contains("alt= \"First &#60;b&#62; &#38; &#34;best&#34;\""));
  EXPECT_FALSE(menu.contains("<b> &"));
  EXPECT_TRUE(picdata.contains("arrTitles[1] = \"Second&#39;s\";"));
  EXPECT_TRUE(Text(album + "index.htm").contains("<Title>Trip &#60;2026&#62; &#38; &#34;friends&#34;</Title>"));
  EXPECT_TRUE(Text(album + "memos/one.htm").contains("A &#60;memo&#62; &#38; more"));

  ASSERT_FALSE(Messages.isEmpty());
  EXPECT_TRUE(Messages.last().startsWith("The Web Album was Created successfully!"));
  // Comparing the whole list also shows that the browser was called exactly once.
  EXPECT_EQ(Browser.Opened, QStringList{album + "index.htm"});

  // An update remakes only pictures marked for rebuilding.
  QFile::remove(album + "thumbnails/three.jpg");
  B.PicList[0].Done = 0;
  QFile::remove(album + "thumbnails/one.jpg");
  B.CreateWebAlbum();
  EXPECT_EQ(Messages.last(), "The Web Album has been Updated!");
  EXPECT_TRUE(QFileInfo::exists(album + "thumbnails/one.jpg"));
  EXPECT_FALSE(QFileInfo::exists(album + "thumbnails/three.jpg"));

  // A new title with "Yes": the folder takes the new name and no picture is remade.
  const QString before = album;
  B.Settings.Album.Title = "Renamed";
  B.CreateWebAlbum();
  EXPECT_EQ(B.Settings.Album.AlbumFolder, Dir.File("root/Renamed/"));
  EXPECT_FALSE(QFileInfo::exists(before));
  EXPECT_TRUE(QFileInfo::exists(Dir.File("root/Renamed/pictures/one.jpg")));
  // The thumbnail deleted earlier is still absent, which shows that the pictures were moved along
  // and not made again.
  EXPECT_FALSE(QFileInfo::exists(Dir.File("root/Renamed/thumbnails/three.jpg")));
}

TEST_F(AlbumFixture, AbortLeavesNoPagesAndKeepsPicturesToRebuild) {
  Import("one.jpg", "One", 30, 20);
  Import("two.jpg", "Two", 30, 20);
  // The request is raised from inside the running build, at the first progress call that has a
  // maximum above 0.
  B.OnProgress = [this](int32_t, int32_t max) {
    if (max > 0) B.AbortRequested = true;
  };
  B.CreateWebAlbum();
  // The build clears the request itself; left set, it would stop the next build as well.
  EXPECT_FALSE(B.AbortRequested);
  EXPECT_FALSE(B.Building);
  EXPECT_FALSE(QFileInfo::exists(B.Settings.Album.AlbumFolder + "index.htm"));
  // A sum of 0 means that neither picture counts as built, so the next run makes both.
  EXPECT_EQ(B.PicList[0].Done + B.PicList[1].Done, 0);
  EXPECT_TRUE(Messages.isEmpty());
  EXPECT_TRUE(Browser.Opened.isEmpty());
}

TEST_F(AlbumFixture, FailedWriteEndsTheBuildAndKeepsTheProjectUnsaved) {
  Import("one.jpg", "One", 30, 20);
  // With no template folder a file the album needs cannot be written, and the build ends with an
  // exception.
  B.TemplateFolder = Dir.File("no-template/");
  int changes = 0;
  B.OnBuildStateChanged = [&] { ++changes; };
  EXPECT_THROW(B.CreateWebAlbum(), EKavroError);
  EXPECT_FALSE(B.Building);
  // One call for the start and one for the end: the state is reset and announced even when an
  // exception leaves the build.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(B.PicList[0].Done, 0);
  EXPECT_FALSE(QFileInfo::exists(B.ProjectFileInAlbumFolder()));
}

TEST_F(AlbumFixture, NamesakesAndAwkwardNamesGetPicturesAndPagesOfTheirOwn) {
  // The blank becomes an underscore, but #, ?, % and the apostrophe stay in the file name, so
  // links to it work only when these are encoded.
  const QString name = "IMG 1#?%'.jpg";
  for (const char* sub : {"a", "b"}) {
    QDir().mkpath(Dir.File(QString("src/") + sub));
    const QString file = Dir.File(QString("src/") + sub + "/" + name);
    // The different widths, 40 and 60, tell later which source ended up under which name.
    SavePicture(file, sub[0] == 'a' ? 40 : 60, 30, RGB(10, 20, 30));
    TWebPicItem p;
    p.FileName = p.ThumbSourceName = name;
    p.SourceFile = p.ThumbSourceFile = file;
    p.MemoFile = B.StagingFolder + QString(sub) + ".txt";
    p.Title = sub;
    B.PicList.push_back(p);
  }
  // A copy of the first entry whose source does not exist; the build must carry on past it.
  TWebPicItem lost = B.PicList[0];
  lost.SourceFile = lost.ThumbSourceFile = Dir.File("src/gone.jpg");
  lost.FileName = lost.ThumbSourceName = "gone.jpg";
  B.PicList.push_back(lost);
  B.Settings.Appearance.UseMemo = 1;
  B.CreateWebAlbum();

  const QString album = B.Settings.Album.AlbumFolder;
  const QStringList pictures = QDir(album + "pictures").entryList({"*.jpg"}, QDir::Files);
  // Three entries but two pictures: the namesakes do not overwrite each other, and the unreadable
  // source leaves no file behind.
  EXPECT_EQ(pictures.size(), 2) << pictures.join(", ").toStdString();
  EXPECT_EQ(SizeOf(album + "pictures/IMG_1#?%'.jpg").cx, 40);
  // The first entry in the list keeps the plain name and the next one gets _2 before the
  // extension.
  EXPECT_EQ(SizeOf(album + "pictures/IMG_1#?%'_2.jpg").cx, 60);
  QStringList missing;
  for (const QString& page : {QString("menu.htm"), QString("memoframe.htm"), QString("pictures/IMG_1#?%'.htm"),
                              QString("pictures/IMG_1#?%'_2.htm")})
    missing += MissingTargets(album + page);
  // The lost picture's own page and thumbnail are the only dangling links (an album without a
  // texture names the bare folder as background).
  for (const QString& m : missing) EXPECT_TRUE(m.contains("gone") || m.endsWith("-> other/")) << m.toStdString();

  // The lost source is named, stays to be built, and the others are done.
  ASSERT_GE(Messages.size(), 2);
  // The message naming the lost source comes just before the last one.
  EXPECT_TRUE(Messages[Messages.size() - 2].contains(Dir.File("src/gone.jpg")));
  EXPECT_EQ(B.PicList[0].Done, 1);
  EXPECT_EQ(B.PicList[1].Done, 1);
  EXPECT_EQ(B.PicList[2].Done, 0);
}

TEST_F(AlbumFixture, TheAlbumFolderStaysBelowItsRoot) {
  Import("one.jpg", "One", 30, 20);
  // A climb out of the root, an absolute path, an empty title and a hidden name: each must still
  // give a folder directly below the root.
  for (const char* title : {"../../escape", "/etc", "", ".hidden"}) {
    B.Settings.Album.Title = title;
    const QString folder = WebAlbum_AlbumFolderOf(B.Settings.Album);
    // The folder ends in a slash, and chopping it makes absolutePath return the parent. The parent
    // of root/x is the root itself.
    EXPECT_EQ(QFileInfo(folder.chopped(1)).absolutePath(), QFileInfo(Dir.File("root/x")).absolutePath()) << title;
    EXPECT_FALSE(QFileInfo(folder.chopped(1)).fileName().startsWith('.')) << title;
  }
  // A project naming a folder outside the root (or one that is not an album) never has it renamed.
  QDir().mkpath(Dir.File("victim"));
  // The folder holds a project file named after it, so only its place outside the root sets it
  // apart from an album.
  QFile keep(Dir.File("victim/victim.wpf"));
  ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
  keep.close();
  B.Settings.Album.Title = "Mine";
  B.Settings.Album.AlbumFolder = Dir.File("victim/");
  B.CreateWebAlbum();
  EXPECT_TRUE(QFileInfo(Dir.File("victim/victim.wpf")).isFile());
  EXPECT_EQ(B.Settings.Album.AlbumFolder, Dir.File("root/Mine/"));
  EXPECT_TRUE(QFileInfo(Dir.File("root/Mine/index.htm")).isFile());
  // Because dialogs are answered with Yes, a rename would go through if asked; the question must
  // not come up at all.
  EXPECT_FALSE(Messages.join("\n").contains("Change the folder name"));
}

#include "WebAlbum_BuildTest.moc"

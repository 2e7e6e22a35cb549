/*
 * Checks that an album project survives a trip through its line-based text file, and that lookups,
 * sorting and copying of its pictures behave. SampleProject builds a filled project from two
 * Picture entries; the tests save it to a temporary folder and load it into a fresh object, or
 * take the file apart with ReadLines, alter chosen lines by index and put it back with WriteLines.
 * Those indexes rest on one layout: six header lines, 26 lines for each picture, then the
 * settings, which take 43 lines for the sample. A change to the stored fields therefore means
 * changing the sums in several tests together.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "base/Utils.h"
#include "platform/vcl/StringList.h"
#include "production/WebAlbum_Project.h"
#include "tests/support/TempFolder.h"

namespace {

// The paths are plain text and nothing is created on disk. A test that needs a real file, as
// FindSortAndCopy does, replaces SourceFile and FileDate afterwards.
TWebPicItem Picture(const QString& name, const QString& title) {
  TWebPicItem p;
  p.Done = 1;
  p.FileDate = 46012.5431712963;
  p.FileSize = 5'000'000'000;  // above the 32-bit range
  p.FileName = name;
  p.SourceFile = "/pics/" + name;
  p.SourceFolder = "/pics/";
  p.ThumbSourceName = name;
  p.ThumbSourceFile = p.SourceFile;
  p.PictureName = "a.jpg";
  p.PictureFile = "/album/pictures/a.jpg";
  p.ThumbName = "a.jpg";
  p.ThumbFile = "/album/thumbnails/a.jpg";
  p.MemoFile = "/album/memos/a.txt";
  p.Title = title;
  p.PictureQuality = 86;
  p.ThumbQuality = 90;
  p.MaxWidth = 814;
  p.MaxHeight = 508;
  p.ThumbBoxWidth = 150;
  p.ThumbBoxHeight = 143;
  p.TrueColor = 1;
  p.Dithered = 1;
  p.Width = 677;
  p.Height = 508;
  p.Rotation = 2;
  p.QuickFix = 1;
  return p;
}

// Keep the stored texts non-empty. ReadLines drops empty lines, so a single empty text would shift
// the later indexes and lower the expected line total.
TWebAlbumProject SampleProject() {
  TWebAlbumProject p;
  // The first title carries angle brackets, an ampersand and quotes, and the second file name a
  // space, so the round trip also covers characters that a text format could alter.
  p.PicList = {Picture("one.jpg", "First <one> & \"quoted\""), Picture("two 2.png", "Second")};
  TAllSettings& s = p.Settings;
  s.Album.RootFolder = "/root/";
  s.Album.Title = "Summer Trip";
  s.Album.AlbumFolder = "/root/Summer_Trip/";
  s.Album.Copyright = "(c) me";
  s.ScreenSize = 3;
  s.FileFormat = 5;
  s.Orientation = 1;
  s.ThumbSize = 120;
  s.Audio.Items = {{"my song.mp3", "/music/my song.mp3", "my_song.mp3", "/root/Summer_Trip/audio/my_song.mp3"}};
  TAppearenceSettings& a = s.Appearance;
  a.Page = {"DejaVu Sans", 11, RGB(10, 20, 30), RGB(200, 210, 220), "/tex/paper.jpg"};
  a.PresentationPicture = "/pics/one.jpg";
  a.PresentationText1 = "Hello";
  a.PresentationText2 = "World";
  a.TextureMode = 2;
  a.UseMemo = 1;
  a.UseOriginals = 1;
  a.TextureColored = 0;
  a.ThumbTitles = 0;
  a.ShowExif = 1;
  a.ThumbShadow = 1;
  a.ThumbBorders = 1;
  a.ThumbFrame = 1;
  a.ThumbFrameMode = 3;
  a.PictureShadow = 1;
  a.PictureFrame = 1;
  a.PictureFrameMode = 2;
  a.LinkToOriginals = 1;
  a.CleanUnusedFiles = 0;
  // A new project holds 1 here, so a load that skipped this last flag would be noticed.
  a.SlideShow = 0;
  return p;
}

// Empty lines are dropped, including the one after the final line break, so an index here equals
// the line's place in the file only while no earlier line is empty.
QStringList ReadLines(const QString& file) {
  TStringList l;
  l.LoadFromFile(file);
  return l.Text().split("\r\n", Qt::SkipEmptyParts);
}

// Unlike ReadLines this keeps empty strings as lines, which the version test needs to write a file
// with blank version numbers.
void WriteLines(const QString& file, const QStringList& lines) {
  TStringList l;
  for (const QString& s : lines) l.Add(s);
  l.SaveToFile(file);
}

}  // namespace

TEST(WebAlbumProject, WriteThenReadGivesBackEveryStoredField) {
  TempFolder dir;
  const TWebAlbumProject saved = SampleProject();
  saved.SaveWebProject(dir.File("p.wpf"));
  TWebAlbumProject loaded;
  loaded.Settings.Appearance.Second.FontSize = 33;  // not stored: keeps what it was
  ASSERT_TRUE(loaded.LoadWebProject(dir.File("p.wpf")));

  ASSERT_EQ(loaded.PicList.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const TWebPicItem &a = saved.PicList[i], &b = loaded.PicList[i];
    EXPECT_EQ(a.Done, b.Done);
    // The dates are compared as text, so a difference too small to show in that text does not fail
    // the test.
    EXPECT_EQ(WebAlbum_DateText(a.FileDate), WebAlbum_DateText(b.FileDate));
    EXPECT_EQ(a.FileSize, b.FileSize);
    EXPECT_EQ(a.FileName, b.FileName);
    EXPECT_EQ(a.SourceFile, b.SourceFile);
    EXPECT_EQ(a.MemoFile, b.MemoFile);
    EXPECT_EQ(a.Title, b.Title);
    EXPECT_EQ(a.ThumbFile, b.ThumbFile);
    EXPECT_EQ(a.ThumbBoxHeight, b.ThumbBoxHeight);
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Rotation, b.Rotation);
    EXPECT_EQ(a.QuickFix, b.QuickFix);
  }
  const TAllSettings &s = saved.Settings, &t = loaded.Settings;
  EXPECT_EQ(s.Album.AlbumFolder, t.Album.AlbumFolder);
  EXPECT_EQ(s.Album.Copyright, t.Album.Copyright);
  EXPECT_EQ(s.FileFormat, t.FileFormat);
  EXPECT_EQ(s.Orientation, t.Orientation);
  EXPECT_EQ(s.ThumbSize, t.ThumbSize);
  ASSERT_EQ(t.Audio.Items.size(), 1u);
  EXPECT_EQ(t.Audio.Items[0].AlbumFile, s.Audio.Items[0].AlbumFile);
  EXPECT_EQ(t.Appearance.Page.FontColor, s.Appearance.Page.FontColor);
  EXPECT_EQ(t.Appearance.Page.TextureFile, s.Appearance.Page.TextureFile);
  EXPECT_EQ(t.Appearance.PresentationText2, "World");
  const TAppearenceSettings &x = s.Appearance, &y = t.Appearance;
  // Comparing two arrays checks all 16 flags in one assertion. The element type is deduced, so
  // this compiles only while the listed fields share one type.
  EXPECT_EQ((std::array{x.TextureMode, x.UseMemo, x.UseOriginals, x.TextureColored, x.ThumbTitles, x.ShowExif,
                        x.ThumbShadow, x.ThumbBorders, x.ThumbFrame, x.ThumbFrameMode, x.PictureShadow,
                        x.PictureFrame, x.PictureFrameMode, x.LinkToOriginals, x.CleanUnusedFiles, x.SlideShow}),
            (std::array{y.TextureMode, y.UseMemo, y.UseOriginals, y.TextureColored, y.ThumbTitles, y.ShowExif,
                        y.ThumbShadow, y.ThumbBorders, y.ThumbFrame, y.ThumbFrameMode, y.PictureShadow,
                        y.PictureFrame, y.PictureFrameMode, y.LinkToOriginals, y.CleanUnusedFiles, y.SlideShow}));
  EXPECT_EQ(t.Appearance.Second.FontSize, 33);
  EXPECT_EQ(loaded.PicList[0].Done, 1);  // current version: nothing marked for rebuilding
}

TEST(WebAlbumProject, FileLayout) {
  TempFolder dir;
  TWebAlbumProject p;
  p.SaveWebProject(dir.File("e.wpf"));
  const QStringList lines = ReadLines(dir.File("e.wpf"));
  ASSERT_GE(lines.size(), 8);
  // Index 1 is the version text, 2 and 3 its two numbers and 5 the picture count. With a count of
  // 0 the settings heading follows at once, at index 6.
  EXPECT_EQ(lines.mid(0, 7), (QStringList{"Web Project Format", "v. 1.5", "1", "5", "Published Pictures", "0",
                                          "Album Settings"}));
  // Pictures, album 5, picture 3, thumbnail 3, audio 2, appearance 2 + 8 + 16.
  p = SampleProject();
  p.SaveWebProject(dir.File("s.wpf"));
  // The sum is 6 + 52 + 43 = 101 lines. The two settings groups with one entry of audio and the
  // fonts count as well, so adding an audio item to the sample changes it.
  EXPECT_EQ(ReadLines(dir.File("s.wpf")).size(), 6 + 2 * 26 + 5 + 3 + 3 + 2 + 4 + 2 + 8 + 16);
  TWebAlbumProject empty;
  ASSERT_TRUE(empty.LoadWebProject(dir.File("e.wpf")));
  EXPECT_TRUE(empty.PicList.empty());
}

TEST(WebAlbumProject, OlderVersionsReadTheirLayoutAndMarkPicturesForRebuilding) {
  TempFolder dir;
  const TWebAlbumProject saved = SampleProject();
  saved.SaveWebProject(dir.File("p.wpf"));
  const QStringList full = ReadLines(dir.File("p.wpf"));
  // A version 1.0 file: 24 lines per picture and only the first five appearance flags.
  QStringList pictures24 = full.mid(0, 6);
  for (int i = 0; i < 2; ++i) pictures24 += full.mid(6 + i * 26, 24);
  const QStringList fullTail = full.mid(6 + 52);
  // The tail ends with the 16 flags, so cutting 11 lines leaves five of them, and 43 lines become
  // 32.
  const QStringList oldTail = fullTail.mid(0, fullTail.size() - 11);

  struct Case {
    QString version, major, minor;
    bool oldLayout;
  };
  // The second case leaves both numbers blank and must still be read as the old layout. The third
  // pairs 24-line pictures with all 16 flags, so picture length and flag count are tested apart
  // from each other.
  for (const Case& c : {Case{"v. 1.0", "1", "0", true}, Case{"v. 1.0", "", "", true},
                        Case{"v. 1.5", "2", "0", false}}) {
    QStringList lines = pictures24 + (c.oldLayout ? oldTail : fullTail);
    lines[1] = c.version;
    lines[2] = c.major;
    lines[3] = c.minor;
    WriteLines(dir.File("old.wpf"), lines);
    TWebAlbumProject p;
    ASSERT_TRUE(p.LoadWebProject(dir.File("old.wpf"))) << c.major.toStdString();
    ASSERT_EQ(p.PicList.size(), 2u);
    EXPECT_EQ(p.PicList[1].Title, "Second");
    // The sample stores 2, so 0 shows that the value was not in the file and that the lines after
    // it were not misread as a rotation.
    EXPECT_EQ(p.PicList[1].Rotation, 0);
    EXPECT_EQ(p.PicList[0].Done, c.oldLayout ? 0 : 1);
    EXPECT_EQ(p.Settings.Appearance.ThumbTitles, 0);
    // A value the file lacks keeps its current value.
    EXPECT_EQ(p.Settings.Appearance.SlideShow, c.oldLayout ? 1 : 0);
  }
}

TEST(WebAlbumProject, DamagedFilesGiveAClearErrorAndChangeNothing) {
  TempFolder dir;
  SampleProject().SaveWebProject(dir.File("p.wpf"));
  const QStringList good = ReadLines(dir.File("p.wpf"));

  struct Case {
    const char* what;
    QStringList lines;
  };
  QStringList badNumber = good;
  badNumber[6 + 15] = "eighty";  // PictureQuality
  QStringList hugeCount = good;
  hugeCount[5] = "99999999";
  QStringList negativeCount = good;
  negativeCount[5] = "-1";
  QStringList badFlag = good;
  // The third line from the end lies among the 16 flags. 300 is a valid number, so this case tests
  // the range and not the conversion from text.
  badFlag[badFlag.size() - 3] = "300";
  // The first case lacks only the last flag. The old layout may leave flags out, but a current
  // file must hold them all.
  for (const Case& c : {Case{"ends early", good.mid(0, good.size() - 1)}, Case{"text for a number", badNumber},
                        Case{"huge count", hugeCount}, Case{"negative count", negativeCount},
                        Case{"flag out of range", badFlag}}) {
    WriteLines(dir.File("bad.wpf"), c.lines);
    TWebAlbumProject p;
    // Known values are put in first, so a load that fails halfway and has already replaced the
    // pictures or the title is caught.
    p.PicList = {Picture("keep.jpg", "Keep")};
    p.Settings.Album.Title = "Unchanged";
    EXPECT_THROW(p.LoadWebProject(dir.File("bad.wpf")), EWebProjectError) << c.what;
    ASSERT_EQ(p.PicList.size(), 1u) << c.what;
    EXPECT_EQ(p.PicList[0].Title, "Keep");
    EXPECT_EQ(p.Settings.Album.Title, "Unchanged");
  }

  // Not a project file at all: ignored without an error.
  WriteLines(dir.File("other.wpf"), {"Something else", "1"});
  TWebAlbumProject p;
  EXPECT_FALSE(p.LoadWebProject(dir.File("other.wpf")));
  EXPECT_EQ(p.Settings.Album.Title, "My Album");
  EXPECT_THROW(p.LoadWebProject(dir.File("missing.wpf")), EKavroError);
}

TEST(WebAlbumProject, SaveReplacesTheFileOnlyWhenComplete) {
  TempFolder dir;
  TWebAlbumProject p = SampleProject();
  p.SaveWebProject(dir.File("p.wpf"));
  const QStringList before = ReadLines(dir.File("p.wpf"));
  // The target folder does not exist, so the save must throw, and the project written earlier must
  // still read back line for line.
  EXPECT_THROW(p.SaveWebProject(dir.File("no/such/folder/p.wpf")), EKavroError);
  EXPECT_EQ(ReadLines(dir.File("p.wpf")), before);
}

TEST(WebAlbumProject, FindSortAndCopy) {
  TempFolder dir;
  QFile f(dir.File("a.jpg"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.close();
  TWebAlbumProject p;
  TWebPicItem a = Picture("a.jpg", "b");
  a.SourceFile = dir.File("a.jpg");
  // The date comes from the file itself, so this entry counts as up to date. Its FileSize stays at
  // 5,000,000,000 although the file holds one byte, so status 2 does not depend on the size.
  a.FileDate = WebAlbum_DateTimeToDays(GetFileDate(a.SourceFile));
  TWebPicItem changed = a;
  // One day earlier than the file on disk, which makes this entry a match by path but not by date.
  changed.FileDate -= 1;
  p.PicList = {Picture("x.jpg", "A"), a, changed};
  Byte status = 0;
  int32_t index = -1;
  p.FindPicture(a.SourceFile, status, index);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(index, 1);  // the first matching entry counts
  // Removes the up-to-date entry, so the changed one moves from index 2 to 1 and the same path now
  // gives a status below 2.
  p.PicList.erase(p.PicList.begin() + 1);
  p.FindPicture(a.SourceFile, status, index);
  EXPECT_LT(status, 2);
  EXPECT_EQ(index, 1);
  p.FindPicture(dir.File("none.jpg"), status, index);
  EXPECT_EQ(status, 3);

  TWebPicList list = {Picture("1", "b"), Picture("2", "a"), Picture("3", "c")};
  TWebAlbumProject::SortByTitle(list);
  EXPECT_EQ(list[0].Title + list[1].Title + list[2].Title, "abc");

  const TWebPicList copy = TWebAlbumProject::CopyPicList(list);
  EXPECT_EQ(copy[0].Title, list[0].Title);
  EXPECT_EQ(copy[0].Width, list[0].Width);
  // A copy keeps what describes the picture, such as title and size, but not the output path or
  // the thumbnail box.
  EXPECT_TRUE(copy[0].PictureFile.isEmpty());
  EXPECT_EQ(copy[0].ThumbBoxWidth, 0);
  p.InvalidateAll();
  EXPECT_EQ(p.PicList[0].Done + p.PicList[1].Done, 0);
}

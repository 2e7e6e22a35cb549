/*
 * Tests the general helpers for names, texts, units, paths, file lists, the clipboard and
 * controls. The helpers are independent of one another, so each test stands alone, and those that
 * touch the disk work in a temporary folder of their own. Much of what is fixed here concerns the
 * edges: empty or missing input, letter case, and whether a list passed in is replaced or left as
 * it was.
 */
#include <gtest/gtest.h>

#include "base/Utils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QLabel>
#include <algorithm>

#include "base/FileFormats.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/TextFile.h"
#include "platform/win/Shell.h"
#include "support/TempFolder.h"

namespace {

// Writes a single byte, which the check of the file size relies on, and makes the parent folders
// as needed.
void Touch(const QString& file) {
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
}

// Turns the list into one that can be compared, and printed on failure, as a whole.
QStringList Items(const TStringList& l) {
  QStringList out;
  for (int i = 0; i < l.Count(); ++i) out << l.Strings(i);
  return out;
}

}  // namespace

TEST(Utils, NaturalOrderOfFileNames) {
  struct Case {
    const char* A;
    const char* B;
    bool IgnoreExt;
    int Sign;
  };
  const Case cases[] = {
      {"img2.jpg", "img10.jpg", false, -1},       // 2 before 10
      {"img010", "img10", false, 1},              // the longer run sorts later, zeros included
      {"img10a", "img10b", false, -1},            // the walk goes on after the digits
      {"Photo.JPG", "photo.jpg", false, 0},       // letter case alone counts for nothing
      {"photo.JPG", "photo.jpg", true, -1},       // but extensions ignored: upper case first
      {"a", "a1", false, -1},                     // then the shorter name
      {"b", "a10", false, 1},
      {"x1.png", "x1.jpg", true, 1},              // equal names: the extensions decide
      {"", "a", false, -1},
      {"99999999999999999999", "99999999999999999998", false, 1},  // runs longer than 32 bits
      {"file 1", "file_1", false, -1},
  };
  for (const Case& c : cases) {
    // Only the sign of the result is fixed, so it is reduced to -1, 0 or 1 before comparing.
    const int r = NaturalCompareFileNames(c.A, c.B, c.IgnoreExt);
    EXPECT_EQ((r > 0) - (r < 0), c.Sign) << c.A << " / " << c.B;
    // Swapping the names must turn the sign around; an order without that property would make
    // sorting unreliable.
    const int back = NaturalCompareFileNames(c.B, c.A, c.IgnoreExt);
    EXPECT_EQ((back > 0) - (back < 0), -c.Sign) << c.B << " / " << c.A;
  }

  TStringList names;
  for (const char* n : {"p10.jpg", "P2.png", "p1.jpg", "p02.jpg", "a.jpg", "p1.JPG"}) names.Add(n);
  SortStrings(names, 1);
  // Natural order: 1, 2, 02, 10. "P2.png" comes before "p02.jpg" because its run of digits is
  // shorter.
  EXPECT_EQ(Items(names), QStringList({"a.jpg", "p1.JPG", "p1.jpg", "P2.png", "p02.jpg", "p10.jpg"}));
  SortStrings(names, 0);
  // Plain order compares digit by digit, so "p10" comes before "P2"; letter case still does not
  // separate the two.
  EXPECT_EQ(Items(names), QStringList({"a.jpg", "p02.jpg", "p1.JPG", "p1.jpg", "p10.jpg", "P2.png"}));
}

TEST(Utils, TextHelpers) {
  TStringList l;
  Utils_SplitString("a;b;c", ";", l);
  EXPECT_EQ(Items(l), QStringList({"a", "b", "c"}));
  // A separator splits only when there is text before it. The second one in "a;;b" directly
  // follows a split, so it stays as part of ";b", and for the same reason ";a" is not split.
  Utils_SplitString("a;;b", ";", l);
  EXPECT_EQ(Items(l), QStringList({"a", ";b"}));
  Utils_SplitString(";a", ";", l);
  EXPECT_EQ(Items(l), QStringList({";a"}));
  Utils_SplitString("a][b", "][", l);
  EXPECT_EQ(Items(l), QStringList({"a", "b"}));

  // A colour value holds red in its lowest byte, while HTML writes red first, so the bytes have to
  // be turned around.
  EXPECT_EQ(ColorToHtml(RGB(255, 128, 0)), "#FF8000");
  EXPECT_EQ(ColorToHtml(clNavy), "#000080");
  EXPECT_TRUE(Utils_TextInList(" .JPG ", {".bmp", " .jpg"}));
  // Entries must match as a whole; sharing the first letters is not enough.
  EXPECT_FALSE(Utils_TextInList(".jpe", {".jpeg"}));
  EXPECT_EQ(Utils_SafeFileName("a\\b/c:d*e?f\"g<h>i|j"), "a_b_c_d_e_f_g_h_i_j");
  EXPECT_EQ(Utils_SpacesToUnderscores("my new  layer"), "my_new__layer");
  EXPECT_EQ(RightChars("abcdef", 2), "ef");
  EXPECT_EQ(RightChars("ab", 5), "ab");
  EXPECT_EQ(RightChars("ab", 0), "");
  int32_t x = 3, y = 9;
  Utils_SwapIntegers(x, y);
  EXPECT_EQ(x, 9);
  EXPECT_EQ(y, 3);
}

TEST(Utils, Units) {
  EXPECT_EQ(Utils_MmToPixels(300, 25.4), 300);
  EXPECT_EQ(Utils_CmToPixels(120, 2.54), 120);
  EXPECT_EQ(Utils_InchesToPixels(96, 2.5), 240);
  // 1 x 2.5 goes down to 2 and 1 x 3.5 goes up to 4; ordinary rounding would give 3 for the first.
  EXPECT_EQ(Utils_InchesToPixels(1, 2.5), 2);  // halves to even
  EXPECT_EQ(Utils_InchesToPixels(1, 3.5), 4);
  // A resolution of 0 or below counts as 1, which avoids a division by zero: 100 pixels are then
  // 100 inches, and 300 pixels at -5 are 300 x 25.4 mm.
  EXPECT_FLOAT_EQ(Utils_PixelsToInches(100, 0), 100.0f);
  EXPECT_FLOAT_EQ(Utils_PixelsToInches(100, 120), 100.0f / 120.0f);
  EXPECT_FLOAT_EQ(Utils_PixelsToCm(100, 120), float(100.0 / 120.0 * 2.54));
  EXPECT_FLOAT_EQ(Utils_PixelsToMm(300, -5), 300.0f * 25.4f);
}

TEST(Utils, Paths) {
  EXPECT_EQ(IncludeBackslash(""), "");
  EXPECT_EQ(IncludeBackslash("c:"), "c:/");
  EXPECT_EQ(IncludeBackslash("/a/"), "/a/");
  EXPECT_EQ(Path_IncludeBackslash("Batch"), "Batch\\");
  EXPECT_EQ(Utils_CompareFolders("/Pictures", "/pictures/"), 0);
  EXPECT_NE(Utils_CompareFolders("/a", "/b"), 0);
  EXPECT_EQ(Utils_ParentFolder("/a/b/c/"), "/a/b");
  EXPECT_EQ(Utils_ParentFolder("/a/b"), "/a");
  EXPECT_TRUE(Utils_IsShortPath("c:/"));
  EXPECT_FALSE(Utils_IsShortPath("/tmp"));

  TempFolder tmp;
  Touch(tmp.File("Photos/Summer/Beach.JPG"));
  EXPECT_EQ(Utils_GetExactPathName(tmp.File("photos/SUMMER/beach.jpg")), tmp.File("Photos/Summer/Beach.JPG"));
  // The spelling is corrected from the disk as far as the path exists; from the first missing part
  // on, it stays as given.
  EXPECT_EQ(Utils_GetExactPathName(tmp.File("photos/missing/x.jpg")), tmp.File("Photos/missing/x.jpg"));
  EXPECT_EQ(GetFileSize(tmp.File("Photos/Summer/Beach.JPG")), 1);
  EXPECT_EQ(GetFileSize(tmp.File("none")), 0);
  // A missing file gets the present time. The two seconds allow for the time that passes between
  // the two calls.
  EXPECT_LE(std::abs(GetFileDate(tmp.File("none")).secsTo(QDateTime::currentDateTime())), 2);
}

TEST(Utils, FolderListings) {
  TempFolder tmp;
  for (const char* n : {"p10.jpg", "p2.JPG", "p1.png", "notes.txt", "noext", ".hidden.gif"}) Touch(tmp.File(n));
  const QString folder = tmp.Path() + "/";
  TStringList l;
  l.Add("kept");
  Utils_ListFilesWithExtensions(l, tmp.File("missing"), "*.*", 1, FileFormats_Extensions(TFileFormat::AllReadable));
  // A missing folder leaves the list untouched, while the next call, on a folder that exists,
  // replaces "kept".
  EXPECT_EQ(Items(l), QStringList({"kept"}));
  Utils_ListFilesWithExtensions(l, folder, "*.*", 1, FileFormats_Extensions(TFileFormat::AllReadable));
  // "notes.txt" and "noext" drop out for their extensions; the hidden file is listed.
  EXPECT_EQ(Items(l), QStringList({folder + ".hidden.gif", folder + "p1.png", folder + "p2.JPG", folder + "p10.jpg"}));
  Utils_ListFilesWithExtensions(l, folder, "p*.jpg", 0, FileFormats_Extensions(TFileFormat::AllReadable));
  // The mask ignores letter case too, and order 0 puts "p10" before "p2".
  EXPECT_EQ(Items(l), QStringList({folder + "p10.jpg", folder + "p2.JPG"}));
  // The order of the files decides, not that of the extensions: ".png" is named first, yet
  // "notes.txt" comes before "p1.png".
  EXPECT_EQ(Utils_FirstFileWithExtension(folder, "*.*", {".png", ".txt"}), folder + "notes.txt");
  EXPECT_EQ(Utils_FirstFileWithExtension(folder, "*.*", {".tga"}), "");
  EXPECT_EQ(Utils_FirstFileWithExtension(tmp.File("missing"), "*.*", {".png"}), "");

  TStringList files;
  files.Add(folder + "p1.png");
  files.Add(folder + "gone.png");
  files.Add(folder + "p2.JPG");
  // Missing files are left out and the rest come in reverse order. Each name ends in a null and
  // two more close the list, so three follow the last name.
  EXPECT_EQ(Utils_ExistingFilesToShellList(files),
            folder + "p2.JPG" + QChar(0) + folder + "p1.png" + QChar(0) + QChar(0) + QChar(0));
  // An empty name must pass without an error.
  DeleteFilesSilently("");
  DeleteFilesSilently(folder + "p1.png");
  EXPECT_FALSE(QFile::exists(folder + "p1.png"));
  const QString target = tmp.File("moved");
  // The shell calls take names that end in a null, with one more null to end the list; 0 means
  // success. The target folder does not exist yet and is made by the move.
  EXPECT_EQ(MoveFilesTo(folder + "p2.JPG" + QChar(0) + QChar(0), target), 0);
  EXPECT_TRUE(QFile::exists(target + "/p2.JPG"));
  EXPECT_EQ(CopyFilesTo(target + "/p2.JPG" + QChar(0) + QChar(0), folder), 0);
  EXPECT_TRUE(QFile::exists(folder + "p2.JPG"));
}

TEST(Utils, TextFiles) {
  TempFolder tmp;
  TextFile f;
  Utils_ResetTextFile(f, tmp.File("new.txt"));  // created empty first
  EXPECT_TRUE(f.Eof());
  Utils_CloseTextFile(f);
  Utils_RewriteTextFile(f, tmp.File("new.txt"));
  f.WriteLn("one");
  f.WriteLn("two");
  Utils_CloseTextFile(f);
  Utils_ResetTextFile(f, tmp.File("new.txt"));
  EXPECT_EQ(f.ReadLn(), "one");
  EXPECT_EQ(f.ReadLn(), "two");
  EXPECT_TRUE(f.Eof());
  // Creating a file does not create its folders, so a path with missing parents fails.
  EXPECT_THROW(Utils_RewriteTextFile(f, tmp.File("no/such/folder/x.txt")), EInOutError);
}

TEST(Utils, ClipboardFileLists) {
  TStringList l;
  // Neither a null pointer nor an empty list puts anything on the clipboard.
  EXPECT_FALSE(SetClipboardFiles(nullptr));
  EXPECT_FALSE(SetClipboardFiles(&l));
  l.Add("/tmp/a.jpg");
  l.Add("/tmp/b c.png");
  ASSERT_TRUE(SetClipboardFiles(&l));
  TStringList back;
  // Shows that the list is replaced and not added to.
  back.Add("old");
  GetClipboardFiles(&back);
  EXPECT_EQ(Items(back), Items(l));
  GetClipboardFiles(nullptr);
}

TEST(Utils, Controls) {
  QWidget parent;
  parent.resize(200, 100);
  // The parent owns its child widgets and deletes them at the end of the test, so none is freed
  // here.
  auto* label = new QLabel(&parent);
  label->setGeometry(5, 7, 50, 20);
  Utils_CenterLabel(label, false);
  // (200 - 50) / 2 = 75 across, with the height of 7 kept. With true it is centred downwards as
  // well: (100 - 20) / 2 = 40.
  EXPECT_EQ(label->pos(), QPoint(75, 7));
  Utils_CenterLabel(label, true);
  EXPECT_EQ(label->pos(), QPoint(75, 40));

  auto* panel = new QWidget(&parent);
  EXPECT_FALSE(Utils_PanelHasVisibleControl(panel));
  auto* inner = new QLabel(panel);
  // The parent window is never shown, so nothing here is visible on a screen. What counts is
  // whether the control itself was hidden.
  EXPECT_TRUE(Utils_PanelHasVisibleControl(panel));
  inner->hide();
  EXPECT_FALSE(Utils_PanelHasVisibleControl(panel));
  QString font;
  Utils_GetMenuFontName(font);
  EXPECT_FALSE(font.isEmpty());
  EXPECT_FALSE(SwitchTo800x600());
}

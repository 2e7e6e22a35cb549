// The browser's file operations (collect, trash, turn, convert, new names) and thumbnail sheets
// (pages, layout, printing to PDF), on real files in a temporary folder.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QStorageInfo>
#include <QtPrintSupport/QPrinter>

#include <memory>

#include <unistd.h>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Comps/ThumbsBrowserProcessors.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/imaging/JpegTransform.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/StringList.h"
#include "support/ProcessUntil.h"
#include "support/TempFolder.h"
#include "support/TestPictures.h"

namespace {

// Four quadrants of different colours, so a turn shows where each went.
TIEBitmap Quadrants(int w, int h) {
  TIEBitmap p = Flat(w, h, RGB(255, 0, 0));
  // Indexed with 1 added for the right half and 2 for the lower half: red and green on top, blue
  // and yellow below.
  const TColor q[4] = {RGB(220, 20, 20), RGB(20, 200, 20), RGB(20, 20, 220), RGB(230, 230, 20)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TColor c = q[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
      uint8_t* s = p.ScanLine(y) + 3 * x;
      s[0] = GetBValue(c);
      s[1] = GetGValue(c);
      s[2] = GetRValue(c);
    }
  return p;
}

// Rows hold blue, green, red, so the bytes are read backwards. x and y must lie inside the
// picture.
TColor PixelAt(const TIEBitmap& p, int x, int y) {
  const uint8_t* s = p.ScanLine(y) + 3 * x;
  return RGB(s[2], s[1], s[0]);
}

bool Near(TColor a, TColor b, int tol) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tol && std::abs(GetGValue(a) - GetGValue(b)) <= tol &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tol;
}

TIEBitmap Read(const QString& file, TIOParams* params = nullptr) {
  TIEBitmap p;
  TImageEnIO io(&p);
  io.LoadFromFile(file);
  if (params) *params = io.Params;
  return p;
}

class ThumbsProcessorsTest : public ::testing::Test {
 protected:
  void Write(const QString& name, const TIEBitmap& pic, int dpi = 72) {
    TIEBitmap copy = pic;
    TImageEnIO io(&copy);
    io.Params.DpiX = io.Params.DpiY = dpi;
    io.SaveToFile(Dir.File(name));
  }

  // Browses the temporary folder and waits for the loader.
  void Browse() {
    // The handler is set before browsing so that a quick end is not missed, and cleared afterwards
    // because it holds a reference to this local counter.
    int finished = 0;
    Browser.OnfinishedLoading = [&](QObject*) { ++finished; };
    Browser.BrowseFolder(Dir.Path());
    ASSERT_TRUE(ProcessUntil([&] { return finished > 0; }));
    Browser.OnfinishedLoading = nullptr;
  }

  TThumbEx* Thumb(const QString& name) { return Browser.FindShownThumb(Dir.File(name)); }

  // Members are destroyed in reverse order, so the browser goes while its folder still exists.
  TempFolder Dir;
  TThumbsBrowser Browser;
};

TEST_F(ThumbsProcessorsTest, LosslessTurnMovesEveryQuadrantAndTrimsPartialBlocks) {
  struct TCase {
    int W, H, Angle, OutW, OutH;
  };
  // 4:2:0 JPEG: blocks groups are 16 x 16; the edge that becomes the leading one is trimmed.
  const TCase cases[] = {{64, 32, 90, 32, 64}, {64, 32, 270, 32, 64}, {64, 40, 90, 32, 64}, {70, 32, 270, 32, 64}};
  // 64 x 40 turned by 90 keeps 40 / 16 = 2 whole blocks, or 32 rows, and comes out as 32 x 64; 70
  // x 32 by 270 loses 6 columns and ends at the same size.
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " by " << c.Angle);
    const QString file = Dir.File(QStringLiteral("q.jpg"));
    // Written anew for each case, as the turn changes the file in place. The result is compared
    // with the file as decoded before the turn, so losses from the first encoding do not count.
    Write(QStringLiteral("q.jpg"), Quadrants(c.W, c.H));
    const TIEBitmap before = Read(file);
    ASSERT_TRUE(IE_JpegLosslessRotate(file, c.Angle));
    const TIEBitmap after = Read(file);
    ASSERT_EQ(after.Width(), c.OutW);
    ASSERT_EQ(after.Height(), c.OutH);
    // Sample inside each quadrant of the kept area, away from block edges.
    for (int yy = 0; yy < 2; ++yy)
      for (int xx = 0; xx < 2; ++xx) {
        // Samples at x 4 and 20, y 4 and 36 fall into the four quarters of the 32 x 64 result. For
        // 64 x 40 by 90, target (20, 4) comes from source column 4 and row 32 - 1 - 20 = 11.
        const int x = 4 + xx * 16, y = 4 + yy * 32;
        // Clockwise: target (x, y) shows source (y, keptH - 1 - x); anticlockwise (keptW - 1 - y, x).
        const int keptH = c.Angle == 90 ? (c.H / 16) * 16 : c.H;
        const int keptW = c.Angle == 270 ? (c.W / 16) * 16 : c.W;
        const int sx = c.Angle == 90 ? y : keptW - 1 - y;
        const int sy = c.Angle == 90 ? keptH - 1 - x : x;
        EXPECT_TRUE(Near(PixelAt(after, x, y), PixelAt(before, sx, sy), 6)) << x << "," << y;
      }
  }
  EXPECT_FALSE(IE_JpegLosslessRotate(Dir.File(QStringLiteral("missing.jpg")), 90));
  QFile bad(Dir.File(QStringLiteral("bad.jpg")));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a jpeg at all");
  bad.close();
  EXPECT_FALSE(IE_JpegLosslessRotate(bad.fileName(), 90));
  bad.open(QIODevice::ReadOnly);
  EXPECT_EQ(bad.readAll(), QByteArray("not a jpeg at all"));
}

TEST_F(ThumbsProcessorsTest, RotateMarkedPicturesByKind) {
  Write(QStringLiteral("photo.jpg"), Quadrants(64, 32));
  Write(QStringLiteral("plain.png"), Quadrants(30, 20));
  // A 256-colour PNG cannot be turned in place: a BMP copy is written beside it.
  {
    TIEBitmap p = Quadrants(30, 20);
    TImageEnIO io(&p);
    // The colours are reduced in the picture and the parameters match them with one 8-bit sample
    // per pixel, so the PNG is saved with a palette.
    TImageEnProc(&p.VclBitmap()).ConvertTo(256, false);
    io.Params.BitsPerSample = 8;
    io.Params.SamplesPerPixel = 1;
    io.SaveToFile(Dir.File(QStringLiteral("pal.png")));
  }
  const QByteArray palBytes = [&] {
    QFile f(Dir.File(QStringLiteral("pal.png")));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  QFile video(Dir.File(QStringLiteral("clip.avi")));
  ASSERT_TRUE(video.open(QIODevice::WriteOnly));
  video.write("RIFF");
  video.close();
  Browse();
  Browser.SetShowRotateButtons(true);
  ASSERT_NE(Thumb(QStringLiteral("photo.jpg")), nullptr);
  Thumb(QStringLiteral("photo.jpg"))->SetRotation(0);
  Thumb(QStringLiteral("plain.png"))->SetRotation(2);
  Thumb(QStringLiteral("pal.png"))->SetRotation(0);
  // The browser may show no thumb for the clip, so this mark and the later check on it are
  // conditional.
  if (TThumbEx* v = Thumb(QStringLiteral("clip.avi"))) {
    v->SetRotation(0);
  }
  std::vector<int> progress;
  Browser.ShellProcessor->OnProgress = [&](TThumbsBrowserShellProcessor*, int p) { progress.push_back(p); };
  Browser.ShellProcessor->RotateMarkedPictures(3, 2);

  TIOParams params;
  EXPECT_EQ(Read(Dir.File(QStringLiteral("photo.jpg")), &params).Width(), 32);
  // The plain PNG turned anticlockwise in place: its top-right quadrant is now top-left.
  const TIEBitmap plain = Read(Dir.File(QStringLiteral("plain.png")));
  ASSERT_EQ(plain.Width(), 20);
  EXPECT_EQ(PixelAt(plain, 2, 2), RGB(20, 200, 20));
  // The palette PNG is untouched; its turned copy is a new BMP with its own thumb.
  QFile pal(Dir.File(QStringLiteral("pal.png")));
  pal.open(QIODevice::ReadOnly);
  EXPECT_EQ(pal.readAll(), palBytes);
  ASSERT_TRUE(QFileInfo::exists(Dir.File(QStringLiteral("pal.bmp"))));
  EXPECT_EQ(Read(Dir.File(QStringLiteral("pal.bmp"))).Height(), 30);
  EXPECT_NE(Browser.FindShownThumb(Dir.File(QStringLiteral("pal.bmp"))), nullptr);
  // Handled pictures end with the mark 1, whether turned in place or through a copy; the video
  // keeps the 0 it was given.
  EXPECT_EQ(Thumb(QStringLiteral("photo.jpg"))->Rotation(), 1);
  EXPECT_EQ(Thumb(QStringLiteral("pal.png"))->Rotation(), 1);
  if (TThumbEx* v = Thumb(QStringLiteral("clip.avi"))) {
    EXPECT_EQ(v->Rotation(), 0);
  }
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  // AbortFlag is true after a run that reached 100 percent, so true here does not mean that the
  // work was cut short.
  EXPECT_TRUE(Browser.ShellProcessor->AbortFlag);
}

TEST_F(ThumbsProcessorsTest, ConvertKeepsEachPicturesOwnParametersAndNeverOverwrites) {
  Write(QStringLiteral("a.jpg"), Flat(20, 10, RGB(200, 10, 10)), 300);
  Write(QStringLiteral("b.jpg"), Flat(20, 10, RGB(10, 10, 200)), 96);
  Write(QStringLiteral("a.png"), Flat(4, 4, clBlack));
  Write(QStringLiteral("a1.png"), Flat(4, 4, clBlack));
  Browse();
  Browser.SelectAll();
  Browser.ShellProcessor->ConvertFiles(Dir.Path(), QStringLiteral(".png"), 0, 0);
  TIOParams pa, pb;
  // a.png and a1.png are taken. The expected free name is a12.png and not a2.png: the next number
  // goes behind a1 instead of replacing its 1.
  const TIEBitmap a = Read(Dir.File(QStringLiteral("a12.png")), &pa);
  const TIEBitmap b = Read(Dir.File(QStringLiteral("b.png")), &pb);
  EXPECT_EQ(a.Width(), 20);
  EXPECT_TRUE(Near(PixelAt(a, 5, 5), RGB(200, 10, 10), 8));
  // The sources have 300 and 96 dpi, so parameters carried over from one file to the next would
  // show up here.
  EXPECT_EQ(pa.DpiX, 300);
  EXPECT_EQ(pb.DpiX, 96);
  EXPECT_EQ(Read(Dir.File(QStringLiteral("a.png"))).Width(), 4);
  // The processor's own record is never touched by a conversion.
  EXPECT_EQ(Browser.ShellProcessor->SaveParameters.DpiX, Browser.ShellProcessor->DefaultSaveParameters.DpiX);
}

TEST_F(ThumbsProcessorsTest, CollectAndBuildNames) {
  for (const char* n : {"c.png", "a.png", "b.png"}) Write(QString::fromLatin1(n), Flat(8, 8, clWhite));
  Browse();
  TThumbsBrowserShellProcessor& shell = *Browser.ShellProcessor;
  // c is selected before a, so the checks below tell the order of selection from the order of
  // names.
  Browser.SelectThumb(Browser.IndexOfShownFile(Dir.File(QStringLiteral("c.png"))));
  Browser.SelectThumb(Browser.IndexOfShownFile(Dir.File(QStringLiteral("a.png"))));
  TStringList list;
  shell.CollectFiles(list, 1, 2);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Strings(0), Dir.File(QStringLiteral("c.png")));
  EXPECT_EQ(list.Strings(1), Dir.File(QStringLiteral("a.png")));
  // The list is used again without being emptied: 2 here and 0 below show that CollectFiles
  // replaces what it held.
  shell.CollectFiles(list, 0, 0);
  EXPECT_EQ(list.Count(), 2);
  shell.CollectFiles(list, 0, 7);
  EXPECT_EQ(list.Count(), 0);

  // Dates: 3 May 2010 12:30:05.000 as the file date of a thumb without EXIF date.
  TThumbEx* t = Thumb(QStringLiteral("b.png"));
  t->FileDate = EncodeDate(2010, 5, 3) + EncodeTime(12, 30, 5, 0);
  t->ExifDate = -2.0;
  struct TCase {
    uint8_t Mode, Case;
    QString Custom;
    int Counter;
    QString Expected;
  };
  // Mode 0 puts the text before the date, 1 after it, and 3 before a number. The number is the
  // counter plus one, 4 giving 5, and -1 is passed where no number is wanted. LetterCase 1 turns
  // the whole name to capitals, 3 the extension alone.
  const TCase cases[] = {
      {0, 0, QStringLiteral("Holiday"), -1, QStringLiteral("Holiday_2010-05-03 12-30-05.png")},
      {1, 0, QStringLiteral("Holiday"), -1, QStringLiteral("2010-05-03 12-30-05_Holiday.png")},
      {3, 0, QStringLiteral("Pic"), 4, QStringLiteral("Pic_5.png")},
      {2, 1, QString(), -1, QStringLiteral("B.PNG")},
      {2, 3, QString(), -1, QStringLiteral("b.PNG")},
  };
  for (const TCase& c : cases) {
    // A copy, so that a case sets three fields and takes the rest from the processor without
    // altering it.
    TTB_Shell_FileRenameFormat f = shell.PreparedFileFormat;
    f.Mode = c.Mode;
    f.LetterCase = c.Case;
    f.CustomText = c.Custom;
    QString name;
    shell.BuildFileName(false, t->FullName, QString(), c.Counter, f, false, name);
    EXPECT_EQ(QFileInfo(name).fileName(), c.Expected) << int(c.Mode);
  }
  QString unique;
  shell.BuildFileName(true, t->FullName, QString(), -1, TTB_Shell_FileRenameFormat(), true, unique);
  EXPECT_EQ(QFileInfo(unique).fileName(), QStringLiteral("b_1.png"));
}

TEST_F(ThumbsProcessorsTest, DeleteSendsTheChosenFilesToTheTrash) {
  Write(QStringLiteral("gone.png"), Flat(8, 8, clWhite));
  Write(QStringLiteral("kept.png"), Flat(8, 8, clWhite));
  Browse();
  Browser.SelectThumb(Browser.IndexOfShownFile(Dir.File(QStringLiteral("gone.png"))));
  Browser.ShellProcessor->DeleteFiles(1, 2);
  EXPECT_FALSE(QFileInfo::exists(Dir.File(QStringLiteral("gone.png"))));
  EXPECT_TRUE(QFileInfo::exists(Dir.File(QStringLiteral("kept.png"))));
  // The trash of the data home, or of the volume when the folder lies on another one.
  const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString volume = QStorageInfo(Dir.Path()).rootPath();
  QStringList found;
  const QString uid = QString::number(getuid());
  // Where a file lands depends on the volume: the home trash, or a trash folder for the user id at
  // the top of the volume. All three places are searched, and the wildcard allows for a name
  // changed because gone.png was already there.
  const QStringList trashes{home + QStringLiteral("/Trash/files"), volume + QStringLiteral("/.Trash-") + uid + QStringLiteral("/files"),
                            volume + QStringLiteral("/.Trash/") + uid + QStringLiteral("/files")};
  for (const QString& trash : trashes)
    found += QDir(trash).entryList({QStringLiteral("gone*.png")}, QDir::Files);
  EXPECT_FALSE(found.isEmpty());
}

TEST_F(ThumbsProcessorsTest, PagesAndThumbBoxes) {
  for (int i = 0; i < 10; ++i) Write(QStringLiteral("p%1.png").arg(i), Flat(8, 8, clWhite));
  Browse();
  TThumbsBrowserPrintProcessor& print = *Browser.PrintProcessor;
  struct TCase {
    int Selected, Pages;
    std::vector<size_t> Sizes;
  };
  // Four cells a page: 10 thumbs need 4 + 4 + 2, and 8 fill two pages with no empty third. With
  // nothing selected there is still one page, without thumbs.
  const TCase cases[] = {{10, 3, {4, 4, 2}}, {9, 3, {4, 4, 1}}, {8, 2, {4, 4}}, {0, 1, {0}}};
  for (const TCase& c : cases) {
    Browser.DeselectAll();
    for (int i = 0; i < c.Selected; ++i) Browser.SelectThumb(i);
    print.SetupPages(2, 2, 1, 2);
    EXPECT_EQ(print.PageCount, c.Pages);
    ASSERT_EQ(print.Pages.size(), c.Sizes.size());
    for (size_t p = 0; p < c.Sizes.size(); ++p) EXPECT_EQ(print.Pages[p]->Thumbs.size(), c.Sizes[p]);
  }
  print.SetupPages(0, -3, 0, 2);
  EXPECT_EQ(print.Rows, 1);
  EXPECT_EQ(print.Columns, 1);
  print.SetupPages(5, 5, 0, 2);
  // Five boxes of 316 with a gap of 60 each take 1880 of the 2000 pixels, which leaves 60 at
  // either edge.
  EXPECT_EQ(print.ThumbBoxSize(2000, 2000, 0), 316);
  // 50 x 50 cells on a one-inch page leave no room: the boxes stop at one pixel.
  print.SetupPages(50, 50, 0, 2);
  EXPECT_EQ(print.ThumbBoxSize(200, 200, 30), 1);
}

TEST_F(ThumbsProcessorsTest, PrintsOnePdfPagePerSheetWithThumbsInTheirCells) {
  for (int i = 0; i < 5; ++i) Write(QStringLiteral("p%1.png").arg(i), Flat(60, 40, RGB(20, 20, 200)), 72);
  Browse();
  TThumbsBrowserPrintProcessor& print = *Browser.PrintProcessor;
  print.SetupPages(2, 2, 0, 2);
  ASSERT_EQ(print.PageCount, 2);
  // Without captions, on 10 x 10 inches at 200 dpi: boxes of 880 - 60 = 880 pixels... computed.
  TBitmap sheet;
  print.RenderPage(0, sheet, 200, 10, 10);
  ASSERT_EQ(sheet.Width(), 2000);
  const int s = print.ThumbBoxSize(2000, 2000, 0);
  // The layout is worked out again here: a block of cells, each a box plus a gap of 60, centred on
  // the sheet. With boxes of 880 pixels it starts at 60, and the box centres lie at 500 and 1440.
  // Centres are sampled because a 60 x 40 picture does not fill a square box.
  const int mx = 60, x0 = (2000 - 2 * (s + mx)) / 2, y0 = (2000 - 2 * (s + mx)) / 2;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      const int cx = x0 + c * (s + mx) + s / 2, cy = y0 + r * (s + mx) + s / 2;
      EXPECT_TRUE(Near(sheet.Canvas().Pixels(cx, cy), RGB(20, 20, 200), 10)) << r << "," << c;
    }
  EXPECT_EQ(sheet.Canvas().Pixels(5, 5), clWhite);

  const QString pdf = Dir.File(QStringLiteral("sheet.pdf"));
  // CreatePrinter is static, so a replacement stays for later tests unless it is put back. The new
  // one also holds a reference to the local pdf, which ends with this test.
  const auto keep = TThumbsBrowserPrintProcessor::CreatePrinter;
  TThumbsBrowserPrintProcessor::CreatePrinter = [&] {
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(pdf);
    return p;
  };
  QPageLayout::Orientation seen = QPageLayout::Portrait;
  // Notes the orientation the printer has been given and returns true to let printing go on. 8 by
  // 6 is wider than high, so landscape is expected.
  print.OnPrinterSetup = [&](QPrinter& p) {
    seen = p.pageLayout().orientation();
    return true;
  };
  print.CaptionFlags[0] = 1;
  EXPECT_TRUE(print.PrintPages(8, 6));
  TThumbsBrowserPrintProcessor::CreatePrinter = keep;
  EXPECT_EQ(seen, QPageLayout::Landscape);
  EXPECT_TRUE(print.IdleFlag);
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // The character after Page is part of the search, so that the /Type /Pages node, the parent of
  // the pages, is not counted.
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 2);
}

}  // namespace

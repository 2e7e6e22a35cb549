// The thumbnails browser control as a user meets it: browsing folders of real picture files,
// the grid and its scrolling, clicks and selection, moving thumbs, sorting, filter and search,
// and the loader's life cycle.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <memory>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Comps/ThumbsCacheDB.h"
#include "KG_Comps/ThumbsLoader.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"
#include "support/ProcessUntil.h"
#include "support/TempFolder.h"
#include "support/TestPictures.h"

namespace {

struct TPic {
  const char* Name;
  TColor Color;
};

constexpr TPic Pictures[] = {{"c.png", RGB(220, 30, 30)},  {"a.bmp", RGB(30, 200, 30)}, {"e.jpg", RGB(30, 30, 220)},
                             {"b.png", RGB(230, 200, 20)}, {"d.bmp", RGB(20, 200, 210)}, {"f.jpg", RGB(200, 40, 200)}};

bool Near(TColor a, TColor b, int tol) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tol && std::abs(GetGValue(a) - GetGValue(b)) <= tol &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tol;
}

class ThumbsBrowserTest : public ::testing::Test {
 protected:
  void WritePicture(const QString& file, TColor color, int w = 40, int h = 30) {
    TIEBitmap pic = Flat(w, h, color);
    TImageEnIO io(&pic);
    io.SaveToFile(file);
  }

  void WriteAll(const QString& folder) {
    for (const TPic& p : Pictures) WritePicture(QDir(folder).filePath(QString::fromLatin1(p.Name)), p.Color);
  }

  std::unique_ptr<TThumbsBrowser> NewBrowser(int w = 400, int h = 300) {
    auto b = std::make_unique<TThumbsBrowser>();
    b->resize(w, h);
    b->OnfinishedLoading = [this](QObject*) { ++Finished; };
    b->show();
    return b;
  }

  // Browses and waits until the loader has ended.
  void Browse(TThumbsBrowser& b, const QString& folder) {
    const int before = Finished;
    b.BrowseFolder(folder);
    ASSERT_TRUE(ProcessUntil([&] { return Finished > before; }));
  }

  static QStringList ShownNames(const TThumbsBrowser& b) {
    QStringList names;
    for (const TThumbEx* t : b.ShownThumbs) names << t->Name;
    return names;
  }

  static QStringList SelectedNames(const TThumbsBrowser& b) {
    QStringList names;
    for (const TThumbEx* t : b.SelectedThumbs) names << t->Name;
    names.sort();
    return names;
  }

  // The centre of a shown thumb's picture area, in control coordinates.
  static QPoint CentreOf(const TThumbsBrowser& b, int i) {
    const TRect r = b.ThumbRect(i);
    const TThumbEx* t = b.GetShownThumb(i);
    const int side = int(2 * t->FrameSize() + t->DisplaySize());
    return {r.Left + side / 2, r.Top + side / 2};
  }

  // Thumbs without files, for the orders that the files of a folder cannot show in one go.
  TThumbEx* AddThumb(TThumbsBrowser& b, const QString& full, double date, double exif, int64_t size) {
    TThumbEx* t = b.NewThumb(true, false);
    t->SetFileName(full);
    t->FileDate = date;
    t->ExifDate = exif;
    t->FileSize = size;
    return t;
  }

  TempFolder Pics;
  int Finished = 0;
};

TEST_F(ThumbsBrowserTest, BrowsingAFolderShowsEveryPictureWithItsCaption) {
  WriteAll(Pics.Path());
  QFile(Pics.File(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly);
  auto b = NewBrowser(400, 700);
  b->SetShowCaptions(true);
  int initialized = 0;
  b->OnInitialized = [&](QObject*, TTB_Browser_CurrentBrowsingMode mode) {
    EXPECT_EQ(mode, tbm_Folder);
    ++initialized;
  };
  Browse(*b, Pics.Path());
  EXPECT_EQ(initialized, 1);
  EXPECT_FALSE(b->Loader->Running);
  ASSERT_EQ(ShownNames(*b), (QStringList{"a.bmp", "b.png", "c.png", "d.bmp", "e.jpg", "f.jpg"}));
  EXPECT_EQ(b->CheckedThumbsCount(), 6);
  EXPECT_EQ(b->FolderList.Count(), 1);

  // Each thumb is drawn where the hit test finds it, with its picture and its name below.
  const QImage grid = b->grab().toImage();
  for (int i = 0; i < b->ShownThumbsCount(); ++i) {
    const TThumbEx* t = b->GetShownThumb(i);
    EXPECT_TRUE(t->Loaded);
    EXPECT_FALSE(t->Picture.Empty()) << t->Name.toStdString();
    ASSERT_GE(t->CaptionLines.Count(), 1);
    EXPECT_EQ(t->CaptionLines.Strings(0), t->Name);
    const QPoint c = CentreOf(*b, i);
    EXPECT_EQ(b->ThumbIndexAt(c.x(), c.y()), i);
    TColor expected = 0;
    for (const TPic& p : Pictures)
      if (t->Name == QLatin1String(p.Name)) expected = p.Color;
    const QRgb px = grid.pixel(c);
    EXPECT_TRUE(Near(RGB(qRed(px), qGreen(px), qBlue(px)), expected, 24))
        << t->Name.toStdString() << " " << qRed(px) << "," << qGreen(px) << "," << qBlue(px) << " at " << c.x() << "," << c.y();
    // Some caption text is drawn in the caption band.
    const TRect r = b->ThumbRect(i);
    bool ink = false;
    for (int y = r.Top + t->CaptionRect.Top; y < r.Top + t->CaptionRect.Bottom && !ink; ++y)
      for (int x = r.Left; x < r.Right && !ink; ++x) ink = qGray(grid.pixel(x, y)) < 128;
    EXPECT_TRUE(ink) << t->Name.toStdString();
  }
}

TEST_F(ThumbsBrowserTest, GridScrollsByBarKeysAndWheelAndHitsNothingInFreeCells) {
  auto b = NewBrowser(4 * 132 + 40, 250);
  for (int i = 0; i < 10; ++i) AddThumb(*b, Pics.File(QStringLiteral("p%1.png").arg(i)), 0, 0, 0);
  b->UpdateView(true);
  // 10 thumbs in 4 columns: 3 rows for hit testing, 3.5 for the content extent.
  EXPECT_EQ(b->Columns, 4);
  EXPECT_EQ(b->Rows, 3);
  EXPECT_DOUBLE_EQ(b->FracRows, 3.5);
  EXPECT_FALSE(b->ScrollBar->isHidden());
  EXPECT_EQ(b->ThumbIndexAt(b->ThumbLeft(0, 3) + 10, b->ThumbTop(0, 8) + 10), -1);  // after the last thumb

  QTest::keyClick(b.get(), Qt::Key_End);
  const int end = b->ScrollBar->value();
  EXPECT_EQ(b->PixelOffset(), b->OffsetOfPosition(b->PositionOfOffset(b->MaxScrollOffset)));
  EXPECT_GT(b->PixelOffset(), 0);
  b->ScrollTo(end + 1000);  // past the end stops at the end
  EXPECT_EQ(b->ScrollBar->value(), end);
  QTest::keyClick(b.get(), Qt::Key_Home);
  EXPECT_EQ(b->ScrollBar->value(), b->ScrollBar->Min);
  b->ScrollTo(-50);
  EXPECT_EQ(b->ScrollBar->value(), b->ScrollBar->Min);

  QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(b.get(), &down);
  EXPECT_EQ(b->ScrollBar->value(), b->ScrollBar->Min + b->ScrollBar->singleStep());
  // The thumb under a point follows the scrolled grid.
  const QPoint c = CentreOf(*b, 4);
  EXPECT_EQ(b->ThumbIndexAt(c.x(), c.y()), 4);

  // A grid that fits hides the bar, goes back to the start and ignores the wheel.
  b->resize(4 * 112 + 40, 600);
  EXPECT_TRUE(b->ScrollBar->isHidden());
  EXPECT_EQ(b->ScrollBar->value(), b->ScrollBar->Min);
  QApplication::sendEvent(b.get(), &down);
  EXPECT_EQ(b->ScrollBar->value(), b->ScrollBar->Min);
  // Narrower than one cell: still one column.
  b->resize(60, 600);
  EXPECT_EQ(b->Columns, 1);
  EXPECT_LE(b->GridLeftMargin, 0);
}

TEST_F(ThumbsBrowserTest, ClicksSelectOneARangeOrToggle) {
  auto b = NewBrowser(4 * 112 + 40, 400);
  for (int i = 0; i < 8; ++i) AddThumb(*b, Pics.File(QStringLiteral("p%1.png").arg(i)), 0, 0, 0);
  b->UpdateView(true);
  QStringList clicked;
  b->OnThumbClicked = [&](TThumbEx* t, int32_t) { clicked << t->Name; };
  auto click = [&](int i, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(b.get(), button, mods, CentreOf(*b, i));
  };

  click(2);
  EXPECT_EQ(SelectedNames(*b), (QStringList{"p2.png"}));
  EXPECT_EQ(b->CurrentIndex, 2);
  // Without multi-select Shift and Ctrl are ignored.
  click(5, Qt::ShiftModifier);
  EXPECT_EQ(SelectedNames(*b), (QStringList{"p5.png"}));

  b->SetMultiSelect(true);
  click(1);
  click(4, Qt::ShiftModifier);
  EXPECT_EQ(SelectedNames(*b), (QStringList{"p1.png", "p2.png", "p3.png", "p4.png"}));
  click(6, Qt::ControlModifier);
  EXPECT_EQ(b->SelectedThumbsCount(), 5);
  click(3, Qt::ControlModifier);  // toggles one off, keeps the rest
  EXPECT_EQ(SelectedNames(*b), (QStringList{"p1.png", "p2.png", "p4.png", "p6.png"}));
  // Ctrl+Shift replaces the last Shift range and keeps the rest.
  click(2, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(SelectedNames(*b), (QStringList{"p1.png", "p2.png", "p6.png"}));

  // Releasing a key ends the range: the next Shift+click starts at the clicked thumb.
  QTest::keyRelease(b.get(), Qt::Key_Shift);
  click(7, Qt::ShiftModifier);
  EXPECT_EQ(SelectedNames(*b), (QStringList{"p7.png"}));
  // Ctrl+click on the only selected thumb deselects it.
  click(7, Qt::ControlModifier);
  EXPECT_EQ(b->SelectedThumbsCount(), 0);
  EXPECT_EQ(b->CurrentIndex, -1);

  // A right click changes nothing and fires nothing.
  click(0);
  clicked.clear();
  click(3, Qt::NoModifier, Qt::RightButton);
  EXPECT_EQ(SelectedNames(*b), (QStringList{"p0.png"}));
  EXPECT_TRUE(clicked.isEmpty());
  click(3);
  EXPECT_EQ(clicked, (QStringList{"p3.png"}));

  // Turning multi-select off with several selected clears them.
  click(5, Qt::ControlModifier);
  b->SetMultiSelect(false);
  EXPECT_EQ(b->SelectedThumbsCount(), 0);
}

TEST_F(ThumbsBrowserTest, CheckAndRotateButtonsMarkWithoutChangingAMultiSelection) {
  auto b = NewBrowser(4 * 112 + 40, 400);
  b->SetShowCheckBoxes(true);
  b->SetShowRotateButtons(true);
  for (int i = 0; i < 4; ++i) AddThumb(*b, Pics.File(QStringLiteral("p%1.png").arg(i)), 0, 0, 0);
  b->UpdateView(true);
  int checkEvents = 0, rotateEvents = 0;
  b->OnThumbCheckClicked = [&](TThumbEx*, int32_t) { ++checkEvents; };
  b->OnThumbRotateClicked = [&](TThumbEx*, int32_t) { ++rotateEvents; };
  auto clickAt = [&](int i, const TRect& area) {
    const TRect r = b->ThumbRect(i);
    QTest::mouseClick(b.get(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(r.Left + (area.Left + area.Right) / 2, r.Top + (area.Top + area.Bottom) / 2));
  };
  const TThumbEx& t1 = *b->GetShownThumb(1);
  EXPECT_FALSE(t1.Checked());

  b->SetMultiSelect(true);
  b->SelectThumb(0);
  clickAt(1, t1.CheckBoxRect);
  EXPECT_TRUE(t1.Checked());
  EXPECT_EQ(b->CheckedThumbsCount(), 1);
  EXPECT_EQ(SelectedNames(*b), (QStringList{"p0.png"}));
  // The clockwise button marks, a second click takes the mark back.
  clickAt(1, t1.RotateButtonRects[0]);
  EXPECT_EQ(t1.Rotation(), 0);
  EXPECT_EQ(b->MarkedForRotationCount(), 1);
  clickAt(1, t1.RotateButtonRects[0]);
  EXPECT_EQ(t1.Rotation(), 1);
  EXPECT_EQ(b->MarkedForRotationCount(), 0);
  EXPECT_EQ(checkEvents, 1);
  EXPECT_EQ(rotateEvents, 2);

  // Without multi-select the check box also selects its thumb alone.
  b->SetMultiSelect(false);
  clickAt(2, b->GetShownThumb(2)->CheckBoxRect);
  EXPECT_EQ(SelectedNames(*b), (QStringList{"p2.png"}));
}

TEST_F(ThumbsBrowserTest, DraggingSelectedThumbsMovesOrCopiesThem) {
  auto b = NewBrowser(5 * 112 + 40, 300);
  b->Enable_MoveThumbs = true;
  b->SetMultiSelect(true);
  for (int i = 0; i < 5; ++i) AddThumb(*b, Pics.File(QStringLiteral("p%1.png").arg(i)), 0, 0, 0);
  b->UpdateView(true);
  auto drag = [&](int from, QPoint to, Qt::KeyboardModifiers mods, int step) {
    const QPoint start = CentreOf(*b, from);
    QTest::mousePress(b.get(), Qt::LeftButton, mods, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(step, 0)), QPointF(start + QPoint(step, 0)),
                     Qt::NoButton, Qt::LeftButton, mods);
    QApplication::sendEvent(b.get(), &move);
    QTest::mouseRelease(b.get(), Qt::LeftButton, mods, to);
  };
  auto rightHalf = [&](int i) { return QPoint(b->ThumbRect(i).Right - 5, CentreOf(*b, i).y()); };
  auto leftHalf = [&](int i) { return QPoint(b->ThumbRect(i).Left + 5, CentreOf(*b, i).y()); };

  // A move of 5 pixels is a click, not a drag.
  drag(0, CentreOf(*b, 0) + QPoint(5, 0), Qt::NoModifier, 5);
  EXPECT_FALSE(b->Dragging);
  EXPECT_EQ(ShownNames(*b), (QStringList{"p0.png", "p1.png", "p2.png", "p3.png", "p4.png"}));
  // Onto the right half of the last thumb: appended.
  drag(0, rightHalf(4), Qt::NoModifier, 6);
  EXPECT_EQ(ShownNames(*b), (QStringList{"p1.png", "p2.png", "p3.png", "p4.png", "p0.png"}));
  EXPECT_EQ(SelectedNames(*b), (QStringList{"p0.png"}));
  // Onto the left half of the last thumb: before it.
  drag(0, leftHalf(4), Qt::NoModifier, 6);
  EXPECT_EQ(ShownNames(*b), (QStringList{"p2.png", "p3.png", "p4.png", "p1.png", "p0.png"}));
  EXPECT_EQ(b->ThumbsCount(), 5);

  // Ctrl copies: the source stays, deselected, and the copy is selected.
  QTest::mouseClick(b.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(*b, 0));
  drag(0, leftHalf(2), Qt::ControlModifier, 8);
  EXPECT_EQ(ShownNames(*b), (QStringList{"p2.png", "p3.png", "p2.png", "p4.png", "p1.png", "p0.png"}));
  EXPECT_FALSE(b->GetShownThumb(0)->Selected);
  EXPECT_TRUE(b->GetShownThumb(2)->Selected);
  EXPECT_EQ(b->SelectedThumbsCount(), 1);
  EXPECT_EQ(b->CheckedThumbsCount(), 0);
}

TEST_F(ThumbsBrowserTest, SixteenSortOrders) {
  auto b = NewBrowser();
  const QString x = Pics.File(QStringLiteral("x/")), y = Pics.File(QStringLiteral("y/"));
  // name, folder, date, EXIF date, size
  AddThumb(*b, y + QStringLiteral("img10.jpg"), 3, 20, 300);
  AddThumb(*b, x + QStringLiteral("img2.png"), 1, 30, 100);
  AddThumb(*b, x + QStringLiteral("B.tif"), 2, 10, 200);
  auto order = [&] {
    QStringList names;
    for (const TThumbEx* t : b->AllThumbs) names << t->Name;
    return names;
  };
  const struct {
    TTB_Browser_SortType Order;
    QStringList Names;
  } cases[] = {
      {stNameA, {"B.tif", "img10.jpg", "img2.png"}},          {stNameD, {"img2.png", "img10.jpg", "B.tif"}},
      {stDateA, {"img2.png", "B.tif", "img10.jpg"}},          {stDateD, {"img10.jpg", "B.tif", "img2.png"}},
      {stEXIFDateA, {"B.tif", "img10.jpg", "img2.png"}},      {stEXIFDateD, {"img2.png", "img10.jpg", "B.tif"}},
      {stSizeA, {"img2.png", "B.tif", "img10.jpg"}},          {stSizeD, {"img10.jpg", "B.tif", "img2.png"}},
      {stFileTypeA, {"img10.jpg", "img2.png", "B.tif"}},      {stFileTypeD, {"B.tif", "img2.png", "img10.jpg"}},
      {stNameNaturalA, {"B.tif", "img2.png", "img10.jpg"}},   {stNameNaturalD, {"img10.jpg", "img2.png", "B.tif"}},
  };
  for (const auto& c : cases) {
    b->SetSortType(c.Order);
    EXPECT_EQ(order(), c.Names) << int(c.Order);
    EXPECT_EQ(ShownNames(*b), c.Names) << int(c.Order);
  }
  // By folder: equal folders keep the order they had.
  b->SetSortType(stSizeD);
  b->SetSortType(stFolderA);
  EXPECT_EQ(order(), (QStringList{"B.tif", "img2.png", "img10.jpg"}));
  b->SetSortType(stFolderD);
  EXPECT_EQ(order(), (QStringList{"img10.jpg", "B.tif", "img2.png"}));
  b->SetSortType(stFolderNaturalA);
  EXPECT_EQ(order(), (QStringList{"B.tif", "img2.png", "img10.jpg"}));
  b->SetSortType(stFolderNaturalD);
  EXPECT_EQ(order(), (QStringList{"img10.jpg", "B.tif", "img2.png"}));

  // Names equal but for letter case keep their order both ways.
  b->ClearThumbs(true);
  AddThumb(*b, x + QStringLiteral("Same.png"), 0, 0, 1);
  AddThumb(*b, y + QStringLiteral("same.png"), 0, 0, 2);
  for (TTB_Browser_SortType o : {stNameA, stNameD}) {
    b->SetSortType(o);
    EXPECT_EQ(b->GetThumb(0)->FileSize, 1);
  }
}

TEST_F(ThumbsBrowserTest, FilterAndSearchChooseTheShownThumbs) {
  WriteAll(Pics.Path());
  QFile(Pics.File(QStringLiteral("raw.CR2"))).open(QIODevice::WriteOnly);
  auto b = NewBrowser();
  b->SetMultiSelect(true);
  Browse(*b, Pics.Path());
  ASSERT_EQ(b->ShownThumbsCount(), 7);
  b->SelectThumb(0);  // a.bmp
  b->SelectThumb(1);  // b.png

  b->SetFilter(QStringLiteral("*.PNG"));
  EXPECT_EQ(ShownNames(*b), (QStringList{"b.png", "c.png"}));
  EXPECT_EQ(SelectedNames(*b), (QStringList{"b.png"}));
  EXPECT_EQ(b->CurrentIndex, 0);
  EXPECT_EQ(b->IndexOfShownFile(Pics.File(QStringLiteral("a.bmp"))), -1);
  EXPECT_EQ(b->IndexOfShownFile(Pics.File(QStringLiteral("C.PNG"))), 1);

  // "*.*" shows every thumb again, keeps the selection and the hidden thumbs' own flags.
  b->SetFilter(QStringLiteral("*.*"));
  EXPECT_EQ(b->ShownThumbsCount(), 7);
  EXPECT_EQ(SelectedNames(*b), (QStringList{"b.png"}));
  EXPECT_FALSE(b->GetShownThumb(0)->Shown());

  b->SetFilter(QStringLiteral("[RAW FILES]"));
  EXPECT_EQ(ShownNames(*b), (QStringList{"raw.CR2"}));
  EXPECT_EQ(b->CurrentIndex, -1);
  EXPECT_EQ(b->SelectedThumbsCount(), 0);
  b->SetFilter(QStringLiteral("[raw files]"));
  EXPECT_EQ(b->ShownThumbsCount(), 0);

  // The search replaces the filter's result.
  b->OnItemSearchCompare = [](TThumbEx* t, int32_t, bool& result) { result = t->Extension == QLatin1String(".jpg"); };
  b->ApplySearch();
  EXPECT_EQ(ShownNames(*b), (QStringList{"e.jpg", "f.jpg"}));
}

TEST_F(ThumbsBrowserTest, ASortAskedForWhileLoadingWaitsForTheLoaderToEnd) {
  WriteAll(Pics.Path());
  auto b = NewBrowser();
  b->LoaderQueueSwitch = 1;
  QStringList atRequest;
  bool asked = false;
  b->OnAddToQue_SetConditions = [&](TThumbEx*, bool&) {
    if (asked) return;
    asked = true;
    b->SetSortType(stNameD);
    for (const TThumbEx* t : b->AllThumbs) atRequest << t->Name;
  };
  int started = 0;
  b->OnStartedLoading = [&](QObject*) { ++started; };
  Browse(*b, Pics.Path());
  ASSERT_TRUE(asked);
  EXPECT_EQ(atRequest.first(), QStringLiteral("a.bmp"));  // not yet re-sorted
  // The loader that ended re-sorted and started a rescan, which has finished too.
  EXPECT_EQ(started, 2);
  EXPECT_EQ(ShownNames(*b), (QStringList{"f.jpg", "e.jpg", "d.bmp", "c.png", "b.png", "a.bmp"}));
  for (const TThumbEx* t : b->AllThumbs) EXPECT_TRUE(t->Loaded);
}

TEST_F(ThumbsBrowserTest, RecursiveBrowsingVisitsEachFolderOnceDespiteLinkCycles) {
  const QString top = Pics.File(QStringLiteral("top"));
  ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/sub/deeper")));
  WritePicture(top + QStringLiteral("/one.png"), RGB(10, 10, 10));
  WritePicture(top + QStringLiteral("/sub/two.png"), RGB(10, 10, 10));
  WritePicture(top + QStringLiteral("/sub/deeper/three.png"), RGB(10, 10, 10));
  // Links back up the tree and to a sibling.
  ASSERT_TRUE(QFile::link(top, top + QStringLiteral("/sub/deeper/back")));
  ASSERT_TRUE(QFile::link(top + QStringLiteral("/sub"), top + QStringLiteral("/again")));
  auto b = NewBrowser();
  const int before = Finished;
  b->BrowseFolderRecursively(top);
  ASSERT_TRUE(ProcessUntil([&] { return Finished > before; }));
  QStringList names = ShownNames(*b);
  names.sort();
  EXPECT_EQ(names, (QStringList{"one.png", "three.png", "two.png"}));
  EXPECT_EQ(b->FolderList.Count(), 3);

  // A folder without sub-folders: its own pictures, and itself once in the folder list.
  const QString solo = Pics.File(QStringLiteral("solo"));
  ASSERT_TRUE(QDir().mkpath(solo));
  WritePicture(solo + QStringLiteral("/alone.png"), RGB(10, 10, 10));
  auto c = NewBrowser();
  c->BrowseFolderRecursively(solo);
  ASSERT_TRUE(ProcessUntil([&] { return Finished > before + 1; }));
  EXPECT_EQ(ShownNames(*c), (QStringList{"alone.png"}));
  EXPECT_EQ(c->FolderList.Count(), 1);
}

TEST_F(ThumbsBrowserTest, StoppingOrChangingTheCacheWhileLoadingLeavesNoThreadRunning) {
  for (int i = 0; i < 40; ++i) WritePicture(Pics.File(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'))),
                                            RGB(100, 50, 3 * i), 600, 400);
  TempFolder cache;
  auto b = NewBrowser();
  b->SetDBLocation(cache.Path());
  b->SetDBActive(true);
  b->LoaderTimeSlice = 5000;
  b->OnThumbClicked = nullptr;

  // The loader decodes on worker threads: none of them may outlive a stop.
  // Qt's own pool threads ("Thread (pooled)", e.g. from scaling large pictures) idle until they
  // expire by themselves, and the band workers (a decode's row bands) last to the program's end:
  // they are not the loader's.
  const auto names = [] {
    QStringList n;
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
      if (!comm.open(QIODevice::ReadOnly)) continue;
      const QByteArray name = comm.readAll().trimmed();
      if (name.startsWith("Thread (pooled)") || name == BE_BandWorkerName) continue;
      n << QString::fromUtf8(name);
    }
    return n;
  };
  const QStringList startNames = names();
  const qsizetype before = startNames.size();
  // A joined thread's task may show in /proc for a moment after the join (the kernel wakes the
  // joiner before it takes the task away); one that still runs shows for the whole wait.
  const auto threads = [&] {
    QStringList now = names();
    for (int i = 0; i < 100 && now.size() != before; ++i) {
      QThread::msleep(20);
      now = names();
    }
    if (now.size() != before) ADD_FAILURE() << "threads: " << now.join(u',').toStdString();
    return now.size();
  };
  const auto waitForFirstThumb = [&] {
    return ProcessUntil([&] { return std::any_of(b->AllThumbs.begin(), b->AllThumbs.end(), [](auto* t) { return t->Loaded; }); });
  };
  b->BrowseFolder(Pics.Path());
  ASSERT_TRUE(waitForFirstThumb());
  EXPECT_TRUE(b->StopLoading());
  EXPECT_TRUE(b->Loader->Finished());
  EXPECT_EQ(threads(), before);

  // Purging, closing and moving the cache end the loader before they touch its table.
  for (int step = 0; step < 3; ++step) {
    b->RefreshFolders();
    ASSERT_TRUE(ProcessUntil([&] { return bool(b->Loader->Running); }));
    if (step == 0) b->PurgeCache(false, false);
    if (step == 1) b->SetDBActive(false);
    if (step == 2) {
      TempFolder other;
      b->SetDBActive(true);
      b->RefreshFolders();
      ASSERT_TRUE(ProcessUntil([&] { return bool(b->Loader->Running); }));
      b->SetDBLocation(other.Path());
    }
    EXPECT_TRUE(b->Loader->Finished()) << step;
    EXPECT_EQ(threads(), before) << step;
  }

  // Destroying the control while it loads ends the loader too.
  b->RefreshFolders();
  ASSERT_TRUE(ProcessUntil([&] { return bool(b->Loader->Running); }));
  TThumbsLoader* loader = b->Loader.get();
  b->BeforeDestruction();
  EXPECT_TRUE(loader->Finished());
  EXPECT_EQ(threads(), before);
  b.reset();
}

TEST_F(ThumbsBrowserTest, ListsStayInStepWithAddedAndDeletedThumbs) {
  auto b = NewBrowser();
  TBitmap bmp(20, 10, pf24bit);
  TThumbEx* t = b->AddBitmapThumb(&bmp, QStringLiteral("Object"));
  EXPECT_TRUE(t->Shown());
  EXPECT_TRUE(t->Checked());
  EXPECT_EQ(b->CheckedThumbsCount(), 1);
  EXPECT_EQ(t->CaptionLines.Count(), 1);
  AddThumb(*b, Pics.File(QStringLiteral("two.png")), 0, 0, 0);
  b->SelectThumb(0);
  b->SetThumbRotation(0, 2);
  EXPECT_EQ(b->CurrentIndex, 0);
  b->DeleteThumb(0);
  EXPECT_EQ(b->CurrentIndex, -1);
  EXPECT_EQ(b->SelectedThumbsCount(), 0);
  EXPECT_EQ(b->MarkedForRotationCount(), 0);
  EXPECT_EQ(b->CheckedThumbsCount(), 0);
  EXPECT_EQ(b->ShownThumbsCount(), 1);
  // A new buffer size starts over; a new display size keeps the thumbs.
  b->SetThumbSize(80);
  EXPECT_EQ(b->ThumbsCount(), 1);
  EXPECT_EQ(b->GetThumb(0)->DisplaySize(), 80u);
  b->FolderList.Add(Pics.Path());
  b->SetBuffer_ThumbSize(160);
  EXPECT_EQ(b->ThumbsCount(), 0);
  EXPECT_EQ(b->FolderList.Count(), 0);
}

}  // namespace

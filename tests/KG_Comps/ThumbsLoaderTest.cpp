// The loader thread: scanning a folder into thumbs, loading them through the thumbnail cache, and
// stopping cleanly.
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <memory>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Comps/ThumbsCacheDB.h"
#include "KG_Comps/ThumbsLoader.h"
#include "platform/imaging/ImageEnIO.h"
#include "support/ProcessUntil.h"
#include "support/TempFolder.h"
#include "support/TestPictures.h"

namespace {

constexpr TColor Red = RGB(220, 30, 30);
constexpr TColor Blue = RGB(30, 30, 220);

// Compares the pixel in the middle, stored as blue, green, red: in a 12 x 8 picture that is row 4,
// byte 18. The tolerance of 8 allows for JPEG losses yet keeps Red and Blue apart, which differ by
// 190 in two channels. An empty picture is refused first, having no row to read.
bool Near(const TIEBitmap& p, TColor c) {
  if (p.Empty()) return false;
  const uint8_t* px = p.ScanLine(p.Height() / 2) + 3 * (p.Width() / 2);
  return std::abs(px[0] - GetBValue(c)) <= 8 && std::abs(px[1] - GetGValue(c)) <= 8 &&
         std::abs(px[2] - GetRValue(c)) <= 8;
}

// Runs a loader on real files and counts its events and the browser's. The counters are not reset
// between runs, so a test with two runs expects the sum.
class ThumbsLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) WritePicture(QString::fromLatin1(name), Red);
  }

  QString WritePicture(const QString& name, TColor color) {
    const QString file = Pics.File(name);
    TIEBitmap pic = Flat(12, 8, color);
    TImageEnIO io(&pic);
    io.SaveToFile(file);
    return file;
  }

  std::unique_ptr<TThumbsBrowser> NewBrowser(bool cache) {
    auto b = std::make_unique<TThumbsBrowser>();
    if (cache) {
      b->SetDBLocation(Cache.Path());
      b->SetDBActive(true);
    }
    b->OnfinishedLoading = [this](QObject*) { ++Finished; };
    return b;
  }

  // Makes a loader for the browser's folder, as a browse operation does, and starts it.
  std::unique_ptr<TThumbsLoader> Start(TThumbsBrowser& b) {
    // Browser, folder and handlers are all set before Resume, because from then on the thread may
    // use them. The caller owns the loader and frees it before the browser.
    auto loader = std::make_unique<TThumbsLoader>();
    loader->SetBrowser(&b);
    loader->Folder = Pics.Path();
    loader->OnStopped = [this](TThumbsLoader*) { ++Stopped; };
    loader->OnThumbLoaded = [this](TThumbsLoader* l) {
      ++Loaded;
      if (StopAfterFirst) l->Terminate();
    };
    loader->Resume();
    return loader;
  }

  void Run(TThumbsBrowser& b) {
    auto loader = Start(b);
    ASSERT_TRUE(ProcessUntil([&] { return loader->Finished(); }));
    EXPECT_FALSE(loader->Running);
    EXPECT_EQ(loader->FatalException(), nullptr);
  }

  static QStringList Names(const TThumbsBrowser& b) {
    QStringList names;
    for (const TThumbEx* t : b.AllThumbs) names << t->Name;
    return names;
  }

  // Two folders, so the cache's own files are not part of the folder that is scanned.
  TempFolder Pics, Cache;
  int Finished = 0, Stopped = 0, Loaded = 0;
  bool StopAfterFirst = false;
};

}  // namespace

TEST_F(ThumbsLoaderTest, FillsTheThumbsAndWritesTheCacheThenReadsIt) {
  auto first = NewBrowser(true);
  Run(*first);
  EXPECT_EQ(Names(*first), (QStringList{"a.bmp", "b.bmp", "c.bmp"}));
  EXPECT_EQ(first->ShownThumbs.size(), 3u);
  for (const TThumbEx* t : first->AllThumbs) {
    EXPECT_TRUE(t->Loaded && t->Processed) << t->Name.toStdString();
    EXPECT_EQ(t->PictureWidth, 12);
    EXPECT_TRUE(Near(t->Picture, Red)) << t->Name.toStdString();
  }
  EXPECT_EQ(Loaded, 3);
  EXPECT_EQ(Stopped, 1);
  EXPECT_EQ(Finished, 1);
  EXPECT_EQ(first->FolderList.Count(), 1);
  EXPECT_EQ(first->CacheTable->RecordCount(), 3);
  // Freed before the second browser opens the same cache, so that what follows comes from stored
  // records and not from thumbs in memory.
  first.reset();

  // The files change colour but keep size and date: a second run shows what the cache holds.
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
    const QString file = Pics.File(QString::fromLatin1(name));
    // The date is read before the file is rewritten and then put back. Dimensions and format are
    // equal too, so just the pixels tell old and new apart, and Red in the second run must come
    // from the cache.
    const QDateTime date = QFileInfo(file).lastModified();
    WritePicture(QString::fromLatin1(name), Blue);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(date, QFileDevice::FileModificationTime));
  }
  auto second = NewBrowser(true);
  Run(*second);
  ASSERT_EQ(second->AllThumbs.size(), 3u);
  for (const TThumbEx* t : second->AllThumbs) {
    EXPECT_TRUE(t->Loaded);
    EXPECT_EQ(t->PictureWidth, 12);
    EXPECT_TRUE(Near(t->Picture, Red)) << t->Name.toStdString();
  }
  EXPECT_EQ(second->CacheTable->RecordCount(), 3);
}

TEST_F(ThumbsLoaderTest, RescanDropsVanishedFilesAndAddsNewOnes) {
  auto b = NewBrowser(false);
  Run(*b);
  ASSERT_EQ(b->AllThumbs.size(), 3u);
  ASSERT_TRUE(QFile::remove(Pics.File(QStringLiteral("b.bmp"))));
  WritePicture(QStringLiteral("d.bmp"), Blue);
  QFile notes(Pics.File(QStringLiteral("notes.txt")));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("not a picture");
  notes.close();
  // Running the same browser again compares the folder with the thumbs it already has: b.bmp goes,
  // d.bmp comes, and notes.txt is passed over.
  Run(*b);
  // The new file is added and the browser's sort puts it in name order.
  EXPECT_EQ(Names(*b), (QStringList{"a.bmp", "c.bmp", "d.bmp"}));
  EXPECT_EQ(b->CheckedThumbs.size(), 3u);
  EXPECT_TRUE(Near(b->AllThumbs[2]->Picture, Blue));
  EXPECT_TRUE(Near(b->AllThumbs[0]->Picture, Red));
  EXPECT_TRUE(b->AllThumbs[1]->Loaded);
  EXPECT_EQ(Finished, 2);
}

TEST_F(ThumbsLoaderTest, StoppingMidwayEndsCleanly) {
  // Told to stop after its first thumb: the others stay unloaded and the browser hears the end.
  auto b = NewBrowser(true);
  // The first OnThumbLoaded call terminates the loader, so one thumb is loaded and one record
  // stored, while all three files are already in AllThumbs.
  StopAfterFirst = true;
  Run(*b);
  ASSERT_EQ(b->AllThumbs.size(), 3u);
  int loaded = 0;
  for (const TThumbEx* t : b->AllThumbs) loaded += t->Loaded ? 1 : 0;
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(Stopped, 1);
  EXPECT_EQ(Finished, 1);
  EXPECT_EQ(b->CacheTable->RecordCount(), 1);

  // Freeing a loader that runs stops it and waits for it.
  StopAfterFirst = false;
  auto other = NewBrowser(true);
  {
    auto loader = Start(*other);
    // Finished is accepted as well, since three tiny files may be done before Running is seen.
    // Either way the counters rise from 1 to 2.
    ASSERT_TRUE(ProcessUntil([&] { return loader->Running || loader->Finished(); }));
  }
  EXPECT_EQ(Stopped, 2);
  EXPECT_EQ(Finished, 2);
}

TEST_F(ThumbsLoaderTest, ChangedFilesAreReloadedAndTheirOldRecordsDropped) {
  auto b = NewBrowser(true);
  Run(*b);
  ASSERT_EQ(b->CacheTable->RecordCount(), 3);
  const QString file = Pics.File(QStringLiteral("a.bmp"));
  TIEBitmap bigger = Flat(20, 10, Blue);
  TImageEnIO io(&bigger);
  io.SaveToFile(file);
  QFile f(file);
  // Both the dimensions and the date now differ from the stored record. The count has to stay at
  // 3: a fourth would mean the old record of a.bmp was left behind.
  ASSERT_TRUE(f.open(QIODevice::ReadWrite) &&
              f.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime));
  f.close();
  Run(*b);
  ASSERT_EQ(b->AllThumbs.size(), 3u);
  EXPECT_EQ(b->AllThumbs[0]->PictureWidth, 20);
  EXPECT_TRUE(Near(b->AllThumbs[0]->Picture, Blue));
  EXPECT_EQ(b->CacheTable->RecordCount(), 3);
}

TEST_F(ThumbsLoaderTest, QueuedThumbsAreLoadedAndLoseTheirMarks) {
  auto b = NewBrowser(false);
  int asked = 0;
  // Approves whatever thumb it is asked about. The test needs at least one call, not a fixed
  // number.
  b->OnAddToQue_SetConditions = [&](TThumbEx*, bool& verified) {
    ++asked;
    verified = true;
  };
  Run(*b);
  EXPECT_GE(asked, 1);
  for (const TThumbEx* t : b->AllThumbs) {
    EXPECT_TRUE(t->Loaded) << t->Name.toStdString();
    EXPECT_FALSE(t->Queued) << t->Name.toStdString();
  }
}

TEST_F(ThumbsLoaderTest, PicturesDecodedOnWorkersArriveInVisitOrderEachWithItsOwnFile) {
  // Enough reduced JPEG decodes to keep every worker busy; each file has its own colour.
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) QFile::remove(Pics.File(QString::fromLatin1(name)));
  std::vector<TColor> colours;
  for (int i = 0; i < 24; ++i) {
    // Pictures an odd number of places apart differ by 200 in blue, the others by at least 20 in
    // red. That is more than Near allows, so a picture given to the wrong thumb is noticed.
    colours.push_back(RGB(10 * i, 240 - 10 * i, (i % 2) * 200));
    TIEBitmap pic = Flat(800, 600, colours.back());
    TImageEnIO io(&pic);
    // Two digits keep the text order of the names equal to the number order; without the zero, p10
    // would come before p2.
    io.SaveToFile(Pics.File(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'))));
  }
  for (const bool cache : {false, true}) {
    SCOPED_TRACE(cache ? "cache" : "no cache");
    auto b = NewBrowser(cache);
    b->SetBuffer_ThumbSize(100);
    std::vector<int32_t> order;
    auto loader = std::make_unique<TThumbsLoader>();
    loader->SetBrowser(b.get());
    loader->Folder = Pics.Path();
    // Workers may finish in another order than they began. Comparing with 0 to 23 fails if a thumb
    // is reported out of turn.
    loader->OnThumbLoaded = [&](TThumbsLoader* l) { order.push_back(l->LastProcessedIndex); };
    loader->Resume();
    ASSERT_TRUE(ProcessUntil([&] { return loader->Finished(); }));
    ASSERT_EQ(b->AllThumbs.size(), colours.size());
    std::vector<int32_t> expected(colours.size());
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = int32_t(i);
    EXPECT_EQ(order, expected);
    for (size_t i = 0; i < colours.size(); ++i) {
      const TThumbEx* t = b->AllThumbs[i];
      // PictureWidth keeps the size of the file while Picture is reduced to the buffer: 800 x 600
      // fitted into 100 gives 100 x 75.
      EXPECT_EQ(t->PictureWidth, 800);
      EXPECT_EQ(t->Picture.Width(), 100);
      EXPECT_EQ(t->Picture.Height(), 75);
      EXPECT_TRUE(Near(t->Picture, colours[i])) << t->Name.toStdString();
    }
    if (cache) {
      EXPECT_EQ(b->CacheTable->RecordCount(), int64_t(colours.size()));
    }
  }
}

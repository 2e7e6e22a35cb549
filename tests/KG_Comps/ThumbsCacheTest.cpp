// The thumbnail cache: creation, lookups by key, round trips of thumbs, purging, version upgrades
// and recovery from damaged database files.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Comps/ThumbsBrowser_shell.h"
#include "KG_Comps/ThumbsCacheDB.h"
#include "KG_Comps/ThumbsLoader.h"
#include "KG_Comps/Thumbsbrowser_utils.h"
#include "support/TempFolder.h"
#include "support/TestPictures.h"

namespace {

// One record written straight into a table of the database.
void InsertRaw(TnxDatabase& db, const QString& table, const std::vector<std::pair<QString, QVariant>>& values) {
  // The table must exist before the call. Only the named fields are set, so a test can fill a
  // layout that TThumbEx::WriteToCache would not write, such as one with a field the current
  // dictionary lacks.
  TnxTable raw;
  raw.Database = &db;
  raw.TableName = table;
  raw.Open();
  raw.Insert();
  for (const auto& [field, value] : values) raw.SetFieldValue(field, value);
  raw.Post();
}

// Gives each test an open cache in a temporary folder of its own. Tests that replace or damage the
// database file reset Browser first, then open a new one on the same folder.
class ThumbsCache : public ::testing::Test {
 protected:
  void SetUp() override { Browser = Open(); }

  // Folder and table name are set before activation, because activation is what opens or creates
  // the cache there. A second call while Browser lives gives two browsers on one database.
  std::unique_ptr<TThumbsBrowser> Open(const QString& table = QStringLiteral("Kg4_Thumbs")) {
    auto b = std::make_unique<TThumbsBrowser>();
    b->SetDBLocation(Tmp.Path());
    b->SetDBTableName(table);
    b->SetDBActive(true);
    return b;
  }

  // A file of Size bytes and a thumb for it, keyed as the loader keys it.
  std::unique_ptr<TThumbEx> ThumbFor(const QString& name, int size = 10) {
    const QString file = Tmp.File(name);
    QFile f(file);
    // A file that cannot be opened is skipped without an error, so a name with a sub-folder needs
    // that folder made beforehand.
    if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(size, 'x'));
    // Closing flushes the bytes; Key() below reads size and date back from the disc.
    f.close();
    auto t = std::make_unique<TThumbEx>();
    Key(*t, file);
    t->Picture = Flat(100, 75, RGB(30, 160, 220));
    t->PictureWidth = 400;
    t->PictureHeight = 300;
    t->Resolution = 300;
    t->ExifDate = EncodeDate(2009, 7, 14);
    return t;
  }

  static void Key(TThumbEx& t, const QString& file) {
    t.SetFileName(file);
    t.FileDate = ThumbsShell_FileDate(file);
    t.FileSize = int32_t(QFileInfo(file).size());
    // Size and date go into the key, so both are filled in first. A changed file thereby gets
    // another key and no longer finds its old record.
    t.Key = ThumbsBrowser_CacheKey(file, t.FileSize, t.FileDate);
  }

  CacheRecordStatus Look(const TThumbEx& t, TThumbsBrowser* b = nullptr) {
    // The loader is never started: the lookup runs in the calling thread. A hit also leaves the
    // cache table on the record found, which the tests use to edit or read it next.
    TThumbsLoader loader;
    loader.SetBrowser(b ? b : Browser.get());
    int64_t rec = 0;
    return loader.LookUpCache(t, rec);
  }

  QString DbFile() const { return Tmp.File(QLatin1String(TnxDatabase::DatabaseFileName)); }

  // Declared before Browser, so it is destroyed after it and the folder outlives the open
  // database.
  TempFolder Tmp;
  std::unique_ptr<TThumbsBrowser> Browser;
};

TEST_F(ThumbsCache, ActivationCreatesAnEmptyCurrentCache) {
  ASSERT_TRUE(Browser->CacheTable->Active());
  EXPECT_TRUE(QFileInfo::exists(DbFile()));
  EXPECT_EQ(Browser->CacheTable->RecordCount(), 0);
  EXPECT_EQ(Browser->CacheVersionState(), 2);
  EXPECT_EQ(Browser->Database->GetDataDictionary(QStringLiteral("Kg4_Thumbs")), TThumbsBrowser::BuildCacheDictionary());

  Browser->SetDBActive(false);
  EXPECT_FALSE(Browser->CacheTable->Active());
  // With the table closed, a write must do no harm and a lookup must report a missing record.
  auto t = ThumbFor(QStringLiteral("a.jpg"));
  t->WriteToCache(Browser->CacheTable.get(), true, false);
  EXPECT_EQ(Look(*t), crsMissing);

  const QString before = Browser->DBLocation();
  // A folder that does not exist is refused and the old location stays.
  Browser->SetDBLocation(Tmp.File(QStringLiteral("no such folder")));
  EXPECT_EQ(Browser->DBLocation(), before);
}

TEST_F(ThumbsCache, ThumbRoundTripAndLookupByKey) {
  // Quotes, semicolons and SQL words in the name and texts must come back unchanged, which shows
  // that they are handled as data and not as part of a statement.
  auto t = ThumbFor(QStringLiteral("it's \"odd\"; DROP TABLE Kg4_Thumbs;--.jpg"));
  t->ExifTitle = QStringLiteral("Title '; DELETE FROM x");
  t->ExifAuthor = QStringLiteral("O'Brien \"Jr\"");
  t->ExifComment = QStringLiteral("a;b;c");
  t->WriteToCache(Browser->CacheTable.get(), true, false);
  ASSERT_EQ(Browser->CacheTable->RecordCount(), 1);

  // A second browser on the same folder finds the record on disc.
  auto other = Open();
  EXPECT_EQ(other->CacheVersionState(), 2);
  TThumbsLoader loader;
  loader.SetBrowser(other.get());
  int64_t rec = -1;
  ASSERT_EQ(loader.LookUpCache(*t, rec), crsComplete);
  EXPECT_GT(rec, 0);
  TThumbEx read;
  // Only the name is set here, so the values checked below can come only from the record that
  // LookUpCache left current.
  read.SetFileName(t->FullName);
  ASSERT_TRUE(read.ReadFromCache(other->CacheTable.get()));
  EXPECT_EQ(read.Picture.Width(), 100);
  EXPECT_EQ(read.Picture.Height(), 75);
  // Three bytes per pixel, blue first: byte 3 * 50 in row 40 is the blue of pixel 50, 220 in the
  // colour ThumbFor paints. JPEG is lossy, hence the tolerance of 4.
  EXPECT_NEAR(read.Picture.ScanLine(40)[3 * 50], 220, 4);  // blue of a JPEG of one colour
  EXPECT_EQ(read.KeptWidth, 100u);
  EXPECT_EQ(read.PictureWidth, 400);
  EXPECT_EQ(read.PictureHeight, 300);
  EXPECT_EQ(read.Resolution, 300);
  EXPECT_EQ(read.ExifDate, EncodeDate(2009, 7, 14));
  EXPECT_EQ(read.ExifTitle, t->ExifTitle);
  EXPECT_EQ(read.ExifAuthor, t->ExifAuthor);
  EXPECT_EQ(read.ExifComment, t->ExifComment);
  EXPECT_EQ(other->CacheTable->FieldValue(QStringLiteral("FileName_Full")).toString(), t->FullName);
  EXPECT_EQ(other->CacheTable->FieldValue(QStringLiteral("Path")).toString(), Tmp.Path() + QStringLiteral("/"));

  // Keys compare without case.
  TThumbEx upper;
  upper.Key = t->Key.toUpper();
  EXPECT_EQ(Look(upper), crsComplete);
}

TEST_F(ThumbsCache, AChangedFileMissesItsRecord) {
  auto t = ThumbFor(QStringLiteral("b.jpg"));
  t->WriteToCache(Browser->CacheTable.get(), true, false);
  ASSERT_EQ(Look(*t), crsComplete);

  TThumbEx later;
  QFile f(t->FullName);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // Only the date changes here and the size stays 10 bytes, so the miss is due to the date alone.
  ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2011, 3, 4), QTime(5, 6, 7)), QFileDevice::FileModificationTime));
  f.close();
  Key(later, t->FullName);
  EXPECT_EQ(Look(later), crsMissing);

  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write("more");
  f.close();
  // The file has grown from 10 to 14 bytes, so the key is built again from the new size and date.
  Key(later, t->FullName);
  EXPECT_NE(later.Key, t->Key);
  EXPECT_EQ(Look(later), crsMissing);
}

TEST_F(ThumbsCache, LookupStatuses) {
  auto t = ThumbFor(QStringLiteral("c.jpg"));
  t->WriteToCache(Browser->CacheTable.get(), true, false);
  TnxTable& table = *Browser->CacheTable;

  t->SetBufferSize(150);  // made for 100: smaller
  EXPECT_EQ(Look(*t), crsSmaller);
  // A record made for 100 also serves a request for 60: only a request for more than was stored
  // counts as smaller.
  t->SetBufferSize(60);
  EXPECT_EQ(Look(*t), crsComplete);

  ASSERT_EQ(Look(*t), crsComplete);
  table.Edit();
  // A negative EXIF date marks the record as incomplete, although its thumbnail is there.
  table.SetFieldValue(QStringLiteral("ExifFileDate"), -1.0);
  table.Post();
  EXPECT_EQ(Look(*t), crsIncomplete);
  // An incomplete record is updated without its picture; its EXIF date becomes 0.0 or later.
  t->ExifDate = -2.0;
  // Updates the record that Look found. The thumb's -2.0 is stored as 0.0; a negative date would
  // make the record incomplete again at every lookup.
  t->WriteToCache(&table, false, true);
  EXPECT_EQ(Look(*t), crsComplete);
  EXPECT_EQ(table.FieldValue(QStringLiteral("ExifFileDate")).toDouble(), 0.0);
  EXPECT_FALSE(table.FieldIsNull(QStringLiteral("Thumb")));

  table.Edit();
  // An empty QVariant stores null, and a record without the picture's height is incomplete too.
  table.SetFieldValue(QStringLiteral("Picture_Height"), QVariant());
  table.Post();
  EXPECT_EQ(Look(*t), crsIncomplete);

  // A thumb without a key matches no record.
  TThumbEx none;
  EXPECT_EQ(Look(none), crsMissing);
}

TEST_F(ThumbsCache, KeyLengthLimits) {
  auto t = ThumbFor(QStringLiteral("d.jpg"));
  t->Key = QString(254, QLatin1Char('k'));
  t->WriteToCache(Browser->CacheTable.get(), true, false);
  EXPECT_EQ(Look(*t), crsComplete);
  // No record with this key was written, yet the answer is not crsMissing: the length is judged
  // first. 254 characters is the longest key that can be looked up.
  t->Key = QString(255, QLatin1Char('k'));
  EXPECT_EQ(Look(*t), crsKeyTooLong);
  // Longer than the key field: the record is dropped, the table stays usable.
  t->Key = QString(300, QLatin1Char('k'));
  t->WriteToCache(Browser->CacheTable.get(), true, false);
  EXPECT_EQ(Browser->CacheTable->State(), dsBrowse);
  // Only the record with the 254-character key is left.
  EXPECT_EQ(Browser->CacheTable->RecordCount(), 1);
}

TEST_F(ThumbsCache, PurgeDeletesBySourceAndFolder) {
  // The flags narrow what is deleted: neither deletes everything, missing only records whose file
  // is gone, browsed only those from folders in FolderList. Both together delete just b, which is
  // gone and was browsed, so a, c and d stay.
  struct Case {
    bool missing, browsed;
    const char* kept;
  } const cases[] = {
      {false, false, ""}, {true, false, "ad"}, {false, true, "cd"}, {true, true, "acd"}};
  QDir(Tmp.Path()).mkdir(QStringLiteral("other"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kept));
    // Empties the table of what the previous case kept.
    Browser->PurgeCache(false, false);
    ASSERT_EQ(Browser->CacheTable->RecordCount(), 0);
    // a: present, browsed folder; b: gone, browsed; c: gone, other folder; d: present, other.
    std::map<QString, char> byName;
    for (const auto& [n, letter] : {std::pair{"a.jpg", 'a'}, {"b.jpg", 'b'}, {"other/c.jpg", 'c'}, {"other/d.jpg", 'd'}}) {
      auto t = ThumbFor(QLatin1String(n));
      t->WriteToCache(Browser->CacheTable.get(), true, false);
      byName[t->FullName] = letter;
    }
    // The files go only after their records are written, since ThumbFor creates them anew in each
    // case.
    QFile::remove(Tmp.File(QStringLiteral("b.jpg")));
    QFile::remove(Tmp.File(QStringLiteral("other/c.jpg")));
    Browser->FolderList.Clear();
    // The sub-folder "other" is not listed and does not count as browsed, so c and d survive a
    // purge of browsed folders.
    Browser->FolderList.Add(Tmp.Path() + QStringLiteral("/"));
    Browser->PurgeCache(c.missing, c.browsed);
    std::string kept;
    // Reads on from where PurgeCache leaves the table, which has to be the first record. An
    // unknown file name would add a zero character and fail the comparison.
    for (TnxTable& tb = *Browser->CacheTable; !tb.Eof(); tb.Next())
      kept += byName[tb.FieldValue(QStringLiteral("FileName_Full")).toString()];
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, c.kept);
  }
}

TEST_F(ThumbsCache, VersionStateFollowsTheDictionaryRecord) {
  auto t = ThumbFor(QStringLiteral("e.jpg"));
  t->WriteToCache(Browser->CacheTable.get(), true, false);
  TnxTable& dict = *Browser->DictTable;
  // Changes the version in the dictionary record while the table itself stays as it is. The
  // default kind is the one the browser accepts as its own.
  auto setVersion = [&](const QVariant& v, const char* kind = "TThumbBrowser DB") {
    dict.First();
    dict.Edit();
    dict.SetFieldValue(QStringLiteral("DBVersion"), v);
    dict.SetFieldValue(QStringLiteral("DBKind"), QLatin1String(kind));
    dict.Post();
  };
  // Versions are compared with a tolerance: 0.0000005 off still counts as current (2), 0.00001 off
  // asks for an upgrade (1).
  setVersion(2.0000005);
  EXPECT_EQ(Browser->CacheVersionState(), 2);
  setVersion(2.00001);
  EXPECT_EQ(Browser->CacheVersionState(), 1);

  // Upgrading a table of the current layout rewrites the dictionary record and keeps the records.
  Browser->SetDBActive(false);
  Browser->SetDBActive(true);
  EXPECT_EQ(Browser->CacheVersionState(), 2);
  EXPECT_EQ(dict.FieldValue(QStringLiteral("DBVersion")).toDouble(), 2.0);
  EXPECT_EQ(Look(*t), crsComplete);

  // A foreign maker: the cache is made anew and the old thumbnails are gone.
  setVersion(2.0, "Somebody else");
  // The version is right here, so the kind alone makes the state 0.
  EXPECT_EQ(Browser->CacheVersionState(), 0);
  Browser->SetDBActive(false);
  Browser->SetDBActive(true);
  EXPECT_EQ(Browser->CacheTable->RecordCount(), 0);
}

TEST_F(ThumbsCache, UpgradeMapsFieldsByName) {
  // An older layout: no comment field, an extra field, and one record.
  TnxDataDictionary old = TThumbsBrowser::BuildCacheDictionary();
  old.Fields.erase(old.Fields.begin() + old.FieldIndex(QStringLiteral("ExifXPComments")));
  old.AddField(QStringLiteral("Obsolete"), nxtInt32);
  Browser->SetDBActive(false);
  // Takes the place of the table that SetUp made under this name, which is why the cache is closed
  // first.
  Browser->Database->CreateTable(QStringLiteral("Kg4_Thumbs"), old);
  InsertRaw(*Browser->Database, QStringLiteral("Kg4_Thumbs"),
            {{QStringLiteral("IDString"), QStringLiteral("old key")}, {QStringLiteral("ThumbSize"), 100},
             {QStringLiteral("Obsolete"), 7}});
  // Without the older version number the next activation would take the table for current and
  // leave its layout alone.
  Browser->DictTable->First();
  Browser->DictTable->Edit();
  Browser->DictTable->SetFieldValue(QStringLiteral("DBVersion"), 1.0);
  Browser->DictTable->Post();

  Browser->SetDBActive(true);
  ASSERT_TRUE(Browser->CacheTable->Active());
  EXPECT_EQ(Browser->Database->GetDataDictionary(QStringLiteral("Kg4_Thumbs")), TThumbsBrowser::BuildCacheDictionary());
  EXPECT_EQ(Browser->CacheVersionState(), 2);
  // The last argument makes the search ignore case, so "OLD KEY" finds "old key". The record was
  // carried over, not made anew.
  ASSERT_TRUE(Browser->CacheTable->Locate(QStringLiteral("IDString"), QStringLiteral("OLD KEY"), true));
  EXPECT_EQ(Browser->CacheTable->FieldValue(QStringLiteral("ThumbSize")).toInt(), 100);
  EXPECT_TRUE(Browser->CacheTable->FieldIsNull(QStringLiteral("ExifXPComments")));
}

TEST_F(ThumbsCache, CacheTableWithoutDictionaryIsMadeAnew) {
  Browser.reset();
  auto b = std::make_unique<TThumbsBrowser>();
  b->SetDBLocation(Tmp.Path());
  b->Database->Open();
  b->Database->CreateTable(QStringLiteral("TBthumbs"), TThumbsBrowser::BuildCacheDictionary());
  // This record serves as a marker: a count of 0 after activation proves that the table was
  // replaced and not adopted.
  InsertRaw(*b->Database, QStringLiteral("TBthumbs"), {{QStringLiteral("IDString"), QStringLiteral("k")}});
  EXPECT_EQ(b->CacheVersionState(), 0);
  b->SetDBActive(true);
  ASSERT_TRUE(b->CacheTable->Active());
  EXPECT_EQ(b->CacheTable->RecordCount(), 0);
  EXPECT_EQ(b->CacheVersionState(), 2);
}

TEST_F(ThumbsCache, ForeignFileIsSetAsideAndReplaced) {
  // The database is let go before its file is overwritten.
  Browser.reset();
  QFile f(DbFile());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray("This is not a database at all, just some text.\n").repeated(200));
  f.close();
  Browser = Open();
  ASSERT_TRUE(Browser->CacheTable->Active());
  EXPECT_TRUE(QFileInfo::exists(DbFile() + QStringLiteral(".damaged")));
  auto t = ThumbFor(QStringLiteral("f.jpg"));
  t->WriteToCache(Browser->CacheTable.get(), true, false);
  EXPECT_EQ(Look(*t), crsComplete);
}

TEST_F(ThumbsCache, DamagedPagesAreRecovered) {
  // Forty records make the file large enough for the size check below, so that there is plenty to
  // damage after the first 4096 bytes.
  for (int i = 0; i < 40; ++i) ThumbFor(QStringLiteral("g%1.jpg").arg(i))->WriteToCache(Browser->CacheTable.get(), true, false);
  Browser.reset();
  QFile f(DbFile());
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  const qint64 size = f.size();
  ASSERT_GT(size, 3 * 4096);
  // The first 4096 bytes stay intact and the length does not change. The file still begins like a
  // database, unlike in the test before, and the damage shows only when later parts are read.
  f.seek(4096);
  f.write(QByteArray(int(size - 4096), char(0xA5)));
  f.close();

  Browser = Open();
  auto t = ThumbFor(QStringLiteral("h.jpg"));
  // Whatever part of the file the damage is first met in, the cache ends usable and empty of it.
  t->WriteToCache(Browser->CacheTable.get(), true, false);
  // If the damage was met only during the write or the lookup, that record may be lost. Closing
  // and opening the cache once more must then give a working one.
  if (Look(*t) != crsComplete) {
    Browser->SetDBActive(false);
    Browser->SetDBActive(true);
    t->WriteToCache(Browser->CacheTable.get(), true, false);
  }
  EXPECT_EQ(Look(*t), crsComplete);
  EXPECT_TRUE(QFileInfo::exists(DbFile() + QStringLiteral(".damaged")));
}

TEST_F(ThumbsCache, WorkerThreadUsesItsOwnConnection) {
  auto t = ThumbFor(QStringLiteral("i.jpg"));
  t->WriteToCache(Browser->CacheTable.get(), true, false);
  // Both results start as failures, so a worker that did nothing would not pass.
  CacheRecordStatus status = crsMissing;
  TThumbEx read;
  bool ok = false;
  std::thread worker([&] {
    // Lookup and read stay in one thread, as the read depends on the record the lookup found. The
    // thread gives back its own connection before it ends.
    status = Look(*t);
    ok = read.ReadFromCache(Browser->CacheTable.get());
    Browser->Database->ReleaseThreadConnection();
  });
  // The results are plain variables without a lock, so they may be read only after the join.
  worker.join();
  EXPECT_EQ(status, crsComplete);
  EXPECT_TRUE(ok);
  EXPECT_EQ(read.PictureWidth, 400);
}

}  // namespace

// The browser's thumbnail cache: creating, opening, upgrading and purging its tables.
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cmath>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Comps/ThumbsCacheDB.h"
#include "platform/vcl/FileRoad.h"

namespace {

// Both tables follow FDBTableName: a cache table named Thumbs has its version record in
// Thumbs_Dict.
QString DictTableName(const QString& tableName) { return tableName + QStringLiteral("_Dict"); }

}  // namespace

// An empty path, or one that is no existing folder, is ignored and the old location stays.
// Database takes its folder only when it is constructed, so a new location means building the
// cache objects again; while Loading is set the value is just stored.
void TThumbsBrowser::SetDBLocation(const QString& Value) {
  if (Value.isEmpty() || !QFileInfo(Value).isDir()) return;
  FDBLocation = Value;
  if (Loading) return;
  StopLoading();
  FreeCacheObjects();
  CreateCacheObjects();
}

void TThumbsBrowser::SetDBTableName(const QString& Value) {
  FDBTableName = Value;
  if (!Loading) ApplyCacheActive();
}

void TThumbsBrowser::SetDBActive(bool Value) {
  if (Value == FDBActive) return;
  FDBActive = Value;
  if (!Loading) ApplyCacheActive();
}

// The table layout this program expects. CreateCacheTable builds from it and UpgradeCacheTable
// compares the stored layout with it. A table whose stored version matches is opened without that
// comparison, so a change here reaches existing caches only when ThumbsCache_DBVersion changes
// too.
TnxDataDictionary TThumbsBrowser::BuildCacheDictionary() {
  TnxDataDictionary d;
  d.AddField(QStringLiteral("Rec"), nxtAutoInc, 0, true);
  d.AddField(QStringLiteral("DBKind"), nxtNullString, 50);
  d.AddField(QStringLiteral("DBVersion"), nxtDouble);
  d.AddField(QStringLiteral("IDString"), nxtNullString, 800);
  d.AddField(QStringLiteral("Path"), nxtBlob);
  d.AddField(QStringLiteral("FileName_Full"), nxtBlob);
  d.AddField(QStringLiteral("FileDate"), nxtDateTime);
  d.AddField(QStringLiteral("ExifFileDate"), nxtDateTime);
  d.AddField(QStringLiteral("ExifXPTitle"), nxtNullString, 80);
  d.AddField(QStringLiteral("ExifXPAuthor"), nxtNullString, 50);
  d.AddField(QStringLiteral("ExifXPComments"), nxtNullString, 100);
  d.AddField(QStringLiteral("FileSize"), nxtInt32);
  d.AddField(QStringLiteral("Picture_Res"), nxtInt32);
  d.AddField(QStringLiteral("Picture_Width"), nxtInt32);
  d.AddField(QStringLiteral("Picture_Height"), nxtInt32);
  d.AddField(QStringLiteral("ThumbSize"), nxtInt32);
  d.AddField(QStringLiteral("Thumb"), nxtBlob);
  // Lookups ignore letter case, so the index does too.
  d.Indexes.push_back({QStringLiteral("IX_IDString"), QStringLiteral("IDString"), true});
  d.BlockSize = 8192;
  return d;
}

void TThumbsBrowser::CreateCacheObjects() {
  // Session, Database and the tables are built on raw pointers to one another, so the old ones go
  // in reverse order of their making.
  CacheTable.reset();
  DictTable.reset();
  Database.reset();
  Session.reset();
  // Must be read before the next line fills Engine. An engine that was already there is used but
  // not owned, and FreeCacheObjects then leaves it alive.
  EngineOwned = !Engine;
  if (!Engine) Engine = std::make_unique<TnxServerEngine>();
  Session = std::make_unique<TnxSession>(Engine.get());
  Database = std::make_unique<TnxDatabase>(Session.get(), FDBLocation);
  CacheTable = std::make_unique<TnxTable>();
  DictTable = std::make_unique<TnxTable>();
}

void TThumbsBrowser::FreeCacheObjects() {
  // The loader reads the cache table from its own thread: it ends before the table goes.
  StopLoading();
  if (CacheTable) CacheTable->Close();
  if (DictTable) DictTable->Close();
  DictTable.reset();
  CacheTable.reset();
  Database.reset();
  Session.reset();
  if (EngineOwned) {
    Engine.reset();
    EngineOwned = false;
  }
}

// The cache starts again empty after this. Both tables are closed first so that neither is still
// open on the file that is set aside.
void TThumbsBrowser::RebuildDamagedCache() {
  if (CacheTable) CacheTable->Close();
  if (DictTable) DictTable->Close();
  Database->Open();  // sets the damaged file aside
  CreateCacheTable();
}

// Brings the cache table in line with the active flag, the table name and the stored version.
// Without a Database it does nothing, so the setters may run before the cache objects exist.
// Loading stops first, because the loader reads the table that is closed or replaced here.
void TThumbsBrowser::ApplyCacheActive() {
  if (!Database) return;
  StopLoading();
  if (!FDBActive) {
    CloseCacheTable();
    return;
  }
  try {
    switch (CacheVersionState()) {
      case 0: CreateCacheTable(); break;
      case 1: UpgradeCacheTable(); break;
      default: OpenCacheTable(); break;
    }
  } catch (const ENxError&) {
    // Only a damaged database is answered with a rebuild; other errors reach the caller and the
    // stored thumbs are kept.
    if (!Database->Damaged()) throw;
    RebuildDamagedCache();
  }
}

// Returns 0 when the cache must be created, 1 when it must be upgraded and 2 when it can be opened
// as it is. A missing file or table, an empty dictionary table and a foreign DBKind all give 0.
int32_t TThumbsBrowser::CacheVersionState() {
  if (!Database || !DictTable) return 0;
  if (!FileRoad_Exists(Database->FilePath())) return 0;
  try {
    Database->Open();
    if (!Database->TableExists(FDBTableName) || !Database->TableExists(DictTableName(FDBTableName))) return 0;
    if (!DictTable->Active()) OpenDictTable();
    DictTable->First();
    if (DictTable->Eof()) return 0;
    if (DictTable->FieldValue(QStringLiteral("DBKind")).toString() != QLatin1String(ThumbsCache_DBKind)) return 0;
    const double version = DictTable->FieldValue(QStringLiteral("DBVersion")).toDouble();
    // The version is a double, so it is compared with a tolerance: a difference of 0.0000001 still
    // gives 2, one of 0.01 gives 1. A stored version higher than the current one also gives 1.
    return std::fabs(version - ThumbsCache_DBVersion) <= 1e-6 ? 2 : 1;
  } catch (const EKavroError&) {
    return 0;
  }
}

void TThumbsBrowser::CreateCacheTable() {
  CloseCacheTable();
  CacheTable->Database = Database.get();
  Database->Open();
  CacheTable->TableName = FDBTableName;
  Database->CreateTable(FDBTableName, BuildCacheDictionary());
  CacheTable->Open();
  // Comes last because WriteDictRecord reads the layout of the cache table back from the database,
  // so that table must exist by then.
  CreateDictTable();
}

void TThumbsBrowser::CreateDictTable() {
  DictTable->Close();
  DictTable->Database = Database.get();
  if (!Database->Active()) Database->Open();
  DictTable->TableName = DictTableName(FDBTableName);
  TnxDataDictionary defs;
  defs.AddField(QStringLiteral("DBKind"), nxtNullString, 30);
  defs.AddField(QStringLiteral("DBVersion"), nxtDouble);
  defs.AddField(QStringLiteral("Dictionary"), nxtBlob);
  DictTable->FieldDefs = defs;
  DictTable->CreateTable();
  DictTable->Open();
  WriteDictRecord(true);
}

// Insert adds the record of a new dictionary table. Otherwise the record DictTable stands on is
// edited; on an upgrade that is the first one, where CacheVersionState left it.
void TThumbsBrowser::WriteDictRecord(bool Insert) {
  if (!Database || !CacheTable || !DictTable) return;
  const QByteArray stream = Database->GetDataDictionary(FDBTableName).WriteToStream(20000);
  try {
    if (!DictTable->Active()) DictTable->Open();
    if (Insert) DictTable->Insert();
    else DictTable->Edit();
    DictTable->SetFieldValue(QStringLiteral("Dictionary"), stream);
    DictTable->SetFieldValue(QStringLiteral("DBKind"), QString::fromLatin1(ThumbsCache_DBKind));
    DictTable->SetFieldValue(QStringLiteral("DBVersion"), ThumbsCache_DBVersion);
    DictTable->Post();
  } catch (...) {
    // Drops the half-filled record, so the table does not stay in insert or edit mode when the
    // error goes on to the caller.
    DictTable->Cancel();
    throw;
  }
}

void TThumbsBrowser::UpgradeCacheTable() {
  if (!Database || !CacheTable || !DictTable) return;
  CloseCacheTable();
  CacheTable->Database = Database.get();
  if (!Database->Active()) Database->Open();
  CacheTable->TableName = FDBTableName;
  TnxDataDictionary stored;
  // A dictionary that cannot be read leaves the cache closed: the browser works without it.
  if (Database->GetDataDictionaryEx(FDBTableName, stored) != 0) return;
  const TnxDataDictionary current = BuildCacheDictionary();
  if (!(stored == current)) Database->RestructureTable(FDBTableName, current);
  // The new version is written only after the restructuring. If that throws, the old version stays
  // on record and the next activation tries the upgrade again.
  WriteDictRecord(false);
  CacheTable->Open();
}

void TThumbsBrowser::OpenCacheTable() {
  CloseCacheTable();
  CacheTable->Database = Database.get();
  Database->Open();
  CacheTable->TableName = FDBTableName;
  CacheTable->Open();
}

void TThumbsBrowser::CloseCacheTable() {
  if (CacheTable && CacheTable->Active()) CacheTable->Close();
}

void TThumbsBrowser::OpenDictTable() {
  DictTable->Close();
  DictTable->Database = Database.get();
  if (!Database->Active()) Database->Open();
  DictTable->TableName = DictTableName(FDBTableName);
  DictTable->Open();
}

// The two flags narrow the purge together. MissingFiles alone removes records whose file is gone,
// BrowsedFolders alone removes those for which IsBrowsedFolder holds, and both remove only records
// that meet both conditions. With neither set, every record goes.
void TThumbsBrowser::PurgeCache(bool MissingFiles, bool BrowsedFolders) {
  if (!Database || !CacheTable || !CacheTable->Active()) return;
  StopLoading();
  try {
    // One transaction: a purge of thousands of records must not wait for the disc per record.
    Database->StartTransaction();
    try {
      CacheTable->First();
      while (!CacheTable->Eof()) {
        const QString name = CacheTable->FieldValue(QStringLiteral("FileName_Full")).toString();
        bool remove = true;
        if (MissingFiles) remove = !QFileInfo(name).isFile();
        if (BrowsedFolders) remove = remove && IsBrowsedFolder(name);
        // The loop counts on Delete leaving the table on the following record; a Next after it
        // would skip one unchecked.
        if (remove) CacheTable->Delete();
        else CacheTable->Next();
      }
      Database->Commit();
    } catch (...) {
      // Undoes the deletions made so far, so a failed purge does not leave the cache half emptied.
      Database->Rollback();
      throw;
    }
    CacheTable->First();
  } catch (const ENxError&) {
    if (!Database->Damaged()) throw;
    RebuildDamagedCache();
  }
}

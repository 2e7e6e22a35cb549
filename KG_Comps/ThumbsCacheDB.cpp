/*
 * Keeps tables in one SQLite file and gives access to them record by record, with their field
 * definitions stored as text in a catalog table. TnxDatabase holds one connection per thread, and
 * TStatement runs the SQL and turns failures into ENxError. An error that shows corruption also
 * marks the database as damaged, and the next Open sets the file aside and starts a new one.
 * TnxTable needs an open database; it loads its dictionary on Open and holds only the rowid and
 * values of its current record, so each move is a new query. Changes go through Insert or Edit,
 * then SetFieldValue, then Post or Cancel.
 */
#include "KG_Comps/ThumbsCacheDB.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QStringList>

#include <sqlite3.h>

#include <limits>

#include "platform/vcl/FileRoad.h"

namespace {

// The engine's own catalog: the dictionary of every table it created.
constexpr const char* CatalogTable = "nx_Catalog";
// Indexes refer to this collation by name, so it has to be registered on each connection that uses
// them, and Locate must name the same one to profit from such an index.
constexpr const char* NoCaseCollation = "KG_NOCASE";

QString Quoted(const QString& identifier) {
  QString q = identifier;
  // An embedded quote is doubled, so a"b becomes "a""b" and cannot end the identifier early.
  q.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

// Letter case folded as the program compares names, not only ASCII.
int CompareNoCase(void*, int n1, const void* a, int n2, const void* b) {
  // SQLite passes lengths in bytes, and each UTF-16 unit takes two.
  const QStringView va(static_cast<const QChar*>(a), n1 / 2);
  const QStringView vb(static_cast<const QChar*>(b), n2 / 2);
  return va.compare(vb, Qt::CaseInsensitive);
}

QString ColumnType(const TnxFieldDescriptor& f) {
  switch (f.Type) {
    // Such a column is SQLite's rowid under another name. A NULL bound to it on insert gets the
    // next number, which is what Post relies on for a field left unset.
    case nxtAutoInc: return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case nxtNullString: return QStringLiteral("TEXT");
    case nxtDouble:
    case nxtDateTime: return QStringLiteral("REAL");
    case nxtInt32: return QStringLiteral("INTEGER");
    case nxtBlob: return QStringLiteral("BLOB");
  }
  return QStringLiteral("BLOB");
}

// One prepared statement, finalised on every path.
class TStatement {
 public:
  // The connection is that of the constructing thread and stays with the statement. When preparing
  // fails the exception leaves the constructor and the destructor does not run, but SQLite has
  // then left S null, so nothing leaks.
  TStatement(TnxDatabase& database, const QString& sql) : Db(database), Conn(database.Connection()) {
    const QByteArray text = sql.toUtf8();
    Db.Check(sqlite3_prepare_v2(Conn, text.constData(), int(text.size()), &S, nullptr), Conn, "prepare");
  }
  ~TStatement() { sqlite3_finalize(S); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  // Binds by the variant's own type, not by the column's. Indexes start at 1.
  void Bind(int index, const QVariant& v) {
    int rc = SQLITE_OK;
    if (v.isNull()) {
      rc = sqlite3_bind_null(S, index);
    } else {
      switch (v.typeId()) {
        case QMetaType::QByteArray: {
          const QByteArray b = v.toByteArray();
          // An empty array is stored as a blob of length zero, which stays distinct from NULL.
          rc = b.isEmpty() ? sqlite3_bind_zeroblob(S, index, 0)
                           : sqlite3_bind_blob64(S, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
          break;
        }
        case QMetaType::Double:
        case QMetaType::Float: rc = sqlite3_bind_double(S, index, v.toDouble()); break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Bool: rc = sqlite3_bind_int64(S, index, v.toLongLong()); break;
        // Strings, and types not listed above, are stored as their text. SQLITE_TRANSIENT makes
        // SQLite copy the bytes, as t is gone before the statement runs.
        default: {
          const QByteArray t = v.toString().toUtf8();
          rc = sqlite3_bind_text64(S, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
      }
    }
    Db.Check(rc, Conn, "bind");
  }
  // True while there is a row.
  bool Step() {
    const int rc = sqlite3_step(S);
    if (rc == SQLITE_ROW) return true;
    // The end of the rows passes the check and gives false; real failures throw, so false never
    // hides an error.
    Db.Check(rc, Conn, "step");
    return false;
  }
  // The type follows what is stored in the row, not the declared field type. Integers come back as
  // 64-bit values and NULL as an invalid variant. Indexes start at 0 here, unlike in Bind.
  QVariant Column(int index) const {
    switch (sqlite3_column_type(S, index)) {
      case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(S, index)));
      case SQLITE_FLOAT: return QVariant(sqlite3_column_double(S, index));
      case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(S, index)),
                                          sqlite3_column_bytes(S, index)));
      case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(S, index);
        // SQLite returns a null pointer for a blob of length zero.
        return QVariant(QByteArray(static_cast<const char*>(p), p ? sqlite3_column_bytes(S, index) : 0));
      }
      default: return QVariant();
    }
  }
  sqlite3* Connection() const { return Conn; }

 private:
  TnxDatabase& Db;
  sqlite3* Conn;
  sqlite3_stmt* S = nullptr;
};

void Exec(TnxDatabase& db, const QString& sql) {
  TStatement s(db, sql);
  // Rows are read and dropped, since a statement takes full effect only once it has been stepped
  // to its end.
  while (s.Step()) {
  }
}

// A write transaction, rolled back unless committed.
class TTransaction {
 public:
  explicit TTransaction(TnxDatabase& database) : Db(database) { Db.StartTransaction(); }
  ~TTransaction() {
    // Also covers a commit that failed, because Done is set only after Db.Commit has returned.
    if (!Done) Db.Rollback();
  }
  void Commit() {
    Db.Commit();
    Done = true;
  }

 private:
  TnxDatabase& Db;
  bool Done = false;
};

void CreateIndexes(TnxDatabase& db, const QString& table, const TnxDataDictionary& dict) {
  // Index names are shared by the whole database, so the table's name is put in front: index ix of
  // table T is called "T.ix".
  for (const TnxIndexDescriptor& ix : dict.Indexes)
    Exec(db, QStringLiteral("CREATE INDEX %1 ON %2 (%3%4)")
                 .arg(Quoted(table + QLatin1Char('.') + ix.Name), Quoted(table), Quoted(ix.Field),
                      ix.IgnoreCase ? QStringLiteral(" COLLATE ") + QLatin1String(NoCaseCollation) : QString()));
}

void CreateTableSql(TnxDatabase& db, const QString& table, const TnxDataDictionary& dict) {
  QStringList cols;
  // Only name and type reach the SQL. Size and Required live in the dictionary alone, and SQLite
  // does not enforce them.
  for (const TnxFieldDescriptor& f : dict.Fields) cols << Quoted(f.Name) + QLatin1Char(' ') + ColumnType(f);
  Exec(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(Quoted(table), cols.join(QStringLiteral(", "))));
}

// The table name is the catalog's primary key, so replacing keeps one row per table. Both callers
// run this inside their transaction, so table and dictionary change together or not at all.
void WriteCatalog(TnxDatabase& db, const QString& table, const TnxDataDictionary& dict) {
  TStatement s(db, QStringLiteral("INSERT OR REPLACE INTO %1 (TableName, Dictionary) VALUES (?1, ?2)")
                       .arg(QLatin1String(CatalogTable)));
  s.Bind(1, table);
  s.Bind(2, dict.WriteToStream());
  s.Step();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void TnxDataDictionary::AddField(const QString& name, TnxFieldType type, int32_t size, bool required) {
  Fields.push_back({name, type, size, required});
}

int32_t TnxDataDictionary::FieldIndex(const QString& name) const {
  for (size_t i = 0; i < Fields.size(); ++i)
    if (QString::compare(Fields[i].Name, name, Qt::CaseInsensitive) == 0) return int32_t(i);
  return -1;
}

// One line per item with tab-separated parts. A tab inside a field name would give its line more
// than five parts, and ReadFromStream would refuse the whole dictionary.
QByteArray TnxDataDictionary::WriteToStream(int32_t StreamVersion) const {
  QStringList lines;
  lines << QStringLiteral("NXDICT\t%1").arg(StreamVersion) << QStringLiteral("BLOCK\t%1").arg(BlockSize);
  for (const TnxFieldDescriptor& f : Fields)
    lines << QStringLiteral("FIELD\t%1\t%2\t%3\t%4").arg(f.Name).arg(int(f.Type)).arg(f.Size).arg(int(f.Required));
  for (const TnxIndexDescriptor& ix : Indexes)
    lines << QStringLiteral("INDEX\t%1\t%2\t%3").arg(ix.Name, ix.Field).arg(int(ix.IgnoreCase));
  return lines.join(QLatin1Char('\n')).toUtf8();
}

bool TnxDataDictionary::ReadFromStream(const QByteArray& bytes, TnxDataDictionary& out) {
  const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
  // Only the tag is tested; the version number after it is not looked at.
  if (lines.isEmpty() || !lines[0].startsWith(QLatin1String("NXDICT\t"))) return false;
  // Built aside and copied at the end, so a failure leaves out untouched.
  TnxDataDictionary d;
  for (int i = 1; i < lines.size(); ++i) {
    const QStringList p = lines[i].split(QLatin1Char('\t'));
    bool ok1 = false, ok2 = false, ok3 = false;
    if (p[0] == QLatin1String("BLOCK") && p.size() == 2) {
      d.BlockSize = p[1].toInt(&ok1);
      if (!ok1) return false;
    } else if (p[0] == QLatin1String("FIELD") && p.size() == 5) {
      const int type = p[2].toInt(&ok1);
      const int size = p[3].toInt(&ok2);
      const int req = p[4].toInt(&ok3);
      // Types are checked against the enumeration's ends, so a new type outside
      // nxtAutoInc..nxtInt32 would be refused until this test is widened.
      if (!ok1 || !ok2 || !ok3 || type < nxtAutoInc || type > nxtInt32 || p[1].isEmpty()) return false;
      d.AddField(p[1], TnxFieldType(type), size, req != 0);
    } else if (p[0] == QLatin1String("INDEX") && p.size() == 4) {
      const int ic = p[3].toInt(&ok1);
      if (!ok1 || p[2].isEmpty()) return false;
      d.Indexes.push_back({p[1], p[2], ic != 0});
    } else {
      // An unknown tag or a wrong number of parts makes the whole text unreadable rather than
      // being skipped.
      return false;
    }
  }
  out = d;
  return true;
}

// ---------------------------------------------------------------------------------------------
TnxDatabase::TnxDatabase(TnxSession* session, const QString& aliasPath) : Session(session), FAliasPath(aliasPath) {}

TnxDatabase::~TnxDatabase() { CloseAllConnections(); }

QString TnxDatabase::FilePath() const { return QDir(FAliasPath).filePath(QLatin1String(DatabaseFileName)); }

// Returns the calling thread's connection, opening it on first use. The lock guards the map, which
// all threads share.
sqlite3* TnxDatabase::Connection() {
  std::lock_guard<std::mutex> lock(FLock);
  const auto id = std::this_thread::get_id();
  if (auto it = FConnections.find(id); it != FConnections.end()) return it->second;
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(FilePath().toUtf8().constData(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still return a handle. It carries the message and has to be closed, so the
    // text is copied first.
    const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close(db);
    throw ENxError(QStringLiteral("Cannot open the thumbnail cache \"%1\": %2").arg(FilePath(), why));
  }
  // Waits up to five seconds for a lock held by another connection instead of failing at once.
  sqlite3_busy_timeout(db, 5000);
  // Collations belong to a connection, not to the file, so each new one needs this registration.
  sqlite3_create_collation_v2(db, NoCaseCollation, SQLITE_UTF16, nullptr, CompareNoCase, nullptr);
  FConnections[id] = db;
  return db;
}

void TnxDatabase::ReleaseThreadConnection() {
  std::lock_guard<std::mutex> lock(FLock);
  const auto it = FConnections.find(std::this_thread::get_id());
  if (it == FConnections.end()) return;
  // The v2 form accepts statements that are not finalised yet and frees the connection when the
  // last of them is.
  sqlite3_close_v2(it->second);
  FConnections.erase(it);
}

// Closes the connections of all threads, not just the caller's. Pointers obtained from Connection
// earlier must not be used afterwards; the next call opens a new one.
void TnxDatabase::CloseAllConnections() {
  std::lock_guard<std::mutex> lock(FLock);
  for (auto& [id, db] : FConnections) sqlite3_close_v2(db);
  FConnections.clear();
}

void TnxDatabase::Check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
  // The low byte holds the primary code, so extended codes count too: 267 & 0xFF is 11,
  // SQLITE_CORRUPT.
  const int primary = rc & 0xFF;
  // Only notes the damage. The file is replaced at the next Open, not in the middle of the
  // caller's work.
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) FDamaged = true;
  const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
  throw ENxError(QStringLiteral("Thumbnail cache \"%1\": %2 failed: %3").arg(FilePath(), QLatin1String(what), why));
}

void TnxDatabase::RecoverDamagedFile(const QString& why) {
  qWarning("The thumbnail cache \"%s\" cannot be read (%s); it is set aside as \".damaged\" and made anew.",
           qUtf8Printable(FilePath()), qUtf8Printable(why));
  // The file must not be open while it is moved, which Windows would refuse.
  CloseAllConnections();
  const QString file = FilePath();
  const QString aside = file + QStringLiteral(".damaged");
  // One damaged copy is kept, the latest. If the move fails the file is deleted, so that a new one
  // can be made in either case.
  FileRoad_Remove(aside);
  if (!FileRoad_Move(file, aside, true)) FileRoad_Remove(file);
  // These side files belong to the old database; SQLite could try to apply them to the new one.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) FileRoad_Remove(file + QLatin1String(suffix));
  FDamaged = false;
  FActive = false;
}

void TnxDatabase::Open() {
  if (FActive && !FDamaged) return;
  if (FDamaged) RecoverDamagedFile(QStringLiteral("damage met earlier"));
  const QString createCatalog =
      QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (TableName TEXT PRIMARY KEY, Dictionary BLOB)")
          .arg(QLatin1String(CatalogTable));
  try {
    // Reading the schema is what fails first on a file that is not a database.
    Exec(*this, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    Exec(*this, createCatalog);
  } catch (const ENxError& e) {
    // Other failures, such as a locked file, pass to the caller and leave the file where it is.
    if (!FDamaged) throw;
    RecoverDamagedFile(e.Message);
    // A failure on the new file is not caught, and FActive then stays false.
    Exec(*this, createCatalog);
  }
  FActive = true;
}

void TnxDatabase::Close() {
  CloseAllConnections();
  // FDamaged is kept, so damage noted before closing is still dealt with at the next Open.
  FActive = false;
}

bool TnxDatabase::TableExists(const QString& name) {
  TStatement s(*this, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"));
  s.Bind(1, name);
  return s.Step();
}

// Replaces a table of the same name together with its rows. The transaction covers the drop too,
// so a failure at a later step brings the old table back.
void TnxDatabase::CreateTable(const QString& name, const TnxDataDictionary& dict) {
  if (dict.Fields.empty()) throw ENxError(QStringLiteral("Table \"%1\" has no fields").arg(name));
  TTransaction t(*this);
  Exec(*this, QStringLiteral("DROP TABLE IF EXISTS %1").arg(Quoted(name)));
  CreateTableSql(*this, name, dict);
  CreateIndexes(*this, name, dict);
  WriteCatalog(*this, name, dict);
  t.Commit();
}

// Takes the write lock at once, so a wait for another writer happens here and not halfway through
// the changes. SQLite does not nest BEGIN, so CreateTable and RestructureTable must not be called
// with a transaction open on the same thread.
void TnxDatabase::StartTransaction() { Exec(*this, QStringLiteral("BEGIN IMMEDIATE")); }

void TnxDatabase::Commit() { Exec(*this, QStringLiteral("COMMIT")); }

// Runs in a destructor, possibly while an exception is under way, so the result is ignored and
// nothing may escape.
void TnxDatabase::Rollback() {
  try {
    sqlite3_exec(Connection(), "ROLLBACK", nullptr, nullptr, nullptr);
  } catch (const ENxError&) {
  }
}

// Returns 0 when the dictionary was read, 1 when the table or its catalog row does not exist, 2
// when the stored text is unreadable and 3 on a database error, without raising ENxError.
int32_t TnxDatabase::GetDataDictionaryEx(const QString& name, TnxDataDictionary& dict) {
  try {
    if (!TableExists(name)) return 1;
    TStatement s(*this, QStringLiteral("SELECT Dictionary FROM %1 WHERE TableName = ?1").arg(QLatin1String(CatalogTable)));
    s.Bind(1, name);
    if (!s.Step()) return 1;
    return TnxDataDictionary::ReadFromStream(s.Column(0).toByteArray(), dict) ? 0 : 2;
  } catch (const ENxError&) {
    return 3;
  }
}

TnxDataDictionary TnxDatabase::GetDataDictionary(const QString& name) {
  TnxDataDictionary dict;
  if (GetDataDictionaryEx(name, dict) != 0)
    throw ENxError(QStringLiteral("Cannot read the data dictionary of table \"%1\"").arg(name));
  return dict;
}

// Builds a table with the new definition, copies the rows and renames it into place. A TnxTable
// open on it keeps the old dictionary until it is opened again.
void TnxDatabase::RestructureTable(const QString& name, const TnxDataDictionary& dict) {
  const TnxDataDictionary old = GetDataDictionary(name);
  QStringList common;
  // Only fields known to both definitions are copied. Going from A, B to B, C keeps B, drops A and
  // leaves C NULL.
  for (const TnxFieldDescriptor& f : dict.Fields)
    if (old.FieldIndex(f.Name) >= 0) common << Quoted(f.Name);
  const QString temp = name + QStringLiteral("__restructure");
  TTransaction t(*this);
  Exec(*this, QStringLiteral("DROP TABLE IF EXISTS %1").arg(Quoted(temp)));
  CreateTableSql(*this, temp, dict);
  if (!common.isEmpty()) {
    const QString cols = common.join(QStringLiteral(", "));
    // The same column list serves both sides, so values are matched by name whatever the order of
    // the fields.
    Exec(*this, QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(Quoted(temp), cols, Quoted(name)));
  }
  Exec(*this, QStringLiteral("DROP TABLE %1").arg(Quoted(name)));
  Exec(*this, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(Quoted(temp), Quoted(name)));
  // Comes after the drop, which removed the old indexes and so freed their names.
  CreateIndexes(*this, name, dict);
  WriteCatalog(*this, name, dict);
  t.Commit();
}

// ---------------------------------------------------------------------------------------------
QString TnxTable::QuotedName() const { return Quoted(TableName); }

// Looks in FDict, which Open fills, so field names are unknown before the first Open.
int32_t TnxTable::FieldIndexOrRaise(const QString& Field) const {
  const int32_t i = FDict.FieldIndex(Field);
  if (i < 0) throw ENxError(QStringLiteral("Field \"%1\" not found in table \"%2\"").arg(Field, TableName));
  return i;
}

void TnxTable::CreateTable() {
  if (!Database) throw ENxError(QStringLiteral("Table \"%1\" has no database").arg(TableName));
  Database->CreateTable(TableName, FieldDefs);
}

void TnxTable::Open() {
  if (!Database || !Database->Active())
    throw ENxError(QStringLiteral("Table \"%1\": the database is not open").arg(TableName));
  // Closing first means that a dictionary which cannot be read leaves the table closed and without
  // values.
  Close();
  FDict = Database->GetDataDictionary(TableName);
  FActive = true;
  First();
}

// Pending edits are dropped without being written. FDict stays as it was.
void TnxTable::Close() {
  FActive = false;
  FEof = true;
  FState = dsBrowse;
  FRowid = -1;
  FValues.clear();
}

// Loads the first record at or, if Strictly, after Rowid. With rowids 3, 5 and 9, Seek(5, false)
// loads 5, Seek(5, true) loads 9 and Seek(9, true) sets FEof.
void TnxTable::Seek(int64_t Rowid, bool Strictly) {
  QStringList cols;
  for (const TnxFieldDescriptor& f : FDict.Fields) cols << Quoted(f.Name);
  TStatement s(*Database, QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid %3 ?1 ORDER BY rowid LIMIT 1")
                              .arg(cols.join(QStringLiteral(", ")), QuotedName(),
                                   Strictly ? QStringLiteral(">") : QStringLiteral(">=")));
  s.Bind(1, qlonglong(Rowid));
  // Done before the step, so at the end of the table each field reads as an invalid variant
  // instead of the former record's value.
  FValues.assign(FDict.Fields.size(), QVariant());
  if (!s.Step()) {
    FEof = true;
    FRowid = -1;
    return;
  }
  FRowid = s.Column(0).toLongLong();
  // Column 0 is the rowid, which shifts the fields by one.
  for (size_t i = 0; i < FValues.size(); ++i) FValues[i] = s.Column(int(i) + 1);
  FEof = false;
}

void TnxTable::First() {
  if (!FActive) throw ENxError(QStringLiteral("Table \"%1\" is not open").arg(TableName));
  FState = dsBrowse;
  // The lowest possible number, so that records with a negative rowid are found too.
  Seek(std::numeric_limits<int64_t>::min(), false);
}

void TnxTable::Next() {
  if (!FActive || FEof) return;
  // Goes by the number alone, so it works even if the current record has meanwhile been deleted.
  Seek(FRowid, true);
}

int64_t TnxTable::RecordCount() {
  if (!FActive) return 0;
  TStatement s(*Database, QStringLiteral("SELECT count(*) FROM %1").arg(QuotedName()));
  return s.Step() ? s.Column(0).toLongLong() : 0;
}

// Moves to the first record, in rowid order, whose field equals Value. An invalid Value finds
// nothing, since in SQL NULL equals nothing.
bool TnxTable::Locate(const QString& Field, const QVariant& Value, bool IgnoreCase) {
  if (!FActive) return false;
  const int32_t f = FieldIndexOrRaise(Field);
  TStatement s(*Database, QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ?1%3 ORDER BY rowid LIMIT 1")
                              .arg(QuotedName(), Quoted(FDict.Fields[size_t(f)].Name),
                                   IgnoreCase ? QStringLiteral(" COLLATE ") + QLatin1String(NoCaseCollation)
                                              : QString()));
  s.Bind(1, Value);
  // Without a match the current record and a pending edit stay as they are.
  if (!s.Step()) return false;
  const int64_t rowid = s.Column(0).toLongLong();
  FState = dsBrowse;
  Seek(rowid, false);
  return !FEof;
}

// During an insert or edit this gives the pending value. On a closed table a known field gives an
// invalid variant, while an unknown name raises.
QVariant TnxTable::FieldValue(const QString& Field) const {
  const int32_t f = FieldIndexOrRaise(Field);
  return size_t(f) < FValues.size() ? FValues[size_t(f)] : QVariant();
}

void TnxTable::SetFieldValue(const QString& Field, const QVariant& Value) {
  if (FState == dsBrowse)
    throw ENxError(QStringLiteral("Table \"%1\" is not in edit or insert mode").arg(TableName));
  FValues[size_t(FieldIndexOrRaise(Field))] = Value;
}

void TnxTable::Insert() {
  if (!FActive) throw ENxError(QStringLiteral("Table \"%1\" is not open").arg(TableName));
  // FRowid is left at the former record, which is where Cancel returns to.
  FState = dsInsert;
  FValues.assign(FDict.Fields.size(), QVariant());
}

void TnxTable::Edit() {
  if (!FActive || FEof) throw ENxError(QStringLiteral("Table \"%1\" has no current record").arg(TableName));
  // Changes touch only the copy in FValues until Post writes them.
  FState = dsEdit;
}

// Writes all fields, changed or not, then reads the record back. If the statement fails the
// exception leaves FState alone, so the caller can correct the values or cancel.
void TnxTable::Post() {
  if (FState == dsBrowse) return;
  QStringList cols, marks;
  for (size_t i = 0; i < FDict.Fields.size(); ++i) {
    cols << Quoted(FDict.Fields[i].Name);
    marks << QStringLiteral("?%1").arg(i + 1);
  }
  int64_t rowid = FRowid;
  if (FState == dsInsert) {
    TStatement s(*Database, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(QuotedName(), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    for (size_t i = 0; i < FValues.size(); ++i) s.Bind(int(i) + 1, FValues[i]);
    s.Step();
    // The number is kept per connection, so it is asked of the one that ran the insert.
    rowid = sqlite3_last_insert_rowid(s.Connection());
  } else {
    QStringList sets;
    for (int i = 0; i < cols.size(); ++i) sets << cols[i] + QStringLiteral(" = ") + marks[i];
    // The rowid takes the parameter after the last field: with three fields it is ?4.
    TStatement s(*Database, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                                .arg(QuotedName(), sets.join(QStringLiteral(", ")))
                                .arg(FValues.size() + 1));
    for (size_t i = 0; i < FValues.size(); ++i) s.Bind(int(i) + 1, FValues[i]);
    s.Bind(int(FValues.size()) + 1, qlonglong(FRowid));
    s.Step();
  }
  FState = dsBrowse;
  // Reading back makes a number assigned by the database visible in the fields.
  Seek(rowid, false);
}

void TnxTable::Cancel() {
  if (FState == dsBrowse) return;
  FState = dsBrowse;
  try {
    // Returns to the record that was current before. With none, or when it cannot be read, the
    // fields are left unset; an ENxError does not leave this method.
    if (FRowid >= 0) {
      Seek(FRowid, false);
      return;
    }
  } catch (const ENxError&) {
    FEof = true;
    FRowid = -1;
  }
  FValues.assign(FDict.Fields.size(), QVariant());
}

void TnxTable::Delete() {
  if (!FActive || FEof) throw ENxError(QStringLiteral("Table \"%1\" has no current record").arg(TableName));
  FState = dsBrowse;
  TStatement s(*Database, QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(QuotedName()));
  s.Bind(1, qlonglong(FRowid));
  s.Step();
  // The deleted record's number still marks the place, so the following record becomes current, or
  // FEof is set after the last.
  Seek(FRowid, true);
}

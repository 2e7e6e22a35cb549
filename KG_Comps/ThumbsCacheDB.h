#pragma once
// The embedded database behind the thumbnail cache: SQLite through its C API, one database file
// per cache folder, one connection per thread. Tables are described by data dictionaries that the
// engine keeps in its own catalog, so a table's dictionary can be read back and compared with
// the one the program builds. A table object is a cursor with one current record, edited in place
// and posted, as the browser's cache code expects. Every value reaches SQL as a bound parameter;
// table names are quoted identifiers.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/vcl/SysUtils.h"

struct sqlite3;

// A failure of the database: the file cannot be opened, read or written.
KG_DECLARE_ERROR(ENxError, EKavroError)

enum TnxFieldType : uint8_t { nxtAutoInc, nxtNullString, nxtDouble, nxtBlob, nxtDateTime, nxtInt32 };

struct TnxFieldDescriptor {
  QString Name;
  TnxFieldType Type = nxtNullString;
  int32_t Size = 0;  // characters of a string field
  bool Required = false;
  friend bool operator==(const TnxFieldDescriptor&, const TnxFieldDescriptor&) = default;
};

// An ascending index over one field; IgnoreCase makes lookups through it ignore letter case.
struct TnxIndexDescriptor {
  QString Name;
  QString Field;
  bool IgnoreCase = false;
  friend bool operator==(const TnxIndexDescriptor&, const TnxIndexDescriptor&) = default;
};

class TnxDataDictionary {
 public:
  std::vector<TnxFieldDescriptor> Fields;
  std::vector<TnxIndexDescriptor> Indexes;
  int32_t BlockSize = 8192;

  void AddField(const QString& name, TnxFieldType type, int32_t size = 0, bool required = false);
  int32_t FieldIndex(const QString& name) const;
  // The serialized form (a text, stream version 20000 is the only one written).
  QByteArray WriteToStream(int32_t StreamVersion = 20000) const;
  // False for bytes that hold no dictionary.
  static bool ReadFromStream(const QByteArray& bytes, TnxDataDictionary& out);
  friend bool operator==(const TnxDataDictionary&, const TnxDataDictionary&) = default;
};

// Engine and session carry no state of their own here; they keep the ownership chain of the
// cache objects (engine <- session <- database <- tables).
class TnxServerEngine {};

class TnxSession {
 public:
  explicit TnxSession(TnxServerEngine* engine) : ServerEngine(engine) {}
  TnxServerEngine* ServerEngine;
};

class TnxDatabase {
 public:
  // The one database file of a cache folder.
  static constexpr const char* DatabaseFileName = "ThumbsCache.sqlite";

  TnxDatabase(TnxSession* session, const QString& aliasPath);
  ~TnxDatabase();
  TnxDatabase(const TnxDatabase&) = delete;
  TnxDatabase& operator=(const TnxDatabase&) = delete;

  TnxSession* Session;
  QString AliasPath() const { return FAliasPath; }
  QString FilePath() const;

  // Opens (creating the file when needed). A file that is not a readable database is reported,
  // set aside as "<file>.damaged" and replaced by a new empty one.
  void Open();
  void Close();
  bool Active() const { return FActive; }
  // Set when an operation met a damaged file; the next Open rebuilds it.
  bool Damaged() const { return FDamaged; }

  bool TableExists(const QString& name);
  // Creates the table from the dictionary, replacing any table of that name with its records.
  void CreateTable(const QString& name, const TnxDataDictionary& dict);
  // The dictionary the table was created with; raises ENxError when there is none.
  TnxDataDictionary GetDataDictionary(const QString& name);
  // The same with a result code instead: 0 on success.
  int32_t GetDataDictionaryEx(const QString& name, TnxDataDictionary& dict);
  // Rebuilds the table with the new dictionary; fields of the same name keep their values.
  void RestructureTable(const QString& name, const TnxDataDictionary& dict);

  // A write transaction on the calling thread's connection.
  void StartTransaction();
  void Commit();
  // Never raises: it runs on failure paths.
  void Rollback();

  // The calling thread's connection, opened on first use.
  sqlite3* Connection();
  // Closes the calling thread's connection (a worker thread calls it before it ends).
  void ReleaseThreadConnection();
  // Raises ENxError for a failed SQLite result, marking the file damaged where SQLite says so.
  void Check(int rc, sqlite3* db, const char* what);

 private:
  void CloseAllConnections();
  void RecoverDamagedFile(const QString& why);
  QString FAliasPath;
  bool FActive = false;
  std::atomic<bool> FDamaged = false;
  std::mutex FLock;
  std::map<std::thread::id, sqlite3*> FConnections;
};

enum TnxTableState : uint8_t { dsBrowse, dsInsert, dsEdit };

class TnxTable {
 public:
  TnxTable() = default;
  TnxTable(const TnxTable&) = delete;
  TnxTable& operator=(const TnxTable&) = delete;

  TnxDatabase* Database = nullptr;
  QString TableName;
  // The fields a dictionary table is created from (its VCL field definitions).
  TnxDataDictionary FieldDefs;

  // Creates the table from FieldDefs, replacing one of that name.
  void CreateTable();
  // Raises ENxError when the database is closed or the table does not exist.
  void Open();
  void Close();
  bool Active() const { return FActive; }
  TnxTableState State() const { return FState; }

  void First();
  void Next();
  bool Eof() const { return FEof; }
  int64_t RecordCount();
  // Makes the first record whose field equals Value current; false (cursor unchanged) when none.
  bool Locate(const QString& Field, const QVariant& Value, bool IgnoreCase);

  // Values of the current record (or of the record being edited); a null QVariant is null.
  QVariant FieldValue(const QString& Field) const;
  bool FieldIsNull(const QString& Field) const { return FieldValue(Field).isNull(); }
  void SetFieldValue(const QString& Field, const QVariant& Value);

  void Insert();
  void Edit();
  void Post();
  // Never raises: it runs on failure paths.
  void Cancel();
  // Deletes the current record; the one after it becomes current.
  void Delete();

 private:
  int32_t FieldIndexOrRaise(const QString& Field) const;
  QString QuotedName() const;
  // Loads the first record at or after Rowid (after it when Strictly) as the current one.
  void Seek(int64_t Rowid, bool Strictly);
  bool FActive = false;
  bool FEof = true;
  TnxTableState FState = dsBrowse;
  int64_t FRowid = -1;
  TnxDataDictionary FDict;
  std::vector<QVariant> FValues;
};

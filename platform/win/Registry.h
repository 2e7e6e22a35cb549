#pragma once
// The registry the program keeps its settings in: one text file per hive in the ".reg" export
// format, held in memory per process, re-read when another process changed it, and written back
// (temporary name, rename, under a lock file) when a key is closed after a change. Two running
// instances on one hive file see each other's writes: a write re-reads the file under the lock
// and replays only this process's changes onto it.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/vcl/SysUtils.h"

class TStringList;

KG_DECLARE_ERROR(ERegistryException, EKavroError)

using HKEY = uint32_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;  // the current user's "Software\Classes"
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

// Value types, numbered as the registry numbers them.
constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// One key of a hive: its values and sub-keys. Names compare without regard to letter case and
// keep the case they were created with.
struct TRegKeyNode {
  struct Value {
    QString Name;
    uint32_t Type = REG_NONE;
    QByteArray Data;  // as the registry stores it: strings UTF-16LE with their NUL
  };
  QString Name;
  std::map<QString, std::unique_ptr<TRegKeyNode>> Keys;  // by lower-case name
  std::map<QString, Value> Values;                       // by lower-case name

  TRegKeyNode* Find(const QString& name) const;
  TRegKeyNode* FindOrCreate(const QString& name);
  std::unique_ptr<TRegKeyNode> Clone() const;
};

// The text of a hive file: keys "[RootName\path]" and their values. Lines that do not parse are
// skipped; keys of another root are ignored. UTF-8, or UTF-16LE with its byte-order mark.
// Returns the number of lines that held something it could not read.
int RegistryFile_Parse(const QByteArray& Bytes, const QString& RootName, TRegKeyNode& Root);
QByteArray RegistryFile_Write(const TRegKeyNode& Root, const QString& RootName);

// One hive on one file. Every process (and, in tests, every instance of this class) keeps its own
// copy; the file is the meeting point.
class TRegistryHive {
 public:
  TRegistryHive(const QString& FileName, const QString& RootName);
  QString FileName() const { return FFileName; }
  QString RootName() const { return FRootName; }

  // Path components below the root, e.g. {"Software", "Varnhold_software"}.
  bool KeyExists(const QStringList& Path);
  bool CreateKey(const QStringList& Path);
  bool DeleteKey(const QStringList& Path);
  bool ReadValue(const QStringList& Path, const QString& Name, TRegKeyNode::Value& Out);
  bool WriteValue(const QStringList& Path, const QString& Name, uint32_t Type, const QByteArray& Data);
  bool DeleteValue(const QStringList& Path, const QString& Name);
  QStringList KeyNames(const QStringList& Path);
  QStringList ValueNames(const QStringList& Path);
  // Writes this process's changes to the file; false (changes kept for the next try) when the
  // file cannot be locked or written.
  bool Flush();
  bool HasPendingChanges();

 private:
  struct Op {
    enum class Kind { CreateKey, DeleteKey, SetValue, DeleteValue } What;
    QStringList Path;
    QString Name;
    uint32_t Type = REG_NONE;
    QByteArray Data;
  };
  struct Stamp {
    bool Exists = false;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t MTimeNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp FileStamp() const;
  void RefreshLocked();
  void ReloadLocked();
  void KeepDamagedCopyLocked();
  static void Apply(TRegKeyNode& Root, const Op& op);
  TRegKeyNode* FindKeyLocked(const QStringList& Path);

  QString FFileName;
  QString FRootName;
  std::mutex FLock;
  bool FLoaded = false;
  bool FReadable = true;
  QByteArray FDamaged;  // the file as read, when some of it could not be parsed
  QByteArray FKeptDamaged;  // the damaged text last kept beside the file
  bool FWriteFailed = false;  // the last write of the file failed and was reported
  Stamp FStamp;
  std::unique_ptr<TRegKeyNode> FRoot;
  std::vector<Op> FPending;
};

// The hive a root key lives in. Default files: the current user's under the XDG config folder
// ("Varnhold_software/Kavro_6_0/HKEY_CURRENT_USER.reg"); the machine's beside the program, or the
// one the build generated.
std::shared_ptr<TRegistryHive> Registry_Hive(HKEY Root);
// The hive files found damaged since the last call, each once: the readable part was used and
// the file as it was is kept beside it with ".damaged" added to its name.
QStringList Registry_TakeDamagedFiles();
// Report is told why a hive file could not be written (the words name the file), once until a
// write of it works again; it runs on the thread that wrote. The old file stays as it was and the
// changes are written with the next ones.
void Registry_SetWriteFailureReport(std::function<void(const QString& Words)> Report);
// Points a root key at another hive file (tests use a temporary folder); an empty name restores
// the default. The in-memory copy is dropped.
void Registry_SetHiveFile(HKEY Root, const QString& FileName);

// The registry access object of the class library: a root key, one open key at a time.
class TRegistry {
 public:
  TRegistry();
  // A registry on a given hive object, for tests that play two running instances.
  explicit TRegistry(std::shared_ptr<TRegistryHive> Hive);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return FRootKey; }
  void SetRootKey(HKEY Value);
  // "\a\b" is absolute; "a\b" is below the open key.
  bool OpenKey(const QString& Key, bool CanCreate);
  bool OpenKeyReadOnly(const QString& Key);
  bool KeyExists(const QString& Key);
  bool CreateKey(const QString& Key);
  // Deletes the key with everything below it.
  bool DeleteKey(const QString& Key);
  // Writes the changes made since the key was opened.
  void CloseKey();
  QString CurrentPath() const;

  bool ValueExists(const QString& Name);
  TRegDataType GetDataType(const QString& Name);
  // Size in bytes of the stored data; -1 when the value does not exist.
  int GetDataSize(const QString& Name);
  bool DeleteValue(const QString& Name);
  void GetKeyNames(TStringList& Strings);
  void GetValueNames(TStringList& Strings);
  bool HasSubKeys();
  // When OldName exists and NewName does not: copies OldName with everything below it to NewName,
  // then deletes OldName when Delete is set.
  void MoveKey(const QString& OldName, const QString& NewName, bool Delete);

  // The readers raise ERegistryException "Invalid data type for '<name>'" when the value is
  // missing or has another type.
  QString ReadString(const QString& Name);
  int32_t ReadInteger(const QString& Name);
  bool ReadBool(const QString& Name);
  double ReadFloat(const QString& Name);  // 8 bytes of binary data
  QByteArray ReadBinaryData(const QString& Name);
  // The writers raise ERegistryException "Failed to set data for '<name>'" when no key is open.
  void WriteString(const QString& Name, const QString& Value);
  void WriteExpandString(const QString& Name, const QString& Value);
  void WriteInteger(const QString& Name, int32_t Value);
  void WriteBool(const QString& Name, bool Value);
  void WriteFloat(const QString& Name, double Value);
  void WriteBinaryData(const QString& Name, const QByteArray& Value);
  // The raw form: any type with its bytes (moving a value keeps its type).
  bool ReadRaw(const QString& Name, uint32_t& Type, QByteArray& Data);
  void WriteRaw(const QString& Name, uint32_t Type, const QByteArray& Data);

 private:
  bool Resolve(const QString& Key, QStringList& Path) const;
  std::shared_ptr<TRegistryHive> HiveFor() const;

  HKEY FRootKey = HKEY_CURRENT_USER;
  std::shared_ptr<TRegistryHive> FFixedHive;
  bool FOpen = false;
  bool FReadOnly = false;
  bool FChanged = false;
  QStringList FPath;  // the open key below the root
};

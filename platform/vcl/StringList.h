#pragma once
// A list of strings with an object pointer beside each, as the class library kept it: optional
// sorting with a duplicates rule, name=value access, comma text and line text, files.
#include <QtCore/QString>
#include <functional>
#include <vector>

#include "platform/vcl/SysUtils.h"

KG_DECLARE_ERROR(EStringListError, EListError)

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
// Compares the entries Index1 and Index2 of List: negative, 0 or positive.
using TStringListSortCompare = std::function<int(TStringList& List, int Index1, int Index2)>;

class TStringList {
 public:
  TStringList() = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  QString Strings(int Index) const;
  // Not allowed on a sorted list.
  void SetStrings(int Index, const QString& S);
  void* Objects(int Index) const;
  void SetObjects(int Index, void* Object);

  // On a sorted list Add and AddObject insert at the sorted place and follow Duplicates.
  int Add(const QString& S);
  int AddObject(const QString& S, void* Object);
  void AddStrings(const TStringList& Strings);
  // Not allowed on a sorted list.
  void Insert(int Index, const QString& S);
  void InsertObject(int Index, const QString& S, void* Object);
  void Delete(int Index);
  void Clear();
  void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);
  void Assign(const TStringList& Source);

  int IndexOf(const QString& S) const;
  int IndexOfObject(void* Object) const;
  // Binary search of a sorted list: true when found; Index is the place of S or where it would go.
  bool Find(const QString& S, int& Index) const;

  // name=value entries.
  QString Names(int Index) const;
  QString ValueFromIndex(int Index) const;
  QString Values(const QString& Name) const;
  // An empty value deletes the entry.
  void SetValues(const QString& Name, const QString& Value);
  int IndexOfName(const QString& Name) const;
  QChar NameValueSeparator = QLatin1Char('=');

  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates Duplicates = dupIgnore;
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  // Both do nothing on a sorted list, which keeps its own order. Stable: entries that compare
  // equal keep their order.
  void Sort();
  void CustomSort(const TStringListSortCompare& Compare);
  // The comparison used by Sort, Find and IndexOf.
  int CompareStrings(const QString& S1, const QString& S2) const;

  // Entries separated by commas; entries with blanks, commas, quotes or control characters quoted.
  QString CommaText() const;
  void SetCommaText(const QString& Value);
  // Every entry followed by LineBreak; reading splits at CR, LF and CR LF.
  QString Text() const;
  void SetText(const QString& Value);
  QString LineBreak = QStringLiteral("\r\n");

  // UTF-8 with a fallback to Windows-1252; EFOpenError when the file cannot be read.
  void LoadFromFile(const QString& FileName);
  // UTF-8, through a temporary name; EFCreateError when the file cannot be written.
  void SaveToFile(const QString& FileName) const;

 private:
  struct Item {
    QString S;
    void* Object = nullptr;
  };
  void CheckIndex(int Index) const;
  void CheckNotSorted() const;
  int InsertSorted(const QString& S, void* Object);
  void SortItems(const TStringListSortCompare& Compare);
  static TStringListSortCompare DefaultCompare();

  std::vector<Item> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
};

// Text of an outside file: UTF-8 when the bytes are valid UTF-8 (a byte-order mark is dropped),
// otherwise Windows-1252, so files written by the Windows program still load.
QString DecodeTextFileBytes(const QByteArray& Bytes);

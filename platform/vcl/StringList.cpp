/*
 * Keeps strings paired with object pointers in one vector and converts the list to and from comma
 * text, line text and files. Added entries go through AddObject, which appends them or, while
 * FSorted is set, hands them to InsertSorted. SetCommaText and SetText clear the list and refill
 * it the same way, so a sorted list orders and filters what it loads. Find needs FItems to be in
 * CompareStrings order, so switching sorting on, or changing case sensitivity while sorted, sorts
 * the entries again. Object pointers are stored and handed back but not deleted here.
 */
#include "platform/vcl/StringList.h"

#include <QtCore/QFile>
#include <QtCore/QStringDecoder>
#include <algorithm>
#include <numeric>

#include "platform/vcl/FileRoad.h"

namespace {

// The 0x80..0x9F block of Windows-1252; the rest is Latin-1. Unused codes map to themselves.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString FromCp1252(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    // Plain char may be signed, so the cast comes before the range test. Byte 0x80 takes table
    // slot 0 and becomes U+20AC; 0xE9 lies outside the block and stays U+00E9.
    const auto b = static_cast<unsigned char>(c);
    out.append(QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b)));
  }
  return out;
}

}  // namespace

QString DecodeTextFileBytes(const QByteArray& Bytes) {
  QByteArray data = Bytes;
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  // Stateless makes a sequence cut off at the end of the data count as an error too. Decoding runs
  // when the result is converted to QString, so hasError must be asked after that.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(data);
  if (!utf8.hasError()) return text;
  return FromCp1252(data);
}

QString TStringList::Strings(int Index) const {
  CheckIndex(Index);
  return FItems[Index].S;
}

void TStringList::SetStrings(int Index, const QString& S) {
  CheckNotSorted();
  CheckIndex(Index);
  FItems[Index].S = S;
}

void* TStringList::Objects(int Index) const {
  CheckIndex(Index);
  return FItems[Index].Object;
}

// Works on a sorted list as well, because the order depends on the strings alone.
void TStringList::SetObjects(int Index, void* Object) {
  CheckIndex(Index);
  FItems[Index].Object = Object;
}

int TStringList::Add(const QString& S) { return AddObject(S, nullptr); }

// Returns where the entry ended up. On a sorted list with dupIgnore that may be the index of an
// equal entry already there, in which case neither S nor Object is stored.
int TStringList::AddObject(const QString& S, void* Object) {
  if (FSorted) return InsertSorted(S, Object);
  FItems.push_back({S, Object});
  return Count() - 1;
}

void TStringList::AddStrings(const TStringList& Strings) {
  // A copy first: Strings may be this list.
  const std::vector<Item> items = Strings.FItems;
  for (const Item& it : items) AddObject(it.S, it.Object);
}

void TStringList::Insert(int Index, const QString& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int Index, const QString& S, void* Object) {
  CheckNotSorted();
  // Index equal to Count() is accepted here and appends, whereas CheckIndex would refuse it.
  if (Index < 0 || Index > Count())
    throw EStringListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
  FItems.insert(FItems.begin() + Index, Item{S, Object});
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  FItems.erase(FItems.begin() + Index);
}

void TStringList::Clear() { FItems.clear(); }

void TStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  std::swap(FItems[Index1], FItems[Index2]);
}

// NewIndex is the place in the finished list: moving 0 to 2 in a, b, c, d leaves b, c, d after the
// erase and then gives b, c, a, d. The entry is copied first because the erase shifts later
// entries over its slot.
void TStringList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  const Item it = FItems[CurIndex];
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, it);
}

void TStringList::Assign(const TStringList& Source) {
  if (&Source == this) return;
  // Copied as they stand, together with the sorting flags, so no new sort is run.
  FItems = Source.FItems;
  FSorted = Source.FSorted;
  FCaseSensitive = Source.FCaseSensitive;
  Duplicates = Source.Duplicates;
  NameValueSeparator = Source.NameValueSeparator;
  LineBreak = Source.LineBreak;
}

int TStringList::IndexOf(const QString& S) const {
  if (FSorted) {
    int index = 0;
    return Find(S, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(FItems[i].S, S) == 0) return i;
  return -1;
}

int TStringList::IndexOfObject(void* Object) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].Object == Object) return i;
  return -1;
}

// Narrows [lo, hi) to the first entry not less than S. For b in a, b, b, c: mid 2 gives hi 2, mid
// 1 gives hi 1, mid 0 gives lo 1, so Index is 1. When S is absent, Index is the insertion place,
// which may equal Count(). On an unsorted list the result means nothing.
bool TStringList::Find(const QString& S, int& Index) const {
  // The first of equal entries, so that dupAccept lists answer like IndexOf.
  int lo = 0;
  int hi = Count();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (CompareStrings(FItems[mid].S, S) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  Index = lo;
  return lo < Count() && CompareStrings(FItems[lo].S, S) == 0;
}

QString TStringList::Names(int Index) const {
  const QString s = Strings(Index);
  const int p = s.indexOf(NameValueSeparator);
  return p >= 0 ? s.left(p) : QString();
}

// Only the first separator splits, so a=b=c has the name a and the value b=c. An entry without a
// separator gives an empty value, which looks the same as one ending in its separator.
QString TStringList::ValueFromIndex(int Index) const {
  const QString s = Strings(Index);
  const int p = s.indexOf(NameValueSeparator);
  return p >= 0 ? s.mid(p + 1) : QString();
}

QString TStringList::Values(const QString& Name) const {
  const int i = IndexOfName(Name);
  return i >= 0 ? ValueFromIndex(i) : QString();
}

// An unsorted entry is overwritten where it stands and keeps its object; a sorted one has its
// object carried across the delete and re-add. An empty value for an unknown name changes nothing.
void TStringList::SetValues(const QString& Name, const QString& Value) {
  const int i = IndexOfName(Name);
  if (Value.isEmpty()) {
    if (i >= 0) Delete(i);
    return;
  }
  const QString entry = Name + NameValueSeparator + Value;
  if (i < 0) {
    Add(entry);
  } else if (FSorted) {
    // Re-insert so that the list stays in order.
    void* object = FItems[i].Object;
    Delete(i);
    AddObject(entry, object);
  } else {
    FItems[i].S = entry;
  }
}

// Scans from the start even on a sorted list, since that order covers whole entries and not names.
// Entries without a separator are passed over, and case counts only if FCaseSensitive is set.
int TStringList::IndexOfName(const QString& Name) const {
  for (int i = 0; i < Count(); ++i) {
    const QString& s = FItems[i].S;
    const int p = s.indexOf(NameValueSeparator);
    if (p >= 0 && CompareStrings(s.left(p), Name) == 0) return i;
  }
  return -1;
}

void TStringList::SetSorted(bool Value) {
  if (Value == FSorted) return;
  // Calls SortItems directly; CustomSort would do nothing once the list is marked sorted.
  if (Value) SortItems(DefaultCompare());
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (Value == FCaseSensitive) return;
  // Set before sorting because CompareStrings reads it; with the old order left in place, Find
  // could miss entries.
  FCaseSensitive = Value;
  if (FSorted) SortItems(DefaultCompare());
}

TStringListSortCompare TStringList::DefaultCompare() {
  return [](TStringList& list, int a, int b) { return list.CompareStrings(list.FItems[a].S, list.FItems[b].S); };
}

void TStringList::Sort() { CustomSort(DefaultCompare()); }

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
  // A sorted list keeps its own order.
  if (!FSorted) SortItems(Compare);
}

// Sorts a list of indexes and then builds the new vector from it: c, a, b gives the order 1, 2, 0
// and so a, b, c. If Compare throws, FItems is still as it was.
void TStringList::SortItems(const TStringListSortCompare& Compare) {
  // The entries stay in place while the comparisons run, so Compare may read them by index.
  std::vector<int> order(FItems.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return Compare(*this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(FItems.size());
  for (int i : order) sorted.push_back(FItems[i]);
  FItems = std::move(sorted);
}

int TStringList::CompareStrings(const QString& S1, const QString& S2) const {
  return QString::compare(S1, S2, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

QString TStringList::CommaText() const {
  QString out;
  for (int i = 0; i < Count(); ++i) {
    const QString& s = FItems[i].S;
    // A lone empty entry is written as "" because empty text would read back as no entries at all.
    // Among several, an empty entry needs no quotes: the commas around it show it.
    bool quote = s.isEmpty() && Count() == 1;
    for (QChar c : s)
      if (c.unicode() <= ' ' || c == QLatin1Char(',') || c == QLatin1Char('"')) quote = true;
    if (i > 0) out += QLatin1Char(',');
    if (quote) {
      QString q = s;
      q.replace(QLatin1String("\""), QLatin1String("\"\""));
      out += QLatin1Char('"') + q + QLatin1Char('"');
    } else {
      out += s;
    }
  }
  return out;
}

void TStringList::SetCommaText(const QString& Value) {
  // Separators are commas and any character up to the blank, as the class library read them.
  Clear();
  const int n = Value.size();
  int i = 0;
  auto isSpace = [&](int k) { return k < n && Value[k].unicode() <= ' '; };
  while (isSpace(i)) ++i;
  // Each pass reads one entry and the separator after it. The text a,"b ""c""", gives three
  // entries: a, then b "c" with the doubled quotes reduced to one, then an empty one for the final
  // comma. Blanks separate too, so a b gives two entries. An opening quote without a closing one
  // takes the rest of the text.
  while (i < n) {
    QString s;
    if (Value[i] == QLatin1Char('"')) {
      ++i;
      while (i < n) {
        if (Value[i] == QLatin1Char('"')) {
          if (i + 1 < n && Value[i + 1] == QLatin1Char('"')) {
            s += QLatin1Char('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        s += Value[i++];
      }
    } else {
      while (i < n && Value[i].unicode() > ' ' && Value[i] != QLatin1Char(',')) s += Value[i++];
    }
    Add(s);
    while (isSpace(i)) ++i;
    if (i < n && Value[i] == QLatin1Char(',')) {
      if (i + 1 == n) Add(QString());  // a comma at the very end adds an empty entry
      ++i;
      while (isSpace(i)) ++i;
    }
  }
}

QString TStringList::Text() const {
  QString out;
  for (const Item& it : FItems) out += it.S + LineBreak;
  return out;
}

void TStringList::SetText(const QString& Value) {
  Clear();
  const int n = Value.size();
  int start = 0;
  for (int i = 0; i < n; ++i) {
    const QChar c = Value[i];
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      Add(Value.mid(start, i - start));
      // Steps over the LF of a CR LF pair so that it does not add an empty line.
      if (c == QLatin1Char('\r') && i + 1 < n && Value[i + 1] == QLatin1Char('\n')) ++i;
      start = i + 1;
    }
  }
  // Only text after the last break is added here, so "a\r\nb" and "a\r\nb\r\n" both give two
  // entries.
  if (start < n) Add(Value.mid(start));
}

void TStringList::LoadFromFile(const QString& FileName) {
  QFile f(FileName);
  // Opened before SetText clears anything, so a file that cannot be opened leaves the list
  // unchanged.
  if (!f.open(QIODevice::ReadOnly))
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
  SetText(DecodeTextFileBytes(f.readAll()));
}

void TStringList::SaveToFile(const QString& FileName) const {
  const QByteArray bytes = Text().toUtf8();
  QString why;
  if (!WriteFileAtomic(FileName, bytes.constData(), bytes.size(), &why, FileFault_SystemText))
    throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, why));
}

void TStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EStringListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

void TStringList::CheckNotSorted() const {
  if (FSorted) throw EStringListError(QStringLiteral("Operation not allowed on sorted list"));
}

int TStringList::InsertSorted(const QString& S, void* Object) {
  int index = 0;
  if (Find(S, index)) {
    // The entry already there stays as it is, and the Object passed in is dropped.
    if (Duplicates == dupIgnore) return index;
    if (Duplicates == dupError)
      throw EStringListError(QStringLiteral("String list does not allow duplicates"));
    // dupAccept: after the equal entries already there.
    while (index < Count() && CompareStrings(FItems[index].S, S) == 0) ++index;
  }
  FItems.insert(FItems.begin() + index, Item{S, Object});
  return index;
}

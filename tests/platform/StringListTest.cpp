/*
 * Pins down how TStringList behaves when sorted, when carrying objects, when holding name=value
 * pairs and when turned into text or files and back. Each test fills a fresh list, changes it step
 * by step and compares the entries in order, so later expectations rest on the earlier calls.
 * Failures are expected as exceptions, and the list must keep its contents after them.
 */
#include <gtest/gtest.h>

#include "platform/vcl/StringList.h"
#include "support/TempFolder.h"

namespace {

// Copies the entries out by index, so one comparison checks count, order and text together.
QStringList Items(const TStringList& l) {
  QStringList out;
  for (int i = 0; i < l.Count(); ++i) out << l.Strings(i);
  return out;
}

}  // namespace

TEST(StringList, SortedListsInsertInOrderAndFollowTheDuplicatesRule) {
  TStringList l;
  l.SetSorted(true);
  l.Add("pear");
  l.Add("Apple");
  l.Add("banana");
  EXPECT_EQ(Items(l), QStringList({"Apple", "banana", "pear"}));
  EXPECT_EQ(l.Add("APPLE"), 0);  // dupIgnore: the existing entry's index, nothing added
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.IndexOf("PEAR"), 2);

  l.Duplicates = dupAccept;
  l.Add("apple");
  // "apple" equals "Apple" when case is ignored, and the newcomer goes after the entry already
  // there.
  EXPECT_EQ(Items(l), QStringList({"Apple", "apple", "banana", "pear"}));
  l.Duplicates = dupError;
  EXPECT_THROW(l.Add("Banana"), EStringListError);
  // "x" is no duplicate: a sorted list refuses writes at a chosen position, as they could break
  // its order.
  EXPECT_THROW(l.Insert(0, "x"), EStringListError);
  EXPECT_THROW(l.SetStrings(0, "x"), EStringListError);

  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf("PEAR"), -1);
  // Still the last of four entries, so none of the three refused calls added anything.
  EXPECT_EQ(l.IndexOf("pear"), 3);
}

TEST(StringList, ObjectsTravelWithTheirEntries) {
  TStringList l;
  int a = 1, b = 2, c = 3;
  l.AddObject("c", &c);
  l.AddObject("a", &a);
  l.AddObject("b", &b);
  l.Sort();
  EXPECT_EQ(l.Objects(0), &a);
  EXPECT_EQ(l.Objects(2), &c);
  // Sorted a, b, c becomes c, a, b; the exchange below then gives a, c, b, which puts &c at index
  // 1.
  l.Move(2, 0);
  EXPECT_EQ(l.Strings(0), "c");
  EXPECT_EQ(l.Objects(0), &c);
  l.Exchange(0, 1);
  EXPECT_EQ(l.IndexOfObject(&c), 1);
  l.Delete(1);
  EXPECT_EQ(l.IndexOfObject(&c), -1);
  EXPECT_THROW(l.Strings(5), EStringListError);
}

TEST(StringList, CustomSortIsStableAndSeesTheListAsItWas) {
  TStringList l;
  for (const char* s : {"b2", "a1", "b1", "a2", "c1"}) l.Add(s);
  // The callback gets indexes, not texts, and reads the list while the sort is running. The
  // entries must therefore stay in place until the order is settled. "b2" stays ahead of "b1"
  // because only first letters are compared.
  l.CustomSort([](TStringList& list, int x, int y) {
    return QString::compare(list.Strings(x).left(1), list.Strings(y).left(1));
  });
  EXPECT_EQ(Items(l), QStringList({"a1", "a2", "b2", "b1", "c1"}));
}

TEST(StringList, NamesAndValues) {
  TStringList l;
  l.Add("Width=10");
  l.Add("Height=20");
  l.Add("plain");
  EXPECT_EQ(l.Names(0), "Width");
  // An entry without an equals sign has no name.
  EXPECT_EQ(l.Names(2), "");
  EXPECT_EQ(l.Values("height"), "20");
  EXPECT_EQ(l.ValueFromIndex(0), "10");
  // An existing name is rewritten in place, a new one is appended, and an empty value removes the
  // entry, which takes the count from four back to three.
  l.SetValues("Width", "11");
  EXPECT_EQ(l.Strings(0), "Width=11");
  l.SetValues("Depth", "3");
  EXPECT_EQ(l.Strings(3), "Depth=3");
  l.SetValues("Height", "");
  EXPECT_EQ(l.IndexOfName("Height"), -1);
  EXPECT_EQ(l.Count(), 3);
}

TEST(StringList, CommaTextQuotesWhatNeedsItAndReadsItBack) {
  struct Case {
    QStringList items;
    QString text;
  };
  // Quotes inside an entry are doubled. An empty entry at the end shows as a trailing comma, but a
  // list of one empty entry needs the quotes, or it would read like an empty list.
  const Case cases[] = {
      {{"a", "b c", "d,e", "say \"hi\"", ""}, "a,\"b c\",\"d,e\",\"say \"\"hi\"\"\","},
      {{""}, "\"\""},
      {{"x"}, "x"},
  };
  for (const Case& c : cases) {
    TStringList l;
    for (const QString& s : c.items) l.Add(s);
    EXPECT_EQ(l.CommaText(), c.text);
    TStringList back;
    back.SetCommaText(c.text);
    EXPECT_EQ(Items(back), c.items) << c.text.toStdString();
  }
  // Blanks separate unquoted entries, as the class library read them.
  TStringList l;
  // The blank before a comma belongs to that separator and yields no empty entry.
  l.SetCommaText("  one two, three ,\"four five\"");
  EXPECT_EQ(Items(l), QStringList({"one", "two", "three", "four five"}));
}

TEST(StringList, TextSplitsAtEveryKindOfLineBreak) {
  TStringList l;
  // CR LF counts as one break, and the break at the end starts no fifth entry. Text() writes CR LF
  // after each entry, the last included.
  l.SetText("a\r\nb\nc\rd\r\n");
  EXPECT_EQ(Items(l), QStringList({"a", "b", "c", "d"}));
  EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n");
  l.SetText("one\n\ntwo");
  EXPECT_EQ(Items(l), QStringList({"one", "", "two"}));
}

TEST(StringList, FilesRoundTripAndOldWindowsFilesLoad) {
  TempFolder tmp;
  TStringList l;
  l.Add("Grüße");
  l.Add("second");
  l.SaveToFile(tmp.File("list.txt"));
  TStringList back;
  back.LoadFromFile(tmp.File("list.txt"));
  EXPECT_EQ(Items(back), Items(l));

  QFile f(tmp.File("ansi.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The byte E9 followed by a blank is not valid UTF-8, so the loader can tell that this file
  // needs the old code page.
  f.write("caf\xE9 \x80\r\n");  // Windows-1252: e acute, euro sign
  f.close();
  back.LoadFromFile(tmp.File("ansi.txt"));
  EXPECT_EQ(back.Strings(0), QString::fromUtf8("café €"));

  EXPECT_THROW(back.LoadFromFile(tmp.File("missing.txt")), EFOpenError);
  EXPECT_THROW(l.SaveToFile(tmp.File("no/such/folder/x.txt")), EFCreateError);
}

// The plug-in catalogue: entries read from the metadata sections of plug-in files, bounded reads
// of crafted sections, sorting and rescans.
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "PluginTestSupport.h"
#include "adjustments/PSPIPL.h"
#include "fuzz/PluginFuzzChecks.h"
#include "support/ReplaySeeds.h"
#include "support/TempFolder.h"

namespace {

// A Pascal string: one length byte, then the text without an end mark, so at most 255 bytes fit.
QByteArray Pascal(const QByteArray& s) { return QByteArray(1, char(s.size())) + s; }
QByteArray Zero(const QByteArray& s) { return s + QByteArray(1, '\0'); }

// Builds a plug-in file that has only its metadata section, with one entry. That is enough for
// scans, which read the section and do not run the file.
QByteArray Plugin(const QByteArray& Category, const QByteArray& Name) {
  return MakeElf({{"PIPL", PiplRecord(PiplResource({PiplProperty("kind", "8BFM"), PiplProperty("name", Pascal(Name)),
                                                    PiplProperty("catg", Pascal(Category)),
                                                    PiplProperty("wx86", Zero("Main"))}))}});
}

// Returns void because ASSERT_TRUE leaves the function on failure. The file is flushed and closed
// when f goes out of scope.
void Write(const QString& Path, const QByteArray& Bytes) {
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Bytes);
}

}  // namespace

TEST(PluginCatalogue, ReadsTheTestPluginsWithoutLoadingThem) {
  TPSPluginList list;
  list.ScanFolder(TestPluginFolder(), true);
  ASSERT_EQ(list.Count(), 4);
  // The expected rows are in catalogue order, by category and then by name, not in the order the
  // folder lists its files.
  const char* expected[4][3] = {
      {"Blur", "BoxBlur", "BlurMain"}, {"KGTest", "Abort", "AbortMain"}, {"KGTest", "Fail", "FailMain"},
      {"KGTest", "Invert", "InvertMain"}};
  for (int i = 0; i < 4; ++i) {
    const TPSPluginInfo& p = list.GetPlugin(i);
    EXPECT_EQ(p.Category, QLatin1String(expected[i][0]));
    EXPECT_EQ(p.Name, QLatin1String(expected[i][1]));  // the leading blank of " BoxBlur" is gone
    EXPECT_EQ(p.EntryPoint, QLatin1String(expected[i][2]));
    EXPECT_EQ(p.Kind, 0);
    // Each property read sets one bit. These plug-ins set the low four, among them 0x04 for
    // "catg", the bit that is absent from the 0x2FB of the next test.
    EXPECT_EQ(p.FoundProperties, 0x0F);
  }
  // Two resources of one file give two entries of that file.
  EXPECT_EQ(list.GetPlugin(1).FileName, TestPluginPath("abort"));
  EXPECT_EQ(list.GetPlugin(2).FileName, TestPluginPath("abort"));
}

TEST(PluginCatalogue, PropertiesAreStoredAsTheirKeySays) {
  QByteArray fici(40, '\x07');
  TPSPluginInfo info;
  // The 300-byte entry point is longer than a one-byte length could tell, and "no zero" lacks its
  // end mark. Both must still be read whole within their data length.
  const QByteArray r = PiplResource({PiplProperty("kind", "8BXX"), PiplProperty("name", Pascal("  Blur")),
                                     PiplProperty("wx86", Zero(QByteArray(300, 'e'))), PiplProperty("fici", fici),
                                     PiplProperty("vers", "\x01\x02\x03\x04"), PiplProperty("mode", "\x01\x02\x03\x04"),
                                     PiplProperty("enbl", "no zero"), PiplProperty("prty", "\x01\0\0\0"),
                                     PiplProperty("pnme", Pascal("Pick")), PiplProperty("zzzz", "skip")});
  // The parser expects the resource without its first two bytes, so both the pointer and the size
  // move by 2.
  ASSERT_TRUE(PSPIPL_ParsePropertyList(reinterpret_cast<const uint8_t*>(r.constData()) + 2, size_t(r.size() - 2), info));
  // A kind the reader does not know, here "8BXX", is stored as 255 and does not refuse the
  // resource.
  EXPECT_EQ(info.Kind, 255);
  EXPECT_EQ(info.Name, QStringLiteral("Blur"));
  EXPECT_EQ(info.EntryPoint.size(), 300);
  EXPECT_EQ(info.FilterCaseInfo[27], 7);
  // The same four bytes give 0x01020304 for "vers" and 0x04030201 for "mode": the first is read
  // with the high byte first, the second with the low byte first.
  EXPECT_EQ(info.Version, 0x01020304);
  EXPECT_EQ(info.SupportedModes, 0x04030201);
  EXPECT_EQ(info.EnableInfo, QStringLiteral("no zero"));
  EXPECT_EQ(info.PickerName, QStringLiteral("Pick"));
  EXPECT_EQ(info.FoundProperties, 0x2FB);  // all read but "catg"; "prty" and unknown keys set none
}

TEST(PluginCatalogue, SizesPastTheResourceAreRefused) {
  const QByteArray good = PiplProperty("name", Pascal("Blur"));
  QByteArray longLength = good;
  longLength[12] = char(200);  // data length past the end
  // Counts and data lengths past the end refuse the whole resource, but a text's own length byte
  // is cut to the data there is: 0xC8 claims 200 characters and two follow, which gives "ab". That
  // literal is split because the hex escape would otherwise take in the letters a and b as digits.
  struct Case {
    const char* What;
    QByteArray Resource;
    bool Accepted;
  } cases[] = {
      {"count past the end", PiplResource({good}, 1000), false},
      {"length past the end", PiplResource({longLength}), false},
      {"huge count, no properties", PiplResource({}, 0x7FFFFFFF), false},
      {"header cut short", QByteArray("\1\0\0\0", 4), false},
      {"text length byte past its data", PiplResource({PiplProperty("name", QByteArray("\xC8" "ab", 3))}), true},
  };
  for (const Case& c : cases) {
    TPSPluginInfo info;
    // The size is checked first, as size() - 2 on a shorter array would turn into a huge size_t.
    const bool ok = c.Resource.size() >= 2 &&
                    PSPIPL_ParsePropertyList(reinterpret_cast<const uint8_t*>(c.Resource.constData()) + 2,
                                             size_t(c.Resource.size() - 2), info);
    EXPECT_EQ(ok, c.Accepted) << c.What;
    if (ok) {
      EXPECT_EQ(info.Name, QStringLiteral("ab")) << c.What;
    }
  }
  // A refused resource adds no entry, the good one beside it does.
  const QByteArray file = MakeElf({{"PIPL", PiplRecord(PiplResource({good}, 1000)) + PiplRecord(PiplResource({good}))}});
  // The refused record comes first in the section, so the count of 1 also shows that reading goes
  // on behind it.
  EXPECT_EQ(PSPIPL_ReadEntries(file, QStringLiteral("x.so")).size(), 1u);
  // A section header table past the end of the file.
  QByteArray cut = file.left(file.size() - 10);
  EXPECT_TRUE(PSPIPL_ReadEntries(cut, QStringLiteral("x.so")).empty());
}

// In the old form the categories and the names stand in two sections and are paired by position.
// Cat3 has no third name, so it gives no entry. The entry points are numbered from 1.
TEST(PluginCatalogue, OldFormPairsStopAtTheFirstMissingOne) {
  auto rec = [](const QByteArray& t) { return PiplRecord(QByteArray(2, '\0') + Zero(t)); };
  const QByteArray file = MakeElf({{"PIMI", rec("Cat1") + rec("Cat2") + rec("Cat3")}, {"_8BFM", rec("One") + rec("Two")}});
  const auto entries = PSPIPL_ReadEntries(file, QStringLiteral("old.so"));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].EntryPoint, QStringLiteral("ENTRYPOINT1"));
  EXPECT_EQ(entries[1].EntryPoint, QStringLiteral("ENTRYPOINT2"));
  EXPECT_EQ(entries[1].Name, QStringLiteral("Two"));
  EXPECT_EQ(entries[1].Category, QStringLiteral("Cat2"));
}

TEST(PluginCatalogue, SortsByCategoryThenNameCaseSensitiveAndRescansClean) {
  TempFolder temp;
  // The four plug-ins are written in an order that is not the sorted one, with "Blur" and "blur"
  // as two categories. Capitals sort before small letters, so "blur" comes last.
  Write(temp.File(QStringLiteral("a.so")), Plugin("Artistic", "Zebra"));
  Write(temp.File(QStringLiteral("b.so")), Plugin("blur", "Lower"));
  QDir(temp.Path()).mkpath(QStringLiteral("sub"));
  Write(temp.File(QStringLiteral("sub/c.8BF")), Plugin("Artistic", "Apple"));
  Write(temp.File(QStringLiteral("sub/d.so")), Plugin("Blur", "Upper"));
  // A valid plug-in under another extension, so only the file name can keep it out of the list.
  Write(temp.File(QStringLiteral("notes.txt")), Plugin("Blur", "Ignored"));
  // The link leads back to the folder being scanned. A scan that followed it would list the
  // plug-ins again or go round in circles.
  QFile::link(temp.Path(), temp.File(QStringLiteral("sub/loop")));
  TPSPluginList list;
  list.ScanFolder(temp.Path(), true);
  QStringList order;
  for (int i = 0; i < list.Count(); ++i) order << list.GetPlugin(i).Category + "/" + list.GetPlugin(i).Name;
  EXPECT_EQ(order, QStringList({"Artistic/Apple", "Artistic/Zebra", "Blur/Upper", "blur/Lower"}));
  list.Clear();
  // Without subfolders the scan finds just c.8BF and d.so, and nothing is left over from the first
  // scan after Clear.
  list.ScanFolder(temp.File(QStringLiteral("sub")), false);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(list.GetPlugin(0).FileName.endsWith(QStringLiteral("c.8BF")));
}

TEST(PluginCatalogue, FuzzSeeds) { ReplaySeeds(QStringLiteral("pipl"), KgFuzz_PiplReader); }

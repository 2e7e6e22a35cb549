/*
 * Checks a registry kept as .reg text in a file. A test typically builds a hive over a file in its
 * own temporary folder, opens a key through TRegistry, writes, and then reads back through a
 * second hive on the same file, so that the answers have to come from the text and not from
 * memory. Others work on the file directly: they plant damaged or exported bytes, or parse what
 * was saved. The last test goes through the process-wide hive setting instead, which it has to put
 * back.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "platform/vcl/StringList.h"
#include "platform/win/Registry.h"
#include "support/TempFolder.h"

namespace {

// Returns a new hive object on every call, so two calls with one file stand for two separate users
// of it. Where several TRegistry objects should work on one hive, the caller keeps the pointer and
// passes it on.
std::shared_ptr<TRegistryHive> Hive(const QString& file) {
  return std::make_shared<TRegistryHive>(file, QStringLiteral("HKEY_CURRENT_USER"));
}

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails instead
// of stopping the test run.
QByteArray ReadAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void and leaves only this helper, not the test that
// called it. The bytes are flushed when f is destroyed, so the file is complete on return.
void WriteAll(const QString& file, const QByteArray& bytes) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

TEST(Registry, EveryValueTypeSurvivesTheFile) {
  TempFolder tmp;
  const QString file = tmp.File("hive.reg");
  // Each text strains the line-based format in its own way: a closing backslash next to the
  // closing quote, a line break inside a value, letters beyond ASCII, and a blank that trimming
  // would lose.
  const QStringList texts = {"", "plain", "with \"quotes\" and \\ backslashes\\", "two\r\nlines",
                             QString::fromUtf8("Grüße ✓"), "trailing blank "};
  const int32_t ints[] = {0, 1, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
  const double floats[] = {0.0, -0.0, 1.0 / 3.0, -1e300, std::numeric_limits<double>::denorm_min()};
  // The length 3 is needed because the first byte is NUL: without it the array would end there and
  // be empty.
  const QByteArray blobs[] = {QByteArray(), QByteArray("\x00\xFF\x10", 3), QByteArray(100, '\x7E')};
  {
    TRegistry reg(Hive(file));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Test\\Deep Key", true));
    for (int i = 0; i < texts.size(); ++i) reg.WriteString(QStringLiteral("s%1").arg(i), texts[i]);
    for (int i = 0; i < 5; ++i) reg.WriteInteger(QStringLiteral("i%1").arg(i), ints[i]);
    for (int i = 0; i < 5; ++i) reg.WriteFloat(QStringLiteral("f%1").arg(i), floats[i]);
    for (int i = 0; i < 3; ++i) reg.WriteBinaryData(QStringLiteral("b%1").arg(i), blobs[i]);
    reg.WriteBool("yes", true);
    reg.WriteBool("no", false);
    reg.WriteExpandString("x", "%HOME%/x");
    reg.WriteString("", "default value");
    // The name ends in a backslash, which has to be escaped in the file or it would take the
    // closing quote with it.
    reg.WriteString("name \"quoted\" \\", "v");
    reg.CloseKey();
  }
  TRegistry reg(Hive(file));  // a fresh copy: everything comes from the file
  // Spelled in another case than when it was created: key paths match regardless of case, as do
  // value names further down.
  ASSERT_TRUE(reg.OpenKey("\\software\\TEST\\deep key", false));
  for (int i = 0; i < texts.size(); ++i) EXPECT_EQ(reg.ReadString(QStringLiteral("s%1").arg(i)), texts[i]);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(reg.ReadInteger(QStringLiteral("i%1").arg(i)), ints[i]);
  for (int i = 0; i < 5; ++i) {
    const double v = reg.ReadFloat(QStringLiteral("f%1").arg(i));
    // Compared as bytes because 0.0 == -0.0 holds for doubles, so a lost sign would go unnoticed
    // with EXPECT_EQ.
    EXPECT_EQ(std::memcmp(&v, &floats[i], 8), 0) << i;
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("b%1").arg(i)), blobs[i]);
  EXPECT_TRUE(reg.ReadBool("yes"));
  EXPECT_FALSE(reg.ReadBool("no"));
  EXPECT_EQ(reg.GetDataType("x"), rdExpandString);
  EXPECT_EQ(reg.ReadString("x"), "%HOME%/x");
  EXPECT_EQ(reg.ReadString(""), "default value");
  EXPECT_EQ(reg.ReadString("NAME \"quoted\" \\"), "v");
  EXPECT_EQ(reg.GetDataSize("s0"), 2);  // an empty string still holds its NUL
  EXPECT_EQ(reg.GetDataSize("b0"), 0);
  // -1 tells an absent value from one that is there but holds no bytes, such as b0 with size 0.
  EXPECT_EQ(reg.GetDataSize("missing"), -1);

  const QString text = QString::fromUtf8(ReadAll(file));
  EXPECT_TRUE(text.startsWith("Windows Registry Editor Version 5.00\r\n"));
  EXPECT_TRUE(text.contains("[HKEY_CURRENT_USER\\Software\\Test\\Deep Key]\r\n"));
  // i2 is -1, written as its unsigned 32-bit pattern.
  EXPECT_TRUE(text.contains("\"i2\"=dword:ffffffff\r\n"));
  EXPECT_TRUE(text.contains("\"s2\"=\"with \\\"quotes\\\" and \\\\ backslashes\\\\\"\r\n"));
}

TEST(Registry, AValueOfAnotherTypeRaisesInTheReader) {
  TempFolder tmp;
  TRegistry reg(Hive(tmp.File("hive.reg")));
  ASSERT_TRUE(reg.OpenKey("\\S", true));
  reg.WriteString("Width", "wide");
  reg.WriteInteger("Count", 3);
  // Caught by hand because the wording matters too: it must name the value. FAIL ends the test if
  // nothing is thrown.
  try {
    reg.ReadInteger("Width");
    FAIL() << "no error";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message, "Invalid data type for 'Width'");
  }
  EXPECT_THROW(reg.ReadString("Count"), ERegistryException);
  EXPECT_THROW(reg.ReadFloat("Count"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
  // A line break in a name would split its entry over two lines of the file, so the write is
  // refused.
  EXPECT_THROW(reg.WriteString("bad\nname", "x"), ERegistryException);
}

TEST(Registry, KeysAreCreatedDeletedAndMovedWithEverythingBelow) {
  TempFolder tmp;
  auto hive = Hive(tmp.File("hive.reg"));
  TRegistry reg(hive);
  // With false a missing key is not created, and neither is its parent, as the next line checks.
  ASSERT_FALSE(reg.OpenKey("\\A\\B", false));
  EXPECT_FALSE(reg.KeyExists("\\A"));
  ASSERT_TRUE(reg.OpenKey("\\A\\B", true));
  reg.WriteInteger("v", 1);
  ASSERT_TRUE(reg.OpenKey("C", true));  // relative to the open key
  EXPECT_EQ(reg.CurrentPath(), "A\\B\\C");
  reg.WriteInteger("w", 2);
  reg.CloseKey();

  reg.MoveKey("\\A", "\\Z", true);
  EXPECT_FALSE(reg.KeyExists("\\A"));
  ASSERT_TRUE(reg.OpenKey("\\Z\\B\\C", false));
  EXPECT_EQ(reg.ReadInteger("w"), 2);
  reg.CloseKey();

  // No move onto an existing key.
  ASSERT_TRUE(reg.CreateKey("\\Y"));
  // The refused move must leave both sides alone, so the source is checked for its subkey and the
  // target for not having gained it.
  reg.MoveKey("\\Z", "\\Y", true);
  EXPECT_TRUE(reg.KeyExists("\\Z\\B"));
  EXPECT_FALSE(reg.KeyExists("\\Y\\B"));

  EXPECT_TRUE(reg.DeleteKey("\\Z"));
  EXPECT_FALSE(reg.KeyExists("\\Z\\B\\C"));
  // A second hive on the file shows that the deletion was saved and not just made in memory.
  TRegistry fresh(Hive(tmp.File("hive.reg")));
  EXPECT_FALSE(fresh.KeyExists("\\Z"));
  EXPECT_TRUE(fresh.KeyExists("\\Y"));
  TStringList names;
  ASSERT_TRUE(fresh.OpenKey("\\", false));
  fresh.GetKeyNames(names);
  EXPECT_EQ(names.Count(), 1);
  EXPECT_EQ(names.Strings(0), "Y");
}

TEST(Registry, TwoInstancesOnOneFileSeeEachOthersWrites) {
  TempFolder tmp;
  const QString file = tmp.File("hive.reg");
  TRegistry first(Hive(file));
  // Created before anything is written, so the later read of "a" succeeds only if opening the key
  // picks up what the first instance saved.
  TRegistry second(Hive(file));
  ASSERT_TRUE(first.OpenKey("\\S", true));
  first.WriteInteger("a", 1);
  first.CloseKey();

  ASSERT_TRUE(second.OpenKey("\\S", false));
  EXPECT_EQ(second.ReadInteger("a"), 1);
  second.WriteInteger("b", 2);
  second.CloseKey();

  ASSERT_TRUE(first.OpenKey("\\S", false));
  EXPECT_EQ(first.ReadInteger("b"), 2);
  first.WriteInteger("c", 3);  // written onto the file as the second left it
  first.CloseKey();

  // A third hive reads the result: had the first saved its older copy, "b" would be gone here.
  TRegistry check(Hive(file));
  ASSERT_TRUE(check.OpenKey("\\S", false));
  EXPECT_EQ(check.ReadInteger("a"), 1);
  EXPECT_EQ(check.ReadInteger("b"), 2);
  EXPECT_EQ(check.ReadInteger("c"), 3);
}

TEST(Registry, ConcurrentWritersLoseNothingAndLeaveAReadableFile) {
  TempFolder tmp;
  const QString file = tmp.File("hive.reg");
  constexpr int kWriters = 4;
  constexpr int kWrites = 25;
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&file, w] {
      auto hive = Hive(file);  // each thread plays one running instance
      for (int i = 0; i < kWrites; ++i) {
        // Made anew for every value, so the threads' saves can interleave up to 100 times. There
        // is no CloseKey, so destroying the object must be enough to keep the value.
        TRegistry reg(hive);
        // A failed open is not reported in the thread; it shows later, when the missing value
        // makes ReadInteger raise.
        if (reg.OpenKey(QStringLiteral("\\Instance%1").arg(w), true))
          reg.WriteInteger(QStringLiteral("v%1").arg(i), i);
      }
    });
  }
  for (auto& t : threads) t.join();
  TRegKeyNode root;
  EXPECT_EQ(RegistryFile_Parse(ReadAll(file), "HKEY_CURRENT_USER", root), 0);
  TRegistry reg(Hive(file));
  for (int w = 0; w < kWriters; ++w) {
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Instance%1").arg(w), false));
    for (int i = 0; i < kWrites; ++i) EXPECT_EQ(reg.ReadInteger(QStringLiteral("v%1").arg(i)), i);
  }
}

TEST(Registry, ADamagedFileKeepsWhatCanBeReadAndIsKeptAside) {
  TempFolder tmp;
  const QString file = tmp.File("hive.reg");
  // Three broken lines stand between good ones: a number that is not hexadecimal, a line without a
  // name and a string without its closing quote. The blob after them runs over two lines, so
  // reading it shows that the parser found its way again.
  const QByteArray damaged =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\S]\r\n"
      "\"good\"=dword:0000002a\r\n"
      "\"bad\"=dword:zz\r\n"
      "garbage line\r\n"
      "\"text\"=\"unterminated\r\n"
      "\"blob\"=hex:01,02,\\\r\n"
      "  03\r\n";
  WriteAll(file, damaged);
  // Empties the process-wide list of anything earlier tests left, so that the check below sees
  // this file alone.
  Registry_TakeDamagedFiles();
  TRegistry reg(Hive(file));
  ASSERT_TRUE(reg.OpenKey("\\S", false));
  // Kept aside at once and told once, so that the user can be shown where.
  EXPECT_EQ(ReadAll(file + ".damaged"), damaged);
  EXPECT_EQ(Registry_TakeDamagedFiles(), QStringList{file});
  EXPECT_EQ(reg.ReadInteger("good"), 42);
  EXPECT_FALSE(reg.ValueExists("bad"));
  EXPECT_EQ(reg.ReadBinaryData("blob"), QByteArray("\x01\x02\x03", 3));
  // Saving rewrites the hive file, but the copy kept aside must still hold the original bytes
  // afterwards.
  reg.WriteInteger("new", 1);
  reg.CloseKey();
  EXPECT_EQ(ReadAll(file + ".damaged"), damaged);
  TRegistry again(Hive(file));
  ASSERT_TRUE(again.OpenKey("\\S", false));
  EXPECT_EQ(again.ReadInteger("good"), 42);
  EXPECT_EQ(again.ReadInteger("new"), 1);
  EXPECT_TRUE(Registry_TakeDamagedFiles().isEmpty());
}

TEST(Registry, ReadsAWindowsExport) {
  // UTF-16LE with its byte-order mark, as the Windows export tool writes it.
  const QString text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Varnhold_software\\Kavro_6_0\\TFormClone]\r\n"
      "\"Left\"=dword:00000064\r\n"
      "\"Zoom\"=hex:00,00,00,00,00,00,f0,3f\r\n"
      "\"Folder\"=\"C:\\\\Pictures\\\\\"\r\n"
      "\r\n[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n\"x\"=\"y\"\r\n";
  QByteArray bytes("\xFF\xFE", 2);
  // Each 16-bit unit goes low byte first, matching the mark: '[' (0x5B) becomes 5B 00.
  for (QChar c : text) {
    bytes.append(char(c.unicode() & 0xFF));
    bytes.append(char(c.unicode() >> 8));
  }
  TRegKeyNode root;
  RegistryFile_Parse(bytes, "HKEY_CURRENT_USER", root);
  const TRegKeyNode* key = root.Find("Software")->Find("Varnhold_software")->Find("Kavro_6_0")->Find("TFormClone");
  ASSERT_NE(key, nullptr);
  // The lookup is in lower case although the file says "Left"; at() throws if the name is not
  // found.
  EXPECT_EQ(key->Values.at("left").Type, REG_DWORD);
  EXPECT_EQ(key->Values.at("zoom").Data.size(), 8);
  EXPECT_EQ(root.Keys.size(), 1u);  // the other root's key is not ours
}

TEST(Registry, ClassesRootIsTheCurrentUsersClassesKey) {
  TempFolder tmp;
  // Applies to the whole process: the registries below are built without a hive and use this file
  // for the current user.
  Registry_SetHiveFile(HKEY_CURRENT_USER, tmp.File("user.reg"));
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey("\\.png", true));
    reg.WriteString("", "Kavro png file");
  }
  TRegistry user;
  ASSERT_TRUE(user.OpenKeyReadOnly("\\Software\\Classes\\.png"));
  EXPECT_EQ(user.ReadString(""), "Kavro png file");
  EXPECT_THROW(user.WriteString("x", "y"), ERegistryException);  // opened read-only
  user.CloseKey();
  // The setting would outlast the temporary folder, so it is replaced before tmp goes out of
  // scope.
  Registry_SetHiveFile(HKEY_CURRENT_USER, QString());
}

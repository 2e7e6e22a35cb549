/*
 * Exercises the INI class through real files in a temporary folder, comparing either the values it
 * returns or the exact bytes on disk. The files are written raw first, so that comments, spacing
 * and line ends are known, and are read back while the INI object is still alive, which means a
 * write must reach the disk without waiting for the destructor. Refused writes must throw and
 * leave the file as it was.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "platform/vcl/IniFile.h"
#include "platform/vcl/StringList.h"
#include "support/TempFolder.h"

namespace {

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison.
QByteArray ReadAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The assertion ends only this helper, not the calling test. The file is closed on return, so the
// bytes are on disk before an INI object opens it.
void WriteAll(const QString& file, const QByteArray& bytes) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

TEST(IniFile, WritesKeepOtherSectionsCommentsAndOrder) {
  TempFolder tmp;
  const QString file = tmp.File("kg.ini");
  WriteAll(file,
           "; raw import options\r\n"
           "[RawImport_General]\r\n"
           "WB_Type=1\r\n"
           "; the black point\r\n"
           "Manual_Black_Value = 12 \r\n"
           "\r\n"
           "[Current_File]\r\n"
           "Name=\"/pictures/a.nef\"\r\n");
  TIniFile ini(file);
  // Names match in any case, and the spaces around the value are dropped before it is converted.
  EXPECT_EQ(ini.ReadInteger("rawimport_general", "manual_black_value", 0), 12);
  EXPECT_EQ(ini.ReadString("Current_File", "Name", ""), "/pictures/a.nef");

  ini.WriteInteger("RawImport_General", "Denoising", 100);
  ini.WriteString("Current_File", "Name", "/pictures/b.nef");
  ini.WriteBool("New_Section", "Flag", true);
  // The new key goes after the section's last key and before the blank line, untouched lines keep
  // their spacing, and the replaced Name loses its quotes.
  EXPECT_EQ(ReadAll(file),
            "; raw import options\r\n"
            "[RawImport_General]\r\n"
            "WB_Type=1\r\n"
            "; the black point\r\n"
            "Manual_Black_Value = 12 \r\n"
            "Denoising=100\r\n"
            "\r\n"
            "[Current_File]\r\n"
            "Name=/pictures/b.nef\r\n"
            "\r\n"
            "[New_Section]\r\n"
            "Flag=1\r\n");

  ini.DeleteKey("RawImport_General", "WB_Type");
  ini.EraseSection("Current_File");
  TStringList sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections.CommaText(), "RawImport_General,New_Section");
  TStringList values;
  ini.ReadSectionValues("RawImport_General", values);
  EXPECT_EQ(values.CommaText(), "Manual_Black_Value=12,Denoising=100");
  EXPECT_TRUE(ReadAll(file).startsWith("; raw import options\r\n"));
}

TEST(IniFile, TypedReadsFallBackOnMissingOrWrongValues) {
  TempFolder tmp;
  const QString file = tmp.File("t.ini");
  // Holds both hexadecimal spellings, a number beyond 32 bits and a decimal comma; a value that
  // does not convert must give the caller's default.
  WriteAll(file, "[S]\nhex=$1F\nhex2=0x10\nword=abc\nbig=99999999999\nf1=0.25\nf2=1,5\nf3=x\nb=0\n");
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadInteger("S", "hex", -1), 31);
  EXPECT_EQ(ini.ReadInteger("S", "hex2", -1), 16);
  EXPECT_EQ(ini.ReadInteger("S", "word", -1), -1);
  EXPECT_EQ(ini.ReadInteger("S", "big", -1), -1);
  EXPECT_EQ(ini.ReadInteger("S", "missing", 7), 7);
  EXPECT_EQ(ini.ReadInteger("Nowhere", "hex", 7), 7);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "f1", -1), 0.25);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "f2", -1), 1.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "f3", -1), -1);
  EXPECT_FALSE(ini.ReadBool("S", "b", true));
  EXPECT_TRUE(ini.ReadBool("S", "missing", true));
  EXPECT_TRUE(ini.ValueExists("s", "HEX"));
  EXPECT_FALSE(ini.SectionExists("T"));

  TIniFile none(tmp.File("missing.ini"));
  EXPECT_EQ(none.ReadString("S", "x", "dflt"), "dflt");
  none.WriteFloat("S", "x", 0.1);
  EXPECT_DOUBLE_EQ(none.ReadFloat("S", "x", 0), 0.1);
}

TEST(IniFile, RefusesWritesThatWouldBreakTheFile) {
  TempFolder tmp;
  TIniFile ini(tmp.File("t.ini"));
  ini.WriteString("S", "a", "1");
  // Written as it stands, this value would add a section line to the file; the next two names
  // would be split at the wrong character when read back.
  EXPECT_THROW(ini.WriteString("S", "b", "two\r\n[Injected]"), EIniFileException);
  EXPECT_THROW(ini.WriteString("S", "k=v", "x"), EIniFileException);
  EXPECT_THROW(ini.WriteString("S]", "k", "x"), EIniFileException);
  EXPECT_EQ(ReadAll(ini.FileName()), "[S]\r\na=1\r\n");
  // Opening a path in a missing folder is accepted; only the write reports it.
  TIniFile nowhere(tmp.File("no/such/folder/t.ini"));
  EXPECT_THROW(nowhere.WriteString("S", "a", "1"), EIniFileException);
}

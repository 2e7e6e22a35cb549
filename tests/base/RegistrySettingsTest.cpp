/*
 * Pins down the rules of the typed registry helpers that the other settings are built on: what a
 * reader returns, what it leaves behind, and how sections and values move. Each helper takes a
 * section name below the settings root and opens the key for itself, so the tests can mix them
 * freely with a TRegistry of their own. Values keep their type in the store, and that type decides
 * whether a reader accepts them.
 */
#include "base/RegistrySettings.h"

#include <QtCore/QFile>

#include "tests/base/SettingsFixture.h"

using RegistrySettings = SettingsTest;

TEST_F(RegistrySettings, EveryTypedValueRoundTrips) {
  RegWriteBool("TFormClone", "Visible", true);
  RegWriteInteger("TFormClone", "Left", -120);
  // A third has no exact decimal form, so the comparison for equality below holds only if the file
  // keeps every bit of the number.
  RegWriteFloat("TFormClone", "Zoom", 1.0 / 3.0);
  // Quotes, a backslash and a character outside ASCII would each damage the text if the file did
  // not escape or encode them properly.
  RegWriteString("TFormClone", "Caption", "Clone \"tool\" \\ ✓");
  RegWriteString("Batch\\TFormBatch_Save", "Folder", "/home/u/out/");
  // A second instance of the store: everything comes back from the file.
  Registry_SetHiveFile(HKEY_CURRENT_USER, Tmp.File("HKEY_CURRENT_USER.reg"));
  // The passed defaults differ from the stored values, so a value that was lost could not go
  // unnoticed.
  EXPECT_TRUE(RegReadBool("TFormClone", "Visible", false));
  EXPECT_EQ(RegReadInteger("TFormClone", "Left", 0), -120);
  EXPECT_EQ(RegReadFloat("TFormClone", "Zoom", 0), 1.0 / 3.0);
  EXPECT_EQ(RegReadString("TFormClone", "Caption", ""), "Clone \"tool\" \\ ✓");
  EXPECT_EQ(RegReadString("Batch\\TFormBatch_Save", "Folder", ""), "/home/u/out/");
  // The batch section is a key two levels below the root.
  TRegistry reg;
  EXPECT_TRUE(reg.KeyExists("\\Software\\Varnhold_software\\Kavro_6_0\\Batch\\TFormBatch_Save"));
}

TEST_F(RegistrySettings, ReadersReturnTheDefaultAndLeaveTheSectionBehind) {
  EXPECT_FALSE(RegSectionExists("X"));
  EXPECT_FALSE(RegSectionExists("X"));  // asking creates nothing
  // Reading creates the section but not the value: "X" exists from here on, while "Y" is still
  // missing.
  EXPECT_EQ(RegReadInteger("X", "Y", 5), 5);
  EXPECT_TRUE(RegSectionExists("X"));
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(SettingsRootKey + QStringLiteral("X"), false));
  EXPECT_FALSE(reg.ValueExists("Y"));

  RegWriteInteger("S", "Seven", 7);
  // Any number other than 0 reads as true, here 7.
  EXPECT_TRUE(RegReadBool("S", "Seven", false));
  EXPECT_EQ(RegReadRootString(HKEY_CURRENT_USER, "\\Software\\Varnhold_software\\Kavro_6_0\\Nowhere", "x"), "");
  EXPECT_FALSE(RegSectionExists("Nowhere"));  // the root reader opens read-only
}

TEST_F(RegistrySettings, AValueOfTheWrongTypeReadsAsMissing) {
  RegWriteString("S", "Width", "not a number");
  RegWriteInteger("S", "Name", 3);
  // The type decides, not the content: "1.5" would make a good number, but it is stored as text,
  // so the float reader returns its default.
  RegWriteString("S", "Zoom", "1.5");
  EXPECT_EQ(RegReadInteger("S", "Width", 640), 640);
  EXPECT_TRUE(RegReadBool("S", "Width", true));
  EXPECT_EQ(RegReadString("S", "Name", "dflt"), "dflt");
  EXPECT_EQ(RegReadFloat("S", "Zoom", 2.0), 2.0);
}

TEST_F(RegistrySettings, MovingSectionsAndRenamingValues) {
  RegWriteInteger("A", "a", 1);
  RegWriteInteger("A\\Sub", "s", 2);
  RegWriteInteger("B", "b", 3);
  RegMoveSection("A", "B", true);  // B exists: nothing happens
  EXPECT_EQ(RegReadInteger("A", "a", 0), 1);
  // The target is free this time, so the whole section moves, including the keys below it.
  RegMoveSection("A", "C", true);
  EXPECT_FALSE(RegSectionExists("A"));
  EXPECT_EQ(RegReadInteger("C", "a", 0), 1);
  EXPECT_EQ(RegReadInteger("C\\Sub", "s", 0), 2);
  RegDeleteSection("C");
  EXPECT_FALSE(RegSectionExists("C\\Sub"));

  RegWriteInteger("S", "old", 1);
  RegWriteInteger("S", "new", 2);
  RegRenameValue("S", "old", "new");  // both exist: old goes, new keeps its data
  EXPECT_EQ(RegReadInteger("S", "old", -1), -1);
  EXPECT_EQ(RegReadInteger("S", "new", -1), 2);

  RegWriteFloat("S", "f", 0.5);
  RegRenameValue("S", "f", "g");  // data and type move
  EXPECT_EQ(RegReadFloat("S", "g", 0), 0.5);
  EXPECT_EQ(RegReadFloat("S", "f", -1), -1);

  {
    // The inner scope closes this key before the rename below works on the same section.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey + QStringLiteral("S"), false));
    reg.WriteBinaryData("empty", QByteArray());
  }
  RegRenameValue("S", "empty", "full");  // empty data stays where it is
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(SettingsRootKey + QStringLiteral("S"), false));
  EXPECT_TRUE(reg.ValueExists("empty"));
  EXPECT_FALSE(reg.ValueExists("full"));
  reg.CloseKey();

  // Names match without regard to letter case, so "g" and "G" are one value. Treated as two that
  // both exist, the old one would be deleted and the data lost.
  RegRenameValue("S", "g", "G");  // same name in other letters: the value stays
  EXPECT_EQ(RegReadFloat("S", "g", -1), 0.5);
}

/*
 * Checks how a chain of script names is written to a .kbs file and read back, both through the
 * dialog functions and by direct load and save. The dialogs are answered in code by a scoped
 * answerer, so no window waits for input. Further tests feed in damaged files, which must raise an
 * error and leave the caller's list alone, and start the settings store on a broken file.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "base/Globals.h"
#include "base/Kavro_XML_INIHandler.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"
#include "production/BatchScriptFile.h"
#include "support/TempFolder.h"

namespace {

class BatchScriptFile : public ::testing::Test {
 protected:
  TempFolder Tmp;
  QString File(const QString& name) const { return Tmp.File(name); }

  // Writes the bytes as they are, with no conversion of line ends, so the samples spell out their
  // own CR LF.
  void Write(const QString& name, const QByteArray& bytes) const {
    QFile f(File(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Splitting into lines loses the line ends, so the round trip test looks at the raw bytes as
  // well.
  QStringList LinesOf(const QString& name) const {
    TStringList l;
    l.LoadFromFile(File(name));
    QStringList r;
    for (int i = 0; i < l.Count(); ++i) r.append(l.Strings(i));
    return r;
  }
};

// The name is captured by value because the answerer outlives this call. It is returned both as
// the file list and as the value, so the same answer serves an open and a save dialog.
TDialogAnswerer Choose(const QString& fileName) {
  return [fileName](const TDialogRequest&) {
    TDialogAnswer a;
    a.Result = mrOk;
    a.FileNames = {fileName};
    a.Value = fileName;
    return a;
  };
}

const QStringList kChain = {QStringLiteral("Auto Contrast"), QStringLiteral("Crop"), QStringLiteral("SAVE TO FILE")};

}  // namespace

TEST_F(BatchScriptFile, WrittenChainHasElevenLinesAndReadsBack) {
  TBatchScriptDialog save;
  {
    ScopedDialogAnswerer answer(Choose(File("b.kbs")));
    ASSERT_TRUE(BatchScriptFileWrite(save, kChain));
    // Writing may ask only once; a second question would add another entry to the log.
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].Kind, dkSaveFile);
  }
  // Two header lines, two markers around three names, and four lines for the registry section make
  // eleven. The ninth is the chosen path without its extension.
  const QStringList expected = {QStringLiteral("Kavro Glimmerpane Batch Script File"),
                                QStringLiteral("2"),
                                QStringLiteral("[START_SCRIPTS]"),
                                kChain[0],
                                kChain[1],
                                kChain[2],
                                QStringLiteral("[END_SCRIPTS]"),
                                QStringLiteral("[START_REG_FILE]"),
                                File("b"),
                                QStringLiteral("\\Software\\Varnhold_software\\Kavro_6_0\\Batch"),
                                QStringLiteral("[STOP_REG_FILE]")};
  EXPECT_EQ(LinesOf("b.kbs"), expected);
  QFile raw(File("b.kbs"));
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  EXPECT_TRUE(raw.readAll().startsWith("Kavro Glimmerpane Batch Script File\r\n2\r\n"));

  TBatchScriptDialog open;
  // The old entry must be replaced by the loaded chain, not extended.
  QStringList lines = {QStringLiteral("old")};
  {
    ScopedDialogAnswerer answer(Choose(File("b.kbs")));
    ASSERT_TRUE(BatchScriptFileRead(open, lines));
  }
  EXPECT_EQ(lines, kChain);
  {
    ScopedDialogAnswerer cancel(mrCancel);
    EXPECT_FALSE(BatchScriptFileRead(open, lines));
    EXPECT_FALSE(BatchScriptFileWrite(save, {}));
  }
  EXPECT_EQ(lines, kChain) << "cancel keeps the list";
}

TEST_F(BatchScriptFile, MarkersIgnoreCaseAndVersionOneIsRead) {
  Write("lower.kbs",
        "Kavro Glimmerpane Batch Script File\r\n2\r\n[start_scripts]\r\nResize\r\n[End_Scripts]\r\n"
        "[start_reg_file]\r\n/a/b\r\nkey\r\n[stop_reg_file]\r\n");
  EXPECT_EQ(BatchScriptFile_Load(File("lower.kbs")), QStringList{QStringLiteral("Resize")});
  // Version 1 has no script markers: the names start on the third line. The line just ahead of
  // [START_REG_FILE], here "extra", is not returned as a script.
  Write("v1.kbs", "Kavro Glimmerpane Batch Script File\r\n1\r\nCrop\r\nResize\r\nextra\r\n[START_REG_FILE]\r\n/a/b\r\nkey\r\n");
  EXPECT_EQ(BatchScriptFile_Load(File("v1.kbs")), (QStringList{QStringLiteral("Crop"), QStringLiteral("Resize")}));

  int32_t s, e;
  // Both markers are searched for separately, so the end may lie before the start, here 1 and 2.
  // Rejecting that order is left to the reader, as order.kbs below shows.
  FindMarkerPair(s, e, QStringLiteral("[A]"), 1, {QStringLiteral("[a]"), QStringLiteral("[B]"), QStringLiteral("[a]")},
                 QStringLiteral("[b]"));
  EXPECT_EQ(s, 2) << "the walk starts at FromLine";
  EXPECT_EQ(e, 1);
  FindMarkerPair(s, e, QStringLiteral("[A]"), 0, {QStringLiteral("x")}, QStringLiteral("[B]"));
  EXPECT_EQ(s, -1);
  EXPECT_EQ(e, -1);
}

TEST_F(BatchScriptFile, DamagedFilesAreRefusedAndChangeNothing) {
  // Unlike the markers, the header line must match in case, which is all that header.kbs gets
  // wrong. The binary sample passes its length because it begins with a zero byte, where a C
  // string would end.
  const struct {
    const char* Name;
    QByteArray Bytes;
  } damaged[] = {
      {"header.kbs", "KAVRO GLIMMERPANE BATCH SCRIPT FILE\r\n2\r\n[START_SCRIPTS]\r\nCrop\r\n[END_SCRIPTS]\r\n"},
      {"oneline.kbs", "Kavro Glimmerpane Batch Script File\r\n"},
      {"order.kbs", "Kavro Glimmerpane Batch Script File\r\n2\r\n[END_SCRIPTS]\r\nCrop\r\n[START_SCRIPTS]\r\n"},
      {"cut.kbs", "Kavro Glimmerpane Batch Script File\r\n2\r\n[START_SCRIPTS]\r\nCrop\r\n"},
      {"shortv1.kbs", "Kavro Glimmerpane Batch Script File\r\n1\r\nCrop\r\n"},
      {"binary.kbs", QByteArray("\x00\xff\x10\x02", 4)},
  };
  for (const auto& d : damaged) {
    Write(d.Name, d.Bytes);
    QStringList lines = {QStringLiteral("kept")};
    TBatchScriptDialog open;
    ScopedDialogAnswerer answer(Choose(File(d.Name)));
    EXPECT_THROW(BatchScriptFileRead(open, lines), EBatchScriptFileError) << d.Name;
    EXPECT_EQ(lines, QStringList{QStringLiteral("kept")}) << d.Name;
  }
  // A missing file is expected to raise the general EKavroError, while damaged content raises
  // EBatchScriptFileError.
  EXPECT_THROW(BatchScriptFile_Load(File("missing.kbs")), EKavroError);
}

TEST_F(BatchScriptFile, FailedWriteRaises) {
  EXPECT_THROW(BatchScriptFile_Save(File("no/such/folder/x.kbs"), kChain), EKavroError);
}

TEST_F(BatchScriptFile, SettingsStoreSurvivesADamagedFile) {
  const QString saved = G_BatchIniFileName;
  // BatchSettings_Create takes its path from this global, so it must be redirected first, and it
  // is put back at the end for the tests that follow.
  G_BatchIniFileName = File("kg_batch.ini");
  // The tags are never closed, so the store has to come up from a file that cannot be parsed as
  // XML.
  Write("kg_batch.ini", "<KG_BATCH_ROOT><unclosed>");
  BatchSettings_Create();
  ASSERT_TRUE(G_BatchSettings);
  EXPECT_EQ(G_BatchSettings->FileName, File("kg_batch.ini"));
  BatchSettings_Free();
  EXPECT_FALSE(G_BatchSettings);
  G_BatchIniFileName = saved;
}

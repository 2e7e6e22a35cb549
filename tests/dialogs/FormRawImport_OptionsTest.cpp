/*
 * Drives the raw import options dialog and checks how its controls map to the RawImport_General
 * section of an ini file, and how that section becomes a string of command switches. The dialog
 * reads the ini file as it is built and writes it on OK or SaveOptions(), so a test stores its
 * values before making the form and looks at them after saving. The stored numbers differ from
 * what is shown: the highlight list index is the stored value plus one, aberration factors appear
 * times 1000, and -1 stands for a feature that is off.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>

#include "KG_Comps/FSpin.h"
#include "dialogs/FormRawImport_Options.h"
#include "base/FileFormats.h"
#include "base/Globals.h"
#include "platform/imaging/ImageEnView.h"
#include "platform/vcl/IniFile.h"
#include "support/TempFolder.h"
#include "support/TestDng.h"

namespace {

class RawImportOptions : public ::testing::Test {
 protected:
  void SetUp() override { G_IniFile = std::make_unique<TIniFile>(Tmp.File(QStringLiteral("kg.ini"))); }
  void TearDown() override { G_IniFile.reset(); }
  int32_t Stored(const char* key) const {
    // -99 is a number no test expects, so a key that was not written cannot be taken for the -1 of
    // a switched-off feature.
    return G_IniFile->ReadInteger(QStringLiteral("RawImport_General"), QLatin1String(key), -99);
  }
  double StoredFloat(const char* key) const {
    return G_IniFile->ReadFloat(QStringLiteral("RawImport_General"), QLatin1String(key), -99);
  }
  TempFolder Tmp;
};

TEST_F(RawImportOptions, DefaultsAndTheEnableRule) {
  TFormRawImport_Options f;
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Raw Import Parameters"));
  EXPECT_EQ(f.CB_Highlights_Recovery->count(), 11);
  EXPECT_EQ(f.CB_Highlights_Recovery->itemText(9), QStringLiteral("9 - Reconstruct - intermediate"));
  EXPECT_EQ(f.CB_Highlights_Recovery->currentIndex(), 1);  // stored 0 when nothing is stored
  EXPECT_EQ(f.CB_WB->currentIndex(), 0);
  EXPECT_FALSE(f.CheckBox_Denoising->isChecked());
  EXPECT_FALSE(f.Edit_Denoising->isEnabled());
  f.CheckBox_Denoising->setChecked(true);
  EXPECT_TRUE(f.Edit_Denoising->isEnabled());
  EXPECT_FALSE(f.Edit_BlackPoint->isEnabled());
}

TEST_F(RawImportOptions, StoredValuesAreHeldWithinTheLists) {
  // 42 would be index 43 and is held to the last entry, 10; the -5 further down would be -4 and is
  // held to 0.
  G_IniFile->WriteInteger(QStringLiteral("RawImport_General"), QStringLiteral("HighLightsRecovery"), 42);
  G_IniFile->WriteFloat(QStringLiteral("RawImport_General"), QStringLiteral("ChromaticAberration_Red"), 1.0005);
  G_IniFile->WriteInteger(QStringLiteral("RawImport_General"), QStringLiteral("Denoising"), 300);
  {
    TFormRawImport_Options f;
    EXPECT_EQ(f.CB_Highlights_Recovery->currentIndex(), 10);
    EXPECT_TRUE(f.CheckBox_Aberration_Red->isChecked());
    EXPECT_DOUBLE_EQ(f.Edit_Aberration_Red->Value(), 1000.5);
    EXPECT_FALSE(f.CheckBox_Aberration_Blue->isChecked());
    EXPECT_EQ(f.Edit_Denoising->Value(), 300);
  }
  G_IniFile->WriteInteger(QStringLiteral("RawImport_General"), QStringLiteral("HighLightsRecovery"), -5);
  TFormRawImport_Options f;
  EXPECT_EQ(f.CB_Highlights_Recovery->currentIndex(), 0);
}

TEST_F(RawImportOptions, OkWritesTheSectionAndTheSwitchesFollow) {
  TFormRawImport_Options f;
  f.CB_Highlights_Recovery->setCurrentIndex(0);  // "0 - None"
  f.CB_WB->setCurrentIndex(1);
  f.CheckBox_Denoising->setChecked(false);
  // The value is set but its box is not ticked, so -1 is stored and the 500 is dropped.
  f.Edit_Denoising->SetValue(500);
  f.CheckBox_Aberration_Blue->setChecked(true);
  f.Edit_Aberration_Blue->SetValue(1001);
  f.OKBtnClick();
  EXPECT_EQ(f.result(), 1);
  EXPECT_EQ(Stored("HighLightsRecovery"), -1);
  EXPECT_EQ(Stored("WB_Type"), 1);
  EXPECT_EQ(Stored("Denoising"), -1);
  EXPECT_EQ(StoredFloat("ChromaticAberration_Red"), -1);
  EXPECT_DOUBLE_EQ(StoredFloat("ChromaticAberration_Blue"), 1.001);
  // No H switch for "0 - None"; both aberration factors, the red one unscaled.
  EXPECT_EQ(RawImport_BuildSwitches(*G_IniFile), QStringLiteral(" -r 1 1 1 1  -C 1.0000 1.0010"));
  // Index 1 is stored as 0, which does write an H switch, and with both aberration boxes off the
  // -C pair vanishes altogether.
  f.CB_Highlights_Recovery->setCurrentIndex(1);
  f.CB_WB->setCurrentIndex(0);
  f.CheckBox_Aberration_Blue->setChecked(false);
  f.SaveOptions();
  EXPECT_EQ(RawImport_BuildSwitches(*G_IniFile), QStringLiteral("-H 0 -w "));
}

TEST_F(RawImportOptions, ShowsTheCamerasPreviewAndData) {
  const QString dng = Tmp.File(QStringLiteral("shot.dng"));
  ASSERT_TRUE(WriteTestDng(dng, 32, 24, "Seed"));
  // The dialog looks up the current picture's name when built, so it has to be in the ini file
  // first.
  G_IniFile->WriteString(QStringLiteral("Current_File"), QStringLiteral("Name"), dng);
  TFormRawImport_Options f;
  EXPECT_EQ(f.Label_Name->text(), QStringLiteral("shot.dng"));
  EXPECT_EQ(f.Label_Camera->text(), QStringLiteral("Seed"));
  EXPECT_EQ(f.Label_Size->text(), QStringLiteral("32 X 24"));
  EXPECT_TRUE(f.Label_FNumber_ExpTime->text().startsWith(QStringLiteral("FNr: ")));
  EXPECT_EQ(f.ImageEnView1->LayersCount(), 1);
  // An unreadable name leaves the designed texts.
  G_IniFile->WriteString(QStringLiteral("Current_File"), QStringLiteral("Name"), Tmp.File(QStringLiteral("gone.nef")));
  TFormRawImport_Options g;
  EXPECT_EQ(g.Label_Camera->text(), QStringLiteral("Label_Camera"));
}

}  // namespace

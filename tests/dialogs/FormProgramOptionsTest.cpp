// The program options dialog: every option through the settings store and back, the project's
// own settings, Cancel, and the ranges its labels state.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>

#include "dialogs/FormProgramOptions.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "base/Kavro_GlobalOptions.h"
#include "base/RegistrySettings.h"
#include "platform/win/ModalForms.h"
#include "platform/win/Registry.h"
#include "support/TempFolder.h"

namespace {

// Options and dialog work on a hive file in a folder of the fixture's own. That file must be set
// before the options object is made, because the object reads the store as it is built.
class ProgramOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Registry_SetHiveFile(HKEY_CURRENT_USER, Temp.File("HKEY_CURRENT_USER.reg"));
    G_GlobalOptions = std::make_unique<TKavro_GlobalOptions>();
    TFormProgramOptions::CancelDelayMs = 0;
  }
  void TearDown() override {
    G_GlobalOptions.reset();
    // Only some tests open a project, so the shell may not exist. G_CurrentProject points to a
    // project made by the shell and is cleared once the shell is gone.
    if (G_ProjectsShell) ProjectsShell_Finalize();
    G_CurrentProject = nullptr;
    Registry_SetHiveFile(HKEY_CURRENT_USER, QString());
  }
  // Call this before building the dialog, which fills its project page in its constructor.
  void OpenProject() {
    ProjectsShell_Initialize();
    G_CurrentProject = G_ProjectsShell->AddProject(true);
    G_CurrentProject->Ready = true;
  }
  TempFolder Temp;
};

}  // namespace

TEST_F(ProgramOptionsTest, ApplyStoresEveryOptionAndAFreshStartReadsThemBack) {
  TFormProgramOptions form;
  // The answerer stands in for the user: Execute() hands it the open dialog, and what it returns
  // becomes the dialog's result. Here that is the result the click on Apply has set. The unchecked
  // cast relies on form being the only dialog that Execute() opens.
  ScopedModalFormAnswerer answer([](QDialog& d) {
    auto& f = static_cast<TFormProgramOptions&>(d);
    f.ComboBox_SaveDialog->setCurrentIndex(0);
    f.CheckBox_AskQuickSaveOW->setChecked(false);
    f.ComboBox_RawDefaultConversion->setCurrentIndex(3);
    f.CheckBox_RawKeepLastSettings->setChecked(true);
    f.checkbox_MaxScannerCompatibility->setChecked(true);
    // The top of the range matters here, since a QSpinBox left at its default maximum of 99 would
    // cut 255 down to it.
    f.IntEdit_AutoCrop_Tolerance->setValue(255);
    f.CheckBox_EnablePixelMagnification->setChecked(true);
    f.CheckBox_UseBiggerPreviews->setChecked(true);
    f.CheckBox_Batch_EnableUndoForEachItem->setChecked(false);
    f.Edit_NamingConventions_DEF_NewLayer->setText("Ebene");
    f.Edit_NamingConventions_DEF_BackgroundLayer->setText("Grund");
    f.Edit_NamingConventions_DEF_LayerFromCopy->setText("Kopie");
    f.Edit_NamingConventions_DEF_SaveSuffix->setText("_neu");
    f.Edit_NamingConventions_DEF_NewProject->setText("Bild");
    f.CheckBox_EnableSkin->setChecked(false);
    f.ComboBox_SelectSkin->setCurrentIndex(3);
    f.ComboBox_DisplayColor->setCurrentIndex(2);
    f.CheckBox_CenterPicture->setChecked(false);
    QTest::mouseClick(f.Button_Apply, Qt::LeftButton);
    return d.result();
  });
  EXPECT_EQ(form.Execute(0), QDialog::Accepted);
  // A second options object is built from the store, so the checks below cannot pass on values
  // that only lived in memory. The reference is taken after the swap, as the old object is gone by
  // then.
  G_GlobalOptions = std::make_unique<TKavro_GlobalOptions>();
  const TKavro_GlobalOptions& o = *G_GlobalOptions;
  EXPECT_EQ(o.GL_OPT_SAVE_DLGSTYLE, 0);
  EXPECT_FALSE(o.GL_OPT_ASKOWQUICKSAVE);
  EXPECT_EQ(o.GL_OPT_SAVE_RAW_DEFCONVERSION, TFileFormat::Jpeg);
  EXPECT_TRUE(o.GL_OPT_RAW_KEEPSETTINGS);
  EXPECT_TRUE(o.GL_OPT_MAXTWAINCOMPATIBILITY);
  EXPECT_EQ(o.GL_OPT__OTHER_AUTOCROPTOL, 255);  // the label's "0-255" holds
  EXPECT_TRUE(o.GL_OPT_OTHER_ENABLEPIXELMAGNIFICATION);
  EXPECT_TRUE(o.GL_OPT_OTHER_BIGPREVIEWS);
  EXPECT_FALSE(o.GL_OPT_BATCH_ENABLEUNDO_FOREACHITEM);
  EXPECT_EQ(o.GL_OPT_NAMINGCONVENTIONS_DEF_NEWLAYER, "Ebene");
  EXPECT_EQ(o.GL_OPT_NAMINGCONVENTIONS_DEF_BGLAYER, "Grund");
  EXPECT_EQ(o.GL_OPT_NAMINGCONVENTIONS_DEF_LAYERFROMCOPY, "Kopie");
  EXPECT_EQ(o.GL_OPT_SAVE_SUFFIX, "_neu");
  EXPECT_EQ(o.GL_OPT_NAMINGCONVENTIONS_DEF_NEWPROJECT, "Bild");
  EXPECT_FALSE(o.GL_OPT_APPEARENCE_SKINENABLED);
  EXPECT_EQ(o.GL_OPT_APPEARENCE_SKINCURRENT, 3);
  EXPECT_EQ(o.GL_OPT_APPEARENCE_DISPLAYCOLOR, 2);
  EXPECT_FALSE(o.GL_OPT_APPEARENCE_PICTURECENTERED);
}

TEST_F(ProgramOptionsTest, AnUnknownRawIdShowsNoChoiceAndApplyKeepsIt) {
  // Targa has no entry in the raw conversion list, so the box shows index -1. Apply must not turn
  // that -1 into a format, or a stored id the list does not know would be lost.
  G_GlobalOptions->GL_OPT_SAVE_RAW_DEFCONVERSION = TFileFormat::Targa;
  TFormProgramOptions form;
  EXPECT_EQ(form.ComboBox_RawDefaultConversion->currentIndex(), -1);
  form.ApplyClick();
  EXPECT_EQ(G_GlobalOptions->GL_OPT_SAVE_RAW_DEFCONVERSION, TFileFormat::Targa);
}

TEST_F(ProgramOptionsTest, WithoutAProjectOnlyTheProgramPageShows) {
  TFormProgramOptions form;
  int shownPage = -1;
  ScopedModalFormAnswerer answer([&](QDialog&) {
    shownPage = form.PageControl1->currentIndex();
    return int(QDialog::Rejected);
  });
  form.Execute(1);
  EXPECT_EQ(shownPage, 0);
  EXPECT_FALSE(form.PageControl1->isTabVisible(1));
}

TEST_F(ProgramOptionsTest, CancelReadsTheStoredOptionsBackAndStillReportsTheColourChoice) {
  G_GlobalOptions->GL_OPT_APPEARENCE_DISPLAYCOLOR = 1;
  // Stores 1, the value Cancel must bring back after the box and the option have both moved to 2.
  G_GlobalOptions->Save();
  TFormProgramOptions form;
  ScopedModalFormAnswerer answer([](QDialog& d) {
    auto& f = static_cast<TFormProgramOptions&>(d);
    f.ComboBox_DisplayColor->setFocus();
    QTest::keyClick(f.ComboBox_DisplayColor, Qt::Key_Down);  // a user's pick
    G_GlobalOptions->GL_OPT_APPEARENCE_DISPLAYCOLOR = 2;     // changed meanwhile, not stored
    QTest::mouseClick(f.Button_Cancel, Qt::LeftButton);
    return d.result();
  });
  EXPECT_EQ(form.Execute(0), QDialog::Rejected);
  EXPECT_TRUE(form.DisplayColorChanged);
  EXPECT_EQ(G_GlobalOptions->GL_OPT_APPEARENCE_DISPLAYCOLOR, 1);
  EXPECT_EQ(form.ComboBox_DisplayColor->currentIndex(), 1);
}

TEST_F(ProgramOptionsTest, TheProjectPageEditsTheProjectsOwnSettings) {
  OpenProject();
  TKavro_Project& p = *G_CurrentProject;
  TFormProgramOptions form;
  EXPECT_EQ(form.Edit_NamingConventions_Project_SaveSuffix->text(), "_edited");  // the global one
  EXPECT_FALSE(form.Edit_NamingConventions_Project_SaveSuffix->isEnabled());
  // 200 is above the 99 a QSpinBox allows by default, so a range that was left unset would cut the
  // project's depth and Apply would write the lower number back.
  EXPECT_EQ(form.Edit_UndoBufferMax_Project->value(), 200);  // the default depth survives the edit
  EXPECT_EQ(form.Edit_UndoBufferMax_Project->minimum(), 10);  // "Min 10"
  ScopedModalFormAnswerer answer([](QDialog& d) {
    auto& f = static_cast<TFormProgramOptions&>(d);
    // Only EXPECT works in here: ASSERT returns without a value, and this lambda returns an int.
    EXPECT_EQ(f.PageControl1->currentIndex(), 1);
    // The box starts ticked, so this turns the shared suffix off and frees the project's own
    // field.
    f.CheckBox_Default_NamingConventions_SaveSuffix->click();
    EXPECT_TRUE(f.Edit_NamingConventions_Project_SaveSuffix->isEnabled());
    f.Edit_NamingConventions_Project_SaveSuffix->setText("_mine");
    f.Edit_GridSize_X_Project->setValue(25);
    f.CheckBox_GridShow_Project->setChecked(true);
    QTest::mouseClick(f.Button_Apply, Qt::LeftButton);
    return d.result();
  });
  form.Execute(1);
  EXPECT_FALSE(p.UseGlobalSaveSuffix);
  EXPECT_EQ(p.SaveSuffix(), "_mine");
  EXPECT_EQ(p.GridX, 25);
  EXPECT_TRUE(p.ShowGrid);
  EXPECT_EQ(p.UndoDepth, 200);
}

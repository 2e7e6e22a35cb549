/*
 * Checks the upgrade of the settings from older layouts, which runs as three steps, each with its
 * own stored revision number. The tests fill a registry with old names, call
 * ApplyRegistryRevisions once and look at which sections and values exist afterwards. A step that
 * runs renames or moves its sections, makes those that are absent and then stores the current
 * build as its revision, so that it does not run again.
 */
#include "base/RegistryRevisions.h"

#include "base/RegistrySettings.h"
#include "tests/base/SettingsFixture.h"

using RegistryRevisions = SettingsTest;

namespace {

// A number that was never stored reads as 0, the same as an installation that was never upgraded.
int32_t Revision(const char* name) { return RegReadInteger("Registry Revisions", name, 0); }

}  // namespace

TEST_F(RegistryRevisions, AnEmptyRegistryGetsEverySectionAndTheCurrentRevisions) {
  ApplyRegistryRevisions();
  for (const char* s : {"Drawing_Selections", "Drawing_Tools", "Settings_General", "IniFiles", "GUI",
                        "TFormGradients", "TFormObjectsFactory", "TFormAddText", "TFormCorrections",
                        "TFormLayers", "TFormFilters", "TFormTools", "TFormResizeRescale",
                        "TFormFilters_LightStudio", "TFormTransformations", "TFormLayerAlphaChannel",
                        "TFormNewProject", "TFormWebGallery", "TFormHistogram", "TFormBrowsePictures",
                        "TKavro_GlobalOptions"})
    EXPECT_TRUE(RegSectionExists(s)) << s;
  // The old name is a source for the move only; a new installation must not get it.
  EXPECT_FALSE(RegSectionExists("Options_General"));
  EXPECT_EQ(Revision("Rev_0"), ProgramBuild);
  EXPECT_EQ(Revision("Rev_1"), ProgramBuild);
  EXPECT_EQ(Revision("Rev_2"), ProgramBuild);
}

TEST_F(RegistryRevisions, AnOldInstallationEndsWithThePresentNames) {
  // "gridstepx" stands alone and is renamed to Grid_DX with its 12. "gridstepy" has a successor
  // beside it, so its 8 is dropped and Grid_DY keeps 9. All of them end up in the section with the
  // new name.
  RegWriteInteger("Options_General", "gridstepx", 12);
  RegWriteInteger("Options_General", "gridstepy", 8);
  RegWriteInteger("Options_General", "Grid_DY", 9);
  RegWriteInteger("Options_General", "Panel_Container_W", 210);
  RegWriteInteger("Options_General", "Tolerance_AutoCrop", 33);
  RegWriteBool("Options_General", "Pixel_Magnification", true);
  RegWriteString("general_settings", "LastFolder_Files", "/pictures/");
  RegWriteInteger("TForm22", "Left", 5);
  RegWriteInteger("TFormLayers", "Left", 6);  // both old and new: the old one is dropped
  ApplyRegistryRevisions();

  EXPECT_EQ(RegReadInteger("TKavro_GlobalOptions", "Grid_DX", 0), 12);
  EXPECT_EQ(RegReadInteger("TKavro_GlobalOptions", "Grid_DY", 0), 9);
  EXPECT_EQ(RegReadInteger("TKavro_GlobalOptions", "gridstepy", -1), -1);
  EXPECT_EQ(RegReadInteger("TKavro_GlobalOptions", "FloatingWindows_Container_Width", 0), 210);
  EXPECT_EQ(RegReadInteger("TKavro_GlobalOptions", "GL_OPT__OTHER_AUTOCROPTOL", 0), 33);
  EXPECT_TRUE(RegReadBool("TKavro_GlobalOptions", "GL_OPT_OTHER_ENABLEPIXELMAGNIFICATION", false));
  EXPECT_EQ(RegReadString("Settings_General", "LastFolder_Files", ""), "/pictures/");
  EXPECT_EQ(RegReadInteger("TFormLayers", "Left", 0), 6);
  EXPECT_FALSE(RegSectionExists("TForm22"));
  EXPECT_FALSE(RegSectionExists("general_settings"));
  EXPECT_FALSE(RegSectionExists("Options_General"));
}

TEST_F(RegistryRevisions, EachStepRunsOnlyBelowItsThreshold) {
  struct Case {
    int32_t Rev0, Rev1, Rev2;
    bool Runs0, Runs1, Runs2;
  };
  // The rows sit on both sides of each threshold: Rev_0 runs at 627 but not at 628, Rev_1 at 630
  // but not at 631, Rev_2 at 636 but not at 637. Mixing them shows that the steps do not depend on
  // one another.
  const Case cases[] = {
      {0, 0, 0, true, true, true},            // never upgraded
      {628, 630, 637, false, true, false},    // 630 is below 631
      {627, 631, 636, true, false, true},
      {658, 658, 700, false, false, false},   // 700: already newer
  };
  for (const Case& c : cases) {
    // The checks below go by whether a section exists, so those made by the case before have to be
    // gone.
    RegDeleteSection("");
    // A 0 in the table means that the value is left out, not that a zero is stored.
    if (c.Rev0) RegWriteInteger("Registry Revisions", "Rev_0", c.Rev0);
    if (c.Rev1) RegWriteInteger("Registry Revisions", "Rev_1", c.Rev1);
    if (c.Rev2) RegWriteInteger("Registry Revisions", "Rev_2", c.Rev2);
    RegWriteInteger("Interface", "x", 1);           // renamed by Rev_0
    RegWriteInteger("TRollup", "x", 1);             // renamed by Rev_1
    RegWriteInteger("Options_General", "x", 1);     // moved by Rev_2
    ApplyRegistryRevisions();
    // The new section name tells whether a step ran, because nothing else in this test creates it.
    EXPECT_EQ(RegSectionExists("GUI"), c.Runs0) << c.Rev0;
    EXPECT_EQ(RegSectionExists("TFormTools"), c.Runs1) << c.Rev1;
    EXPECT_EQ(RegSectionExists("TKavro_GlobalOptions"), c.Runs2) << c.Rev2;
    EXPECT_EQ(Revision("Rev_1"), c.Runs1 ? ProgramBuild : c.Rev1);
    // A step that is skipped leaves its number alone: 700 stays 700 and is not set back to the
    // program's build.
    EXPECT_EQ(Revision("Rev_2"), c.Runs2 ? ProgramBuild : c.Rev2);
  }
}

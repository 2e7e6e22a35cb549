/*
 * Follows the global options through their life against registry hives kept in a temporary folder:
 * the defaults of a first start, saving, loading again, and falling back when data is missing or
 * damaged. An options object fills itself from the registry when constructed and writes its values
 * when destroyed, so the tests read the registry on either side of that moment.
 * ApplyRegistryRevisions has to come before the first object wherever a test counts on the section
 * being there.
 */
#include "base/Kavro_GlobalOptions.h"

#include "base/RegistryRevisions.h"
#include "base/RegistrySettings.h"
#include "platform/vcl/StringList.h"
#include "tests/base/SettingsFixture.h"

using GlobalOptions = SettingsTest;

namespace {

// Gives -1 for a section that cannot be opened, which keeps it apart from 0, a section without
// values. The read-only open keeps the counting itself from creating the section.
int ValueCount(const QString& section) {
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(SettingsRootKey + section)) return -1;
  TStringList names;
  reg.GetValueNames(names);
  return names.Count();
}

}  // namespace

TEST_F(GlobalOptions, FirstStartHasTheDefaultsAndTheEndWritesAllNineteen) {
  ApplyRegistryRevisions();
  GlobalOptions_Initialize();
  const TKavro_GlobalOptions& o = *G_GlobalOptions;
  EXPECT_EQ(o.GL_OPT_ASKNEWVERSION, 658);
  EXPECT_EQ(o.GL_OPT_SAVE_DLGSTYLE, 1);
  EXPECT_EQ(o.GL_OPT_SAVE_SUFFIX, "_edited");
  EXPECT_TRUE(o.GL_OPT_ASKOWQUICKSAVE);
  EXPECT_EQ(o.GL_OPT_SAVE_RAW_DEFCONVERSION, TFileFormat::Tiff);
  EXPECT_FALSE(o.GL_OPT_RAW_KEEPSETTINGS);
  EXPECT_FALSE(o.GL_OPT_MAXTWAINCOMPATIBILITY);
  EXPECT_EQ(o.GL_OPT_NAMINGCONVENTIONS_DEF_NEWPROJECT, "NewImage");
  EXPECT_EQ(o.GL_OPT_NAMINGCONVENTIONS_DEF_NEWLAYER, "Layer");
  EXPECT_EQ(o.GL_OPT_NAMINGCONVENTIONS_DEF_BGLAYER, "Background");
  EXPECT_EQ(o.GL_OPT_NAMINGCONVENTIONS_DEF_LAYERFROMCOPY, "Layer From Copy");
  EXPECT_EQ(o.GL_OPT__OTHER_AUTOCROPTOL, 10);
  EXPECT_FALSE(o.GL_OPT_OTHER_ENABLEPIXELMAGNIFICATION);
  EXPECT_FALSE(o.GL_OPT_OTHER_BIGPREVIEWS);
  EXPECT_TRUE(o.GL_OPT_BATCH_ENABLEUNDO_FOREACHITEM);
  EXPECT_TRUE(o.GL_OPT_APPEARENCE_PICTURECENTERED);
  EXPECT_TRUE(o.GL_OPT_APPEARENCE_SKINENABLED);
  EXPECT_EQ(o.GL_OPT_APPEARENCE_SKINCURRENT, 2);
  EXPECT_EQ(o.GL_OPT_APPEARENCE_DISPLAYCOLOR, 0);
  // 0 and not -1: the upgrade has made the section, but the defaults checked above still live in
  // the object alone.
  EXPECT_EQ(ValueCount("TKavro_GlobalOptions"), 0);
  GlobalOptions_Finalize();
  EXPECT_EQ(G_GlobalOptions, nullptr);
  EXPECT_EQ(ValueCount("TKavro_GlobalOptions"), 19);
  EXPECT_EQ(RegReadString("TKavro_GlobalOptions", "GL_OPT_NAMINGCONVENTIONS_DEF_BGLAYER", ""), "Background");
}

TEST_F(GlobalOptions, StoredValuesComeBackAndCancelRestoresThem) {
  ApplyRegistryRevisions();
  {
    TKavro_GlobalOptions o;
    o.GL_OPT_SAVE_SUFFIX = "_copy";
    o.GL_OPT_APPEARENCE_SKINCURRENT = 3;
    o.GL_OPT_ASKOWQUICKSAVE = false;
    o.GL_OPT_SAVE_RAW_DEFCONVERSION = TFileFormat::Png;
  }  // destroyed: saved
  // Settings of earlier versions hold the format's number.
  EXPECT_EQ(RegReadInteger("TKavro_GlobalOptions", "GL_OPT_SAVE_RAW_DEFCONVERSION", 0), 5);
  TKavro_GlobalOptions o;
  EXPECT_EQ(o.GL_OPT_SAVE_SUFFIX, "_copy");
  EXPECT_EQ(o.GL_OPT_APPEARENCE_SKINCURRENT, 3);
  EXPECT_FALSE(o.GL_OPT_ASKOWQUICKSAVE);
  EXPECT_EQ(o.GL_OPT_SAVE_RAW_DEFCONVERSION, TFileFormat::Png);
  o.GL_OPT_SAVE_SUFFIX = "_changed";  // the options window, then Cancel
  // The object is still alive, so "_changed" was never saved and Load puts the stored "_copy" back
  // over it.
  o.Load();
  EXPECT_EQ(o.GL_OPT_SAVE_SUFFIX, "_copy");
}

TEST_F(GlobalOptions, AMissingSectionOrADamagedValueFallsBackToTheDefaults) {
  RegWriteInteger("Registry Revisions", "Rev_2", 658);  // the upgrade will not recreate it
  // Three kinds of damage: text in place of a number, a number in place of text, and a number of
  // the right type outside the known formats. Each costs only its own value, which takes its
  // default.
  RegWriteString("TKavro_GlobalOptions", "GL_OPT_SAVE_DLGSTYLE", "two");
  RegWriteInteger("TKavro_GlobalOptions", "GL_OPT_SAVE_SUFFIX", 5);
  RegWriteInteger("TKavro_GlobalOptions", "GL_OPT_SAVE_RAW_DEFCONVERSION", 55);  // names no format
  auto o = std::make_unique<TKavro_GlobalOptions>();
  EXPECT_EQ(o->GL_OPT_SAVE_DLGSTYLE, 1);
  EXPECT_EQ(o->GL_OPT_SAVE_SUFFIX, "_edited");
  EXPECT_EQ(o->GL_OPT_SAVE_RAW_DEFCONVERSION, TFileFormat::Tiff);
  RegDeleteSection("TKavro_GlobalOptions");
  EXPECT_NO_THROW(o->Load());
  EXPECT_EQ(o->GL_OPT__OTHER_AUTOCROPTOL, 10);
  o.reset();
  // The section was deleted above, so reading 1 instead of the passed 0 proves that the destructor
  // wrote the value again.
  EXPECT_EQ(RegReadInteger("TKavro_GlobalOptions", "GL_OPT_SAVE_DLGSTYLE", 0), 1);
}

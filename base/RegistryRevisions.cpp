/*
 * Brings settings stored by older builds to the present section and value names. Three steps run
 * in order, each guarded by its own value in the revisions section, which receives the running
 * build's number once the step is through. Later steps build on the names left by earlier ones, so
 * neither their order nor their old names can be changed alone.
 */
#include "base/RegistryRevisions.h"

#include <utility>

#include "base/RegistrySettings.h"

namespace {

const QLatin1String kRevisionsSection("Registry Revisions");

using Renames = std::initializer_list<std::pair<const char*, const char*>>;

// True when the step already ran with a build that knows its names.
bool RevisionDone(const QString& ValueName, int32_t Threshold) {
  // A missing value reads as 0 and means the step never ran. With threshold 628, a stored 627 runs
  // the step again, while 628 or more skips it.
  const int32_t stored = RegReadInteger(kRevisionsSection, ValueName, 0);
  return stored != 0 && stored >= Threshold;
}

void RenameSections(Renames List) {
  for (const auto& [from, to] : List)
    RenameSettingsSection(QString::fromLatin1(from), QString::fromLatin1(to), true);
}

void RenameValues(const QString& Section, Renames List) {
  for (const auto& [from, to] : List)
    RegRenameValue(Section, QString::fromLatin1(from), QString::fromLatin1(to));
}

}  // namespace

void RenameSettingsSection(const QString& OldSection, const QString& NewSection, bool CreateIfMissing) {
  if (RegSectionExists(OldSection)) {
    RegMoveSection(OldSection, NewSection, true);
    // Anything the move left under the old name is deleted, so that the old section does not count
    // as present next time.
    if (RegSectionExists(OldSection)) RegDeleteSection(OldSection);
  } else if (CreateIfMissing) {
    RegCreateSection(NewSection);
  }
}

// Stores the running build, not the step's threshold; a build numbered below the threshold would
// therefore repeat the step on each call.
void WriteRegistryRevision(const QString& ValueName) {
  RegWriteInteger(kRevisionsSection, ValueName, ProgramBuild);
}

void ApplyRevision_Rev0() {
  if (RevisionDone(QStringLiteral("Rev_0"), 628)) return;
  RenameSections({{"Drawing_Selections_Options", "Drawing_Selections"},
                  {"Drawing_Tools_Options", "Drawing_Tools"},
                  {"general_settings", "Settings_General"},
                  {"Ini_File", "IniFiles"},
                  {"Interface", "GUI"}});
  // These values are renamed while their section is still called "Options_General";
  // ApplyRevision_Rev2 moves it away later.
  RenameValues(QStringLiteral("Options_General"),
               {{"gridstepx", "Grid_DX"},
                {"gridstepy", "Grid_DY"},
                {"Panel_Container_W", "FloatingWindows_Container_Width"},
                {"ShowToolbar_File", "ToolBar_MenuFile.Show"},
                {"ShowToolbar_Batch", "ToolBar_MenuBatch.Show"},
                {"ShowToolbar_Correction", "ToolBar_MenuCorrection.Show"}});
  // Recorded last, so a step cut short by an exception runs again the next time.
  WriteRegistryRevision(QStringLiteral("Rev_0"));
}

void ApplyRevision_Rev1() {
  if (RevisionDone(QStringLiteral("Rev_1"), 631)) return;
  RenameSections({{"Tgradientform", "TFormGradients"},
                  {"TCalendarform", "TFormObjectsFactory"},
                  {"TForm17", "TFormAddText"},
                  {"TForm20", "TFormCorrections"},
                  {"TForm22", "TFormLayers"},
                  {"TForm23", "TFormFilters"},
                  {"TRollup", "TFormTools"},
                  {"TForm28", "TFormResizeRescale"},
                  {"TForm33", "TFormFilters_LightStudio"},
                  {"TForm35", "TFormTransformations"},
                  {"TForm31", "TFormLayerAlphaChannel"},
                  {"TForm19", "TFormNewProject"},
                  {"WebGalleryForm", "TFormWebGallery"},
                  {"THistogram_Form", "TFormHistogram"},
                  {"TBrowsePicturesform", "TFormBrowsePictures"}});
  WriteRegistryRevision(QStringLiteral("Rev_1"));
}

void ApplyRevision_Rev2() {
  if (RevisionDone(QStringLiteral("Rev_2"), 637)) return;
  RenameSettingsSection(QStringLiteral("Options_General"), QStringLiteral("TKavro_GlobalOptions"), true);
  // The values are looked up under the new section name, so this must follow the section's rename
  // above.
  RenameValues(QStringLiteral("TKavro_GlobalOptions"),
               {{"Tolerance_AutoCrop", "GL_OPT__OTHER_AUTOCROPTOL"},
                {"Pixel_Magnification", "GL_OPT_OTHER_ENABLEPIXELMAGNIFICATION"}});
  WriteRegistryRevision(QStringLiteral("Rev_2"));
}

// For example, "gridstepx" in "Options_General" first becomes "Grid_DX" there, then moves with its
// section to "TKavro_GlobalOptions". With the last step run first, the first would no longer find
// it.
void ApplyRegistryRevisions() {
  ApplyRevision_Rev0();
  ApplyRevision_Rev1();
  ApplyRevision_Rev2();
}

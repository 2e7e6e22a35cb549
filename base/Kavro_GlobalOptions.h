#pragma once
// The nineteen program-wide options, kept in the settings section "TKavro_GlobalOptions" under
// their own names. Created with the defaults and then the stored values; saved when destroyed.
#include <QtCore/QString>
#include <cstdint>
#include <memory>

#include "base/FileFormats.h"

class TKavro_GlobalOptions {
 public:
  TKavro_GlobalOptions();
  ~TKavro_GlobalOptions();
  TKavro_GlobalOptions(const TKavro_GlobalOptions&) = delete;
  TKavro_GlobalOptions& operator=(const TKavro_GlobalOptions&) = delete;

  // Every field from the store, the present value as its default; a missing or unreadable value
  // (or section) keeps the present value.
  void Load();
  void Save() const;

  // The highest build the user was already asked about.
  int32_t GL_OPT_ASKNEWVERSION;
  // 0 "Windows Style", 1 "Kavro Glimmerpane Style".
  int32_t GL_OPT_SAVE_DLGSTYLE = 1;
  QString GL_OPT_SAVE_SUFFIX = QStringLiteral("_edited");
  bool GL_OPT_ASKOWQUICKSAVE = true;
  // The format a camera raw picture is saved into: TIFF, BMP, PNG or JPEG. A stored number that
  // names no format is reported and leaves the present value.
  TFileFormat GL_OPT_SAVE_RAW_DEFCONVERSION = TFileFormat::Tiff;
  bool GL_OPT_RAW_KEEPSETTINGS = false;
  bool GL_OPT_MAXTWAINCOMPATIBILITY = false;
  QString GL_OPT_NAMINGCONVENTIONS_DEF_NEWPROJECT = QStringLiteral("NewImage");
  QString GL_OPT_NAMINGCONVENTIONS_DEF_NEWLAYER = QStringLiteral("Layer");
  QString GL_OPT_NAMINGCONVENTIONS_DEF_BGLAYER = QStringLiteral("Background");
  QString GL_OPT_NAMINGCONVENTIONS_DEF_LAYERFROMCOPY = QStringLiteral("Layer From Copy");
  // 0 to 255.
  int32_t GL_OPT__OTHER_AUTOCROPTOL = 10;
  bool GL_OPT_OTHER_ENABLEPIXELMAGNIFICATION = false;
  bool GL_OPT_OTHER_BIGPREVIEWS = false;
  bool GL_OPT_BATCH_ENABLEUNDO_FOREACHITEM = true;
  bool GL_OPT_APPEARENCE_PICTURECENTERED = true;
  bool GL_OPT_APPEARENCE_SKINENABLED = true;
  // 0 "Zircon", 1 "Hitting Gray ", 2 "Blue Agate-Gem", 3 "Gentle Purple".
  int32_t GL_OPT_APPEARENCE_SKINCURRENT = 2;
  // 0 "Bright", 1 "Medium", 2 "Dark".
  int32_t GL_OPT_APPEARENCE_DISPLAYCOLOR = 0;
};

extern std::unique_ptr<TKavro_GlobalOptions> G_GlobalOptions;

// The options module's start and end: creates G_GlobalOptions (after the revision upgrade), and
// frees it, which saves it.
void GlobalOptions_Initialize();
void GlobalOptions_Finalize();

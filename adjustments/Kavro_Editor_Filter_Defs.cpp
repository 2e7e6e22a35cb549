/*
 * Finds, loads and frees the one filter presets store: FilterDefs_Store makes it on the first call
 * and returns the same object until FilterDefs_Finalize.
 */
#include "adjustments/Kavro_Editor_Filter_Defs.h"

#include <QtCore/QFile>

#include "base/Globals.h"
#include "base/Kavro_XML_INIHandler.h"
#include "platform/vcl/FileRoad.h"

namespace {

bool StoreBroken = false;

QString ShippedFileName() { return G_AppDataFolder + QStringLiteral("kg_filters.ini"); }

}  // namespace

QString FilterDefs_UserFileName() {
  const QString folder = G_ProgramDataFolder.isEmpty() ? G_AppDataFolder : G_ProgramDataFolder;
  return folder + QStringLiteral("kg_filters.ini");
}

TKavro_XML_INIHandler& FilterDefs_Store() {
  if (G_FilterPresets) return *G_FilterPresets;
  const QString user = FilterDefs_UserFileName();
  const QString source = FileRoad_Exists(user) ? user : ShippedFileName();
  G_FilterPresets = std::make_unique<TKavro_XML_INIHandler>(source, QStringLiteral("KG_FILTERS_ROOT"));
  StoreBroken = false;
  if (FileRoad_Exists(source)) {
    try {
      G_FilterPresets->Load();
    } catch (const EKavroError&) {
      // Only a failed user copy marks the store as broken, since saves go there and not to the
      // shipped file. An empty store replaces the one whose load failed.
      StoreBroken = source == user;
      G_FilterPresets = std::make_unique<TKavro_XML_INIHandler>(source, QStringLiteral("KG_FILTERS_ROOT"));
    }
  }
  // Set after loading, so that presets read from the shipped file are saved to the user's copy.
  G_FilterPresets->FileName = user;
  return *G_FilterPresets;
}

bool FilterDefs_StoreBroken() { return StoreBroken; }

void FilterDefs_Finalize() {
  G_FilterPresets.reset();
  StoreBroken = false;
}

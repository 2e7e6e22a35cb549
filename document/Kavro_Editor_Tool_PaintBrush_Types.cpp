/*
 * Keeps the brush options across runs: construction reads them from the settings section and
 * destruction writes them back. The base class loads and saves first in both directions. Each key
 * string appears once in LoadSettings and once in SaveSettings, and the two spellings must match
 * or an option falls back to its initial value at the next start.
 */
#include "document/Kavro_Editor_Tool_PaintBrush_Types.h"

#include <QtCore/QString>

#include "base/RegistrySettings.h"

std::unique_ptr<TKavro_EditingTool_PaintBrush> G_Tool_PaintBrush;

namespace {
const QString Section = QStringLiteral("TKavro_EditingTool_PaintBrush");
}

// A virtual call made during construction reaches this class's version, so an override in a
// further derived class would not run here.
TKavro_EditingTool_PaintBrush::TKavro_EditingTool_PaintBrush() { LoadSettings(); }

TKavro_EditingTool_PaintBrush::~TKavro_EditingTool_PaintBrush() { SaveSettings(); }

void TKavro_EditingTool_PaintBrush::LoadSettings() {
  TKavro_EditingTool::LoadSettings();
  PreciseCursors = RegReadBool(Section, QStringLiteral("Precise_Cursors"), PreciseCursors);
  StopPainting = RegReadBool(Section, QStringLiteral("Stop_Painting"), StopPainting);
  PaintingStyle = RegReadInteger(Section, QStringLiteral("Painting_Style"), PaintingStyle);
  RotateBrushes = RegReadBool(Section, QStringLiteral("RotateBrushes"), RotateBrushes);
  PaintingPrecision = RegReadInteger(Section, QStringLiteral("Painting_Precision"), PaintingPrecision);
  TabletPressureVar = RegReadInteger(Section, QStringLiteral("Tablet_Pressure_Var"), TabletPressureVar);
  // Raised after the last read so that a handler sees the complete set. During construction no
  // handler is attached yet, and the call does nothing.
  DoSettingsChanged();
}

void TKavro_EditingTool_PaintBrush::SaveSettings() {
  TKavro_EditingTool::SaveSettings();
  RegWriteBool(Section, QStringLiteral("Precise_Cursors"), PreciseCursors);
  RegWriteBool(Section, QStringLiteral("Stop_Painting"), StopPainting);
  RegWriteInteger(Section, QStringLiteral("Painting_Style"), PaintingStyle);
  RegWriteBool(Section, QStringLiteral("RotateBrushes"), RotateBrushes);
  RegWriteInteger(Section, QStringLiteral("Painting_Precision"), PaintingPrecision);
  RegWriteInteger(Section, QStringLiteral("Tablet_Pressure_Var"), TabletPressureVar);
}

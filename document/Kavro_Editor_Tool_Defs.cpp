/*
 * Creates the shared tool objects for the first user and frees them with the last, by one use
 * count, so each initialise needs its finalise.
 */
#include "document/Kavro_Editor_Tool_Defs.h"

#include "document/Kavro_Editor_Tool_MoveLayer_Types.h"
#include "document/Kavro_Editor_Tool_PaintBrush_Types.h"
#include "document/Kavro_Editor_Tool_RotateLayer_Types.h"
#include "document/Kavro_Editor_Tool_TransformLayer_Types.h"

namespace {
int ToolDefsUsers = 0;
}

void ToolDefs_Initialize() {
  if (ToolDefsUsers++ > 0) return;
  // A tool that is already set is kept, not replaced.
  if (!G_Tool_MoveLayer) G_Tool_MoveLayer = std::make_unique<TKavro_EditingTool_MoveLayer>();
  if (!G_Tool_RotateLayer) G_Tool_RotateLayer = std::make_unique<TKavro_EditingTool_RotateLayer>();
  if (!G_Tool_TransformLayer) G_Tool_TransformLayer = std::make_unique<TKavro_EditingTool_TransformLayer>();
  if (!G_Tool_PaintBrush) G_Tool_PaintBrush = std::make_unique<TKavro_EditingTool_PaintBrush>();
}

void ToolDefs_Finalize() {
  // A release too many stops at zero; the count never goes negative.
  if (ToolDefsUsers == 0 || --ToolDefsUsers > 0) return;
  G_Tool_PaintBrush.reset();
  G_Tool_RotateLayer.reset();
  G_Tool_TransformLayer.reset();
  G_Tool_MoveLayer.reset();
}

#pragma once
// The tool object behind the painting tools: it draws nothing itself and holds the painting
// options that the stroke thread, the canvas cursor and the Tools palette read and change.
#include <cstdint>
#include <memory>

#include "document/Kavro_Editor_Tool_Types.h"

class TKavro_EditingTool_PaintBrush : public TKavro_EditingTool {
 public:
  // Starts with every option off and both numbers 0, then reads the stored values.
  TKavro_EditingTool_PaintBrush();
  // Stores the options.
  ~TKavro_EditingTool_PaintBrush() override;

  // Section "TKavro_EditingTool_PaintBrush"; each value defaults to the present one.
  void LoadSettings() override;
  void SaveSettings() override;

  // The plain cross instead of the mode cursors.
  bool PreciseCursors = false;
  // A stroke lays no dabs while the pointer stands still.
  bool StopPainting = false;
  // Kept for the Tools palette (0 or 1).
  int32_t PaintingStyle = 0;
  // The brush turns along each segment.
  bool RotateBrushes = false;
  // Pointer samples per step, 0..100.
  int32_t PaintingPrecision = 0;
  // The pressure that counts as full (the stroke clamps it to 100..1000).
  int32_t TabletPressureVar = 0;
};

extern std::unique_ptr<TKavro_EditingTool_PaintBrush> G_Tool_PaintBrush;

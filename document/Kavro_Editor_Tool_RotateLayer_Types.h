#pragma once
// The rotate-layer tool's state.
#include <memory>

#include "document/Kavro_Editor_Tool_Types.h"
#include "platform/vcl/Types.h"

class TKavro_EditingTool_RotateLayer : public TKavro_EditingTool {
 public:
  TKavro_EditingTool_RotateLayer() { ResetRotation(); }
  void ResetRotation();
  // (left + width div 2, top + height div 2) of the current image layer.
  TPoint GetLayerCentre() const;

  Byte HandleGrabbed = 0;
  // A rotated preview is in the layer and waits for its commit.
  bool Engaged = false;
  // Position and size of the untouched layer (the work copy).
  int32_t OrigX = 0;
  int32_t OrigY = 0;
  // Radians, y downwards.
  double Angle = 0;
  int32_t OrigWidth = 0;
  int32_t OrigHeight = 0;
};

extern std::unique_ptr<TKavro_EditingTool_RotateLayer> G_Tool_RotateLayer;

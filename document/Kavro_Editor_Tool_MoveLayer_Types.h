#pragma once
// The move-and-resize tool's state.
#include <memory>

#include "document/Kavro_Editor_Tool_Types.h"
#include "platform/vcl/Types.h"

class TKavro_EditingTool_MoveLayer : public TKavro_EditingTool {
 public:
  // Handle grabbed at the start of a resize (0..8).
  Byte ResizeHandle = 0;
  // A resize preview is in the layer and waits for its commit.
  bool Engaged = false;
};

extern std::unique_ptr<TKavro_EditingTool_MoveLayer> G_Tool_MoveLayer;

#pragma once
// The base of the interactive layer tools: the geometry of one drag and its flags. The tools'
// drag behaviour is added by the canvas side; the layer operations need only their state.
#include <cstdint>

#include "document/base/FileFormats.h"

class QObject;

class TKavro_EditingTool {
 public:
  TKavro_EditingTool() { ResetState(); }
  virtual ~TKavro_EditingTool() = default;

  // Coordinates unset, both enabling flags on, not live; Control and the events stay.
  void ResetState();

  int32_t StartX = UnsetMarker;
  int32_t StartY = UnsetMarker;
  int32_t DragX = UnsetMarker;
  int32_t DragY = UnsetMarker;
  int32_t PrevX = UnsetMarker;
  int32_t PrevY = UnsetMarker;
  int32_t EndX = UnsetMarker;
  int32_t EndY = UnsetMarker;
  QObject* Control = nullptr;
  bool Live = false;
  bool DragEnabled = true;
  bool EndsEnabled = true;
};

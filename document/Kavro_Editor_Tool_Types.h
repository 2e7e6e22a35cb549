#pragma once
// The base of the interactive layer tools: the geometry of one drag, its flags and the four
// events the main window handles. Tools get picture coordinates and never see the window; the
// window turns mouse input into BeginTool / SetToolBounds / MoveToolPoint and draws the overlays.
#include <cstdint>
#include <functional>

#include "base/FileFormats.h"

class QObject;

class TKavro_EditingTool;
using TEditingToolEvent = std::function<void(TKavro_EditingTool* Sender)>;

class TKavro_EditingTool {
 public:
  TKavro_EditingTool() { ResetState(); }
  virtual ~TKavro_EditingTool() = default;

  // Coordinates unset, both enabling flags on, not live; Control and the events stay.
  void ResetState();

  // Puts the tool's result into the current layer (nothing in the base).
  virtual void Apply() {}
  virtual void LoadSettings() {}
  virtual void SaveSettings() {}
  void DoSettingsChanged();
  // Stores the driver, resets, then keeps the start point and the three flags.
  void BeginTool(QObject* AControl, int32_t X, int32_t Y, bool ADragEnabled, bool AEndsEnabled, bool ALive);
  // One drag step: the latest point and the point of the previous step.
  virtual void SetToolBounds(int32_t X, int32_t Y, int32_t APrevX, int32_t APrevY);
  // The end of the drag.
  virtual void MoveToolPoint(int32_t X, int32_t Y);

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

  TEditingToolEvent OnToolSettingsChanged;
  TEditingToolEvent OnToolStarted;
  TEditingToolEvent OnToolBoundsSet;
  TEditingToolEvent OnToolPointMoved;
};

// Screen pixels around a handle that still grab it.
inline constexpr int32_t HandleTolerance = 4;

// Makes sure the work layer holds the untouched copy of the current image layer.
void Tools_TakeWorkCopy();

#pragma once
// The move-and-resize tool: moves the current image or text layer, or resizes the current image
// layer by one of its eight handles, keeping the proportions when the layer asks for it. A resize
// stays pending (a nearest-neighbour preview from the untouched work copy) until it is committed.
#include <memory>

#include "document/Kavro_Editor_Tool_Types.h"
#include "platform/vcl/InclusiveRect.h"
#include "platform/vcl/Types.h"

class TKavro_EditingTool_MoveLayer : public TKavro_EditingTool {
 public:
  void StartMove(QObject* AControl, int32_t X, int32_t Y, bool ADragEnabled, bool AEndsEnabled, bool ALive, bool Resize);
  void SetToolBounds(int32_t X, int32_t Y, int32_t APrevX, int32_t APrevY) override;
  void MoveToolPoint(int32_t X, int32_t Y) override;
  void Apply() override;

  // 0 none, 1 left, 2 right, 3 top, 4 bottom (centres), 5 top-left, 6 top-right, 7 bottom-left,
  // 8 bottom-right; the first hit in that order wins.
  Byte HitTestHandle(int32_t X, int32_t Y) const;
  // The layer's bounds after a drag of the grabbed handle to (X, Y).
  TInclusiveRect ComputeResizeFrame(int32_t X, int32_t Y) const;

  // Handle points of the current image layer.
  TPoint GetLeftMidPoint() const;
  TPoint GetRightMidPoint() const;
  TPoint GetTopMidPoint() const;
  TPoint GetBottomMidPoint() const;
  TPoint GetTopLeftPoint() const;
  TPoint GetTopRightPoint() const;
  TPoint GetBottomLeftPoint() const;
  TPoint GetBottomRightPoint() const;

  void BeginMoveOutline();
  void BeginResize();
  void FinishMove();
  void FinishResize();
  void ApplyResize();

  // Handle grabbed at the start of a resize (0..8).
  Byte ResizeHandle = 0;
  // A resize preview is in the layer and waits for its commit.
  bool Engaged = false;
  bool ResizeMode = false;
  int32_t OrigWidth = 0;
  int32_t OrigHeight = 0;
  int32_t OrigX = 0;
  int32_t OrigY = 0;
  int32_t FrameLeft = 0;
  int32_t FrameRight = 0;
  int32_t FrameTop = 0;
  int32_t FrameBottom = 0;
  int32_t NewLeft = 0;
  int32_t NewRight = 0;
  int32_t NewTop = 0;
  int32_t NewBottom = 0;
  int32_t WorkWidth = 0;
  int32_t WorkHeight = 0;
};

extern std::unique_ptr<TKavro_EditingTool_MoveLayer> G_Tool_MoveLayer;

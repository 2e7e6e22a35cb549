#pragma once
// The transform-layer tool: the four corners of the current image layer move independently and
// the layer's picture is projected onto the quadrilateral they make.
#include <array>
#include <memory>

#include "document/Kavro_Editor_Tool_Types.h"
#include "platform/vcl/Types.h"

class TKavro_EditingTool_TransformLayer : public TKavro_EditingTool {
 public:
  // Nothing without image layers; else not engaged, no corner grabbed, and the original and
  // current corners those of the current image layer (PrevCorners stays).
  void InitCorners();
  // 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right, 0 none; the first hit wins.
  Byte HitTestCorner(int32_t X, int32_t Y) const;

  void StartTransform(QObject* AControl, int32_t X, int32_t Y, bool ADragEnabled, bool AEndsEnabled, bool ALive);
  void SetToolBounds(int32_t X, int32_t Y, int32_t APrevX, int32_t APrevY) override;
  void MoveToolPoint(int32_t X, int32_t Y) override;
  void Apply() override;

  Byte GrabbedCorner = 0;
  bool Engaged = false;
  // Current corners relative to the untouched top-left: top-left, top-right, bottom-right,
  // bottom-left.
  std::array<TPoint, 4> CornerOffsets{};
  TPoint NewPosition;
  // Inclusive corners: top-left, top-right, bottom-left, bottom-right.
  std::array<TPoint, 4> OrigCorners{};
  std::array<TPoint, 4> Corners{};
  std::array<TPoint, 4> PrevCorners{};
};

extern std::unique_ptr<TKavro_EditingTool_TransformLayer> G_Tool_TransformLayer;

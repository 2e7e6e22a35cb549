#pragma once
// The rotate-layer tool: turns the current image layer about its centre by a handle on a circle
// around it, and the geometry helpers the layer tools share.
#include <array>
#include <memory>

#include "document/Kavro_Editor_Tool_Types.h"
#include "platform/vcl/Types.h"

// Direction of (X, Y) seen from (CX, CY) in radians, y downwards, in (-pi/2, 3pi/2].
double Tools_AngleAround(int32_t X, int32_t Y, int32_t CX, int32_t CY);
// The point at P's distance from Centre in direction Angle.
TPoint Tools_PolarPoint(TPoint P, TPoint Centre, double Angle);
bool Tools_PointNear(TPoint P, TPoint Q, int32_t T);

class TKavro_EditingTool_RotateLayer : public TKavro_EditingTool {
 public:
  TKavro_EditingTool_RotateLayer() { ResetRotation(); }
  void ResetRotation();
  // (left + width div 2, top + height div 2) of the current image layer.
  TPoint GetLayerCentre() const;
  // 80 screen pixels from the centre in the direction of Angle.
  TPoint GetHandlePoint() const;
  bool HitTestHandle(int32_t X, int32_t Y) const;
  // The untouched rectangle's corners (top-left, top-right, bottom-right, bottom-left) turned by A.
  std::array<TPoint, 4> GetRotatedCorners(double A) const;

  void StartRotate(QObject* AControl, int32_t X, int32_t Y, bool ADragEnabled, bool AEndsEnabled, bool ALive);
  void SetToolBounds(int32_t X, int32_t Y, int32_t APrevX, int32_t APrevY) override;
  void MoveToolPoint(int32_t X, int32_t Y) override;
  void Apply() override;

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

#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Tool_MoveLayer_Types.h"
#include "document/Kavro_Editor_Tool_RotateLayer_Types.h"
#include "document/Kavro_Editor_Tool_TransformLayer_Types.h"
#include "document/Kavro_Output.h"

std::unique_ptr<TKavro_EditingTool_MoveLayer> G_Tool_MoveLayer;
std::unique_ptr<TKavro_EditingTool_RotateLayer> G_Tool_RotateLayer;
std::unique_ptr<TKavro_EditingTool_TransformLayer> G_Tool_TransformLayer;

void TKavro_EditingTool_RotateLayer::ResetRotation() {
  Engaged = false;
  HandleGrabbed = 0;
  Angle = 0;
}

TPoint TKavro_EditingTool_RotateLayer::GetLayerCentre() const {
  const TKavro_Output_Img_Layer* l = G_CurrentProject ? G_CurrentProject->CurrentImgLayer() : nullptr;
  if (!l) return {};
  return {l->X + l->GetWidth() / 2, l->Y + l->GetHeight() / 2};
}

void TKavro_EditingTool_TransformLayer::InitCorners() {
  if (!G_CurrentProject || G_CurrentProject->ImgLayerCount < 1) return;
  Engaged = false;
  GrabbedCorner = 0;
  if (G_CurrentProject->CurrentImgLayerIndex < 1 || !G_CurrentProject->Output) return;
  const TKavro_Output_Img_Layer* l = G_CurrentProject->CurrentImgLayer();
  const int32_t x = l->X, y = l->Y, w = l->GetWidth(), h = l->GetHeight();
  OrigCorners = {TPoint{x, y}, TPoint{x + w - 1, y}, TPoint{x, y + h - 1}, TPoint{x + w - 1, y + h - 1}};
  Corners = OrigCorners;
}

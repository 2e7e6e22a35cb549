// The layer tools' steps on the canvas: move and resize, rotate, transform.
// The canvas dispatch calls these hooks; the tools do the work in picture coordinates.
#include "document/Kavro_Editor_Tool_MoveLayer_Types.h"
#include "document/Kavro_Editor_Tool_RotateLayer_Types.h"
#include "document/Kavro_Editor_Tool_TransformLayer_Types.h"
#include "mainwindow/CanvasTools.h"
#include "mainwindow/FormMain.h"

// The resize handle (move), the rotation handle (rotate) or the corner (transform) under P; 0 for none.
int32_t TFormMain_Kavro::LayerTools_HitAtPress(ToolId Tool, TPoint P) {
  switch (Tool) {
    case ToolId::MoveLayer: return G_Tool_MoveLayer ? G_Tool_MoveLayer->HitTestHandle(P.X, P.Y) : 0;
    case ToolId::RotateLayer: return G_Tool_RotateLayer && G_Tool_RotateLayer->HitTestHandle(P.X, P.Y) ? 1 : 0;
    case ToolId::TransformLayer: return G_Tool_TransformLayer ? G_Tool_TransformLayer->HitTestCorner(P.X, P.Y) : 0;
    default: return 0;
  }
}

void TFormMain_Kavro::LayerTools_Start(ToolId Tool, TPoint P, int32_t Hit) {
  if (Tool == ToolId::MoveLayer && G_Tool_MoveLayer) G_Tool_MoveLayer->StartMove(Image1, P.X, P.Y, true, true, false, Hit != 0);
  // The rotate and transform tools start only from their handles.
  if (Tool == ToolId::RotateLayer && G_Tool_RotateLayer && Hit != 0) G_Tool_RotateLayer->StartRotate(Image1, P.X, P.Y, true, true, false);
  if (Tool == ToolId::TransformLayer && G_Tool_TransformLayer && Hit != 0)
    G_Tool_TransformLayer->StartTransform(Image1, P.X, P.Y, true, true, false);
}

void TFormMain_Kavro::LayerTools_DragStep(ToolId Tool) {
  TKavro_EditingTool* t = Tool == ToolId::MoveLayer ? static_cast<TKavro_EditingTool*>(G_Tool_MoveLayer.get())
                          : Tool == ToolId::RotateLayer ? static_cast<TKavro_EditingTool*>(G_Tool_RotateLayer.get())
                                       : static_cast<TKavro_EditingTool*>(G_Tool_TransformLayer.get());
  if (!t || t->StartX == UnsetMarker) return;
  if (Tool == ToolId::RotateLayer && G_Tool_RotateLayer->HandleGrabbed == 0) return;
  if (Tool == ToolId::TransformLayer && G_Tool_TransformLayer->GrabbedCorner == 0) return;
  t->SetToolBounds(G_DragCurrent.X, G_DragCurrent.Y, G_DragPrevious.X, G_DragPrevious.Y);
}

void TFormMain_Kavro::LayerTools_Release(ToolId Tool) {
  if (Tool == ToolId::MoveLayer && G_Tool_MoveLayer && G_Tool_MoveLayer->StartX != UnsetMarker)
    G_Tool_MoveLayer->MoveToolPoint(G_DragEnd.X, G_DragEnd.Y);
  if (Tool == ToolId::RotateLayer && G_Tool_RotateLayer && G_Tool_RotateLayer->HandleGrabbed == 1)
    G_Tool_RotateLayer->MoveToolPoint(G_DragEnd.X, G_DragEnd.Y);
  if (Tool == ToolId::TransformLayer && G_Tool_TransformLayer && G_Tool_TransformLayer->GrabbedCorner != 0)
    G_Tool_TransformLayer->MoveToolPoint(G_DragEnd.X, G_DragEnd.Y);
  if (RefreshView) RefreshView(true, false);
}

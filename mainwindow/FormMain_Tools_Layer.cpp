// The layer tools' steps on the canvas: move and resize, rotate, transform.
// The canvas dispatch calls these hooks; the tools do the work in picture coordinates.
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Tool_MoveLayer_Types.h"
#include "document/Kavro_Editor_Tool_RotateLayer_Types.h"
#include "document/Kavro_Editor_Tool_TransformLayer_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/CanvasTools.h"
#include "mainwindow/FormMain.h"

constinit const TCanvasToolEvents TFormMain_Kavro::LayerToolEvents{
    .Press = &TFormMain_Kavro::LayerTools_Press,
    .Usable = &TFormMain_Kavro::LayerTools_Usable,
    .Undo = &TFormMain_Kavro::LayerTools_Undo,
    .Start = &TFormMain_Kavro::LayerTools_Start,
    .Step = &TFormMain_Kavro::LayerTools_DragStep,
    .Release = &TFormMain_Kavro::LayerTools_Release,
};

bool TFormMain_Kavro::LayerTools_Press(TToolDrag& Drag, TShiftState Shift) {
  const ToolId tool = Drag.Tool;
  const TKavro_Project& project = *G_CurrentProject;
  // Shift + left picks the layer under the pointer first.
  if (tool == ToolId::MoveLayer && Shift == (ssShift | ssLeft) && project.ImgLayerCount + project.TxtLayerCount > 0) {
    if (CommitPendingLayerTool) CommitPendingLayerTool();
    int32_t index = 0, kind = 2;
    G_Output->LayerAt(Drag.Start, index, kind);
    if (kind == 1) {
      if (!G_TextLayersCurrent) Layers_SetCurrentKind(true);
      Layers_SetCurrentTextLayer(index);
    } else if (kind == 0) {
      if (G_TextLayersCurrent) Layers_SetCurrentKind(false);
      Layers_SetCurrentImageLayer(index);
    }
  }
  return LayerTools_Usable(Drag);
}

// The background does not move, turn or bend; the move tool moves text layers too.
bool TFormMain_Kavro::LayerTools_Usable(TToolDrag& Drag) {
  if (Drag.Tool == ToolId::MoveLayer && G_TextLayersCurrent) return true;
  return G_CurrentProject->CurrentImgLayerIndex != 0;
}

// A move from inside the layer records only its place; a resize from a handle records its
// pixels, once until the resize is applied. The turn and the bend start only from a handle.
bool TFormMain_Kavro::LayerTools_Undo(TToolDrag& Drag, bool& GeometryOnly) {
  const bool onHandle = LayerTools_HitAtPress(Drag.Tool, Drag.Start) != 0;
  if (Drag.Tool != ToolId::MoveLayer) return onHandle;
  const bool engaged = G_Tool_MoveLayer && G_Tool_MoveLayer->Engaged;
  GeometryOnly = !onHandle;
  return !(onHandle && engaged);
}

// The resize handle (move), the rotation handle (rotate) or the corner (transform) under P; 0 for none.
int32_t TFormMain_Kavro::LayerTools_HitAtPress(ToolId Tool, TPoint P) {
  switch (Tool) {
    case ToolId::MoveLayer: return G_Tool_MoveLayer ? G_Tool_MoveLayer->HitTestHandle(P.X, P.Y) : 0;
    case ToolId::RotateLayer: return G_Tool_RotateLayer && G_Tool_RotateLayer->HitTestHandle(P.X, P.Y) ? 1 : 0;
    case ToolId::TransformLayer: return G_Tool_TransformLayer ? G_Tool_TransformLayer->HitTestCorner(P.X, P.Y) : 0;
    default: return 0;
  }
}

void TFormMain_Kavro::LayerTools_Start(TToolDrag& Drag) {
  const ToolId tool = Drag.Tool;
  const TPoint p = Drag.Start;
  const int32_t hit = LayerTools_HitAtPress(tool, p);
  if (tool == ToolId::MoveLayer && G_Tool_MoveLayer)
    G_Tool_MoveLayer->StartMove(Image1, p.X, p.Y, true, true, false, hit != 0);
  // The rotate and transform tools start only from their handles.
  if (tool == ToolId::RotateLayer && G_Tool_RotateLayer && hit != 0)
    G_Tool_RotateLayer->StartRotate(Image1, p.X, p.Y, true, true, false);
  if (tool == ToolId::TransformLayer && G_Tool_TransformLayer && hit != 0)
    G_Tool_TransformLayer->StartTransform(Image1, p.X, p.Y, true, true, false);
}

void TFormMain_Kavro::LayerTools_DragStep(TToolDrag& Drag) {
  const ToolId tool = Drag.Tool;
  TKavro_EditingTool* t = tool == ToolId::MoveLayer     ? static_cast<TKavro_EditingTool*>(G_Tool_MoveLayer.get())
                          : tool == ToolId::RotateLayer ? static_cast<TKavro_EditingTool*>(G_Tool_RotateLayer.get())
                                                        : static_cast<TKavro_EditingTool*>(G_Tool_TransformLayer.get());
  if (!t || t->StartX == UnsetMarker) return;
  if (tool == ToolId::RotateLayer && G_Tool_RotateLayer->HandleGrabbed == 0) return;
  if (tool == ToolId::TransformLayer && G_Tool_TransformLayer->GrabbedCorner == 0) return;
  t->SetToolBounds(Drag.Current.X, Drag.Current.Y, Drag.Previous.X, Drag.Previous.Y);
}

void TFormMain_Kavro::LayerTools_Release(TToolDrag& Drag, bool) {
  const ToolId tool = Drag.Tool;
  const TPoint end = Drag.End;
  if (tool == ToolId::MoveLayer && G_Tool_MoveLayer && G_Tool_MoveLayer->StartX != UnsetMarker)
    G_Tool_MoveLayer->MoveToolPoint(end.X, end.Y);
  if (tool == ToolId::RotateLayer && G_Tool_RotateLayer && G_Tool_RotateLayer->HandleGrabbed == 1)
    G_Tool_RotateLayer->MoveToolPoint(end.X, end.Y);
  if (tool == ToolId::TransformLayer && G_Tool_TransformLayer && G_Tool_TransformLayer->GrabbedCorner != 0)
    G_Tool_TransformLayer->MoveToolPoint(end.X, end.Y);
  if (RefreshView) RefreshView(true, false);
}

#pragma once
// The canvas tools: their ids, the state of a press-drag-release on the canvas, the options taken
// at each press, and the geometry of the work-area tool. Everything here is plain data and
// arithmetic on picture points, so the window only turns Qt events into these calls.
#include <QtCore/Qt>

#include <cstdint>
#include <memory>

#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_Tool_Ids.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "platform/vcl/Types.h"

class TBitmap;
class TMemoryStream;


// ---- modifier keys and buttons of a mouse event
using TShiftState = uint32_t;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32;
TShiftState ShiftStateOf(Qt::KeyboardModifiers Keys, Qt::MouseButtons Buttons);

// ---- tool families: Tool_Traits (document/Kavro_Editor_Tool_Ids.h)
// Whether a press of Tool may take an undo step: the layer tools only while no resize, rotation or
// transformation waits for its commit, the move tool not in text-layer mode.
bool Tools_CanStartMouseAction(ToolId Tool);
// Picture pixels around a handle within which a press grabs it: Round(Base / Zoom), but never 0,
// so that handles stay reachable above zoom Base.
int32_t Tools_HandleTolerance(float Zoom, int32_t Base = 4);
bool Tools_PointNear(TPoint P, TPoint Q, int32_t T);

// ---- canvas interaction state (points in picture pixels unless said otherwise)
extern TPoint G_DragCurrent;
extern TPoint G_DragPrevious;
extern TPoint G_DragEnd;
extern TPoint G_PointerClient;  // client pixels
extern TShiftState G_ShiftAtPress;
extern TShiftState G_ShiftNow;
extern bool G_Panning;
extern TPoint G_PanPoint;  // client pixels
extern TPoint G_BrushCursorPos;  // client pixels
extern std::unique_ptr<TMemoryStream> G_TextSnapshotStream;
extern std::unique_ptr<TMemoryStream> G_ShapeSnapshotStream;
extern std::unique_ptr<TBitmap> G_RetouchSource;
extern std::unique_ptr<TBitmap> G_LayerTarget32;

// ---- per-drag flags, computed at the first press of a click sequence
extern bool G_PaintAlpha;
extern bool G_SelectionTool;
extern bool G_StrokeTool;
extern bool G_ShapeTool;
extern bool G_FirstTick;
extern int32_t G_OutlineMode;
extern bool G_ConvolveMode;
extern bool G_DisplayTool;
extern bool G_UsesDragTimer;

// ---- options taken at every press
// The press point in front of a selection options record.
struct TPointSelectionParams {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Tolerance = 0;
  bool DistanceFalloff = false;
  int32_t FalloffStrength = 0;
};
extern float G_PaintIntensity;
extern float G_CloneAmount;
extern float G_EraseAmount;
extern bool G_RestoreMode;
extern int32_t G_DeformIntensity;
extern int32_t G_DeformType;
extern TPointSelectionParams G_FillParams;
extern TPointSelectionParams G_WandParams;

// ---- the work-area tool
extern float G_CropAspect;
extern float G_CropAspectInv;
extern bool G_CropWide;
extern TPoint G_CropCorner;
extern TPoint G_CropNewCorner;

// Shift with the left button: the drag keeps the present work area's aspect (crop, new
// rectangle), a square (ellipse and rectangle tools), or a horizontal or vertical line (line,
// arrow and polygon tools).
void Tools_ConstrainDrag(ToolId Tool, int32_t WorkAreaHit, const TWorkArea& Area, TPoint Start, TPoint& Current);
// Auto-scroll margin and step in screen pixels.
int32_t Tools_AutoScrollMargin(float Zoom);

// The crop set-up at a press with the hit Hit: aspect, grabbed corner, and the fixed point of the
// drag, which becomes the press point.
void WorkArea_CaptureDrag(int32_t Hit, const TWorkArea& Area, TPoint& Start);
// The corner a corner drag (hits 9-12) reaches with the pointer at Current, keeping the aspect.
TPoint WorkArea_CornerAt(int32_t Hit, TPoint Current);
// The rectangle the rubber band shows (inclusive corners; may run backwards).
TRect WorkArea_DragRect(int32_t Hit, const TWorkArea& Area, TPoint Start, TPoint Current);
// The work area after a release over a W x H picture.
TWorkArea WorkArea_ReleaseRect(int32_t Hit, const TWorkArea& Area, TPoint Start, TPoint Current, int32_t W,
                               int32_t H);

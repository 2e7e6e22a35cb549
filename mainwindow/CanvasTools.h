#pragma once
// The canvas tools: their ids, one press-drag-release on the canvas with the options taken at its
// press, and the geometry of the work-area tool. Everything here is plain data and
// arithmetic on picture points, so the window only turns Qt events into these calls.
#include <QtCore/Qt>

#include <cstdint>
#include <memory>

#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_Tool_Ids.h"
#include "document/Kavro_Editor_Tool_Stamp.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "mainwindow/ShapeTools.h"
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

// ---- one drag of a tool
// The press point in front of a selection options record.
struct TPointSelectionParams {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Tolerance = 0;
  bool DistanceFalloff = false;
  int32_t FalloffStrength = 0;
};

// The work-area tool's drag: the aspect a corner drag keeps, and the corner it moves.
struct TCropDrag {
  float Aspect = 1;
  float AspectInv = 1;
  bool Wide = true;
  TPoint Corner;
  TPoint NewCorner;
};

// One drag of a canvas tool: from the press to the release, or for a shape of several presses
// (the polygon lasso, the curves) from the first press to the release that ends it. The window
// makes it at the press and owns it while the button is down; the tool's steps get it, and it
// goes with the pictures it holds when the drag ends.
struct TToolDrag {
  ToolId Tool = ToolId::None;  // the tool of the first press
  // Points in picture pixels: the press (grid-snapped for most tools; the work-area tool's fixed
  // corner), the pointer at the latest tick and at the tick before, the release.
  TPoint Start;
  TPoint Current;
  TPoint Previous;
  TPoint End;
  TPoint PointerClient;      // the pointer at the latest tick, client pixels
  TShiftState ShiftNow = 0;  // keys and buttons of the latest mouse event
  bool FirstTick = true;     // cleared after every tick
  int32_t Clicks = 0;        // the presses so far; 0 again when the release ends the sequence

  // Decided at the first press.
  bool PaintAlpha = false;   // the current layer's own transparency is painted
  bool ToSelection = false;  // an outline that ends as a selection
  bool Convolve = false;     // the paint brush retouches with a kernel
  bool UsesTimer = false;    // the drag engine steps it (the layer turn and bend only from a handle)

  // Options taken at every press, so that the palettes may change meanwhile.
  float PaintIntensity = 0;
  float CloneAmount = 1;
  float EraseAmount = 1;
  bool RestoreMode = false;
  int32_t DeformIntensity = 7;
  int32_t DeformType = 0;
  TPointSelectionParams Fill;
  TPointSelectionParams Wand;
  TCropDrag Crop;
  // An outline's rubber band last drawn (drawing it again takes it away), and the picture pixels
  // the band changed since the view last showed them.
  bool PreviewDrawn = false;
  TPoint PreviewAt;
  TRect PreviewChanged{0, 0, 0, 0};
  int64_t BrushMean = 0;  // selecting by painting: the brush's denser half (below it) selects
  TStampOptions Stamp;
  TShapeDrag Shape;
  int32_t Stamps = 0;  // the stamps laid by this press

  // Pictures of the drag: the composition at the text tool's press, the display under an
  // outline, the source of the history, clone, kernel, stamp and deformer tools, and the current
  // layer's own picture when a stroke paints it.
  std::unique_ptr<TMemoryStream> TextSnapshot;
  std::unique_ptr<TMemoryStream> ShapeSnapshot;
  std::unique_ptr<TBitmap> RetouchSource;
  std::unique_ptr<TBitmap> LayerTarget32;

  TToolDrag();
  ~TToolDrag();
  TToolDrag(const TToolDrag&) = delete;
  TToolDrag& operator=(const TToolDrag&) = delete;
};

// Shift with the left button: the drag keeps the present work area's aspect (crop, new
// rectangle), a square (ellipse and rectangle tools), or a horizontal or vertical line (line,
// arrow and polygon tools).
void Tools_ConstrainDrag(ToolId Tool, int32_t WorkAreaHit, const TWorkArea& Area, TPoint Start, TPoint& Current);
// Auto-scroll margin and step in screen pixels.
int32_t Tools_AutoScrollMargin(float Zoom);

// The crop set-up at a press with the hit Hit: aspect, grabbed corner, and the fixed point of the
// drag, which becomes the press point.
void WorkArea_CaptureDrag(TCropDrag& Crop, int32_t Hit, const TWorkArea& Area, TPoint& Start);
// The corner a corner drag (hits 9-12) reaches with the pointer at Current, keeping the aspect.
TPoint WorkArea_CornerAt(const TCropDrag& Crop, int32_t Hit, TPoint Current);
// The rectangle the rubber band shows (its corners may run backwards); a corner drag keeps the
// corner it reached.
TInclusiveRect WorkArea_DragRect(TCropDrag& Crop, int32_t Hit, const TWorkArea& Area, TPoint Start, TPoint Current);
// The work area after a release over a W x H picture.
TWorkArea WorkArea_ReleaseRect(const TCropDrag& Crop, int32_t Hit, const TWorkArea& Area, TPoint Start, TPoint Current,
                               int32_t W, int32_t H);

#pragma once
// What the editor function library tells the main window, through global method pointers that
// the program entry assigns (the library never calls a window). Also the choice of the current
// layer list, the painting colours the pixel operation reads, the pixel operation itself and a few
// geometric helpers.
#include <cstdint>
#include <functional>

#include "platform/vcl/Types.h"

class QObject;

// What changed in the layer stack, over layers First..Last (-1, -1 = all); it decides which
// composition caches go. The values are the kinds the notifications have always carried.
enum class TLayerChange : int32_t {
  // Image layers merged into the background: every cache.
  Everything = 0,
  // A layer group flattened: every cache.
  Flattened = 1,
  // A text layer added or its font changed.
  TextContent = 2,
  // The pictures of image layers.
  ImagePixels = 3,
  // Placement, order, visibility or deletion of image layers; their pictures stay.
  ImageArrangement = 4,
  // Order, visibility or deletion of text layers.
  TextArrangement = 5,
};

using TEditorNotify = std::function<void(QObject* Sender)>;
using TEditorLayersChanged = std::function<void(QObject* Sender, TLayerChange Kind, int32_t First, int32_t Last)>;
using TEditorIndexNotify = std::function<void(QObject* Sender, int32_t Index)>;
using TEditorFlagNotify = std::function<void(QObject* Sender, bool Flag)>;
using TEditorKindNotify = std::function<void(int32_t Kind)>;

// Senders are null unless said otherwise.
extern TEditorLayersChanged Editor_OnImageLayersChanged;
extern TEditorLayersChanged Editor_OnTextLayersChanged;
extern TEditorIndexNotify Editor_OnImageLayerAdded;
extern TEditorNotify Editor_OnImageLayersDeleted;
// A layer's alpha lock changed.
extern TEditorIndexNotify Editor_OnImageLayerStateChanged;
// Flag: the index differs from before.
extern TEditorFlagNotify Editor_OnCurrentImageLayerSet;
extern TEditorIndexNotify Editor_OnTextLayerAdded;
extern TEditorNotify Editor_OnTextLayersDeleted;
extern TEditorFlagNotify Editor_OnCurrentTextLayerSet;
extern TEditorNotify Editor_OnLayerModeChanged;
extern TEditorNotify Editor_OnImageLayersRedrawn;
extern TEditorNotify Editor_OnTextLayersRedrawn;
extern TEditorNotify Editor_OnLayerGroupChanged;
// 1 move or resize, 2 rotate, 3 transform.
extern TEditorKindNotify Editor_OnLayerTransformStarted;
extern TEditorKindNotify Editor_OnLayerTransformApplied;
extern TEditorNotify Editor_OnCanvasResized;
// The current project's grid, guides or snap switch changed; Flag: what the view draws changed.
extern TEditorFlagNotify Editor_OnProjectViewChanged;
// The current project's resolution changed.
extern TEditorNotify Editor_OnResolutionChanged;
extern TEditorNotify Editor_OnUndoRecordSaving;
extern TEditorNotify Editor_OnUndoRecordSaved;
extern TEditorNotify Editor_OnSelectionUndoSaving;
extern TEditorNotify Editor_OnSelectionUndoSaved;
// Whether a press on the canvas is held: the window that owns the drag answers. Saves made meanwhile
// run at a lower priority.
extern std::function<bool()> Editor_CanvasPressHeld;
// Fired by the Layers palette (sender) after it showed the current image or text layer.
extern TEditorNotify Layers_OnImageLayerPanelUpdated;
extern TEditorNotify Layers_OnTextLayerPanelUpdated;

// False while the image layer list is current, true while the text layer list is.
extern bool G_TextLayersCurrent;

// Image kinds go to Editor_OnImageLayersChanged, text kinds to Editor_OnTextLayersChanged.
void Layers_NotifyChanged(TLayerChange Kind, int32_t First, int32_t Last);
void Layers_SetCurrentKind(bool Text);
// The current project's layer counts to 0 and the image list current.
void Layers_ResetCounts();
// A shell with projects, a current project, and that project ready.
bool Project_IsOpen();

// ---- Painting colours (set by the main window's colour controls and the clone window) ----

extern TColor G_PaintColor;
// The dialogs' names for the same colour: the work colour they start with.
inline TColor& G_WorkColor = G_PaintColor;
inline TColor& G_DrawingColor = G_PaintColor;
extern Byte G_PaintBlendMode;
extern Byte G_CloneBlendMode;
// The colour of the overlay mode.
extern TColor G_ColorizeColor;
// The painting mode of the side panel: 0 colour, 1 texture, 2 to 12 colour adjustments, 13 and 14
// gradient, 15 to 20 retouch kernels.
extern int32_t G_EditMode;
// The strength taken from the painting mode's slider at each press.
extern int32_t G_PaintAmount;

// The new colour of one pixel whose colour is (SrcR, SrcG, SrcB) under painting Mode at Amount
// (a per cent for the blending modes, a signed step for the adjusting ones); (R2, G2, B2) is a
// colour from the caller, -1 when the mode takes none. Modes 13..20 and above 21 leave the pixel
// unchanged. Safe on the brush-stroke thread.
void Editor_ApplyToolToPixel(int32_t& R, int32_t& G, int32_t& B, int32_t R2, int32_t G2, int32_t B2, int32_t SrcB,
                             int32_t SrcG, int32_t SrcR, int32_t Amount, Byte Mode);

// ---- Geometry ----

// Direction of the segment from (x2, y2) to (x1, y1) in radians, y downwards: 0 down, pi/2 right,
// pi up, 3 pi/2 left.
double Editor_SegmentAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// To the current project's grid.
void Editor_SnapToGrid(int32_t& x, int32_t& y);

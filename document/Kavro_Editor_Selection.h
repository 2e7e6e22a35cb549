#pragma once
// Selections by colour (the colour range and the magic wand, whose result goes to G_WorkMask),
// merging a processed picture back into the unprocessed one through the selection mask, and the
// rectangle that filters and adjustments work on.
#include <cstdint>
#include <vector>

#include "platform/vcl/InclusiveRect.h"
#include "platform/vcl/Types.h"

class TBitmap;

// One record per selection tool, kept by the main window.
struct TSelectionOptions {
  int32_t Tolerance = 0;
  bool DistanceFalloff = false;
  // Per cent.
  int32_t FalloffStrength = 0;
};

// The rectangle to process: Left..Right, Top..Bottom inclusive, EndX and EndY the exclusive ends.
struct TProcessRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t EndX = 0;
  int32_t EndY = 0;
};
extern TProcessRect G_ProcessRect;

// The magic wand's queue of pending points (first in, first out) and the seed picture's row table,
// both rebuilt at every fill.
extern std::vector<TPoint> G_FloodStack1;
extern std::vector<const uint8_t*> G_FloodStack2;
constexpr int32_t FLOOD_STACK_SIZE = 3000000;

// Frees WorkCells; WorkBounds 0, 0, 0, 0.
void Selection_ClearWandStack();
// Picture 24-bit (32-bit also read); Rect clipped to the picture. Every
// pixel of Rect within the tolerance of the seed colour gets its cell set to 1; nothing is taken
// when the seed lies outside the picture or Rect is empty. WorkBounds stays Rect.
void Selection_ColorRangeScan(const TBitmap& Picture, int32_t SeedX, int32_t SeedY, const TInclusiveRect& Rect,
                              const TSelectionOptions& Options);
// The 4-connected matching pixels reached from the seed; WorkBounds becomes their bounding box.
// A seed outside the clipped Rect takes nothing (the work record is left cleared).
void Selection_MagicWandFill(const TBitmap& Picture, int32_t SeedX, int32_t SeedY, const TInclusiveRect& Rect,
                             const TSelectionOptions& Options);

// Inside Rect (clipped to the three pictures), weighted by the 8-bit Mask: w is the
// mask value m (Mode 0) or 255 - m (Mode 1); Target's channels become
// (Source x (255 - w) + Target x w) div 255; pixels with m = 0 are left alone. Source and Target
// 24-bit, all in canvas coordinates.
void Selection_ApplyThroughMask(int32_t Mode, const TBitmap& Source, TBitmap& Target, const TInclusiveRect& Rect,
                                const TBitmap& Mask);
// The same for 32-bit pictures of image layer LayerIndex placed at the layer's position, the
// fourth byte mixed too and no pixel skipped.
void Selection_ApplyToLayerThroughMask(int32_t LayerIndex, int32_t Mode, TBitmap& Target, const TBitmap& Mask,
                                       const TBitmap& Source);
// An edit of image layer LayerIndex's picture Target confined to the selection, Keep being the
// picture before the edit: inside Rect (layer coordinates, right and bottom exclusive) a pixel
// whose selection cell is set keeps the edit, any other becomes (edit x (255 - m) + Keep x m)
// div 255 with m the mask value under it. Colours only.
void Selection_ConfineLayerEdit(int32_t LayerIndex, const TBitmap& Keep, TBitmap& Target, const TRect& Rect);
// Source placed at (OffsetX, OffsetY) on Target; Rect clipped to it; no pixel skipped.
void Selection_ApplyAtOffsetThroughMask(int32_t Mode, const TBitmap& Source, TBitmap& Target, int32_t OffsetY,
                                        int32_t OffsetX, const TInclusiveRect& Rect, const TBitmap& Mask);

// The selection's bounds, with WithinWorkArea clipped to the work area; EndX, EndY exclusive ends.
void Selection_SelectionBounds(int32_t& Left, int32_t& Top, int32_t& Right, int32_t& Bottom, bool WithinWorkArea,
                               int32_t& EndX, int32_t& EndY);
// G_ProcessRect from the selection (UseSelection and one active), else the work area or the
// whole canvas.
void Selection_UpdateWorkRect(bool WithinWorkArea, bool UseSelection);

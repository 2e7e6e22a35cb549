#pragma once
// The parts of the adjustment dialog frame that need no widget: the rectangles of one render and
// the limiting chain (colour mask, applying method, channel limiter, selection) that decides where
// and how strongly an effect lands.
#include <cstdint>

#include "platform/vcl/Types.h"

class TBitmap;
class TKavroMask;

// The limiting controls of the frame.
struct TLimitSettings {
  // ComboBox4: "Master", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow", "CUSTOM".
  int32_t ColorMask = 0;
  TColor SelectivityColor = 0;  // Shape_SelectivityColor
  int32_t Selectivity = 0;      // Slider_ColorMask, 0..100
  bool ExcludeColor = false;    // CheckBox_ExcludeColor
  // ComboBox2: 0 "Full", 1 "Average", 2 "Dissolve", 3..12 the ten directions.
  int32_t Method = 0;
  int32_t Percent = 50;  // Edit1 / UpDown1
  // ComboBox_Channels: "R,G,B", "R", "G", "B", "R,G", "R,B", "G,B".
  int32_t Channels = 0;
};

struct TLimitContext {
  float Zoom = 1;
  int32_t LayerLeft = 0;
  int32_t LayerTop = 0;
  // The selection, when one is active (cells and grey mask picture in picture coordinates).
  const TKavroMask* Selection = nullptr;
  // The applying method's ramp rectangle (the selection's bounds or the work area) in the
  // processed bitmap's coordinates.
  TRect Reference{};
};

// The colour of a named colour-mask choice (1..6); other choices keep Current.
TColor ColorMaskChoiceColor(int32_t Choice, TColor Current);

// Whether the chain changes anything: with no colour mask, method, channel limit or selection the
// effect lands in full and the untouched piece is not needed.
bool LimitingChainActs(const TLimitSettings& Settings, bool Selected);

// Runs the chain on the processed bitmap P inside Rect (right and bottom exclusive); O is the
// untouched piece of Rect, placed at Rect's top-left.
void ApplyLimitingChain(const TLimitSettings& Settings, const TLimitContext& Context, TBitmap& P, const TBitmap& O,
                        const TRect& Rect);

// The rectangle of one render in layer coordinates (step 1-4) and in the processed bitmap's
// coordinates (step 5). Target is the selection's bounds (right and bottom inclusive, Selected)
// or the work area (exclusive); WorkArea exclusive, both in picture coordinates.
struct TPreviewRectInput {
  TRect Target{};
  bool Selected = false;
  TRect WorkArea{};
  int32_t LayerLeft = 0;
  int32_t LayerTop = 0;
  int32_t LayerWidth = 0;
  int32_t LayerHeight = 0;
  float Zoom = 1;
  bool ForScreen = false;
  int32_t ScrollX = 0;
  int32_t ScrollY = 0;
  int32_t BoxWidth = 0;
  int32_t BoxHeight = 0;
  int32_t BitmapWidth = 0;
  int32_t BitmapHeight = 0;
};
TRect ComputePreviewRects(const TPreviewRectInput& In);

// ---- the pictures of a preview dialog
class QImage;

// The part (X0, Y0, W, H) of the 24-bit Shown for the screen; with Alpha (0 opaque, 255
// transparent) the transparent parts lie over a checkerboard of Cell pixels.
QImage AdjustmentFrame_ScreenImage(const TBitmap& Shown, const TBitmap* Alpha, int32_t X0, int32_t Y0, int32_t W,
                                   int32_t H, int32_t Cell);
// Ok: one undo record, then Result into the background or (its colours only) the current image
// layer. Result is taken over: the dialog closes after.
void AdjustmentFrame_StoreResult(TBitmap& Result);
// Before Result goes into the background (Index 0) or image layer Index: raises
// EPictureTooLarge when the step's copies cannot fit in memory.
void AdjustmentFrame_RequireRoomToStore(int32_t Index, const TBitmap& Result);

// The target of the current project: the selection's bounds (right and bottom inclusive) when one
// is active, else the work area (exclusive).
void AdjustmentFrame_TargetRect(TRect& Target, bool& Selected);
// The limiting context of a render at Zoom of the layer placed at (LayerLeft, LayerTop): the
// active selection and the ramp rectangle (selection bounds or work area) in render coordinates.
TLimitContext AdjustmentFrame_LimitContext(float Zoom, int32_t LayerLeft, int32_t LayerTop);
// The render rectangle of the current project's target on B, a layer of LayerSize placed at
// (LayerLeft, LayerTop), at Zoom; for the screen limited to the box shown from the scroll offsets.
TRect AdjustmentFrame_RenderRect(const TRect& Target, int32_t LayerLeft, int32_t LayerTop, TSize LayerSize, float Zoom,
                                 bool ForScreen, TPoint Scroll, TSize Box, const TBitmap& B);

#pragma once
// The object stamp's and the deformer's pixel work, apart from the window: the options the stamp
// takes at every press, the varied object picture of one stamp, the restore of what lies outside
// the allowed area, and the deformation around the pointer.
#include <array>
#include <cstdint>

#include "document/KavroMask.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "platform/vcl/Types.h"

class TBitmap;

// ---- stamp options, taken at every press
extern double G_StampSize;         // per cent of the object's size
extern int32_t G_StampStep;        // pixels between two stamps (0 every tick)
extern int32_t G_StampTransparency;
extern int32_t G_StampVariation;
extern int32_t G_StampIncrement;
extern int32_t G_StampCount;       // stamps of this drag
extern bool G_StampColorize;
// Hue, Saturation, Luminosity, Size, Opacity, Angle.
extern std::array<bool, 6> G_StampFX;
enum : int32_t { StampFX_Hue, StampFX_Saturation, StampFX_Luminosity, StampFX_Size, StampFX_Opacity, StampFX_Angle };
// 0 random value, 1 decreasing, 2 increasing.
extern int32_t G_StampFXMode;
extern bool G_StampAllObjects;

// max(Round((1.5 - Variation / 100) x 0.1 x Variation), 1).
int32_t Stamp_Increment(int32_t Variation);

// One stamp's changes of the object picture, drawn from the options and the random source.
struct TStampLook {
  double Size = 100;
  double Hue = 0;
  double Saturation = 0;
  double Luminosity = 0;
  int32_t Transparency = 0;
  double Angle = 0;
};
// Counts G_StampCount up and decides the look of that stamp.
TStampLook Stamp_NextLook();
// The object picture (32-bit) as the stamp lays it: resized, coloured with Color when
// G_StampColorize, shifted in hue, saturation and luminosity, and turned (corners transparent).
void Stamp_ApplyLook(TBitmap& Picture, const TStampLook& Look, TColor Color);

// Every pixel of Rect (right and bottom exclusive, clipped to the picture) that lies outside the
// work area or, with an active selection, outside it gets Source's pixel back.
void Stamp_RestoreOutside(TBitmap& Display, const TBitmap& Source, const TRect& Rect, const TWorkArea& Area,
                          const TKavroMask* Mask);

// Pinch (0), bulge (1), whirl anticlockwise (2) or clockwise (3) of the pixels within R of Centre,
// inside the work area and the selection, sampled from Source with intensity I.
void Deform_Around(TBitmap& Display, const TBitmap& Source, TPoint Centre, int32_t I, int32_t R, int32_t Type,
                   const TWorkArea& Area, const TKavroMask* Mask);
// The intensity's growth at each tick of a held deformer of radius R.
int32_t Deform_IntensityStep(int32_t R);

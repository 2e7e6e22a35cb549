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

// The stamp's options, taken at every press.
enum : int32_t { StampFX_Hue, StampFX_Saturation, StampFX_Luminosity, StampFX_Size, StampFX_Opacity, StampFX_Angle };
struct TStampOptions {
  double Size = 100;  // per cent of the object's size
  int32_t Step = 0;   // pixels between two stamps (0 every tick)
  int32_t Transparency = 0;
  int32_t Variation = 0;
  int32_t Increment = 1;  // Stamp_Increment(Variation)
  bool Colorize = false;
  std::array<bool, 6> FX{};  // by StampFX_
  int32_t FXMode = 0;        // 0 random value, 1 decreasing, 2 increasing
  bool AllObjects = false;
};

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
// Counts Count (the stamps of this drag) up and decides the look of that stamp.
TStampLook Stamp_NextLook(const TStampOptions& Options, int32_t& Count);
// The object picture (32-bit) as the stamp lays it: resized, coloured with Color when the options
// colourise, shifted in hue, saturation and luminosity, and turned (corners transparent).
void Stamp_ApplyLook(TBitmap& Picture, const TStampLook& Look, const TStampOptions& Options, TColor Color);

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

#pragma once
// The fourteen geometric transformations of the transformations dialog, worked on a 24-bit
// picture and, for an image layer, on its alpha held as a 24-bit grey picture (0 opaque, 255
// transparent), so that colours and transparency move together.
#include <array>
#include <cstdint>

#include "document/Kavro_Editor_Layers.h"
#include "platform/vcl/Types.h"

class TBitmap;

struct TTransformSettings {
  int32_t Id = -1;
  std::array<int32_t, 4> S{};  // Slider1..Slider4
  TColor BackColor = 0xFFFFFF;
  int32_t Bumping = 10;
  bool HasLayer = false;
};

// Transforms Bitmap (it may change size). Companion is the layer's alpha, or null for the
// background; in the alpha pass it is Bitmap itself. Pixel sizes are multiplied by Scale. Last
// is reset to the identity and takes the shift the borders give the other layers.
void Transformations_Transform(const TTransformSettings& Settings, TBitmap& Bitmap, TBitmap* Companion, double Scale,
                               bool AlphaPass, TLayersOffsetScale& Last);

// The part Shown (clipped to the picture) of what Transformations_Transform makes of the 24-bit
// Bitmap, or of an alpha in its pass (24-bit grey, or 8-bit grey: the part is 24-bit grey either
// way), at actual size, into Part: only that part is worked out, from Bitmap where it is. False,
// with nothing made, where the transformation is worked out over the whole picture only (or may
// change its size).
bool Transformations_TransformPart(const TTransformSettings& Settings, const TBitmap& Bitmap, TBitmap& Part,
                                   const TRect& Shown);

// The angle (radians) that turns the line from (StartX, StartY) to (X, Y) horizontal (Mode 0) or
// vertical (Mode 1), within -pi/2..pi/2.
float Transformations_LineAngle(int32_t X, int32_t Y, int32_t StartX, int32_t StartY, int32_t Mode);

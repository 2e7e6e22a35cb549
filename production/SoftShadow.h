#pragma once
// The soft drop shadow the album and the batch actions share: the picture over its blurred black
// silhouette, on a solid background.
#include <cstdint>

#include "platform/vcl/Types.h"

class TBitmap;

// Canvas grows by |DX|, |DY| and Pad on every side; the silhouette lies DX, DY from the picture,
// blurred with Radius. Picture must be 24-bit. Returns the enlarged 24-bit canvas in Canvas.
void SoftShadow_Draw(const TBitmap& Picture, TColor BackColor, int32_t DX, int32_t DY, int32_t Pad, double Radius,
                     TBitmap& Canvas);

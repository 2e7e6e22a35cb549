#pragma once
// The current layer group and the thumbnails of layer pictures.
#include <cstdint>
#include <vector>

#include "platform/vcl/Types.h"

class TBitmap;

// Image layer indexes in the order the user grouped them; the first is the group's first layer.
extern std::vector<int32_t> G_LayerGroup;

// Fits Bitmap into Width x Height without enlarging (fast resize unless Quality). LayerMode takes
// a picture that is not 32-bit as the double-width form; its FitMode then gives: 0 and 1 the
// picture blended onto a box of BackColor (0 over a checkerboard), 2 a 32-bit picture of the
// fitted size, 3 the double-width form (with InvertAlphaHalf its right half inverted).
void Editor_MakeThumbnail(TBitmap& Bitmap, int32_t Width, int32_t Height, bool Quality, bool InvertAlphaHalf,
                          bool LayerMode, TColor BackColor, int32_t FitMode);

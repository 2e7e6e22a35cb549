#pragma once
// Colour reduction of the imaging pack: a median-cut palette and the mapping of a picture onto a
// palette, with or without Floyd-Steinberg error diffusion.
#include <cstdint>
#include <vector>

#include "platform/vcl/Types.h"

class TIEBitmap;

// At most MaxColors entries. A picture with no more distinct colours than that gets exactly its
// own colours, so reducing it loses nothing.
std::vector<TColor> IE_MedianCutPalette(const TIEBitmap& picture, int32_t maxColors);
// One palette index per pixel, row by row (Width x Height bytes).
std::vector<uint8_t> IE_MapToPalette(const TIEBitmap& picture, const std::vector<TColor>& palette, bool dither);

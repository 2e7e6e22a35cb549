#pragma once
// Colour reduction of the imaging pack: a median-cut palette and the mapping of a picture onto a
// palette, with or without Floyd-Steinberg error diffusion.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/Types.h"

class TIEBitmap;

// At most MaxColors entries. A picture with no more distinct colours than that gets exactly its
// own colours, so reducing it loses nothing.
std::vector<TColor> IE_MedianCutPalette(const TIEBitmap& picture, int32_t maxColors);
// One palette index per pixel, row by row (Width x Height bytes).
std::vector<uint8_t> IE_MapToPalette(const TIEBitmap& picture, const std::vector<TColor>& palette, bool dither);

// The plain mapping (no error diffusion) of single colours onto a palette: the index
// IE_MapToPalette gives a pixel of that colour. Several threads may ask one mapper at once.
class TIEPaletteMapper {
 public:
  explicit TIEPaletteMapper(const std::vector<TColor>& palette);
  ~TIEPaletteMapper();
  TIEPaletteMapper(const TIEPaletteMapper&) = delete;
  TIEPaletteMapper& operator=(const TIEPaletteMapper&) = delete;
  uint8_t Index(uint8_t r, uint8_t g, uint8_t b) const;

 private:
  struct TParts;
  std::unique_ptr<TParts> Parts;
};

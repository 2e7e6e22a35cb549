#pragma once
// The picture data of the common PNG (8-bit RGB or RGBA, not interlaced) in one pass: the IDAT
// chunks are checked and joined, inflated at once with libdeflate and unfiltered row by row straight
// into the picture. Everything else, and every file this road does not like, goes through libpng.
#include <cstddef>
#include <cstdint>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/IOParams.h"

namespace IECodec {

// True when the one-pass road takes a file with this header.
bool PngInflate_Fits(int32_t depth, int32_t colorType, int32_t interlace, bool hasTrns, uint32_t width,
                     uint32_t height);

// Decodes the pixels of a whole PNG file whose header fits (3 or 4 channels). False, with the
// picture in no defined state, when the chunks or the data are damaged, truncated or unusual in any
// way: the caller then reads the file through libpng, which names the fault.
bool PngInflate_Decode(const uint8_t* data, size_t size, uint32_t width, uint32_t height, int32_t channels,
                       TIEBitmap& picture);

// The PNG reader with the one-pass road allowed or not (not: libpng alone, the reference).
void ReadPNG(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly,
             bool onePass);

}  // namespace IECodec

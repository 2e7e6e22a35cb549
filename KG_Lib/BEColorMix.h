#pragma once
// Pixel values and the two-colour routines behind the editor's colour blend types.
//
// A pixel value is a uint32_t that holds the bytes of one pixel as they lie in a row: byte i
// (0 blue, 1 green, 2 red, 3 the fourth byte of 32-bit pixels) in bits 8i..8i+7. Read as a
// number, red sits in bits 16..23, green in 8..15 and blue in 0..7.
#include <cstdint>

#include "platform/vcl/Types.h"

using TbePixelValue = uint32_t;

inline Byte BE_PixelByte(TbePixelValue v, int32_t i) { return Byte(v >> (8 * i)); }
inline TbePixelValue BE_PixelFromBytes(Byte b0, Byte b1, Byte b2, Byte b3 = 0) {
  return TbePixelValue(b0) | (TbePixelValue(b1) << 8) | (TbePixelValue(b2) << 16) | (TbePixelValue(b3) << 24);
}
// The first Count bytes (1..4) of a pixel in a row; the bytes beyond them read as 0.
inline TbePixelValue BE_LoadPixel(const uint8_t* p, int32_t count) {
  TbePixelValue v = 0;
  for (int32_t i = 0; i < count; ++i) v |= TbePixelValue(p[i]) << (8 * i);
  return v;
}
// Writes the first Count bytes (1..4) of a pixel value into a row.
inline void BE_StorePixel(uint8_t* p, TbePixelValue v, int32_t count) {
  for (int32_t i = 0; i < count; ++i) p[i] = Byte(v >> (8 * i));
}

// Each takes A (the base) and B (the incoming pixel) and gives a pixel whose bytes 0..2 are set;
// byte 3 is A's.
// B's hue and value with the saturation X x S(A) + (1 - X) x S(B), in HSV.
TbePixelValue BE_MixSaturationHSV(TbePixelValue A, TbePixelValue B, float X);
// B's hue and saturation over A's lightness, in HSL.
TbePixelValue BE_ColorOverLightness(TbePixelValue A, TbePixelValue B);
// B's hue with A's saturation and lightness, in HSL.
TbePixelValue BE_HueOverColor(TbePixelValue A, TbePixelValue B);
// B's colours scaled to A's luminance (0.3 R + 0.6 G + 0.1 B).
TbePixelValue BE_TransferLuminance(TbePixelValue A, TbePixelValue B);
// A drawn toward B's hue and lightness by how similar the two colours are.
TbePixelValue BE_SimilarityRecolor(TbePixelValue A, TbePixelValue B);
// Blend type 24 of Count three-byte pixels of S over T, each pixel's result over T's by its own
// share of T (Keep; 255 leaves the pixel), as Tbitmapeditor::BlendPixel and KeepOver give them.
// Vectors false keeps to the plain loop, as on a processor without AVX2.
void BE_SimilarityBlendRow(uint8_t* T, const uint8_t* S, const uint8_t* Keep, int32_t Count, bool Vectors = true);

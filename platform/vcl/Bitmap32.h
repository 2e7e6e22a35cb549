#pragma once
// The 32-bit raster platform's picture: pixels of blue, green, red and alpha bytes (alpha 255 =
// opaque, the opposite of the program's own transparency byte), with the projective
// transformation the layer tools use.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vcl/Types.h"

class TBitmap32 {
 public:
  int32_t Width() const { return W; }
  int32_t Height() const { return H; }
  // New pixels are 0 (transparent black); the old ones are not kept.
  void SetSize(int32_t width, int32_t height);
  bool Empty() const { return W == 0 || H == 0; }
  // Blue, green, red, alpha bytes, rows top-down without padding.
  uint8_t* ScanLine(int32_t y) { return Bits.data() + size_t(y) * size_t(W) * 4; }
  const uint8_t* ScanLine(int32_t y) const { return Bits.data() + size_t(y) * size_t(W) * 4; }

 private:
  int32_t W = 0;
  int32_t H = 0;
  std::vector<uint8_t> Bits;
};

struct TFloatPoint {
  double X = 0;
  double Y = 0;
};

// Kernels of the transformation's sampler.
enum TResampler32 { rs32Nearest = 0, rs32Linear = 1, rs32Cubic = 2 };

// Maps the source rectangle (0, 0) .. (width - 1, height - 1) onto the quadrilateral of the four
// corners (top-left, top-right, bottom-right, bottom-left of the source, in Target's
// coordinates): every Target pixel whose inverse image lies inside the source gets the sampled
// source colour; the others are left alone. False (and Target untouched) for a quadrilateral that
// has no inverse.
bool Transform_Projective(const TBitmap32& Source, TBitmap32& Target, const TFloatPoint Corners[4],
                          TResampler32 Resampler);

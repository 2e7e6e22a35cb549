#pragma once
// Oracle checks for per-pixel operations: the expected picture is the one before, with every
// pixel inside an inclusive rectangle replaced by a per-pixel formula; pixels outside must stay.
#include <functional>

#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

inline int BytesPerPixel(const TBitmap& b) {
  switch (b.PixelFormat()) {
    case pf8bit: return 1;
    case pf16bit: return 2;
    case pf24bit: return 3;
    default: return 4;
  }
}

// Fn gets the pixel's bytes (all of them, alpha included) and changes them in place.
inline ::testing::AssertionResult MatchesPixelwise(const TBitmap& before, const TBitmap& after, TInclusiveRect r,
                                                   const std::function<void(uint8_t*)>& fn, int tolerance = 0) {
  TBitmap expected;
  expected.Assign(before);
  const int bpp = BytesPerPixel(expected);
  for (int y = r.Top; y <= r.Bottom; ++y)
    for (int x = r.Left; x <= r.Right; ++x) fn(expected.ScanLine(y) + x * bpp);
  return PicturesEqual(expected, after, tolerance);
}

inline void Copy(TBitmap& to, const TBitmap& from) { to.Assign(from); }

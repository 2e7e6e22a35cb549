#pragma once
// Invariance checks of rectangle operations: pixels outside the (inclusive) rectangle stay as
// they were, and a picture's mean level.
#include "PixelOracle.h"

// Every pixel outside R equals the one before; inside anything goes.
inline ::testing::AssertionResult OutsideUnchanged(const TBitmap& before, const TBitmap& after, TInclusiveRect r) {
  if (before.Width() != after.Width() || before.Height() != after.Height()) return PicturesEqual(before, after);
  const int bpp = BytesPerPixel(before);
  TBitmap expected;
  expected.Assign(after);
  for (int y = 0; y < before.Height(); ++y)
    for (int x = 0; x < before.Width(); ++x)
      if (x < r.Left || x > r.Right || y < r.Top || y > r.Bottom)
        for (int c = 0; c < bpp; ++c) expected.ScanLine(y)[x * bpp + c] = before.ScanLine(y)[x * bpp + c];
  return PicturesEqual(expected, after);
}

// The mean of every processed byte (the fourth byte of 32-bit pixels left out).
inline double MeanLevel(const TBitmap& b) {
  const int bpp = BytesPerPixel(b), n = bpp == 4 ? 3 : bpp;
  double sum = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      for (int c = 0; c < n; ++c) sum += b.ScanLine(y)[x * bpp + c];
  return sum / (double(b.Width()) * b.Height() * n);
}

// The mean of blue minus the mean of green and red over a 24-bit picture.
inline double MeanBlueCast(const TBitmap& b) {
  double s = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const uint8_t* p = b.ScanLine(y) + 3 * x;
      s += p[0] - (p[1] + p[2]) / 2.0;
    }
  return s / (double(b.Width()) * b.Height());
}

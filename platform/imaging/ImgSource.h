#pragma once
// The handle of the imaging engine the bitmap editor may call on for its heavier operations.
// Everything runs in-process here, so the handle only records how it was opened, and its
// operations are our own: each reads Source and writes the result into Target, a bitmap of the
// same size and pixel format.
#include <cstdint>

class TBitmap;

class TImgSource {
 public:
  explicit TImgSource(int32_t Flag = 1) : OpenFlag(Flag) {}
  int32_t OpenFlag;
  // Set while an operation runs; a second one started meanwhile is skipped.
  bool Busy = false;

  bool TryEnter(bool Force) {
    if (!Force && Busy) return false;
    Busy = true;
    return true;
  }
  void Leave() { Busy = false; }

  // Median of a FilterSize x FilterSize window (an even size counts as the next odd one; 1 or
  // less copies the source), mixed with the source by FilterAmt (0..1). 8-, 24- and 32-bit
  // pictures; the colour channels are filtered, the fourth byte is copied.
  void MedianFilter(TBitmap* Source, TBitmap* Target, int32_t FilterSize, double FilterAmt);
  // Bilateral filter over a (2 FilterSize + 1) square: spatial weights Gaussian (FilterType 0) or
  // flat (any other type), range weights Gaussian in the level difference with Sigma. Formats as
  // MedianFilter.
  void BilateralFilter(TBitmap* Source, TBitmap* Target, int32_t FilterSize, int32_t FilterType, double Sigma);
  // Canny edge map of an 8-bit grey picture: 255 on the edges, 0 elsewhere. The picture is
  // smoothed with a Gaussian of Sigma; High and Low are hysteresis thresholds as fractions of the
  // strongest gradient. Both bitmaps must be pf8bit (EAssertionFailed otherwise).
  void CannyEdges(TBitmap* Source, TBitmap* Target, double Sigma, double Low, double High);
};

#pragma once
// Stand-in for the imaging pack's image processor: operations that work in place on the bitmap
// the processor is attached to.
#include <cstdint>

class TBitmap;

// The pack's resampling filters, as pictures are reduced and drawn with them.
enum TResampleFilter : uint8_t {
  rfNone,
  rfTriangle,
  rfHermite,
  rfBell,
  rfBSpline,
  rfLanczos3,
  rfMitchell,
  rfNearest,
  rfLinear,
  rfFastLinear,
  rfBilinear,
  rfBicubic
};

class TImageEnProc {
 public:
  explicit TImageEnProc(TBitmap* bitmap = nullptr) : AttachedBitmap(bitmap) {}

  TBitmap* AttachedBitmap = nullptr;  // not owned

  // Automatic histogram equalisation: each colour channel (the grey byte of 8-bit pictures) is
  // remapped through its cumulative histogram so that its levels spread evenly over 0..255.
  // The fourth byte of 32-bit pictures is left as it is; other formats are left unchanged.
  void HistAutoEqualize();
  // Resamples to the new size (8-bit grey, 24- and 32-bit pictures, the fourth byte filtered like
  // a colour). Every filter number of the pack is served by one bilinear filter here.
  void Resample(int32_t NewWidth, int32_t NewHeight, int32_t Filter);
  // Exact turns by a multiple of 90 degrees, counter-clockwise for positive angles (as the screen
  // shows it); other angles leave the picture as it is.
  void Rotate(int32_t Degrees);
};

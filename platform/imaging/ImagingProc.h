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
  // Edge detection, in place (8-, 24- and 32-bit pictures; the fourth byte is kept). Both mark
  // edges light on a dark ground, the same level in every colour channel.
  // Sobel gradient magnitude of the luminance, a quarter of its length, limited to 255.
  void EdgeDetect_Sobel();
  // Shen-Castan detector ("EdgeDetect"): zero crossings of the band-limited Laplacian (the
  // smoothed picture minus the picture, smoothed by the infinite symmetric exponential filter
  // with Smoothing 0..1), rated by the adaptive gradient over a Window x Window square, kept from
  // the gradient level that a share Ratio (0..1) of the crossings stays below, with hysteresis
  // (down to half that level) when asked. Thinning is not done.
  void EdgeDetect_ShenCastan(double Ratio, double Smoothing, int32_t Window, double Thinning, bool Hysteresis);
  // Resamples to the new size (8-bit grey, 24- and 32-bit pictures, the fourth byte filtered like
  // a colour) bilinearly whatever the filter; ImgProc_ResampleByFilter gives each filter its kernel.
  void Resample(int32_t NewWidth, int32_t NewHeight, int32_t Filter);
  // Exact turns by a multiple of 90 degrees, counter-clockwise for positive angles (as the screen
  // shows it); other angles leave the picture as it is.
  void Rotate(int32_t Degrees);
};


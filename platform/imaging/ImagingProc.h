#pragma once
// Stand-in for the imaging pack's image processor: operations that work in place on the bitmap
// the processor is attached to.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/vcl/Types.h"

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

// The counts of byte levels that one thread tallies: each two neighbouring bytes count as one pair
// of a table of every pair, which takes half the counter updates of a table of levels, and a
// value repeated in a run of bytes waits on its counter half as often.
class TLevelTallies {
 public:
  TLevelTallies();
  // Adds the W levels from P.
  void Count(const uint8_t* P, int32_t W);
  // Adds the tallied levels to Counts.
  void AddTo(std::array<int64_t, 256>& Counts) const;

 private:
  void Fold();
  std::vector<uint32_t> Pairs;  // 65536, the first byte of a pair in the low eight bits
  std::array<int64_t, 256> Levels{};
  int64_t Pending = 0;          // pairs in Pairs, kept below what a counter holds
};

class TImageEnProc {
 public:
  explicit TImageEnProc(TBitmap* bitmap = nullptr) : AttachedBitmap(bitmap) {}

  TBitmap* AttachedBitmap = nullptr;  // not owned

  // Automatic histogram equalisation: each colour channel (the grey byte of 8-bit pictures) is
  // remapped through its cumulative histogram so that its levels spread evenly over 0..255.
  // The fourth byte of 32-bit pictures is left as it is; other formats are left unchanged.
  void HistAutoEqualize();
  // The same inside a rectangle (right and bottom outside, limited to the picture), counted and
  // mapped there alone: a cut-out of it equalised and put back.
  void HistAutoEqualize(const TRect& Inside);
  // Edge detection, in place (8-, 24- and 32-bit pictures; the fourth byte is kept). Both mark
  // edges light on a dark ground, the same level in every colour channel.
  // Sobel gradient magnitude of the luminance, a quarter of its length, limited to 255.
  void EdgeDetect_Sobel();
  // The same levels of the W x H rectangle at X0, Y0 (its border repeated, as of a cut-out of it)
  // as an 8-bit picture, the attached one unchanged; false (Levels untouched) for a rectangle not
  // inside the picture or a layout the detectors do not serve.
  bool EdgeLevels_Sobel(TBitmap& Levels, int32_t X0, int32_t Y0, int32_t W, int32_t H) const;
  // The same levels over the rectangle's own rows: row Y's levels take the first W bytes of the
  // rectangle's row Y (the rest of the row is left as it was), and Counts the number of each level.
  bool EdgeLevelsInPlace_Sobel(int32_t X0, int32_t Y0, int32_t W, int32_t H, std::array<int64_t, 256>& Counts);
  // Shen-Castan detector ("EdgeDetect"): zero crossings of the band-limited Laplacian (the
  // smoothed picture minus the picture, smoothed by the infinite symmetric exponential filter
  // with Smoothing 0..1), rated by the adaptive gradient over a Window x Window square, kept from
  // the gradient level that a share Ratio (0..1) of the crossings stays below, with hysteresis
  // (down to half that level) when asked. Thinning is not done.
  void EdgeDetect_ShenCastan(double Ratio, double Smoothing, int32_t Window, double Thinning, bool Hysteresis);
  // The same levels as an 8-bit picture of the attached picture's size, the attached one unchanged;
  // false (Levels untouched) for a layout the detectors do not serve.
  bool EdgeLevels_ShenCastan(TBitmap& Levels, double Ratio, double Smoothing, int32_t Window, double Thinning,
                             bool Hysteresis) const;
  // Resamples to the new size (8-bit grey, 24- and 32-bit pictures, the fourth byte filtered like
  // a colour) bilinearly whatever the filter; ImgProc_ResampleByFilter gives each filter its kernel.
  void Resample(int32_t NewWidth, int32_t NewHeight, int32_t Filter);
  // The same sampling of Source into Target, which takes Source's format (a copy of a picture it
  // cannot resample).
  static void ResampleInto(const TBitmap& Source, TBitmap& Target, int32_t NewWidth, int32_t NewHeight);
  // Automatic enhancements (8-, 24- and 32-bit pictures; the fourth byte is kept).
  // ACE, automatic colour equalisation: each channel set against its surroundings (a blur of
  // Scale thousandths of the picture's larger side), the difference amplified by Slope / 10 and
  // saturated, then stretched over 0..255; Keep per cent of the channel stays. Passes repeats it.
  void AutoImageEnhance1(int32_t Scale, int32_t Slope, int32_t Keep, int32_t Passes);
  // Multi-scale Retinex: the mean over Scales surround blurs (the largest LargestScale
  // thousandths of the larger side; Spread 0 equal steps, others halving steps) of
  // log(v) - log(surround), stretched over 0..255 within Dynamic standard deviations of its mean;
  // PerChannel 1 stretches each channel alone (which also balances the colours), 0 all together.
  void AutoImageEnhance2(int32_t Scales, int32_t Spread, double Dynamic, int32_t LargestScale, int32_t PerChannel);
  // Vivacity: saturation raised by Amount where it is low (less where it is already high), then a
  // midtone contrast S-curve of strength Contrast / 255.
  void AutoImageEnhance3(double Amount, int32_t Contrast);
  // Warmer for a positive Temperature (-100..100: red up and blue down by up to half), cooler for
  // a negative one.
  void AdjustTemperature(int32_t Temperature);
  // Toward magenta for a positive Tint (-100..100: green down by up to half), green for a negative one.
  void AdjustTint(int32_t Tint);
  // Grey world: each colour channel scaled so that its mean matches the mean of the three (gains
  // limited to 0.5..2).
  void WhiteBalance_GrayWorld();
  // Morphology with a disc of Radius pixels (the border repeats): Minimum (erosion), Maximum
  // (dilation), Opening (erosion then dilation), Closing (dilation then erosion). The fourth byte
  // is kept; a Radius below 1 changes nothing.
  void Minimum(int32_t Radius);
  void Maximum(int32_t Radius);
  void Opening(int32_t Radius);
  void Closing(int32_t Radius);
  // Reduces the colours to at most Colors (a median-cut palette), with or without error diffusion;
  // the pixel format stays.
  void ConvertTo(int32_t Colors, bool Dither);
  // The skew of the picture's lines in degrees (positive: counter-clockwise as seen), measured on
  // a copy at most Resolution pixels wide over -MaxAngle..MaxAngle in steps of Step degrees; with
  // EdgesFirst the copy's edges are measured rather than its dark pixels.
  double SkewDetection(int32_t Resolution, int32_t MaxAngle, double Step, bool EdgesFirst);
  // Exact turns by a multiple of 90 degrees, counter-clockwise for positive angles (as the screen
  // shows it); other angles leave the picture as it is.
  void Rotate(int32_t Degrees);

  // The picture drawn onto itself so that its corners land on Corners (top-left, top-right,
  // bottom-right, bottom-left, in the picture's coordinates), sampled bilinearly; pixels the
  // drawn picture does not cover take Fill. A quadrilateral without an inverse changes nothing.
  void PerspectiveDraw(const TPoint Corners[4], TColor Fill);
  // Radial lens correction: a pixel at normalised radius r (1 = half the shorter side) takes the
  // source at radius (A r^3 + B r^2 + C r + D) r, bilinearly; outside the source gives Fill.
  void LensCorrection(double A, double B, double C, double D, TColor Fill);
};


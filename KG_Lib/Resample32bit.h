#pragma once
// Separable kernel resampling: a horizontal pass into a work bitmap of the new width, then a
// vertical pass into the new size, each driven by weight lists computed once per target column
// or row.
#include <array>
#include <cstdint>
#include <vector>

class TBitmap;

using TResampleKernel = double (*)(double x);

double KernelSinc(double x);
double KernelBox(double x);
double KernelTriangle(double x);
double KernelHermite(double x);
double KernelBell(double x);
double KernelBSpline(double x);
double KernelLanczos3(double x);
double KernelMitchell(double x);
// The cubic convolution kernel with a = -0.5 (Catmull-Rom), support 2.
double KernelBicubic(double x);

struct TResampleKernelEntry {
  const char* Name;
  TResampleKernel Kernel;
  double Support;  // half-width in source pixels at scale 1
};

// "Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell".
extern const std::array<TResampleKernelEntry, 7> ResampleKernelTable;

// The kernel of the table that serves one of the imaging pack's filters (TResampleFilter);
// -1 for the filters served by the nearest-neighbour or bilinear resizers.
int32_t Resample32bit_KernelOfFilter(int32_t filter);

struct TResampleWeight {
  int32_t Pixel;  // source index, already brought into range
  double Weight;
};

struct TResampleWeightList {
  int32_t Count = 0;
  std::vector<TResampleWeight> Items;
};

// One list per target index 0..NewSize-1 for a source of SrcSize pixels.
std::vector<TResampleWeightList> Resample32bit_BuildWeights(int32_t srcSize, int32_t newSize, double support,
                                                            TResampleKernel kernel);

// Each routine changes Bitmap only once the new picture is whole: a failure (too little memory,
// EPictureTooLarge or std::bad_alloc) is raised with Bitmap as it was.
// A pf8bit bitmap whose index values are grey levels.
void Resample32bit_Stretch8bit(TBitmap& Bitmap, int32_t NewWidth, int32_t NewHeight, double Support,
                               TResampleKernel Kernel);
void Resample32bit_Stretch24bit(TBitmap& Bitmap, int32_t NewWidth, int32_t NewHeight, double Support,
                                TResampleKernel Kernel);
// Blue, green, red and alpha are filtered alike, without premultiplication.
void Resample32bit_Stretch32bit(TBitmap& Bitmap, int32_t NewWidth, int32_t NewHeight, double Support,
                                TResampleKernel Kernel);

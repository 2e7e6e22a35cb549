#pragma once
// Gaussian blur of whole 8- and 24-bit bitmaps in 16.16 fixed point: a row pass, then a column
// pass over the rows already blurred, with the border pixels repeated outward.
#include <array>
#include <cstdint>
#include <cstddef>

#include "platform/vcl/Types.h"

class TBitmap;
struct TRGBTriple;

struct GBlurKernel {
  Byte HalfWidth = 1;                     // 1..100 taps used on each side of the centre
  std::array<double, 201> Weights{};      // tap i (-100..100) at index i + 100, unnormalised
  std::array<int32_t, 201> IntWeights{};  // tap i at index i + 100, scaled to sum to about 65536

  double Weight(int32_t tap) const { return Weights[size_t(tap + 100)]; }
  int32_t IntWeight(int32_t tap) const { return IntWeights[size_t(tap + 100)]; }
};

// Blurs a pf8bit or pf24bit bitmap in place; every other format, and a Radius <= 0, changes nothing.
void GBlur_GaussianBlur(TBitmap* Bitmap, double Radius);
inline void GBlur_GaussianBlur(TBitmap& Bitmap, double Radius) { GBlur_GaussianBlur(&Bitmap, Radius); }

void GBlur_MakeKernel(GBlurKernel& Kernel, double Radius);

// Blurs Count pixels of one row of Source into Target (which must not overlap Source).
void GBlur_BlurRow24(const GBlurKernel& Kernel, const TRGBTriple* Source, TRGBTriple* Target, int32_t Count);
void GBlur_BlurRow8(const GBlurKernel& Kernel, const uint8_t* Source, uint8_t* Target, int32_t Count);

// How many threads a large blur may use; 0 (the default) follows the library's limit
// (BE_MaxThreads). The result is the same for any number.
void GBlur_SetMaxThreads(int32_t Count);
int32_t GBlur_MaxThreads();

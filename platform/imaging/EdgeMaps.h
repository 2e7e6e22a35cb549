#pragma once
// Grey planes and the steps the edge detectors of the imaging stand-ins share (included by their
// sources only).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class TBitmap;

namespace KGEdge {

// Makes new elements without setting them, for planes whose every value is written before it is read.
template <class T>
struct TUnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TUnsetAllocator<U>;
  };
  TUnsetAllocator() = default;
  template <class U>
  TUnsetAllocator(const TUnsetAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};

// A float plane of a picture's size, row-major.
struct TEdgePlane {
  int32_t W = 0, H = 0;
  std::vector<float, TUnsetAllocator<float>> V;
  void Resize(int32_t w, int32_t h) {
    W = w;
    H = h;
    V.assign(size_t(w) * size_t(h), 0.0f);
  }
  // Resize without zeroing: the caller writes every value.
  void Shape(int32_t w, int32_t h) {
    W = w;
    H = h;
    V.resize(size_t(w) * size_t(h));
  }
  float* Row(int32_t y) { return V.data() + size_t(y) * size_t(W); }
  const float* Row(int32_t y) const { return V.data() + size_t(y) * size_t(W); }
  float& At(int32_t x, int32_t y) { return V[size_t(y) * size_t(W) + size_t(x)]; }
  float At(int32_t x, int32_t y) const { return V[size_t(y) * size_t(W) + size_t(x)]; }
  // Coordinates outside the plane repeat its border.
  float Clamped(int32_t x, int32_t y) const;
};

// Bytes per pixel and colour channels of the formats the detectors serve (8-, 24-, 32-bit);
// false for any other.
bool EdgeLayout(const TBitmap& b, int32_t& bpp, int32_t& channels);
// The luminance of each pixel (the byte itself for 8-bit pictures).
void LuminancePlane(const TBitmap& b, TEdgePlane& plane);
// The luminance of the W pixels from X0 of row Y of a picture of a layout EdgeLayout takes, as
// LuminancePlane makes it.
void LuminanceRow(const TBitmap& b, int32_t y, int32_t x0, int32_t w, float* out);
// LuminanceRow's first pixels of a row of W 24-bit pixels from P, several at a step where the
// processor has the instructions for it; how many it made (none elsewhere).
int32_t LuminanceBgrSteps(const uint8_t* p, int32_t w, float* out);
// Every colour channel of each pixel := Levels at its place (one byte a pixel, row after row);
// the fourth byte is kept.
void WriteLevels(TBitmap& b, const uint8_t* levels);
// The weights of GaussianSmooth's kernel for a W x H plane (radius 3 Sigma, at most the longer side).
std::vector<float> GaussianKernel(double sigma, int32_t w, int32_t h);
// Separable Gaussian smoothing; a Sigma of 0 or less leaves the plane as it is.
void GaussianSmooth(TEdgePlane& plane, double sigma);
// The same with Tmp for the rows between the passes (its values then of no use).
void GaussianSmooth(TEdgePlane& plane, double sigma, TEdgePlane& tmp);
// The Sobel derivatives of a row of W samples from the rows above, at and below it, the border
// repeated at both ends.
void SobelRow(const float* up, const float* mid, const float* down, int32_t w, float* ox, float* oy);
// Out[x] := hypot(Gx[x], Gy[x]) for W pixels, several at a step.
void GradientLengths(const float* gx, const float* gy, int32_t w, float* out);
// Out[x] := min(255, nearbyint(hypot(Gx[x], Gy[x]) / 4)) for W pixels, several at a step.
void GradientLevels(const float* gx, const float* gy, int32_t w, uint8_t* out);
// Sobel derivatives with the border repeated.
void SobelGradients(const TEdgePlane& plane, TEdgePlane& gx, TEdgePlane& gy);
// 255 where Strength >= High, and where Strength >= Low and the pixel is 8-connected to such a
// pixel through others >= Low; only pixels with Strength > 0 count (the others are no candidates).
std::vector<uint8_t> HysteresisTrace(const TEdgePlane& strength, float low, float high);
// The same into rows of Stride bytes from Levels.
void HysteresisTrace(const TEdgePlane& strength, float low, float high, uint8_t* levels, size_t stride);

}  // namespace KGEdge

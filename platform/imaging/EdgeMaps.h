#pragma once
// Grey planes and the steps the edge detectors of the imaging stand-ins share (included by their
// sources only).
#include <cstddef>
#include <cstdint>
#include <vector>

class TBitmap;

namespace KGEdge {

// A float plane of a picture's size, row-major.
struct TEdgePlane {
  int32_t W = 0, H = 0;
  std::vector<float> V;
  void Resize(int32_t w, int32_t h) {
    W = w;
    H = h;
    V.assign(size_t(w) * size_t(h), 0.0f);
  }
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
// Every colour channel of each pixel := Levels at its place; the fourth byte is kept.
void WriteLevels(TBitmap& b, const std::vector<uint8_t>& levels);
// Separable Gaussian smoothing; a Sigma of 0 or less leaves the plane as it is.
void GaussianSmooth(TEdgePlane& plane, double sigma);
// Sobel derivatives with the border repeated.
void SobelGradients(const TEdgePlane& plane, TEdgePlane& gx, TEdgePlane& gy);
// 255 where Strength >= High, and where Strength >= Low and the pixel is 8-connected to such a
// pixel through others >= Low; only pixels with Candidate set and Strength > 0 count.
std::vector<uint8_t> HysteresisTrace(const TEdgePlane& strength, const std::vector<uint8_t>& candidate, float low,
                                     float high);

}  // namespace KGEdge

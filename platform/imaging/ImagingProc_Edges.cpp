// The pack's edge detectors.
#include <algorithm>
#include <cmath>

#include "platform/imaging/EdgeMaps.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"

using namespace KGEdge;

namespace {

// One pass of the infinite symmetric exponential filter along a line of N samples Step apart:
// a causal and an anticausal first-order recursion, summed so that the impulse response is
// (1 - b) b^|k| / (1 + b), whose weights add up to 1.
void IsefLine(float* v, int32_t n, ptrdiff_t step, float b, std::vector<float>& fwd, std::vector<float>& bwd) {
  if (n < 2) return;
  fwd.resize(size_t(n));
  bwd.resize(size_t(n));
  const float a = 1 - b;
  // The line is continued by its end samples, as if they repeated for ever.
  fwd[0] = v[0];
  for (int32_t i = 1; i < n; ++i) fwd[size_t(i)] = a * v[i * step] + b * fwd[size_t(i - 1)];
  bwd[size_t(n - 1)] = v[(n - 1) * step];
  for (int32_t i = n - 2; i >= 0; --i) bwd[size_t(i)] = a * v[i * step] + b * bwd[size_t(i + 1)];
  for (int32_t i = 0; i < n; ++i) v[i * step] = (fwd[size_t(i)] + bwd[size_t(i)] - a * v[i * step]) / (1 + b);
}

}  // namespace

void TImageEnProc::EdgeDetect_Sobel() {
  TBitmap* b = AttachedBitmap;
  int32_t bpp = 0, channels = 0;
  if (!b || b->Width() < 1 || b->Height() < 1 || !EdgeLayout(*b, bpp, channels)) return;
  TEdgePlane lum, gx, gy;
  LuminancePlane(*b, lum);
  SobelGradients(lum, gx, gy);
  std::vector<uint8_t, TUnsetAllocator<uint8_t>> levels(lum.V.size());
  const size_t w = size_t(lum.W);
  BE_ParallelRows(0, lum.H - 1, int64_t(w) * 9, [&](int32_t y0, int32_t y1) {
    for (size_t i = size_t(y0) * w; i < size_t(y1 + 1) * w; ++i)
      levels[i] = uint8_t(std::min(255.0f, std::nearbyint(std::hypot(gx.V[i], gy.V[i]) / 4)));
  });
  WriteLevels(*b, levels.data());
}

void TImageEnProc::EdgeDetect_ShenCastan(double Ratio, double Smoothing, int32_t Window, double /*Thinning*/,
                                         bool Hysteresis) {
  TBitmap* b = AttachedBitmap;
  int32_t bpp = 0, channels = 0;
  if (!b || b->Width() < 1 || b->Height() < 1 || !EdgeLayout(*b, bpp, channels)) return;
  TEdgePlane lum, smooth;
  LuminancePlane(*b, lum);
  smooth = lum;
  const int32_t w = lum.W, h = lum.H;
  const float factor = float(std::clamp(Smoothing, 0.0, 0.999));
  std::vector<float> fwd, bwd;
  for (int32_t y = 0; y < h; ++y) IsefLine(&smooth.At(0, y), w, 1, factor, fwd, bwd);
  for (int32_t x = 0; x < w; ++x) IsefLine(&smooth.At(x, 0), h, w, factor, fwd, bwd);

  // The band-limited Laplacian's sign; levels within a small tolerance of 0 count as neither, so
  // a flat area has no crossing.
  constexpr float tolerance = 1e-3f;
  std::vector<int8_t> sign(lum.V.size());
  for (size_t i = 0; i < sign.size(); ++i) {
    const float d = smooth.V[i] - lum.V[i];
    sign[i] = d > tolerance ? 1 : (d < -tolerance ? -1 : 0);
  }
  // A crossing lies on the positive side of a sign change to a 4-neighbour.
  std::vector<uint8_t> candidate(sign.size(), 0);
  TEdgePlane gradient;
  gradient.Resize(w, h);
  const int32_t half = std::max(1, Window / 2);
  std::vector<float> rated;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      if (sign[i] <= 0) continue;
      const bool crossing = (x > 0 && sign[i - 1] < 0) || (x + 1 < w && sign[i + 1] < 0) ||
                            (y > 0 && sign[i - size_t(w)] < 0) || (y + 1 < h && sign[i + size_t(w)] < 0);
      if (!crossing) continue;
      // Adaptive gradient: the mean level on the positive side of the window against the mean on
      // the other side.
      double sumPos = 0, sumNeg = 0;
      int32_t nPos = 0, nNeg = 0;
      for (int32_t wy = std::max(0, y - half); wy <= std::min(h - 1, y + half); ++wy)
        for (int32_t wx = std::max(0, x - half); wx <= std::min(w - 1, x + half); ++wx) {
          const size_t j = size_t(wy) * size_t(w) + size_t(wx);
          if (sign[j] > 0) {
            sumPos += lum.V[j];
            ++nPos;
          } else {
            sumNeg += lum.V[j];
            ++nNeg;
          }
        }
      if (nPos == 0 || nNeg == 0) continue;
      const float g = float(std::fabs(sumPos / nPos - sumNeg / nNeg));
      if (!(g > 0)) continue;
      gradient.V[i] = g;
      candidate[i] = 1;
      rated.push_back(g);
    }
  std::vector<uint8_t> levels(lum.V.size(), 0);
  if (!rated.empty()) {
    const size_t k = size_t(std::clamp(Ratio, 0.0, 1.0) * double(rated.size() - 1));
    std::nth_element(rated.begin(), rated.begin() + ptrdiff_t(k), rated.end());
    const float high = rated[k];
    levels = HysteresisTrace(gradient, candidate, Hysteresis ? high / 2 : high, high);
  }
  WriteLevels(*b, levels.data());
}

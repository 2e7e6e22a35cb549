// The plane steps of the edge detectors. Free of any picture class, so the imaging engine's
// shared library builds them too.
#include <algorithm>
#include <cmath>

#include "platform/imaging/EdgeMaps.h"

namespace KGEdge {

float TEdgePlane::Clamped(int32_t x, int32_t y) const { return At(std::clamp(x, 0, W - 1), std::clamp(y, 0, H - 1)); }

void GaussianSmooth(TEdgePlane& plane, double sigma) {
  if (!(sigma > 0) || plane.W < 1 || plane.H < 1) return;
  const int32_t radius = int32_t(std::min<double>(std::ceil(3 * sigma), std::max(plane.W, plane.H)));
  std::vector<float> k(size_t(2 * radius + 1));
  double sum = 0;
  for (int32_t i = -radius; i <= radius; ++i)
    sum += (k[size_t(i + radius)] = float(std::exp(-i * i / (2 * sigma * sigma))));
  for (float& v : k) v = float(v / sum);
  TEdgePlane tmp = plane;
  for (int32_t y = 0; y < plane.H; ++y)
    for (int32_t x = 0; x < plane.W; ++x) {
      float s = 0;
      for (int32_t i = -radius; i <= radius; ++i) s += k[size_t(i + radius)] * plane.Clamped(x + i, y);
      tmp.At(x, y) = s;
    }
  for (int32_t y = 0; y < plane.H; ++y)
    for (int32_t x = 0; x < plane.W; ++x) {
      float s = 0;
      for (int32_t i = -radius; i <= radius; ++i) s += k[size_t(i + radius)] * tmp.Clamped(x, y + i);
      plane.At(x, y) = s;
    }
}

void SobelGradients(const TEdgePlane& p, TEdgePlane& gx, TEdgePlane& gy) {
  gx.Resize(p.W, p.H);
  gy.Resize(p.W, p.H);
  for (int32_t y = 0; y < p.H; ++y)
    for (int32_t x = 0; x < p.W; ++x) {
      const float a = p.Clamped(x - 1, y - 1), b = p.Clamped(x, y - 1), c = p.Clamped(x + 1, y - 1);
      const float d = p.Clamped(x - 1, y), f = p.Clamped(x + 1, y);
      const float g = p.Clamped(x - 1, y + 1), h = p.Clamped(x, y + 1), i = p.Clamped(x + 1, y + 1);
      gx.At(x, y) = (c + 2 * f + i) - (a + 2 * d + g);
      gy.At(x, y) = (g + 2 * h + i) - (a + 2 * b + c);
    }
}

std::vector<uint8_t> HysteresisTrace(const TEdgePlane& strength, const std::vector<uint8_t>& candidate, float low,
                                     float high) {
  const int32_t w = strength.W, h = strength.H;
  std::vector<uint8_t> out(size_t(w) * size_t(h), 0);
  auto counts = [&](size_t i, float level) { return candidate[i] && strength.V[i] > 0 && strength.V[i] >= level; };
  std::vector<size_t> stack;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] || !counts(i, high)) continue;
    out[i] = 255;
    stack.push_back(i);
    while (!stack.empty()) {
      const size_t j = stack.back();
      stack.pop_back();
      const int32_t x = int32_t(j % size_t(w)), y = int32_t(j / size_t(w));
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const size_t n = size_t(ny) * size_t(w) + size_t(nx);
          if (!out[n] && counts(n, low)) {
            out[n] = 255;
            stack.push_back(n);
          }
        }
    }
  }
  return out;
}

}  // namespace KGEdge

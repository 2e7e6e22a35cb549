#pragma once
// The edge detectors' plane steps as plain pixel-by-pixel passes (as they were first written),
// for the tests that check the banded and fused passes give their bits.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/imaging/EdgeMaps.h"

inline void PlainGaussianSmooth(KGEdge::TEdgePlane& plane, double sigma) {
  if (!(sigma > 0) || plane.W < 1 || plane.H < 1) return;
  const std::vector<float> k = KGEdge::GaussianKernel(sigma, plane.W, plane.H);
  const int32_t radius = int32_t(k.size() / 2);
  KGEdge::TEdgePlane tmp = plane;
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

inline void PlainSobel(const KGEdge::TEdgePlane& p, KGEdge::TEdgePlane& gx, KGEdge::TEdgePlane& gy) {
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

// 255 where Strength >= High, and where Strength >= Low and 8-connected to such a pixel through
// others >= Low; only pixels with Candidate set and Strength > 0 count. Grown a sweep at a time
// until nothing changes.
inline std::vector<uint8_t> PlainHysteresis(const KGEdge::TEdgePlane& strength, const std::vector<uint8_t>& candidate,
                                            float low, float high) {
  const int32_t w = strength.W, h = strength.H;
  auto counts = [&](int32_t x, int32_t y, float level) {
    const size_t i = size_t(y) * size_t(w) + size_t(x);
    return candidate[i] && strength.V[i] > 0 && strength.V[i] >= level;
  };
  std::vector<uint8_t> out(size_t(w) * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (counts(x, y, high)) out[size_t(y) * size_t(w) + size_t(x)] = 255;
  for (bool grew = true; grew;) {
    grew = false;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t& o = out[size_t(y) * size_t(w) + size_t(x)];
        if (o || !counts(x, y, low)) continue;
        for (int32_t dy = -1; dy <= 1 && !o; ++dy)
          for (int32_t dx = -1; dx <= 1 && !o; ++dx) {
            const int32_t nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < w && ny < h && out[size_t(ny) * size_t(w) + size_t(nx)]) o = 255;
          }
        grew |= o != 0;
      }
  }
  return out;
}

#pragma once
// Views of the caller's pixel memory and the shared steps of the engine's filters (included by
// the library's sources only).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imaging/EdgeMaps.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/VectorLevel.h"

namespace ISrc {

struct TView {
  uint8_t* Base = nullptr;
  ptrdiff_t Stride = 0;
  int32_t W = 0, H = 0, Bpp = 0;
  uint8_t* Row(int32_t y) const { return Base + ptrdiff_t(y) * Stride; }
  bool Valid() const { return Base && W > 0 && H > 0 && (Bpp == 1 || Bpp == 3 || Bpp == 4); }
};

inline TView View(const uint8_t* bits, int32_t w, int32_t h, int32_t bpp, int32_t stride) {
  return TView{const_cast<uint8_t*>(bits), stride, w, h, bpp};
}

// The colour channels of a pixel layout (the fourth byte is not a colour).
inline int32_t ColourChannels(int32_t bpp) { return bpp == 1 ? 1 : 3; }

// Flags 0 stand for the colour channels; bits of bytes the layout lacks are dropped.
inline uint32_t ChannelBits(uint32_t flags, int32_t bpp) {
  if (flags == 0) flags = bpp == 1 ? 1u : 7u;
  return flags & ((1u << bpp) - 1u);
}

inline uint8_t Clamp8(double v) { return uint8_t(v <= 0 ? 0 : (v >= 255 ? 255 : std::lrint(v))); }
inline uint8_t Clamp8i(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Copies Source's rows into Target (same size and layout).
void CopyRows(const TView& source, const TView& target);
// Rows in bands over the engine's threads; the split never changes a result.
inline void Bands(int32_t h, int64_t costPerRow, const std::function<void(int32_t, int32_t)>& body) {
  BE_ParallelRows(0, h - 1, costPerRow, body);
}
// After a filter wrote every byte: bytes whose channel bit is clear get Source's value again.
void RestoreChannels(const TView& source, const TView& target, uint32_t bits);

// A float plane of one value per pixel and channel (Bpp values per pixel, as the picture).
struct TPlane {
  int32_t W = 0, H = 0, C = 0;
  std::vector<float, KGEdge::TUnsetAllocator<float>> V;
  // Every value 0.
  void Resize(int32_t w, int32_t h, int32_t c) {
    Shape(w, h, c);
    V.assign(V.size(), 0.0f);
  }
  // The values unset, for a maker that writes every one (in bands, so the pages are first
  // touched on the threads that use them).
  void Shape(int32_t w, int32_t h, int32_t c) {
    W = w;
    H = h;
    C = c;
    V.clear();
    V.resize(size_t(w) * size_t(h) * size_t(c));
  }
  float* Row(int32_t y) { return V.data() + size_t(y) * size_t(W) * size_t(C); }
  const float* Row(int32_t y) const { return V.data() + size_t(y) * size_t(W) * size_t(C); }
};

void ToPlane(const TView& v, TPlane& p);
// Separable Gaussian blur of every value of the plane; the border repeats.
void GaussianPlane(TPlane& p, double sigma);
// The 0.114 / 0.587 / 0.299 luminance of each pixel (the byte itself for grey).
void LumaPlane(const TView& v, TPlane& p);
inline float Luma(const uint8_t* px, int32_t bpp) {
  return bpp == 1 ? float(px[0]) : 0.114f * px[0] + 0.587f * px[1] + 0.299f * px[2];
}

// A hash of a position, for the stable speckle of the artistic filters (same for any band split).
inline uint32_t Hash(int32_t x, int32_t y, uint32_t salt) {
  uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ salt * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}

}  // namespace ISrc

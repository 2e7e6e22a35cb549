#include "platform/imaging/ImagingProc.h"

#include <array>
#include <cstdint>

#include "platform/vcl/Bitmap.h"

void TImageEnProc::HistAutoEqualize() {
  TBitmap* b = AttachedBitmap;
  if (!b || b->Width() < 1 || b->Height() < 1) return;
  int bpp, channels;
  switch (b->PixelFormat()) {
    case pf8bit: bpp = 1; channels = 1; break;
    case pf24bit: bpp = 3; channels = 3; break;
    case pf32bit: bpp = 4; channels = 3; break;
    default: return;
  }
  std::array<std::array<int64_t, 256>, 3> counts{};
  for (int y = 0; y < b->Height(); ++y) {
    const uint8_t* p = b->ScanLine(y);
    for (int x = 0; x < b->Width(); ++x, p += bpp)
      for (int c = 0; c < channels; ++c) ++counts[size_t(c)][p[c]];
  }
  const int64_t total = int64_t(b->Width()) * b->Height();
  std::array<std::array<uint8_t, 256>, 3> map{};
  for (int c = 0; c < channels; ++c) {
    // The classic mapping: (cdf(v) - count of the lowest level present) spread over the rest of
    // the pixels. A channel of one level only is left as it is.
    int64_t first = 0;
    for (int v = 0; v < 256 && first == 0; ++v) first = counts[size_t(c)][size_t(v)];
    const int64_t span = total - first;
    int64_t cdf = 0;
    for (int v = 0; v < 256; ++v) {
      cdf += counts[size_t(c)][size_t(v)];
      map[size_t(c)][size_t(v)] =
          span <= 0 ? uint8_t(v) : uint8_t(cdf <= first ? 0 : ((cdf - first) * 255 + span / 2) / span);
    }
  }
  for (int y = 0; y < b->Height(); ++y) {
    uint8_t* p = b->ScanLine(y);
    for (int x = 0; x < b->Width(); ++x, p += bpp)
      for (int c = 0; c < channels; ++c) p[c] = map[size_t(c)][p[c]];
  }
}

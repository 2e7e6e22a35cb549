/*
 * Turns bitmaps into float planes of luminance for edge detection and writes finished byte maps
 * back as grey. EdgeLayout decides for both directions which formats are served and how far apart
 * pixels lie. Whole pictures are handled in bands of rows that may run in parallel, which works
 * because each row touches only its own memory.
 */
#include "platform/imaging/EdgeMaps.h"

#include <algorithm>
#include <cmath>

#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"

namespace KGEdge {

bool EdgeLayout(const TBitmap& b, int32_t& bpp, int32_t& channels) {
  switch (b.PixelFormat()) {
    case pf8bit:
      bpp = 1;
      channels = 1;
      return true;
    case pf24bit:
      bpp = 3;
      channels = 3;
      return true;
    case pf32bit:
      bpp = 4;
      channels = 3;
      return true;
    default: return false;
  }
}

void LuminanceRow(const TBitmap& b, int32_t y, int32_t x0, int32_t w, float* out) {
  int32_t bpp = 0, channels = 0;
  EdgeLayout(b, bpp, channels);
  const uint8_t* p = b.ScanLine(y) + size_t(x0) * size_t(bpp);
  if (channels == 1) {
    for (int32_t x = 0; x < w; ++x) out[x] = float(p[x]);
    return;
  }
  // The stepped version may stop short of w, or make none, so the plain loop takes over at the
  // pixel it reached.
  int32_t x = bpp == 3 ? LuminanceBgrSteps(p, w, out) : 0;
  for (p += size_t(x) * size_t(bpp); x < w; ++x, p += bpp) out[x] = 0.114f * p[0] + 0.587f * p[1] + 0.299f * p[2];
}

void LuminancePlane(const TBitmap& b, TEdgePlane& plane) {
  int32_t bpp = 0, channels = 0;
  if (!EdgeLayout(b, bpp, channels)) {
    // An unserved format still gives a plane of the right size, all zeros; Shape would leave its
    // values unset.
    plane.Resize(b.Width(), b.Height());
    return;
  }
  plane.Shape(b.Width(), b.Height());
  BE_ParallelRows(0, b.Height() - 1, int64_t(b.Width()) * (bpp + 4), [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) LuminanceRow(b, y, 0, b.Width(), plane.Row(y));
  });
}

void WriteLevels(TBitmap& b, const uint8_t* levels) {
  int32_t bpp = 0, channels = 0;
  if (!EdgeLayout(b, bpp, channels)) return;
  const size_t w = size_t(b.Width());
  BE_ParallelRows(0, b.Height() - 1, int64_t(w) * (bpp + 1), [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* p = b.ScanLine(y);
      const uint8_t* l = levels + size_t(y) * w;
      for (size_t x = 0; x < w; ++x, p += bpp)
        for (int32_t c = 0; c < channels; ++c) p[c] = l[x];
    }
  });
}

}  // namespace KGEdge

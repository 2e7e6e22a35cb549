/*
 * Counts the levels of a bitmap rectangle by channel and by luminance, then derives tone shares,
 * scores, means and clipping points from the counts. Compute fills Counts and PixelCount, with
 * bands of rows counting privately and adding their sums under a lock. Analyze runs Compute first
 * and then works from those two alone, apart from the bitmap's size. Column 4 of the per-channel
 * arrays is the luminance; the lower columns follow the byte order of a pixel.
 */
#include "KG_Lib/BEHistogram.h"

#include <algorithm>
#include <mutex>

#include "KG_Lib/BEScanlines.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"

namespace {

// Colour counts of a band: blue, green, red and luminance, in two sets for even and odd pixels so
// that neighbours of one level do not wait for each other's count. [set x 4 + channel][level].
using TColourCounts = std::array<std::array<int32_t, 256>, 8>;

// counts must hold 2048 entries: two sets of four 256-level tables, laid end to end. An odd last
// pixel goes to the first set.
template <int32_t Bpp>
void CountColourRow(const uint8_t* __restrict p, int32_t count, int32_t* __restrict counts) {
  auto one = [](const uint8_t* q, int32_t* __restrict set) {
    ++set[q[0]];
    ++set[256 + q[1]];
    ++set[512 + q[2]];
    // The weights add up to 100, so the index cannot pass 255. Blue 10, green 20, red 30 gives
    // 2240 / 100 = 22.
    ++set[768 + (q[2] * 33 + q[1] * 58 + q[0] * 9) / 100];
  };
  int32_t i = 0;
  for (; i + 1 < count; i += 2, p += 2 * Bpp) {
    one(p, counts);
    one(p + Bpp, counts + 1024);
  }
  if (i < count) one(p, counts);
}

}  // namespace

void TbeHistogram::Compute(TBitmap* bitmap, const TInclusiveRect& rect) {
  if (!bitmap) return;
  const Byte kind = BE_PixelFormatKind(*bitmap);
  if (kind == 4 || bitmap->Width() < 1 || bitmap->Height() < 1) return;
  int32_t x0, y0, x1, y1;
  BE_ClipRectToBitmap(x0, y0, x1, y1, rect, bitmap->Width(), bitmap->Height());
  // Clearing comes after the checks: a null, empty or kind 4 bitmap keeps the previous counts,
  // while a rectangle outside the picture leaves them at zero.
  for (auto& row : Counts) row.fill(0);
  PixelCount = 0;
  if (x1 < x0 || y1 < y0) return;
  int32_t bpp, last;
  BE_PixelLayout(bpp, last, kind, false);
  // Each band counts on its own; the counts are whole numbers, so their sum is the same for any split.
  std::mutex merge;
  BE_ParallelRows(y0, y1, int64_t(x1 - x0 + 1) * (bpp + 2), [&](int32_t ya, int32_t yb) {
    if (kind >= 2) {
      TColourCounts colour{};
      for (int32_t y = ya; y <= yb; ++y) {
        const uint8_t* p = bitmap->ScanLine(y) + x0 * bpp;
        if (bpp == 3)
          CountColourRow<3>(p, x1 - x0 + 1, colour[0].data());
        else
          CountColourRow<4>(p, x1 - x0 + 1, colour[0].data());
      }
      const std::lock_guard<std::mutex> hold(merge);
      for (size_t v = 0; v < 256; ++v) {
        // Adds the even and odd sets together. A fourth pixel byte is not counted, so column 3
        // stays 0 for these kinds.
        for (size_t c = 0; c < 3; ++c) Counts[v][c] += colour[c][v] + colour[4 + c][v];
        Counts[v][4] += colour[3][v] + colour[7][v];
      }
      return;
    }
    std::array<std::array<int32_t, 5>, 256> counts{};
    for (int32_t y = ya; y <= yb; ++y) {
      const uint8_t* p = bitmap->ScanLine(y) + x0 * bpp;
      for (int32_t x = x0; x <= x1; ++x, p += bpp) {
        for (int32_t c = 0; c <= last; ++c) ++counts[p[c]][size_t(c)];
        // Kind 1 is never analysed by the library; the mean of the two bytes.
        const int32_t lum = kind == 1 ? (p[0] + p[1]) / 2 : p[0];
        ++counts[size_t(lum)][4];
      }
    }
    const std::lock_guard<std::mutex> hold(merge);
    for (size_t v = 0; v < 256; ++v)
      for (size_t c = 0; c < 5; ++c) Counts[v][c] += counts[v][c];
  });
  // Both corners are inclusive: columns 0..9 and rows 0..4 make 50 pixels.
  PixelCount = (x1 - x0 + 1) * (y1 - y0 + 1);
}

// With luminanceOnly only column 4 is derived, and the other columns of the result arrays keep
// what an earlier call left there.
void TbeHistogram::Analyze(TBitmap* bitmap, const TInclusiveRect& rect, bool luminanceOnly, bool sizeScaled) {
  Compute(bitmap, rect);
  long double sizeFactor = 1;
  // The mean side is a whole-number division, and it is taken from the whole bitmap, not the
  // rectangle: 3000 x 2001 gives 2500, a factor of 2.5.
  if (sizeScaled && bitmap) sizeFactor = ((bitmap->Width() + bitmap->Height()) / 2) / 1000.0L;
  const int c0 = luminanceOnly ? 4 : 0;
  const long double pixels = std::max(1, PixelCount);

  auto sumRange = [&](int c, int from, int to) {
    int32_t s = 0;
    for (int v = from; v <= to; ++v) s += Counts[size_t(v)][size_t(c)];
    return s;
  };
  for (int c = c0; c <= 4; ++c) {
    // The three ranges meet without overlap, so each counted level falls into exactly one of them.
    ShadowCount[size_t(c)] = sumRange(c, 0, 90);
    MidtoneCount[size_t(c)] = sumRange(c, 91, 190);
    HighlightCount[size_t(c)] = sumRange(c, 191, 255);
    ShadowShare[size_t(c)] = float(ShadowCount[size_t(c)] / pixels);
    MidtoneShare[size_t(c)] = float(MidtoneCount[size_t(c)] / pixels);
    HighlightShare[size_t(c)] = float(HighlightCount[size_t(c)] / pixels);
  }
  DeepShadowRatio = float(sumRange(4, 30, 45) / (long double)std::max(1, sumRange(4, 0, 90)));
  DeepHighlightRatio = float(sumRange(4, 235, 255) / (long double)std::max(1, sumRange(4, 191, 255)));

  // Averages the luminance share with the largest share of any examined column: 0.4 and 0.6 give
  // 0.5. The three scores are then scaled to add up to 1.
  auto score = [&](const std::array<float, 5>& share) {
    float largest = 0;
    for (int c = c0; c <= 4; ++c) largest = std::max(largest, share[size_t(c)]);
    return float(((long double)share[4] + largest) / 2);
  };
  ShadowScore = score(ShadowShare);
  MidtoneScore = score(MidtoneShare);
  HighlightScore = score(HighlightShare);
  const long double total = (long double)ShadowScore + MidtoneScore + HighlightScore;
  if (total > 0) {
    ShadowScore = float(ShadowScore / total);
    MidtoneScore = float(MidtoneScore / total);
    HighlightScore = float(HighlightScore / total);
  }

  for (int c = c0; c <= 4; ++c) {
    // 64 bits, because 255 times the count passes the 32-bit range at about 8.4 million pixels.
    int64_t sum = 0;
    for (int v = 0; v < 256; ++v) sum += int64_t(v) * Counts[size_t(v)][size_t(c)];
    Means[size_t(c)] = PixelCount > 0 ? int32_t(sum / PixelCount) : 0;  // nothing counted: no mean
  }

  for (int c = c0; c <= 4; ++c) {
    LowClip[size_t(c)] = 0;
    HighClip[size_t(c)] = 0;
  }
  // Walks inward from each end until the allowed number of pixels has been passed, stopping at the
  // mean at the latest, so Means must be set first. With 1,000,000 pixels, factor 1 and a black
  // share of 0.0015 the allowance is 1500; 1000 pixels at level 0 and 800 at level 1 use it up,
  // and LowClip is 2. An allowance of 0 leaves the ends at 0 and 255.
  auto walk = [&](int c, long double blackShare, long double whiteShare) {
    const int64_t black = Round(PixelCount * blackShare * sizeFactor);
    const int64_t white = Round(PixelCount * whiteShare * sizeFactor);
    int v = 0;
    int64_t sum = 0;
    while (v < Means[size_t(c)] && sum < black) sum += Counts[size_t(v++)][size_t(c)];
    LowClip[size_t(c)] = Byte(v);
    v = 255;
    sum = 0;
    while (v > Means[size_t(c)] && sum < white) sum += Counts[size_t(v--)][size_t(c)];
    HighClip[size_t(c)] = Byte(v);
  };
  // Column 3 is not walked, so its clips stay at the 0 set above whenever the channels are
  // examined.
  for (int c = c0; c <= 2; ++c) walk(c, 0.0015L, 0.0004L);
  walk(4, 0.002L, 0.0008L);
}

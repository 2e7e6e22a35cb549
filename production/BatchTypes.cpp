/*
 * Gives the batch steps their picture measurements and resizing. Batch_MeasureStats works on a
 * resized copy, so its cost hardly depends on the picture's size and the picture itself stays
 * unchanged. It counts the levels of each byte and of the luminance, takes the means, and then
 * walks in from both ends of each histogram to find extremes that ignore a few stray pixels.
 */
#include "production/BatchTypes.h"

#include <algorithm>

#include "KG_Lib/BitmapEditor.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

// Saturates where a bare cast would wrap: 300 gives 255, not 44, and -5 gives 0, not 251.
Byte Batch_ClampByte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : Byte(v)); }

int32_t Batch_BytesPerPixel(const TBitmap* Bitmap) {
  if (!Bitmap) return 0;
  switch (Bitmap->PixelFormat()) {
    case pf8bit: return 1;
    case pf16bit: return 2;
    case pf24bit: return 3;
    case pf32bit: return 4;
    // Callers take 0 as unsupported: the measurement returns early and the table and pixel steps
    // switch every channel off.
    default: return 0;
  }
}

void Batch_ResizeNearest(TBitmap* Bitmap, int32_t w, int32_t h) {
  if (!Bitmap || Bitmap->Empty() || w < 1 || h < 1) return;
  Tbitmapeditor().ResizeNearest(Bitmap, w, h);
}

void Batch_MakeSample(TBitmap& Sample, const TBitmap& Bitmap) {
  Sample.Assign(Bitmap);
  const int64_t W = Bitmap.Width(), H = Bitmap.Height();
  if (W < 1 || H < 1) return;
  // 1600 x 1200 becomes 400 x 300. A very long picture such as 10000 x 10 rounds its short side to
  // 0, which the resize ignores, so the sample keeps its full size.
  if (W > H)
    Batch_ResizeNearest(&Sample, 400, int32_t(Round((long double)H * 400 / W)));
  else
    Batch_ResizeNearest(&Sample, int32_t(Round((long double)W * 400 / H)), 400);
}

namespace {

// The lowest level (walking up) or highest (walking down) once K counts have been passed, never
// past the mean.
Byte ClippedLow(const std::array<int64_t, 256>& hist, int32_t mean, int64_t k) {
  // With counts 1, 1, 5 at levels 0 to 2 and k = 3, the walk passes level 2 and returns 3. With k
  // = 0 it returns 0 at once.
  int32_t i = 0;
  int64_t count = 0;
  while (i < mean && count < k) count += hist[size_t(i++)];
  return Byte(i);
}

Byte ClippedHigh(const std::array<int64_t, 256>& hist, int32_t mean, int64_t k) {
  int32_t i = 255;
  int64_t count = 0;
  while (i > mean && count < k) count += hist[size_t(i--)];
  return Byte(i);
}

}  // namespace

void Batch_MeasureStats(const TBitmap* Bitmap, TBatchSampleStats& Stats) {
  if (!Bitmap) return;
  const int32_t n = Batch_BytesPerPixel(Bitmap);
  // An early return leaves Stats as it was, holding the defaults or an earlier measurement.
  if (n == 0 || Bitmap->Empty()) return;
  TBitmap sample;
  Batch_MakeSample(sample, *Bitmap);
  const int32_t w = sample.Width(), h = sample.Height();
  std::array<std::array<int64_t, 256>, 4> hist{};
  std::array<int64_t, 256> lumHist{};
  std::array<int64_t, 4> sum{};
  int64_t lumSum = 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* p = sample.ScanLine(y);
    for (int32_t x = 0; x < w; ++x, p += n) {
      for (int32_t c = 0; c < n; ++c) {
        ++hist[size_t(c)][p[c]];
        sum[size_t(c)] += p[c];
      }
      // Formats with fewer than three bytes take their last byte for the missing ones.
      const int32_t B = p[0], G = p[std::min(1, n - 1)], R = p[std::min(2, n - 1)];
      // The weights add up to 1, so the result stays within 0 to 255 and can index the histogram.
      // Red 200, green 100, blue 50 give 125.
      const int32_t L = int32_t(Round(0.3L * R + 0.6L * G + 0.1L * B));
      ++lumHist[size_t(L)];
      lumSum += L;
    }
  }
  const int64_t pixels = int64_t(w) * h;
  // About a thousandth of the sample's pixels: 119 for 400 x 300.
  const int64_t k = Round((long double)(w - 1) * 0.001L * (h - 1));
  for (int32_t c = 0; c < n; ++c) {
    const size_t i = size_t(c);
    // The mean comes first because both walks below stop at it, which keeps minimum <= mean <=
    // maximum.
    Stats.ChannelMean[i] = Byte(Round((long double)sum[i] / pixels));
    Stats.ChannelMin[i] = ClippedLow(hist[i], Stats.ChannelMean[i], k);
    Stats.ChannelMax[i] = ClippedHigh(hist[i], Stats.ChannelMean[i], k);
  }
  Stats.LumMean = Byte(Round((long double)lumSum / pixels));
  Stats.LumMin = ClippedLow(lumHist, Stats.LumMean, k);
  Stats.LumMax = ClippedHigh(lumHist, Stats.LumMean, k);
}

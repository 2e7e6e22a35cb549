#pragma once
// 256-level histograms of blue, green, red and luminance inside a rectangle, with the statistics
// the automatic corrections read: means, black and white clip points, zone shares and scores.
#include <array>
#include <cstdint>

#include "platform/vcl/InclusiveRect.h"

class TBitmap;

// Channel index c: 0 blue, 1 green, 2 red, 3 the fourth byte (never counted), 4 luminance.
class TbeHistogram {
 public:
  TbeHistogram() = default;

  std::array<std::array<int32_t, 5>, 256> Counts{};  // Counts[level][channel]
  std::array<Byte, 5> LowClip{};
  std::array<Byte, 5> HighClip{};
  std::array<int32_t, 5> Means{};
  int32_t PixelCount = 0;
  // Pixels per channel in 0..90, 91..190 and 191..255, and those counts over max(1, PixelCount).
  std::array<int32_t, 5> ShadowCount{};
  std::array<int32_t, 5> MidtoneCount{};
  std::array<int32_t, 5> HighlightCount{};
  std::array<float, 5> ShadowShare{};
  std::array<float, 5> MidtoneShare{};
  std::array<float, 5> HighlightShare{};
  // Luminance pixels in 30..45 over those in 0..90; in 235..255 over those in 191..255.
  float DeepShadowRatio = 0;
  float DeepHighlightRatio = 0;
  float ShadowScore = 0;
  float MidtoneScore = 0;
  float HighlightScore = 0;
  // Luminance weights in per cent.
  Byte WeightBlue = 9;
  Byte WeightGreen = 58;
  Byte WeightRed = 33;

  // Counts the levels inside Rect (clipped, Right and Bottom inclusive). A rectangle that misses
  // the bitmap counts nothing and leaves PixelCount 0.
  void Compute(TBitmap* bitmap, const TInclusiveRect& rect);
  // Compute, then zone statistics, means and clip points for the channels from 4 (LuminanceOnly)
  // or 0 up to 4; SizeScaled scales the clip thresholds by the whole bitmap's size.
  void Analyze(TBitmap* bitmap, const TInclusiveRect& rect, bool luminanceOnly, bool sizeScaled);
};

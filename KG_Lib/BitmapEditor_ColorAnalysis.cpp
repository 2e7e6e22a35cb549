// Colour analysis: histogram levels, cast strength, the three neutral reference colours behind the
// automatic colour balance, and the skin reference colour.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BEHistogram.h"
#include "KG_Lib/BitmapEditor.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"

namespace {

constexpr int32_t CastScale = 45;
constexpr int32_t DarkZone = 90;
constexpr int32_t LightZone = 190;

// How far each channel stands above the mean of the other two, halved; and the dominant channel.
struct TbeCast {
  int32_t c[3];
  int32_t Dominant;
};

TbeCast CastOf(int32_t b, int32_t g, int32_t r) {
  TbeCast k{{(2 * b - g - r) / 2, (2 * g - b - r) / 2, (2 * r - b - g) / 2}, 2};
  if (k.c[0] >= k.c[1] && k.c[0] >= k.c[2])
    k.Dominant = 0;
  else if (k.c[1] >= k.c[0] && k.c[1] >= k.c[2])
    k.Dominant = 1;
  return k;
}

enum TbeZone { zDark, zLight, zMid };

TbeZone ZoneOf(int32_t mean) { return mean > LightZone ? zLight : (mean < DarkZone ? zDark : zMid); }

TRGBTriple TripleOf(const int32_t v[3]) {
  return TRGBTriple{Tbitmapeditor::Clamp8(v[0]), Tbitmapeditor::Clamp8(v[1]), Tbitmapeditor::Clamp8(v[2])};
}

// The shifts that move a colour onto its own grey level.
TbeChannelArray ShiftsToGrey(const TRGBTriple& t) {
  const int32_t mean = (t.rgbtBlue + t.rgbtGreen + t.rgbtRed) / 3;
  return {mean - t.rgbtBlue, mean - t.rgbtGreen, mean - t.rgbtRed, 0};
}

// The sum and number of the channel differences below Limit[mean] of one row of N-channel pixels.
template <int32_t N>
void CastRow(const uint8_t* p, int32_t count, int32_t bpp, const int32_t* limit, int64_t& sum, int64_t& counted) {
  int64_t s = 0, k = 0;
  for (int32_t i = 0; i < count; ++i, p += bpp) {
    int32_t total = 0;
    for (int32_t j = 0; j < N; ++j) total += p[j];
    const int32_t d = BE_MinChannelDifference(BE_LoadPixel(p, N), N - 1);
    if (d < limit[total / N]) {
      s += d;
      ++k;
    }
  }
  sum += s;
  counted += k;
}

}  // namespace

int32_t BE_MinChannelDifference(uint32_t Pixel, int32_t LastChannel) {
  const int32_t b0 = BE_PixelByte(Pixel, 0), b1 = BE_PixelByte(Pixel, 1), b2 = BE_PixelByte(Pixel, 2);
  int32_t d = std::abs(b0 - b1);
  if (LastChannel >= 1) d = std::min(d, std::abs(b2 - b1));
  if (LastChannel >= 2) d = std::min(d, std::abs(b0 - b2));
  return d;
}

void Tbitmapeditor::HistogramLevels(bool LuminanceOnly, TBitmap* Bitmap, Byte& LumMean, Byte& LumWhite, Byte& LumBlack,
                                    std::array<Byte, 4>& Means, std::array<Byte, 4>& Whites,
                                    std::array<Byte, 4>& Blacks, TInclusiveRect Rect) {
  TbeHistogram h;
  h.Analyze(Bitmap, Rect, LuminanceOnly, true);
  for (size_t c = 0; c < 4; ++c) {
    Means[c] = Byte(h.Means[c]);
    Whites[c] = h.HighClip[c];
    Blacks[c] = h.LowClip[c];
  }
  LumMean = Byte(h.Means[4]);
  LumWhite = h.HighClip[4];
  LumBlack = h.LowClip[4];
}

void Tbitmapeditor::MeasureLuminanceLevels(TBitmap* Bitmap, TInclusiveRect Rect, Byte& LumMean, Byte& LumWhite,
                                           Byte& LumBlack) {
  std::array<Byte, 4> means{}, whites{}, blacks{};
  HistogramLevels(true, Bitmap, LumMean, LumWhite, LumBlack, means, whites, blacks, Rect);
}

void Tbitmapeditor::MeasureCastStrength(int32_t& Complement, int32_t& Strength, TInclusiveRect Rect, TBitmap* Bitmap) {
  std::atomic<int64_t> sum{0}, counter{0};
  TbeOpFrame f;
  if (BeginOp(Bitmap, Rect, f)) {
    // A pixel counts when its mean m lies in 31..64 or 221..244 and its channel difference d is
    // below m x 0.235..: d < Limit[m], the least difference that is not (0 outside the zones).
    int32_t limit[256];
    for (int32_t m = 0; m < 256; ++m) {
      int32_t d = 0;
      if ((m > 30 && m < 65) || (m > 220 && m < 245))
        while (d < 256 && d < m * 0.23529411764705882L) ++d;
      limit[m] = d;
    }
    // Whole-number sums: the bands' parts add up to the same totals in any order.
    BE_ParallelRows(f.Y0, f.Y1, int64_t(f.X1 - f.X0 + 1) * f.BytesPerPixel * 4, [&](int32_t y0, int32_t y1) {
      int64_t bandSum = 0, bandCount = 0;
      for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t* row = Bitmap->ScanLine(y) + f.X0 * f.BytesPerPixel;
        const int32_t count = f.X1 - f.X0 + 1;
        switch (f.LastChannel) {
          case 0: CastRow<1>(row, count, f.BytesPerPixel, limit, bandSum, bandCount); break;
          case 1: CastRow<2>(row, count, f.BytesPerPixel, limit, bandSum, bandCount); break;
          default: CastRow<3>(row, count, f.BytesPerPixel, limit, bandSum, bandCount); break;
        }
      }
      sum += bandSum;
      counter += bandCount;
    });
  }
  Strength = int32_t(Round((long double)sum.load() / std::max<int64_t>(counter.load(), 1)));
  Complement = 7 - Strength;
}

void Tbitmapeditor::AutoColorBalance(int32_t Strength, TRGBTriple& Dark, TInclusiveRect Rect, TBitmap* Bitmap,
                                     TRGBTriple& Light, TRGBTriple& Mid) {
  Dark = Light = Mid = TRGBTriple{0, 0, 0};
  TbeOpFrame f;
  const bool scan = BeginOp(Bitmap, Rect, f);
  if (!Bitmap || (f.Kind != 2 && f.Kind != 3)) return;

  Byte lumMean, lumWhite, lumBlack;
  std::array<Byte, 4> means{}, whites{}, blacks{};
  HistogramLevels(false, Bitmap, lumMean, lumWhite, lumBlack, means, whites, blacks, Rect);
  const TbeCast meanCast = CastOf(means[0], means[1], means[2]);
  const float K =
      std::min(float(std::max({meanCast.c[0], meanCast.c[1], meanCast.c[2]})) / float(CastScale), 1.0f);
  float blackShare[3], whiteGap[3];
  for (size_t i = 0; i < 3; ++i) {
    blackShare[i] = std::min(blacks[i] / 255.0f, 1.0f);
    whiteGap[i] = std::min((255 - whites[i]) / 255.0f, 1.0f);
  }

  int32_t light[3], dark[3], mid[3];
  int32_t lightCount[3] = {}, darkCount[3] = {}, midCount[3] = {};
  for (size_t i = 0; i < 3; ++i) {
    light[i] = LightZone + (255 - LightZone) / 2;
    dark[i] = DarkZone / 2;
    mid[i] = 128;
  }

  for (int32_t y = f.Y0; scan && y <= f.Y1; ++y) {
    const uint8_t* row = Bitmap->ScanLine(y);
    for (const uint8_t* p = row + f.X0 * f.BytesPerPixel; p <= row + f.X1 * f.BytesPerPixel; p += f.BytesPerPixel) {
      const int32_t mean = (p[0] + p[1] + p[2]) / 3;
      const TbeCast k = CastOf(p[0], p[1], p[2]);
      const int32_t j = k.Dominant;
      const int32_t cj = k.c[j];
      if (cj <= 0) continue;
      const TbeZone zone = ZoneOf(mean);
      float limit;
      if (zone == zLight) {
        const float fz = float(mean - LightZone) / 65.0f;
        limit = float(CastScale) * K * (1 + fz);
      } else if (zone == zDark) {
        const float fz = float(DarkZone - mean) / 90.0f;
        limit = float(CastScale) * 0.5f * K * (1 + fz);
      } else {
        const float fz = float(std::abs(mean - 128) * 2) / 128.0f;
        limit = float(CastScale) * 0.2f * K * (1 + fz);
      }
      limit = float(Strength) * limit / 100.0f;
      if (!(float(cj) < limit)) continue;
      const float w = 1 - float(cj) / limit;
      int32_t* value = zone == zLight ? light : (zone == zDark ? dark : mid);
      int32_t* count = zone == zLight ? lightCount : (zone == zDark ? darkCount : midCount);
      ++count[j];
      for (size_t i = 0; i < 3; ++i) value[i] = int32_t(Round((1 - w) * (long double)value[i] + w * (long double)p[i]));
    }
  }

  const int32_t maxDark0 = std::max({dark[0], dark[1], dark[2]});
  const int32_t maxLight0 = std::max({light[0], light[1], light[2]});
  for (size_t i = 0; i < 3; ++i) {
    const long double total = darkCount[i] + lightCount[i] + midCount[i] + 1;
    dark[i] = int32_t(Round(((1 - darkCount[i] / total) * (blackShare[i] / 5.0L) + 1) * dark[i]));
    light[i] = int32_t(Round((1 - (1 - lightCount[i] / total) * (whiteGap[i] / 5.0L)) * light[i]));
  }
  const int32_t maxDark1 = std::max({dark[0], dark[1], dark[2]}) + 1;
  const int32_t maxLight1 = std::max({light[0], light[1], light[2]}) + 1;
  for (size_t i = 0; i < 3; ++i) {
    dark[i] = int32_t(Round((long double)dark[i] * maxDark0 / maxDark1));
    light[i] = int32_t(Round((long double)light[i] * maxLight0 / maxLight1));
  }
  Dark = TripleOf(dark);
  Light = TripleOf(light);
  Mid = TripleOf(mid);
}

void Tbitmapeditor::AutoColors(TBitmap* Bitmap, TInclusiveRect Rect) {
  TRGBTriple dark, light, mid;
  AutoColorBalance(100, dark, Rect, Bitmap, light, mid);
  CalibrateColor(Bitmap, Rect, 2, ShiftsToGrey(light));
  CalibrateColor(Bitmap, Rect, 0, ShiftsToGrey(dark));
  CalibrateColor(Bitmap, Rect, 1, ShiftsToGrey(mid));
}

void Tbitmapeditor::MeasureSkinTone(TColor& Color, TBitmap* Bitmap, TInclusiveRect Rect) {
  Byte refR, refG, refB;
  BEColor_HSLToRGB(refR, refG, refB, 10, 0.7f, 0.4f);
  int32_t run[3] = {refB, refG, refR};
  TbeOpFrame f;
  if (BeginOp(Bitmap, Rect, f) && (f.Kind == 2 || f.Kind == 3)) {
    for (int32_t y = f.Y0; y <= f.Y1; ++y) {
      const uint8_t* row = Bitmap->ScanLine(y);
      for (const uint8_t* p = row + f.X0 * f.BytesPerPixel; p <= row + f.X1 * f.BytesPerPixel;
           p += f.BytesPerPixel) {
        const float h = BEColor_HueSimilarity(p[2], p[1], p[0], 10, 0.4f, 0.7f, 0.75f, 0.8f, 0.65f);
        if (!(h > 0.8f)) continue;
        for (size_t i = 0; i < 3; ++i) run[i] = int32_t(Round(h * (long double)p[i] + (1 - h) * (long double)run[i]));
      }
    }
  }
  Color = RGB(Byte((refR + run[2]) / 2), Byte((refG + run[1]) / 2), Byte((refB + run[0]) / 2));
}

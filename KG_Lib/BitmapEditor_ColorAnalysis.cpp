// Colour analysis: histogram levels, cast strength, the three neutral reference colours behind the
// automatic colour balance, and the skin reference colour.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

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

inline TbeCast CastOf(int32_t b, int32_t g, int32_t r) {
  TbeCast k{{(2 * b - g - r) / 2, (2 * g - b - r) / 2, (2 * r - b - g) / 2}, 2};
  if (k.c[0] >= k.c[1] && k.c[0] >= k.c[2])
    k.Dominant = 0;
  else if (k.c[1] >= k.c[0] && k.c[1] >= k.c[2])
    k.Dominant = 1;
  return k;
}

enum TbeZone { zDark, zLight, zMid };

inline TbeZone ZoneOf(int32_t mean) { return mean > LightZone ? zLight : (mean < DarkZone ? zDark : zMid); }

TRGBTriple TripleOf(const int32_t v[3]) {
  return TRGBTriple{Tbitmapeditor::Clamp8(v[0]), Tbitmapeditor::Clamp8(v[1]), Tbitmapeditor::Clamp8(v[2])};
}

// The shifts that move a colour onto its own grey level.
TbeChannelArray ShiftsToGrey(const TRGBTriple& t) {
  const int32_t mean = (t.rgbtBlue + t.rgbtGreen + t.rgbtRed) / 3;
  return {mean - t.rgbtBlue, mean - t.rgbtGreen, mean - t.rgbtRed, 0};
}

// The automatic colour balance draws a running colour per zone toward each pixel that counts, in
// picture order: a colour moves by the pixel's weight and is rounded at every step.
constexpr int32_t StartColours[3][3] = {
    {DarkZone / 2, DarkZone / 2, DarkZone / 2},
    {LightZone + (255 - LightZone) / 2, LightZone + (255 - LightZone) / 2, LightZone + (255 - LightZone) / 2},
    {128, 128, 128}};

using TbeZoneColour = std::array<int32_t, 3>;

inline void DrawToward(TbeZoneColour& value, float w, const uint8_t* p) {
  for (size_t i = 0; i < 3; ++i) value[i] = int32_t(Round((1 - w) * (long double)value[i] + w * (long double)p[i]));
}

// Whether the pixel counts for the colour balance: its largest cast c, that of its dominant channel,
// is above 0 and below the limit of its mean, Below[mean] being the least whole cast that is not;
// and then its zone, dominant channel and weight. Most pixels do not count: they leave at the
// first test, which reads no array of the casts.
inline bool Counts(const uint8_t* p, const int32_t* below, const float* limit, TbeZone& zone, int32_t& dominant,
                   float& w) {
  const int32_t b = p[0], g = p[1], r = p[2];
  const int32_t mean = (b + g + r) / 3;
  const int32_t cb = (2 * b - g - r) / 2, cg = (2 * g - b - r) / 2, cr = (2 * r - b - g) / 2;
  const int32_t c = std::max({cb, cg, cr});
  if (uint32_t(c - 1) >= uint32_t(below[mean] - 1)) return false;
  zone = ZoneOf(mean);
  dominant = CastOf(b, g, r).Dominant;
  w = 1 - float(c) / limit[mean];
  return true;
}

// What a band of rows did to the zones' colours, worked out from the start colours: the colour
// after each of its first pixels that count and after the band. Another starting colour follows a
// path that meets this one soon (each step pulls both toward the same pixel), and from there on
// the two are one; see AutoColorBalance.
struct TbeBandDraws {
  static constexpr size_t Kept = 1024;
  struct TStep {
    float W;
    uint8_t P[3];
    TbeZoneColour After;
  };
  struct TZone {
    int64_t Drawn = 0;
    std::vector<TStep> First;  // up to Kept
    TbeZoneColour Final;
  };
  int32_t Y0 = 0, Y1 = 0;
  int32_t Count[3][3] = {};  // [zone][dominant channel]
  TZone Zones[3];
};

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

  // The cast below which a pixel counts, by its mean.
  float limit[256];
  int32_t below[256];
  for (int32_t mean = 0; mean < 256; ++mean) {
    float l;
    const TbeZone zone = ZoneOf(mean);
    if (zone == zLight) {
      const float fz = float(mean - LightZone) / 65.0f;
      l = float(CastScale) * K * (1 + fz);
    } else if (zone == zDark) {
      const float fz = float(DarkZone - mean) / 90.0f;
      l = float(CastScale) * 0.5f * K * (1 + fz);
    } else {
      const float fz = float(std::abs(mean - 128) * 2) / 128.0f;
      l = float(CastScale) * 0.2f * K * (1 + fz);
    }
    limit[mean] = float(Strength) * l / 100.0f;
    below[mean] = 1;
    while (below[mean] < 256 && float(below[mean]) < limit[mean]) ++below[mean];
  }
  const int32_t bpp = f.BytesPerPixel;
  // Row bands draw from the start colours each; the bands then follow one another in order below.
  std::vector<TbeBandDraws> bands;
  std::mutex merge;
  if (scan)
    BE_ParallelRows(f.Y0, f.Y1, int64_t(f.X1 - f.X0 + 1) * bpp * 8, [&](int32_t y0, int32_t y1) {
      TbeBandDraws band;
      band.Y0 = y0;
      band.Y1 = y1;
      for (size_t z = 0; z < 3; ++z)
        std::copy(std::begin(StartColours[z]), std::end(StartColours[z]), band.Zones[z].Final.begin());
      for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t* row = Bitmap->ScanLine(y);
        for (int32_t x = f.X0; x <= f.X1; ++x) {
          const uint8_t* p = row + x * bpp;
          TbeZone zone;
          int32_t j;
          float w;
          if (!Counts(p, below, limit, zone, j, w)) continue;
          ++band.Count[zone][j];
          TbeBandDraws::TZone& z = band.Zones[zone];
          DrawToward(z.Final, w, p);
          if (++z.Drawn <= int64_t(TbeBandDraws::Kept)) z.First.push_back({w, {p[0], p[1], p[2]}, z.Final});
        }
      }
      const std::lock_guard<std::mutex> hold(merge);
      bands.push_back(std::move(band));
    });
  std::sort(bands.begin(), bands.end(), [](const TbeBandDraws& a, const TbeBandDraws& b) { return a.Y0 < b.Y0; });

  TbeZoneColour colour[3];
  int32_t count[3][3] = {};
  for (size_t z = 0; z < 3; ++z) std::copy(std::begin(StartColours[z]), std::end(StartColours[z]), colour[z].begin());
  for (const TbeBandDraws& band : bands)
    for (size_t zone = 0; zone < 3; ++zone) {
      for (size_t j = 0; j < 3; ++j) count[zone][j] += band.Count[zone][j];
      const TbeBandDraws::TZone& z = band.Zones[zone];
      TbeZoneColour& c = colour[zone];
      if (z.Drawn == 0) continue;
      // Once this colour meets the band's own path, it ends where that path ends.
      bool met = std::equal(c.begin(), c.end(), std::begin(StartColours[zone]));
      for (size_t i = 0; !met && i < z.First.size(); ++i) {
        DrawToward(c, z.First[i].W, z.First[i].P);
        met = c == z.First[i].After;
      }
      if (met) {
        c = z.Final;
        continue;
      }
      // Not met within the pixels kept: the band's later pixels of the zone, one by one.
      int64_t seen = 0;
      for (int32_t y = band.Y0; z.Drawn > int64_t(z.First.size()) && y <= band.Y1; ++y) {
        const uint8_t* row = Bitmap->ScanLine(y);
        for (int32_t x = f.X0; x <= f.X1; ++x) {
          TbeZone pz;
          int32_t j;
          float w;
          if (Counts(row + x * bpp, below, limit, pz, j, w) && size_t(pz) == zone && ++seen > int64_t(z.First.size()))
            DrawToward(c, w, row + x * bpp);
        }
      }
    }
  // Zones in TbeZone order: dark, light, mid.
  int32_t dark[3], light[3], mid[3];
  int32_t darkCount[3], lightCount[3], midCount[3];
  for (size_t i = 0; i < 3; ++i) {
    dark[i] = colour[zDark][i];
    light[i] = colour[zLight][i];
    mid[i] = colour[zMid][i];
    darkCount[i] = count[zDark][i];
    lightCount[i] = count[zLight][i];
    midCount[i] = count[zMid][i];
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

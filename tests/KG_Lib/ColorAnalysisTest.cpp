#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BitmapEditor.h"
#include "RectInvariance.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"

namespace {

void Uniform(TBitmap& b, int w, int h, int format, uint8_t blue, uint8_t green, uint8_t red) {
  MakePicture(b, w, h, format, [=](int, int, int c) { return uint8_t(c == 0 ? blue : c == 1 ? green : c == 2 ? red : 7); });
}

TColor ReferenceSkin() {
  Byte r, g, b;
  BEColor_HSLToRGB(r, g, b, 10, 0.7f, 0.4f);
  return RGB(r, g, b);
}

// The automatic colour balance's three colours as first written: one pass over the pixels in
// order, each that counts drawing its zone's colour toward itself.
struct TBalance {
  TRGBTriple Dark, Light, Mid;
};
TBalance PlainColourBalance(int32_t strength, TBitmap& b, TInclusiveRect r) {
  Tbitmapeditor ed;
  Byte lm, lw, lb;
  std::array<Byte, 4> means{}, whites{}, blacks{};
  ed.HistogramLevels(false, &b, lm, lw, lb, means, whites, blacks, r);
  auto casts = [](int b0, int g0, int r0, int* c) {
    c[0] = (2 * b0 - g0 - r0) / 2;
    c[1] = (2 * g0 - b0 - r0) / 2;
    c[2] = (2 * r0 - b0 - g0) / 2;
    return c[0] >= c[1] && c[0] >= c[2] ? 0 : (c[1] >= c[0] && c[1] >= c[2] ? 1 : 2);
  };
  int mc[3];
  casts(means[0], means[1], means[2], mc);
  const float K = std::min(float(std::max({mc[0], mc[1], mc[2]})) / 45.0f, 1.0f);
  int value[3][3] = {{45, 45, 45}, {222, 222, 222}, {128, 128, 128}};  // dark, light, mid
  int count[3][3] = {};
  const int bpp = b.PixelFormat() == pf24bit ? 3 : 4;
  for (int y = r.Top; y <= r.Bottom; ++y)
    for (int x = r.Left; x <= r.Right; ++x) {
      const uint8_t* p = b.ScanLine(y) + x * bpp;
      const int mean = (p[0] + p[1] + p[2]) / 3;
      int c[3];
      const int j = casts(p[0], p[1], p[2], c);
      if (c[j] <= 0) continue;
      const int zone = mean > 190 ? 1 : (mean < 90 ? 0 : 2);
      float limit = zone == 1   ? 45.0f * K * (1 + float(mean - 190) / 65.0f)
                    : zone == 0 ? 45.0f * 0.5f * K * (1 + float(90 - mean) / 90.0f)
                                : 45.0f * 0.2f * K * (1 + float(std::abs(mean - 128) * 2) / 128.0f);
      limit = float(strength) * limit / 100.0f;
      if (!(float(c[j]) < limit)) continue;
      const float w = 1 - float(c[j]) / limit;
      ++count[zone][j];
      for (int i = 0; i < 3; ++i)
        value[zone][i] = int(Round((1 - w) * (long double)value[zone][i] + w * (long double)p[i]));
    }
  const int maxDark0 = std::max({value[0][0], value[0][1], value[0][2]});
  const int maxLight0 = std::max({value[1][0], value[1][1], value[1][2]});
  for (int i = 0; i < 3; ++i) {
    const long double total = count[0][i] + count[1][i] + count[2][i] + 1;
    const float blackShare = std::min(blacks[size_t(i)] / 255.0f, 1.0f);
    const float whiteGap = std::min((255 - whites[size_t(i)]) / 255.0f, 1.0f);
    value[0][i] = int(Round(((1 - count[0][i] / total) * (blackShare / 5.0L) + 1) * value[0][i]));
    value[1][i] = int(Round((1 - (1 - count[1][i] / total) * (whiteGap / 5.0L)) * value[1][i]));
  }
  const int maxDark1 = std::max({value[0][0], value[0][1], value[0][2]}) + 1;
  const int maxLight1 = std::max({value[1][0], value[1][1], value[1][2]}) + 1;
  for (int i = 0; i < 3; ++i) {
    value[0][i] = int(Round((long double)value[0][i] * maxDark0 / maxDark1));
    value[1][i] = int(Round((long double)value[1][i] * maxLight0 / maxLight1));
  }
  auto triple = [](const int* v) {
    return TRGBTriple{Byte(std::clamp(v[0], 0, 255)), Byte(std::clamp(v[1], 0, 255)), Byte(std::clamp(v[2], 0, 255))};
  };
  return {triple(value[0]), triple(value[1]), triple(value[2])};
}

bool SameTriple(const TRGBTriple& a, const TRGBTriple& b) {
  return a.rgbtBlue == b.rgbtBlue && a.rgbtGreen == b.rgbtGreen && a.rgbtRed == b.rgbtRed;
}

}  // namespace

TEST(ColorAnalysis, MinChannelDifferenceByLastChannel) {
  struct Case {
    uint32_t Pixel;
    int32_t Last;
    int32_t Expected;
  } cases[] = {
      {BE_PixelFromBytes(10, 50, 200), 0, 40},   // |b0 - b1| only
      {BE_PixelFromBytes(10, 50, 60), 1, 10},    // |b2 - b1| smaller
      {BE_PixelFromBytes(10, 50, 12), 1, 38},    // |b0 - b2| not yet considered
      {BE_PixelFromBytes(10, 50, 12), 2, 2},     // now it is
      {BE_PixelFromBytes(77, 77, 77), 2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(BE_MinChannelDifference(c.Pixel, c.Last), c.Expected) << c.Pixel;
}

TEST(ColorAnalysis, LuminanceLevelsOfAUniformPicture) {
  TBitmap b;
  Uniform(b, 10, 10, pf24bit, 100, 100, 100);
  Tbitmapeditor ed;
  Byte mean = 0, white = 0, black = 0;
  ed.MeasureLuminanceLevels(&b, TInclusiveRect{0, 0, 10, 10}, mean, white, black);
  EXPECT_EQ(mean, 100);
  EXPECT_LE(black, 100);
  EXPECT_GE(white, 100);

  std::array<Byte, 4> means{}, whites{}, blacks{};
  Uniform(b, 10, 10, pf24bit, 20, 120, 220);
  ed.HistogramLevels(false, &b, mean, white, black, means, whites, blacks, TInclusiveRect{0, 0, 10, 10});
  EXPECT_EQ(means[0], 20);
  EXPECT_EQ(means[1], 120);
  EXPECT_EQ(means[2], 220);
}

// Measured in row bands: one thread and many give the plain row loop's strength, over a picture
// whose bands each hold many counted pixels, inside a rectangle, for every format (the mean and
// the channel difference take the channels it has).
TEST(ColorAnalysis, CastStrengthInBandsIsTheWholeSum) {
  for (const int format : {pf8bit, pf16bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(format);
    TBitmap b;
    // Near-grey pixels of both zones and between, scattered, whose spread grows down the picture
    // so that every band weighs differently in the mean; the spreads reach past the limits.
    uint32_t state = 5;
    MakePicture(b, 1031, 263, format, [&](int x, int y, int c) {
      static const int bases[] = {34, 47, 51, 64, 120, 221, 232, 238, 244};
      state = state * 1664525u + 1013904223u;
      const int spread = 1 + (y * 7 / 263) * 3;
      const int base = bases[(x / 3 + y) % 9];
      return uint8_t(std::clamp(base + int(state >> 24) % (2 * spread + 1) - spread + (c == 3 ? 99 : 0), 0, 255));
    });
    const int n = format == pf8bit ? 1 : format == pf16bit ? 2 : 3, bpp = format == pf32bit ? 4 : n;
    const TInclusiveRect r{5, 3, 1020, 250};
    int64_t sum = 0, count = 0;
    for (int y = r.Top; y <= r.Bottom; ++y)
      for (int x = r.Left; x <= r.Right; ++x) {
        const uint8_t* p = b.ScanLine(y) + bpp * x;
        int total = 0;
        for (int j = 0; j < n; ++j) total += p[j];
        const int m = total / n;
        if (!((m > 30 && m < 65) || (m > 220 && m < 245))) continue;
        const int b1 = n > 1 ? p[1] : 0, b2 = n > 2 ? p[2] : 0;
        int d = std::abs(p[0] - b1);
        if (n > 1) d = std::min(d, std::abs(b2 - b1));
        if (n > 2) d = std::min(d, std::abs(p[0] - b2));
        if (d < m * 0.23529411764705882L) {
          sum += d;
          ++count;
        }
      }
    ASSERT_GT(count, n == 1 ? -1 : 10000) << "a single channel differs from its missing second by its mean";
    const int32_t expected = int32_t(Round((long double)sum / std::max<int64_t>(count, 1)));
    for (int threads : {1, 7}) {
      Tbitmapeditor ed;
      int32_t complement = -1, strength = -1;
      BE_SetMaxThreads(threads);
      ed.MeasureCastStrength(complement, strength, r, &b);
      BE_SetMaxThreads(0);
      EXPECT_EQ(strength, expected) << threads << " threads";
      EXPECT_EQ(complement, 7 - expected);
    }
  }
}

// A flat picture of mean M whose channels differ by D at least measures D when it counts, else 0:
// every mean against the zones and the limit on the difference.
TEST(ColorAnalysis, CastStrengthOfEveryMeanAndDifference) {
  Tbitmapeditor ed;
  TBitmap b;
  int wrong = 0;
  for (int m = 0; m < 256; ++m)
    for (int d = 1; d <= std::min({60, m, 255 - m}); ++d) {
      Uniform(b, 2, 1, pf24bit, uint8_t(m + d), uint8_t(m), uint8_t(m - d));
      int32_t complement = -1, strength = -1;
      ed.MeasureCastStrength(complement, strength, TInclusiveRect{0, 0, 1, 0}, &b);
      const bool counts = ((m > 30 && m < 65) || (m > 220 && m < 245)) && d < m * 0.23529411764705882L;
      wrong += strength != (counts ? d : 0);
    }
  EXPECT_EQ(wrong, 0);
}

TEST(ColorAnalysis, CastStrengthCountsOnlyNearGreyPixelsOfTheTwoZones) {
  Tbitmapeditor ed;
  int32_t complement = -1, strength = -1;
  TBitmap b;
  Uniform(b, 8, 8, pf24bit, 128, 128, 128);  // mean outside both zones
  ed.MeasureCastStrength(complement, strength, TInclusiveRect{0, 0, 7, 7}, &b);
  EXPECT_EQ(strength, 0);
  EXPECT_EQ(complement, 7);

  // Dark zone, mean 45, spread min(10, 5, 5) = 5 below 45 x 60/255.
  Uniform(b, 8, 8, pf24bit, 50, 40, 45);
  ed.MeasureCastStrength(complement, strength, TInclusiveRect{0, 0, 7, 7}, &b);
  EXPECT_EQ(strength, 5);
  EXPECT_EQ(complement, 2);

  // Half the pixels strongly coloured (not near grey) do not count; grey zone pixels count 0.
  MakePicture(b, 8, 8, pf32bit, [](int x, int, int c) {
    if (x < 4) return uint8_t(c == 3 ? 0 : 230);
    return uint8_t(c == 0 ? 10 : c == 1 ? 90 : c == 2 ? 60 : 0);  // mean 53, spread 30
  });
  ed.MeasureCastStrength(complement, strength, TInclusiveRect{0, 0, 7, 7}, &b);
  EXPECT_EQ(strength, 0);

  ed.MeasureCastStrength(complement, strength, TInclusiveRect{20, 20, 30, 30}, &b);
  EXPECT_EQ(strength, 0);
  EXPECT_EQ(complement, 7);
}

TEST(ColorAnalysis, GreyPictureKeepsTheStartValuesShapedByItsClipPoints) {
  TBitmap b;
  Uniform(b, 12, 12, pf24bit, 128, 128, 128);
  Tbitmapeditor ed;
  Byte lm, lw, lb;
  std::array<Byte, 4> means{}, whites{}, blacks{};
  ed.HistogramLevels(false, &b, lm, lw, lb, means, whites, blacks, TInclusiveRect{0, 0, 12, 12});

  TRGBTriple dark{}, light{}, mid{};
  ed.AutoColorBalance(100, dark, TInclusiveRect{0, 0, 12, 12}, &b, light, mid);
  // No pixel has a positive cast: every counter is 0 and all three channels stay alike.
  const long double d = Round(((blacks[0] / 255.0f) / 5.0L + 1) * 45);
  const long double l = Round((1 - ((255 - whites[0]) / 255.0f) / 5.0L) * 222);
  const int expectedDark = int(Round(d * 45 / (d + 1)));
  const int expectedLight = int(Round(l * 222 / (l + 1)));
  for (const TRGBTriple& t : {dark, light, mid}) {
    EXPECT_EQ(t.rgbtBlue, t.rgbtGreen);
    EXPECT_EQ(t.rgbtGreen, t.rgbtRed);
  }
  EXPECT_EQ(dark.rgbtBlue, expectedDark);
  EXPECT_EQ(light.rgbtBlue, expectedLight);
  EXPECT_EQ(mid.rgbtBlue, 128);
}

// Measured in row bands, each from the start colours, and followed in order: the colours of the
// pass over every pixel in turn for any number of threads. The pictures: near-grey scattered
// pixels of every zone, many of which count; and one whose lower half barely moves the colours (a
// weight near 0), so that the colours the upper half left there never meet a band's own, until
// the last rows draw them to another colour.
TEST(ColorAnalysis, AutoColorBalanceInBandsIsThePassInOrder) {
  TBitmap scattered, stuck;
  uint32_t state = 11;
  MakePicture(scattered, 709, 413, pf32bit, [&](int x, int y, int c) {
    state = state * 1664525u + 1013904223u;
    const int base = ((x * 31 + y * 17) % 256 + (x / 50) * 7) % 256;
    return uint8_t(std::clamp(base + int(state >> 28) - 8 + (c == 0 ? 6 : 0), 0, 255));
  });
  MakePicture(stuck, 400, 300, pf24bit, [](int x, int y, int c) {
    if (x % 2) return uint8_t(c == 0 ? 255 : 0);      // a strong blue cast: weighs the limits only
    if (y < 150) return uint8_t(c == 0 ? 241 : 240);  // weight near 1
    if (y < 285) return uint8_t(c == 0 ? 255 : 203);  // light, a cast of 52 under a limit of 52.6
    return uint8_t(c == 0 ? 231 : 230);
  });
  struct Case {
    TBitmap* picture;
    TInclusiveRect rect;
    int32_t strength;
  };
  for (const Case& k : {Case{&scattered, {0, 0, 708, 412}, 100}, Case{&scattered, {13, 7, 650, 400}, 80},
                        Case{&stuck, {0, 0, 399, 299}, 80}}) {
    const TBalance want = PlainColourBalance(k.strength, *k.picture, k.rect);
    for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(threads * 1000 + k.strength + k.rect.Left);
      BE_SetMaxThreads(threads);
      TRGBTriple dark, light, mid;
      Tbitmapeditor().AutoColorBalance(k.strength, dark, k.rect, k.picture, light, mid);
      BE_SetMaxThreads(0);
      EXPECT_TRUE(SameTriple(dark, want.Dark));
      EXPECT_TRUE(SameTriple(light, want.Light));
      EXPECT_TRUE(SameTriple(mid, want.Mid));
    }
  }
  EXPECT_FALSE(SameTriple(PlainColourBalance(80, stuck, {0, 0, 399, 299}).Light,
                          PlainColourBalance(80, stuck, {0, 150, 399, 299}).Light))
      << "the upper half leaves the light colour where the lower half cannot move it from";
}

TEST(ColorAnalysis, AutoColorBalanceOfOtherFormatsGivesZeroTriples) {
  TBitmap b;
  MakeTestPicture(b, 8, 8, pf8bit);
  Tbitmapeditor ed;
  TRGBTriple dark{1, 1, 1}, light{1, 1, 1}, mid{1, 1, 1};
  ed.AutoColorBalance(100, dark, TInclusiveRect{0, 0, 7, 7}, &b, light, mid);
  for (const TRGBTriple& t : {dark, light, mid}) EXPECT_EQ(t.rgbtBlue + t.rgbtGreen + t.rgbtRed, 0);
  ed.AutoColorBalance(100, dark, TInclusiveRect{0, 0, 7, 7}, nullptr, light, mid);
  EXPECT_EQ(light.rgbtRed, 0);
}

TEST(ColorAnalysis, AutoColorsLeavesGreyAndIndexedPicturesAlone) {
  Tbitmapeditor ed;
  TBitmap b, before;
  MakePicture(b, 16, 16, pf24bit, [](int x, int y, int) { return uint8_t(x * 16 + y); });
  Copy(before, b);
  ed.AutoColors(&b, TInclusiveRect{0, 0, 15, 15});
  EXPECT_TRUE(PicturesEqual(before, b));

  MakeTestPicture(b, 8, 8, pf8bit);
  Copy(before, b);
  ed.AutoColors(&b, TInclusiveRect{0, 0, 7, 7});
  EXPECT_TRUE(PicturesEqual(before, b));
}

TEST(ColorAnalysis, AutoColorsMovesABlueHighlightCastTowardNeutral) {
  TBitmap b, before;
  MakePicture(b, 32, 32, pf24bit, [](int x, int y, int c) {
    const int v = 60 + (x + 32 * y) * 190 / 1024;
    return uint8_t(c == 0 ? std::min(255, v + 12) : v);
  });
  Copy(before, b);
  Tbitmapeditor ed;
  TRGBTriple dark, light, mid;
  ed.AutoColorBalance(100, dark, TInclusiveRect{0, 0, 31, 31}, &b, light, mid);
  EXPECT_GT(light.rgbtBlue, light.rgbtGreen) << "the light reference picks up the cast";

  ed.AutoColors(&b, TInclusiveRect{0, 0, 31, 31});
  EXPECT_LT(MeanBlueCast(b), MeanBlueCast(before) - 1.0);

  // A rectangle beside the picture changes nothing.
  Copy(b, before);
  ed.AutoColors(&b, TInclusiveRect{40, 40, 50, 50});
  EXPECT_TRUE(PicturesEqual(before, b));
}

TEST(ColorAnalysis, SkinToneIsTheReferenceWithoutSkinLikePixels) {
  Tbitmapeditor ed;
  TBitmap b;
  Uniform(b, 8, 8, pf24bit, 200, 90, 20);  // blue
  TColor c = 0;
  ed.MeasureSkinTone(c, &b, TInclusiveRect{0, 0, 7, 7});
  EXPECT_EQ(c, ReferenceSkin());
  ed.MeasureSkinTone(c, nullptr, TInclusiveRect{0, 0, 7, 7});
  EXPECT_EQ(c, ReferenceSkin());

  // A warm colour the similarity measure accepts pulls the result halfway toward it (the measure
  // favours darker tones of the reference hue).
  Byte r = 0, g = 0, bl = 0;
  bool found = false;
  for (float hue : {12.0f, 11.0f, 10.0f})
    for (float light : {0.2f, 0.25f, 0.3f})
      if (!found) {
        BEColor_HSLToRGB(r, g, bl, hue, light, 0.42f);
        found = BEColor_HueSimilarity(r, g, bl, 10, 0.4f, 0.7f, 0.75f, 0.8f, 0.65f) > 0.8f && RGB(r, g, bl) != ReferenceSkin();
      }
  ASSERT_TRUE(found);
  Uniform(b, 8, 8, pf32bit, bl, g, r);
  ed.MeasureSkinTone(c, &b, TInclusiveRect{0, 0, 7, 7});
  const TColor ref = ReferenceSkin();
  EXPECT_NE(c, ref);
  EXPECT_NEAR(GetRValue(c), (GetRValue(ref) + r) / 2, 1);
  EXPECT_NEAR(GetGValue(c), (GetGValue(ref) + g) / 2, 1);
  EXPECT_NEAR(GetBValue(c), (GetBValue(ref) + bl) / 2, 1);
  ed.MeasureSkinTone(c, &b, TInclusiveRect{-5, -5, -1, -1});
  EXPECT_EQ(c, ref);
}

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "KG_Lib/BEColor.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/uLABRGB.h"

TEST(LabRGB, MatricesAreTheBT709OnesForTheWhitePoint) {
  const TLabRGB_Matrix expected = {{{0.4116f, 0.3578f, 0.1807f}, {0.2122f, 0.7155f, 0.0723f},
                                    {0.0193f, 0.1193f, 0.9515f}}};
  const TLabRGB_Matrix& m = LabRGB_RGBToXYZMatrix();
  const TLabRGB_Matrix& inv = LabRGB_XYZToRGBMatrix();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(m[i][j], expected[i][j], 0.00006) << i << "," << j;
      // The product of the two is the identity.
      const double p = double(m[i][0]) * inv[0][j] + double(m[i][1]) * inv[1][j] + double(m[i][2]) * inv[2][j];
      EXPECT_NEAR(p, i == j ? 1.0 : 0.0, 1e-5);
    }
}

TEST(LabRGB, WhiteBlackAndRoundTrips) {
  TLabRGB_Vector lab;
  LabRGB_RGBToLab({1, 1, 1}, lab);
  EXPECT_NEAR(lab[0], 100, 1e-3);
  EXPECT_NEAR(lab[1], 0, 0.01);
  EXPECT_NEAR(lab[2], 0, 0.01);
  LabRGB_RGBToLab({0, 0, 0}, lab);
  EXPECT_NEAR(lab[0], 0, 1e-4);
  EXPECT_NEAR(lab[1], 0, 1e-4);

  const TLabRGB_Vector colours[] = {{0.2f, 0.5f, 0.9f}, {1, 0, 0}, {0.01f, 0.02f, 0.5f}, {0.7f, 0.7f, 0.1f}};
  for (const auto& c : colours) {
    TLabRGB_Vector back;
    LabRGB_RGBToLab(c, lab);
    LabRGB_LabToRGB(lab, back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], c[i], 1e-3) << i;  // the power law magnifies float noise near 0
  }
  // Red's a* is strongly positive, blue's b* strongly negative.
  LabRGB_RGBToLab({1, 0, 0}, lab);
  EXPECT_GT(lab[1], 60);
  LabRGB_RGBToLab({0, 0, 1}, lab);
  EXPECT_LT(lab[2], -60);
}

TEST(LabRGB, OutOfGamutIsLimited) {
  TLabRGB_Vector rgb;
  for (const TLabRGB_Vector& lab : {TLabRGB_Vector{50, 120, -120}, TLabRGB_Vector{100, -128, 127},
                                    TLabRGB_Vector{0, 100, 100}}) {
    LabRGB_LabToRGB(lab, rgb);
    for (float c : rgb) {
      EXPECT_GE(c, 0.0f);
      EXPECT_LE(c, 1.0f);
    }
  }
}

TEST(LabRGB, LabFIsContinuousAtTheKnee) {
  const float knee = 0.008856451679f;
  EXPECT_NEAR(LabRGB_LabF(knee * 0.99999f), LabRGB_LabF(knee * 1.00001f), 1e-5);
  EXPECT_NEAR(LabRGB_LabFInverse(LabRGB_LabF(0.5f)), 0.5f, 1e-6);
  EXPECT_NEAR(LabRGB_LabFInverse(LabRGB_LabF(0.001f)), 0.001f, 1e-6);
}

// The cube root of f(t) and the gamma root back to RGB give the floats of the long double
// exp(log(v) / n) they were first written with, over a wide spread of floats.
TEST(LabRGB, RootsGiveTheLongDoubleFloats) {
  using ext = long double;
  auto root = [](float v, ext n) { return float(std::exp(std::log(ext(v)) / n)); };
  const uint32_t from = std::bit_cast<uint32_t>(0.008857f), to = std::bit_cast<uint32_t>(4.0f);
  int32_t wrong = 0;
  for (uint32_t bits = from; bits < to; bits += 97) {
    const float t = std::bit_cast<float>(bits);
    wrong += LabRGB_LabF(t) != root(t, 3);
  }
  EXPECT_EQ(wrong, 0);
  const TLabRGB_Matrix& m = LabRGB_XYZToRGBMatrix();
  for (uint32_t bits = std::bit_cast<uint32_t>(0.001f); bits < to; bits += 389) {
    const float t = std::bit_cast<float>(bits);
    const TLabRGB_Vector xyz{t, t * 0.93f, t * 1.2f};
    const TLabRGB_Vector c = LabRGB_MatrixTimesVector(m, xyz);
    TLabRGB_Vector rgb;
    LabRGB_XYZToRGB(xyz, rgb);
    for (int i = 0; i < 3; ++i) wrong += rgb[i] != (c[i] > 0 ? root(c[i], ext(2.2222223f)) : 0.0f);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(BEColor, HSLOfGreyAndRoundTripOverTheCube) {
  float h, l, s;
  BEColor_RGBToHSL(128, 128, 128, h, l, s);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 0);
  EXPECT_NEAR(l, 0.50196, 1e-5);
  BEColor_RGBToHSL(0, 0, 255, h, l, s);
  EXPECT_FLOAT_EQ(h, 240);
  EXPECT_FLOAT_EQ(s, 1);
  EXPECT_FLOAT_EQ(l, 0.5);
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 5) {
        BEColor_RGBToHSL(Byte(r), Byte(g), Byte(b), h, l, s);
        EXPECT_GE(h, 0);
        EXPECT_LT(h, 360);
        Byte R, G, B;
        BEColor_HSLToRGB(R, G, B, h, l, s);
        ASSERT_EQ((std::array{int(R), int(G), int(B)}), (std::array{r, g, b}));
      }
}

// The byte conversions as first written, in extended precision, against the ones the program uses.
TEST(BEColor, HSLOfBytesAndBackGiveTheExtendedResults) {
  using ext = long double;
  auto round8 = [](float c) {
    const int64_t v = std::llrintl(255 * ext(c));
    return Byte(v < 0 ? 0 : (v > 255 ? 255 : v));
  };
  int32_t wrong = 0;
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (int b = r % 3; b < 256; b += 3) {
        float h, l, s, h0, l0, s0;
        BEColor_RGBToHSL(Byte(r), Byte(g), Byte(b), h, l, s);
        BEColor_RGBToHSLFloat(h0, l0, s0, float(r / ext(255)), float(g / ext(255)), float(b / ext(255)));
        wrong += std::memcmp(&h, &h0, 4) != 0 || std::memcmp(&l, &l0, 4) != 0 || std::memcmp(&s, &s0, 4) != 0;
        // Another lightness under this hue and saturation, as the colour blends make.
        const float light = float(((r * 7 + g * 13 + b) % 256) / ext(255));
        Byte R, G, B;
        BEColor_HSLToRGB(R, G, B, h, light, s);
        float fr, fg, fb;
        BEColor_HSLToRGBFloat(fr, fg, fb, h, light, s);
        wrong += R != round8(fr) || G != round8(fg) || B != round8(fb);
      }
  EXPECT_EQ(wrong, 0);
}

TEST(BEColor, HueToChannelUnwrapsOnce) {
  // M1 = 0.2, M2 = 0.8: the ramps, the plateau and the floor.
  EXPECT_FLOAT_EQ(BEColor_HueToChannel(30, 0.8f, 0.2f), 0.5f);
  EXPECT_FLOAT_EQ(BEColor_HueToChannel(390, 0.8f, 0.2f), 0.5f);
  EXPECT_FLOAT_EQ(BEColor_HueToChannel(-330, 0.8f, 0.2f), 0.5f);
  EXPECT_FLOAT_EQ(BEColor_HueToChannel(100, 0.8f, 0.2f), 0.8f);
  EXPECT_FLOAT_EQ(BEColor_HueToChannel(210, 0.8f, 0.2f), 0.5f);
  EXPECT_FLOAT_EQ(BEColor_HueToChannel(300, 0.8f, 0.2f), 0.2f);
}

TEST(BEColor, HSVRoundTripAndHue360) {
  float h, s, v;
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 5) {
        BEColor_RGBToHSV(Byte(r), Byte(g), Byte(b), h, s, v);
        Byte R = 1, G = 2, B = 3;
        BEColor_HSVToRGB(R, G, B, h, s, v);
        ASSERT_EQ((std::array{int(R), int(G), int(B)}), (std::array{r, g, b}));
      }
  // The packed form: red in bits 16..23.
  BEColor_ColorToHSV(h, s, v, 0xAB00FF00u);
  EXPECT_FLOAT_EQ(h, 120);
  Byte r0, g0, b0, r1, g1, b1;
  BEColor_HSVToRGB(r0, g0, b0, 0, 0.6f, 0.8f);
  BEColor_HSVToRGB(r1, g1, b1, 360, 0.6f, 0.8f);
  EXPECT_EQ((std::array{r0, g0, b0}), (std::array{r1, g1, b1}));
  EXPECT_EQ((std::array{int(r0), int(g0), int(b0)}), (std::array{204, 82, 82}));
  TRGBTriple t{1, 2, 3};
  BEColor_HSVToTriple(t, 400, 0.5f, 0.5f);  // outside 0..360: unchanged
  EXPECT_EQ((std::array{t.rgbtBlue, t.rgbtGreen, t.rgbtRed}), (std::array<Byte, 3>{1, 2, 3}));
  BEColor_HSVToTriple(t, 10, 0, 0.5f);  // no saturation: grey round(127.5) = 128
  EXPECT_EQ((std::array{t.rgbtBlue, t.rgbtGreen, t.rgbtRed}), (std::array<Byte, 3>{128, 128, 128}));
}

TEST(BEColor, YCbCrLimitsAndRoundTrip) {
  int r, g, b;
  BEColor_YCbCrToRGB(r, g, b, 250, 100, -200);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(b, 0);
  BEColor_YCbCrToRGB(r, g, b, -10, 0, 0);
  EXPECT_EQ((std::array{r, g, b}), (std::array{0, 0, 0}));
  float y, cr, cb;
  for (int R = 0; R < 256; R += 51)
    for (int G = 0; G < 256; G += 17)
      for (int B = 0; B < 256; B += 15) {
        BEColor_RGBToYCbCr(R, G, B, y, cr, cb);
        BEColor_YCbCrToRGB(r, g, b, y, cr, cb);
        EXPECT_NEAR(r, R, 1);
        EXPECT_NEAR(g, G, 1);
        EXPECT_NEAR(b, B, 1);
      }
}

// The grey level over the whole colour cube: the weighted sum rounded in extended precision, then
// mixed with the lightness.
TEST(BEColor, GrayLevelOfEveryColour) {
  for (int R = 0; R < 256; ++R)
    for (int G = 0; G < 256; ++G)
      for (int B = 0; B < 256; ++B) {
        const long double sum = (long double)BE_GrayWeights[2] * R + (long double)BE_GrayWeights[1] * G +
                                (long double)BE_GrayWeights[0] * B;
        const int expected = int((85 * std::llrintl(sum) + 15 * BEColor_LightnessByte(R, G, B)) / 100);
        ASSERT_EQ(BEColor_GrayLevel(Byte(R), Byte(G), Byte(B)), expected) << R << " " << G << " " << B;
      }
}

// A byte times a factor rounds to even and is limited to a byte, for factors in fine steps across
// and beyond the range the scalings use.
TEST(BEColor, ScaleByteRoundsTheProduct) {
  for (int step = -512; step <= 300 * 256; ++step) {
    const float factor = step / 256.0f;
    for (int c = 0; c < 256; ++c) {
      const double v = std::nearbyint(double(c) * double(factor));
      ASSERT_EQ(BEColor_ScaleByte(Byte(c), factor), Byte(v < 0 ? 0 : (v > 255 ? 255 : v))) << c << " " << factor;
    }
  }
  EXPECT_EQ(BEColor_ScaleByte(255, 1e30f), 255);
  EXPECT_EQ(BEColor_ScaleByte(255, -1e30f), 0);
}

TEST(BEColor, Measures) {
  EXPECT_EQ(BEColor_GrayLevel(255, 255, 255), 255);
  EXPECT_EQ(BEColor_GrayLevel(255, 0, 0), 81);  // (85 x 74 + 15 x 127) div 100
  EXPECT_EQ(BEColor_GrayLevel(0, 0, 0), 0);
  Byte out;
  BEColor_GrayLevel(0, 255, 0, out);
  EXPECT_EQ(out, (85 * 163 + 15 * 127) / 100);
  BEColor_LightnessByte(10, 200, 31, out);
  EXPECT_EQ(out, 105);

  Byte o1, o2, o3;
  BEColor_ScaleRGB(100, 200, 50, 100, 150, o1, o2, o3);
  EXPECT_EQ((std::array{int(o1), int(o2), int(o3)}), (std::array{150, 255, 75}));
  BEColor_ScaleRGB(3, 5, 7, 0, 1, o1, o2, o3);  // denominator at least 1
  EXPECT_EQ((std::array{int(o1), int(o2), int(o3)}), (std::array{3, 5, 7}));
  BEColor_ScaleRGB(1, 3, 5, 2, 1, o1, o2, o3);  // 0.5, 1.5, 2.5 round to even
  EXPECT_EQ((std::array{int(o1), int(o2), int(o3)}), (std::array{0, 2, 2}));

  EXPECT_EQ(BEColor_AdjustGrayBySaturation(100, 90, 90, 90), 100);  // grey: no change
  EXPECT_LT(BEColor_AdjustGrayBySaturation(200, 255, 255, 128), 200);  // light and saturated: darker
  EXPECT_GT(BEColor_AdjustGrayBySaturation(40, 100, 0, 0), 40);        // dark and saturated: lighter
}

// The grey level in integers against the weighted sum in a double (exact there too), over every colour.
TEST(BEColor, GrayLevelOfEveryColourIsTheRoundedSumOfTheWeights) {
  int wrong = 0;
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b) {
        const double sum =
            double(BE_GrayWeights[2]) * r + double(BE_GrayWeights[1]) * g + double(BE_GrayWeights[0]) * b;
        const int lightness = (std::max({r, g, b}) + std::min({r, g, b})) / 2;
        const int want = (85 * int(std::nearbyint(sum)) + 15 * lightness) / 100;
        wrong += BEColor_GrayLevel(Byte(r), Byte(g), Byte(b)) != want;
      }
  EXPECT_EQ(wrong, 0);
}

TEST(BEColor, HueSimilarity) {
  // Exactly on the reference hue with the narrowest window: r = 1.
  EXPECT_NEAR(BEColor_HueSimilarity(0, 255, 0, 120, 1, 0.5f, 1, 1, 0), 0.7, 1e-6);
  // Red sits at hue 0, where the window wraps through 360.
  EXPECT_NEAR(BEColor_HueSimilarity(255, 0, 0, 0, 1, 0.5f, 1, 1, 0), 0.7, 1e-6);
  EXPECT_NEAR(BEColor_HueSimilarity(255, 0, 0, 0, 1, 0.0f, 1, 1, 0), 0.7 + 0.3 * 0.5, 1e-6);
  // Far from the window: 0.
  EXPECT_EQ(BEColor_HueSimilarity(0, 0, 255, 120, 1, 0.5f, 0.5f, 1, 0), 0);
  // A wide window reaching over 360 from the other side.
  const float near = BEColor_HueSimilarity(255, 0, 40, 20, 1, 0.5f, 0, 0, 0);  // hue about 350.6
  EXPECT_GT(near, 0.5f);
  EXPECT_LE(near, 1.0f);
  // Saturation difference weighs only with SatWeight.
  EXPECT_LT(BEColor_HueSimilarity(150, 100, 100, 0, 1, 0.5f, 1, 1, 0),
            BEColor_HueSimilarity(150, 100, 100, 0, 1, 0.5f, 1, 0, 0));
}

TEST(BEColor, ShiftColorHSL) {
  struct Case { float dh, dl, ds; int r, g, b; };
  const Case cases[] = {{120, 0, 0, 0, 255, 0}, {-120, 0, 0, 0, 0, 255}, {480, 0, 0, 0, 255, 0},
                        {-480, 0, 0, 0, 0, 255}, {0, 0.5f, 0, 255, 255, 255}, {0, 0, -2, 128, 128, 128},
                        {0, 0.25f, 0, 255, 128, 128}};
  for (const auto& c : cases) {
    Byte r = 255, g = 0, b = 0;
    BE_ShiftColorHSL(r, g, b, c.dh, c.dl, c.ds);
    EXPECT_EQ((std::array{int(r), int(g), int(b)}), (std::array{c.r, c.g, c.b})) << c.dh << " " << c.dl;
  }
}

TEST(BEColor, ContrastPivotValue) {
  EXPECT_EQ(BE_ContrastPivotValue(127, 0.005f, 200), 200);
  EXPECT_NEAR(BE_ContrastPivotValue(127, 10, 200), 206.2, 0.05);
  EXPECT_NEAR(BE_ContrastPivotValue(127, -10, 0), 255 * 9.96 / 275.0, 0.01);  // compresses toward the pivot
  // f equal to g: g is moved by 0.1 instead of dividing by zero.
  EXPECT_TRUE(std::isfinite(BE_ContrastPivotValue(255, 127.5f, 100)));
}

// The scale in doubles gives the bytes of the extended-precision product for every byte and factor
// of two grey levels, and for numerators far outside them.
TEST(BEColor, ScaleInDoublesEqualsTheExtendedProduct) {
  auto extended = [](int c, int den, int num) {
    const float f = float((long double)num / std::max(1, den));
    const long long r = std::llrintl((long double)c * f);
    return int(r < 0 ? 0 : (r > 255 ? 255 : r));
  };
  int wrong = 0;
  for (int den = 0; den < 256; ++den)
    for (int num = 0; num < 256; ++num) {
      const float f = BEColor_ScaleFactor(den, num);
      for (int c = 0; c < 256; ++c) wrong += BEColor_ScaleByte(Byte(c), f) != extended(c, den, num);
    }
  for (int num : {-1, -300, 256, 1000, 70000, 2147483647})
    for (int den : {0, 1, 3, 7, 255})
      for (int c : {0, 1, 2, 127, 255})
        wrong += BEColor_ScaleByte(Byte(c), BEColor_ScaleFactor(den, num)) != extended(c, den, num);
  EXPECT_EQ(wrong, 0);
}

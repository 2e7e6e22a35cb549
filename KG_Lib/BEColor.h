#pragma once
// Colour conversions (HSL, HSV, YCbCr) and the small colour measures built on them. Red, green and
// blue are bytes 2, 1 and 0 of a pixel in a row. Floating-point components lie in 0..1, hue in
// degrees 0..360; intermediates are singles unless a routine says otherwise.
#include <array>
#include <cmath>
#include <cstdint>

#include "KG_Lib/BEScanlines.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/Types.h"

// HSL
void BEColor_RGBToHSL(Byte R, Byte G, Byte B, float& H, float& L, float& S);
// The L of BEColor_RGBToHSL alone.
float BEColor_LightnessOf(Byte R, Byte G, Byte B);
void BEColor_RGBToHSLFloat(float& H, float& L, float& S, float R, float G, float B);
// Channels outside 0..1 (an L or S outside 0..1) are limited to 0..255.
void BEColor_HSLToRGB(Byte& R, Byte& G, Byte& B, float H, float L, float S);
void BEColor_HSLToRGBFloat(float& R, float& G, float& B, float H, float L, float S);
float BEColor_HueToChannel(float H, float M2, float M1);

// HSV
void BEColor_RGBToHSV(Byte R, Byte G, Byte B, float& H, float& S, float& V);
// Value: red in bits 16..23, green in 8..15, blue in 0..7 (higher bits ignored).
void BEColor_ColorToHSV(float& H, float& S, float& V, uint32_t Value);
// H must lie in 0..360 (360 counts as 0); another H leaves R, G, B as they were.
void BEColor_HSVToRGB(Byte& R, Byte& G, Byte& B, float H, float S, float V);
// H outside 0..360 leaves Pixel unchanged.
void BEColor_HSVToTriple(TRGBTriple& Pixel, float H, float S, float V);
void BEColor_SetTriple(Byte R, Byte G, Byte B, TRGBTriple& Pixel);

// YCbCr (BT.601 coefficients, without the 16 and 128 offsets), in extended precision. Inline: the
// colour blends call them per pixel and use only some of the components.
inline void BEColor_RGBToYCbCr(int32_t R, int32_t G, int32_t B, float& Y, float& Cr, float& Cb) {
  Y = float(0.257L * R + 0.504L * G + 0.098L * B);
  Cr = float(0.439L * R - 0.368L * G - 0.071L * B);
  Cb = float(-0.148L * R - 0.291L * G + 0.439L * B);
}
// Each channel limited to 0..255.
inline void BEColor_YCbCrToRGB(int32_t& R, int32_t& G, int32_t& B, float Y, float Cr, float Cb) {
  auto limit = [](int64_t v) { return int32_t(v > 255 ? 255 : (v < 0 ? 0 : v)); };
  R = limit(Round(1.164L * Y + 1.596L * Cr));
  G = limit(Round(1.164L * Y - 0.813L * Cr - 0.391L * Cb));
  B = limit(Round(1.164L * Y + 2.018L * Cb));
}

// Measures
void BEColor_LightnessByte(Byte R, Byte G, Byte B, Byte& L);
inline Byte BEColor_LightnessByte(Byte R, Byte G, Byte B) {
  const Byte mx = R > G ? (R > B ? R : B) : (G > B ? G : B);
  const Byte mn = R < G ? (R < B ? R : B) : (G < B ? G : B);
  return Byte((mx + mn) / 2);
}
// Luminance weights of the library (index 0 weighs the first byte of a pixel: blue).
inline constexpr std::array<float, 4> BE_GrayWeights = {0.07f, 0.64f, 0.29f, 0.0f};

namespace BEColor_Detail {
// Each grey weight is a whole number of units of 2^-27 (a single of at least 2^-4), so a weighted
// sum of bytes is exact in integers as it is in a double.
inline constexpr int GrayShift = 27;
constexpr int64_t GrayUnits(float w) { return int64_t(double(w) * double(int64_t(1) << GrayShift)); }
static_assert(double(GrayUnits(BE_GrayWeights[0])) == double(BE_GrayWeights[0]) * double(int64_t(1) << GrayShift) &&
              double(GrayUnits(BE_GrayWeights[1])) == double(BE_GrayWeights[1]) * double(int64_t(1) << GrayShift) &&
              double(GrayUnits(BE_GrayWeights[2])) == double(BE_GrayWeights[2]) * double(int64_t(1) << GrayShift));
}  // namespace BEColor_Detail

void BEColor_GrayLevel(Byte R, Byte G, Byte B, Byte& Gray);
// 85 % of the weighted luminance, rounded to nearest (ties to even), and 15 % of the lightness.
// Inline and in integers: it runs once a pixel in the tone passes.
inline Byte BEColor_GrayLevel(Byte R, Byte G, Byte B) {
  using namespace BEColor_Detail;
  const int64_t sum =
      GrayUnits(BE_GrayWeights[2]) * R + GrayUnits(BE_GrayWeights[1]) * G + GrayUnits(BE_GrayWeights[0]) * B;
  constexpr int64_t half = int64_t(1) << (GrayShift - 1);
  const int64_t rest = sum & (2 * half - 1);
  int64_t y = sum >> GrayShift;
  y += rest > half || (rest == half && (y & 1));
  return Byte((85 * y + 15 * BEColor_LightnessByte(R, G, B)) / 100);
}
// Each output = input x Numerator / max(1, Denominator), rounded and limited to 0..255.
void BEColor_ScaleRGB(Byte C1, Byte C2, Byte C3, int32_t Denominator, int32_t Numerator, Byte& O1, Byte& O2,
                      Byte& O3);
// The two steps of BEColor_ScaleRGB, for loops that meet few distinct factors: the factor as a
// single, then one byte times it. A byte times a single is exact in a double, so the rounding
// is that of the extended product.
float BEColor_ScaleFactor(int32_t Denominator, int32_t Numerator);
inline Byte BEColor_ScaleByte(Byte C, float Factor) {
  // The product rounded to even by adding and taking off 1.5 * 2^52 (exact below 2^51; a larger
  // one is limited either way), without a library call.
  constexpr double shift = 6755399441055744.0;
  const double v = (double(C) * double(Factor) + shift) - shift;
  return Byte(v < 0 ? 0 : (v > 255 ? 255 : v));
}
// Gray times BEColor_SaturationGrayFactor of the colour, rounded and limited to a byte: light,
// saturated colours come out darker, dark ones lighter.
Byte BEColor_AdjustGrayBySaturation(Byte Gray, Byte R, Byte G, Byte B);
// 1 - (L - 0.5) x S / 2 of HSL's lightness and saturation, which depend on the colour's largest and
// smallest channel alone.
long double BEColor_SaturationGrayFactor(Byte Max, Byte Min);
// 0..1: how close the pixel's hue lies to HueRef, weighed by saturation and lightness. Reserved is
// not used.
float BEColor_HueSimilarity(int32_t R, int32_t G, int32_t B, float HueRef, float SatRef, float LightRef,
                            float Precision, float SatWeight, float Reserved = 0);
// Shifts one colour in HSL. The hue wraps around 0..360; lightness and saturation stay within 0..1.
void BE_ShiftColorHSL(Byte& R, Byte& G, Byte& B, float DeltaH, float DeltaL, float DeltaS);
// A level remapped by a contrast amount around a pivot level; not limited to 0..255.
float BE_ContrastPivotValue(Byte Pivot, float Amount, float Level);

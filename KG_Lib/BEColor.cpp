/*
 * Converts colours to and from HSL and HSV and builds a few measures and adjustments on those
 * forms. On the HSL path bytes become levels in 0..1, the float routines do the arithmetic, and
 * the byte routines round and limit the result; BE_ShiftColorHSL makes that round trip with a
 * shift in the middle. Results go back through reference parameters, and the only thing kept
 * between calls is the table of byte levels, built on first use. Sums run in extended precision
 * and are narrowed to float at fixed points, so moving a cast can change a rounded byte.
 */
#include "KG_Lib/BEColor.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "KG_Lib/BitmapEditor.h"
#include "platform/vcl/Numeric.h"

// Expressions are evaluated in extended precision and stored as singles where a variable is one,
// as the original arithmetic did; this keeps rounded byte results identical at the ties.
using ext = long double;

namespace {

constexpr ext kPi = 3.14159265358979323846264338327950288L;

// round(v) limited to a byte.
inline Byte RoundToByte(ext v) {
  const int64_t r = Round(v);
  return Byte(r < 0 ? 0 : (r > 255 ? 255 : r));
}

inline float Max3(float a, float b, float c) { return std::max(a, std::max(b, c)); }
inline float Min3(float a, float b, float c) { return std::min(a, std::min(b, c)); }

}  // namespace

namespace {

inline float LightnessOf(float mx, float mn) { return float((ext(mx) + mn) / 2); }

}  // namespace

// Hue comes from which channel is largest: 0, 2 or 4 sectors of 60 degrees, plus the signed
// difference of the other two over the spread. For R 1, G 0.5, B 0 the lightness is 0.5, the
// saturation 1 and the hue 0.5 x 60 = 30.
void BEColor_RGBToHSLFloat(float& H, float& L, float& S, float R, float G, float B) {
  const float mx = Max3(R, G, B), mn = Min3(R, G, B);
  L = LightnessOf(mx, mn);
  // Greys leave here because the spread d would be 0 below, and for black or white the
  // saturation's divisor as well.
  if (mx == mn) {
    S = 0;
    H = 0;
    return;
  }
  if (L < 0.5f)
    S = float((ext(mx) - mn) / (ext(mx) + mn));
  else
    S = float((ext(mx) - mn) / (2 - ext(mx) - mn));
  const float d = float(ext(mx) - mn);
  float h;
  if (mx == R)
    h = float((ext(G) - B) / d);
  else if (mx == G)
    h = float((ext(B) - R) / d + 2);
  else
    h = float((ext(R) - G) / d + 4);
  h = float(ext(h) * 60);
  // Negative only when red is largest and blue exceeds green: R 1, G 0, B 0.5 gives -30, stored as
  // 330.
  if (h < 0) h = float(ext(h) + 360);
  H = h;
}

namespace {

// Each byte's level as a single, made once rather than by a division at every pixel.
const std::array<float, 256>& UnitLevels() {
  static const std::array<float, 256> levels = [] {
    std::array<float, 256> t{};
    for (size_t v = 0; v < 256; ++v) t[v] = float(v / ext(255));
    return t;
  }();
  return levels;
}

// RoundToByte(255 * C): a byte times a single is exact in a double, so this is the extended
// product's rounding. What the integer rounding cannot hold (not a number, infinite) gives 0 there.
inline Byte ChannelToByte(float c) {
  const double v = std::nearbyint(255 * double(c));
  // The test is negated because a comparison with not-a-number is false, so that case also ends
  // here, before the cast to a byte.
  if (!(std::fabs(v) < 9e18)) return 0;
  return Byte(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

void BEColor_RGBToHSL(Byte R, Byte G, Byte B, float& H, float& L, float& S) {
  const std::array<float, 256>& u = UnitLevels();
  BEColor_RGBToHSLFloat(H, L, S, u[R], u[G], u[B]);
}

// Uses the same level table and lightness formula as the full conversion, so both give the
// identical single.
float BEColor_LightnessOf(Byte R, Byte G, Byte B) {
  const std::array<float, 256>& u = UnitLevels();
  return LightnessOf(Max3(u[R], u[G], u[B]), Min3(u[R], u[G], u[B]));
}

// One channel as a function of hue: it climbs from M1 to M2 over 0..60, holds M2 up to 180, falls
// back to M1 by 240 and stays there. Only one turn is added or taken off, which is enough for the
// 120 degree offsets of a hue in 0..360.
float BEColor_HueToChannel(float H, float M2, float M1) {
  if (H >= 360)
    H = float(ext(H) - 360);
  else if (H < 0)
    H = float(ext(H) + 360);
  if (H < 60) return float(M1 + (ext(M2) - M1) * H / 60);
  if (H < 180) return M2;
  if (H < 240) return float(M1 + (ext(M2) - M1) * (240 - ext(H)) / 60);
  return M1;
}

void BEColor_HSLToRGBFloat(float& R, float& G, float& B, float H, float L, float S) {
  if (S == 0) {
    R = G = B = L;
    return;
  }
  // m2 is the largest channel and m1 the smallest, chosen so that their mean is L. With H 30, L
  // 0.5, S 1 they are 1 and 0, and the hues 150, 30 and -90 give R 1, G 0.5, B 0.
  const float m2 = L <= 0.5f ? float(ext(L) * (1 + ext(S))) : float(L + ext(S) * (1 - ext(L)));
  const float m1 = float(2 * ext(L) - m2);
  R = BEColor_HueToChannel(float(ext(H) + 120), m2, m1);
  G = BEColor_HueToChannel(H, m2, m1);
  B = BEColor_HueToChannel(float(ext(H) - 120), m2, m1);
}

void BEColor_HSLToRGB(Byte& R, Byte& G, Byte& B, float H, float L, float S) {
  float r, g, b;
  BEColor_HSLToRGBFloat(r, g, b, H, L, S);
  R = ChannelToByte(r);
  G = ChannelToByte(g);
  B = ChannelToByte(b);
}

void BEColor_ColorToHSV(float& H, float& S, float& V, uint32_t Value) {
  const float r = float(((Value >> 16) & 0xFF) / ext(255));
  const float g = float(((Value >> 8) & 0xFF) / ext(255));
  const float b = float((Value & 0xFF) / ext(255));
  const float mx = Max3(r, g, b), mn = Min3(r, g, b);
  V = mx;
  S = mx == 0 ? 0.0f : float((ext(mx) - mn) / mx);
  // A zero saturation means a zero spread, so this return also guards the divisions by d.
  if (S == 0) {
    H = 0;
    return;
  }
  const float d = float(ext(mx) - mn);
  float h;
  if (mx == r)
    h = float(60 * (ext(g) - b) / d);
  else if (mx == g)
    h = float(60 * (ext(b) - r) / d + 120);
  else
    h = float(60 * (ext(r) - g) / d + 240);
  if (h < 0) h = float(ext(h) + 360);
  H = h;
}

void BEColor_RGBToHSV(Byte R, Byte G, Byte B, float& H, float& S, float& V) {
  BEColor_ColorToHSV(H, S, V, (uint32_t(R) << 16) | (uint32_t(G) << 8) | B);
}

void BEColor_SetTriple(Byte R, Byte G, Byte B, TRGBTriple& Pixel) {
  Pixel.rgbtBlue = B;
  Pixel.rgbtGreen = G;
  Pixel.rgbtRed = R;
}

void BEColor_HSVToTriple(TRGBTriple& Pixel, float H, float S, float V) {
  // The hue is not looked at for a grey, so the pixel is written whatever H holds.
  if (S == 0) {
    const Byte v = RoundToByte(255 * ext(V));
    BEColor_SetTriple(v, v, v, Pixel);
    return;
  }
  const float h = H == 360 ? 0.0f : float(H / ext(60));
  if (!(h >= 0 && h < 6)) return;  // a hue outside 0..360 (or not a number)
  // The check above keeps i in 0..5, and f is the position within that sector. H 90 with S and V 1
  // gives h 1.5, so i is 1, q is 0.5 and p is 0: the channels are 0.5, 1, 0.
  const int i = int(std::floor(h));
  const float f = float(ext(h) - i);
  const float p = float(V * (1 - ext(S)));
  const float q = float(V * (1 - ext(S) * f));
  const float t = float(V * (1 - ext(S) * (1 - ext(f))));
  float r, g, b;
  switch (i) {
    case 0: r = V; g = t; b = p; break;
    case 1: r = q; g = V; b = p; break;
    case 2: r = p; g = V; b = t; break;
    case 3: r = p; g = q; b = V; break;
    case 4: r = t; g = p; b = V; break;
    default: r = V; g = p; b = q; break;
  }
  BEColor_SetTriple(RoundToByte(255 * ext(r)), RoundToByte(255 * ext(g)), RoundToByte(255 * ext(b)), Pixel);
}

void BEColor_HSVToRGB(Byte& R, Byte& G, Byte& B, float H, float S, float V) {
  // Starts from the caller's colour, so a hue that BEColor_HSVToTriple rejects hands the same
  // bytes back.
  TRGBTriple t{B, G, R};
  BEColor_HSVToTriple(t, H, S, V);
  R = t.rgbtRed;
  G = t.rgbtGreen;
  B = t.rgbtBlue;
}

void BEColor_LightnessByte(Byte R, Byte G, Byte B, Byte& L) { L = BEColor_LightnessByte(R, G, B); }

void BEColor_GrayLevel(Byte R, Byte G, Byte B, Byte& Gray) { Gray = BEColor_GrayLevel(R, G, B); }

float BEColor_ScaleFactor(int32_t Denominator, int32_t Numerator) {
  return float(ext(Numerator) / std::max(1, Denominator));
}

void BEColor_ScaleRGB(Byte C1, Byte C2, Byte C3, int32_t Denominator, int32_t Numerator, Byte& O1, Byte& O2,
                      Byte& O3) {
  const float f = BEColor_ScaleFactor(Denominator, Numerator);
  O1 = BEColor_ScaleByte(C1, f);
  O2 = BEColor_ScaleByte(C2, f);
  O3 = BEColor_ScaleByte(C3, f);
}

long double BEColor_SaturationGrayFactor(Byte Max, Byte Min) {
  float h, l, s;
  // Min stands in for both green and blue, since lightness and saturation use only the extremes.
  // Max 255 and Min 128 give L about 0.751 and S 1, so a factor of about 0.875.
  BEColor_RGBToHSL(Max, Min, Min, h, l, s);
  return 1 - (ext(l) - 0.5L) * s / 2;
}

Byte BEColor_AdjustGrayBySaturation(Byte Gray, Byte R, Byte G, Byte B) {
  return RoundToByte(BEColor_SaturationGrayFactor(std::max({R, G, B}), std::min({R, G, B})) * Gray);
}

float BEColor_HueSimilarity(int32_t R, int32_t G, int32_t B, float HueRef, float SatRef, float LightRef,
                            float Precision, float SatWeight, float /*Reserved*/) {
  float h, l, s;
  BEColor_RGBToHSLFloat(h, l, s, float(R / ext(255)), float(G / ext(255)), float(B / ext(255)));
  // Half the width of the accepted hue window in degrees: 1 at Precision 1, 141 at Precision 0.
  const float w = float((1 - ext(Precision)) * 140 + 1);
  float lo = float(ext(HueRef) - w);
  if (lo < 0) lo = float(ext(lo) + 360);
  float hi = float(ext(HueRef) + w);
  if (hi > 360) hi = float(ext(hi) - 360);
  float r = 0;
  // r is a half sine across the window, 0 at its edges and 1 in the middle. When the window
  // crosses 0 degrees, lo ends up above hi and each side is measured on an unwrapped scale: HueRef
  // 10 with w 21 gives lo 349 and hi 31, and a hue of 10 lies 21 into a width of 42, so r is 1.
  if (lo <= hi) {
    if (lo <= h && h <= hi) r = float(std::sin((ext(h) - lo) * kPi / (ext(hi) - lo)));
  } else if (h >= lo) {
    r = float(std::sin((ext(h) - lo) * kPi / (ext(hi) + 360 - lo)));
  } else if (h <= hi) {
    r = float(std::sin((ext(h) - (ext(lo) - 360)) * kPi / (ext(hi) + 360 - lo)));
  }
  const float a = float(1 - std::fabs(ext(SatRef) - s) * r * SatWeight);
  const float b = float(std::fabs(ext(LightRef) - l) * std::max(r, 0.1f));
  // Both terms carry r, so a hue outside the window scores 0 despite the floor of 0.1 used in b.
  return float(0.7L * r * a + 0.3L * r * b);
}

void BE_ShiftColorHSL(Byte& R, Byte& G, Byte& B, float DeltaH, float DeltaL, float DeltaS) {
  float h, l, s;
  // A grey comes back with hue 0, so raising only its saturation tints it red.
  BEColor_RGBToHSL(R, G, B, h, l, s);
  h = float(ext(h) + DeltaH);
  l = float(ext(l) + DeltaL);
  s = float(ext(s) + DeltaS);
  // The channel formula unwraps a hue only once; bring a far-shifted hue back into 0..360.
  if (h < 0 || h >= 360) {
    // fmod keeps the sign of its argument: -390 becomes -30, and the next line makes that 330.
    h = std::fmod(h, 360.0f);
    if (h < 0) h += 360.0f;
  }
  l = std::clamp(l, 0.0f, 1.0f);
  s = std::clamp(s, 0.0f, 1.0f);
  BEColor_HSLToRGB(R, G, B, h, l, s);
}

float BE_ContrastPivotValue(Byte Pivot, float Amount, float Level) {
  if (std::fabs(ext(Amount)) < 0.01L) return Level;
  const float e = float(Pivot / ext(255));
  const float f = float(ext(e) * 2 * Amount);
  float g = float(255 - (1 - ext(e)) * 2 * Amount);
  if (f == g) g = float(ext(f) + 0.1L);
  // Maps f to 0 and g to 255 in a straight line. The gap g - f is 255 - 2 x Amount for any pivot,
  // which only decides where the line sits: Pivot 255 with Amount 50 sends 100 to 0 and keeps 255.
  // At Amount 127.5 the gap closes, hence the 0.1 above.
  return float((ext(Level) - f) * 255 / (ext(g) - f));
}

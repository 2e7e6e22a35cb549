// Colour blends and tints of the pixel effects: a solid colour or a gradient laid over every pixel
// through the effect blend modes. Pixels are B, G, R.
#include <algorithm>
#include <cmath>
#include <vector>

#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "KG_Lib/Mypix_Rows.h"
#include "KG_Lib/uLABRGB.h"
#include "platform/vcl/Numeric.h"

namespace {

using ext = long double;

inline int32_t Channel255(double v) { return int32_t(Round(ext(v) * 255)); }

// The middle of three values, and each value's excess over it (at most 100).
void Excesses(int32_t a, int32_t b, int32_t c, int32_t out[3]) {
  int32_t s[3] = {a, b, c};
  MyMath_SortIntegers(s, 2);
  const int32_t mid = s[1];
  out[0] = std::min(100, 2 * (a - mid));
  out[1] = std::min(100, 2 * (b - mid));
  out[2] = std::min(100, 2 * (c - mid));
}

// The first channel with a positive excess picks its top colour; Keep is 100 - excess.
void BoostOne(const Tmypix& pix, int32_t mode, const int32_t ex[3], const int32_t tops[3][3], const uint8_t* p,
              int32_t out[3]) {
  out[0] = p[2];
  out[1] = p[1];
  out[2] = p[0];
  for (int i = 0; i < 3; ++i)
    if (ex[i] > 0) {
      pix.BlendPixel(Byte(mode), 100 - ex[i], tops[i][0], tops[i][1], tops[i][2], p[2], p[1], p[0], out[0], out[1],
                     out[2]);
      return;
    }
}

// DissolveWeightWith's value from the power W of the distance (d^exponent in double, 0 for d = 0)
// and the random value: in double rather than long double, the two differ by far less than 1e-13
// of the value, so they give the same float unless the value lies that close to the middle
// between two floats. False there: the caller takes the long double way.
bool DissolveWeightFast(double w, double random, float& weight) {
  const double v = std::min(1.0, w + random * w / 20);
  if (!SameFloatNear(v, 1e-13)) return false;
  weight = float(v);
  return true;
}

}  // namespace

void Tmypix::BlendColor(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor Color,
                        int32_t Opacity, int32_t Mode, bool PreserveLuminance, int32_t Model) const {
  const int32_t cr = GetRValue(Color), cg = GetGValue(Color), cb = GetBValue(Color);
  const Byte mode = Byte(std::max(0, Mode));
  // The new colour of a pixel depends on its colour alone.
  auto blend = [&](const int32_t r, const int32_t g, const int32_t b, uint8_t* p) {
    int32_t nr, ng, nb;
    BlendPixel(mode, 100 - Opacity, cr, cg, cb, r, g, b, nr, ng, nb);
    if (PreserveLuminance) switch (Model) {
        case 0: {
          TLabRGB_Vector lab0, lab1, rgb;
          LabRGB_RGBToLab({float(r / 255.0L), float(g / 255.0L), float(b / 255.0L)}, lab0);
          LabRGB_RGBToLab({float(nr / 255.0L), float(ng / 255.0L), float(nb / 255.0L)}, lab1);
          lab1[0] = lab0[0];
          LabRGB_LabToRGB(lab1, rgb);
          nr = Channel255(rgb[0]);
          ng = Channel255(rgb[1]);
          nb = Channel255(rgb[2]);
          break;
        }
        case 1: {
          double y0, cr0, cb0, y1_, cr1, cb1;
          Pixlib_RGBToYCbCr(r, g, b, y0, cr0, cb0);
          Pixlib_RGBToYCbCr(nr, ng, nb, y1_, cr1, cb1);
          Pixlib_YCbCrToRGB(y0, cr1, cb1, nr, ng, nb);
          break;
        }
        case 2: {
          double h0, l0, s0, h1, l1, s1, rr, gg, bb;
          Pixlib_RGBToHSL(r / 255.0, g / 255.0, b / 255.0, h0, l0, s0);
          Pixlib_RGBToHSL(nr / 255.0, ng / 255.0, nb / 255.0, h1, l1, s1);
          Pixlib_HSLToRGB(h1, l0, s1, rr, gg, bb);
          nr = Channel255(rr);
          ng = Channel255(gg);
          nb = Channel255(bb);
          break;
        }
        case 3: {
          double h0, s0, v0, h1, s1, v1;
          Pixlib_RGBToHSV((r << 16) | (g << 8) | b, h0, s0, v0);
          Pixlib_RGBToHSV((nr << 16) | (ng << 8) | nb, h1, s1, v1);
          const TRGBTriple t = Pixlib_HSVToRGBTriple(h1, s1, v0);
          nr = t.rgbtRed;
          ng = t.rgbtGreen;
          nb = t.rgbtBlue;
          break;
        }
        case 4: {
          // Bright pixels keep more of themselves.
          const ext a = ext((r + g + b) / 3) / 255;
          BlendPixel(0, int32_t(Round(a * a * 100)), nr, ng, nb, r, g, b, nr, ng, nb);
          break;
        }
        default: break;
      }
    Pixlib_Put(p, nr, ng, nb);
  };
  // Colours repeat, and some modes go through L*a*b* or HSL per pixel.
  Pixlib_ForEach24ByColour(Bitmap, x1, y1, x2, y2, [&](uint8_t* p) { blend(p[2], p[1], p[0], p); });
}

void Tmypix::Colorize(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Variant,
                      int32_t Opacity, TColor Color) const {
  // Mode, preservation (always with Model 1) and whether the grey mix comes first, per variant.
  static constexpr struct {
    int32_t Mode;
    bool Preserve, Gray;
  } recipes[8] = {{8, false, false},  {22, false, false}, {23, false, false}, {24, true, false},
                  {25, true, false},  {10, false, true},  {12, false, true},  {13, false, true}};
  if (Variant < 0 || Variant > 7) return;
  const auto& v = recipes[Variant];
  if (v.Gray) GrayscaleMix(Bitmap, x1, y1, x2, y2, Opacity, 0.3, 0.6);
  BlendColor(Bitmap, x1, y1, x2, y2, Color, Opacity, v.Mode, v.Preserve, 1);
}

void Tmypix::SepiaStudio(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Variant,
                         int32_t Opacity, int32_t Saturation, int32_t Lightness) const {
  if (Variant < 0 || Variant > 4) return;
  double h, l, s, r, g, b;
  Pixlib_RGBToHSL(214 / 255.0, 164 / 255.0, 114 / 255.0, h, l, s);
  s = double(std::clamp<ext>(s + 0.2L + Saturation / 100.0L, 0, 1));
  l = double(std::clamp<ext>(l + Lightness / 100.0L, 0, 1));
  Pixlib_HSLToRGB(h, l, s, r, g, b);
  const TColor tint = RGB(Byte(Channel255(r)), Byte(Channel255(g)), Byte(Channel255(b)));
  static constexpr struct {
    int32_t Mode;
    bool Preserve;
  } recipes[5] = {{22, false}, {8, false}, {24, true}, {23, true}, {23, false}};
  if (Variant > 0) GrayscaleMix(Bitmap, x1, y1, x2, y2, Opacity, 0.3, 0.6);
  BlendColor(Bitmap, x1, y1, x2, y2, tint, Opacity, recipes[Variant].Mode, recipes[Variant].Preserve, 1);
}

void Tmypix::FilterSimulation(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor Color,
                              int32_t Opacity) const {
  BlendColor(Bitmap, x1, y1, x2, y2, Color, Opacity, 3, true, 4);
}

void Tmypix::GrayscaleMix(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Amount,
                          double WeightR, double WeightG) const {
  const ext d = Amount / 100.0L;
  const ext wb = 1 - ext(WeightR) - ext(WeightG);
  Pixlib_ForEach24ByColour(Bitmap, x1, y1, x2, y2, [&](uint8_t* p) {
    const int64_t g = Round(ext(WeightR) * p[2] + ext(WeightG) * p[1] + wb * p[0]);
    for (int c = 0; c < 3; ++c) p[c] = Pixlib_Byte(Round(g * d + p[c] * (1 - d)));
  });
}

void Tmypix::BoostColors(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Mode,
                         int32_t Opacity, double Mix) const {
  static constexpr int32_t primaries[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  static constexpr int32_t secondaries[3][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
  Pixlib_ForEach24ByColour(Bitmap, x1, y1, x2, y2, [&](uint8_t* p) {
    int32_t ex[3], P[3], Q[3];
    Excesses(p[2], p[1], p[0], ex);
    BoostOne(*this, Mode, ex, primaries, p, P);
    int32_t c, m, y, k;
    Pixlib_RGBToCMYK(p[2], p[1], p[0], c, m, y, k);
    Excesses(c, m, y, ex);
    BoostOne(*this, Mode, ex, secondaries, p, Q);
    int32_t mixed[3];
    for (int i = 0; i < 3; ++i) mixed[i] = int32_t(Round((1 - ext(Mix)) * P[i] + ext(Mix) * Q[i]));
    Pixlib_BlendOver(*this, 0, 100 - Opacity, mixed[0], mixed[1], mixed[2], p);
  });
}

void Tmypix::ColorTwisting(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           const std::vector<int32_t>& Matrix) const {
  Bitmap.SetPixelFormat(pf24bit);
  if (Matrix.size() < 9) return;
  const int32_t* M = Matrix.data();
  Pixlib_ForEach24(Bitmap, x1, y1, x2, y2, [&](uint8_t* p) {
    const int64_t r = p[2], g = p[1], b = p[0];
    Pixlib_Put(p, (r * M[0] + g * M[1] + b * M[2]) / 255, (r * M[3] + g * M[4] + b * M[5]) / 255,
               (r * M[6] + g * M[7] + b * M[8]) / 255);
  });
}

void Tmypix::GradientMap(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Mode,
                         int32_t Transparency, const TKavroGradientTable& Table) const {
  std::array<int32_t, 256> keep;
  for (size_t i = 0; i < 256; ++i) keep[i] = 100 - int32_t(Round(ext(Table[i].Opacity) * (100 - Transparency) / 255));
  Pixlib_ForEach24ByColour(Bitmap, x1, y1, x2, y2, [&](uint8_t* p) {
    const size_t i = size_t(std::clamp<int64_t>(Round(0.25L * p[2] + 0.65L * p[1] + 0.1L * p[0]), 0, 255));
    const TKavroGradientTableEntry& e = Table[i];
    Pixlib_BlendOver(*this, Mode, keep[i], e.Red, e.Green, e.Blue, p);
  });
}

void Tmypix::ColorizeTint(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor Color,
                          int32_t Spread, int32_t Opacity) const {
  if (x2 <= x1 || y2 <= y1) return;
  TImageStatistics st;
  ImageStatistics(Bitmap, x1, y1, x2, y2, st);
  const int32_t lo = int32_t(std::min<int64_t>(Round(st.LumLow * 1.3L + 3), st.LumHigh - 1));
  int32_t f = std::max(int32_t(Trunc(ext(lo) / 255 * 100)), 15);
  int32_t g = std::max(int32_t(Trunc(ext(st.LumHigh - lo) / (3 - Spread / 100.0L) / 255 * 100)), 1);
  if (f + 2 * g >= 100) {
    const ext sum = f + 2 * g;
    f = int32_t(Round(f / sum * 98));
    g = int32_t(Round(g / sum * 98));
  }
  const int32_t w = 100 - f - 2 * g;

  double h, l, s, r, gg, b;
  Pixlib_RGBToHSL(GetRValue(Color) / 255.0, GetGValue(Color) / 255.0, GetBValue(Color) / 255.0, h, l, s);
  const double l1 = double((1 - (f + w) / 100.0L) * l / 2);
  Pixlib_HSLToRGB(h, l1, s, r, gg, b);
  const TColor shade = RGB(Byte(Channel255(r)), Byte(Channel255(gg)), Byte(Channel255(b)));
  Pixlib_HSLToRGB(h, std::min(2 * l1, 1.0), s, r, gg, b);
  const TColor tint = RGB(Byte(Channel255(r)), Byte(Channel255(gg)), Byte(Channel255(b)));

  const TColor colors[4] = {clBlack, shade, tint, clWhite};
  TKavroGradient gradient(colors, 3);
  gradient.BeginUpdate();
  const int32_t positions[4] = {0, 10 * g, 20 * g, 20 * g + 10 * w};
  for (int32_t i = 0; i < 4; ++i) gradient.Color().Keys().Keys(i)->SetPosition(positions[i]);
  gradient.EndUpdate();
  GradientMap(Bitmap, x1, y1, x2, y2, 0, 100 - Opacity, gradient.Table);
}

float Tmypix::DissolveWeight(int32_t X, int32_t Y, int32_t CentreX, int32_t CentreY, int32_t Width, int32_t Height,
                             int32_t Falloff) const {
  return DissolveWeightWith(X, Y, CentreX, CentreY, Width, Height, Falloff, RandomFloat());
}

float Tmypix::DissolveWeightWith(int32_t X, int32_t Y, int32_t CentreX, int32_t CentreY, int32_t Width, int32_t Height,
                                 int32_t Falloff, double Random) const {
  const ext dx = ext(X - CentreX) / Width, dy = ext(Y - CentreY) / Height;
  const float d = float(std::sqrt(dx * dx + dy * dy));
  const ext w = d == 0 ? 0 : std::pow(ext(d), Falloff / 60.0L + 0.1L);
  return float(std::min<ext>(1, w + ext(Random) * w / 20));
}

void Tmypix::Dissolvence(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TBitmap& Source,
                         int32_t OffsetX, int32_t OffsetY, int32_t Opacity, int32_t Falloff, int32_t Mode) const {
  const int32_t sw = Source.Width(), sh = Source.Height();
  if (sw == 0 || sh == 0) return;
  const TPixlibSpan src = Pixlib_Span24(Source, 0, 0, sw, sh);
  const TPixlibSpan s = Pixlib_Span24(Bitmap, std::max(x1, OffsetX + src.X1), std::max(y1, OffsetY + src.Y1),
                                      std::min(x2, OffsetX + src.X2), std::min(y2, OffsetY + src.Y2));
  if (s.Empty()) return;
  // One random value a pixel, in row order: each row starts the generator where a single pass
  // would be at its first pixel, and the generator ends where that pass would leave it.
  const uint32_t seed = RandSeed;
  const uint64_t across = uint64_t(s.X2 - s.X1);
  const int32_t cx = sw / 2, cy = sh / 2;
  const double exponent = double(Falloff / 60.0L + 0.1L);
  // A pixel's distance depends on how far it lies across and down from the centre alone: the
  // columns as far left as right of it share their powers, and so do the rows as far above as
  // below. A band takes the rows at distances K0..K1 down, on both sides, and works out the power
  // of each distance across once for both.
  auto nearest = [](int32_t lo, int32_t hi, int32_t c) {  // the least distance from c in lo..hi
    return lo <= c && c <= hi ? 0 : std::min(std::abs(lo - c), std::abs(hi - c));
  };
  const int32_t aLo = nearest(s.X1, s.X2 - 1, cx), aHi = std::max(std::abs(s.X1 - cx), std::abs(s.X2 - 1 - cx));
  const int32_t kLo = nearest(s.Y1, s.Y2 - 1, cy), kHi = std::max(std::abs(s.Y1 - cy), std::abs(s.Y2 - 1 - cy));
  BE_ParallelRows(kLo, kHi, int64_t(across) * 64, [&](int32_t k0, int32_t k1) {
    std::vector<double> power(size_t(aHi - aLo + 1));
    for (int32_t k = k0; k <= k1; ++k) {
      const ext dy = ext(k) / sh, down2 = dy * dy;
      for (int32_t a = aLo; a <= aHi; ++a) {
        const ext dx = ext(a) / sw;
        const float d = float(std::sqrt(dx * dx + down2));
        power[size_t(a - aLo)] = d == 0 ? 0 : std::pow(double(d), exponent);
      }
      const int32_t rows[2] = {cy - k, cy + k};
      for (int32_t i = 0; i < (k == 0 ? 1 : 2); ++i) {
        const int32_t y = rows[i];
        if (y < s.Y1 || y >= s.Y2) continue;
        uint32_t drawn = RandSeedAfter(seed, uint64_t(y - s.Y1) * across);
        uint8_t* p = Bitmap.ScanLine(y) + size_t(s.X1) * 3;
        const uint8_t* q = Source.ScanLine(y - OffsetY) + size_t(s.X1 - OffsetX) * 3;
        for (int32_t x = s.X1; x < s.X2; ++x, p += 3, q += 3) {
          drawn = RandSeedAfter(drawn, 1);
          float weight;
          if (!DissolveWeightFast(power[size_t(std::abs(x - cx) - aLo)], RandomFloatOf(drawn), weight))
            weight = DissolveWeightWith(x, y, cx, cy, sw, sh, Falloff, RandomFloatOf(drawn));
          const ext m = Opacity * ext(weight);
          Pixlib_BlendOver(*this, Mode, 100 - int32_t(Round(m)), q[2], q[1], q[0], p);
        }
      }
    }
  });
  RandSeed = RandSeedAfter(seed, uint64_t(s.Y2 - s.Y1) * across);
}

Tmultigradient Tmypix::RandomMultiGradient() const {
  Tmultigradient g;
  for (int32_t i = 0; i < 3; ++i) {
    const ext s = Random(3) / 10.0L + 0.6L;
    const ext l = (ext(RandomFloat()) / 18 + 0.35L) * i + 0.15L;
    const ext h = 20 * Random(18);
    double r, gg, b;
    Pixlib_HSLToRGB(double(h), double(l), double(s), r, gg, b);
    g.Colors.push_back(Pixlib_RGBTriple(Channel255(r), Channel255(gg), Channel255(b)));
  }
  g.Positions = {33, 33, 34};
  g.Opacities = {100, 100, 100};
  return g;
}

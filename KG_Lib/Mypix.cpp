// The pixel effects object, its shared blend tables, and the colour and arithmetic routines that
// the effect families share.
#include "KG_Lib/Mypix.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "platform/vcl/Numeric.h"

namespace {

// Shared by the process, whereas TablesBuilt belongs to one instance.
std::once_flag BlendTablesOnce;

}  // namespace

// About 1.7 MB (26 tables of 65536 bytes). Modes without a table stay zero, so check
// Pixlib_IsTabledMode before reading one, as BlendPixel does.
std::array<tblendarray, Pixlib_BlendModeCount> Tmypix::BlendTables;

Tmypix::Tmypix(bool DoInit) {
  if (DoInit) BuildBlendTables();
}

void Tmypix::BuildBlendTables() {
  // While this is false, BlendPixel computes tabled modes directly. Concurrent callers wait in
  // call_once until the build is complete, so the flag turns true only over finished tables; the
  // release store pairs with BlendPixel's acquire load.
  TablesBuilt.store(false, std::memory_order_release);
  // Built once per process: a second instance must not rewrite tables another thread is reading.
  std::call_once(BlendTablesOnce, [this] {
    for (int32_t mode = 0; mode < Pixlib_BlendModeCount; ++mode)
      if (mode == 0 || Pixlib_IsTabledMode(mode)) BuildBlendTable(Byte(mode), BlendTables[size_t(mode)]);
  });
  TablesBuilt.store(true, std::memory_order_release);
}

// Keep stays 0 because BlendPixel applies KeepMix to the table value afterwards; a share stored
// here would count twice.
void Tmypix::BuildBlendTable(Byte Mode, tblendarray& Table) const {
  // The red result of the direct blend of a grey top over a grey base, with Keep 0.
  for (int32_t b = 0; b < 256; ++b)
    for (int32_t t = 0; t < 256; ++t) Table[size_t(b)][size_t(t)] = Byte(ChannelBlend(Mode, 0, b, t));
}

int32_t Pixlib_Clamp(int32_t value) {
  if (value > 254) return 255;
  if (value <= 0) return 0;
  return value;
}

void Pixlib_Clamp3(int32_t& a, int32_t& b, int32_t& c) {
  for (int32_t* v : {&a, &b, &c}) *v = *v >= 256 ? 255 : (*v < 0 ? 0 : *v);
}

void Pixlib_ComplementMinus(int32_t a, int32_t b, int32_t c, int32_t d, int32_t& a2, int32_t& b2, int32_t& c2) {
  // Stops at 0 instead of going negative: with d = 20, 100 gives 135 and 240 gives 0. The upper
  // end is not limited, so a negative d can give more than 255.
  auto one = [d](int32_t v) { return v + d > 254 ? 0 : 255 - v - d; };
  a2 = one(a);
  b2 = one(b);
  c2 = one(c);
}

void Pixlib_RGBToCMYK(int32_t r, int32_t g, int32_t b, int32_t& c, int32_t& m, int32_t& y, int32_t& k) {
  c = 255 - r;
  m = 255 - g;
  y = 255 - b;
  // The shared part of the three inks moves into black: (200, 100, 50) gives 55, 155, 205, so k =
  // 55 and c, m, y = 0, 100, 150.
  k = std::min({c, m, y});
  if (k > 0) {
    c -= k;
    m -= k;
    y -= k;
  }
}

void Pixlib_RGBToHSL(double r, double g, double b, double& h, double& l, double& s) {
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  l = double((static_cast<long double>(mx) + mn) / 2);
  // Greys leave here with hue 0, which also keeps the divisions below away from zero.
  if (mx == mn) {
    h = 0;
    s = 0;
    return;
  }
  const long double d = static_cast<long double>(mx) - mn;
  s = double(l < 0.5 ? d / (static_cast<long double>(mx) + mn) : d / (2.0L - mx - mn));
  long double hue;
  if (r == mx) hue = (g - static_cast<long double>(b)) / d;
  else if (g == mx) hue = (b - static_cast<long double>(r)) / d + 2;
  else hue = (r - static_cast<long double>(g)) / d + 4;
  hue *= 60;
  // Red as the maximum with more blue than green gives a negative hue, which is turned into
  // 300..360.
  if (hue < 0) hue += 360;
  h = double(hue);
}

// Over one turn the channel rises from m1 to m2 (0..60), holds m2 (to 180), falls back (to 240),
// then stays at m1. One turn is folded at most, which covers the -120..480 that HSLToRGB passes
// for hues 0..360.
double Pixlib_HueToChannel(double m1, double m2, double hue) {
  long double h = hue;
  if (h >= 360) h -= 360;
  else if (h < 0) h += 360;
  if (h < 60) return double(m1 + (static_cast<long double>(m2) - m1) * h / 60);
  if (h < 180) return m2;
  if (h < 240) return double(m1 + (static_cast<long double>(m2) - m1) * (240 - h) / 60);
  return m1;
}

void Pixlib_HSLToRGB(double h, double l, double s, double& r, double& g, double& b) {
  if (s == 0) {
    r = g = b = l;
    return;
  }
  const double m2 = double(l > 0.5 ? l + static_cast<long double>(s) * (1 - static_cast<long double>(l))
                                   : l * (1 + static_cast<long double>(s)));
  const double m1 = double(2 * static_cast<long double>(l) - m2);
  // Red and blue read the same curve 120 degrees either side of green. Hue 30 with l = 0.5 and s =
  // 1 gives m1 = 0 and m2 = 1, so r = 1, g = 0.5, b = 0.
  r = Pixlib_HueToChannel(m1, m2, double(h + 120.0L));
  g = Pixlib_HueToChannel(m1, m2, h);
  b = Pixlib_HueToChannel(m1, m2, double(h - 120.0L));
}

TRGBTriple Pixlib_RGBTriple(int32_t r, int32_t g, int32_t b) { return {Byte(b), Byte(g), Byte(r)}; }

TRGBTriple Pixlib_HSVToRGBTriple(double h, double s, double v) {
  if (s == 0) {
    const Byte c = Byte(Round(static_cast<long double>(v) * 255));
    return {c, c, c};
  }
  // 360 is folded to 0, as it would otherwise reach sector 6 and return black.
  const long double hh = h == 360 ? 0.0L : h / 60.0L;
  const long double i = std::floor(hh);
  const long double f = hh - i;
  const Byte bv = Byte(Round(static_cast<long double>(v) * 255));
  // In a sector p is the lowest channel, q the falling one and t the rising one. Hue 12 with s = v
  // = 1 gives sector 0, f = 0.2 and t = 51, so the colour is (255, 51, 0).
  const Byte p = Byte(Round(v * (1 - static_cast<long double>(s)) * 255));
  const Byte q = Byte(Round(v * (1 - s * f) * 255));
  const Byte t = Byte(Round(v * (1 - s * (1 - f)) * 255));
  switch (int32_t(i)) {
    case 0: return Pixlib_RGBTriple(bv, t, p);
    case 1: return Pixlib_RGBTriple(q, bv, p);
    case 2: return Pixlib_RGBTriple(p, bv, t);
    case 3: return Pixlib_RGBTriple(p, q, bv);
    case 4: return Pixlib_RGBTriple(t, p, bv);
    case 5: return Pixlib_RGBTriple(bv, p, q);
    default: return {0, 0, 0};  // a hue outside 0..360
  }
}

void Pixlib_RGBToHSV(int32_t packedPixel, double& h, double& s, double& v) {
  const double r = ((packedPixel >> 16) & 0xFF) / 255.0;
  const double g = ((packedPixel >> 8) & 0xFF) / 255.0;
  const double b = (packedPixel & 0xFF) / 255.0;
  const double mx = std::max({r, g, b});
  const long double d = static_cast<long double>(mx) - std::min({r, g, b});
  v = mx;
  s = mx != 0 ? double(d / mx) : 0;
  if (s == 0) {
    h = 0;
    return;
  }
  long double hue;
  if (r == mx) hue = (g - static_cast<long double>(b)) / d * 60;
  else if (g == mx) hue = (b - static_cast<long double>(r)) / d * 60 + 120;
  else hue = (r - static_cast<long double>(g)) / d * 60 + 240;
  if (hue < 0) hue += 360;
  h = double(hue);
}

void Pixlib_RGBToYCbCr(int32_t r, int32_t g, int32_t b, double& y, double& cr, double& cb) {
  // The chroma weights sum to zero, so greys get cr = cb = 0. White gives y = 219.045, which
  // YCbCrToRGB scales by 1.164 back to 255.
  y = double(0.257L * r + 0.504L * g + 0.098L * b);
  cr = double(0.439L * r - 0.368L * g - 0.071L * b);
  cb = double(-0.148L * r - 0.291L * g + 0.439L * b);
}

void Pixlib_YCbCrToRGB(double y, double cr, double cb, int32_t& r, int32_t& g, int32_t& b) {
  const long double d = 1.164L * y;
  auto limit = [](long double v) {
    const int64_t c = Round(v);
    return int32_t(c >= 256 ? 255 : (c < 0 ? 0 : c));
  };
  r = limit(d + 1.596L * cr);
  g = limit(d - 0.813L * cr - 0.391L * cb);
  b = limit(d + 2.018L * cb);
}

float Tmypix::HueWeight(int32_t R, int32_t G, int32_t B, float HueCentre, float RefSaturation, float Selectivity,
                        bool UseSaturation) const {
  double h, l, s;
  Pixlib_RGBToHSL(R / 255.0, G / 255.0, B / 255.0, h, l, s);
  // The half-width runs from 141 degrees at Selectivity 0 down to 1 degree at Selectivity 1.
  const float half = float((1 - static_cast<long double>(Selectivity)) * 140 + 1);
  float lo = HueCentre - half;
  if (lo < 0) lo += 360;
  float hi = HueCentre + half;
  if (hi > 360) hi -= 360;
  constexpr long double pi = std::numbers::pi_v<long double>;
  long double w = 0;
  // The weight is half a sine wave, 0 at the window's edges and 1 at its centre. Centre 30 with
  // Selectivity 0.5 gives lo = 319 and hi = 101, a span of 142; hue 30 lies 71 degrees in, so its
  // weight is sin(pi / 2) = 1. Greys count as hue 0 here.
  if (lo > hi) {  // the window wraps through 0
    if (h >= lo) w = std::sin((h - lo) * pi / (static_cast<long double>(hi) + 360 - lo));
    else if (h <= hi) w = std::sin((h - lo + 360) * pi / (static_cast<long double>(hi) + 360 - lo));
  } else if (lo <= h && h <= hi) {
    w = std::sin((h - lo) * pi / (static_cast<long double>(hi) - lo));
  }
  // Distance from the reference saturation lowers the weight, at Selectivity 1 and a difference of
  // 1 to half.
  if (UseSaturation) w *= 1 - Selectivity * std::fabs(RefSaturation - static_cast<long double>(s)) / 2;
  return float(w);
}

int32_t Tmypix::Kernel3x3Value(const std::array<int32_t, 9>& Kernel, int32_t Divisor, int32_t V1, int32_t V2,
                               int32_t V3, int32_t V4, int32_t V5, int32_t V6, int32_t V7, int32_t V8,
                               int32_t V9) const {
  const int32_t v[9] = {V1, V2, V3, V4, V5, V6, V7, V8, V9};
  int64_t sum = 0;
  for (int i = 0; i < 9; ++i) sum += int64_t(Kernel[size_t(i)]) * v[i];
  // A divisor of 0 counts as 1: the quotient would be infinite or undefined.
  const int64_t c = Round(static_cast<long double>(sum) / (Divisor == 0 ? 1 : Divisor));
  return int32_t(c > 255 ? 255 : (c < 0 ? 0 : c));
}

void Tmypix::LevelsTable(int32_t Low, int32_t High, std::array<int32_t, 256>& Table) const {
  // Low maps to 0 and High to 255: for 50..200, entry 100 is 85, entry 20 is -51 and entry 230 is
  // 306. Equal bounds use a width of 1, which makes a hard step once callers clamp.
  const int32_t x = Low == High ? 1 : High - Low;
  for (int32_t i = 0; i < 256; ++i) Table[size_t(i)] = int32_t(Round(static_cast<long double>(i - Low) * 255 / x));
}

// Ascending exchange sort: after pass i, a[i] holds the smallest value of the rest. The time grows
// with the square of the length.
void MyMath_SortIntegers(int32_t a[], int32_t high) {
  for (int32_t i = 0; i < high; ++i)
    for (int32_t j = high; j > i; --j)
      if (a[j] < a[i]) std::swap(a[i], a[j]);
}

int32_t MyMath_MinInteger(const int32_t a[], int32_t high) {
  // high is the last index, hence the + 1 for the end. An empty array (high = -1) gives 0, which
  // looks the same as a real minimum of 0.
  return high < 0 ? 0 : *std::min_element(a, a + high + 1);
}

int32_t MyMath_MaxInteger(const int32_t a[], int32_t high) {
  return high < 0 ? 0 : *std::max_element(a, a + high + 1);
}

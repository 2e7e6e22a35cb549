/*
 * Blends a top colour onto a base colour by a numbered mode and an opacity. Modes that treat each
 * channel alone go through one integer formula, which an engine can look up in 256 x 256 tables
 * shared by the whole process; modes that need the whole colour are worked out directly in
 * BlendPixel. Each engine records which tables it has asked for and uses the formula for the rest,
 * so building a table changes the cost of a pixel, not its result.
 */
#include "KG_Lib/Blending_Engine.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "KG_Lib/BEColor.h"
#include "platform/vcl/Numeric.h"

namespace {

// The position is the mode number, so the order must match the case numbers in
// BlendingEngine_ChannelFormula and BlendPixel.
const char* const ModeNames[BlendingEngine_ModeCount] = {
    "Normal",    "Average",  "Difference", "Multiply",  "Screen",    "Overlay",
    "ColorOverlay", "Hue",   "Hue Sat.",   "HardLight", "SoftLight", "Dodge",
    "Burn",      "Boost",    "Reflect",    "Glow",      "Heat",      "Freeze",
    "Stamp",     "Additive", "Darker",     "Lighter",   "Colorize1", "Colorize2",
    "Colorize3", "Red Eye",  "Keep Saturation", "Keep Half Saturation", "Hue Sat. Keep Gray",
    "Hue keep Gray", "Chroma", "Negative Overlay"};

TBlendingEngineTables SharedTables;
std::array<std::once_flag, BlendingEngine_ModeCount> SharedTableOnce;

// The weighted brightness of the overlay and colorize modes.
int32_t Lum(Byte r, Byte g, Byte b) { return int32_t(Round(0.35L * r + 0.5L * g + 0.15L * b)); }

// Clips the top end only; its callers pass products of non-negative numbers.
Byte Min255(int64_t v) { return Byte(v > 255 ? 255 : v); }

}  // namespace

void BlendingEngine_ModeName(int32_t Index, QString& Name) { Name = BlendingEngine_ModeName(Index); }

QString BlendingEngine_ModeName(int32_t Index) {
  if (Index < 0 || Index >= BlendingEngine_ModeCount) return QString();
  return QString::fromLatin1(ModeNames[Index]);
}

// A Count above the number of modes adds empty strings, because BlendingEngine_ModeName returns
// one for an index out of range.
void BlendingEngine_FillModeNames(QStringList& Strings, int32_t Count) {
  Strings.clear();
  for (int32_t i = 0; i < Count; ++i) Strings.append(BlendingEngine_ModeName(i));
}

// Here a is the base level and b the top level, so the formulas that are not symmetric depend on
// the argument order. Division drops the fraction. Modes that need all three channels have no case
// and return Fallback.
int32_t BlendingEngine_ChannelFormula(int32_t Mode, int32_t Fallback, int32_t a, int32_t b) {
  switch (Mode) {
    case 0: return b;
    case 1: return (a + b) / 2;
    case 2: return std::abs(b - a);
    case 3: return (a * b) / 255;
    case 4: return 255 - ((255 - a) * (255 - b)) / 255;
    case 6: return (a * a + 2 * a * b - (2 * b * a * a) / 255) / 255;
    // Mixes the multiplied level m and the screened level a + b - m, weighted by the top level: a
    // 100 and b 200 give m 78, screen 222 and result 190.
    case 9: {
      const int32_t m = (a * b) / 255;
      return (b * (a + b - m) + (255 - b) * m) / 255;
    }
    case 10: return std::min(255, a + (a * b) / 255);
    // The test for 255 keeps the divisor from being zero; the neighbouring cases guard their own
    // divisors in the same way.
    case 11: return b == 255 ? 255 : std::min(255, (a * 255) / (255 - b));
    case 12: return b == 0 ? 0 : std::max(0, 255 - ((255 - a) * 255) / b);
    case 13: return std::max(0, a - ((255 - b) * (255 - a)) / 255);
    case 14: return b == 255 ? 255 : std::min(255, (a * b) / (255 - b));
    case 15: return a == 255 ? 255 : std::min(255, (b * b) / (255 - a));
    case 16: return b == 0 ? 0 : std::max(0, 255 - ((255 - a) * (255 - a)) / b);
    case 17: return a == 0 ? 0 : std::max(0, 255 - ((255 - b) * (255 - b)) / a);
    case 18: return std::clamp(a + 2 * b - 255, 0, 255);
    case 19: return std::min(255, a + b);
    case 20: return std::min(a, b);
    case 21: return std::max(a, b);
    default: return Fallback;
  }
}

// A Mode from 0 up prepares that one table, -2 prepares them all, and other negative values
// prepare none. Scale is the opacity that counts as full.
TBlendingEngine::TBlendingEngine(int32_t scale, int32_t Mode) : Tables(SharedTables), Scale(scale) {
  if (Mode >= 0) BuildTable(Mode);
  else if (Mode == -2) BuildAllTables();
}

void TBlendingEngine::BuildTable(int32_t Mode) {
  if (Mode < 0 || Mode >= BlendingEngine_ModeCount) return;
  // Filled once per process: an engine made later must not rewrite a table others are reading.
  std::call_once(SharedTableOnce[size_t(Mode)], [Mode] {
    TBlendingEngineTable& t = SharedTables[size_t(Mode)];
    for (int32_t a = 0; a < 256; ++a)
      for (int32_t b = 0; b < 256; ++b) t[size_t(a)][size_t(b)] = Byte(BlendingEngine_ChannelFormula(Mode, 255, a, b));
  });
  // Set for this engine even when another one filled the table. call_once returns only after the
  // filling is complete, so a set flag means a finished table.
  Built[size_t(Mode)] = true;
}

void TBlendingEngine::BuildAllTables() {
  for (int32_t m = 0; m < BlendingEngine_ModeCount; ++m) BuildTable(m);
}

void TBlendingEngine::BlendPixel(int32_t Mode, int32_t Opacity, Byte TopR, Byte TopG, Byte TopB, Byte BaseR,
                                 Byte BaseG, Byte BaseB, Byte& R, Byte& G, Byte& B) const {
  int32_t r, g, b;
  switch (Mode) {
    case 5: {  // Overlay
      const int32_t lum = Lum(BaseR, BaseG, BaseB);
      // The same mix as mode 9, but weighted by the brightness of the whole base pixel, so all
      // three channels lean equally towards screen or multiply.
      auto one = [lum](int32_t t, int32_t s) {
        const int32_t m = (t * s) / 255;
        return ((t + s - m) * lum + (255 - lum) * m) / 255;
      };
      r = one(TopR, BaseR);
      g = one(TopG, BaseG);
      b = one(TopB, BaseB);
      break;
    }
    case 7:    // Hue
    case 8: {  // Hue Sat.
      float th, tl, ts, bh, bl, bs;
      BEColor_RGBToHSL(TopR, TopG, TopB, th, tl, ts);
      BEColor_RGBToHSL(BaseR, BaseG, BaseB, bh, bl, bs);
      Byte rr, gg, bb;
      // Lightness comes from the base in both modes; mode 7 also keeps the base's saturation,
      // while mode 8 takes the top's.
      BEColor_HSLToRGB(rr, gg, bb, th, bl, Mode == 7 ? bs : ts);
      r = rr;
      g = gg;
      b = bb;
      break;
    }
    case 22: {  // Colorize1
      const int32_t y = int32_t(Round(0.33L * BaseR + 0.56L * BaseG + 0.11L * BaseB));
      auto one = [y](int32_t t) {
        const int32_t m = (t * y) / 255;
        return ((t + y - m) * y + (255 - y) * m) / 255;
      };
      r = one(TopR);
      g = one(TopG);
      b = one(TopB);
      break;
    }
    case 23: {  // Colorize2
      const int32_t avg = (TopR + TopG + TopB) / 3;
      // The first factor runs from 1 to 1.5, so a product can pass 255 and needs Min255. Top 200,
      // 100, 60 on a grey base of 204 gives f of about 0.988 and the result 198, 99, 59.
      const float f = float((avg / 510.0L + 1) * (Lum(BaseR, BaseG, BaseB) / 255.0L));
      r = Min255(Round(static_cast<long double>(f) * TopR));
      g = Min255(Round(static_cast<long double>(f) * TopG));
      b = Min255(Round(static_cast<long double>(f) * TopB));
      break;
    }
    case 24: {  // Colorize3
      const long double f = Lum(BaseR, BaseG, BaseB) / 255.0L;
      r = Min255(Round(TopR * f));
      g = Min255(Round(TopG * f));
      b = Min255(Round(TopB * f));
      break;
    }
    default:
      // Returns before the opacity step and before Built is read, so a negative Mode never becomes
      // an index.
      if (Mode < 0 || Mode > 24) {  // named only: the base stays
        R = BaseR;
        G = BaseG;
        B = BaseB;
        return;
      }
      if (Built[size_t(Mode)]) {
        // Base first, then top, as BuildTable filled it.
        const TBlendingEngineTable& t = Tables[size_t(Mode)];
        r = t[BaseR][TopR];
        g = t[BaseG][TopG];
        b = t[BaseB][TopB];
      } else {
        r = BlendingEngine_ChannelFormula(Mode, Opacity, BaseR, TopR);
        g = BlendingEngine_ChannelFormula(Mode, Opacity, BaseG, TopG);
        b = BlendingEngine_ChannelFormula(Mode, Opacity, BaseB, TopB);
      }
      break;
  }
  // Moves from the base towards the blended level: with Scale 100 and Opacity 25, base 200 and
  // blend 100 give 175. At Scale or above, the blend is stored as it is.
  if (Opacity < Scale) {
    r = BaseR + ((r - BaseR) * Opacity) / Scale;
    g = BaseG + ((g - BaseG) * Opacity) / Scale;
    b = BaseB + ((b - BaseB) * Opacity) / Scale;
  }
  R = Byte(r);
  G = Byte(g);
  B = Byte(b);
}

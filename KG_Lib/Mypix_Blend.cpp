// The 26 pixel blend modes of the effects. Their numbering is their own, not the blend engine's.
#include <algorithm>
#include <cstdlib>

#include "KG_Lib/Mypix.h"
#include "KG_Lib/uLABRGB.h"
#include "platform/vcl/Numeric.h"

namespace {

// The weighted brightness of the overlay and colorize modes.
inline int32_t Lum(int32_t r, int32_t g, int32_t b) { return int32_t(Round(0.35L * r + 0.5L * g + 0.15L * b)); }

// The value is capped while still 64 bits wide, so a large product cannot wrap when it is
// narrowed. Negative values pass through unchanged.
inline int32_t Min255(int64_t v) { return int32_t(v > 255 ? 255 : v); }

inline bool IsLevel(int32_t v) { return v >= 0 && v <= 255; }

// L*a*b* of a top colour: a blend over a picture meets the same top at every pixel, so each thread
// keeps the last one.
TLabRGB_Vector LabOfTop(int32_t r, int32_t g, int32_t b) {
  // No colour made of levels 0..255 equals -1, so a thread's first such call computes lab before
  // returning it.
  thread_local int32_t lastR = -1, lastG = -1, lastB = -1;
  thread_local TLabRGB_Vector lab;
  if (r != lastR || g != lastG || b != lastB) {
    LabRGB_RGBToLab({float(r / 255.0L), float(g / 255.0L), float(b / 255.0L)}, lab);
    lastR = r;
    lastG = g;
    lastB = b;
  }
  return lab;
}

// L* of a base colour, from the level table when its channels are levels.
float BaseLightness(int32_t r, int32_t g, int32_t b) {
  // The table is indexed by levels, so a base outside 0..255 takes the computed path below.
  if (IsLevel(r) && IsLevel(g) && IsLevel(b)) return LabRGB_LightnessOf8Bit(r, g, b);
  TLabRGB_Vector lab;
  LabRGB_RGBToLab({float(r / 255.0L), float(g / 255.0L), float(b / 255.0L)}, lab);
  return lab[0];
}

}  // namespace

// Works out the blend at full strength in v, then hands base and v to KeepMix with the percentage
// of the base to keep. The worked numbers below take b = 100 and t = 200.
int32_t Tmypix::ChannelBlend(Byte Mode, int32_t Keep, int32_t Base, int32_t Top) const {
  const int32_t b = Base, t = Top;
  int32_t v;
  switch (Mode) {
    case 0: v = t; break;
    case 1: v = (b + t) / 2; break;
    case 2: v = std::abs(b - t); break;
    case 3: v = int32_t(Round(static_cast<long double>(b) * t / 255)); break;
    case 4: v = 255 - ((255 - b) * (255 - t)) / 255; break;
    // In whole numbers: (40000 + 10000 - 15686) / 255 = 134.
    case 6: v = (2 * t * b + b * b - (2 * t * b * b) / 255) / 255; break;
    // The top level weighs a screen against a multiply. The multiply gives 78 and the screen 222,
    // so (200 * 222 + 55 * 78) / 255 = 190.
    case 9: v = (t * (b + t - (b * t) / 255) + (255 - t) * ((b * t) / 255)) / 255; break;
    case 10: v = Min255(Round(b + static_cast<long double>(b) * t / 255)); break;
    // A top of 255 would divide by zero, so it is answered first; the modes below that divide
    // guard their own divisor in the same way.
    case 11: v = t == 255 ? 255 : std::min(255, (b * 256) / (255 - t)); break;
    case 12: v = t == 0 ? 0 : std::max(0, 255 - ((255 - b) * 256) / t); break;
    case 13: v = std::max(0, b - ((255 - t) * (255 - b)) / 255); break;
    // 10000 / 55 = 181. Mode 15 is the same formula with base and top exchanged, as mode 17 is to
    // mode 16.
    case 14: v = t == 255 ? 255 : std::min(255, (b * b) / (255 - t)); break;
    case 15: v = b == 255 ? 255 : std::min(255, (t * t) / (255 - b)); break;
    case 16: v = t == 0 ? 0 : std::max(0, 255 - ((255 - b) * (255 - b)) / t); break;
    case 17: v = b == 0 ? 0 : std::max(0, 255 - ((255 - t) * (255 - t)) / b); break;
    // A top of 128 leaves the base as it is; t = 200 adds 144 and gives 244.
    case 18: v = std::clamp(b + 2 * t - 256, 0, 255); break;
    case 19: v = std::min(255, b + t); break;
    case 20: v = std::min(b, t); break;
    case 21: v = std::max(b, t); break;
    default: v = b; break;  // not a per-channel mode: the base stays
  }
  return KeepMix(b, v, Keep);
}

void Tmypix::BlendCompute(Byte Mode, int32_t Keep, int32_t TopR, int32_t TopG, int32_t TopB, int32_t BaseR,
                          int32_t BaseG, int32_t BaseB, int32_t& R, int32_t& G, int32_t& B) const {
  // Modes 5, 7 and 8 need all three channels of a pixel together, so they go to the switch below
  // with modes 22 and up.
  if (Mode <= 21 && Mode != 5 && Mode != 7 && Mode != 8) {
    R = ChannelBlend(Mode, Keep, BaseR, TopR);
    G = ChannelBlend(Mode, Keep, BaseG, TopG);
    B = ChannelBlend(Mode, Keep, BaseB, TopB);
    return;
  }
  int32_t r = BaseR, g = BaseG, b = BaseB;
  switch (Mode) {
    case 5: {  // Overlay
      const int32_t lum = Lum(BaseR, BaseG, BaseB);
      // Screen and multiply of one channel, weighed by the brightness of the whole base pixel: bs
      // = 100, t = 200 and lum = 100 give (100 * 222 + 155 * 78) / 255 = 134.
      auto one = [lum](int32_t bs, int32_t t) {
        const int32_t m = (bs * t) / 255;
        return (lum * (bs + t - m) + (255 - lum) * m) / 255;
      };
      r = one(BaseR, TopR);
      g = one(BaseG, TopG);
      b = one(BaseB, TopB);
      break;
    }
    case 7:    // Hue
    case 8: {  // Hue&Sat.
      double th, tl, ts, bh, bl, bs;
      Pixlib_RGBToHSL(TopR / 255.0, TopG / 255.0, TopB / 255.0, th, tl, ts);
      Pixlib_RGBToHSL(BaseR / 255.0, BaseG / 255.0, BaseB / 255.0, bh, bl, bs);
      double fr, fg, fb;
      // Hue comes from the top and lightness from the base; mode 7 also keeps the base's
      // saturation, while mode 8 takes the top's.
      Pixlib_HSLToRGB(th, bl, Mode == 7 ? bs : ts, fr, fg, fb);
      r = int32_t(Round(static_cast<long double>(fr) * 255));
      g = int32_t(Round(static_cast<long double>(fg) * 255));
      b = int32_t(Round(static_cast<long double>(fb) * 255));
      break;
    }
    case 22: {  // Colorize1
      // The base enters the result through this grey alone, with weights that differ from Lum's.
      // The grey serves both as the blended level and as the weight between screen and multiply.
      const int32_t gr = int32_t(Round(0.33L * BaseR + 0.56L * BaseG + 0.11L * BaseB));
      auto one = [gr](int32_t t) {
        const int32_t m = (gr * t) / 255;
        return (gr * (gr + t - m) + (255 - gr) * m) / 255;
      };
      r = one(TopR);
      g = one(TopG);
      b = one(TopB);
      break;
    }
    case 23: {  // Colorize2
      const int32_t a = (TopR + TopG + TopB) / 3;
      // The top's mean raises the factor by up to half: a white top over a base brightness of 128
      // gives 1.5 * 128 / 255 = 0.753, hence level 192.
      const float f = float((a / 510.0L + 1) * Lum(BaseR, BaseG, BaseB) / 255);
      r = Min255(Round(static_cast<long double>(f) * TopR));
      g = Min255(Round(static_cast<long double>(f) * TopG));
      b = Min255(Round(static_cast<long double>(f) * TopB));
      break;
    }
    case 24: {  // Colorize3: the base's lightness with the top's colour, in L*a*b*
      const TLabRGB_Vector tl = LabOfTop(TopR, TopG, TopB);
      TLabRGB_Vector out;
      LabRGB_LabToRGB({BaseLightness(BaseR, BaseG, BaseB), tl[1], tl[2]}, out);
      r = Min255(Round(static_cast<long double>(out[0]) * 255));
      g = Min255(Round(static_cast<long double>(out[1]) * 255));
      b = Min255(Round(static_cast<long double>(out[2]) * 255));
      break;
    }
    case 25: {  // the colorize effect's own mode
      // A base brightness of 127 leaves the top colour unscaled; darker bases dim it and brighter
      // ones lift it, up to the cap of 255.
      const float f = float(Lum(BaseR, BaseG, BaseB) / 127.0L);
      const int32_t tr = Min255(Round(static_cast<long double>(f) * TopR));
      const int32_t tg = Min255(Round(static_cast<long double>(f) * TopG));
      const int32_t tb = Min255(Round(static_cast<long double>(f) * TopB));
      double y, cr, cb, ty, tcr, tcb;
      Pixlib_RGBToYCbCr(BaseR, BaseG, BaseB, y, cr, cb);
      Pixlib_RGBToYCbCr(tr, tg, tb, ty, tcr, tcb);
      // Brightness comes from the base and both colour differences from the scaled top.
      Pixlib_YCbCrToRGB(y, tcr, tcb, r, g, b);
      break;
    }
    default: break;  // an unknown mode keeps the base
  }
  // The bases were passed by value, so R, G and B may be the variables the caller read them from.
  R = KeepMix(BaseR, r, Keep);
  G = KeepMix(BaseG, g, Keep);
  B = KeepMix(BaseB, b, Keep);
}

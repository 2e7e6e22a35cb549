// Reducing a gradient definition to a lookup table: the walk along the keys, linear or smooth
// interpolation in RGB or HSB, the mirrored layout and the noise generator.
#include <algorithm>
#include <cmath>

#include "KG_Lib/PegtopColorGradients.h"
#include "platform/vcl/ColorUtils.h"
#include "platform/vcl/Interpolation.h"
#include "platform/vcl/Numeric.h"

namespace {

// With pixelOrder the blue channel is lowest, as in a 32-bit row; otherwise red is, as in TColor.
// Red 0x12, green 0x34, blue 0x56 packs to 0x123456 or 0x563412. Channels must already be 0..255,
// or they spill into their neighbours.
int32_t PackColor(int32_t r, int32_t g, int32_t b, bool pixelOrder) {
  return pixelOrder ? (b | (g << 8) | (r << 16)) : (r | (g << 8) | (b << 16));
}
// These three undo PackColor and need the same pixelOrder it was given; green sits in the middle
// either way.
int32_t RedOf(int32_t v, bool pixelOrder) { return pixelOrder ? (v >> 16) & 0xFF : v & 0xFF; }
int32_t GreenOf(int32_t v) { return (v >> 8) & 0xFF; }
int32_t BlueOf(int32_t v, bool pixelOrder) { return pixelOrder ? v & 0xFF : (v >> 16) & 0xFF; }

// The walk of one table part of N entries along K >= 2 keys (positions given in list order).
// Write(dest, left key, right key, t) fills one entry; t runs 0..TScale across the segment.
template <class Write>
void WalkKeys(const std::vector<int32_t>& positions, int32_t n, bool reverse, bool seamless, int64_t frequency,
              int32_t repetitions, int32_t tScale, Write write) {
  const int32_t k = int32_t(positions.size());
  // The walk runs on integers: acc counts position times n, so one period is n * 1000 and no
  // rounding error builds up. With n = 256 and frequency 1, entry 128 has acc = 128000 and so
  // position 500.
  const int64_t step = frequency * 1000 * std::max(1, repetitions);
  const int64_t total = int64_t(n) * 1000;
  // Starting at a full period sends the first entry through the block that sets up a period, which
  // brings acc to 0.
  int64_t acc = total;
  int32_t i = 0, left = 0, right = 1;
  int64_t leftPos = 0, rightPos = 0;
  for (int32_t j = 0; j < n; ++j) {
    // Reversing changes only where an entry is stored; the walk itself stays the same.
    const int32_t dest = reverse ? n - 1 - j : j;
    if (acc >= total) {
      acc -= total;
      // Before the first key there is a lead-in segment, marked by i = -1. Seamless tables enter
      // it from the last key, moved one period back: with keys at 200 and 800 it runs from -200 to
      // 200, so position 0 lies halfway. Otherwise both sides are key 0 and the value is constant.
      if (positions[0] > 0) {
        i = -1;
        if (seamless) { left = k - 1; leftPos = positions[size_t(k - 1)] - 1000; }
        else { left = 0; leftPos = 0; }
      } else {
        i = 0;
        left = 0;
        leftPos = positions[0];
      }
      right = i + 1;
      rightPos = positions[size_t(right)];
    }
    const int64_t p = acc / n;
    // A loop, because several keys can lie between two neighbouring entries. The comparison
    // includes equality, so a key's own position begins its segment with t = 0.
    while (p >= rightPos && i < k - 1) {
      ++i;
      left = i;
      leftPos = positions[size_t(i)];
      if (i < k - 1) {
        right = i + 1;
        // Past the last key the right end is 1001 or more, beyond the highest position 999, so
        // that segment lasts until the period ends. It leads back to key 0 when seamless and
        // otherwise stays on the last key.
        rightPos = positions[size_t(right)];
      } else if (seamless) {
        right = 0;
        rightPos = positions[0] + 1001;
      } else {
        right = k - 1;
        rightPos = 1001;
      }
    }
    // Keys come sorted and within 0..999, so a segment always has width; the guards keep a
    // list edited inside an update bracket from dividing by zero or leaving the segment.
    const int64_t width = rightPos - leftPos;
    int32_t t = width > 0 ? MulDiv(int32_t(p - leftPos), tScale, int32_t(width)) : 0;
    t = std::clamp(t, 0, tScale);
    write(dest, left, right, t);
    // Advanced after writing, so the check for a new period comes at the start of the next entry.
    acc += step;
  }
}

// The cubic ease 3u^2 - 2u^3 (u = t/256) blended back toward the straight line by (255 - s)/255.
int64_t SmoothValue(int64_t l, int64_t r, int64_t t, int64_t s) {
  // Evaluated in integers with a division after each product. For l = 0, r = 255, s = 255, t = 64
  // the bracket is 765 - 127 = 638, then 159, then 39, where the straight line gives 64. Since u
  // is t / 256, t = 255 ends at 254, just short of r.
  const int64_t a3 = 2 * (l - r), a2 = 3 * (r - l);
  int64_t v = l + ((((a2 + a3 * t / 256) * t / 256) * t) / 256);
  if (s < 255) v = v + (255 - s) * (l + (r - l) * t / 255 - v) / 255;
  return v;
}

// Hue difference the shorter way around; a half turn goes the negative way.
int32_t HueDelta(int32_t hl, int32_t hr) {
  // Hues lie on a circle of 65536 steps. From 60000 to 1000 the difference is 6536 forward across
  // zero; from 1000 to 60000 it is 59000, too far, and becomes -6536.
  int32_t dh = (hr - hl) & 0xFFFF;
  if (dh > 32767) dh = -((hl - hr) & 0xFFFF);
  return dh;
}

std::vector<int32_t> KeyPositions(const TPegtopGradientKeyList& list) {
  std::vector<int32_t> p(static_cast<size_t>(list.Count()));
  for (int32_t i = 0; i < list.Count(); ++i) p[size_t(i)] = list.Key(i)->Position();
  return p;
}

// A definition need not belong to a gradient; it then counts as not seamless.
bool IsSeamless(const TPegtopColorGradientDefinition& d) { return d.Gradient() && d.Gradient()->Seamless(); }

}  // namespace

// Depends only on its arguments and the stored settings, so equal keys always give equal noise.
// Octave 0 fills the array, finer octaves add to it, and the sum is finally moved from around zero
// into 0..65280.
void TPegtopColorGradientNoise::Generate(TPegtopNoiseArray& values, int32_t channel, int32_t repetitions) const {
  const int32_t n = int32_t(values.size());
  if (n <= 0) return;
  const int64_t f = std::clamp(FFrequency, 1, 10);
  const int64_t r = std::max(1, repetitions);
  const bool seamless = FDefinition && FDefinition->Gradient() && FDefinition->Gradient()->Seamless();
  const uint32_t seedBase = uint32_t(FRandomKey) + 17u * uint32_t(channel);
  auto rand = [seedBase](int32_t o, int64_t x) -> int32_t {
    // Unsigned arithmetic makes the intended wrap-around well defined. The low 16 bits of the hash
    // give a control value of -32768..32767.
    const uint32_t v = 11u * (uint32_t(o) + seedBase) + uint32_t(x);
    const uint32_t h = v * (v * v * 15731u + 789221u) + 1376312589u;
    return int32_t(h & 0xFFFF) - 32768;
  };
  // One octave: a cubic through random control values, one per cell of 2^(o+8) steps.
  auto octave = [&](int32_t o, int32_t amp, bool add) {
    const int64_t cells = f << o;  // cells per period
    const int64_t span = (f * r) << (o + 8);
    // The span is spread over n entries with a remainder carried in err. For a span of 1024 and n
    // = 100, each entry advances 10 and 24 of them advance one more, so the total comes out
    // exactly.
    const int64_t step = span / n, rem = span % n, period = f << (o + 8);
    // Seamless noise wraps the cell number, so cell -1 is the last cell and the curve's end meets
    // its beginning. Adding cells before the second remainder keeps negative numbers positive.
    auto w = [&](int64_t x) { return seamless ? ((x % cells) + cells) % cells : x; };
    auto control = [&](int32_t first, int64_t x) {
      const int32_t v = rand(first, w(x));
      return o == 0 ? v : int32_t(int64_t(v) * amp / 256);
    };
    // With last at -2, cell 0 is neither the same cell nor the next one, so the first entry loads
    // all four control values.
    int64_t pos = 0, err = 0, last = -2;
    int32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    for (int32_t i = 0; i < n; ++i) {
      const int64_t cell = pos >> 8;
      if (cell != last) {
        if (cell == last + 1) {
          c0 = c1; c1 = c2; c2 = c3;
          c3 = control(0, cell + 2);
        } else {
          const int32_t first = seamless ? 0 : o;
          c0 = control(first, cell - 1);
          c1 = control(first, cell);
          c2 = control(first, cell + 1);
          c3 = control(first, cell + 2);
        }
      }
      const int32_t v = CubicInterpolation(c0, c1, c2, c3, int32_t(pos & 255));
      // The first octave overwrites, so the array's earlier content does not matter, but octave 0
      // has to run before the others.
      values[size_t(i)] = add ? values[size_t(i)] + v : v;
      last = cell;
      pos += step;
      err += rem;
      if (err >= n) { pos += 1; err -= n; }
      // Going back to the start of the period makes each repetition walk the same cells again.
      if (pos >= period) pos -= period;
    }
  };
  octave(0, 256, false);
  if (FRoughness > 0) {
    // Stops where a cell would get too few entries: n = 256 and f = 1 give 8 - 2 = 6 octaves, the
    // last with 64 cells of 4 entries each. The limit of 24 in the loop bounds the shifts.
    const int64_t octaves = Round(std::log2(double(n) / double(f))) - 2;
    for (int32_t o = 1; o <= octaves && o < 24; ++o) {
      // Each octave is weaker by the factor FRoughness / 256: a roughness of 128 gives amplitudes
      // 128, 64, 32 and so on.
      const int32_t amp = int32_t(Round(256.0L * Power(FRoughness / 256.0L, o)));
      octave(o, amp, true);
    }
  }
  for (auto& v : values) v = std::clamp(v + 32768, 0, 65280);
}

void TPegtopColorGradientColor::GetColors(TPegtopColorArray& values, TPegtopColorGradientOptions options,
                                          bool pixelOrder, int32_t repetitions) const {
  const int32_t total = int32_t(values.size());
  if (total <= 0) return;
  const bool symmetrical = InOptions(options, pgoSymmetrical);
  // Only the first half is computed, rounded up so that an odd size keeps its middle entry: 5
  // entries need 3. Everything up to the mirroring at the end works on n entries, not total.
  const int32_t n = symmetrical ? (total + 1) / 2 : total;
  const auto& keys = Keys();
  const int32_t k = keys.Count();
  if (k == 0) {
    std::fill_n(values.begin(), n, PackColor(255, 255, 255, pixelOrder));
  } else if (k == 1) {
    const TColor c = ColorToRGB(keys.Keys(0)->Color());
    std::fill_n(values.begin(), n, PackColor(GetRValue(c), GetGValue(c), GetBValue(c), pixelOrder));
  } else if (FMode == pgmRGB || FMode == pgmHSB) {
    const int32_t s = Smoothness();
    std::vector<TColor> rgb(static_cast<size_t>(k));
    std::vector<TPegtopHSB> hsb(static_cast<size_t>(k));
    for (int32_t i = 0; i < k; ++i) {
      rgb[size_t(i)] = ColorToRGB(keys.Keys(i)->Color());
      hsb[size_t(i)] = ColorToHSB(rgb[size_t(i)]);
    }
    // Smooth blending expects t in 0..255. Linear HSB uses 16384 steps instead, because a hue
    // difference can reach 32768 and 255 steps would be coarse.
    const int32_t tScale = s > 0 ? 255 : (FMode == pgmRGB ? 255 : 16384);
    WalkKeys(KeyPositions(keys), n, InOptions(options, pgoReverse), IsSeamless(*this), Frequency(), repetitions,
             tScale, [&](int32_t dest, int32_t l, int32_t r, int32_t t) {
               int32_t red, green, blue;
               if (FMode == pgmRGB) {
                 const TColor a = rgb[size_t(l)], b = rgb[size_t(r)];
                 auto channel = [&](int32_t x, int32_t y) {
                   if (s == 0) return x + (y - x) * t / 255;
                   return int32_t(std::clamp<int64_t>(SmoothValue(x, y, t, s), 0, 255));
                 };
                 red = channel(GetRValue(a), GetRValue(b));
                 green = channel(GetGValue(a), GetGValue(b));
                 blue = channel(GetBValue(a), GetBValue(b));
               } else {
                 TPegtopHSB a = hsb[size_t(l)], b = hsb[size_t(r)];
                 // A colour without saturation has no hue of its own, so it borrows its
                 // neighbour's and the blend does not sweep through unrelated hues. Only the local
                 // copies change: a grey key between two colours can take a different hue on each
                 // side.
                 if (a.Saturation == 0) a.Hue = b.Hue;
                 else if (b.Saturation == 0) b.Hue = a.Hue;
                 const int32_t dh = HueDelta(a.Hue, b.Hue);
                 int32_t h, sat, bri;
                 if (s == 0) {
                   // The mask closes the circle: from hue 1000 with dh = -6536 and t = 8192 the
                   // sum is -2268, which becomes 63268. The product is at most 16384 * 32768 and
                   // fits 32 bits.
                   h = (a.Hue + t * dh / 16384) & 0xFFFF;
                   sat = a.Saturation + int32_t(int64_t(t) * (b.Saturation - a.Saturation) / 16384);
                   bri = a.Brightness + int32_t(int64_t(t) * (b.Brightness - a.Brightness) / 16384);
                 } else {
                   h = int32_t(SmoothValue(a.Hue, a.Hue + dh, t, s) & 0xFFFF);
                   sat = int32_t(std::clamp<int64_t>(SmoothValue(a.Saturation, b.Saturation, t, s), 0, 65280));
                   bri = int32_t(std::clamp<int64_t>(SmoothValue(a.Brightness, b.Brightness, t, s), 0, 65280));
                 }
                 const TColor c = HSBToColor(h, sat, bri);
                 red = GetRValue(c);
                 green = GetGValue(c);
                 blue = GetBValue(c);
               }
               values[size_t(dest)] = PackColor(red, green, blue, pixelOrder);
             });
  }

  const auto& noise = FNoise;
  if (!InOptions(options, pgoIgnoreNoise) && noise.Strength() > 0) {
    const int32_t st = noise.Strength();
    const bool reverse = InOptions(options, pgoReverse);
    TPegtopNoiseArray n0(static_cast<size_t>(n)), n1(static_cast<size_t>(n)), n2(static_cast<size_t>(n));
    // Each channel number gives independent noise from the same random key. In HSB the three
    // arrays drive hue, saturation and brightness; in RGB they drive blue, green and red.
    noise.Generate(n0, 0, repetitions);
    noise.Generate(n1, 1, repetitions);
    noise.Generate(n2, 2, repetitions);
    // Moves a channel st / 255 of the way to the noise colour: from 200 toward 100 with strength
    // 51 the step is -20, giving 180.
    auto toward = [st](int32_t v, int32_t target) { return std::clamp(v + (target - v) * st / 255, 0, 255); };
    for (int32_t j = 0; j < n; ++j) {
      // The key colours are already stored reversed, so the noise is read from the far end to keep
      // both aligned.
      const size_t kk = size_t(reverse ? n - 1 - j : j);
      const int32_t v = values[size_t(j)];
      int32_t tr, tg, tb;
      if (FMode == pgmHSB) {
        const int32_t half = noise.HueRange() / 2;
        const int32_t hs = (noise.SaturationMax() - noise.SaturationMin()) / 2;
        const int32_t hb = (noise.BrightnessMax() - noise.BrightnessMin()) / 2;
        // Dividing by 32768 lets noise of 0..65280 cover nearly twice the half range: 0 gives
        // HueAvg - half and 32768 gives HueAvg exactly.
        const TColor c = HSBToColor(noise.HueAvg() - half + int32_t(int64_t(n0[kk]) * half / 32768),
                                    noise.SaturationMin() + int32_t(int64_t(n1[kk]) * hs / 32768),
                                    noise.BrightnessMin() + int32_t(int64_t(n2[kk]) * hb / 32768));
        tr = GetRValue(c);
        tg = GetGValue(c);
        tb = GetBValue(c);
      } else {
        tb = noise.BlueMin() + n0[kk] * (noise.BlueMax() - noise.BlueMin()) / 65536;
        tg = noise.GreenMin() + n1[kk] * (noise.GreenMax() - noise.GreenMin()) / 65536;
        tr = noise.RedMin() + n2[kk] * (noise.RedMax() - noise.RedMin()) / 65536;
      }
      values[size_t(j)] = PackColor(toward(RedOf(v, pixelOrder), tr), toward(GreenOf(v), tg),
                                    toward(BlueOf(v, pixelOrder), tb), pixelOrder);
    }
  }

  // Comes after the noise so that both halves carry the same noise. With 5 entries, 0 and 1 are
  // copied to 4 and 3, and 2 onto itself.
  if (symmetrical)
    for (int32_t i = 0; i < n; ++i) values[size_t(total - 1 - i)] = values[size_t(i)];
}

void TPegtopColorGradientOpacity::GetOpacities(TPegtopOpacityArray& values, TPegtopColorGradientOptions options,
                                               int32_t repetitions, int32_t scale) const {
  const int32_t total = int32_t(values.size());
  if (total <= 0) return;
  // Fills the whole table, so mirroring is unnecessary, and opacity noise is skipped too.
  if (InOptions(options, pgoIgnoreOpacity)) {
    std::fill(values.begin(), values.end(), scale);
    return;
  }
  const bool symmetrical = InOptions(options, pgoSymmetrical);
  const int32_t n = symmetrical ? (total + 1) / 2 : total;
  const auto& keys = Keys();
  const int32_t k = keys.Count();
  // Opacities beyond 0..255 (set through the unchecked setter) would leave 0..Scale.
  auto opacity = [&](int32_t i) { return int64_t(std::clamp(keys.Keys(i)->Opacity(), 0, 255)); };
  const int64_t sc = scale;
  // The bounds are ordered by min and max because std::clamp needs low <= high, which a negative
  // scale would otherwise break.
  auto limit = [sc](int64_t v) { return int32_t(std::clamp<int64_t>(v, std::min<int64_t>(0, sc), std::max<int64_t>(0, sc))); };
  if (k >= 2) {
    const int32_t s = Smoothness();
    WalkKeys(KeyPositions(keys), n, InOptions(options, pgoReverse), IsSeamless(*this), Frequency(), repetitions,
             s > 0 ? 255 : std::max(1, scale), [&](int32_t dest, int32_t l, int32_t r, int32_t t) {
               const int64_t lo = opacity(l), ro = opacity(r);
               int64_t v;
               // In the linear case t runs 0..scale, so a single division by 255 does both the
               // blending and the scaling. With scale 1000, opacities 51 and 255 and t = 500, this
               // is (102000 + 51000) / 255 = 600, midway between 200 and 1000.
               if (s == 0) v = ((ro - lo) * t + lo * sc) / 255;
               else v = SmoothValue(lo * sc / 255, ro * sc / 255, t, s);
               values[size_t(dest)] = limit(v);
             });
  } else {
    // Without keys the gradient is fully opaque; one key gives a constant opacity.
    std::fill_n(values.begin(), n, k == 1 ? limit(opacity(0) * sc / 255) : scale);
  }

  const auto& noise = FNoise;
  if (!InOptions(options, pgoIgnoreNoise) && noise.Strength() > 0) {
    const int32_t st = noise.Strength();
    const bool reverse = InOptions(options, pgoReverse);
    TPegtopNoiseArray nz(static_cast<size_t>(n));
    // Channel 4 keeps this noise apart from the colour channels 0 to 2, even when both use the
    // same random key.
    noise.Generate(nz, 4, repetitions);
    for (int32_t j = 0; j < n; ++j) {
      const size_t kk = size_t(reverse ? n - 1 - j : j);
      // The sum is in units of 65280 for full opacity, which MulDiv converts to scale. With limits
      // 0 and 255, noise of 32640 gives half of scale.
      const int32_t target = MulDiv(nz[kk] * (noise.OpacityMax() - noise.OpacityMin()) / 255 + noise.OpacityMin() * 255,
                                    scale, 65280);
      const int64_t v = values[size_t(j)];
      values[size_t(j)] = limit(v + (target - v) * st / 255);
    }
  }

  if (symmetrical)
    for (int32_t i = 0; i < n; ++i) values[size_t(total - 1 - i)] = values[size_t(i)];
}

// Drawing a gradient into 32-bit rows in 13 shapes: each pixel maps to an index 0..255 into the
// colour and opacity tables; an optional ordered dither spreads the steps between entries; the
// opaque, alpha or blended rule writes the pixel.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "KG_Lib/Blending_Engine.h"
#include "KG_Lib/PegtopColorGradients.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Canvas.h"
#include "platform/vcl/Numeric.h"

namespace {

using TDitherMatrix = std::array<std::array<uint8_t, 16>, 16>;

// The 16 x 16 ordered-dither matrix: B2n[y][x] = 4 Bn[y mod n][x mod n] + P[y div n][x div n].
TDitherMatrix BuildDitherMatrix() {
  // The 2 x 2 seed. Each pass of the loop doubles the side, 1, 2, 4, 8 to 16, and multiplies the
  // old values by 4 to make room for a P entry of 0..3. The result therefore holds every number
  // 0..255 exactly once.
  constexpr int P[2][2] = {{0, 2}, {3, 1}};
  std::array<std::array<int, 16>, 16> b{};
  for (int n = 1; n < 16; n *= 2) {
    std::array<std::array<int, 16>, 16> next{};
    for (int y = 0; y < 2 * n; ++y)
      for (int x = 0; x < 2 * n; ++x) next[size_t(y)][size_t(x)] = 4 * b[size_t(y % n)][size_t(x % n)] + P[y / n][x / n];
    // Copied only after next is complete, since the pass reads each old cell four times.
    b = next;
  }
  TDitherMatrix m{};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) m[size_t(y)][size_t(x)] = uint8_t(b[size_t(y)][size_t(x)]);
  return m;
}

// Render reads this as a weight m out of 255 for the pixel at (x & 15, y & 15). Because each
// weight occurs once per 16 x 16 tile, the mix of neighbouring entries averages out evenly over a
// tile.
const TDitherMatrix DitherMatrix = BuildDitherMatrix();

// Rounded (ties to even); 0 for values no index could come from.
int64_t Rnd(long double v) {
  // The comparison is negated so that NaN, which fails every comparison, also yields 0. The bound
  // keeps the conversion within int64_t, whose limit is about 9.2e18.
  if (!(std::fabs(v) < 1e18L)) return 0;
  return int64_t(std::nearbyintl(v));
}
// Limited holds the end colours beyond the range, so 256 gives 255 and -5 gives 0. Wrapped repeats
// the table, so 256 gives 0 and -1 gives 255.
int32_t Limited(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, 255)); }
int32_t Wrapped(int64_t v) { return int32_t(v & 255); }

constexpr long double TwoPi = 2 * std::numbers::pi_v<long double>;

// The shape of a render: maps a pixel to its table index.
struct TShape {
  int32_t Style;
  TPoint Start;
  int64_t Dx, Dy;
  double M;             // slope of Linear along the longer axis of d
  // Equals minus the squared length of d divided by its longer component. Index divides by it to
  // turn a projected offset into a fraction of the way from Start to End.
  long double LinearDen;
  double InvL, InvL2, TwoInvL2;
  // A0 is the angle of d, with its cosine and sine. CosA and SinA belong to that angle turned a
  // further 45 degrees and serve style 7 only.
  long double A0, CosA0, SinA0, CosA, SinA;

  TShape(int32_t style, TPoint start, TPoint end) : Style(style), Start(start) {
    Dx = int64_t(end.X) - start.X;
    Dy = int64_t(end.Y) - start.Y;
    // Start equal to End would make every length below zero. A one-pixel downward vector keeps the
    // divisions and the angle defined.
    if (Dx == 0 && Dy == 0) Dy = 1;
    const long double l2 = (long double)Dx * Dx + (long double)Dy * Dy;
    if (std::llabs(Dx) > std::llabs(Dy)) {
      M = -double(Dy) / double(Dx);
      LinearDen = Dy * (long double)M - Dx;
    } else {
      M = -double(Dx) / double(Dy);
      LinearDen = Dx * (long double)M - Dy;
    }
    InvL = double(1.0L / std::sqrt(l2));
    InvL2 = double(1.0L / l2);
    TwoInvL2 = double(2.0L / l2);
    A0 = std::atan2((long double)Dy, (long double)Dx);
    CosA0 = std::cos(A0);
    SinA0 = std::sin(A0);
    const long double a = A0 + std::numbers::pi_v<long double> / 4;
    CosA = std::cos(a);
    SinA = std::sin(a);
  }

  // Gives 0..255 for every pixel, including those outside Start..End, so Render can use the result
  // as a subscript unchecked. Styles either hold at the last entry (Limited) or start over
  // (Wrapped).
  int32_t Index(int32_t x, int32_t y) const {
    // Widened before subtracting, so far-apart int32 coordinates cannot overflow.
    const int64_t u = int64_t(x) - Start.X, v = int64_t(y) - Start.Y;
    const long double r2 = (long double)u * u + (long double)v * v;
    switch (Style) {
      case 0:
      case 1: {
        long double t;
        // This reduces to 256 * (u * Dx + v * Dy) / l2, the projection onto d. With Start (0, 0)
        // and End (100, 0), M is 0 and LinearDen is -100, so x = 50 gives -50 * 256 / -100 = 128.
        // At x = 100 the value is 256, which style 0 limits to 255 and style 1 wraps to 0.
        if (std::llabs(Dx) > std::llabs(Dy)) t = ((long double)(-u) - (long double)(-v) * M) * 256 / LinearDen;
        else t = ((long double)(-v) - (long double)(-u) * M) * 256 / LinearDen;
        return Style == 0 ? Limited(Rnd(t)) : Wrapped(Rnd(t));
      }
      case 2: return Limited(Rnd(256 * std::sqrt(r2) * InvL));
      case 3: return Wrapped(Rnd(256 * std::sqrt(r2) * InvL));
      // The difference of two angles can lie anywhere between minus and plus one full turn, and
      // Wrapped folds it into a single turn. With A0 = 0, a pixel straight below Start is a
      // quarter turn away and gives 64.
      case 4: return Wrapped(Rnd(256 * (std::atan2((long double)v, (long double)u) - A0) / TwoPi));
      case 5:
      case 6: {
        // The offset is rotated into the frame of d and the absolute distances along and across it
        // are added, so lines of equal index are diamonds with a corner at End. For a length of
        // 100, a point 50 along and 50 across has d = 100, the same as End.
        const long double d = std::fabs(u * CosA0 + v * SinA0) + std::fabs(u * SinA0 - v * CosA0);
        return Style == 5 ? Limited(Rnd(256 * d * InvL)) : Wrapped(Rnd(256 * d * InvL));
      }
      // The product of the two coordinates in the frame turned by 45 degrees. It is 0 on both
      // lines at 45 degrees to d through Start, and l2 / 2 at End, which TwoInvL2 scales to 1.
      case 7: return Limited(Rnd(256 * std::fabs((u * CosA + v * SinA) * (u * SinA - v * CosA)) * TwoInvL2));
      // Uses the squared distance, so entries crowd toward the rim: halfway to End gives 256 *
      // 0.25 = 64, where style 2 gives 128.
      case 8: return Limited(Rnd(256 * r2 * InvL2));
      case 9: return Wrapped(Rnd(256 * r2 * InvL2));
      case 10: {
        const long double r = std::sqrt(r2) * InvL;
        // The asin below is undefined above 1, so everything from the rim outward takes the last
        // entry here.
        if (r >= 1) return 255;
        // Truncated instead of rounded: below the rim asin(r) * 512 / pi stays under 256, so the
        // index cannot reach 256. Halfway out, asin(0.5) is pi / 6, which gives 85.
        return int32_t(std::asin(r) * 512 / std::numbers::pi_v<long double>);
      }
      case 11:
      case 12: {
        const long double turn = (std::atan2((long double)v, (long double)u) - A0) / TwoPi;
        const long double d = std::sqrt(r2) * InvL;
        // Distance and turn combine into a spiral, and the sign of turn selects its sense. Where
        // atan2 jumps by a full turn the sum jumps by 256, which Wrapped removes, so no seam
        // appears.
        return Wrapped(Rnd(256 * (Style == 11 ? d - turn : d + turn)));
      }
      default: return 0;
    }
  }
};

// A rule is the per-pixel half of Render: Apply writes one pixel from a packed colour and an
// opacity, and NeedsOpacity tells Render whether to compute the opacity table. This one ignores
// opacity and takes the fourth byte from the top of the colour, where Render has put alpha.
struct TOpaqueRule {
  static constexpr bool NeedsOpacity = false;
  void Apply(uint8_t* p, uint32_t colour, int32_t) const {
    p[0] = uint8_t(colour);
    p[1] = uint8_t(colour >> 8);
    p[2] = uint8_t(colour >> 16);
    p[3] = uint8_t(colour >> 24);
  }
};

struct TAlphaRule {
  static constexpr bool NeedsOpacity = true;
  // The value the fourth byte moves toward, not an opacity applied to the colours.
  uint8_t Alpha;
  void Apply(uint8_t* p, uint32_t colour, int32_t op) const {
    for (int c = 0; c < 3; ++c) {
      const int32_t dst = p[c], src = (colour >> (8 * c)) & 0xFF;
      // Moves each channel op / 255 of the way to the source: 0 leaves it, 255 replaces it. From
      // 200 toward 100 with op 128, the step is -12800 / 255 = -50 and the result 150.
      p[c] = uint8_t(dst + (src - dst) * op / 255);
    }
    p[3] = uint8_t(p[3] + (Alpha - p[3]) * op / 255);
  }
};

struct TBlendedRule {
  static constexpr bool NeedsOpacity = true;
  // Borrowed, so the engine must outlive the rule.
  const TBlendingEngine* Engine;
  int32_t Mode;
  uint8_t Alpha;
  void Apply(uint8_t* p, uint32_t colour, int32_t op) const {
    Byte r, g, b;
    // The engine takes red, green, blue, while a row stores blue first; that is why the source
    // shifts run 16, 8, 0 and the destination bytes 2, 1, 0.
    Engine->BlendPixel(Mode, op, Byte(colour >> 16), Byte(colour >> 8), Byte(colour), p[2], p[1], p[0], r, g, b);
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = uint8_t(p[3] + (Alpha - p[3]) * op / 255);
  }
};

}  // namespace

// Builds both 256-entry tables once, then looks up every pixel. The address row0 is that of pixel
// (0, 0), not of the rectangle's corner, and nothing is clipped here, so the caller must keep rect
// inside the buffer.
template <class Rule>
void TPegtopCustomColorGradient::Render(uint8_t* row0, int64_t rowDistance, const TRect& rect, TPoint start,
                                        TPoint end, int32_t style, bool dither, TPegtopColorGradientOptions options,
                                        int32_t repetitions, uint8_t alpha, Rule& rule) const {
  if (!row0 || style < 0 || style > 12 || IsRectEmpty(rect)) return;
  TPegtopColorArray colours(256);
  FColor->GetColors(colours, options, true, repetitions);
  // PackColor leaves the top byte clear, so the opaque rule's alpha can be merged into the table
  // once instead of at each pixel.
  if (!Rule::NeedsOpacity)
    for (auto& c : colours) c = int32_t((uint32_t(c) & 0xFFFFFF) | uint32_t(alpha) << 24);
  // Prefilled because the pixel loop subscripts this table for every rule, also when GetOpacities
  // is skipped.
  TPegtopOpacityArray opacities(256, 255);
  if (Rule::NeedsOpacity) FOpacity->GetOpacities(opacities, options, repetitions, 255);

  // The jitter of the dither depends on the colour keys only when the colours repeat once.
  const bool jitters = FColor->Frequency() == 1;
  const int32_t keyCount = FColor->Keys().Count();
  auto jitter = [&](int32_t z) {
    if (!jitters) return z;
    const int32_t g = Random(3);
    // The offset shrinks as keys are added but stays at least 1. Two keys with g = 0 give 7 - 2.8
    // = 4.2, so z = 100 becomes 104; with g = 2 it becomes 106. Five keys always give 1, so z =
    // 100 becomes 101.
    const long double dd = std::max(1.0L, g + 7 - 1.4L * keyCount - (keyCount % 2));
    return int32_t(std::min<int64_t>(255, Rnd(z + dd * 256 / 255)));
  };

  const TShape shape(style, start, end);
  for (int32_t y = rect.Top; y < rect.Bottom; ++y) {
    // Computed in 64 bits and from rect.Top each time, so rowDistance may be negative for
    // bottom-up rows.
    uint8_t* p = row0 + int64_t(y) * rowDistance + 4 * int64_t(rect.Left);
    const auto& thresholds = DitherMatrix[size_t(y & 15)];
    for (int32_t x = rect.Left; x < rect.Right; ++x, p += 4) {
      const int32_t z = shape.Index(x, y);
      if (!dither) {
        rule.Apply(p, uint32_t(colours[size_t(z)]), opacities[size_t(z)]);
        continue;
      }
      const int32_t m = thresholds[size_t(x & 15)];
      // A weighted mean of z and its jittered neighbour: m = 255 keeps z, m = 0 takes the
      // neighbour. For z = 100, neighbour 106 and m = 51 this is 26724 / 255 = 104. Both ends are
      // at most 255, so the index is too.
      const int32_t colourIndex = (z * m + (255 - m) * jitter(z)) / 255;
      uint32_t colour = uint32_t(colours[size_t(colourIndex)]);
      int32_t op = opacities[size_t(z)];
      // Only thresholds below the pixel's opacity take a shifted entry, so an opacity of 0 stays
      // 0. The second call draws a new random number, so colour and opacity may shift by different
      // amounts.
      if (Rule::NeedsOpacity && m < op) op = opacities[size_t(jitter(z))];
      rule.Apply(p, colour, op);
    }
  }
}

namespace {
// The blended rule builds the one table of its mode for the render.
template <class RenderFn>
void WithBlendEngine(int32_t blendMode, uint8_t alpha, RenderFn render) {
  // Lives on this stack frame, so render must finish with the rule before returning and must not
  // keep it.
  const TBlendingEngine engine(255, blendMode);
  TBlendedRule rule{&engine, blendMode, alpha};
  render(rule);
}
}  // namespace

// Opacity keys have no effect here; alpha is written unchanged into the fourth byte of each pixel.
void TPegtopCustomColorGradient::DrawRows(uint8_t* row0, int64_t rowDistance, const TRect& rect, TPoint start,
                                          TPoint end, int32_t style, TPegtopColorGradientOptions options,
                                          int32_t repetitions, uint8_t alpha) const {
  TOpaqueRule rule;
  Render(row0, rowDistance, rect, start, end, style, false, options, repetitions, alpha, rule);
}

void TPegtopCustomColorGradient::DrawRowsDithered(uint8_t* row0, int64_t rowDistance, const TRect& rect,
                                                  TPoint start, TPoint end, int32_t style,
                                                  TPegtopColorGradientOptions options, int32_t repetitions,
                                                  uint8_t alpha) const {
  TOpaqueRule rule;
  Render(row0, rowDistance, rect, start, end, style, true, options, repetitions, alpha, rule);
}

// Mixes over the pixels already in the rows by the gradient's own opacities, so they must hold
// valid content beforehand.
void TPegtopCustomColorGradient::DrawRowsAlphaDithered(uint8_t* row0, int64_t rowDistance, const TRect& rect,
                                                       TPoint start, TPoint end, int32_t style,
                                                       TPegtopColorGradientOptions options, int32_t repetitions,
                                                       uint8_t alpha) const {
  TAlphaRule rule{alpha};
  Render(row0, rowDistance, rect, start, end, style, true, options, repetitions, alpha, rule);
}

void TPegtopCustomColorGradient::DrawRowsBlended(int32_t blendMode, uint8_t* row0, int64_t rowDistance,
                                                 const TRect& rect, TPoint start, TPoint end, int32_t style,
                                                 TPegtopColorGradientOptions options, int32_t repetitions,
                                                 uint8_t alpha) const {
  WithBlendEngine(blendMode, alpha, [&](TBlendedRule& rule) {
    Render(row0, rowDistance, rect, start, end, style, false, options, repetitions, alpha, rule);
  });
}

void TPegtopCustomColorGradient::DrawRowsBlendedDithered(int32_t blendMode, uint8_t* row0, int64_t rowDistance,
                                                         const TRect& rect, TPoint start, TPoint end, int32_t style,
                                                         TPegtopColorGradientOptions options, int32_t repetitions,
                                                         uint8_t alpha) const {
  WithBlendEngine(blendMode, alpha, [&](TBlendedRule& rule) {
    Render(row0, rowDistance, rect, start, end, style, true, options, repetitions, alpha, rule);
  });
}

namespace {
// A 32-bit work bitmap of Rect's size; Draw gives it the rows, then it goes back onto the canvas.
template <class Draw>
void ThroughWorkBitmap(TCanvas& canvas, const TRect& rect, bool copyCanvas, Draw draw) {
  if (IsRectEmpty(rect)) return;
  TBitmap work(rect.Width(), rect.Height(), pf32bit);
  // Rules that mix with the destination need the canvas content in the work bitmap first.
  if (copyCanvas) work.Canvas().CopyRect(Rect(0, 0, rect.Width(), rect.Height()), canvas, rect);
  // Taken from two real row addresses, so it carries the sign of the bitmap's row order. A single
  // row has no second line to ask for, and its distance is never used because y stays 0.
  const int64_t rowDistance = work.Height() > 1 ? work.ScanLine(1) - work.ScanLine(0) : 0;
  draw(work.ScanLine(0), rowDistance, Rect(0, 0, rect.Width(), rect.Height()));
  canvas.Draw(rect.Left, rect.Top, work);
}

// Brings canvas coordinates into those of the work bitmap, whose origin is the rectangle's corner:
// with the corner at (10, 20), point (15, 25) becomes (5, 5). Points outside the rectangle may
// turn negative, which TShape accepts.
TPoint Moved(TPoint p, const TRect& r) { return {p.X - r.Left, p.Y - r.Top}; }
}  // namespace

void TPegtopCustomColorGradient::Draw(TCanvas& canvas, const TRect& rect, TPoint start, TPoint end, int32_t style,
                                      bool dither, TPegtopColorGradientOptions options, int32_t repetitions) const {
  // No canvas copy is needed, as the opaque rule never reads the old pixel.
  ThroughWorkBitmap(canvas, rect, false, [&](uint8_t* row0, int64_t rowDistance, const TRect& all) {
    if (dither) DrawRowsDithered(row0, rowDistance, all, Moved(start, rect), Moved(end, rect), style, options, repetitions, 0);
    else DrawRows(row0, rowDistance, all, Moved(start, rect), Moved(end, rect), style, options, repetitions, 0);
  });
}

void TPegtopCustomColorGradient::DrawBlended(int32_t blendMode, TCanvas& canvas, const TRect& rect, TPoint start,
                                             TPoint end, int32_t style, bool dither,
                                             TPegtopColorGradientOptions options, int32_t repetitions) const {
  // The copied canvas pixels act as the blend's destination, so the finished bitmap can simply be
  // drawn back over the same place.
  ThroughWorkBitmap(canvas, rect, true, [&](uint8_t* row0, int64_t rowDistance, const TRect& all) {
    if (dither)
      DrawRowsBlendedDithered(blendMode, row0, rowDistance, all, Moved(start, rect), Moved(end, rect), style, options,
                              repetitions, 0);
    else
      DrawRowsBlended(blendMode, row0, rowDistance, all, Moved(start, rect), Moved(end, rect), style, options,
                      repetitions, 0);
  });
}

// The declared filter operations and the dispatcher that runs them. Each family of filters has a
// struct naming its parameters and one function making its library calls from them; each filter
// id is one row of the table below, which reads the dialog's values into its family's struct.
#include "adjustments/FilterDispatcher.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "adjustments/FilterOperations.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Textures_Shell.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/VectorLevel.h"

// One run of a filter: the dialog's values, where it runs and the bitmap it changes.
struct TFilterCall {
  // These references borrow from the caller of RunFilterEffect, and the object lives for one Run
  // call, so a filter must not keep it or hand it to work that outlasts the call.
  const TFilterSettings& Settings;
  const TFilterContext& Context;
  TBitmap& B;
  TRect Rect;    // right and bottom exclusive; the pixel effects take its four edges
  TInclusiveRect Inside;  // the same rectangle, as the bitmap editor takes it
  // Filters that work in pixels multiply their slider by it, so that 20 at zoom 0.5 becomes 10.
  // Some, such as Spray and MotionBlur, pass the slider on whatever the zoom is.
  float Z;       // the preview zoom, 1 for Apply
  // The raw slider values, copied from Settings without any range check; each filter clamps where
  // a cast or an index needs it.
  int32_t S1, S2, S3, S4, S5;
};

namespace {

// Both libraries are global objects reached through pointers and dereferenced without a test, so
// they must exist before a filter is run.
Tmypix& Pix() { return *G_Pixlib; }
Tbitmapeditor& Ed() { return *G_BitmapEditor; }

int32_t RoundI(double v) { return int32_t(Round(v)); }
// Rounds first and applies the floor afterwards, so a size of 3 at zoom 0.1, which rounds to 0,
// still comes out as 1.
int32_t Max1(double v) { return std::max<int32_t>(1, RoundI(v)); }
double Radians(int32_t Degrees) { return Degrees * std::numbers::pi / 180; }

// A slider row: shown with its caption and range, or hidden with a range that is still set.
struct TSlot {
  const char* Caption;
  TFilterRange Range;
};
// The leading true marks the range as set, which is what tells it apart from a slot that was left
// out.
constexpr TSlot Show(const char* Caption, int32_t Min, int32_t Max) { return {Caption, {true, Min, Max}}; }
constexpr TSlot Hide(int32_t Min, int32_t Max) { return {nullptr, {true, Min, Max}}; }

// Slots S1, S2, ... in order; sliders left out keep their ranges and are hidden.
template <class... T>
constexpr TFilterLayout Sliders(T... Slots) {
  // Starts with null captions and unset ranges, which is what a slider that is left out keeps. The
  // fold below fills one slot per argument from left to right, so the argument order is the slider
  // order, and at most five may be passed.
  TFilterLayout layout;
  size_t i = 0;
  ((layout.Captions[i] = Slots.Caption, layout.Ranges[i] = Slots.Range, ++i), ...);
  return layout;
}
// The three hidden ranges [0, 100] that most one-slider filters set.
constexpr TSlot Hidden100 = Hide(0, 100);

// ---- the kinds some families choose from ----

enum class TMorphology : Byte { Open = 0, Close = 1, Erode = 2, Dilate = 3 };
enum class TOilPaint { Simplified, Layers1, Layers2 };
// The bitmap editor's own numbering of its edge finders.
enum class TEdgeFinder : Byte { Edges1 = 0, Edges2 = 1, Sobel = 2 };
// The drawing blends of ComboBox_Watercolor, in the bitmap editor's blend numbering.
enum class TWatercolorBlend : Byte { Boost = 8, Overlay = 1, Heat = 11, Freeze = 12 };
enum class TChannel { Red, Green, Blue };
// These numbers go to the library as they are, so they may not be renumbered to suit this file.
enum class TInvertChannels : int32_t { R = 1, G = 2, B = 3, RG = 4, RB = 5, GB = 6 };
// The position in this list is the byte handed to the bitmap editor's CopyChannel, so the order is
// part of that call.
enum class TCopyChannel : Byte { RtoG, RtoB, RtoGB, GtoR, GtoB, GtoRB, BtoR, BtoG, BtoRG };
// The order is the meaning of Mirror's slider: 0 is RightToLeft and 3 is TopToBottom.
enum class TMirror { RightToLeft, LeftToRight, BottomToTop, TopToBottom };
// Settings.Ripple is cast to this type, so the order has to match the values that setting holds.
enum class TRipple { Decreasing, Increasing, Random };
enum class TNoise { Color, Mono };
enum class TFrameStyle { Plain, ThreeD };
enum class TPixelShift { Plain, Bump };
// The number is passed to StyleEffect to choose the look, so a new style belongs at the end unless
// the editor is renumbered as well.
enum class TStyle : Byte { Flu, HiKey1, HiKey2, Mood1, Mood2, Glow, Radiance1, Radiance2, Radiance3, DarkEdgesFlu };

// ---- parameters and calls, family by family ----
// A family's struct names its parameters; its Layout declares the sliders they are read from, S1
// first, with their captions and ranges.

struct TMorphologyParams {
  static constexpr TFilterLayout Layout = Sliders(Show("- Filter Size +", 1, 30));
  TMorphology Kind;
  int32_t Radius;
};
// Expects a radius already scaled to the bitmap. The four morphology filters and the closing step
// of MedianPaint share it, and each of them applies the zoom itself.
void Morphology(const TFilterCall& f, const TMorphologyParams& p) {
  Ed().Morphology(&f.B, f.Inside, Byte(p.Kind), p.Radius);
}
template <TMorphology Kind>
void MorphologyFilter(const TFilterCall& f) {
  // The slider starts at 1, but a reduced preview can round that to 0, so the radius is held at 1
  // or more.
  Morphology(f, {.Kind = Kind, .Radius = Max1(f.Z * f.S1)});
}

struct TOilPaintParams {
  static constexpr TFilterLayout Layout = Sliders(Show("- Brush Size +", 1, 100), Show("- Max Density +", 0, 100),
                                                  Show("- Palette Simplification +", 0, 30));
  static constexpr TFilterLayout LayoutSimplified =
      Sliders(Show("- Brush Size +", 1, 100), Show("- Max Density +", 0, 100), Hide(0, 30));
  TOilPaint Kind;
  int32_t BrushSize;
  int32_t MaxDensity;
  int32_t Simplification;  // not read by the simplified paint
};
template <TOilPaint Kind>
void OilPaint(const TFilterCall& f) {
  // The density is shifted by 10, so the slider's 0 to 100 reaches the painter as 10 to 110. The
  // brush is in pixels and follows the zoom; density and simplification do not.
  const TOilPaintParams p{
      .Kind = Kind, .BrushSize = RoundI(f.Z * f.S1), .MaxDensity = f.S2 + 10, .Simplification = f.S3};
  switch (p.Kind) {
    case TOilPaint::Simplified:
      Ed().OilPaint(&f.B, f.Inside, p.BrushSize, p.MaxDensity);
      break;
    case TOilPaint::Layers1:
      Ed().OilPaint1(&f.B, f.Inside, p.BrushSize, p.MaxDensity, p.Simplification);
      break;
    case TOilPaint::Layers2:
      Ed().OilPaint2(&f.B, f.Inside, p.BrushSize, p.MaxDensity, p.Simplification);
      break;
  }
}

struct TUnsharpParams {
  // There is no Layout in this struct because it is filled in different ways: MedianPaint and
  // Cartoonize derive the values from other sliders, and UnsharpMask reads them from the dialog.
  int32_t MicroSharpen;
  int32_t Whites;
  int32_t Blacks;
  Byte Threshold;
  float Amount;
  double Radius;
};
void Unsharp(const TFilterCall& f, const TUnsharpParams& p) {
  const Byte mode = 0;  // the result written, not blended
  Ed().UnsharpMask(&f.B, f.Inside, p.MicroSharpen, p.Whites, p.Blacks, p.Threshold, mode, p.Amount, p.Radius);
}

// Oil Paint 3 and 4: a median of size K, for 4 a close of radius K / 2, then a sharpening by K.
template <bool Close>
void MedianPaint(const TFilterCall& f) {
  // Every later step is derived from this one size. With S1 = 16 at zoom 0.5, k is 8: a median of
  // 8, a closing radius of 4, a sharpening amount of 8 / 8 + 2 = 3 and a sharpening radius of 1.6.
  const double k = std::max(double(f.Z) * f.S1, 1.0);
  Ed().MedianFilter(&f.B, f.Inside, RoundI(k), 1);
  // All steps change f.B in place, so the order counts: the close works on the median's result,
  // and the sharpening then brings out the edges that both have left.
  if (Close) Morphology(f, {.Kind = TMorphology::Close, .Radius = RoundI(k / 2)});
  Unsharp(f,
          {.MicroSharpen = 80, .Whites = 0, .Blacks = 0, .Threshold = 0, .Amount = float(k / 8 + 2), .Radius = k / 5});
}

struct TTraceParams {
  static constexpr TFilterLayout Layout =
      Sliders(Show("- Amount +", 0, 100), Show("- Trace Size +", 0, 15), Show("- Sigma +", 1, 100),
              Show("- Low Value +", 1, 100), Show("- High Value +", 1, 100));
  int32_t Amount;
  double TraceSize;
  double Sigma;
  double Low;
  double High;
};
void Trace(const TFilterCall& f) {
  // Sigma 15 means 1.0 at full size and shrinks with the zoom. The low value is divided by 200 and
  // the high one by 100, so equal sliders give a low threshold at half the high one: 50 and 50
  // become 0.25 and 0.5.
  const TTraceParams p{
      .Amount = f.S1, .TraceSize = f.Z * f.S2, .Sigma = f.Z * f.S3 / 15.0, .Low = f.S4 / 200.0, .High = f.S5 / 100.0};
  Ed().Trace(&f.B, f.Inside, p.Amount, p.TraceSize, p.Sigma, p.Low, p.High);
}

struct TBoostParams {
  int32_t Mode;
  int32_t Intensity;
  // A share from 0 to 1. Filters that use the boost as a first step fix it at 0.5, which is also
  // where the RGB/CMY slider of Boost Colors starts.
  double Mix;
};
// Serves the Boost Colors filter with the dialog's values, and Cartoonize, Watercolor and Crayon
// as a preparation with a fixed mode.
void Boost(const TFilterCall& f, const TBoostParams& p) {
  Pix().BoostColors(f.B, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, p.Mode, p.Intensity, p.Mix);
}

struct TCartoonParams {
  static constexpr TFilterLayout Layout = Sliders(Show("- Ink +", 0, 100), Show("- Pen Size +", 1, 100),
                                                  Show("- Threshold +", 0, 100), Show("- Color Boost +", 0, 100));
  int32_t Ink;
  int32_t PenSize;
  int32_t Threshold;
  int32_t ColorBoost;
};
void Cartoonize(const TFilterCall& f) {
  const TCartoonParams p{.Ink = f.S1, .PenSize = f.S2, .Threshold = f.S3, .ColorBoost = f.S4};
  // The slider covers only the upper half of the intensity: 0 gives 50, 40 gives 70 and 100 gives
  // 100, so some boost is applied even at its lowest setting. It has to come first, since the mask
  // below draws its lines from the boosted colours.
  Boost(f, {.Mode = 9, .Intensity = RoundI(p.ColorBoost * 50 / 100.0 + 50), .Mix = 0.5});
  // Ink is the strength of the mask and pen size its radius: ink 100 gives 50, and pen size 20 at
  // full size gives 2 + 1.5 = 3.5. The 1.5 is not scaled, so the radius stays above zero in a
  // small preview. The threshold slider moves 0 to 100 up to 100 to 200.
  Unsharp(f, {.MicroSharpen = 60,
              .Whites = -50,
              .Blacks = 50,
              .Threshold = Byte(std::clamp(p.Threshold + 100, 0, 255)),
              .Amount = float(p.Ink / 2.0),
              .Radius = f.Z * p.PenSize / 10.0 + 1.5});
}

struct TSketchParams {
  // The fifth range is set, its row hidden.
  static constexpr TFilterLayout Layout =
      Sliders(Show("- Edge Size +", 0, 15), Show("- Brightness +", 0, 100), Show("- Shadows +", 0, 100),
              Show("- High Lights +", 0, 100), Hide(0, 100));
  double EdgeSize;
  int32_t Brightness;
  int32_t Shadows;
  int32_t Highlights;
  bool Colorize;
  TEdgeFinder Finder;
};
void PencilSketch(const TFilterCall& f) {
  // Colour and edge finder are fixed for this filter, and S5 is not read even though the layout
  // sets its range.
  const TSketchParams p{.EdgeSize = f.Z * f.S1,
                        .Brightness = f.S2,
                        .Shadows = f.S3,
                        .Highlights = f.S4,
                        .Colorize = false,
                        .Finder = TEdgeFinder::Sobel};
  Ed().PencilSketch(&f.B, f.Inside, p.EdgeSize, p.Brightness, p.Shadows, p.Highlights, Byte(p.Colorize),
                    Byte(p.Finder));
}

struct TWatercolorParams {
  static constexpr TFilterLayout Layout = Sliders(Show("- Edge Size +", 0, 15), Show("- Blur Amount +", 0, 100),
                                                  Show("- Blend Amount +", 0, 100), Show("- Color Boost +", 0, 100));
  int32_t EdgeSize;
  double Blur;
  TWatercolorBlend Blend;
  int32_t BlendAmount;
  int32_t ColorBoost;
};
void Watercolor(const TFilterCall& f) {
  // Translates the list position into the editor's blend number, so position 2 becomes Heat,
  // number 11. The order must follow the list box.
  static constexpr TWatercolorBlend blends[4] = {TWatercolorBlend::Boost, TWatercolorBlend::Overlay,
                                                 TWatercolorBlend::Heat, TWatercolorBlend::Freeze};
  // The clamp guards the index into the table: -1 takes the first blend and 9 the last. Blend
  // amount runs from 50 to 255 (slider 40 gives 82 + 50 = 132) and colour boost from 50 to 100.
  // Blur is the slider plus 1, so it is at least 1, and does not follow the zoom.
  const TWatercolorParams p{.EdgeSize = RoundI(f.Z * f.S1),
                            .Blur = double(f.S2 + 1),
                            .Blend = blends[std::clamp(f.Settings.Watercolor, 0, 3)],
                            .BlendAmount = RoundI(f.S3 / 100.0 * 205 + 50),
                            .ColorBoost = RoundI(f.S4 / 100.0 * 50) + 50};
  // Boosted before the effect, so that the watercolour is painted from the stronger colours.
  Boost(f, {.Mode = 0, .Intensity = p.ColorBoost, .Mix = 0.5});
  Ed().WaterColor(&f.B, f.Inside, p.EdgeSize, p.Blur, Byte(p.Blend), p.BlendAmount);
}

struct TCrayonParams {
  static constexpr TFilterLayout Layout =
      Sliders(Show("- Edge Size +", 0, 15), Show("- Painted Amount +", 0, 100), Show("- Brightness +", 0, 100),
              Show("- Shadows +", 0, 100), Show("- High Lights +", 0, 100));
  double EdgeSize;
  int32_t PaintedAmount;
  int32_t Brightness;
  int32_t Shadows;
  int32_t Highlights;
};
void Crayon(const TFilterCall& f) {
  const TCrayonParams p{
      .EdgeSize = f.Z * f.S1, .PaintedAmount = f.S2, .Brightness = f.S3, .Shadows = f.S4, .Highlights = f.S5};
  // The strength is fixed at 100 because the Crayon call already uses all five sliders.
  Boost(f, {.Mode = 0, .Intensity = 100, .Mix = 0.5});
  Ed().Crayon(&f.B, f.Inside, p.EdgeSize, p.PaintedAmount, p.Brightness, p.Shadows, p.Highlights);
}

void HalfTone(const TFilterCall& f) {
  const int32_t maxDotSize = RoundI(f.Z * f.S1);
  const bool smoothDots = true;
  Ed().HalfTone(&f.B, f.Inside, maxDotSize, smoothDots);
}

void Stipple(const TFilterCall& f) {
  // The slider begins at 0, so the floor is needed at full size too: 0 becomes a brush of 1.
  const int32_t brushSize = Max1(f.Z * f.S1), filter = 4, mode = 0;
  Ed().Stipple(&f.B, f.Inside, brushSize, filter, mode);
}

// ---- channels ----

template <TInvertChannels Kind>
void InvertChannels(const TFilterCall& f) {
  // The template argument picks the channels at compile time, which gives the table one plain
  // function pointer per filter and leaves nothing to read from the dialog.
  Pix().InvertChannels(f.B, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, int32_t(Kind));
}

template <TCopyChannel Kind>
void CopyChannel(const TFilterCall& f) {
  Ed().CopyChannel(&f.B, f.Inside, Byte(Kind));
}

template <TChannel Channel>
void ThresholdChannel(const TFilterCall& f) {
  const int32_t low = f.S1, high = f.S2;
  const TRect& r = f.Rect;
  // Each channel has a library routine of its own, hence a switch here, where the invert and copy
  // filters can pass a number instead.
  switch (Channel) {
    case TChannel::Red:
      Pix().ThresholdRed(f.B, r.Left, r.Top, r.Right, r.Bottom, low, high);
      break;
    case TChannel::Green:
      Pix().ThresholdGreen(f.B, r.Left, r.Top, r.Right, r.Bottom, low, high);
      break;
    case TChannel::Blue:
      Pix().ThresholdBlue(f.B, r.Left, r.Top, r.Right, r.Bottom, low, high);
      break;
  }
}

// ---- colour ----

void BoostColors(const TFilterCall& f) {
  // The middle of the second slider, 50, gives a mix of 0.5; its two ends, 0 and 1, are the RGB
  // and CMY sides named in the caption.
  Boost(f, {.Mode = f.Settings.FilterBlendMode, .Intensity = f.S1, .Mix = f.S2 / 100.0});
}

// Colorize - HLS is variant 0; Colorize - 1 to 6 are variants 1, 2, 3, 4, 6, 7 and 5.
template <int32_t Variant>
void Colorize(const TFilterCall& f) {
  const int32_t amount = f.S1;
  Pix().Colorize(f.B, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, Variant, amount, f.Settings.Color);
}

void ColorizeTint(const TFilterCall& f) {
  const int32_t amount = f.S1, spread = f.S2;  // the spread's slider is hidden and normally 0
  // The argument order differs from Colorize above: the colour comes first, then the spread, and
  // the amount last.
  Pix().ColorizeTint(f.B, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, f.Settings.Color, spread, amount);
}

void ColorTwisting(const TFilterCall& f) {
  // The library takes a vector, so the matrix from the settings is copied into one for this call.
  const std::vector<int32_t> matrix(f.Settings.Twist.begin(), f.Settings.Twist.end());
  Pix().ColorTwisting(f.B, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, matrix);
}

// Works on the bitmap as the caller has left it. The amount becomes a fraction of 255 and keeps
// its sign, so 100 turns into about 0.39 and -100 into about -0.39.
void Contrast(const TFilterCall& f, int32_t Amount) {
  const double brightness = 0, curvePower = 0.19;
  Ed().BrightnessContrastCurve(&f.B, f.Inside, brightness, Amount / 255.0, curvePower);
}

struct TDissolvenceParams {
  static constexpr TFilterLayout Layout =
      Sliders(Show("- Dissolvence +", 0, 100), Show("- Fade +", 0, 100), Show("- Contrast +", 0, 100));
  int32_t Dissolvence;
  int32_t Fade;
  int32_t Contrast;
};
void Dissolvence(const TFilterCall& f) {
  const TDissolvenceParams p{.Dissolvence = f.S1, .Fade = f.S2, .Contrast = f.S3};
  const TRect& r = f.Rect;
  // D is the picture that f.B dissolves into. It starts as a copy of f.B, so outside the rectangle
  // it holds the same pixels.
  TBitmap D;
  D.Assign(f.B);
  // Blend modes below 1 mean plain colour, so the rectangle is simply filled. The other modes lay
  // the colour over the copy at the full amount of 100, and the picture's detail takes part in the
  // target.
  if (f.Settings.ColorBlendMode < 1) {
    D.Canvas().Brush.Color = f.Settings.Color;
    D.Canvas().FillRect(r);
  } else {
    Pix().BlendColor(D, r.Left, r.Top, r.Right, r.Bottom, f.Settings.Color, 100, f.Settings.ColorBlendMode, false, 1);
  }
  Pix().Dissolvence(f.B, r.Left, r.Top, r.Right, r.Bottom, D, 0, 0, p.Dissolvence, p.Fade, 0);
  // Applied last, so the contrast also covers the dissolved colour. At 0 the pass over the bitmap
  // is skipped.
  if (p.Contrast >= 1) Contrast(f, p.Contrast);
}

void FilterSimulation(const TFilterCall& f) {
  const TFilterSettings& s = f.Settings;
  // The dialog's own colour is the starting value and stays in force for list item 0 and for any
  // index outside the table.
  TColor color = s.Color;
  // The bounds test protects the unchecked index on the next line. Item 1 reads row 0, whose
  // colour is 245, 237, 239; item 65 reads row 64, the last.
  if (s.FilterSim >= 1 && s.FilterSim <= FilterSIMCount) {
    const TFilterSIM& row = FilterSIMTable()[size_t(s.FilterSim - 1)];
    color = RGB(row.R, row.G, row.B);
  }
  const int32_t amount = f.S1;
  const TRect& r = f.Rect;
  Pix().FilterSimulation(f.B, r.Left, r.Top, r.Right, r.Bottom, color, amount);
  // Runs after the colour filter, so the filter changes how bright each colour turns out in grey,
  // as a coloured glass does on black-and-white film. The weights add up to 1, which keeps neutral
  // greys at their level.
  if (s.BlackWhite) Pix().GrayscaleWeighted(f.B, r.Left, r.Top, r.Right, r.Bottom, 0.3, 0.6, 0.1);
}

void ToneGrayscale(const TFilterCall& f) {
  Pix().ToneGrayscale(f.B, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom);
}

struct TSepiaParams {
  static constexpr TFilterLayout Layout =
      Sliders(Show("- Intensity +", 0, 100), Show("- Saturation Range +", -10, 10),
              Show("- Luminosity Range +", -10, 10), Show("- Tint +", -50, 50), Show("- Contrast +", -100, 100));
  int32_t Variant;
  int32_t Intensity;
  int32_t Saturation;
  int32_t Luminosity;
  int32_t Tint;  // a hue shift in degrees
  int32_t Contrast;
};
void SepiaStudio(const TFilterCall& f) {
  // A negative variant, which a list without a selection would give, becomes variant 0.
  const TSepiaParams p{.Variant = std::max(0, f.Settings.Sepia),
                       .Intensity = f.S1,
                       .Saturation = f.S2,
                       .Luminosity = f.S3,
                       .Tint = f.S4,
                       .Contrast = f.S5};
  Pix().SepiaStudio(f.B, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, p.Variant, p.Intensity, p.Saturation,
                    p.Luminosity);
  // Contrast and tint work in place on the finished sepia picture, contrast first. A slider at its
  // neutral 0 skips its pass, which saves the work and leaves the pixels exactly as the sepia step
  // made them.
  if (p.Contrast != 0) Contrast(f, p.Contrast);
  if (p.Tint != 0) Ed().HueSaturation(&f.B, f.Inside, 0, 0, p.Tint);
}

void ColorFilter(const TFilterCall& f) {
  // "No Preserve" model 0; "Preserve lum. 1" HSL lightness (2); "Preserve lum. 2 " luma (1).
  static constexpr int32_t models[3] = {0, 2, 1};
  // Clamped because it indexes the models table. Choice 1 passes true with model 2, choice 2
  // passes true with model 1, and choice 0 passes false.
  const int32_t preserve = std::clamp(f.Settings.PreserveLum, 0, 2);
  // Unlike Dissolvence, which fills the area itself for modes below 1, this raises a negative mode
  // to 0 and leaves mode 0 to the library.
  const int32_t amount = f.S1, mode = std::max(0, f.Settings.ColorBlendMode);
  Pix().BlendColor(f.B, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, f.Settings.Color, amount, mode,
                   preserve != 0, models[preserve]);
}

// ---- effects ----

void Mirror(const TFilterCall& f) {
  // On the whole bitmap; the slider "Type: " picks the direction.
  switch (TMirror(f.S1)) {
    // The slider value is cast straight to the direction, 0 being this case. A value outside 0 to
    // 3 matches no case and leaves the picture unchanged.
    case TMirror::RightToLeft:
      Pix().MirrorRightToLeft(f.B);
      break;
    case TMirror::LeftToRight:
      Pix().MirrorLeftToRight(f.B);
      break;
    case TMirror::BottomToTop:
      Pix().MirrorBottomToTop(f.B);
      break;
    case TMirror::TopToBottom:
      Pix().MirrorTopToBottom(f.B);
      break;
  }
}

// The centre of the zoom and radial blurs, in the bitmap's coordinates.
struct TCentre {
  int32_t X;
  int32_t Y;
};
// The sliders run to the size of the full preview picture, so the point must be scaled to the
// bitmap at hand: column 1200 at zoom 0.25 becomes 300. S1 is left for each blur's own use.
TCentre BlurCentre(const TFilterCall& f) { return {.X = RoundI(f.Z * f.S2), .Y = RoundI(f.Z * f.S3)}; }

void ZoomBlur(const TFilterCall& f) {
  const TCentre centre = BlurCentre(f);
  const double amount = f.S1 / 100.0;
  Ed().ImgSrcZoomBlur(&f.B, f.Inside, centre.X, centre.Y, amount);
}

void MotionBlur(const TFilterCall& f) {
  // The slider gives the direction in degrees and the editor is handed radians, so 90 becomes
  // about 1.57. The amount is passed on as it is.
  const double sigma = f.S1, angle = Radians(f.S2);
  Ed().ImgSrcMotionBlur(&f.B, f.Inside, sigma, angle);
}

void RadialBlur(const TFilterCall& f) {
  const TCentre centre = BlurCentre(f);
  // Here the first slider is an angle, not a strength: 180 degrees becomes pi.
  const double quality = 0.5, angle = Radians(f.S1);
  Ed().ImgSrcRadialBlur(&f.B, f.Inside, centre.X, centre.Y, quality, angle);
}

struct TGlassParams {
  static constexpr TFilterLayout Layout = Sliders(Show("- Intensity +", 1, 100), Show("- Scale +", 1, 20), Hide(1, 30));
  int32_t Intensity;
  int32_t Scale;
};
void Glass(const TFilterCall& f, const TGlassParams& p) {
  Pix().Glass(f.B, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, p.Intensity, p.Scale);
}
TGlassParams GlassParams(const TFilterCall& f) {
  // Read by both Glass and Plasma, so their first two sliders have to mean the same. The scale
  // follows the zoom with a floor of 1: 20 at zoom 0.25 gives 5, and 1 at zoom 0.25 stays 1.
  return {.Intensity = f.S1, .Scale = Max1(std::max(double(f.Z) * f.S2, 1.0))};
}
void GlassFilter(const TFilterCall& f) { Glass(f, GlassParams(f)); }
void Plasma(const TFilterCall& f) {
  // The 0.2 keeps the radius above zero at the slider's lowest values: 10 gives 1.2 at full size.
  // The smoothing goes first so that the glass step displaces an already softened picture.
  const double smoothRadius = f.Z * (f.S3 / 10.0 + 0.2);
  Pix().GaussianBlur(f.B, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, smoothRadius);
  Glass(f, GlassParams(f));
}

void Ripple(const TFilterCall& f) {
  const TRipple kind = TRipple(f.Settings.Ripple);
  // The slider's 0 to 100 becomes 0 to 10 at full size and less in a reduced preview.
  const int32_t amount = RoundI(f.Z * f.S1 / 10.0);
  const TRect& r = f.Rect;
  // Any kind other than Random goes to the shifting ripple, and there any kind other than
  // Increasing counts as Decreasing, so an unexpected setting still produces a ripple.
  if (kind == TRipple::Random)
    Pix().RippleRandom(f.B, r.Left, r.Top, r.Right, r.Bottom, amount);
  else
    Pix().RippleShift(f.B, amount, r.Left, r.Top, r.Right, r.Bottom, kind == TRipple::Increasing ? 1 : 0);
}

void Spray(const TFilterCall& f) {
  // Integer division gives steps of ten: 0 to 9 mean radius 0, 57 means 5 and 100 means 10.
  const int32_t radius = f.S1 / 10;
  Pix().Spray(f.B, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, radius);
}

void Mosaic(const TFilterCall& f) {
  const int32_t blockSize = RoundI(f.Z * f.S1);
  Pix().Mosaic(f.B, blockSize, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom);
}

struct TPixelShiftParams {
  static constexpr TFilterLayout LayoutPlain =
      Sliders(Show("- X shift +", -20, 20), Show("- Y shift +", -20, 20), Hidden100);
  static constexpr TFilterLayout LayoutBump =
      Sliders(Show("- X shift +", -20, 20), Show("- Y shift +", -20, 20), Show("- Intensity +", 0, 100));
  TPixelShift Kind;
  int32_t Mode;
  int32_t DX;
  int32_t DY;
  double Relief;
};
// One library routine does both filters; its first argument tells whether the shift also makes a
// relief. The callers decide how the shift is scaled.
void PixelShift(const TFilterCall& f, const TPixelShiftParams& p) {
  Pix().BumpingPixelShift(p.Kind == TPixelShift::Bump, p.Mode, p.DX, p.DY, f.B, f.Rect.Left, f.Rect.Top, f.Rect.Right,
                          f.Rect.Bottom, p.Relief);
}
void PixelShiftFilter(const TFilterCall& f) {
  // The shift is not scaled by the zoom.
  PixelShift(f, {.Kind = TPixelShift::Plain,
                 .Mode = std::max(0, f.Settings.FilterBlendMode),
                 .DX = f.S1,
                 .DY = f.S2,
                 .Relief = 0});
}
// Here the shift does follow the zoom, in contrast to PixelShiftFilter. The intensity is divided
// by 30, so 60 gives a relief of 2 and 100 about 3.33. A negative blend mode becomes 0.
void Bumping(const TFilterCall& f) {
  PixelShift(f, {.Kind = TPixelShift::Bump,
                 .Mode = std::max(0, f.Settings.FilterBlendMode),
                 .DX = RoundI(f.Z * f.S1),
                 .DY = RoundI(f.Z * f.S2),
                 .Relief = f.S3 / 30.0});
}

// ---- gradient ----

void GradientApply(const TFilterCall& f) {
  // The gradient is laid out on GradientFrame from the context, while f.Rect is the area being
  // drawn, so a partial run can still show its part of the whole gradient. Without a gradient the
  // bitmap stays as it is.
  if (G_Gradient) G_Gradient->DrawOnBitmap(f.B, f.Rect, f.Context.GradientFrame, 0, 1);
}

void GradientColorize(const TFilterCall& f) {
  // The slider is an intensity but the library takes a transparency, hence the complement: 70
  // becomes 30.
  const int32_t transparency = 100 - f.S1;
  if (G_Gradient)
    Pix().GradientMap(f.B, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, G_Gradient->BlendMode(), transparency,
                      G_Gradient->Table);
}

// ---- edges ----

struct TFindEdgesParams {
  static constexpr TFilterLayout Layout = Sliders(Show("- Edge Size +", 0, 15), Show("- Detail +", 0, 10));
  static constexpr TFilterLayout LayoutSobel = Sliders(Show("- Edge Size +", 0, 15), Hide(0, 10));
  TEdgeFinder Finder;
  double EdgeSize;
  int32_t Detail;  // not read by Sobel
};
template <TEdgeFinder Finder>
void FindEdges(const TFilterCall& f) {
  // Edge size is in pixels and follows the zoom; detail does not.
  const TFindEdgesParams p{.Finder = Finder, .EdgeSize = f.Z * f.S1, .Detail = f.S2};
  switch (p.Finder) {
    case TEdgeFinder::Edges1:
      Ed().FindEdges1(&f.B, f.Inside, p.EdgeSize, p.Detail);
      break;
    case TEdgeFinder::Edges2:
      Ed().FindEdges2(&f.B, f.Inside, p.EdgeSize, p.Detail);
      break;
    case TEdgeFinder::Sobel:
      Ed().FindEdgesSobel(&f.B, f.Inside, p.EdgeSize);
      break;
  }
}

struct TCannyParams {
  static constexpr TFilterLayout Layout = Sliders(Show("- Edge Size +", 0, 15), Show("- Sigma +", 1, 100),
                                                  Show("- Low Value +", 1, 100), Show("- High Value +", 1, 100));
  double EdgeSize;
  double Sigma;
  double Low;
  double High;
};
void FindEdgesCanny(const TFilterCall& f) {
  // Uses the same scaling as Trace, with the sliders one place earlier because there is no amount:
  // sigma 30 gives 2.0 at full size, low 50 gives 0.25 and high 50 gives 0.5.
  const TCannyParams p{.EdgeSize = f.Z * f.S1, .Sigma = f.Z * f.S2 / 15.0, .Low = f.S3 / 200.0, .High = f.S4 / 100.0};
  Ed().FindEdgesCanny(&f.B, f.Inside, p.EdgeSize, p.Sigma, p.Low, p.High);
}

void Threshold(const TFilterCall& f) {
  const int32_t level = f.S1;  // levels up to it become 0, the others 255
  // The routine takes a lower and an upper level; passing the same one twice makes a single cut.
  Ed().Threshold(&f.B, f.Inside, level, level);
}

void Convolution(const TFilterCall& f) {
  Tbitmapeditor::TbeKernel5x5 kernel{};
  int32_t divisor = f.S1;
  std::vector<int32_t> values(f.Settings.Kernel.begin(), f.Settings.Kernel.end());
  // The divisor follows the kernel's weights as the last value, because MakeConvolutionKernel
  // takes both in a single list.
  values.push_back(f.S1);
  Tbitmapeditor::MakeConvolutionKernel(kernel, divisor, values);
  // Convolve gets the divisor straight from the slider, whose range starts at 1, and not from the
  // local variable.
  Ed().Convolve(&f.B, f.Inside, f.S1, kernel);
}

// Loops over bytes in threes that GCC's -O2 leaves scalar: with AVX2, where the processor has it,
// they take vectors of 32 bytes (the same bytes: integer steps only).
#if defined(__x86_64__) && defined(__clang__)
#define KG_BYTE_LOOPS __attribute__((target("avx2")))
#elif defined(__x86_64__)
// GCC gets a higher optimisation level for these functions alone. A function marked this way may
// run only on a processor with AVX2, which is why its callers ask ByteLoopsWide first.
#define KG_BYTE_LOOPS __attribute__((target("avx2"), optimize("O3")))
#endif

// The embossed grey levels of Count pixels P, each the mean of its three embossed bytes: each
// byte is half the way between the pixel's and the inverse of its neighbour's, N.
inline __attribute__((always_inline)) void EmbossRunBody(const uint8_t* p, const uint8_t* n, uint8_t* out,
                                                         int32_t count) {
  // The body is forced inline so that it is compiled anew with the options of each function
  // calling it; a normal call would run one shared version and lose the wide instructions.
  for (int32_t x = 0; x < count; ++x, p += 3, n += 3) {
    int32_t sum = 0;
    // A pixel byte of 100 beside a neighbour of 60 gives (195 + 100) >> 1 = 147. Equal bytes give
    // 127, so flat areas turn mid-grey. The sum lies between 0 and 510, so the halved value fits a
    // byte.
    for (int k = 0; k < 3; ++k) sum += ((255 - n[k]) + p[k]) >> 1;
    out[x] = uint8_t(sum / 3);
  }
}

// The three equal bytes of Count grey levels.
inline __attribute__((always_inline)) void GreyBytesBody(const uint8_t* level, uint8_t* p, int32_t count) {
  // Reads one byte and writes three for each pixel, so the colour row must hold three times count
  // bytes.
  for (int32_t x = 0; x < count; ++x, p += 3) p[0] = p[1] = p[2] = level[x];
}

// The plain versions, built for any processor. They give the same bytes as the wide ones, so which
// of the two runs affects speed alone.
void EmbossRun(const uint8_t* p, const uint8_t* n, uint8_t* out, int32_t count) { EmbossRunBody(p, n, out, count); }
void GreyBytes(const uint8_t* level, uint8_t* p, int32_t count) { GreyBytesBody(level, p, count); }
#if defined(KG_BYTE_LOOPS)
// The same body under the AVX2 attribute. Call it only through the choice made with ByteLoopsWide:
// on a processor without AVX2 it would stop at an illegal instruction.
KG_BYTE_LOOPS void EmbossRunWide(const uint8_t* p, const uint8_t* n, uint8_t* out, int32_t count) {
  EmbossRunBody(p, n, out, count);
}
KG_BYTE_LOOPS void GreyBytesWide(const uint8_t* level, uint8_t* p, int32_t count) { GreyBytesBody(level, p, count); }
#undef KG_BYTE_LOOPS
// Asked at run time, because the program may be built on one machine and run on another.
bool ByteLoopsWide() { return VectorLevel_AtLeast(TVectorLevel::Avx2); }
#else
// Without the attribute there are no wide versions. The constant false and the two names below let
// the code that chooses between them compile unchanged.
constexpr bool ByteLoopsWide() { return false; }
#define EmbossRunWide EmbossRun
#define GreyBytesWide GreyBytes
#endif

// The embossed picture's grey level of each pixel of the span: its neighbour lies DX, DY away, or
// is itself where that falls outside the span (the row and the column each on its own).
void EmbossLevels(TBitmap& b, const TRect& s, int32_t dx, int32_t dy, TBitmap& levels) {
  // The row is split into three runs so that the inner loop needs no test per pixel. For a span
  // from 0 to 10 and dx = 3, from is 0 and to is 7: columns 0 to 6 look at 3 to 9, and 7 to 9 at
  // their own column. With dx = -3 the middle run is 3 to 9. A shift wider than the span leaves it
  // empty.
  const int32_t w = s.Right - s.Left;
  // The pixels whose neighbour's column lies inside the span.
  const int32_t from = std::clamp(s.Left - dx, s.Left, s.Right), to = std::clamp(s.Right - dx, from, s.Right);
  const auto run = ByteLoopsWide() ? &EmbossRunWide : &EmbossRun;
  // Bottom is exclusive while the row loop includes its last row, hence the minus 1. The bands
  // only read b, and each writes its own rows of levels, so they can run side by side.
  BE_ParallelRows(s.Top, s.Bottom - 1, int64_t(w) * 4, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      // Rows outside the span fall back to the pixel's own row, while the column may still shift,
      // so at the top and bottom edges the relief is purely horizontal.
      const int32_t ny = (y + dy >= s.Top && y + dy < s.Bottom) ? y + dy : y;
      const uint8_t* row = b.ScanLine(y);
      const uint8_t* near = b.ScanLine(ny);
      // The levels picture covers just the span, so its row 0 is the picture's row s.Top and its
      // column 0 is s.Left.
      uint8_t* out = levels.ScanLine(y - s.Top);
      // Pixels left of the middle run, when dx is negative: their neighbour keeps the column and
      // takes only the row shift.
      run(row + size_t(s.Left) * 3, near + size_t(s.Left) * 3, out, from - s.Left);
      // The one run with the column shift. The test matters: when the middle is empty, from + dx
      // can lie outside the row, and no pointer may be formed from it.
      if (to > from) run(row + size_t(from) * 3, near + size_t(from + dx) * 3, out + (from - s.Left), to - from);
      // Pixels right of the middle run, when dx is positive, again with their own column. Where
      // the middle is empty, this and the first run still cover the whole width between them.
      run(row + size_t(to) * 3, near + size_t(to) * 3, out + (to - s.Left), s.Right - to);
    }
  });
}

// The picture turns grey before the bilateral, so the bilateral runs on one level a pixel and
// the three equal bytes are written once at the end: no embossed colour copy, no grey pass over
// it and no colour picture for the engine to copy and find grey again.
void EmbossGray(const TFilterCall& f) {
  const int32_t dx = RoundI(f.Z * f.S1), dy = RoundI(f.Z * f.S2);
  const TRect& r = f.Rect;
  // The smoothing grows with the shift: dx = 3 and dy = -2 give a size of 6. The added 1 keeps the
  // size valid when both shifts are 0.
  const int32_t filterSize = std::abs(dx) + std::abs(dy) + 1, gauss = 0;
  const double sigma = 50;
  // The fast path below reads and writes three bytes a pixel directly and ignores the canvas, so
  // it may stand in only for a 24-bit picture with the plain copy mode. Anything else takes the
  // three library steps, in the order emboss, grey, smooth.
  if (f.B.PixelFormat() != pf24bit || f.B.Canvas().CopyMode != cmSrcCopy) {
    Pix().Emboss(f.B, dx, dy, r.Left, r.Top, r.Right, r.Bottom);
    Pix().GrayscaleAverage(f.B, r.Left, r.Top, r.Right, r.Bottom);
    Ed().BilateralFilter(&f.B, f.Inside, filterSize, gauss, sigma);
    return;
  }
  // The rectangle within the picture, as the pixel effects clip it.
  const TRect s{std::max(0, r.Left), std::max(0, r.Top), std::min(r.Right, f.B.Width()),
                std::min(r.Bottom, f.B.Height())};
  // A rectangle wholly outside the picture is empty after clipping, and there is nothing to do.
  if (s.Right <= s.Left || s.Bottom <= s.Top) return;
  const int32_t w = s.Right - s.Left;
  // Holds one byte per pixel of the clipped rectangle, so its coordinates start at 0 and not at
  // s.Left and s.Top.
  TBitmap levels;
  levels.SetPixelFormat(pf8bit);
  levels.Canvas().Brush.Color = clBlack;  // no fill pass: every byte is written
  levels.SetSize(w, s.Bottom - s.Top);
  // Kept apart from the writing at the end: the levels are worked out from neighbouring pixels of
  // f.B, and overwriting rows on the way would feed grey results into pixels still to be done.
  EmbossLevels(f.B, s, dx, dy, levels);
  Ed().BilateralFilter(&levels, BE_WholeRect(levels), filterSize, gauss, sigma);
  const auto grey = ByteLoopsWide() ? &GreyBytesWide : &GreyBytes;
  // f.B is written only now, when no step reads it any more. Each band fills its own rows, and
  // pixels outside the clipped rectangle are not touched.
  BE_ParallelRows(s.Top, s.Bottom - 1, int64_t(w) * 4, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) grey(levels.ScanLine(y - s.Top), f.B.ScanLine(y) + size_t(s.Left) * 3, w);
  });
}

void Neighbour(const TFilterCall& f) {
  const int32_t mode = 2, amount = f.S1;
  Pix().NeighbourFilter(mode, f.B, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, amount);
}

// ---- layout ----

// The current texture, resampled by Z for a reduced preview.
void PreparedTexture(TBitmap& T, bool Invert, bool Colourise, float Z) {
  Textures_PrepareFillTexture(T, Invert, Colourise);
  // At full size the texture is used as prepared. An empty one is returned empty, and the callers
  // test for that. The resampling below keeps at least 1 x 1, since a texture of 10 pixels at zoom
  // 0.02 would round to nothing.
  if (Z == 1 || T.Empty()) return;
  // A processor of its own: the effect may run aside from the GUI thread.
  TImageEnProc(&T).Resample(std::max(1, RoundI(Z * T.Width())), std::max(1, RoundI(Z * T.Height())), rfLanczos3);
}

void Buttonize(const TFilterCall& f) {
  // Over the whole bitmap.
  const int32_t size = RoundI(f.Z * f.S1), light = f.Settings.ButtonizeLight;
  Pix().Buttonize(f.B, 0, 0, f.B.Width(), f.B.Height(), size, light, f.Settings.Color);
}

struct TFrameParams {
  static constexpr TFilterLayout Layout =
      Sliders(Show("- Texture amount +", 0, 100), Show("- Horiz. borders +", 0, RangeHalfWidth),
              Show("- Vert. borders +", 0, RangeHalfHeight));
  TFrameStyle Style;
  double TextureWeight;
  int32_t Width;   // "- Horiz. borders +"
  int32_t Height;  // "- Vert. borders +"
  int32_t Mode;
  bool LightTopLeft;
};
template <TFrameStyle Style>
void Frame(const TFilterCall& f) {
  // The texture slider is turned round: 30 gives a weight of 0.7 and 100 gives 0. The borders are
  // in pixels and follow the zoom. The light's side is passed on for the 3D style alone; the plain
  // frame gets false whatever the setting holds.
  const TFrameParams p{.Style = Style,
                       .TextureWeight = 1 - f.S1 / 100.0,
                       .Width = RoundI(f.Z * f.S2),
                       .Height = RoundI(f.Z * f.S3),
                       .Mode = std::max(0, f.Settings.ColorBlendMode),
                       .LightTopLeft = Style == TFrameStyle::ThreeD && f.Settings.FrameLight == 1};
  TBitmap T;
  // The frame ignores the inverted and coloured switches that the two texture filters take from
  // G_TexturesShell.
  PreparedTexture(T, false, false, f.Z);
  TBitmap D(f.B.Width(), f.B.Height(), pf24bit);
  // D has the size of the picture so that the tiled texture lines up with it pixel by pixel.
  // Without a texture the tiling is left out and D is passed on as created.
  if (!T.Empty()) Pix().TileTexture(D, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, T);
  Pix().Frame(f.B, f.Settings.Color, p.Width, p.Height, D, p.TextureWeight, p.Mode, p.Style == TFrameStyle::ThreeD,
              p.LightTopLeft);
}

void Tiles(const TFilterCall& f) {
  const int32_t tiles = f.S1;
  // The gap shrinks as the tiles grow in number. With 20 tiles, spacing 100 and a work area of 800
  // at full size, it is 100 / 400 x 800 = 200, divided by 20 / 7 + 1 = 3, which rounds to 67. The
  // division by 7 is in integers, and the added 1 prevents a division by zero below seven tiles.
  const int32_t spacing = RoundI(f.Z * f.S2 / 400.0 * f.Context.WorkAreaSize / (tiles / 7 + 1));
  // The tiles are drawn into f.B from this copy, so one already drawn does not become the source
  // of the next.
  TBitmap source;
  source.Assign(f.B);
  Pix().Tiles(f.B, source, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, tiles, spacing, f.Settings.Colored,
              f.Context.TilesColors);
}

// ---- detail and noise ----

void AdaptiveSharpen(const TFilterCall& f) {
  // The first slider counts double, so its 0 to 100 becomes 0 to 200.
  const int32_t base = 2 * f.S1, contours = f.S2;
  Pix().AdaptiveSharpen(f.B, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, base, contours);
}

void UnsharpMask(const TFilterCall& f) {
  const TFilterSettings& s = f.Settings;
  // The sliders stand in the opposite order to the fields: S1 is blacks and S2 is whites. Amount,
  // radius and micro sharpening have settings of their own, and of these only the radius, a size
  // in pixels, follows the zoom. The clamp keeps the cast to a byte from wrapping.
  Unsharp(f, {.MicroSharpen = s.USMEqualize,
              .Whites = f.S2,
              .Blacks = f.S1,
              .Threshold = Byte(std::clamp(f.S3, 0, 255)),
              .Amount = float(s.USMAmount),
              .Radius = f.Z * s.USMRadius});
}

void ContrastMask(const TFilterCall& f) {
  const double sigma = f.Z * f.S1;
  const int32_t blendMode = 0;
  Ed().ContrastMask(&f.B, f.Inside, sigma, blendMode);
}

void Despeckle(const TFilterCall& f) { Ed().MedianFilter(&f.B, f.Inside, Max1(f.Z * f.S1), 1); }

void MicroSoftness(const TFilterCall& f) {
  Pix().MicroSoftness(f.B, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, f.S1);
}

void GaussianBlur(const TFilterCall& f) {
  const double radius = f.Z * f.S1;
  Pix().GaussianBlur(f.B, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, radius);
}

void DustScratches(const TFilterCall& f) {
  // Both the size and its floor of 1 are in pixels of the bitmap at hand; the threshold is passed
  // as the slider gives it, and the amount becomes a share from 0 to 1.
  const int32_t filterSize = Max1(f.Z * f.S1), threshold = f.S2;
  const double amount = f.S3 / 100.0;
  Ed().ImgSrcDustScratches(&f.B, f.Inside, filterSize, threshold, amount);
}

struct TBilateralParams {
  static constexpr TFilterLayout Layout = Sliders(Show("- Filter Size +", 1, 50), Show("- Sigma +", 1, 100));
  static constexpr TFilterLayout LayoutSelective =
      Sliders(Show("- Filter Size +", 1, 50), Show("- Sigma +", 1, 100), Show("- Selective Radius +", 0, 100));
  int32_t FilterSize;
  int32_t FilterType;  // ComboBox_Bilateral_FilterType: Gauss, Linear, Cosine, Const
  double Sigma;
  int32_t Selectivity;  // Selective Bilateral only
};
TBilateralParams BilateralParams(const TFilterCall& f) {
  // Both bilateral filters read their values here. The filter size is in pixels and follows the
  // zoom, while sigma stays as set. Selectivity is filled in each time, but the plain filter does
  // not pass it on.
  return {.FilterSize = Max1(f.Z * f.S1),
          .FilterType = f.Settings.BilateralType,
          .Sigma = double(f.S2),
          .Selectivity = f.S3};
}
void Bilateral(const TFilterCall& f) {
  const TBilateralParams p = BilateralParams(f);
  Ed().BilateralFilter(&f.B, f.Inside, p.FilterSize, p.FilterType, p.Sigma);
}
void SelectiveBilateral(const TFilterCall& f) {
  const TBilateralParams p = BilateralParams(f);
  // The arguments come in nearly the reverse order of BilateralFilter: selectivity, sigma, type,
  // size. Several are integers, so the compiler would not notice two of them swapped.
  Ed().SelectiveBilateral(&f.B, f.Inside, p.Selectivity, p.Sigma, p.FilterType, p.FilterSize);
}

// ---- style ----

struct TSplitlightParams {
  static constexpr TFilterLayout Layout =
      Sliders(Show("- Amount +", 0, 100), Show("- Build Up +", 1, 5), Show("- Harshness +", 0, 100),
              Show("- Radius +", 0, 100), Show("- Range Min +", 0, 220));
  int32_t Amount;
  int32_t BuildUp;
  int32_t Harshness;
  int32_t Radius;
  Byte RangeMin;
};
void Splitlight(const TFilterCall& f) {
  // The slider ends at 220, but the value is still clamped to 0 to 255, because a number outside
  // that range would wrap in the cast to a byte.
  const TSplitlightParams p{
      .Amount = f.S1, .BuildUp = f.S2, .Harshness = f.S3, .Radius = f.S4, .RangeMin = Byte(std::clamp(f.S5, 0, 255))};
  const int32_t opacity = 100;
  Ed().Splitlight(&f.B, f.Inside, p.Amount, p.BuildUp, p.Harshness, opacity, p.Radius, p.RangeMin);
}

void AddNoise(const TFilterCall& f) {
  // Maps the slider's 0 to 100 to a range of 0 to 250, which nearly spans the 256 levels of a
  // byte.
  const int32_t range = RoundI(f.S1 * 2.5);
  const TRect& r = f.Rect;
  // Every setting other than Mono gives colour noise, so an unexpected value still has an effect.
  if (TNoise(f.Settings.Noise) == TNoise::Mono)
    Pix().AddMonoNoise(f.B, r.Left, r.Top, r.Right, r.Bottom, range);
  else
    Pix().AddColorNoise(f.B, r.Left, r.Top, r.Right, r.Bottom, range);
}

void ColoredPrint(const TFilterCall& f) {
  Pix().ColoredPrint(f.B, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, f.S1);
}

void NegativeVariations(const TFilterCall& f) {
  const int32_t amount = 255;
  Ed().NegativeVariations(&f.B, f.Inside, f.Settings.Color, amount);
}

struct TStyleParams {
  static constexpr TFilterLayout Layout =
      Sliders(Show("- Amount Boost +", 0, 100), Show("- Blur Radius +", 1, 100), Show("- Contrast Amount +", -100, 100),
              Show("- Saturation Amount +", -100, 100));
  TStyle Style;
  int32_t AmountBoost;
  double BlurRadius;
  int32_t Contrast;
  int32_t Saturation;
};
template <TStyle Style>
void StyleLook(const TFilterCall& f) {
  // The blur radius is a size in pixels and follows the zoom; the other amounts do not. All styles
  // share this layout and this call and differ only in the number passed last.
  const TStyleParams p{
      .Style = Style, .AmountBoost = f.S1, .BlurRadius = f.Z * f.S2, .Contrast = f.S3, .Saturation = f.S4};
  Ed().StyleEffect(&f.B, f.Inside, p.AmountBoost, p.BlurRadius, p.Contrast, p.Saturation, Byte(p.Style));
}

void TextureApply(const TFilterCall& f) {
  TBitmap T;
  // Inverting and colouring are read from G_TexturesShell without a null test, so the shell must
  // exist before a texture filter runs.
  PreparedTexture(T, G_TexturesShell->Inverted, G_TexturesShell->Colored, f.Z);
  const int32_t amount = f.S1;
  // With no texture the picture is left unchanged.
  if (!T.Empty()) Pix().BlendTexture(Byte(G_TexturesShell->BlendMode), f.B, f.Rect, amount, T);
}

void PaperCanvas(const TFilterCall& f) {
  TBitmap T;
  PreparedTexture(T, G_TexturesShell->Inverted, G_TexturesShell->Colored, f.Z);
  if (T.Empty()) return;
  const int32_t amount = f.S1;
  // The sliders shift the paper by a part of its own size: 10 on a texture 300 wide gives 300 x 10
  // / 150 = 20 pixels. The texture has already been resampled by the zoom, so no further factor
  // belongs here.
  const int32_t dx = RoundI(T.Width() * f.S2 / 150.0), dy = RoundI(T.Height() * f.S3 / 150.0);
  Pix().PaperCanvas(f.B, T, amount, f.Rect.Left, f.Rect.Top, f.Rect.Right, f.Rect.Bottom, dx, dy);
}

// ---- the table ----

using O = TFilterOption;
using G = TFilterGroup;

// The single list behind the tree, the layouts and the runs. A row gives id, group, name, layout,
// options, function and, where it differs from the default, the reach. Ids must be unique, as the
// lookup stops at the first match, and the row order is what the user sees within a category.
const std::vector<TFilterOperation>& Table() {
  static const std::vector<TFilterOperation> table = [] {
    // Colour group with its options strip.
    const O colorStrip = O::ColorGroup | O::ColorStrip;
    // For effects that work on the full bitmap and pay no heed to the rectangle's edges as a
    // limit; FilterReach reports it to callers.
    const TFilterReach whole = TFilterReach::WholeBitmap;
    // The two hidden slots still set the ranges of S2 and S3 to 0 to 100, whereas intensity30
    // below leaves the other sliders' ranges as an earlier filter set them.
    const TFilterLayout intensity = Sliders(Show("- Intensity +", 0, 100), Hidden100, Hidden100);
    const TFilterLayout intensity30 = Sliders(Show("- Intensity +", 1, 30));
    const TFilterLayout threshold = Sliders(Show("- Min +", 0, 255), Show("- Max +", 0, 255));
    // The upper bounds are markers, not pixel counts: ResolveFilterRangeBound turns them into the
    // width and height of the preview picture.
    const TFilterLayout blurCentre = Sliders(Show("- Amount +", 0, 100), Show("- Center X +", 0, RangePreviewWidth),
                                             Show("- Center Y +", 0, RangePreviewHeight));
    const TFilterLayout none{};
    // Not const, because the starting positions are added on the next line. They put the second
    // slider at 50, the balance between RGB and CMY.
    TFilterLayout boost = Sliders(Show("- Intensity +", 0, 100), Show("<<<  RGB     CMY  >>>", 0, 100), Hidden100);
    boost.Positions = std::array<int32_t, 3>{0, 50, 0};

    // Names starting with a blank and repeated names are allowed, since filters are found by id. A
    // row with a null function shows its sliders but makes RunFilterEffect return without an
    // effect.
    return std::vector<TFilterOperation>{
        // Artistic
        {2003, G::Artistic, "Close", TMorphologyParams::Layout, O::None, &MorphologyFilter<TMorphology::Close>},
        {2004, G::Artistic, "Open", TMorphologyParams::Layout, O::None, &MorphologyFilter<TMorphology::Open>},
        {2001, G::Artistic, "Erode", TMorphologyParams::Layout, O::None, &MorphologyFilter<TMorphology::Erode>},
        {2002, G::Artistic, "Dilate", TMorphologyParams::Layout, O::None, &MorphologyFilter<TMorphology::Dilate>},
        {2005, G::Artistic, "Oil Paint Simplified", TOilPaintParams::LayoutSimplified, O::None,
         &OilPaint<TOilPaint::Simplified>},
        {2006, G::Artistic, "Oil Paint 1", TOilPaintParams::Layout, O::None, &OilPaint<TOilPaint::Layers1>},
        {2007, G::Artistic, "Oil Paint 2", TOilPaintParams::Layout, O::None, &OilPaint<TOilPaint::Layers2>},
        {2008, G::Artistic, "Oil Paint 3", intensity30, O::None, &MedianPaint<false>},
        {2009, G::Artistic, "Oil Paint 4", intensity30, O::None, &MedianPaint<true>},
        {2010, G::Artistic, "Trace", TTraceParams::Layout, O::None, &Trace},
        {2017, G::Artistic, "Pencil Sketch", TSketchParams::Layout, O::None, &PencilSketch},
        {2011, G::Artistic, "Cartoonize", TCartoonParams::Layout, O::None, &Cartoonize},
        {2019, G::Artistic, "Crayon", TCrayonParams::Layout, O::None, &Crayon},
        {2018, G::Artistic, "WaterColor", TWatercolorParams::Layout, O::Watercolor, &Watercolor},
        {2021, G::Artistic, "HalfTone", Sliders(Show("- Dot Size +", 0, 50)), O::None, &HalfTone},
        // Channels
        {3001, G::Channels, "Invert R Channel", none, O::None, &InvertChannels<TInvertChannels::R>},
        {3002, G::Channels, "Invert G Channel", none, O::None, &InvertChannels<TInvertChannels::G>},
        {3003, G::Channels, "Invert B Channel", none, O::None, &InvertChannels<TInvertChannels::B>},
        {3004, G::Channels, "Invert R&G Channels", none, O::None, &InvertChannels<TInvertChannels::RG>},
        {3006, G::Channels, "Invert G&B Channels", none, O::None, &InvertChannels<TInvertChannels::GB>},
        {3005, G::Channels, "Invert R&B Channels", none, O::None, &InvertChannels<TInvertChannels::RB>},
        {3007, G::Channels, "Copy R Channel to G", none, O::None, &CopyChannel<TCopyChannel::RtoG>},
        {3008, G::Channels, "Copy R Channel to B", none, O::None, &CopyChannel<TCopyChannel::RtoB>},
        {3009, G::Channels, "Copy R Channel to G,B", none, O::None, &CopyChannel<TCopyChannel::RtoGB>},
        {3010, G::Channels, "Copy G Channel to R", none, O::None, &CopyChannel<TCopyChannel::GtoR>},
        {3011, G::Channels, "Copy G Channel to B", none, O::None, &CopyChannel<TCopyChannel::GtoB>},
        {3012, G::Channels, "Copy G Channel to R,B", none, O::None, &CopyChannel<TCopyChannel::GtoRB>},
        {3013, G::Channels, "Copy B Channel to R", none, O::None, &CopyChannel<TCopyChannel::BtoR>},
        {3014, G::Channels, "Copy B Channel to G", none, O::None, &CopyChannel<TCopyChannel::BtoG>},
        {3015, G::Channels, "Copy B Channel to R,G", none, O::None, &CopyChannel<TCopyChannel::BtoRG>},
        {3016, G::Channels, "Threshold RED", threshold, O::ThresholdOrder, &ThresholdChannel<TChannel::Red>},
        {3017, G::Channels, "Threshold GREEN", threshold, O::ThresholdOrder, &ThresholdChannel<TChannel::Green>},
        {3018, G::Channels, "Threshold BLUE", threshold, O::ThresholdOrder, &ThresholdChannel<TChannel::Blue>},
        // Color
        {4001, G::Color, "Boost Colors", boost, O::BlendList, &BoostColors},
        {4012, G::Color, "Dissolvence", TDissolvenceParams::Layout, colorStrip | O::ColorBlend, &Dissolvence},
        {4002, G::Color, "Colorize - HLS", intensity, colorStrip, &Colorize<0>},
        {4003, G::Color, "Colorize - Tint", intensity, colorStrip, &ColorizeTint},
        {4004, G::Color, "Colorize - 1", intensity, colorStrip, &Colorize<1>},
        {4005, G::Color, "Colorize - 2", intensity, colorStrip, &Colorize<2>},
        {4006, G::Color, "Colorize - 3", intensity, colorStrip, &Colorize<3>},
        {4007, G::Color, "Colorize - 4", intensity, colorStrip, &Colorize<4>},
        {4008, G::Color, "Colorize - 5", intensity, colorStrip, &Colorize<6>},
        {4009, G::Color, "Colorize - 6", intensity, colorStrip, &Colorize<7>},
        {4010, G::Color, "Colorize - 6", intensity, colorStrip, &Colorize<5>},
        {4011, G::Color, "Color Twisting", none, O::TwistingMatrix, &ColorTwisting},
        {4013, G::Color, "Filter SIM", intensity, O::FilterSim | O::ColorGroup, &FilterSimulation},
        {4015, G::Color, "Sepia Studio", TSepiaParams::Layout, O::Sepia, &SepiaStudio},
        {4016, G::Color, "Color Filter", intensity, colorStrip | O::ColorBlend | O::ColorPreserve, &ColorFilter},
        // Effects
        {13005, G::Effects, "Glass", TGlassParams::Layout, O::None, &GlassFilter},
        {13003, G::Effects, "Motion Blur",
         Sliders(Show("- Amount +", 1, 20), Show("- Direction of Movement +", 0, 360)), O::None, &MotionBlur},
        {13004, G::Effects, "Radial Blur",
         Sliders(Show("- Angle +", 0, 360), Show("- Center X +", 0, RangePreviewWidth),
                 Show("- Center Y +", 0, RangePreviewHeight)),
         O::None, &RadialBlur},
        {13002, G::Effects, "Zoom Blur", blurCentre, O::None, &ZoomBlur},
        {13001, G::Effects, "Mirror", Sliders(Show("Type: ", 0, 3)), O::None, &Mirror, whole},
        {13009, G::Effects, "Mosaic", Sliders(Show("- Intensity +", 0, RangeDiagonal12)), O::None, &Mosaic},
        {13010, G::Effects, "Pixel Shift", TPixelShiftParams::LayoutPlain, O::BlendList, &PixelShiftFilter},
        {13006, G::Effects, "Plasma",
         Sliders(Show("- Turbulance +", 1, 100), Show("- Scale +", 1, 20), Show("- Smooth Scale +", 1, 30)), O::None,
         &Plasma},
        {13007, G::Effects, "Ripple", intensity, O::RippleType, &Ripple},
        {13008, G::Effects, "Spray", intensity, O::None, &Spray},
        // Gradient
        {5001, G::Gradient, "Gradient - Apply", none, O::GradientPalette | O::GradientGeometry, &GradientApply},
        {5002, G::Gradient, "Gradient - Colorize", intensity, O::GradientPalette, &GradientColorize},
        // Edges
        {2016, G::Edges, "Threshold", Sliders(Show("- Threshold +", 0, 255)), O::None, &Threshold},
        {2012, G::Edges, "Find Edges Sobel", TFindEdgesParams::LayoutSobel, O::None, &FindEdges<TEdgeFinder::Sobel>},
        {2013, G::Edges, "Find Edges Canny", TCannyParams::Layout, O::None, &FindEdgesCanny},
        {2014, G::Edges, "Find Edges 1", TFindEdgesParams::Layout, O::None, &FindEdges<TEdgeFinder::Edges1>},
        {2015, G::Edges, "Find Edges 2", TFindEdgesParams::Layout, O::None, &FindEdges<TEdgeFinder::Edges2>},
        {6001, G::Edges, "Bumping", TPixelShiftParams::LayoutBump, O::BlendList, &Bumping},
        {6002, G::Edges, "Convolution", Sliders(Show("- Divisor +", 1, 8)), O::Convolution, &Convolution},
        {6003, G::Edges, "Emboss Gray",
         Sliders(Show("- X shift +", -10, 10), Show("- Y shift +", -10, 10), Hide(-10, 10)), O::None, &EmbossGray},
        // Layout
        {7001, G::Layout, "Buttonize", Sliders(Show("- Intensity +", 0, RangeDiagonal6)),
         O::ColorGroup | O::ButtonizeLight, &Buttonize, whole},
        {7002, G::Layout, "Frame", TFrameParams::Layout, colorStrip | O::ColorBlend | O::TexturePalette,
         &Frame<TFrameStyle::Plain>, whole},
        {7003, G::Layout, "Frame 3D", TFrameParams::Layout,
         colorStrip | O::ColorBlend | O::FrameLight | O::TexturePalette, &Frame<TFrameStyle::ThreeD>, whole},
        {7004, G::Layout, "Tiles", Sliders(Show("- Intensity +", 0, 100), Show("- Spacing +", 0, 100), Hidden100),
         O::WarholFX, &Tiles},
        // Detail / Noise
        {10002, G::Detail, "Unsharp Mask",
         Sliders(Show("- Blacks +", -50, 50), Show("- Whites +", -50, 50), Show("- Threshold +", 0, 100)),
         O::UnsharpRow, &UnsharpMask},
        {10003, G::Detail, "Contrast Mask", Sliders(Show("Radius", 1, 100)), O::None, &ContrastMask},
        {10005, G::Detail, "Micro Softness", intensity, O::None, &MicroSoftness},
        {10006, G::Detail, "Gaussian Blur", intensity, O::None, &GaussianBlur},
        {10007, G::Detail, "Dust & Scratches",
         Sliders(Show("- Filter Size +", 1, 50), Show("- Threshold +", 1, 255), Show("- Amount +", 0, 100)), O::None,
         &DustScratches},
        {10008, G::Detail, "Bilateral Filter", TBilateralParams::Layout, O::BilateralType, &Bilateral},
        {10009, G::Detail, "Selective Bilateral (Rem. Noise)", TBilateralParams::LayoutSelective, O::BilateralType,
         &SelectiveBilateral},
        {10004, G::Detail, "Despeckle", Sliders(Show("- Filter Size +", 1, 50)), O::None, &Despeckle},
        // Style
        {11002, G::Style, " Add Noise", intensity, O::NoiseType, &AddNoise},
        {12001, G::Style, "Texture - Apply", intensity, O::TexturePalette | O::TextureColor, &TextureApply},
        {12002, G::Style, "Texture - Paper Canvas",
         Sliders(Show("- Intensity +", 0, 100), Show("- X shift +", -10, 10), Show("- Y shift +", -10, 10)),
         O::TexturePalette | O::TextureColor, &PaperCanvas},
        {11003, G::Style, "Colored Print", intensity, O::None, &ColoredPrint},
        {11004, G::Style, "Negative Variations", none, O::ColorGroup, &NegativeVariations},
        {11001, G::Style, "Splitlight", TSplitlightParams::Layout, O::None, &Splitlight},
        {11005, G::Style, "Flu", TStyleParams::Layout, O::None, &StyleLook<TStyle::Flu>},
        {11006, G::Style, "HiKey1", TStyleParams::Layout, O::None, &StyleLook<TStyle::HiKey1>},
        {11007, G::Style, "HiKey2", TStyleParams::Layout, O::None, &StyleLook<TStyle::HiKey2>},
        {11008, G::Style, "Mood1", TStyleParams::Layout, O::None, &StyleLook<TStyle::Mood1>},
        {11009, G::Style, "Mood2", TStyleParams::Layout, O::None, &StyleLook<TStyle::Mood2>},
        {11010, G::Style, "Glow", TStyleParams::Layout, O::None, &StyleLook<TStyle::Glow>},
        {11011, G::Style, "Radiance1", TStyleParams::Layout, O::None, &StyleLook<TStyle::Radiance1>},
        {11012, G::Style, "Radiance2", TStyleParams::Layout, O::None, &StyleLook<TStyle::Radiance2>},
        {11013, G::Style, "Radiance3", TStyleParams::Layout, O::None, &StyleLook<TStyle::Radiance3>},
        {11014, G::Style, "Dark Edges Flu", TStyleParams::Layout, O::None, &StyleLook<TStyle::DarkEdgesFlu>},
        // Reached by commands, not the tree.
        {2025, G::None, "", Sliders(Show("- Size +", 0, 100)), O::None, &Stipple},
        {4014, G::None, "", none, O::None, &ToneGrayscale},
        {6004, G::None, "", Sliders(Hidden100, Hidden100, Hidden100), O::None, &Neighbour},
        // The lamp rows and the colour group, but no effect of its own.
        {6006, G::None, "",
         Sliders(Show("- Lamp Position X  +", -100, 100), Show("- Lamp Position Y +", -100, 100),
                 Show("- Lamp Size +", 1, 100), Show("- Original Amount +", 0, 100)),
         colorStrip, nullptr},
        {10001, G::None, "",
         Sliders(Show("- Base Intensity +", 0, 100), Show("- Contours Intensity +", 0, 100), Hidden100), O::None,
         &AdaptiveSharpen},
    };
  }();
  return table;
}

}  // namespace

// The span looks into the static table, so it and pointers to its rows remain valid after the
// call.
std::span<const TFilterOperation> FilterOperations() { return Table(); }

// A plain search from the top, cheap for a list of this length. The result points into the table
// and is null for an unknown id, which each caller has to test.
const TFilterOperation* FindFilterOperation(int32_t FilterId) {
  for (const TFilterOperation& op : Table())
    if (op.Id == FilterId) return &op;
  return nullptr;
}

TFilterOption FilterOptions(int32_t FilterId) {
  const TFilterOperation* op = FindFilterOperation(FilterId);
  return op ? op->Options : TFilterOption::None;
}

TFilterReach FilterReach(int32_t FilterId) {
  const TFilterOperation* op = FindFilterOperation(FilterId);
  // An unknown id counts as limited to the rectangle.
  return op ? op->Reach : TFilterReach::Rect;
}

const char* FilterGroupName(TFilterGroup Group) {
  // Indexed by the group's number, so the order must follow TFilterGroup, with the empty name for
  // None at the front. There is no range check; a new group needs its name added here.
  static constexpr const char* names[] = {"",         "Artistic", "Channels", "Color",          "Effects",
                                          "Gradient", "Edges",    "Layout",   "Detail / Noise", "Style"};
  return names[size_t(Group)];
}

void RunFilterEffect(int32_t id, const TFilterSettings& s, const TFilterContext& c, TBitmap& B, const TRect& r) {
  // An empty or inverted rectangle ends the run before anything is touched, including the bitmap's
  // pixel format.
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  // The effects count on three bytes per pixel. The conversion comes before the lookup, so the
  // bitmap is 24-bit afterwards even when the id turns out to be unknown.
  B.SetPixelFormat(pf24bit);
  const TFilterOperation* op = FindFilterOperation(id);
  // Two cases end here: an id with no row, and a row such as 6006 that declares sliders but has no
  // function.
  if (!op || !op->Run) return;
  // The rectangle is passed in both forms so that each filter can use the one its library expects:
  // a right edge of 10, exclusive, is column 9 in Inside. The temporary lives until Run returns.
  op->Run(TFilterCall{.Settings = s,
                      .Context = c,
                      .B = B,
                      .Rect = r,
                      .Inside = InclusiveOf(r),
                      .Z = c.Zoom,
                      .S1 = s.S[0],
                      .S2 = s.S[1],
                      .S3 = s.S[2],
                      .S4 = s.S[3],
                      .S5 = s.S[4]});
}

// Every filter id of the dispatcher against the library call it stands for, made with the
// dialog's values in the library's own argument order. A swapped or misplaced argument changes
// the pixels, so each row fails on its own.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <deque>
#include <functional>
#include <numbers>
#include <memory>
#include <optional>
#include <set>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/ImgSource_Wrapper.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "adjustments/FilterCatalogue.h"
#include "adjustments/FilterDispatcher.h"
#include "adjustments/FilterOperations.h"
#include "base/Globals.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Textures_Shell.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/BandFloor.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "support/PictureCompare.h"

namespace {

// The picture is wider than the working rectangle by two columns and taller by one row on each
// side, so a filter that writes outside R, or stops short of its edge, gives bytes that differ
// from the expected ones.
constexpr int W = 24, H = 16;
const TRect R{2, 1, 22, 15};        // the working rectangle, right and bottom exclusive
const TInclusiveRect RI = InclusiveOf(R);  // the same, as the bitmap editor takes it
// The same numbers as R, written again because the Pix() calls take four loose coordinates. Change
// them together with R: the dispatcher is given R, the expected calls are given these.
constexpr int x1 = 2, y1 = 1, x2 = 22, y2 = 15;

// At zoom 0.5 a slider of 3 gives 1.5, so the treatment of halves decides the size. A plain cast
// would cut 1.5 down to 1 and the expected picture would be made with another radius.
int32_t Rnd(double v) { return int32_t(Round(v)); }
// Rounds first and raises afterwards: 0.4 becomes 0 and then 1. Used for sizes and radii that must
// be at least one pixel after the zoom is applied.
int32_t Max1(double v) { return std::max<int32_t>(1, Rnd(v)); }

// What the dispatcher should have done, written from the library's signatures.
using TExpected = std::function<void(TBitmap& B, const TFilterSettings& s, const TFilterContext& c)>;

// One filter under test: its id, the five slider values and the reference drawing. The band test
// reads the id, sliders and options but leaves Expected alone, and the last-column test passes
// nullptr for it and brings its own library call.
struct TRow {
  int32_t Id;
  std::array<int32_t, 5> S;
  TExpected Expected;
  // Sets the fields that are not sliders, such as blend modes. It runs before either picture is
  // made, so both sides read the same settings. Callers test it first, as calling an empty
  // std::function throws.
  std::function<void(TFilterSettings&)> Options = nullptr;
};

// Ed() and Pix() read the global pointers at the moment of the call. Rows() uses them only inside
// its lambdas, so the table can be built without the helpers, while running a row needs them set.
Tbitmapeditor& Ed() { return *G_BitmapEditor; }
Tmypix& Pix() { return *G_Pixlib; }

// Fills T with the current texture and scales it by the zoom. At zoom 1 the resampling is left
// out, and an empty T is returned as it is. A texture 12 pixels wide becomes 6 wide at zoom 0.5.
void Texture(TBitmap& T, bool Invert, bool Colourise, float Z) {
  Textures_PrepareFillTexture(T, Invert, Colourise);
  if (Z == 1 || T.Empty()) return;
  // The image processor works on the bitmap it is attached to. T belongs to the caller and soon
  // goes out of scope, so the pointer is cleared after the resampling; otherwise the global object
  // would keep the address of a dead bitmap.
  G_ImageEnProc->AttachedBitmap = &T;
  G_ImageEnProc->Resample(std::max(1, Rnd(Z * T.Width())), std::max(1, Rnd(Z * T.Height())), rfLanczos3);
  G_ImageEnProc->AttachedBitmap = nullptr;
}

// Reference for the two frame filters. D has the size of B and carries the tiled texture inside
// the working rectangle. With the first slider at 40 the factor passed is 0.6, and borders of 4
// and 2 become 2 and 1 at zoom 0.5. A negative blend mode is raised to 0.
void Frame(TBitmap& B, const TFilterSettings& s, float Z, bool ThreeD) {
  TBitmap T, D(B.Width(), B.Height(), pf24bit);
  Texture(T, false, false, Z);
  if (!T.Empty()) Pix().TileTexture(D, x1, y1, x2, y2, T);
  // Slider 2 "Horiz. borders" (up to W div 2) sets the width of the side bands.
  Pix().Frame(B, s.Color, Rnd(Z * s.S[1]), Rnd(Z * s.S[2]), D, 1 - s.S[0] / 100.0, std::max(0, s.ColorBlendMode),
              ThreeD, ThreeD && s.FrameLight == 1);
}

// Builds the table shared by the library, band and coverage tests. A row draws on B alone and
// takes its values from s and c, so it can run on any fresh copy in any order. A new filter in the
// catalogue needs a row here, or the coverage test fails.
std::vector<TRow> Rows() {
  // The lambdas live on in the returned table after this local is gone, so the rows that need pi
  // capture it by value.
  const double pi = std::numbers::pi;
  std::vector<TRow> rows = {
      // Artistic
      {2001, {2, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto& c) { Ed().Morphology(&B, RI, 2, Max1(c.Zoom * s.S[0])); }},
      {2002, {2, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto& c) { Ed().Morphology(&B, RI, 3, Max1(c.Zoom * s.S[0])); }},
      {2003, {2, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto& c) { Ed().Morphology(&B, RI, 1, Max1(c.Zoom * s.S[0])); }},
      {2004, {2, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto& c) { Ed().Morphology(&B, RI, 0, Max1(c.Zoom * s.S[0])); }},
      {2005, {6, 20, 0, 0, 0},
       [](TBitmap& B, auto& s, auto& c) { Ed().OilPaint(&B, RI, Rnd(c.Zoom * s.S[0]), s.S[1] + 10); }},
      {2006, {6, 20, 5, 0, 0},
       [](TBitmap& B, auto& s, auto& c) { Ed().OilPaint1(&B, RI, Rnd(c.Zoom * s.S[0]), s.S[1] + 10, s.S[2]); }},
      {2007, {6, 20, 5, 0, 0},
       [](TBitmap& B, auto& s, auto& c) { Ed().OilPaint2(&B, RI, Rnd(c.Zoom * s.S[0]), s.S[1] + 10, s.S[2]); }},
      {2008, {8, 0, 0, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
         // k stays a fraction: only the median takes it rounded. For a slider of 8 it is 8 at zoom
         // 1, which gives the sharpening 3 and a radius of 1.6; at zoom 0.5 it is 4, giving 2.5
         // and 0.8.
         const double k = std::max(double(c.Zoom) * s.S[0], 1.0);
         Ed().MedianFilter(&B, RI, Rnd(k), 1);
         Ed().UnsharpMask(&B, RI, 80, 0, 0, 0, 0, float(k / 8 + 2), k / 5);
       }},
      {2009, {8, 0, 0, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
         const double k = std::max(double(c.Zoom) * s.S[0], 1.0);
         Ed().MedianFilter(&B, RI, Rnd(k), 1);
         // Sits between the median and the sharpening because each step reads the result of the
         // one before. Its size is half of k: 4 at zoom 1 and 2 at zoom 0.5.
         Ed().Morphology(&B, RI, 1, Rnd(k / 2));
         Ed().UnsharpMask(&B, RI, 80, 0, 0, 0, 0, float(k / 8 + 2), k / 5);
       }},
      {2010, {70, 3, 20, 30, 60},
       [](TBitmap& B, auto& s, auto& c) {
         // The second and third sliders are pixel distances and follow the zoom, the others do
         // not. At zoom 1 the call gets 70, 3, 1.33, 0.15 and 0.6.
         Ed().Trace(&B, RI, s.S[0], c.Zoom * s.S[1], c.Zoom * s.S[2] / 15.0, s.S[3] / 200.0, s.S[4] / 100.0);
       }},
      {2011, {40, 20, 30, 60, 0},
       [](TBitmap& B, auto& s, auto& c) {
         // Maps a slider of 0 to 100 onto 50 to 100, so 60 gives 80. The boost comes before the
         // sharpening, which then works on the stronger colours.
         Pix().BoostColors(B, x1, y1, x2, y2, 9, Rnd(s.S[3] * 50 / 100.0 + 50), 0.5);
         // Micro-sharpen 60, whites -50, blacks 50, threshold S3 + 100, amount S1 / 2.
         Ed().UnsharpMask(&B, RI, 60, -50, 50, Byte(s.S[2] + 100), 0, float(s.S[0] / 2.0), c.Zoom * s.S[1] / 10.0 + 1.5);
       }},
      {2012, {3, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto& c) { Ed().FindEdgesSobel(&B, RI, c.Zoom * s.S[0]); }},
      {2013, {2, 20, 30, 60, 0},
       [](TBitmap& B, auto& s, auto& c) {
         // The same divisors as in the trace row 2010, but one slider earlier, as there is no
         // leading threshold: 2, 1.33, 0.15 and 0.6 at zoom 1.
         Ed().FindEdgesCanny(&B, RI, c.Zoom * s.S[0], c.Zoom * s.S[1] / 15.0, s.S[2] / 200.0, s.S[3] / 100.0);
       }},
      {2014, {2, 5, 0, 0, 0}, [](TBitmap& B, auto& s, auto& c) { Ed().FindEdges1(&B, RI, c.Zoom * s.S[0], s.S[1]); }},
      {2015, {2, 5, 0, 0, 0}, [](TBitmap& B, auto& s, auto& c) { Ed().FindEdges2(&B, RI, c.Zoom * s.S[0], s.S[1]); }},
      {2016, {120, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto&) { Ed().Threshold(&B, RI, s.S[0], s.S[0]); }},
      // Edge size, brightness, shadows, highlights; no colouring; the Sobel edge finder.
      {2017, {3, 30, 20, 10, 0},
       [](TBitmap& B, auto& s, auto& c) { Ed().PencilSketch(&B, RI, c.Zoom * s.S[0], s.S[1], s.S[2], s.S[3], 0, 2); }},
      {2018, {3, 4, 50, 40, 0},
       [](TBitmap& B, auto& s, auto& c) {
         // A slider of 40 gives a boost of 70. The boosted picture is what the watercolour step
         // then reads, so the two calls cannot change places.
         Pix().BoostColors(B, x1, y1, x2, y2, 0, Rnd(s.S[3] / 100.0 * 50) + 50, 0.5);
         // The last argument maps 0 to 100 onto 50 to 255; the 50 used here lands on 152.5 before
         // rounding. The second slider counts from 0, hence the added 1.
         Ed().WaterColor(&B, RI, Rnd(c.Zoom * s.S[0]), s.S[1] + 1, 11, Rnd(s.S[2] / 100.0 * 205 + 50));
       },
       [](TFilterSettings& s) { s.Watercolor = 2; }},
      {2019, {3, 40, 30, 20, 10},
       [](TBitmap& B, auto& s, auto& c) {
         // The boost is a fixed 100 here and takes nothing from the sliders; all five of them go
         // to the crayon call.
         Pix().BoostColors(B, x1, y1, x2, y2, 0, 100, 0.5);
         Ed().Crayon(&B, RI, c.Zoom * s.S[0], s.S[1], s.S[2], s.S[3], s.S[4]);
       }},
      {2021, {6, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto& c) { Ed().HalfTone(&B, RI, Rnd(c.Zoom * s.S[0]), true); }},
      {2025, {4, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto& c) { Ed().Stipple(&B, RI, Max1(c.Zoom * s.S[0]), 4, 0); }},
      // Channels
      {3016, {40, 200, 0, 0, 0}, [](TBitmap& B, auto& s, auto&) { Pix().ThresholdRed(B, x1, y1, x2, y2, s.S[0], s.S[1]); }},
      {3017, {40, 200, 0, 0, 0}, [](TBitmap& B, auto& s, auto&) { Pix().ThresholdGreen(B, x1, y1, x2, y2, s.S[0], s.S[1]); }},
      {3018, {40, 200, 0, 0, 0}, [](TBitmap& B, auto& s, auto&) { Pix().ThresholdBlue(B, x1, y1, x2, y2, s.S[0], s.S[1]); }},
      // Color
      {4001, {60, 30, 0, 0, 0},
       [](TBitmap& B, auto& s, auto&) { Pix().BoostColors(B, x1, y1, x2, y2, 3, s.S[0], s.S[1] / 100.0); },
       [](TFilterSettings& s) { s.FilterBlendMode = 3; }},
      {4002, {60, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto&) { Pix().Colorize(B, x1, y1, x2, y2, 0, s.S[0], s.Color); }},
      {4003, {60, 20, 0, 0, 0},
       [](TBitmap& B, auto& s, auto&) { Pix().ColorizeTint(B, x1, y1, x2, y2, s.Color, s.S[1], s.S[0]); }},
      {4011, {0, 0, 0, 0, 0},
       [](TBitmap& B, auto& s, auto&) {
         // The nine values set below differ from the designed ones, which leave a picture
         // unchanged. With those, this row would fail the check that it does something.
         Pix().ColorTwisting(B, x1, y1, x2, y2, std::vector<int32_t>(s.Twist.begin(), s.Twist.end()));
       },
       [](TFilterSettings& s) { s.Twist = {0, 255, 0, 100, 100, 55, 255, 0, 0}; }},
      {4012, {60, 30, 40, 0, 0},
       [](TBitmap& B, auto& s, auto&) {
         // D is copied while B is still the original. The tint goes onto D at full strength, and
         // the dissolve then mixes D into the untouched B; tinting B itself would leave nothing to
         // mix with.
         TBitmap D;
         D.Assign(B);
         Pix().BlendColor(D, x1, y1, x2, y2, s.Color, 100, 2, false, 1);
         Pix().Dissolvence(B, x1, y1, x2, y2, D, 0, 0, s.S[0], s.S[1], 0);
         // Runs on the mixed picture, so it affects tinted and untinted pixels alike. The slider
         // is divided by 255: 40 gives about 0.157.
         Ed().BrightnessContrastCurve(&B, RI, 0, s.S[2] / 255.0, 0.19);
       },
       [](TFilterSettings& s) { s.ColorBlendMode = 2; }},
      {4013, {70, 0, 0, 0, 0},
       [](TBitmap& B, auto& s, auto&) {
         // FilterSim counts from 1 and the table from 0, so the option value 3 set below means
         // index 2. The two numbers have to be changed together.
         const TFilterSIM& row = FilterSIMTable()[2];
         Pix().FilterSimulation(B, x1, y1, x2, y2, RGB(row.R, row.G, row.B), s.S[0]);
         // Grey comes last, since its weights must act on the tinted colours. In the other order
         // the tint would colour the grey picture again.
         Pix().GrayscaleWeighted(B, x1, y1, x2, y2, 0.3, 0.6, 0.1);
       },
       [](TFilterSettings& s) {
         s.FilterSim = 3;
         s.BlackWhite = true;
       }},
      {4014, {0, 0, 0, 0, 0}, [](TBitmap& B, auto&, auto&) { Pix().ToneGrayscale(B, x1, y1, x2, y2); }},
      {4015, {70, 20, 10, 30, 40},
       [](TBitmap& B, auto& s, auto&) {
         // The sliders are not used in order: the first three belong to the sepia call, the fifth
         // to the contrast curve and the fourth to the saturation. The literal 2 goes with the
         // Sepia option below.
         Pix().SepiaStudio(B, x1, y1, x2, y2, 2, s.S[0], s.S[1], s.S[2]);
         Ed().BrightnessContrastCurve(&B, RI, 0, s.S[4] / 255.0, 0.19);
         Ed().HueSaturation(&B, RI, 0, 0, s.S[3]);
       },
       [](TFilterSettings& s) { s.Sepia = 2; }},
      {4016, {70, 0, 0, 0, 0},
       [](TBitmap& B, auto& s, auto&) { Pix().BlendColor(B, x1, y1, x2, y2, s.Color, s.S[0], 4, true, 1); },
       [](TFilterSettings& s) {
         // These two options go with the 4 and the true in the expected call. PreserveLum is a
         // number rather than a flag, and its value 2 is the one matched with true here.
         s.ColorBlendMode = 4;
         s.PreserveLum = 2;
       }},
      // Effects
      {13001, {2, 0, 0, 0, 0}, [](TBitmap& B, auto&, auto&) { Pix().MirrorBottomToTop(B); }},
      // Amount, then the centre in the picture.
      {13002, {60, 16, 5, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
         // The amount is the first slider but the last argument, 0.6 for 60. The centre is given
         // in picture pixels, so it follows the zoom: 16 becomes 8 at zoom 0.5.
         Ed().ImgSrcZoomBlur(&B, RI, Rnd(c.Zoom * s.S[1]), Rnd(c.Zoom * s.S[2]), s.S[0] / 100.0);
       }},
      {13003, {3, 30, 0, 0, 0},
       [pi](TBitmap& B, auto& s, auto&) { Ed().ImgSrcMotionBlur(&B, RI, s.S[0], s.S[1] * pi / 180); }},
      // Angle in radians, quality 0.5, then the centre.
      {13004, {20, 16, 5, 0, 0},
       [pi](TBitmap& B, auto& s, auto& c) {
         // The slider is in degrees, so 20 becomes about 0.349. As in the zoom blur, the first
         // slider ends up as the last argument and only the centre is scaled.
         Ed().ImgSrcRadialBlur(&B, RI, Rnd(c.Zoom * s.S[1]), Rnd(c.Zoom * s.S[2]), 0.5, s.S[0] * pi / 180);
       }},
      {13005, {30, 4, 0, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
         Pix().Glass(B, x1, y1, x2, y2, s.S[0], Max1(std::max(double(c.Zoom) * s.S[1], 1.0)));
       }},
      {13006, {30, 4, 10, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
         // The blur runs before the glass effect, which then scatters smoothed pixels. The added
         // 0.2 keeps some blur at a slider of 0; a slider of 10 gives 1.2 at zoom 1 and 0.6 at
         // zoom 0.5.
         Pix().GaussianBlur(B, x1, y1, x2, y2, c.Zoom * (s.S[2] / 10.0 + 0.2));
         Pix().Glass(B, x1, y1, x2, y2, s.S[0], Max1(std::max(double(c.Zoom) * s.S[1], 1.0)));
       }},
      {13007, {40, 0, 0, 0, 0},
       [](TBitmap& B, auto& s, auto& c) { Pix().RippleShift(B, Rnd(c.Zoom * s.S[0] / 10.0), x1, y1, x2, y2, 1); },
       [](TFilterSettings& s) { s.Ripple = 1; }},
      {13008, {45, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto&) { Pix().Spray(B, x1, y1, x2, y2, s.S[0] / 10); }},
      {13009, {4, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto& c) { Pix().Mosaic(B, Rnd(c.Zoom * s.S[0]), x1, y1, x2, y2); }},
      {13010, {3, 2, 0, 0, 0},
       [](TBitmap& B, auto& s, auto&) {
         // The shifts 3 and 2 are passed unscaled at both zooms, unlike row 6001, which calls the
         // same method with true and multiplies its shifts by the zoom.
         Pix().BumpingPixelShift(false, 2, s.S[0], s.S[1], B, x1, y1, x2, y2, 0);
       },
       [](TFilterSettings& s) { s.FilterBlendMode = 2; }},
      // Gradient
      {5001, {0, 0, 0, 0, 0},
       [](TBitmap& B, auto&, auto& c) { G_Gradient->DrawOnBitmap(B, R, c.GradientFrame, 0, 1); }},
      {5002, {30, 0, 0, 0, 0},
       [](TBitmap& B, auto& s, auto&) {
         // The slider is turned round: 30 gives 70. The blend mode and the colour table come from
         // the global gradient made in SetUpTestSuite, not from the settings.
         Pix().GradientMap(B, x1, y1, x2, y2, G_Gradient->BlendMode(), 100 - s.S[0], G_Gradient->Table);
       }},
      // Edges
      {6001, {3, 2, 40, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
         // The two shifts follow the zoom; the last value does not. A slider of 40 gives about
         // 1.33.
         Pix().BumpingPixelShift(true, 1, Rnd(c.Zoom * s.S[0]), Rnd(c.Zoom * s.S[1]), B, x1, y1, x2, y2, s.S[2] / 30.0);
       },
       [](TFilterSettings& s) { s.FilterBlendMode = 1; }},
      {6002, {4, 0, 0, 0, 0},
       [](TBitmap& B, auto& s, auto&) {
         // The kernel is built from one flat list: the weights first, then the slider value
         // appended as the last number. Convolve is given the slider itself and not the local
         // divisor, whatever MakeConvolutionKernel leaves in that variable.
         Tbitmapeditor::TbeKernel5x5 kernel{};
         int32_t divisor = s.S[0];
         std::vector<int32_t> values(s.Kernel.begin(), s.Kernel.end());
         values.push_back(s.S[0]);
         Tbitmapeditor::MakeConvolutionKernel(kernel, divisor, values);
         Ed().Convolve(&B, RI, s.S[0], kernel);
       }},
      {6003, {2, 1, 0, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
         // Shifts may be negative, so the filter size below adds their absolute values. The added
         // 1 keeps it at 1 or more even when both shifts round to 0; for 2 and 1 it is 4.
         const int32_t X = Rnd(c.Zoom * s.S[0]), Y = Rnd(c.Zoom * s.S[1]);
         Pix().Emboss(B, X, Y, x1, y1, x2, y2);
         Pix().GrayscaleAverage(B, x1, y1, x2, y2);
         Ed().BilateralFilter(&B, RI, std::abs(X) + std::abs(Y) + 1, 0, 50);
       }},
      {6004, {60, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto&) { Pix().NeighbourFilter(2, B, x1, y1, x2, y2, s.S[0]); }},
      // Layout
      {7001, {4, 0, 0, 0, 0},
       [](TBitmap& B, auto& s, auto& c) { Pix().Buttonize(B, 0, 0, W, H, Rnd(c.Zoom * s.S[0]), 2, s.Color); },
       [](TFilterSettings& s) { s.ButtonizeLight = 2; }},
      {7002, {40, 4, 2, 0, 0}, [](TBitmap& B, auto& s, auto& c) { Frame(B, s, c.Zoom, false); }},
      {7003, {40, 4, 2, 0, 0}, [](TBitmap& B, auto& s, auto& c) { Frame(B, s, c.Zoom, true); },
       [](TFilterSettings& s) { s.FrameLight = 1; }},
      {7004, {10, 30, 0, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
         // Tiles reads from one bitmap while it draws on the other, so it needs a copy of the
         // picture as it was before the first tile.
         TBitmap source;
         source.Assign(B);
         // The division by 7 is on whole numbers, so the divisor moves in steps: 10 / 7 + 1 is 2.
         // With a work area of 40 the size is 30 / 400 * 40 / 2 = 1.5 before rounding at zoom 1,
         // and 0.75 at zoom 0.5.
         Pix().Tiles(B, source, x1, y1, x2, y2, s.S[0], Rnd(c.Zoom * s.S[1] / 400.0 * c.WorkAreaSize / (s.S[0] / 7 + 1)),
                     true, c.TilesColors);
       },
       [](TFilterSettings& s) { s.Colored = true; }},
      // Detail / Noise
      {10001, {20, 3, 0, 0, 0},
       [](TBitmap& B, auto& s, auto&) { Pix().AdaptiveSharpen(B, x1, y1, x2, y2, 2 * s.S[0], s.S[1]); }},
      {10002, {20, 30, 5, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
         // The second slider is passed before the first. Equalize, amount and radius come from
         // their own fields, which this row leaves at their defaults, and only the radius follows
         // the zoom.
         Ed().UnsharpMask(&B, RI, s.USMEqualize, s.S[1], s.S[0], Byte(s.S[2]), 0, float(s.USMAmount), c.Zoom * s.USMRadius);
       }},
      {10003, {3, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto& c) { Ed().ContrastMask(&B, RI, c.Zoom * s.S[0], 0); }},
      {10004, {3, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto& c) { Ed().MedianFilter(&B, RI, Max1(c.Zoom * s.S[0]), 1); }},
      {10005, {60, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto&) { Pix().MicroSoftness(B, x1, y1, x2, y2, s.S[0]); }},
      {10006, {3, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto& c) { Pix().GaussianBlur(B, x1, y1, x2, y2, c.Zoom * s.S[0]); }},
      {10007, {3, 10, 70, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
         Ed().ImgSrcDustScratches(&B, RI, Max1(c.Zoom * s.S[0]), s.S[1], s.S[2] / 100.0);
       }},
      {10008, {3, 40, 0, 0, 0},
       [](TBitmap& B, auto& s, auto& c) { Ed().BilateralFilter(&B, RI, Max1(c.Zoom * s.S[0]), 1, s.S[1]); },
       [](TFilterSettings& s) { s.BilateralType = 1; }},
      {10009, {4, 40, 30, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
         // The sliders go in backwards, with the size, the only value that follows the zoom, at
         // the end.
         Ed().SelectiveBilateral(&B, RI, s.S[2], s.S[1], 1, Max1(c.Zoom * s.S[0]));
       },
       [](TFilterSettings& s) { s.BilateralType = 1; }},
      // Style
      {11001, {60, 2, 30, 40, 90},
       [](TBitmap& B, auto& s, auto&) { Ed().Splitlight(&B, RI, s.S[0], s.S[1], s.S[2], 100, s.S[3], Byte(s.S[4])); }},
      {11002, {20, 0, 0, 0, 0},
       [](TBitmap& B, auto& s, auto&) { Pix().AddMonoNoise(B, x1, y1, x2, y2, Rnd(s.S[0] * 2.5)); },
       [](TFilterSettings& s) { s.Noise = 1; }},
      {11003, {60, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto&) { Pix().ColoredPrint(B, x1, y1, x2, y2, s.S[0]); }},
      {11004, {0, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto&) { Ed().NegativeVariations(&B, RI, s.Color, 255); }},
      // Texture
      {12001, {60, 0, 0, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
         // Inversion and colouring follow the state of the texture shell here, whereas Frame
         // passes false for both.
         TBitmap T;
         Texture(T, G_TexturesShell->Inverted, G_TexturesShell->Colored, c.Zoom);
         Pix().BlendTexture(Byte(G_TexturesShell->BlendMode), B, R, s.S[0], T);
       }},
      {12002, {60, 30, 45, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
         // The offsets are fractions of the texture's size after the zoom, so they are worked out
         // once Texture has filled T. For a T of 12 by 12 the sliders 30 and 45 give 2.4 and 3.6
         // before rounding.
         TBitmap T;
         Texture(T, G_TexturesShell->Inverted, G_TexturesShell->Colored, c.Zoom);
         Pix().PaperCanvas(B, T, s.S[0], x1, y1, x2, y2, Rnd(T.Width() * s.S[1] / 150.0), Rnd(T.Height() * s.S[2] / 150.0));
       }},
  };
  // The ids map to the numbers 1 to 6. The lambda takes id by value, as the loop variable is gone
  // by the time the row runs.
  for (int32_t id = 3001; id <= 3006; ++id)
    rows.push_back({id, {}, [id](TBitmap& B, auto&, auto&) { Pix().InvertChannels(B, x1, y1, x2, y2, id - 3000); }});
  // Counts from 0, unlike the loop above: 3007 gives 0 and 3015 gives 8.
  for (int32_t id = 3007; id <= 3015; ++id)
    rows.push_back({id, {}, [id](TBitmap& B, auto&, auto&) { Ed().CopyChannel(&B, RI, Byte(id - 3007)); }});
  // The last three ids are out of step: 4008 takes 6, 4009 takes 7 and 4010 takes 5. Variant 0 is
  // missing because row 4002 has it. The array is static so that the stored lambdas can use it
  // without a capture after Rows() has returned.
  static const int32_t variants[7] = {1, 2, 3, 4, 6, 7, 5};
  for (int32_t id = 4004; id <= 4010; ++id)
    rows.push_back({id, {60, 0, 0, 0, 0}, [id](TBitmap& B, auto& s, auto&) {
                      Pix().Colorize(B, x1, y1, x2, y2, variants[id - 4004], s.S[0], s.Color);
                    }});
  // Amount boost, blur radius, contrast and saturation, then the style of the look.
  for (int32_t id = 11005; id <= 11014; ++id)
    rows.push_back({id, {60, 2, 40, -30, 0}, [id](TBitmap& B, auto& s, auto& c) {
                      // The blur radius alone follows the zoom, 2 becoming 1 at 0.5. The ten ids
                      // differ only in the last argument, 0 to 9.
                      Ed().StyleEffect(&B, RI, s.S[0], c.Zoom * s.S[1], s.S[2], s.S[3], Byte(id - 11005));
                    }});
  return rows;
}

// The test parameter is the zoom. The texture folder, the helpers and the gradient are made once
// for a suite and not for each test, so a test that changes global state must put it back.
class FilterDispatcherTable : public ::testing::TestWithParam<float> {
 protected:
  // The tile is on disk and G_LastFolder_Texture is set before the helpers are created, so code
  // that looks for the texture folder from then on finds this one and not a folder of the machine.
  static void SetUpTestSuite() {
    // A texture of its own: a checker tile, so the texture rows change the picture.
    Textures = std::make_unique<QTemporaryDir>();
    QDir().mkpath(Textures->filePath(QStringLiteral("stone")));
    TBitmap tile(12, 12, pf24bit);
    // x counts bytes, 36 of them for 12 pixels, and x / 3 is the column. Bands four pixels wide
    // run diagonally: column 0 of row 0 is dark, column 4 is 230. Dark bytes rise to 20 + 35 * 5 =
    // 195, which fits a byte, and differ between channels, so the tile has colour.
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 36; ++x) tile.ScanLine(y)[x] = ((x / 3 + y) / 4) % 2 ? 230 : uint8_t(20 + x * 5);
    tile.SaveToFile(Textures->filePath(QStringLiteral("stone/t.bmp")));
    G_LastFolder_Texture = Textures->path() + QLatin1Char('/');
    CreateGlobalHelpers();
    const TColor colors[2] = {0x0000FF, 0xFF8000};
    G_Gradient = std::make_unique<TKavroGradient>(colors, 1);
  }
  // The gradient and the helpers go first, while the folder still exists. Resetting Textures comes
  // last, as it deletes the directory from disk.
  static void TearDownTestSuite() {
    G_Gradient.reset();
    FreeGlobalHelpers();
    G_LastFolder_Texture.clear();
    Textures.reset();
  }
  // One variable for this class and those derived from it. Each suite fills it in its own set-up
  // and empties it in its tear-down, so nothing is carried over from one suite to the next.
  static inline std::unique_ptr<QTemporaryDir> Textures;
};

// Draws each row twice on copies of one picture, first with the direct library call, then through
// RunFilterEffect, and compares the bytes. The settings are built anew for each row, so options
// set by one row do not reach the next.
TEST_P(FilterDispatcherTable, EveryIdMakesTheLibraryCallWithTheDialogsValues) {
  TFilterContext c;
  c.Zoom = GetParam();
  c.GradientFrame = TRect{0, 0, W, H};
  c.WorkAreaSize = W + H;
  c.TilesColors = {TRGBTriple{10, 200, 30}, TRGBTriple{250, 20, 90}, TRGBTriple{40, 40, 240}};
  TBitmap picture;
  MakeTestPicture(picture, W, H, pf24bit);
  for (const TRow& row : Rows()) {
    SCOPED_TRACE(testing::Message() << "filter " << row.Id << " at zoom " << c.Zoom);
    TFilterSettings s;
    s.S = row.S;
    s.Color = 0x3080E0;
    if (row.Options) row.Options(s);
    TBitmap expected, actual;
    expected.Assign(picture);
    actual.Assign(picture);
    // Set again before the second drawing: a filter that takes random numbers moves the seed on,
    // and both drawings have to start from the same point to be comparable.
    RandSeed = 77;
    row.Expected(expected, s, c);
    RandSeed = 77;
    RunFilterEffect(row.Id, s, c, actual, R);
    EXPECT_TRUE(PicturesEqual(expected, actual));
    // The row must do something, or it would hide a call that was lost.
    EXPECT_FALSE(PicturesEqual(picture, expected)) << "the row leaves the picture as it was";
  }
}

// A filter that blends its result back reaches the last column and row of the picture, as the
// library does for a rectangle reaching past the picture.
TEST_P(FilterDispatcherTable, BlendedBackFiltersReachTheLastColumnAndRow) {
  TFilterContext c;
  c.Zoom = GetParam();
  TBitmap picture;
  MakeTestPicture(picture, W, H, pf24bit);
  // Inclusive, so it runs to column 27 and row 19 of a picture whose last are 23 and 15. The
  // dispatcher gets the exact picture rectangle instead. An off-by-one between inclusive and
  // exclusive edges would leave the last column and row unblended and show up as a difference.
  const TInclusiveRect past{0, 0, W + 3, H + 3};
  using TLibrary = std::function<void(TBitmap&, const TFilterSettings&)>;
  const std::pair<TRow, TLibrary> cases[] = {
      {{2010, {70, 3, 20, 30, 60}, nullptr},
       [&](TBitmap& B, const TFilterSettings& s) {
         Ed().Trace(&B, past, s.S[0], c.Zoom * s.S[1], c.Zoom * s.S[2] / 15.0, s.S[3] / 200.0, s.S[4] / 100.0);
       }},
      {{11005, {60, 2, 40, -30, 0}, nullptr},
       [&](TBitmap& B, const TFilterSettings& s) {
         Ed().StyleEffect(&B, past, s.S[0], c.Zoom * s.S[1], s.S[2], s.S[3], 0);
       }},
  };
  for (const auto& [row, library] : cases) {
    SCOPED_TRACE(testing::Message() << "filter " << row.Id << " at zoom " << c.Zoom);
    TFilterSettings s;
    s.S = row.S;
    TBitmap expected, actual;
    expected.Assign(picture);
    actual.Assign(picture);
    library(expected, s);
    RunFilterEffect(row.Id, s, c, actual, TRect{0, 0, W, H});
    EXPECT_TRUE(PicturesEqual(expected, actual));
    EXPECT_FALSE(PicturesEqual(picture, expected));
  }
}

// Emboss Gray makes its grey levels in one pass and filters them as one level a pixel; the
// reading here is the embossed colour picture made grey and filtered as a colour picture. Odd
// sizes, rectangles inside and past the picture, shifts whose windows take the bilateral's small
// and large paths; one thread and many give the same bytes.
TEST_P(FilterDispatcherTable, EmbossGrayMatchesTheEmbossedPictureMadeGreyAndFiltered) {
  TFilterContext c;
  c.Zoom = GetParam();
  // A row of 61 pixels is 183 bytes, not a multiple of 4, 8 or 16, so code that works in blocks
  // also has to get the leftover end of the row right.
  constexpr int32_t PW = 61, PH = 37;
  TBitmap picture;
  MakeTestPicture(picture, PW, PH, pf24bit);
  // The last rectangle is narrower than most shifts: every pixel's neighbour is then itself.
  const TRect rects[] = {{0, 0, PW, PH}, {3, 2, 58, 35}, {40, 20, PW + 5, PH + 4}, {52, 4, 57, 30}};
  // At zoom 1 the filter sizes, the sum of the absolute shifts plus 1, come to 4, 11, 18 and 11.
  // The signs cover neighbours on either side.
  const std::array<int32_t, 5> shifts[] = {{2, 1, 0, 0, 0}, {-5, -5, 0, 0, 0}, {7, -10, 0, 0, 0}, {-10, 0, 0, 0, 0}};
  // Two settings have to move together: the limit for the row bands and the thread count that
  // ImgSource keeps for itself. With one left out, the run on one thread might still be split up.
  auto threads = [](int32_t n) {
    BE_SetMaxThreads(n);
    if (Ed().ImgSource) Ed().ImgSource->Threads = n;
  };
  for (const TRect& r : rects)
    for (const auto& shift : shifts) {
      SCOPED_TRACE(testing::Message() << "rect " << r.Left << "," << r.Top << "-" << r.Right << "," << r.Bottom
                                      << " shift " << shift[0] << "," << shift[1] << " zoom " << c.Zoom);
      TFilterSettings s;
      s.S = shift;
      const int32_t dx = Rnd(c.Zoom * s.S[0]), dy = Rnd(c.Zoom * s.S[1]);
      TBitmap expected, one, many;
      expected.Assign(picture);
      one.Assign(picture);
      many.Assign(picture);
      // The reference is drawn on one thread too, so that a fault in splitting the work cannot
      // alter both sides in the same way.
      threads(1);
      Pix().Emboss(expected, dx, dy, r.Left, r.Top, r.Right, r.Bottom);
      Pix().GrayscaleAverage(expected, r.Left, r.Top, r.Right, r.Bottom);
      Ed().BilateralFilter(&expected, InclusiveOf(r), std::abs(dx) + std::abs(dy) + 1, 0, 50);
      RunFilterEffect(6003, s, c, one, r);
      threads(7);
      RunFilterEffect(6003, s, c, many, r);
      // The thread settings are global, so they are put back in each round before the pictures are
      // compared.
      threads(0);
      EXPECT_TRUE(PicturesEqual(expected, one));
      EXPECT_TRUE(PicturesEqual(expected, many));
      EXPECT_FALSE(PicturesEqual(picture, expected));
    }
}

// At zoom 1 a forgotten zoom factor makes no difference; 0.5 brings it to light. Both values are
// exact as floats, so the products carry no error of their own.
INSTANTIATE_TEST_SUITE_P(Zooms, FilterDispatcherTable, ::testing::Values(1.0f, 0.5f));

// A suite of its own, to use the shared set-up with TEST_F. GetParam() must not be called in it,
// as these tests have no parameter; the zoom stays at the default of TFilterContext.
class FilterBands : public FilterDispatcherTable {};

// Every filter gives the bytes of one thread on seven, on a picture cut into bands of a few rows
// (the floor of a band's work lowered to a byte), its rectangle starting past the first row and
// column: a band that took its own first row for the picture's would show.
TEST_F(FilterBands, EveryFilterGivesOneThreadsBytesInManyBands) {
  constexpr int32_t PW = 67, PH = 45;
  const TRect r{3, 5, 61, 43};
  TFilterContext c;
  c.GradientFrame = TRect{0, 0, PW, PH};
  c.WorkAreaSize = PW + PH;
  c.TilesColors = {TRGBTriple{10, 200, 30}, TRGBTriple{250, 20, 90}, TRGBTriple{40, 40, 240}};
  TBitmap picture;
  MakeTestPicture(picture, PW, PH, pf24bit);
  // Sets the threads, starts from a fresh copy and the same seed, and runs the dispatcher. Thus
  // the thread count is the only thing that differs between two runs of a row.
  auto run = [&](const TRow& row, const TFilterSettings& s, int32_t threads, TBitmap& out) {
    BE_SetMaxThreads(threads);
    if (Ed().ImgSource) Ed().ImgSource->Threads = threads;
    out.Assign(picture);
    RandSeed = 77;
    RunFilterEffect(row.Id, s, c, out, r);
  };
  BE_SetBandFloor(1);
  for (const TRow& row : Rows()) {
    SCOPED_TRACE(testing::Message() << "filter " << row.Id);
    TFilterSettings s;
    s.S = row.S;
    s.Color = 0x3080E0;
    if (row.Options) row.Options(s);
    TBitmap one, many;
    run(row, s, 1, one);
    run(row, s, 7, many);
    EXPECT_TRUE(PicturesEqual(one, many));
  }
  // The band floor and the thread limits are global and outlast this test. The last run leaves 7
  // threads, so without these lines later tests in the process would run under other conditions.
  BE_SetBandFloor(0);
  BE_SetMaxThreads(0);
  if (Ed().ImgSource) Ed().ImgSource->Threads = 0;
}

// Guards the table itself: insert reports false for an id already present, so a row pasted twice
// is caught, and a catalogue id without a row fails by number. Ids that have a row but are not in
// the catalogue are listed by hand.
TEST(FilterDispatcherTableCoverage, EveryCatalogueIdAndEveryDispatcherOnlyIdHasARow) {
  std::set<int32_t> covered;
  for (const TRow& row : Rows()) EXPECT_TRUE(covered.insert(row.Id).second) << "two rows for " << row.Id;
  std::set<int32_t> ids = {2025, 4014, 6004, 10001};  // reached by other commands, not the tree
  for (const TFilterCategory& category : FilterCatalogue())
    for (const TFilterCatalogueEntry& entry : category.Filters)
      if (entry.Id != 6006) ids.insert(entry.Id);  // 6006 has no effect of its own
  for (int32_t id : ids) EXPECT_TRUE(covered.count(id)) << "no row for filter " << id;
}

// What a filter does, as its operation says, checked on a small picture.
enum class TProperty {
  Changes,      // the picture changes
  Distinct,     // the ids give pictures different from each other
  FlatStays,    // a flat picture stays as it is
  KeepsCentre,  // centred on the rectangle's middle pixel, that pixel stays
  TwoLevels,    // every byte ends 0 or 255
  Grey,         // every pixel ends grey
  Symmetric,    // the whole bitmap ends mirrored left to right
  Unchanged,    // the picture stays as it was
};

// One property checked for a group of ids. The sliders and options apply to each id of the group,
// and an id may appear in several cases with different values. Options run after the sliders are
// set and may change them.
struct TPropertyCase {
  std::vector<int32_t> Ids;
  TProperty Property;
  std::optional<std::array<int32_t, 5>> S = std::nullopt;  // the slider values; the reset values when left out
  std::function<void(TFilterSettings&)> Options = nullptr;
};

// Both ends are included; a First above Last gives an empty list.
std::vector<int32_t> IdRange(int32_t First, int32_t Last) {
  std::vector<int32_t> ids;
  for (int32_t id = First; id <= Last; ++id) ids.push_back(id);
  return ids;
}

// Joins the parts in the order given and keeps duplicates, so a range and single ids can be mixed
// in one case.
std::vector<int32_t> Ids(std::initializer_list<std::vector<int32_t>> Parts) {
  std::vector<int32_t> ids;
  for (const std::vector<int32_t>& p : Parts) ids.insert(ids.end(), p.begin(), p.end());
  return ids;
}

// Where a fresh dialog puts the sliders when the filter is chosen: the designed position 0
// pulled into each range the filter sets, or the filter's own positions.
std::array<int32_t, 5> ResetValues(const TFilterLayout& Layout) {
  std::array<int32_t, 5> s{};
  // A minimum of 1 gives 1, a minimum of -100 gives 0, and a slider whose range is not set stays
  // 0. The filter's own positions are copied afterwards, as they replace these values.
  for (size_t i = 0; i < 5; ++i)
    if (Layout.Ranges[i].Set) s[i] = std::max(0, Layout.Ranges[i].Min);
  if (Layout.Positions) std::copy(Layout.Positions->begin(), Layout.Positions->end(), s.begin());
  return s;
}

// Looks inside R only: the border outside it keeps its colours, so testing the whole bitmap would
// fail for a correct filter.
bool AllGrey(const TBitmap& B) {
  for (int y = R.Top; y < R.Bottom; ++y)
    for (int x = R.Left; x < R.Right; ++x) {
      const uint8_t* p = B.ScanLine(y) + 3 * x;
      if (p[0] != p[1] || p[1] != p[2]) return false;
    }
  return true;
}

// Goes by bytes, from 6 up to but not including 66 in each row, so each channel is tested for
// itself and a pure colour such as 255, 0, 0 passes.
bool TwoLevelsOnly(const TBitmap& B) {
  for (int y = R.Top; y < R.Bottom; ++y)
    for (int x = 3 * R.Left; x < 3 * R.Right; ++x)
      if (B.ScanLine(y)[x] != 0 && B.ScanLine(y)[x] != 255) return false;
  return true;
}

// Compares pixel x with pixel W - 1 - x, three bytes in the same channel order: 0 with 23, on to
// 11 with 12. W is even, so no middle column is left over.
bool MirroredLeftToRight(const TBitmap& B) {
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W / 2; ++x)
      if (!std::equal(B.ScanLine(y) + 3 * x, B.ScanLine(y) + 3 * x + 3, B.ScanLine(y) + 3 * (W - 1 - x))) return false;
  return true;
}

class FilterProperties : public FilterDispatcherTable {};

// Needs no library call to compare with: it runs each filter through the dispatcher and checks
// what the result must look like. It also checks that nothing outside the rectangle changed,
// except for the ids listed as working on the whole bitmap.
TEST_F(FilterProperties, EveryDeclaredFilterDoesWhatItsOperationSays) {
  using P = TProperty;
  // The middle is 12, 8. The blur cases pass it as slider values, and those are multiplied by the
  // zoom, so the centre lands on this pixel only at zoom 1.
  const int32_t cx = (R.Left + R.Right) / 2, cy = (R.Top + R.Bottom) / 2;
  const std::vector<TPropertyCase> cases = {
      {IdRange(11005, 11014), P::Distinct},
      {IdRange(3001, 3006), P::Distinct},
      {IdRange(3007, 3015), P::Distinct},
      {IdRange(3016, 3018), P::Distinct, {{40, 200, 0, 0, 0}}},
      {IdRange(2001, 2004), P::Distinct, {{2, 0, 0, 0, 0}}},
      {{4002, 4004, 4005, 4006, 4007, 4008, 4009, 4010}, P::Distinct, {{60, 0, 0, 0, 0}}},
      {{2005, 2006, 2007}, P::Changes, {{6, 20, 5, 0, 0}}},
      {{2012, 2014, 2015}, P::Distinct, {{2, 5, 0, 0, 0}}},
      // Borders wide enough for the 3-D variant's bevels.
      {{7002, 7003}, P::Distinct, {{40, 8, 6, 0, 0}}, [](TFilterSettings& s) { s.FrameLight = 1; }},
      {{13002}, P::KeepsCentre, {{100, cx, cy, 0, 0}}},
      {{13004}, P::KeepsCentre, {{90, cx, cy, 0, 0}}},
      // At its reset values every filter whose strength starts at 0, and every smoothing, leaves a flat
      // picture as it is.
      {Ids({IdRange(2001, 2010), IdRange(4001, 4013), {4015, 4016, 5002, 6001, 6004, 6006}, IdRange(7001, 7004),
            {10001, 10002}, IdRange(10004, 10009), {11001, 11002, 12001, 12002}, IdRange(13001, 13010)}),
       P::FlatStays},
      {{2016}, P::TwoLevels},
      {{6003}, P::Grey, {{2, 1, 0, 0, 0}}},
      {{4013}, P::Grey, {{70, 0, 0, 0, 0}}, [](TFilterSettings& s) { s.BlackWhite = true; }},
      {{13001}, P::Symmetric},
      // No effect of its own; the designed twisting matrix is the identity.
      {{6006}, P::Unchanged, {{50, 50, 50, 50, 0}}},
      {{4011}, P::Unchanged},
      {{2010,  2011,  2013,  2017,  2018,  2019,  2021,  2025,  4001,  4003,  4012,  4014,
        4015,  4016,  5001,  5002,  6001,  6002,  6004,  7001,  7004,  10001, 10002, 10003,
        10005, 10007, 11001, 11002, 11003, 11004, 12001, 12002, 13005, 13006, 13007, 13008},
       P::Changes,
       {{60, 20, 30, 40, 50}}},
  };
  TFilterContext c;
  c.GradientFrame = TRect{0, 0, W, H};
  c.WorkAreaSize = W + H;
  c.TilesColors = {TRGBTriple{10, 200, 30}, TRGBTriple{250, 20, 90}, TRGBTriple{40, 40, 240}};
  TBitmap picture, flat;
  MakeTestPicture(picture, W, H, pf24bit);
  // The channels are 60, 110 and 160: flat but not grey, so a filter that tints, greys or mixes
  // channels at its reset values is noticed too.
  MakePicture(flat, W, H, pf24bit, [](int, int, int channel) { return uint8_t(60 + 50 * channel); });
  // The filters that work on the whole bitmap rather than inside the rectangle.
  const std::set<int32_t> whole = {13001, 7001, 7002, 7003};
  std::set<int32_t> checked;
  for (const TPropertyCase& k : cases) {
    std::deque<TBitmap> results;  // bitmaps do not move
    for (int32_t id : k.Ids) {
      const TFilterOperation* op = FindFilterOperation(id);
      // Ends the test when the id has no operation, because op is dereferenced below for its
      // layout.
      ASSERT_TRUE(op) << id;
      checked.insert(id);
      SCOPED_TRACE(testing::Message() << "filter " << id);
      TFilterSettings s;
      s.S = k.S ? *k.S : ResetValues(op->Layout);
      if (k.Options) k.Options(s);
      const TBitmap& source = k.Property == P::FlatStays ? flat : picture;
      TBitmap& b = results.emplace_back();
      b.Assign(source);
      RandSeed = 77;
      RunFilterEffect(id, s, c, b, R);
      // The box is inclusive and is compared with RI for that reason. Left greater than Right
      // means that nothing changed, which is allowed here; whether a change is required is for the
      // switch to say.
      const TInclusiveRect changed = ChangedBox(source, b);
      if (!whole.count(id)) {
        EXPECT_TRUE(changed.Left > changed.Right || (changed.Left >= RI.Left && changed.Top >= RI.Top &&
                                                     changed.Right <= RI.Right && changed.Bottom <= RI.Bottom))
            << "changed outside the rectangle";
      }
      switch (k.Property) {
        // Distinct asks for a change as well: among several different pictures, one could still be
        // the untouched source, and the comparison in pairs would not notice.
        case P::Changes:
        case P::Distinct:
          EXPECT_FALSE(PicturesEqual(source, b)) << "the picture stays as it was";
          break;
        case P::FlatStays:
        case P::Unchanged:
          EXPECT_TRUE(PicturesEqual(source, b));
          break;
        case P::KeepsCentre:
          // Without this check a blur that did nothing at all would pass, as its centre pixel
          // would of course be unchanged.
          EXPECT_FALSE(PicturesEqual(source, b));
          EXPECT_TRUE(
              std::equal(source.ScanLine(cy) + 3 * cx, source.ScanLine(cy) + 3 * cx + 3, b.ScanLine(cy) + 3 * cx));
          break;
        case P::TwoLevels:
          EXPECT_TRUE(TwoLevelsOnly(b));
          break;
        case P::Grey:
          EXPECT_TRUE(AllGrey(b));
          break;
        case P::Symmetric:
          EXPECT_TRUE(MirroredLeftToRight(b));
          break;
      }
    }
    if (k.Property != P::Distinct) continue;
    // Each pair is compared once, which makes 45 comparisons for the ten looks. It waits until the
    // group is finished because it needs all the results at once.
    for (size_t i = 0; i < results.size(); ++i)
      for (size_t j = i + 1; j < results.size(); ++j)
        EXPECT_FALSE(PicturesEqual(results[i], results[j])) << k.Ids[i] << " and " << k.Ids[j] << " look alike";
  }
  // Works the other way round from the loop above: each declared operation must have come up in at
  // least one case, so a filter added without a property fails here.
  for (const TFilterOperation& op : FilterOperations()) EXPECT_TRUE(checked.count(op.Id)) << "nothing checks " << op.Id;
}

}  // namespace

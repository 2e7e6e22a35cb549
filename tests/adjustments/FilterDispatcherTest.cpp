// Every filter id of the dispatcher against the library call it stands for, made with the
// dialog's values in the library's own argument order. A swapped or misplaced argument changes
// the pixels, so each row fails on its own.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <functional>
#include <numbers>
#include <memory>
#include <set>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "adjustments/FilterCatalogue.h"
#include "adjustments/FilterDispatcher.h"
#include "document/GlobalHelpers.h"
#include "base/Globals.h"
#include "document/Kavro_Textures_Shell.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "support/PictureCompare.h"

namespace {

constexpr int W = 24, H = 16;
const TRect R{2, 1, 22, 15};        // the working rectangle, right and bottom exclusive
const TRect RI{2, 1, 21, 14};       // the same, inclusive, as the bitmap editor takes it
constexpr int x1 = 2, y1 = 1, x2 = 22, y2 = 15;

int32_t Rnd(double v) { return int32_t(Round(v)); }
int32_t Max1(double v) { return std::max<int32_t>(1, Rnd(v)); }

// What the dispatcher should have done, written from the library's signatures.
using TExpected = std::function<void(TBitmap& B, const TFilterSettings& s, const TFilterContext& c)>;

struct TRow {
  int32_t Id;
  std::array<int32_t, 5> S;
  TExpected Expected;
  std::function<void(TFilterSettings&)> Options = nullptr;
};

Tbitmapeditor& Ed() { return *G_BitmapEditor; }
Tmypix& Pix() { return *G_Pixlib; }

void Texture(TBitmap& T, bool Invert, bool Colourise, float Z) {
  Textures_PrepareFillTexture(T, Invert, Colourise);
  if (Z == 1 || T.Empty()) return;
  G_ImageEnProc->AttachedBitmap = &T;
  G_ImageEnProc->Resample(std::max(1, Rnd(Z * T.Width())), std::max(1, Rnd(Z * T.Height())), rfLanczos3);
  G_ImageEnProc->AttachedBitmap = nullptr;
}

void Frame(TBitmap& B, const TFilterSettings& s, float Z, bool ThreeD) {
  TBitmap T, D(B.Width(), B.Height(), pf24bit);
  Texture(T, false, false, Z);
  if (!T.Empty()) Pix().TileTexture(D, x1, y1, x2, y2, T);
  // Slider 2 "Horiz. borders" (up to W div 2) sets the width of the side bands.
  Pix().Frame(B, s.Color, Rnd(Z * s.S[1]), Rnd(Z * s.S[2]), D, 1 - s.S[0] / 100.0, std::max(0, s.ColorBlendMode),
              ThreeD, ThreeD && s.FrameLight == 1);
}

std::vector<TRow> Rows() {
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
         const double k = std::max(double(c.Zoom) * s.S[0], 1.0);
         Ed().MedianFilter(&B, RI, Rnd(k), 1);
         Ed().UnsharpMask(&B, RI, 80, 0, 0, 0, 0, float(k / 8 + 2), k / 5);
       }},
      {2009, {8, 0, 0, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
         const double k = std::max(double(c.Zoom) * s.S[0], 1.0);
         Ed().MedianFilter(&B, RI, Rnd(k), 1);
         Ed().Morphology(&B, RI, 1, Rnd(k / 2));
         Ed().UnsharpMask(&B, RI, 80, 0, 0, 0, 0, float(k / 8 + 2), k / 5);
       }},
      {2010, {70, 3, 20, 30, 60},
       [](TBitmap& B, auto& s, auto& c) {
         Ed().Trace(&B, RI, s.S[0], c.Zoom * s.S[1], c.Zoom * s.S[2] / 15.0, s.S[3] / 200.0, s.S[4] / 100.0);
       }},
      {2011, {40, 20, 30, 60, 0},
       [](TBitmap& B, auto& s, auto& c) {
         Pix().BoostColors(B, x1, y1, x2, y2, 9, Rnd(s.S[3] * 50 / 100.0 + 50), 0.5);
         // Micro-sharpen 60, whites -50, blacks 50, threshold S3 + 100, amount S1 / 2.
         Ed().UnsharpMask(&B, RI, 60, -50, 50, Byte(s.S[2] + 100), 0, float(s.S[0] / 2.0), c.Zoom * s.S[1] / 10.0 + 1.5);
       }},
      {2012, {3, 0, 0, 0, 0}, [](TBitmap& B, auto& s, auto& c) { Ed().FindEdgesSobel(&B, RI, c.Zoom * s.S[0]); }},
      {2013, {2, 20, 30, 60, 0},
       [](TBitmap& B, auto& s, auto& c) {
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
         Pix().BoostColors(B, x1, y1, x2, y2, 0, Rnd(s.S[3] / 100.0 * 50) + 50, 0.5);
         Ed().WaterColor(&B, RI, Rnd(c.Zoom * s.S[0]), s.S[1] + 1, 11, Rnd(s.S[2] / 100.0 * 205 + 50));
       },
       [](TFilterSettings& s) { s.Watercolor = 2; }},
      {2019, {3, 40, 30, 20, 10},
       [](TBitmap& B, auto& s, auto& c) {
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
         Pix().ColorTwisting(B, x1, y1, x2, y2, std::vector<int32_t>(s.Twist.begin(), s.Twist.end()));
       },
       [](TFilterSettings& s) { s.Twist = {0, 255, 0, 100, 100, 55, 255, 0, 0}; }},
      {4012, {60, 30, 40, 0, 0},
       [](TBitmap& B, auto& s, auto&) {
         TBitmap D;
         D.Assign(B);
         Pix().BlendColor(D, x1, y1, x2, y2, s.Color, 100, 2, false, 1);
         Pix().Dissolvence(B, x1, y1, x2, y2, D, 0, 0, s.S[0], s.S[1], 0);
         Ed().BrightnessContrastCurve(&B, RI, 0, s.S[2] / 255.0, 0.19);
       },
       [](TFilterSettings& s) { s.ColorBlendMode = 2; }},
      {4013, {70, 0, 0, 0, 0},
       [](TBitmap& B, auto& s, auto&) {
         const TFilterSIM& row = FilterSIMTable()[2];
         Pix().FilterSimulation(B, x1, y1, x2, y2, RGB(row.R, row.G, row.B), s.S[0]);
         Pix().GrayscaleWeighted(B, x1, y1, x2, y2, 0.3, 0.6, 0.1);
       },
       [](TFilterSettings& s) {
         s.FilterSim = 3;
         s.BlackWhite = true;
       }},
      {4014, {0, 0, 0, 0, 0}, [](TBitmap& B, auto&, auto&) { Pix().ToneGrayscale(B, x1, y1, x2, y2); }},
      {4015, {70, 20, 10, 30, 40},
       [](TBitmap& B, auto& s, auto&) {
         Pix().SepiaStudio(B, x1, y1, x2, y2, 2, s.S[0], s.S[1], s.S[2]);
         Ed().BrightnessContrastCurve(&B, RI, 0, s.S[4] / 255.0, 0.19);
         Ed().HueSaturation(&B, RI, 0, 0, s.S[3]);
       },
       [](TFilterSettings& s) { s.Sepia = 2; }},
      {4016, {70, 0, 0, 0, 0},
       [](TBitmap& B, auto& s, auto&) { Pix().BlendColor(B, x1, y1, x2, y2, s.Color, s.S[0], 4, true, 1); },
       [](TFilterSettings& s) {
         s.ColorBlendMode = 4;
         s.PreserveLum = 2;
       }},
      // Effects
      {13001, {2, 0, 0, 0, 0}, [](TBitmap& B, auto&, auto&) { Pix().MirrorBottomToTop(B); }},
      // Amount, then the centre in the picture.
      {13002, {60, 16, 5, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
         Ed().ImgSrcZoomBlur(&B, RI, Rnd(c.Zoom * s.S[1]), Rnd(c.Zoom * s.S[2]), s.S[0] / 100.0);
       }},
      {13003, {3, 30, 0, 0, 0},
       [pi](TBitmap& B, auto& s, auto&) { Ed().ImgSrcMotionBlur(&B, RI, s.S[0], s.S[1] * pi / 180); }},
      // Angle in radians, quality 0.5, then the centre.
      {13004, {20, 16, 5, 0, 0},
       [pi](TBitmap& B, auto& s, auto& c) {
         Ed().ImgSrcRadialBlur(&B, RI, Rnd(c.Zoom * s.S[1]), Rnd(c.Zoom * s.S[2]), 0.5, s.S[0] * pi / 180);
       }},
      {13005, {30, 4, 0, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
         Pix().Glass(B, x1, y1, x2, y2, s.S[0], Max1(std::max(double(c.Zoom) * s.S[1], 1.0)));
       }},
      {13006, {30, 4, 10, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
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
         Pix().BumpingPixelShift(false, 2, s.S[0], s.S[1], B, x1, y1, x2, y2, 0);
       },
       [](TFilterSettings& s) { s.FilterBlendMode = 2; }},
      // Gradient
      {5001, {0, 0, 0, 0, 0},
       [](TBitmap& B, auto&, auto& c) { G_Gradient->DrawOnBitmap(B, R, c.GradientFrame, 0, 1); }},
      {5002, {30, 0, 0, 0, 0},
       [](TBitmap& B, auto& s, auto&) {
         Pix().GradientMap(B, x1, y1, x2, y2, G_Gradient->BlendMode(), 100 - s.S[0], G_Gradient->Table);
       }},
      // Edges
      {6001, {3, 2, 40, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
         Pix().BumpingPixelShift(true, 1, Rnd(c.Zoom * s.S[0]), Rnd(c.Zoom * s.S[1]), B, x1, y1, x2, y2, s.S[2] / 30.0);
       },
       [](TFilterSettings& s) { s.FilterBlendMode = 1; }},
      {6002, {4, 0, 0, 0, 0},
       [](TBitmap& B, auto& s, auto&) {
         Tbitmapeditor::TbeKernel5x5 kernel{};
         int32_t divisor = s.S[0];
         std::vector<int32_t> values(s.Kernel.begin(), s.Kernel.end());
         values.push_back(s.S[0]);
         Tbitmapeditor::MakeConvolutionKernel(kernel, divisor, values);
         Ed().Convolve(&B, RI, s.S[0], kernel);
       }},
      {6003, {2, 1, 0, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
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
         TBitmap source;
         source.Assign(B);
         Pix().Tiles(B, source, x1, y1, x2, y2, s.S[0], Rnd(c.Zoom * s.S[1] / 400.0 * c.WorkAreaSize / (s.S[0] / 7 + 1)),
                     true, c.TilesColors);
       },
       [](TFilterSettings& s) { s.Colored = true; }},
      // Detail / Noise
      {10001, {20, 3, 0, 0, 0},
       [](TBitmap& B, auto& s, auto&) { Pix().AdaptiveSharpen(B, x1, y1, x2, y2, 2 * s.S[0], s.S[1]); }},
      {10002, {20, 30, 5, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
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
         TBitmap T;
         Texture(T, G_TexturesShell->Inverted, G_TexturesShell->Colored, c.Zoom);
         Pix().BlendTexture(Byte(G_TexturesShell->BlendMode), B, R, s.S[0], T);
       }},
      {12002, {60, 30, 45, 0, 0},
       [](TBitmap& B, auto& s, auto& c) {
         TBitmap T;
         Texture(T, G_TexturesShell->Inverted, G_TexturesShell->Colored, c.Zoom);
         Pix().PaperCanvas(B, T, s.S[0], x1, y1, x2, y2, Rnd(T.Width() * s.S[1] / 150.0), Rnd(T.Height() * s.S[2] / 150.0));
       }},
  };
  for (int32_t id = 3001; id <= 3006; ++id)
    rows.push_back({id, {}, [id](TBitmap& B, auto&, auto&) { Pix().InvertChannels(B, x1, y1, x2, y2, id - 3000); }});
  for (int32_t id = 3007; id <= 3015; ++id)
    rows.push_back({id, {}, [id](TBitmap& B, auto&, auto&) { Ed().CopyChannel(&B, RI, Byte(id - 3007)); }});
  static const int32_t variants[7] = {1, 2, 3, 4, 6, 7, 5};
  for (int32_t id = 4004; id <= 4010; ++id)
    rows.push_back({id, {60, 0, 0, 0, 0}, [id](TBitmap& B, auto& s, auto&) {
                      Pix().Colorize(B, x1, y1, x2, y2, variants[id - 4004], s.S[0], s.Color);
                    }});
  // Amount boost, blur radius, contrast and saturation, then the style of the look.
  for (int32_t id = 11005; id <= 11014; ++id)
    rows.push_back({id, {60, 2, 40, -30, 0}, [id](TBitmap& B, auto& s, auto& c) {
                      Ed().StyleEffect(&B, RI, s.S[0], c.Zoom * s.S[1], s.S[2], s.S[3], Byte(id - 11005));
                    }});
  return rows;
}

class FilterDispatcherTable : public ::testing::TestWithParam<float> {
 protected:
  static void SetUpTestSuite() {
    // A texture of its own: a checker tile, so the texture rows change the picture.
    Textures = std::make_unique<QTemporaryDir>();
    QDir().mkpath(Textures->filePath(QStringLiteral("stone")));
    TBitmap tile(12, 12, pf24bit);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 36; ++x) tile.ScanLine(y)[x] = ((x / 3 + y) / 4) % 2 ? 230 : uint8_t(20 + x * 5);
    tile.SaveToFile(Textures->filePath(QStringLiteral("stone/t.bmp")));
    G_LastFolder_Texture = Textures->path() + QLatin1Char('/');
    CreateGlobalHelpers();
    const TColor colors[2] = {0x0000FF, 0xFF8000};
    G_Gradient = std::make_unique<TKavroGradient>(colors, 1);
  }
  static void TearDownTestSuite() {
    G_Gradient.reset();
    FreeGlobalHelpers();
    G_LastFolder_Texture.clear();
    Textures.reset();
  }
  static inline std::unique_ptr<QTemporaryDir> Textures;
};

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
    RandSeed = 77;
    row.Expected(expected, s, c);
    RandSeed = 77;
    RunFilterEffect(row.Id, s, c, actual, R);
    EXPECT_TRUE(PicturesEqual(expected, actual));
    // The row must do something, or it would hide a call that was lost.
    EXPECT_FALSE(PicturesEqual(picture, expected)) << "the row leaves the picture as it was";
  }
}

INSTANTIATE_TEST_SUITE_P(Zooms, FilterDispatcherTable, ::testing::Values(1.0f, 0.5f));

TEST(FilterDispatcherTableCoverage, EveryCatalogueIdAndEveryDispatcherOnlyIdHasARow) {
  std::set<int32_t> covered;
  for (const TRow& row : Rows()) EXPECT_TRUE(covered.insert(row.Id).second) << "two rows for " << row.Id;
  std::set<int32_t> ids = {2025, 4014, 6004, 10001};  // reached by other commands, not the tree
  for (const TFilterCategory& category : FilterCatalogue())
    for (const TFilterCatalogueEntry& entry : category.Filters)
      if (entry.Id != 6006) ids.insert(entry.Id);  // 6006 has no effect of its own
  for (int32_t id : ids) EXPECT_TRUE(covered.count(id)) << "no row for filter " << id;
}

}  // namespace

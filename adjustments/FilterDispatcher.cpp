#include "adjustments/FilterDispatcher.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "adjustments/FilterCatalogue.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Textures_Shell.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"


namespace {

int32_t Max1(double v) { return std::max<int32_t>(1, int32_t(Round(v))); }
int32_t RoundI(double v) { return int32_t(Round(v)); }

// The current texture, resampled by Z for a reduced preview.
void PreparedTexture(TBitmap& T, bool Invert, bool Colourise, float Z) {
  Textures_PrepareFillTexture(T, Invert, Colourise);
  if (Z == 1 || T.Empty()) return;
  G_ImageEnProc->AttachedBitmap = &T;
  G_ImageEnProc->Resample(std::max(1, RoundI(Z * T.Width())), std::max(1, RoundI(Z * T.Height())), rfLanczos3);
  G_ImageEnProc->AttachedBitmap = nullptr;
}

void FrameEffect(const TFilterSettings& s, float Z, TBitmap& B, const TRect& r, bool ThreeD) {
  TBitmap T;
  PreparedTexture(T, false, false, Z);
  TBitmap D(B.Width(), B.Height(), pf24bit);
  if (!T.Empty()) G_Pixlib->TileTexture(D, r.Left, r.Top, r.Right, r.Bottom, T);
  const bool topLeft = ThreeD && s.FrameLight == 1;
  G_Pixlib->Frame(B, s.Color, RoundI(Z * s.S[1]), RoundI(Z * s.S[2]), D, 1 - s.S[0] / 100.0,
                  std::max(0, s.ColorBlendMode), ThreeD, topLeft);
}

}  // namespace

bool FilterAvailable(int32_t) { return true; }

void RunFilterEffect(int32_t id, const TFilterSettings& s, const TFilterContext& c, TBitmap& B, const TRect& r) {
  if (!FilterAvailable(id) || r.Right <= r.Left || r.Bottom <= r.Top) return;
  Tmypix& pix = *G_Pixlib;
  Tbitmapeditor& ed = *G_BitmapEditor;
  const float Z = c.Zoom;
  const int32_t S1 = s.S[0], S2 = s.S[1], S3 = s.S[2], S4 = s.S[3], S5 = s.S[4];
  const int32_t x1 = r.Left, y1 = r.Top, x2 = r.Right, y2 = r.Bottom;
  // The bitmap editor takes the rectangle inclusive.
  const TInclusiveRect ri = InclusiveOf(r);
  (void)S4;
  (void)S5;
  B.SetPixelFormat(pf24bit);
  G_ImageEnProc->AttachedBitmap = &B;

  switch (id) {
    case 2001: ed.Morphology(&B, ri, 2, Max1(Z * S1)); break;
    case 2002: ed.Morphology(&B, ri, 3, Max1(Z * S1)); break;
    case 2003: ed.Morphology(&B, ri, 1, Max1(Z * S1)); break;
    case 2004: ed.Morphology(&B, ri, 0, Max1(Z * S1)); break;
    case 2009: {
      const double k = std::max(double(Z) * S1, 1.0);
      ed.MedianFilter(&B, ri, RoundI(k), 1);
      ed.Morphology(&B, ri, 1, RoundI(k / 2));
      ed.UnsharpMask(&B, ri, 80, 0, 0, 0, 0, float(k / 8 + 2), k / 5);
      break;
    }
    case 2005: ed.OilPaint(&B, ri, RoundI(Z * S1), S2 + 10); break;
    case 2006: ed.OilPaint1(&B, ri, RoundI(Z * S1), S2 + 10, S3); break;
    case 2007: ed.OilPaint2(&B, ri, RoundI(Z * S1), S2 + 10, S3); break;
    case 2008: {
      const double k = std::max(double(Z) * S1, 1.0);
      ed.MedianFilter(&B, ri, RoundI(k), 1);
      // Unsharp mask: radius K / 5, amount K / 8 + 2, threshold 0, blacks 0, whites 0, micro 80.
      ed.UnsharpMask(&B, ri, 80, 0, 0, 0, 0, float(k / 8 + 2), k / 5);
      break;
    }
    case 2010: ed.Trace(&B, ri, S1, Z * S2, Z * S3 / 15.0, S4 / 200.0, S5 / 100.0); break;
    case 2011:
      pix.BoostColors(B, x1, y1, x2, y2, 9, RoundI(S4 * 50 / 100.0 + 50), 0.5);
      ed.UnsharpMask(&B, ri, 60, -50, 50, Byte(std::clamp(S3 + 100, 0, 255)), 0, float(S1 / 2.0),
                     Z * S2 / 10.0 + 1.5);
      break;
    // No colouring; edge finder 2 (Sobel).
    case 2017: ed.PencilSketch(&B, ri, Z * S1, S2, S3, S4, 0, 2); break;
    case 2018: {
      static const int32_t blends[4] = {8, 1, 11, 12};
      pix.BoostColors(B, x1, y1, x2, y2, 0, RoundI(S4 / 100.0 * 50) + 50, 0.5);
      ed.WaterColor(&B, ri, RoundI(Z * S1), S2 + 1, blends[std::clamp(s.Watercolor, 0, 3)],
                    RoundI(S3 / 100.0 * 205 + 50));
      break;
    }
    case 2019:
      pix.BoostColors(B, x1, y1, x2, y2, 0, 100, 0.5);
      ed.Crayon(&B, ri, Z * S1, S2, S3, S4, S5);
      break;
    case 2021: ed.HalfTone(&B, ri, RoundI(Z * S1), true); break;
    case 2025: ed.Stipple(&B, ri, Max1(Z * S1), 4, 0); break;
    case 3001: case 3002: case 3003: case 3004: case 3005: case 3006:
      pix.InvertChannels(B, x1, y1, x2, y2, id - 3000);
      break;
    case 3007: case 3008: case 3009: case 3010: case 3011: case 3012: case 3013: case 3014: case 3015:
      ed.CopyChannel(&B, ri, Byte(id - 3007));
      break;
    case 3016: pix.ThresholdRed(B, x1, y1, x2, y2, S1, S2); break;
    case 3017: pix.ThresholdGreen(B, x1, y1, x2, y2, S1, S2); break;
    case 3018: pix.ThresholdBlue(B, x1, y1, x2, y2, S1, S2); break;
    case 4001: pix.BoostColors(B, x1, y1, x2, y2, s.FilterBlendMode, S1, S2 / 100.0); break;
    case 4002: pix.Colorize(B, x1, y1, x2, y2, 0, S1, s.Color); break;
    case 4003: pix.ColorizeTint(B, x1, y1, x2, y2, s.Color, S2, S1); break;
    case 4004: case 4005: case 4006: case 4007: case 4008: case 4009: case 4010: {
      static const int32_t variants[7] = {1, 2, 3, 4, 6, 7, 5};
      pix.Colorize(B, x1, y1, x2, y2, variants[id - 4004], S1, s.Color);
      break;
    }
    case 4011: pix.ColorTwisting(B, x1, y1, x2, y2, std::vector<int32_t>(s.Twist.begin(), s.Twist.end())); break;
    case 4012: {
      TBitmap D;
      D.Assign(B);
      if (s.ColorBlendMode < 1) {
        D.Canvas().Brush.Color = s.Color;
        D.Canvas().FillRect(r);
      } else {
        pix.BlendColor(D, x1, y1, x2, y2, s.Color, 100, s.ColorBlendMode, false, 1);
      }
      pix.Dissolvence(B, x1, y1, x2, y2, D, 0, 0, S1, S2, 0);
      if (S3 >= 1) ed.BrightnessContrastCurve(&B, ri, 0, S3 / 255.0, 0.19);
      break;
    }
    case 4013: {
      TColor color = s.Color;
      if (s.FilterSim >= 1 && s.FilterSim <= FilterSIMCount) {
        const TFilterSIM& row = FilterSIMTable()[size_t(s.FilterSim - 1)];
        color = RGB(row.R, row.G, row.B);
      }
      pix.FilterSimulation(B, x1, y1, x2, y2, color, S1);
      if (s.BlackWhite) pix.GrayscaleWeighted(B, x1, y1, x2, y2, 0.3, 0.6, 0.1);
      break;
    }
    case 4014: pix.ToneGrayscale(B, x1, y1, x2, y2); break;
    case 4015:
      pix.SepiaStudio(B, x1, y1, x2, y2, std::max(0, s.Sepia), S1, S2, S3);
      if (S5 != 0) ed.BrightnessContrastCurve(&B, ri, 0, S5 / 255.0, 0.19);
      if (S4 != 0) ed.HueSaturation(&B, ri, 0, 0, S4);
      break;
    case 4016: {
      // "No Preserve" model 0; "Preserve lum. 1" HSL lightness (2); "Preserve lum. 2 " luma (1).
      static const int32_t models[3] = {0, 2, 1};
      const int32_t p = std::clamp(s.PreserveLum, 0, 2);
      pix.BlendColor(B, x1, y1, x2, y2, s.Color, S1, std::max(0, s.ColorBlendMode), p != 0, models[p]);
      break;
    }
    case 13001:
      switch (S1) {
        case 0: pix.MirrorRightToLeft(B); break;
        case 1: pix.MirrorLeftToRight(B); break;
        case 2: pix.MirrorBottomToTop(B); break;
        case 3: pix.MirrorTopToBottom(B); break;
        default: break;
      }
      break;
    // The builders take the centre first.
    case 13002: ed.ImgSrcZoomBlur(&B, ri, RoundI(Z * S2), RoundI(Z * S3), S1 / 100.0); break;
    case 13003: ed.ImgSrcMotionBlur(&B, ri, S1, S2 * std::numbers::pi / 180); break;
    case 13004: ed.ImgSrcRadialBlur(&B, ri, RoundI(Z * S2), RoundI(Z * S3), 0.5, S1 * std::numbers::pi / 180); break;
    case 13005: pix.Glass(B, x1, y1, x2, y2, S1, Max1(std::max(double(Z) * S2, 1.0))); break;
    case 13006:
      pix.GaussianBlur(B, x1, y1, x2, y2, Z * (S3 / 10.0 + 0.2));
      pix.Glass(B, x1, y1, x2, y2, S1, Max1(std::max(double(Z) * S2, 1.0)));
      break;
    case 13007:
      if (s.Ripple == 2)
        pix.RippleRandom(B, x1, y1, x2, y2, RoundI(Z * S1 / 10.0));
      else
        pix.RippleShift(B, RoundI(Z * S1 / 10.0), x1, y1, x2, y2, s.Ripple == 1 ? 1 : 0);
      break;
    case 13008: pix.Spray(B, x1, y1, x2, y2, S1 / 10); break;
    case 13009: pix.Mosaic(B, RoundI(Z * S1), x1, y1, x2, y2); break;
    case 13010: pix.BumpingPixelShift(false, std::max(0, s.FilterBlendMode), S1, S2, B, x1, y1, x2, y2, 0); break;
    case 5001:
      if (G_Gradient) G_Gradient->DrawOnBitmap(B, r, c.GradientFrame, 0, 1);
      break;
    case 5002:
      if (G_Gradient) pix.GradientMap(B, x1, y1, x2, y2, G_Gradient->BlendMode(), 100 - S1, G_Gradient->Table);
      break;
    case 2012: ed.FindEdgesSobel(&B, ri, Z * S1); break;
    case 2013: ed.FindEdgesCanny(&B, ri, Z * S1, Z * S2 / 15.0, S3 / 200.0, S4 / 100.0); break;
    case 2014: ed.FindEdges1(&B, ri, Z * S1, S2); break;
    case 2015: ed.FindEdges2(&B, ri, Z * S1, S2); break;
    case 2016: ed.Threshold(&B, ri, S1, S1); break;
    case 6001:
      pix.BumpingPixelShift(true, std::max(0, s.FilterBlendMode), RoundI(Z * S1), RoundI(Z * S2), B, x1, y1, x2, y2,
                            S3 / 30.0);
      break;
    case 6002: {
      Tbitmapeditor::TbeKernel5x5 kernel{};
      int32_t divisor = S1;
      std::vector<int32_t> values(s.Kernel.begin(), s.Kernel.end());
      values.push_back(S1);
      Tbitmapeditor::MakeConvolutionKernel(kernel, divisor, values);
      ed.Convolve(&B, ri, S1, kernel);
      break;
    }
    case 6003: {
      const int32_t X = RoundI(Z * S1), Y = RoundI(Z * S2);
      pix.Emboss(B, X, Y, x1, y1, x2, y2);
      pix.GrayscaleAverage(B, x1, y1, x2, y2);
      ed.BilateralFilter(&B, ri, std::abs(X) + std::abs(Y) + 1, 0, 50);
      break;
    }
    case 6004: pix.NeighbourFilter(2, B, x1, y1, x2, y2, S1); break;
    case 7001: pix.Buttonize(B, 0, 0, B.Width(), B.Height(), RoundI(Z * S1), s.ButtonizeLight, s.Color); break;
    case 7002: FrameEffect(s, Z, B, r, false); break;
    case 7003: FrameEffect(s, Z, B, r, true); break;
    case 7004: {
      const int32_t spacing = RoundI(Z * S2 / 400.0 * c.WorkAreaSize / (S1 / 7 + 1));
      TBitmap source;
      source.Assign(B);
      pix.Tiles(B, source, x1, y1, x2, y2, S1, spacing, s.Colored, c.TilesColors);
      break;
    }
    case 10001: pix.AdaptiveSharpen(B, x1, y1, x2, y2, 2 * S1, S2); break;
    case 10002:
      ed.UnsharpMask(&B, ri, s.USMEqualize, S2, S1, Byte(std::clamp(S3, 0, 255)), 0, float(s.USMAmount),
                     Z * s.USMRadius);
      break;
    case 10003: ed.ContrastMask(&B, ri, Z * S1, 0); break;
    case 10004: ed.MedianFilter(&B, ri, Max1(Z * S1), 1); break;
    case 10005: pix.MicroSoftness(B, x1, y1, x2, y2, S1); break;
    case 10006: pix.GaussianBlur(B, x1, y1, x2, y2, Z * S1); break;
    case 10007: ed.ImgSrcDustScratches(&B, ri, Max1(Z * S1), S2, S3 / 100.0); break;
    case 10008: ed.BilateralFilter(&B, ri, Max1(Z * S1), s.BilateralType, S2); break;
    case 10009: ed.SelectiveBilateral(&B, ri, S3, S2, s.BilateralType, Max1(Z * S1)); break;
    case 11001: ed.Splitlight(&B, ri, S1, S2, S3, 100, S4, Byte(std::clamp(S5, 0, 255))); break;
    case 11002:
      if (s.Noise == 1)
        pix.AddMonoNoise(B, x1, y1, x2, y2, RoundI(S1 * 2.5));
      else
        pix.AddColorNoise(B, x1, y1, x2, y2, RoundI(S1 * 2.5));
      break;
    case 11003: pix.ColoredPrint(B, x1, y1, x2, y2, S1); break;
    case 11004: ed.NegativeVariations(&B, ri, s.Color, 255); break;
    case 11005: case 11006: case 11007: case 11008: case 11009:
    case 11010: case 11011: case 11012: case 11013: case 11014:
      // The style number comes last: amount boost, blur radius, contrast, saturation, style.
      ed.StyleEffect(&B, ri, S1, Z * S2, S3, S4, Byte(id - 11005));
      break;
    case 12001: {
      TBitmap T;
      PreparedTexture(T, G_TexturesShell->Inverted, G_TexturesShell->Colored, Z);
      if (!T.Empty()) pix.BlendTexture(Byte(G_TexturesShell->BlendMode), B, r, S1, T);
      break;
    }
    case 12002: {
      TBitmap T;
      PreparedTexture(T, G_TexturesShell->Inverted, G_TexturesShell->Colored, Z);
      if (!T.Empty())
        pix.PaperCanvas(B, T, S1, x1, y1, x2, y2, RoundI(T.Width() * S2 / 150.0), RoundI(T.Height() * S3 / 150.0));
      break;
    }
    default: break;
  }
  G_ImageEnProc->AttachedBitmap = nullptr;
}

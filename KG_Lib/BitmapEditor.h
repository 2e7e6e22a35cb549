#pragma once
// The bitmap editor: tone, colour, sharpening, blur, noise, effect and resampling operations on a
// bitmap inside a rectangle. It holds almost no state; every operation gets the bitmap, the
// rectangle and its parameters, and works in place. The rectangles are inclusive and clipped to the
// bitmap (the whole of it is BE_WholeRect); only BlendBitmap takes an exclusive TRect.
//
// Operations are declared here in sections, one per family, and defined in BitmapEditor_<Family>.cpp.
#include <array>
#include <cstdint>
#include <functional>

#include <QtCore/QString>

#include "KG_Lib/BEClassesLibrary_Blocks.h"
#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BEToneTable.h"
#include "KG_Lib/RGBCurvesmath.h"
#include "platform/vcl/InclusiveRect.h"

class TBitmap;
class TImgSource;
class TKG_ProcFilter;
class TbeHistogram;
class Tbitmapeditor;

using TbeProgressEvent = std::function<void(Tbitmapeditor* sender, int32_t percent)>;

// The smallest of the differences between byte 0 and byte 1 (and, with more channels, between
// bytes 2 and 1 and bytes 0 and 2) of a pixel value.
int32_t BE_MinChannelDifference(uint32_t Pixel, int32_t LastChannel);

using TbeStatusTextEvent = std::function<void(Tbitmapeditor* sender, const QString& text)>;

// One strength of the quick fix: the slider position and its range.
struct TbeQuickFixSetting {
  int32_t Value = 0;
  int32_t Low = 0;
  int32_t High = 0;
};

// The quick fix's measured clip points and its nine strengths.
struct TbeQuickFixValues {
  std::array<Byte, 4> MinBGR{};
  Byte MinGray = 0;
  std::array<Byte, 4> MaxBGR{};
  Byte MaxGray = 0;
  TbeQuickFixSetting Stretch, Gamma, Contrast, Saturation, ColorCast, FillLight, BackLight, Shadows, Highlights;
};

// Scaling between the engine's amounts and the settings' slider ranges. A setting whose High is 0
// scales to 0.
int32_t BE_MixByte(int32_t A, int32_t B, int32_t K);
int32_t BE_ScaleBySetting(const TbeQuickFixSetting& S, int32_t N);
int32_t BE_UnscaleBySetting(int32_t V, const TbeQuickFixSetting& S, int32_t N);
float BE_ScaleBySettingSingle(const TbeQuickFixSetting& S, float X);
int32_t BE_RatioBySetting(const TbeQuickFixSetting& S, float A, float B);

extern const std::array<float, 4> BE_MixWeightsA;
extern const std::array<float, 4> BE_MixWeightsB;
// Program-wide mix weights of blend type 2; changed only by Tbitmapeditor::SetMixWeights.
extern std::array<float, 4> BE_MixWeights;

// The clipped frame of one row-loop operation.
struct TbeOpFrame {
  TBitmap* Bitmap = nullptr;
  Byte Kind = 4;
  int32_t BytesPerPixel = 0;
  int32_t LastChannel = -1;
  int32_t X0 = 0, Y0 = 0, X1 = -1, Y1 = -1;  // inclusive
};

class Tbitmapeditor {
 public:
  Tbitmapeditor() = default;
  explicit Tbitmapeditor(TImgSource* imgSource) : ImgSource(imgSource) {}
  static Tbitmapeditor* Create() { return new Tbitmapeditor(); }
  static Tbitmapeditor* CreateWithImgSource(TImgSource* imgSource) { return new Tbitmapeditor(imgSource); }
  virtual ~Tbitmapeditor() = default;

  TbeProgressEvent OnProgress;
  TImgSource* ImgSource = nullptr;  // not owned

  static Byte Clamp8(int32_t value) { return value > 255 ? 255 : (value < 0 ? 0 : Byte(value)); }
  // Turns a pixel value read as blue, green, red into a TColor (and back).
  static TColor SwapRedBlue(int32_t color) {
    return TColor(((color >> 16) & 0xFF) | (color & 0xFF00) | ((color & 0xFF) << 16));
  }

  // Steps 1-4 of every row-loop operation: false when there is nothing to do.
  static bool BeginOp(TBitmap* bitmap, const TInclusiveRect& rect, TbeOpFrame& frame);
  // Progress before row y: every 50 rows from the first.
  void ReportRowProgress(int32_t y, int32_t y0, int32_t y1);
  // The final report, on every path.
  void ReportDone() {
    if (OnProgress) OnProgress(this, 0);
  }

  // ---- Blend types and inversion ----
  // The editor's own blend types 0..28. A is the base, B the incoming value; Keep (0..255) is the
  // share of A that survives (0: the pure blend result, 255: A). Pixel values are uint32_t with
  // byte i of the pixel in bits 8i..8i+7 (TbePixelValue, BEColorMix.h).
  static Byte BlendChannel(int32_t A, int32_t B, Byte Mode, int32_t Keep);
  // BlendChannel's last step: the share Keep of A kept over the type's result V.
  static Byte KeepOver(int32_t A, int32_t V, int32_t Keep) {
    return Keep > 0 ? Byte((A * Keep + (255 - Keep) * V) / 255) : Byte(V);
  }
  // N: how many bytes from byte 0 the per-channel types compute; the others keep A's bytes.
  static uint32_t BlendPixel(uint32_t A, uint32_t B, int32_t N, Byte Mode, int32_t Keep);
  // The types whose BlendPixel result depends on the whole pixels; the others go channel by channel.
  static bool IsPixelBlend(Byte Mode) { return Mode == 2 || (Mode >= 18 && Mode <= 24) || Mode == 27 || Mode == 28; }
  // Places BE_MixWeights between BE_MixWeightsA and BE_MixWeightsB by the colour's blue share.
  static void SetMixWeights(TColor Color);
  // Draws Top into Dest with its top-left corner at Point, limited to Rect (Right and Bottom
  // exclusive here) and to Dest.
  void BlendBitmap(TBitmap* Top, TBitmap* Dest, Byte Mode, int32_t Opacity, TRect Rect, TPoint Point);
  // Blends the picture inside Rect with a copy of itself shifted by DX, DY.
  void BlendShifted(TBitmap* Bitmap, TInclusiveRect Rect, Byte Mode, int32_t DY, int32_t DX);
  // The negative of every channel byte inside Rect (alpha untouched).
  void Invert(TBitmap* Bitmap, TInclusiveRect Rect);

  // ---- Tone tables ----
  // Builders only fill the caller's table; entries are rounded (ties to even) and clamped.
  static void IdentityTable(TbeToneTable& table);
  // Power(i / 255, A / B) x 255, the exponent held as a single.
  static void GammaTable(TbeToneTable& table, float a, float b);
  static void ToneShiftTable(TbeToneTable& table, int32_t amount, Byte kind);
  // [r][c] = r + (r - c) x Amount div 255: away from c (Amount > 0) or toward it.
  static void SpreadTable(TbeToneTable2D& table, int32_t amount);
  static void ShadowHighlightTable(TbeToneTable& table, int32_t amount);
  static void ShadowsDarkTable(TbeToneTable& table, int32_t amount);
  static void ShadowsLightTable(TbeToneTable& table, int32_t amount);
  static void FineTuningTable(TbeToneTable& table, int32_t shadows, int32_t highlights, float x, float e);
  // Low maps to 0 and High to 255; High = Low counts as Low + 1.
  static void LevelsTable(TbeToneTable& table, int32_t low, int32_t high);
  // The unsharp mask's response to a pixel's level r and its blurred level c.
  static void UnsharpTable(TbeToneTable2D& table, int32_t power, int32_t lighten, int32_t darken, int32_t soften,
                           float base);
  static void CurveTable(TbeToneTable& table, const TCurveDoublePointsarray& points);
  static void MultiplyTable(TbeToneTable& table, double factor);
  static void FunctionTable(TbeToneTable& table, const TbeToneMethod& method);
  // An unassigned Fn gives the identity.
  static void PlainFunctionTable(TbeToneTable& table, TbeToneFunction fn);

  // ---- Tone table application ----
  // Every processed channel byte v becomes Table[v]. Guarded.
  void ApplyTable(const TbeToneTable& table, TBitmap* bitmap, const TInclusiveRect& rect);
  // 24-bit only: each pixel scaled to the level Table[its grey level]. Guarded.
  void ApplyTableLightness(const TbeToneTable& table, TBitmap* bitmap, const TInclusiveRect& rect);
  // 24-bit only: TablePixelMixed on every pixel. Guarded.
  void ApplyTableMixed(const TbeToneTable& table, TBitmap* bitmap, int32_t percent, const TInclusiveRect& rect);
  // Percent of the lightness-only result, the rest from the per-channel table; bytes beyond red kept.
  static uint32_t TablePixelMixed(uint32_t pixel, const TbeToneTable& table, int32_t percent);
  // Mode 0 ApplyTable, 1 ApplyTableLightness, 2 ApplyTableMixed; any other nothing.
  void ApplyTableByMode(const TbeToneTable& table, TBitmap* bitmap, int32_t percent, Byte mode,
                        const TInclusiveRect& rect);
  void ApplyToneTable(const TbeToneTable& table, TBitmap* bitmap, bool preserveLuminosity, const TInclusiveRect& rect);
  // Tables blue, green, red, master. Mode 0: Master[Table_j[v]]; mode 1: Table_j, then the pixel
  // mixed half with the master's lightness result; other modes keep the pixel.
  void ApplyChannelTables(const TbeToneTableSet& tables, TBitmap* bitmap, const TInclusiveRect& rect, Byte mode,
                          bool preserveLuminosity);
  // A curve with fewer than 2 points stands for the identity.
  void CurvesPerChannel(TBitmap* bitmap, const TInclusiveRect& rect, const TCurveDoublePointsarray& redCurve,
                        const TCurveDoublePointsarray& greenCurve, const TCurveDoublePointsarray& blueCurve,
                        const TCurveDoublePointsarray& masterCurve, Byte mode);
  // An unassigned function stands for the identity.
  void FunctionCurves(TBitmap* bitmap, const TInclusiveRect& rect, TbeToneFunction redFn, TbeToneFunction greenFn,
                      TbeToneFunction blueFn, TbeToneFunction masterFn, Byte mode);
  // Factors blue, green, red (the fourth is not used).
  void WhiteBalanceMultipliers(TBitmap* bitmap, const TInclusiveRect& rect, const std::array<double, 4>& factors,
                               bool preserveLuminosity);

  // ---- Levels and gamma ----
  // Channel arrays: 0 blue, 1 green, 2 red, 3 master. Pixel values: blue in byte 0, red in byte 2.
  void Gamma(TBitmap* bitmap, const TInclusiveRect& rect, float numerator, float denominator);
  void Levels(TBitmap* bitmap, const TInclusiveRect& rect, int32_t high, int32_t low);
  void LevelsPerChannel(TBitmap* bitmap, const TInclusiveRect& rect, uint32_t whites, uint32_t blacks);
  void LevelsFromPoints(TBitmap* bitmap, const TInclusiveRect& rect, TColor white, TColor black);
  void GammaPerChannel(TBitmap* bitmap, const TInclusiveRect& rect, Byte mode, const TbeChannelArray& amounts,
                       float gamma);
  void LevelsFineTuning(TBitmap* bitmap, const TInclusiveRect& rect, Byte mode, const TbeChannelArray& highlights,
                        const TbeChannelArray& shadows, const TbeChannelArray& midtones, float gamma);
  // Amounts 0..100.
  void SetWhiteGrayBlackPoints(TBitmap* bitmap, const TInclusiveRect& rect, bool normalize, bool onlyLuminance,
                               int32_t whiteAmount, int32_t grayAmount, int32_t blackAmount, TColor white, TColor gray,
                               TColor black);

  // ---- Histogram stretch and automatic levels ----

  // ---- Colour balance and channel corrections ----
  // Stores the arrays in BE_ColorBalanceState, then applies the channel tone functions.
  void ColorBalance(TBitmap* bitmap, const TInclusiveRect& rect, const TbeChannelArray& all,
                    const TbeChannelArray& highlights, const TbeChannelArray& midtones, const TbeChannelArray& shadows);
  void AdjustChannels(TBitmap* bitmap, const TInclusiveRect& rect, bool preserveLuminosity,
                      const TbeChannelArray& amounts);
  // Mode is not used.
  void Brightness(TBitmap* bitmap, const TInclusiveRect& rect, Byte mode, int32_t amount);
  // Mode 0..3 doubles as the kind of BE_ToneShift. Guarded; 24- and 32-bit only.
  void CalibrateColor(TBitmap* bitmap, const TInclusiveRect& rect, Byte mode, const TbeChannelArray& shifts);
  void ToneShift(TBitmap* bitmap, const TInclusiveRect& rect, Byte kind, int32_t amount);
  // Guarded; a channel with amount 0 is left as it is.
  void ToneShiftChannels(TBitmap* bitmap, const TInclusiveRect& rect, Byte kind, const TbeChannelArray& amounts);

  // ---- Saturation, hue and grey ----
  // Protect keeps more of the former colour where a pixel is already saturated.
  void SaturationRGB(TBitmap* bitmap, const TInclusiveRect& rect, bool protect, const TbeChannelArray& amounts);
  // Amounts limited to -99..99; A on the a* axis, B on the b* axis. 24- and 32-bit only.
  void SaturationLab(TBitmap* bitmap, const TInclusiveRect& rect, bool protect, int32_t amountB, int32_t amountA);
  static double LabAxisStretch(double amount, double v);
  // Guarded.
  void SpreadFromMean(TBitmap* bitmap, const TInclusiveRect& rect, int32_t amount);
  // Guarded; 24- and 32-bit only. Hue in degrees; saturation scaled by 1 + factor; value shifted.
  void HueSaturation(TBitmap* bitmap, const TInclusiveRect& rect, double valueShift, double saturationFactor,
                     double hueShift);
  // Amounts 0..255.
  void PresetCurves(TBitmap* bitmap, const TInclusiveRect& rect, bool preserveLuminosity, int32_t lightAmount,
                    int32_t darkAmount);
  // 24- and 32-bit only.
  void GrayscaleWeighted(TBitmap* bitmap, const TInclusiveRect& rect);

  // ---- Sharpening ----
  // Unsharp mask on the luminance: each pixel scaled to UnsharpTable[its level][its blurred level].
  // The last row and column of the rectangle are left as they are. Mode 0 writes the result, any
  // other value blends it over the pixel with that blend type.
  void UnsharpMask(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Power, int32_t Lighten, int32_t Darken, Byte Soften,
                   Byte Mode, float Base, double Radius);
  // Settings from the picture's size; the sharpening lands through a local-detail mask.
  void AutoSharpen(TBitmap* Bitmap, TInclusiveRect Rect);

  // ---- Colour analysis and automatic colour balance ----
  // Histogram means and clip points of blue, green, red and the fourth byte, and of the luminance.
  void HistogramLevels(bool LuminanceOnly, TBitmap* Bitmap, Byte& LumMean, Byte& LumWhite, Byte& LumBlack,
                       std::array<Byte, 4>& Means, std::array<Byte, 4>& Whites, std::array<Byte, 4>& Blacks,
                       TInclusiveRect Rect);
  void MeasureLuminanceLevels(TBitmap* Bitmap, TInclusiveRect Rect, Byte& LumMean, Byte& LumWhite, Byte& LumBlack);
  // Mean channel spread of the dark and bright near-grey pixels: Strength 0 means no cast there.
  void MeasureCastStrength(int32_t& Complement, int32_t& Strength, TInclusiveRect Rect, TBitmap* Bitmap);
  // Three reference colours that should be neutral; Strength in per cent. Zero triples for
  // pictures that are not 24- or 32-bit.
  void AutoColorBalance(int32_t Strength, TRGBTriple& Dark, TInclusiveRect Rect, TBitmap* Bitmap, TRGBTriple& Light,
                        TRGBTriple& Mid);
  // Calibrates the light, dark and middle reference colours toward grey.
  void AutoColors(TBitmap* Bitmap, TInclusiveRect Rect);
  // The skin reference colour of the picture; 24- and 32-bit only.
  void MeasureSkinTone(TColor& Color, TBitmap* Bitmap, TInclusiveRect Rect);

  // ---- Convolution ----
  // Entry (dy, dx), dy and dx in -2..2, at (dy + 2) x 5 + (dx + 2); a 3 x 3 kernel leaves the outer ring 0.
  using TbeKernel5x5 = std::array<int32_t, 25>;
  // Row addresses of a bitmap, from row 0.
  using Tscanarray = std::vector<uint8_t*>;
  // Ten values: a 3 x 3 kernel and its divisor; otherwise 25 values and the divisor (values the
  // caller leaves out count as 0).
  static void MakeConvolutionKernel(TbeKernel5x5& Kernel, int32_t& Divisor, const std::vector<int32_t>& Values);
  // Presets 0..13; any other number leaves Kernel and Divisor as they are.
  static void PresetKernel(int32_t& Divisor, TbeKernel5x5& Kernel, int32_t Preset);
  // Integer convolution inside Rect; samples outside the rectangle repeat its edge pixels. A
  // Divisor of 0 counts as 1.
  void Convolve(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Divisor, const TbeKernel5x5& Kernel);
  void ConvolvePreset(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Preset);
  // Value + Offset limited to Low..High (the High test first).
  static int32_t ClampIndex(int32_t Value, int32_t Low, int32_t High, int32_t Offset) {
    const int32_t v = Value + Offset;
    return v > High ? High : (v < Low ? Low : v);
  }
  static void BuildRowTable(Tscanarray& Rows, TBitmap* Bitmap);

  // ---- Clarity and zone-masked corrections ----
  // Zone contrast merged through an inverted local-contrast mask; zone size from the picture's size.
  void Clarify(TBitmap* Bitmap, TInclusiveRect Rect, bool Strong);
  // Strong and Level are not used.
  void ClarifyWithZones(TBitmap* Bitmap, TInclusiveRect Rect, Byte Strong, int32_t Level, float ZoneSize,
                        int32_t MaskRadius);
  static int32_t MaskRadiusForSize(int32_t Width, int32_t Height);
  // The fixed master curves; Amount is not used.
  void SmartContrastCurve(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Amount);
  void SmartDecontrastCurve(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Amount);
  // The curve merged through a midtone zone mask with Opacity 0..255.
  void SmartContrast(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Opacity);
  void SmartDecontrast(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Opacity);
  // The dark-tone curve merged through an inverted highlight mask. Level is not used.
  void SmartExposureCompensation(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Level, int32_t Opacity);
  // The fill-light contrast merged through a midtone mask keeping each pixel's saturation. Radius
  // -1: MaskRadiusForSize.
  void CompressMidtones(TBitmap* Bitmap, TInclusiveRect Rect, Byte Reduce, int32_t Radius, int32_t Amount);

  // ---- Shadow and highlight recovery ----
  // Reserved is not used; Reduce measures the masks on a reduced grey copy.
  void SmartFlash(TBitmap* Bitmap, TInclusiveRect Rect, Byte Reduce, int32_t Reserved, Byte CurveMode, int32_t Radius,
                  int32_t Amount, int32_t LiftAmount);
  void ReduceHighlights(TBitmap* Bitmap, TInclusiveRect Rect, Byte Reduce, int32_t Reserved, Byte CurveMode,
                        int32_t Radius, int32_t Amount);
  // Radius -1: from the picture's size; a null Histogram: the picture is analysed here.
  void DynamicRangeRecovery(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Radius, TbeHistogram* Histogram,
                            bool AutoLevels, bool NoBoost, int32_t Brightness, int32_t HighlightGain,
                            int32_t ShadowGain, int32_t Strength);
  // Black and white points per channel from the histogram; nothing without one.
  void DynamicRangeLevels(TBitmap* Bitmap, TInclusiveRect Rect, TbeHistogram* Histogram);

  // ---- Quick fix ----
  // The one-click fix engine. Measures the whole picture, corrects inside Rect. UseStored false
  // (analyse) writes the clip points and every Value of Values, reading only the Highs; true
  // applies the strengths of Values and writes nothing into it. Bitmap is a 24-bit picture.
  void AutoQuickFix(TBitmap* Bitmap, TInclusiveRect Rect, bool ShowText, bool UseStored, bool SizeScaledClip,
                    TbeQuickFixValues& Values, const TbeProgressEvent& OnPercent, const TbeStatusTextEvent& OnText);
  void QuickFix(TBitmap* Bitmap, TInclusiveRect Rect, const TbeStatusTextEvent& OnText,
                const TbeProgressEvent& OnPercent, bool ShowText);
  void QuickFixAnalyze(TBitmap* Bitmap, TInclusiveRect Rect, const TbeProgressEvent& OnPercent,
                       TbeQuickFixValues& Values, bool ShowText);
  void QuickFixApply(TBitmap* Bitmap, TInclusiveRect Rect, const TbeProgressEvent& OnPercent, TbeQuickFixValues& Values,
                     bool ShowText);
  // 0..255: how much decontrast the luminance spread of the rectangle asks for.
  int32_t MeasureDecontrast(TBitmap* Bitmap, TInclusiveRect Rect);
  // The area blended in the soft light of its negative's luminance; ZoneMasked keeps it to the
  // midtones. Amount 0..255; 0 does nothing.
  void Decontrast(TBitmap* Bitmap, TInclusiveRect Rect, bool ZoneMasked, int32_t Amount);
  // A brightness and contrast curve run by the imaging engine: nothing without ImgSource.
  // Contrast -1..1 sets the curve's slope at mid grey; CurvePower how soon it bends.
  void BrightnessContrastCurve(TBitmap* Bitmap, TInclusiveRect Rect, double Brightness, double Contrast,
                               double CurvePower);

  // ---- Resampling and rotation ----
  // Nearest neighbour: every byte of a pixel is copied, the alpha of 32-bit pixels included.
  void ResizeNearest(TBitmap* Bitmap, int32_t NewWidth, int32_t NewHeight);
  // The same into Target, Source left as it is (a copy of it where nothing is resized).
  void ResizeNearest(const TBitmap& Source, TBitmap& Target, int32_t NewWidth, int32_t NewHeight);
  // Rotation about Centre with bilinear interpolation inside the picture; Fill (bytes in memory
  // order) outside it. With Expand the bitmap grows to hold the turned picture.
  void RotateDegrees(TBitmap* Bitmap, bool Expand, double Degrees, TPoint Centre, int32_t Fill);
  void RotateRadians(TBitmap* Bitmap, bool Expand, float Angle, TPoint Centre, int32_t Fill);
  // The pixels inside Part (clipped to the turned picture) of what RotateRadians makes of Source,
  // into Turned; only those are worked out, for a view that shows a part.
  void RotateRadiansPart(const TBitmap& Source, TBitmap& Turned, bool Expand, float Angle, TPoint Centre, int32_t Fill,
                         TRect Part);

  // ---- Adaptive exposure, fill light and back light ----
  // Measures one zone (Rect clipped): mean, low, high and the contrast and brightness amounts.
  void MeasureExposureZone(TBitmap* Bitmap, TInclusiveRect Rect, TbeExposureZone& Zone, int32_t BrightAmplify,
                           int32_t Strength);
  // Grid[column][row] of the zones of ZoneSize pixels over the whole picture.
  void MeasureExposureGrid(TBeAdaptiveExposure_CoeffArray& Grid, TBitmap* Bitmap, int32_t BrightAmplify,
                           int32_t Strength, int32_t ZoneSize);
  // Zone-by-zone contrast and brightness; 24- and 32-bit pictures.
  void AdaptiveExposure(TBitmap* Bitmap, TInclusiveRect Rect, bool ApplyBrightness, int32_t Strength,
                        int32_t BrightAmplify, int32_t ZoneSize, Byte Soften);
  // The contrast half of AdaptiveExposure alone.
  void ExposureByZones(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Strength, int32_t ZoneSize);
  // A lift curve merged through a dark-zone mask (FillAmount) and a highlight curve through the
  // inverted mask (half of BackAmount). CurveType 0..3 picks the lift curve.
  void FillLight(TBitmap* Bitmap, TInclusiveRect Rect, int32_t FillAmount, int32_t BackAmount, int32_t Radius,
                 Byte CurveType, Byte FillMode, Byte BackMode, Byte Reduce);
  void FillLightContrast(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Amount, bool PreserveLuminosity);

  // ---- Noise, skin and fringe removal ----
  // A blurred copy mixed in where a pixel is close to it; Strength 0..255 is the opacity.
  void RemoveRGBNoise(int32_t Strength, TBitmap* Bitmap, TInclusiveRect Rect);
  // The pixel pass: the rectangle's border rows and columns are left as they are.
  void RGBNoisePass(TBitmap* Bitmap, TInclusiveRect Rect, float Radius);
  // Blurs the colours near Color, away from edges. A negative Precision counts as 0.7, a negative
  // SaturationWeight as 0.5; Strength 0..200.
  void SmoothColor(TBitmap* Bitmap, TInclusiveRect Rect, TColor Color, double Radius, float Precision,
                   float SaturationWeight, int32_t Strength);
  void SmoothSkin(TBitmap* Bitmap, TInclusiveRect Rect, TColor Color, double Radius, float Selectivity,
                  int32_t Strength);
  // Bilateral smoothing where the picture has little detail. Selectivity 0..100 narrows the
  // detail mask's radius from FilterSize toward 1.
  void SelectiveBilateral(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Selectivity, double Sigma, int32_t FilterType,
                          int32_t FilterSize);
  // Through the imaging engine (ImgSource); nothing on an editor without one.
  void BilateralFilter(TBitmap* Bitmap, TInclusiveRect Rect, int32_t FilterSize, int32_t FilterType, double Sigma);
  // Fringe correction along the strong edges. Radius 1..50; Selectivity 0..100 raises the edge
  // threshold from 60 to 120.
  void RemoveChromaticAberration(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Radius, int32_t Selectivity);
  // Greys the coloured fringes that a sharpened copy shows saturated.
  void FringeCorrection(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Radius);
  // The whole bitmap turned grey, each pixel first pulled to its channel mean where its colour
  // departs from its blurred surroundings'. 24- and 32-bit only.
  void FringeDesaturate(TBitmap* Bitmap, int32_t Radius);


  // ---- Colour fill, channel copy and watermark ----
  // Lays Color over Rect in the editor blend type Mode; Opacity 0 does nothing.
  void BlendColor(TBitmap* Bitmap, TInclusiveRect Rect, TColor Color, int32_t Opacity, Byte Mode);
  // Sets the mix weights from Color, then mixes Color in by each pixel's weighted luminance
  // (blend type 2). Amount 0 does nothing. Guarded.
  void MixColor(TBitmap* Bitmap, TInclusiveRect Rect, TColor Color, int32_t Amount);
  // Kind 0..8: one colour channel written into one or two others (see BE_CopyChannelKinds).
  void CopyChannel(TBitmap* Bitmap, TInclusiveRect Rect, Byte Kind);
  // Stamps one line of Text with its top-left corner at Position. Look 0 solid font colour,
  // 1 the picture brightened, 2 the picture tinted toward the font colour, 3 inverted, inside the
  // letters; any other look white letters. Transparence 0 (opaque) .. 100 (invisible).
  void DrawTextWatermark(TBitmap* Bitmap, TPoint Position, const class QString& Text, const struct TFont& Font, Byte Look,
                         int32_t Transparence);

  // ---- Light, style, painting and sketch effects ----
  // An inked Canny line drawing multiplied over the picture; Opacity 0..100.
  void Trace(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Opacity, double TraceSize, double Sigma, double LowValue,
             double HighValue);
  // The picture mixed with its own negative and Color; Amount 0..255.
  void NegativeVariations(TBitmap* Bitmap, TInclusiveRect Rect, TColor Color, int32_t Amount);
  // Light tones lifted above Split and dark tones lowered below it, each through a soft mask of
  // its range. Strength and LinearMix 0..100, Passes 1..5, Opacity 0..100, Softness 0..100.
  void Splitlight(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Strength, int32_t Passes, int32_t LinearMix,
                  int32_t Opacity, int32_t Softness, Byte Split);
  // The ten style looks (Style 0..9): contrast, saturation and a blur, blended back in the style's
  // blend type at OpacityBoost + 155.
  void StyleEffect(TBitmap* Bitmap, TInclusiveRect Rect, int32_t OpacityBoost, double Radius, int32_t ContrastPercent,
                   int32_t SaturationPercent, Byte Style);
  // Finder 0 FindEdges1, 1 FindEdges2, 2 FindEdgesSobel, other values none; Colorize 1 gives the
  // sketch the picture's colours.
  void PencilSketch(TBitmap* Bitmap, TInclusiveRect Rect, double EdgeSize, int32_t Midtones, int32_t Shadows,
                    int32_t Highlights, Byte Colorize, Byte Finder);
  void WaterColor(TBitmap* Bitmap, TInclusiveRect Rect, int32_t EdgeSize, double Radius, Byte Mode, int32_t Opacity);
  // The oil paints run on the imaging engine: nothing of the painting happens without ImgSource.
  void OilPaint1(TBitmap* Bitmap, TInclusiveRect Rect, int32_t BrushSize, int32_t MaxDensity, int32_t Simplification);
  void OilPaint2(TBitmap* Bitmap, TInclusiveRect Rect, int32_t BrushSize, int32_t MaxDensity, int32_t Simplification);
  void OilPaintLayers(TBitmap* Bitmap, TInclusiveRect Rect, int32_t BrushSize, int32_t MaxDensity,
                      int32_t Simplification);
  void Crayon(TBitmap* Bitmap, TInclusiveRect Rect, double EdgeSize, int32_t BrushScale, int32_t Midtones,
              int32_t Shadows, int32_t Highlights);
  // Lightness reduced to Colors colours (no dithering), the picture's hue and saturation kept.
  void ReduceColors(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Colors);
  // Every channel set to the middle of its zone of 255 div Zones levels; hue and saturation kept.
  void PosterizeZones(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Zones);

  // ---- Edges and thresholds ----
  // Every processed channel := Table[the pixel's grey level]: the sum of its processed channels,
  // each weighed by BE_GrayWeights and rounded (an 8-bit pixel is its own grey level).
  void ApplyTableToGray(TBitmap* Bitmap, TInclusiveRect Rect, const TbeToneTable& Table);
  // Grey levels up to Low become 0, from High on 255 (Low tested first; both taken as bytes).
  void Threshold(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Low, int32_t High);
  // Grey levels up to Level (taken as a byte) become 0, the others stay.
  void ThresholdKeep(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Level);
  // Widens the dark lines of a whole edge picture: blurred by Radius, levels up to Level to black.
  void ThickenEdges(TBitmap* Bitmap, int32_t Radius, int32_t Level);
  // The widest vector steps the thickening's blur of a grey picture takes where the processor has
  // AVX2: 0 the blur in floats, 1 eight lanes, 2 sixteen lanes (AVX-512, or two AVX2 halves where
  // the processor has no AVX-512, so the same steps run everywhere); below AVX2 1 and 2 take the
  // four lanes of SSE2. Tests compare them; not while a thickening runs.
  static void SetThickenSteps(int32_t Widest);
  // The edge finders: each builds an edge picture of the rectangle and draws it back over it.
  // An EdgeSize above 1 thickens the lines; Detail 0..10 lowers the thresholds.
  void FindEdges1(TBitmap* Bitmap, TInclusiveRect Rect, double EdgeSize, int32_t Detail);
  void FindEdges2(TBitmap* Bitmap, TInclusiveRect Rect, double EdgeSize, int32_t Detail);
  void FindEdgesSobel(TBitmap* Bitmap, TInclusiveRect Rect, double EdgeSize);
  void FindEdgesCanny(TBitmap* Bitmap, TInclusiveRect Rect, double EdgeSize, double Sigma, double Low, double High);
  // Through the imaging engine (ImgSource); nothing on an editor without one.
  void MedianFilter(TBitmap* Bitmap, TInclusiveRect Rect, int32_t FilterSize, double FilterAmt);
  // Bitmap must be pf8bit (EAssertionFailed otherwise, checked first).
  void ImgSrcCannyEdges(TBitmap* Bitmap, TInclusiveRect Rect, double Sigma, double Low, double High);

  // ---- Operations through the imaging pack ----
  // Method 1 ACE, 2 Retinex, 3 vivacity; any other method changes nothing.
  void AutoEnhance(TBitmap* Bitmap, TInclusiveRect Rect, Byte Method);
  // A colour temperature shift, then a tint shift (each -100..100).
  void ProcLevels(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Temperature, int32_t Tint);
  void EqualizeHistogram(TBitmap* Bitmap);
  // Kind 0 opening, 1 closing, 2 erosion (minimum), 3 dilation (maximum) with a disc of Radius.
  void Morphology(TBitmap* Bitmap, TInclusiveRect Rect, Byte Kind, int32_t Radius);

  // ---- Imaging-DLL filters and named filters ----
  // Runs the engine's filter that Filter's name selects on a cut-out of Rect and draws the result
  // back. Nothing without ImgSource; an unknown name leaves the picture as it was. Centres are
  // relative to Rect's corner; the engine counts rows from the bottom, so the centre's row is
  // mirrored here.
  void RunImgSrcFilter(TKG_ProcFilter* Filter, TBitmap* Bitmap, TInclusiveRect Rect);
  // The builders: each fills a filter request and runs it (nothing without ImgSource). Centres in
  // picture coordinates; angles in radians.
  void ImgSrcZoomBlur(TBitmap* Bitmap, TInclusiveRect Rect, int32_t CenterX, int32_t CenterY, double Amount);
  void ImgSrcRadialBlur(TBitmap* Bitmap, TInclusiveRect Rect, int32_t CenterX, int32_t CenterY, double Quality,
                        double Angle);
  void ImgSrcMotionBlur(TBitmap* Bitmap, TInclusiveRect Rect, double Sigma, double Angle);
  void ImgSrcDustScratches(TBitmap* Bitmap, TInclusiveRect Rect, int32_t FilterSize, int32_t Threshold, double Amount);
  void OilPaint(TBitmap* Bitmap, TInclusiveRect Rect, int32_t BrushSize, int32_t MaxDensity);
  void ContrastMask(TBitmap* Bitmap, TInclusiveRect Rect, double Sigma, int32_t BlendMode);
  void HalfTone(TBitmap* Bitmap, TInclusiveRect Rect, int32_t MaxDotSize, bool SmoothDots);
  void Stipple(TBitmap* Bitmap, TInclusiveRect Rect, int32_t BrushSize, int32_t Filter, int32_t Mode);

 private:
  // ThickenEdges of a grey edge picture held as one byte a pixel, as the 24-bit picture of the same
  // levels would be thickened.
  void ThickenGreyLevels(TBitmap* Grey, int32_t Radius, int32_t Level);
};

// Calls ReportDone when it leaves scope, so the final progress report happens on every path.
class TbeProgressScope {
 public:
  explicit TbeProgressScope(Tbitmapeditor& editor) : Editor(editor) {}
  ~TbeProgressScope() { Editor.ReportDone(); }
  TbeProgressScope(const TbeProgressScope&) = delete;
  TbeProgressScope& operator=(const TbeProgressScope&) = delete;

 private:
  Tbitmapeditor& Editor;
};

// The row loop with progress and guarding: BE_ForEachRow in BitmapEditorLoop.h.

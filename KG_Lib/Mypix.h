#pragma once
// The pixel effects: about 125 operations on bitmaps (blends and tints, channel and tone
// operations, convolution, distortions, frames and tiles, compositing, alpha conversions,
// antialiased drawing, text and light rendering), plus the small colour and arithmetic routines
// they share.
//
// Conventions of every effect: rows are treated as 24-bit (B, G, R) unless an operation says
// otherwise; the working rectangle is x1, y1, x2, y2 with the right and bottom edges exclusive and
// is not clipped (callers pass a rectangle inside the bitmap); an empty rectangle changes nothing.
// A colour parameter is a TColor (red in the low byte).
//
// Operations are declared here in sections, one per family, and defined in Mypix_<Family>.cpp.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "KG_Lib/BEScanlines.h"
#include "platform/vcl/Canvas.h"
#include "platform/vcl/Types.h"

class TBitmap;
struct TKavroGradientTableEntry;
struct Tmultigradient;
using TKavroGradientTable = std::array<TKavroGradientTableEntry, 256>;

// A blend table, indexed [base value][top value].
using tblendarray = std::array<std::array<uint8_t, 256>, 256>;
// The displacement grid of the wave and spray distortions.
using Tarray2x2 = std::vector<std::vector<int32_t>>;

constexpr int32_t Pixlib_BlendModeCount = 26;

// Modes served from the tables: 1-4, 6 and 9-21 (mode 0's table is filled but never read).
constexpr bool Pixlib_IsTabledMode(int32_t mode) {
  return mode >= 1 && mode <= 21 && mode != 5 && mode != 7 && mode != 8;
}

// ---- Plain routines ----

// Above 254 gives 255, at or below 0 gives 0.
int32_t Pixlib_Clamp(int32_t value);
// 256 or more gives 255, below 0 gives 0.
void Pixlib_Clamp3(int32_t& a, int32_t& b, int32_t& c);
// Per value: 0 when value + D > 254, else 255 - value - D.
void Pixlib_ComplementMinus(int32_t a, int32_t b, int32_t c, int32_t d, int32_t& a2, int32_t& b2, int32_t& c2);
void Pixlib_RGBToCMYK(int32_t r, int32_t g, int32_t b, int32_t& c, int32_t& m, int32_t& y, int32_t& k);
// R, G, B in 0..1; H in degrees 0..360, L and S in 0..1.
void Pixlib_RGBToHSL(double r, double g, double b, double& h, double& l, double& s);
void Pixlib_HSLToRGB(double h, double l, double s, double& r, double& g, double& b);
double Pixlib_HueToChannel(double m1, double m2, double hue);
TRGBTriple Pixlib_RGBTriple(int32_t r, int32_t g, int32_t b);
// H in degrees, S and V in 0..1.
TRGBTriple Pixlib_HSVToRGBTriple(double h, double s, double v);
// A packed pixel: blue in the low byte, green in the second, red in the third.
void Pixlib_RGBToHSV(int32_t packedPixel, double& h, double& s, double& v);
// No offsets are added or subtracted.
void Pixlib_RGBToYCbCr(int32_t r, int32_t g, int32_t b, double& y, double& cr, double& cb);
void Pixlib_YCbCrToRGB(double y, double cr, double cb, int32_t& r, int32_t& g, int32_t& b);

// Integer arrays given as the array and its highest index.
void MyMath_SortIntegers(int32_t a[], int32_t high);
int32_t MyMath_MinInteger(const int32_t a[], int32_t high);
int32_t MyMath_MaxInteger(const int32_t a[], int32_t high);

// The light effects' parameter records: only the one that the kind uses is read.
struct TLightSpot {
  int32_t MajorAxis = 0, MinorAxis = 0;  // pixels
  int32_t Angle = 0;                     // degrees, -180..180
};
struct TLightBeam {
  int32_t RayWidth = 0;  // pixels
  int32_t Opening = 1;   // 1..20
  int32_t Angle = 0;     // degrees, -180..180
};
struct TLightRays {
  int32_t Radius = 1;       // pixels (below 1 counts as 1)
  int32_t Spikes = 1;       // 1..SpikesMax
  int32_t SpikesMax = 150;  // the largest Spikes value offered
};

// Light weights 0..1 of the elliptic spot, the double beam and the rays (dx = X - CX, dy = Y - CY).
double Pixlib_SpotWeight(int32_t X, int32_t Y, int32_t CX, double AngleRadians, int32_t CY, int32_t MinorAxis,
                         int32_t MajorAxis);
double Pixlib_BeamWeight(int32_t X, int32_t Y, int32_t CX, double SlopeAxis, double SlopeAcross, int32_t CY,
                         int32_t RayWidth, int32_t Opening, int32_t BitmapWidth, int32_t BitmapHeight);
// Strengths holds at least Count values.
double Pixlib_RayWeight(const std::vector<double>& Strengths, int32_t X, int32_t Y, int32_t CX, int32_t CY,
                        int32_t Count, int32_t Radius, int32_t SpikesMax);
// The mean of six uniform draws from the program's generator.
double Pixlib_RandomRayStrength();

class Tmypix {
 public:
  // DoInit builds the blend tables (every caller passes true).
  explicit Tmypix(bool DoInit);
  static Tmypix* Create(bool DoInit) { return new Tmypix(DoInit); }

  // The blend tables may be used by BlendPixel (false only while they are being made ready).
  std::atomic<bool> TablesBuilt{false};

  // ---- Blend tables and shared helpers ----

  // Makes sure the shared tables exist (they are built only once per process).
  void BuildBlendTables();
  // Table[b][t] is the blend of base b and top t in Mode.
  void BuildBlendTable(Byte Mode, tblendarray& Table) const;
  // The shared table of a mode (filled for modes 0-4, 6 and 9-21 once BuildBlendTables has run).
  static const tblendarray& BlendTable(Byte Mode) { return BlendTables[Mode]; }

  // How strongly a colour belongs to the hue window around HueCentre, 0..1.
  float HueWeight(int32_t R, int32_t G, int32_t B, float HueCentre, float RefSaturation, float Selectivity,
                  bool UseSaturation) const;
  // One channel of a 3x3 convolution; samples and kernel in row order from the top-left.
  int32_t Kernel3x3Value(const std::array<int32_t, 9>& Kernel, int32_t Divisor, int32_t V1, int32_t V2, int32_t V3,
                         int32_t V4, int32_t V5, int32_t V6, int32_t V7, int32_t V8, int32_t V9) const;
  // A linear level stretch, not limited (callers clamp).
  void LevelsTable(int32_t Low, int32_t High, std::array<int32_t, 256>& Table) const;

  // ---- Pixel blend modes ----

  // One of 26 modes; Keep is the share of the base that survives (100 - opacity). Changes no
  // state: the brush-stroke thread calls it while the GUI thread uses the same object.
  void BlendPixel(Byte Mode, int32_t Keep, int32_t TopR, int32_t TopG, int32_t TopB, int32_t BaseR, int32_t BaseG,
                  int32_t BaseB, int32_t& R, int32_t& G, int32_t& B) const {
    if (Pixlib_IsTabledMode(Mode) && TablesBuilt.load(std::memory_order_acquire)) {
      // The table values then go through the mix of mode 0 toward the base.
      const tblendarray& t = BlendTables[Mode];
      R = KeepMix(BaseR, t[Byte(BaseR)][Byte(TopR)], Keep);
      G = KeepMix(BaseG, t[Byte(BaseG)][Byte(TopG)], Keep);
      B = KeepMix(BaseB, t[Byte(BaseB)][Byte(TopB)], Keep);
      return;
    }
    if (Mode == 0) {  // the plain mix
      R = KeepMix(BaseR, TopR, Keep);
      G = KeepMix(BaseG, TopG, Keep);
      B = KeepMix(BaseB, TopB, Keep);
      return;
    }
    BlendCompute(Mode, Keep, TopR, TopG, TopB, BaseR, BaseG, BaseB, R, G, B);
  }
  // One channel of the per-channel modes, with the Keep mix.
  int32_t ChannelBlend(Byte Mode, int32_t Keep, int32_t Base, int32_t Top) const;
  // The direct computation behind BlendPixel (no tables).
  void BlendCompute(Byte Mode, int32_t Keep, int32_t TopR, int32_t TopG, int32_t TopB, int32_t BaseR, int32_t BaseG,
                    int32_t BaseB, int32_t& R, int32_t& G, int32_t& B) const;

  // ---- Reduced-zoom rendering and fast resizers ----

  // Draws SourceRect of Source, resized to DestRect's size, onto Dest at DestRect's top-left
  // corner. Both rectangles have exclusive right and bottom edges; where SourceRect reaches beyond
  // Source the picture shows Source's canvas brush colour.
  void StretchRect(bool Bilinear, TBitmap& Source, TBitmap& Dest, TRect SourceRect, TRect DestRect) const;
  // In place, 15-bit fixed point; the result is 24-bit.
  void ResizeBilinear(TBitmap& Bitmap, int32_t NewWidth, int32_t NewHeight) const;
  // In place, nearest pixel; the result is 24-bit.
  void ResizeNearest(TBitmap& Bitmap, int32_t NewWidth, int32_t NewHeight) const;

  // ---- Colour blends and tints ----
  // In place on 24-bit rows; Opacity in percent.

  // A solid colour over every pixel in Mode (negative: 0). With PreserveLuminance the result keeps
  // the pixel's lightness in Model 0 L*a*b*, 1 YCbCr, 2 HSL, 3 HSV; Model 4 lets bright pixels keep
  // more of themselves.
  void BlendColor(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor Color, int32_t Opacity,
                  int32_t Mode, bool PreserveLuminance, int32_t Model) const;
  // Eight recipes (Variant 0..7) on BlendColor; other variants change nothing.
  void Colorize(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Variant, int32_t Opacity,
                TColor Color) const;
  // Variant 0..4; Saturation and Lightness are percent offsets of the sepia base colour.
  void SepiaStudio(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Variant,
                   int32_t Opacity, int32_t Saturation, int32_t Lightness) const;
  void FilterSimulation(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor Color,
                        int32_t Opacity) const;
  // Mixes each pixel toward its weighted grey (blue weighs 1 - WeightR - WeightG) by Amount percent.
  void GrayscaleMix(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Amount, double WeightR,
                    double WeightG) const;
  // Strengthens the dominant primary and secondary colour; Mix 0..1 weighs the secondary.
  void BoostColors(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Mode, int32_t Opacity,
                   double Mix) const;
  // A 3x3 channel matrix in row order, 255 meaning 1; made 24-bit first. Fewer than nine entries
  // change nothing.
  void ColorTwisting(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     const std::vector<int32_t>& Matrix) const;
  // Each pixel's brightness picks a gradient entry, blended over it by the entry's opacity.
  void GradientMap(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Mode,
                   int32_t Transparency, const TKavroGradientTable& Table) const;
  // Black, shade, tint and white fitted to the rectangle's luminance statistics.
  void ColorizeTint(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor Color, int32_t Spread,
                    int32_t Opacity) const;
  // Source placed at (OffsetX, OffsetY) blended in with a weight that grows from its centre.
  void Dissolvence(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TBitmap& Source,
                   int32_t OffsetX, int32_t OffsetY, int32_t Opacity, int32_t Falloff, int32_t Mode) const;
  // 0 at the centre, growing outward, at most 1; draws one random value.
  float DissolveWeight(int32_t X, int32_t Y, int32_t CentreX, int32_t CentreY, int32_t Width, int32_t Height,
                       int32_t Falloff) const;
  // The same with the random value given (RandomFloat's value).
  float DissolveWeightWith(int32_t X, int32_t Y, int32_t CentreX, int32_t CentreY, int32_t Width, int32_t Height,
                           int32_t Falloff, double Random) const;
  // Three random colours (positions 33, 33, 34; opacities 100).
  Tmultigradient RandomMultiGradient() const;

  // ---- Channel and tone operations ----

  // Mode 0 all, 1 R, 2 G, 3 B, 4 R and G, 5 R and B, 6 G and B; other modes change nothing.
  void InvertChannels(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Mode) const;
  void InvertColors(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  // The chosen channels of Source (same coordinates) into Bitmap.
  void CopyChannels(TBitmap& Bitmap, TBitmap& Source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool CopyR,
                    bool CopyG, bool CopyB) const;
  // The channel becomes 255 where Low < value < High, else 0; the other two become 0.
  void ThresholdRed(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Low, int32_t High) const;
  void ThresholdGreen(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Low, int32_t High) const;
  void ThresholdBlue(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Low, int32_t High) const;
  void GrayscaleWeighted(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double WeightR,
                         double WeightG, double WeightB) const;
  void GrayscaleAverage(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  // A warm-toned grey.
  void ToneGrayscale(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  // Per-channel power curves with exponents ExpX / Divisor.
  void GammaRGB(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double Divisor, double ExpR,
                double ExpG, double ExpB) const;
  void LevelsRGB(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t RLow, int32_t RHigh,
                 int32_t GLow, int32_t GHigh, int32_t BLow, int32_t BHigh) const;
  // Channel 0 R, G and B; 1 R; 2 G; 3 B; 4 C, 5 Y and 6 M through CMYK; above 6 nothing.
  void LevelsByChannel(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Low, int32_t High,
                       int32_t Channel) const;
  struct TImageStatistics {
    int32_t LumLow = 0, LumHigh = 0, RLow = 0, RHigh = 0, GLow = 0, GHigh = 0, BLow = 0, BHigh = 0;
    int32_t LumMean = 0, RMean = 0, GMean = 0, BMean = 0;
  };
  // Cut points and means of the rectangle (which must not be empty).
  void ImageStatistics(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TImageStatistics& Stats) const;
  // Moves two cut points toward 0 and 255; Percent 100 or more leaves them.
  void RelaxCutPoints(int32_t& Low, int32_t& High, int32_t Percent) const;
  // The statistics come from the whole StatsBitmap when UseStatsBitmap, else from the whole Bitmap.
  TImageStatistics StretchStatistics(TBitmap& Bitmap, bool UseStatsBitmap, TBitmap* StatsBitmap) const;
  void AutoStretchColors(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Percent,
                         bool UseStatsBitmap, TBitmap* StatsBitmap) const;
  void AutoStretchLuminance(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Percent,
                            bool UseStatsBitmap, TBitmap* StatsBitmap) const;
  void ShadowsMidtonesHighlights(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool Weighted,
                                 int32_t Shadows, int32_t Midtones, int32_t Highlights, bool Selective,
                                 float HueCentre, float RefSaturation, float Selectivity) const;
  // HueShift in degrees, Lightness and Saturation in percent.
  void HueSaturation(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t HueShift,
                     int32_t Lightness, int32_t Saturation, bool Selective, float HueCentre, float RefSaturation,
                     float Selectivity) const;
  // Pulls pixels near SourceColor's hue toward TargetColor; Tolerance 0..1.
  void ReplaceColor(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor SourceColor,
                    TColor TargetColor, double Tolerance) const;
  // Mode 1..17; Amount in percent (degrees for mode 17).
  void ColorAdjust(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Mode, int32_t Amount) const;
  void ColoredPrint(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Amount) const;

  // ---- Convolution, blur and noise reduction ----

  // The 3x3 convolution of the rectangle (right and bottom exclusive), made 24-bit first. Mode 0:
  // the kernel's weighted sum div Divisor; mode 1: the smallest difference between the weighted
  // centre and a weighted neighbour, div Divisor. The outer ring repeats its inner neighbours.
  void Convolve3x3(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   const std::array<int32_t, 9>& Kernel, int32_t Divisor, int32_t Mode) const;
  // The square of side 2 x Radius + 1 around (X, Y), within ClipRect, convolved from Source into
  // Target (pixels of 4 bytes when Source is 32-bit, else 3; the fourth byte is left). Pixels in
  // the first and last column of Source are left. Changes no state (the brush-stroke thread).
  void ConvolveSpot(TBitmap& Target, TBitmap& Source, TRect ClipRect, const std::array<int32_t, 9>& Kernel,
                    int32_t Divisor, int32_t X, int32_t Y, int32_t Radius) const;
  // The mean of the eight neighbours mixed in at Amount percent.
  void Soften(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Amount) const;
  // Sharpening whose strength grows from Base with the local contrast times Factor.
  void AdaptiveSharpen(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Base,
                       double Factor) const;
  // Pixels outside the rectangle neither change nor enter the blur.
  void GaussianBlur(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double Radius) const;
  // Kind 0 (or -1) median, 1 minimum, 2 maximum of the 3x3 neighbourhood, at Opacity percent;
  // the outer ring of the rectangle stays.
  void RankFilter3x3(int32_t Kind, int32_t Opacity, TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2,
                     int32_t y2) const;
  // Edge-preserving smoothing, Type 0..3 (others change nothing).
  void ReduceNoise(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Type) const;
  // Passes medians merged where they stay close to the picture.
  void MedianDenoise(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Passes,
                     bool PreReduce) const;
  // The colour of a blurred copy merged in where the picture has little local contrast; the
  // luminance stays (chroma noise).
  void MaskedSoften(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  // Noise reduction of the rectangle merged in where it has little local contrast, and then back
  // into the picture away from its edges.
  void ReduceNoiseMasked(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  // One-sided neighbour filters, horizontal then vertical: Mode 0 soften, 1 and 4 sharpen, 2 and 5
  // darken edges.
  void NeighbourFilter(int32_t Mode, TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t Amount) const;
  // A mix with the 3x3 mean at Amount percent.
  void MicroSoftness(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Amount) const;

  // ---- Geometric distortions ----
  // The waves, twirl and skew sample the displacement grid at a real source position, nearest or
  // bilinear; a source outside their bounds gives white (the twirl: the canvas brush colour).

  // Sizes the displacement grid to (Width + 5) x (Height + 5) and stores the TColor of every pixel
  // of Width x Height.
  void LoadGrid(TBitmap& Bitmap, int32_t Width, int32_t Height) const;
  // Every column shifted vertically by Amplitude x sin(Phase / 180 + x / Period); Period 0 changes
  // nothing.
  void WaveVertical(TBitmap& Bitmap, int32_t MinX, bool Bilinear, double Phase, double Period, double Amplitude,
                    int32_t MaxY, int32_t MaxX, int32_t MinY) const;
  // Every row shifted horizontally by Amplitude x sin(Phase / 180 + y / Period).
  void WaveHorizontal(TBitmap& Bitmap, int32_t MinX, bool Bilinear, double Phase, double Period, double Amplitude,
                      int32_t MaxY, int32_t MaxX, int32_t MinY) const;
  // Makes the picture square and turns it by an angle (radians) that falls off from the centre.
  void Twirl(TBitmap& Bitmap, bool Bilinear, double Angle) const;
  // Slants the picture by Angle (radians); the size grows to hold it.
  void Skew(TBitmap& Bitmap, bool Bilinear, double Angle) const;
  // Each pixel takes a random pixel within Radius of it.
  void Spray(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Radius) const;
  // Repeats pixels by an offset cycling 0..Amount along each row; Type 0 down, 1 up.
  void RippleShift(TBitmap& Bitmap, int32_t Amount, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   int32_t Type) const;
  // Repeats pixels downward by random offsets below Amount; reseeds the generator from the clock.
  void RippleRandom(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Amount) const;
  // Each pixel moved by a vector that its grey level picks.
  void Glass(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Frequency,
             int32_t Strength) const;
  // Size x Size blocks from (x1, y1), each in its first pixel's colour.
  void Mosaic(TBitmap& Bitmap, int32_t Size, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  // A copy shifted by (DX, DY) combined with the picture: embossed by Depth with Bump, else
  // blended in Mode.
  void BumpingPixelShift(bool Bump, int32_t Mode, int32_t DX, int32_t DY, TBitmap& Bitmap, int32_t x1, int32_t y1,
                         int32_t x2, int32_t y2, double Depth) const;

  // ---- Picture geometry ----

  // Whole pictures, set to 24 bits first.
  void FlipVertical(TBitmap& Bitmap) const;
  void FlipHorizontal(TBitmap& Bitmap) const;
  // The right half becomes the mirror image of the left half (and so on for the other three).
  void MirrorLeftToRight(TBitmap& Bitmap) const;
  void MirrorRightToLeft(TBitmap& Bitmap) const;
  void MirrorTopToBottom(TBitmap& Bitmap) const;
  void MirrorBottomToTop(TBitmap& Bitmap) const;
  // Doubles width and height; the new quadrants hold mirror images.
  void MirrorTile(TBitmap& Bitmap) const;
  // Cross-fades the right and bottom bands (Amount / 2 percent of the size) with the left and top
  // ones, then trims those bands off.
  void MakeSeamless(TBitmap& Bitmap, int32_t Amount) const;
  // Keeps the rectangle x1, y1, x2, y2 (right and bottom exclusive).
  void Crop(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  // Anchor 0 bottom-right, 1 bottom-left, 2 centre, 3 top-right, 4 top-left, 5 bottom, 6 top (width
  // kept), 7 left, 8 right (height kept); new area takes the canvas brush colour.
  void ResizeCanvas(TBitmap& Bitmap, int32_t NewWidth, int32_t NewHeight, int32_t Anchor) const;
  void AddBorders(TBitmap& Bitmap, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, TColor Color) const;
  // The inclusive bounds of the pixels whose red, green and blue all differ from Color's; without
  // such a pixel Left = width, Top = height, Right = Bottom = 0.
  void ContentBounds(TBitmap& Bitmap, TColor Color, int32_t& Left, int32_t& Top, int32_t& Right,
                     int32_t& Bottom) const;
  // Pixels of Source into TargetRect of Target; only SourceRect's top-left corner is used. Pixels
  // whose source or target lies outside its bitmap are skipped.
  void CopyRectPixels(const TBitmap& Source, TBitmap& Target, TRect TargetRect, TRect SourceRect) const;

  // ---- Bitmap compositing ----

  // Blends Top into Base over the rectangle (limited to Top's size) with Opacity 0..100; Mode -1
  // dissolves.
  void BlendBitmaps(TBitmap& Top, TBitmap& Base, int32_t Opacity, int32_t Mode, int32_t x1, int32_t y1, int32_t x2,
                    int32_t y2) const;
  // Source placed at (X, Y) blended into Target with Keep percent of Target kept.
  void BlendBitmapAt(int32_t Mode, TBitmap& Source, TBitmap& Target, int32_t X, int32_t Y, int32_t Keep) const;
  // The same within the rectangle x1, y1, x2, y2 of Target; Keep = KeepFraction x 100 rounded.
  void BlendBitmapKeep(int32_t Mode, TBitmap& Source, TBitmap& Target, int32_t X, int32_t Y, int32_t x1, int32_t y1,
                       int32_t x2, int32_t y2, double KeepFraction) const;
  // Only where Target's hue lies in the hue window (or outside it, with Inverse).
  void BlendBitmapSelective(int32_t Mode, TBitmap& Source, TBitmap& Target, TRect ClipRect, int32_t X, int32_t Y,
                            float Selectivity, float HueCentre, float RefSaturation, bool Inverse) const;
  // Mixes Processed into Target with a weight that ramps across GradientBox in Direction 0..9.
  void ApplyDirectional(int32_t Mode, TBitmap& Processed, TBitmap& Target, double Amount, TRect Rect,
                        TRect GradientBox, int32_t Direction) const;
  // One ramp value: sqrt((A - B) / Length) (0 below zero) with a little noise, at most 1.
  float DirectionalRamp(int32_t A, int32_t B, int32_t Length) const;
  float RadialRamp(int32_t X, int32_t Y, int32_t CentreX, int32_t CentreY, int32_t Width, int32_t Height) const;
  // Lightens (or darkens) every pixel by the red value of Map.
  void ApplyLightMap(TBitmap& Bitmap, TBitmap& Map, int32_t Amount, bool Darken) const;
  // A blurred, offset shadow map of Source.
  void BuildShadowMap(TBitmap& Result, TBitmap& Source, int32_t DX, int32_t DY, int32_t Amount) const;
  // Stamps Brush (black paints, white leaves) along the polyline in Color.
  void PaintStroke(TColor Color, const std::vector<TPoint>& Points, int32_t Spacing, double Density, TBitmap& Brush,
                   bool UseTexture, TBitmap* Texture, TBitmap& Target) const;

  // ---- Frames, tiles, textures and noise ----

  // Tile laid repeatedly over the rectangle of a 24- or 32-bit Bitmap from the bitmap's origin
  // (pixel (x, y) takes the tile's (x mod width, y mod height)), blended through Mode at Amount per
  // cent; the fourth byte is left.
  void BlendTexture(Byte Mode, TBitmap& Bitmap, const TRect& Rect, int32_t Amount, const TBitmap& Tile) const;
  // Bevels the four edges of the rectangle, Size (at least 2) pixels deep; Light 0 none, 1 top
  // right, 2 top left, 3 bottom right, 4 bottom left, 5 all sides.
  void Buttonize(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Size, int32_t Light,
                 TColor Color) const;
  // A band of Color textured by Texture (at least the picture's size) in Mode with Transparency
  // 0..1; ThreeD carves it with bevels.
  void Frame(TBitmap& Bitmap, TColor Color, int32_t FrameWidth, int32_t FrameHeight, TBitmap& Texture,
             double Transparency, int32_t Mode, bool ThreeD, bool LightTopLeft) const;
  // A reduced copy of Source repeated as tiles over the rectangle of Target, recoloured tile by tile
  // from the three Colors when Colorize.
  void Tiles(TBitmap& Target, TBitmap& Source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Tiles,
             int32_t Gap, bool Colorize, const std::vector<TRGBTriple>& Colors) const;
  // Source resampled bilinearly (as ResizeBilinear) into Dest's size; Dest becomes 24-bit.
  void ResizeBilinearInto(TBitmap& Source, TBitmap& Dest) const;
  // The rectangle filled with the texture repeated from the picture's origin.
  void TileTexture(TBitmap& Target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TBitmap& Texture) const;
  // Each pixel averaged with the inverse of its neighbour at (DX, DY) (kept inside the rectangle).
  void Emboss(TBitmap& Bitmap, int32_t DX, int32_t DY, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  // Texture (a working copy, changed) embossed, greyed and stamped into the rectangle.
  void PaperCanvas(TBitmap& Bitmap, TBitmap& Texture, int32_t Amount, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   int32_t DX, int32_t DY) const;
  // White and grey squares from Area's corner (moved by the offsets), filled where they meet
  // ClipRect; Size -1 picks a tenth of Area's shorter side.
  void DrawCheckerboard(TBitmap& Bitmap, const TRect& Area, const TRect& ClipRect, int32_t Size, int32_t OffsetX,
                        int32_t OffsetY) const;
  // Random(Range) - Range div 2 added to each channel (drawn blue, green, red), or one value to all.
  void AddColorNoise(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Range) const;
  void AddMonoNoise(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Range) const;

  // ---- Alpha and pixel-format conversions ----

  // Empties the bitmap and sets it to 24 bits.
  void ResetBitmap(TBitmap& Bitmap) const;
  // Sets (Blend false) or blends the alpha byte of a 32-bit bitmap over the rectangle; Mode 255
  // weighs the old alpha by Value, any other Mode lays Value over it.
  void SetAlpha(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Byte Value, bool Blend,
                Byte Mode) const;
  // Dest becomes an 8-bit grey (or 24-bit grey) picture of Source's alpha; Source becomes 24-bit.
  void AlphaToGray8(TBitmap& Source, TBitmap& Dest) const;
  void AlphaToGray24(TBitmap& Source, TBitmap& Dest) const;
  // Bitmap becomes 32-bit with its alpha taken from Gray's red channel.
  void SetAlphaFromGray(TBitmap& Bitmap, TBitmap& Gray) const;
  // An 8-bit grey picture becomes 24-bit with R = G = B.
  void Gray8ToRGB24(TBitmap& Bitmap) const;
  // A 24-bit picture becomes 8-bit grey: (R + G + B) div 3.
  void ToGray8(TBitmap& Bitmap) const;
  void SetGrayPalette(TBitmap& Bitmap) const;

  // ---- Antialiased drawing ----
  // Shapes are drawn with the bitmap canvas's pen (colour, width, style) and brush.

  // The antialiased line in the pen colour, then the canvas's own line when the pen is wider than 0.
  void DrawLine(TBitmap& Bitmap, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) const;
  // An antialiased line with a round end spot.
  void DrawSmoothLine(TBitmap& Bitmap, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) const;
  // One-pixel antialiased line (Wu) in the pen colour.
  void WuLine(TCanvas& Canvas, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) const;
  // Antialiased line Width pixels wide.
  void ThickLine(int32_t Width, TCanvas& Canvas, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) const;
  // (width + height) div 300 + pen width x 1.25 rounded, at least 3.
  int32_t ArrowHeadSize(TBitmap& Bitmap) const;
  // N vertices of a regular polygon around Centre, the first pointing from To toward From; false
  // (Points untouched) when N <= 2 or Radius = 0, false with every point To when From = To.
  bool RegularPolygonPoints(std::vector<TPoint>& Points, TPoint From, TPoint To, int32_t Radius, TPoint Centre,
                            int32_t N) const;
  bool ArrowHeadPoints(std::vector<TPoint>& Points, TBitmap& Bitmap, int32_t X0, int32_t Y0, int32_t X1,
                       int32_t Y1) const;
  void DrawArrow(TBitmap& Bitmap, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) const;
  void DrawArrowThick(TBitmap& Bitmap, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) const;
  void DrawArrowSmooth(TBitmap& Bitmap, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) const;
  // Closed outline, filled with the brush unless it is clear.
  void DrawPolygon(TBitmap& Bitmap, const std::vector<TPoint>& Points) const;
  // One antialiased ellipse plus its interior fill; the bitmap holds HoleColor wherever nothing
  // was drawn.
  void SmoothEllipseShape(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, bool Thick, TColor FillColor,
                          TColor PenColor, TBrushStyle BrushStyle, TColor HoleColor, TBitmap& Bitmap) const;
  void DrawSmoothEllipse(TBitmap& Bitmap, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TBrushStyle BrushStyle,
                         TColor PenColor, TColor HoleColor) const;
  // N + 1 points of an ellipse turned by Angle degrees about its centre; the last repeats the first.
  void RotatedEllipsePoints(std::vector<TPoint>& Points, double Angle, int32_t RadiusY, int32_t RadiusX,
                            int32_t CentreY, int32_t CentreX, int32_t N) const;

  // ---- Text rendering ----

  // Draws Text with the top-left corner of its mask at (X, Y): white-on-black glyphs in a private
  // mask, antialiased and turned by Angle degrees (clockwise on screen), whose red channel blends
  // Color into Bitmap; Transparence 0..100. Size is a font height (negative: character height in
  // pixels; positive: cell height); CharWidth 0 lets the font choose. MaskWidth and MaskHeight get
  // the mask's size, also when nothing of it lands on Bitmap.
  void RenderText(TBitmap& Bitmap, int32_t& MaskWidth, int32_t& MaskHeight, const QString& Text,
                  const QString& FontName, TFontStyles Style, TColor Color, int32_t X, int32_t Y, int32_t Size,
                  int32_t CharWidth, int32_t Angle, int32_t Transparence) const;
  void DrawText(TBitmap& Bitmap, const QString& Text, const QString& FontName, TFontStyles Style, TColor Color,
                int32_t X, int32_t Y, int32_t Size, int32_t CharWidth, int32_t Angle, int32_t Transparence) const;
  // Canvas takes Font's name (at most 31 characters), style and colour with the given height and,
  // when Rotated, the angle. The canvas font has no character width: RenderText applies Width itself.
  void SetRotatedFont(TCanvas& Canvas, int32_t Angle, int32_t Height, int32_t Width, bool Rotated,
                      const TFont& Font) const;

  // ---- Light effects ----

  // Paints a light centred on (CX, CY) into the rectangle: Kind 0 elliptic spot, 1 double beam,
  // 2 rays, 3 rays with a second, coarser burst. BlendType 0 normal, 1 hard light, 2 overlay,
  // 3 boost; Darkness -200..0 darkens away from the light. The rays draw their strengths from
  // the program's generator at every call.
  void LightEffect(int32_t Kind, TBitmap& Bitmap, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t CX,
                   int32_t CY, TColor Color, int32_t ColorAmount, int32_t Luminosity, int32_t Fade, int32_t BlendType,
                   int32_t Darkness, const TLightSpot& Spot, const TLightBeam& Beam, const TLightRays& Rays) const;

  // ---- Shared mix ----

  // Keep percent of the base, the rest of the blend result v: (Base - v) x Keep / 100 + v rounded
  // (ties to even), computed exactly in integers; Keep <= 0 gives v.
  static int32_t KeepMix(int32_t Base, int32_t v, int32_t Keep) {
    if (Keep <= 0) return v;
    const int32_t n = (Base - v) * Keep + 100 * v;
    int32_t q = n / 100;
    const int32_t r = n % 100;
    if (r > 50 || (r == 50 && (q & 1))) ++q;
    else if (r < -50 || (r == -50 && (q & 1))) --q;
    return q;
  }

 private:
  // Shared by every instance: filled once per process, before the first instance that asked for
  // them is returned, and never changed afterwards. So the brush-stroke thread may read them while
  // the GUI thread makes or uses other instances.
  static std::array<tblendarray, Pixlib_BlendModeCount> BlendTables;
};

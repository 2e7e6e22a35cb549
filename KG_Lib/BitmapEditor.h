#pragma once
// The bitmap editor: tone, colour, sharpening, blur, noise, effect and resampling operations on a
// bitmap inside a rectangle. It holds almost no state; every operation gets the bitmap, the
// rectangle and its parameters, and works in place.
//
// Operations are declared here in sections, one per family, and defined in BitmapEditor_<Family>.cpp.
#include <array>
#include <cstdint>
#include <functional>

#include "KG_Lib/BEToneTable.h"
#include "KG_Lib/RGBCurvesmath.h"
#include "platform/vcl/Types.h"

class TBitmap;
class TImgSource;
class Tbitmapeditor;

using TbeProgressEvent = std::function<void(Tbitmapeditor* sender, int32_t percent)>;

// Luminance weights of the library (index 0 weighs the first byte of a pixel: blue).
extern const std::array<float, 4> BE_GrayWeights;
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
  static bool BeginOp(TBitmap* bitmap, const TRect& rect, TbeOpFrame& frame);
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
  // N: how many bytes from byte 0 the per-channel types compute; the others keep A's bytes.
  static uint32_t BlendPixel(uint32_t A, uint32_t B, int32_t N, Byte Mode, int32_t Keep);
  // Places BE_MixWeights between BE_MixWeightsA and BE_MixWeightsB by the colour's blue share.
  static void SetMixWeights(TColor Color);
  // Draws Top into Dest with its top-left corner at Point, limited to Rect (Right and Bottom
  // exclusive here) and to Dest.
  void BlendBitmap(TBitmap* Top, TBitmap* Dest, Byte Mode, int32_t Opacity, TRect Rect, TPoint Point);
  // Blends the picture inside Rect with a copy of itself shifted by DX, DY.
  void BlendShifted(TBitmap* Bitmap, TRect Rect, Byte Mode, int32_t DY, int32_t DX);
  // The negative of every channel byte inside Rect (alpha untouched).
  void Invert(TBitmap* Bitmap, TRect Rect);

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

  // ---- Levels and gamma ----

  // ---- Histogram stretch and automatic levels ----

  // ---- Colour balance and channel corrections ----

  // ---- Saturation, hue and grey ----

  // ---- Sharpening ----

  // ---- Colour analysis and automatic colour balance ----

  // ---- Convolution ----

  // ---- Clarity and zone-masked corrections ----

  // ---- Shadow and highlight recovery ----

  // ---- Quick fix ----

  // ---- Resampling and rotation ----
  // Nearest neighbour: every byte of a pixel is copied, the alpha of 32-bit pixels included.
  void ResizeNearest(TBitmap* Bitmap, int32_t NewWidth, int32_t NewHeight);
  // Rotation about Centre with bilinear interpolation inside the picture; Fill (bytes in memory
  // order) outside it. With Expand the bitmap grows to hold the turned picture.
  void RotateDegrees(TBitmap* Bitmap, bool Expand, double Degrees, TPoint Centre, int32_t Fill);
  void RotateRadians(TBitmap* Bitmap, bool Expand, float Angle, TPoint Centre, int32_t Fill);

  // ---- Adaptive exposure, fill light and back light ----

  // ---- Noise, skin and fringe removal ----

  // ---- Colour fill, channel copy and watermark ----

  // ---- Light, style, painting and sketch effects ----

  // ---- Edges and thresholds ----

  // ---- Operations through the imaging pack ----

  // ---- Imaging-DLL filters and named filters ----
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

/*
 * Supplies the actions a batch script runs on a picture and the table that offers them by id and
 * name. The actions share one signature: sample statistics, the bitmap to work on, and arrays of
 * loosely typed parameters. Most are thin calls into the shared effects object or a bitmap editor;
 * several first change a copy and then blend it back into the picture. Resize, crop, watermark,
 * shadow and saving read parameters through checked accessors, which throw on a bad value before
 * the picture is touched. RegisterDefaultBatchActions fills the table, name lookup triggers that
 * by itself, and TBatchScriptLibrary owns the scripts made from such entries.
 */
#include "production/BatchLibrary.h"

#include <QtCore/QFileInfo>
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <unordered_set>

#include "KG_Lib/BEMask.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/ImgSource_Wrapper.h"
#include "KG_Lib/Mypix.h"
#include "KG_Lib/Resample32bit.h"
#include "document/ImageIO.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "base/FileFormats.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/SysUtils.h"
#include "production/BatchScript.h"
#include "production/SoftShadow.h"
#include "production/Watermark.h"

// Being empty is the mark for "not filled yet": an entry pushed here before
// RegisterDefaultBatchActions runs would keep the built-in actions out.
std::vector<TBatchScriptDefault> BatchDefaultActions;

namespace {

// ---- Parameters ----
// Actions do not check their arrays beforehand: a missing element raises a range error and a
// value of the wrong kind a conversion error, which end the chain for the picture.

const QVariant& Param(const TBatch_Std_BGRA_ParamArray& P, size_t i, size_t j) {
  // Only j is checked below. The array index i is used as it comes, so the caller's parameter set
  // must have that many arrays; the actions here use 0 to 2.
  const TBatch_Std_ParamArray& a = P[i];
  if (j >= a.size())
    throw EListError(QStringLiteral("Batch parameter %1 of array %2 is missing").arg(j).arg(i));
  return a[j];
}

// Being noreturn, it lets the callers go straight on with the converted value after the check.
// Both texts go into one arg call, so a "%2" inside the user's value is not taken for a
// placeholder.
[[noreturn]] void NotA(const char* kind, const QVariant& v) {
  throw EConvertError(QStringLiteral("'%1' is not a valid %2").arg(v.toString(), QLatin1String(kind)));
}

// Used for int32_t and double only. Text converts when it reads wholly as the asked kind: "12"
// works for both, while "12.5" as an integer raises the conversion error.
template <class T>
T ParamNumber(const TBatch_Std_BGRA_ParamArray& P, size_t i, size_t j) {
  const QVariant& v = Param(P, i, j);
  bool ok = false;
  T r;
  if constexpr (std::is_integral_v<T>) r = v.toInt(&ok);
  else r = v.toDouble(&ok);
  // The ok flag is the only sign of failure, as a failed conversion also returns 0, which is a
  // legal parameter.
  if (!ok) NotA(std::is_integral_v<T> ? "integer" : "floating point value", v);
  return r;
}
int32_t ParamInt(const TBatch_Std_BGRA_ParamArray& P, size_t i, size_t j) { return ParamNumber<int32_t>(P, i, j); }
double ParamReal(const TBatch_Std_BGRA_ParamArray& P, size_t i, size_t j) { return ParamNumber<double>(P, i, j); }

bool ParamBool(const TBatch_Std_BGRA_ParamArray& P, size_t i, size_t j) {
  const QVariant& v = Param(P, i, j);
  // canConvert judges the kind of the value, not its content. Text therefore passes, and toBool
  // reads an empty text, "0" and "false" as false and other text as true.
  if (!v.canConvert<bool>()) NotA("boolean", v);
  return v.toBool();
}

// Only a missing element raises an error here; a value that has no text form comes back as an
// empty string.
QString ParamText(const TBatch_Std_BGRA_ParamArray& P, size_t i, size_t j) { return Param(P, i, j).toString(); }

// ---- Shared helpers ----

TRect Whole(const TBitmap& b) { return Rect(0, 0, b.Width(), b.Height()); }

// The pixel effects object of the actions: its blend tables are built once.
Tmypix& BatchPixlib() {
  static Tmypix pixlib(true);
  return pixlib;
}

// Distinct colours of a 24-bit picture, counted up to Limit + 1.
int32_t CountColors(const TBitmap& b, int32_t Limit) {
  std::unordered_set<uint32_t> seen;
  // The step is at least one byte, so the scan still moves on when a pixel takes less than 8 bits.
  const int32_t bpp = std::max(1, b.BitsPerPixel() / 8);
  for (int32_t y = 0; y < b.Height(); ++y) {
    const uint8_t* p = b.ScanLine(y);
    for (int32_t x = 0; x < b.Width(); ++x, p += bpp) {
      uint32_t v = 0;
      // Up to three bytes of a pixel are packed into one key; the fourth byte of a 32-bit pixel is
      // left out, so pixels that differ only there count as one colour.
      for (int32_t c = 0; c < std::min(bpp, 3); ++c) v |= uint32_t(p[c]) << (8 * c);
      seen.insert(v);
      // Stops at the first colour over the limit: with 400 the scan ends at the 401st, so a photo
      // rarely has to be read to its end. Callers may only compare the result with Limit, not take
      // it as the full count.
      if (int32_t(seen.size()) > Limit) return int32_t(seen.size());
    }
  }
  return int32_t(seen.size());
}

// ---- Actions ----

void ProcAutoContrast(TBatchSampleStats& S, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  // Works from S, which must be measured before the action runs; its table row asks for that with
  // RequireSample 1. Apart from this action and the next one, no action here reads the statistics.
  BatchPixlib().LevelsByChannel(*b, 0, 0, b->Width(), b->Height(), S.LumMin, S.LumMax, 0);
}

void ProcAutoStretch(TBatchSampleStats& S, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  // The pairs go in from channel index 2 down to 0, minimum before maximum. Changing the order
  // would stretch one channel by the range of another.
  BatchPixlib().LevelsRGB(*b, 0, 0, b->Width(), b->Height(), S.ChannelMin[2], S.ChannelMax[2], S.ChannelMin[1],
                          S.ChannelMax[1], S.ChannelMin[0], S.ChannelMax[0]);
}

// What "Auto Enhance" should do is open; it changes nothing.
void ProcNothing(TBatchSampleStats&, TBitmap*, TBatch_Std_BGRA_ParamArray&) {}

// Turns about the middle of the picture; the two callers pass -90 for a right turn and 90 for a
// left one.
void Rotate(TBitmap* b, double degrees) {
  ImgProc_RotateDegrees(*b, degrees, false, -1, TPoint{b->Width() / 2, b->Height() / 2});
}
void ProcRotateRight(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) { Rotate(b, -90); }
void ProcRotateLeft(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) { Rotate(b, 90); }

// The colour record shifts the copy's tones; the copy goes back where the picture's hue lies near
// Hue.
void ToneBlend(TBitmap* b, const TbeChannelArray& shifts, float amount, double hue) {
  // The copy is needed because CalibrateColor changes its bitmap in place, while the blend still
  // needs the unshifted picture as its base.
  TBitmap copy;
  copy.Assign(*b);
  Tbitmapeditor().CalibrateColor(&copy, BE_WholeRect(copy), 3, shifts);
  BatchPixlib().BlendBitmapSelective(0, copy, *b, Whole(*b), 0, 0, amount, float(hue), 1.0f, false);
}
void ProcSkinTones(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) { ToneBlend(b, {0, 12, 0, 0}, 0.25f, 300); }
void ProcGreenTones(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) { ToneBlend(b, {-16, 0, 0, 0}, 0.2f, 84); }
void ProcSkyTones(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) { ToneBlend(b, {-2, 6, 0, 0}, 0.25f, 166); }

void ProcEqualization(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  // Only the copy is equalized, so b still holds the original pixels when the two are blended.
  TBitmap copy;
  copy.Assign(*b);
  TImageEnProc(&copy).HistAutoEqualize();
  BatchPixlib().BlendBitmapAt(6, copy, *b, 0, 0, 80);
}

// One exponent serves all three channels, so none is shifted against the others. The two screen
// conversions pass the same pair of numbers with the places swapped.
void Gamma(TBitmap* b, double divisor, double exponent) {
  BatchPixlib().GammaRGB(*b, 0, 0, b->Width(), b->Height(), divisor, exponent, exponent, exponent);
}
void ProcMacScreen(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) { Gamma(b, 1.6, 2.2); }
void ProcPcScreen(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) { Gamma(b, 2.2, 1.6); }

// Mask radii of the flash and highlight actions grow with the picture, from 1 to 7.
int32_t SizeRadius(const TBitmap& b, int32_t divisor) {
  // Whole-number division, then limits. With divisor 800, a picture of 4000 x 3000 gives 7000 /
  // 800 = 8, cut to 7; one of 400 x 300 gives 0, raised to 1.
  return std::min(7, std::max(1, (b.Width() + b.Height()) / divisor));
}

// The strong, normal and faint actions differ only in the strength they pass: 255, 135 or 65.
void SmartFlash(TBitmap* b, int32_t strength) {
  Tbitmapeditor().SmartFlash(b, BE_WholeRect(*b), 1, 0, 0, SizeRadius(*b, 800), strength, 0);
}
void ProcSmartFlashStrong(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) { SmartFlash(b, 255); }
void ProcSmartFlashNormal(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) { SmartFlash(b, 135); }
void ProcSmartFlashFaint(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) { SmartFlash(b, 65); }

// Uses the same three strengths as the flash, but the divisor 750 lets the radius grow a little
// sooner: width plus height of 1550 gives 2 here and 1 there.
void ReduceHilights(TBitmap* b, int32_t strength) {
  Tbitmapeditor().ReduceHighlights(b, BE_WholeRect(*b), 1, 0, 0, SizeRadius(*b, 750), strength);
}
void ProcReduceHilightsStrong(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) { ReduceHilights(b, 255); }
void ProcReduceHilightsNormal(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) { ReduceHilights(b, 135); }
void ProcReduceHilightsFaint(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) { ReduceHilights(b, 65); }

void ProcAutoSharpen(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  Tbitmapeditor().AutoSharpen(b, BE_WholeRect(*b));
}

void ReduceJpgNoise(TBitmap& b) { BatchPixlib().ReduceNoise(b, 0, 0, b.Width(), b.Height(), 2); }
void ProcRemoveJpgNoise(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) { ReduceJpgNoise(*b); }

void ProcClarify(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  Tbitmapeditor().Clarify(b, BE_WholeRect(*b), false);
}

void ProcSmartContrast(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  Tbitmapeditor().SmartContrast(b, BE_WholeRect(*b), 255);
}
void ProcSmartDecontrast(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  Tbitmapeditor().SmartDecontrast(b, BE_WholeRect(*b), 255);
}
void ProcSmartExposure(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  Tbitmapeditor().SmartExposureCompensation(b, BE_WholeRect(*b), 50, 255);
}
void ProcCompressMidtones(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  Tbitmapeditor().CompressMidtones(b, BE_WholeRect(*b), 1, -1, 40);
}

// The smoothing lands away from the edges, so detail stays sharp.
void ProcRemoveLuminanceNoise(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  // The mask is taken from the picture before smoothing, when its edges are still sharp. Only the
  // copy is smoothed, and b changes in the last step, where the mask decides how much of the copy
  // comes through.
  TBEMask mask;
  mask.LoadFromEdges(b, 1, false);
  TBitmap copy;
  copy.Assign(*b);
  ReduceJpgNoise(copy);
  mask.ApplyThroughMask(b, &copy, 255, 0, 0, 0);
}

void ProcRemoveChromaNoise(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  BatchPixlib().MaskedSoften(*b, 0, 0, b->Width(), b->Height());
}

void ProcAutoDynamicRange(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  Tbitmapeditor().DynamicRangeRecovery(b, BE_WholeRect(*b), -1, nullptr, true, true, 0, 255, 255, 255);
}

// The editor of the actions that reach the imaging engine (the quick fix's contrast step).
Tbitmapeditor& BatchEditor() {
  // The engine must be declared first: the editor keeps to its address from construction on, and
  // statics are destroyed in reverse order, so the editor goes before the engine it was given.
  static TImgSource engine(1);
  static Tbitmapeditor editor(&engine);
  return editor;
}

void ProcAutoColors(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  Tbitmapeditor().AutoColors(b, BE_WholeRect(*b));
}

// Runs on the lasting editor from BatchEditor rather than a temporary one. Two table rows, "Quick
// Fix" and "Quick Enhance", share this procedure, so a change here affects both.
void ProcQuickFix(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  BatchEditor().QuickFix(b, BE_WholeRect(*b), nullptr, nullptr, false);
}

void ProcRemoveRGBNoise(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  Tbitmapeditor().RemoveRGBNoise(127, b, BE_WholeRect(*b));
}

// The white-balanced copy lands mostly in the shadows, where casts show most.
void ProcAutoWhiteBalance(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  TBitmap copy;
  copy.Assign(*b);
  TBEMask mask;
  // The size value runs from 1 to 6: 800 x 600 gives 1400 / 650 = 2, while 4000 x 3000 gives 10,
  // cut to 6. The mask is read from the unbalanced picture, not from the copy.
  mask.LoadForWhiteBalance(b, std::min(6, std::max(1, (b->Width() + b->Height()) / 650)), true, false, 0);
  TImageEnProc(&copy).WhiteBalance_GrayWorld();
  mask.ApplyThroughMask(b, &copy, 200, 0, 0, 0);
}

// Straightens the picture by the measured skew, with bilinear sampling; the corners the turn
// uncovers take the processor's background colour (black).
void ProcAutoRotate(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  const double angle = TImageEnProc(b).SkewDetection(300, 15, 0.1, true);
  // A straight picture is left alone, which spares it a resampling that would only soften it.
  if (angle == 0) return;
  Tbitmapeditor().RotateDegrees(b, true, angle, TPoint{b->Width() / 2, b->Height() / 2}, 0);
}

void ProcAutoDecontrast(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  Tbitmapeditor editor;
  // The amount has to be measured before Decontrast runs, since that call changes the very pixels
  // the measurement reads.
  const int32_t amount = editor.MeasureDecontrast(b, BE_WholeRect(*b));
  editor.Decontrast(b, BE_WholeRect(*b), true, amount);
}

void ProcAutoEnhanceACE(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  Tbitmapeditor().AutoEnhance(b, BE_WholeRect(*b), 1);
}
void ProcAutoEnhanceRetinex(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  Tbitmapeditor().AutoEnhance(b, BE_WholeRect(*b), 2);
}
void ProcAutoEnhanceVivacity(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  Tbitmapeditor().AutoEnhance(b, BE_WholeRect(*b), 3);
}

void ProcAutoAdaptiveExposure(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  // The zone is 1.25 % of width plus height, so it scales with the picture: 4000 x 2400 gives 6400
  // * 0.0125 = 80. The sum is made in 64 bits so that it cannot overflow.
  const int32_t zone = int32_t(Round((long double)(int64_t(b->Width()) + b->Height()) * 0.0125L));
  Tbitmapeditor().AdaptiveExposure(b, BE_WholeRect(*b), true, 100, 2, zone, 1);
}

}  // namespace

// P[0] holds width, height and percent, P[1] the mode. Mode 0 scales by percent, modes 2 and 3 fit
// the picture into the given box keeping its proportions, and other modes take width and height as
// given. All four values are converted whatever the mode, so each must be present and valid. W and
// H must be at least 1, because the fit divides by them.
void BatchResize_TargetSize(int32_t W, int32_t H, const TBatch_Std_BGRA_ParamArray& P, int32_t& w, int32_t& h) {
  w = ParamInt(P, 0, 0);
  h = ParamInt(P, 0, 1);
  const double p = ParamReal(P, 0, 2);
  const int32_t mode = ParamInt(P, 1, 0);
  if (mode == 0) {
    // At 25 percent a picture of 4000 x 3000 becomes 1000 x 750.
    w = int32_t(Round((long double)W * p / 100));
    h = int32_t(Round((long double)H * p / 100));
  } else if (mode == 2 || mode == 3) {
    // The side with the tighter ratio keeps its box size and the other follows. For 4000 x 3000 in
    // a box of 800 x 800, 0.2 is below 0.267, so the width stays 800 and the height becomes 3000 *
    // 800 / 4000 = 600. A picture smaller than the box is enlarged the same way.
    if ((long double)w / W >= (long double)h / H)
      w = int32_t(Round((long double)W * h / H));
    else
      h = int32_t(Round((long double)H * w / W));
  }
  // A size below one pixel would leave no picture.
  w = std::max(1, w);
  // A strip of 1000 x 2 fitted into 100 x 100 gets a height of 0.2, which rounds to 0 and is
  // raised to 1 here.
  h = std::max(1, h);
}

void BatchProc_Resize(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray& P) {
  const int32_t W = b->Width(), H = b->Height();
  // The canvas colour matters only in mode 3 but is read in every mode, so P[0] needs its fourth
  // element even for a plain resize.
  const TColor c = TColor(ParamInt(P, 0, 3));
  const int32_t mode = ParamInt(P, 1, 0);
  if (W < 1 || H < 1) return;
  int32_t w = 0, h = 0;
  BatchResize_TargetSize(W, H, P, w, h);
  ImgProc_Resize(*b, w, h, Resample32bit_KernelOfFilter(rfLanczos3));
  // Mode 3 goes on to centre the fitted picture on a canvas of the full box size; the other modes
  // are done.
  if (mode != 3) return;
  // The box is read again from the parameters because w and h now hold the fitted size.
  const int32_t cw = std::max(1, ParamInt(P, 0, 0)), ch = std::max(1, ParamInt(P, 0, 1));
  TBitmap canvas;
  canvas.SetPixelFormat(pf24bit);
  canvas.Canvas().Brush.Style = bsSolid;
  canvas.Canvas().Brush.Color = c;
  canvas.SetSize(cw, ch);
  canvas.Canvas().FillRect(Rect(0, 0, cw, ch));
  // A picture fitted to 800 x 600 in a box of 800 x 800 lands at (0, 100), with bands of 100 rows
  // above and below. An odd spare pixel goes to the right or the bottom.
  canvas.Canvas().Draw((cw - w) / 2, (ch - h) / 2, *b);
  b->Assign(canvas);
}

// P[0] holds width, height, percent and then the left, top, right and bottom margins; P[1] holds
// the mode. Mode 0 keeps a percentage of each side, mode 2 cuts by margins, and other modes cut
// the given size; all but mode 2 are centred.
void BatchProc_Crop(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray& P) {
  const int32_t W = b->Width(), H = b->Height();
  int32_t w = ParamInt(P, 0, 0), h = ParamInt(P, 0, 1);
  const double p = ParamReal(P, 0, 2);
  const int32_t mode = ParamInt(P, 1, 0);
  if (mode == 0) {
    w = int32_t(Round((long double)W * p / 100));
    h = int32_t(Round((long double)H * p / 100));
  }
  // Half of 1000 x 800 gives 500 x 400 at (250, 200). A size larger than the picture makes left or
  // top negative: 140 out of a width of 100 starts at -20 and leaves 20 white columns on each
  // side.
  int32_t left = (W - w) / 2, top = (H - h) / 2, right, bottom;
  if (mode == 2) {
    left = ParamInt(P, 0, 3);
    top = ParamInt(P, 0, 4);
    // Margins count inwards from their own edge: with a width of 1000, left 10 and right 20 keep
    // columns 10 to 979. These elements are needed in mode 2 only.
    right = W - ParamInt(P, 0, 5);
    bottom = H - ParamInt(P, 0, 6);
  } else {
    right = left + w;
    bottom = top + h;
  }
  // Margins that meet or cross, or a size of zero or less, leave the picture as it is without an
  // error.
  if (!(left < right && top < bottom)) return;
  // Drawn onto a fresh white canvas: parts outside the picture come out white, also where a
  // negative margin reaches out on the side where a crop in place would keep old pixels.
  TBitmap canvas;
  canvas.SetPixelFormat(pf24bit);
  canvas.Canvas().Brush.Style = bsSolid;
  canvas.Canvas().Brush.Color = clWhite;
  canvas.SetSize(right - left, bottom - top);
  canvas.Canvas().FillRect(Rect(0, 0, right - left, bottom - top));
  // The negative offset puts the crop's top left corner on the canvas origin; whatever lies
  // outside the canvas is cut off.
  canvas.Canvas().Draw(-left, -top, *b);
  b->Assign(canvas);
}

// All parameters sit in P[0], at indexes 0 to 13: two text lines, colour, font name, transparency,
// font size, four style switches, autoscale, shadow, alignment and margin percent. Everything is
// set on the watermark object before Apply, which does the drawing.
void BatchProc_AddWatermark(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray& P) {
  TWatermark wm;
  wm.XMargin = 4;
  wm.YMargin = 4;
  wm.Alignedto = waBottomCenter;
  wm.BlendMode = wbwatercolor;
  wm.ShadowPercent = 7;
  wm.WatermarkLines = {ParamText(P, 0, 0), ParamText(P, 0, 1)};
  wm.WatermarkFont.Color = TColor(ParamInt(P, 0, 2));
  wm.WatermarkFont.Name = ParamText(P, 0, 3);
  wm.WatermarkFont.SetSize(ParamInt(P, 0, 5));
  TFontStyles style = 0;
  const TFontStyle styles[4] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
  // Elements 6 to 9 switch bold, italic, underline and strikeout, in the order of the array above.
  for (size_t i = 0; i < 4; ++i)
    if (ParamBool(P, 0, 6 + i)) style |= styles[i];
  wm.WatermarkFont.Style = style;
  // Clamped while still signed: -5 becomes 0, whereas casting it first would give a huge unsigned
  // number.
  wm.Transparence = uint32_t(std::clamp(ParamInt(P, 0, 4), 0, 100));
  wm.Autoscale = ParamBool(P, 0, 10);
  wm.Shadowmode = ParamBool(P, 0, 11) ? wsbottomright : wsnone;
  const int32_t align = ParamInt(P, 0, 12);
  // The number is checked against the first and last alignment before the cast, so a value outside
  // the enumeration ends in the conversion error instead of reaching Apply.
  if (align < wanone || align > waTopRight) NotA("watermark alignment", Param(P, 0, 12));
  wm.Alignedto = TWatermarkAlign(align);
  wm.YMarginPercent = ParamInt(P, 0, 13);
  wm.XMarginPercent = wm.YMarginPercent;
  wm.Bitmap = b;
  wm.SetNumberofPasses(1);
  wm.Apply();
}

// P[0] holds the background colour; P[1] holds the shadow distance in percent and its direction.
void BatchProc_AddDropShadow(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray& P) {
  const TColor c = TColor(ParamInt(P, 0, 0));
  const double s = ParamReal(P, 1, 0) / 100;
  const int32_t d = ParamInt(P, 1, 1);
  const int32_t W = b->Width(), H = b->Height();
  if (W < 1 || H < 1) return;
  // The distance is the percentage of the average of the two sides: 1200 x 800 at 2 percent gives
  // 2000 * 0.02 / 2 = 20, and from that a blur radius of 32. The sum is made in 64 bits against
  // overflow.
  const int32_t bb = int32_t(Round((long double)(int64_t(W) + H) * s / 2));
  // Direction 0 throws the shadow up and left, 1 up and right, 2 down and left, and any other
  // value down and right.
  const int32_t dx = (d == 0 || d == 2) ? -bb : bb, dy = (d == 0 || d == 1) ? -bb : bb;
  // No shadow to draw; a negative distance would also lay the shadow outside its canvas.
  if (bb <= 0) return;
  const double radius = bb * 1.6;
  TBitmap picture;
  picture.Assign(*b);
  picture.SetPixelFormat(pf24bit);
  // On a solid background of colour c: shadow black at full intensity, then the picture on top.
  TBitmap canvas;
  SoftShadow_Draw(picture, c, dx, dy, int32_t(std::ceil(radius)), radius, canvas);
  // Scaling the finished canvas back to W x H keeps the picture's outer size the same, so the
  // shadow takes its room from the picture.
  ImgProc_Resize(canvas, W, H, Resample32bit_KernelOfFilter(rfTriangle));
  b->Assign(canvas);
}

// P[0] lists the files to write, P[1] may name a file to take metadata from, and P[2] holds the
// quality. An empty list of files writes nothing.
void BatchProc_SaveToFile(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray& P) {
  const int32_t quality = ParamInt(P, 2, 0);
  const QString source = P[1].empty() ? QString() : P[1][0].toString();
  for (size_t i = 0; i < P[0].size(); ++i) {
    const QString name = ParamText(P, 0, i);
    const QString ext = QLatin1Char('.') + QFileInfo(name).suffix();
    // Only a PNG is counted, since the && skips the scan for other types. A PNG with 401 or more
    // colours gets 24 bits; one with 400 or fewer, and any other type, gets 8.
    const int32_t bits = FileFormats_IsExtensionOf(ext, TFileFormat::Png) && CountColors(*b, 400) > 400 ? 24 : 8;
    QString error;
    // A failed save ends the loop with an error of its own type, apart from the parameter errors.
    // Files written for earlier names stay.
    if (!ImgIO_SaveByExtension(*b, name, quality, true, true, false, bits, true, &error))
      throw EBatchOutputError(QStringLiteral("Cannot save \"%1\". %2").arg(name, error));
    if (source.isEmpty()) continue;
    TImageEnIO io;
    io.ParamsFromFile(source);
    // EXIF is carried over to JPEG and TIFF, IPTC to JPEG only.
    const bool exif = io.Params.EXIF_HasEXIFData && (FileFormats_IsExtensionOf(ext, TFileFormat::Jpeg) ||
                                                     FileFormats_IsExtensionOf(ext, TFileFormat::Tiff));
    const bool iptc = !io.Params.IPTC_Info.empty() && FileFormats_IsExtensionOf(ext, TFileFormat::Jpeg);
    // When there is metadata to carry, the file just saved is written a second time with it. The
    // two switches go in with IPTC first, the reverse of the order in the test.
    if (exif || iptc) ImgIO_SaveWithMetadata(name, io, *b, iptc, exif, SoftwareText);
  }
}

void RegisterDefaultBatchActions() {
  if (!BatchDefaultActions.empty()) return;
  struct Row {
    int32_t Id;
    const char* Name;
    TBatchProc Proc;
    Byte RequireSample;
  };
  // Row order becomes table order, and the ids do not follow it, so an id cannot serve as an
  // index. RequireSample is 1 only where the procedure reads the statistics. "Apply Last Plugin"
  // has no procedure, so code that calls Proc must allow for null.
  static const Row rows[] = {
      {2, "Auto Contrast", ProcAutoContrast, 1},
      {2, "Auto Stretch", ProcAutoStretch, 1},
      {3, "Auto Colors", ProcAutoColors, 0},
      {4, "Auto Enhance", ProcNothing, 0},
      {5, "Smart Flash Strong", ProcSmartFlashStrong, 0},
      {6, "Smart Flash Normal", ProcSmartFlashNormal, 0},
      {7, "Smart Flash Faint", ProcSmartFlashFaint, 0},
      {8, "Reduce Hilights Strong", ProcReduceHilightsStrong, 0},
      {9, "Reduce Hilights Normal", ProcReduceHilightsNormal, 0},
      {10, "Reduce Hilights Faint", ProcReduceHilightsFaint, 0},
      {11, "Rotate 90 Right", ProcRotateRight, 0},
      {12, "Rotate 90 Left", ProcRotateLeft, 0},
      {40, "SAVE TO FILE", BatchProc_SaveToFile, 0},
      {13, "Quick Fix", ProcQuickFix, 0},
      {14, "Auto Sharpen", ProcAutoSharpen, 0},
      {15, "Remove JPG Noise", ProcRemoveJpgNoise, 0},
      {16, "Remove RGB Noise", ProcRemoveRGBNoise, 0},
      {17, "Clarify", ProcClarify, 0},
      {18, "Resize", BatchProc_Resize, 0},
      {19, "Crop", BatchProc_Crop, 0},
      {20, "Add Watermark", BatchProc_AddWatermark, 0},
      {21, "Quick Enhance", ProcQuickFix, 0},
      {22, "Natural Skin Tones", ProcSkinTones, 0},
      {23, "Natural Green Tones", ProcGreenTones, 0},
      {25, "Auto White Balance", ProcAutoWhiteBalance, 0},
      {26, "Improve by Equalization", ProcEqualization, 0},
      {27, "Convert to Mac Screen", ProcMacScreen, 0},
      {28, "Convert to Pc Screen", ProcPcScreen, 0},
      {24, "Natural Sky Tones", ProcSkyTones, 0},
      {29, "Add Drop Shadow", BatchProc_AddDropShadow, 0},
      {30, "Smart Contrast", ProcSmartContrast, 0},
      {31, "Smart Decontrast", ProcSmartDecontrast, 0},
      {32, "Smart Exposure Compensation", ProcSmartExposure, 0},
      {33, "Compress Midtones", ProcCompressMidtones, 0},
      {34, "Remove Luminance Noise", ProcRemoveLuminanceNoise, 0},
      {35, "Remove Chroma Noise", ProcRemoveChromaNoise, 0},
      {36, "Auto Rotate", ProcAutoRotate, 0},
      {37, "Auto Dynamic Range", ProcAutoDynamicRange, 0},
      {38, "Auto Decontrast", ProcAutoDecontrast, 0},
      {39, "Apply Last Plugin", nullptr, 0},
      {41, "Auto Adaptive Exposure", ProcAutoAdaptiveExposure, 0},
      {42, "Auto Enhance (ACE)", ProcAutoEnhanceACE, 0},
      {43, "Auto Enhance (RETINEX)", ProcAutoEnhanceRetinex, 0},
      {44, "Auto Enhance (VIVACITY)", ProcAutoEnhanceVivacity, 0},
  };
  for (const Row& r : rows) {
    const QString name = QString::fromLatin1(r.Name);
    // The values are matched to the fields of TBatchScriptDefault by position, so a field added or
    // moved there must be followed here. Key name and display name start out equal, and each entry
    // is marked as synchronized.
    BatchDefaultActions.push_back({r.Id, name, name, r.Proc, r.RequireSample, 1});
  }
}

int32_t BatchActionIdByName(const QString& Name) {
  // Filling the table on demand lets a lookup work before anyone has registered the actions:
  // "resize" finds "Resize" and returns 18.
  RegisterDefaultBatchActions();
  for (const TBatchScriptDefault& a : BatchDefaultActions)
    if (a.DisplayName.compare(Name, Qt::CaseInsensitive) == 0) return a.Id;
  return -1;
}

// Popping one by one fixes the order of destruction, which the vector's own clear does not
// promise.
void TBatchScriptLibrary::Clear() {
  while (!Scripts.empty()) Scripts.pop_back();
}

// The library keeps ownership; the returned pointer is good until Clear or the library's end.
// Later additions do not move the script, as the vector holds only pointers to it. Ids and names
// are not checked for duplicates.
TBatchScript* TBatchScriptLibrary::Add(int32_t Id, const QString& Name, TBatchProc Proc) {
  auto script = std::make_unique<TBatchScript>();
  script->Id = Id;
  script->IDName = Name;
  script->AddProc(Proc);
  Scripts.push_back(std::move(script));
  return Scripts.back().get();
}

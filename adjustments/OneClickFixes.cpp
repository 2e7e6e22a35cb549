/*
 * Runs numbered picture corrections on a rectangle of a bitmap in two stages. The query stage
 * collects up to three numbers from the user; the work stage picks the matching routine of the
 * shared bitmap editor or pixel library and hands it those numbers. Only the query stage opens
 * dialogs, so the two can be called apart. What each answer slot means is agreed only between the
 * two switch statements, so a change in one needs the same change in the other.
 */
#include "adjustments/OneClickFixes.h"

#include <algorithm>
#include <array>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BEMask.h"
#include "KG_Lib/Mypix.h"
#include "adjustments/Kavro_Editor_Filter_QuickFix_Types.h"
#include "dialogs/InputQueries.h"
#include "document/GlobalHelpers.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

namespace {

// Calibrates a full copy, then blends that copy back into T inside r. The blend is steered by Hue,
// RefSaturation and Selectivity, so T itself must stay uncalibrated until then.
void ApplyToneCalibration(TBitmap& T, const TRect& r, const TbeChannelArray& Shift, int32_t Hue, float RefSaturation,
                     float Selectivity) {
  TBitmap copy;
  copy.Assign(T);
  G_BitmapEditor->CalibrateColor(&copy, InclusiveOf(r), 3, Shift);
  G_Pixlib->BlendBitmapSelective(0, copy, T, r, 0, 0, Selectivity, float(Hue), RefSaturation, false);
}

TInputQueryOptions Query(double Min, double Max, double Value, const char* Prompt) {
  TInputQueryOptions o;
  o.MinValue = Min;
  o.MaxValue = Max;
  o.Increment = 1;
  o.Value = Value;
  o.Prompt = QString::fromUtf8(Prompt);
  return o;
}

}  // namespace

// This list and the switch in OneClickFix_Work must name the same codes: a code handled there but
// absent here returns before doing anything.
bool OneClickFixAvailable(OneClickFixId Fix) {
  switch (Fix) {
    case 1: case 2: case 5: case 33: case 6: case 7: case 8: case 9: case 10: case 11: case 14: case 15: case 20: case 22:
    case 23: case 24: case 25: case 26: case 27: case 28: case 29: case 30: case 31: case 35: case 36: case 37:
    case 38: case 44: case 46: case 47: case 49: case 50: case 51: case 52: case 53: case 54: case 55: case 56: case 57:
    case 58: case 60: case 71:
      return true;
    default: return false;
  }
}

// The division is whole-number, and the outer bounds catch both ends: 3000 x 2000 gives 5000 / 850
// = 5, 400 x 300 gives 0 and is raised to 1, 6000 x 4000 gives 11 and is cut to 7.
int32_t OneClickFix_Size(int32_t Width, int32_t Height) { return std::min(7, std::max(1, (Width + Height) / 850)); }

// Answers is written only after a query was accepted, so a cancel leaves it as it was. Fixes
// without a query return true at once.
bool OneClickFix_Ask(OneClickFixId Fix, int32_t W, int32_t H, const TRect& r, TOneClickAnswers& Answers) {
  // Right and Bottom lie one past the last pixel, so these are the distances between the first and
  // last pixel, one less than the width and height.
  const int32_t dx = r.Right - 1 - r.Left, dy = r.Bottom - 1 - r.Top;
  std::array<double, 3>& a = Answers.Values;
  switch (Fix) {
    case 52: {
      // The limits follow the shorter side. With 2000 for it, the slider starts at 13.3 and ends
      // at 133.3; for small areas the upper end stays at 50.
      TInputQueryOptions radius = Query(1, std::max(std::min(dx, dy) / 15.0, 50.0), std::min(dx, dy) / 150.0, "Radius");
      TInputQueryOptions selectivity = Query(1, 100, 100, "Selectivity");
      TInputQueryOptions strength = Query(1, 100, 50, "Strength");
      TInputQuerySelection none;
      if (!InputQuery_Sliders(radius, selectivity, strength, {}, none)) return false;
      a = {radius.Value, selectivity.Value, strength.Value};
      return true;
    }
    case 53: {
      TInputQueryOptions radius = Query(1, 300, std::min(dx, dy) / 200.0, "Radius");
      if (!InputQuery_Value(radius)) return false;
      a[0] = radius.Value;
      return true;
    }
    case 60: {
      TInputQueryOptions radius = Query(1, 50, 1, "Radius");
      TInputQueryOptions selectivity = Query(0, 100, 50, "Selectivity");
      if (!InputQuery_TwoValues(radius, selectivity, false, 1)) return false;
      a = {radius.Value, selectivity.Value, 0};
      return true;
    }
    case 71: {
      // The starting zone comes from the whole target, not the rectangle: 4000 x 2000 gives 6000 *
      // 0.0125 = 75.
      TInputQueryOptions zone = Query(1, 1000, double(Round((W + H) * 0.0125)), "Zone Size");
      TInputQueryOptions amplify = Query(1, 10, 2, "Bright Amplify");
      if (!InputQuery_TwoValues(zone, amplify, false, 1)) return false;
      a = {zone.Value, amplify.Value, 0};
      return true;
    }
    default: return true;
  }
}

bool OneClickFix_Run(OneClickFixId Fix, TBitmap& T, const TRect& r, const TOneClickContext& c) {
  TOneClickAnswers answers;
  // A cancelled query leaves here before the work starts, so T is still untouched when false is
  // returned.
  if (!OneClickFix_Ask(Fix, T.Width(), T.Height(), r, answers)) return false;
  OneClickFix_Work(Fix, T, r, c, answers);
  return true;
}

void OneClickFix_Work(OneClickFixId Fix, TBitmap& T, const TRect& r, const TOneClickContext& c,
                      const TOneClickAnswers& Answers) {
  if (!OneClickFixAvailable(Fix)) return;
  const std::array<double, 3>& a = Answers.Values;
  Tbitmapeditor& ed = *G_BitmapEditor;
  Tmypix& pix = *G_Pixlib;
  // Width and height are those of the whole target, so sizes derived from them do not change with
  // the selected rectangle.
  const int32_t W = T.Width(), H = T.Height();
  const int32_t S = OneClickFix_Size(W, H);
  const int32_t x1 = r.Left, y1 = r.Top, x2 = r.Right, y2 = r.Bottom;
  // The editor's methods take this inclusive form, while the pixel library's methods are given the
  // four plain corners.
  const TInclusiveRect R = InclusiveOf(r);
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  switch (Fix) {
    case 1: pix.AutoStretchLuminance(T, x1, y1, x2, y2, 100, false, nullptr); break;
    case 2: ed.AutoColors(&T, R); break;
    case 5: ed.AutoSharpen(&T, R); break;
    case 6: pix.GammaRGB(T, x1, y1, x2, y2, 2.2, 2.4, 2.4, 2.4); break;
    case 7: pix.GammaRGB(T, x1, y1, x2, y2, 2.2, 2.6, 2.6, 2.6); break;
    case 8: pix.GammaRGB(T, x1, y1, x2, y2, 2.2, 1.8, 1.8, 1.8); break;
    case 9: pix.GammaRGB(T, x1, y1, x2, y2, 2.2, 1.6, 1.6, 1.6); break;
    case 10: ed.RemoveRGBNoise(127, &T, R); break;
    case 11: pix.MedianDenoise(T, x1, y1, x2, y2, 3, true); break;
    case 14: pix.InvertColors(T, x1, y1, x2, y2); break;
    case 15: pix.GrayscaleWeighted(T, x1, y1, x2, y2, 0.3, 0.6, 0.1); break;
    case 20: pix.AutoStretchColors(T, x1, y1, x2, y2, 100, false, nullptr); break;
    case 22: pix.ReduceNoiseMasked(T, x1, y1, x2, y2); break;
    case 33:
      if (c.Watermark) c.Watermark(T);
      break;
    case 23: case 24: case 25: {
      static const int32_t strengths[3] = {255, 135, 65};
      // The three codes share one call and differ only in strength: 23 picks 255, 24 picks 135, 25
      // picks 65.
      ed.SmartFlash(&T, R, 1, 0, 0, S, strengths[Fix - 23], 0);
      break;
    }
    case 26: case 27: case 28: {
      static const int32_t strengths[3] = {255, 135, 65};
      ed.ReduceHighlights(&T, R, 1, 0, 0, S, strengths[Fix - 26]);
      break;
    }
    case 29: ed.Clarify(&T, R, false); break;
    case 54: ed.Clarify(&T, R, true); break;
    case 50:
      if (c.QuickFix) c.QuickFix->Apply(&T, R, true, true);
      break;
    case 30: {
      TbeStatusTextEvent text;
      if (c.ShowStatus) text = [&c](Tbitmapeditor*, const QString& t) { c.ShowStatus(t); };
      ed.QuickFix(&T, R, text, nullptr, true);
      // The empty text closes the status display that the callback may have opened during the fix.
      if (c.ShowStatus) c.ShowStatus(QString());
      break;
    }
    case 31: TImageEnProc(&T).HistAutoEqualize(r); break;
    case 35: ApplyToneCalibration(T, r, {0, 11, 0, 0}, 300, 1.0f, 0.24f); break;
    case 36: ApplyToneCalibration(T, r, {-16, 0, 0, 0}, 84, 0.7f, 0.18f); break;
    case 38: ApplyToneCalibration(T, r, {-2, 6, 0, 0}, 166, 0.8f, 0.15f); break;
    case 37: {
      TBitmap copy;
      copy.Assign(T);
      // After the crop the copy starts at the rectangle's corner, so the mask made from it must be
      // moved to x1, y1 before it is applied to T.
      pix.Crop(copy, x1, y1, x2, y2);
      TBEMask mask;
      // The mask has to be built before the white balance below, because it reads the copy's
      // original colours. Its size argument runs from 1 to 6: W + H = 2000 gives 3, 5000 gives 7
      // and is cut to 6.
      mask.LoadForWhiteBalance(&copy, std::min(6, std::max(1, (W + H) / 650)), true, false, 0);
      mask.SetLeft(x1);
      mask.SetTop(y1);
      TImageEnProc(&copy).WhiteBalance_GrayWorld();
      mask.ApplyThroughMask(&T, &copy, 200, 0, 1, 0);
      break;
    }
    case 44: ed.LevelsFromPoints(&T, R, c.PaintColor, RGB(0, 0, 0)); break;
    case 51: ed.LevelsFromPoints(&T, R, RGB(255, 255, 255), c.PaintColor); break;
    case 46: pix.MaskedSoften(T, x1, y1, x2, y2); break;
    case 47: ed.DynamicRangeRecovery(&T, R, -1, nullptr, true, true, 0, 255, 255, 255); break;
    case 49: {
      // The amount is measured over the whole picture, though the correction touches only R, so a
      // small selection gets the same strength as the full image.
      const int32_t amount = ed.MeasureDecontrast(&T, BE_WholeRect(T));
      ed.Decontrast(&T, R, true, amount);
      break;
    }
    case 52: {
      TColor tone = 0;
      ed.MeasureSkinTone(tone, &T, BE_WholeRect(T));
      // The selectivity answer of 1 to 100 is mapped to 0.702 to 0.9; the default 100 gives 100 /
      // 500 + 0.7 = 0.9.
      ed.SmoothSkin(&T, R, tone, a[0], float(a[1] / 500 + 0.7), int32_t(Round(a[2])));
      break;
    }
    case 53: ed.SmoothColor(&T, R, c.PaintColor, a[0], -1.0f, -1.0f, 100); break;
    case 58: ed.SelectiveBilateral(&T, R, 100, 40.0, 0, (W + H) / 500 + 1); break;
    case 60: ed.RemoveChromaticAberration(&T, R, int32_t(Round(a[0])), int32_t(Round(a[1]))); break;
    // The answers go in swapped: slot 1 is the amplification and slot 0 the zone size, as the
    // query stored them.
    case 71: ed.AdaptiveExposure(&T, R, true, 100, int32_t(Round(a[1])), int32_t(Round(a[0])), 1); break;
    // Codes 55, 56 and 57 become 1, 2 and 3.
    case 55: case 56: case 57: ed.AutoEnhance(&T, R, Fix - 54); break;
    default: break;
  }
}

// Shadow and highlight recovery: the fill flash, the highlight reduction and the dynamic range
// recovery that measures the histogram and drives both.
#include <algorithm>
#include <memory>

#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BEHistogram.h"
#include "KG_Lib/BEMask.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorCut.h"
#include "KG_Lib/BitmapEditor_PresetCurves.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

namespace {

inline float Limit01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline int32_t RoundClamp8(long double v) { return BE_RoundToByte(v); }

}  // namespace

// The histogram and the mask are both measured on the untouched cut, before any curve runs. Each
// stage then applies its curve at full strength to a copy and lets the mask decide how much
// reaches Bitmap. A negative amount gets past the zero test but runs no stage.
void Tbitmapeditor::SmartFlash(TBitmap* Bitmap, TInclusiveRect Rect, Byte Reduce, int32_t /*Reserved*/, Byte CurveMode,
                               int32_t Radius, int32_t Amount, int32_t LiftAmount) {
  if (Amount == 0 && LiftAmount == 0) return;
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  TBitmap work;
  BE_CutExclusive24(work, *Bitmap, f);
  if (work.Width() < 1 || work.Height() < 1) return;  // no mask, no merge
  TbeHistogram histogram;
  histogram.Analyze(&work, BE_WholeRect(work), true, true);
  TBEMask mask;
  mask.LoadForWhiteBalance(&work, std::max(1, Radius), Reduce != 0, false, 0);
  // The mask was built from a cut that starts at 0, 0, so it is moved to the clipped corner to
  // line up with Bitmap.
  mask.SetLeft(f.X0);
  mask.SetTop(f.Y0);
  // From here work holds the whole picture instead of the cut, because Rect is in Bitmap's
  // coordinates.
  work.Assign(*Bitmap);
  if (LiftAmount > 0) {
    FunctionCurves(&work, Rect, nullptr, nullptr, nullptr, BE_CurveStrongLift, CurveMode);
    mask.ApplyThroughMask(Bitmap, &work, LiftAmount, 0, 0, 0);
    // work still holds the lift at full strength; the second stage must start from the merged
    // result.
    if (Amount > 0) work.Assign(*Bitmap);
  }
  if (Amount > 0) {
    const float deep = histogram.DeepShadowRatio;
    // Both bounds are strict: a ratio of exactly 0.65 takes the 55 curve, and 0.25 the 35 curve.
    const TbeToneFunction curve = deep > 0.65f ? BE_CurveMix80 : deep > 0.25f ? BE_CurveMix55 : BE_CurveMix35;
    FunctionCurves(&work, Rect, nullptr, nullptr, nullptr, curve, CurveMode);
    // Whole division: an Amount of 100 spreads by -20, while 1 to 4 give 0, which SpreadFromMean
    // ignores.
    SpreadFromMean(&work, Rect, -Amount / 5);
    mask.ApplyThroughMask(Bitmap, &work, Amount, 0, 0, 0);
  }
}

void Tbitmapeditor::ReduceHighlights(TBitmap* Bitmap, TInclusiveRect Rect, Byte Reduce, int32_t /*Reserved*/,
                                     Byte CurveMode, int32_t Radius, int32_t Amount) {
  if (Amount == 0) return;
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  TBitmap work;
  BE_CutExclusive24(work, *Bitmap, f);
  if (work.Width() < 1 || work.Height() < 1) return;
  TBEMask mask;
  mask.LoadFromHighlights(&work, std::max(1, Radius), Reduce != 0, false, 0);
  mask.SetLeft(f.X0);
  mask.SetTop(f.Y0);
  work.Assign(*Bitmap);
  FunctionCurves(&work, Rect, nullptr, nullptr, nullptr, BE_CurveHighlightsDown, CurveMode);
  SpreadFromMean(&work, Rect, -Amount / 6);
  mask.ApplyThroughMask(Bitmap, &work, Amount, 0, 0, 0);
}

// All strengths come from one histogram, the caller's or one of the whole bitmap rather than of
// Rect, and stay fixed while the later steps change the pixels.
void Tbitmapeditor::DynamicRangeRecovery(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Radius, TbeHistogram* Histogram,
                                         bool AutoLevels, bool NoBoost, int32_t Brightness, int32_t HighlightGain,
                                         int32_t ShadowGain, int32_t Strength) {
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  // -1 asks for a radius by picture size: 800 x 600 gives 1.75, rounded to 2, and 4000 x 3000
  // gives 9, held to 7.
  if (Radius == -1)
    Radius = int32_t(std::min<int64_t>(std::max<int64_t>(Round(float((Bitmap->Width() + Bitmap->Height()) / 800.0f)), 1), 7));
  std::unique_ptr<TbeHistogram> own;
  TbeHistogram* h = Histogram;
  if (!h) {
    own = std::make_unique<TbeHistogram>();
    own->Analyze(Bitmap, BE_WholeRect(*Bitmap), false, true);
    h = own.get();
  }
  const float sh = h->ShadowShare[4], md = h->MidtoneShare[4], hi = h->HighlightShare[4];
  const float d = h->DeepShadowRatio, b = h->DeepHighlightRatio;
  // Each share is split by its deep ratio: sh 0.4 with d 0.25 gives 0.3 light and 0.1 deep.
  const float shadowLight = (1 - d) * sh, shadowDeep = sh * d;
  const float highLight = (1 - b) * hi, highDeep = hi * b;
  const float balance = b * 0.5f * hi + (1 - d) * 0.5f;
  // How far the three channels' clip points lie apart, 0 when they agree. The divisor is at least
  // 127, so dark clip points cannot inflate it: 10, 4, 0 gives 10 / 127, about 0.08.
  auto spread = [](const std::array<Byte, 5>& clip) {
    const int32_t mx = std::max({clip[0], clip[1], clip[2]}), mn = std::min({clip[0], clip[1], clip[2]});
    return float((mx - mn) / float(std::max(127, mx + 1)));
  };
  const float whiteSpread = spread(h->HighClip), blackSpread = spread(h->LowClip);
  float shadowStrength = shadowDeep * 5 * (balance + 1) * (1 - shadowLight * 0.3f) - whiteSpread * (hi * 5);
  float highlightStrength = highLight * 6 * (balance + 1) * (highDeep * 0.8f + 1) - blackSpread * (sh * 5);
  // The floor comes before the boost, so a strength ends at no less than 0.5 with the boost and
  // 0.1 without it.
  for (float* s : {&shadowStrength, &highlightStrength}) {
    *s = std::max(*s, 0.1f);
    if (!NoBoost) *s *= 5;
    *s = Limit01(*s);
  }
  // This must follow the measurement when the histogram is made here; h keeps describing the
  // picture before the levels.
  if (AutoLevels) DynamicRangeLevels(Bitmap, Rect, h);

  const int32_t opacity = RoundClamp8((1 - md) * 255.0L * (balance + 1));
  const int32_t flashAmount = RoundClamp8((long double)ShadowGain * shadowStrength * Strength / 255);
  const int32_t reduceAmount = RoundClamp8((long double)Strength * (HighlightGain * (long double)highlightStrength) / 255);
  if (flashAmount > 0 || reduceAmount > 0) {
    TBitmap work;
    BE_CopyRect(work, *Bitmap, Rect);
    const TInclusiveRect whole = BE_WholeRect(work);
    TBEMask mask;  // the darkness of each pixel
    // Taken after the levels but before the flash, and used for both merges, so the highlight
    // merge also goes by the brightness before the flash.
    mask.LoadFromBrightness(&work, 1, false);
    mask.SetLeft(f.X0);
    mask.SetTop(f.Y0);
    if (flashAmount > 0) {
      SmartFlash(&work, whole, 1, 0, 0, Radius, flashAmount, 0);
      mask.ApplyThroughMask(Bitmap, &work, opacity, 0, 1, 0);  // dark pixels take more
    }
    if (reduceAmount > 0) {
      // A fresh cut, so that the reduction builds on the merged flash.
      BE_CopyRect(work, *Bitmap, Rect);
      ReduceHighlights(&work, whole, 1, 0, 0, Radius, reduceAmount);
      mask.ApplyThroughMask(Bitmap, &work, opacity, 0, 1, 1);  // bright pixels take more
    }
  }
  if (Brightness > 0) {
    // The more deep shadow, the more of the brightening moves to gamma: with sh x d = 0.25, n is
    // 0.5, and a Brightness of 60 becomes 30 with a gamma of 0.95.
    const float n = std::min(sh * d * 2, 1.0f);
    this->Brightness(Bitmap, Rect, 2, int32_t(Round((1 - n) * (long double)Brightness)));
    Gamma(Bitmap, Rect, float(1 - n * (long double)Brightness / 600), 1);
  } else if (Brightness < 0) {
    this->Brightness(Bitmap, Rect, 0, Brightness);
  }
  const int32_t z = int32_t(Round((1 - balance) * 130.0L * md));
  PresetCurves(Bitmap, Rect, true, int32_t(Round(highlightStrength * 0.2L * z)),
               int32_t(Round(z * (long double)shadowStrength * 0.2L)));
}

// Moves each channel's end points toward one common black and white. A pull of 1 gives all three
// channels the same point, which keeps their relative colour; a smaller one leaves part of each
// channel's own stretch.
void Tbitmapeditor::DynamicRangeLevels(TBitmap* Bitmap, TInclusiveRect Rect, TbeHistogram* Histogram) {
  if (!Histogram) return;
  const TbeHistogram& h = *Histogram;
  const float sh = h.ShadowShare[4], md = h.MidtoneShare[4], hi = h.HighlightShare[4];
  const int32_t maxWhite = std::max({h.HighClip[0], h.HighClip[1], h.HighClip[2]});
  const int32_t minBlack = std::min({h.LowClip[0], h.LowClip[1], h.LowClip[2]});
  const float highCut = std::max((md - hi * 5) * 0.13f, 0.0f);
  const float lowCut = std::max((md - sh * 3) * 0.08f, 0.0f);
  const int32_t w = int32_t(std::min<int64_t>(Round(highCut * 0.24L * (255 - h.HighClip[4]) + h.HighClip[4]), 255));
  // The 0.4 floor holds for w up to 177. With w 190 and sh 0.4 the pull is 1.3 x 0.5 = 0.65.
  const float whitePull = std::min((sh / 4 + 1.2f) * std::max((w - 125) / 130.0f, 0.4f), 1.0f);
  const int32_t k = int32_t(std::max<int64_t>(Round((1 - lowCut * 0.2L) * h.LowClip[4]), 0));
  const float blackPull = std::min((hi / 4 + 1.2f) * std::max((100 - k) / 100.0f, 0.4f), 1.0f);
  Byte blacks[3], whites[3];
  for (int c = 0; c < 3; ++c) {
    // With a pull of 0.8, a channel's 20 and a lowest black of 10 give 4 + 8 = 12.
    blacks[c] = BE_RoundToByte((1 - blackPull) * (long double)h.LowClip[size_t(c)] + blackPull * (long double)minBlack);
    whites[c] = BE_RoundToByte((1 - whitePull) * (long double)h.HighClip[size_t(c)] + whitePull * (long double)maxWhite);
  }
  LevelsPerChannel(Bitmap, Rect, BE_PixelFromBytes(whites[0], whites[1], whites[2]),
                   BE_PixelFromBytes(blacks[0], blacks[1], blacks[2]));
}

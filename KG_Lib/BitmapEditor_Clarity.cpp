// Clarity and the corrections that merge a changed copy back through a mask of tonal zones.
#include <algorithm>

#include "KG_Lib/BEMask.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorCut.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

namespace {

const TCurveDoublePointsarray& SmartContrastPoints() {
  static const TCurveDoublePointsarray p = {
      {0, 0}, {77.6087, 44.3829}, {156.2253, 191.25}, {188, 226}, {255, 255}};
  return p;
}

const TCurveDoublePointsarray& SmartDecontrastPoints() {
  static const TCurveDoublePointsarray p = {{0, 0},          {37.292492, 51.645569}, {59.466404, 85.537971},
                                            {79, 104},       {128.003952, 127.499992}, {162, 135},
                                            {189, 150},      {214.683792, 191.25},   {255, 255}};
  return p;
}

const TCurveDoublePointsarray& SmartExposurePoints() {
  static const TCurveDoublePointsarray p = {{0, 0}, {31.07527, 74.094337}, {70.376343, 128.94339}, {255, 255}};
  return p;
}

}  // namespace

void Tbitmapeditor::Clarify(TBitmap* Bitmap, TInclusiveRect Rect, bool Strong) {
  if (!Bitmap) return;
  const int32_t b = std::max(2, (Bitmap->Width() + Bitmap->Height()) / 100);
  const float zoneSize = Strong ? float(2 * b) : float(0.8L * b);
  ClarifyWithZones(Bitmap, Rect, Strong, 80, zoneSize, b);
}

void Tbitmapeditor::ClarifyWithZones(TBitmap* Bitmap, TInclusiveRect Rect, Byte /*Strong*/, int32_t /*Level*/,
                                     float ZoneSize, int32_t MaskRadius) {
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  // The mask is measured on the rectangle without its last column and row (a canvas copy with
  // Right and Bottom exclusive), so those keep their values.
  TBitmap work;
  BE_CutExclusive24(work, *Bitmap, f);
  TBEMask mask;
  mask.LoadFromLocalContrastBlur(&work, MaskRadius, false, 0, true);
  mask.SetLeft(f.X0);
  mask.SetTop(f.Y0);
  if (mask.Width < 1) return;
  work.Assign(*Bitmap);
  ExposureByZones(&work, BE_WholeRect(work), 70, int32_t(Round(ZoneSize)));
  mask.ApplyThroughMask(Bitmap, &work, 255, 0, 0, 0);
}

int32_t Tbitmapeditor::MaskRadiusForSize(int32_t Width, int32_t Height) {
  return std::max(2, std::min(6, (Width + Height) / 600));
}

void Tbitmapeditor::SmartContrastCurve(TBitmap* Bitmap, TInclusiveRect Rect, int32_t /*Amount*/) {
  const TCurveDoublePointsarray none;
  CurvesPerChannel(Bitmap, Rect, none, none, none, SmartContrastPoints(), 1);
}

void Tbitmapeditor::SmartDecontrastCurve(TBitmap* Bitmap, TInclusiveRect Rect, int32_t /*Amount*/) {
  const TCurveDoublePointsarray none;
  CurvesPerChannel(Bitmap, Rect, none, none, none, SmartDecontrastPoints(), 1);
}

namespace {

// Copy := the cut-out of the rectangle; Build(mask, copy) loads the mask, placed at the clipped corner.
template <class BuildFn>
void MaskOfCutOut(TBEMask& mask, TBitmap& copy, TBitmap& bitmap, const TInclusiveRect& rect, const TbeOpFrame& f,
                  BuildFn&& build) {
  BE_CopyRect(copy, bitmap, rect);
  build(mask, &copy);
  mask.SetLeft(f.X0);
  mask.SetTop(f.Y0);
}

// The curve on a cut-out of the rectangle, merged back through the midtone mask with Opacity.
template <class CurveFn>
void ZoneMaskedCurve(Tbitmapeditor& editor, TBitmap* bitmap, const TInclusiveRect& rect, int32_t opacity,
                     CurveFn&& curve) {
  TbeOpFrame f;
  if (!Tbitmapeditor::BeginOp(bitmap, rect, f)) return;
  const int32_t r = Tbitmapeditor::MaskRadiusForSize(bitmap->Width(), bitmap->Height());
  TBitmap copy;
  TBEMask mask;
  MaskOfCutOut(mask, copy, *bitmap, rect, f, [r](TBEMask& m, TBitmap* c) { m.LoadFromZones(c, r, true, false, 1); });
  // The mask builder works on its own grey copy, so Copy still holds the untouched pixels.
  curve(editor, &copy, BE_WholeRect(copy), opacity);
  mask.ApplyThroughMask(bitmap, &copy, opacity, 0, 1, 0);
}

}  // namespace

void Tbitmapeditor::SmartContrast(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Opacity) {
  ZoneMaskedCurve(*this, Bitmap, Rect, Opacity,
                  [](Tbitmapeditor& e, TBitmap* b, TInclusiveRect r, int32_t a) { e.SmartContrastCurve(b, r, a); });
}

void Tbitmapeditor::SmartDecontrast(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Opacity) {
  ZoneMaskedCurve(*this, Bitmap, Rect, Opacity,
                  [](Tbitmapeditor& e, TBitmap* b, TInclusiveRect r, int32_t a) { e.SmartDecontrastCurve(b, r, a); });
}

void Tbitmapeditor::SmartExposureCompensation(TBitmap* Bitmap, TInclusiveRect Rect, int32_t /*Level*/,
                                              int32_t Opacity) {
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  const int32_t r = MaskRadiusForSize(Bitmap->Width(), Bitmap->Height());
  TBitmap copy;
  TBEMask mask;
  MaskOfCutOut(mask, copy, *Bitmap, Rect, f, [r](TBEMask& m, TBitmap* c) { m.LoadFromHighlights(c, r, true, false, 1); });
  copy.Assign(*Bitmap);
  const TCurveDoublePointsarray none;
  CurvesPerChannel(&copy, Rect, none, none, none, SmartExposurePoints(), 0);
  mask.ApplyThroughMask(Bitmap, &copy, Opacity, 0, 0, 0);
}

void Tbitmapeditor::CompressMidtones(TBitmap* Bitmap, TInclusiveRect Rect, Byte Reduce, int32_t Radius,
                                     int32_t Amount) {
  if (Amount <= 0) return;
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  if (Radius == -1) Radius = MaskRadiusForSize(Bitmap->Width(), Bitmap->Height());
  TBitmap copy;
  TBEMask mask;
  MaskOfCutOut(mask, copy, *Bitmap, Rect, f,
               [&](TBEMask& m, TBitmap* c) { m.LoadFromZones(c, Radius, Reduce != 0, false, 0); });
  copy.Assign(*Bitmap);
  FillLightContrast(&copy, BE_WholeRect(copy), Amount, false);
  // Blend type 18 keeps each merged pixel's saturation.
  mask.ApplyThroughMask(Bitmap, &copy, 255, 18, 0, 0);
}

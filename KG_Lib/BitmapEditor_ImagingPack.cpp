// Operations the image processor of the imaging pack computes: automatic enhancement, temperature
// and tint, equalisation and morphology.
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorCut.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"

void Tbitmapeditor::AutoEnhance(TBitmap* Bitmap, TInclusiveRect Rect, Byte Method) {
  if (Method < 1 || Method > 3) return;
  TBitmap c, o;
  if (!BE_CutOut(c, Bitmap, Rect)) return;
  TImageEnProc proc(&c);
  const TPoint at = BE_CutCorner(Rect);
  // Each enhancement goes in at a share of its strength (opacities are out of 255); Retinex and
  // vivacity add a soft-light pass of the enhanced copy.
  switch (Method) {
    case 1:
      o.Assign(c);
      proc.AutoImageEnhance1(60, 20, 25, 2);
      BlendBitmap(&c, Bitmap, 0, 100, ExclusiveOf(Rect), at);
      // The enhanced grey lightness with the colours of the unenhanced cut-out.
      GrayscaleWeighted(&c, BE_WholeRect(c));
      BlendBitmap(&o, &c, 20, 255, TRect{0, 0, c.Width(), c.Height()}, TPoint{0, 0});
      BlendBitmap(&c, Bitmap, 0, 100, ExclusiveOf(Rect), at);
      break;
    case 2:
      proc.AutoImageEnhance2(3, 2, 3.0, 200, 1);
      BlendBitmap(&c, Bitmap, 0, 80, ExclusiveOf(Rect), at);
      BlendBitmap(&c, Bitmap, 4, 120, ExclusiveOf(Rect), at);
      break;
    default:
      proc.AutoImageEnhance3(0.32, 72);
      BlendBitmap(&c, Bitmap, 0, 50, ExclusiveOf(Rect), at);
      BlendBitmap(&c, Bitmap, 4, 140, ExclusiveOf(Rect), at);
      break;
  }
}

void Tbitmapeditor::ProcLevels(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Temperature, int32_t Tint) {
  TBitmap c;
  if (!BE_CutOut(c, Bitmap, Rect)) return;
  TImageEnProc proc(&c);
  proc.AdjustTemperature(Temperature);
  proc.AdjustTint(Tint);
  BE_DrawBack(Bitmap, Rect, c);
}

void Tbitmapeditor::EqualizeHistogram(TBitmap* Bitmap) { TImageEnProc(Bitmap).HistAutoEqualize(); }

void Tbitmapeditor::Morphology(TBitmap* Bitmap, TInclusiveRect Rect, Byte Kind, int32_t Radius) {
  TBitmap c;
  if (!BE_CutOut(c, Bitmap, Rect)) return;
  TImageEnProc proc(&c);
  switch (Kind) {
    case 0: proc.Opening(Radius); break;
    case 1: proc.Closing(Radius); break;
    case 2: proc.Minimum(Radius); break;
    case 3: proc.Maximum(Radius); break;
    default: break;
  }
  BE_DrawBack(Bitmap, Rect, c);
}

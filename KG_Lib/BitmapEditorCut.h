#pragma once
// The cut-out some corrections measure their masks on (included by their sources only).
#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "platform/vcl/Bitmap.h"

// A pf24bit copy of the clipped rectangle without its last column and row, as a canvas copy with
// Right and Bottom exclusive gave; empty when nothing is left.
inline void BE_CutExclusive24(TBitmap& work, TBitmap& bitmap, const TbeOpFrame& f) {
  if (f.X1 <= f.X0 || f.Y1 <= f.Y0) {
    work.SetPixelFormat(pf24bit);
    work.SetSize(0, 0);
    return;
  }
  BE_CopyRect(work, bitmap, TRect{f.X0, f.Y0, f.X1 - 1, f.Y1 - 1});
  work.SetPixelFormat(pf24bit);
}

#pragma once
// The cut-out some corrections measure their masks on (included by their sources only).
#include <algorithm>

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
  BE_CopyRect(work, bitmap, TInclusiveRect{f.X0, f.Y0, f.X1 - 1, f.Y1 - 1});
  work.SetPixelFormat(pf24bit);
}

// The cut-out of Rect (clipped) in the picture's own format; false when it holds no pixel.
inline bool BE_CutOut(TBitmap& cut, TBitmap* bitmap, const TInclusiveRect& rect) {
  if (!bitmap || bitmap->Width() < 1 || bitmap->Height() < 1) return false;
  BE_CopyRect(cut, *bitmap, rect);
  return cut.Width() > 0 && cut.Height() > 0;
}

// The corner a cut-out of Rect was taken from: Rect's own corner clipped to the picture. Drawing
// back anywhere else would shift a rectangle that reaches past the left or top edge.
inline TPoint BE_CutCorner(const TInclusiveRect& rect) { return TPoint{std::max(0, rect.Left), std::max(0, rect.Top)}; }

inline void BE_DrawBack(TBitmap* bitmap, const TInclusiveRect& rect, TBitmap& cut) {
  const TPoint at = BE_CutCorner(rect);
  bitmap->Canvas().Draw(at.X, at.Y, cut);
}

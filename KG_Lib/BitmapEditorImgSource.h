#pragma once
// The run of one imaging-engine operation on a cut-out (included by the editor's sources only).
#include <utility>

#include "KG_Lib/BEScanlines.h"
#include "platform/imaging/ImgSource.h"
#include "platform/vcl/Bitmap.h"

// Runs Operation(engine, source, target) on a cut-out of Rect (clipped) and a copy of it, and
// draws the target back at Rect's corner. Nothing without an engine, a bitmap or a pixel in Rect;
// both copies go with the scope, also when the operation raises.
template <class Operation>
void BE_RunOnImgSource(TImgSource* engine, TBitmap* bitmap, const TRect& rect, Operation&& operation) {
  if (!engine || !bitmap || bitmap->Empty()) return;
  TBitmap source, target;
  BE_CopyRect(source, *bitmap, rect);
  if (source.Empty()) return;
  target.Assign(source);
  std::forward<Operation>(operation)(*engine, source, target);
  bitmap->Canvas().Draw(rect.Left, rect.Top, target);
}

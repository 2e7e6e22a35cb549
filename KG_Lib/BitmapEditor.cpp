/*
 * Holds the blend mix weights and the two helpers for row loops: one validates and clips the work
 * area, the other reports progress.
 */
#include "KG_Lib/BitmapEditor.h"

#include "KG_Lib/BEScanlines.h"
#include "platform/vcl/Bitmap.h"

const std::array<float, 4> BE_MixWeightsA = {0.33f, 0.56f, 0.11f, 0.0f};
const std::array<float, 4> BE_MixWeightsB = {0.36f, 0.52f, 0.12f, 0.0f};
std::array<float, 4> BE_MixWeights = BE_MixWeightsA;

bool Tbitmapeditor::BeginOp(TBitmap* bitmap, const TInclusiveRect& rect, TbeOpFrame& frame) {
  if (!bitmap) return false;
  frame.Bitmap = bitmap;
  frame.Kind = BE_PixelFormatKind(*bitmap);
  if (frame.Kind == 4) return false;
  BE_PixelLayout(frame.BytesPerPixel, frame.LastChannel, frame.Kind, false);
  if (bitmap->Width() < 1 || bitmap->Height() < 1) return false;
  BE_ClipRectToBitmap(frame.X0, frame.Y0, frame.X1, frame.Y1, rect, bitmap->Width(), bitmap->Height());
  // On false the frame may be only partly filled, so callers must not use it.
  return frame.X1 >= frame.X0 && frame.Y1 >= frame.Y0;
}

void Tbitmapeditor::ReportRowProgress(int32_t y, int32_t y0, int32_t y1) {
  // Rows 10..209 report 0, 25, 50 and 75; max keeps a one-row area from dividing by zero.
  if (OnProgress && (y - y0) % 50 == 0)
    OnProgress(this, int32_t((int64_t(y - y0) * 100) / std::max(y1 - y0, 1)));
}

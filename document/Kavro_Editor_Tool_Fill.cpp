/*
 * Paints the pixels that resemble the one at the seed. The seed picks a region, the wand or the
 * colour scan marks the matching cells in the shared G_WorkMask, and the drawing calls paint them
 * as G_EditMode asks. Antialiasing and the merge with the selection mask follow, and the marks are
 * cleared at the end, so nothing may refill G_WorkMask in between.
 */
#include "document/Kavro_Editor_Tool_Fill.h"

#include <algorithm>

#include "document/Kavro_Editor_Clipboard.h"
#include "document/Kavro_Editor_Notifications.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

TInclusiveRect Fill_PaintSimilar(TBitmap& Picture, TPoint Seed, const TSelectionOptions& Options, bool Contiguous,
                                 bool Antialias, const TWorkArea& Area, const TKavroMask* Selection) {
  const TInclusiveRect nothing;
  if (Picture.Empty()) return nothing;
  const bool selection = Selection && Selection->Active;
  TInclusiveRect region = Area.Pixels();
  if (selection)
    region = TInclusiveRect::FromEdges(
        std::max(Selection->Bounds.Left, region.Left), std::max(Selection->Bounds.Top, region.Top),
        std::min(Selection->Bounds.Right, region.Right), std::min(Selection->Bounds.Bottom, region.Bottom));
  const TPoint s = Seed;
  if (s.X < region.Left || s.X > region.Right || s.Y < region.Top || s.Y > region.Bottom) return nothing;
  if (Contiguous)
    Selection_MagicWandFill(Picture, s.X, s.Y, region, Options);
  else
    Selection_ColorRangeScan(Picture, s.X, s.Y, region, Options);
  const TKavroWorkMask& w = G_WorkMask;
  // Cells are stored column first and counted from the origin: with OriginX 10, x = 9 gives i = -1
  // and counts as unmarked instead of reaching outside the vectors.
  const auto marked = [](int32_t x, int32_t y) {
    const int64_t i = int64_t(x) - w.OriginX, j = int64_t(y) - w.OriginY;
    return i >= 0 && j >= 0 && size_t(i) < w.WorkCells.size() && size_t(j) < w.WorkCells[size_t(i)].size() &&
           w.WorkCells[size_t(i)][size_t(j)] != 0;
  };
  // A copy, since Selection_ClearWandStack zeroes WorkBounds before the box is returned.
  const TInclusiveRect box = w.WorkBounds;
  TBitmap unpainted;
  // Needed twice: for the unmarked pixels of a whole box, and for the selection merge, where mask
  // 0 keeps the paint and 255 brings the original back.
  unpainted.Assign(Picture);
  const bool wholeBox = G_EditMode == 1 || (G_EditMode >= 13 && G_EditMode <= 20);
  if (wholeBox) {
    // Bottom goes in before right, and + 1 makes the inclusive bounds exclusive.
    Drawing_FillRect(Picture, box.Left, box.Top, box.Bottom + 1, box.Right + 1);
    for (int32_t y = std::max(0, box.Top); y <= std::min(box.Bottom, Picture.Height() - 1); ++y) {
      uint8_t* d = Picture.ScanLine(y);
      const uint8_t* u = unpainted.ScanLine(y);
      for (int32_t x = std::max(0, box.Left); x <= std::min(box.Right, Picture.Width() - 1); ++x)
        if (!marked(x, y)) std::copy_n(u + size_t(x) * 3, 3, d + size_t(x) * 3);
    }
  } else {
    Drawing_FillMaskedPixels(Picture, box.Left, box.Top, true, box.Bottom + 1, box.Right + 1);
  }
  if (Antialias) {
    // Means are taken from this copy, so a smoothed pixel does not feed into the next one.
    TBitmap painted;
    painted.Assign(Picture);
    // The region's outermost pixels are left out, so all four neighbours lie inside it.
    for (int32_t y = region.Top + 1; y < region.Bottom; ++y)
      for (int32_t x = region.Left + 1; x < region.Right; ++x) {
        if (!marked(x, y) || (marked(x - 1, y) && marked(x + 1, y) && marked(x, y - 1) && marked(x, y + 1))) continue;
        uint8_t* d = Picture.ScanLine(y) + size_t(x) * 3;
        for (int ch = 0; ch < 3; ++ch) {
          const int sum = painted.ScanLine(y - 1)[size_t(x) * 3 + ch] + painted.ScanLine(y + 1)[size_t(x) * 3 + ch] +
                          painted.ScanLine(y)[size_t(x - 1) * 3 + ch] + painted.ScanLine(y)[size_t(x + 1) * 3 + ch];
          // Neighbours of 200, 200, 200 and 0 give 600 / 4 = 150.
          d[ch] = uint8_t(Round(sum / 4.0));
        }
      }
  }
  // The picture holds the painted pixels, the copy the original ones: the selected part keeps the
  // paint and the rest gets the original back, soft edges a mixture. Merged after the antialias,
  // so that no step paints outside the selection.
  if (selection && Selection->MaskBitmap)
    Selection_ApplyAtOffsetThroughMask(1, unpainted, Picture, 0, 0, region, *Selection->MaskBitmap);
  Selection_ClearWandStack();
  return box;
}

/*
 * Turns a soft brush into hard selection marks. The mean of the brush's mask serves as the
 * threshold, and the painting step marks the cells whose mask value lies below it. Cells are
 * indexed by column and then row, while the mask is indexed by row and then column.
 */
#include "document/Kavro_Editor_Tool_SelectByPainting.h"

#include "document/KavroBrush.h"
#include "platform/vcl/Bitmap.h"

int64_t Selection_BrushMean(const TKavroBrush& Brush) {
  if (Brush.Radius <= 0) return 0;
  const int32_t d = 2 * Brush.Radius;
  int64_t sum = 0;
  for (int32_t i = 0; i < d && size_t(i) < Brush.RotatedMask.size(); ++i)
    for (int32_t j = 0; j < d && size_t(j) < Brush.RotatedMask[size_t(i)].size(); ++j) sum += Brush.MaskValue(i, j);
  // Divides by the full square, so entries absent from a smaller mask count as 0. Radius 2 gives
  // 16 cells, and a sum of 2040 yields 127.
  return sum / (int64_t(d) * d);
}

void Selection_PaintCells(TMaskArray& Cells, TBitmap& Picture, const TKavroBrush& Brush, int64_t Mean, TPoint Centre,
                          const TWorkArea& Area) {
  const int32_t r = Brush.Radius;
  const tbrusharray& mask = Brush.RotatedMask;
  for (int32_t i = -r; i < r; ++i)
    for (int32_t j = -r; j < r; ++j) {
      const int32_t x = Centre.X + j, y = Centre.Y + i;
      if (x < Area.WorkArea_Left || x >= Area.WorkArea_Right || y < Area.WorkArea_Top || y >= Area.WorkArea_Bottom)
        continue;
      if (x >= Picture.Width() || y >= Picture.Height() || size_t(x) >= Cells.size() ||
          size_t(y) >= Cells[size_t(x)].size())
        continue;
      const size_t mi = size_t(r + i), mj = size_t(r + j);
      if (mi >= mask.size() || mj >= mask[mi].size() || Brush.MaskValue(r + i, r + j) >= Mean) continue;
      uint8_t& cell = Cells[size_t(x)][size_t(y)];
      // Steps of one stroke overlap; inverting a marked pixel again would bring back its original
      // colour.
      if (cell) continue;
      cell = 1;
      uint8_t* p = Picture.ScanLine(y) + size_t(x) * 3;
      p[0] = uint8_t(255 - p[0]);
      p[1] = uint8_t(255 - p[1]);
      p[2] = uint8_t(255 - p[2]);
    }
}

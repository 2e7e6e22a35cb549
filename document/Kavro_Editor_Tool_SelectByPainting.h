#pragma once
// Selecting by painting: the brush's denser half marks selection cells at each step, and the
// newly marked pixels show inverted on the picture until the release makes them the selection.
#include <cstdint>

#include "document/KavroMask.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "platform/vcl/Types.h"

class TBitmap;
class TKavroBrush;

// The brush's mean mask value over its square: the cells under values below it are marked.
int64_t Selection_BrushMean(const TKavroBrush& Brush);
// Marks the cells of Cells under the brush's square centred on Centre where the brush's turned
// mask is below Mean, inside the work area and the 24-bit Picture; each newly marked pixel is
// inverted on Picture.
void Selection_PaintCells(TMaskArray& Cells, TBitmap& Picture, const TKavroBrush& Brush, int64_t Mean, TPoint Centre,
                          const TWorkArea& Area);

// The fill (28) and replace-colour (29) tools: the similar pixels at the press point, contiguous
// or all of them, painted by the edit mode within the selection and the work area.
#include <QtWidgets/QCheckBox>

#include <algorithm>
#include <vector>

#include "dialogs/FormTools.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Clipboard.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_WaitCursor.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

constinit const TCanvasToolEvents TFormMain_Kavro::FillToolEvents{.Release = &TFormMain_Kavro::FillTools_Release};

void TFormMain_Kavro::FillTools_Release(TToolDrag& Drag, bool) {
  if (Drag.Tool == ToolId::Fill)
    FillMarkedPixels(Drag, true);
  else if (Drag.Tool == ToolId::ReplaceColor)
    FillMarkedPixels(Drag, false);
}

void TFormMain_Kavro::FillMarkedPixels(TToolDrag& Drag, bool Contiguous) {
  const TPointSelectionParams& fill = Drag.Fill;
  TBitmap* display = G_Display && G_Display->Bitmap ? G_Display->Bitmap.get() : nullptr;
  if (!display || display->Empty()) return;
  const TWorkArea& a = G_WorkArea;
  const bool selection = G_Mask && G_Mask->Active;
  TRect region{a.WorkArea_Left, a.WorkArea_Top, a.WorkArea_Right - 1, a.WorkArea_Bottom - 1};
  if (selection)
    region = {std::max(G_Mask->Bounds.Left, region.Left), std::max(G_Mask->Bounds.Top, region.Top),
              std::min(G_Mask->Bounds.Right, region.Right), std::min(G_Mask->Bounds.Bottom, region.Bottom)};
  const TPoint s{fill.X, fill.Y};
  if (s.X < region.Left || s.X > region.Right || s.Y < region.Top || s.Y > region.Bottom) return;
  const TWaitCursor wait;
  const TSelectionOptions options{fill.Tolerance, fill.DistanceFalloff, fill.FalloffStrength};
  if (Contiguous)
    Selection_MagicWandFill(*display, s.X, s.Y, region.Left, region.Top, region.Right, region.Bottom, options);
  else
    Selection_ColorRangeScan(*display, s.X, s.Y, region.Left, region.Top, region.Right, region.Bottom, options);
  const TKavroWorkMask& w = G_WorkMask;
  const auto marked = [](int32_t x, int32_t y) {
    const int64_t i = int64_t(x) - w.OriginX, j = int64_t(y) - w.OriginY;
    return i >= 0 && j >= 0 && size_t(i) < w.WorkCells.size() && size_t(j) < w.WorkCells[size_t(i)].size() &&
           w.WorkCells[size_t(i)][size_t(j)] != 0;
  };
  const TRect box = w.WorkBounds;
  if (!Drag.RetouchSource) Drag.RetouchSource = std::make_unique<TBitmap>();
  TBitmap& unpainted = *Drag.RetouchSource;
  unpainted.Assign(*display);
  const bool wholeBox = G_EditMode == 1 || (G_EditMode >= 13 && G_EditMode <= 20);
  if (wholeBox) {
    Drawing_FillRect(*display, box.Left, box.Top, box.Bottom + 1, box.Right + 1);
    for (int32_t y = std::max(0, box.Top); y <= std::min(box.Bottom, display->Height() - 1); ++y) {
      uint8_t* d = display->ScanLine(y);
      const uint8_t* u = unpainted.ScanLine(y);
      for (int32_t x = std::max(0, box.Left); x <= std::min(box.Right, display->Width() - 1); ++x)
        if (!marked(x, y)) std::copy_n(u + size_t(x) * 3, 3, d + size_t(x) * 3);
    }
  } else {
    Drawing_FillMaskedPixels(*display, box.Left, box.Top, true, box.Bottom + 1, box.Right + 1);
  }
  // Antialias: marked pixels on the mark's border take the mean of their four neighbours.
  if (FormTools && FormTools->sCheckBox4->isChecked()) {
    TBitmap painted;
    painted.Assign(*display);
    for (int32_t y = region.Top + 1; y < region.Bottom; ++y)
      for (int32_t x = region.Left + 1; x < region.Right; ++x) {
        if (!marked(x, y) || (marked(x - 1, y) && marked(x + 1, y) && marked(x, y - 1) && marked(x, y + 1))) continue;
        uint8_t* d = display->ScanLine(y) + size_t(x) * 3;
        for (int ch = 0; ch < 3; ++ch) {
          const int sum = painted.ScanLine(y - 1)[size_t(x) * 3 + ch] + painted.ScanLine(y + 1)[size_t(x) * 3 + ch] +
                          painted.ScanLine(y)[size_t(x - 1) * 3 + ch] + painted.ScanLine(y)[size_t(x + 1) * 3 + ch];
          d[ch] = uint8_t(Round(sum / 4.0));
        }
      }
  }
  // The display holds the painted pixels, the copy the original ones: the selected part keeps the
  // paint and the rest gets the original back, soft edges a mixture. Merged after the antialias,
  // so that no step paints outside the selection.
  if (selection && G_Mask->MaskBitmap)
    Selection_ApplyAtOffsetThroughMask(1, unpainted, *display, 0, 0, region, *G_Mask->MaskBitmap);
  Selection_ClearWandStack();
  CommitDisplayToLayer(box);
}

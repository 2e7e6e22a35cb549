// The fill (28) and replace-colour (29) tools: the similar pixels at the press point, contiguous
// or all of them, painted by the edit mode within the selection and the work area.
#include <QtWidgets/QCheckBox>

#include "dialogs/FormTools.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Tool_Fill.h"
#include "document/Kavro_Editor_WaitCursor.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"

constinit const TCanvasToolEvents TFormMain_Kavro::FillToolEvents{.Release = &TFormMain_Kavro::FillTools_Release};

void TFormMain_Kavro::FillTools_Release(TToolDrag& Drag, bool) {
  if (Drag.Tool == ToolId::Fill)
    FillMarkedPixels(Drag, true);
  else if (Drag.Tool == ToolId::ReplaceColor)
    FillMarkedPixels(Drag, false);
}

void TFormMain_Kavro::FillMarkedPixels(TToolDrag& Drag, bool Contiguous) {
  TBitmap* display = G_Display && G_Display->Bitmap ? G_Display->Bitmap.get() : nullptr;
  if (!display || display->Empty()) return;
  const TPointSelectionParams& fill = Drag.Fill;
  const TWaitCursor wait;
  const bool antialias = FormTools && FormTools->sCheckBox4->isChecked();
  const TInclusiveRect box =
      Fill_PaintSimilar(*display, {fill.X, fill.Y}, {fill.Tolerance, fill.DistanceFalloff, fill.FalloffStrength},
                        Contiguous, antialias, G_WorkArea, G_Mask.get());
  if (box.Left <= box.Right) CommitDisplayToLayer(box);
}

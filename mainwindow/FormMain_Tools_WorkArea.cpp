// The work-area tool: the rubber band of a new, resized or moved work area, its read-out in the
// Tools palette, the new work area at the release; and the crop of the current layer to it.
#include <QtWidgets/QLabel>

#include <algorithm>

#include "dialogs/FormTools.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "KG_Lib/Mypix.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Pointer.h"

namespace {

TPoint ToScreen(TPoint P) { return {View_ImageToScreenX(P.X), View_ImageToScreenY(P.Y)}; }

// Uses the shared library object if there is one. Otherwise one own object is built at the first
// call and kept for later ones.
const Tmypix& Pix() {
  if (G_Pixlib) return *G_Pixlib;
  static const Tmypix own(true);
  return own;
}

}  // namespace

// With no Press or Start hook, the drag begins at Capture, which needs G_WorkAreaHit to be set by
// then.
constinit const TCanvasToolEvents TFormMain_Kavro::WorkAreaToolEvents{
    .Capture = &TFormMain_Kavro::WorkAreaTool_Capture,
    .Step = &TFormMain_Kavro::WorkAreaTool_DragStep,
    .Release = &TFormMain_Kavro::WorkAreaTool_Release,
};

// Which edge, corner or inside the press took, and the work area as it was.
void TFormMain_Kavro::WorkAreaTool_Capture(TToolDrag& Drag) {
  WorkArea_CaptureDrag(Drag.Crop, G_WorkAreaHit, G_WorkArea, Drag.Start);
}

// Only draws the band and the read-out; G_WorkArea itself stays unchanged until the release.
void TFormMain_Kavro::WorkAreaTool_DragStep(TToolDrag& Drag) {
  if (!G_CurrentProject) return;
  // Shows the clean view again, which removes the band of the previous step before the new one is
  // drawn.
  PresentView();
  const int32_t hit = G_WorkAreaHit;
  const TWorkArea& a = G_WorkArea;
  // The band grows with the zoom: at zoom 4 it is 3 pixels wide, at zoom 1 or below it is 1.
  TRubberPen pen{pmNot, clGray, View_Zoom > 1 ? int32_t(Round(View_Zoom)) - 1 : 1};
  TCanvas& canvas = Image1->Canvas();
  // When an edge or corner is dragged, the old area is framed too, for comparison. A new or moved
  // area shows only its own frame.
  if (hit != WORKAREA_HIT_NONE && hit != WORKAREA_HIT_INSIDE)
    RubberBand_Frame(canvas, pen, ToScreen({a.Pixels().Left, a.Pixels().Top}),
                     ToScreen({a.Pixels().Right, a.Pixels().Bottom}));
  const TInclusiveRect r = WorkArea_DragRect(Drag.Crop, hit, a, Drag.Start, Drag.Current);
  RubberBand_Frame(canvas, pen, ToScreen({r.Left, r.Top}), ToScreen({r.Right, r.Bottom}));

  // The read-out: the rectangle being dragged, its size and its margins.
  if (FormTools) {
    // Dragging up or left can swap the edges, so they are put in order for the read-out.
    const int32_t l = std::min(r.Left, r.Right), t = std::min(r.Top, r.Bottom);
    const int32_t rr = std::max(r.Left, r.Right), b = std::max(r.Top, r.Bottom);
    const int32_t W = G_CurrentProject->CanvasWidth, H = G_CurrentProject->CanvasHeight;
    // A new area's size is the pointer's travel, while the other cases count both edge pixels:
    // from 10 to 59 is 50.
    const int32_t w = hit == WORKAREA_HIT_NONE ? Drag.Current.X - Drag.Start.X : rr - l + 1;
    const int32_t h = hit == WORKAREA_HIT_NONE ? Drag.Current.Y - Drag.Start.Y : b - t + 1;
    FormTools->Label_Left->setText(QStringLiteral("L: %1").arg(l));
    FormTools->Label_Top->setText(QStringLiteral("T: %1").arg(t));
    FormTools->Label_Right->setText(QStringLiteral("R: %1").arg(rr));
    FormTools->Label_Bottom->setText(QStringLiteral("B: %1").arg(b));
    FormTools->Label_WA_Size->setText(QStringLiteral("Work Area = %1 x %2").arg(w).arg(h));
    // The right and bottom edges are inclusive, hence the extra 1: on a canvas 100 wide, a right
    // edge at 79 leaves a margin of 20.
    FormTools->Label_WA_Margins->setText(
        QStringLiteral(" Margins: L=%1 R=%2 T=%3 B=%4").arg(l).arg(W - rr - 1).arg(t).arg(H - b - 1));
  }
  // Drawn after the view and the band, since PresentView above has replaced the canvas contents.
  DrawLayerFrames(canvas, false);
  Image1->update();
}

void TFormMain_Kavro::WorkAreaTool_Release(TToolDrag& Drag, bool) {
  if (!G_CurrentProject || !G_Output || !G_Output->Background) return;
  G_WorkArea = WorkArea_ReleaseRect(Drag.Crop, G_WorkAreaHit, G_WorkArea, Drag.Start, Drag.Current,
                                    G_Output->Background->Width(), G_Output->Background->Height());
}

void TFormMain_Kavro::CroptoWorkArea1Click() { CropBackground1Click(); }

// Crops the current layer to the work area. For the background, the other layers are shifted along
// with it; for any other layer, only its own picture and position change.
void TFormMain_Kavro::CropBackground1Click() {
  if (!G_CurrentProject || !G_Output || !G_Output->Background) return;
  TKavro_Project& p = *G_CurrentProject;
  const int32_t index = p.CurrentImgLayerIndex;
  // The undo record is taken only once the checks let the crop happen: a refused crop leaves no
  // empty step behind.
  const auto record = [index] { Undo_AddLayerRecord(index); };
  // A copy, so the crop keeps its numbers whatever the calls below do to G_WorkArea.
  const TWorkArea a = G_WorkArea;
  TBitmap& background = *G_Output->Background;
  const int32_t W = background.Width(), H = background.Height();
  if (index == 0) {
    if (a.WorkArea_Left <= 0 && a.WorkArea_Top <= 0 && a.WorkArea_Right >= W && a.WorkArea_Bottom >= H) {
      MessageDlg(QStringLiteral("Cannot crop the whole Background : select a smaller area using the Work Area tool"),
                 mtInformation, {mbOK}, 0);
    } else {
      record();
      Pix().Crop(background, a.WorkArea_Left, a.WorkArea_Top, a.WorkArea_Right, a.WorkArea_Bottom);
      // The layers move by the amount cut off at the left and top: a crop starting at 30 shifts
      // them by -30, with the scale left at 1.
      Layers_OffsetAndScaleAll({-a.WorkArea_Left, -a.WorkArea_Top, 1, 1}, true, true, p.UndoPosition);
      // The view is centred on the cropped picture unless it is offset in both directions.
      if (!(View_OffsetX != 0 && View_OffsetY != 0)) ZoomAt(background.Width() / 2, background.Height() / 2, View_Zoom);
    }
  } else {
    TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(index);
    TBitmap picture;
    Layers_LoadBitmap(true, index, picture);
    // The loaded picture holds colour in its left half and alpha in its right, so the layer is
    // half as wide.
    const int32_t lw = picture.Width() / 2, lh = picture.Height();
    // From picture to layer coordinates: with the layer at X 40, a work area from 60 to 120
    // becomes 20 to 80.
    int32_t L = a.WorkArea_Left - layer.X, T = a.WorkArea_Top - layer.Y;
    int32_t R = a.WorkArea_Right - layer.X, B = a.WorkArea_Bottom - layer.Y;
    if (L < 0) L = 0;
    if (T < 0) T = 0;
    // These clamps make an area that misses the layer collapse to nothing. In a layer 200 wide,
    // 250 to 300 becomes 200 to 200, and the test below then skips the crop.
    if (R < 0) R = L;
    if (B < 0) B = T;
    if (R > lw) R = lw;
    if (B > lh) B = lh;
    if (L > lw) L = R;
    if (T > lh) T = B;
    if (L != R && T != B) {
      record();
      // The halves are split, cropped alike and joined again, because one crop across the
      // double-width picture would cut colour and alpha at different places.
      TBitmap colour(lw, lh, pf24bit), alpha(lw, lh, pf24bit);
      colour.Canvas().CopyRect({0, 0, lw, lh}, picture.Canvas(), {0, 0, lw, lh});
      alpha.Canvas().CopyRect({0, 0, lw, lh}, picture.Canvas(), {lw, 0, 2 * lw, lh});
      Pix().Crop(colour, L, T, R, B);
      Pix().Crop(alpha, L, T, R, B);
      const int32_t nw = R - L, nh = B - T;
      TBitmap joined(2 * nw, nh, pf24bit);
      joined.Canvas().CopyRect({0, 0, nw, nh}, colour.Canvas(), {0, 0, nw, nh});
      joined.Canvas().CopyRect({nw, 0, 2 * nw, nh}, alpha.Canvas(), {0, 0, nw, nh});
      Layers_StoreBitmap(index, joined, true);
      // Moves the layer by what was cut off, so the remaining pixels keep their place: X 40 with L
      // 20 becomes 60.
      layer.X += L;
      layer.Y += T;
    }
    // Runs even if the area missed the layer: the work area then covers the whole background
    // again.
    G_WorkArea = {0, 0, W, H};
  }
  if (RefreshView) RefreshView(true, false);
}

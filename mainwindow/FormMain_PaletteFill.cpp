// The Texture and Gradients palettes' "Apply" buttons: the current layer's work area filled with
// the texture or the gradient, kept to the selection, with one undo step. Also the quick-browse
// picker, which the texture and brush pickers open.
#include <QtWidgets/QApplication>

#include <algorithm>

#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "dialogs/FormGradients.h"
#include "dialogs/FormQuickBrowse.h"
#include "dialogs/FormTexture.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_WaitCursor.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "document/Kavro_Textures_Shell.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"

void TFormMain_Kavro::ConnectFillPalette(TPaletteFrame* Palette) {
  // The pickers of every palette open through here.
  Editor_QuickBrowseOpen = [](const TQuickBrowseRequest& Request) { QuickBrowse_Open(Request); };
  if (auto* textures = qobject_cast<TFormTexture*>(Palette)) {
    textures->OnApply = [this](QObject*) { FillFromPalette(FillTexture); };
  } else if (auto* gradients = qobject_cast<TFormGradients*>(Palette)) {
    gradients->OnApply = [this](QObject*) { FillFromPalette(FillGradient); };
  }
}

void TFormMain_Kavro::FillFromPalette(TPaletteFill Kind) {
  if (!G_CurrentProject || !G_Output || !G_Output->Background || !G_Pixlib) return;
  if (Kind == FillGradient && !G_Gradient) return;
  if (Kind == FillTexture && !G_TexturesShell) return;
  if (CommitPendingLayerTool) CommitPendingLayerTool();
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  Undo_AddLayerRecord(index, false, false, -1);
  {
    const TWaitCursor wait;
    const TWorkArea& a = G_WorkArea;
    const bool masked = G_Mask && G_Mask->Active && G_Mask->MaskBitmap && !G_Mask->MaskBitmap->Empty();
    // The fill itself over a 24-bit picture inside Box; Layout places the gradient's points.
    const auto fill = [&](TBitmap& P, const TRect& Box, const TRect& Layout) {
      if (Kind == FillGradient) {
        G_Gradient->DrawOnBitmap(P, Box, Layout, 0, 1);
      } else {
        TBitmap tile;
        Textures_PrepareFillTexture(tile, G_TexturesShell->Inverted, G_TexturesShell->Colored);
        G_Pixlib->TileTexture(P, Box.Left, Box.Top, Box.Right, Box.Bottom, tile);
      }
    };
    if (index > 0 && index <= G_Output->ImgLayerCount()) {
      TKavro_Output_Img_Layer& layer = *G_Output->ImgLayers[size_t(index)];
      TBitmap P;
      Layers_LoadBitmap(false, index, P);
      const TRect box{std::max(0, a.WorkArea_Left - layer.X), std::max(0, a.WorkArea_Top - layer.Y),
                      std::min(P.Width(), a.WorkArea_Right - layer.X), std::min(P.Height(), a.WorkArea_Bottom - layer.Y)};
      TBitmap keep;
      if (masked) keep.Assign(P);
      TBitmap alpha;
      G_Pixlib->AlphaToGray24(P, alpha);
      if (box.Right > box.Left && box.Bottom > box.Top) fill(P, box, box);
      G_Pixlib->SetAlphaFromGray(P, alpha);
      if (layer.AlphaEditable && box.Right > box.Left && box.Bottom > box.Top)
        G_Pixlib->SetAlpha(P, box.Left, box.Top, box.Right, box.Bottom, 0, false, 0);
      if (masked) Selection_ApplyToLayerThroughMask(index, 1, P, *G_Mask->MaskBitmap, keep);
      Layers_StoreBitmap(index, P, true);
    } else {
      TBitmap& B = *G_Output->Background;
      const TRect box{std::max(0, a.WorkArea_Left), std::max(0, a.WorkArea_Top), std::min(B.Width(), a.WorkArea_Right),
                      std::min(B.Height(), a.WorkArea_Bottom)};
      if (box.Right > box.Left && box.Bottom > box.Top) {
        TBitmap keep;
        if (masked) keep.Assign(B);
        TRect layout = box;
        if (masked && Kind == FillGradient) {
          // The gradient spans the selected part of the work area.
          const TRect& s = G_Mask->Bounds;
          const TRect both{std::max(box.Left, s.Left), std::max(box.Top, s.Top), std::min(box.Right, s.Right + 1),
                           std::min(box.Bottom, s.Bottom + 1)};
          if (both.Right > both.Left && both.Bottom > both.Top) layout = both;
        }
        fill(B, box, layout);
        if (masked) Selection_ApplyThroughMask(1, keep, B, {box.Left, box.Top, box.Right - 1, box.Bottom - 1}, *G_Mask->MaskBitmap);
        Layers_MarkChanged(3, 0, 0);
      }
    }
  }
  if (RefreshView) RefreshView(true, false);
}

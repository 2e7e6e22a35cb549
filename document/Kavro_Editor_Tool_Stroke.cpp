/*
 * Finishes a stroke in two stages: an active selection first merges the edited picture with its
 * state before the stroke, then the result is stored in the current layer. The edited picture is
 * either the layer's own or the display, and that choice decides both how the earlier state is
 * obtained and how the result is written. Layer index 0 stands for the background.
 */
#include "document/Kavro_Editor_Tool_Stroke.h"

#include <memory>

#include "document/KavroMask.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_Tool_Shape.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"

namespace {

// Edited keeps the stroke where the mask is 0 and takes the unedited picture where it is 255.
// LayerPicture: Edited is the layer's own 32-bit picture, Unedited that picture before the stroke;
// otherwise Edited is the display, whose unedited state is the background with the layer on it.
void KeepInsideSelection(int32_t Layer, TBitmap& Edited, bool LayerPicture, const TBitmap* Unedited,
                         const TBitmap& Mask) {
  if (Layer > 0 && LayerPicture) {
    if (Unedited) Selection_ApplyToLayerThroughMask(Layer, 1, Edited, Mask, *Unedited);
    return;
  }
  TBitmap unedited;
  // The display's earlier state is not kept anywhere, so it is rebuilt from the background, which
  // has not received the stroke yet, with the layer's stored picture drawn at its position.
  unedited.Assign(*G_Output->Background);
  unedited.SetPixelFormat(pf24bit);
  if (Layer > 0 && Unedited) {
    const TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(Layer);
    unedited.Canvas().Draw(l.X, l.Y, *Unedited);
    unedited.SetPixelFormat(pf24bit);
  }
  Selection_ApplyThroughMask(1, unedited, Edited, TInclusiveRect::FromSize(Edited.Width(), Edited.Height()), Mask);
}

}  // namespace

bool Stroke_ThroughSelection() {
  return G_Mask && G_Mask->Active && G_Mask->MaskBitmap && !G_Mask->MaskBitmap->Empty();
}

void Stroke_Commit(TBitmap& Display, TBitmap* LayerPicture) {
  if (!G_Output || !G_CurrentProject) return;
  const int32_t layer = G_CurrentProject->CurrentImgLayerIndex;
  const bool layerPicture = LayerPicture && !LayerPicture->Empty();
  const bool selection = Stroke_ThroughSelection();
  std::unique_ptr<TBitmap> present;
  // The stored picture is needed as the earlier state for the merge, or as the target for the
  // display's colours. It must be loaded before the stores below, or it would already hold the
  // stroke. A layer picture without a selection simply replaces it, so nothing is loaded.
  if (layer > 0 && (selection || !layerPicture)) {
    present = std::make_unique<TBitmap>();
    Layers_LoadBitmap(false, layer, *present);
  }
  // The merge changes the edited picture in place, so it has to run before any branch stores that
  // picture.
  if (selection)
    KeepInsideSelection(layer, layerPicture ? *LayerPicture : Display, layerPicture, present.get(),
                        *G_Mask->MaskBitmap);
  if (layerPicture) {
    Layers_StoreBitmap(layer, *LayerPicture, true);
  } else if (layer > 0) {
    const TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(layer);
    // The display also shows the background, so only colours are taken over, and the layer's alpha
    // stays as loaded.
    Layers_CopyColoursOverVisible(*present, {l.X, l.Y}, Display, G_WorkArea);
    Layers_StoreBitmap(layer, *present, true);
  } else {
    G_Output->Background->Assign(Display);
    G_Output->Background->SetPixelFormat(pf24bit);
  }
  Layers_MarkChanged(TLayerChange::ImagePixels, layer, layer);
}

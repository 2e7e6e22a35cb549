/*
 * Draws layers one at a time onto a picture and stacks them into whole compositions. The target's
 * pixel format picks the path: a 24-bit target is mixed in place, while a 32-bit one also keeps
 * its own transparency, for which text is first turned into a picture. Layers_Recompose redraws
 * only from the current layer upwards while its cache of the lower part holds, and
 * Layers_ShownPicture reads the result. The stack and the current layer come from G_Output and
 * G_CurrentProject, which must be set before composing.
 */
#include "document/Kavro_Editor_Composition.h"

#include <algorithm>
#include <memory>

#include "KG_Lib/Mypix.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"

namespace {

// The program's text renderer; a private one where none was made (the model without a window).
const Tmypix& TextRenderer() {
  // G_Pixlib is looked up on each call, so a renderer made later takes over from the private one.
  if (G_Pixlib) return *G_Pixlib;
  static const Tmypix own(true);
  return own;
}

// The shown image layers First..Last drawn onto Target over the whole picture.
void ComposeImageLayers(TBitmap& Target, int32_t First, int32_t Last) {
  const TInclusiveRect whole = TInclusiveRect::FromSize(Target.Width(), Target.Height());
  // Starting no lower than 1 skips the background, which Layers_Recompose relies on when the
  // current layer is 0. A hidden layer keeps both its flags as they were.
  for (int32_t i = std::max(1, First); i <= Last; ++i) {
    TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(i);
    if (!layer.Visible) continue;
    Layers_DrawImageLayer(Target, i, whole);
    layer.Composited = layer.Rendered = true;
  }
}

void ComposeTextLayers(TBitmap& Target) {
  for (int32_t i = 1; i <= G_Output->TxtLayerCount(); ++i)
    if (G_Output->TxtLayer(i)->Visible) Layers_DrawTextLayer(Target, i);
}

}  // namespace

void Layers_DrawImageLayer(TBitmap& Target, int32_t Index, const TInclusiveRect& Clip) {
  TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(Index);
  TBitmap loaded;
  const TBitmap* picture = layer.Picture.get();
  if (layer.InMemory && picture && !picture->Empty()) {
    layer.StoredWidth = picture->Width();
    layer.StoredHeight = picture->Height();
  } else {
    // A picture not held in memory is loaded into a local bitmap for this one drawing, so the
    // pointer must not outlive the call.
    Layers_LoadBitmap(false, Index, loaded);
    picture = &loaded;
  }
  if (Target.PixelFormat() == pf32bit)
    ImgProc_BlendOnto32(Target, *picture, layer.X, layer.BlendMode, 100 - layer.Transparency, 0, 0, layer.Y);
  else
    ImgProc_BlendLayerOnto24(Target, *picture, Index, true, Clip);
}

void Layers_DrawTextLayer(TBitmap& Target, int32_t Index) {
  TKavro_Output_Txt_Layer& text = *G_Output->TxtLayer(Index);
  if (Target.PixelFormat() == pf32bit) {
    // The glyphs' own transparency composes with the canvas's as an image layer's does.
    TBitmap picture;
    // The picture is made without the layer's transparency, which enters once in the blend below,
    // as opacity: a Transparency of 30 becomes 70.
    if (!Layers_TextPicture(Index, picture)) return;
    ImgProc_AlphaFromRightHalf(picture);
    ImgProc_BlendOnto32(Target, picture, text.X, 0, 100 - text.Transparency, 0, 0, text.Y);
    return;
  }
  int32_t w = 0, h = 0;
  TextRenderer().RenderText(Target, w, h, text.Text, text.FontName, text.Style, text.Color, text.X, text.Y,
                            text.FontHeight, text.CharWidth, text.Angle, text.Transparency);
  text.Width = w;
  text.Height = h;
}

bool Layers_TextPicture(int32_t Index, TBitmap& Picture) {
  if (!G_Output || Index <= 0 || Index > G_Output->TxtLayerCount()) return false;
  const TKavro_Output_Txt_Layer& text = *G_Output->TxtLayer(Index);
  const Tmypix& renderer = TextRenderer();
  // The 1 by 1 scratch picture serves only to learn the text's size, so Picture stays unchanged
  // until there is known to be something to draw.
  TBitmap scratch;
  scratch.SetPixelFormat(pf24bit);
  scratch.SetSize(1, 1);
  int32_t w = 0, h = 0;
  renderer.RenderText(scratch, w, h, text.Text, text.FontName, text.Style, text.Color, 0, 0, text.FontHeight,
                      text.CharWidth, text.Angle, 0);
  if (w < 1 || h < 1) return false;
  Picture.SetPixelFormat(pf24bit);
  Picture.SetSize(2 * w, h);
  // A TColor holds red in its lowest byte while rows store blue first: 0x0000FF gives r = 255,
  // written to p[2]. The flat colour leaves the glyphs' shape to the right half alone.
  const uint8_t r = uint8_t(text.Color & 0xFF), g = uint8_t((text.Color >> 8) & 0xFF),
                b = uint8_t((text.Color >> 16) & 0xFF);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = Picture.ScanLine(y);
    for (int32_t x = 0; x < 2 * w; ++x) {
      uint8_t* p = row + size_t(x) * 3;
      if (x < w) {
        p[0] = b;
        p[1] = g;
        p[2] = r;
      } else {
        p[0] = p[1] = p[2] = 255;
      }
    }
  }
  // Drawn from x = w, the black glyphs give transparency byte 0, which is opaque, and the
  // remaining white gives 255.
  renderer.DrawText(Picture, text.Text, text.FontName, text.Style, 0, w, 0, text.FontHeight, text.CharWidth, text.Angle,
                    0);
  return true;
}

// The format is set to 24 bits first because ImgProc_AlphaFromColorKey asserts it. The canvas's
// colours don't matter: ImgProc_BlendOnto32 replaces the colour of a fully transparent pixel
// instead of mixing with it.
void Layers_TransparentCanvas(TBitmap& Canvas) {
  Canvas.SetPixelFormat(pf24bit);
  Canvas.SetSize(G_Output->Background->Width(), G_Output->Background->Height());
  ImgProc_AlphaFromColorKey(Canvas, ALPHA_TRANSPARENT, 0, 0);
}

void Layers_Compose(TBitmap& Target, TCompositionCanvas Canvas) {
  if (Canvas == TCompositionCanvas::Transparent)
    Layers_TransparentCanvas(Target);
  else
    Target.Assign(*G_Output->Background);
  ComposeImageLayers(Target, 1, G_Output->ImgLayerCount());
  ComposeTextLayers(Target);
}

void Layers_ComposeBelowCurrent(TBitmap& Target) {
  const int32_t current = std::min(G_CurrentProject->CurrentImgLayerIndex, G_Output->ImgLayerCount());
  ComposeImageLayers(Target, 1, current - 1);
}

TBitmap& Layers_Recompose() {
  TKavro_Output& out = *G_Output;
  if (!out.Composition) out.Composition = std::make_unique<TBitmap>();
  if (!out.BelowCache) out.BelowCache = std::make_unique<TBitmap>();
  const int32_t count = out.ImgLayerCount();
  const int32_t current = std::min(G_CurrentProject->CurrentImgLayerIndex, count);
  // The cache ends just below the layer that was current when it was made, so selecting another
  // layer makes it useless even if no pixel changed.
  if (out.BelowCacheLayer != current - 1) out.BelowCacheValid = false;
  if (count == 0 && out.TxtLayerCount() == 0) {
    // Composition has to be emptied here, since Layers_ShownPicture falls back to the background
    // only when it is missing or empty.
    out.Composition->Clear();
    out.BelowCache->Clear();
    out.BelowCacheLayer = 0;
    out.BelowCacheValid = false;
    out.TextCompositeValid = true;
    return *out.Background;
  }
  if (current < 1) {
    // With the background current no tool starts from the cache: a copy of a large picture kept
    // for nothing.
    out.Composition->Assign(*out.Background);
    out.BelowCache->Clear();
    out.BelowCacheLayer = 0;
    out.BelowCacheValid = false;
  } else if (out.BelowCacheValid) {
    out.Composition->Assign(*out.BelowCache);
  } else {
    out.Composition->Assign(*out.Background);
    Layers_ComposeBelowCurrent(*out.Composition);
    // Saved before the current layer and the texts are drawn, so the cache holds just the
    // background and the layers below. With layer 3 current it ends at layer 2, and a change to
    // layer 3 can start from it.
    out.BelowCache->Assign(*out.Composition);
    out.BelowCacheLayer = std::max(0, current - 1);
    out.BelowCacheValid = true;
  }
  ComposeImageLayers(*out.Composition, current, count);
  ComposeTextLayers(*out.Composition);
  out.TextCompositeValid = true;
  return *out.Composition;
}

const TBitmap& Layers_ShownPicture(const TKavro_Output& Output) {
  return Output.Composition && !Output.Composition->Empty() ? *Output.Composition : *Output.Background;
}

// The stack owns both pictures; the window reads them through the current one.
TBitmap& Layers_ShownPicture() { return const_cast<TBitmap&>(Layers_ShownPicture(*G_Output)); }

/*
 * Copies and cuts canvas pictures into the objects container and the system clipboard, pastes
 * objects as layers, and fills rectangles with the current tool. A selection copy reads its bounds
 * from G_ProcessRect and builds a 32-bit picture whose fourth byte runs from 0 (opaque) to 255
 * (transparent). The selection mask uses the same scale, so its values go straight into that byte.
 * The result is stored with its canvas position, and its colours go to the clipboard. A cut then
 * uses the fourth byte to clear the layer. The fills choose their method by G_EditMode.
 */
#include "document/Kavro_Editor_Clipboard.h"

#include <algorithm>
#include <array>
#include <memory>

#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/KavroObject.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "document/Kavro_Textures_Shell.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Clipboard.h"
#include "platform/vcl/Streams.h"
#include "platform/win/Dialogs.h"

namespace {

void ZeroDimensionMessage() {
  MessageDlg(QStringLiteral("One dimension of the selection to be copied is zero"), mtInformation, {mbOK}, 0);
}

// The selection mask's value at a canvas point; unselected (255) outside the mask picture.
Byte MaskValue(const TBitmap* Mask, int32_t x, int32_t y) {
  if (!Mask || x < 0 || y < 0 || x >= Mask->Width() || y >= Mask->Height()) return 255;
  return Mask->ScanLine(y)[x];
}

// Gives the mask only when it is active and has 8 bits per pixel, since MaskValue reads one byte
// per point. The pointer is borrowed from G_Mask; nullptr makes the callers skip masking, so the
// whole rectangle is taken.
const TBitmap* ActiveMask() {
  if (!G_Mask || !G_Mask->Active || !G_Mask->MaskBitmap || G_Mask->MaskBitmap->PixelFormat() != pf8bit) return nullptr;
  return G_Mask->MaskBitmap.get();
}

// The w x h rectangle at (L, T) of Picture as a 24-bit picture; parts off Picture come out white.
void CopyRect24(const TBitmap& Picture, int32_t L, int32_t T, int32_t w, int32_t h, TBitmap& Copy) {
  // Copy is resized before the source rows are read, so Picture and Copy must be different
  // bitmaps. A 32-bit source loses its fourth byte here.
  const TBitmap* source = &Picture;
  TBitmap converted;
  const int32_t sbpp = Picture.BitsPerPixel();
  if (sbpp != 24 && sbpp != 32) {
    // Converted in a private bitmap, so Picture keeps its own depth.
    converted.Assign(Picture);
    converted.SetPixelFormat(pf24bit);
    source = &converted;
  }
  const int32_t bpp = source->BitsPerPixel() / 8;
  Copy.SetPixelFormat(pf24bit);
  Copy.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = Copy.ScanLine(y);
    const int32_t sy = T + y;
    const uint8_t* s = sy >= 0 && sy < source->Height() ? source->ScanLine(sy) : nullptr;
    for (int32_t x = 0; x < w; ++x, d += 3) {
      const int32_t sx = L + x;
      if (s && sx >= 0 && sx < source->Width()) {
        const uint8_t* p = s + size_t(sx) * size_t(bpp);
        d[0] = p[0];
        d[1] = p[1];
        d[2] = p[2];
      } else {
        d[0] = d[1] = d[2] = 255;
      }
    }
  }
}

// A 24-bit copy on the system clipboard.
void CopyToClipboard(const TBitmap& Copy) {
  // The reduction to 24 bits happens on a separate bitmap because the caller's picture needs its
  // fourth byte. Transparency does not reach the clipboard: a masked-out pixel still arrives there
  // with its colour.
  TBitmap colours;
  colours.Assign(Copy);
  colours.SetPixelFormat(pf24bit);
  Clipboard_SetBitmap(colours);
}

// Clears what the copy (placed at canvas point (L, T)) took from image layer i: a layer's fourth
// byte v becomes 255 - c x (255 - v) div 255, the background's channels (v x c + 255 x (255 - c))
// div 255, with c the copy's fourth byte.
void ClearCopiedPixels(int32_t i, const TBitmap& Copy, int32_t L, int32_t T) {
  // Recorded before the picture is loaded and changed, so that the undo record precedes the cut.
  Undo_AddLayerRecord(i);
  TBitmap picture;
  Layers_LoadBitmap(false, i, picture);
  if (i == 0 && picture.PixelFormat() != pf24bit && picture.PixelFormat() != pf32bit) picture.SetPixelFormat(pf24bit);
  const bool layer = i > 0;
  // The fading of a layer works on its fourth byte, which other depths do not have.
  if (layer && picture.PixelFormat() != pf32bit) return;
  const int32_t bpp = picture.BitsPerPixel() / 8;
  // The layer's picture lies at its position on the canvas; the background at 0, 0.
  const int32_t ox = layer ? Layers_ImageToLayerX(L, i) : L;
  const int32_t oy = layer ? Layers_ImageToLayerY(T, i) : T;
  for (int32_t y = 0; y < Copy.Height(); ++y) {
    const int32_t py = oy + y;
    // The copy may reach beyond the picture on any side; such rows and columns are skipped.
    if (py < 0 || py >= picture.Height()) continue;
    const uint8_t* c = Copy.ScanLine(y);
    uint8_t* row = picture.ScanLine(py);
    for (int32_t x = 0; x < Copy.Width(); ++x) {
      const int32_t px = ox + x;
      if (px < 0 || px >= picture.Width()) continue;
      const int32_t a = c[size_t(x) * 4 + 3];
      uint8_t* p = row + size_t(px) * size_t(bpp);
      if (layer) {
        // With v = 55 and c = 128, 128 x 200 div 255 is 100, so the byte becomes 155. A fully
        // copied pixel (c = 0) becomes 255, fully transparent, and an unselected one (c = 255)
        // keeps v.
        p[3] = uint8_t(255 - a * (255 - p[3]) / 255);
      } else {
        // The background has no transparency to raise, so it fades to white instead: a channel of
        // 100 with c = 51 gives (5100 + 52020) div 255 = 224.
        for (int32_t k = 0; k < 3; ++k) p[k] = uint8_t((p[k] * a + 255 * (255 - a)) / 255);
      }
    }
  }
  Layers_StoreBitmap(i, picture, layer);
}

// The kernels of the retouch types 15 (sharpen) to 20 (emboss right), row by row, and divisors.
struct TRetouchKernel {
  std::array<int32_t, 9> Kernel;
  int32_t Divisor;
};
// Indexed by the retouch type minus 15, so the order matters. The nine factors of each kernel add
// up to its divisor, which keeps flat areas unchanged: a flat 100 under the first kernel gives
// (1600 - 800) / 8 = 100.
constexpr std::array<TRetouchKernel, 6> RetouchKernels{{
    {{-1, -1, -1, -1, 16, -1, -1, -1, -1}, 8},
    {{1, 1, 1, 1, 0, 1, 1, 1, 1}, 8},
    {{-1, -1, -1, 0, 1, 0, 1, 1, 1}, 1},
    {{1, 1, 1, 0, 1, 0, -1, -1, -1}, 1},
    {{-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1},
    {{1, 0, -1, 1, 1, -1, 1, 0, -1}, 1},
}};

}  // namespace

void Selection_TransferToObject(const TBitmap& Picture, bool Cut, int32_t ObjectIndex) {
  Selection_UpdateWorkRect(true, true);
  const int32_t L = G_ProcessRect.Left, T = G_ProcessRect.Top;
  // Right and bottom are inclusive, hence the + 1: columns 10 to 19 make a width of 10.
  const int32_t w = G_ProcessRect.Right - L + 1, h = G_ProcessRect.Bottom - T + 1;
  if (w <= 0 || h <= 0) {
    ZeroDimensionMessage();
    return;
  }
  TBitmap copy;
  CopyRect24(Picture, L, T, w, h, copy);
  // The steps below address four bytes per pixel, so the 24-bit copy has to go through this call
  // before the mask is written.
  ImgProc_AlphaFromColorKey(copy, ALPHA_OPAQUE, 0, 0);
  // Unselected pixels become transparent; soft edges stay soft.
  if (const TBitmap* mask = ActiveMask()) {
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* p = copy.ScanLine(y);
      for (int32_t x = 0; x < w; ++x) p[size_t(x) * 4 + 3] = MaskValue(mask, L + x, T + y);
    }
  }
  G_ObjectContainer->SetObjectAt(ObjectIndex, G_CurrentProject->LayerFromCopyName(), &copy, TPoint{L, T});
  // The clearing reads the fourth bytes that the mask loop has just written, so it must follow
  // that loop. It changes the project's current image layer, not the Picture argument.
  if (Cut) ClearCopiedPixels(G_CurrentProject->CurrentImgLayerIndex, copy, L, T);
  CopyToClipboard(copy);
}

void Selection_CopyToObject(const TBitmap& Picture, int32_t ObjectIndex) {
  Selection_TransferToObject(Picture, false, ObjectIndex);
}

void Selection_CutToObject(const TBitmap& Picture, int32_t ObjectIndex) {
  Selection_TransferToObject(Picture, true, ObjectIndex);
}

// Copies the selected part of one image layer, or of the background when LayerIndex is 0 or less.
// For a layer the rectangle is converted to layer coordinates and clipped to the layer's picture,
// then its corner is converted back for the mask and the object's position.
void Selection_CopyCurrentImageLayer(int32_t LayerIndex, int32_t ObjectIndex) {
  Selection_UpdateWorkRect(true, true);
  int32_t L = G_ProcessRect.Left, T = G_ProcessRect.Top, R = G_ProcessRect.Right, B = G_ProcessRect.Bottom;
  const bool layer = LayerIndex > 0;
  if (layer) {
    const TKavro_Output_Img_Layer* l = G_Output->ImgLayer(LayerIndex);
    // Right and bottom are inclusive: the last column and row of the layer are width - 1 and
    // height - 1.
    L = std::max(0, Layers_ImageToLayerX(L, LayerIndex));
    T = std::max(0, Layers_ImageToLayerY(T, LayerIndex));
    R = std::min(l->GetWidth() - 1, Layers_ImageToLayerX(R, LayerIndex));
    B = std::min(l->GetHeight() - 1, Layers_ImageToLayerY(B, LayerIndex));
  }
  const int32_t w = R - L + 1, h = B - T + 1;
  // A selection that misses the layer ends here too: L clipped to 0 with R at -60 gives a width of
  // -59.
  if (w <= 0 || h <= 0) {
    ZeroDimensionMessage();
    return;
  }
  TBitmap copy;
  if (layer) {
    Layers_LoadBitmap(false, LayerIndex, copy);
    // A layer that already has 32 bits keeps its own transparency.
    if (copy.PixelFormat() != pf32bit) ImgProc_AlphaFromColorKey(copy, ALPHA_OPAQUE, 0, 0);
    // Crop is given the column and row after the last ones, while R and B are inclusive: L = 5 and
    // R = 14 pass 15 for a width of 10. The mask loop below relies on the result being w x h.
    G_Pixlib->Crop(copy, L, T, R + 1, B + 1);
  } else {
    CopyRect24(*G_Output->Background, L, T, w, h, copy);
    ImgProc_AlphaFromColorKey(copy, ALPHA_OPAQUE, 0, 0);
  }
  // Back to canvas coordinates: the mask lies there, and the object goes back where it was.
  const int32_t cx = layer ? Layers_LayerToImageX(L, LayerIndex) : L;
  const int32_t cy = layer ? Layers_LayerToImageY(T, LayerIndex) : T;
  if (const TBitmap* mask = ActiveMask()) {
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* p = copy.ScanLine(y);
      for (int32_t x = 0; x < w; ++x) {
        uint8_t& a = p[size_t(x) * 4 + 3];
        // The more transparent value wins, so the mask can hide layer pixels but never make them
        // more opaque: 40 under a mask value of 200 becomes 200, and 200 under 40 stays 200.
        a = std::max(a, MaskValue(mask, cx + x, cy + y));
      }
    }
  }
  G_ObjectContainer->SetObjectAt(ObjectIndex, QStringLiteral("Copied Op"), &copy, TPoint{cx, cy});
  CopyToClipboard(copy);
}

// Takes the whole layer or background, with no regard to the selection, and leaves the system
// clipboard alone.
void Layers_CopyToObjectContainer(int32_t LayerIndex, int32_t ObjectIndex) {
  TBitmap picture;
  if (LayerIndex > 0) {
    const TKavro_Output_Img_Layer* l = G_Output->ImgLayer(LayerIndex);
    Layers_LoadBitmap(true, LayerIndex, picture);
    G_ObjectContainer->SetObjectAt(ObjectIndex, l->Name, &picture, TPoint{l->X, l->Y});
    return;
  }
  // Works on a copy, since the conversions below must not change the output's background.
  picture.Assign(*G_Output->Background);
  if (picture.PixelFormat() != pf24bit) picture.SetPixelFormat(pf24bit);
  ImgProc_AlphaFromColorKey(picture, ALPHA_OPAQUE, 0, 0);
  G_ObjectContainer->SetObjectAt(ObjectIndex, G_CurrentProject->BackgroundLayerName() + QStringLiteral("_Copy"),
                                 &picture, TPoint{0, 0});
}

bool Objects_PasteAsLayer(int32_t ObjectIndex, int32_t& LayerIndex) {
  TKavroObject_Container& objects = *G_ObjectContainer;
  // The staging slot always exists; it counts as empty until a picture was stored in it.
  const TKavroObjectRep_Item* item = ObjectIndex == -1 ? nullptr : objects.ItemAt(ObjectIndex);
  if (objects.IsEmpty(ObjectIndex) || (item && (!item->Stream || item->Stream->Size() == 0))) {
    ShowMessage(QStringLiteral("No Object was found"));
    return false;
  }
  // The current object is lent; any other comes as a new picture of our own.
  const bool shared = ObjectIndex == -1;
  TKavroObject obj;
  if (!objects.GetObject(ObjectIndex, shared, obj)) return false;
  // Frees our own picture on every way out, including an exception. For the current object it
  // stays empty, because that bitmap belongs to the container.
  std::unique_ptr<TBitmap> owned(shared ? nullptr : obj.Bitmap);
  // The layer's own copy and the copy its working file is written from.
  if (obj.Bitmap)
    Editor_RequireRoom(2 * Editor_PictureBytes(obj.Bitmap->Width(), obj.Bitmap->Height(), obj.Bitmap->BitsPerPixel()));
  LayerIndex = Layers_AddImageLayer(obj, false, -1);
  // Zero or a negative index means that no layer was added; the caller's LayerIndex has been
  // overwritten by then.
  if (LayerIndex <= 0) return false;
  Layers_SetCurrentImageLayer(LayerIndex);
  return true;
}

// Bottom comes before Right in the parameters here and in Drawing_FillMaskedPixels, but not in
// Rect or Convolve3x3; swapped arguments would still compile.
void Drawing_FillRect(TBitmap& Bitmap, int32_t Left, int32_t Top, int32_t Bottom, int32_t Right) {
  const TRect rect = Rect(Left, Top, Right, Bottom);
  switch (G_EditMode) {
    case 1: {
      if (!G_TexturesShell) return;
      TBitmap tile;
      Textures_PrepareFillTexture(tile, G_TexturesShell->Inverted, G_TexturesShell->Colored);
      G_Pixlib->BlendTexture(Byte(G_TexturesShell->BlendMode), Bitmap, rect, G_PaintAmount, tile);
      return;
    }
    case 13:
    case 14:
      // Mode 13 spans the gradient over the filled rectangle. Mode 14 spans it over the whole
      // bitmap, so the rectangle shows just its share of it.
      if (G_Gradient)
        G_Gradient->DrawOnBitmap(Bitmap, rect, G_EditMode == 13 ? rect : Rect(0, 0, Bitmap.Width(), Bitmap.Height()),
                                 0, 1);
      return;
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20: {
      // Mode 15 picks entry 0 and mode 20 entry 5; a new case needs an entry in the table as well.
      const TRetouchKernel& k = RetouchKernels[size_t(G_EditMode - 15)];
      G_Pixlib->Convolve3x3(Bitmap, Left, Top, Right, Bottom, k.Kernel, k.Divisor, 0);
      return;
    }
    default:
      Drawing_FillMaskedPixels(Bitmap, Left, Top, false, Bottom, Right);
  }
}

// Applies the current tool to each pixel of the rectangle, clipped to the bitmap, with Right and
// Bottom exclusive. With UseCells, only points whose work mask cell is not zero are changed.
void Drawing_FillMaskedPixels(TBitmap& Bitmap, int32_t Left, int32_t Top, bool UseCells, int32_t Bottom,
                              int32_t Right) {
  // The loop steps three bytes per pixel, so other depths are left unchanged.
  if (Bitmap.PixelFormat() != pf24bit) return;
  const TMaskArray& cells = G_WorkMask.WorkCells;
  const int32_t ox = G_WorkMask.OriginX, oy = G_WorkMask.OriginY;
  const int32_t x1 = std::max(0, Left), y1 = std::max(0, Top);
  const int32_t x2 = std::min(Bitmap.Width(), Right), y2 = std::min(Bitmap.Height(), Bottom);
  for (int32_t y = y1; y < y2; ++y) {
    uint8_t* p = Bitmap.ScanLine(y) + size_t(x1) * 3;
    // The pointer advances in the loop header, so that it also moves past points skipped by
    // continue.
    for (int32_t x = x1; x < x2; ++x, p += 3) {
      if (UseCells) {
        // A point beyond the cells was not marked.
        const int32_t cx = x - ox, cy = y - oy;
        // Cells are indexed column first and relative to the mask's origin: with OriginX = 100,
        // canvas column 105 is cells[5]. Each column's length is checked separately, after the
        // column index is known to be valid.
        if (cx < 0 || cy < 0 || size_t(cx) >= cells.size() || size_t(cy) >= cells[size_t(cx)].size() ||
            cells[size_t(cx)][size_t(cy)] == 0)
          continue;
      }
      int32_t r, g, b;
      Editor_ApplyToolToPixel(r, g, b, -1, -1, -1, p[0], p[1], p[2], G_PaintAmount, Byte(G_EditMode));
      // Pixels lie in memory as blue, green, red, while the tool returns red first. Without the
      // clamp a result of 270 would wrap round to 14.
      p[0] = uint8_t(std::clamp(b, 0, 255));
      p[1] = uint8_t(std::clamp(g, 0, 255));
      p[2] = uint8_t(std::clamp(r, 0, 255));
    }
  }
}

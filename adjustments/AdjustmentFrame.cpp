/*
 * Works out where an adjustment lands and how strongly, and writes the accepted result into the
 * project. AdjustmentFrame_TargetRect yields the target that AdjustmentFrame_RenderRect, through
 * ComputePreviewRects, turns into a rectangle on the processed bitmap. ApplyLimitingChain then
 * weighs the processed pixels in that rectangle against the untouched piece, using the context
 * from AdjustmentFrame_LimitContext. The helpers that read the project share G_Mask, G_WorkArea
 * and G_ProcessRect, and G_ProcessRect is read just after Selection_UpdateWorkRect.
 * AdjustmentFrame_StoreResult checks memory, records undo and only then writes.
 */
#include "adjustments/AdjustmentFrame.h"

#include <algorithm>
#include <cmath>

#include <QtGui/QImage>

#include "KG_Lib/BEMask.h"
#include "KG_Lib/Mypix.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

TColor ColorMaskChoiceColor(int32_t Choice, TColor Current) {
  switch (Choice) {
    case 1: return RGB(255, 0, 0);
    case 2: return RGB(0, 255, 0);
    case 3: return RGB(0, 0, 255);
    case 4: return RGB(0, 255, 255);
    case 5: return RGB(255, 0, 255);
    case 6: return RGB(255, 255, 0);
    default: return Current;
  }
}

bool LimitingChainActs(const TLimitSettings& s, bool Selected) {
  return s.ColorMask != 0 || s.Method != 0 || s.Channels != 0 || Selected;
}

void ApplyLimitingChain(const TLimitSettings& s, const TLimitContext& c, TBitmap& P, const TBitmap& O,
                        const TRect& Rect) {
  if (Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top) return;
  const bool selected = c.Selection && c.Selection->Active;
  if (!LimitingChainActs(s, selected)) return;
  Tmypix& pix = *G_Pixlib;
  // 1. Colour mask: the untouched piece merged back in proportion to each pixel's unlikeness.
  if (s.ColorMask != 0) {
    TBitmap piece;
    piece.Assign(O);
    TBEMask mask;
    const float tolerance = s.Selectivity / 100.0f;
    mask.LoadFromColorRange(&piece, s.SelectivityColor, tolerance, tolerance, 0, !s.ExcludeColor, 0);
    // The mask was built from the piece, whose origin is (0, 0), so it has to be moved to Rect's
    // corner to line up with P.
    mask.SetLeft(Rect.Left);
    mask.SetTop(Rect.Top);
    mask.ApplyThroughMask(&P, &piece, 255, 0, 1, 0);
  }
  // With only a colour mask set the work is done, and the full copy R is spared.
  if (s.Method == 0 && s.Channels == 0 && !selected) return;
  // 2. R: the unprocessed picture.
  TBitmap R;
  // R starts as a copy of the whole of P so that both share size and coordinates. Only Rect is
  // then overwritten with the untouched piece, and the later steps can use the same x and y in
  // both.
  R.Assign(P);
  {
    TBitmap piece;
    piece.Assign(O);
    pix.CopyRectPixels(piece, R, TRect{Rect.Left, Rect.Top, Rect.Left + O.Width(), Rect.Top + O.Height()},
                       TRect{0, 0, O.Width(), O.Height()});
  }
  // 3. Applying method.
  if (s.Method == 1 || s.Method == 2)
    pix.BlendBitmaps(R, P, 100 - s.Percent, s.Method == 1 ? 0 : -1, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
  else if (s.Method >= 3 && s.Method <= 12)
    pix.ApplyDirectional(0, R, P, 1 - s.Percent / 100.0, Rect, c.Reference, s.Method - 3);
  // 4. Channel limiter: the channels not named come back from R.
  if (s.Channels > 0 && s.Channels <= 6) {
    // Indexed by Channels; entry 0 is never reached. Channels 4 ("R,G") reads false, false, true:
    // red and green keep the effect and blue is restored.
    static const bool keepR[7] = {false, false, true, true, false, false, true};
    static const bool keepG[7] = {false, true, false, true, false, true, false};
    static const bool keepB[7] = {false, true, true, false, true, false, false};
    pix.CopyChannels(P, R, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, keepR[s.Channels], keepG[s.Channels],
                     keepB[s.Channels]);
  }
  // 5. Selection: unselected cells undo the effect, the mask's grey level weighs the rest.
  if (selected && c.Selection->MaskBitmap) {
    const TKavroMask& m = *c.Selection;
    const TBitmap& grey = *m.MaskBitmap;
    const int32_t gw = grey.Width(), gh = grey.Height();
    const int32_t gbpp = std::max(1, grey.BitsPerPixel() / 8);
    // Cells is indexed by column first, then row. The columns may differ in length, so the row is
    // checked against its own column below.
    const int32_t cols = int32_t(m.Cells.size());
    for (int32_t y = std::max(0, Rect.Top); y < std::min(Rect.Bottom, P.Height()); ++y) {
      uint8_t* p = P.ScanLine(y);
      const uint8_t* r = R.ScanLine(y);
      // Back from render to picture coordinates: at Zoom 0.5 and LayerTop 10, row 40 is picture
      // row 40 / 0.5 + 10 = 90. Zoom must not be zero. Rows outside the grey picture keep the
      // processed pixels.
      const int32_t iy = int32_t(Round(y / double(c.Zoom) + c.LayerTop));
      if (iy < 0 || iy >= gh) continue;
      const uint8_t* g = grey.ScanLine(iy);
      for (int32_t x = std::max(0, Rect.Left); x < std::min(Rect.Right, P.Width()); ++x) {
        const int32_t ix = int32_t(Round(x / double(c.Zoom) + c.LayerLeft));
        if (ix < 0 || ix >= gw) continue;
        // Three bytes a pixel: P and R have to be 24-bit.
        uint8_t* px = p + size_t(x) * 3;
        const uint8_t* rx = r + size_t(x) * 3;
        const bool cell = ix < cols && iy < int32_t(m.Cells[size_t(ix)].size()) && m.Cells[size_t(ix)][size_t(iy)] != 0;
        if (!cell) {
          px[0] = rx[0];
          px[1] = rx[1];
          px[2] = rx[2];
          continue;
        }
        // Level 0 keeps the processed value and 255 brings back R in full. With px 100, rx 200 and
        // level 51 the result is 100 * 51 / 255 + 100 = 120.
        const int32_t level = g[size_t(ix) * size_t(gbpp)];
        for (int k = 0; k < 3; ++k)
          px[k] = uint8_t(std::clamp<int64_t>(Round(double(rx[k] - px[k]) * level / 255.0 + px[k]), 0, 255));
      }
    }
  }
}

// Trims in layer coordinates first, scales last. A selection from 100 to 299 on a layer at 50
// becomes 50..250; at zoom 0.5 with ScrollX 40 and BoxWidth 60 it shrinks to 80..200, which gives
// 40..100 on the bitmap, if no other bound is tighter.
TRect ComputePreviewRects(const TPreviewRectInput& in) {
  TRect t = in.Target;
  if (in.Selected) {
    // Inclusive edges become exclusive: 10..19 is ten pixels and must end at 20.
    ++t.Right;
    ++t.Bottom;
  }
  int32_t left = t.Left - in.LayerLeft, top = t.Top - in.LayerTop;
  int32_t right = t.Right - in.LayerLeft, bottom = t.Bottom - in.LayerTop;
  left = std::max(left, in.WorkArea.Left - in.LayerLeft);
  top = std::max(top, in.WorkArea.Top - in.LayerTop);
  right = std::min(right, in.WorkArea.Right - in.LayerLeft);
  bottom = std::min(bottom, in.WorkArea.Bottom - in.LayerTop);
  const float z = in.Zoom;
  if (in.ForScreen && z > 0) {
    left = std::max(left, int32_t(Round(in.ScrollX / double(z))));
    top = std::max(top, int32_t(Round(in.ScrollY / double(z))));
    // Measured from the left edge as already trimmed, so left must be settled first; at most one
    // box width is rendered.
    right = std::min(left + int32_t(Round(in.BoxWidth / double(z))), right);
    bottom = std::min(top + int32_t(Round(in.BoxHeight / double(z))), bottom);
  }
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, in.LayerWidth);
  bottom = std::min(bottom, in.LayerHeight);
  const double zz = in.ForScreen ? z : 1.0;
  TRect r{int32_t(Round(left * zz)), int32_t(Round(top * zz)), int32_t(Round(right * zz)),
          int32_t(Round(bottom * zz))};
  // Rounding can pass the bitmap's edge: a layer width of 3 at 0.5 gives 1.5, which rounds to 2.
  r.Right = std::min(r.Right, in.BitmapWidth);
  r.Bottom = std::min(r.Bottom, in.BitmapHeight);
  // A target wholly outside the bounds ends as an empty rectangle instead of an inverted one.
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

// Nothing is clipped here: the caller must keep the part inside Shown, and inside Alpha when it is
// given.
QImage AdjustmentFrame_ScreenImage(const TBitmap& Shown, const TBitmap* Alpha, int32_t x0, int32_t y0, int32_t w,
                                   int32_t h, int32_t cell) {
  QImage image(w, h, QImage::Format_RGB32);
  cell = std::max(1, cell);
  const int32_t abpp = Alpha ? std::max(1, Alpha->BitsPerPixel() / 8) : 1;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* p = Shown.ScanLine(y0 + y) + size_t(x0) * 3;
    const uint8_t* a = Alpha ? Alpha->ScanLine(y0 + y) + size_t(x0) * size_t(abpp) : nullptr;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int32_t x = 0; x < w; ++x, p += 3) {
      int r = p[2], g = p[1], b = p[0];
      if (a) {
        const int t = a[size_t(x) * size_t(abpp)];
        // Squares are counted from the picture's origin, not the part's, so the board stays fixed
        // to the picture when another part is shown.
        const int board = (((x + x0) / cell + (y + y0) / cell) & 1) ? 128 : 255;
        // With r 200, t 51 and a light square: (200 * 204 + 255 * 51) / 255 = 211.
        r = (r * (255 - t) + board * t) / 255;
        g = (g * (255 - t) + board * t) / 255;
        b = (b * (255 - t) + board * t) / 255;
      }
      out[x] = qRgb(r, g, b);
    }
  }
  return image;
}

void AdjustmentFrame_RequireRoomToStore(int32_t Index, const TBitmap& Result) {
  // The undo step's copy of what is there now, and the composition (background) or the layer's
  // own copy and the copy its working file is written from (layer).
  const int64_t now =
      Index <= 0
          ? Editor_PictureBytes(G_Output->Background->Width(), G_Output->Background->Height(), 24)
          : Editor_PictureBytes(G_Output->ImgLayer(Index)->GetWidth(), G_Output->ImgLayer(Index)->GetHeight(), 32);
  const int64_t after = Editor_PictureBytes(Result.Width(), Result.Height(), Index <= 0 ? 24 : 32);
  Editor_RequireRoom(now + (Index <= 0 ? 1 : 2) * after);
}

void AdjustmentFrame_StoreResult(TBitmap& result) {
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  // The room is had before the step is taken: a refusal leaves the project as it was.
  AdjustmentFrame_RequireRoomToStore(index, result);
  Undo_AddLayerRecord(std::max(0, index));
  if (index <= 0) {
    // Swap hands over the whole bitmap, so the format is matched first. Afterwards result holds
    // the former background.
    result.SetPixelFormat(G_Output->Background->PixelFormat());
    // Taken over, not copied.
    G_Output->Background->Swap(result);
  } else {
    // The double-width form: colours left, alpha as grey right; only the colours change.
    TBitmap layer;
    Layers_LoadBitmap(true, index, layer);
    // The copy covers result's own size from the top left. Result must be no wider than the
    // layer's colour half, or it would run into the alpha.
    G_Pixlib->CopyRectPixels(result, layer, TRect{0, 0, result.Width(), result.Height()},
                             TRect{0, 0, result.Width(), result.Height()});
    Layers_StoreBitmap(index, layer, true);
  }
}

void AdjustmentFrame_TargetRect(TRect& Target, bool& Selected) {
  Selected = G_Mask && G_Mask->Active;
  Selection_UpdateWorkRect(true, Selected);
  // Right and Bottom are the inclusive edges, EndX and EndY the exclusive ones, so the caller
  // needs Selected to read Target correctly.
  Target = Selected ? TRect{G_ProcessRect.Left, G_ProcessRect.Top, G_ProcessRect.Right, G_ProcessRect.Bottom}
                    : TRect{G_ProcessRect.Left, G_ProcessRect.Top, G_ProcessRect.EndX, G_ProcessRect.EndY};
}

TLimitContext AdjustmentFrame_LimitContext(float Zoom, int32_t LayerLeft, int32_t LayerTop) {
  const bool selected = G_Mask && G_Mask->Active;
  Selection_UpdateWorkRect(true, selected);
  // The inverse of the mapping in ApplyLimitingChain: picture row 90 with origin 10 at 0.5 gives
  // 40.
  auto px = [Zoom](int32_t v, int32_t origin) { return int32_t(Round((v - origin) * double(Zoom))); };
  TLimitContext c;
  c.Zoom = Zoom;
  c.LayerLeft = LayerLeft;
  c.LayerTop = LayerTop;
  // Borrowed, not owned: the context must not outlive the mask in G_Mask.
  c.Selection = selected ? G_Mask.get() : nullptr;
  c.Reference = TRect{px(G_ProcessRect.Left, LayerLeft), px(G_ProcessRect.Top, LayerTop),
                      px(G_ProcessRect.EndX, LayerLeft), px(G_ProcessRect.EndY, LayerTop)};
  return c;
}

TRect AdjustmentFrame_RenderRect(const TRect& Target, int32_t LayerLeft, int32_t LayerTop, TSize LayerSize, float Zoom,
                                 bool ForScreen, TPoint Scroll, TSize Box, const TBitmap& B) {
  TPreviewRectInput in;
  in.Target = Target;
  // Read anew from G_Mask, so Target must have been taken under the same selection state, or its
  // edges are off by one.
  in.Selected = G_Mask && G_Mask->Active;
  in.WorkArea = TRect{G_WorkArea.WorkArea_Left, G_WorkArea.WorkArea_Top, G_WorkArea.WorkArea_Right,
                      G_WorkArea.WorkArea_Bottom};
  in.LayerLeft = LayerLeft;
  in.LayerTop = LayerTop;
  in.LayerWidth = LayerSize.cx;
  in.LayerHeight = LayerSize.cy;
  in.Zoom = Zoom;
  in.ForScreen = ForScreen;
  in.ScrollX = Scroll.X;
  in.ScrollY = Scroll.Y;
  in.BoxWidth = Box.cx;
  in.BoxHeight = Box.cy;
  in.BitmapWidth = B.Width();
  in.BitmapHeight = B.Height();
  return ComputePreviewRects(in);
}

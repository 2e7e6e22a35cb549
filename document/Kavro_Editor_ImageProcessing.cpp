/*
 * Converts pictures between formats, fills their fourth bytes and blends one picture onto another.
 * That fourth byte is a transparency, not the usual alpha: 0 is opaque and 255 lets the target
 * through. Pictures travel either as 32-bit pixels or in a double-width 24-bit form, and the first
 * two conversions lead from one to the other. The blends clip the layer to the target, turn its
 * transparency into a percentage of the target to keep, and leave the colour mixing to one shared
 * Tmypix.
 */
#include "document/Kavro_Editor_ImageProcessing.h"

#include <cmath>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Mypix.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Bitmap32.h"
#include "platform/vcl/SysUtils.h"

namespace {

// The pixel blender; its tables are shared by the whole process and built once.
const Tmypix& Pixlib() {
  // Built on first use and kept until the program ends, so the blend loops can hold a reference to
  // it.
  static const Tmypix pixlib(true);
  return pixlib;
}

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundInt(double v) { return int32_t(std::nearbyint(v)); }

// Any format but 32-bit counts as 3 bytes, so callers check IsColourFormat first.
int32_t BytesPerPixel(const TBitmap& b) { return b.PixelFormat() == pf32bit ? 4 : 3; }

bool IsColourFormat(const TBitmap& b) { return b.PixelFormat() == pf24bit || b.PixelFormat() == pf32bit; }

// Layer pixels whose target lies inside Target and the inclusive Clip.
struct TOverlap {
  int32_t X0, Y0, X1, Y1;  // target coordinates, inclusive
  // Both ends belong to the overlap, so X1 equal to X0 is still one column.
  bool Empty() const { return X1 < X0 || Y1 < Y0; }
};

// The largest of the starts and the smallest of the ends bound the overlap. With a target 100
// wide, a clip of 10..60 and a layer 30 wide at x = -5, columns 10..24 remain, read from layer
// columns 15..29.
TOverlap LayerOverlap(const TBitmap& target, const TBitmap& layer, const TInclusiveRect& clip, int32_t x, int32_t y) {
  TOverlap o;
  o.X0 = std::max({0, clip.Left, x});
  o.Y0 = std::max({0, clip.Top, y});
  o.X1 = std::min({target.Width() - 1, clip.Right, x + layer.Width() - 1});
  o.Y1 = std::min({target.Height() - 1, clip.Bottom, y + layer.Height() - 1});
  return o;
}

}  // namespace

// ---- Conversions ----

void ImgProc_AlphaFromRightHalf(TBitmap& Bitmap) {
  // Other formats are left as they are, so a picture that is already 32-bit passes through
  // unchanged. An odd width loses its last column: 7 gives w = 3.
  if (Bitmap.PixelFormat() != pf24bit) return;
  const int32_t w = Bitmap.Width() / 2, h = Bitmap.Height();
  TBitmap result(w, h, pf32bit);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = Bitmap.ScanLine(y);
    uint8_t* d = result.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      d[x * 4] = s[x * 3];
      d[x * 4 + 1] = s[x * 3 + 1];
      d[x * 4 + 2] = s[x * 3 + 2];
      // The blue byte stands for the grey value of the right half. In a picture 200 wide, pixel 10
      // takes its transparency from column 110.
      d[x * 4 + 3] = s[(x + w) * 3];
    }
  }
  Bitmap.Assign(result);
}

void ImgProc_AlphaToRightHalf(TBitmap& Bitmap) {
  if (Bitmap.PixelFormat() != pf32bit) return;
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  TBitmap result(w * 2, h, pf24bit);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = Bitmap.ScanLine(y);
    uint8_t* d = result.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      d[x * 3] = s[x * 4];
      d[x * 3 + 1] = s[x * 4 + 1];
      d[x * 3 + 2] = s[x * 4 + 2];
      uint8_t* a = d + (x + w) * 3;
      // Written to all three channels, so the half shows as grey and ImgProc_AlphaFromRightHalf
      // gets the same byte back from the blue one.
      a[0] = a[1] = a[2] = s[x * 4 + 3];
    }
  }
  Bitmap.Assign(result);
}

void ImgProc_AlphaFromColorKey(TBitmap& Bitmap, Byte Value, int32_t Mode, TColor KeyColor) {
  KG_ASSERT(Bitmap.PixelFormat() == pf24bit, "Assertion failure");
  Bitmap.SetPixelFormat(pf32bit);
  const Byte kr = GetRValue(KeyColor), kg = GetGValue(KeyColor), kb = GetBValue(KeyColor);
  for (int32_t y = 0; y < Bitmap.Height(); ++y) {
    uint8_t* p = Bitmap.ScanLine(y);
    for (int32_t x = 0; x < Bitmap.Width(); ++x, p += 4) {
      // Only Mode 1 looks at the key, and the match must be exact in all three channels. In any
      // other mode every pixel gets Value.
      const bool key = Mode == 1 && p[0] == kb && p[1] == kg && p[2] == kr;
      p[3] = key ? ALPHA_TRANSPARENT : Value;
    }
  }
}

namespace {

void AssertMaskFormats(const TBitmap& bitmap, const TBitmap& mask) {
  KG_ASSERT(bitmap.PixelFormat() == pf24bit, "Assertion failure");
  KG_ASSERT(mask.PixelFormat() == pf8bit || mask.PixelFormat() == pf24bit, "Assertion failure");
}

// The mask value at (x, y): the byte of an 8-bit mask, the blue byte of a 24-bit one.
Byte MaskValue(const TBitmap& mask, const uint8_t* row, int32_t x, int32_t invert) {
  // The byte of an 8-bit mask is used directly, without looking it up in the palette, so it is
  // right where index and grey level agree, as ImgProc_SetGreyPalette arranges.
  const Byte v = mask.PixelFormat() == pf8bit ? row[x] : row[x * 3];
  // Inverting turns 200 into 55; any nonzero Invert does it.
  return invert != 0 ? Byte(255 - v) : v;
}

}  // namespace

void ImgProc_AlphaFromMask(TBitmap& Bitmap, const TBitmap& Mask, int32_t Invert) {
  // Checked before the conversion below, after which Bitmap would no longer be 24-bit.
  AssertMaskFormats(Bitmap, Mask);
  KG_ASSERT(Bitmap.Width() == Mask.Width() && Bitmap.Height() == Mask.Height(), "Assertion failure");
  Bitmap.SetPixelFormat(pf32bit);
  for (int32_t y = 0; y < Bitmap.Height(); ++y) {
    uint8_t* p = Bitmap.ScanLine(y);
    const uint8_t* m = Mask.ScanLine(y);
    for (int32_t x = 0; x < Bitmap.Width(); ++x) p[x * 4 + 3] = MaskValue(Mask, m, x, Invert);
  }
}

void ImgProc_AlphaFromMaskAt(TBitmap& Bitmap, const TBitmap& Mask, int32_t X, int32_t Invert, int32_t Y) {
  AssertMaskFormats(Bitmap, Mask);
  Bitmap.SetPixelFormat(pf32bit);
  for (int32_t y = 0; y < Bitmap.Height(); ++y) {
    uint8_t* p = Bitmap.ScanLine(y);
    // X and Y place the mask's top left corner on the bitmap. With X = 10, bitmap column 25 reads
    // mask column 15, and columns 0..9 lie outside. Pixels outside the mask become transparent
    // whatever Invert says.
    const int32_t my = y - Y;
    const uint8_t* m = my >= 0 && my < Mask.Height() ? Mask.ScanLine(my) : nullptr;
    for (int32_t x = 0; x < Bitmap.Width(); ++x) {
      const int32_t mx = x - X;
      p[x * 4 + 3] = m && mx >= 0 && mx < Mask.Width() ? MaskValue(Mask, m, mx, Invert) : ALPHA_TRANSPARENT;
    }
  }
}

void ImgProc_SetGreyPalette(TBitmap& Bitmap) {
  TPalette pal(256);
  // Entry i is the grey i, so a pixel byte can be read and written as a brightness.
  for (int i = 0; i < 256; ++i) pal[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
  Bitmap.SetPalette(pal);
}

void ImgProc_ToGrey8(TBitmap& Bitmap) {
  KG_ASSERT(Bitmap.PixelFormat() == pf24bit, "Assertion failure");
  TBitmap grey;
  grey.SetPixelFormat(pf8bit);
  ImgProc_SetGreyPalette(grey);
  grey.SetSize(Bitmap.Width(), Bitmap.Height());
  for (int32_t y = 0; y < Bitmap.Height(); ++y) {
    const uint8_t* s = Bitmap.ScanLine(y);
    uint8_t* d = grey.ScanLine(y);
    // The plain mean of the three channels, without weights and rounded down: 10, 20 and 31 give
    // 20.
    for (int32_t x = 0; x < Bitmap.Width(); ++x, s += 3) d[x] = Byte((s[0] + s[1] + s[2]) / 3);
  }
  Bitmap.Assign(grey);
}

void ImgProc_InitGrey8(TBitmap& Bitmap, int32_t Width, int32_t Height) {
  // The old picture is dropped first, so its pixels are not carried into the new format.
  Bitmap.Clear();
  Bitmap.SetPixelFormat(pf8bit);
  ImgProc_SetGreyPalette(Bitmap);
  Bitmap.Canvas().Brush.Style = bsSolid;
  Bitmap.Canvas().Brush.Color = clWhite;
  Bitmap.SetSize(Width, Height);
}

void ImgProc_Invert(TBitmap& Bitmap) {
  Tbitmapeditor editor;
  editor.Invert(&Bitmap, BE_WholeRect(Bitmap));
}

void ImgProc_BitmapTo32(const TBitmap& Bitmap, TBitmap32& Bitmap32) {
  KG_ASSERT(Bitmap.PixelFormat() == pf32bit, "Assertion failure");
  Bitmap32.SetSize(Bitmap.Width(), Bitmap.Height());
  // Copied row by row through ScanLine, so the two pictures need not lay out their rows in memory
  // alike. The fourth byte is carried over without inversion.
  for (int32_t y = 0; y < Bitmap.Height(); ++y)
    std::copy_n(Bitmap.ScanLine(y), size_t(Bitmap.Width()) * 4, Bitmap32.ScanLine(y));
}

void ImgProc_32ToBitmap(const TBitmap32& Bitmap32, TBitmap& Bitmap) {
  // The caller sets the 32-bit format beforehand; only the size is taken over here.
  KG_ASSERT(Bitmap.PixelFormat() == pf32bit, "Assertion failure");
  Bitmap.SetSize(Bitmap32.Width(), Bitmap32.Height());
  for (int32_t y = 0; y < Bitmap32.Height(); ++y)
    std::copy_n(Bitmap32.ScanLine(y), size_t(Bitmap32.Width()) * 4, Bitmap.ScanLine(y));
}

// Switches between a transparency, where 255 is clear, and an alpha, where 255 is solid. A second
// call restores the first state.
void ImgProc_InvertAlpha32(TBitmap32& Bitmap32) {
  for (int32_t y = 0; y < Bitmap32.Height(); ++y) {
    uint8_t* p = Bitmap32.ScanLine(y);
    for (int32_t x = 0; x < Bitmap32.Width(); ++x) p[x * 4 + 3] = uint8_t(255 - p[x * 4 + 3]);
  }
}

// ---- Blending onto pictures ----

void ImgProc_BlendOnto24(TBitmap& Target, const TBitmap& Layer, const TInclusiveRect& Clip, bool UseLayerLook,
                         int32_t BlendMode, int32_t Y, int32_t X, int32_t Transparency) {
  // Pictures in other formats are skipped silently. A 32-bit target is accepted, but only its
  // three colour bytes change.
  if (!IsColourFormat(Target) || !IsColourFormat(Layer)) return;
  const TOverlap o = LayerOverlap(Target, Layer, Clip, X, Y);
  if (o.Empty()) return;
  const int32_t tb = BytesPerPixel(Target), lb = BytesPerPixel(Layer);
  const Tmypix& pixlib = Pixlib();
  for (int32_t ty = o.Y0; ty <= o.Y1; ++ty) {
    uint8_t* t = Target.ScanLine(ty) + o.X0 * tb;
    const uint8_t* l = Layer.ScanLine(ty - Y) + (o.X0 - X) * lb;
    for (int32_t tx = o.X0; tx <= o.X1; ++tx, t += tb, l += lb) {
      // A 24-bit layer has no fourth byte and counts as opaque throughout.
      const int32_t a = lb == 4 ? l[3] : ALPHA_OPAQUE;
      if (a == ALPHA_TRANSPARENT) continue;
      // Without the layer's look, a partly transparent pixel is copied at full strength, so only
      // the fully transparent ones skipped above spare the target.
      if (!UseLayerLook) {
        t[0] = l[0];
        t[1] = l[1];
        t[2] = l[2];
        continue;
      }
      // The percentage of the target to keep. With Transparency 40 and a = 128 it is 40 +
      // round(0.502 * 60) = 70; a = 0 gives just the 40, and a = 255 would give 100.
      const int32_t keep = Transparency + RoundInt(a / 255.0 * (100 - Transparency));
      int32_t r, g, b;
      pixlib.BlendPixel(Byte(BlendMode), keep, l[2], l[1], l[0], t[2], t[1], t[0], r, g, b);
      t[0] = Byte(b);
      t[1] = Byte(g);
      t[2] = Byte(r);
    }
  }
}

void ImgProc_BlendLayerOnto24(TBitmap& Target, const TBitmap& Layer, int32_t LayerIndex, bool UseLayerLook,
                              const TInclusiveRect& Clip) {
  // Position, blend mode and transparency come from the layer at LayerIndex, which must exist,
  // while the pixels come from Layer, which may be a picture loaded only for this call.
  const TKavro_Output_Img_Layer* l = G_Output->ImgLayer(LayerIndex);
  ImgProc_BlendOnto24(Target, Layer, Clip, UseLayerLook, l->BlendMode, l->Y, l->X, l->Transparency);
}

void ImgProc_DrawOpaque(TBitmap& Target, const TBitmap& Layer, const TInclusiveRect& Clip, int32_t, int32_t Y,
                        int32_t X) {
  // Unlike ImgProc_BlendOnto24 this copies the colour of each overlapping pixel, even where the
  // layer's fourth byte says transparent.
  if (!IsColourFormat(Target) || !IsColourFormat(Layer)) return;
  const TOverlap o = LayerOverlap(Target, Layer, Clip, X, Y);
  if (o.Empty()) return;
  const int32_t tb = BytesPerPixel(Target), lb = BytesPerPixel(Layer);
  for (int32_t ty = o.Y0; ty <= o.Y1; ++ty) {
    uint8_t* t = Target.ScanLine(ty) + o.X0 * tb;
    const uint8_t* l = Layer.ScanLine(ty - Y) + (o.X0 - X) * lb;
    for (int32_t tx = o.X0; tx <= o.X1; ++tx, t += tb, l += lb) {
      t[0] = l[0];
      t[1] = l[1];
      t[2] = l[2];
    }
  }
}

void ImgProc_DrawLayerOpaque(TBitmap& Target, const TBitmap& Layer, int32_t LayerIndex, int32_t Unused,
                             const TInclusiveRect& Clip) {
  const TKavro_Output_Img_Layer* l = G_Output->ImgLayer(LayerIndex);
  ImgProc_DrawOpaque(Target, Layer, Clip, Unused, l->Y, l->X);
}

void ImgProc_BlendOnto32(TBitmap& Target, const TBitmap& Source, int32_t X, int32_t BlendMode, int32_t Opacity,
                         int32_t SourceTop, int32_t SourceLeft, int32_t Y) {
  // Both pictures must be 32-bit, otherwise nothing is drawn.
  if (Target.PixelFormat() != pf32bit || Source.PixelFormat() != pf32bit) return;
  const double keepAll = (100 - Opacity) / 100.0;
  const Tmypix& pixlib = Pixlib();
  // SourceTop and SourceLeft leave out rows and columns without moving the rest: with X = 10 and
  // SourceLeft = 5, the first column drawn lands at 15.
  for (int32_t sy = std::max(0, SourceTop); sy < Source.Height(); ++sy) {
    const int32_t ty = Y + sy;
    if (ty < 0 || ty >= Target.Height()) continue;
    const uint8_t* srow = Source.ScanLine(sy);
    uint8_t* trow = Target.ScanLine(ty);
    for (int32_t sx = std::max(0, SourceLeft); sx < Source.Width(); ++sx) {
      const int32_t tx = X + sx;
      if (tx < 0 || tx >= Target.Width()) continue;
      const uint8_t* s = srow + sx * 4;
      uint8_t* t = trow + tx * 4;
      const int32_t a = s[3], b = t[3];
      const int32_t own = RoundInt(a / 2.55);
      // The target's share in percent, as in ImgProc_BlendOnto24. Opacity 60 and a = 128 give own
      // = 50 and keep = 40 + 0.6 * 50 = 70.
      const int32_t keep = RoundInt(keepAll * 100 + (1 - keepAll) * own);
      // An empty target pixel has no colour to mix, so the source's is taken whole. With the same
      // numbers its transparency becomes 0.4 * 255 + 0.6 * 128, rounded to 179. Over a target with
      // b = 100 it becomes (100 * 70 + 30 * 128) / 100 = 108, and an opaque target stays opaque.
      if (b == ALPHA_TRANSPARENT) {
        t[0] = s[0];
        t[1] = s[1];
        t[2] = s[2];
      } else {
        int32_t r, g, bl;
        pixlib.BlendPixel(Byte(BlendMode), keep, s[2], s[1], s[0], t[2], t[1], t[0], r, g, bl);
        t[0] = Byte(bl);
        t[1] = Byte(g);
        t[2] = Byte(r);
      }
      // Onto nothing the source's own transparency, lowered by the opacity, is what remains; the
      // mixing formula would count the empty canvas once more and square the coverage.
      if (b == ALPHA_TRANSPARENT)
        t[3] = Byte(RoundInt(keepAll * 255 + (1 - keepAll) * a));
      else if (b != ALPHA_OPAQUE)
        t[3] = Byte((b * keep + (100 - keep) * a) / 100);
    }
  }
}

void ImgProc_MixByWeight(Byte& R, Byte& G, Byte& B, Byte TargetB, Byte TargetG, Byte TargetR, Byte SourceB,
                         Byte SourceG, Byte SourceR, int32_t W) {
  // W is the target's weight and must lie in 0..255: 0 gives the source, 255 the target. Source
  // 100 and target 200 with W = 51 give (20400 + 10200) / 255 = 120. The results are listed red
  // first, the inputs blue first.
  R = Byte((SourceR * (255 - W) + TargetR * W) / 255);
  G = Byte((SourceG * (255 - W) + TargetG * W) / 255);
  B = Byte((SourceB * (255 - W) + TargetB * W) / 255);
}

// The same weighting for the fourth byte, so with the same W colour and transparency shift
// together.
Byte ImgProc_MixAlpha(int32_t W, Byte SourceA, Byte TargetA) { return Byte((SourceA * (255 - W) + TargetA * W) / 255); }

// ---- Sizes ----

void ImgProc_Crop(TBitmap& Bitmap, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  // Right and Bottom are exclusive, so 10..60 leaves 50 columns. An empty or reversed rectangle
  // leaves the picture as it is.
  if (Left >= Right || Top >= Bottom) return;
  // Same size is a no-op only without a shift; a shifted rectangle of the same size still moves.
  if (Left == 0 && Top == 0 && Bitmap.Width() == Right && Bitmap.Height() == Bottom) return;
  // Drawn onto itself through a copy, so that overlapping rows are read before they are written.
  TBitmap copy;
  copy.Assign(Bitmap);
  // Moves the pixel at (Left, Top) to the origin. This comes before the resize, which would
  // otherwise cut off right and bottom parts that still have to move.
  Bitmap.Canvas().Draw(-Left, -Top, copy);
  Bitmap.SetSize(Right - Left, Bottom - Top);
}

// ---- Pens ----

void Drawing_SetCanvasPen(TCanvas& Canvas, int32_t Mode, TColor Color) {
  // In XOR mode Color is ignored. Mid grey flips the top bit of each channel, so a line changes
  // what lies under it by 128, and drawing it again restores the picture: 48 becomes 176, then 48.
  Canvas.Pen.Mode = TPenMode(Mode);
  if (Mode == pmXor) {
    Canvas.Pen.Color = clGray;
    // A clear brush is left alone, so that shapes drawn as outlines stay unfilled.
    if (Canvas.Brush.Style != bsClear) Canvas.Brush.Color = clWhite;
  } else {
    Canvas.Pen.Color = Color;
  }
}

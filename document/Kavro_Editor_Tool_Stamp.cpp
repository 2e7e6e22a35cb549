/*
 * Computes how each stamp of a drag differs from the last and applies that look to the object
 * picture, and bends the pixels around a point for the deformer. Stamp_NextLook advances the
 * caller's counter, and its result feeds Stamp_ApplyLook. The restore and the deformation both
 * read from a separate source picture and write to the display, and both respect the work area and
 * the selection.
 */
#include "document/Kavro_Editor_Tool_Stamp.h"

#include <algorithm>
#include <cmath>

#include "KG_Lib/BitmapEditor.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

namespace {

bool Selected(const TKavroMask* Mask, int32_t X, int32_t Y) {
  // With no active selection every point passes, even one outside the picture; with one, a point
  // beyond its cells counts as unselected.
  if (!Mask || !Mask->Active) return true;
  if (X < 0 || size_t(X) >= Mask->Cells.size()) return false;
  const auto& column = Mask->Cells[size_t(X)];
  return Y >= 0 && size_t(Y) < column.size() && column[size_t(Y)] != 0;
}

}  // namespace

int32_t Stamp_Increment(int32_t Variation) {
  // The curve peaks at 75 and then falls: 50 gives 5, 75 gives 5.625, rounded to 6, and 100 gives
  // 5 again. Variation 0 is lifted to 1, so the ramp step is never 0.
  return std::max<int32_t>(int32_t(Round((1.5 - Variation / 100.0) * 0.1 * Variation)), 1);
}

TStampLook Stamp_NextLook(const TStampOptions& Options, int32_t& Count) {
  Count += 1;
  const bool random = Options.FXMode == 0;
  int32_t c = Options.Variation, d = 1;
  if (random) {
    // The sign is drawn once per stamp and shared by its effects; only the amounts differ.
    d = Random(2) == 0 ? -1 : 1;
  } else {
    // Count has already been raised, so the first stamp varies by one increment. Variation 50 with
    // increment 5 gives 5, 10, 15 and so on, and stays at 50 from the tenth stamp.
    c = std::min(Options.Variation, Count * Options.Increment);
    d = Options.FXMode == 1 ? -1 : 1;
  }
  // Random mode draws a fresh amount per effect; Random(0) gives 0, so a variation of 0 varies
  // nothing.
  const auto amount = [&](int32_t Range) { return random ? d * Random(Range) : d * Range; };
  const auto& fx = Options.FX;
  TStampLook look;
  look.Size = Options.Size + (fx[StampFX_Size] ? amount(c) : 0);
  // The factor 1.8 stretches a variation of 100 to 180.
  look.Hue = fx[StampFX_Hue] ? (random ? d * Random(int32_t(1.8 * c)) : 1.8 * d * c) : 0;
  look.Saturation = fx[StampFX_Saturation] ? amount(c) / 100.0 : 0;
  look.Luminosity = fx[StampFX_Luminosity] ? amount(c) / 100.0 : 0;
  // The amount is subtracted, so a positive one makes the stamp more opaque. Transparency 20 with
  // an amount of -50 gives 70.
  look.Transparency = std::clamp(Options.Transparency - (fx[StampFX_Opacity] ? amount(c) : 0), 0, 100);
  look.Angle = fx[StampFX_Angle] ? 1.8 * amount(c) : 0;
  return look;
}

void Stamp_ApplyLook(TBitmap& Picture, const TStampLook& Look, const TStampOptions& Options, TColor Color) {
  // Resizing comes first because the centre of the turn below is taken from the new size. Each
  // side keeps at least one pixel, however small the percentage.
  if (Look.Size != 100) {
    const int32_t w = std::max<int32_t>(int32_t(Round(Picture.Width() * Look.Size / 100)), 1);
    const int32_t h = std::max<int32_t>(int32_t(Round(Picture.Height() * Look.Size / 100)), 1);
    ImgProc_ResizeInHalves(Picture, w, h, 3);
  }
  Tbitmapeditor editor;
  const TInclusiveRect all = BE_WholeRect(Picture);
  // Colouring precedes the hue shift, so the shift acts on the coloured picture.
  if (Options.Colorize) editor.BlendColor(&Picture, all, Color, 255, 0);
  if (Options.FX[StampFX_Hue] || Options.FX[StampFX_Saturation] || Options.FX[StampFX_Luminosity])
    editor.HueSaturation(&Picture, all, Look.Luminosity, Look.Saturation, Look.Hue);
  if (Look.Angle != 0)
    editor.RotateDegrees(&Picture, true, Look.Angle, TPoint{Picture.Width() / 2, Picture.Height() / 2},
                         int32_t(0xFFFFFFFFu));
}

void Stamp_RestoreOutside(TBitmap& Display, const TBitmap& Source, const TRect& Rect, const TWorkArea& Area,
                          const TKavroMask* Mask) {
  const int32_t bytes = Display.BitsPerPixel() / 8;
  // Pixels are copied by byte offset, which needs equal sizes and formats; on a mismatch nothing
  // is restored.
  if (bytes < 3 || Source.Width() != Display.Width() || Source.Height() != Display.Height() ||
      Source.BitsPerPixel() != Display.BitsPerPixel())
    return;
  const int32_t x0 = std::max(0, Rect.Left), y0 = std::max(0, Rect.Top);
  const int32_t x1 = std::min(Display.Width(), Rect.Right), y1 = std::min(Display.Height(), Rect.Bottom);
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* d = Display.ScanLine(y);
    const uint8_t* s = Source.ScanLine(y);
    const bool rowInside = y >= Area.WorkArea_Top && y < Area.WorkArea_Bottom;
    for (int32_t x = x0; x < x1; ++x) {
      const bool inside = rowInside && x >= Area.WorkArea_Left && x < Area.WorkArea_Right && Selected(Mask, x, y);
      if (!inside) std::copy_n(s + size_t(x) * size_t(bytes), bytes, d + size_t(x) * size_t(bytes));
    }
  }
}

void Deform_Around(TBitmap& Display, const TBitmap& Source, TPoint Centre, int32_t I, int32_t R, int32_t Type,
                   const TWorkArea& Area, const TKavroMask* Mask) {
  const int32_t bytes = Display.BitsPerPixel() / 8;
  if (R <= 0 || bytes < 3 || Source.BitsPerPixel() != Display.BitsPerPixel()) return;
  const double m = I / 2.0;
  const int32_t sw = Source.Width(), sh = Source.Height();
  const int32_t x0 = std::max({Centre.X - R, Area.WorkArea_Left, 0});
  const int32_t y0 = std::max({Centre.Y - R, Area.WorkArea_Top, 0});
  const int32_t x1 = std::min({Centre.X + R, Area.WorkArea_Right - 1, Display.Width() - 1});
  const int32_t y1 = std::min({Centre.Y + R, Area.WorkArea_Bottom - 1, Display.Height() - 1});
  for (int32_t y = y0; y <= y1; ++y) {
    uint8_t* row = Display.ScanLine(y);
    for (int32_t x = x0; x <= x1; ++x) {
      const double dx = x - Centre.X, dy = y - Centre.Y;
      const double D = std::sqrt(dx * dx + dy * dy);
      // E is how strongly a pixel is moved. Bulge rises from 0 at the centre to m / 2 at R / 2 and
      // falls back to 0 at the rim; the other types start at m in the centre. For I = 20, R = 40
      // and D = 10, m is 10, so bulge gives 2.5 and the others 5.
      const double E = Type == 1 ? (R / 2.0 - std::abs(R / 2.0 - D)) * m / R : m * (1 - std::sqrt(D / R));
      // The loop covers a square; beyond the circle E is negative, and those pixels stay as they
      // are.
      if (!(E > 0)) continue;
      double u, v;
      if (Type == 0 || Type == 1) {
        // This is where to read, not where to write. Pinch reads farther out, which draws the
        // picture inwards; bulge reads nearer the centre, stopping at 0 so as not to cross to the
        // other side.
        const double dist = Type == 0 ? D + E : std::max(D - E, 0.0);
        // The direction as |atan(dy / dx)| with the signs put back.
        const double a = dx == 0 ? M_PI / 2 : std::atan(std::abs(dy / dx));
        u = Centre.X + (dx < 0 ? -1 : 1) * dist * (dx == 0 ? 0 : std::cos(a));
        v = Centre.Y + (dy < 0 ? -1 : 1) * dist * (dy == 0 ? 0 : std::sin(a));
      } else {
        // The angle is in radians and shrinks with E towards the rim, so the whirl joins the still
        // pixels smoothly. E = 10 gives about 0.19, or 11 degrees.
        const double a = (Type == 2 ? 1 : -1) * E * 7 / 360;
        u = std::cos(a) * dx - std::sin(a) * dy + Centre.X;
        v = std::cos(a) * dy + std::sin(a) * dx + Centre.Y;
      }
      const int32_t iu = int32_t(std::trunc(u)), iv = int32_t(std::trunc(v));
      // The mix below reads the right and lower neighbours, so a sample on or beyond the source's
      // border is dropped and the display pixel stays.
      if (!(iu > 0 && iu < sw - 1 && iv > 0 && iv < sh - 1) || !Selected(Mask, x, y)) continue;
      const double fu = u - iu, fv = v - iv;
      const uint8_t* s0 = Source.ScanLine(iv) + size_t(iu) * size_t(bytes);
      const uint8_t* s1 = Source.ScanLine(iv + 1) + size_t(iu) * size_t(bytes);
      uint8_t* d = row + size_t(x) * size_t(bytes);
      for (int32_t ch = 0; ch < 3; ++ch) {
        // Mixes the four neighbours by the fractional position: 100 and 200 with fu = 0.25 give
        // 125. Only three channels are written, so a fourth byte stays.
        const double top = s0[ch] * (1 - fu) + s0[bytes + ch] * fu;
        const double bottom = s1[ch] * (1 - fu) + s1[bytes + ch] * fu;
        d[ch] = uint8_t(std::clamp<int64_t>(Round(top * (1 - fv) + bottom * fv), 0, 255));
      }
    }
  }
}

// Radius 120 gives 3; radius 10 would round to 0 and is lifted to 1, so the growth never stalls.
int32_t Deform_IntensityStep(int32_t R) { return std::max<int32_t>(int32_t(Round(6.0 * R / 240)), 1); }

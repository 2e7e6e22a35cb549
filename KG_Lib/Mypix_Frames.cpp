// Frames, tiles, textures and noise of the pixel effects: bevels, textured frames, tiled copies of
// the picture, texture fills and paper embossing, the transparency checkerboard and added noise.
// Pixels are B, G, R.
#include <algorithm>
#include <cstring>

#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "KG_Lib/Mypix_Rows.h"
#include "platform/vcl/Numeric.h"

namespace {

using ext = long double;

// Assumes three bytes per pixel and checks no range, so the bitmap must already be 24-bit and x
// and y inside it.
uint8_t* Pixel(TBitmap& b, int32_t x, int32_t y) { return b.ScanLine(y) + size_t(x) * 3; }

// Lightness comes before saturation in the arguments, matching Pixlib_HSLToRGB.
TColor HslColor(double h, double l, double s) {
  double r, g, b;
  Pixlib_HSLToRGB(h, l, s, r, g, b);
  return RGB(Byte(Round(ext(r) * 255)), Byte(Round(ext(g) * 255)), Byte(Round(ext(b) * 255)));
}

// Pixel p ramped by step j of Size - 1: from p toward the colour, or (FromColour) from the colour
// toward p; then mixed half and half with p.
void Ramp(const Tmypix& pix, uint8_t* p, TColor colour, int32_t j, int32_t size, bool fromColour) {
  const int32_t c[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
  int32_t v[3];
  // With p = 200, colour 0 and size 5, the steps 0 to 4 run from 200 down to 0, or from 0 up to
  // 200 with fromColour. Size must be at least 2, or the divisor is zero.
  for (int k = 0; k < 3; ++k)
    v[k] = fromColour ? c[k] + MulDiv(j, p[k] - c[k], size - 1) : p[k] + MulDiv(j, c[k] - p[k], size - 1);
  Pixlib_BlendOver(pix, 0, 50, v[2], v[1], v[0], p);
}

// Hue step, lightness factor and saturation delta of the tile recolouring, by counter 1..36.
struct TTileShift {
  // Whole number on purpose of the arithmetic in Tiles: dividing it there drops the fraction.
  int32_t Step;
  ext Factor, Delta;
};
TTileShift TileShift(int32_t k) {
  static constexpr TTileShift table[18] = {
      {0, 1, 0},          {80, 1.2L, -0.08L},  {150, 0.88L, -0.12L}, {230, 1.05L, -0.18L}, {50, 0.92L, 0.15L},
      {120, 1.06L, 0.1L}, {250, 0.91L, -0.09L}, {140, 0.9L, -0.1L},  {180, 1.1L, 0.06L},   {280, 0.98L, -0.02L},
      {90, 0.96L, -0.04L}, {360, 0.95L, -0.05L}, {320, 1.15L, 0.2L}, {60, 0.87L, -0.13L},  {170, 0.82L, 0.05L},
      {190, 1.18L, 0.07L}, {110, 1.16L, 0.16L}, {190, 1.07L, 0.18L}};
  // The table is walked forward for 1 to 18 and backward from 19, where 19 reads index 16 and 35
  // reads index 0. Counter 36 would give index -1, so it has its own entry.
  if (k == 36) return {190, 1, 0};
  return table[k <= 18 ? k - 1 : 36 - k - 1];
}

}  // namespace

// Bevels a rectangle by cutting it out, shading its four sides and pasting it back into a full
// copy. Rejected arguments return before anything changes, pixel format included; otherwise the
// bitmap ends up 24-bit.
void Tmypix::Buttonize(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Size, int32_t Light,
                       TColor Color) const {
  // The ramps divide by Size - 1.
  if (Size < 2 || Light < 0 || Light > 5 || x2 <= x1 || y2 <= y1) return;
  TBitmap whole;
  Pixlib_Copy24(whole, Bitmap);
  Bitmap.SetPixelFormat(pf24bit);
  Crop(Bitmap, x1, y1, x2, y2);
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();

  double hh, l, s;
  Pixlib_RGBToHSL(GetRValue(Color) / 255.0, GetGValue(Color) / 255.0, GetBValue(Color) / 255.0, hh, l, s);
  // The lit colour has a lightness of at least 0.75, and the shadow is the grey opposite to it:
  // white gives black, 0.75 gives 255 - 191 = 64. Light 0 uses black on all sides.
  const double lit = std::max(l, 0.75);
  const TColor a = HslColor(hh, lit, s);
  const Byte grey = Byte(255 - Round(ext(lit) * 255));
  const TColor d = Light == 0 ? clBlack : RGB(grey, grey, grey);
  // Right, left, bottom, top.
  const bool lightSide[6][4] = {{false, false, false, false}, {true, false, false, true}, {false, true, false, true},
                                {true, false, true, false},   {false, true, true, false}, {true, true, true, true}};
  const bool* ls = lightSide[Light];
  auto colour = [&](int i) { return ls[i] ? a : d; };

  // The last column of the ramp is the outer edge, so the colour is strongest there. The left and
  // top sides ramp the other way round for the same effect.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t j = 0; j < Size; ++j)
      if (w - Size + j >= 0) Ramp(*this, Pixel(Bitmap, w - Size + j, y), colour(0), j, Size, false);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t j = 0; j < Size && j < w; ++j) Ramp(*this, Pixel(Bitmap, j, y), colour(1), j, Size, true);
  for (int32_t j = 0; j < Size; ++j) {
    const int32_t y = h - Size + j;
    if (y < 0) continue;
    // Rows widen toward the bottom to form slanted corners: for w = 100 and Size = 10, the first
    // row covers 10 to 89 and the last 1 to 98. The corners already carry the side ramps, so both
    // shades mix there.
    for (int32_t x = std::max(0, Size - j); x < std::min(w, w - Size + j); ++x)
      Ramp(*this, Pixel(Bitmap, x, y), colour(2), j, Size, false);
  }
  for (int32_t j = 0; j < Size && j < h; ++j)
    for (int32_t x = j; x < w - j; ++x) Ramp(*this, Pixel(Bitmap, x, j), colour(3), j, Size, true);

  Pixlib_DrawAt(whole, Bitmap, x1, y1);
  Bitmap.Assign(whole);
}

void Tmypix::Frame(TBitmap& Bitmap, TColor Color, int32_t FrameWidth, int32_t FrameHeight, TBitmap& Texture,
                   double Transparency, int32_t Mode, bool ThreeD, bool LightTopLeft) const {
  Bitmap.SetPixelFormat(pf24bit);
  const int32_t w = Bitmap.Width(), h = Bitmap.Height(), fw = FrameWidth, fh = FrameHeight;
  const int32_t keep = int32_t(Round(ext(Transparency) * 100));
  const TPixlibSpan tex = Pixlib_Span24(Texture, 0, 0, Texture.Width(), Texture.Height());
  Pixlib_ForEach24XY(Bitmap, 0, 0, w, h, [&](uint8_t* p, int32_t x, int32_t y) {
    // Only the border band is touched. With w = 100 and fw = 10 that is columns 0 to 9 and 90 to
    // 99, plus the matching rows.
    if (!(x < fw || x >= w - fw || y < fh || y >= h - fh)) return;
    Pixlib_Put(p, GetRValue(Color), GetGValue(Color), GetBValue(Color));
    // A texture smaller than the picture leaves the plain colour where it does not reach.
    if (x < tex.X2 && y < tex.Y2) {
      const uint8_t* t = Pixel(Texture, x, y);
      Pixlib_BlendOver(*this, Mode, keep, t[2], t[1], t[0], p);
    }
  });
  if (!ThreeD) return;
  TBitmap inner;
  // The inside is copied before the outer bevel is drawn, so that bevel cannot leak into it.
  inner.Assign(Bitmap);
  Crop(inner, fw, fh, w - fw, h - fh);
  // Widths of 20 and 20 give an outer bevel of 5 and an inner one of 3. Buttonize ignores sizes
  // below 2, so narrow frames of 5 and 5, which give 1 and 1, stay flat.
  const int32_t size = int32_t(Round((fh + fw) / 8.0L)), innerSize = (fh + fw) / 15 + 1;
  Buttonize(Bitmap, 0, 0, w, h, size, LightTopLeft ? 2 : 1, clWhite);
  // Lit on the sides opposite to the outer bevel: 2 lights left and top, 3 lights right and
  // bottom, so the frame looks raised and the picture sunken.
  Buttonize(inner, 0, 0, inner.Width(), inner.Height(), innerSize, LightTopLeft ? 3 : 4, clWhite);
  if (fw < w - fw && fh < h - fh) BlendBitmapAt(0, inner, Bitmap, fw, fh, 0);
}

// Scales a 24-bit copy to the size Dest already has, leaving Source as it was. If Dest has no area
// or the scaling yields another size, Dest stays untouched.
void Tmypix::ResizeBilinearInto(TBitmap& Source, TBitmap& Dest) const {
  if (Dest.Width() <= 0 || Dest.Height() <= 0) return;
  TBitmap c;
  Pixlib_Copy24(c, Source);
  c.Canvas().Brush.Color = Source.Canvas().Brush.Color;
  ResizeBilinear(c, Dest.Width(), Dest.Height());
  if (c.Width() != Dest.Width() || c.Height() != Dest.Height()) return;  // an empty source
  Dest.SetPixelFormat(pf24bit);
  Pixlib_DrawAt(Dest, c, 0, 0);
}

void Tmypix::Tiles(TBitmap& Target, TBitmap& Source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Tiles,
                   int32_t Gap, bool Colorize, const std::vector<TRGBTriple>& Colors) const {
  const int32_t w = Source.Width(), h = Source.Height();
  if (Tiles <= 0 || w <= 0 || h <= 0) return;
  Target.SetPixelFormat(pf24bit);
  TBitmap work(Target.Width(), Target.Height(), pf24bit);
  Pixlib_Fill24(work, clWhite);

  // The vertical gap follows the picture's proportions: a 400 x 300 source with Gap 8 gets 6. With
  // Tiles = 70 the tiles are then 40 - 16 = 24 wide and 30 - 12 = 18 high.
  const int32_t gy = int32_t(Round(ext(h) / w * Gap));
  const int32_t th = std::max(1, h * 7 / Tiles - 2 * gy), tw = std::max(1, w * 7 / Tiles - 2 * Gap);
  TBitmap tile(tw, th, pf24bit);
  ResizeBilinearInto(Source, tile);
  TBitmap coloured;
  int32_t k = 0;
  for (int64_t y = gy; y <= work.Height(); y += gy + th) {
    for (int64_t x = Gap; x <= work.Width(); x += Gap + tw) {
      // Counted before the skip below, so a tile keeps its colours whichever part of the picture
      // is being redrawn.
      k = k % 36 + 1;
      if (!(y <= y2 && y + th >= y1 && x <= x2 && x + tw >= x1)) continue;
      const TBitmap* drawn = &tile;
      if (Colorize && Colors.size() >= 3) {
        const TTileShift sh = TileShift(k);
        TColor cols[3];
        for (int32_t i = 0; i < 3; ++i) {
          const int32_t n = i + 1;
          double hh, l, s;
          Pixlib_RGBToHSL(Colors[size_t(i)].rgbtRed / 255.0, Colors[size_t(i)].rgbtGreen / 255.0,
                          Colors[size_t(i)].rgbtBlue / 255.0, hh, l, s);
          // Step / n is a whole-number division, so a step of 80 shifts the three hues by 80, 40
          // and 26. The later colours move less, in saturation too.
          ext hue = hh + sh.Step / n, lum = l * sh.Factor, sat = s * (1 + sh.Delta / n);
          // The floors 0.15, 0.4 and 0.65 rise with the colour index, keeping the three gradient
          // colours from all turning dark.
          lum = std::max(std::min<ext>(lum, 1), 0.15L + 0.25L * i);
          sat = std::max<ext>(std::min<ext>(sat, 1), 0.6L);
          if (hue > 360) hue -= 360;
          cols[i] = HslColor(double(hue), double(lum), double(sat));
        }
        TKavroGradient gradient(cols, 2);
        gradient.BeginUpdate();
        const int32_t positions[3] = {0, 300, 600};
        for (int32_t i = 0; i < 3; ++i) gradient.Color().Keys().Keys(i)->SetPosition(positions[i]);
        gradient.EndUpdate();
        // Starts again from the plain tile each time, because GradientMap recolours its bitmap in
        // place. The gradient's table is used only after EndUpdate.
        coloured.Assign(tile);
        GradientMap(coloured, 0, 0, tw, th, 0, 0, gradient.Table);
        drawn = &coloured;
      }
      Pixlib_DrawAt(work, *drawn, int32_t(x), int32_t(y));
    }
  }
  // The pattern was built for the whole picture, but only the requested rectangle is copied, so
  // the rest of Target keeps its pixels. The width check stops a negative width from becoming a
  // huge byte count.
  const TPixlibSpan s = Pixlib_Span24(Target, x1, y1, x2, y2);
  for (int32_t y = s.Y1; y < s.Y2; ++y)
    if (s.X2 > s.X1) std::memcpy(Pixel(Target, s.X1, y), Pixel(work, s.X1, y), size_t(s.X2 - s.X1) * 3);
}

void Tmypix::TileTexture(TBitmap& Target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TBitmap& Texture) const {
  Target.SetPixelFormat(pf24bit);
  Texture.SetPixelFormat(pf24bit);
  const int32_t tw = Texture.Width(), th = Texture.Height();
  if (tw <= 0 || th <= 0) return;
  // The remainder repeats the texture in both directions: with a width of 64, x = 130 reads column
  // 2.
  Pixlib_ForEach24XY(Target, x1, y1, x2, y2,
                     [&](uint8_t* p, int32_t x, int32_t y) { std::memcpy(p, Pixel(Texture, x % tw, y % th), 3); });
}

void Tmypix::Emboss(TBitmap& Bitmap, int32_t DX, int32_t DY, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  const TPixlibSpan s = Pixlib_Span24(Bitmap, x1, y1, x2, y2);
  if (s.Empty()) return;
  // Results go to a separate picture so that every pixel reads unchanged neighbours.
  TBitmap t(s.X2 - s.X1, s.Y2 - s.Y1, pf24bit);
  for (int32_t y = s.Y1; y < s.Y2; ++y) {
    // A neighbour outside the area is replaced by the pixel's own row or column, so no pixel
    // beyond the area is read.
    const int32_t ny = (y + DY >= s.Y1 && y + DY < s.Y2) ? y + DY : y;
    for (int32_t x = s.X1; x < s.X2; ++x) {
      const int32_t nx = (x + DX >= s.X1 && x + DX < s.X2) ? x + DX : x;
      const uint8_t* p = Pixel(Bitmap, x, y);
      const uint8_t* n = Pixel(Bitmap, nx, ny);
      uint8_t* o = Pixel(t, x - s.X1, y - s.Y1);
      // Equal pixels give 127, a flat mid grey; 200 against a neighbour of 100 gives 355 / 2 =
      // 177. The sum is at most 510, so the half fits a byte.
      for (int k = 0; k < 3; ++k) o[k] = uint8_t(((255 - n[k]) + p[k]) >> 1);
    }
  }
  Pixlib_DrawAt(Bitmap, t, s.X1, s.Y1);
}

// Works on Texture itself: it stays embossed, grey and adjusted afterwards, and a second call
// would emboss it again. Grey comes after the embossing, which treats the channels separately and
// can leave tints.
void Tmypix::PaperCanvas(TBitmap& Bitmap, TBitmap& Texture, int32_t Amount, int32_t x1, int32_t y1, int32_t x2,
                         int32_t y2, int32_t DX, int32_t DY) const {
  Texture.SetPixelFormat(pf24bit);
  const int32_t tw = Texture.Width(), th = Texture.Height();
  Emboss(Texture, DX, DY, 0, 0, tw, th);
  GrayscaleAverage(Texture, 0, 0, tw, th);
  ColorAdjust(Texture, 0, 0, tw, th, 2, Amount);
  BlendTexture(18, Bitmap, Rect(x1, y1, x2, y2), Amount, Texture);
}

void Tmypix::DrawCheckerboard(TBitmap& Bitmap, const TRect& Area, const TRect& ClipRect, int32_t Size, int32_t OffsetX,
                              int32_t OffsetY) const {
  // Size -1 picks a tenth of the shorter side: an area of 200 x 120 gets squares of 12.
  if (Size == -1) Size = std::max<int32_t>(1, int32_t(Round(std::min(Area.Width(), Area.Height()) / 10.0L)));
  if (Size < 1) return;  // the squares would never advance
  TCanvas& canvas = Bitmap.Canvas();
  bool rowWhite = true;
  for (int64_t y = int64_t(Area.Top) + OffsetY; y < Area.Bottom; y += Size, rowWhite = !rowWhite) {
    bool white = rowWhite;
    for (int64_t x = int64_t(Area.Left) + OffsetX; x < Area.Right; x += Size, white = !white) {
      const TRect cell = Rect(int32_t(x), int32_t(y), int32_t(x + Size), int32_t(y + Size));
      // Skipped squares still flip the colour, as the loop step runs on continue, so the pattern
      // does not depend on ClipRect.
      if (cell.Right < ClipRect.Left || cell.Left > ClipRect.Right || cell.Bottom < ClipRect.Top ||
          cell.Top > ClipRect.Bottom)
        continue;
      canvas.Brush.Color = white ? clWhite : clGray;
      canvas.FillRect(Rect(std::max(cell.Left, ClipRect.Left), std::max(cell.Top, ClipRect.Top),
                           std::min(cell.Right, ClipRect.Right), std::min(cell.Bottom, ClipRect.Bottom)));
    }
  }
}

void Tmypix::AddColorNoise(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Range) const {
  Pixlib_ForEach24(Bitmap, x1, y1, x2, y2, [&](uint8_t* p) {
    // A separate random number per channel changes the tint as well. Range 10 adds -5 to 4.
    for (int k = 0; k < 3; ++k) p[k] = Pixlib_Byte(p[k] + Random(Range) - Range / 2);  // blue, green, red
  });
}

void Tmypix::AddMonoNoise(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Range) const {
  Pixlib_ForEach24(Bitmap, x1, y1, x2, y2, [&](uint8_t* p) {
    // One random number for all three channels, so pixels get lighter or darker without coloured
    // specks.
    const int32_t d = Random(Range) - Range / 2;
    for (int k = 0; k < 3; ++k) p[k] = Pixlib_Byte(p[k] + d);
  });
}

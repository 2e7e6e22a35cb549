// Noise, skin-smoothing and colour-fringe removal.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEHistogram.h"
#include "KG_Lib/BEMask.h"
#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorLoop.h"
#include "KG_Lib/GBlur.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"

// The blur radius follows the size of the full bitmap, not of the rectangle, so a small selection
// is treated like the whole picture: 4000 x 3000 gives 3.5. The pass runs on a copy, which leaves
// the original in place for the blend at Strength.
void Tbitmapeditor::RemoveRGBNoise(int32_t Strength, TBitmap* Bitmap, TInclusiveRect Rect) {
  if (!Bitmap) return;
  TBitmap copy;
  BE_CopyRect(copy, *Bitmap, Rect);
  if (copy.Empty()) return;
  RGBNoisePass(&copy, BE_WholeRect(copy), float((Bitmap->Width() + Bitmap->Height()) / 2000.0));
  BlendBitmap(&copy, Bitmap, 0, Strength, ExclusiveOf(Rect), TPoint{Rect.Left, Rect.Top});
}

// Mixes each inner pixel with its blurred self, the more so the closer their channel sums are;
// larger differences count as detail and stay.
void Tbitmapeditor::RGBNoisePass(TBitmap* Bitmap, TInclusiveRect Rect, float Radius) {
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  TBitmap blurred;
  BE_CopyRect(blurred, *Bitmap, TInclusiveRect{f.X0, f.Y0, f.X1, f.Y1});
  if (Radius > 0) GBlur_GaussianBlur(blurred, Radius);
  const int32_t bpp = f.BytesPerPixel, n = f.LastChannel + 1;
  BE_ForEachRow(*this, f, false, [&](int32_t y, uint8_t* row) {
    // The outermost rows and columns of the rectangle stay as they are. The blurred copy starts at
    // the rectangle's corner, hence the offset by f.Y0 and the start at its second pixel.
    if (y == f.Y0 || y == f.Y1) return;
    const uint8_t* b = blurred.ScanLine(y - f.Y0) + bpp;
    uint8_t* p = row + (f.X0 + 1) * bpp;
    for (int32_t x = f.X0 + 1; x < f.X1; ++x, p += bpp, b += bpp) {
      // The blurred sum is taken over the same channels as the pixel's, so one- and two-byte
      // pixels never read past their own.
      int32_t so = 0, sb = 0;
      for (int32_t c = 0; c < n; ++c) {
        so += p[c];
        sb += b[c];
      }
      // A sum difference of 10 gives m = 205 and k = 50, so 100 against a blurred 104 becomes 103.
      // From 51 on m is 0 and the pixel is unchanged.
      const int32_t m = std::max(255 - 5 * std::abs(so - sb), 0), k = 255 - m;
      for (int32_t c = 0; c < n; ++c) p[c] = Byte((p[c] * k + b[c] * m) / 255);
    }
  });
}

// A negative Precision or SaturationWeight selects the default. The cut stays untouched as the
// source of both masks, soft is the blurred copy and mix gathers the result.
void Tbitmapeditor::SmoothColor(TBitmap* Bitmap, TInclusiveRect Rect, TColor Color, double Radius, float Precision,
                                float SaturationWeight, int32_t Strength) {
  if (Precision < 0) Precision = 0.7f;
  if (SaturationWeight < 0) SaturationWeight = 0.5f;
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  TBitmap cut, soft, mix;
  BE_CopyRect(cut, *Bitmap, Rect);
  soft.Assign(cut);
  mix.Assign(cut);
  TBEMask mask;
  mask.LoadFromColorRange(&cut, Color, Precision, SaturationWeight, 0, false, 0);
  mask.SetLeft(0);
  mask.SetTop(0);
  GBlur_GaussianBlur(soft, Radius);
  // Strength 0 gives 55, 100 gives 155 and 200 gives 255; above 200 the Byte cast would wrap.
  const Byte m = Byte(Round(255 - (1 - Strength / 200.0) * 200));
  mask.ApplyThroughMask(&mix, &soft, m, 28, 0, 0);
  mask.ApplyThroughMask(&mix, &soft, int32_t(Round(0.7 * m)), 0, 0, 0);
  // Strong away from edges, so the edges keep their sharpness.
  mask.LoadFromEffect(&cut, 1, 2, Radius / 10 + 1);
  // Up to here the mask lay over copies that start at 0,0; now it is laid over the picture itself.
  mask.SetLeft(f.X0);
  mask.SetTop(f.Y0);
  mask.ApplyThroughMask(Bitmap, &mix, 255, 0, 1, 0);
}

// One value serves as both precision and saturation weight, so a negative one still yields two
// different defaults, 0.7 and 0.5.
void Tbitmapeditor::SmoothSkin(TBitmap* Bitmap, TInclusiveRect Rect, TColor Color, double Radius, float Selectivity,
                               int32_t Strength) {
  SmoothColor(Bitmap, Rect, Color, Radius, Selectivity, Selectivity, Strength);
}

// The sharpened copy only feeds the mask and does not reach the picture; the replacement pixels
// come from the unsharpened grey copy.
void Tbitmapeditor::FringeCorrection(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Radius) {
  if (!Bitmap) return;
  TBitmap sharp, grey;
  BE_CopyRect(sharp, *Bitmap, Rect);
  if (sharp.Empty()) return;
  grey.Assign(sharp);
  UnsharpMask(&sharp, BE_WholeRect(sharp), 60, 0, 0, 80, 17, 80, Radius);
  TBEMask mask;
  mask.LoadFromSaturation(&sharp, false, 0);
  mask.SetLeft(Rect.Left);
  mask.SetTop(Rect.Top);
  FringeDesaturate(&grey, Radius);
  // Grey holds just the rectangle, so it is read from the mask's corner (placement 1).
  mask.ApplyThroughMask(Bitmap, &grey, 255, 0, 1, 0);
}

// The result is grey throughout. Comparing the hue with the blurred surroundings only decides how
// light that grey becomes.
void Tbitmapeditor::FringeDesaturate(TBitmap* Bitmap, int32_t Radius) {
  if (!Bitmap || Bitmap->Empty()) return;
  const Byte kind = BE_PixelFormatKind(*Bitmap);
  if (kind != 2 && kind != 3) return;
  int32_t bpp, last;
  BE_PixelLayout(bpp, last, kind, false);
  TBitmap blurred;
  blurred.Assign(*Bitmap);
  GBlur_GaussianBlur(blurred, 6.0 * Radius);
  for (int32_t y = 0; y < Bitmap->Height(); ++y) {
    uint8_t* p = Bitmap->ScanLine(y);
    const uint8_t* b = blurred.ScanLine(y);
    for (int32_t x = 0; x < Bitmap->Width(); ++x, p += bpp, b += bpp) {
      int32_t mean = 0;
      for (int32_t c = 0; c <= last; ++c) mean += int32_t(Round(0.33f * p[c]));
      float h, l, s, hb, lb, sb;
      BEColor_RGBToHSL(p[2], p[1], p[0], h, l, s);
      BEColor_RGBToHSL(b[2], b[1], b[0], hb, lb, sb);
      const float similarity = BEColor_HueSimilarity(p[2], p[1], p[0], hb, sb, l, 0.9f, 0.3f);
      // Similarity 0.5 gives 0.75, which moves a channel of 200 with mean 120 to 140; similarity 1
      // leaves it alone.
      const float away = 1 - similarity * similarity;
      for (int32_t c = 0; c <= last; ++c) p[c] = Clamp8(int32_t(Round((mean - p[c]) * away + p[c])));
      // The lightness is taken again from the changed pixel, as the conversion back uses it with
      // saturation 0.
      BEColor_RGBToHSL(p[2], p[1], p[0], h, l, s);
      Byte r, g, bl;
      BEColor_HSLToRGB(r, g, bl, h, l, 0);
      p[0] = bl;
      p[1] = g;
      p[2] = r;
    }
  }
}

void Tbitmapeditor::SelectiveBilateral(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Selectivity, double Sigma,
                                       int32_t FilterType, int32_t FilterSize) {
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  // Selectivity 0 gives FilterSize and 100 gives 1; 50 with a size of 10 gives 5. The 64-bit terms
  // keep the products from overflowing.
  const int32_t radius = int32_t((int64_t(Selectivity) + int64_t(FilterSize) * (100 - int64_t(Selectivity))) / 100);
  TBitmap copy, map;
  BE_CopyRect(copy, *Bitmap, Rect);
  // The map has to be made before the next line filters the copy in place.
  BE_LocalDetailMap(map, copy, radius);
  BilateralFilter(&copy, BE_WholeRect(copy), FilterSize, FilterType, Sigma);
  // Strong where there is little detail: each pixel keeps the share of itself by which it departs
  // from its neighbourhood, the filtered copy gives the rest (a fourth byte stays). One pass, without
  // a mask of its own.
  const int32_t bpp = f.BytesPerPixel, n = f.LastChannel + 1, count = f.X1 - f.X0 + 1;
  BE_ParallelRows(f.Y0, f.Y1, int64_t(count) * bpp * 4, [&](int32_t y0, int32_t y1) {
    // Each band has its own row buffers, so bands running side by side do not write to shared
    // scratch memory.
    std::vector<uint8_t> keep(static_cast<size_t>(count)), shares(size_t(count) * size_t(bpp));
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* t = Bitmap->ScanLine(y) + size_t(f.X0) * size_t(bpp);
      BE_LocalDetailRow(keep.data(), t, map.ScanLine(y - f.Y0), count, bpp, n, false);
      if (bpp == 3 && n == 3)
        for (int32_t x = 0; x < count; ++x)
          shares[size_t(x) * 3] = shares[size_t(x) * 3 + 1] = shares[size_t(x) * 3 + 2] = keep[size_t(x)];
      else
        for (int32_t x = 0; x < count; ++x)
          for (int32_t c = 0; c < bpp; ++c) shares[size_t(x * bpp + c)] = c < n ? keep[size_t(x)] : 255;
      BE_MixRow(t, copy.ScanLine(y - f.Y0), shares.data(), count * bpp);
    }
  });
}

void Tbitmapeditor::RemoveChromaticAberration(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Radius,
                                              int32_t Selectivity) {
  if (!Bitmap) return;
  // Runs from 60 at Selectivity 0 to 120 at 100; 50 gives 90.
  const int32_t threshold = int32_t(Round((1 - Selectivity / 100.0) * 60 + Selectivity * 120 / 100.0));
  TBitmap fixed;
  BE_CopyRect(fixed, *Bitmap, Rect);
  if (fixed.Empty()) return;
  // Corrected once from the untouched picture, so both passes below draw on the same replacement
  // pixels.
  FringeCorrection(&fixed, BE_WholeRect(fixed), Radius);
  // One pass for each direction of the diagonal shift. The second measures the picture as the
  // first left it.
  for (const int32_t s : {-Radius, Radius}) {
    // The difference between the picture and its shifted self is strong along edges.
    TBitmap d;
    BE_CopyRect(d, *Bitmap, Rect);
    BlendShifted(&d, BE_WholeRect(d), 17, s, s);
    TbeHistogram levels;
    levels.Analyze(&d, BE_WholeRect(d), true, true);
    // Stretching the difference to its own grey clip points first makes the threshold relative to
    // the edges found, not to the picture's contrast.
    Levels(&d, BE_WholeRect(d), levels.HighClip[4], levels.LowClip[4]);
    ThresholdKeep(&d, BE_WholeRect(d), threshold);
    TBEMask mask;
    mask.LoadFromBrightness(&d, 0, true);
    mask.SetLeft(Rect.Left);
    mask.SetTop(Rect.Top);
    mask.ApplyThroughMask(Bitmap, &fixed, 255, 0, 1, 0);
  }
}

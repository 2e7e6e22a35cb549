// The editor's own sharpening: the luminance unsharp mask and the automatic sharpening.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BEMask.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/GBlur.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/Numeric.h"

namespace {

inline Byte Luminance(const uint8_t* p, bool colour) { return colour ? BEColor_GrayLevel(p[2], p[1], p[0]) : p[0]; }

// One row of the pass for pixels of Bpp bytes that are all channels (24-bit colour or 8-bit grey);
// Diff writes blend type 17, the difference between the old byte and the scaled one. A plain
// function on unaliased rows: a closure's bounds, read by reference, reload after every byte stored.
template <int32_t Bpp, bool Diff>
void UnsharpRow(uint8_t* __restrict d, const uint8_t* __restrict b, int32_t w, const float* __restrict factor) {
  for (int32_t x = 0; x < w; ++x, d += Bpp, b += Bpp) {
    const Byte lo = Luminance(d, Bpp == 3), lb = Luminance(b, Bpp == 3);
    const float k = factor[size_t(lo) * 256 + lb];
    for (int32_t c = 0; c < Bpp; ++c) {
      const Byte v = BEColor_ScaleByte(d[c], k);
      d[c] = Diff ? Byte(v > d[c] ? v - d[c] : d[c] - v) : v;
    }
  }
}

using TUnsharpRow = void (*)(uint8_t*, const uint8_t*, int32_t, const float*);

// The row function for a layout and blend type, or none where the pixel-by-pixel pass must run.
TUnsharpRow UnsharpRowFor(int32_t bpp, int32_t channels, bool colour, Byte mode) {
  if (channels != bpp || (mode != 0 && mode != 17)) return nullptr;
  if (bpp == 3 && colour) return mode ? &UnsharpRow<3, true> : &UnsharpRow<3, false>;
  if (bpp == 1 && !colour) return mode ? &UnsharpRow<1, true> : &UnsharpRow<1, false>;
  return nullptr;
}

}  // namespace

void Tbitmapeditor::UnsharpMask(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Power, int32_t Lighten, int32_t Darken,
                                Byte Soften, Byte Mode, float Base, double Radius) {
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  TbeProgressScope done(*this);
  // Each pixel reads only its own old value, so the pass takes it from Bitmap itself.
  TBitmap blurred;
  BE_CopyRect(blurred, *Bitmap, Rect);
  if (OnProgress) OnProgress(this, 25);
  GBlur_GaussianBlur(blurred, Radius);
  if (OnProgress) OnProgress(this, 60);
  auto table = std::make_unique<TbeToneTable2D>();
  UnsharpTable(*table, Power, Lighten, Darken, Soften, Base);
  // The scale of a pixel depends on its two grey levels only: one division per pair, not per pixel.
  std::vector<float> factor(size_t(256) * 256);
  for (size_t i = 0; i < factor.size(); ++i) factor[i] = BEColor_ScaleFactor(int32_t(i >> 8), (*table)[i]);
  if (OnProgress) OnProgress(this, 100);

  const int32_t bpp = f.BytesPerPixel, n = f.LastChannel + 1;
  const bool colour = f.Kind >= 2;
  // A colour pixel whose three bytes are equal (every pixel of an edge map) takes its level from a
  // table and scales one byte for all three.
  std::array<Byte, 256> greyLevel;
  for (int32_t v = 0; v < 256; ++v)
    greyLevel[size_t(v)] = Luminance(std::array<uint8_t, 3>{Byte(v), Byte(v), Byte(v)}.data(), colour);
  const TUnsharpRow row = UnsharpRowFor(bpp, n, colour, Mode);
  // The loops stop before the last row and column of the rectangle.
  BE_ParallelRows(f.Y0, f.Y1 - 1, int64_t(f.X1 - f.X0) * bpp * 8, [&](int32_t y0, int32_t y1) {
    // The first band runs on the calling thread: it alone reports progress.
    const bool reports = y0 == f.Y0;
    for (int32_t y = y0; y <= y1; ++y) {
      if (reports) ReportRowProgress(y, y0, y1 + 1);
      uint8_t* d = Bitmap->ScanLine(y) + size_t(f.X0) * bpp;
      const uint8_t* b = blurred.ScanLine(y - f.Y0);
      if (row) {
        row(d, b, f.X1 - f.X0, factor.data());
        continue;
      }
      for (int32_t x = f.X0; x < f.X1; ++x, d += bpp, b += bpp) {
        const bool greyD = !colour || (d[0] == d[1] && d[1] == d[2]);
        const Byte lo = greyD ? greyLevel[d[0]] : Luminance(d, colour);
        const Byte lb = !colour || (b[0] == b[1] && b[1] == b[2]) ? greyLevel[b[0]] : Luminance(b, colour);
        const float k = factor[size_t(lo) * 256 + lb];
        // In grey pictures byte 0 stands for all three channels.
        const Byte n0 = BEColor_ScaleByte(d[0], k);
        const Byte n1 = greyD ? n0 : BEColor_ScaleByte(d[1], k), n2 = greyD ? n0 : BEColor_ScaleByte(d[2], k);
        TbePixelValue v = BE_PixelFromBytes(n0, n1, n2);
        if (Mode != 0) v = BlendPixel(BE_LoadPixel(d, bpp), v, bpp, Mode, 0);
        BE_StorePixel(d, v, n);
      }
    }
  });
}

void Tbitmapeditor::AutoSharpen(TBitmap* Bitmap, TInclusiveRect Rect) {
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  const double a = (Bitmap->Width() + Bitmap->Height()) * 0.12 / 1400 + 1.2;
  const double base = std::min(3 * a, 7.0);
  TBitmap copy;
  BE_CopyRect(copy, *Bitmap, Rect);
  TBEMask mask;
  mask.LoadFromLocalDetail(&copy, int32_t(Round(a / 3)) + 2, false);
  // At the clipped corner, where the copy was cut from.
  mask.SetLeft(f.X0);
  mask.SetTop(f.Y0);
  UnsharpMask(&copy, BE_WholeRect(copy), int32_t(std::min<int64_t>(Round(4 * a) + 20, 40)), -10, -5,
              Byte(std::min<int64_t>(Round(3 * a) + 5, 40)), 0, float(base), a);
  mask.ApplyThroughMask(Bitmap, &copy, 255, 0, 1, 0);
}

// Saturation in RGB and on the a* and b* axes, the spread from a pixel's channel mean, the HSV
// hue, saturation and value shift, the preset shadow curves and the weighted grey.
#include <algorithm>
#include <memory>

#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEMask.h"
#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorLoop.h"
#include "KG_Lib/uLABRGB.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"

namespace {

inline int32_t ChannelMean(const uint8_t* p, int32_t n) {
  int32_t s = 0;
  for (int32_t j = 0; j < n; ++j) s += p[j];
  return s / n;
}

// Each channel of Count pixels through the spread table by its own byte and the pixel's mean. A
// function of its own: in the row's closure every byte store reloaded the frame's bounds. N, when
// not 0, fixes the channel count, so the mean's division is by a constant.
template <int32_t N>
void SpreadRowOf(uint8_t* __restrict p, int32_t count, int32_t bpp, int32_t n, const uint8_t* __restrict table) {
  if constexpr (N != 0) n = N;
  for (int32_t x = 0; x < count; ++x, p += bpp) {
    const int32_t m = ChannelMean(p, n);
    for (int32_t j = 0; j < n; ++j) p[j] = table[size_t(p[j]) * 256 + size_t(m)];
  }
}

void SpreadRow(uint8_t* p, int32_t count, int32_t bpp, int32_t n, const uint8_t* table) {
  if (n == 3)
    SpreadRowOf<3>(p, count, bpp, n, table);
  else
    SpreadRowOf<0>(p, count, bpp, n, table);
}

// SaturationRGB on one row of N-channel pixels. A plain function, the amounts copied in: the byte
// stores cannot change them or the bounds.
template <int32_t N>
void SaturateRow(TbeChannelArray amounts, uint8_t* __restrict p, int32_t count, int32_t bpp) {
  for (int32_t i = 0; i < count; ++i, p += bpp) {
    const int32_t m = ChannelMean(p, N);
    for (int32_t j = 0; j < N; ++j) p[j] = Tbitmapeditor::Clamp8(amounts[size_t(j)] * (p[j] - m) / 100 + p[j]);
  }
}

// The row loop of the saturation operations, which report no progress: Row(first pixel, count)
// for each row. With Protect, the result is merged back through a saturation mask of the
// untouched rectangle, so pixels that are already saturated keep more of their former colour.
template <class RowFn>
void SaturationPass(const TbeOpFrame& f, const TInclusiveRect& rect, bool protect, RowFn&& rowFn) {
  TBitmap& bitmap = *f.Bitmap;
  std::unique_ptr<TBitmap> copy;
  TBEMask mask;
  if (protect) {
    copy = std::make_unique<TBitmap>();
    BE_CopyRect(*copy, bitmap, rect);
    mask.LoadFromSaturation(copy.get(), false, 0);
    mask.SetLeft(f.X0);
    mask.SetTop(f.Y0);
    copy->Assign(bitmap);
  }
  // Each pixel from its own bytes alone: the rows in bands.
  BE_ParallelRows(f.Y0, f.Y1, int64_t(f.X1 - f.X0 + 1) * f.BytesPerPixel * 8, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) rowFn(bitmap.ScanLine(y) + f.X0 * f.BytesPerPixel, f.X1 - f.X0 + 1);
  });
  if (protect) mask.ApplyThroughMask(&bitmap, copy.get(), 255, 0, 0, 0);
}

}  // namespace

void Tbitmapeditor::SaturationRGB(TBitmap* bitmap, const TInclusiveRect& rect, bool protect,
                                  const TbeChannelArray& amounts) {
  TbeOpFrame f;
  if (!BeginOp(bitmap, rect, f)) return;
  const int32_t bpp = f.BytesPerPixel;
  SaturationPass(f, rect, protect, [&](uint8_t* row, int32_t count) {
    switch (f.LastChannel) {
      case 0: SaturateRow<1>(amounts, row, count, bpp); break;
      case 1: SaturateRow<2>(amounts, row, count, bpp); break;
      default: SaturateRow<3>(amounts, row, count, bpp); break;
    }
  });
}

double Tbitmapeditor::LabAxisStretch(double amount, double v) {
  const float low = float(amount - 100), high = float(100 - amount);
  if (high == low) return v > low ? 100 : (v < low ? -100 : 0);  // the whole axis squeezed into one value
  const long double r = 200.0L / ((long double)high - low) * (v - low) - 100;
  return double(std::clamp<long double>(r, -100, 100));
}

void Tbitmapeditor::SaturationLab(TBitmap* bitmap, const TInclusiveRect& rect, bool protect, int32_t amountB,
                                  int32_t amountA) {
  amountA = std::clamp(amountA, -99, 99);
  amountB = std::clamp(amountB, -99, 99);
  TbeOpFrame f;
  if (!BeginOp(bitmap, rect, f) || f.Kind < 2) return;
  SaturationPass(f, rect, protect, [&](uint8_t* row, int32_t count) {
    for (uint8_t* p = row; p < row + count * f.BytesPerPixel; p += f.BytesPerPixel) {
      TLabRGB_Vector rgb = {p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f}, lab;
      LabRGB_RGBToLab(rgb, lab);
      lab[1] = float(LabAxisStretch(amountA, lab[1]));
      lab[2] = float(LabAxisStretch(amountB, lab[2]));
      LabRGB_LabToRGB(lab, rgb);
      p[2] = BE_RoundToByte((long double)rgb[0] * 255);
      p[1] = BE_RoundToByte((long double)rgb[1] * 255);
      p[0] = BE_RoundToByte((long double)rgb[2] * 255);
    }
  });
}

void Tbitmapeditor::SpreadFromMean(TBitmap* bitmap, const TInclusiveRect& rect, int32_t amount) {
  if (amount == 0) return;
  TbeOpFrame f;
  if (!BeginOp(bitmap, rect, f)) return;
  auto table = std::make_unique<TbeToneTable2D>();
  SpreadTable(*table, amount);
  const int32_t n = f.LastChannel + 1;
  BE_ForEachRow(*this, f, true, [&](int32_t, uint8_t* row) {
    SpreadRow(row + f.X0 * f.BytesPerPixel, f.X1 - f.X0 + 1, f.BytesPerPixel, n, table->data());
  });
}

void Tbitmapeditor::HueSaturation(TBitmap* bitmap, const TInclusiveRect& rect, double valueShift,
                                  double saturationFactor, double hueShift) {
  TbeOpFrame f;
  if (!BeginOp(bitmap, rect, f) || f.Kind < 2) return;
  BE_ForEachPixelByColour(*this, f, true, [&](uint8_t* p) {
    float h, s, v;
    BEColor_RGBToHSV(p[2], p[1], p[0], h, s, v);
    h = float(h + hueShift);
    if (h > 360)
      h -= 360;
    else if (h < 0)
      h += 360;
    s = float(std::clamp<long double>(s + (long double)s * saturationFactor, 0, 1));
    v = float(std::clamp<long double>(v + (long double)valueShift, 0, 1));
    BEColor_HSVToRGB(p[2], p[1], p[0], h, s, v);
  });
}

void Tbitmapeditor::PresetCurves(TBitmap* bitmap, const TInclusiveRect& rect, bool preserveLuminosity,
                                 int32_t lightAmount, int32_t darkAmount) {
  TbeToneTable dark, light;
  ShadowsDarkTable(dark, darkAmount);
  ShadowsLightTable(light, lightAmount);
  if (darkAmount != 0) ApplyToneTable(dark, bitmap, preserveLuminosity, rect);
  if (lightAmount != 0) ApplyToneTable(light, bitmap, preserveLuminosity, rect);
}

void Tbitmapeditor::GrayscaleWeighted(TBitmap* bitmap, const TInclusiveRect& rect) {
  TbeOpFrame f;
  if (!BeginOp(bitmap, rect, f) || f.Kind < 2) return;
  // Per-level products of the weights, rounded once each.
  int32_t weighted[3][256];
  for (int j = 0; j < 3; ++j)
    for (int v = 0; v < 256; ++v) weighted[j][v] = int32_t(Round((long double)v * BE_GrayWeights[size_t(j)]));
  // Each pixel becomes its own grey: the rows run in bands.
  BE_ParallelRows(f.Y0, f.Y1, int64_t(f.X1 - f.X0 + 1) * f.BytesPerPixel * 2, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* row = bitmap->ScanLine(y);
      for (uint8_t* p = row + f.X0 * f.BytesPerPixel; p <= row + f.X1 * f.BytesPerPixel; p += f.BytesPerPixel) {
        const Byte g = Byte(std::min(255, weighted[0][p[0]] + weighted[1][p[1]] + weighted[2][p[2]]));
        p[0] = p[1] = p[2] = g;
      }
    }
  });
}

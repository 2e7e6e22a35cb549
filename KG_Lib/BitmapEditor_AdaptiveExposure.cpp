// Adaptive exposure: zones measured, their contrast and brightness amounts painted into two
// smooth maps, and every pixel's lightness remapped with the amounts of its place. Fill light and
// back light: preset curves merged through a dark-zone mask.
#include <algorithm>
#include <cmath>
#include <vector>

#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BEMask.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorLoop.h"
#include "KG_Lib/BitmapEditor_PresetCurves.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"

namespace {

// Each channel's byte times its grey weight, rounded: the products, made once.
struct TZoneWeights {
  int32_t T[4][256];
  TZoneWeights() {
    for (size_t c = 0; c < 4; ++c)
      for (int32_t v = 0; v < 256; ++v) T[c][v] = int32_t(Round(double(v) * double(BE_GrayWeights[c])));
  }
};

// Each level over 255, made once.
struct TUnitLevels {
  double V[256];
  TUnitLevels() {
    for (int32_t g = 0; g < 256; ++g) V[g] = g / 255.0;
  }
};

// The weighted luminance of the processed channels, each product rounded on its own.
inline int32_t ZoneLuminance(const uint8_t* p, int32_t channels) {
  static const TZoneWeights weights;
  int32_t g = 0;
  for (int32_t c = 0; c < channels; ++c) g += weights.T[c][p[c]];
  return std::min(g, 255);
}

// A grey map of the picture's size painted with one field of every zone, then blurred.
void PaintZoneMap(TBitmap& map, const TBitmap& picture, const TBeAdaptiveExposure_CoeffArray& grid, Byte field,
                  int32_t zoneSize, double radius) {
  map.SetPixelFormat(pf8bit);
  map.SetSize(picture.Width(), picture.Height());
  BE_BlockExpandRecords(grid, field, &map, zoneSize, float(radius), true);
}

// The per-pixel pass shared by both exposure operations: Level(w, k, L) gives the new level of
// a pixel of grey level L under contrast amount w and brightness amount k.
template <class LevelFn>
void ZonePass(Tbitmapeditor& editor, const TbeOpFrame& f, const TBitmap& contrast, const TBitmap* brightness,
              bool soften, LevelFn&& level) {
  const int32_t bpp = f.BytesPerPixel;
  auto target = [&](float w, float k, Byte l) { return Tbitmapeditor::Clamp8(int32_t(Round(level(w, k, l)))); };
  // The scale from a grey level to its target, by the pair, and without a brightness map the
  // target by contrast amount and level: made once rather than at every pixel.
  std::vector<float> factor(65536);
  for (int32_t l = 0; l < 256; ++l)
    for (int32_t t = 0; t < 256; ++t) factor[size_t(l * 256 + t)] = BEColor_ScaleFactor(l, t);
  std::vector<Byte> targets(brightness ? 0 : 65536);
  for (size_t i = 0; i < targets.size(); ++i) targets[i] = target(float(i >> 8), 0.0f, Byte(i & 255));
  BE_ForEachRow(editor, f, false, [&](int32_t y, uint8_t* row) {
    const uint8_t* w = contrast.ScanLine(y);
    const uint8_t* k = brightness ? brightness->ScanLine(y) : nullptr;
    uint8_t* p = row + size_t(f.X0) * bpp;
    for (int32_t x = f.X0; x <= f.X1; ++x, p += bpp) {
      const Byte l = BEColor_GrayLevel(p[2], p[1], p[0]);
      const Byte t = k ? target(float(w[x]), float(k[x] - 127), l) : targets[size_t(w[x] * 256 + l)];
      const float scale = factor[size_t(l * 256 + t)];
      TbePixelValue v = BE_PixelFromBytes(BEColor_ScaleByte(p[0], scale), BEColor_ScaleByte(p[1], scale),
                                          BEColor_ScaleByte(p[2], scale));
      if (soften) v = Tbitmapeditor::BlendPixel(v, BE_LoadPixel(p, 3), bpp, 4, 210);
      BE_StorePixel(p, v, 3);
    }
  });
}

}  // namespace

void Tbitmapeditor::MeasureExposureZone(TBitmap* Bitmap, TInclusiveRect Rect, TbeExposureZone& Zone,
                                        int32_t BrightAmplify, int32_t Strength) {
  Zone = TbeExposureZone{};
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  const int32_t channels = f.LastChannel + 1;
  static const TUnitLevels unit;
  // The levels in reading order, and the running sum of their units in that same order.
  std::vector<uint8_t> levels;
  levels.reserve(size_t(f.X1 - f.X0 + 1) * size_t(f.Y1 - f.Y0 + 1));
  int64_t sum = 0, closeness = 0;
  double total = 0;
  int32_t lo = 255, hi = 0;
  for (int32_t y = f.Y0; y <= f.Y1; ++y) {
    const uint8_t* p = Bitmap->ScanLine(y) + size_t(f.X0) * f.BytesPerPixel;
    for (int32_t x = f.X0; x <= f.X1; ++x, p += f.BytesPerPixel) {
      const int32_t g = ZoneLuminance(p, channels);
      levels.push_back(uint8_t(g));
      total += unit.V[g];
      sum += g;
      closeness += 128 - std::abs(g - 127);
      lo = std::min(lo, g);
      hi = std::max(hi, g);
    }
  }
  // Each pixel's 1 - |g - 127| / 128 is a whole number of 128ths, so their sum in doubles is exact
  // in any order: the integer count of 128ths gives the same double.
  const double mw = double(closeness) / 128;
  const size_t n = levels.size();
  Zone.Mean = int32_t(std::min<int64_t>(sum / int64_t(n), 255));
  Zone.Low = int32_t(Round(255 * (lo / 255.0)));
  Zone.High = int32_t(Round(255 * (hi / 255.0)));
  const double e = mw / double(n), b = BrightAmplify / 10.0;
  const double over = std::max((Zone.Mean - 210) / 45.0, 0.0), under = std::max((50 - Zone.Mean) / 50.0, 0.0);
  const double r = (Zone.High - Zone.Low) / 255.0;
  // The sample deviation needs two levels; a single pixel has none to speak of.
  double dev = 0;
  if (Zone.Low != Zone.High && n > 1) {
    const double mean = total / double(n);
    double sq = 0;
    for (const uint8_t g : levels) {
      const double v = unit.V[g];
      sq += (v - mean) * (v - mean);
    }
    dev = std::min(std::sqrt(sq / double(n - 1)), 1.0);
    if (!std::isfinite(dev)) dev = 0;
  }
  const double F = std::abs(127 - Zone.Mean) / 127.0;
  const double dev10 = double(Power(dev, 0.1L));
  const double I = ((1 - F * F) * Strength * e * dev10 + (1 - double(Power(dev, 1 / 3.0L))) * 30) *
                   (1 - std::sqrt(over + under));
  Zone.Contrast = std::isfinite(I) ? int32_t(Trunc(std::clamp(I, 0.0, 127.0))) : 0;
  const double L = std::max(((1.1 - b) * double(Power(r, 1 / 3.0L)) + 1) *
                                double(Power(over + under, 1 / (2 * (long double)b + 1))),
                            0.0);
  const double M = (1 - L) * (0.3 * b + 1) * 3 * F * double(Power(e, 0.2L)) * dev10;
  const double bright = (127 - Zone.Mean) * M;
  // Limiting before truncating gives the same integer and keeps the conversion defined.
  Zone.Brightness = std::isfinite(bright) ? int32_t(Trunc(std::clamp(bright, -127.0, 127.0))) : 0;
}

void Tbitmapeditor::MeasureExposureGrid(TBeAdaptiveExposure_CoeffArray& Grid, TBitmap* Bitmap, int32_t BrightAmplify,
                                        int32_t Strength, int32_t ZoneSize) {
  Grid.clear();
  if (!Bitmap || ZoneSize < 1) return;
  const int32_t w = Bitmap->Width(), h = Bitmap->Height(), z = ZoneSize;
  if (w < 1 || h < 1) return;
  const int32_t cols = (w - 1) / z + 1, rows = (h - 1) / z + 1;
  Grid.assign(size_t(cols), std::vector<TbeExposureZone>(size_t(rows)));
  // Each zone reads its own pixels and fills its own record: the rows of zones run in bands.
  BE_ParallelRows(0, rows - 1, int64_t(w) * z * 16, [&](int32_t r0, int32_t r1) {
    for (int32_t r = r0; r <= r1; ++r)
      for (int32_t c = 0; c < cols; ++c)
        MeasureExposureZone(
            Bitmap, TInclusiveRect{c * z, r * z, std::min(w - 1, (c + 1) * z - 1), std::min(h - 1, (r + 1) * z - 1)},
            Grid[size_t(c)][size_t(r)], BrightAmplify, Strength);
  });
}

void Tbitmapeditor::AdaptiveExposure(TBitmap* Bitmap, TInclusiveRect Rect, bool ApplyBrightness, int32_t Strength,
                                     int32_t BrightAmplify, int32_t ZoneSize, Byte Soften) {
  if (ZoneSize <= 0 || !Bitmap) return;
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  if (f.Kind < 2) return;  // the pass reads red, green and blue
  TBeAdaptiveExposure_CoeffArray grid;
  MeasureExposureGrid(grid, Bitmap, BrightAmplify, Strength, ZoneSize);
  TBitmap contrast, brightness;
  PaintZoneMap(contrast, *Bitmap, grid, 0, ZoneSize, std::max(1, 3 * ZoneSize));
  PaintZoneMap(brightness, *Bitmap, grid, 1, ZoneSize, std::max(1, 2 * ZoneSize));
  ZonePass(*this, f, contrast, &brightness, Soften == 1, [&](float w, float k, Byte l) {
    float v = BE_ContrastPivotValue(127, -10, l);  // a slight contrast reduction first
    if (ApplyBrightness) {
      v = BE_ShadowHighlightCurve(float(-(Strength * 0.55L * (1 - w / 128.0L) * (k / 130.0L + 1))), v);
      v = BE_ToneShift(1, float((0.4L * w / 128 + 1) * k), v);
    }
    return BE_ContrastPivotValue(127, w, v);
  });
}

void Tbitmapeditor::ExposureByZones(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Strength, int32_t ZoneSize) {
  if (ZoneSize <= 0 || !Bitmap) return;
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  if (f.Kind < 2) return;
  TBeAdaptiveExposure_CoeffArray grid;
  MeasureExposureGrid(grid, Bitmap, 0, Strength, ZoneSize);
  TBitmap contrast;
  PaintZoneMap(contrast, *Bitmap, grid, 0, ZoneSize, std::max(ZoneSize / 2.0, 1.0));
  ZonePass(*this, f, contrast, nullptr, false, [](float w, float, Byte l) { return BE_ContrastPivotValue(127, w, l); });
}

void Tbitmapeditor::FillLight(TBitmap* Bitmap, TInclusiveRect Rect, int32_t FillAmount, int32_t BackAmount,
                              int32_t Radius, Byte CurveType, Byte FillMode, Byte BackMode, Byte Reduce) {
  if ((FillAmount == 0 && BackAmount == 0) || !Bitmap) return;
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  // These reports name no sender.
  auto report = [this](int32_t percent) {
    if (OnProgress) OnProgress(nullptr, percent);
  };
  struct Done {
    std::function<void(int32_t)> Report;
    ~Done() { Report(0); }
  } done{report};
  report(25);
  // The mask is measured on the rectangle; a whole picture is read where it is, without a copy.
  TBitmap work;
  const bool whole = f.X0 == 0 && f.Y0 == 0 && f.X1 == Bitmap->Width() - 1 && f.Y1 == Bitmap->Height() - 1;
  if (!whole) BE_CopyRect(work, *Bitmap, Rect);
  TBEMask mask;
  mask.LoadFromShadowsMax(whole ? Bitmap : &work, std::max(1, Radius), Reduce != 0, false, 0);
  mask.SetLeft(f.X0);
  mask.SetTop(f.Y0);
  report(65);
  if (FillAmount > 0) {
    work.Assign(*Bitmap);
    static const TbeToneFunction curves[4] = {BE_CurveLiftB, BE_CurveMix25, BE_CurveMix55, BE_CurveMix72};
    if (CurveType < 4) FunctionCurves(&work, Rect, nullptr, nullptr, nullptr, curves[CurveType], FillMode);
    mask.ApplyThroughMask(Bitmap, &work, FillAmount, 0, 0, 0);
  }
  if (BackAmount > 0) {
    mask.Invert();
    mask.SetLeft(f.X0);
    mask.SetTop(f.Y0);
    report(100);
    work.Assign(*Bitmap);
    FunctionCurves(&work, Rect, nullptr, nullptr, nullptr, BE_CurveHighlightsDown, BackMode);
    mask.ApplyThroughMask(Bitmap, &work, int32_t(Round(0.5L * BackAmount)), 0, 0, 0);
  }
}

void Tbitmapeditor::FillLightContrast(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Amount, bool PreserveLuminosity) {
  if (Amount == 0) return;
  TbeToneTable table;
  ShadowHighlightTable(table, Amount);
  ApplyToneTable(table, Bitmap, PreserveLuminosity, Rect);
}

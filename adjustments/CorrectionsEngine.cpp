/*
 * Runs one colour correction on a rectangle of a bitmap and supplies the histograms that go with
 * it. RunCorrection picks the zone size, lets RunOperation dispatch on the correction code,
 * optionally stretches the levels, and finally passes the outcome to ApplyLimitingChain. The
 * engine holds the temperature strip, a reduced histogram source and cached maps and masks, while
 * the slider values of the channels or zones not being edited live in the caller's
 * TCorrectionStore. BuildHistogramSource has to run before corrections that read the histogram
 * source, and the caches must be cleared when the picture or rectangle behind them changes.
 */
#include "adjustments/CorrectionsEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "KG_Comps/RGBCurvesdiagrammer.h"
#include "KG_Lib/BEClassesLibrary_Blocks.h"
#include "KG_Lib/BEClassesLibrary_Gray.h"
#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEMask.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Mypix.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Numeric.h"

namespace {

int32_t Rnd(long double v) { return int32_t(Round(v)); }

// The strip's anchor columns (red, green, blue); the colours between run linearly.
struct TStripAnchor {
  int32_t X;
  int32_t R, G, B;
};
// Sorted by X, which the search in Corrections_BuildTemperatureStrip relies on. The last anchor is
// the strip's last column, so StripWidth must stay its X plus one.
constexpr TStripAnchor StripAnchors[] = {{0, 121, 159, 255},   {48, 153, 178, 233},  {96, 195, 192, 194},
                                         {144, 224, 195, 163}, {192, 249, 194, 132}, {300, 255, 160, 70},
                                         {508, 255, 71, 0}};
constexpr int32_t StripWidth = 509;
constexpr int32_t StripHeight = 10;

// The hue of a colour in degrees and its saturation, for the colour-mask limited pixel effects.
void MaskHue(const TCorrectionValues& v, float& Hue, float& Saturation) {
  Hue = Saturation = 0;
  if (v.Limits.ColorMask == 0) return;
  const TColor c = ColorMaskChoiceColor(v.Limits.ColorMask, v.Limits.SelectivityColor);
  double h = 0, s = 0, val = 0;
  // The packed value wants red in the high byte, whereas TColor keeps it in the low one, so the
  // channels are reassembled.
  Pixlib_RGBToHSV((int32_t(GetRValue(c)) << 16) | (int32_t(GetGValue(c)) << 8) | GetBValue(c), h, s, val);
  Hue = float(h);
  Saturation = float(s);
}

// "piece": a 24-bit copy of the working rectangle.
void CopyPiece(const TBitmap& B, const TRect& r, TBitmap& Piece) {
  Piece.SetPixelFormat(pf24bit);
  Piece.SetSize(r.Width(), r.Height());
  // The destination rectangle comes before the source one: the piece is filled from its origin
  // with r of B. DrawPieceBack swaps the two.
  G_Pixlib->CopyRectPixels(B, Piece, TRect{0, 0, r.Width(), r.Height()}, r);
}

void DrawPieceBack(const TBitmap& Piece, TBitmap& B, const TRect& r) {
  G_Pixlib->CopyRectPixels(Piece, B, r, TRect{0, 0, r.Width(), r.Height()});
}

std::unique_ptr<TBitmap> CopyOf(const TBitmap& B) {
  auto c = std::make_unique<TBitmap>();
  c->Assign(B);
  return c;
}

// Unit factors leave the picture alone (keeping the luminance would still move it a little).
void Multiply(TBitmap& B, const TInclusiveRect& Inclusive, const std::array<double, 4>& Factors,
              bool PreserveLuminance) {
  // The exact comparison works because a slider at 100 gives 100 / 100.0, which is exactly 1. The
  // fourth factor is not looked at; the callers here pass 1.
  if (Factors[0] == 1 && Factors[1] == 1 && Factors[2] == 1) return;
  G_BitmapEditor->WhiteBalanceMultipliers(&B, Inclusive, Factors, PreserveLuminance);
}

}  // namespace

void Corrections_BuildTemperatureStrip(TBitmap& Strip) {
  Strip.SetPixelFormat(pf24bit);
  Strip.SetSize(StripWidth, StripHeight);
  for (int32_t y = 0; y < StripHeight; ++y) {
    uint8_t* row = Strip.ScanLine(y);
    for (int32_t x = 0; x < StripWidth; ++x) {
      // The search stops at the last but one anchor, so a right neighbour exists even for column
      // 508. Column 60 lies between 48 and 96: t is 12 / 48 = 0.25 and red is 153 + 42 * 0.25 =
      // 163.5, stored as 164.
      size_t i = 0;
      while (i + 2 < std::size(StripAnchors) && StripAnchors[i + 1].X <= x) ++i;
      const TStripAnchor& a = StripAnchors[i];
      const TStripAnchor& b = StripAnchors[i + 1];
      const long double t = std::clamp<long double>((x - a.X) / (long double)(b.X - a.X), 0, 1);
      row[size_t(x) * 3 + 0] = uint8_t(Rnd(a.B + (b.B - a.B) * t));
      row[size_t(x) * 3 + 1] = uint8_t(Rnd(a.G + (b.G - a.G) * t));
      row[size_t(x) * 3 + 2] = uint8_t(Rnd(a.R + (b.R - a.R) * t));
    }
  }
}

// Turns a temperature into channel factors by comparing two strip columns. Zero picks the neutral
// column, 100 the right end and -100 the left end; values between move linearly, so 50 lands
// halfway from neutral to the right end. The clamp keeps larger values on the strip.
std::array<double, 4> Corrections_TemperatureFactors(const TBitmap& Strip, int32_t Temperature, int32_t Tint) {
  const uint8_t* row = Strip.ScanLine(0);
  const int32_t last = Strip.Width() - 1;
  const long double b = std::abs(Temperature) / 100.0L;
  const int32_t e = Temperature > 0 ? last : 0;
  const int32_t x = std::clamp(Rnd(b * e + (1 - b) * TemperatureNeutralColumn), 0, last);
  Byte R = row[size_t(x) * 3 + 2], G = row[size_t(x) * 3 + 1], B = row[size_t(x) * 3];
  // The tint turns the hue of the picked colour, with its sign reversed on the negative
  // temperature side. It also acts at temperature 0, where it shifts the neutral colour itself.
  if (Tint != 0) BE_ShiftColorHSL(R, G, B, float(Temperature < 0 ? -Tint : Tint), 0, 0);
  // Against the neutral column channel by channel, so that 0 / 0 leaves the picture as it is.
  const uint8_t* n = row + size_t(TemperatureNeutralColumn) * 3;
  // Blue, green, red, then master, the order Multiply passes on. The floor of 1 prevents a
  // division by zero.
  return {double(B) / std::max<int>(1, n[0]), double(G) / std::max<int>(1, n[1]),
          double(R) / std::max<int>(1, n[2]), 1.0};
}

// Ties the zone to the rendered size, so a zoomed preview and the full picture treat comparable
// areas. A 4000 x 2000 layer with S4 10 gives 20 at zoom 1 and 10 at zoom 0.5. Other codes get S4
// unscaled.
int32_t Corrections_ZoneSize(int32_t Code, float Zoom, int32_t Width, int32_t Height, int32_t S4) {
  switch (Code) {
    case crDynamizer:
    case crDynamicRange:
    case crSmartFlash:
    case crMidtones:
    case crFillLight: return std::max(1, Rnd((long double)Zoom * (Width + Height) * S4 / 3000.0L));
    default: return S4;
  }
}

TColor Corrections_ToGray(TColor Source) {
  // The weights sum to 100, so white stays 255. The division truncates: pure red gives 7650 / 100
  // = 76.
  const Byte g = Byte((30 * GetRValue(Source) + 60 * GetGValue(Source) + 10 * GetBValue(Source)) / 100);
  return RGB(g, g, g);
}

TCorrectionsEngine::TCorrectionsEngine() { Corrections_BuildTemperatureStrip(TemperatureStrip); }

TCorrectionsEngine::~TCorrectionsEngine() = default;

void Corrections_MakeHistogramSource(const TBitmap& Preview, TBitmap& Source, TbeHistogram& Stats) {
  Source.Assign(Preview);
  Source.SetPixelFormat(pf24bit);
  // A 1000 x 800 preview shrinks to 350 x 280. The floor of 1 keeps a tiny preview from getting an
  // empty size.
  ImgProc_Resize(Source, std::max(1, Rnd(Preview.Width() * 0.35L)), std::max(1, Rnd(Preview.Height() * 0.35L)), 5);
  // Starts from fresh statistics so that nothing from an earlier analysis is carried over.
  Stats = TbeHistogram();
  Stats.Analyze(&Source, BE_WholeRect(Source), false, false);
}

// Fills both the picture and its statistics. Until this has run, RunCorrection skips the automatic
// stretch and the curves histogram is not drawn.
void TCorrectionsEngine::BuildHistogramSource(const TBitmap& Preview) {
  Corrections_MakeHistogramSource(Preview, HistogramSource, HistogramSourceStats);
}

// The key is Z alone: neither the picture nor the rectangle is compared, so ClearLocalMapCache is
// needed when either changes. Fresh bypasses the cache both ways, neither reading nor replacing
// it. The caller owns the returned map and may alter it, because the cache keeps a separate copy.
std::unique_ptr<TBitmap> TCorrectionsEngine::GetLocalContrastMap(TBitmap& Piece, int32_t Z, bool Fresh) {
  if (!Fresh && FContrastMap && FContrastMapKey == Z) return CopyOf(*FContrastMap);
  auto map = std::make_unique<TBitmap>();
  BE_LocalContrastMap(&Piece, map.get(), Z, 0, false, true);
  if (!Fresh) {
    ++MapsBuilt;
    FContrastMap = CopyOf(*map);
    FContrastMapKey = Z;
  }
  return map;
}

// Works as GetLocalContrastMap does, but keyed by the zone count; a change of Piece alone does not
// cause a rebuild.
std::unique_ptr<TBitmap> TCorrectionsEngine::GetLightZonesMap(TBitmap& Piece, int32_t Zones, bool Fresh) {
  if (!Fresh && FZonesMap && FZonesMapKey == Zones) return CopyOf(*FZonesMap);
  auto map = std::make_unique<TBitmap>();
  BE_LocalZonesMap(&Piece, map.get(), Zones);
  if (!Fresh) {
    ++MapsBuilt;
    FZonesMap = CopyOf(*map);
    FZonesMapKey = Zones;
  }
  return map;
}

// Hands out the engine's own mask and reports whether it was filled before. When Built comes back
// false the caller must fill the mask at once, since the next call will claim it is ready. Rebuild
// replaces the object, which ends earlier references to it.
TBEMask& TCorrectionsEngine::GetZoneMask(bool Rebuild, bool& Built) {
  if (Rebuild || !FZoneMask) {
    FZoneMask = std::make_unique<TBEMask>();
    FZoneMaskBuilt = false;
  }
  Built = FZoneMaskBuilt;
  FZoneMaskBuilt = true;  // the caller builds it now
  return *FZoneMask;
}

void TCorrectionsEngine::ClearLocalMapCache() {
  FContrastMap.reset();
  FZonesMap.reset();
  FContrastMapKey = FZonesMapKey = -1;
}

void TCorrectionsEngine::ClearZoneMaskCache() {
  FZoneMask.reset();
  FZoneMaskBuilt = false;
}

void TCorrectionsEngine::RunCorrection(const TCorrectionValues& v, TCorrectionStore& s, TBitmap& B,
                                       const TBitmap& Untouched, const TCorrectionRun& run) {
  // The cached maps and mask do not record which rectangle or scale they were made for, so a final
  // run must not pick up those of a preview.
  if (run.ForApply) {
    ClearZoneMaskCache();
    ClearLocalMapCache();
  }
  const TRect& r = run.Rect;
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  const int32_t Z = Corrections_ZoneSize(v.Code, run.Zoom, run.LayerWidth, run.LayerHeight, v.S4);
  RunOperation(v, s, B, run, Z);
  if (v.AutoStretchShown && v.AutoStretch && HistogramSource.Width() > 0) {
    // The setting is scaled to 80 percent: 50 becomes 40 and 100 becomes 80.
    const int32_t amount = Rnd(v.StretchAmount * 80 / 100.0L);
    if (v.StretchKind == 1)
      G_Pixlib->AutoStretchColors(B, r.Left, r.Top, r.Right, r.Bottom, amount, true, &HistogramSource);
    else
      G_Pixlib->AutoStretchLuminance(B, r.Left, r.Top, r.Right, r.Bottom, amount, true, &HistogramSource);
  }
  TLimitSettings limits = v.Limits;
  // The limits are copied to switch off the channel step here; colour mask, method and selection
  // can still act. This comes after the stretch, so unselected pixels lose that too.
  limits.Channels = 0;
  ApplyLimitingChain(limits, run.Limits, B, Untouched, r);
}

void TCorrectionsEngine::RunCurvesOnMap(const TCorrectionValues& v, TBitmap& B, const TCorrectionRun& run,
                                        std::unique_ptr<TBitmap> Map) {
  // Without a curves editor attached the operation leaves B as it was, even though the tables
  // themselves come from the values.
  if (!Curves) return;
  if (!run.ForApply) Curves->ShowHistogram = false;
  TBitmap piece;
  CopyPiece(B, run.Rect, piece);
  RGBCurves_ApplyThroughMap(&piece, Map.get(), v.Curves, 50);
  DrawPieceBack(piece, B, run.Rect);
}

void TCorrectionsEngine::RunOperation(const TCorrectionValues& v, TCorrectionStore& s, TBitmap& B,
                                      const TCorrectionRun& run, int32_t Z) {
  Tbitmapeditor& ed = *G_BitmapEditor;
  Tmypix& pix = *G_Pixlib;
  const TRect& r = run.Rect;
  // The editor's methods take this inclusive rectangle, while the pix calls get r's own exclusive
  // edges. Mixing them up would gain or lose a row and a column.
  const TInclusiveRect ri = InclusiveOf(r);
  const int32_t S1 = v.S1, S2 = v.S2, S3 = v.S3;
  float hue = 0, sat = 0;
  // The hue, saturation and tolerance are used only by the two pixel effects that limit themselves
  // by colour: shadows/midtones/highlights and the non-editor form of hue/saturation.
  MaskHue(v, hue, sat);
  const float T = v.Limits.Selectivity / 100.0f;
  const bool selective = v.Limits.ColorMask != 0;
  switch (v.Code) {
    case crDynamizer: {
      TBitmap piece;
      CopyPiece(B, r, piece);
      // HistogramMode is passed as Fresh: a run on the histogram picture must not reuse the
      // preview's map or leave its own behind.
      RunCurvesOnMap(v, B, run, GetLocalContrastMap(piece, Z, run.HistogramMode));
      break;
    }
    case crLightZones: {
      TBitmap piece;
      CopyPiece(B, r, piece);
      RunCurvesOnMap(v, B, run, GetLightZonesMap(piece, S1, run.HistogramMode));
      break;
    }
    case crPoints:
      ed.SetWhiteGrayBlackPoints(&B, ri, v.WBNormalize, v.WBOnlyLum, S3, S2, S1, v.White, v.Gray, v.Black);
      break;
    case crDecontrast: ed.Decontrast(&B, ri, v.Option1, S1); break;
    case crDynamicRange:
      // Its tone curves run whatever the strength: at rest the picture must stay as it is.
      if (S1 != 0 || S2 != 0) ed.DynamicRangeRecovery(&B, ri, Z, &HistogramSourceStats, false, false, S2, S1, S1, S1);
      if (S3 != 0) ed.BrightnessContrastCurve(&B, ri, 0, S3 / 255.0, 0.19);
      break;
    case crSmartFlash:
      ed.SmartFlash(&B, ri, 1, 0, 0, Z, S1, S2);
      if (S3 != 0) ed.ReduceHighlights(&B, ri, 1, 0, 0, Z, S3);
      break;
    case crMidtones:
      if (S1 != 0) ed.CompressMidtones(&B, ri, 1, Z, Rnd(S1 / 2.55L));
      break;
    case crFillLight:
      ed.FillLight(&B, ri, S1, S2, Z, 1, 0, 0, 1);
      if (S3 != 0) ed.FillLightContrast(&B, ri, S3 / 3, true);
      break;
    case crFineTuning: {
      // Only the channel being edited is updated; the other three keep what earlier runs stored,
      // and all four are applied together.
      s.FineTuning[size_t(std::clamp(v.SlidersChannel, 0, 3))] = {S1, S2, S3};
      // Stored master, red, green, blue; the editor takes blue, green, red, master.
      TbeChannelArray mid{}, low{}, high{};
      for (size_t c = 0; c < 4; ++c) {
        // Gives 3, 2, 1, 0 for c from 0 to 3: blue, green, red, then master.
        const size_t from = c == 3 ? 0 : 3 - c;
        mid[c] = s.FineTuning[from][0];
        low[c] = s.FineTuning[from][1];
        high[c] = s.FineTuning[from][2];
      }
      ed.LevelsFineTuning(&B, ri, 1, high, low, mid, 1.05f);
      break;
    }
    case crGammaLevels: RunGammaLevels(v, s, B, ri, run); break;
    case crShadowsMidHigh:
      pix.ShadowsMidtonesHighlights(B, r.Left, r.Top, r.Right, r.Bottom, false, S1, S2, S3, selective, hue, sat, T);
      break;
    case crBrightnessContrast: RunBrightnessContrast(v, B, run, ri); break;
    case crCurves: {
      if (!Curves) break;
      TBitmap piece;
      CopyPiece(B, r, piece);
      // Drawn on ordinary preview runs only, neither for the histogram picture nor for the final
      // run.
      if (!run.HistogramMode && !run.ForApply) ShowCurvesHistogram(v);
      RGBCurves_ApplyTables(&piece, v.Curves, v.LumAmount);
      DrawPieceBack(piece, B, r);
      break;
    }
    // The sliders are red, green, blue, so they go in reversed to match the editor's blue, green,
    // red, master order.
    case crChannels: ed.AdjustChannels(&B, ri, v.Option1, TbeChannelArray{S3, S2, S1, 0}); break;
    case crBalanceRGB:
    case crBalanceCMY: {
      const size_t zone = size_t(std::clamp(v.Zone, 0, 3));
      // Zone 3 is stored at half strength: a slider at 40 is kept as 20. As in fine tuning, the
      // remaining zones stay as stored and take part in the call below.
      s.Balance[zone] = zone == 3 ? std::array<int32_t, 3>{S1 / 2, S2 / 2, S3 / 2} : std::array<int32_t, 3>{S1, S2, S3};
      // Cyan, magenta and yellow are the opposites of red, green and blue, so cyan 30 is applied
      // as red -30. The store keeps the unsigned-flipped slider values.
      const int32_t sign = v.Code == crBalanceCMY ? -1 : 1;
      auto triple = [&](size_t z) {
        return TbeChannelArray{sign * s.Balance[z][2], sign * s.Balance[z][1], sign * s.Balance[z][0], 0};
      };
      ed.ColorBalance(&B, ri, triple(3), triple(2), triple(1), triple(0));
      break;
    }
    case crSaturationRGB: ed.SaturationRGB(&B, ri, v.Option1, TbeChannelArray{S3, S2, S1, 0}); break;
    case crSaturationLab:
      // The Lab round trip clips saturated colours even at 0.
      if (S1 != 0 || S2 != 0) ed.SaturationLab(&B, ri, v.Option1, S2, S1);
      break;
    // The editor's form takes fractions, S2 50 becoming 0.25 and S3 50 becoming 0.5, and no colour
    // limit. The other form takes whole numbers and the mask hue.
    case crHueSaturation:
      if (v.ColorSpace == 1)
        ed.HueSaturation(&B, ri, S2 / 200.0, S3 / 100.0, S1);
      else
        pix.HueSaturation(B, r.Left, r.Top, r.Right, r.Bottom, S1, S2 / 2, S3, selective, hue, sat, T);
      break;
    case crTemperature: Multiply(B, ri, Corrections_TemperatureFactors(TemperatureStrip, S1, S2), true); break;
    // A slider at 100 is the unit factor; three of them make Multiply return without touching the
    // picture.
    case crMultipliers: Multiply(B, ri, {S3 / 100.0, S2 / 100.0, S1 / 100.0, 1.0}, v.Option1); break;
    case crCalibrate: {
      if (v.Dest == v.Source) break;
      // The signed distance from Source to Dest for each channel: green 100 to 130 gives 30.
      const TbeChannelArray shifts{GetBValue(v.Dest) - GetBValue(v.Source), GetGValue(v.Dest) - GetGValue(v.Source),
                                   GetRValue(v.Dest) - GetRValue(v.Source), 0};
      Byte mode = 3;
      if (v.CalibrateOption == 1) mode = GetRValue(BE_LuminanceGrayColor(v.Source)) <= 170 ? 1 : 2;
      ed.CalibrateColor(&B, ri, mode, shifts);
      break;
    }
    case crReplaceColor:
      if (v.Dest != v.Source) pix.ReplaceColor(B, r.Left, r.Top, r.Right, r.Bottom, v.Source, v.Dest, S1 / 100.0);
      break;
    case crGrayscale: {
      // Weights that sum to 1, so that grey keeps the picture's brightness.
      const double c = std::max(1, S1 + S2 + S3);
      pix.GrayscaleWeighted(B, r.Left, r.Top, r.Right, r.Bottom, S1 / c, S2 / c, S3 / c);
      break;
    }
    case crInvert: pix.InvertColors(B, r.Left, r.Top, r.Right, r.Bottom); break;
    case crOptimizePalette: {
      TBitmap piece;
      // Only the rectangle's own pixels reach the colour reduction, and at least 4 colours are
      // asked for.
      CopyPiece(B, r, piece);
      TImageEnProc proc(&piece);
      proc.ConvertTo(std::max(4, S1), false);
      DrawPieceBack(piece, B, r);
      break;
    }
    default: break;  // the header rows
  }
}

void TCorrectionsEngine::ShowLevelsHistogram(size_t Channel, TBitmap& Picture) {
  if (!HistogramBox) return;
  static const TCurveHistogramRGBMode modes[4] = {HmAll, HmRed, HmGreen, HmBlue};
  // Channel numbers above 3 are treated as 3, which keeps the index inside the table.
  HistogramBox->SetHistogramRGBMode(modes[std::min<size_t>(Channel, 3)]);
  HistogramBox->CalcHistogram(&Picture);
  HistogramBox->update();
}

// The curves editor shows the histogram of the corrected picture.
void TCorrectionsEngine::ShowCurvesHistogram(const TCorrectionValues& v) {
  if (!Curves || HistogramSource.Width() <= 0) return;
  // The tables are applied to a copy, because changing HistogramSource itself would pile up
  // corrections from one call to the next.
  TBitmap f;
  f.Assign(HistogramSource);
  RGBCurves_ApplyTables(&f, v.Curves, v.LumAmount);
  Curves->CalcHistogram(&f);
  Curves->ShowHistogram = true;
  Curves->update();
}

// Refreshes the histograms from the reduced source without running a correction on the picture.
// Levels show the source as it is, curves show it after the tables; other codes do nothing.
void TCorrectionsEngine::ShowHistograms(const TCorrectionValues& v) {
  if (HistogramSource.Width() <= 0) return;
  if (v.Code == crGammaLevels) {
    ShowLevelsHistogram(size_t(std::clamp(v.HistoChannel, 0, 3)), HistogramSource);
    if (OnLevelsShown) OnLevelsShown(std::clamp(v.S2, 0, 255), std::clamp(v.S3, 0, 255));
  }
  if (v.Code == crCurves) ShowCurvesHistogram(v);
}

// Stores the sliders under the channel being edited, then applies gamma, master levels and channel
// levels from the whole store. Each step is skipped while its values are neutral.
void TCorrectionsEngine::RunGammaLevels(const TCorrectionValues& v, TCorrectionStore& s, TBitmap& B,
                                        const TInclusiveRect& ri, const TCorrectionRun& run) {
  const size_t ch = size_t(std::clamp(v.HistoChannel, 0, 3));
  s.Gammas[ch] = v.S1;
  s.Blacks[ch] = Byte(std::clamp(v.S2, 0, 255));
  s.Whites[ch] = Byte(std::clamp(v.S3, 0, 255));
  // Must precede the editor calls: the levels are set against the histogram of the picture before
  // they act on it.
  if (run.ShowHistogram) ShowLevelsHistogram(ch, B);
  if (OnLevelsShown && !run.ForApply) OnLevelsShown(s.Blacks[ch], s.Whites[ch]);
  Tbitmapeditor& ed = *G_BitmapEditor;
  // Stored master, red, green, blue; the editor takes blue, green, red, master.
  if (std::any_of(s.Gammas.begin(), s.Gammas.end(), [](int32_t g) { return g != 0; }))
    ed.GammaPerChannel(&B, ri, 1, TbeChannelArray{s.Gammas[3], s.Gammas[2], s.Gammas[1], s.Gammas[0]}, 1.05f);
  if (s.Blacks[0] != 0 || s.Whites[0] != 255) ed.Levels(&B, ri, s.Whites[0], s.Blacks[0]);
  bool colour = false;
  // Starts at 1 to leave out the master, which has its own call.
  for (size_t c = 1; c < 4; ++c) colour = colour || s.Blacks[c] != 0 || s.Whites[c] != 255;
  if (colour) {
    // The master went through Levels above: here it stays 0..255, so it is applied once.
    auto pack = [](Byte b, Byte g, Byte r, Byte m) {
      // Blue sits in the low byte. Blue 255, green 200, red 128 and master 255 pack to 0xFF80C8FF.
      return uint32_t(b) | (uint32_t(g) << 8) | (uint32_t(r) << 16) | (uint32_t(m) << 24);
    };
    ed.LevelsPerChannel(&B, ri, pack(s.Whites[3], s.Whites[2], s.Whites[1], 255),
                        pack(s.Blacks[3], s.Blacks[2], s.Blacks[1], 0));
  }
}

// Applies brightness, then contrast, then the smart contrast, each working on the result of the
// one before. A slider at 0 skips its step.
void TCorrectionsEngine::RunBrightnessContrast(const TCorrectionValues& v, TBitmap& B, const TCorrectionRun& run,
                                               const TInclusiveRect& ri) {
  Tbitmapeditor& ed = *G_BitmapEditor;
  const int32_t S1 = v.S1, S2 = v.S2, S3 = v.S3;
  if (S1 != 0) ed.Brightness(&B, ri, S1 > 0 ? 2 : 0, S1);
  // S2 51 gives a strength of 0.2, and S4 125 gives a last argument of 0.7.
  if (S2 != 0) ed.BrightnessContrastCurve(&B, ri, 0, S2 / 255.0, v.S4 / 250.0 + 0.2);
  if (S3 == 0) return;
  // The histogram picture is treated directly and without a mask, so the preview's cached zone
  // mask stays untouched.
  if (run.HistogramMode) {
    if (S3 > 0)
      ed.SmartContrast(&B, ri, S3);
    else
      ed.SmartDecontrast(&B, ri, -S3);
    return;
  }
  const TRect& r = run.Rect;
  TBitmap piece;
  CopyPiece(B, r, piece);
  bool built = false;
  // A final run forces a new mask; previews reuse the one they have, including its position, which
  // is set only when it is built.
  TBEMask& mask = GetZoneMask(run.ForApply, built);
  if (!built) {
    // The mask must be taken from the piece before the contrast curve changes it. The radius
    // follows the size of the whole bitmap, not of the piece.
    mask.LoadFromZones(&piece, Tbitmapeditor::MaskRadiusForSize(B.Width(), B.Height()), false, false, 0);
    mask.SetLeft(r.Left);
    mask.SetTop(r.Top);
  }
  // The curve runs on the piece, whose coordinates start at zero, so ri would be the wrong
  // rectangle here.
  const TInclusiveRect whole = BE_WholeRect(piece);
  if (S3 > 0)
    ed.SmartContrastCurve(&piece, whole, S3);
  else
    ed.SmartDecontrastCurve(&piece, whole, -S3);
  // The size of S3 counts twice, in the curve and in the merge: -40 lowers contrast by 40 and
  // merges the piece with 40 as well.
  mask.ApplyThroughMask(&B, &piece, std::abs(S3), 0, 1, 0);
}

// The one-click quick fix: two histogram analyses, then seven corrections in a fixed order; its
// entry points; and the decontrast correction with its measurement.
//
// Every real quantity of the engine is held as a single, as the tuning was done with singles.
#include <algorithm>
#include <cmath>
#include <memory>

#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BEHistogram.h"
#include "KG_Lib/BEMask.h"
#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BEWaitCursor.h"
#include "KG_Lib/BitmapEditor.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

// K is the weight of A out of 255: 255 gives A, 0 gives B, and A = 40, B = 0, K = 128 gives 20.
int32_t BE_MixByte(int32_t A, int32_t B, int32_t K) {
  return int32_t(Round(((long double)A * K + (long double)(255 - K) * B) / 255));
}

// A High of 0 would divide by zero; such a setting carries no strength.
int32_t BE_ScaleBySetting(const TbeQuickFixSetting& S, int32_t N) {
  if (S.High == 0) return 0;
  // Value 20 of High 100 with N = 95 gives 19.
  return int32_t(Round((long double)S.Value / S.High * N));
}

// The inverse of BE_ScaleBySetting, up to rounding: 19 with High 100 and N = 95 gives 20 again.
int32_t BE_UnscaleBySetting(int32_t V, const TbeQuickFixSetting& S, int32_t N) {
  if (N == 0) return 0;
  // Multiplying unsigned makes an overflow wrap, where a signed product would be undefined
  // behaviour.
  const int32_t product = int32_t(uint32_t(V) * uint32_t(S.High));  // a 32-bit product, as stored
  return int32_t(Round((long double)product / N));
}

// Keeps the fraction, which gamma and colour cast need because their full scale is 1 or less.
float BE_ScaleBySettingSingle(const TbeQuickFixSetting& S, float X) {
  if (S.High == 0) return 0;
  return float((long double)S.Value / S.High * X);
}

// The inverse of BE_ScaleBySettingSingle, with A as the full scale: A = 0.55, B = 0.11 and High
// 100 give 20.
int32_t BE_RatioBySetting(const TbeQuickFixSetting& S, float A, float B) {
  if (A == 0) return 0;
  return int32_t(Round((long double)B / A * S.High));
}

namespace {

float Limit(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Reports the texts and percentages of one run; the final empty text goes out on every path.
class TbeQuickFixReporter {
 public:
  TbeQuickFixReporter(Tbitmapeditor* editor, bool showText, const TbeProgressEvent& onPercent,
                      const TbeStatusTextEvent& onText)
      : Editor(editor), ShowText(showText), OnPercent(onPercent), OnText(onText) {}
  // Runs during exception unwinding too. A text handler that throws from here would end the
  // program, as destructors are noexcept by default.
  ~TbeQuickFixReporter() { Text(QString()); }
  TbeQuickFixReporter(const TbeQuickFixReporter&) = delete;
  TbeQuickFixReporter& operator=(const TbeQuickFixReporter&) = delete;

  void Text(const QString& text) const {
    if (ShowText && OnText) OnText(Editor, text);
  }
  // Percentages do not depend on ShowText, only on a handler being set.
  void Percent(int32_t percent) const {
    if (OnPercent) OnPercent(Editor, percent);
  }

 private:
  Tbitmapeditor* Editor;
  bool ShowText;
  // Held by reference, so both events must outlive the reporter. A nullptr passed by an entry
  // point becomes a temporary that lasts until AutoQuickFix returns.
  const TbeProgressEvent& OnPercent;
  const TbeStatusTextEvent& OnText;
};

}  // namespace

// Values works in two directions. Without UseStored it receives the clip points and strengths
// found, scaled by the High fields the caller has set; with UseStored it supplies them. The
// measurements cover the whole bitmap while the corrections change only Rect.
void Tbitmapeditor::AutoQuickFix(TBitmap* Bitmap, TInclusiveRect Rect, bool ShowText, bool UseStored,
                                 bool SizeScaledClip, TbeQuickFixValues& Values, const TbeProgressEvent& OnPercent,
                                 const TbeStatusTextEvent& OnText) {
  if (!Bitmap || Bitmap->Width() < 1 || Bitmap->Height() < 1) return;
  const Byte kind = BE_PixelFormatKind(*Bitmap);
  if (kind != 2 && kind != 3) return;  // the measurements need blue, green and red
  const int32_t width = Bitmap->Width(), height = Bitmap->Height();
  const TInclusiveRect whole = BE_WholeRect(*Bitmap);
  const TbeQuickFixReporter report(this, ShowText, OnPercent, OnText);
  const auto histogram = std::make_unique<TbeHistogram>();
  TbeHistogram& h = *histogram;

  // Step 1: first analysis.
  report.Text(QStringLiteral("Analyzing picture.."));
  h.Analyze(Bitmap, whole, false, SizeScaledClip);
  // Copied out because the second analysis reuses the same histogram object. Names ending in 0
  // belong to the picture as it came, those ending in 1 to the stretched one.
  const float S0 = h.ShadowShare[4], M0 = h.MidtoneShare[4], H0 = h.HighlightShare[4];
  const float D0 = h.DeepShadowRatio, T0 = h.DeepHighlightRatio;
  const float midB = h.MidtoneShare[0], midG = h.MidtoneShare[1], midR = h.MidtoneShare[2];
  // Taken before stored clip points can overwrite them, as the saturation step needs the measured
  // white points.
  const int32_t origHi[3] = {h.HighClip[0], h.HighClip[1], h.HighClip[2]};

  // Step 2: clip points.
  if (UseStored) {
    for (size_t c = 0; c < 4; ++c) {
      h.LowClip[c] = Values.MinBGR[c];
      h.HighClip[c] = Values.MaxBGR[c];
    }
    h.LowClip[4] = Values.MinGray;
    h.HighClip[4] = Values.MaxGray;
  } else {
    for (size_t c = 0; c < 4; ++c) {
      Values.MinBGR[c] = h.LowClip[c];
      Values.MaxBGR[c] = h.HighClip[c];
    }
    Values.MinGray = h.LowClip[4];
    Values.MaxGray = h.HighClip[4];
  }
  const int32_t lo[3] = {h.LowClip[0], h.LowClip[1], h.LowClip[2]};
  const int32_t hi[3] = {h.HighClip[0], h.HighClip[1], h.HighClip[2]};
  const int32_t lumLo = h.LowClip[4], lumHi = h.HighClip[4];

  // Step 3: derived quantities.
  const int32_t hiTop = std::max({hi[0], hi[1], hi[2]});
  // At least 1, since it is a divisor below and a black picture would give 0.
  const int32_t hiMax = hiTop == 0 ? 1 : hiTop;
  const int32_t hiMin = std::min({hi[0], hi[1], hi[2]});
  const int32_t loMin = std::min({lo[0], lo[1], lo[2]});
  const int32_t loMax = std::max({lo[0], lo[1], lo[2]});
  // The least weight for the common white point, chosen by the channel with the highest one: blue
  // 0.5, green 0.35, red 0.4. Ties go to blue, then green.
  const float P = hi[0] == hiTop ? 0.5f : (hi[1] == hiTop ? 0.35f : 0.4f);
  // How far the channels' black points (t) and white points (u) lie apart. Black points from 10 to
  // 19 give t = 9 / 20 = 0.45; white points from 200 to 228 give u = 28 / 56 = 0.5.
  const float t = float(loMax - loMin) / float(loMax + 1);
  const float u = float(hiMax - hiMin) / float(256 - hiMin);
  // C and D, each held to 0..0.5, set how far the grey clip points are pushed outward in step 4.
  const float C = Limit(((1 - D0) * S0 + M0) * 0.22f * (2.05f - float(lumHi) / float(hiMax)), 0, 0.5f);
  const float D =
      Limit((float(255 - loMin) / float(std::max(1, 255 - lumLo)) + 1) * (M0 - 1.3f * S0) * 0.14f, 0, 0.5f);
  const float aC = float(hiMax - hiMin) / float(std::max(127, hiMax + 1));
  const float aB = float(loMax - loMin) / float(std::max(127, loMax + 1));
  const float E = 0.4f * T0 * H0 + 0.1f * (1 - D0 * S0);

  // Step 4: histogram stretch.
  const int32_t Lhi = int32_t(std::min<int64_t>(255, Round(lumHi + u / 2 * C * float(255 - lumHi))));
  // Wp and Bp weigh the common clip point against each channel's own. At 1 the channels are
  // stretched alike; lower values let them differ, which also shifts the colour balance.
  float Wp = std::max(float(Lhi - 125) / 130.0f, P);
  Wp = std::min((u / 2 + 1 + S0 / 4) * Wp, 1.0f);
  const int32_t Llo = int32_t(std::max<int64_t>(0, Round((1 - t / 2 * D) * float(lumLo))));
  float Bp = std::max(float(100 - Llo) / 100.0f, 0.4f);
  Bp = std::min((t / 2 + 1 + H0 / 4) * Bp, 1.0f);
  int32_t black[3], white[3];
  for (size_t c = 0; c < 3; ++c) {
    // A channel black point of 30 with loMin 10 and Bp = 0.75 becomes 7.5 + 7.5 = 15.
    black[c] = int32_t(std::max<int64_t>(0, Round((1 - Bp) * float(lo[c]) + Bp * float(loMin))));
    white[c] = int32_t(std::min<int64_t>(255, Round((1 - Wp) * float(hi[c]) + Wp * float(hiMax))));
  }
  if (UseStored) {
    // Fades the clip points toward 0 and 255, the full range, so a stored strength of 0 stretches
    // nothing.
    const int32_t k = BE_ScaleBySetting(Values.Stretch, 255);
    for (size_t c = 0; c < 3; ++c) {
      black[c] = BE_MixByte(black[c], 0, k);
      white[c] = BE_MixByte(white[c], 255, k);
    }
  }
  report.Text(QStringLiteral("Applying Histogram Stretch.."));
  // The white points go in before the black ones.
  LevelsPerChannel(Bitmap, Rect, BE_PixelFromBytes(Clamp8(white[0]), Clamp8(white[1]), Clamp8(white[2]), 0),
                   BE_PixelFromBytes(Clamp8(black[0]), Clamp8(black[1]), Clamp8(black[2]), 0));
  // The automatic run applies the stretch in full, which is recorded as the setting's maximum.
  if (!UseStored) Values.Stretch.Value = Values.Stretch.High;
  report.Percent(20);

  // Step 5: second analysis, of the stretched picture.
  h.Analyze(Bitmap, whole, true, SizeScaledClip);
  const float S1 = h.ShadowShare[4], M1 = h.MidtoneShare[4], H1 = h.HighlightShare[4];
  const float D1 = h.DeepShadowRatio, T1 = h.DeepHighlightRatio;
  // The shares now in force, with a small part of the first analysis mixed in.
  const float Sw = 0.05f * S0 + 0.95f * S1, Mw = 0.05f * M0 + 0.95f * M1, Hw = 0.01f * H0 + 0.99f * H1;
  // Splits shadows and highlights into a deep part and the rest: Sw = 0.3 with D1 = 0.4 gives DS =
  // 0.12 and OS = 0.18.
  const float DS = D1 * Sw, OS = Sw - DS, DH = T1 * Hw, OH = Hw - DH;
  // Relative growth of the shadows through the stretch, 1 once they have about doubled: 0.2 to 0.3
  // gives about 0.49. The 0.001 keeps an empty share from dividing by zero.
  const float GS = Limit(Sw / (S0 + 0.001f) - 1, 0, 1);
  const float GH = Limit(Hw / (H0 + 0.001f) - 1, 0, 1);

  // Step 6: fill light and back light.
  float F = 9 * DS * (4 * D + 1) * M0 / (6 * Mw + 1 + 4 * (1 - T1) + 2 * (H0 + Hw) * (4 * C + 1));
  F = std::max(F, 0.0f);
  // Lifts weak values and leaves 1 alone: 0 becomes 0.05 and 0.5 becomes 0.525.
  F = F + 0.05f * (1 - std::min(F, 1.0f));
  float g1 = (1 - F) * 8 * (5 * S0 * (3 * E + 1) + 3.2f * D - 0.6f * C) / (M0 + 1);
  // The upper bound is applied last and wins over the floor of 1, so with Mw = 0.9 the gain is at
  // most 0.8 and weakens F.
  g1 = std::min(std::max(g1, 1.0f), 8 * (1 - Mw));
  F = std::min(F * g1, 1.0f);
  const float g2 = Limit(10 * (Hw - H0) / (F + 1 + 0.3f * M0) + 1, 1, 5);
  F = std::min(F * g2, 1.0f);
  F = (1 - 0.4f * u) * F;
  float R = std::max(((1 - 2 * T1) * Hw * P + H0) / (S0 + 1 + 0.1f * (F / 5 + Mw) + 0.2f * Sw), 0.0f);
  R = (1 - (1 - Sw) * DH) * R;
  const float q = std::max(std::min(Hw / (H0 + 0.001f), 1.5f), R);
  R = q * R;
  R = (1 - 3 * C) * R;
  R = (1 - t / 2) * R;
  R = std::min(R, 1.0f);
  R = std::max((1 - 5 * S0 * aB) * R, 0.0f);
  if (F > 1) F = 1;
  // Faint strengths are dropped altogether. The cleared F and R also enter the formulas of the
  // later steps.
  if (F < 0.02f) F = 0;
  if (R > 1) R = 1;
  if (R < 0.05f) R = 0;
  int32_t SF = int32_t(std::min<int64_t>(Round(255 * F), 255));
  int32_t RH = int32_t(std::min<int64_t>(Round(255 * R), 255));
  // Z is 130 when either deep ratio is 1 and 60 when both are 0, so the radius grows as the deep
  // shares shrink.
  const int32_t Z = int32_t(Round(150 - 20 * (1 + 3.5f * (1 - D1) * (1 - T1))));
  const int32_t radius = int32_t(std::max<int64_t>(
      1, Round(float(width + height) * (0.7f * F + 1 + 0.3f * R) * (1 - Mw / 2) / float(Z))));
  // The stored settings replace the two strengths only; the radius still follows the F and R
  // computed from this picture.
  if (UseStored) {
    SF = BE_ScaleBySetting(Values.FillLight, 255);
    RH = BE_ScaleBySetting(Values.BackLight, 255);
  }
  report.Text(QStringLiteral("Applying Fill Light and Back Light.."));
  FillLight(Bitmap, Rect, SF, RH, radius, 1, 1, 1, 1);
  if (!UseStored) {
    // Stored as a share of High, so that a later run with UseStored gets the same strength back,
    // up to rounding.
    Values.FillLight.Value = BE_UnscaleBySetting(SF, Values.FillLight, 255);
    Values.BackLight.Value = BE_UnscaleBySetting(RH, Values.BackLight, 255);
  }
  report.Percent(40);

  // Step 7: contrast.
  float Kc = std::max((OS * H0 + 1) * Mw - std::max(OH, DS), 0.0f) * 0.3f * (1 - E) * (1 - 2 * C - 2.4f * D);
  Kc = Kc + 0.2f * Mw * (OS * F + DH * R);
  Kc = Kc - 0.7f * S0 * GS - 0.5f * H0 * GH - OS * 5 * DH * (1 - M0);
  Kc = Kc + 0.5f * aB * DS + 0.5f * aC * OH;
  // The bounds narrow as the midtone share grows: from 0.3 down to 0.075 above, and from -0.15 to
  // -0.075 below.
  Kc = std::min(Kc, 0.3f * (1 - 0.75f * M0));
  Kc = std::max(Kc, -0.15f * (1 - 0.5f * M0));
  // Maps -0.15..0.3 to 0..1. Gamma, shadows, highlights and saturation use it to allow for the
  // contrast already given.
  const float Kn = (Kc + 0.15f) / 0.45f;
  int32_t Cv = int32_t(Round(125 * Kc));
  if (UseStored) Cv = BE_ScaleBySetting(Values.Contrast, 125);
  report.Text(QStringLiteral("Applying Auto Contrast.."));
  BrightnessContrastCurve(Bitmap, Rect, 0, Cv / 400.0, 0.2);
  if (!UseStored) Values.Contrast.Value = BE_UnscaleBySetting(Cv, Values.Contrast, 125);
  report.Percent(50);

  // Step 8: gamma.
  const float Lim = std::max(
      GS * 4 * (0.6f * Sw + DS + 0.06f * Mw) * (2 * DH + 1) - 2.5f * GH * (0.7f * H0 + 0.3f * Hw), 0.0f);
  float G0 = ((1 - R) * Hw * (1.5f * Kn + 1) - 0.6f * Sw * (1 - Kn)) * Mw * (D1 + 1 + 3 * D - 0.7f * C);
  // G0 ends between -0.12 and Lim. As Lim is at least 0, the divisor of Gn cannot be 0, and Gn
  // runs from 0 to 1 over that range.
  G0 = std::max(std::min(G0, Lim), -0.12f);
  const float Gn = (G0 + 0.12f) / (Lim + 0.12f);
  // The negative part is set aside so that the gains below act on a G of 0 or more; it is
  // subtracted again near the end.
  const float Neg = std::max(-G0, 0.0f);
  float G = G0 >= 0 ? G0 : 0;
  const float g3 = Limit((2 - Gn) * 5 * (4 * (Sw - S0) + 2 * D - 0.7f * C) / (Mw + 1), 1, 5);
  G = std::min(G * g3, 1.0f);
  G = std::max(((1 - Gn) * 15 * (Hw - H0) * ((Kn + 1) * 0.5f * R + 1 - OH - OS) / (0.65f * M0 + 1) + 1) * G, G);
  G = std::min(G, G * (5 - 2.5f * std::sqrt(F)));
  G = std::max((Mw + 1 - M0) * 3 * (2 - F - R) * (Mw - M0) + G, G);
  G = std::min(G, 1.0f);
  G = (1 + 0.7f * (midG - (midR + midB) / 2)) * G;
  G = (1 - 1.35f * (1 - Kn) * F * (1 - D1)) * G;
  G = (1 - u / 2) * G;
  G = std::max(G - (8 * F + 8) * Neg * (1 - Gn), G0);
  G = std::max(std::min(G, 0.55f), -0.02f);
  const float Ga = (G + 0.02f) / 0.57f;
  const float Gv = UseStored ? BE_ScaleBySettingSingle(Values.Gamma, 0.55f) : G;
  report.Text(QStringLiteral("Applying Gamma Correction.."));
  // A positive Gv slides the first gamma from 2.2 toward 1.35: 0.2 gives 1.76 + 0.27 = 2.03. A
  // negative one raises it above 2.2, and at 0 both gammas are equal.
  if (Gv > 0)
    Gamma(Bitmap, Rect, (1 - Gv) * 2.2f + 1.35f * Gv, 2.2f);
  else
    Gamma(Bitmap, Rect, std::fabs(Gv) + 2.2f, 2.2f);
  if (!UseStored) Values.Gamma.Value = BE_RatioBySetting(Values.Gamma, 0.55f, G);
  report.Percent(60);

  // Step 9: shadows and highlights, 95 at most.
  const float A = std::max(S0 + Hw - 0.6f * H0, 0.0f);
  int32_t HL = int32_t(Round(95 * (0.75f * u * (Wp + 1) + 0.65f * (R + 1) * GH) * (1 - E / 4) *
                             (1 - 0.35f * M0 - 0.2f * S0) * (1 - Kn) * (1 - 1.5f * C)));
  int32_t SL = int32_t(Round(((A * 0.5f * Ga + 1) * 95 * 0.7f * (3.5f * F * (1 - H0) + 1) * GS +
                              95 * 0.75f * t * (Bp + 1)) *
                             (1 - E / 5) * (1 - 0.7f * M0 - 0.4f * H0) * (1 - Kn) * (1 - 2 * D)));
  // Limited before x is computed, because x and the addition below count on SL lying within 0..95.
  SL = EnsureRange(SL, 0, 95);
  HL = EnsureRange(HL, 0, 95);
  const float x = std::min((float(SL) / 95 + 1) * DS, 1.0f);
  if (UseStored) {
    SL = BE_ScaleBySetting(Values.Shadows, 95);
    HL = BE_ScaleBySetting(Values.Highlights, 95);
  } else {
    // Takes a share of the room left up to 95: SL = 50, x = 0.4 and no highlights give 50 + 18 =
    // 68.
    SL = SL + int32_t(Round(x * float(95 - SL) * (1 - H0)));
  }
  const int32_t Avg = int32_t(Round(0.5f * float(SL) + 0.5f * float(HL)));
  // Highlights are passed before shadows.
  PresetCurves(Bitmap, Rect, true, HL, SL);
  if (!UseStored) {
    Values.Shadows.Value = BE_UnscaleBySetting(SL, Values.Shadows, 95);
    Values.Highlights.Value = BE_UnscaleBySetting(HL, Values.Highlights, 95);
  }
  report.Percent(70);

  // Step 10: colour cast.
  report.Text(QStringLiteral("Applying Color Cast Removal.."));
  TRGBTriple X, Y, Zt;
  AutoColorBalance(80, X, whole, Bitmap, Y, Zt);
  // The three triples are averaged per channel, and each channel is then moved by its distance
  // from their grey. Averages of 120, 110 and 100 give grey 110 and shifts of -10, 0 and +10.
  const int32_t avgB = (X.rgbtBlue + Y.rgbtBlue + Zt.rgbtBlue) / 3;
  const int32_t avgG = (X.rgbtGreen + Y.rgbtGreen + Zt.rgbtGreen) / 3;
  const int32_t avgR = (X.rgbtRed + Y.rgbtRed + Zt.rgbtRed) / 3;
  const int32_t grey = (34 * avgB + 33 * avgG + 33 * avgR) / 100;
  const float k = UseStored ? BE_ScaleBySettingSingle(Values.ColorCast, 1) : 1.0f;
  CalibrateColor(Bitmap, Rect, 3,
                 {int32_t(Round(float(grey - avgB) * k)), int32_t(Round(float(grey - avgG) * k)),
                  int32_t(Round(float(grey - avgR) * k)), 0});
  if (!UseStored) Values.ColorCast.Value = Values.ColorCast.High;
  report.Percent(80);

  // Step 11: saturation; a channel whose measured white point stands above the others loses a little.
  report.Text(QStringLiteral("Applying auto Saturation.."));
  TbeChannelArray a{};
  // A measured white point of 255 against a lowest one of 215 gives -10; a channel at or below
  // hiMin gets 0.
  for (size_t c = 0; c < 3; ++c) a[c] = EnsureRange(int32_t(Round(float(hiMin - origHi[c]) / 4)), -30, 0);
  if (UseStored) {
    const int32_t s = BE_ScaleBySetting(Values.Saturation, 20);
    for (size_t c = 0; c < 3; ++c) a[c] += s;
  } else {
    int32_t r = 0;
    try {
      int32_t complement = 0, strength = 0;
      MeasureCastStrength(complement, strength, whole, Bitmap);
      r = 7 - strength;
    } catch (...) {
      r = 0;  // the saturation step goes on without the cast measurement
    }
    r = r + int32_t(Round(5 * (1 - S0) - (1 - Mw) * (30 * float(Avg)) / 100 - 2 * Kn - 5 * (F + R)));
    r = EnsureRange(r, -20, 0);
    // Gives back half of the largest channel loss, after the limit, so r can end above 0. With r =
    // -4 and a lowest a of -10, r becomes 1 and that channel ends at -9.
    r = r - std::min({a[0], a[1], a[2]}) / 2;
    for (size_t c = 0; c < 3; ++c) a[c] += r;
    // Only the common part is stored, as a run with UseStored works out the channel losses afresh
    // and adds the setting to them.
    Values.Saturation.Value = BE_UnscaleBySetting(r, Values.Saturation, 20);
  }
  SaturationRGB(Bitmap, Rect, false, a);
  report.Percent(100);
}

// The values found go into a local object and are dropped; only the corrected picture remains.
void Tbitmapeditor::QuickFix(TBitmap* Bitmap, TInclusiveRect Rect, const TbeStatusTextEvent& OnText,
                             const TbeProgressEvent& OnPercent, bool ShowText) {
  TbeQuickFixValues scratch;
  AutoQuickFix(Bitmap, Rect, ShowText, false, true, scratch, OnPercent, OnText);
}

// Bitmap is corrected here as well, not just measured. The High fields of Values must be set
// beforehand: with High at 0 the strengths come back as 0. No status text goes out, whatever
// ShowText says.
void Tbitmapeditor::QuickFixAnalyze(TBitmap* Bitmap, TInclusiveRect Rect, const TbeProgressEvent& OnPercent,
                                    TbeQuickFixValues& Values, bool ShowText) {
  const TbeWaitCursor wait;
  AutoQuickFix(Bitmap, Rect, ShowText, false, true, Values, OnPercent, nullptr);
}

// Replays stored values. Bitmap should hold the uncorrected picture, or the corrections add up.
void Tbitmapeditor::QuickFixApply(TBitmap* Bitmap, TInclusiveRect Rect, const TbeProgressEvent& OnPercent,
                                  TbeQuickFixValues& Values, bool ShowText) {
  const TbeWaitCursor wait;
  AutoQuickFix(Bitmap, Rect, ShowText, true, false, Values, OnPercent, nullptr);
}

// Scores how far shadows and highlights outweigh the midtones, as 0..255. With shadows and
// highlights 0.4 each, midtones 0.2 and both deep ratios 0.5, E1 is 255 and E2 is 122, giving 169.
int32_t Tbitmapeditor::MeasureDecontrast(TBitmap* Bitmap, TInclusiveRect Rect) {
  const auto h = std::make_unique<TbeHistogram>();
  h->Analyze(Bitmap, Rect, true, true);
  const float Sh = h->ShadowShare[4], Md = h->MidtoneShare[4], Hi = h->HighlightShare[4];
  const float D = h->DeepShadowRatio, T = h->DeepHighlightRatio;
  const int64_t E1 = Round(((Sh + Hi) * 1.5L - Md) * 255);
  const float P = Sh * D, Q = (1 - T) * Hi;
  const int64_t E2 = Round(((P + Q) * 1.7L - Md) * 255);
  return int32_t(std::clamp<int64_t>(Round(E1 * 0.35L + E2 * 0.65L), 0, 255));
}

void Tbitmapeditor::Decontrast(TBitmap* Bitmap, TInclusiveRect Rect, bool ZoneMasked, int32_t Amount) {
  if (Amount == 0) return;
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  // Grows with the picture within 1..6: 1600 x 1200 gives 4, 4000 x 3000 is held at 6.
  const int32_t radius = std::min(6, std::max(1, (Bitmap->Width() + Bitmap->Height()) / 650));
  const TbeWaitCursor wait;
  TBitmap work;
  BE_CopyRect(work, *Bitmap, Rect);
  const TPoint at{Rect.Left, Rect.Top};
  if (!ZoneMasked) {
    // The picture is blended with its own copy in mode 27, with Amount as the strength.
    BlendBitmap(&work, Bitmap, 27, Amount, ExclusiveOf(Rect), at);
    return;
  }
  TBitmap work2;
  work2.Assign(work);
  TBEMask mask;
  mask.LoadFromZones(&work, radius, false, false, 0);
  // Amount is spent here, on a second copy blended with itself. The mask then picks where that
  // copy enters work, and the last blend writes work back at full strength.
  BlendBitmap(&work2, &work2, 27, Amount, TRect{0, 0, work.Width(), work.Height()}, TPoint{0, 0});
  mask.ApplyThroughMask(&work, &work2, 255, 0, 1, 0);
  BlendBitmap(&work, Bitmap, 0, 255, ExclusiveOf(Rect), at);
}

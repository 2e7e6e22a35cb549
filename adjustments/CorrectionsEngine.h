#pragma once
// The effect routine of the corrections dialog: one correction code with the dialog's slider and
// option values run on a 24-bit bitmap inside a rectangle, the caches of its costly masks and
// maps, and the small picture of the dialog that serves histograms and statistics.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "KG_Comps/RGBCurvesdiagrammer.h"
#include "KG_Lib/BEHistogram.h"
#include "adjustments/AdjustmentFrame.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Types.h"

class TBEMask;

// The correction codes of the dialog's list.
enum TCorrectionCode : int32_t {
  crDynamizer = 0,
  crLightZones = 1,
  crPoints = 2,
  crDecontrast = 3,
  crDynamicRange = 4,
  crSmartFlash = 5,
  crMidtones = 6,
  crFillLight = 7,
  crFineTuning = 8,
  crGammaLevels = 9,
  crShadowsMidHigh = 10,
  crBrightnessContrast = 11,
  crCurves = 13,
  crHeader = 14,
  crChannels = 15,
  crBalanceRGB = 16,
  crBalanceCMY = 17,
  crSaturationRGB = 18,
  crSaturationLab = 19,
  crHueSaturation = 20,
  crTemperature = 22,
  crMultipliers = 23,
  crCalibrate = 24,
  crReplaceColor = 25,
  crGrayscale = 26,
  crInvert = 27,
  crOptimizePalette = 28,
};

// The controls a correction reads, as values.
struct TCorrectionValues {
  int32_t Code = crFineTuning;
  int32_t S1 = 0, S2 = 0, S3 = 0, S4 = 5;
  int32_t LumAmount = 50;           // Slider_Lum_Amount
  bool Option1 = false;             // CheckBox_SlidersOption1
  int32_t SlidersChannel = 0;       // ComboBox_SlidersOption1: master, red, green, blue
  int32_t HistoChannel = 0;         // ComboBox_HistoLevels: master, red, green, blue
  int32_t Zone = 3;                 // RadioGroup1: shadows, midlights, highlights, all
  int32_t ColorSpace = 1;           // RadioGroup4: HLS, HVS
  int32_t CalibrateOption = 0;      // RadioGroup_CalibrateOptions: global, target range
  TColor Black = 0, Gray = 0x808080, White = 0xFFFFFF;
  bool WBNormalize = true;          // Button_WB_Normalize down
  bool WBOnlyLum = false;           // CheckBox_WB_OnlyLum
  TColor Source = 0xFFFFFF, Dest = 0xFFFFFF;
  bool AutoStretchShown = true;     // GroupBox_AutoStretch visible
  bool AutoStretch = false;         // CheckBox_AutoStretch
  int32_t StretchKind = 1;          // RadioGroup7: 0 luminance, 1 colours
  int32_t StretchAmount = 100;      // Slider_AutoStretch
  TLimitSettings Limits;            // the colour mask and applying method (no channel limiter)
  TCurveTables Curves;              // the curves editor's tables
};

// Values the dialog keeps per channel or tonal zone while a correction is set up.
struct TCorrectionStore {
  // Levels Fine-tuning: (gamma, shadows, highlights) of master, red, green, blue.
  std::array<std::array<int32_t, 3>, 4> FineTuning{};
  // Gamma & Levels, master, red, green, blue.
  std::array<int32_t, 4> Gammas{};
  std::array<uint8_t, 4> Blacks{};
  std::array<uint8_t, 4> Whites{255, 255, 255, 255};
  // Colour balance: three values of shadows, midlights, highlights and all.
  std::array<std::array<int32_t, 3>, 4> Balance{};
  void Reset() { *this = TCorrectionStore(); }
};

// One call of the routine: where it runs and for what.
struct TCorrectionRun {
  bool HistogramMode = false;
  bool ForApply = false;
  int32_t LayerLeft = 0;
  int32_t LayerTop = 0;
  float Zoom = 1;
  TRect Rect{};               // right and bottom exclusive
  int32_t LayerWidth = 0;     // the full-size picture the zone sizes are measured on
  int32_t LayerHeight = 0;
  TLimitContext Limits;       // selection and ramp of the limiting chain
  // Levels shows the histogram of B; off when a run on the small copy shows its own right after.
  bool ShowHistogram = true;
  // An Apply's run touches no control (it may run on another thread): the refresh after it shows
  // the histograms and marks.
};

// The temperature strip: 509 x 10, cool blue on the left through neutral at column 96 to deep
// orange on the right.
void Corrections_BuildTemperatureStrip(TBitmap& Strip);
constexpr int32_t TemperatureNeutralColumn = 96;

// The multipliers (blue, green, red) of White Balance / Temperature for the two sliders.
std::array<double, 4> Corrections_TemperatureFactors(const TBitmap& Strip, int32_t Temperature, int32_t Tint);

// Zone size of the zone-masked corrections at a zoom.
int32_t Corrections_ZoneSize(int32_t Code, float Zoom, int32_t Width, int32_t Height, int32_t S4);

// The small picture of the dialog's histograms and statistics: Preview shrunk to 35 per cent.
void Corrections_MakeHistogramSource(const TBitmap& Preview, TBitmap& Source, TbeHistogram& Stats);

// The grey of "To Gray >": (30 R + 60 G + 10 B) div 100.
TColor Corrections_ToGray(TColor Source);

class TCorrectionsEngine {
 public:
  TCorrectionsEngine();
  ~TCorrectionsEngine();

  // The curves editor of the curve corrections (not owned) and the histogram display of
  // Gamma & Levels (not owned, may be null).
  TRGBCurves* Curves = nullptr;
  TRGBCurves* HistogramBox = nullptr;
  // Called by Gamma & Levels with the black and white levels of the shown channel.
  std::function<void(int32_t Black, int32_t White)> OnLevelsShown;

  TBitmap TemperatureStrip;
  TBitmap HistogramSource;
  TbeHistogram HistogramSourceStats;

  // The preview picture shrunk to 35 per cent and its histogram.
  void BuildHistogramSource(const TBitmap& Preview);
  // The histograms that Values' correction shows (Gamma & Levels, Curves), from the histogram
  // source: a row shows them as it opens, before any control is touched.
  void ShowHistograms(const TCorrectionValues& Values);

  // Runs the correction of Values on B inside Run.Rect, then auto stretch and the limiting chain.
  // With Run.ForApply it touches no control (Curves and HistogramBox are only asked whether they are set).
  // Untouched is the unprocessed piece of the rectangle. Store takes the values of the shown
  // channel or zone.
  void RunCorrection(const TCorrectionValues& Values, TCorrectionStore& Store, TBitmap& B, const TBitmap& Untouched,
                     const TCorrectionRun& Run);

  // Caches.
  std::unique_ptr<TBitmap> GetLocalContrastMap(TBitmap& Piece, int32_t Z, bool Fresh);
  std::unique_ptr<TBitmap> GetLightZonesMap(TBitmap& Piece, int32_t Zones, bool Fresh);
  // The cached zone mask, or a new empty one (Built false) to be built; Rebuild forces a new one.
  TBEMask& GetZoneMask(bool Rebuild, bool& Built);
  void ClearLocalMapCache();
  void ClearZoneMaskCache();
  // How often a map was made for the cache.
  int32_t MapsBuilt = 0;

 private:
  void RunOperation(const TCorrectionValues& v, TCorrectionStore& s, TBitmap& B, const TCorrectionRun& run,
                    int32_t Z);
  void RunCurvesOnMap(const TCorrectionValues& v, TBitmap& B, const TCorrectionRun& run, std::unique_ptr<TBitmap> Map);
  void RunGammaLevels(const TCorrectionValues& v, TCorrectionStore& s, TBitmap& B, const TInclusiveRect& rect,
                      const TCorrectionRun& run);
  void ShowLevelsHistogram(size_t Channel, TBitmap& Picture);
  void ShowCurvesHistogram(const TCorrectionValues& v);
  void RunBrightnessContrast(const TCorrectionValues& v, TBitmap& B, const TCorrectionRun& run,
                             const TInclusiveRect& rect);

  std::unique_ptr<TBitmap> FContrastMap;
  int32_t FContrastMapKey = -1;
  std::unique_ptr<TBitmap> FZonesMap;
  int32_t FZonesMapKey = -1;
  std::unique_ptr<TBEMask> FZoneMask;
  bool FZoneMaskBuilt = false;
};

#pragma once
// The corrections dialog: 26 exposure and colour corrections in one list, each with its sliders
// and options, a live preview of the current layer with a histogram of the result, Apply into a
// working copy and Ok that stores it as one undo step.
#include <array>
#include <memory>

#include "adjustments/CorrectionsEngine.h"
#include "adjustments/AdjustmentDialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class QToolBar;
class QToolButton;
class QAction;
class TBitmap;
class TPictureComboBox;
class TRGBCurves;

class TFormCorrections : public TAdjustmentDialog {
  Q_OBJECT
 public:
  explicit TFormCorrections(QWidget* Parent = nullptr);
  ~TFormCorrections() override;

  // The list rows: caption "|" picture index, and the code of each.
  static const std::array<const char*, 28> RowTexts;
  static const std::array<int32_t, 28> RowCodes;

  void ShowCorrection(int32_t Code);
  void SetupCorrectionControls(int32_t Code);
  void SelectCorrectionRow(int32_t Code);
  void ResetSliders();
  int32_t CurrentCode() const { return FCode; }

  // The frame's preparation, then the stored values, caches and histogram source start afresh.
  void PreparePreview();
  void HookColorBoxes();
  // The effect routine on B inside Rect; Untouched is the unprocessed piece of Rect.
  void RunCorrection(TBitmap& B, const TBitmap& Untouched, bool HistogramMode, bool ForApply, int32_t LayerLeft,
                     int32_t LayerTop, float Zoom, const TRect& Rect);
  // Where and for what such a run is made.
  TCorrectionRun CorrectionRun(bool HistogramMode, bool ForApply, int32_t LayerLeft, int32_t LayerTop, float Zoom,
                               const TRect& Rect) const;
  void BuildHistogramSource();
  void ClearLocalMapCache() { Engine.ClearLocalMapCache(); }
  void ClearZoneMaskCache() { Engine.ClearZoneMaskCache(); }
  // The engine's caches of local maps and of the zone mask, as the dialog offers them.
  std::unique_ptr<TBitmap> GetLocalContrastMap(TBitmap& Piece, int32_t Z, bool Fresh) {
    return Engine.GetLocalContrastMap(Piece, Z, Fresh);
  }
  std::unique_ptr<TBitmap> GetLightZonesMap(TBitmap& Piece, int32_t Zones, bool Fresh) {
    return Engine.GetLightZonesMap(Piece, Zones, Fresh);
  }
  TBEMask& GetZoneMask(bool Rebuild, bool& Built) { return Engine.GetZoneMask(Rebuild, Built); }
  TCorrectionValues CurrentValues() const;

  void BitBtn6Click();
  void BitBtn7Click();
  void BitBtn3Click();

  TCorrectionsEngine Engine;
  TCorrectionStore Store;

  // ---- controls
  QLabel* Panel1 = nullptr;  // the preview's title
  QLabel* Label15 = nullptr;
  QLabel* Label7 = nullptr;
  TPictureComboBox* ComboBox1 = nullptr;
  QWidget* Panel_AllCommands_In = nullptr;
  QGroupBox* GroupBox_Sliders = nullptr;
  std::array<QWidget*, 4> Panel_Slider{};
  std::array<QLabel*, 4> CaptionLabel{};  // Label1 .. Label4
  std::array<QLabel*, 4> ValueLabel{};    // Label16, Label17, Label18, Label5
  std::array<QSlider*, 4> Slider{};       // Slider1 .. Slider4
  QWidget* Panel_SlidersOptions = nullptr;
  QCheckBox* CheckBox_SlidersOption1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QComboBox* ComboBox_SlidersOption1 = nullptr;
  QWidget* Panel_SlidersOptions_Lum = nullptr;
  QSlider* Slider_Lum_Amount = nullptr;
  QWidget* Panel_WhiteBlackPoints = nullptr;
  TColorBox* shape_Black = nullptr;
  TColorBox* shape_Gray = nullptr;
  TColorBox* shape_White = nullptr;
  QToolButton* button_picker_Black = nullptr;
  QToolButton* button_picker_Gray = nullptr;
  QToolButton* button_picker_White = nullptr;
  QWidget* Panel_WhiteBlackOptions = nullptr;
  QToolButton* Button_WB_Normalize = nullptr;
  QCheckBox* CheckBox_WB_OnlyLum = nullptr;
  QGroupBox* GroupBox_AutoStretch = nullptr;
  QCheckBox* CheckBox_AutoStretch = nullptr;
  TRadioGroup* RadioGroup7 = nullptr;
  QSlider* Slider_AutoStretch = nullptr;
  QGroupBox* GroupBox_Histogram = nullptr;
  TRGBCurves* HistogramBox1 = nullptr;
  QLabel* Label_Min = nullptr;
  QLabel* Label_Max = nullptr;
  QComboBox* ComboBox_HistoLevels = nullptr;
  QWidget* Panel_HistogramPreview = nullptr;
  TRGBCurves* HistogramPreview = nullptr;
  QWidget* Panel_MultipleOptions = nullptr;
  TRadioGroup* RadioGroup4 = nullptr;
  TRadioGroup* RadioGroup1 = nullptr;
  QGroupBox* GroupBox_ReplaceColors = nullptr;
  TColorBox* Shape_SourceColor = nullptr;
  TColorBox* Shape_DestColor = nullptr;
  QToolButton* button_pickerSource = nullptr;
  QToolButton* button_pickerTarget = nullptr;
  QPushButton* BitBtn7 = nullptr;
  QPushButton* BitBtn3 = nullptr;
  TRadioGroup* RadioGroup_CalibrateOptions = nullptr;
  QWidget* Panel_RgbCurves = nullptr;
  TRGBCurves* RGBCurves1 = nullptr;
  QPushButton* BitBtn4 = nullptr;
  QPushButton* BitBtn8 = nullptr;
  QPushButton* BitBtn9 = nullptr;
  QToolBar* TBToolbar_RGBCurves_Mode = nullptr;
  std::array<QAction*, 4> TBItem_RGBCurves{};  // Lum, Red, Green, Blue
  QPushButton* BitBtn6 = nullptr;

 protected:
  void RunEffect(TBitmap& B, const TBitmap& Untouched, bool ForApply, int32_t LayerLeft, int32_t LayerTop, float Zoom,
                 const TRect& Rect) override;
  void AfterEffect(bool ShowOriginal, bool ForApply, int32_t LayerLeft, int32_t LayerTop) override;
  TDetachedEffect DetachedApplyEffect(int32_t LayerLeft, int32_t LayerTop, const TRect& Rect,
                                      const TBitmap& B) override;
  bool ApplyEffectInBands() const override;
  void ResetControlsBesideBands() override;
  void AfterApply() override;
  TPreviewWork ApplyPreviewWork() override;
  void ColorPicked(TColor Color) override;
  void PreviewMouseUp() override;
  std::vector<QToolButton*> PickerButtons() const override;
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildControls();
  void WireControls();
  void SliderMoved(QSlider* Sender, bool Final);
  void ReloadStoredValues();
  void UpdateValueLabels();
  void SetSliderRange(QSlider* S, int32_t Min, int32_t Max);
  static void FitValueLabel(QLabel& Label, int32_t Min, int32_t Max);
  void CheckLumChannel();
  void ShowLevelsMarks(int32_t Black, int32_t White);
  void PlaceLevelsMarks();
  void ResetAppliedControls();

  int32_t FCode = crFineTuning;
  // The levels the marks under the histogram point at.
  int32_t FMarkBlack = 0;
  int32_t FMarkWhite = 255;
};

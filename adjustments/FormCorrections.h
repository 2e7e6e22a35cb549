#pragma once
// The corrections dialog: 26 exposure and colour corrections in one list, each with its sliders
// and options, a live preview of the current layer with a histogram of the result, Apply into a
// working copy and Ok that stores it as one undo step.
#include <array>
#include <memory>

#include "adjustments/CorrectionsEngine.h"
#include "dialogs/EditDialog.h"
#include "platform/vcl/Streams.h"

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
class TColorBox;
class TPictureComboBox;
class TRadioGroup;
class TRGBCurves;

class TFormCorrections : public TEditDialog {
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

  // ---- the frame
  void PreparePreview();
  void RenderPreview(bool ShowOriginal, bool ForApply);
  void RefreshPreview();
  void RequestPreviewRefresh(bool Final);
  void ApplyChanges();
  void ScrollPreview(int32_t DX, int32_t DY);
  void StartColorPick(QToolButton* Sender);
  void HookColorBoxes();
  // The effect routine on B inside Rect; Untouched is the unprocessed piece of Rect.
  void RunCorrection(TBitmap& B, const TBitmap& Untouched, bool HistogramMode, bool ForApply, int32_t LayerLeft,
                     int32_t LayerTop, float Zoom, const TRect& Rect);
  void BuildHistogramSource();
  void ClearLocalMapCache() { Engine.ClearLocalMapCache(); }
  void ClearZoneMaskCache() { Engine.ClearZoneMaskCache(); }
  TCorrectionValues CurrentValues() const;

  void BitBtn2Click();
  void BitBtn1Click();
  void BitBtn6Click();
  void BitBtn7Click();
  void BitBtn3Click();
  void SpeedButton1Click();
  void SpeedButton2Click();

  int32_t ApplyCount = 0;
  float PreviewZoom = 1;
  TRect TargetRect{};
  TCorrectionsEngine Engine;
  TCorrectionStore Store;

  TMemoryStream SourceStream;
  TMemoryStream PreviewStream;
  TMemoryStream AlphaStream;
  TMemoryStream PreviewAlphaStream;
  TMemoryStream ResultStream;

  // ---- controls
  QLabel* Panel1 = nullptr;  // the preview's title
  QLabel* Label15 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QWidget* ScrollBox1 = nullptr;
  QLabel* Image1 = nullptr;
  QComboBox* ComboBox2 = nullptr;
  QLabel* Label8 = nullptr;
  QSpinBox* Edit1 = nullptr;
  QComboBox* ComboBox4 = nullptr;
  QWidget* Panel_ColorMaskCtrls = nullptr;
  QSlider* Slider_ColorMask = nullptr;
  QLabel* Label7 = nullptr;
  TColorBox* Shape_SelectivityColor = nullptr;
  QCheckBox* CheckBox_ExcludeColor = nullptr;
  QToolButton* button_pickerSelectivity = nullptr;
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
  QPushButton* Btn_ViewOriginal = nullptr;
  QPushButton* btnApply = nullptr;
  QPushButton* BitBtn6 = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QTimer* Timer_RefreshPreview = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void reject() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildControls();
  void WireControls();
  void SliderMoved(QSlider* Sender, bool Final);
  void ReloadStoredValues();
  void UpdateValueLabels();
  void SetSliderRange(QSlider* S, int32_t Min, int32_t Max);
  void CheckLumChannel();
  bool FormCloseQuery();
  TBitmap& GetSourceBitmap(bool ForApply);
  void ClearDecoded();
  void ShowLevelsMarks(int32_t Black, int32_t White);

  int32_t FCode = crFineTuning;
  bool FBusy = false;
  bool FFirstShow = false;
  bool FHasLayer = false;
  bool FClosingByOk = false;
  bool FPicking = false;
  bool FDragging = false;
  QPoint FDragStart;
  int32_t FScrollX = 0;
  int32_t FScrollY = 0;
  int32_t FSavedScrollX = 0;
  int32_t FSavedScrollY = 0;
  int32_t FLastDuration = 150;
  TSize FFullSize{};
  TSize FPreviewSize{};
  std::unique_ptr<TBitmap> FSourceFull;
  std::unique_ptr<TBitmap> FSourcePreview;
  std::unique_ptr<TBitmap> FAlphaFull;
  std::unique_ptr<TBitmap> FAlphaPreview;
};

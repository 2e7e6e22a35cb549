#pragma once
// The Filters dialog: the catalogue of filters, their parameter rows, a live preview of the
// current layer limited by colour mask, applying method, channels and selection, Apply to a
// full-size working copy and Ok that stores it into the layer as one undo step.
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QToolButton>

#include <array>
#include <functional>
#include <memory>

#include "adjustments/AdjustmentFrame.h"
#include "adjustments/FilterDispatcher.h"
#include "dialogs/EditDialog.h"
#include "platform/vcl/Streams.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBitmap;
class TSkinData;

// A titled group of radio buttons with an item index, as the dialog's radio groups are.
class TRadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  TRadioGroup(const QString& Caption, const QStringList& Items, int Columns, QWidget* Parent);
  int ItemIndex() const;
  void SetItemIndex(int Index);
  QAbstractButton* Button(int Index) const;
 Q_SIGNALS:
  void Changed();

 private:
  QButtonGroup* FGroup;
};

// A box showing a colour; a click asks for another one.
class TColorBox : public QToolButton {
  Q_OBJECT
 public:
  explicit TColorBox(QWidget* Parent);
  TColor Color() const { return FColor; }
  // Sets the colour; Changed fires only when Notify.
  void SetColor(TColor Color, bool Notify = true);
 Q_SIGNALS:
  void Changed();

 private:
  TColor FColor = 0;
};

class QBoxLayout;
// The live preview's throttle: a final request renders at once; during a drag it renders when
// Timer is idle and starts it, so renders never queue up faster than they are drawn.
void RequestThrottledRefresh(QTimer* Timer, bool Final, const std::function<void()>& Refresh);
// The two view buttons of an adjustment preview, "View Actual Size" (down) and "Zoom To Fit the
// Preview", one group, added to Bar.
void AddViewButtons(QWidget* Parent, QBoxLayout* Bar, QToolButton*& ActualSize, QToolButton*& Fit);

// The frame's "Applying Method" and "Color Mask" groups, added to Row.
struct TFrameLimitControls {
  QComboBox* ComboBox2 = nullptr;
  QLabel* Percent = nullptr;
  QSpinBox* Edit1 = nullptr;
  QComboBox* ComboBox4 = nullptr;
  QWidget* Panel_ColorMaskCtrls = nullptr;
  QToolButton* button_pickerSelectivity = nullptr;
  TColorBox* Shape_SelectivityColor = nullptr;
  QCheckBox* CheckBox_ExcludeColor = nullptr;
  QSlider* Slider_ColorMask = nullptr;
  QLabel* Label19 = nullptr;
};
void BuildFrameLimitControls(QWidget* Parent, QBoxLayout* Row, TFrameLimitControls& C);

class TFormFilters : public TEditDialog {
  Q_OBJECT
 public:
  explicit TFormFilters(QWidget* Parent = nullptr);
  ~TFormFilters() override;

  // Shows the dialog on FilterId over the current layer of the current project.
  void ShowFilter(int32_t FilterId);
  void SelectFilter(int32_t FilterId);
  void BuildFilterTree();
  void SetupFilterControls(int32_t FilterId);
  void SetSliderRanges(int32_t FilterId);
  void UpdateSliderPanel();
  void UpdateCommonOptions();
  void UpdateColorGroup();
  void UpdateExtraOptions();
  void KeepThresholdOrder();
  void LoadViewSettings();

  // ---- the frame
  void PreparePreview();
  void RenderPreview(int32_t FilterId, bool ShowOriginal, bool ForApply);
  void RefreshPreview();
  void RequestPreviewRefresh(bool Final);
  void ApplyChanges();
  void ScrollPreview(int32_t DX, int32_t DY);
  void StartColorPick(QToolButton* Sender);
  // The effect callback: the dispatcher on B inside Rect, then the limiting chain with O.
  void RunFilter(int32_t FilterId, TBitmap& B, int32_t LayerTop, int32_t LayerLeft, float Zoom, const TRect& Rect,
                 const TBitmap& O);
  void BitBtn2Click();
  void BitBtn1Click();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void ComboBox4Change();
  void ComboBox_USM_DetailsClick();
  void TreeView1Click();

  // ---- convolution, colour twisting, simulation
  void LoadConvolutionPreset(int32_t Index);
  void BitBtn5Click();
  void Btn_ColorTwist_ResetClick();
  void Btn_ColorTwist_SaveClick();
  void Btn_ColorTwist_LoadClick();
  void SelectFilterSim(int32_t Index);

  // ---- named presets
  void RefreshPresetList();
  void SavePresetClick();
  void LoadPreset(const QString& Name);
  void DeletePresetClick();

  // The dialog's controls as settings (and back).
  TFilterSettings CurrentSettings() const;
  void SetSettings(const TFilterSettings& Settings);
  TLimitSettings CurrentLimits() const;

  int32_t CurrentFilterId() const { return FFilterId; }
  int32_t ApplyCount = 0;
  float PreviewZoom = 1;
  TRect TargetRect{};

  // Streams of the current layer (Part of the frame's data).
  TMemoryStream SourceStream;
  TMemoryStream PreviewStream;
  TMemoryStream AlphaStream;
  TMemoryStream PreviewAlphaStream;
  TMemoryStream ResultStream;

  // ---- controls
  QLabel* label_FilterName = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QWidget* ScrollBox1 = nullptr;
  QLabel* Image1 = nullptr;
  QTreeWidget* TreeView1 = nullptr;
  QPushButton* Btn_ViewOriginal = nullptr;
  QPushButton* btnApply = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QWidget* Panel_sliders = nullptr;
  std::array<QWidget*, 5> Panel_Slider{};
  std::array<QLabel*, 5> Label{};
  std::array<QLabel*, 5> LabelB{};
  std::array<QSlider*, 5> Slider{};
  QWidget* Panel_USM = nullptr;
  QDoubleSpinBox* FSpinEdit_USM_Radius = nullptr;
  QDoubleSpinBox* FSpinEdit_USM_Amount = nullptr;
  QSlider* Slider_USM_Equalize = nullptr;
  QComboBox* ComboBox_USM_Details = nullptr;
  QGroupBox* Groupbox_Color = nullptr;
  QWidget* Panel_Color_Options = nullptr;
  QWidget* Panel_Color_Blend = nullptr;
  QWidget* Panel_Color_Preserve = nullptr;
  QComboBox* CB_ColorBlendMode = nullptr;
  QComboBox* CB_PreserveLum = nullptr;
  QToolButton* button_picker = nullptr;
  TColorBox* Shape_Color = nullptr;
  QWidget* Panel_Common_Options = nullptr;
  QComboBox* CB_FilterBlendMode = nullptr;
  QComboBox* CB_Sepia = nullptr;
  QComboBox* CB_FilterSim = nullptr;
  QCheckBox* CheckBox_BlackWhite = nullptr;
  QCheckBox* CheckBox_Colored = nullptr;
  QWidget* Panel_ExtraOptions = nullptr;
  QGroupBox* GroupBox_Convolution = nullptr;
  std::array<QSpinBox*, 25> EditF{};
  QComboBox* ComboBox_ConvFilters = nullptr;
  QPushButton* BitBtn5 = nullptr;
  QGroupBox* GroupBox_TwistingMatrix = nullptr;
  std::array<QSpinBox*, 9> UpDownTwist{};
  QPushButton* Btn_ColorTwist_Reset = nullptr;
  QPushButton* Btn_ColorTwist_Save = nullptr;
  QPushButton* Btn_ColorTwist_Load = nullptr;
  QPlainTextEdit* memoFilterSim = nullptr;
  TRadioGroup* rgFrameLightPosition = nullptr;
  TRadioGroup* rgButtonizeLightPosition = nullptr;
  TRadioGroup* rgNoise = nullptr;
  TRadioGroup* rgRipple = nullptr;
  QGroupBox* GroupBox_Channels = nullptr;
  QComboBox* ComboBox_Channels = nullptr;
  QWidget* Panel_randomize = nullptr;
  QPushButton* button_Randomize = nullptr;
  QGroupBox* GroupBox_BilateralFilterType = nullptr;
  QComboBox* ComboBox_Bilateral_FilterType = nullptr;
  QWidget* Panel_Watercolor = nullptr;
  QComboBox* ComboBox_Watercolor = nullptr;
  QComboBox* ComboBox2 = nullptr;
  QSpinBox* Edit1 = nullptr;
  QLabel* Label8 = nullptr;
  QComboBox* ComboBox4 = nullptr;
  QWidget* Panel_ColorMaskCtrls = nullptr;
  QToolButton* button_pickerSelectivity = nullptr;
  QCheckBox* CheckBox_ExcludeColor = nullptr;
  TColorBox* Shape_SelectivityColor = nullptr;
  QSlider* Slider_ColorMask = nullptr;
  QLabel* Label19 = nullptr;
  QComboBox* ComboBox_Presets = nullptr;
  QPushButton* Btn_PresetSave = nullptr;
  QPushButton* Btn_PresetDelete = nullptr;
  QTimer* Timer_RefreshPreview = nullptr;

  // The file dialogs' filter of the colour-twisting presets.
  static QString ColorTwistFilter();

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void reject() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildControls();
  void WireControls();
  bool FormCloseQuery();
  TBitmap& GetSourceBitmap(bool ForApply);
  void ShowBitmap(const TBitmap& Shown, bool WithAlpha);
  void ClearDecoded();
  void SetSliderRange(QSlider* S, int32_t Min, int32_t Max);
  void UpdateValueLabels();

  int32_t FFilterId = -1;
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
  std::vector<TRGBTriple> FTilesColors;
};

#pragma once
// The Filters dialog: the catalogue of filters, their parameter rows, a live preview of the
// current layer limited by colour mask, applying method, channels and selection, Apply to a
// full-size working copy and Ok that stores it into the layer as one undo step.
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QToolButton>

#include <array>
#include <functional>
#include <memory>

#include "adjustments/AdjustmentDialog.h"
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
class THSVColorBox;
class TPaletteFrame;
class TPegtopCustomColorGradient;
class TSkinData;

class TFormFilters : public TAdjustmentDialog {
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
  // The effect callback: the dispatcher on B inside Rect, then the limiting chain with O.
  void RunFilter(int32_t FilterId, TBitmap& B, int32_t LayerTop, int32_t LayerLeft, float Zoom, const TRect& Rect,
                 const TBitmap& O);
  void ComboBox_USM_DetailsClick();
  void TreeView1Click();
  void HSVBox1Change();
  void Shape_ColorChange();
  // The number edits refresh only while their text reads as a number.
  void EditF1KeyUp(int32_t Index);
  void FSpinEdit_USM_RadiusChange();
  void FSpinEdit_USM_AmountChange();

  // ---- the borrowed Texture and Gradients palettes
  void ShowAddOnPalette(TPaletteFrame* Palette);
  void WireAddOnPalette(TPaletteFrame* Palette);
  void HideAddOnPalette(TPaletteFrame* Palette);
  void TextureChanged(bool Categories, bool Category, bool Tile, bool Settings);
  void GradientChanged(TPegtopCustomColorGradient* Sender);
  // The program's palettes; the main window hands over its own, else one is made and kept.
  std::function<TPaletteFrame*()> GetTexturePalette;
  std::function<TPaletteFrame*()> GetGradientsPalette;
  TPaletteFrame* TexturePalette();
  TPaletteFrame* GradientsPalette();

  // ---- convolution, colour twisting, simulation
  void LoadConvolutionPreset(int32_t Index);
  void BitBtn5Click();
  void Btn_ColorTwist_ResetClick();
  void Btn_ColorTwist_SaveClick();
  void Btn_ColorTwist_LoadClick();
  void SelectFilterSim(int32_t Index);
  void ComboBox_ConvFiltersChange(int32_t Index);
  void UpDownF1MouseUp();

  // ---- named presets
  void RefreshPresetList();
  void SavePresetClick();
  void LoadPreset(const QString& Name);
  void DeletePresetClick();

  // The dialog's controls as settings (and back).
  TFilterSettings CurrentSettings() const;
  void SetSettings(const TFilterSettings& Settings);
  TLimitSettings CurrentLimits() const;
  TLimitSettings EffectLimits() const override { return CurrentLimits(); }

  int32_t CurrentFilterId() const { return FFilterId; }

  // ---- controls
  QWidget* Panel_FilterName = nullptr;
  QLabel* label_FilterName = nullptr;
  QWidget* Panel_List = nullptr;
  QTreeWidget* TreeView1 = nullptr;
  QWidget* Panel_AllCommands = nullptr;
  QWidget* Panel_ApplyButton = nullptr;
  QWidget* Panel_AddOn = nullptr;
  QWidget* Panel_ConfirmButtons = nullptr;
  QWidget* Panel_OkCancel = nullptr;
  THSVColorBox* HSVBox1 = nullptr;
  QComboBox* CB_Colorize = nullptr;
  QTimer* Timer_Changing = nullptr;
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
  QLabel* Label19 = nullptr;
  QComboBox* ComboBox_Presets = nullptr;
  QPushButton* Btn_PresetSave = nullptr;
  QPushButton* Btn_PresetDelete = nullptr;

  // The file dialogs' filter of the colour-twisting presets.
  static QString ColorTwistFilter();

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  TDetachedEffect DetachedApplyEffect(int32_t LayerLeft, int32_t LayerTop, const TRect& Rect,
                                      const TBitmap& B) override;
  void RunEffect(TBitmap& B, const TBitmap& Untouched, bool ForApply, int32_t LayerLeft, int32_t LayerTop, float Zoom,
                 const TRect& Rect) override;
  bool EffectReachesWholeBitmap() const override;
  void ColorPicked(TColor Color) override;
  std::vector<QToolButton*> PickerButtons() const override;

 private:
  // The effect of FilterId and the limiting chain with what they read from the window and the
  // project taken now: the job touches only the bitmaps it is given.
  TDetachedEffect FilterJob(int32_t FilterId, const TBitmap& B, int32_t LayerTop, int32_t LayerLeft, float Zoom,
                            const TRect& Rect);
  void BuildControls();
  void WireControls();
  void SetSliderRange(QSlider* S, int32_t Min, int32_t Max);
  void UpdateValueLabels();
  // The user chose the filter colour (colour box or HSV box).
  void UserColorChanged();
  // Centres a hosted palette in Panel_AddOn, which takes its height.
  void PlaceAddOnPalette(TPaletteFrame* Palette);
  void FitCommandColumn();
  void FitCatalogue();

  int32_t FFilterId = -1;
  std::vector<TRGBTriple> FTilesColors;
  // A borrowed palette's own window flags, given back when it leaves the dialog.
  Qt::WindowFlags FPaletteFlags;
  QPoint FPalettePos;
  bool FPaletteRolledDown = true;
  bool FGradientListening = false;
};

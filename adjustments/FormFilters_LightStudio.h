#pragma once
// The light studio: a double beam, an elliptic spot or a star burst painted onto the current
// layer, placed with the mouse on the preview, limited by colour mask, applying method and
// selection; Apply burns a light in so that several can be stacked, Ok stores them as one undo step.
#include <array>
#include <memory>

#include "KG_Lib/Mypix.h"
#include "adjustments/AdjustmentFrame.h"
#include "dialogs/EditDialog.h"
#include "platform/vcl/Streams.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class QToolButton;
class TColorBox;

using TLightParams_Spot = TLightSpot;
using TLightParams_Beam = TLightBeam;
using TLightParams_Star = TLightRays;

class TFormFilters_LightStudio : public TEditDialog {
  Q_OBJECT
 public:
  explicit TFormFilters_LightStudio(QWidget* Parent = nullptr);
  ~TFormFilters_LightStudio() override;

  void ShowLightStudio(int32_t EffectIndex);
  void LoadLastSettings();
  void SaveSettings();
  void SetEffect(int32_t Index);
  void RenderPreview(bool BeforeOnly, bool FullSize);
  void RefreshPreview();
  void RequestPreviewRefresh(bool Immediate);
  void ApplyChanges();
  void StartColorPick(QToolButton* Sender);
  void BitBtn2Click();

  int32_t EffectIndex() const { return FEffect; }
  TLimitSettings CurrentLimits() const;
  float PreviewScale() const;
  static constexpr int32_t BoxWidth = 430;
  static constexpr int32_t BoxHeight = 380;

  TLightParams_Spot LightSpot;
  TLightParams_Beam LightBeam;
  TLightParams_Star LightStar;
  TMemoryStream ResultStream;

  QComboBox* ComboBox_SelectLightEffect = nullptr;
  std::array<QWidget*, 9> Panel_Slider{};
  std::array<QLabel*, 9> Label{};
  std::array<QSlider*, 9> Slider{};
  QWidget* Panel_Sliders = nullptr;
  QWidget* Panel_LightBlendMode = nullptr;
  QComboBox* ComboBox_LightBlendMode = nullptr;
  TColorBox* Shape_Color = nullptr;
  QToolButton* button_picker = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QToolButton* SpeedButton3 = nullptr;
  QToolButton* SpeedButton4 = nullptr;
  QWidget* ScrollBox1 = nullptr;
  QLabel* Image1 = nullptr;
  QComboBox* ComboBox2 = nullptr;
  QSpinBox* Edit1 = nullptr;
  QLabel* Label10 = nullptr;
  QComboBox* ComboBox4 = nullptr;
  QWidget* Panel_ColorMaskCtrls = nullptr;
  TColorBox* Shape_SelectivityColor = nullptr;
  QSlider* Slider_ColorMask = nullptr;
  QCheckBox* CheckBox_ExcludeColor = nullptr;
  QToolButton* button_pickerSelectivity = nullptr;
  QPushButton* PreviewBtn = nullptr;
  QPushButton* btnApply = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QTimer* Timer_RefreshPreview = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void reject() override;
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildControls();
  void PrepareSources();
  TBitmap& Source(bool FullSize);
  void ShowPicture(const TBitmap& Shown);
  void SliderReleased(int Index);
  void KeepMajorAxis();
  void ClearDecoded();

  int32_t FEffect = 0;
  bool FBusy = false;
  bool FPicking = false;
  bool FDragMode = true;
  bool FDragging = false;
  bool FHasLayer = false;
  QPoint FDragStart;
  int32_t FScrollX = 0;
  int32_t FScrollY = 0;
  int32_t FSavedScrollX = 0;
  int32_t FSavedScrollY = 0;
  int32_t FLastDuration = 150;
  TRect FTarget{};
  TSize FFullSize{};
  TSize FPreviewSize{};
  TMemoryStream FSourceStream;
  TMemoryStream FPreviewStream;
  TMemoryStream FAlphaStream;
  TMemoryStream FPreviewAlphaStream;
  std::unique_ptr<TBitmap> FSourceFull;
  std::unique_ptr<TBitmap> FSourcePreview;
  std::unique_ptr<TBitmap> FAlphaFull;
  std::unique_ptr<TBitmap> FAlphaPreview;
};

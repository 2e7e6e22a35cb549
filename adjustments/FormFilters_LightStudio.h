#pragma once
// The light studio: a double beam, an elliptic spot or a star burst painted onto the current
// layer, placed with the mouse on the preview, limited by colour mask, applying method and
// selection; Apply burns a light in so that several can be stacked, Ok stores them as one undo step.
#include <array>

#include "KG_Lib/Mypix.h"
#include "adjustments/AdjustmentDialog.h"
#include "adjustments/AdjustmentFrame.h"

class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

using TLightParams_Spot = TLightSpot;
using TLightParams_Beam = TLightBeam;
using TLightParams_Star = TLightRays;

class TFormFilters_LightStudio : public TAdjustmentDialog {
  Q_OBJECT
 public:
  explicit TFormFilters_LightStudio(QWidget* Parent = nullptr);

  void ShowLightStudio(int32_t EffectIndex);
  void LoadLastSettings();
  void SaveSettings();
  void SetEffect(int32_t Index);
  void StartColorPick(QToolButton* Sender);
  // The frame's render (BeforeOnly, FullSize) and Apply serve the studio as they are.
  using TAdjustmentDialog::ApplyChanges;
  using TAdjustmentDialog::RenderPreview;

  int32_t EffectIndex() const { return FEffect; }

  TLightParams_Spot LightSpot;
  TLightParams_Beam LightBeam;
  TLightParams_Star LightStar;

  QComboBox* ComboBox_SelectLightEffect = nullptr;
  // The nine slider rows, each a caption row (Panel_Lab1.., Label1..) over a slider row
  // (Panel_Slider1.., Slider1..).
  std::array<QWidget*, 9> Panel_Lab{};
  std::array<QLabel*, 9> Label{};
  std::array<QWidget*, 9> Panel_Slider{};
  std::array<QSlider*, 9> Slider{};
  QWidget* Panel_Sliders = nullptr;
  QWidget* Panel_LightBlendMode_Label = nullptr;
  QWidget* Panel_LightBlendMode = nullptr;
  QComboBox* ComboBox_LightBlendMode = nullptr;
  TColorBox* Shape_Color = nullptr;
  QToolButton* button_picker = nullptr;
  QToolButton* SpeedButton3 = nullptr;
  QToolButton* SpeedButton4 = nullptr;
  QLabel* Label10 = nullptr;
  QPushButton* PreviewBtn = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void RunEffect(TBitmap& B, const TBitmap& Untouched, bool ForApply, int32_t LayerLeft, int32_t LayerTop, float Zoom,
                 const TRect& Rect) override;
  TDetachedEffect DetachedApplyEffect(int32_t LayerLeft, int32_t LayerTop, const TRect& Rect,
                                      const TBitmap& B) override;
  void AfterApply() override;
  void ColorPicked(TColor Color) override;
  std::vector<QToolButton*> PickerButtons() const override;
  void PreviewPointPlaced(QPoint P) override;

 private:
  void BuildControls();
  // The light of the controls at Zoom as a job that reads no widget.
  TDetachedEffect LightJob(float Zoom, int32_t LayerLeft, int32_t LayerTop, const TRect& Rect);
  void SliderReleased(int Index);
  void KeepMajorAxis();
  void MouseModeChanged();

  int32_t FEffect = 0;
};

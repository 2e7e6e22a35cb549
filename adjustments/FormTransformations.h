#pragma once
// The transformations dialog: one of fourteen geometric transformations over the whole current
// layer (or the background), previewed, applied repeatedly on the last result and stored by Ok as
// one undo step; the layer may change size, and borders added to the background move the others.
#include <array>

#include "adjustments/AdjustmentDialog.h"
#include "adjustments/Transformations.h"

class QCheckBox;
class QLabel;
class QSlider;
class QSpinBox;
class QToolButton;
class QTreeWidget;

class TFormTransformations : public TAdjustmentDialog {
  Q_OBJECT
 public:
  explicit TFormTransformations(QWidget* Parent = nullptr);

  void ShowTransformation(int32_t Id);
  void LoadSettings();
  void SelectTransformation(int32_t Id);
  void SetupSliders(int32_t Id);
  void RenderPreview(bool FullSize);
  // The whole layer is transformed; there is no untouched original to show.
  void RenderPreview(bool ShowOriginal, bool ForApply) override;
  void Transform(TBitmap& Bitmap, TBitmap* Companion, double Scale, bool AlphaPass);
  // The frame's Apply, with the dialog's own taking of the result.
  using TAdjustmentDialog::ApplyChanges;
  void Button_ResetClick();

  int32_t CurrentId() const { return FId; }
  TTransformSettings CurrentSettings() const;
  TLayersOffsetScale LastOffsetScale;
  TLayersOffsetScale AccumulatedOffsetScale;

  QTreeWidget* TreeView1 = nullptr;
  QLabel* Panel1 = nullptr;
  QWidget* Panel_Color = nullptr;
  TColorBox* Shape_Color = nullptr;
  std::array<QWidget*, 4> Panel_Slider{};
  std::array<QLabel*, 4> Label{};
  std::array<QLabel*, 4> LabelB{};
  std::array<QSlider*, 4> Slider{};
  QWidget* Panel_Sliders = nullptr;
  QWidget* Panel_SlidersOptions = nullptr;
  QToolButton* SpeedButton_Rotate_ToVert = nullptr;
  QToolButton* SpeedButton_Rotate_ToHorz = nullptr;
  QCheckBox* CheckBox_Linked = nullptr;
  QWidget* Panel_Bumping = nullptr;
  QSpinBox* UpDown1 = nullptr;
  QPushButton* Button_Reset = nullptr;

 protected:
  void RunEffect(TBitmap&, const TBitmap&, bool, int32_t, int32_t, float, const TRect&) override {}
  void ColorPicked(TColor) override {}
  std::vector<QToolButton*> PickerButtons() const override { return {}; }
  void PreviewLineDrawn(QPoint Start, QPoint End) override;
  void PreviewScrolled() override;
  TSize ScrollExtent() const override;
  void TakeApplyResult() override;
  TPreviewWork ApplyPreviewWork() override;
  void AfterApply() override;
  void StoreResult() override;

 private:
  void BuildControls();
  void SliderMoved(int Index, bool Final);
  void UpdateHints();
  void UpdateValueLabels();
  void PlaceImage();
  void LineButtonToggled(QToolButton* Sender);

  int32_t FId = -1;
  // At actual size the preview may show only the part in the box: its place in the whole
  // transformed picture and that picture's size.
  bool FShownPart = false;
  TPoint FShownOrigin{};
  TSize FShownExtent{};
};

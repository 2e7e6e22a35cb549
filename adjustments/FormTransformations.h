#pragma once
// The transformations dialog: one of fourteen geometric transformations over the whole current
// layer (or the background), previewed, applied repeatedly on the last result and stored by Ok as
// one undo step; the layer may change size, and borders added to the background move the others.
#include <QtGui/QImage>

#include <array>
#include <memory>

#include "adjustments/Transformations.h"
#include "dialogs/EditDialog.h"
#include "platform/vcl/Streams.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class QToolButton;
class QTreeWidget;
class TColorBox;

class TFormTransformations : public TEditDialog {
  Q_OBJECT
 public:
  explicit TFormTransformations(QWidget* Parent = nullptr);

  void ShowTransformation(int32_t Id);
  void LoadSettings();
  void SelectTransformation(int32_t Id);
  void SetupSliders(int32_t Id);
  void RenderPreview(bool FullSize);
  void RefreshPreview();
  void RequestPreviewRefresh(bool Final);
  void ApplyChanges();
  void Transform(TBitmap& Bitmap, TBitmap* Companion, double Scale, bool AlphaPass);
  void BitBtn2Click();
  void Button_ResetClick();

  int32_t CurrentId() const { return FId; }
  TTransformSettings CurrentSettings() const;
  TLayersOffsetScale LastOffsetScale;
  TLayersOffsetScale AccumulatedOffsetScale;
  static constexpr int32_t BoxWidth = 440;
  static constexpr int32_t BoxHeight = 380;

  QTreeWidget* TreeView1 = nullptr;
  QLabel* Panel1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QWidget* ScrollBox1 = nullptr;
  QLabel* Image1 = nullptr;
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
  QPushButton* btnApply = nullptr;
  QPushButton* Button_Reset = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QTimer* Timer_RefreshPreview = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void reject() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildControls();
  void SliderMoved(int Index, bool Final);
  void UpdateHints();
  void UpdateValueLabels();
  void PlaceImage();
  void BuildSources();
  void DrawXorLine(const QPoint& From, const QPoint& To);
  void LineButtonToggled(QToolButton* Sender);

  int32_t FId = -1;
  bool FBusy = false;
  bool FHasLayer = false;
  bool FLineMode = false;
  bool FMousePressed = false;
  bool FDragging = false;
  QPoint FLineStart;
  QPoint FLastLineEnd{-1000, 0};
  QPoint FDragStart;
  int32_t FScrollX = 0;
  int32_t FScrollY = 0;
  int32_t FLastDuration = 150;
  TSize FFullSize{};
  TSize FPreviewSize{};
  QImage FShown;
  TMemoryStream FResultStream;
  TMemoryStream FSourceStream;
  TMemoryStream FPreviewStream;
  TMemoryStream FAlphaStream;
  TMemoryStream FPreviewAlphaStream;
};

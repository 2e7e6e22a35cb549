#pragma once
// The alpha channel editor: invert, fill, transparency gradient, feather, a geometric shape or a
// shape from a picture file applied to the current image layer's transparency, with a live
// preview over a checkerboard; "Apply" stores the layer with an undo record.
#include <functional>
#include <memory>

#include "dialogs/EditDialog.h"
#include "platform/vcl/Types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class TBitmap;
class TFrameButtons;
class TImageEnVect;
class TKavroGradient;
class TLSlider;
class TMemoryStream;
class TPegtopCustomColorGradient;
class TPegtopGradientKey;

// The inputs of one alpha computation: the operation and the state of the controls.
struct TAlphaChannelParams {
  int32_t Operation = -1;
  int32_t S[7] = {0, 100, 0, 0, 0, 0, 0};  // S[1]..S[6]: the six slider positions
  bool ANDMode = false;
  bool TextureLike = false;
  bool Invert = false;
  bool Adapt = false;
  bool ShapeOval = true;
  // The shape picture of operation 5 (24-bit), already loaded.
  const TBitmap* ShapeFile = nullptr;
  // Draws the transparency gradient over the whole of A (operation 2).
  std::function<void(TBitmap& A, bool ANDMode)> DrawGradient;
};

// The operation on A (24-bit grey, 0 opaque .. 255 transparent) at scale s; codes outside 0..5
// change nothing.
void AlphaChannel_RunOperation(const TAlphaChannelParams& Params, TBitmap& A, double s);
// P (24-bit) takes A's blue channel as its alpha: R becomes a 32-bit picture.
void AlphaChannel_Combine(const TBitmap& P, const TBitmap& A, TBitmap& R);

class TFormLayerAlphaChannel : public TEditDialog {
  Q_OBJECT
 public:
  explicit TFormLayerAlphaChannel(QWidget* Parent = nullptr);
  ~TFormLayerAlphaChannel() override;

  // Loads the settings, shows the window and selects Operation (unless UnsetMarker).
  void Execute(int32_t Operation);
  void SelectOperation(int32_t Code);
  // The alpha of P and A at full size (Apply) or shrunk to the preview box, into R.
  void ComputeAlpha(TBitmap& P, TBitmap& A, TBitmap& R, bool FullSize);
  void RenderPreview();
  void Apply();
  TAlphaChannelParams Params() const;

  QComboBox* ComboBox1 = nullptr;
  TLSlider* Slider1 = nullptr;
  TLSlider* Slider2 = nullptr;
  TLSlider* Slider3 = nullptr;
  TLSlider* Slider4 = nullptr;
  TLSlider* Slider5 = nullptr;
  TLSlider* Slider6 = nullptr;
  QLabel* SliderLabels[7] = {};
  QLabel* Label1b = nullptr;
  QLabel* Label2b = nullptr;
  QLabel* Label3b = nullptr;
  QLabel* Label4b = nullptr;
  QLabel* Label5b = nullptr;
  QLabel* Label6b = nullptr;
  QWidget* SliderPanels[7] = {};
  QWidget* Panel_Sliders = nullptr;
  QCheckBox* CheckBox_ANDMode = nullptr;
  QCheckBox* CheckBox_TextureLike = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QPushButton* BitBtn3 = nullptr;
  QWidget* Panel_Shape = nullptr;
  QToolButton* TBItem_ShapeOval = nullptr;
  QToolButton* TBItem_ShapeSquare = nullptr;
  QWidget* Panel_Gradient = nullptr;
  QLabel* GradientBar1 = nullptr;
  QComboBox* CB_Style = nullptr;
  TFrameButtons* Framebuttons1 = nullptr;
  TImageEnVect* Image_GradientPreview = nullptr;
  QScrollArea* ScrollBox1 = nullptr;
  QLabel* Image1 = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QTimer* Timer_RefreshPreview = nullptr;
  std::unique_ptr<TKavroGradient> AlphaGradient;

  // The preview box (the scroll box's client size); tests may set it.
  QSize PreviewBox;
  int32_t LastRenderMs = 150;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TLSlider* SliderN(int n) const;
  void GradientChanged(TPegtopCustomColorGradient* Sender);
  void ShowGradientBar();
  int32_t BarKeyAt(int32_t X) const;
  int32_t BarPositionAt(int32_t X) const;
  void DirectionChanged();
  void ChooseShapeFile();
  void SliderMoving();
  void SliderReleased();
  void SaveSettings();
  std::unique_ptr<TMemoryStream> FLayerPicture;
  std::unique_ptr<TMemoryStream> FLayerAlpha;
  int32_t FLayerWidth = 0;
  int32_t FLayerHeight = 0;
  int32_t FOperation = -1;
  bool FUpdating = false;
  bool FClosed = false;
  // The key being dragged on the gradient bar, null when none.
  TPegtopGradientKey* FDragKey = nullptr;
  int32_t FDragStartX = 0;
  int32_t FDragStartPosition = 0;
};

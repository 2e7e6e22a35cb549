#pragma once
// The clone brush's companion window: it holds the clone source picture (the composed picture,
// the current layer or a file, optionally scaled and tinted), shows it zoomable, lets the user
// pick the source point in it and choose the blend mode the brush paints with. The source and
// the points live in the program-wide clone state, which the canvas and the stroke thread read.
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/vcl/Types.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QScrollArea;
class QSpinBox;
class QTimer;
class QToolButton;
class TBitmap;
class TCloneView;

class TFormClone : public QWidget {
  Q_OBJECT
 public:
  explicit TFormClone(QWidget* Parent = nullptr);
  ~TFormClone() override;

  // Kind 0 the current layer (or the background), 1 the composed picture, 2 the file FileName,
  // 3 the picture shown, 4 the picture as it is (a new tint). StoreCopy keeps what the brush
  // paints with in G_MemStream3.
  void LoadCloneSource(int32_t SourceKind, bool StoreCopy, const QString& FileName);
  void ShowPoints();
  // The view scrolled so that the source point lies 10 pixels inside its top-left corner.
  void ScrollToSource();
  // The view's zoom in per cent.
  void SetViewZoom(int32_t Percent);
  int32_t ViewZoom() const;
  // The main view's zoom (1 = 100 %), which a new source is shown at.
  std::function<double()> MainViewZoom;
  // The picture shown (the source, or the scale preview).
  const TBitmap& ShownPicture() const;

  void SpeedButton3Click();
  void SpeedButton1Click();
  void ComboBox1Change();
  void IntEdit_ScaleChange();
  void SpeedButton2Click();
  void CB_ColorModeChange();
  void Shape_ColorClick();
  void sCheckBox1Click();
  void button_pickerClick();
  void Reset1Click();
  void Timer1Timer();
  // The view's mouse in picture pixels.
  void Image1MouseMove(int32_t X, int32_t Y);
  void Image1MouseUp(int32_t X, int32_t Y);

  QScrollArea* ScrollBox1 = nullptr;
  TCloneView* Image1 = nullptr;
  QToolButton* SpeedButton3 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QSpinBox* IntEdit_Scale = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QComboBox* CB_ColorMode = nullptr;
  QToolButton* Shape_Color = nullptr;
  QCheckBox* sCheckBox1 = nullptr;
  QToolButton* button_picker = nullptr;
  QLabel* Label_coords = nullptr;
  QLabel* Label_SrcTgtPoints = nullptr;
  QWidget* Panel_Bottom = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QTimer* Timer1 = nullptr;
  TColor TintColor = TColor(0xFFFFFF);
  bool Picking = false;

 protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

 private:
  void ShowTintColor();
  void SetScaleQuietly(int32_t Value);
  void EnableWhileScaling(bool Scaling);
  void ResetPoints();
  QSize ScaledSize() const;
};

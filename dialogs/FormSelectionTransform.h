#pragma once
// "Transform Selection": scales the selection by percentages and rotates it, previewing in the
// main view. Each preview transforms the mask, lets the view repaint, and puts the mask back, so
// every preview starts from the selection as the window found it; OK keeps the transform.
#include <memory>

#include "dialogs/EditDialog.h"

class QLabel;
class QPushButton;
class QCheckBox;
class TBitmap;
class TLSlider;

class TFormSelectionTransform : public TEditDialog {
  Q_OBJECT
 public:
  explicit TFormSelectionTransform(QWidget* Parent = nullptr);
  ~TFormSelectionTransform() override;

  // Final: the good resampling filter and no restore.
  void Transform(bool Final);
  void BitBtn1Click();
  void BitBtn2Click();

  TLSlider* Slider_Width = nullptr;
  TLSlider* Slider_Height = nullptr;
  TLSlider* Slider_Rotate = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label6 = nullptr;
  // Shown as the window has it; nothing reads it.
  QCheckBox* CheckBox1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void ShowValues();
  std::unique_ptr<TBitmap> FSavedMask;
};

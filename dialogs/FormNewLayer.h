#pragma once
// The new layer dialog: name, size, fill, selection as alpha and place in the stack of a blank
// image layer. It creates nothing: the window reads the answer from its public fields after OK.
#include <QtWidgets/QDialog>

#include <cstdint>

#include "platform/vcl/InclusiveRect.h"
#include "platform/vcl/Types.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QGroupBox;

class TFormNewLayer : public QDialog {
  Q_OBJECT
 public:
  explicit TFormNewLayer(QWidget* Parent = nullptr);
  ~TFormNewLayer() override;

  // The answer.
  QString LayerName;
  // The work area at creation.
  TInclusiveRect WorkArea{0, 0, 0, 0};
  int32_t LayerWidth = 1;
  int32_t LayerHeight = 1;
  bool Filled = true;
  bool SelectionAsAlpha = false;
  TColor FillColor = 0;
  // 0 on top of all layers, 1 just above the current layer.
  Byte ZOrderType = 0;

  // Fields into the controls, controls into the fields.
  void ShowFields();
  void TakeFields();
  // The alpha check box is usable only with a selection and a filled layer.
  void UpdateAlphaOption();
  void SetShapeColor(TColor Color);

  QLineEdit* Edit_Name = nullptr;
  QSpinBox* PegtopIntEdit1 = nullptr;
  QSpinBox* PegtopIntEdit2 = nullptr;
  QCheckBox* cb_Filled = nullptr;
  QPushButton* Shape_Color = nullptr;
  QCheckBox* CB_UseSelectionAsAlpha = nullptr;
  QGroupBox* RadioGroup_ZOrder = nullptr;
  QRadioButton* ZOrderTop = nullptr;
  QRadioButton* ZOrderCurrent = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;

 protected:
  bool event(QEvent* Event) override;
  void done(int Result) override;

 private:
  TColor FShapeColor = 0;
  // The next activation opens the window anew.
  bool FFresh = true;
};

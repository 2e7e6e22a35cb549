#pragma once
// The window of the grey-level query: a vertical bar from white (index 0) to black (index 255).
#include "dialogs/QueryForm.h"

class QPushButton;

class TGrayGradientBar : public QWidget {
  Q_OBJECT
 public:
  explicit TGrayGradientBar(QWidget* parent = nullptr);
  int32_t ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int32_t value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  int32_t FItemIndex = 0;
};

class TForm_IQ_PickGrayscaleColor : public TQueryForm {
  Q_OBJECT
 public:
  TForm_IQ_PickGrayscaleColor();
  TGrayGradientBar* IEGradientBar1 = nullptr;
  QPushButton* Button_Ok = nullptr;
};

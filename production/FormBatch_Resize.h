#pragma once
// The options of the batch action "Resize": by percent, to a fixed size, to fit, or to fit and
// fill with a background colour.
#include "production/FormBatch_Sizes.h"

class QButtonGroup;
class QGroupBox;
class QWidget;
class TPegtopColorBox;

class TFormBatch_Resize : public TFormBatch_Sizes {
  Q_OBJECT
 public:
  explicit TFormBatch_Resize(QWidget* Parent = nullptr);
  static QString Section();

  QGroupBox* RadioGroup_Mode = nullptr;
  QButtonGroup* ModeButtons = nullptr;
  QWidget* PnFixedSize = nullptr;
  QWidget* PnPercent = nullptr;
  TPegtopColorBox* Shape_ColorResize = nullptr;

  int32_t ResizeMode = 0;
  uint32_t BackColor = 0xFFFFFF;

  void RadioGroup_ModeClick();

 protected:
  void LoadExtra() override;
  void SaveExtra() override;
  void ReadExtraControls() override;
  void ShowExtraValues() override;
};

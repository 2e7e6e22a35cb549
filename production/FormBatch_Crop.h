#pragma once
// The options of the batch action "Crop": a centred part by percent or fixed size, or fixed
// margins.
#include "production/FormBatch_Sizes.h"

class QTabWidget;
class QWidget;

class TFormBatch_Crop : public TFormBatch_Sizes {
  Q_OBJECT
 public:
  explicit TFormBatch_Crop(QWidget* Parent = nullptr);
  static QString Section();

  QTabWidget* PageControl1 = nullptr;
  QWidget* PnUnitLength = nullptr;
  TFSpinEdit* FSpinEdit4 = nullptr;  // left margin
  TFSpinEdit* FSpinEdit5 = nullptr;  // top
  TFSpinEdit* FSpinEdit6 = nullptr;  // right
  TFSpinEdit* FSpinEdit7 = nullptr;  // bottom

  int32_t CropMode = 0;
  double Margins[4] = {0, 0, 0, 0};

  void PageControl1Change();

 protected:
  void LoadExtra() override;
  void SaveExtra() override;
  void ReadExtraControls() override;
  void ShowExtraValues() override;
  void ConvertExtraLengths(int32_t From, int32_t To) override;
  void EnableUnitControls() override;

 private:
  TFSpinEdit* MarginEdit(int32_t i) const;
};

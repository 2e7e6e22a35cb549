#pragma once
// A flat speed button that shows one picture of an image list, centred, on fill colours of its own.
#include "platform/vcl/SpeedButton.h"
#include "platform/vcl/Types.h"

class TImageList;

class TKG_SpeedButton : public TSpeedButton {
  Q_OBJECT
 public:
  explicit TKG_SpeedButton(QWidget* parent = nullptr);

  TImageList* ImageList() const { return FImageList; }
  void SetImageList(TImageList* value);
  int32_t ImageIdx() const { return FImageIdx; }
  void SetImageIdx(int32_t value);
  TColor Color_Fill_Down() const { return FColor_Fill_Down; }
  void SetColor_Fill_Down(TColor value);
  TColor Color_Fill() const { return FColor_Fill; }
  void SetColor_Fill(TColor value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TImageList* FImageList = nullptr;
  int32_t FImageIdx = 0;
  TColor FColor_Fill_Down;
  TColor FColor_Fill;
};

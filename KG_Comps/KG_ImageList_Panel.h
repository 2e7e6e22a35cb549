#pragma once
// A panel that shows one picture of an attached image list, centred.
#include <QtWidgets/QFrame>
#include <cstdint>

class TImageList;

class TKG_ImageList_Panel : public QFrame {
  Q_OBJECT
 public:
  explicit TKG_ImageList_Panel(QWidget* parent = nullptr);

  TImageList* AttachedImageList() const { return FAttachedImageList; }
  // Attaching a list shows its first picture.
  void SetAttachedImageList(TImageList* value);
  int32_t ImgIdx() const { return FImgIdx; }
  void SetImgIdx(int32_t value);
  QString Caption;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TImageList* FAttachedImageList = nullptr;
  int32_t FImgIdx = 0;
};

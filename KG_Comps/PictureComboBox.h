#pragma once
// A drop-down list whose items it draws itself: a picture of an image list, then the caption,
// optionally with a drop shadow, on a background colour of its own. An item's text is the
// caption, a bar "|", then the picture's index.
#include <QtWidgets/QComboBox>
#include <cstdint>

#include "platform/vcl/Types.h"

class TImageList;

class TPictureComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TPictureComboBox(QWidget* parent = nullptr);
  ~TPictureComboBox() override;

  TImageList* ImageList() const { return FImageList; }
  // Nothing is ignored (the list cannot be cleared); a list taller than the font makes the
  // items its height + 4.
  void SetImageList(TImageList* list);
  bool Shadow = false;
  TColor BackgroundColour = clGreen;
  TColor ShadowColour = clBlack;
  int32_t ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int32_t value);

  // Everything before the first "|", or the whole text.
  static QString ItemCaption(const QString& text);
  // The whole number after the first "|"; 0 without a bar, -1 (no picture) for any other text.
  static int32_t ItemPictureIndex(const QString& text);

  // Draws item Index into Rect (also the closed box's display of the selected item).
  void DrawItem(QPainter& painter, int32_t Index, const QRect& Rect) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TImageList* FImageList = nullptr;
  int32_t FItemHeight = 16;
};

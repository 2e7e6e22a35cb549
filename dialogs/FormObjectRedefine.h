#pragma once
// "Redefine object": scales and turns the current object of the objects repository before it is
// stamped. The preview follows the rotation; OK stores the changed picture.
#include <QtWidgets/QDialog>

#include <cstdint>

class QLabel;
class QPushButton;
class QSpinBox;
class TBitmap;

class TFormObjectRedefine : public QDialog {
  Q_OBJECT
 public:
  explicit TFormObjectRedefine(QWidget* Parent = nullptr);

  void UpdatePreview();
  void OKBtnClick();
  // Object picture resized to Scale per cent (halves apart, at least 1 pixel a side) and turned by
  // -Degrees about its centre; nothing for 100 % and 0 degrees.
  static void Redefine(TBitmap& Picture, int32_t Scale, int32_t Degrees, int32_t Fill);

  QSpinBox* UpDown1 = nullptr;  // scale, per cent
  QSpinBox* UpDown2 = nullptr;  // rotation, degrees
  QSpinBox*& Edit2 = UpDown2;
  QLabel* ImageEnView1 = nullptr;
  QPushButton* OKBtn = nullptr;
  // Uncovered corners of a rotation: white, opaque.
  int32_t RotationBackground = 0;
};

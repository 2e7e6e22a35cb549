#pragma once
// The options of the batch action "Add Drop Shadow": background colour, size and direction.
// Closing the window in any way keeps the settings.
#include <QtWidgets/QDialog>

class QPushButton;
class QSpinBox;
class TFrameButtons;
class TPegtopColorBox;

class TFormBatch_DropShadow : public QDialog {
  Q_OBJECT
 public:
  explicit TFormBatch_DropShadow(QWidget* Parent = nullptr);
  static QString Section();
  // Directions 0..3 (up-left, up-right, down-left, down-right) and the frame's corner codes.
  static int32_t DirectionOfPosition(int32_t Position);
  static int32_t PositionOfDirection(int32_t Direction);

  TPegtopColorBox* ColorButton1 = nullptr;
  // The size edit and its up-down are one spin box.
  QSpinBox* UpDown_size = nullptr;
  QSpinBox*& Edit_Size = UpDown_size;
  TFrameButtons* Framebuttons1 = nullptr;
  QPushButton* BitBtn1 = nullptr;

  void BitBtn1Click();

 protected:
  void done(int Result) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void SaveSettings();
};

#pragma once
// The text watermark of the batch action "Add Watermark"; the main window's own "Add Watermark"
// command uses the same window (retitled) and draws through OnApply.
#include <QtWidgets/QDialog>
#include <functional>

#include "production/Watermark.h"

class QCheckBox;
class QFontComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;
class TFrameButtons;
class TPegtopColorBox;

class TFormBatch_Watermark : public QDialog {
  Q_OBJECT
 public:
  explicit TFormBatch_Watermark(QWidget* Parent = nullptr);
  static QString Section();
  // The anchor of a frame position and back (wanone leaves the frame as it is).
  static TWatermarkAlign AlignOfPosition(int32_t Position);
  static int32_t PositionOfAlign(TWatermarkAlign Align, int32_t Current);

  QLineEdit* Line1 = nullptr;
  QLineEdit* Line2 = nullptr;
  QToolButton* Image1 = nullptr;
  QToolButton* Image2 = nullptr;
  QMenu* PopupMenu_AutoCaptions = nullptr;
  QFontComboBox* sFontComboBox1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  TPegtopColorBox* Shape_Color = nullptr;
  QSpinBox* SpinEdit_Amount = nullptr;
  QCheckBox* CheckBox_Autosize = nullptr;
  QCheckBox* CheckBox_Shadow = nullptr;
  TFrameButtons* Framebuttons1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  TWatermark Watermark1;
  // The font the font dialog edits; the list and the colour box follow it.
  TFont FontDialog1;
  // Fired after OK saved the settings.
  std::function<void(QObject* Sender)> OnApply;

  void Image1Click();
  void Image2Click();
  // Replaces the whole target line with the caption key of Tag (0 file name, 1 date, 2 EXIF).
  void FileName1Click(int32_t Tag);
  void SpeedButton1Click();
  void sFontComboBox1Change();
  void Shape_ColorChange();
  void BitBtn1Click();

 private:
  QLineEdit* FMenuTarget = nullptr;
  void LoadSettings();
  void SaveSettings();
  void ShowWatermark();
  void PopupFor(QToolButton* Image, QLineEdit* Line);
};

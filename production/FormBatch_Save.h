#pragma once
// Where and how the batch action "SAVE TO FILE" writes its results. The answers live in the
// settings; the main window turns them into a file name per project when a batch runs.
#include <QtWidgets/QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;
class QWidget;
class TLSlider;

class TFormBatch_Save : public QDialog {
  Q_OBJECT
 public:
  explicit TFormBatch_Save(QWidget* Parent = nullptr);

  static QString Section();

  QLineEdit* DirectoryEdit1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QComboBox* CBExtension = nullptr;
  QCheckBox* Checkbox_KeepOriginalNames = nullptr;
  QCheckBox* CheckBox_Overwrite = nullptr;
  QGroupBox* GroupBox_FileName = nullptr;
  QLineEdit* FileNameEdit = nullptr;
  QComboBox* CB_NumerationFormat = nullptr;
  QSpinBox* SpinEdit_StartFrom = nullptr;
  QWidget* Panel_Quality = nullptr;
  TLSlider* Slider_Quality = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* BitBtn1 = nullptr;

  void Checkbox_KeepOriginalNamesClick();
  void CBExtensionChange();
  void FileNameEditChange();
  void Slider_QualityChange();
  void SpeedButton1Click();
  void BitBtn1Click();
  // The output name the settings give, "#" standing for the number.
  QString PreviewText() const;
  void UpdatePreview();

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void LoadSettings();
  void SaveSettings();
};

// The number part of an automatic name: Digits is the count of zeros a one-digit number gets.
QString BatchSave_OutputNumber(int32_t Start, int32_t Index, int32_t Digits);
// The file the batch saves project Index (0-based) to, from the settings of the window above.
// Without a stored folder the file goes beside ProjectFile (the home folder for a picture that
// was never saved); an existing file gets "(1)", "(2)", ... unless originals may be overwritten.
QString BatchSave_OutputFileName(const QString& ProjectFile, int32_t Index);

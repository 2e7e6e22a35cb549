#pragma once
// What the batch resize and crop option windows share: lengths in pixels, cm, mm or inches at a
// chosen dpi, a list of standard sizes, and the width, height and dpi editors.
#include <QtWidgets/QDialog>
#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;
class TFSpinEdit;

enum TBatchUnitLength : int32_t { ulPixels = 0, ulCm = 1, ulMm = 2, ulInch = 3 };

struct TBatchStandardFormat {
  const char* Caption;
  double Width;
  double Height;
  TBatchUnitLength Unit;
};
// Row 0 is "Custom", which changes nothing.
extern const TBatchStandardFormat BatchStandardFormats[29];

class TFormBatch_Sizes : public QDialog {
  Q_OBJECT
 public:
  // x in unit From as a length in unit To; whole pixels, other units to two decimals.
  static double ConvertUnits(double x, int32_t From, int32_t To, int32_t Dpi);

  QComboBox* CB_Format = nullptr;
  TFSpinEdit* FSpinEdit1 = nullptr;  // width
  TFSpinEdit* FSpinEdit2 = nullptr;  // height
  TFSpinEdit* FSpinEdit3 = nullptr;  // percent
  QToolButton* SpeedButton1 = nullptr;
  QComboBox* CB_UnitLength = nullptr;
  QSpinBox* SpinEdit_DPI = nullptr;
  QLabel* Label_dpi = nullptr;
  QPushButton* BitBtn1 = nullptr;

  int32_t FormatId = 0;
  double SizeW = 640, SizeH = 480, PercentSize = 100;
  int32_t UnitId = ulPixels;
  int32_t Dpi = 120;

  void CB_FormatClick();
  void FSpinEdit1Change();
  void FSpinEdit2Change() { FSpinEdit1Change(); }
  void SpeedButton1Click();
  void CB_UnitLengthChange();
  void SpinEdit_DPIChange();
  void BitBtn1Click();

 protected:
  TFormBatch_Sizes(QWidget* Parent, const QString& ClassName, double MaxPercent);
  // Builds the editors; the subclass places them.
  QString FSection;
  bool FUpdating = false;
  // Loads the settings when the section exists, then shows the values, with updating raised.
  void LoadAndShow();
  virtual void LoadExtra() {}
  virtual void SaveExtra() {}
  virtual void ReadExtraControls() {}
  virtual void ShowExtraValues() {}
  // Lengths other than width and height that follow a unit change (margins).
  virtual void ConvertExtraLengths(int32_t, int32_t) {}
  virtual void EnableUnitControls();
  void ShowValues();
  void SetSpinSteps(TFSpinEdit* Edit) const;
  int32_t PixelsOf(double Value) const;
  TFSpinEdit* NewLengthEdit(QWidget* Parent, const char* Name, double Value);
};

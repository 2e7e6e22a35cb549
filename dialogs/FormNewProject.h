#pragma once
// The "New Picture" dialog: a blank 24-bit picture of a custom size in pixels, centimetres,
// inches or millimetres, or of one of 22 predefined formats; OK hands the picture and its
// resolution to the main window through OnDialogApplied.
#include <QtCore/QSize>
#include <QtWidgets/QDialog>

#include <cstdint>
#include <memory>

#include "dialogs/EditDialog.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TBitmap;
class TFSpinEdit;

class TFormNewProject : public QDialog, public TEditDialogEvents {
  Q_OBJECT
 public:
  explicit TFormNewProject(QWidget* Parent = nullptr);
  ~TFormNewProject() override;

  // The predefined formats: item text, width and height (centimetres for 0..10, else pixels).
  struct TFormat {
    const char* Text;
    double Width;
    double Height;
  };
  static const TFormat Formats[22];
  // Largest side in pixels, whatever the unit.
  static constexpr int32_t MaxSide = 9000;
  // Pixels per unit of unit Index (-1 and 0 pixels, 1 cm, 2 inch, 3 mm) at Resolution dpi.
  static double UnitFactor(int32_t Index, int32_t Resolution);
  // A side of Value units at Scale pixels per unit, rounded and kept within 1..MaxSide.
  static int32_t PixelSide(double Value, double Scale);
  // The pixels-per-unit of the unit last converted to, shared by every opening.
  static float LastUnitFactor;

  // Preference_RadioGroup: index 0 custom, 1 predefined.
  QRadioButton* Preference_Custom = nullptr;
  QRadioButton* Preference_Predefined = nullptr;
  QComboBox* Formats_ComboBox = nullptr;
  TFSpinEdit* Width_SpinEdit = nullptr;
  TFSpinEdit* Height_Spinedit = nullptr;
  QComboBox* Units_ComboBox = nullptr;
  QSpinBox* DPISpinEdit = nullptr;
  QLabel* DPILabel = nullptr;
  QLabel* Label_Units = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;

  std::unique_ptr<TBitmap> Picture;
  int32_t Resolution = 120;

  int32_t PreferenceIndex() const;
  void SetPreferenceIndex(int32_t Index);
  // The layout of the chosen preference, then the resolution controls.
  void Preference_RadioGroupClick();
  void UpdateResolutionVisibility();
  void Formats_ComboBoxChange();
  void Units_ComboBoxClick();
  // Builds Picture from the controls, raises OnDialogApplied and closes with OK.
  void BitBtn1Click();

 protected:
  // The first show (or activation, for a window answered by a test) reads the settings.
  bool event(QEvent* Event) override;
  void done(int Result) override;

 private:
  void ReadSettings();
  void WriteSettings();
  void SetUnitRanges(int32_t Unit);
  bool FShown = false;
  bool FClosed = false;
};

#pragma once
// "Print Options": the printed area, the grid of thumbnails per page, their labels and which
// pictures of the browser go on the sheets; shows how many pages that makes.
#include <QtWidgets/QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;
class TThumbsBrowser;

// x in unit From as unit To (0 mm, 1 cm, 2 inch).
double SI_ConvertLength(double X, int32_t From, int32_t To);

class TSI_PrintPrev_DLG_form : public QDialog {
 public:
  explicit TSI_PrintPrev_DLG_form(QWidget* Parent = nullptr);
  // Saves every setting.
  ~TSI_PrintPrev_DLG_form() override;

  QGroupBox* Radiogroup_UnitLength = nullptr;
  QRadioButton* Radio_Unit[3] = {};
  QWidget* Panel_Size = nullptr;
  QDoubleSpinBox* Edit_Width = nullptr;
  QDoubleSpinBox* Edit_Height = nullptr;
  QWidget* Panel_DPI = nullptr;
  QSpinBox* Edit_DPI = nullptr;
  QSpinBox* Edit_Rows = nullptr;
  QSpinBox* Edit_Cols = nullptr;
  // A spin box is both the edit and its up-down.
  QSpinBox*& UpDown_DPI = Edit_DPI;
  QSpinBox*& UpDown_Rows = Edit_Rows;
  QSpinBox*& UpDown_Cols = Edit_Cols;
  QLabel* Label_Pages = nullptr;
  QCheckBox* CheckBox_ShowFileName = nullptr;
  QCheckBox* CheckBox_ShowDate = nullptr;
  QCheckBox* CheckBox_ShowSize = nullptr;
  QCheckBox* CheckBox_DropShadow = nullptr;
  QComboBox* ComboBox_PickMode = nullptr;
  QPushButton* Button_Print = nullptr;
  QPushButton* btn_Close = nullptr;

  // The settings, in the unit chosen.
  double PrintWidth = 20.5;
  double PrintHeight = 29.0;
  double WidthInch = 0;
  double HeightInch = 0;
  int32_t Dpi = 200;
  int32_t Unit = 1;
  // Show name, show date, show size, drop shadows.
  uint8_t Options[4] = {1, 0, 0, 0};
  int32_t NRows = 8;
  int32_t NCols = 6;
  int32_t PageCount = 0;
  int32_t PickMode = 0;
  TThumbsBrowser* Browser = nullptr;

  void SetBrowser(TThumbsBrowser* ABrowser);
  void UpdatePageCount();
  void HideDPIPanel();
  void ObserveSettings();
  void ComboBox_PickModeChange();
  void Button_PrintClick() { done(QDialog::Accepted); }
  void btn_CloseClick() { reject(); }
  // The four options as one value, show name in the lowest byte.
  uint32_t OptionsValue() const;

 private:
  void BuildControls();
  void LoadSettings();
  void SaveSettings();
  bool FLoading = false;
};

#pragma once
// The raw-import options window: the camera's embedded preview and shooting data, and the
// decoding options written to section "RawImport_General" of the main INI file on "OK".
#include <QtWidgets/QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TFSpinEdit;
class TImageEnView;

class TFormRawImport_Options : public QDialog {
  Q_OBJECT
 public:
  explicit TFormRawImport_Options(QWidget* Parent = nullptr);
  ~TFormRawImport_Options() override;

  TImageEnView* ImageEnView1 = nullptr;
  QLabel* Label_Name = nullptr;
  QLabel* Label_Camera = nullptr;
  QLabel* Label_Size = nullptr;
  QLabel* Label_Iso = nullptr;
  QLabel* Label_FNumber_ExpTime = nullptr;
  QGroupBox* GroupBox_Recovery = nullptr;
  QComboBox* CB_Highlights_Recovery = nullptr;
  QComboBox* CB_WB = nullptr;
  QCheckBox* CheckBox_ManualBlackPoint = nullptr;
  TFSpinEdit* Edit_BlackPoint = nullptr;
  QCheckBox* CheckBox_NoiseSmoothing = nullptr;
  QCheckBox* CheckBox_Denoising = nullptr;
  TFSpinEdit* Edit_Denoising = nullptr;
  QCheckBox* CheckBox_Aberration_Red = nullptr;
  TFSpinEdit* Edit_Aberration_Red = nullptr;
  QCheckBox* CheckBox_Aberration_Blue = nullptr;
  TFSpinEdit* Edit_Aberration_Blue = nullptr;
  QCheckBox* CheckBox_KeepSettings = nullptr;
  QPushButton* OKBtn = nullptr;

  void FormCreate();
  void LoadOptions();
  void SaveOptions();
  void UpdateEnabled();
  void OKBtnClick();
};

// Creates the window, shows it modally (through the test hook) and frees it; the modal result
// (1 for "OK").
int32_t FormRawImport_Options_Execute();

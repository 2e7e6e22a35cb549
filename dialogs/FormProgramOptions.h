#pragma once
// "Program Options": the program-wide options on the page "Program" and the current project's
// settings on the page "This Project". Apply stores both (the options in the settings store);
// Cancel reads the options back from the store.
#include <QtWidgets/QDialog>

#include <cstdint>
#include <optional>

#include "base/FileFormats.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

class TFormProgramOptions : public QDialog {
  Q_OBJECT
 public:
  explicit TFormProgramOptions(QWidget* Parent = nullptr);

  // Clears the change flags, opens modally on StartPage (0 program, 1 this project).
  int32_t Execute(int32_t StartPage);
  void ShowValues();
  void EditRule();
  void ApplyClick();
  void CancelClick();

  // The raw conversion list's index for a file format (-1 none) and back.
  static int32_t RawIndexOfFormat(TFileFormat Format);
  static std::optional<TFileFormat> RawFormatOfIndex(int32_t Index);

  int32_t StartPage = 0;
  bool Updating = false;
  bool DisplayColorChanged = false;
  bool SkinChanged = false;
  bool PictureCenteringChanged = false;

  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet_General = nullptr;
  QWidget* TabSheet_CurrentProject = nullptr;
  QComboBox* ComboBox_SaveDialog = nullptr;
  QCheckBox* CheckBox_AskQuickSaveOW = nullptr;
  QComboBox* ComboBox_RawDefaultConversion = nullptr;
  QCheckBox* CheckBox_RawKeepLastSettings = nullptr;
  QCheckBox* checkbox_MaxScannerCompatibility = nullptr;
  QSpinBox* IntEdit_AutoCrop_Tolerance = nullptr;
  QCheckBox* CheckBox_EnablePixelMagnification = nullptr;
  QCheckBox* CheckBox_UseBiggerPreviews = nullptr;
  QCheckBox* CheckBox_Batch_EnableUndoForEachItem = nullptr;
  QLineEdit* Edit_NamingConventions_DEF_NewLayer = nullptr;
  QLineEdit* Edit_NamingConventions_DEF_BackgroundLayer = nullptr;
  QLineEdit* Edit_NamingConventions_DEF_LayerFromCopy = nullptr;
  QLineEdit* Edit_NamingConventions_DEF_SaveSuffix = nullptr;
  QLineEdit* Edit_NamingConventions_DEF_NewProject = nullptr;
  QCheckBox* CheckBox_EnableSkin = nullptr;
  QComboBox* ComboBox_SelectSkin = nullptr;
  QComboBox* ComboBox_DisplayColor = nullptr;
  QCheckBox* CheckBox_CenterPicture = nullptr;

  QLineEdit* Edit_NamingConventions_Project_NewLayer = nullptr;
  QCheckBox* CheckBox_Default_NamingConventions_NewLayer = nullptr;
  QLineEdit* Edit_NamingConventions_Project_BackgroundLayer = nullptr;
  QCheckBox* CheckBox_Default_NamingConventions_BackgroundLAyer = nullptr;
  QLineEdit* Edit_NamingConventions_Project_LayerFromCopy = nullptr;
  QCheckBox* CheckBox_Default_NamingConventions_LayerFromCopy = nullptr;
  QLineEdit* Edit_NamingConventions_Project_SaveSuffix = nullptr;
  QCheckBox* CheckBox_Default_NamingConventions_SaveSuffix = nullptr;
  QSpinBox* Edit_UndoBufferMax_Project = nullptr;
  QSpinBox* Edit_GridSize_X_Project = nullptr;
  QSpinBox* Edit_GridSize_Y_Project = nullptr;
  QCheckBox* CheckBox_GridSnap_Project = nullptr;
  QCheckBox* CheckBox_GridShow_Project = nullptr;
  QCheckBox* CheckBox_GuidesShow_Project = nullptr;
  QPushButton* Button_Apply = nullptr;
  QPushButton* Button_Cancel = nullptr;

  // The wait before Cancel closes (tests shorten it).
  static int CancelDelayMs;
};

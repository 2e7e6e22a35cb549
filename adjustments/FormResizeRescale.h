#pragma once
// The Resize dialog: rescales the project's picture by a chosen resampling or changes its canvas
// in a chosen direction, optionally taking all layers along, and edits the print resolution.
#include <cstdint>

#include "dialogs/EditDialog.h"
#include "document/Kavro_Editor_Layers.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TFrameButtons;

class TFormResizeRescale : public TEditDialog {
  Q_OBJECT
 public:
  explicit TFormResizeRescale(QWidget* Parent = nullptr);

  QTabWidget* PageControl1 = nullptr;
  QWidget* Tab_Resample = nullptr;
  QWidget* Tab_Resize = nullptr;
  QComboBox* Combo_Resample = nullptr;
  QCheckBox* CheckBox_SuggestResample = nullptr;
  TFrameButtons* Framebuttons1 = nullptr;
  QTabWidget* PageControl2 = nullptr;
  QSpinBox* UpDown1 = nullptr;  // width, with its edit
  QSpinBox* UpDown2 = nullptr;  // height
  QSpinBox* UpDown3 = nullptr;  // percentage
  QLabel* Label_Percent = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QSpinBox* UpDown4 = nullptr;  // resolution
  QLabel* Lab_RealSizemm = nullptr;
  QComboBox* CB_Unit = nullptr;
  QPushButton* button_editPrintsize = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;

  void Edit1Change();
  void Edit2Change();
  void Edit3Change();
  void Edit4Change();
  void CheckBox1Click();
  void CB_UnitChange();
  void button_editPrintsizeClick();
  void BitBtn1Click();
  void BitBtn2Click();
  // The row the size change calls for while "Suggest Best Method" is checked.
  void SuggestMethod();
  void CheckBox_SuggestResampleClick();
  void ShowPrintedSize();
  // The record last handed to the layer services.
  TLayersOffsetScale OffsetScale;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  int32_t FResolutionX = 0, FResolutionY = 0;
  int32_t FWidth = 1, FHeight = 1;  // the background's size at creation
  void SaveSettings();
};

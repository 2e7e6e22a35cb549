#pragma once
// The windows of the number, slider and text queries.
#include <QtCore/QStringList>
#include <array>

#include "dialogs/InputQueries.h"
#include "dialogs/QueryForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TFSpinEdit;
class TLSlider;

// One to four labelled number edits with "Ok" and "Cancel".
class TFormInputQuery_Edits : public TQueryForm {
  Q_OBJECT
 public:
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  TFSpinEdit* SpinEdit1 = nullptr;
  TFSpinEdit* SpinEdit2 = nullptr;
  TFSpinEdit* SpinEdit3 = nullptr;
  TFSpinEdit* SpinEdit4 = nullptr;
  QPushButton* Button_Ok = nullptr;
  QPushButton* Button_Cancel = nullptr;

  int32_t Count() const { return FCount; }
  QLabel* Labels(int32_t i) const { return FLabels[size_t(i)]; }
  TFSpinEdit* SpinEdits(int32_t i) const { return FSpinEdits[size_t(i)]; }

 protected:
  TFormInputQuery_Edits(int32_t count, const QStringList& labels);

 private:
  int32_t FCount;
  std::array<QLabel*, 4> FLabels{};
  std::array<TFSpinEdit*, 4> FSpinEdits{};
};

class TFormInputQuery_Edit1 : public TFormInputQuery_Edits {
  Q_OBJECT
 public:
  TFormInputQuery_Edit1();
};

class TFormInputQuery_Edit2 : public TFormInputQuery_Edits {
  Q_OBJECT
 public:
  TFormInputQuery_Edit2();
  // While Link is set, a change of one value sets the other through Ratio.
  bool Link = false;
  double Ratio = 1.0;

 private:
  void SpinEdit1Change();
  void SpinEdit2Change();
  bool FSettingPartner = false;
};

class TFormInputQuery_Edit3 : public TFormInputQuery_Edits {
  Q_OBJECT
 public:
  TFormInputQuery_Edit3();
};

class TFormInputQuery_Edit4 : public TFormInputQuery_Edits {
  Q_OBJECT
 public:
  TFormInputQuery_Edit4();
};

class TFormInputQuery_Slider3 : public TQueryForm {
  Q_OBJECT
 public:
  TFormInputQuery_Slider3();

  QWidget* Panel_Slider1 = nullptr;
  QWidget* Panel_Slider2 = nullptr;
  QWidget* Panel_Slider3 = nullptr;
  QLabel* Label1 = nullptr;  // the prompts
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label1b = nullptr;  // the positions
  QLabel* Label2b = nullptr;
  QLabel* Label3b = nullptr;
  TLSlider* Slider1 = nullptr;
  TLSlider* Slider2 = nullptr;
  TLSlider* Slider3 = nullptr;
  QWidget* Panel_Extra = nullptr;
  QComboBox* ComboBox_Extra = nullptr;
  QPushButton* Button_Ok = nullptr;
  QPushButton* Button_Cancel = nullptr;
  std::array<double, 3> Positions{};
  TInputQueryChange OnChange;

  QWidget* Panels(int32_t i) const { return FPanels[size_t(i)]; }
  QLabel* Prompts(int32_t i) const { return FPrompts[size_t(i)]; }
  QLabel* PositionLabels(int32_t i) const { return FPositionLabels[size_t(i)]; }
  TLSlider* Sliders(int32_t i) const { return FSliders[size_t(i)]; }

  // After a slider moved: the positions, its hint and label, the layout, then OnChange.
  void SliderMoved(TLSlider* Sender);
  void LayoutLabels();

 private:
  std::array<QWidget*, 3> FPanels{};
  std::array<QLabel*, 3> FPrompts{};
  std::array<QLabel*, 3> FPositionLabels{};
  std::array<TLSlider*, 3> FSliders{};
};

class TFormInputQuery_EditText : public TQueryForm {
  Q_OBJECT
 public:
  TFormInputQuery_EditText();
  QLabel* Label1 = nullptr;
  QLineEdit* Edit_Text = nullptr;
  QPushButton* Button_Ok = nullptr;

 protected:
  // The text comes up selected, so that typing replaces it.
  void FormActivate() override;

 private:
  bool FSelected = false;
};

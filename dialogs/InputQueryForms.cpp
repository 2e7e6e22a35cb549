/*
 * Builds the query windows in code: one to four number edits, three sliders, or a line of text.
 * Each constructor creates its widgets as children of the form, lays them out and adds the modal
 * buttons. The number and slider forms keep their widgets in arrays for indexed access, and the
 * named members point at the same objects. Two forms react to input: the two-value form computes
 * one edit from the other, and the slider form gathers all positions and passes them to its
 * OnChange.
 */
#include "dialogs/InputQueryForms.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

#include "KG_Comps/FSpin.h"
#include "KG_Comps/Slider.h"
#include "platform/vcl/Numeric.h"

namespace {
// The stretch goes in first, which pushes the buttons to the right edge. The returned row has no
// parent until the caller adds it to a layout, which then owns it.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton* b : buttons) row->addWidget(b);
  return row;
}

// The linked value, rounded to two decimals.
double RoundTo2(double v) { return double(Round(v * 100.0)) / 100.0; }
}  // namespace

// ---- number edits

TFormInputQuery_Edits::TFormInputQuery_Edits(int32_t count, const QStringList& labels) : FCount(count) {
  auto* grid = new QGridLayout;
  // count must lie between 1 and 4, the size of both arrays. A missing label text gives an empty
  // label, since value() returns an empty string past the end of the list.
  for (int32_t i = 0; i < count; ++i) {
    FLabels[size_t(i)] = new QLabel(labels.value(i), this);
    FSpinEdits[size_t(i)] = new TFSpinEdit(this);
    grid->addWidget(FLabels[size_t(i)], i, 0);
    grid->addWidget(FSpinEdits[size_t(i)], i, 1);
  }
  // With a smaller count the remaining array slots are still null, so on a two-value form Label3,
  // Label4, SpinEdit3 and SpinEdit4 stay null.
  Label1 = FLabels[0];
  Label2 = FLabels[1];
  Label3 = FLabels[2];
  Label4 = FLabels[3];
  SpinEdit1 = FSpinEdits[0];
  SpinEdit2 = FSpinEdits[1];
  SpinEdit3 = FSpinEdits[2];
  SpinEdit4 = FSpinEdits[3];
  Button_Ok = AddModalButton(QStringLiteral("Ok"), 1);
  Button_Cancel = AddModalButton(QStringLiteral("Cancel"), 2);
  Button_Ok->setDefault(true);
  auto* v = new QVBoxLayout(this);
  v->addLayout(grid);
  v->addLayout(ButtonRow({Button_Ok, Button_Cancel}));
}

TFormInputQuery_Edit1::TFormInputQuery_Edit1() : TFormInputQuery_Edits(1, {QStringLiteral("Value:")}) {}

TFormInputQuery_Edit2::TFormInputQuery_Edit2()
    : TFormInputQuery_Edits(2, {QStringLiteral("Value 1:"), QStringLiteral("Value 2:")}) {
  SpinEdit1->OnChange = [this](QObject*) { SpinEdit1Change(); };
  SpinEdit2->OnChange = [this](QObject*) { SpinEdit2Change(); };
}

// The partner is set with its own change handling held back, so the update does not echo.
void TFormInputQuery_Edit2::SpinEdit1Change() {
  // Without the flag the rounding would come back at the user: with Ratio 2.54, typing 10 in the
  // second edit sets the first to 3.94, whose own change would then turn the 10 into 10.01.
  if (!Link || FSettingPartner) return;
  FSettingPartner = true;
  SpinEdit2->SetValue(RoundTo2(SpinEdit1->Value() * Ratio));
  FSettingPartner = false;
}

void TFormInputQuery_Edit2::SpinEdit2Change() {
  // A zero Ratio has no inverse, so this direction does nothing then, while the other one still
  // sets the second edit to 0.
  if (!Link || FSettingPartner || Ratio == 0) return;
  FSettingPartner = true;
  SpinEdit1->SetValue(RoundTo2(SpinEdit2->Value() / Ratio));
  FSettingPartner = false;
}

TFormInputQuery_Edit3::TFormInputQuery_Edit3()
    : TFormInputQuery_Edits(3, {QStringLiteral("From:"), QStringLiteral("To:"), QStringLiteral("Step:")}) {}

TFormInputQuery_Edit4::TFormInputQuery_Edit4()
    : TFormInputQuery_Edits(4, {QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Top"),
                                QStringLiteral("Bottom")}) {}

// ---- sliders

TFormInputQuery_Slider3::TFormInputQuery_Slider3() {
  auto* v = new QVBoxLayout(this);
  for (size_t i = 0; i < 3; ++i) {
    auto* panel = new QWidget(this);
    panel->setMinimumSize(280, 56);
    FPanels[i] = panel;
    FPrompts[i] = new QLabel(panel);
    FPositionLabels[i] = new QLabel(panel);
    auto* slider = new TLSlider(panel);
    // The range is set before the handlers are attached, because SliderMoved reads all three
    // FSliders and they are filled only when this loop has ended.
    slider->SetMinValue(-100);
    slider->SetMaxValue(100);
    slider->move(10, 22);
    slider->resize(260, 32);
    slider->OnChange = [this, slider](QObject*, int32_t&, TSlider) { SliderMoved(slider); };
    slider->OnChanging = [this, slider](QObject*, int32_t&, TSlider) { SliderMoved(slider); };
    FSliders[i] = slider;
    v->addWidget(panel);
  }
  Panel_Slider1 = FPanels[0];
  Panel_Slider2 = FPanels[1];
  Panel_Slider3 = FPanels[2];
  Label1 = FPrompts[0];
  Label2 = FPrompts[1];
  Label3 = FPrompts[2];
  Label1b = FPositionLabels[0];
  Label2b = FPositionLabels[1];
  Label3b = FPositionLabels[2];
  Slider1 = FSliders[0];
  Slider2 = FSliders[1];
  Slider3 = FSliders[2];
  Panel_Extra = new QWidget(this);
  auto* extra = new QHBoxLayout(Panel_Extra);
  ComboBox_Extra = new QComboBox(Panel_Extra);
  extra->addWidget(ComboBox_Extra);
  // A hidden widget takes no room in the layout, so the row appears only once Panel_Extra is
  // shown.
  Panel_Extra->hide();
  v->addWidget(Panel_Extra);
  Button_Ok = AddModalButton(QStringLiteral("Ok"), 1);
  Button_Cancel = AddModalButton(QStringLiteral("Cancel"), 2);
  Button_Ok->setDefault(true);
  v->addLayout(ButtonRow({Button_Ok, Button_Cancel}));
}

void TFormInputQuery_Slider3::LayoutLabels() {
  for (size_t i = 0; i < 3; ++i) {
    QLabel* prompt = FPrompts[i];
    // The panels have no layout, so the labels are placed by hand and need their sizes brought up
    // to date first. A prompt 100 wide in a panel 280 wide lands at x 90, and its position label
    // at 195. Call this again after changing a prompt's text.
    prompt->adjustSize();
    FPositionLabels[i]->adjustSize();
    prompt->move((FPanels[i]->width() - prompt->width()) / 2, 2);
    FPositionLabels[i]->move(prompt->x() + prompt->width() + 5, 2);
  }
}

void TFormInputQuery_Slider3::SliderMoved(TLSlider* Sender) {
  // All three positions are read afresh, so OnChange gets a complete set whichever slider moved,
  // and values written into Positions from outside are overwritten here.
  for (size_t i = 0; i < 3; ++i) Positions[i] = FSliders[i]->SliderPos();
  for (size_t i = 0; i < 3; ++i)
    if (FSliders[i] == Sender) {
      Sender->setToolTip(QString::number(Sender->SliderPos()));
      FPositionLabels[i]->setText(QString::number(Sender->SliderPos()));
    }
  LayoutLabels();
  if (OnChange) OnChange(Sender, Positions);
}

// ---- text

TFormInputQuery_EditText::TFormInputQuery_EditText() {
  auto* v = new QVBoxLayout(this);
  Label1 = new QLabel(this);
  Label1->setAlignment(Qt::AlignHCenter);
  Edit_Text = new QLineEdit(this);
  Edit_Text->setMinimumWidth(240);
  Button_Ok = AddModalButton(QStringLiteral("Ok"), 1);
  Button_Ok->setDefault(true);
  v->addWidget(Label1);
  v->addWidget(Edit_Text);
  v->addLayout(ButtonRow({Button_Ok}));
}

void TFormInputQuery_EditText::FormActivate() {
  // Only as it opens: coming back to the window keeps what the user selected.
  if (FSelected) return;
  // The flag is not reset, so the text is selected once in the life of the form, not once per
  // showing.
  FSelected = true;
  Edit_Text->setFocus(Qt::ActiveWindowFocusReason);
  Edit_Text->selectAll();
}

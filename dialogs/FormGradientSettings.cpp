/*
 * Edits a gradient copy through a table that describes one spin box per setting. The constructor
 * builds the boxes from the table, and ShowValues and StoreValues then walk table and boxes by the
 * same index to copy values out of and into Gradient. A caller assigns a gradient, runs Execute
 * and, on true, takes Gradient back. Edits stay in the widgets until OK is clicked, so Cancel
 * leaves Gradient as it was.
 */
#include "dialogs/FormGradientSettings.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include "platform/vcl/Types.h"
#include "platform/win/ModalForms.h"

namespace {

// The constructor passes this array together with 1, which is its last index and not its length.
const TColor kDefaultColors[2] = {0, 0xFFFFFF};

// A row of the dialog: its side, caption, range and how it reads and writes the gradient.
struct TRow {
  // Picks the group box the row goes into: true for Transparence, false for Colors.
  bool Opacity;
  const char* Caption;
  int Min, Max;
  // Plain function pointers are enough because the lambdas in the table capture nothing; the
  // gradient is handed in on each call.
  int (*Get)(TPegtopCustomColorGradient&);
  void (*Set)(TPegtopCustomColorGradient&, int);
};

// Row i belongs to Edits[i], so the order here sets both the layout and the mapping. Captions
// repeat between the two sides and cannot serve as keys. The colour side has six rows and the
// opacity side five, as the seed is offered for colour alone.
const TRow kRows[] = {
    {false, "Repetitions", 1, 10, [](TPegtopCustomColorGradient& g) { return int(g.Color().Frequency()); },
     [](TPegtopCustomColorGradient& g, int v) { g.Color().SetFrequency(v); }},
    {false, "Smoothness", 0, 255, [](TPegtopCustomColorGradient& g) { return int(g.Color().Smoothness()); },
     [](TPegtopCustomColorGradient& g, int v) { g.Color().SetSmoothness(v); }},
    {false, "Noise Strength", 0, 255, [](TPegtopCustomColorGradient& g) { return int(g.Color().Noise().Strength()); },
     [](TPegtopCustomColorGradient& g, int v) { g.Color().Noise().SetStrength(v); }},
    {false, "Noise Frequency", 1, 10, [](TPegtopCustomColorGradient& g) { return int(g.Color().Noise().Frequency()); },
     [](TPegtopCustomColorGradient& g, int v) { g.Color().Noise().SetFrequency(v); }},
    {false, "Noise Roughness", 0, 255, [](TPegtopCustomColorGradient& g) { return int(g.Color().Noise().Roughness()); },
     [](TPegtopCustomColorGradient& g, int v) { g.Color().Noise().SetRoughness(v); }},
    {false, "Noise Seed", 0, 999999, [](TPegtopCustomColorGradient& g) { return int(g.Color().Noise().RandomKey()); },
     [](TPegtopCustomColorGradient& g, int v) { g.Color().Noise().SetRandomKey(v); }},
    {true, "Repetitions", 1, 10, [](TPegtopCustomColorGradient& g) { return int(g.Opacity().Frequency()); },
     [](TPegtopCustomColorGradient& g, int v) { g.Opacity().SetFrequency(v); }},
    {true, "Smoothness", 0, 255, [](TPegtopCustomColorGradient& g) { return int(g.Opacity().Smoothness()); },
     [](TPegtopCustomColorGradient& g, int v) { g.Opacity().SetSmoothness(v); }},
    {true, "Noise Strength", 0, 255, [](TPegtopCustomColorGradient& g) { return int(g.Opacity().Noise().Strength()); },
     [](TPegtopCustomColorGradient& g, int v) { g.Opacity().Noise().SetStrength(v); }},
    {true, "Noise Frequency", 1, 10, [](TPegtopCustomColorGradient& g) { return int(g.Opacity().Noise().Frequency()); },
     [](TPegtopCustomColorGradient& g, int v) { g.Opacity().Noise().SetFrequency(v); }},
    {true, "Noise Roughness", 0, 255, [](TPegtopCustomColorGradient& g) { return int(g.Opacity().Noise().Roughness()); },
     [](TPegtopCustomColorGradient& g, int v) { g.Opacity().Noise().SetRoughness(v); }},
};

}  // namespace

QStringList TGradientSettingsDialog::RowCaptions() {
  QStringList captions;
  for (const TRow& r : kRows) captions << QString::fromLatin1(r.Caption);
  return captions;
}

TGradientSettingsDialog::TGradientSettingsDialog(QWidget* Parent) : QDialog(Parent), Gradient(kDefaultColors, 1) {
  setObjectName(QStringLiteral("TGradientSettingsDialog"));
  setWindowTitle(QStringLiteral("Gradient Settings"));
  auto* top = new QVBoxLayout(this);
  auto* colour = new QGroupBox(QStringLiteral("Colors"), this);
  auto* opacity = new QGroupBox(QStringLiteral("Transparence"), this);
  auto* colourForm = new QFormLayout(colour);
  auto* opacityForm = new QFormLayout(opacity);
  ComboBox_Mode = new QComboBox(colour);
  ComboBox_Mode->addItems({QStringLiteral("RGB"), QStringLiteral("HSB")});
  colourForm->addRow(QStringLiteral("Color Model"), ComboBox_Mode);
  for (const TRow& r : kRows) {
    auto* e = new QSpinBox(r.Opacity ? opacity : colour);
    e->setRange(r.Min, r.Max);
    (r.Opacity ? opacityForm : colourForm)->addRow(QString::fromLatin1(r.Caption), e);
    // Pushed in table order, which is what lets ShowValues and StoreValues pair Edits[i] with
    // kRows[i].
    Edits.push_back(e);
  }
  top->addWidget(colour);
  top->addWidget(opacity);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  Button_OK = new QPushButton(QStringLiteral("OK"), this);
  Button_OK->setDefault(true);
  Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  row->addWidget(Button_OK);
  row->addWidget(Button_Cancel);
  top->addLayout(row);
  // The values are stored before accept() ends the modal loop, so Gradient is already up to date
  // when Execute returns true.
  connect(Button_OK, &QPushButton::clicked, this, [this] {
    StoreValues();
    accept();
  });
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  ShowValues();
}

void TGradientSettingsDialog::AssignGradient(const TPegtopCustomColorGradient& Source) {
  Gradient.Assign(Source);
  ShowValues();
}

// Refilling the widgets first drops whatever was typed in an earlier run that ended with Cancel.
bool TGradientSettingsDialog::Execute() {
  ShowValues();
  return ShowModalForm(*this) == QDialog::Accepted;
}

// A spin box holds its value within its range: a frequency of 12 would show as 10, and OK would
// then store 10. A mode other than pgmHSB shows as RGB.
void TGradientSettingsDialog::ShowValues() {
  ComboBox_Mode->setCurrentIndex(Gradient.Color().Mode() == pgmHSB ? 1 : 0);
  for (size_t i = 0; i < Edits.size(); ++i) Edits[i]->setValue(kRows[i].Get(Gradient));
}

void TGradientSettingsDialog::StoreValues() {
  // The mode and the rows are set inside one update bracket, so the twelve setters belong to a
  // single change of the gradient.
  Gradient.BeginUpdate();
  Gradient.Color().SetMode(ComboBox_Mode->currentIndex() == 1 ? pgmHSB : pgmRGB);
  for (size_t i = 0; i < Edits.size(); ++i) kRows[i].Set(Gradient, Edits[i]->value());
  Gradient.EndUpdate();
}

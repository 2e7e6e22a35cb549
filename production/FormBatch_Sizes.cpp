/*
 * Keeps width, height, percent, unit and dpi for the batch size dialogs, turns lengths from one
 * unit into another, and stores the choice in a settings section named after the subclass. The
 * constructor only builds and wires the editors; the subclass places them and then calls
 * LoadAndShow. User edits flow from an editor through its handler into the members, and ShowValues
 * pushes the members back out. FUpdating is the shared guard that keeps handlers quiet while code,
 * not the user, changes an editor. OK rereads the editors, saves them and also stores the size in
 * pixels.
 */
#include "production/FormBatch_Sizes.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>
#include <cmath>

#include "KG_Comps/FSpin.h"
#include "KG_Comps/ScreenAdjust.h"
#include "base/RecentLists.h"
#include "base/RegistrySettings.h"
#include "platform/vcl/Numeric.h"

// The A4 row sets 29.7 and the CD back row 11.9 although their captions read 30 and 12.
const TBatchStandardFormat BatchStandardFormats[29] = {
    {"Custom", 0, 0, ulPixels},
    {"Windows Icon 32 x 32", 32, 32, ulPixels},
    {"Internet Micro Banner 88 x 31", 88, 31, ulPixels},
    {"Internet Banner 234 X 60 ", 234, 60, ulPixels},
    {"Internet Maxi Banner 468 X 60 ", 468, 60, ulPixels},
    {"Internet Vertical Banner 120 x 240", 120, 240, ulPixels},
    {"Internet Ad Button Small 120 x 60", 120, 60, ulPixels},
    {"Internet Ad Button Big 120 x 90", 120, 90, ulPixels},
    {"Internet Square Ad Box  125 x 125", 125, 125, ulPixels},
    {"Video 320 x 240 ", 320, 240, ulPixels},
    {"Video 640 x 480", 640, 480, ulPixels},
    {"Video 800 x 600", 800, 600, ulPixels},
    {"Video 1024 x 768", 1024, 768, ulPixels},
    {"Video 1152 x 864", 1152, 864, ulPixels},
    {"Video 1280 x 960", 1280, 960, ulPixels},
    {"Video 1280 x 1024", 1280, 1024, ulPixels},
    {"Video 1400 x 1040", 1400, 1040, ulPixels},
    {"Video 1600 x 1200", 1600, 1200, ulPixels},
    {"Video 2048 x 1536", 2048, 1536, ulPixels},
    {"Video 3200 x 2400", 3200, 2400, ulPixels},
    {"Printing A4 Document  (21x 30 cm)", 21, 29.7, ulCm},
    {"Printing Small Card (10 x 15 cm)", 10, 15, ulCm},
    {"Printing MC Cover (9,4 x 10,1 cm)", 9.4, 10.1, ulCm},
    {"Printing CD Front (12,5 x 12 cm)", 12.5, 12, ulCm},
    {"Printing CD Back (15.2 x 12 cm)", 15.2, 11.9, ulCm},
    {"Printing CD Disk Label", 11.7, 11.7, ulCm},
    {"Printing Business Card (8.5 x 5.5 cm)", 8.5, 5.5, ulCm},
    {"Printing Greetings Card (4 x 6'')", 4, 6, ulInch},
    {"Printing Greetings Card (5 x 7'')", 5, 7, ulInch},
};

// Goes through inches: the first table takes From to inches, the second takes inches to To, both
// indexed by TBatchUnitLength. At 120 dpi, 640 pixels are 5.333 inches, so 13.55 cm; going back
// gives 640.16, rounded to 640. Rounding can lose a little on a round trip: at 400 dpi, 101 pixels
// become 0.25 inch and return as 100.
double TFormBatch_Sizes::ConvertUnits(double x, int32_t From, int32_t To, int32_t Dpi) {
  // A dpi of zero or less counts as 1, which keeps 1 / dpi finite.
  const double dpi = std::max(1, Dpi);
  const double inchesPerUnit[4] = {1 / dpi, 0.3937007874015748, 0.03937007874015748, 1};
  const double unitsPerInch[4] = {dpi, 2.54, 25.4, 1};
  // An unknown unit returns x untouched and unrounded, before either table is indexed.
  if (From < 0 || From > 3 || To < 0 || To > 3) return x;
  const double v = x * inchesPerUnit[From] * unitsPerInch[To];
  if (To == ulPixels) return double(Round(v));
  return std::round(v * 100) / 100;
}

// LoadAndShow is left to the subclass because it calls virtual hooks, and during this constructor
// those would still resolve to the empty base versions.
TFormBatch_Sizes::TFormBatch_Sizes(QWidget* Parent, const QString& ClassName, double MaxPercent)
    : QDialog(Parent), FSection(Path_Join(QStringLiteral("Batch"), ClassName)) {
  setObjectName(ClassName);
  CB_Format = new QComboBox(this);
  CB_Format->setObjectName(QStringLiteral("CB_Format"));
  for (const TBatchStandardFormat& f : BatchStandardFormats) CB_Format->addItem(QString::fromLatin1(f.Caption));
  CB_Format->setToolTip(QStringLiteral("Select a standard format"));
  FSpinEdit1 = NewLengthEdit(this, "FSpinEdit1", 640);
  FSpinEdit2 = NewLengthEdit(this, "FSpinEdit2", 480);
  FSpinEdit3 = NewLengthEdit(this, "FSpinEdit3", 100);
  // Percent borrows the length editor with its minimum of 1, but the subclass decides the upper
  // limit.
  FSpinEdit3->MaxValue = MaxPercent;
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral("<>"));
  SpeedButton1->setToolTip(QStringLiteral("Swap Width and Height"));
  CB_UnitLength = new QComboBox(this);
  CB_UnitLength->setObjectName(QStringLiteral("CB_UnitLength"));
  // The item order must match TBatchUnitLength, as the index is used directly as UnitId.
  CB_UnitLength->addItems({QStringLiteral("pix."), QStringLiteral("cm"), QStringLiteral("mm"), QStringLiteral("inch")});
  CB_UnitLength->setToolTip(QStringLiteral("Choose the Unit Length"));
  SpinEdit_DPI = new QSpinBox(this);
  SpinEdit_DPI->setObjectName(QStringLiteral("SpinEdit_DPI"));
  SpinEdit_DPI->setRange(1, 400);
  SpinEdit_DPI->setValue(120);
  SpinEdit_DPI->setToolTip(QStringLiteral("Choose the pixels per inch"));
  Label_dpi = new QLabel(QStringLiteral("dpi"), this);
  BitBtn1 = new QPushButton(QStringLiteral("Ok"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);

  // activated fires for a user's choice only, so ShowValues can set the index without applying the
  // format again. The unit list uses currentIndexChanged, which also fires from code and therefore
  // needs the FUpdating check.
  connect(CB_Format, &QComboBox::activated, this, [this] { CB_FormatClick(); });
  FSpinEdit1->OnChange = [this](QObject*) { FSpinEdit1Change(); };
  FSpinEdit2->OnChange = [this](QObject*) { FSpinEdit2Change(); };
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(CB_UnitLength, &QComboBox::currentIndexChanged, this, [this] { CB_UnitLengthChange(); });
  connect(SpinEdit_DPI, &QSpinBox::valueChanged, this, [this] { SpinEdit_DPIChange(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

TFSpinEdit* TFormBatch_Sizes::NewLengthEdit(QWidget* Parent, const char* Name, double Value) {
  auto* e = new TFSpinEdit(Parent);
  e->setObjectName(QString::fromLatin1(Name));
  e->MinValue = 1;
  e->MaxValue = 5000;
  e->SetValue(Value);
  return e;
}

// Without a saved section the member defaults are shown. Indexes are clamped because they select a
// table row and a unit.
void TFormBatch_Sizes::LoadAndShow() {
  FUpdating = true;
  if (RegSectionExists(FSection)) {
    FormatId = std::clamp(RegReadInteger(FSection, QStringLiteral("Format_id"), FormatId), 0, 28);
    SizeW = RegReadFloat(FSection, QStringLiteral("Size_W"), SizeW);
    SizeH = RegReadFloat(FSection, QStringLiteral("Size_H"), SizeH);
    PercentSize = RegReadFloat(FSection, QStringLiteral("Percent_Size"), PercentSize);
    UnitId = std::clamp(RegReadInteger(FSection, QStringLiteral("Unit_Length_id"), UnitId), 0, 3);
    // With pixels as the unit, the stored dpi is not read and Dpi keeps its present value.
    if (UnitId != ulPixels) Dpi = std::clamp(RegReadInteger(FSection, QStringLiteral("dpi"), Dpi), 1, 400);
    LoadExtra();
  }
  ShowValues();
  FUpdating = false;
}

void TFormBatch_Sizes::SetSpinSteps(TFSpinEdit* Edit) const {
  Edit->Increment = UnitId == ulPixels ? 1 : UnitId == ulMm ? 0.1 : 0.01;
}

// Restores the earlier flag instead of clearing it, so LoadAndShow stays guarded after this
// returns. Without the guard, a change reported by the width editor would copy the old height into
// SizeH and reset the format to Custom.
void TFormBatch_Sizes::ShowValues() {
  const bool was = FUpdating;
  FUpdating = true;
  CB_Format->setCurrentIndex(FormatId);
  FSpinEdit1->SetValue(SizeW);
  FSpinEdit2->SetValue(SizeH);
  FSpinEdit3->SetValue(PercentSize);
  CB_UnitLength->setCurrentIndex(UnitId);
  SetSpinSteps(FSpinEdit1);
  SetSpinSteps(FSpinEdit2);
  SpinEdit_DPI->setValue(Dpi);
  ShowExtraValues();
  EnableUnitControls();
  FUpdating = was;
}

void TFormBatch_Sizes::EnableUnitControls() {
  Label_dpi->setEnabled(UnitId != ulPixels);
  SpinEdit_DPI->setEnabled(UnitId != ulPixels);
}

void TFormBatch_Sizes::CB_FormatClick() {
  FormatId = CB_Format->currentIndex();
  // Row 0 leaves size and unit as they are; the test also keeps an index of -1 out of the table.
  if (FormatId > 0 && FormatId < 29) {
    const TBatchStandardFormat& f = BatchStandardFormats[FormatId];
    SizeW = f.Width;
    SizeH = f.Height;
    UnitId = f.Unit;
  }
  ShowValues();
}

// Serves both width and height: a size typed by hand no longer matches a standard row, so the
// format falls back to Custom.
void TFormBatch_Sizes::FSpinEdit1Change() {
  if (FUpdating) return;
  SizeW = FSpinEdit1->Value();
  SizeH = FSpinEdit2->Value();
  FUpdating = true;
  FormatId = 0;
  CB_Format->setCurrentIndex(0);
  FUpdating = false;
}

void TFormBatch_Sizes::SpeedButton1Click() {
  std::swap(SizeW, SizeH);
  FormatId = 0;
  ShowValues();
}

// Converts what the editors show, so UnitId must keep the old unit until the extra lengths are
// converted too. The format stays selected because the physical size is the same: 21 cm simply
// becomes 210 mm.
void TFormBatch_Sizes::CB_UnitLengthChange() {
  if (FUpdating) return;
  const int32_t to = CB_UnitLength->currentIndex();
  if (to < 0 || to == UnitId) return;
  SizeW = ConvertUnits(FSpinEdit1->Value(), UnitId, to, Dpi);
  SizeH = ConvertUnits(FSpinEdit2->Value(), UnitId, to, Dpi);
  ConvertExtraLengths(UnitId, to);
  UnitId = to;
  FUpdating = true;
  FSpinEdit1->SetValue(SizeW);
  FSpinEdit2->SetValue(SizeH);
  SetSpinSteps(FSpinEdit1);
  SetSpinSteps(FSpinEdit2);
  ShowExtraValues();
  FUpdating = false;
  EnableUnitControls();
}

// Lengths stay as typed; a new dpi affects later conversions and the pixel size saved on OK.
void TFormBatch_Sizes::SpinEdit_DPIChange() {
  if (!FUpdating) Dpi = SpinEdit_DPI->value();
}

int32_t TFormBatch_Sizes::PixelsOf(double Value) const {
  return int32_t(Round(ConvertUnits(Value, UnitId, ulPixels, Dpi)));
}

// Rereads the editors, which is the only way the percent reaches PercentSize, as its editor has no
// handler. UnitId and Dpi must be set before PixelsOf runs: 8.5 x 5.5 cm at 120 dpi is stored as
// 402 x 260 pixels. SaveExtra comes before done, so the section is complete when the dialog
// closes.
void TFormBatch_Sizes::BitBtn1Click() {
  FormatId = CB_Format->currentIndex();
  SizeW = FSpinEdit1->Value();
  SizeH = FSpinEdit2->Value();
  PercentSize = FSpinEdit3->Value();
  UnitId = CB_UnitLength->currentIndex();
  Dpi = SpinEdit_DPI->value();
  ReadExtraControls();
  RegWriteInteger(FSection, QStringLiteral("Format_id"), FormatId);
  RegWriteFloat(FSection, QStringLiteral("Size_W"), SizeW);
  RegWriteFloat(FSection, QStringLiteral("Size_H"), SizeH);
  RegWriteFloat(FSection, QStringLiteral("Percent_Size"), PercentSize);
  RegWriteInteger(FSection, QStringLiteral("Unit_Length_id"), UnitId);
  RegWriteInteger(FSection, QStringLiteral("dpi"), Dpi);
  RegWriteInteger(FSection, QStringLiteral("Size_inpixels_W"), PixelsOf(SizeW));
  RegWriteInteger(FSection, QStringLiteral("Size_inpixels_H"), PixelsOf(SizeH));
  SaveExtra();
  done(QDialog::Accepted);
}

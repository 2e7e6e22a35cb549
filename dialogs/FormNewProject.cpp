/*
 * Asks for a predefined format or a custom size with unit and dpi, and turns the answer into a
 * white 24-bit bitmap in Picture. The first show or activation loads the stored settings, and the
 * first close writes them back, after OK and Cancel alike. Resolution and LastUnitFactor carry the
 * state between unit changes, so the sizes on display must always be converted together with them.
 * OK computes the pixel size, paints the picture with any guide lines, calls OnDialogApplied and
 * then closes through done, which calls OnDialogClosed.
 */
#include "dialogs/FormNewProject.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtCore/QEvent>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "KG_Comps/FSpin.h"
#include "KG_Comps/ScreenAdjust.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "base/RegistrySettings.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Canvas.h"

namespace {

const QString kSection = QStringLiteral("TFormNewProject");

// Rounds by the current floating-point mode, by default halves to the even neighbour: 2.5 gives 2
// and 3.5 gives 4.
int32_t Rnd(double v) { return int32_t(std::nearbyint(v)); }

// Limits of a size edit, expressed in the selected unit.
struct TRange {
  double Min, Max;
};
// Unit is the index in Units_ComboBox: 1 cm, 2 inch, 3 mm. Pixels (0) and no selection (-1) share
// the default.
TRange UnitRange(int32_t Unit) {
  switch (Unit) {
    case 1: return {0.1, 100.0};
    case 2: return {0.01, 50.0};
    case 3: return {1.0, 1000.0};
    default: return {1.0, 9000.0};
  }
}

// Falls back to 96 when there is no primary screen.
int32_t ScreenPixelsPerInch() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? Rnd(s->logicalDotsPerInch()) : 96;
}

}  // namespace

// Factor left by the previous unit change, by which the next one multiplies to leave the old unit.
// Being static it outlives the dialog, so ReadSettings sets it afresh before it converts.
float TFormNewProject::LastUnitFactor = 1.0f;

// The position of an entry matters. Entries 0 to 10 are in centimetres and 11 to 21 in pixels, and
// BitBtn1Click draws guides for 4, 6 and 7. Inserting or moving an entry means adapting those
// tests, the limit in UpdateResolutionVisibility, the clamp in ReadSettings and the stored index.
const TFormNewProject::TFormat TFormNewProject::Formats[22] = {
    {"A4 Document  (21 cm  X 30 cm )", 21, 29.7},
    {"Small Card (10 cm X 15 cm ) [3:2 format]", 10, 15},
    {"Big Card (13 cm X 18 cm) [4:3 format]", 13, 18},
    {"Panorama Photo Card (16 cm x 9 cm) [16:9 format]", 16, 9},
    {"Musiccassette Cover (9,4 cm X 10,1 cm )", 9.4, 10.1},
    {"CD Front Cover (12,5 cm X 12 cm )", 12.5, 12},
    {"CD Back Cover (15.2 cm X 12 cm )", 15.2, 11.9},
    {"CD Disk Label", 11.7, 11.7},
    {"Business Card (8.5 cm x 5.5 cm)", 8.5, 5.5},
    {"Greetings Card (4'' x 6'')", 10.16, 15.24},
    {"Greetings Card (5'' x 7'')", 12.7, 17.78},
    {"640 X 480 pixels", 640, 480},
    {"800 X 600 pixels", 800, 600},
    {"1024 X 768 pixels", 1024, 768},
    {"Internet Banner 468 X 60 pixels", 468, 60},
    {"Internet Banner 234 X 60 pixels", 234, 60},
    {"Internet Micro Banner", 88, 31},
    {"Internet Vertical Banner", 120, 240},
    {"Internet Advertise Button Big", 120, 90},
    {"Internet Advertise Button Small", 120, 60},
    {"Internet Square Advertise Box", 125, 125},
    {"Windows 32X32 Icon", 32, 32},
};

// Pixels per unit at the given dpi. At 120 dpi a centimetre is about 47.24 pixels, an inch 120 and
// a millimetre about 4.72; pixels and no selection give 1.
double TFormNewProject::UnitFactor(int32_t Index, int32_t Resolution) {
  switch (Index) {
    case 1: return Resolution / 2.54;
    case 2: return Resolution;
    case 3: return Resolution / 25.4;
    default: return 1.0;
  }
}

// The lower bound matters as well: 1 mm at 10 dpi is 0.39 pixels, which rounds to 0 and is raised
// to 1.
int32_t TFormNewProject::PixelSide(double Value, double Scale) {
  // The unit ranges reach 30000 pixels at 600 dpi: keep every unit to the pixel mode's limit.
  return std::clamp(Rnd(Value * Scale), 1, MaxSide);
}

TFormNewProject::TFormNewProject(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("TFormNewProject"));
  setWindowTitle(QStringLiteral("New Picture"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  Picture = std::make_unique<TBitmap>();
  Picture->SetPixelFormat(pf24bit);
  // The open project supplies the starting dpi, otherwise 120. ReadSettings uses it as the
  // fallback for the stored dpi.
  Resolution = Project_IsOpen() && G_CurrentProject ? G_CurrentProject->ResolutionX : 120;

  auto* top = new QVBoxLayout(this);
  auto* group = new QGroupBox(this);
  auto* radios = new QHBoxLayout(group);
  Preference_Custom = new QRadioButton(QStringLiteral("  Custom Format"), group);
  Preference_Predefined = new QRadioButton(QStringLiteral("  Predefined Format"), group);
  Preference_Custom->setChecked(true);
  auto* buttons = new QButtonGroup(this);
  buttons->addButton(Preference_Custom, 0);
  buttons->addButton(Preference_Predefined, 1);
  radios->addWidget(Preference_Custom);
  radios->addWidget(Preference_Predefined);
  top->addWidget(group);

  Formats_ComboBox = new QComboBox(this);
  Formats_ComboBox->setMaxVisibleItems(15);
  for (const TFormat& f : Formats) Formats_ComboBox->addItem(QString::fromUtf8(f.Text));
  // No entry is selected at first and the placeholder stands in for one. Index -1 is a valid state
  // throughout: BitBtn1Click treats it as the first format.
  Formats_ComboBox->setCurrentIndex(-1);
  Formats_ComboBox->setPlaceholderText(QStringLiteral("A4 Document  (21 cm  X 29,8 cm )"));
  top->addWidget(Formats_ComboBox);

  auto* grid = new QGridLayout;
  Label3 = new QLabel(QStringLiteral("Width"), this);
  Label4 = new QLabel(QStringLiteral("Height"), this);
  Label_Units = new QLabel(QStringLiteral("Units"), this);
  DPILabel = new QLabel(QStringLiteral("Dpi"), this);
  Width_SpinEdit = new TFSpinEdit(this);
  Height_Spinedit = new TFSpinEdit(this);
  for (TFSpinEdit* e : {Width_SpinEdit, Height_Spinedit}) {
    e->Increment = 1.0;
    e->MinValue = 1.0;
    e->MaxValue = 9000.0;
  }
  Width_SpinEdit->SetValue(800.0);
  Height_Spinedit->SetValue(600.0);
  Units_ComboBox = new QComboBox(this);
  Units_ComboBox->addItems({QStringLiteral("Pixels"), QStringLiteral("Cm"), QStringLiteral("Inch"), QStringLiteral("mm")});
  Units_ComboBox->setCurrentIndex(-1);
  Units_ComboBox->setPlaceholderText(QStringLiteral("Pixels"));
  DPISpinEdit = new QSpinBox(this);
  DPISpinEdit->setRange(10, 600);
  grid->addWidget(Label3, 0, 0);
  grid->addWidget(Width_SpinEdit, 0, 1);
  grid->addWidget(Label4, 1, 0);
  grid->addWidget(Height_Spinedit, 1, 1);
  grid->addWidget(Label_Units, 2, 0);
  grid->addWidget(Units_ComboBox, 2, 1);
  grid->addWidget(DPILabel, 3, 0);
  grid->addWidget(DPISpinEdit, 3, 1);
  grid->setColumnStretch(1, 1);
  top->addLayout(grid);
  // Matches the starting state, a custom size in pixels, where neither dpi nor format list
  // applies.
  DPILabel->hide();
  DPISpinEdit->hide();
  Formats_ComboBox->hide();

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
  row->addWidget(BitBtn1);
  row->addWidget(BitBtn2);
  top->addStretch(1);
  top->addLayout(row);
  setMinimumWidth(380);
  // A few rows: as small as they allow, not the screen-adapted size.
  resize(minimumSizeHint().expandedTo(QSize(380, 0)));

  // idClicked reports user clicks only, which is why SetPreferenceIndex calls the handler itself.
  connect(buttons, &QButtonGroup::idClicked, this, [this] { Preference_RadioGroupClick(); });
  connect(Formats_ComboBox, &QComboBox::currentIndexChanged, this, [this] { Formats_ComboBoxChange(); });
  // activated fires only when the user picks an entry, so ReadSettings can select the stored unit
  // without converting the sizes at that moment.
  connect(Units_ComboBox, &QComboBox::activated, this, [this] { Units_ComboBoxClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
}

TFormNewProject::~TFormNewProject() = default;

int32_t TFormNewProject::PreferenceIndex() const { return Preference_Predefined->isChecked() ? 1 : 0; }

void TFormNewProject::SetPreferenceIndex(int32_t Index) {
  (Index >= 1 ? Preference_Predefined : Preference_Custom)->setChecked(true);
  Preference_RadioGroupClick();
}

void TFormNewProject::Preference_RadioGroupClick() {
  const bool custom = PreferenceIndex() <= 0;
  for (QWidget* w : std::initializer_list<QWidget*>{Width_SpinEdit, Height_Spinedit, Label3, Label4, Units_ComboBox, Label_Units})
    w->setVisible(custom);
  Formats_ComboBox->setVisible(!custom);
  if (!custom) Formats_ComboBoxChange();
  UpdateResolutionVisibility();
}

// The dpi is shown where it affects the pixel size: for centimetre formats, including -1 as the
// first one, and for custom units other than pixels.
void TFormNewProject::UpdateResolutionVisibility() {
  const bool show = PreferenceIndex() == 1 ? Formats_ComboBox->currentIndex() <= 10 : Units_ComboBox->currentIndex() > 0;
  DPILabel->setVisible(show);
  DPISpinEdit->setVisible(show);
}

void TFormNewProject::Formats_ComboBoxChange() { UpdateResolutionVisibility(); }

void TFormNewProject::SetUnitRanges(int32_t Unit) {
  const TRange r = UnitRange(Unit);
  for (TFSpinEdit* e : {Width_SpinEdit, Height_Spinedit}) {
    e->MinValue = r.Min;
    e->MaxValue = r.Max;
  }
}

void TFormNewProject::Units_ComboBoxClick() {
  const int32_t unit = Units_ComboBox->currentIndex();
  SetUnitRanges(unit);
  double fNew = UnitFactor(unit, Resolution);
  const double fOld = LastUnitFactor;
  const double d = DPISpinEdit->value();
  const double r = Resolution;
  for (TFSpinEdit* e : {Width_SpinEdit, Height_Spinedit}) {
    const double v = e->Value();
    // Pixels are rounded to whole numbers; other units keep two decimals by rounding the
    // hundredfold value.
    if (unit <= 0)
      e->SetValue(Rnd(v / fNew * fOld * d / r));
    else
      e->SetValue(Rnd(v / fNew * fOld / d * r * 100) / 100.0);
  }
  if (unit > 0) fNew = fNew / d * r;
  LastUnitFactor = float(fNew);
  Resolution = int32_t(d);
  UpdateResolutionVisibility();
}

void TFormNewProject::BitBtn1Click() {
  int32_t w = 0, h = 0;
  double scale = 1.0;
  const int32_t format = Formats_ComboBox->currentIndex();
  if (PreferenceIndex() == 1) {
    // With nothing selected the first entry is used, but format stays -1 and so still passes the
    // centimetre test below.
    const TFormat& f = Formats[format < 0 ? 0 : format];
    if (format <= 10) {
      Resolution = DPISpinEdit->value();
      // For A4 at 300 dpi the scale is 118.11, which makes 21 x 29.7 cm into 2480 x 3508 pixels.
      scale = Resolution / 2.54;
    } else {
      // Pixel formats keep the scale of 1 and take the screen's dpi, whatever the hidden dpi box
      // holds.
      Resolution = ScreenPixelsPerInch();
    }
    w = PixelSide(f.Width, scale);
    h = PixelSide(f.Height, scale);
  } else {
    // Read again because editing the dpi box alone doesn't update Resolution; only a unit change
    // does.
    Resolution = DPISpinEdit->value();
    scale = UnitFactor(Units_ComboBox->currentIndex(), Resolution);
    w = PixelSide(Width_SpinEdit->Value(), scale);
    h = PixelSide(Height_Spinedit->Value(), scale);
  }
  Picture->SetPixelFormat(pf24bit);
  Picture->SetSize(w, h);
  TCanvas& c = Picture->Canvas();
  c.Brush.Color = clWhite;
  c.Brush.Style = bsSolid;
  c.FillRect(Rect(0, 0, w, h));
  if (PreferenceIndex() == 1) {
    // Cutting guides of the cover formats.
    if (format == 4 || format == 6) {
      c.Pen.Style = psDashDot;
      c.Pen.Color = RGB(230, 230, 230);
      const int32_t x1 = format == 4 ? Rnd(1.5 * scale) : Rnd(0.7 * scale);
      const int32_t x2 = format == 4 ? Rnd(2.8 * scale) : w - Rnd(0.7 * scale);
      for (int32_t x : {x1, x2}) {
        c.MoveTo(x, 0);
        c.LineTo(x, h);
      }
    } else if (format == 7) {
      c.Pen.Style = psSolid;
      c.Pen.Color = RGB(210, 210, 210);
      // Ellipse fills with the brush, so a solid one would let the larger circle, drawn second,
      // cover the smaller.
      c.Brush.Style = bsClear;
      const int32_t cx = w / 2, cy = h / 2;
      // Radii of 2 and 5.842 cm: at 300 dpi 236 and 690 pixels, the larger just fitting the width
      // of 1382.
      for (int32_t r : {Rnd(2 * scale), Rnd(5.842 * scale)}) c.Ellipse(cx - r, cy - r, cx + r, cy + r);
      c.Brush.Style = bsSolid;
    }
    c.Pen.Style = psSolid;
  }
  // The handler runs once Picture and Resolution are final and before accept, thus ahead of the
  // settings being written and OnDialogClosed.
  if (OnDialogApplied) OnDialogApplied(this);
  accept();
}

// FShown lets whichever event comes first load the settings, and keeps later activations from
// overwriting the user's entries.
bool TFormNewProject::event(QEvent* Event) {
  if (!FShown && (Event->type() == QEvent::Show || Event->type() == QEvent::WindowActivate)) {
    FShown = true;
    ReadSettings();
  }
  return QDialog::event(Event);
}

// The order of the steps counts: the stored sizes are in the stored unit, so unit and factor must
// agree before the conversion runs.
void TFormNewProject::ReadSettings() {
  DPISpinEdit->setValue(Resolution);
  SetPreferenceIndex(RegReadInteger(kSection, QStringLiteral("Format"), 0));
  Width_SpinEdit->SetValue(RegReadFloat(kSection, QStringLiteral("width_f"), 800.0));
  Height_Spinedit->SetValue(RegReadFloat(kSection, QStringLiteral("height_f"), 600.0));
  const int32_t unit = std::clamp(RegReadInteger(kSection, QStringLiteral("unitlength"), -1), -1, 3);
  Units_ComboBox->setCurrentIndex(unit);
  // With the old factor equal to the new one and the dpi at the resolution, the conversion only
  // sets the ranges.
  LastUnitFactor = float(UnitFactor(unit, Resolution));
  Units_ComboBoxClick();
  // The clamp keeps a stored index within the 22 formats, since BitBtn1Click uses it directly as
  // an array index.
  Formats_ComboBox->setCurrentIndex(std::clamp(RegReadInteger(kSection, QStringLiteral("custom_fmt_idx"), -1), -1, 21));
  // The stored dpi must follow the unit step, which scales by the ratio of Resolution to the dpi
  // box. With Resolution 120 and a stored 300, 20 cm would otherwise turn into 8.
  DPISpinEdit->setValue(RegReadInteger(kSection, QStringLiteral("dpi"), Resolution));
  if (PreferenceIndex() == 1) Formats_ComboBoxChange();
  UpdateResolutionVisibility();
}

// Sizes are written in the unit on display, so they are meaningful only together with unitlength.
void TFormNewProject::WriteSettings() {
  RegWriteInteger(kSection, QStringLiteral("Format"), PreferenceIndex());
  RegWriteFloat(kSection, QStringLiteral("width_f"), Width_SpinEdit->Value());
  RegWriteFloat(kSection, QStringLiteral("height_f"), Height_Spinedit->Value());
  RegWriteInteger(kSection, QStringLiteral("unitlength"), Units_ComboBox->currentIndex());
  RegWriteInteger(kSection, QStringLiteral("custom_fmt_idx"), Formats_ComboBox->currentIndex());
  RegWriteInteger(kSection, QStringLiteral("dpi"), DPISpinEdit->value());
}

// OK and Cancel both arrive here. FClosed limits saving and the closed notification to the first
// time, and both happen before the base class finishes the dialog.
void TFormNewProject::done(int Result) {
  if (!FClosed) {
    FClosed = true;
    WriteSettings();
    if (OnDialogClosed) OnDialogClosed(this);
  }
  QDialog::done(Result);
}

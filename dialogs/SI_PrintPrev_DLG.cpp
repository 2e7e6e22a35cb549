/*
 * Keeps the print settings in plain fields, in step with the dialog's editors, and turns grid and
 * pick mode into a page count. The constructor builds the controls and then loads the stored
 * settings into fields and editors; from then on an edit goes through ObserveSettings, which
 * copies the editors back into the fields. The destructor writes the fields, so the settings are
 * stored after Cancel as well as after Print. The count comes from the browser's print processor
 * and stays 0 until SetBrowser has supplied one.
 */
#include "dialogs/SI_PrintPrev_DLG.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Comps/ThumbsBrowserProcessors.h"
#include "base/RegistrySettings.h"

namespace {
const QString Section = QStringLiteral("TSI_PrintPrev_DLG_form");
}

double SI_ConvertLength(double X, int32_t From, int32_t To) {
  // Equal units return the value untouched, with no rounding from a multiplication and a division.
  if (From == To) return X;
  // Through millimetres: 1 cm = 10 mm, 1 inch = 25.4 mm.
  const double perUnit[3] = {1.0, 10.0, 25.4};
  // An unknown unit leaves the value as it is; the test has to come before the table is indexed.
  if (From < 0 || From > 2 || To < 0 || To > 2) return X;
  // 20.5 cm in inches: 20.5 * 10 / 25.4 is about 8.07.
  return X * perUnit[From] / perUnit[To];
}

TSI_PrintPrev_DLG_form::TSI_PrintPrev_DLG_form(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("TSI_PrintPrev_DLG_form"));
  setWindowTitle(QStringLiteral("Print Options"));
  BuildControls();
  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  // The inches of the default size; LoadSettings works both out again from the stored one.
  WidthInch = SI_ConvertLength(PrintWidth, Unit, 2);
  HeightInch = SI_ConvertLength(PrintHeight, Unit, 2);
  LoadSettings();
  UpdatePageCount();
}

TSI_PrintPrev_DLG_form::~TSI_PrintPrev_DLG_form() { SaveSettings(); }

void TSI_PrintPrev_DLG_form::BuildControls() {
  auto* main = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  Radiogroup_UnitLength = new QGroupBox(QStringLiteral("Unit Length"), this);
  auto* units = new QVBoxLayout(Radiogroup_UnitLength);
  const char* names[3] = {"mm", "cm", "inch"};
  for (int i = 0; i < 3; ++i) {
    Radio_Unit[i] = new QRadioButton(QString::fromLatin1(names[i]), Radiogroup_UnitLength);
    units->addWidget(Radio_Unit[i]);
  }
  // Matches the default of Unit, 1 for cm.
  Radio_Unit[1]->setChecked(true);
  top->addWidget(Radiogroup_UnitLength);

  Panel_Size = new QWidget(this);
  auto* size = new QGridLayout(Panel_Size);
  auto makeReal = [this] {
    auto* e = new QDoubleSpinBox(this);
    // The range also bounds what LoadSettings takes over: a stored width of 250 becomes 100,
    // whatever the unit.
    e->setRange(0.01, 100);
    e->setDecimals(2);
    e->setValue(10);
    e->setMinimumWidth(80);
    return e;
  };
  Edit_Width = makeReal();
  Edit_Height = makeReal();
  size->addWidget(new QLabel(QStringLiteral("Width"), Panel_Size), 0, 0);
  size->addWidget(Edit_Width, 0, 1);
  size->addWidget(new QLabel(QStringLiteral("Height"), Panel_Size), 1, 0);
  size->addWidget(Edit_Height, 1, 1);
  top->addWidget(Panel_Size, 1);

  Panel_DPI = new QWidget(this);
  auto* dpi = new QHBoxLayout(Panel_DPI);
  Edit_DPI = new QSpinBox(Panel_DPI);
  Edit_DPI->setRange(76, 400);
  Edit_DPI->setValue(200);
  Edit_DPI->setMinimumWidth(60);
  dpi->addWidget(new QLabel(QStringLiteral("DPI"), Panel_DPI));
  dpi->addWidget(Edit_DPI);
  top->addWidget(Panel_DPI);
  main->addLayout(top);

  auto* layout = new QGroupBox(QStringLiteral("Layout"), this);
  auto* grid = new QGridLayout(layout);
  auto makeCount = [layout] {
    auto* e = new QSpinBox(layout);
    // The lower bound keeps the editors from handing 0 rows or columns to SetupPages.
    e->setRange(1, 50);
    e->setValue(5);
    e->setMinimumWidth(60);
    return e;
  };
  Edit_Rows = makeCount();
  Edit_Cols = makeCount();
  grid->addWidget(new QLabel(QStringLiteral("Rows"), layout), 0, 0);
  grid->addWidget(Edit_Rows, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Columns"), layout), 0, 2);
  grid->addWidget(Edit_Cols, 0, 3);
  Label_Pages = new QLabel(QStringLiteral("Total N° of Pages: "), layout);
  grid->addWidget(Label_Pages, 1, 0, 1, 4);
  CheckBox_ShowFileName = new QCheckBox(QStringLiteral("Show Name"), layout);
  CheckBox_ShowDate = new QCheckBox(QStringLiteral("Show Date"), layout);
  CheckBox_ShowSize = new QCheckBox(QStringLiteral("Show Size"), layout);
  CheckBox_DropShadow = new QCheckBox(QStringLiteral("Drop Shadow"), layout);
  grid->addWidget(CheckBox_ShowFileName, 2, 0, 1, 2);
  grid->addWidget(CheckBox_ShowDate, 2, 2, 1, 2);
  grid->addWidget(CheckBox_ShowSize, 3, 0, 1, 2);
  grid->addWidget(CheckBox_DropShadow, 3, 2, 1, 2);
  main->addWidget(layout);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("Pick:"), this));
  ComboBox_PickMode = new QComboBox(this);
  // The order of the items is the value of PickMode: 0 for all, 1 for the selected ones.
  ComboBox_PickMode->addItems({QStringLiteral("All"), QStringLiteral("Selected")});
  bottom->addWidget(ComboBox_PickMode);
  bottom->addStretch(1);
  Button_Print = new QPushButton(QStringLiteral("Print"), this);
  btn_Close = new QPushButton(QStringLiteral("Cancel"), this);
  bottom->addWidget(Button_Print);
  bottom->addWidget(btn_Close);
  main->addLayout(bottom);

  // Connected after the controls have their first values, so building sets off no handler.
  // Switching the unit toggles two radio buttons, one off and one on; acting on the second alone
  // gives one pass per switch.
  for (QRadioButton* r : Radio_Unit) connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) ObserveSettings();
    });
  for (QDoubleSpinBox* e : {Edit_Width, Edit_Height})
    connect(e, &QDoubleSpinBox::valueChanged, this, [this] { ObserveSettings(); });
  for (QSpinBox* e : {Edit_DPI, Edit_Rows, Edit_Cols})
    connect(e, &QSpinBox::valueChanged, this, [this] { ObserveSettings(); });
  for (QCheckBox* c : {CheckBox_ShowFileName, CheckBox_ShowDate, CheckBox_ShowSize, CheckBox_DropShadow})
    connect(c, &QCheckBox::toggled, this, [this] { ObserveSettings(); });
  // The pick mode has a handler of its own because it changes the page count, which
  // ObserveSettings renews for a changed grid only.
  connect(ComboBox_PickMode, &QComboBox::currentIndexChanged, this, [this] { ComboBox_PickModeChange(); });
  connect(Button_Print, &QPushButton::clicked, this, [this] { Button_PrintClick(); });
  connect(btn_Close, &QPushButton::clicked, this, [this] { btn_CloseClick(); });
}

void TSI_PrintPrev_DLG_form::LoadSettings() {
  // Filling the editors below fires their change signals. Without the flag the first of them would
  // run ObserveSettings and copy editors not yet filled over the fields just read: a stored Dpi of
  // 300 would fall back to the editor's initial 200.
  FLoading = true;
  PickMode = RegReadInteger(Section, QStringLiteral("PickMode"), PickMode);
  PrintWidth = RegReadFloat(Section, QStringLiteral("Print_Width"), PrintWidth);
  PrintHeight = RegReadFloat(Section, QStringLiteral("Print_Height"), PrintHeight);
  Dpi = RegReadInteger(Section, QStringLiteral("DPI"), Dpi);
  Unit = RegReadInteger(Section, QStringLiteral("Unit_Length"), Unit);
  NRows = RegReadInteger(Section, QStringLiteral("NRows"), NRows);
  NCols = RegReadInteger(Section, QStringLiteral("NCols"), NCols);
  const char* keys[4] = {"PO_ShowName", "PO_ShowDate", "PO_ShowSize", "PO_DropShadows"};
  // Each option is brought to exactly 0 or 1, which OptionsValue relies on.
  for (int i = 0; i < 4; ++i) Options[i] = RegReadBool(Section, QString::fromLatin1(keys[i]), Options[i] != 0) ? 1 : 0;
  ComboBox_PickMode->setCurrentIndex(std::clamp(PickMode, 0, 1));
  Edit_Width->setValue(PrintWidth);
  Edit_Height->setValue(PrintHeight);
  Edit_DPI->setValue(Dpi);
  // The clamp guards the array index: a stored unit of 7 selects the last button, inch.
  Radio_Unit[std::clamp(Unit, 0, 2)]->setChecked(true);
  Edit_Rows->setValue(NRows);
  Edit_Cols->setValue(NCols);
  CheckBox_ShowFileName->setChecked(Options[0]);
  CheckBox_ShowDate->setChecked(Options[1]);
  CheckBox_ShowSize->setChecked(Options[2]);
  CheckBox_DropShadow->setChecked(Options[3]);
  // The editors keep values in range: the fields follow what they show.
  PickMode = ComboBox_PickMode->currentIndex();
  // The size editors also round to two decimals, so a stored 20.456 is kept as 20.46.
  PrintWidth = Edit_Width->value();
  PrintHeight = Edit_Height->value();
  Dpi = Edit_DPI->value();
  Unit = std::clamp(Unit, 0, 2);
  NRows = Edit_Rows->value();
  NCols = Edit_Cols->value();
  // Needs the clamped unit and the corrected size from the lines above.
  WidthInch = SI_ConvertLength(PrintWidth, Unit, 2);
  HeightInch = SI_ConvertLength(PrintHeight, Unit, 2);
  FLoading = false;
}

void TSI_PrintPrev_DLG_form::SaveSettings() {
  RegWriteInteger(Section, QStringLiteral("PickMode"), PickMode);
  RegWriteFloat(Section, QStringLiteral("Print_Width"), PrintWidth);
  RegWriteFloat(Section, QStringLiteral("Print_Height"), PrintHeight);
  RegWriteInteger(Section, QStringLiteral("DPI"), Dpi);
  RegWriteInteger(Section, QStringLiteral("Unit_Length"), Unit);
  RegWriteInteger(Section, QStringLiteral("NRows"), NRows);
  RegWriteInteger(Section, QStringLiteral("NCols"), NCols);
  // The names and their order have to match those in LoadSettings, since the position is the index
  // into Options.
  const char* keys[4] = {"PO_ShowName", "PO_ShowDate", "PO_ShowSize", "PO_DropShadows"};
  for (int i = 0; i < 4; ++i) RegWriteBool(Section, QString::fromLatin1(keys[i]), Options[i] != 0);
}

// Reads every editor again, whichever one changed, so the fields agree with the dialog after any
// edit.
void TSI_PrintPrev_DLG_form::ObserveSettings() {
  if (FLoading) return;
  PickMode = ComboBox_PickMode->currentIndex();
  PrintWidth = Edit_Width->value();
  PrintHeight = Edit_Height->value();
  Dpi = Edit_DPI->value();
  for (int i = 0; i < 3; ++i)
    if (Radio_Unit[i]->isChecked()) Unit = i;
  WidthInch = SI_ConvertLength(PrintWidth, Unit, 2);
  HeightInch = SI_ConvertLength(PrintHeight, Unit, 2);
  // Compared before the two fields are overwritten. Size, DPI and label changes do not enter
  // SetupPages, so they cause no new count.
  const bool gridChanged = NRows != Edit_Rows->value() || NCols != Edit_Cols->value();
  NRows = Edit_Rows->value();
  NCols = Edit_Cols->value();
  Options[0] = CheckBox_ShowFileName->isChecked();
  Options[1] = CheckBox_ShowDate->isChecked();
  Options[2] = CheckBox_ShowSize->isChecked();
  Options[3] = CheckBox_DropShadow->isChecked();
  if (gridChanged) UpdatePageCount();
}

void TSI_PrintPrev_DLG_form::ComboBox_PickModeChange() {
  // Runs first so that UpdatePageCount sees the new PickMode.
  ObserveSettings();
  UpdatePageCount();
}

void TSI_PrintPrev_DLG_form::SetBrowser(TThumbsBrowser* ABrowser) {
  // The browser is borrowed, not owned; it has to stay alive while the dialog can still recount.
  Browser = ABrowser;
  UpdatePageCount();
}

void TSI_PrintPrev_DLG_form::UpdatePageCount() {
  // With no browser or no processor the count and its label stay as they were.
  if (!Browser || !Browser->PrintProcessor) return;
  // The processor works out its pages here, so PageCount is read after this call.
  Browser->PrintProcessor->SetupPages(NRows, NCols, PickMode, 2);
  PageCount = Browser->PrintProcessor->PageCount;
  Label_Pages->setText(QStringLiteral("Total N° of Pages: ") + QString::number(PageCount));
}

void TSI_PrintPrev_DLG_form::HideDPIPanel() {
  // The size panel takes the room the dpi panel leaves, centred by its layout.
  Panel_DPI->hide();
}

uint32_t TSI_PrintPrev_DLG_form::OptionsValue() const {
  // Show name and show size alone give 1 + 65536 = 65537. The casts keep the shift by 24 in
  // unsigned arithmetic.
  return uint32_t(Options[0]) | uint32_t(Options[1]) << 8 | uint32_t(Options[2]) << 16 | uint32_t(Options[3]) << 24;
}

/*
 * Edits the program-wide options and, while a project is open, that project's own settings in a
 * modal dialog with two pages. The constructor builds the widgets and ShowValues copies the stored
 * values into them; edits then live in the widgets alone until ApplyClick copies them back, saves
 * the global options and closes. CancelClick reloads the global options and shows them briefly
 * before closing. Execute resets the change flags, chooses the page and runs the dialog.
 */
#include "dialogs/FormProgramOptions.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "KG_Comps/ScreenAdjust.h"
#include "base/Kavro_GlobalOptions.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_ProjectLife.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Undo_Defs.h"
#include "platform/win/ModalForms.h"

// Milliseconds that CancelClick keeps the dialog open after putting the stored values back. It is
// a variable, so it can be changed at run time; with 0 the dialog closes without waiting.
int TFormProgramOptions::CancelDelayMs = 400;

namespace {
// The order must match the items of ComboBox_RawDefaultConversion, because list positions are
// translated through this table: index 2 is PNG in both. A new format needs an entry here, an item
// there and a new bound in the two conversion functions.
constexpr TFileFormat kRawFormats[4] = {TFileFormat::Tiff, TFileFormat::Bmp, TFileFormat::Png, TFileFormat::Jpeg};

// The range also limits values set from code, since QSpinBox clamps them. A stored tolerance of
// 300 would show as 255, and Apply would then write 255 back.
QSpinBox* IntEdit(QWidget* Parent, int Min, int Max) {
  auto* e = new QSpinBox(Parent);
  e->setRange(Min, Max);
  return e;
}

// Guards each use of G_CurrentProject in this dialog: the project must be reported open and the
// pointer must be set.
bool ProjectOpen() { return Project_IsOpen() && G_CurrentProject; }
}  // namespace

// Gives -1 for a format the list does not offer, which ShowValues takes as a sign to leave the
// list alone.
int32_t TFormProgramOptions::RawIndexOfFormat(TFileFormat Format) {
  for (int i = 0; i < 4; ++i)
    if (kRawFormats[i] == Format) return i;
  return -1;
}

// The reverse of RawIndexOfFormat. An index of -1, meaning nothing chosen, gives no value, so
// ApplyClick keeps the stored format instead of overwriting it.
std::optional<TFileFormat> TFormProgramOptions::RawFormatOfIndex(int32_t Index) {
  if (Index >= 0 && Index < 4) return kRawFormats[Index];
  return std::nullopt;
}

// Builds both pages even when no project is open, because ShowValues, EditRule and the connections
// use widgets from either page. Hiding the project page is left to Execute.
TFormProgramOptions::TFormProgramOptions(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("TFormProgramOptions"));
  setWindowTitle(QStringLiteral("Program Options"));
  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  auto* top = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  top->addWidget(PageControl1);

  // ---- "Program"
  TabSheet_General = new QWidget;
  auto* general = new QGridLayout(TabSheet_General);
  auto* io = new QGroupBox(QStringLiteral("Input / Output"), TabSheet_General);
  auto* ioForm = new QFormLayout(io);
  ComboBox_SaveDialog = new QComboBox(io);
  // The position in this list is the stored value of GL_OPT_SAVE_DLGSTYLE, so reordering the items
  // would change the meaning of options already saved.
  ComboBox_SaveDialog->addItems({QStringLiteral("Windows Style"), QStringLiteral("Kavro Glimmerpane Style")});
  ioForm->addRow(QStringLiteral("Save Dialog"), ComboBox_SaveDialog);
  CheckBox_AskQuickSaveOW = new QCheckBox(QStringLiteral("Ask Overwrite on Quick Save"), io);
  ioForm->addRow(CheckBox_AskQuickSaveOW);
  ComboBox_RawDefaultConversion = new QComboBox(io);
  ComboBox_RawDefaultConversion->addItems({QStringLiteral("TIFF"), QStringLiteral("BMP"), QStringLiteral("PNG"), QStringLiteral("JPG")});
  ComboBox_RawDefaultConversion->setPlaceholderText(QStringLiteral("TIFF"));
  // Adding items to an empty combo box selects the first one. Clearing that shows the placeholder
  // and keeps "nothing chosen" distinct from a real choice of TIFF until ShowValues finds a stored
  // format that is in the list.
  ComboBox_RawDefaultConversion->setCurrentIndex(-1);
  ioForm->addRow(QStringLiteral("Default Raw Conversion"), ComboBox_RawDefaultConversion);
  CheckBox_RawKeepLastSettings = new QCheckBox(QStringLiteral("Raw Keep Last Settings (Do not ask every time)"), io);
  ioForm->addRow(CheckBox_RawKeepLastSettings);
  checkbox_MaxScannerCompatibility = new QCheckBox(QStringLiteral("Max Scanner Compatibility"), io);
  ioForm->addRow(checkbox_MaxScannerCompatibility);
  general->addWidget(io, 0, 0);

  auto* other = new QGroupBox(QStringLiteral("Other Options"), TabSheet_General);
  auto* otherForm = new QFormLayout(other);
  // The label promises 0-255, the option's range: the edit takes the same.
  IntEdit_AutoCrop_Tolerance = IntEdit(other, 0, 255);
  otherForm->addRow(QStringLiteral("Auto-Crop Tolerance (0-255)"), IntEdit_AutoCrop_Tolerance);
  CheckBox_EnablePixelMagnification = new QCheckBox(QStringLiteral("Enable Pixel Magnification"), other);
  CheckBox_UseBiggerPreviews = new QCheckBox(QStringLiteral("Use Bigger Previews"), other);
  otherForm->addRow(CheckBox_EnablePixelMagnification);
  otherForm->addRow(CheckBox_UseBiggerPreviews);
  general->addWidget(other, 1, 0);

  auto* batch = new QGroupBox(QStringLiteral("Batch"), TabSheet_General);
  auto* batchLayout = new QVBoxLayout(batch);
  CheckBox_Batch_EnableUndoForEachItem = new QCheckBox(QStringLiteral("Enable Undo for each Item in Script"), batch);
  batchLayout->addWidget(CheckBox_Batch_EnableUndoForEachItem);
  general->addWidget(batch, 2, 0);

  auto* naming = new QGroupBox(QStringLiteral("General Naming Conventions"), TabSheet_General);
  auto* namingForm = new QFormLayout(naming);
  // The texts given here and below stand only while there are no global options; otherwise
  // ShowValues replaces them at the end of the constructor.
  Edit_NamingConventions_DEF_NewLayer = new QLineEdit(QStringLiteral("NewLayer"), naming);
  Edit_NamingConventions_DEF_BackgroundLayer = new QLineEdit(naming);
  Edit_NamingConventions_DEF_LayerFromCopy = new QLineEdit(QStringLiteral("Copied Op"), naming);
  Edit_NamingConventions_DEF_SaveSuffix = new QLineEdit(QStringLiteral("_Edited"), naming);
  Edit_NamingConventions_DEF_NewProject = new QLineEdit(naming);
  namingForm->addRow(QStringLiteral("New Layer"), Edit_NamingConventions_DEF_NewLayer);
  namingForm->addRow(QStringLiteral("Background Layer"), Edit_NamingConventions_DEF_BackgroundLayer);
  namingForm->addRow(QStringLiteral("Layer from Copy"), Edit_NamingConventions_DEF_LayerFromCopy);
  namingForm->addRow(QStringLiteral("Save Suffix"), Edit_NamingConventions_DEF_SaveSuffix);
  namingForm->addRow(QStringLiteral("New Project"), Edit_NamingConventions_DEF_NewProject);
  general->addWidget(naming, 0, 1);

  auto* look = new QGroupBox(QStringLiteral("Appearence"), TabSheet_General);
  auto* lookForm = new QFormLayout(look);
  CheckBox_EnableSkin = new QCheckBox(QStringLiteral("Enable Skin"), look);
  lookForm->addRow(CheckBox_EnableSkin);
  ComboBox_SelectSkin = new QComboBox(look);
  // Stored by position, as is the display colour list below, so new entries belong at the end.
  ComboBox_SelectSkin->addItems({QStringLiteral("Zircon"), QStringLiteral("Hitting Gray "), QStringLiteral("Blue Agate-Gem"),
                                 QStringLiteral("Gentle Purple")});
  lookForm->addRow(ComboBox_SelectSkin);
  ComboBox_DisplayColor = new QComboBox(look);
  ComboBox_DisplayColor->addItems({QStringLiteral("Bright"), QStringLiteral("Medium"), QStringLiteral("Dark")});
  lookForm->addRow(QStringLiteral("Display Color"), ComboBox_DisplayColor);
  CheckBox_CenterPicture = new QCheckBox(QStringLiteral("Center Picture in Display"), look);
  lookForm->addRow(CheckBox_CenterPicture);
  // Spans rows 1 and 2 so that it sits beside both "Other Options" and "Batch" in the left column.
  general->addWidget(look, 1, 1, 2, 1);
  general->setRowStretch(3, 1);
  PageControl1->addTab(TabSheet_General, QStringLiteral("Program"));

  // ---- "This Project"
  TabSheet_CurrentProject = new QWidget;
  auto* project = new QGridLayout(TabSheet_CurrentProject);
  // Builds one row of label, name field and "Use Default" box. The field and box arrive as
  // references to member pointers, which the call fills. The helper captures by reference and is
  // only used inside the constructor; the connections it makes capture just this, so they stay
  // valid afterwards.
  const auto nameRow = [&](int row, const QString& caption, QLineEdit*& edit, QCheckBox*& box) {
    project->addWidget(new QLabel(caption, TabSheet_CurrentProject), row, 0);
    edit = new QLineEdit(TabSheet_CurrentProject);
    project->addWidget(edit, row, 1);
    box = new QCheckBox(QStringLiteral("Use Default"), TabSheet_CurrentProject);
    project->addWidget(box, row, 2);
    // textEdited fires for typing only, not for setText, while toggled on the box also fires when
    // ShowValues changes its state.
    connect(edit, &QLineEdit::textEdited, this, [this] { EditRule(); });
    connect(box, &QCheckBox::toggled, this, [this] { EditRule(); });
  };
  nameRow(0, QStringLiteral("New Layer"), Edit_NamingConventions_Project_NewLayer, CheckBox_Default_NamingConventions_NewLayer);
  nameRow(1, QStringLiteral("Background Layer"), Edit_NamingConventions_Project_BackgroundLayer,
          CheckBox_Default_NamingConventions_BackgroundLAyer);
  nameRow(2, QStringLiteral("Layer from Copy"), Edit_NamingConventions_Project_LayerFromCopy,
          CheckBox_Default_NamingConventions_LayerFromCopy);
  nameRow(3, QStringLiteral("Save Suffix"), Edit_NamingConventions_Project_SaveSuffix,
          CheckBox_Default_NamingConventions_SaveSuffix);
  // The label says "Min 10" and the ring holds 1000 records: anything outside breaks undo.
  Edit_UndoBufferMax_Project = IntEdit(TabSheet_CurrentProject, 10, UNDO_MAX_RECORDS);
  Edit_GridSize_X_Project = IntEdit(TabSheet_CurrentProject, 0, 100);
  Edit_GridSize_Y_Project = IntEdit(TabSheet_CurrentProject, 0, 100);
  project->addWidget(new QLabel(QStringLiteral("Undo Buffer Size (Min 10)"), TabSheet_CurrentProject), 4, 0);
  project->addWidget(Edit_UndoBufferMax_Project, 4, 1);
  project->addWidget(new QLabel(QStringLiteral("Grid Size X (pixels)"), TabSheet_CurrentProject), 5, 0);
  project->addWidget(Edit_GridSize_X_Project, 5, 1);
  project->addWidget(new QLabel(QStringLiteral("Grid Size Y (pixels)"), TabSheet_CurrentProject), 6, 0);
  project->addWidget(Edit_GridSize_Y_Project, 6, 1);
  CheckBox_GridSnap_Project = new QCheckBox(QStringLiteral("Snap To Grid"), TabSheet_CurrentProject);
  CheckBox_GridShow_Project = new QCheckBox(QStringLiteral("Show Grid"), TabSheet_CurrentProject);
  CheckBox_GuidesShow_Project = new QCheckBox(QStringLiteral("Show Guides"), TabSheet_CurrentProject);
  project->addWidget(CheckBox_GridSnap_Project, 7, 1);
  project->addWidget(CheckBox_GridShow_Project, 8, 1);
  project->addWidget(CheckBox_GuidesShow_Project, 9, 1);
  project->setRowStretch(10, 1);
  project->setColumnStretch(1, 1);
  // Added second, which makes it tab 1, the index Execute relies on.
  PageControl1->addTab(TabSheet_CurrentProject, QStringLiteral("This Project"));

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  Button_Apply = new QPushButton(QStringLiteral("Apply"), this);
  // Pressing Enter in the dialog therefore applies the values.
  Button_Apply->setDefault(true);
  Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  row->addWidget(Button_Apply);
  row->addWidget(Button_Cancel);
  top->addLayout(row);

  // activated and clicked are sent for user actions only, so filling the widgets in ShowValues
  // does not set these flags. They mean "touched", not "different": picking the same display
  // colour again also sets DisplayColorChanged.
  connect(ComboBox_DisplayColor, &QComboBox::activated, this, [this] { DisplayColorChanged = true; });
  connect(CheckBox_EnableSkin, &QCheckBox::clicked, this, [this] { SkinChanged = true; });
  connect(ComboBox_SelectSkin, &QComboBox::activated, this, [this] { SkinChanged = true; });
  connect(CheckBox_CenterPicture, &QCheckBox::clicked, this, [this] { PictureCenteringChanged = true; });
  for (QSpinBox* e : {Edit_UndoBufferMax_Project, Edit_GridSize_X_Project, Edit_GridSize_Y_Project})
    connect(e, &QSpinBox::valueChanged, this, [this] { EditRule(); });
  for (QCheckBox* b : {CheckBox_GridSnap_Project, CheckBox_GridShow_Project, CheckBox_GuidesShow_Project})
    connect(b, &QCheckBox::toggled, this, [this] { EditRule(); });
  connect(Button_Apply, &QPushButton::clicked, this, [this] { ApplyClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
  // Has to be last, since it writes to widgets on both pages and ends in EditRule.
  ShowValues();
}

// Clears the flags from any earlier run, then shows the dialog until ApplyClick or CancelClick
// ends it through done. Page 1 asks for the project page; any other number opens the program page.
int32_t TFormProgramOptions::Execute(int32_t Page) {
  DisplayColorChanged = SkinChanged = PictureCenteringChanged = false;
  StartPage = Page;
  // The project page only while a project is open.
  PageControl1->setTabVisible(1, ProjectOpen());
  // Falls back to the program page when page 1 is asked for without an open project, as that tab
  // has just been hidden.
  PageControl1->setCurrentIndex(Page == 1 && ProjectOpen() ? 1 : 0);
  return ShowModalForm(*this);
}

// Copies stored values into the widgets, in two independent parts: the global options if they
// exist, and the project's settings if one is open. A part whose source is absent leaves its
// widgets as they are.
void TFormProgramOptions::ShowValues() {
  Updating = true;
  if (const TKavro_GlobalOptions* o = G_GlobalOptions.get()) {
    ComboBox_SaveDialog->setCurrentIndex(o->GL_OPT_SAVE_DLGSTYLE);
    CheckBox_AskQuickSaveOW->setChecked(o->GL_OPT_ASKOWQUICKSAVE);
    // Another stored id leaves the list as it was.
    if (const int32_t i = RawIndexOfFormat(o->GL_OPT_SAVE_RAW_DEFCONVERSION); i >= 0) ComboBox_RawDefaultConversion->setCurrentIndex(i);
    CheckBox_RawKeepLastSettings->setChecked(o->GL_OPT_RAW_KEEPSETTINGS);
    checkbox_MaxScannerCompatibility->setChecked(o->GL_OPT_MAXTWAINCOMPATIBILITY);
    IntEdit_AutoCrop_Tolerance->setValue(o->GL_OPT__OTHER_AUTOCROPTOL);
    CheckBox_EnablePixelMagnification->setChecked(o->GL_OPT_OTHER_ENABLEPIXELMAGNIFICATION);
    CheckBox_UseBiggerPreviews->setChecked(o->GL_OPT_OTHER_BIGPREVIEWS);
    CheckBox_Batch_EnableUndoForEachItem->setChecked(o->GL_OPT_BATCH_ENABLEUNDO_FOREACHITEM);
    Edit_NamingConventions_DEF_NewLayer->setText(o->GL_OPT_NAMINGCONVENTIONS_DEF_NEWLAYER);
    Edit_NamingConventions_DEF_BackgroundLayer->setText(o->GL_OPT_NAMINGCONVENTIONS_DEF_BGLAYER);
    Edit_NamingConventions_DEF_LayerFromCopy->setText(o->GL_OPT_NAMINGCONVENTIONS_DEF_LAYERFROMCOPY);
    Edit_NamingConventions_DEF_SaveSuffix->setText(o->GL_OPT_SAVE_SUFFIX);
    Edit_NamingConventions_DEF_NewProject->setText(o->GL_OPT_NAMINGCONVENTIONS_DEF_NEWPROJECT);
    CheckBox_EnableSkin->setChecked(o->GL_OPT_APPEARENCE_SKINENABLED);
    ComboBox_SelectSkin->setCurrentIndex(o->GL_OPT_APPEARENCE_SKINCURRENT);
    ComboBox_DisplayColor->setCurrentIndex(o->GL_OPT_APPEARENCE_DISPLAYCOLOR);
    CheckBox_CenterPicture->setChecked(o->GL_OPT_APPEARENCE_PICTURECENTERED);
  }
  if (ProjectOpen()) {
    // A reference is enough, because the project is only read here; changes go back through
    // Project_ApplySettings.
    const TKavro_Project& p = *G_CurrentProject;
    Edit_NamingConventions_Project_NewLayer->setText(p.NewLayerName());
    Edit_NamingConventions_Project_BackgroundLayer->setText(p.BackgroundLayerName());
    Edit_NamingConventions_Project_LayerFromCopy->setText(p.LayerFromCopyName());
    Edit_NamingConventions_Project_SaveSuffix->setText(p.SaveSuffix());
    CheckBox_Default_NamingConventions_NewLayer->setChecked(p.UseGlobalNewLayerName);
    CheckBox_Default_NamingConventions_BackgroundLAyer->setChecked(p.UseGlobalBackgroundName);
    CheckBox_Default_NamingConventions_LayerFromCopy->setChecked(p.UseGlobalLayerFromCopyName);
    CheckBox_Default_NamingConventions_SaveSuffix->setChecked(p.UseGlobalSaveSuffix);
    // Clamped to the range of the edit: a stored depth of 5 would show as 10, and Apply would pass
    // 10 on. The two grid sizes are limited to 0-100 in the same way.
    Edit_UndoBufferMax_Project->setValue(p.UndoDepth);
    Edit_GridSize_X_Project->setValue(p.GridX);
    Edit_GridSize_Y_Project->setValue(p.GridY);
    CheckBox_GridSnap_Project->setChecked(p.SnapToGrid);
    CheckBox_GridShow_Project->setChecked(p.ShowGrid);
    CheckBox_GuidesShow_Project->setChecked(p.ShowGuides);
  }
  Updating = false;
  // toggled is not sent for a box whose state did not change, so the enabled states are brought
  // into line once here, whatever was set above.
  EditRule();
}

// A project name can be edited only while its "Use Default" box is off. Disabling a field keeps
// its text, so the name comes back into use when the box is cleared, and ApplyClick passes it on
// in either case.
void TFormProgramOptions::EditRule() {
  Edit_NamingConventions_Project_NewLayer->setEnabled(!CheckBox_Default_NamingConventions_NewLayer->isChecked());
  Edit_NamingConventions_Project_BackgroundLayer->setEnabled(!CheckBox_Default_NamingConventions_BackgroundLAyer->isChecked());
  Edit_NamingConventions_Project_LayerFromCopy->setEnabled(!CheckBox_Default_NamingConventions_LayerFromCopy->isChecked());
  Edit_NamingConventions_Project_SaveSuffix->setEnabled(!CheckBox_Default_NamingConventions_SaveSuffix->isChecked());
}

// Writes the global options first, then the project, then saves and closes. Anything that reads
// the global options while the project settings are applied therefore sees the new values.
void TFormProgramOptions::ApplyClick() {
  if (TKavro_GlobalOptions* o = G_GlobalOptions.get()) {
    o->GL_OPT_SAVE_DLGSTYLE = ComboBox_SaveDialog->currentIndex();
    o->GL_OPT_ASKOWQUICKSAVE = CheckBox_AskQuickSaveOW->isChecked();
    // With nothing chosen in the list there is no value, and the stored format stays.
    if (const std::optional<TFileFormat> f = RawFormatOfIndex(ComboBox_RawDefaultConversion->currentIndex()))
      o->GL_OPT_SAVE_RAW_DEFCONVERSION = *f;
    o->GL_OPT_RAW_KEEPSETTINGS = CheckBox_RawKeepLastSettings->isChecked();
    o->GL_OPT_MAXTWAINCOMPATIBILITY = checkbox_MaxScannerCompatibility->isChecked();
    o->GL_OPT__OTHER_AUTOCROPTOL = IntEdit_AutoCrop_Tolerance->value();
    o->GL_OPT_OTHER_ENABLEPIXELMAGNIFICATION = CheckBox_EnablePixelMagnification->isChecked();
    o->GL_OPT_OTHER_BIGPREVIEWS = CheckBox_UseBiggerPreviews->isChecked();
    o->GL_OPT_BATCH_ENABLEUNDO_FOREACHITEM = CheckBox_Batch_EnableUndoForEachItem->isChecked();
    o->GL_OPT_NAMINGCONVENTIONS_DEF_NEWLAYER = Edit_NamingConventions_DEF_NewLayer->text();
    o->GL_OPT_NAMINGCONVENTIONS_DEF_BGLAYER = Edit_NamingConventions_DEF_BackgroundLayer->text();
    o->GL_OPT_NAMINGCONVENTIONS_DEF_LAYERFROMCOPY = Edit_NamingConventions_DEF_LayerFromCopy->text();
    o->GL_OPT_SAVE_SUFFIX = Edit_NamingConventions_DEF_SaveSuffix->text();
    o->GL_OPT_NAMINGCONVENTIONS_DEF_NEWPROJECT = Edit_NamingConventions_DEF_NewProject->text();
    o->GL_OPT_APPEARENCE_SKINENABLED = CheckBox_EnableSkin->isChecked();
    o->GL_OPT_APPEARENCE_SKINCURRENT = ComboBox_SelectSkin->currentIndex();
    o->GL_OPT_APPEARENCE_DISPLAYCOLOR = ComboBox_DisplayColor->currentIndex();
    o->GL_OPT_APPEARENCE_PICTURECENTERED = CheckBox_CenterPicture->isChecked();
  }
  // Skipped without an open project, when the fields of that page hold no project's values. Both
  // the names and their "Use Default" flags are passed. The named initialisers must follow the
  // order in which the struct declares its members, as C++ requires, so a new setting has to be
  // inserted at its declared place.
  if (ProjectOpen())
    Project_ApplySettings(*G_CurrentProject,
                          {.NewLayerName = Edit_NamingConventions_Project_NewLayer->text(),
                           .BackgroundName = Edit_NamingConventions_Project_BackgroundLayer->text(),
                           .LayerFromCopyName = Edit_NamingConventions_Project_LayerFromCopy->text(),
                           .SaveSuffix = Edit_NamingConventions_Project_SaveSuffix->text(),
                           .UseGlobalNewLayerName = CheckBox_Default_NamingConventions_NewLayer->isChecked(),
                           .UseGlobalBackgroundName = CheckBox_Default_NamingConventions_BackgroundLAyer->isChecked(),
                           .UseGlobalLayerFromCopyName = CheckBox_Default_NamingConventions_LayerFromCopy->isChecked(),
                           .UseGlobalSaveSuffix = CheckBox_Default_NamingConventions_SaveSuffix->isChecked(),
                           .UndoDepth = Edit_UndoBufferMax_Project->value(),
                           .GridX = Edit_GridSize_X_Project->value(),
                           .GridY = Edit_GridSize_Y_Project->value(),
                           .SnapToGrid = CheckBox_GridSnap_Project->isChecked(),
                           .ShowGrid = CheckBox_GridShow_Project->isChecked(),
                           .ShowGuides = CheckBox_GuidesShow_Project->isChecked()});
  // Saves the global options only, once all of them have been copied from the widgets; the project
  // is not written to a file here.
  if (G_GlobalOptions) G_GlobalOptions->Save();
  done(QDialog::Accepted);
}

// Edits in the widgets never reached the options, so dropping them only takes a refill. Load also
// replaces whatever the global options held in memory with their saved state. The restored values
// stay visible for CancelDelayMs before the dialog closes as rejected.
void TFormProgramOptions::CancelClick() {
  if (G_GlobalOptions) G_GlobalOptions->Load();
  ShowValues();
  // Lets the restored values be painted before the wait starts.
  QApplication::processEvents();
  QElapsedTimer t;
  // The wait that follows keeps handling events, in turns of at most 20 ms, so the window goes on
  // repainting instead of freezing.
  t.start();
  while (t.elapsed() < CancelDelayMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
  done(QDialog::Rejected);
}

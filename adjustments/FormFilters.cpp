/*
 * Builds the filter dialog and turns the state of its controls into an effect for the preview and
 * for applying. Choosing a filter goes through SelectFilter, which shows, hides and re-ranges one
 * shared set of controls from the filter's layout and option flags. A changed control asks for a
 * preview refresh unless FBusy is up, the flag that code raises while it writes to the controls
 * itself. FilterJob packs copies of the settings into a function that runs the filter and then the
 * limiting chain. Filters that need a texture or gradient borrow a palette window, which moves
 * into the dialog and later goes back to its former state.
 */
#include "adjustments/FormFilters.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QTreeWidgetItemIterator>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "KG_Comps/HSVColorBox.h"
#include "KG_Comps/ScreenAdjust.h"
#include "KG_Lib/Blending_Engine.h"
#include "KG_Lib/Mypix.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "adjustments/FilterCatalogue.h"
#include "adjustments/FilterOperations.h"
#include "adjustments/FilterPresets.h"
#include "adjustments/FormColorZoom.h"
#include "dialogs/FormGradients.h"
#include "dialogs/FormTexture.h"
#include "document/GlobalHelpers.h"
#include "document/ImageIO.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "document/Kavro_Textures_Shell.h"
#include "base/RegistrySettings.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/TextFile.h"
#include "platform/win/Dialogs.h"

namespace {

const char* const SettingsSection = "TFormFilters";

QLabel* Caption(const QString& Text, QWidget* Parent) { return new QLabel(Text, Parent); }

// The order of the literals becomes the item index, and the settings store that index, so new
// entries belong at the end of a list.
QStringList ListOf(std::initializer_list<const char*> Items) {
  QStringList l;
  for (const char* i : Items) l << QString::fromUtf8(i);
  return l;
}

// Palettes made by the dialog itself when no main window hands its own over; they outlive it.
QPointer<TPaletteFrame> OwnTexturePalette;
// Both are QPointers, so they turn null when the palette is destroyed elsewhere and the getters
// below then build a new one.
QPointer<TPaletteFrame> OwnGradientsPalette;

// Callers treat whatever fails this test as the gradient palette, so a third kind of palette would
// need changes in SelectFilter and HideAddOnPalette too.
bool IsTexturePalette(const TPaletteFrame* P) { return qobject_cast<const TFormTexture*>(P) != nullptr; }

// A hosted palette shows neither its title bar nor its apply button.
void SetHostedLayout(TPaletteFrame* P, bool Hosted) {
  // The title panel is reached through the common frame class, while the apply button is reached
  // through each concrete palette class, hence the casts.
  if (P->Panel_MoveForm) P->Panel_MoveForm->setVisible(!Hosted);
  if (auto* t = qobject_cast<TFormTexture*>(P)) t->btn_Apply->setVisible(!Hosted);
  if (auto* g = qobject_cast<TFormGradients*>(P)) g->btn_Apply->setVisible(!Hosted);
}

}  // namespace

// ---- the dialog ----

TFormFilters::TFormFilters(QWidget* Parent) : TAdjustmentDialog(SettingsSection, Parent) {
  setObjectName(QStringLiteral("FormFilters"));
  setWindowTitle(QStringLiteral("Filters/Effects"));
  // Each opening builds a fresh dialog over the then current layer.
  setAttribute(Qt::WA_DeleteOnClose);
  // A gate for gradient changes: GradientChanged refreshes only while this timer is idle and then
  // starts it. At 120 ms a drag gives at most about 1000 / 120 = 8 refreshes a second.
  Timer_Changing = new QTimer(this);
  Timer_Changing->setSingleShot(true);
  Timer_Changing->setInterval(120);
  // The order matters. The tree and the wiring use widgets made by BuildControls, and wiring after
  // the starting values are set keeps those values from setting off this dialog's handlers.
  BuildControls();
  BuildFilterTree();
  WireControls();
  // Without the picture library the tile colours start out empty; otherwise they are a random
  // gradient until Randomize draws another.
  FTilesColors = G_Pixlib ? G_Pixlib->RandomMultiGradient().Colors : std::vector<TRGBTriple>{};
  RefreshPresetList();
  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
}

// Does the main steps of HideAddOnPalette for a dialog that is destroyed with a palette still
// inside, and drops the callbacks that hold this object's address.
TFormFilters::~TFormFilters() {
  // A palette still inside goes back to the desktop rather than down with the dialog.
  for (TPaletteFrame* p : Panel_AddOn->findChildren<TPaletteFrame*>(QString(), Qt::FindDirectChildrenOnly)) {
    p->hide();
    SetHostedLayout(p, false);
    // Flags, position and rolled state were recorded by ShowAddOnPalette when it took the palette
    // over.
    p->setParent(nullptr, FPaletteFlags);
    p->move(FPalettePos);
    if (!FPaletteRolledDown) p->RollUp();
  }
  if (G_TexturesShell && G_TexturesShell->OnTexturesChanged3) G_TexturesShell->OnTexturesChanged3 = nullptr;
  // The listener is registered together with this object's address, so it has to be gone before
  // the object is. The flag tells whether it was added and not yet removed.
  if (FGradientListening && G_Gradient) G_Gradient->RemoveListener(&TFormFilters::GradientChanged, this);
}

QString TFormFilters::ColorTwistFilter() { return QStringLiteral("Color Twisting Presets|*.kct"); }

// Lays out three columns, the preview with the presets, the scrolling commands and the filter
// tree, with the confirm buttons below. The option groups are all made once here, whatever the
// filter; choosing a filter only changes what is shown, so a hidden control keeps its value.
void TFormFilters::BuildControls() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(4, 4, 4, 4);
  auto* body = new QHBoxLayout();
  root->addLayout(body, 1);

  // Preview column.
  Panel_FilterName = new QWidget(this);
  Panel_FilterName->setObjectName(QStringLiteral("Panel_FilterName"));
  label_FilterName = new QLabel(QStringLiteral("[No Filter Selected]"), Panel_FilterName);
  label_FilterName->setAlignment(Qt::AlignCenter);
  auto* nameBar = new QHBoxLayout(Panel_FilterName);
  nameBar->setContentsMargins(0, 0, 0, 0);
  nameBar->addWidget(label_FilterName);
  QVBoxLayout* previewColumn = BuildPreviewColumn(Panel_FilterName, Label19);
  body->addLayout(previewColumn, 0);

  // Command column.
  auto* commandScroll = new QScrollArea(this);
  commandScroll->setWidgetResizable(true);
  // The starting width only; FitCommandColumn widens the column when the shown groups need more
  // and does not go below 300.
  commandScroll->setFixedWidth(300);
  commandScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* commands = new QWidget(commandScroll);
  Panel_AllCommands = commands;
  Panel_AllCommands->setObjectName(QStringLiteral("Panel_AllCommands"));
  auto* cl = new QVBoxLayout(commands);
  cl->setContentsMargins(2, 2, 2, 2);
  commandScroll->setWidget(commands);
  body->addWidget(commandScroll);

  Panel_ApplyButton = new QWidget(commands);
  Panel_ApplyButton->setObjectName(QStringLiteral("Panel_ApplyButton"));
  auto* applyBar = new QHBoxLayout(Panel_ApplyButton);
  applyBar->setContentsMargins(0, 0, 0, 0);
  Btn_ViewOriginal = new QPushButton(QStringLiteral("Before/After Preview"), Panel_ApplyButton);
  btnApply = new QPushButton(QStringLiteral("Apply"), Panel_ApplyButton);
  applyBar->addWidget(Btn_ViewOriginal);
  applyBar->addWidget(btnApply);

  // Five generic rows serve all the filters. Captions and ranges come from the layout of the
  // chosen filter, so a slider is known by its index and its meaning changes with the filter.
  Panel_sliders = new QWidget(commands);
  auto* sl = new QVBoxLayout(Panel_sliders);
  sl->setContentsMargins(0, 0, 0, 0);
  const char* const rowNames[5] = {"Panel_Slider1", "Panel_Slider2", "Panel_Slider3", "Panel_Slider4", "Panel_Slider5"};
  for (int i = 0; i < 5; ++i) {
    const TSliderRowControls row = BuildSliderRow(Panel_sliders);
    Panel_Slider[size_t(i)] = row.Panel;
    Panel_Slider[size_t(i)]->setObjectName(QLatin1String(rowNames[i]));
    Label[size_t(i)] = row.Caption;
    LabelB[size_t(i)] = row.Value;
    Slider[size_t(i)] = row.Slider;
    Slider[size_t(i)]->setObjectName(QStringLiteral("Slider%1").arg(i + 1));
    Slider[size_t(i)]->setRange(-100, 100);
    Slider[size_t(i)]->setValue(0);
    sl->addWidget(Panel_Slider[size_t(i)]);
  }
  Panel_USM = new QWidget(Panel_sliders);
  auto* ul = new QGridLayout(Panel_USM);
  ul->setContentsMargins(0, 0, 0, 0);
  FSpinEdit_USM_Radius = new QDoubleSpinBox(Panel_USM);
  FSpinEdit_USM_Radius->setRange(0.1, 999);
  FSpinEdit_USM_Radius->setSingleStep(0.05);
  FSpinEdit_USM_Radius->setValue(1.55);
  FSpinEdit_USM_Amount = new QDoubleSpinBox(Panel_USM);
  FSpinEdit_USM_Amount->setRange(0, 100);
  FSpinEdit_USM_Amount->setSingleStep(0.25);
  FSpinEdit_USM_Amount->setValue(2.5);
  Slider_USM_Equalize = new QSlider(Qt::Horizontal, Panel_USM);
  Slider_USM_Equalize->setRange(0, 100);
  Slider_USM_Equalize->setValue(50);
  ComboBox_USM_Details = new QComboBox(Panel_USM);
  // Entries 1 to 3 each compute a radius in ComboBox_USM_DetailsClick; entry 0 leaves the radius
  // as it is.
  ComboBox_USM_Details->addItems(ListOf({"Custom", "Small Details", "Medium Details", "Large Details"}));
  ul->addWidget(Caption(QStringLiteral("Radius"), Panel_USM), 0, 0);
  ul->addWidget(FSpinEdit_USM_Radius, 0, 1);
  ul->addWidget(Caption(QStringLiteral("Amount"), Panel_USM), 1, 0);
  ul->addWidget(FSpinEdit_USM_Amount, 1, 1);
  ul->addWidget(Caption(QStringLiteral("- Micro Sharpen +"), Panel_USM), 2, 0);
  ul->addWidget(Slider_USM_Equalize, 2, 1);
  ul->addWidget(ComboBox_USM_Details, 3, 0, 1, 2);
  sl->addWidget(Panel_USM);
  cl->addWidget(Panel_sliders);
  // The apply bar follows the sliders; the extra options follow it.
  cl->addWidget(Panel_ApplyButton);

  // Common options.
  Panel_Common_Options = new QWidget(commands);
  auto* co = new QVBoxLayout(Panel_Common_Options);
  co->setContentsMargins(0, 0, 0, 0);
  CB_FilterBlendMode = new QComboBox(Panel_Common_Options);
  // CurrentSettings stores the index of the entry, not its text, so reordering this list would
  // change what an index in a saved preset means.
  CB_FilterBlendMode->addItems(ListOf({"Normal", "Average", "Difference", "Multiply", "Screen", "Overlay",
                                       "C.Overlay", "Hue", "Hue&Sat.", "HardLight", "SoftLight", "Dodge", "Burn",
                                       "Boost", "Reflect", "Glow", "Heat", "Freeze", "Stamp", "Additive", "Darker",
                                       "Lighter", "Colorize1", "Colorize2", "Colorize3"}));
  // Kept as designed but never shown: no filter reads it.
  CB_Colorize = new QComboBox(Panel_Common_Options);
  CB_Colorize->addItems(ListOf({"Colorize HLS", "Colorize Overlay", "Colorize RGB 1", "Colorize RGB 2",
                                "Colorize RGB 3", "Colorize Softlight", "Colorize Burn", "Colorize Boost",
                                "Colorize 4 colors"}));
  CB_Sepia = new QComboBox(Panel_Common_Options);
  CB_Sepia->addItems(ListOf({"Sepia 1", "Sepia 2", "Sepia 3", "Sepia 4", "Sepia 5"}));
  CB_FilterSim = new QComboBox(Panel_Common_Options);
  // "Custom" takes index 0, so list index n stands for table row n - 1. SelectFilterSim relies on
  // this shift.
  CB_FilterSim->addItem(QStringLiteral("Custom"));
  for (const TFilterSIM& row : FilterSIMTable()) CB_FilterSim->addItem(QString::fromUtf8(row.ListText));
  // A doubled ampersand shows as a single one; alone it would turn the next letter into a keyboard
  // shortcut.
  CheckBox_BlackWhite = new QCheckBox(QStringLiteral("Black&&White"), Panel_Common_Options);
  CheckBox_Colored = new QCheckBox(QStringLiteral("Colored"), Panel_Common_Options);
  for (QWidget* w : std::initializer_list<QWidget*>{CB_FilterBlendMode, CB_Colorize, CB_Sepia, CB_FilterSim,
                                                     CheckBox_BlackWhite, CheckBox_Colored}) {
    co->addWidget(w);
    w->hide();
  }
  cl->addWidget(Panel_Common_Options);

  // Extra options.
  Panel_ExtraOptions = new QWidget(commands);
  auto* eo = new QVBoxLayout(Panel_ExtraOptions);
  eo->setContentsMargins(0, 0, 0, 0);
  memoFilterSim = new QPlainTextEdit(Panel_ExtraOptions);
  memoFilterSim->setReadOnly(true);
  memoFilterSim->setFixedHeight(48);
  eo->addWidget(memoFilterSim);
  GroupBox_Convolution = new QGroupBox(QStringLiteral("Convolution"), Panel_ExtraOptions);
  auto* cv = new QGridLayout(GroupBox_Convolution);
  cv->setSpacing(1);
  cv->addWidget(Caption(QStringLiteral("Preset Filters :"), GroupBox_Convolution), 0, 0, 1, 2);
  ComboBox_ConvFilters = new QComboBox(GroupBox_Convolution);
  for (const TConvolutionPreset& p : ConvolutionPresets()) ComboBox_ConvFilters->addItem(QString::fromUtf8(p.Name));
  // "Custom" follows the last preset, and the handlers that mark a kernel as the user's own select
  // it by ConvolutionPresetCount, so that count and the table must agree.
  ComboBox_ConvFilters->addItem(QStringLiteral("Custom"));
  // Nothing is chosen yet. SelectFilter hands this -1 to LoadConvolutionPreset, which takes it as
  // the first preset.
  ComboBox_ConvFilters->setCurrentIndex(-1);
  cv->addWidget(ComboBox_ConvFilters, 0, 2, 1, 3);
  // A default-made settings object supplies the starting kernel and matrix, so the controls and
  // the struct share one set of defaults.
  const TFilterSettings designed;
  for (int i = 0; i < 25; ++i) {
    auto* e = new QSpinBox(GroupBox_Convolution);
    e->setObjectName(QStringLiteral("EditF%1").arg(i + 1));
    e->setRange(-100, 100);
    e->setValue(designed.Kernel[size_t(i)]);
    e->setFixedWidth(50);
    EditF[size_t(i)] = e;
    // The cells run row by row below the preset list in row 0. Cell 12 lands in row 1 + 12 / 5 = 3
    // and column 12 % 5 = 2, the centre of the five by five kernel.
    cv->addWidget(e, 1 + i / 5, i % 5);
  }
  BitBtn5 = new QPushButton(QStringLiteral("Reset"), GroupBox_Convolution);
  cv->addWidget(BitBtn5, 6, 0, 1, 5);
  eo->addWidget(GroupBox_Convolution);
  GroupBox_TwistingMatrix = new QGroupBox(QStringLiteral("Twisting Matrix"), Panel_ExtraOptions);
  auto* tw = new QGridLayout(GroupBox_TwistingMatrix);
  const char* channels[3] = {"Red", "Green", "Blue"};
  for (int i = 0; i < 3; ++i) {
    tw->addWidget(Caption(QString::fromUtf8(channels[i]), GroupBox_TwistingMatrix), 0, i + 1, Qt::AlignCenter);
    tw->addWidget(Caption(QString::fromUtf8(channels[i]), GroupBox_TwistingMatrix), i + 1, 0);
  }
  // Row 0 and column 0 hold the captions, so the cells are shifted by one: cell 5 goes to row 1 +
  // 5 / 3 = 2 and column 1 + 5 % 3 = 3. The object names run from UpDown11 to UpDown19.
  for (int i = 0; i < 9; ++i) {
    auto* e = new QSpinBox(GroupBox_TwistingMatrix);
    e->setObjectName(QStringLiteral("UpDown%1").arg(11 + i));
    e->setRange(-255, 255);
    e->setValue(designed.Twist[size_t(i)]);
    UpDownTwist[size_t(i)] = e;
    tw->addWidget(e, 1 + i / 3, 1 + i % 3);
  }
  Btn_ColorTwist_Reset = new QPushButton(QStringLiteral("Reset"), GroupBox_TwistingMatrix);
  Btn_ColorTwist_Save = new QPushButton(QStringLiteral("Save"), GroupBox_TwistingMatrix);
  Btn_ColorTwist_Load = new QPushButton(QStringLiteral("Load"), GroupBox_TwistingMatrix);
  tw->addWidget(Btn_ColorTwist_Reset, 4, 1);
  tw->addWidget(Btn_ColorTwist_Save, 4, 2);
  tw->addWidget(Btn_ColorTwist_Load, 4, 3);
  eo->addWidget(GroupBox_TwistingMatrix);
  rgFrameLightPosition = new TRadioGroup(QStringLiteral("Light Position"), ListOf({"Top Right", "Top Left"}), 2,
                                         Panel_ExtraOptions);
  rgButtonizeLightPosition = new TRadioGroup(
      QStringLiteral("Light Position"),
      ListOf({"No Light", "Top Right", "Top Left", "Bottom Right", "Bottom Left", "All Sides"}), 3, Panel_ExtraOptions);
  rgNoise = new TRadioGroup(QStringLiteral("Noise Type :"), ListOf({"Pixel Color Noise", "Pixel Mono Noise"}), 1,
                            Panel_ExtraOptions);
  rgRipple = new TRadioGroup(QStringLiteral("Ripple type :"), ListOf({"Decreasing", "Increasing", "Random"}), 1,
                             Panel_ExtraOptions);
  for (QWidget* w : std::initializer_list<QWidget*>{rgFrameLightPosition, rgButtonizeLightPosition, rgNoise, rgRipple})
    eo->addWidget(w);
  Panel_randomize = new QWidget(Panel_ExtraOptions);
  auto* rl = new QHBoxLayout(Panel_randomize);
  rl->setContentsMargins(0, 0, 0, 0);
  button_Randomize = new QPushButton(QStringLiteral("Randomize"), Panel_randomize);
  rl->addWidget(button_Randomize, 0, Qt::AlignHCenter);
  eo->addWidget(Panel_randomize);
  GroupBox_BilateralFilterType = new QGroupBox(QStringLiteral("Filter Type"), Panel_ExtraOptions);
  ComboBox_Bilateral_FilterType = new QComboBox(GroupBox_BilateralFilterType);
  ComboBox_Bilateral_FilterType->addItems(ListOf({"Gauss", "Linear", "Cosine", "Const"}));
  (new QVBoxLayout(GroupBox_BilateralFilterType))->addWidget(ComboBox_Bilateral_FilterType);
  eo->addWidget(GroupBox_BilateralFilterType);
  Panel_Watercolor = new QWidget(Panel_ExtraOptions);
  auto* wl = new QHBoxLayout(Panel_Watercolor);
  wl->setContentsMargins(0, 0, 0, 0);
  ComboBox_Watercolor = new QComboBox(Panel_Watercolor);
  ComboBox_Watercolor->addItems(ListOf({"Boost", "Overlay", "Heat", "Freeze"}));
  wl->addWidget(Caption(QStringLiteral("Drawing Blend Type"), Panel_Watercolor));
  wl->addWidget(ComboBox_Watercolor);
  eo->addWidget(Panel_Watercolor);
  GroupBox_Channels = new QGroupBox(QStringLiteral("Channels"), Panel_ExtraOptions);
  ComboBox_Channels = new QComboBox(GroupBox_Channels);
  // This index goes into the limit settings, not the filter settings, so named presets do not
  // carry it; UpdateExtraOptions sets it back to the first entry.
  ComboBox_Channels->addItems(ListOf({"R,G,B", "R", "G", "B", "R,G", "R,B", "G,B"}));
  (new QVBoxLayout(GroupBox_Channels))->addWidget(ComboBox_Channels);
  eo->addWidget(GroupBox_Channels);
  cl->addWidget(Panel_ExtraOptions);

  // Colour group.
  Groupbox_Color = new QGroupBox(QStringLiteral("Color"), commands);
  auto* cg = new QVBoxLayout(Groupbox_Color);
  Panel_Color_Options = new QWidget(Groupbox_Color);
  auto* cgo = new QHBoxLayout(Panel_Color_Options);
  cgo->setContentsMargins(0, 0, 0, 0);
  Panel_Color_Blend = new QWidget(Panel_Color_Options);
  auto* cb = new QHBoxLayout(Panel_Color_Blend);
  cb->setContentsMargins(0, 0, 0, 0);
  CB_ColorBlendMode = new QComboBox(Panel_Color_Blend);
  SetControlTag(CB_ColorBlendMode, 1001);
  // The names are asked for by mode number from 0 to 24, so the list index is the mode number
  // itself.
  for (int m = 0; m < 25; ++m) CB_ColorBlendMode->addItem(BlendingEngine_ModeName(m));
  cb->addWidget(Caption(QStringLiteral(" Blend:"), Panel_Color_Blend));
  cb->addWidget(CB_ColorBlendMode);
  Panel_Color_Preserve = new QWidget(Panel_Color_Options);
  CB_PreserveLum = new QComboBox(Panel_Color_Preserve);
  CB_PreserveLum->addItems(ListOf({"No Preserve", "Preserve lum. 1", "Preserve lum. 2 "}));
  auto* pl = new QHBoxLayout(Panel_Color_Preserve);
  pl->setContentsMargins(0, 0, 0, 0);
  pl->addWidget(CB_PreserveLum);
  cgo->addWidget(Panel_Color_Blend);
  cgo->addWidget(Panel_Color_Preserve);
  cg->addWidget(Panel_Color_Options);
  auto* pick = new QHBoxLayout();
  button_picker = new QToolButton(Groupbox_Color);
  button_picker->setText(QStringLiteral("Pick"));
  button_picker->setCheckable(true);
  button_picker->setToolTip(QStringLiteral("Pick Color from Picture Preview"));
  Shape_Color = new TColorBox(Groupbox_Color);
  Shape_Color->SetColor(clRed, false);
  pick->addWidget(button_picker);
  pick->addWidget(Shape_Color);
  pick->addStretch(1);
  cg->addLayout(pick);
  HSVBox1 = new THSVColorBox(Groupbox_Color);
  HSVBox1->setMinimumHeight(70);
  HSVBox1->SetColor(RGB(252, 0, 0));
  cg->addWidget(HSVBox1, 1);
  cl->addWidget(Groupbox_Color, 1);

  // The borrowed Texture or Gradients palette.
  Panel_AddOn = new QWidget(commands);
  Panel_AddOn->setObjectName(QStringLiteral("Panel_AddOn"));
  Panel_AddOn->hide();
  // Resizes of the panel reach eventFilter this way, which then centres the palette again.
  Panel_AddOn->installEventFilter(this);
  cl->addWidget(Panel_AddOn);

  // Named presets of the current filter, under the preview: the command column needs its height
  // for the filters with the most options.
  auto* presets = new QGroupBox(QStringLiteral("Presets"), this);
  auto* pr = new QHBoxLayout(presets);
  ComboBox_Presets = new QComboBox(presets);
  Btn_PresetSave = new QPushButton(QStringLiteral("Save.."), presets);
  Btn_PresetDelete = new QPushButton(QStringLiteral("Delete"), presets);
  pr->addWidget(ComboBox_Presets, 1);
  pr->addWidget(Btn_PresetSave);
  pr->addWidget(Btn_PresetDelete);
  previewColumn->addWidget(presets);
  previewColumn->addStretch(1);
  cl->addStretch(1);

  // Catalogue.
  Panel_List = new QWidget(this);
  Panel_List->setObjectName(QStringLiteral("Panel_List"));
  auto* listColumn = new QVBoxLayout(Panel_List);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->addWidget(Caption(QStringLiteral("Filters"), Panel_List));
  TreeView1 = new QTreeWidget(Panel_List);
  TreeView1->setHeaderHidden(true);
  TreeView1->setAccessibleName(QStringLiteral("Filters"));
  // A narrow step keeps the longest filter name whole without widening the dialog past a small screen.
  TreeView1->setIndentation(12);
  TreeView1->setFixedWidth(200);
  listColumn->addWidget(TreeView1, 1);
  body->addWidget(Panel_List);

  Panel_ConfirmButtons = new QWidget(this);
  Panel_ConfirmButtons->setObjectName(QStringLiteral("Panel_ConfirmButtons"));
  auto* confirm = new QHBoxLayout(Panel_ConfirmButtons);
  confirm->setContentsMargins(0, 0, 0, 0);
  Panel_OkCancel = new QWidget(Panel_ConfirmButtons);
  Panel_OkCancel->setObjectName(QStringLiteral("Panel_OkCancel"));
  auto* okCancel = new QVBoxLayout(Panel_OkCancel);
  okCancel->setContentsMargins(0, 0, 0, 0);
  BuildOkBar(okCancel);
  confirm->addStretch(1);
  confirm->addWidget(Panel_OkCancel);
  confirm->addStretch(1);
  root->addWidget(Panel_ConfirmButtons);
}

// Connects the controls to preview requests. The handlers test FBusy because Qt also reports
// changes made by code; a method that sets many controls raises the flag and asks for a single
// refresh at the end.
void TFormFilters::WireControls() {
  auto refreshNow = [this] {
    if (!FBusy) RequestPreviewRefresh(true);
  };
  for (int i = 0; i < 5; ++i) {
    QSlider* s = Slider[size_t(i)];
    // The threshold order and the value labels are kept up even while FBusy is up, so values set
    // by code show correctly; only the refresh is left out.
    connect(s, &QSlider::valueChanged, this, [this, s] {
      if (Has(FilterOptions(FFilterId), TFilterOption::ThresholdOrder)) KeepThresholdOrder();
      UpdateValueLabels();
      if (FBusy) return;
      // Passes false while the handle is held down and true for other changes. The release handler
      // below then asks with true, because letting go of the handle need not change the value.
      RequestPreviewRefresh(!s->isSliderDown());
    });
    connect(s, &QSlider::sliderReleased, this, [this] {
      if (!FBusy) RequestPreviewRefresh(true);
    });
  }
  connect(Slider_USM_Equalize, &QSlider::valueChanged, this, refreshNow);
  // The text is reported as it is typed, so both handlers first check that it reads as a number.
  connect(FSpinEdit_USM_Radius, &QDoubleSpinBox::textChanged, this, [this] { FSpinEdit_USM_RadiusChange(); });
  connect(FSpinEdit_USM_Amount, &QDoubleSpinBox::textChanged, this, [this] { FSpinEdit_USM_AmountChange(); });
  // Qt emits activated only for a choice by the user, so code that sets this list back to "Custom"
  // does not start the radius calculation.
  connect(ComboBox_USM_Details, &QComboBox::activated, this, [this] { ComboBox_USM_DetailsClick(); });
  // Unlike activated, currentIndexChanged also fires when code sets the index, which makes the
  // FBusy test in refreshNow necessary.
  for (QComboBox* c : {CB_FilterBlendMode, CB_Sepia, CB_ColorBlendMode, CB_PreserveLum, ComboBox_Channels,
                       ComboBox_Bilateral_FilterType, ComboBox_Watercolor})
    connect(c, &QComboBox::currentIndexChanged, this, refreshNow);
  // SelectFilterSim runs even while FBusy is up, so the colour and the memo follow a choice made
  // by code as well. Index 0 leaves the colour alone, which UserColorChanged depends on.
  connect(CB_FilterSim, &QComboBox::currentIndexChanged, this, [this](int i) {
    SelectFilterSim(i);
    if (!FBusy) RequestPreviewRefresh(true);
  });
  connect(CheckBox_BlackWhite, &QCheckBox::toggled, this, refreshNow);
  // The random colours are offered only when the filter has the WarholFX option and the box is
  // ticked, the same condition as in UpdateExtraOptions.
  connect(CheckBox_Colored, &QCheckBox::toggled, this, [this, refreshNow] {
    Panel_randomize->setVisible(Has(FilterOptions(FFilterId), TFilterOption::WarholFX) && CheckBox_Colored->isChecked());
    refreshNow();
  });
  connect(button_Randomize, &QPushButton::clicked, this, [this, refreshNow] {
    FTilesColors = G_Pixlib->RandomMultiGradient().Colors;
    refreshNow();
  });
  for (TRadioGroup* g : {rgFrameLightPosition, rgButtonizeLightPosition, rgNoise, rgRipple})
    connect(g, &TRadioGroup::Changed, this, refreshNow);
  connect(Shape_Color, &TColorBox::Changed, this, [this] { Shape_ColorChange(); });
  HSVBox1->OnChange = [this] { HSVBox1Change(); };
  // Typing in a kernel edit refreshes; its spin buttons also make the preset list "Custom".
  for (QSpinBox* e : EditF) e->installEventFilter(this);
  connect(ComboBox_ConvFilters, &QComboBox::activated, this, [this](int i) { ComboBox_ConvFiltersChange(i); });
  connect(Timer_Changing, &QTimer::timeout, Timer_Changing, &QTimer::stop);
  connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
  // Holding a spin arrow gives a run of changes, so these ask with false, as a slider does in the
  // middle of a drag.
  for (QSpinBox* e : UpDownTwist)
    connect(e, &QSpinBox::valueChanged, this, [this] {
      if (!FBusy) RequestPreviewRefresh(false);
    });
  connect(Btn_ColorTwist_Reset, &QPushButton::clicked, this, [this] { Btn_ColorTwist_ResetClick(); });
  connect(Btn_ColorTwist_Save, &QPushButton::clicked, this, [this] { Btn_ColorTwist_SaveClick(); });
  connect(Btn_ColorTwist_Load, &QPushButton::clicked, this, [this] { Btn_ColorTwist_LoadClick(); });
  WireFrame(Label19);
  // Both pick buttons share one handler, which is told the toggled button and the whole group.
  // PickerButtons returns the same two, so a new picker has to be added in both places.
  for (QToolButton* b : {button_picker, button_pickerSelectivity})
    connect(b, &QToolButton::toggled, this, [this, b] { StartColorPick(b, {button_picker, button_pickerSelectivity}); });
  connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
  // Item 0 is the blank entry that stands for no preset, so only the later ones load anything.
  connect(ComboBox_Presets, &QComboBox::activated, this, [this](int i) {
    if (i > 0) LoadPreset(ComboBox_Presets->itemText(i));
  });
  connect(Btn_PresetSave, &QPushButton::clicked, this, [this] { SavePresetClick(); });
  connect(Btn_PresetDelete, &QPushButton::clicked, this, [this] { DeletePresetClick(); });
}

// Category nodes carry -1 and filter nodes their id. That is how TreeView1Click tells a heading
// from a filter and how SelectFilter finds the node of a given id.
void TFormFilters::BuildFilterTree() {
  TreeView1->clear();
  for (const TFilterCategory& c : FilterCatalogue()) {
    auto* category = new QTreeWidgetItem(TreeView1, QStringList(QString::fromUtf8(c.Name)));
    category->setData(0, Qt::UserRole, -1);
    for (const TFilterCatalogueEntry& e : c.Filters) {
      auto* node = new QTreeWidgetItem(category, QStringList(QString::fromUtf8(e.Name)));
      node->setData(0, Qt::UserRole, e.Id);
    }
  }
  TreeView1->expandAll();
}

// ---- choosing a filter ----

void TFormFilters::ShowFilter(int32_t FilterId) {
  // A hidden dialog starts afresh, with no applies counted, no result and a newly prepared
  // preview. A call on a dialog that is already open keeps all that and only switches the filter.
  const bool wasVisible = isVisible();
  if (!wasVisible) {
    ApplyCount = 0;
    BitBtn2->setEnabled(false);
    Result.reset();
    PreparePreview();
  }
  LoadViewSettings();
  // Shown before the filter is chosen, because SelectFilter fits the columns and FitCommandColumn
  // can use the real frame height and move the dialog only once it is visible.
  show();
  raise();
  SelectFilter(FilterId);
  FFirstShow = true;
  RefreshPreview();
}

void TFormFilters::LoadViewSettings() {
  ReadZoomSetting();
  // The former flag is kept and put back, here and in the other methods that do this. Ending with
  // a plain false would lower it too early for a caller that had already raised it.
  const bool busy = std::exchange(FBusy, true);
  Shape_Color->SetColor(G_PaintColor, false);
  // HSVBox1Change returns early for a disabled box, so taking over the paint colour does not count
  // as a choice by the user.
  HSVBox1->setEnabled(false);
  HSVBox1->SetColor(G_PaintColor);
  HSVBox1->setEnabled(true);
  FBusy = busy;
}

// Sets up the whole dialog for one filter but leaves the preview refresh to the caller. A call
// while FBusy is up is dropped, which matters because moving a palette in or out runs
// processEvents, and a click in the tree can arrive during that.
void TFormFilters::SelectFilter(int32_t FilterId) {
  if (FBusy || FilterId < 0) return;
  // A refresh still waiting for the former filter could otherwise run from that event processing,
  // with the controls half changed.
  Timer_RefreshPreview->stop();
  FBusy = true;
  // FBusy has to come down after an exception too, or later filter choices and control changes
  // would be ignored for as long as the dialog is open.
  try {
    FFilterId = std::max(0, FilterId);
    QTreeWidgetItem* found = nullptr;
    // The search stops at the first match, so a filter listed in two categories is marked in the
    // earlier one.
    for (int c = 0; c < TreeView1->topLevelItemCount() && !found; ++c) {
      QTreeWidgetItem* category = TreeView1->topLevelItem(c);
      for (int i = 0; i < category->childCount(); ++i)
        if (category->child(i)->data(0, Qt::UserRole).toInt() == FFilterId) {
          found = category->child(i);
          break;
        }
    }
    if (found) {
      const QSignalBlocker block(TreeView1);
      TreeView1->setCurrentItem(found);
      label_FilterName->setText(found->text(0));
    } else {
      TreeView1->clearSelection();
    }
    // Row visibility is set first because UpdateSliderPanel looks at it, and the extra options
    // come last because that step fits the column to all that is now shown.
    SetupFilterControls(FFilterId);
    SetSliderRanges(FFilterId);
    UpdateSliderPanel();
    UpdateCommonOptions();
    UpdateColorGroup();
    UpdateExtraOptions();
    const TFilterOption options = FilterOptions(FFilterId);
    // Loading a kernel also writes its divisor to slider 0. It therefore follows SetSliderRanges,
    // since the former filter's range could clamp the divisor.
    if (Has(options, TFilterOption::Convolution)) LoadConvolutionPreset(ComboBox_ConvFilters->currentIndex());
    // The gradient filters borrow the Gradients palette, the texture ones the Texture palette.
    const bool gradient = Has(options, TFilterOption::GradientPalette);
    const bool texture = Has(options, TFilterOption::TexturePalette);
    // Palettes that are not needed leave before another comes in. There is only one set of saved
    // flags, position and rolled state, and HideAddOnPalette also hides the panel that
    // ShowAddOnPalette shows.
    for (TPaletteFrame* p : Panel_AddOn->findChildren<TPaletteFrame*>(QString(), Qt::FindDirectChildrenOnly))
      if (IsTexturePalette(p) ? !texture : !gradient) HideAddOnPalette(p);
    if (gradient) ShowAddOnPalette(GradientsPalette());
    if (texture) ShowAddOnPalette(TexturePalette());
    // New ranges and starting positions can leave slider 1 below slider 0, so the order is
    // restored once they are set.
    if (Has(options, TFilterOption::ThresholdOrder)) KeepThresholdOrder();
    RefreshPresetList();
  } catch (...) {
    FBusy = false;
    throw;
  }
  FBusy = false;
}

// A missing caption in the layout means that the filter has no use for that row. The slider is
// then only hidden, and its value still goes into CurrentSettings.
void TFormFilters::SetupFilterControls(int32_t FilterId) {
  const TFilterLayout& layout = FilterLayout(FilterId);
  for (int i = 0; i < 5; ++i) {
    const char* caption = layout.Captions[size_t(i)];
    Label[size_t(i)]->setText(caption ? QString::fromUtf8(caption) : QString());
    Panel_Slider[size_t(i)]->setVisible(caption != nullptr);
  }
  Panel_USM->setVisible(Has(FilterOptions(FilterId), TFilterOption::UnsharpRow));
}

// Each bound is tested against the other one as it stands at that moment. From -100..100, a
// request for 0..255 gives 0..255. A request for 150..300 leaves the minimum at -100, since 150 is
// above the old maximum, and then raises the maximum to 300.
void TFormFilters::SetSliderRange(QSlider* S, int32_t Min, int32_t Max) {
  // A minimum above the maximum (or a maximum below the minimum) is refused.
  if (Min <= S->maximum()) S->setMinimum(Min);
  if (Max >= S->minimum()) S->setMaximum(Max);
}

// Bounds can depend on the size of the picture or of the preview, so they are resolved against a
// context. Without an output background the picture size in it keeps its default.
void TFormFilters::SetSliderRanges(int32_t FilterId) {
  const TFilterLayout& layout = FilterLayout(FilterId);
  TFilterRangeContext context;
  if (G_Output && G_Output->Background) {
    context.PictureWidth = G_Output->Background->Width();
    context.PictureHeight = G_Output->Background->Height();
  }
  context.PreviewWidth = FFullSize.cx;
  context.PreviewHeight = FFullSize.cy;
  for (int i = 0; i < 5; ++i) {
    const TFilterRange& r = layout.Ranges[size_t(i)];
    // The layout gives no range for this slider, so it keeps the one it had under the former
    // filter.
    if (!r.Set) continue;
    QSlider* s = Slider[size_t(i)];
    const int32_t oldMin = s->minimum(), oldMax = s->maximum();
    if (i < 3) s->setEnabled(false);
    SetSliderRange(s, ResolveFilterRangeBound(r.Min, context), ResolveFilterRangeBound(r.Max, context));
    if (i < 3) s->setEnabled(true);
    const bool changed = s->minimum() != oldMin || s->maximum() != oldMax;
    // Without starting positions, one of the first three sliders restarts only if its range
    // changed: at 0, or at the minimum if that is higher. A new range of 1..50 starts at 1 and
    // -50..50 at 0, while an unchanged range keeps the user's value.
    if (!layout.Positions && i < 3 && changed) s->setValue(std::max(0, s->minimum()));
  }
  // Positions are set once all the ranges are in place, because a slider clamps its value to the
  // range it has at that moment.
  if (layout.Positions)
    for (size_t i = 0; i < 3; ++i) Slider[i]->setValue((*layout.Positions)[i]);
}

void TFormFilters::UpdateValueLabels() {
  for (int i = 0; i < 5; ++i) {
    LabelB[size_t(i)]->setText(QString::number(Slider[size_t(i)]->value()));
    Slider[size_t(i)]->setToolTip(QString::number(Slider[size_t(i)]->value()));
  }
}

// Hides the whole slider panel when no row is in use. isVisibleTo asks whether a row would show if
// the panel did; plain isVisible is false for each row of a hidden panel, so the panel could not
// come back.
void TFormFilters::UpdateSliderPanel() {
  UpdateValueLabels();
  bool any = Panel_USM->isVisibleTo(Panel_sliders);
  for (QWidget* row : Panel_Slider) any = any || row->isVisibleTo(Panel_sliders);
  Panel_sliders->setVisible(any);
}

// Hides the options of the former filter first and then shows what the flags ask for. The
// "Colored" box is shared: filters with the WarholFX option show it under another caption, so the
// plain one is restored beforehand.
void TFormFilters::UpdateCommonOptions() {
  using O = TFilterOption;
  const O options = FilterOptions(FFilterId);
  const bool shown = Has(options, O::BlendList | O::FilterSim | O::Sepia | O::WarholFX);
  for (QWidget* w : std::initializer_list<QWidget*>{CB_FilterBlendMode, CB_Sepia, CB_FilterSim, CheckBox_BlackWhite,
                                                     CheckBox_Colored})
    w->hide();
  CheckBox_Colored->setText(QStringLiteral("Colored"));
  Panel_Common_Options->setVisible(shown);
  if (!shown) return;
  CB_FilterBlendMode->setVisible(Has(options, O::BlendList));
  CB_FilterSim->setVisible(Has(options, O::FilterSim));
  CheckBox_BlackWhite->setVisible(Has(options, O::FilterSim));
  CB_Sepia->setVisible(Has(options, O::Sepia));
  if (Has(options, O::WarholFX)) {
    CheckBox_Colored->setText(QStringLiteral("Warhol FX"));
    CheckBox_Colored->show();
  }
}

void TFormFilters::UpdateColorGroup() {
  using O = TFilterOption;
  const O options = FilterOptions(FFilterId);
  const bool shown = Has(options, O::ColorGroup);
  Groupbox_Color->setVisible(shown);
  if (!shown) return;
  // This strip contains both the blend and the preserve panel, so without ColorStrip neither is
  // seen, whatever their own flags say.
  Panel_Color_Options->setVisible(Has(options, O::ColorStrip));
  Panel_Color_Blend->setVisible(Has(options, O::ColorBlend));
  Panel_Color_Preserve->setVisible(Has(options, O::ColorPreserve));
}

void TFormFilters::UpdateExtraOptions() {
  using O = TFilterOption;
  const O options = FilterOptions(FFilterId);
  {
    // Going back to the first channel entry is part of setting up the filter, so the blocker keeps
    // it from asking for a refresh.
    const QSignalBlocker block(ComboBox_Channels);
    ComboBox_Channels->setCurrentIndex(0);
  }
  Panel_randomize->setVisible(Has(options, O::WarholFX) && CheckBox_Colored->isChecked());
  GroupBox_Convolution->setVisible(Has(options, O::Convolution));
  rgNoise->setVisible(Has(options, O::NoiseType));
  rgButtonizeLightPosition->setVisible(Has(options, O::ButtonizeLight));
  rgRipple->setVisible(Has(options, O::RippleType));
  GroupBox_TwistingMatrix->setVisible(Has(options, O::TwistingMatrix));
  rgFrameLightPosition->setVisible(Has(options, O::FrameLight));
  Panel_Watercolor->setVisible(Has(options, O::Watercolor));
  GroupBox_BilateralFilterType->setVisible(Has(options, O::BilateralType));
  memoFilterSim->setVisible(Has(options, O::FilterSim) && CB_FilterSim->currentIndex() > 0);
  // The channel choice feeds the limiting chain, which FilterJob runs after the filter whatever
  // its id, so this group does not depend on the option flags.
  GroupBox_Channels->show();
  ScreenAdjust_ApplyColors(Panel_ExtraOptions);
  // Comes last because it measures the groups that are visible now.
  FitCommandColumn();
}

// Raises slider 1 to slider 0 when it is lower. With slider 1 at 50, moving slider 0 to 80 takes
// slider 1 to 80 as well, and dragging slider 1 below slider 0 puts it back. Its signal is blocked
// so that the change handler is not entered again, which is why the labels are updated by hand.
void TFormFilters::KeepThresholdOrder() {
  if (Slider[1]->value() < Slider[0]->value()) {
    const QSignalBlocker block(Slider[1]);
    Slider[1]->setValue(Slider[0]->value());
  }
  UpdateValueLabels();
}

void TFormFilters::TreeView1Click() {
  QTreeWidgetItem* item = TreeView1->currentItem();
  if (!item) return;
  const int32_t id = item->data(0, Qt::UserRole).toInt();
  // A click on a category heading leaves the current filter as it is.
  if (id < 0) return;
  SelectFilter(id);
  RefreshPreview();
}


// Derives the radius from the picture size, where s is width plus height of the current layer, or
// of FFullSize when there is no layer or its index is 0. A layer of 3000 by 1500 gives s = 4500
// and so 3 for small, 5 for medium and 11.25 for large details. Small pictures get at least 0.5.
void TFormFilters::ComboBox_USM_DetailsClick() {
  const TKavro_Output_Img_Layer* layer =
      G_CurrentProject ? G_Output->ImgLayer(G_CurrentProject->CurrentImgLayerIndex) : nullptr;
  const double s = layer && G_CurrentProject->CurrentImgLayerIndex > 0
                       ? layer->GetWidth() + layer->GetHeight()
                       : FFullSize.cx + FFullSize.cy;
  double radius = -1;
  switch (ComboBox_USM_Details->currentIndex()) {
    case 1: radius = std::max(s / 1500, 0.5); break;
    case 2: radius = std::max(s / 900, 0.5); break;
    case 3: radius = std::max(s / 400, 0.5); break;
    default: return;
  }
  // Without FBusy, FSpinEdit_USM_RadiusChange would take the new text for the user's own radius
  // and set the list back to "Custom".
  const bool busy = std::exchange(FBusy, true);
  // Rounds to two decimals: 2000 / 900 = 2.2222 becomes 222 / 100 = 2.22.
  FSpinEdit_USM_Radius->setValue(Round(radius * 100) / 100.0);
  FBusy = busy;
  RequestPreviewRefresh(true);
}

// ---- settings of the controls ----

TFilterSettings TFormFilters::CurrentSettings() const {
  // Reads hidden controls as well as shown ones, so the result does not depend on which groups the
  // filter uses. SetSettings is its mirror, and a field added to one must be added to the other.
  TFilterSettings s;
  for (int i = 0; i < 5; ++i) s.S[size_t(i)] = Slider[size_t(i)]->value();
  s.Color = Shape_Color->Color();
  s.FilterBlendMode = CB_FilterBlendMode->currentIndex();
  s.ColorBlendMode = CB_ColorBlendMode->currentIndex();
  s.PreserveLum = CB_PreserveLum->currentIndex();
  // A list without a selection reports -1, which is stored as 0, the "Custom" entry.
  s.FilterSim = std::max(0, CB_FilterSim->currentIndex());
  s.BlackWhite = CheckBox_BlackWhite->isChecked();
  s.Sepia = CB_Sepia->currentIndex();
  s.Colored = CheckBox_Colored->isChecked();
  s.ButtonizeLight = rgButtonizeLightPosition->ItemIndex();
  s.FrameLight = rgFrameLightPosition->ItemIndex();
  s.Noise = rgNoise->ItemIndex();
  s.Ripple = rgRipple->ItemIndex();
  s.BilateralType = ComboBox_Bilateral_FilterType->currentIndex();
  s.Watercolor = ComboBox_Watercolor->currentIndex();
  s.USMRadius = FSpinEdit_USM_Radius->value();
  s.USMAmount = FSpinEdit_USM_Amount->value();
  s.USMEqualize = Slider_USM_Equalize->value();
  for (int i = 0; i < 25; ++i) s.Kernel[size_t(i)] = EditF[size_t(i)]->value();
  for (int i = 0; i < 9; ++i) s.Twist[size_t(i)] = UpDownTwist[size_t(i)]->value();
  return s;
}

// Writes all the settings under FBusy and leaves the refresh to the caller. Sliders and spin boxes
// clamp to the range they have now, so the filter the settings belong to must already be selected.
void TFormFilters::SetSettings(const TFilterSettings& s) {
  const bool busy = std::exchange(FBusy, true);
  for (int i = 0; i < 5; ++i) Slider[size_t(i)]->setValue(s.S[size_t(i)]);
  Shape_Color->SetColor(s.Color, false);
  HSVBox1->SetColor(s.Color);
  CB_FilterBlendMode->setCurrentIndex(s.FilterBlendMode);
  CB_ColorBlendMode->setCurrentIndex(s.ColorBlendMode);
  CB_PreserveLum->setCurrentIndex(s.PreserveLum);
  // Comes after the colour. If this changes the index to a table row, the connected
  // SelectFilterSim runs at once and puts the colour of that row in place of the one set above.
  CB_FilterSim->setCurrentIndex(s.FilterSim);
  CheckBox_BlackWhite->setChecked(s.BlackWhite);
  CB_Sepia->setCurrentIndex(s.Sepia);
  CheckBox_Colored->setChecked(s.Colored);
  rgButtonizeLightPosition->SetItemIndex(s.ButtonizeLight);
  rgFrameLightPosition->SetItemIndex(s.FrameLight);
  rgNoise->SetItemIndex(s.Noise);
  rgRipple->SetItemIndex(s.Ripple);
  ComboBox_Bilateral_FilterType->setCurrentIndex(s.BilateralType);
  ComboBox_Watercolor->setCurrentIndex(s.Watercolor);
  FSpinEdit_USM_Radius->setValue(s.USMRadius);
  FSpinEdit_USM_Amount->setValue(s.USMAmount);
  Slider_USM_Equalize->setValue(s.USMEqualize);
  for (int i = 0; i < 25; ++i) EditF[size_t(i)]->setValue(s.Kernel[size_t(i)]);
  for (int i = 0; i < 9; ++i) UpDownTwist[size_t(i)]->setValue(s.Twist[size_t(i)]);
  UpdateValueLabels();
  FBusy = busy;
}

// The other limits come from the base dialog; only the channel choice is a control of this one.
TLimitSettings TFormFilters::CurrentLimits() const {
  TLimitSettings l = FrameLimits();
  l.Channels = ComboBox_Channels->currentIndex();
  return l;
}

// ---- the frame ----

TAdjustmentDialog::TDetachedEffect TFormFilters::FilterJob(int32_t FilterId, const TBitmap& B, int32_t LayerTop,
                                                           int32_t LayerLeft, float Zoom, const TRect& Rect) {
  // Collects what the effect needs and returns it as a function holding copies. Widgets are read
  // here, so this part must run on the GUI thread, and a control changed afterwards does not alter
  // a job already made.
  TFilterContext context;
  context.Zoom = Zoom;
  context.LayerLeft = LayerLeft;
  context.LayerTop = LayerTop;
  // Width plus height of the work area, not its surface: 800 by 600 gives 1400.
  context.WorkAreaSize = (G_WorkArea.WorkArea_Right - G_WorkArea.WorkArea_Left) +
                         (G_WorkArea.WorkArea_Bottom - G_WorkArea.WorkArea_Top);
  context.TilesColors = FTilesColors;
  const TLimitContext limits = AdjustmentFrame_LimitContext(Zoom, LayerLeft, LayerTop);
  const TRect& reference = limits.Reference;
  // The reference rectangle cut to the bitmap: one reaching from -20 to 300 across, on a bitmap
  // 200 wide, gives 0 to 200.
  context.GradientFrame = TRect{std::max(0, reference.Left), std::max(0, reference.Top),
                                std::min(B.Width(), reference.Right), std::min(B.Height(), reference.Bottom)};
  return [FilterId, settings = CurrentSettings(), context, chain = CurrentLimits(), limits, Rect](TBitmap& P,
                                                                                                  const TBitmap& O) {
    // The filter works on P in place. The limiting chain needs both that result and the untouched
    // picture O, so it can only come second.
    RunFilterEffect(FilterId, settings, context, P, Rect);
    ApplyLimitingChain(chain, limits, P, O, Rect);
  };
}

// Builds the job and runs it at once. Here and in FilterJob the top comes before the left, while
// RunEffect and DetachedApplyEffect take the left first. Both are plain integers, so the compiler
// would not notice a swap.
void TFormFilters::RunFilter(int32_t FilterId, TBitmap& B, int32_t LayerTop, int32_t LayerLeft, float Zoom,
                             const TRect& Rect, const TBitmap& O) {
  FilterJob(FilterId, B, LayerTop, LayerLeft, Zoom, Rect)(B, O);
}

void TFormFilters::RunEffect(TBitmap& B, const TBitmap& Untouched, bool /*ForApply*/, int32_t LayerLeft,
                             int32_t LayerTop, float Zoom, const TRect& Rect) {
  RunFilter(FFilterId, B, LayerTop, LayerLeft, Zoom, Rect, Untouched);
}

// Hands the job back without running it, for a zoom of 1, so the caller decides when it is carried
// out.
TAdjustmentDialog::TDetachedEffect TFormFilters::DetachedApplyEffect(int32_t LayerLeft, int32_t LayerTop,
                                                                     const TRect& Rect, const TBitmap& B) {
  return FilterJob(FFilterId, B, LayerTop, LayerLeft, 1.0f, Rect);
}

bool TFormFilters::EffectReachesWholeBitmap() const { return FilterReach(FFilterId) == TFilterReach::WholeBitmap; }

std::vector<QToolButton*> TFormFilters::PickerButtons() const { return {button_picker, button_pickerSelectivity}; }

void TFormFilters::ColorPicked(TColor Color) {
  if (button_picker->isChecked()) Shape_Color->SetColor(Color, false);
  HSVBox1->SetColor(Color);
}

// ---- convolution, colour twisting and simulation ----

void TFormFilters::LoadConvolutionPreset(int32_t Index) {
  // ConvolutionPresetCount is the index of "Custom", for which the cells keep the user's kernel. A
  // negative index, meaning nothing chosen yet, falls back to preset 0.
  if (Index >= ConvolutionPresetCount) return;
  const TConvolutionPreset& p = ConvolutionPresets()[size_t(std::max(0, Index))];
  const bool busy = std::exchange(FBusy, true);
  for (int i = 0; i < 25; ++i) EditF[size_t(i)]->setValue(p.Kernel[size_t(i)]);
  // For a convolution, slider 0 holds the divisor, which belongs to the kernel and is therefore
  // set along with it.
  Slider[0]->setValue(p.Divisor);
  FBusy = busy;
}

// Sets the kernel under which a plain convolution leaves the picture unchanged: 1 in the centre
// cell, 2 * 5 + 2 = 12, zeros around it and a divisor of 1. The list goes to "Custom" because this
// kernel was not loaded from a preset.
void TFormFilters::BitBtn5Click() {
  const bool busy = std::exchange(FBusy, true);
  for (int i = 0; i < 25; ++i) EditF[size_t(i)]->setValue(i == 12 ? 1 : 0);
  Slider[0]->setValue(1);
  {
    const QSignalBlocker block(ComboBox_ConvFilters);
    ComboBox_ConvFilters->setCurrentIndex(ConvolutionPresetCount);
  }
  FBusy = busy;
  RequestPreviewRefresh(true);
}

// Cells 0, 4 and 8 are the diagonal of the three by three matrix. With 255 there and 0 elsewhere,
// no channel is mixed into another. FBusy turns up to nine changes into one refresh.
void TFormFilters::Btn_ColorTwist_ResetClick() {
  const bool busy = std::exchange(FBusy, true);
  for (int i = 0; i < 9; ++i) UpDownTwist[size_t(i)]->setValue(i % 4 == 0 ? 255 : 0);
  FBusy = busy;
  RequestPreviewRefresh(true);
}

// Writes the nine cells row by row, the order in which Load puts them back. A cancelled prompt
// does nothing, and a failed write shows its message and leaves the matrix on screen as it is.
void TFormFilters::Btn_ColorTwist_SaveClick() {
  QString name;
  if (!PromptForFileName(name, ColorTwistFilter(), QStringLiteral("kct"), {}, {}, true)) return;
  std::array<int32_t, 9> m{};
  for (int i = 0; i < 9; ++i) m[size_t(i)] = UpDownTwist[size_t(i)]->value();
  try {
    ColorTwistPresetFile_Save(name, m);
  } catch (const std::exception& e) {
    ShowMessage(QString::fromUtf8(e.what()));
  }
}

void TFormFilters::Btn_ColorTwist_LoadClick() {
  QString name;
  if (!PromptForFileName(name, ColorTwistFilter(), QStringLiteral("kct"))) return;
  // The file is read into a local array, so a failed load leaves the cells untouched.
  std::array<int32_t, 9> m{};
  QString error;
  if (!ColorTwistPresetFile_Load(name, m, error)) {
    ShowMessage(error);
    return;
  }
  const bool busy = std::exchange(FBusy, true);
  for (int i = 0; i < 9; ++i) UpDownTwist[size_t(i)]->setValue(m[size_t(i)]);
  FBusy = busy;
  RequestPreviewRefresh(true);
}

// List index 1 is table row 0. "Custom", an empty selection of -1 and an index past the table only
// hide the memo and keep the colour.
void TFormFilters::SelectFilterSim(int32_t Index) {
  if (Index <= 0 || Index > FilterSIMCount) {
    memoFilterSim->hide();
    return;
  }
  const TFilterSIM& row = FilterSIMTable()[size_t(Index - 1)];
  Shape_Color->SetColor(RGB(row.R, row.G, row.B), false);
  HSVBox1->SetColor(RGB(row.R, row.G, row.B));
  memoFilterSim->setPlainText(QString::fromUtf8(row.Name) + QStringLiteral(": \n") + QString::fromUtf8(row.Alias));
  // SetSettings can change the list while a filter without the simulation is chosen, so the memo
  // checks the option before it shows.
  memoFilterSim->setVisible(Has(FilterOptions(FFilterId), TFilterOption::FilterSim));
}

// ---- named presets ----

void TFormFilters::RefreshPresetList() {
  // Rebuilds the list for the current filter, as presets are kept by filter id. Before a filter is
  // chosen the id is negative and only the blank item is there. Delete needs a count of at least
  // 2, because that blank item is not a preset.
  const QSignalBlocker block(ComboBox_Presets);
  ComboBox_Presets->clear();
  ComboBox_Presets->addItem(QString());
  if (FFilterId >= 0) ComboBox_Presets->addItems(FilterPresets_Names(FFilterId));
  const bool any = FFilterId >= 0;
  Btn_PresetSave->setEnabled(any);
  Btn_PresetDelete->setEnabled(ComboBox_Presets->count() > 1);
}

// Proposes the name of the selected preset. A cancelled prompt or a name made only of spaces saves
// nothing, and after an error the list is left as it was.
void TFormFilters::SavePresetClick() {
  if (FFilterId < 0) return;
  QString name = ComboBox_Presets->currentText();
  if (!InputQuery(QStringLiteral("Presets"), QStringLiteral("Preset Name"), name)) return;
  name = name.trimmed();
  if (name.isEmpty()) return;
  try {
    FilterPresets_Save(FFilterId, name, CurrentSettings());
  } catch (const std::exception& e) {
    ShowMessage(QString::fromUtf8(e.what()));
    return;
  }
  RefreshPresetList();
  // The reload left the blank item selected, so the saved name is chosen again. Setting it from
  // code does not emit activated, so the preset is not loaded a second time.
  ComboBox_Presets->setCurrentText(name);
}

// Starts from the present control values, so a field that the load leaves alone keeps what is on
// screen. If the load reports failure, no control changes.
void TFormFilters::LoadPreset(const QString& Name) {
  TFilterSettings s = CurrentSettings();
  if (!FilterPresets_Load(FFilterId, Name, s)) return;
  SetSettings(s);
  // SetSettings sets off SelectFilterSim only when the list index really changes. This call also
  // covers a preset whose simulation was already selected, so that its colour and memo are shown.
  if (Has(FilterOptions(FFilterId), TFilterOption::FilterSim)) SelectFilterSim(s.FilterSim);
  RequestPreviewRefresh(true);
}

// The blank item has an empty text and is turned away here. The list is reloaded after an error
// too, so it shows what is still stored.
void TFormFilters::DeletePresetClick() {
  const QString name = ComboBox_Presets->currentText();
  if (name.isEmpty() || FFilterId < 0) return;
  try {
    FilterPresets_Delete(FFilterId, name);
  } catch (const std::exception& e) {
    ShowMessage(QString::fromUtf8(e.what()));
  }
  RefreshPresetList();
}

// ---- colour and number controls ----

void TFormFilters::HSVBox1Change() {
  if (FBusy || !HSVBox1->isEnabled()) return;
  Shape_Color->SetColor(HSVBox1->Color(), false);
  UserColorChanged();
}

// The colour box on the left and the HSV box must show the same colour, so the copy is made even
// while FBusy is up; only the refresh is skipped.
void TFormFilters::Shape_ColorChange() {
  HSVBox1->SetColor(Shape_Color->Color());
  if (!FBusy) UserColorChanged();
}

// Both colour controls end here after a change by the user. The list is reset under FBusy so that
// its own handler does not ask for a refresh as well; the request at the end covers both.
void TFormFilters::UserColorChanged() {
  if (Has(FilterOptions(FFilterId), TFilterOption::FilterSim) && CB_FilterSim->currentIndex() != 0) {
    // A colour of the user's own makes the simulation "Custom" again.
    const bool busy = std::exchange(FBusy, true);
    CB_FilterSim->setCurrentIndex(0);
    memoFilterSim->hide();
    FBusy = busy;
  }
  RequestPreviewRefresh(true);
}

// Runs when a key is released in a kernel cell. Text that is not a whole number yet, such as a
// lone minus sign or an empty cell, leaves the preview as it is.
void TFormFilters::EditF1KeyUp(int32_t Index) {
  if (FBusy || Index < 0 || Index >= 25) return;
  bool ok = false;
  EditF[size_t(Index)]->cleanText().toInt(&ok);
  if (ok) RequestPreviewRefresh(true);
}

// Marks the kernel as the user's own. This does more than label it: with "Custom" selected,
// SelectFilter does not load a preset over the cells when the filter is chosen again.
void TFormFilters::UpDownF1MouseUp() {
  if (FBusy) return;
  {
    const QSignalBlocker block(ComboBox_ConvFilters);
    ComboBox_ConvFilters->setCurrentIndex(ConvolutionPresetCount);
  }
  RequestPreviewRefresh(true);
}

// For "Custom" the kernel stays as it is and only the refresh takes place.
void TFormFilters::ComboBox_ConvFiltersChange(int32_t Index) {
  LoadConvolutionPreset(Index);
  RequestPreviewRefresh(true);
}

// Tries the default locale first and then the plain form with a point, so where a comma is the
// decimal sign both 1,5 and 1.5 are accepted. Half-typed text such as a lone sign fails both.
static bool ReadsAsNumber(const QDoubleSpinBox* Edit) {
  bool ok = false;
  QLocale().toDouble(Edit->cleanText(), &ok);
  if (!ok) Edit->cleanText().toDouble(&ok);
  return ok;
}

void TFormFilters::FSpinEdit_USM_RadiusChange() {
  if (FBusy || !ReadsAsNumber(FSpinEdit_USM_Radius)) return;
  // A radius of the user's own is no detail preset.
  ComboBox_USM_Details->setCurrentIndex(0);
  RequestPreviewRefresh(true);
}

void TFormFilters::FSpinEdit_USM_AmountChange() {
  if (FBusy || !ReadsAsNumber(FSpinEdit_USM_Amount)) return;
  RequestPreviewRefresh(true);
}

// The command column as wide as its widest shown group needs beside a vertical scroll bar (never
// narrower than designed) and as high as its shown groups need, within the screen: a column that
// scrolls hides spin arrows, buttons and the lower groups. The dialog grows with it, the preview
// box gives up width where the screen has too little, and the dialog stays on the screen.
void TFormFilters::FitCommandColumn() {
  // Both side columns get their final width before FitPreviewBox deals with the space that
  // remains.
  FitCatalogue();
  // A scroll area keeps its widget inside a viewport, so the area itself is the grandparent.
  auto* scroll = qobject_cast<QScrollArea*>(Panel_AllCommands->parentWidget()->parentWidget());
  if (!scroll) return;
  // Groups have just been shown or hidden; this makes the layout recompute now, so the size hints
  // read below are up to date.
  Panel_AllCommands->layout()->activate();
  const int frame = 2 * scroll->frameWidth();
  const int need =
      Panel_AllCommands->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width() + frame;
  // With a hint of 310, a scroll bar of 17 and a frame of 1 on each side, the column gets 310 + 17
  // + 2 = 329.
  scroll->setFixedWidth(std::max(300, need));
  const QScreen* s = screen();
  if (!s) return;
  const QRect area = s->availableGeometry();
  // The window system's title bar and border; before the first showing, the style's guess.
  const int decoration = isVisible() && frameGeometry().height() > height()
                             ? frameGeometry().height() - height()
                             : style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8;
  const QMargins m = layout()->contentsMargins();
  // The greatest height the column can have with the whole dialog on the screen. With 1040
  // available, a decoration of 40, margins of 4 and 4, a gap of 6 and a button row of 30, that is
  // 956. A column that needs more has to scroll.
  const int room = area.height() - decoration - m.top() - m.bottom() - layout()->spacing() -
                   Panel_ConfirmButtons->sizeHint().height();
  scroll->setMinimumHeight(std::min(Panel_AllCommands->sizeHint().height() + frame, room));
  FitPreviewBox();
  if (!isVisible()) return;
  const QRect f = frameGeometry();
  // QRect counts its right edge as left + width - 1, hence the + 1: on a screen from 0 to 1919, a
  // dialog 800 wide may start at 1120 at most. std::max keeps the upper limit from falling below
  // the lower one, as std::clamp requires, so a dialog larger than the screen is aligned to its
  // left or top edge.
  const QPoint inside(std::clamp(f.left(), area.left(), std::max(area.left(), area.right() + 1 - f.width())),
                      std::clamp(f.top(), area.top(), std::max(area.top(), area.bottom() + 1 - f.height())));
  if (inside != f.topLeft()) move(pos() + inside - f.topLeft());
}

// The catalogue as wide as its longest name needs after its indentation, measured with the
// tree's font, beside the vertical scroll bar (never narrower than designed).
void TFormFilters::FitCatalogue() {
  const int step = TreeView1->indentation();
  int need = 0;
  for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
    // Counts the indentation steps before a name. With a decorated root, a filter inside a
    // category has 1 + 1 = 2 steps, which at 12 pixels each puts 24 pixels in front of its text.
    int depth = TreeView1->rootIsDecorated() ? 1 : 0;
    for (const QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
    need = std::max(need, depth * step + TreeView1->sizeHintForIndex(TreeView1->indexFromItem(*it)).width());
  }
  const int bar = TreeView1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, TreeView1);
  TreeView1->setFixedWidth(std::max(200, need + bar + 2 * TreeView1->frameWidth()));
}

// Fits the panel around the palette, with 2 pixels above and below, and centres it: a palette 280
// wide in a panel of 320 goes to x = 20. Moving or resizing the palette leads back here through
// eventFilter, so width and position are compared first and the repeated calls come to an end.
void TFormFilters::PlaceAddOnPalette(TPaletteFrame* Palette) {
  Panel_AddOn->setFixedHeight(Palette->height() + 4);
  if (Panel_AddOn->minimumWidth() != Palette->width()) {
    Panel_AddOn->setMinimumWidth(Palette->width());
    FitCommandColumn();
  }
  const QPoint centred(std::max(0, (Panel_AddOn->width() - Palette->width()) / 2), 2);
  if (Palette->pos() != centred) Palette->move(centred);
}

// Watches the add-on panel, a hosted palette and the kernel cells. It returns false for them so
// that the events still reach their widgets, and passes what is left to the base dialog, which has
// event handling of its own.
bool TFormFilters::eventFilter(QObject* Watched, QEvent* Event) {
  // A hosted palette keeps to the middle of its panel, whoever moved or resized it.
  if (Watched == Panel_AddOn && Event->type() == QEvent::Resize) {
    for (TPaletteFrame* p : Panel_AddOn->findChildren<TPaletteFrame*>(QString(), Qt::FindDirectChildrenOnly))
      PlaceAddOnPalette(p);
    return false;
  }
  if (auto* palette = qobject_cast<TPaletteFrame*>(Watched);
      palette && palette->parentWidget() == Panel_AddOn &&
      (Event->type() == QEvent::Move || Event->type() == QEvent::Resize)) {
    PlaceAddOnPalette(palette);
    return false;
  }
  // Matches the watched object by address; its distance from the start of the array is the cell
  // index that EditF1KeyUp expects.
  const auto kernel = std::find(EditF.begin(), EditF.end(), Watched);
  if (kernel != EditF.end()) {
    if (Event->type() == QEvent::KeyRelease) EditF1KeyUp(int32_t(kernel - EditF.begin()));
    if (Event->type() == QEvent::MouseButtonRelease || Event->type() == QEvent::Wheel) {
      // The value steps after the press; read it once the release has come through.
      QTimer::singleShot(0, this, [this] { UpDownF1MouseUp(); });
    }
    return false;
  }
  return TAdjustmentDialog::eventFilter(Watched, Event);
}

// ---- the borrowed palettes ----

TPaletteFrame* TFormFilters::TexturePalette() {
  // A palette supplied from outside comes first. Otherwise one is made on first use and kept
  // beyond this dialog, so the next dialog finds it again.
  if (GetTexturePalette) return GetTexturePalette();
  if (!OwnTexturePalette) OwnTexturePalette = new TFormTexture(nullptr);
  return OwnTexturePalette;
}

TPaletteFrame* TFormFilters::GradientsPalette() {
  // The result can be null, as no palette is made without G_Gradient; ShowAddOnPalette then does
  // nothing.
  if (GetGradientsPalette) return GetGradientsPalette();
  if (!OwnGradientsPalette && G_Gradient) OwnGradientsPalette = new TFormGradients(G_Gradient.get());
  return OwnGradientsPalette;
}

// Borrows a palette: records its window state, moves it into the panel, trims it and fits the
// column around it. HideAddOnPalette is the way back, so a change to one usually needs its
// counterpart in the other.
void TFormFilters::ShowAddOnPalette(TPaletteFrame* Palette) {
  if (!Palette) return;
  // The palette is already in place, but which of its panels show depends on the filter, so it
  // still has to be wired again.
  if (Palette->parentWidget() == Panel_AddOn && Palette->isVisible()) {
    WireAddOnPalette(Palette);
    return;
  }
  // As the palette was before it is borrowed: it goes back so.
  if (Palette->parentWidget() != Panel_AddOn) FPaletteRolledDown = Palette->RolledDown;
  // This rolls the palette down, so its rolled state had to be read before.
  WireAddOnPalette(Palette);
  Panel_AddOn->show();
  SetControlTag(Palette, 99);
  if (Palette->parentWidget() != Panel_AddOn) {
    if (Palette->isVisible()) Palette->close();
    // Becoming a child widget replaces the window flags and makes the position relative to the
    // panel, so both are saved first.
    FPaletteFlags = Palette->windowFlags();
    FPalettePos = Palette->pos();
    Palette->setParent(Panel_AddOn, Qt::Widget);
  }
  SetHostedLayout(Palette, true);
  // Whole but no taller (its view would take the room the command column needs), whatever the
  // column made of it; the column fits it again when it goes back.
  Palette->FitHeight(0);
  Palette->FitHeight(Palette->WholeHeight());
  Palette->installEventFilter(this);
  Palette->show();
  PlaceAddOnPalette(Palette);
  // The column fits with the palette in, also when the palette comes back at the width it had
  // (the column was fitted without it meanwhile).
  FitCommandColumn();
  ScreenAdjust_ApplyColors(Panel_AddOn);
  // Lets pending layout and paint events run before the caller goes on. User input can arrive here
  // too, which is why SelectFilter keeps FBusy up around this call.
  QApplication::processEvents();
}

// Directs the palette's change reports to this dialog and shows only the parts the filter uses.
// The texture callback captures this object, so HideAddOnPalette and the destructor have to clear
// it.
void TFormFilters::WireAddOnPalette(TPaletteFrame* Palette) {
  if (auto* texture = qobject_cast<TFormTexture*>(Palette)) {
    if (G_TexturesShell)
      G_TexturesShell->OnTexturesChanged3 = [this](bool c, bool f, bool s, bool t) { TextureChanged(c, f, s, t); };
    texture->RollDown();
    texture->Panel_Color->setVisible(Has(FilterOptions(FFilterId), TFilterOption::TextureColor));
  } else if (auto* gradients = qobject_cast<TFormGradients*>(Palette)) {
    if (G_Gradient) {
      // Removed before it is added, so that wiring a palette that is already in place does not
      // register the listener twice.
      G_Gradient->RemoveListener(&TFormFilters::GradientChanged, this);
      G_Gradient->AddListener(&TFormFilters::GradientChanged, this);
      FGradientListening = true;
    }
    gradients->RollDown();
    gradients->Panel_Geometry->setVisible(Has(FilterOptions(FFilterId), TFilterOption::GradientGeometry));
  }
}

// Stops listening before the palette is touched, so nothing done to it here can ask for a refresh.
// A palette that is not in the panel only loses its listener and otherwise stays as it is.
void TFormFilters::HideAddOnPalette(TPaletteFrame* Palette) {
  if (!Palette) return;
  const bool hosted = Palette->parentWidget() == Panel_AddOn;
  if (IsTexturePalette(Palette)) {
    if (G_TexturesShell) G_TexturesShell->OnTexturesChanged3 = nullptr;
  } else {
    if (G_Gradient && FGradientListening) G_Gradient->RemoveListener(&TFormFilters::GradientChanged, this);
    FGradientListening = false;
  }
  if (!hosted) return;
  // From here on, hiding and moving the palette no longer reach eventFilter, which would try to
  // centre it in the panel.
  Palette->removeEventFilter(this);
  Palette->hide();
  // Without a parent and with its former flags the palette is a window again. Only now does a
  // position refer to the screen, so the move comes after this.
  Palette->setParent(nullptr, FPaletteFlags);
  // Back where it floated, so that its remembered place stays its own.
  Palette->move(FPalettePos);
  SetControlTag(Palette, 0);
  SetHostedLayout(Palette, false);
  if (!FPaletteRolledDown) Palette->RollUp();
  Palette->close();
  Panel_AddOn->hide();
  QApplication::processEvents();
}

// It makes no difference which property of the texture changed. FBusy keeps this quiet while
// SelectFilter is still bringing the palette in.
void TFormFilters::TextureChanged(bool, bool, bool, bool) {
  if (!FBusy) RequestPreviewRefresh(true);
}

void TFormFilters::GradientChanged(TPegtopCustomColorGradient*) {
  // The palette reports every step of a drag: refresh at most once per tick.
  if (FBusy || Timer_Changing->isActive()) return;
  // Started before the refresh, so a change reported while RefreshPreview is running finds the
  // timer active and returns.
  Timer_Changing->start();
  RefreshPreview();
}

void TFormFilters::closeEvent(QCloseEvent* Event) {
  // The base class decides first whether the dialog may close; after a refusal the palette must
  // stay where it is.
  TAdjustmentDialog::closeEvent(Event);
  if (!Event->isAccepted()) return;
  // The palettes go back now, before the dialog is deleted on closing. findChildren returns a list
  // of its own, so taking a palette out of the panel does not disturb the loop.
  for (TPaletteFrame* p : Panel_AddOn->findChildren<TPaletteFrame*>(QString(), Qt::FindDirectChildrenOnly))
    HideAddOnPalette(p);
}

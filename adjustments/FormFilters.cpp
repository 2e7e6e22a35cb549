#include "adjustments/FormFilters.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "KG_Lib/Blending_Engine.h"
#include "KG_Lib/Mypix.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "adjustments/FilterCatalogue.h"
#include "adjustments/FilterPresets.h"
#include "adjustments/FormColorZoom.h"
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
#include "document/base/RegistrySettings.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/TextFile.h"
#include "platform/win/Dialogs.h"

namespace {

constexpr int32_t PreviewBoxWidth = 430;
constexpr int32_t PreviewBoxHeight = 380;
const char* const SettingsSection = "TFormFilters";

QLabel* Caption(const QString& Text, QWidget* Parent) { return new QLabel(Text, Parent); }

QStringList ListOf(std::initializer_list<const char*> Items) {
  QStringList l;
  for (const char* i : Items) l << QString::fromUtf8(i);
  return l;
}


}  // namespace

// ---- small controls ----

TRadioGroup::TRadioGroup(const QString& Caption, const QStringList& Items, int Columns, QWidget* Parent)
    : QGroupBox(Caption, Parent), FGroup(new QButtonGroup(this)) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 2, 4, 2);
  for (int i = 0; i < Items.size(); ++i) {
    auto* b = new QRadioButton(Items[i], this);
    FGroup->addButton(b, i);
    grid->addWidget(b, i / Columns, i % Columns);
  }
  if (!Items.isEmpty()) FGroup->button(0)->setChecked(true);
  connect(FGroup, &QButtonGroup::idClicked, this, [this] { Q_EMIT Changed(); });
}

int TRadioGroup::ItemIndex() const { return FGroup->checkedId(); }

void TRadioGroup::SetItemIndex(int Index) {
  if (QAbstractButton* b = FGroup->button(Index)) b->setChecked(true);
}

QAbstractButton* TRadioGroup::Button(int Index) const { return FGroup->button(Index); }

TColorBox::TColorBox(QWidget* Parent) : QToolButton(Parent) {
  setFixedSize(40, 22);
  SetColor(0, false);
  connect(this, &QToolButton::clicked, this, [this] {
    int32_t c = int32_t(FColor);
    if (ChooseColor(c)) SetColor(TColor(c));
  });
}

void TColorBox::SetColor(TColor Color, bool Notify) {
  FColor = Color;
  setStyleSheet(QStringLiteral("QToolButton { background-color: rgb(%1,%2,%3); border: 1px solid gray; }")
                    .arg(GetRValue(Color))
                    .arg(GetGValue(Color))
                    .arg(GetBValue(Color)));
  if (Notify) Q_EMIT Changed();
}

void AddViewButtons(QWidget* Parent, QBoxLayout* Bar, QToolButton*& ActualSize, QToolButton*& Fit) {
  ActualSize = new QToolButton(Parent);
  ActualSize->setText(QStringLiteral("1:1"));
  ActualSize->setToolTip(QStringLiteral("View Actual Size"));
  Fit = new QToolButton(Parent);
  Fit->setText(QStringLiteral("Fit"));
  Fit->setToolTip(QStringLiteral("Zoom To Fit the Preview"));
  // A group of their own: other exclusive buttons may share the parent.
  auto* group = new QButtonGroup(Parent);
  for (QToolButton* b : {ActualSize, Fit}) {
    b->setCheckable(true);
    group->addButton(b);
    Bar->addWidget(b);
  }
  ActualSize->setChecked(true);
}

void BuildFrameLimitControls(QWidget* Parent, QBoxLayout* Row, TFrameLimitControls& C) {
  auto* methodGroup = new QGroupBox(QStringLiteral("Applying Method"), Parent);
  auto* ml = new QHBoxLayout(methodGroup);
  C.ComboBox2 = new QComboBox(methodGroup);
  C.ComboBox2->addItems(ListOf({"Full", "Average", "Dissolve", "Top --> Bottom", "Top <-- Bottom", "Left --> Right",
                              "Left <-- Right", "Top-Left --> Bottom-Right", "Top-Left <-- Bottom-Right",
                              "Bottom-Left --> Top-Right", "Bottom-Left <-- Top-Right", "Radial -->",
                              "Radial <--"}));
  C.Percent = Caption(QStringLiteral("Percent"), methodGroup);
  C.Edit1 = new QSpinBox(methodGroup);
  C.Edit1->setRange(0, 100);
  C.Edit1->setSingleStep(2);
  C.Edit1->setValue(50);
  ml->addWidget(C.ComboBox2, 1);
  ml->addWidget(C.Percent);
  ml->addWidget(C.Edit1);
  auto* maskGroup = new QGroupBox(QStringLiteral("Color Mask"), Parent);
  auto* mg = new QVBoxLayout(maskGroup);
  C.ComboBox4 = new QComboBox(maskGroup);
  C.ComboBox4->addItems(ListOf({"Master", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow", "CUSTOM"}));
  mg->addWidget(C.ComboBox4);
  C.Panel_ColorMaskCtrls = new QWidget(maskGroup);
  auto* mc = new QHBoxLayout(C.Panel_ColorMaskCtrls);
  mc->setContentsMargins(0, 0, 0, 0);
  C.button_pickerSelectivity = new QToolButton(C.Panel_ColorMaskCtrls);
  C.button_pickerSelectivity->setText(QStringLiteral("Pick"));
  C.button_pickerSelectivity->setCheckable(true);
  C.button_pickerSelectivity->setToolTip(QStringLiteral("Pick Color from Picture Preview"));
  C.Shape_SelectivityColor = new TColorBox(C.Panel_ColorMaskCtrls);
  C.CheckBox_ExcludeColor = new QCheckBox(QStringLiteral("Exclude"), C.Panel_ColorMaskCtrls);
  C.Slider_ColorMask = new QSlider(Qt::Horizontal, C.Panel_ColorMaskCtrls);
  C.Slider_ColorMask->setRange(0, 100);
  C.Label19 = Caption(QStringLiteral("0 %"), C.Panel_ColorMaskCtrls);
  mc->addWidget(C.button_pickerSelectivity);
  mc->addWidget(Caption(QStringLiteral("Select."), C.Panel_ColorMaskCtrls));
  mc->addWidget(C.Shape_SelectivityColor);
  mc->addWidget(C.Slider_ColorMask, 1);
  mc->addWidget(C.Label19);
  mc->addWidget(C.CheckBox_ExcludeColor);
  C.Panel_ColorMaskCtrls->hide();
  mg->addWidget(C.Panel_ColorMaskCtrls);
  Row->addWidget(methodGroup, 1);
  Row->addWidget(maskGroup, 1);
  C.Percent->hide();
  C.Edit1->hide();
  // The percent shows for every method but "Full".
  QObject::connect(C.ComboBox2, &QComboBox::currentIndexChanged, C.ComboBox2, [C] {
    const bool full = C.ComboBox2->currentIndex() == 0;
    C.Percent->setVisible(!full);
    C.Edit1->setVisible(!full);
  });
}

// ---- the dialog ----

TFormFilters::TFormFilters(QWidget* Parent) : TEditDialog(Parent) {
  setObjectName(QStringLiteral("FormFilters"));
  setWindowTitle(QStringLiteral("Filters/Effects"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  BuildControls();
  BuildFilterTree();
  WireControls();
  Timer_RefreshPreview = new QTimer(this);
  Timer_RefreshPreview->setInterval(150);
  connect(Timer_RefreshPreview, &QTimer::timeout, this, [this] {
    Timer_RefreshPreview->setInterval(std::max(150, FLastDuration));
    RefreshPreview();
  });
  FTilesColors = G_Pixlib ? G_Pixlib->RandomMultiGradient().Colors : std::vector<TRGBTriple>{};
  RefreshPresetList();
}

TFormFilters::~TFormFilters() {
  if (FormColorZoom) FormColorZoom->close();
}

QString TFormFilters::ColorTwistFilter() { return QStringLiteral("Color Twisting Presets|*.kct"); }

void TFormFilters::BuildControls() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(4, 4, 4, 4);
  auto* body = new QHBoxLayout();
  root->addLayout(body, 1);

  // Preview column.
  auto* previewColumn = new QVBoxLayout();
  body->addLayout(previewColumn, 0);
  auto* nameBar = new QHBoxLayout();
  AddViewButtons(this, nameBar, SpeedButton1, SpeedButton2);
  label_FilterName = new QLabel(QStringLiteral("[No Filter Selected]"), this);
  label_FilterName->setAlignment(Qt::AlignCenter);
  nameBar->addWidget(label_FilterName, 1);
  previewColumn->addLayout(nameBar);
  ScrollBox1 = new QFrame(this);
  static_cast<QFrame*>(ScrollBox1)->setFrameShape(QFrame::StyledPanel);
  ScrollBox1->setFixedSize(PreviewBoxWidth, PreviewBoxHeight);
  Image1 = new QLabel(ScrollBox1);
  Image1->setMouseTracking(true);
  Image1->installEventFilter(this);
  previewColumn->addWidget(ScrollBox1);

  // Applying options under the preview.
  auto* applyOptions = new QHBoxLayout();
  TFrameLimitControls limits;
  BuildFrameLimitControls(this, applyOptions, limits);
  ComboBox2 = limits.ComboBox2;
  Label8 = limits.Percent;
  Edit1 = limits.Edit1;
  ComboBox4 = limits.ComboBox4;
  Panel_ColorMaskCtrls = limits.Panel_ColorMaskCtrls;
  button_pickerSelectivity = limits.button_pickerSelectivity;
  Shape_SelectivityColor = limits.Shape_SelectivityColor;
  CheckBox_ExcludeColor = limits.CheckBox_ExcludeColor;
  Slider_ColorMask = limits.Slider_ColorMask;
  Label19 = limits.Label19;
  previewColumn->addLayout(applyOptions);

  // Command column.
  auto* commandScroll = new QScrollArea(this);
  commandScroll->setWidgetResizable(true);
  commandScroll->setFixedWidth(300);
  auto* commands = new QWidget(commandScroll);
  auto* cl = new QVBoxLayout(commands);
  cl->setContentsMargins(2, 2, 2, 2);
  commandScroll->setWidget(commands);
  body->addWidget(commandScroll);

  auto* applyBar = new QHBoxLayout();
  Btn_ViewOriginal = new QPushButton(QStringLiteral("Before/After Preview"), commands);
  btnApply = new QPushButton(QStringLiteral("Apply"), commands);
  applyBar->addWidget(Btn_ViewOriginal);
  applyBar->addWidget(btnApply);
  cl->addLayout(applyBar);

  Panel_sliders = new QWidget(commands);
  auto* sl = new QVBoxLayout(Panel_sliders);
  sl->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < 5; ++i) {
    Panel_Slider[size_t(i)] = new QWidget(Panel_sliders);
    auto* row = new QGridLayout(Panel_Slider[size_t(i)]);
    row->setContentsMargins(0, 0, 0, 0);
    Label[size_t(i)] = new QLabel(Panel_Slider[size_t(i)]);
    LabelB[size_t(i)] = new QLabel(QStringLiteral("0"), Panel_Slider[size_t(i)]);
    Slider[size_t(i)] = new QSlider(Qt::Horizontal, Panel_Slider[size_t(i)]);
    Slider[size_t(i)]->setObjectName(QStringLiteral("Slider%1").arg(i + 1));
    Slider[size_t(i)]->setRange(-100, 100);
    Slider[size_t(i)]->setValue(0);
    row->addWidget(Label[size_t(i)], 0, 0, Qt::AlignRight);
    row->addWidget(LabelB[size_t(i)], 0, 1, Qt::AlignLeft);
    row->addWidget(Slider[size_t(i)], 1, 0, 1, 2);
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

  // Common options.
  Panel_Common_Options = new QWidget(commands);
  auto* co = new QVBoxLayout(Panel_Common_Options);
  co->setContentsMargins(0, 0, 0, 0);
  CB_FilterBlendMode = new QComboBox(Panel_Common_Options);
  CB_FilterBlendMode->addItems(ListOf({"Normal", "Average", "Difference", "Multiply", "Screen", "Overlay",
                                       "C.Overlay", "Hue", "Hue&Sat.", "HardLight", "SoftLight", "Dodge", "Burn",
                                       "Boost", "Reflect", "Glow", "Heat", "Freeze", "Stamp", "Additive", "Darker",
                                       "Lighter", "Colorize1", "Colorize2", "Colorize3"}));
  CB_Sepia = new QComboBox(Panel_Common_Options);
  CB_Sepia->addItems(ListOf({"Sepia 1", "Sepia 2", "Sepia 3", "Sepia 4", "Sepia 5"}));
  CB_FilterSim = new QComboBox(Panel_Common_Options);
  CB_FilterSim->addItem(QStringLiteral("Custom"));
  for (const TFilterSIM& row : FilterSIMTable()) CB_FilterSim->addItem(QString::fromUtf8(row.ListText));
  CheckBox_BlackWhite = new QCheckBox(QStringLiteral("Black&&White"), Panel_Common_Options);
  CheckBox_Colored = new QCheckBox(QStringLiteral("Colored"), Panel_Common_Options);
  for (QWidget* w : std::initializer_list<QWidget*>{CB_FilterBlendMode, CB_Sepia, CB_FilterSim, CheckBox_BlackWhite,
                                                     CheckBox_Colored}) {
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
  ComboBox_ConvFilters->addItem(QStringLiteral("Custom"));
  ComboBox_ConvFilters->setCurrentIndex(-1);
  cv->addWidget(ComboBox_ConvFilters, 0, 2, 1, 3);
  const TFilterSettings designed;
  for (int i = 0; i < 25; ++i) {
    auto* e = new QSpinBox(GroupBox_Convolution);
    e->setObjectName(QStringLiteral("EditF%1").arg(i + 1));
    e->setRange(-100, 100);
    e->setValue(designed.Kernel[size_t(i)]);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    e->setFixedWidth(44);
    EditF[size_t(i)] = e;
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
  cl->addWidget(Groupbox_Color);

  // Named presets of the current filter.
  auto* presets = new QGroupBox(QStringLiteral("Presets"), commands);
  auto* pr = new QHBoxLayout(presets);
  ComboBox_Presets = new QComboBox(presets);
  Btn_PresetSave = new QPushButton(QStringLiteral("Save.."), presets);
  Btn_PresetDelete = new QPushButton(QStringLiteral("Delete"), presets);
  pr->addWidget(ComboBox_Presets, 1);
  pr->addWidget(Btn_PresetSave);
  pr->addWidget(Btn_PresetDelete);
  cl->addWidget(presets);
  cl->addStretch(1);

  // Catalogue.
  auto* listColumn = new QVBoxLayout();
  listColumn->addWidget(Caption(QStringLiteral("Filters"), this));
  TreeView1 = new QTreeWidget(this);
  TreeView1->setHeaderHidden(true);
  TreeView1->setFixedWidth(200);
  listColumn->addWidget(TreeView1, 1);
  body->addLayout(listColumn);

  // Ok and Cancel.
  auto* confirm = new QHBoxLayout();
  BitBtn2 = new QPushButton(QStringLiteral("Ok"), this);
  BitBtn2->setEnabled(false);
  BitBtn1 = new QPushButton(QStringLiteral("Cancel"), this);
  confirm->addStretch(1);
  confirm->addWidget(BitBtn2);
  confirm->addWidget(BitBtn1);
  confirm->addStretch(1);
  root->addLayout(confirm);
}

void TFormFilters::WireControls() {
  auto refreshNow = [this] {
    if (!FBusy) RequestPreviewRefresh(true);
  };
  for (int i = 0; i < 5; ++i) {
    QSlider* s = Slider[size_t(i)];
    connect(s, &QSlider::valueChanged, this, [this, s] {
      if (FFilterId >= 3016 && FFilterId <= 3018) KeepThresholdOrder();
      UpdateValueLabels();
      if (FBusy) return;
      RequestPreviewRefresh(!s->isSliderDown());
    });
    connect(s, &QSlider::sliderReleased, this, [this] {
      if (!FBusy) RequestPreviewRefresh(true);
    });
  }
  connect(Slider_USM_Equalize, &QSlider::valueChanged, this, refreshNow);
  connect(FSpinEdit_USM_Radius, &QDoubleSpinBox::valueChanged, this, [this, refreshNow] {
    if (!FBusy) ComboBox_USM_Details->setCurrentIndex(0);
    refreshNow();
  });
  connect(FSpinEdit_USM_Amount, &QDoubleSpinBox::valueChanged, this, refreshNow);
  connect(ComboBox_USM_Details, &QComboBox::activated, this, [this] { ComboBox_USM_DetailsClick(); });
  for (QComboBox* c : {CB_FilterBlendMode, CB_Sepia, CB_ColorBlendMode, CB_PreserveLum, ComboBox_Channels,
                       ComboBox_Bilateral_FilterType, ComboBox_Watercolor, ComboBox2})
    connect(c, &QComboBox::currentIndexChanged, this, refreshNow);
  connect(Edit1, &QSpinBox::valueChanged, this, refreshNow);
  connect(CB_FilterSim, &QComboBox::currentIndexChanged, this, [this](int i) {
    SelectFilterSim(i);
    if (!FBusy) RequestPreviewRefresh(true);
  });
  for (QCheckBox* c : {CheckBox_BlackWhite, CheckBox_ExcludeColor})
    connect(c, &QCheckBox::toggled, this, refreshNow);
  connect(CheckBox_Colored, &QCheckBox::toggled, this, [this, refreshNow] {
    Panel_randomize->setVisible(FFilterId == 7004 && CheckBox_Colored->isChecked());
    refreshNow();
  });
  connect(button_Randomize, &QPushButton::clicked, this, [this, refreshNow] {
    FTilesColors = G_Pixlib->RandomMultiGradient().Colors;
    refreshNow();
  });
  for (TRadioGroup* g : {rgFrameLightPosition, rgButtonizeLightPosition, rgNoise, rgRipple})
    connect(g, &TRadioGroup::Changed, this, refreshNow);
  connect(Shape_Color, &TColorBox::Changed, this, [this, refreshNow] {
    if (FFilterId == 4013 && CB_FilterSim->currentIndex() != 0 && !FBusy) {
      // A colour of the user's own makes the simulation "Custom" again.
      const bool busy = std::exchange(FBusy, true);
      CB_FilterSim->setCurrentIndex(0);
      memoFilterSim->hide();
      FBusy = busy;
    }
    refreshNow();
  });
  connect(Shape_SelectivityColor, &TColorBox::Changed, this, [this, refreshNow] {
    const QSignalBlocker block(ComboBox4);
    ComboBox4->setCurrentIndex(7);
    refreshNow();
  });
  connect(ComboBox4, &QComboBox::currentIndexChanged, this, [this] { ComboBox4Change(); });
  connect(Slider_ColorMask, &QSlider::valueChanged, this, [this](int v) {
    Label19->setText(QStringLiteral("%1 %").arg(v));
    Slider_ColorMask->setToolTip(QString::number(v));
    if (!FBusy) RequestPreviewRefresh(!Slider_ColorMask->isSliderDown());
  });
  connect(Slider_ColorMask, &QSlider::sliderReleased, this, [this] { RequestPreviewRefresh(true); });
  for (int i = 0; i < 25; ++i) {
    connect(EditF[size_t(i)], &QSpinBox::valueChanged, this, [this] {
      if (FBusy) return;
      {
        const QSignalBlocker block(ComboBox_ConvFilters);
        ComboBox_ConvFilters->setCurrentIndex(ConvolutionPresetCount);
      }
      RequestPreviewRefresh(true);
    });
  }
  connect(ComboBox_ConvFilters, &QComboBox::activated, this, [this](int i) {
    LoadConvolutionPreset(i);
    RequestPreviewRefresh(true);
  });
  connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
  for (QSpinBox* e : UpDownTwist)
    connect(e, &QSpinBox::valueChanged, this, [this] {
      if (!FBusy) RequestPreviewRefresh(false);
    });
  connect(Btn_ColorTwist_Reset, &QPushButton::clicked, this, [this] { Btn_ColorTwist_ResetClick(); });
  connect(Btn_ColorTwist_Save, &QPushButton::clicked, this, [this] { Btn_ColorTwist_SaveClick(); });
  connect(Btn_ColorTwist_Load, &QPushButton::clicked, this, [this] { Btn_ColorTwist_LoadClick(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  connect(Btn_ViewOriginal, &QPushButton::pressed, this, [this] { RenderPreview(1000, true, false); });
  connect(Btn_ViewOriginal, &QPushButton::released, this, [this] { RefreshPreview(); });
  connect(btnApply, &QPushButton::clicked, this, [this] { ApplyChanges(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(button_picker, &QToolButton::toggled, this, [this] { StartColorPick(button_picker); });
  connect(button_pickerSelectivity, &QToolButton::toggled, this,
          [this] { StartColorPick(button_pickerSelectivity); });
  connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
  connect(ComboBox_Presets, &QComboBox::activated, this, [this](int i) {
    if (i > 0) LoadPreset(ComboBox_Presets->itemText(i));
  });
  connect(Btn_PresetSave, &QPushButton::clicked, this, [this] { SavePresetClick(); });
  connect(Btn_PresetDelete, &QPushButton::clicked, this, [this] { DeletePresetClick(); });
}

void TFormFilters::BuildFilterTree() {
  TreeView1->clear();
  for (const TFilterCategory& c : FilterCatalogue()) {
    auto* category = new QTreeWidgetItem(TreeView1, QStringList(QString::fromUtf8(c.Name)));
    category->setData(0, Qt::UserRole, -1);
    for (const TFilterCatalogueEntry& e : c.Filters) {
      auto* node = new QTreeWidgetItem(category, QStringList(QString::fromUtf8(e.Name)));
      node->setData(0, Qt::UserRole, e.Id);
      // Filters whose operation the library does not offer yet are listed, but cannot be chosen.
      if (!FilterAvailable(e.Id)) node->setFlags(node->flags() & ~Qt::ItemIsEnabled);
    }
  }
  TreeView1->expandAll();
}

// ---- choosing a filter ----

void TFormFilters::ShowFilter(int32_t FilterId) {
  const bool wasVisible = isVisible();
  if (!wasVisible) {
    ApplyCount = 0;
    BitBtn2->setEnabled(false);
    ResultStream.Clear();
    PreparePreview();
  }
  LoadViewSettings();
  show();
  raise();
  SelectFilter(FilterId);
  FFirstShow = true;
  RefreshPreview();
}

void TFormFilters::LoadViewSettings() {
  const bool busy = std::exchange(FBusy, true);
  const bool fit = RegReadInteger(QLatin1String(SettingsSection), QStringLiteral("zoomed"),
                                  SpeedButton2->isChecked() ? 1 : 0) != 0;
  (fit ? SpeedButton2 : SpeedButton1)->setChecked(true);
  Shape_Color->SetColor(G_PaintColor, false);
  FBusy = busy;
}

void TFormFilters::SelectFilter(int32_t FilterId) {
  if (FBusy || FilterId < 0) return;
  Timer_RefreshPreview->stop();
  FBusy = true;
  try {
    FFilterId = std::max(0, FilterId);
    QTreeWidgetItem* found = nullptr;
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
    SetupFilterControls(FFilterId);
    SetSliderRanges(FFilterId);
    UpdateSliderPanel();
    UpdateCommonOptions();
    UpdateColorGroup();
    UpdateExtraOptions();
    if (FFilterId == 6002) LoadConvolutionPreset(ComboBox_ConvFilters->currentIndex());
    if (FFilterId >= 3016 && FFilterId <= 3018) KeepThresholdOrder();
    RefreshPresetList();
  } catch (...) {
    FBusy = false;
    throw;
  }
  FBusy = false;
}

void TFormFilters::SetupFilterControls(int32_t FilterId) {
  const TFilterLayout& layout = FilterLayout(FilterId);
  for (int i = 0; i < 5; ++i) {
    const char* caption = layout.Captions[size_t(i)];
    Label[size_t(i)]->setText(caption ? QString::fromUtf8(caption) : QString());
    Panel_Slider[size_t(i)]->setVisible(caption != nullptr);
  }
  Panel_USM->setVisible(layout.UnsharpRow);
}

void TFormFilters::SetSliderRange(QSlider* S, int32_t Min, int32_t Max) {
  // A minimum above the maximum (or a maximum below the minimum) is refused.
  if (Min <= S->maximum()) S->setMinimum(Min);
  if (Max >= S->minimum()) S->setMaximum(Max);
}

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
    if (!r.Set) continue;
    QSlider* s = Slider[size_t(i)];
    const int32_t oldMin = s->minimum(), oldMax = s->maximum();
    if (i < 3) s->setEnabled(false);
    SetSliderRange(s, ResolveFilterRangeBound(r.Min, context), ResolveFilterRangeBound(r.Max, context));
    if (i < 3) s->setEnabled(true);
    const bool changed = s->minimum() != oldMin || s->maximum() != oldMax;
    if (FilterId != 4001 && i < 3 && changed) s->setValue(std::max(0, s->minimum()));
  }
  if (FilterId == 4001) {
    Slider[0]->setValue(0);
    Slider[1]->setValue(50);
    Slider[2]->setValue(0);
  }
}

void TFormFilters::UpdateValueLabels() {
  for (int i = 0; i < 5; ++i) {
    LabelB[size_t(i)]->setText(QString::number(Slider[size_t(i)]->value()));
    Slider[size_t(i)]->setToolTip(QString::number(Slider[size_t(i)]->value()));
  }
}

void TFormFilters::UpdateSliderPanel() {
  UpdateValueLabels();
  bool any = Panel_USM->isVisibleTo(Panel_sliders);
  for (QWidget* row : Panel_Slider) any = any || row->isVisibleTo(Panel_sliders);
  Panel_sliders->setVisible(any);
}

void TFormFilters::UpdateCommonOptions() {
  const int32_t id = FFilterId;
  const bool shown = id == 4001 || id == 4013 || id == 4015 || id == 6001 || id == 7004 || id == 13010;
  for (QWidget* w : std::initializer_list<QWidget*>{CB_FilterBlendMode, CB_Sepia, CB_FilterSim, CheckBox_BlackWhite,
                                                     CheckBox_Colored})
    w->hide();
  CheckBox_Colored->setText(QStringLiteral("Colored"));
  Panel_Common_Options->setVisible(shown);
  if (!shown) return;
  CB_FilterBlendMode->setVisible(id == 4001 || id == 6001 || id == 13010);
  CB_FilterSim->setVisible(id == 4013);
  CheckBox_BlackWhite->setVisible(id == 4013);
  CB_Sepia->setVisible(id == 4015);
  if (id == 7004) {
    CheckBox_Colored->setText(QStringLiteral("Warhol FX"));
    CheckBox_Colored->show();
  }
}

void TFormFilters::UpdateColorGroup() {
  const int32_t id = FFilterId;
  const bool shown = (id >= 4002 && id <= 4010) || id == 4012 || id == 4013 || id == 4016 || id == 6006 ||
                     id == 7001 || id == 7002 || id == 7003 || id == 11004;
  Groupbox_Color->setVisible(shown);
  if (!shown) return;
  Panel_Color_Options->setVisible(id != 4013 && id != 7001 && id != 11004);
  Panel_Color_Blend->setVisible(id == 4012 || id == 4016 || id == 7002 || id == 7003);
  Panel_Color_Preserve->setVisible(id == 4016);
}

void TFormFilters::UpdateExtraOptions() {
  const int32_t id = FFilterId;
  {
    const QSignalBlocker block(ComboBox_Channels);
    ComboBox_Channels->setCurrentIndex(0);
  }
  Panel_randomize->setVisible(id == 7004 && CheckBox_Colored->isChecked());
  GroupBox_Convolution->setVisible(id == 6002);
  rgNoise->setVisible(id == 11002);
  rgButtonizeLightPosition->setVisible(id == 7001);
  rgRipple->setVisible(id == 13007);
  GroupBox_TwistingMatrix->setVisible(id == 4011);
  rgFrameLightPosition->setVisible(id == 7003);
  Panel_Watercolor->setVisible(id == 2018);
  GroupBox_BilateralFilterType->setVisible(id == 10008 || id == 10009);
  memoFilterSim->setVisible(id == 4013 && CB_FilterSim->currentIndex() > 0);
  GroupBox_Channels->show();
}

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
  if (id < 0) return;
  SelectFilter(id);
  RefreshPreview();
}

void TFormFilters::ComboBox4Change() {
  const int32_t choice = ComboBox4->currentIndex();
  Panel_ColorMaskCtrls->setVisible(choice > 0);
  if (choice >= 1 && choice <= 6)
    Shape_SelectivityColor->SetColor(ColorMaskChoiceColor(choice, Shape_SelectivityColor->Color()), false);
  if (!FBusy) RequestPreviewRefresh(true);
}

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
  const bool busy = std::exchange(FBusy, true);
  FSpinEdit_USM_Radius->setValue(Round(radius * 100) / 100.0);
  FBusy = busy;
  RequestPreviewRefresh(true);
}

// ---- settings of the controls ----

TFilterSettings TFormFilters::CurrentSettings() const {
  TFilterSettings s;
  for (int i = 0; i < 5; ++i) s.S[size_t(i)] = Slider[size_t(i)]->value();
  s.Color = Shape_Color->Color();
  s.FilterBlendMode = CB_FilterBlendMode->currentIndex();
  s.ColorBlendMode = CB_ColorBlendMode->currentIndex();
  s.PreserveLum = CB_PreserveLum->currentIndex();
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

void TFormFilters::SetSettings(const TFilterSettings& s) {
  const bool busy = std::exchange(FBusy, true);
  for (int i = 0; i < 5; ++i) Slider[size_t(i)]->setValue(s.S[size_t(i)]);
  Shape_Color->SetColor(s.Color, false);
  CB_FilterBlendMode->setCurrentIndex(s.FilterBlendMode);
  CB_ColorBlendMode->setCurrentIndex(s.ColorBlendMode);
  CB_PreserveLum->setCurrentIndex(s.PreserveLum);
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

TLimitSettings TFormFilters::CurrentLimits() const {
  TLimitSettings l;
  l.ColorMask = ComboBox4->currentIndex();
  l.SelectivityColor = Shape_SelectivityColor->Color();
  l.Selectivity = Slider_ColorMask->value();
  l.ExcludeColor = CheckBox_ExcludeColor->isChecked();
  l.Method = ComboBox2->currentIndex();
  l.Percent = Edit1->value();
  l.Channels = ComboBox_Channels->currentIndex();
  return l;
}

// ---- the frame ----

void TFormFilters::PreparePreview() {
  ClearDecoded();
  FHasLayer = G_CurrentProject && G_CurrentProject->CurrentImgLayerIndex >= 1;
  Editor_BuildLayerPreviewStreams(PreviewBoxWidth, PreviewBoxHeight, false, SourceStream, AlphaStream, PreviewStream,
                                  PreviewAlphaStream, FFullSize, FPreviewSize);
  bool selected = false;
  Frame_TargetRect(TargetRect, selected);
  FScrollX = FScrollY = 0;
  const int32_t index = FHasLayer ? G_CurrentProject->CurrentImgLayerIndex : 0;
  FSavedScrollX = std::max(0, Layers_ImageToLayerX((TargetRect.Left + TargetRect.Right) / 2 - PreviewBoxWidth / 2, index));
  FSavedScrollY = std::max(0, Layers_ImageToLayerY((TargetRect.Top + TargetRect.Bottom) / 2 - PreviewBoxHeight / 2, index));
  PreviewZoom = SpeedButton2->isChecked() && FFullSize.cx > 0 ? float(FPreviewSize.cx) / float(FFullSize.cx) : 1.0f;
}

void TFormFilters::ClearDecoded() {
  FSourceFull.reset();
  FSourcePreview.reset();
  FAlphaFull.reset();
  FAlphaPreview.reset();
}

TBitmap& TFormFilters::GetSourceBitmap(bool ForApply) {
  const bool full = ForApply || !SpeedButton2->isChecked();
  std::unique_ptr<TBitmap>& b = full ? FSourceFull : FSourcePreview;
  if (!b) {
    b = std::make_unique<TBitmap>();
    TMemoryStream& s = full ? SourceStream : PreviewStream;
    s.Seek(0, soBeginning);
    ImgIO_BitmapFromStream(*b, s);
    s.Seek(0, soBeginning);
    b->SetPixelFormat(pf24bit);
  }
  return *b;
}

void TFormFilters::RunFilter(int32_t FilterId, TBitmap& B, int32_t LayerTop, int32_t LayerLeft, float Zoom,
                             const TRect& Rect, const TBitmap& O) {
  TFilterContext context;
  context.Zoom = Zoom;
  context.LayerLeft = LayerLeft;
  context.LayerTop = LayerTop;
  context.WorkAreaSize = (G_WorkArea.WorkArea_Right - G_WorkArea.WorkArea_Left) +
                         (G_WorkArea.WorkArea_Bottom - G_WorkArea.WorkArea_Top);
  context.TilesColors = FTilesColors;
  const TLimitContext limits = Frame_LimitContext(Zoom, LayerLeft, LayerTop);
  const TRect& reference = limits.Reference;
  context.GradientFrame = TRect{std::max(0, reference.Left), std::max(0, reference.Top),
                                std::min(B.Width(), reference.Right), std::min(B.Height(), reference.Bottom)};
  RunFilterEffect(FilterId, CurrentSettings(), context, B, Rect);
  ApplyLimitingChain(CurrentLimits(), limits, B, O, Rect);
}

void TFormFilters::RenderPreview(int32_t FilterId, bool ShowOriginal, bool ForApply) {
  if (!G_CurrentProject || !G_Output) return;
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  const TKavro_Output_Img_Layer* layer = FHasLayer ? G_Output->ImgLayer(index) : nullptr;
  const int32_t layerLeft = layer ? layer->X : 0, layerTop = layer ? layer->Y : 0;
  const bool fit = SpeedButton2->isChecked();
  PreviewZoom = fit && FFullSize.cx > 0 ? float(FPreviewSize.cx) / float(FFullSize.cx) : 1.0f;
  if (fit) FScrollX = FScrollY = 0;
  const float zoom = ForApply ? 1.0f : PreviewZoom;
  TBitmap& B = GetSourceBitmap(ForApply);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct TCursorRestore {
    ~TCursorRestore() { QApplication::restoreOverrideCursor(); }
  } restore;

  const TRect rect = Frame_RenderRect(TargetRect, layerLeft, layerTop, FFullSize, zoom, !ForApply,
                                     TPoint{FScrollX, FScrollY}, TSize{PreviewBoxWidth, PreviewBoxHeight}, B);
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  TBitmap untouched(rect.Width(), rect.Height(), pf24bit);
  G_Pixlib->CopyRectPixels(B, untouched, TRect{0, 0, rect.Width(), rect.Height()}, rect);

  if (!ShowOriginal) RunFilter(FilterId, B, layerTop, layerLeft, zoom, rect, untouched);
  if (ForApply) {
    ResultStream.Clear();
    ImgIO_BitmapToStream(B, ResultStream);
    ResultStream.Seek(0, soBeginning);
    ClearDecoded();
    return;
  }
  ShowBitmap(B, FHasLayer);
  G_Pixlib->CopyRectPixels(untouched, B, rect, TRect{0, 0, rect.Width(), rect.Height()});
}

// The processed bitmap on screen; a layer's transparent parts show a checkerboard. In actual
// size only the part the box shows is converted.
void TFormFilters::ShowBitmap(const TBitmap& Shown, bool WithAlpha) {
  const bool fit = SpeedButton2->isChecked();
  const int32_t x0 = fit ? 0 : FScrollX, y0 = fit ? 0 : FScrollY;
  const int32_t w = std::min(Shown.Width() - x0, fit ? Shown.Width() : PreviewBoxWidth);
  const int32_t h = std::min(Shown.Height() - y0, fit ? Shown.Height() : PreviewBoxHeight);
  if (w <= 0 || h <= 0) return;
  const TBitmap* alpha = nullptr;
  if (WithAlpha) {
    std::unique_ptr<TBitmap>& a = fit ? FAlphaPreview : FAlphaFull;
    TMemoryStream& s = fit ? PreviewAlphaStream : AlphaStream;
    if (!a && s.Size() > 0) {
      a = std::make_unique<TBitmap>();
      s.Seek(0, soBeginning);
      ImgIO_BitmapFromStream(*a, s);
      s.Seek(0, soBeginning);
    }
    if (a && a->Width() >= x0 + w && a->Height() >= y0 + h) alpha = a.get();
  }
  const QImage image = Frame_ScreenImage(Shown, alpha, x0, y0, w, h, PreviewBoxWidth / 20);
  Image1->setPixmap(QPixmap::fromImage(image));
  Image1->resize(w, h);
  Image1->move(std::max(0, (PreviewBoxWidth - w) / 2), std::max(0, (PreviewBoxHeight - h) / 2));
}

void TFormFilters::RefreshPreview() {
  QElapsedTimer clock;
  clock.start();
  if (FFirstShow) {
    FFirstShow = false;
    if (!SpeedButton2->isChecked()) {
      // The target's centre in the middle of the box.
      const int32_t index = FHasLayer ? G_CurrentProject->CurrentImgLayerIndex : 0;
      const int32_t cx = Layers_ImageToLayerX((TargetRect.Left + TargetRect.Right) / 2, index);
      const int32_t cy = Layers_ImageToLayerY((TargetRect.Top + TargetRect.Bottom) / 2, index);
      FScrollX = FScrollY = 0;
      ScrollPreview(-(cx - PreviewBoxWidth / 2), -(cy - PreviewBoxHeight / 2));
    }
  }
  if (!FBusy) RenderPreview(FFilterId, false, false);
  FLastDuration = std::max<int32_t>(50, int32_t(clock.elapsed()));
}

void RequestThrottledRefresh(QTimer* Timer, bool Final, const std::function<void()>& Refresh) {
  if (Final) {
    Timer->stop();
    Refresh();
    return;
  }
  if (Timer->isActive()) return;
  Refresh();
  Timer->start();
}

void TFormFilters::RequestPreviewRefresh(bool Final) {
  RequestThrottledRefresh(Timer_RefreshPreview, Final, [this] { RefreshPreview(); });
}

void TFormFilters::ScrollPreview(int32_t DX, int32_t DY) {
  const int32_t maxX = std::max(0, FFullSize.cx - PreviewBoxWidth);
  const int32_t maxY = std::max(0, FFullSize.cy - PreviewBoxHeight);
  DX = FScrollX - std::clamp(FScrollX - DX, 0, maxX);
  DY = FScrollY - std::clamp(FScrollY - DY, 0, maxY);
  FScrollX -= DX;
  FScrollY -= DY;
}

void TFormFilters::SpeedButton1Click() {
  FScrollX = FSavedScrollX;
  FScrollY = FSavedScrollY;
  ScrollPreview(0, 0);
  RefreshPreview();
}

void TFormFilters::SpeedButton2Click() {
  FSavedScrollX = FScrollX;
  FSavedScrollY = FScrollY;
  Image1->clear();
  RefreshPreview();
}

void TFormFilters::ApplyChanges() {
  ResultStream.Clear();
  RenderPreview(FFilterId, false, true);
  if (ResultStream.Size() == 0) {
    ShowMessage(QStringLiteral("Nothing to Apply; Please check that the layer you are editing does show inside the "
                               "Work Area / Selected Area"));
    return;
  }
  BitBtn2->setEnabled(true);
  TBitmap result;
  ResultStream.Seek(0, soBeginning);
  ImgIO_BitmapFromStream(result, ResultStream);
  ResultStream.Seek(0, soBeginning);
  SourceStream.Clear();
  ImgIO_BitmapToStream(result, SourceStream);
  SourceStream.Seek(0, soBeginning);
  ImgProc_FitPreview(result, PreviewBoxWidth - 5, PreviewBoxHeight - 5);
  PreviewStream.Clear();
  ImgIO_BitmapToStream(result, PreviewStream);
  PreviewStream.Seek(0, soBeginning);
  ClearDecoded();
  ++ApplyCount;
  RefreshPreview();
}

void TFormFilters::BitBtn2Click() {
  if (ResultStream.Size() == 0 || !G_CurrentProject) return;
  Frame_StoreResult(ResultStream);
  DialogApplied();
  FClosingByOk = true;
  close();
  FClosingByOk = false;
}

void TFormFilters::BitBtn1Click() { close(); }

void TFormFilters::reject() { close(); }

bool TFormFilters::FormCloseQuery() {
  if (FClosingByOk || ApplyCount <= 0) return true;
  return MessageDlg(QStringLiteral("You have some changes pending: Are you sure you want to exit without applying?"),
                    mtConfirmation, mbYesNo, 0) == mrYes;
}

void TFormFilters::closeEvent(QCloseEvent* Event) {
  if (!FormCloseQuery()) {
    Event->ignore();
    return;
  }
  Timer_RefreshPreview->stop();
  if (FormColorZoom) FormColorZoom->close();
  RegWriteInteger(QLatin1String(SettingsSection), QStringLiteral("zoomed"), SpeedButton2->isChecked() ? 1 : 0);
  ApplyCount = 0;
  ClearDecoded();
  SourceStream.Clear();
  PreviewStream.Clear();
  AlphaStream.Clear();
  PreviewAlphaStream.Clear();
  // The plain close: QDialog's own would reject() again, which closes here.
  Event->accept();
}

// ---- colour picking and dragging over the preview ----

void TFormFilters::StartColorPick(QToolButton* Sender) {
  Timer_RefreshPreview->stop();
  FPicking = button_picker->isChecked() || button_pickerSelectivity->isChecked();
  if (Sender->isChecked()) {
    QToolButton* other = Sender == button_picker ? button_pickerSelectivity : button_picker;
    const QSignalBlocker block(other);
    other->setChecked(false);
    Image1->setCursor(Qt::CrossCursor);
    RenderPreview(1000, true, false);
  } else if (!FPicking) {
    Image1->unsetCursor();
  }
}

bool TFormFilters::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != Image1) return TEditDialog::eventFilter(Watched, Event);
  switch (Event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(Event);
      if (!SpeedButton2->isChecked() && !FPicking) {
        FDragging = true;
        FDragStart = e->position().toPoint();
      }
      return false;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(Event);
      const QPoint p = e->position().toPoint();
      if (FPicking) {
        if (!FormColorZoom) FormColorZoom = new TFormColorZoom(nullptr);
        FormColorZoom->ShowAtPoint(Image1, p.x(), p.y(), true, true, QString(), false);
      } else if (FormColorZoom) {
        FormColorZoom->close();
      }
      if (FDragging) {
        const QPoint d = p - FDragStart;
        FDragStart = p;
        ScrollPreview(d.x(), d.y());
        RenderPreview(FFilterId, false, false);
      }
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(Event);
      FDragging = false;
      if (FPicking) {
        const QImage shown = Image1->pixmap().toImage();
        const QPoint p = e->position().toPoint();
        if (shown.valid(p)) {
          const QRgb c = shown.pixel(p);
          const TColor color = RGB(Byte(qRed(c)), Byte(qGreen(c)), Byte(qBlue(c)));
          if (button_picker->isChecked()) Shape_Color->SetColor(color, false);
          if (button_pickerSelectivity->isChecked()) {
            Shape_SelectivityColor->SetColor(color, false);
            const QSignalBlocker block(ComboBox4);
            ComboBox4->setCurrentIndex(7);
            Panel_ColorMaskCtrls->show();
          }
        }
        FPicking = false;
        for (QToolButton* b : {button_picker, button_pickerSelectivity}) {
          const QSignalBlocker block(b);
          b->setChecked(false);
        }
        Image1->unsetCursor();
        if (FormColorZoom) FormColorZoom->close();
      }
      RequestPreviewRefresh(true);
      return false;
    }
    default: return false;
  }
}

// ---- convolution, colour twisting and simulation ----

void TFormFilters::LoadConvolutionPreset(int32_t Index) {
  if (Index >= ConvolutionPresetCount) return;
  const TConvolutionPreset& p = ConvolutionPresets()[size_t(std::max(0, Index))];
  const bool busy = std::exchange(FBusy, true);
  for (int i = 0; i < 25; ++i) EditF[size_t(i)]->setValue(p.Kernel[size_t(i)]);
  Slider[0]->setValue(p.Divisor);
  FBusy = busy;
}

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

void TFormFilters::Btn_ColorTwist_ResetClick() {
  const bool busy = std::exchange(FBusy, true);
  for (int i = 0; i < 9; ++i) UpDownTwist[size_t(i)]->setValue(i % 4 == 0 ? 255 : 0);
  FBusy = busy;
  RequestPreviewRefresh(true);
}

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

void TFormFilters::SelectFilterSim(int32_t Index) {
  if (Index <= 0 || Index > FilterSIMCount) {
    memoFilterSim->hide();
    return;
  }
  const TFilterSIM& row = FilterSIMTable()[size_t(Index - 1)];
  Shape_Color->SetColor(RGB(row.R, row.G, row.B), false);
  memoFilterSim->setPlainText(QString::fromUtf8(row.Name) + QStringLiteral(": \n") + QString::fromUtf8(row.Alias));
  memoFilterSim->setVisible(FFilterId == 4013);
}

// ---- named presets ----

void TFormFilters::RefreshPresetList() {
  const QSignalBlocker block(ComboBox_Presets);
  ComboBox_Presets->clear();
  ComboBox_Presets->addItem(QString());
  if (FFilterId >= 0) ComboBox_Presets->addItems(FilterPresets_Names(FFilterId));
  const bool any = FFilterId >= 0;
  Btn_PresetSave->setEnabled(any);
  Btn_PresetDelete->setEnabled(ComboBox_Presets->count() > 1);
}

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
  ComboBox_Presets->setCurrentText(name);
}

void TFormFilters::LoadPreset(const QString& Name) {
  TFilterSettings s = CurrentSettings();
  if (!FilterPresets_Load(FFilterId, Name, s)) return;
  SetSettings(s);
  if (FFilterId == 4013) SelectFilterSim(s.FilterSim);
  RequestPreviewRefresh(true);
}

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

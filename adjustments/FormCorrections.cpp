/*
 * Runs one colour or exposure correction at a time, chosen from a list, with a live preview and
 * histograms. The chosen row's code picks an entry of Setups, which decides the visible controls
 * and the slider ranges. CurrentValues copies the controls, CorrectionRun describes the place and
 * kind of the run, and the engine does the pixel work for the preview, the small histogram copy
 * and Apply. While code sets controls itself, FBusy is raised so that their signals start no
 * refresh. Store and the engine's caches outlive a run and are cleared when the correction
 * changes.
 */
#include "adjustments/FormCorrections.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtGui/QCloseEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSizePolicy>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <functional>

#include "KG_Comps/PictureComboBox.h"
#include "KG_Comps/RGBCurvesdiagrammer.h"
#include "KG_Lib/Mypix.h"
#include "adjustments/FormColorZoom.h"
#include "adjustments/FormFilters.h"
#include "base/RegistrySettings.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/SystemColors.h"
#include "platform/win/Dialogs.h"

namespace {

constexpr int32_t HistogramHeight = 100;
const char* const SettingsSection = "TFormCorrections";

int32_t Px(double v) { return int32_t(Round(v)); }

QStringList ListOf(std::initializer_list<const char*> Items) {
  QStringList l;
  for (const char* i : Items) l << QString::fromUtf8(i);
  return l;
}

// Checkable because the checked state is what ColorPicked reads to decide which colour box
// receives the picked colour.
QToolButton* PickerButton(QWidget* Parent) {
  auto* b = new QToolButton(Parent);
  b->setText(QStringLiteral("Pick"));
  b->setCheckable(true);
  b->setToolTip(QStringLiteral("Pick Color from Picture Preview"));
  return b;
}

// A row of a correction: caption, range and reset position of one slider (an empty caption hides
// the row).
struct TSliderRow {
  const char* Caption = nullptr;
  // A row with only a caption runs from -100 to 100 and resets to 0. ResetSliders reads Reset for
  // the first three rows only; the fourth slider goes to 5 or 0 by correction code.
  int32_t Min = -100, Max = 100, Reset = 0;
};
// The table below fills this struct by position, so the order of the fields is part of the data: a
// flag inserted in the middle would shift the later flags of the rows that give them. For example,
// "nullptr, false, true" after the rows means no option, not linked, and a channel list.
struct TCorrectionSetup {
  int32_t Code;
  TSliderRow Rows[4];
  const char* Option1 = nullptr;  // CheckBox_SlidersOption1's caption, or hidden
  // Shows CheckBox1, through which moving one of the first three sliders moves the other two.
  bool Linked = false;
  bool ChannelList = false;       // ComboBox_SlidersOption1
  // Shows the black, gray and white colour boxes with their pickers, and the row with Normalize
  // and Only Luminance.
  bool Points = false;
  bool Histogram = false;         // GroupBox_Histogram (and no auto stretch)
  // Shows the curve editor, and also makes CurrentValues work out the curve tables for the engine.
  bool Curves = false;
  // The toolbar that chooses which channel's curve is edited.
  bool ChannelBar = false;
  // The slider between RGB and Lum, passed to the engine as LumAmount.
  bool LumRow = false;
  bool ColorSpace = false;        // RadioGroup4
  bool Zones = false;             // RadioGroup1
  // The source and destination colour boxes, their pickers and the two copy buttons.
  bool ReplaceColors = false;
  bool Calibrate = false;
};

// Slider4 keeps its range unless a row gives one.
constexpr TSliderRow Zone5{"- Zone Size +", 0, 100, 5};

// An empty {} row hides its slider, so crDynamizer shows only the fourth one. Entries are found by
// Code, except that SetupOf falls back on position 13, the crHeader entry: adding or removing an
// entry before it means changing that index too.
const TCorrectionSetup Setups[] = {
    {crDynamizer, {{}, {}, {}, {"- Zone Size +", 1, 100, 5}}, nullptr, false, false, false, false, true},
    {crLightZones, {{"- Light Zones +", 8, 24, 8}}, nullptr, false, false, false, false, true},
    {crPoints, {{"- Black Point +", 0, 100, 100}, {"- Gray Point +", 0, 100, 100}, {"- White Point +", 0, 100, 100}},
     nullptr, false, false, true},
    {crDecontrast, {{"- Amount +", 0, 255, 0}}, "Only Midtones"},
    {crDynamicRange,
     {{"- Dynamic Range Recovery +", 0, 255}, {"- Brightness +", -255, 255}, {"- Contrast +", 0, 100}, Zone5}},
    {crSmartFlash,
     {{"- Base Flash +", 0, 255}, {"- Extra Flash +", 0, 255}, {"- Reduce Highlights +", 0, 255}, Zone5}},
    {crMidtones, {{"- Midtones Compression", 0, 255}, {}, {}, Zone5}},
    {crFillLight, {{"- Fill Light +", 0, 255}, {"- Back Light +", 0, 255}, {"- Contrast +", -100, 100}, Zone5}},
    {crFineTuning,
     {{"- Gamma Correction +", -100, 100}, {"- Shadows Level +", 0, 255}, {"- Highlights Level +", 0, 255}},
     nullptr, false, true},
    {crGammaLevels,
     {{"- Gamma Correction +", -100, 100, 0}, {"- Min. value  +", 0, 255, 0}, {"- Max. value +", 0, 255, 255}},
     nullptr, false, false, false, true},
    {crShadowsMidHigh, {{"- Shadows +"}, {"- Midlights +"}, {"- Highlights +"}}},
    {crBrightnessContrast,
     {{"- Brightness +", -255, 255},
      {"- Levels Contrast +", -255, 255},
      {"- Dynamic Contrast +", -255, 255},
      {"- Contrast Softness +", 0, 100, 0}}},
    {crCurves, {}, nullptr, false, false, false, false, true, true, true},
    {crHeader, {}},
    {crChannels, {{"- Red Channel +", -128, 128}, {"- Green Channel +", -128, 128}, {"- Blue Channel +", -128, 128}},
     "Preserve Luminance"},
    {crBalanceRGB, {{"- Red +", -128, 128}, {"- Green +", -128, 128}, {"- Blue +", -128, 128}}, nullptr, false, false,
     false, false, false, false, false, false, true},
    {crBalanceCMY, {{"- Cyan +", -128, 128}, {"- Magenta +", -128, 128}, {"- Yellow +", -128, 128}}, nullptr, false,
     false, false, false, false, false, false, false, true},
    {crSaturationRGB,
     {{"- Red saturation +", -100, 255}, {"- Green saturation +", -100, 255}, {"- Blue saturation +", -100, 255}},
     "Vivacity", true},
    {crSaturationLab, {{"- A Saturation +"}, {"- B Saturation +"}}, "Vivacity", true},
    {crHueSaturation, {{"-   Hue   +", -180, 180}, {"- Luminosity +"}, {"- Saturation +"}}, nullptr, false, false, false,
     false, false, false, false, true},
    {crTemperature, {{"Cooler    <- Temperature ->    Warmer"}, {"Purple    <- Tint ->    Green", -50, 50}}},
    {crMultipliers,
     {{"- Red Multiplier +", 0, 150, 100}, {"- Green Multiplier +", 0, 150, 100}, {"- Blue Multiplier +", 0, 150, 100}},
     "Preserve Luminance"},
    {crCalibrate, {}, nullptr, false, false, false, false, false, false, false, false, false, true, true},
    {crReplaceColor, {{"- Tolerance +", 0, 100}}, nullptr, false, false, false, false, false, false, false, false,
     false, true},
    {crGrayscale, {{"- Red Weight +", 0, 100, 30}, {"- Green Weight +", 0, 100, 60}, {"- Blue Weight +", 0, 100, 10}}},
    {crInvert, {}},
    {crOptimizePalette, {{"- Number of Colors +", 4, 1000, 4}}},
};

// A code without an entry gets the header's setup, which shows no slider rows and no option
// groups.
const TCorrectionSetup& SetupOf(int32_t Code) {
  for (const TCorrectionSetup& s : Setups)
    if (s.Code == Code) return s;
  return Setups[13];  // the header
}

// The strip under the levels histogram: its marks follow its width.
class TLevelsMarks : public QWidget {
 public:
  using QWidget::QWidget;
  // Called after each resize, once the new width is in place. It may be empty, since the widget
  // exists before the dialog assigns it.
  std::function<void()> OnResized;

 protected:
  void resizeEvent(QResizeEvent* Event) override {
    QWidget::resizeEvent(Event);
    if (OnResized) OnResized();
  }
};

}  // namespace

// Each text ends in exactly three characters that SetupCorrectionControls cuts off for the title:
// " |4", "|22" or "|-1". A row with a one-digit number therefore needs the space before the bar.
// The position in this array ties a text to the code at the same position in RowCodes.
const std::array<const char*, 28> TFormCorrections::RowTexts = {
    "               <<  EXPOSURE  >>               |-1",
    "Brightness / Contrast |4",
    "Gamma & Levels |1",
    "Levels Fine-tuning |0",
    "Set White - Gray - Black Points|22",
    "Shadows - Midlights - Hilights |2",
    "Decontrast|21",
    "Dynamic Range Recovery|18",
    "Smart Flash/ Reduce Highlights|17",
    "Fill Light/ Back Light /Contrast|15",
    "Midtones Compression|20",
    "Curves |5",
    "Curves Dynamizer|23",
    "Curves with Light Zones|24",
    "               << COLOR >>               |-1",
    "White Balance / Temperature|10",
    "White Balance / Multipliers|25",
    "Calibrate Color / Remove Cast|11",
    "Channels|19",
    "Color Balance - RGB |6",
    "Color Balance - CMY |7",
    "Hue / Saturation |9",
    "Saturation RGB |8",
    "Saturation LAB |28",
    "Replace Color|12",
    "Convert to Grayscale|13",
    "Invert Colors|14",
    "Optimize Palette|26",
};

// The correction code of each row of RowTexts: row 1, "Brightness / Contrast", is code 11. Code 14
// stands at rows 0 and 14, the two headings, and a search by code finds row 0.
const std::array<int32_t, 28> TFormCorrections::RowCodes = {14, 11, 9,  8,  2,  10, 3,  4,  5,  7,  6,  13, 0,  1,
                                                            14, 22, 23, 24, 15, 16, 17, 20, 18, 19, 25, 26, 27, 28};

// The order matters: the controls are built and given their start values before they are wired, so
// building starts no refresh, and the engine receives the curve and histogram widgets only after
// they exist.
TFormCorrections::TFormCorrections(QWidget* Parent) : TAdjustmentDialog(SettingsSection, Parent) {
  setObjectName(QStringLiteral("FormCorrections"));
  setWindowTitle(QStringLiteral("Regulations"));
  FFirstShowsOriginal = true;
  FRenderBusyCursor = false;
  BuildControls();
  WireControls();
  Engine.Curves = RGBCurves1;
  Engine.HistogramBox = HistogramBox1;
  Engine.OnLevelsShown = [this](int32_t Black, int32_t White) { ShowLevelsMarks(Black, White); };
  HookColorBoxes();
}

TFormCorrections::~TFormCorrections() = default;

// Builds the controls of all the corrections once, stacked in one column. SetupCorrectionControls
// later only shows, hides and relabels them, so the members created here stay valid when the
// correction changes.
void TFormCorrections::BuildControls() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(4, 4, 4, 4);
  auto* body = new QHBoxLayout();
  root->addLayout(body, 1);

  // Preview column.
  auto* title = new QWidget(this);
  auto* titleBar = new QHBoxLayout(title);
  titleBar->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QLabel(title);
  Panel1->setAlignment(Qt::AlignCenter);
  Label15 = new QLabel(QStringLiteral("Applied: 0"), title);
  Label15->hide();
  titleBar->addWidget(Panel1, 1);
  titleBar->addWidget(Label15);
  QVBoxLayout* previewColumn = BuildPreviewColumn(title, Label7);
  previewColumn->addStretch(1);
  body->addLayout(previewColumn, 0);

  // Command column.
  auto* commandColumn = new QVBoxLayout();
  body->addLayout(commandColumn, 1);
  ComboBox1 = new TPictureComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  // The items' field and the text over it, both the desktop's (or the skin's).
  ComboBox1->BackgroundColour = clWindow;
  for (const char* t : RowTexts) ComboBox1->addItem(QString::fromUtf8(t));
  ComboBox1->setMaxVisibleItems(28);
  commandColumn->addWidget(ComboBox1);
  Panel_AllCommands_In = new QWidget(this);
  // As wide as its rows need in the window's font, and never narrower than the design's column.
  Panel_AllCommands_In->setMinimumWidth(320);
  Panel_AllCommands_In->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* cl = new QVBoxLayout(Panel_AllCommands_In);
  cl->setContentsMargins(0, 0, 0, 0);
  commandColumn->addWidget(Panel_AllCommands_In, 1);

  GroupBox_Sliders = new QGroupBox(Panel_AllCommands_In);
  auto* sl = new QVBoxLayout(GroupBox_Sliders);
  sl->setContentsMargins(4, 2, 4, 2);
  sl->setSpacing(2);
  for (size_t i = 0; i < 4; ++i) {
    const TSliderRowControls row = BuildSliderRow(GroupBox_Sliders);
    Panel_Slider[i] = row.Panel;
    CaptionLabel[i] = row.Caption;
    ValueLabel[i] = row.Value;
    Slider[i] = row.Slider;
    Slider[i]->setObjectName(QStringLiteral("Slider%1").arg(i + 1));
    // Start values only: a row with a caption brings its own range when its correction is set up.
    Slider[i]->setRange(i < 3 ? -100 : 1, 100);
    Slider[i]->setValue(i < 3 ? 0 : 5);
    sl->addWidget(Panel_Slider[i]);
  }
  Panel_SlidersOptions = new QWidget(GroupBox_Sliders);
  auto* ol = new QHBoxLayout(Panel_SlidersOptions);
  ol->setContentsMargins(0, 0, 0, 0);
  CheckBox_SlidersOption1 = new QCheckBox(Panel_SlidersOptions);
  CheckBox1 = new QCheckBox(QStringLiteral("Linked"), Panel_SlidersOptions);
  // Checked from the start, so the saturation corrections move their sliders together until the
  // user clears it.
  CheckBox1->setChecked(true);
  ComboBox_SlidersOption1 = new QComboBox(Panel_SlidersOptions);
  // The item's position is the index into Store.FineTuning, so the order of these four must stay
  // in step with it.
  ComboBox_SlidersOption1->addItems(ListOf({"Master", "Red", "Green", "Blue"}));
  ol->addWidget(CheckBox_SlidersOption1);
  ol->addWidget(CheckBox1);
  ol->addWidget(ComboBox_SlidersOption1);
  ol->addStretch(1);
  sl->addWidget(Panel_SlidersOptions);
  Panel_SlidersOptions_Lum = new QWidget(GroupBox_Sliders);
  auto* ll = new QHBoxLayout(Panel_SlidersOptions_Lum);
  ll->setContentsMargins(0, 0, 0, 0);
  Slider_Lum_Amount = new QSlider(Qt::Horizontal, Panel_SlidersOptions_Lum);
  Slider_Lum_Amount->setRange(0, 100);
  Slider_Lum_Amount->setValue(50);
  ll->addWidget(new QLabel(QStringLiteral("  RGB  << "), Panel_SlidersOptions_Lum));
  ll->addWidget(Slider_Lum_Amount, 1);
  ll->addWidget(new QLabel(QStringLiteral(">> Lum"), Panel_SlidersOptions_Lum));
  sl->addWidget(Panel_SlidersOptions_Lum);
  Panel_WhiteBlackPoints = new QWidget(GroupBox_Sliders);
  auto* pl = new QHBoxLayout(Panel_WhiteBlackPoints);
  pl->setContentsMargins(0, 0, 0, 0);
  shape_Black = new TColorBox(Panel_WhiteBlackPoints);
  shape_Gray = new TColorBox(Panel_WhiteBlackPoints);
  shape_White = new TColorBox(Panel_WhiteBlackPoints);
  button_picker_Black = PickerButton(Panel_WhiteBlackPoints);
  button_picker_Gray = PickerButton(Panel_WhiteBlackPoints);
  button_picker_White = PickerButton(Panel_WhiteBlackPoints);
  shape_Black->SetColor(RGB(0, 0, 0), false);
  shape_Gray->SetColor(RGB(128, 128, 128), false);
  shape_White->SetColor(RGB(255, 255, 255), false);
  for (auto [shape, picker] : {std::pair{shape_Black, button_picker_Black}, std::pair{shape_Gray, button_picker_Gray},
                               std::pair{shape_White, button_picker_White}}) {
    pl->addWidget(shape);
    pl->addWidget(picker);
  }
  pl->addStretch(1);
  sl->addWidget(Panel_WhiteBlackPoints);
  Panel_WhiteBlackOptions = new QWidget(GroupBox_Sliders);
  auto* wl = new QHBoxLayout(Panel_WhiteBlackOptions);
  wl->setContentsMargins(0, 0, 0, 0);
  Button_WB_Normalize = new QToolButton(Panel_WhiteBlackOptions);
  Button_WB_Normalize->setText(QStringLiteral("<Normalize>"));
  Button_WB_Normalize->setCheckable(true);
  // Normalize is on at first; its state goes to the engine as WBNormalize.
  Button_WB_Normalize->setChecked(true);
  CheckBox_WB_OnlyLum = new QCheckBox(QStringLiteral("Only Luminance"), Panel_WhiteBlackOptions);
  wl->addWidget(Button_WB_Normalize);
  wl->addWidget(CheckBox_WB_OnlyLum);
  wl->addStretch(1);
  sl->addWidget(Panel_WhiteBlackOptions);
  cl->addWidget(GroupBox_Sliders);

  GroupBox_AutoStretch = new QGroupBox(Panel_AllCommands_In);
  auto* al = new QHBoxLayout(GroupBox_AutoStretch);
  al->setContentsMargins(4, 2, 4, 2);
  CheckBox_AutoStretch = new QCheckBox(QStringLiteral("Auto Stretch"), GroupBox_AutoStretch);
  RadioGroup7 = new TRadioGroup(QString(), ListOf({"Stretch Lum.", "Stretch Colors"}), 1, GroupBox_AutoStretch);
  RadioGroup7->SetItemIndex(1);
  Slider_AutoStretch = new QSlider(Qt::Horizontal, GroupBox_AutoStretch);
  Slider_AutoStretch->setRange(0, 100);
  Slider_AutoStretch->setValue(100);
  al->addWidget(CheckBox_AutoStretch);
  al->addWidget(RadioGroup7);
  al->addWidget(Slider_AutoStretch, 1);
  // The stretch kind and amount are hidden to match the unchecked Auto Stretch box, whose toggled
  // handler shows them.
  RadioGroup7->hide();
  Slider_AutoStretch->hide();
  cl->addWidget(GroupBox_AutoStretch);

  GroupBox_Histogram = new QGroupBox(QStringLiteral("Histogram"), Panel_AllCommands_In);
  auto* hl = new QVBoxLayout(GroupBox_Histogram);
  hl->setContentsMargins(4, 2, 4, 2);
  HistogramBox1 = new TRGBCurves(GroupBox_Histogram);
  HistogramBox1->SetCurveMode(cmNoCurves);
  HistogramBox1->ShowHistogram = true;
  HistogramBox1->SetShowMedianLine(false);
  HistogramBox1->setFixedHeight(HistogramHeight);
  hl->addWidget(HistogramBox1);
  // The two labels are in no layout: PlaceLevelsMarks moves them by hand, because their positions
  // follow the black and white levels and the strip's width.
  auto* marks = new TLevelsMarks(GroupBox_Histogram);
  marks->setFixedHeight(16);
  marks->OnResized = [this] { PlaceLevelsMarks(); };
  Label_Min = new QLabel(QStringLiteral("^Min"), marks);
  Label_Max = new QLabel(QStringLiteral("Max^"), marks);
  hl->addWidget(marks);
  ComboBox_HistoLevels = new QComboBox(GroupBox_Histogram);
  // The position is the index into Store.Gammas, Store.Blacks and Store.Whites.
  ComboBox_HistoLevels->addItems(ListOf({"Master", "Red", "Green", "Blue"}));
  hl->addWidget(ComboBox_HistoLevels);
  cl->addWidget(GroupBox_Histogram);

  Panel_HistogramPreview = new QWidget(Panel_AllCommands_In);
  auto* hpl = new QVBoxLayout(Panel_HistogramPreview);
  hpl->setContentsMargins(0, 0, 0, 0);
  HistogramPreview = new TRGBCurves(Panel_HistogramPreview);
  HistogramPreview->SetCurveMode(cmNoCurves);
  HistogramPreview->ShowHistogram = true;
  HistogramPreview->SetShowMedianLine(false);
  HistogramPreview->SetHistogramscalemode(HSmLog);
  HistogramPreview->SetHistogramRGBMode(HmAll);
  HistogramPreview->setFixedHeight(HistogramHeight);
  hpl->addWidget(HistogramPreview);
  cl->addWidget(Panel_HistogramPreview);

  Panel_MultipleOptions = new QWidget(Panel_AllCommands_In);
  auto* mol = new QHBoxLayout(Panel_MultipleOptions);
  mol->setContentsMargins(0, 0, 0, 0);
  RadioGroup4 = new TRadioGroup(QStringLiteral("Color Space"), ListOf({"HLS", "HVS"}), 2, Panel_MultipleOptions);
  RadioGroup4->SetItemIndex(1);
  // The item index selects the entry of Store.Balance; the group starts on 3, "All".
  RadioGroup1 = new TRadioGroup(QString(), ListOf({"Shadows", "Midlights", "Highlights", "All"}), 2,
                                Panel_MultipleOptions);
  RadioGroup1->SetItemIndex(3);
  mol->addWidget(RadioGroup4);
  mol->addWidget(RadioGroup1);
  cl->addWidget(Panel_MultipleOptions);

  GroupBox_ReplaceColors = new QGroupBox(Panel_AllCommands_In);
  auto* rl = new QGridLayout(GroupBox_ReplaceColors);
  rl->setContentsMargins(4, 2, 4, 2);
  Shape_SourceColor = new TColorBox(GroupBox_ReplaceColors);
  Shape_SourceColor->setToolTip(QStringLiteral("Source Color"));
  Shape_DestColor = new TColorBox(GroupBox_ReplaceColors);
  Shape_DestColor->setToolTip(QStringLiteral("Destination Color"));
  Shape_SourceColor->SetColor(RGB(255, 255, 255), false);
  Shape_DestColor->SetColor(RGB(255, 255, 255), false);
  button_pickerSource = PickerButton(GroupBox_ReplaceColors);
  button_pickerTarget = PickerButton(GroupBox_ReplaceColors);
  BitBtn7 = new QPushButton(QStringLiteral("Copy >"), GroupBox_ReplaceColors);
  BitBtn3 = new QPushButton(QStringLiteral("To Gray >"), GroupBox_ReplaceColors);
  rl->addWidget(new QLabel(QStringLiteral("Source Color"), GroupBox_ReplaceColors), 0, 0, 1, 2);
  rl->addWidget(new QLabel(QStringLiteral("Destination Color"), GroupBox_ReplaceColors), 0, 3, 1, 2);
  rl->addWidget(Shape_SourceColor, 1, 0);
  rl->addWidget(button_pickerSource, 1, 1);
  rl->addWidget(BitBtn7, 1, 2);
  rl->addWidget(BitBtn3, 2, 2);
  rl->addWidget(Shape_DestColor, 1, 3);
  rl->addWidget(button_pickerTarget, 1, 4);
  cl->addWidget(GroupBox_ReplaceColors);
  RadioGroup_CalibrateOptions =
      new TRadioGroup(QString(), ListOf({"Global", "Target Range"}), 2, Panel_AllCommands_In);
  cl->addWidget(RadioGroup_CalibrateOptions);

  Panel_RgbCurves = new QWidget(Panel_AllCommands_In);
  auto* rcl = new QVBoxLayout(Panel_RgbCurves);
  rcl->setContentsMargins(0, 0, 0, 0);
  TBToolbar_RGBCurves_Mode = new QToolBar(Panel_RgbCurves);
  // An action group is exclusive by default, so checking one channel releases the other three.
  auto* channels = new QActionGroup(TBToolbar_RGBCurves_Mode);
  const char* const channelNames[4] = {"RGB", "Red", "Green", "Blue"};
  const char* const itemNames[4] = {"TBItem_RGBCurves_Lum", "TBItem_RGBCurves_Red", "TBItem_RGBCurves_Green",
                                    "TBItem_RGBCurves_Blue"};
  // The index is also the channel number given to SetActiveChannel: 0 for RGB, then 1 red, 2 green
  // and 3 blue.
  for (size_t i = 0; i < 4; ++i) {
    TBItem_RGBCurves[i] = TBToolbar_RGBCurves_Mode->addAction(QLatin1String(channelNames[i]));
    TBItem_RGBCurves[i]->setObjectName(QLatin1String(itemNames[i]));
    TBItem_RGBCurves[i]->setCheckable(true);
    channels->addAction(TBItem_RGBCurves[i]);
  }
  TBItem_RGBCurves[0]->setChecked(true);
  rcl->addWidget(TBToolbar_RGBCurves_Mode);
  RGBCurves1 = new TRGBCurves(Panel_RgbCurves);
  RGBCurves1->setToolTip(QStringLiteral("Left Click to Create a new Point  - Right Click to delete it"));
  RGBCurves1->SetCurveMode(cmPHPEditPoints);
  RGBCurves1->SetInterpLinear_Min(15);
  RGBCurves1->SetInterpLinear_Max(65);
  RGBCurves1->ShowHistogram = true;
  RGBCurves1->SetHistogramscalemode(HSmLog);
  RGBCurves1->SetShowMedianLine(true);
  RGBCurves1->SetShowVerticalCaptions(true);
  rcl->addWidget(RGBCurves1);
  auto* curveButtons = new QHBoxLayout();
  BitBtn4 = new QPushButton(QStringLiteral("Save Curves.."), Panel_RgbCurves);
  BitBtn8 = new QPushButton(QStringLiteral("Load Curves.."), Panel_RgbCurves);
  BitBtn9 = new QPushButton(QStringLiteral("Reset"), Panel_RgbCurves);
  curveButtons->addWidget(BitBtn4);
  curveButtons->addWidget(BitBtn8);
  curveButtons->addWidget(BitBtn9);
  rcl->addLayout(curveButtons);
  cl->addWidget(Panel_RgbCurves);
  // The stretch takes up the height left by hidden groups and keeps the buttons below at the
  // bottom of the column.
  cl->addStretch(1);

  auto* applyRow = new QHBoxLayout();
  Btn_ViewOriginal = new QPushButton(QStringLiteral("Before/After Preview"), Panel_AllCommands_In);
  btnApply = new QPushButton(QStringLiteral("Apply"), Panel_AllCommands_In);
  BitBtn6 = new QPushButton(QStringLiteral("Reset"), Panel_AllCommands_In);
  applyRow->addWidget(Btn_ViewOriginal);
  applyRow->addWidget(btnApply);
  applyRow->addWidget(BitBtn6);
  cl->addLayout(applyRow);

  BuildOkBar(root);
}

// Connects the controls to the preview. Plain options refresh through refreshNow, which does
// nothing while FBusy is set; the selectors of a channel or zone go through ReloadStoredValues
// instead, because they also change what the sliders must show.
void TFormCorrections::WireControls() {
  auto refreshNow = [this] {
    if (!FBusy) RequestPreviewRefresh(true);
  };
  for (QSlider* s : {Slider[0], Slider[1], Slider[2], Slider[3], Slider_Lum_Amount}) {
    // While the thumb is dragged the refreshes are not final; sliderReleased then sends the final
    // one. A change by key or wheel has no thumb held down and is final at once.
    connect(s, &QSlider::valueChanged, this, [this, s] { SliderMoved(s, !s->isSliderDown()); });
    connect(s, &QSlider::sliderReleased, this, [this, s] { SliderMoved(s, true); });
  }
  connect(Slider_AutoStretch, &QSlider::valueChanged, this, [this](int v) {
    Slider_AutoStretch->setToolTip(QString::number(v));
    if (!FBusy) RequestPreviewRefresh(!Slider_AutoStretch->isSliderDown());
  });
  // activated is sent for the user's choice and not for setCurrentIndex, so SelectCorrectionRow
  // does not come back here. A row below 0 is taken as row 0.
  connect(ComboBox1, &QComboBox::activated, this, [this](int Row) {
    const int32_t code = RowCodes[size_t(Row < 0 ? 0 : Row)];
    SetupCorrectionControls(code);
    RefreshPreview();
  });
  connect(ComboBox_SlidersOption1, &QComboBox::currentIndexChanged, this, [this] { ReloadStoredValues(); });
  connect(ComboBox_HistoLevels, &QComboBox::currentIndexChanged, this, [this] { ReloadStoredValues(); });
  connect(RadioGroup1, &TRadioGroup::Changed, this, [this] { ReloadStoredValues(); });
  for (QCheckBox* c : {CheckBox_SlidersOption1, CheckBox_WB_OnlyLum})
    connect(c, &QCheckBox::toggled, this, refreshNow);
  connect(Button_WB_Normalize, &QToolButton::toggled, this, refreshNow);
  // The two extra controls follow the box even while FBusy is set; only the refresh is held back
  // then.
  connect(CheckBox_AutoStretch, &QCheckBox::toggled, this, [this, refreshNow](bool on) {
    RadioGroup7->setVisible(on);
    Slider_AutoStretch->setVisible(on);
    refreshNow();
  });
  for (TRadioGroup* g : {RadioGroup7, RadioGroup4, RadioGroup_CalibrateOptions})
    connect(g, &TRadioGroup::Changed, this, refreshNow);
  connect(BitBtn7, &QPushButton::clicked, this, [this] { BitBtn7Click(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
  // Saving changes no curve, so no refresh follows, unlike loading and resetting.
  connect(BitBtn4, &QPushButton::clicked, this, [this] { RGBCurves1->SaveCurvesWithDialog(); });
  connect(BitBtn8, &QPushButton::clicked, this, [this] {
    // When nothing was loaded, the curves and the chosen channel stay as they are.
    if (!RGBCurves1->LoadCurvesWithDialog()) return;
    CheckLumChannel();
    RequestPreviewRefresh(true);
  });
  connect(BitBtn9, &QPushButton::clicked, this, [this] {
    RGBCurves1->ResetCurves();
    CheckLumChannel();
    RequestPreviewRefresh(true);
  });
  for (size_t i = 0; i < 4; ++i)
    connect(TBItem_RGBCurves[i], &QAction::triggered, this, [this, i] { RGBCurves1->SetActiveChannel(Byte(i)); });
  static const TCurveHistogramRGBMode shown[4] = {HmAll, HmRed, HmGreen, HmBlue};
  RGBCurves1->OnChangeRGBMode = [this](QObject*) {
    // The histogram behind the curves follows the edited channel: channel 0 shows all colours, 1
    // to 3 one colour each. The limit keeps a higher channel number inside the four-entry table.
    RGBCurves1->SetHistogramRGBMode(shown[std::min<int>(RGBCurves1->ActiveChannel(), 3)]);
  };
  // Edits with the mouse in the curve editor reach the preview through eventFilter.
  RGBCurves1->installEventFilter(this);
  HistogramPreview->installEventFilter(this);
  WireFrame(Label7);
  // Each group of pickers releases its other members.
  const std::vector<std::vector<QToolButton*>> groups{{button_pickerSource, button_pickerTarget},
                                                      {button_pickerSelectivity},
                                                      {button_picker_Black, button_picker_Gray, button_picker_White}};
  // The lambda keeps its own copy of the group, since the local list is gone by the time a button
  // is toggled.
  for (const auto& group : groups)
    for (QToolButton* b : group) connect(b, &QToolButton::toggled, this, [this, b, group] { StartColorPick(b, group); });
}

// A colour changed in one of the boxes refreshes the preview, unless code is setting the boxes
// under FBusy.
void TFormCorrections::HookColorBoxes() {
  for (TColorBox* c : {Shape_SourceColor, Shape_DestColor, shape_Black, shape_Gray, shape_White})
    connect(c, &TColorBox::Changed, this, [this] {
      if (!FBusy) RequestPreviewRefresh(true);
    });
}

// ---- showing and setting up ----

void TFormCorrections::ShowCorrection(int32_t Code) {
  ReadZoomSetting();
  // The old flag is kept and put back, so that this also works when a caller has already raised
  // it. It keeps the stored colours from starting a refresh before the preview exists.
  const bool busy = std::exchange(FBusy, true);
  Shape_SourceColor->SetColor(TColor(RegReadInteger(QLatin1String(SettingsSection), QStringLiteral("color2"), 0)), false);
  Shape_DestColor->SetColor(TColor(RegReadInteger(QLatin1String(SettingsSection), QStringLiteral("color3"), 0)), false);
  FBusy = busy;
  // A hidden window starts a new session: the counter, the result and the preview are made afresh.
  // If the window is already open, only the correction changes and the work so far is kept.
  if (!isVisible()) {
    ApplyCount = 0;
    Label15->setText(QStringLiteral("Applied: 0"));
    BitBtn2->setEnabled(false);
    Result.reset();
    PreparePreview();
  }
  // Comes after the block above, because it resets the sliders and caches for the new correction,
  // and before show(), so that the window appears with the right groups.
  SetupCorrectionControls(Code);
  show();
  raise();
  FFirstShow = true;
  RefreshPreview();
  // The first preview shows the original: the row's histograms come from the picture itself.
  Engine.ShowHistograms(CurrentValues());
}

// A code that has no row leaves the list's selection as it is.
void TFormCorrections::SelectCorrectionRow(int32_t Code) {
  const auto at = std::find(RowCodes.begin(), RowCodes.end(), Code);
  if (at != RowCodes.end()) ComboBox1->setCurrentIndex(int(at - RowCodes.begin()));
}

void TFormCorrections::SetSliderRange(QSlider* S, int32_t Min, int32_t Max) {
  // QSlider keeps its value inside a new range, as the program's sliders do.
  S->setRange(Min, Max);
}

// The label holds the widest value of the range: a new value repaints the label alone, where a
// label that grew or shrank laid the whole window out again after every Apply.
void TFormCorrections::FitValueLabel(QLabel& Label, int32_t Min, int32_t Max) {
  // The label itself serves as the measure: its text is replaced, measured and put back at the
  // end.
  const QFontMetrics metrics(Label.font());
  QChar widest = u'0';
  for (char16_t c = u'1'; c <= u'9'; ++c)
    if (metrics.horizontalAdvance(QChar(c)) > metrics.horizontalAdvance(widest)) widest = QChar(c);
  const QString shown = Label.text();
  QSize size;
  // Measuring the two ends is enough, as no value between them has more characters than the longer
  // end. With 8 as the widest digit, the range -100 to 100 is measured as "-888" and "888", and
  // the label takes the larger width and height.
  for (const int32_t end : {Min, Max}) {
    QString text = QString::number(end);
    for (QChar& c : text)
      if (c.isDigit()) c = widest;
    Label.setText(text);
    size = size.expandedTo(Label.sizeHint());
  }
  Label.setFixedSize(size);
  Label.setText(shown);
}

// Switches the whole dialog to one correction: it selects the row, drops stored values and caches,
// shows the groups its setup names and resets the sliders. It starts no refresh itself; the
// callers do that afterwards. A call while FBusy is set does nothing.
void TFormCorrections::SetupCorrectionControls(int32_t Code) {
  if (FBusy) return;
  // A refresh still waiting for the former correction must not run on the new one's half-set
  // controls.
  Timer_RefreshPreview->stop();
  FBusy = true;
  // Lowers the flag however the function is left, by an exception too. Plain false is right here,
  // because the check at the top has ensured that the flag was not set on entry.
  struct TClearBusy {
    bool& Flag;
    ~TClearBusy() { Flag = false; }
  } clear{FBusy};
  // Must come before the title is read, since that is taken from the list's current text.
  SelectCorrectionRow(Code);
  FCode = Code;
  // The stored values of other channels and zones belong to the former correction, and so do the
  // cached masks and maps.
  Store.Reset();
  Engine.ClearZoneMaskCache();
  Engine.ClearLocalMapCache();
  QString title = ComboBox1->currentText();
  // Cuts the three-character suffix: "Curves |5" becomes "Curves" and "Decontrast|21" becomes
  // "Decontrast". Trimming then removes the padding of the headings.
  title.chop(3);
  Panel1->setText(title.trimmed());

  const TCorrectionSetup& s = SetupOf(Code);
  bool anyRow = false;
  for (size_t i = 0; i < 4; ++i) {
    const TSliderRow& r = s.Rows[i];
    Panel_Slider[i]->setVisible(r.Caption != nullptr);
    if (!r.Caption) continue;
    anyRow = true;
    CaptionLabel[i]->setText(QString::fromUtf8(r.Caption));
    // A new range can push the slider's value and so send valueChanged; FBusy keeps that from
    // reaching the preview.
    SetSliderRange(Slider[i], r.Min, r.Max);
    FitValueLabel(*ValueLabel[i], r.Min, r.Max);
  }
  CheckBox_SlidersOption1->setVisible(s.Option1 != nullptr);
  if (s.Option1) CheckBox_SlidersOption1->setText(QString::fromUtf8(s.Option1));
  CheckBox1->setVisible(s.Linked);
  ComboBox_SlidersOption1->setVisible(s.ChannelList);
  // The strip is shown when at least one of its three controls is, so that no empty row takes up
  // height.
  Panel_SlidersOptions->setVisible(s.Option1 || s.Linked || s.ChannelList);
  Panel_SlidersOptions_Lum->setVisible(s.LumRow);
  Panel_WhiteBlackPoints->setVisible(s.Points);
  Panel_WhiteBlackOptions->setVisible(s.Points);
  // A correction with nothing to slide, such as crInvert, shows no empty frame.
  GroupBox_Sliders->setVisible(anyRow || s.LumRow || s.Points);
  GroupBox_Histogram->setVisible(s.Histogram);
  // The same condition as AutoStretchShown in CurrentValues; the two must change together, or the
  // engine would be told of a control the user cannot see.
  GroupBox_AutoStretch->setVisible(Code != crGammaLevels);
  // crCurves hides this box, and CorrectionRun then lets the preview run show its histogram
  // itself.
  Panel_HistogramPreview->setVisible(Code != crCurves);
  Panel_RgbCurves->setVisible(s.Curves);
  TBToolbar_RGBCurves_Mode->setVisible(s.ChannelBar);
  // 250 pixels for crCurves, where the editor is the main control, and 150 for the others.
  RGBCurves1->setFixedHeight(Px(HistogramHeight * (Code == crCurves ? 2.5 : 1.5)));
  RadioGroup4->setVisible(s.ColorSpace);
  RadioGroup1->setVisible(s.Zones);
  Panel_MultipleOptions->setVisible(s.ColorSpace || s.Zones);
  GroupBox_ReplaceColors->setVisible(s.ReplaceColors);
  RadioGroup_CalibrateOptions->setVisible(s.Calibrate);
  Panel_ColorMaskCtrls->setVisible(ComboBox4->currentIndex() != 0);
  // Only after the ranges are set: the third slider of crGammaLevels resets to 255, which a range
  // left at -100 to 100 would cut to 100.
  ResetSliders();
  // The window fits the groups of this correction.
  adjustSize();
}

// Puts the sliders, and for crPoints the three colours, back to the start values of the current
// correction. It starts no refresh and leaves the curves, the stored values and the replacement
// colours alone.
void TFormCorrections::ResetSliders() {
  const bool busy = std::exchange(FBusy, true);
  const TCorrectionSetup& s = SetupOf(FCode);
  for (size_t i = 0; i < 3; ++i) Slider[i]->setValue(s.Rows[i].Caption ? s.Rows[i].Reset : 0);
  const bool zoneSized = FCode == crDynamizer || FCode == crDynamicRange || FCode == crSmartFlash ||
                         FCode == crMidtones || FCode == crFillLight;
  // Here the start value depends on the code and not on the row's Reset: 5 for the corrections
  // whose fourth slider is a zone size, 0 for the rest, such as the softness of
  // crBrightnessContrast.
  Slider[3]->setValue(zoneSized ? 5 : 0);
  if (FCode == crPoints) {
    shape_Black->SetColor(RGB(0, 0, 0), false);
    shape_Gray->SetColor(RGB(128, 128, 128), false);
    shape_White->SetColor(RGB(255, 255, 255), false);
  }
  // Needed because SliderMoved returns early under FBusy and so does not update the labels for the
  // values set above.
  UpdateValueLabels();
  FBusy = busy;
}

void TFormCorrections::UpdateValueLabels() {
  for (size_t i = 0; i < 4; ++i) {
    ValueLabel[i]->setText(QString::number(Slider[i]->value()));
    Slider[i]->setToolTip(QString::number(Slider[i]->value()));
  }
  Slider_Lum_Amount->setToolTip(QString::number(Slider_Lum_Amount->value()));
}

// Handles a move of one of the four sliders or of the Lum slider: it carries a linked move over to
// the other sliders, updates the numbers and asks for a refresh, final or not.
void TFormCorrections::SliderMoved(QSlider* Sender, bool Final) {
  if (FBusy) return;
  // Only the first three sliders can be linked. For the fourth and the Lum slider the search ends
  // at its end position, and the block below is skipped.
  const auto linked = std::find(Slider.begin(), Slider.begin() + 3, Sender);
  // isHidden asks whether the box itself was hidden for this correction, so the answer does not
  // depend on the window being on screen.
  if (!CheckBox1->isHidden() && CheckBox1->isChecked() && linked != Slider.begin() + 3) {
    // Moving red to 40 sets green and blue to 40 as well; without the flag each of those would
    // send its own signal and come back here.
    const bool busy = std::exchange(FBusy, true);
    for (size_t i = 0; i < 3; ++i)
      if (Slider[i] != Sender) Slider[i]->setValue(Sender->value());
    FBusy = busy;
  }
  UpdateValueLabels();
  RequestPreviewRefresh(Final);
}

// After another channel or zone is chosen, the first three sliders take the values stored for it,
// so that each keeps its own settings. The three branches cover the corrections that have such
// values; for the others only the refresh at the end has an effect.
void TFormCorrections::ReloadStoredValues() {
  if (FBusy) return;
  const bool busy = std::exchange(FBusy, true);
  if (FCode == crFineTuning) {
    const auto& v = Store.FineTuning[size_t(ComboBox_SlidersOption1->currentIndex())];
    for (size_t i = 0; i < 3; ++i) Slider[i]->setValue(v[i]);
  } else if (FCode == crGammaLevels) {
    // Gamma, black and white are kept in separate arrays, each indexed by channel, and go to
    // sliders 1, 2 and 3 in that order.
    const size_t c = size_t(ComboBox_HistoLevels->currentIndex());
    Slider[0]->setValue(Store.Gammas[c]);
    Slider[1]->setValue(Store.Blacks[c]);
    Slider[2]->setValue(Store.Whites[c]);
  } else if (FCode == crBalanceRGB || FCode == crBalanceCMY) {
    const auto& v = Store.Balance[size_t(RadioGroup1->ItemIndex())];
    for (size_t i = 0; i < 3; ++i) Slider[i]->setValue(v[i]);
  }
  UpdateValueLabels();
  FBusy = busy;
  // Asked for here once, as the sliders' own signals were held back by FBusy.
  RequestPreviewRefresh(true);
}

void TFormCorrections::CheckLumChannel() {
  // setChecked does not send triggered, so the button and the editor's active channel must each be
  // set.
  TBItem_RGBCurves[0]->setChecked(true);
  RGBCurves1->SetActiveChannel(0);
}

// The levels are remembered, because a later resize of the strip has to place the marks again
// without a new run.
void TFormCorrections::ShowLevelsMarks(int32_t Black, int32_t White) {
  FMarkBlack = Black;
  FMarkWhite = White;
  PlaceLevelsMarks();
}

void TFormCorrections::PlaceLevelsMarks() {
  const int32_t w = Label_Min->parentWidget()->width();
  Label_Min->resize(Label_Min->sizeHint());
  Label_Max->resize(Label_Max->sizeHint());
  // In a strip 510 pixels wide, a black level of 51 puts the left edge of "^Min" at 102. A white
  // level of 255 gives 510, less the label's width, so the caret at the right end of "Max^" stands
  // at the level.
  Label_Min->move(Px(FMarkBlack / 255.0 * w), 0);
  Label_Max->move(Px(FMarkWhite / 255.0 * w) - Label_Max->width(), 0);
}

// Copies each control's state into one plain value. The engine works from this copy and reads no
// slider or box, which is what lets an Apply job use it after the call returns.
TCorrectionValues TFormCorrections::CurrentValues() const {
  TCorrectionValues v;
  v.Code = FCode;
  v.S1 = Slider[0]->value();
  v.S2 = Slider[1]->value();
  v.S3 = Slider[2]->value();
  v.S4 = Slider[3]->value();
  v.LumAmount = Slider_Lum_Amount->value();
  v.Option1 = CheckBox_SlidersOption1->isChecked();
  v.SlidersChannel = ComboBox_SlidersOption1->currentIndex();
  v.HistoChannel = ComboBox_HistoLevels->currentIndex();
  v.Zone = RadioGroup1->ItemIndex();
  v.ColorSpace = RadioGroup4->ItemIndex();
  v.CalibrateOption = RadioGroup_CalibrateOptions->ItemIndex();
  v.Black = shape_Black->Color();
  v.Gray = shape_Gray->Color();
  v.White = shape_White->Color();
  v.WBNormalize = Button_WB_Normalize->isChecked();
  v.WBOnlyLum = CheckBox_WB_OnlyLum->isChecked();
  v.Source = Shape_SourceColor->Color();
  v.Dest = Shape_DestColor->Color();
  // Taken from the code rather than from the widget's visibility, so it also holds while the
  // window is not on screen.
  v.AutoStretchShown = FCode != crGammaLevels;
  v.AutoStretch = CheckBox_AutoStretch->isChecked();
  v.StretchKind = RadioGroup7->ItemIndex();
  v.StretchAmount = Slider_AutoStretch->value();
  v.Limits = FrameLimits();
  // Worked out from the curves for the corrections that show them; the others never read them.
  if (SetupOf(FCode).Curves) v.Curves = RGBCurves1->Tables();
  return v;
}

// ---- the frame ----

void TFormCorrections::PreparePreview() {
  // The base class goes first: the histogram source below is made from the preview it prepares.
  TAdjustmentDialog::PreparePreview();
  Store.Reset();
  Engine.ClearLocalMapCache();
  BuildHistogramSource();
}

void TFormCorrections::BuildHistogramSource() {
  // Without a source picture, or with an empty preview, the former histogram source stays as it
  // is.
  if (!FSourceFull && !FSourcePreview) return;
  TBitmap& preview = SourcePreview();
  if (preview.Width() <= 0) return;
  Engine.BuildHistogramSource(preview);
}

void TFormCorrections::RunCorrection(TBitmap& B, const TBitmap& Untouched, bool HistogramMode, bool ForApply,
                                     int32_t LayerLeft, int32_t LayerTop, float Zoom, const TRect& Rect) {
  // Reads the controls at the moment of the call, so this way is for runs made directly from the
  // dialog; DetachedApplyEffect copies the values beforehand instead.
  Engine.RunCorrection(CurrentValues(), Store, B, Untouched,
                       CorrectionRun(HistogramMode, ForApply, LayerLeft, LayerTop, Zoom, Rect));
}

// Describes one run: its purpose, its rectangle and zoom, and where the piece lies in the layer.
// The bitmap may be a scaled or partial copy, so the layer's full size is passed along as well.
TCorrectionRun TFormCorrections::CorrectionRun(bool HistogramMode, bool ForApply, int32_t LayerLeft, int32_t LayerTop,
                                               float Zoom, const TRect& Rect) const {
  TCorrectionRun run;
  run.HistogramMode = HistogramMode;
  run.ForApply = ForApply;
  run.LayerLeft = LayerLeft;
  run.LayerTop = LayerTop;
  run.Zoom = Zoom;
  run.Rect = Rect;
  run.LayerWidth = FFullSize.cx;
  run.LayerHeight = FFullSize.cy;
  run.Limits = AdjustmentFrame_LimitContext(Zoom, LayerLeft, LayerTop);
  if (HistogramMode) {
    // The small copy has no selection of its own.
    run.Limits.Selection = nullptr;
    // In histogram mode the rectangle covers the entire small copy, and the limits are measured
    // against that instead of the picture's frame.
    run.Limits.Reference = Rect;
  } else {
    // The run on the small copy after this one shows its histogram in the same box; an Apply's
    // is drawn over by the refresh that follows it, so the whole picture is not counted for it.
    run.ShowHistogram = !ForApply && (Panel_HistogramPreview->isHidden() || Engine.HistogramSource.Width() <= 0);
  }
  return run;
}

void TFormCorrections::RunEffect(TBitmap& B, const TBitmap& Untouched, bool ForApply, int32_t LayerLeft,
                                 int32_t LayerTop, float Zoom, const TRect& Rect) {
  RunCorrection(B, Untouched, false, ForApply, LayerLeft, LayerTop, Zoom, Rect);
}

// Returns the Apply as a function that can run later. The values and the run are captured by copy,
// while Engine and Store are reached through this, so the dialog must outlive the job. The zoom is
// 1 because an Apply works at full size.
TAdjustmentDialog::TDetachedEffect TFormCorrections::DetachedApplyEffect(int32_t LayerLeft, int32_t LayerTop,
                                                                         const TRect& Rect, const TBitmap&) {
  // The controls are read here. The engine's caches and the store are the job's while it runs: the
  // frame renders nothing until the Apply is done.
  return [this, values = CurrentValues(), run = CorrectionRun(false, true, LayerLeft, LayerTop, 1.0f, Rect)](
             TBitmap& B, const TBitmap& Untouched) { Engine.RunCorrection(values, Store, B, Untouched, run); };
}

// Levels runs tables of gamma and levels over the rows in bands; the limiting chain may run long on
// one thread.
bool TFormCorrections::ApplyEffectInBands() const {
  // True only for crGammaLevels with no limiting at work; G_Mask may be null and is tested before
  // its Active flag is read.
  return FCode == crGammaLevels && !LimitingChainActs(EffectLimits(), G_Mask && G_Mask->Active);
}

// The live histogram of the result, on the small copy.
void TFormCorrections::AfterEffect(bool ShowOriginal, bool ForApply, int32_t LayerLeft, int32_t LayerTop) {
  // An Apply is followed by a refresh on the new source, which draws both histograms again.
  if (!ForApply && !Panel_HistogramPreview->isHidden()) {
    TBitmap& source = Engine.HistogramSource;
    // For the original, or before a small copy exists, the histogram is taken from the source as
    // it is, without running the correction.
    if (ShowOriginal || source.Width() <= 0) {
      HistogramPreview->CalcHistogram(&source);
    } else {
      // The correction changes its bitmap in place, so it gets a copy; the source must stay
      // unchanged for the next refresh.
      TBitmap copy;
      copy.Assign(source);
      const TRect whole{0, 0, copy.Width(), copy.Height()};
      // The zoom is the small copy's width over the layer's: 400 pixels for a layer of 4000 give
      // 0.1. A layer width of 0 gives 1 and avoids the division.
      RunCorrection(copy, source, true, ForApply, LayerLeft, LayerTop,
                    FFullSize.cx > 0 ? float(copy.Width()) / float(FFullSize.cx) : 1.0f, whole);
      HistogramPreview->CalcHistogram(&copy);
    }
    HistogramPreview->update();
  }
  if (ForApply) {
    // The cached masks and maps were worked out for the picture before the Apply and do not fit
    // the new one.
    Engine.ClearZoneMaskCache();
    Engine.ClearLocalMapCache();
  }
}

// The controls an Apply puts back to their start that its job does not read.
void TFormCorrections::ResetAppliedControls() {
  // Keeps the resets below from each starting a refresh.
  const bool busy = std::exchange(FBusy, true);
  ResetSliders();
  Shape_SourceColor->SetColor(Shape_DestColor->Color(), false);
  CheckBox_AutoStretch->setChecked(false);
  // Hidden here as well, because unchecking the box sends toggled only if it was checked before.
  Slider_AutoStretch->hide();
  RadioGroup7->hide();
  FBusy = busy;
}

// Does the reset while the bands are still running; AfterApply learns of it from
// ControlsResetBesideBands and does not reset a second time, which would undo anything set since.
void TFormCorrections::ResetControlsBesideBands() { ResetAppliedControls(); }

// Updates the counter and brings back the start state after an Apply, so that the same correction
// is not applied again on top of its own result.
void TFormCorrections::AfterApply() {
  Label15->setText(QStringLiteral("Applied: %1").arg(ApplyCount));
  if (!ControlsResetBesideBands()) ResetAppliedControls();
  const bool busy = std::exchange(FBusy, true);
  // These are the three corrections whose setup shows the curve editor; the curves are left alone
  // after the others.
  if (FCode == crDynamizer || FCode == crLightZones || FCode == crCurves) {
    RGBCurves1->ResetCurves();
    CheckLumChannel();
  }
  // The job used the store (a correction's other channels): it is reset once the job is done.
  if (FCode == crFineTuning || FCode == crGammaLevels || FCode == crBalanceRGB || FCode == crBalanceCMY)
    Store.Reset();
  FBusy = busy;
}

// The histogram source of the applied picture comes with its fitted preview.
TAdjustmentDialog::TPreviewWork TFormCorrections::ApplyPreviewWork() {
  // Works in two steps. The outer function builds the small copy and its statistics in objects of
  // its own and leaves the engine untouched; the function it returns puts them into the engine
  // when it is called. An empty preview gives an empty function, so the former source stays.
  return [this](const TBitmap& Preview) -> std::function<void()> {
    if (Preview.Width() <= 0) return {};
    // Shared pointers, because std::function needs captures that can be copied, and the results
    // must live until the second step has run.
    auto source = std::make_shared<TBitmap>();
    auto stats = std::make_shared<TbeHistogram>();
    Corrections_MakeHistogramSource(Preview, *source, *stats);
    return [this, source, stats] {
      Engine.HistogramSource.Swap(*source);
      Engine.HistogramSourceStats = *stats;
    };
  };
}

// Resets the sliders and both replacement colours with a single refresh at the end. The curves are
// not touched; they have their own Reset button.
void TFormCorrections::BitBtn6Click() {
  const bool busy = std::exchange(FBusy, true);
  Shape_SourceColor->SetColor(RGB(255, 255, 255), false);
  Shape_DestColor->SetColor(RGB(255, 255, 255), false);
  FBusy = busy;
  ResetSliders();
  RequestPreviewRefresh(true);
}

void TFormCorrections::BitBtn7Click() {
  // The destination starts out equal to the source, so that it can then be adjusted from there.
  Shape_DestColor->SetColor(Shape_SourceColor->Color(), false);
  RequestPreviewRefresh(true);
}

void TFormCorrections::BitBtn3Click() {
  // The gray is worked out from the source colour; the destination's former colour plays no part.
  Shape_DestColor->SetColor(Corrections_ToGray(Shape_SourceColor->Color()), false);
  RequestPreviewRefresh(true);
}

void TFormCorrections::closeEvent(QCloseEvent* Event) {
  TAdjustmentDialog::closeEvent(Event);
  // The base class may refuse the close; the window then stays open, with nothing saved and the
  // caches kept.
  if (!Event->isAccepted()) return;
  // Both colours are stored under the names that ShowCorrection reads the next time.
  RegWriteInteger(QLatin1String(SettingsSection), QStringLiteral("color2"), int32_t(Shape_SourceColor->Color()));
  RegWriteInteger(QLatin1String(SettingsSection), QStringLiteral("color3"), int32_t(Shape_DestColor->Color()));
  Engine.ClearZoneMaskCache();
  Engine.ClearLocalMapCache();
}

// ---- colour picking over the preview ----

std::vector<QToolButton*> TFormCorrections::PickerButtons() const {
  return {button_pickerSource, button_pickerTarget, button_pickerSelectivity,
          button_picker_Black, button_picker_Gray,  button_picker_White};
}

// Gives the picked colour to the box whose picker is checked. The first checked button in this
// order wins, so one pick changes at most one of the five colours.
void TFormCorrections::ColorPicked(TColor Color) {
  if (button_pickerSource->isChecked())
    Shape_SourceColor->SetColor(Color, false);
  else if (button_pickerTarget->isChecked())
    Shape_DestColor->SetColor(Color, false);
  else if (button_picker_Black->isChecked())
    shape_Black->SetColor(Color, false);
  else if (button_picker_Gray->isChecked())
    shape_Gray->SetColor(Color, false);
  else if (button_picker_White->isChecked())
    shape_White->SetColor(Color, false);
  UpdateValueLabels();
}

// Makes the next run work out its zone masks and local maps again instead of taking the cached
// ones.
void TFormCorrections::PreviewMouseUp() {
  Engine.ClearZoneMaskCache();
  Engine.ClearLocalMapCache();
}

bool TFormCorrections::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == RGBCurves1 || Watched == HistogramPreview) {
    if (Event->type() == QEvent::MouseButtonPress && Watched == RGBCurves1) RequestPreviewRefresh(false);
    // The filter sees the release before the widget does. The zero timer puts the refresh off
    // until the event loop runs again, when the editor has taken in the final position of the
    // point.
    if (Event->type() == QEvent::MouseButtonRelease) QTimer::singleShot(0, this, [this] { RequestPreviewRefresh(true); });
    // False lets the event go on to the widget, which still has to handle the click itself.
    return false;
  }
  return TAdjustmentDialog::eventFilter(Watched, Event);
}

/*
 * Runs a dialog that lays a light (beam, spot, nova or sun) over a layer and previews it. Nine
 * sliders hold most of the state, with positions and sizes in full-size layer pixels: SetEffect
 * gives the first five their meaning and range for the chosen effect, while the last four keep
 * theirs. A settled change goes through SliderReleased to a preview request. Preview and apply
 * both take their work from LightJob, which copies the controls into a job scaled by the zoom.
 * FBusy mutes refresh requests while code moves the sliders. Ranges must be set before values,
 * since a QSlider clamps each value to its current range.
 */
#include "adjustments/FormFilters_LightStudio.h"

#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "base/RegistrySettings.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

namespace {

const char* const SettingsSection = "TFormFilters_LightStudio";
// The light effect's kind for each entry of the effect list.
constexpr int32_t LightKinds[4] = {1, 0, 2, 3};
// The names of the rows' controls; the settings keys are the sliders' names with "_value".
struct TRowNames {
  // The object name of the panel around the label, not the text shown; the visible texts come from
  // SetEffect and BuildControls.
  const char* Caption;
  const char* Label;
  const char* Row;
  const char* Slider;
};
// The index here is the slider index used throughout: 0 to 4 change with the effect, 5 to 8 are
// fixed. Renaming a slider also changes its settings key, so its stored value would no longer be
// found; index 7, for instance, is kept under "Slider8_value".
constexpr TRowNames RowNames[9] = {
    {"Panel_Lab1", "Label1", "Panel_Slider1", "Slider1"}, {"Panel_Lab2", "Label2", "Panel_Slider2", "Slider2"},
    {"Panel_Lab3", "Label3", "Panel_Slider3", "Slider3"}, {"Panel_Lab4", "Label4", "Panel_Slider4", "Slider4"},
    {"Panel_Lab5", "Label5", "Panel_Slider5", "Slider5"}, {"Panel_Lab6", "Label6", "Panel_Slider6", "Slider6"},
    {"Panel_Lab7", "Label7", "Panel_Slider7", "Slider7"}, {"Panel_Lab8", "Label8", "Panel_Slider8", "Slider8"},
    {"Panel_Lab9", "Label9", "Panel_Slider9", "Slider9"},
};

int32_t Nearest(double v) { return int32_t(Round(v)); }

}  // namespace

// FBusy is raised before any control exists, because BuildControls connects the sliders and then
// sets values on them. SetEffect(0) must come before the starting values: it sets the ranges from
// FFullSize, and the 45, 10 and 5 are the angle, ray width and opening of effect 0.
TFormFilters_LightStudio::TFormFilters_LightStudio(QWidget* Parent) : TAdjustmentDialog(SettingsSection, Parent) {
  setObjectName(QStringLiteral("FormFilters_LightStudio"));
  setWindowTitle(QStringLiteral("Light studio"));
  FAskPendingChanges = false;
  FBusy = true;
  BuildControls();
  PreparePreview();
  SetEffect(0);
  Slider[2]->setValue(45);
  Slider[3]->setValue(10);
  Slider[4]->setValue(5);
  // The light starts in the middle of the layer.
  Slider[0]->setValue(FFullSize.cx / 2);
  // Half the height always fits the range from SetEffect: for a layer 1000 high the range is -300
  // to 1300 and the light starts at 500.
  Slider[1]->setValue(FFullSize.cy / 2);
  FBusy = false;
}

void TFormFilters_LightStudio::BuildControls() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(4, 4, 4, 4);
  auto* body = new QHBoxLayout();
  root->addLayout(body, 1);
  auto* mouseBar = new QWidget(this);
  auto* bar = new QHBoxLayout(mouseBar);
  bar->setContentsMargins(12, 0, 0, 0);
  SpeedButton3 = new QToolButton(mouseBar);
  SpeedButton3->setText(QStringLiteral("Move"));
  SpeedButton3->setToolTip(QStringLiteral("Set Down to move the preview by the mouse"));
  SpeedButton4 = new QToolButton(mouseBar);
  SpeedButton4->setText(QStringLiteral("Light"));
  SpeedButton4->setToolTip(QStringLiteral("Set Down to Put the Light source on the preview by the mouse"));
  // A QButtonGroup is exclusive by default, so exactly one of the two modes is down at a time.
  auto* mouseMode = new QButtonGroup(mouseBar);
  for (QToolButton* b : {SpeedButton3, SpeedButton4}) {
    b->setCheckable(true);
    mouseMode->addButton(b);
    bar->addWidget(b);
  }
  SpeedButton3->setChecked(true);
  bar->addStretch(1);
  QLabel* percent = nullptr;
  QVBoxLayout* previewColumn = BuildPreviewColumn(mouseBar, percent);
  Label10 = Label8;
  previewColumn->addStretch(1);
  body->addLayout(previewColumn);

  auto* commands = new QVBoxLayout();
  auto* effectRow = new QHBoxLayout();
  effectRow->addWidget(new QLabel(QStringLiteral("Light Effect:"), this));
  ComboBox_SelectLightEffect = new QComboBox(this);
  // The order is a contract: the index selects the entry in LightKinds and the cases in SetEffect
  // and LightJob, and it is what gets saved as Filter_Idx.
  ComboBox_SelectLightEffect->addItems(
      {QStringLiteral("Double Beam"), QStringLiteral("Elliptic Spot"), QStringLiteral("SuperNova"), QStringLiteral("Sun")});
  effectRow->addWidget(ComboBox_SelectLightEffect, 1);
  commands->addLayout(effectRow);
  Panel_Sliders = new QWidget(this);
  Panel_Sliders->setFixedWidth(270);
  auto* sl = new QVBoxLayout(Panel_Sliders);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->setSpacing(0);
  for (int i = 0; i < 9; ++i) {
    const size_t k = size_t(i);
    Panel_Lab[k] = new QWidget(Panel_Sliders);
    Panel_Lab[k]->setObjectName(QLatin1String(RowNames[i].Caption));
    auto* caption = new QHBoxLayout(Panel_Lab[k]);
    caption->setContentsMargins(0, 2, 0, 0);
    Label[k] = new QLabel(Panel_Lab[k]);
    Label[k]->setObjectName(QLatin1String(RowNames[i].Label));
    Label[k]->setAlignment(Qt::AlignCenter);
    caption->addWidget(Label[k]);
    Panel_Slider[k] = new QWidget(Panel_Sliders);
    Panel_Slider[k]->setObjectName(QLatin1String(RowNames[i].Row));
    auto* row = new QHBoxLayout(Panel_Slider[k]);
    row->setContentsMargins(0, 0, 0, 0);
    Slider[k] = new QSlider(Qt::Horizontal, Panel_Slider[k]);
    Slider[k]->setObjectName(QLatin1String(RowNames[i].Slider));
    row->addWidget(Slider[k]);
    sl->addWidget(Panel_Lab[k]);
    sl->addWidget(Panel_Slider[k]);
    // While the handle is dragged only a light refresh request is made and the axis rule waits.
    // Keyboard, wheel and programmatic changes never hold the handle down, so they are treated as
    // finished at once.
    connect(Slider[k], &QSlider::valueChanged, this, [this, i] {
      if (Slider[size_t(i)]->isSliderDown()) {
        if (!FBusy) RequestPreviewRefresh(false);
      } else {
        SliderReleased(i);
      }
    });
    connect(Slider[k], &QSlider::sliderReleased, this, [this, i] { SliderReleased(i); });
  }
  // Rows 5 to 8 serve every effect, so they are set up once here and SetEffect leaves their ranges
  // alone.
  const char* fixed[4] = {"- Luminosity +", "- Color +", "- Surrounding Darkness +", "- Fade +"};
  const int32_t maxima[4] = {100, 100, 200, 100};
  const int32_t starts[4] = {60, 50, 0, 0};
  for (int i = 0; i < 4; ++i) {
    Label[size_t(5 + i)]->setText(QString::fromUtf8(fixed[i]));
    Slider[size_t(5 + i)]->setAccessibleName(Label[size_t(5 + i)]->text());
    // The range goes first: a new QSlider runs from 0 to 99 and would clamp a larger value.
    Slider[size_t(5 + i)]->setRange(0, maxima[i]);
    Slider[size_t(5 + i)]->setValue(starts[i]);
  }
  Panel_LightBlendMode_Label = new QLabel(QStringLiteral("Blend Mode"), Panel_Sliders);
  Panel_LightBlendMode_Label->setObjectName(QStringLiteral("Panel_LightBlendMode_Label"));
  static_cast<QLabel*>(Panel_LightBlendMode_Label)->setAlignment(Qt::AlignCenter);
  sl->addWidget(Panel_LightBlendMode_Label);
  Panel_LightBlendMode = new QWidget(Panel_Sliders);
  auto* blend = new QHBoxLayout(Panel_LightBlendMode);
  blend->setContentsMargins(0, 0, 0, 0);
  ComboBox_LightBlendMode = new QComboBox(Panel_LightBlendMode);
  // Unlike the effect list, this index goes to LightEffect unmapped, so the order of the entries
  // is the blend number itself.
  ComboBox_LightBlendMode->addItems(
      {QStringLiteral("Normal"), QStringLiteral("HardLight"), QStringLiteral("Overlay"), QStringLiteral("Boost")});
  Shape_Color = new TColorBox(Panel_LightBlendMode);
  Shape_Color->SetColor(0xFFFFFF, false);
  button_picker = new QToolButton(Panel_LightBlendMode);
  button_picker->setText(QStringLiteral("Pick"));
  button_picker->setCheckable(true);
  button_picker->setToolTip(QStringLiteral("Pick Color from Picture Preview"));
  blend->addWidget(ComboBox_LightBlendMode, 1);
  blend->addWidget(Shape_Color);
  blend->addWidget(button_picker);
  sl->addWidget(Panel_LightBlendMode);
  commands->addWidget(Panel_Sliders);
  commands->addStretch(1);
  auto* applyRow = new QHBoxLayout();
  // Two members share one button; a change made through either name affects both.
  PreviewBtn = Btn_ViewOriginal = new QPushButton(QStringLiteral("Before/After Preview"), this);
  btnApply = new QPushButton(QStringLiteral("Apply"), this);
  applyRow->addWidget(PreviewBtn);
  applyRow->addWidget(btnApply);
  commands->addLayout(applyRow);
  body->addLayout(commands);
  BuildOkBar(root);

  WireFrame(percent);
  const auto refreshNow = [this] {
    if (!FBusy) RequestPreviewRefresh(true);
  };
  // The activated signal comes only from a user's choice, so the setCurrentIndex inside SetEffect
  // does not lead back here. The refresh is requested last because SetEffect stops the refresh
  // timer.
  connect(ComboBox_SelectLightEffect, &QComboBox::activated, this, [this](int Index) {
    SetEffect(Index);
    RequestPreviewRefresh(true);
  });
  // This signal also fires when code changes the index, hence the FBusy test in refreshNow.
  connect(ComboBox_LightBlendMode, &QComboBox::currentIndexChanged, this, refreshNow);
  connect(Shape_Color, &TColorBox::Changed, this, refreshNow);
  // Watching one button is enough: in the exclusive group, pressing the other one toggles this one
  // up.
  connect(SpeedButton3, &QToolButton::toggled, this, [this] { MouseModeChanged(); });
  connect(button_picker, &QToolButton::toggled, this, [this] { StartColorPick(button_picker); });
  connect(button_pickerSelectivity, &QToolButton::toggled, this, [this] { StartColorPick(button_pickerSelectivity); });
  // SpeedButton3 was checked before its signal was connected, so the first mode has to be set by
  // hand.
  MouseModeChanged();
}

void TFormFilters_LightStudio::MouseModeChanged() {
  // Down: a drag scrolls the preview; up (the light button down): a click places the light.
  if (SpeedButton3->isChecked()) SetPreviewMouseMode(TPreviewMouseMode::Scroll, Qt::OpenHandCursor);
  else SetPreviewMouseMode(TPreviewMouseMode::PlacePoint, Qt::PointingHandCursor);
}

// A negative EffectIndex keeps the current effect and its slider values; one above 3 is clamped by
// SetEffect.
void TFormFilters_LightStudio::ShowLightStudio(int32_t EffectIndex) {
  show();
  raise();
  if (EffectIndex >= 0) SetEffect(EffectIndex);
  RefreshPreview();
}

// The effect is restored first, since it decides the ranges against which the stored slider values
// are tested. Those ranges depend on the layer's size: an X of 3000 saved on a large layer is
// refused on one 1000 wide, where the limit is 1300. The light colour is taken from G_PaintColor,
// not from the settings.
void TFormFilters_LightStudio::LoadLastSettings() {
  const QString section = QLatin1String(SettingsSection);
  SetEffect(RegReadInteger(section, QStringLiteral("Filter_Idx"), FEffect));
  ReadZoomSetting();
  const bool busy = std::exchange(FBusy, true);
  Shape_Color->SetColor(G_PaintColor, false);
  for (QSlider* s : Slider) {
    // The slider's present value is the default, so a missing key changes nothing.
    const int32_t v = RegReadInteger(section, s->objectName() + QStringLiteral("_value"), s->value());
    // A position outside the current range is refused: the slider keeps its own.
    if (v >= s->minimum() && v <= s->maximum()) s->setValue(v);
  }
  // One axis may have been accepted and the other refused, so the pair is checked again.
  KeepMajorAxis();
  FBusy = busy;
}

// Slider values are stored as they stand, in layer pixels or plain units, along with the effect
// they belong to. Blend mode and colour are not stored.
void TFormFilters_LightStudio::SaveSettings() {
  const QString section = QLatin1String(SettingsSection);
  RegWriteInteger(section, QStringLiteral("zoomed"), SpeedButton2->isChecked() ? 1 : 0);
  RegWriteInteger(section, QStringLiteral("Filter_Idx"), FEffect);
  for (QSlider* s : Slider) RegWriteInteger(section, s->objectName() + QStringLiteral("_value"), s->value());
}

// Safe to call while FBusy is already up, as the former state is restored at the end. Slider
// values carry over between effects and are only clamped: 100 spikes become an opening of 20 when
// switching to the beam. No refresh is requested here; callers that need one do it afterwards.
void TFormFilters_LightStudio::SetEffect(int32_t Index) {
  const bool busy = std::exchange(FBusy, true);
  // Drops a refresh still waiting from the previous effect.
  Timer_RefreshPreview->stop();
  // Keeps a stored or passed index within the four entries, so LightKinds[FEffect] stays in
  // bounds; 7 becomes 3.
  FEffect = std::clamp(Index, 0, 3);
  ComboBox_SelectLightEffect->setCurrentIndex(FEffect);
  const int32_t W = FFullSize.cx, H = FFullSize.cy;
  // The layer's diagonal, which scales the size limits: 3000 by 4000 gives 5000, so the ray width
  // reaches 1250 and the star radius 833.
  const double D = std::sqrt(double(W) * W + double(H) * H);
  for (int i = 0; i < 9; ++i) {
    // The first five rows start hidden and set() shows those the effect uses; the star effects
    // never set row 2, so the angle stays hidden.
    Panel_Lab[size_t(i)]->setVisible(i >= 5);
    Panel_Slider[size_t(i)]->setVisible(i >= 5);
  }
  auto set = [this](int i, const QString& Caption, int32_t Min, int32_t Max) {
    Label[size_t(i)]->setText(QStringLiteral("- ") + Caption + QStringLiteral(" +"));
    // The caption sits in a panel of its own: the slider takes its name.
    Slider[size_t(i)]->setAccessibleName(Label[size_t(i)]->text());
    // On a tiny layer the computed maximum can fall below 1; the range then collapses to the
    // single value 1.
    Slider[size_t(i)]->setRange(Min, std::max(Min, Max));
    Panel_Lab[size_t(i)]->show();
    Panel_Slider[size_t(i)]->show();
  };
  set(0, QStringLiteral("X spot"), -Nearest(0.3 * W), W + Nearest(0.3 * W));
  set(1, QStringLiteral("Y spot"), -Nearest(0.3 * H), H + Nearest(0.3 * H));
  switch (FEffect) {
    case 0:
      set(2, QStringLiteral("Angle"), -180, 180);
      set(3, QStringLiteral("Ray width"), 1, Nearest(D / 4));
      set(4, QStringLiteral("Opening"), 1, 20);
      break;
    case 1:
      set(2, QStringLiteral("Angle"), -180, 180);
      set(3, QStringLiteral("Minor Axis"), 1, Nearest(D));
      set(4, QStringLiteral("Major Axis"), 1, Slider[3]->maximum());
      // The values left by the beam may break the axis rule: a ray width of 10 and an opening of 5
      // arrive as minor 10 and major 5, and the major axis is raised to 10.
      KeepMajorAxis();
      break;
    default:
      set(3, QStringLiteral("Radius"), 1, Nearest(D / 6));
      set(4, QStringLiteral("Spikes"), 1, 150);
      break;
  }
  FBusy = busy;
}

// Holds the spot's major axis at or above its minor one by moving only the major slider, whichever
// was changed. The raised value fits because SetEffect gives both sliders the same maximum.
void TFormFilters_LightStudio::KeepMajorAxis() {
  if (FEffect != 1 || Slider[4]->value() >= Slider[3]->value()) return;
  // Without the block, valueChanged would enter SliderReleased again and request a second refresh.
  const QSignalBlocker block(Slider[4]);
  Slider[4]->setValue(Slider[3]->value());
}

// The common end of a finished change. The axis rule runs before the refresh request, so the
// preview sees a valid pair.
void TFormFilters_LightStudio::SliderReleased(int Index) {
  if (FBusy) return;
  KeepMajorAxis();
  Slider[size_t(Index)]->setToolTip(QString::number(Slider[size_t(Index)]->value()));
  RequestPreviewRefresh(true);
}

TAdjustmentDialog::TDetachedEffect TFormFilters_LightStudio::LightJob(float Zoom, int32_t LayerLeft, int32_t LayerTop,
                                                                      const TRect& Rect) {
  // Positions and lengths are scaled from layer to bitmap pixels, while angles, opening and spikes
  // are not. At a Zoom of 0.25, an X of 2000 becomes 500 and a ray width of 40 becomes 10.
  const double scale = Zoom;
  switch (FEffect) {
    case 0:
      LightBeam.RayWidth = Nearest(Slider[3]->value() * scale);
      LightBeam.Opening = Slider[4]->value();
      LightBeam.Angle = Slider[2]->value();
      break;
    case 1:
      LightSpot.MajorAxis = Nearest(Slider[4]->value() * scale);
      LightSpot.MinorAxis = Nearest(Slider[3]->value() * scale);
      LightSpot.Angle = Slider[2]->value();
      break;
    default:
      LightStar.Radius = Nearest(Slider[3]->value() * scale);
      LightStar.Spikes = Slider[4]->value();
      LightStar.SpikesMax = Slider[4]->maximum();
      break;
  }
  // The controls are read here; the job reads only its own copies.
  return
      [kind = LightKinds[FEffect], cx = Nearest(Slider[0]->value() * scale), cy = Nearest(Slider[1]->value() * scale),
       color = Shape_Color->Color(), amount = Slider[6]->value(), luminosity = Slider[5]->value(),
       fade = Slider[8]->value(), blend = ComboBox_LightBlendMode->currentIndex(), darkness = -Slider[7]->value(),
       spot = LightSpot, beam = LightBeam, star = LightStar, chain = FrameLimits(),
       limits = AdjustmentFrame_LimitContext(Zoom, LayerLeft, LayerTop), Rect](TBitmap& B, const TBitmap& Untouched) {
        // The three shape records are passed whatever the kind; only the one for the current
        // effect was refreshed above, the others hold their last values. Darkness goes in negated,
        // so a slider at 200 arrives as -200.
        G_Pixlib->LightEffect(kind, B, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, cx, cy, color, amount, luminosity,
                              fade, blend, darkness, spot, beam, star);
        // Must follow the light, since it works on the lit B together with the Untouched pixels.
        ApplyLimitingChain(chain, limits, B, Untouched, Rect);
      };
}

// Builds the job and runs it at once, so the preview follows the same steps as a detached apply.
void TFormFilters_LightStudio::RunEffect(TBitmap& B, const TBitmap& Untouched, bool /*ForApply*/, int32_t LayerLeft,
                                         int32_t LayerTop, float Zoom, const TRect& Rect) {
  LightJob(Zoom, LayerLeft, LayerTop, Rect)(B, Untouched);
}

TAdjustmentDialog::TDetachedEffect TFormFilters_LightStudio::DetachedApplyEffect(int32_t LayerLeft, int32_t LayerTop,
                                                                                 const TRect& Rect, const TBitmap&) {
  // A zoom of 1 uses the slider values unscaled, as they are already in full-size pixels.
  return LightJob(1.0f, LayerLeft, LayerTop, Rect);
}

void TFormFilters_LightStudio::AfterApply() {
  // The darkening of the light just burnt in is not applied again by the next one.
  const bool busy = std::exchange(FBusy, true);
  // Only this slider is reset; position, size and colour stay for the next light.
  Slider[7]->setValue(0);
  FBusy = busy;
}

void TFormFilters_LightStudio::showEvent(QShowEvent* Event) {
  MouseModeChanged();
  TAdjustmentDialog::showEvent(Event);
}

// Settings are written before the base class handles the event, so they are kept however the
// dialog is closed.
void TFormFilters_LightStudio::closeEvent(QCloseEvent* Event) {
  SaveSettings();
  TAdjustmentDialog::closeEvent(Event);
}

// ---- picking colours and placing the light ----

void TFormFilters_LightStudio::StartColorPick(QToolButton* Sender) {
  // Connected to toggled, so it runs both when a picker goes down and when it comes up.
  TAdjustmentDialog::StartColorPick(Sender, PickerButtons());
}

std::vector<QToolButton*> TFormFilters_LightStudio::PickerButtons() const {
  return {button_picker, button_pickerSelectivity};
}

void TFormFilters_LightStudio::ColorPicked(TColor Color) {
  // A colour picked for the selectivity button must not change the light's own colour.
  if (button_picker->isChecked()) Shape_Color->SetColor(Color, false);
}

// Turns a click on the preview into layer pixels. With a layer 4000 wide shown 500 wide, f is
// 0.125 and a click at (100, 50) sets the sliders to 800 and 400. Both axes use the width ratio,
// and the sliders clamp points beyond their range.
void TFormFilters_LightStudio::PreviewPointPlaced(QPoint P) {
  // The width test avoids dividing by zero; without the zoomed view, preview and layer pixels are
  // taken one to one.
  const double f = SpeedButton2->isChecked() && FFullSize.cx > 0 ? double(FPreviewSize.cx) / FFullSize.cx : 1.0;
  const bool busy = std::exchange(FBusy, true);
  Slider[0]->setValue(Nearest(P.x() / f));
  Slider[1]->setValue(Nearest(P.y() / f));
  FBusy = busy;
}

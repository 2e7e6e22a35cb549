/*
 * Builds the wizard panel and keeps its preview in step with nine sliders. SetSourceBitmap stores
 * the untouched picture in a memory stream; each slider change copies all slider values into the
 * filter, reloads the work bitmap from that stream, applies the filter and shows the result, so
 * corrections never pile up. Suggestions go the other way, from the filter to the sliders. Busy
 * mutes the slider handler while code moves the sliders, and a timer limits how often a drag
 * redraws.
 */
#include "adjustments/QuickFix_Frame_Unit.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <utility>

#include "document/GlobalHelpers.h"
#include "document/ImageIO.h"
#include "platform/vcl/Bitmap.h"

bool G_QuickFixWizardOn = false;
TQuickFix_Frame* G_QuickFixFrame = nullptr;

namespace {

// One slider row: its caption, the object name given to the slider, and its range.
struct TRow {
  const char* Caption;
  const char* Name;
  int32_t Min, Max;
};
// The row number is also the index into TrackBars and the filter's Adjustments, so the order here
// decides which correction a slider drives.
constexpr TRow Rows[9] = {
    {"- Auto Stretch +", "TrackBar_HistoStretch", 0, 100},
    {"- Gamma Correction +", "TrackBar_Gamma", -100, 100},
    {"- Contrast +", "TrackBar_Contrast", -100, 100},
    {"- Saturation +", "TrackBar_Saturation", -100, 100},
    {"- Color Cast Detection +", "TrackBar_ColorCast", 0, 100},
    {"- Fill Light +", "TrackBar_SmartFlash", 0, 100},
    {"- Back Light +", "TrackBar_ReduceHilights", 0, 100},
    {"- Shadows Level +", "TrackBar_ShadowsLevel", 0, 100},
    {"- Highlights Level +", "TrackBar_HighLightsLevel", 0, 100},
};

}  // namespace

TQuickFix_Frame::TQuickFix_Frame(QWidget* Owner)
    : QFrame(Owner), FFilter(std::make_unique<TKavro_Filter_QuickFix>(G_BitmapEditor.get())),
      FWork(std::make_unique<TBitmap>()) {
  setObjectName(QStringLiteral("QuickFix_Frame"));
  setFrameShape(QFrame::StyledPanel);
  setFixedWidth(250);
  // At 100 percent the bar goes back to 0, so it looks idle between runs instead of staying full.
  FFilter->OnProgress = [this](TKavro_Filter*, int32_t Percent) {
    ProgressBar1->setValue(Percent >= 100 ? 0 : Percent);
  };
  FWork->SetPixelFormat(pf24bit);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(2, 2, 2, 2);
  root->setSpacing(2);
  Panel_Title = new QLabel(QStringLiteral("Quick Fix Wizard"), this);
  Panel_Title->setAlignment(Qt::AlignCenter);
  Panel_Title->setStyleSheet(QStringLiteral("font-weight: bold;"));
  root->addWidget(Panel_Title);
  auto* buttons = new QHBoxLayout();
  ButtonDone = new QPushButton(QStringLiteral("Close"), this);
  Button_Test = new QPushButton(QStringLiteral("Apply"), this);
  ButtonSuggest = new QPushButton(QStringLiteral("Suggest!"), this);
  for (QPushButton* b : {ButtonDone, Button_Test, ButtonSuggest}) buttons->addWidget(b);
  root->addLayout(buttons);
  Panel4 = new QWidget(this);
  const QScreen* screen = QGuiApplication::primaryScreen();
  Panel4->setFixedHeight(screen && screen->geometry().height() < 750 ? 180 : 191);
  auto* pl = new QVBoxLayout(Panel4);
  pl->setContentsMargins(0, 0, 0, 0);
  ImageEnView1 = new QLabel(Panel4);
  ImageEnView1->setAlignment(Qt::AlignCenter);
  pl->addWidget(ImageEnView1);
  root->addWidget(Panel4);
  // The slider rows scroll on screens too low for all nine.
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* sliders = new QWidget(scroll);
  auto* sl = new QVBoxLayout(sliders);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->setSpacing(1);
  scroll->setWidget(sliders);
  root->addWidget(scroll, 1);
  for (int i = 0; i < 9; ++i) {
    const TRow& r = Rows[i];
    sl->addWidget(new QLabel(QString::fromUtf8(r.Caption), sliders), 0, Qt::AlignHCenter);
    auto* s = new QSlider(Qt::Horizontal, sliders);
    s->setObjectName(QLatin1String(r.Name));
    s->setRange(r.Min, r.Max);
    s->setValue(0);
    TrackBars[size_t(i)] = s;
    sl->addWidget(s);
    connect(s, &QSlider::valueChanged, this, [this, s] {
      // While the handle is held, changes go through the throttled handler; keyboard, wheel and
      // programmed changes are applied at once.
      if (s->isSliderDown()) TrackBar_HistoStretchChanging();
      else TrackBar_HistoStretchChange();
    });
    // The throttle may have dropped the last moves of a drag, so the release applies the final
    // position in any case.
    connect(s, &QSlider::sliderReleased, this, [this] { TrackBar_HistoStretchChange(); });
    // The parameter set takes each row's range.
    FFilter->Adjustments[size_t(i)].Low = r.Min;
    FFilter->Adjustments[size_t(i)].High = r.Max;
  }
  ProgressBar1 = new QProgressBar(sliders);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setMaximumHeight(10);
  sl->addWidget(ProgressBar1);
  sl->addStretch(1);
  Timer_QFixWiz = new QTimer(this);
  Timer_QFixWiz->setInterval(100);
  // Stopping on its first tick makes the timer a one-shot: being active means that less than about
  // 100 ms have passed since the last redraw of a drag.
  connect(Timer_QFixWiz, &QTimer::timeout, Timer_QFixWiz, &QTimer::stop);
  connect(ButtonDone, &QPushButton::clicked, this, [this] { ButtonDoneClick(); });
  connect(Button_Test, &QPushButton::clicked, this, [this] { Button_TestClick(); });
  connect(ButtonSuggest, &QPushButton::clicked, this, [this] { ButtonSuggestClick(); });
  ResetCorrections();
  UpdateHints();
}

TQuickFix_Frame::~TQuickFix_Frame() {
  // Cleared only when it points at this panel, so that destroying another instance does not drop a
  // live one.
  if (G_QuickFixFrame == this) G_QuickFixFrame = nullptr;
}

// Shows the picture without corrections, even if the sliders are not at 0; they take effect at the
// next change. The conversion to 24 bits comes before storing, so the stream holds the format the
// filter is given.
void TQuickFix_Frame::SetSourceBitmap(const TBitmap& Bitmap) {
  FWork->Assign(Bitmap);
  FWork->SetPixelFormat(pf24bit);
  FUnprocessed.Clear();
  ImgIO_BitmapToStream(*FWork, FUnprocessed);
  FUnprocessed.Seek(0, soBeginning);
  ShowWork();
}

void TQuickFix_Frame::ReloadWork() {
  // Before any picture is set the stream is empty and the work bitmap is left alone.
  if (FUnprocessed.Size() == 0) return;
  FUnprocessed.Seek(0, soBeginning);
  ImgIO_BitmapFromStream(*FWork, FUnprocessed);
  FUnprocessed.Seek(0, soBeginning);
  FWork->SetPixelFormat(pf24bit);
}

void TQuickFix_Frame::ShowWork() {
  if (FWork->Width() <= 0 || FWork->Height() <= 0) {
    ImageEnView1->clear();
    return;
  }
  ImageEnView1->setPixmap(QPixmap::fromImage(BitmapToQImage(*FWork)));
}

void TQuickFix_Frame::UpdateHints() {
  for (QSlider* s : TrackBars) s->setToolTip(QString::number(s->value()));
}

// Returns the levels to the full 0 to 255 range and all values to 0, but does not redraw the
// preview.
void TQuickFix_Frame::ResetCorrections() {
  FFilter->LowLevels.fill(0);
  FFilter->HighLevels.fill(255);
  for (TbeQuickFixSetting& a : FFilter->Adjustments) a.Value = 0;
  // The former state is put back afterwards rather than false, so a caller that had already set
  // Busy keeps it.
  const bool busy = std::exchange(Busy, true);
  for (QSlider* s : TrackBars) s->setValue(0);
  Busy = busy;
  UpdateHints();
}

void TQuickFix_Frame::TrackBar_HistoStretchChange() {
  if (Busy) return;
  UpdateHints();
  for (size_t i = 0; i < 9; ++i) FFilter->Adjustments[i].Value = TrackBars[i]->value();
  ReloadWork();
  if (FWork->Width() > 0) FFilter->Apply(FWork.get(), BE_WholeRect(*FWork), false, false);
  ShowWork();
}

void TQuickFix_Frame::TrackBar_HistoStretchChanging() {
  if (Timer_QFixWiz->isActive()) return;
  // Started before the work, so the time spent filtering counts towards the interval.
  Timer_QFixWiz->start();
  TrackBar_HistoStretchChange();
}

void TQuickFix_Frame::ButtonSuggestClick() {
  // The suggestion must be drawn from the untouched picture, not from one already corrected by the
  // sliders.
  ReloadWork();
  if (FWork->Width() <= 0) return;
  FFilter->Suggest(FWork.get(), BE_WholeRect(*FWork));
  ShowWork();
  // Without Busy the first setValue would run the change handler, which copies all nine sliders
  // into Adjustments and would overwrite the suggested values not yet shown with old positions.
  const bool busy = std::exchange(Busy, true);
  for (size_t i = 0; i < 9; ++i) TrackBars[i]->setValue(FFilter->Adjustments[i].Value);
  Busy = busy;
  UpdateHints();
}

void TQuickFix_Frame::Button_TestClick() {
  if (OnApplyFix) OnApplyFix(this);
}

void TQuickFix_Frame::ButtonDoneClick() {
  if (OnCloseWizard) OnCloseWizard(this);
}

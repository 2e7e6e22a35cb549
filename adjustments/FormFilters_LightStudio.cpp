#include "adjustments/FormFilters_LightStudio.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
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

#include "adjustments/FormColorZoom.h"
#include "adjustments/AdjustmentDialog.h"
#include "document/GlobalHelpers.h"
#include "document/ImageIO.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "document/base/RegistrySettings.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/win/Dialogs.h"

namespace {

const char* const SettingsSection = "TFormFilters_LightStudio";
// The light effect's kind for each entry of the effect list.
constexpr int32_t LightKinds[4] = {1, 0, 2, 3};

int32_t Nearest(double v) { return int32_t(Round(v)); }

}  // namespace

TFormFilters_LightStudio::TFormFilters_LightStudio(QWidget* Parent) : TEditDialog(Parent) {
  setObjectName(QStringLiteral("FormFilters_LightStudio"));
  setWindowTitle(QStringLiteral("Light studio"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  Timer_RefreshPreview = new QTimer(this);
  Timer_RefreshPreview->setInterval(150);
  connect(Timer_RefreshPreview, &QTimer::timeout, this, [this] {
    Timer_RefreshPreview->setInterval(std::max(150, FLastDuration));
    RefreshPreview();
  });
  FBusy = true;
  BuildControls();
  PrepareSources();
  SetEffect(0);
  Slider[2]->setValue(45);
  Slider[3]->setValue(10);
  Slider[4]->setValue(5);
  // The light starts in the middle of the layer.
  Slider[0]->setValue(FFullSize.cx / 2);
  Slider[1]->setValue(FFullSize.cy / 2);
  FBusy = false;
}

TFormFilters_LightStudio::~TFormFilters_LightStudio() {
  if (FormColorZoom) FormColorZoom->close();
}

void TFormFilters_LightStudio::BuildControls() {
  auto* root = new QHBoxLayout(this);
  root->setContentsMargins(4, 4, 4, 4);
  auto* previewColumn = new QVBoxLayout();
  auto* bar = new QHBoxLayout();
  AddViewButtons(this, bar, SpeedButton1, SpeedButton2);
  bar->addSpacing(12);
  SpeedButton3 = new QToolButton(this);
  SpeedButton3->setText(QStringLiteral("Move"));
  SpeedButton3->setToolTip(QStringLiteral("Set Down to move the preview by the mouse"));
  SpeedButton4 = new QToolButton(this);
  SpeedButton4->setText(QStringLiteral("Light"));
  SpeedButton4->setToolTip(QStringLiteral("Set Down to Put the Light source on the preview by the mouse"));
  auto* mouseMode = new QButtonGroup(this);
  for (QToolButton* b : {SpeedButton3, SpeedButton4}) {
    b->setCheckable(true);
    mouseMode->addButton(b);
    bar->addWidget(b);
  }
  SpeedButton3->setChecked(true);
  bar->addStretch(1);
  previewColumn->addLayout(bar);
  auto* box = new QFrame(this);
  box->setFrameShape(QFrame::StyledPanel);
  box->setFixedSize(BoxWidth, BoxHeight);
  ScrollBox1 = box;
  Image1 = new QLabel(ScrollBox1);
  Image1->setMouseTracking(true);
  Image1->installEventFilter(this);
  Image1->setCursor(Qt::OpenHandCursor);
  previewColumn->addWidget(ScrollBox1);
  auto* limitsRow = new QHBoxLayout();
  TFrameLimitControls limits;
  BuildFrameLimitControls(this, limitsRow, limits);
  ComboBox2 = limits.ComboBox2;
  Label10 = limits.Percent;
  Edit1 = limits.Edit1;
  ComboBox4 = limits.ComboBox4;
  Panel_ColorMaskCtrls = limits.Panel_ColorMaskCtrls;
  button_pickerSelectivity = limits.button_pickerSelectivity;
  Shape_SelectivityColor = limits.Shape_SelectivityColor;
  CheckBox_ExcludeColor = limits.CheckBox_ExcludeColor;
  Slider_ColorMask = limits.Slider_ColorMask;
  previewColumn->addLayout(limitsRow);
  previewColumn->addStretch(1);
  root->addLayout(previewColumn);

  auto* commands = new QVBoxLayout();
  auto* effectRow = new QHBoxLayout();
  effectRow->addWidget(new QLabel(QStringLiteral("Light Effect:"), this));
  ComboBox_SelectLightEffect = new QComboBox(this);
  ComboBox_SelectLightEffect->addItems(
      {QStringLiteral("Double Beam"), QStringLiteral("Elliptic Spot"), QStringLiteral("SuperNova"), QStringLiteral("Sun")});
  effectRow->addWidget(ComboBox_SelectLightEffect, 1);
  commands->addLayout(effectRow);
  Panel_Sliders = new QWidget(this);
  Panel_Sliders->setFixedWidth(270);
  auto* sl = new QVBoxLayout(Panel_Sliders);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->setSpacing(2);
  for (int i = 0; i < 9; ++i) {
    const size_t k = size_t(i);
    Panel_Slider[k] = new QWidget(Panel_Sliders);
    auto* row = new QVBoxLayout(Panel_Slider[k]);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    Label[k] = new QLabel(Panel_Slider[k]);
    Label[k]->setAlignment(Qt::AlignCenter);
    Slider[k] = new QSlider(Qt::Horizontal, Panel_Slider[k]);
    Slider[k]->setObjectName(QStringLiteral("Slider%1").arg(i + 1));
    row->addWidget(Label[k]);
    row->addWidget(Slider[k]);
    sl->addWidget(Panel_Slider[k]);
    connect(Slider[k], &QSlider::valueChanged, this, [this, i] {
      if (Slider[size_t(i)]->isSliderDown()) {
        if (!FBusy) RequestPreviewRefresh(false);
      } else {
        SliderReleased(i);
      }
    });
    connect(Slider[k], &QSlider::sliderReleased, this, [this, i] { SliderReleased(i); });
  }
  const char* fixed[4] = {"- Luminosity +", "- Color +", "- Surrounding Darkness +", "- Fade +"};
  const int32_t maxima[4] = {100, 100, 200, 100};
  const int32_t starts[4] = {60, 50, 0, 0};
  for (int i = 0; i < 4; ++i) {
    Label[size_t(5 + i)]->setText(QString::fromUtf8(fixed[i]));
    Slider[size_t(5 + i)]->setRange(0, maxima[i]);
    Slider[size_t(5 + i)]->setValue(starts[i]);
  }
  Panel_LightBlendMode = new QWidget(Panel_Sliders);
  auto* blend = new QGridLayout(Panel_LightBlendMode);
  blend->setContentsMargins(0, 0, 0, 0);
  blend->addWidget(new QLabel(QStringLiteral("Blend Mode"), Panel_LightBlendMode), 0, 0, 1, 3, Qt::AlignCenter);
  ComboBox_LightBlendMode = new QComboBox(Panel_LightBlendMode);
  ComboBox_LightBlendMode->addItems(
      {QStringLiteral("Normal"), QStringLiteral("HardLight"), QStringLiteral("Overlay"), QStringLiteral("Boost")});
  Shape_Color = new TColorBox(Panel_LightBlendMode);
  Shape_Color->SetColor(0xFFFFFF, false);
  button_picker = new QToolButton(Panel_LightBlendMode);
  button_picker->setText(QStringLiteral("Pick"));
  button_picker->setCheckable(true);
  button_picker->setToolTip(QStringLiteral("Pick Color from Picture Preview"));
  blend->addWidget(ComboBox_LightBlendMode, 1, 0);
  blend->addWidget(Shape_Color, 1, 1);
  blend->addWidget(button_picker, 1, 2);
  sl->addWidget(Panel_LightBlendMode);
  commands->addWidget(Panel_Sliders);
  commands->addStretch(1);
  auto* applyRow = new QHBoxLayout();
  PreviewBtn = new QPushButton(QStringLiteral("Before/After Preview"), this);
  btnApply = new QPushButton(QStringLiteral("Apply"), this);
  applyRow->addWidget(PreviewBtn);
  applyRow->addWidget(btnApply);
  commands->addLayout(applyRow);
  auto* okRow = new QHBoxLayout();
  BitBtn2 = new QPushButton(QStringLiteral("Ok"), this);
  BitBtn2->setEnabled(false);
  BitBtn1 = new QPushButton(QStringLiteral("Cancel"), this);
  okRow->addWidget(BitBtn2);
  okRow->addWidget(BitBtn1);
  commands->addLayout(okRow);
  root->addLayout(commands);

  const auto refreshNow = [this] {
    if (!FBusy) RequestPreviewRefresh(true);
  };
  connect(ComboBox_SelectLightEffect, &QComboBox::activated, this, [this](int Index) {
    SetEffect(Index);
    RequestPreviewRefresh(true);
  });
  for (QComboBox* c : {ComboBox_LightBlendMode, ComboBox2})
    connect(c, &QComboBox::currentIndexChanged, this, refreshNow);
  connect(Edit1, &QSpinBox::valueChanged, this, refreshNow);
  connect(CheckBox_ExcludeColor, &QCheckBox::toggled, this, refreshNow);
  connect(Shape_Color, &TColorBox::Changed, this, refreshNow);
  connect(Shape_SelectivityColor, &TColorBox::Changed, this, refreshNow);
  connect(Slider_ColorMask, &QSlider::valueChanged, this, [this, limits](int v) {
    limits.Label19->setText(QStringLiteral("%1 %").arg(v));
    if (!Slider_ColorMask->isSliderDown() && !FBusy) RequestPreviewRefresh(true);
  });
  connect(Slider_ColorMask, &QSlider::sliderReleased, this, refreshNow);
  connect(ComboBox4, &QComboBox::currentIndexChanged, this, [this, refreshNow](int Choice) {
    Panel_ColorMaskCtrls->setVisible(Choice > 0);
    if (Choice >= 1 && Choice <= 6)
      Shape_SelectivityColor->SetColor(ColorMaskChoiceColor(Choice, Shape_SelectivityColor->Color()), false);
    refreshNow();
  });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] {
    FScrollX = FSavedScrollX;
    FScrollY = FSavedScrollY;
    RefreshPreview();
  });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] {
    FSavedScrollX = FScrollX;
    FSavedScrollY = FScrollY;
    RefreshPreview();
  });
  connect(SpeedButton3, &QToolButton::toggled, this, [this](bool Down) {
    FDragMode = Down;
    if (Down) Image1->setCursor(Qt::OpenHandCursor);
  });
  connect(SpeedButton4, &QToolButton::toggled, this, [this](bool Down) {
    FDragMode = !Down;
    if (Down) Image1->setCursor(Qt::PointingHandCursor);
  });
  connect(button_picker, &QToolButton::toggled, this, [this] { StartColorPick(button_picker); });
  connect(button_pickerSelectivity, &QToolButton::toggled, this, [this] { StartColorPick(button_pickerSelectivity); });
  connect(PreviewBtn, &QPushButton::pressed, this, [this] { RenderPreview(true, false); });
  connect(PreviewBtn, &QPushButton::released, this, [this] { RefreshPreview(); });
  connect(btnApply, &QPushButton::clicked, this, [this] { ApplyChanges(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
}

void TFormFilters_LightStudio::PrepareSources() {
  ClearDecoded();
  FHasLayer = G_CurrentProject && G_CurrentProject->CurrentImgLayerIndex >= 1;
  Editor_BuildLayerPreviewStreams(BoxWidth, BoxHeight, false, FSourceStream, FAlphaStream, FPreviewStream,
                                  FPreviewAlphaStream, FFullSize, FPreviewSize);
  bool selected = false;
  AdjustmentFrame_TargetRect(FTarget, selected);
  const int32_t index = FHasLayer ? G_CurrentProject->CurrentImgLayerIndex : 0;
  FScrollX = FScrollY = 0;
  FSavedScrollX = std::max(0, Layers_ImageToLayerX((FTarget.Left + FTarget.Right) / 2 - BoxWidth / 2, index));
  FSavedScrollY = std::max(0, Layers_ImageToLayerY((FTarget.Top + FTarget.Bottom) / 2 - BoxHeight / 2, index));
}

void TFormFilters_LightStudio::ClearDecoded() {
  FSourceFull.reset();
  FSourcePreview.reset();
  FAlphaFull.reset();
  FAlphaPreview.reset();
}

TBitmap& TFormFilters_LightStudio::Source(bool FullSize) {
  const bool full = FullSize || !SpeedButton2->isChecked();
  std::unique_ptr<TBitmap>& b = full ? FSourceFull : FSourcePreview;
  if (!b) {
    b = std::make_unique<TBitmap>();
    AdjustmentFrame_Decode(full ? FSourceStream : FPreviewStream, *b);
    b->SetPixelFormat(pf24bit);
  }
  return *b;
}

void TFormFilters_LightStudio::ShowLightStudio(int32_t EffectIndex) {
  show();
  raise();
  if (EffectIndex >= 0) SetEffect(EffectIndex);
  RefreshPreview();
}

void TFormFilters_LightStudio::LoadLastSettings() {
  const QString section = QLatin1String(SettingsSection);
  SetEffect(RegReadInteger(section, QStringLiteral("Filter_Idx"), FEffect));
  const bool busy = std::exchange(FBusy, true);
  const bool zoomed = RegReadInteger(section, QStringLiteral("zoomed"), SpeedButton2->isChecked() ? 1 : 0) == 1;
  (zoomed ? SpeedButton2 : SpeedButton1)->setChecked(true);
  Shape_Color->SetColor(G_PaintColor, false);
  for (QSlider* s : Slider) {
    const int32_t v = RegReadInteger(section, s->objectName() + QStringLiteral("_value"), s->value());
    // A position outside the current range is refused: the slider keeps its own.
    if (v >= s->minimum() && v <= s->maximum()) s->setValue(v);
  }
  KeepMajorAxis();
  FBusy = busy;
}

void TFormFilters_LightStudio::SaveSettings() {
  const QString section = QLatin1String(SettingsSection);
  RegWriteInteger(section, QStringLiteral("zoomed"), SpeedButton2->isChecked() ? 1 : 0);
  RegWriteInteger(section, QStringLiteral("Filter_Idx"), FEffect);
  for (QSlider* s : Slider) RegWriteInteger(section, s->objectName() + QStringLiteral("_value"), s->value());
}

void TFormFilters_LightStudio::SetEffect(int32_t Index) {
  const bool busy = std::exchange(FBusy, true);
  Timer_RefreshPreview->stop();
  FEffect = std::clamp(Index, 0, 3);
  ComboBox_SelectLightEffect->setCurrentIndex(FEffect);
  const int32_t W = FFullSize.cx, H = FFullSize.cy;
  const double D = std::sqrt(double(W) * W + double(H) * H);
  for (int i = 0; i < 5; ++i) Panel_Slider[size_t(i)]->hide();
  for (int i = 5; i < 9; ++i) Panel_Slider[size_t(i)]->show();
  auto set = [this](int i, const QString& Caption, int32_t Min, int32_t Max) {
    Label[size_t(i)]->setText(QStringLiteral("- ") + Caption + QStringLiteral(" +"));
    Slider[size_t(i)]->setRange(Min, std::max(Min, Max));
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
      KeepMajorAxis();
      break;
    default:
      set(3, QStringLiteral("Radius"), 1, Nearest(D / 6));
      set(4, QStringLiteral("Spikes"), 1, 150);
      break;
  }
  FBusy = busy;
}

void TFormFilters_LightStudio::KeepMajorAxis() {
  if (FEffect != 1 || Slider[4]->value() >= Slider[3]->value()) return;
  const QSignalBlocker block(Slider[4]);
  Slider[4]->setValue(Slider[3]->value());
}

void TFormFilters_LightStudio::SliderReleased(int Index) {
  if (FBusy) return;
  KeepMajorAxis();
  Slider[size_t(Index)]->setToolTip(QString::number(Slider[size_t(Index)]->value()));
  RequestPreviewRefresh(true);
}

void TFormFilters_LightStudio::RequestPreviewRefresh(bool Immediate) {
  RequestThrottledRefresh(Timer_RefreshPreview, Immediate, [this] { RefreshPreview(); });
}

void TFormFilters_LightStudio::RefreshPreview() {
  QElapsedTimer clock;
  clock.start();
  if (!FBusy) RenderPreview(false, false);
  FLastDuration = std::max<int32_t>(50, int32_t(clock.elapsed()));
}

float TFormFilters_LightStudio::PreviewScale() const {
  return SpeedButton2->isChecked() && FFullSize.cx > 0 ? float(FPreviewSize.cx) / float(FFullSize.cx) : 1.0f;
}

TLimitSettings TFormFilters_LightStudio::CurrentLimits() const {
  TLimitSettings l;
  l.ColorMask = ComboBox4->currentIndex();
  l.SelectivityColor = Shape_SelectivityColor->Color();
  l.Selectivity = Slider_ColorMask->value();
  l.ExcludeColor = CheckBox_ExcludeColor->isChecked();
  l.Method = ComboBox2->currentIndex();
  l.Percent = Edit1->value();
  return l;
}

void TFormFilters_LightStudio::RenderPreview(bool BeforeOnly, bool FullSize) {
  if (!G_CurrentProject || !G_Output || FSourceStream.Size() == 0) return;
  const TKavro_Output_Img_Layer* layer = FHasLayer ? G_Output->ImgLayer(G_CurrentProject->CurrentImgLayerIndex) : nullptr;
  const int32_t layerLeft = layer ? layer->X : 0, layerTop = layer ? layer->Y : 0;
  const bool fit = SpeedButton2->isChecked();
  if (fit) FScrollX = FScrollY = 0;
  const float scale = FullSize ? 1.0f : PreviewScale();
  TBitmap& B = Source(FullSize);
  const TRect rect = AdjustmentFrame_RenderRect(FTarget, layerLeft, layerTop, FFullSize, scale, !FullSize,
                                     TPoint{FScrollX, FScrollY}, TSize{BoxWidth, BoxHeight}, B);
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  TBitmap before(rect.Width(), rect.Height(), pf24bit);
  G_Pixlib->CopyRectPixels(B, before, TRect{0, 0, rect.Width(), rect.Height()}, rect);

  if (!BeforeOnly) {
    switch (FEffect) {
      case 0:
        LightBeam.RayWidth = Nearest(Slider[3]->value() * double(scale));
        LightBeam.Opening = Slider[4]->value();
        LightBeam.Angle = Slider[2]->value();
        break;
      case 1:
        LightSpot.MajorAxis = Nearest(Slider[4]->value() * double(scale));
        LightSpot.MinorAxis = Nearest(Slider[3]->value() * double(scale));
        LightSpot.Angle = Slider[2]->value();
        break;
      default:
        LightStar.Radius = Nearest(Slider[3]->value() * double(scale));
        LightStar.Spikes = Slider[4]->value();
        LightStar.SpikesMax = Slider[4]->maximum();
        break;
    }
    G_Pixlib->LightEffect(LightKinds[FEffect], B, rect.Left, rect.Top, rect.Right, rect.Bottom,
                          Nearest(Slider[0]->value() * double(scale)), Nearest(Slider[1]->value() * double(scale)),
                          Shape_Color->Color(), Slider[6]->value(), Slider[5]->value(), Slider[8]->value(),
                          ComboBox_LightBlendMode->currentIndex(), -Slider[7]->value(), LightSpot, LightBeam,
                          LightStar);
    ApplyLimitingChain(CurrentLimits(), AdjustmentFrame_LimitContext(scale, layerLeft, layerTop), B, before, rect);
  }
  if (FullSize) {
    AdjustmentFrame_Encode(B, ResultStream);
    ClearDecoded();
    return;
  }
  ShowPicture(B);
  // The cached source stays unlit.
  G_Pixlib->CopyRectPixels(before, B, rect, TRect{0, 0, rect.Width(), rect.Height()});
}

void TFormFilters_LightStudio::ShowPicture(const TBitmap& Shown) {
  const bool fit = SpeedButton2->isChecked();
  const int32_t x0 = fit ? 0 : FScrollX, y0 = fit ? 0 : FScrollY;
  const int32_t w = std::min(Shown.Width() - x0, fit ? Shown.Width() : BoxWidth);
  const int32_t h = std::min(Shown.Height() - y0, fit ? Shown.Height() : BoxHeight);
  if (w <= 0 || h <= 0) return;
  const TBitmap* alpha = nullptr;
  if (FHasLayer) {
    std::unique_ptr<TBitmap>& a = fit ? FAlphaPreview : FAlphaFull;
    TMemoryStream& s = fit ? FPreviewAlphaStream : FAlphaStream;
    if (!a && s.Size() > 0) {
      a = std::make_unique<TBitmap>();
      AdjustmentFrame_Decode(s, *a);
    }
    if (a && a->Width() >= x0 + w && a->Height() >= y0 + h) alpha = a.get();
  }
  Image1->setPixmap(QPixmap::fromImage(AdjustmentFrame_ScreenImage(Shown, alpha, x0, y0, w, h, BoxWidth / 20)));
  Image1->resize(w, h);
  Image1->move(std::max(0, (BoxWidth - w) / 2), std::max(0, (BoxHeight - h) / 2));
}

void TFormFilters_LightStudio::ApplyChanges() {
  ResultStream.Clear();
  RenderPreview(false, true);
  if (ResultStream.Size() == 0) {
    QApplication::restoreOverrideCursor();
    ShowMessage(QStringLiteral("Nothing to Apply; Please check that the layer you are editing does show inside the "
                               "Work Area / Selected Area"));
    return;
  }
  BitBtn2->setEnabled(true);
  AdjustmentFrame_TakeResult(ResultStream, FSourceStream, FPreviewStream, BoxWidth, BoxHeight);
  ClearDecoded();
  // The darkening of the light just burnt in is not applied again by the next one.
  const bool busy = std::exchange(FBusy, true);
  Slider[7]->setValue(0);
  FBusy = busy;
  RefreshPreview();
}

void TFormFilters_LightStudio::BitBtn2Click() {
  if (ResultStream.Size() == 0 || !G_CurrentProject) return;
  AdjustmentFrame_StoreResult(ResultStream);
  DialogApplied();
  setResult(QDialog::Accepted);
  close();
}

void TFormFilters_LightStudio::reject() { close(); }

void TFormFilters_LightStudio::showEvent(QShowEvent* Event) {
  FDragMode = SpeedButton3->isChecked();
  TEditDialog::showEvent(Event);
}

void TFormFilters_LightStudio::closeEvent(QCloseEvent* Event) {
  Timer_RefreshPreview->stop();
  if (FormColorZoom) FormColorZoom->close();
  SaveSettings();
  ClearDecoded();
  Event->accept();
}

// ---- picking colours, dragging the preview and placing the light ----

void TFormFilters_LightStudio::StartColorPick(QToolButton* Sender) {
  Timer_RefreshPreview->stop();
  FPicking = button_picker->isChecked() || button_pickerSelectivity->isChecked();
  if (Sender->isChecked()) {
    QToolButton* other = Sender == button_picker ? button_pickerSelectivity : button_picker;
    const QSignalBlocker block(other);
    other->setChecked(false);
    Image1->setCursor(Qt::CrossCursor);
    RenderPreview(true, false);
  } else if (!FPicking) {
    Image1->setCursor(FDragMode ? Qt::OpenHandCursor : Qt::PointingHandCursor);
  }
}

bool TFormFilters_LightStudio::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != Image1) return TEditDialog::eventFilter(Watched, Event);
  const auto type = Event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return false;
  auto* e = static_cast<QMouseEvent*>(Event);
  const QPoint p = e->position().toPoint();
  const bool fit = SpeedButton2->isChecked();
  if (type == QEvent::MouseButtonPress) {
    if (!FPicking && FDragMode && !fit) {
      FDragging = true;
      FDragStart = p;
    }
    return false;
  }
  if (type == QEvent::MouseMove) {
    if (FPicking) {
      if (!FormColorZoom) FormColorZoom = new TFormColorZoom(nullptr);
      FormColorZoom->ShowAtPoint(Image1, p.x(), p.y(), true, true, QString(), false);
    } else if (FormColorZoom) {
      FormColorZoom->close();
    }
    if (FDragging) {
      const QPoint d = p - FDragStart;
      FDragStart = p;
      const int32_t maxX = std::max(0, FFullSize.cx - BoxWidth), maxY = std::max(0, FFullSize.cy - BoxHeight);
      FScrollX = std::clamp(FScrollX - d.x(), 0, maxX);
      FScrollY = std::clamp(FScrollY - d.y(), 0, maxY);
      RenderPreview(false, false);
    }
    return false;
  }
  FDragging = false;
  if (FPicking) {
    const QImage shown = Image1->pixmap().toImage();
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
    Image1->setCursor(FDragMode ? Qt::OpenHandCursor : Qt::PointingHandCursor);
    if (FormColorZoom) FormColorZoom->close();
  } else if (!FDragMode) {
    // Image1 shows the picture from the scroll offsets at actual size, the whole fitted one else.
    const double f = fit && FFullSize.cx > 0 ? double(FPreviewSize.cx) / FFullSize.cx : 1.0;
    const int32_t x = p.x() + (fit ? 0 : FScrollX), y = p.y() + (fit ? 0 : FScrollY);
    const bool busy = std::exchange(FBusy, true);
    Slider[0]->setValue(Nearest(x / f));
    Slider[1]->setValue(Nearest(y / f));
    FBusy = busy;
  }
  RequestPreviewRefresh(true);
  return false;
}

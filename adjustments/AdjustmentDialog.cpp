/*
 * Runs an adjustment dialog on two pictures: the full-size source and a copy fitted to the preview
 * box. Control changes pass through throttled refreshes into RenderPreview, which runs the effect,
 * shows it and leaves the source as it was. An Apply takes the same path at full size, and its
 * result becomes the next source. The fitted copy is then rebuilt on a pooled thread and taken
 * over on the dialog's thread before a render reads it. Ok stores the last applied result and
 * closes. PreparePreview has to load the pictures before the first refresh.
 */
#include "adjustments/AdjustmentDialog.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <exception>

#include "KG_Lib/Mypix.h"
#include "adjustments/AdjustmentFrame.h"
#include "adjustments/FormColorZoom.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/BusyPump.h"
#include "platform/vcl/RowBands.h"
#include "platform/win/Dialogs.h"

// ---- small controls ----

TSliderRowControls BuildSliderRow(QWidget* Parent) {
  TSliderRowControls r;
  r.Panel = new QWidget(Parent);
  auto* row = new QGridLayout(r.Panel);
  row->setContentsMargins(0, 0, 0, 0);
  row->setVerticalSpacing(0);
  r.Caption = new QLabel(r.Panel);
  r.Value = new QLabel(QStringLiteral("0"), r.Panel);
  r.Slider = new QSlider(Qt::Horizontal, r.Panel);
  r.Caption->setBuddy(r.Slider);
  row->addWidget(r.Caption, 0, 0, Qt::AlignRight);
  row->addWidget(r.Value, 0, 1, Qt::AlignLeft);
  // Equal stretch, with the caption aligned right and the value aligned left, makes the two meet
  // above the middle of the slider.
  row->setColumnStretch(0, 1);
  row->setColumnStretch(1, 1);
  row->addWidget(r.Slider, 1, 0, 1, 2);
  return r;
}

TRadioGroup::TRadioGroup(const QString& Caption, const QStringList& Items, int Columns, QWidget* Parent)
    : QGroupBox(Caption, Parent), FGroup(new QButtonGroup(this)) {
  // The button ids are the item positions, so checkedId serves as the item index and is -1 for an
  // empty list. Columns divides the position and must be at least 1: with 3 columns, item 4 goes
  // to row 1, column 1.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 2, 4, 2);
  for (int i = 0; i < Items.size(); ++i) {
    auto* b = new QRadioButton(Items[i], this);
    FGroup->addButton(b, i);
    grid->addWidget(b, i / Columns, i % Columns);
  }
  if (!Items.isEmpty()) FGroup->button(0)->setChecked(true);
  // idClicked reports clicks and not setChecked, so an index set from code emits no Changed.
  connect(FGroup, &QButtonGroup::idClicked, this, [this] { Q_EMIT Changed(); });
}

int TRadioGroup::ItemIndex() const { return FGroup->checkedId(); }

void TRadioGroup::SetItemIndex(int Index) {
  if (QAbstractButton* b = FGroup->button(Index)) b->setChecked(true);
}

QAbstractButton* TRadioGroup::Button(int Index) const { return FGroup->button(Index); }

TColorBox::TColorBox(QWidget* Parent) : QToolButton(Parent) {
  setAccessibleName(QStringLiteral("Color"));
  setFixedSize(40, 22);
  SetColor(0, false);
  connect(this, &QToolButton::clicked, this, [this] {
    // While the colour dialog is open, FColor holds the tried colour, so that a preview reading
    // Color() sees it. Afterwards the old colour comes back first. A chosen colour is then set and
    // announced; after a cancel, OnPreview runs once more if another colour had been tried, to
    // show the kept one again.
    const TColor kept = FColor;
    int32_t c = int32_t(kept);
    std::function<void(int32_t)> tried;
    if (OnPreview)
      tried = [this](int32_t Tried) {
        FColor = TColor(Tried);
        OnPreview(this);
      };
    const bool chosen = ChooseColor(c, {}, tried);
    const bool triedOther = FColor != kept;
    FColor = kept;
    if (chosen) SetColor(TColor(c));
    else if (triedOther && OnPreview) OnPreview(this);
  });
}

void TColorBox::SetColor(TColor Color, bool Notify) {
  FColor = Color;
  // A new style sheet polishes the button again and lays out its window: only for a new colour
  // (an Apply sets the dialog's boxes to what they already show).
  if (FShown != Color) {
    setStyleSheet(QStringLiteral("QToolButton { background-color: rgb(%1,%2,%3); border: 1px solid gray; }")
                      .arg(GetRValue(Color))
                      .arg(GetGValue(Color))
                      .arg(GetBValue(Color)));
    FShown = Color;
  }
  if (Notify) Q_EMIT Changed();
}

// ---- the frame's shared controls ----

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

// The list positions are the values: FrameLimits passes both on as numbers, and the code tests for
// 0 (Full, Master), 1 to 6 (the named colours) and 7 (CUSTOM). The order of the entries therefore
// must not change.
void BuildFrameLimitControls(QWidget* Parent, QBoxLayout* Row, TFrameLimitControls& C) {
  auto* methodGroup = new QGroupBox(QStringLiteral("Applying Method"), Parent);
  auto* ml = new QHBoxLayout(methodGroup);
  C.ComboBox2 = new QComboBox(methodGroup);
  for (const char* m : {"Full", "Average", "Dissolve", "Top --> Bottom", "Top <-- Bottom", "Left --> Right",
                        "Left <-- Right", "Top-Left --> Bottom-Right", "Top-Left <-- Bottom-Right",
                        "Bottom-Left --> Top-Right", "Bottom-Left <-- Top-Right", "Radial -->", "Radial <--"})
    C.ComboBox2->addItem(QString::fromUtf8(m));
  C.Percent = new QLabel(QStringLiteral("Percent"), methodGroup);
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
  for (const char* m : {"Master", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow", "CUSTOM"})
    C.ComboBox4->addItem(QString::fromUtf8(m));
  mg->addWidget(C.ComboBox4);
  C.Panel_ColorMaskCtrls = new QWidget(maskGroup);
  // Two rows, so that the selectivity slider keeps a usable width beside the list.
  auto* mc = new QGridLayout(C.Panel_ColorMaskCtrls);
  mc->setContentsMargins(0, 0, 0, 0);
  C.button_pickerSelectivity = new QToolButton(C.Panel_ColorMaskCtrls);
  C.button_pickerSelectivity->setText(QStringLiteral("Pick"));
  C.button_pickerSelectivity->setCheckable(true);
  C.button_pickerSelectivity->setToolTip(QStringLiteral("Pick Color from Picture Preview"));
  C.Shape_SelectivityColor = new TColorBox(C.Panel_ColorMaskCtrls);
  C.CheckBox_ExcludeColor = new QCheckBox(QStringLiteral("Exclude"), C.Panel_ColorMaskCtrls);
  C.Slider_ColorMask = new QSlider(Qt::Horizontal, C.Panel_ColorMaskCtrls);
  C.Slider_ColorMask->setRange(0, 100);
  C.Label19 = new QLabel(QStringLiteral("0 %"), C.Panel_ColorMaskCtrls);
  mc->addWidget(C.button_pickerSelectivity, 0, 0);
  mc->addWidget(new QLabel(QStringLiteral("Select."), C.Panel_ColorMaskCtrls), 0, 1);
  mc->addWidget(C.Shape_SelectivityColor, 0, 2);
  mc->addWidget(C.CheckBox_ExcludeColor, 0, 3);
  mc->addWidget(C.Slider_ColorMask, 1, 0, 1, 3);
  mc->addWidget(C.Label19, 1, 3);
  C.Panel_ColorMaskCtrls->hide();
  mg->addWidget(C.Panel_ColorMaskCtrls);
  Row->addWidget(methodGroup, 1);
  Row->addWidget(maskGroup, 1);
  // The list already stands on Full, and no signal has told the connection below so, hence the
  // percent is hidden by hand.
  C.Percent->hide();
  C.Edit1->hide();
  // The percent shows for every method but "Full".
  QObject::connect(C.ComboBox2, &QComboBox::currentIndexChanged, C.ComboBox2, [C] {
    // C was captured as a copy of the pointers, because the caller's struct may be a local, as in
    // BuildPreviewColumn, that is gone when the signal comes.
    const bool full = C.ComboBox2->currentIndex() == 0;
    C.Percent->setVisible(!full);
    C.Edit1->setVisible(!full);
  });
}

// ---- the frame ----

TAdjustmentDialog::TAdjustmentDialog(const char* Section, QWidget* Parent) : TEditDialog(Parent), FSection(Section) {
  setWindowFlag(Qt::WindowStaysOnTopHint);
  Timer_RefreshPreview = new QTimer(this);
  Timer_RefreshPreview->setInterval(150);
  connect(Timer_RefreshPreview, &QTimer::timeout, this, [this] {
    // The interval follows the cost of the last refresh, with 150 ms as the least: after one of
    // 400 ms the timer runs at 400 ms. It repeats until something stops it, such as a final
    // request, a colour pick or a close.
    Timer_RefreshPreview->setInterval(std::max(150, FLastDuration));
    RefreshPreview();
  });
  // Works as a gate that closes for 120 ms: RequestChangingRefresh starts it, and its first tick
  // stops it again.
  Timer_Changing = new QTimer(this);
  Timer_Changing->setInterval(120);
  connect(Timer_Changing, &QTimer::timeout, Timer_Changing, &QTimer::stop);
}

TAdjustmentDialog::~TAdjustmentDialog() {
  // The pooled job posts to this dialog, so the dialog must outlive it. Its result is no longer
  // taken.
  if (FFollowUp.valid()) FFollowUp.wait();
  if (FormColorZoom) FormColorZoom->close();
}

// Has to run before WireFrame, which connects the buttons made here. Without the limits
// PercentLabel comes back null and no limit controls are made; WireFrame then ends at its test of
// ComboBox2.
QVBoxLayout* TAdjustmentDialog::BuildPreviewColumn(QWidget* Title, QLabel*& PercentLabel, bool WithLimits) {
  auto* column = new QVBoxLayout();
  auto* titleBar = new QHBoxLayout();
  AddViewButtons(this, titleBar, SpeedButton1, SpeedButton2);
  titleBar->addWidget(Title, 1);
  column->addLayout(titleBar);
  auto* box = new QFrame(this);
  box->setFrameShape(QFrame::StyledPanel);
  ScrollBox1 = box;
  ScrollBox1->setFixedSize(PreviewBoxWidth, PreviewBoxHeight);
  Image1 = new QLabel(ScrollBox1);
  // Tracking delivers moves with no button down, which the zoom window needs to follow the mouse
  // during a colour pick.
  Image1->setMouseTracking(true);
  Image1->installEventFilter(this);
  column->addWidget(ScrollBox1);
  PercentLabel = nullptr;
  if (!WithLimits) return column;

  auto* options = new QHBoxLayout();
  TFrameLimitControls limits;
  BuildFrameLimitControls(this, options, limits);
  ComboBox2 = limits.ComboBox2;
  Label8 = limits.Percent;
  Edit1 = limits.Edit1;
  ComboBox4 = limits.ComboBox4;
  Panel_ColorMaskCtrls = limits.Panel_ColorMaskCtrls;
  button_pickerSelectivity = limits.button_pickerSelectivity;
  Shape_SelectivityColor = limits.Shape_SelectivityColor;
  CheckBox_ExcludeColor = limits.CheckBox_ExcludeColor;
  Slider_ColorMask = limits.Slider_ColorMask;
  PercentLabel = limits.Label19;
  column->addLayout(options);
  return column;
}

void TAdjustmentDialog::BuildOkBar(QVBoxLayout* Root) {
  auto* okBar = new QHBoxLayout();
  okBar->addStretch(1);
  BitBtn2 = new QPushButton(QStringLiteral("Ok"), this);
  // Before the first successful Apply there is no result for Ok to store.
  BitBtn2->setEnabled(false);
  BitBtn1 = new QPushButton(QStringLiteral("Cancel"), this);
  okBar->addWidget(BitBtn2);
  okBar->addWidget(BitBtn1);
  okBar->addStretch(1);
  Root->addLayout(okBar);
}

void TAdjustmentDialog::WireFrame(QLabel* PercentLabel) {
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  if (Btn_ViewOriginal) {
    // Holding the button shows the source without the effect; letting go runs the effect again.
    connect(Btn_ViewOriginal, &QPushButton::pressed, this, [this] { RenderPreview(true, false); });
    connect(Btn_ViewOriginal, &QPushButton::released, this, [this] { RefreshPreview(); });
  }
  connect(btnApply, &QPushButton::clicked, this, [this] { ApplyChanges(); });
  // A refused Ok (too little memory to store the result) says why here and leaves the dialog open:
  // an exception unwinding through Qt's delivery of the click would skip Qt's own clean-up.
  connect(BitBtn2, &QPushButton::clicked, this, [this] {
    try {
      BitBtn2Click();
    } catch (const std::exception& e) {
      Globals_LogException(this, e);
    }
  });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  // The qualified name picks this class's version, without virtual dispatch. It reaches the colour
  // boxes that exist by now; boxes made later need another call.
  TAdjustmentDialog::HookColorBoxes();
  if (!ComboBox2) return;
  // FBusy is set while code changes controls or an effect writes the source, so a signal that
  // arrives then starts no render.
  auto refreshNow = [this] {
    if (!FBusy) RequestPreviewRefresh(true);
  };
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, refreshNow);
  connect(Edit1, &QSpinBox::valueChanged, this, refreshNow);
  connect(ComboBox4, &QComboBox::currentIndexChanged, this, [this] { ComboBox4Change(); });
  connect(Shape_SelectivityColor, &TColorBox::Changed, this, [this, refreshNow] {
    // A colour chosen by hand turns the mask to CUSTOM. The list's signal is blocked, since
    // ComboBox4Change would ask for a second refresh.
    const QSignalBlocker block(ComboBox4);
    ComboBox4->setCurrentIndex(7);
    refreshNow();
  });
  connect(CheckBox_ExcludeColor, &QCheckBox::toggled, this, refreshNow);
  connect(Slider_ColorMask, &QSlider::valueChanged, this, [this, PercentLabel](int v) {
    PercentLabel->setText(QStringLiteral("%1 %").arg(v));
    Slider_ColorMask->setToolTip(QString::number(v));
    // Refreshes are throttled while the handle is dragged. A step by key or click counts as final
    // at once, and a drag gets its final refresh from the release below.
    if (!FBusy) RequestPreviewRefresh(!Slider_ColorMask->isSliderDown());
  });
  connect(Slider_ColorMask, &QSlider::sliderReleased, this, [this, PercentLabel] {
    Slider_ColorMask->setToolTip(PercentLabel->text());
    if (!FBusy) RequestPreviewRefresh(true);
  });
}

void TAdjustmentDialog::HookColorBoxes() {
  for (TColorBox* box : findChildren<TColorBox*>())
    box->OnPreview = [this](TColorBox*) {
      if (!FBusy) RefreshPreview();
    };
}

void TAdjustmentDialog::ComboBox4Change() {
  const int32_t choice = ComboBox4->currentIndex();
  // Master hides the panel. The named colours fill the box without Changed, whose handler would
  // move the list on to CUSTOM, and CUSTOM keeps the colour the box already has.
  Panel_ColorMaskCtrls->setVisible(choice > 0);
  if (choice >= 1 && choice <= 6)
    Shape_SelectivityColor->SetColor(ColorMaskChoiceColor(choice, Shape_SelectivityColor->Color()), false);
  if (!FBusy) RequestPreviewRefresh(true);
}

// A request within 120 ms of the last accepted one is dropped with no later tick to make up for
// it, unlike RequestPreviewRefresh, whose timer goes on refreshing.
void TAdjustmentDialog::RequestChangingRefresh() {
  if (Timer_Changing->isActive()) return;
  Timer_Changing->start();
  RefreshPreview();
}

void TAdjustmentDialog::SetPreviewMouseMode(TPreviewMouseMode Mode, Qt::CursorShape Cursor) {
  FMouseMode = Mode;
  FModeCursor = Cursor;
  // An x of -1000 marks that no line has been drawn yet, so the mouse handling has none to erase.
  FLastLineEnd = QPoint(-1000, 0);
  // A pick under way keeps its cross cursor; the end of the pick sets FModeCursor.
  if (!FPicking) Image1->setCursor(Cursor);
}

void TAdjustmentDialog::ReadZoomSetting() {
  // The old value is put back at the end, not false, so that a caller that is busy itself stays
  // busy.
  const bool busy = std::exchange(FBusy, true);
  const bool fit = RegReadInteger(QLatin1String(FSection), QStringLiteral("zoomed"), SpeedButton2->isChecked() ? 1 : 0) != 0;
  (fit ? SpeedButton2 : SpeedButton1)->setChecked(true);
  FBusy = busy;
}

void TAdjustmentDialog::CreatePreviewPictures() {
  // A follow-up still running would put its fitted preview over the new pictures when taken later,
  // so it is finished before the old ones are dropped.
  FinishApplyFollowUp();
  ClearPictures();
  // Index 0 does not count as a layer: its picture gets no alpha planes and is rendered with no
  // layer offset.
  FHasLayer = G_CurrentProject && G_CurrentProject->CurrentImgLayerIndex >= 1;
  auto picture = std::make_shared<TBitmap>();
  if (G_CurrentProject) Layers_LoadBitmap(false, G_CurrentProject->CurrentImgLayerIndex, *picture);
  TakeSourcePictures(std::move(picture));
}

void TAdjustmentDialog::TakeSourcePictures(std::shared_ptr<TBitmap> Picture) {
  auto preview = std::make_shared<TBitmap>();
  auto alpha = std::make_shared<TBitmap>(), alphaPreview = std::make_shared<TBitmap>();
  Editor_SplitPreviewPictures(*Picture, FBoxWidth, PreviewBoxHeight, false, *alpha, *preview, *alphaPreview);
  // The sizes are kept beside the bitmaps, since TakeApplyResult drops the fitted one while
  // RenderPreview still works out the zoom from its width.
  FFullSize = {Picture->Width(), Picture->Height()};
  FPreviewSize = {preview->Width(), preview->Height()};
  FSourceFull = std::move(Picture);
  FSourcePreview = std::move(preview);
  // An empty alpha plane, or a picture that is no layer, is stored as null, which GetAlphaMask
  // passes on as no mask.
  const bool split = FHasLayer && !alpha->Empty();
  FAlphaFull = split ? std::move(alpha) : nullptr;
  FAlphaPreview = split ? std::move(alphaPreview) : nullptr;
}

void TAdjustmentDialog::PreparePreview() {
  CreatePreviewPictures();
  bool selected = false;
  AdjustmentFrame_TargetRect(TargetRect, selected);
  FScrollX = FScrollY = 0;
  const int32_t index = FHasLayer ? G_CurrentProject->CurrentImgLayerIndex : 0;
  // The offsets that put the target's centre in the middle of the box, saved for the switch to
  // actual size. A target from 900 to 1100 and a box 400 wide give 800 before the conversion to
  // the layer. The far end is not limited here; SpeedButton1Click does that.
  FSavedScrollX = std::max(0, Layers_ImageToLayerX((TargetRect.Left + TargetRect.Right) / 2 - FBoxWidth / 2, index));
  FSavedScrollY = std::max(0, Layers_ImageToLayerY((TargetRect.Top + TargetRect.Bottom) / 2 - PreviewBoxHeight / 2, index));
  // A picture 2000 wide fitted to 400 gives 0.2. Actual size, or an empty picture, gives 1.
  PreviewZoom = SpeedButton2->isChecked() && FFullSize.cx > 0 ? float(FPreviewSize.cx) / float(FFullSize.cx) : 1.0f;
}

void TAdjustmentDialog::FitPreviewBox() {
  const QScreen* s = screen();
  if (!s || !ScrollBox1 || !layout()) return;
  // The window system's border; before the first showing, a guess.
  const int border = isVisible() && frameGeometry().width() > width() ? frameGeometry().width() - width() : 8;
  const int room = s->availableGeometry().width() - border;
  // The layout is brought up to date first, because the minimum width is read from it next.
  layout()->activate();
  // What the rest of the dialog needs beside the box. With a minimum width of 900 at a box of 500,
  // the others take 400, and 1200 of room would leave the box 800, before the limits are applied.
  const int others = layout()->totalMinimumSize().width() - FBoxWidth;
  const int32_t box = std::clamp<int32_t>(room - others, LeastPreviewBoxWidth, PreviewBoxWidth);
  if (box != FBoxWidth) {
    FBoxWidth = box;
    ScrollBox1->setFixedWidth(box);
    layout()->activate();
    RefitPreviewPictures();
  }
  // A dialog grown for a wider column earlier gives the width back.
  if (width() > room) resize(std::max(room, minimumWidth()), height());
}

void TAdjustmentDialog::RefitPreviewPictures() {
  // A running follow-up fits to the old box width. Taken now, its preview is replaced below
  // instead of replacing the new one later.
  FinishApplyFollowUp();
  if (FSourceFull) {
    auto preview = std::make_shared<TBitmap>();
    ImgProc_FitPreview(*FSourceFull, *preview, FBoxWidth - 5, PreviewBoxHeight - 5);
    FPreviewSize = {preview->Width(), preview->Height()};
    FSourcePreview = std::move(preview);
  }
  if (FAlphaFull) {
    auto alpha = std::make_shared<TBitmap>();
    // This overload fits its bitmap in place, so it gets a copy and FAlphaFull keeps its full
    // size.
    alpha->Assign(*FAlphaFull);
    ImgProc_FitPreview(*alpha, FBoxWidth - 5, PreviewBoxHeight - 5);
    FAlphaPreview = std::move(alpha);
  }
  // Scrolling by zero brings the offsets back into the range of the new box width.
  ScrollPreview(0, 0);
  // Shown at the next refresh of the preview.
  if (isVisible() && !FBusy) Timer_RefreshPreview->start();
}

void TAdjustmentDialog::ClearPictures() {
  // After an Apply, Result and FSourceFull share one bitmap, so its memory is freed when both have
  // let go.
  Result.reset();
  FSourceFull.reset();
  FSourcePreview.reset();
  FAlphaFull.reset();
  FAlphaPreview.reset();
}

// Gives the fitted preview, made when needed: from a follow-up if there is one, else by fitting
// the full source here. With no source at all it returns an empty bitmap, so the reference is
// valid in each case.
TBitmap& TAdjustmentDialog::SourcePreview() {
  if (!FSourcePreview) FinishApplyFollowUp();
  if (!FSourcePreview) {
    FSourcePreview = std::make_shared<TBitmap>();
    if (FSourceFull) ImgProc_FitPreview(*FSourceFull, *FSourcePreview, FBoxWidth - 5, PreviewBoxHeight - 5);
  }
  return *FSourcePreview;
}

TBitmap& TAdjustmentDialog::GetSourceBitmap(bool ForApply) {
  // An Apply takes the full source whatever the view. With the fitted view on, a preview works on
  // the small copy, which costs far less on a large picture.
  const bool full = ForApply || !SpeedButton2->isChecked();
  if (full && !FSourceFull) FSourceFull = std::make_shared<TBitmap>();
  TBitmap& b = full ? *FSourceFull : SourcePreview();
  b.SetPixelFormat(pf24bit);
  return b;
}

void TAdjustmentDialog::RenderPreview(bool ShowOriginal, bool ForApply) {
  // The follow-up's job reads the full source, which the effect below may write, so the job has to
  // end first.
  FinishApplyFollowUp();
  if (!G_CurrentProject || !G_Output) return;
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  const TKavro_Output_Img_Layer* layer = FHasLayer ? G_Output->ImgLayer(index) : nullptr;
  const int32_t layerLeft = layer ? layer->X : 0, layerTop = layer ? layer->Y : 0;
  const bool fit = SpeedButton2->isChecked();
  PreviewZoom = fit && FFullSize.cx > 0 ? float(FPreviewSize.cx) / float(FFullSize.cx) : 1.0f;
  if (fit) FScrollX = FScrollY = 0;
  const float zoom = ForApply ? 1.0f : PreviewZoom;
  TBitmap& source = GetSourceBitmap(ForApply);
  // The source is also what the next Apply starts from: an effect that writes beyond the piece put
  // back after showing must leave it alone.
  const bool onCopy = !ForApply && !ShowOriginal && EffectReachesWholeBitmap();
  TBitmap copy;
  if (onCopy) copy.Assign(source);
  TBitmap& B = onCopy ? copy : source;
  if (FRenderBusyCursor) QApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor on each way out, the early return and exceptions included, since override
  // cursors stack up until they are taken off.
  struct TCursorRestore {
    bool On;
    ~TCursorRestore() {
      if (On) QApplication::restoreOverrideCursor();
    }
  } restore{FRenderBusyCursor};

  const TRect rect = AdjustmentFrame_RenderRect(TargetRect, layerLeft, layerTop, FFullSize, zoom, !ForApply,
                                                TPoint{FScrollX, FScrollY}, TSize{FBoxWidth, PreviewBoxHeight}, B);
  // No part of the target is inside the picture or in view. Result then stays empty, which
  // ApplyChanges reports as nothing to apply.
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  // A preview puts the untouched piece back after showing; an Apply needs it only for the limits.
  TBitmap untouched;
  if (!ForApply || LimitingChainActs(EffectLimits(), G_Mask && G_Mask->Active)) {
    untouched.SetPixelFormat(pf24bit);
    untouched.SetSize(rect.Width(), rect.Height());
    G_Pixlib->CopyRectPixels(B, untouched, TRect{0, 0, rect.Width(), rect.Height()}, rect);
  }

  if (!ShowOriginal) {
    // An Apply may get its effect as a function that stands apart from RunEffect. Without one, and
    // for previews, RunEffect does the work.
    const TDetachedEffect detached = ForApply ? DetachedApplyEffect(layerLeft, layerTop, rect, B) : nullptr;
    if (detached) {
      // The job writes the source: a notice the pump delivers meanwhile must not render from it.
      struct TBusyWhile {
        bool& Flag;
        const bool Was;
        ~TBusyWhile() { Flag = Was; }
      } busy{FBusy, std::exchange(FBusy, true)};
      if (ApplyEffectInBands()) {
        // The controls are reset before the effect starts. FControlsResetBeside, cleared at the
        // start of each Apply, records that this has been done.
        ResetControlsBesideBands();
        FControlsResetBeside = true;
        const TbePaintBesideBands paint;
        detached(B, untouched);
      } else
        BusyPump_RunAside([&] { detached(B, untouched); });
    } else
      RunEffect(B, untouched, ForApply, layerLeft, layerTop, zoom, rect);
  }
  AfterEffect(ShowOriginal, ForApply, layerLeft, layerTop);
  if (ForApply) {
    // B is the source with the effect run on it: the result, taken as it is.
    Result = FSourceFull;
    return;
  }
  // In actual size only the part the box shows is converted.
  const int32_t x0 = fit ? 0 : FScrollX, y0 = fit ? 0 : FScrollY;
  // A picture smaller than the box is shown whole and centred: 300 wide in a box of 400 gives w =
  // 300 and a left edge at 50.
  const int32_t w = std::min(B.Width() - x0, fit ? B.Width() : FBoxWidth);
  const int32_t h = std::min(B.Height() - y0, fit ? B.Height() : PreviewBoxHeight);
  if (w > 0 && h > 0) {
    Image1->setPixmap(QPixmap::fromImage(GetCheckerComposite(B, x0, y0, w, h)));
    Image1->resize(w, h);
    Image1->move(std::max(0, (FBoxWidth - w) / 2), std::max(0, (PreviewBoxHeight - h) / 2));
  }
  // Without this the next preview, and the next Apply at actual size, would run the effect on its
  // own output. A copy is just dropped.
  if (!onCopy) G_Pixlib->CopyRectPixels(untouched, B, rect, TRect{0, 0, rect.Width(), rect.Height()});
}

const TBitmap* TAdjustmentDialog::GetAlphaMask() {
  if (!FHasLayer) return nullptr;
  const bool fit = SpeedButton2->isChecked();
  return (fit ? FAlphaPreview : FAlphaFull).get();
}

QImage TAdjustmentDialog::GetCheckerComposite(const TBitmap& Shown, int32_t X0, int32_t Y0, int32_t W, int32_t H) {
  const TBitmap* alpha = GetAlphaMask();
  // An alpha plane smaller than the shown part cannot supply all its pixels, so the picture is
  // then shown without one.
  if (alpha && (alpha->Width() < X0 + W || alpha->Height() < Y0 + H)) alpha = nullptr;
  return AdjustmentFrame_ScreenImage(Shown, alpha, X0, Y0, W, H, PreviewBoxWidth / 20);
}

void TAdjustmentDialog::RefreshPreview() {
  QElapsedTimer clock;
  clock.start();
  const bool first = std::exchange(FFirstShow, false);
  if (first && !SpeedButton2->isChecked()) {
    // The target's centre in the middle of the box.
    const int32_t index = FHasLayer ? G_CurrentProject->CurrentImgLayerIndex : 0;
    const int32_t cx = Layers_ImageToLayerX((TargetRect.Left + TargetRect.Right) / 2, index);
    const int32_t cy = Layers_ImageToLayerY((TargetRect.Top + TargetRect.Bottom) / 2, index);
    FScrollX = FScrollY = 0;
    // ScrollPreview subtracts its arguments, so from offset 0 the negated distance becomes the
    // offset itself: a centre at 1000 and a box of 400 pass -800 and give 800, within the limits.
    ScrollPreview(-(cx - FBoxWidth / 2), -(cy - PreviewBoxHeight / 2));
  }
  if (!FBusy) RenderPreview(first && FFirstShowsOriginal, false);
  // The measured time becomes the refresh timer's interval at its next tick.
  FLastDuration = std::max<int32_t>(50, int32_t(clock.elapsed()));
}

// The first request of a run refreshes at once and starts the timer. Later ones are dropped,
// because the timer's ticks, connected by its owner, refresh with the newest settings. A run has
// to end with a final request, which stops the timer and shows the last values.
void RequestThrottledRefresh(QTimer* Timer, bool Final, const std::function<void()>& Refresh) {
  if (Final) {
    Timer->stop();
    Refresh();
    return;
  }
  if (Timer->isActive()) return;
  Refresh();
  // Started after the refresh, so that the interval counts from the end of the work.
  Timer->start();
}

void TAdjustmentDialog::RequestPreviewRefresh(bool Final) {
  RequestThrottledRefresh(Timer_RefreshPreview, Final, [this] { RefreshPreview(); });
}

void TAdjustmentDialog::ScrollPreview(int32_t DX, int32_t DY) {
  const TSize extent = ScrollExtent();
  // A picture 1000 wide in a box of 400 scrolls from 0 to 600; one that fits the box has no range
  // and stays at 0.
  const int32_t maxX = std::max(0, extent.cx - FBoxWidth);
  const int32_t maxY = std::max(0, extent.cy - PreviewBoxHeight);
  FScrollX = std::clamp(FScrollX - DX, 0, maxX);
  FScrollY = std::clamp(FScrollY - DY, 0, maxY);
}

void TAdjustmentDialog::SpeedButton1Click() {
  FScrollX = FSavedScrollX;
  FScrollY = FSavedScrollY;
  // The saved offsets may lie beyond the range, as PreparePreview limits them at 0 alone;
  // scrolling by zero corrects them.
  ScrollPreview(0, 0);
  PreviewMouseUp();
  RefreshPreview();
}

void TAdjustmentDialog::SpeedButton2Click() {
  // Saved before the refresh, in which RenderPreview clears the offsets for the fitted view.
  // SpeedButton1Click brings them back.
  FSavedScrollX = FScrollX;
  FSavedScrollY = FScrollY;
  Image1->clear();
  PreviewMouseUp();
  RefreshPreview();
}

namespace {

// The posted start of an Apply's follow-up.
QEvent::Type FollowUpStartEvent() {
  // The number is registered once, so the posted event and the test in customEvent use the same
  // value.
  static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
  return type;
}

}  // namespace

void TAdjustmentDialog::ApplyChanges() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct TCursorRestore {
    ~TCursorRestore() { QApplication::restoreOverrideCursor(); }
  } restore;
  // A Result present after the render is the sign of success, so an old one left here would pass
  // for the outcome of an Apply that did nothing.
  Result.reset();
  FControlsResetBeside = false;
  RenderPreview(false, true);
  if (!Result) {
    ShowMessage(QStringLiteral("Nothing to Apply; Please check that the layer you are editing does show inside the "
                               "Work Area / Selected Area"));
    return;
  }
  BitBtn2->setEnabled(true);
  // The result becomes the source here, so a second Apply works on top of the first.
  TakeApplyResult();
  AfterApply();
  ++ApplyCount;
  // A dialog that made the fitted preview of the result itself refreshes at once.
  if (FSourcePreview || !FSourceFull) {
    RefreshPreview();
    return;
  }
  // The follow-up starts after the dialog's repaint, whose posted request comes first: started at
  // once, it took the cores from the repaint, which the Apply waits for.
  ++FFollowUpGeneration;
  FFollowUpPending = true;
  QCoreApplication::postEvent(this, new QEvent(FollowUpStartEvent()), Qt::LowEventPriority - 1);
}

void TAdjustmentDialog::customEvent(QEvent* Event) {
  // The flag is already down when a render or a close started the follow-up before this event
  // arrived; the event then does nothing.
  if (Event->type() == FollowUpStartEvent() && FFollowUpPending) StartApplyFollowUp();
  TEditDialog::customEvent(Event);
}

void TAdjustmentDialog::StartApplyFollowUp() {
  FFollowUpPending = false;
  const uint32_t generation = FFollowUpGeneration;
  // The job gets its own reference to the bitmap and a copy of the box width, so it does not read
  // members that the dialog may change meanwhile.
  std::shared_ptr<const TBitmap> full = FSourceFull;
  TPreviewWork work = ApplyPreviewWork();
  const int32_t box = FBoxWidth;
  // On a pooled thread: starting a thread for each Apply cost about a tenth of a short correction.
  auto job = std::make_shared<std::packaged_task<std::function<void()>()>>([this, full, work, generation,
                                                                            box]() -> std::function<void()> {
    auto preview = std::make_shared<TBitmap>();
    ImgProc_FitPreview(*full, *preview, box - 5, PreviewBoxHeight - 5);
    // The work runs here on the pooled thread. The function it gives back is called later on the
    // dialog's thread, right after FSourcePreview has been set.
    std::function<void()> take = work ? work(*preview) : std::function<void()>();
    // Queued to the dialog: dropped with it when it is gone.
    QMetaObject::invokeMethod(
        this, [this, generation] { ApplyFollowUpReady(generation); }, Qt::QueuedConnection);
    return [this, preview, take] {
      FSourcePreview = preview;
      if (take) take();
    };
  });
  FFollowUp = job->get_future();
  // The pool's function has to be copyable and a packaged_task is not, so the lambda holds a
  // shared pointer to it.
  QThreadPool::globalInstance()->start([job] { (*job)(); });
}

void TAdjustmentDialog::FinishApplyFollowUp() {
  // A follow-up whose start event has not come yet is started now and then waited for, so that no
  // job uses the pictures after this call.
  if (FFollowUpPending) StartApplyFollowUp();
  if (!FFollowUp.valid()) return;
  std::function<void()> take;
  try {
    // get() waits for the job and leaves the future invalid, so the result is taken once and a
    // second call returns early. An exception thrown in the job comes out here.
    take = FFollowUp.get();
  } catch (const std::exception&) {
    // Out of memory, say: the fitted preview is made here when it is first needed.
    return;
  }
  take();
}

void TAdjustmentDialog::ApplyFollowUpReady(uint32_t Generation) {
  // Taken already (by a render, which showed it, or by Ok or a close), or from an earlier Apply.
  if (Generation != FFollowUpGeneration || !FFollowUp.valid()) return;
  FinishApplyFollowUp();
  RefreshPreview();
}

void TAdjustmentDialog::TakeApplyResult() {
  // The result is the source already; the fitted preview is made from it when one is shown.
  FSourceFull = Result;
  FSourcePreview.reset();
}

void TAdjustmentDialog::StoreResult() { AdjustmentFrame_StoreResult(*Result); }

void TAdjustmentDialog::BitBtn2Click() {
  if (!Result || !G_CurrentProject) return;
  // The job may still be reading the bitmap that Result shares with the source, so it ends before
  // StoreResult gets that bitmap.
  FinishApplyFollowUp();
  StoreResult();
  DialogApplied();
  // close() runs closeEvent before it returns, so the flag needs to stand for this call alone. It
  // keeps FormCloseQuery from asking about changes that have just been stored.
  FClosingByOk = true;
  close();
  FClosingByOk = false;
}

void TAdjustmentDialog::BitBtn1Click() { close(); }

// Escape reaches a dialog as reject(); sent through close(), it meets the same question and
// clean-up as Cancel.
void TAdjustmentDialog::reject() { close(); }

bool TAdjustmentDialog::FormCloseQuery() {
  // Applied changes that Ok has not stored are the pending ones; with no Apply since the last
  // close there is nothing to ask about.
  if (FClosingByOk || !FAskPendingChanges || ApplyCount <= 0) return true;
  return MessageDlg(QStringLiteral("You have some changes pending: Are you sure you want to exit without applying?"),
                    mtConfirmation, mbYesNo, 0) == mrYes;
}

void TAdjustmentDialog::closeEvent(QCloseEvent* Event) {
  if (!FormCloseQuery()) {
    Event->ignore();
    return;
  }
  // The timers stop first, so that no tick renders from pictures that are dropped below.
  Timer_RefreshPreview->stop();
  Timer_Changing->stop();
  FPicking = false;
  Image1->setCursor(FModeCursor);
  if (FormColorZoom) FormColorZoom->close();
  RegWriteInteger(QLatin1String(FSection), QStringLiteral("zoomed"), SpeedButton2->isChecked() ? 1 : 0);
  ApplyCount = 0;
  // The follow-up is taken before the pictures go; taken later, it would fill FSourcePreview again
  // in a closed dialog.
  FinishApplyFollowUp();
  ClearPictures();
  // The plain close: QDialog's own would reject() again, which closes here.
  Event->accept();
}

void TAdjustmentDialog::StartColorPick(QToolButton* Sender, const std::vector<QToolButton*>& Group) {
  // A tick would draw the effect over the untouched picture that colours are picked from.
  Timer_RefreshPreview->stop();
  if (Sender->isChecked())
    for (QToolButton* b : Group)
      if (b != Sender) {
        // Blocked, so that letting the other buttons up does not run their own toggle handlers.
        const QSignalBlocker block(b);
        b->setChecked(false);
      }
  FPicking = false;
  // A picker outside Group may be down as well, so the state is worked out from all the dialog's
  // picker buttons.
  for (QToolButton* b : PickerButtons()) FPicking = FPicking || b->isChecked();
  if (Sender->isChecked()) {
    Image1->setCursor(Qt::CrossCursor);
    RenderPreview(true, false);
  } else if (!FPicking) {
    Image1->setCursor(FModeCursor);
  }
}

void TAdjustmentDialog::DrawXorLine(QPoint From, QPoint To) {
  QImage shown = Image1->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
  if (shown.isNull()) return;
  {
    // The painter has a block of its own, so that it has finished with the image before a pixmap
    // is made from it.
    QPainter p(&shown);
    // Drawing the same line twice restores the pixels, which is how it is erased: 200 xor 128 is
    // 72, and 72 xor 128 is 200 again.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(QColor(128, 128, 128), 1));
    p.drawLine(From, To);
  }
  Image1->setPixmap(QPixmap::fromImage(shown));
}

// Follows a mouse gesture over the preview: the press records the start, moves show the zoom
// window, draw the line or scroll, and the release carries out the action and asks for a final
// refresh. It returns false even for events it acts on, so Image1 receives them too.
bool TAdjustmentDialog::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != Image1) return TEditDialog::eventFilter(Watched, Event);
  const QEvent::Type type = Event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return false;
  const QPoint p = static_cast<QMouseEvent*>(Event)->position().toPoint();
  // Drags measure in the box, since Image1 itself may move under the mouse.
  const QPoint inBox = Image1->mapTo(ScrollBox1, p);
  const bool fit = SpeedButton2->isChecked();
  if (type == QEvent::MouseButtonPress) {
    FMousePressed = true;
    FLineStart = p;
    // The fitted picture is wholly in view, so dragging scrolls at actual size alone, and not
    // while a pick or another mode has the mouse.
    if (!fit && !FPicking && FMouseMode == TPreviewMouseMode::Scroll) {
      FDragging = true;
      FDragStart = inBox;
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
    if (FMouseMode == TPreviewMouseMode::DrawLine && FMousePressed && !FPicking) {
      // Drawing the previous line again erases it, so one line at a time is on view.
      if (FLastLineEnd.x() != -1000) DrawXorLine(FLineStart, FLastLineEnd);
      DrawXorLine(FLineStart, p);
      FLastLineEnd = p;
    } else if (FDragging) {
      const QPoint d = inBox - FDragStart;
      // The start moves along with the mouse, so d is the step since the last move; ScrollPreview
      // adds the steps up.
      FDragStart = inBox;
      ScrollPreview(d.x(), d.y());
      PreviewScrolled();
    }
    return false;
  }
  FDragging = false;
  FMousePressed = false;
  if (FPicking) {
    const QImage shown = Image1->pixmap().toImage();
    // A release outside the picture picks nothing, but the pick still ends below.
    if (shown.valid(p)) {
      const QRgb c = shown.pixel(p);
      const TColor color = RGB(Byte(qRed(c)), Byte(qGreen(c)), Byte(qBlue(c)));
      // Controls changed by the picked colour must not render yet; the final refresh at the end
      // shows the outcome once.
      const bool busy = std::exchange(FBusy, true);
      if (button_pickerSelectivity && button_pickerSelectivity->isChecked()) {
        Shape_SelectivityColor->SetColor(color, false);
        const QSignalBlocker block(ComboBox4);
        ComboBox4->setCurrentIndex(7);
        // With the list's signal blocked ComboBox4Change does not run, so the panel has to be
        // shown here.
        Panel_ColorMaskCtrls->show();
      } else {
        ColorPicked(color);
      }
      FBusy = busy;
    }
    FPicking = false;
    for (QToolButton* b : PickerButtons()) {
      const QSignalBlocker block(b);
      b->setChecked(false);
    }
    Image1->setCursor(FModeCursor);
    if (FormColorZoom) FormColorZoom->close();
  } else if (FMouseMode == TPreviewMouseMode::PlacePoint) {
    // Image1 shows the picture from the scroll offsets at actual size, the whole fitted one else.
    PreviewPointPlaced(QPoint(p.x() + (fit ? 0 : FScrollX), p.y() + (fit ? 0 : FScrollY)));
  } else if (FMouseMode == TPreviewMouseMode::DrawLine) {
    // A click without a move has left the -1000 mark and so has no line to erase.
    if (FLastLineEnd.x() != -1000) DrawXorLine(FLineStart, FLastLineEnd);
    FLastLineEnd = QPoint(-1000, 0);
    // Both ends are in Image1's own coordinates, without the scroll offsets that a placed point
    // gets.
    PreviewLineDrawn(FLineStart, p);
  }
  PreviewMouseUp();
  // Being final, this also stops a running refresh timer, and after a pick it replaces the
  // untouched picture with the effect's preview.
  RequestPreviewRefresh(true);
  return false;
}

TLimitSettings TAdjustmentDialog::EffectLimits() const { return FrameLimits(); }

// Reads the controls that BuildPreviewColumn makes when WithLimits is set, so it must not be
// reached in a dialog built without them.
TLimitSettings TAdjustmentDialog::FrameLimits() const {
  TLimitSettings l;
  l.ColorMask = ComboBox4->currentIndex();
  l.SelectivityColor = Shape_SelectivityColor->Color();
  l.Selectivity = Slider_ColorMask->value();
  l.ExcludeColor = CheckBox_ExcludeColor->isChecked();
  l.Method = ComboBox2->currentIndex();
  l.Percent = Edit1->value();
  return l;
}

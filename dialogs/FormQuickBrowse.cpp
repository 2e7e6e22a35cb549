/*
 * Runs the floating picker for textures, brushes, patterns and gradient presets. QuickBrowse_Open
 * replaces an open picker, sets Kind and the callbacks, places and shows the window and then
 * starts the browser on the folder. Kind decides which panels are visible and which values
 * showEvent loads. A clicked thumbnail or a changed brush tab goes to the owner through OnPick,
 * while the sliders and boxes write straight into the shared G_Brush and pattern globals. Closing
 * tells the owner once and frees the window, whose destructor clears G_FormQuickBrowse.
 */
#include "dialogs/FormQuickBrowse.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Comps/Slider.h"
#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "dialogs/InputQueries.h"
#include "document/ImageIO.h"
#include "document/KavroBrush.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Textures_Shell.h"
#include "base/Globals.h"
#include "platform/vcl/Bitmap.h"

TFormQuickBrowse* G_FormQuickBrowse = nullptr;

namespace {

TLSlider* MakeSlider(QWidget* Parent, int32_t Min, int32_t Max) {
  auto* s = new TLSlider(Parent);
  s->SetMaxValue(Max);
  s->SetMinValue(Min);
  s->setFixedHeight(22);
  return s;
}

QWidget* LabelledRow(QWidget* Parent, const char* Caption, QWidget* Control) {
  auto* row = new QWidget(Parent);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(QLatin1String(Caption), row);
  label->setMinimumWidth(60);
  l->addWidget(label);
  l->addWidget(Control, 1);
  return row;
}

// An empty folder stays empty, since adding a slash would turn it into the root. A name that
// already ends in a slash is returned as it is, so SetFolder can run again on its own result.
QString WithSeparator(const QString& Folder) {
  return Folder.isEmpty() || Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

}  // namespace

TFormQuickBrowse::TFormQuickBrowse(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("TFormQuickBrowse"));
  setWindowTitle(QStringLiteral("Browse Pictures"));
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
  // With this attribute a closed window deletes itself, so it has to be made with new, as
  // QuickBrowse_Open does.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(359, 345);
  G_FormQuickBrowse = this;

  TabControl_Brushes = new QTabBar(this);
  TabControl_Brushes->addTab(QStringLiteral("Default Brush"));
  TabControl_Brushes->addTab(QStringLiteral("Brush From File"));

  Panel_DefaultBrush = new QWidget(this);
  auto* brush = new QVBoxLayout(Panel_DefaultBrush);
  ImageEn_Brush = new QLabel(Panel_DefaultBrush);
  ImageEn_Brush->setAlignment(Qt::AlignCenter);
  ImageEn_Brush->setMinimumHeight(120);
  Slider_Hardness = MakeSlider(Panel_DefaultBrush, 1, 100);
  Slider_Hardness->SetSliderPos(90);
  Slider_Dithering = MakeSlider(Panel_DefaultBrush, 1, 100);
  brush->addWidget(ImageEn_Brush, 1);
  brush->addWidget(LabelledRow(Panel_DefaultBrush, "Hardness", Slider_Hardness));
  brush->addWidget(LabelledRow(Panel_DefaultBrush, "Dithering", Slider_Dithering));

  Panel_Browsing = new QWidget(this);
  auto* browsing = new QVBoxLayout(Panel_Browsing);
  browsing->setContentsMargins(0, 0, 0, 0);
  auto* folderRow = new QHBoxLayout;
  Label_Folder = new QLabel(Panel_Browsing);
  Label_Folder->setCursor(Qt::PointingHandCursor);
  Label_Folder->setMinimumWidth(40);
  Label_Folder->installEventFilter(this);
  SpeedButton1 = new QToolButton(Panel_Browsing);
  SpeedButton1->setText(QStringLiteral("..."));
  SpeedButton1->setToolTip(QStringLiteral("Choose a different disk location.."));
  folderRow->addWidget(Label_Folder, 1);
  folderRow->addWidget(SpeedButton1);
  browsing->addLayout(folderRow);
  ThumbsBrowser1 = new TThumbsBrowser(Panel_Browsing);
  ThumbsBrowser1->SetMultiSelect(false);
  ThumbsBrowser1->Enable_MoveThumbs = false;
  ThumbsBrowser1->SetBrowsingOrientation(tbo_vert);
  ThumbsBrowser1->BackgroundColor = clWhite;
  ThumbsBrowser1->SetThumbsFrameSize(4);
  ThumbsBrowser1->SetThumbsSpacing(3);
  ThumbsBrowser1->SetThumbsFrameColor(RGB(180, 228, 233));
  ThumbsBrowser1->SetThumbsFrameSelectedColor(RGB(255, 40, 40));
  ThumbsBrowser1->SetResampleMethod(rfNone);
  ThumbsBrowser1->DisplayMethod = rfFastLinear;
  ThumbsBrowser1->SetThumbCaption_Settings({cap_ShowFileName});
  ThumbsBrowser1->SetShowCheckBoxes(false);
  ThumbsBrowser1->SetShowRotateButtons(false);
  ThumbsBrowser1->SetShowInfoButton(false);
  ThumbsBrowser1->SetBuffer_ThumbSize(100);
  // The picker keeps no cache of its own.
  ThumbsBrowser1->SetDBLocation(G_ThumbCacheFolder);
  ThumbsBrowser1->SetDBTableName(QStringLiteral("Kg4_brushes_textures"));
  ThumbsBrowser1->SetDBActive(false);
  if (G_PngBrowserFormat.Reader) ThumbsBrowser1->AddCustomFileFormat(G_PngBrowserFormat);
  ThumbsBrowser1->SetSortType(stNameNaturalA);
  browsing->addWidget(ThumbsBrowser1, 1);

  Panel_PatternSize = new QWidget(this);
  auto* pattern = new QVBoxLayout(Panel_PatternSize);
  pattern->setContentsMargins(0, 0, 0, 0);
  Slider_PatternScale = MakeSlider(Panel_PatternSize, 1, 1000);
  Slider_PatternScale->SetSliderPos(100);
  CheckBox_PatternAdaptSizeToBrush = new QCheckBox(QStringLiteral("Adapt Size to Brush"), Panel_PatternSize);
  CheckBox_PatternInverted = new QCheckBox(QStringLiteral("Invert"), Panel_PatternSize);
  pattern->addWidget(LabelledRow(Panel_PatternSize, "Scale", Slider_PatternScale));
  auto* checks = new QHBoxLayout;
  checks->addWidget(CheckBox_PatternAdaptSizeToBrush);
  checks->addWidget(CheckBox_PatternInverted);
  pattern->addLayout(checks);

  BitBtn1 = new QPushButton(QStringLiteral("Close"), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->setSpacing(2);
  layout->addWidget(TabControl_Brushes);
  layout->addWidget(Panel_DefaultBrush, 1);
  layout->addWidget(Panel_Browsing, 1);
  layout->addWidget(Panel_PatternSize);
  layout->addWidget(BitBtn1, 0, Qt::AlignRight);

  connect(TabControl_Brushes, &QTabBar::currentChanged, this, [this] { TabControl_BrushesChange(); });
  // The handlers are attached after the starting positions were set, so building the window cannot
  // change G_Brush or save pattern settings.
  Slider_Hardness->OnChange = [this](QObject*, int32_t&, TSlider) { Slider_HardnessChange(); };
  Slider_Dithering->OnChange = [this](QObject*, int32_t&, TSlider) { Slider_DitheringChange(); };
  Slider_PatternScale->OnChange = [this](QObject*, int32_t&, TSlider) { Slider_PatternScaleChange(); };
  // clicked reports the user's clicks but not setChecked, so showEvent can fill both boxes without
  // saving the settings again.
  connect(CheckBox_PatternAdaptSizeToBrush, &QCheckBox::clicked, this, [this] { CheckBox_PatternAdaptSizeToBrushClick(); });
  connect(CheckBox_PatternInverted, &QCheckBox::clicked, this, [this] { CheckBox_PatternInvertedClick(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  ThumbsBrowser1->OnThumbClicked = [this](TThumbEx*, int32_t VisibleIdx) {
    if (OnPick) OnPick(this, VisibleIdx);
  };
  ScreenAdjust_ApplyFont(this, true, true);
  ScreenAdjust_ApplyColors(this);
}

TFormQuickBrowse::~TFormQuickBrowse() {
  // The browser is a child widget and is deleted by the QWidget destructor, after this body, so it
  // is still alive for this call.
  if (ThumbsBrowser1) ThumbsBrowser1->BeforeDestruction();
  // Cleared just for the registered window, so a late deletion cannot wipe out the pointer to a
  // newer picker.
  if (G_FormQuickBrowse == this) G_FormQuickBrowse = nullptr;
}

void TFormQuickBrowse::SetFolder(const QString& Folder) {
  FFolder = WithSeparator(Folder);
  // The label gets a path shortened in the middle to its present width, taken as at least 40
  // pixels; FFolder and the tooltip keep the whole path.
  Label_Folder->setText(Label_Folder->fontMetrics().elidedText(FFolder, Qt::ElideMiddle, std::max(40, Label_Folder->width())));
  Label_Folder->setToolTip(FFolder);
}

QString TFormQuickBrowse::CurrentFile() const {
  const TThumbEx* t = ThumbsBrowser1->GetShownThumb(ThumbsBrowser1->CurrentIndex);
  return t ? t->FullName : QString();
}

QString TFormQuickBrowse::DefaultFolder() const {
  switch (Kind) {
    case 2: return G_BrushesFolder;
    case 3: return G_PatternsFolder;
    case 4: return G_GradientPresetsFolder;
    default: return G_TexturesFolder;
  }
}

// The brush panel and the browser take turns by tab for kind 2: tab 0 has the brush panel, tab 1
// the thumbnails. The other kinds have the thumbnails at once, and kind 3 adds the scale and its
// two boxes below them.
void TFormQuickBrowse::ShowPanels() {
  const bool brushes = Kind == 2;
  TabControl_Brushes->setVisible(brushes);
  Panel_DefaultBrush->setVisible(brushes && TabControl_Brushes->currentIndex() == 0);
  Panel_Browsing->setVisible(!brushes || TabControl_Brushes->currentIndex() == 1);
  Panel_PatternSize->setVisible(Kind == 3);
}

void TFormQuickBrowse::ShowBrush() {
  if (!G_Brush) return;
  const std::unique_ptr<TBitmap> mask = G_Brush->MaskToBitmap();
  if (!mask || mask->Empty()) return;
  const QImage image = mask->WrapQImage().copy();
  // The mask is fitted into the label, limited to 160 by 160. In a label of 300 by 120 the box is
  // 160 by 120, and a square mask of 64 pixels is enlarged to 120 by 120.
  ImageEn_Brush->setPixmap(QPixmap::fromImage(image).scaled(ImageEn_Brush->size().boundedTo(QSize(160, 160)),
                                                            Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TFormQuickBrowse::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // A spontaneous show comes from the window system, for instance when a minimised window is
  // restored; the controls then keep what they hold.
  if (Event->spontaneous()) return;
  ThumbsBrowser1->SetCustomFormatsEnabled(true);
  ThumbsBrowser1->SetShowCaptions(Kind != 2);
  if (Kind == 2 && G_Brush) {
    // Blocked signals keep setCurrentIndex from running TabControl_BrushesChange, which would
    // report a pick to the owner although the user chose nothing.
    const QSignalBlocker quiet(TabControl_Brushes);
    Slider_Hardness->SetSliderPos(G_Brush->Hardness);
    Slider_Dithering->SetSliderPos(G_Brush->DitheringAmount);
    TabControl_Brushes->setCurrentIndex(G_Brush->BrushIndex != -1 ? 1 : 0);
    ShowBrush();
  }
  if (Kind == 3) {
    Slider_PatternScale->SetSliderPos(G_PatternScale);
    CheckBox_PatternAdaptSizeToBrush->setChecked(G_PatternAdaptToBrush);
    CheckBox_PatternInverted->setChecked(G_PatternInverted);
  }
  ShowPanels();
  // Sets the same folder again so that the label is shortened to the width it has now.
  SetFolder(FFolder);
}

void TFormQuickBrowse::TabControl_BrushesChange() {
  ShowPanels();
  if (Kind != 2) return;
  // The sender is the tab bar, not the picker, so the owner can tell a change of tab from a
  // clicked thumbnail. The preview is drawn afterwards and so includes what the owner did to
  // G_Brush.
  if (OnPick) OnPick(TabControl_Brushes, 0);
  ShowBrush();
}

void TFormQuickBrowse::Slider_HardnessChange() {
  if (G_Brush) G_Brush->SetHardness(Slider_Hardness->SliderPos());
  ShowBrush();
  ScreenAdjust_SliderHint(Slider_Hardness);
}

void TFormQuickBrowse::Slider_DitheringChange() {
  if (G_Brush) G_Brush->SetDithering(Slider_Dithering->SliderPos());
  ShowBrush();
  ScreenAdjust_SliderHint(Slider_Dithering);
}

void TFormQuickBrowse::Slider_PatternScaleChange() {
  G_PatternScale = Slider_PatternScale->SliderPos();
  Patterns_SaveSettings();
  ScreenAdjust_SliderHint(Slider_PatternScale);
}

void TFormQuickBrowse::CheckBox_PatternAdaptSizeToBrushClick() {
  G_PatternAdaptToBrush = CheckBox_PatternAdaptSizeToBrush->isChecked();
  Patterns_SaveSettings();
}

void TFormQuickBrowse::CheckBox_PatternInvertedClick() {
  G_PatternInverted = CheckBox_PatternInverted->isChecked();
  Patterns_SaveSettings();
}

void TFormQuickBrowse::SpeedButton1Click() {
  // The dialog works on a copy, so a cancelled choice leaves FFolder, the label and the thumbnails
  // alone.
  QString folder = FFolder;
  const QPoint at = mapToGlobal(QPoint(0, 0));
  if (!InputQuery_ChooseFolder(folder, DefaultFolder(), TPoint{at.x(), at.y()})) return;
  SetFolder(folder);
  ThumbsBrowser1->ClearThumbs(true);
  ThumbsBrowser1->BrowseFolder(FFolder);
}

bool TFormQuickBrowse::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Label_Folder && Event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
    SpeedButton1Click();
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TFormQuickBrowse::BitBtn1Click() { close(); }

void TFormQuickBrowse::closeEvent(QCloseEvent* Event) {
  // A second close event finds FClosing set, so the owner is told once.
  if (!FClosing) {
    FClosing = true;
    int32_t action = 2;  // freed
    if (OnPickerClosed) OnPickerClosed(this, action);
  }
  QWidget::closeEvent(Event);
}

TFormQuickBrowse* QuickBrowse_Open(const TQuickBrowseRequest& Request) {
  if (G_FormQuickBrowse) {
    // Only one picker at a time: the old one goes without telling its owner a second time.
    TFormQuickBrowse* old = G_FormQuickBrowse;
    old->close();
    // WA_DeleteOnClose would delete the old window later, from the event loop. Deleting it now
    // runs its destructor, and so clears the global, before the new picker registers itself.
    delete old;
  }
  auto* picker = new TFormQuickBrowse(nullptr);
  // Kinds outside 1 to 4 go to the nearest end: 0 becomes 1 and 9 becomes 4. It must be set before
  // show, because showEvent reads it.
  picker->Kind = uint8_t(std::clamp(Request.Kind, 1, 4));
  // Leaves out the frameless flag the constructor set. Changing window flags hides a visible
  // widget, so this belongs before show.
  if (Request.Bordered) picker->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  if (Request.ThumbSize > 0) picker->ThumbsBrowser1->SetThumbSize(uint32_t(Request.ThumbSize));
  picker->ThumbsBrowser1->SetFilter(Request.Filter);
  // The callbacks are copied into the lambdas, because the picker outlives this call and the
  // request may not.
  const TEditorNotify picked = Request.OnPicked, ready = Request.OnInitialised, closed = Request.OnClosed;
  picker->OnPick = [picked](QObject* Sender, int32_t) {
    if (picked) picked(Sender);
  };
  picker->OnPickerClosed = [closed](QObject* Sender, int32_t&) {
    if (closed) closed(Sender);
  };
  picker->ThumbsBrowser1->OnInitialized = [picker, ready](QObject*, TTB_Browser_CurrentBrowsingMode) {
    if (ready) ready(picker);
  };
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize area = screen ? screen->availableGeometry().size() : QSize(1024, 768);
  const TPoint at = Editor_QuickBrowsePlace(Request.Point, Request.Column, {picker->width(), picker->height()},
                                            {area.width(), area.height()});
  picker->move(at.X, at.Y);
  picker->SetFolder(Request.Folder);
  // showEvent runs inside show and turns the custom formats on, so they are ready when
  // BrowseFolder starts reading.
  picker->show();
  picker->ThumbsBrowser1->BrowseFolder(picker->Folder());
  return picker;
}

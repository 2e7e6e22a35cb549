/*
 * Lets the user pick a transformation, set up to four sliders and see the outcome, and renders it
 * through Transformations_TransformPart or Transformations_Transform, either for the preview or as
 * the full-size Result. Clicks and slider moves ask for a refresh, which ends in RenderPreview;
 * that reads the controls through CurrentSettings. An Apply makes Result the new source, so later
 * transformations build on it, while AccumulatedOffsetScale gathers the shifts and scales that
 * StoreResult hands to the layers when the background changed. FBusy is set while code changes the
 * controls, so that their signals start no refresh.
 */
#include "adjustments/FormTransformations.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <numbers>
#include <utility>

#include "KG_Lib/Mypix.h"
#include "adjustments/AdjustmentDialog.h"
#include "adjustments/AdjustmentFrame.h"
#include "document/GlobalHelpers.h"
#include "document/ImageIO.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "base/RegistrySettings.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

namespace {

const char* const SettingsSection = "TFormTransformations";
struct TRowNames {
  const char* Row;
  const char* Label;
  const char* Value;
  const char* Slider;
};
// The index here is also the index into Panel_Slider, Label, LabelB and Slider, so the entries
// must stay in row order: entry 2 names the third row.
constexpr TRowNames RowNames[4] = {
    {"Panel_Slider1", "Label1", "Label1b", "Slider1"}, {"Panel_Slider2", "Label2", "Label2b", "Slider2"},
    {"Panel_Slider3", "Label3", "Label3b", "Slider3"}, {"Panel_Slider4", "Label4", "Label4b", "Slider4"},
};

struct TListEntry {
  const char* Name;
  int32_t Id;
};
// Sorted by name for the tree, so a position is not an id: Rotate stands eighth but has id 6. The
// rest of the dialog goes by the id, so an entry may be moved freely but must keep its number.
constexpr TListEntry ListEntries[] = {
    {"3D Bevel", 7},    {"Add Borders", 5}, {"Drop Shadow", 9}, {"Flip Horizontal", 0}, {"Flip Vertical", 1},
    {"Lens Correction", 13}, {"Perspective", 12}, {"Rotate", 6}, {"Seamless", 8}, {"Seamless Symm.", 11},
    {"Skew", 4},        {"Wave Horz", 2},   {"Wave Vert", 10},  {"Whirlpool", 3},
};

// A null Caption marks a row the transformation does not use; SetupSliders then hides the row and
// leaves its slider alone.
struct TSliderRow {
  const char* Caption = nullptr;
  int32_t Min = 0, Max = 0;
};
struct TSliderLayout {
  std::array<TSliderRow, 4> Rows{};
};

// Ids without a case, such as the two flips (0 and 1) and 11, get four null captions and so no
// sliders.
TSliderLayout LayoutOf(int32_t Id) {
  switch (Id) {
    // Both waves share one layout. The period starts at 1, so zero is out of its range;
    // Button_ResetClick and AfterApply allow for that.
    case 2:
    case 10:
      return {{{{"- Strength +", 0, 100}, {"- Period +", 1, 100}, {"- Phase (degrees) +", 0, 360}, {}}}};
    case 3: return {{{{"- Intensity +", -180, 180}, {}, {}, {}}}};
    case 4: return {{{{"- Intensity +", -45, 45}, {}, {}, {}}}};
    case 5:
      return {{{{"- Left border +", 0, 100}, {"- Top border +", 0, 100}, {"- Right border +", 0, 100},
                {"- Bottom border +", 0, 100}}}};
    // This slider counts tenths of a degree: 455 means 45.5 degrees, and the range is half a turn
    // each way. The tooltips and value labels divide by ten for this id only.
    case 6: return {{{{"- Angle (degree) +", -1800, 1800}, {}, {}, {}}}};
    case 7:
      return {{{{"- X bevel Size +", -30, 30}, {"- Y bevel Size +", -30, 30}, {"- Light Amount +", 0, 100},
                {"- Shadow Amount +", 0, 100}}}};
    case 8: return {{{{"- Intensity +", 0, 100}, {}, {}, {}}}};
    case 9:
      return {{{{"- OffSet Horz. +", -30, 30}, {"- OffSet Vert. +", -30, 30}, {"- Smoothness +", 0, 100},
                {"- Transparence +", 0, 100}}}};
    case 12:
      return {{{{"- Top Perspective Horz. +", -100, 100}, {"- Top Perspective Vert. +", -100, 100},
                {"- Bottom Perspective Horz. +", -100, 100}, {"- Bottom Perspective Vert. +", -100, 100}}}};
    case 13:
      return {{{{"- Param. A +", -100, 100}, {"- Param. B +", -100, 100}, {"- Param. C +", -100, 100}, {}}}};
    default: return {};
  }
}

// A layer's picture split into its colours (left 24-bit) and its alpha, in full and fitted into the
// preview box; it uses no window, so it runs on any thread.
void SplitAlpha(TBitmap& Colours, TBitmap& Alpha, TBitmap& AlphaPreview, int32_t BoxWidth) {
  G_Pixlib->AlphaToGray8(Colours, Alpha);
  // Needs the Alpha filled by the call above. The 5 pixels taken off each side match the margin
  // RenderPreview leaves when it shrinks a picture to the box.
  ImgProc_FitPreview(Alpha, AlphaPreview, BoxWidth - 5, TAdjustmentDialog::PreviewBoxHeight - 5);
}

}  // namespace

TFormTransformations::TFormTransformations(QWidget* Parent) : TAdjustmentDialog(SettingsSection, Parent) {
  setObjectName(QStringLiteral("FormTransformations"));
  setWindowTitle(QStringLiteral("Transformations"));
  FAskPendingChanges = false;
  BuildControls();
  PreparePreview();
}

void TFormTransformations::BuildControls() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(4, 4, 4, 4);
  auto* body = new QHBoxLayout();
  root->addLayout(body, 1);
  TreeView1 = new QTreeWidget(this);
  TreeView1->setAccessibleName(QStringLiteral("Transformations"));
  TreeView1->setHeaderHidden(true);
  TreeView1->setRootIsDecorated(false);
  TreeView1->setFixedWidth(150);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (const TListEntry& e : ListEntries) {
    auto* item = new QTreeWidgetItem(TreeView1, QStringList{QString::fromUtf8(e.Name)});
    // The id travels with the item, where the click handler and SelectTransformation read it back.
    item->setData(0, Qt::UserRole, e.Id);
  }
  body->addWidget(TreeView1);

  Panel1 = new QLabel(this);
  Panel1->setAlignment(Qt::AlignCenter);
  QLabel* noPercent = nullptr;
  QVBoxLayout* previewColumn = BuildPreviewColumn(Panel1, noPercent, false);
  previewColumn->addStretch(1);
  body->addLayout(previewColumn);

  auto* commands = new QVBoxLayout();
  Panel_Sliders = new QWidget(this);
  Panel_Sliders->setFixedWidth(260);
  auto* sl = new QVBoxLayout(Panel_Sliders);
  sl->setContentsMargins(0, 0, 0, 0);
  Panel_Color = new QWidget(Panel_Sliders);
  auto* colorRow = new QHBoxLayout(Panel_Color);
  colorRow->setContentsMargins(0, 0, 0, 0);
  colorRow->addWidget(new QLabel(QStringLiteral("Back Color"), Panel_Color));
  Shape_Color = new TColorBox(Panel_Color);
  Shape_Color->SetColor(0xFFFFFF, false);
  colorRow->addWidget(Shape_Color);
  colorRow->addStretch(1);
  sl->addWidget(Panel_Color);
  for (int i = 0; i < 4; ++i) {
    const size_t k = size_t(i);
    const TSliderRowControls row = BuildSliderRow(Panel_Sliders);
    Panel_Slider[k] = row.Panel;
    Panel_Slider[k]->setObjectName(QLatin1String(RowNames[i].Row));
    Label[k] = row.Caption;
    Label[k]->setObjectName(QLatin1String(RowNames[i].Label));
    LabelB[k] = row.Value;
    LabelB[k]->setObjectName(QLatin1String(RowNames[i].Value));
    Slider[k] = row.Slider;
    Slider[k]->setObjectName(QLatin1String(RowNames[i].Slider));
    sl->addWidget(Panel_Slider[k]);
    // While the handle is dragged, a change is passed on as not final, and the release connected
    // below sends the final one. A change by key or wheel comes with the handle up, so it is final
    // at once.
    connect(Slider[k], &QSlider::valueChanged, this, [this, i] { SliderMoved(i, !Slider[size_t(i)]->isSliderDown()); });
    connect(Slider[k], &QSlider::sliderReleased, this, [this, i] { SliderMoved(i, true); });
  }
  Panel_SlidersOptions = new QWidget(Panel_Sliders);
  auto* ol = new QHBoxLayout(Panel_SlidersOptions);
  ol->setContentsMargins(0, 0, 0, 0);
  SpeedButton_Rotate_ToVert = new QToolButton(Panel_SlidersOptions);
  SpeedButton_Rotate_ToVert->setText(QStringLiteral("|"));
  SpeedButton_Rotate_ToVert->setToolTip(QStringLiteral("Make this Line Vertical (please draw the line on the preview)"));
  SpeedButton_Rotate_ToHorz = new QToolButton(Panel_SlidersOptions);
  SpeedButton_Rotate_ToHorz->setText(QStringLiteral("—"));
  SpeedButton_Rotate_ToHorz->setToolTip(
      QStringLiteral("Make this Line Horizontal (please draw the line on the preview)"));
  for (QToolButton* b : {SpeedButton_Rotate_ToVert, SpeedButton_Rotate_ToHorz}) {
    b->setCheckable(true);
    ol->addWidget(b);
    connect(b, &QToolButton::toggled, this, [this, b] { LineButtonToggled(b); });
  }
  // Both line buttons start unchecked, so the preview starts in the mode LineButtonToggled returns
  // to when neither is down.
  SetPreviewMouseMode(TPreviewMouseMode::Scroll, Qt::OpenHandCursor);
  CheckBox_Linked = new QCheckBox(QStringLiteral("Linked"), Panel_SlidersOptions);
  CheckBox_Linked->setChecked(true);
  ol->addWidget(CheckBox_Linked);
  ol->addStretch(1);
  sl->addWidget(Panel_SlidersOptions);
  Panel_Bumping = new QWidget(Panel_Sliders);
  auto* bl = new QHBoxLayout(Panel_Bumping);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->addWidget(new QLabel(QStringLiteral("Bumping"), Panel_Bumping));
  UpDown1 = new QSpinBox(Panel_Bumping);
  UpDown1->setRange(0, 100);
  UpDown1->setSingleStep(5);
  UpDown1->setValue(10);
  bl->addWidget(UpDown1);
  bl->addStretch(1);
  sl->addWidget(Panel_Bumping);
  commands->addWidget(Panel_Sliders);
  commands->addStretch(1);
  auto* applyRow = new QHBoxLayout();
  btnApply = new QPushButton(QStringLiteral("Apply"), this);
  Button_Reset = new QPushButton(QStringLiteral("Reset"), this);
  applyRow->addWidget(btnApply);
  applyRow->addWidget(Button_Reset);
  commands->addLayout(applyRow);
  body->addLayout(commands);
  BuildOkBar(root);
  WireFrame(nullptr);

  // SelectTransformation only sets up the controls, so the refresh has to follow it. Its
  // setCurrentItem does not raise itemClicked, so selecting from code does not come back here.
  connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* Item) {
    SelectTransformation(Item->data(0, Qt::UserRole).toInt());
    RefreshPreview();
  });
  connect(Shape_Color, &TColorBox::Changed, this, [this] {
    if (!FBusy) RequestPreviewRefresh(true);
  });
  connect(UpDown1, &QSpinBox::valueChanged, this, [this] {
    if (!FBusy) RequestPreviewRefresh(true);
  });
  connect(Button_Reset, &QPushButton::clicked, this, [this] { Button_ResetClick(); });
}

void TFormTransformations::ShowTransformation(int32_t Id) {
  LoadSettings();
  show();
  raise();
  SelectTransformation(Id);
  RefreshPreview();
}

// Starts the back colour from the current paint colour. The earlier FBusy is put back rather than
// cleared, so a caller that had set it stays covered.
void TFormTransformations::LoadSettings() {
  const bool busy = std::exchange(FBusy, true);
  Shape_Color->SetColor(G_PaintColor, false);
  FBusy = busy;
  ReadZoomSetting();
}

// Makes Id current and fits the controls to it without rendering. The call is ignored while FBusy
// is set, and a negative Id becomes 0, the horizontal flip.
void TFormTransformations::SelectTransformation(int32_t Id) {
  if (FBusy) return;
  // Drops a delayed refresh that was asked for under the previous transformation.
  Timer_RefreshPreview->stop();
  FBusy = true;
  Id = std::max(0, Id);
  for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = TreeView1->topLevelItem(i);
    if (item->data(0, Qt::UserRole).toInt() != Id) continue;
    TreeView1->setCurrentItem(item);
    Panel1->setText(item->text(0));
  }
  // Must be set before the two calls below: the labels and tooltips they write are formatted by
  // FId, and with the old id an angle of 455 would show as 455 instead of 45.5.
  FId = Id;
  SetupSliders(Id);
  UpdateHints();
  FBusy = false;
}

// Shows the rows Id uses and sets their ranges. A slider keeps its value across transformations,
// and setRange clamps it: an angle of 900 becomes 45 when Skew is chosen. A hidden row keeps its
// old range and value, which CurrentSettings still copies.
void TFormTransformations::SetupSliders(int32_t Id) {
  const TSliderLayout layout = LayoutOf(Id);
  int visible = 0;
  for (int i = 0; i < 4; ++i) {
    const TSliderRow& r = layout.Rows[size_t(i)];
    Label[size_t(i)]->clear();
    Panel_Slider[size_t(i)]->setVisible(r.Caption != nullptr);
    if (!r.Caption) continue;
    ++visible;
    Label[size_t(i)]->setText(QString::fromUtf8(r.Caption));
    Slider[size_t(i)]->setRange(r.Min, r.Max);
  }
  // Borders need the back colour on any picture, a drop shadow only when the background is being
  // transformed.
  Panel_Color->setVisible(Id == 5 || (Id == 9 && !FHasLayer));
  SpeedButton_Rotate_ToVert->setVisible(Id == 6);
  SpeedButton_Rotate_ToHorz->setVisible(Id == 6);
  CheckBox_Linked->setVisible(Id == 5);
  Panel_SlidersOptions->setVisible(Id == 5 || Id == 6);
  Panel_Bumping->setVisible(Id == 7);
  // isVisibleTo asks whether the colour row would show if its parent did; isVisible would be false
  // whenever the panel or the dialog is still hidden. For a flip nothing is left, and the whole
  // panel goes.
  Panel_Sliders->setVisible(visible > 0 || Panel_Color->isVisibleTo(Panel_Sliders));
  UpdateValueLabels();
}

// The slider numbers go out raw, so a rotation of 45 degrees is passed on as 450.
TTransformSettings TFormTransformations::CurrentSettings() const {
  TTransformSettings s;
  s.Id = FId;
  for (int i = 0; i < 4; ++i) s.S[size_t(i)] = Slider[size_t(i)]->value();
  s.BackColor = Shape_Color->Color();
  s.Bumping = UpDown1->value();
  s.HasLayer = FHasLayer;
  return s;
}

// LastOffsetScale receives the shift and scale of this pass and so holds those of the latest call;
// RenderPreview has to save it around its alpha pass.
void TFormTransformations::Transform(TBitmap& Bitmap, TBitmap* Companion, double Scale, bool AlphaPass) {
  Transformations_Transform(CurrentSettings(), Bitmap, Companion, Scale, AlphaPass, LastOffsetScale);
}

// SliderMoved updates the tooltips at once, whereas the value labels wait for the preview render
// that shows the new value.
void TFormTransformations::UpdateHints() {
  for (int i = 0; i < 4; ++i) {
    const int v = Slider[size_t(i)]->value();
    Slider[size_t(i)]->setToolTip(FId == 6 ? QString::number(v / 10.0) : QString::number(v));
  }
}

void TFormTransformations::UpdateValueLabels() {
  for (int i = 0; i < 4; ++i) {
    const int v = Slider[size_t(i)]->value();
    LabelB[size_t(i)]->setText(FId == 6 ? QString::number(v / 10.0) : QString::number(v));
  }
}

void TFormTransformations::SliderMoved(int Index, bool Final) {
  if (FBusy) return;
  // The Linked box is shown for borders only, so its check mark, on from the start, has no effect
  // on the other transformations.
  if (CheckBox_Linked->isVisible() && CheckBox_Linked->isChecked()) {
    // Each setValue below raises valueChanged and enters SliderMoved again; with FBusy set those
    // calls return at once, and one move asks for one refresh.
    const bool busy = std::exchange(FBusy, true);
    for (int i = 0; i < 4; ++i)
      if (i != Index) Slider[size_t(i)]->setValue(Slider[size_t(Index)]->value());
    FBusy = busy;
  }
  UpdateHints();
  RequestPreviewRefresh(Final);
}

// Puts the sliders back without a refresh for each of them, then asks for a single final one. The
// back colour and the bumping value stay as they are.
void TFormTransformations::Button_ResetClick() {
  const bool busy = std::exchange(FBusy, true);
  Slider[0]->setValue(0);
  // The waves' period has a minimum of 1, so that is its resting value.
  Slider[1]->setValue(FId == 2 || FId == 10 ? 1 : 0);
  Slider[2]->setValue(0);
  Slider[3]->setValue(0);
  FBusy = busy;
  UpdateHints();
  RequestPreviewRefresh(true);
}

// Until a preview has been rendered FShownExtent is zero, and the size of the image label stands
// in for it.
TSize TFormTransformations::ScrollExtent() const {
  return FShownExtent.cx > 0 ? FShownExtent : TSize{Image1->width(), Image1->height()};
}

void TFormTransformations::PreviewScrolled() {
  // A part shown is worked out again where the box now is; the whole one is only moved.
  if (FShownPart)
    RenderPreview(false, false);
  else
    PlaceImage();
}

void TFormTransformations::PlaceImage() {
  // A fitted picture is centred and ignores the scroll offsets, which keep their values for the
  // return to actual size.
  if (SpeedButton2->isChecked()) {
    Image1->move((FBoxWidth - Image1->width()) / 2, (PreviewBoxHeight - Image1->height()) / 2);
    return;
  }
  const int32_t w = ScrollExtent().cx, h = ScrollExtent().cy;
  // An Apply can leave a smaller picture than the one scrolled over: an offset of 500 in a width
  // of 400 would show nothing, so it goes back to 0.
  if (FScrollX >= w) FScrollX = 0;
  if (FScrollY >= h) FScrollY = 0;
  // A side smaller than the box is centred. Otherwise the origin of the shown part offsets the
  // scroll: scrolled to 120, a part that begins at 120 is placed at 0, while a whole picture, with
  // origin 0, is placed at -120.
  Image1->move(w < FBoxWidth ? (FBoxWidth - w) / 2 : FShownOrigin.X - FScrollX,
               h < PreviewBoxHeight ? (PreviewBoxHeight - h) / 2 : FShownOrigin.Y - FScrollY);
}

void TFormTransformations::RenderPreview(bool FullSize) { RenderPreview(false, FullSize); }

void TFormTransformations::RenderPreview(bool /*ShowOriginal*/, bool FullSize) {
  // Has to come first: the follow-up of an Apply replaces FSourceFull and the alpha pictures read
  // below.
  FinishApplyFollowUp();
  if (!FSourceFull) return;
  // A follow-up that failed (no memory, say) left a layer's result unsplit: split here.
  if (FHasLayer && !FAlphaFull && FSourceFull->PixelFormat() != pf24bit) {
    auto source = std::make_shared<TBitmap>();
    source->Assign(*FSourceFull);
    TakeSourcePictures(std::move(source));
  }
  if (!FullSize) UpdateValueLabels();
  const bool fit = SpeedButton2->isChecked() && !FullSize;
  TBitmap picture, alpha;
  const TBitmap* sourceAlpha = FHasLayer ? (fit ? FAlphaPreview : FAlphaFull).get() : nullptr;
  const bool layer = sourceAlpha != nullptr;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // At actual size only the part in the box is worked out, and an Apply reads the source where it
  // is, where the transformation allows it.
  const TTransformSettings settings = CurrentSettings();
  const TRect box = FullSize ? TRect{0, 0, FSourceFull->Width(), FSourceFull->Height()}
                             : TRect{FScrollX, FScrollY, FScrollX + FBoxWidth, FScrollY + PreviewBoxHeight};
  // The fitted preview starts from the small source and so takes the long way. At actual size a
  // false return means the transformation cannot be done by parts, and the whole picture is worked
  // out below.
  const bool direct = !fit && Transformations_TransformPart(settings, *FSourceFull, picture, box);
  FShownPart = direct && !FullSize;
  if (direct) {
    // Clears what an earlier Transform left here; AfterApply would otherwise add that shift and
    // scale a second time.
    LastOffsetScale = TLayersOffsetScale{};
    if (layer) Transformations_TransformPart(settings, *sourceAlpha, alpha, box);
  } else {
    const TBitmap& source = fit ? SourcePreview() : *FSourceFull;
    picture.Assign(source);
    picture.SetPixelFormat(pf24bit);
    if (layer) {
      alpha.Assign(*sourceAlpha);
      if (alpha.PixelFormat() == pf8bit)
        G_Pixlib->Gray8ToRGB24(alpha);
      else
        alpha.SetPixelFormat(pf24bit);
    }
    // Tells the transformation how far the source was shrunk: a picture 4000 wide fitted to 400
    // gives 0.1.
    const double scale = fit && FFullSize.cx > 0 ? double(source.Width()) / FFullSize.cx : 1.0;
    Transform(picture, layer ? &alpha : nullptr, scale, false);
    if (layer) {
      // The alpha goes through its own pass, which writes LastOffsetScale again. The values of the
      // colour pass are the ones to keep, so they are put back afterwards.
      TLayersOffsetScale last = LastOffsetScale;
      Transform(alpha, &alpha, scale, true);
      LastOffsetScale = last;
    }
  }
  if (layer) {
    ImgProc_ToGrey8(alpha);
    ImgProc_AlphaFromMask(picture, alpha, 0);
  }
  QApplication::restoreOverrideCursor();
  if (FullSize) {
    // A new bitmap is made each time because FSourceFull may still share the previous Result after
    // TakeApplyResult; writing into that one would change the source.
    Result = std::make_shared<TBitmap>();
    Result->Swap(picture);
    return;
  }
  TBitmap shown;
  if (layer) {
    shown.SetPixelFormat(pf24bit);
    shown.SetSize(picture.Width(), picture.Height());
    const TRect all{0, 0, shown.Width(), shown.Height()};
    // The layer is blended over a checkerboard for display only, so its transparent parts can be
    // seen; the full-size path has returned before this with its alpha intact.
    G_Pixlib->DrawCheckerboard(shown, all, all, -1, 0, 0);
    ImgProc_BlendOnto24(shown, picture, TInclusiveRect::FromSize(shown.Width(), shown.Height()), false, 0, 0, 0, 0);
  } else {
    shown.Swap(picture);
  }
  const int32_t boxW = FBoxWidth, boxH = PreviewBoxHeight;
  // Borders or a rotation can make a fitted picture outgrow the box. The tighter side decides: in
  // a box of 300 by 200 a picture of 590 by 200 is the wider one, so it becomes 295 wide and 100
  // high. The minimum of 1 keeps a very thin picture from vanishing.
  if (fit && (shown.Width() > boxW || shown.Height() > boxH)) {
    const bool wider = double(boxW) / boxH > double(shown.Width()) / shown.Height();
    const int32_t nh = wider ? boxH - 5 : std::max(1, int32_t(Round(double(shown.Height()) * (boxW - 5) / shown.Width())));
    const int32_t nw = wider ? std::max(1, int32_t(Round(double(shown.Width()) * (boxH - 5) / shown.Height()))) : boxW - 5;
    G_Pixlib->ResizeBilinear(shown, nw, nh);
  }
  // Handed over, not copied: at actual size it may be the whole transformed picture.
  QImage image = BitmapToQImage(shown);
  // Read before the image is moved into the pixmap on the next line.
  const QSize size = image.size();
  Image1->setPixmap(QPixmap::fromImage(std::move(image)));
  Image1->resize(size);
  // A part lies at the scroll offsets of the whole, which keeps the source's size.
  FShownOrigin = FShownPart ? TPoint{std::max(0, box.Left), std::max(0, box.Top)} : TPoint{0, 0};
  // Scrolling needs the size of the whole even when only a part is drawn; with the part's own size
  // PlaceImage would take the picture for a small one.
  FShownExtent = FShownPart ? FFullSize : TSize{size.width(), size.height()};
  PlaceImage();
}

// Makes the last result the source of the next transformation. Clearing FAlphaFull matters:
// together with a source that is not 24-bit, it tells RenderPreview that the split has not been
// done yet.
void TFormTransformations::TakeApplyResult() {
  // The layer may have changed size: every source, the alpha ones too, comes from the result. The
  // fitted ones are made by the frame's follow-up, off the GUI thread, and a result with alpha is
  // split into colours and alpha there; until then the result itself stands as the source.
  FFullSize = {Result->Width(), Result->Height()};
  FSourceFull = Result;
  FSourcePreview.reset();
  FAlphaFull.reset();
  FAlphaPreview.reset();
}

TAdjustmentDialog::TPreviewWork TFormTransformations::ApplyPreviewWork() {
  // Ok still needs a result with alpha whole: its colours are split from a copy.
  std::shared_ptr<const TBitmap> whole = FHasLayer && Result->PixelFormat() != pf24bit ? Result : nullptr;
  // The returned work uses only captured values, among them a copy of the box width, and the
  // shared pointer keeps the result alive meanwhile. Members are written only by the function it
  // returns in turn.
  return [this, whole, box = FBoxWidth](const TBitmap& Preview) -> std::function<void()> {
    const TSize size{Preview.Width(), Preview.Height()};
    std::shared_ptr<TBitmap> colours, alpha, alphaPreview;
    if (whole) {
      colours = std::make_shared<TBitmap>();
      alpha = std::make_shared<TBitmap>();
      alphaPreview = std::make_shared<TBitmap>();
      colours->Assign(*whole);
      SplitAlpha(*colours, *alpha, *alphaPreview, box);
    }
    return [this, size, colours, alpha, alphaPreview] {
      FPreviewSize = size;
      // Without a split there is nothing more to take: the result is already the source.
      if (!colours) return;
      FSourceFull = colours;
      FAlphaFull = alpha;
      FAlphaPreview = alphaPreview;
    };
  };
}

// Returns the sliders to rest, so that the transformation just applied is not previewed again on
// its own result, and adds its shift and scale to the total.
void TFormTransformations::AfterApply() {
  const bool busy = std::exchange(FBusy, true);
  for (QSlider* s : Slider)
    if (s->minimum() <= 0 && s->maximum() >= 0) s->setValue(0);
  FBusy = busy;
  SelectTransformation(FId);
  // Shifts add up and scales multiply over repeated Applies: shifts of 10 and 5 give 15, scales of
  // 2 and 1.5 give 3.
  AccumulatedOffsetScale.dx += LastOffsetScale.dx;
  AccumulatedOffsetScale.dy += LastOffsetScale.dy;
  AccumulatedOffsetScale.sx *= LastOffsetScale.sx;
  AccumulatedOffsetScale.sy *= LastOffsetScale.sy;
}

void TFormTransformations::StoreResult() {
  if (!G_Output) return;
  const int32_t index = FHasLayer ? G_CurrentProject->CurrentImgLayerIndex : 0;
  // The room is had before the step is taken: a refusal leaves the project as it was.
  TBitmap& result = *Result;
  AdjustmentFrame_RequireRoomToStore(index, result);
  // The undo record is added while the layer still holds its old picture, so it must precede the
  // swap and the store below.
  Undo_AddLayerRecord(index);
  if (index == 0) {
    // Swap exchanges the bitmaps along with their formats, so the result first takes on the
    // background's. Afterwards Result holds the old background.
    result.SetPixelFormat(G_Output->Background->PixelFormat());
    G_Output->Background->Swap(result);
    Layers_OffsetAndScaleAll(AccumulatedOffsetScale, true, true, G_CurrentProject->UndoPosition);
  } else {
    Layers_StoreBitmap(index, result, true);
  }
}

// ---- drawing a line to rotate by, and dragging the preview ----

void TFormTransformations::LineButtonToggled(QToolButton* Sender) {
  const bool down = Sender->isChecked();
  if (down) {
    QToolButton* other = Sender == SpeedButton_Rotate_ToHorz ? SpeedButton_Rotate_ToVert : SpeedButton_Rotate_ToHorz;
    // The two buttons exclude each other. Without the blocker, unchecking the other one would call
    // this method again in the middle of the change.
    const QSignalBlocker block(other);
    other->setChecked(false);
  }
  const bool drawing = SpeedButton_Rotate_ToHorz->isChecked() || SpeedButton_Rotate_ToVert->isChecked();
  if (drawing) SetPreviewMouseMode(TPreviewMouseMode::DrawLine, Qt::CrossCursor);
  else SetPreviewMouseMode(TPreviewMouseMode::Scroll, Qt::OpenHandCursor);
  if (down) {
    // The line is drawn on the unrotated picture.
    const bool busy = std::exchange(FBusy, true);
    Slider[0]->setValue(0);
    FBusy = busy;
    RefreshPreview();
  }
}

// Turns the drawn line into a rotation angle. The buttons are released with their signals blocked,
// so LineButtonToggled does not run and the scroll mode is set again here.
void TFormTransformations::PreviewLineDrawn(QPoint Start, QPoint End) {
  const int32_t mode = SpeedButton_Rotate_ToHorz->isChecked() ? 0 : 1;
  const float angle = Transformations_LineAngle(End.x(), End.y(), Start.x(), Start.y(), mode);
  for (QToolButton* b : {SpeedButton_Rotate_ToHorz, SpeedButton_Rotate_ToVert}) {
    const QSignalBlocker block(b);
    b->setChecked(false);
  }
  SetPreviewMouseMode(TPreviewMouseMode::Scroll, Qt::OpenHandCursor);
  const bool busy = std::exchange(FBusy, true);
  // Converts radians to the slider's tenths of a degree: an angle of pi/4 gives 450, shown as 45.
  Slider[0]->setValue(int(Round(double(angle) * 1800 / std::numbers::pi)));
  FBusy = busy;
  UpdateHints();
}

/*
 * Shows the current texture and its settings in a palette and passes the user's changes to the
 * texture library, G_TexturesShell, which holds the real state. Handlers call the library's
 * setters; its reports return through OnTexturesChanged2 to TexturesChanged, which refills the
 * controls while Updating blocks them from writing back. The small view draws the tile with a
 * marker for the shift, and a release there either ends a drag or opens the picker. Browsing
 * records that the picker is open for this palette, so later calls steer that window instead of
 * opening another.
 */
#include "dialogs/FormTexture.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Comps/Slider.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Lib/Blending_Engine.h"
#include "base/Globals.h"
#include "dialogs/FormQuickBrowse.h"
#include "dialogs/FormSizePreview.h"
#include "dialogs/InputQueries.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "document/Kavro_Textures_Shell.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/SystemColors.h"
#include "platform/win/Dialogs.h"

namespace {

// Used both for the number of names requested and for the clamp in ShowSettings, so the list and
// the highest accepted index stay in step.
constexpr int32_t BlendModeCount = 25;
// Half the marker's side in view pixels: it is drawn 10 wide, and a press within 5 of its centre
// takes hold of it.
constexpr int32_t MarkerGrip = 5;

// A comparison key only, not a path to open: "/Tex/Wood" and "/tex/wood/" both become
// "/tex/wood/".
QString SameFolderKey(const QString& Folder) {
  return (Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/')).toLower();
}

}  // namespace

// ---- texture view ----

TTextureView::TTextureView(QWidget* Parent) : QWidget(Parent) { setMinimumSize(80, 80); }

// The marker is kept in picture pixels and is not adjusted here, so after a picture of another
// size the caller must place it again.
void TTextureView::SetPicture(const QImage& Picture) {
  FPicture = Picture;
  update();
}

// Does not call OnVectorialChanged, so placing the marker from code is not mistaken for a drag by
// the user.
void TTextureView::SetMarker(QPoint Marker) {
  FMarker = Marker;
  update();
}

// The picture fitted into the view, centred, never enlarged beyond the view.
QRect TTextureView::PictureRect() const {
  // Without a picture the whole widget stands in. Otherwise the picture is scaled up or down to
  // touch the view on one axis: a 64 x 64 tile in a 120 x 96 view becomes 96 x 96 with its left
  // edge at 12 and its top at 0.
  if (FPicture.isNull()) return rect();
  const QSize s = FPicture.size().scaled(size(), Qt::KeepAspectRatio);
  return QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

// Scales picture pixels to the fitted rectangle and adds its offset. With a 64 x 64 tile shown 96
// x 96 at left 12, the point (32, 32) lands at (60, 48).
QPoint TTextureView::ToView(QPoint P) const {
  const QRect r = PictureRect();
  if (FPicture.isNull()) return r.topLeft();
  return {r.left() + int(std::lround(double(P.x()) * r.width() / FPicture.width())),
          r.top() + int(std::lround(double(P.y()) * r.height() / FPicture.height()))};
}

// The inverse of ToView: (60, 48) in that example gives (32, 32) again. The result is not limited
// to the picture, so a drag past the edge yields negative or too large values, which
// Image_TextureMouseUp clamps. The empty test prevents a division by zero.
QPoint TTextureView::ToPicture(QPoint P) const {
  const QRect r = PictureRect();
  if (FPicture.isNull() || r.isEmpty()) return {};
  return {int(std::lround(double(P.x() - r.left()) * FPicture.width() / r.width())),
          int(std::lround(double(P.y() - r.top()) * FPicture.height() / r.height()))};
}

void TTextureView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  if (!FPicture.isNull()) p.drawImage(PictureRect(), FPicture);
  const QPoint m = ToView(FMarker);
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  p.drawRect(m.x() - MarkerGrip, m.y() - MarkerGrip, 2 * MarkerGrip, 2 * MarkerGrip);
}

// Only a left press on the marker starts a drag. A press elsewhere leaves FDragging false, no move
// is reported, and the palette takes the release as a plain click.
void TTextureView::mousePressEvent(QMouseEvent* Event) {
  const QPoint at = Event->position().toPoint(), m = ToView(FMarker);
  FDragging = Event->button() == Qt::LeftButton && std::abs(at.x() - m.x()) <= MarkerGrip &&
              std::abs(at.y() - m.y()) <= MarkerGrip;
}

// The marker's centre jumps to the pointer, and each step is reported so that the palette knows
// the coming release ends a drag.
void TTextureView::mouseMoveEvent(QMouseEvent* Event) {
  if (!FDragging) return;
  FMarker = ToPicture(Event->position().toPoint());
  update();
  if (OnVectorialChanged) OnVectorialChanged();
}

// Reports clicks and drags alike and leaves it to the palette to tell them apart. The drag is
// ended before the callback, because that may open another window.
void TTextureView::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  FDragging = false;
  if (OnMouseUp) OnMouseUp();
}

// ---- palette ----

TFormTexture::TFormTexture(QWidget* Parent) : TPaletteFrame(QStringLiteral("Texture"), Parent) {
  setObjectName(QStringLiteral("TFormTexture"));
  auto* categoryRow = new QHBoxLayout;
  categoryRow->setContentsMargins(2, 2, 2, 0);
  categoryRow->setSpacing(1);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ComboBox1->setMinimumContentsLength(5);
  ComboBox1->setToolTip(QStringLiteral("Choose Category.."));
  Button_AddCategory = Palette_MakeButton(this, QStringLiteral("+"), QStringLiteral("Add a New Folder (Category).."));
  Button_LoadCategoryFolder = Palette_MakeButton(this, QStringLiteral("Folder"), QStringLiteral("Load a Texture Folder"));
  categoryRow->addWidget(ComboBox1, 1);
  categoryRow->addWidget(Button_AddCategory);
  categoryRow->addWidget(Button_LoadCategoryFolder);

  auto* blendRow = new QHBoxLayout;
  blendRow->setContentsMargins(2, 0, 2, 0);
  blendRow->setSpacing(1);
  ComboBox_BlendMode = new QComboBox(this);
  ComboBox_BlendMode->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ComboBox_BlendMode->setMinimumContentsLength(5);
  ComboBox_BlendMode->setToolTip(QStringLiteral("Texture Blend Mode"));
  ComboBox_BlendMode->setMaxVisibleItems(15);
  QStringList modes;
  BlendingEngine_FillModeNames(modes, BlendModeCount);
  ComboBox_BlendMode->addItems(modes);
  btn_Apply = Palette_MakeButton(this, QStringLiteral("Apply Texture"), QStringLiteral("Fill with Texture"));
  blendRow->addWidget(ComboBox_BlendMode, 1);
  blendRow->addWidget(btn_Apply);

  auto* viewRow = new QHBoxLayout;
  viewRow->setContentsMargins(2, 0, 2, 0);
  Image_Texture = new TTextureView(this);
  // Compact, so that the anchored palettes fit in one column.
  Image_Texture->setFixedHeight(96);
  Image_Texture->setToolTip(QStringLiteral("Click to Browse Textures, drag the marker to shift the texture"));
  auto* sideButtons = new QVBoxLayout;
  Button_LoadTexture = Palette_MakeButton(this, QStringLiteral("Load"), QStringLiteral("Load a Texture from File.."));
  Button_SaveTexture = Palette_MakeButton(this, QStringLiteral("Save"), QStringLiteral("Save Project as a Texture.."));
  sideButtons->addWidget(Button_LoadTexture);
  sideButtons->addWidget(Button_SaveTexture);
  sideButtons->addStretch(1);
  viewRow->addWidget(Image_Texture, 1);
  viewRow->addLayout(sideButtons);

  auto* scaleRow = new QHBoxLayout;
  scaleRow->setContentsMargins(2, 0, 2, 0);
  Label_Scale = new QLabel(QStringLiteral("- Scale +"), this);
  Label_Scale->setToolTip(QStringLiteral("Scale Factor: Click to Set Exact Scale.."));
  Label_Scale->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so the palette watches its events and eventFilter turns a
  // mouse release into Label_ScaleClick.
  Label_Scale->installEventFilter(this);
  Slider_TextureScaling = new TLSlider(this);
  // The scale is a percentage: 5 to 200 runs from a twentieth of the texture's size to double.
  // Label_ScaleClick takes its limits from here too.
  Slider_TextureScaling->SetMaxValue(200);
  Slider_TextureScaling->SetMinValue(5);
  Slider_TextureScaling->SetSliderPos(100);
  Slider_TextureScaling->setFixedHeight(22);
  scaleRow->addWidget(Label_Scale);
  scaleRow->addWidget(Slider_TextureScaling, 1);

  Panel_Color = new QWidget(this);
  auto* colorRow = new QHBoxLayout(Panel_Color);
  colorRow->setContentsMargins(2, 0, 2, 2);
  CheckBox_TextureInverted = new QCheckBox(QStringLiteral("Inverted"), Panel_Color);
  CheckBox_TextureInverted->setToolTip(QStringLiteral("Check to Invert the Texture"));
  CheckBox_TextureColored = new QCheckBox(QStringLiteral("Color"), Panel_Color);
  CheckBox_TextureColored->setToolTip(QStringLiteral("Check to Apply a Color to the Texture"));
  Shape_TextureColor = new QToolButton(Panel_Color);
  Shape_TextureColor->setToolTip(QStringLiteral("Texture Color"));
  Shape_TextureColor->setFixedSize(22, 18);
  colorRow->addStretch(1);
  colorRow->addWidget(CheckBox_TextureInverted);
  colorRow->addWidget(CheckBox_TextureColored);
  colorRow->addWidget(Shape_TextureColor);

  QVBoxLayout* content = ContentLayout();
  content->addLayout(categoryRow);
  content->addLayout(blendRow);
  content->addLayout(viewRow, 1);
  content->addLayout(scaleRow);
  content->addWidget(Panel_Color);

  // The activated and clicked signals are not raised by setCurrentIndex or setChecked, so
  // refilling these controls from the library does not run their handlers.
  connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Click(); });
  connect(ComboBox_BlendMode, &QComboBox::activated, this, [this] { ComboBox_BlendModeClick(); });
  connect(CheckBox_TextureInverted, &QCheckBox::clicked, this, [this] { CheckBox_TextureInvertedClick(); });
  connect(CheckBox_TextureColored, &QCheckBox::clicked, this, [this] { CheckBox_TextureColoredClick(); });
  connect(Shape_TextureColor, &QToolButton::clicked, this, [this] { Shape_TextureColorClick(); });
  connect(btn_Apply, &QToolButton::clicked, this, [this] { btn_ApplyClick(); });
  connect(Button_LoadTexture, &QToolButton::clicked, this, [this] { Button_LoadTextureClick(); });
  connect(Button_SaveTexture, &QToolButton::clicked, this, [this] { Button_SaveTextureClick(); });
  connect(Button_AddCategory, &QToolButton::clicked, this, [this] { Button_AddCategoryClick(); });
  connect(Button_LoadCategoryFolder, &QToolButton::clicked, this, [this] { Button_LoadCategoryFolderClick(); });
  // OnChange writes the scale to the library, while OnChanging only shows a size preview.
  Slider_TextureScaling->OnChange = [this](QObject*, int32_t&, TSlider) { Slider_TextureScalingChange(); };
  Slider_TextureScaling->OnChanging = [this](QObject*, int32_t&, TSlider) { Slider_TextureScalingChanging(); };
  Image_Texture->OnVectorialChanged = [this] { Image_TextureVectorialChanged(); };
  Image_Texture->OnMouseUp = [this] { Image_TextureMouseUp(); };

  InitTitle();
  resize(212, 200);
  if (G_TexturesShell) {
    // The library reports (categories, files, settings, texture); the palette reads them as
    // (categories, category, tile, settings).
    G_TexturesShell->OnTexturesChanged2 = [this](bool c, bool f, bool s, bool t) { TexturesChanged(c, f, t, s); };
    // Fills everything once by hand, since the library may have been loaded before this palette
    // began to listen.
    TexturesChanged(true, true, true, true);
  }
  ShowTextureName();
}

TFormTexture::~TFormTexture() {
  // The library must never call a palette that is gone.
  if (G_TexturesShell) G_TexturesShell->OnTexturesChanged2 = nullptr;
}

// The order matters when both Tile and Settings are set: ShowTextureName installs the new picture
// first, and ShowSettings at the end then places the marker by the new tile's size. With Tile
// alone, ShowSettings is called inside that branch, so it runs once in either case.
void TFormTexture::TexturesChanged(bool Categories, bool Category, bool Tile, bool Settings) {
  if (Categories) FillCategories();
  if (Category) ShowCategory();
  if (Tile) {
    ShowCategory();
    if (!Settings) ShowSettings();
    ShowTextureName();
  }
  if (Settings) ShowSettings();
}

// The position in the combo box serves as the category number for SelectCategory, so the entries
// must keep the library's order. Updating is put back to its earlier value and not simply to
// false, so that a nested call does not lift the guard of an outer one.
void TFormTexture::FillCategories() {
  if (!G_TexturesShell) return;
  const bool was = Updating;
  Updating = true;
  ComboBox1->clear();
  for (int32_t i = 0; i < G_TexturesShell->Categories->Count(); ++i)
    ComboBox1->addItem(G_TexturesShell->Categories->Strings(i));
  ComboBox1->setCurrentIndex(G_TexturesShell->CurrentCategory);
  Updating = was;
}

// Changes the selection only when the library's category exists in the list. A value of -1, or one
// beyond the end, leaves the current selection alone.
void TFormTexture::ShowCategory() {
  if (!G_TexturesShell) return;
  const bool was = Updating;
  Updating = true;
  const int32_t c = G_TexturesShell->CurrentCategory;
  if (c >= 0 && c < ComboBox1->count() && c != ComboBox1->currentIndex()) ComboBox1->setCurrentIndex(c);
  Updating = was;
}

// The swatch is shown only while the library applies a colour to the texture.
void TFormTexture::ShowColor() {
  if (!G_TexturesShell) return;
  const QColor c = TColorToQColor(G_TexturesShell->Color);
  Shape_TextureColor->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;").arg(c.name()));
  Shape_TextureColor->setVisible(G_TexturesShell->Colored);
}

// Copies the library's settings into the controls. Updating stays set throughout, so that a
// control which reports its change does not send the value back as if the user had entered it.
void TFormTexture::ShowSettings() {
  if (!G_TexturesShell) return;
  const bool was = Updating;
  Updating = true;
  const TKavro_Textures_Shell& s = *G_TexturesShell;
  Slider_TextureScaling->SetSliderPos(s.Scale);
  ScreenAdjust_SliderHint(Slider_TextureScaling);
  // An index outside the list would leave the combo box without a selection, so the value is
  // limited to 0 to 24.
  ComboBox_BlendMode->setCurrentIndex(std::clamp(s.BlendMode, 0, BlendModeCount - 1));
  CheckBox_TextureInverted->setChecked(s.Inverted);
  CheckBox_TextureColored->setChecked(s.Colored);
  ShowColor();
  const QSize tile = Image_Texture->PictureSize();
  // The shift is stored as a percentage of the tile, and the marker needs pixels: ShiftX 25 on a
  // tile 128 wide puts it at 32.
  Image_Texture->SetMarker({int(std::nearbyint(tile.width() * s.ShiftX / 100.0)),
                            int(std::nearbyint(tile.height() * s.ShiftY / 100.0))});
  Updating = was;
}

// Treats the texture as the default one when no index is selected or no file is recorded. The
// picture must be set before PictureSize is read, because the marker position depends on the new
// tile's size.
void TFormTexture::ShowTextureName() {
  if (!G_TexturesShell) return;
  const TKavro_Textures_Shell& s = *G_TexturesShell;
  const bool none = s.CurrentTexture < 0 || s.LastTextureFile.isEmpty();
  const QString title = none ? QStringLiteral("Texture - Default")
                             : QStringLiteral("Texture - ") + QFileInfo(s.LastTextureFile).fileName();
  setWindowTitle(title);
  TitleText = title;
  if (Panel_MoveForm) Panel_MoveForm->update();
  Image_Texture->SetPicture(BitmapToQImage(G_TexturesShell->GetTile()));
  const QSize tile = Image_Texture->PictureSize();
  Image_Texture->SetMarker({int(std::nearbyint(tile.width() * s.ShiftX / 100.0)),
                            int(std::nearbyint(tile.height() * s.ShiftY / 100.0))});
}

// An open picker has to follow the new category, and BrowseTextures sees to that by comparing
// folders.
void TFormTexture::ComboBox1Click() {
  if (Updating || !G_TexturesShell) return;
  G_TexturesShell->SelectCategory(ComboBox1->currentIndex(), true);
  if (Browsing) BrowseTextures();
}

void TFormTexture::ComboBox_BlendModeClick() {
  if (!Updating && G_TexturesShell) G_TexturesShell->SetBlendMode(ComboBox_BlendMode->currentIndex());
}

void TFormTexture::CheckBox_TextureInvertedClick() {
  if (!Updating && G_TexturesShell) G_TexturesShell->SetInverted(CheckBox_TextureInverted->isChecked());
}

// Shows or hides the swatch at once instead of relying on a report from the library.
void TFormTexture::CheckBox_TextureColoredClick() {
  if (Updating || !G_TexturesShell) return;
  Shape_TextureColor->setVisible(CheckBox_TextureColored->isChecked());
  G_TexturesShell->SetColored(CheckBox_TextureColored->isChecked());
}

// Works on a copy of the colour, so a cancelled dialog changes nothing in the library.
void TFormTexture::Shape_TextureColorClick() {
  if (!G_TexturesShell) return;
  int32_t color = int32_t(G_TexturesShell->Color);
  if (!ChooseColor(color, QStringLiteral("Texture Color"))) return;
  Shape_TextureColorChange(TColor(color));
}

void TFormTexture::Shape_TextureColorChange(TColor Color) {
  if (G_TexturesShell) G_TexturesShell->SetColor(Color);
}

void TFormTexture::Slider_TextureScalingChanging() { ShowTextureSizePreview(); }

void TFormTexture::Button_LoadTextureClick() { BrowseTextures(); }

// The hint is refreshed for every change, but the scale is written only when the user caused it,
// not while ShowSettings moves the slider.
void TFormTexture::Slider_TextureScalingChange() {
  ScreenAdjust_SliderHint(Slider_TextureScaling);
  if (!Updating && G_TexturesShell) G_TexturesShell->SetScale(Slider_TextureScaling->SliderPos());
}

// Asks for an exact scale within the slider's limits. The answer is rounded to a whole percentage,
// so 72.6 becomes 73, and library and slider receive the same number.
void TFormTexture::Label_ScaleClick() {
  if (!G_TexturesShell) return;
  TInputQueryOptions q;
  q.MinValue = Slider_TextureScaling->MinValue();
  q.MaxValue = Slider_TextureScaling->MaxValue();
  q.Increment = 1;
  q.Value = Slider_TextureScaling->SliderPos();
  q.Caption = QStringLiteral("Set Scale");
  const QPoint at = mapToGlobal(QPoint(0, 0));
  if (!InputQuery_Value(q, TPoint{at.x(), at.y()}, 0)) return;
  const int32_t scale = int32_t(std::nearbyint(q.Value));
  G_TexturesShell->SetScale(scale);
  Slider_TextureScaling->SetSliderPos(scale);
}

void TFormTexture::Image_TextureVectorialChanged() { MarkerMoved = true; }

// A release without any marker movement is a click and opens the picker; after movement it stores
// the new shift.
void TFormTexture::Image_TextureMouseUp() {
  if (!MarkerMoved) {
    BrowseTextures();
    return;
  }
  // Reset at once, so that the next plain click opens the picker again.
  MarkerMoved = false;
  if (!G_TexturesShell) return;
  const QSize view = Image_Texture->PictureSize();
  // At least 1, because both sizes are used as divisors below.
  const int32_t tw = std::max(1, G_TexturesShell->GetTile().Width()), th = std::max(1, G_TexturesShell->GetTile().Height());
  // Brings a marker dragged outside back onto the tile: with a width of 128, x = 200 becomes 127.
  // Both coordinates are read before the first setter, because a report from the library can run
  // ShowSettings, which moves the marker back to the stored shifts.
  const int32_t x = std::clamp(Image_Texture->Marker().x(), 0, std::max(0, view.width() - 1));
  const int32_t y = std::clamp(Image_Texture->Marker().y(), 0, std::max(0, view.height() - 1));
  // Pixels to a percentage of the tile, the reverse of ShowSettings: 32 on a width of 128 gives
  // 25, and 127 gives 99.
  G_TexturesShell->SetShiftX(int32_t(std::nearbyint(double(x) / tw * 100)));
  G_TexturesShell->SetShiftY(int32_t(std::nearbyint(double(y) / th * 100)));
}

// Filling is the host's work. showEvent disables the button while no OnApply is set.
void TFormTexture::btn_ApplyClick() {
  if (OnApply) OnApply(this);
}

// Opens the picker on the current category's folder or, when it is already open for this palette,
// updates it in place.
void TFormTexture::BrowseTextures() {
  if (!G_TexturesShell) return;
  const QString folder = G_TexturesShell->CurrentFolder;
  if (Browsing && G_FormQuickBrowse) {
    // Another folder means the thumbnails must be dropped and read again. For the same folder a
    // refresh is enough, followed by a move to the current texture.
    if (SameFolderKey(folder) != SameFolderKey(FBrowsedFolder)) {
      G_FormQuickBrowse->ThumbsBrowser1->ClearThumbs(true);
      G_FormQuickBrowse->SetFolder(folder);
      G_FormQuickBrowse->ThumbsBrowser1->BrowseFolder(G_FormQuickBrowse->Folder());
      FBrowsedFolder = folder;
    } else {
      G_FormQuickBrowse->ThumbsBrowser1->RefreshFolders();
      G_FormQuickBrowse->ThumbsBrowser1->GoToFile(G_TexturesShell->LastTextureFile, true);
    }
    return;
  }
  const QPoint at = mapToGlobal(QPoint(0, 0));
  // Noted before the picker opens, so that a category change made soon afterwards is compared with
  // the right folder.
  FBrowsedFolder = folder;
  Editor_ShowQuickBrowse(
      nullptr, TPoint{at.x(), at.y()}, 1, true, -1,
      [](QObject* Sender) {
        // The cast gives null for any other kind of sender, and an empty file name means there is
        // nothing to add.
        auto* picker = qobject_cast<TFormQuickBrowse*>(Sender);
        if (!picker) return;
        const QString file = picker->CurrentFile();
        if (!file.isEmpty()) Textures_FileAdded(file, picker->ThumbsBrowser1->ShownThumbsCount());
      },
      [this](QObject*) {
        if (G_FormQuickBrowse && G_TexturesShell)
          G_FormQuickBrowse->ThumbsBrowser1->GoToFile(G_TexturesShell->LastTextureFile, true);
        Browsing = true;
      },
      [this](QObject*) {
        // Once the picker has closed, the next click must open a new one. The category list is
        // read again at the same time.
        Browsing = false;
        FillCategories();
      },
      65, folder);
  // The picker is open from now on, even before its thumbnails are all read.
  Browsing = G_FormQuickBrowse != nullptr;
}

// Skipped when the palette sits inside a parent widget, and when the texture has no width.
void TFormTexture::ShowTextureSizePreview() {
  if (parentWidget() || !G_TexturesShell || G_TexturesShell->TextureWidth() <= 0) return;
  // The new window is not stored here. The code counts on the global pointer being set by now, and
  // the next line gives up if it is not.
  if (!FormSizePreview_Texture) new TFormSizePreview_Texture(nullptr);
  if (!FormSizePreview_Texture) return;
  TBitmap tile;
  // Works on a copy, because the resize below changes the bitmap in place and the library's tile
  // must stay as it is.
  tile.Assign(G_TexturesShell->GetTile());
  tile.SetPixelFormat(pf24bit);
  // Uses the slider's position and not the library's scale, since that is not written while the
  // slider is still moving. A texture 200 wide at zoom 0.5 and slider 150 gives a factor of 0.75
  // and a preview 150 wide.
  const double f = double(View_Zoom) * Slider_TextureScaling->SliderPos() / 100.0;
  const int32_t w = std::max(1, int32_t(std::nearbyint(G_TexturesShell->TextureWidth() * f)));
  const int32_t h = std::max(1, int32_t(std::nearbyint(G_TexturesShell->TextureHeight() * f)));
  ImgProc_Resize(tile, w, h, -1);
  const QPoint corner = Image_Texture->mapToGlobal(QPoint(Image_Texture->width() - 1, Image_Texture->height() - 1));
  const QScreen* screen = QGuiApplication::primaryScreen();
  // A quarter of the screen's width, or 256 when no screen is known.
  const int32_t side = (screen ? screen->size().width() : 1024) / 4;
  FormSizePreview_Texture->ShowPicture(tile, corner.x(), corner.y(), side, 1, true, 900);
}

void TFormTexture::Button_SaveTextureClick() {
  if (!G_TexturesShell || !G_Output || Layers_ShownPicture().Empty()) return;
  QString file;
  const QString filter = QStringLiteral(
      "Windows Bitmap (BMP)|*.bmp|JPEG (JPG)|*.jpg|Gif (GIF)|*.gif|Portable Network Graphics (PNG)|*.png|TIFF Bitmap "
      "(TIF)|*.tif|PaintBrush (PCX)|*.pcx|Targa Bitmap (TGA)|*.tga|Portable PixMap (PXM)|*.pxm|Portable PixMap "
      "(PPM)|*.ppm|Portable GreyMap (PGM)|*.pgm|Portable Bitmap (PBM)|*.pbm|JPEG2000 (JP2)|*.jp2|JPEG2000 Code Stream "
      "(J2K)|*.j2k|Icon Files (ICO)|*.ico|OS/2 Bitmap (BMP)|*.bmp|Postscript (PS)|*.ps");
  if (!PromptForFileName(file, filter, QStringLiteral("bmp"), {}, G_TexturesShell->CurrentFolder, true)) return;
  // The shown picture is copied, and the copy is declared before io, which keeps a pointer to it
  // and so must be destroyed first.
  TBitmap composed;
  composed.Assign(Layers_ShownPicture());
  TImageEnIO io(&composed);
  try {
    // A failure is turned into a message here, because an exception must not travel on through
    // Qt's event handling.
    G_TexturesShell->AddTextureFile(composed, file, &io);
  } catch (const std::exception& e) {
    MessageDlg(QString::fromUtf8(e.what()), mtError, {mbOK}, 0);
  }
}

// Creates a folder directly below the categories root and opens it. Without a root there is no
// place for a new category, so the user is told and nothing is asked.
void TFormTexture::Button_AddCategoryClick() {
  if (!G_TexturesShell) return;
  const QString root = G_TexturesShell->CategoriesRoot;
  if (root.isEmpty()) {
    MessageDlg(QStringLiteral("It is not possible to create a new Category in this parent folder"), mtInformation,
               {mbOK}, 0);
    return;
  }
  TInputTextQueryOptions q;
  q.Text = QStringLiteral("New Category");
  q.Caption = QStringLiteral("Add Folder");
  const QPoint at = mapToGlobal(QPoint(0, 0));
  if (!InputQuery_Text(q, TPoint{at.x(), at.y()}, 0)) return;
  // Trimmed before the checks, so that a name of blanks counts as empty and " .. " is recognised
  // as "..".
  const QString name = q.Text.trimmed();
  // One level below the root: a name that climbs out or reaches deeper is no category.
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") || name == QLatin1String("."))
    return;
  const QString folder = Texture_IncludeBackslash(root) + name;
  // When the folder cannot be made, the current category stays selected.
  if (!FileRoad_MakeFolder(folder)) return;
  G_TexturesShell->OpenFolder(folder);
}

void TFormTexture::Button_LoadCategoryFolderClick() {
  if (!G_TexturesShell) return;
  QString folder = G_TexturesShell->CurrentFolder;
  const QPoint at = mapToGlobal(QPoint(0, 0));
  if (!InputQuery_ChooseFolder(folder, G_TexturesFolder, TPoint{at.x(), at.y()}, 0)) return;
  // The folder has to be opened first, so that index 0 refers to the newly loaded textures and not
  // to the previous ones.
  G_TexturesShell->OpenFolder(folder);
  G_TexturesShell->SelectTexture(0);
}

// Returning true ends the label's handling of the release. All other events go to the base class,
// which may be filtering for purposes of its own.
bool TFormTexture::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Label_Scale && Event->type() == QEvent::MouseButtonRelease) {
    Label_ScaleClick();
    return true;
  }
  return TPaletteFrame::eventFilter(Watched, Event);
}

// A spontaneous show comes from the window system, for example on restoring a minimised window,
// and needs no full refill. The title, picture and Apply button are updated in both cases.
void TFormTexture::showEvent(QShowEvent* Event) {
  TPaletteFrame::showEvent(Event);
  // Each showing starts from the library's present state.
  if (!Event->spontaneous()) TexturesChanged(true, true, true, true);
  ShowTextureName();
  // Filling needs a host that can fill.
  btn_Apply->setEnabled(bool(OnApply));
}

// Minimising also raises a hide event, but a spontaneous one, and the picker may then stay open.
// Only a hide requested by the program goes on to FormHide.
void TFormTexture::hideEvent(QHideEvent* Event) {
  if (Event->spontaneous()) {
    TPaletteFrame::hideEvent(Event);
    return;
  }
  FormHide(Event);
}

void TFormTexture::FormHide(QHideEvent* Event) {
  // Closes the picker only if this palette opened it. The picker's callbacks hold a pointer to the
  // palette, so it should not stay open once the palette is hidden.
  if (Browsing && G_FormQuickBrowse) G_FormQuickBrowse->close();
  Browsing = false;
  TPaletteFrame::hideEvent(Event);
}

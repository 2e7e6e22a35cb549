/*
 * Shows and edits a shared gradient in a palette with two key bars, a geometry preview and a
 * preset list. Each bar works on its own copy; its callback leads to BarEdited, which writes one
 * side back to FGradient and refreshes the other controls through ShowGradient. Changes made
 * elsewhere arrive through the listener registered in the constructor and take the same refresh.
 * The Updating flag keeps that refresh from being taken for user input. Presets are separate
 * gradients whose values are copied to and from FGradient, and hiding the palette saves both.
 */
#include "dialogs/FormGradients.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

#include "KG_Lib/Blending_Engine.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "base/Globals.h"
#include "dialogs/FormGradientSettings.h"
#include "dialogs/Form_ScreenShot.h"
#include "dialogs/InputQueries.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "platform/imaging/ImageEnVect.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"

namespace {

// Room at both ends of the strip for the key markers, which reach 5 pixels to each side of their
// position: a marker at the first pixel, x = 6, spans 1 to 11.
constexpr int32_t BarMargin = 6;
constexpr int32_t BlendModeCount = 25;

// The gradient's colours and opacities across a bar, left to right.
QImage SampleImage(const TPegtopCustomColorGradient& g, int32_t width, int32_t height) {
  // Works on a local gradient, so switching ShowTransparency off does not touch the caller's
  // object.
  TKavroGradient sample;
  sample.Assign(g);
  sample.ShowTransparency = false;
  // A widget without a size yet can ask for zero or negative dimensions; the bitmap gets at least
  // one pixel each way.
  TBitmap bmp(std::max(1, width), std::max(1, height), pf24bit);
  sample.DrawSample(bmp, false);
  return BitmapToQImage(bmp);
}

}  // namespace

// ---- gradient bar ----

TGradientKeyBar::TGradientKeyBar(bool OpacityKeys, QWidget* Parent)
    : QWidget(Parent), FOpacityKeys(OpacityKeys), FGradient(nullptr, -1) {
  setMinimumSize(120, 26);
  setMouseTracking(false);
}

// Repaints but does not call OnGradientChange, so ShowGradient can load a bar without the load
// coming back as a user edit.
void TGradientKeyBar::AssignGradient(const TPegtopCustomColorGradient& Source) {
  FGradient.Assign(Source);
  // The new gradient may have fewer keys: a selection of 4 becomes 1 when two keys remain. With no
  // keys it becomes 0, so index 0 does not prove that a key exists.
  FSelected = std::clamp(FSelected, 0, std::max(0, Keys().Count() - 1));
  update();
}

void TGradientKeyBar::SetSelectedKey(int32_t Index) {
  FSelected = std::clamp(Index, 0, std::max(0, Keys().Count() - 1));
  update();
}

TPegtopGradientKeyList& TGradientKeyBar::Keys() {
  if (FOpacityKeys) return FGradient.Opacity().Keys();
  return FGradient.Color().Keys();
}

// Scales a key position to a pixel on the strip. At a width of 120 the strip has 108 pixels, so
// position 0 lands on x = 6 and PegtopMaxPosition on x = 113.
int32_t TGradientKeyBar::KeyX(int32_t Position) const {
  const int32_t w = std::max(1, width() - 2 * BarMargin);
  return BarMargin + int32_t(std::lround(double(Position) * (w - 1) / PegtopMaxPosition));
}

int32_t TGradientKeyBar::PositionAt(int32_t X) const {
  // At least 2 here, where KeyX is content with 1, because w - 1 is the divisor below.
  const int32_t w = std::max(2, width() - 2 * BarMargin);
  // The clamp pins a drag beyond either end of the strip to the first or last position.
  return std::clamp(int32_t(std::lround(double(X - BarMargin) * PegtopMaxPosition / (w - 1))), 0, PegtopMaxPosition);
}

int32_t TGradientKeyBar::KeyAt(int32_t X) const {
  // Keys() is not const because it hands out an editable list; this method merely reads it.
  auto& keys = const_cast<TGradientKeyBar*>(this)->Keys();
  int32_t best = -1;
  // A key is hit at up to 5 pixels, the half width of its marker. The strict comparison below lets
  // the nearest key win and, at equal distance, the one with the lower index. The result is -1
  // when no key is near.
  int32_t bestDistance = 6;
  for (int32_t i = 0; i < keys.Count(); ++i) {
    const int32_t d = std::abs(KeyX(keys.Key(i)->Position()) - X);
    if (d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

// The shared end of adding, moving and recolouring a key: repaint, then report to the owner. Code
// that merely loads or selects must not come through here, or it would be written back as an edit.
void TGradientKeyBar::Changed() {
  update();
  if (OnGradientChange) OnGradientChange(this);
}

void TGradientKeyBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The lowest 10 pixels are kept free for the triangular key markers.
  const int32_t stripHeight = height() - 10;
  const QRect strip(BarMargin, 0, width() - 2 * BarMargin, stripHeight);
  if (FOpacityKeys) {
    // Opacity as grey: black opaque, white clear.
    QLinearGradient lg(strip.topLeft(), strip.topRight());
    auto& keys = FGradient.Opacity().Keys();
    for (int32_t i = 0; i < keys.Count(); ++i) {
      const int32_t o = static_cast<TPegtopOpacityKey*>(keys.Key(i))->Opacity();
      lg.setColorAt(keys.Key(i)->Position() / double(PegtopMaxPosition), QColor::fromRgb(255 - o, 255 - o, 255 - o));
    }
    p.fillRect(strip, lg);
  } else {
    // The colour side is drawn by the gradient itself, so the strip also shows its smoothness,
    // noise and repetitions; the opacity side above is a plain blend between the keys.
    p.drawImage(strip, SampleImage(FGradient, strip.width(), std::max(1, stripHeight)));
  }
  p.setPen(Qt::black);
  // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is shrunk to
  // stay on the strip.
  p.drawRect(strip.adjusted(0, 0, -1, -1));
  auto& keys = Keys();
  for (int32_t i = 0; i < keys.Count(); ++i) {
    const int32_t x = KeyX(keys.Key(i)->Position());
    // The tip points at the key's position and the base rests on the widget's lower edge; the
    // selected key is filled black.
    const QPolygon tri({QPoint(x, stripHeight), QPoint(x - 5, height() - 1), QPoint(x + 5, height() - 1)});
    p.setBrush(i == FSelected ? QColor(Qt::black) : QColor(Qt::white));
    p.drawPolygon(tri);
  }
}

// A left press on a key selects it, and a press elsewhere adds one. Either way dragging starts at
// once, so the same press can go on to move the key.
void TGradientKeyBar::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  const int32_t x = Event->position().toPoint().x();
  int32_t k = KeyAt(x);
  if (k < 0) {
    // A new key takes the gradient's value at that place.
    const int32_t pos = PositionAt(x);
    auto& keys = Keys();
    if (FOpacityKeys) {
      TPegtopOpacityArray values;
      // The present values are read before Add, since the new key would itself change the curve
      // being sampled.
      FGradient.Opacity().GetOpacities(values, 0, 1, 255);
      auto* key = FGradient.Opacity().Keys().Add();
      // Scales the position to an index in the samples: 0 gives the first and PegtopMaxPosition
      // the last, with fractions rounded down. Without samples the key becomes fully opaque.
      key->SetOpacity(values.empty() ? 255 : values[size_t(pos) * (values.size() - 1) / PegtopMaxPosition]);
      key->SetPosition(pos);
    } else {
      // The sample is one pixel wide per possible position, so pos serves directly as the x
      // coordinate. It too is taken before the key is added.
      const QImage img = SampleImage(FGradient, PegtopMaxPosition + 1, 1);
      const QRgb c = img.pixel(std::clamp(pos, 0, img.width() - 1), 0);
      auto* key = FGradient.Color().Keys().Add();
      // TColor keeps red in the lowest byte, unlike QRgb: red 0x11, green 0x22 and blue 0x33 give
      // 0x332211.
      key->SetColor(TColor(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16)));
      key->SetPosition(pos);
    }
    // Sorting can move the new key, so its index is looked up again from the pixel it was placed
    // at. This path reports a gradient change and does not call OnSelectedKeyChange.
    keys.SortKeys();
    k = KeyAt(KeyX(pos));
    FSelected = std::max(0, k);
    FDragging = true;
    Changed();
    return;
  }
  // Compared before FSelected is overwritten; pressing the key that is already selected starts a
  // drag without reporting a new selection.
  const bool changed = k != FSelected;
  FSelected = k;
  FDragging = true;
  update();
  if (changed && OnSelectedKeyChange) OnSelectedKeyChange(this);
}

void TGradientKeyBar::focusInEvent(QFocusEvent* Event) {
  QWidget::focusInEvent(Event);
  if (OnEnter) OnEnter(this);
}

void TGradientKeyBar::mouseMoveEvent(QMouseEvent* Event) {
  if (!FDragging) return;
  auto& keys = Keys();
  // The key is held by pointer because its index can change while it is dragged. Null covers a
  // selection of 0 in an empty list.
  TPegtopGradientKey* key = keys.Key(FSelected);
  if (!key) return;
  const int32_t pos = PositionAt(Event->position().toPoint().x());
  // Moves that stay on the same position end here, so they cause neither sorting nor a write to
  // the shared gradient.
  if (pos == key->Position()) return;
  key->SetPosition(pos);
  keys.SortKeys();
  // Follows the key past its neighbours: key 1 dragged beyond key 2 becomes key 2 and stays
  // selected.
  FSelected = std::max(0, keys.IndexOf(key));
  Changed();
}

void TGradientKeyBar::mouseReleaseEvent(QMouseEvent*) { FDragging = false; }

// Qt sends a normal press before the double click, so the key found here may have been added by
// the first click of the pair.
void TGradientKeyBar::mouseDoubleClickEvent(QMouseEvent* Event) {
  const int32_t k = KeyAt(Event->position().toPoint().x());
  if (k < 0) return;
  FSelected = k;
  // Ends a drag that may still be marked as running, so that mouse moves around the dialog do not
  // shift the key.
  FDragging = false;
  // Opacity levels are asked for by the owner through OnKeyDblClick, while colours are chosen
  // right here.
  if (FOpacityKeys) {
    if (OnKeyDblClick) OnKeyDblClick(this, k);
    return;
  }
  auto* key = FGradient.Color().Keys().Keys(k);
  int32_t color = int32_t(key->Color());
  if (!ChooseColor(color)) return;
  key->SetColor(TColor(color));
  Changed();
}

// ---- palette ----

TFormGradients::TFormGradients(TKavroGradient* Gradient, QWidget* Parent)
    : TPaletteFrame(QStringLiteral("Gradients"), Parent), FGradient(Gradient) {
  setObjectName(QStringLiteral("TFormGradients"));
  auto* top = new QHBoxLayout;
  top->setContentsMargins(2, 2, 2, 2);
  top->setSpacing(1);
  CB_BlendMode = new QComboBox(this);
  CB_BlendMode->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  CB_BlendMode->setMinimumContentsLength(5);
  CB_BlendMode->setToolTip(QStringLiteral("Gradient Blend Mode"));
  CB_BlendMode->setMaxVisibleItems(15);
  QStringList modes;
  // The position of a name in this list is the blend mode number: ShowGradient and
  // CB_BlendModeChange pass the index through unchanged.
  BlendingEngine_FillModeNames(modes, BlendModeCount);
  CB_BlendMode->addItems(modes);
  btn_Apply = Palette_MakeButton(this, QStringLiteral("Apply Gradient"), QStringLiteral("Fill with Gradient"));
  button_GradientType =
      Palette_MakeButton(this, QStringLiteral("Gradient Settings.."), QStringLiteral("Gradient Settings.."));
  // Made once and kept for the palette's lifetime. It has to exist before the first ShowGradient
  // below, which loads the gradient into it.
  GradientDialog1 = new TGradientSettingsDialog(this);
  CB_Style = new QComboBox(this);
  CB_Style->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  CB_Style->setMinimumContentsLength(5);
  CB_Style->setToolTip(QStringLiteral("Gradient Style / Geometry"));
  CB_Style->setMaxVisibleItems(16);
  // The index of an entry is the style number given to SetStyle, Polar being 4 for instance.
  // Reordering or inserting entries would change the meaning of stored styles.
  CB_Style->addItems({"Linear", "Lin.Rep.", "Radial", "Rad.Rep.", "Polar", "Diamond", "Diam.Rep.", "Star",
                      "Tapered", "Tap.Rep.", "Spherical", "Hel.Clwise", "Hel.AClwise"});
  top->addWidget(CB_BlendMode, 1);
  top->addWidget(btn_Apply);

  Panel_Geometry = new QWidget(this);
  auto* geometry = new QHBoxLayout(Panel_Geometry);
  geometry->setContentsMargins(2, 0, 2, 0);
  CB_Style->setParent(Panel_Geometry);
  // The shape above its settings, the point editor beside them: the palette is as narrow as the
  // column of anchored palettes.
  auto* shape = new QVBoxLayout;
  shape->setSpacing(2);
  shape->addWidget(CB_Style);
  shape->addWidget(button_GradientType);
  shape->addStretch(1);
  geometry->addLayout(shape, 1);
  Image_GradientPreview = new TImageEnVect(Panel_Geometry);
  Image_GradientPreview->SetBounds(80, 50);
  QWidget* view = Image_GradientPreview->Widget();
  view->setFixedSize(80, 50);
  view->setToolTip(QStringLiteral("Click to Change Gradient Start and End Points"));
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  geometry->addWidget(view, 0, Qt::AlignTop);
  PopupMenu3 = new QMenu(this);
  connect(PopupMenu3->addAction(QStringLiteral("Center First Point")), &QAction::triggered, this,
          [this] { Menu_CenterFirstPointClick(); });
  connect(PopupMenu3->addAction(QStringLiteral("Center Second Point")), &QAction::triggered, this,
          [this] { menu_CenterSecondPointClick(); });
  PopupMenu3->addSeparator();
  connect(PopupMenu3->addAction(QStringLiteral("Horizontal")), &QAction::triggered, this, [this] { Horizontal1Click(); });
  connect(PopupMenu3->addAction(QStringLiteral("Vertical")), &QAction::triggered, this, [this] { Vertical1Click(); });
  Image_GradientPreview->OnSelectObject = [this] { Image_GradientPreviewSelectObject(); };
  // The signal gives a point in the view's own coordinates, while a menu opens at screen
  // coordinates.
  connect(view, &QWidget::customContextMenuRequested, this,
          [this, view](const QPoint& at) { PopupMenu3->popup(view->mapToGlobal(at)); });

  GradientBar1 = new TGradientKeyBar(false, this);
  GradientOpacityBar1 = new TGradientKeyBar(true, this);
  GradientBar1->setToolTip(QStringLiteral("Color Keys"));
  GradientOpacityBar1->setToolTip(QStringLiteral("Transparence Keys"));

  auto* keysRow = new QHBoxLayout;
  keysRow->setContentsMargins(2, 0, 2, 0);
  keysRow->setSpacing(1);
  btn_FlipGradient = Palette_MakeButton(this, QStringLiteral("<>"), QStringLiteral("Flip Gradient"));
  btn_RevertColors = Palette_MakeButton(this, QStringLiteral("Colors"), QStringLiteral("Reset Colors.."));
  btn_ResetOpacity = Palette_MakeButton(this, QStringLiteral("Transp."), QStringLiteral("Reset Transparence.."));
  SpeedButton_LockGradients = Palette_MakeButton(this, QStringLiteral("Lock"), QStringLiteral("Lock Colors and Transparence"));
  SpeedButton_LockGradients->setCheckable(true);
  button_LoadGradient = Palette_MakeButton(this, QString(), QStringLiteral("Load Gradient From File.."));
  Button_SaveGradient = Palette_MakeButton(this, QString(), QStringLiteral("Save Gradient To File.."));
  for (QWidget* w : std::initializer_list<QWidget*>{btn_FlipGradient, btn_RevertColors, btn_ResetOpacity,
                                                   SpeedButton_LockGradients, button_LoadGradient,
                                                   Button_SaveGradient})
    keysRow->addWidget(w);
  keysRow->addStretch(1);

  auto* presetRow = new QHBoxLayout;
  presetRow->setContentsMargins(2, 0, 2, 2);
  presetRow->setSpacing(1);
  Panel_GradientList = new QWidget(this);
  Panel_GradientList->setMinimumHeight(18);
  auto* pl = new QHBoxLayout(Panel_GradientList);
  pl->setContentsMargins(0, 0, 0, 0);
  Image_CurrentPreset = new QLabel(Panel_GradientList);
  Image_CurrentPreset->setScaledContents(true);
  Image_CurrentPreset->setMinimumSize(60, 16);
  pl->addWidget(Image_CurrentPreset);
  button_Preset = Palette_MakeButton(this, QStringLiteral("v"), QStringLiteral("Presets"));
  button_Preset->setCheckable(true);
  button_AddToList = Palette_MakeButton(this, QStringLiteral("+"), QStringLiteral("Add Current Gradient as New Preset.."));
  ToolButton_DeletePreset = Palette_MakeButton(this, QStringLiteral("-"), QStringLiteral("Delete Current Preset"));
  button_LoadGradientList = Palette_MakeButton(this, QString(), QStringLiteral("Load Presets From File.."));
  Button_SaveGradientList = Palette_MakeButton(this, QString(), QStringLiteral("Save Presets To File.."));
  // Open and save by their usual pictures, their hints saying what they read and write.
  for (QToolButton* b : {button_LoadGradient, button_LoadGradientList})
    b->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  for (QToolButton* b : {Button_SaveGradient, Button_SaveGradientList})
    b->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  presetRow->addWidget(Panel_GradientList, 1);
  for (QWidget* w : std::initializer_list<QWidget*>{button_Preset, button_AddToList, ToolButton_DeletePreset,
                                                   button_LoadGradientList, Button_SaveGradientList})
    presetRow->addWidget(w);

  QVBoxLayout* content = ContentLayout();
  content->addLayout(top);
  content->addWidget(Panel_Geometry);
  content->addWidget(GradientBar1);
  content->addWidget(GradientOpacityBar1);
  content->addLayout(keysRow);
  content->addLayout(presetRow);
  content->addStretch(1);

  // activated is sent for choices by the user and not for setCurrentIndex, so refreshing the boxes
  // in ShowGradient does not run these handlers.
  connect(CB_BlendMode, &QComboBox::activated, this, [this] { CB_BlendModeChange(); });
  connect(CB_Style, &QComboBox::activated, this, [this] { CB_StyleChange(); });
  connect(btn_Apply, &QToolButton::clicked, this, [this] { btn_ApplyClick(); });
  connect(button_LoadGradient, &QToolButton::clicked, this, [this] { button_LoadGradientClick(); });
  connect(Button_SaveGradient, &QToolButton::clicked, this, [this] { Button_SaveGradientClick(); });
  connect(button_Preset, &QToolButton::clicked, this, [this] { button_PresetClick(); });
  connect(button_AddToList, &QToolButton::clicked, this, [this] { button_AddToListClick(); });
  connect(ToolButton_DeletePreset, &QToolButton::clicked, this, [this] { ToolButton_DeletePresetClick(); });
  connect(button_LoadGradientList, &QToolButton::clicked, this, [this] { button_LoadGradientListClick(); });
  connect(Button_SaveGradientList, &QToolButton::clicked, this, [this] { Button_SaveGradientListClick(); });
  connect(btn_FlipGradient, &QToolButton::clicked, this, [this] { btn_FlipGradientClick(); });
  connect(btn_RevertColors, &QToolButton::clicked, this, [this] { btn_RevertColorsClick(); });
  connect(btn_ResetOpacity, &QToolButton::clicked, this, [this] { btn_ResetOpacityClick(); });
  connect(SpeedButton_LockGradients, &QToolButton::clicked, this, [this] { SpeedButton_LockGradientsClick(); });
  GradientBar1->OnGradientChange = [this](QObject*) { GradientBar1GradientChange(); };
  GradientOpacityBar1->OnGradientChange = [this](QObject*) { GradientOpacityBar1GradientChange(); };
  GradientOpacityBar1->OnKeyDblClick = [this](QObject*, int32_t key) { GradientOpacityBar1KeydblClick(key); };
  // With click focus, a click on the colour bar raises focusInEvent and so opens the colour picker
  // through OnEnter.
  GradientBar1->setFocusPolicy(Qt::ClickFocus);
  GradientBar1->OnEnter = [this](QObject*) { GradientBar1Enter(); };
  // A bar that already has the focus gets no further focus event, so choosing another key has to
  // call the picker itself.
  GradientBar1->OnSelectedKeyChange = [this](QObject*) {
    if (GradientBar1->hasFocus()) GradientBar1Enter();
  };
  connect(button_GradientType, &QToolButton::clicked, this, [this] { button_GradientTypeClick(); });
  GradientList1.OnChange = [this](TPegtopColorGradientList*) { GradientList1Change(); };

  InitTitle();
  resize(212, 250);
  // The palette also works without a gradient, and its handlers test for that. The listener
  // reports later changes, so one call with nullptr fills the controls now; null matches neither
  // bar, and both are loaded.
  if (FGradient) {
    FGradient->AttachPreview(Image_GradientPreview);
    FGradient->AddListener(&TFormGradients::ShowGradient, this);
    ShowGradient(nullptr);
  }
  if (!G_LastGradientListFile.isEmpty() && FileRoad_Exists(G_LastGradientListFile)) LoadPresets(G_LastGradientListFile);
  // Called once more by hand so that the thumbnail and the preset buttons are right even when no
  // list was loaded.
  GradientList1Change();
}

TFormGradients::~TFormGradients() {
  // The gradient is not owned here and can live on, so it must no longer hold a callback into this
  // palette.
  if (FGradient) {
    FGradient->RemoveListener(&TFormGradients::ShowGradient, this);
    // Another view may have been attached as the preview since; that one is left in place.
    if (FGradient->Preview() == Image_GradientPreview) FGradient->AttachPreview(nullptr);
  }
  // The list is a member and is destroyed after this body, when a change callback would reach a
  // palette already half taken down.
  GradientList1.OnChange = nullptr;
}

// The title panel plus 2 pixels, or 0 when there is no title panel.
int32_t TFormGradients::RolledUpHeight() const { return Panel_Top ? Panel_Top->height() + 2 : 0; }

void TFormGradients::showEvent(QShowEvent* Event) {
  TPaletteFrame::showEvent(Event);
  // Filling needs a host that can fill.
  btn_Apply->setEnabled(bool(OnApply));
}

void TFormGradients::hideEvent(QHideEvent* Event) { FormHide(Event); }

void TFormGradients::FormHide(QHideEvent* Event) {
  TPaletteFrame::hideEvent(Event);
  // The gradient and the presets outlive the palette.
  SaveLastGradients();
}

// Runs whenever the palette is hidden. An empty file name switches off the save it belongs to.
void TFormGradients::SaveLastGradients() {
  try {
    if (FGradient && !G_LastGradientFile.isEmpty()) FGradient->SaveToFile(G_LastGradientFile);
    if (!G_LastGradientListFile.isEmpty()) GradientList1.SaveToFile(G_LastGradientListFile);
  } catch (const std::exception&) {
    // The temporary folder may be gone; the palette still closes.
  }
}

void TFormGradients::ShowError(const QString& Text) { MessageDlg(Text, mtError, {mbOK}, 0); }

// Loads the gradient into every control. Source names the gradient that the change came from: a
// bar whose own copy is Source is skipped, which keeps the key held by a running drag. Updating
// stops nested calls and makes the change handlers ignore what is set here.
void TFormGradients::ShowGradient(TPegtopCustomColorGradient* Source) {
  if (Updating || !FGradient) return;
  Updating = true;
  // The addresses are compared, not the contents.
  if (Source != &GradientBar1->Gradient()) GradientBar1->AssignGradient(*FGradient);
  if (Source != &GradientOpacityBar1->Gradient()) GradientOpacityBar1->AssignGradient(*FGradient);
  SpeedButton_LockGradients->setChecked(FGradient->Locked());
  GradientDialog1->AssignGradient(*FGradient);
  // Modes beyond the list show its last entry, and -1 shows an empty box. The style below is
  // treated alike.
  CB_BlendMode->setCurrentIndex(std::clamp(FGradient->BlendMode(), -1, CB_BlendMode->count() - 1));
  CB_Style->setCurrentIndex(std::clamp(int32_t(FGradient->Style()), -1, CB_Style->count() - 1));
  Updating = false;
}

void TFormGradients::ShowCurrentPreset(int32_t Index) {
  // An index past the end falls back to the last preset: with 3 presets, 5 becomes 2. An empty
  // list or a negative index gives a value below 0 and clears the picture.
  const int32_t i = std::min(GradientList1.Count() - 1, Index);
  if (i < 0) {
    Image_CurrentPreset->clear();
    return;
  }
  const QSize s = Panel_GradientList->size();
  Image_CurrentPreset->setPixmap(
      QPixmap::fromImage(SampleImage(*GradientList1.Items(i), std::max(8, s.width()), std::max(8, s.height()))));
}

void TFormGradients::ShowPresetList() {
  // Rows are twice as high as the preset panel: a panel of 18 gives rows of 36 with pictures 32
  // high.
  const int32_t itemHeight = 2 * std::max(8, Panel_GradientList->height());
  // The list box is made on first use and kept, so its click handler is connected once; the rows
  // are built anew on each call.
  if (!PresetListBox) {
    PresetListBox = new QListWidget(this);
    PresetListBox->setIconSize(QSize(Panel_GradientList->width(), itemHeight - 4));
    connect(PresetListBox, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { PresetSelected(PresetListBox->row(item)); });
  }
  PresetListBox->clear();
  for (int32_t i = 0; i < GradientList1.Count(); ++i) {
    auto* item = new QListWidgetItem(GradientList1.Items(i)->Name(), PresetListBox);
    item->setIcon(QIcon(QPixmap::fromImage(SampleImage(*GradientList1.Items(i), 96, itemHeight - 4))));
    item->setSizeHint(QSize(Panel_GradientList->width(), itemHeight));
  }
  const QPoint at = Panel_GradientList->mapTo(this, QPoint(0, 0));
  // As high as its rows, limited by the space from the panel's top to the palette's lower edge
  // less 8, but at least one row. With a palette 250 high, the panel at y = 226 and 18 high, and 5
  // presets, the space is 16, so h is 36.
  const int32_t h = std::max(itemHeight, std::min(height() - at.y() - 8, GradientList1.Count() * itemHeight + 2));
  // Lines the lower edge up with the panel's: in that example the top is 226 - 36 + 18 = 208, and
  // both end at 244. The top does not go above the palette.
  PresetListBox->setGeometry(at.x(), std::max(0, at.y() - h + Panel_GradientList->height()),
                             Panel_GradientList->width(), h);
  PresetListBox->show();
  // The box is a plain child outside the layout and has to be lifted above the widgets it covers.
  PresetListBox->raise();
}

void TFormGradients::HidePresetList() {
  if (PresetListBox) PresetListBox->hide();
  // setChecked sends no clicked signal, so button_PresetClick does not run again.
  button_Preset->setChecked(false);
}

void TFormGradients::PresetSelected(int32_t Index) {
  // Items gives null for an index without a preset, which ends the call here.
  if (!FGradient || !GradientList1.Items(Index)) return;
  FGradient->Assign(*GradientList1.Items(Index));
  // Remembers which entry the values came from; the thumbnail and the Delete command go by it.
  FGradient->PresetIndex = Index;
  ShowCurrentPreset(Index);
  HidePresetList();
}

void TFormGradients::CB_BlendModeChange() {
  if (!Updating && FGradient) FGradient->SetBlendMode(CB_BlendMode->currentIndex());
}

void TFormGradients::CB_StyleChange() {
  // With no entry chosen the index is -1, which would wrap round in a Byte, so it becomes style 0.
  if (!Updating && FGradient) FGradient->SetStyle(Byte(std::max(0, CB_Style->currentIndex())));
}

void TFormGradients::btn_ApplyClick() {
  if (OnApply) OnApply(this);
}

void TFormGradients::button_LoadGradientClick() {
  if (!FGradient) return;
  QString file;
  if (!PromptForFileName(file,
                         QStringLiteral("Kavro Color gradient files (*.gdt)|*.gdt|Color gradient files (*.xgr)|*.xgr|"
                                        "All files (*.*)|*.*"),
                         QStringLiteral("gdt"), {}, G_LastFolder_Gradients))
    return;
  try {
    FGradient->LoadFromFile(file);
  } catch (const EKavroError& e) {
    ShowError(e.Message);
    return;
  }
  // Reached after a successful load alone, so a cancelled or failed attempt keeps the remembered
  // folder.
  G_LastFolder_Gradients = QFileInfo(file).absolutePath() + QLatin1Char('/');
}

void TFormGradients::Button_SaveGradientClick() {
  if (!FGradient) return;
  QString file;
  if (!PromptForFileName(file, QStringLiteral("gradient files|*.gdt"), QStringLiteral("gdt"), {},
                         G_LastFolder_Gradients, true))
    return;
  try {
    FGradient->SaveToFile(file);
  } catch (const EKavroError& e) {
    ShowError(e.Message);
    return;
  }
  G_LastFolder_Gradients = QFileInfo(file).absolutePath() + QLatin1Char('/');
}

void TFormGradients::button_PresetClick() {
  // The button is checkable and has already toggled when clicked arrives, so its state says what
  // is wanted now.
  if (button_Preset->isChecked())
    ShowPresetList();
  else
    HidePresetList();
}


// Runs on each change of the list. An open list box is rebuilt, because its rows hold names and
// pictures made when it was filled.
void TFormGradients::GradientList1Change() {
  ShowCurrentPreset(FGradient ? FGradient->PresetIndex : 0);
  ToolButton_DeletePreset->setEnabled(GradientList1.Count() > 0);
  Button_SaveGradientList->setEnabled(GradientList1.Count() > 0);
  if (PresetListBox && PresetListBox->isVisible()) ShowPresetList();
}

void TFormGradients::button_AddToListClick() {
  if (!FGradient) return;
  TInputTextQueryOptions q;
  q.Text = FGradient->Name();
  q.Caption = QStringLiteral("Save to Preset");
  q.Prompt = QStringLiteral("Name:");
  if (!InputQuery_Text(q, TPoint{mapToGlobal(QPoint(0, 0)).x(), mapToGlobal(QPoint(0, 0)).y()})) return;
  // The name goes to the working gradient first and reaches the preset through the Assign below.
  FGradient->SetName(q.Text);
  GradientList1.BeginUpdate();
  // With presets A, B, C there are now four slots. Copying from the end down gives A, A, B, C, and
  // slot 0 then takes the new gradient. Going upwards would overwrite B before it had been moved
  // on.
  GradientList1.Add();
  // The list appends; the new preset goes first.
  for (int32_t i = GradientList1.Count() - 1; i > 0; --i) GradientList1.Items(i)->Assign(*GradientList1.Items(i - 1));
  GradientList1.Items(0)->Assign(*FGradient);
  GradientList1.EndUpdate();
}

void TFormGradients::ToolButton_DeletePresetClick() {
  if (MessageDlg(QStringLiteral("Are you sure you want to delete this Preset from the list?"), mtConfirmation,
                 {mbYes, mbNo}, 0) != mrYes)
    return;
  // The preset to delete is the one the gradient remembers. Without a gradient the index is -1,
  // for which nothing is deleted.
  const int32_t i = FGradient ? FGradient->PresetIndex : -1;
  if (GradientList1.Items(i)) GradientList1.Delete(i);
}

// Reports a failed load to the user itself, so callers can ignore the result.
bool TFormGradients::LoadPresets(const QString& FileName) {
  try {
    GradientList1.LoadFromFile(FileName, false);
  } catch (const EKavroError& e) {
    ShowError(e.Message);
    return false;
  }
  return true;
}

void TFormGradients::button_LoadGradientListClick() {
  QString file;
  if (!PromptForFileName(file, QStringLiteral("Kavro Gradient List (*.gdl)|*.gdl|All files (*.*)|*.*"),
                         QStringLiteral("gdl")))
    return;
  LoadPresets(file);
}

void TFormGradients::Button_SaveGradientListClick() {
  QString file;
  if (!PromptForFileName(file, QStringLiteral("Kavro Gradient List (*.gdl)|*.gdl|All files (*.*)|*.*"),
                         QStringLiteral("gdl"), {}, {}, true))
    return;
  try {
    GradientList1.SaveToFile(file);
  } catch (const EKavroError& e) {
    ShowError(e.Message);
  }
}

void TFormGradients::btn_FlipGradientClick() {
  if (!FGradient) return;
  // Both sides are reversed inside one update bracket, so that colours and opacities turn round
  // together.
  FGradient->BeginUpdate();
  FGradient->Color().Keys().Reverse();
  FGradient->Opacity().Keys().Reverse();
  FGradient->EndUpdate();
}

void TFormGradients::btn_RevertColorsClick() {
  if (!FGradient) return;
  auto& keys = FGradient->Color().Keys();
  TInputQueryOptions q;
  q.MinValue = 2;
  q.MaxValue = 255;
  q.Increment = 1;
  q.Value = keys.Count();
  q.Caption = QStringLiteral("Number of Colors");
  const QPoint at = mapToGlobal(QPoint(0, 0));
  if (!InputQuery_Value(q, TPoint{at.x(), at.y()}, 0)) return;
  // 1 makes the colours the leading side and 2 the opacities, the same values that BarEdited takes
  // as Lead.
  FGradient->LockMode = 1;
  const int32_t n = std::clamp(int32_t(std::lround(q.Value)), 2, 255);
  // The old colours are copied out before the keys are replaced. Going from 3 keys to 5 keeps
  // three colours and adds two black ones; going from 3 to 2 keeps the first two.
  std::vector<TColor> colors(size_t(n), TColor(0));
  for (int32_t i = 0; i < std::min(n, keys.Count()); ++i) colors[size_t(i)] = keys.Keys(i)->Color();
  FGradient->BeginUpdate();
  // The second argument is the last index, not the number of colours.
  keys.SetEvenColors(colors.data(), n - 1);
  FGradient->EndUpdate();
}

void TFormGradients::btn_ResetOpacityClick() {
  if (!FGradient) return;
  TInputQueryOptions a;
  a.MinValue = 2;
  a.MaxValue = 255;
  a.Increment = 1;
  // Suggests as many opacity keys as there are colour keys.
  a.Value = FGradient->Color().Keys().Count();
  a.Caption = QStringLiteral("Reset Transparence Keys");
  a.Prompt = QStringLiteral("Number of Keys");
  TInputQueryOptions b;
  b.MinValue = 0;
  b.MaxValue = 255;
  b.Increment = 1;
  b.Value = 0;
  b.Prompt = QStringLiteral("Transp. Level");
  const QPoint at = mapToGlobal(QPoint(0, 0));
  if (!InputQuery_TwoValues(a, b, false, 1.0, TPoint{at.x(), at.y()}, 0)) return;
  FGradient->LockMode = 2;
  const int32_t n = std::clamp(int32_t(std::lround(a.Value)), 2, 255);
  // The dialog asks for transparence while keys store opacity: a level of 0 gives 255 and 100
  // gives 155. All n keys get the same value.
  const std::vector<int32_t> ops(size_t(n), 255 - std::clamp(int32_t(std::lround(b.Value)), 0, 255));
  FGradient->BeginUpdate();
  FGradient->Opacity().Keys().SetEvenOpacities(ops.data(), n - 1);
  FGradient->EndUpdate();
}

void TFormGradients::SpeedButton_LockGradientsClick() {
  if (!FGradient) return;
  // The side with more keys leads, and colour leads on a tie: 2 colour keys against 5 opacity keys
  // give 2. It is set before SetLocked so that locking already finds the right leader.
  FGradient->LockMode = FGradient->Color().Keys().Count() < FGradient->Opacity().Keys().Count() ? 2 : 1;
  FGradient->SetLocked(SpeedButton_LockGradients->isChecked());
}

// Writes one side of a bar's copy back to the gradient. Lead 1 takes the colours and any other
// value the opacities. Calls made while ShowGradient is running are ignored.
void TFormGradients::BarEdited(TGradientKeyBar* Bar, uint8_t Lead) {
  if (!FGradient || Updating) return;
  // The listener is off during the write, so notices from the gradient cannot reload the bar that
  // is being dragged; ShowGradient is called by hand instead, naming that bar as the source.
  FGradient->RemoveListener(&TFormGradients::ShowGradient, this);
  FGradient->BeginUpdate();
  try {
    FGradient->LockMode = Lead;
    if (Lead == 1)
      FGradient->SetColor(Bar->Gradient().Color());
    else
      FGradient->SetOpacity(Bar->Gradient().Opacity());
    ShowGradient(&Bar->Gradient());
  } catch (...) {
    // A failed write must still close the update and put the listener back, or the palette would
    // stop following the gradient.
    FGradient->EndUpdate();
    FGradient->AddListener(&TFormGradients::ShowGradient, this);
    throw;
  }
  // The update ends before the listener returns, so a notice sent by EndUpdate does not reach
  // ShowGradient either.
  FGradient->EndUpdate();
  FGradient->AddListener(&TFormGradients::ShowGradient, this);
  // A locked gradient may have brought the other keys into step.
  ShowGradient(&Bar->Gradient());
}

void TFormGradients::GradientBar1GradientChange() {
  BarEdited(GradientBar1, 1);
  GradientBar1Change();
}

void TFormGradients::GradientBar1Change() {
  // The picker follows the bar while it is open for it.
  if (GradientBar1->hasFocus() && Form_PickColor) GradientBar1Enter();
}

// Once a point has been picked the hint has done its work and is dropped.
void TFormGradients::Image_GradientPreviewSelectObject() { Image_GradientPreview->Widget()->setToolTip(QString()); }

void TFormGradients::button_GradientTypeClick() {
  if (!FGradient) return;
  GradientDialog1->AssignGradient(*FGradient);
  // The dialog edits its own copy, so the shared gradient changes on confirmation and not before.
  if (GradientDialog1->Execute()) FGradient->Assign(GradientDialog1->Gradient);
}

void TFormGradients::GradientBar1Enter() {
  const QPoint at = QCursor::pos();
  // The picker keeps the callback and may use it after this palette is gone; the QPointer is null
  // by then and the call does nothing.
  QPointer<TFormGradients> self(this);
  Editor_ShowPickColorForm(at.x(), at.y() + 15, 1, 2000, [self](QObject* Sender) {
    if (self) self->PickedColorToKey(Sender);
  });
}

void TFormGradients::PickedColorToKey(QObject* Sender) {
  auto* pick = qobject_cast<TForm_PickColor*>(Sender);
  // Drops colours from a sender that is no picker, from one that is not the current picker, or
  // from one opened for another bar number.
  if (!pick || pick != Form_PickColor || pick->Bar != 1 || !FGradient) return;
  // The bar's selected index is used on the shared gradient, which works because both hold the
  // same colour keys. A missing key is passed over.
  if (auto* key = FGradient->Color().Keys().Keys(GradientBar1->SelectedKey())) key->SetColor(pick->PickedColor);
}

void TFormGradients::GradientOpacityBar1GradientChange() { BarEdited(GradientOpacityBar1, 2); }

void TFormGradients::GradientOpacityBar1KeydblClick(int32_t Key) {
  // The key belongs to the bar's copy; the change then reaches the shared gradient by the same
  // route as a drag.
  auto* key = GradientOpacityBar1->Gradient().Opacity().Keys().Keys(Key);
  if (!key) return;
  TInputQueryOptions q;
  q.MinValue = 0;
  q.MaxValue = 255;
  // Shown as transparence and turned back below: opacity 200 appears as 55, and 55 gives 200
  // again.
  q.Value = 255 - key->Opacity();
  const QPoint at = GradientOpacityBar1->mapToGlobal(QPoint(0, 0));
  if (!InputQuery_GrayLevelTopLeft(q, TPoint{at.x(), at.y()})) return;
  key->SetOpacity(255 - std::clamp(int32_t(std::lround(q.Value)), 0, 255));
  GradientOpacityBar1GradientChange();
}

// Moves the handles in the preview first, which works without a gradient, and then gives the
// gradient the same points. Object 0 holds the start as point 0 and the end as point 1.
void TFormGradients::SetPoints(TPoint Start, TPoint End) {
  Image_GradientPreview->SetObjPoint(0, 0, Start);
  Image_GradientPreview->SetObjPoint(0, 1, End);
  if (!FGradient) return;
  FGradient->SetStartPoint(Start);
  FGradient->SetEndPoint(End);
}

void TFormGradients::Menu_CenterFirstPointClick() {
  const TImageEnVect* v = Image_GradientPreview;
  // The other end is read from the preview and stays where it is. In a view of 80 by 50 the centre
  // is (40, 25).
  SetPoints(TPoint{v->Width() / 2, v->Height() / 2}, v->ObjPoint(0, 1));
}

void TFormGradients::menu_CenterSecondPointClick() {
  const TImageEnVect* v = Image_GradientPreview;
  SetPoints(v->ObjPoint(0, 0), TPoint{v->Width() / 2, v->Height() / 2});
}

void TFormGradients::Horizontal1Click() {
  const TImageEnVect* v = Image_GradientPreview;
  // Runs at half height from the left edge: for 80 by 50, from (0, 25) to (78, 25).
  SetPoints(TPoint{0, v->Height() / 2}, TPoint{v->Width() - 2, v->Height() / 2});
}

void TFormGradients::Vertical1Click() {
  const TImageEnVect* v = Image_GradientPreview;
  // The same along the middle column: for 80 by 50, from (40, 0) to (40, 48).
  SetPoints(TPoint{v->Width() / 2, 0}, TPoint{v->Width() / 2, v->Height() - 2});
}

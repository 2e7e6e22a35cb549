/*
 * Builds the two-page layers palette, image layers and text layers, and keeps its controls in step
 * with the open project. Show and refresh methods copy layer data into the controls while a
 * TUpdating object lives, and most change handlers test Updating, so that showing a value does not
 * apply it again. In the other direction, ApplyImageLayer and ApplyTextLayer gather what the
 * controls show and hand it to the Layers_ functions, while typed sizes go through the move tool
 * as a simulated drag. Lists run from the topmost layer down, so rows and layer indexes count in
 * opposite directions.
 */
#include "dialogs/FormLayers.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Comps/Slider.h"
#include "base/Globals.h"
#include "dialogs/InputQueries.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_LayerGroups.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Tool_MoveLayer_Types.h"
#include "document/Kavro_Editor_Tool_RotateLayer_Types.h"
#include "document/Kavro_Editor_Tool_TransformLayer_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"

// Raised by GridEditorOpened, and lowered at the latest when the cell delegate emits closeEditor.
// It has external linkage, so code outside this form can tell that keystrokes are going into a
// cell.
bool G_TextEditing = false;

namespace {

// The bottom grip: two short lines on the background colour, vertical-split cursor.
class TResizeGrip : public QWidget {
 public:
  explicit TResizeGrip(TFormLayers* Owner) : QWidget(Owner), FOwner(Owner) {
    setObjectName(QStringLiteral("Panel_ResizeForm"));
    setFixedHeight(5);
    setCursor(Qt::SplitVCursor);
  }

 protected:
  // The sizes follow the widget. At a width of 196 and the fixed height of 5, the inset is 39 and
  // the offset 0.75 rounds to 1, which puts the lines at y = 1 and y = 3.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Light));
    const int inset = int(std::nearbyint(w * 0.2)), d = int(std::nearbyint(h * 0.15));
    p.drawLine(inset, h / 2 - d, w - inset, h / 2 - d);
    p.drawLine(inset, h / 2 + d, w - inset, h / 2 + d);
  }
  // Screen coordinates are passed on, not local ones: the grip sits at the bottom edge and moves
  // along while the form is resized, so a local position would shift under the mouse.
  void mousePressEvent(QMouseEvent* e) override { FOwner->GripMouseDown(e->globalPosition().toPoint()); }
  void mouseMoveEvent(QMouseEvent* e) override { FOwner->GripMouseMove(e->globalPosition().toPoint()); }
  void mouseReleaseEvent(QMouseEvent*) override { FOwner->GripMouseUp(); }

 private:
  TFormLayers* FOwner;
};

// The cell editor of the text grid reports its opening and every change of its text.
class TTextCellDelegate : public QStyledItemDelegate {
 public:
  explicit TTextCellDelegate(TFormLayers* Owner) : QStyledItemDelegate(Owner), FOwner(Owner) {}
  // The base class makes the editor. A line edit is then hooked up so that the form gets the
  // starting text first and the user's changes afterwards; an editor of another kind is returned
  // without hooks.
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      FOwner->GridEditorOpened(Index.data().toString());
      // textEdited is emitted for changes the user types, not for setText, so filling the editor
      // with the cell's text does not count as typing. The form is the context object, so the
      // connection ends with it.
      QObject::connect(line, &QLineEdit::textEdited, FOwner, [this](const QString& t) { FOwner->GridEditorTextChanged(t); });
    }
    return editor;
  }

 private:
  TFormLayers* FOwner;
};

// The up-down beside a position edit: arrows only, reporting steps and the release of the mouse.
class TUpDown : public QSpinBox {
 public:
  // The range equals that of the X and Y edits, so a value copied between an edit and its arrows
  // is never clamped on the way.
  TUpDown(QWidget* Parent, std::function<void()> MouseUp) : QSpinBox(Parent), FMouseUp(std::move(MouseUp)) {
    setRange(-10000, 10000);
    setFixedWidth(16);
    setKeyboardTracking(false);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The base class goes first: it ends the repeat of a held arrow, and the callback then reads
    // the final value.
    QSpinBox::mouseReleaseEvent(e);
    if (FMouseUp) FMouseUp();
  }

 private:
  std::function<void()> FMouseUp;
};

// Parent owns the edit.
QSpinBox* IntEdit(QWidget* Parent, const char* Name, int Min, int Max, bool Buttons) {
  auto* e = new QSpinBox(Parent);
  e->setObjectName(QLatin1String(Name));
  e->setRange(Min, Max);
  // Without keyboard tracking, valueChanged comes when typing is finished and not after each
  // digit. Typing 250 therefore applies 250 once, instead of 2, 25 and 250, each of which would
  // change the layer.
  e->setKeyboardTracking(false);
  if (!Buttons) e->setButtonSymbols(QAbstractSpinBox::NoButtons);
  return e;
}

// Image layers are numbered from 1. Index 0 stands for the background, which has no layer object,
// so it gives null just like an index out of range or a missing output. Callers use that null to
// tell the background apart.
TKavro_Output_Img_Layer* ImageLayer(int32_t Index) {
  return G_Output && Index >= 1 && Index <= G_Output->ImgLayerCount() ? G_Output->ImgLayer(Index) : nullptr;
}

// Text layers also count from 1, but index 0 has no meaning here and simply gives null.
TKavro_Output_Txt_Layer* TextLayer(int32_t Index) {
  return G_Output && Index >= 1 && Index <= G_Output->TxtLayerCount() ? G_Output->TxtLayer(Index) : nullptr;
}

bool HasProject() { return G_CurrentProject && G_Output && Project_IsOpen(); }

// Without an open project the counts are 0, so a positive count also proves that G_CurrentProject
// and G_Output may be dereferenced. Several methods rely on this instead of testing HasProject
// again.
int32_t ImageCount() { return HasProject() ? G_Output->ImgLayerCount() : 0; }
int32_t TextCount() { return HasProject() ? G_Output->TxtLayerCount() : 0; }

// Shows a value without emitting valueChanged, whose handlers would otherwise write it straight
// back to the layer.
void SetSpin(QSpinBox* Edit, int32_t Value) {
  const QSignalBlocker quiet(Edit);
  Edit->setValue(Value);
}

// The size edits type up to 9500, but a picture or a copy of it may be wider: the edit shows the real
// size, else it would show the limit and a step down would shrink the layer from there.
constexpr int32_t TypedSizeLimit = 9500;
// The maximum has to be raised before the value is set, or setValue would clamp it. A width of
// 12000 makes the maximum 12000; a later 800 brings it back to 9500. The blocker covers both
// calls, because lowering the maximum can change the value too.
void SetSizeSpin(QSpinBox* Edit, int32_t Value) {
  const QSignalBlocker quiet(Edit);
  Edit->setMaximum(std::max(TypedSizeLimit, Value));
  Edit->setValue(Value);
}

}  // namespace

TFormLayers::TFormLayers(QWidget* Parent) : TPaletteFrame(QStringLiteral("Layers"), Parent) {
  setObjectName(QStringLiteral("FormLayers"));
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  ContentLayout()->addWidget(PageControl1, 1);
  // The image page must be built first: SetControlsEnabled and PageControl1Change take the page at
  // index 1 to be the text page.
  BuildImagePage();
  BuildTextPage();
  // Connected after both pages are in, since adding the first tab to an empty tab widget emits
  // currentChanged, which would set the current layer kind while the form is still being built.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });

  Panel_ResizeForm = new TResizeGrip(this);
  layout()->addWidget(Panel_ResizeForm);

  resize(196, 420);
  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  // The text grid: 51 %, 29 % and 7 % of its width, one point smaller than the image list.
  const int gw = std::max(Grid_LayersText->viewport()->width(), 150);
  // With a viewport 200 pixels wide the columns become 102, 58 and 14 pixels. The floor of 150
  // keeps them usable when the grid has not been laid out to its real width yet.
  for (int c = 0; c < 3; ++c)
    Grid_LayersText->setColumnWidth(c, int(std::nearbyint(gw * (c == 0 ? 0.51 : c == 1 ? 0.29 : 0.07))));
  QFont small = ListBox_LayersImg->font();
  // A font whose size was set in pixels reports a point size of -1. The test leaves such a font
  // alone, as well as one already too small to reduce.
  if (small.pointSize() > 2) small.setPointSize(small.pointSize() - 1);
  Grid_LayersText->setFont(small);
  InitTitle();
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen && screen->size().width() > 910) {
    // On a screen wider than 910 pixels the form gives up 3.5 % of its height, so 420 becomes 405.
    // FullHeight is stored along with it, as the height for the unrolled form.
    FullHeight = int32_t(std::nearbyint(height() * 0.965));
    resize(width(), FullHeight);
  }
  // Puts the controls into their starting state. Without a project that means disabled image
  // panels, and a text grid with one blank row and its panels disabled.
  UpdateImageControls();
  RefreshTextLayerGrid();
}

// The grid closes an open cell editor while the base class deletes it; by then this is no longer a
// TFormLayers, so the editor's end must not reach our members.
TFormLayers::~TFormLayers() {
  // Cuts the delegate's closeEditor connection, whose lambda writes CellEditing. The test covers a
  // form on which the grid was never made.
  if (Grid_LayersText) disconnect(Grid_LayersText->itemDelegate(), nullptr, this, nullptr);
}

void TFormLayers::BuildImagePage() {
  auto* img = new QWidget;
  img->setObjectName(QStringLiteral("TabSheet_ImageLayers"));
  auto* il = new QVBoxLayout(img);
  il->setContentsMargins(2, 2, 2, 2);
  il->setSpacing(2);

  Panel_ImageLayerBlend = new QWidget(img);
  Panel_ImageLayerBlend->setObjectName(QStringLiteral("Panel_ImageLayerBlend"));
  auto* bl = new QHBoxLayout(Panel_ImageLayerBlend);
  bl->setContentsMargins(0, 0, 0, 0);
  ComboBox_ImgLayer_BlendMode = new QComboBox(Panel_ImageLayerBlend);
  ComboBox_ImgLayer_BlendMode->setObjectName(QStringLiteral("ComboBox_ImgLayer_BlendMode"));
  ComboBox_ImgLayer_BlendMode->setMaxVisibleItems(18);
  // The blend mode box gets no entries in this form. ShowCurrentImageLayer and ApplyImageLayer
  // therefore go by its count and current index, and the position of an entry is the blend mode's
  // number.
  SetControlTag(ComboBox_ImgLayer_BlendMode, 1001);
  bl->addWidget(ComboBox_ImgLayer_BlendMode, 1);
  Button_LockAlpha = new QToolButton(Panel_ImageLayerBlend);
  Button_LockAlpha->setObjectName(QStringLiteral("Button_LockAlpha"));
  Button_LockAlpha->setCheckable(true);
  Button_LockAlpha->setFixedSize(16, 16);
  bl->addWidget(Button_LockAlpha);
  il->addWidget(Panel_ImageLayerBlend);
  // setCurrentIndex does not emit activated and setChecked does not emit clicked, so these two
  // handlers need no test of Updating when ShowCurrentImageLayer sets the controls.
  connect(ComboBox_ImgLayer_BlendMode, &QComboBox::activated, this, [this] { ComboBox_ImgLayer_BlendModeClick(); });
  connect(Button_LockAlpha, &QToolButton::clicked, this, [this] { Button_LockAlphaClick(); });

  Panel_SliderOpacity = new QWidget(img);
  Panel_SliderOpacity->setObjectName(QStringLiteral("Panel_SliderOpacity"));
  auto* sl = new QHBoxLayout(Panel_SliderOpacity);
  sl->setContentsMargins(0, 0, 0, 0);
  Slider_LayerAmount = new TLSlider(Panel_SliderOpacity);
  Slider_LayerAmount->setObjectName(QStringLiteral("Slider_LayerAmount"));
  Slider_LayerAmount->SetMinValue(0);
  Slider_LayerAmount->SetMaxValue(100);
  // Set before OnChange is assigned, so the starting position cannot reach ApplyImageLayer.
  Slider_LayerAmount->SetSliderPos(100);
  Slider_LayerAmount->SetIncrement(1);
  Slider_LayerAmount->setFixedHeight(18);
  Slider_LayerAmount->OnChange = [this](QObject*, int32_t&, TSlider) { Slider_LayerAmountChange(); };
  sl->addWidget(Slider_LayerAmount, 1);
  il->addWidget(Panel_SliderOpacity);

  ListBox_LayersImg = new QListWidget(img);
  ListBox_LayersImg->setObjectName(QStringLiteral("ListBox_LayersImg"));
  il->addWidget(ListBox_LayersImg, 1);
  // A short column takes rows from the list, never the last few.
  ListBox_LayersImg->setMinimumHeight(5 * (ListBox_LayersImg->fontMetrics().height() + 4) +
                                      2 * ListBox_LayersImg->frameWidth());
  connect(ListBox_LayersImg, &QListWidget::itemClicked, this, [this] { ListBox_LayersImgClick(); });
  // itemChanged also fires when the program alters an item's text or check. Without the test of
  // Updating, each refresh of the list would be taken for the user toggling visibility.
  connect(ListBox_LayersImg, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!Updating) ListBox_LayersImgClickCheck(ListBox_LayersImg->row(item));
  });

  auto* row = new QHBoxLayout;
  row->setSpacing(1);
  Panel_ImageLayerCmds = CommandPanel(
      img, "Panel_ImageLayerCmds",
      {{&button_ImageLayer_LevelUp, "button_ImageLayer_LevelUp", u"\u25B2", "Bring Layer to Front  (by one level)"},
       {&button_ImageLayer_LevelDown, "button_ImageLayer_LevelDown", u"\u25BC", "Send Layer Back  (by one level)"},
       {&button_ImageLayer_Merge, "button_ImageLayer_Merge", u"\u2A01", "Merge Layer with Background"},
       {&button_ImageLayer_Delete, "button_ImageLayer_Delete", u"\u2715", "Delete Layer.."}});
  row->addWidget(Panel_ImageLayerCmds);
  row->addStretch(1);
  Toolbar_PictureBar_CleanView = new QWidget(img);
  Toolbar_PictureBar_CleanView->setObjectName(QStringLiteral("Toolbar_PictureBar_CleanView"));
  auto* cvl = new QHBoxLayout(Toolbar_PictureBar_CleanView);
  cvl->setContentsMargins(0, 0, 0, 0);
  ToolButton_ViewClean = CommandButton(Toolbar_PictureBar_CleanView, "ToolButton_ViewClean", QStringLiteral("\u25A1"),
                                       QStringLiteral("Clean View"));
  // CommandButton returns its buttons disabled, and LinkCommands ties no action to this one that
  // could enable it, so it has to be enabled here.
  ToolButton_ViewClean->setEnabled(true);
  cvl->addWidget(ToolButton_ViewClean);
  // Pressed: the plain picture; released: the normal view.
  connect(ToolButton_ViewClean, &QToolButton::pressed, this, [this] { Toolbar_PictureBar_CleanViewMouseDown(); });
  connect(ToolButton_ViewClean, &QToolButton::released, this, [this] { ToolButton_ViewCleanClick(); });
  row->addWidget(Toolbar_PictureBar_CleanView);
  il->addLayout(row);

  Panel_Display = new QWidget(img);
  Panel_Display->setObjectName(QStringLiteral("Panel_Display"));
  Panel_Display->setFixedHeight(70);
  auto* dl = new QHBoxLayout(Panel_Display);
  dl->setContentsMargins(4, 2, 4, 2);
  Image1 = new QLabel(Panel_Display);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAlignment(Qt::AlignCenter);
  dl->addWidget(Image1, 1);
  il->addWidget(Panel_Display);

  Panel_ImageLayerInfo = new QWidget(img);
  Panel_ImageLayerInfo->setObjectName(QStringLiteral("Panel_ImageLayerInfo"));
  auto* g = new QGridLayout(Panel_ImageLayerInfo);
  g->setContentsMargins(0, 0, 0, 0);
  g->setHorizontalSpacing(2);
  g->setVerticalSpacing(2);
  IntEdit_ImgLayer_X = IntEdit(Panel_ImageLayerInfo, "IntEdit_ImgLayer_X", -10000, 10000, false);
  IntEdit_ImgLayer_Y = IntEdit(Panel_ImageLayerInfo, "IntEdit_ImgLayer_Y", -10000, 10000, false);
  // The arrows report twice: valueChanged at each step moves the layer while the button is held,
  // and the callback at the release applies the final position.
  UpDown_ImgLayer_X = new TUpDown(Panel_ImageLayerInfo, [this] { UpDown_ImgLayer_XMouseUp(); });
  UpDown_ImgLayer_X->setObjectName(QStringLiteral("UpDown_ImgLayer_X"));
  UpDown_ImgLayer_Y = new TUpDown(Panel_ImageLayerInfo, [this] { UpDown_ImgLayer_YMouseUp(); });
  UpDown_ImgLayer_Y->setObjectName(QStringLiteral("UpDown_ImgLayer_Y"));
  IntEdit_ImgLayer_Width = IntEdit(Panel_ImageLayerInfo, "IntEdit_ImgLayer_Width", 1, TypedSizeLimit, false);
  IntEdit_ImgLayer_Height = IntEdit(Panel_ImageLayerInfo, "IntEdit_ImgLayer_Height", 1, TypedSizeLimit, false);
  SpeedButton_LockAspectRatio = new QToolButton(Panel_ImageLayerInfo);
  SpeedButton_LockAspectRatio->setObjectName(QStringLiteral("SpeedButton_LockAspectRatio"));
  SpeedButton_LockAspectRatio->setCheckable(true);
  SpeedButton_LockAspectRatio->setText(QStringLiteral("\u221E"));
  SpeedButton_LockAspectRatio->setToolTip(QStringLiteral("Keep Proportions while resizing"));
  FloatEdit_ImageLayerPercentSize = new QDoubleSpinBox(Panel_ImageLayerInfo);
  FloatEdit_ImageLayerPercentSize->setObjectName(QStringLiteral("FloatEdit_ImageLayerPercentSize"));
  FloatEdit_ImageLayerPercentSize->setRange(0.01, 1000000);
  FloatEdit_ImageLayerPercentSize->setDecimals(1);
  FloatEdit_ImageLayerPercentSize->setValue(100);
  FloatEdit_ImageLayerPercentSize->setSuffix(QStringLiteral(" %"));
  FloatEdit_ImageLayerPercentSize->setKeyboardTracking(false);
  FloatEdit_ImageLayerPercentSize->setButtonSymbols(QAbstractSpinBox::NoButtons);
  // Narrow edits: the palette is about 200 pixels wide.
  for (QSpinBox* e : {IntEdit_ImgLayer_X, IntEdit_ImgLayer_Y, IntEdit_ImgLayer_Width, IntEdit_ImgLayer_Height})
    e->setMaximumWidth(56);
  FloatEdit_ImageLayerPercentSize->setMaximumWidth(80);
  g->addWidget(new QLabel(QStringLiteral("X"), Panel_ImageLayerInfo), 0, 0);
  g->addWidget(IntEdit_ImgLayer_X, 0, 1);
  g->addWidget(UpDown_ImgLayer_X, 0, 2);
  g->addWidget(new QLabel(QStringLiteral("Y"), Panel_ImageLayerInfo), 0, 3);
  g->addWidget(IntEdit_ImgLayer_Y, 0, 4);
  g->addWidget(UpDown_ImgLayer_Y, 0, 5);
  g->addWidget(new QLabel(QStringLiteral("W"), Panel_ImageLayerInfo), 1, 0);
  g->addWidget(IntEdit_ImgLayer_Width, 1, 1);
  g->addWidget(SpeedButton_LockAspectRatio, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("H"), Panel_ImageLayerInfo), 1, 3);
  g->addWidget(IntEdit_ImgLayer_Height, 1, 4, 1, 2);
  g->addWidget(FloatEdit_ImageLayerPercentSize, 2, 1, 1, 2);
  Button_AlphaChannel_Editor = new QPushButton(QStringLiteral(" Alpha .."), Panel_ImageLayerInfo);
  Button_AlphaChannel_Editor->setObjectName(QStringLiteral("Button_AlphaChannel_Editor"));
  g->addWidget(Button_AlphaChannel_Editor, 2, 3, 1, 3);
  il->addWidget(Panel_ImageLayerInfo);
  // These connections come after the ranges and starting values are set, so that building the page
  // fires none of the handlers.
  connect(IntEdit_ImgLayer_X, &QSpinBox::valueChanged, this, [this] { IntEdit_ImgLayer_XChange(); });
  connect(IntEdit_ImgLayer_Y, &QSpinBox::valueChanged, this, [this] { IntEdit_ImgLayer_YChange(); });
  connect(UpDown_ImgLayer_X, &QSpinBox::valueChanged, this, [this] { UpDown_ImgLayer_XChanging(); });
  connect(UpDown_ImgLayer_Y, &QSpinBox::valueChanged, this, [this] { UpDown_ImgLayer_YChanging(); });
  connect(IntEdit_ImgLayer_Width, &QSpinBox::valueChanged, this, [this] { IntEdit_ImgLayer_WidthChange(); });
  connect(IntEdit_ImgLayer_Height, &QSpinBox::valueChanged, this, [this] { IntEdit_ImgLayer_HeightChange(); });
  connect(FloatEdit_ImageLayerPercentSize, &QDoubleSpinBox::valueChanged, this,
          [this] { FloatEdit_ImageLayerPercentSizeChange(); });
  connect(SpeedButton_LockAspectRatio, &QToolButton::clicked, this, [this] { SpeedButton_LockAspectRatioClick(); });

  Panel_ApplyResize = new QWidget(img);
  Panel_ApplyResize->setObjectName(QStringLiteral("Panel_ApplyResize"));
  auto* al = new QHBoxLayout(Panel_ApplyResize);
  al->setContentsMargins(0, 0, 0, 0);
  Button_OkResize = new QPushButton(QStringLiteral("Apply"), Panel_ApplyResize);
  Button_OkResize->setObjectName(QStringLiteral("Button_OkResize"));
  Button_OkResize->setToolTip(QStringLiteral("Apply Transformation"));
  Button_OkResize->setEnabled(false);
  al->addWidget(Button_OkResize);
  Panel_ApplyResize->hide();
  il->addWidget(Panel_ApplyResize);
  PageControl1->addTab(img, QStringLiteral(" Images"));
}

void TFormLayers::BuildTextPage() {
  auto* txt = new QWidget;
  txt->setObjectName(QStringLiteral("TabSheet_TextLayers"));
  auto* tl = new QVBoxLayout(txt);
  tl->setContentsMargins(2, 2, 2, 2);
  tl->setSpacing(2);
  auto* lists = new QHBoxLayout;
  lists->setSpacing(0);
  CheckListBox_LayersText = new QListWidget(txt);
  CheckListBox_LayersText->setObjectName(QStringLiteral("CheckListBox_LayersText"));
  // A narrow strip of check boxes to the left of the grid. It shows no scroll bars, because its
  // position is copied from the grid's scroll bar.
  CheckListBox_LayersText->setFixedWidth(22);
  CheckListBox_LayersText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CheckListBox_LayersText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lists->addWidget(CheckListBox_LayersText);
  Grid_LayersText = new QTableWidget(1, 3, txt);
  Grid_LayersText->setObjectName(QStringLiteral("Grid_LayersText"));
  Grid_LayersText->horizontalHeader()->hide();
  Grid_LayersText->verticalHeader()->hide();
  // FillTextVisibilityList uses this same section size as the height of its items. The two must
  // stay equal, or the check boxes drift away from the rows they belong to.
  Grid_LayersText->verticalHeader()->setDefaultSectionSize(20);
  Grid_LayersText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Grid_LayersText->setSelectionMode(QAbstractItemView::SingleSelection);
  // Editing can start in any of these ways, but only in column 0: ShowTextLayerRow takes the
  // editable flag from the other two columns, which open the font dialog on a click.
  Grid_LayersText->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
  Grid_LayersText->setToolTip(QStringLiteral("Click on the cells to change text properties"));
  // A view does not take ownership of its delegate, so the form is the parent that deletes it.
  Grid_LayersText->setItemDelegate(new TTextCellDelegate(this));
  lists->addWidget(Grid_LayersText, 1);
  tl->addLayout(lists, 1);
  connect(Grid_LayersText, &QTableWidget::cellClicked, this, [this](int r, int c) { Grid_LayersTextClick(r, c); });
  connect(Grid_LayersText->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { Grid_LayersTextTopLeftChanged(); });
  connect(CheckListBox_LayersText, &QListWidget::itemClicked, this, [this] { CheckListBox_LayersTextClick(); });
  connect(CheckListBox_LayersText, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!Updating) CheckListBox_LayersTextClickCheck(CheckListBox_LayersText->row(item));
  });
  // The cast holds because the delegate was set a few lines above; replacing the delegate there
  // means changing the type here.
  auto* cellDelegate = static_cast<TTextCellDelegate*>(Grid_LayersText->itemDelegate());
  // closeEditor comes both when the text is accepted and when it is cancelled, so the two flags
  // are lowered whichever way the editing ends.
  connect(cellDelegate, &QAbstractItemDelegate::closeEditor, this, [this] {
    CellEditing = false;
    G_TextEditing = false;
  });

  Panel_TextLayerInfo = new QWidget(txt);
  Panel_TextLayerInfo->setObjectName(QStringLiteral("Panel_TextLayerInfo"));
  auto* g = new QGridLayout(Panel_TextLayerInfo);
  g->setContentsMargins(0, 0, 0, 0);
  g->setSpacing(2);
  IntEdit_TextLayer_X = IntEdit(Panel_TextLayerInfo, "IntEdit_TextLayer_X", -10000, 10000, true);
  IntEdit_TextLayer_Y = IntEdit(Panel_TextLayerInfo, "IntEdit_TextLayer_Y", -10000, 10000, true);
  IntEdit_TextLayer_CharWidth = IntEdit(Panel_TextLayerInfo, "IntEdit_TextLayer_CharWidth", 0, 3000, true);
  IntEdit_TextLayer_CharHeight = IntEdit(Panel_TextLayerInfo, "IntEdit_TextLayer_CharHeight", 1, 3000, true);
  IntEdit_TextLayer_Opacity = IntEdit(Panel_TextLayerInfo, "IntEdit_TextLayer_Opacity", 0, 100, true);
  // Set before the connections below, so it does not run ApplyTextLayer.
  IntEdit_TextLayer_Opacity->setValue(100);
  IntEdit_TextLayer_Angle = IntEdit(Panel_TextLayerInfo, "IntEdit_TextLayer_Angle", -180, 180, true);
  const struct {
    const char* label;
    QSpinBox* edit;
  } rows[] = {{"X", IntEdit_TextLayer_X},          {"Y", IntEdit_TextLayer_Y},
              {"W", IntEdit_TextLayer_CharWidth},  {"H", IntEdit_TextLayer_CharHeight},
              {"%", IntEdit_TextLayer_Opacity},    {"\u00B0", IntEdit_TextLayer_Angle}};
  for (int i = 0; i < 6; ++i) {
    g->addWidget(new QLabel(QString::fromUtf8(rows[i].label), Panel_TextLayerInfo), i / 2, (i % 2) * 2);
    g->addWidget(rows[i].edit, i / 2, (i % 2) * 2 + 1);
    // One handler serves all six edits, because ApplyTextLayer reads the complete set anyway.
    // Showing the layer afterwards brings back the values it really took.
    connect(rows[i].edit, &QSpinBox::valueChanged, this, [this] {
      if (Updating) return;
      ApplyTextLayer();
      ShowCurrentTextLayer();
    });
  }
  tl->addWidget(Panel_TextLayerInfo);

  Panel_TextLayerCmds = CommandPanel(
      txt, "Panel_TextLayerCmds",
      {{&button_TextLayer_LevelUp, "button_TextLayer_LevelUp", u"\u25B2", "Bring Layer to Front  (by one level)"},
       {&button_TextLayer_LevelDown, "button_TextLayer_LevelDown", u"\u25BC", "Send Layer Back  (by one level)"},
       {&button_TextLayer_Convert, "button_TextLayer_Convert", u"\u21E5",
        "Convert Current Text Layer into Image Layer"},
       {&button_TextLayer_Delete, "button_TextLayer_Delete", u"\u2715", "Delete Layer.."}});
  // CommandPanel gives its panel a QHBoxLayout, which makes this cast valid. The stretch keeps the
  // buttons together at the left.
  static_cast<QHBoxLayout*>(Panel_TextLayerCmds->layout())->addStretch(1);
  tl->addWidget(Panel_TextLayerCmds);

  Timer_Writing = new QTimer(this);
  Timer_Writing->setObjectName(QStringLiteral("Timer_Writing"));
  // GridEditorTextChanged restarts the timer at each change, so typing is applied after a pause of
  // one second and not for each letter.
  Timer_Writing->setInterval(1000);
  connect(Timer_Writing, &QTimer::timeout, this, [this] { Timer_WritingTimer(); });
  PageControl1->addTab(txt, QStringLiteral(" Texts"));
}

QWidget* TFormLayers::CommandPanel(QWidget* Parent, const char* Name,
                                   std::initializer_list<TCommandButtonRow> Buttons) {
  // Each row carries the address of a button pointer, in this form a member. The new button is
  // stored through it and laid out in the order of the rows; the panel owns the buttons.
  auto* panel = new QWidget(Parent);
  panel->setObjectName(QLatin1String(Name));
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  for (const TCommandButtonRow& b : Buttons) {
    *b.Button = CommandButton(panel, b.Name, QString::fromUtf16(b.Glyph), QLatin1String(b.Hint));
    layout->addWidget(*b.Button);
  }
  return panel;
}

QToolButton* TFormLayers::CommandButton(QWidget* Parent, const char* Name, const QString& Text, const QString& Hint) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(QLatin1String(Name));
  // The glyph names the program's own picture for the command, where it has one.
  static const std::pair<const char16_t*, const char*> pictures[] = {
      {u"\u25B2", "layer_up"},     {u"\u25BC", "layer_down"},   {u"\u2A01", "layer_merge"},
      {u"\u2715", "layer_delete"}, {u"\u21E5", "text_to_image"}};
  // The picture is found by comparing the button's text with the glyphs above, so the same glyph
  // gives the same picture on both pages. The folder name must already end with a separator, as
  // "icons/" is appended directly: the up glyph gives the folder plus icons/layer_up.png.
  QString picture;
  for (const auto& [glyph, file] : pictures)
    if (Text == QString::fromUtf16(glyph)) picture = G_AppDataFolder + QStringLiteral("icons/") + QLatin1String(file) + QStringLiteral(".png");
  // A glyph without a picture, such as that of the clean view, or a picture file that is missing,
  // leaves the glyph itself as the button's text.
  if (!picture.isEmpty() && FileRoad_IsFile(picture)) {
    b->setIcon(QIcon(picture));
    b->setIconSize(QSize(16, 16));
  } else {
    b->setText(Text);
  }
  b->setToolTip(Hint);
  b->setAutoRaise(true);
  b->setFixedSize(22, 22);
  // Buttons start disabled, so a command cannot be clicked before LinkCommands has tied it to an
  // action.
  b->setEnabled(false);
  return b;
}

void TFormLayers::LinkCommands(QMenu* ImagePopup, QMenu* TextPopup, QAction* Delete1, QAction* MergewithBackground1,
                               QAction* Rename1, QAction* menuitem_AlphaChannel_NoOption, QAction* UpOneLevel1,
                               QAction* DownOneLevel1, QAction*, QAction*, QAction* Delete2,
                               QAction* ConverttoImageLayer1, QAction* UpOneLevel2, QAction* DownOneLevel2) {
  // Call this once, after the pages are built. The connections are not unique ones, so a second
  // call would make one click trigger its action twice. The two unnamed actions are accepted but
  // not used.
  ImageLayerPopup = ImagePopup;
  TextLayerPopup = TextPopup;
  // The button takes its enabled state from the action, now and whenever the action changes, and a
  // click triggers the action. A missing button or action is skipped. A button still cannot be
  // used while its panel is disabled, so UpdateImageControls has its say as well.
  const auto bind = [](QAbstractButton* Button, QAction* Command) {
    if (!Button || !Command) return;
    Button->setEnabled(Command->isEnabled());
    connect(Button, &QAbstractButton::clicked, Command, &QAction::trigger);
    connect(Command, &QAction::changed, Button, [Button, Command] { Button->setEnabled(Command->isEnabled()); });
  };
  bind(button_ImageLayer_Delete, Delete1);
  bind(button_ImageLayer_Merge, MergewithBackground1);
  bind(Button_AlphaChannel_Editor, menuitem_AlphaChannel_NoOption);
  bind(button_ImageLayer_LevelUp, UpOneLevel1);
  bind(button_ImageLayer_LevelDown, DownOneLevel1);
  bind(button_TextLayer_Delete, Delete2);
  bind(button_TextLayer_Convert, ConverttoImageLayer1);
  bind(button_TextLayer_LevelUp, UpOneLevel2);
  bind(button_TextLayer_LevelDown, DownOneLevel2);
  if (Rename1)
    connect(ListBox_LayersImg, &QListWidget::itemDoubleClicked, Rename1, [Rename1] {
      // The enabled state is tested at the moment of the double click, not when the connection is
      // made.
      if (Rename1->isEnabled()) Rename1->trigger();
    });
  ListBox_LayersImg->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListBox_LayersImg, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // The popup is tested when it is asked for, because LinkCommands may have been given none.
    if (ImageLayerPopup) ImageLayerPopup->popup(ListBox_LayersImg->mapToGlobal(p));
  });
  Grid_LayersText->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Grid_LayersText, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (TextLayerPopup) TextLayerPopup->popup(Grid_LayersText->mapToGlobal(p));
  });
}

// ---- rows

int32_t TFormLayers::ImageLayerOfRow(int32_t Row) const { return ImageCount() - Row; }
// The top row is the topmost layer. With 3 image layers, row 0 is layer 3, row 2 is layer 1 and
// row 3 is index 0, the background. The same subtraction works both ways, but it goes by the
// current count, so a row kept from before a layer was added or deleted names another layer.
int32_t TFormLayers::RowOfImageLayer(int32_t Layer) const { return ImageCount() - Layer; }
// Text layers have no background row: with 3 of them, rows 0 to 2 are layers 3 to 1. The blank row
// of an empty grid gives 0, for which TextLayer returns null.
int32_t TFormLayers::TextLayerOfRow(int32_t Row) const { return TextCount() - Row; }
int32_t TFormLayers::RowOfTextLayer(int32_t Layer) const { return TextCount() - Layer; }

// ---- showing

void TFormLayers::UpdateImageControls() {
  // True when a real image layer is current, not the background. The count is tested first,
  // because a positive count guarantees that G_CurrentProject can be read.
  const bool e = ImageCount() > 0 && G_CurrentProject->CurrentImgLayerIndex > 0;
  Button_LockAlpha->setVisible(e);
  for (QWidget* w : {static_cast<QWidget*>(Button_AlphaChannel_Editor), Panel_ImageLayerInfo, Panel_ImageLayerCmds,
                     Panel_ImageLayerBlend})
    w->setEnabled(e);
  // The background keeps its list, its picture and the blend panel's look; its commands go.
  Panel_SliderOpacity->setEnabled(e);
  Panel_SliderOpacity->setVisible(e);
  for (QWidget* w : {IntEdit_ImgLayer_Width, IntEdit_ImgLayer_Height, IntEdit_ImgLayer_X, IntEdit_ImgLayer_Y})
    w->setEnabled(e);
  // The percent edit changes the height alone and leaves the width to the kept proportions, so it
  // is open only while the aspect lock is pressed.
  FloatEdit_ImageLayerPercentSize->setEnabled(e && SpeedButton_LockAspectRatio->isChecked());
}

void TFormLayers::ShowAlphaLock() {
  const bool locked = Button_LockAlpha->isChecked();
  // The checked state of the button is the one source: the sign and the hint are derived from it
  // here, and ApplyImageLayer stores its inverse as AlphaEditable.
  Button_LockAlpha->setText(locked ? QStringLiteral("\U0001F512") : QStringLiteral("\u25CB"));
  Button_LockAlpha->setToolTip(locked ? QStringLiteral("Transparence Locked") : QStringLiteral("Transparence Unlocked"));
}

void TFormLayers::ShowCurrentImageLayer(TKavro_EditingTool* Tool) {
  // Runs before the project test, so the controls are disabled even when there is nothing to show.
  UpdateImageControls();
  if (!HasProject()) return;
  // From here to the end of the method, setting texts, checks and numbers must not be taken for
  // user input. The item's itemChanged signal in particular would otherwise reach the visibility
  // handler.
  TUpdating upd(this);
  const int32_t a = G_CurrentProject->CurrentImgLayerIndex;
  const int32_t r = RowOfImageLayer(a);
  if (r >= 0 && r < ListBox_LayersImg->count()) ListBox_LayersImg->setCurrentRow(r);
  QListWidgetItem* item = ListBox_LayersImg->item(r);
  if (TKavro_Output_Img_Layer* l = ImageLayer(a)) {
    if (item) {
      item->setText(l->Name);
      item->setCheckState(l->Visible ? Qt::Checked : Qt::Unchecked);
    }
    // The arrows get the same position as the edits. If they kept an old value, the next step
    // would start from there and make the layer jump.
    SetSpin(IntEdit_ImgLayer_X, l->X);
    SetSpin(IntEdit_ImgLayer_Y, l->Y);
    SetSpin(UpDown_ImgLayer_X, l->X);
    SetSpin(UpDown_ImgLayer_Y, l->Y);
    // The slider shows opacity while the layer stores transparency: a transparency of 30 puts the
    // slider at 70. ApplyImageLayer turns it round again.
    Slider_LayerAmount->SetSliderPos(100 - l->Transparency);
    Slider_LayerAmount->setToolTip(QString::number(Slider_LayerAmount->SliderPos()));
    // Modes the list does not offer show no entry.
    ComboBox_ImgLayer_BlendMode->setCurrentIndex(l->BlendMode < ComboBox_ImgLayer_BlendMode->count() ? l->BlendMode : -1);
    Button_LockAlpha->setChecked(!l->AlphaEditable);
    ShowAlphaLock();
    SpeedButton_LockAspectRatio->setChecked(l->KeepProportions);
    // While a typed size drives the move tool, a refresh coming from the tool leaves the edit
    // being used alone and updates just the other side. Overwriting it would disturb the number
    // the user has just entered.
    const bool driven = Tool && ResizeDriver;
    if (!(driven && ResizeDriver == IntEdit_ImgLayer_Width)) SetSizeSpin(IntEdit_ImgLayer_Width, l->GetWidth());
    if (!(driven && ResizeDriver == IntEdit_ImgLayer_Height)) SetSizeSpin(IntEdit_ImgLayer_Height, l->GetHeight());
  } else {
    // No layer object means the background: it takes the project's name for it, always shows as
    // checked, has position 0, 0 and gets its size from the background bitmap.
    if (item) {
      item->setText(G_CurrentProject->BackgroundLayerName());
      item->setCheckState(Qt::Checked);
    }
    for (QSpinBox* e : {IntEdit_ImgLayer_X, IntEdit_ImgLayer_Y, UpDown_ImgLayer_X, UpDown_ImgLayer_Y}) SetSpin(e, 0);
    Slider_LayerAmount->SetSliderPos(0);
    ComboBox_ImgLayer_BlendMode->setCurrentIndex(0);
    SetSizeSpin(IntEdit_ImgLayer_Width, G_Output->Background->Width());
    SetSizeSpin(IntEdit_ImgLayer_Height, G_Output->Background->Height());
  }
  // Without a tool the layer is at rest, so 100 % means its present size. During a tool's action
  // the typed percentage stays as it is.
  if (!Tool) {
    const QSignalBlocker quiet(FloatEdit_ImageLayerPercentSize);
    FloatEdit_ImageLayerPercentSize->setValue(100);
  }
  // Needed a second time: the aspect lock may have changed above, and the percent edit's enabled
  // state depends on it.
  UpdateImageControls();
  DrawLayerPreview(a);
  if (Layers_OnImageLayerPanelUpdated) Layers_OnImageLayerPanelUpdated(this);
}

void TFormLayers::RefreshImageLayerList() {
  TUpdating upd(this);
  UpdateImageControls();
  // The list has one row more than there are layers, for the background. Without a project the
  // count is -1, so the loop above the refill empties the list and the refill does not run at all.
  const int32_t count = HasProject() ? ImageCount() : -1;
  while (ListBox_LayersImg->count() > count + 1) delete ListBox_LayersImg->takeItem(ListBox_LayersImg->count() - 1);
  for (int32_t r = 0; r <= count; ++r) {
    // The last row gives index 0, for which ImageLayer returns null; the row then takes the
    // background's name and a check that is always on.
    const int32_t b = ImageLayerOfRow(r);
    const TKavro_Output_Img_Layer* l = ImageLayer(b);
    const QString text = l ? l->Name : G_CurrentProject->BackgroundLayerName();
    QListWidgetItem* item = ListBox_LayersImg->item(r);
    // Existing items are reused, so the current row survives a refresh. An item created with the
    // list as its parent is appended, which is the right place because rows are filled from the
    // top down.
    if (!item) {
      item = new QListWidgetItem(text, ListBox_LayersImg);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    } else if (item->text() != text) {
      item->setText(text);
    }
    item->setCheckState(!l || l->Visible ? Qt::Checked : Qt::Unchecked);
  }
}

void TFormLayers::RefreshLayerLists() {
  RefreshImageLayerList();
  RefreshTextLayerGrid();
}

void TFormLayers::DrawLayerPreview(int32_t LayerIndex) {
  // Index 0 passes, as the background has a preview too; an index beyond the layers clears the
  // picture.
  if (!HasProject() || LayerIndex < 0 || LayerIndex > ImageCount()) {
    Image1->clear();
    return;
  }
  // The layout's margins are taken off: 4 pixels on the left and right, 2 at the top and bottom,
  // so the height of 70 leaves 66. The floor of 8 covers a panel not yet laid out.
  const int w = std::max(Panel_Display->width() - 2 * 4, 8), h = std::max(Panel_Display->height() - 4, 8);
  TBitmap thumb;
  // The layer at its aspect over the checkerboard: what is transparent shows as the board.
  Layers_DrawThumbnail(LayerIndex, thumb, w, clWhite, 0, h);
  // The pixmap is made from a copy with its own pixels, as thumb is gone when the method returns.
  // An empty thumbnail leaves the former picture standing.
  if (thumb.Width() > 0 && thumb.Height() > 0) Image1->setPixmap(QPixmap::fromImage(thumb.WrapQImage().copy()));
}

// The flags choose which groups are touched; a group whose flag is false keeps its present state.
void TFormLayers::SetControlsEnabled(bool Enabled, bool TextPage, bool LayerList, bool Commands, bool Sizes,
                                     bool Positions) {
  if (TextPage) PageControl1->widget(1)->setEnabled(Enabled);
  if (LayerList) ListBox_LayersImg->setEnabled(Enabled);
  if (Commands) {
    Panel_ImageLayerCmds->setEnabled(Enabled);
    Panel_Display->setEnabled(Enabled);
  }
  if (Sizes)
    for (QWidget* w : {static_cast<QWidget*>(IntEdit_ImgLayer_Width), static_cast<QWidget*>(IntEdit_ImgLayer_Height),
                       static_cast<QWidget*>(FloatEdit_ImageLayerPercentSize)})
      w->setEnabled(Enabled);
  if (Positions)
    for (QWidget* w : {IntEdit_ImgLayer_X, IntEdit_ImgLayer_Y, UpDown_ImgLayer_X, UpDown_ImgLayer_Y}) w->setEnabled(Enabled);
}

void TFormLayers::DisableControls(bool TextPage, bool LayerList, bool Commands, bool Sizes, bool Positions) {
  SetControlsEnabled(false, TextPage, LayerList, Commands, Sizes, Positions);
}

void TFormLayers::EnableControls(bool TextPage, bool LayerList, bool Commands, bool Sizes, bool Positions) {
  SetControlsEnabled(true, TextPage, LayerList, Commands, Sizes, Positions);
  // Enabling the groups takes no account of the current layer, so the rules for the background and
  // for the percent edit have to be applied again on top.
  UpdateImageControls();
}

// ---- image page handlers

void TFormLayers::ListBox_LayersImgClick() {
  // The row alone decides: the background's row gives index 0, which is passed on as a valid
  // choice.
  if (!HasProject() || ListBox_LayersImg->currentRow() < 0) return;
  Layers_SetCurrentImageLayer(ImageLayerOfRow(ListBox_LayersImg->currentRow()));
}

// Works on the row whose check changed, which need not be the current one. The background cannot
// be hidden, so its row is ignored.
void TFormLayers::ListBox_LayersImgClickCheck(int32_t Row) {
  if (!HasProject()) return;
  const int32_t a = ImageLayerOfRow(Row);
  if (a <= 0 || a > ImageCount()) return;
  const QListWidgetItem* item = ListBox_LayersImg->item(Row);
  // The lock and unlock calls form a pair with the same argument, so no return may be put between
  // them.
  Updates_Lock(2);
  Layers_SetVisible(a, item && item->checkState() == Qt::Checked);
  Updates_Unlock(2);
  // The layer becomes current after its visibility is set, because that change can refresh the
  // list and with it the check being read above.
  if (a != G_CurrentProject->CurrentImgLayerIndex) Layers_SetCurrentImageLayer(a);
}

void TFormLayers::Slider_LayerAmountChange() {
  ScreenAdjust_SliderHint(Slider_LayerAmount);
  ApplyImageLayer();
}

void TFormLayers::ComboBox_ImgLayer_BlendModeClick() { ApplyImageLayer(); }

void TFormLayers::Button_LockAlphaClick() {
  ShowAlphaLock();
  ApplyImageLayer();
}

void TFormLayers::SpeedButton_LockAspectRatioClick() {
  if (Updating) return;
  // Updates the percent edit at once, since it depends on this button.
  UpdateImageControls();
  ApplyImageLayer();
}

void TFormLayers::IntEdit_ImgLayer_XChange() {
  if (Updating) return;
  // ApplyImageLayer reads both coordinates, which is why the Y handler can simply call this one.
  // The layer is then shown again, which also brings the arrows to the typed position.
  ApplyImageLayer();
  ShowCurrentImageLayer(nullptr);
}

void TFormLayers::IntEdit_ImgLayer_YChange() { IntEdit_ImgLayer_XChange(); }

void TFormLayers::UpDown_ImgLayer_XChanging() {
  // Passing the value to the edit is enough: its valueChanged signal applies the position and
  // shows the layer.
  if (!Updating) IntEdit_ImgLayer_X->setValue(UpDown_ImgLayer_X->value());
}

void TFormLayers::UpDown_ImgLayer_YChanging() {
  if (!Updating) IntEdit_ImgLayer_Y->setValue(UpDown_ImgLayer_Y->value());
}

void TFormLayers::UpDown_ImgLayer_XMouseUp() {
  if (Updating) return;
  // The numbers go into the edits quietly, so that the two copies do not apply the layer once
  // each; the single call below applies both.
  SetSpin(IntEdit_ImgLayer_X, UpDown_ImgLayer_X->value());
  SetSpin(IntEdit_ImgLayer_Y, UpDown_ImgLayer_Y->value());
  ApplyImageLayer();
  ShowCurrentImageLayer(nullptr);
}

void TFormLayers::UpDown_ImgLayer_YMouseUp() { UpDown_ImgLayer_XMouseUp(); }

// Applies the panel to the layer of the current list row. The background has no layer object and
// is left alone.
void TFormLayers::ApplyImageLayer() {
  if (!HasProject() || ListBox_LayersImg->currentRow() < 0) return;
  const int32_t a = ImageLayerOfRow(ListBox_LayersImg->currentRow());
  TKavro_Output_Img_Layer* layer = ImageLayer(a);
  if (!layer) return;
  // The changes are gathered in a scratch layer that starts as a copy of the real one. Properties
  // without a control here keep their values, and the real layer is passed over in one step with
  // the complete set.
  auto scratch = std::make_unique<TKavro_Output_Img_Layer>();
  Layers_CopyProperties(*layer, *scratch);
  scratch->X = IntEdit_ImgLayer_X->value();
  scratch->Y = IntEdit_ImgLayer_Y->value();
  const QListWidgetItem* item = ListBox_LayersImg->currentItem();
  scratch->Visible = item && item->checkState() == Qt::Checked;
  scratch->Transparency = 100 - Slider_LayerAmount->SliderPos();
  // A mode the list does not offer (no entry shown) is kept as the layer has it.
  if (ComboBox_ImgLayer_BlendMode->currentIndex() >= 0) scratch->BlendMode = ComboBox_ImgLayer_BlendMode->currentIndex();
  scratch->AlphaEditable = !Button_LockAlpha->isChecked();
  scratch->KeepProportions = SpeedButton_LockAspectRatio->isChecked();
  Layers_ApplyProperties(*scratch, a);
}

void TFormLayers::IntEdit_ImgLayer_WidthChange() { SizeEditChanged(true); }
void TFormLayers::IntEdit_ImgLayer_HeightChange() { SizeEditChanged(false); }

// Turns a typed width or height into a drag of the right or bottom middle handle, so that the move
// tool does the resizing and leaves its usual pending transformation.
void TFormLayers::SizeEditChanged(bool Width) {
  QSpinBox* edit = Width ? IntEdit_ImgLayer_Width : IntEdit_ImgLayer_Height;
  if (Updating || edit->value() == 0 || !HasProject() || !G_Tool_MoveLayer) return;
  const int32_t current = G_CurrentProject->CurrentImgLayerIndex;
  TKavro_Output_Img_Layer* layer = ImageLayer(current);
  if (!layer) return;
  // While a transformation is pending, the work layer supplies the proportions instead of the
  // layer already resized. Taking them from a scaled result would add up rounding errors from edit
  // to edit.
  const bool pending = G_Output->WorkLayer && G_Output->WorkLayer->PendingCopy;
  const TKavro_Output_Img_Layer& considered = pending ? *G_Output->WorkLayer : *layer;
  int32_t value = edit->value();
  const int32_t w = considered.GetWidth(), h = considered.GetHeight();
  // With a layer of 400 x 10 pixels and a typed width of 20, the height would be 0.5. The value is
  // raised to 400 / 10 = 40, where the height is exactly 1. The test for positive sides keeps the
  // divisions from dividing by zero.
  if (considered.KeepProportions && w > 0 && h > 0) {
    // The other side keeps at least one pixel.
    if (Width && double(h) * value / w < 1) value = int32_t(std::nearbyint(double(w) / h));
    if (!Width && double(w) * value / h < 1) value = int32_t(std::nearbyint(double(h) / w));
  }
  // Recorded before the tool touches the layer, and only at the start of a transformation, so that
  // a row of size edits is undone as one.
  if (!pending) Undo_AddLayerRecord(current);
  TKavro_EditingTool_MoveLayer& tool = *G_Tool_MoveLayer;
  const TPoint p = Width ? tool.GetRightMidPoint() : tool.GetBottomMidPoint();
  // Set before the tool starts and cleared once it is done, because ShowCurrentImageLayer reads it
  // to see which edit to leave alone.
  ResizeDriver = edit;
  // The drag begins on the handle itself, and its target is the handle plus the missing length. A
  // layer 200 wide with 300 typed moves the right handle by 100; 150 moves it by -50.
  tool.StartMove(edit, p.X, p.Y, false, true, true, true);
  if (Width)
    tool.MoveToolPoint(p.X + value - layer->GetWidth(), p.Y);
  else
    tool.MoveToolPoint(p.X, p.Y + value - layer->GetHeight());
  tool.ResetState();
  ResizeDriver = nullptr;
}

void TFormLayers::FloatEdit_ImageLayerPercentSizeChange() {
  const double percent = FloatEdit_ImageLayerPercentSize->value();
  // The test for 0 matters: the edit keeps one decimal, and Qt rounds the minimum of 0.01 along
  // with it, so 0 can be entered.
  if (Updating || percent == 0 || !HasProject() || !G_Tool_MoveLayer) return;
  const int32_t current = G_CurrentProject->CurrentImgLayerIndex;
  TKavro_Output_Img_Layer* layer = ImageLayer(current);
  if (!layer) return;
  if (!(G_Output->WorkLayer && G_Output->WorkLayer->PendingCopy)) Undo_AddLayerRecord(current);
  TKavro_EditingTool_MoveLayer& tool = *G_Tool_MoveLayer;
  const TPoint p = tool.GetBottomMidPoint();
  ResizeDriver = FloatEdit_ImageLayerPercentSize;
  tool.StartMove(FloatEdit_ImageLayerPercentSize, p.X, p.Y, false, true, true, true);
  // The driver is cleared before the assertion, so none is left behind if the assertion ends the
  // method.
  if (!G_Output->WorkLayer || !G_Output->WorkLayer->PendingCopy) ResizeDriver = nullptr;
  KG_ASSERT(G_Output->WorkLayer && G_Output->WorkLayer->PendingCopy, "Assertion failure");
  // Per cent of the layer as it was when the pending transformation began.
  const int32_t h0 = G_Output->WorkLayer->GetHeight();
  // The target is measured from the height at the start, the movement from the height now. With
  // 200 at the start, 150 % asks for 300; if the layer already stands at 250, the handle moves by
  // 50. Entering the same percentage twice thus does not scale twice.
  tool.MoveToolPoint(p.X, p.Y + int32_t(std::nearbyint(h0 * percent / 100.0)) - layer->GetHeight());
  tool.ResetState();
  ResizeDriver = nullptr;
}

void TFormLayers::PageControl1Change() {
  // The page index stands for the kind of layer: 1 is text, 0 is image.
  if (!Updating) Layers_SetCurrentKind(PageControl1->currentIndex() == 1);
}

void TFormLayers::ToolButton_ViewCleanClick() {
  if (OnCleanView) OnCleanView(false);
}

void TFormLayers::Toolbar_PictureBar_CleanViewMouseDown() {
  if (OnCleanView) OnCleanView(true);
}

// ---- text page

void TFormLayers::FillTextVisibilityList() {
  const int32_t n = TextCount();
  // The items are rebuilt only when their number changes, otherwise just the checks are set.
  // Setting a check emits itemChanged, so the caller must hold a TUpdating, as
  // RefreshTextLayerGrid does.
  if (CheckListBox_LayersText->count() != n) {
    CheckListBox_LayersText->clear();
    for (int32_t i = 0; i < n; ++i) {
      auto* item = new QListWidgetItem(CheckListBox_LayersText);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setSizeHint(QSize(20, Grid_LayersText->verticalHeader()->defaultSectionSize()));
    }
  }
  for (int32_t r = 0; r < n; ++r)
    if (const TKavro_Output_Txt_Layer* t = TextLayer(TextLayerOfRow(r)))
      CheckListBox_LayersText->item(r)->setCheckState(t->Visible ? Qt::Checked : Qt::Unchecked);
  CheckListBox_LayersText->verticalScrollBar()->setValue(Grid_LayersText->verticalScrollBar()->value());
}

void TFormLayers::ShowTextLayerRow(int32_t Index) {
  // Fills one row of the grid. The row must exist already, because setItem ignores a row out of
  // range and the colour cell is dereferenced below; RefreshTextLayerGrid sets the row count
  // before it calls here.
  const TKavro_Output_Txt_Layer* t = TextLayer(Index);
  if (!t) return;
  const int32_t row = RowOfTextLayer(Index);
  const QString cells[3] = {t->Text, t->FontName,
                            QStringLiteral("%1,%2,%3").arg(GetRValue(t->Color)).arg(GetGValue(t->Color)).arg(GetBValue(t->Color))};
  for (int c = 0; c < 3; ++c) {
    QTableWidgetItem* cell = Grid_LayersText->item(row, c);
    if (!cell) Grid_LayersText->setItem(row, c, cell = new QTableWidgetItem);
    cell->setText(cells[c]);
    Qt::ItemFlags flags = cell->flags();
    // Only the text is typed in place. The font name and the colour, shown as for example
    // 255,128,0, are changed through the dialog.
    cell->setFlags(c == 0 ? flags | Qt::ItemIsEditable : flags & ~Qt::ItemIsEditable);
  }
  // The colour column shows the colour itself.
  Grid_LayersText->item(row, 2)->setBackground(QColor(GetRValue(t->Color), GetGValue(t->Color), GetBValue(t->Color)));
  if (QListWidgetItem* item = CheckListBox_LayersText->item(row)) item->setCheckState(t->Visible ? Qt::Checked : Qt::Unchecked);
}

void TFormLayers::RefreshTextLayerGrid() {
  TUpdating upd(this);
  FillTextVisibilityList();
  const int32_t n = TextCount();
  if (n == 0) {
    // takeItem hands the cell over to the caller, so it is deleted here; deleting the null of a
    // missing cell does nothing. Rows below the first go with setRowCount.
    for (int c = 0; c < 3; ++c) delete Grid_LayersText->takeItem(0, c);
    Panel_TextLayerInfo->setEnabled(false);
    Panel_TextLayerCmds->setEnabled(false);
  }
  // An empty grid keeps one blank row. It must be sized before the loop, which writes into the
  // rows.
  Grid_LayersText->setRowCount(std::max(n, 1));
  for (int32_t i = 1; i <= n; ++i) ShowTextLayerRow(i);
}

void TFormLayers::ShowCurrentTextLayer() {
  if (TextCount() == 0) return;
  const TKavro_Output_Txt_Layer* t = TextLayer(G_CurrentProject->CurrentTxtLayerIndex);
  if (!t) return;
  TUpdating upd(this);
  const int32_t row = RowOfTextLayer(G_CurrentProject->CurrentTxtLayerIndex);
  // Moving the current cell closes an open editor, so it stays where it is while the user is
  // typing.
  if (!CellEditing) Grid_LayersText->setCurrentCell(row, 0);
  CheckListBox_LayersText->setCurrentRow(row);
  ShowTextLayerRow(G_CurrentProject->CurrentTxtLayerIndex);
  // RefreshTextLayerGrid disables these panels when there are no text layers and does not enable
  // them again; that happens here.
  Panel_TextLayerInfo->setEnabled(true);
  Panel_TextLayerCmds->setEnabled(true);
  SetSpin(IntEdit_TextLayer_X, t->X);
  SetSpin(IntEdit_TextLayer_Y, t->Y);
  SetSpin(IntEdit_TextLayer_CharWidth, t->CharWidth);
  SetSpin(IntEdit_TextLayer_CharHeight, t->FontHeight);
  SetSpin(IntEdit_TextLayer_Opacity, 100 - t->Transparency);
  SetSpin(IntEdit_TextLayer_Angle, t->Angle);
  if (Layers_OnTextLayerPanelUpdated) Layers_OnTextLayerPanelUpdated(this);
}

void TFormLayers::CheckListBox_LayersTextClick() {
  const int32_t row = CheckListBox_LayersText->currentRow();
  if (row >= 0 && TextLayer(TextLayerOfRow(row))) Layers_SetCurrentTextLayer(TextLayerOfRow(row));
}

void TFormLayers::CheckListBox_LayersTextClickCheck(int32_t Row) {
  QListWidgetItem* item = CheckListBox_LayersText->item(Row);
  if (!item || !TextLayer(TextLayerOfRow(Row))) return;
  // Saved first, because the next call can set the check back to the layer's old visibility.
  const Qt::CheckState state = item->checkState();
  Layers_SetCurrentTextLayer(TextLayerOfRow(Row));
  // Making the layer current refreshed the list: the new check goes back on.
  {
    TUpdating upd(this);
    if (QListWidgetItem* again = CheckListBox_LayersText->item(Row)) again->setCheckState(state);
    // ApplyTextLayer works on the grid's current row, so that row must be the one whose check was
    // clicked.
    Grid_LayersText->setCurrentCell(Row, Grid_LayersText->currentColumn() < 0 ? 0 : Grid_LayersText->currentColumn());
  }
  ApplyTextLayer();
}

void TFormLayers::Grid_LayersTextClick(int32_t Row, int32_t Column) {
  // A click in the text column just makes the layer current. A click on the font or the colour
  // also opens the font dialog, filled from the layer.
  if (Updating) return;
  if (TextCount() == 0) {
    Grid_LayersText->closePersistentEditor(Grid_LayersText->currentItem());
    return;
  }
  if (CellEditing) return;
  const int32_t layer = TextLayerOfRow(Row);
  if (!TextLayer(layer)) return;
  Layers_SetCurrentTextLayer(layer);
  Grid_LayersText->horizontalScrollBar()->setValue(0);
  if (Column == 0) return;
  // Fetched again through the project's current index, after the layer was made current.
  TKavro_Output_Txt_Layer* t = TextLayer(G_CurrentProject->CurrentTxtLayerIndex);
  if (!t) return;
  TInputFontQueryOptions o;
  o.FontName = t->FontName;
  o.Style = t->Style;
  o.CharWidth = t->CharWidth;
  o.CharHeight = t->FontHeight;
  o.Color = t->Color;
  // The dialog takes the zoom in per cent: a view zoom of 1.5 is passed as 150.
  o.Zoom = double(View_Zoom) * 100;
  o.SampleText = t->Text;
  // The layer is written only after this point, so a cancelled dialog changes nothing.
  if (!InputQuery_Font(o, UnsetPoint)) return;
  t->FontName = o.FontName;
  t->Style = o.Style;
  t->CharWidth = o.CharWidth;
  t->FontHeight = o.CharHeight;
  t->Color = o.Color;
  ShowCurrentTextLayer();
  Layers_NotifyChanged(TLayerChange::TextContent, -1, -1);
}

void TFormLayers::Grid_LayersTextTopLeftChanged() {
  CheckListBox_LayersText->verticalScrollBar()->setValue(Grid_LayersText->verticalScrollBar()->value());
}

void TFormLayers::GridEditorOpened(const QString& Text) {
  // Both texts start out equal, which is how the timer's handler sees that there is nothing to
  // apply.
  EditStartText = Text;
  EditLatestText = Text;
  CellEditing = true;
  G_TextEditing = true;
}

void TFormLayers::GridEditorTextChanged(const QString& Text) {
  // EditStartText is the text last applied, not always the one the editor opened with, as the
  // timer's handler moves it forward.
  if (Text != EditStartText) {
    EditLatestText = Text;
    Timer_Writing->start();
  } else {
    G_TextEditing = false;
    Timer_Writing->stop();
  }
}

void TFormLayers::Timer_WritingTimer() {
  // The timer repeats. After a pause in typing the first tick applies the text and makes the two
  // strings equal, and the next tick finds them so and stops the timer.
  if (EditLatestText == EditStartText) {
    Timer_Writing->stop();
    return;
  }
  EditStartText = EditLatestText;
  const int32_t row = Grid_LayersText->currentRow();
  // ApplyTextLayer takes the text from the cell, but an open editor has not written its text there
  // yet, so it is put in first.
  if (row >= 0) {
    TUpdating upd(this);
    QTableWidgetItem* cell = Grid_LayersText->item(row, 0);
    if (!cell) Grid_LayersText->setItem(row, 0, cell = new QTableWidgetItem);
    cell->setText(EditLatestText);
  }
  Updates_Lock(2);
  ApplyTextLayer();
  Updates_Unlock(2);
}

// Collects the text page's controls into one edit for the layer of the grid's current row. Those
// controls must already show that layer, or its position, size and angle would be replaced with
// another's.
void TFormLayers::ApplyTextLayer() {
  if (TextCount() == 0) return;
  // No current row, which is -1, counts as the top row. The return above guarantees an upper bound
  // of at least 0, which clamp needs.
  const int32_t gridRow = std::clamp(Grid_LayersText->currentRow(), 0, TextCount() - 1);
  const int32_t index = TextLayerOfRow(gridRow);
  const TKavro_Output_Txt_Layer* t = TextLayer(index);
  TTextLayerEdit edit;
  const QListWidgetItem* check = CheckListBox_LayersText->item(gridRow);
  // If the check list has no such row, the layer's own visibility is kept, and a layer that cannot
  // be found counts as visible.
  edit.Visible = check ? check->checkState() == Qt::Checked : (!t || t->Visible);
  edit.X = IntEdit_TextLayer_X->value();
  edit.Y = IntEdit_TextLayer_Y->value();
  edit.Transparency = 100 - IntEdit_TextLayer_Opacity->value();
  edit.CharWidth = IntEdit_TextLayer_CharWidth->value();
  edit.FontHeight = IntEdit_TextLayer_CharHeight->value();
  edit.Angle = IntEdit_TextLayer_Angle->value();
  if (const QTableWidgetItem* cell = Grid_LayersText->item(gridRow, 0)) edit.Text = cell->text();
  Layers_EditTextLayer(index, edit);
}

void TFormLayers::changeEvent(QEvent* Event) {
  TPaletteFrame::changeEvent(Event);
  // Leaving the palette ends typing into a cell.
  if (Event->type() == QEvent::ActivationChange && !isActiveWindow()) {
    Timer_Writing->stop();
    if (CellEditing)
      Grid_LayersText->setCurrentIndex(Grid_LayersText->currentIndex());
  }
}

// ---- the frame

int32_t TFormLayers::RolledUpHeight() const { return TPaletteFrame::RolledUpHeight() + Panel_ResizeForm->height(); }

// NaturalHeight must be read before the base class rolls the form up and changes its height.
void TFormLayers::RollUp() {
  // The height the user gave it, not one a full column of palettes cut it to.
  FullHeight = NaturalHeight();
  TPaletteFrame::RollUp();
}

void TFormLayers::GripMouseDown(QPoint ScreenPos) {
  // The position and height at the press are kept, and each movement is measured from them, so
  // rounding or a stop at the lower limit does not add up over the drag.
  ResizingGrip = true;
  GripStartY = ScreenPos.y();
  GripStartHeight = height();
}

void TFormLayers::GripMouseMove(QPoint ScreenPos) {
  if (!ResizingGrip) return;
  // The form cannot get lower than 11.5 title bars: a bar of 20 pixels gives 230. With a start
  // height of 420, a press at y = 700 and the mouse now at 730, the new height is 450.
  const int32_t least = int32_t(std::nearbyint(Panel_Top->height() * 11.5));
  SetClientHeight(std::max(GripStartHeight + ScreenPos.y() - GripStartY, least));
}

void TFormLayers::GripMouseUp() { ResizingGrip = false; }

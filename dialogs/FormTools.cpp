/*
 * Builds and runs the tool palette: the brush settings, one page of controls for the current tool,
 * and a menu of painting options. The constructor creates the pages inside a hidden store;
 * ShowToolPanel moves the page that belongs to G_CurrentToolId into the visible container and
 * sends the former one back. Brush controls write straight into G_Brush, whose change notification
 * leads to ShowBrushSettings, which sets the sliders with their handlers taken off. Menu choices
 * change PaintOptions or the brush, and ShowPaintOptions then sets checks and texts from those
 * values. Clicks on plain labels arrive through eventFilter, and the host is reached through
 * callbacks that may be unset.
 */
#include "dialogs/FormTools.h"

#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtGui/QActionGroup>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "KG_Comps/CheckCombo.h"
#include "KG_Comps/ScreenAdjust.h"
#include "KG_Comps/Slider.h"
#include "dialogs/FormSizePreview.h"
#include "dialogs/InputQueries.h"
#include "dialogs/FormQuickBrowse.h"
#include "document/KavroBrush.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "base/FileFormats.h"
#include "base/Globals.h"
#include "platform/skin/SkinData.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Canvas.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/StringList.h"

namespace {

// The label belongs to its parent, which deletes it; the object name lets it be found by name
// among the parent's children.
QLabel* NamedLabel(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QLatin1String(name));
  return l;
}

// The starting state is set before the caller can connect anything, so it does not run a click
// handler.
QCheckBox* NamedCheck(QWidget* parent, const char* name, const QString& text, bool checked) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(QLatin1String(name));
  c->setChecked(checked);
  return c;
}

// A caption above its slider, as the pages show them.
void AddSliderRow(QGridLayout* grid, int row, const QString& caption, TLSlider* slider) {
  // The caption takes the slider's own parent, so both move with the same page. The pair fills two
  // grid rows: a slider added at row 0 uses rows 0 and 1, and the next free row is 2.
  auto* l = new QLabel(caption, slider->parentWidget());
  l->setAlignment(Qt::AlignCenter);
  grid->addWidget(l, row, 0, 1, 2);
  grid->addWidget(slider, row + 1, 0, 1, 2);
}

}  // namespace

// Builds the whole palette once, in an order that matters: the containers first, then the pages,
// then the size adjustment, and last the Show methods, which read nearly every control made before
// them.
TFormTools::TFormTools(QWidget* Parent) : TPaletteFrame(QStringLiteral("Tools"), Parent) {
  setObjectName(QStringLiteral("FormTools"));
  auto* row = new QHBoxLayout;
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(2);
  ContentLayout()->addLayout(row, 1);
  // The size slider down the left side; the brush settings above the tool's page beside it, so
  // that the palette is no wider than the wider of the two.
  auto* beside = new QVBoxLayout;
  beside->setSpacing(2);

  // ---- brush panel
  Panel_Brush = new QWidget(this);
  Panel_Brush->setObjectName(QStringLiteral("Panel_Brush"));
  auto* bl = new QHBoxLayout(Panel_Brush);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(2);
  Panel_BrushSize = new QWidget(this);
  Panel_BrushSize->setObjectName(QStringLiteral("Panel_BrushSize"));
  // The column holds, from top to bottom, the caption, the plus button, the slider and the minus
  // button. Only the slider has a stretch factor, so it takes up the spare height.
  auto* sl = new QVBoxLayout(Panel_BrushSize);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->setSpacing(1);
  sl->addWidget(NamedLabel(Panel_BrushSize, "Label_BrushSize", QStringLiteral("Size")), 0, Qt::AlignHCenter);
  Panel_ButtonMoreRadius = new QToolButton(Panel_BrushSize);
  Panel_ButtonMoreRadius->setObjectName(QStringLiteral("Panel_ButtonMoreRadius"));
  Panel_ButtonMoreRadius->setText(QStringLiteral("+"));
  Panel_ButtonMoreRadius->setToolTip(QStringLiteral("Click to increase size"));
  Slider_BrushSize = NewSlider(Panel_BrushSize, "Slider_BrushSize", 1, 500, 25, 5);
  Slider_BrushSize->SetOrientation(orVert);
  // A slider from NewSlider has a fixed height of 18. For this upright one the width is fixed
  // instead, and both height limits are set again below, since the fixed height would otherwise
  // hold it at one row.
  Slider_BrushSize->setFixedWidth(22);
  // The whole height beside the brush settings and the page.
  Slider_BrushSize->setMinimumHeight(100);
  // (A slider is made one row high: this one grows with the column of the brush.)
  Slider_BrushSize->setMaximumHeight(QWIDGETSIZE_MAX);
  Slider_BrushSize->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  Panel_ButtonLessRadius = new QToolButton(Panel_BrushSize);
  Panel_ButtonLessRadius->setObjectName(QStringLiteral("Panel_ButtonLessRadius"));
  Panel_ButtonLessRadius->setText(QStringLiteral("-"));
  Panel_ButtonLessRadius->setToolTip(QStringLiteral("Click to decrease size"));
  for (QToolButton* b : {Panel_ButtonMoreRadius, Panel_ButtonLessRadius}) b->setFixedSize(18, 14);
  sl->addWidget(Panel_ButtonMoreRadius, 0, Qt::AlignHCenter);
  sl->addWidget(Slider_BrushSize, 1, Qt::AlignHCenter);
  sl->addWidget(Panel_ButtonLessRadius, 0, Qt::AlignHCenter);
  row->addWidget(Panel_BrushSize);

  auto* settings = new QWidget(Panel_Brush);
  auto* gl = new QGridLayout(settings);
  gl->setContentsMargins(0, 0, 0, 0);
  gl->setVerticalSpacing(0);
  Image_brush = NamedLabel(settings, "Image_brush", QString());
  Image_brush->setFixedSize(40, 40);
  Image_brush->setAlignment(Qt::AlignCenter);
  Image_brush->setFrameShape(QFrame::Box);
  // A QLabel has no clicked signal, so the filter on the palette catches the mouse release and
  // opens the brush picker.
  Image_brush->installEventFilter(this);
  UpDown_browseBrushes = new QSpinBox(settings);
  UpDown_browseBrushes->setObjectName(QStringLiteral("UpDown_browseBrushes"));
  UpDown_browseBrushes->setRange(-1, -1);
  // Qt shows this text in place of the number while the box is at its minimum. That minimum is -1,
  // the index that stands for the generated brush, so the lower end of the range must stay -1.
  UpDown_browseBrushes->setSpecialValueText(QStringLiteral("Generated"));
  connect(UpDown_browseBrushes, &QSpinBox::valueChanged, this, [this](int index) {
    if (OnBrushBrowse) OnBrushBrowse(index);
  });
  Image_MenuPainting = NamedLabel(settings, "Image_MenuPainting", QStringLiteral("\u2630"));
  Image_MenuPainting->setToolTip(QStringLiteral("Click here for Painting Options"));
  Image_MenuPainting->installEventFilter(this);
  SpeedButton_pattern = new QToolButton(settings);
  SpeedButton_pattern->setObjectName(QStringLiteral("SpeedButton_pattern"));
  SpeedButton_pattern->setText(QStringLiteral("P"));
  SpeedButton_pattern->setCheckable(true);
  SpeedButton_pattern->setToolTip(QStringLiteral("Right-click to select a Pattern"));
  SpeedButton_pattern->installEventFilter(this);
  // The clicked signal comes from the user only. ShowBrushSettings and TakePickedPattern use
  // setChecked, which does not emit it, so they do not write back into the brush through here.
  connect(SpeedButton_pattern, &QToolButton::clicked, this, [](bool on) {
    if (G_Brush) G_Brush->UsePattern = on;
  });
  gl->addWidget(Image_brush, 0, 0, 2, 1);
  gl->addWidget(UpDown_browseBrushes, 0, 1, 1, 2);
  gl->addWidget(Image_MenuPainting, 1, 1);
  gl->addWidget(SpeedButton_pattern, 1, 2);
  Slider_BrushStep = NewSlider(settings, "Slider_BrushStep", 0, 100, 25);
  Slider_BrushAmount = NewSlider(settings, "Slider_BrushAmount", 0, 100, 100);
  Slider_BrushDensity = NewSlider(settings, "Slider_BrushDensity", 0, 100, 100);
  // Rows 0 and 1 hold the picture, the browse box and the two buttons. Each pass takes two rows,
  // so the captions land in rows 2, 4 and 6 and the sliders in 3, 5 and 7.
  int r = 2;
  for (auto [caption, slider] : {std::pair{"- Step +", Slider_BrushStep}, std::pair{"- Pressure +", Slider_BrushAmount},
                                 std::pair{"- Density +", Slider_BrushDensity}}) {
    auto* l = new QLabel(QLatin1String(caption), settings);
    l->setAlignment(Qt::AlignCenter);
    gl->addWidget(l, r++, 0, 1, 3);
    gl->addWidget(slider, r++, 0, 1, 3);
  }
  bl->addWidget(settings);
  beside->addWidget(Panel_Brush);
  row->addLayout(beside, 1);

  // The brush settings go straight into the brush.
  Slider_BrushSize->OnChange = [this](QObject*, int32_t& p, TSlider) {
    // This handler replaces the one NewSlider attached to keep the hint up to date, so it has to
    // set the tooltip itself. The three handlers after it do the same.
    Slider_BrushSize->setToolTip(QString::number(p));
    if (G_Brush) G_Brush->SetRadius(p);
  };
  // This handler only draws the preview; the radius reaches the brush through OnChange above.
  Slider_BrushSize->OnChanging = [this](QObject*, int32_t&, TSlider) { ShowBrushSizePreview(); };
  Slider_BrushStep->OnChange = [this](QObject*, int32_t& p, TSlider) {
    Slider_BrushStep->setToolTip(QString::number(p));
    if (G_Brush) G_Brush->SetStep(p);
  };
  Slider_BrushAmount->OnChange = [this](QObject*, int32_t& p, TSlider) {
    Slider_BrushAmount->setToolTip(QString::number(p));
    if (G_Brush) G_Brush->SetOpacity(p);
  };
  Slider_BrushDensity->OnChange = [this](QObject*, int32_t& p, TSlider) {
    Slider_BrushDensity->setToolTip(QString::number(p));
    if (G_Brush) G_Brush->SetDensity(p);
  };
  // The buttons move by 1, finer than the slider's increment of 5, and stop at the slider's own
  // limits: at size 1 the minus button computes max(1, 0) and stays at 1. The limits are read at
  // each click because ShowToolPanel changes the maximum.
  connect(Panel_ButtonLessRadius, &QToolButton::clicked, this,
          [this] { SetBrushSize(std::max(Slider_BrushSize->MinValue(), Slider_BrushSize->SliderPos() - 1), true); });
  connect(Panel_ButtonMoreRadius, &QToolButton::clicked, this,
          [this] { SetBrushSize(std::min(Slider_BrushSize->MaxValue(), Slider_BrushSize->SliderPos() + 1), true); });

  // ---- painting options menu
  // The program's tool once the document model made it; a palette of its own otherwise.
  if (!G_Tool_PaintBrush) FOwnOptions = std::make_unique<TKavro_EditingTool_PaintBrush>();
  // One of the two objects exists here, so PaintOptions is not null and the code below uses it
  // without a check. It is a plain pointer chosen once: the object behind it must live as long as
  // the palette uses it.
  PaintOptions = G_Tool_PaintBrush ? G_Tool_PaintBrush.get() : FOwnOptions.get();
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  PreciseCursor1 = PopupMenu1->addAction(QStringLiteral("Cross Cursor"));
  ContinuePainting1 = PopupMenu1->addAction(QStringLiteral("Keep Painting when no movement"));
  LargeSteps1 = PopupMenu1->addAction(QStringLiteral("Large Steps ( Disconnected Brushes )"));
  PaintStyle_main = PopupMenu1->addMenu(QStringLiteral("Paint Style"));
  // The submenu entry is hidden, yet its two actions exist and ShowPaintOptions keeps their checks
  // in line with PaintingStyle.
  PaintStyle_main->menuAction()->setVisible(false);
  paintstyle0 = PaintStyle_main->addAction(QStringLiteral("paintstyle_0"));
  paintstyle1 = PaintStyle_main->addAction(QStringLiteral("paintstyle_1"));
  // An action group is exclusive by default, so checking one style unchecks the other.
  auto* styles = new QActionGroup(PaintStyle_main);
  for (QAction* a : {paintstyle0, paintstyle1}) {
    a->setCheckable(true);
    styles->addAction(a);
  }
  // Created without text: ShowPaintOptions writes the caption together with the current value,
  // here and for the tablet pressure entry.
  MenuItem_Precision = PopupMenu1->addAction(QString());
  RotateBrushes1 = PopupMenu1->addAction(QStringLiteral("Rotate Brush strokes"));
  TabletPressureVariation1 = PopupMenu1->addAction(QString());
  for (QAction* a : {PreciseCursor1, ContinuePainting1, LargeSteps1, RotateBrushes1}) a->setCheckable(true);
  // Qt flips the check of the action before this runs. The option is flipped on its own and
  // ShowPaintOptions then sets the check from it, so the option decides what is shown. The tool is
  // selected again only after the new cursor choice is stored.
  connect(PreciseCursor1, &QAction::triggered, this, [this] {
    PaintOptions->PreciseCursors = !PaintOptions->PreciseCursors;
    ShowPaintOptions();
    if (OnToolReselect) OnToolReselect();
  });
  connect(ContinuePainting1, &QAction::triggered, this, [this] {
    PaintOptions->StopPainting = !PaintOptions->StopPainting;
    ShowPaintOptions();
  });
  // This choice is kept in the brush and not in PaintOptions. Without a brush nothing is changed,
  // and ShowPaintOptions takes back the check that Qt has just set.
  connect(LargeSteps1, &QAction::triggered, this, [this] {
    if (G_Brush) G_Brush->SetLargeSteps(!G_Brush->LargeSteps);
    ShowPaintOptions();
  });
  connect(paintstyle0, &QAction::triggered, this, [this] {
    PaintOptions->PaintingStyle = 0;
    ShowPaintOptions();
  });
  connect(paintstyle1, &QAction::triggered, this, [this] {
    PaintOptions->PaintingStyle = 1;
    ShowPaintOptions();
  });
  connect(MenuItem_Precision, &QAction::triggered, this, [this] { AskPrecision(); });
  connect(RotateBrushes1, &QAction::triggered, this, [this] {
    PaintOptions->RotateBrushes = !PaintOptions->RotateBrushes;
    ShowPaintOptions();
  });
  connect(TabletPressureVariation1, &QAction::triggered, this, [this] { AskPressureVariation(); });
  // The right button opens the menu through this signal; the left button opens the same menu
  // through eventFilter.
  Image_MenuPainting->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Image_MenuPainting, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu1->popup(Image_MenuPainting->mapToGlobal(p)); });

  // ---- the page area: the current page between two gaps; the others in the hidden store
  Panel_TabsContainer = new QWidget(this);
  Panel_TabsContainer->setObjectName(QStringLiteral("Panel_TabsContainer"));
  auto* tl = new QVBoxLayout(Panel_TabsContainer);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(0);
  // The two gaps stay in the layout at all times, and ShowToolPanel relies on their order: a page
  // inserted at index 1 falls between them.
  Panel_TopGap = new QWidget(Panel_TabsContainer);
  Panel_TopGap->setObjectName(QStringLiteral("Panel_TopGap"));
  Panel_BottomGap = new QWidget(Panel_TabsContainer);
  Panel_BottomGap->setObjectName(QStringLiteral("Panel_BottomGap"));
  tl->addWidget(Panel_TopGap);
  tl->addWidget(Panel_BottomGap);
  beside->addWidget(Panel_TabsContainer, 1);
  // NewPage uses this widget as the parent of each page, so it must exist before the first page is
  // made. Being hidden, it keeps its children off the screen.
  Panel_HiddenTabs = new QWidget(this);
  Panel_HiddenTabs->setObjectName(QStringLiteral("Panel_HiddenTabs"));
  Panel_HiddenTabs->hide();

  // Erase / restore layer.
  Panel_TabEraseLayer = NewPage("Panel_TabEraseLayer");
  {
    auto* g = new QGridLayout(Panel_TabEraseLayer);
    RadioGroup3 = new QGroupBox(Panel_TabEraseLayer);
    RadioGroup3->setObjectName(QStringLiteral("RadioGroup3"));
    auto* columns = new QHBoxLayout(RadioGroup3);
    columns->setContentsMargins(4, 2, 4, 2);
    RadioGroup3_Erase = new QRadioButton(QStringLiteral("Erase"), RadioGroup3);
    RadioGroup3_Erase->setObjectName(QStringLiteral("RadioGroup3_Erase"));
    RadioGroup3_Restore = new QRadioButton(QStringLiteral("Restore"), RadioGroup3);
    RadioGroup3_Restore->setObjectName(QStringLiteral("RadioGroup3_Restore"));
    RadioGroup3_Erase->setChecked(true);
    columns->addWidget(RadioGroup3_Erase);
    columns->addWidget(RadioGroup3_Restore);
    g->addWidget(RadioGroup3, 0, 0, 1, 2);
    rxSlider15 = NewSlider(Panel_TabEraseLayer, "rxSlider15", 0, 100, 50);
    AddSliderRow(g, 1, QStringLiteral("- Intensity +"), rxSlider15);
  }
  // Select by colour and magic wand.
  Panel_TabMagicWand = NewPage("Panel_TabMagicWand");
  {
    auto* g = new QGridLayout(Panel_TabMagicWand);
    rxSlider3 = NewSlider(Panel_TabMagicWand, "rxSlider3", 0, 100, 25);
    AddSliderRow(g, 0, QStringLiteral("- Tolerance +"), rxSlider3);
    CheckBox_TabMagicWand = NamedCheck(Panel_TabMagicWand, "CheckBox_TabMagicWand", QStringLiteral("Limit Locally"), false);
    g->addWidget(CheckBox_TabMagicWand, 2, 0, 1, 2);
    Slider_TabMagicWand_Limit = NewSlider(Panel_TabMagicWand, "Slider_TabMagicWand_Limit", 0, 100, 50);
    g->addWidget(Slider_TabMagicWand_Limit, 3, 0, 1, 2);
  }
  // Outline selections and drawing tools.
  Panel_TabGeometricDrawing = NewPage("Panel_TabGeometricDrawing");
  {
    auto* g = new QGridLayout(Panel_TabGeometricDrawing);
    CheckBox_TabDrawing_UseBrush =
        NamedCheck(Panel_TabGeometricDrawing, "CheckBox_TabDrawing_UseBrush", QStringLiteral("Use Brush"), false);
    CheckBox_TabDrawing_Filled = NamedCheck(Panel_TabGeometricDrawing, "CheckBox_TabDrawing_Filled", QStringLiteral("Filled"), true);
    // Disabled until ShowToolPanel finds a tool whose shape can be filled.
    CheckBox_TabDrawing_Filled->setEnabled(false);
    CheckBox_TabDrawing_Filled->setToolTip(QStringLiteral("Right Click for Fill Options"));
    CheckBox_TabDrawing_AAlias = NamedCheck(Panel_TabGeometricDrawing, "CheckBox_TabDrawing_AAlias", QStringLiteral("Antialias"), true);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    // The group is exclusive, so one fill is checked at a time; the loop starts with the first.
    auto* fills = new QActionGroup(PopupMenu2);
    for (int i = 1; i <= 5; ++i) {
      QAction* a = PopupMenu2->addAction(QStringLiteral("Fill %1").arg(i));
      a->setObjectName(QStringLiteral("Fill%11").arg(i));
      a->setCheckable(true);
      a->setChecked(i == 1);
      fills->addAction(a);
      FillItems.push_back(a);
      connect(a, &QAction::triggered, this, [this, a] { Fill51Click(a); });
    }
    // A disabled box gets no context menu event of its own: the page asks for it.
    Panel_TabGeometricDrawing->setContextMenuPolicy(Qt::CustomContextMenu);
    // The point comes in the page's coordinates, and so does the geometry of the box, which is a
    // direct child of the page. Requests elsewhere on the page open nothing.
    connect(Panel_TabGeometricDrawing, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
      if (CheckBox_TabDrawing_Filled->geometry().contains(p)) PopupMenu2->popup(Panel_TabGeometricDrawing->mapToGlobal(p));
    });
    // Connected to clicked, so setting the box from code does not run the handler; such code would
    // have to update the panels and the pen size itself.
    connect(CheckBox_TabDrawing_UseBrush, &QCheckBox::clicked, this, [this] { CheckBox_TabDrawing_UseBrushClick(); });
    Label_Pensize = NamedLabel(Panel_TabGeometricDrawing, "Label_Pensize", QStringLiteral("Pen Size"));
    UpDown_pensize = new TUpDownEdit(Panel_TabGeometricDrawing);
    UpDown_pensize->setObjectName(QStringLiteral("UpDown_pensize"));
    // Sizes start at 1, while the number of sides further down starts at 3, the fewest a polygon
    // can have.
    UpDown_pensize->setRange(1, 500);
    UpDown_pensize->setValue(1);
    Edit_Pensize = UpDown_pensize->Edit();
    Edit_Pensize->setObjectName(QStringLiteral("Edit_Pensize"));
    Label_Sides = NamedLabel(Panel_TabGeometricDrawing, "Label_Sides", QStringLiteral("Polygon"));
    UpDown_Sides = new TUpDownEdit(Panel_TabGeometricDrawing);
    UpDown_Sides->setObjectName(QStringLiteral("UpDown_Sides"));
    UpDown_Sides->setRange(3, 500);
    UpDown_Sides->setValue(3);
    Edit_Sides = UpDown_Sides->Edit();
    Edit_Sides->setObjectName(QStringLiteral("Edit_Sides"));
    g->addWidget(CheckBox_TabDrawing_UseBrush, 0, 0);
    g->addWidget(CheckBox_TabDrawing_Filled, 0, 1);
    g->addWidget(CheckBox_TabDrawing_AAlias, 1, 0);
    g->addWidget(Label_Pensize, 2, 0);
    g->addWidget(UpDown_pensize, 2, 1);
    g->addWidget(Label_Sides, 3, 0);
    g->addWidget(UpDown_Sides, 3, 1);
  }
  // Paint brush and select by painting: the brush panel carries the settings.
  Panel_TabPaintBrush = NewPage("Panel_TabPaintBrush");
  {
    auto* l = new QVBoxLayout(Panel_TabPaintBrush);
    auto* caption = new QLabel(QStringLiteral("[No Parameters]"), Panel_TabPaintBrush);
    caption->setAlignment(Qt::AlignCenter);
    l->addWidget(caption);
  }
  // Fill and replace colour.
  Panel_TabFillReplace = NewPage("Panel_TabFillReplace");
  {
    auto* g = new QGridLayout(Panel_TabFillReplace);
    rxSlider6 = NewSlider(Panel_TabFillReplace, "rxSlider6", 0, 100, 50);
    AddSliderRow(g, 0, QStringLiteral("- Tolerance +"), rxSlider6);
    CheckBox_TabFillReplace_Limit = NamedCheck(Panel_TabFillReplace, "CheckBox_TabFillReplace_Limit", QStringLiteral("Limit Locally"), false);
    sCheckBox4 = NamedCheck(Panel_TabFillReplace, "sCheckBox4", QStringLiteral("Antialias"), false);
    g->addWidget(CheckBox_TabFillReplace_Limit, 2, 0);
    g->addWidget(sCheckBox4, 2, 1);
    Slider_TabFillReplace_Limit = NewSlider(Panel_TabFillReplace, "Slider_TabFillReplace_Limit", 0, 100, 50);
    g->addWidget(Slider_TabFillReplace_Limit, 3, 0, 1, 2);
  }
  // History brush: range and position are kept by the main window.
  Panel_TabHistory = NewPage("Panel_TabHistory");
  {
    auto* g = new QGridLayout(Panel_TabHistory);
    // The range is empty at first, so the slider cannot move until its limits are set from
    // outside.
    Slider_TabHistory = NewSlider(Panel_TabHistory, "Slider_TabHistory", 0, 0, 0);
    AddSliderRow(g, 0, QStringLiteral("History Undo:"), Slider_TabHistory);
  }
  Panel_TabClone = NewPage("Panel_TabClone");
  {
    auto* g = new QGridLayout(Panel_TabClone);
    Slider_CloneAmount = NewSlider(Panel_TabClone, "Slider_CloneAmount", 0, 100, 100);
    AddSliderRow(g, 0, QStringLiteral("- Intensity +"), Slider_CloneAmount);
  }
  Panel_TabObjectStampTool = NewPage("Panel_TabObjectStampTool");
  {
    auto* g = new QGridLayout(Panel_TabObjectStampTool);
    g->setVerticalSpacing(0);
    Slider_ObjectStamp_Opacity = NewSlider(Panel_TabObjectStampTool, "Slider_ObjectStamp_Opacity", 0, 100, 100);
    Slider_ObjectStamp_Size = NewSlider(Panel_TabObjectStampTool, "Slider_ObjectStamp_Size", 5, 200, 100);
    Slider_ObjectStamp_Step = NewSlider(Panel_TabObjectStampTool, "Slider_ObjectStamp_Step", 0, 200, 50);
    // The left grid stacks three caption and slider pairs, each two rows high, so they start at
    // rows 0, 2 and 4.
    auto* left = new QGridLayout;
    AddSliderRow(left, 0, QStringLiteral("- Opacity +"), Slider_ObjectStamp_Opacity);
    AddSliderRow(left, 2, QStringLiteral("- Size +"), Slider_ObjectStamp_Size);
    AddSliderRow(left, 4, QStringLiteral("- Step +"), Slider_ObjectStamp_Step);
    // The stamp's sliders above its effects: side by side they would not fit the palette's width.
    g->addLayout(left, 0, 0);
    CheckBox_ObjectStamp_ColorStamp =
        NamedCheck(Panel_TabObjectStampTool, "CheckBox_ObjectStamp_ColorStamp", QStringLiteral("Color Stamp"), false);
    sCheckBox5 = NamedCheck(Panel_TabObjectStampTool, "sCheckBox5", QStringLiteral("Use All Objects in Repository"), true);
    CheckedCombo_ObjectsFX = new TCheckedComboBox(Panel_TabObjectStampTool);
    CheckedCombo_ObjectsFX->setObjectName(QStringLiteral("CheckedCombo_ObjectsFX"));
    CheckedCombo_ObjectsFX->SetItems({QStringLiteral("Hue"), QStringLiteral("Saturation"), QStringLiteral("Luminosity"),
                                      QStringLiteral("Size"), QStringLiteral("Opacity"), QStringLiteral("Angle")});
    CheckedCombo_ObjectsFX->OnChange = [this](QObject*) { CheckedCombo_ObjectsFXChange(); };
    Slider_ObjectStamp_Variation = NewSlider(Panel_TabObjectStampTool, "Slider_ObjectStamp_Variation", 1, 100, 100);
    CB_ObjectStamp_FXMode = new QComboBox(Panel_TabObjectStampTool);
    CB_ObjectStamp_FXMode->setObjectName(QStringLiteral("CB_ObjectStamp_FXMode"));
    CB_ObjectStamp_FXMode->addItems({QStringLiteral("Random Value"), QStringLiteral("Decreasing"), QStringLiteral("Increasing")});
    CB_ObjectStamp_FXMode->setCurrentIndex(0);
    auto* right = new QGridLayout;
    right->addWidget(CheckBox_ObjectStamp_ColorStamp, 0, 0, 1, 2);
    right->addWidget(sCheckBox5, 1, 0, 1, 2);
    right->addWidget(CheckedCombo_ObjectsFX, 2, 0, 1, 2);
    AddSliderRow(right, 3, QStringLiteral("- Effect Variation +"), Slider_ObjectStamp_Variation);
    right->addWidget(CB_ObjectStamp_FXMode, 5, 0, 1, 2);
    g->addLayout(right, 1, 0);
    // Runs once by hand to bring the variation slider and the mode box in line with the initial
    // checks. Both have to exist by now, as the method uses them directly.
    CheckedCombo_ObjectsFXChange();
  }
  Panel_TabDeform = NewPage("Panel_TabDeform");
  {
    auto* g = new QGridLayout(Panel_TabDeform);
    Slider_TabDeform_Intensity = NewSlider(Panel_TabDeform, "Slider_TabDeform_Intensity", 1, 20, 7);
    // The maximum of 500 holds until ShowToolPanel runs with a project open; it then becomes half
    // the longer side of the work area.
    Slider_TabDeform_Radius = NewSlider(Panel_TabDeform, "Slider_TabDeform_Radius", 1, 500, 50, 5);
    AddSliderRow(g, 0, QStringLiteral("- Intensity +"), Slider_TabDeform_Intensity);
    AddSliderRow(g, 2, QStringLiteral("- Radius +"), Slider_TabDeform_Radius);
    g->addWidget(new QLabel(QStringLiteral("Type:"), Panel_TabDeform), 4, 0);
    ComboBox3 = new QComboBox(Panel_TabDeform);
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    ComboBox3->addItems({QStringLiteral("Pinch"), QStringLiteral("Bulge"), QStringLiteral("Whirpool anticlockwise"),
                         QStringLiteral("Whirpool clockwise")});
    ComboBox3->setCurrentIndex(0);
    g->addWidget(ComboBox3, 4, 1);
  }
  // Every other tool: the work area's values.
  Panel_TabInfo = NewPage("Panel_TabInfo");
  {
    auto* g = new QGridLayout(Panel_TabInfo);
    g->setVerticalSpacing(1);
    Label_WA_Size = NamedLabel(Panel_TabInfo, "Label_WA_Size", QStringLiteral("Work Area Size"));
    Label_WA_Margins = NamedLabel(Panel_TabInfo, "Label_WA_Margins", QStringLiteral("Work Area Margins"));
    Label_Left = NamedLabel(Panel_TabInfo, "Label_Left", QStringLiteral("Left:"));
    Label_Right = NamedLabel(Panel_TabInfo, "Label_Right", QStringLiteral("Right :"));
    Label_Top = NamedLabel(Panel_TabInfo, "Label_Top", QStringLiteral("Top :"));
    Label_Bottom = NamedLabel(Panel_TabInfo, "Label_Bottom", QStringLiteral("Bottom :"));
    g->addWidget(Label_WA_Size, 0, 0, 1, 2);
    g->addWidget(Label_WA_Margins, 1, 0, 1, 2);
    g->addWidget(Label_Left, 2, 0);
    g->addWidget(Label_Right, 2, 1);
    g->addWidget(Label_Top, 3, 0);
    g->addWidget(Label_Bottom, 3, 1);
    // Two points smaller than the normal font but at least 8: 12 gives 10, and 9 gives 8. A font
    // sized in pixels reports -1 and also gives 8. The value is taken before the loop because the
    // loop changes Label_Left as well.
    const int size = std::max(8, Label_Left->font().pointSize() - 2);
    for (QLabel* l : {Label_WA_Size, Label_WA_Margins, Label_Left, Label_Right, Label_Top, Label_Bottom}) {
      QFont f = l->font();
      f.setPointSize(size);
      l->setFont(f);
      // The hand cursor marks these labels as clickable; eventFilter turns the left button release
      // into a call of Label_LeftClick.
      l->setCursor(Qt::PointingHandCursor);
      l->installEventFilter(this);
    }
    CB_Unit = new QComboBox(Panel_TabInfo);
    CB_Unit->setObjectName(QStringLiteral("CB_Unit"));
    CB_Unit->addItems({QStringLiteral("mm"), QStringLiteral("cm"), QStringLiteral("inches")});
    CB_Unit->hide();
  }

  resize(212, 250);
  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  InitTitle();
  LayOutContent();
  // Read after the resize, the screen adjustment and the layout call above, so that it records the
  // height the form area has once they are done.
  FullHeight = Panel_FormArea->height() + 1;
  FollowContentHeight();

  // The brush is global and the handler holds a pointer to this palette, so the destructor takes
  // it off again. There is one handler slot: setting it here replaces whatever was there.
  if (G_Brush) G_Brush->OnBrushParamsChanged = [this](TKavroBrush*) { ShowBrushSettings(); };
  ShowBrushSettings();
  ShowBrushPicture();
  ShowPaintOptions();
  ShowToolPanel();
}

// Takes off the brush's change handler, which would otherwise call into a deleted palette on the
// next change of the brush.
TFormTools::~TFormTools() {
  if (G_Brush && G_Brush->OnBrushParamsChanged) G_Brush->OnBrushParamsChanged = nullptr;
}

// Creates an empty page in the hidden store and lists it in FPages. The list is what ShowToolPanel
// walks to record the design heights, so a page made in another way would have no recorded height
// and count as 0.
QWidget* TFormTools::NewPage(const char* Name) {
  auto* page = new QWidget(Panel_HiddenTabs);
  page->setObjectName(QLatin1String(Name));
  FPages.push_back(page);
  return page;
}

// Makes a slider of one row's height whose tooltip follows its position. A caller that assigns its
// own OnChange replaces this behaviour and has to update the tooltip in its handler.
TLSlider* TFormTools::NewSlider(QWidget* Parent, const char* Name, int Min, int Max, int Position, int Step) {
  auto* s = new TLSlider(Parent);
  s->setObjectName(QLatin1String(Name));
  s->SetMinValue(Min);
  s->SetMaxValue(Max);
  s->SetSliderPos(Position);
  s->SetIncrement(Step);
  s->setFixedHeight(18);
  // Set by hand because the position was assigned above, before the handler below is attached.
  s->setToolTip(QString::number(Position));
  // Every slider shows its position as hint.
  if (!s->OnChange) s->OnChange = [s](QObject*, int32_t& p, TSlider) { s->setToolTip(QString::number(p)); };
  return s;
}

// Maps the tool's trait to one of the pages built in the constructor. Info, and any value without
// a case, leaves the switch and ends at the work area page, so the result is not null once the
// constructor has built the pages.
QWidget* TFormTools::PageForTool(ToolId t) const {
  switch (Tool_Traits(t).Page) {
    case ToolPage::EraseLayer: return Panel_TabEraseLayer;
    case ToolPage::MagicWand: return Panel_TabMagicWand;
    case ToolPage::GeometricDrawing: return Panel_TabGeometricDrawing;
    case ToolPage::PaintBrush: return Panel_TabPaintBrush;
    case ToolPage::FillReplace: return Panel_TabFillReplace;
    case ToolPage::History: return Panel_TabHistory;
    case ToolPage::Clone: return Panel_TabClone;
    case ToolPage::ObjectStamp: return Panel_TabObjectStampTool;
    case ToolPage::Deform: return Panel_TabDeform;
    case ToolPage::Info: break;
  }
  return Panel_TabInfo;
}

// Brings the palette in line with the current tool: which panels show, which controls are enabled,
// the slider limits, and the page in the container. It can be called again for the same tool; the
// page then stays where it is and only the states and gaps are worked out anew.
void TFormTools::ShowToolPanel() {
  const ToolId t = G_CurrentToolId;
  const TToolTraits& traits = Tool_Traits(t);
  const bool outline = traits.Shape != ToolShape::None;
  // A tool with a brush circle shows the brush panel regardless of the check box. An outline tool
  // shows it only while "Use Brush" is checked, the same rule that
  // CheckBox_TabDrawing_UseBrushClick applies at once on a click.
  const bool brush = traits.Circle == ToolCircle::BrushSize || (outline && CheckBox_TabDrawing_UseBrush->isChecked());
  Panel_Brush->setVisible(brush);
  Panel_BrushSize->setVisible(brush);
  CheckBox_TabDrawing_Filled->setEnabled(ToolShape_Fillable(traits.Shape));
  const bool sides = traits.Shape == ToolShape::RegularPolygon;
  // The casts give the list a single element type, as the label and the number field are of
  // different classes.
  for (QWidget* w : {static_cast<QWidget*>(Label_Sides), static_cast<QWidget*>(UpDown_Sides)}) {
    w->setVisible(sides);
    w->setEnabled(sides);
  }
  // From the first call on, this limit replaces the 500 given in the constructor.
  Slider_BrushSize->SetMaxValue(240);
  Slider_BrushSize->SetIncrement(5);
  if (Project_IsOpen() && G_CurrentProject) {
    const int32_t w = G_WorkArea.WorkArea_Right - G_WorkArea.WorkArea_Left;
    const int32_t h = G_WorkArea.WorkArea_Bottom - G_WorkArea.WorkArea_Top;
    // A work area of 640 by 480 gives a largest radius of 320. For a tiny or empty one the half
    // would fall to 0, so the slider's minimum is used instead and the range stays valid.
    Slider_TabDeform_Radius->SetMaxValue(std::max(Slider_TabDeform_Radius->MinValue(), std::max(w, h) / 2));
  }
  Slider_TabDeform_Radius->setToolTip(QString::number(Slider_TabDeform_Radius->SliderPos()));
  // First call: each page keeps its designed height.
  if (!FHeightsTaken) {
    // The heights are taken once, with all pages built, and stored as a property on each page. The
    // gap calculation below reads that stored value and not the height the page has been stretched
    // to.
    for (QWidget* page : FPages) page->setProperty("DesignHeight", page->sizeHint().height());
    FHeightsTaken = true;
  }
  Panel_HiddenTabs->hide();
  QWidget* page = PageForTool(t);
  // The cast relies on the constructor having given the container a QVBoxLayout; another kind of
  // layout there would make it invalid.
  auto* layout = static_cast<QVBoxLayout*>(Panel_TabsContainer->layout());
  // The old page leaves the layout before it changes parent, which leaves just the two gaps, at 0
  // and 1. It goes back to the store and not to deletion, so its settings are still there when the
  // tool returns.
  if (FCurrent && FCurrent != page) {
    layout->removeWidget(FCurrent);
    FCurrent->hide();
    FCurrent->setParent(Panel_HiddenTabs);
  }
  // Skipped when the page is already in place, since inserting it again would disturb the layout.
  // The stretch of 1 gives the page the spare height.
  if (FCurrent != page) {
    page->setParent(Panel_TabsContainer);
    layout->insertWidget(1, page, 1);
  }
  FCurrent = page;
  // Needed after each move, because Qt hides a widget when its parent changes.
  page->show();
  // The page sits in the middle of the container.
  const int gap = std::max(0, (Panel_TabsContainer->height() - page->property("DesignHeight").toInt()) / 2);
  // Each gap is half the spare height, capped at 8: a container of 160 with a page of 150 gives 5,
  // one of 200 gives 25 and so 8. A page taller than the container gives 0.
  Panel_TopGap->setFixedHeight(std::min(gap, 8));
  Panel_BottomGap->setFixedHeight(std::min(gap, 8));
  if (SkinData && SkinData->Active()) SkinData->ApplyPalette(this);
  // As tall as this tool's controls need; the column fits it in among the others.
  FitHeightToContent();
}

// Sets the menu's checks and captions from the stored options. Handlers call it after each change.
// It cannot start them again, because setChecked emits toggled and they listen to triggered.
void TFormTools::ShowPaintOptions() {
  const TKavro_EditingTool_PaintBrush& o = *PaintOptions;
  LargeSteps1->setChecked(G_Brush && G_Brush->LargeSteps);
  // The entry says "keep painting" while the field says "stop", so the check is the opposite of
  // the field.
  ContinuePainting1->setChecked(!o.StopPainting);
  (o.PaintingStyle != 0 ? paintstyle1 : paintstyle0)->setChecked(true);
  PreciseCursor1->setChecked(o.PreciseCursors);
  RotateBrushes1->setChecked(o.RotateBrushes);
  TabletPressureVariation1->setText(QStringLiteral("Variation of Tablet Pressure (%1)").arg(o.TabletPressureVar));
  MenuItem_Precision->setText(QStringLiteral("Precision (%1) ").arg(o.PaintingPrecision));
}

// Copies the brush's values into the controls, both at the start and whenever the brush reports a
// change. Without a brush the controls keep what they show.
void TFormTools::ShowBrushSettings() {
  if (!G_Brush) return;
  for (auto [slider, value] : {std::pair{Slider_BrushSize, G_Brush->Radius}, std::pair{Slider_BrushStep, G_Brush->StepPercent},
                               std::pair{Slider_BrushAmount, G_Brush->Opacity}, std::pair{Slider_BrushDensity, G_Brush->Density}}) {
    // The handler is taken off while the position is set, then put back. Left in place, it could
    // send the value back into the brush, which would report a change and lead here again.
    auto change = std::move(slider->OnChange);
    slider->SetSliderPos(value);
    // The hint uses the position read back from the slider, so it agrees with what the slider
    // shows.
    slider->setToolTip(QString::number(slider->SliderPos()));
    slider->OnChange = std::move(change);
  }
  LargeSteps1->setChecked(G_Brush->LargeSteps);
  SpeedButton_pattern->setChecked(G_Brush->UsePattern);
}

// Shows the chosen brush file as a thumbnail, or else the picture supplied by the BrushPicture
// callback. An index of -1, an index past the end and an empty list all lead to the callback.
void TFormTools::ShowBrushPicture() {
  std::unique_ptr<TBitmap> picture;
  const int32_t index = G_Brush ? G_Brush->BrushIndex : -1;
  const int32_t count = G_Brush && G_Brush->BrushFiles ? G_Brush->BrushFiles->Count() : 0;
  if (G_Brush && count > 0 && index >= 0 && index < count) {
    const QString file = G_Brush->BrushFiles->Strings(index);
    if (QFileInfo(file).isFile()) {
      QImage image(file);
      if (!image.isNull()) {
        Image_brush->setPixmap(QPixmap::fromImage(image).scaled(Image_brush->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return;
      }
    }
    // A listed file that is missing or cannot be read leaves the view empty; it does not fall back
    // to the generated brush's picture.
    Image_brush->clear();
    return;
  }
  picture = BrushPicture ? BrushPicture() : nullptr;
  if (!picture || picture->Empty()) {
    Image_brush->clear();
    return;
  }
  // The copy has pixels of its own, so the image does not depend on the bitmap, which is freed
  // when this method returns.
  const QImage image = picture->WrapQImage().copy();
  Image_brush->setPixmap(QPixmap::fromImage(image).scaled(Image_brush->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Sets the size from code, for example from the plus and minus buttons. The radius and the hint
// are taken from the slider's position after the change, so brush and slider hold the same number.
void TFormTools::SetBrushSize(int32_t Size, bool Preview) {
  Slider_BrushSize->SetSliderPos(Size);
  Slider_BrushSize->setToolTip(QString::number(Slider_BrushSize->SliderPos()));
  if (G_Brush) G_Brush->SetRadius(Slider_BrushSize->SliderPos());
  if (Preview) ShowBrushSizePreview();
}

// Draws a circle as large as the brush appears at the current zoom and shows it beside the size
// slider. The preview window is created on first use and kept in a global for later calls.
void TFormTools::ShowBrushSizePreview() {
  if (!FormSizePreview_Brush) FormSizePreview_Brush = new TFormSizePreview_Brush(nullptr);
  const double zoom = View_Zoom > 0 ? View_Zoom : 1.0;
  const int32_t size = Slider_BrushSize->SliderPos();
  // The side is the diameter on the screen, at least 4: size 25 at zoom 1 gives 50, while at zoom
  // 0.05 the rounded value of about 2.5 is raised to 4. The minimum keeps the bitmap from having
  // no area.
  const int32_t side = std::max<int32_t>(4, int32_t(Round(2.0 * size * zoom)));
  TBitmap picture(side, side, pf24bit);
  TCanvas& c = picture.Canvas();
  // The background has to be filled before the brush style becomes clear. The clear style then
  // leaves the inside of the circle untouched, so that only its outline is drawn.
  c.Brush.Color = clWhite;
  c.FillRect({0, 0, side, side});
  c.Brush.Style = bsClear;
  c.Ellipse(1, 1, side - 3, side - 3);
  // The number is written only when the circle has a radius above 15 on the screen: size 25 shows
  // it at zoom 1 but not at zoom 0.5, where the radius is about 12.
  if (Round(size * zoom) > 15) {
    c.Font.Name = font().family();
    c.TextOut(side / 2 - 6, side / 2 - 6, QString::number(size));
  }
  const QPoint corner = Panel_BrushSize->mapToGlobal(QPoint(0, Panel_BrushSize->height() - 1));
  const QScreen* screen = QGuiApplication::primaryScreen();
  // A fifth of the screen's width, so 384 on a screen 1920 wide; 200 when no screen is known.
  const int32_t popup = screen ? screen->geometry().width() / 5 : 200;
  FormSizePreview_Brush->ShowPicture(picture, corner.x(), corner.y(), popup, 1, true, 500);
}

// Asks for the value behind one of the work area labels and stores it. Size and margins have
// dialogs of their own; the four edges share the query built below. Once one of these was asked,
// the view is refreshed even if the user cancelled.
void TFormTools::AskWorkAreaValue(QLabel* Label) {
  const auto refresh = [this] {
    if (OnViewRefresh) OnViewRefresh();
  };
  if (Label == Label_WA_Size) {
    WorkArea_AskSize([](QObject*) {});
    refresh();
    return;
  }
  if (Label == Label_WA_Margins) {
    WorkArea_AskMargins([](QObject*) {});
    refresh();
    return;
  }
  // The edges need the canvas size for their limits, so without a project the method leaves here
  // with no query and no refresh.
  if (!G_CurrentProject) return;
  TWorkArea& a = G_WorkArea;
  const bool horz = Label == Label_Left || Label == Label_Right;
  TInputQueryOptions q;
  q.MinValue = 0;
  // The user enters pixel positions counted from 0, so a canvas 800 wide allows 0 to 799.
  q.MaxValue = (horz ? G_CurrentProject->CanvasWidth : G_CurrentProject->CanvasHeight) - 1;
  q.Increment = 1;
  if (Label == Label_Left) {
    q.Caption = QStringLiteral("Left:");
    q.Value = a.WorkArea_Left;
  } else if (Label == Label_Right) {
    q.Caption = QStringLiteral("Right:");
    // Right and bottom are stored as one past the last pixel but shown as the last pixel itself: a
    // stored 800 appears as 799, and an entered 799 is stored as 800. The bottom edge follows the
    // same rule, and both directions must change together.
    q.Value = a.WorkArea_Right - 1;
  } else if (Label == Label_Top) {
    q.Caption = QStringLiteral("Top:");
    q.Value = a.WorkArea_Top;
  } else {
    q.Caption = QStringLiteral("Bottom:");
    q.Value = a.WorkArea_Bottom - 1;
  }
  const QPoint at = mapToGlobal(QPoint(0, 0));
  if (InputQuery_Value(q, TPoint{at.x(), at.y()}, 0)) {
    const int32_t v = int32_t(Round(q.Value));
    // The query works with a value that is rounded first; the label then decides which edge
    // receives it, with 1 added back for right and bottom.
    if (Label == Label_Left)
      a.WorkArea_Left = v;
    else if (Label == Label_Right)
      a.WorkArea_Right = v + 1;
    else if (Label == Label_Top)
      a.WorkArea_Top = v;
    else
      a.WorkArea_Bottom = v + 1;
  }
  refresh();
}

// A sender that is not a label, or is null, is ignored.
void TFormTools::Label_LeftClick(QObject* Sender) {
  if (auto* label = qobject_cast<QLabel*>(Sender)) AskWorkAreaValue(label);
}

// Asks for a value from 100 to 1000 in steps of 10. It is stored only when the query is confirmed,
// and ShowPaintOptions then writes it into the menu's caption.
void TFormTools::AskPressureVariation() {
  TInputQueryOptions q;
  q.MinValue = 100;
  q.MaxValue = 1000;
  q.Increment = 10;
  q.Value = PaintOptions->TabletPressureVar;
  q.Caption = QStringLiteral("Variation with Pressure");
  const QPoint at = mapToGlobal(QPoint(0, 0));
  if (InputQuery_Value(q, TPoint{at.x(), at.y()}, 0)) {
    PaintOptions->TabletPressureVar = int32_t(Round(q.Value));
    ShowPaintOptions();
  }
}

// Works like AskPressureVariation with a range of 0 to 100, but passes UnsetMarker for both
// coordinates instead of the palette's corner.
void TFormTools::AskPrecision() {
  TInputQueryOptions q;
  q.MinValue = 0;
  q.MaxValue = 100;
  q.Increment = 1;
  q.Value = PaintOptions->PaintingPrecision;
  q.Caption = QStringLiteral("Precision");
  if (InputQuery_Value(q, TPoint{UnsetMarker, UnsetMarker}, 1)) {
    PaintOptions->PaintingPrecision = int32_t(Round(q.Value));
    ShowPaintOptions();
  }
}

// Steps through the brush list, where -1, the generated brush, comes before the first file. With 3
// files, up from -1 gives 0 and up from 2 does nothing; down from 0 gives -1 and down from -1 does
// nothing.
void TFormTools::UpDown_browseBrushesClick(bool Up) {
  if (!G_Brush) return;
  const int32_t count = G_Brush->BrushFiles ? G_Brush->BrushFiles->Count() : 0;
  int32_t index = G_Brush->BrushIndex;
  if (Up && index + 1 < count)
    ++index;
  else if (!Up && index >= 0)
    --index;
  else
    return;
  G_Brush->SetBrushIndex(index);
  // The brush has its index already. Blocking the signal keeps setValue from calling OnBrushBrowse
  // as if the user had changed the box.
  const QSignalBlocker quiet(UpDown_browseBrushes);
  UpDown_browseBrushes->setValue(index);
  ShowBrushPicture();
}

// Opens the picker at the brush view. The first callback takes over the picked brush, the second
// loads the brush list again from the last folder. Both check for the brush when they run, as it
// may be gone by then.
void TFormTools::Image_brushClick() {
  if (!G_Brush) return;
  const QPoint at = Image_brush->mapToGlobal(QPoint(0, 0));
  Editor_ShowQuickBrowse(SkinData, TPoint{at.x(), at.y()}, 2, false, 0, [this](QObject*) { TakePickedBrush(); },
                         [](QObject*) {
                           if (G_Brush) G_Brush->LoadBrushList(G_LastFolder_Brushes, true);
                         },
                         nullptr, 30, G_LastFolder_Brushes);
}

// Takes the picker's choice into the brush. With no picker, no file, or the default brush panel
// visible, the generated brush is selected; otherwise the file is looked up in the brush list and
// its index is used.
void TFormTools::TakePickedBrush() {
  if (!G_Brush) return;
  TFormQuickBrowse* picker = G_FormQuickBrowse;
  // The path is kept in a local string, because the picker is closed at the end.
  const QString file = picker ? picker->CurrentFile() : QString();
  if (!picker || file.isEmpty() || picker->Panel_DefaultBrush->isVisible()) {
    // The generated brush, with the hardness the picker's page set.
    G_Brush->SetBrushIndex(-1);
  } else {
    const QString folder = QFileInfo(file).absolutePath() + QLatin1Char('/');
    // QFileInfo compares the files meant and not the plain text, so different spellings of one
    // path count as equal. In a new folder the list is loaded first, since an index has meaning
    // only for the list in use.
    if (QFileInfo(folder) != QFileInfo(G_LastFolder_Brushes)) {
      G_LastFolder_Brushes = folder;
      G_Brush->LoadBrushList(G_LastFolder_Brushes, true);
    }
    if (G_Brush->BrushFiles)
      for (int32_t i = 0; i < G_Brush->BrushFiles->Count(); ++i)
        if (QFileInfo(G_Brush->BrushFiles->Strings(i)) == QFileInfo(file)) G_Brush->SetBrushIndex(i);
  }
  // The box follows the brush's index without reporting it through OnBrushBrowse, as in
  // UpDown_browseBrushesClick.
  const QSignalBlocker quiet(UpDown_browseBrushes);
  UpDown_browseBrushes->setValue(G_Brush->BrushIndex);
  ShowBrushPicture();
  if (picker) picker->close();
}

// Only the right button opens the pattern picker, just below the button and in the folder of the
// current pattern file. The left button switches the pattern on or off through the clicked
// handler.
void TFormTools::SpeedButton_patternMouseUp(Qt::MouseButton Button) {
  if (Button != Qt::RightButton) return;
  const QPoint at = SpeedButton_pattern->mapToGlobal(QPoint(0, SpeedButton_pattern->height()));
  const QString folder = QFileInfo(G_InitialPatternFile).absolutePath();
  Editor_ShowQuickBrowse(SkinData, TPoint{at.x(), at.y()}, 3, false, 0, [this](QObject*) { TakePickedPattern(); }, nullptr,
                         nullptr, 40, folder);
}

// Takes the picked file as the pattern and switches the pattern on. If no file was picked, the
// former path stays, but the pattern is switched on all the same.
void TFormTools::TakePickedPattern() {
  if (TFormQuickBrowse* picker = G_FormQuickBrowse) {
    const QString file = picker->CurrentFile();
    if (!file.isEmpty()) G_InitialPatternFile = file;
    picker->close();
  }
  // The brush is set directly because setChecked on the next line does not emit clicked, so the
  // button's handler would not do it.
  if (G_Brush) G_Brush->UsePattern = true;
  SpeedButton_pattern->setChecked(true);
}

// Variation and mode apply to the checked effects, so both controls are disabled while no effect
// is checked.
void TFormTools::CheckedCombo_ObjectsFXChange() {
  const bool any = CheckedCombo_ObjectsFX->CheckedCount() > 0;
  Slider_ObjectStamp_Variation->setEnabled(any);
  CB_ObjectStamp_FXMode->setEnabled(any);
}

// The brush takes the place of the pen: its panels appear and the pen size is disabled, and the
// reverse when the box is cleared. The tool and its page stay as they are, so ShowToolPanel is not
// needed.
void TFormTools::CheckBox_TabDrawing_UseBrushClick() {
  const bool on = CheckBox_TabDrawing_UseBrush->isChecked();
  Panel_Brush->setVisible(on);
  Panel_BrushSize->setVisible(on);
  for (QWidget* w : {static_cast<QWidget*>(Label_Pensize), static_cast<QWidget*>(UpDown_pensize)}) w->setEnabled(!on);
}

// Shared by the five fill entries; the exclusive group removes the check from the previous one.
void TFormTools::Fill51Click(QAction* Item) { Item->setChecked(true); }

void TFormTools::showEvent(QShowEvent* Event) {
  TPaletteFrame::showEvent(Event);
  // Each time the palette is shown the brush view shows the brush's current mask.
  std::unique_ptr<TBitmap> mask = BrushPicture ? BrushPicture() : nullptr;
  // If there is no mask or it is empty, the view keeps the picture it had instead of being
  // cleared.
  if (mask && !mask->Empty())
    Image_brush->setPixmap(QPixmap::fromImage(mask->WrapQImage().copy())
                               .scaled(Image_brush->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Handles mouse releases on the watched labels and the pattern button. Returning true ends the
// event here; anything not handled goes on to the base class, which has to see the events it may
// filter itself.
bool TFormTools::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::MouseButtonRelease) {
    const auto* m = static_cast<QMouseEvent*>(Event);
    if (Watched == Image_MenuPainting && m->button() == Qt::LeftButton) {
      PopupMenu1->popup(m->globalPosition().toPoint());
      return true;
    }
    if (Watched == Image_brush && m->button() == Qt::LeftButton) {
      Image_brushClick();
      return true;
    }
    // No return here: the button must still receive its release, or a left click would neither
    // toggle it nor leave the pressed state.
    if (Watched == SpeedButton_pattern) SpeedButton_patternMouseUp(m->button());
    if (m->button() == Qt::LeftButton)
      for (QLabel* l : {Label_WA_Size, Label_WA_Margins, Label_Left, Label_Right, Label_Top, Label_Bottom})
        if (Watched == l) {
          // The label is passed on as the sender, and AskWorkAreaValue uses it to tell which value
          // is wanted. The call comes back only after the query has ended.
          Label_LeftClick(l);
          return true;
        }
  }
  return TPaletteFrame::eventFilter(Watched, Event);
}

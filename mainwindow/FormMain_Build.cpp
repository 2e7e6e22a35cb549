// The window's controls by name: menus from the menu table, tool bars, the canvas area, the
// side panel, the status line and the timers.
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <vector>

#include "KG_Comps/CheckCombo.h"
#include "KG_Comps/PaletteGrid.h"
#include "KG_Comps/ScreenAdjust.h"
#include "KG_Comps/Slider.h"
#include "base/Filecopy.h"
#include "document/Kavro_Editor_Tool_Ids.h"
#include "mainwindow/CanvasImage.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/FormMain_MenuTable.h"
#include "mainwindow/KavroIcons.h"
#include "mainwindow/RowsLayout.h"

namespace {

// A plain widget known by its object name. The parent may be null for a page that a tab widget
// adopts later through addTab.
QWidget* Panel(QWidget* parent, const char* name) {
  auto* w = new QWidget(parent);
  w->setObjectName(QLatin1String(name));
  return w;
}

// A sunken vertical line to set between groups of the picture bar.
QFrame* Separator(QWidget* parent, const char* name) {
  auto* f = new QFrame(parent);
  f->setObjectName(QLatin1String(name));
  f->setFrameShape(QFrame::VLine);
  f->setFrameShadow(QFrame::Sunken);
  return f;
}

QToolBar* Bar(QWidget* parent, const char* name, const QString& title) {
  auto* t = new QToolBar(title, parent);
  t->setObjectName(QLatin1String(name));
  t->setIconSize(QSize(20, 20));
  t->setMovable(false);
  // A bar inside a panel keeps exactly the size of its buttons, so the panel's layout neither
  // stretches nor squeezes it. A bar made directly for the main window keeps the default policy,
  // since the window's tool bar areas arrange it.
  if (parent && parent->inherits("QWidget") && !parent->inherits("QMainWindow"))
    t->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return t;
}

// A small boxed square filled with one colour. The colour is the Window role of its palette, which
// gets painted only because the background fill is on; to show another colour, change that role.
QFrame* ColorShape(QWidget* parent, const char* name, QColor c, int size) {
  auto* f = new QFrame(parent);
  f->setObjectName(QLatin1String(name));
  f->setFrameShape(QFrame::Box);
  f->setFixedSize(size, size);
  f->setAutoFillBackground(true);
  QPalette p = f->palette();
  p.setColor(QPalette::Window, c);
  f->setPalette(p);
  return f;
}

}  // namespace

// The order matters. The tool bars look up commands that BuildMenus has filed, the side panel is
// inserted into a layout that BuildCentral creates, and the view setup and the command connections
// come last, when the controls and timers exist.
void TFormMain_Kavro::BuildControls() {
  setObjectName(QStringLiteral("FormMain_Kavro"));
  BuildMenus();
  BuildToolBars();
  BuildCentral();
  BuildSidePanel();
  BuildStatusBar();
  BuildTimers();
  BuildView();
  ConnectProjectCommands();
  ConnectSaveCommands();
}

// Turns the text table into menus in one pass. Each line is name|caption, optionally followed by a
// shortcut and a #number, and its indent of two spaces per level says which menu it belongs to.
// Every item made here is filed in FCommands under its name, which is how the tool bars find it
// afterwards.
void TFormMain_Kavro::BuildMenus() {
  const QStringList lines = QString::fromUtf8(MainMenuTable).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  std::vector<QMenu*> stack;  // the open menu of each level
  for (int at = 0; at < lines.size(); ++at) {
    const QString& raw = lines[at];
    // The position of the trimmed text within the raw line is the number of leading blanks: four
    // blanks give indent 4 and depth 2, an item inside a submenu of a top menu.
    const int indent = int(raw.indexOf(raw.trimmed()));
    const int depth = indent / 2;
    const QString line = raw.trimmed();
    // Cutting the stack to the line's depth closes the menus that ended above it, so the last
    // entry left is the parent. At depth 2 the entries 0 and 1 remain and entry 1 takes the item.
    // A line may be at most one level deeper than the submenu above it, because resize would fill
    // a skipped level with a null menu.
    stack.resize(size_t(depth));
    QMenu* parentMenu = depth == 0 ? nullptr : stack.back();
    if (line == QLatin1String("-")) {
      // A separator at depth 0 has no menu to go into and is passed over.
      if (parentMenu) parentMenu->addSeparator();
      continue;
    }
    const QStringList f = line.split(QLatin1Char('|'));
    const QString name = f.value(0), caption = f.value(1);
    QString shortcut;
    QVariant code;
    // The fields after the caption are told apart by their first character, not by their place:
    // "#12" becomes the code 12, anything else is the shortcut. If a kind occurs twice, the last
    // one counts.
    for (int i = 2; i < f.size(); ++i) {
      if (f[i].startsWith(QLatin1Char('#')))
        code = f[i].mid(1).toInt();
      else
        shortcut = f[i];
    }
    // An item is a submenu when the next line is indented deeper.
    const QString next = at + 1 < lines.size() ? lines[at + 1] : QString();
    // The last line of the table has no next line and is therefore a plain item. With an indent of
    // 2 here and 4 on the next line this is a submenu; with 2 or 0 on the next line it is not.
    const bool submenu = !next.isEmpty() && int(next.indexOf(next.trimmed())) > indent;
    if (submenu) {
      auto* menu = new QMenu(caption, this);
      menu->setObjectName(name);
      // addMenu returns the action that stands for the submenu in its parent. That action gets the
      // same name as the menu, so FMenus gives the menu itself and FCommands the entry that opens
      // it.
      QAction* item = parentMenu ? parentMenu->addMenu(menu) : menuBar()->addMenu(menu);
      item->setObjectName(name);
      FMenus[name] = menu;
      FCommands[name] = item;
      // Only menus on the menu bar are collected here, in their order from left to right.
      if (!parentMenu) FTopMenus.push_back(item);
      // Lines one level deeper now find this menu as their parent. The stack held depth entries
      // before, so this one lands at index depth.
      stack.push_back(menu);
    } else {
      auto* action = new QAction(caption, this);
      action->setObjectName(name);
      if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(shortcut));
      // The property is set just for lines that carry a number; reading it from another action
      // gives an invalid QVariant, which differs from a code of 0.
      if (code.isValid()) action->setProperty("Code", code);
      action->setIcon(KavroIcon(name));
      // The icon is there for the tool buttons that share this action; the menu shows the caption
      // alone.
      action->setIconVisibleInMenu(false);
      if (parentMenu) parentMenu->addAction(action);
      // The name is the key that Command lookups in the tool bar code rely on, so renaming an item
      // in the table means renaming it there too. A repeated name would replace the earlier entry
      // in the map.
      FCommands[name] = action;
    }
  }
  // Items that show a state.
  for (const char* name : {"ShowGrid1", "ShowGuides1", "Rulers1", "ToolsWindow1", "LayersWindow1", "Textures1",
                           "MenuGradienti1", "Histogram1", "Menu_AnchorFloatingWindows1", "ShowToolbar_File1",
                           "ShowToolbar_Corr1", "ShowToolbar_Batch1", "ShowPreviews1"})
    if (QAction* a = Command(QLatin1String(name))) a->setCheckable(true);
}

// Adds a command that lives on a tool bar or a popup only.
static QAction* NewCommand(TFormMain_Kavro* w, std::map<QString, QAction*>& commands, const QString& name,
                           const QString& caption, const QString& hint = {}) {
  auto* a = new QAction(caption, w);
  a->setObjectName(name);
  a->setToolTip(hint.isEmpty() ? caption : hint);
  a->setIcon(KavroIcon(name));
  // Filed in the same map as the menu items, so the names of both kinds must differ; a repeated
  // one would take over the entry while the older action lives on, owned by the window.
  commands[name] = a;
  return a;
}

// Must run after BuildMenus. Builds the File, Correction and Batch bars along the top and the
// tools bar on the left. The first three mostly reuse menu actions, while the tools bar creates
// new commands from the tool table.
void TFormMain_Kavro::BuildToolBars() {
  // Tool bar buttons run the menu's commands; the buttons of their own have names of their own.
  auto addButton = [this](QToolBar* bar, const QString& buttonName, const QString& commandName, const QString& hint) {
    QAction* command = Command(commandName);
    auto* b = new QToolButton(bar);
    b->setObjectName(buttonName);
    // A button without a command of its own name in the menus looks up its icon by the button's
    // name instead.
    b->setIcon(KavroIcon(commandName.isEmpty() ? buttonName : commandName));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    if (command) {
      // Sharing the action means that its enabled and checked state, its icon and its trigger are
      // the same in the menu and on the bar.
      b->setDefaultAction(command);
      // setDefaultAction has just replaced the tool tip with the action's own, so the hint has to
      // be set a second time.
      b->setToolTip(hint);
    }
    bar->addWidget(b);
    return b;
  };
  ToolBar_MenuFile = Bar(this, "ToolBar_MenuFile", QStringLiteral("File"));
  addButton(ToolBar_MenuFile, QStringLiteral("ToolButton_New"), QStringLiteral("MenuItem_File_New_Blank"), QStringLiteral("New Picture"));
  addButton(ToolBar_MenuFile, QStringLiteral("ToolButton_Open"), QStringLiteral("MenuItem_File_OpenFile"), QStringLiteral("Open Picture from File"));
  addButton(ToolBar_MenuFile, QStringLiteral("ToolButton_Browse"), QStringLiteral("MenuItem_File_Browse"), QStringLiteral("Browse Pictures"));
  addButton(ToolBar_MenuFile, QStringLiteral("ToolButton9"), QStringLiteral("MenuItem_File_QuickSave"), QStringLiteral("Quick Save"));
  addButton(ToolBar_MenuFile, QStringLiteral("ToolButton3"), QStringLiteral("MenuItem_File_SaveFile"), QStringLiteral("Save Picture"));
  addButton(ToolBar_MenuFile, QStringLiteral("ToolButton_Print"), QStringLiteral("MenuItem_File_Print"), QStringLiteral("Print"));
  addToolBar(Qt::TopToolBarArea, ToolBar_MenuFile);

  ToolBar_MenuEdit = Bar(this, "ToolBar_MenuEdit", QStringLiteral("Correction"));
  addButton(ToolBar_MenuEdit, QStringLiteral("ToolButton13"), QStringLiteral("Copia1"), QStringLiteral("Copy"));
  addButton(ToolBar_MenuEdit, QStringLiteral("ToolButton14"), QStringLiteral("Taglia1"), QStringLiteral("Cut"));
  addButton(ToolBar_MenuEdit, QStringLiteral("toolbutton_paste"), QStringLiteral("Pasteasnewlayer1"), QStringLiteral("Paste Object as new layer"));
  ToolBar_MenuEdit->addSeparator();
  addButton(ToolBar_MenuEdit, QStringLiteral("ToolButton6"), QStringLiteral("RotateLeft1"), QStringLiteral("Rotate Left"));
  addButton(ToolBar_MenuEdit, QStringLiteral("ToolButton7"), QStringLiteral("RotateRight1"), QStringLiteral("Rotate Right"));
  addButton(ToolBar_MenuEdit, QStringLiteral("ToolButton_crop"), QStringLiteral("CropBackground1"), QStringLiteral("Crop to Work Area"));
  ToolBar_MenuEdit->addSeparator();
  addButton(ToolBar_MenuEdit, QStringLiteral("ToolButton_autocontrast"), QStringLiteral("MenuItem_AutoContrast"), QStringLiteral("Auto Contrast"));
  addButton(ToolBar_MenuEdit, QStringLiteral("ToolButton_whitebalance"), QStringLiteral("MenuItem_AutoWhiteBalance"), QStringLiteral("Auto White Balance"));
  addButton(ToolBar_MenuEdit, QStringLiteral("ToolButton_GammaLevels"), QStringLiteral("MenuItem_GammaLevels"), QStringLiteral("Gamma / Levels"));
  addButton(ToolBar_MenuEdit, QStringLiteral("ToolButton_curves"), QStringLiteral("MenuItem_Curves"), QStringLiteral("Curves"));
  addButton(ToolBar_MenuEdit, QStringLiteral("ToolButton_ColorizeHLS"), QStringLiteral("MenuItem_Filter_4002"), QStringLiteral("Colorize HLS"));
  // The command name is empty here, so the button's icon goes by its own name,
  // ToolButton_QuickfixWiz.
  addButton(ToolBar_MenuEdit, QStringLiteral("ToolButton_QuickfixWiz"), QString(), QStringLiteral("Quick Fix Wizard.."));
  addToolBar(Qt::TopToolBarArea, ToolBar_MenuEdit);

  ToolBar_MenuBatch = Bar(this, "ToolBar_MenuBatch", QStringLiteral("Batch"));
  // A drop-down of checkable entries; it is created empty here and takes a fixed width so that its
  // contents cannot push the buttons beside it.
  BatchScriptCombo = new TCheckedComboBox(ToolBar_MenuBatch);
  BatchScriptCombo->setObjectName(QStringLiteral("BatchScriptCombo"));
  BatchScriptCombo->setFixedWidth(170);
  BatchScriptCombo->setToolTip(QStringLiteral("Batch actions"));
  ToolBar_MenuBatch->addWidget(BatchScriptCombo);
  // The three buttons run the items of Process > Batch.
  for (auto [name, hint] : {std::pair{"Start1", "Start Batch Processing All Files.."},
                            std::pair{"Startfromto1", "Start [from..to]"}, std::pair{"Stop1", "Stop Batch Processing"}}) {
    // The result is used without a null test, so these three names must be in the menu table. The
    // action itself is changed and added, so its new tool tip holds for the menu item as well.
    QAction* a = Command(QLatin1String(name));
    a->setToolTip(QLatin1String(hint));
    a->setIconVisibleInMenu(false);
    ToolBar_MenuBatch->addAction(a);
  }
  auto* batchMenu = new QMenu(this);
  // The popup opens on a right click on the combo and repeats three commands from the main menu;
  // it adds no commands of its own.
  batchMenu->setObjectName(QStringLiteral("PopupMenu_Batch"));
  for (const char* name : {"LoadScriptfromFile1", "SaveScripttoFile1", "ClearScript1"})
    batchMenu->addAction(Command(QLatin1String(name)));
  BatchScriptCombo->setContextMenuPolicy(Qt::CustomContextMenu);
  // The signal gives the point in the combo's coordinates, but popup expects a screen position,
  // hence the mapping.
  connect(BatchScriptCombo, &QWidget::customContextMenuRequested, this,
          [this, batchMenu](const QPoint& p) { batchMenu->popup(BatchScriptCombo->mapToGlobal(p)); });
  addToolBar(Qt::TopToolBarArea, ToolBar_MenuBatch);

  // The canvas tools, one button each, exclusive.
  toolbar1 = Bar(this, "toolbar1", QStringLiteral("Tools"));
  toolbar1->setOrientation(Qt::Vertical);
  toolbar1->setIconSize(QSize(22, 22));
  auto* tools = new QActionGroup(this);
  // Checking one tool unchecks the one before, so at most one tool button is down at a time.
  tools->setExclusive(true);
  // The tools that own a button, in their order on the bar.
  std::vector<const TToolTraits*> buttons;
  // Goes through every tool id from 0 up and keeps the tools with a place on the bar; a negative
  // BarPlace means no button. The addresses are kept after the loop, so Tool_Traits must return
  // references to entries that outlive it.
  for (int32_t i = 0; i < ToolIdCount; ++i)
    if (const TToolTraits& t = Tool_Traits(ToolId(i)); t.BarPlace >= 0) buttons.push_back(&t);
  // The order comes from BarPlace alone. std::sort does not keep the order of equal elements, so
  // two tools with the same place could come out either way round.
  std::sort(buttons.begin(), buttons.end(), [](auto* x, auto* y) { return x->BarPlace < y->BarPlace; });
  // Two columns, one group of tools after another, so that all of them show on a 768-pixel
  // screen instead of falling into the bar's overflow.
  auto* grid = new QWidget(toolbar1);
  grid->setObjectName(QStringLiteral("Panel_ToolButtons"));
  auto* cells = new QGridLayout(grid);
  cells->setContentsMargins(0, 0, 0, 0);
  cells->setSpacing(1);
  // Counts cells from left to right and top to bottom, two to a row: cell 5 is row 2, column 1.
  int cell = 0;
  for (const TToolTraits* b : buttons) {
    QAction* a = NewCommand(this, FCommands, QLatin1String(b->Button), QLatin1String(b->Hint), QLatin1String(b->Hint));
    a->setCheckable(true);
    // The tool's id travels with the action as a number, so a handler can tell which tool was
    // chosen without comparing names.
    a->setProperty("ToolId", int(ToolId_ToByte(b->Id)));
    tools->addAction(a);
    // The button is made by hand rather than by the tool bar because it sits in the grid. It
    // therefore needs the bar's icon size copied to it.
    auto* button = new QToolButton(grid);
    button->setObjectName(QLatin1String(b->Button));
    button->setDefaultAction(a);
    button->setAutoRaise(true);
    button->setIconSize(toolbar1->iconSize());
    cells->addWidget(button, cell / 2, cell % 2);
    ++cell;
    if (b->BarGroupEnds) {
      // Rounds up to a full row and leaves one more row for the line. After three buttons cell is
      // 3, which rounds to 4 and becomes 6: the buttons fill rows 0 and 1, the line goes to row 6
      // / 2 - 1 = 2, and the next group starts in row 3. Four buttons give the same result.
      cell = (cell + 1) / 2 * 2 + 2;
      auto* line = new QFrame(grid);
      line->setFrameShape(QFrame::HLine);
      line->setFrameShadow(QFrame::Sunken);
      // The line spans both columns of the row that was left free for it.
      cells->addWidget(line, cell / 2 - 1, 0, 1, 2);
    }
  }
  toolbar1->addWidget(grid);
  // The geometric selections on the drop-down of their button, in the order of their MenuItem.
  auto* geom = new QMenu(this);
  geom->setObjectName(QStringLiteral("PopupMenu_GeomSelections"));
  // The names and captions are two parallel lists of eight, joined by index in the loop below. An
  // entry added to one needs its partner at the same place in the other, and the loop's count
  // raised.
  const char* geomNames[] = {"PencilFreeHand1", "Linear1",           "Arrow1",       "Elliptical1",
                             "Rectangular1",    "RoundRectangular1", "RegPolygon1", "Bezier1"};
  const char* geomCaptions[] = {"Pencil (Free Hand)", "Linear",            "Arrow",        "Elliptical",
                                "Rectangular",        "Round Rectangular", "Reg. Polygon", "Bezier"};
  // An action group is exclusive by default, so one shape at a time carries the check mark.
  auto* geomGroup = new QActionGroup(geom);
  for (int i = 0; i < 8; ++i) {
    QAction* a = NewCommand(this, FCommands, QLatin1String(geomNames[i]), QLatin1String(geomCaptions[i]));
    a->setCheckable(true);
    // Index 4 is Rectangular1, the shape that is checked at the start.
    a->setChecked(i == 4);
    geomGroup->addAction(a);
    geom->addAction(a);
  }
  // The button comes from the tool table, so it is looked up by name in the grid. If the table has
  // no such button, the shape commands still exist but hang on no button.
  if (auto* button = grid->findChild<QToolButton*>(QStringLiteral("SpeedButton_GeomSelections"))) {
    button->setMenu(geom);
    // In this mode a click on the button itself still picks the tool, and only the small arrow
    // opens the list of shapes.
    button->setPopupMode(QToolButton::MenuButtonPopup);
  }
  addToolBar(Qt::LeftToolBarArea, toolbar1);
}

// Builds the nest of widgets around the canvas: a splitter fills the central widget, with the work
// area on its left and Panel_Container on its right. The work area holds Panel_Window, which
// stacks the project tabs, the picture bar and the canvas row. BuildSidePanel later adds its panel
// to the same work area.
void TFormMain_Kavro::BuildCentral() {
  auto* central = Panel(this, "Panel_Main");
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  setCentralWidget(central);

  Panel_Window = Panel(central, "Panel_Window");
  auto* win = new QVBoxLayout(Panel_Window);
  win->setContentsMargins(0, 0, 0, 0);
  win->setSpacing(0);

  // The picture bar: selection, layer, undo and view commands, the zoom.
  Panel_PictureBar = Panel(Panel_Window, "Panel_PictureBar");
  // On a narrow window the groups go on in a second row rather than hide buttons or cut texts.
  auto* bar = new TRowsLayout(Panel_PictureBar);
  bar->setContentsMargins(2, 1, 2, 1);
  // The groups close up (tool bars have margins of their own) and the gauge and the zoom are
  // narrow, so that on a 1280 px screen one row holds them all with the room kept for Apply.
  bar->setSpacing(0);
  // This method creates the groups as children of the picture bar's panel without adding them to
  // the row layout.
  Toolbar_PictureBar_Selection_Commands = Bar(Panel_PictureBar, "Toolbar_PictureBar_Selection_Commands", QStringLiteral("Selection"));
  for (auto [name, hint] : {std::pair{"ToolButton_UndoSelection", "Undo Selection"},
                            std::pair{"ToolButton_RedoSelection", "Redo Selection"},
                            std::pair{"ToolButton_DisableSelection", "Disable / Enable Selection"},
                            std::pair{"ToolButton_InvertSelection", "Invert Selection"}})
    Toolbar_PictureBar_Selection_Commands->addAction(NewCommand(this, FCommands, QLatin1String(name), QLatin1String(hint)));
  Panel_PictureBar_SelectionMode = Panel(Panel_PictureBar, "Panel_PictureBar_SelectionMode");
  auto* sm = new QHBoxLayout(Panel_PictureBar_SelectionMode);
  sm->setContentsMargins(0, 0, 0, 0);
  ComboBox_SelMode = new QComboBox(Panel_PictureBar_SelectionMode);
  ComboBox_SelMode->setObjectName(QStringLiteral("ComboBox_SelMode"));
  ComboBox_SelMode->setToolTip(QStringLiteral("Choose Selection Mode"));
  // The first entry, "=", becomes the current one, since a combo box selects the first item added
  // to an empty list.
  ComboBox_SelMode->addItems({QStringLiteral("="), QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("&"),
                              QStringLiteral("&-")});
  sm->addWidget(ComboBox_SelMode);
  Separator_PictureBar3 = Separator(Panel_PictureBar, "Separator_PictureBar3");
  Panel_PictureBar_Layer_Name = Panel(Panel_PictureBar, "Panel_PictureBar_Layer_Name");
  auto* ln = new QHBoxLayout(Panel_PictureBar_Layer_Name);
  ln->setContentsMargins(0, 0, 0, 0);
  Label_layer = new QLabel(Panel_PictureBar_Layer_Name);
  Label_layer->setObjectName(QStringLiteral("Label_layer"));
  // The picture bar gives the name the width it asks for; a short one gets at least this.
  Label_layer->setMinimumWidth(40);
  Label_layer->setCursor(Qt::PointingHandCursor);
  ln->addWidget(Label_layer);
  Toolbar_PictureBar_Layer_Commands = Bar(Panel_PictureBar, "Toolbar_PictureBar_Layer_Commands", QStringLiteral("Layer"));
  for (auto [name, hint] : {std::pair{"ToolButton_ShowLayer_Img", "Set Layer Mode to Image Layers"},
                            std::pair{"ToolButton_ShowLayer_Text", "Set Layer Mode to Text Layers"}}) {
    QAction* a = NewCommand(this, FCommands, QLatin1String(name), QLatin1String(hint));
    // Both buttons can be checked, but no action group ties them together, so pressing one does
    // not release the other by itself.
    a->setCheckable(true);
    Toolbar_PictureBar_Layer_Commands->addAction(a);
  }
  Separator_PictureBar2 = Separator(Panel_PictureBar, "Separator_PictureBar2");
  Toolbar_PictureBar_RedoCommands = Bar(Panel_PictureBar, "Toolbar_PictureBar_RedoCommands", QStringLiteral("Redo"));
  Toolbar_PictureBar_RedoCommands->addAction(NewCommand(this, FCommands, QStringLiteral("ToolButton_Redo"), QStringLiteral("Redo")));
  Panel_UndoGauge = Panel(Panel_PictureBar, "Panel_UndoGauge");
  auto* ug = new QHBoxLayout(Panel_UndoGauge);
  ug->setContentsMargins(0, 0, 0, 0);
  Gauge_Undobuffer = new QProgressBar(Panel_UndoGauge);
  Gauge_Undobuffer->setObjectName(QStringLiteral("Gauge_Undobuffer"));
  // At 10 pixels high the bar has no room for a percentage text.
  Gauge_Undobuffer->setTextVisible(false);
  Gauge_Undobuffer->setFixedSize(36, 10);
  // The scale runs to 200, not 100, so a value of 100 fills half of the bar.
  Gauge_Undobuffer->setRange(0, 200);
  ug->addWidget(Gauge_Undobuffer);
  Toolbar_Picturebar_UndoCommands = Bar(Panel_PictureBar, "Toolbar_Picturebar_UndoCommands", QStringLiteral("Undo"));
  Toolbar_Picturebar_UndoCommands->addAction(NewCommand(this, FCommands, QStringLiteral("ToolButton_Undo"), QStringLiteral("Undo")));
  Separator_PictureBar1 = Separator(Panel_PictureBar, "Separator_PictureBar1");
  Toolbar_PictureBar_ViewCommands = Bar(Panel_PictureBar, "Toolbar_PictureBar_ViewCommands", QStringLiteral("View"));
  for (auto [name, hint] : {std::pair{"ToolButton_Zoom1_1", "View at Actual Size"},
                            std::pair{"ToolButton_ZoomFit", "Zoom to Fit into Display"},
                            std::pair{"ToolButton_ShowGrid", "Show Grid"},
                            std::pair{"ToolButton_ShowGuides", "Show Guides"},
                            std::pair{"ToolButton_Snap", "Snap to Grid"},
                            std::pair{"ToolButton_ViewClean", "Clean View"}}) {
    // Of these six commands, ShowGrid, ShowGuides and Snap keep a pressed state, picked out by
    // their names. The two zoom commands and ViewClean act once per click and stay plain. A new
    // command whose name begins with ToolButton_Show becomes checkable too.
    QAction* a = NewCommand(this, FCommands, QLatin1String(name), QLatin1String(hint));
    if (QLatin1String(name).startsWith(QLatin1String("ToolButton_Show")) || QLatin1String(name) == QLatin1String("ToolButton_Snap"))
      a->setCheckable(true);
    Toolbar_PictureBar_ViewCommands->addAction(a);
  }
  Panel_PictureBar_Zoom = Panel(Panel_PictureBar, "Panel_PictureBar_Zoom");
  auto* zl = new QHBoxLayout(Panel_PictureBar_Zoom);
  zl->setContentsMargins(0, 0, 0, 0);
  zl->setSpacing(2);
  ComboBox_Zoom = new QComboBox(Panel_PictureBar_Zoom);
  ComboBox_Zoom->setObjectName(QStringLiteral("ComboBox_Zoom"));
  ComboBox_Zoom->addItems({QStringLiteral("10%"), QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("100%"),
                           QStringLiteral("200%"), QStringLiteral("400%"), QStringLiteral("800%")});
  // Index 3 is 100%, so the list starts at actual size. Adding a smaller step in front would shift
  // this index.
  ComboBox_Zoom->setCurrentIndex(3);
  Slider_zoom = new TLSlider(Panel_PictureBar_Zoom);
  Slider_zoom->setObjectName(QStringLiteral("Slider_zoom"));
  // 110 px wide where there is room; a narrow window takes some of it back.
  Slider_zoom->setMinimumSize(40, 20);
  Slider_zoom->setMaximumSize(110, 20);
  // The width may shrink from 110 down to 40 pixels while the height stays at 20.
  Slider_zoom->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  zl->addWidget(ComboBox_Zoom);
  zl->addWidget(Slider_zoom);
  Panel_ApplyResize = Panel(Panel_PictureBar, "Panel_ApplyResize");
  auto* ar = new QHBoxLayout(Panel_ApplyResize);
  ar->setContentsMargins(0, 0, 0, 0);
  button_applyresize = new QToolButton(Panel_ApplyResize);
  button_applyresize->setObjectName(QStringLiteral("button_applyresize"));
  // The button has a text and no icon or command; it is reached through its member variable.
  button_applyresize->setText(QStringLiteral("Apply"));
  ar->addWidget(button_applyresize);
  // Its room is kept while it is hidden: the bar must not take another row, and move the canvas
  // under the pointer, when a layer change starts waiting for Apply.
  QSizePolicy kept = Panel_ApplyResize->sizePolicy();
  kept.setRetainSizeWhenHidden(true);
  // sizePolicy returns a copy, so the changed policy has to be set back on the panel to take
  // effect.
  Panel_ApplyResize->setSizePolicy(kept);
  Panel_ApplyResize->hide();
  // The tabs of the open projects, above the picture bar; their pages stay empty (one canvas).
  TabPageControl = new QTabWidget(Panel_Window);
  TabPageControl->setObjectName(QStringLiteral("TabPageControl"));
  TabPageControl->setDocumentMode(true);
  // Limits the widget to the height of its tab row plus 2 pixels, so that the empty pages below
  // the tabs take no space from the canvas.
  TabPageControl->setMaximumHeight(TabPageControl->tabBar()->sizeHint().height() + 2);
  // Starts hidden, so until something shows it the picture bar is the top row.
  TabPageControl->setVisible(false);
  win->addWidget(TabPageControl);
  win->addWidget(Panel_PictureBar);

  // The canvas with its rulers and scroll bars.
  auto* canvasRow = Panel(Panel_Window, "Panel_CanvasRow");
  auto* cr = new QHBoxLayout(canvasRow);
  cr->setContentsMargins(0, 0, 0, 0);
  cr->setSpacing(0);
  Panel_Vert_ScrollAndRuler = Panel(canvasRow, "Panel_Vert_ScrollAndRuler");
  auto* vsr = new QVBoxLayout(Panel_Vert_ScrollAndRuler);
  vsr->setContentsMargins(0, 0, 0, 0);
  vsr->setSpacing(0);
  // Stands above the vertical scroll bar and ruler, so its height decides how far down they begin.
  // That offset is needed because the canvas beside them starts below the horizontal ruler and
  // scroll bar. No height is set at this point.
  Panel_Rulers_Distance = Panel(Panel_Vert_ScrollAndRuler, "Panel_Rulers_Distance");
  vsr->addWidget(Panel_Rulers_Distance);
  auto* vrow = new QHBoxLayout;
  vrow->setSpacing(0);
  RulerBox_Y = new TRulerBox(Qt::Vertical, Panel_Vert_ScrollAndRuler);
  RulerBox_Y->setObjectName(QStringLiteral("RulerBox_Y"));
  ScrollBar2 = new QScrollBar(Qt::Vertical, Panel_Vert_ScrollAndRuler);
  ScrollBar2->setObjectName(QStringLiteral("ScrollBar2"));
  // The scroll bar is on the outside and the ruler next to the canvas.
  vrow->addWidget(ScrollBar2);
  vrow->addWidget(RulerBox_Y);
  // The stretch of 1 gives this pair all the height that the spacer panel above leaves.
  vsr->addLayout(vrow, 1);
  auto* canvasCol = Panel(canvasRow, "Panel_CanvasColumn");
  auto* cc = new QVBoxLayout(canvasCol);
  cc->setContentsMargins(0, 0, 0, 0);
  cc->setSpacing(0);
  Panel_Horz_ScrollAndRuler = Panel(canvasCol, "Panel_Horz_ScrollAndRuler");
  auto* hsr = new QVBoxLayout(Panel_Horz_ScrollAndRuler);
  hsr->setContentsMargins(0, 0, 0, 0);
  hsr->setSpacing(0);
  // The ruler and the scroll bar each get a panel of their own, so either row can be hidden
  // without touching the other.
  Panel_RulerBox1 = Panel(Panel_Horz_ScrollAndRuler, "Panel_RulerBox1");
  auto* rb = new QHBoxLayout(Panel_RulerBox1);
  rb->setContentsMargins(0, 0, 0, 0);
  RulerBox_X = new TRulerBox(Qt::Horizontal, Panel_RulerBox1);
  RulerBox_X->setObjectName(QStringLiteral("RulerBox_X"));
  rb->addWidget(RulerBox_X);
  Panel_Scrollbar1 = Panel(Panel_Horz_ScrollAndRuler, "Panel_Scrollbar1");
  auto* sb = new QHBoxLayout(Panel_Scrollbar1);
  sb->setContentsMargins(0, 0, 0, 0);
  ScrollBar1 = new QScrollBar(Qt::Horizontal, Panel_Scrollbar1);
  ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
  sb->addWidget(ScrollBar1);
  hsr->addWidget(Panel_RulerBox1);
  hsr->addWidget(Panel_Scrollbar1);
  // The horizontal ruler and scroll bar go above the canvas, not below it, and keep their own
  // height.
  cc->addWidget(Panel_Horz_ScrollAndRuler);
  Panel_PicBackground = Panel(canvasCol, "Panel_PicBackground");
  Panel_PicBackground->setAutoFillBackground(true);
  auto* pb = new QVBoxLayout(Panel_PicBackground);
  // Without margins the canvas image covers the whole background panel.
  pb->setContentsMargins(0, 0, 0, 0);
  Image1 = new TCanvasImage(Panel_PicBackground);
  Image1->setObjectName(QStringLiteral("Image1"));
  pb->addWidget(Image1);
  // The canvas is the part of this column with a stretch, so it takes all the height that remains.
  cc->addWidget(Panel_PicBackground, 1);
  cr->addWidget(Panel_Vert_ScrollAndRuler);
  cr->addWidget(canvasCol, 1);
  // Likewise only the canvas row stretches within the window panel; the tabs and the picture bar
  // keep the height they ask for.
  win->addWidget(canvasRow, 1);

  // The side panel goes left or right of the canvas (SetSidePanelAlign); the palettes' container
  // sits at the far right behind its splitter.
  Splitter_FloatingWindows = new QSplitter(Qt::Horizontal, central);
  Splitter_FloatingWindows->setObjectName(QStringLiteral("Splitter_FloatingWindows"));
  // Dragging the handle stops at a side's minimum width instead of folding that side away to
  // nothing.
  Splitter_FloatingWindows->setChildrenCollapsible(false);
  // The side panel joins the canvas on its left or right (SetSidePanelAlign), inside the
  // splitter, so that the palettes' column stays at the far right.
  auto* work = Panel(Splitter_FloatingWindows, "Panel_Work");
  auto* workRow = new QHBoxLayout(work);
  workRow->setContentsMargins(0, 0, 0, 0);
  workRow->setSpacing(0);
  // Adding Panel_Window to this layout moves it from the central widget to Panel_Work.
  // BuildSidePanel depends on that, because it finds the layout through Panel_Window's parent.
  workRow->addWidget(Panel_Window, 1);
  Splitter_FloatingWindows->addWidget(work);
  Panel_Container = Panel(Splitter_FloatingWindows, "Panel_Container");
  // An explicit minimum of 1 lets the column shrink to a single pixel, whatever its contents would
  // ask for, while it still counts as an open side of the splitter.
  Panel_Container->setMinimumWidth(1);
  Panel_Container->setAutoFillBackground(true);
  Splitter_FloatingWindows->addWidget(Panel_Container);
  // Index 0 is the work area and index 1 the palettes' column, in the order they were added. When
  // the window is resized the work area takes the whole change and the column keeps its width.
  Splitter_FloatingWindows->setStretchFactor(0, 1);
  Splitter_FloatingWindows->setStretchFactor(1, 0);
  row->addWidget(Splitter_FloatingWindows, 1);
  connect(Splitter_FloatingWindows, &QSplitter::splitterMoved, this, [this](int, int) { Splitter_FloatingWindowsMoved(); });
}

// Fills a fixed-width column from top to bottom: the three edit mode buttons, a page for each
// mode, the two palettes and the eye colour. At the end it puts the column beside the canvas, so
// BuildCentral must have run.
void TFormMain_Kavro::BuildSidePanel() {
  Panel_Side = Panel(centralWidget(), "Panel_Side");
  Panel_Side->setFixedWidth(176);
  auto* side = new QVBoxLayout(Panel_Side);
  side->setContentsMargins(3, 3, 3, 3);
  side->setSpacing(3);
  auto* modes = new QHBoxLayout;
  modes->setSpacing(1);
  // Each entry carries the address of the member that is to hold the button, so one loop can
  // create all three and fill the members at its end.
  for (auto [slot, name, text] : {std::tuple{&Button_EditMode_Color, "Button_EditMode_Color", "Color"},
                                  std::tuple{&Button_EditMode_Texture, "Button_EditMode_Texture", "Texture"},
                                  std::tuple{&Button_EditMode_Retouch, "Button_EditMode_Retouch", "Retouch"}}) {
    auto* b = new QToolButton(Panel_Side);
    b->setObjectName(QLatin1String(name));
    b->setText(QLatin1String(text));
    b->setCheckable(true);
    // Auto-exclusive buttons with the same parent behave like radio buttons: pressing one releases
    // the other two.
    b->setAutoExclusive(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    modes->addWidget(b);
    *slot = b;
  }
  // Has to follow the loop that fills the member. It agrees with the tab widget below, where the
  // Color page is added first and is therefore the one shown at the start.
  Button_EditMode_Color->setChecked(true);
  side->addLayout(modes);

  PageControl_EditMode = new QTabWidget(Panel_Side);
  PageControl_EditMode->setObjectName(QStringLiteral("PageControl_EditMode"));
  // The page is created without a parent; addTab hands it to the tab widget, which then owns it.
  // The other two pages are made the same way.
  auto* colorPage = Panel(nullptr, "TabSheet_EditMode_Color");
  auto* cp = new QVBoxLayout(colorPage);
  auto* shapes = new QHBoxLayout;
  Shape_Color = ColorShape(colorPage, "Shape_Color", Qt::black, 34);
  shapes->addWidget(Shape_Color);
  // A bare panel with no member of its own, so it can be found only by its object name. It takes
  // the width left beside the colour square.
  auto* hsv = Panel(colorPage, "HSVBox1");
  hsv->setMinimumHeight(34);
  shapes->addWidget(hsv, 1);
  cp->addLayout(shapes);
  Slider_ColorIntensity = new TLSlider(colorPage);
  Slider_ColorIntensity->setObjectName(QStringLiteral("Slider_ColorIntensity"));
  Slider_ColorIntensity->setFixedHeight(20);
  cp->addWidget(new QLabel(QStringLiteral("- Amount +"), colorPage));
  cp->addWidget(Slider_ColorIntensity);
  ComboBox_ColorBlendMode = new QComboBox(colorPage);
  ComboBox_ColorBlendMode->setObjectName(QStringLiteral("ComboBox_ColorBlendMode"));
  ComboBox_ColorBlendMode->setToolTip(QStringLiteral("Color Blend Mode"));
  SetControlTag(ComboBox_ColorBlendMode, 1001);
  cp->addWidget(ComboBox_ColorBlendMode);
  cp->addStretch(1);
  PageControl_EditMode->addTab(colorPage, QStringLiteral("Color"));
  auto* texturePage = Panel(nullptr, "TabSheet_EditMode_Texture");
  auto* tp = new QVBoxLayout(texturePage);
  Image_Texture = new QLabel(texturePage);
  Image_Texture->setObjectName(QStringLiteral("Image_Texture"));
  // A fixed square, so the page keeps its shape whatever picture the label gets.
  Image_Texture->setFixedSize(64, 64);
  Image_Texture->setFrameShape(QFrame::Box);
  tp->addWidget(Image_Texture, 0, Qt::AlignHCenter);
  Slider_TextureIntensity = new TLSlider(texturePage);
  Slider_TextureIntensity->setObjectName(QStringLiteral("Slider_TextureIntensity"));
  Slider_TextureIntensity->setFixedHeight(20);
  tp->addWidget(new QLabel(QStringLiteral("- Amount +"), texturePage));
  tp->addWidget(Slider_TextureIntensity);
  tp->addStretch(1);
  PageControl_EditMode->addTab(texturePage, QStringLiteral("Texture"));
  auto* retouchPage = Panel(nullptr, "TabSheet_EditMode_Retouch");
  auto* rp = new QVBoxLayout(retouchPage);
  ComboBox_Retouch = new QComboBox(retouchPage);
  ComboBox_Retouch->setObjectName(QStringLiteral("ComboBox_Retouch"));
  ComboBox_Retouch->setToolTip(QStringLiteral("Select Retouch type"));
  // The position in this list is the combo's index, from 0 for Anti Red-Eye to 18 for Emboss
  // Right. An entry put in the middle moves the index of all that follow it.
  for (const char* item : {"Anti Red-Eye", "+/- Brightness", "+/- Saturation", "+/- Contrast", "+/- Red", "+/- Green",
                           "+/- Blue", "+/- Cyan", "+/- Magenta", "+/- Yellow", "Gradient replace", "Local Gradient",
                           "Global Gradient", "Sharpen", "Blur", "Emboss Up", "Emboss Down", "Emboss Left",
                           "Emboss Right"})
    ComboBox_Retouch->addItem(QLatin1String(item));
  rp->addWidget(ComboBox_Retouch);
  // Unlike the equal captions on the Color and Texture pages, this label is kept in a member and
  // has a name, so it can be reached after it is built.
  label_Retouchintensity = new QLabel(QStringLiteral("- Amount +"), retouchPage);
  label_Retouchintensity->setObjectName(QStringLiteral("label_Retouchintensity"));
  rp->addWidget(label_Retouchintensity);
  Slider_RetouchIntensity = new TLSlider(retouchPage);
  Slider_RetouchIntensity->setObjectName(QStringLiteral("Slider_RetouchIntensity"));
  Slider_RetouchIntensity->setFixedHeight(20);
  rp->addWidget(Slider_RetouchIntensity);
  // The stretch at the bottom of the page holds the controls together at the top.
  rp->addStretch(1);
  PageControl_EditMode->addTab(retouchPage, QStringLiteral("Retouch"));
  side->addWidget(PageControl_EditMode);

  PageControl2 = new QTabWidget(Panel_Side);
  PageControl2->setObjectName(QStringLiteral("PageControl2"));
  // The tabs down the side: the narrow panel has no room for both captions in a row.
  PageControl2->setTabPosition(QTabWidget::West);
  // Both captions whole: the column makes room for them rather than scrolling one off.
  PageControl2->tabBar()->setUsesScrollButtons(false);
  // Created without a parent, since addTab makes it a page of the tab widget directly.
  PaletteGrid1 = new TPaletteGrid;
  PaletteGrid1->setObjectName(QStringLiteral("PaletteGrid1"));
  PaletteGrid1->setMinimumHeight(60);
  PaletteGrid1->SetNumberOfColors(32);
  PageControl2->addTab(PaletteGrid1, QStringLiteral("Custom Palette"));
  // The second grid sits in a panel of its own, and the panel is the page, so the grid can be
  // handled apart from the tab that carries it.
  Panel_LastColors = Panel(nullptr, "Panel_LastColors");
  auto* lc = new QVBoxLayout(Panel_LastColors);
  lc->setContentsMargins(0, 0, 0, 0);
  PaletteGrid2 = new TPaletteGrid(Panel_LastColors);
  PaletteGrid2->setObjectName(QStringLiteral("PaletteGrid2"));
  PaletteGrid2->setMinimumHeight(60);
  // Half as many colours as the custom palette's 32.
  PaletteGrid2->SetNumberOfColors(16);
  lc->addWidget(PaletteGrid2);
  PageControl2->addTab(Panel_LastColors, QStringLiteral("Recent Colors"));
  side->addWidget(PageControl2);

  auto* eye = new QGroupBox(QStringLiteral("Eye Color"), Panel_Side);
  eye->setObjectName(QStringLiteral("GroupBox_EyeColor"));
  auto* el = new QHBoxLayout(eye);
  Shape_EyeColor = ColorShape(eye, "Shape_EyeColor", QColor(127, 127, 155), 24);
  // No number of colours is set here, so this grid starts with whatever count TPaletteGrid gives
  // itself.
  PaletteGrid_eyecolor = new TPaletteGrid(eye);
  PaletteGrid_eyecolor->setObjectName(QStringLiteral("PaletteGrid_eyecolor"));
  PaletteGrid_eyecolor->setMinimumHeight(24);
  el->addWidget(Shape_EyeColor);
  el->addWidget(PaletteGrid_eyecolor, 1);
  side->addWidget(eye);
  // Takes up the spare height, so the groups stay at the top of a tall window.
  side->addStretch(1);
  // The parent of Panel_Window is Panel_Work, whose layout is the horizontal row made in
  // BuildCentral. Position 0 puts the panel to the left of the canvas, and the insertion also
  // moves it from the central widget into Panel_Work. The cast is unchecked, so this line must
  // change along with the type of that layout.
  static_cast<QHBoxLayout*>(Panel_Window->parentWidget()->layout())->insertWidget(0, Panel_Side);
}

void TFormMain_Kavro::BuildStatusBar() {
  // Not a visible control: a helper object that the window owns and that is created along with the
  // status line.
  FileCopy1 = new TFileCopy(this);
  FileCopy1->setObjectName(QStringLiteral("FileCopy1"));
  auto* status = statusBar();
  status->setObjectName(QStringLiteral("StatusBar1"));
  // Takes the member by reference and fills it. Permanent widgets stand at the right end in the
  // order they are added, and a temporary status message does not cover them. The minimum width
  // keeps the neighbours from jumping as the text changes in length.
  auto addLabel = [status](QLabel*& slot, const char* name, int width) {
    slot = new QLabel(status);
    slot->setObjectName(QLatin1String(name));
    slot->setMinimumWidth(width);
    status->addPermanentWidget(slot);
  };
  addLabel(Label_X, "Label_X", 60);
  addLabel(Label_Y, "Label_Y", 60);
  // Added between the calls for Label_Y and Label_Red, so the colour square stands between the
  // position and the colour values.
  Shape_PixelColor = ColorShape(status, "Shape_PixelColor", Qt::white, 14);
  status->addPermanentWidget(Shape_PixelColor);
  addLabel(Label_Red, "Label_Red", 46);
  addLabel(Label_Green, "Label_Green", 46);
  addLabel(Label_Blue, "Label_Blue", 46);
  addLabel(LabelFreq, "LabelFreq", 60);
}

// Creates the timers with their intervals in milliseconds and starts none of them. The object
// names match the member names.
void TFormMain_Kavro::BuildTimers() {
  // The timer belongs to the window and is destroyed with it. As it is not made single-shot here,
  // once started it fires again after every interval until it is stopped.
  auto make = [this](QTimer*& slot, const char* name, int interval) {
    slot = new QTimer(this);
    slot->setObjectName(QLatin1String(name));
    slot->setInterval(interval);
  };
  // At 10 ms this is the shortest interval of the five, up to a hundred ticks a second, so
  // whatever runs on it has to be brief.
  make(Timer_Display, "Timer_Display", 10);
  make(Timer_Selections, "Timer_Selections", 800);
  make(Timer_CheckParametersQue, "Timer_CheckParametersQue", 120);
  make(Timer_Layer_Operations, "Timer_Layer_Operations", 350);
  make(Timer_VersionChecker, "Timer_VersionChecker", 1500);
  // Two timers get their handlers here; the display, selection and layer timers are only created.
  // Passing the window as context ends the connection when the window is destroyed.
  connect(Timer_CheckParametersQue, &QTimer::timeout, this, [this] { Timer_CheckParametersQueTimer(); });
  connect(Timer_VersionChecker, &QTimer::timeout, this, [this] { Timer_VersionCheckerTimer(); });
}

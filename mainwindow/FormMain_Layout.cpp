// The window layout kept in the settings store, the palette files of the side panel's colour
// grids, the cursor table and the canvas background colour.
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>

#include <cmath>

#include "KG_Comps/PaletteGrid.h"
#include "KG_Comps/ScreenAdjust.h"
#include "base/Globals.h"
#include "base/Kavro_GlobalOptions.h"
#include "base/RegistrySettings.h"
#include "mainwindow/FormMain.h"
#include "platform/skin/SkinData.h"
#include "platform/vcl/SystemColors.h"

namespace {

// The stored layout makes a round trip here: LoadLayout reads values from the settings store and
// pushes them into the window's widgets and members, and SaveLayout collects them again under the
// same section and key names. A key renamed on one side only silently falls back to its default at
// the next start. LoadLayout ends by filling the cursor map FCursors from the cursor table, and
// CustomCursor answers from that map. ApplyBackgroundColor stands apart: it reads the display
// colour option and repaints the canvas panel, and neither layout method calls it.
QString Key(const char* k) { return QLatin1String(k); }
// The section shared by the layout keys. The edit mode and the auto-crop tolerance are kept in
// other sections, named where they are read and written.
const QString L = LayoutSection;

// The canvas background of the three display colours: bright, medium, dark.
constexpr TColor CanvasBackgrounds[3] = {RGB(196, 196, 200), RGB(128, 128, 132), RGB(58, 58, 62)};

// One cursor: Name is the stem of its picture file and Number is the key callers pass to
// CustomCursor.
struct CursorEntry {
  const char* Name;
  int Number;
  Qt::CursorShape Shape;  // the look when no picture of the name is installed
};

// The numbers run from 5 to 60 without a gap or a repeat. A repeated number would make the later
// entry replace the earlier one in FCursors. The order of the entries is otherwise free, because
// lookups go by number.
const CursorEntry CursorTable[] = {
    {"MYPENNA", 5, Qt::CrossCursor},          {"MYZOOM", 6, Qt::CrossCursor},
    {"MYGOMMA", 7, Qt::CrossCursor},          {"MYRIEMPI", 8, Qt::CrossCursor},
    {"MYMAGIC", 9, Qt::CrossCursor},          {"MYCOLOR", 10, Qt::CrossCursor},
    {"MYDEFORM", 11, Qt::CrossCursor},        {"MYCLONE", 12, Qt::CrossCursor},
    {"MYWAND", 13, Qt::CrossCursor},          {"MYTESTO", 14, Qt::IBeamCursor},
    {"MYMUOVI", 15, Qt::SizeAllCursor},       {"MYMATITA", 16, Qt::CrossCursor},
    {"MYBLUEMENO", 17, Qt::CrossCursor},      {"MYBLUEPIU", 18, Qt::CrossCursor},
    {"MYGREENMENO", 19, Qt::CrossCursor},     {"MYGREENPIU", 20, Qt::CrossCursor},
    {"MYREDMENO", 21, Qt::CrossCursor},       {"MYREDPIU", 22, Qt::CrossCursor},
    {"MYLUCEMENO", 23, Qt::CrossCursor},      {"MYLUCEPIU", 24, Qt::CrossCursor},
    {"MYBLUR", 25, Qt::CrossCursor},          {"MYSHARP", 26, Qt::CrossCursor},
    {"MYSATURAMENO", 27, Qt::CrossCursor},    {"MYSATURAPIU", 28, Qt::CrossCursor},
    {"MYCONTRASTMENO", 29, Qt::CrossCursor},  {"MYCONTRASTPIU", 30, Qt::CrossCursor},
    {"MYTEXTURE", 31, Qt::CrossCursor},       {"MYGETCOLORMASK", 32, Qt::CrossCursor},
    {"MYAIRBRUSHMASK", 33, Qt::CrossCursor},  {"MYILLUMINA", 34, Qt::CrossCursor},
    {"MYBRUCIA", 35, Qt::CrossCursor},        {"MYYELLOWPIU", 36, Qt::CrossCursor},
    {"MYYELLOWMENO", 37, Qt::CrossCursor},    {"MYCYANPIU", 38, Qt::CrossCursor},
    {"MYCYANMENO", 39, Qt::CrossCursor},      {"MYMAGENTAPIU", 40, Qt::CrossCursor},
    {"MYMAGENTAMENO", 41, Qt::CrossCursor},   {"MYREPLACECOLOR", 42, Qt::CrossCursor},
    {"MYREPLACE", 43, Qt::CrossCursor},       {"MYHISTORY", 44, Qt::CrossCursor},
    {"MYCROSS", 45, Qt::CrossCursor},         {"MYMATITAMASK", 46, Qt::CrossCursor},
    {"MYRECTMASK", 47, Qt::CrossCursor},      {"MYCIRCLEMASK", 48, Qt::CrossCursor},
    {"MYPOLTGONMASK", 49, Qt::CrossCursor},   {"HORZRESIZE", 50, Qt::SizeHorCursor},
    {"VERTRESIZE", 51, Qt::SizeVerCursor},    {"MYMUOVITESTO", 52, Qt::SizeAllCursor},
    {"MYCROP", 53, Qt::CrossCursor},          {"MYMOVECROP", 54, Qt::SizeAllCursor},
    {"MYDIAGONALRESIZE1", 55, Qt::SizeFDiagCursor}, {"MYDIAGONALRESIZE2", 56, Qt::SizeBDiagCursor},
    {"MYLAYERRESIZE", 57, Qt::SizeAllCursor}, {"MYDIAGONALRESIZE1K", 58, Qt::SizeFDiagCursor},
    {"MYDIAGONALRESIZE2K", 59, Qt::SizeBDiagCursor}, {"MYCLONE_SETSRC", 60, Qt::CrossCursor},
};

}  // namespace

// Each read passes the value to use when the key is absent, so an empty store gives a usable
// window. Members such as the toolbar flags and the anchor flag are set before the Apply call that
// follows them. The panels, tool bars, splitter and palette grid must already exist, since they
// are used without a check.
void TFormMain_Kavro::LoadLayout() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The available geometry leaves out task bars and docks. Its size is only the default for a
  // missing stored width or height; 1024 x 768 stands in when there is no screen.
  const QSize s = screen ? screen->availableGeometry().size() : QSize(1024, 768);
  // Any maximised state is dropped first, so that the geometry set below is that of the normal
  // window.
  setWindowState(Qt::WindowNoState);
  // With no stored flag the window starts maximised.
  if (RegReadBool(L, Key("MainForm_maximized"), true)) {
    // The whole work area also where no window manager maximises.
    if (screen) setGeometry(screen->availableGeometry());
    setWindowState(Qt::WindowMaximized);
  } else {
    const int w = RegReadInteger(L, Key("MainForm_w"), s.width());
    const int h = RegReadInteger(L, Key("MainForm_h"), s.height());
    // move() places the window frame while resize() sizes the area inside it. This matches x(),
    // y() and width(), height() as SaveLayout stores them, so the window does not creep by the
    // frame's thickness from one session to the next.
    move(RegReadInteger(L, Key("MainForm_x"), 0), RegReadInteger(L, Key("MainForm_y"), 0));
    // A stored size of 0 x 0 still opens as 200 x 150, large enough to grab.
    resize(std::max(w, 200), std::max(h, 150));
  }
  // The current tolerance is the default, so a missing key leaves the option as it was.
  if (G_GlobalOptions)
    G_GlobalOptions->GL_OPT__OTHER_AUTOCROPTOL =
        RegReadInteger(QStringLiteral("Options_General"), Key("Tolerance_AutoCrop"), G_GlobalOptions->GL_OPT__OTHER_AUTOCROPTOL);
  const int container = RegReadInteger(L, Key("FloatingWindows_Container_Width"), Panel_Container->width());
  // The container gets its stored width and the other pane the rest: a splitter 1200 wide with a
  // container of 260 gives 940 and 260. A size of 0 would hide a pane in a QSplitter, so both are
  // kept at 1 or more.
  Splitter_FloatingWindows->setSizes({std::max(1, Splitter_FloatingWindows->width() - container), std::max(1, container)});
  // The three tool bars keep their stored order: by line, then left to right.
  struct Placed {
    // A tool bar with its stored position, held only until the bars are sorted and put back.
    QToolBar* Bar;
    int Left, Top;
  };
  std::vector<Placed> bars;
  for (QToolBar* bar : {ToolBar_MenuFile, ToolBar_MenuEdit, ToolBar_MenuBatch}) {
    const QString name = bar->objectName();
    // A bar without a stored position sorts by where it is now. The key is the object name plus
    // ".Left" or ".top", spelled the same way in SaveLayout.
    bars.push_back({bar, RegReadInteger(L, name + QStringLiteral(".Left"), bar->x()),
                    RegReadInteger(L, name + QStringLiteral(".top"), bar->y())});
  }
  // The sort is stable, so bars with equal positions keep the order of the list above.
  std::stable_sort(bars.begin(), bars.end(), [](const Placed& a, const Placed& b) {
    // Bars at (Left 300, Top 0), (Left 0, Top 0) and (Left 0, Top 30) come out as second, first,
    // third.
    return a.Top != b.Top ? a.Top < b.Top : a.Left < b.Left;
  });
  for (size_t i = 0; i < bars.size(); ++i) {
    // Each bar is taken out before it is added again, so the adding order becomes the order on
    // screen. removeToolBar also hides the bar, which is why visibility is applied after this loop
    // and not before it.
    removeToolBar(bars[i].Bar);
    // A bar starts a new line when it lies more than half a bar height below the one before it.
    // With a previous bar at Top 0 and 30 high, Top 30 breaks the line while Top 10 stays on it,
    // so small offsets do not split a row. The first bar never needs a break.
    if (i > 0 && bars[i].Top > bars[i - 1].Top + bars[i - 1].Bar->height() / 2) addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, bars[i].Bar);
  }
  // On a first start the file and correction bars are shown and the batch bar is hidden.
  ShowToolbarFile = RegReadBool(L, Key("ToolBar_MenuFile.Show"), true);
  ShowToolbarCorrection = RegReadBool(L, Key("ToolBar_MenuCorrection.Show"), true);
  ShowToolbarBatch = RegReadBool(L, Key("ToolBar_MenuBatch.Show"), false);
  ApplyToolbarVisibility();
  FloatingWindowsAnchored = RegReadBool(L, Key("FloatingWindows_Anchor"), true);
  ApplyAnchorMode();
  Layout_ReadFloatingWindows();
  SetPaintColor(TColor(RegReadInteger(L, Key("Work_Color"), clBlack)), true, false);
  // Both defaults are larger than 2147483647, the top of a signed 32-bit integer, so these two
  // values go through the float calls. A double holds such whole numbers exactly, and nearbyint
  // removes any fraction found in the store.
  PluginForeColor = std::nearbyint(RegReadFloat(L, Key("Plugin_forecolor"), 4278190080.0));
  PluginBackColor = std::nearbyint(RegReadFloat(L, Key("Plugin_backcolor"), 4294967295.0));
  // The painting modes are 0..20; any other stored value is not one of them.
  const int32_t mode = RegReadInteger(QStringLiteral("Settings_General"), Key("Last_EditMode"), G_EditMode);
  // A stored -1 or 21 selects mode 0.
  SetEditMode(mode >= 0 && mode <= 20 ? mode : 0);
  ShowProjectsPreviews = RegReadBool(L, Key("Show_ProjectsPreviews"), true);
  // The menu item's check mark has to follow the member, which was just changed without going
  // through the menu. The name must match an entry of the main menu table.
  Command(QStringLiteral("ShowPreviews1"))->setChecked(ShowProjectsPreviews);
  // Only the value 1 means left; any other number puts the panel on the right. SaveLayout writes 1
  // or 0.
  SetSidePanelAlign(RegReadInteger(L, Key("ColorPanel_Align"), 1) == 1 ? Qt::AlignLeft : Qt::AlignRight);
  CustomPaletteColors = RegReadInteger(L, Key("custom_palette_colors"), PaletteGrid1->NumberOfColors());
  // The grid always gets between 1 and 4096 colours: a stored 0 becomes 1 and 5000 becomes 4096.
  // SaveLayout writes back the grid's own count, not the member.
  PaletteGrid1->SetNumberOfColors(std::clamp(CustomPaletteColors, 1, 4096));
  HasRulers = RegReadBool(L, Key("HasRulers"), false);
  Command(QStringLiteral("Rulers1"))->setChecked(HasRulers);
  ShowRulersAndScrollbars(false, 2, 2, HasRulers ? 0 : 1);
  if (G_GlobalOptions && G_GlobalOptions->GL_OPT_APPEARENCE_SKINENABLED) {
    // The skin is loaded before it is activated, so the change handler works with the chosen
    // skin's data.
    SkinData1->LoadFromStore(*SkinStore1, G_GlobalOptions->GL_OPT_APPEARENCE_SKINCURRENT);
    // A skin that is already active has its handler called directly; an inactive one reaches the
    // handler by being switched on.
    if (SkinData1->Active())
      SkinData1SkinChanged();
    else
      SkinData1->SetActive(true);  // fires the skin change, which colours the window
  } else {
    PageControl_EditMode->setDocumentMode(true);
    ScreenAdjust_LoadSkinColors(nullptr);
    // clBtnFace names a system colour rather than an RGB value, so it is resolved to the actual
    // colour before being kept.
    BackgroundColor = ColorToRGB(clBtnFace);
    ScreenAdjust_ApplyColors(this);
  }
  LoadCustomCursors();
}

// The counterpart of LoadLayout. Several values come straight from the widgets, such as bar
// positions, the container width and the window rectangle, so it must run while the window is
// still laid out as the user left it.
void TFormMain_Kavro::SaveLayout() {
  // The colours themselves go to palette files; the settings store holds only the number of
  // colours of the first grid.
  PaletteGrid1->SaveToFile(G_LastPalette1File);
  PaletteGrid2->SaveToFile(G_LastPalette2File);
  for (QToolBar* bar : {ToolBar_MenuFile, ToolBar_MenuEdit, ToolBar_MenuBatch}) {
    // The position within the window is stored, not a row number; LoadLayout works out the rows
    // again from the tops.
    RegWriteInteger(L, bar->objectName() + QStringLiteral(".Left"), bar->x());
    RegWriteInteger(L, bar->objectName() + QStringLiteral(".top"), bar->y());
  }
  RegWriteBool(L, Key("ToolBar_MenuFile.Show"), ShowToolbarFile);
  RegWriteBool(L, Key("ToolBar_MenuCorrection.Show"), ShowToolbarCorrection);
  RegWriteBool(L, Key("ToolBar_MenuBatch.Show"), ShowToolbarBatch);
  RegWriteInteger(QStringLiteral("Settings_General"), Key("Last_EditMode"), G_EditMode);
  // Without an options object the stored tolerance is left untouched.
  if (G_GlobalOptions)
    RegWriteInteger(QStringLiteral("Options_General"), Key("Tolerance_AutoCrop"), G_GlobalOptions->GL_OPT__OTHER_AUTOCROPTOL);
  RegWriteInteger(L, Key("FloatingWindows_Container_Width"), Panel_Container->width());
  RegWriteInteger(L, Key("Work_Color"), WorkColor);
  RegWriteFloat(L, Key("Plugin_forecolor"), PluginForeColor);
  RegWriteFloat(L, Key("Plugin_backcolor"), PluginBackColor);
  RegWriteBool(L, Key("FloatingWindows_Anchor"), FloatingWindowsAnchored);
  Layout_WriteFloatingWindows();
  RegWriteBool(L, Key("Show_ProjectsPreviews"), ShowProjectsPreviews);
  RegWriteInteger(L, Key("ColorPanel_Align"), SidePanelLeft ? 1 : 0);
  // The rectangle is written only for a window that is not maximised. After a session at 900 x 600
  // and a later one closed maximised, the store still holds 900 x 600 for the next normal start,
  // instead of the size of the whole screen.
  const bool maximized = isMaximized();
  RegWriteBool(L, Key("MainForm_maximized"), maximized);
  if (!maximized) {
    RegWriteInteger(L, Key("MainForm_x"), x());
    RegWriteInteger(L, Key("MainForm_y"), y());
    RegWriteInteger(L, Key("MainForm_w"), width());
    RegWriteInteger(L, Key("MainForm_h"), height());
  }
  RegWriteInteger(L, Key("custom_palette_colors"), PaletteGrid1->NumberOfColors());
  RegWriteBool(L, Key("HasRulers"), HasRulers);
  SaveAllPalettePositions();
}

// Rebuilds the map from nothing, so it can be called again. Afterwards every number in the table
// has a cursor, either the picture or the built-in shape, and a missing picture is not an error.
void TFormMain_Kavro::LoadCustomCursors() {
  FCursors.clear();
  // The folder name is joined without a separator, so G_AppDataFolder has to end in a slash:
  // "/data/" gives "/data/cursors/MYZOOM.png". An empty folder name means no pictures are looked
  // for.
  const QString folder = G_AppDataFolder.isEmpty() ? QString() : G_AppDataFolder + QStringLiteral("cursors/");
  for (const CursorEntry& e : CursorTable) {
    const QString file = folder + QLatin1String(e.Name) + QStringLiteral(".png");
    // Without the test for an empty folder the bare file name would be looked up in the current
    // directory.
    if (!folder.isEmpty() && QFileInfo(file).isFile()) {
      QPixmap pm(file);
      // A file that cannot be decoded gives a null pixmap and falls through to the shape below.
      if (!pm.isNull()) {
        // The hot spot is the middle of the picture, rounded down: (16, 16) for 32 x 32 and also
        // for 33 x 33. A picture must therefore be drawn with its active point in the centre.
        FCursors[e.Number] = QCursor(pm, pm.width() / 2, pm.height() / 2);
        continue;
      }
    }
    FCursors[e.Number] = QCursor(e.Shape);
  }
}

// Numbers outside the table, such as 4 or 61, give the plain arrow, as does any number before
// LoadCustomCursors has run. The lookup uses find, so asking for an unknown number adds nothing to
// the map.
QCursor TFormMain_Kavro::CustomCursor(int Number) const {
  const auto it = FCursors.find(Number);
  return it == FCursors.end() ? QCursor(Qt::ArrowCursor) : it->second;
}

// Options 0, 1 and 2 index the three backgrounds, and 0 is also used when there is no options
// object. Any other value leaves the panel's colour alone, but an open project is still redrawn.
void TFormMain_Kavro::ApplyBackgroundColor() {
  const int option = G_GlobalOptions ? G_GlobalOptions->GL_OPT_APPEARENCE_DISPLAYCOLOR : 0;
  if (option >= 0 && option <= 2) {
    // The panel's own palette is copied and only its Window colour replaced, so its other colours
    // are kept.
    QPalette p = Panel_PicBackground->palette();
    p.setColor(QPalette::Window, TColorToQColor(CanvasBackgrounds[option]));
    Panel_PicBackground->setPalette(p);
    // A child widget does not fill itself with its Window colour by default, so without this the
    // new colour might not show.
    Panel_PicBackground->setAutoFillBackground(true);
  }
  // RefreshView is a callback that may be unset, so it is tested before the call.
  if (ProjectIsOpen() && RefreshView) RefreshView(true, false);
}

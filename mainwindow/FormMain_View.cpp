// The window's two states (no project, projects open), the popups built from the menus, the
// rulers and scroll bars, the side panel's side, the tool bars, the undo gauge and the recent
// colours.
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidgetAction>

#include <algorithm>
#include <cmath>

#include "KG_Comps/CheckCombo.h"
#include "KG_Comps/PaletteGrid.h"
#include "KG_Comps/ScreenAdjust.h"
#include "dialogs/FormTimedInfo.h"
#include "KG_Comps/Slider.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormTools.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "mainwindow/FormMain.h"
#include "platform/skin/SkinData.h"
#include "platform/vcl/SystemColors.h"
#include "platform/win/Dialogs.h"

namespace {

// Switches the main window between having a project and having none, and keeps its menus, bars,
// rulers, captions and colour controls in line with that state. EnterProjectState and
// EnterNoProjectState drive the change through the menu, panel, tool bar and ruler methods, where
// a command is enabled only if it also has a handler. The context popups are copies of the main
// menus, and are refilled as they open. Paint colours and edit modes meet in SetPaintColor and
// SetEditMode, which update the globals together with the controls that show them.
const char* const ProjectFileCommands[] = {"MenuItem_File_Close",     "MenuItem_File_CloseAll", "MenuItem_File_SaveFile",
                                           "MenuItem_File_SaveKavro", "MenuItem_File_Print",    "MenuItem_File_Wallpaper",
                                           "MenuItem_File_Info",      "MenuItem_File_SendbyEmail", "Start1",
                                           "Startfromto1",            "Stop1"};
// Each pair is a tool button's object name and the command that becomes its default action in
// SetProjectToolbars.
const char* const ReboundButtons[][2] = {{"ToolButton13", "Copia1"},       {"ToolButton14", "Taglia1"},
                                         {"toolbutton_paste", "Pasteasnewlayer1"}, {"ToolButton6", "RotateLeft1"},
                                         {"ToolButton7", "RotateRight1"},  {"ToolButton_crop", "CropBackground1"},
                                         {"ToolButton_curves", "MenuItem_Curves"}};

}  // namespace

void TFormMain_Kavro::EnterProjectState() {
  EnableProjectMenus();
  ShowWorkPanels();
  EnableProjectToolbars();
  // The codes 1, 1, 2 hide both scroll bars and leave the rulers as the user set them.
  ShowRulersAndScrollbars(true, 1, 1, 2);
  Image1->setVisible(true);
}

void TFormMain_Kavro::EnterNoProjectState() {
  DisableProjectMenus();
  setWindowTitle(MainCaption);
  HideWorkPanels();
  DisableProjectToolbars();
  ShowRulersAndScrollbars(false, 1, 1, 2);
  HideAllPalettes();
  Image1->setVisible(false);
}

// The top items Edit to Tasks (second to third from the end) follow the state; File, Options
// and Help stay.
static void SetProjectMenus(TFormMain_Kavro* w, const std::vector<QAction*>& top, bool on) {
  // File at index 0 and the last two items are passed over: with 8 top menus, indices 1 to 5 are
  // switched. Adding 2 to i, instead of subtracting it from the unsigned size, keeps a list
  // shorter than two from wrapping around.
  for (size_t i = 1; i + 2 < top.size(); ++i) top[i]->setEnabled(on);
  for (const char* name : ProjectFileCommands)
    if (QAction* a = w->Command(QLatin1String(name))) a->setEnabled(on && w->HasCommandHandler(QLatin1String(name)));
  if (QAction* quick = w->Command(QStringLiteral("MenuItem_File_QuickSave")))
    quick->setEnabled(w->HasCommandHandler(QStringLiteral("MenuItem_File_QuickSave")));
}

void TFormMain_Kavro::EnableProjectMenus() { SetProjectMenus(this, FTopMenus, true); }
void TFormMain_Kavro::DisableProjectMenus() { SetProjectMenus(this, FTopMenus, false); }

void TFormMain_Kavro::ShowWorkPanels() {
  Panel_Side->setVisible(true);
  Panel_Side->setEnabled(true);
  Panel_PicBackground->setEnabled(true);
  QPalette p = Panel_PictureBar->palette();
  p.setColor(QPalette::Window, TColorToQColor(BackgroundColor));
  Panel_PictureBar->setPalette(p);
  // A plain panel paints the palette's window colour only when auto fill is on.
  Panel_PictureBar->setAutoFillBackground(true);
  Panel_PictureBar->setVisible(true);
  Panel_PictureBar->setEnabled(true);
}

void TFormMain_Kavro::HideWorkPanels() {
  // While a project is still open the panels are only disabled, not hidden, so the layout around
  // the picture does not jump.
  if (!ProjectIsOpen()) {
    Panel_Side->setVisible(false);
    Panel_PictureBar->setVisible(false);
  }
  Panel_Container->setFixedWidth(1);
  Panel_Side->setEnabled(false);
  Panel_PicBackground->setEnabled(false);
  Panel_PictureBar->setEnabled(false);
}

static void SetProjectToolbars(TFormMain_Kavro* w, bool on) {
  // Accepts null, so that results of Command and defaultAction can be passed straight in. The
  // handler is looked up by the action's object name, which must therefore equal the command name.
  auto enable = [w, on](QAction* a) {
    if (a) a->setEnabled(on && w->HasCommandHandler(a->objectName()));
  };
  w->toolbar1->setEnabled(on);
  for (QToolButton* b : w->toolbar1->findChildren<QToolButton*>()) enable(b->defaultAction());
  enable(w->Command(QStringLiteral("MenuItem_File_SaveFile")));
  enable(w->Command(QStringLiteral("MenuItem_File_QuickSave")));
  for (QToolBar* bar : {w->ToolBar_MenuEdit, w->ToolBar_MenuBatch}) {
    bar->setEnabled(on);
    // A command needs its handler; the holder of a widget on the bar (the script list, a button)
    // is no command and follows the bar, and a button then follows its command.
    for (QAction* a : bar->actions())
      if (qobject_cast<QWidgetAction*>(a))
        a->setEnabled(on);
      else
        enable(a);
    // Runs after the loop over the bar's actions, so that a button's command has the last word
    // over the state its holder took from the bar.
    for (QToolButton* b : bar->findChildren<QToolButton*>())
      if (QAction* command = b->defaultAction()) {
        enable(command);
        b->setEnabled(command->isEnabled());
      }
  }
  for (const char* name : {"ToolButton_ShowGrid", "ToolButton_ShowGuides", "ToolButton_Snap"}) enable(w->Command(QLatin1String(name)));
  for (const auto& pair : ReboundButtons) {
    auto* button = w->findChild<QToolButton*>(QLatin1String(pair[0]));
    QAction* item = w->Command(QLatin1String(pair[1]));
    // From here the button takes its text, icon and state from the command. Repeating this at
    // every state change is harmless, since the same action is set again.
    if (button && item) button->setDefaultAction(item);
    enable(item);
  }
  if (auto* paste = w->findChild<QToolButton*>(QStringLiteral("toolbutton_paste")))
    if (QAction* item = w->Command(QStringLiteral("Pasteasnewlayer1"))) paste->setEnabled(item->isEnabled());
}

void TFormMain_Kavro::EnableProjectToolbars() { SetProjectToolbars(this, true); }
void TFormMain_Kavro::DisableProjectToolbars() { SetProjectToolbars(this, false); }

void TFormMain_Kavro::EnableUI() {
  setEnabled(true);
  if (FormLayers) FormLayers->setEnabled(true);
}

void TFormMain_Kavro::DisableUI() {
  setEnabled(false);
  if (FormLayers) FormLayers->setEnabled(false);
}

void TFormMain_Kavro::BuildPopupMenus() {
  PopupMenu_Object = new QMenu(this);
  PopupMenu_Object->setObjectName(QStringLiteral("PopupMenu_Object"));
  PopupMenu_ImageLayer = new QMenu(this);
  PopupMenu_ImageLayer->setObjectName(QStringLiteral("PopupMenu_ImageLayer"));
  PopupMenu_TextLayer = new QMenu(this);
  PopupMenu_TextLayer->setObjectName(QStringLiteral("PopupMenu_TextLayer"));
  const struct {
    QMenu* popup;
    const char* menu;
    const char* update;  // the menu's own handler, which updates it first
  } popups[] = {{PopupMenu_Object, "Oggetto1", "Oggetto1"},
                {PopupMenu_ImageLayer, "ImageLayer2", "ImageLayer1"},
                {PopupMenu_TextLayer, "TextLayer1", "TextLayer1"}};
  // Each popup is filled once now and again whenever it opens. The second entry names the menu to
  // copy and the third the handler to run, and for the image layer popup these two differ.
  for (const auto& p : popups) {
    QMenu* source = MenuOf(QLatin1String(p.menu));
    FillPopupFromMenu(p.popup, source);
    const QString update = QLatin1String(p.update);
    QMenu* popup = p.popup;
    // The handler runs before the copy is made, so the copy picks up the states it has just set.
    // It is looked up at opening time, so it may be registered after this method has run.
    connect(popup, &QMenu::aboutToShow, this, [this, popup, source, update] {
      if (auto it = FHandlers.find(update); it != FHandlers.end() && it->second) it->second();
      FillPopupFromMenu(popup, source);
    });
  }
  // "Position" of the canvas menu is a copy of the layer's "Position".
  if (QMenu* position = MenuOf(QStringLiteral("Position1"))) {
    PopupMenu_RightClick = new QMenu(this);
    PopupMenu_RightClick->setObjectName(QStringLiteral("PopupMenu_RightClick"));
    auto* position2 = new QMenu(position->title(), PopupMenu_RightClick);
    position2->setObjectName(QStringLiteral("Position2"));
    FillPopupFromMenu(position2, position);
    QAction* item = PopupMenu_RightClick->addMenu(position2);
    item->setObjectName(QStringLiteral("Position2"));
    // The copy is entered in both maps under its own name, so that lookups by name find it like a
    // menu built elsewhere.
    FMenus[QStringLiteral("Position2")] = position2;
    FCommands[QStringLiteral("Position2")] = item;
    // These are the commands themselves, not copies, so their text and state stay current without
    // a refill.
    for (const char* name : {"ZoomIn1", "ZoomOut1", "MoveTo1"})
      if (QAction* zoom = Command(QLatin1String(name))) PopupMenu_RightClick->addAction(zoom);
  }
}

namespace {

// Whether Menu offers anything to choose: a visible, enabled item or submenu.
bool HasEnabledItem(const QMenu* Menu) {
  // A submenu counts through its own action, so its enabled state must be settled before this is
  // asked. An empty menu gives false.
  for (const QAction* a : Menu->actions())
    if (!a->isSeparator() && a->isVisible() && a->isEnabled()) return true;
  return false;
}

// A submenu with nothing to choose is disabled (and enabled again once it has); a submenu that
// other code disabled stays so.
void UpdateSubmenuStates(QMenu* Menu) {
  // Marks the actions disabled by this function, which tells them apart from those that other code
  // disabled.
  static const char* const AutoDisabled = "KG_AutoDisabled";
  for (QAction* a : Menu->actions()) {
    QMenu* sub = a->menu();
    if (!sub) continue;
    // The earlier verdict is undone first, so that the check below judges the submenu by its
    // present contents.
    if (a->property(AutoDisabled).toBool()) {
      a->setEnabled(true);
      a->setProperty(AutoDisabled, false);
    }
    if (!a->isEnabled()) continue;
    // Inner menus are settled before the outer one is judged. If A holds only B, and B holds only
    // disabled items, B is disabled first and A then has nothing to offer and is disabled too.
    UpdateSubmenuStates(sub);
    if (!HasEnabledItem(sub)) {
      a->setEnabled(false);
      a->setProperty(AutoDisabled, true);
    }
  }
}

}  // namespace

// Reaches only the menus that exist when it is called. Slots run in the order they were connected,
// so for the popups of BuildPopupMenus this has to be connected later: their contents are then
// refilled before they are judged.
void TFormMain_Kavro::ConnectSubmenuStates() {
  for (QMenu* menu : findChildren<QMenu*>())
    connect(menu, &QMenu::aboutToShow, this, [menu] { UpdateSubmenuStates(menu); });
}

void TFormMain_Kavro::FillPopupFromMenu(QMenu* Popup, QMenu* Menu) {
  if (!Popup || !Menu) return;
  // Clearing first keeps repeated openings from appending the items again. If either menu is null,
  // the popup keeps what it had.
  Popup->clear();
  for (QAction* child : Menu->actions()) CopyMenuItem(Popup, child);
}

// A copy that runs the source's command and shows its state as it is now.
void TFormMain_Kavro::CopyMenuItem(QMenu* Target, QAction* Source) {
  if (Source->isSeparator()) {
    Target->addSeparator();
    return;
  }
  // Submenus are copied level by level through recursion. Their state is set on the menu action,
  // which is what the parent menu shows.
  if (QMenu* sub = Source->menu()) {
    QMenu* copy = Target->addMenu(Source->text());
    copy->menuAction()->setVisible(Source->isVisible());
    copy->menuAction()->setEnabled(Source->isEnabled());
    copy->menuAction()->setToolTip(Source->toolTip());
    for (QAction* child : sub->actions()) CopyMenuItem(copy, child);
    return;
  }
  QAction* copy = Target->addAction(Source->icon(), Source->text());
  copy->setObjectName(Source->objectName());
  copy->setVisible(Source->isVisible());
  copy->setEnabled(Source->isEnabled());
  copy->setToolTip(Source->toolTip());
  copy->setCheckable(Source->isCheckable());
  copy->setChecked(Source->isChecked());
  // Triggering the source runs its handler and toggles its own check mark, which the next refill
  // copies back. With the source as receiver, the connection ends when the source is deleted.
  connect(copy, &QAction::triggered, Source, &QAction::trigger);
}

void TFormMain_Kavro::ShowRulersAndScrollbars(bool HasProject, int HScroll, int VScroll, int Rulers) {
  // Code 0 shows the widget, 2 leaves it as it is, and other values hide it. Rulers1Click, for
  // example, passes 2, 2 and then 0 or 1 to change the rulers alone.
  auto apply = [](QWidget* w, int how) {
    if (how == 0)
      w->setVisible(true);
    else if (how != 2)
      w->setVisible(false);
  };
  apply(ScrollBar1, HScroll);
  apply(ScrollBar2, VScroll);
  apply(RulerBox_X, Rulers);
  apply(RulerBox_Y, Rulers);
  // isHidden reports the widget's own setting. isVisible would also be false while a parent panel
  // is hidden, which can still be the case at this point.
  const bool rulers = !RulerBox_X->isHidden();
  Panel_Horz_ScrollAndRuler->setVisible(HasProject && (rulers || !ScrollBar1->isHidden()));
  Panel_Vert_ScrollAndRuler->setVisible(HasProject && (rulers || !ScrollBar2->isHidden()));
  Panel_RulerBox1->setVisible(rulers);
  Panel_Scrollbar1->setVisible(!ScrollBar1->isHidden());
  // Each band adds its size only when shown: rulers alone give RulerBand, rulers and scroll bar
  // give the sum, neither gives 0.
  const int h = (rulers ? RulerBand : 0) + (ScrollBar1->isHidden() ? 0 : ScrollBand);
  const int v = (rulers ? RulerBand : 0) + (ScrollBar2->isHidden() ? 0 : ScrollBand);
  Panel_Horz_ScrollAndRuler->setFixedHeight(std::max(h, 0));
  Panel_Vert_ScrollAndRuler->setFixedWidth(std::max(v, 0));
  RulerBox_X->setFixedHeight(RulerBand);
  RulerBox_Y->setFixedWidth(RulerBand);
  // Keeps the spacer as high as the horizontal panel beside it, and at 0 when that panel is
  // hidden.
  Panel_Rulers_Distance->setFixedHeight(Panel_Horz_ScrollAndRuler->isHidden() ? 0 : h);
  RulerBox_X->update();
  RulerBox_Y->update();
}

void TFormMain_Kavro::SetSidePanelAlign(Qt::Alignment Align) {
  // Alignments other than exactly Qt::AlignRight count as left.
  SidePanelLeft = Align != Qt::AlignRight;
  auto* main = static_cast<QHBoxLayout*>(Panel_Window->parentWidget()->layout());
  main->removeWidget(Panel_Side);
  // The count is read after the removal, so it is the index just past the last remaining item. The
  // cast relies on the parent's layout being a horizontal box.
  main->insertWidget(SidePanelLeft ? 0 : main->count(), Panel_Side);
  // The vertical ruler-and-scroll panel goes to the side panel's side, its ruler to the canvas.
  auto* row = static_cast<QHBoxLayout*>(Panel_Vert_ScrollAndRuler->parentWidget()->layout());
  row->removeWidget(Panel_Vert_ScrollAndRuler);
  row->insertWidget(SidePanelLeft ? 0 : row->count(), Panel_Vert_ScrollAndRuler);
  // Item 1 of the ruler's parent layout is expected to be a nested horizontal layout. If it is a
  // widget, layout() gives null and the ruler stays where it is.
  if (auto* inner = RulerBox_Y->parentWidget()->layout()->itemAt(1)->layout()) {
    auto* box = static_cast<QHBoxLayout*>(inner);
    box->removeWidget(RulerBox_Y);
    box->insertWidget(SidePanelLeft ? box->count() : 0, RulerBox_Y);
  }
}

void TFormMain_Kavro::menu_Env_LayoutAlign_LeftClick() { SetSidePanelAlign(Qt::AlignLeft); }
void TFormMain_Kavro::menu_Env_LayoutAlign_RightClick() { SetSidePanelAlign(Qt::AlignRight); }

// Shows the three bars according to their flags and writes the flags back to the check marks, so
// that both agree even when a flag was changed by something other than its menu item. The three
// commands must already exist.
void TFormMain_Kavro::ApplyToolbarVisibility() {
  ResizeToolbars();
  ToolBar_MenuFile->setVisible(ShowToolbarFile);
  ToolBar_MenuEdit->setVisible(ShowToolbarCorrection);
  ToolBar_MenuBatch->setVisible(ShowToolbarBatch);
  Command(QStringLiteral("ShowToolbar_File1"))->setChecked(ShowToolbarFile);
  Command(QStringLiteral("ShowToolbar_Corr1"))->setChecked(ShowToolbarCorrection);
  Command(QStringLiteral("ShowToolbar_Batch1"))->setChecked(ShowToolbarBatch);
}

void TFormMain_Kavro::ShowToolbar_File1Click() {
  ShowToolbarFile = Command(QStringLiteral("ShowToolbar_File1"))->isChecked();
  ApplyToolbarVisibility();
}
void TFormMain_Kavro::ShowToolbar_Corr1Click() {
  ShowToolbarCorrection = Command(QStringLiteral("ShowToolbar_Corr1"))->isChecked();
  ApplyToolbarVisibility();
}
void TFormMain_Kavro::ShowToolbar_Batch1Click() {
  ShowToolbarBatch = Command(QStringLiteral("ShowToolbar_Batch1"))->isChecked();
  ApplyToolbarVisibility();
}

void TFormMain_Kavro::ResizeToolbars() {
  for (QToolBar* bar : {ToolBar_MenuFile, ToolBar_MenuEdit}) {
    bar->adjustSize();
    bar->update();
  }
  // The batch bar is as wide as its contents: the script list at its set width and the three buttons.
  ToolBar_MenuBatch->setFixedWidth(ToolBar_MenuBatch->sizeHint().width());
  // The batch bar takes the height of the edit bar, so that the two line up.
  ToolBar_MenuBatch->setFixedHeight(ToolBar_MenuEdit->sizeHint().height());
  ToolBar_MenuBatch->update();
}

void TFormMain_Kavro::KeepKeyboardOnCanvas() {
  // While a plug-in runs, the focus is left to its windows.
  if (PluginRunning) return;
  if (isEnabled() && !hasFocus() && qApp->applicationState() == Qt::ApplicationActive && !BatchScriptCombo->DroppedDown())
    setFocus();
  if (isActiveWindow() && !Slider_zoom->hasFocus()) Slider_zoom->setFocus();
}

void TFormMain_Kavro::UpdateUndoGauge() {
  // 200 is the fallback while no UndoDepth callback is set. The history slider is only ever
  // lowered here: with a depth of 50, a maximum of 80 becomes 50 and one of 30 stays, to grow
  // again in UndoRecordSaved.
  const int depth = UndoDepth ? UndoDepth() : 200;
  Gauge_Undobuffer->setMaximum(depth);
  if (FormTools && FormTools->Slider_TabHistory && FormTools->Slider_TabHistory->MaxValue() > depth)
    FormTools->Slider_TabHistory->SetMaxValue(depth);
}

// Keeps the cells ordered from the newest colour to the oldest, at a fixed count. A colour already
// in the list moves to the front instead of appearing twice: adding C to A B C D gives C A B D. A
// new colour pushes out the last one: adding E to A B C D gives E A B C.
void TFormMain_Kavro::AddRecentColor(TColor Color) {
  auto& cells = PaletteGrid2->Colors;
  const int n = int(cells.size());
  if (n == 0) return;
  if (cells[0] == Color) return;
  int found = -1;
  for (int j = n - 1; j >= 1; --j)
    if (cells[size_t(j)] == Color) {
      found = j;
      break;
    }
  const int last = found >= 0 ? found : n - 1;
  // Runs from the back so that each cell is read before it is overwritten. Cells behind the found
  // one keep their places.
  for (int j = last; j >= 1; --j) cells[size_t(j)] = cells[size_t(j - 1)];
  cells[0] = Color;
  if (PaletteGrid2) PaletteGrid2->update();
}

void TFormMain_Kavro::UpdateCaption() {
  QString caption = MainCaption;
  // A ProjectCaption callback, when set, replaces the file details built below. Without an open
  // project the plain program caption remains.
  if (ProjectIsOpen() && ProjectCaption) {
    caption += QStringLiteral(":  ") + ProjectCaption();
  } else if (ProjectIsOpen() && G_CurrentProject) {
    const TKavro_Project& p = *G_CurrentProject;
    caption += QStringLiteral(":  ") + p.FileName + QStringLiteral(" : ") + QString::number(p.PictureBytes) +
               QStringLiteral(" bytes    ") + QString::number(p.CanvasWidth) + QStringLiteral(" X ") +
               QString::number(p.CanvasHeight) + QStringLiteral(" DPI= ") + QString::number(p.ResolutionX);
  }
  setWindowTitle(caption);
}

void TFormMain_Kavro::ShowPreviews1Click() {
  ShowProjectsPreviews = Command(QStringLiteral("ShowPreviews1"))->isChecked();
  ApplyTabPreviews();
}

void TFormMain_Kavro::Rulers1Click() {
  HasRulers = Command(QStringLiteral("Rulers1"))->isChecked();
  // The scroll bars keep their state. The view is refreshed afterwards because the rulers change
  // the room left for the canvas.
  ShowRulersAndScrollbars(ProjectIsOpen(), 2, 2, HasRulers ? 0 : 1);
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::Options1Click() {
  if (QAction* current = Command(QStringLiteral("menuitem_Options_CurrentProject")))
    current->setEnabled(ProjectIsOpen() && HasCommandHandler(current->objectName()));
}

void TFormMain_Kavro::Clear1Click() {
  if (MessageDlg(QStringLiteral("Clear the colors in this palette?"), mtConfirmation, mbYesNo, 0) != mrYes) return;
  (RecentColorsLastUsed ? PaletteGrid2 : PaletteGrid1)->ClearColors();
}

void TFormMain_Kavro::ShowStatusPopup(const QString& Text) {
  // The pointer becomes null when the window is destroyed, so the next text creates a new one
  // instead of using a dead object.
  static QPointer<TFormTimedInfo> info;
  if (Text.isEmpty()) {
    if (info) info->close();
    return;
  }
  if (!info) {
    info = new TFormTimedInfo;
    info->setFixedWidth(300);
  }
  // Centred only when it is about to appear, so a window the user has moved stays put while its
  // text changes.
  if (info->isHidden()) {
    if (const QScreen* s = QGuiApplication::primaryScreen())
      info->move(s->geometry().center() - QPoint(info->width() / 2, info->height() / 2));
    info->show();
  }
  info->Label1->setText(Text);
  // Lets the new text be painted while a long job holds the event loop. User input is left out, so
  // that no click can start another command in the middle of that job.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFormMain_Kavro::SkinData1SkinChanged() {
  // The skin's colours are loaded before they are applied, first to this window and then to those
  // palettes that exist.
  ScreenAdjust_LoadSkinColors(SkinData1);
  ScreenAdjust_ApplyColors(this);
  ScreenAdjust_ApplyFont(this, false, true);
  ApplyBackgroundColor();
  for (TPaletteFrame* p : {static_cast<TPaletteFrame*>(FormTools), static_cast<TPaletteFrame*>(FormLayers), FormTexture,
                           FormGradients, FormProjectInfo})
    if (p) {
      ScreenAdjust_ApplyColors(p);
      ScreenAdjust_ApplyFont(p, false, true);
    }
}

void TFormMain_Kavro::RefreshViewRecompose() {
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::ApplyTabPreviews() {
  // With previews, an icon height of 100 gives tabs of 118 pixels. Without them, a font size of 10
  // gives 17 + 4 = 21.
  QTabBar* bar = TabPageControl->tabBar();
  // With previews the tabs fit the thumbnails; without, the UI font.
  const int tabHeight = ShowProjectsPreviews ? int(std::nearbyint(1.18 * TabPageControl->iconSize().height()))
                                             : int(std::nearbyint(1.7 * ScreenAdjust_FontSize)) + 4;
  // Only removes icons when previews are off; the thumbnails themselves are not made here.
  for (int i = 0; i < TabPageControl->count(); ++i)
    if (!ShowProjectsPreviews) TabPageControl->setTabIcon(i, QIcon());
  bar->setFixedHeight(tabHeight);
  TabPageControl->setMaximumHeight(QWIDGETSIZE_MAX);
  TabPageControl->tabBar()->update();
}

// ---- painting mode and colours

void TFormMain_Kavro::ShowEditModePage(int32_t Page) {
  if (Page < 0 || Page > 2) return;
  PageControl_EditMode->setCurrentIndex(Page);
  QToolButton* buttons[] = {Button_EditMode_Color, Button_EditMode_Texture, Button_EditMode_Retouch};
  buttons[Page]->setChecked(true);
}

void TFormMain_Kavro::SetEditMode(int32_t Mode) {
  // Mode 0 is colour and 1 is texture; other values belong to the retouch page, where the mode
  // less 2 is the type, so mode 5 selects retouch type 3.
  const int32_t page = Mode == 0 ? 0 : Mode == 1 ? 1 : 2;
  ShowEditModePage(page);
  // The page is shown before this test, so that asking for the current mode still brings its page
  // back.
  if (Mode == G_EditMode) return;
  G_EditMode = Mode;
  if (page == 2) {
    // Keeps the type within the list's entries, and gives 0 for an empty list.
    const int32_t type = std::max(0, std::min(ComboBox_Retouch->count() - 1, Mode - 2));
    ComboBox_Retouch->setCurrentIndex(type);
    // Called directly because setCurrentIndex sends no change signal when the type is already the
    // current one.
    RetouchTypeChanged(type);
  }
}

void TFormMain_Kavro::RetouchTypeChanged(int32_t Type) {
  label_Retouchintensity->setText(QStringLiteral("- Intensity +"));
  Slider_RetouchIntensity->setVisible(true);
  if (auto* eye = findChild<QWidget*>(QStringLiteral("GroupBox_EyeColor"))) eye->setVisible(Type == 0);
  // The adjusting types go both ways; the others are an amount.
  const bool signedRange = Type >= 1 && Type <= 9;
  const int32_t low = signedRange ? -50 : 0;
  const int32_t high = signedRange ? 50 : 100;
  // Widen first so that neither bound is refused, then narrow: the position is pulled inside.
  Slider_RetouchIntensity->SetMinValue(std::min(low, Slider_RetouchIntensity->MinValue()));
  Slider_RetouchIntensity->SetMaxValue(high);
  // From 0 to 100 with the position at 80, a signed type sets the minimum to -50 and the maximum
  // to 50, which brings the position to 50. In the other direction the minimum stays at -50 until
  // the maximum is 100, and only then rises to 0.
  Slider_RetouchIntensity->SetMinValue(low);
  if (ProjectIsOpen()) {
    UpdatePaintBrushCursor();
    // The gradient types paint with the current gradient: its palette comes up to choose it.
    if (Type >= 10 && Type <= 12) ShowGradientsPalette();
  }
  ScreenAdjust_SliderHint(Slider_RetouchIntensity);
}

// Converts the colour to hue, saturation and lightness, raises the lightness to at least 0.6 and
// converts back, so that a dark colour keeps its hue. RGB 128, 0, 0 has hue 0 and saturation 1;
// with lightness 0.6, q is 1 and p is 0.2, which gives 255, 51, 51. Black has no saturation and
// becomes the grey 153, 153, 153.
TColor TFormMain_Kavro::LightenEyeColor(TColor Color) {
  const double r = GetRValue(Color) / 255.0, g = GetGValue(Color) / 255.0, b = GetBValue(Color) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double h = 0, s = 0;
  const double l = std::max((mx + mn) / 2, 0.6);
  if (mx > mn) {
    const double d = mx - mn;
    // Saturation is worked out from the original lightness, not the raised one, as the formula
    // belongs to the colour that came in. Since mx is greater than mn, neither divisor can be
    // zero.
    const double l0 = (mx + mn) / 2;
    s = l0 > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    if (mx == r)
      h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g)
      h = (b - r) / d + 2;
    else
      h = (r - g) / d + 4;
    // The hue was counted in sixths of the circle, with 6 added above where red is the maximum and
    // the difference is negative. This brings it into the range 0 to 1.
    h /= 6;
  }
  auto channel = [](double v) { return Byte(std::nearbyint(std::clamp(v, 0.0, 1.0) * 255)); };
  if (s == 0) return RGB(channel(l), channel(l), channel(l));
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const double p = 2 * l - q;
  auto hue = [p, q](double t) {
    // The offsets of a third take t at most one turn outside 0 to 1, so a single correction is
    // enough.
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  return RGB(channel(hue(h + 1.0 / 3)), channel(hue(h)), channel(hue(h - 1.0 / 3)));
}

namespace {

void ShowShapeColor(QFrame* Shape, TColor Color) {
  QPalette p = Shape->palette();
  p.setColor(QPalette::Window, TColorToQColor(Color));
  Shape->setPalette(p);
}

// Reads the same palette role that ShowShapeColor writes, so the frame itself holds the chosen
// colour.
TColor ShapeColor(const QFrame* Shape) { return QColorToTColor(Shape->palette().color(QPalette::Window)); }

}  // namespace

void TFormMain_Kavro::SetPaintColor(TColor Color, bool SetPaint, bool SetOverlay) {
  if (SetOverlay) {
    // The overlay colour is stored lightened, while the swatch shows the colour as chosen.
    G_ColorizeColor = LightenEyeColor(Color);
    ShowShapeColor(Shape_EyeColor, Color);
    // A colour that did not come from the grid's current cell leaves no cell marked.
    if (Color != PaletteGrid_eyecolor->CurrentColor) PaletteGrid_eyecolor->SelectCell(-1);
  }
  if (!SetPaint) return;
  G_PaintColor = Color;
  ShowShapeColor(Shape_Color, Color);
  for (TPaletteGrid* grid : {PaletteGrid1, PaletteGrid2})
    if (Color != grid->CurrentColor) grid->SelectCell(-1);
  Shape_Color->setToolTip(QStringLiteral("R: %1 G: %2 B: %3").arg(GetRValue(Color)).arg(GetGValue(Color)).arg(GetBValue(Color)));
  // A colour choice returns from texture and retouch modes to the colour mode, except from the
  // red-eye retouch, which paints with the eye colour.
  if (G_EditMode != 0 && G_EditMode != 2) SetEditMode(0);
}

// Passes the swatch's colour through SetPaintColor, so that the grids, the tool tip and the edit
// mode follow it. The eye colour is left alone.
void TFormMain_Kavro::Shape_ColorChange() { SetPaintColor(ShapeColor(Shape_Color), true, false); }

void TFormMain_Kavro::SkinData1FormSkin(QWidget*, bool& Skip) {
  // A plug-in's own windows keep their look.
  if (PluginRunning) Skip = true;
}

// ---- menu handlers whose work belongs to other windows

void TFormMain_Kavro::menu_Options_ProgramOptionsClick() {
  // Both option commands share this callback and differ only in the number they pass.
  if (OnShowProgramOptions) OnShowProgramOptions(0);
}

void TFormMain_Kavro::menuitem_Options_CurrentProjectClick() {
  if (OnShowProgramOptions) OnShowProgramOptions(1);
}

void TFormMain_Kavro::SpeedButton_GeomSelectionsClick() {
  QMenu* shapes = findChild<QMenu*>(QStringLiteral("PopupMenu_GeomSelections"));
  if (!shapes || !OnSelectTool) return;
  const QList<QAction*> items = shapes->actions();
  for (int32_t id = 0; id < ToolIdCount; ++id) {
    const TToolTraits& tool = Tool_Traits(ToolId(id));
    // MenuItem is an index into the popup's whole action list, separators included, so adding or
    // moving an entry there means changing the tool traits as well. A negative index marks a tool
    // without an entry. The first tool whose entry is checked is selected, and if none is checked
    // nothing happens.
    if (tool.MenuItem >= 0 && tool.MenuItem < items.size() && items[tool.MenuItem]->isChecked()) {
      OnSelectTool(tool.Id);
      return;
    }
  }
}

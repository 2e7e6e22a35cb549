// The window's start, layout, palettes, states, dialog convention and shutdown.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolBar>

#include <atomic>

#include "KG_Comps/PaletteGrid.h"
#include "MainWindowFixture.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "dialogs/EditDialog.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormTools.h"
#include "document/KavroSaveThread.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "mainwindow/Startup.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Thread.h"
#include "platform/win/Dialogs.h"
#include "support/ProcessUntil.h"

// The lookups go by object name, not by member, so renaming an object breaks this test even where
// the code still compiles.
TEST_F(MainWindowTest, TheSkeletonHasItsControlsTimersAndMenusByName) {
  auto form = NewForm();
  for (const char* name : {"Timer_Display", "Timer_Selections", "Timer_CheckParametersQue", "Timer_Layer_Operations",
                           "Timer_VersionChecker"})
    EXPECT_NE(form->findChild<QObject*>(QLatin1String(name)), nullptr) << name;
  // Intervals are in milliseconds. The version timer must already be running once the post-create
  // step is done.
  EXPECT_EQ(form->Timer_Display->interval(), 10);
  EXPECT_EQ(form->Timer_VersionChecker->interval(), 1500);
  EXPECT_TRUE(form->Timer_VersionChecker->isActive());
  for (const char* name : {"Panel_Container", "Panel_Side", "Panel_PictureBar", "Panel_PicBackground", "PaletteGrid1",
                           "PageControl_EditMode", "ToolBar_MenuFile", "ToolBar_MenuEdit", "ToolBar_MenuBatch",
                           "toolbar1", "Gauge_Undobuffer", "Slider_zoom", "ScrollBar1", "ScrollBar2", "RulerBox_X"})
    EXPECT_NE(form->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
  for (const char* name : {"MenuItem_File_OpenFile", "MenuItem_File_QuickSave", "Copia1", "Oggetto1", "ImageLayer2",
                           "TextLayer1", "Position1", "Position2", "Delete1", "menuitem_AlphaChannel_NoOption",
                           "speedbutton_Paint", "Start1", "MenuItem_Filter_3017"})
    EXPECT_NE(form->Command(QLatin1String(name)), nullptr) << name;
  // A filter command carries its number in the dynamic property Code, and that number must agree
  // with the one in its name.
  EXPECT_EQ(form->Command(QStringLiteral("MenuItem_Filter_3017"))->property("Code").toInt(), 3017);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Kavro Glimmerpane v. 6.5.8 "));
}

TEST_F(MainWindowTest, WithoutAProjectOnlyFileOptionsAndHelpAreUsable) {
  auto form = NewForm();
  const QStringList top{"File1", "Modifica2", "View1", "Regolazione1", "MenuOneClickFix1", "MenuExposure1",
                        "MenuColor1", "MenuDetail1", "MenuFiltriEffetti1", "MenuTransform1", "Oggetto1",
                        "ImageLayer1", "Maschera1", "Tasks1", "Options1", "Help1"};
  for (int i = 0; i < top.size(); ++i) {
    // The order of the list carries the rule: of its 16 names only index 0 (File1) and indexes 14
    // and 15 (Options1, Help1) are usable without a project. A new name belongs between them
    // unless it is usable too.
    const bool usable = i == 0 || i >= top.size() - 2;
    EXPECT_EQ(form->Command(top[i])->isEnabled(), usable) << top[i].toStdString();
  }
  // isHidden is true only for a widget that is itself hidden, so the check holds whether or not
  // the main window has been shown. A negated isVisible would also pass merely because a parent is
  // not on the screen.
  EXPECT_TRUE(form->Panel_Side->isHidden());
  EXPECT_TRUE(form->Panel_PictureBar->isHidden());
  EXPECT_TRUE(form->Panel_Horz_ScrollAndRuler->isHidden());
  EXPECT_TRUE(form->Panel_Vert_ScrollAndRuler->isHidden());
  // A command whose part has not come is disabled; the exit is there.
  EXPECT_FALSE(form->Command(QStringLiteral("MenuItem_File_Print"))->isEnabled());
  EXPECT_TRUE(form->Command(QStringLiteral("MenuItem_File_Exit"))->isEnabled());
  // Projects is what the overridden OpenProjectCount returns, so from here on the window counts
  // one open project.
  form->Projects = 1;
  form->EnterProjectState();
  for (const QString& name : top) EXPECT_TRUE(form->Command(name)->isEnabled()) << name.toStdString();
}

TEST_F(MainWindowTest, PictureCommandsSitInTheirOwnMenus) {
  auto form = NewForm();
  // The visible item of that text directly in the menu bar's menu of that title.
  const auto offers = [&](const QString& Menu, const QString& Item) {
    for (QAction* top : form->menuBar()->actions()) {
      // Menu titles are compared without their mnemonic ampersand, while item texts must match
      // exactly. Submenus are not searched, so an item one level deeper does not count as offered.
      if (!top->menu() || top->text().remove(QLatin1Char('&')) != Menu) continue;
      for (QAction* a : top->menu()->actions())
        if (a->isVisible() && a->text() == Item) return true;
    }
    return false;
  };
  const std::pair<const char*, const char*> placed[] = {
      {"Transform", "Rotate 90° Left"}, {"Transform", "Rotate 90° Right"},
      {"Transform", "Rotate 180°"},     {"Transform", "Auto Rotate (matching straight lines)"},
      {"Transform", "Auto Crop"},       {"One-Click Fix", "Quick Fix Wizard.."}};
  // The texts go through fromUtf8 because the degree sign lies outside ASCII.
  for (const auto& [menu, item] : placed)
    EXPECT_TRUE(offers(QString::fromUtf8(menu), QString::fromUtf8(item))) << menu << " > " << item;
  // The reverse check: the same commands must not show up in these other menus.
  for (const auto& [menu, item] : {std::pair{"Process", "Rotate 90° Left"}, std::pair{"Edit", "Auto Crop"},
                                   std::pair{"Tasks", "Quick Fix Wizard.."}})
    EXPECT_FALSE(offers(QString::fromUtf8(menu), QString::fromUtf8(item))) << menu << " > " << item;
}

// The list keeps its length of three. A colour already in it moves to the front and the ones
// before it shift back: green added to red, green, blue gives green, red, blue. A new colour
// pushes out the last one: white gives white, red, green.
TEST_F(MainWindowTest, RecentColoursMoveToTheFront) {
  auto form = NewForm();
  const TColor red = clRed, green = clLime, blue = clBlue;
  struct Case {
    TColor Added;
    std::vector<TColor> Expected;
  } cases[] = {{blue, {blue, red, green}}, {green, {green, red, blue}}, {clWhite, {clWhite, red, green}},
               {red, {red, green, blue}}};
  for (const Case& c : cases) {
    // Each case starts from the same list, because AddRecentColor changes it in place.
    form->PaletteGrid2->Colors = {red, green, blue};
    form->AddRecentColor(c.Added);
    EXPECT_EQ(form->PaletteGrid2->Colors, c.Expected);
  }
}

// The hive is new for this test, so what the window shows here are the defaults used when no
// layout is stored.
TEST_F(MainWindowTest, AFirstStartOpensMaximisedWithDefaultToolbarsAndAnchoredPalettes) {
  auto form = NewForm();
  EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
  EXPECT_TRUE(form->ShowToolbarFile);
  EXPECT_TRUE(form->ShowToolbarCorrection);
  EXPECT_FALSE(form->ShowToolbarBatch);
  EXPECT_TRUE(form->FloatingWindowsAnchored);
  EXPECT_TRUE(form->ShowProjectsPreviews);
  EXPECT_FALSE(form->HasRulers);
  EXPECT_TRUE(form->Command(QStringLiteral("ShowToolbar_File1"))->isChecked());
  EXPECT_FALSE(form->Command(QStringLiteral("ShowToolbar_Batch1"))->isChecked());
}

// The first window lives in a block of its own and is gone before the second one is made, so the
// values can reach the second only through the settings store. Nearly every value set is the
// opposite of its first-start default, or one that a default is unlikely to match.
TEST_F(MainWindowTest, TheLayoutAndPalettePositionsPersistThroughTheSettingsStore) {
  {
    auto form = NewForm();
    form->setWindowState(Qt::WindowNoState);
    form->setGeometry(40, 50, 900, 700);
    form->ShowToolbarBatch = true;
    form->ShowToolbarCorrection = false;
    form->FloatingWindowsAnchored = false;
    form->PaletteVisibleLayers = false;
    form->HasRulers = true;
    form->WorkColor = RGB(10, 20, 30);
    form->EditMode = 1;
    form->SidePanelLeft = false;
    form->PaletteGrid2->Colors = {clRed, clBlue};
    // The palettes must exist before SaveLayout, which also stores their positions, each under the
    // palette's class name.
    Startup_CreatePalettes(form.get());
    form->FormTools->move(123, 45);
    form->SaveLayout();
  }
  // The fallback passed to each read differs from the expected value, so a key that was never
  // written fails the check instead of passing by default.
  EXPECT_FALSE(RegReadBool(LayoutSection, QStringLiteral("MainForm_maximized"), true));
  EXPECT_EQ(RegReadInteger(QStringLiteral("TFormTools"), QStringLiteral("xpos"), 0), 123);
  EXPECT_EQ(RegReadInteger(QStringLiteral("TFormTools"), QStringLiteral("ypos"), 0), 45);
  auto form = NewForm();
  EXPECT_FALSE(form->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(form->width(), 900);
  EXPECT_EQ(form->height(), 700);
  EXPECT_TRUE(form->ShowToolbarBatch);
  EXPECT_FALSE(form->ShowToolbarCorrection);
  EXPECT_FALSE(form->FloatingWindowsAnchored);
  EXPECT_FALSE(form->PaletteVisibleLayers);
  // The tools palette was not touched above: hiding one palette must not change the stored state
  // of another.
  EXPECT_TRUE(form->PaletteVisibleTools);
  EXPECT_TRUE(form->HasRulers);
  EXPECT_EQ(form->WorkColor, RGB(10, 20, 30));
  EXPECT_EQ(form->EditMode, 1);
  EXPECT_FALSE(form->SidePanelLeft);
  EXPECT_EQ(form->PaletteGrid2->Colors, (std::vector<TColor>{clRed, clBlue}));
  // Closing maximised stores the flag and leaves the four size keys.
  form->setWindowState(Qt::WindowMaximized);
  form->SaveLayout();
  // The width must still be the 900 of the normal window and not the width of the maximised one,
  // so that a later restore has a sensible size to return to.
  EXPECT_TRUE(RegReadBool(LayoutSection, QStringLiteral("MainForm_maximized"), false));
  EXPECT_EQ(RegReadInteger(LayoutSection, QStringLiteral("MainForm_w"), 0), 900);
}

TEST_F(MainWindowTest, APaletteStoredOffTheScreenIsPulledBack) {
  auto form = NewForm();
  form->Projects = 1;
  form->FloatingWindowsAnchored = false;
  Startup_CreatePalettes(form.get());
  // The position is written after the palettes are made, so it is PlacePalette that has to read it
  // and correct it.
  RegWriteInteger(QStringLiteral("TFormTools"), QStringLiteral("xpos"), 5000);
  RegWriteInteger(QStringLiteral("TFormTools"), QStringLiteral("ypos"), -40);
  form->PlacePalette(form->FormTools, false);
  const QSize screen = QGuiApplication::primaryScreen()->size();
  // Half of the palette stays within reach at the right edge: on a screen 1280 wide, a palette 60
  // wide stored at 5000 lands at 1280 - 30 = 1250. A negative top such as -40 becomes 1, which
  // keeps the caption on the screen.
  EXPECT_EQ(form->FormTools->x(), screen.width() - form->FormTools->width() / 2);
  EXPECT_EQ(form->FormTools->y(), 1);
}

TEST_F(MainWindowTest, HidingAPaletteWhileADialogIsOpenKeepsItsRememberedVisibility) {
  auto form = NewForm();
  form->Projects = 1;
  Startup_CreatePalettes(form.get());
  form->RestorePalettes();
  // Without a visible palette the close below would prove nothing about the remembered state.
  ASSERT_TRUE(form->FormLayers->isVisible());
  // This flag is what tells a hide caused by an open dialog from one the user asked for. While it
  // is set, closing leaves PaletteVisibleLayers alone; the same close without it clears the value
  // and unchecks the menu command.
  form->PalettesSuspended = true;
  form->FormLayers->close();
  EXPECT_TRUE(form->PaletteVisibleLayers);
  form->PalettesSuspended = false;
  form->FormLayers->show();
  form->FormLayers->close();
  EXPECT_FALSE(form->PaletteVisibleLayers);
  EXPECT_FALSE(form->Command(QStringLiteral("LayersWindow1"))->isChecked());
}

TEST_F(MainWindowTest, ThePaletteEventsOfTheStartReachTheWindow) {
  auto form = NewForm();
  int clean = 0, reselect = 0, refresh = 0;
  // True adds 1 and false adds 10, so a total of 1 proves exactly one call, made with true. One
  // call of each kind would give 11.
  form->OnShowCleanView = [&](bool c) { clean += c ? 1 : 10; };
  form->OnReselectTool = [&] { ++reselect; };
  form->RefreshView = [&](bool recompose, bool) { refresh += recompose ? 1 : 0; };
  Startup_CreatePalettes(form.get());
  TFormLayers* layers = form->FormLayers;
  TFormTools* tools = form->FormTools;
  for (TPaletteFrame* p : {static_cast<TPaletteFrame*>(layers), static_cast<TPaletteFrame*>(tools)}) {
    // The frame events are checked only for being connected; the tool and view events below are
    // fired for real.
    EXPECT_TRUE(p->OnPaintCaption && p->OnShown && p->OnHidden && p->OnMoving && p->OnMoved && p->OnResized);
  }
  layers->OnCleanView(true);
  tools->OnToolReselect();
  tools->OnViewRefresh();
  EXPECT_EQ(clean, 1);
  EXPECT_EQ(reselect, 1);
  EXPECT_EQ(refresh, 1);
  // The palette's command buttons run the window's layer commands.
  int deleted = 0;
  form->SetCommandHandler(QStringLiteral("Delete1"), [&] { ++deleted; });
  auto* button = layers->findChild<QAbstractButton*>(QStringLiteral("button_ImageLayer_Delete"));
  ASSERT_NE(button, nullptr);
  // Its panel is usable while an image layer above the background is current.
  layers->Panel_ImageLayerCmds->setEnabled(true);
  EXPECT_TRUE(button->isEnabled());
  // A click on a disabled button does nothing, which is why the button's enabled state is checked
  // first.
  button->click();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(layers->ImageLayerPopup, form->PopupMenu_ImageLayer);
  // With anchoring, the moving palette is held inside the container.
  form->Projects = 1;
  // Both values go in as the proposed position and come back corrected, the way a window being
  // dragged is adjusted.
  int32_t left = -5000, top = -5000;
  form->PaletteMoving(tools, left, top);
  const QRect c(form->Panel_Container->mapToGlobal(QPoint(0, 0)), form->Panel_Container->size());
  // The left edge wins while the palette fits: with a container at 0 that is 300 wide and a
  // palette of 60, min(240, 0) is 0. If the container is only 40 wide, min(-20, 0) gives -20 and
  // the right edges line up instead. The sum of left and width is used because QRect::right() is
  // one pixel less.
  EXPECT_EQ(left, std::min(c.left() + c.width() - tools->width(), c.left()));
  EXPECT_EQ(top, std::min(c.top() + c.height() - tools->height(), c.top()));
  delete layers;
  delete tools;
}

// A stand-in named like a wired dialog class (the wiring reads the name without namespaces).
namespace standin {

// Q_OBJECT is needed for the name lookup: without it the meta object would report the base class's
// name. As the class is declared in a source file, the moc output has to be included at the end of
// this file.
class TFormCorrections : public TEditDialog {
  Q_OBJECT
 public:
  using TEditDialog::TEditDialog;
  // Lets the test raise the applied event directly, without a button in the dialog.
  void Apply() { DialogApplied(); }
};

class TFormUnlisted : public TEditDialog {
  Q_OBJECT
 public:
  using TEditDialog::TEditDialog;
};

}  // namespace standin

TEST_F(MainWindowTest, AnEditDialogIsMadeOnceAndItsOpenedClosedAndAppliedEventsFireOnceEach) {
  auto form = NewForm();
  Startup_CreatePalettes(form.get());
  int opened = 0, closed = 0, applied = 0, refreshed = 0;
  // Counts only when the class name arrives bare, so a name still carrying its namespace would
  // leave the count at 0.
  form->OnToolDialogOpened = [&](QWidget*, const QString& cls) { opened += cls == QLatin1String("TFormCorrections"); };
  form->OnToolDialogClosed = [&](QWidget*, const QString&) { ++closed; };
  form->OnDialogApplied = [&](QWidget*, const QString&) { ++applied; };
  form->RefreshView = [&](bool recompose, bool) { refreshed += recompose; };
  standin::TFormCorrections* dialog = nullptr;
  // The pointer is passed by reference and acts as the cache: while it is null a dialog is made
  // and stored in it, and the second call below must leave it as it is.
  form->GetEditDialog(dialog);
  ASSERT_NE(dialog, nullptr);
  standin::TFormCorrections* first = dialog;
  form->GetEditDialog(dialog);
  EXPECT_EQ(dialog, first);
  dialog->show();
  // Showing a wired dialog blocks the main window and its palettes, and closing it must free both
  // again, or the program would stay unusable.
  EXPECT_FALSE(form->isEnabled());
  EXPECT_FALSE(form->FormLayers->isEnabled());
  dialog->Apply();
  dialog->close();
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(form->FormLayers->isEnabled());
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(applied, 1);
  // Only calls that ask for recomposing are counted, and applying followed by closing must produce
  // just one of them.
  EXPECT_EQ(refreshed, 1);
  // A class outside the table is made with nothing wired.
  standin::TFormUnlisted* other = nullptr;
  form->GetEditDialog(other);
  other->show();
  // The window staying enabled shows that the dialog was not wired, since a listed class disables
  // it on show.
  EXPECT_TRUE(form->isEnabled());
  other->close();
}

TEST_F(MainWindowTest, TheCloseQuestionAsksAboutEveryUnsavedProject) {
  auto form = NewForm();
  form->Projects = 3;
  // Project 0 is fully saved and raises no question. Project 1 has no layers and an unsaved
  // picture; project 2 has layers and a saved picture but an unsaved project.
  form->ProjectSaveState = [](int index) {
    TProjectSaveState s;
    s.HasLayers = index == 2;
    s.PictureSaved = index != 1;
    s.ProjectSaved = index == 0;
    return s;
  };
  {
    ScopedDialogAnswerer yes(mrYes);
    // The variable starts with the opposite of the expected result in both blocks, so a query that
    // never sets it fails.
    bool can = false;
    form->FormCloseQuery(can);
    EXPECT_TRUE(can);
    // Project 1: the file question; project 2: the layers question.
    ASSERT_EQ(DialogLog().size(), 2u);
    EXPECT_EQ(DialogLog()[0].Text, FileNotSavedText);
    EXPECT_EQ(DialogLog()[1].Text, ProjectNotSavedText);
  }
  {
    ScopedDialogAnswerer no(mrNo);
    bool can = true;
    form->FormCloseQuery(can);
    EXPECT_FALSE(can);
    // The first No ends the round: project 2 is not asked about any more. The count also relies on
    // the log starting afresh with each answerer.
    EXPECT_EQ(DialogLog().size(), 1u);
  }
}

// Where no question is due, the answer is mrNo, so a question asked by mistake would show both in
// the count and in the result. The state true, false, true appears with both answers: Yes leads on
// to a second question, while No stops after the first and keeps the project open.
TEST(CloseQuery, AsksTheQuestionsTheSavedStateCallsFor) {
  struct Case {
    TProjectSaveState State;
    int32_t Answer;
    bool MayClose;
    size_t Questions;
  } cases[] = {{{true, true, true}, mrNo, true, 0},    {{true, true, false}, mrYes, true, 1},
               {{true, true, false}, mrNo, false, 1},  {{false, true, false}, mrNo, true, 0},
               {{true, false, true}, mrYes, true, 2},  {{true, false, true}, mrNo, false, 1},
               {{false, false, true}, mrNo, false, 1}, {{false, false, false}, mrYes, true, 1}};
  for (const Case& c : cases) {
    ScopedDialogAnswerer answer(c.Answer);
    EXPECT_EQ(CloseQuery_AskProject(c.State), c.MayClose);
    EXPECT_EQ(DialogLog().size(), c.Questions);
  }
}

namespace {

// A worker that still writes into the instance folder and calls the GUI thread after it was
// told to end.
class TLateWriter : public TThread {
 public:
  TLateWriter() : TThread(false) {}
  // The thread has to end here and not in the base destructor, because Execute uses the two flags,
  // which are destroyed before the base class part is.
  ~TLateWriter() override {
    Terminate();
    WaitFor();
  }
  std::atomic<bool> Running{false};
  std::atomic<bool> Synchronised{false};

 protected:
  void Execute() override {
    Running = true;
    while (!Terminated()) Sleep(5);
    // The pause puts the file write clearly after the request to end, so a shutdown that only
    // signals its workers and goes on would overtake it.
    Sleep(50);
    QFile f(G_InstanceTempFolder + QStringLiteral("late.tmp"));
    f.open(QIODevice::WriteOnly);
    f.write("late");
    f.close();
    // The lambda is run by the GUI thread, so a shutdown waiting for this worker has to keep
    // serving such calls; if it merely blocked, the two could wait for each other.
    Synchronize([this] { Synchronised = true; });
  }
};

}  // namespace

TEST_F(MainWindowTest, ShutdownWaitsForTheWorkersBeforeTheTemporaryFolderGoes) {
  auto form = NewForm();
  std::unique_ptr<TLateWriter> worker(NewThread<TLateWriter>());
  // The window only borrows the pointer. The test keeps the ownership, so the worker can still be
  // questioned after the shutdown.
  form->RetouchThread = worker.get();
  // The body must really be running before the shutdown begins, or the worker might be ended
  // before it reaches its late write.
  ASSERT_TRUE(ProcessUntil([&] { return worker->Running.load(); }));
  form->ShutdownMainForm();
  EXPECT_TRUE(worker->Finished());
  // An exception inside Execute would also finish the thread, so a null result is needed to know
  // that it ran to its end.
  EXPECT_FALSE(worker->FatalException());
  EXPECT_TRUE(worker->Synchronised);
  EXPECT_FALSE(QDir(G_InstanceTempFolder).exists());
  EXPECT_TRUE(G_ShuttingDown);
  form->FormClose();  // a second close does nothing
}

TEST_F(MainWindowTest, ShutdownLeavesNoSaveThreadBehind) {
  // A save reported and stopped still sleeps a moment before it ends: the finish waits for it,
  // or it would wake into an application that is gone.
  auto form = NewForm();
  TBitmap picture(600, 400, pf24bit);
  bool saving = false;
  // The target lies in the instance folder, so the save and the removal of that folder compete for
  // the same place.
  BackgroundSave_Start(saving, G_InstanceTempFolder + QStringLiteral("late.bmp"), picture, SAVEDONE_INITIAL, form.get(),
                       tpNormal);
  // At least one save thread must be alive at this point, or the zero after the shutdown would say
  // nothing about waiting.
  ASSERT_GT(TKavroSaveThread::AliveCount(), 0);
  form->ShutdownMainForm();
  EXPECT_EQ(TKavroSaveThread::AliveCount(), 0);
  EXPECT_FALSE(QDir(G_InstanceTempFolder).exists());
}

#include "MainWindowTest.moc"

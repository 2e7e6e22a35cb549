// The window's start, layout, palettes, states, dialog convention and shutdown.
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>

#include <atomic>
#include <memory>

#include "KG_Comps/PaletteGrid.h"
#include "UserPath.h"
#include "adjustments/FormTransformations.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormTools.h"
#include "document/KavroSaveThread.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Thread.h"
#include "platform/win/Dialogs.h"
#include "support/ProcessUntil.h"

namespace {

// The window from the program's start; OpenAPicture opens a small picture through File > Open.
class WindowTest : public UserPathTest {
 protected:
  void SetUp() override {
    // The clock has to run before UserPathTest::SetUp. Started after it, it would leave out the
    // time the start took, and the timer check in the first test would misjudge a slow start.
    Started.start();
    UserPathTest::SetUp();
  }
  QElapsedTimer Started;  // from just before the program's start
  void OpenAPicture() {
    QImage image(40, 30, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before it is opened.
    image.fill(qRgb(90, 120, 150));
    OpenImage(image);
  }
};

}  // namespace

TEST_F(WindowTest, TheSkeletonHasItsControlsTimersAndMenusByName) {
  // The names are looked up at run time, so a renamed or missing object fails here and not in the
  // build. EXPECT goes on after a failure, and the streamed name tells which one is absent.
  for (const char* name : {"Timer_Display", "Timer_Selections", "Timer_CheckParametersQue", "Timer_Layer_Operations",
                           "Timer_VersionChecker"})
    EXPECT_NE(Form->findChild<QObject*>(QLatin1String(name)), nullptr) << name;
  EXPECT_EQ(Form->Timer_Display->interval(), 10);
  EXPECT_EQ(Form->Timer_VersionChecker->interval(), 1500);
  // Due 1.5 s after the start: a start slower than that (the sanitizers) has run it already.
  EXPECT_TRUE(Form->Timer_VersionChecker->isActive() || Started.elapsed() >= 1500);
  for (const char* name : {"Panel_Container", "Panel_Side", "Panel_PictureBar", "Panel_PicBackground", "PaletteGrid1",
                           "PageControl_EditMode", "ToolBar_MenuFile", "ToolBar_MenuEdit", "ToolBar_MenuBatch",
                           "toolbar1", "Gauge_Undobuffer", "Slider_zoom", "ScrollBar1", "ScrollBar2", "RulerBox_X"})
    EXPECT_NE(Form->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
  for (const char* name : {"MenuItem_File_OpenFile", "MenuItem_File_QuickSave", "Copia1", "Oggetto1", "ImageLayer2",
                           "TextLayer1", "Position1", "Position2", "Delete1", "menuitem_AlphaChannel_NoOption",
                           "speedbutton_Paint", "Start1", "MenuItem_Filter_3017"})
    EXPECT_NE(Form->Command(QLatin1String(name)), nullptr) << name;
  // A missing property would read as 0 through toInt, so 3017 also proves that the command carries
  // its code.
  EXPECT_EQ(Form->Command(QStringLiteral("MenuItem_Filter_3017"))->property("Code").toInt(), 3017);
  // The comparison is exact: the space at the end belongs to the title.
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Kavro Glimmerpane v. 6.5.8 "));
}

TEST_F(WindowTest, WithoutAProjectOnlyFileOptionsAndHelpAreUsable) {
  // The order matters, because the loop below picks the usable menus by their place in this list.
  const QStringList top{"File1", "Modifica2", "View1", "Regolazione1", "MenuOneClickFix1", "MenuExposure1",
                        "MenuColor1", "MenuDetail1", "MenuFiltriEffetti1", "MenuTransform1", "Oggetto1",
                        "ImageLayer1", "Maschera1", "Tasks1", "Options1", "Help1"};
  for (int i = 0; i < top.size(); ++i) {
    // With 16 names this holds for index 0 (File1), 14 (Options1) and 15 (Help1). A new menu must
    // go in between, or the condition has to change with it.
    const bool usable = i == 0 || i >= top.size() - 2;
    EXPECT_EQ(Form->Command(top[i])->isEnabled(), usable) << top[i].toStdString();
  }
  // isHidden asks about the panel's own hidden flag. isVisible would also be false merely because
  // a parent is not shown.
  EXPECT_TRUE(Form->Panel_Side->isHidden());
  EXPECT_TRUE(Form->Panel_PictureBar->isHidden());
  EXPECT_TRUE(Form->Panel_Horz_ScrollAndRuler->isHidden());
  EXPECT_TRUE(Form->Panel_Vert_ScrollAndRuler->isHidden());
  // A command whose part has not come is disabled; the exit is there.
  EXPECT_FALSE(Form->Command(QStringLiteral("MenuItem_File_Print"))->isEnabled());
  EXPECT_TRUE(Form->Command(QStringLiteral("MenuItem_File_Exit"))->isEnabled());
  OpenAPicture();
  // The same 16 commands again: one open picture is enough to enable those that were disabled
  // above.
  for (const QString& name : top) EXPECT_TRUE(Form->Command(name)->isEnabled()) << name.toStdString();
}

TEST_F(WindowTest, PictureCommandsSitInTheirOwnMenus) {
  // The visible item of that text directly in the menu bar's menu of that title.
  const auto offers = [&](const QString& Menu, const QString& Item) {
    for (QAction* top : Form->menuBar()->actions()) {
      // Actions without a submenu are passed over. The & that marks the shortcut letter is
      // stripped from a copy of the text, so the menu itself stays unchanged.
      if (!top->menu() || top->text().remove(QLatin1Char('&')) != Menu) continue;
      for (QAction* a : top->menu()->actions())
        if (a->isVisible() && QString(a->text()).remove(QLatin1Char('&')) == Item) return true;
    }
    return false;
  };
  const std::pair<const char*, const char*> placed[] = {
      {"Transform", "Rotate 90° Left"}, {"Transform", "Rotate 90° Right"},
      {"Transform", "Rotate 180°"},     {"Transform", "Auto Rotate (matching straight lines)"},
      {"Transform", "Auto Crop"},       {"One-Click Fix", "Quick Fix Wizard.."}};
  // The degree sign takes two bytes in UTF-8, so fromUtf8 is needed; QLatin1String would make two
  // characters of it and no item would match.
  for (const auto& [menu, item] : placed)
    EXPECT_TRUE(offers(QString::fromUtf8(menu), QString::fromUtf8(item))) << menu << " > " << item;
  // The counterpart: the same item texts must not turn up under these other titles.
  for (const auto& [menu, item] : {std::pair{"Process", "Rotate 90° Left"}, std::pair{"Edit", "Auto Crop"},
                                   std::pair{"Tasks", "Quick Fix Wizard.."}})
    EXPECT_FALSE(offers(QString::fromUtf8(menu), QString::fromUtf8(item))) << menu << " > " << item;
}

TEST_F(WindowTest, AFirstStartOpensMaximisedWithDefaultToolbarsAndAnchoredPalettes) {
  // windowState is a set of flags, so the bit is tested with & and other flags, such as the active
  // one, do not disturb the check.
  EXPECT_TRUE(Form->windowState() & Qt::WindowMaximized);
  EXPECT_TRUE(Form->ShowToolbarFile);
  EXPECT_TRUE(Form->ShowToolbarCorrection);
  EXPECT_FALSE(Form->ShowToolbarBatch);
  EXPECT_TRUE(Form->FloatingWindowsAnchored);
  EXPECT_TRUE(Form->ShowProjectsPreviews);
  EXPECT_FALSE(Form->HasRulers);
  // The ticks in the menu have to agree with the flags above: the file toolbar on, the batch
  // toolbar off.
  EXPECT_TRUE(Form->Command(QStringLiteral("ShowToolbar_File1"))->isChecked());
  EXPECT_FALSE(Form->Command(QStringLiteral("ShowToolbar_Batch1"))->isChecked());
}

TEST_F(WindowTest, TheLayoutAndPalettePositionsPersistThroughTheSettingsStore) {
  {
    // The maximised state has to go first, as the size keys are not written when the window closes
    // maximised.
    Form->setWindowState(Qt::WindowNoState);
    Form->setGeometry(40, 50, 900, 700);
    // The toolbar, anchoring and ruler flags are set against their first-start values, so a
    // setting that is not stored or not read back shows up as a failure after the restart.
    Form->ShowToolbarBatch = true;
    Form->ShowToolbarCorrection = false;
    Form->FloatingWindowsAnchored = false;
    Form->PaletteVisibleLayers = false;
    Form->HasRulers = true;
    Form->WorkColor = RGB(10, 20, 30);
    // The painting mode is picked on the side panel, which a picture brings up.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    const QString file = Temp.File(QStringLiteral("mode.png"));
    ASSERT_TRUE(picture.save(file));
    Form->show();
    OpenPicture(file);
    ASSERT_TRUE(ClickButton(Form->Button_EditMode_Texture));
    Form->SidePanelLeft = false;
    Form->PaletteGrid2->Colors = {clRed, clBlue};
    Form->FormTools->move(123, 45);
  }
  // The stored values are read directly, with fallbacks that differ from what is expected (true
  // for the flag, 0 for the position), so a missing key cannot pass.
  StartAgain([] {
    EXPECT_FALSE(RegReadBool(LayoutSection, QStringLiteral("MainForm_maximized"), true));
    EXPECT_EQ(RegReadInteger(QStringLiteral("TFormTools"), QStringLiteral("xpos"), 0), 123);
    EXPECT_EQ(RegReadInteger(QStringLiteral("TFormTools"), QStringLiteral("ypos"), 0), 45);
  });
  EXPECT_FALSE(Form->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(Form->width(), 900);
  EXPECT_EQ(Form->height(), 700);
  EXPECT_TRUE(Form->ShowToolbarBatch);
  EXPECT_FALSE(Form->ShowToolbarCorrection);
  EXPECT_FALSE(Form->FloatingWindowsAnchored);
  EXPECT_FALSE(Form->PaletteVisibleLayers);
  // This flag was not touched before the restart: hiding the Layers palette must not carry over to
  // the Tools palette.
  EXPECT_TRUE(Form->PaletteVisibleTools);
  EXPECT_TRUE(Form->HasRulers);
  EXPECT_EQ(Form->WorkColor, RGB(10, 20, 30));
  // The mode chosen by the click on Button_EditMode_Texture, back after the restart.
  EXPECT_EQ(G_EditMode, 1);
  EXPECT_FALSE(Form->SidePanelLeft);
  EXPECT_EQ(Form->PaletteGrid2->Colors, (std::vector<TColor>{clRed, clBlue}));
  // Closing maximised stores the flag and leaves the four size keys.
  Form->setWindowState(Qt::WindowMaximized);
  // The width is still 900 from the earlier close. Had the maximised close written its own size,
  // the width to return to would be lost.
  StartAgain([] {
    EXPECT_TRUE(RegReadBool(LayoutSection, QStringLiteral("MainForm_maximized"), false));
    EXPECT_EQ(RegReadInteger(LayoutSection, QStringLiteral("MainForm_w"), 0), 900);
  });
}

namespace {

// The palettes float freely, and the Tools palette's stored place lies right of the screen and
// above it.
class PaletteOffTheScreenTest : public WindowTest {
 protected:
  // The values must be in the store before the window is built, because the start reads them.
  void BeforeStart() override {
    RegWriteBool(LayoutSection, QStringLiteral("FloatingWindows_Anchor"), false);
    RegWriteInteger(QStringLiteral("TFormTools"), QStringLiteral("xpos"), 5000);
    RegWriteInteger(QStringLiteral("TFormTools"), QStringLiteral("ypos"), -40);
  }
};

}  // namespace

TEST_F(PaletteOffTheScreenTest, APaletteStoredOffTheScreenIsPulledBack) {
  // Checks that the prepared settings were really read; with anchoring on, the positions below
  // would follow other rules.
  ASSERT_FALSE(Form->FloatingWindowsAnchored);
  OpenAPicture();
  ASSERT_TRUE(Form->FormTools->isVisible());
  const QSize screen = QGuiApplication::primaryScreen()->size();
  // Half of the palette stays within reach. On a screen 1920 wide, a palette 200 wide stored at
  // 5000 comes to 1920 - 100 = 1820, and the stored height of -40 becomes 1.
  EXPECT_EQ(Form->FormTools->x(), screen.width() - Form->FormTools->width() / 2);
  EXPECT_EQ(Form->FormTools->y(), 1);
}

TEST_F(WindowTest, HidingAPaletteWhileADialogIsOpenKeepsItsRememberedVisibility) {
  OpenAPicture();
  ASSERT_TRUE(Form->FormLayers->isVisible());
  // While this flag is set, closing a palette counts as a temporary hide and leaves
  // PaletteVisibleLayers alone.
  Form->PalettesSuspended = true;
  Form->FormLayers->close();
  EXPECT_TRUE(Form->PaletteVisibleLayers);
  Form->PalettesSuspended = false;
  // The palette is shown again so that the second close hides it with the flag off. This one
  // counts as the user's choice: the remembered visibility and the menu tick both go.
  Form->FormLayers->show();
  Form->FormLayers->close();
  EXPECT_FALSE(Form->PaletteVisibleLayers);
  EXPECT_FALSE(Form->Command(QStringLiteral("LayersWindow1"))->isChecked());
}

TEST_F(WindowTest, ThePaletteEventsOfTheStartReachTheWindow) {
  OpenAPicture();
  int clean = 0, reselect = 0, refresh = 0;
  // A call with true adds 1 and one with false adds 10, so a total of 1 means a single call with
  // true; one of each would give 11.
  Form->OnShowCleanView = [&](bool c) { clean += c ? 1 : 10; };
  Form->OnReselectTool = [&] { ++reselect; };
  // This counter takes the place of the window's own refresh, so nothing is composed here. Calls
  // that do not ask for recomposing add 0.
  Form->RefreshView = [&](bool recompose, bool) { refresh += recompose ? 1 : 0; };
  TFormLayers* layers = Form->FormLayers;
  TFormTools* tools = Form->FormTools;
  // The casts give both pointers the common base type, without which the braced list has no single
  // element type.
  for (TPaletteFrame* p : {static_cast<TPaletteFrame*>(layers), static_cast<TPaletteFrame*>(tools)}) {
    EXPECT_TRUE(p->OnPaintCaption && p->OnShown && p->OnHidden && p->OnMoving && p->OnMoved && p->OnResized);
  }
  // The palettes' events are called directly, as a palette would raise them, and each must arrive
  // at the matching handler of the window.
  layers->OnCleanView(true);
  tools->OnToolReselect();
  tools->OnViewRefresh();
  EXPECT_EQ(clean, 1);
  EXPECT_EQ(reselect, 1);
  EXPECT_EQ(refresh, 1);
  // The palette's command buttons run the window's layer commands.
  int deleted = 0;
  // A counter stands behind the command, so the click can be followed without a layer to delete.
  Form->SetCommandHandler(QStringLiteral("Delete1"), [&] { ++deleted; });
  auto* button = layers->findChild<QAbstractButton*>(QStringLiteral("button_ImageLayer_Delete"));
  ASSERT_NE(button, nullptr);
  // Its panel is usable while an image layer above the background is current.
  layers->Panel_ImageLayerCmds->setEnabled(true);
  // A widget is enabled only if its parents are, and click does nothing on a disabled button, so
  // this has to hold before the click.
  EXPECT_TRUE(button->isEnabled());
  button->click();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(layers->ImageLayerPopup, Form->PopupMenu_ImageLayer);
  // With anchoring, the moving palette is held inside the container.
  int32_t left = -5000, top = -5000;
  // PaletteMoving corrects left and top in place; the start values lie far beyond the container's
  // upper left corner.
  Form->PaletteMoving(tools, left, top);
  const QRect c(Form->Panel_Container->mapToGlobal(QPoint(0, 0)), Form->Panel_Container->size());
  // Usually the container's left edge is the answer. If the palette is wider than the container,
  // the right edge decides: left 100, width 300 and a palette of 400 give min(0, 100) = 0. The
  // height works the same way.
  EXPECT_EQ(left, std::min(c.left() + c.width() - tools->width(), c.left()));
  EXPECT_EQ(top, std::min(c.top() + c.height() - tools->height(), c.top()));
}

// An edit dialog of the Transform menu disables the window and the palettes while it shows, and
// its opened, applied and closed events reach the window once each, and again when it opens again.
TEST_F(WindowTest, AnEditDialogsOpenedClosedAndAppliedEventsFireOnceEach) {
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(qRgb(90, 140, 200));
  OpenImage(picture);
  int opened = 0, closed = 0, applied = 0, refreshed = 0;
  // Only the expected class name adds 1 here, while the closed and applied counters take any
  // dialog.
  Form->OnToolDialogOpened = [&](QWidget*, const QString& cls) {
    opened += cls == QLatin1String("TFormTransformations");
  };
  Form->OnToolDialogClosed = [&](QWidget*, const QString&) { ++closed; };
  Form->OnDialogApplied = [&](QWidget*, const QString&) { ++applied; };
  const auto refresh = Form->RefreshView;
  // The counter passes each call on to the kept refresh, so the picture is still composed. The
  // guard below holds a null pointer, yet its deleter runs all the same, because shared_ptr calls
  // a given deleter for null too.
  Form->RefreshView = [&refreshed, refresh](bool recompose, bool fit) {
    refreshed += recompose;
    refresh(recompose, fit);
  };
  // The window's own refresh back before the counter goes, however the test ends.
  const std::shared_ptr<void> restore(nullptr, [this, refresh](void*) { Form->RefreshView = refresh; });
  const QStringList item{QStringLiteral("Transform"), QStringLiteral("Lens Correction..")};
  ASSERT_TRUE(RunMenu(Form, item));
  TFormTransformations* dialog = Form->FormTransformations;
  ASSERT_TRUE(dialog && dialog->isVisible());
  EXPECT_FALSE(Form->isEnabled());
  EXPECT_FALSE(Form->FormLayers->isEnabled());
  ASSERT_TRUE(ClickButton(dialog->btnApply));
  // Ok becomes usable once Apply has finished, so events are processed until then; clicking at
  // once could meet a disabled button.
  ASSERT_TRUE(ProcessUntil([&] { return dialog->BitBtn2->isEnabled(); }));
  // Refreshes caused by opening and applying are dropped, so that the count below belongs to Ok
  // alone.
  refreshed = 0;
  // Ok stores what Apply made: the window hears of it once and composes the picture again.
  ASSERT_TRUE(ClickButton(dialog->BitBtn2));
  EXPECT_EQ(refreshed, 1);
  EXPECT_TRUE(Form->isEnabled());
  EXPECT_TRUE(Form->FormLayers->isEnabled());
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);
  // Apply and Ok were both clicked, yet the window is told of one applied change.
  EXPECT_EQ(applied, 1);
  ASSERT_TRUE(RunMenu(Form, item));
  EXPECT_EQ(opened, 2);
  // The pointer is read from the window again, since the second opening need not use the dialog
  // object of the first.
  ASSERT_TRUE(Form->FormTransformations);
  Form->FormTransformations->close();
}

TEST_F(WindowTest, TheCloseQuestionAsksAboutEveryUnsavedProject) {
  for (int i = 0; i < 3; ++i) OpenAPicture();
  ASSERT_EQ(Form->OpenProjectCount(), 3);
  // Project 0 is fully saved, project 1 has an unsaved picture and no layers, and project 2 has
  // layers, a saved picture and an unsaved project.
  Form->ProjectSaveState = [](int index) {
    TProjectSaveState s;
    s.HasLayers = index == 2;
    s.PictureSaved = index != 1;
    s.ProjectSaved = index == 0;
    return s;
  };
  {
    // Kept open at the first No.
    ScopedDialogAnswerer no(mrNo);
    // Project 0 asks nothing and project 1 asks about its file. The No ends the round there, so
    // project 2 is not reached and the log holds one question.
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Exit")}));
    EXPECT_EQ(DialogLog().size(), 1u);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->OpenProjectCount(), 3);
  }
  {
    ScopedDialogAnswerer yes(mrYes);
    // With Yes the round goes on past project 1 to project 2, and the window closes after the
    // second answer.
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Exit")}));
    // Project 1: the file question; project 2: the layers question.
    ASSERT_EQ(DialogLog().size(), 2u);
    EXPECT_EQ(DialogLog()[0].Text, FileNotSavedText);
    EXPECT_EQ(DialogLog()[1].Text, ProjectNotSavedText);
    EXPECT_FALSE(Form->isVisible());
  }
}

TEST(CloseQuery, AsksTheQuestionsTheSavedStateCallsFor) {
  // The three state flags read as HasLayers, PictureSaved and ProjectSaved. Without layers
  // ProjectSaved plays no part: {false, true, false} asks nothing. With layers and an unsaved
  // picture, Yes leads to a second question, while No stops after the first and keeps the project
  // open.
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
    // Each case gets its own answerer, and the log is counted afresh for it.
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
  // The wait belongs in this destructor: the two flags are destroyed right after its body, and
  // Execute must no longer write to them. It also ends the thread when the test stops early.
  ~TLateWriter() override {
    Terminate();
    WaitFor();
  }
  // Written on one thread and read on another, hence atomic.
  std::atomic<bool> Running{false};
  std::atomic<bool> Synchronised{false};

 protected:
  void Execute() override {
    Running = true;
    while (!Terminated()) Sleep(5);
    // The pause lets a shutdown that does not wait get ahead and remove the folder before the file
    // is written.
    Sleep(50);
    QFile f(G_InstanceTempFolder + QStringLiteral("late.tmp"));
    f.open(QIODevice::WriteOnly);
    f.write("late");
    f.close();
    // Synchronize blocks the worker until the GUI thread has run the function. A shutdown that
    // waited without serving such calls would hang here, each thread waiting for the other.
    Synchronize([this] { Synchronised = true; });
  }
};

}  // namespace

TEST_F(WindowTest, ShutdownWaitsForTheWorkersBeforeTheTemporaryFolderGoes) {
  std::unique_ptr<TLateWriter> worker(NewThread<TLateWriter>());
  // The shutdown finds the worker through this pointer; the unique_ptr in the test remains its
  // owner.
  Form->RetouchThread = worker.get();
  // The worker must be inside Execute first. Told to end before that, it might never reach the
  // late write the test is about.
  ASSERT_TRUE(ProcessUntil([&] { return worker->Running.load(); }));
  Form->ShutdownMainForm();
  // Finished, no exception, the synchronised call done and the folder gone: together they show
  // that the worker ran to its end before the folder was removed, late.tmp included.
  EXPECT_TRUE(worker->Finished());
  EXPECT_FALSE(worker->FatalException());
  EXPECT_TRUE(worker->Synchronised);
  EXPECT_FALSE(QDir(G_InstanceTempFolder).exists());
  EXPECT_TRUE(G_ShuttingDown);
  EXPECT_TRUE(Form->close());  // closing the window after the shutdown does nothing more
  // The worker is deleted when the test body ends, before the fixture takes the window down, so
  // the window must not keep the pointer.
  Form->RetouchThread = nullptr;
}

TEST_F(WindowTest, ShutdownLeavesNoSaveThreadBehind) {
  // A save reported and stopped still sleeps a moment before it ends: the finish waits for it,
  // or it would wake into an application that is gone.
  TBitmap picture(600, 400, pf24bit);
  bool saving = false;
  BackgroundSave_Start(saving, G_InstanceTempFolder + QStringLiteral("late.bmp"), picture, SAVEDONE_INITIAL, Form,
                       tpNormal);
  // Without a live save thread at this point, the count of 0 after the shutdown would prove
  // nothing.
  ASSERT_GT(TKavroSaveThread::AliveCount(), 0);
  Form->ShutdownMainForm();
  EXPECT_EQ(TKavroSaveThread::AliveCount(), 0);
  // The save's target lay in this folder, so the folder can go only after the save thread has
  // ended.
  EXPECT_FALSE(QDir(G_InstanceTempFolder).exists());
}

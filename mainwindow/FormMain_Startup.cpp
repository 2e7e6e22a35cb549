// Creation, the post-create step, the hand-over from later starts, the first show, the close
// question and the shutdown.
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QScreen>
#include <QtGui/QSessionManager>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTabBar>

#include "KG_Comps/CheckCombo.h"
#include "KG_Comps/PaletteGrid.h"
#include "KG_Comps/ScreenAdjust.h"
#include "base/ErrorLog.h"
#include "base/Globals.h"
#include "base/Kavro_GlobalOptions.h"
#include "base/Utils.h"
#include "base/VersionCheck.h"
#include "dialogs/DialogServices.h"
#include "dialogs/FormGradients.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormTools.h"
#include "dialogs/PaletteFrame.h"
#include "document/KavroSaveThread.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_ProjectLife.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "mainwindow/CloseQuery.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/RowsLayout.h"
#include "mainwindow/SingleInstance.h"
#include "mainwindow/Startup.h"
#include "platform/skin/SkinData.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/Thread.h"
#include "platform/win/Dialogs.h"
#include "platform/win/DropFileTarget.h"
#include "platform/win/Registry.h"
#include "platform/win/WindowPlacement.h"
#include "platform/win/WindowStacking.h"

std::unique_ptr<TStringList> G_CommandLineFiles;
std::unique_ptr<TStringList> G_HandOverFiles;
bool G_MainFormReady = false;
int32_t G_WorkAreaHit = 0;
bool G_OpeningFiles = false;
bool G_ShuttingDown = false;
TFormMain_Kavro* G_MainForm = nullptr;

namespace {

// The class library's message that turns key presses into menu shortcuts.
constexpr uint32_t CM_APPKEYDOWN = 0xB016;
constexpr QLatin1String ThreadStillActiveText("Error: Couldnt Kill Application correctly: Thread still Active!");

}  // namespace

TFormMain_Kavro::TFormMain_Kavro(QWidget* Parent) : TMessageWindow<QMainWindow>(Parent) {
  BuildControls();
  SkinData1 = new TSkinData(this);
  SkinData1->setObjectName(QStringLiteral("SkinData1"));
  SkinData1->OnSkinChanged = [this](QObject*) { SkinData1SkinChanged(); };
  SkinData1->OnFormSkin = [this](QObject*, QWidget* Form, bool& Skip) { SkinData1FormSkin(Form, Skip); };
  SkinStore1 = std::make_unique<TSkinStore>(G_AppDataFolder.isEmpty() ? QString() : G_AppDataFolder + QStringLiteral("skins/"));
  // The edit modes are chosen with their own buttons, not with tabs.
  PageControl_EditMode->tabBar()->hide();
  ConnectCommands();
  qApp->installEventFilter(this);
  // Every other window lands on this window's screen, beside its menus and tools.
  InstallWindowPlacement(this, [this] {
    QWidget* c = centralWidget();
    return c ? QRect(c->mapToGlobal(QPoint(0, 0)), c->size()) : QRect();
  });
  // Palettes above this window, every dialog above the palettes, a question above everything.
  InstallWindowStacking(this);
  Image1->installEventFilter(this);
  HandOver = std::make_unique<THandOverServer>(this);
  HandOver->Listen();
  DropFileTarget1 = new TDropFileTarget(this);
  DropFileTarget1->setObjectName(QStringLiteral("DropFileTarget1"));
  DropFileTarget1->OnDrop = [this](const QStringList& Names) { DropFileTarget1Drop(Names); };
}

TFormMain_Kavro::~TFormMain_Kavro() {
  qApp->removeEventFilter(this);
  RemoveWindowPlacement(this);
  RemoveWindowStacking(this);
  FormDestroy();
  if (G_MainForm == this) G_MainForm = nullptr;
  // The document model's notifications must not reach a window that is gone.
  UnwireEditorCallbacks();
  for (const QPointer<QWidget>& dialog : FOwnedDialogs) delete dialog.data();
  // The palettes are windows of their own whose captions are drawn by this window: they go with it.
  // (Found among the top-level windows: a caller may have freed some of them already.)
  std::vector<QPointer<TPaletteFrame>> palettes;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TPaletteFrame*>(w)) palettes.emplace_back(p);
  for (const QPointer<TPaletteFrame>& p : palettes) delete p.data();
}

void TFormMain_Kavro::InitializeMainForm(const QStringList& Arguments) {
  // The document model's questions are asked by the dialogs from here on.
  DialogServices_Register();
  // Camera raw pictures are read by the picture input layer itself; no plug-in to register.
  G_CommandLineFiles = std::make_unique<TStringList>();
  G_HandOverFiles = std::make_unique<TStringList>();
  QueueCommandLine(Arguments);
  InitFrameBasics();
  InitFrameLayout();
  LoadLayout();
  ApplyBackgroundColor();
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive)
      AppActivate();
    else
      AppDeactivate();
  });
  // The desktop's session asks before it ends, as the window's close does.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& Manager) {
    Startup_AnswerSessionEnd(
        *this, {Manager.allowsInteraction(), [&Manager] { Manager.cancel(); }, [&Manager] { Manager.release(); }});
  });
  Timer_VersionChecker->start();
  // The window starts without a project.
  EnterNoProjectState();
  G_MainFormReady = true;
}

void TFormMain_Kavro::QueueCommandLine(const QStringList& Arguments) {
  // Names are opened later, after the working folder may have changed: make them absolute now.
  for (const QString& arg : Arguments) G_CommandLineFiles->Add(FileRoad_Exists(arg) ? FileName_Absolute(arg) : arg);
}

void TFormMain_Kavro::InitFrameBasics() {
  setWindowTitle(MainCaption);
  DropFileTarget1->Register(this);
  Timer_Display->setInterval(10);
  BuildPopupMenus();
  ConnectSubmenuStates();
}

void TFormMain_Kavro::InitFrameLayout() {
  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  ApplyBackgroundColor();
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->size().width() < 850)
    for (const char* name : {"ToolButton_whitebalance", "ToolButton_autocontrast", "ToolButton_GammaLevels", "ToolButton_ColorizeHLS"})
      if (auto* b = findChild<QWidget*>(QLatin1String(name))) b->hide();
  PaletteGrid_eyecolor->AssignColors({RGB(128, 128, 128), RGB(160, 125, 80), RGB(110, 170, 60), RGB(0, 150, 150),
                                      RGB(0, 120, 170), RGB(80, 80, 200)});
  PaletteGrid_eyecolor->SelectCell(0);
  // A damaged palette file must not stop every start: the grid starts empty and the log says why.
  for (auto [grid, file] : {std::pair{PaletteGrid1, G_LastPalette1File}, std::pair{PaletteGrid2, G_LastPalette2File}}) {
    try {
      grid->LoadFromFile(file);
    } catch (const EKavroError& e) {
      grid->AssignColors({});
      Globals_AppendErrorLog(e.Message);
    }
  }
  // The picture bar, left to right.
  auto* bar = static_cast<TRowsLayout*>(Panel_PictureBar->layout());
  QWidget* order[] = {Panel_PictureBar_Zoom, Toolbar_PictureBar_ViewCommands, Separator_PictureBar1,
                      Toolbar_Picturebar_UndoCommands, Panel_UndoGauge, Toolbar_PictureBar_RedoCommands,
                      Separator_PictureBar2, Toolbar_PictureBar_Layer_Commands, Panel_PictureBar_Layer_Name,
                      Separator_PictureBar3, Panel_PictureBar_SelectionMode, Toolbar_PictureBar_Selection_Commands,
                      Panel_ApplyResize};
  int at = 0;
  for (QWidget* w : order) bar->InsertWidget(at++, w);
  ResizeToolbars();
  const int thumb = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  ScrollBand = int(std::nearbyint(thumb * 1.2));
  ScrollBar1->setFixedHeight(ScrollBand);
  ScrollBar2->setFixedWidth(ScrollBand);
  RulerBand = 20;
  ShowRulersAndScrollbars(false, 1, 1, 1);
}

intptr_t TFormMain_Kavro::WndProcMessage(uint32_t Msg, intptr_t WParam, intptr_t LParam) {
  if (Msg == WM_COPYDATA) return WMCopyData(WParam, reinterpret_cast<const TCopyDataStruct*>(LParam));
  if (Msg == WM_KAVRO_SAVEDONE) {
    BackgroundSave_HandleSaveDone(WParam, LParam);
    return 0;
  }
  return TMessageWindow<QMainWindow>::WndProcMessage(Msg, WParam, LParam);
}

intptr_t TFormMain_Kavro::WMCopyData(intptr_t, const TCopyDataStruct* Data) {
  if (!G_MainFormReady || !Data) return 0;
  // The names' bytes, which need not be UTF-8.
  const QString text = FileName_FromBytes(QByteArray(static_cast<const char*>(Data->lpData), qsizetype(Data->cbData)));
  FrmMain_SplitText(text, QLatin1Char(';'), G_HandOverFiles.get());
  Timer_CheckParametersQue->start();
  return 1;
}

void TFormMain_Kavro::Timer_CheckParametersQueTimer() {
  if (G_OpeningFiles) return;  // tried again next tick
  // The queue is taken and the timer stopped before anything opens: a file that fails must not
  // be tried again on every tick.
  Timer_CheckParametersQue->stop();
  if (G_HandOverFiles && G_HandOverFiles->Count() > 0) {
    G_CommandLineFiles->AddStrings(*G_HandOverFiles);
    G_HandOverFiles->Clear();
    OpenFiles(G_CommandLineFiles.get(), nullptr, true);
  }
}

void TFormMain_Kavro::DropFileTarget1Drop(const QStringList& Names) {
  TStringList files;
  for (const QString& name : Names) files.Add(name);
  OpenFiles(&files, nullptr, true);
}

void TFormMain_Kavro::Timer_VersionCheckerTimer() {
  Timer_VersionChecker->stop();
  if (G_NewVersionFound && G_GlobalOptions && G_GlobalOptions->GL_OPT_ASKNEWVERSION < G_LatestVersion)
    G_GlobalOptions->GL_OPT_ASKNEWVERSION = Editor_AskNewVersion();
}

void TFormMain_Kavro::FormShow() {
  if (FShownOnce || !G_MainFormReady) return;
  FShownOnce = true;
  if (G_CommandLineFiles && G_CommandLineFiles->Count() > 0) OpenFiles(G_CommandLineFiles.get(), nullptr, true);
  if (G_HandOverFiles && G_HandOverFiles->Count() > 0) OpenFiles(G_HandOverFiles.get(), nullptr, true);
  for (const QString& file : Registry_TakeDamagedFiles())
    MessageDlg(
        QStringLiteral("The settings file \"%1\" was damaged: the editor uses what could be read and its defaults "
                       "for the rest. The damaged file is kept as \"%2\".")
            .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(file + QStringLiteral(".damaged"))),
        mtWarning, {mbOK}, 0);
  OfferRecoveredProjects();
}

int TFormMain_Kavro::OpenProjectCount() const { return G_ProjectsShell ? G_ProjectsShell->Count() : 0; }

void TFormMain_Kavro::FormCloseQuery(bool& CanClose) {
  CanClose = true;
  if (!G_MainFormReady || !ProjectIsOpen()) return;
  // Every open project is asked about, the parked ones too: they go with the temporary folder.
  // The question names no picture, so a project with unsaved work is shown before it is asked
  // about, as Close All does.
  for (int i = 0; i < OpenProjectCount() && CanClose; ++i) {
    if (i != G_ProjectsShell->ActiveIndex && ProjectSaveState && CloseQuery_HasUnsavedWork(ProjectSaveState(i)) &&
        ParkCurrentProject())
      SwitchToProject(i);
    CanClose = AskCloseProject(i);
  }
}

namespace {

// Calls OnAct at the user's next key or button press anywhere in the program, then goes; it
// goes with its owner too.
class TUntilUserActs : public QObject {
 public:
  TUntilUserActs(QObject* Owner, std::function<void()> OnAct) : QObject(Owner), FOnAct(std::move(OnAct)) {
    qApp->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* Event) override {
    const QEvent::Type t = Event->type();
    if (t == QEvent::KeyPress || t == QEvent::MouseButtonPress || t == QEvent::TabletPress) {
      qApp->removeEventFilter(this);
      FOnAct();
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void()> FOnAct;
};

}  // namespace

void Startup_AnswerSessionEnd(TFormMain_Kavro& Form, const TSessionEndRequest& Request) {
  const bool mayEnd = Form.SessionCloseQuery(Request.AllowsInteraction);
  if (!mayEnd && Request.Cancel) Request.Cancel();
  if (Request.AllowsInteraction && Request.Release) Request.Release();
}

bool TFormMain_Kavro::SessionCloseQuery(bool AllowsInteraction) {
  // Without leave to ask, the session ends anyway: the end of the loop keeps the unsaved work.
  if (!AllowsInteraction) return true;
  bool canClose = true;
  FormCloseQuery(canClose);
  // The agreement covers the end of this session only: when another program cancels it and
  // the user works on, unsaved work is kept again at an end without questions.
  if (canClose && !FEndAgreed) new TUntilUserActs(this, [this] { FEndAgreed = false; });
  FEndAgreed = canClose;
  return canClose;
}

bool TFormMain_Kavro::AskCloseProject(int Index) {
  if (!ProjectSaveState) return true;
  return CloseQuery_AskProject(ProjectSaveState(Index));
}

void TFormMain_Kavro::closeEvent(QCloseEvent* Event) {
  bool canClose = true;
  FormCloseQuery(canClose);
  if (!canClose) {
    Event->ignore();
    return;
  }
  FormClose();
  Event->accept();
}

void TFormMain_Kavro::FormClose() {
  if (!G_ShuttingDown) ShutdownMainForm();
}

// Ends a worker thread and waits for it; synchronised calls it makes meanwhile still run.
static bool EndWorkerThread(TThread* Thread) {
  if (!Thread) return true;
  try {
    Thread->Terminate();
    if (!Thread->Finished()) Thread->WaitFor();
    return true;
  } catch (const std::exception&) {
    MessageDlg(ThreadStillActiveText, mtWarning, {mbOK}, 0);
    return false;
  }
}

void TFormMain_Kavro::ShutdownMainForm() {
  if (!G_MainFormReady || G_ShuttingDown) return;
  G_ShuttingDown = true;
  // The workers are waited for, not only told to end: the temporary folder they may write into
  // is deleted below.
  if (!EndWorkerThread(BatchProcessorThread)) return;
  if (!EndWorkerThread(RetouchThread)) return;
  if (ProjectIsOpen()) {
    // Every working file being written is finished before the temporary folder goes.
    BackgroundSave_WaitAll();
    Project_Unbind(false);
  }
  // Save threads end with the window: one still sleeping between its reports would wake into
  // an application that is gone.
  TKavroSaveThread::EndAll();
  Globals_RemoveInstanceFolder();
  // Kept for the next start also while the palette shows: its hide comes with no end.
  if (auto* gradients = qobject_cast<TFormGradients*>(FormGradients)) gradients->SaveLastGradients();
  SaveLayout();
  G_MainFormReady = false;
}

void TFormMain_Kavro::showEvent(QShowEvent* Event) {
  TMessageWindow<QMainWindow>::showEvent(Event);
  if (!Event->spontaneous()) QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TFormMain_Kavro::resizeEvent(QResizeEvent* Event) {
  TMessageWindow<QMainWindow>::resizeEvent(Event);
  FormResize();
}

void TFormMain_Kavro::moveEvent(QMoveEvent* Event) {
  TMessageWindow<QMainWindow>::moveEvent(Event);
  WMMove();
}

void TFormMain_Kavro::changeEvent(QEvent* Event) {
  TMessageWindow<QMainWindow>::changeEvent(Event);
  if (Event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TFormMain_Kavro::FormResize() {
  if (!G_MainFormReady || G_ShuttingDown || !ProjectIsOpen()) return;
  ArrangeAnchoredPalettes(nullptr);
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::WMMove() {
  if (G_MainFormReady && ProjectIsOpen()) ArrangeAnchoredPalettes(nullptr);
}

void TFormMain_Kavro::QueueViewRefresh() {
  if (FViewRefreshQueued) return;
  FViewRefreshQueued = true;
  QTimer::singleShot(0, this, [this] {
    FViewRefreshQueued = false;
    if (G_MainFormReady && !G_ShuttingDown && ProjectIsOpen() && RefreshView) RefreshView(false, true);
  });
}

void TFormMain_Kavro::FormActivate() { AppActivate(); }

void TFormMain_Kavro::FormDestroy() { DropFileTarget1->Unregister(this); }

// The windows that stay on top do so while the program is active; they step back when another
// program is (the palettes lie above this window as its tool windows either way).
void TFormMain_Kavro::AppActivate() { RestoreTopMosts(); }

void TFormMain_Kavro::AppDeactivate() { NormalizeTopMosts(); }

bool TFormMain_Kavro::AppMessageHook(uint32_t Msg) { return Msg == CM_APPKEYDOWN && TypingText; }

// The palettes are tool windows of this window: a key pressed in one that no control of the
// palette wants is this window's shortcut. A text field that takes the key (its shortcut
// override) keeps it.
static bool PaletteKeyToCommand(TFormMain_Kavro* Main, QObject* Watched, QKeyEvent* Key) {
  auto* w = qobject_cast<QWidget*>(Watched);
  if (!w || !qobject_cast<TPaletteFrame*>(w->window()) || !w->window()->isWindow()) return false;
  // Only once, where the key arrives first (it then travels up through the parents).
  QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : w->window();
  if (w != first || Key->key() == Qt::Key_unknown || QApplication::activeModalWidget()) return false;
  const QKeySequence pressed(Key->keyCombination());
  QAction* command = nullptr;
  for (const QString& name : Main->CommandNames())
    if (QAction* a = Main->Command(name); a && a->shortcuts().contains(pressed)) {
      command = a;
      break;
    }
  if (!command || !command->isEnabled() || !command->isVisible()) return false;
  QKeyEvent wanted(QEvent::ShortcutOverride, Key->key(), Key->modifiers(), Key->text());
  wanted.ignore();
  QApplication::sendEvent(w, &wanted);
  if (wanted.isAccepted()) return false;
  command->trigger();
  return true;
}

bool TFormMain_Kavro::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && !AppMessageHook(CM_APPKEYDOWN) &&
      PaletteKeyToCommand(this, Watched, static_cast<QKeyEvent*>(Event)))
    return true;
  // The picture area got its new size only now (after the window's own resize and the panels'):
  // the view is laid out again once the layouts have settled.
  if (Event->type() == QEvent::Resize && Panel_PicBackground && Watched == Panel_PicBackground->parentWidget()->parentWidget())
    QueueViewRefresh();
  // Key presses become menu shortcuts through the shortcut-override step; while text is typed
  // into a text layer that step is swallowed.
  if (Event->type() == QEvent::ShortcutOverride && AppMessageHook(CM_APPKEYDOWN)) {
    Event->accept();
    return false;
  }
  if (Event->type() == QEvent::Shortcut && AppMessageHook(CM_APPKEYDOWN)) return true;
  return TMessageWindow<QMainWindow>::eventFilter(Watched, Event);
}

void TFormMain_Kavro::keyPressEvent(QKeyEvent* Event) { FormKeyDown(Event); }

void TFormMain_Kavro::keyReleaseEvent(QKeyEvent* Event) { FormKeyUp(Event); }

void TFormMain_Kavro::FormKeyDown(QKeyEvent* Event) {
  // A held key repeats its press; Space would switch the view back and forth with each one.
  if (Event->isAutoRepeat() && Event->key() == Qt::Key_Space) return;
  HandleEscapeKey(Event->key() == Qt::Key_Escape ? 27 : Event->key());
  if (Event->key() == Qt::Key_Space) SpaceHeld = true;
  UpdateKeyCursor(Event->key(), Event->modifiers());
  HandleSpaceKey(Event->key() == Qt::Key_Space ? 32 : Event->key(), true);
  if (CanvasKey(Event->key(), Event->modifiers())) return;
  TMessageWindow<QMainWindow>::keyPressEvent(Event);
}

void TFormMain_Kavro::FormKeyUp(QKeyEvent* Event) {
  if (Event->isAutoRepeat() && Event->key() == Qt::Key_Space) return;
  if (Event->key() == Qt::Key_Space) SpaceHeld = false;
  UpdateKeyCursor(Event->key(), Event->modifiers());
  HandleSpaceKey(Event->key() == Qt::Key_Space ? 32 : Event->key(), false);
  TMessageWindow<QMainWindow>::keyReleaseEvent(Event);
}

void TFormMain_Kavro::HandleEscapeKey(int Key) {
  if (Key == 27 && OnStopFileScan) OnStopFileScan();
}

void TFormMain_Kavro::UpdateKeyCursor(int, Qt::KeyboardModifiers Shift) {
  if (!ProjectIsOpen()) return;
  const QPoint p = Image1->mapFromGlobal(QCursor::pos());
  const bool inside = p.x() >= 0 && p.x() <= Image1->width() && p.y() >= 0 && p.y() <= Image1->height();
  if ((CanvasDragging && CanvasDragging()) || !inside) {
    QGuiApplication::restoreOverrideCursor();
    Image1->setCursor(Qt::ArrowCursor);
    return;
  }
  if (((Shift & Qt::ControlModifier) && (Shift & Qt::AltModifier)) || SpaceHeld) {
    Image1->setCursor(Qt::PointingHandCursor);
    return;
  }
  const ToolId tool = CurrentToolId ? CurrentToolId() : ToolId::None;
  if (tool == ToolId::Crop) {
    // The area's inside counts only with the Shift key alone.
    G_WorkAreaHit = WorkArea_HitTest(Shift == Qt::ShiftModifier ? 1 : 0, View_ScreenToImageX(p.x()),
                                     View_ScreenToImageY(p.y()));
    if (G_WorkAreaHit == 13) {
      Image1->setCursor(CustomCursor(54));
      return;
    }
  }
  if (tool == ToolId::CloneBrush && (Shift & Qt::ShiftModifier)) {
    Image1->setCursor(CustomCursor(60));
    return;
  }
  Image1->setCursor(Qt::ArrowCursor);
}

void TFormMain_Kavro::HandleSpaceKey(int Key, bool Pressed) {
  if (Key != 32 || !ProjectIsOpen() || (CanvasDragging && CanvasDragging())) return;
  ShowCleanView(Pressed);
}

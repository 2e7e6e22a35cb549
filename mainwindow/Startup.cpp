#include "mainwindow/Startup.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtGui/QScreen>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolTip>

#include "KG_Comps/ScreenAdjust.h"
#include "adjustments/Kavro_Editor_Filter_Defs.h"
#include "base/Globals.h"
#include "base/InstanceFolders.h"
#include "base/Kavro_GlobalOptions.h"
#include "base/RecentLists.h"
#include "base/RegistryRevisions.h"
#include "base/Utils.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormSplash.h"
#include "dialogs/FormTools.h"
#include "document/GlobalHelpers.h"
#include "document/ImageIO.h"
#include "document/KavroBrush.h"
#include "document/KavroMask.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_ProjectFile.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Tool_MoveLayer_Types.h"
#include "document/Kavro_Editor_Tool_PaintBrush_Types.h"
#include "document/Kavro_Editor_Tool_RotateLayer_Types.h"
#include "document/Kavro_Editor_Tool_TransformLayer_Types.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Textures_Shell.h"
#include "mainwindow/EndSignals.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/SingleInstance.h"
#include "platform/skin/SkinData.h"
#include "platform/vcl/Accessibility.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/BusyPump.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Registry.h"
#include "platform/win/ShellAssociations.h"

std::function<QSize()> Startup_ScreenSize = [] {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->size() : QSize(800, 600);
};

namespace {

// What must hold before the application object opens the display's connection.
int& BeforeTheDisplay(int& argc) {
  EndSignals_SurviveBrokenPipes();
  return argc;
}

}  // namespace

TKavroApplication::TKavroApplication(int& argc, char** argv, const QStringList& Files)
    : QApplication(BeforeTheDisplay(argc), argv), FileArguments(Files) {
  BusyPump_Install();
}

bool TKavroApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception& e) {
    if (OnException) OnException(Receiver, e);
    return false;
  }
}

namespace {

class TQuitAsExit : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched != QCoreApplication::instance() || Event->type() != QEvent::Quit) return false;
    QCoreApplication::exit(0);
    return true;
  }
};

}  // namespace

void Startup_InitializeModules() {
  ApplyRegistryRevisions();
  GlobalOptions_Initialize();
  ImgIO_InitPngBrowserFormat();
}

void Startup_FinalizeModules() { GlobalOptions_Finalize(); }

bool Startup_HandOverIfRunning(const QStringList& Arguments) {
  QString files;
  if (!CheckSingleInstance(files, Arguments)) return false;
  // Names the first instance did not take are opened by this start: none is dropped.
  return SendFilesToFirstInstance(files);
}

bool Startup_CheckScreen() {
  const QSize s = Startup_ScreenSize();
  if (s.width() >= 800 && s.height() >= 600) return true;
  if (SwitchTo800x600()) return true;
  Application_MessageBox(ScreenTooSmallText, ApplicationTitle, MB_OK | MB_ICONINFORMATION);
  return false;
}

namespace {

// A project save the program did not live to finish left its pending files beside the project;
// they are settled where the program saves projects, while no other instance may be writing them.
void SettleInterruptedProjectSaves() {
  if (Globals_OtherInstanceRuns()) return;
  QStringList folders;
  for (const QString& f : {G_LastFolder_SaveProject, G_LastFolder_Projects, G_ProjectsFolder})
    if (QDir::isAbsolutePath(f)) folders << QDir::cleanPath(f);
  if (G_RecentProjects)
    for (int i = 0; i < G_RecentProjects->Count(); ++i)
      if (QDir::isAbsolutePath(G_RecentProjects->Strings(i)))
        folders << QDir::cleanPath(QFileInfo(G_RecentProjects->Strings(i)).path());
  folders.removeDuplicates();
  for (const QString& f : folders) ProjectFile_SettleInterruptedSaves(f);
}

}  // namespace

void Startup_InitFolders() {
  Globals_InitFolders();
  Globals_InitIniFiles();
  DocumentGlobals_Create();
  // The recent pictures and projects, read from the settings for the File menu.
  RecentLists_Initialize();
  SettleInterruptedProjectSaves();
  Globals_StartupNoop();
  Startup_SetProgramIcon();
}

void Startup_SetProgramIcon() {
  // The desktop matches windows to the installed entry by this name (Wayland needs it for the icon).
  QGuiApplication::setDesktopFileName(ProgramDesktopEntry);
  // The theme's icon where the program is installed; the shipped pictures for a build's run.
  QIcon shipped;
  for (int size : {16, 32, 48, 64, 128, 256})
    shipped.addFile(G_AppDataFolder + QStringLiteral("icons/%1-%2.png").arg(ProgramIconName).arg(size), QSize(size, size));
  QGuiApplication::setWindowIcon(QIcon::fromTheme(ProgramIconName, shipped));
}

void Startup_PublishMainForm(TFormMain_Kavro* Form) {
  G_MainForm = Form;
  G_MainFormRef = Form;
  G_FileCopy = Form->FileCopy1;
}

TFormMain_Kavro* Startup_CreateMainWindow(const QStringList& Arguments) {
  auto* form = new TFormMain_Kavro(nullptr);
  Startup_PublishMainForm(form);
  ScreenAdjust_LoadSkinColors(form->SkinData1);
  QPalette tips = QToolTip::palette();
  tips.setColor(QPalette::ToolTipBase, Qt::white);
  QToolTip::setPalette(tips);
  form->InitializeMainForm(Arguments);
  // A settings save that failed is said by the window, after whatever saved the settings.
  Registry_SetWriteFailureReport([](const QString& Words) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [Words] {
          if (G_MainFormRef)
            MessageDlg(QStringLiteral("Your settings could not be saved. %1.\nThe settings file is left as it was; "
                                      "the editor saves them with the next change.")
                           .arg(Words),
                       mtWarning, {mbOK}, 0);
        },
        Qt::QueuedConnection);
  });
  if (auto* app = dynamic_cast<TKavroApplication*>(QCoreApplication::instance()))
    app->OnException = [](QObject* sender, const std::exception& e) { Globals_LogException(sender, e); };
  return form;
}

void WireEditorCallbacks(TFormMain_Kavro* Form) {
  G_ProjectsShell->OnProjectAdded = [Form](TKavro_Projects_Shell*, int32_t i) { Form->ProjectAdded(nullptr, i); };
  G_ProjectsShell->OnProjectRemoved = [Form](TKavro_Projects_Shell*, int32_t i) { Form->ProjectRemoved(nullptr, i); };
  Layers_OnImageLayerPanelUpdated = [Form](QObject* s) { Form->ImageLayerPanelUpdated(s); };
  Layers_OnTextLayerPanelUpdated = [Form](QObject* s) { Form->TextLayerPanelUpdated(s); };
  Editor_OnCanvasResized = [Form](QObject* s) { Form->CanvasResized(s); };
  Editor_OnLayerModeChanged = [Form](QObject* s) { Form->LayerModeChanged(s); };
  Editor_OnProjectViewChanged = [Form](QObject*, bool d) { Form->ProjectViewChanged(d); };
  Editor_OnResolutionChanged = [Form](QObject* s) { Form->ResolutionChanged(s); };
  Editor_OnLayerTransformStarted = [Form](int32_t k) { Form->LayerTransformStarted(k); };
  Editor_OnLayerTransformApplied = [Form](int32_t k) { Form->LayerTransformApplied(k); };
  Editor_OnImageLayerAdded = [Form](QObject* s, int32_t i) { Form->ImageLayerAdded(s, i); };
  Editor_OnImageLayersDeleted = [Form](QObject* s) { Form->ImageLayersDeleted(s); };
  Editor_OnImageLayerStateChanged = [Form](QObject* s, int32_t i) { Form->ImageLayerStateChanged(s, i); };
  Editor_OnImageLayersChanged = [Form](QObject* s, TLayerChange k, int32_t f, int32_t l) {
    Form->ImageLayersChanged(s, k, f, l);
  };
  Editor_OnImageLayersRedrawn = [Form](QObject* s) { Form->ImageLayersRedrawn(s); };
  Editor_OnCurrentImageLayerSet = [Form](QObject* s, bool c) { Form->CurrentImageLayerSet(s, c); };
  Editor_OnTextLayerAdded = [Form](QObject* s, int32_t i) { Form->TextLayerAdded(s, i); };
  Editor_OnTextLayersDeleted = [Form](QObject* s) { Form->TextLayersDeleted(s); };
  Editor_OnTextLayersChanged = [Form](QObject* s, TLayerChange k, int32_t f, int32_t l) {
    Form->TextLayersChanged(s, k, f, l);
  };
  Editor_OnTextLayersRedrawn = [Form](QObject* s) { Form->TextLayersRedrawn(s); };
  Editor_OnCurrentTextLayerSet = [Form](QObject* s, bool c) { Form->CurrentTextLayerSet(s, c); };
  Editor_OnLayerGroupChanged = [Form](QObject* s) { Form->LayerGroupChanged(s); };
  Editor_OnUndoRecordSaving = [Form](QObject* s) { Form->UndoRecordSaving(s); };
  Editor_OnUndoRecordSaved = [Form](QObject* s) { Form->UndoRecordSaved(s); };
  Editor_CanvasPressHeld = [Form] { return Form->CanvasDragging && Form->CanvasDragging(); };
  Editor_OnSelectionUndoSaving = [Form](QObject* s) { Form->SelectionUndoSaving(s); };
  Editor_OnSelectionUndoSaved = [Form](QObject* s) { Form->SelectionUndoSaved(s); };
  G_Mask->OnMaskChanged = [Form](QObject* s) { Form->MaskChanged(s); };
  if (G_ObjectContainer) {
    G_ObjectContainer->OnCurrentObjectChanged = [Form](TKavroObject_Container*) { Form->CurrentObjectChanged(nullptr); };
    G_ObjectContainer->OnCurrentObjectCleared = [Form](TKavroObject_Container*) { Form->CurrentObjectCleared(nullptr); };
  }
  if (G_Brush) {
    G_Brush->OnBrushListLoaded = [Form](TKavroBrush*) { Form->BrushListLoaded(nullptr); };
    G_Brush->OnBrushShapeChanged = [Form](TKavroBrush*) { Form->BrushShapeChanged(nullptr); };
  }
  // The close question reads each open project's saved state, parked ones included.
  Form->ProjectSaveState = [](int Index) {
    TProjectSaveState state;
    if (!G_ProjectsShell || Index < 0 || Index >= G_ProjectsShell->Count()) return state;
    const TKavro_Project* p = G_ProjectsShell->Item(Index);
    state.HasLayers = p->ImgLayerCount + p->TxtLayerCount > 0;
    state.PictureSaved = (p->SavedState & SAVEDSTATE_PICTURE) != 0;
    state.ProjectSaved = (p->SavedState & SAVEDSTATE_PROJECT) != 0;
    return state;
  };
}

void UnwireEditorCallbacks() {
  Editor_OnCanvasResized = nullptr;
  Editor_OnCurrentImageLayerSet = nullptr;
  Editor_OnCurrentTextLayerSet = nullptr;
  Editor_OnImageLayerAdded = nullptr;
  Editor_OnImageLayerStateChanged = nullptr;
  Editor_OnImageLayersChanged = nullptr;
  Editor_OnImageLayersDeleted = nullptr;
  Editor_OnImageLayersRedrawn = nullptr;
  Editor_OnLayerGroupChanged = nullptr;
  Editor_OnLayerModeChanged = nullptr;
  Editor_OnProjectViewChanged = nullptr;
  Editor_OnResolutionChanged = nullptr;
  Editor_OnLayerTransformApplied = nullptr;
  Editor_OnLayerTransformStarted = nullptr;
  Editor_OnSelectionUndoSaved = nullptr;
  Editor_OnSelectionUndoSaving = nullptr;
  Editor_OnTextLayerAdded = nullptr;
  Editor_OnTextLayersChanged = nullptr;
  Editor_OnTextLayersDeleted = nullptr;
  Editor_OnTextLayersRedrawn = nullptr;
  Editor_OnUndoRecordSaved = nullptr;
  Editor_CanvasPressHeld = nullptr;
  Editor_OnUndoRecordSaving = nullptr;
  Layers_OnImageLayerPanelUpdated = nullptr;
  Layers_OnTextLayerPanelUpdated = nullptr;
  for (TKavro_EditingTool* tool : {static_cast<TKavro_EditingTool*>(G_Tool_MoveLayer.get()),
                                   static_cast<TKavro_EditingTool*>(G_Tool_RotateLayer.get()),
                                   static_cast<TKavro_EditingTool*>(G_Tool_TransformLayer.get()),
                                   static_cast<TKavro_EditingTool*>(G_Tool_PaintBrush.get())})
    if (tool) tool->OnToolSettingsChanged = nullptr;
  if (G_ProjectsShell) {
    G_ProjectsShell->OnProjectAdded = nullptr;
    G_ProjectsShell->OnProjectRemoved = nullptr;
  }
  if (G_ObjectContainer) {
    G_ObjectContainer->OnCurrentObjectChanged = nullptr;
    G_ObjectContainer->OnCurrentObjectCleared = nullptr;
  }
  if (G_Brush) {
    G_Brush->OnBrushListLoaded = nullptr;
    G_Brush->OnBrushShapeChanged = nullptr;
  }
  if (G_Mask) G_Mask->OnMaskChanged = nullptr;
}

void Startup_CreatePalettes(TFormMain_Kavro* Form) {
  auto* layers = new TFormLayers(nullptr);
  Form->FormLayers = layers;
  auto cmd = [Form](const char* name) { return Form->Command(QLatin1String(name)); };
  layers->LinkCommands(Form->PopupMenu_ImageLayer, Form->PopupMenu_TextLayer, cmd("Delete1"), cmd("MergewithBackground1"),
                       cmd("Rename1"), cmd("menuitem_AlphaChannel_NoOption"), cmd("UpOneLevel1"), cmd("DownOneLevel1"),
                       cmd("BringtoFront1"), cmd("SendtoBack1"), cmd("Delete2"), cmd("ConverttoImageLayer1"),
                       cmd("UpOneLevel2"), cmd("DownOneLevel2"));
  layers->OnPaintCaption = [Form](QObject* s, QPainter& c, const QString& t, const QRect& r) { Form->PaletteDrawCaption(s, c, r, t); };
  layers->OnHidden = [Form](QObject* s, const QString& section) { Form->PaletteHidden(s, section); };
  layers->OnShown = [Form](QObject* s, const QString& section) { Form->PaletteShown(s, section); };
  layers->OnMoving = [Form](QObject* s, int32_t& l, int32_t& t) { Form->PaletteMoving(s, l, t); };
  layers->OnMoved = [Form](QObject* s) { Form->PaletteMoved(s); };
  layers->OnResized = [Form](QObject* s) { Form->PaletteResized(s); };
  layers->OnCleanView = [Form](bool clean) { Form->ShowCleanView(clean); };

  auto* tools = new TFormTools(nullptr);
  Form->FormTools = tools;
  tools->SetSkinData(Form->SkinData1);
  tools->OnPaintCaption = layers->OnPaintCaption;
  tools->OnHidden = layers->OnHidden;
  tools->OnShown = layers->OnShown;
  tools->OnMoving = layers->OnMoving;
  tools->OnMoved = layers->OnMoved;
  tools->OnResized = layers->OnResized;
  tools->OnViewRefresh = [Form] { Form->RefreshAfterToolsPalette(); };
  tools->OnToolReselect = [Form] { Form->ReselectCurrentTool(); };
  tools->BrushPicture = [] { return G_Brush ? G_Brush->MaskToBitmap() : nullptr; };
  tools->OnBrushBrowse = [](int index) {
    if (G_Brush) G_Brush->SetBrushIndex(index);
  };
}

TFormMain_Kavro* Kavro_Start(const QStringList& Arguments) {
  // A run begins as a new process does, also when an earlier run in this process has ended: not
  // shutting down, the model's own state as new until the settings are read.
  G_ShuttingDown = false;
  G_WorkAreaHit = 0;
  DocumentGlobals_BeginRun();
  // Before any window: a screen reader may ask for the application as soon as it starts.
  InstallAccessibility();
  Startup_InitializeModules();
  // A start that only hands its files over touches nothing else: no folder, no helper.
  if (Startup_HandOverIfRunning(Arguments) || !Startup_CheckScreen()) {
    Startup_FinalizeModules();
    return nullptr;
  }
  Startup_InitFolders();
  auto* splash = new TFormSplash(nullptr);
  QPointer<TFormSplash> splashRef(splash);
  splash->ShowCentred();
  splash->SetLoadingInfo(QStringLiteral("Loading.."));
  TFormMain_Kavro* form = Startup_CreateMainWindow(Arguments);
  WireEditorCallbacks(form);
  if (G_TexturesShell)
    G_TexturesShell->OnTexturesChanged1 = [form](bool c, bool f, bool s, bool t) { form->TextureChanged(c, f, s, t); };
  form->ShowTextureTile();
  Startup_CreatePalettes(form);
  // The brush was made before the window: show its list and picture once.
  form->BrushListLoaded(nullptr);
  if (splashRef) splashRef->close();
  form->show();
  return form;
}

void Kavro_Finish(TFormMain_Kavro* Form) {
  // An end the desktop's session asked for quits the loop without closing the window.
  Form->ShutdownMainForm();
  // The skin's palette and style sheet are the application's: put back, the next start in this
  // process finds the desktop's, as the first did (not the skin it would then take for the desktop's).
  // The window is ending: nothing of it answers the change (a handler would reach what is gone).
  if (Form->SkinData1 && !G_DisplayGone) {
    Form->SkinData1->OnSkinChanged = nullptr;
    Form->SkinData1->SetActive(false);
  }
  RecentLists_Finalize();
  // The filter presets were read from this run's folders; a later run reads its own.
  FilterDefs_Finalize();
  delete Form->FormLayers;
  delete Form->FormTools;
  delete Form;
  G_MainFormRef = nullptr;
  G_FileCopy = nullptr;
  DocumentGlobals_Free();
  Globals_Finalize();
  Startup_FinalizeModules();
  Registry_SetWriteFailureReport({});
  SingleInstance_Release();
}

int Kavro_Main(TKavroApplication& App) {
  // A request to end by signal ends the loop without questions: nobody may be there to answer
  // them (exit, not quit: quit closes the windows, and the window's close asks). The unsaved
  // work is kept after the loop, when no handler is half-way. One that comes during the start
  // is handled once the loop runs.
  EndSignals_Install([] { QCoreApplication::exit(0); });
  // The desktop session's end (and the last window's close) asks the application to quit; Qt's
  // quit would close the windows again, asking again. The loop just ends, as for a signal.
  App.installEventFilter(new TQuitAsExit(&App));
  SetApplicationTitle(ApplicationTitle);
  TFormMain_Kavro* form = Kavro_Start(App.FileArguments);
  if (!form) return 0;
  // A display that goes away ends the process from inside the loop, or from the end after it (a
  // logout ends the session and the display at once): the work is kept there, as for a signal,
  // no question asked and nothing shown. Armed until the window is gone.
  const QPointer<TFormMain_Kavro> window(form);
  EndSignals_ArmDisplayLost(
      [window] {
        G_DisplayGone = true;
        SetDialogAnswerer([](const TDialogRequest& Request) {
          qWarning().noquote() << "Not shown, the display is gone:" << Request.Text;
          return TDialogAnswer();
        });
        return !window || window->KeepUnsavedProjects();
      },
      [window] {
        // What outlives the process goes (workers, working folder, instance lock); the windows
        // are left alone, as closing them would talk to the display that is gone.
        if (window) window->ShutdownMainForm();
        SingleInstance_Release();
      });
  const int result = EndSignals_Received() ? 0 : App.exec();
  // An end by signal or by the desktop's session left the loop without the window's close.
  form->KeepUnsavedProjects();
  Kavro_Finish(form);
  EndSignals_DisarmDisplayLost();
  return result;
}

#include "mainwindow/Startup.h"

#include <QtCore/QPointer>
#include <QtGui/QScreen>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolTip>

#include "KG_Comps/ScreenAdjust.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormSplash.h"
#include "dialogs/FormTools.h"
#include "document/base/Globals.h"
#include "document/base/Kavro_GlobalOptions.h"
#include "document/base/RegistryRevisions.h"
#include "document/base/Utils.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/SingleInstance.h"
#include "platform/win/Dialogs.h"

std::function<QSize()> Startup_ScreenSize = [] {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->size() : QSize(800, 600);
};

TKavroApplication::TKavroApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TKavroApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception& e) {
    if (OnException) OnException(Receiver, e);
    return false;
  }
}

void Startup_InitializeModules() {
  ApplyRegistryRevisions();
  GlobalOptions_Initialize();
}

void Startup_FinalizeModules() { GlobalOptions_Finalize(); }

bool Startup_HandOverIfRunning(const QStringList& Arguments) {
  QString files;
  if (!CheckSingleInstance(files, Arguments)) return false;
  SendFilesToFirstInstance(files);
  return true;
}

bool Startup_CheckScreen() {
  const QSize s = Startup_ScreenSize();
  if (s.width() >= 800 && s.height() >= 600) return true;
  if (SwitchTo800x600()) return true;
  Application_MessageBox(ScreenTooSmallText, ApplicationTitle, MB_OK | MB_ICONINFORMATION);
  return false;
}

void Startup_InitFolders() {
  Globals_InitFolders();
  Globals_InitIniFiles();
  // The document model's program-wide helpers are created here once they exist.
}

void Startup_PublishMainForm(TFormMain_Kavro* Form) { G_MainForm = Form; }

TFormMain_Kavro* Startup_CreateMainWindow(const QStringList& Arguments) {
  auto* form = new TFormMain_Kavro(nullptr);
  Startup_PublishMainForm(form);
  ScreenAdjust_LoadSkinColors(form->SkinData1);
  QPalette tips = QToolTip::palette();
  tips.setColor(QPalette::ToolTipBase, Qt::white);
  QToolTip::setPalette(tips);
  form->InitializeMainForm(Arguments);
  if (auto* app = dynamic_cast<TKavroApplication*>(QCoreApplication::instance()))
    app->OnException = [](QObject* sender, const std::exception& e) { Globals_LogException(sender, e); };
  return form;
}

void WireEditorCallbacks(TFormMain_Kavro*) {
  // The document model reports through its notification pointers; they are set here as it lands.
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
}

int Kavro_Main(TKavroApplication& App) {
  Startup_InitializeModules();
  App.setApplicationDisplayName(ApplicationTitle);
  QStringList arguments = App.arguments();
  arguments.removeFirst();
  // A start that only hands its files over touches nothing else: no folder, no helper.
  if (Startup_HandOverIfRunning(arguments) || !Startup_CheckScreen()) {
    Startup_FinalizeModules();
    return 0;
  }
  Startup_InitFolders();
  auto* splash = new TFormSplash(nullptr);
  QPointer<TFormSplash> splashRef(splash);
  splash->ShowCentred();
  splash->SetLoadingInfo(QStringLiteral("Loading.."));
  TFormMain_Kavro* form = Startup_CreateMainWindow(arguments);
  WireEditorCallbacks(form);
  Startup_CreatePalettes(form);
  if (splashRef) splashRef->close();
  form->show();
  const int result = App.exec();
  delete form->FormLayers;
  delete form->FormTools;
  delete form;
  Globals_Finalize();
  Startup_FinalizeModules();
  SingleInstance_Release();
  return result;
}

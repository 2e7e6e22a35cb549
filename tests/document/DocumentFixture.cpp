/*
 * Builds and takes down the global state that the document tests run on. SetUp saves the values it
 * replaces, points files and registry at the temporary folder, and makes a project current before
 * creating its output. TearDown lets the save threads end, then frees the objects and puts the
 * saved values back. One owner window serves the whole run, counts the save messages and passes
 * them on.
 */
#include "DocumentFixture.h"

#include "document/EditorQueries.h"
#include "document/KavroMask.h"
#include "document/KavroSaveThread.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "base/Globals.h"
#include "platform/win/Messages.h"
#include "platform/win/Registry.h"

namespace {

int g_Messages = 0;

}  // namespace

QObject* DocumentTest::Owner() {
  static auto* owner = [] {
    auto* w = new TMessageWindow<QObject>();
    w->OnWindowMessage = [](uint32_t msg, intptr_t wParam, intptr_t lParam) -> intptr_t {
      if (msg != WM_KAVRO_SAVEDONE) return 0;
      ++g_Messages;
      BackgroundSave_HandleSaveDone(wParam, lParam);
      return 0;
    };
    return w;
  }();
  return owner;
}

int DocumentTest::SaveDoneMessages() { return g_Messages; }

void DocumentTest::SetUp() {
  SavedTempFolder = G_InstanceTempFolder;
  G_InstanceTempFolder = Temp.Path() + QLatin1Char('/');
  Registry_SetHiveFile(HKEY_CURRENT_USER, Temp.File(QStringLiteral("user.reg")));
  SavedInterval = BackgroundSave_NotifyInterval;
  BackgroundSave_NotifyInterval = 5;
  G_MainFormRef = Owner();
  ProjectsShell_Initialize();
  G_CurrentProject = G_ProjectsShell->AddProject(true);
  Editor_CreateOutput();
  G_CurrentProject->Ready = true;
  G_Mask = std::make_unique<TKavroMask>();
}

void DocumentTest::TearDown() {
  // Comes first, because a running save may still report to the owner window, which is detached
  // below.
  BackgroundSave_WaitAll();
  // Threads free themselves through a queued call: run it, so none outlives the test.
  TKavroSaveThread::EndAll();
  G_Mask.reset();
  Editor_FreeOutput();
  ProjectsShell_Finalize();
  G_MainFormRef = nullptr;
  BackgroundSave_NotifyInterval = SavedInterval;
  Registry_SetHiveFile(HKEY_CURRENT_USER, QString());
  G_InstanceTempFolder = SavedTempFolder;
  // Drops query callbacks that a test may have set, so they do not reach the next one.
  G_EditorQueries = {};
}

/*
 * Gives each window test surroundings of its own. SetUp points the registry hive, the runtime
 * folder, the instance folder and the palette files into the test's temporary folder and resets
 * the globals, and NewForm then builds a window on top of that state. A form that lives as a local
 * of the test body is destroyed before TearDown drops the globals and lets go of the hive.
 */
#include "MainWindowFixture.h"

#include <QtCore/QDir>
#include <QtGui/QImage>

#include "dialogs/FormLayers.h"
#include "dialogs/FormTools.h"
#include "dialogs/PaletteFrame.h"
#include "document/KavroMask.h"
#include "document/KavroSaveThread.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "base/Globals.h"
#include "base/Kavro_GlobalOptions.h"
#include "mainwindow/SingleInstance.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Registry.h"
#include "kg_paths.h"

// The window's tests see the screen a new user has: 1280 x 800, not the offscreen default of
// 800 x 600 (set before the test program makes its application object).
static const bool ScreenOf1280x800 = [] {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  // A platform chosen by the caller, such as xcb, is left alone and keeps its real screen.
  if (platform.isEmpty() || platform == "offscreen")
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=" KG_SOURCE_DIR "/tests/mainwindow/screen_1280x800.json"));
  return true;
}();

// The names are copied out before ClearAfter empties the caller's list. An empty list still adds
// an entry to Opened, so the number of calls stays visible.
void TTestMainForm::OpenFiles(TStringList* Files, const TOpenFileRecords*, bool ClearAfter) {
  QStringList names;
  for (int i = 0; i < Files->Count(); ++i) names << Files->Strings(i);
  Opened << names;
  if (ClearAfter) Files->Clear();
}

void MainWindowTest::SetUp() {
  Registry_SetHiveFile(HKEY_CURRENT_USER, Temp.File(QStringLiteral("HKEY_CURRENT_USER.reg")));
  qputenv("XDG_RUNTIME_DIR", Temp.Path().toUtf8());
  G_GlobalOptions = std::make_unique<TKavro_GlobalOptions>();
  G_AppDataFolder = QStringLiteral(KG_SOURCE_DIR "/resources/");
  // The trailing slash matters: users of this folder append a bare file name, as in
  // G_InstanceTempFolder + "late.tmp".
  G_InstanceTempFolder = Temp.File(QStringLiteral("instance")) + QLatin1Char('/');
  QDir().mkpath(G_InstanceTempFolder);
  G_LastPalette1File = Temp.File(QStringLiteral("LastPalette1.kpl"));
  G_LastPalette2File = Temp.File(QStringLiteral("LastPalette2.kpl"));
  // These flags outlive a test: ShutdownMainForm leaves G_ShuttingDown true, and the next window
  // must not start with it.
  G_MainFormReady = false;
  G_ShuttingDown = false;
  G_OpeningFiles = false;
  // A fresh start: the editor library's palette flags and colours as at program start.
  G_FloatingWindows_Visible_Tools = G_FloatingWindows_Visible_Layers = G_FloatingWindows_Visible_Histogram =
      G_FloatingWindows_Visible_Gradients = G_FloatingWindows_Visible_Textures = true;
  G_PaintColor = clBlack;
  G_ColorizeColor = clBlack;
}

void MainWindowTest::TearDown() {
  G_MainFormReady = false;
  G_ShuttingDown = false;
  G_CommandLineFiles.reset();
  G_HandOverFiles.reset();
  G_GlobalOptions.reset();
  SingleInstance_Release();
  Registry_SetHiveFile(HKEY_CURRENT_USER, QString());
}

// The caller owns the window.
std::unique_ptr<TTestMainForm> MainWindowTest::NewForm(const QStringList& Arguments) {
  auto form = std::make_unique<TTestMainForm>();
  form->InitializeMainForm(Arguments);
  return form;
}

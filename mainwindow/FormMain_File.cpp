// The File menu's new-project entries (blank, clipboard, screenshot, scanner, layer, object,
// dropped picture), the recent lists, wallpaper, file information and file associations.
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressDialog>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "KG_Comps/Thumbsbrowser_InfoForm.h"
#include "base/Globals.h"
#include "base/Kavro_GlobalOptions.h"
#include "base/RecentLists.h"
#include "dialogs/FormNewProject.h"
#include "dialogs/FormProgramOptions.h"
#include "dialogs/Form_ScreenShot.h"
#include "dialogs/InputQueries.h"
#include "document/DDEHandler.h"
#include "document/ImageIO.h"
#include "document/KavroObject.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Output.h"
#include "mainwindow/CanvasTools.h"
#include "mainwindow/FormMain.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/imaging/ImageEnIOScan.h"
#include "platform/skin/SkinData.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Clipboard.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/MenuLetters.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "platform/win/Wallpaper.h"

// Time between hiding the program's windows and the capture. Too short a delay could leave them in
// the picture, as the desktop needs a moment to repaint.
int TFormMain_Kavro::ScreenshotDelayMs = 400;

namespace {

// An EKavroError carries its text as a QString, which is shown unchanged. The pointer form of
// dynamic_cast gives null for other exceptions, and their what() is then decoded from the local
// 8-bit encoding.
void ShowError(const std::exception& e) {
  const auto* k = dynamic_cast<const EKavroError*>(&e);
  MessageDlg(k ? k->Message : QString::fromLocal8Bit(e.what()), mtError, {mbOK}, 0);
}

// Lets the desktop repaint for Ms milliseconds.
void Pause(int Ms) {
  // Events are processed in slices of up to 20 ms instead of sleeping, so hiding and minimising
  // can take effect. Other handlers may therefore run before this returns.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Weighs what a new project of Picture needs before the current one is parked: a refusal leaves
// it current and untouched. False when parking failed.
bool ParkForNewProject(TFormMain_Kavro& Form, const TBitmap& Picture) {
  // The check gives no result to test, so a refusal has to leave as an exception, before
  // ParkCurrentProject is reached. With no project open there is nothing to park and the answer is
  // true.
  Editor_RequireRoomForProject(Picture.Width(), Picture.Height());
  return !Form.ProjectIsOpen() || Form.ParkCurrentProject();
}

}  // namespace

QString TFormMain_Kavro::DefaultNewProjectName() const {
  return G_GlobalOptions ? G_GlobalOptions->GL_OPT_NAMINGCONVENTIONS_DEF_NEWPROJECT : QStringLiteral("NewImage");
}

void TFormMain_Kavro::ConnectFileCommands() {
  SetCommandHandler(QStringLiteral("MenuItem_File_New_Blank"), [this] { MenuItem_File_New_BlankClick(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_New_Clipboard"), [this] { MenuItem_File_New_ClipboardClick(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_New_Screenshot"), [this] { MenuItem_File_New_ScreenshotClick(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_New_Scanner"), [this] { MenuItem_File_New_ScannerClick(); });
  SetCommandHandler(QStringLiteral("AcquirefromWebCamorCameraWIA1"), [this] { AcquirefromWebCamorCameraWIA1Click(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_New_FromLAyer"), [this] { MenuItem_File_New_FromLAyerClick(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_New_FromObject"), [this] { MenuItem_File_New_FromObjectClick(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_Wallpaper"), [this] { MenuItem_File_WallpaperClick(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_Info"), [this] { MenuItem_File_InfoClick(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_Associations"), [this] { MenuItem_File_AssociationsClick(); });
  SetCommandHandler(QStringLiteral("menu_Options_ProgramOptions"), [this] { menu_Options_ProgramOptionsClick(); });
  SetCommandHandler(QStringLiteral("menuitem_Options_CurrentProject"), [this] { menuitem_Options_CurrentProjectClick(); });
  // Set only while still empty, so a handler installed earlier keeps its place.
  if (!OnShowProgramOptions) OnShowProgramOptions = [this](int32_t Page) { ShowProgramOptions(Page); };
  // The new-project dialog hands itself over through this callback, and NewProjectCreated reads
  // picture and resolution from it.
  OnNewProjectCreated = [this](QWidget* Dialog) { NewProjectCreated(Dialog); };
  ScreenPick_Install();
  if (QMenu* file = MenuOf(QStringLiteral("File1")))
    connect(file, &QMenu::aboutToShow, this, [this] { File1Click(); });
  // The two recent lists are submenus filled from the lists.
  for (const QString& name : {QStringLiteral("MenuItem_File_LastFiles"), QStringLiteral("MenuItem_File_LAstProjects")}) {
    QAction* item = Command(name);
    if (!item) continue;
    // The submenu is created once and kept. Rebuilding changes just its entries, so the connection
    // made below stays valid.
    if (!item->menu()) item->setMenu(new QMenu(this));
    const bool files = name == QLatin1String("MenuItem_File_LastFiles");
    // Listening to the menu instead of to single actions covers entries added by later rebuilds
    // too. The entry's stored index tells which name was clicked.
    connect(item->menu(), &QMenu::triggered, this, [this, files](QAction* entry) {
      if (files)
        RecentFileClick(entry);
      else
        RecentProjectClick(entry);
    });
  }
  RebuildRecentFilesMenu();
  RebuildRecentProjectsMenu();
  // The project information palette has its window now.
  Command(QStringLiteral("Histogram1"))->setEnabled(HasCommandHandler(QStringLiteral("Histogram1")));
}

// A pending layer tool is committed first, so that the items are enabled according to the layers
// as they stand afterwards.
void TFormMain_Kavro::File1Click() {
  if (CommitPendingLayerTool) CommitPendingLayerTool();
  UpdateFileMenu();
}

void TFormMain_Kavro::UpdateFileMenu() {
  const auto enable = [this](const char* name, bool on) {
    // As in the Edit menu, an item also needs a registered handler, and an unknown name is passed
    // over.
    if (QAction* a = Command(QLatin1String(name))) a->setEnabled(on && HasCommandHandler(QLatin1String(name)));
  };
  enable("MenuItem_File_New_Clipboard", Clipboard_HasBitmap());
  enable("MenuItem_File_New_FromObject", G_ObjectContainer && !G_ObjectContainer->IsEmpty(-1));
  // The test stops at the first failure, so the project is not read when none is open. Index 0 is
  // the background, which does not count as a layer here.
  enable("MenuItem_File_New_FromLAyer", ProjectIsOpen() && G_CurrentProject && G_CurrentProject->CurrentImgLayerIndex > 0);
  // Both lists are rebuilt at each opening of the menu, so names added since the last time appear.
  RebuildRecentFilesMenu();
  RebuildRecentProjectsMenu();
}

// ---- a blank picture

void TFormMain_Kavro::MenuItem_File_New_BlankClick() {
  TFormNewProject* form = FormNewProject.data();
  GetEditDialog(form);
  // Every opening is a fresh window from the current state.
  QPointer<TFormNewProject> guard(form);
  // The dialog may be destroyed while it is shown. The guard then turns null, and deleting null
  // does nothing; otherwise the window is deleted here, once the modal run has ended.
  FormNewProject = form;
  ShowModalForm(*form);
  delete guard.data();
}

void TFormMain_Kavro::NewProjectCreated(QWidget* Dialog) {
  auto* form = qobject_cast<TFormNewProject*>(Dialog);
  // qobject_cast gives null for a widget of another class. Missing and empty pictures are turned
  // away here, before the current project is parked for nothing.
  if (!form || !form->Picture || form->Picture->Width() < 1 || form->Picture->Height() < 1) return;
  if (!ParkForNewProject(*this, *form->Picture)) return;
  CreateProjectFromBitmap(*form->Picture, DefaultNewProjectName(), form->Resolution, form->Resolution, false, 0, false);
}

// ---- clipboard, screenshot and dropped pictures

void TFormMain_Kavro::MenuItem_File_New_ClipboardClick() {
  // The picture is read before anything is parked, so an unreadable clipboard leaves the current
  // project where it is.
  TBitmap picture;
  if (!Clipboard_GetBitmap(picture)) {
    MessageDlg(QStringLiteral("The clipboard holds no picture."), mtInformation, {mbOK}, 0);
    return;
  }
  if (!ParkForNewProject(*this, picture)) return;
  // The picture is moved only now, because ParkForNewProject still needed its size. It must not be
  // read after this call. The clipboard gives no resolution here, so 120 is used on both axes.
  CreateProjectFromBitmap(std::move(picture), DefaultNewProjectName(), 120, 120, false, 0, false);
}

// The whole program out of the desktop's way while it is captured: the main window minimised, every
// other window of it (palettes, the clone window, browsers) hidden. Afterwards each comes back
// where it was, in the order it was found, and the main window as it was.
namespace {
class TProgramMinimised {
 public:
  // Visible windows are noted with their geometry before the first one is hidden, since hiding
  // while collecting would change what isVisible() reports. Popups, tooltips and the desktop are
  // left out.
  explicit TProgramMinimised(TFormMain_Kavro& Form) : FForm(Form), FState(Form.windowState()) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      const Qt::WindowType type = w->windowType();
      if (w == &Form || !w->isVisible() || type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop) continue;
      FHidden.push_back({w, w->geometry()});
    }
    // The palettes' visibility and places stay recorded as the user left them.
    FSuspended = Form.PalettesSuspended;
    // Switched on before the first hide() and put back after the last setGeometry(). The earlier
    // value is restored instead of plain false, so a suspension already in force stays in force.
    Form.PalettesSuspended = true;
    for (const auto& [w, place] : FHidden) w->hide();
    // The minimised flag is added to the present state, and the destructor sets the stored state
    // again, so a maximised window comes back maximised.
    Form.setWindowState(FState | Qt::WindowMinimized);
  }
  ~TProgramMinimised() {
    FForm.setWindowState(FState);
    for (const auto& [w, place] : FHidden)
      if (w) w->show();
    // Showing may have laid the column out anew; each goes back to its own place.
    for (const auto& [w, place] : FHidden)
      if (w) w->setGeometry(place);
    FForm.PalettesSuspended = FSuspended;
    FForm.activateWindow();
  }

 private:
  TFormMain_Kavro& FForm;
  Qt::WindowStates FState;
  bool FSuspended = false;
  // QPointer turns null when its window is destroyed. Events run during the pause, so the
  // destructor tests each pointer before using it.
  std::vector<std::pair<QPointer<QWidget>, QRect>> FHidden;
};
}  // namespace

void TFormMain_Kavro::MenuItem_File_New_ScreenshotClick() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QSize size = screen->size();
  TBitmap picture(size.width(), size.height(), pf24bit);
  try {
    // The guard lives just as long as the try block. Its destructor also runs when the capture
    // throws, so the windows are back before the error message or the new project appears.
    TProgramMinimised away(*this);
    Pause(ScreenshotDelayMs);
    ImgIO_CaptureScreen(0, 0, size.width(), size.height(), picture);
  } catch (const std::exception& e) {
    ShowError(e);
    return;
  }
  if (!ParkForNewProject(*this, picture)) return;
  CreateProjectFromBitmap(std::move(picture), DefaultNewProjectName(), 120, 120, false, 0, false);
}

void TFormMain_Kavro::DropBMPTarget1Drop(const TBitmap& Bitmap) {
  if (Bitmap.Width() < 1 || Bitmap.Height() < 1) return;
  TBitmap copy;
  // The source is const and belongs to the caller, so format change and move are done on a copy.
  copy.Assign(Bitmap);
  copy.SetPixelFormat(pf24bit);
  if (!ParkForNewProject(*this, copy)) return;
  CreateProjectFromBitmap(std::move(copy), DefaultNewProjectName(), 120, 120, false, 0, false);
}

// ---- scanner and camera

void TFormMain_Kavro::MenuItem_File_New_ScannerClick() { Acquire(ieTWAIN); }

void TFormMain_Kavro::AcquirefromWebCamorCameraWIA1Click() { Acquire(ieWIA); }

// Choosing the source and the resolution comes first, and leaving either step ends the method with
// the current project untouched. The scanned picture does not come back as a result: it arrives
// through OnAcquireBitmap while Acquire runs, and is made into a project there.
void TFormMain_Kavro::Acquire(int32_t Source) {
  TImageEnIOScan ImageEnIoScan;
  if (!ImageEnIoScan.SelectSource(TAcquireSource(Source))) {
    // An empty LastError ends the method without a message, for there is no text to show.
    if (!ImageEnIoScan.LastError.isEmpty()) MessageDlg(ImageEnIoScan.LastError, mtInformation, {mbOK}, 0);
    return;
  }
  TInputQueryOptions o;
  o.Caption = QStringLiteral("Choose Scanning Resolution");
  o.MinValue = 72;
  o.MaxValue = 600;
  o.Increment = 5;
  // The question starts from the open project's horizontal resolution, or from 150 when there is
  // none.
  o.Value = ProjectIsOpen() && G_CurrentProject ? G_CurrentProject->ResolutionX : 150;
  if (!InputQuery_Value(o)) return;
  // In the default rounding mode nearbyint takes halves to the even neighbour, so 152.5 becomes
  // 152.
  const int32_t dpi = int32_t(std::nearbyint(o.Value));
  // With maximum compatibility chosen, the resolution is not passed to the scanner. The project
  // still gets the entered value, as the next handler carries dpi with it.
  if (!G_GlobalOptions || !G_GlobalOptions->GL_OPT_MAXTWAINCOMPATIBILITY)
    ImageEnIoScan.XResolution = ImageEnIoScan.YResolution = dpi;
  ImageEnIoScan.OnAcquireBitmap = [this, dpi](TBitmap& Bitmap) { ImageEnIOScanAcquireBitmap(Bitmap, dpi); };
  // The scan runs on a worker: the window keeps painting behind the progress and its Cancel.
  QProgressDialog progress(QStringLiteral("Scanning.."), QStringLiteral("Cancel"), 0, 100, this);
  progress.setObjectName(QStringLiteral("ScanProgress"));
  progress.setWindowTitle(QStringLiteral("Acquire from Scanner"));
  progress.setWindowModality(Qt::ApplicationModal);
  // By default a QProgressDialog resets and closes itself on reaching its maximum. Both are
  // switched off, and ImageEnIOScanProgress does the hiding at 100.
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  // A minimum duration of 0 replaces Qt's default wait, so that the dialog with its Cancel shows
  // without delay.
  progress.setMinimumDuration(0);
  progress.setValue(0);
  // The lambda holds a reference to a local object. That works because progress is declared later
  // and so destroyed first, which ends the connection while ImageEnIoScan still exists.
  connect(&progress, &QProgressDialog::canceled, this, [&ImageEnIoScan] { ImageEnIoScan.Cancel(); });
  ImageEnIoScan.OnProgress = [&progress](int32_t Percent) { ImageEnIOScanProgress(progress, Percent); };
  const bool ok = ImageEnIoScan.Acquire();
  progress.hide();
  ImageEnIoScan.ResetParams();
  // A scan stopped by the user ends silently, while other failures are reported with the scanner's
  // own text.
  if (!ok && !ImageEnIoScan.Cancelled)
    MessageDlg(QStringLiteral("Scanning Aborted") + QStringLiteral("\n\n") + ImageEnIoScan.LastError, mtInformation,
               {mbOK}, 0);
}

void TFormMain_Kavro::ImageEnIOScanProgress(QProgressDialog& Progress, int32_t Percent) {
  // At 100 the transfer is over: nothing is left to cancel while the picture becomes a project.
  Progress.setValue(std::clamp(Percent, 0, 100));
  if (Percent >= 100) Progress.hide();
}

// Bitmap is the reference handed to the acquire callback. It is moved into the new project, so its
// pixels must not be expected afterwards; when parking fails, it is left unmoved.
void TFormMain_Kavro::ImageEnIOScanAcquireBitmap(TBitmap& Bitmap, int32_t Dpi) {
  Bitmap.SetPixelFormat(pf24bit);
  if (!ParkForNewProject(*this, Bitmap)) return;
  CreateProjectFromBitmap(std::move(Bitmap), DefaultNewProjectName(), Dpi, Dpi, false, 0, false);
}

// In Qt, close() sends a close event that the window may ignore, so this asks to exit and does not
// force it.
void TFormMain_Kavro::MenuItem_File_ExitClick() { close(); }

// ---- from the current layer or object

// After a project made of a layer or object: the move-layer tool.
static void SelectMoveLayerTool(TFormMain_Kavro& Form) {
  // The tool is clicked just when another one is active, so a second click on the same button is
  // avoided.
  if (G_CurrentToolId != ToolId::MoveLayer) Form.ToolButtonClick(ToolId::MoveLayer);
}

// Everything wanted from the old project is gathered before parking: properties, pixels and
// resolution. Afterwards G_CurrentProject and G_Output belong to the new one. The new project gets
// a white background of the layer's size with the copy on top.
void TFormMain_Kavro::MenuItem_File_New_FromLAyerClick() {
  if (!ProjectIsOpen() || !G_CurrentProject || !G_Output) return;
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  if (index <= 0) return;
  TKavro_Output_Img_Layer copy;
  copy.CopyProperties(*G_Output->ImgLayer(index));
  auto picture = std::make_unique<TBitmap>();
  // The pixels are loaded separately from the properties into a picture that the copy then owns,
  // so they outlast the parking of the project they came from.
  Layers_LoadBitmap(false, index, *picture);
  copy.Picture = std::move(picture);
  copy.InMemory = true;
  // The new picture is exactly as large as the layer, so the old offset has to go: a 200 x 100
  // layer at (50, 30) becomes a 200 x 100 project with its layer at (0, 0).
  copy.X = copy.Y = 0;
  const int32_t rx = G_CurrentProject->ResolutionX, ry = G_CurrentProject->ResolutionY;
  TBitmap blank(copy.Picture->Width(), copy.Picture->Height(), pf24bit);
  blank.Canvas().Brush.Color = clWhite;
  blank.Canvas().FillRect(Rect(0, 0, blank.Width(), blank.Height()));
  if (!ParkForNewProject(*this, blank)) return;
  CreateProjectFromBitmap(std::move(blank), DefaultNewProjectName(), rx, ry, false, 0, false);
  const int32_t added = Layers_AddLayerCopy(copy, -1);
  // Added layers count from 1, so the new one is made current only for a positive index.
  if (added > 0) Layers_SetCurrentImageLayer(added);
  SelectMoveLayerTool(*this);
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::MenuItem_File_New_FromObjectClick() {
  if (!G_ObjectContainer || G_ObjectContainer->IsEmpty(-1)) return;
  TKavroObject obj;
  // This first fetch serves to measure the object and to stop early if it has no picture. The one
  // that becomes the layer is fetched again after parking.
  if (!G_ObjectContainer->GetObject(-1, true, obj) || !obj.Bitmap) return;
  // A 24-bit object picture holds the picture and its mask side by side.
  const int32_t w = obj.Bitmap->PixelFormat() == pf32bit ? obj.Bitmap->Width() : obj.Bitmap->Width() / 2;
  // Only the width is ever halved: a 24-bit object picture of 400 x 100 gives a project of 200 x
  // 100, a 32-bit one keeps 400 x 100.
  const int32_t h = obj.Bitmap->Height();
  if (w < 1 || h < 1) return;
  // The resolution is read before parking, while G_CurrentProject is still the old project.
  // Without one, 120 is used.
  const int32_t rx = ProjectIsOpen() && G_CurrentProject ? G_CurrentProject->ResolutionX : 120;
  const int32_t ry = ProjectIsOpen() && G_CurrentProject ? G_CurrentProject->ResolutionY : 120;
  TBitmap blank(w, h, pf24bit);
  blank.Canvas().Brush.Color = clWhite;
  blank.Canvas().FillRect(Rect(0, 0, w, h));
  if (!ParkForNewProject(*this, blank)) return;
  CreateProjectFromBitmap(std::move(blank), DefaultNewProjectName(), rx, ry, false, 0, false);
  // Parking may have re-read the container: fetch the object again.
  if (!G_ObjectContainer->GetObject(-1, true, obj) || !obj.Bitmap) return;
  // The fresh copy carries the object's own position again, so it is set to the corner of the new
  // picture, which has just the object's size.
  obj.X = obj.Y = 0;
  const int32_t added = Layers_AddImageLayer(obj, true, -1);
  if (added > 0) Layers_SetCurrentImageLayer(added);
  SelectMoveLayerTool(*this);
  if (RefreshView) RefreshView(true, false);
}

// ---- recent lists

static void RebuildRecentMenu(QMenu* Menu, QAction* Item, const TStringList* List) {
  if (!Menu || !Item) return;
  // clear() deletes the actions that the menu owns, including one whose click is still being
  // handled. That is why the click methods queue their rebuild.
  Menu->clear();
  // At most five names are shown, and a missing list counts as empty. With a count of 0 the item
  // is hidden and disabled as well.
  const int count = List ? std::min(List->Count(), 5) : 0;
  Item->setVisible(count > 0);
  Item->setEnabled(count > 0);
  for (int i = 0; i < count; ++i) {
    // The name whole, as it can be shown: no byte lost, its "&" as it is.
    QAction* a = Menu->addAction(MenuLetters_Plain(FileName_Shown(QFileInfo(List->Strings(i)).fileName())));
    // The entry stores its index, not its name, because the text shown has been altered for
    // display and could not be used to open the file.
    a->setData(i);
    a->setToolTip(FileName_Shown(List->Strings(i)));
  }
}

void TFormMain_Kavro::RebuildRecentFilesMenu() {
  QAction* item = Command(QStringLiteral("MenuItem_File_LastFiles"));
  RebuildRecentMenu(item ? item->menu() : nullptr, item, G_RecentFiles.get());
}

void TFormMain_Kavro::RebuildRecentProjectsMenu() {
  QAction* item = Command(QStringLiteral("MenuItem_File_LAstProjects"));
  RebuildRecentMenu(item ? item->menu() : nullptr, item, G_RecentProjects.get());
}

void TFormMain_Kavro::RecentFileClick(QAction* Item) {
  const int i = Item ? Item->data().toInt() : -1;
  // The index dates from the last rebuild and the list may have become shorter since, so it is
  // checked against the present count.
  if (!G_RecentFiles || i < 0 || i >= G_RecentFiles->Count()) return;
  // The name is copied out first, since it is needed again for the folder after OpenFileList has
  // run, whatever happened to the list meanwhile.
  const QString name = G_RecentFiles->Strings(i);
  TStringList files;
  files.Add(name);
  OpenFileList(&files, true);
  G_LastFolder_Files = QFileInfo(name).absolutePath() + QLatin1Char('/');
  // The clicked item belongs to the menu being rebuilt: rebuild once its click has ended.
  QMetaObject::invokeMethod(this, [this] { RebuildRecentFilesMenu(); }, Qt::QueuedConnection);
}

void TFormMain_Kavro::RecentProjectClick(QAction* Item) {
  const int i = Item ? Item->data().toInt() : -1;
  if (!G_RecentProjects || i < 0 || i >= G_RecentProjects->Count()) return;
  const QString name = G_RecentProjects->Strings(i);
  TStringList files;
  files.Add(name);
  OpenFileList(&files, true);
  // The folder is kept with a closing slash: a project at /work/a/plan gives /work/a/.
  G_LastFolder_Projects = QFileInfo(name).absolutePath() + QLatin1Char('/');
  // The clicked item belongs to the menu being rebuilt: rebuild once its click has ended.
  QMetaObject::invokeMethod(this, [this] { RebuildRecentProjectsMenu(); }, Qt::QueuedConnection);
}

// ---- wallpaper, information, associations

void TFormMain_Kavro::MenuItem_File_WallpaperClick() {
  if (!ProjectIsOpen() || !G_Output) return;
  // Commit first, then recompose: Layers_ShownPicture is what gets saved, and it should include
  // the layer tool's pending change.
  if (CommitPendingLayerTool) CommitPendingLayerTool();
  Recompose();
  // The desktop reads the wallpaper from the program's own data folder, never loose in the user's.
  const QString folder = G_ProgramDataFolder.isEmpty() ? G_UserDataFolder : G_ProgramDataFolder;
  FileRoad_MakeFolder(folder);
  // The name is fixed, so each new wallpaper goes to the same path as the one before.
  const QString file = QDir(folder).absoluteFilePath(QStringLiteral("kavro_wall.bmp"));
  QString error;
  if (!ImgIO_SaveByExtension(Layers_ShownPicture(), file, 85, false, false, false, 8, false, &error)) {
    MessageDlg(error.isEmpty() ? QStringLiteral("The wallpaper picture could not be written.") : error, mtError, {mbOK}, 0);
    return;
  }
  // If the desktop refuses the picture, the file stays on disk and the message gives its path, so
  // the user can still choose it by hand.
  if (!Desktop_SetWallpaper(file, error))
    MessageDlg(error + QStringLiteral("\nThe picture was saved as \"%1\": choose it in the desktop's own settings.")
                           .arg(QDir::toNativeSeparators(file)),
               mtInformation, {mbOK}, 0);
}

void TFormMain_Kavro::MenuItem_File_InfoClick() {
  if (!ProjectIsOpen() || !G_CurrentProject) return;
  try {
    const QString name = G_CurrentProject->FileName;
    // The information is read from the file on disk, so a project whose name does not lead to an
    // existing file ends with a message.
    if (!QFileInfo(name).isFile()) {
      MessageDlg(QStringLiteral("No Original File found on disk"), mtInformation, {mbOK}, 0);
      return;
    }
    // The window is created at the first use and then reused. The main window is its parent and
    // deletes it. Qt::Tool makes it a tool window that stays above its parent on most desktops.
    if (!FileInfoForm) {
      FileInfoForm = new TThumbsbrowser_InfoForm(this);
      FileInfoForm->setWindowFlag(Qt::Tool);
    }
    TImageEnIO io;
    FileInfoForm->ShowPictureInfo(-1, name, 0, &io, nullptr, false);
  } catch (const std::exception&) {
    // Information only: nothing to report.
  }
}

void TFormMain_Kavro::MenuItem_File_AssociationsClick() {
  if (MessageDlg(QStringLiteral("Do you want to associate the following file formats to Kavro ? : "
                                "BMP,JPG,PNG,GIF,TIFF,TIF,PCX,TGA,DIB,RLE,ICO,CUR,WMF,EMF ?"),
                 mtConfirmation, mbYesNo, 0) != mrYes)
    return;
  // The first column is the extension to register, the second the word used in the type's name.
  // Several extensions can share one name: .jpg, .jpeg and .jpe all become "Kavro jpg file".
  static const char* const kinds[][2] = {
      {".bmp", "bmp"}, {".jpg", "jpg"}, {".jpeg", "jpg"}, {".jpe", "jpg"}, {".gif", "gif"}, {".jif", "jif"},
      {".tif", "tif"}, {".tiff", "tiff"}, {".pcx", "pcx"}, {".tga", "tga"}, {".dib", "dib"}, {".rle", "rle"},
      {".cur", "cur"}, {".ico", "ico"}, {".wmf", "wmf"}, {".emf", "emf"}, {".png", "png"}};
  for (const auto& k : kinds) {
    const QString id = QStringLiteral("Kavro %1 file").arg(QLatin1String(k[1]));
    RegisterFileType(QLatin1String(k[0]), id, id, QStringLiteral("open"));
  }
}

// ---- program options

void TFormMain_Kavro::ShowProgramOptions(int32_t Page) {
  // The dialog lives on the stack, so its change flags can still be read after Execute has
  // returned. The costly steps, colour and skin, are taken only if their flag is set.
  TFormProgramOptions form(nullptr);
  form.Execute(Page);
  if (form.DisplayColorChanged) ApplyBackgroundColor();
  if (form.SkinChanged) {
    if (G_GlobalOptions && G_GlobalOptions->GL_OPT_APPEARENCE_SKINENABLED) {
      SkinData1->LoadFromStore(*SkinStore1, G_GlobalOptions->GL_OPT_APPEARENCE_SKINCURRENT);
      // A skin already active is applied anew by calling the change handler directly, whereas an
      // inactive one is switched on.
      if (SkinData1->Active())
        SkinData1SkinChanged();
      else
        SkinData1->SetActive(true);
    } else
      MessageDlg(QStringLiteral("Skin will be disabled at next startup"), mtInformation, {mbOK}, 0);
  }
  // The view and both layer lists are refreshed after every run of the dialog, even if neither
  // flag is set, since other options may affect them.
  if (ProjectIsOpen()) {
    if (RefreshView) RefreshView(false, false);
    RefreshImageLayerList();
    RefreshTextLayerGrid();
  }
}

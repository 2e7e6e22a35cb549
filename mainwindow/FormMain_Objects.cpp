// The Object menu: making the current object, importing and exporting objects through the
// object file dialogs, promoting the current object to a layer, and the objects factory,
// repository and redefine windows.
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTabWidget>

#include "base/Globals.h"
#include "dialogs/FormObjectRedefine.h"
#include "dialogs/FormObjectsFactory.h"
#include "dialogs/FormObjectsRepository.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_Clipboard.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_WaitCursor.h"
#include "document/Kavro_Output.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Clipboard.h"
#include "platform/vcl/FileRoad.h"
#include "platform/win/Dialogs.h"

namespace {

// Brings objects into the container from files or the clipboard and passes them on to files,
// layers and the object windows. ConnectObjectsCommands ties the command names to the methods
// here, with -1 as the index of the current object. Files come in through ImportObjects, which
// settles kind and folder with the dialog, and ImportObjectList, which hands them to the container
// and can turn each picture into a layer through a callback. G_ImportAsFrames carries the frame
// choice to that callback and is 0 again afterwards. UpdateObjectMenu keeps the commands in step
// with the container and the clipboard.
const QString OpenObjectsFilter = QStringLiteral(
    "Images/clipart|*.tif;*.tiff;*.gif;*.jpg;*.jpeg;*.jpe;*.pcx;*.bmp;*.ico;*.cur;*.png;*.wmf;*.emf;*.tga;*.pix;*.pxm;"
    "*.ppm;*.pgm;*.wbmp;*.jp2;*.j2k;*.jpc;*.j2c;*.nef;*.crw;*.cr2;*.pef;*.raf;*.x3f;*.raw;*.psd|"
    "Kavro Objects|*.obf|BMP 32 bit with Alpha Channel|*.bmp|PNG 32 bit with Alpha Channel|*.png|"
    "PSD Layer Object|*.psd");
// The export writes nothing for PSD layers, so that type is not offered.
const QString SaveObjectsFilter = QStringLiteral(
    "Kavro Objects|*.obf|BMP 32 bit with Alpha Channel|*.bmp|PNG 32 bit with Alpha Channel|*.png");

// Returns a reference, so the same call serves to read the folder before the dialog and to store
// it afterwards. A kind outside 1 to 6 shares the general objects folder.
QString& LastFolderOfKind(int32_t Kind) {
  switch (Kind) {
    case 1: return G_LastFolder_Objects_OBF;
    case 2: return G_LastFolder_Files;
    case 3: return G_LastFolder_Objects_CLIPART;
    case 4: return G_LastFolder_Objects_PNG;
    case 5: return G_LastFolder_Objects_BMP;
    case 6: return G_LastFolder_Objects_PSD;
    default: return G_LastFolder_Objects;
  }
}

// Available physical memory in megabytes (the import's cap); unknown reads as no cap.
int64_t AvailableMemoryMB() {
  QFile info(QStringLiteral("/proc/meminfo"));
  if (info.open(QIODevice::ReadOnly)) {
    while (!info.atEnd()) {
      const QByteArray line = info.readLine();
      if (!line.startsWith("MemAvailable:")) continue;
      bool ok = false;
      const int64_t kb = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
      if (ok) return kb >> 10;
    }
  }
  return INT64_MAX;
}

// The name is appended without a separator, so G_InstanceTempFolder has to end in one.
QString MemoFileName() { return G_InstanceTempFolder + QStringLiteral("memo_object.txt"); }

}  // namespace

// Handlers have to be registered before the closing UpdateObjectMenu, since a command without one
// is kept disabled.
void TFormMain_Kavro::ConnectObjectsCommands() {
  const auto on = [this](const char* Name, std::function<void()> Handler) {
    SetCommandHandler(QLatin1String(Name), std::move(Handler));
  };
  on("menu_Object_PromoteToLayer", [this] { PasteObjectAsLayer(-1); });
  on("AddCurrentObjecttoObjectsRepository1", [this] {
    if (G_ObjectContainer && G_ObjectContainer->AddCurrentToRepository()) ShowObjectsRepository();
  });
  // Hands over to the Copia1 command, so this entry acts only while that one is enabled.
  on("Copying1", [this] {
    if (QAction* copy = Command(QStringLiteral("Copia1")); copy && copy->isEnabled()) copy->trigger();
  });
  on("CurrentLayer1", [] {
    if (Project_IsOpen() && G_CurrentProject) Layers_CopyToObjectContainer(G_CurrentProject->CurrentImgLayerIndex, -1);
  });
  on("Creaoggettocalendario2", [this] { Creaoggettocalendario2Click(); });
  on("TextMemo1", [this] { TextMemo1Click(); });
  on("menu_Object_ImportOBF", [this] { ImportObjects(1, 0, false); });
  on("menu_Object_ImportClipart", [this] { ImportObjects(3, 0, false); });
  on("menu_Object_ImportPIC", [this] { ImportObjects(2, 0, false); });
  on("menu_Object_Import32bitPNG", [this] { ImportObjects(4, 0, false); });
  on("menu_Object_Import32bitBMP", [this] { ImportObjects(5, 0, false); });
  on("menu_Object_ImportPSD", [this] { ImportObjects(6, 0, false); });
  on("menu_Object_ImportClipBoard", [this] { ClipboardToCurrentObject(); });
  on("menu_Object_ExportObf", [this] { ExportObject(1, -1); });
  on("menu_Object_Export32BitPNG", [this] { ExportObject(4, -1); });
  on("menu_Object_Export32BitBMP", [this] { ExportObject(5, -1); });
  on("menu_Object_Resize", [this] { menu_Object_ResizeClick(); });
  on("ShowObjectsRepositoryWindow1", [this] { ShowObjectsRepositoryWindow1Click(); });
  on("ObjectsWindow1", [this] { ObjectsWindow1Click(); });
  on("KavroObjectFiles1", [this] { KavroObjectFiles1Click(); });
  if (QMenu* menu = MenuOf(QStringLiteral("Oggetto1")))
    connect(menu, &QMenu::aboutToShow, this, [this] {
      // Committed before the states are read, so that the menu opens on the finished layer and not
      // on a pending one.
      if (CommitPendingLayerTool) CommitPendingLayerTool();
      UpdateObjectMenu();
    });
  UpdateObjectMenu();
}

// Runs when the menu opens and on each window refresh, so the clipboard entry follows what the
// clipboard holds at that time.
void TFormMain_Kavro::UpdateObjectMenu() {
  UpdateObjectCommands(G_ObjectContainer && !G_ObjectContainer->IsEmpty(-1));
  if (QAction* a = Command(QStringLiteral("menu_Object_ImportClipBoard")))
    a->setEnabled(HasCommandHandler(QStringLiteral("menu_Object_ImportClipBoard")) && Clipboard_HasBitmap());
}

void TFormMain_Kavro::PasteObjectAsLayer(int32_t ObjectIndex) {
  if (!Project_IsOpen() || !G_ObjectContainer) return;
  int32_t layer = -1;
  // A failed paste leaves the tool and the view as they were.
  if (!Objects_PasteAsLayer(ObjectIndex, layer)) return;
  // The new layer can be moved at once.
  if (G_CurrentToolId != ToolId::MoveLayer) {
    G_CurrentToolId = ToolId::MoveLayer;
    SelectTool(ToolId::MoveLayer);
    ShowCurrentToolButton();
  }
  if (RefreshView) RefreshView(true, false);
}

// The container must exist: ImportObjects has tested it before calling. Without IntoLayers the
// callback stays empty and the pictures only go into the container.
void TFormMain_Kavro::ImportObjectList(const QStringList& Files, uint8_t Kind, bool IntoLayers) {
  TObjectImportProgress perFile;
  if (IntoLayers)
    perFile = [this](QObject*, TBitmap& Picture, const QString& Name, int32_t, const QString& FileName) {
      // A name that merely repeats the file's is passed as empty: "rose" from rose.png becomes an
      // empty string, while "leaf" from plant.psd is kept. Only the last suffix is cut, so
      // my.rose.png has the base my.rose.
      const QString base = QFileInfo(FileName).completeBaseName();
      ImportedPictureToLayer(Picture, Name == base ? QString() : Name, FileName, G_ImportAsFrames == 1);
    };
  G_ObjectContainer->ImportFiles(Files, Kind, nullptr, perFile, false, AvailableMemoryMB());
}

void TFormMain_Kavro::ImportObjects(uint8_t Kind, uint8_t AsFrames, bool IntoLayers) {
  if (!G_ObjectContainer) return;
  // Read before the import, because the answer decides at the end whether a new object becomes
  // current.
  const bool wasEmpty = G_ObjectContainer->IsEmpty(-1);
  G_ImportAsFrames = AsFrames;
  // A destructor does the reset, so the flag also returns to 0 when the dialog is cancelled or the
  // import throws.
  struct TResetAfter {
    ~TResetAfter() { G_ImportAsFrames = 0; }
  } reset;
  int32_t filter = Objects_OpenFilterOfKind(Kind);
  // Kept to tell whether the user picked another file type. The six kinds cannot each have one of
  // the five filter entries, so turning an unchanged filter back into a kind could yield a
  // different one than was asked for.
  const int32_t before = filter;
  QString folder;
  if (AsFrames == 0)
    folder = LastFolderOfKind(Kind);
  else if (AsFrames == 1)
    folder = G_LastFolder_Frames;
  QStringList files;
  if (!PromptForFileNamesTyped(files, OpenObjectsFilter, filter, QStringLiteral(".bmp"), FormMain_ExistingFolderOrHome(folder),
                               false, true))
    return;
  if (filter != before) Kind = uint8_t(Objects_KindOfOpenFilter(filter));
  // Stored under the kind as it stands after the dialog, so a changed file type updates that
  // type's folder. A first file /art/rose.png stores "/art/".
  if (AsFrames == 0)
    LastFolderOfKind(Kind) = QFileInfo(files.first()).absolutePath() + QLatin1Char('/');
  else if (AsFrames == 1)
    G_LastFolder_Frames = folder;
  {
    // Lives only within these braces, so it is gone before the view is refreshed or the repository
    // window opens.
    const TWaitCursor hourglass;
    ImportObjectList(files, Kind, IntoLayers);
  }
  // An import into layers ends here: the repository is not opened and the current object is not
  // changed.
  if (IntoLayers) {
    if (RefreshView) RefreshView(false, false);
    return;
  }
  ShowObjectsRepository();
  // Only when there was no current object before does the last one in the container become
  // current: with three objects that is index 2. Otherwise the user's choice stands.
  if (wasEmpty && G_ObjectContainer->Count() > 0) G_ObjectContainer->MakeCurrent(G_ObjectContainer->Count() - 1);
}

// Does nothing for an empty object or a cancelled dialog. The kind from the menu only preselects
// the file type.
void TFormMain_Kavro::ExportObject(uint8_t Kind, int32_t Index) {
  if (!G_ObjectContainer || G_ObjectContainer->IsEmpty(Index)) return;
  int32_t filter = Objects_SaveFilterOfKind(Kind);
  // A kind without a save type of its own starts on the first entry.
  if (filter == 0) filter = 1;
  const int32_t before = filter;
  QStringList files;
  if (!PromptForFileNamesTyped(files, SaveObjectsFilter, filter, QStringLiteral(".png"), QString(), true, false)) return;
  // Another type picked in the dialog overrides the kind from the menu, so that the file is
  // written in the format the user chose.
  if (filter != before) Kind = uint8_t(Objects_KindOfSaveFilter(filter));
  // A failed export is reported in a message box and goes no further, so the window carries on.
  try {
    G_ObjectContainer->ExportToFile(files.first(), Index, Kind);
  } catch (const std::exception& e) {
    MessageDlg(QString::fromUtf8(e.what()), mtError, {mbOK}, 0);
  }
}

// Keeps to one repository window: an existing one is shown if hidden and gets fresh thumbnails,
// otherwise one is made.
void TFormMain_Kavro::ShowObjectsRepository() {
  if (FormObjectsRepository) {
    if (FormObjectsRepository->isHidden()) FormObjectsRepository->show();
    FormObjectsRepository->RefreshThumbs();
    return;
  }
  auto* window = new TFormObjectsRepository(nullptr);
  // Closing the window destroys it, so the next call after that builds a new one and links its
  // menu items again.
  window->setAttribute(Qt::WA_DeleteOnClose);
  FormObjectsRepository = window;
  window->LinkMenuItems(Command(QStringLiteral("menu_Object_Import32bitPNG")),
                        Command(QStringLiteral("menu_Object_Export32BitPNG")),
                        Command(QStringLiteral("menu_Object_PromoteToLayer")));
  window->show();
}

void TFormMain_Kavro::Creaoggettocalendario2Click() { ShowObjectsFactory(0); }

void TFormMain_Kavro::TextMemo1Click() { ShowObjectsFactory(1); }

void TFormMain_Kavro::ShowObjectsFactory(int32_t Page) {
  // Noted before GetEditDialog fills the pointer. The callbacks below are wrapped only for a new
  // dialog; wrapping them at each call would stack loads and saves on top of one another.
  const bool made = !FormObjectsFactory;
  TFormObjectsFactory* factory = FormObjectsFactory;
  GetEditDialog(factory);
  FormObjectsFactory = factory;
  if (made) {
    // The memo's lines last as long as the program runs: kept in the working folder.
    const auto opened = factory->OnDialogOpened;
    // The earlier callback is captured by value and called first, so that the dialog's own opening
    // work is done before the memo is loaded over it.
    factory->OnDialogOpened = [factory, opened](QWidget* d) {
      if (opened) opened(d);
      // The working copy is ours; one that cannot be read leaves the memo as it is.
      if (FileRoad_Exists(MemoFileName())) {
        try {
          factory->LoadMemo(MemoFileName());
        } catch (const std::exception&) {
        }
      }
    };
    const auto closed = factory->OnDialogClosed;
    factory->OnDialogClosed = [factory, closed](QWidget* d) {
      // Saved before the earlier closing callback runs. A failed save is swallowed, so that the
      // dialog can still close.
      try {
        factory->SaveMemo(MemoFileName());
      } catch (const std::exception&) {
      }
      if (closed) closed(d);
    };
  }
  factory->show();
  factory->PageControl1->setCurrentIndex(Page);
  // Called directly because setCurrentIndex sends no change signal when the page is already the
  // current one.
  factory->PageControl1Change();
}

void TFormMain_Kavro::menu_Object_ResizeClick() {
  if (!G_ObjectContainer || G_ObjectContainer->IsEmpty(-1)) return;
  // An open window is closed first, so each call starts with a new one instead of leaving two side
  // by side.
  if (FormObjectRedefine) FormObjectRedefine->close();
  auto* window = new TFormObjectRedefine(nullptr);
  window->setAttribute(Qt::WA_DeleteOnClose);
  FormObjectRedefine = window;
  window->show();
}

void TFormMain_Kavro::ShowObjectsRepositoryWindow1Click() { ShowObjectsRepository(); }

void TFormMain_Kavro::ObjectsWindow1Click() { ShowObjectsRepositoryWindow1Click(); }

// The Layer menu's import of object files, each into a layer of its own.
void TFormMain_Kavro::KavroObjectFiles1Click() {
  // Kind 1 with frames off. A project is needed because the pictures become its layers.
  if (Project_IsOpen()) ImportObjects(1, 0, true);
}

// Filters > PS Compatible Plugins: the menu built from the plug-ins folder, running a plug-in on
// the current layer with undo and selection, repeating the last one, the host's progress, abort
// and colour events, and the search for the plug-in support library.
#include "mainwindow/FormMain_Plugins.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStorageInfo>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <cmath>

#include "adjustments/PSFilterHost.h"
#include "adjustments/PSPIPL.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "dialogs/FormProgress.h"
#include "dialogs/FormSelectPluginDll.h"
#include "dialogs/FormSplash.h"
#include "dialogs/InputQueries.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Bitmap32.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/FileScan.h"
#include "platform/win/Dialogs.h"

// Runs a plug-in on a 32-bit copy of the current layer or background and writes the pixels back
// only when the run succeeds. While the host executes, its events call back into the window to
// show progress, poll for Escape and open the colour dialog; they share these flags and RunFilter
// with RunPlugin. Menu entries carry an index into G_PSPluginList, so menu and list are rebuilt
// together. The library search is separate from the runs: a timer looks at the shared file search
// and hands new files to the chooser, and the chosen file is copied into the program folder.
bool G_PluginRunning = false;
bool G_PluginAbortRequested = false;

// The program's file search, made here when the helpers were not (the window polls it).
static TmFileScan& FileScan() {
  if (!G_FileScan) G_FileScan = std::make_unique<TmFileScan>();
  return *G_FileScan;
}

// The support library's search in the file search: every plugin.dll below the roots.
static void StartPluginDllScan(const QStringList& Roots) {
  TmFileScan& scan = FileScan();
  scan.SearchPaths = Roots;
  scan.Filters = {QStringLiteral("plugin.dll")};
  scan.SubFolders = true;
  scan.Start();
}

// The window's looks at the running search.
struct TPluginDllSearch {
  // Null while no looks are under way; StartPoll creates the timer and the last look clears it,
  // which lets StartPoll work again.
  QTimer* Poll = nullptr;
  // Starts the window's looks at the search (again after it ended).
  std::function<void()> StartPoll;
  ~TPluginDllSearch() {
    // Tests G_FileScan directly, because FileScan() would create a search just to stop it.
    if (G_FileScan) G_FileScan->Stop();
  }
};

namespace {

const QString RelocateHint =
    QStringLiteral("You can always relocate the plugin.dll file from Main menu > Filters > PS Compatible Plugins");

// Key presses are kept from the window while a plug-in runs; Escape among them asks for the
// abort. Mouse input is dropped too, so that nothing starts a second run meanwhile.
class TPluginInputFilter : public QObject {
 public:
  // Set by the filter and cleared by EscapePending before it lets events through.
  bool Escape = false;

 protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    switch (Event->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) Escape = true;
        return true;
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        return true;
      default:
        // Everything else passes, such as painting, timers and mouse moves, so windows can still
        // redraw during a run.
        return false;
    }
  }
};
// Points to a local object of RunPlugin and is set just around Execute; null therefore also means
// that no plug-in is executing.
TPluginInputFilter* RunFilter = nullptr;

// Qt stacks override cursors, so every set needs its own restore; the destructor provides it on
// early returns and exceptions as well.
struct TWaitCursor {
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

void CloseProgress() {
  if (FormProgress) FormProgress->close();
}

// The local discs: their mount points.
QStringList FixedDriveRoots() {
  QStringList roots;
  // A device path below /dev/ picks the real discs: a volume on /dev/sda1 is kept, one whose
  // device is tmpfs or proc is left out.
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
    if (v.isValid() && v.isReady() && v.device().startsWith("/dev/")) roots << v.rootPath();
  return roots;
}

// The parts of a layer beyond the canvas lie outside every selection: they keep their pixels.
void KeepLayerOutsideCanvas(int32_t Index, TBitmap& Target, const TBitmap& Keep, const TBitmap& Mask) {
  // The mask has the size of the canvas and the layer's X and Y shift its pixels into canvas
  // coordinates. With X = -10, column 4 lands at -6 and is copied back from Keep, while column 10
  // lands at 0 and keeps the new pixel if its row is inside too. Target and Keep must match in
  // size and use four bytes per pixel.
  const TKavro_Output_Img_Layer* layer = G_Output->ImgLayer(Index);
  if (!layer) return;
  for (int32_t y = 0; y < Target.Height(); ++y) {
    const int32_t cy = y + layer->Y;
    uint8_t* t = Target.ScanLine(y);
    const uint8_t* k = Keep.ScanLine(y);
    for (int32_t x = 0; x < Target.Width(); ++x) {
      const int32_t cx = x + layer->X;
      if (cx >= 0 && cy >= 0 && cx < Mask.Width() && cy < Mask.Height()) continue;
      std::copy_n(k + size_t(x) * 4, 4, t + size_t(x) * 4);
    }
  }
}

}  // namespace

void TFormMain_Kavro::ConnectPluginCommands() {
  // One host object serves all runs, so whatever RunPlugin sets on it stays until the next run
  // sets it again.
  PSFilterHost1 = std::make_shared<TPSFilterHost>();
  PSFilterHost1->DisplayOutput = false;
  PSFilterHost1->ForeColor = 0xFF7F0000u;
  PSFilterHost1->BackColor = 0xFF007F00u;
  PSFilterHost1->ExecuteLastFilter = false;
  PSFilterHost1->OnProgress = [this](TPSFilterHost* S, int32_t D, int32_t T) { PSFilterHost1Progress(S, D, T); };
  PSFilterHost1->OnTestAbort = [this](TPSFilterHost* S, bool& A) { PSFilterHost1TestAbort(S, A); };
  PSFilterHost1->OnColorServices = [this](TPSFilterHost* S, ColorServicesInfo& I) { PSFilterHost1ColorServices(S, I); };
  // Nothing can be repeated yet; RunPlugin shows the command once a plug-in has been loaded.
  if (QAction* last = Command(QStringLiteral("LastPlugin1"))) last->setVisible(false);
  SetCommandHandler(QStringLiteral("LastPlugin1"), [this] { LastPlugin1Click(); });
  SetCommandHandler(QStringLiteral("PhotoshopPluginsFolder1"), [this] { PhotoshopPluginsFolder1Click(); });
  SetCommandHandler(QStringLiteral("menu_SearchPluginDll"), [this] { menu_SearchPluginDllClick(); });
  // The stored plug-ins folder is forgotten when it is gone; otherwise its plug-ins fill the menu.
  if (!G_LastFolder_Plugins.isEmpty() && !QFileInfo(G_LastFolder_Plugins).isDir()) G_LastFolder_Plugins.clear();
  if (!G_LastFolder_Plugins.isEmpty()) BuildPluginMenu(G_LastFolder_Plugins, true);
}

void TFormMain_Kavro::BuildPluginMenu(const QString& Folder, bool WithSubfolders) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* splash = qobject_cast<TFormSplash*>(w); splash && splash->isVisible()) {
      splash->SetLoadingInfo(QStringLiteral("Loading PS Compatible Plugins.."));
      // Lets the splash window paint the new text before the folder scan blocks the event loop.
      QCoreApplication::processEvents();
      QThread::msleep(100);
    }
  TWaitCursor wait;
  QMenu* menu = MenuOf(QStringLiteral("Photoshopplugins1"));
  if (!menu) return;
  const QList<QAction*> items = menu->actions();
  // The first three entries of the menu are fixed and stay; everything from index 3 on comes from
  // an earlier build.
  for (qsizetype i = items.size() - 1; i >= 3; --i) {
    menu->removeAction(items[i]);
    if (QMenu* sub = items[i]->menu()) sub->deleteLater();
    // Deletion waits for the event loop, so an action still in the middle of its own signal is not
    // destroyed under it.
    items[i]->deleteLater();
  }
  try {
    G_PSPluginList->Clear();
    G_PSPluginList->ScanFolder(Folder, WithSubfolders);
    QMenu* current = nullptr;
    int32_t categories = 0;
    for (int32_t i = 0; i < G_PSPluginList->Count(); ++i) {
      const TPSPluginInfo& info = G_PSPluginList->GetPlugin(i);
      // Finds the submenu for the category, reusing the current one while the category stays the
      // same. For Blur, Blur, Sharpen, Blur the first makes CategoryItem0, the second reuses it,
      // the third makes CategoryItem1, and the fourth finds the first submenu again, so the list
      // need not be sorted.
      if (current && current->title() != info.Category) {
        current = nullptr;
        for (QAction* a : menu->actions())
          if (a->menu() && a->menu()->title() == info.Category) current = a->menu();
      }
      if (!current) {
        current = menu->addMenu(info.Category);
        current->menuAction()->setObjectName(QStringLiteral("CategoryItem") + QString::number(categories++));
      }
      QAction* item = current->addAction(info.Name);
      item->setObjectName(QStringLiteral("FilterItem") + QString::number(i));
      // The index holds until the next ScanFolder, which is why the old entries are removed before
      // the list is refilled.
      item->setProperty("Tag", i);
      connect(item, &QAction::triggered, this, [this, item] { PluginMenuItemClick(item); });
    }
  } catch (const std::exception&) {
    // The menu keeps what was built.
  }
}

void TFormMain_Kavro::PluginMenuItemClick(QAction* Item) { RunPlugin(Item->property("Tag").toInt(), false); }

void TFormMain_Kavro::menu_SearchPluginDllClick() { SearchPluginDll(); }

void TFormMain_Kavro::PhotoshopPluginsFolder1Click() {
  // The chooser works on a local copy, so cancelling leaves the remembered folder and the menu as
  // they were.
  QString folder = G_LastFolder_Plugins;
  if (!InputQuery_ChooseFolder(folder, G_PluginsFolder)) return;
  G_LastFolder_Plugins = folder;
  BuildPluginMenu(folder, true);
}

void TFormMain_Kavro::LastPlugin1Click() {
  QAction* last = Command(QStringLiteral("LastPlugin1"));
  // A rescan may have moved the plug-in to another index, or taken it away.
  for (int32_t i = 0; i < G_PSPluginList->Count(); ++i) {
    const TPSPluginInfo& info = G_PSPluginList->GetPlugin(i);
    // One file can hold several plug-ins, so the entry point has to match as well as the file
    // name.
    if (info.FileName == LastPluginFile && info.EntryPoint == LastPluginEntry) {
      RunPlugin(i, true);
      return;
    }
  }
  // Reached when no entry matches. Hiding the command also turns RunBatchLastPlugin into a no-op
  // until another plug-in is run.
  if (last) last->setVisible(false);
}

void TFormMain_Kavro::RunBatchLastPlugin() {
  QAction* last = Command(QStringLiteral("LastPlugin1"));
  // Visibility serves as the sign that there is something to repeat; the trigger then goes through
  // LastPlugin1Click and its lookup.
  if (last && last->isVisible()) last->trigger();
}

void TFormMain_Kavro::RunPlugin(int32_t Index, bool RepeatLast) {
  // The running flag blocks a nested run, which could otherwise start from events handled while
  // the host executes.
  if (!G_CurrentProject || !G_Output || !G_Output->Background || Index < 0 || Index >= G_PSPluginList->Count() ||
      G_PluginRunning)
    return;
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  const bool isLayer = index >= 1;
  TBitmap layer;
  if (isLayer) Layers_LoadBitmap(false, index, layer);
  // A layer is edited in a local bitmap that must be stored back at the end; for index 0 or below,
  // target is the background itself and changes to it take effect directly.
  TBitmap& target = isLayer ? layer : *G_Output->Background;
  const bool selected = G_Mask && G_Mask->Active && G_Mask->MaskBitmap;
  TBitmap keep;
  // The pixels from before the run are needed later to restore what the selection leaves out.
  if (selected) keep.Assign(target);
  TBitmap32 b32;
  // A copy rather than a reference, so the name and entry point do not depend on the list during
  // the run.
  const TPSPluginInfo info = G_PSPluginList->GetPlugin(Index);
  // Loading comes before the palettes are hidden and the flags set, so a failure here has only the
  // host to unload.
  if (!PSFilterHost1->LoadPlugin(info)) {
    PSFilterHost1->UnloadPlugin();
    return;
  }
  Layout_WriteFloatingWindows();
  SaveAllPalettePositions();
  HideAllPalettes();
  G_PluginRunning = PluginRunning = true;
  // A request left over from an aborted run would make PSFilterHost1Progress ignore this one.
  G_PluginAbortRequested = false;

  target.SetPixelFormat(pf32bit);
  ImgProc_BitmapTo32(target, b32);
  // The background goes back to 24 bits at once, so it has its usual format even if the plug-in
  // fails or is cancelled.
  if (!isLayer) target.SetPixelFormat(pf24bit);
  // Layers keep 0 as opaque; the plug-in takes 255 as opaque.
  if (isLayer && ALPHA_OPAQUE == 0) ImgProc_InvertAlpha32(b32);
  PSFilterHost1->Target = &b32;
  PSFilterHost1->Backup = b32;

  if (QAction* last = Command(QStringLiteral("LastPlugin1"))) {
    last->setVisible(true);
    last->setProperty("Tag", Index);
    last->setText(info.Name);
  }
  LastPluginFile = info.FileName;
  LastPluginEntry = info.EntryPoint;

  // Set for both cases, since the host would otherwise keep the value of the previous run.
  PSFilterHost1->ExecuteLastFilter = RepeatLast;
  bool result = false;
  // The exception is held back so that the filter, the plug-in and the palettes are put in order
  // before it is logged.
  std::exception_ptr failure;
  TPluginInputFilter filter;
  RunFilter = &filter;
  qApp->installEventFilter(&filter);
  try {
    result = PSFilterHost1->Execute();
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  qApp->removeEventFilter(&filter);
  // The filter is a local object, so the pointer must not outlive it.
  RunFilter = nullptr;

  {
    TWaitCursor wait;
    CloseProgress();
    G_PluginRunning = PluginRunning = false;
    QThread::msleep(250);
    PSFilterHost1->UnloadPlugin();
    // b32 ends with this method while the host lives on, so the host must not keep its address.
    PSFilterHost1->Target = nullptr;
    Layout_ReadFloatingWindows();
    RestorePalettes();
    // A cancelled or failed run skips this block: no undo record is made and the plug-in's pixels
    // are dropped.
    if (result) {
      // The stored layer is still the old picture: undo brings it back.
      Undo_AddLayerRecord(std::max(0, index));
      // Reverses the inversion done before the run, so the layer gets its own alpha sense back.
      if (isLayer && ALPHA_OPAQUE == 0) ImgProc_InvertAlpha32(b32);
      target.SetPixelFormat(pf32bit);
      ImgProc_32ToBitmap(b32, target);
      if (!isLayer) target.SetPixelFormat(pf24bit);
      if (selected) {
        if (isLayer) {
          Selection_ApplyToLayerThroughMask(index, 1, target, *G_Mask->MaskBitmap, keep);
          KeepLayerOutsideCanvas(index, target, keep, *G_Mask->MaskBitmap);
        }
        else
          Selection_ApplyThroughMask(1, keep, target, TInclusiveRect::FromSize(target.Width(), target.Height()),
                                     *G_Mask->MaskBitmap);
      }
      if (isLayer) Layers_StoreBitmap(index, target, true);
    }
    // Done after unsuccessful runs too.
    if (RefreshView) RefreshView(true, false);
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      Globals_LogException(this, e);
    }
  }
}

void TFormMain_Kavro::PSFilterHost1Progress(TPSFilterHost*, int32_t Done, int32_t Total) {
  // Short of about two percent no window appears: with a Total of 200 the limit is 4, so Done = 4
  // returns and Done = 5 opens it. A Total and Done of zero return here as well.
  if (Done <= int32_t(std::nearbyint(Total * 0.02)) || G_PluginAbortRequested) return;
  if (!FormProgress) {
    FormProgress = new TFormProgress();
    FormProgress->show();
  }
  FormProgress->SetProgress(Done, Total);
  if (Done == Total) FormProgress->close();
}

void TFormMain_Kavro::PSFilterHost1TestAbort(TPSFilterHost*, bool& Abort) {
  Abort = EscapePending();
  // The flag is set before the window closes, so progress reported after the abort does not open
  // it again.
  G_PluginAbortRequested = Abort;
  if (Abort) CloseProgress();
}

bool TFormMain_Kavro::EscapePending() {
  if (!RunFilter) return false;
  // Cleared first, so that just a press delivered by the processEvents call below counts. The
  // filter sees that press and sets Escape, which is then read back.
  RunFilter->Escape = false;
  QCoreApplication::processEvents();
  return RunFilter && RunFilter->Escape;
}

void TFormMain_Kavro::PSFilterHost1ColorServices(TPSFilterHost*, ColorServicesInfo& Info) {
  if (Info.selector != plugInColorServicesChooseColor) return;
  // Packs the components with the first in the lowest byte: 255, 128, 0 gives 0x0080FF. The lines
  // at the end unpack in the same order.
  int32_t color = int32_t((Info.colorComponents[0] & 0xFF) | (Info.colorComponents[1] & 0xFF) << 8 |
                          (Info.colorComponents[2] & 0xFF) << 16);
  // The colour dialog needs the input the run otherwise keeps away.
  if (RunFilter) qApp->removeEventFilter(RunFilter);
  const bool ok = ChooseColor(color);
  if (RunFilter) qApp->installEventFilter(RunFilter);
  // On cancel the plug-in's own components stay unchanged.
  if (!ok) return;
  Info.colorComponents[0] = int16_t(color & 0xFF);
  Info.colorComponents[1] = int16_t((color >> 8) & 0xFF);
  Info.colorComponents[2] = int16_t((color >> 16) & 0xFF);
}

void TFormMain_Kavro::SearchPluginDll() {
  const bool present = Editor_PluginDllPresent();
  const QString current = present ? G_ProgramFolder + QStringLiteral("plugin.dll") : QString();
  // Stored before the question is put, so it counts as asked whatever the answer is.
  RegWriteBool(QStringLiteral("Warnings"), QStringLiteral("Asked_PS_Plugins_Dll"), true);
  if (!present &&
      MessageDlg(QStringLiteral("Some older Photoshop Compatible Plugins need the plugin.dll file from Adobe inc.  ") +
                     QStringLiteral(" ") +
                     QStringLiteral("search for this file right now in your PC? (If you choose not you will still be "
                                    "able to use most plugins)"),
                 mtConfirmation, {mbYes, mbNo}, 0) != mrYes) {
    ShowMessage(RelocateHint);
    return;
  }
  if (PluginDllSearch && FileScan().Running()) return;
  // Replacing an earlier search object runs its destructor, which stops the file search; the new
  // scan must therefore start after this line.
  PluginDllSearch = std::make_shared<TPluginDllSearch>();
  TPluginDllSearch* search = PluginDllSearch.get();
  // Captures by value because the timer uses it long after this method has returned. It does
  // nothing while a chooser is already open.
  auto openChooser = [this, present, current] {
    if (FormSelectPluginDll) return;
    FormSelectPluginDll = new tFormSelectPluginDll(this);
    FormSelectPluginDll->setWindowTitle(QStringLiteral("Search Plugin Dll File"));
    if (present) FormSelectPluginDll->SetPluginFile(current);
    QPushButton* button = FormSelectPluginDll->Btn_SearchControl;
    connect(button, &QPushButton::clicked, FormSelectPluginDll, [this, button] { PluginSearchButtonClick(button); });
    FormSelectPluginDll->OnSelect = [this](tFormSelectPluginDll* C, const QString& F) { PluginDllChosen(C, F); };
    FormSelectPluginDll->OnCloseQuery = [this](tFormSelectPluginDll* C, bool& Can) { PluginSearchCloseQuery(C, Can); };
    FormSelectPluginDll->show();
    FormSelectPluginDll->Label_Searching->setText(QStringLiteral(".............") + QStringLiteral("Searching..") +
                                                  QStringLiteral("  Please Wait.. or ") +
                                                  QStringLiteral("Press ESC to Abort"));
    FormSelectPluginDll->ClearList();
  };
  search->StartPoll = [this, search, openChooser] {
    // A restart while the timer is still there keeps using it, so the wait cursor is not pushed a
    // second time without a matching restore.
    if (search->Poll) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    search->Poll = new QTimer(this);
    search->Poll->setInterval(350);
    connect(search->Poll, &QTimer::timeout, this, [search, openChooser] {
      // Read before TakeNew: if the search ends between the two calls, one more look follows. In
      // the reverse order, files found in between could be missed, as the looks would already have
      // stopped.
      const bool running = FileScan().Running();
      if (running) openChooser();
      const QStringList found = FileScan().TakeNew();
      // Files found before the first look still reach the chooser.
      if (!found.isEmpty()) openChooser();
      if (FormSelectPluginDll)
        for (const QString& f : found) FormSelectPluginDll->AddPluginFile(f);
      if (running) return;
      search->Poll->stop();
      search->Poll->deleteLater();
      search->Poll = nullptr;
      if (FormSelectPluginDll) {
        FormSelectPluginDll->Label_Searching->setText(QStringLiteral("Done"));
        // An ended search is started again by the button.
        FormSelectPluginDll->Btn_SearchControl->setText(QStringLiteral("Start"));
      }
      QApplication::restoreOverrideCursor();
      // Asks for the count of the whole search, since this look's list may be empty although
      // earlier looks delivered files.
      if (FileScan().FoundCount() == 0) ShowMessage(QStringLiteral("File Not Found; ") + RelocateHint);
    });
    search->Poll->start();
  };
  StartPluginDllScan(PluginDllSearchRoots.isEmpty() ? FixedDriveRoots() : PluginDllSearchRoots);
  search->StartPoll();
}

void TFormMain_Kavro::PluginSearchButtonClick(QPushButton* Button) {
  if (!PluginDllSearch) return;
  // Decides by the state of the search, not by the button's text. After a stop, the timer's next
  // look finds the search ended and does the closing work.
  if (FileScan().Running()) {
    FileScan().Stop();
    Button->setText(QStringLiteral("Start"));
  } else {
    StartPluginDllScan(PluginDllSearchRoots.isEmpty() ? FixedDriveRoots() : PluginDllSearchRoots);
    PluginDllSearch->StartPoll();
    Button->setText(QStringLiteral("Stop"));
  }
}

void TFormMain_Kavro::PluginDllChosen(tFormSelectPluginDll* Chooser, const QString& FileName) {
  if (PluginDllSearch && FileScan().Running()) {
    FileScan().Stop();
    if (Chooser) Chooser->Btn_SearchControl->setText(QStringLiteral("Start"));
  }
  // The folder and name are joined directly, so G_ProgramFolder has to end with a separator.
  const QString target = G_ProgramFolder + QFileInfo(FileName).fileName();
  bool copied = false;
  QFile source(FileName);
  TSaveFile out(target);
  if (source.open(QIODevice::ReadOnly) && out.Open()) {
    while (!source.atEnd()) {
      // Copies in pieces of 1 MiB, so a file of 2.5 MiB takes three reads and is not held in
      // memory whole.
      const QByteArray chunk = source.read(1 << 20);
      if (chunk.isEmpty() || out.write(chunk) != chunk.size()) break;
    }
    // Commit is reached only once the source has been read to its end; a read that breaks off
    // early leaves copied false and leads to the message about copying by hand.
    copied = source.atEnd() && out.Commit();
  }
  if (!copied)
    ShowMessage(QStringLiteral("Could not copy the dll in to the Kavro Glimmerpane Installation folder:") +
                G_ProgramFolder + QStringLiteral("please, try to copy this file manually"));
  else
    ShowMessage(QStringLiteral("Plugin.dll was located successfully and copied into your Kavro Installation Folder!"));
}

void TFormMain_Kavro::PluginSearchCloseQuery(tFormSelectPluginDll*, bool& CanClose) {
  // Closing the chooser ends the search too; the timer notices it at its next look and restores
  // the cursor.
  if (PluginDllSearch) FileScan().Stop();
  CanClose = true;
}

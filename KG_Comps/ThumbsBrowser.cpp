/*
 * Keeps the thumbs of a picture browser widget and runs the loader that fills them. AllThumbs owns
 * the thumb objects; the shown, selected, checked and rotation lists borrow pointers from it, and
 * thumb callbacks keep them in step. A new thumb takes its settings from a template rebuilt from
 * the browser's properties, while the property setters push changes into the thumbs that already
 * exist. A browse call stops the current loader, makes and sets up a new one, then resumes it.
 * Loader callbacks lead back into the browser, and inside them a loader is told to end but not
 * waited for.
 */
#include "KG_Comps/ThumbsBrowser.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <algorithm>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowserProcessors.h"
#include "KG_Comps/ThumbsBrowser_Const.h"
#include "KG_Comps/ThumbsBrowser_shell.h"
#include "KG_Comps/ThumbsCacheDB.h"
#include "KG_Comps/ThumbsLoader.h"
#include "KG_Comps/Thumbsbrowser_InfoForm.h"
#include "KG_Comps/Thumbsbrowser_utils.h"
#include "base/Utils.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileNames.h"
#include "platform/vcl/FileRoad.h"

namespace {

// Gives -1 for an item that is not in the list. At turns that same -1 into a null pointer, so the
// two can be chained without a check between them.
template <class T>
int32_t IndexIn(const std::vector<T*>& List, const T* Item) {
  const auto at = std::find(List.begin(), List.end(), Item);
  return at == List.end() ? -1 : int32_t(at - List.begin());
}

template <class T>
T* At(const std::vector<T*>& List, int32_t Index) {
  return Index >= 0 && Index < int32_t(List.size()) ? List[size_t(Index)] : nullptr;
}

// Counts a loader callback under way, so that the browser never waits for the loader from it.
struct TLoaderCallScope {
  int32_t& Depth;
  // A counter rather than a flag, so that a nested callback that ends does not clear the mark of
  // the one around it.
  explicit TLoaderCallScope(int32_t& d) : Depth(d) { ++Depth; }
  ~TLoaderCallScope() { --Depth; }
};

// A 24-bit button picture of W x H filled with Back.
std::unique_ptr<TBitmap> NewButtonPicture(int32_t W, int32_t H, TColor Back) {
  auto b = std::make_unique<TBitmap>(W, H, pf24bit);
  b->Canvas().Brush.Color = Back;
  b->Canvas().FillRect(TRect{0, 0, W, H});
  return b;
}

// A copy of the list's strings, safe to walk while the list changes.
QStringList ListOf(const TStringList& List) {
  QStringList out;
  for (int i = 0; i < List.Count(); ++i) out << List.Strings(i);
  return out;
}

}  // namespace

TThumbsBrowser::TThumbsBrowser(QWidget* parent)
    : QWidget(parent),
      TemplateThumb(std::make_unique<TThumbEx>()),
      PictureIO(std::make_unique<TImageEnIO>()),
      PrintProcessor(std::make_unique<TThumbsBrowserPrintProcessor>(this)),
      ShellProcessor(std::make_unique<TThumbsBrowserShellProcessor>(this)),
      BackBuffer(std::make_unique<TBitmap>(1, 1, pf24bit)),
      FDBLocation(IncludeBackslash(QDir::homePath())) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  // Both caption colours, plain and selected, start as the widget's font colour.
  FColors[2] = FColors[3] = Font.Color;
  CellWidth = CellHeight = int32_t(FThumbSize) + 12;
  MakeButtonPictures();
  ScrollBar = new TThumbsScrollbar(this);
  ScrollBar->hide();
  // FChangeDetached and FScrollDetached each silence one of the two scroll bar signals, read at
  // the moment the signal arrives.
  QObject::connect(ScrollBar, &QScrollBar::valueChanged, this, [this] {
    if (!FChangeDetached) ScrollBarChanged();
  });
  QObject::connect(ScrollBar, &QScrollBar::sliderMoved, this, [this] {
    if (!FScrollDetached) ScrollBarScrolled();
  });
  AlignScrollBar();
  resize(100, 100);
}

TThumbsBrowser::~TThumbsBrowser() {
  // Handlers are dropped and loading is stopped first. The current loader and the replaced ones
  // hold a pointer to this browser, so they must all be gone before the thumbs are deleted.
  BeforeDestruction();
  Loader.reset();
  for (auto& l : EndingLoaders) {
    l->Terminate();
    l->WaitFor();
  }
  EndingLoaders.clear();
  FreeCacheObjects();
  for (TThumbEx* t : AllThumbs) delete t;
  AllThumbs.clear();
}

void TThumbsBrowser::BeforeDestruction() {
  // The loading handlers are cleared before StopLoading so that the owner gets no loading events
  // from a widget that is being torn down.
  Destroying = true;
  OnStartedLoading = nullptr;
  OnfinishedLoading = nullptr;
  OnInitialized = nullptr;
  StopLoading();
}

void TThumbsBrowser::MakeButtonPictures() {
  // Check box: a framed square, ticked when on.
  for (bool on : {true, false}) {
    auto b = NewButtonPicture(13, 13, clWhite);
    TCanvas& cv = b->Canvas();
    cv.Pen.Color = RGB(64, 64, 64);
    cv.Brush.Style = bsClear;
    cv.Rectangle(0, 0, 13, 13);
    if (on) {
      cv.Pen.Color = clBlack;
      cv.Pen.Width = 2;
      cv.MoveTo(3, 6);
      cv.LineTo(5, 9);
      cv.LineTo(10, 3);
    }
    (on ? CheckOnPicture : CheckOffPicture) = std::move(b);
  }
  InfoPicture = NewButtonPicture(13, 13, RGB(0, 90, 200));
  {
    TCanvas& cv = InfoPicture->Canvas();
    cv.Brush.Color = clWhite;
    cv.FillRect(TRect{6, 2, 8, 4});
    cv.FillRect(TRect{6, 5, 8, 11});
  }
  // Six 16 x 16 images: clockwise, neutral, anticlockwise, then the same three marked.
  RotateButtonsPicture = NewButtonPicture(6 * 16, 16, RGB(230, 230, 230));
  TCanvas& cv = RotateButtonsPicture->Canvas();
  for (int i = 0; i < 6; ++i) {
    // Image i starts at i * 16. For i = 4, x is 64 and i % 3 is 1, so the marked neutral image
    // gets a bar from 68 to 76.
    const int x = i * 16;
    if (i >= 3) {
      cv.Brush.Color = RGB(255, 200, 80);
      cv.FillRect(TRect{x, 0, x + 16, 16});
    }
    cv.Pen.Color = clBlack;
    cv.Pen.Width = 2;
    cv.Brush.Style = bsClear;
    if (i % 3 == 1) {
      cv.MoveTo(x + 4, 8);
      cv.LineTo(x + 12, 8);
    } else {
      // The two arrows are mirror images: the tip lies at x + 12 for clockwise and at x + 4 for
      // anticlockwise, between the same end points.
      const bool cw = i % 3 == 0;
      cv.MoveTo(x + 8, 3);
      cv.LineTo(x + (cw ? 12 : 4), 8);
      cv.LineTo(x + 8, 13);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Properties.

void TThumbsBrowser::SetMultiSelect(bool Value) {
  if (Value == FMultiSelect) return;
  FMultiSelect = Value;
  // A single selected thumb survives the switch to single selection; with two or more, the whole
  // selection is dropped instead of choosing one to keep.
  if (!Value && SelectedThumbs.size() > 1) DeselectAll();
}

void TThumbsBrowser::ForEachThumb(const std::function<void(TThumbEx*)>& Action) {
  for (TThumbEx* t : AllThumbs) Action(t);
}

void TThumbsBrowser::SetThumbSize(uint32_t Value) {
  if (Value == FThumbSize) return;
  FThumbSize = Value;
  // The kept pictures stay, because the display size changes just the layout. Compare
  // SetBuffer_ThumbSize, which has to discard them.
  ForEachThumb([Value](TThumbEx* t) { t->SetDisplaySize(Value); });
  UpdateView(true);
}

void TThumbsBrowser::SetBuffer_ThumbSize(uint32_t Value) {
  if (Value == FBufferThumbSize) return;
  FBufferThumbSize = Value;
  // Kept pictures are made at the buffer size, so the existing ones no longer fit. The folder list
  // is emptied too, and nothing is loaded again here: the caller has to browse anew.
  ClearThumbs(true);
}

void TThumbsBrowser::SetResampleMethod(TResampleFilter Value) {
  if (Value == FResampleMethod) return;
  FResampleMethod = Value;
  // The filter is applied while a kept picture is being reduced, so existing thumbs are discarded,
  // together with the folder list, as for a new buffer size.
  ClearThumbs(true);
}

void TThumbsBrowser::SetThumbColor(int Which, TColor Value) {
  // Which indexes FColors: 0 back, 1 selected back, 2 caption, 3 selected caption, 4 frame, 5
  // selected frame. An index outside 0 to 5 is not checked for.
  if (FColors[Which] == Value) return;
  FColors[Which] = Value;
  // Each thumb receives all six colours, not just the changed one. SetThumbsColors relies on this
  // to spread a whole set with one call.
  ForEachThumb([this](TThumbEx* t) {
    t->BackColor = FColors[0];
    t->BackSelectedColor = FColors[1];
    t->CaptionFontColor = FColors[2];
    t->CaptionFontSelectedColor = FColors[3];
    t->FrameColor = FColors[4];
    t->FrameSelectedColor = FColors[5];
  });
  UpdateView(true);
}

void TThumbsBrowser::SetThumbsBackColor(TColor Value) { SetThumbColor(0, Value); }
void TThumbsBrowser::SetThumbsBackSelectedColor(TColor Value) { SetThumbColor(1, Value); }
void TThumbsBrowser::SetThumbsCaptionFontColor(TColor Value) { SetThumbColor(2, Value); }
void TThumbsBrowser::SetThumbsCaptionFontSelectedColor(TColor Value) { SetThumbColor(3, Value); }
void TThumbsBrowser::SetThumbsFrameColor(TColor Value) { SetThumbColor(4, Value); }
void TThumbsBrowser::SetThumbsFrameSelectedColor(TColor Value) { SetThumbColor(5, Value); }

void TThumbsBrowser::SetThumbsColors(TColor Back, TColor BackSelected, TColor CaptionFont, TColor CaptionFontSelected,
                                     TColor Frame, TColor FrameSelected) {
  const TColor c[6] = {Back, BackSelected, CaptionFont, CaptionFontSelected, Frame, FrameSelected};
  std::copy(std::begin(c), std::end(c), FColors);
  // One pass for all six; the setter with an unchanged value would skip it.
  const TColor first = FColors[0];
  // The complement differs from the colour in every bit, so the equality test in SetThumbColor
  // cannot stop the pass, and that call puts the real colour back.
  FColors[0] = ~first;
  SetThumbColor(0, first);
}

void TThumbsBrowser::SetThumbsFrameSize(uint32_t Value) {
  if (Value == FThumbsFrameSize) return;
  FThumbsFrameSize = Value;
  ForEachThumb([Value](TThumbEx* t) { t->SetFrameSize(Value); });
  UpdateView(true);
}

void TThumbsBrowser::SetThumbsSpacing(uint32_t Value) {
  if (Value == FThumbsSpacing) return;
  FThumbsSpacing = Value;
  UpdateView(true);
}

void TThumbsBrowser::SetElementFlag(uint8_t Bit, bool Value) {
  if (bool(FElementFlags & Bit) == Value) return;
  // Sets or clears one bit and leaves the others. With captions on (1), switching on the rotate
  // buttons (4) gives 5; switching captions off then gives 4.
  FElementFlags = Value ? uint8_t(FElementFlags | Bit) : uint8_t(FElementFlags & ~Bit);
  ForEachThumb([this](TThumbEx* t) { t->SetElementFlags(FElementFlags); });
  UpdateView(true);
}

void TThumbsBrowser::SetThumbCaption_Settings(TTB_Thumb_CaptionsSettings Value) {
  if (Value == FCaptionSettings) return;
  FCaptionSettings = Value;
  ForEachThumb([Value](TThumbEx* t) { t->SetCaptionSettings(Value); });
  UpdateView(true);
}

// ---------------------------------------------------------------------------------------------
// The lists.

void TThumbsBrowser::ThumbShownChanged(TThumbEx* Thumb) {
  const int32_t all = IndexIn(AllThumbs, Thumb);
  // A thumb that is not in AllThumbs, such as the template, has no place in the shown order and is
  // ignored.
  if (all < 0) return;
  const int32_t shown = IndexIn(ShownThumbs, Thumb);
  if (Thumb->Shown()) {
    if (shown >= 0) return;
    // Right after the nearest shown thumb before it in all-list order.
    size_t at = 0;
    // With A, B, C, D in all and A, D shown, showing C passes over hidden B, finds A at 0 and
    // inserts at 1, giving A, C, D. With no shown thumb before it, the new one goes to the front.
    for (int32_t i = all - 1; i >= 0; --i) {
      const int32_t s = IndexIn(ShownThumbs, AllThumbs[size_t(i)]);
      if (s >= 0) {
        at = size_t(s) + 1;
        break;
      }
    }
    ShownThumbs.insert(ShownThumbs.begin() + ptrdiff_t(at), Thumb);
  } else if (shown >= 0) {
    ShownThumbs.erase(ShownThumbs.begin() + shown);
  }
}

void TThumbsBrowser::ThumbSelectedChanged(TThumbEx* Thumb) {
  if (IndexIn(AllThumbs, Thumb) < 0) return;
  const int32_t sel = IndexIn(SelectedThumbs, Thumb);
  if (Thumb->Selected) {
    if (sel >= 0) return;
    SelectedThumbs.push_back(Thumb);
    // CurrentIndex is a position in ShownThumbs, so selecting a hidden thumb leaves it as it was.
    if (Thumb->Shown()) CurrentIndex = ShownIndexOf(Thumb);
  } else if (sel >= 0) {
    SelectedThumbs.erase(SelectedThumbs.begin() + sel);
    // SelectedThumbs is in order of selection, so the thumb selected last among those left becomes
    // current. If that one is hidden, the result is -1.
    CurrentIndex = SelectedThumbs.empty() ? -1 : ShownIndexOf(SelectedThumbs.back());
  }
}

void TThumbsBrowser::ThumbCheckedChanged(TThumbEx* Thumb) {
  const int32_t at = IndexIn(CheckedThumbs, Thumb);
  if (Thumb->Checked() && at < 0) CheckedThumbs.push_back(Thumb);
  else if (!Thumb->Checked() && at >= 0) CheckedThumbs.erase(CheckedThumbs.begin() + at);
}

void TThumbsBrowser::ThumbRotationChanged(TThumbEx* Thumb) {
  const int32_t at = IndexIn(RotationThumbs, Thumb);
  // Rotation 1 means no turn, so the list holds just the thumbs marked for a quarter turn either
  // way, each once.
  if (Thumb->Rotation() == 1) {
    if (at >= 0) RotationThumbs.erase(RotationThumbs.begin() + at);
  } else if (at < 0) {
    RotationThumbs.push_back(Thumb);
  }
}

void TThumbsBrowser::PrepareTemplateThumb() {
  TThumbEx& t = *TemplateThumb;
  t.Processed = false;
  // Detached so that making the template shown again does not call the browser; the callback is
  // set again below.
  t.OnShownChanged = nullptr;
  t.SetShown(true);
  t.SetButtonPictures(CheckOnPicture.get(), CheckOffPicture.get(), InfoPicture.get(), RotateButtonsPicture.get());
  t.ResampleFilter = FResampleMethod;
  t.DisplayFilter = DisplayMethod;
  t.SetDisplaySize(FThumbSize);
  t.SetBufferSize(FBufferThumbSize);
  t.ExifDate = -1.0;
  t.ClearPicture();
  t.SetCaptionFont(&Font);
  t.SetCaptionSettings(FCaptionSettings);
  t.SetElementFlags(FElementFlags);
  t.SetFrameSize(FThumbsFrameSize);
  t.BackColor = FColors[0];
  t.BackSelectedColor = FColors[1];
  t.CaptionFontColor = FColors[2];
  t.CaptionFontSelectedColor = FColors[3];
  t.FrameColor = FColors[4];
  t.FrameSelectedColor = FColors[5];
  t.SetRotateButtonStyle(RotateButtonStyle);
  t.OnShownChanged = [this](TThumbEx* x) { ThumbShownChanged(x); };
  t.OnSelectedChanged = [this](TThumbEx* x) { ThumbSelectedChanged(x); };
  t.OnCheckedChanged = [this](TThumbEx* x) { ThumbCheckedChanged(x); };
  t.OnRotationChanged = [this](TThumbEx* x) { ThumbRotationChanged(x); };
  // The drawing callbacks look up the browser's handler when they run, so a handler assigned later
  // also reaches thumbs made earlier. Handlers receive the position in ShownThumbs, not in
  // AllThumbs.
  t.OnDrawPicture = [this](TThumbEx* x, TCanvas* cv, const TRect& r) {
    if (OnItemCustomDrawPicture) OnItemCustomDrawPicture(ShownIndexOf(x), cv, r);
  };
  t.OnDrawFrame = [this](TThumbEx* x, TCanvas* cv, const TRect& r) {
    if (OnItemCustomDrawFrame) OnItemCustomDrawFrame(ShownIndexOf(x), cv, r);
  };
  t.OnDrawCaption = [this](TThumbEx* x, TCanvas* cv, const TRect& r) {
    if (OnItemCustomDrawCaption) OnItemCustomDrawCaption(ShownIndexOf(x), cv, r);
  };
}

TThumbEx* TThumbsBrowser::NewThumb(bool Shown, bool Checked) {
  auto* t = new TThumbEx;
  // Must come before SetShown: ThumbShownChanged ignores a thumb missing from AllThumbs and
  // derives the shown position from its place there.
  AllThumbs.push_back(t);
  // Rebuilt for each new thumb, which is why the property setters need not touch the template
  // themselves.
  PrepareTemplateThumb();
  t->Assign(*TemplateThumb);
  t->SetShown(Shown);
  t->SetChecked(Checked);
  return t;
}

// ---------------------------------------------------------------------------------------------
// Browsing and the loader.

bool TThumbsBrowser::IsLoading() const { return Loader && Loader->Running; }

TThumbsLoader* TThumbsBrowser::NewLoader() {
  ReapEndingLoaders();
  if (Loader) {
    // From inside one of the loader's own calls it cannot be waited for: it ends on its own.
    Loader->Terminate();
    // A loader replaced during a callback has to outlive the call it is making, so ownership moves
    // to EndingLoaders, where ReapEndingLoaders or the destructor frees it.
    if (FInLoaderCall > 0) {
      EndingLoaders.push_back(std::move(Loader));
    } else {
      // Cancels a postponed sort before the wait, so that the old loader's end does not start a
      // refresh while its replacement is being made.
      Loader->SortRequest = false;
      Loader->WaitFor();
      Loader.reset();
    }
  }
  // Raised for every new loader, before it exists and before the caller has given it a folder or
  // file list.
  if (OnStartedLoading) OnStartedLoading(this);
  Loader = std::make_unique<TThumbsLoader>();
  TThumbsLoader* l = Loader.get();
  l->TimeSlice = LoaderTimeSlice;
  l->QueueSwitch = LoaderQueueSwitch != 0;
  l->SetBrowser(this);
  l->OnLayoutRequest = [this](TThumbsLoader*) {
    TLoaderCallScope scope(FInLoaderCall);
    UpdateView(false);
  };
  l->OnThumbLoaded = [this](TThumbsLoader* Sender) {
    // The loader counts in AllThumbs while redrawing works on shown positions, so the index is
    // converted first; a hidden thumb gives -1.
    TLoaderCallScope scope(FInLoaderCall);
    RedrawThumb(ShownIndexOfAll(Sender->LastProcessedIndex), true);
  };
  l->OnStopped = [this](TThumbsLoader*) {
    TLoaderCallScope scope(FInLoaderCall);
    UpdateView(false);
  };
  l->OnBeforeThumb = nullptr;
  l->OnScanDone = [this](TThumbsLoader*) {
    TLoaderCallScope scope(FInLoaderCall);
    UpdateView(false);
    // Told after the view update, so a handler finds the scanned thumbs already laid out.
    if (OnInitialized) OnInitialized(this, tbm_Folder);
  };
  return l;
}

void TThumbsBrowser::ReapEndingLoaders() {
  std::erase_if(EndingLoaders, [](std::unique_ptr<TThumbsLoader>& l) {
    // A loader that is still running stays in the list until a later call, so this does not block
    // on unfinished work.
    if (!l->Finished()) return false;
    l->WaitFor();
    return true;
  });
}

bool TThumbsBrowser::StopLoading() {
  // False means there was nothing to stop. A stopped loader stays in Loader until NewLoader or the
  // destructor releases it.
  if (!Loader || Loader->Suspended() || Loader->Finished()) return false;
  // A sort put off until loading ends is done here instead of by a new loader.
  const bool sortPending = Loader->SortRequest.exchange(false);
  Loader->Terminate();
  if (FInLoaderCall > 0) return true;
  Loader->WaitFor();
  if (sortPending) SortAndFilter(FSortType);
  return true;
}

void TThumbsBrowser::LoadingFinished(TThumbsLoader* Sender) {
  // A loader that was replaced ends unheard.
  for (const auto& l : EndingLoaders)
    if (l.get() == Sender) return;
  TLoaderCallScope scope(FInLoaderCall);
  // With a sort pending, the list is sorted and a new scan starts instead of raising
  // OnfinishedLoading. The scope above matters here: RefreshFolders calls NewLoader, which then
  // parks the finished loader in EndingLoaders rather than destroying it inside its own call.
  if (Loader && Loader->SortRequest.exchange(false)) {
    Resort();
    RefreshFolders();
  } else if (OnfinishedLoading) {
    OnfinishedLoading(this);
  }
}

void TThumbsBrowser::BrowseFolder(const QString& Folder) {
  if (Folder.isEmpty()) {
    const QStringList folders = ListOf(FolderList);
    for (const QString& f : folders) BrowseFolder(f);
    return;
  }
  // Tested before StopLoading, so a name that is not a folder leaves a running load undisturbed.
  if (!FileRoad_IsFolder(Folder)) return;
  StopLoading();
  TThumbsLoader* l = NewLoader();
  RescanFlag = false;
  l->Folder = Folder;
  l->SetFileList(nullptr);
  // Resumed last, once the folder, file list and rescan flag are in place. The other browse
  // methods keep the same order.
  l->Resume();
}

namespace {

// One folder however it is reached: the same for every link to it.
QString FolderIdentity(const TFileFacts& Facts) { return QStringLiteral("%1:%2").arg(Facts.Device).arg(Facts.Inode); }

}  // namespace

void TThumbsBrowser::BrowseFolderRecursivelyStep(const QString& Folder) {
  // Depth first, hidden folders included. If T holds A and C, and A holds B, the list becomes A,
  // B, C in listing order, and the caller adds T at the end.
  for (const TFolderEntry& e : FileRoad_List(Folder, flFolders | flHidden)) {
    // A link back to a folder on the way (or met before) would never end: each folder once.
    const QString visited = FolderIdentity(e.Facts);
    if (FVisitedFolders.contains(visited)) continue;
    FVisitedFolders.insert(visited);
    const QString sub = ThumbsShell_IncludeBackslash(e.Path);
    CollectedFolders.Add(sub);
    ThumbsUtils_AddUnique(sub, FolderList);
    BrowseFolderRecursivelyStep(sub);
  }
}

void TThumbsBrowser::BrowseFolderRecursively(const QString& Folder) {
  if (Folder.isEmpty()) {
    // Copied because each call below adds the subfolders it finds to FolderList.
    const QStringList folders = ListOf(FolderList);
    for (const QString& f : folders) BrowseFolderRecursively(f);
    return;
  }
  if (!FileRoad_IsFolder(Folder)) return;
  CollectedFolders.Clear();
  FVisitedFolders.clear();
  // The top folder counts as visited from the start, so a link deeper down that leads back to it
  // is skipped.
  FVisitedFolders.insert(FolderIdentity(FileRoad_Facts(Folder)));
  BrowseFolderRecursivelyStep(Folder);
  const QString top = ThumbsShell_IncludeBackslash(Folder);
  CollectedFolders.Add(top);
  ThumbsUtils_AddUnique(top, FolderList);
  FVisitedFolders.clear();
  BrowseFileList(&CollectedFolders);
}

void TThumbsBrowser::BrowseFileList(const TStringList* List) {
  if (!List) return;
  StopLoading();
  TThumbsLoader* l = NewLoader();
  TStringList files;
  for (int i = 0; i < List->Count(); ++i) {
    const QString entry = List->Strings(i);
    // A folder in the list is replaced by its picture files, and an entry that is neither file nor
    // folder is dropped. The loader therefore receives file names alone.
    const QFileInfo info(entry);
    if (info.isFile()) files.Add(entry);
    else if (info.isDir()) ThumbsShell_ListPictureFiles(files, entry);
  }
  RescanFlag = false;
  l->Folder.clear();
  l->SetFileList(&files);
  l->Resume();
}

void TThumbsBrowser::RefreshFolders() {
  // Loading is the widget's set-up flag, cleared in Loaded, and has nothing to do with IsLoading.
  // Until then property changes start no scan.
  if (Loading) return;
  StopLoading();
  TThumbsLoader* l = NewLoader();
  // An empty folder and no file list, together with this flag, set a rescan apart from the browse
  // calls, which clear it.
  RescanFlag = true;
  l->Folder.clear();
  l->SetFileList(nullptr);
  l->Resume();
}

void TThumbsBrowser::ClearThumbs(bool ClearFolders) {
  // The loader goes first because it works on these thumbs. The borrowed pointers are then cleared
  // before AllThumbs, the owner, deletes the objects.
  StopLoading();
  ClickedThumb = nullptr;
  ShownThumbs.clear();
  SelectedThumbs.clear();
  RotationThumbs.clear();
  CheckedThumbs.clear();
  for (TThumbEx* t : AllThumbs) delete t;
  AllThumbs.clear();
  CurrentIndex = -1;
  if (ClearFolders) FolderList.Clear();
  UpdateView(true);
}

void TThumbsBrowser::RedrawThumbs() { UpdateView(true); }

TThumbEx* TThumbsBrowser::AddFileThumb(const QString& FileName) {
  TThumbEx* t = NewThumb(true, true);
  t->Loaded = true;
  // A null reader, for an extension without an enabled custom format, leaves the choice to the
  // built-in ways of loading.
  t->LoadWithReader(FileName, CustomReaderFor(ExtractFileExt(FileName)));
  t->BuildCaptions();
  UpdateView(true);
  return t;
}

TThumbEx* TThumbsBrowser::AddBitmapThumb(const TBitmap* Bitmap, const QString& Caption) {
  TIEBitmap picture;
  // A null bitmap still yields a thumb, with an empty picture and the given caption.
  if (Bitmap) picture.VclBitmap().Assign(*Bitmap);
  return AddIEBitmapThumb(&picture, Caption);
}

TThumbEx* TThumbsBrowser::AddIEBitmapThumb(const TIEBitmap* Bitmap, const QString& Caption) {
  TThumbEx* t = NewThumb(true, true);
  t->Loaded = true;
  t->AssignIEPicture(Bitmap);
  // The given caption replaces the lines that the caption settings would produce.
  t->CaptionLines.Clear();
  t->CaptionLines.Add(Caption);
  UpdateView(true);
  return t;
}

void TThumbsBrowser::DeleteThumb(int32_t Index) {
  // Index counts in AllThumbs, and one out of range does nothing. The view is not updated here, so
  // the caller has to redraw.
  TThumbEx* t = At(AllThumbs, Index);
  if (!t) return;
  if (const int32_t sel = IndexIn(SelectedThumbs, t); sel >= 0) {
    // Compared while the thumb is still in ShownThumbs; after the erase below its index would be
    // -1 and the test would miss it.
    if (ShownIndexOf(t) == CurrentIndex) CurrentIndex = -1;
    SelectedThumbs.erase(SelectedThumbs.begin() + sel);
  }
  std::erase(CheckedThumbs, t);
  std::erase(RotationThumbs, t);
  std::erase(ShownThumbs, t);
  if (ClickedThumb == t) ClickedThumb = nullptr;
  AllThumbs.erase(AllThumbs.begin() + Index);
  delete t;
}

void TThumbsBrowser::AddCustomFileFormat(const TTB_Browser_FileFormat& Format) { CustomFormats.push_back(Format); }

void TThumbsBrowser::SetCustomFormatsEnabled(bool Value) {
  CustomFormatsEnabled = Value;
  RefreshFolders();
}

TTB_ThumbReader TThumbsBrowser::CustomReaderFor(const QString& Ext) const {
  if (!CustomFormatsEnabled) return nullptr;
  // The first format registered for an extension wins, whatever the letter case.
  for (const TTB_Browser_FileFormat& f : CustomFormats)
    if (QString::compare(f.Extension, Ext, Qt::CaseInsensitive) == 0) return f.Reader;
  return nullptr;
}

bool TThumbsBrowser::IsBrowsableExtension(const QString& Ext) const {
  if (ThumbsUtils_InList(Ext, ThumbsBrowser_BrowsableExtensions)) return true;
  for (const TTB_Browser_FileFormat& f : CustomFormats)
    if (QString::compare(f.Extension, Ext, Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool TThumbsBrowser::IsWritableExtension(const QString& Ext) const {
  return ThumbsUtils_InList(Ext, ThumbsBrowser_WritableExtensions);
}

bool TThumbsBrowser::IsBrowsedFolder(const QString& FileName) const {
  // Both sides get a closing separator before the comparison, so a listed folder matches with or
  // without one. Files in its subfolders do not count.
  const QString folder = IncludeBackslash(ExtractFilePath(FileName));
  for (int i = 0; i < FolderList.Count(); ++i)
    if (QString::compare(IncludeBackslash(FolderList.Strings(i)), folder, Qt::CaseInsensitive) == 0) return true;
  return false;
}

TThumbEx* TThumbsBrowser::GetShownThumb(int32_t Index) const { return At(ShownThumbs, Index); }
TThumbEx* TThumbsBrowser::GetSelectedThumb(int32_t Index) const { return At(SelectedThumbs, Index); }
TThumbEx* TThumbsBrowser::GetThumb(int32_t Index) const { return At(AllThumbs, Index); }

int32_t TThumbsBrowser::IndexOfShownFile(const QString& FileName) const {
  // Hidden thumbs are not found, and of several thumbs with the same file the first shown one is
  // taken.
  for (size_t i = 0; i < ShownThumbs.size(); ++i)
    if (QString::compare(ShownThumbs[i]->FullName, FileName, Qt::CaseInsensitive) == 0) return int32_t(i);
  return -1;
}

TThumbEx* TThumbsBrowser::FindShownThumb(const QString& FileName) const {
  return At(ShownThumbs, IndexOfShownFile(FileName));
}

void TThumbsBrowser::GoToFile(const QString& FileName, bool Select) {
  const int32_t i = IndexOfShownFile(FileName);
  if (i >= 0) ScrollToThumb(i, Select);
}

int32_t TThumbsBrowser::AllIndexOfShown(int32_t ShownIndex) const {
  return IndexIn(AllThumbs, At(ShownThumbs, ShownIndex));
}
// These conversions go through the thumb pointer with a linear search, and give -1 for an index
// out of range or a thumb absent from the target list. Sorting, filtering or deleting changes the
// positions, so look them up again rather than storing them.
int32_t TThumbsBrowser::ShownIndexOfAll(int32_t AllIndex) const {
  const TThumbEx* t = At(AllThumbs, AllIndex);
  return t ? IndexIn(ShownThumbs, t) : -1;
}
int32_t TThumbsBrowser::SelectedIndexOfAll(int32_t AllIndex) const {
  const TThumbEx* t = At(AllThumbs, AllIndex);
  return t ? IndexIn(SelectedThumbs, t) : -1;
}
int32_t TThumbsBrowser::CheckedIndexOfAll(int32_t AllIndex) const {
  const TThumbEx* t = At(AllThumbs, AllIndex);
  return t ? IndexIn(CheckedThumbs, t) : -1;
}
int32_t TThumbsBrowser::RotationIndexOfAll(int32_t AllIndex) const {
  const TThumbEx* t = At(AllThumbs, AllIndex);
  return t ? IndexIn(RotationThumbs, t) : -1;
}
int32_t TThumbsBrowser::ShownIndexOfSelected(int32_t SelectedIndex) const {
  const TThumbEx* t = At(SelectedThumbs, SelectedIndex);
  return t ? IndexIn(ShownThumbs, t) : -1;
}
int32_t TThumbsBrowser::SelectedIndexOfShown(int32_t ShownIndex) const {
  const TThumbEx* t = At(ShownThumbs, ShownIndex);
  return t ? IndexIn(SelectedThumbs, t) : -1;
}
int32_t TThumbsBrowser::ShownIndexOf(const TThumbEx* Thumb) const { return Thumb ? IndexIn(ShownThumbs, Thumb) : -1; }

// ---------------------------------------------------------------------------------------------
// The information window.

void TThumbsBrowser::ShowThumbInfo(TThumbEx* Thumb) {
  if (ShownThumbs.empty() || !Thumb) return;
  if (!InfoForm) {
    InfoForm = new TThumbsbrowser_InfoForm(this);
    InfoForm->OnInfoClose = [this](QObject*, bool& Release) {
      Release = true;
      // The form is still running the code that made this call, so its deletion waits for the
      // event loop. Clearing the pointer and the flag makes the next request build and place a new
      // form.
      if (InfoForm) InfoForm->deleteLater();
      InfoForm = nullptr;
      InfoFormPlaced = false;
    };
    InfoForm->OnPictureSaved = [this](int32_t Index) {
      if (Index >= 0 && Index < int32_t(AllThumbs.size())) RedrawThumb(Index, true);
    };
    InfoForm->OnPictureRenamed = [this](const QString& OldName, const QString& NewName) {
      // The loop goes on after a match because several thumbs may show the same file. The name and
      // file data are refreshed before the captions built from them.
      for (TThumbEx* t : AllThumbs) {
        if (QString::compare(t->FullName, OldName, Qt::CaseInsensitive) != 0) continue;
        t->SetFileName(NewName);
        t->RefreshFileParams(NewName);
        t->BuildCaptions();
        if (t->Shown()) RedrawThumb(ShownIndexOf(t), true);
      }
    };
  }
  const int32_t index = ShownIndexOf(Thumb);
  // Placed once per form, so later thumbs shown in an open form do not move it.
  if (!InfoFormPlaced && index >= 0) {
    const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1280, 800);
    const int32_t w = InfoForm->width(), h = InfoForm->height();
    // Centred below the thumb: for a thumb 120 wide and a form 300 wide, the left edge is shifted
    // by (120 - 300) / 2 = -90.
    QPoint p = mapToGlobal(QPoint(ThumbLeft(0, index) + (int32_t(Thumb->ThumbWidth) - w) / 2,
                                  ThumbTop(0, index) + int32_t(Thumb->ThumbHeight)));
    // On a screen 800 high, a form 400 high gets y between 0 and 390. The inner max keeps the
    // upper bound from falling below 0 for an oversized form, which std::clamp does not allow.
    p.setY(std::clamp(p.y(), 0, std::max(0, screen.height() - h - 10)));
    p.setX(std::clamp(p.x(), 0, std::max(0, screen.width() - w)));
    InfoForm->move(p);
  }
  InfoForm->ShowPictureInfo(index, Thumb->FullName, 7, PictureIO.get(), Thumb->WiaItem, Thumb->FromWia);
  InfoFormPlaced = true;
}

void TThumbsBrowser::Loaded() {
  // From here on RefreshFolders takes effect. The cache objects are created before the active
  // setting is applied to them.
  Loading = false;
  CreateCacheObjects();
  ApplyCacheActive();
}

#pragma once
// The thumbnails browser control: a scrolling grid of picture thumbnails filled by a background
// loader from folders, file lists and the thumbnail cache, with selection, check and rotation
// marks, sorting, a file filter, a search and moving of thumbs inside the grid.
// The cache is two tables of the cache folder's database: DBTableName with one record per picture
// file, and DBTableName + "_Dict" with one record naming the maker and layout version.
#include <QtCore/QPoint>
#include <QtCore/QSet>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/ThumbsBrowser_Utils_Types.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Canvas.h"
#include "platform/vcl/StringList.h"

class TBitmap;
class TImageEnIO;
class TnxDataDictionary;
class TnxDatabase;
class TnxServerEngine;
class TnxSession;
class TnxTable;
class TThumbEx;
class TThumbsLoader;
class TThumbsBrowserPrintProcessor;
class TThumbsBrowserShellProcessor;
class TThumbsbrowser_InfoForm;

// Cursor numbers as the control and its hosts name them.
using TCursor = int32_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crMultiDrag = -16;
inline constexpr TCursor crHandPoint = -21;
// The copy cursor of an internal drag.
inline constexpr TCursor crThumbsCopyDrag = 9000;

using TTB_Browser_OnQue_SetCondition = std::function<void(TThumbEx* aThumb, bool& bConditionVerified)>;
using TThumbsBrowserOnThumbClickedEvent = std::function<void(TThumbEx* ClickedThumb, int32_t VisibleIdx)>;
using TThumbsBrowserOnSearchCompare = std::function<void(TThumbEx* thethumb, int32_t idx, bool& compareresult)>;
using TThumbsBrowserNotifyEvent = std::function<void(QObject* Sender)>;

// A scroll bar with the range of the class library: the position runs from Min to
// Max - PageSize + 1, and the page size is also the thumb's length.
class TScrollBar : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;
  int32_t Min = 0;
  int32_t Max = 100;
  int32_t PageSize = 0;
  int32_t LargeChange = 1;
};

// The browser's own scroll bar.
class TThumbsScrollbar : public TScrollBar {
 public:
  using TScrollBar::TScrollBar;
};

class TThumbsBrowser : public QWidget {
 public:
  explicit TThumbsBrowser(QWidget* parent = nullptr);
  ~TThumbsBrowser() override;

  // ---- Data model -------------------------------------------------------------------------
  // Formats listed besides the built-in ones, each with its own thumbnail reader.
  std::vector<TTB_Browser_FileFormat> CustomFormats;
  // The folders browsed, each with a trailing separator.
  TStringList FolderList;
  // Folders gathered by BrowseFolderRecursively.
  TStringList CollectedFolders;
  // Set while the control's stored properties are being applied; Loaded ends it.
  bool Loading = false;
  // Set from BeforeDestruction on: nothing is redrawn any more.
  bool Destroying = false;

  // Settings copied into every new loader.
  int32_t LoaderQueueSwitch = 1;
  int32_t LoaderTimeSlice = 5000;
  // Tells the next loader to scan the folder list again instead of one folder.
  bool RescanFlag = false;
  // Holds the current display settings; every new thumb is assigned from it.
  std::unique_ptr<TThumbEx> TemplateThumb;
  // Every thumb in sort order (the owner list) and the four lists that refer into it.
  std::vector<TThumbEx*> AllThumbs;
  std::vector<TThumbEx*> ShownThumbs;
  std::vector<TThumbEx*> SelectedThumbs;
  std::vector<TThumbEx*> CheckedThumbs;
  std::vector<TThumbEx*> RotationThumbs;
  bool CustomFormatsEnabled = false;
  bool Enable_MoveThumbs = false;
  TResampleFilter DisplayMethod = rfLanczos3;
  uint8_t RotateButtonStyle = 0;
  TColor BackgroundColor = clWhite;
  // The control's font; thumbs draw their captions with it.
  TFont Font;
  std::unique_ptr<TImageEnIO> PictureIO;
  std::unique_ptr<TThumbsBrowserPrintProcessor> PrintProcessor;
  std::unique_ptr<TThumbsBrowserShellProcessor> ShellProcessor;
  TThumbsbrowser_InfoForm* InfoForm = nullptr;
  bool InfoFormPlaced = false;
  // The four button pictures every thumb draws with.
  std::unique_ptr<TBitmap> CheckOnPicture, CheckOffPicture, InfoPicture, RotateButtonsPicture;

  // Mouse and selection state.
  int32_t ShiftAnchor = -1;
  int32_t LastShiftIndex = -1;
  bool ShiftHeld = false;
  bool CtrlHeld = false;
  bool DoubleClickFlag = false;
  bool MouseDownFlag = false;
  QPoint MouseDownPoint;
  bool Dragging = false;
  // Shown index of the current (last selected) thumb; -1 when none.
  int32_t CurrentIndex = -1;
  TThumbEx* ClickedThumb = nullptr;
  // While set, every redraw request returns at once.
  bool UpdateLock = false;

  // Layout values (recomputed by ComputeLayout).
  int32_t CellWidth = 112;
  int32_t CellHeight = 112;
  int32_t Columns = 0;
  int32_t Rows = 0;
  double FracColumns = 0;
  double FracRows = 0;
  double VisibleColumns = 0;
  double VisibleRows = 0;
  int32_t ContentExtent = 1;
  int32_t ScrollOrigin = 0;
  int32_t MaxScrollOffset = 1;
  int32_t GridLeftMargin = 0;
  int32_t FirstVisibleRow = 0;
  int32_t EndRow = 0;
  int32_t FirstVisibleColumn = 0;
  int32_t EndColumn = 0;
  // Shown-list indexes of the first and last thumb in view.
  int32_t FirstVisibleIndex = 0;
  int32_t LastVisibleIndex = -1;
  double ContentToViewRatio = 1;

  TThumbsScrollbar* ScrollBar = nullptr;
  // The current loader thread, and loaders that end on their own (see NewLoader).
  std::unique_ptr<TThumbsLoader> Loader;
  std::vector<std::unique_ptr<TThumbsLoader>> EndingLoaders;
  // The drawn grid, 24-bit.
  std::unique_ptr<TBitmap> BackBuffer;

  // ---- Events -----------------------------------------------------------------------------
  // Asked once per thumb the loader considers queueing for early loading.
  TTB_Browser_OnQue_SetCondition OnAddToQue_SetConditions;
  TThumbsBrowserOnThumbClickedEvent OnThumbClicked, OnThumbCaptionClicked, OnThumbCheckClicked, OnThumbInfoClicked,
      OnThumbRotateClicked;
  TTB_Browser_OnItemCustomDraw OnItemCustomDrawPicture, OnItemCustomDrawFrame, OnItemCustomDrawCaption;
  TThumbsBrowserOnSearchCompare OnItemSearchCompare;
  TThumbsBrowserNotifyEvent OnDragRequest;
  TThumbsBrowserNotifyEvent OnStartedLoading;
  TThumbsBrowserNotifyEvent OnfinishedLoading;
  TTB_Browser_OnInitializedEvent OnInitialized;
  TThumbsBrowserNotifyEvent OnDblClick;

  // ---- Properties -------------------------------------------------------------------------
  TTB_Browser_Orientation BrowsingOrientation() const { return FBrowsingOrientation; }
  void SetBrowsingOrientation(TTB_Browser_Orientation Value);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  uint32_t ThumbSize() const { return FThumbSize; }
  void SetThumbSize(uint32_t Value);
  uint32_t Buffer_ThumbSize() const { return FBufferThumbSize; }
  void SetBuffer_ThumbSize(uint32_t Value);
  TResampleFilter ResampleMethod() const { return FResampleMethod; }
  void SetResampleMethod(TResampleFilter Value);
  TColor ThumbsBackColor() const { return FColors[0]; }
  TColor ThumbsBackSelectedColor() const { return FColors[1]; }
  TColor ThumbsCaptionFontColor() const { return FColors[2]; }
  TColor ThumbsCaptionFontSelectedColor() const { return FColors[3]; }
  TColor ThumbsFrameColor() const { return FColors[4]; }
  TColor ThumbsFrameSelectedColor() const { return FColors[5]; }
  void SetThumbsBackColor(TColor Value);
  void SetThumbsBackSelectedColor(TColor Value);
  void SetThumbsCaptionFontColor(TColor Value);
  void SetThumbsCaptionFontSelectedColor(TColor Value);
  void SetThumbsFrameColor(TColor Value);
  void SetThumbsFrameSelectedColor(TColor Value);
  uint32_t ThumbsFrameSize() const { return FThumbsFrameSize; }
  void SetThumbsFrameSize(uint32_t Value);
  uint32_t ThumbsSpacing() const { return FThumbsSpacing; }
  void SetThumbsSpacing(uint32_t Value);
  bool ShowCaptions() const { return FElementFlags & 1; }
  bool ShowCheckBoxes() const { return FElementFlags & 2; }
  bool ShowRotateButtons() const { return FElementFlags & 4; }
  bool ShowInfoButton() const { return FElementFlags & 8; }
  void SetShowCaptions(bool Value) { SetElementFlag(1, Value); }
  void SetShowCheckBoxes(bool Value) { SetElementFlag(2, Value); }
  void SetShowRotateButtons(bool Value) { SetElementFlag(4, Value); }
  void SetShowInfoButton(bool Value) { SetElementFlag(8, Value); }
  TTB_Thumb_CaptionsSettings ThumbCaption_Settings() const { return FCaptionSettings; }
  void SetThumbCaption_Settings(TTB_Thumb_CaptionsSettings Value);
  QString Filter() const { return FFilter; }
  void SetFilter(const QString& Value);
  TTB_Browser_SortType SortType() const { return FSortType; }
  void SetSortType(TTB_Browser_SortType Value);

  // ---- The lists --------------------------------------------------------------------------
  // Callbacks every thumb made here carries; they keep the dependent lists in step.
  void ThumbShownChanged(TThumbEx* Thumb);
  void ThumbSelectedChanged(TThumbEx* Thumb);
  void ThumbCheckedChanged(TThumbEx* Thumb);
  void ThumbRotationChanged(TThumbEx* Thumb);
  void PrepareTemplateThumb();
  // A new thumb appended to the all list, assigned from the template.
  TThumbEx* NewThumb(bool Shown, bool Checked);

  // ---- Browsing ---------------------------------------------------------------------------
  void BrowseFolder(const QString& Folder);
  void BrowseFolderRecursively(const QString& Folder);
  void BrowseFileList(const TStringList* List);
  void RefreshFolders();
  // Ends the running loader and waits for it; true when one was running.
  bool StopLoading();
  bool IsLoading() const;
  void ClearThumbs(bool ClearFolders);
  void RedrawThumbs();
  void BeginUpdate() { UpdateLock = true; }
  void EndUpdate() { UpdateLock = false; }
  TThumbEx* AddFileThumb(const QString& FileName);
  TThumbEx* AddBitmapThumb(const TBitmap* Bitmap, const QString& Caption);
  TThumbEx* AddIEBitmapThumb(const TIEBitmap* Bitmap, const QString& Caption);
  // Removes the thumb at an all-list index from every list and frees it.
  void DeleteThumb(int32_t Index);
  void AddCustomFileFormat(const TTB_Browser_FileFormat& Format);
  void SetCustomFormatsEnabled(bool Value);
  // The reader of the first custom format with the extension; none while custom formats are off.
  TTB_ThumbReader CustomReaderFor(const QString& Ext) const;
  bool IsBrowsableExtension(const QString& Ext) const;
  bool IsWritableExtension(const QString& Ext) const;
  // Whether the file's folder is one of the folder list (without case).
  bool IsBrowsedFolder(const QString& FileName) const;
  int32_t ShownThumbsCount() const { return int32_t(ShownThumbs.size()); }
  int32_t SelectedThumbsCount() const { return int32_t(SelectedThumbs.size()); }
  int32_t MarkedForRotationCount() const { return int32_t(RotationThumbs.size()); }
  int32_t CheckedThumbsCount() const { return int32_t(CheckedThumbs.size()); }
  int32_t ThumbsCount() const { return int32_t(AllThumbs.size()); }
  TThumbEx* GetShownThumb(int32_t Index) const;
  TThumbEx* GetSelectedThumb(int32_t Index) const;
  TThumbEx* GetThumb(int32_t Index) const;
  int32_t IndexOfShownFile(const QString& FileName) const;
  TThumbEx* FindShownThumb(const QString& FileName) const;
  void GoToFile(const QString& FileName, bool Select);
  void ShowThumbInfo(TThumbEx* Thumb);
  void SetThumbsColors(TColor Back, TColor BackSelected, TColor CaptionFont, TColor CaptionFontSelected, TColor Frame,
                       TColor FrameSelected);
  // Index conversions; -1 for an index outside its list or a thumb missing from the target.
  int32_t AllIndexOfShown(int32_t ShownIndex) const;
  int32_t ShownIndexOfAll(int32_t AllIndex) const;
  int32_t SelectedIndexOfAll(int32_t AllIndex) const;
  int32_t CheckedIndexOfAll(int32_t AllIndex) const;
  int32_t RotationIndexOfAll(int32_t AllIndex) const;
  int32_t ShownIndexOfSelected(int32_t SelectedIndex) const;
  int32_t SelectedIndexOfShown(int32_t ShownIndex) const;
  int32_t ShownIndexOf(const TThumbEx* Thumb) const;
  // Called by an ending loader as its last step.
  void LoadingFinished(TThumbsLoader* Sender = nullptr);
  // Before the control goes: no more events, the loader ended.
  void BeforeDestruction();

  // ---- Layout, scrolling and painting --------------------------------------------------------
  void AlignScrollBar();
  int32_t RowOf(int32_t Index) const;
  int32_t ColumnOf(int32_t Index) const;
  int32_t PositionOfOffset(double Offset) const;
  int32_t OffsetOfPosition(int32_t Position) const;
  int32_t PixelOffset() const;
  void ComputeLayout(TThumbEx* Thumb);
  void UpdateScrollBar();
  void UpdateView(bool Full);
  void RedrawThumb(int32_t Index, bool Blit);
  void RedrawThumbList(const std::vector<TThumbEx*>& List);
  int32_t ThumbLeft(int32_t A, int32_t Index) const;
  int32_t ThumbTop(int32_t A, int32_t Index) const;
  int32_t LocalX(int32_t X, int32_t Index) const;
  int32_t LocalY(int32_t Y, int32_t Index) const;
  int32_t ThumbIndexAt(int32_t X, int32_t Y) const;
  TThumbEx* ThumbAt(int32_t X, int32_t Y) const;
  TRect ThumbRect(int32_t Index) const;
  void ScrollTo(double Position);
  void ScrollToOffset(int32_t Offset);
  void ScrollToRow(int32_t Row);
  void ScrollToThumb(int32_t Index, bool Select);
  void ScrollBarChanged();
  void ScrollBarScrolled();

  // ---- Mouse and selection ----------------------------------------------------------------
  void SelectThumb(int32_t Index);
  void DeselectThumb(int32_t Index);
  void SetThumbChecked(int32_t Index, bool Checked);
  void SetThumbRotation(int32_t Index, uint8_t Mark);
  void ClearSelection();
  void DeselectAll();
  void SelectAll();
  void CheckAll(bool Checked);
  void SelectRange(int32_t A, int32_t B);
  void DeselectRange(int32_t A, int32_t B);
  // What: 0 selected, 1 checked, 2 all.
  void CollectVisible(std::vector<TThumbEx*>& List, int32_t What) const;
  void ClickSelect(int32_t Index);
  void HandleThumbMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y);
  void MoveSelectedThumbs(Qt::KeyboardModifiers Shift, QPoint DownPoint, QPoint DropPoint);
  int32_t DropIndexAt(int32_t X, int32_t Y) const;
  void SetScreenCursor(TCursor Cursor);
  TCursor ScreenCursor() const { return FScreenCursor; }

  // ---- Sorting, filter and search ----------------------------------------------------------
  void Resort();
  void SortAndFilter(TTB_Browser_SortType Order);
  void SortThumbs(TTB_Browser_SortType Order);
  // Rebuilds the shown list from the pattern.
  void ApplyFilter(const QString& Pattern);
  void ApplySearch();

  // ---- The thumbnail cache -------------------------------------------------------------------
  // After the stored properties are applied: makes the cache objects and applies DBActive.
  void Loaded();
  // The cache folder; a folder that does not exist is ignored.
  QString DBLocation() const { return FDBLocation; }
  void SetDBLocation(const QString& Value);
  QString DBTableName() const { return FDBTableName; }
  void SetDBTableName(const QString& Value);
  bool DBActive() const { return FDBActive; }
  void SetDBActive(bool Value);

  // Deletes records: every one when both flags are false; with MissingFiles only those whose file
  // is gone; with BrowsedFolders only those of a browsed folder.
  void PurgeCache(bool MissingFiles, bool BrowsedFolders);
  void CreateCacheObjects();
  void FreeCacheObjects();
  void ApplyCacheActive();
  // 0 no usable cache, 1 a cache of another layout version, 2 the current cache.
  int32_t CacheVersionState();
  void CreateCacheTable();
  void UpgradeCacheTable();
  void OpenCacheTable();
  void CloseCacheTable();
  void CreateDictTable();
  void OpenDictTable();
  void WriteDictRecord(bool Insert);
  static TnxDataDictionary BuildCacheDictionary();

  // The cache objects, made by CreateCacheObjects. The engine is freed with the others only when
  // this browser made it.
  std::unique_ptr<TnxServerEngine> Engine;
  bool EngineOwned = false;
  std::unique_ptr<TnxSession> Session;
  std::unique_ptr<TnxDatabase> Database;
  std::unique_ptr<TnxTable> CacheTable;
  std::unique_ptr<TnxTable> DictTable;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // Sets the double-click flag that the release after it reads, then fires OnDblClick.
  void DblClick();
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // A new loader, suspended, with the browser's callbacks; the old one ends first.
  TThumbsLoader* NewLoader();
  // Frees loaders that ended on their own.
  void ReapEndingLoaders();
  void ForEachThumb(const std::function<void(TThumbEx*)>& Action);
  void SetElementFlag(uint8_t Bit, bool Value);
  void SetThumbColor(int Which, TColor Value);
  void MakeButtonPictures();
  // Paints the back buffer (or one rectangle of it) to the screen.
  void Blit(const QRect& Area);
  void BrowseFolderRecursivelyStep(const QString& Folder);
  // The shown list anew: the thumbs that pass are shown, the others hidden and deselected.
  void RebuildShown(const std::function<bool(TThumbEx*)>& Passes);
  // Sets a damaged cache file aside and starts a new empty cache.
  void RebuildDamagedCache();

  TTB_Browser_Orientation FBrowsingOrientation = tbo_vert;
  bool FMultiSelect = false;
  uint32_t FThumbSize = 100;
  uint32_t FBufferThumbSize = 100;
  TResampleFilter FResampleMethod = rfLanczos3;
  // Back, back selected, caption font, caption font selected, frame, frame selected.
  TColor FColors[6] = {clWhite, clWhite, clBlack, clBlack, RGB(0, 128, 255), RGB(255, 127, 0)};
  uint32_t FThumbsFrameSize = 10;
  uint32_t FThumbsSpacing = 6;
  uint8_t FElementFlags = 0;
  TTB_Thumb_CaptionsSettings FCaptionSettings{cap_ShowFileName, cap_ShowDateTime};
  QString FFilter = QStringLiteral("*.*");
  TTB_Browser_SortType FSortType = stNameA;
  TCursor FScreenCursor = crDefault;
  // Set while the scroll bar's change handler is detached (a redraw is under way).
  bool FChangeDetached = false;
  bool FScrollDetached = false;
  // Loader callbacks under way: the loader cannot be waited for from inside them.
  int32_t FInLoaderCall = 0;
  // Canonical paths met by BrowseFolderRecursively, so links into cycles are not followed.
  QSet<QString> FVisitedFolders;
  QString FDBLocation;
  QString FDBTableName = QStringLiteral("TBthumbs");
  bool FDBActive = false;
};

#pragma once
// The main window: menus, tool bars, the tabs of the open projects, the canvas with rulers and
// scroll bars, the side panel with colours and painting modes, the container the floating
// palettes anchor in, and the five timers. Its sources are spread by area:
//   FormMain_Build.cpp     the controls, menus and tool bars, by name
//   FormMain_Startup.cpp   creation, the post-create step, the hand-over, closing and shutdown
//   FormMain_Layout.cpp    the stored window layout, cursors, background colour
//   FormMain_Palettes.cpp  the floating palettes and their anchoring
//   FormMain_View.cpp      window states, popup menus, rulers, side panel, tool bars
//   FormMain_Dialogs.cpp   the dialog convention
//   FormMain_Commands.cpp  which commands have handlers, and the frame's small handlers
//   FormMain_Open.cpp      opening pictures and projects
//   FormMain_Projects.cpp  project tabs, parking, switching and closing
//   FormMain_Save.cpp      saving pictures and projects
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QIcon>
#include <QtWidgets/QMainWindow>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "kg_version.h"
#include "mainwindow/CanvasImage.h"
#include "mainwindow/CanvasToolEvents.h"
#include "mainwindow/CanvasTools.h"
#include "mainwindow/CloseQuery.h"
#include "platform/imaging/RulerBox.h"
#include "platform/vcl/Types.h"
#include "platform/win/Messages.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QProgressDialog;
class QScrollBar;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QUrl;
class QToolBar;
class QToolButton;
class TBitmap;
class TCanvas;
class TCheckedComboBox;
class TDropFileTarget;
class TKG_ImageList_Panel;
class TFileCopy;
class TImageEnIO;
class TFormLayers;
class TFormBatch_Watermark;
class TbatchProcessor;
class TFormPrintPicture;
class TFormWebGallery;
class TForm_Save;
class TFormAddText;
class TFormClone;
class TFormGroupLayers;
class TFormLayerAlphaChannel;
class TFormNewLayer;
class TKavro_EditingTool;
class TPaletteGrid;
class TFormTools;
class THandOverServer;
class TLSlider;
class TPaletteFrame;
class TSkinData;
class TSkinStore;
struct TSessionEndRequest;
class TStringList;
class TThread;

// What the picture browser tells about one picture it hands to the open road: the rotation mark
// of its thumbnail (0 and 2 the two quarter turns, 1 none).
struct TOpenFileRecord {
  int32_t RotationMark = 1;
};
using TOpenFileRecords = std::vector<TOpenFileRecord>;

// Which dialog a picture save shows: the desktop's file dialog, the program's own save window, or
// none (the quick save writes under the proposed name).
enum class TSavePictureMode : int32_t { FileDialog = 0, ProgramDialog = 1, NoDialog = 2 };

// File names of the command line, opened at the first show (Part of the start-up), and names
// handed over by later starts; created by the post-create step.
extern std::unique_ptr<TStringList> G_CommandLineFiles;
extern std::unique_ptr<TStringList> G_HandOverFiles;
extern bool G_MainFormReady;
extern bool G_OpeningFiles;
extern bool G_ShuttingDown;
// What the work-area tool found under the pointer at the last key or mouse step.
extern int32_t G_WorkAreaHit;

inline constexpr QLatin1String MainCaption("Kavro Glimmerpane v. " KG_VERSION " ");
inline constexpr QLatin1String LayoutSection("Options_Layout");

// A palette class: its settings section and how to make one (none: the class has not landed).
struct TPaletteClass {
  QString ClassName;
  std::function<TPaletteFrame*()> Create;
};

class TFormMain_Kavro : public TMessageWindow<QMainWindow> {
  Q_OBJECT
 public:
  // The creation handler (FormCreate): builds the controls, switches the tablet on, hides the
  // tabs of the edit-mode page control and starts listening for later starts.
  explicit TFormMain_Kavro(QWidget* Parent = nullptr);
  ~TFormMain_Kavro() override;

  // ---- the start and the end (Startup.cpp): the set-up, the shutdown, what an unasked end keeps
  void InitializeMainForm(const QStringList& Arguments);
  void ShutdownMainForm();
  // An end that did not pass the close question (a signal, a session that let us ask nothing)
  // writes each unsaved project, parked ones too, as a project file into the recovery folder;
  // true when every one was kept. Nothing without unsaved work or after the close question
  // allowed the end. No window is touched: it also runs after the display is gone.
  bool KeepUnsavedProjects();
  // The saved state of open project Index, for the close question.
  std::function<TProjectSaveState(int Index)> ProjectSaveState;
  TSkinData* SkinData1 = nullptr;
  TFileCopy* FileCopy1 = nullptr;

  // ---- what the document model, the palettes and the brushes report; the start (Startup.cpp) wires these
  void ProjectAdded(QObject* Sender, int32_t Index);
  void ProjectRemoved(QObject* Sender, int32_t Index);
  void ImageLayerPanelUpdated(QObject* Sender);
  void TextLayerPanelUpdated(QObject* Sender);
  void CanvasResized(QObject* Sender);
  void ProjectViewChanged(bool Drawn);
  void ResolutionChanged(QObject* Sender);
  void LayerModeChanged(QObject* Sender);
  void LayerTransformStarted(int32_t Kind);
  void LayerTransformApplied(int32_t Kind);
  void ImageLayerAdded(QObject* Sender, int32_t Index);
  void ImageLayersDeleted(QObject* Sender);
  void ImageLayerStateChanged(QObject* Sender, int32_t Index);
  void ImageLayersChanged(QObject* Sender, TLayerChange Kind, int32_t First, int32_t Last);
  void ImageLayersRedrawn(QObject* Sender);
  void CurrentImageLayerSet(QObject* Sender, bool Changed);
  void TextLayerAdded(QObject* Sender, int32_t Index);
  void TextLayersDeleted(QObject* Sender);
  void TextLayersChanged(QObject* Sender, TLayerChange Kind, int32_t First, int32_t Last);
  void TextLayersRedrawn(QObject* Sender);
  void CurrentTextLayerSet(QObject* Sender, bool Changed);
  void LayerGroupChanged(QObject* Sender);
  void UndoRecordSaving(QObject* Sender);
  void UndoRecordSaved(QObject* Sender);
  void SelectionUndoSaving(QObject* Sender);
  void SelectionUndoSaved(QObject* Sender);
  void MaskChanged(QObject* Sender);
  // The textures library's notice: a texture was selected (or the choice cleared) shows its tile.
  void TextureChanged(bool CategoriesListed, bool FilesListed, bool SettingsChanged, bool TextureSelected);
  void ShowTextureTile();
  // The brush's notices: its picture list was read again, its mask was rebuilt.
  void BrushListLoaded(QObject* Sender);
  void BrushShapeChanged(QObject* Sender);
  // The objects container's notices: the commands that need a current object follow them.
  void CurrentObjectChanged(QObject* Sender);
  void CurrentObjectCleared(QObject* Sender);
  void PaletteDrawCaption(QObject* Palette, QPainter& Canvas, const QRect& Rect, const QString& Text);
  void PaletteHidden(QObject* Palette, const QString& Section);
  void PaletteShown(QObject* Palette, const QString& Section);
  void PaletteMoving(QObject* Palette, int32_t& Left, int32_t& Top);
  void PaletteMoved(QObject* Palette);
  void PaletteResized(QObject* Palette);
  void ShowCleanView(bool Clean);
  void RefreshAfterToolsPalette();
  void ReselectCurrentTool();
  QMenu* PopupMenu_ImageLayer = nullptr;
  QMenu* PopupMenu_TextLayer = nullptr;
  TFormLayers* FormLayers = nullptr;

  // ---- the commands by name: the units' helpers, the start and the tests look them up
  QAction* Command(const QString& Name) const;
  QMenu* MenuOf(const QString& Name) const;
  // Gives a command its handler; commands without one stay disabled.
  void SetCommandHandler(const QString& Name, std::function<void()> Handler);
  bool HasCommandHandler(const QString& Name) const;
  // Every command name, in menu order.
  QStringList CommandNames() const;

  // ---- read and called by the free helpers and event filters of the window's own units (FormMain_*.cpp)
  bool ProjectIsOpen() const { return OpenProjectCount() > 0; }
  // Scroll-bar event codes, as the scroll handlers get them.
  enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };
  // Picture area of the canvas with the bands beside and above it, and without them.
  QSize ViewAreaFullSize() const;
  // Tells the user that the picture just opened is damaged (Words empty: nothing).
  void ReportDamage(const QString& Words);
  // A new current project whose background is a copy of Bitmap.
  void CreateProjectFromBitmap(const TBitmap& Bitmap, const QString& FileName, int32_t ResolutionX, int32_t ResolutionY,
                               bool IsFrame, int32_t FrameIndex, bool SyncInitialSave);
  // The same taking Bitmap's pixels over (it is left empty): a large picture is not copied.
  void CreateProjectFromBitmap(TBitmap&& Bitmap, const QString& FileName, int32_t ResolutionX, int32_t ResolutionY,
                               bool IsFrame, int32_t FrameIndex, bool SyncInitialSave);
  // Every panel follows the current project; NewContent fits a large picture into the view.
  void ActivateProject(bool NewContent);
  // Parks the current project in its project folder, its layer stack kept in memory while there
  // is room. False when it could not be parked (its snapshot failed): it then stays current and
  // nothing may replace it.
  bool ParkCurrentProject();
  // Where the pointer last moved over the canvas (its client coordinates), while it is there.
  bool PointerOverCanvas = false;
  // The centre of the brush circle drawn last, client pixels.
  TPoint BrushCursorPos{-1000, -1000};
  // A tool's button, as a click on it does.
  void ToolButtonClick(ToolId Id);
  // The target of the colour menu's last opening: Shape_Color, PaletteGrid1 or PaletteGrid2.
  QWidget* G_ColorMenuTarget = nullptr;
  // The view's repaint entry (RefreshViewNow; a test may put a recorder in its place).
  std::function<void(bool ActivateAfter, bool SkipRecompose)> RefreshView;
  QToolBar* ToolBar_MenuEdit = nullptr;
  QToolBar* ToolBar_MenuBatch = nullptr;
  QToolBar* toolbar1 = nullptr;
  TCanvasImage* Image1 = nullptr;
  TRulerBox* RulerBox_X = nullptr;
  TRulerBox* RulerBox_Y = nullptr;
  QFrame* Shape_Color = nullptr;
  QLabel* Label_Red = nullptr;
  QLabel* Label_Green = nullptr;
  QLabel* Label_Blue = nullptr;
  TFormTools* FormTools = nullptr;
  bool PalettesSuspended = false;
  // Thickness in screen pixels of a ruler and of a scroll bar; set by the layout at start.
  int32_t RulerBand = 20;

  // ---- questions and pure helpers the tests check
  // The number of open projects; the window's two states follow it.
  virtual int OpenProjectCount() const;
  int32_t ViewAreaWidth() const;
  int32_t ViewAreaHeight() const;
  QString SuggestSaveName() const;
  QString DefaultSaveFolder() const;
  void SetDefaultSaveParams(TImageEnIO& Writer) const;
  static void SortColorsByLightness(std::vector<TColor>& Colors);
  // The extension a picture is mailed with: its own for the common formats, else ".png".
  static QString MailExtensionOf(const QString& FileName);
  // The cursor installed under a number of the cursor table (the default arrow when none).
  QCursor CustomCursor(int Number) const;
  static const TPaletteClass& PaletteClassTexture();
  static const TPaletteClass& PaletteClassGradients();
  // Color with its HSL lightness raised to at least 0.6: the eye colour as painted.
  static TColor LightenEyeColor(TColor Color);

  // ---- hooks the tests fill or call: a recorder in place of the desktop, the dialog convention's steps
  // Whether a canvas drag is in progress; the current tool id.
  std::function<bool()> CanvasDragging;
  std::function<ToolId()> CurrentToolId;
  // The composed picture without overlays while Clean, else the refreshed view.
  std::function<void(bool Clean)> OnShowCleanView;
  // Selects the current tool again (its options reload).
  std::function<void()> OnReselectTool;
  std::function<void(QWidget* Dialog, const QString& ClassName)> OnToolDialogOpened;
  std::function<void(QWidget* Dialog, const QString& ClassName)> OnToolDialogClosed;
  std::function<void(QWidget* Dialog, const QString& ClassName)> OnDialogApplied;
  // Commits a move, rotation or transformation of the current layer that waits for Apply.
  std::function<void()> CommitPendingLayerTool;
  // Set while a batch run uses the project folders: projects cannot be closed meanwhile.
  std::function<bool()> BatchRunning;
  std::function<bool(const QUrl&)> OpenUrl;
  // The screen area the window and its anchored palettes keep to: the window's screen's available
  // area unless set (tests give a smaller screen).
  std::function<QRect()> PaletteScreenArea;

  // ---- controls, timers, palettes and dialogs the tests and benchmarks find, click and read
  TThread* RetouchThread = nullptr;
  // The program's save dialog while it is open (it frees itself when closed).
  TForm_Save* Form_Save = nullptr;
  QPointer<QWidget> FormSelectionTransform;
  class TPellikWinTab* PellikWinTab1 = nullptr;
  QPointer<TFormClone> FormClone;
  class THSVColorBox* HSVBox1 = nullptr;
  QToolButton* SpeedButton_PickColorFromDesktop = nullptr;
  TFormNewLayer* FormNewLayer = nullptr;
  QPointer<TFormGroupLayers> FormGroupLayers;
  QPointer<TFormLayerAlphaChannel> FormLayerAlphaChannel;
  class TFormFilters* FormFilters = nullptr;
  class TFormResizeRescale* FormResizeRescale = nullptr;
  class TFormTransformations* FormTransformations = nullptr;
  class TFormFilters_LightStudio* FormFilters_LightStudio = nullptr;
  class TFormTasks* FormTasks = nullptr;
  class TFormCorrections* FormCorrections = nullptr;
  QPointer<TFormBatch_Watermark> FormBatch_Watermark;
  QPointer<class TFormBrowsePictures> FormBrowsePictures;
  QPointer<TFormPrintPicture> FormPrintPicture;
  QPointer<TFormWebGallery> FormWebGallery;
  QPointer<class TFormObjectsFactory> FormObjectsFactory;
  QPointer<class TFormObjectsRepository> FormObjectsRepository;
  QPointer<class TFormObjectRedefine> FormObjectRedefine;
  QPointer<class TThumbsbrowser_InfoForm> FileInfoForm;
  QPointer<class TFormHelp> FormHelp;
  QTimer* Timer_Display = nullptr;
  QTimer* Timer_Selections = nullptr;
  QTimer* Timer_CheckParametersQue = nullptr;
  QTimer* Timer_Layer_Operations = nullptr;
  QTimer* Timer_VersionChecker = nullptr;
  QToolBar* ToolBar_MenuFile = nullptr;
  TCheckedComboBox* BatchScriptCombo = nullptr;
  QTabWidget* TabPageControl = nullptr;
  QWidget* Panel_PictureBar = nullptr;
  QComboBox* ComboBox_SelMode = nullptr;
  QLabel* Label_layer = nullptr;
  QProgressBar* Gauge_Undobuffer = nullptr;
  QComboBox* ComboBox_Zoom = nullptr;
  TLSlider* Slider_zoom = nullptr;
  QWidget* Panel_ApplyResize = nullptr;
  QToolButton* button_applyresize = nullptr;
  QWidget* Panel_PicBackground = nullptr;
  QWidget* Panel_Horz_ScrollAndRuler = nullptr;
  QWidget* Panel_Vert_ScrollAndRuler = nullptr;
  QScrollBar* ScrollBar1 = nullptr;
  QScrollBar* ScrollBar2 = nullptr;
  QWidget* Panel_Side = nullptr;
  QTabWidget* PageControl_EditMode = nullptr;
  QToolButton* Button_EditMode_Color = nullptr;
  QToolButton* Button_EditMode_Texture = nullptr;
  QToolButton* Button_EditMode_Retouch = nullptr;
  QFrame* Shape_PixelColor = nullptr;
  TLSlider* Slider_ColorIntensity = nullptr;
  TLSlider* Slider_RetouchIntensity = nullptr;
  QComboBox* ComboBox_Retouch = nullptr;
  QComboBox* ComboBox_ColorBlendMode = nullptr;
  QLabel* Image_Texture = nullptr;
  QTabWidget* PageControl2 = nullptr;
  TPaletteGrid* PaletteGrid1 = nullptr;
  TPaletteGrid* PaletteGrid2 = nullptr;
  TPaletteGrid* PaletteGrid_eyecolor = nullptr;
  QWidget* Panel_Container = nullptr;
  QLabel* Label_X = nullptr;
  QLabel* Label_Y = nullptr;
  // The three popups built from the menus.
  QMenu* PopupMenu_Object = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QMenu* PopupMenu3 = nullptr;
  QMenu* PopupMenu_RightClick = nullptr;
  TPaletteFrame* FormTexture = nullptr;
  TPaletteFrame* FormGradients = nullptr;
  TPaletteFrame* FormProjectInfo = nullptr;

  // ---- window state the tests read or set up
  // Suspended: palette lists and the view are not refreshed on every change (batch runs).
  bool RepaintSuspended = false;
  // Animation step of the selection outline, 0..100.
  int32_t SelectionPhase = 0;
  // Unit of the rulers and the pointer read-out: 0 pixels, 1 inches, 2 centimetres, 3 millimetres.
  uint8_t RulerUnit = 0;
  // Raised while a drag runs: the 10 ms steps stay regular.
  bool DragPriorityRaised = false;
  // The tool's drag while the button is down (and between the presses of a shape of several).
  std::unique_ptr<TToolDrag> CanvasDrag;
  // A press on the canvas is held: from the press a tool took to its release.
  bool PressHeld = false;
  std::shared_ptr<TbatchProcessor> BatchWorker;
  std::shared_ptr<class TPSFilterHost> PSFilterHost1;
  // Where the plug-in library search looks (the local discs when empty).
  QStringList PluginDllSearchRoots;
  // The pause between minimising the window and the screenshot (tests shorten it).
  static int ScreenshotDelayMs;
  std::unique_ptr<THandOverServer> HandOver;
  bool ShowToolbarFile = true;
  bool ShowToolbarCorrection = true;
  bool ShowToolbarBatch = false;
  bool FloatingWindowsAnchored = true;
  bool ShowProjectsPreviews = true;
  bool HasRulers = false;
  bool SidePanelLeft = true;
  // The work colour: the editor library's paint colour.
  TColor& WorkColor = G_PaintColor;
  // Remembered visibility of Tools, Layers, Histogram, Gradients and Textures: the editor
  // library's flags, which the layout keys store.
  bool& PaletteVisibleTools = G_FloatingWindows_Visible_Tools;
  bool& PaletteVisibleLayers = G_FloatingWindows_Visible_Layers;
  bool& PaletteVisibleTextures = G_FloatingWindows_Visible_Textures;
  int32_t ScrollBand = 16;

 private:
  // ---- the desktop session's request to save before it ends: the close question where the
  // session lets us ask; true when the session may end (false cancels it)
  friend void Startup_AnswerSessionEnd(TFormMain_Kavro& Form, const TSessionEndRequest& Request);
  bool SessionCloseQuery(bool AllowsInteraction);

  // ---- the window's commands and steps, called by its own units and connected by pointer
  // The open road: opens each existing name of Files in order (FormMain_Open.cpp); the list is
  // cleared afterwards when ClearAfter. Records are used only when they match Files one to one.
  virtual void OpenFiles(TStringList* Files, const TOpenFileRecords* Records, bool ClearAfter);
  void ZoomAt(int32_t ImageX, int32_t ImageY, float Zoom);
  void Slider_zoomChange(int32_t Position);
  // Mouse: the pointer in Image1's client pixels, the held buttons and keys when the slider moved.
  void Slider_zoomChange(int32_t Position, QPoint Mouse, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift);
  void RenderView(bool NoOverlays, TBitmap* Source, bool NoSelectionAnimation);
  void Timer_SelectionsTimer();
  void MoveSelectionDragStep(const TToolDrag& Drag);
  // Walk the current project's undo ring one step (a group of all-layers records counts as one),
  // swapping each slot with the present state of its layer so that it serves the opposite command.
  void Undo2Click();
  void AddRecentColor(TColor Color);
  void FormClose();
  void LayoutView(float Zoom);
  void SetZoom(float Zoom);
  void ZoomKeepingCentre(float Zoom);
  void ZoomToFit(bool Always);
  void ZoomToFitAndCentre(bool Always);
  void UpdateZoomLimits();
  void ZoomIn1Click();
  void ZoomOut1Click();
  void ActualPixels111Click();
  void ComboBox_ZoomClick();
  void ScrollBar1Scroll(TScrollCode ScrollCode, int32_t& ScrollPos);
  // The model's composition made afresh, then the tab's picture and the caption follow it.
  void Recompose();
  void SetRulerUnit(QAction* MenuItem);
  void SwitchToProject(int32_t Index);
  bool CloseCurrentProject();
  void MenuItem_File_CloseClick();
  void MenuItem_File_QuickSaveClick();
  void MenuItem_File_SaveKavroClick();
  void SavePicture();
  void SavePictureToFile(TSavePictureMode Mode);
  void QuickSave();
  // Writes the project file and its descriptor; false when nothing was written (the answer No,
  // or the descriptor could not be created), with the saved state as it was.
  bool WriteProjectFile(const QString& FileName, bool AskOverwrite);
  void PopupMenu_RightClickPopup();
  void SelectTool(ToolId Id);
  void SelectAll1Click();
  void ComboBox_RetouchClick();
  void SetColorBlendMode(int32_t Index);
  void PopupMenu3Popup();
  void Copy1Click();
  void Paste1Click();
  void ReplacecolorinPalette1Click();
  void createpalettefromcurrentpicture1Click();
  void Redo2Click();
  // The batch step "Apply Last Plugin", after a file's chain: "Launch Last Used Plugin" on the
  // project's current layer, when a plug-in has run.
  void RunBatchLastPlugin();
  void PSFilterHost1Progress(class TPSFilterHost* Sender, int32_t Done, int32_t Total);
  // Returns Form when it exists; otherwise creates one with Create, wires the events its class
  // takes, and keeps it for the rest of the run.
  QWidget* GetEditDialog(QWidget* Form, const std::function<QWidget*()>& Create);
  template <class T>
  T* GetEditDialog(T*& Form) {
    Form = static_cast<T*>(GetEditDialog(Form, [] { return new T(nullptr); }));
    return Form;
  }
  void ArrangeAnchoredPalettes(TPaletteFrame* Moved);
  void ToolsWindow1Click();
  void ShowObjectInfo();
  void ShowTexturePalette(int32_t Left, int32_t Top);
  // Mode: 0 colour, 1 texture, 2 and above a retouch type (its combo index + 2).
  void SetEditMode(int32_t Mode);
  void SetPaintColor(TColor Color, bool SetPaint, bool SetOverlay);
  // A colour from the colour menu goes to the palette cell it was opened on, else to the work colour.
  void StoreMenuColor(TColor Color);

  // ---- start-up, hand-over and shutdown
  void QueueCommandLine(const QStringList& Arguments);
  void InitFrameBasics();
  void InitFrameLayout();
  intptr_t WMCopyData(intptr_t WParam, const TCopyDataStruct* Data);
  void Timer_CheckParametersQueTimer();
  void Timer_VersionCheckerTimer();
  void FormCloseQuery(bool& CanClose);
  // At start: the projects kept at the last end, named in one question that offers to open them.
  void OfferRecoveredProjects();
  void FormShow();
  void FormResize();
  // Lays the view out again once the picture area's new size has settled (one refresh for a
  // burst of resizes).
  void QueueViewRefresh();
  void FormActivate();
  void FormDestroy();
  void WMMove();
  bool AppMessageHook(uint32_t Msg);
  void AppActivate();
  void AppDeactivate();
  void HandleEscapeKey(int Key);
  void UpdateKeyCursor(int Key, Qt::KeyboardModifiers Shift);
  // Every key of the window: Escape, the key cursor, then Space (held: the bare picture).
  void FormKeyDown(QKeyEvent* Event);
  void FormKeyUp(QKeyEvent* Event);
  void HandleSpaceKey(int Key, bool Pressed);
  // Worker threads the shutdown ends: the batch run and the brush stroke (null when none).
  TThread* BatchProcessorThread = nullptr;
  // Set while text is typed into a text layer: key presses then do not reach the menu shortcuts.
  bool TypingText = false;

  // ---- links to the parts of the program that report into the window (set when they exist)
  // Stops a running folder scan (Escape).
  std::function<void()> OnStopFileScan;
  // Selects a canvas tool by id (its options and cursor follow).
  std::function<void(ToolId Id)> OnSelectTool;
  // The program options dialog on a page (0 program, 1 current project).
  std::function<void(int32_t Page)> OnShowProgramOptions;
  // Shows a page of the project-information palette (0 histogram, 1 object).
  std::function<void(int Page)> OnShowProjectInfoPage;
  // The current project's undo depth; its caption part (file name, size, resolution).
  std::function<int()> UndoDepth;
  std::function<QString()> ProjectCaption;
  // The per-class steps of the dialog convention (memo of the objects factory, ruler event of
  // the resize dialog, recent colour of the light studio, re-centring after a resize, ...),
  // given the dialog and its class name; set by the parts that own those dialogs.
  std::function<void(QWidget* Dialog, const QString& ClassName)> OnDialogCreated;
  std::function<void(QWidget* Dialog)> OnNewProjectCreated;

  // ---- what the document model reports (connected by WireEditorCallbacks)
  // The objects container's notices: the commands that need a current object follow them.
  void UpdateObjectCommands(bool HasObject);
  // The layer lists of the Layers palette and the layer tool bar, from the current layer stack.
  void RefreshImageLayerList();
  void RefreshTextLayerGrid();
  void RefreshLayerToolbar();
  // Selection commands that need a selection follow whether there is one.
  void UpdateSelectionCommands();
  // The one road from the model to the window: every step that may have changed the picture, its
  // layers or what the commands read asks for it, and once the step is over the Layers palette,
  // the project information, the caption, the undo buttons and the command states are refreshed
  // from the model, once for the whole step.
  void QueueWindowRefresh();
  void RefreshWindowFromModel();
  // The enabling rules of the menus (what their openings update), run from the refresh above so
  // that a button bound to an item is never more or less enabled than it.
  void UpdateCommandStates();
  void UpdateFileMenu();
  void UpdateEditMenu();
  void UpdateLayerMenu();
  void UpdateProcessMenu();
  void UpdateSelectionMenu();

  // ---- view: zoom and scroll (FormMain_Zoom.cpp), rendering and overlays (FormMain_Render.cpp)
  // Wires the zoom controls, scroll bars, view commands and the repaint entry (from BuildControls).
  void BuildView();
  bool NeedsHorzScrollBar(float Zoom) const;
  bool NeedsVertScrollBar(float Zoom, bool HorzBar) const;
  void UpdateZoomControls();
  void ScrollToAndRefresh(int32_t X, int32_t Y);
  void MoveTo1Click();
  void FittoScreen1Click();
  void ScrollBar2Scroll(TScrollCode ScrollCode, int32_t& ScrollPos);
  void RefreshViewNow(bool ActivateAfter, bool SkipRecompose);
  // Sets the clone window's picture view to a zoom in per cent (while that window exists).
  std::function<void(int32_t Percent)> OnCloneViewZoom;
  // Rendering: menus, buttons and timers of the view (from BuildView).
  void BuildRender();
  void CompositionFinished();
  void PresentView();
  void TraceSelectionOutline();
  void DrawWorkAreaOverlay(TCanvas& Canvas);
  void DrawGuideCross(int32_t X, int32_t Y, bool RepaintFirst);
  void DrawLayerFrames(TCanvas& Canvas, bool RepaintFirst);
  void UpdateRulers();
  void TakeKeyboardInput();
  void UpdateViewButtons();
  void ToolButton_ShowLayerClick(bool Text);
  void PopupMenu_RulersPopup();
  void PopupMenu_Env_LayoutAlignPopup();
  // Pen of the work-area overlay and the guide cross.
  TColor OverlayColor = 0;
  TKG_ImageList_Panel* ImageListPanel_Units = nullptr;
  // The histogram of the project-information palette, the quick-fix wizard's picture and the
  // Layers palette's preview of the current layer follow a new composition.
  std::function<void()> OnCompositionFinished;
  // Picture points of the rotate (36: the rotation handle) or transform (37: the four corners)
  // tool's handles.
  std::function<std::vector<TPoint>(ToolId Tool)> LayerToolHandles;

  // ---- opening pictures and projects (FormMain_Open.cpp)
  void OpenFileList(TStringList* Files, bool ClearAfter);
  void OpenPictureFile(const QString& Name, const TOpenFileRecord* Record, bool Several);
  void OpenLayeredPsd(const QString& Name);
  void OpenProjectFile(const QString& Name, bool Several);
  void MenuItem_File_OpenFileClick();
  void MenuItem_File_OpenKavroClick();
  // Wires the open, close and tab commands (from ConnectCommands).
  void ConnectProjectCommands();

  // ---- project tabs, parking, switching and closing (FormMain_Projects.cpp)
  // What the window finishes before the model parks the current project: a pending layer tool,
  // the selection's outline.
  void PrepareForPark();
  void ClearCanvas();
  // The view and every panel follow the project the model brought back.
  void ShowBroughtBackProject();
  // The project just added for a file that could not be read goes, with its tab; the project
  // at ReturnTo becomes current again.
  void DiscardNewProject(int32_t ReturnTo);
  void MenuItem_File_CloseAllClick();
  void TabPageControlChange();
  void AddTab(int32_t Index);
  void FitTabStrip();
  void SetTabCaption(const QString& FileName);
  // The project thumbnails shown on the tabs, one per project.
  std::vector<QIcon> ImageList_Projects_Tabs;

  // ---- saving pictures and projects (FormMain_Save.cpp)
  void MenuItem_File_SaveFileClick();
  void SaveProjectAs();
  // Writes Picture (the composition) and marks the project saved as a picture. False when the
  // overwrite question was answered No; a writer's error is raised with the project unchanged.
  bool WritePictureFile(QWidget* Dialog, TImageEnIO& Writer, TBitmap& Picture, bool Transparent,
                        const QString& FileName, bool AskOverwrite);
  QString DefaultSaveExtension() const;
  void CopySourceParams(TImageEnIO& Writer) const;
  // Wires the save commands (from BuildControls).
  void ConnectSaveCommands();

  // ---- canvas input, drag engine and tool selection (FormMain_Mouse.cpp, FormMain_DragEngine.cpp,
  // FormMain_ToolSelect.cpp); each tool family's steps in FormMain_Tools_<family>.cpp
  void ConnectCanvasCommands();
  void Image1MouseDown(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void Image1MouseMove(QObject* Sender, TShiftState Shift, int32_t X, int32_t Y);
  void Image1MouseUp(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  // Gives the canvas its mouse-move event again (a brush stroke detaches it).
  void AttachCanvasMouseMove();
  // Wheel and keys over the canvas: scrolling, and zoom with Ctrl. True when the event was used.
  bool CanvasWheel(int32_t Delta, bool Horizontal, Qt::KeyboardModifiers Keys, QPoint Client);
  bool CanvasKey(int Key, Qt::KeyboardModifiers Keys);
  void UpdateCanvasCursor(TShiftState Shift, int32_t a, int32_t b);
  void DrawBrushCircle(int32_t X, int32_t Y);
  void ShowPointerReadout(int32_t a, int32_t b);
  // The read-out and the magnifier again at the pointer's last place on the canvas, after the
  // picture under it changed.
  void RefreshPointerReadout();
  QPoint PointerOnCanvas;
  // Space is held: a left press on the canvas pans (the hand).
  bool SpaceHeld = false;
  // The pan gesture runs; the pointer at its latest step, client pixels.
  bool Panning = false;
  TPoint PanPoint;
  // The picture point of the latest press on the canvas (grid-snapped for most tools): the canvas
  // menu's zoom commands centre on it and the pick from the current layer reads it.
  TPoint PressPoint;
  void ApplyToolId(ToolId Id);
  void SaveDrawingOptions(ToolId Id);
  void LoadDrawingOptions(ToolId Id);
  void RefreshToolsPalette();
  void ShowCurrentToolButton();
  void UpdateLayerToolButtons();
  void UpdatePaintBrushCursor();
  void menuPopupRight_LayerTool_ResizeClick();
  void menuPopupRight_LayerTool_RotateClick();
  void menuPopupRight_LayerTool_TransformClick();
  void CropBackground1Click();
  void CroptoWorkArea1Click();
  // The selection the canvas tools make of what was drawn (FormMain_SelectionTools.cpp).
  void PrepareCellsForMode(int32_t Mode);
  void CombineSelection(int32_t Mode);
  void ClearMaskCells();
  void SetWorkAreaCells();
  void CellsToMask(int32_t Mode);
  // Drag steps that repaint only what changed, the shape picture, and the selection state
  // (FormMain_Tools_Outline.cpp, FormMain_Tools_Selection.cpp, FormMain_Render.cpp,
  // FormMain_SelectionState.cpp).
  void RestoreSelectionMode(const TToolDrag& Drag);
  void SelectionOn();
  void SelectionOff();
  void UpdateSelectionState();
  void UpdateSelectionUndoButtons();
  // A selection has been made in this project: its picture exists, in memory or in its file.
  bool SelectionMade() const;
  void Rectangular1Click(QAction* Item);
  // What the view and the canvas last showed: a drag step repaints only its changed rectangle
  // while the view still shows the step's source at the same place.
  struct TRenderedView {
    const TBitmap* Source = nullptr;
    bool NoOverlays = false;
    float Zoom = 0;
    int32_t ScrollX = 0, ScrollY = 0, OffsetX = 0, OffsetY = 0, Width = 0, Height = 0;
    friend bool operator==(const TRenderedView&, const TRenderedView&) = default;
  };
  TRenderedView FLastRender;
  QPoint FGuideCrossAt{-1, -1};
  bool ViewShowsDragSource(const TBitmap& Source) const;
  // The screen rectangle that shows the picture pixels of Image (right and bottom exclusive).
  QRect ImageRectOnScreen(const TRect& Image) const;
  void RepaintDragRect(const TRect& Image, TBitmap& Source);
  // Shows the changed screen area of the view on the canvas, with the guide cross when asked.
  void PresentDragRegion(const QRegion& Changed, bool GuideCross);
  QRegion DrawGuideCrossLines(int32_t X, int32_t Y);
  QRegion GuideCrossBands(int32_t X, int32_t Y) const;
  // The Selection menu's mask commands (FormMain_SelectionCommands.cpp).
  void ConnectSelectionCommands();
  void Inverti1Click();
  void Disattiva1Click();
  void FittoWorkArea1Click();
  void SavetoMemory1Click();
  void ReadfromMemory1Click();
  void SwapSelectionUndo(int32_t Slot);
  void ToolButton_UndoSelectionClick();
  void ToolButton_RedoSelectionClick();
  // The rest of the Selection menu (FormMain_SelectionMenu.cpp, FormMain_SelectionFromPicture.cpp).
  void ConnectSelectionMenu();
  void ConnectSelectFromPicture();
  void Maschera1Click();
  void SelectCurrentLayerMask1Click();
  void Importa1Click();
  void Salva1Click();
  void EditSelectioninaNewProject1Click();
  void Equalize2Click();
  void ApplyFeather();
  void FillGaps();
  void Ridefinisci1Click();
  void ShowSelectionTransform();
  void SelectFromPicture(int32_t Kind);
  // The Texture and Gradients palettes' fills and the quick-browse picker (FormMain_PaletteFill.cpp).
  enum TPaletteFill { FillGradient, FillTexture };
  void ConnectFillPalette(TPaletteFrame* Palette);
  void FillFromPalette(TPaletteFill Kind);

  // ---- painting: the stroke hand-over and commit (FormMain_Tools_Stroke.cpp), the side panel's
  // colours and modes (FormMain_SidePanel.cpp), the tablet and the clone window
  void ConnectPaintCommands();
  // The clone window, fetched or made through the dialog convention.
  TFormClone* CloneWindow();
  void Button_EditMode_ColorClick();
  void Button_EditMode_TextureClick();
  void Button_EditMode_RetouchClick();
  void SyncEditModeFromPage();
  void PageControl_EditModeChange();
  void HSVBox1MouseUp(Qt::MouseButton Button, QPoint Global);
  // ---- side panel handlers by name (FormMain_SidePanel.cpp)
  void PageControl_EditModeMouseUp(const QPoint& Pos);
  void Slider_ColorIntensityChanging(QObject* Sender);
  void Slider_TextureIntensityChanging(QObject* Sender);
  void Slider_RetouchIntensityChanging(QObject* Sender);
  void Slider_RetouchIntensityChange();
  void HSVBox1MouseMove(Qt::MouseButtons Buttons);
  void PaletteGrid1MouseUp(Qt::MouseButton Button, QPoint Global);
  void PaletteGrid2MouseUp(Qt::MouseButton Button, QPoint Global);
  void PaletteGrid_eyecolorMouseUp();
  void Change1Click();
  void ChangenumberofColors1Click();
  void LoadPalette1Click();
  void SavePalette1Click();
  void MakeGradientfrompalettecolors1Click();
  void PickColor1Click();
  void PickColorfromCurrentLayer1Click();
  void SpeedButton_PickColorFromDesktopClick();
  void DesktopColorPicked();
  void ShowGradientsPalette();
  void ShowPalettePage();
  // The screen-shot window that reported the desktop colour.
  QPointer<QObject> FScreenShotWindow;

  // ---- undo and redo (FormMain_Undo.cpp)
  void toolbutton_undoClick();
  void toolbutton_redoClick();
  // The gauge shows the undo position; Undo and Redo are enabled while there is a step to walk.
  void UpdateUndoButtons();
  // Wires the undo and redo commands (from ConnectCommands).
  void ConnectUndoCommands();

  // ---- layer commands, the current-layer label, the layer dialogs and the layer tools' events
  // (FormMain_Layers.cpp)
  void ConnectLayerCommands();
  void TextLayer1Click();
  void UpdateLayerLabel();
  void Label_layerClick();
  void BlankLayer1Click();
  void FromBackground1Click();
  void FromCurrentLayer1Click();
  void FromCurrentTextLayer1Click();
  void FromCurrentObject1Click();
  void Duplicate1Click();
  void UpOneLevel1Click();
  void DownOneLevel1Click();
  void BringtoFront1Click();
  void SendtoBack1Click();
  void UpOneLevel2Click();
  void DownOneLevel2Click();
  void BringtoFront2Click();
  void SendtoBack2Click();
  // How: centre, centre horizontally, centre vertically, left, right, top, bottom, then the four
  // corners top-left, top-right, bottom-left, bottom-right.
  void AlignLayer(int32_t How);
  void MergewithBackground1Click();
  // 0 images and texts, 1 only image layers, 2 up to the current image layer, 3 up to the current
  // text layer.
  void MergeLayers(int32_t Which);
  void DeleteAll1Click();
  void Delete1Click();
  void Delete2Click();
  void ShowAllLayers(bool Visible);
  void Duplicate2Click();
  void ConverttoImageLayer1Click();
  // Index > 0: a copy of that text layer; -1: a new text layer from the add-text dialog.
  void AddTextLayerFrom(int32_t Index);
  // The text tool's dialog at a picture point, and its live preview.
  void PreviewText();
  void AddTextFromDialog();
  void AddTextCancel();
  void CopytoObject1Click();
  void AddtoObjectsRepository1Click();
  // Kind 1 object file, 4 32-bit PNG, 5 32-bit BMP.
  void ExportCurrentLayer(int32_t Kind);
  // Kind 2 any picture, 4 32-bit PNG, 6 PSD (each of its layers); AsFrames fits each to the canvas.
  void ImportLayersFromFiles(int32_t Kind, bool AsFrames);
  void ImportedPictureToLayer(const TBitmap& Picture, const QString& Suffix, const QString& FileName, bool AsFrames);
  void RunGroupCommand(int32_t Command);
  // ---- Layer menu items by name (FormMain_Layers.cpp)
  void ImageLayer1Click();
  void Rename1Click();
  // The text tool's dialog at a picture point, and its live preview.
  void ShowAddTextDialog(int32_t X, int32_t Y);
  // Operation 0..5, or UnsetMarker for the last one used.
  void OpenAlphaChannelEditor(int32_t Operation);
  void AlignCenter1Click();
  void CenterHorizontally1Click();
  void CenterVertically1Click();
  void Alignleft1Click();
  void AlignRight1Click();
  void AlignTop1Click();
  void AlignBottom1Click();
  void AligntoTopLeft1Click();
  void AlignTopRight1Click();
  void AligntoBottomLeft1Click();
  void AligntoBottomRight1Click();
  void menu_Layer_Img_ImportPicClick();
  void menu_Layer_Img_Import32BitPNGClick();
  void menu_Layer_Img_Import32BitPNGFrameClick();
  void menu_Layer_Img_ImportPSDClick();
  void menu_Layer_Img_ImportPSDFrameClick();
  void menu_Layer_Export32BitPNGClick();
  void menu_Layer_Export32BitBMPClick();
  void menu_Layer_ExportOBFClick();
  void HideAll1Click();
  void ShowAll1Click();
  void MergeGroupWithBackground1Click();
  void FlattenGroup1Click();
  void Group_AligntotheLeft1Click();
  void Group_AligntotheRightClick();
  void Group_AligntothetopClick();
  void Group_AligntotheBottomClick();
  void Group_CenterHorizontally1Click();
  void Group_CenterVertically1Click();
  void Group_Center1Click();
  void Group_SpaceEquallyHorizontally1Click();
  void Group_SpaceEquallyVertically1Click();
  void Group_AlignEdgestoLeftmost1Click();
  void Group_AlignEdgestoRightmost1Click();
  void Group_AlignEdgestoTopmost1Click();
  void Group_AlignEdgestoBottommost1Click();
  void grouplayers1Click();
  void ToolStarted(TKavro_EditingTool* Tool);
  void ToolBoundsSet(TKavro_EditingTool* Tool);
  void ToolSettingsChanged(TKavro_EditingTool* Tool);
  void PaintBrushSettingsChanged();
  void ToolPointMoved(TKavro_EditingTool* Tool);
  void MoveLayerPointMoved(TKavro_EditingTool* Tool);
  void RotateLayerPointMoved(TKavro_EditingTool* Tool);
  void PresentToolFrame();
  void CommitMoveLayerTool();
  void CommitRotateLayerTool();
  void CommitTransformLayerTool();
  void CommitPendingLayerToolNow();
  void button_applyresizeClick();
  QPointer<TFormAddText> FormAddText;

  // ---- help, feedback, version and about (FormMain_Help.cpp)
  void Contents1Click();
  void About1Click();
  void Version1Click();
  void JointheNewsLetter1Click();
  void GotoKavroGlimmerpaneHomePage1Click();
  // Shows the feedback window; on Send fills Lines and the two choices. False on Cancel.
  bool CollectFeedback(QStringList& Lines, bool& JoinNewsLetter, bool& AttachErrors);
  // Writes "feedback.txt", opens the mail to the feedback address with the texts in its body and
  // then deletes "feedback.txt"; the error log stays. False when nothing was sent (no address, or
  // the desktop refused).
  bool SendFeedback(const QStringList& Lines, bool JoinNewsLetter, bool AttachErrors);
  // Opens a web or mail address with the desktop; an empty address opens nothing. OpenUrl, when
  // set, is used in place of the desktop (a test puts a recorder there).
  bool OpenAddress(const QUrl& Address);
  // Wires the help commands (from ConnectCommands).
  void ConnectHelpCommands();

  // ---- filters and one-click fixes (FormMain_Adjustments.cpp)
  void ConnectAdjustmentsCommands();
  // The Filters dialog on a filter id; the recent colours take the foreground colour first.
  void OpenFiltersDialog(int32_t Id);
  // Opening the Filters menu commits a pending layer tool.
  void MenuFiltriEffetti1Click();
  // The driver of the one-click fixes: one undo step, the layer's alpha set aside, the fix, the
  // result confined to the selection, the view repainted.
  void RunOneClickFix(int32_t Fix);
  // Fix on Target, a picture nothing else reads meanwhile: its work runs aside while the window
  // paints. Untouched is Target as it was (for the selection; null: copied when needed). False
  // when nothing was done.
  bool ApplyOneClickFix(TBitmap& Target, const TBitmap* Untouched, bool IsLayer, int32_t Fix, int32_t LayerIndex);
  // ---- rescale and canvas size (FormMain_Resize.cpp)
  void ConnectResizeCommands();
  // The Resize dialog on its page: 0 rescale, 1 canvas size.
  void OpenResizeDialog(int32_t Page);
  void ResizeCanvas1Click();
  // ---- light studio, transformations, task wizard and quick-fix wizard
  // (FormMain_Transformations.cpp, FormMain_Tasks.cpp)
  void ConnectLightAndTaskCommands();
  void OpenTransformationsDialog(int32_t Id);
  void MenuStudioLuci1Click();
  void RunTaskWizard(int32_t Code);
  void ShowQuickFixWizard(bool Toggle);
  void LoadQuickFixWizardPicture();
  void QuickFixWizardApply();
  void QuickFixWizardClose();
  // The Tasks menu's entries and the quick-fix wizard's menu item and tool button.
  void Recolorapicture1Click();
  void RemoveRedEye1Click();
  void Clone1Click();
  void QuickFixaPhoto1Click();
  void MenuItem_QuickFixWizardClick();
  void ToolButton_QuickfixWizClick();
  // ---- corrections dialog and process commands (FormMain_Process.cpp)
  void ConnectProcessCommands();
  // The Corrections dialog on a correction code (0..28).
  using CorrectionId = uint8_t;
  void OpenCorrectionsDialog(CorrectionId Code);
  // The Color and Exposure entries, each on its correction code.
  void MenuItem_DynamizerClick();
  void MenuItem_LightZonesClick();
  void MenuItem_SetWhiteandBlackPoints1Click();
  void MenuItem_DynamicRangeClick();
  void MenuItem_SmartFlashReduceHilightsClick();
  void MenuItem_MidtonesCompressionClick();
  void MenuItem_BackandFillLightClick();
  void MenuItem_FinetuneLevelsClick();
  void MenuItem_HistogramStretchClick();
  void MenuItem_ShadowsMidlightsHilightsClick();
  void MenuItem_ExposureContrastClick();
  void MenuItem_CurvesClick();
  void MenuItem_ChannelsRGBClick();
  void MenuItem_RGBBalanceClick();
  void MenuItem_CYMBalanceClick();
  void MenuItem_SaturationClick();
  void SaturationinLabColor1Click();
  void MenuItem_HLSHVSBalanceClick();
  void MenuItem_WB_TemperatureClick();
  void MenuItem_WB_MultipliersClick();
  void MenuItem_CalibrateColorClick();
  void MenuItem_ColorReplaceClick();
  void MenuItem_GrayscaleClick();
  void MenuItem_InvertColorsClick();
  void MenuItem_OptimizedPaletteClick();
  // Fill of the work area: 0 colour, 1 gradient, 2 texture, 3 alpha.
  void FillClick(int32_t Kind);
  // Every channel v becomes round(255 (v / 255)^Exponent) on a flat picture.
  void ConvertGamma(double Exponent);
  void menu_AutoRotate1Click();
  // 16, 17, 18: quarter and half turns; 48: auto crop; 59: lens distortion (its dialog).
  void QuickTransform(int32_t Code);
  void ApplyQuickTransform(TBitmap& P, TBitmap* A, struct TLayersOffsetScale& R, int32_t Code, bool IsLayer);
  // The Process and Transform entries by their menu names.
  void Print1Click();
  void MacintoshScreen1Click();
  void ConverttoPCScreen1Click();
  void RotateLeft1Click();
  void RotateRight1Click();
  void Rotate180UpDown1Click();
  void Menu_AutoCropClick();
  void LensDistortion1Click();
  // The side panel's texture picture opens the texture quick browser, which reports back here.
  void Image_TextureMouseUp();
  void TextureBrowserShown(QObject* Browser);
  void TextureBrowserPicked(QObject* Browser);
  void TextureBrowserClosed(QObject* Browser);
  // Opening the Process menu commits a pending layer tool and sets "Alpha Fill..".
  void Regolazione1Click();
  // The "THIS COLOR" entries of the canvas menu, on the colour under the pointer.
  void RemoveColorCast1Click();
  void CalibrateColor1Click();
  void ReplaceColor1Click();
  void SmoothColor1Click();
  void SetasWhitePoint1Click();
  void SetasBlackPoint1Click();
  void MakeSelectionbyColor1Click();
  // ---- print, mail and web album (FormMain_Output.cpp)
  void ConnectOutputCommands();
  // ---- batch toolbar script list (FormMain_Batch.cpp)
  void ConnectBatchCommands();
  void FillBatchScriptList();
  void BatchScriptComboMouseMove();
  void ClearScript1Click();
  void LoadScriptfromFile1Click();
  void SaveScripttoFile1Click();
  // ---- the batch run over open projects and Add Watermark (FormMain_BatchRun.cpp)
  struct TBatchRunState;
  void ConnectBatchRunCommands();
  void Start1Click();
  void Startfromto1Click();
  void Stop1Click();
  void StartBatch(int32_t First, int32_t Last);
  void BatchItemStart(TbatchProcessor* Worker);
  void BatchStepDone(int32_t Step, TbatchProcessor* Worker);
  void BatchItemDone(TbatchProcessor* Worker);
  void BatchAllDone(TbatchProcessor* Worker);
  // After the worker ended: a run that a failed load or save broke off gives the window back.
  void BatchEnded(TThread* Worker);
  void PrepareBatchSaveStep(int32_t n);
  void PrepareBatchWatermarkStep();
  void ShowTimedInfo(const QString& Text, int32_t Width);
  void CloseTimedInfo();
  void AddWatermark1Click();
  void WatermarkOptionsApplied();
  // The watermark of the options window as a job that touches no widget; empty without the window.
  std::function<void(TBitmap& Target)> WatermarkFixJob();
  // A watermark line that is one of the caption keys, expanded for FileName.
  static QString ExpandAutoCaption(const QString& Text, const QString& FileName);
  TFormBatch_Watermark& BatchWatermarkWindow();
  int32_t BatchProjectOf(const TbatchProcessor* Worker) const;
  void DisableForBatch();
  void BatchSettle(int32_t Milliseconds);
  std::shared_ptr<TBatchRunState> BatchRun;
  // ---- browse pictures (FormMain_Browse.cpp)
  void ConnectBrowseCommands();
  void MenuItem_File_BrowseClick();
  // The browse window's load commands: its selected pictures as projects, objects or layers.
  void BrowserOpenSelected();
  void BrowserImportObjects();
  void BrowserImportLayers();
  void MenuItem_File_PrintClick();
  void MenuItem_File_SendbyEmailClick();
  void MenuItem_File_WebAlbumClick();
  // ---- Edit menu, work area and clipboard (FormMain_Edit.cpp)
  void ConnectEditCommands();
  // The background with the image layers up to the current one (and the text layers up to the
  // current one with Texts) copied as the current object.
  void CopyStackUpTo(bool Texts);
  // The clipboard's picture, made opaque, as the current object "Clipboard"; false when unread.
  bool ClipboardToCurrentObject();
  void ResizetoWorkArea1Click();
  void Revert1Click();
  void menu_RestoreOriginalOnNewLayerClick();
  void ChangeWorkAreaBy(bool Grow);
  void SetWorkAreaAspect(double Ratio);
  void AutomaticCropArea1Click();
  void Modifica2Click();
  void FrameAroundCurrentSelection1Click();
  // ---- Edit menu work-area items by name (FormMain_Edit.cpp)
  void PlaceWorkArea(const struct TWorkAreaPlace& Place);
  void Increaseby1Click();
  void Decreaseby1Click();
  void SquareRatio1Click();
  void ProjectRatio1Click();
  void ResizetoWorkArea2Click();
  // ---- objects (FormMain_Objects.cpp), object stamp and deformer (FormMain_Tools_Stamp.cpp)
  void ConnectObjectsCommands();
  void ImportObjects(uint8_t Kind, uint8_t AsFrames, bool IntoLayers);
  void ImportObjectList(const QStringList& Files, uint8_t Kind, bool IntoLayers);
  void ExportObject(uint8_t Kind, int32_t Index);
  void PasteObjectAsLayer(int32_t ObjectIndex);
  // ---- Objects menu items by name (FormMain_Objects.cpp)
  void UpdateObjectMenu();
  void ShowObjectsRepository();
  void ShowObjectsRepositoryWindow1Click();
  void ObjectsWindow1Click();
  void KavroObjectFiles1Click();
  // The objects factory on page 0 (calendar) or 1 (memo).
  void ShowObjectsFactory(int32_t Page);
  void Creaoggettocalendario2Click();
  void TextMemo1Click();
  void menu_Object_ResizeClick();
  // ---- filter plug-ins (FormMain_Plugins.cpp)
  void ConnectPluginCommands();
  // Rebuilds Filters > PS Compatible Plugins from the plug-ins found under Folder.
  void BuildPluginMenu(const QString& Folder, bool WithSubfolders);
  // Runs plug-in Index of the catalogue on the current layer or the background; RepeatLast reruns
  // with the previous run's parameters, without the plug-in's dialog.
  void RunPlugin(int32_t Index, bool RepeatLast);
  // A plug-in's menu item: RunPlugin with the item's Tag.
  void PluginMenuItemClick(QAction* Item);
  void LastPlugin1Click();
  void PhotoshopPluginsFolder1Click();
  void menu_SearchPluginDllClick();
  void SearchPluginDll();
  void PluginSearchButtonClick(class QPushButton* Button);
  void PluginDllChosen(class tFormSelectPluginDll* Chooser, const QString& FileName);
  void PluginSearchCloseQuery(class tFormSelectPluginDll* Chooser, bool& CanClose);
  void PSFilterHost1TestAbort(class TPSFilterHost* Sender, bool& Abort);
  void PSFilterHost1ColorServices(class TPSFilterHost* Sender, struct ColorServicesInfo& Info);
  // Drops the key presses waiting for the window; true when Escape was among them.
  bool EscapePending();
  std::shared_ptr<struct TPluginDllSearch> PluginDllSearch;
  // The plug-in that "Launch Last Used Plugin" repeats, by file and entry: list indexes change
  // with every scan.
  QString LastPluginFile, LastPluginEntry;

  // ---- new pictures, scanning, recent lists, wallpaper, file information, associations and the
  // program options (FormMain_File.cpp)
  void ConnectFileCommands();
  void File1Click();
  void MenuItem_File_New_BlankClick();
  void NewProjectCreated(QWidget* Dialog);
  void MenuItem_File_New_ClipboardClick();
  void MenuItem_File_New_ScreenshotClick();
  void MenuItem_File_New_ScannerClick();
  void AcquirefromWebCamorCameraWIA1Click();
  // Source 0 a scanner, 1 a camera.
  void Acquire(int32_t Source);
  // ---- File menu by name (FormMain_File.cpp)
  // A scanned or camera picture becomes a project at the chosen resolution.
  void ImageEnIOScanAcquireBitmap(TBitmap& Bitmap, int32_t Dpi);
  static void ImageEnIOScanProgress(QProgressDialog& Progress, int32_t Percent);
  void DropBMPTarget1Drop(const TBitmap& Bitmap);
  void MenuItem_File_New_FromLAyerClick();
  void MenuItem_File_ExitClick();
  void MenuItem_File_New_FromObjectClick();
  void RebuildRecentFilesMenu();
  void RebuildRecentProjectsMenu();
  void RecentFileClick(QAction* Item);
  void RecentProjectClick(QAction* Item);
  void MenuItem_File_WallpaperClick();
  void MenuItem_File_InfoClick();
  void MenuItem_File_AssociationsClick();
  void ShowProgramOptions(int32_t Page);
  QString DefaultNewProjectName() const;
  QPointer<class TFormNewProject> FormNewProject;

  // ---- layout
  void LoadLayout();
  void SaveLayout();
  void LoadCustomCursors();
  void ApplyBackgroundColor();

  // ---- dialogs
  void ToolDialogOpened(QWidget* Dialog);
  void ToolDialogClosed(QWidget* Dialog);
  void DialogApplied(QWidget* Dialog);
  void SelectionTransformApplied(QWidget* Dialog);
  void EnableUI();
  void DisableUI();
  // A callback for the selection routines: the view refreshed with recomposition.
  void RefreshViewRecompose();

  // ---- palettes
  void ShowPalette(bool Visible, TPaletteFrame*& Palette, const TPaletteClass& PaletteClass, bool PlaceOnFirstShow);
  void PlacePalette(TPaletteFrame* Palette, bool ShowFirst);
  void HideAllPalettes();
  void RestorePalettes();
  void SavePalettePosition(TPaletteFrame* Palette);
  void SaveAllPalettePositions();
  void CheckPaletteMenuItem(TPaletteFrame* Palette, bool Checked);
  void ApplyAnchorMode();
  void LayersWindow1Click();
  void Textures1Click();
  void MenuGradienti1Click();
  void Histogram1Click();
  void Menu_AnchorFloatingWindows1Click();
  void Splitter_FloatingWindowsMoved();
  void ShowProjectInfoPage(int Page);
  // The palettes' settings of one class (Tools, Layers, Texture, Gradients, project information).
  static const TPaletteClass& PaletteClassTools();
  static const TPaletteClass& PaletteClassLayers();
  static const TPaletteClass& PaletteClassProjectInfo();
  // The project information palette's histogram request; the Texture palette shown at a place.
  void UpdateHistogram();

  // ---- window states, popups, side panel
  void EnterProjectState();
  void EnterNoProjectState();
  void EnableProjectMenus();
  void DisableProjectMenus();
  void ShowWorkPanels();
  void HideWorkPanels();
  void EnableProjectToolbars();
  void DisableProjectToolbars();
  void BuildPopupMenus();
  // Submenus whose items are all disabled are shown disabled, checked as their menu opens.
  void ConnectSubmenuStates();
  void FillPopupFromMenu(QMenu* Popup, QMenu* Menu);
  void CopyMenuItem(QMenu* Target, QAction* Source);
  // HScroll, VScroll, Rulers: 0 show, 2 keep as is, other values hide.
  void ShowRulersAndScrollbars(bool HasProject, int HScroll, int VScroll, int Rulers);
  void SetSidePanelAlign(Qt::Alignment Align);
  void ApplyToolbarVisibility();
  void ResizeToolbars();
  void KeepKeyboardOnCanvas();
  void UpdateUndoGauge();
  void UpdateCaption();
  // The project tabs with or without their thumbnails, and the strip's height to match.
  void ApplyTabPreviews();
  // Files dropped on the window go to the open road, in order.
  void DropFileTarget1Drop(const QStringList& Names);
  // ---- painting mode and colours of the side panel
  void ShowEditModePage(int32_t Page);
  void RetouchTypeChanged(int32_t Type);
  void Shape_ColorChange();
  // Whether a window that appears is skinned: not while a filter plug-in runs.
  void SkinData1FormSkin(QWidget* Form, bool& Skip);
  void menu_Env_LayoutAlign_LeftClick();
  void menu_Env_LayoutAlign_RightClick();
  void ShowToolbar_File1Click();
  void ShowToolbar_Corr1Click();
  void ShowToolbar_Batch1Click();
  void ShowPreviews1Click();
  void Rulers1Click();
  void Options1Click();
  void Clear1Click();
  void ShowStatusPopup(const QString& Text);
  void SkinData1SkinChanged();
  void menu_Options_ProgramOptionsClick();
  void menuitem_Options_CurrentProjectClick();
  void SpeedButton_GeomSelectionsClick();

  // ---- commands
  // The menu item or tool bar command of that name (null when there is none).

  // ---- components
  std::unique_ptr<TSkinStore> SkinStore1;
  TDropFileTarget* DropFileTarget1 = nullptr;

  // ---- controls
  QWidget* Panel_Window = nullptr;
  QToolBar* Toolbar_PictureBar_Selection_Commands = nullptr;
  QWidget* Panel_PictureBar_SelectionMode = nullptr;
  QFrame* Separator_PictureBar1 = nullptr;
  QFrame* Separator_PictureBar2 = nullptr;
  QFrame* Separator_PictureBar3 = nullptr;
  QWidget* Panel_PictureBar_Layer_Name = nullptr;
  QToolBar* Toolbar_PictureBar_Layer_Commands = nullptr;
  QToolBar* Toolbar_PictureBar_RedoCommands = nullptr;
  QWidget* Panel_UndoGauge = nullptr;
  QToolBar* Toolbar_Picturebar_UndoCommands = nullptr;
  QToolBar* Toolbar_PictureBar_ViewCommands = nullptr;
  QWidget* Panel_PictureBar_Zoom = nullptr;
  QWidget* Panel_RulerBox1 = nullptr;
  QWidget* Panel_Scrollbar1 = nullptr;
  QWidget* Panel_Rulers_Distance = nullptr;
  QFrame* Shape_EyeColor = nullptr;
  TLSlider* Slider_TextureIntensity = nullptr;
  QLabel* label_Retouchintensity = nullptr;
  QWidget* Panel_LastColors = nullptr;
  QSplitter* Splitter_FloatingWindows = nullptr;
  QLabel* LabelFreq = nullptr;

  QMenu* PopupMenu_Env_LayoutAlign = nullptr;
  QMenu* PopupMenu_Rulers = nullptr;

  // ---- window-wide state
  // The anchored palettes top to bottom (section names), hidden ones keeping their slot: the
  // column is laid out from this order, never from where the window system last reported them.
  QStringList PaletteColumnOrder;
  bool PluginRunning = false;
  double PluginForeColor = 4278190080.0;
  double PluginBackColor = 4294967295.0;
  int32_t CustomPaletteColors = 32;
  // Remembered visibility of Tools, Layers, Histogram, Gradients and Textures: the editor
  // library's flags, which the layout keys store.
  bool& PaletteVisibleHistogram = G_FloatingWindows_Visible_Histogram;
  bool& PaletteVisibleGradients = G_FloatingWindows_Visible_Gradients;
  // The last grid the colour menu was used on: true for the recent colours.
  bool RecentColorsLastUsed = false;

 protected:
  intptr_t WndProcMessage(uint32_t Msg, intptr_t WParam, intptr_t LParam) override;
  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void BuildToolBars();
  void BuildCentral();
  void BuildSidePanel();
  void BuildStatusBar();
  void BuildTimers();
  void ConnectCommands();
  void ConnectPalette(TPaletteFrame* Palette);
  void ShowPaletteOfClass(bool Visible, const TPaletteClass& PaletteClass, bool PlaceOnFirstShow);
  bool* PaletteVisibleFlag(const QString& ClassName);
  QAction* PaletteMenuItem(const QString& ClassName) const;
  void UpdateCommandEnabled(QAction* Action);
  bool AskCloseProject(int Index);

  // ---- the canvas tools, used only by the window's own units
  // The drag engine (FormMain_DragEngine.cpp): its timer, the tick that samples the pointer and
  // runs the tool's step, the options taken at each press, and the end of a click sequence.
  void StartDragEngine();
  void StopDragEngine();
  void Timer_DisplayTimer();
  void ToolTick();
  void ComputeDragFlags(TToolDrag& Drag);
  void CaptureDragStart(TToolDrag& Drag);
  void ReleaseDragTemporaries();
  void AutoScrollCanvas(TPoint Pointer);
  bool DragStepDue(TToolDrag& Drag);
  void EndClickSequence(TToolDrag& Drag, Qt::MouseButton Button);
  // A project stops being shown: a held press is let go where the pointer is, as the user letting
  // go there does, then DropCanvasDrag.
  void LetGoOfCanvas();
  // A shape of several presses left unfinished ends without its shape: the drag engine stops, the
  // pointer is free again and the drag goes with its pictures.
  void DropCanvasDrag();
  // The current tool's mouse events: its family's table (CanvasToolEvents.h).
  static const TCanvasToolEvents& ToolEvents(ToolId Id);
  // Each tool family's events (FormMain_Tools_<family>.cpp); the canvas handlers only call them.
  // The work-area tool.
  static const TCanvasToolEvents WorkAreaToolEvents;
  void WorkAreaTool_Capture(TToolDrag& Drag);
  void WorkAreaTool_DragStep(TToolDrag& Drag);
  void WorkAreaTool_Release(TToolDrag& Drag, bool SequenceEnded);
  // Layer tools; the handle or corner a press hits (0 none).
  static const TCanvasToolEvents LayerToolEvents;
  int32_t LayerTools_HitAtPress(ToolId Tool, TPoint P);
  bool LayerTools_Press(TToolDrag& Drag, TShiftState Shift);
  bool LayerTools_Usable(TToolDrag& Drag);
  bool LayerTools_Undo(TToolDrag& Drag, bool& GeometryOnly);
  void LayerTools_Start(TToolDrag& Drag);
  void LayerTools_DragStep(TToolDrag& Drag);
  void LayerTools_Release(TToolDrag& Drag, bool SequenceEnded);
  // Brush strokes: a clone press that only sets the source (true: nothing more happens), the
  // source pictures and the hand-over to the stroke thread, its commit at the release, and
  // ending a running stroke.
  static const TCanvasToolEvents StrokeToolEvents;
  void StrokeTools_Chosen(ToolId Tool);
  bool StrokeTools_Press(TToolDrag& Drag, TShiftState Shift);
  bool StrokeTools_ClonePress(TShiftState Shift, TPoint P);
  void StrokeTools_Start(TToolDrag& Drag);
  void StrokeTools_Commit(TToolDrag& Drag, bool SequenceEnded);
  void StrokeTools_EndThread();
  // Outlines (lasso, polygon, geometric selections, drawing tools).
  static const TCanvasToolEvents OutlineToolEvents;
  void OutlineTools_CaptureOptions(TToolDrag& Drag);
  void OutlineTools_Start(TToolDrag& Drag);
  void OutlineTools_DragStep(TToolDrag& Drag);
  void OutlineTools_Release(TToolDrag& Drag, bool SequenceEnded);
  bool OutlineTools_SequenceEnds(TToolDrag& Drag, Qt::MouseButton Button);
  // Selections by colour, by painting and the move of the selection.
  static const TCanvasToolEvents SelectionToolEvents;
  bool SelectionTools_Press(TToolDrag& Drag, TShiftState Shift);
  void SelectionTools_CaptureOptions(TToolDrag& Drag);
  void SelectionTools_Start(TToolDrag& Drag);
  bool SelectionTools_StepDue(TToolDrag& Drag, int64_t Dx, int64_t Dy);
  void SelectionTools_DragStep(TToolDrag& Drag);
  void SelectionTools_Release(TToolDrag& Drag, bool SequenceEnded);
  // Fill and replace colour.
  static const TCanvasToolEvents FillToolEvents;
  void FillTools_Release(TToolDrag& Drag, bool SequenceEnded);
  // Object stamp and deformer.
  static const TCanvasToolEvents StampToolEvents;
  bool StampTools_Press(TToolDrag& Drag, TShiftState Shift);
  void StampTools_CaptureOptions(TToolDrag& Drag);
  void StampTools_Start(TToolDrag& Drag);
  bool StampTools_StepDue(TToolDrag& Drag, int64_t Dx, int64_t Dy);
  void StampTools_DragStep(TToolDrag& Drag);
  // The stamped or deformed picture into the current layer at the release.
  void StampTools_Release(TToolDrag& Drag, bool SequenceEnded);
  // The text tool: the composition kept at the press, the add-text dialog at the release.
  static const TCanvasToolEvents TextToolEvents;
  void TextTool_Start(TToolDrag& Drag);
  void TextTool_Release(TToolDrag& Drag, bool SequenceEnded);
  // The pick-colour tool acts on the press alone.
  static const TCanvasToolEvents PickColorToolEvents;
  bool PickColorTool_Press(TToolDrag& Drag, TShiftState Shift);
  // The steps behind the events: the outline tools' shape (FormMain_Tools_Outline.cpp), the
  // colour selections and fills, the brush strokes, the stamp and the deformer.
  void SetupOutlinePen(const TToolDrag& Drag, TBitmap& Bitmap);
  void CommitShape(TToolDrag& Drag);
  bool DrawShapeOnBitmap(TToolDrag& Drag, TBitmap& Shape, bool Antialias, TInclusiveRect& Box);
  void StrokeShapeWithBrush(const TToolDrag& Drag, TBitmap& Shape);
  void ShapeToSelection(TBitmap& Shape);
  void PaintShapeIntoPicture(const TToolDrag& Drag, TBitmap& Shape, const TInclusiveRect& Box);
  void CommitDisplayToLayer(const TInclusiveRect& Box);
  void MarkColorCells(bool Contiguous, const TPointSelectionParams& Wand);
  void FillMarkedPixels(TToolDrag& Drag, bool Contiguous);
  void MakeShapeBitmap(const TToolDrag& Drag, TBitmap& Shape);
  void PaintSelectionDragStep(const TToolDrag& Drag);
  void StartStroke(TToolDrag& Drag);
  void PrepareHistorySource(TBitmap& Source);
  void StampDragStep(TToolDrag& Drag);
  void DeformDragStep(TToolDrag& Drag);

  std::map<QString, QAction*> FCommands;
  std::map<QString, QMenu*> FMenus;
  std::map<QString, std::function<void()>> FHandlers;
  std::vector<QAction*> FTopMenus;
  std::map<int, QCursor> FCursors;
  std::vector<QPointer<QWidget>> FOwnedDialogs;
  bool FShownOnce = false;
  // The session's close question allowed the end: nothing is kept when the loop ends.
  bool FEndAgreed = false;
  bool FViewRefreshQueued = false;
  bool FWindowRefreshQueued = false;
  // Counts the recompositions; with the composition the histogram was last counted from, it tells
  // a window refresh whether the histogram has anything new to count.
  uint64_t FCompositionStamp = 0;
  uint64_t FHistogramStamp = 0;
  const TBitmap* FHistogramOf = nullptr;
};

// Folder (ending in "/") when it exists, else the user's home folder: where a file dialog starts
// when the folder it remembers is gone.
QString FormMain_ExistingFolderOrHome(const QString& Folder);

// The main window once it exists (the post-create step publishes it).
extern TFormMain_Kavro* G_MainForm;

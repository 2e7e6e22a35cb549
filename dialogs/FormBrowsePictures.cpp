/*
 * Runs a frameless tool window for browsing picture folders: a folder tree on the left drives a
 * thumbnail browser on the right, whose files can be loaded, copied, moved, converted, rotated,
 * printed or deleted. Folder choices, filter changes and finished file operations meet in
 * BrowseFolder, where an empty name means a refresh of what is already shown. Construction builds
 * the controls, then configures the browser, then restores the settings, and that order has to
 * stay because the later steps use the earlier ones. While Busy is set, BrowseFolder ignores
 * requests. Loading a picture is left to the owner through callbacks, and closing saves the
 * settings and hides the window.
 */
#include "dialogs/FormBrowsePictures.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QClipboard>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <memory>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Comps/Slider.h"
#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Comps/ThumbsBrowserProcessors.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "base/Utils.h"
#include "dialogs/FormProgress.h"
#include "dialogs/SI_PrintPrev_DLG.h"
#include "dialogs/ShellTree.h"
#include "document/ImageIO.h"
#include "document/Kavro_Editor_Notifications.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/MenuLetters.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

namespace {

// ReadSettings and WriteSettings share this section name, so changing it would leave saved values
// unread.
const QString Section = QStringLiteral("TFormBrowsePictures");

// Pairs a caption of the sort box with the browser's sort order; the row number is also the index
// in the box.
struct TSortItem {
  const char* Caption;
  TTB_Browser_SortType Type;
};
// The saved "Sortby" setting is an index into this table, so reordering rows changes what a stored
// number selects. The count of eight is repeated as a bound in ComboBox_SortbyChange and as the 0
// to 7 clamp in ReadSettings.
constexpr TSortItem SortItems[] = {{"File Name >", stNameNaturalA}, {"File Name <", stNameNaturalD},
                                   {"File Date >", stDateA},        {"File Date <", stDateD},
                                   {"File Size >", stSizeA},        {"File Size <", stSizeD},
                                   {"File Type >", stFileTypeA},    {"File Type <", stFileTypeD}};

// The caption strip paints itself through the window's caption callback.
class TCaptionStrip : public QWidget {
 public:
  TCaptionStrip(TFormBrowsePictures* Form) : QWidget(Form), FForm(Form) {}

 protected:
  // OnPaintCaption, when set, paints the whole strip by itself; the palette's highlight colours
  // are only the fallback.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QString caption = QStringLiteral("Browse Pictures");
    if (FForm->OnPaintCaption) {
      FForm->OnPaintCaption(FForm, p, caption, rect());
      return;
    }
    p.fillRect(rect(), palette().color(QPalette::Highlight));
    p.setPen(palette().color(QPalette::HighlightedText));
    p.drawText(rect().adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, caption);
  }

 private:
  // The form is this widget's Qt parent and deletes it, so the pointer is not owned here.
  TFormBrowsePictures* FForm;
};

// The last folder name of a path; a root shows itself.
QString FavoriteCaption(const QString& Path) {
  // "/home/pics/" loses its last slash and gives "pics". The size test in the loop keeps a lone
  // "/" from being cut down to nothing.
  QString p = Path;
  while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  // With a slash still at the end, fileName would be empty, hence the trimming first. For "/" it
  // is empty anyway, and the path itself becomes the caption.
  const QString name = QFileInfo(p).fileName();
  return name.isEmpty() ? p : name;
}

}  // namespace

// The parent may be null; the window then keeps the position it would get without one.
TFormBrowsePictures::TFormBrowsePictures(QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("TFormBrowsePictures"));
  setWindowTitle(QStringLiteral("Browse Pictures"));
  resize(827, 571);
  BuildControls();
  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  SetupBrowser();
  // Never narrower than designed, nor than its rows need in the font just set.
  MinThumbsPanelWidth = std::max(467, Panel_Thumbs->minimumSizeHint().width());
  // The splitter handler and ReadSettings use the same minimum, so it has to be known before the
  // settings are read.
  Panel_Thumbs->setMinimumWidth(MinThumbsPanelWidth);
  ReadSettings();
  // The window's centre in its own coordinates is about half its size, so the difference is the
  // top left corner that centres it. At 827 by 571 over a parent centred on 960, 540 that is 547,
  // 255.
  if (Parent) move(Parent->geometry().center() - rect().center());
}

// BeforeDestruction is called while the form's members still exist, because the browser's
// callbacks refer to them. The browser is a child widget, so it is deleted only later, by the base
// class destructor.
TFormBrowsePictures::~TFormBrowsePictures() {
  if (ThumbsBrowser1) ThumbsBrowser1->BeforeDestruction();
}

// Signals and callbacks are connected at the very end, so the starting values given to the slider,
// boxes and lists here do not run any handler.
void TFormBrowsePictures::BuildControls() {
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(1, 1, 1, 1);
  main->setSpacing(2);
  Panel_MoveForm = new TCaptionStrip(this);
  Panel_MoveForm->setFixedHeight(20);
  // A frameless window has no title bar to drag, so eventFilter moves the window by the mouse
  // events of this strip.
  Panel_MoveForm->installEventFilter(this);
  auto* strip = new QHBoxLayout(Panel_MoveForm);
  strip->setContentsMargins(0, 0, 2, 0);
  strip->addStretch(1);
  SpeedButton_Close = new QToolButton(Panel_MoveForm);
  SpeedButton_Close->setText(QStringLiteral("x"));
  SpeedButton_Close->setAutoRaise(true);
  SpeedButton_Close->setFixedSize(18, 16);
  strip->addWidget(SpeedButton_Close);
  main->addWidget(Panel_MoveForm);

  Splitter1 = new QSplitter(Qt::Horizontal, this);
  auto* left = new QWidget(Splitter1);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(2, 2, 2, 2);
  auto* folderRow = new QHBoxLayout;
  Label_FolderName = new QLabel(left);
  Label_FolderName->setTextFormat(Qt::PlainText);
  Label_FolderName->setMinimumWidth(40);
  // Ignoring the text's width keeps a long path from forcing the left panel wider;
  // ShellTree1Change shortens the text to fit instead.
  Label_FolderName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  Image2 = new QToolButton(left);
  Image2->setText(QStringLiteral("★"));
  Image2->setToolTip(QStringLiteral("Predefined Folders"));
  folderRow->addWidget(Label_FolderName, 1);
  folderRow->addWidget(Image2);
  leftLayout->addLayout(folderRow);
  ShellTree1 = new TShellTree(left);
  leftLayout->addWidget(ShellTree1, 1);

  Panel_Thumbs = new QWidget(Splitter1);
  auto* right = new QVBoxLayout(Panel_Thumbs);
  right->setContentsMargins(2, 2, 2, 2);
  auto* row1 = new QHBoxLayout;
  row1->addWidget(new QLabel(QStringLiteral(" Thumb Size:"), Panel_Thumbs));
  LSlider1 = new TLSlider(Panel_Thumbs);
  // The range 80 to 200 is repeated in the clamp of ReadSettings, so both have to change together.
  LSlider1->SetMinValue(80);
  LSlider1->SetMaxValue(200);
  LSlider1->SetIncrement(10);
  LSlider1->SetSliderPos(100);
  LSlider1->setFixedHeight(18);
  LSlider1->setMinimumWidth(100);
  row1->addWidget(LSlider1, 1);
  row1->addWidget(new QLabel(QStringLiteral("Sort by"), Panel_Thumbs));
  ComboBox_Sortby = new QComboBox(Panel_Thumbs);
  for (const TSortItem& s : SortItems) ComboBox_Sortby->addItem(QString::fromLatin1(s.Caption));
  // QComboBox selects its first entry as soon as items are added. This undoes it, and nothing is
  // chosen until ReadSettings sets an index.
  ComboBox_Sortby->setCurrentIndex(-1);
  row1->addWidget(ComboBox_Sortby);
  row1->addWidget(new QLabel(QStringLiteral("Filter by"), Panel_Thumbs));
  ComboBox_Filter = new QComboBox(Panel_Thumbs);
  ComboBox_Filter->addItems({QStringLiteral("*.*"), QStringLiteral("*.bmp"), QStringLiteral("*.jpg"),
                             QStringLiteral("*.gif"), QStringLiteral("*.png"), QStringLiteral("*.tif"),
                             QStringLiteral("*.psd"), QStringLiteral("[RAW FILES]")});
  row1->addWidget(ComboBox_Filter);
  right->addLayout(row1);

  auto* row2 = new QHBoxLayout;
  auto* show = new QGroupBox(QStringLiteral("Show:"), Panel_Thumbs);
  auto* showLayout = new QHBoxLayout(show);
  showLayout->setContentsMargins(4, 0, 4, 0);
  CheckBox_ShowFileName = new QCheckBox(QStringLiteral("Name"), show);
  CheckBox_ShowFileName->setChecked(true);
  CheckBox_ShowRotate = new QCheckBox(QStringLiteral("Orientation"), show);
  CheckBox_showDate = new QCheckBox(QStringLiteral("Date"), show);
  CheckBox_showDate->setChecked(true);
  CheckBox_ShowSize = new QCheckBox(QStringLiteral("Size"), show);
  for (QCheckBox* c : {CheckBox_ShowFileName, CheckBox_ShowRotate, CheckBox_showDate, CheckBox_ShowSize})
    showLayout->addWidget(c);
  row2->addWidget(show);
  Edit_search = new QLineEdit(Panel_Thumbs);
  Edit_search->setPlaceholderText(QStringLiteral("Search Files"));
  Edit_search->setToolTip(QStringLiteral("Search Files"));
  row2->addWidget(Edit_search, 1);
  button_LoadGradient = new QPushButton(QStringLiteral("Reset"), Panel_Thumbs);
  button_LoadGradient->setToolTip(QStringLiteral("Reset Search"));
  row2->addWidget(button_LoadGradient);
  right->addLayout(row2);

  ThumbsBrowser1 = new TThumbsBrowser(Panel_Thumbs);
  right->addWidget(ThumbsBrowser1, 1);
  Splitter1->addWidget(left);
  Splitter1->addWidget(Panel_Thumbs);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setChildrenCollapsible(false);
  // The starting widths share the design width of 827: 360 for the tree and 467 for the
  // thumbnails.
  Splitter1->setSizes({827 - 467, 467});
  main->addWidget(Splitter1, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  btn_load = new QPushButton(QStringLiteral("Load"), this);
  Btn_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  bottom->addWidget(btn_load);
  bottom->addWidget(Btn_Cancel);
  main->addLayout(bottom);

  // The browser's menu.
  PopupMenu1 = new QMenu(this);
  MenuItem_RecreateThumbnails = PopupMenu1->addAction(QStringLiteral("Recreate Thumbnails"));
  MenuItem_RefreshFiles = PopupMenu1->addAction(QStringLiteral("Refresh Files"));
  MenuItem_BrowseRecursively = PopupMenu1->addAction(QStringLiteral("Browse this Folder Recursively"));
  PopupMenu1->addSeparator();
  MenuItem_SelectAll = PopupMenu1->addAction(QStringLiteral("Select All"));
  MenuItem_DeselectAll = PopupMenu1->addAction(QStringLiteral("Deselect All"));
  PopupMenu1->addSeparator();
  MenuItem_LoadAsProject = PopupMenu1->addAction(QStringLiteral("Load as New Project"));
  MenuItem_LoadAsLayer = PopupMenu1->addAction(QStringLiteral("Load as Layer in Current Project"));
  MenuItem_LoadAsObject = PopupMenu1->addAction(QStringLiteral("Load as Object"));
  PopupMenu1->addSeparator();
  MenuItem_DeleteFiles = PopupMenu1->addAction(QStringLiteral("Delete Selected Files"));
  MenuItem_CopyFiles = PopupMenu1->addAction(QStringLiteral("Copy Selected Files"));
  MenuItem_CutFiles = PopupMenu1->addAction(QStringLiteral("Cut Selected Files"));
  MenuItem_PasteFiles = PopupMenu1->addAction(QStringLiteral("Paste Files"));
  MenuItem_Convert = PopupMenu1->addMenu(QStringLiteral("Convert (Make Copy) Selected Files to"));
  // Each caption also yields the target extension: "JPG" becomes ".jpg". The lambda holds its own
  // copy, as ext ends with each pass of the loop.
  for (const char* f : {"BMP", "GIF", "JPG", "PNG", "TIF"}) {
    const QString ext = QLatin1Char('.') + QString::fromLatin1(f).toLower();
    connect(MenuItem_Convert->addAction(QString::fromLatin1(f)), &QAction::triggered, this,
            [this, ext] { ConvertSelectedFiles(ext); });
  }
  PopupMenu1->addSeparator();
  MenuItem_PrintFiles = PopupMenu1->addAction(QStringLiteral("Print Files.."));
  MenuItem_RotateMarked = PopupMenu1->addAction(QStringLiteral("Rotate Marked Files"));

  PopupMenu_Shortcuts = new QMenu(this);
  MenuItem_AddFavorite = PopupMenu_Shortcuts->addAction(QStringLiteral("Add this folder to Favorites"));
  MenuItem_Favorites = PopupMenu_Shortcuts->addMenu(QStringLiteral("Favorites"));

  // Wiring.
  connect(SpeedButton_Close, &QToolButton::clicked, this, [this] { CloseBrowser(); });
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { CloseBrowser(); });
  connect(btn_load, &QPushButton::clicked, this, [this] {
    if (OnLoad) OnLoad(this);
  });
  connect(Image2, &QToolButton::clicked, this,
          [this] { PopupMenu_Shortcuts->popup(Image2->mapToGlobal(QPoint(0, 0))); });
  ShellTree1->OnChange = [this](TShellTree*) { ShellTree1Change(); };
  // Pos is a reference, so the rounded value goes back to the caller. Sizes snap to the nearest
  // ten: 94 becomes 90 and 95 becomes 100. The comparison avoids setting a size the browser
  // already has.
  LSlider1->OnChange = [this](QObject*, int32_t& Pos, TSlider) {
    Pos = (Pos + 5) / 10 * 10;
    if (ThumbsBrowser1->ThumbSize() != uint32_t(Pos)) ThumbsBrowser1->SetThumbSize(uint32_t(Pos));
  };
  connect(ComboBox_Sortby, &QComboBox::currentIndexChanged, this, [this] { ComboBox_SortbyChange(); });
  connect(ComboBox_Filter, &QComboBox::currentIndexChanged, this, [this] { ComboBox_FilterChange(); });
  for (QCheckBox* c : {CheckBox_ShowFileName, CheckBox_ShowRotate, CheckBox_showDate, CheckBox_ShowSize})
    connect(c, &QCheckBox::toggled, this, [this] { ApplyCaptions(); });
  connect(Edit_search, &QLineEdit::textChanged, this, [this] { Edit_searchChange(); });
  // Clearing the edit emits textChanged, which runs the search again with empty text and so
  // matches every file.
  connect(button_LoadGradient, &QPushButton::clicked, this, [this] { Edit_search->clear(); });
  connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
  connect(MenuItem_RecreateThumbnails, &QAction::triggered, this, [this] { RecreateThumbnails(); });
  connect(MenuItem_RefreshFiles, &QAction::triggered, this, [this] { BrowseFolder(QString(), false); });
  // This goes straight to the browser instead of through BrowseFolder, so CurrentFolder stays the
  // top folder of the recursive listing.
  connect(MenuItem_BrowseRecursively, &QAction::triggered, this, [this] {
    if (!CurrentFolder.isEmpty()) ThumbsBrowser1->BrowseFolderRecursively(CurrentFolder);
  });
  connect(MenuItem_SelectAll, &QAction::triggered, this, [this] { ThumbsBrowser1->SelectAll(); });
  connect(MenuItem_DeselectAll, &QAction::triggered, this, [this] { ThumbsBrowser1->DeselectAll(); });
  connect(MenuItem_LoadAsProject, &QAction::triggered, this, [this] {
    if (OnLoad) OnLoad(this);
  });
  connect(MenuItem_LoadAsLayer, &QAction::triggered, this, [this] {
    if (OnLoadAsLayers) OnLoadAsLayers(this);
  });
  connect(MenuItem_LoadAsObject, &QAction::triggered, this, [this] {
    if (OnLoadAsObjects) OnLoadAsObjects(this);
  });
  connect(MenuItem_DeleteFiles, &QAction::triggered, this, [this] { DeleteSelectedFiles(); });
  connect(MenuItem_CopyFiles, &QAction::triggered, this, [this] { CopySelectedFiles(false); });
  connect(MenuItem_CutFiles, &QAction::triggered, this, [this] { CopySelectedFiles(true); });
  connect(MenuItem_PasteFiles, &QAction::triggered, this, [this] { PasteFiles(); });
  connect(MenuItem_PrintFiles, &QAction::triggered, this, [this] { PrintFiles(); });
  connect(MenuItem_RotateMarked, &QAction::triggered, this, [this] { RotateMarkedFiles(); });
  connect(MenuItem_AddFavorite, &QAction::triggered, this, [this] { AddFavorite(); });
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
    // The thumbs panel never gets narrower than at design.
    if (Panel_Thumbs->width() < MinThumbsPanelWidth) {
      // The sizes of a splitter leave out its handle. With a width of 800, a handle of 5 and a
      // minimum of 467, the tree gets 328. When the window is too narrow for the minimum, the tree
      // gets 0 rather than a negative size.
      const int total = Splitter1->width() - Splitter1->handleWidth();
      Splitter1->setSizes({std::max(0, total - MinThumbsPanelWidth), MinThumbsPanelWidth});
    }
  });
}

// The properties are set between Loading = true and the call to Loaded. ReadSettings later
// replaces the thumb size, the sort order and the caption choices given here.
void TFormBrowsePictures::SetupBrowser() {
  TThumbsBrowser* b = ThumbsBrowser1;
  b->Loading = true;
  b->SetBrowsingOrientation(tbo_vert);
  b->SetMultiSelect(true);
  b->Enable_MoveThumbs = true;
  b->SetThumbSize(80);
  b->SetBuffer_ThumbSize(180);
  b->BackgroundColor = clWhite;
  b->SetThumbsFrameSize(3);
  b->SetThumbsSpacing(3);
  b->SetThumbsColors(b->ThumbsBackColor(), b->ThumbsBackSelectedColor(), b->ThumbsCaptionFontColor(),
                     b->ThumbsCaptionFontSelectedColor(), RGB(216, 225, 233), RGB(244, 181, 62));
  b->SetResampleMethod(rfLanczos3);
  b->DisplayMethod = rfBilinear;
  b->SetFilter(QStringLiteral("*.*"));
  b->SetThumbCaption_Settings({cap_ShowFileName, cap_ShowDateTime});
  b->SetShowCaptions(true);
  b->SetShowCheckBoxes(false);
  b->SetShowRotateButtons(false);
  b->SetShowInfoButton(true);
  b->SetSortType(stNameA);
  b->Font.Name = Utils_GetMenuFontName();
  b->Font.Style = fsBold;
  b->Font.SetHeight(9);
  // Without a configured cache folder the system's temporary folder is used. The folder is made,
  // and location and table name are set, before the database is switched on.
  const QString cache = G_ThumbCacheFolder.isEmpty() ? QDir::tempPath() : G_ThumbCacheFolder;
  FileRoad_MakeFolder(cache);
  b->SetDBLocation(cache);
  b->SetDBTableName(QStringLiteral("Kg4_Thumbs"));
  b->SetDBActive(true);
  // The PNG format is registered only if a reader has been supplied for it.
  if (G_PngBrowserFormat.Reader) b->AddCustomFileFormat(G_PngBrowserFormat);
  b->SetCustomFormatsEnabled(true);
  b->Loaded();
  b->ShellProcessor->OnProgress = [this](TThumbsBrowserShellProcessor*, int32_t p) { ProgressRoutine(p); };
  b->PrintProcessor->OnProgress = [this](TThumbsPrintPage*, int32_t p) { ProgressRoutine(p); };
  // A file matches when its name begins with the search text, whatever the case: "im" finds
  // "IMG_1.jpg" but not "my_im.jpg". Empty text matches everything, and text longer than the name
  // matches nothing.
  b->OnItemSearchCompare = [this](TThumbEx* t, int32_t, bool& Result) {
    const QString text = Edit_search->text();
    Result = text.isEmpty() || QFileInfo(t->FullName).fileName().left(text.size()).compare(text, Qt::CaseInsensitive) == 0;
  };
  b->OnDblClick = [this](QObject*) {
    if (OnLoad) OnLoad(this);
  };
  // The search text is dropped once loading has finished. Signals are blocked meanwhile, as
  // textChanged would otherwise start another search.
  b->OnfinishedLoading = [this](QObject*) {
    const QSignalBlocker quiet(Edit_search);
    Edit_search->clear();
  };
  b->OnThumbInfoClicked = [b](TThumbEx* Thumb, int32_t) { b->ShowThumbInfo(Thumb); };
  b->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(b, &QWidget::customContextMenuRequested, this,
          [this, b](const QPoint& p) { PopupMenu1->popup(b->mapToGlobal(p)); });
}

// ---------------------------------------------------------------------------------------------
// Settings.

void TFormBrowsePictures::ReadSettings() {
  // Setting the tree's path can raise its change callback, which ends in BrowseFolder. With Busy
  // set that request is dropped, so restoring settings does not start loading a folder.
  Busy = true;
  Favorites.clear();
  // Empty slots are skipped, so the favourites close up in the list whatever gaps the stored slots
  // have.
  for (int i = 0; i < 10; ++i) {
    const QString f = RegReadString(Section, QStringLiteral("Shortcut_Favorite%1").arg(i), QString());
    if (!f.isEmpty()) Favorites << f;
  }
  CurrentFolder = RegReadString(Section, QStringLiteral("BrowseFolder"), QDir::homePath());
  ShellTree1->SetPath(CurrentFolder);
  const int32_t size = RegReadInteger(Section, QStringLiteral("ThumbSize"), LSlider1->SliderPos());
  LSlider1->SetSliderPos(size);
  // The stored number may lie outside the slider's range, so the browser gets it clamped: a stored
  // 500 becomes 200 and a stored 10 becomes 80. The conversion to unsigned comes after the clamp,
  // which keeps a negative number from turning into a huge size.
  ThumbsBrowser1->SetThumbSize(uint32_t(std::clamp(size, 80, 200)));
  // The present state of each box is the default, so a setting that was not stored leaves the box
  // as BuildControls made it.
  CheckBox_ShowRotate->setChecked(RegReadInteger(Section, QStringLiteral("ShowRotate"), CheckBox_ShowRotate->isChecked()) != 0);
  CheckBox_ShowFileName->setChecked(
      RegReadInteger(Section, QStringLiteral("ShowFilenames"), CheckBox_ShowFileName->isChecked()) != 0);
  CheckBox_showDate->setChecked(RegReadInteger(Section, QStringLiteral("ShowDates"), CheckBox_showDate->isChecked()) != 0);
  CheckBox_ShowSize->setChecked(RegReadInteger(Section, QStringLiteral("ShowSizes"), CheckBox_ShowSize->isChecked()) != 0);
  // The clamp keeps the index within the eight rows of SortItems; a stored 12 selects row 7.
  const int32_t sort =
      std::clamp(RegReadInteger(Section, QStringLiteral("Sortby"), std::max(0, ComboBox_Sortby->currentIndex())), 0, 7);
  ComboBox_Sortby->setCurrentIndex(sort);
  // The box emits its signal only when the index really changes, so the order is applied here
  // explicitly. A repeated call does nothing, because the handler compares first.
  ComboBox_SortbyChange();
  const int32_t width = RegReadInteger(Section, QStringLiteral("PanelThumbs_Width"), MinThumbsPanelWidth);
  // Before the first show the splitter has no width of its own yet: the window's counts.
  const int total = std::max({Splitter1->width(), this->width() - 4, width + 100});
  // For a window 827 wide and a splitter not yet laid out, a stored width of 600 gives a total of
  // 823, split into 223 and 600. A stored 1000 raises the total to 1100, so the tree still gets
  // 100.
  Splitter1->setSizes({total - std::max(width, MinThumbsPanelWidth), std::max(width, MinThumbsPanelWidth)});
  // The check boxes emit toggled only when their state changes, so the captions are applied once
  // here in any case.
  ApplyCaptions();
  Busy = false;
}

void TFormBrowsePictures::WriteSettings() {
  RegWriteString(Section, QStringLiteral("BrowseFolder"), CurrentFolder);
  RegWriteInteger(Section, QStringLiteral("ThumbSize"), LSlider1->SliderPos());
  RegWriteInteger(Section, QStringLiteral("ShowRotate"), CheckBox_ShowRotate->isChecked());
  RegWriteInteger(Section, QStringLiteral("ShowFilenames"), CheckBox_ShowFileName->isChecked());
  RegWriteInteger(Section, QStringLiteral("ShowDates"), CheckBox_showDate->isChecked());
  RegWriteInteger(Section, QStringLiteral("ShowSizes"), CheckBox_ShowSize->isChecked());
  // An index of -1, with nothing chosen, is stored as 0, the first sort order.
  RegWriteInteger(Section, QStringLiteral("Sortby"), std::max(0, ComboBox_Sortby->currentIndex()));
  RegWriteInteger(Section, QStringLiteral("PanelThumbs_Width"), Panel_Thumbs->width());
  // Only the slots in use are written. Slots past the end of the list keep their old values, so
  // code that removes a favourite would also have to empty its slot.
  for (int i = 0; i < Favorites.size(); ++i)
    RegWriteString(Section, QStringLiteral("Shortcut_Favorite%1").arg(i), Favorites[i]);
}

// ---------------------------------------------------------------------------------------------
// Browsing.

void TFormBrowsePictures::ShowBrowser(const QString& Folder) {
  // ReadSettings fills only the list of favourites, so the menu has to be built from it before the
  // window can be used.
  RebuildFavoritesMenu();
  show();
  raise();
  activateWindow();
  // An empty folder name is allowed: it refreshes the shown folders or, if none has been browsed
  // yet, opens the remembered one.
  BrowseFolder(Folder, false);
}

void TFormBrowsePictures::BrowseFolder(const QString& Folder, bool ClearFolders) {
  if (Busy) return;
  // An empty name keeps the folder. If the browser has no folders yet, as after ReadSettings, when
  // requests are dropped, the remembered folder is opened; otherwise the folders already listed
  // are refreshed.
  if (Folder.isEmpty()) {
    if (ThumbsBrowser1->FolderList.Count() == 0 && !CurrentFolder.isEmpty()) {
      ThumbsBrowser1->BrowseFolder(CurrentFolder);
      return;
    }
    ThumbsBrowser1->RefreshFolders();
    return;
  }
  // Paste and Convert use this as their target folder, and WriteSettings stores it, so it follows
  // each named folder that is browsed.
  CurrentFolder = Folder;
  ThumbsBrowser1->ClearSelection();
  // Selection and thumbs of the old folder go before the new one is loaded. The tree passes true
  // for ClearFolders, ShowBrowser passes false.
  ThumbsBrowser1->ClearThumbs(ClearFolders);
  ThumbsBrowser1->BrowseFolder(Folder);
}

void TFormBrowsePictures::ShellTree1Change() {
  const QString path = ShellTree1->Path();
  if (path.isEmpty()) return;
  // A long path loses its middle, so drive and last folder stay readable; the tooltip has it in
  // full. The lower bound of 40 is the label's minimum width, for calls made before the label is
  // laid out.
  Label_FolderName->setText(fontMetrics().elidedText(path, Qt::ElideMiddle, std::max(40, Label_FolderName->width())));
  Label_FolderName->setToolTip(path);
  BrowseFolder(path, true);
}

void TFormBrowsePictures::ApplyCaptions() {
  // The present set is read, changed and written back, so caption settings without a check box
  // here are kept.
  TTB_Thumb_CaptionsSettings s = ThumbsBrowser1->ThumbCaption_Settings();
  auto set = [&s](TTB_Thumb_CaptionsSetting m, bool on) { on ? s.Include(m) : s.Exclude(m); };
  set(cap_ShowFileName, CheckBox_ShowFileName->isChecked());
  set(cap_ShowDateTime, CheckBox_showDate->isChecked());
  set(cap_ShowFileSize, CheckBox_ShowSize->isChecked());
  set(cap_ShowDimensions, CheckBox_ShowSize->isChecked());
  ThumbsBrowser1->SetThumbCaption_Settings(s);
  // Captions are switched off altogether once Name, Date and Size are all unchecked. Size governs
  // both the file size and the picture's dimensions; Orientation governs the rotate buttons only.
  ThumbsBrowser1->SetShowCaptions(CheckBox_ShowFileName->isChecked() || CheckBox_showDate->isChecked() ||
                                  CheckBox_ShowSize->isChecked());
  ThumbsBrowser1->SetShowRotateButtons(CheckBox_ShowRotate->isChecked());
}

void TFormBrowsePictures::ComboBox_SortbyChange() {
  const int i = ComboBox_Sortby->currentIndex();
  // An index outside the table, such as -1 for no choice, falls back to sorting by name.
  const TTB_Browser_SortType type = i >= 0 && i < 8 ? SortItems[i].Type : stNameA;
  if (ThumbsBrowser1->SortType() != type) ThumbsBrowser1->SetSortType(type);
}

void TFormBrowsePictures::ComboBox_FilterChange() {
  // With nothing chosen the first entry, "*.*", applies. The filter is set before the refresh, so
  // the refresh already runs with the new one.
  const QString filter = ComboBox_Filter->currentIndex() < 0 ? ComboBox_Filter->itemText(0) : ComboBox_Filter->currentText();
  ThumbsBrowser1->SetFilter(filter);
  BrowseFolder(QString(), false);
}

// The matching rule is the OnItemSearchCompare callback given to the browser in SetupBrowser.
void TFormBrowsePictures::Edit_searchChange() { ThumbsBrowser1->ApplySearch(); }

QStringList TFormBrowsePictures::SelectedFiles() const {
  // Thumbs without a file name are left out, so the list can be shorter than the browser's
  // selected count.
  QStringList names;
  for (const TThumbEx* t : ThumbsBrowser1->SelectedThumbs)
    if (!t->FullName.isEmpty()) names << t->FullName;
  return names;
}

// ---------------------------------------------------------------------------------------------
// The browser's menu.

void TFormBrowsePictures::PopupMenu1Popup() {
  // The items are enabled afresh each time the menu opens, since selection, clipboard and open
  // project may have changed in between. Layers and objects go into a project, so those two items
  // also need an open one.
  const bool selection = ThumbsBrowser1->SelectedThumbsCount() > 0;
  const bool project = Project_IsOpen();
  MenuItem_LoadAsProject->setEnabled(selection);
  MenuItem_LoadAsLayer->setEnabled(selection && project);
  MenuItem_LoadAsObject->setEnabled(selection && project);
  MenuItem_DeleteFiles->setEnabled(selection);
  MenuItem_CopyFiles->setEnabled(selection);
  MenuItem_CutFiles->setEnabled(selection);
  TStringList clip;
  GetClipboardFiles(&clip);
  // Pasting needs files on the clipboard and a known folder to put them in.
  MenuItem_PasteFiles->setEnabled(clip.Count() > 0 && !CurrentFolder.isEmpty());
  MenuItem_Convert->setEnabled(selection);
  MenuItem_RotateMarked->setEnabled(ThumbsBrowser1->ShowRotateButtons() && ThumbsBrowser1->MarkedForRotationCount() > 0);
}

void TFormBrowsePictures::RecreateThumbnails() {
  // The order matters: loading stops before the cache and the thumbs are taken away, and the
  // refresh comes last to fill the view again.
  ThumbsBrowser1->StopLoading();
  ThumbsBrowser1->PurgeCache(false, true);
  ThumbsBrowser1->ClearThumbs(false);
  ThumbsBrowser1->RefreshFolders();
}

void TFormBrowsePictures::DeleteSelectedFiles() {
  const int32_t n = ThumbsBrowser1->SelectedThumbsCount();
  if (n == 0) return;
  // The question names the files, so the user sees which ones go.
  constexpr int32_t Named = 10;
  QStringList names;
  for (const QString& f : SelectedFiles().mid(0, Named)) names << QFileInfo(f).fileName();
  // At most ten names are listed. With 13 files selected, ten names are followed by "... and 3
  // more".
  if (n > Named) names << QStringLiteral("... and %1 more").arg(n - Named);
  // Any answer other than Yes leaves the files alone, including closing the question.
  if (MessageDlg(QStringLiteral("Send ") + QString::number(n) + QStringLiteral(" files to the Recycle Bin?\n\n") +
                     names.join(QLatin1Char('\n')),
                 mtConfirmation, {mbYes, mbNo}, 0) != mrYes)
    return;
  // No names are passed: the processor works from the browser's own selection, so nothing may
  // change the selection between the question and this call.
  ThumbsBrowser1->ShellProcessor->DeleteFiles(1, 2);
  BrowseFolder(QString(), false);
}

void TFormBrowsePictures::CopySelectedFiles(bool Cut) {
  const QStringList names = SelectedFiles();
  if (names.isEmpty()) return;
  TStringList list;
  for (const QString& n : names) list.Add(n);
  // The intent travels with the files: a paste of files copied elsewhere never moves them.
  if (!SetClipboardFiles(&list, Cut)) return;
  // These are updated only after the clipboard has accepted the files, so a failure leaves the
  // earlier values in place.
  ClipboardFiles = names;
  LastWasCut = Cut;
}

void TFormBrowsePictures::PasteFiles() {
  if (CurrentFolder.isEmpty()) return;
  TStringList clip;
  GetClipboardFiles(&clip);
  // Files may have vanished since they were copied, so only those that still exist are passed on.
  // If none is left, nothing is copied or moved, but the view is still refreshed.
  TStringList existing;
  for (int i = 0; i < clip.Count(); ++i)
    if (FileRoad_Exists(clip.Strings(i))) existing.Add(clip.Strings(i));
  if (existing.Count() > 0) {
    QString names;
    // Each path is followed by a null character, so two files become "a", null, "b", null in one
    // string.
    for (int i = 0; i < existing.Count(); ++i) names += existing.Strings(i) + QChar(0);
    // Whether to move is read from the clipboard and not from LastWasCut, because another program
    // may have put its own files there since.
    const bool move = ClipboardFilesAreCut();
    if (move) {
      MoveFilesTo(names, CurrentFolder);
      // Moved files are gone from where the clipboard names them.
      if (QGuiApplication::clipboard()) QGuiApplication::clipboard()->clear();
    } else {
      CopyFilesTo(names, CurrentFolder);
    }
  }
  LastWasCut = false;
  BrowseFolder(QString(), false);
}

void TFormBrowsePictures::ConvertSelectedFiles(const QString& Extension) {
  if (ThumbsBrowser1->SelectedThumbsCount() == 0) return;
  // Extension comes with its dot, as in ".png", and CurrentFolder is passed along with it. The
  // refresh afterwards lets new copies show up.
  ThumbsBrowser1->ShellProcessor->ConvertFiles(CurrentFolder, Extension, 1, 2);
  BrowseFolder(QString(), false);
}

void TFormBrowsePictures::RotateMarkedFiles() {
  // This depends on the marks set with the rotate buttons, not on the selection.
  if (ThumbsBrowser1->MarkedForRotationCount() == 0) return;
  ThumbsBrowser1->ShellProcessor->RotateMarkedPictures(3, 2);
  BrowseFolder(QString(), false);
}

void TFormBrowsePictures::PrintFiles() {
  auto dialog = std::make_unique<TSI_PrintPrev_DLG_form>(this);
  dialog->SetBrowser(ThumbsBrowser1);
  dialog->HideDPIPanel();
  if (ShowModalForm(*dialog) != QDialog::Accepted) return;
  TThumbsBrowserPrintProcessor& print = *ThumbsBrowser1->PrintProcessor;
  const uint32_t flags = dialog->OptionsValue();
  // Each of the four bytes of the options becomes one entry, lowest byte first: 0x04030201 gives
  // 1, 2, 3, 4.
  for (int i = 0; i < 4; ++i) print.CaptionFlags[i] = uint8_t((flags >> (8 * i)) & 0xFF);
  print.OnProgress = [this](TThumbsPrintPage*, int32_t p) { ProgressRoutine(p); };
  print.SetupPages(dialog->NRows, dialog->NCols, dialog->PickMode, 2);
  // The sizes are copied because the dialog is destroyed on the next line, before printing starts.
  const double w = dialog->WidthInch, h = dialog->HeightInch;
  dialog.reset();
  // Without a configured printer the system's print dialog offers one (printing to a PDF file is
  // always among them); a cancel there is no failure.
  bool cancelled = false;
  // The callback returns true to go on with printing. It holds a reference to the local variable
  // cancelled, so it must not outlive this method and is removed right after PrintPages.
  print.OnPrinterSetup = [this, &cancelled](QPrinter& Printer) {
    // With no printer installed the class library falls back to a PDF printer without a file.
    const bool ready = Printer.outputFormat() == QPrinter::NativeFormat ? Printer.isValid()
                                                                         : !Printer.outputFileName().isEmpty();
    if (ready) return true;
    QPrintDialog choose(&Printer, this);
    cancelled = ShowModalForm(choose) != mrOk;
    return !cancelled;
  };
  // The processor is kept between print jobs, so an error text from an earlier one has to go
  // before it can be mistaken for a new one.
  print.PrintError.clear();
  const bool printed = print.PrintPages(w, h);
  print.OnPrinterSetup = nullptr;
  // A cancelled print dialog also makes PrintPages fail, but gets no message. Otherwise the
  // processor's own text is shown or, if it left none, a general one.
  if (!printed && !cancelled)
    MessageDlg(print.PrintError.isEmpty() ? QStringLiteral("The pages could not be printed: no printer is ready.")
                                          : print.PrintError,
               mtError, {mbOK}, 0);
}

void TFormBrowsePictures::ProgressRoutine(int32_t Percent) {
  // The progress window is made at the first report and serves the later ones while the pointer is
  // set.
  if (!FormProgress) {
    FormProgress = new TFormProgress();
    FormProgress->show();
  }
  // Handling events here keeps the windows alive during long work and lets the Escape key reach
  // keyPressEvent. It can also close the progress window, so the pointer is tested again before
  // use.
  QCoreApplication::processEvents();
  if (!FormProgress) return;
  FormProgress->SetProgress(Percent, 100);
  if (Percent >= 100) FormProgress->close();
}

// ---------------------------------------------------------------------------------------------
// Favourites.

void TFormBrowsePictures::RebuildFavoritesMenu() {
  // Clearing the menu deletes its old actions together with their connections, so rebuilding does
  // not pile up handlers.
  MenuItem_Favorites->clear();
  for (const QString& f : Favorites) {
    QAction* a = MenuItem_Favorites->addAction(MenuLetters_Plain(FavoriteCaption(f)));
    a->setToolTip(f);
    // The path is captured by value, since the list may change while the menu exists. Setting it
    // in the tree lets the usual change handler do the browsing.
    connect(a, &QAction::triggered, this, [this, f] { ShellTree1->SetPath(f); });
  }
  MenuItem_Favorites->setEnabled(!Favorites.isEmpty());
}

void TFormBrowsePictures::AddFavorite() {
  const QString path = ShellTree1->Path();
  if (path.isEmpty()) return;
  // Removing the path first means a folder added again moves to the front instead of appearing
  // twice. The limit of ten matches the slots ReadSettings reads, so an eleventh favourite pushes
  // out the last one. The list is stored when the window closes.
  Favorites.removeAll(path);
  Favorites.prepend(path);
  while (Favorites.size() > 10) Favorites.removeLast();
  RebuildFavoritesMenu();
}

// ---------------------------------------------------------------------------------------------
// Window.

void TFormBrowsePictures::CloseBrowser() { close(); }

void TFormBrowsePictures::closeEvent(QCloseEvent* Event) {
  // Loading stops first, so the hidden window does not go on reading pictures.
  ThumbsBrowser1->StopLoading();
  WriteSettings();
  hide();
  // Ignoring the event keeps Qt from carrying out the close itself. The window is only hidden and
  // can be shown again with its browser and settings intact.
  Event->ignore();
}

void TFormBrowsePictures::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // Folders may have changed while the window was hidden, so the tree is refreshed at every show.
  ShellTree1->RefreshAll();
}

void TFormBrowsePictures::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape) {
    // Escape aborts both kinds of long work without asking which is running, and it does not close
    // the window. The key arrives during such work because ProgressRoutine handles events.
    ThumbsBrowser1->PrintProcessor->Abort();
    ThumbsBrowser1->ShellProcessor->Abort();
    ShowMessage(QStringLiteral("aborted"));
    return;
  }
  QWidget::keyPressEvent(Event);
}

bool TFormBrowsePictures::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Panel_MoveForm) {
    if (Event->type() == QEvent::MouseButtonPress) {
      auto* e = static_cast<QMouseEvent*>(Event);
      if (e->button() == Qt::LeftButton) {
        FDragging = true;
        // Mouse and window positions at the press are both kept, in screen coordinates, because
        // positions relative to the strip would shift as the window moves.
        FDragStart = e->globalPosition().toPoint();
        FDragWindowStart = pos();
      }
    } else if (Event->type() == QEvent::MouseMove && FDragging) {
      auto* e = static_cast<QMouseEvent*>(Event);
      // The new position comes from the start of the drag, so rounding or skipped moves do not add
      // up. A window at 100, 100 pressed at 500, 300 and dragged to 520, 310 moves to 120, 110.
      move(FDragWindowStart + e->globalPosition().toPoint() - FDragStart);
    } else if (Event->type() == QEvent::MouseButtonRelease) {
      FDragging = false;
    }
  }
  // The base class returns false, so the strip still receives the events watched here.
  return QWidget::eventFilter(Watched, Event);
}

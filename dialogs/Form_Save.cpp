// The save picture window: name, type, folder, previews and the Save road. The option pages of
// the file types are in Form_Save_Options.cpp.
#include "dialogs/Form_Save.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QThread>
#include <QtGui/QCloseEvent>
#include <QtGui/QFileSystemModel>
#include <QtGui/QResizeEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <cmath>
#include <functional>
#include <utility>

#include "KG_Comps/ScreenAdjust.h"
#include "base/FileFormats.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "base/Utils.h"
#include "dialogs/ItemProp.h"
#include "dialogs/MessageQueries.h"
#include "dialogs/ShellTree.h"
#include "dialogs/ZoomPreviewView.h"
#include "document/ImageIO.h"
#include "document/Kavro_Editor_LayerGroups.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/MenuLetters.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Shell.h"
#include "platform/win/ShellIcons.h"

// The row number doubles as the index in the type box, which BuildControls fills in this order.
// SaveFileTypeIndex walks a fixed 13 rows, so a new row needs that bound changed as well.
const TSaveFileType SaveFileTypes[13] = {
    {"Windows Bitmap (BMP)", TFileFormat::Bmp},
    {"Jpeg (JPG)", TFileFormat::Jpeg},
    {"Gif (GIF)", TFileFormat::Gif},
    {"Tiff Bitmap (TIFF)", TFileFormat::Tiff},
    {"Portable Network Graphics (PNG)", TFileFormat::Png},
    {"PaintBrush (PCX)", TFileFormat::Pcx},
    {"Targa (TGA)", TFileFormat::Targa},
    {"Portable Pixmap (PXM)", TFileFormat::PortableAnyMap},
    {"Portable Pixmap (PPM)", TFileFormat::PortablePixmap},
    {"Portable GreyMap (PGM)", TFileFormat::PortableGreymap},
    {"Portable Bitmap (PBM)", TFileFormat::PortableBitmap},
    {"Jpeg 2000 (JP2000)", TFileFormat::Jpeg2000CodeStream},
    {"Windows Icon (ICO)", TFileFormat::Icon},
};

namespace {

const QString Section = QStringLiteral("TForm_Save");
constexpr int MaxFavourites = 10;

// The format of an extension; the portable kinds have no list of their own among the formats.
TFileFormat FormatOfExtension(const QString& Ext) {
  static const std::pair<const char*, TFileFormat> portable[] = {{".pxm", TFileFormat::PortableAnyMap},
                                                                 {".ppm", TFileFormat::PortablePixmap},
                                                                 {".pgm", TFileFormat::PortableGreymap},
                                                                 {".pbm", TFileFormat::PortableBitmap}};
  for (const auto& [ext, format] : portable)
    if (Ext.compare(QLatin1String(ext), Qt::CaseInsensitive) == 0) return format;
  return FileFormats_FormatFromExtension(Ext);
}

// Rounds to whole kilobytes, and a half goes to the even neighbour in the default rounding mode:
// 2.5 gives 2, 3.5 gives 4, and a file of 300 bytes shows 0.
QString KBText(double KB) { return QString::number(std::nearbyint(KB), 'f', 0); }

QToolButton* ToolButton(QWidget* Parent, QStyle::StandardPixmap Icon, const QString& Hint) {
  auto* b = new QToolButton(Parent);
  b->setIcon(Parent->style()->standardIcon(Icon));
  b->setToolTip(Hint);
  b->setAutoRaise(true);
  return b;
}

// A page whose children are placed by hand: placed again whenever the page gets its size, which
// the tabs give it only once they are laid out (not while the window is still hidden).
class TPlacedPage : public QWidget {
 public:
  TPlacedPage(QWidget* Parent, std::function<void()> Place) : QWidget(Parent), FPlace(std::move(Place)) {}

 protected:
  void resizeEvent(QResizeEvent* Event) override {
    QWidget::resizeEvent(Event);
    FPlace();
  }

 private:
  std::function<void()> FPlace;
};

}  // namespace

// Gives -1 for a format without a row; as a combo box index that means no selection.
int32_t SaveFileTypeIndex(TFileFormat FormatId) {
  for (int i = 0; i < 13; ++i)
    if (SaveFileTypes[i].FormatId == FormatId) return i;
  return -1;
}

// Cuts the last suffix only when it belongs to a picture format that can be read or saved. So
// photo.jpg becomes photo, while photo.v2 stays whole and can be saved as photo.v2.png.
QString SaveDialog_NameWithoutExtension(const QString& Typed) {
  const QString suffix = QFileInfo(Typed).suffix();
  if (suffix.isEmpty()) return Typed;
  const QString ext = QLatin1Char('.') + suffix;
  if (FileFormats_IsExtensionOf(ext, TFileFormat::AllReadable) ||
      FileFormats_IsExtensionOf(ext, TFileFormat::AllSavable))
    return Typed.left(Typed.size() - ext.size());
  return Typed;
}

// Turns typed text into a full path: a leading ~ means the home folder, an absolute path stays,
// and the rest is taken from Folder. With Folder /a/b, pic gives /a/b/pic and ../pic gives /a/pic.
QString SaveDialog_TypedPath(const QString& Typed, const QString& Folder) {
  QString path = Typed;
  if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) path = QDir::homePath() + path.mid(1);
  else if (!QDir::isAbsolutePath(path)) path = IncludeBackslash(Folder) + path;
  // A typed name without folders keeps the folder as it is written.
  return Typed.contains(QLatin1Char('/')) || Typed.startsWith(QLatin1Char('~')) ? QDir::cleanPath(path) : path;
}

TForm_Save::TForm_Save(QWidget* Parent) : TEditDialog(Parent), SaveIO(std::make_unique<TImageEnIO>()) {
  setObjectName(QStringLiteral("Form_Save"));
  setWindowTitle(QStringLiteral("Save Picture to File"));
  setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  // The form deletes itself once closed, so it has to be created with new and the opener must not
  // use its pointer afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setMinimumSize(600, 500);
  resize(790, 590);
  Picture.SetPixelFormat(pf24bit);
  BuildControls();
  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  const QString temp = G_InstanceTempFolder.isEmpty() ? QDir::tempPath() : G_InstanceTempFolder;
  // Only a first value, so that the removals in MakePreview and the destructor have a name to work
  // on; MakePreview replaces it with one that ends in the chosen extension.
  PreviewFile = IncludeBackslash(temp) + QStringLiteral("%temp.anyext");
}

TForm_Save::~TForm_Save() {
  if (!PreviewFile.isEmpty()) FileRoad_Remove(PreviewFile);
}

void TForm_Save::BuildControls() {
  // The preview docks beside the rest, inside a window of its own so that it can float.
  PreviewHost = new QMainWindow(this);
  // A QMainWindow is a top-level window by default even with a parent; this flag makes it an
  // ordinary child that the layout can hold.
  PreviewHost->setWindowFlags(Qt::Widget);
  auto* central = new QWidget(PreviewHost);
  PreviewHost->setCentralWidget(central);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 6, 6, 6);
  outer->addWidget(PreviewHost, 1);

  auto* left = new QVBoxLayout(central);
  left->setContentsMargins(0, 0, 0, 0);
  auto* names = new QGridLayout;
  Label_FileName = new QLabel(QStringLiteral("File Name"), central);
  Edit_Name = new QLineEdit(central);
  Label_FileType = new QLabel(QStringLiteral("File Type"), central);
  ComboBox_FileExtensions = new QComboBox(central);
  for (const TSaveFileType& t : SaveFileTypes) ComboBox_FileExtensions->addItem(QString::fromLatin1(t.Caption));
  ToolButton_Filter = ToolButton(central, QStyle::SP_FileDialogContentsView, QStringLiteral("Apply Filter by File Type to Files List"));
  ToolButton_Filter->setCheckable(true);
  names->addWidget(Label_FileName, 0, 0);
  names->addWidget(Edit_Name, 0, 1, 1, 2);
  names->addWidget(Label_FileType, 1, 0);
  names->addWidget(ComboBox_FileExtensions, 1, 1);
  names->addWidget(ToolButton_Filter, 1, 2);
  names->setColumnStretch(1, 1);
  left->addLayout(names);

  auto* bar = new QHBoxLayout;
  Image1 = ToolButton(central, QStyle::SP_DirHomeIcon, QStringLiteral("Predefined Folders"));
  PopupMenu_Shortcuts = new QMenu(this);
  Image1->setMenu(PopupMenu_Shortcuts);
  Image1->setPopupMode(QToolButton::InstantPopup);
  PTShellCombo1 = new QComboBox(central);
  PTShellCombo1->setEditable(true);
  PTShellCombo1->setToolTip(QStringLiteral("Select a Folder"));
  PTShellCombo1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  PTShellCombo1->setMinimumContentsLength(12);
  ToolButton_showTree = ToolButton(central, QStyle::SP_DirOpenIcon, QStringLiteral("Show Folders Tree View"));
  ToolButton_showTree->setCheckable(true);
  ToolButton_showTree->setChecked(true);
  ToolButton_ViewMode = ToolButton(central, QStyle::SP_FileDialogDetailedView, QStringLiteral("Choose Different Viewing Option"));
  PopupMenu_ShellList_ViewMode = new QMenu(this);
  QAction* simple = PopupMenu_ShellList_ViewMode->addAction(QStringLiteral("Simple List"));
  QAction* report = PopupMenu_ShellList_ViewMode->addAction(QStringLiteral("Report"));
  simple->setCheckable(true);
  report->setCheckable(true);
  simple->setChecked(true);
  ToolButton_ViewMode->setMenu(PopupMenu_ShellList_ViewMode);
  ToolButton_ViewMode->setPopupMode(QToolButton::InstantPopup);
  ToolButton_FolderBack = ToolButton(central, QStyle::SP_ArrowBack, QStringLiteral("Go Back To Previous Folder"));
  ToolButton_FolderUp = ToolButton(central, QStyle::SP_FileDialogToParent, QStringLiteral("Go Up a Level"));
  ToolButton_FolderCreateNew = ToolButton(central, QStyle::SP_FileDialogNewFolder, QStringLiteral("Create New Folder"));
  bar->addWidget(Image1);
  bar->addWidget(PTShellCombo1, 1);
  for (QToolButton* b : {ToolButton_showTree, ToolButton_ViewMode, ToolButton_FolderBack, ToolButton_FolderUp,
                         ToolButton_FolderCreateNew})
    bar->addWidget(b);
  left->addLayout(bar);

  Splitter1 = new QSplitter(Qt::Horizontal, central);
  Panel_DirTree = new QWidget(Splitter1);
  auto* treeBox = new QVBoxLayout(Panel_DirTree);
  treeBox->setContentsMargins(0, 0, 0, 0);
  PTShellTree1 = new TShellTree(Panel_DirTree);
  PTShellTree1->SetOptions(TF_FOLDERS | TF_HIDDEN);
  treeBox->addWidget(PTShellTree1);
  ShellList_Model = new QFileSystemModel(this);
  ShellList_Model->setIconProvider(Shell_NameIconProvider());
  // AllDirs exempts folders from the name filters, so they stay visible and can be opened while
  // the files are limited to the chosen type.
  ShellList_Model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
  ShellList_Model->setNameFilterDisables(false);
  ShellList_Model->setReadOnly(true);
  ShellList_Views = new QStackedWidget(Splitter1);
  ShellList_Simple = new QListView(ShellList_Views);
  ShellList_Simple->setAccessibleName(QStringLiteral("Files"));
  ShellList_Simple->setModel(ShellList_Model);
  ShellList_Simple->setViewMode(QListView::ListMode);
  ShellList_Simple->setFlow(QListView::TopToBottom);
  ShellList_Simple->setWrapping(true);
  ShellList_Simple->setResizeMode(QListView::Adjust);
  ShellList_Report = new QTreeView(ShellList_Views);
  ShellList_Report->setModel(ShellList_Model);
  ShellList_Report->setRootIsDecorated(false);
  ShellList_Report->setSortingEnabled(true);
  // The sort is done by the model, which both views share, so the simple list follows the column
  // chosen in the report.
  ShellList_Report->sortByColumn(0, Qt::AscendingOrder);
  ShellList_Views->addWidget(ShellList_Simple);
  ShellList_Views->addWidget(ShellList_Report);
  PTShellList1 = ShellList_Simple;
  Splitter1->addWidget(Panel_DirTree);
  Splitter1->addWidget(ShellList_Views);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({180, 250});
  left->addWidget(Splitter1, 1);
  CompleteLabel = new QLabel(central);
  CompleteLabel->setTextFormat(Qt::PlainText);
  CompleteLabel->setMinimumWidth(50);
  // With its text ignored by the layout, a long path cannot widen the window; RefreshCompleteLabel
  // shortens the text to the width the label is given.
  CompleteLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  left->addWidget(CompleteLabel);
  left->addWidget(BuildOptionPages());

  Panel_PicPreview = new QDockWidget(QStringLiteral("Preview"), PreviewHost);
  // DockWidgetClosable is left out, so the dock has no close button and nothing here has to bring
  // the preview back.
  Panel_PicPreview->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  auto* previewPanel = new QWidget(Panel_PicPreview);
  auto* pv = new QVBoxLayout(previewPanel);
  pv->setContentsMargins(2, 2, 2, 2);
  PageControl_Preview = new QTabWidget(previewPanel);
  ImageEnView1 = new TZoomPreviewView(PageControl_Preview);
  ImageEnView2 = new TZoomPreviewView(PageControl_Preview);
  FOnFilePage = new TPlacedPage(PageControl_Preview, [this] { LayoutOnFilePage(); });
  ImageEnView_OverWrite = new TZoomPreviewView(FOnFilePage);
  FOnFileInfo = new QWidget(FOnFilePage);
  auto* info = new QVBoxLayout(FOnFileInfo);
  info->setContentsMargins(0, 0, 0, 0);
  Label_IsOverwrite = new QLabel(FOnFileInfo);
  Label_OnFile_Name = new QLabel(FOnFileInfo);
  Label_OnFile_Date = new QLabel(FOnFileInfo);
  Label_OnFile_Size = new QLabel(FOnFileInfo);
  Label_Onfile_ImgIdx = new QLabel(FOnFileInfo);
  for (QLabel* l : {Label_IsOverwrite, Label_OnFile_Name, Label_OnFile_Date, Label_OnFile_Size, Label_Onfile_ImgIdx}) {
    l->setWordWrap(true);
    info->addWidget(l);
  }
  info->addStretch(1);
  PageControl_Preview->addTab(ImageEnView1, QStringLiteral("Saved"));
  PageControl_Preview->addTab(ImageEnView2, QStringLiteral("In Memory"));
  // This tab must stay third: RefreshOnFile shows and hides it by its index 2.
  PageControl_Preview->addTab(FOnFilePage, QStringLiteral("On File"));
  pv->addWidget(PageControl_Preview, 1);
  Label_Zoom = new QLabel(QStringLiteral("100 %"), previewPanel);
  lab_filesize_after = new QLabel(QStringLiteral("Kbytes: 0"), previewPanel);
  Label_filesize_before = new QLabel(QStringLiteral("Kbytes: 0"), previewPanel);
  Label_OnFile_Size1 = new QLabel(QStringLiteral("Kbytes: 0"), previewPanel);
  auto* sizes = new QGridLayout;
  sizes->addWidget(lab_filesize_after, 0, 0);
  sizes->addWidget(Label_Zoom, 0, 1, Qt::AlignRight);
  sizes->addWidget(Label_filesize_before, 1, 0);
  sizes->addWidget(Label_OnFile_Size1, 2, 0);
  pv->addLayout(sizes);
  previewPanel->setMinimumWidth(250);
  Panel_PicPreview->setWidget(previewPanel);
  PreviewHost->addDockWidget(Qt::RightDockWidgetArea, Panel_PicPreview);
  PreviewHost->resizeDocks({Panel_PicPreview}, {320}, Qt::Horizontal);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button_Save = new QPushButton(QStringLiteral("Save"), this);
  Button_Close = new QPushButton(QStringLiteral("Close"), this);
  Button_Save->setDefault(true);
  buttons->addWidget(Button_Save);
  buttons->addWidget(Button_Close);
  outer->addLayout(buttons);

  // ---- wiring
  connect(Button_Save, &QPushButton::clicked, this, [this] { SaveButtonAction(); });
  connect(Button_Close, &QPushButton::clicked, this, [this] { close(); });
  // textEdited comes from typing alone, so the setText calls in this form do not run the handler;
  // the click handler of the lists therefore calls NameOrTypeChanged itself.
  connect(Edit_Name, &QLineEdit::textEdited, this, [this] { NameOrTypeChanged(false); });
  // This signal also comes when code changes the index, which is why ExecuteSaveDialog sets the
  // type under Busy.
  connect(ComboBox_FileExtensions, &QComboBox::currentIndexChanged, this, [this] { NameOrTypeChanged(true); });
  connect(ToolButton_Filter, &QToolButton::toggled, this, [this] { ApplyListFilter(); });
  connect(ToolButton_showTree, &QToolButton::toggled, this, [this](bool on) { SetTreeShown(on); });
  connect(simple, &QAction::triggered, this, [this] { SetListReport(false); });
  connect(report, &QAction::triggered, this, [this] { SetListReport(true); });
  connect(ToolButton_FolderBack, &QToolButton::clicked, this, [this] { FolderBack(); });
  connect(ToolButton_FolderUp, &QToolButton::clicked, this, [this] { FolderUp(); });
  connect(ToolButton_FolderCreateNew, &QToolButton::clicked, this, [this] { CreateNewFolder(); });
  connect(PTShellCombo1, &QComboBox::textActivated, this, [this](const QString& text) {
    if (QFileInfo(text).isDir()) OpenFolder(text, true);
  });
  PTShellTree1->OnChange = [this](TShellTree*) {
    // OpenFolder moves the tree itself under Busy. Without this test that move could open the
    // folder a second time and record it twice.
    if (!Busy && !PTShellTree1->Path().isEmpty()) OpenFolder(PTShellTree1->Path(), true);
  };
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(ShellList_Simple),
                                  static_cast<QAbstractItemView*>(ShellList_Report)}) {
    connect(view, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
      if (ShellList_Model->isDir(index)) OpenFolder(ShellList_Model->filePath(index), true);
    });
    connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
      const QFileInfo file = ShellList_Model->fileInfo(index);
      if (file.isDir() || file.suffix().isEmpty()) return;
      // completeBaseName drops just the last suffix: a.b.png puts a.b in the box. The type box
      // stays as it is, so the path ends in the chosen type's extension.
      Edit_Name->setText(file.completeBaseName());
      NameOrTypeChanged(false);
    });
  }
  for (TZoomPreviewView* v : {ImageEnView1, ImageEnView2, ImageEnView_OverWrite}) {
    v->OnZoomChanged = [this](TZoomPreviewView* s) { PreviewZoomed(s); };
    v->OnScrolled = [this](TZoomPreviewView* s) { PreviewZoomed(s); };
  }
  ConnectOptionControls();
}

// ---- the entry

void TForm_Save::ExecuteSaveDialog(const QString& FileName_, const QString& Extension_, const TBitmap& Picture_,
                                   const TIOParams& IOParams, const QString& Folder, bool Transparent) {
  // Comes first because it restores the stored choices, which the lines below may override for
  // this picture. It also ends with Busy cleared, so the parts that follow set the flag
  // themselves.
  ReadSettings();
  // The colours last chosen were for another picture: this one's alpha is kept unless the user
  // chooses otherwise here.
  if (Transparent) {
    Busy = true;
    CB_PNG_Colors->setCurrentIndex(0);
    Busy = false;
  }
  FileName = FileName_;
  FullFileName = IncludeBackslash(Folder) + FileName;
  Extension = Extension_;
  FormatId = FormatOfExtension(Extension);
  Picture.Assign(Picture_);
  Picture.SetPixelFormat(pf24bit);
  // The layers with transparency are those of the picture saved now.
  FTransparentMade = false;
  SaveIO->Params = IOParams;
  BuildShortcutsMenu();
  // Centred on the window that opened it.
  if (QWidget* owner = QApplication::activeWindow(); owner && owner != this)
    move(owner->geometry().center() - rect().center());
  // The window is shown and its events handled before the fields are filled, because
  // RefreshCompleteLabel cuts the path to the label's width, which is known only after layout.
  show();
  QApplication::processEvents();

  // Setting the type index would otherwise run NameOrTypeChanged and make a preview from
  // half-filled fields.
  Busy = true;
  ControlsToParams();
  // An index of -1 leaves the box without a selection when the format is not in the table; a name
  // typed then takes the Project branch in NameOrTypeChanged.
  ComboBox_FileExtensions->setCurrentIndex(SaveFileTypeIndex(FormatId));
  Edit_Name->setText(QFileInfo(FileName).completeBaseName());
  // Under Busy this sets FullFileName but leaves the label and the On File page alone, so the next
  // two calls refresh them. A folder that does not exist leaves the path unchanged.
  OpenFolder(QFileInfo(FullFileName).absolutePath(), true);
  RefreshCompleteLabel();
  RefreshOnFile();
  ParamsToControls();
  EnableImageIndexFields();
  ShowFormatPage();
  ApplyListFilter();
  ImageEnView2->SetPicture(BitmapToQImage(Picture));
  // Three bytes for each pixel of the 24-bit picture: 800 x 600 gives 1440000 bytes, shown as 1406
  // KB.
  Label_filesize_before->setText(QStringLiteral("In Memory: ") +
                                 KBText(double(Picture.Width()) * Picture.Height() * 3 / 1024) + QStringLiteral(" KB"));
  Busy = false;
  // Has to follow the clearing of Busy, as MakePreview returns at once while it is set.
  MakePreview();
}

// ---- name, type, folder

void TForm_Save::RefreshCompleteLabel() {
  const QFontMetrics fm(CompleteLabel->font());
  // Cuts the middle, so the start of the path and the file name stay readable; the tooltips carry
  // the full text. The floor of 50 covers a label that has no useful width yet.
  CompleteLabel->setText(fm.elidedText(FullFileName, Qt::ElideMiddle, std::max(50, CompleteLabel->width())));
  CompleteLabel->setToolTip(FullFileName);
  Edit_Name->setToolTip(FullFileName);
}

QString TForm_Save::CurrentFolder() const {
  return FolderHistoryPosition >= 0 && FolderHistoryPosition < FolderHistory.size() ? FolderHistory[FolderHistoryPosition]
                                                                                   : QFileInfo(FullFileName).absolutePath();
}

// Rebuilds the path from the typed name, the open folder and the type. A name change ends once the
// On File page is refreshed; a type change also switches the option page and encodes a new
// preview, since size and look depend on the format.
void TForm_Save::NameOrTypeChanged(bool TypeChanged) {
  if (Busy) return;
  const int index = ComboBox_FileExtensions->currentIndex();
  FormatId = index >= 0 ? SaveFileTypes[index].FormatId : TFileFormat::Project;
  Extension = FileFormats_DefaultExtension(FormatId, false);
  // With PNG chosen and /a open, typing pic.jpg gives /a/pic and then /a/pic.png: a typed picture
  // extension does not change the type.
  FullFileName = SaveDialog_TypedPath(SaveDialog_NameWithoutExtension(Edit_Name->text()), CurrentFolder()) + Extension;
  FileName = QFileInfo(FullFileName).fileName();
  RefreshCompleteLabel();
  ApplyListFilter();
  RefreshOnFile();
  if (!TypeChanged) return;
  ShowFormatPage();
  ControlsToParams();
  MakePreview();
}

// Shows a folder in the list, the tree and the folder box, and moves the file path into it. Record
// is true for a new destination and false for a step back through the history. A path that is no
// folder changes nothing.
void TForm_Save::OpenFolder(const QString& Folder, bool Record) {
  const QString folder = QDir::cleanPath(QDir(Folder).absolutePath());
  if (!QFileInfo(folder).isDir()) return;
  if (Record) {
    ++FolderHistoryPosition;
    // The new folder goes right after the current one and the later entries stay behind it: with
    // A, B, C and the position on A, opening D gives A, D, B, C. The limit keeps the insert
    // position within the list.
    FolderHistory.insert(std::min<qsizetype>(FolderHistoryPosition, FolderHistory.size()), folder);
  }
  const QModelIndex root = ShellList_Model->setRootPath(folder);
  ShellList_Simple->setRootIndex(root);
  ShellList_Report->setRootIndex(root);
  // The old value is put back later rather than false, because ExecuteSaveDialog calls this while
  // it holds Busy itself.
  const bool busy = Busy;
  Busy = true;
  if (PTShellTree1->Path() != folder) PTShellTree1->SetPath(folder);
  // The folder combo holds the way down to the folder.
  PTShellCombo1->clear();
  QStringList chain;
  // Climbs by taking the parent each time: /a/b gives /, /a, /a/b, and the last entry is then
  // selected. The path was made absolute and cleaned above, so the climb reaches a root and ends.
  for (QString f = folder;; f = QFileInfo(f).absolutePath()) {
    chain.prepend(f);
    if (QDir(f).isRoot()) break;
  }
  for (const QString& f : chain) PTShellCombo1->addItem(Shell_NameIconProvider()->icon(QFileInfo(f)), f);
  PTShellCombo1->setCurrentIndex(PTShellCombo1->count() - 1);
  Busy = busy;
  if (!FileName.isEmpty()) {
    FullFileName = IncludeBackslash(folder) + FileName;
    if (!Busy) {
      RefreshCompleteLabel();
      RefreshOnFile();
    }
  }
}

// The first entry has nothing before it. Passing false keeps the list as it is, so that stepping
// back does not record another visit.
void TForm_Save::FolderBack() {
  if (FolderHistoryPosition <= 0) return;
  --FolderHistoryPosition;
  OpenFolder(FolderHistory[FolderHistoryPosition], false);
}

void TForm_Save::FolderUp() {
  QDir dir(CurrentFolder());
  if (dir.cdUp()) OpenFolder(dir.absolutePath(), true);
}

void TForm_Save::CreateNewFolder() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FileRoad_MakeFolder(Shell_NewFolderName(CurrentFolder()));
  QApplication::restoreOverrideCursor();
  PTShellTree1->RefreshAll();
}

void TForm_Save::SetTreeShown(bool Shown) {
  Panel_DirTree->setVisible(Shown);
  if (ToolButton_showTree->isChecked() != Shown) ToolButton_showTree->setChecked(Shown);
}

void TForm_Save::SetListReport(bool Report) {
  // Page 0 is the simple list and page 1 the report, in the order BuildControls added them; the
  // menu's two actions have the same order.
  ShellList_Views->setCurrentIndex(Report ? 1 : 0);
  PTShellList1 = Report ? static_cast<QAbstractItemView*>(ShellList_Report) : ShellList_Simple;
  const auto actions = PopupMenu_ShellList_ViewMode->actions();
  actions[0]->setChecked(!Report);
  actions[1]->setChecked(Report);
}

QString TForm_Save::ListFilterMask() const {
  return ToolButton_Filter->isChecked() ? FileFormats_BuildFileMask(FormatId, QStringLiteral(";"))
                                        : FileFormats_BuildFileMask(TFileFormat::AllSavable, QStringLiteral(";"));
}

// A sole *.* from the mask builder is taken to mean that it has no extensions for the format. For
// the portable kinds it becomes, for example, *.pgm. The range test needs these kinds to stay next
// to one another in TFileFormat.
void TForm_Save::ApplyListFilter() {
  QStringList masks = ListFilterMask().split(QLatin1Char(';'), Qt::SkipEmptyParts);
  // The portable kinds have no list of their own: their extension alone.
  if (masks == QStringList{QStringLiteral("*.*")} && FormatId >= TFileFormat::PortableAnyMap &&
      FormatId <= TFileFormat::PortableBitmap)
    masks = {QLatin1Char('*') + Extension};
  ShellList_Model->setNameFilters(masks);
}

// ---- shortcuts and favourites

void TForm_Save::BuildShortcutsMenu() {
  // Built anew each time, since the favourites and the last folder change. The folders are
  // captured by value because the actions run after this method has ended.
  PopupMenu_Shortcuts->clear();
  QMenu* standard = PopupMenu_Shortcuts->addMenu(QStringLiteral("Standard"));
  const QString documents = Shell_SpecialFolderPath(CSIDL_PERSONAL);
  const QString desktop = Shell_SpecialFolderPath(CSIDL_DESKTOPDIRECTORY);
  QAction* a = standard->addAction(QStringLiteral("My Documents"), this, [this, documents] { OpenFolder(documents, true); });
  a->setEnabled(QFileInfo(documents).isDir());
  a = standard->addAction(QStringLiteral("Desktop"), this, [this, desktop] { OpenFolder(desktop, true); });
  a->setEnabled(QFileInfo(desktop).isDir());
  QMenu* favourites = PopupMenu_Shortcuts->addMenu(QStringLiteral("Favorites"));
  favourites->addAction(QStringLiteral("Add this folder to Favorites"), this, [this] { AddFolderToFavourites(); });
  favourites->addSeparator();
  for (const QString& f : Favourites) {
    // A favourite at the root of the file system shows the root itself.
    const QString caption = QDir(f).isRoot() ? f : QFileInfo(QDir::cleanPath(f)).fileName();
    favourites->addAction(MenuLetters_Plain(caption), this, [this, f] { OpenFolder(f, true); })->setToolTip(f);
  }
  const QString last = G_LastFolder_SaveRaster;
  a = PopupMenu_Shortcuts->addAction(QStringLiteral("Last Folder"), this, [this, last] { OpenFolder(last, true); });
  a->setEnabled(!last.isEmpty() && QFileInfo(last).isDir());
}

void TForm_Save::AddFolderToFavourites() {
  // Put in front, so the newest is listed first; ReadSettings takes no more than MaxFavourites, so
  // the oldest drop out there.
  Favourites.prepend(CurrentFolder());
  BuildShortcutsMenu();
}

// ---- settings

void TForm_Save::ReadSettings() {
  Busy = true;
  resize(std::max(600, RegReadInteger(Section, QStringLiteral("Dialog_Width"), width())),
         std::max(500, RegReadInteger(Section, QStringLiteral("Dialog_Height"), height())));
  // The design width of the tree panel until the window has been laid out once.
  const int treeWidth = RegReadInteger(Section, QStringLiteral("Panel_DirTree_Width"),
                                       Panel_DirTree->isVisible() ? Panel_DirTree->width() : 180);
  // The list gets what the tree leaves of 430, but at least 100: a tree of 180 gives 180 and 250,
  // one of 400 gives 400 and 100. The splitter uses these as proportions of its real width.
  Splitter1->setSizes({std::max(40, treeWidth), std::max(100, 430 - treeWidth)});
  SetTreeShown(RegReadBool(Section, QStringLiteral("DirTree_Show"), true));
  ToolButton_Filter->setChecked(RegReadBool(Section, QStringLiteral("Filter_Active"), true));
  SetListReport(RegReadInteger(Section, QStringLiteral("Shell_List_View"), 0) != 0);
  Favourites.clear();
  for (int i = 0; i < MaxFavourites; ++i) {
    const QString f = RegReadString(Section, QStringLiteral("Shortcut_Favorite") + QString::number(i), QString());
    if (!f.isEmpty()) Favourites << f;
  }
  ReadOptionSettings();
  Busy = false;
}

void TForm_Save::WriteSettings() {
  RegWriteInteger(Section, QStringLiteral("Dialog_Width"), width());
  RegWriteInteger(Section, QStringLiteral("Dialog_Height"), height());
  RegWriteInteger(Section, QStringLiteral("Panel_DirTree_Width"), Splitter1->sizes().value(0, Panel_DirTree->width()));
  RegWriteBool(Section, QStringLiteral("DirTree_Show"), ToolButton_showTree->isChecked());
  RegWriteBool(Section, QStringLiteral("Filter_Active"), ToolButton_Filter->isChecked());
  RegWriteInteger(Section, QStringLiteral("Shell_List_View"), ShellList_Views->currentIndex() == 0 ? 0 : 1);
  for (int i = 0; i < Favourites.size(); ++i)
    RegWriteString(Section, QStringLiteral("Shortcut_Favorite") + QString::number(i), Favourites[i]);
  WriteOptionSettings();
}

// ---- saving

void TForm_Save::SaveButtonAction() {
  // A typed folder opens in the list; the name is typed there next.
  const QString typed = Edit_Name->text();
  // An empty name would resolve to the open folder itself and pass as a typed folder, hence the
  // first test.
  if (!typed.isEmpty() && QFileInfo(SaveDialog_TypedPath(typed, CurrentFolder())).isDir()) {
    OpenFolder(SaveDialog_TypedPath(typed, CurrentFolder()), true);
    Edit_Name->clear();
    NameOrTypeChanged(false);
    return;
  }
  if (AskOverwriteFile(FullFileName) == mrNo) return;
  if (!OnSavePicture) return;
  ControlsToParams();
  bool written = false;
  // While set, closeEvent refuses to close. The form deletes itself on closing, and the handler is
  // still using SaveIO, Picture and this form.
  Saving = true;
  try {
    written = OnSavePicture(this, *SaveIO, Picture, AlphaMode, FullFileName, false);
  } catch (const std::exception& e) {
    // Cleared on this road too, or the window could not be closed any more after a failed save.
    Saving = false;
    MessageDlg(QString::fromUtf8(e.what()), mtError, {mbOK}, 0);
    return;
  }
  Saving = false;
  if (!written) return;
  // Kept outside this form's section, and only after a JPEG was reported as written, so trying out
  // qualities does not change it.
  if (FormatId == TFileFormat::Jpeg)
    RegWriteInteger(QStringLiteral("Settings_General"), QStringLiteral("Last_JPEG_Qty"), SaveIO->Params.JPEG_Quality);
  const QPoint centre = PTShellList1->mapToGlobal(PTShellList1->rect().center());
  ShowTimedInfo(QStringLiteral("Saved"), 600, UnsetMarker, 1, TPoint{centre.x(), centre.y()});
  QThread::msleep(200);
  RefreshOnFile();
}

// ---- previews

void TForm_Save::MakePreview() {
  // Encodes the picture into a temporary file with the chosen options, measures it and reads it
  // back, so the Saved page shows the real losses and size of the format. Calls made while the
  // controls are being filled are dropped.
  if (Busy) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The old file goes first, since the name may change with the extension. It also means that a
  // file found below was written by this run.
  FileRoad_Remove(PreviewFile);
  const QString temp = G_InstanceTempFolder.isEmpty() ? QDir::tempPath() : G_InstanceTempFolder;
  PreviewFile = IncludeBackslash(temp) + QStringLiteral("%temp") + Extension;
  try {
    if (AlphaMode) {
      if (!FTransparentMade) {
        Layers_PictureWithTransparency(FTransparentComposite);
        FTransparentMade = true;
      }
      // With AlphaMode on, a format other than PNG writes no file here, and the size then shows as
      // 0.
      if (FormatId == TFileFormat::Png) ImgIO_SavePng32(FTransparentComposite, PreviewFile);
    } else {
      TImageEnIO io;
      // Encoding with a separate TImageEnIO keeps whatever it changes in its parameters away from
      // the user's choices in SaveIO.
      io.Params = SaveIO->Params;
      ImgIO_SaveThroughIO(Picture, PreviewFile, io, true, G_GifFlag);
      // The page shows the palette the encoder wrote. The rest of the parameters stay as chosen:
      // a file read back names its depth in its own terms, and the source's metadata must survive
      // a preview in a format that cannot hold it.
      if (FileRoad_IsFile(PreviewFile)) {
        TImageEnIO readBack;
        readBack.ParamsFromFile(PreviewFile);
        SaveIO->Params.ColorMap = readBack.Params.ColorMap;
      }
    }
  } catch (const std::exception&) {
    // The preview is best effort: a format that writes nothing shows nothing.
    FileRoad_Remove(PreviewFile);
  }
  const QFileInfo written(PreviewFile);
  SavedKB = written.exists() ? written.size() / 1024.0 : 0;
  // Writing the parameters into the controls must not count as an edit by the user, which could
  // start the next preview from inside this one.
  Busy = true;
  ParamsToControls();
  Busy = false;
  lab_filesize_after->setText(QStringLiteral("Saved: ") + KBText(SavedKB) + QStringLiteral(" KB"));
  // Stays null when there is no file or it cannot be read, so the page does not go on showing an
  // earlier preview.
  QImage shown;
  if (written.exists()) {
    try {
      TIEBitmap picture;
      TImageEnIO reader(&picture);
      reader.LoadFromFile(PreviewFile);
      shown = IEBitmapToQImage(picture);
    } catch (const std::exception&) {
    }
  }
  ImageEnView1->SetPicture(shown);
  QApplication::restoreOverrideCursor();
}

// Tells the user what a save would overwrite: name, date, size and, if it can be read, the picture
// at FullFileName. Without such a file the On File page and its size line are hidden.
void TForm_Save::RefreshOnFile() {
  const QFileInfo file(FullFileName);
  const bool exists = file.isFile();
  PageControl_Preview->setTabVisible(2, exists);
  FOnFileInfo->setVisible(exists);
  Label_OnFile_Size1->setVisible(exists);
  // Cleared before the early return, so neither the picture nor the recorded frame of the former
  // file is left behind.
  ImageEnView_OverWrite->Clear();
  FOnFileIndex = -1;
  FOnFileFormat = TFileFormat::None;
  if (!exists) return;
  Label_IsOverwrite->setText(QStringLiteral("Overwrite:"));
  Label_OnFile_Name->setText(file.fileName());
  Label_OnFile_Date->setText(QLocale().toString(file.lastModified(), QLocale::ShortFormat));
  const QString size = KBText(file.size() / 1024.0) + QStringLiteral(" Kb");
  Label_OnFile_Size->setText(size);
  Label_OnFile_Size1->setText(QStringLiteral("On File: ") + size);
  int32_t count = 0, index = 0;
  TIEBitmap picture;
  TImageEnIO io(&picture);
  try {
    io.ParamsFromFile(FullFileName);
    // Goes by the type chosen in the box, not by what the file holds. Types other than these three
    // keep count 0 and load frame 0.
    if (FormatId == TFileFormat::Gif || FormatId == TFileFormat::Tiff) {
      count = io.Params.ImageCount;
      index = SaveIO->Params.ImageIndex;
    } else if (FormatId == TFileFormat::Icon) {
      count = 16;
      index = SaveIO->Params.ImageIndex;
    }
    // A frame number past the end, such as index 3 in a file of 2 frames, loads nothing.
    if (count == 0 || index < count) {
      io.Params.ImageIndex = index;
      io.LoadFromFile(FullFileName);
      ImageEnView_OverWrite->SetPicture(IEBitmapToQImage(picture));
    }
  } catch (const std::exception&) {
    // A file that is no readable picture is overwritten all the same; it shows no picture.
  }
  FOnFileIndex = index;
  FOnFileFormat = FormatId;
  Label_Onfile_ImgIdx->setText(QStringLiteral("Frame ") + QString::number(index + 1) + QStringLiteral("(of ") +
                               QString::number(count) + QLatin1Char(')'));
  const QImage& saved = ImageEnView1->Picture();
  const QImage& onFile = ImageEnView_OverWrite->Picture();
  // Scales the file's picture so that it looks as wide as the saved one: 800 wide at 50 beside
  // 1600 on disc gives 25. The result is held to 100 at most, and the inner max avoids a division
  // by zero.
  if (!onFile.isNull())
    ImageEnView_OverWrite->SetZoom(std::min(double(saved.width()) / std::max(1, onFile.width()) * ImageEnView1->Zoom(), 100.0));
  LayoutOnFilePage();
}

void TForm_Save::LayoutOnFilePage() {
  if (!FOnFilePage) return;
  const QImage& p = ImageEnView_OverWrite->Picture();
  const QRect area = FOnFilePage->rect();
  // Room for the five lines, each with 2 pixels to spare: a text height of 16 gives 90.
  const int labels = 5 * (Label_OnFile_Name->sizeHint().height() + 2);
  // A wide picture gets the full width with the texts below it; a tall, square or missing one gets
  // two thirds, so an area 300 wide splits into 200 for the picture and 96 for the texts after a
  // gap of 4.
  if (!p.isNull() && p.width() > p.height()) {
    ImageEnView_OverWrite->setGeometry(0, 0, area.width(), std::max(20, area.height() - labels));
    FOnFileInfo->setGeometry(0, std::max(20, area.height() - labels), area.width(), labels);
  } else {
    const int w = area.width() * 2 / 3;
    ImageEnView_OverWrite->setGeometry(0, 0, w, area.height());
    FOnFileInfo->setGeometry(w + 4, 0, std::max(10, area.width() - w - 4), area.height());
  }
}

void TForm_Save::PreviewZoomed(TZoomPreviewView* Sender) {
  // SetZoom and SetScrollPosition on the other views can report back to this handler; the flag
  // stops that from going round.
  if (FSyncingZoom) return;
  FSyncingZoom = true;
  const double zoom = Sender->Zoom();
  for (TZoomPreviewView* other : {ImageEnView1, ImageEnView2}) {
    if (other == Sender) continue;
    other->SetZoom(zoom);
    other->SetScrollPosition(Sender->ScrollPosition());
  }
  // The file on disc follows only when it has the picture's size.
  const QImage& onFile = ImageEnView_OverWrite->Picture();
  if (Sender != ImageEnView_OverWrite && onFile.size() == ImageEnView2->Picture().size()) {
    ImageEnView_OverWrite->SetZoom(zoom);
    ImageEnView_OverWrite->SetScrollPosition(Sender->ScrollPosition());
  }
  Label_Zoom->setText(QString::number(std::nearbyint(zoom), 'f', 0) + QStringLiteral(" %"));
  FSyncingZoom = false;
}

// ---- window

void TForm_Save::closeEvent(QCloseEvent* Event) {
  if (Saving) {
    Event->ignore();
    return;
  }
  // Written while the widgets still exist, since the accepted close leads to the form's deletion.
  WriteSettings();
  TEditDialog::closeEvent(Event);
}

void TForm_Save::resizeEvent(QResizeEvent* Event) {
  TEditDialog::resizeEvent(Event);
  RefreshCompleteLabel();
  LayoutOnFilePage();
}

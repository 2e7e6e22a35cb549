/*
 * Runs a web album wizard in three tabs: pictures are chosen from a folder, settings are edited,
 * then the album is built. Files of the browsed folder fill ImportList and the tick list row for
 * row; ImportFiles turns ticked or dropped ones into entries of Album.PicList, which RebuildGrid
 * shows as table rows. SettingsToControls writes Album.Settings to the later tabs, and the
 * handlers made in ConnectSettings bring edits back. ShowingSettings and FBrowserCaused keep
 * changes made by the program from returning as user edits. Titles typed in the grid must be
 * fetched with TitlesFromGrid before the list is reordered.
 */
#include "production/FormWebGallery.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFontComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "base/FileFormats.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "base/Utils.h"
#include "dialogs/InputQueries.h"
#include "dialogs/ShellTree.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

namespace {

const QLatin1String SettingsSection("TFormWebGallery");
const QLatin1String ProjectFilter("Web Project Format|*.wpf");
// These are tab indexes of PageControl, so they have to match the order in which the constructor
// adds the three pages. The Next and Previous buttons move by adding or subtracting one.
constexpr int32_t StepPictures = 0, StepSettings = 1, StepAppearance = 2;

// Folder strings are joined to file names by plain concatenation here, so they must end in a
// slash. An empty string stays empty, because a lone slash would turn "no folder" into the root
// folder. "/home/a" gives "/home/a/", while "/home/a/" comes back as it is.
QString WithSeparator(const QString& Folder) {
  return Folder.isEmpty() || Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

// A TColor keeps red in its lowest byte and blue in the third, the reverse of the usual RRGGBB
// reading. 0xFF8000 therefore gives red 0, green 128 and blue 255.
QColor QColorOf(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QToolButton* ToolButton(QWidget* Parent, const QString& Text, const QString& Hint) {
  auto* b = new QToolButton(Parent);
  b->setText(Text);
  b->setToolTip(Hint);
  return b;
}

QCheckBox* Check(QWidget* Parent, const char* Caption) { return new QCheckBox(QString::fromLatin1(Caption), Parent); }

QComboBox* Combo(QWidget* Parent, const QStringList& Items) {
  auto* c = new QComboBox(Parent);
  c->addItems(Items);
  return c;
}

// A line edit with a browse button beside it.
QWidget* EditWithButton(QWidget* Parent, QLineEdit*& Edit, QToolButton** Button, const std::function<void()>& Browse) {
  auto* row = new QWidget(Parent);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  // Edit refers to the frame's own member pointer, which is filled here. The Browse lambdas are
  // created earlier, as arguments of the call, so they capture the frame and read the member at
  // click time; a copy of the pointer taken then would miss the new edit.
  Edit = new QLineEdit(row);
  auto* b = new QToolButton(row);
  b->setText(QStringLiteral("..."));
  l->addWidget(Edit, 1);
  l->addWidget(b);
  // The row is the context object of the connection, so the connection ends when the row is
  // destroyed.
  QObject::connect(b, &QToolButton::clicked, row, Browse);
  if (Button) *Button = b;
  return row;
}

}  // namespace

// ---- the memo window

TWebMemoForm::TWebMemoForm(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Memo"));
  auto* l = new QVBoxLayout(this);
  Memo1 = new QPlainTextEdit(this);
  l->addWidget(Memo1, 1);
  auto* buttons = new QHBoxLayout;
  BtnOk = new QPushButton(QStringLiteral("Ok"), this);
  btncancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(btncancel);
  l->addLayout(buttons);
  // The value given to done is the dialog's result. btnMemoClick writes the text to disk on mrOk
  // and drops it on other results, so Cancel needs no clean-up of its own.
  connect(BtnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btncancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  resize(420, 300);
}

// ---- the frame

TWebGalleryFrame::TWebGalleryFrame(QWidget* Parent) : QWidget(Parent) {
  setAcceptDrops(true);
  Album.TemplateFolder = G_WebRepositoryFolder;
  // Memo file names are appended directly to this folder in btnMemoClick and ImportFiles, so the
  // separator has to be there from the start.
  Album.StagingFolder = WithSeparator(G_InstanceTempFolder);
  Album.CreditText = QStringLiteral("Kavro Glimmerpane 6");
  Album.CreditLink = QString();
  // The maximum is set first, since QProgressBar ignores a value outside its current range. A Max
  // of 0 becomes a range of 0 to 1 with value 0, an empty bar, because a range of 0 to 0 would
  // show Qt's endless busy animation. The bar itself is made in BuildStep3, so no build may report
  // progress before that.
  Album.OnProgress = [this](int32_t Position, int32_t Max) {
    ProgressBar1->setMaximum(std::max(1, Max));
    ProgressBar1->setValue(Max > 0 ? Position : 0);
  };
  Album.OnBuildStateChanged = [this] { UpdateWizardButtons(); };
  // Opening a folder goes through a replaceable function, so a caller can put another action in
  // place of the desktop's file manager. TreeView_AlbumDblClick also accepts an empty one and then
  // does nothing.
  OpenFolder = [](const QString& Folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(Folder)); };

  auto* root = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->addTab(BuildStep1(), QStringLiteral("Step 1)   Choose Pictures"));
  PageControl->addTab(BuildStep2(), QStringLiteral("Step 2)   Album Settings"));
  PageControl->addTab(BuildStep3(), QStringLiteral("Step 3)   Customize Appearence"));
  root->addWidget(PageControl, 1);
  auto* bottom = new QHBoxLayout;
  btnSaveProject = new QPushButton(QStringLiteral("Save Web Project"), this);
  BitBtn1 = new QPushButton(QStringLiteral("Load Web Project"), this);
  BtnPrevious = new QPushButton(QStringLiteral("<< Previous"), this);
  btnNext = new QPushButton(QStringLiteral("Next >>"), this);
  bottom->addWidget(btnSaveProject);
  bottom->addWidget(BitBtn1);
  bottom->addStretch();
  bottom->addWidget(BtnPrevious);
  bottom->addWidget(btnNext);
  root->addLayout(bottom);

  connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
  connect(BtnPrevious, &QPushButton::clicked, this, [this] { BtnPreviousClick(); });
  connect(btnSaveProject, &QPushButton::clicked, this, [this] { btnSaveProjectClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  // Connected after the bottom buttons exist, because UpdateWizardButtons uses them; the pages
  // added above already cause a tab change while btnNext is not yet made.
  connect(PageControl, &QTabWidget::tabBarClicked, this, [this](int) { UpdateWizardButtons(); });
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int) { UpdateWizardButtons(); });

  // The tree starts at the user's pictures (or home) folder, browsed at once.
  const QString start = QDir(QDir::homePath() + QStringLiteral("/Pictures")).exists()
                            ? QDir::homePath() + QStringLiteral("/Pictures")
                            : QDir::homePath();
  // The order matters from here on. The defaults go into Album first, then into the controls, and
  // ConnectSettings comes after that so the first filling reaches no settings handler. If the tree
  // has already reported this folder through OnChange, BrowseShellFolder sees the same
  // CurrentFolder and the last call returns at once.
  ShellTree1->SetPath(start);
  Album.SetDefaults();
  PageControl->setCurrentIndex(StepPictures);
  UpdateWizardButtons();
  SettingsToControls();
  ConnectSettings();
  BrowseShellFolder(start);
}

// The browser is told while the frame's members still exist. It is a child widget, so Qt deletes
// it only later, in the QWidget base destructor, when ImportList and the other members its
// callbacks use are already gone.
TWebGalleryFrame::~TWebGalleryFrame() {
  if (ThumbsBrowser1) ThumbsBrowser1->BeforeDestruction();
}

// Builds the first page, with the folder tree, the file list and the thumbnails on the left and
// the import grid with its preview on the right. The handlers at the end tie the list and the
// thumbnails together: a tick or selection in one is passed to the other, with FBrowserCaused set
// while the browser is the source.
QWidget* TWebGalleryFrame::BuildStep1() {
  auto* page = new QWidget(this);
  auto* split = new QSplitter(Qt::Horizontal, page);
  auto* l = new QHBoxLayout(page);
  l->addWidget(split);

  auto* left = new QWidget(split);
  auto* ll = new QVBoxLayout(left);
  ShellTree1 = new TShellTree(left);
  ShellTree1->SetOptions(TF_FOLDERS);
  ll->addWidget(ShellTree1, 2);
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(new QLabel(QStringLiteral("Filter:"), left));
  CB_FileFilter = Combo(left, {QStringLiteral("*.*"), QStringLiteral("*.bmp"), QStringLiteral("*.jpg"),
                               QStringLiteral("*.gif"), QStringLiteral("*.png"), QStringLiteral("*.tif")});
  filterRow->addWidget(CB_FileFilter, 1);
  ll->addLayout(filterRow);
  PageControl_Files = new QTabWidget(left);
  ListBox_ViewFiles = new QListWidget(PageControl_Files);
  PageControl_Files->addTab(ListBox_ViewFiles, QStringLiteral("File List"));
  ThumbsBrowser1 = new TThumbsBrowser(PageControl_Files);
  ThumbsBrowser1->Loading = true;
  ThumbsBrowser1->SetMultiSelect(false);
  ThumbsBrowser1->SetShowCheckBoxes(true);
  ThumbsBrowser1->SetShowCaptions(false);
  ThumbsBrowser1->SetShowRotateButtons(false);
  ThumbsBrowser1->SetShowInfoButton(false);
  ThumbsBrowser1->SetThumbSize(70);
  ThumbsBrowser1->SetBuffer_ThumbSize(100);
  ThumbsBrowser1->SetResampleMethod(rfLanczos3);
  ThumbsBrowser1->SetSortType(stNameA);
  ThumbsBrowser1->Loaded();
  PageControl_Files->addTab(ThumbsBrowser1, QStringLiteral("Thumbnails"));
  ll->addWidget(PageControl_Files, 3);
  auto* checks = new QHBoxLayout;
  btn_CheckAll = new QPushButton(QStringLiteral("Check All Files"), left);
  btn_UncheckAll = new QPushButton(QStringLiteral("Uncheck All Files"), left);
  checks->addWidget(btn_CheckAll);
  checks->addWidget(btn_UncheckAll);
  ll->addLayout(checks);
  btn_Import = new QPushButton(QStringLiteral("Import Checked Files (0)"), left);
  ll->addWidget(btn_Import);

  auto* right = new QWidget(split);
  auto* rl = new QVBoxLayout(right);
  Panel_GridTools = new QWidget(right);
  auto* tl = new QHBoxLayout(Panel_GridTools);
  tl->setContentsMargins(0, 0, 0, 0);
  btnMoveItemUp = ToolButton(Panel_GridTools, QStringLiteral("Up"), QStringLiteral("Move Picture Up in the List"));
  btnMoveItemDown = ToolButton(Panel_GridTools, QStringLiteral("Down"), QStringLiteral("Move Picture Down in the List"));
  btnDeleteItem = ToolButton(Panel_GridTools, QStringLiteral("Delete"), QStringLiteral("Delete Picture from List"));
  btnclearlist = ToolButton(Panel_GridTools, QStringLiteral("Clear"), QStringLiteral("Clear Import List"));
  btnMemo = ToolButton(Panel_GridTools, QStringLiteral("Memo"),
                       QStringLiteral("Write a Detailed Description for this Picture"));
  BitBtn2 = new QPushButton(QStringLiteral("Sort Titles"), Panel_GridTools);
  ToolButton2 = ToolButton(Panel_GridTools, QStringLiteral("Options"), QString());
  // The element type is spelled out because the list mixes QToolButton and QPushButton pointers,
  // from which a plain braced list could not deduce one type.
  for (QWidget* w : std::initializer_list<QWidget*>{btnMoveItemUp, btnMoveItemDown, btnDeleteItem, btnclearlist,
                                                    btnMemo, BitBtn2, ToolButton2})
    tl->addWidget(w);
  tl->addStretch();
  rl->addWidget(Panel_GridTools);
  StringGrid1 = new QTableWidget(0, 2, right);
  StringGrid1->setHorizontalHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Title")});
  StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  rl->addWidget(StringGrid1, 2);
  ImageEnView1 = new QLabel(right);
  ImageEnView1->setMinimumSize(200, 150);
  ImageEnView1->setAlignment(Qt::AlignCenter);
  ImageEnView1->setFrameShape(QFrame::StyledPanel);
  rl->addWidget(ImageEnView1, 2);
  Panel_Rotation = new QWidget(right);
  auto* rot = new QHBoxLayout(Panel_Rotation);
  rot->setContentsMargins(0, 0, 0, 0);
  btn_NR = ToolButton(Panel_Rotation, QStringLiteral("0°"), QStringLiteral("No Rotation"));
  btn_RL = ToolButton(Panel_Rotation, QStringLiteral("90° L"), QStringLiteral("Rotate Left 90 degrees"));
  btn_RR = ToolButton(Panel_Rotation, QStringLiteral("90° R"), QStringLiteral("Rotate Right 90 degrees"));
  btn_RU = ToolButton(Panel_Rotation, QStringLiteral("180°"), QStringLiteral("Rotate 180 degrees"));
  btn_QFix = ToolButton(Panel_Rotation, QStringLiteral("Quick Fix"), QStringLiteral("Apply Quick Fix to this Picture"));
  for (QToolButton* b : {btn_NR, btn_RL, btn_RR, btn_RU, btn_QFix}) {
    // The buttons are checkable but not in an exclusive group. ShowRotationButtons keeps one of
    // the four rotation buttons down, while the quick fix button stands on its own.
    b->setCheckable(true);
    rot->addWidget(b);
  }
  rot->addStretch();
  rl->addWidget(Panel_Rotation);
  Panel_Rotation->hide();

  PopupMenu_picturesoptions = new QMenu(this);
  PopupMenu_picturesoptions->addAction(QStringLiteral("Remove Selected"), this, [this] { btnDeleteItemClick(); });
  // The argument is the rotation code kept in each entry: 0 none, 1 right by 90°, 2 left by 90°, 3
  // by 180°. Left is 2 and right is 1, here and at the buttons of Panel_Rotation, so the numbers
  // do not follow the order of the menu.
  PopupMenu_picturesoptions->addAction(QStringLiteral("Set No Rotation for All"), this, [this] { SetAllRotations(0); });
  PopupMenu_picturesoptions->addAction(QStringLiteral("Set 90° Left Rotation for All"), this,
                                       [this] { SetAllRotations(2); });
  PopupMenu_picturesoptions->addAction(QStringLiteral("Set 90° Right Rotation for All"), this,
                                       [this] { SetAllRotations(1); });
  PopupMenu_picturesoptions->addAction(QStringLiteral("Set 180° Rotation for All"), this,
                                       [this] { SetAllRotations(3); });
  PopupMenu_picturesoptions->addAction(QStringLiteral("Set Quick Fix for All"), this, [this] { SetAllQuickFix(1); });
  PopupMenu_picturesoptions->addAction(QStringLiteral("Unset Quick Fix for All"), this, [this] { SetAllQuickFix(0); });

  // Choosing a folder in the tree leads to BrowseShellFolder, which returns at once when the
  // folder is the one already listed.
  ShellTree1->OnChange = [this](TShellTree*) { BrowseShellFolder(ShellTree1->Path()); };
  // The folder stays the same when the filter changes, so CurrentFolder is emptied to get past the
  // same-folder check in BrowseShellFolder. The copy is taken first because the path is still
  // needed afterwards. The activated signal comes from the user's choice alone, so setting the
  // index in SettingsToControls does not browse again.
  connect(CB_FileFilter, &QComboBox::activated, this, [this] {
    const QString folder = CurrentFolder;
    CurrentFolder.clear();
    BrowseShellFolder(folder);
  });
  connect(ListBox_ViewFiles, &QListWidget::itemChanged, this, [this](QListWidgetItem* i) {
    // The count is brought up to date before the FBrowserCaused check, since a tick made on a
    // thumbnail changes the number of checked files just as one made in the list does. Only the
    // step back to the browser is skipped then.
    OnCheckChanged(i);
    if (FBrowserCaused) return;
    const int row = ListBox_ViewFiles->row(i);
    if (row < 0 || row >= ImportList.size()) return;
    const int shown = ThumbsBrowser1->IndexOfShownFile(ImportList[row]);
    if (shown >= 0) ThumbsBrowser1->SetThumbChecked(shown, i->checkState() == Qt::Checked);
  });
  connect(ListBox_ViewFiles, &QListWidget::currentRowChanged, this, [this](int row) {
    // The row is -1 when the list has no current line, and ImportList may not be indexed with it.
    // The preview is shown whichever side made the selection; only the jump in the browser is left
    // out when the browser started it.
    if (row < 0 || row >= ImportList.size()) return;
    if (!FBrowserCaused) ThumbsBrowser1->GoToFile(ImportList[row], true);
    ShowBrowsedPicture(ImportList[row]);
  });
  connect(PageControl_Files, &QTabWidget::currentChanged, this, [this](int tab) {
    if (PageControl_Files->widget(tab) == ThumbsBrowser1) ThumbsBrowser1->UpdateView(true);
  });
  // FBrowserCaused is raised around both changes to the list, because each one fires a list
  // handler that would otherwise send the same selection or tick back to the thumbnail. A
  // thumbnail whose file is not in ImportList is ignored.
  ThumbsBrowser1->OnThumbCheckClicked = [this](TThumbEx* Thumb, int32_t) {
    const int row = ImportRowOf(Thumb->FullName);
    if (row < 0) return;
    FBrowserCaused = true;
    ListBox_ViewFiles->setCurrentRow(row);
    ListBox_ViewFiles->item(row)->setCheckState(Thumb->Checked() ? Qt::Checked : Qt::Unchecked);
    FBrowserCaused = false;
  };
  ThumbsBrowser1->OnThumbClicked = [this](TThumbEx* Thumb, int32_t) {
    const int row = ImportRowOf(Thumb->FullName);
    if (row < 0) return;
    FBrowserCaused = true;
    ListBox_ViewFiles->setCurrentRow(row);
    FBrowserCaused = false;
  };
  // IndexOfShownFile finds nothing for a thumbnail that is not shown yet, so marks set right after
  // BrowseFolder can miss files. The list's ticks are therefore copied again when the browser
  // reports that it is initialized and again when loading has finished.
  ThumbsBrowser1->OnInitialized = [this](QObject*, TTB_Browser_CurrentBrowsingMode) { SyncBrowserChecks(); };
  ThumbsBrowser1->OnfinishedLoading = [this](QObject*) { SyncBrowserChecks(); };
  connect(btn_CheckAll, &QPushButton::clicked, this, [this] { btn_CheckAllClick(); });
  connect(btn_UncheckAll, &QPushButton::clicked, this, [this] { btn_UncheckAllClick(); });
  connect(btn_Import, &QPushButton::clicked, this, [this] { ImportCheckedFiles(); });
  connect(btnMoveItemUp, &QToolButton::clicked, this, [this] { btnMoveItemUpClick(); });
  connect(btnMoveItemDown, &QToolButton::clicked, this, [this] { btnMoveItemDownClick(); });
  connect(btnDeleteItem, &QToolButton::clicked, this, [this] { btnDeleteItemClick(); });
  connect(btnclearlist, &QToolButton::clicked, this, [this] { btnclearlistClick(); });
  connect(btnMemo, &QToolButton::clicked, this, [this] { btnMemoClick(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  // The button's lower left corner is turned into screen coordinates, so the menu opens directly
  // below it.
  connect(ToolButton2, &QToolButton::clicked, this,
          [this] { PopupMenu_picturesoptions->popup(ToolButton2->mapToGlobal(QPoint(0, ToolButton2->height()))); });
  connect(btn_NR, &QToolButton::clicked, this, [this] { SetRotation(0); });
  connect(btn_RL, &QToolButton::clicked, this, [this] { SetRotation(2); });
  connect(btn_RR, &QToolButton::clicked, this, [this] { SetRotation(1); });
  connect(btn_RU, &QToolButton::clicked, this, [this] { SetRotation(3); });
  connect(btn_QFix, &QToolButton::clicked, this, [this] { btn_QFixClick(); });
  // Qt counts grid rows from 0 and reports -1 for none, while ShowListedPicture counts from 1.
  // Grid row 0 is passed on as 1.
  connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    if (row >= 0) ShowListedPicture(row + 1);
  });
  // Only column 1 holds titles. RebuildGrid blocks the table's signals while it fills the cells,
  // so this flag stands for typing and not for a refresh; TitlesFromGrid clears it.
  connect(StringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (item->column() == 1) TitlesEdited = true;
  });
  return page;
}

// Builds the second page. It only creates the controls and their browse buttons: the values come
// later from SettingsToControls, and the links to Album.Settings from ConnectSettings.
QWidget* TWebGalleryFrame::BuildStep2() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  auto* albumBox = new QGroupBox(QStringLiteral("Album"), page);
  auto* form = new QFormLayout(albumBox);
  form->addRow(QStringLiteral("Folder in which the Web-Album will be Created"),
               EditWithButton(albumBox, DirectoryEdit1, &DirectoryEdit1_Button, [this] {
                 // The path goes to the edit field and not straight to the settings. The field's
                 // textChanged handler then stores it and invalidates the album, so browsing and
                 // typing take the same route. A cancelled dialog leaves the field as it was.
                 QString folder;
                 if (InputQuery_ChooseFolder(folder, DirectoryEdit1->text()))
                   DirectoryEdit1->setText(WithSeparator(folder));
               }));
  Edit_AlbumTitle = new QLineEdit(albumBox);
  form->addRow(QStringLiteral("Album's Title"), Edit_AlbumTitle);
  Edit_Copyright = new QLineEdit(albumBox);
  form->addRow(QStringLiteral("Info - Copyright"), Edit_Copyright);
  form->addRow(QStringLiteral("Choose a Music to play"), EditWithButton(albumBox, Filename_Music, nullptr, [this] {
                 QString file = Filename_Music->text();
                 if (PromptForFileName(file, QStringLiteral("All Music files (*.*)|*.wav;*.mp3;*.mid")))
                   Filename_Music->setText(file);
               }));
  grid->addWidget(albumBox, 0, 0);

  TreeView_Album = new QTreeWidget(page);
  TreeView_Album->setHeaderHidden(true);
  TreeView_Album->setToolTip(QStringLiteral("Double Click to Open Folder in Explorer"));
  auto* chosen = new QTreeWidgetItem(TreeView_Album, {QStringLiteral("Your Chosen Folder")});
  auto* albumNode = new QTreeWidgetItem(chosen, {QStringLiteral("Web-Album!")});
  // TreeView_AlbumDblClick recognizes a node by this very text, so a label changed here has to be
  // changed in its table too. The same holds for "Web-Album!" above.
  for (const char* n : {"Pictures", "Thumbnails", "Script", "Audio", "Memo", "Other"})
    new QTreeWidgetItem(albumNode, {QString::fromLatin1(n)});
  TreeView_Album->expandAll();
  connect(TreeView_Album, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* i) { TreeView_AlbumDblClick(i); });
  grid->addWidget(TreeView_Album, 0, 1, 2, 1);

  auto* pictures = new QGroupBox(QStringLiteral("Pictures"), page);
  auto* pl = new QGridLayout(pictures);
  Check_FittoScreen = Check(pictures, "Use Originals (fit to screen)");
  Check_PicsHaveBackground = Check(pictures, "Frame");
  // The position in a name list is the number stored in the settings, for this combo and for the
  // others filled from WebAlbum name lists. Reordering such a list would change the meaning of
  // saved projects.
  CB_PicBackgroundMode = Combo(pictures, WebAlbum_FrameModeNames);
  Check_PicDropShadow = Check(pictures, "Drop Shadow");
  Check_LinktoOriginal = Check(pictures, "Link to Originals");
  pl->addWidget(Check_FittoScreen, 0, 0, 1, 2);
  pl->addWidget(Check_PicsHaveBackground, 1, 0);
  pl->addWidget(CB_PicBackgroundMode, 1, 1);
  pl->addWidget(Check_PicDropShadow, 2, 0);
  pl->addWidget(Check_LinktoOriginal, 3, 0);
  grid->addWidget(pictures, 1, 0);

  auto* thumbs = new QGroupBox(QStringLiteral("Thumbnails"), page);
  auto* th = new QGridLayout(thumbs);
  SpinEdit_ThumbSize = new QSpinBox(thumbs);
  // QSpinBox pulls values into this range, so typing cannot ask for a thumbnail smaller than 60 or
  // larger than 200.
  SpinEdit_ThumbSize->setRange(60, 200);
  SpinEdit_ThumbSize->setSingleStep(2);
  th->addWidget(new QLabel(QStringLiteral("Size"), thumbs), 0, 0);
  th->addWidget(SpinEdit_ThumbSize, 0, 1);
  Check_IncludeThumbTitles = Check(thumbs, "Titles");
  Check_Thumbshaveborders = Check(thumbs, "Borders");
  Check_ThumbshaveBackground = Check(thumbs, "Frame");
  CB_ThumbBackgroundMode = Combo(thumbs, WebAlbum_FrameModeNames);
  Check_ThumbDropShadow = Check(thumbs, "Drop Shadow");
  th->addWidget(Check_IncludeThumbTitles, 1, 0);
  th->addWidget(Check_Thumbshaveborders, 1, 1);
  th->addWidget(Check_ThumbshaveBackground, 2, 0);
  th->addWidget(CB_ThumbBackgroundMode, 2, 1);
  th->addWidget(Check_ThumbDropShadow, 3, 0);
  grid->addWidget(thumbs, 2, 0);

  auto* layout = new QGroupBox(QStringLiteral("Layout"), page);
  auto* lf = new QFormLayout(layout);
  CB_ScreenDimensions = Combo(layout, WebAlbum_ScreenSizeNames);
  CB_FileFormat = Combo(layout, WebAlbum_FileFormatNames);
  CB_Orientation = Combo(layout, WebAlbum_OrientationNames);
  lf->addRow(QStringLiteral("Screen Size:"), CB_ScreenDimensions);
  lf->addRow(QStringLiteral("File Format:"), CB_FileFormat);
  lf->addRow(QString(), CB_Orientation);
  grid->addWidget(layout, 2, 1);
  return page;
}

// Builds the third page with the look of the album, the options and the progress bar. As on the
// second page, nothing here reads or writes Album.Settings.
QWidget* TWebGalleryFrame::BuildStep3() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  // This lambda is a local variable, so the browse buttons below capture it by value; a reference
  // would dangle once the method has returned. The edit's present text is the starting file, and
  // cancelling keeps it.
  auto pickPicture = [](QLineEdit* Edit) {
    QString file = Edit->text();
    if (PromptForFileName(file, QStringLiteral("All pictures|") +
                                    FileFormats_BuildFileMask(TFileFormat::AllReadable, QStringLiteral(";"))))
      Edit->setText(file);
  };
  auto* texture = new QGroupBox(QStringLiteral("Texture"), page);
  auto* tf = new QFormLayout(texture);
  tf->addRow(QStringLiteral("Texture File:"), EditWithButton(texture, FilenameTextureBackground, nullptr, [=, this] {
               pickPicture(FilenameTextureBackground);
             }));
  CB_TextureMode = Combo(texture, WebAlbum_TextureModeNames);
  tf->addRow(QStringLiteral("Appearence:"), CB_TextureMode);
  Check_TextureisColored = Check(texture, "Use Background Color on Texture");
  tf->addRow(Check_TextureisColored);
  grid->addWidget(texture, 0, 0);

  auto* font = new QGroupBox(QStringLiteral("Font"), page);
  auto* ff = new QFormLayout(font);
  FontComboBox1 = new QFontComboBox(font);
  SpinEdit_Fontsize = new QSpinBox(font);
  SpinEdit_Fontsize->setRange(6, 36);
  ff->addRow(QStringLiteral("Font Name"), FontComboBox1);
  ff->addRow(QStringLiteral("Font Size"), SpinEdit_Fontsize);
  grid->addWidget(font, 0, 1);

  auto* first = new QGroupBox(QStringLiteral("First Page"), page);
  auto* pf = new QFormLayout(first);
  pf->addRow(QStringLiteral("Presentation Picture"),
             EditWithButton(first, Filename_Presentation, nullptr, [=, this] { pickPicture(Filename_Presentation); }));
  Edit_Presentation1 = new QLineEdit(first);
  Edit_Presentation2 = new QLineEdit(first);
  pf->addRow(QStringLiteral("Presentation Text #1"), Edit_Presentation1);
  pf->addRow(QStringLiteral("Presentation Text #2"), Edit_Presentation2);
  grid->addWidget(first, 1, 0);

  auto* colors = new QGroupBox(QStringLiteral("Colors"), page);
  auto* cl = new QVBoxLayout(colors);
  BtnColor_background = new QPushButton(QStringLiteral("Background Color"), colors);
  btnColor_Font = new QPushButton(QStringLiteral("Font Color"), colors);
  cl->addWidget(BtnColor_background);
  cl->addWidget(btnColor_Font);
  grid->addWidget(colors, 1, 1);

  auto* options = new QWidget(page);
  auto* ol = new QVBoxLayout(options);
  Check_UseMemo = Check(options, "Include Memo Panel");
  Check_Exif = Check(options, "Show Exif Info in Memo Panel");
  Check_CleanUnusedFiles = Check(options, "Clean Unused Files in the Web-Album's Folders");
  Check_HasSlideShow = Check(options, "Slide Show");
  for (QCheckBox* c : {Check_UseMemo, Check_Exif, Check_CleanUnusedFiles, Check_HasSlideShow}) ol->addWidget(c);
  grid->addWidget(options, 2, 0, 1, 2);
  ProgressBar1 = new QProgressBar(page);
  ProgressBar1->setValue(0);
  grid->addWidget(ProgressBar1, 3, 0, 1, 2);
  grid->setRowStretch(4, 1);
  return page;
}

// Links the settings controls to Album.Settings in three ways. Some handlers write their own field
// directly, some call ControlsToSettings and also invalidate the built pictures, and the plain
// ones at the end just call ControlsToSettings. Each handler that writes settings leaves when
// ShowingSettings is set, or a half-filled page would be read back over the values still being
// shown.
void TWebGalleryFrame::ConnectSettings() {
  // The folder takes its separator at once; the field gets it when the typing is done, since one
  // written back on each change stood after every character typed.
  connect(DirectoryEdit1, &QLineEdit::editingFinished, this, [this] {
    const QString text = DirectoryEdit1->text();
    if (!text.isEmpty() && WithSeparator(text) != text) DirectoryEdit1->setText(WithSeparator(text));
  });
  connect(DirectoryEdit1, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (ShowingSettings || text.isEmpty()) return;
    const QString folder = WithSeparator(text);
    // The comparison is made on the path with its separator. Typing "/web" stores "/web/"; when
    // editingFinished later adds the slash to the field, the stored folder is equal and the album
    // is not invalidated a second time. AlbumFolder is derived from the root and so must be
    // computed after it.
    const bool changed = folder != Album.Settings.Album.RootFolder;
    Album.Settings.Album.RootFolder = folder;
    Album.Settings.Album.AlbumFolder = WebAlbum_AlbumFolderOf(Album.Settings.Album);
    if (changed) Album.InvalidateAll();
  });
  connect(Edit_AlbumTitle, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!ShowingSettings) Album.Settings.Album.Title = text;
  });
  connect(Edit_Copyright, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!ShowingSettings) Album.Settings.Album.Copyright = text;
  });
  connect(Filename_Music, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (ShowingSettings) return;
    // The list holds one piece of music at most. It is emptied on each change and filled again
    // only when the text names an existing file, so a path that is still being typed leaves the
    // album without music until it is complete.
    Album.Settings.Audio.Items.clear();
    if (!text.isEmpty() && QFileInfo(text).isFile())
      Album.Settings.Audio.Items.push_back({QFileInfo(text).fileName(), text, {}, {}});
  });
  // Makes the same handler for three combos; the pointer to member says which byte of the settings
  // belongs to the combo. An index of -1, which a combo reports when nothing is selected, is
  // dropped because it would become 255 as a byte. InvalidateAll is called only when the stored
  // value really changes.
  auto invalidatingCombo = [this](QComboBox* Combo, Byte TAllSettings::*Field) {
    connect(Combo, &QComboBox::currentIndexChanged, this, [this, Field](int index) {
      if (ShowingSettings || index < 0) return;
      if (Album.Settings.*Field != Byte(index)) {
        Album.Settings.*Field = Byte(index);
        Album.InvalidateAll();
      }
    });
  };
  invalidatingCombo(CB_ScreenDimensions, &TAllSettings::ScreenSize);
  invalidatingCombo(CB_FileFormat, &TAllSettings::FileFormat);
  invalidatingCombo(CB_Orientation, &TAllSettings::Orientation);
  connect(SpinEdit_ThumbSize, &QSpinBox::valueChanged, this, [this](int v) {
    if (ShowingSettings || v == Album.Settings.ThumbSize) return;
    Album.Settings.ThumbSize = v;
    Album.InvalidateAll();
  });
  // Frames and shadows change every picture.
  for (QCheckBox* c : {Check_ThumbshaveBackground, Check_PicsHaveBackground, Check_ThumbDropShadow, Check_PicDropShadow})
    connect(c, &QCheckBox::toggled, this, [this] {
      if (ShowingSettings) return;
      ControlsToSettings();
      Album.InvalidateAll();
    });
  for (QComboBox* c : {CB_ThumbBackgroundMode, CB_PicBackgroundMode})
    connect(c, &QComboBox::currentIndexChanged, this, [this] {
      if (ShowingSettings) return;
      ControlsToSettings();
      Album.InvalidateAll();
    });
  connect(Check_LinktoOriginal, &QCheckBox::toggled, this, [this](bool on) {
    if (ShowingSettings) return;
    ControlsToSettings();
    // Switching the links on makes every picture due again, while switching them off only stores
    // the new value.
    if (on) Album.InvalidateAll();
  });
  // Exif data is shown inside the memo panel, so ticking it ticks the panel too; unticking it
  // leaves the panel alone. This connection stands before the loop below. Ticking Exif with the
  // panel off thus first toggles Check_UseMemo, whose own handler invalidates and stores, and the
  // later Exif handler then finds no difference in UseMemo.
  connect(Check_Exif, &QCheckBox::toggled, this, [this](bool on) {
    if (on) Check_UseMemo->setChecked(true);
  });
  for (QCheckBox* c : {Check_UseMemo, Check_Exif})
    connect(c, &QCheckBox::toggled, this, [this] {
      if (ShowingSettings) return;
      // The control is compared with the stored value before ControlsToSettings runs. The other
      // way round the two would be equal already and InvalidateAll would not be reached. The
      // handler of Check_FittoScreen below depends on the same order.
      if (Check_UseMemo->isChecked() != bool(Album.Settings.Appearance.UseMemo)) Album.InvalidateAll();
      ControlsToSettings();
    });
  connect(Check_FittoScreen, &QCheckBox::toggled, this, [this](bool on) {
    if (ShowingSettings) return;
    if (on != bool(Album.Settings.Appearance.UseOriginals)) Album.InvalidateAll();
    ControlsToSettings();
  });
  connect(BtnColor_background, &QPushButton::clicked, this, [this] { ChooseColor(BtnColor_background, true); });
  connect(btnColor_Font, &QPushButton::clicked, this, [this] { ChooseColor(btnColor_Font, false); });
  // For settings that do not need the pictures to be made again. Check_CleanUnusedFiles has no
  // handler at all: its state is picked up when another control calls ControlsToSettings, and at
  // the latest in BuildAlbum or SaveProject.
  auto plain = [this] {
    if (!ShowingSettings) ControlsToSettings();
  };
  for (QLineEdit* e : {FilenameTextureBackground, Filename_Presentation, Edit_Presentation1, Edit_Presentation2})
    connect(e, &QLineEdit::textChanged, this, plain);
  for (QCheckBox* c : {Check_TextureisColored, Check_IncludeThumbTitles, Check_Thumbshaveborders, Check_HasSlideShow})
    connect(c, &QCheckBox::toggled, this, plain);
  connect(CB_TextureMode, &QComboBox::currentIndexChanged, this, plain);
  connect(FontComboBox1, &QFontComboBox::currentFontChanged, this, plain);
  connect(SpinEdit_Fontsize, &QSpinBox::valueChanged, this, plain);
}

// Goes through the text field, so the textChanged handler puts the folder into Album.Settings and
// derives AlbumFolder from it.
void TWebGalleryFrame::SetRootFolder(const QString& Folder) { DirectoryEdit1->setText(WithSeparator(Folder)); }

void TWebGalleryFrame::SetColorButton(QPushButton* Button, TColor Color) {
  const QColor c = QColorOf(Color);
  // The button itself stores the chosen colour as a number in this property. ControlsToSettings
  // and ChooseColor read it from there, so a colour has to be set through this method to reach the
  // settings.
  Button->setProperty("ColorValue", int(Color));
  Button->setStyleSheet(QStringLiteral("background-color: %1; color: %2")
                            .arg(c.name(), c.lightness() > 128 ? QStringLiteral("black") : QStringLiteral("white")));
}

// Lets the user choose a colour for the page background or the font. The new value travels through
// the button's property and ControlsToSettings into the settings, and the pictures are invalidated
// only when one of the frames takes its colour from the changed one.
void TWebGalleryFrame::ChooseColor(QPushButton* Button, bool Background) {
  int32_t colour = Button->property("ColorValue").toInt();
  if (!::ChooseColor(colour)) return;
  TWebObjectAppearence& page = Album.Settings.Appearance.Page;
  // Must be read before ControlsToSettings overwrites the stored colour, or the test for an
  // unchanged colour would hold in each case.
  const TColor before = Background ? page.BackColor : page.FontColor;
  SetColorButton(Button, TColor(colour));
  ControlsToSettings();
  if (TColor(colour) == before) return;
  // Frames whose colours come from the changed one are made again.
  const TAppearenceSettings& ap = Album.Settings.Appearance;
  // Frame mode 0 depends on the background colour alone, mode 1 on the font colour alone, and
  // higher modes on both. With thumbnail frames in mode 1, a new background does not invalidate
  // for them, but a new font colour does.
  auto uses = [Background](Byte Mode) { return Background ? Mode != 1 : Mode != 0; };
  if (ap.ThumbFrame && uses(ap.ThumbFrameMode))
    Album.InvalidateAll();
  else if (ap.PictureFrame && uses(ap.PictureFrameMode))
    Album.InvalidateAll();
}

// Writes Album.Settings into the controls and rebuilds the grid. ShowingSettings stays set
// throughout, because each call below can fire a change signal. It runs at start-up and after a
// project has been loaded.
void TWebGalleryFrame::SettingsToControls() {
  ShowingSettings = true;
  const TAllSettings& s = Album.Settings;
  const TAppearenceSettings& ap = s.Appearance;
  if (CB_FileFilter->currentIndex() < 0) CB_FileFilter->setCurrentIndex(0);
  DirectoryEdit1->setText(s.Album.RootFolder);
  Edit_AlbumTitle->setText(s.Album.Title);
  Edit_Copyright->setText(s.Album.Copyright);
  // The field shows the first piece of music, or nothing when there is none; front on an empty
  // list would be undefined.
  Filename_Music->setText(s.Audio.Items.empty() ? QString() : s.Audio.Items.front().SourceFile);
  CB_ScreenDimensions->setCurrentIndex(s.ScreenSize);
  CB_FileFormat->setCurrentIndex(s.FileFormat);
  CB_Orientation->setCurrentIndex(s.Orientation);
  SpinEdit_ThumbSize->setValue(s.ThumbSize);
  Check_FittoScreen->setChecked(ap.UseOriginals);
  Check_PicsHaveBackground->setChecked(ap.PictureFrame);
  CB_PicBackgroundMode->setCurrentIndex(ap.PictureFrameMode);
  Check_PicDropShadow->setChecked(ap.PictureShadow);
  Check_LinktoOriginal->setChecked(ap.LinkToOriginals);
  Check_IncludeThumbTitles->setChecked(ap.ThumbTitles);
  Check_Thumbshaveborders->setChecked(ap.ThumbBorders);
  Check_ThumbshaveBackground->setChecked(ap.ThumbFrame);
  CB_ThumbBackgroundMode->setCurrentIndex(ap.ThumbFrameMode);
  Check_ThumbDropShadow->setChecked(ap.ThumbShadow);
  FilenameTextureBackground->setText(ap.Page.TextureFile);
  CB_TextureMode->setCurrentIndex(ap.TextureMode);
  Check_TextureisColored->setChecked(ap.TextureColored);
  FontComboBox1->setCurrentFont(QFont(ap.Page.FontName));
  SpinEdit_Fontsize->setValue(ap.Page.FontSize);
  Filename_Presentation->setText(ap.PresentationPicture);
  Edit_Presentation1->setText(ap.PresentationText1);
  Edit_Presentation2->setText(ap.PresentationText2);
  Check_UseMemo->setChecked(ap.UseMemo);
  Check_Exif->setChecked(ap.ShowExif);
  Check_CleanUnusedFiles->setChecked(ap.CleanUnusedFiles);
  Check_HasSlideShow->setChecked(ap.SlideShow);
  SetColorButton(BtnColor_background, ap.Page.BackColor);
  SetColorButton(btnColor_Font, ap.Page.FontColor);
  CB_ThumbBackgroundMode->setEnabled(Check_ThumbshaveBackground->isChecked());
  CB_PicBackgroundMode->setEnabled(Check_PicsHaveBackground->isChecked());
  RebuildGrid();
  ShowingSettings = false;
}

void TWebGalleryFrame::ControlsToSettings() {
  TAppearenceSettings& ap = Album.Settings.Appearance;
  ap.Page.TextureFile = FilenameTextureBackground->text();
  // A combo with nothing selected reports -1, which would turn into 255 as a byte, so it counts as
  // the first item. The two frame modes below are treated alike.
  ap.TextureMode = Byte(std::max(0, CB_TextureMode->currentIndex()));
  ap.TextureColored = Check_TextureisColored->isChecked();
  // A font the system does not know keeps the name it had (the pages name it for the browser).
  if (FontComboBox1->currentFont().family() != QFont(ap.Page.FontName).family())
    ap.Page.FontName = FontComboBox1->currentFont().family();
  ap.Page.FontSize = SpinEdit_Fontsize->value();
  ap.PresentationPicture = Filename_Presentation->text();
  ap.PresentationText1 = Edit_Presentation1->text();
  ap.PresentationText2 = Edit_Presentation2->text();
  ap.UseMemo = Check_UseMemo->isChecked();
  ap.ShowExif = Check_Exif->isChecked();
  ap.CleanUnusedFiles = Check_CleanUnusedFiles->isChecked();
  ap.SlideShow = Check_HasSlideShow->isChecked();
  ap.Page.BackColor = TColor(BtnColor_background->property("ColorValue").toInt());
  ap.Page.FontColor = TColor(btnColor_Font->property("ColorValue").toInt());
  ap.UseOriginals = Check_FittoScreen->isChecked();
  ap.PictureFrame = Check_PicsHaveBackground->isChecked();
  ap.PictureFrameMode = Byte(std::max(0, CB_PicBackgroundMode->currentIndex()));
  ap.PictureShadow = Check_PicDropShadow->isChecked();
  ap.LinkToOriginals = Check_LinktoOriginal->isChecked();
  ap.ThumbTitles = Check_IncludeThumbTitles->isChecked();
  ap.ThumbBorders = Check_Thumbshaveborders->isChecked();
  ap.ThumbFrame = Check_ThumbshaveBackground->isChecked();
  ap.ThumbFrameMode = Byte(std::max(0, CB_ThumbBackgroundMode->currentIndex()));
  ap.ThumbShadow = Check_ThumbDropShadow->isChecked();
  // A frame mode can be chosen only while its frame is switched on. SettingsToControls sets the
  // same state when it fills the page.
  CB_ThumbBackgroundMode->setEnabled(Check_ThumbshaveBackground->isChecked());
  CB_PicBackgroundMode->setEnabled(Check_PicsHaveBackground->isChecked());
}

// Brings tabs, buttons and captions in line with the current step, the picture list and a running
// build. It is called after tab changes, list changes and build changes, so it must stand being
// run repeatedly. It also finishes work on leaving the first step: edited titles are fetched and a
// missing presentation picture is filled in.
void TWebGalleryFrame::UpdateWizardButtons() {
  const bool any = !Album.PicList.empty();
  PageControl->setTabEnabled(StepSettings, any);
  PageControl->setTabEnabled(StepAppearance, any);
  const int step = PageControl->currentIndex();
  if (step == StepAppearance)
    btnNext->setText(Album.Building ? QStringLiteral("Abort") : QStringLiteral("Go!"));
  else
    btnNext->setText(QStringLiteral("Next >>"));
  BtnPrevious->setVisible(step != StepPictures);
  if (step != StepPictures && TitlesEdited) TitlesFromGrid();
  // The first listed picture becomes the presentation picture when none is chosen. The setting is
  // written directly and the field's signal is blocked, since the plain handler would only run
  // ControlsToSettings for a value that is already stored.
  if (step != StepPictures && any && Album.Settings.Appearance.PresentationPicture.isEmpty()) {
    Album.Settings.Appearance.PresentationPicture = Album.PicList.front().SourceFile;
    const QSignalBlocker block(Filename_Presentation);
    Filename_Presentation->setText(Album.Settings.Appearance.PresentationPicture);
  }
  Panel_GridTools->setEnabled(any);
  // Nothing else may change the album while it is being built.
  for (QWidget* w : std::initializer_list<QWidget*>{BtnPrevious, btnSaveProject, BitBtn1})
    w->setEnabled(!Album.Building);
  // The current tab is left out because Qt moves to another tab when the current one is disabled.
  // During a build this keeps the user on the step that has the Abort button; otherwise the first
  // tab is open and the later ones need at least one picture.
  for (int i = 0; i < PageControl->count(); ++i)
    if (i != step) PageControl->setTabEnabled(i, !Album.Building && (i == StepPictures || any));
}

void TWebGalleryFrame::btnNextClick() {
  const int step = PageControl->currentIndex();
  // On the last step the button has two meanings. The first click starts the build, and a click
  // while Album.Building is set only raises AbortRequested; nothing is stopped at this spot.
  if (step == StepAppearance) {
    if (Album.Building)
      Album.AbortRequested = true;
    else
      BuildAlbum();
  } else if (Album.PicList.empty()) {
    MessageDlg(QStringLiteral("You have to Import at Least one file!"), mtInformation, {mbOK}, 0);
  } else {
    PageControl->setCurrentIndex(step + 1);
  }
  UpdateWizardButtons();
}

void TWebGalleryFrame::BuildAlbum() {
  // Settings without a handler of their own are taken from the controls just before the build. An
  // exception from the builder ends as a message box, and the buttons are brought up to date in
  // either case.
  ControlsToSettings();
  try {
    Album.CreateWebAlbum();
  } catch (const std::exception& e) {
    MessageDlg(QString::fromUtf8(e.what()), mtError, {mbOK}, 0);
  }
  UpdateWizardButtons();
}

void TWebGalleryFrame::BtnPreviousClick() {
  if (PageControl->currentIndex() > StepPictures) PageControl->setCurrentIndex(PageControl->currentIndex() - 1);
  UpdateWizardButtons();
}

// Lists a folder for import. ImportList gets the full paths and the list widget one line for each,
// in the same order, so that a row number is valid in both; any change to one must keep the other
// in step. An empty path or the folder already shown is ignored.
void TWebGalleryFrame::BrowseShellFolder(const QString& Folder) {
  const QString folder = WithSeparator(Folder);
  if (folder.isEmpty() || folder == CurrentFolder) return;
  CurrentFolder = folder;
  ImportList.clear();
  {
    // Clearing and filling the list would fire the selection and check handlers while ImportList
    // and the lines do not yet match. The block ends with these braces, before the browser is
    // touched.
    const QSignalBlocker block(ListBox_ViewFiles);
    ListBox_ViewFiles->clear();
    const QString filter = CB_FileFilter->currentText();
    QStringList patterns;
    // "*.*" shows every picture the program reads.
    if (filter == QLatin1String("*.*"))
      for (const QString& ext : FileFormats_Extensions(TFileFormat::AllReadable)) patterns << QStringLiteral("*") + ext;
    else
      patterns << filter;
    for (const TFolderEntry& e : FileRoad_List(folder, flFiles | flIgnoreCase, patterns)) {
      const QString& name = e.Name;
      ImportList << folder + name;
      auto* item = new QListWidgetItem(FileName_Shown(name), ListBox_ViewFiles);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  }
  // The browser stops loading the former folder before its thumbnails are cleared and the new
  // folder starts. The ticks are worked out last, when ImportList is complete.
  ThumbsBrowser1->StopLoading();
  ThumbsBrowser1->ClearThumbs(true);
  ThumbsBrowser1->SetFilter(CB_FileFilter->currentText().isEmpty() ? QStringLiteral("*.*") : CB_FileFilter->currentText());
  ThumbsBrowser1->BrowseFolder(folder);
  SyncImportChecks();
}

int TWebGalleryFrame::ImportRowOf(const QString& FileName) const { return int(ImportList.indexOf(FileName)); }

void TWebGalleryFrame::SyncBrowserChecks() {
  // The browser redraws once, after every mark is set.
  const auto keep = ThumbsBrowser1->OnThumbCheckClicked;
  ThumbsBrowser1->OnThumbCheckClicked = nullptr;
  ThumbsBrowser1->BeginUpdate();
  for (int i = 0; i < ListBox_ViewFiles->count() && i < ImportList.size(); ++i) {
    const int shown = ThumbsBrowser1->IndexOfShownFile(ImportList[i]);
    if (shown >= 0) ThumbsBrowser1->SetThumbChecked(shown, ListBox_ViewFiles->item(i)->checkState() == Qt::Checked);
  }
  ThumbsBrowser1->EndUpdate();
  ThumbsBrowser1->OnThumbCheckClicked = keep;
  ThumbsBrowser1->UpdateView(true);
}

// Ticks the files worth importing. With an empty album that is every file; otherwise a file gets
// no tick when FindPicture answers 2, the status that ImportFiles skips. The count is taken anew
// here, since the list's signals are blocked and OnCheckChanged does not run.
void TWebGalleryFrame::SyncImportChecks() {
  const QSignalBlocker block(ListBox_ViewFiles);
  CheckedCount = 0;
  for (int i = 0; i < ListBox_ViewFiles->count(); ++i) {
    bool check = true;
    if (!Album.PicList.empty()) {
      Byte status = 3;
      int32_t index = -1;
      Album.FindPicture(ImportList[i], status, index);
      check = status != 2;
    }
    ListBox_ViewFiles->item(i)->setCheckState(check ? Qt::Checked : Qt::Unchecked);
    if (check) ++CheckedCount;
  }
  ShowCheckedCount();
  SyncBrowserChecks();
}

void TWebGalleryFrame::ShowCheckedCount() {
  btn_Import->setText(QStringLiteral("Import Checked Files (%1)").arg(CheckedCount));
}

void TWebGalleryFrame::OnCheckChanged(QListWidgetItem* Item) {
  // Moves the count by one for each change instead of counting the whole list. The clamp keeps it
  // between 0 and the number of lines if an item changes in something other than its tick.
  CheckedCount += Item->checkState() == Qt::Checked ? 1 : -1;
  CheckedCount = std::clamp(CheckedCount, 0, ListBox_ViewFiles->count());
  ShowCheckedCount();
}

void TWebGalleryFrame::btn_CheckAllClick() {
  // With signals on, each line would run OnCheckChanged and pass its tick to the browser one by
  // one. Blocked, the count is set once and SyncBrowserChecks marks the thumbnails in one go.
  const QSignalBlocker block(ListBox_ViewFiles);
  for (int i = 0; i < ListBox_ViewFiles->count(); ++i) ListBox_ViewFiles->item(i)->setCheckState(Qt::Checked);
  CheckedCount = ListBox_ViewFiles->count();
  ShowCheckedCount();
  SyncBrowserChecks();
}

void TWebGalleryFrame::btn_UncheckAllClick() {
  const QSignalBlocker block(ListBox_ViewFiles);
  for (int i = 0; i < ListBox_ViewFiles->count(); ++i) ListBox_ViewFiles->item(i)->setCheckState(Qt::Unchecked);
  CheckedCount = 0;
  ShowCheckedCount();  SyncBrowserChecks();
}

// Adds files to the album and returns how many were new. Status 2 from FindPicture means there is
// nothing to do; status 3 means the file is not listed and gets a new entry; for other values the
// existing entry is kept but its Done is cleared so that it is built again. The same rules serve
// ticked and dropped files.
int32_t TWebGalleryFrame::ImportFiles(const QStringList& Files) {
  int32_t added = 0;
  for (const QString& file : Files) {
    Byte status = 3;
    int32_t index = -1;
    Album.FindPicture(file, status, index);
    if (status == 2) continue;
    if (status != 3) {
      if (index >= 0) Album.PicList[size_t(index)].Done = 0;
      continue;
    }
    const QFileInfo info(file);
    TWebPicItem p;
    p.FileName = info.fileName();
    p.SourceFile = p.ThumbSourceFile = info.absoluteFilePath();
    p.SourceFolder = WithSeparator(info.absolutePath());
    p.ThumbSourceName = p.FileName;
    p.FileSize = info.size();
    p.FileDate = WebAlbum_DateTimeToDays(info.lastModified());
    p.Done = 0;
    // Namesakes from other folders get memo texts of their own.
    const QString stem = WebAlbum_Underscored(WebAlbum_ChangeFileExt(p.FileName, QString()));
    QString memo = stem;
    auto taken = [this](const QString& Name) {
      for (const TWebPicItem& q : Album.PicList)
        if (WebAlbum_ExtractFileName(q.MemoFile).compare(Name + QStringLiteral(".txt"), Qt::CaseInsensitive) == 0)
          return true;
      return false;
    };
    // Tries the plain name first, then adds numbers from 2 on until no entry uses it. With the
    // stem "beach" the first picture gets beach.txt, the next namesake beach_2.txt and a third
    // beach_3.txt. Each entry is added before the next file is looked at, so namesakes within one
    // import are told apart too. The comparison ignores case.
    for (int n = 2; taken(memo); ++n) memo = stem + QStringLiteral("_%1").arg(n);
    p.MemoFile = WebAlbum_Underscored(Album.StagingFolder) + memo + QStringLiteral(".txt");
    p.Title = WebAlbum_ChangeFileExt(p.FileName, QString());
    Album.PicList.push_back(p);
    ++added;
  }
  RebuildGrid();
  UpdateWizardButtons();
  return added;
}

void TWebGalleryFrame::ImportCheckedFiles() {
  QStringList files;
  QList<QListWidgetItem*> items;
  for (int i = 0; i < ListBox_ViewFiles->count(); ++i)
    if (ListBox_ViewFiles->item(i)->checkState() == Qt::Checked) {
      files << ImportList[i];
      items << ListBox_ViewFiles->item(i);
    }
  // New entries are appended at the end, so those from this index on are exactly the ones
  // ImportFiles has added.
  const size_t before = Album.PicList.size();
  const int32_t added = ImportFiles(files);
  // The new entries' lines are unticked.
  const QSignalBlocker block(ListBox_ViewFiles);
  for (size_t k = before; k < Album.PicList.size(); ++k) {
    const int row = int(ImportList.indexOf(Album.PicList[k].SourceFile));
    if (row >= 0) ListBox_ViewFiles->item(row)->setCheckState(Qt::Unchecked);
  }
  // Only added files lose their tick, so the count falls by that number. With 10 ticked and 8
  // added, the other 2 stay ticked and the button shows 2.
  CheckedCount = std::max(0, CheckedCount - added);
  ShowCheckedCount();  SyncBrowserChecks();
}

// Fills the grid from PicList, one row for each entry in the same order. Titles that exist only in
// the cells are overwritten, so SwapPictures, DeletePicture and BitBtn2Click call TitlesFromGrid
// first. Signals are blocked so that filling does not count as editing a title.
void TWebGalleryFrame::RebuildGrid() {
  const QSignalBlocker block(StringGrid1);
  StringGrid1->setRowCount(int(Album.PicList.size()));
  for (size_t i = 0; i < Album.PicList.size(); ++i) {
    auto* name = new QTableWidgetItem(Album.PicList[i].FileName);
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    StringGrid1->setItem(int(i), 0, name);
    StringGrid1->setItem(int(i), 1, new QTableWidgetItem(Album.PicList[i].Title));
  }
}

// Copies the titles from the grid into the entries by row number, so grid and PicList must still
// be in the same order. It stops at the shorter of the two.
void TWebGalleryFrame::TitlesFromGrid() {
  for (size_t i = 0; i < Album.PicList.size() && int(i) < StringGrid1->rowCount(); ++i) {
    const QTableWidgetItem* item = StringGrid1->item(int(i), 1);
    if (!item) continue;
    TWebPicItem& p = Album.PicList[i];
    // A title is stored without rebuilding its picture unless its length changes by more than 100
    // characters. From 20 to 130 characters the difference is 110 and Done is cleared; from 20 to
    // 120 it is 100 and Done stays.
    if (std::abs(item->text().length() - p.Title.length()) > 100) p.Done = 0;
    p.Title = item->text();
  }
  TitlesEdited = false;
}

// Counts from 1, with 0 for no selection, because Qt reports -1 then. Callers test for values
// below 1 and subtract 1 to index PicList.
int32_t TWebGalleryFrame::CurrentRow() const { return StringGrid1->currentRow() + 1; }

void TWebGalleryFrame::ShowPreview(const TBitmap& Picture) {
  if (Picture.Empty()) {
    ImageEnView1->clear();
    return;
  }
  const QPixmap pixmap = QPixmap::fromImage(BitmapToQImage(Picture));
  // The picture is fitted into the label with its proportions kept. In a label of 200 by 150, a
  // picture of 800 by 400 is shown as 200 by 100, and a small one is enlarged.
  ImageEnView1->setPixmap(pixmap.scaled(ImageEnView1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TWebGalleryFrame::ShowRotationButtons(Byte Rotation) {
  // setChecked does not emit clicked, the signal SetRotation is connected to, so showing the state
  // cannot change it.
  btn_NR->setChecked(Rotation == 0);
  btn_RR->setChecked(Rotation == 1);
  btn_RL->setChecked(Rotation == 2);
  btn_RU->setChecked(Rotation == 3);
}

// Shows an entry of the album as it will look, with Row counted from 1. A row outside the list
// hides the rotation buttons and leaves the preview as it is. A source file that is gone leaves
// the picture empty, and ShowPreview then clears the label.
void TWebGalleryFrame::ShowListedPicture(int32_t Row) {
  if (Row < 1 || size_t(Row) > Album.PicList.size()) {
    Panel_Rotation->hide();
    return;
  }
  const TWebPicItem& p = Album.PicList[size_t(Row - 1)];
  Panel_Rotation->show();
  btn_QFix->setChecked(p.QuickFix);
  ShowRotationButtons(p.Rotation);
  TBitmap picture;
  if (QFileInfo(p.SourceFile).isFile()) {
    TWebAlbumBuilder::LoadSourcePicture(picture, p.SourceFile);
    // The quick fix comes before the rotation, and both work on the loaded copy; the source file
    // is not written.
    if (p.QuickFix) TWebAlbumBuilder::ApplyQuickFix(picture);
    if (p.Rotation) TWebAlbumBuilder::RotateByCode(picture, p.Rotation);
  }
  ShowPreview(picture);
}

void TWebGalleryFrame::ShowBrowsedPicture(const QString& FileName) {
  // A file that is only being browsed has no entry whose rotation could be set, so the buttons are
  // hidden until a grid row is shown again.
  Panel_Rotation->hide();
  TBitmap picture;
  // A thumbnail the browser already holds saves decoding the file.
  const TThumbEx* thumb = ThumbsBrowser1->FindShownThumb(FileName);
  if (thumb && thumb->Loaded && !thumb->Picture.Empty())
    thumb->Picture.CopyToBitmap(picture);
  else if (QFileInfo(FileName).isFile())
    TWebAlbumBuilder::LoadSourcePicture(picture, FileName);
  ShowPreview(picture);
}

void TWebGalleryFrame::SetRotation(Byte Rotation) {
  const int32_t row = CurrentRow();
  if (row < 1 || size_t(row) > Album.PicList.size()) return;
  TWebPicItem& p = Album.PicList[size_t(row - 1)];
  // Choosing the rotation already in force does not make the picture due again. The picture is
  // still shown once more, because the click has popped the checkable button up and
  // ShowRotationButtons has to press it again.
  if (p.Rotation != Rotation) p.Done = 0;
  p.Rotation = Rotation;
  ShowListedPicture(row);
}

void TWebGalleryFrame::btn_QFixClick() {
  const int32_t row = CurrentRow();
  if (row < 1 || size_t(row) > Album.PicList.size()) return;
  TWebPicItem& p = Album.PicList[size_t(row - 1)];
  // The click has already toggled the button, so its new state is the wanted value.
  p.QuickFix = btn_QFix->isChecked();
  p.Done = 0;
  ShowListedPicture(row);
}

void TWebGalleryFrame::SetAllRotations(Byte Rotation) {
  if (Album.PicList.empty()) return;
  for (TWebPicItem& p : Album.PicList) p.Rotation = Rotation;
  Album.InvalidateAll();
  ShowListedPicture(CurrentRow());
}

void TWebGalleryFrame::SetAllQuickFix(Byte QuickFix) {
  if (Album.PicList.empty()) return;
  for (TWebPicItem& p : Album.PicList) p.QuickFix = QuickFix;
  Album.InvalidateAll();
  ShowListedPicture(CurrentRow());
}

// Exchanges two entries, with indexes counted from 0. Equal or outside indexes do nothing, which
// lets the Up and Down buttons pass clamped values at the ends. Titles are fetched first, while
// the rows still match the entries.
void TWebGalleryFrame::SwapPictures(int32_t A, int32_t B) {
  if (A == B || A < 0 || B < 0 || size_t(std::max(A, B)) >= Album.PicList.size()) return;
  TitlesFromGrid();
  std::swap(Album.PicList[size_t(A)], Album.PicList[size_t(B)]);
  RebuildGrid();
}

void TWebGalleryFrame::DeletePicture(int32_t Index) {
  if (Index < 0 || size_t(Index) >= Album.PicList.size()) return;
  // The titles must be read before the entry goes. Afterwards each later row would be matched with
  // the entry after its own, and the titles would shift by one.
  TitlesFromGrid();
  Album.PicList.erase(Album.PicList.begin() + Index);
  RebuildGrid();
  UpdateWizardButtons();
}

void TWebGalleryFrame::btnMoveItemUpClick() {
  const int32_t r = CurrentRow();
  if (r < 1) return;
  // With r counted from 1, row 3 swaps indexes 2 and 1, and the selection follows to grid row 1.
  // In the first row both indexes are 0, SwapPictures returns and the selection stays.
  SwapPictures(r - 1, std::max(0, r - 2));
  StringGrid1->setCurrentCell(std::max(1, r - 1) - 1, 1);
}

void TWebGalleryFrame::btnMoveItemDownClick() {
  const int32_t r = CurrentRow();
  // One more than the number of pictures, as if a heading row were counted. With 5 pictures rows
  // is 6: from row 2 indexes 1 and 2 are swapped and grid row 2 is selected; from row 5 both
  // indexes are 4 and nothing moves.
  const int32_t rows = int32_t(Album.PicList.size()) + 1;
  if (r < 1) return;
  SwapPictures(r - 1, std::min(rows - 2, r));
  StringGrid1->setCurrentCell(std::min(rows - 1, r + 1) - 1, 1);
}

void TWebGalleryFrame::btnDeleteItemClick() {
  const int32_t r = CurrentRow();
  if (r < 1 || Album.PicList.empty()) return;
  DeletePicture(r - 1);
  // RebuildGrid blocks the table's signals, so a changed selection does not refresh the preview by
  // itself. After the last picture has gone, the current row is 0 and the rotation buttons are
  // hidden.
  ShowListedPicture(CurrentRow());
}

void TWebGalleryFrame::btnclearlistClick() {
  if (MessageDlg(QStringLiteral("Do you want to Clear the List?"), mtConfirmation, mbYesNo, 0) != mrYes) return;
  Album.PicList.clear();
  RebuildGrid();
  UpdateWizardButtons();
}

void TWebGalleryFrame::BitBtn2Click() {
  // The sort goes by the titles in PicList, so those just typed have to be there before it starts.
  TitlesFromGrid();
  TWebAlbumProject::SortByTitle(Album.PicList);
  RebuildGrid();
}

void TWebGalleryFrame::btnMemoClick() {
  const int32_t r = CurrentRow();
  if (r < 1 || size_t(r) > Album.PicList.size()) return;
  const TWebPicItem& p = Album.PicList[size_t(r - 1)];
  TWebMemoForm form(this);
  form.setWindowTitle(QStringLiteral("Description for: ") + p.Title);
  // The text is read from the entry's own memo file if there is one, otherwise from the staging
  // folder. A file that cannot be read opens the dialog with an empty text and no message, while a
  // failed save is reported.
  const QString staged = Album.StagingFolder + WebAlbum_ExtractFileName(p.MemoFile);
  TStringList text;
  try {
    if (QFileInfo(p.MemoFile).isFile())
      text.LoadFromFile(p.MemoFile);
    else if (QFileInfo(staged).isFile())
      text.LoadFromFile(staged);
  } catch (const std::exception&) {
  }
  form.Memo1->setPlainText(text.Text());
  if (ShowModalForm(form) != mrOk) return;
  TStringList out;
  for (const QString& line : form.Memo1->toPlainText().split(QLatin1Char('\n'))) out.Add(line);
  try {
    out.SaveToFile(staged);
  } catch (const std::exception& e) {
    MessageDlg(QString::fromUtf8(e.what()), mtError, {mbOK}, 0);
  }
}

void TWebGalleryFrame::TreeView_AlbumDblClick(QTreeWidgetItem* Item) {
  if (!Item) return;
  const TAlbumSettings& a = Album.Settings.Album;
  const QString text = Item->text(0);
  // The root folder is the starting answer, and the node "Your Chosen Folder" keeps it. The album
  // node and its children replace it with AlbumFolder, the children adding their subfolder. A
  // folder that does not exist yet, as before the first build, falls back to the root.
  QString folder = a.RootFolder;
  if (text == QLatin1String("Web-Album!")) folder = a.AlbumFolder;
  const struct {
    const char* Node;
    const QString* Sub;
  } subs[] = {{"Pictures", &WebFolders.Pictures}, {"Thumbnails", &WebFolders.Thumbnails},
              {"Script", &WebFolders.Script},     {"Audio", &WebFolders.Audio},
              {"Memo", &WebFolders.Memos},        {"Other", &WebFolders.Other}};
  for (const auto& s : subs)
    if (text == QLatin1String(s.Node)) folder = a.AlbumFolder + *s.Sub;
  if (!QFileInfo(folder).isDir()) folder = a.RootFolder;
  if (OpenFolder) OpenFolder(folder);
}

void TWebGalleryFrame::SaveProject(const QString& FileName) {
  // Title edits and options without a handler may still live only in the controls, so both are
  // fetched before writing. ProjectFolder is changed only after the save has come back without an
  // exception.
  TitlesFromGrid();
  ControlsToSettings();
  try {
    Album.SaveWebProject(FileName);
    ProjectFolder = QFileInfo(FileName).absolutePath();
  } catch (const std::exception& e) {
    MessageDlg(QString::fromUtf8(e.what()), mtError, {mbOK}, 0);
  }
}

// Loads a project and returns false, after a message, when the file is not one or reading throws.
// On success the controls are refilled and each entry is checked against its source file.
bool TWebGalleryFrame::LoadProject(const QString& FileName) {
  try {
    if (!Album.LoadWebProject(FileName)) {
      MessageDlg(QStringLiteral("\"%1\" is not a web project.").arg(QDir::toNativeSeparators(FileName)), mtError,
                 {mbOK}, 0);
      return false;
    }
  } catch (const std::exception& e) {
    MessageDlg(QString::fromUtf8(e.what()), mtError, {mbOK}, 0);
    return false;
  }
  ProjectFolder = QFileInfo(FileName).absolutePath();
  // The grid has to be rebuilt before UpdateWizardButtons runs. On a later step that method may
  // call TitlesFromGrid, which would copy the titles of the former project into the new entries if
  // the old rows were still there.
  SettingsToControls();
  UpdateWizardButtons();
  // An entry whose source has changed takes the file's present date and size and is built again.
  // One whose source is missing stays in the list with Done cleared, so the user can still see and
  // remove it.
  for (TWebPicItem& p : Album.PicList) {
    const QFileInfo source(p.SourceFile);
    if (!source.isFile()) {
      p.Done = 0;
    } else if (!TWebAlbumProject::IsUnchanged(p, p.SourceFile)) {
      p.FileDate = WebAlbum_DateTimeToDays(source.lastModified());
      p.FileSize = source.size();
      p.Done = 0;
    }
  }
  ShowListedPicture(CurrentRow());
  return true;
}

void TWebGalleryFrame::btnSaveProjectClick() {
  QString file = ProjectFolder.isEmpty() ? QString() : ProjectFolder + QLatin1Char('/');
  if (!PromptForFileName(file, ProjectFilter, QStringLiteral("wpf"), QString(), ProjectFolder, true)) return;
  // The extension is replaced whatever was typed, so a project is saved as .wpf even when the name
  // came with another ending.
  SaveProject(WebAlbum_ChangeFileExt(file, QStringLiteral(".wpf")));
}

void TWebGalleryFrame::BitBtn1Click() {
  QString file;
  if (!PromptForFileName(file, ProjectFilter, QStringLiteral("wpf"), QString(), ProjectFolder, false)) return;
  LoadProject(file);
}

void TWebGalleryFrame::dragEnterEvent(QDragEnterEvent* Event) {
  // Any drag with URLs is welcomed here; whether they are usable is decided only in dropEvent.
  if (Event->mimeData()->hasUrls()) Event->acceptProposedAction();
}

void TWebGalleryFrame::dropEvent(QDropEvent* Event) {
  QStringList files;
  // Folders and web addresses are left out; only existing local files are imported. If none
  // remain, the drop is not accepted.
  for (const QUrl& url : Event->mimeData()->urls())
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) files << url.toLocalFile();
  if (files.isEmpty()) return;
  ImportFiles(files);
  Event->acceptProposedAction();
}

// ---- the window

TFormWebGallery::TFormWebGallery(QWidget* Parent) : TEditDialog(Parent) {
  setObjectName(QStringLiteral("WebGalleryForm"));
  setWindowTitle(QStringLiteral("Kavro Web Album Builder v. 1.6"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  Frame = new TWebGalleryFrame(this);
  l->addWidget(Frame);
  // The folder of the last project comes from the settings store and serves as the start of the
  // load and save dialogs. An empty string means that none is known.
  Frame->ProjectFolder = RegReadString(SettingsSection, QStringLiteral("LastProjectDir"), QString());
  const QString documents = !G_MyDocumentsFolder.isEmpty() && QFileInfo(G_MyDocumentsFolder).isDir()
                                ? G_MyDocumentsFolder
                                : QDir::homePath();
  // The frame's handlers are connected by now, so setting the field also stores the folder in the
  // album's settings. The documents folder is used if it exists, otherwise the home folder.
  Frame->SetRootFolder(WithSeparator(documents) + QStringLiteral("KG_albums/"));
  ScreenAdjust_ApplyColors(this);
  ScreenAdjust_ApplyFont(this, false, true);
  resize(900, 640);
}

TFormWebGallery::~TFormWebGallery() = default;

void TFormWebGallery::closeEvent(QCloseEvent* Event) {
  // A build still running ends first; the window goes when it has.
  if (Frame->Album.Building) {
    Frame->Album.AbortRequested = true;
    Event->ignore();
    return;
  }
  // An empty folder is not written, so closing without having used a project keeps the one
  // remembered earlier.
  if (!Frame->ProjectFolder.isEmpty())
    RegWriteString(SettingsSection, QStringLiteral("LastProjectDir"), Frame->ProjectFolder);
  TEditDialog::closeEvent(Event);
  // The window deletes itself once control is back in the event loop, so it has to be created with
  // new, and its owner must not use the pointer after closing.
  deleteLater();
}

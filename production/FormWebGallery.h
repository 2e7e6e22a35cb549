#pragma once
// The web album window: a three-step wizard over the album frame. Step 1 chooses pictures from a
// folder and sets each one's title, rotation and quick fix; step 2 the album's folder, title,
// music and picture and thumbnail choices; step 3 the look. "Go!" builds the album.
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <memory>

#include "dialogs/EditDialog.h"
#include "production/WebAlbum_Builder.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class TThumbsBrowser;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TShellTree;

// The picture's description.
class TWebMemoForm : public QDialog {
  Q_OBJECT
 public:
  explicit TWebMemoForm(QWidget* Parent = nullptr);
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* btncancel = nullptr;
};

class TWebGalleryFrame : public QWidget {
  Q_OBJECT
 public:
  explicit TWebGalleryFrame(QWidget* Parent = nullptr);
  ~TWebGalleryFrame() override;

  // The album project and its build.
  TWebAlbumBuilder Album;
  // Full paths of the files listed in step 1, parallel to ListBox_ViewFiles.
  QStringList ImportList;
  QString CurrentFolder;
  int32_t CheckedCount = 0;
  bool ShowingSettings = false;
  bool TitlesEdited = false;

  void SetRootFolder(const QString& Folder);
  void SettingsToControls();
  void ControlsToSettings();
  void UpdateWizardButtons();
  void ImportCheckedFiles();
  // Adds the files as new entries (those already listed unchanged are left; changed ones are
  // marked for rebuilding); returns the number of new entries.
  int32_t ImportFiles(const QStringList& Files);
  void SyncImportChecks();
  // The browser's check marks from the check list.
  void SyncBrowserChecks();
  // The list line of a browsed file; -1 when none.
  int ImportRowOf(const QString& FileName) const;
  void BrowseShellFolder(const QString& Folder);
  void ShowListedPicture(int32_t Row);
  void ShowBrowsedPicture(const QString& FileName);
  void TitlesFromGrid();
  void SwapPictures(int32_t A, int32_t B);
  void DeletePicture(int32_t Index);
  void RebuildGrid();
  void SaveProject(const QString& FileName);
  bool LoadProject(const QString& FileName);
  int32_t CurrentRow() const;

  // Handlers.
  void btnNextClick();
  void BtnPreviousClick();
  void btnSaveProjectClick();
  void BitBtn1Click();
  void btn_CheckAllClick();
  void btn_UncheckAllClick();
  void btnMoveItemUpClick();
  void btnMoveItemDownClick();
  void btnDeleteItemClick();
  void btnclearlistClick();
  void BitBtn2Click();
  void btnMemoClick();
  void SetRotation(Byte Rotation);
  void btn_QFixClick();
  void SetAllRotations(Byte Rotation);
  void SetAllQuickFix(Byte QuickFix);
  void TreeView_AlbumDblClick(QTreeWidgetItem* Item);

  // Step 1.
  QTabWidget* PageControl = nullptr;
  TShellTree* ShellTree1 = nullptr;
  QComboBox* CB_FileFilter = nullptr;
  QTabWidget* PageControl_Files = nullptr;
  QListWidget* ListBox_ViewFiles = nullptr;
  TThumbsBrowser* ThumbsBrowser1 = nullptr;
  QPushButton* btn_Import = nullptr;
  QPushButton* btn_CheckAll = nullptr;
  QPushButton* btn_UncheckAll = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QWidget* Panel_GridTools = nullptr;
  QToolButton* btnMoveItemUp = nullptr;
  QToolButton* btnMoveItemDown = nullptr;
  QToolButton* btnDeleteItem = nullptr;
  QToolButton* btnclearlist = nullptr;
  QToolButton* btnMemo = nullptr;
  QToolButton* ToolButton2 = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QMenu* PopupMenu_picturesoptions = nullptr;
  QLabel* ImageEnView1 = nullptr;
  QWidget* Panel_Rotation = nullptr;
  QToolButton* btn_NR = nullptr;
  QToolButton* btn_RL = nullptr;
  QToolButton* btn_RR = nullptr;
  QToolButton* btn_RU = nullptr;
  QToolButton* btn_QFix = nullptr;
  // Step 2.
  QLineEdit* DirectoryEdit1 = nullptr;
  QToolButton* DirectoryEdit1_Button = nullptr;
  QLineEdit* Edit_AlbumTitle = nullptr;
  QLineEdit* Edit_Copyright = nullptr;
  QTreeWidget* TreeView_Album = nullptr;
  QLineEdit* Filename_Music = nullptr;
  QCheckBox* Check_FittoScreen = nullptr;
  QCheckBox* Check_PicsHaveBackground = nullptr;
  QComboBox* CB_PicBackgroundMode = nullptr;
  QCheckBox* Check_PicDropShadow = nullptr;
  QCheckBox* Check_LinktoOriginal = nullptr;
  QSpinBox* SpinEdit_ThumbSize = nullptr;
  QCheckBox* Check_IncludeThumbTitles = nullptr;
  QCheckBox* Check_Thumbshaveborders = nullptr;
  QCheckBox* Check_ThumbshaveBackground = nullptr;
  QComboBox* CB_ThumbBackgroundMode = nullptr;
  QCheckBox* Check_ThumbDropShadow = nullptr;
  QComboBox* CB_ScreenDimensions = nullptr;
  QComboBox* CB_FileFormat = nullptr;
  QComboBox* CB_Orientation = nullptr;
  // Step 3.
  QLineEdit* FilenameTextureBackground = nullptr;
  QComboBox* CB_TextureMode = nullptr;
  QCheckBox* Check_TextureisColored = nullptr;
  QFontComboBox* FontComboBox1 = nullptr;
  QSpinBox* SpinEdit_Fontsize = nullptr;
  QLineEdit* Filename_Presentation = nullptr;
  QLineEdit* Edit_Presentation1 = nullptr;
  QLineEdit* Edit_Presentation2 = nullptr;
  QCheckBox* Check_UseMemo = nullptr;
  QCheckBox* Check_Exif = nullptr;
  QCheckBox* Check_CleanUnusedFiles = nullptr;
  QCheckBox* Check_HasSlideShow = nullptr;
  QPushButton* BtnColor_background = nullptr;
  QPushButton* btnColor_Font = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  // All steps.
  QPushButton* btnNext = nullptr;
  QPushButton* BtnPrevious = nullptr;
  QPushButton* btnSaveProject = nullptr;
  QPushButton* BitBtn1 = nullptr;
  // The folder of the last loaded or saved project (open and save dialogs start there).
  QString ProjectFolder;
  // Where "explore" opens a folder; tests record it.
  std::function<void(const QString& Folder)> OpenFolder;

 protected:
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  QWidget* BuildStep1();
  QWidget* BuildStep2();
  QWidget* BuildStep3();
  void ConnectSettings();
  void ShowCheckedCount();
  void SetColorButton(QPushButton* Button, TColor Color);
  void ChooseColor(QPushButton* Button, bool Background);
  void OnCheckChanged(QListWidgetItem* Item);
  void OnSettingChanged();
  void ShowPreview(const TBitmap& Picture);
  void ShowRotationButtons(Byte Rotation);
  void BuildAlbum();
  // Set while the browser's clicks are passed on to the check list.
  bool FBrowserCaused = false;
};

class TFormWebGallery : public TEditDialog {
  Q_OBJECT
 public:
  explicit TFormWebGallery(QWidget* Parent = nullptr);
  ~TFormWebGallery() override;
  TWebGalleryFrame* Frame = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;
};

/*
 * Declares the picture browser as a widget whose controls, state and callbacks are public, so
 * other code can reach them directly, while the state of a window drag stays private. Results
 * leave the window through std::function members, and the load callbacks pass just the sender, so
 * a handler asks SelectedFiles for the names. The favorites, the file clipboard and the current
 * folder are plain members that the methods share.
 */
#pragma once
// "Browse Pictures": a floating window with the folder tree and the thumbnails browser, in which
// the user manages picture files (trash, copy, cut and paste, convert, turn, print thumbnail
// sheets) and picks pictures to open in the editor.
#include <QtCore/QPoint>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>

// Forward declarations are enough here because the class holds plain pointers to these types; a
// source file that calls into a control has to include its header.
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QPushButton;
class QSplitter;
class QToolButton;
class TLSlider;
class TShellTree;
class TThumbsBrowser;

// There is no Q_OBJECT here, so the class has no signals of its own and reports through OnLoad and
// its sibling callbacks.
class TFormBrowsePictures : public QWidget {
 public:
  explicit TFormBrowsePictures(QWidget* Parent = nullptr);
  ~TFormBrowsePictures() override;

  // ---- Controls
  QWidget* Panel_MoveForm = nullptr;
  QToolButton* SpeedButton_Close = nullptr;
  QLabel* Label_FolderName = nullptr;
  QToolButton* Image2 = nullptr;
  TShellTree* ShellTree1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QWidget* Panel_Thumbs = nullptr;
  TLSlider* LSlider1 = nullptr;
  QComboBox* ComboBox_Sortby = nullptr;
  QComboBox* ComboBox_Filter = nullptr;
  QCheckBox* CheckBox_ShowFileName = nullptr;
  QCheckBox* CheckBox_ShowRotate = nullptr;
  QCheckBox* CheckBox_showDate = nullptr;
  QCheckBox* CheckBox_ShowSize = nullptr;
  QLineEdit* Edit_search = nullptr;
  QPushButton* button_LoadGradient = nullptr;
  TThumbsBrowser* ThumbsBrowser1 = nullptr;
  QPushButton* btn_load = nullptr;
  QPushButton* Btn_Cancel = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QMenu* PopupMenu_Shortcuts = nullptr;
  QMenu* MenuItem_Favorites = nullptr;
  QAction* MenuItem_RecreateThumbnails = nullptr;
  QAction* MenuItem_RefreshFiles = nullptr;
  QAction* MenuItem_BrowseRecursively = nullptr;
  QAction* MenuItem_SelectAll = nullptr;
  QAction* MenuItem_DeselectAll = nullptr;
  QAction* MenuItem_LoadAsProject = nullptr;
  QAction* MenuItem_LoadAsLayer = nullptr;
  QAction* MenuItem_LoadAsObject = nullptr;
  QAction* MenuItem_DeleteFiles = nullptr;
  QAction* MenuItem_CopyFiles = nullptr;
  QAction* MenuItem_CutFiles = nullptr;
  QAction* MenuItem_PasteFiles = nullptr;
  QMenu* MenuItem_Convert = nullptr;
  QAction* MenuItem_PrintFiles = nullptr;
  QAction* MenuItem_RotateMarked = nullptr;
  QAction* MenuItem_AddFavorite = nullptr;

  // ---- Fields
  QString CurrentFolder;
  QStringList Favorites;
  QStringList ClipboardFiles;
  // Goes with ClipboardFiles: the list of names alone cannot tell a cut from a copy.
  bool LastWasCut = false;
  int32_t MinThumbsPanelWidth = 467;
  bool Busy = false;
  // An empty std::function throws when called, so test this and the load callbacks before use;
  // none has a default handler.
  std::function<void(QObject* Sender, QPainter& Canvas, const QString& Caption, const QRect& Rect)> OnPaintCaption;
  std::function<void(QObject* Sender)> OnLoad, OnLoadAsObjects, OnLoadAsLayers;

  void ShowBrowser(const QString& Folder);
  void BrowseFolder(const QString& Folder, bool ClearFolders);
  // The full names of the selected pictures, in selection order.
  QStringList SelectedFiles() const;
  void ReadSettings();
  void WriteSettings();
  void RebuildFavoritesMenu();
  void ApplyCaptions();
  void ShellTree1Change();
  void ComboBox_SortbyChange();
  void ComboBox_FilterChange();
  void Edit_searchChange();
  void PopupMenu1Popup();
  void DeleteSelectedFiles();
  void CopySelectedFiles(bool Cut);
  void PasteFiles();
  void ConvertSelectedFiles(const QString& Extension);
  void PrintFiles();
  void RotateMarkedFiles();
  void RecreateThumbnails();
  void AddFavorite();
  // Shows the shell and print processors' progress, closing the window at 100.
  void ProgressRoutine(int32_t Percent);
  void CloseBrowser();

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  // Sees the events of objects on which this window was installed as filter; returning true keeps
  // an event from its target.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildControls();
  void SetupBrowser();
  QPoint FDragStart;
  QPoint FDragWindowStart;
  // The two points start at (0,0), which is also a legal position, so this flag has to tell
  // whether they mean anything.
  bool FDragging = false;
};

#pragma once
// The save picture window: a file name, one of thirteen file types with its option page, a
// target folder chosen in a folder tree and file list, and three previews of the result (the
// file as it will be written, the picture in memory, and the file it would overwrite). Save
// hands the picture and the chosen parameters to the owner's writer; the window stays open.
#include <QtCore/QStringList>
#include <functional>
#include <memory>

#include "base/FileFormats.h"
#include "dialogs/EditDialog.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Types.h"

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QMainWindow;
class QDockWidget;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QTreeView;
class QAbstractItemView;
class QSortFilterProxyModel;
class TImageEnIO;
class TPaletteGrid;
class TShellTree;
class TZoomPreviewView;
struct TIOParams;

// The file types of the window, in list order, with the format each stands for.
struct TSaveFileType {
  const char* Caption;
  TFileFormat FormatId;
};
extern const TSaveFileType SaveFileTypes[13];
// The list index of a format; -1 when the list has none.
int32_t SaveFileTypeIndex(TFileFormat FormatId);
// The name typed with PNG chosen and so on: a known picture extension at its end is dropped.
QString SaveDialog_NameWithoutExtension(const QString& Typed);
// Where a name typed into the window points: an absolute path as it is, "~" and "~/..." below the
// home folder, anything else below Folder.
QString SaveDialog_TypedPath(const QString& Typed, const QString& Folder);

// The owner's writer: true when the file was written. A writer's error may be raised; the window
// shows it and the file counts as not written.
using TSavePictureEvent = std::function<bool(QWidget* Sender, TImageEnIO& IO, TBitmap& Bitmap, bool AlphaMode,
                                             const QString& FileName, bool AskOverwrite)>;

class TForm_Save : public TEditDialog {
  Q_OBJECT
 public:
  explicit TForm_Save(QWidget* Parent = nullptr);
  ~TForm_Save() override;

  // The entry from the main window: FileName with its extension, the folder it goes to, the
  // picture to write and the parameters of the picture's source; a Transparent picture is
  // proposed the colours that keep its transparency.
  void ExecuteSaveDialog(const QString& FileName_, const QString& Extension_, const TBitmap& Picture_,
                         const TIOParams& IOParams, const QString& Folder, bool Transparent);

  TSavePictureEvent OnSavePicture;

  // ---- state
  TBitmap Picture;
  std::unique_ptr<TImageEnIO> SaveIO;
  QString FileName;
  QString FullFileName;
  QString Extension;
  TFileFormat FormatId = TFileFormat::Project;
  bool AlphaMode = false;
  QString PreviewFile;
  double SavedKB = 0;
  QStringList Favourites;
  QStringList FolderHistory;
  int32_t FolderHistoryPosition = -1;
  bool Busy = false;
  bool Saving = false;

  // ---- actions
  void SaveButtonAction();
  // The name, the type or the folder changed.
  void NameOrTypeChanged(bool TypeChanged);
  // A change of any option control.
  void OptionChanged();
  void MakePreview();
  void RefreshOnFile();
  void ApplyListFilter();
  void BuildShortcutsMenu();
  // Opens a folder in the file list; Record adds it to the history.
  void OpenFolder(const QString& Folder, bool Record);
  QString CurrentFolder() const;
  void FolderBack();
  void FolderUp();
  void CreateNewFolder();
  void AddFolderToFavourites();
  void SetTreeShown(bool Shown);
  void SetListReport(bool Report);
  void ReadSettings();
  void WriteSettings();
  // The format option pages.
  void ControlsToParams();
  void ParamsToControls();
  void EnableImageIndexFields();
  void ShowFormatPage();
  void ReadOptionSettings();
  void WriteOptionSettings();
  // Zoom of one preview view given to the others.
  void PreviewZoomed(TZoomPreviewView* Sender);

  // ---- controls
  QLabel* Label_FileName = nullptr;
  QLineEdit* Edit_Name = nullptr;
  QLabel* Label_FileType = nullptr;
  QComboBox* ComboBox_FileExtensions = nullptr;
  QToolButton* ToolButton_Filter = nullptr;
  QToolButton* Image1 = nullptr;
  QComboBox* PTShellCombo1 = nullptr;
  QToolButton* ToolButton_showTree = nullptr;
  QToolButton* ToolButton_ViewMode = nullptr;
  QToolButton* ToolButton_FolderBack = nullptr;
  QToolButton* ToolButton_FolderUp = nullptr;
  QToolButton* ToolButton_FolderCreateNew = nullptr;
  QMenu* PopupMenu_ShellList_ViewMode = nullptr;
  QMenu* PopupMenu_Shortcuts = nullptr;
  QAbstractItemView* PTShellList1 = nullptr;
  QListView* ShellList_Simple = nullptr;
  QTreeView* ShellList_Report = nullptr;
  QStackedWidget* ShellList_Views = nullptr;
  QFileSystemModel* ShellList_Model = nullptr;
  QLabel* CompleteLabel = nullptr;
  QWidget* Panel_DirTree = nullptr;
  TShellTree* PTShellTree1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QStackedWidget* PageControl1 = nullptr;
  QMainWindow* PreviewHost = nullptr;
  QDockWidget* Panel_PicPreview = nullptr;
  QTabWidget* PageControl_Preview = nullptr;
  TZoomPreviewView* ImageEnView1 = nullptr;
  TZoomPreviewView* ImageEnView2 = nullptr;
  TZoomPreviewView* ImageEnView_OverWrite = nullptr;
  QLabel* Label_IsOverwrite = nullptr;
  QLabel* Label_OnFile_Name = nullptr;
  QLabel* Label_OnFile_Date = nullptr;
  QLabel* Label_OnFile_Size = nullptr;
  QLabel* Label_Onfile_ImgIdx = nullptr;
  QLabel* Label_Zoom = nullptr;
  QLabel* lab_filesize_after = nullptr;
  QLabel* Label_filesize_before = nullptr;
  QLabel* Label_OnFile_Size1 = nullptr;
  QPushButton* Button_Save = nullptr;
  QPushButton* Button_Close = nullptr;

  // ---- option pages (one per format)
  QComboBox* CB_BMP_Colors = nullptr;
  QComboBox* CB_BMP_Compression = nullptr;
  QSpinBox* IntEdit_JPG_Quality = nullptr;
  QSlider* Slider_JPG_Quality = nullptr;
  QComboBox* CB_Jpg_Photometry = nullptr;
  QComboBox* CB_JPG_DCT = nullptr;
  QSpinBox* Spinedit_JPG_Smooth = nullptr;
  QCheckBox* CheckBox_JPG_Huffman = nullptr;
  QCheckBox* CheckBox_JPG_Progressive = nullptr;
  QComboBox* CB_Tiff_Colors = nullptr;
  QComboBox* CB_Tiff_Compression = nullptr;
  QComboBox* CB_Tiff_Photometry = nullptr;
  QCheckBox* CheckBox_Tif_MultiPages = nullptr;
  QSpinBox* Spinedit_Tiff_ImgIndex = nullptr;
  QComboBox* CB_Gif_Colors = nullptr;
  QCheckBox* CheckBox_Gif_Interalaced = nullptr;
  TPaletteGrid* PaletteGrid_GIF = nullptr;
  QCheckBox* CheckBox_Gif_Transparent = nullptr;
  QToolButton* Shape_Color_GIF_TranspColor = nullptr;
  QToolButton* Shape_Color_GIF_BgColor = nullptr;
  QCheckBox* CheckBox_Gif_Dithering = nullptr;
  QCheckBox* CheckBox_Gif_MultiFrames = nullptr;
  QSpinBox* SpinEdit_Gif_ImageIdx = nullptr;
  QComboBox* CB_PNG_Colors = nullptr;
  QCheckBox* CheckBox_PNG_Interlaced = nullptr;
  QTabWidget* PNG_Advanced = nullptr;
  QComboBox* CB_PNG_Filter = nullptr;
  QComboBox* CB_Png_Compression = nullptr;
  TPaletteGrid* PaletteGrid_PNG = nullptr;
  QToolButton* Shape_Color_PNG_BgColor = nullptr;
  QToolButton* Shape_Color_PNG_TransparentColor = nullptr;
  QCheckBox* CheckBox_PNG_Transparent = nullptr;
  QComboBox* CB_PCX_Colors = nullptr;
  QComboBox* CB_PCX_Compression = nullptr;
  QComboBox* CB_TGA_Colors = nullptr;
  QCheckBox* CheckBox_TGA_Compression = nullptr;
  QLineEdit* Edit_TGA_Author = nullptr;
  QLineEdit* Edit_TGA_Description = nullptr;
  QSpinBox* IntEdit_jp2_quality = nullptr;
  QSlider* Slider_jp2_quality = nullptr;
  QComboBox* CB_JP2_Photometry = nullptr;
  QComboBox* CB_ICO_Sizes = nullptr;
  QSpinBox* SpinEdit_Ico_ImgIndex = nullptr;
  QLabel* Label1 = nullptr;

  // Colours of the colour boxes (0x00BBGGRR).
  TColor GIF_TranspColor = 0;
  TColor GIF_BgColor = 0;
  TColor PNG_BgColor = 0;
  TColor PNG_TranspColor = 0;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void BuildControls();
  QWidget* BuildOptionPages();
  void ConnectOptionControls();
  void SetColorBox(QToolButton* Box, TColor Color);
  void PickColor(QToolButton* Box, TColor& Color);
  void RefreshCompleteLabel();
  void LayoutOnFilePage();
  QString ListFilterMask() const;

  // The transparent composite of the layers, made once per window.
  TBitmap FTransparentComposite;
  bool FTransparentMade = false;
  // Image index and frame count of the "On File" view, per format.
  int32_t FOnFileIndex = -1;
  TFileFormat FOnFileFormat = TFileFormat::None;
  bool FSyncingZoom = false;
  QWidget* FOnFilePage = nullptr;
  QWidget* FOnFileInfo = nullptr;
};

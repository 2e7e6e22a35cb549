#pragma once
// "Objects Repository": the repository's objects as thumbnails (thumbnail i is object i), with
// the commands that act on the chosen ones and on whole collection files.
#include <QtWidgets/QDialog>

#include <cstdint>
#include <vector>

class QAction;
class QPushButton;
class TThumbsBrowser;

class TFormObjectsRepository : public QDialog {
  Q_OBJECT
 public:
  explicit TFormObjectsRepository(QWidget* Parent = nullptr);

  // The main window's import, export and promote commands, which three buttons run.
  void LinkMenuItems(QAction* Import, QAction* Export, QAction* PromoteToLayer);
  void RefreshThumbs();
  void UpdateButtons();
  // Shown indexes of the selected thumbs, ascending; the thumb last clicked (or the first chosen).
  std::vector<int32_t> SelectedIndexes() const;
  int32_t CurrentThumb() const;

  void Button_SetAsCurrentClick();
  void Button_DeleteClick();
  void Button_ClearAllClick();
  void Button_ResizeClick();
  void Button_PromoteToLayerClick();
  void Button_ExportClick();
  void Button_LoadCollectionClick();
  void Button_SaveCollectionClick();

  TThumbsBrowser* ThumbsBrowser1 = nullptr;
  QWidget* Panel_Commands = nullptr;
  QPushButton* Button_SetAsCurrent = nullptr;
  QPushButton* Button_Delete = nullptr;
  QPushButton* Button_ClearAll = nullptr;
  QPushButton* Button_Resize = nullptr;
  QPushButton* Button_PromoteToLayer = nullptr;
  QPushButton* Button_Import = nullptr;
  QPushButton* Button_Export = nullptr;
  QPushButton* Button_LoadCollection = nullptr;
  QPushButton* Button_SaveCollection = nullptr;

 private:
  QAction* FImport = nullptr;
  QAction* FExport = nullptr;
  QAction* FPromoteToLayer = nullptr;
};

// The folder the collection open dialog starts in (empty at start).
extern QString G_LastCollectionsFolder;

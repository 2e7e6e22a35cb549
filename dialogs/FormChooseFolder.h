#pragma once
// The window of the folder query: a folder tree with "Ok", "Cancel" and "Default".
#include "dialogs/QueryForm.h"

class QFileSystemModel;
class QPushButton;
class QTreeView;

class TFormChooseFolder : public TQueryForm {
  Q_OBJECT
 public:
  TFormChooseFolder();

  QTreeView* DirectoryListBox1 = nullptr;
  QPushButton* Button_Ok = nullptr;
  QPushButton* Button_Cancel = nullptr;
  QPushButton* Button_Default = nullptr;
  QString DefaultFolder;

  QString Directory() const { return FDirectory; }
  // Opens the tree at Folder.
  void SetDirectory(const QString& Folder);
  // Opens the tree at DefaultFolder when that folder exists.
  void Button_DefaultClick();

 protected:
  void FormActivate() override;

 private:
  QFileSystemModel* FModel = nullptr;
  QString FDirectory;
};

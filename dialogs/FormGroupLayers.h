#pragma once
// The group layers dialog: two lists, the visible layers not in the group and the group, with
// buttons to move layers between them. Every move rewrites the program-wide layer group.
#include "dialogs/EditDialog.h"

class QLabel;
class QListWidget;
class QPushButton;

class TFormGroupLayers : public TEditDialog {
  Q_OBJECT
 public:
  explicit TFormGroupLayers(QWidget* Parent = nullptr);

  void FillLists();
  // The group in layer order from the names in the group list.
  void StoreGroup();
  void MoveSelected(QListWidget* Source, QListWidget* Target);
  void MoveAll(QListWidget* Source, QListWidget* Target);
  void ChooseItem(QListWidget* List, int Index);
  void UpdateButtons();

  QLabel* SrcLabel = nullptr;
  QListWidget* SrcList = nullptr;
  QLabel* DstLabel = nullptr;
  QListWidget* DstList = nullptr;
  QPushButton* IncludeBtn = nullptr;
  QPushButton* IncAllBtn = nullptr;
  QPushButton* ExcludeBtn = nullptr;
  QPushButton* ExAllBtn = nullptr;
  QWidget* Panel3 = nullptr;
  QLabel* Image1 = nullptr;
  QPushButton* btnOk = nullptr;

 private:
  // The list last clicked: the single-item buttons act only on it.
  QListWidget* FActive = nullptr;
};

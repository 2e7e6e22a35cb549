/*
 * Shows a modal folder tree over a file system model and keeps the chosen path in FDirectory. A
 * change of the tree's current row writes that path, and so does SetDirectory, which also moves
 * the row. The Default button goes through SetDirectory, and FormActivate shows it when
 * DefaultFolder is not empty.
 */
#include "dialogs/FormChooseFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include "platform/win/ShellIcons.h"

TFormChooseFolder::TFormChooseFolder() {
  setWindowTitle(QStringLiteral("Choose Folder"));
  FModel = new QFileSystemModel(this);
  FModel->setIconProvider(Shell_NameIconProvider());
  FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  // The model reads the file system once a root path is set; without this the tree would stay
  // empty.
  FModel->setRootPath(QDir::rootPath());
  DirectoryListBox1 = new QTreeView(this);
  DirectoryListBox1->setModel(FModel);
  for (int c = 1; c < FModel->columnCount(); ++c) DirectoryListBox1->hideColumn(c);
  DirectoryListBox1->setHeaderHidden(true);
  DirectoryListBox1->setMinimumSize(280, 300);
  // Has to follow setModel, which gives the view a new selection model; a connection to an earlier
  // one would miss the changes.
  connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) FDirectory = FModel->filePath(current);
          });
  Button_Ok = AddModalButton(QStringLiteral("Ok"), 1);
  Button_Cancel = AddModalButton(QStringLiteral("Cancel"), 2);
  Button_Default = new QPushButton(QStringLiteral("Default"), this);
  connect(Button_Default, &QPushButton::clicked, this, &TFormChooseFolder::Button_DefaultClick);
  Button_Ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button_Default);
  buttons->addStretch();
  buttons->addWidget(Button_Ok);
  buttons->addWidget(Button_Cancel);
  auto* v = new QVBoxLayout(this);
  v->addWidget(DirectoryListBox1);
  v->addLayout(buttons);
}

void TFormChooseFolder::SetDirectory(const QString& Folder) {
  FDirectory = QDir::cleanPath(Folder);
  const QModelIndex index = FModel->index(FDirectory);
  // A folder the model does not know leaves the tree as it was, yet Directory() already returns
  // its cleaned path.
  if (!index.isValid()) return;
  DirectoryListBox1->setCurrentIndex(index);
  DirectoryListBox1->scrollTo(index);
  // Moving the row has run the currentChanged handler, which stored the model's spelling of the
  // path; this puts the caller's back.
  FDirectory = QDir::cleanPath(Folder);
}

void TFormChooseFolder::Button_DefaultClick() {
  if (QFileInfo(DefaultFolder).isDir()) SetDirectory(DefaultFolder);
}

void TFormChooseFolder::FormActivate() { Button_Default->setVisible(!DefaultFolder.isEmpty()); }

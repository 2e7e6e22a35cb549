/*
 * Lists library files, shows the version texts of the selected one and tells the owner which one
 * the user picks. The owner feeds paths in through AddPluginFile and names the current copy
 * through SetPluginFile; a selection change fills the labels, and "Use Dll" passes the path to
 * OnSelect and then records it as the copy in use. The search button and search label are laid out
 * here, but no code in this class reacts to them.
 */
#include "dialogs/FormSelectPluginDll.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "document/GlobalHelpers.h"
#include "platform/win/VersionInfo.h"

QPointer<tFormSelectPluginDll> FormSelectPluginDll;

tFormSelectPluginDll::tFormSelectPluginDll(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  // An accepted close deletes the window, which also empties a QPointer that refers to it.
  setAttribute(Qt::WA_DeleteOnClose);
  ListBox1 = new QListWidget(this);
  PegtopFileLabel1 = new QLabel(this);
  PegtopFileLabel1->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Label_FileInfo = new QLabel(this);
  Label_FileInfo->setWordWrap(true);
  Label_Inuse = new QLabel(this);
  QFont bold = Label_Inuse->font();
  bold.setBold(true);
  Label_Inuse->setFont(bold);
  Label_Searching = new QLabel(this);
  Button_Select = new QPushButton(QStringLiteral("Use Dll"), this);
  Button_Select->setEnabled(false);
  Button_Cancel = new QPushButton(QStringLiteral("Close"), this);
  Btn_SearchControl = new QPushButton(QStringLiteral("Stop"), this);
  Btn_SearchControl->setToolTip(QStringLiteral("Start / Stop the Search of plugin.dll"));
  auto* v = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(Label_Searching, 1);
  top->addWidget(Btn_SearchControl);
  v->addLayout(top);
  v->addWidget(ListBox1, 1);
  v->addWidget(PegtopFileLabel1);
  v->addWidget(Label_FileInfo);
  v->addWidget(Label_Inuse);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button_Select);
  buttons->addWidget(Button_Cancel);
  v->addLayout(buttons);
  resize(520, 360);
  connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] { ShowSelectedInfo(); });
  connect(Button_Select, &QPushButton::clicked, this, [this] { Button_SelectClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, &QWidget::close);
}

tFormSelectPluginDll::~tFormSelectPluginDll() {
  // Compared first so that the end of an older window does not clear the pointer to a newer one.
  if (FormSelectPluginDll == this) FormSelectPluginDll = nullptr;
}

QString tFormSelectPluginDll::FileInfoText(const QString& FileName) {
  TVersionInfo local;
  // The shared G_VersionInfo is overwritten when it exists; the local record serves when it is
  // null.
  TVersionInfo& v = G_VersionInfo ? *G_VersionInfo : local;
  VersionInfo_Read(FileName, v);
  return QStringLiteral("File: ") + v.OriginalFilename + QStringLiteral(" ") + QStringLiteral("Version") +
         QStringLiteral(": ") + v.FileVersion + QStringLiteral(" ") + QStringLiteral("Company") + QStringLiteral(": ") +
         v.CompanyName + QStringLiteral(" ") + QStringLiteral("Product") + QStringLiteral(": ") + v.ProductName +
         QStringLiteral(" ") + v.ProductVersion;
}

// Keeps the version text along with the path, so ShowSelectedInfo can compare without reading this
// file again.
void tFormSelectPluginDll::SetPluginFile(const QString& FileName) {
  FInUseFile = FileName;
  FInUseVersion = FileInfoText(FileName);
}

void tFormSelectPluginDll::AddPluginFile(const QString& FileName) { ListBox1->addItem(FileName); }

void tFormSelectPluginDll::ClearList() {
  ListBox1->clear();
  // ShowSelectedInfo can enable the button but not disable it, so emptying the list has to do
  // that.
  Button_Select->setEnabled(false);
}

void tFormSelectPluginDll::ShowSelectedInfo() {
  const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
  if (selected.isEmpty()) return;
  const QListWidgetItem* item = selected.first();
  const QString text = FileInfoText(item->text());
  PegtopFileLabel1->setText(item->text());
  Label_FileInfo->setText(text);
  // Copies are told apart by their version texts, as the user sees them.
  Label_Inuse->setText(!FInUseFile.isEmpty() && text == FInUseVersion ? QStringLiteral("FILE CURRENTLY IN USE")
                                                                      : QString());
  Button_Select->setEnabled(true);
}

void tFormSelectPluginDll::Button_SelectClick() {
  const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
  if (selected.isEmpty()) return;
  // A copy of the path, which stays valid even if the handler clears the list.
  const QString file = selected.first()->text();
  if (OnSelect) OnSelect(this, file);
  SetPluginFile(file);
  // Run again so that the in-use mark appears at once for the file just recorded.
  ShowSelectedInfo();
}

void tFormSelectPluginDll::closeEvent(QCloseEvent* Event) {
  // With no handler the window closes; a handler refuses by setting the flag to false.
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (canClose)
    Event->accept();
  else
    Event->ignore();
}

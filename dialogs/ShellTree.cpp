/*
 * Shows folders, and files on request, as a tree whose branches are read from disc as they are
 * opened. Opening an item leads through CanExpand and RefreshNode to ListChildren, which matches
 * the disc's entries against the present nodes, so that those still valid survive with their
 * subtrees and the rest are dropped. Outside changes come from a file system watcher, gathered by
 * a short timer, and from a slower timer that compares the mounted volumes. Signals are blocked
 * while the tree writes an item's text, because a changed text is otherwise taken for a rename by
 * the user.
 */
#include "dialogs/ShellTree.h"

#include <QtCore/QDir>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QStandardPaths>
#include <QtCore/QStorageInfo>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <utility>

#include "dialogs/ItemProp.h"
#include "platform/vcl/FileRoad.h"
#include "platform/win/Shell.h"
#include "platform/win/ShellIcons.h"

namespace {

// File systems that hold no files of the user: the kernel's and the system's own views.
bool IsPseudoFileSystem(const QByteArray& Type) {
  // Types are compared exactly; one that is not in the list, such as tmpfs, counts as an ordinary
  // file system.
  static const QList<QByteArray> pseudo = {"proc",      "sysfs",     "devtmpfs", "devpts",   "cgroup",  "cgroup2",
                                           "debugfs",   "securityfs", "pstore",  "bpf",      "tracefs", "configfs",
                                           "fusectl",   "mqueue",    "hugetlbfs", "autofs",  "binfmt_misc", "efivarfs"};
  return pseudo.contains(Type);
}

// Masks matched from left to right: "?" one character, "*" any run, literals in place.
bool MatchWild(const QString& Mask, qsizetype m, const QString& Name, qsizetype n) {
  while (m < Mask.size()) {
    const QChar c = Mask[m];
    if (c == QLatin1Char('*')) {
      while (m < Mask.size() && Mask[m] == QLatin1Char('*')) ++m;
      // A star at the end takes whatever is left, even nothing.
      if (m == Mask.size()) return true;
      // Tries the rest of the mask at each later position. With "*.jpg" and "a.b.jpg" the rest
      // ".jpg" fails at positions 0, 1 and 2 and matches at 3.
      for (qsizetype k = n; k <= Name.size(); ++k)
        if (MatchWild(Mask, m, Name, k)) return true;
      return false;
    }
    // The name is used up while the mask still wants a character; "?" needs one too.
    if (n >= Name.size()) return false;
    if (c != QLatin1Char('?') && c.toCaseFolded() != Name[n].toCaseFolded()) return false;
    ++m;
    ++n;
  }
  // The mask has to cover the whole name: "a?" matches "ab" but not "abc".
  return n == Name.size();
}

}  // namespace

QString ShellTree_SpecialFolder(TPidls Pidl) {
  QString folder;
  switch (Pidl) {
    case PIDL_PERSONAL: folder = Shell_SpecialFolderPath(CSIDL_PERSONAL); break;
    case PIDL_DESKTOPDIRECTORY: folder = Shell_SpecialFolderPath(CSIDL_DESKTOPDIRECTORY); break;
    case PIDL_FONTS: folder = QStandardPaths::writableLocation(QStandardPaths::FontsLocation); break;
    case PIDL_TEMPLATES: folder = QDir::homePath() + QStringLiteral("/Templates"); break;
    case PIDL_PROGRAMS:
    case PIDL_STARTMENU: folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation); break;
    case PIDL_BITBUCKET: folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files"); break;
    default: break;
  }
  // A folder that is unknown or does not exist gives "/", so the caller gets a usable root in
  // either case.
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? QDir::cleanPath(folder) : QStringLiteral("/");
}

bool ShellTree_MatchesMask(const QString& Name, const QStringList& Masks) {
  // No masks means no restriction.
  if (Masks.isEmpty()) return true;
  for (const QString& mask : Masks) {
    if (mask == QLatin1String("*")) return true;
    // Asks for a dot anywhere in the name: ".profile" passes, while "README" goes on to the next
    // mask.
    if (mask == QLatin1String("*.*")) {
      if (Name.contains(QLatin1Char('.'))) return true;
      continue;
    }
    if (MatchWild(mask, 0, Name, 0)) return true;
  }
  return false;
}

// Gives the nearest existing folder at or above the path, or an empty string for a blank path. For
// a file that is its folder; for "/data/gone/x.txt" with "gone" missing it is "/data". A relative
// path counts from the current directory.
QString ShellTree_NormalizePath(const QString& Path) {
  if (Path.trimmed().isEmpty()) return {};
  QString p = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(Path));
  while (!QFileInfo(p).isDir()) {
    // The climb ends here, as "/" is its own parent and the loop would otherwise not stop.
    if (p == QLatin1String("/")) return {};
    p = QFileInfo(p).absolutePath();
  }
  return p;
}

// ---- nodes

TShellnode::TShellnode(const QString& Path_) : QTreeWidgetItem(QTreeWidgetItem::UserType), Path(Path_) {}

TShellnode::~TShellnode() = default;

QString TShellnode::GetDisplayName() const {
  // Called by every comparison of a sort: the name is cut from the path, not read from disc.
  const QString name = Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1);
  // The path "/" has nothing after its last slash and is shown whole.
  return name.isEmpty() ? Path : name;
}

void TShellnode::UpdateIcons() {
  auto* tree = static_cast<TShellTree*>(treeWidget());
  if (!tree || !tree->ShowIcons()) {
    setIcon(0, QIcon());
    return;
  }
  QIcon icon = Shell_NameIconProvider()->icon(QFileInfo(Path));
  if ((Attributes & SFGAO_LINK) && tree->ShowLinkOverlay()) {
    // The link arrow in the lower left corner.
    QPixmap pixmap = icon.pixmap(16, 16);
    // A painter needs a real pixmap, so a file without an icon gets an empty one and still shows
    // its arrow.
    if (pixmap.isNull()) {
      pixmap = QPixmap(16, 16);
      pixmap.fill(Qt::transparent);
    }
    QPainter painter(&pixmap);
    painter.fillRect(0, 9, 7, 7, Qt::white);
    painter.setPen(Qt::black);
    // An outline drawn with size 6 covers 7 pixels, which is the edge of the white box filled
    // above.
    painter.drawRect(0, 9, 6, 6);
    painter.drawLine(2, 13, 5, 10);
    painter.drawLine(3, 10, 5, 10);
    painter.drawLine(5, 10, 5, 12);
    icon = QIcon(pixmap);
  }
  setIcon(0, icon);
}

bool TShellnode::RenameTo(const QString& NewName) {
  // These names would move the item to another folder or name no item at all.
  if (NewName.isEmpty() || NewName.contains(QLatin1Char('/')) || NewName == QLatin1String(".") ||
      NewName == QLatin1String(".."))
    return false;
  const QString absolute = FileName_Absolute(Path);
  // Keeps the folder part with its slash: "/a/old" and "new" give "/a/new".
  const QString target = absolute.left(absolute.lastIndexOf(QLatin1Char('/')) + 1) + NewName;
  // The disc is renamed first; if that fails, no node has been touched.
  if (!FileRoad_Rename(Path, target)) return false;
  // The paths of every descendant follow.
  const QString old = Path;
  // Swaps the old prefix for the new one: "/a/old/x" becomes "/a/new/x". The copy of the old path
  // is needed because this node's own Path is the first to be overwritten.
  std::function<void(TShellnode*)> move = [&](TShellnode* n) {
    n->Path = target + n->Path.mid(old.size());
    for (int i = 0; i < n->childCount(); ++i) move(n->Child(i));
  };
  move(this);
  return true;
}

bool TShellnode::operator<(const QTreeWidgetItem& Other) const {
  const auto& other = static_cast<const TShellnode&>(Other);
  const auto* tree = static_cast<const TShellTree*>(treeWidget());
  // Folders first, as the desktop lists them.
  if (IsFolder() != other.IsFolder()) return IsFolder();
  int c = 0;
  // Sort type and direction apply to files; folders stay in ascending name order.
  if (!IsFolder() && tree) {
    switch (tree->FileSortType()) {
      case so_Size: c = Size < other.Size ? -1 : Size > other.Size ? 1 : 0; break;
      case so_Type: c = QFileInfo(Path).suffix().compare(QFileInfo(other.Path).suffix(), Qt::CaseInsensitive); break;
      case so_Date: c = Modified < other.Modified ? -1 : Modified > other.Modified ? 1 : 0; break;
      case so_Name: break;
    }
    // Files equal in the chosen property fall back to their names, so their order does not depend
    // on how the disc listed them.
    if (c == 0) c = GetDisplayName().compare(other.GetDisplayName(), Qt::CaseInsensitive);
    // The fallback by name is turned round too: files of equal size run from Z to A in descending
    // order.
    if (tree->FileSortOrder() == so_Descending) c = -c;
  } else {
    c = GetDisplayName().compare(other.GetDisplayName(), Qt::CaseInsensitive);
  }
  // Equal items give false both ways, as a sort requires of its comparison.
  return c < 0;
}

// ---- the tree

TShellTree::TShellTree(QWidget* Parent) : QTreeWidget(Parent) {
  setAccessibleName(QStringLiteral("Folders"));
  setHeaderHidden(true);
  setColumnCount(1);
  resize(170, 270);
  setIndentation(19);
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  FWatcher = new QFileSystemWatcher(this);
  connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString& f) { FolderChanged(f); });
  // Not restarted by each change: a folder that never rests is still listed four times a second.
  FChangeTimer = new QTimer(this);
  FChangeTimer->setSingleShot(true);
  FChangeTimer->setInterval(250);
  connect(FChangeTimer, &QTimer::timeout, this, [this] { ListChangedFolders(); });
  FDeviceTimer = new QTimer(this);
  // Mounted volumes are polled every two seconds.
  FDeviceTimer->setInterval(2000);
  connect(FDeviceTimer, &QTimer::timeout, this, [this] { DeviceChanged(); });
  // The listing is made once the item has opened. A refusal closes it again, and FindNodeByPath
  // recognises a refused expansion by that.
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    auto* node = static_cast<TShellnode*>(item);
    if (!CanExpand(node)) collapseItem(item);
  });
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) { ItemEdited(item, column); });
  connect(this, &QTreeWidget::currentItemChanged, this, [this] {
    if (OnChange) OnChange(this);
  });
  // Recorded before the device timer starts; with an empty list the first tick would take every
  // mounted volume for a new one.
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) FMounts << volume.rootPath();
  // Needed before Rebuild, since AttributesOf consults this list for each entry.
  FPseudo = PseudoMounts();
  LoadSystemImages();
  Rebuild(false);
  FDeviceTimer->start();
}

TShellTree::~TShellTree() = default;

void TShellTree::LoadSystemImages() {
  if (!FIcons) FIcons = std::make_unique<QFileIconProvider>();
}

QStringList TShellTree::PseudoMounts() const {
  QStringList list;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
    if (IsPseudoFileSystem(volume.fileSystemType())) list << volume.rootPath();
  return list;
}

uint32_t TShellTree::AttributesOf(const QFileInfo& Info) const {
  uint32_t a = SFGAO_FILESYSTEM;
  // A link to a folder counts as a folder here and gets the link flag as well.
  if (Info.isDir()) a |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
  if (Info.isSymLink()) a |= SFGAO_LINK;
  if (Info.isHidden()) a |= SFGAO_HIDDEN;
  if (!Info.isWritable()) a |= SFGAO_READONLY;
  const QFileInfo parent(Info.absolutePath());
  // Renaming and deleting change the folder that holds the entry, so it is the parent that has to
  // be writable. "/" has no parent and is left out.
  if (parent.isWritable() && Info.absoluteFilePath() != QLatin1String("/")) a |= SFGAO_CANRENAME | SFGAO_CANDELETE;
  // The kernel's own views count as virtual: they are shown only with ShowVirtualFolders.
  if (FPseudo.contains(Info.absoluteFilePath())) a &= ~(SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR);
  return a;
}

void TShellTree::FillNode(TShellnode* Node, const QFileInfo& Info) {
  Node->Attributes = AttributesOf(Info);
  Node->Size = Info.size();
  Node->Modified = Info.lastModified();
  const QSignalBlocker block(this);
  Node->setText(0, Node->GetDisplayName());
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Items that cannot be renamed do not open an editor.
  if (Node->Attributes & SFGAO_CANRENAME) flags |= Qt::ItemIsEditable;
  Node->setFlags(flags);
  Node->UpdateIcons();
}

TShellnode* TShellTree::CreateNode(TShellnode* Parent, const QFileInfo& Info) {
  auto* node = new TShellnode(QDir::cleanPath(Info.absoluteFilePath()));
  FillNode(node, Info);
  // From here on the tree or the parent item owns the node.
  if (Parent)
    Parent->addChild(node);
  else
    addTopLevelItem(node);
  return node;
}

void TShellTree::BuildRoot() {
  QString root;
  if (FRootUsePIDL) {
    // A user-defined root that is still empty falls through to ShellTree_SpecialFolder, which
    // answers "/" for it.
    root = FRootPIDL == PIDL_USERDEFINED && !FUserDefinedRoot.isEmpty() ? FUserDefinedRoot
                                                                         : ShellTree_SpecialFolder(FRootPIDL);
  } else {
    root = ShellTree_NormalizePath(FRootDir);
    // A blank root directory means the home folder.
    if (root.isEmpty()) root = QDir::homePath();
  }
  FRoot = CreateNode(nullptr, QFileInfo(root));
  {
    // The root shows its whole path.
    const QSignalBlocker block(this);
    FRoot->setText(0, FRoot->Path);
  }
  FRoot->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  // CanExpand refuses everything until this is set, so it has to come before the root is listed.
  FAllowExpansion = true;
  // Listed here: the expansion's own signal may be blocked while the tree is rebuilt.
  CanExpand(FRoot);
  expandItem(FRoot);
  setCurrentItem(FRoot);
  // Keeps the folder really shown, which may be a parent of the one asked for if that one is gone.
  if (!FRootUsePIDL) FRootDir = FRoot->Path;
}

void TShellTree::Rebuild(bool KeepPath) {
  // Read before clear() destroys the nodes that the current path comes from.
  const QString path = Path();
  const QString rootDir = FRootDir;
  const QSignalBlocker block(this);
  // clear() deletes the nodes without passing through DeleteNode, so their watches are taken off
  // here. The test avoids the warning Qt gives for an empty list.
  if (!FWatcher->directories().isEmpty()) FWatcher->removePaths(FWatcher->directories());
  // Dropped before the nodes go, so that nothing follows a pointer to a deleted root.
  FRoot = nullptr;
  FAllowExpansion = false;
  clear();
  BuildRoot();
  FBuilt = true;
  if (KeepPath && !path.isEmpty())
    SetPath(path);
  else if (!KeepPath && rootDir.size() > 1 && !FRootUsePIDL)
    FRootDir = rootDir;
}

bool TShellTree::HasChildren(TShellnode* Node) {
  if (!Node->IsFolder()) return false;
  // An open folder with nodes answers without reading the disc.
  if (Node->isExpanded() && Node->childCount() > 0) return true;
  // A probe: the first item the listing would accept.
  const unsigned what =
      flFolders | ((FOptions & TF_NONFOLDERS) ? flFiles : 0u) | ((FOptions & TF_HIDDEN) ? flHidden : 0u);
  for (const TFolderEntry& e : FileRoad_List(Node->Path, what)) {
    if (e.Facts.Target == TFileKind::Folder) {
      if (FShowVirtualFolders || !FPseudo.contains(QDir::cleanPath(e.Path))) return true;
      continue;
    }
    // OnFileAdd is not asked here; ListChildren sets the indicator again from the nodes really
    // made.
    if (!FFileMaskUse || ShellTree_MatchesMask(e.Name, FMasks)) return true;
  }
  return false;
}

bool TShellTree::AddItem(TShellnode* Node, const QFileInfo& Info, bool ProbeOnly) {
  const QString path = QDir::cleanPath(Info.absoluteFilePath());
  const uint32_t attributes = AttributesOf(Info);
  // AttributesOf clears both flags for pseudo mounts, and those are the entries dropped here.
  if (!FShowVirtualFolders && !(attributes & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR))) return false;
  if (!Info.isDir()) {
    if (!(FOptions & TF_NONFOLDERS)) return false;
    if (FFileMaskUse && !ShellTree_MatchesMask(Info.fileName(), FMasks)) return false;
    bool allow = true;
    // The handler has the last word on a file and is asked only about those that passed the
    // options and the mask.
    if (OnFileAdd) OnFileAdd(path, attributes, allow);
    if (!allow) return false;
  }
  // A probe ends before any node is made or changed.
  if (ProbeOnly) return true;
  TShellnode* child = nullptr;
  // An existing node for the path is used again, which keeps its expansion, its children and the
  // selection.
  for (int i = 0; i < Node->childCount() && !child; ++i)
    if (!Node->Child(i)->Seen && Node->Child(i)->Path == path) child = Node->Child(i);
  if (child) {
    FillNode(child, Info);
  } else {
    child = CreateNode(Node, Info);
    // Watching a folder begins with the first child made in it; StartMonitor ignores the later
    // calls.
    StartMonitor(Node);
  }
  child->Seen = true;
  if (HasChildren(child)) {
    child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  } else {
    // Nothing is left to show inside: old nodes go, and clearing Listed makes the next expansion
    // read the disc again.
    child->Listed = false;
    DeleteChildren(child);
    child->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
  }
  return true;
}

void TShellTree::ListChildren(TShellnode* Node, bool ProbeOnly) {
  if (!Node || !Node->IsFolder()) return;
  ++FListings;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  setUpdatesEnabled(false);
  // Marks the nodes as unconfirmed; AddItem confirms those still on disc, and the ones left over
  // are deleted after the loop.
  for (int i = 0; i < Node->childCount(); ++i) Node->Child(i)->Seen = false;
  unsigned what = flFolders;
  if (FOptions & TF_NONFOLDERS) what |= flFiles;
  if (FOptions & TF_HIDDEN) what |= flHidden | flOther;
  for (const TFolderEntry& e : FileRoad_List(Node->Path, what)) {
    const QFileInfo info(e.Path);
    // Folders are listed only when asked for; files only with TF_NONFOLDERS (AddItem).
    if (info.isDir() && !(FOptions & TF_FOLDERS)) continue;
    if (AddItem(Node, info, ProbeOnly) && ProbeOnly) break;
  }
  // A probe stops early and confirms nothing, so deleting after it would empty the folder.
  if (!ProbeOnly) {
    // Runs backwards because each deletion moves the later children down by one.
    for (int i = Node->childCount() - 1; i >= 0; --i)
      if (!Node->Child(i)->Seen) DeleteNode(Node->Child(i));
    Node->setChildIndicatorPolicy(Node->childCount() > 0 ? QTreeWidgetItem::ShowIndicator
                                                         : QTreeWidgetItem::DontShowIndicator);
    // Ascending whatever the chosen order: the node comparison applies the direction itself, and a
    // descending sort here would put folders last.
    Node->sortChildren(0, Qt::AscendingOrder);
  }
  // Undoes the two calls made before the loop; an exit added between them would leave the tree
  // frozen under a wait cursor.
  setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
}

bool TShellTree::CanExpand(TShellnode* Node) {
  if (!FAllowExpansion) return false;
  bool allow = true;
  // The handler can forbid the expansion before the disc is read.
  if (OnExpanding) OnExpanding(Node, allow);
  if (!allow) return false;
  // With UpdAuto the folder is read at every expansion, otherwise at the first one and after
  // something has cleared Listed.
  if (UpdAuto || !Node->Listed) {
    RefreshNode(Node, UpdAutoRec);
    Node->Listed = true;
  }
  return true;
}

// Lists the node, then goes down into open children if asked to. Closed children are not read;
// they lose Listed, so their next expansion brings them up to date.
void TShellTree::RefreshNode(TShellnode* Node, bool Recursive) {
  ListChildren(Node, false);
  for (int i = 0; i < Node->childCount(); ++i) {
    TShellnode* child = Node->Child(i);
    if (Recursive && child->childCount() > 0 && child->isExpanded())
      RefreshNode(child, true);
    else if (!child->isExpanded())
      child->Listed = false;
  }
}

void TShellTree::RefreshAll() {
  if (FRoot) RefreshNode(FRoot, true);
}

void TShellTree::StartMonitor(TShellnode* Node) {
  // The flag allows one watch per node, and DeleteNode uses it to know which paths to take off
  // again.
  if (Node->Monitored) return;
  Node->Monitored = true;
  if (!Node->Path.trimmed().isEmpty()) FWatcher->addPath(Node->Path);
}

// Searches the nodes that exist, depth first, without expanding any. Paths are compared as text,
// so the caller passes a cleaned one.
TShellnode* TShellTree::FindNodeByPathIn(TShellnode* From, const QString& Path) const {
  if (From->Path == Path) return From;
  for (int i = 0; i < From->childCount(); ++i)
    if (TShellnode* n = FindNodeByPathIn(From->Child(i), Path)) return n;
  return nullptr;
}

void TShellTree::FolderChanged(const QString& Folder) {
  if (!FUpdAutoThread || !FRoot) return;
  // A folder changes many times in a burst (a copy, a download, another program's temporary
  // files); listing it once per change would keep the GUI thread from everything else.
  const QString folder = QDir::cleanPath(Folder);
  // Several changes of one folder within the 250 ms leave one entry and cause one listing.
  if (!FChangedFolders.contains(folder)) FChangedFolders << folder;
  if (!FChangeTimer->isActive()) FChangeTimer->start();
}

void TShellTree::ListChangedFolders() {
  // Emptied before the work starts, so a change reported during the listing waits for the next run
  // instead of being lost.
  const QStringList folders = std::exchange(FChangedFolders, {});
  if (!FUpdAutoThread || !FRoot) return;
  // The re-listing asks nothing: no message box may come from a background change.
  const bool messages = ShowMessages;
  ShowMessages = false;
  for (const QString& folder : folders) {
    // Found again each time: an earlier listing may have dropped the node.
    TShellnode* node = FindNodeByPathIn(FRoot, folder);
    if (!node) continue;
    // A folder that is gone cannot be listed; listing its parent removes its node.
    if (QFileInfo(node->Path).isDir())
      ListChildren(node, false);
    else if (node->ParentNode())
      ListChildren(node->ParentNode(), false);
  }
  ShowMessages = messages;
}

// Walks down from the root by names. With ExpandAlong it opens folders on the way and answers with
// the deepest node reached; without it, a closed folder on the way gives null.
TShellnode* TShellTree::FindNodeByPath(const QString& Path, bool ExpandAlong) {
  if (!FRoot) return nullptr;
  const QString path = QDir::cleanPath(Path);
  const QString root = FRoot->Path;
  // The added slash keeps "/data/pics2" from counting as inside "/data/pics". The root "/" already
  // ends in one.
  if (path != root && !path.startsWith(root == QLatin1String("/") ? root : root + QLatin1Char('/'))) return nullptr;
  TShellnode* current = FRoot;
  // For root "/data" and path "/data/a/b" this leaves "a" and "b".
  const QStringList parts = path.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (int k = 0; k < parts.size(); ++k) {
    if (!current->isExpanded()) {
      if (!ExpandAlong) return nullptr;
      expandItem(current);
      // The expansion was refused, so this folder is as far as the walk can go.
      if (!current->isExpanded()) return current;
    }
    TShellnode* next = nullptr;
    for (int i = 0; i < current->childCount() && !next; ++i)
      if (current->Child(i)->GetDisplayName() == parts[k]) next = current->Child(i);
    // A name that is missing or filtered out ends the walk at its parent.
    if (!next) break;
    current = next;
  }
  return current;
}

void TShellTree::SelectPath(const QString& Path) {
  // A path found only in part selects the deepest folder that was reached.
  TShellnode* node = FindNodeByPath(Path, true);
  if (!node) return;
  expandItem(node);
  setCurrentItem(node);
  scrollToItem(node);
}

QString TShellTree::Path() const {
  const auto* node = static_cast<TShellnode*>(currentItem());
  return node ? node->Path : QString();
}

void TShellTree::SetPath(const QString& Value) {
  const QString path = ShellTree_NormalizePath(Value);
  // A blank path goes back to the root.
  if (path.isEmpty()) {
    if (FRoot) setCurrentItem(FRoot);
    return;
  }
  if (path == Path()) return;
  if (!FBuilt) {
    FPendingPath = path;
    return;
  }
  SelectPath(path);
}

void TShellTree::SetRootDir(const QString& Value) {
  const QString dir = ShellTree_NormalizePath(Value);
  if (dir.isEmpty() || dir == FRootDir) return;
  FRootDir = dir;
  // While a PIDL root is in use the folder is merely remembered; SetRootUsePIDL(false) builds from
  // it later.
  if (!FRootUsePIDL) Rebuild(true);
}

void TShellTree::SetRootPIDL(TPidls Value) {
  if (Value == FRootPIDL) return;
  FRootPIDL = Value;
  // Likewise remembered until PIDL roots are switched on.
  if (FRootUsePIDL) Rebuild(false);
}

void TShellTree::SetUserDefinedRoot(const QString& Folder) {
  FUserDefinedRoot = ShellTree_NormalizePath(Folder);
  if (FRootUsePIDL && FRootPIDL == PIDL_USERDEFINED) Rebuild(false);
}

void TShellTree::SetRootUsePIDL(bool Value) {
  if (Value == FRootUsePIDL) return;
  FRootUsePIDL = Value;
  Rebuild(false);
}

void TShellTree::SetOptions(TVisOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  // Open folders are read again now, closed ones at their next expansion.
  RefreshAll();
}

void TShellTree::SetShowVirtualFolders(bool Value) {
  if (Value == FShowVirtualFolders) return;
  FShowVirtualFolders = Value;
  RefreshAll();
}

void TShellTree::SetShowSharedOverlay(bool Value) {
  if (Value == FShowSharedOverlay) return;
  FShowSharedOverlay = Value;
  RefreshAll();
}

void TShellTree::SetShowLinkOverlay(bool Value) {
  if (Value == FShowLinkOverlay) return;
  FShowLinkOverlay = Value;
  RefreshAll();
}

// Switching this off leaves the watches in place but drops what they report; changes missed
// meanwhile are not made up for when it is switched on again.
void TShellTree::SetUpdAutoThread(bool Value) { FUpdAutoThread = Value; }

void TShellTree::SetShowIcons(bool Value) {
  if (Value == FShowIcons) return;
  FShowIcons = Value;
  QTreeWidgetItemIterator it(this);
  for (; *it; ++it) static_cast<TShellnode*>(*it)->UpdateIcons();
}

void TShellTree::SetFileMask(const QString& Value) {
  QStringList masks;
  // "*.jpg; *.png;" gives two masks, as blanks are trimmed and empty pieces skipped. A value of
  // semicolons alone leaves no mask, which accepts every file.
  const QString value = Value.trimmed().isEmpty() ? QStringLiteral("*.*") : Value;
  for (const QString& piece : value.split(QLatin1Char(';'))) {
    const QString m = piece.trimmed();
    if (!m.isEmpty()) masks << m;
  }
  FMasks = masks;
  // Masks concern files, so without files in the tree there is nothing to list again.
  if (FOptions & TF_NONFOLDERS) RefreshAll();
}

void TShellTree::SetFileMaskUse(bool Value) {
  if (Value == FFileMaskUse) return;
  FFileMaskUse = Value;
  if (FOptions & TF_NONFOLDERS) RefreshAll();
}

void TShellTree::SetFileSortType(TFileSortType Value) {
  if (Value == FFileSortType) return;
  FFileSortType = Value;
  QTreeWidgetItemIterator it(this);
  // The iterator reaches a parent before its children, so the order below an item is settled
  // before the walk goes down into it.
  for (; *it; ++it) (*it)->sortChildren(0, Qt::AscendingOrder);
}

void TShellTree::SetFileSortOrder(TFileSortOrder Value) {
  if (Value == FFileSortOrder) return;
  FFileSortOrder = Value;
  QTreeWidgetItemIterator it(this);
  for (; *it; ++it) (*it)->sortChildren(0, Qt::AscendingOrder);
}

void TShellTree::SetPopupMenu(QMenu* Menu) {
  FPopupMenu = Menu;
  if (Menu) connect(Menu, &QObject::destroyed, this, [this] { FPopupMenu = nullptr; });
}

void TShellTree::EditNode(TShellnode* Node) {
  if (!Node || !(Node->Attributes & SFGAO_CANRENAME)) return;
  // Tells contextMenuEvent, which may be waiting on the menu that started this, to leave the
  // selection on the node being edited.
  FEditing = true;
  editItem(Node, 0);
}

void TShellTree::ItemEdited(QTreeWidgetItem* Item, int) {
  auto* node = static_cast<TShellnode*>(Item);
  QString text = node->text(0);
  // An emptied or unchanged text is no rename: the name is put back and the disc left alone.
  if (text.isEmpty() || text == node->GetDisplayName()) {
    const QSignalBlocker block(this);
    node->setText(0, node->GetDisplayName());
    return;
  }
  if (OnEdited) OnEdited(node, text);
  // Kept because RenameTo overwrites the path, and the watches below are still under the old one.
  const QString old = node->Path;
  const bool ok = node->RenameTo(text);
  if (ok) {
    // The watched folders below the node moved with it.
    for (const QString& watched : FWatcher->directories()) {
      if (watched != old && !watched.startsWith(old + QLatin1Char('/'))) continue;
      FWatcher->removePath(watched);
      FWatcher->addPath(node->Path + watched.mid(old.size()));
    }
  }
  {
    const QSignalBlocker block(this);
    // The text is taken from the path in either case, so a failed rename shows the old name again.
    node->setText(0, node->GetDisplayName());
  }
  if (!ok) return;
  if (node->ParentNode()) node->ParentNode()->sortChildren(0, Qt::AscendingOrder);
  if (OnChange) OnChange(this);
}

bool TShellTree::CanShowPopup(TShellnode* Node) {
  // A click on the empty area finds no node and opens no menu.
  if (!Node) return false;
  bool allow = true;
  if (OnPopupMenu) OnPopupMenu(Node, allow);
  return allow;
}

void TShellTree::contextMenuEvent(QContextMenuEvent* Event) {
  TShellnode* node = nullptr;
  QPoint screen = Event->globalPos();
  if (Event->reason() == QContextMenuEvent::Keyboard) {
    // The menu key refers to the current item, so the menu opens at that item and not at the
    // pointer.
    node = static_cast<TShellnode*>(currentItem());
    if (node) screen = viewport()->mapToGlobal(visualItemRect(node).center());
  } else {
    node = static_cast<TShellnode*>(itemAt(Event->pos()));
  }
  if (!CanShowPopup(node)) return;
  QTreeWidgetItem* previous = currentItem();
  {
    // The node becomes current just for the time of the menu; with signals blocked, OnChange does
    // not report it as a choice by the user.
    const QSignalBlocker block(this);
    setCurrentItem(node);
  }
  if (PopupMenuMode == pmm_PopupMenu) {
    if (FPopupMenu) FPopupMenu->exec(screen);
  } else {
    TItemPropOwnerActions actions;
    actions.Rename = [this, node](const QString&) { EditNode(node); };
    actions.Changed = [this](const QString& Folder) {
      if (TShellnode* n = FRoot ? FindNodeByPathIn(FRoot, QDir::cleanPath(Folder)) : nullptr) ListChildren(n, false);
    };
    ItemProp_PopupContextMenu({node->Path}, window(), screen, actions);
  }
  // The rename may still be in progress on the node: the selection stays with it then.
  if (previous && !FEditing && indexFromItem(previous).isValid()) {
    const QSignalBlocker block(this);
    setCurrentItem(previous);
  }
  FEditing = false;
}

void TShellTree::DeviceChanged() {
  QStringList mounts;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) mounts << volume.rootPath();
  // The usual case: nothing was mounted or removed since the last tick.
  if (mounts == FMounts || !FRoot) {
    FMounts = mounts;
    return;
  }
  QStringList changed;
  // Compared both ways to catch arrivals and removals: going from "/" and "/mnt/a" to "/" and
  // "/mnt/b" gives "/mnt/b" and then "/mnt/a".
  for (const QString& m : mounts)
    if (!FMounts.contains(m)) changed << m;
  for (const QString& m : FMounts)
    if (!mounts.contains(m)) changed << m;
  FMounts = mounts;
  // Renewed before the listings below, which use it to tell pseudo mounts apart.
  FPseudo = PseudoMounts();
  for (const QString& m : changed) {
    // The mount point itself (its content changed) and the folder that holds it.
    if (TShellnode* n = FindNodeByPathIn(FRoot, QDir::cleanPath(m))) {
      if (n->isExpanded()) {
        ListChildren(n, false);
      } else {
        // A closed folder is not listed now; its old nodes belong to the former content, and
        // clearing Listed leaves the reading to the next expansion.
        DeleteChildren(n);
        n->Listed = false;
        n->setChildIndicatorPolicy(HasChildren(n) ? QTreeWidgetItem::ShowIndicator
                                                  : QTreeWidgetItem::DontShowIndicator);
      }
    }
    // A mount point that has just appeared has no node yet; listing its parent creates it.
    if (TShellnode* p = FindNodeByPathIn(FRoot, QFileInfo(QDir::cleanPath(m)).absolutePath()))
      if (p->isExpanded()) ListChildren(p, false);
  }
}

void TShellTree::showEvent(QShowEvent* Event) {
  QTreeWidget::showEvent(Event);
  if (!FPendingPath.isEmpty()) {
    const QString path = FPendingPath;
    FPendingPath.clear();
    SelectPath(path);
  }
}

// Nodes have to be removed through here, not by a bare delete: the children go first, and each
// watched folder gives up its watch before its node disappears.
void TShellTree::DeleteNode(TShellnode* Node) {
  DeleteChildren(Node);
  if (Node->Monitored) FWatcher->removePath(Node->Path);
  delete Node;
}

// Takes the last child each time, as every deletion shortens the list.
void TShellTree::DeleteChildren(TShellnode* Node) {
  while (Node->childCount() > 0) DeleteNode(Node->Child(Node->childCount() - 1));
}

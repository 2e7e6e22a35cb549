#pragma once
// A folder tree of the file system below a chosen root. A node's children are listed when it is
// expanded; a listing keeps the nodes of items still present (with their expansion) and drops the
// vanished ones. Listed folders are watched, so folders made or removed by other programs show
// up; mounts and unmounts are noticed too. Items can be renamed in place, and a context menu of
// our own (ItemProp.h) or the owner's menu pops up on them. Path reads and writes the selection.
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtWidgets/QTreeWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QFileSystemWatcher;
class QFileIconProvider;
class QMenu;
class QTimer;

enum TVisOption : uint8_t { TF_FOLDERS = 1, TF_NONFOLDERS = 2, TF_HIDDEN = 4 };
using TVisOptions = uint8_t;  // a set of TVisOption bits
enum TFileSortType : uint8_t { so_Name, so_Size, so_Type, so_Date };
enum TFileSortOrder : uint8_t { so_Ascending, so_Descending };
enum TPopupMenuMode : uint8_t { pmm_System, pmm_PopupMenu };
// Roots the tree can start from, as the desktop names its special folders. The desktop and the
// drives are the whole file system here; PIDL_USERDEFINED is the folder set by SetUserDefinedRoot.
enum TPidls : uint8_t {
  PIDL_DESKTOP, PIDL_PROGRAMS, PIDL_CONTROLS, PIDL_PRINTERS, PIDL_PERSONAL, PIDL_FAVORITES, PIDL_STARTUP,
  PIDL_RECENT, PIDL_SENDTO, PIDL_BITBUCKET, PIDL_STARTMENU, PIDL_DESKTOPDIRECTORY, PIDL_DRIVES, PIDL_NETWORK,
  PIDL_NETHOOD, PIDL_FONTS, PIDL_TEMPLATES, PIDL_USERDEFINED
};
// The folder a special root stands for (the file system root when the desktop has none).
QString ShellTree_SpecialFolder(TPidls Pidl);

using TOnFileAddEvent = std::function<void(const QString& Filename, uint32_t Attributes, bool& Allow)>;
class TShellnode;
using TOnPopupMenuEvent = std::function<void(TShellnode* Node, bool& Allow)>;

// Attribute bits of a listed item.
constexpr uint32_t SFGAO_CANRENAME = 0x10;
constexpr uint32_t SFGAO_CANDELETE = 0x20;
constexpr uint32_t SFGAO_LINK = 0x10000;
constexpr uint32_t SFGAO_READONLY = 0x40000;
constexpr uint32_t SFGAO_HIDDEN = 0x80000;
constexpr uint32_t SFGAO_FILESYSANCESTOR = 0x10000000;
constexpr uint32_t SFGAO_FOLDER = 0x20000000;
constexpr uint32_t SFGAO_FILESYSTEM = 0x40000000;
constexpr uint32_t SFGAO_HASSUBFOLDER = 0x80000000;

// Case-insensitive file masks: "*" every name, "*.*" names with a dot, "?" one character. An
// empty list matches every name.
bool ShellTree_MatchesMask(const QString& Name, const QStringList& Masks);
// The nearest existing folder of Path (walking up), absolute and cleaned; empty when none.
QString ShellTree_NormalizePath(const QString& Path);

class TShellnode : public QTreeWidgetItem {
 public:
  explicit TShellnode(const QString& Path);
  ~TShellnode() override;
  // The item's file-system path.
  QString Path;
  uint32_t Attributes = 0;
  // Its children have been listed.
  bool Listed = false;
  // It turned up in the listing that runs now.
  bool Seen = false;
  bool Monitored = false;
  qint64 Size = 0;
  QDateTime Modified;

  TShellnode* ParentNode() const { return static_cast<TShellnode*>(parent()); }
  TShellnode* Child(int Index) const { return static_cast<TShellnode*>(child(Index)); }
  bool IsFolder() const { return Attributes & SFGAO_FOLDER; }
  void UpdateIcons();
  QString GetDisplayName() const;
  // Renames the item on disc; false (nothing changed) when the file system refuses.
  bool RenameTo(const QString& NewName);
  bool operator<(const QTreeWidgetItem& Other) const override;
};

class TShellTree : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TShellTree(QWidget* Parent = nullptr);
  ~TShellTree() override;

  bool ShowVirtualFolders() const { return FShowVirtualFolders; }
  void SetShowVirtualFolders(bool Value);
  bool ShowSharedOverlay() const { return FShowSharedOverlay; }
  void SetShowSharedOverlay(bool Value);
  bool ShowLinkOverlay() const { return FShowLinkOverlay; }
  void SetShowLinkOverlay(bool Value);
  bool RootUsePIDL() const { return FRootUsePIDL; }
  void SetRootUsePIDL(bool Value);
  TPidls RootPIDL() const { return FRootPIDL; }
  void SetRootPIDL(TPidls Value);
  void SetUserDefinedRoot(const QString& Folder);
  QString RootDir() const { return FRootDir; }
  void SetRootDir(const QString& Value);
  TVisOptions Options() const { return FOptions; }
  void SetOptions(TVisOptions Value);
  // The selected node's path; empty when nothing is selected.
  QString Path() const;
  // Selects the nearest existing folder of Value (the root for an empty value).
  void SetPath(const QString& Value);
  // A watched folder's change re-lists it.
  bool UpdAutoThread() const { return FUpdAutoThread; }
  void SetUpdAutoThread(bool Value);
  bool UpdAuto = true;      // every expansion re-lists the node
  bool UpdAutoRec = false;  // an expansion re-lists the expanded descendants too
  bool ShowIcons() const { return FShowIcons; }
  void SetShowIcons(bool Value);
  QString FileMask() const { return FMasks.join(QLatin1Char(';')); }
  void SetFileMask(const QString& Value);
  bool FileMaskUse() const { return FFileMaskUse; }
  void SetFileMaskUse(bool Value);
  TFileSortType FileSortType() const { return FFileSortType; }
  void SetFileSortType(TFileSortType Value);
  TFileSortOrder FileSortOrder() const { return FFileSortOrder; }
  void SetFileSortOrder(TFileSortOrder Value);
  TOnFileAddEvent OnFileAdd;
  TPopupMenuMode PopupMenuMode = pmm_System;
  QMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(QMenu* Menu);
  // The file system may report its own errors through message boxes.
  bool ShowMessages = true;
  TOnPopupMenuEvent OnPopupMenu;
  // The tree view's own events: an expansion may be refused; an in-place edit ended with text.
  std::function<void(TShellnode* Node, bool& AllowExpansion)> OnExpanding;
  std::function<void(TShellnode* Node, QString& Text)> OnEdited;
  // The selection changed (a click, Path, a rename).
  std::function<void(TShellTree* Sender)> OnChange;
  bool HideSelection = false;

  TShellnode* RootNode() const { return FRoot; }
  // Builds the tree again; KeepPath selects the same path afterwards, else RootDir is kept.
  void Rebuild(bool KeepPath);
  void RefreshAll();
  void SelectPath(const QString& Path);
  // The deepest node on Path's way down from the root (expanding along when asked); null when
  // Path is not below the root.
  TShellnode* FindNodeByPath(const QString& Path, bool ExpandAlong);
  void ListChildren(TShellnode* Node, bool ProbeOnly);
  // How many times a folder's children were listed.
  int32_t Listings() const { return FListings; }
  bool CanExpand(TShellnode* Node);
  // Re-lists Node (and, recursively, its expanded descendants).
  void RefreshNode(TShellnode* Node, bool Recursive);
  void StartMonitor(TShellnode* Node);
  // Starts renaming the node in place (when its item can be renamed).
  void EditNode(TShellnode* Node);
  // Mounted volumes are compared with the last look; changes re-list the folders holding them.
  void DeviceChanged();

 protected:
  virtual void LoadSystemImages();
  virtual bool CanShowPopup(TShellnode* Node);
  virtual void BuildRoot();
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  bool AddItem(TShellnode* Node, const QFileInfo& Info, bool ProbeOnly);
  TShellnode* CreateNode(TShellnode* Parent, const QFileInfo& Info);
  void FillNode(TShellnode* Node, const QFileInfo& Info);
  bool HasChildren(TShellnode* Node);
  TShellnode* FindNodeByPathIn(TShellnode* From, const QString& Path) const;
  // Notes a change; the folders noted are listed again together once FChangeTimer fires.
  void FolderChanged(const QString& Folder);
  void ListChangedFolders();
  // Frees nodes and stops watching their folders.
  void DeleteNode(TShellnode* Node);
  void DeleteChildren(TShellnode* Node);
  void ItemEdited(QTreeWidgetItem* Item, int Column);
  QStringList PseudoMounts() const;
  uint32_t AttributesOf(const QFileInfo& Info) const;

  bool FShowVirtualFolders = true;
  bool FShowSharedOverlay = true;
  bool FShowLinkOverlay = true;
  bool FRootUsePIDL = true;
  TPidls FRootPIDL = PIDL_DESKTOP;
  QString FUserDefinedRoot;
  QString FRootDir = QStringLiteral("/");
  TVisOptions FOptions = TF_FOLDERS;
  bool FUpdAutoThread = true;
  bool FShowIcons = true;
  QStringList FMasks{QStringLiteral("*.*")};
  bool FFileMaskUse = false;
  TFileSortType FFileSortType = so_Name;
  TFileSortOrder FFileSortOrder = so_Ascending;
  QMenu* FPopupMenu = nullptr;
  TShellnode* FRoot = nullptr;
  bool FAllowExpansion = false;
  bool FBuilt = false;
  bool FEditing = false;
  QString FPendingPath;
  QStringList FMounts;
  QStringList FPseudo;
  std::unique_ptr<QFileIconProvider> FIcons;
  QFileSystemWatcher* FWatcher = nullptr;
  QTimer* FDeviceTimer = nullptr;
  int32_t FListings = 0;
  QTimer* FChangeTimer = nullptr;
  QStringList FChangedFolders;
};

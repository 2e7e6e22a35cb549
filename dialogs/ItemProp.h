#pragma once
// The context menu of items of a folder tree or list: open (with the desktop's default application
// or another one that takes the file's type), move to the trash, rename and create a new folder.
// It stands in for the desktop's own item menu, which no toolkit here offers.
#include <QtCore/QPoint>
#include <QtCore/QStringList>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QWidget;

// What the owner does itself: renaming happens in place in its view; the folder list it shows
// needs a refresh after a change it may not be told about.
struct TItemPropOwnerActions {
  std::function<void(const QString& Item)> Rename;
  std::function<void(const QString& Folder)> Changed;
};

// Shows the menu for Items (absolute paths) at the screen point Point and runs the command chosen.
// True when nothing was chosen or the command succeeded; false for no items or a failed command.
bool ItemProp_PopupContextMenu(const QStringList& Items, QWidget* Owner, QPoint Point,
                               const TItemPropOwnerActions& Actions = {});

// The first free "New Folder", "New Folder1", "New Folder2" ... in Folder, as a full path.
QString Shell_NewFolderName(const QString& Folder);

// Applications that declare they open files of the MIME type: name and command line each.
struct TItemPropApplication {
  QString Name;
  QString Exec;
};
std::vector<TItemPropApplication> ItemProp_ApplicationsFor(const QString& MimeType);
// Runs an application entry's command line on one file, directly (no shell): the field codes
// %f %F %u %U take the file, the others are dropped.
bool ItemProp_RunApplication(const QString& Exec, const QString& File);

// Tests pick the menu's action instead of a user (null: dismissed); without one on a display-less
// platform the menu is not shown and counts as dismissed.
using TItemPropMenuAnswerer = std::function<QAction*(QMenu& Menu)>;
void ItemProp_SetMenuAnswerer(TItemPropMenuAnswerer Answerer);

/*
 * Shows the context menu of folder items and carries out the command chosen. The popup takes the
 * MIME type of the first item and collects matching applications from the desktop entries in the
 * standard folders. A chosen application's command line is split into arguments, given the file
 * and started as a detached process. Trashing and folder creation happen here and are reported
 * through the owner's Changed callback, while renaming is left entirely to its Rename callback.
 */
#include "dialogs/ItemProp.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <algorithm>
#include <map>
#include <set>

#include "platform/vcl/FileRoad.h"
#include "platform/vcl/MenuLetters.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Shell.h"

namespace {

// Holds the one answerer shared by the setter and the popup. It is created at first use, so it
// exists whenever either of them runs.
TItemPropMenuAnswerer& Answerer() {
  static TItemPropMenuAnswerer answerer;
  return answerer;
}

bool CannotShow() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Splits a desktop entry's command line at blanks, honouring double quotes and backslash escapes.
QStringList SplitExec(const QString& Exec) {
  // For example, "/opt/My App/run" in quotes followed by -n %f gives three parts, the first with
  // its blank and without the quotes.
  QStringList parts;
  QString current;
  bool quoted = false, any = false;
  for (qsizetype i = 0; i < Exec.size(); ++i) {
    const QChar c = Exec[i];
    // A backslash escapes only inside quotes; elsewhere, or as the very last character, it is an
    // ordinary character.
    if (quoted && c == QLatin1Char('\\') && i + 1 < Exec.size()) {
      current += Exec[++i];
    } else if (c == QLatin1Char('"')) {
      quoted = !quoted;
      // Remembers that a quote was seen, so that an empty pair of quotes still yields an empty
      // argument instead of vanishing.
      any = true;
    } else if (c.isSpace() && !quoted) {
      if (any || !current.isEmpty()) parts << current;
      current.clear();
      any = false;
    } else {
      current += c;
    }
  }
  if (any || !current.isEmpty()) parts << current;
  return parts;
}

// The keys of the "[Desktop Entry]" group of an application entry.
std::map<QString, QString> ReadDesktopEntry(const QString& File) {
  std::map<QString, QString> keys;
  QFile file(File);
  // An unreadable file or one above 1 MiB gives an empty map, and the entry then drops out because
  // it lists no MIME type.
  if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20)) return keys;
  bool inGroup = false;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inGroup = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (!inGroup || eq <= 0 || line.startsWith(QLatin1Char('#'))) continue;
    // emplace keeps the first value of a repeated key. Translated names such as Name[de] are
    // stored under their own keys and do not replace Name.
    keys.emplace(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
  }
  return keys;
}

}  // namespace

QString Shell_NewFolderName(const QString& Folder) {
  const QString folder = FileName_Absolute(Folder.isEmpty() ? QStringLiteral(".") : Folder) + QLatin1Char('/');
  return FileRoad_FreeName([&folder](int N) -> QString {
    const QString name = folder + QStringLiteral("New Folder");
    // The plain name is tried for 0, and the number is appended from 1 on.
    if (N > 0) return name + QString::number(N);
    return name;
  });
}

void ItemProp_SetMenuAnswerer(TItemPropMenuAnswerer Answerer_) { Answerer() = std::move(Answerer_); }

std::vector<TItemPropApplication> ItemProp_ApplicationsFor(const QString& MimeType) {
  std::vector<TItemPropApplication> apps;
  std::set<QString> seen;
  for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
    FileRoad_Walk(folder, flFiles, {QStringLiteral("*.desktop")}, [&](const TFolderEntry& e) {
      const QString& file = e.Path;
      // The first entry of a file id wins (the user's folder comes first).
      const QString id = QDir(folder).relativeFilePath(file);
      // The id is recorded before the entry is read, so a user's entry marked Hidden also
      // suppresses the system-wide entry of the same id.
      if (!seen.insert(id).second) return true;
      const auto entry = ReadDesktopEntry(file);
      auto value = [&entry](const char* Key) {
        const auto found = entry.find(QLatin1String(Key));
        return found == entry.end() ? QString() : found->second;
      };
      if (value("NoDisplay") == QLatin1String("true") || value("Hidden") == QLatin1String("true")) return true;
      // The type must be listed literally: an application that lists only text/plain is not found
      // for text/html. Skipping empty parts copes with the usual closing semicolon.
      if (!value("MimeType").split(QLatin1Char(';'), Qt::SkipEmptyParts).contains(MimeType)) return true;
      const QString execText = value("Exec");
      const QString name = value("Name");
      if (!execText.isEmpty() && !name.isEmpty()) apps.push_back({name, execText});
      return true;
    });
  }
  std::sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) {
    return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
  });
  return apps;
}

bool ItemProp_RunApplication(const QString& Exec, const QString& File) {
  QStringList args;
  bool placed = false;
  for (const QString& part : SplitExec(Exec)) {
    if (part == QLatin1String("%f") || part == QLatin1String("%F") || part == QLatin1String("%u") ||
        part == QLatin1String("%U")) {
      // The file is put in after splitting, so a path with blanks stays a single argument.
      args << File;
      placed = true;
    } else if (part.size() == 2 && part[0] == QLatin1Char('%')) {
      continue;  // %i, %c, %k and the deprecated codes
    } else {
      args << QString(part).replace(QLatin1String("%%"), QLatin1String("%"));
    }
  }
  // Tested before the file is appended, or an empty command line would run the file itself as the
  // program.
  if (args.isEmpty()) return false;
  if (!placed) args << File;
  const QString program = args.takeFirst();
  // True means only that the process started; how it ends is not followed.
  return QProcess::startDetached(program, args);
}

bool ItemProp_PopupContextMenu(const QStringList& Items, QWidget* Owner, QPoint Point,
                               const TItemPropOwnerActions& Actions) {
  if (Items.isEmpty()) return false;
  // Looking up applications reads many desktop entries, so the wait cursor is shown until the menu
  // is ready.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QMenu menu(Owner);
  const QString first = Items.front();
  const QFileInfo info(first);
  QAction* open = menu.addAction(QStringLiteral("Open"));
  QMenu* openWith = menu.addMenu(QStringLiteral("Open With"));
  const auto apps = ItemProp_ApplicationsFor(QMimeDatabase().mimeTypeForFile(info).name());
  std::vector<std::pair<QAction*, QString>> appActions;
  for (const auto& app : apps) appActions.emplace_back(openWith->addAction(MenuLetters_Plain(app.Name)), app.Exec);
  openWith->setEnabled(!apps.empty() && Items.size() == 1);
  menu.addSeparator();
  QAction* trash = menu.addAction(QStringLiteral("Move to Trash"));
  QAction* rename = menu.addAction(QStringLiteral("Rename"));
  // Renaming changes the parent folder, so that one must be writable. Requiring the callback here
  // matters because the rename branch calls it without a further test.
  rename->setEnabled(Items.size() == 1 && bool(Actions.Rename) && QFileInfo(info.absolutePath()).isWritable());
  menu.addSeparator();
  QAction* newFolder = menu.addAction(QStringLiteral("New Folder"));
  // The new folder is created inside the chosen item, not beside it, so the item must itself be a
  // writable folder.
  newFolder->setEnabled(Items.size() == 1 && info.isDir() && info.isWritable());
  QApplication::restoreOverrideCursor();

  QAction* chosen = nullptr;
  if (Answerer())
    chosen = Answerer()(menu);
  else if (!CannotShow())
    chosen = menu.exec(Point);
  if (!chosen) return true;

  if (chosen == open) {
    bool ok = true;
    // The call stands before "&& ok" so that the remaining items are still opened after one fails.
    for (const QString& item : Items) ok = Shell_Execute(QStringLiteral("open"), item) && ok;
    return ok;
  }
  for (const auto& [action, exec] : appActions)
    if (chosen == action) return ItemProp_RunApplication(exec, first);
  if (chosen == trash) {
    bool ok = true;
    for (const QString& item : Items) {
      // A relative path ends the command at once, but items earlier in the list have already been
      // handled.
      if (QDir::isRelativePath(item)) return false;
      const QString name = FileName_Absolute(item);
      ok = FileRoad_Trash(name) && ok;
      // Reports the parent folder, even when the move failed: /home/a/x.txt gives /home/a. The
      // minimum length of 1 keeps the slash for an item directly under the root.
      if (Actions.Changed) Actions.Changed(name.left(std::max<qsizetype>(1, name.lastIndexOf(QLatin1Char('/')))));
    }
    return ok;
  }
  if (chosen == rename) {
    Actions.Rename(first);
    return true;
  }
  if (chosen == newFolder) {
    const bool ok = FileRoad_MakeFolder(Shell_NewFolderName(first));
    if (Actions.Changed) Actions.Changed(info.absoluteFilePath());
    return ok;
  }
  return true;
}

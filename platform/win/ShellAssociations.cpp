/*
 * Registers the program for file types in the user's data folder by editing freedesktop key files.
 * An extension becomes a MIME type, an application entry is chosen or written, and the type is
 * tied to that entry in mimeapps.list. Both association calls go through SetMimeApp, while the
 * name, icon and command setters change one key of the program id's entry; edits to key files pass
 * through UpdateKeyFile, which reads the file afresh. The setters leave the desktop's caches
 * alone, so ShellAssoc_NotifyChanged belongs after the last of them.
 */
#include "platform/win/ShellAssociations.h"

#include <functional>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>

#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Streams.h"

namespace {

// Group names stand here without brackets, because UpdateKeyFile adds them when it looks for the
// header.
constexpr QLatin1String kDesktopGroup("Desktop Entry");
constexpr QLatin1String kDefaultsGroup("Default Applications");
constexpr QLatin1String kAddedGroup("Added Associations");

QString ApplicationsFolder() { return ShellAssoc_DataHome() + QLatin1String("/applications"); }
QString MimeFolder() { return ShellAssoc_DataHome() + QLatin1String("/mime"); }
QString MimeAppsFile() { return ApplicationsFolder() + QLatin1String("/mimeapps.list"); }
QString DesktopFile(const QString& ProgId) {
  return ApplicationsFolder() + QLatin1Char('/') + ShellAssoc_DesktopFileName(ProgId);
}

// ".png" -> "png"; empty for anything but a dot and letters or digits.
QString BareExtension(const QString& Extension) {
  // The length test turns away "" and a lone ".". ".PNG" gives "png", while ".tar.gz" gives
  // nothing because of its second dot. The result goes into a file name and into XML, so
  // separators and markup must not get through.
  if (Extension.size() < 2 || Extension[0] != QLatin1Char('.')) return QString();
  const QString bare = Extension.mid(1).toLower();
  for (QChar c : bare)
    if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z')))) return QString();
  return bare;
}

// The folder is made first, since a new user's data folder may not have it yet.
bool WriteAtomic(const QString& FileName, const QByteArray& Bytes) {
  return FileRoad_MakeFolder(QFileInfo(FileName).absolutePath()) &&
         WriteFileAtomic(FileName, Bytes.constData(), Bytes.size());
}

// Escapes of a value in a desktop key file.
QString EscapeValue(const QString& Value) {
  // One pass over the original characters, so a backslash added here is not escaped a second time.
  QString out;
  for (QChar c : Value) {
    if (c == QLatin1Char('\\')) out += QLatin1String("\\\\");
    else if (c == QLatin1Char('\n')) out += QLatin1String("\\n");
    else if (c == QLatin1Char('\r')) out += QLatin1String("\\r");
    else if (c == QLatin1Char('\t')) out += QLatin1String("\\t");
    else out += c;
  }
  return out;
}

// Sets Key in Group of a key file, keeping every other line; Update gets the old value ("" when
// missing) and gives the new one.
bool UpdateKeyFile(const QString& FileName, const QString& Group, const QString& Key,
                   const std::function<QString(const QString&)>& Update) {
  QStringList lines;
  QFile in(FileName);
  // A missing file counts as empty and gets created, but one that exists and cannot be read ends
  // the call; going on would replace all its content with a single key.
  if (in.exists()) {
    if (!in.open(QIODevice::ReadOnly)) return false;
    lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    in.close();
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  }
  const QString header = QLatin1Char('[') + Group + QLatin1Char(']');
  // The group's lines run from groupAt + 1 up to, but not including, end: the next line that opens
  // with '[', or the end of the file.
  int groupAt = -1, end = lines.size();
  for (int i = 0; i < lines.size(); ++i) {
    const QString t = lines[i].trimmed();
    if (groupAt < 0 && t == header) {
      groupAt = i;
    } else if (groupAt >= 0 && t.startsWith(QLatin1Char('['))) {
      end = i;
      break;
    }
  }
  if (groupAt < 0) {
    if (!lines.isEmpty()) lines << QString();
    lines << header;
    groupAt = lines.size() - 1;
    end = lines.size();
  }
  int keyAt = -1;
  for (int i = groupAt + 1; i < end; ++i) {
    // Needing a position above 0 skips lines with no '=' or no key. The whole left side must
    // match, so "Name[de]=" is not taken for "Name" and a commented-out key is not taken for a
    // live one.
    const int eq = lines[i].indexOf(QLatin1Char('='));
    if (eq > 0 && lines[i].left(eq).trimmed() == Key) {
      keyAt = i;
      break;
    }
  }
  // Cut at the first '=' only, so further '=' signs stay part of the value.
  const QString old = keyAt >= 0 ? lines[keyAt].mid(lines[keyAt].indexOf(QLatin1Char('=')) + 1).trimmed() : QString();
  const QString line = Key + QLatin1Char('=') + Update(old);
  if (keyAt >= 0) {
    lines[keyAt] = line;
  } else {
    // After the group's last non-blank line.
    int at = end;
    while (at > groupAt + 1 && lines[at - 1].trimmed().isEmpty()) --at;
    // With "[A]", "x=1", "", "[B]" and group A, end is 3 and steps back over the blank line to 2.
    // The new key lands right below "x=1" and the blank line still parts the groups.
    lines.insert(at, line);
  }
  // Blank lines at the end were dropped on reading, so repeated updates do not pile up newlines.
  return WriteAtomic(FileName, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

bool SetDesktopKeyWith(const QString& ProgId, const QString& Key, const std::function<QString(const QString&)>& Update) {
  const QString file = DesktopFile(ProgId);
  // UpdateKeyFile could create the file too, but without the Type key an entry needs; hence the
  // head is written first and then read back by the update.
  if (!FileRoad_Exists(file)) {
    // A new entry starts as an application that file managers offer, not a menu item.
    const QByteArray head = "[Desktop Entry]\nType=Application\nNoDisplay=true\n";
    if (!WriteAtomic(file, head)) return false;
  }
  return UpdateKeyFile(file, kDesktopGroup, Key, Update);
}

bool SetDesktopKey(const QString& ProgId, const QString& Key, const QString& Value) {
  return SetDesktopKeyWith(ProgId, Key, [&](const QString&) -> QString { return Value; });
}

// A type of our own needs its glob in the user's MIME database.
bool EnsureMimeType(const QString& Extension, const QString& MimeType) {
  // Types the desktop already knows bring their own glob, so nothing has to be written for them.
  if (!MimeType.startsWith(QLatin1String("application/x-kavro-"))) return true;
  const QString bare = BareExtension(Extension);
  const QString package = MimeFolder() + QLatin1String("/packages/kavro-") + bare + QLatin1String(".xml");
  // An existing package is left as it is; its name holds the extension, so there is one per
  // extension.
  if (FileRoad_Exists(package)) return true;
  const QString xml = QStringLiteral(
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                          "  <mime-type type=\"%1\">\n"
                          "    <glob pattern=\"*.%2\"/>\n"
                          "  </mime-type>\n"
                          "</mime-info>\n")
                          .arg(MimeType, bare);
  return WriteAtomic(package, xml.toUtf8());
}

// Adds Item to a key's list of ';'-ended items, unless it is there already.
QString AddListItem(const QString& Old, const QString& Item) {
  // Skipping empty parts drops the piece after the closing ';'. "a.desktop;" plus "b.desktop"
  // gives "a.desktop;b.desktop;", an empty old value gives "b.desktop;", and an item already
  // listed keeps its position.
  QStringList items = Old.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  if (!items.contains(Item)) items << Item;
  return items.join(QLatin1Char(';')) + QLatin1Char(';');
}

// Writes in order: the MIME type's glob if it is one of our own, the entry's MimeType list, then
// mimeapps.list, which refers to both. The first failure stops the rest, and what was written
// before it stays. Append adds the entry behind those already in the group; otherwise it replaces
// the whole value.
bool SetMimeApp(const QString& Extension, const QString& ProgId, const QString& Group, bool Append) {
  const QString mime = ShellAssoc_MimeTypeForExtension(Extension);
  if (mime.isEmpty() || ProgId.isEmpty() || !EnsureMimeType(Extension, mime)) return false;
  // An installed program is known to the desktop by its own entry; the program id's entry
  // stands in for a copy that was never installed.
  const QString installed = ShellAssoc_InstalledEntry(QCoreApplication::applicationFilePath());
  const QString entry = installed.isEmpty() ? ShellAssoc_DesktopFileName(ProgId) : installed;
  if (installed.isEmpty() &&
      !SetDesktopKeyWith(ProgId, QStringLiteral("MimeType"), [&](const QString& old) { return AddListItem(old, mime); }))
    return false;
  return UpdateKeyFile(MimeAppsFile(), Group, mime, [&](const QString& old) -> QString {
    return Append ? AddListItem(old, entry) : entry + QLatin1Char(';');
  });
}

// The Exec key's program: bare where the desktop's rules let it stand so (the form every reader,
// xdg-utils included, takes), quoted otherwise.
QString ExecProgram(const QString& ProgramFile) {
  // Characters above 127 count as not plain even when they are letters, so such paths are quoted.
  // An empty path would give a pair of quotes, but ShellAssoc_SetOpenCommand turns it away
  // earlier.
  bool plain = !ProgramFile.isEmpty();
  for (QChar c : ProgramFile)
    plain = plain && (c.isLetterOrNumber() || QStringLiteral("/._+-,:@").contains(c)) && c.unicode() < 128;
  if (plain) return ProgramFile;
  QString quoted = QStringLiteral("\"");
  for (QChar c : ProgramFile) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      quoted += QLatin1Char('\\');
    // A '%' starts a field code in an Exec value, so a literal one is doubled: /opt/50% off/k
    // becomes "/opt/50%% off/k".
    if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
    quoted += c;
  }
  return quoted + QLatin1Char('"');
}

// The first word of an Exec value, unquoted.
QString ExecFirstWord(const QString& Exec) {
  // For "/opt/my app/k" %f the space inside the quotes is kept and the one after them ends the
  // word, giving /opt/my app/k. Leading spaces are skipped, since the word is still empty there.
  QString word;
  bool quoted = false;
  for (int i = 0; i < Exec.size(); ++i) {
    const QChar c = Exec[i];
    if (c == QLatin1Char('"')) quoted = !quoted;
    else if (quoted && c == QLatin1Char('\\') && i + 1 < Exec.size()) word += Exec[++i];
    else if (!quoted && c.isSpace()) { if (!word.isEmpty()) break; }
    else word += c;
  }
  return word;
}

// Runs a desktop tool directly with fixed arguments; a missing tool is no error.
void RunTool(const QString& Tool, const QStringList& Arguments) {
  const QString exe = QStandardPaths::findExecutable(Tool);
  if (exe.isEmpty()) return;
  QProcess p;
  p.setProgram(exe);
  p.setArguments(Arguments);
  // Output goes to the null device, so the tool's messages are neither shown nor gathered.
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  p.start();
  // The caller waits here, up to ten seconds, before the tool is killed; the second wait lets the
  // killed process be collected before p is destroyed.
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished(1000);
  }
}

}  // namespace

QString ShellAssoc_DataHome() {
  const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as the base directory specification asks. Cleaning takes
  // off a trailing '/', which the callers rely on when they append "/applications" or "/mime".
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return QDir::cleanPath(xdg);
  return QDir::cleanPath(QDir::homePath() + QLatin1String("/.local/share"));
}

// Each unfit character becomes one '_', so "Kavro.png.6" gives "Kavro_png_6.desktop".
QString ShellAssoc_DesktopFileName(const QString& ProgId) {
  QString id;
  for (QChar c : ProgId) {
    const bool keep = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                      c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('_');
    id += keep ? c : QLatin1Char('_');
  }
  return id + QLatin1String(".desktop");
}

QString ShellAssoc_MimeTypeForExtension(const QString& Extension) {
  const QString bare = BareExtension(Extension);
  if (bare.isEmpty()) return QString();
  // The made-up name "x.png" is matched by its extension alone, so no such file needs to exist.
  // The default type means "unknown", which leads to the type of our own below.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(QLatin1String("x.") + bare, QMimeDatabase::MatchExtension);
  if (type.isValid() && !type.isDefault()) return type.name();
  return QLatin1String("application/x-kavro-") + bare;
}

bool ShellAssoc_SetExtensionDefault(const QString& Extension, const QString& ProgId) {
  return SetMimeApp(Extension, ProgId, kDefaultsGroup, false);
}

bool ShellAssoc_AddOpenWith(const QString& Extension, const QString& ProgId) {
  return SetMimeApp(Extension, ProgId, kAddedGroup, true);
}

bool ShellAssoc_SetDescription(const QString& ProgId, const QString& Description) {
  return !ProgId.isEmpty() && SetDesktopKey(ProgId, QStringLiteral("Name"), EscapeValue(Description));
}

bool ShellAssoc_SetIcon(const QString& ProgId, const QString& IconFile) {
  return !ProgId.isEmpty() && SetDesktopKey(ProgId, QStringLiteral("Icon"), EscapeValue(IconFile));
}

// Two layers of escaping apply, and their order matters: ExecProgram quotes for the command line,
// then EscapeValue for the key file. So /opt/a$b becomes "/opt/a\$b" first and is stored as
// "/opt/a\\$b" %f.
bool ShellAssoc_SetOpenCommand(const QString& ProgId, const QString& ProgramFile) {
  if (ProgId.isEmpty() || ProgramFile.isEmpty()) return false;
  // The file is handed over as one argument by the %f field code, which must stand unquoted.
  return SetDesktopKey(ProgId, QStringLiteral("Exec"), EscapeValue(ExecProgram(ProgramFile) + QLatin1String(" %f")));
}

QString ShellAssoc_InstalledEntry(const QString& ProgramFile) {
  const QString entry = ProgramDesktopEntry + QLatin1String(".desktop");
  const QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry);
  QFile in(file);
  if (file.isEmpty() || !in.open(QIODevice::ReadOnly)) return QString();
  // Both sides are compared as canonical paths, so a start through a symbolic link still matches.
  // The canonical path of a missing file is empty, hence the test below that keeps two empty paths
  // from counting as equal.
  const QString program = QFileInfo(ProgramFile).canonicalFilePath();
  for (const QString& line : QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'))) {
    if (!line.startsWith(QLatin1String("Exec="))) continue;
    QString command = ExecFirstWord(line.mid(5));
    // A bare command is looked up in PATH, as the desktop does when it starts the entry.
    if (!command.contains(QLatin1Char('/'))) command = QStandardPaths::findExecutable(command);
    // The first Exec line decides; later ones, such as those of extra actions, are not looked at.
    return !program.isEmpty() && QFileInfo(command).canonicalFilePath() == program ? entry : QString();
  }
  return QString();
}

void ShellAssoc_NotifyChanged() {
  // Each tool runs only if its folder exists, that is, when there is something for it to index.
  if (QDir(MimeFolder() + QLatin1String("/packages")).exists()) RunTool(QStringLiteral("update-mime-database"), {MimeFolder()});
  if (QDir(ApplicationsFolder()).exists())
    RunTool(QStringLiteral("update-desktop-database"), {ApplicationsFolder()});
}

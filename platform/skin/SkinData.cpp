/*
 * Reads a skin's named colours and style sheet from an INI file and lays them over the whole Qt
 * application, or takes them off again. A TSkinStore turns an index into a file path, and
 * TSkinData loads that path into its colour map and fills the sheet's placeholders from it. While
 * active, a load that finds its file shows at once; otherwise the look waits for SetActive(true).
 * The application's own palette and sheet are saved before the first change, so that switching off
 * can put them back.
 */
#include "platform/skin/SkinData.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QColor>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "platform/vcl/IniFile.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/SystemColors.h"

namespace {

// One palette shared by all TSkinData objects; it holds the application's colours once Apply has
// stored them.
QPalette& SavedPalette() {
  static QPalette palette;
  return palette;
}

QColor Q(TColor c) { return TColorToQColor(c); }

}  // namespace

TSkinStore::TSkinStore(const QString& Folder) { SetFolder(Folder); }

// The order matters: a position in this list is the index SkinFile and LoadFromStore take.
const QStringList& TSkinStore::SkinNames() {
  static const QStringList names{QStringLiteral("Zircon"), QStringLiteral("Hitting Gray"),
                                 QStringLiteral("Blue Agate-Gem"), QStringLiteral("Gentle Purple")};
  return names;
}

void TSkinStore::SetFolder(const QString& Folder) {
  FFolder = Folder;
  FFiles.clear();
  if (Folder.isEmpty()) return;
  for (const QString& name : SkinNames()) FFiles << QDir(Folder).filePath(name + QStringLiteral(".skn"));
}

// An index out of range gives an empty path, which LoadFromFile answers with false.
QString TSkinStore::SkinFile(int Index) const { return Index >= 0 && Index < FFiles.size() ? FFiles[Index] : QString(); }

void SkinSetRole(QPalette& Palette, QPalette::ColorRole Role, const QColor& Colour) {
  Palette.setColor(QPalette::Active, Role, Colour);
  Palette.setColor(QPalette::Inactive, Role, Colour);
  const bool text = Role == QPalette::WindowText || Role == QPalette::ButtonText || Role == QPalette::Text;
  if (!text) {
    // An edit's field: the face while disabled.
    Palette.setColor(QPalette::Disabled, Role,
                     Role == QPalette::Base ? Palette.color(QPalette::Active, QPalette::Button) : Colour);
    return;
  }
  // Disabled text is the midpoint between its colour and the active background, which must
  // therefore be in the palette already. Black text on a face of 192 gives (0 + 192) / 2 = 96 in
  // each channel.
  const QColor face = Palette.color(QPalette::Active, Role == QPalette::Text ? QPalette::Base : QPalette::Button);
  Palette.setColor(QPalette::Disabled, Role,
                   QColor((Colour.red() + face.red()) / 2, (Colour.green() + face.green()) / 2,
                          (Colour.blue() + face.blue()) / 2));
}

TSkinData::TSkinData(QObject* Parent) : QObject(Parent) {}

// The old colours and sheet go first, so a missing file leaves both empty. The result tells
// whether at least one valid colour was read; a sheet that can't be opened doesn't make it false.
bool TSkinData::LoadFromFile(const QString& FileName) {
  FColors.clear();
  FStyleSheet.clear();
  FSkinFile = FileName;
  if (!QFileInfo(FileName).isFile()) return false;
  TIniFile ini(FileName);
  TStringList entries;
  ini.ReadSectionValues(QStringLiteral("Colors"), entries);
  for (int i = 0; i < entries.Count(); ++i) {
    const QColor c(entries.ValueFromIndex(i).trimmed());
    // Keys are kept in lower case, as HasColor and Colors look them up; a value QColor can't parse
    // leaves its entry out.
    if (c.isValid()) FColors[entries.Names(i).trimmed().toLower()] = QColorToTColor(c);
  }
  const QString sheet = ini.ReadString(QStringLiteral("Style"), QStringLiteral("Sheet"), QString());
  if (!sheet.isEmpty()) {
    QFile f(QFileInfo(FileName).dir().filePath(sheet));
    if (f.open(QIODevice::ReadOnly)) {
      QString text = QString::fromUtf8(f.readAll());
      static const QRegularExpression placeholder(QStringLiteral("\\$\\{([A-Za-z]+)\\}"));
      QString filled;
      // The end of the last placeholder copied. In "color: ${Window};" the match spans 7 to 16:
      // the first 7 characters are copied, then the colour, and the tail from 16 after the loop.
      qsizetype last = 0;
      for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        filled += text.mid(last, m.capturedStart() - last);
        filled += Q(Colors(m.captured(1))).name();
        last = m.capturedEnd();
      }
      filled += text.mid(last);
      FStyleSheet = filled;
    }
  }
  if (FActive) Apply();
  return !FColors.empty();
}

bool TSkinData::LoadFromStore(const TSkinStore& Store, int Index) { return LoadFromFile(Store.SkinFile(Index)); }

bool TSkinData::HasColor(const QString& Entry) const { return FColors.count(Entry.toLower()) != 0; }

TColor TSkinData::Colors(const QString& Entry) const {
  const auto it = FColors.find(Entry.toLower());
  return it == FColors.end() ? clNone : it->second;
}

// Roles whose entry the skin lacks keep the widget's colour. Button is set before WindowText,
// ButtonText and Base, since SkinSetRole reads it for their disabled colours.
void TSkinData::ApplyPalette(QWidget* Widget) const {
  if (!Widget || FColors.empty()) return;
  QPalette p = Widget->palette();
  auto set = [&](QPalette::ColorRole role, const char* entry) {
    if (HasColor(QLatin1String(entry))) SkinSetRole(p, role, Q(Colors(QLatin1String(entry))));
  };
  set(QPalette::Window, "ButtonFace");
  set(QPalette::Button, "ButtonFace");
  set(QPalette::WindowText, "ButtonText");
  set(QPalette::ButtonText, "ButtonText");
  set(QPalette::Text, "WindowText");
  set(QPalette::Base, "Window");
  set(QPalette::AlternateBase, "ButtonFace");
  set(QPalette::Light, "ButtonHilight");
  set(QPalette::Midlight, "ButtonHilight");
  set(QPalette::Dark, "ButtonShadow");
  set(QPalette::Mid, "ButtonShadow");
  set(QPalette::Highlight, "Hilight");
  set(QPalette::HighlightedText, "HilightText");
  set(QPalette::ToolTipBase, "InfoBk");
  set(QPalette::ToolTipText, "InfoText");
  Widget->setPalette(p);
}

void TSkinData::SetActive(bool Value) {
  if (Value == FActive) return;
  FActive = Value;
  if (FActive)
    Apply();
  else
    Restore();
  // Called after the application has changed, so a handler sees the new look.
  if (OnSkinChanged) OnSkinChanged(this);
}

void TSkinData::Apply() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  // Saved once per activation: a second skin loaded while active would otherwise store the first
  // one's colours as the original.
  if (!FSaved) {
    SavedPalette() = QApplication::palette();
    FSavedStyleSheet = app->styleSheet();
    FSaved = true;
  }
  QPalette p = SavedPalette();
  // ApplyPalette works on a widget, so one that is never shown carries the palette over to the
  // application.
  QWidget probe;
  probe.setPalette(p);
  ApplyPalette(&probe);
  QApplication::setPalette(probe.palette());
  app->setStyleSheet(FStyleSheet);
}

void TSkinData::Restore() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || !FSaved) return;
  QApplication::setPalette(SavedPalette());
  app->setStyleSheet(FSavedStyleSheet);
  // The next Apply then takes a fresh copy, with whatever the application changed in between.
  FSaved = false;
}

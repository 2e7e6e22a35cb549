// Unsaved work kept when the program ends without its close question (a signal, a desktop
// session that ends without letting us ask): each unsaved project goes out as a project file
// into the user's "Recovered" folder, and the next start offers to open them.
#include "mainwindow/Recovery.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "document/Kavro_Editor_Keep.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"

namespace {

const QLatin1String PendingSection("Settings_General");
const QLatin1String PendingValue("Recovered_Projects");
// The projects that could not be kept, one a line with the reason.
const QLatin1String LostValue("Recovered_Lost");
// File names cannot hold it, so it separates the names of the pending list.
constexpr QChar PendingSeparator = QLatin1Char('/');

QStringList PendingNames() {
  return RegReadString(PendingSection, PendingValue, QString()).split(PendingSeparator, Qt::SkipEmptyParts);
}

}  // namespace

QString Recovery_Folder() { return G_UserDataFolder + QStringLiteral("Recovered/"); }

QString Recovery_OfferText(const QStringList& Files) {
  QStringList names;
  for (const QString& f : Files) names << QFileInfo(f).fileName();
  return QStringLiteral("The editor was ended while pictures were not saved. They were kept as projects in \"%1\":\n\n%2\n\nOpen them now?")
      .arg(QDir::toNativeSeparators(Recovery_Folder()), names.join(QLatin1Char('\n')));
}

bool TFormMain_Kavro::KeepUnsavedProjects() {
  if (!G_MainFormReady || G_ShuttingDown || FEndAgreed) return true;
  QStringList pending = PendingNames();
  QStringList lost = RegReadString(PendingSection, LostValue, QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return Projects_KeepUnsaved(
      Recovery_Folder(),
      [&pending](const QString& File) {
        // Listed at once: a later project that fails or a kill meanwhile must not hide this one.
        pending << QFileInfo(File).fileName();
        RegWriteString(PendingSection, PendingValue, pending.join(PendingSeparator));
      },
      [&lost](const QString& Project, const QString& Why) {
        lost << QStringLiteral("%1: %2").arg(Project, QString(Why).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        RegWriteString(PendingSection, LostValue, lost.join(QLatin1Char('\n')));
      });
}

QString Recovery_LostText(const QStringList& Projects) {
  return QStringLiteral("The editor was ended while pictures were not saved, and these could not be kept:\n\n%1")
      .arg(Projects.join(QLatin1Char('\n')));
}

void TFormMain_Kavro::OfferRecoveredProjects() {
  const QStringList lost =
      RegReadString(PendingSection, LostValue, QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (!lost.isEmpty()) {
    RegWriteString(PendingSection, LostValue, QString());
    MessageDlg(Recovery_LostText(lost), mtWarning, {mbOK}, 0);
  }
  const QStringList names = PendingNames();
  if (names.isEmpty()) return;
  // Asked once: the files stay in the folder whatever the answer.
  RegWriteString(PendingSection, PendingValue, QString());
  TStringList files;
  QStringList shown;
  for (const QString& name : names) {
    const QString file = Recovery_Folder() + name;
    if (!FileRoad_IsFile(file)) continue;
    files.Add(file);
    shown << file;
  }
  if (shown.isEmpty()) return;
  if (MessageDlg(Recovery_OfferText(shown), mtConfirmation, mbYesNo, 0) == mrYes) OpenFiles(&files, nullptr, true);
}

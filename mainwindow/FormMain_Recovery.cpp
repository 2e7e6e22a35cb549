// Unsaved work kept when the program ends without its close question (a signal, a desktop
// session that ends without letting us ask): each unsaved project goes out as a project file
// into the user's "Recovered" folder, and the next start offers to open them.
#include "mainwindow/Recovery.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>

#include "document/Kavro_Editor_ProjectFile.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "mainwindow/CloseQuery.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"

namespace {

const QLatin1String PendingSection("Settings_General");
const QLatin1String PendingValue("Recovered_Projects");
// File names cannot hold it, so it separates the names of the pending list.
constexpr QChar PendingSeparator = QLatin1Char('/');

QStringList PendingNames() {
  return RegReadString(PendingSection, PendingValue, QString()).split(PendingSeparator, Qt::SkipEmptyParts);
}

// A project file name in Folder that neither it nor its descriptor takes yet.
QString FreeProjectName(const QString& Folder, QString Base) {
  if (Base.isEmpty() || Base.startsWith(QLatin1Char('.'))) Base = QStringLiteral("Recovered") + Base;
  for (int n = 1;; ++n) {
    const QString name = Folder + Base + (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n)) + ProjectDataFileExtension;
    if (!QFileInfo::exists(name) && !QFileInfo::exists(ProjectDescriptorFile(name))) return name;
  }
}

}  // namespace

QString Recovery_Folder() { return G_UserDataFolder + QStringLiteral("Recovered/"); }

QString Recovery_OfferText(const QStringList& Files) {
  QStringList names;
  for (const QString& f : Files) names << QFileInfo(f).fileName();
  return QStringLiteral("The editor was ended while pictures were not saved. They were kept as projects in \"%1\":\n\n%2\n\nOpen them now?")
      .arg(QDir::toNativeSeparators(Recovery_Folder()), names.join(QLatin1Char('\n')));
}

QStringList TFormMain_Kavro::KeepUnsavedProjects() {
  QStringList kept;
  if (!G_MainFormReady || G_ShuttingDown || FEndAgreed || !ProjectIsOpen() || !ProjectSaveState) return kept;
  std::vector<int32_t> unsaved;
  for (int32_t i = 0; i < OpenProjectCount(); ++i)
    if (CloseQuery_HasUnsavedWork(ProjectSaveState(i))) unsaved.push_back(i);
  if (unsaved.empty()) return kept;
  const QString folder = Recovery_Folder();
  if (!QDir().mkpath(folder)) return kept;
  // The current project first: a parked one is written once it is current again.
  std::stable_partition(unsaved.begin(), unsaved.end(), [](int32_t i) { return i == G_ProjectsShell->ActiveIndex; });
  QStringList pending = PendingNames();
  // The save road remembers its folder for the next save dialog: this was no choice of the user's.
  const QString lastFolder = G_LastFolder_SaveProject;
  for (int32_t index : unsaved) {
    if (index != G_ProjectsShell->ActiveIndex) {
      if (!ParkCurrentProject()) break;
      SwitchToProject(index);
    }
    if (!G_CurrentProject || !G_CurrentProject->Ready) continue;
    if (CommitPendingLayerTool) CommitPendingLayerTool();
    const QString name = FreeProjectName(folder, QFileInfo(G_CurrentProject->FileName).completeBaseName());
    try {
      if (!WriteProjectFile(name, false)) continue;
    } catch (const std::exception& e) {
      qWarning("A project could not be kept: %s", e.what());
      continue;
    }
    kept << name;
    // Listed at once: a later project that fails or a kill meanwhile must not hide this one.
    pending << QFileInfo(name).fileName();
    RegWriteString(PendingSection, PendingValue, pending.join(PendingSeparator));
  }
  G_LastFolder_SaveProject = lastFolder;
  return kept;
}

void TFormMain_Kavro::OfferRecoveredProjects() {
  const QStringList names = PendingNames();
  if (names.isEmpty()) return;
  // Asked once: the files stay in the folder whatever the answer.
  RegWriteString(PendingSection, PendingValue, QString());
  TStringList files;
  QStringList shown;
  for (const QString& name : names) {
    const QString file = Recovery_Folder() + name;
    if (!QFileInfo(file).isFile()) continue;
    files.Add(file);
    shown << file;
  }
  if (shown.isEmpty()) return;
  if (MessageDlg(Recovery_OfferText(shown), mtConfirmation, mbYesNo, 0) == mrYes) OpenFiles(&files, nullptr, true);
}

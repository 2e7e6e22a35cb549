/*
 * Writes projects with unsaved work to new files in a rescue folder. One shared record tracks the
 * run, so a call arriving from inside a running keep skips finished projects and counts the write
 * it interrupted. For each project a free name is chosen, the file is written from the live model,
 * a parked stack or a working folder, and the caller is told of success or loss. A failure with
 * one project does not stop the others.
 */
#include "document/Kavro_Editor_Keep.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_ProjectFile.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/SysUtils.h"

namespace {

// The keep under way: a second call while it runs goes on from here.
struct TKeepRun {
  bool Running = false;
  // Only compared by address, never followed.
  std::vector<const TKavro_Project*> Done;
  // Null between writes; still set when a new call comes in, it names the write that was
  // interrupted.
  const TKavro_Project* Writing = nullptr;
  // One entry for each interruption, so a project's count here is the number of times its write
  // was cut short.
  std::vector<const TKavro_Project*> CutShort;
};

TKeepRun& Run() {
  // One record for the whole program, which is how a nested call sees the progress of the outer
  // one.
  static TKeepRun run;
  return run;
}

// Writes project Index of the shell to FileName from what the model holds of it: the current
// stack with its working files, a stack parked in memory, or one parked in its project folder.
bool WriteProject(int32_t Index, TKavro_Project& Project, const QString& FileName) {
  // Only the current project can be written from the live model; the parked forms are tried in
  // order, memory before disk.
  if (&Project == G_CurrentProject && Project.Ready && G_Output) return ProjectDescriptorWrite(FileName);
  const auto parkedFile = [Index](const TKavro_Output& Out) {
    // Holds Out by reference, so the function must not be used after the output it was made for is
    // gone.
    return [Index, &Out](int32_t i) { return ProjectSnapshotLayerFile(Index, Out.ImgLayer(i)->Name); };
  };
  if (Project.ParkedOutput)
    return ProjectFile_Write(FileName, Project, *Project.ParkedOutput, parkedFile(*Project.ParkedOutput));
  if (!FileRoad_Exists(TempFile_ProjectDatName(Index))) return false;
  TKavro_Output out;
  ProjectSnapshotLoad(Index, Project, out, false);
  return ProjectFile_Write(FileName, Project, out, parkedFile(out));
}

}  // namespace

bool Project_WorkUnsaved(bool HasLayers, bool PictureSaved, bool ProjectSaved) {
  // Without layers a saved picture is enough, even if no project file was ever written.
  return !PictureSaved || (!ProjectSaved && HasLayers);
}

bool Project_HasUnsavedWork(const TKavro_Project& Project) {
  return Project_WorkUnsaved(Project.ImgLayerCount + Project.TxtLayerCount > 0,
                             (Project.SavedState & SAVEDSTATE_PICTURE) != 0,
                             (Project.SavedState & SAVEDSTATE_PROJECT) != 0);
}

QString Keep_FreeProjectName(const QString& Folder, QString Base) {
  // An empty name becomes "Recovered" and ".art" becomes "Recovered.art", so the file name never
  // begins with a dot.
  if (Base.isEmpty() || Base.startsWith(QLatin1Char('.'))) Base = QStringLiteral("Recovered") + Base;
  // The first try has no number, the next are " (2)", " (3)" and so on. The descriptor's name is
  // tested too, as writing the project could otherwise replace another one's descriptor.
  for (int n = 1;; ++n) {
    const QString name =
        Folder + Base + (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n)) + ProjectDataFileExtension;
    if (!FileRoad_Exists(name) && !FileRoad_Exists(ProjectDescriptorFile(name))) return name;
  }
}

bool Projects_KeepUnsaved(const QString& Folder, const std::function<void(const QString& File)>& OnKept,
                          const std::function<void(const QString& Project, const QString& Why)>& OnLost) {
  if (!G_ProjectsShell) return true;
  TKeepRun& run = Run();
  // A fresh keep drops the old lists, whose pointers may belong to projects closed since.
  if (!run.Running) {
    run = TKeepRun();
    run.Running = true;
  } else if (run.Writing) {
    // The write under way was cut short by this call.
    run.CutShort.push_back(std::exchange(run.Writing, nullptr));
  }
  // Indexes are ordered rather than projects because WriteProject finds the parked files by shell
  // index.
  std::vector<int32_t> order;
  for (int32_t i = 0; i < G_ProjectsShell->Count(); ++i) order.push_back(i);
  std::stable_partition(order.begin(), order.end(),
                        [](int32_t i) { return G_ProjectsShell->Item(i) == G_CurrentProject; });
  bool all = true;
  QString folderWhy;
  // A failure does not return at once: each unsaved project must still be reported through OnLost
  // with this reason.
  const bool folderMade = FileRoad_MakeFolder(Folder, &folderWhy);
  for (int32_t index : order) {
    TKavro_Project& project = *G_ProjectsShell->Item(index);
    if (!Project_HasUnsavedWork(project) || std::count(run.Done.begin(), run.Done.end(), &project) > 0) continue;
    // Shown, a name keeps every character it can show: the kept file's name is one the next start
    // can list and offer.
    const QString shown = FileName_Shown(QFileInfo(project.FileName).completeBaseName());
    // One interruption still allows another try; after the second the project is given up.
    if (!folderMade || std::count(run.CutShort.begin(), run.CutShort.end(), &project) > 1) {
      all = false;
      if (OnLost) OnLost(shown, folderMade ? QStringLiteral("its writing was cut short") : folderWhy);
      continue;
    }
    const QString name = Keep_FreeProjectName(Folder, shown);
    // Set just around the write and cleared on the exception paths too, so a later call does not
    // count a finished write as cut short.
    run.Writing = &project;
    bool written = false;
    QString why;
    try {
      written = WriteProject(index, project, name);
    } catch (const EKavroError& e) {
      why = e.Message;
    } catch (const std::exception& e) {
      why = QString::fromUtf8(e.what());
    }
    run.Writing = nullptr;
    if (!written) {
      all = false;
      if (!why.isEmpty()) qWarning("A project could not be kept: %s", qUtf8Printable(why));
      if (OnLost) OnLost(shown, why.isEmpty() ? QStringLiteral("it could not be written") : why);
      continue;
    }
    run.Done.push_back(&project);
    if (OnKept) OnKept(name);
  }
  run.Running = false;
  return all;
}

#pragma once
// What the project fuzz targets check of each input, shared with the test that replays their
// seeds. A project pair or a parked project's descriptor never crashes the reader, never gives
// more layers than a project holds, and a pair that was read is written and read back alike.
#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_ProjectFile.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Output.h"
#include "base/Globals.h"
#include "base/Kavro_GlobalOptions.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Registry.h"

// A project input is the descriptor, then this line, then the data file; without the line it is
// all descriptor.
inline const QByteArray& KgFuzz_ProjectSeparator() {
  static const QByteArray separator("\n--data--\n");
  return separator;
}

inline bool KgFuzz_WriteBytes(const QString& Name, const QByteArray& Bytes) {
  QFile f(Name);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes) == Bytes.size();
}

// A current project with an empty stack in a folder of its own, for the time of one input.
class TKgFuzzProject {
 public:
  // Settings go to a hive of the fuzzer's own, and the options live only as long as one input.
  TKgFuzzProject() : Answer(mrOk), SavedFolder(G_InstanceTempFolder) {
    QDir(Folder()).removeRecursively();
    QDir().mkpath(Folder());
    Registry_SetHiveFile(HKEY_CURRENT_USER, Folder() + QStringLiteral("/user.reg"));
    G_InstanceTempFolder = Folder() + QLatin1Char('/');
    SavedOptions = std::move(G_GlobalOptions);
    G_GlobalOptions = std::make_unique<TKavro_GlobalOptions>();
    ProjectsShell_Initialize();
    Renew();
  }
  ~TKgFuzzProject() {
    Editor_FreeOutput();
    ProjectsShell_Finalize();
    G_GlobalOptions = std::move(SavedOptions);
    G_InstanceTempFolder = SavedFolder;
    Registry_SetHiveFile(HKEY_CURRENT_USER, QString());
    ClearDialogLog();
  }
  // A new current project, as the open road makes before reading.
  void Renew() {
    Editor_FreeOutput();
    G_CurrentProject = G_ProjectsShell->AddProject(true);
    Editor_CreateOutput();
    G_CurrentProject->Ready = true;
  }
  static QString Folder() {
    static QTemporaryDir dir;
    return dir.path() + QStringLiteral("/work");
  }
  bool Bounded() const {
    return G_Output->ImgLayerCount() <= LAYERS_MAX_IMAGE && G_Output->TxtLayerCount() <= LAYERS_MAX_TEXT;
  }

 private:
  ScopedDialogAnswerer Answer;
  QString SavedFolder;
  std::unique_ptr<TKavro_GlobalOptions> SavedOptions;
};

inline bool KgFuzz_ProjectReader(const QByteArray& Input) {
  TKgFuzzProject project;
  const qsizetype cut = Input.indexOf(KgFuzz_ProjectSeparator());
  const QString data = TKgFuzzProject::Folder() + QStringLiteral("/in.kcs");
  if (!KgFuzz_WriteBytes(ProjectDescriptorFile(data), cut < 0 ? Input : Input.left(cut)) ||
      !KgFuzz_WriteBytes(data, cut < 0 ? QByteArray() : Input.mid(cut + KgFuzz_ProjectSeparator().size())))
    return false;
  try {
    ProjectDescriptorRead(data);
  } catch (const EKavroError&) {
    return project.Bounded() && !G_CurrentProject->Loading;
  }
  if (!project.Bounded() || G_CurrentProject->Loading) return false;
  // A descriptor that is missing its number or is too new reads nothing, silently.
  if (G_Output->Background->Empty()) return G_Output->ImgLayerCount() == 0 && G_Output->TxtLayerCount() == 0;
  const int32_t images = G_Output->ImgLayerCount(), texts = G_Output->TxtLayerCount();
  QStringList names;
  for (int32_t i = 1; i <= images; ++i) names << ProjectFile_OneLine(G_Output->ImgLayer(i)->Name);
  const int32_t width = G_Output->Background->Width(), height = G_Output->Background->Height();
  // What was read is written and read back alike.
  const QString again = TKgFuzzProject::Folder() + QStringLiteral("/again.kcs");
  try {
    if (!ProjectDescriptorWrite(again)) return false;
    project.Renew();
    ProjectDescriptorRead(again);
  } catch (const EKavroError&) {
    return false;
  }
  if (G_Output->ImgLayerCount() != images || G_Output->TxtLayerCount() != texts) return false;
  if (G_Output->Background->Width() != width || G_Output->Background->Height() != height) return false;
  for (int32_t i = 1; i <= images; ++i)
    if (G_Output->ImgLayer(i)->Name != names[i - 1]) return false;
  return true;
}

// The input is a parked project's descriptor; its folder holds a small background picture.
inline bool KgFuzz_SnapshotReader(const QByteArray& Input) {
  TKgFuzzProject project;
  QDir().mkpath(TempFile_ProjectFolderName(1));
  TBitmap background(4, 3, pf24bit);
  background.SaveToFile(TempFile_ProjectBackgroundName(1));
  if (!KgFuzz_WriteBytes(TempFile_ProjectDatName(1), Input)) return false;
  try {
    ProjectSnapshotRead(1);
  } catch (const EKavroError&) {
  }
  return project.Bounded() && !G_CurrentProject->Loading;
}

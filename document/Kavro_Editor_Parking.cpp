/*
 * Swaps the files and view state of open projects in and out of one shared set of working files
 * and globals, so that G_CurrentProject, G_Output and G_Mask serve whichever project is active.
 * Parking waits for background saves, takes a snapshot, moves the working files into the numbered
 * folder, writes environment.dat and only then deletes leftovers and unbinds. Bringing back
 * activates the project, moves its files out again, rebuilds the layer stack and applies the view
 * state last. Folder numbers must match places in the shell, so a project that leaves shifts the
 * later folders down.
 */
#include "document/Kavro_Editor_Parking.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>

#include "base/Globals.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_ProjectLife.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Editor_Tool_Ids.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_Undo_Defs.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "kg_version.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/StrConv.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"

namespace {

// Bounds both the moving and the deleting of selection-undo files; a file numbered above it would
// be neither parked nor cleaned up.
constexpr int32_t SelUndoFiles = 50;

QString MaskTempFile() { return G_InstanceTempFolder + QStringLiteral("maskobj.bmp"); }

QString FileNameOnly(const QString& Path) { return QFileInfo(Path).fileName(); }

// Takes the folder with or without its final slash, because parking passes the bare folder name
// and bringing back passes the path that ends in one.
QString EnvironmentFile(const QString& Folder) {
  return (Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/')) + QStringLiteral("environment.dat");
}

// Moves From to To, replacing To; nothing when From is missing.
void MoveFile(const QString& From, const QString& To) {
  if (FileRoad_Exists(From)) FileRoad_Move(From, To, true);
}

// The project's undo pictures and selection-undo files, moved between the instance folder and
// Folder under their own names.
void MoveUndoFiles(const QString& Folder, bool IntoFolder) {
  // Missing files are skipped by MoveFile, so the loops below can try every possible number
  // without knowing how many files exist.
  const auto move = [&Folder, IntoFolder](const QString& Working) {
    const QString parked = Folder + FileNameOnly(Working);
    if (IntoFolder)
      MoveFile(Working, parked);
    else
      MoveFile(parked, Working);
  };
  for (int32_t slot = 1; slot <= UNDO_MAX_RECORDS; ++slot) move(Undo_RecordFileName(slot));
  for (int32_t i = 1; i <= SelUndoFiles; ++i) move(TempFile_UndoMaskName(i));
}

bool SaveSnapshot(int32_t n, const QString& Folder, bool KeepPictures) {
  // A snapshot that could not be made complete leaves the project current with its files.
  if (!ProjectSnapshotWrite(n, KeepPictures)) return false;
  // Files are moved only after the snapshot has succeeded, so the early return above leaves them
  // all in place.
  MoveFile(TempFile_InitialBitmapName(), TempFile_ProjectInitialBitmapName(n));
  if (Mask_TempFileExists() && G_Mask) {
    G_Mask->SetMaskBitmap(G_Mask->MaskBitmap.get(), true, false);
    MoveFile(MaskTempFile(), Folder + QStringLiteral("maskobj.bmp"));
  }
  MoveUndoFiles(Folder, true);
  return true;
}

bool SaveProjectFolder(int32_t Index, bool KeepPictures) {
  const QString folder = TempFile_ProjectFolderName(Index);
  // The folder is emptied first: a file left from an earlier parking under this number would not
  // be overwritten when its working file is missing, and would later come back as this project's
  // own.
  FileRoad_Remove(folder);
  FileRoad_MakeFolder(folder);
  if (!SaveSnapshot(Index, TempFile_ProjectFolder(Index), KeepPictures)) return false;
  Project_SaveEnvironment(folder);
  return true;
}

// The layer count comes from G_Output, so both callers run this before Project_Unbind.
void DeleteWorkingFiles() {
  for (int32_t i = 1; i <= SelUndoFiles; ++i) FileRoad_Remove(TempFile_UndoMaskName(i));
  if (G_Output)
    for (int32_t i = 1; i <= G_Output->ImgLayerCount(); ++i) FileRoad_Remove(TempFile_LayerBitmapName(i));
  FileRoad_Remove(TempFile_InitialBitmapName());
  FileRoad_Remove(MaskTempFile());
}

void RestoreSnapshot(int32_t n, const QString& Folder) {
  // Read before the new output is bound, since the choices below depend on how the project was
  // parked.
  const bool inMemory = G_CurrentProject && G_CurrentProject->ParkedOutput;
  Project_BindNewOutput();
  if (inMemory)
    ProjectSnapshotReturnFiles(n);
  else
    ProjectSnapshotRead(n);
  // Each layer's picture is read back now, so its size is known before anything shows it.
  if (G_Output && !inMemory)
    for (int32_t i = 1; i <= G_Output->ImgLayerCount(); ++i) {
      TBitmap picture;
      try {
        Layers_LoadBitmap(false, i, picture);
      } catch (const EKavroError&) {
        // A missing working file is skipped, as every step of restoring skips one.
      }
    }
  Layers_OffsetAndScaleAll(TLayersOffsetScale{}, false, false, 0);
  MoveUndoFiles(Folder, false);
  const QString parkedMask = Folder + QStringLiteral("maskobj.bmp");
  if (FileRoad_Exists(parkedMask) && G_Mask) {
    // The mask goes back to its working place before it is loaded, so the next parking finds the
    // file there again.
    MoveFile(parkedMask, MaskTempFile());
    G_Mask->LoadFromFile(MaskTempFile(), false, true);
  }
}

// The folder of project Index goes and each later folder takes the number one lower, its
// snapshot file renamed with it. The folder of the last project stays until it is written again.
void RemoveProjectFolder(int32_t Index) {
  // With 4 projects and Index 1, folder 1 is removed, 2 becomes 1 and 3 becomes 2. With Index 3
  // nothing happens, as no later folder needs to move.
  const int32_t count = G_ProjectsShell->Count();
  if (count <= 1 || Index >= count - 1) return;
  FileRoad_Remove(TempFile_ProjectFolderName(Index));
  // Runs upwards because each rename needs the number below it to be free already.
  for (int32_t b = Index + 1; b < count; ++b) {
    FileRoad_Rename(TempFile_ProjectFolderName(b), TempFile_ProjectFolderName(b - 1));
    // The folder has its new number by now, but the snapshot inside still carries the old one,
    // hence b - 1 in the path and b in the file name.
    FileRoad_Move(
        TempFile_ProjectFolder(b - 1) + QStringLiteral("project") + QString::number(b) + QStringLiteral(".dat"),
        TempFile_ProjectDatName(b - 1), true);
  }
}

void LeaveShell(int32_t Index) {
  // Must come before DeleteProject, as the renaming counts on the shell still holding the leaving
  // project.
  RemoveProjectFolder(Index);
  G_CurrentProject = nullptr;
  G_ProjectsShell->DeleteProject(Index);
}

}  // namespace

bool Project_ParkCurrent() {
  if (!G_ProjectsShell || G_ProjectsShell->Count() == 0 || !G_CurrentProject || !G_CurrentProject->Ready || !G_Output)
    return true;
  // A picture still being written could otherwise be missed by the snapshot or appear again after
  // the working files are deleted.
  BackgroundSave_WaitAll();
  // The stack stays in memory while there is room: nothing is written or read back then.
  const bool inMemory = Editor_OutputFitsInMemory();
  // The same inMemory answer goes to the snapshot and to Project_Unbind, so both agree on whether
  // the stack is kept.
  if (!SaveProjectFolder(G_ProjectsShell->ActiveIndex, inMemory)) return false;
  DeleteWorkingFiles();
  Project_Unbind(inMemory);
  return true;
}

void Project_BringBack(int32_t Index) {
  if (!G_ProjectsShell || G_ProjectsShell->Count() == 0) return;
  // With 3 projects, 7 becomes 2 and -1 becomes 0. The check for an empty shell has to come first,
  // as the upper bound would be -1.
  G_ProjectsShell->SetActiveIndex(std::clamp(Index, 0, G_ProjectsShell->Count() - 1));
  G_CurrentProject = G_ProjectsShell->ActiveProject();
  const int32_t n = G_ProjectsShell->ActiveIndex;
  const QString folder = TempFile_ProjectFolder(n);
  // MoveFile leaves its target alone when the source is missing, so without this removal another
  // project's initial picture could stay in use.
  FileRoad_Remove(TempFile_InitialBitmapName());
  MoveFile(TempFile_ProjectInitialBitmapName(n), TempFile_InitialBitmapName());
  RestoreSnapshot(n, folder);
  Project_LoadEnvironment(EnvironmentFile(folder));
}

void Projects_CloseParked(int32_t Index) { LeaveShell(Index); }

void Project_DiscardCurrent() {
  DeleteWorkingFiles();
  Project_Unbind(false);
  LeaveShell(G_ProjectsShell->ActiveIndex);
}

void Project_SaveEnvironment(const QString& Folder) {
  // The position of a line is its only key: Project_LoadEnvironment reads by zero-based index, so
  // a new value belongs at the end. Zoom is stored in whole hundredths: 1.5 is written as 150 and
  // read back as 1.5, while 0.333 returns as 0.33.
  const QStringList lines{
      QStringLiteral("Kavro Environment Data file v."),
      QStringLiteral(KG_VERSION),
      QString::number(KG_BUILD),
      QString::number(G_Mask && G_Mask->Active ? 1 : 0),
      QStringLiteral("0"),
      QString::number(int64_t(std::nearbyint(double(View_Zoom) * 100))),
      QString::number(View_ScrollX),
      QString::number(View_ScrollY),
      QString::number(G_WorkArea.WorkArea_Left),
      QString::number(G_WorkArea.WorkArea_Top),
      QString::number(G_WorkArea.WorkArea_Right),
      QString::number(G_WorkArea.WorkArea_Bottom),
      QString::number(G_SelUndoPosition),
      QString::number(G_TextLayersCurrent ? 1 : 0),
      QString::number(ToolId_ToByte(G_CurrentToolId)),
      QString::number(G_EditMode),
  };
  QByteArray text;
  for (const QString& line : lines) text += line.toLatin1() + "\r\n";
  const QString name = EnvironmentFile(Folder);
  if (!WriteFileAtomic(name, text.constData(), text.size()))
    throw EFCreateError(QStringLiteral("Cannot create file \"") + name + QLatin1Char('"'));
}

void Project_LoadEnvironment(const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EFOpenError(QStringLiteral("Cannot open file \"") + FileName + QLatin1Char('"'));
  QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
  for (QString& line : lines)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  // The text ends with a line break, so 16 written lines split into 17 pieces, the last one empty.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  auto line = [&lines](int i) -> const QString& {
    if (i >= lines.size()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
    return lines[i];
  };
  if (G_Mask) G_Mask->Active = line(3) != QLatin1String("0");
  View_Zoom = float(StrToInt(line(5)) / 100.0);
  View_ScrollX = StrToInt(line(6));
  View_ScrollY = StrToInt(line(7));
  G_WorkArea.WorkArea_Left = StrToInt(line(8));
  G_WorkArea.WorkArea_Top = StrToInt(line(9));
  G_WorkArea.WorkArea_Right = StrToInt(line(10));
  G_WorkArea.WorkArea_Bottom = StrToInt(line(11));
  G_SelUndoPosition = StrToInt(line(12));
  const int32_t mode = StrToInt(line(13));
  // Any other number leaves the current choice as it was.
  if (mode == 0 || mode == 1) G_TextLayersCurrent = mode == 1;
  // Only the low byte counts, so 300 would be taken as 44.
  G_CurrentToolId = ToolId_FromByte(Byte(StrToInt(line(14)) & 0xFF));
  G_EditMode = StrToInt(line(15)) & 0xFF;
}

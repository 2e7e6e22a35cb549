#pragma once
// Names of the working files in the instance's temporary folder, and the snapshot of the current
// layer stack that parks a project in a project folder of its own and restores it from there.
#include <QtCore/QString>
#include <cstdint>

class TBitmap;
class TKavro_Output;
class TKavro_Project;

// Working file of image layer i of G_Output. The file name is derived from the layer's name so
// that it can neither leave the folder nor meet one of the fixed working files ("maskobj.bmp",
// "$initial.bmp", ...), whatever the user called the layer.
QString TempFile_LayerBitmapName(int32_t Index);
// The same for a layer name.
QString TempFile_LayerBitmapNameOf(const QString& LayerName);
bool TempFile_LayerBitmapExists(const QString& LayerName);
QString TempFile_InitialBitmapName();
// Writes a working file of the instance folder; a failure raises EFCreateError in words that name
// the working folder, not the file.
void TempFile_SaveBitmap(const TBitmap& Bitmap, const QString& FileName);
// Selection-undo ring file n (1..20).
QString TempFile_UndoMaskName(int32_t n);
// Project folder n, without and with the trailing separator.
QString TempFile_ProjectFolderName(int32_t n);
QString TempFile_ProjectFolder(int32_t n);
QString TempFile_ProjectDatName(int32_t n);
QString TempFile_ProjectInitialBitmapName(int32_t n);
QString TempFile_BatchFileName(int32_t n);
QString TempFile_ProjectBackgroundName(int32_t n);

// Writes the snapshot of the current layer stack into project folder n (which exists and is
// empty) and moves the layers' working files there. False when the snapshot could not be made
// complete ("Cannot create project file" was shown): then every working file is back where it
// was and the project must not be parked. With KeepPictures the stack stays in memory (parked
// there): its background picture is not written.
bool ProjectSnapshotWrite(int32_t n, bool KeepPictures = false);
// Rebuilds the current layer stack (new, background only) from project folder n; nothing when
// its descriptor is missing.
void ProjectSnapshotRead(int32_t n);
// The same into Project and Out (background only); the layers' working files stay in the
// project folder unless ReturnFiles, where ProjectSnapshotLayerFile names them.
void ProjectSnapshotLoad(int32_t n, TKavro_Project& Project, TKavro_Output& Out, bool ReturnFiles);
QString ProjectSnapshotLayerFile(int32_t n, const QString& LayerName);
// For a stack parked in memory and current again: its layers' working files back from project
// folder n.
void ProjectSnapshotReturnFiles(int32_t n);

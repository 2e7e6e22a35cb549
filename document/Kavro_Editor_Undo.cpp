#include "document/Kavro_Editor_Undo.h"

#include <QtCore/QFile>

#include "base/Filecopy.h"
#include "document/KavroMask.h"
#include "document/KavroSaveThread.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"

int32_t G_SelUndoPosition = 0;

namespace {

// A file that exists and whose last background save did not fail.
bool UsableFile(const QString& name) { return QFile::exists(name) && !BackgroundSave_FileFailed(name); }

// Copies Source over Target without asking; raises when that fails.
void CopyFileOver(const QString& source, const QString& target) {
  if (G_FileCopy) {
    G_FileCopy->SetShowOverwrite(false);
    if (!G_FileCopy->CopyFileTo(source, target))
      throw EFCreateError(QStringLiteral("Cannot copy \"%1\" to \"%2\"").arg(source, target));
    return;
  }
  TMemoryStream data;
  data.LoadFromFile(source);
  data.SaveToFile(target);
}

}  // namespace

void Undo_AddLayerRecord(int32_t LayerIndex, bool GeometryOnly, bool AllShifted, int32_t Group) {
  Undo_AddRecord(nullptr, LayerIndex, GeometryOnly, AllShifted, Group);
}

void Undo_AddRecord(const TBitmap* Bitmap, int32_t LayerIndex, bool GeometryOnly, bool AllShifted, int32_t Group) {
  TKavro_Undo_Record rec;
  Undo_FillRecord(LayerIndex, GeometryOnly, AllShifted, rec, Group);
  if (Editor_OnUndoRecordSaving) Editor_OnUndoRecordSaving(nullptr);
  Layers_MarkChanged(3, LayerIndex, LayerIndex);
  TKavro_Project& project = *G_CurrentProject;
  project.UndoPosition = project.UndoPosition < project.UndoDepth ? project.UndoPosition + 1 : 1;
  Undo_SaveRecordBitmap(Bitmap, project.UndoPosition, rec, true);
  // A new step ends the redo branch: the steps undone before it do not follow from it.
  int32_t next = project.UndoPosition;
  for (int32_t i = 1; i < project.UndoDepth; ++i) {
    next = next < project.UndoDepth ? next + 1 : 1;
    TKavro_Undo_Record& later = project.UndoRecords[next];
    if (!later.InUse || !later.ServesRedo) break;
    later.InUse = false;
    later.ServesRedo = 0;
  }
  if (Editor_OnUndoRecordSaved) Editor_OnUndoRecordSaved(nullptr);
}

void Undo_SaveRecordBitmap(const TBitmap* Bitmap, int32_t Slot, const TKavro_Undo_Record& Rec, bool NewName) {
  const TThreadPriority priority = G_CanvasDragActive ? tpLower : tpNormal;
  Undo_StoreRecord(Slot, Rec);
  if (Rec.GeometryOnly) return;
  if (Bitmap) {
    Undo_StartSave(*Bitmap, Slot, NewName, priority);
  } else if (Rec.LayerIndex == 0) {
    Undo_StartSave(*G_Output->Background, Slot, NewName, priority);
  } else {
    TBitmap copy;
    Layers_LoadBitmap(false, Rec.LayerIndex, copy);
    Undo_StartSave(copy, Slot, NewName, priority);
  }
}

void Undo_StoreRecord(int32_t Slot, const TKavro_Undo_Record& Rec) {
  BackgroundSave_WaitUndo(Slot);
  TKavro_Undo_Record& slot = G_CurrentProject->UndoRecords[Slot];
  // The flags belong to a save that may still run for this slot; they are cleared by its message.
  const uint8_t saving = slot.Saving, savingAux = slot.SavingAux;
  Undo_CopyRecord(slot, Rec);
  slot.Saving = saving;
  slot.SavingAux = savingAux;
}

void Undo_StartSave(const TBitmap& Bitmap, int32_t Slot, bool NewName, TThreadPriority Priority) {
  TKavro_Undo_Record& slot = G_CurrentProject->UndoRecords[Slot];
  slot.GeometryOnly = 0;
  if (NewName) slot.FileName = Undo_NewFileName();
  BackgroundSave_WaitUndo(Slot);
  Undo_StartSaveThread(Undo_RecordFileName(Slot), Slot, Bitmap, G_MainFormRef, Priority);
}

void Undo_StartSaveThread(const QString& FileName, int32_t Slot, const TBitmap& Bitmap, QObject* Owner,
                          TThreadPriority Priority) {
  uint8_t& flag = G_CurrentProject->UndoRecords[Slot].Saving;
  flag = 1;
  try {
    BackgroundSave_StartThread(FileName, Bitmap, SAVEDONE_UNDO + Slot, Owner, Priority);
  } catch (...) {
    // Not reported: restoring this step then finds no picture and gives back the geometry only.
    flag = 0;
  }
}

void Undo_RestoreRecord(int32_t Slot, bool& SizeChanged) {
  SizeChanged = false;
  const TKavro_Undo_Record rec = G_CurrentProject->UndoRecords[Slot];
  if (!rec.InUse) return;
  Layers_MarkChanged(3, rec.LayerIndex, rec.LayerIndex);
  BackgroundSave_WaitUndo(Slot);
  const QString undoFile = Undo_RecordFileName(Slot);
  const bool pictureKept = !rec.GeometryOnly && UsableFile(undoFile);
  if (rec.LayerIndex == 0 && pictureKept) {
    TBitmap& background = *G_Output->Background;
    const int32_t w = background.Width(), h = background.Height();
    background.LoadFromFile(undoFile);
    SizeChanged = background.Width() != w || background.Height() != h;
  } else if (rec.LayerIndex <= G_Output->ImgLayerCount()) {
    const QString working = TempFile_LayerBitmapName(rec.LayerIndex);
    // A new layer's first save may still run: its working file appears when that save ends.
    if (!QFile::exists(working)) BackgroundSave_WaitLayer(rec.LayerIndex, working);
    if (QFile::exists(working)) {
      TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(rec.LayerIndex);
      layer.X = rec.X;
      layer.Y = rec.Y;
      layer.StoredWidth = rec.Width;
      layer.StoredHeight = rec.Height;
      if (pictureKept) {
        // A save of the working file still running would overwrite the restored picture.
        BackgroundSave_WaitLayer(rec.LayerIndex, working);
        CopyFileOver(undoFile, working);
        Layers_SetHeldInMemory(rec.LayerIndex, false, false);
      }
    }
  }
  if (rec.LayerIndex == G_CurrentProject->CurrentImgLayerIndex) Layers_SetCurrentImageLayer(rec.LayerIndex);
}

int32_t SelUndo_NextRingFile(int32_t N) { return N >= 20 ? 1 : N + 1; }

void SelUndo_SaveMask() {
  if (Editor_OnSelectionUndoSaving) Editor_OnSelectionUndoSaving(nullptr);
  if (Mask_TempFileExists() && G_Mask) {
    G_SelUndoPosition = SelUndo_NextRingFile(G_SelUndoPosition);
    G_Mask->MaskBitmap->SaveToFile(TempFile_UndoMaskName(G_SelUndoPosition));
  }
  if (Editor_OnSelectionUndoSaved) Editor_OnSelectionUndoSaved(nullptr);
}

void SelUndo_ResetRing() { G_SelUndoPosition = 0; }

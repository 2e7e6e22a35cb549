#include "document/Kavro_Editor_Undo.h"

#include <unistd.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cmath>
#include <numbers>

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
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/MemoryRoom.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"

int32_t G_SelUndoPosition = 0;

int64_t Undo_MemoryLimit = [] {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && page > 0 ? int64_t(pages) * page / 4 : int64_t(1) << 30;
}();

namespace {

// Counts the pictures kept in memory, so that the oldest can be found.
uint64_t g_KeptCount = 0;

int64_t PictureBytes(const TBitmap* Picture) {
  return Picture ? int64_t(Picture->BytesPerLine()) * Picture->Height() : 0;
}

int64_t StackBytes(const TKavro_Output& Out) {
  int64_t n = PictureBytes(Out.Background.get()) + PictureBytes(Out.Composition.get()) +
              PictureBytes(Out.BelowCache.get()) + PictureBytes(Out.View.get());
  for (int32_t i = 1; i <= Out.ImgLayerCount(); ++i) n += PictureBytes(Out.ImgLayer(i)->Picture.get());
  return n;
}

int64_t ProjectHeldBytes(const TKavro_Project& Project) {
  int64_t n = Project.ParkedOutput ? StackBytes(*Project.ParkedOutput) : 0;
  for (int32_t s = 1; s <= UNDO_MAX_RECORDS; ++s) n += PictureBytes(Project.UndoRecords[s].Picture.get());
  return n;
}

// The slot of the current project, other than Except, whose picture was kept first; 0 for none.
int32_t OldestHeldSlot(int32_t Except) {
  int32_t oldest = 0;
  for (int32_t s = 1; s <= UNDO_MAX_RECORDS; ++s) {
    const TKavro_Undo_Record& r = G_CurrentProject->UndoRecords[s];
    if (s != Except && r.Picture && (oldest == 0 || r.KeptAt < G_CurrentProject->UndoRecords[oldest].KeptAt))
      oldest = s;
  }
  return oldest;
}

// Whether Bytes more fit within the limit, once the oldest pictures of the current project other
// than Slot's have gone to their undo files.
bool MakeRoom(int32_t Slot, int64_t Bytes) {
  int64_t held = Editor_HeldPictureBytes();
  while (held + Bytes > Undo_MemoryLimit) {
    const int32_t oldest = OldestHeldSlot(Slot);
    if (oldest == 0) return false;
    TKavro_Undo_Record& r = G_CurrentProject->UndoRecords[oldest];
    Undo_StartSaveThread(Undo_RecordFileName(oldest), oldest, *r.Picture, G_MainFormRef, tpLower);
    // A save that could not start leaves the picture where it is.
    if (!r.Saving) return false;
    held -= PictureBytes(r.Picture.get());
    r.Picture.reset();
  }
  return true;
}

// The slot's picture: kept in memory when there is room for it, else written to its undo file.
// Spare, when given, holds the same picture and may be taken over instead of copied.
void KeepPicture(int32_t Slot, const TBitmap& Bitmap, TBitmap* Spare, TThreadPriority Priority) {
  TKavro_Undo_Record& slot = G_CurrentProject->UndoRecords[Slot];
  slot.Picture.reset();
  if (!MakeRoom(Slot, PictureBytes(&Bitmap))) {
    Undo_StartSaveThread(Undo_RecordFileName(Slot), Slot, Bitmap, G_MainFormRef, Priority);
    return;
  }
  auto picture = std::make_shared<TBitmap>();
  if (Spare)
    picture->Swap(*Spare);
  else
    picture->Assign(Bitmap);
  slot.Picture = std::move(picture);
  slot.KeptAt = ++g_KeptCount;
}

void StartSave(const TBitmap& Bitmap, TBitmap* Spare, int32_t Slot, bool NewName, TThreadPriority Priority) {
  TKavro_Undo_Record& slot = G_CurrentProject->UndoRecords[Slot];
  slot.GeometryOnly = 0;
  if (NewName) slot.FileName = Undo_NewFileName();
  BackgroundSave_WaitUndo(Slot);
  KeepPicture(Slot, Bitmap, Spare, Priority);
}

// A file that exists and whose last background save did not fail.
bool UsableFile(const QString& name) { return FileRoad_Exists(name) && !BackgroundSave_FileFailed(name); }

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

void Undo_AddLayerRecord(int32_t LayerIndex, const TUndoRecordOptions& Options) {
  Undo_AddRecord(nullptr, LayerIndex, Options);
}

void Undo_AddRecord(const TBitmap* Bitmap, int32_t LayerIndex, const TUndoRecordOptions& Options) {
  TKavro_Undo_Record rec;
  Undo_FillRecord(LayerIndex, Options.GeometryOnly, Options.AllLayers, rec, Options.Group);
  if (Editor_OnUndoRecordSaving) Editor_OnUndoRecordSaving(nullptr);
  Layers_MarkChanged(TLayerChange::ImagePixels, LayerIndex, LayerIndex);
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
  const TThreadPriority priority = Editor_CanvasPressHeld && Editor_CanvasPressHeld() ? tpLower : tpNormal;
  Undo_StoreRecord(Slot, Rec);
  if (Rec.GeometryOnly) return;
  if (Bitmap) {
    Undo_StartSave(*Bitmap, Slot, NewName, priority);
  } else if (Rec.LayerIndex == 0) {
    Undo_StartSave(*G_Output->Background, Slot, NewName, priority);
  } else {
    TBitmap copy;
    Layers_LoadBitmap(false, Rec.LayerIndex, copy);
    StartSave(copy, &copy, Slot, NewName, priority);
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
  StartSave(Bitmap, nullptr, Slot, NewName, Priority);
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
  Layers_MarkChanged(TLayerChange::ImagePixels, rec.LayerIndex, rec.LayerIndex);
  BackgroundSave_WaitUndo(Slot);
  const QString undoFile = Undo_RecordFileName(Slot);
  const TBitmap* held = rec.GeometryOnly ? nullptr : rec.Picture.get();
  const bool pictureKept = !rec.GeometryOnly && (held || UsableFile(undoFile));
  if (rec.LayerIndex == 0 && pictureKept) {
    TBitmap& background = *G_Output->Background;
    const int32_t w = background.Width(), h = background.Height();
    if (held)
      background.Assign(*held);
    else
      background.LoadFromFile(undoFile);
    SizeChanged = background.Width() != w || background.Height() != h;
  } else if (rec.LayerIndex <= G_Output->ImgLayerCount()) {
    const QString working = TempFile_LayerBitmapName(rec.LayerIndex);
    // A new layer's first save may still run: its working file appears when that save ends.
    if (!FileRoad_Exists(working)) BackgroundSave_WaitLayer(rec.LayerIndex, working);
    if (FileRoad_Exists(working)) {
      TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(rec.LayerIndex);
      layer.X = rec.X;
      layer.Y = rec.Y;
      layer.StoredWidth = rec.Width;
      layer.StoredHeight = rec.Height;
      if (pictureKept) {
        // A save of the working file still running would overwrite the restored picture.
        BackgroundSave_WaitLayer(rec.LayerIndex, working);
        if (held) {
          TBitmap copy;
          copy.Assign(*held);
          Layers_StoreBitmap(rec.LayerIndex, copy, true);
        } else {
          CopyFileOver(undoFile, working);
          Layers_SetHeldInMemory(rec.LayerIndex, false, false);
        }
      }
    }
  }
  if (rec.LayerIndex == G_CurrentProject->CurrentImgLayerIndex) Layers_SetCurrentImageLayer(rec.LayerIndex);
}

void Undo_NoteLayerHidden(bool Text, int32_t Index) {
  if (!G_CurrentProject || !G_Output) return;
  const int32_t slot = G_CurrentProject->UndoPosition;
  if (slot < 1 || slot > UNDO_MAX_RECORDS || !G_CurrentProject->UndoRecords[slot].InUse) return;
  const bool visible = Text ? G_Output->TxtLayer(Index)->Visible : G_Output->ImgLayer(Index)->Visible;
  if (visible) G_CurrentProject->UndoRecords[slot].Visibility.push_back({Text, Index, true});
}

void Undo_ExchangeVisibility(const TKavro_Undo_Record& Stored, TKavro_Undo_Record& Present) {
  Present.Visibility.clear();
  if (!G_Output) return;
  for (const TUndo_LayerVisibility& v : Stored.Visibility) {
    // A layer deleted since (text layers keep no undo records to renumber) is passed over.
    if (v.Index < 1 || v.Index > (v.Text ? G_Output->TxtLayerCount() : G_Output->ImgLayerCount())) continue;
    bool& visible = v.Text ? G_Output->TxtLayer(v.Index)->Visible : G_Output->ImgLayer(v.Index)->Visible;
    Present.Visibility.push_back({v.Text, v.Index, visible});
    visible = v.Visible;
    Layers_MarkChanged(v.Text ? TLayerChange::TextArrangement : TLayerChange::ImageArrangement, v.Text ? -1 : v.Index,
                       v.Text ? -1 : v.Index);
  }
}

bool Undo_HoldsPicture(int32_t Slot) {
  if (!G_CurrentProject || Slot < 1 || Slot > UNDO_MAX_RECORDS) return false;
  const TKavro_Undo_Record& r = G_CurrentProject->UndoRecords[Slot];
  return r.InUse && !r.GeometryOnly && r.Picture;
}

bool Undo_ExchangeRecord(int32_t Slot, const TKavro_Undo_Record& Present, bool& SizeChanged) {
  SizeChanged = false;
  if (!Undo_HoldsPicture(Slot) || Present.GeometryOnly || !G_Output) return false;
  TKavro_Undo_Record& slot = G_CurrentProject->UndoRecords[Slot];
  const int32_t index = slot.LayerIndex;
  if (index < 0 || index > G_Output->ImgLayerCount()) return false;
  QString working;
  if (index > 0) {
    // As in restoring: a layer without its working file takes nothing back.
    working = TempFile_LayerBitmapName(index);
    if (!FileRoad_Exists(working)) BackgroundSave_WaitLayer(index, working);
    if (!FileRoad_Exists(working)) return false;
  }
  Layers_MarkChanged(TLayerChange::ImagePixels, index, index);
  BackgroundSave_WaitUndo(Slot);
  const TKavro_Undo_Record rec = slot;
  std::shared_ptr<TBitmap> picture = std::move(slot.Picture);
  if (picture.use_count() > 1) {
    // Another holder may still read it: changed only as a copy.
    auto own = std::make_shared<TBitmap>();
    own->Assign(*picture);
    picture = std::move(own);
  }
  if (index == 0) {
    TBitmap& background = *G_Output->Background;
    const int32_t w = background.Width(), h = background.Height();
    background.Swap(*picture);
    SizeChanged = background.Width() != w || background.Height() != h;
  } else {
    TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(index);
    layer.X = rec.X;
    layer.Y = rec.Y;
    BackgroundSave_WaitLayer(index, working);
    Layers_ExchangePicture(index, *picture);
  }
  Undo_StoreRecord(Slot, Present);
  slot.GeometryOnly = 0;
  slot.FileName = Undo_NewFileName();
  slot.Picture = std::move(picture);
  slot.KeptAt = ++g_KeptCount;
  if (index == G_CurrentProject->CurrentImgLayerIndex) Layers_SetCurrentImageLayer(index);
  return true;
}

int64_t Editor_HeldPictureBytes() {
  int64_t n = 0;
  bool currentCounted = false;
  if (G_ProjectsShell)
    for (const auto& p : G_ProjectsShell->Projects) {
      n += ProjectHeldBytes(*p);
      currentCounted = currentCounted || p.get() == G_CurrentProject;
    }
  if (G_CurrentProject && !currentCounted) n += ProjectHeldBytes(*G_CurrentProject);
  return n;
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

bool Editor_OutputFitsInMemory() {
  return G_Output && StackBytes(*G_Output) + Editor_HeldPictureBytes() <= Undo_MemoryLimit;
}

int64_t Editor_PictureBytes(int64_t Width, int64_t Height, int32_t Bits) {
  return ((std::max<int64_t>(0, Width) * Bits + 31) / 32 * 4) * std::max<int64_t>(0, Height);
}

void Editor_RequireRoom(int64_t Bytes) {
  const int64_t held = Editor_HeldPictureBytes();
  try {
    Memory_Require(Bytes, held);
  } catch (const EPictureTooLarge&) {
    // Freed blocks kept for reuse go back to the system first, and the room is weighed again.
    if (KG_ReleaseKeptPixels() == 0) throw;
    Memory_Require(Bytes, held);
  }
  if (held == 0) return;
  try {
    Memory_Require(Bytes);
  } catch (const EPictureTooLarge&) {
    Editor_ReleaseHeldPictures();
  }
}

void Editor_RequireRoomForBackground(int64_t Width, int64_t Height, int64_t Also) {
  const int64_t made = Editor_PictureBytes(Width, Height, 24);
  const bool layers = G_Output && G_Output->ImgLayerCount() > 0;
  Editor_RequireRoom((layers ? 3 : 2) * made + PictureBytes(G_Output ? G_Output->Background.get() : nullptr) + Also);
}

void Editor_RequireRoomForProject(int64_t Width, int64_t Height) {
  Editor_RequireRoom(3 * Editor_PictureBytes(Width, Height, 24));
}

void Editor_RotatedSize(int64_t& Width, int64_t& Height, double Degrees) {
  const double a = std::fabs(Degrees) / 180 * std::numbers::pi;
  const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
  const int64_t w = Width, h = Height;
  Width = std::max<int64_t>(1, int64_t(c * double(w) + s * double(h)));
  Height = std::max<int64_t>(1, int64_t(s * double(w) + c * double(h)));
}

void Editor_RequireRoomForLayer(int64_t Width, int64_t Height) {
  Editor_RequireRoom(3 * Editor_PictureBytes(Width, Height, 32));
}

namespace {

// Writes a held picture to its file and lets it go; it stays when the file cannot be written.
void WriteOut(std::shared_ptr<TBitmap>& Picture, const QString& FileName) {
  try {
    TempFile_SaveBitmap(*Picture, FileName);
  } catch (const EKavroError&) {
    return;
  }
  Picture.reset();
}

}  // namespace

void Editor_ReleaseHeldPictures() {
  if (!G_ProjectsShell) return;
  for (int32_t n = 0; n < G_ProjectsShell->Count(); ++n) {
    TKavro_Project& project = *G_ProjectsShell->Projects[size_t(n)];
    const bool current = &project == G_CurrentProject;
    // A parked project's undo files wait in its folder, where it takes them back from.
    const QString folder = TempFile_ProjectFolder(n);
    for (int32_t s = 1; s <= UNDO_MAX_RECORDS; ++s) {
      TKavro_Undo_Record& r = project.UndoRecords[s];
      if (!r.Picture) continue;
      if (current) BackgroundSave_WaitUndo(s);
      const QString file = Undo_FileNameOf(r.FileName);
      WriteOut(r.Picture, current ? file : folder + QFileInfo(file).fileName());
    }
    // A stack parked in memory becomes one parked on disc: its layers' files are in its folder
    // already, the background joins them.
    if (!current && project.ParkedOutput && project.ParkedOutput->Background) {
      try {
        TempFile_SaveBitmap(*project.ParkedOutput->Background, TempFile_ProjectBackgroundName(n));
      } catch (const EKavroError&) {
        continue;
      }
      project.ParkedOutput.reset();
    }
  }
}

#pragma once
// Undo steps: every destructive edit first stores a record of the layer in the current project's
// undo ring and writes the layer's picture to an undo file in the background. Also the ring of 20
// selection-undo masks.
#include <QtCore/QString>
#include <cstdint>

#include "platform/vcl/Thread.h"

class QObject;
class TBitmap;
struct TKavro_Undo_Record;

// What an undo record keeps besides its layer.
struct TUndoRecordOptions {
  // No picture: restoring gives back position and size only.
  bool GeometryOnly = false;
  // Part of a step that shifted or scaled all layers at once.
  bool AllLayers = false;
  // The slot of the all-layers step the record belongs to; -1 none.
  int32_t Group = -1;
};

void Undo_AddLayerRecord(int32_t LayerIndex, const TUndoRecordOptions& Options = {});
// One step for image layer LayerIndex (0 = background); Bitmap, when given, is kept instead of the
// layer's own picture.
void Undo_AddRecord(const TBitmap* Bitmap, int32_t LayerIndex, const TUndoRecordOptions& Options = {});
void Undo_SaveRecordBitmap(const TBitmap* Bitmap, int32_t Slot, const TKavro_Undo_Record& Rec, bool NewName);
// Waits for the slot's saves, then copies Rec into the slot.
void Undo_StoreRecord(int32_t Slot, const TKavro_Undo_Record& Rec);
void Undo_StartSave(const TBitmap& Bitmap, int32_t Slot, bool NewName, TThreadPriority Priority);
void Undo_StartSaveThread(const QString& FileName, int32_t Slot, const TBitmap& Bitmap, QObject* Owner,
                          TThreadPriority Priority);
// The layer is about to be hidden by the step just recorded (a merge): the step remembers it
// as visible, so that undoing the step shows it again.
void Undo_NoteLayerHidden(bool Text, int32_t Index);
// Before Stored (a slot about to be restored) is applied: Present takes the visibility the
// layers of Stored's list have now, and those layers take Stored's.
void Undo_ExchangeVisibility(const TKavro_Undo_Record& Stored, TKavro_Undo_Record& Present);
// Puts back the picture and geometry the slot holds; SizeChanged when a background of another size
// came back.
void Undo_RestoreRecord(int32_t Slot, bool& SizeChanged);

// Undo pictures stay in memory, in place of their undo files, while the pictures that all open
// projects hold there (undo pictures and parked layer stacks) stay within this many bytes; beyond
// it the oldest go to their files. A quarter of the machine's memory; tests set it.
extern int64_t Undo_MemoryLimit;
// Bytes of the pictures held in memory by all open projects: undo pictures and parked stacks.
int64_t Editor_HeldPictureBytes();
// The current layer stack fits in memory, within the limit, beside what is held there already.
bool Editor_OutputFitsInMemory();

// The bytes of a Width x Height picture of Bits a pixel, rows padded to four bytes as the bitmap
// keeps them.
int64_t Editor_PictureBytes(int64_t Width, int64_t Height, int32_t Bits);
// Asked by a command before it changes anything, with the bytes of the pictures it will make:
// raises EPictureTooLarge ("The picture is too large for this computer's memory ...") when they
// cannot fit in the free memory, the pictures held for undo and by parked projects counted as
// free, since they can go to their files. When the room needs them, they go there first.
void Editor_RequireRoom(int64_t Bytes);
// The same for a background that becomes Width x Height (rescale, canvas size, rotation): the new
// background and the composition drawn from it, the cache below the current layer when there are
// layers, beside the old background that the undo step keeps; Also the bytes the command makes
// beyond them (its layers resized along).
void Editor_RequireRoomForBackground(int64_t Width, int64_t Height, int64_t Also = 0);
// The same for a new project whose background is a Width x Height picture already made: what the
// project makes beside it (the composition, the view, the copy its working file is written from).
void Editor_RequireRoomForProject(int64_t Width, int64_t Height);
// The size of a Width x Height picture turned by Degrees, grown to hold all of it.
void Editor_RotatedSize(int64_t& Width, int64_t& Height, double Degrees);
// The same for a new image layer of Width x Height: the picture the command makes, the layer's
// own copy and the copy its working file is written from.
void Editor_RequireRoomForLayer(int64_t Width, int64_t Height);
// Writes the undo pictures of every project and the layer stacks of the projects parked in memory
// to their files and lets them go; a picture whose file cannot be written stays.
void Editor_ReleaseHeldPictures();
// The slot of the current project holds its picture in memory.
bool Undo_HoldsPicture(int32_t Slot);
// Undo_RestoreRecord of a slot that holds its picture in memory, with Present (the layer's state
// now, as Undo_FillRecord gives it) stored in its place: the two pictures change places, nothing
// is copied. False, with nothing done, for a slot without its picture in memory or whose layer
// cannot take it back.
bool Undo_ExchangeRecord(int32_t Slot, const TKavro_Undo_Record& Present, bool& SizeChanged);

// Last written selection-undo ring file 1..20; 0 = none since the project became current.
extern int32_t G_SelUndoPosition;
void SelUndo_SaveMask();
// The ring file after N: N + 1, and 1 after the last (20), as the saves wrap.
int32_t SelUndo_NextRingFile(int32_t N);
void SelUndo_ResetRing();

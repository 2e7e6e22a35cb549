#pragma once
// The undo record of a project's undo table and the small routines over the table. A record
// describes one image layer (0 = the background) before a change; its picture lies in a ".undo"
// file of the instance's temporary folder.
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TBitmap;

constexpr int32_t UNDO_MAX_RECORDS = 1000;

// A layer's visibility as an undo step saw it: a merge hides the layers it draws into the
// background, and undoing the merge must show them again.
struct TUndo_LayerVisibility {
  bool Text = false;  // a text layer, else an image layer
  int32_t Index = 0;
  bool Visible = true;
};
constexpr int32_t UNDO_DEFAULT_DEPTH = 200;

struct TKavro_Undo_Record {
  bool InUse = false;
  // Image layer; 0 = the background.
  int32_t LayerIndex = 0;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  // The picture is being written by a background save (cleared by its completion message).
  uint8_t Saving = 0;
  // A second saving flag; no save sets it, but waits test it.
  uint8_t SavingAux = 0;
  // No picture: restoring gives back position and size only.
  uint8_t GeometryOnly = 0;
  // Part of a step that shifted or scaled all layers at once.
  uint8_t AllLayers = 0;
  // The undo step; -1 once an all-layers record lost its link.
  int32_t Group = 0;
  // "$undo_" + date-time (+ counter) + ".undo", without folder.
  QString FileName;
  // Set when the undo walk swapped the slot: it then holds what a redo brings back. Tells the two
  // ends of a full ring apart, where the position alone cannot.
  uint8_t ServesRedo = 0;
  // The picture held in memory in place of the undo file; none while the file holds it (or for
  // geometry only). Shared by copies of the record, never changed while shared.
  std::shared_ptr<TBitmap> Picture;
  // When the picture was kept: the lowest goes to its undo file first when memory runs short.
  uint64_t KeptAt = 0;
  // Layers whose visibility the step changed, as they were before it (after it, once the slot
  // serves redo); restoring the slot puts them back.
  std::vector<TUndo_LayerVisibility> Visibility;
};

// Slots 1..1000; another slot number raises "Assertion failure".
class TKavro_Undo_Records {
 public:
  TKavro_Undo_Record& operator[](int32_t Slot);
  const TKavro_Undo_Record& operator[](int32_t Slot) const;

 private:
  std::array<TKavro_Undo_Record, UNDO_MAX_RECORDS> Items;
};

void Undo_CopyRecord(TKavro_Undo_Record& Dest, const TKavro_Undo_Record& Source);
// An in-use record of image layer LayerIndex of G_Output with its present position and size
// (0 with no error when the layer does not exist).
void Undo_FillRecord(int32_t LayerIndex, bool GeometryOnly, bool AllLayers, TKavro_Undo_Record& Rec,
                     int32_t Group);
// Drops the records of a deleted image layer from the current project's table: their slots are
// cleared where they stand, so the undo position and the group numbers keep naming the same
// records; records of higher layers are renumbered.
void Undo_DropLayerRecords(int32_t LayerIndex);
// The temporary folder + Name without its extension + ".undo".
QString Undo_FileNameOf(const QString& Name);
// A name no record or file of this instance has used.
QString Undo_NewFileName();
QString Undo_RecordFileName(int32_t Slot);

// The clock of the undo file names (tests set it).
extern std::function<QDateTime()> Undo_Clock;

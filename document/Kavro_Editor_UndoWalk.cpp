#include "document/Kavro_Editor_UndoWalk.h"

#include <algorithm>
#include <vector>

#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_Undo_Defs.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"

namespace {

// Slot numbers outside the table (0 after a walk ran off the ring's end) hold nothing.
bool SlotInUse(const TKavro_Project& Project, int32_t Slot) {
  return Slot >= 1 && Slot <= UNDO_MAX_RECORDS && Project.UndoRecords[Slot].InUse;
}

// A slot in use that the command of this direction may apply. Once the ring has gone round, the
// oldest undo step lies next to the newest redo step: only the slot's direction tells them apart.
bool SlotServes(const TKavro_Project& Project, int32_t Slot, bool Redo) {
  return SlotInUse(Project, Slot) && bool(Project.UndoRecords[Slot].ServesRedo) == Redo;
}

// Whether the walk may go on from record R to the slot Next: only within a run of all-layers
// records sharing the group G.
bool GroupGoesOn(const TKavro_Project& Project, const TKavro_Undo_Record& R, int32_t Next, int32_t G, bool Redo) {
  return R.AllLayers && SlotServes(Project, Next, Redo) && Project.UndoRecords[Next].Group == G;
}

// Applies slot Slot and stores the layer's state from before in its place; returns that state.
TKavro_Undo_Record SwapSlot(int32_t Slot, TBitmap& Work) {
  const TKavro_Undo_Record s = G_CurrentProject->UndoRecords[Slot];
  TKavro_Undo_Record R;
  Undo_FillRecord(s.LayerIndex, s.GeometryOnly, s.AllLayers, R, s.Group);
  // A record of a layer that no longer exists restores nothing; it keeps its slot rather than
  // taking an empty picture in exchange.
  if (s.LayerIndex < 0 || s.LayerIndex > G_Output->ImgLayerCount()) return R;
  if (R.AllLayers && R.Group == -1) return R;
  Undo_ExchangeVisibility(s, R);
  bool sizeChanged = false;
  // A picture held in memory changes places with the layer's: nothing is copied or read back.
  if (!Undo_ExchangeRecord(Slot, R, sizeChanged)) {
    if (!R.GeometryOnly) {
      if (s.LayerIndex == 0)
        Work.Assign(*G_Output->Background);
      else
        Layers_LoadBitmap(false, s.LayerIndex, Work);
    }
    Undo_RestoreRecord(Slot, sizeChanged);
    Undo_SaveRecordBitmap(R.GeometryOnly ? nullptr : &Work, Slot, R, true);
  }
  // Canvas size, work area and selection follow a background of another size.
  if (sizeChanged) Layers_OffsetAndScaleAll(TLayersOffsetScale(), true, true, -1);
  return R;
}

void PrevSlot(const TKavro_Project& Project, int32_t& Position) {
  Position = std::max(0, Position - 1);
  if (Position == 0 && SlotInUse(Project, Project.UndoDepth)) Position = Project.UndoDepth;
}

void NextSlot(const TKavro_Project& Project, int32_t& Position) {
  if (Position < Project.UndoDepth)
    ++Position;
  else
    Position = SlotInUse(Project, 1) ? 1 : 0;
}

}  // namespace

bool Undo_CanStepBack(const TKavro_Project& Project) {
  const int32_t pos = Project.UndoPosition;
  return (pos == 0 && SlotServes(Project, Project.UndoDepth, false)) || (pos > 0 && SlotServes(Project, pos, false));
}

bool Undo_CanStepForward(const TKavro_Project& Project) {
  const int32_t pos = Project.UndoPosition;
  return (pos == Project.UndoDepth && SlotServes(Project, 1, true)) || SlotServes(Project, pos + 1, true);
}

void Undo_StepBack() {
  if (!Project_IsOpen() || !G_Output) return;
  TKavro_Project& p = *G_CurrentProject;
  while (p.UndoPosition > 0 && !SlotInUse(p, p.UndoPosition)) --p.UndoPosition;
  if (p.UndoPosition <= 0 || !SlotServes(p, p.UndoPosition, false)) return;
  const int32_t start = p.UndoPosition;
  int32_t seenStart = 0, G = -1;
  TBitmap work;
  // Bounded by the ring as well: a ring that is one single group must not walk forever.
  for (int32_t step = 0; step <= p.UndoDepth; ++step) {
    if (p.UndoPosition == start && ++seenStart == 2) break;
    const TKavro_Undo_Record R = SwapSlot(p.UndoPosition, work);
    // Also a slot that restored nothing has been passed: the opposite command takes it next.
    p.UndoRecords[p.UndoPosition].ServesRedo = 1;
    if (R.AllLayers && R.Group != -1 && G == -1) G = R.Group;
    PrevSlot(p, p.UndoPosition);
    if (!GroupGoesOn(p, R, p.UndoPosition, G, false)) break;
  }
}

void Undo_StepForward() {
  // Only while a slot after the position holds a step to redo: from the newest step the walk
  // would run on into the oldest one.
  if (!Project_IsOpen() || !G_Output || !Undo_CanStepForward(*G_CurrentProject)) return;
  TKavro_Project& p = *G_CurrentProject;
  while (p.UndoPosition + 1 <= p.UndoDepth && !SlotInUse(p, p.UndoPosition + 1)) ++p.UndoPosition;
  const int32_t start = p.UndoPosition + 1;
  int32_t seenStart = 0, G = -1;
  TBitmap work;
  for (int32_t step = 0; step <= p.UndoDepth; ++step) {
    int32_t next = p.UndoPosition;
    NextSlot(p, next);
    if (!SlotServes(p, next, true)) break;
    p.UndoPosition = next;
    if (p.UndoPosition == start && ++seenStart == 2) break;
    const TKavro_Undo_Record R = SwapSlot(p.UndoPosition, work);
    p.UndoRecords[p.UndoPosition].ServesRedo = 0;
    if (R.AllLayers && R.Group != -1 && G == -1) G = R.Group;
    next = p.UndoPosition;
    NextSlot(p, next);
    if (!GroupGoesOn(p, R, next, G, true)) break;
  }
}

void Undo_SetDepth(TKavro_Project& Project, int32_t Depth) {
  Depth = std::clamp(Depth, 1, UNDO_MAX_RECORDS);
  const int32_t old = std::clamp(Project.UndoDepth, 1, UNDO_MAX_RECORDS);
  if (Depth == Project.UndoDepth) return;
  // Records change slots: no save may still report to the slot it started for.
  if (&Project == G_CurrentProject) BackgroundSave_WaitAllUndo();
  const int32_t pos = std::clamp(Project.UndoPosition, 0, old);
  // Slots left unused (never reached, or a deleted layer's) are passed over.
  std::vector<int32_t> undo, redo;
  for (int32_t s = pos == 0 ? old : pos, n = 0; n<old; ++n, s = s> 1 ? s - 1 : old) {
    if (SlotServes(Project, s, true)) break;
    if (SlotInUse(Project, s)) undo.push_back(s);
  }
  for (int32_t s = pos < old ? pos + 1 : 1, n = 0; n < old; ++n, s = s < old ? s + 1 : 1) {
    if (SlotServes(Project, s, false)) break;
    if (SlotInUse(Project, s)) redo.push_back(s);
  }
  // The newest steps stay: the oldest steps to undo go first. Steps to redo beyond the depth go
  // from the far end, since none can be redone without those before it.
  redo.resize(std::min(redo.size(), size_t(Depth)));
  undo.resize(std::min(undo.size(), size_t(Depth) - redo.size()));
  std::vector<int32_t> order(undo.rbegin(), undo.rend());
  order.insert(order.end(), redo.begin(), redo.end());
  std::vector<TKavro_Undo_Record> kept;
  for (int32_t s : order) kept.push_back(Project.UndoRecords[s]);
  // A step of several layers names its group by the slot of its first record.
  auto newSlot = [&order](int32_t Old) {
    const auto at = std::find(order.begin(), order.end(), Old);
    return at == order.end() ? 0 : int32_t(at - order.begin()) + 1;
  };
  for (size_t i = 0; i < kept.size(); ++i) {
    TKavro_Undo_Record& r = kept[i];
    if (!r.AllLayers || r.Group < 1) continue;
    int32_t group = newSlot(r.Group);
    // The group's first record went: its first kept one names it.
    for (size_t j = 0; group == 0 && j <= i; ++j)
      if (kept[j].AllLayers && Project.UndoRecords[order[j]].Group == r.Group) group = int32_t(j) + 1;
    r.Group = group;
  }
  for (int32_t s = 1; s <= std::max(old, Depth); ++s) Project.UndoRecords[s] = TKavro_Undo_Record();
  for (size_t i = 0; i < kept.size(); ++i) Project.UndoRecords[int32_t(i) + 1] = std::move(kept[i]);
  Project.UndoDepth = Depth;
  Project.UndoPosition = int32_t(undo.size());
}

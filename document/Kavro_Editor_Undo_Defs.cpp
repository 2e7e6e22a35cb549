/*
 * Keeps the undo table in step with the picture's layers and names the files of its records. A new
 * record is filled from the present state of G_Output; when a layer is deleted, one pass over the
 * current project's table clears, renumbers or unlinks the records concerned. Slots count from 1
 * and the array behind them from 0, so access goes through the asserting operators.
 */
#include "document/Kavro_Editor_Undo_Defs.h"

#include <QtCore/QFile>
#include <QtCore/QSet>

#include "base/Globals.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/SysUtils.h"

std::function<QDateTime()> Undo_Clock = [] { return QDateTime::currentDateTime(); };

TKavro_Undo_Record& TKavro_Undo_Records::operator[](int32_t Slot) {
  KG_ASSERT(Slot >= 1 && Slot <= UNDO_MAX_RECORDS, "Assertion failure");
  return Items[size_t(Slot - 1)];
}

const TKavro_Undo_Record& TKavro_Undo_Records::operator[](int32_t Slot) const {
  KG_ASSERT(Slot >= 1 && Slot <= UNDO_MAX_RECORDS, "Assertion failure");
  return Items[size_t(Slot - 1)];
}

void Undo_CopyRecord(TKavro_Undo_Record& Dest, const TKavro_Undo_Record& Source) { Dest = Source; }

void Undo_FillRecord(int32_t LayerIndex, bool GeometryOnly, bool AllLayers, TKavro_Undo_Record& Rec,
                     int32_t Group) {
  // A fresh record also drops the earlier picture, file name and visibility list, so these have to
  // be set after this call, not before.
  Rec = TKavro_Undo_Record();
  Rec.InUse = true;
  Rec.LayerIndex = LayerIndex;
  Rec.GeometryOnly = GeometryOnly;
  Rec.AllLayers = AllLayers;
  Rec.Group = Group;
  if (!G_Output) return;
  if (LayerIndex > 0) {
    if (LayerIndex > G_Output->ImgLayerCount()) return;
    const TKavro_Output_Img_Layer* layer = G_Output->ImgLayer(LayerIndex);
    Rec.X = layer->X;
    Rec.Y = layer->Y;
    Rec.Width = layer->GetWidth();
    Rec.Height = layer->GetHeight();
  } else if (LayerIndex == 0) {
    Rec.Width = G_Output->Background->Width();
    Rec.Height = G_Output->Background->Height();
  }
}

void Undo_DropLayerRecords(int32_t LayerIndex) {
  if (!G_CurrentProject) return;
  TKavro_Undo_Records& table = G_CurrentProject->UndoRecords;
  // Group is used as a slot number, and the test below needs the layer numbers from before this
  // pass. If slot 5 held deleted layer 2, it is already cleared to layer 0 when slot 6 with Group
  // 5 is reached.
  const TKavro_Undo_Records before = table;
  for (int32_t j = 1; j <= UNDO_MAX_RECORDS; ++j) {
    TKavro_Undo_Record& r = table[j];
    if (!r.InUse) continue;
    if (r.AllLayers && r.Group >= 1 && r.Group <= UNDO_MAX_RECORDS && before[r.Group].LayerIndex == LayerIndex) {
      r.AllLayers = 0;
      r.Group = -1;
    }
    // Visibility of the deleted layer has nothing left to restore; higher layers move down.
    std::erase_if(r.Visibility,
                  [LayerIndex](const TUndo_LayerVisibility& v) { return !v.Text && v.Index == LayerIndex; });
    // Must follow the erase: lowering 3 to 2 first would make layer 3's entry look like one of
    // deleted layer 2.
    for (TUndo_LayerVisibility& v : r.Visibility)
      if (!v.Text && v.Index > LayerIndex) --v.Index;
    if (r.LayerIndex == LayerIndex) {
      // The saving flags stay: a save still running for this slot clears them when it reports,
      // and a new record must not be stored here before that.
      const uint8_t saving = r.Saving, savingAux = r.SavingAux;
      r = TKavro_Undo_Record();
      r.Saving = saving;
      r.SavingAux = savingAux;
    } else if (r.LayerIndex > LayerIndex) {
      --r.LayerIndex;
    }
  }
}

QString Undo_FileNameOf(const QString& Name) {
  QString base = Name;
  const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
  // A dot with a slash after it belongs to a folder name, so a.b/c keeps its whole length.
  if (dot >= 0 && base.indexOf(QLatin1Char('/'), dot) < 0) base.truncate(dot);
  return G_InstanceTempFolder + base + QStringLiteral(".undo");
}

QString Undo_NewFileName() {
  // Names handed out earlier count as taken even before their file exists: two steps within one
  // second must not share a file.
  static QSet<QString> issued;
  const QString base = QStringLiteral("$undo_") + Undo_Clock().toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
  QString candidate = base;
  for (int64_t n = 1;; ++n) {
    if (!issued.contains(candidate) && !FileRoad_Exists(Undo_FileNameOf(candidate))) break;
    candidate = base + QString::number(n);
  }
  issued.insert(candidate);
  return candidate + QStringLiteral(".undo");
}

// Needs a current project; the table's operator checks the slot.
QString Undo_RecordFileName(int32_t Slot) { return Undo_FileNameOf(G_CurrentProject->UndoRecords[Slot].FileName); }

/*
 * Owns a list of gradients and moves it to and from chunked streams. Add, Delete and Clear report
 * through Changed, which stays quiet while an update bracket is open; loading uses such a bracket
 * so that its many steps report once. The file methods wrap the stream methods and take a name
 * from the file name. Edits made to an item itself are not reported by the list's OnChange.
 */
#include "KG_Lib/PegtopColorGradientList.h"

#include <QtCore/QFileInfo>
#include <cstring>

#include "platform/vcl/ChunkFiles.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"


TPegtopColorGradient* TPegtopColorGradientList::Items(int32_t index) const {
  return index >= 0 && index < Count() ? FItems[size_t(index)].get() : nullptr;
}

TPegtopColorGradient* TPegtopColorGradientList::Add() {
  const TColor colors[2] = {clBlack, clWhite};
  auto item = std::make_unique<TPegtopColorGradient>(colors, 1);
  item->SetName(QStringLiteral("Untitled"));
  FItems.push_back(std::move(item));
  Changed();
  return FItems.back().get();
}

void TPegtopColorGradientList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) return;
  // Erasing destroys the gradient, so pointers obtained from Items or Add for it end here.
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TPegtopColorGradientList::Clear() {
  FItems.clear();
  Changed();
}

void TPegtopColorGradientList::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  // Reports when the outermost bracket closes, even if nothing changed inside it.
  Changed();
}

void TPegtopColorGradientList::Changed() {
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

void TPegtopColorGradientList::SaveToStream(TStream& stream) const {
  TChunkWriter writer(stream);
  writer.BeginContainer(ChunkId("XGRC"));
  uint8_t record[32] = {};
  PegtopWriteShortName(record, Name);
  writer.WriteData(ChunkId("COLD"), record, sizeof record);
  writer.BeginContainer(ChunkId("GRDS"));
  // Items write to the same stream while GRDS is open, which places their chunks inside that
  // container.
  for (const auto& item : FItems) item->SaveToStream(stream);
  writer.EndContainer();
  writer.EndContainer();
}

void TPegtopColorGradientList::SaveToFile(const QString& fileName) {
  if (Name.isEmpty()) Name = QFileInfo(fileName).completeBaseName();
  // The whole list is built in memory first, so an exception while writing it comes before the
  // file is touched.
  TMemoryStream stream;
  SaveToStream(stream);
  stream.SaveToFile(fileName);
}

void TPegtopColorGradientList::LoadFromStream(TStream& stream, bool append, const QString& defaultName) {
  const QString invalid = QString::fromLatin1(PegtopGradientInvalidText);
  char id[4];
  if (stream.Read(id, 4) != 4) throw EStreamError(invalid);
  // The four bytes only choose the branch; the header is read again as part of the load.
  stream.Seek(-4, soCurrent);

  // Everything is read aside first, so a damaged stream changes nothing.
  std::vector<std::unique_ptr<TPegtopColorGradient>> items;
  // Starts as the present name, which a single gradient therefore leaves alone; a COLD chunk
  // overwrites it, and the list takes that name even when appending.
  QString name = Name;
  if (std::memcmp(id, "XGRD", 4) == 0 || std::memcmp(id, "XGR1", 4) == 0) {
    TPegtopColorGradientList scratch;
    TPegtopColorGradient* item = scratch.Add();
    item->LoadFromStream(stream, 0);
    if (item->Name().isEmpty()) item->SetName(defaultName);
    items = std::move(scratch.FItems);
  } else if (std::memcmp(id, "XGRC", 4) == 0) {
    TPegtopColorGradientList scratch;
    TChunkReader reader(stream);
    TChunkId header;
    int32_t size;
    TChunkRule cold{ChunkId("COLD"), true, 32, {}, {}};
    cold.OnData = [&name](const uint8_t* r) { name = PegtopReadShortName(r); };
    TChunkRule gradient{ChunkId("XGRD"), false, -1, {}, {}};
    gradient.OnContainer = [&scratch](TChunkReader& r, int64_t s) { return scratch.Add()->ReadChunkBody(r, s); };
    TChunkRule grds{ChunkId("GRDS"), true, -1, {}, {}};
    grds.OnContainer = [gradient](TChunkReader& r, int64_t s) { return r.ReadContainer(s, {gradient}); };
    if (!reader.ReadHeader(header, size) || header != ChunkId("XGRC") || !reader.ReadContainer(size, {cold, grds}))
      throw EStreamError(invalid);
    items = std::move(scratch.FItems);
  } else {
    throw EStreamError(invalid);
  }

  BeginUpdate();
  if (!append) FItems.clear();
  Name = name;
  for (auto& item : items) FItems.push_back(std::move(item));
  EndUpdate();
}

void TPegtopColorGradientList::LoadFromFile(const QString& fileName, bool append) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream, append, QFileInfo(fileName).completeBaseName());
}

// Gradient streams and files: the "XGRD" chunk stream (also the ".gdt" file and the clipboard
// format), gradient lists "XGRC" (".gdl"), and the older flat "XGR1" stream, read only.
#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>
#include <algorithm>
#include <cstring>

#include "KG_Lib/PegtopColorGradientList.h"
#include "KG_Lib/PegtopColorGradients.h"
#include "platform/vcl/ChunkFiles.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"

const char* const PegtopGradientInvalidText = "The color gradient file is not valid.";

namespace {

// With the length byte in front, a name fills a 32-byte field; GDAT places its flag directly after
// it, at offset 32.
constexpr int32_t NameBytes = 31;

// Written byte by byte so that the file layout does not depend on the host's byte order or
// alignment: 1000 is stored as E8 03 00 00. GetLE32 is its exact inverse, negative values
// included.
void PutLE32(uint8_t* p, int32_t v) {
  const uint32_t u = uint32_t(v);
  p[0] = uint8_t(u); p[1] = uint8_t(u >> 8); p[2] = uint8_t(u >> 16); p[3] = uint8_t(u >> 24);
}
int32_t GetLE32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

[[noreturn]] void RaiseInvalid() { throw EStreamError(QString::fromLatin1(PegtopGradientInvalidText)); }

}  // namespace

// Names are stored as a length byte and at most 31 bytes of UTF-8, cut on a character boundary.
void PegtopWriteShortName(uint8_t* record, const QString& name) {
  QByteArray bytes = name.toUtf8();
  if (bytes.size() > NameBytes) {
    // The byte at cut is the first one dropped. If it is a continuation byte the cut falls inside
    // a character, so it moves back to that character's lead byte. Thirty ASCII letters followed
    // by a two-byte letter make 32 bytes, and cut goes from 31 to 30.
    qsizetype cut = NameBytes;
    while (cut > 0 && (uint8_t(bytes[cut]) & 0xC0) == 0x80) --cut;  // never split a character
    bytes.truncate(cut);
  }
  // Bytes after the name are left as they were, so the caller should pass a zeroed record with
  // room for 32 bytes.
  record[0] = uint8_t(bytes.size());
  std::memcpy(record + 1, bytes.constData(), size_t(bytes.size()));
}

// Names written by older programs are in the Windows code page; ours are UTF-8.
QString PegtopReadShortName(const uint8_t* record) {
  // A damaged length byte, say 200, cannot make the read run past the 31-byte field.
  const int32_t length = std::min<int32_t>(record[0], NameBytes);
  const QByteArray bytes(reinterpret_cast<const char*>(record + 1), length);
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString name = utf8(bytes);
  // Plain ASCII decodes identically either way. A lone E9, an accented letter in Windows-1252, is
  // invalid UTF-8 and so reaches the fallback.
  if (!utf8.hasError()) return name;
  QStringDecoder ansi("Windows-1252");
  // Latin-1 steps in when Qt offers no decoder of that name; it maps every byte, so some name
  // always results.
  return ansi.isValid() ? QString(ansi(bytes)) : QString::fromLatin1(bytes);
}

// ---- writing ----

void TPegtopColorKey::WriteChunk(TChunkWriter& writer) const {
  // Position sits at offset 0 and the colour at 12; the bytes between stay zero. ReadKeyChunk uses
  // the same offsets, and OKEY records share this layout.
  uint8_t record[16] = {};
  PutLE32(record, Position());
  PutLE32(record + 12, FColor);
  writer.WriteData(ChunkId("CKEY"), record, sizeof record);
}

void TPegtopOpacityKey::WriteChunk(TChunkWriter& writer) const {
  uint8_t record[16] = {};
  PutLE32(record, Position());
  PutLE32(record + 12, FOpacity);
  writer.WriteData(ChunkId("OKEY"), record, sizeof record);
}

void TPegtopColorGradientColorNoise::WriteChunks(TChunkWriter& writer) const {
  // The order here is the file format: ChunkRule assigns fields by index, so a reordering must be
  // made in both places. The four common values lead because ReadCommonFields takes them from
  // indexes 0 to 3 for both kinds of noise.
  const int32_t fields[16] = {Strength(), Frequency(), Roughness(), RandomKey(), FRedMin, FRedMax,
                              FGreenMin, FGreenMax, FBlueMin, FBlueMax, FHueAvg, FHueRange,
                              FSaturationMin, FSaturationMax, FBrightnessMin, FBrightnessMax};
  uint8_t record[64];
  for (int i = 0; i < 16; ++i) PutLE32(record + 4 * i, fields[i]);
  writer.BeginContainer(ChunkId("CNOI"));
  writer.WriteData(ChunkId("CNDT"), record, sizeof record);
  writer.EndContainer();
}

void TPegtopColorGradientOpacityNoise::WriteChunks(TChunkWriter& writer) const {
  const int32_t fields[6] = {Strength(), Frequency(), Roughness(), RandomKey(), FOpacityMin, FOpacityMax};
  uint8_t record[24];
  for (int i = 0; i < 6; ++i) PutLE32(record + 4 * i, fields[i]);
  writer.BeginContainer(ChunkId("ONOI"));
  writer.WriteData(ChunkId("ONDT"), record, sizeof record);
  writer.EndContainer();
}

void TPegtopColorGradientDefinition::WriteKeys(TChunkWriter& writer) const {
  // Each BeginContainer needs its EndContainer, and the nesting must match what KeysRule and the
  // ChunkRule methods expect when reading.
  writer.BeginContainer(ChunkId("KEYS"));
  for (int32_t i = 0; i < FKeys->Count(); ++i) FKeys->Key(i)->WriteChunk(writer);
  writer.EndContainer();
}

// Produces CDEF holding CDAT, then KEYS, then CNOI. The opacity version writes the same structure
// under its own ids, without a mode field.
void TPegtopColorGradientColor::WriteChunks(TChunkWriter& writer) const {
  uint8_t record[12];
  PutLE32(record, Frequency());
  PutLE32(record + 4, Smoothness());
  PutLE32(record + 8, FMode);
  writer.BeginContainer(ChunkId("CDEF"));
  writer.WriteData(ChunkId("CDAT"), record, sizeof record);
  WriteKeys(writer);
  FNoise.WriteChunks(writer);
  writer.EndContainer();
}

void TPegtopColorGradientOpacity::WriteChunks(TChunkWriter& writer) const {
  uint8_t record[8];
  PutLE32(record, Frequency());
  PutLE32(record + 4, Smoothness());
  writer.BeginContainer(ChunkId("ODEF"));
  writer.WriteData(ChunkId("ODAT"), record, sizeof record);
  WriteKeys(writer);
  FNoise.WriteChunks(writer);
  writer.EndContainer();
}

// The result is one XGRD container with GDAT, CDEF and ODEF inside, which ReadChunkBody takes
// apart with three matching rules.
void TPegtopCustomColorGradient::SaveToStream(TStream& stream) const {
  TChunkWriter writer(stream);
  writer.BeginContainer(ChunkId("XGRD"));
  // Zeroed so that the unused tail of the name field does not carry leftover stack bytes into the
  // file.
  uint8_t record[36] = {};
  PegtopWriteShortName(record, FName);
  // Stored as -1 for true; the reader accepts any nonzero value.
  PutLE32(record + 32, FSeamless ? -1 : 0);
  writer.WriteData(ChunkId("GDAT"), record, sizeof record);
  FColor->WriteChunks(writer);
  FOpacity->WriteChunks(writer);
  writer.EndContainer();
}

void TPegtopCustomColorGradient::SaveToFile(const QString& fileName) {
  // Saving can therefore change the object: an unnamed gradient takes the file's base name, and
  // that name goes into the stream.
  if (FName.isEmpty()) SetName(QFileInfo(fileName).completeBaseName());
  // The whole stream is built in memory first, so an exception while building it leaves an
  // existing file untouched.
  TMemoryStream stream;
  SaveToStream(stream);
  stream.SaveToFile(fileName);
}

// ---- reading ----
// Values from a file pass through the setters' ranges, and keys are sorted when the reading
// bracket closes: a damaged or hostile file cannot give a segment zero or negative width.

TChunkRule TPegtopGradientColorKeyList::DefineKeyChunks() {
  // Runs when the reader enters a KEYS container, because KeysRule calls this from its callback. A
  // stream without KEYS therefore leaves the present keys alone, while an empty KEYS container
  // empties the list.
  Clear();
  // The false lets the chunk repeat, one record per key; the rules marked true are taken only the
  // first time. The 16 is the record size that ReadKeyChunk relies on.
  TChunkRule rule{ChunkId("CKEY"), false, 16, {}, {}};
  rule.OnData = [this](const uint8_t* record) { ReadKeyChunk(record); };
  return rule;
}

void TPegtopGradientColorKeyList::ReadKeyChunk(const uint8_t* record) {
  TPegtopColorKey* key = Add();
  key->SetPosition(GetLE32(record));
  key->SetColor(GetLE32(record + 12));
}

TChunkRule TPegtopGradientOpacityKeyList::DefineKeyChunks() {
  Clear();
  TChunkRule rule{ChunkId("OKEY"), false, 16, {}, {}};
  rule.OnData = [this](const uint8_t* record) { ReadKeyChunk(record); };
  return rule;
}

void TPegtopGradientOpacityKeyList::ReadKeyChunk(const uint8_t* record) {
  TPegtopOpacityKey* key = Add();
  key->SetPosition(GetLE32(record));
  // Limited here because the opacity setter does not check its range.
  key->SetOpacity(std::clamp(GetLE32(record + 12), 0, 255));
}

TChunkRule TPegtopColorGradientDefinition::KeysRule() {
  TChunkRule rule{ChunkId("KEYS"), true, -1, {}, {}};
  // The inner rule is created inside the callback, not when the rule table is assembled, so
  // clearing the list waits until the chunk is really there.
  rule.OnContainer = [this](TChunkReader& reader, int64_t size) {
    return reader.ReadContainer(size, {FKeys->DefineKeyChunks()});
  };
  return rule;
}

namespace {
// A container chunk read with its own rules.
TChunkRule ContainerRule(const char (&id)[5], std::vector<TChunkRule> rules) {
  TChunkRule rule{ChunkId(id), true, -1, {}, {}};
  // The rules move into the closure because they are used later, when the reader meets the
  // container and the arguments of this call are gone.
  rule.OnContainer = [rules = std::move(rules)](TChunkReader& reader, int64_t size) {
    return reader.ReadContainer(size, rules);
  };
  return rule;
}

// A first-only data chunk of int32 fields.
TChunkRule FieldsRule(const char (&id)[5], int32_t count, std::function<void(const int32_t* fields)> take) {
  TChunkRule rule{ChunkId(id), true, 4 * count, {}, {}};
  rule.OnData = [count, take = std::move(take)](const uint8_t* record) {
    // Decoded into a temporary array so that take sees host-order integers. The pointer is valid
    // only during the call, so take must copy what it needs.
    std::vector<int32_t> fields(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) fields[size_t(i)] = GetLE32(record + 4 * i);
    take(fields.data());
  };
  return rule;
}
}  // namespace

void TPegtopColorGradientNoise::ReadCommonFields(const int32_t* f) {
  SetStrength(f[0]);
  SetFrequency(f[1]);
  SetRoughness(f[2]);
  SetRandomKey(f[3]);
}

TChunkRule TPegtopColorGradientColorNoise::ChunkRule() {
  return ContainerRule("CNOI", {FieldsRule("CNDT", 16, [this](const int32_t* f) {
                         ReadCommonFields(f);
                         SetRedMin(f[4]); SetRedMax(f[5]);
                         SetGreenMin(f[6]); SetGreenMax(f[7]);
                         SetBlueMin(f[8]); SetBlueMax(f[9]);
                         SetHueAvg(f[10]); SetHueRange(f[11]);
                         SetSaturationMin(f[12]); SetSaturationMax(f[13]);
                         SetBrightnessMin(f[14]); SetBrightnessMax(f[15]);
                       })});
}

TChunkRule TPegtopColorGradientOpacityNoise::ChunkRule() {
  return ContainerRule("ONOI", {FieldsRule("ONDT", 6, [this](const int32_t* f) {
                         ReadCommonFields(f);
                         SetOpacityMin(f[4]);
                         SetOpacityMax(f[5]);
                       })});
}

TChunkRule TPegtopColorGradientColor::ChunkRule() {
  // Mode is the low byte of the third field; a short record leaves it 0 (pgmRGB).
  return ContainerRule("CDEF", {FieldsRule("CDAT", 3, [this](const int32_t* f) {
                                  SetFrequency(f[0]);
                                  SetSmoothness(f[1]);
                                  SetMode(TPegtopColorGradientMode(uint8_t(f[2])));
                                }),
                                KeysRule(), FNoise.ChunkRule()});
}

TChunkRule TPegtopColorGradientOpacity::ChunkRule() {
  return ContainerRule("ODEF", {FieldsRule("ODAT", 2, [this](const int32_t* f) {
                                  SetFrequency(f[0]);
                                  SetSmoothness(f[1]);
                                }),
                                KeysRule(), FNoise.ChunkRule()});
}

bool TPegtopCustomColorGradient::ReadChunkBody(TChunkReader& reader, int64_t size) {
  TChunkRule gdat{ChunkId("GDAT"), true, 36, {}, {}};
  gdat.OnData = [this](const uint8_t* r) {
    const QString name = PegtopReadShortName(r);
    // The field is assigned directly, so the change has to be reported by hand, and only when the
    // name really differs.
    if (name != FName) { FName = name; Change(pgcName); }
    SetSeamless(GetLE32(r + 32) != 0);
  };
  // The bracket delays key sorting until all chunks are in, so keys may arrive in any order. The
  // result is kept in ok so that the bracket is also closed when reading fails.
  BeginUpdate();
  const bool ok = reader.ReadContainer(size, {gdat, FColor->ChunkRule(), FOpacity->ChunkRule()});
  EndUpdate();
  return ok;
}

// Expects the stream at the container's first byte, since the header is read again here. A failure
// may come after some fields have already been set, which is why LoadFromStream calls this on a
// work copy.
void TPegtopCustomColorGradient::LoadFromXGRD(TStream& stream) {
  TChunkReader reader(stream);
  TChunkId id;
  int32_t size;
  if (!reader.ReadHeader(id, size) || id != ChunkId("XGRD") || !ReadChunkBody(reader, size)) RaiseInvalid();
}

void TPegtopCustomColorGradient::ReadOldStream(TStream& stream) {
  // The old format holds only key positions, colours and opacities. Name, noise, mode, frequency
  // and smoothness are therefore set to defaults, or they would remain from the gradient being
  // replaced.
  BeginUpdate();
  FName.clear();
  FColor->Keys().Clear();
  FColor->Noise().ResetDefaults();
  FColor->SetMode(pgmRGB);
  FColor->SetFrequency(1);
  FColor->SetSmoothness(0);
  FOpacity->Keys().Clear();
  FOpacity->Noise().ResetDefaults();
  FOpacity->SetFrequency(1);
  FOpacity->SetSmoothness(0);
  EndUpdate();

  uint8_t head[8];
  if (stream.Read(head, 8) != 8 || std::memcmp(head, "XGR1", 4) != 0) RaiseInvalid();
  const int32_t count = GetLE32(head + 4);
  // The arrays must be there in full: a short stream is damaged, not a shorter gradient.
  if (count < 0 || count > 10000 || stream.Size() - stream.Position() < int64_t(count) * 8) RaiseInvalid();
  std::vector<uint8_t> data(size_t(count) * 8);
  if (count > 0 && stream.Read(data.data(), int64_t(data.size())) != int64_t(data.size())) RaiseInvalid();

  BeginUpdate();
  for (int32_t i = 0; i < count; ++i) {
    // All positions come first, then all values, hence the index count + i below. Positions run
    // 0..4095: 2048 becomes 500, and 4095 becomes 1000, which the clamp lowers to
    // PegtopMaxPosition.
    const int32_t position = std::clamp(MulDiv(GetLE32(&data[size_t(i) * 4]), 1000, 4095), 0, PegtopMaxPosition);
    const uint32_t value = uint32_t(GetLE32(&data[size_t(count + i) * 4]));
    TPegtopColorKey* c = FColor->Keys().Add();
    c->SetPosition(position);
    c->SetColor(TColor(value & 0xFFFFFF));
    TPegtopOpacityKey* o = FOpacity->Keys().Add();
    o->SetPosition(position);
    // The top byte stores transparency, so it is inverted: a value of 0x40FF8000 gives opacity 255
    // - 64 = 191.
    o->SetOpacity(255 - int32_t(value >> 24));
  }
  auto& opacities = FOpacity->Keys();
  // Opacity keys that are all equal carry no information beyond that one value, so an even pair
  // replaces them. A single key also counts as equal. The value is copied into first before the
  // list is rebuilt.
  if (opacities.Count() > 0) {
    const int32_t first = opacities.Keys(0)->Opacity();
    bool same = true;
    for (int32_t i = 1; i < opacities.Count(); ++i) same = same && opacities.Keys(i)->Opacity() == first;
    if (same) {
      const int32_t pair[2] = {first, first};
      opacities.SetEvenOpacities(pair, 1);
    }
  }
  EndUpdate();
}

void TPegtopCustomColorGradient::LoadFromStream(TStream& stream, int32_t index) {
  char id[4];
  if (stream.Read(id, 4) != 4) RaiseInvalid();
  // The four bytes are handed back because each reader below checks its own signature, so the
  // stream must be able to seek.
  stream.Seek(-4, soCurrent);
  // Read into a copy and take it over only when the whole stream was sound.
  TPegtopColorGradient work(nullptr, -1);
  // Starting from the current state means that chunks absent from an XGRD stream keep their
  // present values.
  work.Assign(*this);
  if (std::memcmp(id, "XGRD", 4) == 0) {
    work.LoadFromXGRD(stream);
  } else if (std::memcmp(id, "XGRC", 4) == 0) {
    TPegtopColorGradientList list;
    list.LoadFromStream(stream, false, QString());
    // The index matters only for lists; the two single-gradient formats ignore it.
    if (index < 0 || index >= list.Count())
      throw EStreamError(QStringLiteral("The gradient list does not contain a gradient with index %1.").arg(index));
    work.Assign(*list.Items(index));
  } else if (std::memcmp(id, "XGR1", 4) == 0) {
    work.ReadOldStream(stream);
  } else {
    RaiseInvalid();
  }
  // Every failure above leaves by exception before this line, so the gradient then keeps its old
  // content.
  Assign(work);
}

void TPegtopCustomColorGradient::LoadFromFile(const QString& fileName, int32_t index) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream, index);
  // Done after loading, because the load replaces the name. A file "sky.v2.gdt" with an empty
  // stored name gives "sky.v2".
  if (FName.isEmpty()) SetName(QFileInfo(fileName).completeBaseName());
}

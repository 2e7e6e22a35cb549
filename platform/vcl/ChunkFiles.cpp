/*
 * Writes and reads nested chunks on a TStream. The writer keeps a stack of open containers, so
 * each BeginContainer needs its EndContainer, innermost first, on a stream that can seek back. The
 * reader walks a body under a list of rules and hands records and nested bodies to callbacks; a
 * container callback can call ReadContainer again for the next level. When a callback returns
 * false, the level above fails too.
 */
#include "platform/vcl/ChunkFiles.h"

#include <algorithm>
#include <cstring>

#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"

namespace {
void PutLE32(uint8_t* p, int32_t v) {
  const uint32_t u = uint32_t(v);
  p[0] = uint8_t(u); p[1] = uint8_t(u >> 8); p[2] = uint8_t(u >> 16); p[3] = uint8_t(u >> 24);
}
int32_t GetLE32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
}  // namespace

void TChunkWriter::BeginContainer(const TChunkId& id) {
  const int64_t pos = Stream.Position();
  const uint8_t zero[8] = {};
  Stream.WriteBuffer(zero, 8);
  Stack.push_back({id, pos});
}

void TChunkWriter::EndContainer() {
  KG_ASSERT(!Stack.empty(), "Chunk container closed twice");
  const Open open = Stack.back();
  Stack.pop_back();
  const int64_t end = Stream.Position();
  // The header's own 8 bytes do not count: a header at 100 and an end at 150 give a size of 42.
  const int64_t size = end - open.HeaderPos - 8;
  if (size > INT32_MAX) throw EWriteError(QStringLiteral("Chunk too large"));
  uint8_t header[8];
  std::memcpy(header, open.Id.data(), 4);
  PutLE32(header + 4, int32_t(size));
  Stream.SetPosition(open.HeaderPos);
  Stream.WriteBuffer(header, 8);
  // Without this return to the end, the next chunk would overwrite the container's body.
  Stream.SetPosition(end);
}

void TChunkWriter::WriteData(const TChunkId& id, const void* data, int32_t size) {
  uint8_t header[8];
  std::memcpy(header, id.data(), 4);
  PutLE32(header + 4, size);
  Stream.WriteBuffer(header, 8);
  Stream.WriteBuffer(data, size);
}

// End is fixed here, so bytes added to the stream later are not seen.
TChunkReader::TChunkReader(TStream& stream) : Stream(stream), End(stream.Size()) {}

int64_t TChunkReader::Remaining() { return std::max<int64_t>(0, End - Stream.Position()); }

bool TChunkReader::Skip(int64_t count) {
  if (count < 0 || count > Remaining()) return false;
  Stream.Seek(count, soCurrent);
  return true;
}

bool TChunkReader::ReadHeader(TChunkId& id, int32_t& size) {
  uint8_t header[8];
  if (Remaining() < 8 || Stream.Read(header, 8) != 8) return false;
  std::memcpy(id.data(), header, 4);
  size = GetLE32(header + 4);
  return true;
}

bool TChunkReader::ReadContainer(int64_t size, const std::vector<TChunkRule>& rules) {
  if (size < 0 || size > Remaining()) return false;
  std::vector<bool> seen(rules.size(), false);
  int64_t left = size;
  while (left > 0) {
    if (left < 8) {
      // Moves to the end of this body before failing.
      Skip(left);
      return false;
    }
    TChunkId id;
    int32_t chunkSize;
    if (!ReadHeader(id, chunkSize)) return false;
    left -= 8;
    if (chunkSize < 0) return false;
    if (chunkSize > left) {
      Skip(left);
      return false;
    }
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const TChunkRule& r) { return r.Id == id; });
    const size_t index = size_t(rule - rules.begin());
    // A repeated first-only id is passed over like an unknown one. If two rules share an id, only
    // the earlier is found.
    if (rule == rules.end() || (rule->FirstOnly && seen[index])) {
      if (!Skip(chunkSize)) return false;
    } else {
      seen[index] = true;
      if (rule->RecordSize < 0) {
        const int64_t start = Stream.Position();
        if (!rule->OnContainer || !rule->OnContainer(*this, chunkSize)) return false;
        // The handler must have consumed exactly the body.
        if (Stream.Position() != start + chunkSize) return false;
      } else {
        std::vector<uint8_t> record(size_t(rule->RecordSize), 0);
        // With a RecordSize of 12, a chunk of 8 bytes leaves the last 4 zero, and a chunk of 20
        // has 12 read and 8 skipped.
        const int64_t take = std::min<int64_t>(chunkSize, rule->RecordSize);
        if (take > 0 && Stream.Read(record.data(), take) != take) return false;
        if (!Skip(chunkSize - take)) return false;
        if (rule->OnData) rule->OnData(record.data());
      }
    }
    left -= chunkSize;
  }
  return true;
}

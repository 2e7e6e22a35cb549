#pragma once
// Chunk files of the component pack: every element is a 4-character id, an int32 size (the body
// bytes after the 8-byte header, little-endian) and the body, which is either a record or a
// sequence of further chunks.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TStream;

using TChunkId = std::array<char, 4>;

constexpr TChunkId ChunkId(const char (&id)[5]) { return {id[0], id[1], id[2], id[3]}; }

class TChunkWriter {
 public:
  explicit TChunkWriter(TStream& stream) : Stream(stream) {}
  // A container's size is known only at its end: BeginContainer leaves room for the header and
  // EndContainer goes back to fill it in.
  void BeginContainer(const TChunkId& id);
  void EndContainer();
  void WriteData(const TChunkId& id, const void* data, int32_t size);

 private:
  struct Open { TChunkId Id; int64_t HeaderPos; };
  TStream& Stream;
  std::vector<Open> Stack;
};

class TChunkReader;

// How a container treats one expected id. A data chunk fills a record of RecordSize bytes (a short
// chunk leaves the rest zero, a long one has its extra bytes skipped); a container chunk hands its
// body size to OnContainer, which reads it with ReadContainer and its own rules.
struct TChunkRule {
  TChunkId Id{};
  bool FirstOnly = true;
  int32_t RecordSize = -1;  // -1: a container
  std::function<void(const uint8_t* record)> OnData;
  std::function<bool(TChunkReader& reader, int64_t size)> OnContainer;
};

// Reads chunks from the stream's position. Every size is checked against what remains of its
// container and of the stream before anything is read; a negative size is an error.
class TChunkReader {
 public:
  explicit TChunkReader(TStream& stream);
  // False when the header cannot be read whole.
  bool ReadHeader(TChunkId& id, int32_t& size);
  // Reads a container body of Size bytes against the rules; ids without a rule are skipped, a
  // first-only id is read at its first occurrence only. False on a damaged body (fewer than 8
  // bytes left for a header, a size beyond what remains, a negative size, a failed sub-container).
  bool ReadContainer(int64_t size, const std::vector<TChunkRule>& rules);
  int64_t Remaining();

 private:
  bool Skip(int64_t count);
  TStream& Stream;
  int64_t End;
};

#pragma once
// The editor's side of the camera-raw decoder process: a few decoder processes kept alive and
// handed one request at a time. A decoder that crashes, overruns its time or runs out of memory
// is ended, and the caller gets EInvalidGraphic(kDecoderFailed); the next request starts a new one.
#include <QtCore/QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/imaging/RawDecoderProtocol.h"

namespace RawDecoder {

inline constexpr const char* kDecoderFailed = "the camera-raw decoder failed on it";

using TDecodeHere = TReply (*)(const uint8_t* data, size_t size, const TRequest& request, TSink& sink);

struct TLimits {
  int32_t Seconds = 60;         // a whole picture
  int32_t PreviewSeconds = 15;  // identification and the embedded preview
  uint64_t MemoryBytes = uint64_t(4) << 30;  // a decoder's own, fixed at its start
  // Tests only: what a decoder attempts, the other process it aims at, and a decoder confined by
  // its call filter alone.
  TTestHook TestHook = TTestHook::None;
  int32_t TestPid = 0;
  bool CallFilterAlone = false;
  // Benchmarks only: the decoding runs in the caller's process, as it did before it had one of
  // its own, to measure what the process costs.
  TDecodeHere DecodeHere = nullptr;
};
// The limits of every request; tests shorten them.
TLimits& Limits();

// The decoder program: in an installation's folder of helper programs, beside the program, or in
// the build.
QString ProgramPath();

// What a decoder handed back: its memory file, read where the caller wants the bytes (a mapping
// would fault page by page).
class TOutput {
 public:
  TOutput() = default;
  TOutput(const TOutput&) = delete;
  TOutput& operator=(const TOutput&) = delete;
  ~TOutput();
  // Copies the Bytes bytes at Offset; throws EInvalidGraphic(kDecoderFailed) when they lie outside.
  void Read(uint64_t offset, void* to, uint64_t bytes) const;
  // Copies Rows rows of RowBytes bytes each from Offset on to where Row(y) says, rows that lie one
  // after the other there with one read: a call to the system costs more than the bytes it copies.
  void ReadRows(uint64_t offset, uint64_t rowBytes, int32_t rows, const std::function<uint8_t*(int32_t y)>& row) const;
  void Take(int fd);
  void Keep(std::vector<uint8_t>&& bytes);

 private:
  void Drop();
  int Fd = -1;
  uint64_t Size = 0;
  std::vector<uint8_t> Own;
};

// Runs Request over the file's bytes in a decoder process. Throws EInvalidGraphic(kDecoderFailed)
// when the decoder fails as a process, and EInvalidGraphic with a reason when it cannot start.
TReply Run(const uint8_t* data, size_t size, TRequest request, TOutput& out);

}  // namespace RawDecoder

#pragma once
// The editor's side of the camera-raw decoder process: a few decoder processes kept alive and
// handed one request at a time. A decoder that crashes, overruns its time or runs out of memory
// is ended, and the caller gets EInvalidGraphic(kDecoderFailed); the next request starts a new one.
#include <QtCore/QString>
#include <cstddef>
#include <cstdint>

#include "platform/imaging/RawDecoderProtocol.h"

namespace RawDecoder {

inline constexpr const char* kDecoderFailed = "the camera-raw decoder failed on it";

struct TLimits {
  int32_t Seconds = 60;         // a whole picture
  int32_t PreviewSeconds = 15;  // identification and the embedded preview
  uint64_t MemoryBytes = uint64_t(4) << 30;
  TTestHook TestHook = TTestHook::None;  // tests only
};
// The limits of every request; tests shorten them.
TLimits& Limits();

// The decoder program: in an installation's engine folder, beside the program, or in the build.
QString ProgramPath();

// What a decoder handed back: its memory file, mapped read-only.
class TOutput {
 public:
  TOutput() = default;
  TOutput(const TOutput&) = delete;
  TOutput& operator=(const TOutput&) = delete;
  ~TOutput();
  // The Bytes bytes at Offset; throws EInvalidGraphic(kDecoderFailed) when they lie outside.
  const uint8_t* At(uint64_t offset, uint64_t bytes) const;
  void Map(int fd);

 private:
  void Unmap();
  const uint8_t* Data = nullptr;
  size_t Size = 0;
};

// Runs Request over the file's bytes in a decoder process. Throws EInvalidGraphic(kDecoderFailed)
// when the decoder fails as a process, and EInvalidGraphic with a reason when it cannot start.
TReply Run(const uint8_t* data, size_t size, TRequest request, TOutput& out);

}  // namespace RawDecoder

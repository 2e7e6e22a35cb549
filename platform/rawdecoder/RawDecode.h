#pragma once
// The camera-raw decoder's work on one request: LibRaw over the file's bytes. It runs in the
// decoder process; benchmarks call it directly to compare with that road.
#include <cstddef>
#include <cstdint>

#include "platform/imaging/RawDecoderProtocol.h"

namespace RawDecoder {

// Room for what the decoder hands back, one piece after the other.
class TSink {
 public:
  virtual ~TSink() = default;
  // Room for Bytes bytes; Offset receives where they lie. Throws std::bad_alloc when there is none.
  virtual uint8_t* Space(uint64_t bytes, uint64_t& offset) = 0;
};

TReply Decode(const uint8_t* data, size_t size, const TRequest& request, TSink& sink);

}  // namespace RawDecoder

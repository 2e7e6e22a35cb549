#pragma once
// The camera-raw decoder's work on one request: LibRaw over the file's bytes. It runs in the
// decoder process; benchmarks call it directly to compare with that road.
#include <cstddef>
#include <cstdint>

#include "platform/imaging/RawDecoderProtocol.h"

namespace RawDecoder {

TReply Decode(const uint8_t* data, size_t size, const TRequest& request, TSink& sink);

}  // namespace RawDecoder

// libFuzzer target: the picture road for the formats the codec libraries read (JPEG, PNG, GIF,
// TIFF, JPEG 2000, camera raw) with their EXIF, IPTC and colour profiles. Camera raw is decoded by
// the decoder process, as in the program: a fault of LibRaw ends that process and reads as the
// reader's error here, and LibRaw's own code gives this target no coverage.
#include <cstdint>
#include <cstdlib>

#include "fuzz/PictureFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const bool limited = (KgFuzz_PictureLimits(), true);
  (void)limited;
  if (!KgFuzz_PictureRoad(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)))) abort();
  return 0;
}

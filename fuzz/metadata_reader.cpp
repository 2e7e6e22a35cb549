// libFuzzer target: the metadata road (EXIF and IPTC through exiv2) on any bytes, as the picture
// readers hand it whole files.
#include <cstdint>
#include <cstdlib>

#include "fuzz/PictureFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (!KgFuzz_MetadataRoad(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)))) abort();
  return 0;
}

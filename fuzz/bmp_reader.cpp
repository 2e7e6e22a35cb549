// libFuzzer target: our own BMP reader, with a write and read back of what it read.
#include <cstdint>
#include <cstdlib>

#include "fuzz/PictureFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const bool limited = (KgFuzz_PictureLimits(), true);
  (void)limited;
  if (!KgFuzz_BmpReader(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)))) abort();
  return 0;
}

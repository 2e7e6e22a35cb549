// libFuzzer target: colour-twist preset files (.kct).
#include <cstdint>
#include <cstdlib>

#include "fuzz/AdjustmentsFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (!KgFuzz_ColorTwistReader(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)))) abort();
  return 0;
}

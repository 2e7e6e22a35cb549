// libFuzzer target: batch script files (.kbs).
#include <cstdint>
#include <cstdlib>

#include "fuzz/ProductionFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (!KgFuzz_BatchScriptReader(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)))) abort();
  return 0;
}

// libFuzzer target: the reader of curve files (.kcc).
#include <cstdint>
#include <cstdlib>

#include "fuzz/CompsFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (!KgFuzz_KccReader(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)))) abort();
  return 0;
}

// libFuzzer target: the reader of palette files (.kpl).
#include <cstdint>
#include <cstdlib>

#include "fuzz/CompsFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (!KgFuzz_KplReader(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)))) abort();
  return 0;
}

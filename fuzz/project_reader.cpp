// libFuzzer target: the project reader (.kcs data file and its .dat descriptor).
#include <cstdint>
#include <cstdlib>

#include "fuzz/ProjectFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (!KgFuzz_ProjectReader(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)))) abort();
  return 0;
}

// libFuzzer target: the descriptor of a parked project.
#include <cstdint>
#include <cstdlib>

#include "fuzz/ProjectFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (!KgFuzz_SnapshotReader(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)))) abort();
  return 0;
}

// libFuzzer target: the reader of objects collection files (.ocf) and older multi-picture files.
#include <cstdint>
#include <cstdlib>

#include "fuzz/ObjectsFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (!KgFuzz_ObjectsReader(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)))) abort();
  return 0;
}

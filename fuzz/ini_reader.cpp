// libFuzzer target: the reader of INI files.
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (!KgFuzz_IniReader(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)))) abort();
  return 0;
}

// libFuzzer target: the reader of plug-in metadata (ELF sections and the property lists in them).
#include <cstdint>
#include <cstdlib>

#include "fuzz/PluginFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (!KgFuzz_PiplReader(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)))) abort();
  return 0;
}

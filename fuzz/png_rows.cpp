// libFuzzer target: the PNG reader's one-pass road against libpng's row reader on the same file.
#include <cstdint>
#include <cstdlib>

#include "fuzz/PngFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (!KgFuzz_PngRows(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)))) abort();
  return 0;
}

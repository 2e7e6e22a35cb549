// Fuzz target: gradient files and gradient lists.
#include "fuzz/GradientReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return GradientReader_FuzzOne(data, size); }

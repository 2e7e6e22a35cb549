#pragma once
// Work a benchmark leaves to be done once every benchmark has run, before main returns: a window
// is closed while the application and the program's globals still stand, not in a static
// destructor after some of them are gone.
#include <functional>

void BenchAtEnd(std::function<void()> Work);

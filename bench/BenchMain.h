#pragma once
// What a benchmark leaves running for the ones after it (the program's window) ends after the
// last one, before main returns.
#include <functional>

// End runs after every benchmark, the last one added first.
void Bench_AtEnd(std::function<void()> End);

// The widget application the window benchmarks need, made on first use (offscreen).
void Bench_EnsureApplication();

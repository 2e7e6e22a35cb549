#pragma once
// What a benchmark leaves running for the ones after it (the program's window) ends after the
// last one, before main returns.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>

// End runs after every benchmark, the last one added first.
void Bench_AtEnd(std::function<void()> End);

// The widget application the window benchmarks need, made on first use (offscreen).
void Bench_EnsureApplication();

// A "Key: N kB" line of /proc/self/status ("VmRSS:", "VmHWM:"), in bytes; -1 when absent.
int64_t Bench_StatusBytes(const std::string& Key);
// The kernel's peak (VmHWM) starts again from the present resident size; false where it cannot.
bool Bench_ResetPeak();
// The resident size where a measured step starts, the peak reset to it: freed picture blocks kept
// for reuse are given back first, as the step would take them again unseen. Skips the benchmark
// and gives -1 where the peak cannot be reset.
int64_t Bench_StartPeak(benchmark::State& State);

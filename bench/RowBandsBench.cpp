// Short banded jobs, where starting the bands' threads weighs most: a copy and a gamma of a 1 and
// a 24 megapixel 24-bit picture on every core, and an empty job of as many bands as cores.
// Run: build/bench/kg_bench --benchmark_filter=Bands
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "KG_Lib/BitmapEditor.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"

namespace {

// Arg: megapixels (a 3:2 picture).
void PictureSize(const benchmark::State& state, int32_t& width, int32_t& height) {
  const int64_t pixels = state.range(0) * 1000000;
  height = int32_t(state.range(0) == 1 ? 816 : 4000);
  width = int32_t(pixels / height);
}

void BM_Bands_Copy(benchmark::State& state) {
  int32_t w, h;
  PictureSize(state, w, h);
  const size_t bytes = size_t(w) * size_t(h) * 3;
  std::vector<uint8_t> from(bytes, 7), to(bytes, 0);
  for (auto _ : state) {
    BE_ParallelCopy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_Bands_Copy)->Arg(1)->Arg(24)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Bands_Gamma(benchmark::State& state) {
  int32_t w, h;
  PictureSize(state, w, h);
  TBitmap b(w, h, pf24bit);
  for (int32_t y = 0; y < h; ++y) std::memset(b.ScanLine(y), y & 255, size_t(w) * 3);
  Tbitmapeditor ed;
  TbeToneTable t;
  Tbitmapeditor::GammaTable(t, 1.0f, 1.2f);
  for (auto _ : state) ed.ApplyTable(t, &b, BE_WholeRect(b));
}
BENCHMARK(BM_Bands_Gamma)->Arg(1)->Arg(24)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The cost of the bands alone: as many bands as threads, each doing nothing.
void BM_Bands_Empty(benchmark::State& state) {
  const int32_t n = BE_MaxThreads();
  for (auto _ : state)
    BE_ParallelRows(0, n - 1, int64_t(1) << 20, [](int32_t a, int32_t b) { benchmark::DoNotOptimize(a + b); });
}
BENCHMARK(BM_Bands_Empty)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

// Gaussian blur and a bitmap blend on a 6000 x 4000 picture, in megapixels per second.
// Run: build/bench/kg_bench --benchmark_filter=Blur
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/GBlur.h"
#include "platform/vcl/Bitmap.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;

// A picture with detail everywhere, made once per format and kept.
const TBitmap& Picture(int32_t seed) {
  static std::unique_ptr<TBitmap> pictures[2];
  auto& p = pictures[seed & 1];
  if (!p) {
    p = std::make_unique<TBitmap>(kWidth, kHeight, pf24bit);
    uint32_t s = 0x9E3779B9u * uint32_t(seed + 1);
    for (int32_t y = 0; y < kHeight; ++y) {
      uint8_t* row = p->ScanLine(y);
      for (int32_t i = 0; i < kWidth * 3; ++i) {
        s = s * 1664525u + 1013904223u;
        row[i] = uint8_t(((i / 3) ^ y) + (s >> 28));
      }
    }
  }
  return *p;
}

void SetRate(benchmark::State& state) {
  state.counters["MPix/s"] = benchmark::Counter(double(kWidth) * kHeight * 1e-6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// Args: radius, threads (0 = one per processor).
void BM_GaussianBlur(benchmark::State& state) {
  const int32_t saved = GBlur_MaxThreads();
  GBlur_SetMaxThreads(int32_t(state.range(1)));
  const TBitmap& source = Picture(0);
  TBitmap work;
  for (auto _ : state) {
    state.PauseTiming();
    work.Assign(source);
    state.ResumeTiming();
    GBlur_GaussianBlur(work, double(state.range(0)));
    benchmark::DoNotOptimize(work.ScanLine(0));
  }
  GBlur_SetMaxThreads(saved);
  SetRate(state);
}
BENCHMARK(BM_GaussianBlur)
    ->ArgNames({"radius", "threads"})
    ->ArgsProduct({{1, 10, 30}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Multiply (blend type 15) at opacity 200, over the whole picture.
void BM_BlendBitmap(benchmark::State& state) {
  Tbitmapeditor editor;
  const TBitmap& base = Picture(0);
  TBitmap top, dest;
  top.Assign(Picture(1));
  for (auto _ : state) {
    state.PauseTiming();
    dest.Assign(base);
    state.ResumeTiming();
    editor.BlendBitmap(&top, &dest, Byte(state.range(0)), 200,
                       Rect(0, 0, kWidth, kHeight), Point(0, 0));
    benchmark::DoNotOptimize(dest.ScanLine(0));
  }
  SetRate(state);
}
BENCHMARK(BM_BlendBitmap)->ArgName("mode")->Arg(15)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Convolution and the unsharp mask on a 6000 x 4000 24-bit picture. Convolve reads a padded copy
// of the rectangle; the unsharp mask is dominated by its blur and two grey levels per pixel.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchPhoto.h"
#include "KG_Lib/BitmapEditor.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"

namespace {

// Preset 4 (3 x 3 sharpen) and preset 13 (the 5 x 5 edge kernel of the edge mask).
void BM_Convolve(benchmark::State& state) {
  auto b = MakeBenchPhoto();
  Tbitmapeditor ed;
  for (auto _ : state) ed.ConvolvePreset(b.get(), BE_WholeRect(*b), int32_t(state.range(0)));
  SetBenchRate(state);
}
BENCHMARK(BM_Convolve)->Arg(4)->Arg(13)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg is the thread limit (0 = all cores); the blur and the per-pixel pass both follow it.
void BM_UnsharpMask(benchmark::State& state) {
  auto b = MakeBenchPhoto();
  Tbitmapeditor ed;
  BE_SetMaxThreads(int32_t(state.range(0)));
  for (auto _ : state) ed.UnsharpMask(b.get(), BE_WholeRect(*b), 60, 0, 0, 10, 0, 2.0f, 2.0);
  BE_SetMaxThreads(0);
  SetBenchRate(state);
}
BENCHMARK(BM_UnsharpMask)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

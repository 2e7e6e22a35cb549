// Resizes of a 6000 x 4000 picture to 50 % with the Lanczos3 and Mitchell kernels, the
// nearest-neighbour and bilinear resizes, and a free rotation by 17 degrees; rates in source
// megapixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Resample32bit.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/Bitmap.h"

namespace {

constexpr int kW = 6000, kH = 4000;

const TBitmap& Source() {
  static TBitmap* b = [] {
    auto* p = new TBitmap(kW, kH, pf24bit);
    uint32_t s = 12345;
    for (int y = 0; y < kH; ++y) {
      uint8_t* row = p->ScanLine(y);
      for (int x = 0; x < kW * 3; ++x) {
        s = s * 134775813u + 1;
        row[x] = uint8_t(((x / 3) ^ y) + (s >> 29));  // texture plus a little noise
      }
    }
    return p;
  }();
  return *b;
}

// Times Op on a fresh copy of the source per iteration; Arg is the thread limit (0 = all cores).
template <class Op>
void Measure(benchmark::State& state, Op&& op) {
  BE_SetMaxThreads(int32_t(state.range(0)));
  TBitmap b;
  for (auto _ : state) {
    state.PauseTiming();
    b.Assign(Source());
    state.ResumeTiming();
    op(b);
  }
  state.counters["MP/s"] = benchmark::Counter(double(kW) * kH / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  BE_SetMaxThreads(0);
}

void BM_ResizeHalf(benchmark::State& state, int kernel) {
  const auto& k = ResampleKernelTable[size_t(kernel)];
  Measure(state, [&](TBitmap& b) { Resample32bit_Stretch24bit(b, kW / 2, kH / 2, k.Support, k.Kernel); });
}

void BM_ResizeNearestHalf(benchmark::State& state) {
  Tbitmapeditor ed;
  Measure(state, [&](TBitmap& b) { ed.ResizeNearest(&b, kW / 2, kH / 2); });
}

void BM_ResizeBilinearHalf(benchmark::State& state) {
  Measure(state, [&](TBitmap& b) {
    TImageEnProc proc(&b);
    proc.Resample(kW / 2, kH / 2, 3);
  });
}

void BM_Rotate17(benchmark::State& state) {
  Tbitmapeditor ed;
  Measure(state, [&](TBitmap& b) { ed.RotateDegrees(&b, true, 17, Point(kW / 2, kH / 2), 0xFFFFFF); });
}

}  // namespace

BENCHMARK_CAPTURE(BM_ResizeHalf, Lanczos3, 5)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ResizeHalf, Mitchell, 6)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeNearestHalf)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeBilinearHalf)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rotate17)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

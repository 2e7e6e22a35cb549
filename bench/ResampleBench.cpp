// Resizes of a 6000 x 4000 picture to 50 % with the Lanczos3 and Mitchell kernels, the
// nearest-neighbour and bilinear resizes, and a free rotation by 17 degrees; rates in source
// megapixels per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Resample32bit.h"
#include "KG_Lib/ResampleRows.h"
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

// Lanczos3 to 50 %, each pass alone on one thread: the width (6000 x 4000 into 3000 x 4000) or the
// height (3000 x 4000 into 3000 x 2000). Args: the pass (0 the width, 1 the height), the vector level
// (0 plain ... 3 AVX-512, limited to what the processor runs).
void BM_ResizeHalfPass(benchmark::State& state) {
  const bool across = state.range(0) == 0;
  const auto level = std::min(TVectorLevel(state.range(1)), VectorLevel_Top());
  state.SetLabel(VectorLevel_Name(level));
  const TResampleRowLoops& loops = ResampleRows_Loops(level);
  const TBitmap& src = Source();
  const size_t stride = size_t(kW / 2) * 3 + 64;
  std::vector<uint8_t> work(stride * kH), out(stride * (kH / 2));
  const TResampleRowWeights hw =
      ResampleRows_Prepare(Resample32bit_BuildWeights(kW, kW / 2, 3.0, KernelLanczos3), kW, 3, loops.Group[1]);
  const TResampleRowWeights vw =
      ResampleRows_Prepare(Resample32bit_BuildWeights(kH, kH / 2, 3.0, KernelLanczos3), kH, 3, 0);
  std::vector<const uint8_t*> rows;
  for (auto _ : state) {
    if (across) {
      for (int y = 0; y < kH; y += 2)
        loops.Horizontal[1](src.ScanLine(y), src.ScanLine(y + 1), work.data() + stride * size_t(y),
                            work.data() + stride * size_t(y + 1), hw, kW / 2);
    } else {
      for (int j = 0; j < kH / 2; ++j) {
        const size_t at = size_t(vw.Start[size_t(j)]);
        rows.resize(size_t(vw.Count[size_t(j)]));
        for (size_t k = 0; k < rows.size(); ++k) rows[k] = work.data() + stride * size_t(vw.Pixel[at + k]);
        loops.Vertical(rows.data(), vw.Weight.data() + at, vw.Count[size_t(j)], vw.Divisor[size_t(j)],
                       out.data() + stride * size_t(j), kW / 2 * 3);
      }
    }
    benchmark::ClobberMemory();
  }
}

// The whole resize. Args: threads, the vector level.
void BM_ResizeHalfLevel(benchmark::State& state) {
  VectorLevel_Set(TVectorLevel(state.range(1)));
  state.SetLabel(VectorLevel_Name(VectorLevel()));
  Measure(state, [&](TBitmap& b) { Resample32bit_Stretch24bit(b, kW / 2, kH / 2, 3.0, KernelLanczos3); });
  VectorLevel_Set(VectorLevel_Top());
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
BENCHMARK_CAPTURE(BM_ResizeHalf, Triangle, 1)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ResizeHalf, Mitchell, 6)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeHalfPass)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ResizeHalfLevel)->ArgsProduct({{1}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeNearestHalf)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeBilinearHalf)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rotate17)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The imaging engine's heavy filters and the processor's morphology on 6000 x 4000, beside
// ImageMagick doing the same operation in the same run (its "convert", started per iteration on a
// memory-mapped MPC copy of the picture; the "none" row is its cost of starting, reading and
// writing, to subtract from its other rows).
// Run: build/bench/kg_bench --benchmark_filter='Engine|Pack|Peer'
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchPhoto.h"
#include "KG_Lib/ImgSource_Wrapper.h"
#include "KG_Lib/kg_ImageProcessing_Filters.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/RowBands.h"

namespace {

const TBitmap& Photo() {
  static std::unique_ptr<TBitmap> p = MakeBenchPhoto();
  return *p;
}

// Args: threads (0 = one per processor).
template <class Fill>
void RunEngine(benchmark::State& state, void (TImgSource::*op)(TKG_ProcFilter*, TBitmap*, TBitmap*), Fill&& fill) {
  TImgSource engine;
  engine.Threads = int32_t(state.range(0));
  TKG_ProcFilter f;
  fill(f);
  TBitmap target;
  target.Assign(Photo());
  for (auto _ : state) {
    (engine.*op)(&f, const_cast<TBitmap*>(&Photo()), &target);
    benchmark::DoNotOptimize(target.ScanLine(0));
  }
  SetBenchRate(state);
}

void BM_EngineMotionBlur(benchmark::State& state) {
  RunEngine(state, &TImgSource::MotionBlur, [](TKG_ProcFilter& f) {
    f.AddParam("Angle", 30 * M_PI / 180, 5);
    f.AddParam("Sigma", 10.0, 5);
  });
}
void BM_EngineOilPaint(benchmark::State& state) {
  RunEngine(state, &TImgSource::OilPaint, [](TKG_ProcFilter& f) {
    f.AddParam("BrushSize", 3, 3);
    f.AddParam("MaxDensity", 0, 3);
  });
}
void BM_EngineMedian(benchmark::State& state) {
  RunEngine(state, &TImgSource::MedianFilter, [](TKG_ProcFilter& f) {
    f.AddParam("FilterSize", 7, 3);  // radius 3
    f.AddParam("FilterAmt", 1.0, 5);
  });
}

void BM_PackOpening(benchmark::State& state) {
  BE_SetMaxThreads(int32_t(state.range(0)));
  TBitmap b;
  for (auto _ : state) {
    state.PauseTiming();
    b.Assign(Photo());
    state.ResumeTiming();
    TImageEnProc(&b).Opening(3);
  }
  BE_SetMaxThreads(0);
  SetBenchRate(state);
}

// The picture as an MPC file for the peer, written once per run.
const std::string& PeerInput() {
  static std::string name;
  if (!name.empty()) return name;
  const std::string ppm = "/tmp/kg_bench_peer.ppm";
  WriteBenchPpm(Photo(), ppm);
  name = "/tmp/kg_bench_peer.mpc";
  if (std::system(("convert " + ppm + " " + name).c_str()) != 0) name = "-";
  return name;
}

// Args: operation (0 none, 1 motion blur, 2 oil paint, 3 opening, 4 median), threads (0 = all).
void BM_PeerImageMagick(benchmark::State& state) {
  static const char* ops[] = {"", "-motion-blur 0x10+30", "-paint 3", "-morphology Open Disk:3", "-median 3"};
  const std::string& in = PeerInput();
  if (in == "-") {
    state.SkipWithError("ImageMagick's convert is not available");
    return;
  }
  const std::string limit = state.range(1) > 0 ? "-limit thread " + std::to_string(state.range(1)) + " " : "";
  const std::string cmd = "convert " + limit + in + " " + ops[state.range(0)] + " /tmp/kg_bench_peer_out.mpc";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("convert failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  SetBenchRate(state);
}

}  // namespace

BENCHMARK(BM_EngineMotionBlur)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineOilPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineMedian)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackOpening)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerImageMagick)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

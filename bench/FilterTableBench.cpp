// Every filter id and one-click fix on the 6000 x 4000 picture, as Apply runs it (the library call
// alone, no window), on one core and on all; beside them ImageMagick and libvips doing the nearest
// operation they have on the same picture in the same run. The peers start per iteration on a
// memory-mapped copy of the picture (ImageMagick's MPC, libvips' own format); their "none" rows are
// the cost of starting, reading and writing, which bench/filter-table.sh takes off their other rows.
// Target: at most 0.8 of the peer's time, and under 1 s on all cores where no peer exists.
// Run: bench/filter-table.sh (or build/bench/kg_bench --benchmark_filter='FilterTable|OneClickTable|PeerTable')
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchPhoto.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/ImgSource_Wrapper.h"
#include "KG_Lib/Mypix.h"
#include "adjustments/FilterCatalogue.h"
#include "adjustments/FilterDispatcher.h"
#include "adjustments/FilterOperations.h"
#include "adjustments/OneClickFixes.h"
#include "document/GlobalHelpers.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"

namespace {

const TBitmap& Photo() {
  static std::unique_ptr<TBitmap> p = MakeBenchPhoto();
  return *p;
}

// Threads for the program's bands and the engine's (0 = one per core).
void SetThreads(int32_t n) {
  BE_SetMaxThreads(n);
  if (G_BitmapEditor && G_BitmapEditor->ImgSource) G_BitmapEditor->ImgSource->Threads = n;
}

void Globals() {
  if (!G_Pixlib) G_Pixlib.reset(Tmypix::Create(true));
  // The editor as the program makes it, with the imaging engine.
  if (!G_ImgSource) G_ImgSource = std::make_unique<TImgSource>(1);
  if (!G_BitmapEditor || !G_BitmapEditor->ImgSource)
    G_BitmapEditor.reset(Tbitmapeditor::CreateWithImgSource(G_ImgSource.get()));
  if (!G_ImageEnProc) G_ImageEnProc = std::make_unique<TImageEnProc>();
}

int32_t Bound(int32_t b) {
  TFilterRangeContext c{BenchWidth, BenchHeight, BenchWidth, BenchHeight};
  return ResolveFilterRangeBound(b, c);
}

// The settings of a run: what a user tries first, a quarter into each shown slider's range, with
// the named filters at the values they were reported slow with.
TFilterSettings SettingsFor(const TFilterOperation& op) {
  TFilterSettings s;
  for (size_t i = 0; i < 5; ++i) {
    const TFilterRange& r = op.Layout.Ranges[i];
    if (!r.Set) continue;
    const int32_t lo = Bound(r.Min), hi = Bound(r.Max);
    s.S[i] = lo + (hi - lo) / 4;
  }
  if (op.Layout.Positions)
    for (size_t i = 0; i < 3; ++i) s.S[i] = (*op.Layout.Positions)[i];
  switch (op.Id) {
    case 13002: s.S = {50, BenchWidth / 2, BenchHeight / 2, 0, 0}; break;  // Zoom Blur 50 at the centre
    case 13004: s.S = {10, BenchWidth / 2, BenchHeight / 2, 0, 0}; break;  // Radial Blur 10 degrees
    case 13003: s.S = {10, 30, 0, 0, 0}; break;                            // Motion Blur 10 at 30 degrees
    case 2005:
    case 2006:
    case 2007: s.S = {10, 50, 0, 0, 0}; break;  // Oil Paint, brush 10
    case 10008:
    case 10009: s.S = {5, 30, 50, 0, 0}; break;  // Bilateral 5, sigma 30
    case 10004: s.S = {5, 0, 0, 0, 0}; break;    // Despeckle 5
    case 10006: s.S = {10, 0, 0, 0, 0}; break;   // Gaussian Blur 10
    default: break;
  }
  return s;
}

// Times Run on a fresh copy of the photo per iteration (the copy untimed), then puts the threads back.
template <class F>
void TimeOnPhoto(benchmark::State& state, F&& run) {
  TBitmap work;
  for (auto _ : state) {
    state.PauseTiming();
    work.Assign(Photo());
    state.ResumeTiming();
    run(work);
    benchmark::ClobberMemory();
  }
  SetThreads(0);
  SetBenchRate(state);
}

// Arg 0: the index of the filter in FilterOperations(); arg 1: threads (0 = one per core).
void BM_FilterTable(benchmark::State& state) {
  Globals();
  const auto ops = FilterOperations();
  const TFilterOperation& op = ops[size_t(state.range(0))];
  state.SetLabel(std::to_string(op.Id) + " " + (op.Name[0] ? op.Name : "(command)"));
  if (!op.Run) {
    state.SkipWithError("no effect of its own");
    return;
  }
  if (Has(op.Options, TFilterOption::TexturePalette | TFilterOption::GradientPalette)) {
    state.SkipWithError("needs the window's texture or gradient palette");
    return;
  }
  SetThreads(int32_t(state.range(1)));
  const TFilterSettings s = SettingsFor(op);
  TFilterContext c;
  c.WorkAreaSize = BenchWidth + BenchHeight;
  TimeOnPhoto(state, [&](TBitmap& work) { RunFilterEffect(op.Id, s, c, work, TRect{0, 0, BenchWidth, BenchHeight}); });
}

// The one-click fixes that ask nothing before they run.
constexpr int32_t OneClickIds[] = {1,  2,  5,  6,  7,  8,  9,  10, 11, 14, 15, 20, 22, 23, 24, 25, 26, 27,
                                   28, 29, 30, 31, 35, 36, 37, 38, 44, 46, 47, 49, 51, 54, 55, 56, 57, 58};

// Arg 0: the index in OneClickIds; arg 1: threads (0 = one per core).
void BM_OneClickTable(benchmark::State& state) {
  Globals();
  const int32_t fix = OneClickIds[state.range(0)];
  state.SetLabel("fix " + std::to_string(fix));
  SetThreads(int32_t(state.range(1)));
  TOneClickContext c;
  c.PaintColor = 0x3070A0;
  TimeOnPhoto(state, [&](TBitmap& work) { OneClickFix_Run(fix, work, TRect{0, 0, BenchWidth, BenchHeight}, c); });
}

void RegisterTables(benchmark::internal::Benchmark* b, int64_t Rows) {
  for (int64_t i = 0; i < Rows; ++i) {
    b->Args({i, 1});
    b->Args({i, 0});
  }
  b->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_FilterTable)->Apply([](benchmark::internal::Benchmark* b) {
  RegisterTables(b, int64_t(FilterOperations().size()));
});
BENCHMARK(BM_OneClickTable)->Apply([](benchmark::internal::Benchmark* b) {
  RegisterTables(b, int64_t(std::size(OneClickIds)));
});

// ---- the peers ----

// Our filter id (a one-click fix as -fix) and the nearest operation of each peer (empty: none).
struct TPeerRow {
  int32_t Ours;
  const char* Magick;  // convert's options between input and output
  const char* Vips;    // "OPERATION {in} {out} ARGS" of the vips command
  int32_t AlsoOurs = 0;  // a second row of ours with the same counterpart, measured once
};
constexpr TPeerRow PeerRows[] = {
    {0, "", "copy {in} {out}"},  // start, read and write: taken off the rows below
    {13002, "", ""},             // zoom blur: neither has one
    {13004, "-rotational-blur 10", ""},
    {13003, "-motion-blur 0x10+30", ""},
    {2005, "-paint 10", "", 2007},
    {10004, "-median 5", "rank {in} {out} 5 5 12"},
    {-11, "-median 3", "rank {in} {out} 3 3 4"},
    {10002, "-unsharp 0x1.55+2.5+0", "sharpen {in} {out} --sigma 1.55"},
    {10006, "-gaussian-blur 0x10", "gaussblur {in} {out} 10"},
    {6003, "-emboss 1", ""},
    {2017, "-sketch 0x10+120", ""},
    {2012, "-edge 1", "sobel {in} {out}"},
    {2013, "-canny 0x1+10%+30%", "canny {in} {out}"},
    {2016, "-threshold 25%", "relational_const {in} {out} more 64"},
    {2001, "-morphology Erode Disk:7", ""},
    {2002, "-morphology Dilate Disk:7", ""},
    {4015, "-sepia-tone 80%", ""},
    {11002, "+noise Gaussian", ""},
    {13007, "-wave 10x100", ""},
    {13008, "-spread 5", ""},
    {13009, "-scale 2% -scale 5000%", ""},
    {3001, "-channel R -negate", ""},
    {-14, "-negate", "invert {in} {out}"},
    {-15, "-colorspace Gray", "colourspace {in} {out} b-w"},
    {-1, "-auto-level", ""},
    {-31, "-equalize", "hist_equal {in} {out}"},
    {-6, "-gamma 0.917", "gamma {in} {out} --exponent 0.917"},
};

const std::string& PeerDir() {
  static std::string dir;
  if (!dir.empty()) return dir;
  // In memory where there is room: a disk's write-back made the peers' rows vary by half a second.
  std::error_code e;
  const auto shm = std::filesystem::space("/dev/shm", e);
  dir = !e && shm.available > (uint64_t(1) << 30) ? "/dev/shm/kg_bench_peers" : "/tmp/kg_bench_peers";
  std::filesystem::create_directories(dir);
  const std::string ppm = dir + "/in.ppm";
  WriteBenchPpm(Photo(), ppm);
  // A peer that cannot read it fails its rows, which then say so.
  for (const std::string& copy : {"convert " + ppm + " " + dir + "/in.mpc", "vips copy " + ppm + " " + dir + "/in.v"})
    if (std::system((copy + " 2>/dev/null").c_str()) != 0) std::fprintf(stderr, "failed: %s\n", copy.c_str());
  return dir;
}

std::string Replace(std::string s, const std::string& what, const std::string& with) {
  for (size_t at; (at = s.find(what)) != std::string::npos;) s.replace(at, what.size(), with);
  return s;
}

// Arg 0: the row of PeerRows; arg 1: the tool (0 ImageMagick, 1 libvips); arg 2: threads (0 = all).
void BM_PeerTable(benchmark::State& state) {
  const TPeerRow& row = PeerRows[state.range(0)];
  const bool vips = state.range(1) == 1;
  const bool one = state.range(2) == 1;
  const std::string& dir = PeerDir();
  std::string cmd;
  if (vips) {
    if (!*row.Vips) {
      state.SkipWithError("no counterpart");
      return;
    }
    cmd = std::string(one ? "VIPS_CONCURRENCY=1 " : "") + "vips " +
          Replace(Replace(row.Vips, "{in}", dir + "/in.v"), "{out}", dir + "/out.v");
  } else {
    if (row.Ours != 0 && !*row.Magick) {
      state.SkipWithError("no counterpart");
      return;
    }
    cmd = std::string("convert ") + (one ? "-limit thread 1 " : "") + dir + "/in.mpc " + row.Magick + " " + dir +
          "/out.mpc";
  }
  state.SetLabel(std::string(vips ? "vips " : "magick ") + std::to_string(row.Ours) +
                 (row.AlsoOurs ? " " + std::to_string(row.AlsoOurs) : std::string()));
  // The "none" row of the same tool and threads: starting, reading and writing alone.
  const std::string none =
      vips ? std::string(one ? "VIPS_CONCURRENCY=1 " : "") + "vips copy " + dir + "/in.v " + dir + "/out.v"
           : std::string("convert ") + (one ? "-limit thread 1 " : "") + dir + "/in.mpc " + dir + "/out.mpc";
  auto timed = [&](const std::string& c) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system((c + " 2>/dev/null").c_str()) != 0) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  for (auto _ : state) {
    // Every row but "none" is its command's own work: the fastest of up to five runs less the
    // fastest of "none" run in turn with it, so that what slows the machine for a while slows
    // both. A short command's work can be far smaller than the spread of a single start.
    double best = 0, bestNone = 0;
    for (int32_t run = 0; run < 5; ++run) {
      const double t = timed(cmd);
      if (t < 0) {
        state.SkipWithError("the peer failed");
        return;
      }
      best = run == 0 ? t : std::min(best, t);
      if (row.Ours != 0) {
        const double n = timed(none);
        bestNone = run == 0 ? n : std::min(bestNone, n);
      }
      if (t > 5.0) break;
    }
    state.SetIterationTime(std::max(0.0, best - bestNone));
  }
}
BENCHMARK(BM_PeerTable)->Apply([](benchmark::internal::Benchmark* b) {
  for (int64_t i = 0; i < int64_t(std::size(PeerRows)); ++i)
    for (int64_t tool = 0; tool < 2; ++tool) {
      b->Args({i, tool, 1});
      b->Args({i, tool, 0});
    }
  b->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
});

}  // namespace

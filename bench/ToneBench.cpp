// Tone-table application on a 6000 x 4000 24-bit picture, beside a plain copy of the same bytes.
// Target: a tabled per-channel operation within 3 x the copy time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "BenchPhoto.h"
#include "KG_Lib/BitmapEditor.h"
#include "platform/vcl/Bitmap.h"

namespace {

TBitmap& Picture() {
  static std::unique_ptr<TBitmap> b = MakeBenchPhoto();
  return *b;
}

void SetRate(benchmark::State& state) { SetBenchRate(state); }

void BM_Tone_Memcpy(benchmark::State& state) {
  TBitmap& src = Picture();
  TBitmap dst(BenchWidth, BenchHeight, pf24bit);
  const size_t bytes = size_t(src.BytesPerLine()) * BenchHeight;
  // Rows are contiguous in our bitmap: one block copy of the whole picture.
  const uint8_t* s = std::min(src.ScanLine(0), src.ScanLine(BenchHeight - 1));
  uint8_t* d = std::min(dst.ScanLine(0), dst.ScanLine(BenchHeight - 1));
  for (auto _ : state) {
    std::memcpy(d, s, bytes);
    benchmark::DoNotOptimize(d);
    benchmark::ClobberMemory();
  }
  SetRate(state);
}
BENCHMARK(BM_Tone_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

// One table on every channel (gamma, levels, tone shift).
void BM_Tone_ApplyTable(benchmark::State& state) {
  TBitmap& b = Picture();
  Tbitmapeditor ed;
  TbeToneTable t;
  Tbitmapeditor::GammaTable(t, 1.0f, 1.4f);
  for (auto _ : state) ed.ApplyTable(t, &b, BE_WholeRect(b));
  SetRate(state);
}
BENCHMARK(BM_Tone_ApplyTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// Four tables, mode 0 (per-channel gamma, white balance, curves).
void BM_Tone_ApplyChannelTables(benchmark::State& state) {
  TBitmap& b = Picture();
  Tbitmapeditor ed;
  TbeToneTableSet t;
  Tbitmapeditor::MultiplyTable(t[0], 0.9);
  Tbitmapeditor::MultiplyTable(t[1], 1.0);
  Tbitmapeditor::MultiplyTable(t[2], 1.1);
  Tbitmapeditor::GammaTable(t[3], 1.0f, 1.2f);
  for (auto _ : state) ed.ApplyChannelTables(t, &b, BE_WholeRect(b), 0, false);
  SetRate(state);
}
BENCHMARK(BM_Tone_ApplyChannelTables)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

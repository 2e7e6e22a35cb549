// Pixel effects on a 6000 x 4000 picture, in megapixels per second, beside a plain copy of the same
// picture. Target: a tabled per-channel blend within 3 x the copy time.
#include <benchmark/benchmark.h>

#include <cstring>

#include "KG_Lib/Mypix.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"

namespace {

constexpr int32_t W = 6000, H = 4000;

void Fill(TBitmap& b, int32_t seed) {
  b.SetPixelFormat(pf24bit);
  b.SetSize(W, H);
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* p = b.ScanLine(y);
    for (int32_t x = 0; x < W * 3; ++x) p[x] = uint8_t(x * 7 + y * 13 + seed);
  }
}

void SetMegapixels(benchmark::State& state, int64_t pixels) {
  state.counters["MP/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CopyPicture(benchmark::State& state) {
  TBitmap src, dst;
  Fill(src, 0);
  Fill(dst, 1);
  for (auto _ : state) {
    for (int32_t y = 0; y < H; ++y) std::memcpy(dst.ScanLine(y), src.ScanLine(y), size_t(W) * 3);
    benchmark::ClobberMemory();
  }
  SetMegapixels(state, int64_t(W) * H);
}
BENCHMARK(BM_CopyPicture)->Unit(benchmark::kMillisecond);

// A new bitmap copied from the picture and freed again, as undo snapshots and operations that make
// a new picture of the same size do. Freed blocks kept for reuse spare the fresh pages' faults and
// clearing, and a copy skips the zero fill.
void BM_CopyIntoNewPicture(benchmark::State& state) {
  TBitmap src;
  Fill(src, 0);
  for (auto _ : state) {
    TBitmap copy;
    copy.Assign(src);
    benchmark::DoNotOptimize(copy.ScanLine(H - 1));
  }
  SetMegapixels(state, int64_t(W) * H);
}
BENCHMARK(BM_CopyIntoNewPicture)->Unit(benchmark::kMillisecond);

// Two pictures blended pixel by pixel through BlendPixel, as the compositing effects do. Arg 0 is
// Keep: 0 is the pure table road, 50 adds the mix toward the base.
void BM_BlendPicturesTabled(benchmark::State& state) {
  const int32_t keep = int32_t(state.range(0));
  Tmypix pix(true);
  TBitmap top, base;
  Fill(top, 0);
  Fill(base, 1);
  for (auto _ : state) {
    for (int32_t y = 0; y < H; ++y) {
      const uint8_t* t = top.ScanLine(y);
      uint8_t* b = base.ScanLine(y);
      for (int32_t x = 0; x < W; ++x, t += 3, b += 3) {
        int32_t r, g, bl;
        pix.BlendPixel(4, keep, t[2], t[1], t[0], b[2], b[1], b[0], r, g, bl);  // Screen
        b[0] = uint8_t(bl);
        b[1] = uint8_t(g);
        b[2] = uint8_t(r);
      }
    }
    benchmark::ClobberMemory();
  }
  SetMegapixels(state, int64_t(W) * H);
}
BENCHMARK(BM_BlendPicturesTabled)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond);

// The library's blend of two pictures (Screen, full opacity) on row bands. Arg 0 is the thread
// limit (0 = all cores).
void BM_BlendBitmapsTabled(benchmark::State& state) {
  BE_SetMaxThreads(int32_t(state.range(0)));
  Tmypix pix(true);
  TBitmap top, base;
  Fill(top, 0);
  Fill(base, 1);
  for (auto _ : state) {
    pix.BlendBitmaps(top, base, 100, 4, 0, 0, W, H);
    benchmark::ClobberMemory();
  }
  BE_SetMaxThreads(0);
  SetMegapixels(state, int64_t(W) * H);
}
BENCHMARK(BM_BlendBitmapsTabled)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same blend with the mode's table applied to the rows byte by byte: what a compositing loop
// that decides the mode and Keep 0 outside the pixel loop costs.
void BM_BlendPicturesTableRows(benchmark::State& state) {
  Tmypix pix(true);
  const tblendarray& table = Tmypix::BlendTable(4);
  TBitmap top, base;
  Fill(top, 0);
  Fill(base, 1);
  for (auto _ : state) {
    for (int32_t y = 0; y < H; ++y) {
      const uint8_t* __restrict t = top.ScanLine(y);
      uint8_t* __restrict b = base.ScanLine(y);
      for (int32_t i = 0; i < W * 3; ++i) b[i] = table[b[i]][t[i]];
    }
    benchmark::ClobberMemory();
  }
  SetMegapixels(state, int64_t(W) * H);
}
BENCHMARK(BM_BlendPicturesTableRows)->Unit(benchmark::kMillisecond);

// The view at 25 %: the whole picture drawn into a quarter-size view. Arg 0: bilinear (1) or
// nearest (0). Megapixels are counted on the source picture.
void BM_ReducedZoomRender(benchmark::State& state) {
  const bool bilinear = state.range(0) != 0;
  Tmypix pix(true);
  TBitmap src;
  Fill(src, 0);
  TBitmap view(W / 4, H / 4, pf24bit);
  for (auto _ : state) {
    pix.StretchRect(bilinear, src, view, Rect(0, 0, W, H), Rect(0, 0, W / 4, H / 4));
    benchmark::ClobberMemory();
  }
  SetMegapixels(state, int64_t(W) * H);
}
BENCHMARK(BM_ReducedZoomRender)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

// The Filters dialog's preview of a 6000 x 4000 picture shown fitted into the preview box: the
// effect on the shown part at view scale, the limiting chain, and the piece put back, as every
// slider step does. Targets: a tone operation under 30 ms, a 3 x 3 convolution under 60 ms.
// The full-size Apply of the same effects is measured beside them.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchPhoto.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Mypix.h"
#include "adjustments/AdjustmentFrame.h"
#include "adjustments/FilterDispatcher.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"

namespace {

constexpr int32_t BoxWidth = 425, BoxHeight = 375;

struct TPreviewBench {
  TPreviewBench() {
    if (!G_Pixlib) G_Pixlib.reset(Tmypix::Create(true));
    if (!G_BitmapEditor) G_BitmapEditor = std::make_unique<Tbitmapeditor>();
    if (!G_ImageEnProc) G_ImageEnProc = std::make_unique<TImageEnProc>();
    Full = MakeBenchPhoto();
    Preview.Assign(*Full);
    ImgProc_FitPreview(Preview, BoxWidth, BoxHeight);
    Zoom = float(Preview.Width()) / float(BenchWidth);
  }
  std::unique_ptr<TBitmap> Full;
  TBitmap Preview;
  float Zoom = 1;
};

TPreviewBench& Bench() {
  static TPreviewBench b;
  return b;
}

TFilterSettings SettingsFor(int32_t Id) {
  TFilterSettings s;
  switch (Id) {
    case 4002: s.S = {60, 0, 0, 0, 0}; break;        // Colorize - HLS
    case 3016: s.S = {40, 200, 0, 0, 0}; break;      // Threshold RED
    case 6002: s.S = {4, 0, 0, 0, 0}; break;         // Convolution, "Sharpen more (3x3)"
    case 10006: s.S = {20, 0, 0, 0, 0}; break;       // Gaussian Blur, radius 20
    case 10002: s.S = {0, 0, 10, 0, 0}; break;       // Unsharp Mask, radius 1.55
    default: break;
  }
  return s;
}

// One render as the dialog makes it for the screen.
void RenderOnce(TBitmap& B, int32_t Id, float Zoom, const TFilterSettings& s) {
  const TRect rect{0, 0, B.Width(), B.Height()};
  TBitmap untouched;
  untouched.Assign(B);
  TFilterContext c;
  c.Zoom = Zoom;
  RunFilterEffect(Id, s, c, B, rect);
  ApplyLimitingChain(TLimitSettings{}, TLimitContext{}, B, untouched, rect);
  G_Pixlib->CopyRectPixels(untouched, B, rect, rect);
}

void BM_FilterPreview(benchmark::State& state) {
  TPreviewBench& b = Bench();
  const int32_t id = int32_t(state.range(0));
  const TFilterSettings s = SettingsFor(id);
  for (auto _ : state) {
    RenderOnce(b.Preview, id, b.Zoom, s);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FilterPreview)->Arg(4002)->Arg(3016)->Arg(6002)->Arg(10006)->Arg(10002)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterApply(benchmark::State& state) {
  TPreviewBench& b = Bench();
  const int32_t id = int32_t(state.range(0));
  const TFilterSettings s = SettingsFor(id);
  TBitmap work;
  for (auto _ : state) {
    state.PauseTiming();
    work.Assign(*b.Full);
    state.ResumeTiming();
    TFilterContext c;
    RunFilterEffect(id, s, c, work, TRect{0, 0, BenchWidth, BenchHeight});
    benchmark::ClobberMemory();
  }
  SetBenchRate(state);
}
BENCHMARK(BM_FilterApply)->Arg(4002)->Arg(6002)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

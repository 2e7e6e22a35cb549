// One drag step of an outline tool on a 6000 x 4000 picture shown fitted into a 1100 x 733
// view: the rubber band (an ellipse of 2000 x 1500, drawn in XOR at the previous pointer to take
// it away and at the new one) on the full-size picture, then the view shows it again. The step
// repaints only the changed rectangle; the whole-view repaint beside it is what every tick cost
// before.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "BenchPhoto.h"
#include "KG_Lib/Mypix.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Canvas.h"

namespace {

constexpr int32_t ViewWidth = 1100, ViewHeight = 733;

struct TDragBench {
  TDragBench() : Pix(true) {
    Display = MakeBenchPhoto();
    View = std::make_unique<TBitmap>(ViewWidth, ViewHeight, pf24bit);
    View_Zoom = float(ViewWidth) / float(BenchWidth);
    View_ScrollX = View_ScrollY = View_OffsetX = View_OffsetY = 0;
    View_Rect = TInclusiveRect::FromSize(ViewWidth, ViewHeight);
  }
  // The rubber band moved from the previous pointer to the next; returns the changed picture box.
  TRect MoveBand(int64_t Tick) {
    TCanvas& c = Display->Canvas();
    c.Pen.Mode = pmXor;
    c.Pen.Color = clGray;
    c.Pen.Width = 1;
    c.Brush.Style = bsClear;
    const TPoint s{1000, 1000};
    const TPoint previous{3000 + int32_t(Tick % 2) * 8, 2500}, next{3000 + int32_t((Tick + 1) % 2) * 8, 2500};
    c.Ellipse(s.X, s.Y, previous.X, previous.Y);
    c.Ellipse(s.X, s.Y, next.X, next.Y);
    return {s.X - 2, s.Y - 2, std::max(previous.X, next.X) + 3, std::max(previous.Y, next.Y) + 3};
  }
  Tmypix Pix;
  std::unique_ptr<TBitmap> Display, View;
};

TDragBench& Bench() {
  static TDragBench b;
  return b;
}

void BM_OutlineStepChangedRect(benchmark::State& state) {
  TDragBench& b = Bench();
  int64_t tick = 0;
  for (auto _ : state) {
    const TRect box = b.MoveBand(tick++);
    const double z = View_Zoom;
    const TInclusiveRect screen =
        TInclusiveRect::FromEdges(int32_t(std::floor(box.Left * z)) - 1, int32_t(std::floor(box.Top * z)) - 1,
                                  int32_t(std::ceil(box.Right * z)) + 1, int32_t(std::ceil(box.Bottom * z)) + 1);
    View_RenderZoomedRect(screen, *b.View, *b.Display);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OutlineStepChangedRect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OutlineStepWholeView(benchmark::State& state) {
  TDragBench& b = Bench();
  int64_t tick = 0;
  for (auto _ : state) {
    b.MoveBand(tick++);
    b.Pix.StretchRect(true, *b.Display, *b.View, TRect{0, 0, BenchWidth, BenchHeight}, TRect{0, 0, ViewWidth, ViewHeight});
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OutlineStepWholeView)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

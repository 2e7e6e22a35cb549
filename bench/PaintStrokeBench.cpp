// One dab of a soft brush (hardness 20) of radius 100 on the 6000 x 4000 picture plus the refresh of its area
// in a 1280 x 800 view, at 100 % and 25 % zoom: what a drag tick of the stroke does per dab.
// The shown picture takes only the refreshed rectangle, as the stroke's display step does.
#include <benchmark/benchmark.h>

#include <QtCore/QDir>

#include "BenchPhoto.h"
#include "KG_Lib/Mypix.h"
#include "document/GlobalHelpers.h"
#include "document/KavroBrush.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Tool_PaintBrush_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "mainwindow/CanvasTools.h"
#include "mainwindow/retouchunit.h"
#include "platform/vcl/Canvas.h"
#include "platform/win/Registry.h"

namespace {

void BM_PaintDabAndRefresh(benchmark::State& state) {
  const float zoom = float(state.range(0)) / 100.0f;
  Registry_SetHiveFile(HKEY_CURRENT_USER, QDir::tempPath() + QStringLiteral("/kg-bench-paint.reg"));
  if (!G_Pixlib) G_Pixlib.reset(Tmypix::Create(true));
  auto picture = MakeBenchPhoto();
  G_Output = std::make_unique<TKavro_Output>();
  G_Output->View = std::make_unique<TBitmap>(1280, 800, pf24bit);
  TBitmap shown(1280, 800, pf24bit);
  View_Zoom = zoom;
  View_ScrollX = 2000;
  View_ScrollY = 1500;
  View_OffsetX = View_OffsetY = 0;
  View_Rect = TInclusiveRect::FromSize(1280, 800);
  G_WorkArea = {0, 0, BenchWidth, BenchHeight};
  G_CurrentToolId = ToolId::PaintBrush;
  G_EditMode = 0;
  G_PaintColor = RGB(200, 30, 30);
  TKavroBrush brush;
  brush.SetRadius(100);
  brush.SetHardness(20);
  brush.SetOpacity(100);
  brush.SetDensity(100);
  brush.SetBrushIndex(-1);
  TKavro_EditingTool_PaintBrush tool;
  Tretouchthread stroke;
  const TPoint start{View_ScreenToImageX(300), View_ScreenToImageY(300)};
  stroke.Prepare(nullptr, picture.get(), brush, tool, start.X, start.Y);
  stroke.SetStroke({.PaintIntensity = 1.0f});
  stroke.Radius = 100;
  int64_t cells = 0;
  for (const auto& column : brush.RotatedMask)
    for (uint8_t v : column) cells += v < 255;
  state.counters["brush px"] = double(cells);
  int32_t step = 0;
  for (auto _ : state) {
    // Each dab a few pixels on, as a drag lays them.
    stroke.Cur = {start.X + (step % 200) * 3, start.Y};
    ++step;
    stroke.PlaceDab();
    stroke.ComputeRefreshRect(
        TInclusiveRect::FromEdges(stroke.Cur.X - 100, stroke.Cur.Y - 100, stroke.Cur.X + 100, stroke.Cur.Y + 100));
    stroke.UpdateView();
    const TInclusiveRect& r = stroke.RefreshRect;
    const TRect box = ExclusiveOf(r);
    shown.Canvas().CopyRect(box, G_Output->View->Canvas(), box);
    benchmark::DoNotOptimize(shown.ScanLine(r.Top));
  }
  state.counters["dabs/s"] = benchmark::Counter(double(stroke.DabCount), benchmark::Counter::kIsRate);
  state.counters["refresh px"] = double(stroke.RefreshRect.Width() * stroke.RefreshRect.Height());
  G_Output.reset();
}

}  // namespace

BENCHMARK(BM_PaintDabAndRefresh)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();

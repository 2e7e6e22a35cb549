// The batch processor over files on disc: 100 JPEGs of 3000 x 2000 resized to 800 pixels wide and
// written back at quality 85, one picture per core and one at a time. KG_BENCH_BATCH_DIR names a
// folder of *.jpg to use instead of generated pictures (e.g. the peers' batch folder).
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <cmath>
#include <memory>

#include "document/ImageIO.h"
#include "platform/vcl/Bitmap.h"
#include "production/BatchProcessor.h"
#include "production/BatchScript.h"

namespace {

QApplication& BatchBenchApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "kg_bench";
  static char* argv[] = {name, nullptr};
  return *new QApplication(argc, argv);
}

// The source pictures: the given folder, or 100 generated photo-like ones.
QStringList BatchSources() {
  static QTemporaryDir made;
  static QStringList files = [] {
    QString dir = qEnvironmentVariable("KG_BENCH_BATCH_DIR");
    if (dir.isEmpty()) {
      dir = made.path();
      for (int i = 0; i < 100; ++i) {
        TBitmap b(3000, 2000, pf24bit);
        for (int32_t y = 0; y < 2000; ++y) {
          uint8_t* r = b.ScanLine(y);
          for (int32_t x = 0; x < 3000; ++x, r += 3) {
            const uint32_t n = (uint32_t(x) * 2654435761u) ^ (uint32_t(y + 37 * i) * 40503u);
            r[0] = uint8_t(128 + 90 * std::sin((x + 37 * i) / 300.0) + (n & 7));
            r[1] = uint8_t(128 + 90 * std::cos(y / 200.0) + ((n >> 3) & 7));
            r[2] = uint8_t(128 + 80 * std::sin((x + y) / 500.0) + ((n >> 6) & 7));
          }
        }
        ImgIO_SaveByExtension(b, QDir(dir).filePath(QStringLiteral("img-%1.jpg").arg(i, 3, 10, QLatin1Char('0'))), 92,
                              true, true, false, 24, true);
      }
    }
    QStringList list;
    for (const QString& f : QDir(dir).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
      list << QDir(dir).filePath(f);
    return list;
  }();
  return files;
}

// Threads: 0 one picture per core, 1 one after the other. The pauses that give the main window
// time for its temporary files are left out: these files are on disc before the run.
void BM_BatchProcessor_Jpeg800(benchmark::State& state) {
  BatchBenchApplication();
  const QStringList sources = BatchSources();
  const int saved = BatchProcessor_PausePercent;
  BatchProcessor_PausePercent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir work;
    TbatchProcessor p;
    p.Init();
    p.Threads = int32_t(state.range(0));
    p.SaveQuality = 85;
    for (const QString& f : sources) {
      const QString copy = QDir(work.path()).filePath(QFileInfo(f).fileName());
      QFile::copy(f, copy);
      p.Files << copy;
    }
    auto resize = p.CreateScriptByName(QStringLiteral("Resize"));
    TBatch_Std_BGRA_ParamArray params;
    params[0] = {800, 100000, 100.0, 0xFFFFFF};
    params[1] = {2};
    TBatchScript::SetParams(*resize, params);
    p.AddScript(std::move(resize));
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    p.Resume();
    while (!p.Finished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    p.WaitFor();
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    if (p.FatalException()) state.SkipWithError("the run failed");
    state.counters["pictures"] = double(sources.size());
  }
  BatchProcessor_PausePercent = saved;
}
BENCHMARK(BM_BatchProcessor_Jpeg800)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The thumbnails browser: a cached folder of 1000 pictures until every visible thumb is drawn,
// scrolling repaints, and a cold folder of 100 camera-sized JPEGs made into thumbnails.
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <cmath>
#include <memory>

#include "BenchMain.h"
#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Comps/ThumbsLoader.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageEnIO.h"

namespace {

// A photograph-like picture: smooth colour fields with fine texture.
TIEBitmap PhotoLike(int32_t w, int32_t h, int32_t seed) {
  // The result depends only on w, h and seed, so two folders built with the same arguments hold
  // the same pictures.
  TIEBitmap p;
  p.Allocate(w, h);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = p.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      // Unsigned products wrap by definition, which makes this a cheap repeatable hash. Each
      // channel takes its own three bits of it, a texture of 0 to 7.
      const uint32_t n = (uint32_t(x) * 2654435761u) ^ (uint32_t(y + seed) * 40503u);
      // The sums stay inside a byte: at most 128 + 90 + 7 = 225 and at least 128 - 90 = 38, so the
      // cast never wraps into a false edge.
      row[3 * x] = uint8_t(128 + 90 * std::sin((x + seed) / 300.0) + (n & 7));
      row[3 * x + 1] = uint8_t(128 + 90 * std::cos(y / 200.0) + ((n >> 3) & 7));
      row[3 * x + 2] = uint8_t(128 + 80 * std::sin((x + y) / 500.0) + ((n >> 6) & 7));
    }
  }
  return p;
}

// Fills its folder in the constructor. The benchmarks hold it as a function-local static, so the
// slow JPEG writing happens once, before the timed loop, however often the benchmark function is
// entered.
struct TFolder {
  QTemporaryDir Dir;
  QString Path;
  TFolder(int count, int32_t w, int32_t h, const char* keepName) {
    // KG_BENCH_DIR keeps the pictures, so other tools can be timed on the same files.
    const QString keep = qEnvironmentVariable("KG_BENCH_DIR");
    Path = keep.isEmpty() ? Dir.path() : QDir(keep).filePath(QString::fromLatin1(keepName));
    QDir().mkpath(Path);
    for (int i = 0; i < count; ++i) {
      const QString file = QDir(Path).filePath(QStringLiteral("p%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
      // A kept file is recognised by name alone. After changing the size or the pattern, clear the
      // kept folder, or the old pictures are measured.
      if (QFileInfo::exists(file)) continue;
      // The seed moves by 37 per file, which shifts the waves and the texture, so the pictures
      // differ from one another.
      TIEBitmap pic = PhotoLike(w, h, i * 37);
      TImageEnIO io(&pic);
      io.SaveToFile(file);
    }
  }
};

// An empty cache path leaves the database calls out, which is how the cold and scrolling cases
// run. Otherwise the location is set before the database is made active.
std::unique_ptr<TThumbsBrowser> NewBrowser(const QString& cache) {
  auto b = std::make_unique<TThumbsBrowser>();
  b->resize(1000, 700);
  b->SetShowCaptions(true);
  if (!cache.isEmpty()) {
    b->SetDBLocation(cache);
    b->SetDBActive(true);
  }
  b->show();
  return b;
}

// Runs the event loop on this thread until done() holds, so the browser's queued work and its
// callbacks can proceed. Gives up with false after 600000 ms, ten minutes.
bool Wait(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 600000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

bool VisibleDrawn(const TThumbsBrowser& b) {
  // Before the folder is listed there is nothing to check, and the loop below would report success
  // at once.
  if (b.ShownThumbs.empty()) return false;
  // Both ends are inclusive.
  for (int32_t i = b.FirstVisibleIndex; i <= b.LastVisibleIndex; ++i)
    if (!b.ShownThumbs[size_t(i)]->Loaded) return false;
  return true;
}

// 1000 cached pictures: from BrowseFolder until every thumb in view is loaded and drawn.
void BM_ThumbsBrowser_CachedFolderVisibleDrawn(benchmark::State& state) {
  Bench_EnsureApplication();
  static TFolder pictures(1000, 640, 480, "cached");
  QTemporaryDir cache;
  {
    // The inner scope destroys the warming browser before a timed one opens the same cache.
    auto warm = NewBrowser(cache.path());
    bool done = false;
    warm->OnfinishedLoading = [&](QObject*) { done = true; };
    warm->BrowseFolder(pictures.Path);
    if (!Wait([&] { return done; })) state.SkipWithError("warming the cache did not end");
  }
  for (auto _ : state) {
    auto b = NewBrowser(cache.path());
    QElapsedTimer clock;
    // Started after the browser is built and shown, so only the browsing is timed.
    clock.start();
    b->BrowseFolder(pictures.Path);
    Wait([&] { return VisibleDrawn(*b); });
    // Loaded thumbs may still have paint events waiting; this pass delivers them inside the
    // measured time.
    QCoreApplication::processEvents();
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    state.counters["thumbs"] = double(b->ThumbsCount());
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ThumbsBrowser_CachedFolderVisibleDrawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Scrolling a grid of 1000 loaded thumbs one small step at a time: frames per second.
void BM_ThumbsBrowser_ScrollRepaint(benchmark::State& state) {
  Bench_EnsureApplication();
  auto b = NewBrowser(QString());
  b->SetShowCaptions(true);
  TIEBitmap pic = PhotoLike(100, 75, 1);
  for (int i = 0; i < 1000; ++i) b->AddIEBitmapThumb(&pic, QStringLiteral("picture %1.jpg").arg(i));
  int64_t frames = 0;
  for (auto _ : state) {
    const int32_t next = b->ScrollBar->value() + b->ScrollBar->singleStep();
    // Reaching the end wraps to the start, so every step still moves the view: with a maximum of
    // 5000 and a step of 20, the step from 4980 goes back to Min.
    b->ScrollTo(next >= b->ScrollBar->maximum() ? b->ScrollBar->Min : next);
    // repaint() draws before it returns, whereas update() could merge several steps into one
    // frame.
    b->repaint();
    ++frames;
  }
  // Without UseRealTime the rate is taken over this thread's CPU time.
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ThumbsBrowser_ScrollRepaint)->Unit(benchmark::kMillisecond);

// 100 JPEGs of 3000 x 2000, no cache: from BrowseFolder until the loader has made every thumb.
void BM_ThumbsBrowser_ColdJpegThumbnails(benchmark::State& state) {
  Bench_EnsureApplication();
  static TFolder pictures(100, 3000, 2000, "cold");
  for (auto _ : state) {
    auto b = NewBrowser(QString());
    b->SetBuffer_ThumbSize(160);
    b->SetThumbSize(160);
    bool done = false;
    b->OnfinishedLoading = [&](QObject*) { done = true; };
    QElapsedTimer clock;
    clock.start();
    b->BrowseFolder(pictures.Path);
    Wait([&] { return done; });
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    int loaded = 0;
    // Adds 1 only for a thumb that is loaded and has a picture, so the counter shows when some
    // thumbnails were not made. The clock has already been read.
    for (const TThumbEx* t : b->AllThumbs) loaded += t->Loaded && !t->Picture.Empty();
    state.counters["thumbs"] = loaded;
  }
}
BENCHMARK(BM_ThumbsBrowser_ColdJpegThumbnails)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The same 100 files through vipsthumbnail (shrink-on-load, its default threads), written to JPEG
// files: the peer the cold case is measured against in the same run.
void BM_Vipsthumbnail_ColdJpegThumbnails(benchmark::State& state) {
  Bench_EnsureApplication();
  const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
  if (vips.isEmpty()) {
    state.SkipWithError("vipsthumbnail is not installed");
    return;
  }
  // A separate static from the one in the cold benchmark: the two share files only when
  // KG_BENCH_DIR is set, and otherwise hold equal pictures in two temporary folders.
  static TFolder pictures(100, 3000, 2000, "cold");
  QStringList args{QStringLiteral("-s"), QStringLiteral("160x160"), QStringLiteral("-o")};
  QTemporaryDir out;
  // vipsthumbnail replaces %s with the input's base name; the full path keeps its output out of
  // the source folder.
  args << QDir(out.path()).filePath(QStringLiteral("%s.jpg"));
  for (const QString& f : QDir(pictures.Path).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
    args << QDir(pictures.Path).filePath(f);
  for (auto _ : state) {
    QProcess p;
    QElapsedTimer clock;
    // Started before the launch, so process start-up counts too.
    clock.start();
    p.start(vips, args);
    // waitForFinished also returns false when the program could not be started.
    if (!p.waitForFinished(600000) || p.exitCode() != 0) state.SkipWithError("vipsthumbnail failed");
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
  }
}
// The work runs in a child process, whose CPU time the benchmark does not see, hence the manual
// time.
BENCHMARK(BM_Vipsthumbnail_ColdJpegThumbnails)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

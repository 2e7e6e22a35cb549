// Opening and saving a 6000 x 4000 picture through the picture road: JPEG at quality 90 and PNG.
#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <cmath>

#include "document/ImageIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"

namespace {

struct TPictureFiles {
  QTemporaryDir Dir;
  TBitmap Picture;
  QString Jpeg, Png, Error;
  bool Saved = false;
  TPictureFiles() : Picture(6000, 4000, pf24bit) {
    // A photograph-like picture: smooth colour fields with fine texture.
    for (int32_t y = 0; y < Picture.Height(); ++y) {
      uint8_t* row = Picture.ScanLine(y);
      for (int32_t x = 0; x < Picture.Width(); ++x) {
        const uint32_t n = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u);
        row[3 * x] = uint8_t(128 + 90 * std::sin(x / 300.0) + (n & 7));
        row[3 * x + 1] = uint8_t(128 + 90 * std::cos(y / 200.0) + ((n >> 3) & 7));
        row[3 * x + 2] = uint8_t(128 + 80 * std::sin((x + y) / 500.0) + ((n >> 6) & 7));
      }
    }
    // KG_BENCH_DIR keeps the pictures, so other tools can be timed on the same files.
    const QString keep = qEnvironmentVariable("KG_BENCH_DIR");
    const QDir dir(keep.isEmpty() ? Dir.path() : keep);
    Jpeg = dir.filePath(QStringLiteral("bench.jpg"));
    Png = dir.filePath(QStringLiteral("bench.png"));
    Saved = ImgIO_SaveByExtension(Picture, Jpeg, 90, false, false, false, 24, true, &Error) &&
            ImgIO_SaveByExtension(Picture, Png, 90, false, false, false, 24, true, &Error);
  }
};

TPictureFiles& Files() {
  static TPictureFiles files;
  return files;
}

// A save that writes nothing would time nothing: stop the benchmark with the reason.
bool Ready(benchmark::State& state) {
  if (!Files().Saved) state.SkipWithError(Files().Error.toStdString().c_str());
  return Files().Saved;
}

bool Save(benchmark::State& state, const QString& name) {
  QString error;
  if (ImgIO_SaveByExtension(Files().Picture, name, 90, false, false, false, 24, true, &error)) return true;
  state.SkipWithError(error.toStdString().c_str());
  return false;
}

// Megapixels a second, to set beside other tools.
void CountPixels(benchmark::State& state) {
  state.counters["MP/s"] = benchmark::Counter(Files().Picture.Width() * Files().Picture.Height() / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PictureRoad_OpenJpeg(benchmark::State& state) {
  if (!Ready(state)) return;
  TPictureFiles& f = Files();
  TBitmap out;
  for (auto _ : state) ImgIO_LoadPicture(out, f.Jpeg, QString());
  CountPixels(state);
}
BENCHMARK(BM_PictureRoad_OpenJpeg)->Unit(benchmark::kMillisecond);

void BM_PictureRoad_SaveJpeg(benchmark::State& state) {
  if (!Ready(state)) return;
  const QString name = Files().Dir.filePath(QStringLiteral("out.jpg"));
  for (auto _ : state)
    if (!Save(state, name)) break;
  CountPixels(state);
}
BENCHMARK(BM_PictureRoad_SaveJpeg)->Unit(benchmark::kMillisecond);

void BM_PictureRoad_OpenPng(benchmark::State& state) {
  if (!Ready(state)) return;
  TPictureFiles& f = Files();
  TBitmap out;
  for (auto _ : state) ImgIO_LoadPicture(out, f.Png, QString());
  CountPixels(state);
}
BENCHMARK(BM_PictureRoad_OpenPng)->Unit(benchmark::kMillisecond);

void BM_PictureRoad_SavePng(benchmark::State& state) {
  if (!Ready(state)) return;
  const QString name = Files().Dir.filePath(QStringLiteral("out.png"));
  for (auto _ : state)
    if (!Save(state, name)) break;
  CountPixels(state);
}
BENCHMARK(BM_PictureRoad_SavePng)->Unit(benchmark::kMillisecond);

// The PNG save on a given number of threads (0 = every core), the one-thread time included.
void BM_PictureRoad_SavePngThreads(benchmark::State& state) {
  if (!Ready(state)) return;
  const QString name = Files().Dir.filePath(QStringLiteral("out.png"));
  BE_SetMaxThreads(int32_t(state.range(0)));
  for (auto _ : state)
    if (!Save(state, name)) break;
  BE_SetMaxThreads(0);
  CountPixels(state);
}
BENCHMARK(BM_PictureRoad_SavePngThreads)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

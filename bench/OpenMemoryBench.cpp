// Peak memory of opening a large picture, set against the picture's own bytes (3 a pixel at 24
// bits): the reading road into the project's picture, then its working copy written beside it,
// once straight from the picture (a synchronous save) and once through a copy in memory as the
// save thread takes it. Reported as resident bytes a pixel above where the open started, from the
// kernel's peak (VmHWM, reset before each step); the time is beside the point.
#include <benchmark/benchmark.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <string>

#include "BenchMain.h"
#include "document/ImageIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Streams.h"

namespace {

constexpr int32_t Width = 8000, Height = 6000;  // 48 megapixels: 144 MB at 24 bits

struct TLargeFiles {
  QTemporaryDir Dir;
  QString Jpeg, Png, Error;
  bool Saved = false;
  TLargeFiles() {
    TBitmap picture(Width, Height, pf24bit);
    for (int32_t y = 0; y < Height; ++y) {
      uint8_t* row = picture.ScanLine(y);
      for (int32_t x = 0; x < Width; ++x) {
        const uint32_t n = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u);
        row[3 * x] = uint8_t(x * 255 / Width + (n & 7));
        row[3 * x + 1] = uint8_t(y * 255 / Height + ((n >> 3) & 7));
        row[3 * x + 2] = uint8_t((x + y) * 255 / (Width + Height));
      }
    }
    Jpeg = Dir.filePath(QStringLiteral("large.jpg"));
    Png = Dir.filePath(QStringLiteral("large.png"));
    Saved = ImgIO_SaveByExtension(picture, Jpeg, 90, false, false, false, 24, true, &Error) &&
            ImgIO_SaveByExtension(picture, Png, 90, false, false, false, 24, true, &Error);
  }
};

void OpenPeak(benchmark::State& State, bool Png) {
  Bench_EnsureApplication();
  static TLargeFiles files;
  if (!files.Saved) {
    State.SkipWithError(files.Error.toStdString().c_str());
    return;
  }
  const QString name = Png ? files.Png : files.Jpeg;
  const QString working = files.Dir.filePath(QStringLiteral("working.bmp"));
  double read = 0, straight = 0, copied = 0;
  for (auto _ : State) {
    const int64_t start = Bench_StartPeak(State);
    if (start < 0) return;
    TBitmap picture;
    int32_t dpi = 0;
    ImgIO_LoadPictureForProject(picture, name, 0, QString(), dpi);
    read = double(Bench_StatusBytes("VmHWM:") - start);
    Bench_ResetPeak();
    picture.SaveToFile(working);
    straight = double(Bench_StatusBytes("VmHWM:") - start);
    Bench_ResetPeak();
    {
      TMemoryStream copy;
      picture.SaveToStream(copy);
      WriteFileAtomic(working, copy.Memory(), copy.Size());
    }
    copied = double(Bench_StatusBytes("VmHWM:") - start);
  }
  const double pixels = double(Width) * Height;
  State.counters["read B/px"] = read / pixels;
  State.counters["working copy straight B/px"] = straight / pixels;
  State.counters["working copy by thread B/px"] = copied / pixels;
  State.counters["picture B/px"] = 3;
}

void BM_OpenPeakMemory_Jpeg(benchmark::State& State) { OpenPeak(State, false); }
void BM_OpenPeakMemory_Png(benchmark::State& State) { OpenPeak(State, true); }
BENCHMARK(BM_OpenPeakMemory_Jpeg)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OpenPeakMemory_Png)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

// Camera raw through its decoder process against the same decoding in the editor's own process
// (arg 1: in the process, as before): a 24-megapixel DNG opened, and a cold folder of 200 DNGs
// with their previews made into thumbnails; and the metadata read of each, which stays in the
// editor's process.
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <functional>
#include <memory>

#include "BenchMain.h"
#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "platform/imaging/IECodecs.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/imaging/RawDecoderClient.h"
#include "platform/rawdecoder/RawDecode.h"
#include "tests/support/TestDng.h"

namespace {

struct TRawFiles {
  QTemporaryDir Dir;
  QString Large, Folder;
  QByteArray LargeBytes;
  TRawFiles() {
    Large = Dir.filePath(QStringLiteral("large.dng"));
    WriteTestDng(Large, 6000, 4000);
    QFile f(Large);
    if (f.open(QIODevice::ReadOnly)) LargeBytes = f.readAll();
    Folder = Dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(Folder);
    for (int i = 0; i < 200; ++i)
      WriteTestDngWithRgbPreview(QDir(Folder).filePath(QStringLiteral("r%1.dng").arg(i, 4, 10, QLatin1Char('0'))), 320,
                                 240);
  }
};

TRawFiles& Files() {
  static TRawFiles files;
  return files;
}

// Arg 1: the decoding in this process, as before it had a process of its own.
struct TWhere {
  explicit TWhere(benchmark::State& state) {
    RawDecoder::Limits().DecodeHere = state.range(0) ? &RawDecoder::Decode : nullptr;
    state.SetLabel(state.range(0) ? "in the editor's process" : "in the decoder process");
  }
  ~TWhere() { RawDecoder::Limits().DecodeHere = nullptr; }
};

void BM_RawRoad_Open24MpDng(benchmark::State& state) {
  const TWhere where(state);
  const QByteArray& bytes = Files().LargeBytes;
  if (bytes.isEmpty()) state.SkipWithError("the DNG was not written");
  TIEBitmap pic;
  for (auto _ : state) {
    TImageEnIO io(&pic);
    io.LoadFromBuffer(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), ioRAW);
  }
  state.counters["MP"] = pic.Width() * double(pic.Height()) / 1e6;
}
BENCHMARK(BM_RawRoad_Open24MpDng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// What each thumb asks first: the parameters and the preview of a small DNG.
void BM_RawRoad_SmallDngParams(benchmark::State& state) {
  const TWhere where(state);
  const QString name = QDir(Files().Folder).filePath(QStringLiteral("r0000.dng"));
  for (auto _ : state) {
    TImageEnIO io;
    io.ParamsFromFile(name);
  }
}
BENCHMARK(BM_RawRoad_SmallDngParams)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The EXIF read of the same file (exiv2), part of each open above.
void BM_RawRoad_Metadata24MpDng(benchmark::State& state) {
  const QByteArray& bytes = Files().LargeBytes;
  for (auto _ : state) {
    TIOParams params;
    IECodec::ReadMetadata(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), params);
  }
}
BENCHMARK(BM_RawRoad_Metadata24MpDng)->Unit(benchmark::kMillisecond);

// 200 DNGs with a 320 x 240 preview, no cache: from BrowseFolder until every thumb is made.
void BM_ThumbsBrowser_ColdRawThumbnails(benchmark::State& state) {
  Bench_EnsureApplication();
  const TWhere where(state);
  const QString folder = Files().Folder;
  for (auto _ : state) {
    auto b = std::make_unique<TThumbsBrowser>();
    b->resize(1000, 700);
    b->SetBuffer_ThumbSize(160);
    b->SetThumbSize(160);
    b->show();
    bool done = false;
    b->OnfinishedLoading = [&](QObject*) { done = true; };
    QElapsedTimer clock;
    clock.start();
    b->BrowseFolder(folder);
    while (!done && clock.elapsed() < 600000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    int loaded = 0;
    for (const TThumbEx* t : b->AllThumbs) loaded += t->Loaded && !t->Picture.Empty();
    state.counters["thumbs"] = loaded;
  }
}
BENCHMARK(BM_ThumbsBrowser_ColdRawThumbnails)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

// Decoding a 6000 x 4000 PNG held in memory, as our writer saves it by default (every row filtered
// by its best filter): the one-pass road beside libpng's row reader alone. The file read and the
// rest of the picture road are in PictureIOBench.
#include <benchmark/benchmark.h>

#include "bench/BenchPhoto.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/imaging/PngInflate.h"

namespace {

const QByteArray& PhotoPng() {
  static const QByteArray file = [] {
    const std::unique_ptr<TBitmap> photo = MakeBenchPhoto();
    TIEBitmap picture = TIEBitmap::Borrowing(*photo);
    TImageEnIO io(&picture);
    return io.SaveToBuffer(QStringLiteral("png"));
  }();
  return file;
}

// Arg 1: the one-pass road; 0: libpng alone.
void BM_PngRead_Photo(benchmark::State& state) {
  const QByteArray& file = PhotoPng();
  const auto* data = reinterpret_cast<const uint8_t*>(file.constData());
  for (auto _ : state) {
    TIEBitmap picture;
    TIOParams params;
    IECodec::ReadPNG(data, size_t(file.size()), picture, params, false, state.range(0) != 0);
    benchmark::DoNotOptimize(picture.ScanLine(0));
  }
  SetBenchRate(state);
}
BENCHMARK(BM_PngRead_Photo)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

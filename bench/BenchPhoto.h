#pragma once
// The 6000 x 4000 photo-like 24-bit picture of the pixel benchmarks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/vcl/Bitmap.h"

constexpr int32_t BenchWidth = 6000, BenchHeight = 4000;

// Smooth gradients with some texture, every level present.
inline std::unique_ptr<TBitmap> MakeBenchPhoto() {
  auto p = std::make_unique<TBitmap>(BenchWidth, BenchHeight, pf24bit);
  for (int32_t y = 0; y < BenchHeight; ++y) {
    uint8_t* r = p->ScanLine(y);
    for (int32_t x = 0; x < BenchWidth; ++x, r += 3) {
      r[0] = uint8_t(x * 255 / BenchWidth + ((x * 7 + y * 3) & 15));
      r[1] = uint8_t(y * 255 / BenchHeight + ((x ^ y) & 7));
      r[2] = uint8_t((x + y) * 255 / (BenchWidth + BenchHeight));
    }
  }
  return p;
}

// Megapixels per second of a whole-picture operation.
inline void SetBenchRate(benchmark::State& state) {
  state.counters["MP/s"] = benchmark::Counter(double(BenchWidth) * BenchHeight / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// Writes a 24-bit picture as a binary PPM (R, G, B), for the peers to read.
inline void WriteBenchPpm(const TBitmap& picture, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", picture.Width(), picture.Height());
  std::string row(size_t(picture.Width()) * 3, '\0');
  for (int32_t y = 0; y < picture.Height(); ++y) {
    const uint8_t* s = picture.ScanLine(y);
    for (int32_t x = 0; x < picture.Width(); ++x) {
      row[size_t(x) * 3] = char(s[x * 3 + 2]);
      row[size_t(x) * 3 + 1] = char(s[x * 3 + 1]);
      row[size_t(x) * 3 + 2] = char(s[x * 3]);
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
}

// PNG writing: true colour rows are filtered and compressed in groups on threads. What we write
// must read back byte for byte through libpng itself and through our reader, for every filter
// choice and odd widths, and the file must not depend on the number of threads.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/imaging/ImageEnIO.h"
#include "platform/imaging/PngDeflate.h"
#include "platform/vcl/RowBands.h"

namespace {

// Gradients, flat runs and noise, so that every filter type wins somewhere.
TIEBitmap Picture(int w, int h, bool alpha) {
  TIEBitmap p;
  p.Allocate(w, h);
  uint32_t seed = 7;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = p.ScanLine(y);
    uint8_t* a = alpha ? p.AlphaLine(y) : nullptr;
    for (int x = 0; x < w; ++x) {
      seed = seed * 134775813u + 1;
      const int band = (y / 5) % 3;
      row[3 * x] = uint8_t(band == 0 ? x * 3 + y : band == 1 ? 200 : seed >> 24);
      row[3 * x + 1] = uint8_t(y * 255 / std::max(1, h - 1));
      row[3 * x + 2] = uint8_t((x * x + y) & 0xFF);
      if (a) a[x] = uint8_t(x == 0 ? 0 : 255 - (x + y) % 256);
    }
  }
  return p;
}

QByteArray SavePng(const TIEBitmap& picture, bool alpha, int32_t filter) {
  TIEBitmap copy = picture;
  TImageEnIO io(&copy);
  io.Params.BitsPerSample = 8;
  io.Params.SamplesPerPixel = alpha ? 4 : 3;
  io.Params.PNG_Filter = filter;
  return io.SaveToBuffer(QStringLiteral("png"));
}

// libpng's own reading of the file, as blue, green, red (and alpha) bytes.
std::vector<uint8_t> ReadWithLibpng(const QByteArray& file, bool alpha, int& w, int& h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.constData(), size_t(file.size()))) return {};
  image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  w = int(image.width);
  h = int(image.height);
  return out;
}

struct TCase {
  int Width;
  bool Alpha;
  int32_t Filter;  // the save option: -1 adaptive, 0 none, 1 sub, 2 Paeth
};

class PngWrite : public ::testing::TestWithParam<TCase> {};

TEST_P(PngWrite, ReadsBackIdenticalThroughLibpngAndOurReader) {
  const TCase c = GetParam();
  const int h = c.Width > 1000 ? 120 : 13;  // the wide pictures span several groups of rows
  const TIEBitmap picture = Picture(c.Width, h, c.Alpha);
  const QByteArray file = SavePng(picture, c.Alpha, c.Filter);

  int w = 0, rh = 0;
  const std::vector<uint8_t> decoded = ReadWithLibpng(file, c.Alpha, w, rh);
  ASSERT_FALSE(decoded.empty()) << "libpng could not read the file";
  ASSERT_EQ(w, c.Width);
  ASSERT_EQ(rh, h);
  const size_t n = c.Alpha ? 4 : 3;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < c.Width; ++x)
      for (size_t k = 0; k < n; ++k) {
        const uint8_t want = k < 3 ? picture.ScanLine(y)[3 * x + int(k)] : picture.AlphaLine(y)[x];
        ASSERT_EQ(decoded[(size_t(y) * size_t(c.Width) + size_t(x)) * n + k], want)
            << "libpng, pixel " << x << "," << y << " byte " << k;
      }

  TIEBitmap back;
  TImageEnIO in(&back);
  in.LoadFromBuffer(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()), ioPNG);
  ASSERT_EQ(back.Width(), c.Width);
  ASSERT_EQ(back.Height(), h);
  ASSERT_EQ(back.HasAlphaChannel(), c.Alpha);
  for (int y = 0; y < h; ++y) {
    ASSERT_EQ(std::memcmp(back.ScanLine(y), picture.ScanLine(y), size_t(c.Width) * 3), 0) << "our reader, row " << y;
    if (c.Alpha) {
      ASSERT_EQ(std::memcmp(back.AlphaLine(y), picture.AlphaLine(y), size_t(c.Width)), 0) << "alpha row " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WidthsAndFilters, PngWrite,
                         ::testing::Values(TCase{1, false, -1}, TCase{7, false, -1}, TCase{33, false, -1},
                                           TCase{6001, false, -1}, TCase{7, true, -1}, TCase{6001, true, -1},
                                           TCase{33, false, 0}, TCase{33, false, 1}, TCase{33, true, 2},
                                           TCase{1, true, 2}));

// Undoes one filtered row as the PNG format defines it.
void Unfilter(uint8_t type, const uint8_t* f, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) {
    const int a = i >= bpp ? out[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
    int pred = 0;
    if (type == 1) pred = a;
    else if (type == 2) pred = b;
    else if (type == 3) pred = (a + b) / 2;
    else if (type == 4) {
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }
    out[i] = uint8_t(f[i] + pred);
  }
}

// Every filter type on its own (the save options reach only some of them), widths from one pixel
// up, several groups: inflating and unfiltering gives the rows back.
TEST(PngCompressRows, EveryFilterTypeInflatesAndUnfiltersToTheRows) {
  for (const int width : {1, 7, 33, 6001})
    for (const int channels : {3, 4})
      for (int32_t filter = -1; filter <= 4; ++filter) {
        SCOPED_TRACE(testing::Message() << "width " << width << " channels " << channels << " filter " << filter);
        const int h = width == 6001 ? 70 : 9;  // 6001 x 4 x 70 bytes span two groups
        const size_t bytes = size_t(width) * size_t(channels);
        std::vector<uint8_t> raw(bytes * size_t(h));
        uint32_t seed = 99;
        for (size_t i = 0; i < raw.size(); ++i) {
          seed = seed * 1664525u + 1013904223u;
          raw[i] = uint8_t((i / bytes) % 4 == 0 ? seed >> 24 : (i % bytes) * 5 + i / bytes);
        }
        QByteArray z;
        for (const QByteArray& piece : PNG_CompressRows(width, h, channels, 6, filter, [&](int32_t y, uint8_t* out) {
               std::memcpy(out, raw.data() + size_t(y) * bytes, bytes);
             }))
          z += piece;
        std::vector<uint8_t> filtered((bytes + 1) * size_t(h));
        uLongf got = uLongf(filtered.size());
        ASSERT_EQ(uncompress(filtered.data(), &got, reinterpret_cast<const Bytef*>(z.constData()), uLong(z.size())), Z_OK);
        ASSERT_EQ(got, filtered.size());
        std::vector<uint8_t> prev(bytes, 0), row(bytes);
        for (int y = 0; y < h; ++y) {
          const uint8_t* f = filtered.data() + size_t(y) * (bytes + 1);
          if (filter >= 0) {
            ASSERT_EQ(f[0], filter);
          }
          ASSERT_LE(f[0], 4);
          Unfilter(f[0], f + 1, prev.data(), bytes, size_t(channels), row.data());
          ASSERT_EQ(std::memcmp(row.data(), raw.data() + size_t(y) * bytes, bytes), 0) << "row " << y;
          prev = row;
        }
      }
}

// Every level, over several groups whose rows are noise, flat or ramps, so that stored, fixed
// and dynamic blocks all end groups that the next one continues: the stream inflates to the rows.
TEST(PngCompressRows, EveryLevelJoinsItsGroupsIntoOneStream) {
  const int width = 3001, channels = 4, h = 400;  // about 4.8 MB: five groups
  const size_t bytes = size_t(width) * channels;
  std::vector<uint8_t> raw(bytes * size_t(h));
  uint32_t seed = 3;
  for (size_t i = 0; i < raw.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    const size_t y = i / bytes;
    raw[i] = uint8_t(y % 90 < 30 ? seed >> 24 : y % 90 < 60 ? 77 : (i % bytes) / 7 + y);
  }
  for (int32_t level = 0; level <= 9; ++level) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    QByteArray z;
    for (const QByteArray& piece : PNG_CompressRows(width, h, channels, level, 0, [&](int32_t y, uint8_t* out) {
           std::memcpy(out, raw.data() + size_t(y) * bytes, bytes);
         }))
      z += piece;
    std::vector<uint8_t> filtered((bytes + 1) * size_t(h) + 1);
    uLongf got = uLongf(filtered.size());
    ASSERT_EQ(uncompress(filtered.data(), &got, reinterpret_cast<const Bytef*>(z.constData()), uLong(z.size())), Z_OK);
    ASSERT_EQ(got, filtered.size() - 1);
    for (int y = 0; y < h; ++y)
      ASSERT_EQ(std::memcmp(filtered.data() + size_t(y) * (bytes + 1) + 1, raw.data() + size_t(y) * bytes, bytes), 0)
          << "row " << y;
  }
}

// The adaptive choice takes the type whose filtered bytes, read as signed, have the least sum of
// sizes (the first such type on a tie), on rows long and short, noisy and smooth.
TEST(PngFilterRow, AdaptiveChoiceTakesTheLeastSumOfSignedBytes) {
  uint32_t seed = 5;
  for (const int width : {1, 7, 33, 6001})
    for (const int bpp : {3, 4})
      for (int kind = 0; kind < 5; ++kind) {
        SCOPED_TRACE(testing::Message() << "width " << width << " bpp " << bpp << " kind " << kind);
        const size_t n = size_t(width) * size_t(bpp);
        std::vector<uint8_t> prev(n), row(n), out(n + 1);
        for (size_t i = 0; i < n; ++i) {
          seed = seed * 1664525u + 1013904223u;
          const uint8_t noise = uint8_t(seed >> 24);
          // Noise, a ramp, a ramp with the row above far off, small noise round a level, and flat
          // rows where only the average rounded down predicts exactly.
          prev[i] = kind == 0 ? uint8_t(seed >> 16) : kind == 2 ? uint8_t(255 - i) : kind == 4 ? 2 : uint8_t(i * 3 + 1);
          row[i] = kind == 0 ? noise : kind == 3 ? uint8_t(128 + (noise & 15)) : kind == 4 ? 1 : uint8_t(i * 3 + (noise & 3));
        }
        uint32_t best = UINT32_MAX;
        int want = -1;
        for (int t = 0; t <= 4; ++t) {
          ASSERT_EQ(PNG_FilterRow(row.data(), prev.data(), n, bpp, t, out.data()), t);
          uint32_t sum = 0;
          for (size_t i = 1; i <= n; ++i) sum += uint32_t(std::abs(int(int8_t(out[i]))));
          if (sum < best) {
            best = sum;
            want = t;
          }
        }
        EXPECT_EQ(PNG_FilterRow(row.data(), prev.data(), n, bpp, -1, out.data()), want);
      }
}

TEST(PngWrite, FileIsTheSameForAnyNumberOfThreads) {
  const TIEBitmap picture = Picture(6001, 150, false);  // several groups of rows
  BE_SetMaxThreads(1);
  const QByteArray one = SavePng(picture, false, -1);
  BE_SetMaxThreads(5);
  const QByteArray five = SavePng(picture, false, -1);
  BE_SetMaxThreads(0);
  EXPECT_EQ(one, five);
}

}  // namespace

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"
#include "support/PictureCompare.h"

namespace {

// The equalisation one pixel at a time over the whole picture: counts, the classic mapping, the
// pixels mapped.
void EqualizePixelByPixel(TBitmap& b) {
  const int bpp = b.PixelFormat() == pf8bit ? 1 : b.PixelFormat() == pf24bit ? 3 : 4;
  const int channels = bpp == 1 ? 1 : 3;
  std::array<std::array<int64_t, 256>, 3> counts{};
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      for (int c = 0; c < channels; ++c) ++counts[size_t(c)][b.ScanLine(y)[x * bpp + c]];
  const int64_t total = int64_t(b.Width()) * b.Height();
  std::array<std::array<uint8_t, 256>, 3> map{};
  for (int c = 0; c < channels; ++c) {
    int64_t first = 0;
    for (int v = 0; v < 256 && first == 0; ++v) first = counts[size_t(c)][size_t(v)];
    const int64_t span = total - first;
    int64_t cdf = 0;
    for (int v = 0; v < 256; ++v) {
      cdf += counts[size_t(c)][size_t(v)];
      map[size_t(c)][size_t(v)] =
          span <= 0 ? uint8_t(v) : uint8_t(cdf <= first ? 0 : ((cdf - first) * 255 + span / 2) / span);
    }
  }
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      for (int c = 0; c < channels; ++c) {
        uint8_t& v = b.ScanLine(y)[x * bpp + c];
        v = map[size_t(c)][v];
      }
}

// A cut-out of the rectangle equalised as a picture of its own and put back.
void EqualizeCutOut(TBitmap& b, const TRect& r) {
  const int bpp = b.PixelFormat() == pf8bit ? 1 : b.PixelFormat() == pf24bit ? 3 : 4;
  TBitmap cut(r.Right - r.Left, r.Bottom - r.Top, b.PixelFormat());
  for (int y = r.Top; y < r.Bottom; ++y)
    std::memcpy(cut.ScanLine(y - r.Top), b.ScanLine(y) + r.Left * bpp, size_t(cut.Width() * bpp));
  EqualizePixelByPixel(cut);
  for (int y = r.Top; y < r.Bottom; ++y)
    std::memcpy(b.ScanLine(y) + r.Left * bpp, cut.ScanLine(y - r.Top), size_t(cut.Width() * bpp));
}

}  // namespace

TEST(ImagingProc, HistAutoEqualizeSpreadsLevelsPerChannel) {
  TBitmap b;
  // Blue holds four levels in equal numbers; green one level; the fourth byte must stay.
  MakePicture(b, 4, 4, pf32bit, [](int x, int, int c) { return uint8_t(c == 0 ? 100 + x : c == 1 ? 60 : c == 2 ? 10 * x : 33); });
  TImageEnProc proc(&b);
  proc.HistAutoEqualize();
  TBitmap expected;
  MakePicture(expected, 4, 4, pf32bit, [](int x, int, int c) { return uint8_t(c == 0 ? 85 * x : c == 1 ? 60 : c == 2 ? 85 * x : 33); });
  EXPECT_TRUE(PicturesEqual(expected, b));
  TBitmap odd(2, 2, pf16bit);
  odd.ScanLine(0)[0] = 7;
  TImageEnProc(&odd).HistAutoEqualize();
  EXPECT_EQ(odd.ScanLine(0)[0], 7);
}

// Pictures of several 64-byte steps a row and a piece of one, levels bunched unevenly in each
// channel (a dark blue, a bright red), large enough to be counted in several bands: the whole
// picture and a rectangle of it, on one thread and on several, give the bytes of the pixel-by-pixel equalisation.
TEST(ImagingProc, HistAutoEqualizeGivesThePixelByPixelBytes) {
  const TRect whole{0, 0, 1031, 263}, inside{3, 2, 1020, 260}, column{5, 0, 6, 263};
  for (int format : {pf8bit, pf24bit, pf32bit}) {
    TBitmap picture;
    MakePicture(picture, 1031, 263, format, [](int x, int y, int c) {
      const uint32_t h = uint32_t(x * 131 + y * 29 + c * 71) * 2654435761u >> 24;
      return uint8_t(c == 0 ? h / 3 : c == 1 ? h : c == 2 ? 255 - h / 5 : x + y);
    });
    for (const TRect& r : {whole, inside, column})
      for (int threads : {1, 7}) {
        SCOPED_TRACE("format " + std::to_string(format) + ", from column " + std::to_string(r.Left) + " to " +
                     std::to_string(r.Right) + ", threads " + std::to_string(threads));
        TBitmap expected, b;
        expected.Assign(picture);
        EqualizeCutOut(expected, r);
        b.Assign(picture);
        BE_SetMaxThreads(threads);
        if (r.Right - r.Left == 1031 && r.Bottom - r.Top == 263)
          TImageEnProc(&b).HistAutoEqualize();
        else
          TImageEnProc(&b).HistAutoEqualize(r);
        BE_SetMaxThreads(0);
        EXPECT_FALSE(PicturesEqual(picture, b));
        EXPECT_TRUE(PicturesEqual(expected, b));
      }
  }
}

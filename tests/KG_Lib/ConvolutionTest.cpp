/*
 * Kernel building is checked first, then Tbitmapeditor's 5 x 5 convolution is compared with a slow
 * reference that sums 25 samples for each channel. The reference reads an untouched copy of the
 * picture, so pixels already written cannot feed into later sums. The last test uses cases whose
 * result is known without the reference: identity presets, a kernel summing to 0 and calls that
 * must be ignored.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "KG_Lib/BitmapEditor.h"
#include "PixelOracle.h"

using K = Tbitmapeditor::TbeKernel5x5;

namespace {
// The convolution at one channel by its definition: samples clamped into the rectangle.
int Reference(const TBitmap& before, TInclusiveRect r, int x, int y, int c, const K& k, int divisor) {
  const int bpp = BytesPerPixel(before);
  int sum = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      // Samples beyond the rectangle repeat its nearest edge pixel, even where the picture goes
      // on: with Left = 3, x = 3 and dx = -2 column 3 is read.
      const int sx = Tbitmapeditor::ClampIndex(x, r.Left, r.Right, dx),
                sy = Tbitmapeditor::ClampIndex(y, r.Top, r.Bottom, dy);
      sum += before.ScanLine(sy)[sx * bpp + c] * k[size_t((dy + 2) * 5 + dx + 2)];
    }
  // The integer division drops the fraction before limiting: 4600 / 16 gives 287, then 255. A
  // divisor of 0 counts as 1.
  return std::clamp(sum / (divisor == 0 ? 1 : divisor), 0, 255);
}
}  // namespace

TEST(Convolution, KernelsFromValuesAndPresets) {
  K k;
  int32_t d = 0;
  // Ten values fill the inner 3 x 3 block row by row, from k[6] to k[18], and the tenth is the
  // divisor. With 26 values the whole kernel is filled and the last is the divisor.
  Tbitmapeditor::MakeConvolutionKernel(k, d, {1, 2, 3, 4, 5, 6, 7, 8, 9, 7});
  EXPECT_EQ(d, 7);
  EXPECT_EQ(k[6], 1);
  EXPECT_EQ(k[12], 5);
  EXPECT_EQ(k[18], 9);
  EXPECT_EQ(std::accumulate(k.begin(), k.end(), 0), 45) << "outer ring 0";
  std::vector<int32_t> v(26);
  std::iota(v.begin(), v.end(), 1);
  Tbitmapeditor::MakeConvolutionKernel(k, d, v);
  EXPECT_EQ(k[0], 1);
  EXPECT_EQ(k[24], 25);
  EXPECT_EQ(d, 26);
  // A short list reads no further than it goes.
  Tbitmapeditor::MakeConvolutionKernel(k, d, {3, 3, 3});
  EXPECT_EQ(k[2], 3);
  // k[3] held 4 from the list before, so the 0 shows that old weights are cleared.
  EXPECT_EQ(k[3], 0);
  EXPECT_EQ(d, 0);

  Tbitmapeditor::PresetKernel(d, k, 13);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(k[12], -12);
  EXPECT_EQ(k[6], -1);
  EXPECT_EQ(k[0], 1);
  Tbitmapeditor::PresetKernel(d, k, 4);
  EXPECT_EQ(d, 16);
  EXPECT_EQ(k[12], 28);
  EXPECT_EQ(k[0], 0);
  Tbitmapeditor::PresetKernel(d, k, 14);
  EXPECT_EQ(d, 16) << "unknown presets leave the kernel";

  EXPECT_EQ(Tbitmapeditor::ClampIndex(5, 0, 9, 6), 9);
  EXPECT_EQ(Tbitmapeditor::ClampIndex(1, 0, 9, -2), 0);
  EXPECT_EQ(Tbitmapeditor::ClampIndex(5, 3, 2, 0), 2) << "High tested first";
}

TEST(Convolution, MatchesTheDefinitionInsideTheRectangle) {
  K user{};
  // Sixteen weights of 2 sum to the divisor 32, so flat areas keep their level.
  for (int i : {0, 1, 2, 3, 4, 5, 9, 10, 14, 15, 19, 20, 21, 22, 23, 24}) user[size_t(i)] = 2;  // ring only: radius 2
  K sharpen;
  int32_t sharpenDiv = 0;
  Tbitmapeditor::PresetKernel(sharpenDiv, sharpen, 4);
  K edges;
  int32_t edgeDiv = 0;
  Tbitmapeditor::PresetKernel(edgeDiv, edges, 13);
  const struct { K kernel; int32_t divisor; } kernels[] = {{user, 32}, {sharpen, sharpenDiv}, {edges, edgeDiv}, {sharpen, 0}};
  for (int format : {pf8bit, pf16bit, pf24bit, pf32bit})
    for (const auto& kc : kernels)
      for (TInclusiveRect rect :
           {TInclusiveRect{0, 0, 16, 12}, TInclusiveRect{3, 2, 9, 7}, TInclusiveRect{-4, 5, 2, 40}}) {
        TBitmap before, pic;
        MakeTestPicture(before, 17, 13, format);
        Copy(pic, before);
        Tbitmapeditor ed;
        ed.Convolve(&pic, rect, kc.divisor, kc.kernel);
        // The reference needs the rectangle cut to the picture, or it would read outside the rows:
        // {-4, 5, 2, 40} becomes {0, 5, 2, 12}.
        const TInclusiveRect r{std::max(0, rect.Left), std::max(0, rect.Top), std::min(16, rect.Right),
                               std::min(12, rect.Bottom)};
        // The fourth byte of a 32-bit pixel is left alone; in the other formats each byte is
        // convolved as a channel.
        const int channels = format == pf32bit ? 3 : BytesPerPixel(before);
        int x = r.Left, y = r.Top;
        ASSERT_TRUE(MatchesPixelwise(before, pic, r, [&](uint8_t* p) {
          for (int c = 0; c < channels; ++c) p[c] = uint8_t(Reference(before, r, x, y, c, kc.kernel, kc.divisor));
          // The lambda gets no position, so it counts along itself and relies on the pixels being
          // visited row by row from the left.
          if (++x > r.Right) x = r.Left, ++y;
        })) << format << " rect " << rect.Left << "," << rect.Top;
      }
}

TEST(Convolution, IdentityPresetsAndFlatAreas) {
  TBitmap before, pic;
  MakeTestPicture(before, 9, 6, pf24bit);
  for (int preset : {0, 9}) {
    Copy(pic, before);
    Tbitmapeditor().ConvolvePreset(&pic, TInclusiveRect{0, 0, 8, 5}, preset);
    EXPECT_TRUE(PicturesEqual(before, pic)) << preset;
  }
  // A kernel summing to 0 on a flat picture gives 0.
  MakePicture(pic, 6, 6, pf24bit, [](int, int, int) { return uint8_t(140); });
  Tbitmapeditor().ConvolvePreset(&pic, TInclusiveRect{0, 0, 5, 5}, 10);
  for (int y = 0; y < 6; ++y)
    for (int i = 0; i < 18; ++i) ASSERT_EQ(pic.ScanLine(y)[i], 0);
  // Presets outside 0..13 and empty rectangles change nothing.
  Copy(pic, before);
  Tbitmapeditor().ConvolvePreset(&pic, TInclusiveRect{0, 0, 8, 5}, 99);
  Tbitmapeditor().ConvolvePreset(&pic, TInclusiveRect{5, 5, 4, 4}, 10);
  // A null picture must be accepted as well; one comparison afterwards covers all three calls.
  Tbitmapeditor().ConvolvePreset(nullptr, TInclusiveRect{0, 0, 8, 5}, 10);
  EXPECT_TRUE(PicturesEqual(before, pic));
}

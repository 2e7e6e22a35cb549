#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>

#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/Resample32bit.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/MemoryRoom.h"
#include "platform/vcl/RowBands.h"
#include "support/PictureCompare.h"
#include "support/VectorLevels.h"

namespace {

using Stretch = void (*)(TBitmap&, int32_t, int32_t, double, TResampleKernel);

struct FormatCase {
  TPixelFormat Format;
  Stretch Routine;
  int Channels;
};
const FormatCase kFormats[] = {{pf8bit, Resample32bit_Stretch8bit, 1},
                               {pf24bit, Resample32bit_Stretch24bit, 3},
                               {pf32bit, Resample32bit_Stretch32bit, 4}};

void MakeFormatPicture(TBitmap& b, int w, int h, TPixelFormat f) {
  if (f == pf8bit) {
    b.SetPixelFormat(pf8bit);
    BE_SetGrayPalette(b);
  }
  MakeTestPicture(b, w, h, f);
}

// The resize written plainly from its description: weight lists, a horizontal pass into a work
// picture, then a vertical pass down the columns, each pixel normalised, rounded and limited.
void ReferenceResize(const TBitmap& src, TBitmap& dst, int newW, int newH, int ch, const TResampleKernelEntry& k) {
  const int w = src.Width(), h = src.Height();
  auto hl = Resample32bit_BuildWeights(w, newW, k.Support, k.Kernel);
  auto vl = Resample32bit_BuildWeights(h, newH, k.Support, k.Kernel);
  std::vector<uint8_t> work(size_t(newW) * h * ch);
  auto finish = [](double sum, double wsum) {
    const double v = std::nearbyint(wsum != 0 ? sum / wsum : sum);
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
  };
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < newW; ++i)
      for (int c = 0; c < ch; ++c) {
        double sum = 0, wsum = 0;
        for (const auto& it : hl[size_t(i)].Items) {
          sum += it.Weight * src.ScanLine(y)[it.Pixel * ch + c];
          wsum += it.Weight;
        }
        work[(size_t(y) * newW + i) * ch + c] = finish(sum, wsum);
      }
  dst.SetPixelFormat(src.PixelFormat());
  if (src.PixelFormat() == pf8bit) dst.SetPalette(src.Palette());
  dst.SetSize(newW, newH);
  for (int i = 0; i < newW; ++i)
    for (int j = 0; j < newH; ++j)
      for (int c = 0; c < ch; ++c) {
        double sum = 0, wsum = 0;
        for (const auto& it : vl[size_t(j)].Items) {
          sum += it.Weight * work[(size_t(it.Pixel) * newW + i) * ch + c];
          wsum += it.Weight;
        }
        dst.ScanLine(j)[i * ch + c] = finish(sum, wsum);
      }
}

}  // namespace

TEST(Resample, KernelTableAndKernelValues) {
  const char* names[] = {"Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell"};
  const double supports[] = {0.5, 1, 1, 1.5, 2, 3, 2};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_STREQ(ResampleKernelTable[i].Name, names[i]);
    EXPECT_EQ(ResampleKernelTable[i].Support, supports[i]);
    EXPECT_EQ(ResampleKernelTable[i].Kernel(ResampleKernelTable[i].Support + 0.01), 0.0) << names[i];
  }
  EXPECT_EQ(KernelBox(-0.5), 0.0);
  EXPECT_EQ(KernelBox(0.5), 1.0);
  EXPECT_DOUBLE_EQ(KernelMitchell(0) / (KernelMitchell(0) + 2 * KernelMitchell(1)), 8.0 / 9.0);
  EXPECT_DOUBLE_EQ(KernelBSpline(1) / KernelBSpline(0), 0.25);
  EXPECT_DOUBLE_EQ(KernelBell(1), 0.125);
  EXPECT_NEAR(KernelLanczos3(1), 0, 1e-15);
  EXPECT_EQ(KernelLanczos3(0), 1.0);
}

TEST(Resample, WeightListsMirrorAndStayInsideTheSource) {
  // At the left edge index -1 reads pixel 1; past the right edge index W reads pixel W - 1.
  auto lists = Resample32bit_BuildWeights(8, 8, 1.0, KernelMitchell);
  ASSERT_EQ(lists[0].Count, 3);
  EXPECT_EQ(lists[0].Items[0].Pixel, 1);
  EXPECT_EQ(lists[7].Items[2].Pixel, 7);
  // Reducing 4 to 2 with the box: centres 0 and 2, two weights of 0.5 each.
  lists = Resample32bit_BuildWeights(4, 2, 0.5, KernelBox);
  ASSERT_EQ(lists[1].Count, 2);
  EXPECT_EQ(lists[1].Items[0].Pixel, 1);
  EXPECT_EQ(lists[1].Items[1].Pixel, 2);
  EXPECT_EQ(lists[1].Items[0].Weight, 0.5);
  // A one- and a two-pixel source enlarged with the widest kernel never leave the source.
  for (int src : {1, 2})
    for (const auto& l : Resample32bit_BuildWeights(src, 9, 3.0, KernelLanczos3))
      for (const auto& it : l.Items) {
        EXPECT_GE(it.Pixel, 0);
        EXPECT_LT(it.Pixel, src);
      }
}

TEST(Resample, FastPassesEqualThePlainAlgorithm) {
  const int sizes[][4] = {{37, 23, 80, 51}, {80, 51, 29, 17}, {40, 40, 40, 40}, {2, 1, 9, 7}, {60, 9, 13, 30}};
  for (const auto& fc : kFormats)
    for (const auto& k : ResampleKernelTable)
      for (const auto& s : sizes) {
        TBitmap src, ref;
        MakeFormatPicture(src, s[0], s[1], fc.Format);
        ReferenceResize(src, ref, s[2], s[3], fc.Channels, k);
        TBitmap b;
        b.Assign(src);
        fc.Routine(b, s[2], s[3], k.Support, k.Kernel);
        EXPECT_TRUE(PicturesEqual(ref, b)) << k.Name << " format " << fc.Format << " " << s[0] << "x" << s[1]
                                           << " -> " << s[2] << "x" << s[3];
      }
}

// The vector forms against the plain level's (SSE2 on x86-64, held to the formula above), on
// widths and heights that leave every kind of remainder (one pixel, less than a vector, a few
// vectors and a tail, a photo's width) and reach both edges.
// A processor without AVX-512 or AVX2 checks the levels it has.
TEST(Resample, EveryVectorLevelGivesThePlainLoopsBytes) {
  const int pictures[][2] = {{1, 7}, {7, 33}, {33, 1}, {6001, 4}, {5, 6001}};
  for (const auto& fc : kFormats)
    for (const auto& p : pictures) {
      TBitmap src;
      MakeFormatPicture(src, p[0], p[1], fc.Format);
      const int targets[][2] = {{(p[0] + 1) / 2, p[1] * 3 / 2 + 1}, {p[0] * 3 / 2 + 1, (p[1] + 2) / 3}};
      for (const auto& k : ResampleKernelTable)
        for (const auto& t : targets) {
          TBitmap plain;
          plain.Assign(src);
          {
            const TVectorLevelScope scope(TVectorLevel::Plain);
            fc.Routine(plain, t[0], t[1], k.Support, k.Kernel);
          }
          for (const TVectorLevel level : VectorLevels()) {
            TBitmap b;
            b.Assign(src);
            const TVectorLevelScope scope(level);
            fc.Routine(b, t[0], t[1], k.Support, k.Kernel);
            EXPECT_TRUE(PicturesEqual(plain, b))
                << VectorLevel_Name(level) << ", " << k.Name << ", format " << fc.Format << ", " << p[0] << "x" << p[1]
                << " -> " << t[0] << "x" << t[1];
          }
        }
    }
}

TEST(Resample, OneThreadEqualsMany) {
  TBitmap a, b;
  MakeTestPicture(a, 300, 700, pf24bit);
  b.Assign(a);
  BE_SetMaxThreads(1);
  Resample32bit_Stretch24bit(a, 211, 1100, 3.0, KernelLanczos3);
  BE_SetMaxThreads(7);
  Resample32bit_Stretch24bit(b, 211, 1100, 3.0, KernelLanczos3);
  BE_SetMaxThreads(0);
  EXPECT_TRUE(PicturesEqual(a, b));
}

TEST(Resample, UniformPictureStaysUniformForEveryKernel) {
  for (const auto& fc : kFormats)
    for (const auto& k : ResampleKernelTable)
      for (const auto& size : {std::array{7, 5}, std::array{31, 44}}) {
        TBitmap b;
        MakePicture(b, 19, 13, fc.Format, [](int, int, int c) { return uint8_t(40 + 50 * c); });
        fc.Routine(b, size[0], size[1], k.Support, k.Kernel);
        ASSERT_EQ(b.Width(), size[0]);
        ASSERT_EQ(b.Height(), size[1]);
        ASSERT_EQ(b.PixelFormat(), fc.Format);
        TBitmap expected;
        MakePicture(expected, size[0], size[1], fc.Format, [](int, int, int c) { return uint8_t(40 + 50 * c); });
        if (fc.Format == pf8bit) expected.SetPalette(b.Palette());
        EXPECT_TRUE(PicturesEqual(expected, b, 1)) << k.Name << " format " << fc.Format;
      }
}

TEST(Resample, EnlargeThenReduceReturnsCloseToTheOriginal) {
  // A smooth picture: the kernels interpolate it almost exactly.
  TBitmap original;
  MakePicture(original, 40, 30, pf24bit, [](int x, int y, int c) {
    return uint8_t(128 + 100 * std::sin(x * 0.05 + c) * std::cos(y * 0.04));
  });
  for (int k : {1, 2, 5, 6}) {
    const auto& e = ResampleKernelTable[size_t(k)];
    TBitmap b;
    b.Assign(original);
    Resample32bit_Stretch24bit(b, 80, 60, e.Support, e.Kernel);
    Resample32bit_Stretch24bit(b, 40, 30, e.Support, e.Kernel);
    EXPECT_TRUE(PicturesEqual(original, b, 3)) << e.Name;
  }
}

TEST(Resample, SameSizeKeepsOrSoftensByKernel) {
  TBitmap original;
  MakeTestPicture(original, 12, 9, pf24bit);
  for (int k : {0, 1, 2}) {
    TBitmap b;
    b.Assign(original);
    Resample32bit_Stretch24bit(b, 12, 9, ResampleKernelTable[size_t(k)].Support, ResampleKernelTable[size_t(k)].Kernel);
    EXPECT_TRUE(PicturesEqual(original, b)) << ResampleKernelTable[size_t(k)].Name;
  }
  // Mitchell at the same size: 1/18, 8/9, 1/18 across a step of one row, then down the columns.
  TBitmap b;
  MakePicture(b, 5, 1, pf8bit, [](int x, int, int) { return uint8_t(x == 2 ? 180 : 0); });
  BE_SetGrayPalette(b);
  Resample32bit_Stretch8bit(b, 5, 1, 2.0, KernelMitchell);
  EXPECT_EQ(b.ScanLine(0)[1], 10);   // 180 / 18
  EXPECT_EQ(b.ScanLine(0)[2], 160);  // 180 x 8 / 9
}

TEST(Resample, BoxReductionAveragesPairsTiesToEven) {
  TBitmap b;
  const uint8_t row[4] = {10, 15, 20, 200};
  MakePicture(b, 4, 1, pf8bit, [&](int x, int, int) { return row[x]; });
  BE_SetGrayPalette(b);
  Resample32bit_Stretch8bit(b, 2, 1, 0.5, KernelBox);
  ASSERT_EQ(b.Width(), 2);
  EXPECT_EQ(b.ScanLine(0)[0], 12);  // 12.5 rounds to even
  EXPECT_EQ(b.ScanLine(0)[1], 18);  // 17.5 rounds to even; pixel 3 does not count
}

TEST(Resample, AlphaIsFilteredLikeAColourAndOvershootIsClamped) {
  TBitmap b;
  MakePicture(b, 8, 1, pf32bit, [](int x, int, int c) { return uint8_t(c == 3 ? (x < 4 ? 128 : 255) : (x < 4 ? 0 : 255)); });
  Resample32bit_Stretch32bit(b, 16, 1, 3.0, KernelLanczos3);
  ASSERT_EQ(b.PixelFormat(), pf32bit);
  const uint8_t* p = b.ScanLine(0);
  EXPECT_EQ(p[0 * 4 + 3], 128);
  EXPECT_EQ(p[15 * 4 + 3], 255);
  EXPECT_GT(p[7 * 4 + 3], 128);
  EXPECT_LT(p[7 * 4 + 3], 255);
  // The ringing of the negative lobes is limited to 0..255 on both sides of the edge.
  bool sawZero = false, sawFull = false;
  for (int x = 0; x < 16; ++x) {
    sawZero |= p[x * 4] == 0;
    sawFull |= p[x * 4] == 255;
  }
  EXPECT_TRUE(sawZero && sawFull);
}

// A resize that fails for want of memory (the new picture refused by the free memory's weighing,
// or an allocation that throws) raises it and leaves the picture as it was, in every format: the
// command is then refused with nothing lost.
TEST(Resample, AResizeWithoutMemoryRaisesAndLeavesThePictureAsItWas) {
  struct Input {
    TPixelFormat Format;
    Stretch Routine;
  };
  // The 24-bit routine given a 32-bit picture works on a copy.
  const Input inputs[] = {{pf8bit, Resample32bit_Stretch8bit},
                          {pf24bit, Resample32bit_Stretch24bit},
                          {pf32bit, Resample32bit_Stretch32bit},
                          {pf32bit, Resample32bit_Stretch24bit},
                          {pf24bit, Resample32bit_Stretch32bit}};
  const TResampleKernel exhausted = [](double) -> double { throw std::bad_alloc(); };
  for (const Input& in : inputs) {
    SCOPED_TRACE(testing::Message() << "format " << in.Format);
    TBitmap original, b;
    MakeFormatPicture(original, 10, 8, in.Format);
    b.Assign(original);
    EXPECT_THROW(in.Routine(b, 14, 5, 2.0, exhausted), std::bad_alloc);
    EXPECT_EQ(b.PixelFormat(), in.Format);
    EXPECT_TRUE(PicturesEqual(original, b));
    // 9000 x 9000 needs at least 77 MB; 16 MB are free.
    Memory_SetFreeBytesSource([] { return int64_t(16) << 20; });
    EXPECT_THROW(in.Routine(b, 9000, 9000, 3.0, KernelLanczos3), EPictureTooLarge);
    Memory_SetFreeBytesSource(nullptr);
    EXPECT_EQ(b.PixelFormat(), in.Format);
    EXPECT_TRUE(PicturesEqual(original, b));
  }
}

TEST(Resample, TinyTargetsAndTinySources) {
  // A target below one pixel is made one pixel; a one-pixel source enlarges to a flat picture.
  TBitmap b;
  MakeTestPicture(b, 10, 10, pf24bit);
  Resample32bit_Stretch24bit(b, 0, -3, 3.0, KernelLanczos3);
  EXPECT_EQ(b.Width(), 1);
  EXPECT_EQ(b.Height(), 1);
  MakePicture(b, 1, 2, pf24bit, [](int, int y, int c) { return uint8_t(y ? 90 + c : 30 + c); });
  Resample32bit_Stretch24bit(b, 9, 9, 3.0, KernelLanczos3);
  ASSERT_EQ(b.Width(), 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 1; x < 9; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(b.ScanLine(y)[x * 3 + c], b.ScanLine(y)[c]);
  TBitmap empty(0, 0, pf24bit);
  Resample32bit_Stretch24bit(empty, 5, 5, 1.0, KernelTriangle);
  EXPECT_TRUE(empty.Empty());
}

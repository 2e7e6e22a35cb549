#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/GBlur.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

namespace {

// The blur as the straightforward two passes over the row routines: every row through a buffer,
// then every column gathered, blurred and scattered back.
void ReferenceBlur(TBitmap& b, double radius) {
  GBlurKernel k;
  GBlur_MakeKernel(k, radius);
  const int w = b.Width(), h = b.Height(), bpp = b.PixelFormat() == pf24bit ? 3 : 1;
  std::vector<uint8_t> a(size_t(std::max(w, h) * bpp)), c(size_t(h * bpp));
  auto blur = [&](const uint8_t* s, uint8_t* t, int n) {
    if (bpp == 3)
      GBlur_BlurRow24(k, reinterpret_cast<const TRGBTriple*>(s), reinterpret_cast<TRGBTriple*>(t), n);
    else
      GBlur_BlurRow8(k, s, t, n);
  };
  for (int y = 0; y < h; ++y) {
    blur(b.ScanLine(y), a.data(), w);
    std::copy_n(a.data(), w * bpp, b.ScanLine(y));
  }
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) std::copy_n(b.ScanLine(y) + x * bpp, bpp, a.data() + y * bpp);
    blur(a.data(), c.data(), h);
    for (int y = 0; y < h; ++y) std::copy_n(c.data() + y * bpp, bpp, b.ScanLine(y) + x * bpp);
  }
}

void MakeNoisyPicture(TBitmap& b, int w, int h, TPixelFormat pf) {
  uint32_t s = 12345;
  MakePicture(b, w, h, pf, [&](int x, int y, int ch) {
    s = s * 1103515245u + 12345u;
    // Edges and extremes next to noise.
    if ((x / 7 + y / 5) % 4 == 0) return uint8_t(((x + y) & 1) ? 255 : 0);
    return uint8_t((s >> 16) + ch * 50);
  });
}

struct ThreadsGuard {
  int32_t Saved = GBlur_MaxThreads();
  ~ThreadsGuard() { GBlur_SetMaxThreads(Saved); }
};

}  // namespace

TEST(GBlur, KernelWidthsAndWeights) {
  GBlurKernel k;
  GBlur_MakeKernel(k, 1);
  EXPECT_EQ(k.HalfWidth, 4);
  EXPECT_EQ(std::accumulate(k.IntWeights.begin(), k.IntWeights.end(), 0), 65538);  // not renormalised
  EXPECT_DOUBLE_EQ(k.Weight(0), 1.0);
  EXPECT_DOUBLE_EQ(k.Weight(1), std::exp(-1 / 1.5));
  for (int i = 1; i <= 100; ++i) EXPECT_EQ(k.IntWeight(i), k.IntWeight(-i));
  GBlur_MakeKernel(k, 10);
  EXPECT_EQ(k.HalfWidth, 36);
  EXPECT_EQ(k.IntWeight(37), 0);
  EXPECT_GT(k.IntWeight(36), 0);
  GBlur_MakeKernel(k, 30);
  EXPECT_EQ(k.HalfWidth, 100);
  GBlur_MakeKernel(k, 0.3);
  EXPECT_EQ(k.HalfWidth, 1);
  GBlur_MakeKernel(k, 0.2);
  EXPECT_EQ(k.HalfWidth, 1);  // the centre and one zero tap on each side
  EXPECT_EQ(k.IntWeight(1), 0);
  GBlur_MakeKernel(k, 0.1);
  EXPECT_EQ(k.IntWeight(0), 65536);
}

TEST(GBlur, RowRoutineClampsTheEdges) {
  GBlurKernel k;
  GBlur_MakeKernel(k, 1);
  // One pixel: every tap reads it, 65538 x 255 + 32768 >> 16 = 255; 100 stays 100.
  const uint8_t one[1] = {100};
  uint8_t out[1];
  GBlur_BlurRow8(k, one, out, 1);
  EXPECT_EQ(out[0], 100);
  // A step: the left edge keeps its level, the step is spread symmetrically.
  const uint8_t step[8] = {0, 0, 0, 0, 200, 200, 200, 200};
  uint8_t blurred[8];
  GBlur_BlurRow8(k, step, blurred, 8);
  EXPECT_EQ(blurred[0], 0);
  EXPECT_EQ(blurred[7], 200);
  const uint32_t w0 = uint32_t(k.IntWeight(0)), w1 = uint32_t(k.IntWeight(1)), w2 = uint32_t(k.IntWeight(2)),
                 w3 = uint32_t(k.IntWeight(3)), w4 = uint32_t(k.IntWeight(4));
  // Taps 5..7 read the row, tap 8 lies past the end and reads pixel 7.
  EXPECT_EQ(blurred[4], (0x8000 + 200 * (w0 + w1 + w2 + w3 + w4)) >> 16);
  EXPECT_EQ(blurred[3], (0x8000 + 200 * (w1 + w2 + w3 + w4)) >> 16);
  // The 24-bit form handles the three channels alike.
  TRGBTriple px[8], tx[8];
  for (int i = 0; i < 8; ++i) px[i] = {step[i], uint8_t(200 - step[i]), 7};
  GBlur_BlurRow24(k, px, tx, 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(tx[i].rgbtBlue, blurred[i]);
    EXPECT_EQ(tx[i].rgbtRed, 7);
  }
}

TEST(GBlur, WholeBitmapEqualsThePerColumnReference) {
  const struct { int w, h; } sizes[] = {{1, 1}, {1, 37}, {37, 1}, {5, 3}, {33, 20}, {70, 65}, {129, 9}};
  for (TPixelFormat pf : {pf24bit, pf8bit})
    for (auto [w, h] : sizes)
      for (double radius : {0.3, 1.0, 2.7, 10.0, 30.0, 150.0}) {
        TBitmap fast, ref;
        MakeNoisyPicture(fast, w, h, pf);
        ref.Assign(fast);
        GBlur_GaussianBlur(fast, radius);
        ReferenceBlur(ref, radius);
        ASSERT_TRUE(PicturesEqual(ref, fast)) << "format " << pf << " " << w << "x" << h << " radius " << radius;
      }
}

// Pictures large enough to be split into bands: bands shorter than the kernel (their neighbours'
// rows come from further bands), rows wider than one tile of the column pass and split into the
// chunks of columns the threads take (a last chunk barely wider than the kernel), odd sizes.
TEST(GBlur, AnyThreadCountEqualsTheReference) {
  ThreadsGuard guard;
  const struct {
    int w, h;
    TPixelFormat pf;
  } pictures[] = {{707, 401, pf24bit}, {1301, 203, pf24bit}, {2049, 131, pf8bit}, {97, 2711, pf24bit}};
  for (auto [w, h, pf] : pictures)
    for (double radius : {0.3, 2.7, 10.0, 30.0}) {
      TBitmap source, ref;
      MakeNoisyPicture(source, w, h, pf);
      ref.Assign(source);
      ReferenceBlur(ref, radius);
      for (int threads : {1, 3, 8, 16}) {
        GBlur_SetMaxThreads(threads);
        TBitmap pic;
        pic.Assign(source);
        GBlur_GaussianBlur(pic, radius);
        ASSERT_TRUE(PicturesEqual(ref, pic))
            << "format " << pf << " " << w << "x" << h << " radius " << radius << " threads " << threads;
      }
    }
}

TEST(GBlur, WhatIsLeftAlone) {
  TBitmap pic, original;
  MakeNoisyPicture(original, 40, 30, pf24bit);
  for (double radius : {0.0, -3.0, 0.1, std::numeric_limits<double>::quiet_NaN()}) {
    pic.Assign(original);
    GBlur_GaussianBlur(pic, radius);
    EXPECT_TRUE(PicturesEqual(original, pic)) << radius;
  }
  for (TPixelFormat pf : {pf32bit, pf16bit}) {
    MakeNoisyPicture(original, 40, 30, pf);
    pic.Assign(original);
    GBlur_GaussianBlur(pic, 5);
    EXPECT_TRUE(PicturesEqual(original, pic)) << pf;
  }
  GBlur_GaussianBlur(nullptr, 5);
}

TEST(GBlur, UniformStaysUniformWithinOne) {
  for (int level : {0, 1, 128, 254, 255})
    for (double radius : {1.0, 4.2, 30.0}) {
      TBitmap pic;
      MakePicture(pic, 50, 20, pf24bit, [&](int, int, int) { return uint8_t(level); });
      GBlur_GaussianBlur(pic, radius);
      for (int y = 0; y < 20; ++y)
        for (int i = 0; i < 150; ++i) ASSERT_NEAR(pic.ScanLine(y)[i], level, 1) << radius;
    }
}

TEST(GBlur, OnePixelWideBlursTheColumnOnly) {
  TBitmap pic;
  MakePicture(pic, 1, 40, pf8bit, [](int, int y, int) { return uint8_t(y < 20 ? 0 : 200); });
  GBlur_GaussianBlur(pic, 3);
  EXPECT_EQ(pic.ScanLine(0)[0], 0);
  EXPECT_EQ(pic.ScanLine(39)[0], 200);
  EXPECT_GT(pic.ScanLine(20)[0], 100);
  EXPECT_LT(pic.ScanLine(20)[0], 200);
  EXPECT_LT(pic.ScanLine(19)[0], 100);
  EXPECT_GT(pic.ScanLine(19)[0], 0);
}

// Grey maps painted in blocks repeat each row down a block and each byte along it. Some bands
// of blocks are noise along the row (blurred tap by tap among rows blurred run by run); blocks
// and bands are cut short at the edges.
TEST(GBlur, BlockMapsEqualTheReference) {
  ThreadsGuard guard;
  const struct {
    int w, h, bw, bh;
  } maps[] = {{1, 40, 1, 20}, {97, 64, 9, 8}, {300, 211, 40, 30}, {650, 430, 200, 200}, {1200, 260, 7, 130}};
  for (const auto& map : maps) {
    const int w = map.w, h = map.h, bw = map.bw, bh = map.bh;
    TBitmap source;
    MakePicture(source, w, h, pf8bit, [&](int x, int y, int) {
      const uint32_t bx = uint32_t(x / bw), by = uint32_t(y / bh);
      if (by % 3 == 1) return uint8_t((uint32_t(x) * 2654435761u + by * 40503u) >> 13);
      return uint8_t((bx * 97 + by * 31) % 5 == 0 ? 255 : (bx * 53 + by * 19) & 255);
    });
    for (double radius : {0.3, 2.7, 10.0, 30.0, 1000.0}) {
      TBitmap ref;
      ref.Assign(source);
      ReferenceBlur(ref, radius);
      for (int threads : {1, 3, 16}) {
        GBlur_SetMaxThreads(threads);
        TBitmap pic;
        pic.Assign(source);
        GBlur_GaussianBlur(pic, radius);
        ASSERT_TRUE(PicturesEqual(ref, pic)) << w << "x" << h << " radius " << radius << " threads " << threads;
      }
    }
  }
}

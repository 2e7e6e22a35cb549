#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BEMask.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Mypix.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"
#include "support/PictureCompare.h"

namespace {

using Bgr = std::array<uint8_t, 3>;

constexpr int kSize = 64;
constexpr int kEdge = 40;              // first column of the right-hand plane
constexpr int kDotX = 14, kDotY = 32;  // the noisy pixel, well inside the left plane

// Two flat planes meeting at a sharp vertical edge, with one noisy pixel in the left plane.
void Scene(TBitmap& b, Bgr left, Bgr right, Bgr dot) {
  MakePicture(b, kSize, kSize, pf24bit, [&](int x, int y, int c) {
    if (x == kDotX && y == kDotY) return dot[size_t(c)];
    return x < kEdge ? left[size_t(c)] : right[size_t(c)];
  });
}

int Distance(const TBitmap& b, int x1, int y1, int x2, int y2) {
  const uint8_t* p = b.ScanLine(y1) + 3 * x1;
  const uint8_t* q = b.ScanLine(y2) + 3 * x2;
  return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
}

using Op = void (*)(const Tmypix&, TBitmap&, int32_t, int32_t, int32_t, int32_t);
void Masked(const Tmypix& p, TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  p.MaskedSoften(b, x1, y1, x2, y2);
}
void ReduceMasked(const Tmypix& p, TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  p.ReduceNoiseMasked(b, x1, y1, x2, y2);
}

// Run on a copy of Source on one thread and on six: each changes the picture and gives Expected.
template <class F>
void ExpectOnOneAndManyThreads(const TBitmap& source, const TBitmap& expected, F&& run) {
  for (int threads : {1, 6}) {
    TBitmap b;
    b.Assign(source);
    BE_SetMaxThreads(threads);
    run(b);
    BE_SetMaxThreads(0);
    EXPECT_FALSE(PicturesEqual(source, b));
    EXPECT_TRUE(PicturesEqual(expected, b)) << threads << " threads";
  }
}
}  // namespace

TEST(MypixMaskedNoise, UniformPictureStaysUniform) {
  Tmypix pix(true);
  for (Op op : {Op(Masked), Op(ReduceMasked)})
    for (Bgr c : {Bgr{90, 90, 90}, Bgr{30, 160, 220}, Bgr{255, 0, 0}})
      for (TRect r : {TRect{0, 0, kSize, kSize}, TRect{8, 5, 50, 40}}) {
        SCOPED_TRACE(::testing::Message() << int(c[0]) << "," << int(c[1]) << "," << int(c[2]) << " rect " << r.Left);
        TBitmap b, before;
        Scene(b, c, c, c);
        before.Assign(b);
        op(pix, b, r.Left, r.Top, r.Right, r.Bottom);
        // Blend type 24 goes through YCbCr and back, hence the tolerance of one.
        EXPECT_TRUE(PicturesEqual(before, b, 1));
      }
}

// Each case: the planes and the dot, and how the noise is measured. MaskedSoften takes only the
// colour of the blur, so its noise is a colour cast; ReduceNoiseMasked also smooths brightness.
TEST(MypixMaskedNoise, NoisyPixelIsSoftenedAndTheEdgeKeptMore) {
  Tmypix pix(true);
  struct Case {
    Op op;
    Bgr left, right, dot;
  };
  const Case cases[] = {
      {Masked, {110, 110, 110}, {40, 90, 200}, {160, 100, 80}},
      {ReduceMasked, {100, 100, 100}, {200, 200, 200}, {140, 140, 140}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.op == Masked ? "MaskedSoften" : "ReduceNoiseMasked");
    TBitmap b, before;
    Scene(b, k.left, k.right, k.dot);
    before.Assign(b);
    k.op(pix, b, 0, 0, kSize, kSize);
    const int noiseBefore = Distance(before, kDotX, kDotY, 4, 4);
    const int noiseAfter = Distance(b, kDotX, kDotY, 4, 4);
    const int edgeBefore = Distance(before, kEdge - 1, 10, kEdge, 10);
    const int edgeAfter = Distance(b, kEdge - 1, 10, kEdge, 10);
    EXPECT_LT(noiseAfter, noiseBefore);
    EXPECT_GT(edgeAfter * noiseBefore, noiseAfter * edgeBefore) << "the edge should keep a larger share";
  }
}

// The reduced copy inside is made without copying the cut-out first: the same bytes as reducing a
// copy of it in place, on one thread and many, for the whole picture and a rectangle.
TEST(MypixMaskedNoise, ReducedCopyIsTheCopyReducedInPlace) {
  Tmypix pix(true);
  TBitmap source;
  MakePicture(source, 601, 133, pf24bit, [](int x, int y, int c) {
    return uint8_t((x / 3 + y + c * 40) % 200 + ((x * 7919 + y * 104729 + c * 31337) * 2654435761u >> 28));
  });
  struct Case {
    int X1, Y1, X2, Y2;
  };
  for (const Case& k : {Case{0, 0, 601, 133}, Case{37, 5, 580, 120}}) {
    SCOPED_TRACE(testing::Message() << "x1 " << k.X1);
    // The steps of the masked reduction with the copy reduced in place.
    TBitmap expected, c, d;
    expected.Assign(source);
    c.Assign(source);
    pix.Crop(c, k.X1, k.Y1, k.X2, k.Y2);
    const int wh = 601 + 133;
    TBEMask flat, away;
    flat.LoadFromLocalContrast(&c, std::min(7, std::max(3, wh / 450)), true, 0, true);
    flat.SetLeft(0);
    flat.SetTop(0);
    away.LoadFromEffect(&c, 1, 2, double(wh) / 4000 + 1);
    away.SetLeft(k.X1);
    away.SetTop(k.Y1);
    d.Assign(c);
    pix.ReduceNoise(d, 0, 0, d.Width(), d.Height(), 2);
    flat.ApplyThroughMask(&c, &d, 255, 0, 0, 0);
    away.ApplyThroughMask(&expected, &c, 255, 0, 1, 0);
    ExpectOnOneAndManyThreads(source, expected, [&](TBitmap& b) { pix.ReduceNoiseMasked(b, k.X1, k.Y1, k.X2, k.Y2); });
  }
}

// The soften's merge against its steps with type 24 blended pixel by pixel through BlendPixel: a
// photo-like picture (smooth planes, edges and noise), the whole of it and a rectangle, on one
// thread and many.
TEST(MypixMaskedNoise, MaskedSoftenIsTheSimilarityBlendThroughItsMask) {
  Tmypix pix(true);
  constexpr int W = 611, H = 419;
  TBitmap source;
  MakePicture(source, W, H, pf24bit, [](int x, int y, int c) {
    const int plane = (x / 90 + y / 70) % 3 == 0 ? 40 + c * 60 : 180 - c * 50;
    return uint8_t(std::clamp(
        plane + (x + 2 * y) / 12 + int((x * 7919 + y * 104729 + c * 31337) * 2654435761u >> 28) - 8, 0, 255));
  });
  struct Case {
    int X1, Y1, X2, Y2;
  };
  for (const Case& k : {Case{0, 0, W, H}, Case{31, 17, 590, 400}}) {
    SCOPED_TRACE(testing::Message() << "x1 " << k.X1);
    TBitmap expected, blurred;
    expected.Assign(source);
    const int e = std::min(6, std::max(2, (W + H) / 700));
    TBEMask mask;
    mask.LoadFromLocalContrast(&expected, e, true, 0, true);
    blurred.Assign(source);
    pix.GaussianBlur(blurred, k.X1, k.Y1, k.X2, k.Y2, 2.3 * e);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const int keep = 255 - mask.Data[size_t(y)][size_t(x)];
        if (keep == 255) continue;
        uint8_t* t = expected.ScanLine(y) + 3 * x;
        const TbePixelValue p =
            Tbitmapeditor::BlendPixel(BE_LoadPixel(t, 3), BE_LoadPixel(blurred.ScanLine(y) + 3 * x, 3), 3, 24, 0);
        for (int c = 0; c < 3; ++c) t[c] = Tbitmapeditor::KeepOver(t[c], BE_PixelByte(p, c), keep);
      }
    ExpectOnOneAndManyThreads(source, expected, [&](TBitmap& b) { pix.MaskedSoften(b, k.X1, k.Y1, k.X2, k.Y2); });
  }
}

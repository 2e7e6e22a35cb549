#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <tuple>

#include "KG_Lib/Mypix.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"
#include "support/PictureCompare.h"

namespace {

uint8_t At(const TBitmap& b, int x, int y, int c) { return b.ScanLine(y)[3 * x + c]; }

void Pattern(TBitmap& b, int w, int h) {
  MakePicture(b, w, h, pf24bit, [](int x, int y, int c) { return (x * 37 + y * 11 + c * 5) % 256; });
}

// The median denoise's merge over the columns [xa, xb) of the rows [ya, yb): each pixel takes the
// medians' value where they stay close to the reduced picture.
void MergeMedians(TBitmap& b, const TBitmap& median, const TBitmap& reduced, int xa, int ya, int xb, int yb) {
  for (int y = ya; y < yb; ++y)
    for (int x = xa; x < xb; ++x) {
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, 3 * std::abs(At(median, x, y, c) - At(reduced, x, y, c)));
      const int e = std::max(255 - d, 0);
      for (int c = 0; c < 3; ++c) {
        uint8_t& p = b.ScanLine(y)[3 * x + c];
        p = uint8_t((p * (255 - e) + e * At(median, x, y, c)) / 255);
      }
    }
}

// The noise reductions' mix, pixel by pixel in row order, in place.
void MixInRowOrder(TBitmap& b, const TBitmap& smooth, int x1, int y1, int x2, int y2, int strength) {
  for (int y = std::max(0, y1) + 1; y < std::min(b.Height(), y2) - 1; ++y)
    for (int x = std::max(0, x1) + 1; x < std::min(b.Width(), x2) - 1; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int j = 0; j < 9; ++j)
          if (j != 4) sum += At(b, x - 1 + j % 3, y - 1 + j / 3, c);
        uint8_t& p = b.ScanLine(y)[3 * x + c];
        const int f = std::max(255 - std::abs(p - (sum >> 3)) * strength, 0);
        p = uint8_t(((255 - f) * p + f * At(smooth, x, y, c)) / 255);
      }
}

}  // namespace

TEST(MypixConvolution, IdentityKernelLeavesTheInnerPixels) {
  Tmypix pix(true);
  TBitmap b, before;
  Pattern(b, 9, 7);
  before.Assign(b);
  pix.Convolve3x3(b, 0, 0, 9, 7, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 0);
  for (int y = 1; y < 6; ++y) ASSERT_EQ(std::memcmp(b.ScanLine(y) + 3, before.ScanLine(y) + 3, 21), 0) << y;
}

TEST(MypixConvolution, RectanglesTooSmallForAnInnerPixelStayAsTheyAre) {
  Tmypix pix(true);
  TBitmap b, before;
  Pattern(b, 6, 6);
  before.Assign(b);
  pix.Convolve3x3(b, 1, 1, 3, 6, {1, 1, 1, 1, 0, 1, 1, 1, 1}, 8, 0);
  pix.Convolve3x3(b, 4, 4, 12, 12, {1, 1, 1, 1, 0, 1, 1, 1, 1}, 8, 0);
  for (int y = 0; y < 6; ++y) ASSERT_EQ(std::memcmp(b.ScanLine(y), before.ScanLine(y), 18), 0) << y;
}

TEST(MypixConvolution, SumIsDividedTruncatedAndTheRingRepeatsItsNeighbours) {
  Tmypix pix(true);
  TBitmap b, before;
  Pattern(b, 10, 8);
  before.Assign(b);
  const std::array<int32_t, 9> blur{1, 1, 1, 1, 0, 1, 1, 1, 1};
  pix.Convolve3x3(b, 2, 1, 8, 6, blur, 8, 0);
  for (int c = 0; c < 3; ++c) {
    int sum = 0;
    for (int j = 0; j < 9; ++j)
      if (j != 4) sum += At(before, 4 - 1 + j % 3, 3 - 1 + j / 3, c);
    EXPECT_EQ(At(b, 4, 3, c), sum / 8);
  }
  // Ring: column 2 copies column 3, row 1 copies row 2 (corners included).
  for (int y = 1; y < 6; ++y) EXPECT_EQ(At(b, 2, y, 0), At(b, 3, y, 0)) << y;
  for (int x = 2; x < 8; ++x) EXPECT_EQ(At(b, x, 1, 1), At(b, x, 2, 1)) << x;
  // Outside the rectangle nothing changes.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x)
      if (x < 2 || x >= 8 || y < 1 || y >= 6) {
        ASSERT_EQ(At(b, x, y, 2), At(before, x, y, 2)) << x << "," << y;
      }
}

TEST(MypixCompositing, TextureTilesFromThePictureOrigin) {
  Tmypix pix(true);
  TBitmap b, tile;
  MakePicture(b, 8, 6, pf32bit, [](int, int, int c) { return c == 3 ? 77 : 10; });
  MakePicture(tile, 3, 2, pf24bit, [](int x, int y, int c) { return c == 0 ? x * 10 + y : 200; });
  pix.BlendTexture(0, b, Rect(2, 1, 7, 5), 100, tile);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint8_t* p = b.ScanLine(y) + 4 * x;
      const bool inside = x >= 2 && x < 7 && y >= 1 && y < 5;
      EXPECT_EQ(p[0], inside ? (x % 3) * 10 + y % 2 : 10) << x << "," << y;
      EXPECT_EQ(p[3], 77);
    }
}

namespace {

void Flat(TBitmap& b, int w, int h, uint8_t v) {
  MakePicture(b, w, h, pf24bit, [=](int, int, int) { return v; });
}

bool SameOutside(const TBitmap& a, const TBitmap& b, int x1, int y1, int x2, int y2) {
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if ((x < x1 || x >= x2 || y < y1 || y >= y2) && std::memcmp(a.ScanLine(y) + 3 * x, b.ScanLine(y) + 3 * x, 3))
        return false;
  return true;
}

}  // namespace

TEST(MypixConvolution, SpotKeepsToTheClipAndTheInnerColumnsOf32BitPictures) {
  Tmypix pix(true);
  TBitmap src, dst;
  MakePicture(src, 7, 6, pf32bit, [](int x, int y, int c) { return c == 3 ? 99 : (x * 30 + y * 7 + c) % 256; });
  MakePicture(dst, 7, 6, pf32bit, [](int, int, int) { return 0; });
  pix.ConvolveSpot(dst, src, Rect(0, 1, 7, 5), {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 1, 3, 3);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 7; ++x) {
      const bool done = y >= 1 && y < 5 && x >= 1 && x <= 4 && x < 6;
      const uint8_t* d = dst.ScanLine(y) + 4 * x;
      const uint8_t* s = src.ScanLine(y) + 4 * x;
      for (int c = 0; c < 3; ++c) ASSERT_EQ(d[c], done ? s[c] : 0) << x << "," << y;
      ASSERT_EQ(d[3], 0);
    }
  // A spot at the bottom edge repeats the last row instead of reading below it.
  MakePicture(dst, 7, 6, pf32bit, [](int, int, int) { return 0; });
  pix.ConvolveSpot(dst, src, Rect(0, 0, 7, 6), {0, 0, 0, 0, 0, 0, 0, 1, 0}, 1, 3, 5, 0);
  EXPECT_EQ(dst.ScanLine(5)[12], src.ScanLine(5)[12]);
}

TEST(MypixConvolution, SpotOn24BitPicturesRoundsTheWeightedMean) {
  Tmypix pix(true);
  TBitmap src, dst;
  Pattern(src, 8, 6);
  MakePicture(dst, 8, 6, pf24bit, [](int, int, int) { return 0; });
  pix.ConvolveSpot(dst, src, Rect(0, 0, 8, 6), {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 4, 2, 1);
  for (int c = 0; c < 3; ++c) {
    int sum = 0;
    for (int j = 0; j < 9; ++j) sum += std::array{1, 2, 1, 2, 4, 2, 1, 2, 1}[j] * At(src, 4 - 1 + j % 3, 3 - 1 + j / 3, c);
    EXPECT_EQ(At(dst, 4, 3, c), int(std::nearbyint(sum / 16.0))) << c;
  }
  EXPECT_EQ(At(dst, 6, 3, 0), 0);  // outside the spot
}

TEST(MypixConvolution, ZeroAmountsAndFlatPicturesChangeNothing) {
  Tmypix pix(true);
  TBitmap b, before;
  Pattern(b, 10, 8);
  before.Assign(b);
  pix.Soften(b, 1, 1, 9, 7, 0);
  pix.MicroSoftness(b, 0, 0, 10, 8, 0);
  pix.RankFilter3x3(0, 0, b, 0, 0, 10, 8);
  pix.ReduceNoise(b, 0, 0, 10, 8, 7);
  EXPECT_TRUE(PicturesEqual(before, b));

  Flat(b, 12, 10, 90);
  before.Assign(b);
  pix.Soften(b, 0, 0, 12, 10, 100);
  pix.AdaptiveSharpen(b, 0, 0, 12, 10, 40, 3);
  pix.MedianDenoise(b, 0, 0, 12, 10, 2, true);
  for (int mode = 0; mode <= 6; ++mode) pix.NeighbourFilter(mode, b, 0, 0, 12, 10, 100);
  for (int type = 0; type <= 3; ++type) pix.ReduceNoise(b, 0, 0, 12, 10, type);
  EXPECT_TRUE(PicturesEqual(before, b));
}

TEST(MypixConvolution, RankFiltersLeaveTheRingAndPickTheirValue) {
  Tmypix pix(true);
  TBitmap b;
  for (auto [kind, centre, neighbour] : {std::tuple{0, 10, 10}, std::tuple{1, 10, 10}, std::tuple{2, 200, 200}}) {
    Flat(b, 7, 7, 10);
    b.ScanLine(3)[9] = 200;  // one bright blue byte at (3, 3)
    pix.RankFilter3x3(kind, 100, b, 1, 1, 6, 6);
    EXPECT_EQ(b.ScanLine(3)[9], centre) << kind;
    EXPECT_EQ(b.ScanLine(2)[6], neighbour) << kind;
    EXPECT_EQ(b.ScanLine(1)[6], 10) << kind;  // the ring stays
  }
}

// Over a whole speckled picture and inside a rectangle: each inner pixel's channel is the
// median (least, greatest) of its 3 x 3 neighbourhood in the picture before, mixed over it at the
// opacity as the blend of mode 0 mixes; the ring and the outside stay; one thread and many agree.
TEST(MypixConvolution, RankFiltersAreTheRankOfTheNeighbourhood) {
  Tmypix pix(true);
  TBitmap source;
  MakePicture(source, 67, 41, pf24bit,
              [](int x, int y, int c) { return uint8_t((x * 7919 + y * 104729 + c * 31337) * 2654435761u >> 24); });
  struct Case {
    int Kind, Opacity, X1, Y1, X2, Y2;
  };
  for (const Case& k : {Case{0, 100, 0, 0, 67, 41}, Case{-1, 100, 5, 3, 60, 40}, Case{1, 100, 0, 0, 67, 41},
                        Case{2, 100, -4, 2, 90, 30}, Case{0, 60, 0, 0, 67, 41}, Case{2, 35, 3, 3, 9, 8}}) {
    SCOPED_TRACE(testing::Message() << "kind " << k.Kind << " opacity " << k.Opacity << " x1 " << k.X1);
    TBitmap expected;
    expected.Assign(source);
    for (int y = std::max(0, k.Y1) + 1; y < std::min(41, k.Y2) - 1; ++y)
      for (int x = std::max(0, k.X1) + 1; x < std::min(67, k.X2) - 1; ++x) {
        int v[3][9];
        for (int c = 0; c < 3; ++c) {
          for (int j = 0; j < 9; ++j) v[c][j] = At(source, x - 1 + j % 3, y - 1 + j / 3, c);
          std::sort(v[c], v[c] + 9);
        }
        const int pick = k.Kind == 1 ? 0 : (k.Kind == 2 ? 8 : 4);
        uint8_t* p = expected.ScanLine(y) + 3 * x;
        int r, g, b;
        pix.BlendPixel(0, 100 - k.Opacity, v[2][pick], v[1][pick], v[0][pick], p[2], p[1], p[0], r, g, b);
        p[0] = uint8_t(std::clamp(b, 0, 255));
        p[1] = uint8_t(std::clamp(g, 0, 255));
        p[2] = uint8_t(std::clamp(r, 0, 255));
      }
    for (int threads : {1, 6}) {
      TBitmap b;
      b.Assign(source);
      BE_SetMaxThreads(threads);
      pix.RankFilter3x3(k.Kind, k.Opacity, b, k.X1, k.Y1, k.X2, k.Y2);
      BE_SetMaxThreads(0);
      EXPECT_TRUE(PicturesEqual(expected, b)) << threads << " threads";
    }
  }
}

TEST(MypixConvolution, NoiseReductionKeepsAnIsolatedDot) {
  Tmypix pix(true);
  TBitmap b;
  for (int type = 0; type <= 3; ++type) {
    Flat(b, 11, 11, 60);
    uint8_t* dot = b.ScanLine(5) + 15;
    dot[0] = dot[1] = dot[2] = 250;
    pix.ReduceNoise(b, 0, 0, 11, 11, type);
    EXPECT_EQ(b.ScanLine(5)[15], 250) << type;
  }
}

// The noise reductions' last step mixes each pixel in place, in row order, by how far it stands
// from its eight neighbours, the row above and the pixel to the left already mixed. Over pictures
// of several tiles and inside a rectangle, the result is that row-order pass over the same
// smoothed copy, on one thread and on many; the median denoise mixes the median and the reduced
// copy by their difference.
TEST(MypixConvolution, NoiseReductionsMixInRowOrder) {
  Tmypix pix(true);
  TBitmap source;
  MakePicture(source, 601, 133, pf24bit, [](int x, int y, int c) {
    return uint8_t((x / 3 + y + c * 40) % 200 + ((x * 7919 + y * 104729 + c * 31337) * 2654435761u >> 28));
  });
  struct Case {
    int Type, X1, Y1, X2, Y2;
  };
  for (const Case& k : {Case{0, 0, 0, 601, 133}, Case{1, 0, 0, 601, 133}, Case{2, 0, 0, 601, 133},
                        Case{3, 0, 0, 601, 133}, Case{2, 37, 5, 580, 120}, Case{0, -3, 64, 300, 200}}) {
    SCOPED_TRACE(testing::Message() << "type " << k.Type << " x1 " << k.X1);
    const long double wh = 601 + 133;
    TBitmap smooth;
    smooth.Assign(source);
    const int32_t strength[4] = {25, 6, 3, 5};
    switch (k.Type) {
      case 0: pix.GaussianBlur(smooth, k.X1, k.Y1, k.X2, k.Y2, double(std::min(wh * 3.2L / 2400 + 2, 7.0L))); break;
      case 1:
        pix.Soften(smooth, k.X1, k.Y1, k.X2, k.Y2, 15);
        pix.RankFilter3x3(0, 60, smooth, k.X1, k.Y1, k.X2, k.Y2);
        break;
      case 2:
        pix.GaussianBlur(smooth, k.X1, k.Y1, k.X2, k.Y2, double(std::min(wh / 2800, 1.0L)));
        pix.RankFilter3x3(0, 53, smooth, k.X1, k.Y1, k.X2, k.Y2);
        break;
      default:
        pix.RankFilter3x3(0, 40, smooth, k.X1, k.Y1, k.X2, k.Y2);
        pix.GaussianBlur(smooth, k.X1, k.Y1, k.X2, k.Y2, double(std::min(wh / 2800, 0.72L)));
        pix.RankFilter3x3(0, 60, smooth, k.X1, k.Y1, k.X2, k.Y2);
    }
    TBitmap expected;
    expected.Assign(source);
    MixInRowOrder(expected, smooth, k.X1, k.Y1, k.X2, k.Y2, strength[k.Type]);
    for (int threads : {1, 6}) {
      TBitmap b;
      b.Assign(source);
      BE_SetMaxThreads(threads);
      pix.ReduceNoise(b, k.X1, k.Y1, k.X2, k.Y2, k.Type);
      BE_SetMaxThreads(0);
      EXPECT_TRUE(PicturesEqual(expected, b)) << threads << " threads";
    }
    if (k.Type != 0) continue;
    TBitmap median, reduced;
    median.Assign(source);
    pix.RankFilter3x3(0, 100, median, k.X1, k.Y1, k.X2, k.Y2);
    reduced.Assign(expected);
    expected.Assign(source);
    MergeMedians(expected, median, reduced, std::max(0, k.X1) + 1, std::max(0, k.Y1) + 1, std::min(601, k.X2) - 1,
                 std::min(133, k.Y2) - 1);
    for (int threads : {1, 6}) {
      TBitmap b;
      b.Assign(source);
      BE_SetMaxThreads(threads);
      pix.MedianDenoise(b, k.X1, k.Y1, k.X2, k.Y2, 1, true);
      BE_SetMaxThreads(0);
      EXPECT_TRUE(PicturesEqual(expected, b)) << threads << " threads (median denoise)";
    }
  }
}

// Without the reduction first, the medians merge with the picture itself.
TEST(MypixConvolution, MedianDenoiseWithoutReductionMergesWithThePicture) {
  Tmypix pix(true);
  TBitmap source, median, expected;
  MakePicture(source, 97, 61, pf24bit, [](int x, int y, int c) {
    return uint8_t((x * 2 + y + c * 40) % 200 + ((x * 7919 + y * 104729 + c * 31337) * 2654435761u >> 27));
  });
  median.Assign(source);
  for (int i = 0; i < 2; ++i) pix.RankFilter3x3(0, 100, median, 4, 3, 90, 61);
  expected.Assign(source);
  MergeMedians(expected, median, source, 5, 4, 89, 60);
  TBitmap b;
  b.Assign(source);
  pix.MedianDenoise(b, 4, 3, 90, 61, 2, false);
  EXPECT_FALSE(PicturesEqual(source, b));
  EXPECT_TRUE(PicturesEqual(expected, b));
}

// The median denoise as plain steps on whole pictures, one thread: the reduced copy, Passes 3x3
// medians each over the one before (the ring kept) by sorting the nine, and the merge.
void MedianDenoiseSteps(TBitmap& b, int x1, int y1, int x2, int y2, int passes, bool preReduce) {
  Tmypix pix(true);
  TBitmap reduced, median, last;
  reduced.Assign(b);
  if (preReduce) {
    TBitmap smooth;
    smooth.Assign(b);
    const long double wh = b.Width() + b.Height();
    pix.GaussianBlur(smooth, x1, y1, x2, y2, double(std::min(wh * 3.2L / 2400 + 2, 7.0L)));
    MixInRowOrder(reduced, smooth, x1, y1, x2, y2, 25);
  }
  const int xa = std::max(0, x1) + 1, ya = std::max(0, y1) + 1;
  const int xb = std::min(b.Width(), x2) - 1, yb = std::min(b.Height(), y2) - 1;
  median.Assign(b);
  for (int i = 0; i < passes; ++i) {
    last.Assign(median);
    for (int y = ya; y < yb; ++y)
      for (int x = xa; x < xb; ++x)
        for (int c = 0; c < 3; ++c) {
          std::array<uint8_t, 9> v;
          for (int j = 0; j < 9; ++j) v[size_t(j)] = At(last, x - 1 + j % 3, y - 1 + j / 3, c);
          std::nth_element(v.begin(), v.begin() + 4, v.end());
          median.ScanLine(y)[3 * x + c] = v[4];
        }
  }
  MergeMedians(b, median, reduced, xa, ya, xb, yb);
}

// The medians and the merge run as one banded pass: over odd sizes, rectangles inside and across
// the edges and several numbers of passes, on one thread and on many (bands that read each
// other's rows), it gives the bytes of the plain steps.
TEST(MypixConvolution, MedianDenoiseGivesThePlainStepsBytes) {
  struct Case {
    int W, H, X1, Y1, X2, Y2, Passes;
    bool PreReduce;
  };
  for (const Case& k :
       {Case{203, 301, 0, 0, 203, 301, 3, true}, Case{150, 257, 7, 5, 141, 250, 2, false},
        Case{37, 199, -4, -2, 40, 210, 1, false}, Case{61, 300, 0, 0, 61, 300, 0, true},
        Case{33, 170, 2, 1, 30, 169, 5, false}, Case{3, 3, 0, 0, 3, 3, 3, true}, Case{9, 4, 0, 0, 9, 4, 3, false}}) {
    SCOPED_TRACE(testing::Message() << k.W << " x " << k.H << ", " << k.Passes << " passes");
    TBitmap source, expected;
    MakePicture(source, k.W, k.H, pf24bit, [](int x, int y, int c) {
      return uint8_t((x * 3 + y * 2 + c * 50) % 180 + ((x * 7919 + y * 104729 + c * 31337) * 2654435761u >> 26));
    });
    expected.Assign(source);
    MedianDenoiseSteps(expected, k.X1, k.Y1, k.X2, k.Y2, k.Passes, k.PreReduce);
    for (int threads : {1, 3, 8}) {
      TBitmap b;
      b.Assign(source);
      BE_SetMaxThreads(threads);
      Tmypix(true).MedianDenoise(b, k.X1, k.Y1, k.X2, k.Y2, k.Passes, k.PreReduce);
      BE_SetMaxThreads(0);
      EXPECT_TRUE(PicturesEqual(expected, b)) << threads << " threads";
    }
  }
}

TEST(MypixConvolution, BlurOfARectangleLeavesEverythingOutside) {
  Tmypix pix(true);
  TBitmap b, before;
  Pattern(b, 16, 12);
  before.Assign(b);
  pix.GaussianBlur(b, 3, 2, 11, 9, 2.0);
  EXPECT_TRUE(SameOutside(before, b, 3, 2, 11, 9));
  EXPECT_FALSE(PicturesEqual(before, b));
  // Outside pixels do not enter the blur: a rectangle of one flat colour stays flat.
  Flat(b, 16, 12, 0);
  for (int y = 2; y < 9; ++y)
    for (int x = 3; x < 11; ++x) b.ScanLine(y)[3 * x + 1] = 100;
  before.Assign(b);
  pix.GaussianBlur(b, 3, 2, 11, 9, 3.0);
  EXPECT_TRUE(PicturesEqual(before, b));
}

TEST(MypixConvolution, MicroSoftnessMixesWithTheMeanOfNine) {
  Tmypix pix(true);
  TBitmap b;
  Flat(b, 3, 3, 0);
  b.ScanLine(1)[3] = 90;  // centre blue
  pix.MicroSoftness(b, 0, 0, 3, 3, 50);
  EXPECT_EQ(b.ScanLine(1)[3], 50);  // 45 + 90 / 900 x 50 = 50
}

TEST(MypixConvolution, NeighbourSharpenUsesTheRightNeighbour) {
  Tmypix pix(true);
  TBitmap b;
  MakePicture(b, 4, 3, pf24bit, [](int x, int, int) { return uint8_t(x == 2 ? 0 : 120); });
  // Mode 1, Amount 0: m = 3; column 1: c + (c - r) / 3 = 120 + 40; column 2: 0 - 40 -> 0.
  pix.NeighbourFilter(1, b, 0, 0, 4, 3, 0);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(b.ScanLine(y)[3], 160) << y;
    EXPECT_EQ(b.ScanLine(y)[6], 0) << y;
    EXPECT_EQ(b.ScanLine(y)[0], 120) << y;
  }
}

// The 3 x 3 convolution over a scattered picture against each inner byte's sum worked out on its
// own, for divisors that are powers of two (whole rows at a time) and others, both modes, inside
// a rectangle; the ring then repeats its inner neighbours.
TEST(MypixConvolution, EveryInnerByteIsItsKernelSum) {
  Tmypix pix(true);
  const std::array<int32_t, 9> kernels[] = {
      {-1, -1, -1, -1, 12, -1, -1, -1, -1}, {1, 2, 1, 2, 4, 2, 1, 2, 1}, {0, -3, 5, 7, -2, 1, 9, 0, -4}};
  for (const auto& k : kernels)
    for (const int32_t div : {4, 1, 16, 3, -2, 0})
      for (const int32_t mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "divisor " << div << " mode " << mode << " kernel " << k[1]);
        TBitmap b, before;
        MakeScatteredPicture(b, 157, 93, pf24bit);
        before.Assign(b);
        const int x1 = 3, y1 = 2, x2 = 150, y2 = 90;
        pix.Convolve3x3(b, x1, y1, x2, y2, k, div, mode);
        TBitmap want;
        want.Assign(before);
        const int32_t d = div == 0 ? 1 : div;
        for (int y = y1 + 1; y < y2 - 1; ++y)
          for (int x = x1 + 1; x < x2 - 1; ++x)
            for (int c = 0; c < 3; ++c) {
              int32_t v[9];
              for (int j = 0; j < 9; ++j) v[j] = before.ScanLine(y - 1 + j / 3)[(x - 1 + j % 3) * 3 + c];
              int32_t out = 0;
              if (mode == 1) {
                int32_t least = INT32_MAX;
                for (int j = 0; j < 9; ++j)
                  if (j != 4) least = std::min(least, std::abs(k[size_t(j)] * v[j] - k[4] * v[4]));
                out = least / d;
              } else {
                for (int j = 0; j < 9; ++j) out += k[size_t(j)] * v[j];
                out /= d;
              }
              want.ScanLine(y)[x * 3 + c] = uint8_t(std::clamp(out, 0, 255));
            }
        for (int y = y1; y < y2; ++y) {
          std::memcpy(want.ScanLine(y) + x1 * 3, want.ScanLine(y) + (x1 + 1) * 3, 3);
          std::memcpy(want.ScanLine(y) + (x2 - 1) * 3, want.ScanLine(y) + (x2 - 2) * 3, 3);
        }
        std::memcpy(want.ScanLine(y1) + x1 * 3, want.ScanLine(y1 + 1) + x1 * 3, (x2 - x1) * 3);
        std::memcpy(want.ScanLine(y2 - 1) + x1 * 3, want.ScanLine(y2 - 2) + x1 * 3, (x2 - x1) * 3);
        EXPECT_TRUE(PicturesEqual(want, b));
      }
}

// The adaptive sharpening against its formula at every inner pixel of a scattered picture: the
// sharpened copy mixed in by how far the pixel's grey stands from its eight neighbours' mean.
TEST(MypixConvolution, AdaptiveSharpenMixesBySeparationFromTheNeighbours) {
  Tmypix pix(true);
  for (const auto& [base, factor] : {std::pair{30, 40.0}, std::pair{0, 7.5}, std::pair{200, 90.0}}) {
    SCOPED_TRACE(base);
    TBitmap b, before;
    MakeScatteredPicture(b, 141, 87, pf24bit);
    before.Assign(b);
    const int x1 = 5, y1 = 3, x2 = 139, y2 = 80;
    pix.AdaptiveSharpen(b, x1, y1, x2, y2, base, factor);
    TBitmap sharp;
    sharp.SetPixelFormat(pf24bit);
    sharp.SetSize(x2 - x1, y2 - y1);
    for (int y = y1; y < y2; ++y) std::memcpy(sharp.ScanLine(y - y1), before.ScanLine(y) + x1 * 3, (x2 - x1) * 3);
    pix.Convolve3x3(sharp, 0, 0, x2 - x1, y2 - y1, {-1, -1, -1, -1, 12, -1, -1, -1, -1}, 4, 0);
    auto grey = [&](int x, int y) {
      const uint8_t* p = before.ScanLine(y) + x * 3;
      return (p[0] + p[1] + p[2]) / 3;
    };
    TBitmap want;
    want.Assign(before);
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) {
        uint8_t* q = sharp.ScanLine(y - y1) + (x - x1) * 3;
        if (x > x1 && x < x2 - 1 && y > y1 && y < y2 - 1) {
          int sum = 0;
          for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i)
              if (i || j) sum += grey(x + i, y + j);
          const int a = int(std::min<long long>(
              255, std::llrintl(base + (long double)std::abs(grey(x, y) - (sum >> 3)) * factor / 30)));
          const uint8_t* p = before.ScanLine(y) + x * 3;
          for (int c = 0; c < 3; ++c) q[c] = uint8_t(std::clamp(((255 - a) * p[c] + a * q[c]) / 255, 0, 255));
        }
        std::memcpy(want.ScanLine(y) + x * 3, q, 3);
      }
    EXPECT_TRUE(PicturesEqual(want, b));
  }
}

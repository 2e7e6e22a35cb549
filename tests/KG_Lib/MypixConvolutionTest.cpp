#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "KG_Lib/Mypix.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

namespace {

uint8_t At(const TBitmap& b, int x, int y, int c) { return b.ScanLine(y)[3 * x + c]; }

void Pattern(TBitmap& b, int w, int h) {
  MakePicture(b, w, h, pf24bit, [](int x, int y, int c) { return (x * 37 + y * 11 + c * 5) % 256; });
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

/*
 * Checks how Tmypix writes the alpha byte of 32-bit pictures and carries it through grey pictures
 * and back. The round trip splits a picture into a 24-bit layer and a grey copy of its alpha, then
 * joins them, so the layer must stay untouched between the two steps.
 */
#include <gtest/gtest.h>

#include "KG_Lib/Mypix.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

namespace {

// One object, built on first use, serves all the tests here.
Tmypix& Pix() {
  static Tmypix p(true);
  return p;
}

// Valid for 32-bit pictures only, where alpha is the fourth byte of a pixel.
uint8_t AlphaAt(const TBitmap& b, int x, int y) { return b.ScanLine(y)[x * 4 + 3]; }

}  // namespace

TEST(MypixAlpha, SetAlphaModes) {
  TBitmap b;
  MakePicture(b, 4, 1, pf32bit, [](int x, int, int c) { return uint8_t(c == 3 ? x * 60 : 9); });
  struct Case { Byte value; bool blend; Byte mode; uint8_t expect[4]; };
  const Case cases[] = {
      {0, true, 0, {0, 60, 120, 180}},       // laying 0 over leaves the alpha
      {255, true, 0, {255, 255, 255, 255}},  // laying 255 over makes it 255
      {255, true, 255, {0, 60, 120, 180}},   // weighing by 255 leaves it
      {0, true, 255, {0, 0, 0, 0}},          // weighing by 0 clears it
      {128, true, 0, {128, 158, 188, 218}},  // a x 127 / 255 + 128, rounded
      {77, false, 0, {77, 77, 77, 77}},
  };
  for (const auto& c : cases) {
    // Each case starts from the original alphas 0, 60, 120 and 180, so results don't build up.
    TBitmap t;
    t.Assign(b);
    Pix().SetAlpha(t, 0, 0, 4, 1, c.value, c.blend, c.mode);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(AlphaAt(t, x, 0), c.expect[x]) << int(c.value) << " " << int(c.mode) << " @" << x;
    EXPECT_EQ(t.ScanLine(0)[0], 9);  // colour untouched
  }
  // Only the rectangle, right edge excluded; nothing on a 24-bit picture.
  TBitmap t;
  t.Assign(b);
  Pix().SetAlpha(t, 1, 0, 3, 1, 5, false, 0);
  EXPECT_EQ((std::array{AlphaAt(t, 0, 0), AlphaAt(t, 1, 0), AlphaAt(t, 2, 0), AlphaAt(t, 3, 0)}),
            (std::array<uint8_t, 4>{0, 5, 5, 180}));
  TBitmap rgb(3, 3, pf24bit), before;
  before.Assign(rgb);
  Pix().SetAlpha(rgb, 0, 0, 3, 3, 200, false, 0);
  EXPECT_TRUE(PicturesEqual(before, rgb));
}

TEST(MypixAlpha, AlphaRoundTripThroughGreyPictures) {
  TBitmap src;
  MakeTestPicture(src, 7, 5, pf32bit);
  TBitmap layer, grey8, grey24;
  layer.Assign(src);
  Pix().AlphaToGray8(layer, grey8);
  ASSERT_EQ(grey8.PixelFormat(), pf8bit);
  EXPECT_EQ(grey8.Palette()[17].peGreen, 17);
  // The layer has lost its alpha, so grey8 now holds what SetAlphaFromGray needs to restore it.
  EXPECT_EQ(layer.PixelFormat(), pf24bit);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(grey8.ScanLine(y)[x], AlphaAt(src, x, y));

  TBitmap copy;
  copy.Assign(src);
  Pix().AlphaToGray24(copy, grey24);
  // Widens grey8 in place, so SetAlphaFromGray below receives a 24-bit grey picture.
  Pix().Gray8ToRGB24(grey8);
  EXPECT_TRUE(PicturesEqual(grey24, grey8));

  Pix().SetAlphaFromGray(layer, grey8);
  EXPECT_TRUE(PicturesEqual(src, layer));

  Pix().ToGray8(copy);
  ASSERT_EQ(copy.PixelFormat(), pf8bit);
  const uint8_t* p = src.ScanLine(2) + 3 * 4;
  // The plain mean of the three colour bytes, cut to an integer and without alpha.
  EXPECT_EQ(copy.ScanLine(2)[3], (p[0] + p[1] + p[2]) / 3);

  Pix().ResetBitmap(copy);
  EXPECT_TRUE(copy.Empty());
  EXPECT_EQ(copy.PixelFormat(), pf24bit);
}

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "KG_Lib/Mypix.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "support/PictureCompare.h"

namespace {

Tmypix& Pix() {
  static Tmypix p(true);
  return p;
}

void Flat(TBitmap& b, int w, int h, uint8_t bl, uint8_t g, uint8_t r) {
  MakePicture(b, w, h, pf24bit, [=](int, int, int c) { return c == 0 ? bl : (c == 1 ? g : r); });
}

std::array<uint8_t, 3> Px(const TBitmap& b, int x, int y) {
  const uint8_t* p = b.ScanLine(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

}  // namespace

TEST(MypixCompositing, BlendBitmapsOverTheRectangleOfTop) {
  TBitmap top, base, before;
  Flat(top, 4, 3, 200, 100, 50);
  MakeTestPicture(base, 8, 6, pf24bit);
  before.Assign(base);
  Pix().BlendBitmaps(top, base, 0, 0, 0, 0, 8, 6);
  EXPECT_TRUE(PicturesEqual(before, base));
  Pix().BlendBitmaps(top, base, 100, 0, 1, 1, 8, 6);  // limited to Top's 4 x 3
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool in = x >= 1 && x < 4 && y >= 1 && y < 3;
      ASSERT_EQ(Px(base, x, y), in ? (std::array<uint8_t, 3>{200, 100, 50}) : Px(before, x, y)) << x << "," << y;
    }

  // Dissolve: repeatable from the same seed, each pixel somewhere between the two pictures.
  TBitmap a, b;
  a.Assign(before);
  b.Assign(before);
  RandSeed = 42;
  Pix().BlendBitmaps(top, a, 60, -1, 0, 0, 4, 3);
  RandSeed = 42;
  Pix().BlendBitmaps(top, b, 60, -1, 0, 0, 4, 3);
  EXPECT_TRUE(PicturesEqual(a, b));
  for (int x = 0; x < 4; ++x) {
    const auto o = Px(before, x, 1), n = Px(a, x, 1);
    EXPECT_TRUE(n[0] >= std::min<int>(o[0], 200) && n[0] <= std::max<int>(o[0], 200));
  }
}

TEST(MypixCompositing, PlacedAndSelectiveBlends) {
  TBitmap src, target, before;
  Flat(src, 3, 3, 0, 0, 255);  // pure red
  Flat(target, 6, 5, 255, 0, 0);  // pure blue
  before.Assign(target);
  Pix().BlendBitmapAt(0, src, target, 10, 10, 0);
  Pix().BlendBitmapAt(0, src, target, -3, 0, 0);
  EXPECT_TRUE(PicturesEqual(before, target));
  Pix().BlendBitmapAt(0, src, target, 4, -1, 0);
  EXPECT_EQ(Px(target, 5, 0), (std::array<uint8_t, 3>{0, 0, 255}));
  EXPECT_EQ(Px(target, 5, 1), (std::array<uint8_t, 3>{0, 0, 255}));
  EXPECT_EQ(Px(target, 5, 2), Px(before, 5, 2));
  EXPECT_EQ(Px(target, 3, 0), Px(before, 3, 0));

  target.Assign(before);
  Pix().BlendBitmapKeep(0, src, target, 0, 0, 1, 1, 6, 5, 0.5);
  EXPECT_EQ(Px(target, 0, 0), Px(before, 0, 0));
  EXPECT_EQ(Px(target, 1, 1), (std::array<uint8_t, 3>{128, 0, 128}));  // half of each, ties to even
  EXPECT_EQ(Px(target, 3, 1), Px(before, 3, 1));

  // A target exactly at the hue centre has weight 1: the source fully, or (inverse) nothing.
  target.Assign(before);
  Pix().BlendBitmapSelective(0, src, target, Rect(0, 0, 6, 5), 0, 0, 0.5f, 240, 1, false);
  EXPECT_EQ(Px(target, 2, 2), (std::array<uint8_t, 3>{0, 0, 255}));
  target.Assign(before);
  Pix().BlendBitmapSelective(0, src, target, Rect(0, 0, 6, 5), 0, 0, 0.5f, 240, 1, true);
  EXPECT_TRUE(PicturesEqual(before, target));
}

// Over pictures of every hue, placed off the target's corner and clipped: each target pixel takes
// the source by its own colour's hue weight, as the blend of the mode mixes, on one thread and on
// many; also on a picture large enough to share each colour's weight among its pixels.
TEST(MypixCompositing, SelectiveBlendWeighsEachPixelByItsHue) {
  struct Case {
    int W, H, Mode, X, Y;
    float Selectivity, Hue;
    bool Inverse;
  };
  for (const Case& k : {Case{67, 41, 0, 0, 0, 0.24f, 300, false}, Case{67, 41, 0, 9, -4, 0.7f, 20, true},
                        Case{67, 41, 3, -5, 6, 0.5f, 166, false}, Case{521, 509, 0, 3, -2, 0.4f, 84, false}}) {
    SCOPED_TRACE(k.W * 1000 + k.Hue);
    TBitmap source, target;
    MakePicture(source, k.W - 6, k.H - 4, pf24bit,
                [](int x, int y, int c) { return uint8_t((x * 13 + y * 7 + c * 90) % 256); });
    // Colours repeat across the large picture, a few levels apart.
    MakePicture(target, k.W, k.H, pf24bit, [](int x, int y, int c) {
      return uint8_t(((x * 7919 + y * 104729 + c * 31337) * 2654435761u >> 24) & 0xF3);
    });
    const TRect clip = Rect(2, 1, k.W - 7, k.H - 1);
    TBitmap expected;
    expected.Assign(target);
    for (int y = std::max({clip.Top, k.Y, 0}); y < std::min({clip.Bottom, k.Y + source.Height(), k.H}); ++y)
      for (int x = std::max({clip.Left, k.X, 0}); x < std::min({clip.Right, k.X + source.Width(), k.W}); ++x) {
        uint8_t* p = expected.ScanLine(y) + 3 * x;
        const uint8_t* q = source.ScanLine(y - k.Y) + 3 * (x - k.X);
        const float w = Pix().HueWeight(p[2], p[1], p[0], k.Hue, 0.8f, k.Selectivity, false);
        const int keep = int(Round((k.Inverse ? static_cast<long double>(w) : 1 - static_cast<long double>(w)) * 100));
        int r, g, b;
        Pix().BlendPixel(Byte(k.Mode), keep, q[2], q[1], q[0], p[2], p[1], p[0], r, g, b);
        p[0] = uint8_t(std::clamp(b, 0, 255));
        p[1] = uint8_t(std::clamp(g, 0, 255));
        p[2] = uint8_t(std::clamp(r, 0, 255));
      }
    for (int threads : {1, 6}) {
      TBitmap t;
      t.Assign(target);
      BE_SetMaxThreads(threads);
      Pix().BlendBitmapSelective(k.Mode, source, t, clip, k.X, k.Y, k.Selectivity, k.Hue, 0.8f, k.Inverse);
      BE_SetMaxThreads(0);
      EXPECT_TRUE(PicturesEqual(expected, t)) << threads << " threads";
    }
  }
}

TEST(MypixCompositing, DirectionalRampFromUnprocessedToProcessed) {
  TBitmap processed, target;
  Flat(processed, 10, 20, 0, 0, 0);
  Flat(target, 10, 20, 255, 255, 255);
  RandSeed = 7;
  Pix().ApplyDirectional(0, processed, target, 1.0, Rect(0, 0, 10, 20), Rect(0, 0, 10, 20), 0);
  EXPECT_EQ(Px(target, 3, 0), (std::array<uint8_t, 3>{255, 255, 255}));  // ramp 0: unprocessed
  EXPECT_EQ(Px(target, 3, 19), (std::array<uint8_t, 3>{0, 0, 0}));       // g x ramp >= 1: processed
  EXPECT_LT(Px(target, 3, 5)[0], 255);
  EXPECT_GT(Px(target, 3, 5)[0], 0);
  // A direction outside 0..9 takes Amount + 0.5 everywhere.
  Flat(target, 10, 20, 255, 255, 255);
  Pix().ApplyDirectional(0, processed, target, 0.0, Rect(0, 0, 10, 20), Rect(0, 0, 10, 20), 42);
  EXPECT_EQ(Px(target, 9, 9), (std::array<uint8_t, 3>{128, 128, 128}));
}

TEST(MypixCompositing, LightAndShadowMaps) {
  TBitmap b, map;
  Flat(b, 2, 1, 100, 100, 100);
  MakePicture(map, 2, 1, pf24bit, [](int x, int, int c) { return uint8_t(c == 2 ? x * 255 : 7); });
  Pix().ApplyLightMap(b, map, 10, false);
  EXPECT_EQ(Px(b, 0, 0), (std::array<uint8_t, 3>{100, 100, 100}));
  EXPECT_EQ(Px(b, 1, 0), (std::array<uint8_t, 3>{118, 118, 118}));
  Pix().ApplyLightMap(b, map, 10, true);
  EXPECT_EQ(Px(b, 1, 0), (std::array<uint8_t, 3>{100, 100, 100}));

  // A dark square on white: its shadow lands offset by (DX, DY) in the inverted picture.
  TBitmap src, result;
  MakePicture(src, 30, 30, pf24bit, [](int x, int y, int) { return uint8_t(x >= 10 && x < 15 && y >= 10 && y < 15 ? 0 : 255); });
  Pix().BuildShadowMap(result, src, 5, 5, 0);
  ASSERT_EQ(result.Width(), 30);
  EXPECT_EQ(result.PixelFormat(), pf24bit);
  EXPECT_LT(Px(result, 17, 17)[2], 60);  // Source's dark pixel moved onto the white inverse
  EXPECT_LT(Px(result, 2, 2)[2], 60);    // white inverted is black
  EXPECT_GT(Px(result, 12, 12)[2], 160);  // the square itself inverted
}

TEST(MypixCompositing, PaintStrokeStampsTheBrush) {
  TBitmap brush, target, before;
  Flat(brush, 5, 5, 0, 0, 0);  // black paints the full colour
  Flat(target, 20, 10, 255, 255, 255);
  before.Assign(target);
  Pix().PaintStroke(clRed, {Point(5, 5)}, 1, 1, brush, false, nullptr, target);
  EXPECT_TRUE(PicturesEqual(before, target));
  Pix().PaintStroke(clRed, {Point(2, 5), Point(19, 5)}, 2, 1, brush, false, nullptr, target);
  EXPECT_EQ(Px(target, 2, 5), (std::array<uint8_t, 3>{0, 0, 255}));
  EXPECT_EQ(Px(target, 10, 4), (std::array<uint8_t, 3>{0, 0, 255}));
  EXPECT_EQ(Px(target, 19, 5), (std::array<uint8_t, 3>{255, 255, 255}));  // the last column never
  EXPECT_EQ(Px(target, 10, 9), (std::array<uint8_t, 3>{255, 255, 255}));  // nor the last row
  EXPECT_EQ(Px(target, 10, 1), (std::array<uint8_t, 3>{255, 255, 255}));  // outside the brush

  // A white brush paints nothing; a grey texture under a white brush paints part of the colour.
  TBitmap white, texture;
  Flat(white, 5, 5, 255, 255, 255);
  Flat(texture, 3, 3, 64, 64, 64);
  target.Assign(before);
  Pix().PaintStroke(clRed, {Point(2, 5), Point(19, 5)}, 2, 1, white, false, nullptr, target);
  EXPECT_TRUE(PicturesEqual(before, target));
  Pix().PaintStroke(clRed, {Point(2, 5), Point(19, 5)}, 2, 1, brush, true, &texture, target);
  const auto p = Px(target, 8, 5);
  EXPECT_GT(p[0], 0);
  EXPECT_LT(p[0], 255);
}

// The row blends give, for every mode and keep share, the pixels of BlendPixel applied one pixel
// at a time (the tabled modes at full strength take a per-byte road of their own).
TEST(MypixCompositing, PictureBlendsEqualBlendPixelPerPixel) {
  TBitmap top, base;
  MakeTestPicture(top, 37, 9, pf24bit);
  MakePicture(base, 37, 9, pf24bit, [](int x, int y, int c) { return uint8_t(x * 11 + y * 29 + c * 83); });
  for (int mode = 0; mode < Pixlib_BlendModeCount; ++mode)
    for (int keep : {0, 30, 100}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " keep " << keep);
      TBitmap expected, at, blended;
      expected.Assign(base);
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 37; ++x) {
          const uint8_t* t = top.ScanLine(y) + 3 * x;
          uint8_t* p = expected.ScanLine(y) + 3 * x;
          int32_t r, g, b;
          Pix().BlendPixel(Byte(mode), keep, t[2], t[1], t[0], p[2], p[1], p[0], r, g, b);
          p[0] = uint8_t(std::clamp(b, 0, 255));
          p[1] = uint8_t(std::clamp(g, 0, 255));
          p[2] = uint8_t(std::clamp(r, 0, 255));
        }
      at.Assign(base);
      Pix().BlendBitmapAt(mode, top, at, 0, 0, keep);
      EXPECT_TRUE(PicturesEqual(expected, at));
      blended.Assign(base);
      Pix().BlendBitmaps(top, blended, 100 - keep, mode, 0, 0, 37, 9);
      EXPECT_TRUE(PicturesEqual(expected, blended));
    }
}

// A tabled mode at full strength is one table look-up per byte, done many bytes at a time: every
// pair of base and top values, and rows whose length leaves every possible tail, starting at an
// odd column, must give exactly the table's entry.
TEST(MypixCompositing, TabledBlendAtFullStrengthIsTheTableEntryForEveryByte) {
  struct Size {
    int W, H, X1;
  };
  const Size sizes[] = {{256, 256, 0}, {1, 3, 0}, {7, 5, 1}, {33, 4, 3}, {6001, 3, 1}};
  Pix();  // the shared tables are built with the first Tmypix
  for (int mode = 0; mode < Pixlib_BlendModeCount; ++mode) {
    if (!Pixlib_IsTabledMode(mode)) continue;
    const tblendarray& table = Tmypix::BlendTable(Byte(mode));
    for (const Size& s : sizes) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << s.W << " x " << s.H);
      TBitmap top, base, expected;
      // On the 256 x 256 pictures the blue bytes take every pair (base y, top x).
      MakePicture(top, s.W, s.H, pf24bit, [](int x, int y, int c) { return uint8_t(c == 0 ? x : x * 5 + y * 7 + c * 85); });
      MakePicture(base, s.W, s.H, pf24bit, [](int x, int y, int c) { return uint8_t(c == 0 ? y : x * 13 + y + c * 29); });
      expected.Assign(base);
      for (int y = 0; y < s.H; ++y) {
        const uint8_t* t = top.ScanLine(y);
        uint8_t* p = expected.ScanLine(y);
        for (int i = s.X1 * 3; i < s.W * 3; ++i) p[i] = table[p[i]][t[i]];
      }
      Pix().BlendBitmaps(top, base, 100, mode, s.X1, 0, s.W, s.H);
      EXPECT_TRUE(PicturesEqual(expected, base));
    }
  }
}

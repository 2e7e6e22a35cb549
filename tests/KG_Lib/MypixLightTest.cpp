/*
 * Checks LightEffect on small 24-bit pictures and, called directly, the spot, beam and ray weight
 * functions. Light holds one set of shape settings, and a test overrides just the shape it
 * examines. Expected bytes come from BlendPixel or from hand-worked values. Ray strengths depend
 * on the global RandSeed, so the ray test has to set the seed before each call whose result it
 * wants to repeat.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "KG_Lib/Mypix.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "support/PictureCompare.h"

namespace {

void Pattern(TBitmap& b, int w, int h) {
  MakePicture(b, w, h, pf24bit, [](int x, int y, int c) { return uint8_t((x * 23 + y * 31 + c * 50) % 256); });
}

struct Light {
  TLightSpot Spot{8, 5, 30};
  TLightBeam Beam{3, 5, 20};
  TLightRays Rays{6, 12, 150};
};

}  // namespace

TEST(MypixLight, FullFadeLeavesThePictureOrMixesItsOwnHardLight) {
  Tmypix pix(true);
  const Light l;
  for (int kind = 0; kind <= 3; ++kind) {
    TBitmap b, before;
    Pattern(b, 16, 12);
    before.Assign(b);
    pix.LightEffect(kind, b, 0, 0, 16, 12, 7, 5, RGB(255, 200, 0), 80, 60, 100, 0, 0, l.Spot, l.Beam, l.Rays);
    ASSERT_TRUE(PicturesEqual(before, b)) << kind;
    // The assertion above has shown that b is still the original, so this second call also starts
    // from the pixels in before. It differs from the first call only in the argument that goes
    // from 0 to 1.
    pix.LightEffect(kind, b, 0, 0, 16, 12, 7, 5, RGB(255, 200, 0), 80, 60, 100, 1, 0, l.Spot, l.Beam, l.Rays);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint8_t* p = before.ScanLine(y) + 3 * x;
        int r, g, bl, tr, tg, tb;
        pix.BlendPixel(9, 0, p[2], p[1], p[0], p[2], p[1], p[0], tr, tg, tb);
        pix.BlendPixel(0, 50, p[2], p[1], p[0], tr, tg, tb, r, g, bl);
        const uint8_t* q = b.ScanLine(y) + 3 * x;
        ASSERT_EQ((std::array<int, 3>{q[2], q[1], q[0]}), (std::array{r, g, bl})) << kind << " " << x << "," << y;
      }
  }
}

TEST(MypixLight, SpotWeights) {
  EXPECT_EQ(Pixlib_SpotWeight(5, 5, 5, 0.7, 5, 3, 9), 1.0);
  EXPECT_EQ(Pixlib_SpotWeight(40, 5, 5, 0.7, 5, 3, 9), 0.0);
  // A minor axis above the major one makes a circle of its size.
  EXPECT_DOUBLE_EQ(Pixlib_SpotWeight(8, 5, 5, 0, 5, 6, 2), Pixlib_SpotWeight(5, 8, 5, 0, 5, 6, 2));
  // The point is 3 pixels from the centre and the circle has size 6, so the weight is 1 - (3 /
  // 6)^2 = 0.75.
  EXPECT_DOUBLE_EQ(Pixlib_SpotWeight(8, 5, 5, 0, 5, 6, 2), 0.75);
  // Equal axes: the angle does not matter.
  EXPECT_NEAR(Pixlib_SpotWeight(8, 7, 5, 0.3, 5, 6, 6), Pixlib_SpotWeight(8, 7, 5, 1.2, 5, 6, 6), 1e-12);
}

TEST(MypixLight, VerticalBeam) {
  Tmypix pix(true);
  TBitmap b;
  MakePicture(b, 11, 11, pf24bit, [](int, int, int) { return uint8_t(0); });
  Light l;
  l.Beam = {2, 1, 90};
  pix.LightEffect(1, b, 0, 0, 11, 11, 5, 5, RGB(255, 255, 255), 0, 100, 0, 0, 0, l.Spot, l.Beam, l.Rays);
  EXPECT_EQ(b.ScanLine(0)[15], 100);  // on the axis, above the centre
  EXPECT_EQ(b.ScanLine(10)[15], 100);
  EXPECT_EQ(b.ScanLine(5)[30], 0);    // beside it
  EXPECT_GT(Pixlib_BeamWeight(5, 20, 5, 100, 0, 5, 2, 1, 11, 11), 0.95);  // widens with distance
}

TEST(MypixLight, DarknessFallsAwayFromTheLight) {
  Tmypix pix(true);
  TBitmap b;
  // Column 20 is brighter so that the full loss of 200 shows there as 50; at 150 the result would
  // stop at 0 and hide the amount.
  MakePicture(b, 21, 3, pf24bit, [](int x, int, int) { return uint8_t(x == 20 ? 250 : 150); });
  Light l;
  l.Spot = {3, 3, 0};
  pix.LightEffect(0, b, 0, 0, 21, 3, 0, 1, RGB(0, 0, 0), 0, 0, 0, 0, -200, l.Spot, l.Beam, l.Rays);
  EXPECT_EQ(b.ScanLine(1)[0], 150);   // the centre loses nothing
  EXPECT_EQ(b.ScanLine(1)[30], 0);    // w = 0: 150 - 200, limited
  EXPECT_EQ(b.ScanLine(1)[60], 50);   // 250 - 200
}

TEST(MypixLight, RayStrengthsComeFromTheProgramGenerator) {
  Tmypix pix(true);
  Light l;
  l.Rays = {1, 12, 12};  // all spikes offered: the weight follows the strengths alone
  TBitmap a, b, c, before;
  Pattern(before, 30, 30);
  a.Assign(before);
  b.Assign(before);
  c.Assign(before);
  auto light = [&](TBitmap& t) {
    pix.LightEffect(2, t, 0, 0, 30, 30, 15, 15, RGB(255, 255, 255), 50, 50, 60, 3, -20, l.Spot, l.Beam, l.Rays);
  };
  RandSeed = 3;
  light(a);
  RandSeed = 3;
  light(b);
  // No reseeding here: c continues from where b left the generator, so it must get other strengths
  // than a and b.
  light(c);
  EXPECT_TRUE(PicturesEqual(a, b));
  EXPECT_FALSE(PicturesEqual(a, c));
  for (int i = 0; i < 50; ++i) {
    const double s = Pixlib_RandomRayStrength();
    ASSERT_TRUE(s >= 0 && s < 1);
  }
  const std::vector<double> st{0.5, 0.5};
  EXPECT_EQ(Pixlib_RayWeight(st, 0, 0, 0, 0, 2, 5, 150), 1.0);
  EXPECT_LT(Pixlib_RayWeight(st, 0, 400, 0, 0, 2, 5, 150), 0.1);
}

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "KG_Lib/Mypix.h"
#include "PixelOracle.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "support/PictureCompare.h"

namespace {

Tmypix& Pix() {
  static Tmypix p(true);
  return p;
}

// Every combination of a few levels in B, G, R: 6 x 6 x 6 pixels in one 36 x 6 picture.
void MakeCube(TBitmap& b) {
  static const uint8_t lv[6] = {0, 1, 100, 101, 200, 255};
  MakePicture(b, 36, 6, pf24bit, [](int x, int y, int c) { return lv[c == 0 ? x % 6 : (c == 1 ? x / 6 : y)]; });
}

std::array<uint8_t, 3> Px(const TBitmap& b, int x, int y) {
  const uint8_t* p = b.ScanLine(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

// The weighted greyscale of one pixel: the sum in extended precision, rounded and limited.
std::function<void(uint8_t*)> Grey(double wr, double wg, double wb) {
  return [=](uint8_t* p) {
    const long double v = (long double)wr * p[2] + (long double)wg * p[1] + (long double)wb * p[0];
    p[0] = p[1] = p[2] = !(v > 0) ? 0 : (v >= 255 ? 255 : uint8_t(std::llrintl(v)));
  };
}

// The gamma of one pixel: each channel's power of its level, in extended precision, rounded.
std::function<void(uint8_t*)> Gamma(double divisor, double expR, double expG, double expB) {
  return [=](uint8_t* p) {
    const long double exps[3] = {expB / (long double)divisor, expG / (long double)divisor, expR / (long double)divisor};
    for (int c = 0; c < 3; ++c) {
      const long double v = Power((long double)p[c] / 255, exps[c]) * 255;
      p[c] = !(v > 0) ? 0 : (v >= 255 ? 255 : uint8_t(std::llrintl(v)));
    }
  };
}

}  // namespace

TEST(MypixChannels, InversionsAndThresholds) {
  TBitmap src, a, b;
  MakeCube(src);
  a.Assign(src);
  b.Assign(src);
  Pix().InvertChannels(a, 0, 0, 36, 6, 7);
  EXPECT_TRUE(PicturesEqual(src, a));
  Pix().InvertChannels(a, 0, 0, 36, 6, 0);
  Pix().InvertColors(b, 0, 0, 36, 6);
  EXPECT_TRUE(PicturesEqual(a, b));
  a.Assign(src);
  Pix().InvertChannels(a, 0, 0, 36, 6, 4);  // red and green
  for (int x = 0; x < 36; ++x) {
    const auto s = Px(src, x, 3), d = Px(a, x, 3);
    EXPECT_EQ(d, (std::array<uint8_t, 3>{s[0], uint8_t(255 - s[1]), uint8_t(255 - s[2])}));
  }
  a.Assign(src);
  Pix().ThresholdRed(a, 0, 0, 36, 6, 0, 255);
  for (int y = 0; y < 6; ++y) {
    const uint8_t r = Px(src, 0, y)[2];
    EXPECT_EQ(Px(a, 7, y), (std::array<uint8_t, 3>{0, 0, uint8_t(r == 0 || r == 255 ? 0 : 255)}));
  }
  // The rectangle's right and bottom edges are exclusive.
  a.Assign(src);
  Pix().InvertColors(a, 1, 1, 3, 2);
  EXPECT_EQ(Px(a, 3, 1), Px(src, 3, 1));
  EXPECT_EQ(Px(a, 1, 2), Px(src, 1, 2));
  EXPECT_NE(Px(a, 2, 1), Px(src, 2, 1));
}

// The inversion and the weighted greyscale run in row bands: one thread and many give the pixel
// formula's bytes over a picture wide and tall enough for several bands, inside a rectangle.
TEST(MypixChannels, BandedPointOperationsGiveTheFormulasBytes) {
  TBitmap src;
  MakePicture(src, 1031, 263, pf24bit,
              [](int x, int y, int c) { return uint8_t((x * 7919 + y * 104729 + c * 31337) * 2654435761u >> 24); });
  const TInclusiveRect inside{3, 2, 1020, 260};
  using TOp = std::function<void(TBitmap&)>;
  const std::vector<std::tuple<std::string, TOp, std::function<void(uint8_t*)>>> ops = {
      {"invert", [&](TBitmap& b) { Pix().InvertColors(b, 3, 2, 1021, 261); },
       [](uint8_t* p) {
         for (int c = 0; c < 3; ++c) p[c] = uint8_t(255 - p[c]);
       }},
      {"invert blue", [&](TBitmap& b) { Pix().InvertChannels(b, 3, 2, 1021, 261, 3); },
       [](uint8_t* p) { p[0] = uint8_t(255 - p[0]); }},
      {"quick greyscale", [&](TBitmap& b) { Pix().GrayscaleWeighted(b, 3, 2, 1021, 261, 0.3, 0.6, 0.1); },
       Grey(0.3, 0.6, 0.1)},
      {"luminance greyscale", [&](TBitmap& b) { Pix().GrayscaleWeighted(b, 3, 2, 1021, 261, 0.299, 0.587, 0.114); },
       Grey(0.299, 0.587, 0.114)},
      {"greyscale with ties", [&](TBitmap& b) { Pix().GrayscaleWeighted(b, 3, 2, 1021, 261, 0.25, 0.5, 0.25); },
       Grey(0.25, 0.5, 0.25)},
      {"weights past white", [&](TBitmap& b) { Pix().GrayscaleWeighted(b, 3, 2, 1021, 261, 0.9, 0.8, -0.4); },
       Grey(0.9, 0.8, -0.4)},
      {"gamma, one curve", [&](TBitmap& b) { Pix().GammaRGB(b, 3, 2, 1021, 261, 2.2, 2.4, 2.4, 2.4); },
       Gamma(2.2, 2.4, 2.4, 2.4)},
      {"gamma by channel", [&](TBitmap& b) { Pix().GammaRGB(b, 3, 2, 1021, 261, 1, 0.7, 1, 1.45); },
       Gamma(1, 0.7, 1, 1.45)},
  };
  for (const auto& [name, op, formula] : ops)
    for (int threads : {1, 7}) {
      SCOPED_TRACE(name + ", threads " + std::to_string(threads));
      TBitmap b;
      b.Assign(src);
      BE_SetMaxThreads(threads);
      op(b);
      BE_SetMaxThreads(0);
      EXPECT_TRUE(MatchesPixelwise(src, b, inside, formula));
    }
}

// Every colour there is, for the weights of the quick greyscale: the same bytes as the sum in
// extended precision, ties included.
TEST(MypixChannels, QuickGreyscaleOfEveryColourIsTheExtendedSum) {
  TBitmap src, b;
  MakePicture(src, 4096, 4096, pf24bit, [](int x, int y, int c) {
    const int colour = y * 4096 + x;
    return uint8_t(colour >> (8 * c));
  });
  b.Assign(src);
  Pix().GrayscaleWeighted(b, 0, 0, 4096, 4096, 0.3, 0.6, 0.1);
  EXPECT_TRUE(MatchesPixelwise(src, b, TInclusiveRect{0, 0, 4095, 4095}, Grey(0.3, 0.6, 0.1)));
}

TEST(MypixChannels, LevelsAndCutPoints) {
  TBitmap a;
  MakePicture(a, 2, 1, pf24bit, [](int x, int, int) { return uint8_t(100 + x); });
  Pix().LevelsRGB(a, 0, 0, 2, 1, 100, 100, 100, 100, 100, 100);  // High taken as 101
  EXPECT_EQ(Px(a, 0, 0), (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(Px(a, 1, 0), (std::array<uint8_t, 3>{255, 255, 255}));

  // An identity stretch through CMYK gives the pixel back.
  TBitmap src, b;
  MakeCube(src);
  for (int ch : {4, 5, 6}) {
    b.Assign(src);
    Pix().LevelsByChannel(b, 0, 0, 36, 6, 0, 255, ch);
    EXPECT_TRUE(PicturesEqual(src, b)) << ch;
  }

  int lo = 30, hi = 200;
  Pix().RelaxCutPoints(lo, hi, 0);
  EXPECT_EQ((std::array{lo, hi}), (std::array{0, 255}));
  lo = 30, hi = 200;
  Pix().RelaxCutPoints(lo, hi, 100);
  EXPECT_EQ((std::array{lo, hi}), (std::array{30, 200}));

  TBitmap flat;
  MakePicture(flat, 40, 40, pf24bit, [](int, int, int c) { return uint8_t(50 + 60 * c); });
  Tmypix::TImageStatistics s;
  Pix().ImageStatistics(flat, 0, 0, 40, 40, s);
  EXPECT_EQ((std::array{s.RLow, s.RHigh, s.RMean}), (std::array{170, 170, 170}));
  EXPECT_EQ((std::array{s.BLow, s.BHigh, s.BMean}), (std::array{50, 50, 50}));
  EXPECT_EQ(s.LumLow, s.LumMean);
  EXPECT_EQ(s.LumHigh, s.LumMean);

  // A picture spread over 40..220 in every channel is stretched to the full range.
  TBitmap ramp;
  MakePicture(ramp, 181, 10, pf24bit, [](int x, int, int) { return uint8_t(40 + x); });
  Pix().AutoStretchColors(ramp, 0, 0, 181, 10, 100, false, nullptr);
  EXPECT_LE(Px(ramp, 0, 0)[2], 1);
  EXPECT_GE(Px(ramp, 180, 0)[2], 254);
}

TEST(MypixChannels, ZeroAmountsLeaveThePicture) {
  TBitmap src, b;
  MakeCube(src);
  b.Assign(src);
  Pix().ShadowsMidtonesHighlights(b, 0, 0, 36, 6, true, 0, 0, 0, false, 0, 0, 0);
  EXPECT_TRUE(PicturesEqual(src, b));
  for (int mode = 1; mode <= 16; ++mode) {
    Pix().ColorAdjust(b, 0, 0, 36, 6, mode, 0);
    ASSERT_TRUE(PicturesEqual(src, b)) << mode;
  }
  Pix().HueSaturation(b, 0, 0, 36, 6, 0, 0, 0, false, 0, 0, 0);
  EXPECT_TRUE(PicturesEqual(src, b, 1));  // only the HSL round trip
  Pix().GammaRGB(b, 0, 0, 36, 6, 2, 2, 2, 2);
  EXPECT_TRUE(PicturesEqual(src, b, 1));
}

TEST(MypixChannels, AdjustmentsMoveTheRightWay) {
  TBitmap b;
  MakePicture(b, 1, 1, pf24bit, [](int, int, int c) { return uint8_t(c == 2 ? 255 : 0); });  // red
  Pix().ColorAdjust(b, 0, 0, 1, 1, 17, 120);
  EXPECT_EQ(Px(b, 0, 0), (std::array<uint8_t, 3>{0, 255, 0}));  // hue +120: green
  Pix().ColorAdjust(b, 0, 0, 1, 1, 7, 100);
  EXPECT_EQ(Px(b, 0, 0), (std::array<uint8_t, 3>{255, 255, 255}));
  Pix().ColorAdjust(b, 0, 0, 1, 1, 9, -50);  // green only, halved
  EXPECT_EQ(Px(b, 0, 0), (std::array<uint8_t, 3>{255, 128, 255}));

  MakePicture(b, 1, 1, pf24bit, [](int, int, int c) { return uint8_t(30 + 50 * c); });
  Pix().ToneGrayscale(b, 0, 0, 1, 1);
  const auto t = Px(b, 0, 0);
  EXPECT_GT(t[2], t[1]);  // warm: red above green above blue
  EXPECT_GT(t[1], t[0]);

  // Midtones up lightens the middle and keeps black and white.
  MakePicture(b, 3, 1, pf24bit, [](int x, int, int) { return uint8_t(x * 127 + x / 2); });
  Pix().ShadowsMidtonesHighlights(b, 0, 0, 3, 1, false, 0, 50, 0, false, 0, 0, 0);
  EXPECT_EQ(Px(b, 0, 0)[0], 0);
  EXPECT_GT(Px(b, 1, 0)[0], 127);
  EXPECT_EQ(Px(b, 2, 0)[0], 255);
}

TEST(MypixChannels, ReplaceColorAndCopyChannels) {
  TBitmap b;
  // Grey, pure red, pure blue.
  const std::array<uint8_t, 3> px[3] = {{90, 90, 90}, {0, 0, 255}, {255, 0, 0}};
  MakePicture(b, 3, 1, pf24bit, [&](int x, int, int c) { return px[x][size_t(c)]; });
  Pix().ReplaceColor(b, 0, 0, 3, 1, RGB(255, 0, 0), RGB(0, 255, 0), 0.2);
  EXPECT_EQ(Px(b, 0, 0), px[0]);
  EXPECT_EQ(Px(b, 2, 0), px[2]);
  EXPECT_GT(Px(b, 1, 0)[1], 200);  // red became green

  TBitmap src;
  MakePicture(src, 3, 1, pf24bit, [](int, int, int c) { return uint8_t(10 + c); });
  MakePicture(b, 3, 1, pf24bit, [](int, int, int) { return uint8_t(200); });
  Pix().CopyChannels(b, src, 0, 0, 2, 1, true, false, true);
  EXPECT_EQ(Px(b, 0, 0), (std::array<uint8_t, 3>{10, 200, 12}));
  EXPECT_EQ(Px(b, 2, 0), (std::array<uint8_t, 3>{200, 200, 200}));
}

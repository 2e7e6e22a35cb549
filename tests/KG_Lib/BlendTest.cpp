/*
 * Checks the blending of Tbitmapeditor in layers, each resting on the one below. Single channels
 * are compared with formulas written out here, pixels with those formulas, worked values and
 * colour conversions, and whole pictures with a plain loop over BlendPixel. Shifted blending,
 * inversion and a fast row routine are then held to per-pixel expectations in the same way.
 * RandSeed, the mix weights and the thread limit are program-wide, so tests that depend on them
 * set them first, and those that change the weights or the limit set them again at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/GBlur.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "support/PictureCompare.h"

namespace {

// The per-channel blend types, written from their definitions.
int ReferenceChannel(int a, int b, int mode) {
  // a is the base's byte and b the byte laid over it. Numbers without a case (0, 2, 18 to 24, 27,
  // 28) give b: type 0 is the plain copy, and the others need the whole pixel, so they are worked
  // out in the pixel tests. Divisions between ints cut the fraction, and their order matters for
  // the last bit.
  switch (mode) {
    // For a 100 and b 200: 4,000,000 / 255 is cut to 15686, then (10000 + 40000 - 15686) / 255
    // gives 134. The inner division must stay separate to give the same byte.
    case 1: return (a * a + 2 * a * b - (2 * a * a * b) / 255) / 255;
    case 3: return (a + b) / 2;
    case 4: { int e = a * b / 255; return ((a + b - e) * b + (255 - b) * e) / 255; }
    case 5: return std::min<int>(255, int(std::nearbyint(a + a * b / 255.0)));
    // The test for 255 avoids a division by zero and settles that even a black base turns white
    // there. Otherwise the factor is 256, not 255: a 37 under b 142 gives 9472 / 113 = 83.
    case 6: return b == 255 ? 255 : std::min(255, a * 256 / (255 - b));
    case 7: return b == 0 ? 0 : std::max(0, 255 - (255 - a) * 256 / b);
    case 8: return std::max(0, a - (255 - a) * (255 - b) / 255);
    case 9: return b == 255 ? 255 : std::min(255, a * a / (255 - b));
    // Type 10 is type 9 with a and b exchanged, as type 12 is type 11; the guard moves to the byte
    // that now forms the divisor.
    case 10: return a == 255 ? 255 : std::min(255, b * b / (255 - a));
    case 11: return b == 0 ? 0 : std::max(0, 255 - (255 - a) * (255 - a) / b);
    case 12: return a == 0 ? 0 : std::max(0, 255 - (255 - b) * (255 - b) / a);
    case 13: return std::clamp(a + 2 * b - 256, 0, 255);
    case 14: return std::min(a + b, 255);
    case 15: return a * b / 255;
    case 16: return 255 - (255 - a) * (255 - b) / 255;
    case 17: return std::abs(a - b);
    case 25: return std::min(a, b);
    case 26: return std::max(a, b);
    default: return b;
  }
}

// keep is the base's share out of 255. Base 100 under 200 at keep 128 gives (12800 + 127 * 200) /
// 255 = 149, with the fraction cut. At 255 the base comes back exactly, and zero or less leaves v
// alone.
int WithKeep(int a, int v, int keep) { return keep > 0 ? (a * keep + (255 - keep) * v) / 255 : v; }

TbePixelValue Px(int r, int g, int b, int fourth = 0) { return BE_PixelFromBytes(Byte(b), Byte(g), Byte(r), Byte(fourth)); }

std::array<int, 3> RGBOf(TbePixelValue v) { return {BE_PixelByte(v, 2), BE_PixelByte(v, 1), BE_PixelByte(v, 0)}; }

// Restores the program-wide mix weights after a test that changes them.
struct MixWeightsGuard {
  // Saved is filled when the guard is constructed, so the guard must be declared before the
  // weights are changed. The destructor also runs when a failed ASSERT leaves the test early.
  std::array<float, 4> Saved = BE_MixWeights;
  ~MixWeightsGuard() { BE_MixWeights = Saved; }
};

const std::pair<int, int> kPairs[] = {{0, 0}, {0, 255}, {255, 0}, {255, 255}, {100, 200},
                                      {200, 100}, {37, 142}, {128, 128}, {1, 254}, {254, 1}};

}  // namespace

// BlendChannel must match for every number from 0 to 28, including those that only make sense for
// whole pixels: for these it is expected to act like type 0 and mix b in by keep.
TEST(BlendTypes, EveryChannelTypeMatchesItsFormula) {
  for (int mode = 0; mode <= 28; ++mode)
    for (auto [a, b] : kPairs)
      for (int keep : {0, 1, 77, 128, 254, 255}) {
        const int expected = WithKeep(a, ReferenceChannel(a, b, mode), keep);
        ASSERT_EQ(Tbitmapeditor::BlendChannel(a, b, Byte(mode), keep), expected)
            << "mode " << mode << " a " << a << " b " << b << " keep " << keep;
        if (keep == 255) {
          EXPECT_EQ(expected, a);
        }
      }
  // The special ends.
  EXPECT_EQ(Tbitmapeditor::BlendChannel(0, 255, 6, 0), 255);
  EXPECT_EQ(Tbitmapeditor::BlendChannel(255, 0, 7, 0), 0);
  EXPECT_EQ(Tbitmapeditor::BlendChannel(0, 0, 13, 0), 0);
  EXPECT_EQ(Tbitmapeditor::BlendChannel(255, 255, 13, 0), 255);
  EXPECT_EQ(Tbitmapeditor::BlendChannel(100, 200, 5, 0), 178);  // 100 + 78.43, rounded
}

TEST(BlendTypes, PixelFormsOfEveryType) {
  MixWeightsGuard guard;
  BE_MixWeights = BE_MixWeightsA;
  const TbePixelValue pixels[] = {Px(200, 100, 50, 7), Px(0, 0, 255, 9), Px(90, 160, 30), Px(120, 100, 80, 255),
                                  Px(255, 255, 255), Px(0, 0, 0)};
  for (int mode = 0; mode <= 28; ++mode)
    for (TbePixelValue a : pixels)
      for (TbePixelValue b : pixels)
        for (int keep : {0, 100, 255}) {
          // Type 28 draws from the program-wide generator. The same seed is set again before the
          // reference draws its own number below, so both see the same value.
          RandSeed = 12345;
          const TbePixelValue got = Tbitmapeditor::BlendPixel(a, b, 3, Byte(mode), keep);
          SCOPED_TRACE(testing::Message() << "mode " << mode << " a " << std::hex << a << " b " << b << std::dec
                                          << " keep " << keep);
          if (mode >= 18 && mode <= 24) {
            EXPECT_EQ(BE_PixelByte(got, 3), BE_PixelByte(a, 3));  // byte 3: A's
            continue;  // checked with worked values below
          }
          EXPECT_EQ(BE_PixelByte(got, 3), BE_PixelByte(a, 3));
          int l = 0;
          // Type 2 weighs the base's bytes and type 27 the inverted bytes of B. Each product is
          // rounded before it is added; rounding only the sum could differ by a step.
          if (mode == 2)
            for (int i = 0; i < 3; ++i) l += int(std::nearbyint(BE_PixelByte(a, i) * double(BE_MixWeightsA[size_t(i)])));
          if (mode == 27)
            for (int i = 0; i < 3; ++i) l += int(std::nearbyint((255 - BE_PixelByte(b, i)) * double(BE_GrayWeights[size_t(i)])));
          int m = 0;
          if (mode == 28) {
            RandSeed = 12345;
            const int r = Random(255 - keep);
            const int mean = (BE_PixelByte(a, 0) + BE_PixelByte(a, 1) + BE_PixelByte(a, 2)) / 3;
            int d = 0;
            for (int i = 0; i < 3; ++i) d += std::abs(BE_PixelByte(b, i) - BE_PixelByte(a, i));
            // h measures how far B lies from A, relative to A's mean; the + 1 keeps a black base
            // from dividing by zero. For (90, 160, 30) under (120, 100, 80), h is 46 / 94. At keep
            // 255 the draw r is 0, so m becomes 130, and B still gets 130 of 255 parts. Very
            // different pixels have h = 1 and m = r, which then leaves A as it is.
            const float h = std::min(float(double(d / 3) / (mean + 1)), 1.0f);
            m = int(std::nearbyint(r * double(h) + (1 - double(h)) * (255 - r)));
          }
          for (int i = 0; i < 3; ++i) {
            const int ai = BE_PixelByte(a, i), bi = BE_PixelByte(b, i);
            int expected;
            if (mode == 2) {
              // This is the type 4 formula with B's byte in place of a and the weighted sum l in
              // place of b. l is a sum of rounded parts, hence the clamp.
              const int e = bi * l / 255;
              expected = WithKeep(ai, std::clamp(((bi + l - e) * l + (255 - l) * e) / 255, 0, 255), keep);
            } else if (mode == 27) {
              expected = WithKeep(ai, ReferenceChannel(ai, l, 1), keep);
            } else if (mode == 28) {
              expected = WithKeep(ai, bi, 255 - m);
            } else {
              expected = WithKeep(ai, ReferenceChannel(ai, bi, mode), keep);
            }
            EXPECT_EQ(BE_PixelByte(got, i), expected) << "byte " << i;
          }
        }
}

TEST(BlendTypes, ColourTypesWorkedValues) {
  // Base (200, 100, 50) under pure blue, and two mid colours; values worked out by hand from the
  // HSV, HSL and YCbCr definitions.
  struct Case { int mode; TbePixelValue a, b; std::array<int, 3> rgb; };
  // a1 has lightness (200 + 50) / 2 = 125 on the byte scale and HSL saturation 150 / 250 = 0.6.
  // Type 20 takes full saturation from the blue, 125 +- 125, hence 0 and 250; type 21 keeps 0.6,
  // 125 +- 75, hence 50 and 200.
  const TbePixelValue a1 = Px(200, 100, 50), b1 = Px(0, 0, 255), a2 = Px(90, 160, 30), b2 = Px(120, 100, 80);
  const Case cases[] = {
      {18, a1, b1, {64, 64, 255}},    // B's hue and value, A's saturation 0.75
      {19, a1, b1, {32, 32, 255}},    // saturation (0.75 + 1) / 2
      {20, a1, b1, {0, 0, 250}},      // B's hue and saturation, A's lightness
      {21, a1, b1, {50, 50, 200}},    // B's hue, A's saturation and lightness
      {22, a1, b1, {95, 95, 255}},    // transferred luminance, then A's luma
      {23, a1, b1, {107, 107, 255}},
      {24, a1, b1, {200, 100, 50}},   // too different: A stays
      {22, a2, b2, {144, 120, 96}},
      {23, a2, b2, {177, 112, 47}},
      {24, a2, b2, {129, 132, 73}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RGBOf(Tbitmapeditor::BlendPixel(c.a, c.b, 3, Byte(c.mode), 0)), c.rgb) << "mode " << c.mode;
  // These are the colours before A's luma is put back. With the usual weights 0.299, 0.587 and
  // 0.114, a2 has a luma of about 124 and (160, 95, 30) about 107; adding the 17 to each channel
  // gives type 23's (177, 112, 47). Type 22's colour already has the right luma and stays the
  // same.
  EXPECT_EQ(RGBOf(BE_TransferLuminance(a2, b2)), (std::array{144, 120, 96}));
  EXPECT_EQ(RGBOf(BE_HueOverColor(a2, b2)), (std::array{160, 95, 30}));
  EXPECT_EQ(RGBOf(BE_SimilarityRecolor(a2, b2)), (std::array{116, 118, 59}));
  // Mixing a pixel's saturation with its own must change nothing, whatever the share.
  EXPECT_EQ(RGBOf(BE_MixSaturationHSV(a2, a2, 0.3f)), RGBOf(a2));
  // Keep does not weaken the colour types.
  EXPECT_EQ(Tbitmapeditor::BlendPixel(a1, b1, 3, 21, 255), Tbitmapeditor::BlendPixel(a1, b1, 3, 21, 0));
}

// Every grey base under colours across the cube, with B's or the base's saturation, against the
// two conversions and the way back.
TEST(BlendTypes, HueOverLightnessOfEveryGreyBase) {
  // A grey has HSL saturation 0, so type 21, which keeps the base's saturation, must give a grey
  // again, while type 20 takes B's saturation and colours it. Both branches are tried for 1584
  // colours over each grey.
  for (int v = 0; v < 256; ++v)
    for (int r = 0; r < 256; r += 17)
      for (int g = 3; g < 256; g += 23)
        for (int b = 1; b < 256; b += 29) {
          const TbePixelValue grey = Px(v, v, v), colour = Px(r, g, b);
          float ha, la, sa, hb, lb, sb;
          BEColor_RGBToHSL(Byte(v), Byte(v), Byte(v), ha, la, sa);
          BEColor_RGBToHSL(Byte(r), Byte(g), Byte(b), hb, lb, sb);
          for (const int mode : {20, 21}) {
            Byte wr, wg, wb;
            // The argument order is hue, lightness, saturation, as in BEColor_RGBToHSL; all three
            // are floats, so a swap would compile.
            BEColor_HSLToRGB(wr, wg, wb, hb, la, mode == 20 ? sb : sa);
            ASSERT_EQ(RGBOf(Tbitmapeditor::BlendPixel(grey, colour, 3, Byte(mode), 0)),
                      (std::array{int(wr), int(wg), int(wb)}))
                << "mode " << mode << " grey " << v << " under " << r << ", " << g << ", " << b;
          }
        }
}

// The colour type reads a colour base's lightness alone: the conversion's lightness for every
// largest and smallest byte in each channel order, and the blend against the two conversions and
// the way back across the cube.
TEST(BlendTypes, ColourOverLightnessOfColourBases) {
  for (int hi = 0; hi < 256; ++hi)
    for (int lo = 0; lo <= hi; ++lo) {
      // HSL lightness depends only on the largest and the smallest byte. The middle byte lies
      // between them, so each of the 32,896 pairs of hi and lo keeps its extremes in all three
      // orders, and the floats must be equal without tolerance.
      const int mid = (hi + lo) / 2;
      for (const auto& [r, g, b] : {std::array{hi, mid, lo}, std::array{lo, hi, mid}, std::array{mid, lo, hi}}) {
        float h, l, s;
        BEColor_RGBToHSL(Byte(r), Byte(g), Byte(b), h, l, s);
        ASSERT_EQ(BEColor_LightnessOf(Byte(r), Byte(g), Byte(b)), l) << r << ", " << g << ", " << b;
      }
    }
  for (int ar = 0; ar < 256; ar += 15)
    for (int ag = 2; ag < 256; ag += 19)
      for (int ab = 5; ab < 256; ab += 31)
        for (int r = 0; r < 256; r += 17)
          for (int g = 3; g < 256; g += 23)
            for (int b = 1; b < 256; b += 29) {
              float ha, la, sa, hb, lb, sb;
              BEColor_RGBToHSL(Byte(ar), Byte(ag), Byte(ab), ha, la, sa);
              BEColor_RGBToHSL(Byte(r), Byte(g), Byte(b), hb, lb, sb);
              Byte wr, wg, wb;
              BEColor_HSLToRGB(wr, wg, wb, hb, la, sb);
              ASSERT_EQ(RGBOf(Tbitmapeditor::BlendPixel(Px(ar, ag, ab), Px(r, g, b), 3, 20, 0)),
                        (std::array{int(wr), int(wg), int(wb)}));
            }
}

TEST(BlendTypes, NLimitsTheComputedBytes) {
  // With n = 1 only byte 0, the blue one, is taken from b; the other three stay a's.
  const TbePixelValue a = Px(10, 20, 30, 40), b = Px(200, 210, 220, 230);
  const TbePixelValue r = Tbitmapeditor::BlendPixel(a, b, 1, 0, 0);
  EXPECT_EQ(BE_PixelByte(r, 0), 220);
  EXPECT_EQ(BE_PixelByte(r, 1), 20);
  EXPECT_EQ(BE_PixelByte(r, 2), 10);
  EXPECT_EQ(BE_PixelByte(r, 3), 40);
}

TEST(BlendTypes, NoisyMixDrawsOncePerPixel) {
  RandSeed = 99;
  // The draw takes place even when its range is empty. One step of the generator, with uint32_t
  // wrapping at 2^32, must lead exactly to the new seed; a second draw or a skipped one would
  // shift the noise of every later pixel.
  Tbitmapeditor::BlendPixel(Px(1, 2, 3), Px(4, 5, 6), 3, 28, 255);  // Random(0): r = 0, seed still advances
  uint32_t expected = 99;
  expected = expected * 134775813u + 1u;
  EXPECT_EQ(RandSeed, expected);
}

TEST(BlendTypes, SetMixWeightsFollowsTheBlueShare) {
  MixWeightsGuard guard;
  Tbitmapeditor::SetMixWeights(clBlue);
  EXPECT_EQ(BE_MixWeights, BE_MixWeightsA);
  Tbitmapeditor::SetMixWeights(clRed);
  EXPECT_EQ(BE_MixWeights, BE_MixWeightsB);
  Tbitmapeditor::SetMixWeights(clBlack);  // x = 0 / max(1, 0)
  EXPECT_EQ(BE_MixWeights, BE_MixWeightsB);
  // Equal red and blue must land midway between the two sets. This goes through float arithmetic,
  // so it is compared with EXPECT_FLOAT_EQ, while the pure ends above must match exactly.
  Tbitmapeditor::SetMixWeights(RGB(100, 0, 100));
  for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(BE_MixWeights[i], (BE_MixWeightsA[i] + BE_MixWeightsB[i]) / 2);
}

namespace {

// Dest blended pixel by pixel through BlendPixel, as the definition reads.
void ReferenceBlendBitmap(const TBitmap& top, TBitmap& dest, Byte mode, int opacity, TRect area, TPoint at) {
  int bpp, last;
  BE_PixelLayout(bpp, last, BE_PixelFormatKind(dest), false);
  // area includes its Right and Bottom, unlike the Rect given to BlendBitmap, so callers pass 59
  // where the blend's edge is 60. Nothing is clipped here: area must lie inside both pictures once
  // at is subtracted.
  for (int y = area.Top; y <= area.Bottom; ++y)
    for (int x = area.Left; x <= area.Right; ++x) {
      uint8_t* d = dest.ScanLine(y) + x * bpp;
      const uint8_t* s = top.ScanLine(y - at.Y) + (x - at.X) * bpp;
      // Up to four bytes are loaded but only last + 1 are written back, so a byte after the colour
      // bytes in dest is never touched. dest is the base A, and its share is 255 - opacity.
      const int load = std::min(bpp, 4);
      const TbePixelValue r =
          Tbitmapeditor::BlendPixel(BE_LoadPixel(d, load), BE_LoadPixel(s, load), last + 1, mode, 255 - opacity);
      BE_StorePixel(d, r, last + 1);
    }
}

}  // namespace

TEST(BlendBitmap, EveryTypeEqualsThePixelDefinitionAndStaysInside) {
  Tbitmapeditor ed;
  for (TPixelFormat pf : {pf24bit, pf32bit, pf8bit}) {
    TBitmap top, base;
    MakeTestPicture(top, 50, 50, pf);
    MakePicture(base, 100, 100, pf, [](int x, int y, int c) { return uint8_t((x * 7 + y * 3 + c * 40) & 255); });
    for (int mode = 0; mode <= 28; ++mode) {
      TBitmap dest, expected;
      dest.Assign(base);
      expected.Assign(base);
      // The seed is set before each of the two runs because type 28 draws a number per pixel. The
      // pictures can only agree if BlendBitmap draws in the reference's order, row by row from
      // left to right.
      RandSeed = 7;
      ed.BlendBitmap(&top, &dest, Byte(mode), 180, Rect(0, 0, 100, 100), Point(10, 10));
      RandSeed = 7;
      ReferenceBlendBitmap(top, expected, Byte(mode), 180, Rect(10, 10, 59, 59), Point(10, 10));
      ASSERT_TRUE(PicturesEqual(expected, dest)) << "format " << pf << " mode " << mode;
    }
  }
}

// The plain type mixes by its formula at a keep of a byte and through the table beyond: every
// opacity, on rows of an odd length, gives the definition's bytes.
TEST(BlendBitmap, PlainTypeAtEveryOpacityEqualsThePixelDefinition) {
  Tbitmapeditor ed;
  for (TPixelFormat pf : {pf24bit, pf8bit, pf32bit}) {
    TBitmap top, base;
    MakeTestPicture(top, 97, 5, pf);
    MakePicture(base, 97, 5, pf, [](int x, int y, int c) { return uint8_t((x * 29 + y * 101 + c * 77) & 255); });
    // The range runs past both ends: opacity -3 becomes keep 258 and opacity 258 becomes keep -3,
    // neither of which fits a byte.
    for (int opacity = -3; opacity <= 258; ++opacity) {
      TBitmap dest, expected;
      dest.Assign(base);
      expected.Assign(base);
      ed.BlendBitmap(&top, &dest, 0, opacity, Rect(0, 0, 97, 5), Point(0, 0));
      ReferenceBlendBitmap(top, expected, 0, opacity, Rect(0, 0, 96, 4), Point(0, 0));
      ASSERT_TRUE(PicturesEqual(expected, dest)) << "format " << pf << " opacity " << opacity;
    }
  }
}

// The colour types on a large picture of few colours, where the same pairs of pixels come back
// row after row and band after band: each blend gives the definition's pixels, whatever blend
// ran before it on the same threads, on one thread and on several.
TEST(BlendBitmap, ColourTypesOfRepeatedPairsEqualThePixelDefinition) {
  Tbitmapeditor ed;
  for (TPixelFormat pf : {pf24bit, pf8bit}) {
    TBitmap top, base;
    MakePicture(top, 701, 403, pf,
                [](int x, int y, int c) { return uint8_t(((x / 7) * 37 + (y / 5) * 11 + c * 90) % 251); });
    // Runs of white and black among the colours: no hue can show over them.
    MakePicture(base, 701, 403, pf, [](int x, int y, int c) {
      // The channel number is not used here, so these pixels are pure white or black. The
      // remaining bytes take only seven levels, 0 to 216 in steps of 36, which makes equal pairs
      // common.
      if ((x / 9 + y) % 6 == 0) return uint8_t(255);
      if ((x / 9 + y) % 6 == 3) return uint8_t(0);
      return uint8_t(((x / 3) * 13 + y * 29 + c * 50) % 7 * 36);
    });
    for (const int threads : {4, 1})
      for (const int mode : {2, 18, 19, 20, 21, 22, 23, 24, 27, 20, 21}) {
        SCOPED_TRACE(testing::Message() << "format " << pf << " mode " << mode << " threads " << threads);
        // The limit applies to the whole program, so it is set for each case and put back to 0
        // after the loops. Types 20 and 21 stand in the list twice, so they also run after the
        // other colour types have used the same threads.
        BE_SetMaxThreads(threads);
        const int opacity = mode == 21 ? 255 : 200;
        TBitmap dest, expected;
        dest.Assign(base);
        expected.Assign(base);
        ed.BlendBitmap(&top, &dest, Byte(mode), opacity, Rect(0, 0, 701, 403), Point(0, 0));
        ReferenceBlendBitmap(top, expected, Byte(mode), opacity, Rect(0, 0, 700, 402), Point(0, 0));
        ASSERT_TRUE(PicturesEqual(expected, dest));
      }
  }
  BE_SetMaxThreads(0);
}

TEST(BlendBitmap, RectLimitsTheAreaAndWrongInputChangesNothing) {
  Tbitmapeditor ed;
  TBitmap top, base, dest;
  MakeTestPicture(top, 50, 50, pf24bit);
  MakePicture(base, 80, 60, pf24bit, [](int x, int y, int c) { return uint8_t(x + y + c); });
  // Rect (exclusive) 20..29 x 15..24, Top at (5, 5).
  dest.Assign(base);
  ed.BlendBitmap(&top, &dest, 0, 255, Rect(20, 15, 30, 25), Point(5, 5));
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) {
      const bool inside = x >= 20 && x < 30 && y >= 15 && y < 25;
      const uint8_t* d = dest.ScanLine(y) + x * 3;
      const uint8_t* s = inside ? top.ScanLine(y - 5) + (x - 5) * 3 : base.ScanLine(y) + x * 3;
      ASSERT_EQ(0, std::memcmp(d, s, 3)) << x << "," << y;
    }
  // A Rect reaching outside Dest (and Top placed partly outside) only touches Dest's pixels.
  dest.Assign(base);
  // Top covers columns -10 to 39 and rows 40 to 89, of which Dest has columns 0 to 39 and rows 40
  // to 59. Dest's column 0 must therefore show Top's column 10, not its first.
  ed.BlendBitmap(&top, &dest, 0, 255, Rect(-20, -20, 500, 500), Point(-10, 40));
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) {
      const bool inside = x < 40 && y >= 40;
      const uint8_t* d = dest.ScanLine(y) + x * 3;
      const uint8_t* s = inside ? top.ScanLine(y - 40) + (x + 10) * 3 : base.ScanLine(y) + x * 3;
      ASSERT_EQ(0, std::memcmp(d, s, 3)) << x << "," << y;
    }
  TBitmap other;
  MakeTestPicture(other, 50, 50, pf32bit);
  dest.Assign(base);
  ed.BlendBitmap(&other, &dest, 0, 255, Rect(0, 0, 80, 60), Point(0, 0));  // formats differ
  ed.BlendBitmap(nullptr, &dest, 0, 255, Rect(0, 0, 80, 60), Point(0, 0));
  EXPECT_TRUE(PicturesEqual(base, dest));
}

TEST(BlendBitmap, KeepsAlphaAndReportsProgressFromTheAreaTop) {
  Tbitmapeditor ed;
  std::vector<int> reports;
  ed.OnProgress = [&](Tbitmapeditor*, int p) { reports.push_back(p); };
  TBitmap top, dest;
  MakeTestPicture(top, 40, 120, pf32bit);
  MakePicture(dest, 40, 200, pf32bit, [](int x, int y, int c) { return uint8_t(c == 3 ? (x * y) & 255 : 100); });
  // Progress is counted over the 120 blended rows, so it starts at 0 in row 30, and a closing 0
  // resets the display. The fourth byte differs from pixel to pixel, so any write to it would show
  // below.
  ed.BlendBitmap(&top, &dest, 16, 255, Rect(0, 0, 40, 200), Point(0, 30));  // rows 30..149 of Dest
  EXPECT_EQ(reports, (std::vector<int>{0, 42, 84, 0}));
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(dest.ScanLine(y)[x * 4 + 3], (x * y) & 255);
}

TEST(BlendShifted, NoShiftKeepsThePictureAndAShiftBlendsTheMovedCopy) {
  Tbitmapeditor ed;
  TBitmap pic, original;
  MakeTestPicture(original, 30, 20, pf24bit);
  pic.Assign(original);
  ed.BlendShifted(&pic, TInclusiveRect{0, 0, 29, 19}, 0, 0, 0);
  EXPECT_TRUE(PicturesEqual(original, pic));

  // Mode 17 (difference) with the copy moved 3 right and 2 down inside the rectangle 5..20 x 4..15.
  pic.Assign(original);
  // The shift down comes first and the shift right second: 2 rows, then 3 columns.
  ed.BlendShifted(&pic, TInclusiveRect{5, 4, 20, 15}, 17, 2, 3);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x)
      for (int c = 0; c < 3; ++c) {
        const int a = original.ScanLine(y)[x * 3 + c];
        int expected = a;
        if (x >= 5 && x <= 20 && y >= 4 && y <= 15) {
          // The copy holds source columns 5..19 and rows 4..14 (the canvas counts Right and
          // Bottom exclusive) moved by (3, 2); elsewhere it is the picture itself.
          const int sx = x - 3, sy = y - 2;
          const bool moved = sx >= 5 && sx < 20 && sy >= 4 && sy < 15;
          // Pixel (8, 6) is the first to meet a moved one, from (5, 4). In columns 5 to 7 and rows
          // 4 and 5 the copy is still the picture itself, so the difference there is 0.
          expected = std::abs(a - (moved ? original.ScanLine(sy)[sx * 3 + c] : a));
        }
        ASSERT_EQ(pic.ScanLine(y)[x * 3 + c], expected) << x << "," << y << " c" << c;
      }
}

TEST(Invert, TwiceRestoresAndOnlyColourBytesInsideChange) {
  Tbitmapeditor ed;
  for (TPixelFormat pf : {pf8bit, pf16bit, pf24bit, pf32bit}) {
    TBitmap pic, original;
    // Rows long enough for the blocks of bytes and a rest.
    MakeTestPicture(original, 41, 18, pf);
    pic.Assign(original);
    ed.Invert(&pic, TInclusiveRect{3, 2, 36, 9});
    int bpp, last;
    BE_PixelLayout(bpp, last, BE_PixelFormatKind(pic), false);
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 41; ++x)
        for (int c = 0; c < bpp; ++c) {
          const int v = original.ScanLine(y)[x * bpp + c];
          // The rectangle includes column 36 and row 9. Bytes after last, such as the fourth one
          // of a 32-bit pixel, must keep their value.
          const bool flips = x >= 3 && x <= 36 && y >= 2 && y <= 9 && c <= last;
          ASSERT_EQ(pic.ScanLine(y)[x * bpp + c], flips ? 255 - v : v) << pf << " " << x << "," << y << "," << c;
        }
    ed.Invert(&pic, TInclusiveRect{3, 2, 36, 9});
    EXPECT_TRUE(PicturesEqual(original, pic)) << pf;
  }
  TBitmap pf1(8, 8, pf1bit);
  ed.Invert(&pf1, TInclusiveRect{0, 0, 8, 8});  // unsupported: nothing happens
  ed.Invert(nullptr, TInclusiveRect{0, 0, 8, 8});
}

// The row form of type 24 in doubles against BlendPixel and KeepOver pixel by pixel: a base under
// its own blur (near colours, the soften's case), under other colours, under itself, greys over
// greys and colours, and a lattice of the cube under near and far neighbours; every share of the
// base from none to all; the vector path and the plain one.
TEST(BlendTypes, SimilarityRowIsThePixelBlend) {
  constexpr int W = 401, H = 263;
  TBitmap scattered, blurred, other, grey, smooth;
  MakeScatteredPicture(scattered, W, H, pf24bit, 7);
  blurred.Assign(scattered);
  GBlur_GaussianBlur(blurred, 3);
  MakeScatteredPicture(other, W, H, pf24bit, 11);
  MakePicture(grey, W, H, pf24bit, [](int x, int y, int) { return uint8_t((x * 7 + y * 13) % 256); });
  MakePicture(smooth, W, H, pf24bit, [](int x, int y, int c) { return uint8_t((x / 2 + y * (c + 1) / 3) % 256); });
  TBitmap lattice, near, far;
  // Spreads 0..15 over the whole byte: 7 gives 119, 8 gives 137, and 15 would give 256 and is held
  // at 255.
  auto level = [](int i) { return uint8_t(std::min(255, i * 17 + i / 8)); };
  MakePicture(lattice, W, H, pf24bit, [&](int x, int y, int c) {
    // i counts through the 4096 lattice colours row after row, and its three base-16 digits choose
    // the channels: 300 is 1, 2, 12, so byte 0 is 205, byte 1 is 34 and byte 2 is 17.
    const int i = (y * W + x) % 4096;
    return level(c == 0 ? i % 16 : c == 1 ? i / 16 % 16 : i / 256);
  });
  MakePicture(near, W, H, pf24bit, [&](int x, int y, int c) {
    const int i = (y * W + x) % 4096;
    const int v = level(c == 0 ? i % 16 : c == 1 ? i / 16 % 16 : i / 256) + (x + y / 16 + c) % 7 - 3;
    return uint8_t(std::clamp(v, 0, 255));
  });
  MakePicture(far, W, H, pf24bit, [&](int x, int y, int c) { return level(((y * W + x) / 4096 + x * (c + 2)) % 16); });
  struct Case {
    const char* name;
    const TBitmap &a, &b;
  };
  const Case cases[] = {{"blurred", scattered, blurred},  {"other", scattered, other},
                        {"itself", scattered, scattered}, {"greys", grey, smooth},
                        {"on grey", smooth, grey},        {"lattice near", lattice, near},
                        {"lattice far", lattice, far},    {"lattice itself", lattice, lattice}};
  std::vector<uint8_t> keep(W);
  for (bool vectors : {false, true})
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << k.name << (vectors ? ", vectors" : ", plain"));
      for (int y = 0; y < H; ++y) {
        // Neighbouring pixels mix the extremes with values between: every fifth takes the full
        // blend, the next keeps the base, and the rest vary. A row routine that handles several
        // pixels at once must treat each share separately.
        for (int x = 0; x < W; ++x)
          keep[size_t(x)] = uint8_t(x % 5 == 0 ? 0 : x % 5 == 1 ? 255 : (x * 37 + y * 11) % 256);
        // The routine blends in place, so it works on a copy and the base row stays intact for the
        // reference.
        std::vector<uint8_t> got(k.a.ScanLine(y), k.a.ScanLine(y) + 3 * W);
        BE_SimilarityBlendRow(got.data(), k.b.ScanLine(y), keep.data(), W, vectors);
        for (int x = 0; x < W; ++x) {
          const uint8_t* a = k.a.ScanLine(y) + 3 * x;
          // The blend is asked for at keep 0 and the share is applied by KeepOver afterwards,
          // because BlendPixel's own keep does not weaken the colour types.
          const TbePixelValue p =
              Tbitmapeditor::BlendPixel(BE_LoadPixel(a, 3), BE_LoadPixel(k.b.ScanLine(y) + 3 * x, 3), 3, 24, 0);
          for (int c = 0; c < 3; ++c) {
            const int expected = Tbitmapeditor::KeepOver(a[c], BE_PixelByte(p, c), keep[size_t(x)]);
            ASSERT_EQ(got[size_t(3 * x + c)], expected) << "x " << x << " y " << y << " byte " << c;
          }
        }
      }
    }
}

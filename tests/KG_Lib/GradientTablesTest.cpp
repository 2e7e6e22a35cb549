/*
 * Compares the colour, opacity and noise tables of a gradient with the integer arithmetic that
 * should produce them. Entry j of n stands for position j * 1000 / n; the two keys around it are
 * mixed by a weight of 0 to 255. Options, repetitions, wrap, hue mode, smoothness and noise are
 * then varied one after another against that base. Most checks are exact, so the rounding and the
 * order of the divisions are part of what is pinned.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "KG_Lib/PegtopColorGradients.h"
#include "platform/vcl/Numeric.h"

namespace {
const TColor BlackWhite[2] = {clBlack, clWhite};

TPegtopColorArray Colors(const TPegtopCustomColorGradient& g, TPegtopColorGradientOptions options = 0,
                         int32_t repetitions = 1, bool pixelOrder = false, int32_t n = 256) {
  // Entries start at -1, which no expected colour equals, so an entry left unwritten shows up as a
  // failure.
  TPegtopColorArray v(static_cast<size_t>(n), -1);
  g.Color().GetColors(v, options, pixelOrder, repetitions);
  return v;
}

TPegtopOpacityArray Opacities(const TPegtopCustomColorGradient& g, TPegtopColorGradientOptions options = 0) {
  TPegtopOpacityArray v(256, -1);
  g.Opacity().GetOpacities(v, options, 1, 255);
  return v;
}
}  // namespace

TEST(GradientTables, EmptyAndSingleKeyDefinitions) {
  TPegtopColorGradient g(nullptr, -1);
  g.Opacity().Keys().Clear();
  for (int32_t c : Colors(g)) ASSERT_EQ(c, 0xFFFFFF);
  for (int32_t o : Opacities(g)) ASSERT_EQ(o, 255);

  const TColor one[1] = {RGB(10, 20, 30)};
  TPegtopColorGradient s(one, 0);
  s.Opacity().Keys().Keys(1)->SetOpacity(0);
  // The key was made fully transparent before its removal, so a trace of it in the table would
  // pull entries below 100.
  s.Opacity().Keys().Remove(s.Opacity().Keys().Keys(1));
  s.Opacity().Keys().Keys(0)->SetOpacity(100);
  for (int32_t c : Colors(s)) ASSERT_EQ(c, RGB(10, 20, 30));
  // Pixel order puts blue in the lowest byte, whereas RGB puts red there.
  for (int32_t c : Colors(s, 0, 1, true)) ASSERT_EQ(c, 30 | 20 << 8 | 10 << 16);
  for (int32_t o : Opacities(s)) ASSERT_EQ(o, 100);
}

TEST(GradientTables, LinearBlackToWhite) {
  TPegtopColorGradient g(BlackWhite, 1);
  const auto v = Colors(g);
  for (int j = 0; j < 256; ++j) {
    // The position is truncated, the weight rounded: j = 128 gives position 500 and 127500 / 999 =
    // 127.6, so 128. The last entry sits at 996, not 999, and therefore stops at 254.
    const int32_t c = MulDiv(j * 1000 / 256, 255, 999);
    ASSERT_EQ(v[size_t(j)], RGB(c, c, c)) << j;
  }
  EXPECT_EQ(v[255], RGB(254, 254, 254));

  // Opacity 255 -> 0 over the same walk.
  g.Opacity().Keys().Keys(1)->SetOpacity(0);
  const auto o = Opacities(g);
  for (int j = 0; j < 256; ++j) {
    const int32_t t = MulDiv(j * 1000 / 256, 255, 999);
    ASSERT_EQ(o[size_t(j)], ((0 - 255) * t + 255 * 255) / 255) << j;
  }
  for (int32_t x : Opacities(g, PegtopOptions({pgoIgnoreOpacity}))) ASSERT_EQ(x, 255);
}

TEST(GradientTables, EndsBeforeTheFirstKeyAndSeamlessWrap) {
  const TColor two[2] = {RGB(200, 0, 0), RGB(0, 0, 200)};
  TPegtopColorGradient g(two, 1);
  g.Color().Keys().Keys(0)->SetPosition(300);
  g.Color().Keys().Keys(1)->SetPosition(700);
  auto v = Colors(g);
  for (int j = 0; j * 1000 / 256 < 300; ++j) ASSERT_EQ(v[size_t(j)], RGB(200, 0, 0)) << j;
  // Entry 179 is at position 699 and still mixes; entry 180 is at 703, past the last key, and
  // holds its colour.
  for (int j = 180; j < 256; ++j) ASSERT_EQ(v[size_t(j)], RGB(0, 0, 200)) << j;

  g.SetSeamless(true);
  v = Colors(g);
  // Entry 0 (position 0) lies between the last key taken at 700-1000 = -300 and the first at 300.
  const int32_t t = MulDiv(0 - (-300), 255, 600);
  EXPECT_EQ(v[0], RGB(0 + 200 * t / 255, 0, 200 - 200 * t / 255));
  // Past the last key it runs into the first again, taken at 300+1001.
  const int32_t p = 255 * 1000 / 256, t2 = MulDiv(p - 700, 255, 1301 - 700);
  EXPECT_EQ(v[255], RGB(200 * t2 / 255, 0, 200 - 200 * t2 / 255));
}

TEST(GradientTables, FrequencyReverseAndSymmetry) {
  TPegtopColorGradient g(BlackWhite, 1);
  const auto once = Colors(g);
  const auto twice = Colors(g, 0, 2);
  for (int j = 0; j < 128; ++j) {
    ASSERT_EQ(twice[size_t(j)], twice[size_t(j + 128)]) << j;
    const int32_t c = MulDiv(j * 2000 / 256, 255, 999);
    ASSERT_EQ(twice[size_t(j)], RGB(c, c, c)) << j;
  }
  g.Color().SetFrequency(2);
  EXPECT_EQ(Colors(g), twice);
  // Has to go back to 1, because the reversed table is compared with one taken at that frequency.
  g.Color().SetFrequency(1);

  const auto reversed = Colors(g, PegtopOptions({pgoReverse}));
  for (int j = 0; j < 256; ++j) ASSERT_EQ(reversed[size_t(j)], once[size_t(255 - j)]);

  const auto mirrored = Colors(g, PegtopOptions({pgoSymmetrical}));
  // The mirrored table is a full run squeezed into 128 entries and then played backwards, so
  // entries 127 and 128 are equal.
  const auto half = Colors(g, 0, 1, false, 128);
  for (int j = 0; j < 128; ++j) {
    ASSERT_EQ(mirrored[size_t(j)], half[size_t(j)]);
    ASSERT_EQ(mirrored[size_t(255 - j)], half[size_t(j)]);
  }
}

TEST(GradientTables, HsbTakesTheShortWayAndGreyTakesTheOtherHue) {
  const TColor redBlue[2] = {clRed, clBlue};
  TPegtopColorGradient g(redBlue, 1);
  g.Color().SetMode(pgmHSB);
  const auto v = Colors(g);
  // Half way from red to blue the short way is magenta: red and blue up, green 0.
  const TColor mid = v[128];
  EXPECT_EQ(GetGValue(mid), 0);
  // Plain RGB mixing would give only about half of red and blue here, so the bound of 200 tells
  // the two modes apart.
  EXPECT_GT(GetRValue(mid), 200);
  EXPECT_GT(GetBValue(mid), 200);

  // Grey has no hue of its own. Were it treated as hue 0, which is red, the run to green would
  // pass through yellow and red would exceed blue.
  const TColor greyGreen[2] = {RGB(128, 128, 128), clLime};
  TPegtopColorGradient h(greyGreen, 1);
  h.Color().SetMode(pgmHSB);
  for (int32_t c : Colors(h))  // green hue all along (21845 is a hair short of green)
    ASSERT_TRUE(std::abs(GetRValue(c) - GetBValue(c)) <= 1 && GetGValue(c) >= GetRValue(c)) << std::hex << c;
}

TEST(GradientTables, SmoothnessEasesBetweenKeys) {
  TPegtopColorGradient g(BlackWhite, 1);
  g.Color().SetSmoothness(255);
  auto v = Colors(g);
  for (int j = 0; j < 256; ++j) {
    const int32_t t = MulDiv(j * 1000 / 256, 255, 999);
    // These are -2 * 255 and 3 * 255, the cubic 3t² - 2t³ in steps of 1/256. For t = 10 the
    // truncating divisions give 746, 29 and finally 1, where the linear value is 10.
    const int32_t a3 = -510, a2 = 765;
    const int32_t c = std::clamp(((((a2 + a3 * t / 256) * t / 256) * t) / 256), 0, 255);
    ASSERT_EQ(v[size_t(j)], RGB(c, c, c)) << j;
  }
  // Zero slope at the ends: the first steps change less than the linear ones.
  EXPECT_LE(GetRValue(v[10]), 2);
  g.Color().SetSmoothness(1);
  v = Colors(g);
  TPegtopColorGradient linear(BlackWhite, 1);
  const auto l = Colors(linear);
  for (int j = 0; j < 256; ++j) ASSERT_LE(std::abs(GetRValue(v[size_t(j)]) - GetRValue(l[size_t(j)])), 2) << j;
}

TEST(GradientTables, NoiseIsRepeatableAndSeamlessNoiseJoins) {
  auto noisy = [](int32_t key, bool seamless) {
    auto g = std::make_unique<TPegtopColorGradient>(BlackWhite, 1);
    g->SetSeamless(seamless);
    g->Color().Noise().SetStrength(255);
    g->Color().Noise().SetFrequency(4);
    g->Color().Noise().SetRandomKey(key);
    return g;
  };
  // Two separately built gradients with equal keys must agree, so the noise depends on its
  // settings and not on a shared random sequence.
  EXPECT_EQ(Colors(*noisy(7, false)), Colors(*noisy(7, false)));
  EXPECT_NE(Colors(*noisy(7, false)), Colors(*noisy(8, false)));
  EXPECT_EQ(Colors(*noisy(7, false), PegtopOptions({pgoIgnoreNoise})), Colors(TPegtopColorGradient(BlackWhite, 1)));

  // Seamless noise ends heading into its first value; the step across the seam is no larger than
  // the steepest step inside.
  auto g = noisy(7, true);
  g->Color().Noise().SetRoughness(0);
  TPegtopNoiseArray n(256);
  g->Color().Noise().Generate(n, 0, 1);
  int32_t steepest = 0;
  for (int i = 1; i < 256; ++i) steepest = std::max(steepest, std::abs(n[size_t(i)] - n[size_t(i - 1)]));
  // Treats the table as a ring: the step from entry 255 back to entry 0 is held to the same limit
  // as the inner steps.
  EXPECT_LE(std::abs(n[0] - n[255]), steepest);
  for (int32_t x : n) ASSERT_TRUE(x >= 0 && x <= 65280);

  // Opacity noise stays within 0..Scale and is ignored with pgoIgnoreOpacity.
  g->Opacity().Noise().SetStrength(255);
  // The opacity keys are still at 255, the top of the range, so noise added to them must not carry
  // an entry beyond it.
  for (int32_t o : Opacities(*g)) ASSERT_TRUE(o >= 0 && o <= 255);
  for (int32_t o : Opacities(*g, PegtopOptions({pgoIgnoreOpacity}))) ASSERT_EQ(o, 255);
}

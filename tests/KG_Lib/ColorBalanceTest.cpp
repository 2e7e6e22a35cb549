/*
 * Small pictures are run through Tbitmapeditor's colour operations and compared with a copy taken
 * before the call. Where the result should differ, a lambda turns each old pixel into the expected
 * one for MatchesPixelwise. The colour balance test also reads BE_ColorBalanceState, a global that
 * ColorBalance fills and the BE_ChannelTone functions use, so its steps depend on their order.
 * Channel arrays hold blue, green, red and a fourth entry.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BitmapEditor.h"
#include "PixelOracle.h"

TEST(ColorBalance, ZeroAmountsChangeNothingAndMidtonesMoveAgainstTheOthers) {
  TBitmap b, before;
  MakeTestPicture(b, 12, 12, pf24bit);
  Copy(before, b);
  Tbitmapeditor ed;
  const TbeChannelArray zero{};
  ed.ColorBalance(&b, TInclusiveRect{0, 0, 11, 11}, zero, zero, zero, zero);
  EXPECT_TRUE(PicturesEqual(before, b));

  ed.ColorBalance(&b, TInclusiveRect{0, 0, 11, 11}, zero, zero, {0, 0, 50, 0}, zero);
  // The call leaves its amounts in the global state, so the tone functions below can be asked for
  // single levels without a picture.
  EXPECT_EQ(BE_ColorBalanceState.Midtones[2], 50);
  EXPECT_GT(BE_ChannelToneR(128), 128);
  EXPECT_LT(BE_ChannelToneG(128), 128);
  EXPECT_LT(BE_ChannelToneB(128), 128);
  EXPECT_FLOAT_EQ(BE_ChannelToneR(255), 255);
  EXPECT_FLOAT_EQ(BE_ChannelToneG(0), 0);
  // The red shadow amount moves green and blue, not red.
  BE_ColorBalanceState = {};
  // Clearing the state first removes the midtone amount of 50 left by the call above, which would
  // otherwise take part in these levels.
  BE_ColorBalanceState.Shadows = {0, 0, 40, 0};
  EXPECT_FLOAT_EQ(BE_ChannelToneR(60), 60);
  EXPECT_LT(BE_ChannelToneG(60), 60);
}

TEST(ColorBalance, GammaShiftThatCannotBeComputedGivesZero) {
  EXPECT_FLOAT_EQ(BE_GammaShift(0.005f, 77), 77);
  EXPECT_EQ(BE_GammaShift(-267.75f, 100), 0) << "zero divisor";
  EXPECT_EQ(BE_GammaShift(-300, 0), 0) << "0 to a negative power";
  // The exponent is negative here too, but a base above 0 still has a finite power.
  EXPECT_TRUE(std::isfinite(BE_GammaShift(-300, 100)));
}

TEST(ColorBalance, AdjustChannelsBrightnessAndToneShifts) {
  TBitmap b, before;
  MakePicture(b, 3, 1, pf32bit, [](int x, int, int c) { return uint8_t(x == 0 ? (c == 0 ? 250 : c == 1 ? 0 : c == 2 ? 5 : 9) : 100 + c); });
  Copy(before, b);
  Tbitmapeditor ed;
  ed.AdjustChannels(&b, TInclusiveRect{0, 0, 0, 0}, false, {10, 0, -10, 0});
  // Blue 250 + 10 is limited to 255 and red 5 - 10 to 0, while green has no amount and stays 0.
  EXPECT_TRUE(MatchesPixelwise(before, b, {0, 0, 0, 0}, [](uint8_t* p) { p[0] = 255; p[1] = 0; p[2] = 0; }));
  Copy(b, before);
  ed.AdjustChannels(&b, TInclusiveRect{0, 0, 2, 0}, true, {30, 0, 0, 0});
  EXPECT_TRUE(MatchesPixelwise(before, b, {0, 0, 2, 0}, [](uint8_t* p) {
    // The old pixel has to be loaded before p[0] changes, because the luminance transfer needs
    // both the original and the shifted colour.
    const TbePixelValue old = BE_LoadPixel(p, 3);
    p[0] = Tbitmapeditor::Clamp8(p[0] + 30);
    BE_StorePixel(p, BE_TransferLuminance(old, BE_LoadPixel(p, 3)), 3);
  }));

  TBitmap g, gBefore;
  MakeTestPicture(g, 16, 16, pf24bit);
  Copy(gBefore, g);
  ed.Brightness(&g, TInclusiveRect{0, 0, 15, 15}, 0, 0);
  EXPECT_TRUE(PicturesEqual(gBefore, g)) << "amount 0: identity curve";
  ed.ToneShift(&g, TInclusiveRect{0, 0, 15, 15}, 3, 0);
  EXPECT_TRUE(PicturesEqual(gBefore, g));
  ed.ToneShift(&g, TInclusiveRect{0, 0, 15, 15}, 3, 10);
  EXPECT_TRUE(MatchesPixelwise(gBefore, g, {0, 0, 15, 15}, [](uint8_t* p) {
    for (int j = 0; j < 3; ++j) p[j] = uint8_t(std::min(255, p[j] + 10));
  }));
  // The shift by 10 changed the picture, so it is restored before the next expectation is built
  // from gBefore.
  Copy(g, gBefore);
  ed.ToneShiftChannels(&g, TInclusiveRect{2, 2, 5, 5}, 3, {0, -20, 0, 0});
  EXPECT_TRUE(MatchesPixelwise(gBefore, g, {2, 2, 5, 5}, [](uint8_t* p) { p[1] = uint8_t(std::max(0, p[1] - 20)); }));
  TBitmap m;
  MakePicture(m, 1, 1, pf24bit, [](int, int, int) { return uint8_t(128); });
  ed.Brightness(&m, TInclusiveRect{0, 0, 0, 0}, 2, 100);
  EXPECT_GT(m.ScanLine(0)[0], 128) << "a positive amount lifts the curve at 64 to 84";
}

TEST(ColorBalance, CalibrateColorSpillsHalfTheChangeIntoTheOtherChannels) {
  TBitmap b, before;
  MakePicture(b, 2, 1, pf32bit, [](int, int, int c) { return uint8_t(c == 3 ? 77 : 100); });
  Copy(before, b);
  Tbitmapeditor ed;
  // Only the fourth entry is set, and it does not count as a channel to calibrate.
  ed.CalibrateColor(&b, TInclusiveRect{0, 0, 1, 0}, 3, {0, 0, 0, 5});
  EXPECT_TRUE(PicturesEqual(before, b)) << "no active channel";
  // Additive blue shift of -16 on (100, 100, 100): blue 92, green and red 104 before luminance.
  const TbeChannelArray shifts = {-16, 0, 0, 0};
  Copy(b, before);
  // Blue moves by 8, half the amount, and green and red by 4, half of that, in the opposite
  // direction.
  ed.CalibrateColor(&b, TInclusiveRect{0, 0, 0, 0}, 3, shifts);
  const TbePixelValue expected =
      BE_TransferLuminance(BE_PixelFromBytes(100, 100, 100), BE_PixelFromBytes(92, 104, 104));
  EXPECT_TRUE(MatchesPixelwise(before, b, {0, 0, 0, 0}, [&](uint8_t* p) { BE_StorePixel(p, expected, 3); }));

  TBitmap g, gBefore;
  MakeTestPicture(g, 5, 5, pf8bit);
  Copy(gBefore, g);
  ed.CalibrateColor(&g, TInclusiveRect{0, 0, 4, 4}, 3, shifts);
  EXPECT_TRUE(PicturesEqual(gBefore, g)) << "8-bit pictures are not calibrated";
}

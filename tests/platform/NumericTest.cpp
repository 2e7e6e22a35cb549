#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/vcl/Numeric.h"

TEST(Numeric, RoundIsHalfToEven) {
  const struct { double v; int64_t r; } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}};
  for (auto c : cases) EXPECT_EQ(Round(c.v), c.r) << c.v;
}

TEST(Numeric, MulDivRoundsHalfAwayFromZero) {
  EXPECT_EQ(MulDiv(5, 1, 2), 3);
  EXPECT_EQ(MulDiv(-5, 1, 2), -3);
  EXPECT_EQ(MulDiv(7, 3, 0), -1);
  EXPECT_EQ(MulDiv(100000, 100000, 100000), 100000);  // 64-bit intermediate
}

TEST(Numeric, PowerEdgeRules) {
  EXPECT_EQ(Power(0, 0), 1);
  EXPECT_EQ(Power(0, 2), 0);
  EXPECT_NEAR(double(Power(2, 0.5)), 1.41421356, 1e-8);
}

TEST(Numeric, RandomFollowsTheLinearCongruentialSequence) {
  RandSeed = 0;
  EXPECT_EQ(Random(100), 0);  // seed 1 -> (1 * 100) >> 32
  EXPECT_EQ(RandSeed, 1u);
  EXPECT_EQ(Random(0), 0);    // still advances
  EXPECT_EQ(RandSeed, 134775814u);
  // The seed wraps modulo 2^32.
  RandSeed = 0xFFFFFFFFu;
  EXPECT_EQ(Random(1000), 968);
  EXPECT_EQ(RandSeed, 4160191484u);
  RandSeed = 42;
  std::vector<int32_t> drawn;
  for (int i = 0; i < 5; ++i) drawn.push_back(Random(100));
  EXPECT_EQ(drawn, (std::vector<int32_t>{31, 87, 20, 15, 1}));
  EXPECT_EQ(RandSeed, 84669375u);
}

// The neighbours of the nearest float come from its bits: the same answer as with the library's
// nextafter, at zero of both signs, the smallest and largest floats of both signs, and values
// around the middle between two floats.
TEST(Numeric, SameFloatNearAsWithNextafter) {
  auto plain = [](double v, double relative) {
    const float f = float(v);
    if (!std::isfinite(f)) return false;
    const double margin = std::fabs(v) * relative;
    const double below = (double(f) + double(std::nextafter(f, -HUGE_VALF))) / 2;
    const double above = (double(f) + double(std::nextafter(f, HUGE_VALF))) / 2;
    return v - below > margin && above - v > margin;
  };
  const float tiny = std::numeric_limits<float>::denorm_min(), big = std::numeric_limits<float>::max();
  std::vector<double> values = {0.0, -0.0, 1e300, -1e300, std::nan("")};
  for (const float f : {tiny, -tiny, 2 * tiny, big, -big, 1.0f, -1.0f, 0.3f, -0.7f, 1e-30f, 3e20f}) {
    const double next = double(std::nextafter(f, HUGE_VALF)), half = (double(f) + next) / 2;
    for (const double v : {double(f), half, std::nextafter(half, 0.0), std::nextafter(half, 1e300), half * (1 + 1e-14),
                           half * (1 - 1e-14), (double(f) + half) / 2})
      values.push_back(v);
  }
  for (const double v : values)
    for (const double relative : {0.0, 1e-13, 1e-6})
      EXPECT_EQ(SameFloatNear(v, relative), plain(v, relative)) << v << " " << relative;
}

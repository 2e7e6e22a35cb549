#include <gtest/gtest.h>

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

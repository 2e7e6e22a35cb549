#include <gtest/gtest.h>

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
  RandSeed = 0xFFFFFFFFu;
  const uint32_t next = 0xFFFFFFFFu * 134775813u + 1u;
  EXPECT_EQ(Random(1000), int32_t((uint64_t(next) * 1000) >> 32));
}

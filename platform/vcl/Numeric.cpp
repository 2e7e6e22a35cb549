/*
 * Integer scaling, powers and a linear congruential generator whose one seed moves a single step
 * per draw, which lets a later state be computed without drawing.
 */
#include "platform/vcl/Numeric.h"

#include <chrono>

uint32_t RandSeed = 0;

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t p = int64_t(a) * int64_t(b);
  int64_t q = p / c;
  const int64_t r = p % c;
  // Round half away from zero.
  const uint64_t r2 = uint64_t(r < 0 ? -r : r) * 2;
  const uint64_t ac = uint64_t(c < 0 ? -int64_t(c) : int64_t(c));
  // The sign comes from p and c because q may be 0: for -1 * 1 / 2, q is 0 and r2 = 2 reaches ac =
  // 2, giving -1.
  if (r2 >= ac) q += ((p < 0) != (c < 0)) ? -1 : 1;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return int32_t(q);
}

long double Power(long double base, long double exponent) {
  if (exponent == 0) return 1;
  if (base == 0) return exponent > 0 ? 0 : std::numeric_limits<long double>::infinity();
  return std::pow(base, exponent);
}

// The linear congruential step: s := Mul s + Add (mod 2^32).
constexpr uint32_t SeedMul = 134775813u, SeedAdd = 1u;
static inline void NextSeed() { RandSeed = RandSeed * SeedMul + SeedAdd; }

uint32_t RandSeedAfter(uint32_t Seed, uint64_t Draws) {
  // The steps commute: the step of 2^k draws is the one of 2^(k-1) taken twice.
  uint32_t mul = 1u, add = 0u, stepMul = SeedMul, stepAdd = SeedAdd;
  for (; Draws; Draws >>= 1) {
    if (Draws & 1) {
      mul *= stepMul;
      add = add * stepMul + stepAdd;
    }
    // Twice s * m + a is s * m * m + a * (m + 1), so the addend must be updated while stepMul is
    // still the old m.
    stepAdd *= stepMul + 1u;
    stepMul *= stepMul;
  }
  return mul * Seed + add;
}

int32_t Random(int32_t n) {
  // The seed moves even when n <= 0, so each call counts as one draw.
  NextSeed();
  if (n <= 0) return 0;
  return int32_t((uint64_t(RandSeed) * uint64_t(uint32_t(n))) >> 32);
}

double RandomFloat() {
  NextSeed();
  return RandomFloatOf(RandSeed);
}

void Randomize() {
  RandSeed = uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
}

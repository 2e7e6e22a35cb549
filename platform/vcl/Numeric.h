#pragma once
// Numeric helpers with the run-time library's semantics the program was specified with.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// Round: to nearest, ties to even (the FPU's default mode).
// llrintl rounds in the current mode, which is the default one, in a single instruction;
// nearbyintl saves and restores the whole x87 environment and costs about 200 ns a call.
inline int64_t Round(long double v) { return static_cast<int64_t>(std::llrintl(v)); }
inline int64_t Round(double v) { return static_cast<int64_t>(std::nearbyint(v)); }
inline int64_t Round(float v) { return static_cast<int64_t>(std::nearbyint(v)); }
// Trunc: drops the fraction.
inline int64_t Trunc(long double v) { return static_cast<int64_t>(v); }
inline int64_t Trunc(double v) { return static_cast<int64_t>(v); }

// Whether every value within Relative * |V| of V rounds to the same float as V does. A value
// worked out in double then gives the float of the long double value it lies that close to.
inline bool SameFloatNear(double v, double relative) {
  const float f = float(v);
  if (!std::isfinite(f)) return false;
  const double margin = std::fabs(v) * relative;
  // The floats next to f, from its bits as nextafter gives them (it is called per pixel).
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  const float tiny = std::numeric_limits<float>::denorm_min();
  const float down = f == 0 ? -tiny : std::bit_cast<float>(f > 0 ? bits - 1 : bits + 1);
  const float up = f == 0 ? tiny : std::bit_cast<float>(f > 0 ? bits + 1 : bits - 1);
  const double below = (double(f) + double(down)) / 2;
  const double above = (double(f) + double(up)) / 2;
  return v - below > margin && above - v > margin;
}

// MulDiv as Win32: 64-bit intermediate, rounded half away from zero, -1 when c = 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// Power(b, 0) = 1 for every b; Power(0, e > 0) = 0.
long double Power(long double base, long double exponent);

inline int32_t EnsureRange(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline double EnsureRange(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The program-wide pseudo-random generator (one state, shared by everything that draws from it).
extern uint32_t RandSeed;
// An integer 0..n-1; 0 when n <= 0.
int32_t Random(int32_t n);
// A float in [0, 1).
double RandomFloat();
// The generator's state after Draws more draws from Seed (as many calls of Random or RandomFloat),
// so that rows drawing in bands can each start where a single pass would be; RandomFloatOf is
// what RandomFloat returns from that state.
uint32_t RandSeedAfter(uint32_t Seed, uint64_t Draws);
inline double RandomFloatOf(uint32_t Seed) { return double(Seed) / 4294967296.0; }
// Seeds from the clock.
void Randomize();

// Checked arithmetic for computations that the program guards against overflow.
template <class T>
inline bool CheckedMul(T a, T b, T& out) { return !__builtin_mul_overflow(a, b, &out); }
template <class T>
inline bool CheckedAdd(T a, T b, T& out) { return !__builtin_add_overflow(a, b, &out); }

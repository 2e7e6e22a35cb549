#pragma once
// Four-point cubic interpolation of the component pack's interpolation utilities.
#include <cstdint>

// The curve through c1 (F = 0) toward c2 (F = 256), shaped by the outer points c0 and c3.
// F runs 0..255; every division truncates toward zero.
inline int32_t CubicInterpolation(int32_t c0, int32_t c1, int32_t c2, int32_t c3, int32_t f) {
  const int32_t p = (c3 - c2) - (c0 - c1);
  const int32_t q = (c0 - c1) - p;
  const int32_t s = c2 - c0;
  return c1 + (((p * f / 256 + q) * f / 256 + s) * f / 256);
}

#pragma once
// The rectangle whose Right and Bottom lie inside it, beside the exclusive TRect.
#include "platform/vcl/Types.h"

// Right and Bottom are the last column and row inside: the convention of the bitmap editor's
// operations. Made from an exclusive TRect only through InclusiveOf, and back through ExclusiveOf.
struct TInclusiveRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = -1;
  int32_t Bottom = -1;
  constexpr int32_t Width() const { return Right - Left + 1; }
  constexpr int32_t Height() const { return Bottom - Top + 1; }
  friend constexpr bool operator==(const TInclusiveRect&, const TInclusiveRect&) = default;
};

constexpr TInclusiveRect InclusiveOf(const TRect& r) { return {r.Left, r.Top, r.Right - 1, r.Bottom - 1}; }
constexpr TRect ExclusiveOf(const TInclusiveRect& r) { return {r.Left, r.Top, r.Right + 1, r.Bottom + 1}; }

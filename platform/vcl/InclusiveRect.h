#pragma once
// The rectangle whose Right and Bottom lie inside it, beside the exclusive TRect.
#include "platform/vcl/Types.h"

// Right and Bottom are the last column and row inside: the convention of the bitmap editor's
// operations and of every routine that says inclusive. Made from an exclusive TRect only through
// InclusiveOf, and back through ExclusiveOf; a TRect never converts to it by itself.
struct TInclusiveRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = -1;
  int32_t Bottom = -1;
  constexpr int32_t Width() const { return Right - Left + 1; }
  constexpr int32_t Height() const { return Bottom - Top + 1; }
  friend constexpr bool operator==(const TInclusiveRect&, const TInclusiveRect&) = default;

  // Every pixel of a Width x Height picture.
  static constexpr TInclusiveRect FromSize(int32_t Width, int32_t Height) { return {0, 0, Width - 1, Height - 1}; }
  // Width x Height pixels from (Left, Top) on.
  static constexpr TInclusiveRect FromBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
    return {Left, Top, Left + Width - 1, Top + Height - 1};
  }
  // The first and the last column and row inside.
  static constexpr TInclusiveRect FromEdges(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
    return {Left, Top, Right, Bottom};
  }
};

constexpr TInclusiveRect InclusiveOf(const TRect& r) { return {r.Left, r.Top, r.Right - 1, r.Bottom - 1}; }
constexpr TRect ExclusiveOf(const TInclusiveRect& r) { return {r.Left, r.Top, r.Right + 1, r.Bottom + 1}; }

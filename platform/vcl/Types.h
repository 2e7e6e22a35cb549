/*
 * Supplies packed colours and integer geometry as plain values, with stateless constexpr helpers.
 * Rectangles are built from edges or from an origin and a size, and the tests and set operations
 * treat the right and bottom edges as outside. Reversed edges are not put in order; such a
 * rectangle counts as empty.
 */
#pragma once
// Basic value types of the class library the editor was designed on: colours, points, rectangles.
#include <cstdint>

using Byte = uint8_t;
using Word = uint16_t;
using Integer = int32_t;
using Cardinal = uint32_t;

// 0x00BBGGRR, the byte order files and settings store.
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
// This and clDefault have bits above the 24 colour bits, so RGB never produces them. Compare
// against them before splitting a colour: the getters drop the high bits, so clNone reads as white
// and clDefault as black.
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// Red lands in the lowest byte: RGB(0x12, 0x34, 0x56) gives 0x563412.
constexpr TColor RGB(Byte r, Byte g, Byte b) { return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16); }
constexpr Byte GetRValue(TColor c) { return Byte(c & 0xFF); }
constexpr Byte GetGValue(TColor c) { return Byte((c >> 8) & 0xFF); }
constexpr Byte GetBValue(TColor c) { return Byte((c >> 16) & 0xFF); }

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

// Right and Bottom are exclusive unless a routine says inclusive.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  constexpr int32_t Width() const { return Right - Left; }
  constexpr int32_t Height() const { return Bottom - Top; }
  constexpr TPoint TopLeft() const { return {Left, Top}; }
  constexpr TPoint BottomRight() const { return {Right, Bottom}; }
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

struct TSize {
  int32_t cx = 0;
  int32_t cy = 0;
  friend constexpr bool operator==(const TSize&, const TSize&) = default;
};

constexpr TPoint Point(int32_t x, int32_t y) { return {x, y}; }
constexpr TRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return {l, t, r, b}; }
constexpr TRect Bounds(int32_t l, int32_t t, int32_t w, int32_t h) { return {l, t, l + w, t + h}; }
constexpr bool IsRectEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
// Rectangles that share an edge never both claim a point on it: Rect(0, 0, 10, 10) holds (9, 9)
// but not (10, 9).
constexpr bool PtInRect(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}
constexpr void OffsetRect(TRect& r, int32_t dx, int32_t dy) {
  r.Left += dx; r.Right += dx; r.Top += dy; r.Bottom += dy;
}
// Intersection of two half-open rectangles; false (and an empty Dest) when they do not meet.
constexpr bool IntersectRect(TRect& dest, const TRect& a, const TRect& b) {
  // Each edge is last read by the line that writes it, so dest may be the same object as a or b.
  dest.Left = a.Left > b.Left ? a.Left : b.Left;
  dest.Top = a.Top > b.Top ? a.Top : b.Top;
  dest.Right = a.Right < b.Right ? a.Right : b.Right;
  dest.Bottom = a.Bottom < b.Bottom ? a.Bottom : b.Bottom;
  if (IsRectEmpty(dest)) { dest = TRect{}; return false; }
  return true;
}
constexpr bool UnionRect(TRect& dest, const TRect& a, const TRect& b) {
  // An empty input adds nothing; otherwise a zeroed rectangle would stretch the result to the
  // origin. With both empty, dest becomes b as it stands and the result is false.
  if (IsRectEmpty(a)) { dest = b; return !IsRectEmpty(b); }
  if (IsRectEmpty(b)) { dest = a; return true; }
  dest.Left = a.Left < b.Left ? a.Left : b.Left;
  dest.Top = a.Top < b.Top ? a.Top : b.Top;
  dest.Right = a.Right > b.Right ? a.Right : b.Right;
  dest.Bottom = a.Bottom > b.Bottom ? a.Bottom : b.Bottom;
  return true;
}

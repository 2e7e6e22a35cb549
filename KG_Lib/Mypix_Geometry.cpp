// Picture geometry of the pixel effects: flips, half-mirrors, tiles, crops, canvas and borders,
// content bounds and rectangle copies. Pictures are 24-bit.
#include <algorithm>
#include <cstring>
#include <vector>

#include "KG_Lib/Mypix.h"
#include "KG_Lib/Mypix_Rows.h"
#include "platform/vcl/Numeric.h"

namespace {

// The address holds for 24-bit rows only, and x and y are not checked, so callers set the format
// first and stay inside the picture.
uint8_t* Pixel(TBitmap& b, int32_t x, int32_t y) { return b.ScanLine(y) + size_t(x) * 3; }

void CopyPixel(TBitmap& b, int32_t tx, int32_t ty, int32_t sx, int32_t sy) {
  std::memcpy(Pixel(b, tx, ty), Pixel(b, sx, sy), 3);
}

// A new picture of the given size filled with the canvas brush colour (the picture is emptied
// first, so nothing of the old one stays).
void Reset24(TBitmap& b, int32_t w, int32_t h) {
  b.SetPixelFormat(pf24bit);
  b.SetSize(0, 0);
  b.SetSize(std::max(1, w), std::max(1, h));
}

}  // namespace

// Swaps row i with row h - 1 - i through a one-row buffer. The loop must stop at h / 2, or it
// would swap the rows back; with 5 rows, 0 and 4, then 1 and 3 change places and row 2 stays.
void Tmypix::FlipVertical(TBitmap& Bitmap) const {
  Bitmap.SetPixelFormat(pf24bit);
  const int32_t h = Bitmap.Height();
  const size_t n = size_t(Bitmap.Width()) * 3;
  std::vector<uint8_t> tmp(n);
  for (int32_t i = 0; i < h / 2; ++i) {
    std::memcpy(tmp.data(), Bitmap.ScanLine(i), n);
    std::memcpy(Bitmap.ScanLine(i), Bitmap.ScanLine(h - 1 - i), n);
    std::memcpy(Bitmap.ScanLine(h - 1 - i), tmp.data(), n);
  }
}

void Tmypix::FlipHorizontal(TBitmap& Bitmap) const {
  Bitmap.SetPixelFormat(pf24bit);
  const int32_t w = Bitmap.Width();
  for (int32_t y = 0; y < Bitmap.Height(); ++y)
    for (int32_t i = 0; i < w / 2; ++i) std::swap_ranges(Pixel(Bitmap, i, y), Pixel(Bitmap, i, y) + 3, Pixel(Bitmap, w - 1 - i, y));
}

// Runs to w / 2 inclusive without harm: with w = 4, step i = 2 writes column 1 from column 2,
// which step 1 already made equal to it. The test i < w matters for zero width.
void Tmypix::MirrorLeftToRight(TBitmap& Bitmap) const {
  Bitmap.SetPixelFormat(pf24bit);
  const int32_t w = Bitmap.Width();
  for (int32_t y = 0; y < Bitmap.Height(); ++y)
    for (int32_t i = 0; i <= w / 2 && i < w; ++i) CopyPixel(Bitmap, w - 1 - i, y, i, y);
}

void Tmypix::MirrorRightToLeft(TBitmap& Bitmap) const {
  Bitmap.SetPixelFormat(pf24bit);
  const int32_t w = Bitmap.Width();
  for (int32_t y = 0; y < Bitmap.Height(); ++y)
    for (int32_t i = 0; i <= w / 2 && i < w; ++i) CopyPixel(Bitmap, i, y, w - 1 - i, y);
}

void Tmypix::MirrorTopToBottom(TBitmap& Bitmap) const {
  Bitmap.SetPixelFormat(pf24bit);
  const int32_t h = Bitmap.Height();
  const size_t n = size_t(Bitmap.Width()) * 3;
  // memmove, since on an odd height the middle row is copied onto itself.
  for (int32_t i = 0; i <= h / 2 && i < h; ++i) std::memmove(Bitmap.ScanLine(h - 1 - i), Bitmap.ScanLine(i), n);
}

void Tmypix::MirrorBottomToTop(TBitmap& Bitmap) const {
  Bitmap.SetPixelFormat(pf24bit);
  const int32_t h = Bitmap.Height();
  const size_t n = size_t(Bitmap.Width()) * 3;
  for (int32_t i = 0; i <= h / 2 && i < h; ++i) std::memmove(Bitmap.ScanLine(i), Bitmap.ScanLine(h - 1 - i), n);
}

// Source column x lands in columns x and 2w - 1 - x, and rows likewise, so equal pixels meet at
// the seams: with w = 3, column 2 fills columns 2 and 3.
void Tmypix::MirrorTile(TBitmap& Bitmap) const {
  Bitmap.SetPixelFormat(pf24bit);
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  if (w == 0 || h == 0) return;
  TBitmap c;
  c.Assign(Bitmap);
  Bitmap.SetSize(2 * w, 2 * h);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = c.ScanLine(y);
    uint8_t* top = Bitmap.ScanLine(y);
    uint8_t* bottom = Bitmap.ScanLine(2 * h - 1 - y);
    std::memcpy(top, s, size_t(w) * 3);
    std::memcpy(bottom, s, size_t(w) * 3);
    for (int32_t x = 0; x < w; ++x) {
      std::memcpy(top + size_t(2 * w - 1 - x) * 3, s + size_t(x) * 3, 3);
      std::memcpy(bottom + size_t(2 * w - 1 - x) * 3, s + size_t(x) * 3, 3);
    }
  }
}

// Fades the right and bottom bands into the opposite edges, then cuts the left and top bands off,
// so the new last column leads into the new first one. With w = 200 and Amount = 20, bw is 20:
// columns 180..199 blend with 0..19, keep falls from 100 to 5, and columns 20..199 remain. Bitmap
// must already be 24-bit.
void Tmypix::MakeSeamless(TBitmap& Bitmap, int32_t Amount) const {
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  if (w == 0 || h == 0) return;
  // Bands of at most all but one column or row: the picture never trims to nothing.
  const int32_t bw = std::clamp(int32_t(Round(static_cast<long double>(w) * Amount / 200)), 0, w - 1);
  const int32_t bh = std::clamp(int32_t(Round(static_cast<long double>(h) * Amount / 200)), 0, h - 1);
  // A zero band gives b = w or r = h, so its loop never runs and never divides by zero.
  const int32_t b = w - bw, r = h - bh;
  auto blend = [&](uint8_t* p, const uint8_t* top, int32_t keep) {
    int32_t nr, ng, nb;
    BlendPixel(0, keep, top[2], top[1], top[0], p[2], p[1], p[0], nr, ng, nb);
    p[0] = Pixlib_Byte(nb);
    p[1] = Pixlib_Byte(ng);
    p[2] = Pixlib_Byte(nr);
  };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = b; x < w; ++x)
      blend(Pixel(Bitmap, x, y), Pixel(Bitmap, x - b, y), int32_t(Round(static_cast<long double>(w - x) / bw * 100)));
  // Comes after the right band, so the corner where both bands cross is blended twice.
  for (int32_t y = r; y < h; ++y) {
    const int32_t keep = int32_t(Round(static_cast<long double>(h - y) / bh * 100));
    for (int32_t x = 0; x < w; ++x) blend(Pixel(Bitmap, x, y), Pixel(Bitmap, x, y - r), keep);
  }
  // Drawn onto itself shifted by (-bw, -bh), then trimmed.
  for (int32_t y = 0; y < h - bh; ++y)
    std::memmove(Bitmap.ScanLine(y), Bitmap.ScanLine(y + bh) + size_t(bw) * 3, size_t(w - bw) * 3);
  Bitmap.SetSize(w - bw, h - bh);
}

void Tmypix::Crop(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  if (!(x1 < x2 && y1 < y2)) return;
  const int32_t nw = x2 - x1, nh = y2 - y1;
  if (nw == Bitmap.Width() && nh == Bitmap.Height()) return;
  TBitmap c;
  c.Assign(Bitmap);
  // The copy is drawn before the cut because the wanted pixels must first move to the top left
  // corner: for x1 = 10 and x2 = 60, column 10 goes to 0 and the width becomes 50.
  if (Bitmap.Width() >= nw && Bitmap.Height() >= nh) {
    // Drawn onto itself: where the shifted picture does not reach, the old pixels stay.
    Pixlib_DrawAt(Bitmap, c, -x1, -y1);
    Bitmap.SetSize(nw, nh);
    return;
  }
  Bitmap.SetSize(0, 0);
  Bitmap.SetSize(nw, nh);  // filled with the canvas brush colour
  Pixlib_DrawAt(Bitmap, c, -x1, -y1);
}

void Tmypix::ResizeCanvas(TBitmap& Bitmap, int32_t NewWidth, int32_t NewHeight, int32_t Anchor) const {
  if (Anchor < 0 || Anchor > 8) return;
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  // A size below one pixel is taken as one.
  NewWidth = std::max(1, NewWidth);
  NewHeight = std::max(1, NewHeight);
  const int32_t dx = NewWidth - w, dy = NewHeight - h;
  // Anchor 0 shifts by the whole size difference both ways, leaving the old picture at the bottom
  // right; 2 centres it; 4 keeps it at the top left.
  static constexpr int8_t placeX[9] = {2, 0, 1, 2, 0, 0, 0, 0, 2};  // 0: none, 1: half, 2: full shift
  static constexpr int8_t placeY[9] = {2, 2, 1, 0, 0, 2, 0, 0, 0};
  auto shift = [](int8_t kind, int32_t d) { return kind == 2 ? d : (kind == 1 ? d / 2 : 0); };
  const int32_t px = shift(placeX[Anchor], dx), py = shift(placeY[Anchor], dy);
  // Anchors 5 and 6 change the height alone, 7 and 8 the width alone.
  const int32_t sw = Anchor == 5 || Anchor == 6 ? w : NewWidth;
  const int32_t sh = Anchor == 7 || Anchor == 8 ? h : NewHeight;
  TBitmap c;
  c.Assign(Bitmap);
  Bitmap.SetSize(0, 0);
  // The limit is needed again here, as a kept w or h can be 0.
  Bitmap.SetSize(std::max(1, sw), std::max(1, sh));
  Pixlib_DrawAt(Bitmap, c, px, py);
}

void Tmypix::AddBorders(TBitmap& Bitmap, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                        TColor Color) const {
  TBitmap c;
  c.Assign(Bitmap);
  // Same format as the new picture, so Pixlib_DrawAt can copy whole rows.
  c.SetPixelFormat(pf24bit);
  Reset24(Bitmap, Left + c.Width() + Right, Top + c.Height() + Bottom);
  Pixlib_Fill24(Bitmap, Color);
  Pixlib_DrawAt(Bitmap, c, Left, Top);
}

void Tmypix::ContentBounds(TBitmap& Bitmap, TColor Color, int32_t& Left, int32_t& Top, int32_t& Right,
                           int32_t& Bottom) const {
  Bitmap.SetPixelFormat(pf24bit);
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  // Start values for the min and max below. Right and Bottom are inclusive. If no pixel counts in
  // a non-empty picture, they stay as set here and Left > Right tells the caller so.
  Left = w;
  Top = h;
  Right = 0;
  Bottom = 0;
  const uint8_t cb = GetBValue(Color), cg = GetGValue(Color), cr = GetRValue(Color);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* p = Bitmap.ScanLine(y);
    for (int32_t x = 0; x < w; ++x, p += 3) {
      if (p[0] == cb || p[1] == cg || p[2] == cr) continue;
      Left = std::min(Left, x);
      Right = std::max(Right, x);
      Top = std::min(Top, y);
      Bottom = std::max(Bottom, y);
    }
  }
}

// Only the top left corner of SourceRect is used; the size comes from TargetRect. The target is
// clipped first, then that area is moved by (dx, dy) and clipped to the source, so the loop stays
// inside both pictures. An empty target area leaves s empty too.
void Tmypix::CopyRectPixels(const TBitmap& Source, TBitmap& Target, TRect TargetRect, TRect SourceRect) const {
  const int32_t dx = SourceRect.Left - TargetRect.Left, dy = SourceRect.Top - TargetRect.Top;
  const TPixlibSpan t = Pixlib_Span24(Target, TargetRect.Left, TargetRect.Top, TargetRect.Right, TargetRect.Bottom);
  const TPixlibSpan s = Pixlib_Span24(Source, t.X1 + dx, t.Y1 + dy, t.X2 + dx, t.Y2 + dy);
  if (s.Empty()) return;
  for (int32_t sy = s.Y1; sy < s.Y2; ++sy)
    std::memcpy(Target.ScanLine(sy - dy) + size_t(s.X1 - dx) * 3, Source.ScanLine(sy) + size_t(s.X1) * 3,
                size_t(s.X2 - s.X1) * 3);
}

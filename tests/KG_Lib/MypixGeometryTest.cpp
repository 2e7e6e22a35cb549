#include <gtest/gtest.h>

#include <array>

#include "KG_Lib/Mypix.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

namespace {

Tmypix& Pix() {
  static Tmypix p(true);
  return p;
}

// Pixel (x, y) holds (x, y, 7) in B, G, R: every position is told apart.
void MakeCoords(TBitmap& b, int w, int h) {
  MakePicture(b, w, h, pf24bit, [](int x, int y, int c) { return uint8_t(c == 0 ? x : (c == 1 ? y : 7)); });
}

// The expected picture from a map of target positions to source positions (or a fixed colour).
void Expect(const TBitmap& actual, const TBitmap& src, int w, int h,
            const std::function<std::array<int, 2>(int, int)>& from, TColor outside = clWhite) {
  TBitmap e;
  MakePicture(e, w, h, pf24bit, [&](int x, int y, int c) {
    const auto p = from(x, y);
    if (p[0] < 0) return uint8_t(c == 0 ? GetBValue(outside) : (c == 1 ? GetGValue(outside) : GetRValue(outside)));
    return src.ScanLine(p[1])[p[0] * 3 + c];
  });
  EXPECT_TRUE(PicturesEqual(e, actual));
}

}  // namespace

TEST(MypixGeometry, FlipsAndHalfMirrors) {
  TBitmap src, b;
  for (int w : {4, 5}) {
    MakeCoords(src, w, w + 1);
    const int h = w + 1;
    struct Case {
      void (Tmypix::*Op)(TBitmap&) const;
      std::function<std::array<int, 2>(int, int)> From;
    };
    const Case cases[] = {
        {&Tmypix::FlipVertical, [&](int x, int y) { return std::array{x, h - 1 - y}; }},
        {&Tmypix::FlipHorizontal, [&](int x, int y) { return std::array{w - 1 - x, y}; }},
        {&Tmypix::MirrorLeftToRight, [&](int x, int y) { return std::array{x < w / 2 ? x : std::min(x, w - 1 - x), y}; }},
        {&Tmypix::MirrorRightToLeft, [&](int x, int y) { return std::array{x >= w / 2 ? x : w - 1 - x, y}; }},
        {&Tmypix::MirrorTopToBottom, [&](int x, int y) { return std::array{x, y < h / 2 ? y : std::min(y, h - 1 - y)}; }},
        {&Tmypix::MirrorBottomToTop, [&](int x, int y) { return std::array{x, y >= h / 2 ? y : h - 1 - y}; }},
    };
    for (const auto& c : cases) {
      b.Assign(src);
      (Pix().*c.Op)(b);
      Expect(b, src, w, h, c.From);
    }
  }
  // One row and one column: nothing to flip.
  MakeCoords(src, 6, 1);
  b.Assign(src);
  Pix().FlipVertical(b);
  EXPECT_TRUE(PicturesEqual(src, b));
}

TEST(MypixGeometry, MirrorTileAndSeamless) {
  TBitmap src, b;
  MakeCoords(src, 3, 2);
  b.Assign(src);
  Pix().MirrorTile(b);
  Expect(b, src, 6, 4, [](int x, int y) { return std::array{x < 3 ? x : 5 - x, y < 2 ? y : 3 - y}; });

  MakeCoords(src, 20, 10);
  b.Assign(src);
  Pix().MakeSeamless(b, 0);
  EXPECT_TRUE(PicturesEqual(src, b));
  Pix().MakeSeamless(b, 40);  // bands of 4 columns and 2 rows
  ASSERT_EQ(b.Width(), 16);
  ASSERT_EQ(b.Height(), 8);
  // Away from the bands the picture is the old one, shifted by the band sizes.
  EXPECT_EQ(b.ScanLine(0)[0], 4);
  EXPECT_EQ(b.ScanLine(0)[1], 2);
  // Amounts that would trim everything still leave a picture.
  Pix().MakeSeamless(b, 500);
  EXPECT_GE(b.Width(), 1);
  EXPECT_GE(b.Height(), 1);
}

TEST(MypixGeometry, CropCanvasAndBorders) {
  TBitmap src, b;
  MakeCoords(src, 10, 8);
  b.Assign(src);
  Pix().Crop(b, 3, 3, 13, 11);  // the picture's size, shifted: unchanged
  EXPECT_TRUE(PicturesEqual(src, b));
  Pix().Crop(b, 2, 1, 6, 4);
  Expect(b, src, 4, 3, [](int x, int y) { return std::array{x + 2, y + 1}; });

  // Beyond a smaller picture the brush colour shows.
  b.Assign(src);
  b.Canvas().Brush.Color = clRed;
  Pix().Crop(b, 6, -2, 18, 4);
  Expect(b, src, 12, 6, [](int x, int y) {
    return x + 6 < 10 && y - 2 >= 0 ? std::array{x + 6, y - 2} : std::array{-1, -1};
  }, clRed);
  b.Canvas().Brush.Color = clWhite;  // the canvas keeps its brush across Assign

  const struct { int anchor, w, h; int px, py; } anchors[] = {
      {0, 14, 10, 4, 2}, {1, 14, 10, 0, 2}, {2, 6, 4, -2, -2}, {4, 14, 10, 0, 0},
      {5, 10, 12, 0, 4}, {7, 12, 8, 0, 0}, {8, 12, 8, 2, 0}};
  for (const auto& a : anchors) {
    b.Assign(src);
    const int nw = a.anchor == 5 ? 99 : a.w, nh = a.anchor >= 7 ? 99 : a.h;  // ignored sides
    Pix().ResizeCanvas(b, nw, nh, a.anchor);
    Expect(b, src, a.w, a.h, [&](int x, int y) {
      const int sx = x - a.px, sy = y - a.py;
      return sx >= 0 && sy >= 0 && sx < 10 && sy < 8 ? std::array{sx, sy} : std::array{-1, -1};
    });
  }

  b.Assign(src);
  Pix().AddBorders(b, 1, 2, 3, 0, RGB(9, 8, 7));
  Expect(b, src, 14, 10, [](int x, int y) {
    return x >= 1 && x < 11 && y >= 2 ? std::array{x - 1, y - 2} : std::array{-1, -1};
  }, RGB(9, 8, 7));
}

TEST(MypixGeometry, ContentBoundsAndRectCopies) {
  TBitmap b;
  MakePicture(b, 10, 6, pf24bit, [](int x, int y, int c) {
    if (x == 2 && y == 1) return uint8_t(c == 2 ? 255 : 0);  // red: its red equals white's
    if ((x == 4 && y == 2) || (x == 7 && y == 4)) return uint8_t(10);
    return uint8_t(255);
  });
  int l, t, r, bo;
  Pix().ContentBounds(b, clWhite, l, t, r, bo);
  EXPECT_EQ((std::array{l, t, r, bo}), (std::array{4, 2, 7, 4}));
  TBitmap white;
  MakePicture(white, 5, 3, pf24bit, [](int, int, int) { return uint8_t(255); });
  Pix().ContentBounds(white, clWhite, l, t, r, bo);
  EXPECT_EQ((std::array{l, t, r, bo}), (std::array{5, 3, 0, 0}));

  TBitmap src, dst;
  MakeCoords(src, 6, 6);
  MakePicture(dst, 6, 6, pf24bit, [](int, int, int) { return uint8_t(99); });
  Pix().CopyRectPixels(src, dst, Rect(0, 0, 4, 4), Rect(3, 4, 0, 0));  // only the source's corner counts
  Expect(dst, src, 6, 6, [](int x, int y) {
    return x < 4 && y < 2 ? std::array{x + 3 < 6 ? x + 3 : -1, y + 4} : std::array{-1, -1};
  }, RGB(99, 99, 99));
}

/*
 * Draws gradients into plain 32-bit pixel buffers and compares the pixels with values worked out
 * separately. The expected colour comes from the gradient's own 256-entry table, while the index
 * into it is recomputed from the shape formula or, for horizontal lines, from the x distance.
 * Further tests cover opacity and blend rules, dithering under a fixed seed, and the canvas calls,
 * which are compared with a buffer drawn at another origin. Tables have to be fetched after the
 * gradient's settings are final, or they no longer describe what is drawn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KG_Lib/Blending_Engine.h"
#include "KG_Lib/PegtopColorGradients.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

namespace {
const TColor Rainbow[4] = {RGB(255, 0, 0), RGB(0, 200, 0), RGB(0, 0, 255), RGB(250, 250, 10)};

// A top-down buffer with four bytes per pixel and no padding, so the stride passed to the draw
// calls is W * 4. The fill is nonzero by default, which makes untouched pixels recognisable.
struct Rows {
  int32_t W, H;
  std::vector<uint8_t> Data;
  Rows(int32_t w, int32_t h, uint8_t fill = 7) : W(w), H(h), Data(size_t(w) * h * 4, fill) {}
  uint8_t* Row0() { return Data.data(); }
  const uint8_t* At(int32_t x, int32_t y) const { return &Data[(size_t(y) * W + x) * 4]; }
  uint32_t Pixel(int32_t x, int32_t y) const {
    const uint8_t* p = At(x, y);
    // Byte 0 goes into the lowest bits, giving blue, green, red and alpha from low to high, the
    // same layout as the pixel-order colour table.
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
  }
};

TPegtopColorArray PixelColours(const TPegtopCustomColorGradient& g) {
  TPegtopColorArray c(256);
  g.Color().GetColors(c, 0, true, 1);
  return c;
}

// The index of each shape, written straight from the shape formulas.
int32_t ExpectedIndex(int style, TPoint s, TPoint e, int x, int y) {
  double dx = e.X - s.X, dy = e.Y - s.Y;
  // With Start equal to End there is no direction and the length is zero. A downward axis of one
  // pixel stands in and keeps the divisions by l and l2 defined.
  if (dx == 0 && dy == 0) dy = 1;
  const double u = x - s.X, v = y - s.Y, l2 = dx * dx + dy * dy, l = std::sqrt(l2), pi = std::numbers::pi;
  const double a0 = std::atan2(dy, dx), r = std::sqrt(u * u + v * v);
  auto lim = [](double t) { return int32_t(std::clamp(std::nearbyint(t), 0.0, 255.0)); };
  // Masking also wraps negative indices: -128 & 255 is 128, so repeating shapes continue behind
  // Start.
  auto wrap = [](double t) { return int32_t(int64_t(std::nearbyint(t)) & 255); };
  const double diamond = std::fabs(u * std::cos(a0) + v * std::sin(a0)) + std::fabs(u * std::sin(a0) - v * std::cos(a0));
  const double a = a0 + pi / 4;
  const double turn = (std::atan2(v, u) - a0) / (2 * pi);
  switch (style) {
    case 0: return lim(256 * (u * dx + v * dy) / l2);
    case 1: return wrap(256 * (u * dx + v * dy) / l2);
    case 2: return lim(256 * r / l);
    case 3: return wrap(256 * r / l);
    case 4: return wrap(256 * turn);
    case 5: return lim(256 * diamond / l);
    case 6: return wrap(256 * diamond / l);
    // The axes are turned by 45 degrees. At End both coordinates have size l / sqrt(2), their
    // product is l2 / 2, and the factor 2 brings the index to 256, limited to 255.
    case 7: return lim(256 * std::fabs((u * std::cos(a) + v * std::sin(a)) * (u * std::sin(a) - v * std::cos(a))) * 2 / l2);
    case 8: return lim(256 * (u * u + v * v) / l2);
    case 9: return wrap(256 * (u * u + v * v) / l2);
    // The test for r / l >= 1 keeps asin within its domain. Unlike the other shapes this one
    // truncates: r / l = 0.5 gives 85.33 and entry 85.
    case 10: return r / l >= 1 ? 255 : int32_t(std::asin(r / l) * 512 / pi);
    case 11: return wrap(256 * (r / l - turn));
    default: return wrap(256 * (r / l + turn));
  }
}
}  // namespace

TEST(GradientRender, EveryShapeMatchesItsFormula) {
  TPegtopColorGradient g(Rainbow, 3);
  const auto colours = PixelColours(g);
  // Both points lie inside the rectangle, so the samples fall on every side of Start and the
  // offsets take both signs.
  const TPoint start = Point(13, 9), end = Point(41, 30);
  for (int style = 0; style <= 12; ++style) {
    Rows rows(60, 48);
    g.DrawRows(rows.Row0(), 60 * 4, Rect(0, 0, 60, 48), start, end, style, 0, 1, 77);
    for (int y = 0; y < 48; y += 5)
      for (int x = 0; x < 60; x += 3) {
        // Points right on a rounding edge may land one entry apart between double and extended.
        const int32_t z = ExpectedIndex(style, start, end, x, y);
        // The last draw argument, 77, is expected unchanged in the alpha byte; the table supplies
        // only the lower three bytes.
        const uint32_t got = rows.Pixel(x, y), want = (uint32_t(colours[size_t(z)]) & 0xFFFFFF) | 77u << 24;
        if (got == want) continue;
        // Neighbours are taken round the ring, because a repeating shape can round to entry 255 on
        // one side and 0 on the other.
        const bool neighbour = (got == ((uint32_t(colours[size_t((z + 1) & 255)]) & 0xFFFFFF) | 77u << 24)) ||
                               (got == ((uint32_t(colours[size_t((z + 255) & 255)]) & 0xFFFFFF) | 77u << 24));
        EXPECT_TRUE(neighbour) << "style " << style << " at " << x << "," << y;
      }
  }
}

TEST(GradientRender, LinearIsExactAlongARow) {
  TPegtopColorGradient g(Rainbow, 3);
  const auto colours = PixelColours(g);
  Rows rows(256, 1);
  g.DrawRows(rows.Row0(), 0, Rect(0, 0, 256, 1), Point(0, 0), Point(255, 0), 0, 0, 1, 0);
  for (int x = 0; x < 256; ++x) {
    // The scale is 256 over 255 pixels, so one entry is skipped: x = 127 gives 127.498 and entry
    // 127, x = 128 gives 128.502 and entry 129. The limit is needed at x = 255, which gives 256.
    const int32_t z = std::min<int32_t>(255, int32_t(Round(256.0L * x / 255)));
    ASSERT_EQ(rows.Pixel(x, 0), uint32_t(colours[size_t(z)])) << x;
  }
  EXPECT_EQ(rows.Pixel(255, 0), uint32_t(colours[255]));

  // Start equal to End: entry 0 above and on Start's row, entry 255 from the next row down.
  Rows same(4, 6);
  g.DrawRows(same.Row0(), 16, Rect(0, 0, 4, 6), Point(1, 2), Point(1, 2), 0, 0, 1, 0);
  EXPECT_EQ(same.Pixel(3, 1), uint32_t(colours[0]));
  EXPECT_EQ(same.Pixel(0, 2), uint32_t(colours[0]));
  EXPECT_EQ(same.Pixel(2, 3), uint32_t(colours[255]));

  // Lin.Rep. keeps repeating behind Start.
  Rows rep(8, 1);
  g.DrawRows(rep.Row0(), 0, Rect(0, 0, 8, 1), Point(4, 0), Point(6, 0), 1, 0, 1, 0);
  EXPECT_EQ(rep.Pixel(3, 0), uint32_t(colours[128]));  // -0.5 * 256 wraps to 128
}

TEST(GradientRender, UnknownShapesAndEmptyRectanglesLeavePixels) {
  TPegtopColorGradient g(Rainbow, 3);
  Rows rows(5, 5);
  const auto before = rows.Data;
  g.DrawRows(rows.Row0(), 20, Rect(0, 0, 5, 5), Point(0, 0), Point(4, 4), 13, 0, 1, 0);
  // This rectangle has equal left and right edges, so it is empty although its height is 2. The
  // call before it uses style 13, one past the last shape.
  g.DrawRows(rows.Row0(), 20, Rect(3, 3, 3, 5), Point(0, 0), Point(4, 4), 0, 0, 1, 0);
  EXPECT_EQ(rows.Data, before);
  // Only the rectangle is painted.
  g.DrawRows(rows.Row0(), 20, Rect(1, 1, 3, 2), Point(0, 0), Point(4, 4), 0, 0, 1, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      if (!(y == 1 && (x == 1 || x == 2))) {
        ASSERT_EQ(rows.Pixel(x, y), 0x07070707u) << x << "," << y;
      }
}

TEST(GradientRender, AlphaAndBlendedRules) {
  TPegtopColorGradient g(Rainbow, 3);
  g.Opacity().Keys().Keys(0)->SetOpacity(40);
  g.Opacity().Keys().Keys(1)->SetOpacity(220);
  g.Color().SetFrequency(2);  // no dither jitter: the dithered colour is the plain one
  // Taken after the frequency change, since that setting alters the table; fetched earlier it
  // would not match the drawn rows.
  const auto colours = PixelColours(g);
  TPegtopOpacityArray ops(256);
  g.Opacity().GetOpacities(ops, 0, 1, 255);

  Rows alpha(64, 2, 100);
  g.DrawRowsAlphaDithered(alpha.Row0(), 256, Rect(0, 0, 64, 2), Point(0, 0), Point(63, 0), 0, 0, 1, 200);
  Rows blended(64, 2, 100);
  g.DrawRowsBlended(3, blended.Row0(), 256, Rect(0, 0, 64, 2), Point(0, 0), Point(63, 0), 0, 0, 1, 200);
  const TBlendingEngine engine(255, 3);
  for (int x = 0; x < 64; x += 7) {
    const int32_t z = std::min<int32_t>(255, int32_t(Round(256.0L * x / 63)));
    const uint32_t c = uint32_t(colours[size_t(z)]);
    const int32_t op = ops[size_t(z)];
    // Alpha moves from the old 100 towards 200 by the opacity: at x = 0 the opacity is 40, so 100
    // + 4000 / 255 = 115.
    const int32_t a = 100 + (200 - 100) * op / 255;
    // The cast to a signed type matters because the difference can be negative. At x = 0 the
    // colour is red: blue goes to 100 - 4000 / 255 = 85 and red to 100 + 6200 / 255 = 124.
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(alpha.At(x, 0)[ch], 100 + (int32_t((c >> (8 * ch)) & 255) - 100) * op / 255);
    EXPECT_EQ(alpha.At(x, 0)[3], a);
    Byte r, gg, b;
    // The engine takes red, green, blue, while c holds blue in its lowest byte, hence the shifts
    // in falling order.
    engine.BlendPixel(3, op, Byte(c >> 16), Byte(c >> 8), Byte(c), 100, 100, 100, r, gg, b);
    EXPECT_EQ(blended.At(x, 1)[0], b) << x;
    EXPECT_EQ(blended.At(x, 1)[1], gg) << x;
    EXPECT_EQ(blended.At(x, 1)[2], r) << x;
    EXPECT_EQ(blended.At(x, 1)[3], a) << x;
  }
}

TEST(GradientRender, DitherIsRepeatableForAFixedSeed) {
  TPegtopColorGradient g(Rainbow, 3);
  auto render = [&](uint32_t seed, bool dither) {
    // The seed is global state, so it is set again before each drawing; otherwise a result would
    // depend on the renders before it.
    RandSeed = seed;
    Rows rows(40, 20);
    if (dither) g.DrawRowsDithered(rows.Row0(), 160, Rect(0, 0, 40, 20), Point(0, 0), Point(39, 19), 2, 0, 1, 0);
    else g.DrawRows(rows.Row0(), 160, Rect(0, 0, 40, 20), Point(0, 0), Point(39, 19), 2, 0, 1, 0);
    return rows.Data;
  };
  EXPECT_EQ(render(1, false), render(2, false));
  EXPECT_EQ(render(5, true), render(5, true));
  EXPECT_NE(render(5, true), render(6, true));
  EXPECT_NE(render(5, true), render(5, false));
  g.Color().SetFrequency(2);
  EXPECT_EQ(render(5, true), render(6, true));  // no jitter
}

TEST(GradientRender, CanvasWrappersPaintInsideTheRectangle) {
  TPegtopColorGradient g(Rainbow, 3);
  TBitmap b(30, 20, pf24bit);
  b.Canvas().Brush.Color = RGB(10, 20, 30);
  b.Canvas().FillRect(Rect(0, 0, 30, 20));
  g.Draw(b.Canvas(), Rect(5, 4, 25, 14), Point(5, 4), Point(24, 4), 0, false, 0, 1);
  Rows rows(20, 10);
  // The same gradient with its origin moved by (5, 4). Shapes depend only on offsets from Start,
  // so the pixels must agree.
  g.DrawRows(rows.Row0(), 80, Rect(0, 0, 20, 10), Point(0, 0), Point(19, 0), 0, 0, 1, 0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      const bool inside = x >= 5 && x < 25 && y >= 4 && y < 14;
      const uint32_t p = rows.Pixel(inside ? x - 5 : 0, inside ? y - 4 : 0) & 0xFFFFFF;
      // The buffer keeps red in bits 16 to 23 while RGB takes red first, so the components are
      // picked out one by one.
      const TColor want = inside ? RGB(Byte(p >> 16), Byte(p >> 8), Byte(p)) : RGB(10, 20, 30);
      ASSERT_EQ(b.PixelColor(x, y), want) << x << "," << y;
    }
  // Blended over the canvas: Multiply with a white gradient keeps the picture.
  const TColor white[1] = {clWhite};
  TPegtopColorGradient w(white, 0);
  g.DrawBlended(3, b.Canvas(), Rect(0, 0, 4, 4), Point(0, 0), Point(3, 0), 0, false, 0, 1);
  // This strip starts at row 15, below both earlier drawings, so the pixel checked at (10, 17)
  // still held the background colour.
  w.DrawBlended(3, b.Canvas(), Rect(0, 15, 30, 20), Point(0, 0), Point(3, 0), 0, true, 0, 1);
  EXPECT_EQ(b.PixelColor(10, 17), RGB(10, 20, 30));
}

/*
 * Draws lines, arrows, polygons and ellipses with Tmypix on white bitmaps and probes the pixels.
 * White prepares the bitmap and resets its canvas, the test then sets pen and brush, and the
 * drawing method takes its settings from the canvas or from its arguments. Results are judged by
 * single pixels, by counts of exact or blended colours, or by the computed corner points. Several
 * tests also require the caller's pen width to survive the drawing.
 */
#include <gtest/gtest.h>

#include "KG_Lib/Mypix.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

namespace {

// One instance serves all the tests here and is built on the first call, so any state it kept
// would carry from one test to the next.
Tmypix& Pix() {
  static Tmypix p(true);
  return p;
}

// Resets pen and brush as well as the pixels, because tests reuse one bitmap and would otherwise
// inherit, say, the width of 3 from an earlier drawing. Call it before choosing colours, not
// after.
void White(TBitmap& b, int w, int h) {
  MakePicture(b, w, h, pf24bit, [](int, int, int) { return uint8_t(255); });
  b.Canvas().Pen = TPen{};
  b.Canvas().Brush = TBrush{};
}

// Counts exact matches only, so antialiased pixels are left out.
int CountColour(const TBitmap& b, TColor c) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) n += b.PixelColor(x, y) == c;
  return n;
}

// Pixels that are neither white nor the pen colour: the antialiased edge.
int CountBlended(const TBitmap& b, TColor pen) {
  // Means something only while a single colour has been drawn on white; a fill in another colour
  // would be counted as blended.
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) n += b.PixelColor(x, y) != clWhite && b.PixelColor(x, y) != pen;
  return n;
}

}  // namespace

TEST(MypixDrawing, WuLines) {
  TBitmap b;
  White(b, 30, 20);
  b.Canvas().Pen.Color = clRed;
  Pix().WuLine(b.Canvas(), 20, 5, 3, 5);
  // Columns 3 to 20 with both ends included make 18 pixels, and a level line needs no blending.
  EXPECT_EQ(CountColour(b, clRed), 18);
  EXPECT_EQ(CountBlended(b, clRed), 0);

  // A slanted line: both ends in the pen colour, the pixels between blended with a neighbour, and
  // the same pixels whichever end comes first.
  TBitmap a;
  White(a, 30, 20);
  White(b, 30, 20);
  a.Canvas().Pen.Color = b.Canvas().Pen.Color = clBlue;
  Pix().WuLine(a.Canvas(), 2, 3, 25, 12);
  Pix().WuLine(b.Canvas(), 25, 12, 2, 3);
  EXPECT_TRUE(PicturesEqual(a, b));
  EXPECT_EQ(a.PixelColor(2, 3), clBlue);
  EXPECT_EQ(a.PixelColor(25, 12), clBlue);
  // The line spans 24 columns and rises 9 rows over 23 steps, so none of the 22 columns between
  // the ends meets a row exactly and each needs blending.
  EXPECT_GT(CountBlended(a, clBlue), 20);
  EXPECT_EQ(a.PixelColor(2, 12), clWhite);
}

TEST(MypixDrawing, ThickAndCanvasLines) {
  TBitmap b;
  White(b, 40, 30);
  b.Canvas().Pen.Color = clBlack;
  b.Canvas().Pen.Width = 3;
  Pix().DrawLine(b, 5, 5, 35, 20);
  EXPECT_EQ(b.Canvas().Pen.Width, 3);
  EXPECT_EQ(b.Canvas().PenPos(), Point(35, 20));
  // The line passes through y = 12.5 at x = 20, so row 12 is well inside a pen of width 3.
  EXPECT_EQ(b.PixelColor(20, 12), clBlack);  // on the line
  EXPECT_EQ(b.PixelColor(20, 25), clWhite);
  EXPECT_GT(CountBlended(b, clBlack), 0);

  // A vertical thick line: runs of 2e + 1 pixels on every row below the start.
  White(b, 20, 20);
  b.Canvas().Pen.Color = clBlack;
  Pix().ThickLine(4, b.Canvas(), 10, 2, 10, 12);
  // The width argument 4 gives e = 2 and runs of 5 pixels, columns 8 to 12. Start row 2 is
  // skipped, leaving rows 3 to 12: 10 runs.
  EXPECT_EQ(CountColour(b, clBlack), 10 * 5);
  EXPECT_EQ(b.PixelColor(8, 3), clBlack);
  EXPECT_EQ(b.PixelColor(7, 3), clWhite);
}

TEST(MypixDrawing, ArrowAndPolygonGeometry) {
  TBitmap b(300, 300, pf24bit);
  b.Canvas().Pen.Width = 1;
  EXPECT_EQ(Pix().ArrowHeadSize(b), 3);
  b.SetSize(3000, 3000);
  b.Canvas().Pen.Width = 4;
  EXPECT_EQ(Pix().ArrowHeadSize(b), 25);

  std::vector<TPoint> pts = {Point(7, 7)};
  // Two corners make no polygon, so the call fails and leaves the caller's list as it was.
  EXPECT_FALSE(Pix().RegularPolygonPoints(pts, Point(0, 0), Point(10, 0), 5, Point(0, 0), 2));
  EXPECT_EQ(pts.size(), 1u);
  // Equal points give no direction. The call still fails, but here the list is refilled with that
  // point, once per corner.
  EXPECT_FALSE(Pix().RegularPolygonPoints(pts, Point(4, 4), Point(4, 4), 5, Point(0, 0), 3));
  EXPECT_EQ(pts, (std::vector<TPoint>(3, Point(4, 4))));
  ASSERT_TRUE(Pix().RegularPolygonPoints(pts, Point(20, 10), Point(10, 10), 10, Point(50, 50), 4));
  // The corners lie 10 from the centre (50, 50) in quarter turns, starting square to the level
  // line through the two given points.
  EXPECT_EQ(pts, (std::vector<TPoint>{Point(50, 60), Point(60, 50), Point(50, 40), Point(40, 50)}));

  // Vertical values come before horizontal ones: radius 5 down and 10 across, centre y = 50 and x
  // = 60. The first point is thus (60 + 10, 50). Eight steps yield nine points, the last closing
  // the curve.
  Pix().RotatedEllipsePoints(pts, 0, 5, 10, 50, 60, 8);
  ASSERT_EQ(pts.size(), 9u);
  EXPECT_EQ(pts[0], Point(70, 50));
  EXPECT_EQ(pts[2], Point(60, 55));
  EXPECT_EQ(pts[8], pts[0]);
  Pix().RotatedEllipsePoints(pts, 90, 5, 10, 50, 60, 8);
  // A quarter turn swings the long radius downwards: 50 + 10 = 60.
  EXPECT_EQ(pts[0], Point(60, 60));
}

TEST(MypixDrawing, ArrowsAndPolygons) {
  TBitmap b;
  White(b, 60, 40);
  b.Canvas().Pen.Color = clRed;
  b.Canvas().Brush.Color = clRed;
  Pix().DrawArrow(b, 5, 20, 50, 20);
  EXPECT_EQ(b.PixelColor(30, 20), clRed);
  std::vector<TPoint> head;
  // Computed from the same bitmap, pen and end points as the drawn arrow, so these are the corners
  // it should have painted.
  ASSERT_TRUE(Pix().ArrowHeadPoints(head, b, 5, 20, 50, 20));
  for (const TPoint& p : head) EXPECT_EQ(b.PixelColor(p.X, p.Y), clRed) << p.X << "," << p.Y;
  EXPECT_EQ(b.Canvas().Pen.Width, 1);

  const std::vector<TPoint> square = {Point(10, 10), Point(30, 10), Point(30, 30), Point(10, 30)};
  for (int width : {1, 4}) {
    White(b, 40, 40);
    b.Canvas().Pen.Color = clBlue;
    b.Canvas().Pen.Width = width;
    b.Canvas().Brush.Style = bsClear;
    Pix().DrawPolygon(b, square);
    EXPECT_EQ(b.PixelColor(20, 20), clWhite) << width;  // only the outline
    EXPECT_EQ(b.PixelColor(20, 10), clBlue) << width;
    b.Canvas().Brush.Style = bsSolid;
    b.Canvas().Brush.Color = clLime;
    // Drawn over the outline without a reset; the centre was white a moment ago, so lime there can
    // only come from this fill.
    Pix().DrawPolygon(b, square);
    EXPECT_EQ(b.PixelColor(20, 20), clLime) << width;
  }

  White(b, 40, 20);
  b.Canvas().Pen.Color = clBlack;
  b.Canvas().Pen.Width = 5;
  Pix().DrawSmoothLine(b, 5, 10, 35, 10);
  EXPECT_EQ(b.PixelColor(20, 10), clBlack);
  EXPECT_EQ(b.PixelColor(20, 2), clWhite);
  EXPECT_GT(CountBlended(b, clBlack), 0);
  // The arrows' pixels are not examined, only that the pen width is still 5 afterwards.
  Pix().DrawArrowSmooth(b, 5, 15, 35, 15);
  Pix().DrawArrowThick(b, 5, 5, 35, 5);
  EXPECT_EQ(b.Canvas().Pen.Width, 5);
}

TEST(MypixDrawing, SmoothEllipses) {
  TBitmap b;
  // Thin outline, no fill: the centre keeps the hole colour; corners of the box stay untouched.
  White(b, 50, 40);
  b.Canvas().Pen.Width = 1;
  Pix().DrawSmoothEllipse(b, 45, 35, 5, 5, bsClear, clBlue, clWhite);  // corners in any order
  EXPECT_EQ(b.PixelColor(25, 20), clWhite);
  // The leftmost point may be blended, so it is only required to differ from white.
  EXPECT_NE(b.PixelColor(5, 20), clWhite);
  EXPECT_EQ(b.PixelColor(6, 6), clWhite);

  // Filled.
  White(b, 50, 40);
  // With bsSolid the inside takes the blue passed for the outline, not the hole colour.
  Pix().DrawSmoothEllipse(b, 5, 5, 45, 35, bsSolid, clBlue, clWhite);
  EXPECT_EQ(b.PixelColor(25, 20), clBlue);

  // A wide pen: a ring of the pen colour around a hole.
  White(b, 50, 40);
  b.Canvas().Pen.Width = 6;
  Pix().DrawSmoothEllipse(b, 5, 5, 45, 35, bsClear, clBlue, clWhite);
  EXPECT_EQ(b.PixelColor(25, 20), clWhite);
  // The ellipse starts at x = 5, so with a pen of width 6 column 7 lies within the ring.
  EXPECT_EQ(b.PixelColor(7, 20), clBlue);
  EXPECT_EQ(b.Canvas().Pen.Width, 6);
}

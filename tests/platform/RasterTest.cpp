/*
 * Draws small shapes through the canvas and compares the result pixel by pixel with pictures
 * written out as text, so a change in any rounding or edge rule shows up as a differing row. The
 * shape and hatch tests share one helper that prepares a white picture, runs a drawing callback
 * and turns the pixels into rows of characters. The XOR test works on bitmaps directly, because it
 * compares colours rather than black and white. The last test feeds the run list by hand, without
 * a canvas.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Canvas.h"
#include "platform/vcl/Raster.h"
#include "support/PictureCompare.h"

namespace {

// A white 8 x 8 (or larger) picture after Draw, as rows of '#' (black) and '.' (white).
std::vector<std::string> Drawn(const std::function<void(TCanvas&)>& Draw, int W = 8, int H = 8) {
  // The background is painted with the brush, so the brush has to be white for the fill and turn
  // black only afterwards. Draw then starts with a black pen and a black brush, and a case sets
  // only what differs from that.
  TBitmap b(W, H, pf24bit);
  TCanvas& c = b.Canvas();
  c.Brush.Color = clWhite;
  c.FillRect(Rect(0, 0, W, H));
  c.Pen.Color = clBlack;
  c.Brush.Color = clBlack;
  Draw(c);
  std::vector<std::string> rows;
  for (int y = 0; y < H; ++y) {
    std::string row;
    // Only exact black becomes '#'. Any other colour reads as '.', not just white.
    for (int x = 0; x < W; ++x) row += c.Pixels(x, y) == clBlack ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST(Raster, ShapesCoverThePixelsOfThePlatformRules) {
  // Right and bottom coordinates are exclusive: Rectangle(1, 1, 7, 8) has its outline on columns 1
  // and 6 and rows 1 and 7. A pen of 3 adds a pixel on both sides, giving columns 0 to 2 and 5 to
  // 7. A pen of 2 adds one only towards the top left, so an outline on columns 2 and 6 covers 1 to
  // 2 and 5 to 6. In the diagonal line, halves round down the picture: at x = 1, y = 0.5 becomes
  // row 1.
  const struct {
    const char* Name;
    std::function<void(TCanvas&)> Draw;
    std::vector<std::string> Expected;
  } cases[] = {
      {"one-pixel line leaves out its end",
       [](TCanvas& c) { c.MoveTo(0, 0); c.LineTo(3, 0); },
       {"###.....", "........", "........", "........", "........", "........", "........", "........"}},
      {"diagonal line",
       [](TCanvas& c) { c.MoveTo(0, 0); c.LineTo(4, 2); },
       {"#.......", ".##.....", "...#....", "........", "........", "........", "........", "........"}},
      {"filled rectangle without right column and bottom row",
       [](TCanvas& c) { c.Rectangle(0, 0, 4, 4); },
       {"####....", "####....", "####....", "####....", "........", "........", "........", "........"}},
      {"rectangle outline",
       [](TCanvas& c) { c.Brush.Style = bsClear; c.Rectangle(1, 1, 6, 5); },
       {"........", ".#####..", ".#...#..", ".#...#..", ".#####..", "........", "........", "........"}},
      {"rectangle with a pen of 3 centred on its outline",
       [](TCanvas& c) { c.Brush.Style = bsClear; c.Pen.Width = 3; c.Rectangle(1, 1, 7, 8); },
       {"########", "########", "########", "###..###", "###..###", "###..###", "########", "########"}},
      {"rectangle with a pen of 2 leans to the top left",
       [](TCanvas& c) { c.Brush.Style = bsClear; c.Pen.Width = 2; c.Rectangle(2, 2, 7, 7); },
       {"........", ".######.", ".######.", ".##..##.", ".##..##.", ".######.", ".######.", "........"}},
      {"filled circle",
       [](TCanvas& c) { c.Pen.Style = psClear; c.Ellipse(0, 0, 4, 4); },
       {".##.....", "####....", "####....", ".##.....", "........", "........", "........", "........"}},
      {"ellipse outline",
       [](TCanvas& c) { c.Brush.Style = bsClear; c.Ellipse(0, 0, 8, 6); },
       {"..####..", ".#....#.", "#......#", "#......#", ".#....#.", "..####..", "........", "........"}},
      {"rounded rectangle",
       [](TCanvas& c) { c.Brush.Style = bsClear; Canvas_RoundRect(c, 0, 0, 8, 7, 4, 4); },
       {".######.", "#......#", "#......#", "#......#", "#......#", "#......#", ".######.", "........"}},
      {"wide line with round ends",
       [](TCanvas& c) { c.Pen.Width = 3; c.MoveTo(2, 2); c.LineTo(5, 2); },
       {"........", ".######.", ".######.", ".######.", "........", "........", "........", "........"}},
      {"polygon fill without right and bottom edges",
       [](TCanvas& c) { c.Pen.Style = psClear; c.Polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}}); },
       {"####....", "####....", "####....", "####....", "........", "........", "........", "........"}},
      {"triangle fill",
       [](TCanvas& c) { c.Pen.Style = psClear; c.Polygon({{0, 0}, {8, 0}, {0, 8}}); },
       {"#######.", "######..", "#####...", "####....", "###.....", "##......", "#.......", "........"}},
  };
  // Each case gets a new bitmap, so a cleared brush or wide pen does not carry over to the next
  // one.
  for (const auto& c : cases) EXPECT_EQ(Drawn(c.Draw), c.Expected) << c.Name;
}

TEST(Raster, HatchBrushesRepeatTheirPatternFromThePictureCorner) {
  const struct {
    TBrushStyle Style;
    std::vector<std::string> Expected;
  } cases[] = {
      {bsHorizontal, {"........", "........", "........", "########", "........", "........", "........", "........"}},
      {bsVertical, {"....#...", "....#...", "....#...", "....#...", "....#...", "....#...", "....#...", "....#..."}},
      {bsFDiagonal, {"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#..", "......#.", ".......#"}},
      {bsBDiagonal, {".......#", "......#.", ".....#..", "....#...", "...#....", "..#.....", ".#......", "#......."}},
      {bsCross, {"....#...", "....#...", "....#...", "########", "....#...", "....#...", "....#...", "....#..."}},
      {bsDiagCross, {"#......#", ".#....#.", "..#..#..", "...##...", "...##...", "..#..#..", ".#....#.", "#......#"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Drawn([&](TCanvas& cv) {
                cv.Brush.Style = c.Style;
                cv.FillRect(Rect(0, 0, 8, 8));
              }),
              c.Expected)
        << "style " << int(c.Style);
    // A shape elsewhere shows the same pattern where it lies: the anchor is the picture's corner.
    const std::vector<std::string> shifted = Drawn(
        [&](TCanvas& cv) {
          // The pen is cleared so that no black outline covers the pattern at the rectangle's
          // edges.
          cv.Brush.Style = c.Style;
          cv.Pen.Style = psClear;
          cv.Rectangle(3, 5, 16, 16);
        },
        16, 16);
    // Pixel 3,5 must match row 5, column 3 of the pattern. For bsFDiagonal that is '.', while a
    // pattern anchored at the shape's own corner would put '#' there.
    for (int y = 5; y < 16; ++y)
      for (int x = 3; x < 16; ++x)
        EXPECT_EQ(shifted[size_t(y)][size_t(x)], c.Expected[size_t(y % 8)][size_t(x % 8)]) << x << "," << y;
  }
}

TEST(Raster, AnXorShapeDrawnTwiceLeavesThePictureAsItWas) {
  TBitmap picture;
  MakeTestPicture(picture, 40, 30, pf24bit);
  TBitmap before;
  before.Assign(picture);
  TCanvas& c = picture.Canvas();
  c.Pen.Mode = pmXor;
  c.Pen.Color = clGray;
  c.Brush.Style = bsClear;
  // The picture is not restored between widths, so pixels left changed by one pen also count
  // against the next.
  for (int width : {1, 2, 5}) {
    c.Pen.Width = width;
    // XOR with the same value twice cancels out, as in 200 ^ 128 = 72 and 72 ^ 128 = 200.
    // Overlapping shapes do no harm, since the order of XORs does not matter.
    for (int pass = 0; pass < 2; ++pass) {
      c.Ellipse(3, 2, 35, 27);
      // This shape starts left of the picture and ends below its 30 rows, so clipping must be the
      // same in both passes.
      Canvas_RoundRect(c, -4, 5, 30, 40, 11, 9);
      c.MoveTo(1, 28);
      c.LineTo(37, 3);
      c.Polygon({{5, 5}, {30, 8}, {12, 25}});
    }
    EXPECT_TRUE(PicturesEqual(before, picture)) << "pen " << width;
  }
  // Each pixel of the outline is changed once: in XOR it shows the pen's colour on black.
  TBitmap black(12, 12, pf24bit);
  black.Canvas().Brush.Color = clBlack;
  black.Canvas().FillRect(Rect(0, 0, 12, 12));
  black.Canvas().Pen.Mode = pmXor;
  black.Canvas().Pen.Color = clGray;
  black.Canvas().Pen.Width = 3;
  black.Canvas().Brush.Style = bsClear;
  black.Canvas().Ellipse(1, 1, 11, 11);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const TColor p = black.Canvas().Pixels(x, y);
      EXPECT_TRUE(p == clBlack || p == clGray) << x << "," << y;
    }
}

TEST(Raster, RunsAreJoinedAndBounded) {
  // Arguments are row, first column and the column past the last. On row 2, 3 to 6 overlaps 5 to 8
  // and 8 to 9 only touches it, yet all three become 3 to 9. Rows come out sorted although row 2
  // was added first.
  TRasterRuns runs;
  runs.Add(2, 5, 8);
  runs.Add(1, 0, 2);
  runs.Add(2, 3, 6);
  runs.Add(2, 8, 9);
  runs.Add(4, 4, 4);  // empty: dropped
  EXPECT_EQ(runs.Runs(), (std::vector<TRasterRun>{{1, 0, 2}, {2, 3, 9}}));
  // The bottom is 3, one past row 2; the empty run on row 4 must not stretch it to 5.
  EXPECT_EQ(runs.Bounds(), Rect(0, 1, 9, 3));
  EXPECT_TRUE(runs.Contains(8, 2));
  EXPECT_FALSE(runs.Contains(2, 2));
}

/*
 * Checks where TWatermark places its text block, how it picks a font size and what it paints. The
 * tests hand it a plain white bitmap, call Layout or Apply, and work out the expected position
 * again from text measured on a separate small bitmap. Layout sets FittedSize, and the measuring
 * helper reads it, so Layout has to run first. The watermark holds a pointer to the bitmap, which
 * must outlive its use.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "production/Watermark.h"
#include "support/PictureCompare.h"

namespace {

void White(TBitmap& b, int w, int h) {
  MakePicture(b, w, h, pf24bit, [](int, int, int) { return uint8_t(255); });
}

// The block measured as the layout measures it, at the fitted size.
struct Block {
  int Width, LineHeight;
};
// Valid only after Layout or Apply has set FittedSize. The block is as wide as its widest line
// plus 2 %, so a line of 100 pixels gives 102; the height returned is that of one line, not of the
// block.
Block Measure(const TWatermark& wm) {
  TBitmap probe(1, 1, pf24bit);
  probe.Canvas().Font = wm.WatermarkFont;
  probe.Canvas().Font.SetSize(wm.FittedSize);
  int w = 0, h = 0;
  for (const QString& l : wm.WatermarkLines) {
    w = std::max(w, probe.Canvas().TextWidth(l));
    h = std::max(h, probe.Canvas().TextHeight(l));
  }
  return {int(Round((long double)w * 1.02L)), h};
}

// Two short lines are used, so the block is two line heights tall and still fits the bitmaps at
// size 12.
void Prepare(TWatermark& wm, TBitmap& b) {
  wm.Bitmap = &b;
  wm.WatermarkFont.Name = QStringLiteral("DejaVu Sans");
  wm.WatermarkFont.SetSize(12);
  wm.WatermarkLines = {QStringLiteral("Kavro"), QStringLiteral("Glimmer")};
}

}  // namespace

TEST(Watermark, NineAlignmentsWithPixelAndPercentMargins) {
  TBitmap b;
  White(b, 300, 200);
  const int W = 300, H = 200;
  // Pixel margins come first and percentages count when the pixels are 0: 10 % of 300 is 30 and 4
  // % of 200 is 8. In the third row both are given, and 4 and 3 pixels win over 1 % and 50 %.
  struct Margins {
    int X, XPercent, Y, YPercent, Xm, Ym;
  } margins[] = {{7, 0, 5, 0, 7, 5}, {0, 10, 0, 4, 30, 8}, {4, 1, 3, 50, 4, 3}};
  for (const Margins& m : margins) {
    TWatermark wm;
    Prepare(wm, b);
    wm.XMargin = m.X;
    wm.XMarginPercent = m.XPercent;
    wm.YMargin = m.Y;
    wm.YMarginPercent = m.YPercent;
    ASSERT_EQ(wm.GetXMarginPixels(), m.Xm);
    ASSERT_EQ(wm.GetYMarginPixels(), m.Ym);
    // These coordinates matter for wanone alone, whose expected point is (11, 13) with no margin
    // added.
    wm.Absolutex = 11;
    wm.Absolutey = 13;
    for (int a = wanone; a <= waTopRight; ++a) {
      wm.Alignedto = TWatermarkAlign(a);
      const TPoint at = wm.Layout(m.Xm, m.Ym);
      EXPECT_EQ(wm.FittedSize, 12) << "short lines keep the requested size";
      const Block k = Measure(wm);
      const int T = 2 * k.LineHeight;
      const int left = m.Xm, right = W - k.Width - m.Xm, centre = (W - k.Width) / 2;
      const int top = m.Ym, middle = (H - T) / 2, bottom = H - m.Ym - T;
      // Indexed by the alignment's enumerator value, so the entries must keep the order of the
      // enumeration: within each column middle, bottom, then top.
      const TPoint expected[10] = {{11, 13},      {left, middle},  {left, bottom},  {left, top},  {centre, middle},
                                   {centre, bottom}, {centre, top}, {right, middle}, {right, bottom}, {right, top}};
      EXPECT_EQ(at, expected[a]) << "alignment " << a << " margins " << m.Xm << "," << m.Ym;
    }
  }
}

TEST(Watermark, ShadowAndSpacingWidenTheOffsets) {
  TBitmap b;
  White(b, 300, 200);
  TWatermark wm;
  Prepare(wm, b);
  wm.Spacing = 2;
  wm.Shadowmode = wstop;
  wm.ShadowPercent = 15;
  b.Canvas().Font = wm.WatermarkFont;
  // The expected shadow is 15 % of the width and height of one letter A in the watermark's font.
  const int a = b.Canvas().TextWidth(QStringLiteral("A")), ha = b.Canvas().TextHeight(QStringLiteral("A"));
  // A shadow towards the top moves vertically only, and the offset is negative because y grows
  // downwards.
  EXPECT_EQ(wm.ShadowOffset(), (TPoint{0, -int(Round(0.15f * (long double)ha))}));
  wm.Shadowmode = wsbottomright;
  const int dx = int(Round(0.15f * (long double)a)), dy = int(Round(0.15f * (long double)ha));
  EXPECT_EQ(wm.ShadowOffset(), (TPoint{dx, dy}));
  wm.Alignedto = waTopLeft;
  wm.XMargin = 3;
  wm.YMargin = 2;
  const TPoint at = wm.Layout(3, 2);
  TBitmap probe(1, 1, pf24bit);
  probe.Canvas().Font = wm.WatermarkFont;
  probe.Canvas().Font.SetSize(wm.FittedSize);
  // Spacing moves the block right by the width of that many letters A, here "AA"; the shadow
  // offset and the margin are added. Vertically there is no spacing, so 2 + dy remains.
  EXPECT_EQ(at, (TPoint{probe.Canvas().TextWidth(QStringLiteral("AA")) + dx + 3, 2 + dy}));
}

TEST(Watermark, FontShrinksToFitAndAutoscaleStartsLarger) {
  TBitmap small;
  White(small, 120, 60);
  TWatermark wm;
  Prepare(wm, small);
  wm.WatermarkLines = {QStringLiteral("A rather long watermark line")};
  wm.WatermarkFont.SetSize(40);
  wm.Layout(0, 0);
  EXPECT_LT(wm.FittedSize, 40);
  EXPECT_GT(wm.FittedSize, 0);
  TBitmap probe(1, 1, pf24bit);
  probe.Canvas().Font = wm.WatermarkFont;
  probe.Canvas().Font.SetSize(wm.FittedSize);
  // The line must stay under 90 % of the bitmap's width, 108 of 120 pixels, and below under half
  // its height, 30 of 60.
  EXPECT_LT(probe.Canvas().TextWidth(wm.WatermarkLines[0]), Round(120 * 0.9L));
  EXPECT_LT(probe.Canvas().TextHeight(wm.WatermarkLines[0]), 30);
  EXPECT_EQ(wm.WatermarkFont.Size(), 40) << "the font's own size never changes";

  TBitmap big;
  White(big, 1600, 1200);
  TWatermark scaled;
  Prepare(scaled, big);
  scaled.WatermarkFont.SetSize(16);
  scaled.Autoscale = true;
  // Autoscale works from width plus height, 1600 + 1200 = 2800, so the start size doubles from 16
  // to 32, and at that size the text still fits.
  scaled.Layout(0, 0);
  EXPECT_EQ(scaled.FittedSize, 32);  // Round(2800 x 16 / 1400)
}

TEST(Watermark, ApplyDrawsInsideTheBlockAndRestoresFonts) {
  TBitmap b, before;
  White(b, 300, 200);
  before.Assign(b);
  TWatermark wm;
  Prepare(wm, b);
  wm.WatermarkLines = {QStringLiteral("Kavro"), QString()};
  wm.BlendMode = wbcolor;
  // Black on white makes the drawn letters stand out when the two bitmaps are compared.
  wm.WatermarkFont.Color = clBlack;
  wm.Alignedto = waBottomRight;
  wm.XMargin = 6;
  wm.YMargin = 6;
  // Zero passes would draw nothing, so the setter raises the number to 1.
  wm.SetNumberofPasses(0);
  EXPECT_EQ(wm.NumberofPasses(), 1u);
  // A name of its own shows whether Apply puts the canvas font back after drawing with the
  // watermark's font.
  b.Canvas().Font.Name = QStringLiteral("Canvas font");
  wm.Apply();
  // Layout is called again to learn the corner that Apply used; the settings have not changed in
  // between, so the point is the same.
  const TPoint at = wm.Layout(6, 6);
  const Block k = Measure(wm);
  const TInclusiveRect r = ChangedBox(before, b);
  // The box includes its edges, so Left equal to Right is still one changed column.
  ASSERT_LE(r.Left, r.Right) << "something was drawn";
  EXPECT_GE(r.Left, at.X);
  EXPECT_GE(r.Top, at.Y);
  EXPECT_LT(r.Bottom, at.Y + k.LineHeight + 2) << "the empty second line shows nothing";
  // The stamp centres each line in a box one blank wider, so the letters may pass the margin a little.
  EXPECT_LT(r.Right, 300);
  // The letters must reach into the right half of the block, which rules out text drawn at its
  // left edge alone.
  EXPECT_GT(r.Right, 300 - 6 - k.Width / 2);
  EXPECT_EQ(b.Canvas().Font.Name, QStringLiteral("Canvas font"));
  EXPECT_EQ(wm.WatermarkFont.Size(), 12);

  // No target or no lines: nothing.
  TWatermark none;
  none.WatermarkLines = {QStringLiteral("x")};
  // This watermark has lines but no bitmap; the one below has a bitmap but no lines. Both calls
  // must return without drawing.
  none.Apply();
  TBitmap c, cBefore;
  White(c, 50, 50);
  cBefore.Assign(c);
  TWatermark empty;
  empty.Bitmap = &c;
  empty.Apply();
  EXPECT_TRUE(PicturesEqual(cBefore, c));
}

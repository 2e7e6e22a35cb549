/*
 * Covers TBEMask itself: loading and saving its cells, mixing a source picture into a target
 * through them, inverting, filling holes, feathering, and building cells straight from pixel
 * values. A mask is a grid of byte cells plus a placement on the target, and mixing touches just
 * the part where the grid and the pictures overlap. Expected results are worked out per pixel or
 * written down as literal cells. Several formulas keep their own x and y counters, which hold only
 * while pixels are visited row by row from the left.
 */
#include <gtest/gtest.h>

#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BEMask.h"
#include "KG_Lib/BitmapEditor.h"
#include "PixelOracle.h"

namespace {
// Writes the grid by hand, so Data must stay h rows of w cells in step with Width and Height. It
// doesn't assign Level, so a test that needs another level sets that itself.
void Fill(TBEMask& m, int w, int h, const std::function<uint8_t(int x, int y)>& cell) {
  m.Data.assign(size_t(h), std::vector<uint8_t>(size_t(w)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) m.Data[size_t(y)][size_t(x)] = cell(x, y);
  m.Width = w;
  m.Height = h;
  m.SetLeft(0);
  m.SetTop(0);
}
}  // namespace

TEST(Mask, GreyBitmapRoundTripAndPlacement) {
  TBitmap g;
  MakeTestPicture(g, 7, 5, pf8bit);
  BE_SetGrayPalette(g);
  TBEMask m;
  m.SetLeft(3);
  m.SetTop(-2);
  m.LoadFromGrayBitmap(&g);
  // Right and Bottom are inclusive: 3 + 7 - 1 = 9 and -2 + 5 - 1 = 2.
  EXPECT_EQ((std::array{m.Width, m.Height, m.Left, m.Top, m.Right, m.Bottom, m.Level}),
            (std::array{7, 5, 3, -2, 9, 2, 8}));
  // GetValue counts from the grid's own corner and ignores the placement at (3, -2).
  EXPECT_EQ(m.GetValue(6, 4), g.ScanLine(4)[6]);
  EXPECT_EQ(m.GetValue(7, 0), 0) << "outside the grid";
  // Starts with another size and format, so saving has to replace both.
  TBitmap back(1, 1, pf24bit);
  m.SaveToGrayBitmap(&back);
  EXPECT_TRUE(PicturesEqual(g, back));
  TBitmap rgb;
  MakeTestPicture(rgb, 3, 3, pf24bit);
  m.LoadFromGrayBitmap(&rgb);
  EXPECT_EQ(m.Width, 7) << "only 8-bit bitmaps load";
}

TEST(Mask, ApplyThroughMaskMixesByTheCells) {
  for (const TPixelFormat pf : {pf32bit, pf24bit}) {
    const int bpp = pf == pf32bit ? 4 : 3;
    TBitmap target, source, before;
    MakeTestPicture(target, 12, 10, pf);
    MakePicture(source, 12, 10, pf,
                [](int x, int y, int c) { return uint8_t(c == 3 ? 200 : 255 - (x * 9 + y * 5 + c * 30) % 256); });
    Copy(before, target);
    TBEMask m;
    // The highest cell is 5 * 40 + 4 * 9 = 236, so no value wraps.
    Fill(m, 6, 5, [](int x, int y) { return uint8_t(x * 40 + y * 9); });
    struct Case {
      int left, top;
      int32_t amount;
      Byte type;
      Byte sense;
    };
    // Negative placements index the cells from the mask's own origin.
    const Case cases[] = {{2, 3, 255, 0, 0},   {-2, -3, 255, 0, 0}, {8, 7, 180, 15, 1},
                          {-1, 2, 255, 20, 0}, {1, 1, 90, 24, 1},   {3, 0, 130, 0, 1}};
    for (const Case& c : cases) {
      Copy(target, before);
      m.SetLeft(c.left);
      m.SetTop(c.top);
      m.ApplyThroughMask(&target, &source, c.amount, c.type, 0, c.sense);
      // The overlap of the mask with the 12 x 10 target, edges inclusive. A mask at (8, 7) is cut
      // to columns 8 to 11 and rows 7 to 9; one at (-2, -3) leaves columns 0 to 3 and rows 0 to 1.
      const TInclusiveRect area{std::max(0, c.left), std::max(0, c.top), std::min(11, c.left + 5),
                                std::min(9, c.top + 4)};
      // The formula gets only a pixel pointer, so it tracks the position itself, starting at the
      // area's corner. The counters are set anew for each case.
      int x = area.Left, y = area.Top;
      EXPECT_TRUE(MatchesPixelwise(before, target, area,
                                   [&](uint8_t* p) {
                                     const uint8_t* s = source.ScanLine(y) + bpp * x;
                                     // With the mask at (-2, -3), target pixel (0, 0) takes the
                                     // cell in column 2 of row 3, which is 2 * 40 + 3 * 9 = 107.
                                     const int cell = m.Data[size_t(y - c.top)][size_t(x - c.left)];
                                     const int w = c.sense == 0 ? 255 - cell : cell;
                                     // keep is the target's share out of 255. Cell 107 in sense 0
                                     // gives w = 148, and at amount 255 that is the share. A lower
                                     // amount pulls the share towards 255: w = 0 at amount 180
                                     // still keeps 75.
                                     const int keep = (w * c.amount + (255 - c.amount) * 255) / 255;
                                     uint32_t b = BE_LoadPixel(s, 3);
                                     // Types from 18 up blend the whole pixel first, and the
                                     // result is then mixed channel by channel as type 0. Lower
                                     // types go straight to BlendChannel. The fourth byte is not
                                     // touched on either path.
                                     if (c.type >= 18)
                                       b = Tbitmapeditor::BlendPixel(BE_LoadPixel(p, 3), b, 3, c.type, 0);
                                     for (int j = 0; j < 3; ++j)
                                       p[j] = Tbitmapeditor::BlendChannel(p[j], BE_PixelByte(b, j),
                                                                          c.type >= 18 ? 0 : c.type, keep);
                                     if (++x > area.Right) {
                                       x = area.Left;
                                       ++y;
                                     }
                                   }))
          << "format " << pf << " mask at " << c.left << ", " << c.top << " type " << int(c.type);
    }
  }
}

// The plain mix of three-byte pixels over every target byte, source byte and share of the target
// (cells of every level at full amount, and a part amount), against its formula.
TEST(Mask, PlainMixOfEveryPairAndShare) {
  // Crossing the two gradients puts every pair of target and source bytes into each channel once
  // for every level and amount.
  TBitmap target, source;
  // Target bytes run along the row, source bytes down the column; the channels shift both.
  MakePicture(target, 256, 256, pf24bit, [](int x, int, int c) { return uint8_t(x + 85 * c); });
  MakePicture(source, 256, 256, pf24bit, [](int, int y, int c) { return uint8_t(y + 85 * c); });
  for (const int amount : {255, 100})
    for (int level = 0; level < 256; ++level) {
      TBEMask m;
      Fill(m, 256, 256, [&](int, int) { return uint8_t(level); });
      TBitmap out;
      out.Assign(target);
      m.ApplyThroughMask(&out, &source, amount, 0, 0, 0);
      // At amount 100 a cell of 0 keeps 255 and a cell of 255 keeps 155, so the source never gets
      // more than 100 parts.
      const int keep = ((255 - level) * amount + (255 - amount) * 255) / 255;
      for (int y = 0; y < 256; ++y)
        for (int i = 0; i < 256 * 3; ++i) {
          const int t = target.ScanLine(y)[i], s = source.ScanLine(y)[i];
          // The division cuts: target 10, source 200 and keep 128 give 26680 / 255 = 104.6, so
          // 104. Rounding would give 105.
          const int want = keep > 0 ? (t * keep + (255 - keep) * s) / 255 : s;
          ASSERT_EQ(out.ScanLine(y)[i], want) << "amount " << amount << " level " << level << " at " << i << ", " << y;
        }
    }
}

TEST(Mask, FullEmptyAmountZeroAndSelectionSizedSource) {
  TBitmap target, source, before;
  MakeTestPicture(target, 10, 8, pf24bit);
  MakePicture(source, 10, 8, pf24bit, [](int, int, int c) { return uint8_t(50 + c); });
  Copy(before, target);
  TBEMask m;
  Fill(m, 4, 3, [](int, int) { return uint8_t(255); });
  m.SetLeft(5);
  m.SetTop(4);
  m.ApplyThroughMask(&target, &source, 255, 0, 0, 0);
  EXPECT_TRUE(MatchesPixelwise(before, target, {5, 4, 8, 6}, [](uint8_t* p) { p[0] = 50; p[1] = 51; p[2] = 52; }));
  Copy(target, before);
  m.ApplyThroughMask(&target, &source, 0, 0, 0, 0);
  EXPECT_TRUE(PicturesEqual(before, target)) << "amount 0";
  // The full mask becomes an empty one; the later Invert turns it back for the placement check.
  m.Invert();
  m.ApplyThroughMask(&target, &source, 255, 0, 0, 0);
  EXPECT_TRUE(PicturesEqual(before, target)) << "empty mask";

  // Placement 1: the source holds just the area, its pixel (0, 0) over the area's corner.
  TBitmap part;
  // The part is one column narrower than the 4 x 3 mask, so the mix ends at column 7 and column 8
  // keeps the target's bytes.
  MakePicture(part, 3, 3, pf24bit, [](int x, int y, int) { return uint8_t(10 * x + y); });
  m.Invert();
  m.ApplyThroughMask(&target, &part, 255, 0, 1, 0);
  int x = 5, y = 4;
  EXPECT_TRUE(MatchesPixelwise(before, target, {5, 4, 7, 6}, [&](uint8_t* p) {
    // Target pixel (7, 5) takes source pixel (2, 1), whose level is 21.
    p[0] = p[1] = p[2] = uint8_t(10 * (x - 5) + (y - 4));
    if (++x > 7) { x = 5; ++y; }
  }));
}

TEST(Mask, InvertAndFillHoles) {
  TBEMask m;
  Fill(m, 2, 1, [](int x, int) { return uint8_t(x ? 200 : 0); });
  m.Invert();
  EXPECT_EQ(m.Data[0], (std::vector<uint8_t>{255, 55}));
  m.Invert();
  EXPECT_EQ(m.Data[0], (std::vector<uint8_t>{0, 200}));
  m.Level = 1;
  Fill(m, 1, 1, [](int, int) { return uint8_t(1); });
  m.Level = 1;
  // At Level 1 a set cell is 1 and inverts to 0, where the subtraction from 255 used above would
  // give 254.
  m.Invert();
  EXPECT_EQ(m.Data[0][0], 0);

  // Builds a square wall over cells 1 to 6 of an 8 x 8 grid. Thickness 2 leaves a hole over cells
  // 3 and 4, thickness 1 one over cells 2 to 5.
  auto ring = [](int thickness) {
    TBEMask r;
    Fill(r, 8, 8, [&](int x, int y) {
      const bool inOuter = x >= 1 && x <= 6 && y >= 1 && y <= 6;
      const bool inHole = x >= 1 + thickness && x <= 6 - thickness && y >= 1 + thickness && y <= 6 - thickness;
      return uint8_t(inOuter && !inHole ? 255 : 0);
    });
    return r;
  };
  TBEMask thick = ring(2), expected = ring(2);
  thick.FillHoles();
  for (int y = 3; y <= 4; ++y)
    for (int x = 3; x <= 4; ++x) expected.Data[size_t(y)][size_t(x)] = 255;
  EXPECT_EQ(thick.Data, expected.Data);
  TBEMask thin = ring(1), thinBefore = ring(1);
  thin.FillHoles();
  EXPECT_EQ(thin.Data, thinBefore.Data) << "a one-cell run opens but does not close";
}

// Every cell of a brightness mask over a whole picture of odd size is its pixel's channel mean, or
// 255 less it, in every layout.
TEST(Mask, BrightnessIsTheMeanOfEveryPixel) {
  for (const TPixelFormat f : {pf8bit, pf24bit, pf32bit})
    for (const Byte mode : {Byte(0), Byte(1)}) {
      SCOPED_TRACE(testing::Message() << int(f) << " format, mode " << int(mode));
      TBitmap b;
      MakeTestPicture(b, 301, 37, f);
      TBEMask m;
      m.LoadFromBrightness(&b, mode, false);
      const int bpp = f == pf8bit ? 1 : f == pf24bit ? 3 : 4, n = f == pf8bit ? 1 : 3;
      for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 301; ++x) {
          const uint8_t* p = b.ScanLine(y) + x * bpp;
          // Integer division cuts the mean, and mode 1 subtracts the cut value: a sum of 302 gives
          // 100 and 155.
          const int mean = (n == 1 ? p[0] : p[0] + p[1] + p[2]) / n;
          ASSERT_EQ(m.Data[size_t(y)][size_t(x)], mode == 0 ? mean : 255 - mean) << x << "," << y;
        }
    }
}

TEST(Mask, BuildersFromThePicture) {
  TBitmap b;
  // Row 0 holds a green-blue pixel, pure red and mid grey in byte order blue, green, red, alpha;
  // row 1 is 60 throughout. The first pixel's mean is 330 / 3 = 110.
  MakePicture(b, 3, 2, pf32bit, [](int x, int y, int c) {
    static const uint8_t px[3][4] = {{100, 200, 30, 255}, {0, 0, 255, 0}, {128, 128, 128, 0}};
    return y == 0 ? px[x][c] : uint8_t(60);
  });
  TBEMask m;
  m.SetLeft(4);
  m.SetTop(5);
  m.LoadFromBrightness(&b, 0, false);
  EXPECT_EQ(m.Data[0][0], 110);
  EXPECT_EQ((std::array{m.Left, m.Top, m.Right, m.Bottom}), (std::array{4, 5, 6, 6})) << "placement kept";
  m.LoadFromBrightness(&b, 1, false);
  EXPECT_EQ(m.Data[0][0], 145);
  // A mode other than 0 and 1 yields empty cells here.
  m.LoadFromBrightness(&b, 7, false);
  EXPECT_EQ(m.Data[0][0], 0);

  m.LoadFromSaturation(&b, false, 0);
  // The saturation builder moves the mask back to (0, 0), while the brightness builder kept it at
  // (4, 5).
  EXPECT_EQ((std::array{m.Left, m.Top, m.Right, m.Bottom}), (std::array{0, 0, 2, 1}));
  EXPECT_EQ(m.Data[0][1], 255);
  EXPECT_EQ(m.Data[0][2], 0);
  m.LoadFromSaturation(&b, true, 0);
  EXPECT_EQ(m.Data[0][1], 0);

  m.LoadFromColorRange(&b, clRed, 1, 1, 0, false, 0);
  EXPECT_GT(m.Data[0][1], 150) << "the reference hue itself";
  EXPECT_EQ(m.Data[0][0], 0) << "a green-blue pixel lies outside a one-degree window";
  m.LoadFromColorRange(&b, clRed, 1, 1, 0, true, 0);
  EXPECT_EQ(m.Data[0][0], 255);

  m.LoadFromThreshold(&b, 0, 10, {0, 0, 0, 0}, false, 0);
  EXPECT_EQ(m.Data, (TbeMaskarray{{255, 255, 255}, {255, 255, 255}})) << "no channel: mean 0";
  m.LoadFromThreshold(&b, 1, 10, {0, 0, 0, 0}, false, 0);
  EXPECT_EQ(m.Data, (TbeMaskarray{{0, 0, 0}, {0, 0, 0}}));
  m.LoadFromThreshold(&b, 100, 130, {1, 1, 1, 1}, true, 0);  // means 110, 85, 128, 60; alpha never read
  // Inverted, so means inside 100 to 130 give 0. Counting alpha would make the first pixel 585 / 4
  // = 146 and put it outside.
  EXPECT_EQ(m.Data, (TbeMaskarray{{0, 255, 0}, {255, 255, 255}}));
}

TEST(Mask, EqualizedBrightnessAndFeather) {
  TBitmap b;
  MakePicture(b, 4, 1, pf8bit, [](int x, int, int) { return uint8_t(100 + x); });
  TBEMask m;
  m.LoadFromBrightness(&b, 0, true);
  // Four levels with one pixel each spread evenly over the range, in steps of 255 / 3 = 85.
  EXPECT_EQ(m.Data[0], (std::vector<uint8_t>{0, 85, 170, 255}));
  EXPECT_EQ(b.ScanLine(0)[3], 103) << "the picture itself is not equalised";

  Fill(m, 10, 10, [](int x, int) { return uint8_t(x < 5 ? 0 : 255); });
  const TbeMaskarray step = m.Data;
  m.Feather(0);
  EXPECT_EQ(m.Data, step);
  m.Feather(2);
  ASSERT_EQ(m.Data.size(), 10u);
  ASSERT_EQ(m.Data[0].size(), 10u);
  // The step between columns 4 and 5 must soften on both sides, and the far right must stay nearly
  // full.
  EXPECT_GT(m.Data[5][4], 0);
  EXPECT_LT(m.Data[5][5], 255);
  EXPECT_LT(m.Data[5][0], m.Data[5][4]);
  EXPECT_GT(m.Data[5][9], 250);
}

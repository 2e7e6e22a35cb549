/*
 * Checks the channel counts of TbeHistogram and the figures drawn from them, on small pictures
 * whose right answers can be worked out by hand. Compute fills Counts and PixelCount from an
 * inclusive rectangle; Analyze also gives means, clip levels, tonal shares and scores. The second
 * index of Counts is the byte's place in the pixel (blue, green, red), with 4 for luminance. The
 * last test compares Compute with a plain loop over scattered colours.
 */
#include <gtest/gtest.h>

#include "KG_Lib/BEHistogram.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

TEST(Histogram, UniformGreyMeetsTheMeanFromBothSides) {
  TBitmap b;
  MakePicture(b, 100, 100, pf24bit, [](int, int, int) { return uint8_t(128); });
  TbeHistogram h;
  h.Analyze(&b, TInclusiveRect{0, 0, 99, 99}, false, false);
  EXPECT_EQ(h.PixelCount, 10000);
  // Slot 3 is left out because the fourth byte has no statistics.
  for (int c : {0, 1, 2, 4}) {
    // All 10000 pixels sit at 128, so both clip levels end at the mean itself.
    EXPECT_EQ(h.Means[size_t(c)], 128) << c;
    EXPECT_EQ(h.LowClip[size_t(c)], 128) << c;
    EXPECT_EQ(h.HighClip[size_t(c)], 128) << c;
    EXPECT_EQ(h.ShadowShare[size_t(c)], 0) << c;
    EXPECT_EQ(h.MidtoneShare[size_t(c)], 1) << c;
    EXPECT_EQ(h.Counts[128][size_t(c)], 10000);
  }
  EXPECT_EQ(h.Counts[128][3], 0);
  EXPECT_FLOAT_EQ(h.MidtoneScore, 1);
  EXPECT_EQ(h.WeightGreen, 58);
}

TEST(Histogram, ClipWalksLuminanceAndRectangle) {
  TBitmap b;
  MakePicture(b, 100, 100, pf32bit, [](int x, int y, int c) {
    return uint8_t(c == 0 ? x * 255 / 99 : c == 1 ? 200 : c == 2 ? 10 + (y % 2) : 99);
  });
  TbeHistogram h;
  // The rectangle overhangs every edge and is cut to the picture, which keeps the count at 10000
  // and the threshold at 15.
  h.Analyze(&b, TInclusiveRect{-5, -5, 500, 500}, false, false);
  // 100 pixels per blue level, threshold round(10000 x 0.0015) = 15: one level each side.
  EXPECT_EQ(h.LowClip[0], 1);
  EXPECT_EQ(h.HighClip[0], 254);
  EXPECT_EQ(h.Means[1], 200);
  EXPECT_EQ(h.Counts[99][3], 0) << "the fourth byte is never counted";
  // Luminance of (blue 0, green 200, red 10) = (330 + 11600) div 100 = 119.
  EXPECT_EQ(h.Counts[119][4] + h.Counts[120][4] > 0, true);
  TbeHistogram part;
  // Right and bottom are inclusive, so four zeros select the single pixel (0, 0).
  part.Compute(&b, TInclusiveRect{0, 0, 0, 0});
  EXPECT_EQ(part.PixelCount, 1);
  EXPECT_EQ(part.Counts[119][4], 1);
  EXPECT_EQ(part.Counts[0][0], 1);
}

TEST(Histogram, LuminanceOnlyKeepsColourStatistics) {
  TBitmap dark, light;
  MakePicture(dark, 40, 40, pf24bit, [](int, int, int) { return uint8_t(20); });
  MakePicture(light, 40, 40, pf24bit, [](int, int, int c) { return uint8_t(c == 2 ? 250 : 230); });
  TbeHistogram h;
  h.Analyze(&dark, TInclusiveRect{0, 0, 39, 39}, false, false);
  // The same object is analysed again: the colour figures must remain those of the dark picture,
  // while luminance becomes (8250 + 13340 + 2070) / 100 = 236.
  h.Analyze(&light, TInclusiveRect{0, 0, 39, 39}, true, true);
  EXPECT_EQ(h.Means[0], 20);
  EXPECT_EQ(h.ShadowShare[2], 1);
  EXPECT_EQ(h.Means[4], (250 * 33 + 230 * 58 + 230 * 9) / 100);
  EXPECT_FLOAT_EQ(h.HighlightScore, h.HighlightShare[4]);
  EXPECT_FLOAT_EQ(h.ShadowScore, h.ShadowShare[4]);
}

TEST(Histogram, EightBitAndRectangleOutsideTheBitmap) {
  TBitmap g;
  MakePicture(g, 10, 10, pf8bit, [](int x, int, int) { return uint8_t(x * 20); });
  TbeHistogram h;
  h.Analyze(&g, TInclusiveRect{0, 0, 9, 9}, false, false);
  // Column 2 alone holds 40, once in each of 10 rows; a grey byte counts in slot 0 and as
  // luminance.
  EXPECT_EQ(h.Counts[40][0], 10);
  EXPECT_EQ(h.Counts[40][4], 10);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(h.Counts[size_t(v)][1] + h.Counts[size_t(v)][2], 0);

  TbeHistogram out;
  out.Analyze(&g, TInclusiveRect{20, 20, 30, 30}, false, true);
  EXPECT_EQ(out.PixelCount, 0);
  EXPECT_EQ(out.Means[4], 0);
  EXPECT_EQ(out.ShadowShare[0], 0);
  // Two negative spans multiply to a positive area, so a check of the product alone would miss
  // this.
  out.Analyze(&g, TInclusiveRect{5, 20, 2, 30}, false, false);  // both spans inverted: still nothing counted
  EXPECT_EQ(out.PixelCount, 0);
  out.Analyze(nullptr, TInclusiveRect{0, 0, 1, 1}, false, false);
  EXPECT_EQ(out.PixelCount, 0);
}

// The counts of scattered colours against a plain count of each pixel, for both colour formats,
// odd and even widths of the rectangle (the pass counts pixels two at a time) and a second call
// that must start from zero.
TEST(Histogram, CountsOfScatteredColoursAreThoseOfEachPixel) {
  struct Case {
    int format;
    TInclusiveRect rect;
  };
  // Inclusive widths are 301, 248, 298 and 301, giving each format an odd and an even one.
  for (const Case& k : {Case{pf24bit, {0, 0, 300, 200}}, Case{pf24bit, {3, 7, 250, 180}},
                        Case{pf32bit, {1, 2, 298, 200}}, Case{pf32bit, {0, 0, 300, 200}}}) {
    SCOPED_TRACE(k.format * 1000 + k.rect.Left);
    TBitmap b;
    MakeScatteredPicture(b, 301, 201, k.format);
    std::array<std::array<int32_t, 5>, 256> want{};
    const int bpp = k.format == pf24bit ? 3 : 4;
    for (int y = k.rect.Top; y <= k.rect.Bottom; ++y)
      for (int x = k.rect.Left; x <= k.rect.Right; ++x) {
        const uint8_t* p = b.ScanLine(y) + x * bpp;
        for (int c = 0; c < 3; ++c) ++want[p[c]][size_t(c)];
        // The weights add up to 100, so the index stays within 255.
        ++want[size_t((p[2] * 33 + p[1] * 58 + p[0] * 9) / 100)][4];
      }
    TbeHistogram h;
    h.Compute(&b, k.rect);
    h.Compute(&b, k.rect);
    // Slot 3 of the expected table stays zero, so this also proves the fourth byte is ignored.
    EXPECT_EQ(h.Counts, want);
    EXPECT_EQ(h.PixelCount, (k.rect.Right - k.rect.Left + 1) * (k.rect.Bottom - k.rect.Top + 1));
  }
}

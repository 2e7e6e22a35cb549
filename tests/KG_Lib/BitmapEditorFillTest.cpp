/*
 * Checks the editor's fills on small pictures: blending a colour into a rectangle, copying
 * channels, mixing by weights and stamping text. Most tests keep a copy of the picture, run one
 * call and compare the result with a formula applied to the copy, with fixed bytes or with the box
 * of changed pixels. Rectangles include their right and bottom edges. The mixing test also changes
 * the global BE_MixWeights, so it sets them before use and puts them back at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BitmapEditor.h"
#include "PixelOracle.h"
#include "platform/vcl/Canvas.h"

namespace {

constexpr TColor kColor = 0x00C86432;  // red 50, green 100, blue 200

void Flat(TBitmap& b, int w, int h, uint8_t v) {
  MakePicture(b, w, h, pf24bit, [v](int, int, int) { return v; });
}

TFont WatermarkFont(TColor color) {
  TFont f;
  f.Name = QStringLiteral("DejaVu Sans");
  f.SetSize(20);
  f.Color = color;
  return f;
}

}  // namespace

TEST(BitmapEditorFill, BlendColorNormalModeFollowsTheOpacityFormula) {
  TBitmap b, before;
  MakeTestPicture(b, 10, 8, pf32bit);
  Copy(before, b);
  Tbitmapeditor ed;
  ed.BlendColor(&b, TInclusiveRect{2, 1, 5, 4}, kColor, 128, 0);
  // The colour in the pixel's byte order, blue first, whereas TColor has red in its lowest byte.
  // At opacity 128 a blue of 10 becomes (10 * 127 + 128 * 200) / 255 = 105.
  const uint8_t c[3] = {200, 100, 50};
  EXPECT_TRUE(MatchesPixelwise(before, b, {2, 1, 5, 4}, [&](uint8_t* p) {
    for (int i = 0; i < 3; ++i) p[i] = uint8_t((p[i] * 127 + 128 * c[i]) / 255);  // alpha stays
  }));

  // Full opacity replaces the colour bytes, so the earlier blend leaves no trace and the first
  // copy still serves for comparison; its alpha must still match.
  ed.BlendColor(&b, TInclusiveRect{0, 0, 9, 7}, kColor, 255, 0);
  EXPECT_TRUE(MatchesPixelwise(before, b, {0, 0, 9, 7}, [&](uint8_t* p) { std::copy(c, c + 3, p); }));

  Copy(before, b);
  ed.BlendColor(&b, TInclusiveRect{0, 0, 9, 7}, clBlack, 0, 0);
  EXPECT_TRUE(PicturesEqual(before, b)) << "opacity 0 does nothing";
}

// Every blend type of a colour over scattered pictures of every format against the blend of each
// pixel with the colour; the channel types come from a table of each channel's levels, and only the
// pixel's own channels change.
TEST(BitmapEditorFill, BlendColorOfEveryTypeIsThePixelBlend) {
  for (const int format : {pf8bit, pf16bit, pf24bit, pf32bit}) {
    TBitmap before;
    MakeScatteredPicture(before, 67, 41, format);
    // For 16-bit pictures the two bytes of a pixel are treated as two channels, not as packed
    // colour fields.
    const int bpp = format == pf8bit ? 1 : format == pf16bit ? 2 : format == pf24bit ? 3 : 4;
    const int channels = std::min(bpp, 3);
    for (int mode = 0; mode <= 27; ++mode)
      for (const int32_t opacity : {255, 140}) {
        SCOPED_TRACE(testing::Message() << "format " << format << " type " << mode << " opacity " << opacity);
        TBitmap b;
        Copy(b, before);
        Tbitmapeditor().BlendColor(&b, TInclusiveRect{3, 2, 60, 39}, RGB(50, 100, 200), opacity, Byte(mode));
        EXPECT_TRUE(MatchesPixelwise(before, b, {3, 2, 60, 39}, [&](uint8_t* p) {
          // BlendPixel takes the share of the old pixel that is kept, not the opacity: opacity 140
          // passes 115. The colour's bytes are given blue first, matching RGB(50, 100, 200) above.
          const TbePixelValue v = Tbitmapeditor::BlendPixel(BE_LoadPixel(p, bpp), BE_PixelFromBytes(200, 100, 50), bpp,
                                                            Byte(mode), 255 - opacity);
          // Stores at most three channels, so the expected 32-bit pixel keeps its fourth byte.
          BE_StorePixel(p, v, channels);
        }));
      }
  }
}

// Each pixel starts as blue 10, green 20, red 30, so an expected value tells which channel it came
// from. Kinds 0 to 2 spread red, 3 to 5 green and 6 to 8 blue, each to one of the other channels,
// to the other one, then to both; kind 9 changes nothing.
TEST(BitmapEditorFill, CopyChannelKinds) {
  struct Case {
    Byte Kind;
    uint8_t B, G, R;
  } cases[] = {{0, 10, 30, 30}, {1, 30, 20, 30}, {2, 30, 30, 30}, {3, 10, 20, 20}, {4, 20, 20, 30},
               {5, 20, 20, 20}, {6, 10, 20, 10}, {7, 10, 10, 30}, {8, 10, 10, 10}, {9, 10, 20, 30}};
  Tbitmapeditor ed;
  for (const Case& c : cases) {
    TBitmap b;
    MakePicture(b, 3, 2, pf24bit, [](int, int, int ch) { return uint8_t(10 * (ch + 1)); });
    ed.CopyChannel(&b, TInclusiveRect{0, 0, 2, 1}, c.Kind);
    // The last pixel of the last row is in the result only if the rectangle's right and bottom are
    // taken as inclusive.
    const uint8_t* p = b.ScanLine(1) + 3 * 2;
    EXPECT_EQ(p[0], c.B) << "kind " << int(c.Kind);
    EXPECT_EQ(p[1], c.G) << "kind " << int(c.Kind);
    EXPECT_EQ(p[2], c.R) << "kind " << int(c.Kind);
  }
  // 16-bit pixels have two channels of their own: blue to green copies byte 0 into byte 1.
  TBitmap w;
  MakePicture(w, 2, 1, pf16bit, [](int, int, int ch) { return uint8_t(ch ? 0x12 : 0x34); });
  ed.CopyChannel(&w, TInclusiveRect{0, 0, 1, 0}, 7);
  EXPECT_EQ(w.ScanLine(0)[1], 0x34);
}

TEST(BitmapEditorFill, MixColorSetsTheWeightsEvenOutsideThePicture) {
  TBitmap b, before;
  MakeTestPicture(b, 6, 6, pf24bit);
  Copy(before, b);
  Tbitmapeditor ed;
  // The weights are global, so the test sets a known start.
  BE_MixWeights = BE_MixWeightsA;
  // The rectangle lies wholly outside the 6 by 6 picture: no pixel may change, yet the call after
  // it must still move the weights to the B end.
  ed.MixColor(&b, TInclusiveRect{50, 50, 60, 60}, TColor(0xFF0000), 255);  // pure blue: the A end
  EXPECT_TRUE(PicturesEqual(before, b));
  ed.MixColor(&b, TInclusiveRect{50, 50, 60, 60}, TColor(0x0000FF), 255);  // pure red: the B end
  EXPECT_FLOAT_EQ(BE_MixWeights[1], BE_MixWeightsB[1]);
  ed.MixColor(&b, TInclusiveRect{0, 0, 5, 5}, kColor, 255);
  EXPECT_FALSE(PicturesEqual(before, b));
  BE_MixWeights = BE_MixWeightsA;
}

TEST(BitmapEditorFill, WatermarkStampStaysInItsBoxAndHonoursTransparence) {
  Tbitmapeditor ed;
  TBitmap b, before;
  Flat(b, 200, 80, 255);
  Copy(before, b);
  const TFont font = WatermarkFont(clBlack);

  ed.DrawTextWatermark(&b, {30, 20}, QStringLiteral("Kavro"), font, 0, 100);
  EXPECT_TRUE(PicturesEqual(before, b)) << "transparence 100 is invisible";
  ed.DrawTextWatermark(&b, {30, 20}, QString(), font, 0, 0);
  EXPECT_TRUE(PicturesEqual(before, b)) << "an empty text stamps the picture's own area";

  ed.DrawTextWatermark(&b, {30, 20}, QStringLiteral("Kavro"), font, 0, 0);
  const TInclusiveRect box = ChangedBox(before, b);
  // Stops here if nothing was drawn, as the limits below mean nothing without changed pixels.
  ASSERT_LE(box.Left, box.Right);
  // A one-pixel picture that only serves to measure the text in the same font.
  TBitmap probe(1, 1, pf24bit);
  probe.Canvas().Font = font;
  EXPECT_GE(box.Left, 30);
  EXPECT_GE(box.Top, 20);
  EXPECT_LT(box.Right, 30 + probe.Canvas().TextWidth(QStringLiteral("Kavro ")));
  EXPECT_LT(box.Bottom, 20 + probe.Canvas().TextHeight(QStringLiteral("Kavro")) * 106 / 100 + 1);
  // Looking at the blue byte is enough, because black on white gives equal channels.
  uint8_t darkest = 255;
  for (int y = box.Top; y <= box.Bottom; ++y)
    for (int x = box.Left; x <= box.Right; ++x) darkest = std::min(darkest, b.ScanLine(y)[3 * x]);
  EXPECT_EQ(darkest, 0) << "look 0 at transparence 0 paints the font colour";

  // The renderer's shadow pass: (0 + 300) div 4 = 75 per cent transparent, so black letters on
  // white keep at least 191 of 255.
  Flat(b, 200, 80, 255);
  ed.DrawTextWatermark(&b, {30, 20}, QStringLiteral("Kavro"), font, 0, 75);
  darkest = 255;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 200 * 3; ++x) darkest = std::min(darkest, b.ScanLine(y)[x]);
  // 75 per cent of 255 is 191.25; the limit of 190 leaves one level for rounding. The check below
  // makes sure that the faint letters are there at all.
  EXPECT_GE(darkest, 190);
  EXPECT_LT(darkest, 255);
}

TEST(BitmapEditorFill, WatermarkLooksChangeOnlyTheLetters) {
  Tbitmapeditor ed;
  TBitmap base;
  // The levels run from 60 to 139, so a look has room to lighten or darken the picture without
  // hitting 0 or 255.
  MakePicture(base, 160, 60, pf24bit, [](int x, int y, int ch) { return uint8_t(60 + (x + y + 20 * ch) % 80); });
  for (Byte look : {1, 2, 3}) {
    TBitmap b;
    Copy(b, base);
    ed.DrawTextWatermark(&b, {10, 5}, QStringLiteral("Wm"), WatermarkFont(0x808080), look, 0);
    const TInclusiveRect box = ChangedBox(base, b);
    EXPECT_LE(box.Left, box.Right) << "look " << int(look);
    // Only the left and top limits are checked: nothing may be drawn before the given corner.
    EXPECT_GE(box.Left, 10);
    EXPECT_GE(box.Top, 5);
  }
  // Past the right and bottom edges the stamp is cut off.
  TBitmap b;
  Copy(b, base);
  // Starts 10 pixels from both edges, so the letters run out of the picture; the call must cope
  // with that and leave the width alone.
  ed.DrawTextWatermark(&b, {150, 50}, QStringLiteral("Wm"), WatermarkFont(clBlack), 0, 0);
  EXPECT_EQ(b.Width(), 160);
}

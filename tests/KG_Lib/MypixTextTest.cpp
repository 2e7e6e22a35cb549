/*
 * Checks that RenderText draws inside the mask size it reports, at several angles, strengths and
 * positions, and that SetRotatedFont fills in a canvas font. The tests share one Tmypix from
 * Pix(). Text is drawn on white pictures, and Changed then finds what was touched. Expected mask
 * sizes are taken from Qt's own font metrics rather than fixed numbers, so they follow the
 * installed font.
 */
#include <gtest/gtest.h>

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>

#include "KG_Lib/Mypix.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

namespace {

Tmypix& Pix() {
  static Tmypix p(true);
  return p;
}

const QString kFont = QStringLiteral("DejaVu Sans");
const QString kText = QStringLiteral("Kavro Text");

void White(TBitmap& b, int w, int h) {
  MakePicture(b, w, h, pf24bit, [](int, int, int) { return uint8_t(255); });
}

// The bounding box of the pixels that differ from white; empty when none.
TRect Changed(const TBitmap& b) {
  // Starts inside out, so a picture with no changed pixel returns Left > Right, which the callers
  // test for. Right and Bottom are the last changed pixels, not one past them.
  TRect r{b.Width(), b.Height(), -1, -1};
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const uint8_t* p = b.ScanLine(y) + 3 * x;
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
      r = {std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x), std::max(r.Bottom, y)};
    }
  return r;
}

}  // namespace

TEST(MypixText, MaskExtentsHoldTheTextAndTurnWithTheAngle) {
  QFont f(kFont);
  // Must match the height of -24 passed to RenderText below, or the measured widths would not fit
  // the mask.
  f.setPixelSize(24);
  const QFontMetrics fm(f);
  const int w = fm.horizontalAdvance(kText), h = fm.height(), g = fm.horizontalAdvance(QStringLiteral("g"));

  struct Case { int angle, maskW, maskH; };
  // A quarter turn swaps the sides, and the extra width of one "g" stays with the height. -1 marks
  // slanted angles, where only the position and bounds of the drawing are checked.
  const Case cases[] = {{0, w + g, h}, {90, h + g, w}, {-90, h + g, w}, {180, w + g, h}, {30, -1, -1}, {-135, -1, -1}};
  for (const auto& c : cases) {
    TBitmap b;
    White(b, 400, 400);
    int mw = 0, mh = 0;
    Pix().RenderText(b, mw, mh, kText, kFont, 0, clBlack, 100, 120, -24, 0, c.angle, 0);
    if (c.maskW >= 0) {
      EXPECT_EQ(mw, c.maskW) << c.angle;
      EXPECT_EQ(mh, c.maskH) << c.angle;
    }
    const TRect r = Changed(b);
    ASSERT_LE(r.Left, r.Right) << "nothing drawn at " << c.angle;
    // The given position is the top left corner of the turned text's mask, not a point the text
    // turns around.
    EXPECT_GE(r.Left, 100) << c.angle;
    EXPECT_GE(r.Top, 120) << c.angle;
    EXPECT_LT(r.Right, 100 + mw) << c.angle;
    EXPECT_LT(r.Bottom, 120 + mh) << c.angle;
    // The drawn text fills most of its box along the long side.
    if (c.angle == 0) {
      EXPECT_GT(r.Right - r.Left, w * 3 / 4);
    } else if (c.angle == 90) {
      EXPECT_GT(r.Bottom - r.Top, w * 3 / 4);
    }
  }
}

TEST(MypixText, TransparenceAndClipping) {
  TBitmap b, before;
  White(b, 200, 60);
  before.Assign(b);
  int mw, mh;
  Pix().RenderText(b, mw, mh, kText, kFont, 0, clRed, 5, 5, -30, 0, 0, 100);
  EXPECT_TRUE(PicturesEqual(before, b));

  // Full strength: fully covered pixels take exactly the text colour.
  Pix().RenderText(b, mw, mh, QStringLiteral("H"), kFont, fsBold, clRed, 5, 5, -40, 0, 0, 0);
  bool exact = false;
  for (int y = 0; y < 60 && !exact; ++y)
    for (int x = 0; x < 200 && !exact; ++x) {
      const uint8_t* p = b.ScanLine(y) + 3 * x;
      exact = p[0] == 0 && p[1] == 0 && p[2] == 255;
    }
  EXPECT_TRUE(exact);

  // Measuring into a 1 x 1 picture still reports the full mask; a text left of and above the
  // picture draws only its part inside.
  TBitmap tiny;
  White(tiny, 1, 1);
  int tw, th;
  Pix().RenderText(tiny, tw, th, kText, kFont, 0, clBlack, 0, 0, -30, 0, 0, 0);
  White(b, 200, 60);
  Pix().RenderText(b, mw, mh, kText, kFont, 0, clBlack, 0, 0, -30, 0, 0, 0);
  // The reported size depends on the text and font alone, not on how much of it fits into the
  // picture.
  EXPECT_EQ(tw, mw);
  EXPECT_EQ(th, mh);
  White(b, 200, 60);
  Pix().RenderText(b, mw, mh, kText, kFont, 0, clBlack, -40, -10, -30, 0, 0, 0);
  EXPECT_LE(Changed(b).Left, Changed(b).Right);
}

TEST(MypixText, CharacterWidthAndRotatedCanvasFont) {
  TBitmap b;
  White(b, 10, 10);
  int narrowW, h, wideW;
  Pix().RenderText(b, narrowW, h, kText, kFont, 0, clBlack, 0, 0, -24, 5, 0, 0);
  Pix().RenderText(b, wideW, h, kText, kFont, 0, clBlack, 0, 0, -24, 20, 0, 0);
  EXPECT_LT(narrowW, wideW);

  TFont f;
  f.Name = QString(40, QLatin1Char('x'));
  f.Style = fsItalic;
  f.Color = clBlue;
  Pix().SetRotatedFont(b.Canvas(), 45, -20, 0, true, f);
  // The 40-character name is cut to 31, which is what a Windows font record holds beside its
  // closing zero.
  EXPECT_EQ(b.Canvas().Font.Name.size(), 31);
  // The orientation is in tenths of a degree with the sign reversed: 45 becomes -450. With the
  // flag false, as below, the angle is ignored.
  EXPECT_EQ(b.Canvas().Font.Orientation, -450);
  EXPECT_EQ(b.Canvas().Font.Height(), -20);
  EXPECT_EQ(b.Canvas().Font.Color, clBlue);
  Pix().SetRotatedFont(b.Canvas(), 45, -20, 0, false, f);
  EXPECT_EQ(b.Canvas().Font.Orientation, 0);
}

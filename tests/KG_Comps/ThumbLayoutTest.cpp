// Thumb items: the rectangles of the layout, where the picture lands when painted, and hit areas.
#include <gtest/gtest.h>

#include <algorithm>

#include "KG_Comps/Thumb.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Canvas.h"
#include "support/TestPictures.h"

namespace {

// A flat colour stays the same when the picture is scaled, so PictureBounds can look for exact
// matches.
constexpr TColor PictureColor = RGB(220, 30, 30);

// The browser's button pictures: check marks, info button, and a strip of six square images.
struct ButtonPictures {
  TBitmap CheckOn{13, 13, pf24bit};
  TBitmap CheckOff{13, 13, pf24bit};
  TBitmap Info{10, 10, pf24bit};
  // Six images of 16 x 16 side by side, which is where the 16 pixel buttons in the expected
  // rectangles come from.
  TBitmap Strip{96, 16, pf24bit};
};

struct ThumbSetup {
  uint32_t Frame, Display;
  // Elements is a set of bits: 1 captions, 2 check box, 4 rotate buttons, 8 info button. Style 0
  // puts two rotate buttons in the upper corners, style 1 puts three in a row below the frame.
  uint8_t Elements, Style;
  TTB_Thumb_CaptionsSettings Captions;
};

void Configure(TThumbEx& t, const ThumbSetup& s, ButtonPictures& pics, TFont* font) {
  t.SetFrameSize(s.Frame);
  t.SetDisplaySize(s.Display);
  t.SetButtonPictures(&pics.CheckOn, &pics.CheckOff, &pics.Info, &pics.Strip);
  t.SetCaptionFont(font);
  t.SetCaptionSettings(s.Captions);
  t.SetRotateButtonStyle(s.Style);
  t.SetElementFlags(s.Elements);
  const TIEBitmap pic = Flat(100, 75, PictureColor);
  t.AssignIEPicture(&pic);
}

// Bounding box (right and bottom inclusive) of the pixels in PictureColor.
TRect PictureBounds(TBitmap& bmp) {
  // Starts inside out, so that the first match sets all four sides. If nothing matches, this value
  // comes back as it is, and the case without pixels expects exactly that.
  TRect r{INT32_MAX, INT32_MAX, -1, -1};
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x)
      if (bmp.Canvas().Pixels(x, y) == PictureColor) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x);
        r.Bottom = std::max(r.Bottom, y);
      }
  return r;
}

const TTB_Thumb_CaptionsSettings TwoLines{cap_ShowFileName, cap_ShowDateTime};
const TTB_Thumb_CaptionsSettings OneLine{cap_ShowFileName};

}  // namespace

TEST(ThumbLayout, RectanglesForSizesButtonsAndCaptions) {
  // Elements that are switched off keep an empty or zero-height rectangle, and an unused neutral
  // button is all -1. With a check box, 16 rows are kept free above and below, which leaves 68
  // rows, so the 100 x 75 picture shrinks to 91 x 68. Three buttons take 48 pixels and start at
  // (120 - 48) / 2 = 36. They add 16 to the height and two captions add 32, giving 168.
  struct Case {
    const char* name;
    ThumbSetup setup;
    TRect inner, check, info, clockwise, neutral, anticlockwise, caption, picture;
    uint32_t thumbW, thumbH, displayW, displayH;
  } const cases[] = {
      {"defaults", {10, 100, 0, 0, TwoLines},
       {10, 10, 109, 109}, {}, {}, {10, 10, 26, 10}, {-1, -1, -1, -1}, {93, 10, 109, 10}, {0, 119, 120, 119},
       {10, 10, 109, 109}, 120, 120, 100, 75},
      {"check box", {10, 100, 2, 0, TwoLines},
       {10, 10, 109, 109}, {11, 95, 23, 109}, {}, {10, 10, 26, 10}, {-1, -1, -1, -1}, {93, 10, 109, 10},
       {0, 119, 120, 119}, {10, 26, 109, 93}, 120, 120, 91, 68},
      {"three buttons and two captions", {10, 100, 1 | 4, 1, TwoLines},
       {10, 10, 109, 109}, {}, {}, {36, 120, 52, 136}, {52, 120, 68, 136}, {68, 120, 84, 136},
       {0, 136, 120, 168}, {10, 10, 109, 109}, 120, 168, 100, 75},
      {"two buttons and info", {10, 100, 4 | 8, 0, TwoLines},
       {10, 10, 109, 109}, {}, {97, 97, 109, 109}, {10, 10, 26, 26}, {-1, -1, -1, -1}, {93, 10, 109, 26},
       {0, 119, 120, 119}, {10, 28, 109, 91}, 120, 120, 85, 64},
      {"small thumb with one caption", {4, 60, 1, 0, OneLine},
       {4, 4, 63, 63}, {}, {}, {4, 4, 20, 4}, {-1, -1, -1, -1}, {47, 4, 63, 4}, {0, 67, 68, 83},
       {4, 4, 63, 63}, 68, 84, 60, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ButtonPictures pics;
    TFont font;  // 8 points
    TThumbEx t;
    Configure(t, c.setup, pics, &font);
    // Right and bottom are inclusive here: a frame of 10 on both sides of 100 makes 120 pixels, 0
    // to 119.
    const int32_t b = int32_t(2 * c.setup.Frame + c.setup.Display) - 1;
    EXPECT_EQ(t.FrameRect, (TRect{0, 0, b, b}));
    EXPECT_EQ(t.InnerRect, c.inner);
    EXPECT_EQ(t.CheckBoxRect, c.check);
    EXPECT_EQ(t.InfoButtonRect, c.info);
    EXPECT_EQ(t.RotateButtonRects[0], c.clockwise);
    // The array's order differs from the order on screen: 0 is clockwise, 1 anticlockwise and 2
    // neutral, although the neutral button stands in the middle.
    EXPECT_EQ(t.RotateButtonRects[2], c.neutral);
    EXPECT_EQ(t.RotateButtonRects[1], c.anticlockwise);
    EXPECT_EQ(t.CaptionRect, c.caption);
    EXPECT_EQ(t.PictureRect, c.picture);
    EXPECT_EQ(t.ThumbWidth, c.thumbW);
    EXPECT_EQ(t.ThumbHeight, c.thumbH);
    // Unlike FrameRect, the whole rectangle ends at the full width and height, one past the last
    // pixel.
    EXPECT_EQ(t.WholeRect, (TRect{0, 0, int32_t(c.thumbW), int32_t(c.thumbH)}));
    EXPECT_EQ(t.DisplayWidth, c.displayW);
    EXPECT_EQ(t.DisplayHeight, c.displayH);
  }
}

TEST(ThumbLayout, PaintPlacesThePictureInsideItsMargins) {
  // The picture is centred in its rectangle, with halves rounded down: 75 rows in 100 leave 12
  // above, so it starts at 10 + 12 = 22. With the check box, 91 columns leave 4 on the left and
  // the picture starts at 14.
  struct {
    const char* name;
    uint8_t elements;
    bool withPixels;
    TRect bounds;  // right and bottom inclusive
  } const cases[] = {
      {"defaults", 0, true, {10, 22, 109, 96}},
      {"check box", 2, true, {14, 26, 104, 93}},
      {"no pixels", 1 | 2 | 4 | 8, false, {INT32_MAX, INT32_MAX, -1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ButtonPictures pics;
    TFont font;
    TThumbEx t;
    Configure(t, {10, 100, c.elements, 1, TwoLines}, pics, &font);
    // Cleared after Configure, which always assigns a picture.
    if (!c.withPixels) t.ClearPicture();
    TBitmap target(200, 200, pf24bit);
    t.Paint(&target.Canvas(), 0, 0, false);
    EXPECT_EQ(PictureBounds(target), c.bounds);
    // The frame is drawn in every case.
    EXPECT_EQ(target.Canvas().Pixels(5, 60), t.FrameColor);
  }
}

TEST(ThumbLayout, PlainDrawCentresThePicture) {
  TThumb t;
  const TIEBitmap pic = Flat(100, 75, PictureColor);
  t.AssignIEPicture(&pic);
  TBitmap target(150, 150, pf24bit);
  t.Draw(&target.Canvas(), 5, 5);
  // The same place as in the painted default case, moved by the offset of 5: 10 + 5 = 15 and 22 +
  // 5 = 27.
  EXPECT_EQ(PictureBounds(target), (TRect{15, 27, 114, 101}));
}

TEST(ThumbLayout, HitAreas) {
  ButtonPictures pics;
  TFont font;
  TThumbEx three;
  Configure(three, {10, 100, 1 | 2 | 4 | 8, 1, TwoLines}, pics, &font);
  TThumbEx two;
  Configure(two, {10, 100, 4, 0, TwoLines}, pics, &font);
  TThumbEx hiddenCheck;
  Configure(hiddenCheck, {10, 100, 0, 0, TwoLines}, pics, &font);
  // The mark is the rotation held before the click: 0 clockwise, 1 none, 2 anticlockwise. With two
  // buttons there is no neutral one, so clicking the button whose turn is already set takes the
  // turn back. With captions off or an element hidden, its place counts as body.
  struct {
    const char* name;
    TThumbEx* thumb;
    uint8_t mark;
    Qt::MouseButton button;
    int32_t x, y, code;
  } const cases[] = {
      {"right click on the body", &three, 1, Qt::RightButton, 50, 50, ThumbHit_None},
      {"body", &three, 1, Qt::LeftButton, 50, 50, ThumbHit_Body},
      {"outside", &three, 1, Qt::LeftButton, 130, 50, ThumbHit_None},
      {"check box", &three, 1, Qt::LeftButton, 15, 100, ThumbHit_CheckBox},
      {"info", &three, 1, Qt::LeftButton, 100, 100, ThumbHit_Info},
      {"caption", &three, 1, Qt::LeftButton, 60, 150, ThumbHit_Caption},
      {"three: clockwise", &three, 1, Qt::LeftButton, 40, 125, ThumbHit_RotateRight},
      {"three: neutral", &three, 1, Qt::LeftButton, 60, 125, ThumbHit_RotateNone},
      {"three: anticlockwise", &three, 0, Qt::LeftButton, 80, 125, ThumbHit_RotateLeft},
      {"three: beside the buttons", &three, 1, Qt::LeftButton, 100, 125, ThumbHit_Body},
      {"two: clockwise", &two, 1, Qt::LeftButton, 15, 15, ThumbHit_RotateRight},
      {"two: clockwise again", &two, 0, Qt::LeftButton, 15, 15, ThumbHit_RotateNone},
      {"two: anticlockwise", &two, 0, Qt::LeftButton, 100, 15, ThumbHit_RotateLeft},
      {"two: anticlockwise again", &two, 2, Qt::LeftButton, 100, 15, ThumbHit_RotateNone},
      {"hidden check box", &hiddenCheck, 1, Qt::LeftButton, 15, 100, ThumbHit_Body},
  };
  for (const auto& c : cases) {
    // Set anew for each case, because the cases share thumbs and the answer depends on the current
    // mark.
    c.thumb->SetRotation(c.mark);
    // HitTest takes y before x, the reverse of the table's columns.
    EXPECT_EQ(c.thumb->HitTest(c.button, c.y, c.x), c.code) << c.name;
  }
}

TEST(ThumbLayout, EllipsizedCaptionsKeepTheirExtension) {
  TFont font;
  // The font is named because the cut depends on the width of its letters.
  font.Name = QStringLiteral("DejaVu Sans");
  TThumbEx t;
  t.SetCaptionFont(&font);
  EXPECT_EQ(t.EllipsizeCaption(QStringLiteral("a.jpg"), 120), QStringLiteral("a.jpg"));
  const QString longJpeg = t.EllipsizeCaption(QStringLiteral("a_very_long_name_of_a_picture_file.jpeg"), 120);
  // Two dots stand for the dropped part and the extension follows with its own dot, hence three in
  // a row. A name without an extension ends in just the two.
  EXPECT_TRUE(longJpeg.endsWith(QStringLiteral("...jpeg"))) << longJpeg.toStdString();
  EXPECT_TRUE(longJpeg.startsWith(QStringLiteral("a_very"))) << longJpeg.toStdString();
  const QString noExt = t.EllipsizeCaption(QStringLiteral("a_very_long_name_without_any_extension_at_all"), 120);
  EXPECT_TRUE(noExt.endsWith(QStringLiteral(".."))) << noExt.toStdString();
  EXPECT_LT(noExt.size(), 40);
  // Even with no room at all the dots and the extension remain, so the result can be wider than
  // the limit.
  EXPECT_EQ(t.EllipsizeCaption(QStringLiteral("x.jpeg"), 0), QStringLiteral("...jpeg"));
}

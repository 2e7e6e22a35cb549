/*
 * Runs the pixel operations on small pictures made here and compares single bytes or whole
 * pictures with values worked out by hand. Most operations change the bitmap they are given, so
 * the tests keep a copy from before the call to compare with. In 32-bit bitmaps the fourth byte
 * counts transparency, 0 being opaque and 255 transparent; TBitmap32 counts the other way, and the
 * projective test inverts the channel on the way in and back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DocumentFixture.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Bitmap32.h"
#include "platform/vcl/SysUtils.h"
#include "support/PictureCompare.h"

namespace {

// Writes the bytes in the order they have in memory, blue first and the transparency last.
void SetPixel32(TBitmap& b, int x, int y, uint8_t blue, uint8_t green, uint8_t red, uint8_t fourth) {
  uint8_t* p = b.ScanLine(y) + x * 4;
  p[0] = blue;
  p[1] = green;
  p[2] = red;
  p[3] = fourth;
}

// Returns the bytes of one pixel as stored: four for 32-bit, one for 8-bit and otherwise three.
// Index 3 is therefore valid only for a 32-bit picture, and a 1-bit one cannot be read this way.
std::vector<int> Pixel(const TBitmap& b, int x, int y) {
  const int bpp = b.PixelFormat() == pf32bit ? 4 : (b.PixelFormat() == pf8bit ? 1 : 3);
  const uint8_t* p = b.ScanLine(y) + x * bpp;
  return std::vector<int>(p, p + bpp);
}

}  // namespace

TEST(ImageProcessing, BlendOnto24SkipsTransparentPixelsAndAddsTheirShare) {
  TBitmap target(3, 1, pf24bit);
  for (int x = 0; x < 3; ++x) {
    uint8_t* p = target.ScanLine(0) + x * 3;
    p[0] = p[1] = p[2] = 0;
  }
  TBitmap layer(3, 1, pf32bit);
  SetPixel32(layer, 0, 0, 200, 200, 200, ALPHA_TRANSPARENT);
  SetPixel32(layer, 1, 0, 200, 200, 200, ALPHA_OPAQUE);
  SetPixel32(layer, 2, 0, 200, 200, 200, 128);
  // Blending changes its target, so each of the two runs gets its own.
  TBitmap plain;
  plain.Assign(target);
  ImgProc_BlendOnto24(plain, layer, TInclusiveRect::FromEdges(0, 0, 2, 0), false, 0, 0, 0, 0);
  EXPECT_EQ(Pixel(plain, 0, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Pixel(plain, 1, 0), (std::vector<int>{200, 200, 200}));
  EXPECT_EQ(Pixel(plain, 2, 0), (std::vector<int>{200, 200, 200}));  // without the look: copied
  // Layer transparency 50 and a fourth byte of 128: t = 50 + Round(128 / 255 x 50) = 75, so a
  // quarter of the layer's colour.
  ImgProc_BlendOnto24(target, layer, TInclusiveRect::FromEdges(0, 0, 2, 0), true, 0, 0, 0, 50);
  EXPECT_EQ(Pixel(target, 0, 0), (std::vector<int>{0, 0, 0}));
  // The opaque pixel has only the layer's transparency of 50 against it: half of 200 on black is
  // 100. The next one keeps a quarter, 50.
  EXPECT_EQ(Pixel(target, 1, 0)[0], 100);
  EXPECT_EQ(Pixel(target, 2, 0)[0], 50);
}

TEST(ImageProcessing, BlendOnto24StaysInsideClipAndTarget) {
  TBitmap target;
  MakeTestPicture(target, 6, 6, pf24bit);
  TBitmap before;
  before.Assign(target);
  TBitmap layer(4, 4, pf32bit);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) SetPixel32(layer, x, y, 1, 2, 3, 0);
  ImgProc_BlendOnto24(target, layer, TInclusiveRect::FromEdges(2, 2, 3, 3), false, 0, 1, 4, 0);  // layer at (4, 1)
  // The clip's columns 2..3 and the layer's columns 4..7 do not meet: nothing changes.
  EXPECT_TRUE(PicturesEqual(before, target));
  // The top comes before the left in the arguments, so the layer covers columns 4 to 7 and rows 1
  // to 4. The clip includes its right and bottom edges, so they share column 4 in rows 1 and 2;
  // the pixels just outside must stay.
  ImgProc_BlendOnto24(target, layer, TInclusiveRect::FromEdges(0, 0, 4, 2), false, 0, 1, 4, 0);
  EXPECT_EQ(Pixel(target, 4, 1), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Pixel(target, 4, 2), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Pixel(target, 5, 1), Pixel(before, 5, 1));
  EXPECT_EQ(Pixel(target, 4, 3), Pixel(before, 4, 3));
}

TEST(ImageProcessing, BlendOnto32MergesTransparency) {
  TBitmap target(3, 1, pf32bit), source(3, 1, pf32bit);
  SetPixel32(target, 0, 0, 10, 10, 10, ALPHA_TRANSPARENT);
  SetPixel32(target, 1, 0, 10, 10, 10, ALPHA_OPAQUE);
  SetPixel32(target, 2, 0, 10, 10, 10, 200);
  for (int x = 0; x < 3; ++x) SetPixel32(source, x, 0, 90, 90, 90, 0);
  // At opacity 100 an opaque source replaces colour and transparency, whatever the target held.
  ImgProc_BlendOnto32(target, source, 0, 0, 100, 0, 0, 0);
  EXPECT_EQ(Pixel(target, 0, 0), (std::vector<int>{90, 90, 90, 0}));  // takes the colour, and t = 0
  EXPECT_EQ(Pixel(target, 1, 0), (std::vector<int>{90, 90, 90, 0}));
  EXPECT_EQ(Pixel(target, 2, 0), (std::vector<int>{90, 90, 90, 0}));
  // At opacity 0 the target keeps its colour and its transparency.
  SetPixel32(target, 2, 0, 10, 10, 10, 200);
  ImgProc_BlendOnto32(target, source, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(Pixel(target, 2, 0), (std::vector<int>{10, 10, 10, 200}));
}

// Onto nothing a layer keeps its own transparency, lowered only by its opacity: a half
// transparent pixel stays half transparent instead of counting the empty canvas twice.
TEST(ImageProcessing, BlendOnto32OntoAnEmptyCanvasKeepsTheLayersTransparency) {
  TBitmap target(3, 1, pf32bit), source(3, 1, pf32bit);
  const int alphas[] = {0, 128, 255};
  for (int x = 0; x < 3; ++x) SetPixel32(source, x, 0, 40, 50, 60, alphas[x]);
  for (const int opacity : {100, 50}) {
    // The target is emptied again for each opacity, because the blend before has filled it.
    for (int x = 0; x < 3; ++x) SetPixel32(target, x, 0, 0, 0, 0, ALPHA_TRANSPARENT);
    ImgProc_BlendOnto32(target, source, 0, 0, opacity, 0, 0, 0);
    for (int x = 0; x < 3; ++x) {
      const double keep = (100 - opacity) / 100.0;
      // The opacity moves the layer's own value towards 255. At opacity 50 a transparency of 128
      // gives 0.5 x 255 + 0.5 x 128 = 191.5, and nearbyint rounds the half to the even 192.
      EXPECT_EQ(Pixel(target, x, 0)[3], int(std::nearbyint(keep * 255 + (1 - keep) * alphas[x])))
          << "opacity " << opacity << ", transparency " << alphas[x];
    }
  }
}

TEST(ImageProcessing, TransparencyFormsRoundTrip) {
  TBitmap picture;
  MakeTestPicture(picture, 7, 5, pf32bit);
  TBitmap original;
  original.Assign(picture);
  // The width doubles from 7 to 14 and the format drops to 24 bits. The transparency of column 3
  // moves to column 7 + 3 of the right half, as an ordinary colour value.
  ImgProc_AlphaToRightHalf(picture);
  EXPECT_EQ(picture.PixelFormat(), pf24bit);
  EXPECT_EQ(picture.Width(), 14);
  EXPECT_EQ(Pixel(picture, 7 + 3, 2)[1], Pixel(original, 3, 2)[3]);
  ImgProc_AlphaFromRightHalf(picture);
  EXPECT_TRUE(PicturesEqual(original, picture));
  // Pictures of the other format are left alone.
  ImgProc_AlphaFromRightHalf(picture);
  EXPECT_TRUE(PicturesEqual(original, picture));
}

TEST(ImageProcessing, ColourKeyAndMasks) {
  TBitmap picture(2, 1, pf24bit);
  picture.SetPixelColor(0, 0, clWhite);
  picture.SetPixelColor(1, 0, clRed);
  // Pixels of the key colour become transparent; the others take the given value, 7.
  ImgProc_AlphaFromColorKey(picture, 7, 1, clWhite);
  EXPECT_EQ(Pixel(picture, 0, 0)[3], ALPHA_TRANSPARENT);
  EXPECT_EQ(Pixel(picture, 1, 0)[3], 7);
  EXPECT_THROW(ImgProc_AlphaFromColorKey(picture, 0, 0, clWhite), EAssertionFailed);

  TBitmap mask;
  ImgProc_InitGrey8(mask, 2, 2);
  // A new mask is filled with 255, so only the pixel set below differs.
  EXPECT_EQ(Pixel(mask, 1, 1)[0], 255);
  mask.ScanLine(0)[0] = 40;
  TBitmap target(2, 2, pf24bit);
  // With 1 as the last argument the mask is inverted: 40 becomes 255 - 40 = 215, and 255 becomes
  // 0.
  ImgProc_AlphaFromMask(target, mask, 1);
  EXPECT_EQ(Pixel(target, 0, 0)[3], 215);
  EXPECT_EQ(Pixel(target, 1, 0)[3], 0);
  TBitmap wrongSize(3, 3, pf24bit);
  // This form needs a mask of the picture's own size; the one below places a smaller mask.
  EXPECT_THROW(ImgProc_AlphaFromMask(wrongSize, mask, 0), EAssertionFailed);
  TBitmap placed(4, 1, pf24bit);
  // The mask's two columns land on columns 1 and 2, and its values are taken as they are. What it
  // does not cover, columns 0 and 3, becomes transparent.
  ImgProc_AlphaFromMaskAt(placed, mask, 1, 0, 0);
  EXPECT_EQ(Pixel(placed, 0, 0)[3], ALPHA_TRANSPARENT);
  EXPECT_EQ(Pixel(placed, 1, 0)[3], 40);
  EXPECT_EQ(Pixel(placed, 3, 0)[3], ALPHA_TRANSPARENT);

  TBitmap grey(1, 1, pf24bit);
  uint8_t* p = grey.ScanLine(0);
  p[0] = 10;
  p[1] = 20;
  p[2] = 31;
  ImgProc_ToGrey8(grey);
  EXPECT_EQ(grey.PixelFormat(), pf8bit);
  // The plain mean of the channels: 61 / 3 = 20.3, so 20. The usual brightness weights would give
  // 22.
  EXPECT_EQ(Pixel(grey, 0, 0)[0], 20);
}

TEST(ImageProcessing, CropCutsAndShifts) {
  TBitmap picture;
  MakeTestPicture(picture, 10, 8, pf24bit);
  TBitmap original;
  original.Assign(picture);
  ImgProc_Crop(picture, 3, 3, 3, 6);  // empty: nothing
  EXPECT_EQ(picture.Width(), 10);
  // The right and bottom edges are exclusive: 2 to 6 gives four columns and 1 to 4 gives three
  // rows. The last pixel kept is therefore (5, 3).
  ImgProc_Crop(picture, 2, 1, 6, 4);
  ASSERT_EQ(picture.Width(), 4);
  ASSERT_EQ(picture.Height(), 3);
  EXPECT_EQ(Pixel(picture, 0, 0), Pixel(original, 2, 1));
  EXPECT_EQ(Pixel(picture, 3, 2), Pixel(original, 5, 3));
  // A rectangle of the picture's own size but shifted still moves the content.
  TBitmap same;
  same.Assign(original);
  ImgProc_Crop(same, 1, 0, 11, 8);
  EXPECT_EQ(Pixel(same, 0, 0), Pixel(original, 1, 0));
}

TEST(ImageProcessing, MixByWeight) {
  Byte r, g, b;
  // The weight belongs to the first colour, out of 255: black gets 51 parts and white the other
  // 204.
  ImgProc_MixByWeight(r, g, b, 0, 0, 0, 255, 255, 255, 51);
  EXPECT_EQ(r, 204);
  // The same rule for a single value: 77 parts of 255 and the rest of 0 give 77.
  EXPECT_EQ(ImgProc_MixAlpha(255, 0, 77), 77);
}

TEST(ImageProcessing, ResizeFitAndHalves) {
  TBitmap picture;
  MakeTestPicture(picture, 200, 100, pf24bit);
  ImgProc_FitIntoBox(picture, 100, 100, 6, clRed, true);
  EXPECT_EQ(picture.Width(), 100);
  EXPECT_EQ(picture.Height(), 100);
  EXPECT_EQ(picture.PixelColor(50, 10), clRed);  // above the 100 x 50 picture centred at y 25
  EXPECT_NE(picture.PixelColor(50, 50), clRed);

  TBitmap tiny;
  MakeTestPicture(tiny, 4, 4, pf24bit);
  TBitmap original;
  original.Assign(tiny);
  ImgProc_Resize(tiny, 2, 2, 5);  // below 3: always the nearest-neighbour resize
  // At half size the target pixel (1, 1) is exactly the source pixel (2, 2), with nothing mixed
  // in.
  EXPECT_EQ(tiny.PixelColor(1, 1), original.PixelColor(2, 2));

  TBitmap halves(20, 10, pf24bit);
  halves.Canvas().Brush.Color = clBlue;
  halves.Canvas().FillRect(Rect(0, 0, 10, 10));
  halves.Canvas().Brush.Color = clWhite;
  halves.Canvas().FillRect(Rect(10, 0, 20, 10));
  // The width given is that of one half, so the result is 2 x 5 = 10 wide. Each half is scaled by
  // itself, which keeps the border at column 5 sharp.
  ImgProc_ResizeInHalves(halves, 5, 4, 3);
  EXPECT_EQ(halves.Width(), 10);
  EXPECT_EQ(halves.Height(), 4);
  EXPECT_EQ(halves.PixelColor(4, 2), clBlue);  // the halves do not bleed into each other
  EXPECT_EQ(halves.PixelColor(5, 2), clWhite);

  TBitmap preview;
  MakeTestPicture(preview, 40, 10, pf24bit);
  // A smaller picture is enlarged to fit: the width allows a factor of 2 and the height 8, the
  // lower one wins, and 40 x 10 becomes 80 x 20.
  ImgProc_FitPreview(preview, 80, 80);
  EXPECT_EQ(preview.Width(), 80);
  EXPECT_EQ(preview.Height(), 20);
}

TEST(ImageProcessing, QuarterTurnsAreExactAndOthersGoThroughTheGeneralRotation) {
  TBitmap picture;
  MakeTestPicture(picture, 100, 50, pf24bit);
  TBitmap original;
  original.Assign(picture);
  // (50, 25) is the centre of the 100 x 50 picture, which the exact turn needs; the sides swap.
  ImgProc_RotateRadians(picture, true, TPoint{50, 25}, 0, std::numbers::pi / 2);
  ASSERT_EQ(picture.Width(), 50);
  ASSERT_EQ(picture.Height(), 100);
  // Counter-clockwise on screen: the top-right corner comes to the top left.
  EXPECT_EQ(picture.PixelColor(0, 0), original.PixelColor(99, 0));
  EXPECT_EQ(picture.PixelColor(49, 99), original.PixelColor(0, 49));
  // Turning back by 90 degrees about the new centre (25, 50) restores the original bit for bit, so
  // no pixel was interpolated on either turn.
  ImgProc_RotateDegrees(picture, -90, true, 0, TPoint{25, 50});
  EXPECT_TRUE(PicturesEqual(original, picture));
  // An angle of 0 changes nothing, even about a corner.
  ImgProc_RotateRadians(picture, true, TPoint{0, 0}, 0, 0);
  EXPECT_TRUE(PicturesEqual(original, picture));
  // About another point: the general rotation, which grows the picture the same way.
  ImgProc_RotateRadians(picture, true, TPoint{10, 10}, 0, std::numbers::pi / 2);
  EXPECT_EQ(picture.Width(), 50);
  EXPECT_EQ(picture.Height(), 100);
}

// The part a view shows is the whole turned picture's pixels there; the exact turns take the whole.
TEST(ImageProcessing, ARotatedPartIsTheWholeRotationsPixelsThere) {
  TBitmap picture;
  MakeTestPicture(picture, 300, 200, pf24bit);
  const TPoint centre{150, 100};
  for (const double angle : {0.0, 0.4, -1.2}) {
    SCOPED_TRACE(angle);
    TBitmap whole;
    whole.Assign(picture);
    // Unlike the calls above, this one passes false, and the pixels are compared within the
    // original 300 x 200.
    ImgProc_RotateRadians(whole, false, centre, int32_t(0xFFFFFFFF), angle);
    // The last rectangle reaches beyond the picture; its part is cut at 300 x 200, which leaves 50
    // x 50 pixels.
    for (const TRect& r : {TRect{0, 0, 300, 200}, TRect{37, 21, 180, 150}, TRect{250, 150, 700, 400}}) {
      TBitmap part;
      ASSERT_TRUE(ImgProc_RotateRadiansPart(picture, part, centre, int32_t(0xFFFFFFFF), angle, r));
      const int32_t w = std::min(r.Right, 300) - r.Left, h = std::min(r.Bottom, 200) - r.Top;
      TBitmap expected(w, h, pf24bit);
      // The expected part is copied from the whole rotation, shifted by the rectangle's top left
      // corner.
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) expected.SetPixelColor(x, y, whole.PixelColor(r.Left + x, r.Top + y));
      EXPECT_TRUE(PicturesEqual(expected, part));
    }
  }
  TBitmap part;
  // A half turn is one of the exact turns: the call returns false, and the caller has to rotate
  // the whole picture.
  EXPECT_FALSE(ImgProc_RotateRadiansPart(picture, part, centre, 0, std::numbers::pi, TRect{0, 0, 10, 10}));
}

TEST(ImageProcessing, PaletteReductionKeepsFewColours) {
  TBitmap picture(4, 2, pf24bit);
  picture.Canvas().Brush.Color = clRed;
  picture.Canvas().FillRect(Rect(0, 0, 2, 2));
  picture.Canvas().Brush.Color = clWhite;
  picture.Canvas().FillRect(Rect(2, 0, 4, 2));
  // One bit leaves two palette entries, just enough for the two colours here, so both must survive
  // exactly.
  ImgProc_ReducePaletteBits(picture, 1);
  EXPECT_EQ(picture.PixelFormat(), pf1bit);
  EXPECT_EQ(picture.PixelColor(0, 1), clRed);
  EXPECT_EQ(picture.PixelColor(3, 0), clWhite);
}

TEST(ImageProcessing, ProjectiveTransformMapsTheCornersAndReportsTheOffset) {
  TBitmap picture;
  MakeTestPicture(picture, 9, 5, pf32bit);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) picture.ScanLine(y)[x * 4 + 3] = ALPHA_OPAQUE;
  TBitmap32 source, target;
  ImgProc_BitmapTo32(picture, source);
  // The bitmap's opaque is 0 and TBitmap32's is 255, so the channel is turned round before the
  // transform.
  ImgProc_InvertAlpha32(source);
  // The identity placed at (10, 20): the same picture, offset reported.
  const TPoint same[4] = {{10, 20}, {18, 20}, {18, 24}, {10, 24}};
  TPoint offset;
  for (int resampler = 0; resampler <= 2; ++resampler) {
    ImgProc_ProjectiveTransform(source, target, same, offset, resampler);
    EXPECT_EQ(offset, (TPoint{10, 20}));
    TBitmap back(1, 1, pf32bit);
    ImgProc_InvertAlpha32(target);
    ImgProc_32ToBitmap(target, back);
    // Resampler 0 must copy exactly; the other two may be off by one through rounding. The alpha
    // has been inverted back by now, so the fourth byte compares as well.
    EXPECT_TRUE(PicturesEqual(picture, back, resampler == 0 ? 0 : 1)) << resampler;
  }
  // Mirrored left to right: the corners swap sides.
  const TPoint mirrored[4] = {{8, 0}, {0, 0}, {0, 4}, {8, 4}};
  ImgProc_ProjectiveTransform(source, target, mirrored, offset, 0);
  // The first column now shows the source's last one, column 8. Comparing the blue byte is enough.
  EXPECT_EQ(target.ScanLine(2)[0], source.ScanLine(2)[8 * 4]);
  // A trapezoid leaves the corners of its box untouched (transparent).
  const TPoint trapezoid[4] = {{4, 0}, {12, 0}, {16, 10}, {0, 10}};
  ImgProc_ProjectiveTransform(source, target, trapezoid, offset, 1);
  // The target is the box around the corners, with both ends counted: x from 0 to 16 and y from 0
  // to 10. Its corner (0, 0) lies outside the slanted side, while (8, 5) is well inside.
  EXPECT_EQ(target.Width(), 17);
  EXPECT_EQ(target.Height(), 11);
  EXPECT_EQ(target.ScanLine(0)[3], 0);
  EXPECT_EQ(target.ScanLine(5)[8 * 4 + 3], 255);
  TBitmap wrong(2, 2, pf24bit);
  // The conversion takes 32-bit bitmaps; a 24-bit one has no fourth byte to carry over and is
  // refused.
  EXPECT_THROW(ImgProc_BitmapTo32(wrong, source), EAssertionFailed);
}

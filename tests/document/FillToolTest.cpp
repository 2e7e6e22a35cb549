// The paint bucket's and the replace-colour tool's pixels, on a picture made here: which pixels
// are painted for each kind of fill, inside the work area and the selection, and the softened
// border. The tools on the canvas are tested through the window (tests/mainwindow/).
#include <gtest/gtest.h>

#include "document/KavroMask.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Tool_Fill.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

namespace {

constexpr int W = 40, H = 20;

// White, with two black 6 x 6 squares at (5, 5) and (25, 5).
void TwoSquares(TBitmap& b) {
  MakePicture(b, W, H, pf24bit, [](int x, int y, int) {
    const bool square = y >= 5 && y < 11 && ((x >= 5 && x < 11) || (x >= 25 && x < 31));
    return uint8_t(square ? 0 : 255);
  });
}

TColor At(const TBitmap& B, int X, int Y) { return B.PixelColor(X, Y); }

class FillTool : public ::testing::Test {
 protected:
  void SetUp() override {
    G_EditMode = 0;
    G_PaintAmount = 100;
    G_PaintColor = RGB(200, 10, 0);
    int32_t r, g, b;
    Editor_ApplyToolToPixel(r, g, b, -1, -1, -1, 0, 0, 0, G_PaintAmount, 0);
    Paint = RGB(r, g, b);
  }
  TColor Paint = 0;
};

TEST_F(FillTool, PaintsTheSimilarPixelsOfEachKindOfFillInsideTheWorkArea) {
  const struct {
    const char* What;
    bool Contiguous;
    TWorkArea Area;
    TPoint Seed;
    TInclusiveRect Changed;  // Left > Right: nothing
  } cases[] = {
      {"the bucket: the square under the seed", true, {0, 0, W, H}, {7, 7}, {5, 5, 10, 10}},
      {"replace colour: both squares", false, {0, 0, W, H}, {7, 7}, {5, 5, 30, 10}},
      {"replace colour in a work area that holds one square", false, {0, 0, 20, H}, {7, 7}, {5, 5, 10, 10}},
      {"a seed outside the work area paints nothing", true, {0, 0, 20, H}, {27, 7}, {0, 0, -1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TBitmap before, picture;
    TwoSquares(before);
    picture.Assign(before);
    const TInclusiveRect box = Fill_PaintSimilar(picture, c.Seed, {}, c.Contiguous, false, c.Area, nullptr);
    const TInclusiveRect changed = ChangedBox(before, picture);
    EXPECT_EQ(changed.Left > changed.Right, c.Changed.Left > c.Changed.Right);
    if (c.Changed.Left > c.Changed.Right) {
      EXPECT_GT(box.Left, box.Right);
      continue;
    }
    EXPECT_EQ(changed, c.Changed);
    EXPECT_EQ(At(picture, c.Seed.X, c.Seed.Y), Paint);
    // What may have changed is reported, so the layer takes it.
    EXPECT_LE(box.Left, changed.Left);
    EXPECT_GE(box.Right, changed.Right);
  }
}

// A marked pixel on the mark's border takes the mean of its four neighbours as painted; one
// inside keeps the paint.
TEST_F(FillTool, AntialiasSoftensOnlyTheBorderOfTheMark) {
  TBitmap picture;
  TwoSquares(picture);
  Fill_PaintSimilar(picture, {7, 7}, {}, true, true, {0, 0, W, H}, nullptr);
  EXPECT_EQ(At(picture, 7, 7), Paint);
  // (5, 7): white to the left, paint above, right and below.
  const auto mean = [](int white, int paint) { return int((255 * white + paint * (4 - white)) / 4.0 + 0.5); };
  const TColor border = At(picture, 5, 7);
  EXPECT_EQ(GetRValue(border), mean(1, GetRValue(Paint)));
  EXPECT_EQ(GetGValue(border), mean(1, GetGValue(Paint)));
  EXPECT_EQ(At(picture, 4, 7), RGB(255, 255, 255));
}

// With a selection the paint stays inside it: the columns left of 8 are selected but column 6.
TEST_F(FillTool, TheSelectionKeepsThePaintInside) {
  TKavroMask mask;
  mask.SetSize(W, H, true, true, true);
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < H; ++y) {
      if (x == 6) continue;
      mask.Cells[size_t(x)][size_t(y)] = 1;
      mask.MaskBitmap->ScanLine(y)[x] = 0;
    }
  mask.UpdateBounds();
  TBitmap before, picture;
  TwoSquares(before);
  picture.Assign(before);
  Fill_PaintSimilar(picture, {5, 7}, {}, true, false, {0, 0, W, H}, &mask);
  EXPECT_EQ(At(picture, 5, 7), Paint);
  EXPECT_EQ(At(picture, 7, 7), Paint);
  EXPECT_EQ(At(picture, 6, 7), RGB(0, 0, 0));
  EXPECT_EQ(ChangedBox(before, picture), TInclusiveRect::FromEdges(5, 5, 7, 10));
}

}  // namespace

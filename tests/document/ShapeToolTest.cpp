// The drawing tools' pixels once a shape is drawn, on pictures made here: the paint through the
// shape inside the selection, the layer made opaque under the shape, the colours put into a layer.
// Drawing on the canvas is tested through the window (tests/mainwindow/CanvasToolsTest.cpp).
#include <gtest/gtest.h>

#include <algorithm>

#include "document/KavroMask.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Tool_Shape.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

namespace {

constexpr int W = 30, H = 20;

// The shape picture: drawn (0) on the rectangle x 5..14, y 4..9, nothing (255) elsewhere.
void RectangleShape(TBitmap& b) {
  MakePicture(b, W, H, pf24bit,
              [](int x, int y, int) { return uint8_t(x >= 5 && x < 15 && y >= 4 && y < 10 ? 0 : 255); });
}

TEST(ShapeTool, ThePaintGoesWhereTheShapeIsInsideTheBoxAndTheSelection) {
  G_EditMode = 0;
  G_PaintAmount = 100;
  G_PaintColor = RGB(0, 0, 250);
  int32_t r, g, b;
  Editor_ApplyToolToPixel(r, g, b, -1, -1, -1, 90, 90, 90, 100, 0);
  const TColor paint = RGB(r, g, b);
  TBitmap shape;
  RectangleShape(shape);
  TKavroMask selectedLeft;  // columns 0..9 selected
  selectedLeft.SetSize(W, H, true, false, true);
  for (int x = 0; x < 10; ++x)
    std::fill(selectedLeft.Cells[size_t(x)].begin(), selectedLeft.Cells[size_t(x)].end(), uint8_t(1));
  const struct {
    const char* What;
    TInclusiveRect Box;
    const TKavroMask* Selection;
    TInclusiveRect Changed;
  } cases[] = {
      {"the whole shape", TInclusiveRect::FromSize(W, H), nullptr, {5, 4, 14, 9}},
      {"cut by the box", TInclusiveRect::FromEdges(0, 0, 7, H - 1), nullptr, {5, 4, 7, 9}},
      {"cut by the selection", TInclusiveRect::FromSize(W, H), &selectedLeft, {5, 4, 9, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TBitmap before, picture;
    MakePicture(before, W, H, pf24bit, [](int, int, int) { return uint8_t(90); });
    picture.Assign(before);
    Shape_PaintThrough(picture, shape, c.Box, {0, 0, W, H}, c.Selection);
    EXPECT_EQ(ChangedBox(before, picture), c.Changed);
    EXPECT_EQ(picture.PixelColor(c.Changed.Left, c.Changed.Top), paint);
  }
}

// A layer at (3, 2): under the shape it becomes opaque by the intensity, never less opaque than it
// was; elsewhere it stays as it was.
TEST(ShapeTool, TheLayerBecomesOpaqueUnderTheShapeByTheIntensity) {
  TBitmap shape;
  RectangleShape(shape);
  TBitmap layer;
  MakePicture(layer, 20, 12, pf32bit, [](int x, int, int c) { return uint8_t(c < 3 ? 40 : x == 4 ? 0 : 255); });
  Shape_MakeLayerOpaque(layer, {3, 2}, shape, TInclusiveRect::FromSize(W, H), 0.6, {0, 0, W, H}, nullptr);
  const auto alpha = [&layer](int x, int y) { return layer.ScanLine(y - 2)[(x - 3) * 4 + 3]; };
  EXPECT_EQ(alpha(10, 5), 255 - 153);  // Round(255 x 0.6)
  EXPECT_EQ(alpha(7, 5), 0);           // was opaque already
  EXPECT_EQ(alpha(16, 5), 255);        // beside the shape
  EXPECT_EQ(alpha(10, 11), 255);       // below it
}

TEST(ShapeTool, TheColoursGoIntoTheLayerInsideTheBoxAndItsTransparencyStays) {
  TBitmap picture, layer;
  MakePicture(picture, W, H, pf24bit, [](int x, int y, int c) { return uint8_t(c == 0 ? x : c == 1 ? y : 200); });
  MakePicture(layer, 10, 10, pf32bit, [](int, int, int c) { return uint8_t(c == 3 ? 128 : 7); });
  Layers_CopyColoursInside(layer, {4, 6}, picture, TInclusiveRect::FromEdges(0, 0, 8, 12));
  const uint8_t* inside = layer.ScanLine(1) + 2 * 4;  // picture (6, 7)
  EXPECT_EQ(inside[0], 6);
  EXPECT_EQ(inside[1], 7);
  EXPECT_EQ(inside[2], 200);
  EXPECT_EQ(inside[3], 128);
  const uint8_t* outside = layer.ScanLine(1) + 5 * 4;  // picture (9, 7): right of the box
  EXPECT_EQ(outside[0], 7);
}

// Painting through the display never uncovers a transparent part of the layer; a layer over the
// picture's right edge takes colours only up to the work area's right.
TEST(ShapeTool, TheColoursGoOnlyOverTheLayersVisiblePixels) {
  TBitmap picture, layer;
  MakePicture(picture, W, H, pf24bit, [](int, int, int) { return uint8_t(50); });
  MakePicture(layer, 10, 4, pf32bit, [](int x, int, int c) { return uint8_t(c == 3 ? (x == 1 ? 255 : 0) : 9); });
  Layers_CopyColoursOverVisible(layer, {22, 3}, picture, {0, 0, 26, H});
  const auto blue = [&layer](int x) { return layer.ScanLine(0)[x * 4]; };
  EXPECT_EQ(blue(0), 50);
  EXPECT_EQ(blue(1), 9);   // fully transparent
  EXPECT_EQ(blue(3), 50);  // picture x 25, the work area's last column
  EXPECT_EQ(blue(4), 9);   // picture x 26, beyond it
}

}  // namespace

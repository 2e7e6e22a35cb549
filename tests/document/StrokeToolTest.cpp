// A finished brush stroke written into the layer it painted, on pictures made here: with a
// selection only its inside keeps the stroke, the soft edge mixes, the outside stays as it was.
// The stroke itself is painted through the window (tests/mainwindow/PaintingTest.cpp).
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "DocumentFixture.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Tool_Stroke.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

namespace {

constexpr int W = 12, H = 6;
// The image layer lies at (2, 1), 6 x 4, opaque, every colour byte 40; the background is 100.
constexpr int LayerX = 2, LayerY = 1, LayerW = 6, LayerH = 4;

class StrokeCommit : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    SavedArea = G_WorkArea;
    G_WorkArea = {0, 0, W, H};
    TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(G_Output->AddImgLayer());
    layer.X = LayerX;
    layer.Y = LayerY;
    layer.StoredWidth = LayerW;
    layer.StoredHeight = LayerH;
  }
  // The pictures before the stroke, and no selection.
  static void Unpainted() {
    MakePicture(*G_Output->Background, W, H, pf24bit, [](int, int, int) { return uint8_t(100); });
    TBitmap picture;
    MakePicture(picture, LayerW, LayerH, pf32bit, [](int, int, int c) { return uint8_t(c == 3 ? 0 : 40); });
    Layers_StoreBitmap(1, picture, true);
    G_Mask = std::make_unique<TKavroMask>();
  }
  void TearDown() override {
    G_WorkArea = SavedArea;
    DocumentTest::TearDown();
  }
  // Columns left of 4 selected, column 4 half selected (a soft edge), the rest not.
  static void SelectLeftColumns() {
    G_Mask->SetSize(W, H, true, true, true);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) G_Mask->MaskBitmap->ScanLine(y)[x] = uint8_t(x < 4 ? 0 : x == 4 ? 128 : 255);
  }
  TWorkArea SavedArea;
};

// Byte C of layer 1's pixel under canvas column X (row 2).
uint8_t LayerByte(const TBitmap& Layer, int X, int C) { return Layer.ScanLine(2 - LayerY)[(X - LayerX) * 4 + C]; }

TEST_F(StrokeCommit, OnlyTheSelectionsInsideKeepsTheStroke) {
  // The stroke painted every pixel 0 (and, on the layer's own picture, made it transparent).
  // Canvas columns 3 (inside), 4 (the soft edge) and 5 (outside), each lying on the layer.
  struct Expected {
    uint8_t Inside, Edge, Outside;
  };
  const struct {
    const char* What;
    int Layer;
    bool OwnPicture;
    bool Selection;
    Expected Colour, Alpha;
  } cases[] = {
      {"the background", 0, false, true, {0, 50, 100}, {}},
      {"a layer through the display", 1, false, true, {0, 20, 40}, {0, 0, 0}},
      {"the layer's own picture", 1, true, true, {0, 20, 40}, {255, 127, 0}},
      {"the background, nothing selected", 0, false, false, {0, 0, 0}, {}},
      {"the layer's own picture, nothing selected", 1, true, false, {0, 0, 0}, {255, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Unpainted();
    if (c.Selection) SelectLeftColumns();
    G_CurrentProject->CurrentImgLayerIndex = c.Layer;
    TBitmap display, own;
    MakePicture(display, W, H, pf24bit, [](int, int, int) { return uint8_t(0); });
    if (c.OwnPicture)
      MakePicture(own, LayerW, LayerH, pf32bit, [](int, int, int ch) { return uint8_t(ch == 3 ? 255 : 0); });
    Stroke_Commit(display, &own);
    if (c.Layer == 0) {
      const TBitmap& bg = *G_Output->Background;
      EXPECT_EQ(bg.PixelFormat(), pf24bit);
      EXPECT_EQ(bg.ScanLine(2)[3 * 3], c.Colour.Inside);
      EXPECT_EQ(bg.ScanLine(2)[4 * 3], c.Colour.Edge);
      EXPECT_EQ(bg.ScanLine(2)[5 * 3 + 2], c.Colour.Outside);
      EXPECT_EQ(bg.ScanLine(2)[11 * 3], c.Colour.Outside);
    } else {
      TBitmap layer;
      Layers_LoadBitmap(false, 1, layer);
      EXPECT_EQ(G_Output->Background->ScanLine(2)[3 * 3], 100);
      for (const auto& [x, colour, alpha] :
           {std::tuple{3, c.Colour.Inside, c.Alpha.Inside}, std::tuple{4, c.Colour.Edge, c.Alpha.Edge},
            std::tuple{5, c.Colour.Outside, c.Alpha.Outside}}) {
        EXPECT_EQ(LayerByte(layer, x, 1), colour) << x;
        EXPECT_EQ(LayerByte(layer, x, 3), alpha) << x;
      }
    }
  }
}

}  // namespace

/*
 * Checks the arithmetic between screen and picture, the tool operation on a single pixel, and the
 * bookkeeping of the open document. The view functions read zoom, scroll and offset from globals,
 * so those tests hold a ViewState while they call them. The pixel tests pass a colour in and read
 * r, g and b back, with the paint, clone, overlay and gradient settings also coming from globals.
 * The EditorState tests need the project and output that DocumentTest sets up, and follow how a
 * change clears caches, reaches handlers or counts locks.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "DocumentFixture.h"
#include "document/Kavro_Editor_Functions.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"

namespace {

// Holds the view globals for one scope. The destructor sets them to zero, not to what they were
// before, so two of these must not overlap: the end of an inner one would wipe the outer one's
// values.
struct ViewState {
  ViewState(float zoom, int scrollX, int scrollY, int offsetX, int offsetY) {
    View_Zoom = zoom;
    View_ScrollX = scrollX;
    View_ScrollY = scrollY;
    View_OffsetX = offsetX;
    View_OffsetY = offsetY;
  }
  ~ViewState() {
    View_Zoom = 0;
    View_ScrollX = View_ScrollY = View_OffsetX = View_OffsetY = 0;
  }
};

}  // namespace

TEST(ViewCoords, ScreenPointsMapToThePixelUnderThem) {
  {
    // At zoom 2 the screen points 0 and 1 both lie in picture pixel 0, and 2 starts pixel 1. The
    // way back gives the middle of the square, not its corner: 0 * 2 plus the half pixel 1.
    ViewState v(2, 0, 0, 0, 0);
    EXPECT_EQ(View_ScreenToImageX(0), 0);
    EXPECT_EQ(View_ScreenToImageX(1), 0);
    EXPECT_EQ(View_ScreenToImageX(2), 1);
    EXPECT_EQ(View_ImageToScreenX(0), 1);
    EXPECT_EQ(View_HalfPixelRounded(), 1);
  }
  struct Case {
    float zoom;
    int scroll, offset, screen, image;
  };
  // zoom 1: identity; zoom 4: four screen pixels per picture pixel; zoom 0.5 skips pixels; scroll
  // and offset shift.
  for (const Case c : {Case{1, 0, 0, 17, 17}, Case{4, 0, 0, 7, 1}, Case{4, 0, 0, 8, 2}, Case{0.5f, 0, 0, 10, 20},
                       Case{1, 30, 0, 5, 35}, Case{2, 10, 6, 6, 10}, Case{3, 0, 0, 2, 0}, Case{3, 0, 0, 3, 1}}) {
    // The offset is in screen pixels and comes off before the division, while the scroll is in
    // picture pixels and is added after it. For zoom 2, scroll 10, offset 6 and screen 6 that is
    // (6 - 6) / 2 + 10 = 10.
    ViewState v(c.zoom, c.scroll, c.scroll, c.offset, c.offset);
    EXPECT_EQ(View_ScreenToImageX(c.screen), c.image) << c.zoom << " " << c.screen;
    EXPECT_EQ(View_ScreenToImageY(c.screen), c.image) << c.zoom << " " << c.screen;
    // The picture pixel maps back to a screen point inside its own square.
    if (c.zoom >= 1) {
      // Below zoom 1 this cannot hold for each pixel: at 0.5 the screen points 10 and 11 show
      // pixels 20 and 22, and 21 has no point of its own.
      EXPECT_EQ(View_ScreenToImageX(View_ImageToScreenX(c.image)), c.image);
    }
  }
  ViewState v(2, 5, 0, 3, 0);
  // (3 - 3) / 2 + 5 = 5 in the picture, less the layer's 4. Adding the offset below uses neither
  // zoom nor scroll.
  EXPECT_EQ(View_ScreenToLocalX(4.0f, 3), 1);  // picture x 5, layer at 4
  EXPECT_EQ(View_AddOffsetX(10), 13);
}

// The slider has two scales that meet at 100. Up to zoom 1 a step is 0.01, so 0.05 is at 5; above
// it a step is 0.1, so 40 is at 100 + 39 * 10 = 490, and 250 goes back to 1 + 150 / 10 = 16.
TEST(ViewCoords, ZoomSliderPositions) {
  EXPECT_EQ(View_ZoomToSliderPos(1), 100);
  EXPECT_EQ(View_ZoomToSliderPos(1.5f), 105);
  EXPECT_EQ(View_ZoomToSliderPos(0.05f), 5);
  EXPECT_EQ(View_ZoomToSliderPos(40), 490);
  EXPECT_FLOAT_EQ(View_SliderPosToZoom(250), 16);
  EXPECT_FLOAT_EQ(View_SliderPosToZoom(50), 0.5f);
  EXPECT_EQ(View_ZoomX(1.5f, 3), 4);  // 4.5 to even
  EXPECT_EQ(View_UnzoomX(2, 5), 2);   // 2.5 to even
}

TEST(ViewCoords, RenderZoomedRectCopiesPixelsAtTheZoom) {
  TBitmap image(2, 2, pf24bit);
  image.SetPixelColor(0, 0, clRed);
  image.SetPixelColor(1, 0, clLime);
  image.SetPixelColor(0, 1, clBlue);
  image.SetPixelColor(1, 1, clWhite);
  TBitmap screen(6, 6, pf24bit);
  screen.Canvas().Brush.Color = clBlack;
  // The black fill gives the pixels outside the picture a known colour, so that the last check can
  // tell they were not drawn.
  screen.Canvas().FillRect(Rect(0, 0, 6, 6));
  ViewState v(2, 0, 0, 0, 0);
  // The area reaches past the 6 x 6 screen on all sides and must be limited to it. The 2 x 2
  // picture covers only screen points 0 to 3 each way.
  View_RenderZoomedRect(TInclusiveRect::FromEdges(-3, -3, 100, 100), screen, image);
  EXPECT_EQ(screen.PixelColor(1, 1), clRed);
  EXPECT_EQ(screen.PixelColor(2, 1), clLime);
  EXPECT_EQ(screen.PixelColor(3, 3), clWhite);
  EXPECT_EQ(screen.PixelColor(5, 5), clBlack);  // beyond the picture: left alone
}

// The angle is measured from the positive y direction towards positive x, and runs from 0 up to 2
// pi instead of turning negative: (-10, 0) gives 3 pi / 2, not -pi / 2. Two equal points have no
// direction and give 0.
TEST(EditorGeometry, SegmentAngles) {
  constexpr double pi = std::numbers::pi;
  EXPECT_DOUBLE_EQ(Editor_SegmentAngle(10, 0, 0, 0), pi / 2);
  EXPECT_DOUBLE_EQ(Editor_SegmentAngle(0, 10, 0, 0), 0);
  EXPECT_DOUBLE_EQ(Editor_SegmentAngle(0, -10, 0, 0), pi);
  EXPECT_DOUBLE_EQ(Editor_SegmentAngle(-10, 0, 0, 0), 3 * pi / 2);
  EXPECT_DOUBLE_EQ(Editor_SegmentAngle(0, 0, 0, 0), 0);
  EXPECT_DOUBLE_EQ(Editor_SegmentAngle(10, 10, 0, 0), pi / 4);
  EXPECT_DOUBLE_EQ(Editor_SegmentAngle(-10, -10, 0, 0), 5 * pi / 4);
}

using EditorState = DocumentTest;

TEST_F(EditorState, SnapToGridAndLayerCoordinates) {
  G_CurrentProject->GridX = 10;
  G_CurrentProject->GridY = 0;
  int x = 14, y = 1234;
  // 14 / 10 rounds to 1 step, hence 10. A grid spacing of 0 does not leave the coordinate alone:
  // 1234 becomes 0.
  Editor_SnapToGrid(x, y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 0);
  x = 15;  // 1.5 to even
  Editor_SnapToGrid(x, y);
  EXPECT_EQ(x, 20);
  const int i = G_Output->AddImgLayer();
  G_Output->ImgLayer(i)->X = 7;
  G_Output->ImgLayer(i)->Y = -3;
  // The layer's position is subtracted on the way in and added on the way out: 10 - 7 = 3, 10 -
  // (-3) = 13, 3 + 7 = 10. Index 0 is the background, whose coordinates are the picture's own.
  EXPECT_EQ(Layers_ImageToLayerX(10, i), 3);
  EXPECT_EQ(Layers_ImageToLayerY(10, i), 13);
  EXPECT_EQ(Layers_LayerToImageX(3, i), 10);
  EXPECT_EQ(Layers_ImageToLayerX(10, 0), 10);
}

TEST_F(EditorState, NotificationsGoToTheirPointers) {
  std::vector<int> image, text;
  Editor_OnImageLayersChanged = [&](QObject* sender, TLayerChange kind, int, int) {
    EXPECT_EQ(sender, nullptr);
    image.push_back(int(kind));
  };
  Editor_OnTextLayersChanged = [&](QObject*, TLayerChange kind, int, int) { text.push_back(int(kind)); };
  // Each kind goes to one handler at most; 6 and 7 reach neither of the two.
  for (int kind = 0; kind <= 7; ++kind) Layers_NotifyChanged(TLayerChange(kind), -1, -1);
  // The handlers refer to local vectors, so they must be cleared before the test returns.
  Editor_OnImageLayersChanged = nullptr;
  Editor_OnTextLayersChanged = nullptr;
  EXPECT_EQ(image, (std::vector<int>{0, 1, 3, 4}));
  EXPECT_EQ(text, (std::vector<int>{2, 5}));

  int modeChanges = 0;
  Editor_OnLayerModeChanged = [&](QObject*) { ++modeChanges; };
  Layers_SetCurrentKind(true);
  EXPECT_TRUE(G_TextLayersCurrent);
  // A count set by hand, so that the reset has something to clear. The reset also makes image
  // layers current again, which brings the mode changes to two.
  G_CurrentProject->ImgLayerCount = 3;
  Layers_ResetCounts();
  Editor_OnLayerModeChanged = nullptr;
  EXPECT_FALSE(G_TextLayersCurrent);
  EXPECT_EQ(G_CurrentProject->ImgLayerCount, 0);
  EXPECT_EQ(modeChanges, 2);

  EXPECT_TRUE(Project_IsOpen());
  G_CurrentProject->Ready = false;
  EXPECT_FALSE(Project_IsOpen());
}

TEST(PixelOperation, ModesOverAFewPixels) {
  struct Case {
    Byte mode;
    int amount;
    int src[3];  // R, G, B
    int expected[3];
  };
  const Case cases[] = {
      {6, 300, {10, 20, 30}, {255, 20, 30}},     // red up, limited
      {7, -50, {10, 20, 30}, {10, 0, 30}},       // green down, limited
      {5, 0, {10, 200, 127}, {10, 200, 127}},    // contrast 0: unchanged
      {5, 100, {100, 200, 127}, {73, 255, 127}}, // 100 - 27, 200 + 73 limited
      {4, 100, {30, 60, 90}, {0, 60, 120}},      // away from the mean 60
      {9, 10, {255, 255, 255}, {245, 255, 255}}, // white: C = 0, K = 0, C + 10
      {11, 0, {0, 0, 0}, {0, 0, 0}},             // black: K = 255
      {15, 80, {1, 2, 3}, {1, 2, 3}},            // no such mode: unchanged
  };
  for (const Case& c : cases) {
    int r, g, b;
    // The source colour goes in blue first, while the results and the clone colour are red first.
    // The three -1 values fill the clone colour's place in modes that do not use it. Contrast
    // works around 127, which is why that channel stays put at amount 100, and mode 4 at 100
    // doubles the distance from the mean, so 90 becomes 120.
    Editor_ApplyToolToPixel(r, g, b, -1, -1, -1, c.src[2], c.src[1], c.src[0], c.amount, c.mode);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{c.expected[0], c.expected[1], c.expected[2]}))
        << "mode " << int(c.mode);
  }
  // Normal blend with the paint colour at full and no amount.
  G_PaintColor = RGB(200, 100, 50);
  G_PaintBlendMode = 0;
  int r, g, b;
  Editor_ApplyToolToPixel(r, g, b, -1, -1, -1, 0, 0, 0, 100, 0);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{200, 100, 50}));
  // Amount 0 gives back the source, here blue 3, green 2, red 1, whatever the paint colour is.
  Editor_ApplyToolToPixel(r, g, b, -1, -1, -1, 3, 2, 1, 0, 0);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{1, 2, 3}));
  // The clone colour through the clone blend mode.
  G_CloneBlendMode = 0;
  Editor_ApplyToolToPixel(r, g, b, 9, 8, 7, 0, 0, 0, 100, 21);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{9, 8, 7}));
  // Colour overlay on mid grey with a white overlay colour: L = 127 for every channel.
  G_ColorizeColor = clWhite;
  Editor_ApplyToolToPixel(r, g, b, -1, -1, -1, 127, 127, 127, 100, 2);
  // The weights add up to 100, so grey 127 keeps its lightness: 12700 / 100 = 127. The next line
  // mixes a screen part, 255 here, and a multiply part, 127, by that lightness: (127 * 255 + 128 *
  // 127) / 255 = 190 in whole numbers.
  const int l = (16 * 127 + 66 * 127 + 18 * 127) / 100;
  const int expect = (l * (l + 255 - l * 255 / 255) + (255 - l) * (l * 255 / 255)) / 255;
  EXPECT_EQ(r, std::min(expect, 255));
  // These globals outlive the test, and no fixture puts them back.
  G_PaintColor = clBlack;
  G_ColorizeColor = clBlack;
}

TEST(PixelOperation, GradientMapPicksTheColourOfTheGrey) {
  const TColor keys[2] = {RGB(255, 0, 0), RGB(0, 0, 255)};
  // Mode 12 looks its colours up in this global gradient, so it must exist before the calls and is
  // dropped at the end. Both keys have green 0, so green is exact even where red and blue may be a
  // level off.
  G_Gradient = std::make_unique<TKavroGradient>(keys, 1);
  int r, g, b;
  Editor_ApplyToolToPixel(r, g, b, -1, -1, -1, 0, 0, 0, 100, 12);  // grey 0: the first key
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{255, 0, 0}));
  Editor_ApplyToolToPixel(r, g, b, -1, -1, -1, 255, 255, 255, 100, 12);  // grey 255: the last key, to a level
  EXPECT_LE(r, 1);
  EXPECT_EQ(g, 0);
  EXPECT_GE(b, 254);
  Editor_ApplyToolToPixel(r, g, b, -1, -1, -1, 40, 50, 60, 0, 12);  // no amount: unchanged
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{60, 50, 40}));
  G_Gradient.reset();
}

TEST_F(EditorState, MarkChangedClearsTheCachesOfItsKind) {
  TKavro_Output& out = *G_Output;
  for (int i = 0; i < 3; ++i) out.AddImgLayer();
  // Marking a change only clears flags, so each case first raises all of them; otherwise a flag
  // cleared by an earlier case would pass unnoticed.
  auto setAll = [&] {
    out.CompositeValid = out.TextCompositeValid = out.BelowCacheValid = true;
    out.BelowCacheLayer = 2;
    for (int i = 0; i <= 3; ++i) out.ImgLayer(i)->Composited = out.ImgLayer(i)->Rendered = true;
    G_CurrentProject->SavedState = SAVEDSTATE_PICTURE | SAVEDSTATE_PROJECT;
  };
  setAll();
  // Text changes leave the image composite valid, but like any real change they clear both saved
  // marks.
  Layers_MarkChanged(TLayerChange::TextContent, -1, -1);
  EXPECT_FALSE(out.TextCompositeValid);
  EXPECT_TRUE(out.CompositeValid);
  EXPECT_EQ(G_CurrentProject->SavedState, 0);

  setAll();
  Layers_MarkChanged(TLayerChange::ImagePixels, 3, 3);  // above the below-cache's layer: that cache stays
  EXPECT_FALSE(out.CompositeValid);
  EXPECT_TRUE(out.BelowCacheValid);
  EXPECT_FALSE(out.ImgLayer(3)->Composited);
  EXPECT_TRUE(out.ImgLayer(2)->Composited);

  setAll();
  Layers_MarkChanged(TLayerChange::ImageArrangement, 0, 9);  // look only; the background included, the range limited
  EXPECT_FALSE(out.BelowCacheValid);
  EXPECT_FALSE(out.ImgLayer(0)->Rendered);
  EXPECT_FALSE(out.ImgLayer(3)->Rendered);
  EXPECT_TRUE(out.ImgLayer(3)->Composited);

  setAll();
  // The range begins past the last layer, 3, so the call ends before it touches even the saved
  // state. In the case above only the end was too high, and 0 to 9 was cut to 0 to 3.
  Layers_MarkChanged(TLayerChange::ImagePixels, 4, 4);  // no such layer: nothing at all
  EXPECT_TRUE(out.CompositeValid);
  EXPECT_NE(G_CurrentProject->SavedState, 0);

  setAll();
  // With -1 for the range all the layers are cleared, but the background keeps its rendered
  // picture, unlike the case above that names index 0.
  Layers_MarkChanged(TLayerChange::Everything, -1, -1);
  for (int i = 1; i <= 3; ++i) EXPECT_FALSE(out.ImgLayer(i)->Rendered || out.ImgLayer(i)->Composited);
  EXPECT_TRUE(out.ImgLayer(0)->Rendered);
}

// The argument is a set of bits: 1 is the first lock, 2 the second, 3 both. Each has its own
// count, so after the first two calls they stand at 2 and 1, and one unlock of both frees only the
// second.
TEST_F(EditorState, RefreshLocksNestAndNeverGoBelowZero) {
  Updates_Lock(3);
  Updates_Lock(1);
  EXPECT_FALSE(Updates_IsLock1Free());
  EXPECT_FALSE(Updates_IsLock2Free());
  Updates_Unlock(3);
  EXPECT_FALSE(Updates_IsLock1Free());
  EXPECT_TRUE(Updates_IsLock2Free());
  Updates_Unlock(3);
  Updates_Unlock(3);
  EXPECT_TRUE(Updates_IsLock1Free());
  // The unlock before found both counts at 0. Had it taken the first to -1, this lock would only
  // bring it to 0 and it would still look free.
  Updates_Lock(1);
  EXPECT_FALSE(Updates_IsLock1Free());
  Updates_Unlock(1);
}

TEST_F(EditorState, CreateOutputBindsANewStackToTheProject) {
  // Any tool but Crop will do, so that the switch to Crop made with the new output can be seen.
  G_CurrentToolId = ToolId::PaintBrush;
  Editor_FreeOutput();
  EXPECT_EQ(G_Output, nullptr);
  Editor_CreateOutput();
  ASSERT_NE(G_Output, nullptr);
  EXPECT_EQ(G_Display->Output, G_Output.get());
  EXPECT_EQ(G_CurrentProject->Output, G_Output.get());
  EXPECT_EQ(G_CurrentToolId, ToolId::Crop);
  // The project's own count follows the new stack, which shows that the two are joined and not
  // merely pointing at each other.
  G_Output->AddImgLayer();
  EXPECT_EQ(G_CurrentProject->ImgLayerCount, 1);
}

// A selection dragged by (1, 0) shows inverted at its new place only; the screen stays 2x zoomed.
TEST(ViewCoords, MovedCellsShowInvertedAtTheirNewPlace) {
  TBitmap image(3, 1, pf24bit);
  for (int x = 0; x < 3; ++x) image.SetPixelColor(x, 0, RGB(10, 20, 30));
  // Indexed by column, then row: three columns of one cell.
  const std::vector<std::vector<uint8_t>> cells{{1}, {0}, {0}};  // column 0 selected
  TBitmap screen(6, 2, pf24bit);
  ViewState v(2, 0, 0, 0, 0);
  // The test never fills the screen, so the plain colours at 1 and 4 show that unselected pixels
  // are drawn too. The selected column 0 lands on picture column 1, which is screen x 2 and 3 at
  // this zoom, and is inverted there: 255 - 10 = 245.
  View_RenderMovedCells(TInclusiveRect::FromEdges(0, 0, 5, 1), screen, image, cells, {1, 0});
  EXPECT_EQ(screen.PixelColor(1, 1), RGB(10, 20, 30));     // the old place
  EXPECT_EQ(screen.PixelColor(2, 0), RGB(245, 235, 225));  // the new place
  EXPECT_EQ(screen.PixelColor(3, 1), RGB(245, 235, 225));
  EXPECT_EQ(screen.PixelColor(4, 0), RGB(10, 20, 30));
}

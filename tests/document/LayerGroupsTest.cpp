/*
 * Checks the commands that act on a group of image layers, together with composing, thumbnails and
 * turning a text layer into an image. A test builds small flat-coloured layers over a grey 50
 * background of 300 x 200, puts their indexes in G_LayerGroup or passes them straight in, runs a
 * command and reads back positions, visibility or single pixels. Document, group, work area and
 * mask are globals, so state has to be set up before a test and cleared after it. Layer indexes
 * count from 1, 0 stands for the background, and a higher index is drawn over a lower one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DocumentFixture.h"
#include "KG_Lib/Mypix.h"
#include "base/FileFormats.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/KavroObject.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_LayerGroups.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

namespace {

class LayerGroups : public DocumentTest {
 protected:
  // The base set-up has to come first, because the lines after it already write through G_Output.
  void SetUp() override {
    DocumentTest::SetUp();
    MakePicture(*G_Output->Background, 300, 200, pf24bit, [](int, int, int) -> uint8_t { return 50; });
    G_WorkArea = TWorkArea{0, 0, 300, 200};
    G_LayerGroup.clear();
  }
  void TearDown() override {
    G_LayerGroup.clear();
    G_WorkArea = TWorkArea{};
    // A test's handler captures its local counter by reference. That counter no longer exists
    // here, so the handler must not stay installed.
    Editor_OnLayerGroupChanged = nullptr;
    DocumentTest::TearDown();
  }

  // An image layer of one grey level, opaque unless said otherwise.
  static int Add(int w, int h, int x, int y, uint8_t grey = 100, uint8_t alpha = ALPHA_OPAQUE) {
    // The picture dies when this function returns, while the layer is still read afterwards, so
    // the tests rely on the layer holding pixels of its own.
    TBitmap picture;
    MakePicture(picture, w, h, pf32bit, [=](int, int, int c) { return c == 3 ? alpha : grey; });
    TKavroObject obj;
    obj.Name = QStringLiteral("Layer");
    obj.Bitmap = &picture;
    obj.X = x;
    obj.Y = y;
    return Layers_AddImageLayer(obj, true, -1);
  }
  static TKavro_Output_Img_Layer& Layer(int i) { return *G_Output->ImgLayer(i); }
  // Flattens the positions to x, y, x, y in group order, so one comparison covers a whole group
  // and a failure prints all its coordinates.
  static std::vector<int> Positions(const std::vector<int32_t>& group) {
    std::vector<int> xy;
    for (int i : group) {
      xy.push_back(Layer(i).X);
      xy.push_back(Layer(i).Y);
    }
    return xy;
  }
  // The first byte of a pixel is enough because the pictures compared this way are grey. The step
  // is 4 or 3 bytes, so the same helper reads layers and the 24-bit background.
  static uint8_t Byte0(const TBitmap& b, int x, int y) {
    return b.ScanLine(y)[x * (b.PixelFormat() == pf32bit ? 4 : 3)];
  }
};

}  // namespace

TEST_F(LayerGroups, AlignAndMoveToTheWorkArea) {
  // Left, top, right, bottom, with the right and bottom edges exclusive: column 199 and row 149
  // are the last ones inside.
  G_WorkArea = TWorkArea{5, 7, 200, 150};
  // Lefts 0, 30, 50, right edges 9, 49, 59; tops 0, 5, 40, bottom edges 9, 14, 69.
  struct Case {
    int command;
    std::vector<int> expected;
  };
  // Work-area commands shift the group as one block: to the right, the last column 59 goes to 199,
  // so every left grows by 140. Centring takes middle from middle, 102.5 - 29.5 = 73 across and
  // 78.5 - 34.5 = 44 down. Align commands move each layer to the group's own extreme: aligned
  // right, the 20-wide layer ends at column 59 and so starts at 40. Command 15 expects the
  // starting positions back.
  const std::vector<Case> cases{
      {GROUP_TO_WORKAREA_LEFT, {5, 0, 35, 5, 55, 40}},      {GROUP_TO_WORKAREA_RIGHT, {140, 0, 170, 5, 190, 40}},
      {GROUP_TO_WORKAREA_TOP, {0, 7, 30, 12, 50, 47}},      {GROUP_TO_WORKAREA_BOTTOM, {0, 80, 30, 85, 50, 120}},
      {GROUP_CENTRE_HORIZONTALLY, {73, 0, 103, 5, 123, 40}}, {GROUP_CENTRE_VERTICALLY, {0, 44, 30, 49, 50, 84}},
      {GROUP_CENTRE, {73, 44, 103, 49, 123, 84}},           {GROUP_ALIGN_LEFT, {0, 0, 0, 5, 0, 40}},
      {GROUP_ALIGN_RIGHT, {50, 0, 40, 5, 50, 40}},           {GROUP_ALIGN_TOP, {0, 0, 30, 0, 50, 0}},
      {GROUP_ALIGN_BOTTOM, {0, 60, 30, 60, 50, 40}},         {15, {0, 0, 30, 5, 50, 40}},
  };
  const std::vector<int32_t> group{Add(10, 10, 0, 0), Add(20, 10, 30, 5), Add(10, 30, 50, 40)};
  for (const Case& c : cases) {
    // The same three layers serve all cases, so they are put back first; otherwise a case would
    // start from the result of the one before.
    const std::vector<int> start{0, 0, 30, 5, 50, 40};
    for (size_t k = 0; k < group.size(); ++k) {
      Layer(group[k]).X = start[2 * k];
      Layer(group[k]).Y = start[2 * k + 1];
    }
    const int undoBefore = G_CurrentProject->UndoPosition;
    G_LayerGroup = group;
    Layers_RunGroupCommand(c.command);
    EXPECT_EQ(Positions(group), c.expected) << "command " << c.command;
    EXPECT_EQ(G_LayerGroup, group) << "command " << c.command;
    // A command up to 14 must advance the undo position by at least one step per layer, three
    // here. Command 15 moves nothing and is left out of this check.
    if (c.command <= 14) {
      EXPECT_GE(G_CurrentProject->UndoPosition - undoBefore, 3) << "command " << c.command;
    }
  }
}

TEST_F(LayerGroups, CentringOneLayerUsesHalfItsRightEdge) {
  G_WorkArea = TWorkArea{0, 0, 1000, 1000};
  const int i = Add(100, 10, 0, 0);
  // The right edge is column 99, and 500 less half of 99 comes to 451, where centring by the width
  // of 100 would give 450.
  Group_RunCommand(GROUP_CENTRE_HORIZONTALLY, {i});
  EXPECT_EQ(Layer(i).X, 451);
}

TEST_F(LayerGroups, SpacingSpreadsTheInnerLayersCentres) {
  const int a = Add(10, 10, 100, 0), b = Add(10, 10, 0, 0), c = Add(10, 10, 10, 0);
  // Two layers are both outer ones, so there is nothing between them to move.
  Group_RunCommand(GROUP_SPACE_HORIZONTALLY, {b, c});
  EXPECT_EQ(Positions({a, b, c}), (std::vector<int>{100, 0, 0, 0, 10, 0}));
  // The order in the list does not matter: a is named first but lies rightmost. The outer centres
  // are 5 and 105, the middle one goes to 55, and less half the width of 10 that is a left of 50.
  Group_RunCommand(GROUP_SPACE_HORIZONTALLY, {a, b, c});
  EXPECT_EQ(Positions({a, b, c}), (std::vector<int>{100, 0, 0, 0, 50, 0}));
  // Vertically with heights 10, 20, 30, 10: outer centres 5 and 115, steps of 36.67 (37 and 73
  // rounded).
  const int d = Add(10, 20, 0, 0), f = Add(10, 30, 0, 3), g = Add(10, 10, 0, 110);
  Group_RunCommand(GROUP_SPACE_VERTICALLY, {a, d, f, g});
  EXPECT_EQ(Layer(a).Y, 0);
  EXPECT_EQ(Layer(g).Y, 110);
  // Sorted by top: a (0), d (0), f (3), g (110); d keeps its place first of the ties.
  EXPECT_EQ(Layer(d).Y, 5 + 37 - 10);
  EXPECT_EQ(Layer(f).Y, 5 + 73 - 15);
}

TEST_F(LayerGroups, MergeAndFlattenOfOneLayerOnlyEmptyTheGroup) {
  const int i = Add(10, 10, 3, 4);
  int fired = 0;
  Editor_OnLayerGroupChanged = [&](QObject*) { ++fired; };
  TBitmap before;
  // A copy, not a reference, since the comparison below must notice a change to the background
  // itself.
  before.Assign(*G_Output->Background);
  // With a single layer neither command may hide it, move it or draw it into the background, yet
  // each must still empty the group and report that once, hence two calls in all.
  for (int command : {GROUP_MERGE_WITH_BACKGROUND, GROUP_FLATTEN}) {
    G_LayerGroup = {i};
    Layers_RunGroupCommand(command);
    EXPECT_TRUE(G_LayerGroup.empty());
    EXPECT_TRUE(Layer(i).Visible);
    EXPECT_EQ(Positions({i}), (std::vector<int>{3, 4}));
    EXPECT_TRUE(PicturesEqual(before, *G_Output->Background));
  }
  EXPECT_EQ(fired, 2);
  // Entries naming no layer are passed over.
  Group_RunCommand(GROUP_ALIGN_LEFT, {0, i, 99, -3});
  EXPECT_EQ(Layer(i).X, 3);
}

TEST_F(LayerGroups, MergeWithBackgroundChangesOnlySelectedPixelsAndHidesTheLayers) {
  const int a = Add(10, 10, 0, 0, 100), b = Add(10, 10, 5, 0, 200), hidden = Add(10, 10, 0, 10, 250);
  Layer(hidden).Visible = false;
  // Selected: columns 0..7.
  G_Mask->InitBitmap(300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 8; ++x) G_Mask->MaskBitmap->ScanLine(y)[x] = 0;
  // Mask bytes of 0 mean selected, and the mask limits the merge once it is active.
  G_Mask->Active = true;
  G_LayerGroup = {a, b, hidden};
  Layers_RunGroupCommand(GROUP_MERGE_WITH_BACKGROUND);
  const TBitmap& bg = *G_Output->Background;
  // The area runs past the last layer row and column, so stray writes show too. Layer a covers
  // columns 0..9 and b covers 5..14 on top of it, so 0..4 become 100, 5..7 become 200, and from 8
  // on the background keeps 50. Rows 10..19 keep 50 as well, because the layer there was hidden.
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint8_t expected = y >= 10 || x >= 8 ? 50 : x < 5 ? 100 : 200;
      ASSERT_EQ(Byte0(bg, x, y), expected) << x << "," << y;
    }
  EXPECT_FALSE(Layer(a).Visible);
  EXPECT_FALSE(Layer(b).Visible);
  EXPECT_TRUE(G_LayerGroup.empty());
}

TEST_F(LayerGroups, RenderIntoBitmapDrawsRangesInsideTheWorkArea) {
  const int a = Add(4, 4, 0, 0, 100), b = Add(4, 4, 2, 0, 200);
  // The right edge 3 is exclusive, so drawing stops after column 2 although layer b reaches column
  // 5.
  G_WorkArea = TWorkArea{0, 0, 3, 300};
  TBitmap target;
  MakePicture(target, 8, 4, pf24bit, [](int, int, int) -> uint8_t { return 0; });
  // A range with an unset bound draws nothing.
  Layers_RenderIntoBitmap(target, false, false, false, true, true, {}, UnsetMarker, b, UnsetMarker, 1);
  EXPECT_EQ(Byte0(target, 0, 0), 0);
  Layers_RenderIntoBitmap(target, false, false, false, true, false, {}, a, b, UnsetMarker, UnsetMarker);
  EXPECT_EQ(Byte0(target, 1, 0), 100);
  EXPECT_EQ(Byte0(target, 2, 0), 200);
  EXPECT_EQ(Byte0(target, 3, 0), 0);  // outside the work area
  // Unlike a merge, rendering into a bitmap leaves the layers it drew visible.
  EXPECT_TRUE(Layer(a).Visible);
}

TEST_F(LayerGroups, FlattenComposesTheGroupOnATransparentCanvas) {
  const int a = Add(10, 10, 20, 30, 100), b = Add(10, 10, 25, 30, 200);
  // Makes the upper layer current, so the check below proves that flattening moves the current
  // index to the layer that receives the result.
  Layers_SetCurrentImageLayer(b);
  G_LayerGroup = {a, b};
  Layers_RunGroupCommand(GROUP_FLATTEN);
  EXPECT_TRUE(G_LayerGroup.empty());
  // The result replaces the picture of the group's first layer and is as large as the whole
  // canvas, so that layer moves to 0, 0. The other one is only hidden and keeps its index.
  EXPECT_EQ(Positions({a}), (std::vector<int>{0, 0}));
  EXPECT_FALSE(Layer(b).Visible);
  EXPECT_EQ(G_CurrentProject->CurrentImgLayerIndex, a);
  TBitmap flat;
  Layers_LoadBitmap(false, a, flat);
  ASSERT_EQ(flat.Width(), 300);
  ASSERT_EQ(flat.Height(), 200);
  ASSERT_EQ(flat.PixelFormat(), pf32bit);
  const auto px = [&](int x, int y, int c) { return flat.ScanLine(y)[x * 4 + c]; };
  // The samples sit on the borders: column 24 is the last that shows a, 25 the first under b, 34
  // the last of b, and 35 is already empty.
  EXPECT_EQ(px(20, 30, 0), 100);
  EXPECT_EQ(px(24, 39, 0), 100);
  EXPECT_EQ(px(25, 30, 0), 200);
  EXPECT_EQ(px(34, 39, 0), 200);
  EXPECT_EQ(px(22, 35, 3), ALPHA_OPAQUE);
  EXPECT_EQ(px(0, 0, 3), ALPHA_TRANSPARENT);
  EXPECT_EQ(px(35, 30, 3), ALPHA_TRANSPARENT);
}

TEST_F(LayerGroups, FlattenOnTransparentLeavesOutHiddenLayersAndTheBackground) {
  const int a = Add(2, 2, 1, 1, 100), hidden = Add(2, 2, 4, 1, 200);
  Layer(hidden).Visible = false;
  (void)a;
  TBitmap flat;
  Layers_Compose(flat, TCompositionCanvas::Transparent);
  ASSERT_EQ(flat.PixelFormat(), pf32bit);
  EXPECT_EQ(flat.Width(), 300);
  const auto px = [&](int x, int y, int c) { return flat.ScanLine(y)[x * 4 + c]; };
  EXPECT_EQ(px(1, 1, 0), 100);
  EXPECT_EQ(px(1, 1, 3), ALPHA_OPAQUE);
  EXPECT_EQ(px(4, 1, 3), ALPHA_TRANSPARENT);
  EXPECT_EQ(px(0, 0, 3), ALPHA_TRANSPARENT);
}

TEST_F(LayerGroups, ThumbnailsOfTheBackgroundAndOfALayer) {
  TBitmap empty, thumb;
  Editor_MakeThumbnail(empty, 1, 1, false, false, false, clWhite, 0);
  EXPECT_EQ(empty.Width(), 0);
  // Index 0 asks for the background. 300 x 200 fitted into 30 keeps its proportions and gives 30 x
  // 20.
  Layers_DrawThumbnail(0, thumb, 30, clWhite, 0, 30);
  EXPECT_EQ(thumb.Width(), 30);
  EXPECT_EQ(thumb.Height(), 20);
  EXPECT_EQ(Byte0(thumb, 5, 5), 50);
  // A layer held in memory gives its stored 32-bit thumbnail; FitMode 2 keeps it 32-bit.
  const int i = Add(40, 20, 0, 0, 100);
  Layers_DrawThumbnail(i, thumb, 20, clWhite, 2, 20);
  EXPECT_EQ(thumb.PixelFormat(), pf32bit);
  EXPECT_EQ(thumb.Width(), 20);
  EXPECT_EQ(thumb.Height(), 10);
  EXPECT_EQ(Byte0(thumb, 3, 3), 100);
}

TEST_F(LayerGroups, TextLayerBecomesAnImageLayerAndIsComposed) {
  // Both globals are set up before the text is converted; the container is also asked for the
  // staged copy further down.
  G_Pixlib.reset(Tmypix::Create(true));
  G_ObjectContainer = std::make_unique<TKavroObject_Container>();
  Layers_AddTextLayer(nullptr);
  TKavro_Output_Txt_Layer& text = *G_Output->TxtLayer(1);
  text.Text = QStringLiteral("Hi");
  text.FontName = QStringLiteral("DejaVu Sans");
  text.FontHeight = -20;
  text.Color = 0x0000FF;  // red
  text.X = 7;
  text.Y = 9;
  const int before = G_Output->ImgLayerCount();
  const int index = Layers_ConvertTextToImage(1);
  ASSERT_EQ(index, before + 1);
  TKavro_Output_Img_Layer& layer = Layer(index);
  EXPECT_EQ(Positions({index}), (std::vector<int>{7, 9}));
  TBitmap picture;
  Layers_LoadBitmap(false, index, picture);
  ASSERT_EQ(picture.PixelFormat(), pf32bit);
  EXPECT_GT(layer.GetWidth(), 5);
  int opaque = 0, clear = 0;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const uint8_t* p = picture.ScanLine(y) + x * 4;
      // Pixels are stored blue, green, red, so red sits in byte 2. Each pixel carries the text
      // colour, even a clear one, and the glyph shapes exist only in the fourth byte.
      EXPECT_EQ(p[2], 255);
      EXPECT_EQ(p[0], 0);
      opaque += p[3] == ALPHA_OPAQUE;
      clear += p[3] == ALPHA_TRANSPARENT;
    }
  EXPECT_GT(opaque, 0);
  EXPECT_GT(clear, 0);
  // There is one text layer, so index 5 names none and the answer is -1.
  EXPECT_EQ(Layers_ConvertTextToImage(5), -1);
  TKavroObject staged;
  ASSERT_TRUE(G_ObjectContainer->GetObject(-2, false, staged));
  // The fetched bitmap is taken over by the test, and this pointer frees it.
  const std::unique_ptr<TBitmap> stagedPicture(staged.Bitmap);
  EXPECT_EQ(staged.Name, QStringLiteral("Hi"));
  EXPECT_EQ(staged.X, 7);

  // Composed onto the transparent canvas (the image layer made from it hidden): the text colour
  // shows where the glyphs are; hidden, the text adds nothing.
  layer.Visible = false;
  TBitmap flat;
  const auto opaquePixels = [&] {
    Layers_Compose(flat, TCompositionCanvas::Transparent);
    int n = 0;
    for (int y = 0; y < flat.Height(); ++y)
      for (int x = 0; x < flat.Width(); ++x) {
        const uint8_t* p = flat.ScanLine(y) + x * 4;
        if (p[3] == ALPHA_OPAQUE) {
          ++n;
          EXPECT_EQ(p[2], 255);
        }
      }
    return n;
  };
  // The text layer survives its conversion and must compose to exactly as many opaque pixels as
  // the image made from it.
  EXPECT_EQ(opaquePixels(), opaque);
  text.Visible = false;
  EXPECT_EQ(opaquePixels(), 0);
  G_ObjectContainer.reset();
  G_Pixlib.reset();
}

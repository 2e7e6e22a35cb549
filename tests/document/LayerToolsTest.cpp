// The move, rotate and transform layer tools driven by the calls the canvas makes: press, drag
// steps, release, at two zooms; their handles, hit tests, geometry and pending previews.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "DocumentFixture.h"
#include "document/KavroObject.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Tool_MoveLayer_Types.h"
#include "document/Kavro_Editor_Tool_RotateLayer_Types.h"
#include "document/Kavro_Editor_Tool_TransformLayer_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"

namespace {

class LayerTools : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    G_Output->Background->SetPixelFormat(pf24bit);
    G_Output->Background->SetSize(400, 300);
    G_Tool_MoveLayer = std::make_unique<TKavro_EditingTool_MoveLayer>();
    G_Tool_RotateLayer = std::make_unique<TKavro_EditingTool_RotateLayer>();
    G_Tool_TransformLayer = std::make_unique<TKavro_EditingTool_TransformLayer>();
    Editor_OnLayerTransformStarted = [this](int32_t k) { Started = k; };
    View_Zoom = 1;
  }
  void TearDown() override {
    Editor_OnLayerTransformStarted = nullptr;
    G_Tool_MoveLayer.reset();
    G_Tool_RotateLayer.reset();
    G_Tool_TransformLayer.reset();
    View_Zoom = 0;
    DocumentTest::TearDown();
  }
  int32_t Add(int W, int H, int X, int Y) {
    TBitmap picture;
    picture.SetPixelFormat(pf32bit);
    picture.SetSize(W, H);
    for (int y = 0; y < H; ++y) std::fill_n(picture.ScanLine(y), W * 4, uint8_t(0));
    TKavroObject o;
    o.Name = QStringLiteral("L");
    o.Bitmap = &picture;
    o.X = X;
    o.Y = Y;
    const int32_t i = Layers_AddImageLayer(o, true, -1);
    G_CurrentProject->CurrentImgLayerIndex = i;
    return i;
  }
  TKavro_Output_Img_Layer& L(int32_t i) { return *G_Output->ImgLayer(i); }
  int32_t Started = 0;
};

TEST_F(LayerTools, HandlesAreHitWithinTheToleranceOfTheZoomInHandleOrder) {
  Add(100, 50, 10, 20);
  TKavro_EditingTool_MoveLayer& t = *G_Tool_MoveLayer;
  EXPECT_EQ(t.GetRightMidPoint(), (TPoint{109, 45}));
  EXPECT_EQ(t.GetBottomMidPoint(), (TPoint{60, 69}));
  // Zoom 4: one picture pixel; only the exact pixel hits.
  View_Zoom = 4;
  EXPECT_EQ(t.HitTestHandle(109, 45), 2);
  EXPECT_EQ(t.HitTestHandle(110, 45), 0);
  // Zoom 0.25: 16 picture pixels; a point near the right-centre and bottom-right handle gives 2.
  View_Zoom = 0.25f;
  EXPECT_EQ(t.HitTestHandle(124, 45), 2);
  EXPECT_EQ(t.HitTestHandle(100, 60), 2);
  EXPECT_EQ(t.HitTestHandle(60, 40), 0);
  // On a small layer the boxes overlap: a point exactly on a handle still takes that handle.
  L(G_CurrentProject->CurrentImgLayerIndex).StoredWidth = 100;
  G_Tool_MoveLayer->Engaged = false;
  const int32_t small = Add(10, 6, 0, 0);
  ASSERT_GT(small, 0);
  EXPECT_EQ(t.HitTestHandle(5, 5), 4);
  EXPECT_EQ(t.HitTestHandle(9, 5), 8);
  // The background has no handles.
  G_CurrentProject->CurrentImgLayerIndex = 0;
  EXPECT_EQ(t.HitTestHandle(109, 45), 0);
}

TEST_F(LayerTools, AMoveDragPutsTheLayerAtTheOffsetOfThePointer) {
  const int32_t i = Add(30, 30, 5, 5);
  TKavro_EditingTool_MoveLayer& t = *G_Tool_MoveLayer;
  int moved = 0;
  t.OnToolPointMoved = [&moved](TKavro_EditingTool*) { ++moved; };
  for (float zoom : {1.0f, 2.0f}) {
    View_Zoom = zoom;
    const int32_t x0 = L(i).X, y0 = L(i).Y;
    t.StartMove(nullptr, 15, 15, true, true, false, t.HitTestHandle(15, 15) != 0);
    EXPECT_FALSE(t.ResizeMode);
    t.SetToolBounds(20, 18, 15, 15);
    t.MoveToolPoint(25, 12);
    EXPECT_EQ(L(i).X, x0 + 10);
    EXPECT_EQ(L(i).Y, y0 - 3);
  }
  EXPECT_EQ(moved, 2);
  // Ends disabled: the end is reported and nothing moves.
  t.StartMove(nullptr, 15, 15, true, false, false, false);
  t.MoveToolPoint(50, 50);
  EXPECT_EQ(moved, 3);
  EXPECT_EQ(L(i).X, 25);
}

TEST_F(LayerTools, AResizeByAHandleKeepsProportionsAndStaysPendingUntilCommitted) {
  const int32_t i = Add(200, 100, 0, 0);
  TKavro_EditingTool_MoveLayer& t = *G_Tool_MoveLayer;
  L(i).KeepProportions = false;
  // Right handle dragged past the left side stops at one pixel.
  t.StartMove(nullptr, 199, 50, true, true, false, true);
  EXPECT_EQ(t.ResizeHandle, 2);
  const TInclusiveRect past = t.ComputeResizeFrame(-500, 50);
  EXPECT_EQ(past.Right, 0);
  EXPECT_EQ(past.Left, 0);
  // Wide with proportions: the top-left corner keeps the X drag and derives the top.
  L(i).KeepProportions = true;
  t.StartMove(nullptr, 0, 0, true, true, false, true);
  EXPECT_EQ(t.ResizeHandle, 5);
  const TInclusiveRect f = t.ComputeResizeFrame(100, 7);
  EXPECT_EQ(f.Left, 100);
  EXPECT_EQ(f.Top, 99 - 50);  // q x 99 = 49.5 rounds to the even 50
  t.MoveToolPoint(100, 7);
  EXPECT_EQ(L(i).GetWidth(), 100);
  EXPECT_EQ(L(i).GetHeight(), 51);
  EXPECT_EQ(L(i).X, 100);
  EXPECT_TRUE(t.Engaged);
  EXPECT_EQ(Started, 1);
  Layers_CommitEditingTool(1);
  EXPECT_FALSE(G_Output->WorkLayer->PendingCopy);
  EXPECT_EQ(L(i).GetWidth(), 100);
  BackgroundSave_WaitAll();
}

TEST_F(LayerTools, TheRotationHandleSitsEightyScreenPixelsOutAndTurnsTheLayer) {
  const int32_t i = Add(40, 20, 100, 100);
  TKavro_EditingTool_RotateLayer& t = *G_Tool_RotateLayer;
  EXPECT_EQ(t.GetLayerCentre(), (TPoint{120, 110}));
  EXPECT_EQ(t.GetHandlePoint(), (TPoint{200, 110}));
  View_Zoom = 2;
  EXPECT_EQ(t.GetHandlePoint(), (TPoint{160, 110}));
  EXPECT_TRUE(t.HitTestHandle(160, 110));
  EXPECT_FALSE(t.HitTestHandle(163, 110));
  // Dragged straight down from the centre: a quarter turn.
  t.StartRotate(nullptr, 160, 110, true, true, false);
  EXPECT_EQ(t.HandleGrabbed, 1);
  t.SetToolBounds(120, 150, 160, 110);
  EXPECT_DOUBLE_EQ(t.Angle, std::numbers::pi / 2);
  t.MoveToolPoint(120, 150);
  EXPECT_TRUE(t.Engaged);
  EXPECT_EQ(Started, 2);
  EXPECT_EQ(L(i).GetWidth(), 20);
  EXPECT_EQ(L(i).GetHeight(), 40);
  // A pointer on the centre gives pi + pi/2.
  EXPECT_DOUBLE_EQ(Tools_AngleAround(5, 5, 5, 5), std::numbers::pi * 1.5);
  Layers_CommitEditingTool(2);
  BackgroundSave_WaitAll();
}

TEST_F(LayerTools, TransformCornersFollowTheDragAndProjectTheLayer) {
  const int32_t i = Add(20, 10, 30, 40);
  TKavro_EditingTool_TransformLayer& t = *G_Tool_TransformLayer;
  t.InitCorners();
  // Two corners within the tolerance: top-left wins.
  View_Zoom = 0.25f;
  EXPECT_EQ(t.HitTestCorner(35, 41), 1);
  View_Zoom = 1;
  EXPECT_EQ(t.HitTestCorner(49, 49), 4);
  t.StartTransform(nullptr, 49, 49, true, true, false);
  EXPECT_EQ(t.GrabbedCorner, 4);
  t.SetToolBounds(69, 49, 49, 49);
  EXPECT_EQ(t.CornerOffsets[2], (TPoint{39, 9}));
  EXPECT_EQ(t.CornerOffsets[1], (TPoint{19, 0}));
  t.MoveToolPoint(69, 49);
  EXPECT_TRUE(t.Engaged);
  EXPECT_EQ(Started, 3);
  EXPECT_EQ(t.GrabbedCorner, 0);
  EXPECT_GT(L(i).GetWidth(), 20);
  Layers_CommitEditingTool(3);
  BackgroundSave_WaitAll();
}

}  // namespace

// A new current layer stack starts the object and layer tools afresh.
#include <gtest/gtest.h>

#include "DocumentFixture.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Tool_MoveLayer_Types.h"
#include "document/Kavro_Editor_Tool_RotateLayer_Types.h"
#include "document/Kavro_Editor_Tool_TransformLayer_Types.h"
#include "base/FileFormats.h"

using EditorOutput = DocumentTest;

// Puts three layer tools into the middle of a drag, replaces the output and checks that nothing of
// the drag is left, since its positions belong to the old stack.
TEST_F(EditorOutput, ANewStackClearsTheCurrentObjectAndResetsTheLayerTools) {
  G_ObjectContainer = std::make_unique<TKavroObject_Container>();
  int cleared = 0;
  G_ObjectContainer->OnCurrentObjectCleared = [&](TKavroObject_Container*) { ++cleared; };
  G_Tool_MoveLayer = std::make_unique<TKavro_EditingTool_MoveLayer>();
  G_Tool_RotateLayer = std::make_unique<TKavro_EditingTool_RotateLayer>();
  G_Tool_TransformLayer = std::make_unique<TKavro_EditingTool_TransformLayer>();
  // Half-way through a drag on the old stack.
  for (TKavro_EditingTool* t : {static_cast<TKavro_EditingTool*>(G_Tool_MoveLayer.get()),
                                static_cast<TKavro_EditingTool*>(G_Tool_RotateLayer.get()),
                                static_cast<TKavro_EditingTool*>(G_Tool_TransformLayer.get())}) {
    // These values differ from the rest state, so the checks below can tell a reset from fields
    // that were never touched.
    t->StartX = 5;
    t->DragY = 7;
    t->Live = true;
    t->DragEnabled = false;
  }
  G_Tool_RotateLayer->Angle = 0.5;
  G_Tool_RotateLayer->Engaged = true;
  G_Tool_RotateLayer->HandleGrabbed = 2;

  // SetUp has already created an output, so that one is freed before the new one is made. The two
  // calls together must report the cleared object exactly once.
  Editor_FreeOutput();
  Editor_CreateOutput();

  EXPECT_EQ(cleared, 1);
  for (const TKavro_EditingTool* t : {static_cast<TKavro_EditingTool*>(G_Tool_MoveLayer.get()),
                                      static_cast<TKavro_EditingTool*>(G_Tool_RotateLayer.get()),
                                      static_cast<TKavro_EditingTool*>(G_Tool_TransformLayer.get())}) {
    EXPECT_EQ(t->StartX, UnsetMarker);
    EXPECT_EQ(t->DragY, UnsetMarker);
    EXPECT_FALSE(t->Live);
    EXPECT_TRUE(t->DragEnabled);
  }
  EXPECT_EQ(G_Tool_RotateLayer->Angle, 0);
  EXPECT_FALSE(G_Tool_RotateLayer->Engaged);
  EXPECT_EQ(G_Tool_RotateLayer->HandleGrabbed, 0);
  // The tools are globals and would still be there for the next test.
  G_Tool_MoveLayer.reset();
  G_Tool_RotateLayer.reset();
  G_Tool_TransformLayer.reset();
  // The container's callback refers to the local counter, so the container must not outlive this
  // function.
  G_ObjectContainer.reset();
}

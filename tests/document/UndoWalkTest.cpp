#include <gtest/gtest.h>

#include <vector>

#include "DocumentFixture.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_UndoWalk.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

namespace {

// One paint step on layer 1: its pixels all become Value.
void Paint(uint8_t Value) {
  Undo_AddLayerRecord(1);
  TBitmap picture;
  Layers_LoadBitmap(false, 1, picture);
  for (int y = 0; y < picture.Height(); ++y) std::fill_n(picture.ScanLine(y), picture.Width() * 4, Value);
  Layers_StoreBitmap(1, picture, true);
}

std::shared_ptr<TBitmap> Layer() {
  auto picture = std::make_shared<TBitmap>();
  Layers_LoadBitmap(false, 1, *picture);
  return picture;
}

// Layer 1 of 5 x 4 over an 8 x 6 background, the steps' subject.
void AddLayer() {
  G_Output->Background->SetSize(8, 6);
  TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(G_Output->AddImgLayer());
  layer.Name = QStringLiteral("one");
  layer.StoredWidth = 5;
  layer.StoredHeight = 4;
  TBitmap start(5, 4, pf32bit);
  TempFile_SaveBitmap(start, TempFile_LayerBitmapName(1));
}

}  // namespace

using UndoWalk = DocumentTest;

TEST_F(UndoWalk, AFullRingIsWalkedBothWaysAndItsEndsDoNothing) {
  AddLayer();
  G_CurrentProject->UndoDepth = 3;
  EXPECT_FALSE(Undo_CanStepBack(*G_CurrentProject));
  std::vector<std::shared_ptr<TBitmap>> states{Layer()};
  for (uint8_t v : {20, 40, 60, 80}) {
    Paint(v);
    states.push_back(Layer());
  }
  ASSERT_EQ(G_CurrentProject->UndoPosition, 1);  // the fourth step overwrote the first
  EXPECT_FALSE(Undo_CanStepForward(*G_CurrentProject));
  for (int k = 3; k >= 1; --k) {
    ASSERT_TRUE(Undo_CanStepBack(*G_CurrentProject));
    Undo_StepBack();
    EXPECT_TRUE(PicturesEqual(*states[size_t(k)], *Layer())) << "undo to " << k;
  }
  // The oldest step kept is undone: one more undo changes nothing.
  EXPECT_FALSE(Undo_CanStepBack(*G_CurrentProject));
  Undo_StepBack();
  EXPECT_TRUE(PicturesEqual(*states[1], *Layer()));
  for (int k = 2; k <= 4; ++k) {
    ASSERT_TRUE(Undo_CanStepForward(*G_CurrentProject));
    Undo_StepForward();
    EXPECT_TRUE(PicturesEqual(*states[size_t(k)], *Layer())) << "redo to " << k;
  }
  EXPECT_FALSE(Undo_CanStepForward(*G_CurrentProject));
  Undo_StepForward();
  EXPECT_TRUE(PicturesEqual(*states[4], *Layer()));
  EXPECT_EQ(G_CurrentProject->UndoPosition, 1);
}

// A new depth keeps the newest steps the ring holds, up to the depth, and undo, redo and later
// steps go on in order: steps beyond a smaller depth are gone, a larger one holds more.
TEST_F(UndoWalk, ANewDepthKeepsTheNewestStepsInOrder) {
  struct Case {
    int Depth, Steps, Undone, NewDepth, Undoable, Redoable, StepsAfter;
  };
  const Case cases[] = {
      {200, 12, 0, 10, 10, 0, 0},   // shrunk below what is held
      {200, 12, 3, 10, 7, 3, 0},    // the steps to redo are the newest: the oldest undo steps go
      {200, 14, 12, 10, 0, 10, 0},  // more to redo than the depth: those nearest stay
      {10, 14, 0, 20, 10, 0, 6},    // a ring that went round, grown: later steps add to it
      {10, 13, 2, 12, 8, 2, 0},     // a ring that went round, with steps to redo
      {10, 14, 0, 6, 6, 0, 3},      // shrunk after going round; later steps wrap at the new end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.Depth << " -> " << c.NewDepth << ", " << c.Steps << " steps, "
                                    << c.Undone << " undone");
    G_CurrentProject->ResetUndo();
    while (G_Output->ImgLayerCount() > 0) G_Output->DeleteImgLayer(1);
    AddLayer();
    G_CurrentProject->UndoDepth = c.Depth;
    std::vector<std::shared_ptr<TBitmap>> states{Layer()};
    for (int k = 1; k <= c.Steps; ++k) {
      Paint(uint8_t(k * 7));
      states.push_back(Layer());
    }
    for (int k = 0; k < c.Undone; ++k) Undo_StepBack();
    Undo_SetDepth(*G_CurrentProject, c.NewDepth);
    EXPECT_EQ(G_CurrentProject->UndoDepth, c.NewDepth);
    int now = c.Steps - c.Undone;
    if (c.StepsAfter > 0) states.resize(size_t(now + 1));
    for (int k = 1; k <= c.StepsAfter; ++k) {
      Paint(uint8_t(200 + k));
      states.push_back(Layer());
      ++now;
    }
    const int undoable = c.Undoable + c.StepsAfter > c.NewDepth ? c.NewDepth : c.Undoable + c.StepsAfter;
    const int redoable = c.StepsAfter > 0 ? 0 : c.Redoable;
    int undone = 0;
    for (; Undo_CanStepBack(*G_CurrentProject) && undone <= c.NewDepth; ++undone) {
      Undo_StepBack();
      ASSERT_TRUE(PicturesEqual(*states[size_t(now - undone - 1)], *Layer())) << "undo " << undone + 1;
    }
    EXPECT_EQ(undone, undoable);
    for (int k = 0; k < undone; ++k) Undo_StepForward();
    ASSERT_TRUE(PicturesEqual(*states[size_t(now)], *Layer()));
    int redone = 0;
    for (; Undo_CanStepForward(*G_CurrentProject) && redone <= c.NewDepth; ++redone) Undo_StepForward();
    EXPECT_EQ(redone, redoable);
    EXPECT_TRUE(PicturesEqual(*states[size_t(now + redone)], *Layer()));
  }
}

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

}  // namespace

using UndoWalk = DocumentTest;

TEST_F(UndoWalk, AFullRingIsWalkedBothWaysAndItsEndsDoNothing) {
  G_Output->Background->SetSize(8, 6);
  TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(G_Output->AddImgLayer());
  layer.Name = QStringLiteral("one");
  layer.StoredWidth = 5;
  layer.StoredHeight = 4;
  TBitmap start(5, 4, pf32bit);
  TempFile_SaveBitmap(start, TempFile_LayerBitmapName(1));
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

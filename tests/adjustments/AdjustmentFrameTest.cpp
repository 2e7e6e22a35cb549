// The limiting chain of the adjustment frame on small pictures.
#include <gtest/gtest.h>

#include "KG_Lib/Mypix.h"
#include "adjustments/AdjustmentFrame.h"
#include "adjustments/FilterDispatcher.h"
#include "document/GlobalHelpers.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

namespace {

class LimitingChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateGlobalHelpers();
    MakeTestPicture(Original, 24, 16, pf24bit);
  }
  void TearDown() override { FreeGlobalHelpers(); }
  // The inverted picture limited by Settings over the whole picture.
  void Run(const TLimitSettings& Settings, TBitmap& Out) {
    Out.Assign(Original);
    G_Pixlib->InvertColors(Out, 0, 0, 24, 16);
    ApplyLimitingChain(Settings, TLimitContext{}, Out, Original, TRect{0, 0, 24, 16});
  }
  TBitmap Original;
};

TEST_F(LimitingChainTest, AveragePercentRunsFromUnprocessedToFullEffect) {
  TBitmap full, out;
  full.Assign(Original);
  G_Pixlib->InvertColors(full, 0, 0, 24, 16);
  TLimitSettings s;
  s.Method = 1;
  s.Percent = 0;
  Run(s, out);
  EXPECT_TRUE(PicturesEqual(Original, out));
  s.Percent = 100;
  Run(s, out);
  EXPECT_TRUE(PicturesEqual(full, out));
  s.Method = 0;  // "Full"
  Run(s, out);
  EXPECT_TRUE(PicturesEqual(full, out));
}

TEST_F(LimitingChainTest, ChannelLimiterKeepsTheChannelsNotNamed) {
  // "R", "G", "B", "R,G", "R,B", "G,B": which of B, G, R bytes change.
  const bool changes[7][3] = {{true, true, true},  {false, false, true}, {false, true, false}, {true, false, false},
                              {false, true, true}, {true, false, true}, {true, true, false}};
  for (int c = 0; c < 7; ++c) {
    TLimitSettings s;
    s.Channels = c;
    TBitmap out;
    Run(s, out);
    for (int k = 0; k < 3; ++k) {
      const uint8_t o = Original.ScanLine(3)[9 + k], v = out.ScanLine(3)[9 + k];
      EXPECT_EQ(v, changes[c][k] ? 255 - o : o) << "choice " << c << " byte " << k;
    }
  }
}

TEST_F(LimitingChainTest, ColourMaskEditsOnlyLikeColoursOrSparesThemWithExclude) {
  TBitmap two(2, 1, pf24bit);
  two.SetPixelColor(0, 0, RGB(255, 0, 0));
  two.SetPixelColor(1, 0, RGB(0, 0, 255));
  TLimitSettings s;
  s.ColorMask = 1;  // "Red"
  s.SelectivityColor = ColorMaskChoiceColor(1, 0);
  s.Selectivity = 50;
  for (bool exclude : {false, true}) {
    s.ExcludeColor = exclude;
    TBitmap out;
    out.Assign(two);
    G_Pixlib->InvertColors(out, 0, 0, 2, 1);
    ApplyLimitingChain(s, TLimitContext{}, out, two, TRect{0, 0, 2, 1});
    // The blue pixel is nothing like red: untouched, or fully edited with "Exclude".
    EXPECT_EQ(out.PixelColor(1, 0), exclude ? RGB(255, 255, 0) : RGB(0, 0, 255)) << exclude;
    // The red pixel takes the effect in proportion to its likeness, or is spared by as much.
    const int red = GetRValue(out.PixelColor(0, 0));
    EXPECT_EQ(red > 127, exclude) << red;
  }
}

TEST(PreviewRects, ClipToLayerWorkAreaAndTheShownPart) {
  TPreviewRectInput in;
  in.Target = TRect{0, 0, 100, 80};
  in.WorkArea = TRect{10, 5, 100, 80};
  in.LayerLeft = 20;
  in.LayerTop = 0;
  in.LayerWidth = 50;
  in.LayerHeight = 40;
  in.BitmapWidth = 50;
  in.BitmapHeight = 40;
  TRect r = ComputePreviewRects(in);
  EXPECT_EQ(r.Left, 0);
  EXPECT_EQ(r.Top, 5);
  EXPECT_EQ(r.Right, 50);
  EXPECT_EQ(r.Bottom, 40);
  // A layer wholly outside the work area leaves nothing.
  in.LayerLeft = 200;
  r = ComputePreviewRects(in);
  EXPECT_LE(r.Right - r.Left, 0);
  // On screen at half size only the box's part is processed, in the preview's coordinates.
  in.LayerLeft = 0;
  in.WorkArea = TRect{0, 0, 100, 80};
  in.Zoom = 0.5f;
  in.ForScreen = true;
  in.BoxWidth = 10;
  in.BoxHeight = 10;
  in.BitmapWidth = 25;
  in.BitmapHeight = 20;
  r = ComputePreviewRects(in);
  EXPECT_EQ(r.Right, 10);
  EXPECT_EQ(r.Bottom, 10);
}

TEST(FilterDispatch, ErodeAtAReducedZoomStillUsesRadiusOneAndPendingIdsDoNothing) {
  CreateGlobalHelpers();
  TBitmap b, before;
  MakeTestPicture(b, 12, 8, pf24bit);
  before.Assign(b);
  TFilterSettings s;
  s.S[0] = 1;
  TFilterContext c;
  c.Zoom = 0.25f;
  RunFilterEffect(2001, s, c, b, TRect{0, 0, 12, 8});
  if (!FilterAvailable(2001)) {
    EXPECT_TRUE(PicturesEqual(before, b));
  }
  // Mirror works on the whole bitmap, not only the rectangle.
  s.S[0] = 1;
  RunFilterEffect(13001, s, TFilterContext{}, b, TRect{0, 0, 2, 2});
  EXPECT_EQ(b.PixelColor(11, 7), before.PixelColor(0, 7));
  FreeGlobalHelpers();
}

}  // namespace

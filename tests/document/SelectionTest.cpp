#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

namespace {

// A 24-bit picture from rows of letters: each letter is a grey level ('a' = 100, 'b' = 101, ...;
// 'X' = 0, '#' = 200).
void FromRows(TBitmap& b, const std::vector<std::string>& rows) {
  MakePicture(b, int(rows[0].size()), int(rows.size()), pf24bit, [&](int x, int y, int) -> uint8_t {
    const char c = rows[size_t(y)][size_t(x)];
    if (c == 'X') return 0;
    if (c == '#') return 200;
    return uint8_t(100 + (c - 'a'));
  });
}

// The work cells over the picture as rows of '1' and '.' (cells outside the work record are '.').
std::vector<std::string> Taken(int width, int height) {
  std::vector<std::string> rows(size_t(height), std::string(size_t(width), '.'));
  const TKavroWorkMask& w = G_WorkMask;
  for (size_t cx = 0; cx < w.WorkCells.size(); ++cx)
    for (size_t cy = 0; cy < w.WorkCells[cx].size(); ++cy)
      if (w.WorkCells[cx][cy] == 1) rows[cy + size_t(w.OriginY)][cx + size_t(w.OriginX)] = '1';
  return rows;
}

TSelectionOptions Options(int tolerance, bool falloff = false, int strength = 0) {
  TSelectionOptions o;
  o.Tolerance = tolerance;
  o.DistanceFalloff = falloff;
  o.FalloffStrength = strength;
  return o;
}

bool SameRect(const TInclusiveRect& r, int l, int t, int rr, int b) {
  return r.Left == l && r.Top == t && r.Right == rr && r.Bottom == b;
}

class ColourSelection : public ::testing::Test {
 protected:
  void SetUp() override { G_WorkArea = TWorkArea{0, 0, 800, 800}; }
  void TearDown() override {
    G_WorkArea = TWorkArea{};
    Selection_ClearWandStack();
  }
};

}  // namespace

TEST_F(ColourSelection, ToleranceIsOneAndAHalfTimesTheSettingPerChannel) {
  // Seed 'a' = 100; 'p' = 115 and 'q' = 116 lie 15 and 16 away in each channel.
  TBitmap pic;
  FromRows(pic, {"apqa", "bXaa"});
  Selection_ColorRangeScan(pic, 0, 0, TInclusiveRect::FromEdges(0, 0, 3, 1), Options(0));
  EXPECT_EQ(Taken(4, 2), (std::vector<std::string>{"1..1", "..11"}));
  Selection_ColorRangeScan(pic, 0, 0, TInclusiveRect::FromEdges(0, 0, 3, 1), Options(10));
  EXPECT_EQ(Taken(4, 2), (std::vector<std::string>{"11.1", "1.11"}));
  EXPECT_TRUE(SameRect(G_WorkMask.WorkBounds, 0, 0, 3, 1));
}

TEST_F(ColourSelection, RangeTakesIslandsTheWandOnlyConnectedPixels) {
  TBitmap pic;
  FromRows(pic, {"aa#aa",
                 "aa#a#",
                 "###.#",
                 "a#a#a",
                 "aa#aa"});
  const std::vector<std::string> all{"11.11", "11.1.", ".....", "1.1.1", "11.11"};
  Selection_ColorRangeScan(pic, 0, 0, TInclusiveRect::FromEdges(0, 0, 4, 4), Options(0));
  EXPECT_EQ(Taken(5, 5), all);
  Selection_MagicWandFill(pic, 0, 0, TInclusiveRect::FromEdges(0, 0, 4, 4), Options(0));
  EXPECT_EQ(Taken(5, 5), (std::vector<std::string>{"11...", "11...", ".....", ".....", "....."}));
  EXPECT_TRUE(SameRect(G_WorkMask.WorkBounds, 0, 0, 1, 1));
  // The wand from the lower right corner: the pixel at (2, 3) is reached only diagonally.
  Selection_MagicWandFill(pic, 4, 4, TInclusiveRect::FromEdges(0, 0, 4, 4), Options(0));
  EXPECT_EQ(Taken(5, 5), (std::vector<std::string>{".....", ".....", ".....", "....1", "...11"}));
  EXPECT_TRUE(SameRect(G_WorkMask.WorkBounds, 3, 3, 4, 4));
}

TEST_F(ColourSelection, WandOnACheckerboardTakesOnlyTheSeed) {
  TBitmap pic;
  FromRows(pic, {"a#a#a", "#a#a#", "a#a#a", "#a#a#"});
  Selection_MagicWandFill(pic, 2, 1, TInclusiveRect::FromEdges(0, 0, 4, 3), Options(0));
  EXPECT_EQ(Taken(5, 4), (std::vector<std::string>{".....", "..1..", ".....", "....."}));
  EXPECT_TRUE(SameRect(G_WorkMask.WorkBounds, 2, 1, 2, 1));
}

TEST_F(ColourSelection, WandStaysInsideItsRectangleAndCountsFromItsCorner) {
  TBitmap pic;
  FromRows(pic, {"aaaaa", "aaaaa", "aaaaa", "aaaaa"});
  Selection_MagicWandFill(pic, 2, 2, TInclusiveRect::FromEdges(1, 1, 3, 2), Options(0));
  EXPECT_EQ(G_WorkMask.OriginX, 1);
  EXPECT_EQ(G_WorkMask.OriginY, 1);
  EXPECT_EQ(Taken(5, 4), (std::vector<std::string>{".....", ".111.", ".111.", "....."}));
  EXPECT_TRUE(SameRect(G_WorkMask.WorkBounds, 1, 1, 3, 2));
}

TEST_F(ColourSelection, FalloffShrinksTheToleranceToNothingAnEighthOfTheWorkAreaAway) {
  // Work area right 80: an eighth plus one is 11 pixels. Every pixel differs from the seed by 1;
  // tolerance 10 (15) at 100 %: at distance 10 Round(15 / 11) = 1 still takes it, at 11 it is 0.
  G_WorkArea = TWorkArea{0, 0, 80, 80};
  TBitmap pic;
  MakePicture(pic, 14, 1, pf24bit, [](int x, int, int) -> uint8_t { return x == 0 ? 100 : 101; });
  Selection_ColorRangeScan(pic, 0, 0, TInclusiveRect::FromEdges(0, 0, 13, 0), Options(10, true, 100));
  EXPECT_EQ(Taken(14, 1), (std::vector<std::string>{"11111111111..."}));
  // At 50 % the tolerance at distance 11 is Round(7.5) = 8.
  Selection_ColorRangeScan(pic, 0, 0, TInclusiveRect::FromEdges(0, 0, 13, 0), Options(10, true, 50));
  EXPECT_EQ(Taken(14, 1), (std::vector<std::string>{"11111111111111"}));
}

TEST_F(ColourSelection, OutOfRangeInputTakesNothingAndReadsNothingOutside) {
  TBitmap pic;
  FromRows(pic, {"aaa", "aaa"});
  struct Case {
    int seedX, seedY, l, t, r, b;
  };
  for (const Case& c : {Case{5, 0, 0, 0, 2, 1}, Case{-1, 0, 0, 0, 2, 1}, Case{0, 0, 0, 1, 2, 0},
                        Case{0, 0, 1, 0, 2, 1}, Case{0, 0, 5, 5, 9, 9}}) {
    SCOPED_TRACE(testing::Message() << c.seedX << "," << c.seedY << " in " << c.l << "," << c.t << "," << c.r << ","
                                    << c.b);
    Selection_MagicWandFill(pic, c.seedX, c.seedY, TInclusiveRect::FromEdges(c.l, c.t, c.r, c.b), Options(0));
    EXPECT_EQ(Taken(3, 2), (std::vector<std::string>{"...", "..."}));
  }
  // A rectangle larger than the picture is clipped to it.
  Selection_MagicWandFill(pic, 1, 1, TInclusiveRect::FromEdges(-10, -10, 100, 100), Options(0));
  EXPECT_EQ(Taken(3, 2), (std::vector<std::string>{"111", "111"}));
  EXPECT_TRUE(SameRect(G_WorkMask.WorkBounds, 0, 0, 2, 1));
  Selection_ColorRangeScan(pic, 1, 1, TInclusiveRect::FromEdges(-10, -10, 100, 100), Options(0));
  EXPECT_EQ(Taken(3, 2), (std::vector<std::string>{"111", "111"}));
  // Extreme options on an unset work area: every pixel matches, nothing overflows.
  G_WorkArea = TWorkArea{};
  Selection_ColorRangeScan(pic, 1, 1, TInclusiveRect::FromEdges(0, 0, 2, 1), Options(2147483647, true, 100));
  EXPECT_EQ(Taken(3, 2), (std::vector<std::string>{"111", "111"}));
  // Bottom above top: nothing.
  Selection_ColorRangeScan(pic, 0, 0, TInclusiveRect::FromEdges(0, 1, 2, 0), Options(0));
  EXPECT_EQ(Taken(3, 2), (std::vector<std::string>{"...", "..."}));
}

TEST_F(ColourSelection, WandFillsAPictureLargerThanItsQueue) {
  // Most pixels are queued twice, more than the queue holds: it is compacted on the way.
  TBitmap pic;
  MakePicture(pic, 1300, 1300, pf24bit, [](int, int, int) -> uint8_t { return 7; });
  Selection_MagicWandFill(pic, 650, 3, TInclusiveRect::FromEdges(0, 0, 1299, 1299), Options(0));
  EXPECT_TRUE(SameRect(G_WorkMask.WorkBounds, 0, 0, 1299, 1299));
  size_t taken = 0;
  for (const auto& column : G_WorkMask.WorkCells)
    for (uint8_t c : column) taken += c;
  EXPECT_EQ(taken, size_t(1300) * 1300);
}

// ---- Merging through the mask ----

namespace {

void Grey(TBitmap& b, int w, int h, int format, uint8_t v) {
  MakePicture(b, w, h, format, [v](int, int, int) { return v; });
}

uint8_t At(const TBitmap& b, int x, int y, int c = 0) {
  const int bpp = b.PixelFormat() == pf32bit ? 4 : b.PixelFormat() == pf24bit ? 3 : 1;
  return b.ScanLine(y)[x * bpp + c];
}

}  // namespace

TEST(MergeThroughMask, WeightsFollowTheMaskAndTheMode) {
  TBitmap source, target, mask;
  Grey(source, 4, 1, pf24bit, 0);
  ImgProc_InitGrey8(mask, 4, 1);
  const uint8_t m[4] = {0, 128, 255, 128};
  for (int x = 0; x < 4; ++x) mask.ScanLine(0)[x] = m[x];
  struct Case {
    int mode;
    uint8_t expected[4];
  };
  // Target 200, Source 0: mode 1 keeps the processed value where selected, mode 0 where not;
  // m = 0 is never touched. Only columns 0..2 lie in the rectangle.
  for (const Case& c : {Case{1, {200, 99, 0, 200}}, Case{0, {200, 100, 200, 200}}}) {
    Grey(target, 4, 1, pf24bit, 200);
    Selection_ApplyThroughMask(c.mode, source, target, TInclusiveRect::FromEdges(0, 0, 2, 0), mask);
    for (int x = 0; x < 4; ++x)
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(At(target, x, 0, ch), c.expected[x]) << c.mode << " " << x;
  }
  // A rectangle beyond every picture is clipped.
  Grey(target, 4, 1, pf24bit, 200);
  Selection_ApplyThroughMask(1, source, target, TInclusiveRect::FromEdges(-5, -5, 50, 50), mask);
  EXPECT_EQ(At(target, 2, 0), 0);
  EXPECT_EQ(At(target, 3, 0), 99);
}

TEST(MergeThroughMask, AtOffsetReadsTheSourceWhereItLies) {
  TBitmap source, target, mask;
  MakePicture(source, 2, 2, pf24bit, [](int x, int y, int) { return uint8_t(10 + x + 2 * y); });
  Grey(target, 4, 4, pf24bit, 200);
  ImgProc_InitGrey8(mask, 4, 4);
  Selection_ApplyAtOffsetThroughMask(1, source, target, 2, 1, TInclusiveRect::FromEdges(0, 0, 3, 3), mask);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool inside = x >= 1 && x <= 2 && y >= 2;
      EXPECT_EQ(At(target, x, y), inside ? 10 + (x - 1) + 2 * (y - 2) : 200) << x << "," << y;
    }
  // A source hanging over the target's edge.
  Grey(target, 4, 4, pf24bit, 200);
  Selection_ApplyAtOffsetThroughMask(1, source, target, -1, 3, TInclusiveRect::FromEdges(0, 0, 3, 3), mask);
  EXPECT_EQ(At(target, 3, 0), 12);
  EXPECT_EQ(At(target, 2, 0), 200);
}

class MergeIntoLayer : public DocumentTest {};

TEST_F(MergeIntoLayer, MixesAllFourBytesAtTheLayersPlace) {
  const int layer = G_Output->AddImgLayer();
  G_Output->ImgLayer(layer)->X = -1;
  G_Output->ImgLayer(layer)->Y = 1;
  TBitmap source, target, mask;
  Grey(source, 3, 2, pf32bit, 40);
  Grey(target, 3, 2, pf32bit, 240);
  ImgProc_InitGrey8(mask, 3, 2);
  mask.ScanLine(1)[0] = 0;  // canvas (0, 1) = layer pixel (1, 0) fully selected
  Selection_ApplyToLayerThroughMask(layer, 1, target, mask, source);
  // Layer column 0 lies off the canvas; row 1 below the mask.
  EXPECT_EQ(At(target, 0, 0, 3), 240);
  EXPECT_EQ(At(target, 1, 0, 0), 240);
  EXPECT_EQ(At(target, 1, 0, 3), 240);
  EXPECT_EQ(At(target, 2, 0, 0), 40);
  EXPECT_EQ(At(target, 2, 0, 3), 40);
  EXPECT_EQ(At(target, 2, 1, 0), 240);
}

TEST_F(MergeIntoLayer, AnEditOfALayerStaysWhereTheSelectionCoversIt) {
  // A layer at (2, 1); the edit made every pixel 200, the picture before was 40. Canvas row 1:
  // x = 2 selected cell (mask 0), 3 unselected (255), 4 a mask of 100 with no cell, 5 a cell over a
  // mask of 100; layer column 4 lies outside the edited rectangle.
  const int layer = G_Output->AddImgLayer();
  G_Output->ImgLayer(layer)->X = 2;
  G_Output->ImgLayer(layer)->Y = 1;
  G_Mask->SetSize(8, 3, true, true, true);
  const auto mark = [](int x, int y, uint8_t m, bool cell) {
    G_Mask->MaskBitmap->ScanLine(y)[x] = m;
    G_Mask->Cells[size_t(x)][size_t(y)] = cell;
  };
  mark(2, 1, 0, true);
  mark(4, 1, 100, false);
  mark(5, 1, 100, true);
  mark(6, 1, 0, true);
  TBitmap keep, target;
  Grey(keep, 5, 1, pf24bit, 40);
  Grey(target, 5, 1, pf24bit, 200);
  Selection_ConfineLayerEdit(layer, keep, target, TRect{0, 0, 4, 1});
  std::vector<int> row;
  for (int x = 0; x < 5; ++x) row.push_back(At(target, x, 0));
  EXPECT_EQ(row, (std::vector<int>{200, 40, (200 * 155 + 40 * 100) / 255, 200, 200}));
}

// ---- Working rectangle ----

TEST_F(MergeIntoLayer, WorkRectComesFromSelectionWorkAreaOrCanvas) {
  G_Output->Background->SetPixelFormat(pf24bit);
  G_Output->Background->SetSize(100, 80);
  G_WorkArea = TWorkArea{10, 5, 60, 50};
  G_Mask->Bounds = TInclusiveRect::FromEdges(2, 20, 70, 30);
  G_Mask->Active = true;
  struct Case {
    bool within, useSelection, active;
    int l, t, r, b;
  };
  for (const Case& c : {Case{true, true, true, 10, 20, 59, 30}, Case{false, true, true, 2, 20, 70, 30},
                        Case{true, true, false, 10, 5, 59, 49}, Case{true, false, true, 10, 5, 59, 49},
                        Case{false, false, true, 0, 0, 99, 79}}) {
    G_Mask->Active = c.active;
    Selection_UpdateWorkRect(c.within, c.useSelection);
    const TProcessRect& r = G_ProcessRect;
    EXPECT_EQ((std::vector<int>{r.Left, r.Top, r.Right, r.Bottom, r.EndX, r.EndY}),
              (std::vector<int>{c.l, c.t, c.r, c.b, c.r + 1, c.b + 1}))
        << c.within << c.useSelection << c.active;
  }
  G_WorkArea = TWorkArea{};
}

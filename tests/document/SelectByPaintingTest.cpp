// Selecting by painting, on a picture made here: the brush's denser half marks the cells once, the
// newly marked pixels show inverted, nothing beyond the work area. The tool on the canvas is
// tested through the window (tests/mainwindow/CanvasToolsTest.cpp).
#include <gtest/gtest.h>

#include "document/KavroBrush.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Tool_SelectByPainting.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"
#include "tests/base/SettingsFixture.h"

namespace {

class SelectByPainting : public SettingsTest {};

TEST_F(SelectByPainting, TheBrushMarksItsDenserHalfOnceAndShowsItInverted) {
  TKavroBrush brush;
  brush.SetBrushIndex(-1);
  brush.SetRadius(5);
  brush.SetHardness(100);
  const int64_t mean = Selection_BrushMean(brush);
  TMaskArray cells(40, std::vector<uint8_t>(30, 0));
  TBitmap before, picture;
  MakePicture(before, 40, 30, pf24bit, [](int, int, int) { return uint8_t(60); });
  picture.Assign(before);
  // The work area ends at x = 20, through the brush's square.
  const TWorkArea area{0, 0, 20, 30};
  Selection_PaintCells(cells, picture, brush, mean, {20, 15}, area);
  EXPECT_TRUE(cells[17][15]);
  EXPECT_EQ(picture.PixelColor(17, 15), RGB(195, 195, 195));
  EXPECT_FALSE(cells[20][15]);  // beyond the work area
  EXPECT_FALSE(cells[15][10]);  // the square's corner, outside the brush's circle
  const TInclusiveRect changed = ChangedBox(before, picture);
  EXPECT_GE(changed.Left, 15);
  EXPECT_LE(changed.Right, 19);
  // The same step again marks nothing new and inverts nothing back.
  TBitmap once;
  once.Assign(picture);
  Selection_PaintCells(cells, picture, brush, mean, {20, 15}, area);
  EXPECT_TRUE(PicturesEqual(once, picture));
}

}  // namespace

// The object stamp's and the deformer's pixel work, on pictures made here: the look of each stamp
// by the variation mode, the restore outside the work area, the turn, and the deformation's reach.
// The stamp on the canvas is tested through the window (tests/mainwindow/EditObjectsTest.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "document/KavroMask.h"
#include "document/Kavro_Editor_Tool_Stamp.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Canvas.h"
#include "support/PictureCompare.h"

namespace {

TColor At(const TBitmap& B, int X, int Y) {
  const uint8_t* p = B.ScanLine(Y) + X * (B.BitsPerPixel() / 8);
  return TColor(p[2] | (p[1] << 8) | (p[0] << 16));
}

// A 32-bit opaque picture of one colour.
std::unique_ptr<TBitmap> Plain32(int W, int H, Byte R, Byte G, Byte B) {
  auto p = std::make_unique<TBitmap>();
  MakePicture(*p, W, H, pf32bit, [=](int, int, int c) { return uint8_t(c == 0 ? B : c == 1 ? G : c == 2 ? R : 0); });
  return p;
}

// A 24-bit picture with a distinct colour at every pixel.
std::unique_ptr<TBitmap> Gradient24(int W, int H) {
  auto p = std::make_unique<TBitmap>();
  MakePicture(*p, W, H, pf24bit, [](int x, int y, int c) { return uint8_t(c == 0 ? 77 : c == 1 ? y * 3 : x * 3); });
  return p;
}

TEST(StampLook, VariationAmountsByMode) {
  TStampOptions options;
  options.FX[StampFX_Size] = true;
  // Random mode with variation 0 varies nothing.
  int32_t count = 0;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Stamp_NextLook(options, count).Size, 100);
  EXPECT_EQ(count, 20);
  // Decreasing, variation 50: the increment is 5 and the amount stops at 50.
  options.FXMode = 1;
  options.Variation = 50;
  options.Increment = Stamp_Increment(50);
  EXPECT_EQ(options.Increment, 5);
  count = 0;
  std::vector<double> sizes;
  for (int i = 0; i < 12; ++i) sizes.push_back(Stamp_NextLook(options, count).Size);
  EXPECT_EQ(sizes, (std::vector<double>{95, 90, 85, 80, 75, 70, 65, 60, 55, 50, 50, 50}));
  EXPECT_EQ(Deform_IntensityStep(60), 2);
  EXPECT_EQ(Deform_IntensityStep(20), 1);
}

TEST(StampRestore, TheWorkAreaRightAndBottomAreExclusive) {
  const std::unique_ptr<TBitmap> gradient = Gradient24(20, 20);
  const TBitmap& source = *gradient;
  TBitmap display(20, 20, pf24bit);
  display.Canvas().Brush.Color = clBlack;
  display.Canvas().FillRect({0, 0, 20, 20});
  Stamp_RestoreOutside(display, source, {0, 0, 20, 20}, {0, 0, 10, 10}, nullptr);
  EXPECT_EQ(At(display, 9, 9), clBlack);
  EXPECT_EQ(At(display, 10, 5), At(source, 10, 5));
  EXPECT_EQ(At(display, 5, 10), At(source, 5, 10));
}

TEST(StampLook, ATurnedStampGrowsItsFrameAndKeepsItsCorners) {
  const TStampOptions options;
  const std::unique_ptr<TBitmap> p = Plain32(20, 10, 0, 0, 255);
  TStampLook look;
  look.Angle = 90;
  Stamp_ApplyLook(*p, look, options, clBlack);
  ASSERT_EQ(std::pair(p->Width(), p->Height()), std::pair(10, 20));
  for (const auto& [x, y] : {std::pair(1, 1), std::pair(8, 18)})
    EXPECT_EQ(At(*p, x, y), RGB(0, 0, 255)) << x << "," << y;
  // At 45 degrees the new corners lie outside the object: see-through, the object whole inside.
  const std::unique_ptr<TBitmap> q = Plain32(20, 10, 0, 0, 255);
  look.Angle = 45;
  Stamp_ApplyLook(*q, look, options, clBlack);
  EXPECT_EQ(std::pair(q->Width(), q->Height()), std::pair(21, 21));
  EXPECT_EQ(q->ScanLine(0)[3], 255);
  EXPECT_EQ(At(*q, 10, 10), RGB(0, 0, 255));
}

TEST(Deformer, MovesPixelsOnlyWithinTheRadiusAndTheSelection) {
  const std::unique_ptr<TBitmap> gradient = Gradient24(60, 60);
  const TBitmap& source = *gradient;
  for (int type = 0; type < 4; ++type) {
    TBitmap display;
    display.Assign(source);
    TKavroMask mask;
    mask.SetSize(60, 60, true, false, true);
    for (int x = 0; x < 30; ++x) std::fill(mask.Cells[size_t(x)].begin(), mask.Cells[size_t(x)].end(), uint8_t(1));
    Deform_Around(display, source, {30, 30}, 20, 10, type, {0, 0, 60, 60}, &mask);
    int changed = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) {
        if (At(display, x, y) == At(source, x, y)) continue;
        ++changed;
        EXPECT_LE((x - 30) * (x - 30) + (y - 30) * (y - 30), 100) << type;
        EXPECT_LT(x, 30) << "outside the selection, type " << type;
      }
    EXPECT_GT(changed, 0) << type;
  }
}

}  // namespace

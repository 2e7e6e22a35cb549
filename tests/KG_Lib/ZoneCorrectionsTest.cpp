/*
 * Runs the zone corrections and the clarity operations on small generated pictures and compares
 * each result with an untouched copy. Most checks come in pairs: pixels outside a given rectangle
 * must be equal, and the picture as a whole must differ, so an operation that does nothing cannot
 * pass. The cases meant to do nothing are compared for full equality instead.
 */
#include <gtest/gtest.h>

#include "KG_Lib/BitmapEditor.h"
#include "RectInvariance.h"

namespace {
// Black and white stripes beside a grey gradient: the curves move the gradient, never 0 or 255.
void StripesAndGradient(TBitmap& b, int format) {
  // Byte 3 is alpha, at a fixed 150. The gradient starts at column 8 and peaks at 30 + 47 x 4 + 31
  // + 2 x 3 = 255, so it never wraps round to dark values.
  MakePicture(b, 48, 32, format, [](int x, int y, int c) {
    if (c == 3) return uint8_t(150);
    if (x < 8) return uint8_t(y % 2 ? 255 : 0);
    return uint8_t(30 + x * 4 + y + c * 3);
  });
}

::testing::AssertionResult StripesKept(const TBitmap& before, const TBitmap& after) {
  // The rectangle covers the gradient with inclusive edges, which leaves just the stripes in
  // columns 0 to 7 to be compared.
  return OutsideUnchanged(before, after, TInclusiveRect{8, 0, 47, 31});
}
}  // namespace

TEST(ZoneCorrections, MaskRadiusForSize) {
  EXPECT_EQ(Tbitmapeditor::MaskRadiusForSize(1000, 800), 3);
  EXPECT_EQ(Tbitmapeditor::MaskRadiusForSize(300, 200), 2);
  EXPECT_EQ(Tbitmapeditor::MaskRadiusForSize(4000, 3000), 6);
}

TEST(ZoneCorrections, BlackAndWhiteStayWhileMidtonesMove) {
  using Op = std::function<void(Tbitmapeditor&, TBitmap*, TInclusiveRect)>;
  // Each entry fixes the operation's own settings, so the loop below can run them all with one
  // signature, in both pixel formats.
  const struct { const char* name; Op op;
  } ops[] = {
      {"smart contrast", [](Tbitmapeditor& e, TBitmap* b, TInclusiveRect r) { e.SmartContrast(b, r, 255); }},
      {"smart decontrast", [](Tbitmapeditor& e, TBitmap* b, TInclusiveRect r) { e.SmartDecontrast(b, r, 255); }},
      {"exposure compensation",
       [](Tbitmapeditor& e, TBitmap* b, TInclusiveRect r) { e.SmartExposureCompensation(b, r, 50, 255); }},
      {"compress midtones",
       [](Tbitmapeditor& e, TBitmap* b, TInclusiveRect r) { e.CompressMidtones(b, r, 1, -1, 40); }},
      {"contrast curve", [](Tbitmapeditor& e, TBitmap* b, TInclusiveRect r) { e.SmartContrastCurve(b, r, 0); }},
      {"decontrast curve", [](Tbitmapeditor& e, TBitmap* b, TInclusiveRect r) { e.SmartDecontrastCurve(b, r, 0); }},
  };
  for (const auto& o : ops)
    for (int format : {pf24bit, pf32bit}) {
      TBitmap before, pic;
      StripesAndGradient(before, format);
      Copy(pic, before);
      Tbitmapeditor ed;
      o.op(ed, &pic, BE_WholeRect(pic));
      EXPECT_TRUE(StripesKept(before, pic)) << o.name;
      EXPECT_FALSE(PicturesEqual(before, pic)) << o.name;
      if (format == pf32bit) {
        // Alpha must survive in every pixel, inside the gradient as well as in the stripes.
        for (int y = 0; y < 32; ++y)
          for (int x = 0; x < 48; ++x) ASSERT_EQ(pic.ScanLine(y)[x * 4 + 3], 150) << o.name;
      }
    }
}

TEST(ZoneCorrections, RectangleAndSwitchedOffCases) {
  TBitmap before, pic;
  StripesAndGradient(before, pf24bit);
  Tbitmapeditor ed;
  Copy(pic, before);
  // These five calls work on the same picture and are judged by one comparison: three have a last
  // argument of 0, one has no bitmap, and one has a rectangle wholly outside the 48 x 32 picture.
  ed.SmartContrast(&pic, TInclusiveRect{0, 0, 47, 31}, 0);
  ed.CompressMidtones(&pic, TInclusiveRect{0, 0, 47, 31}, 1, -1, 0);
  ed.SmartExposureCompensation(&pic, TInclusiveRect{0, 0, 47, 31}, 50, 0);
  ed.SmartContrast(nullptr, TInclusiveRect{0, 0, 47, 31}, 255);
  ed.SmartContrast(&pic, TInclusiveRect{60, 60, 70, 70}, 255);
  EXPECT_TRUE(PicturesEqual(before, pic));
  for (auto op : {0, 1, 2}) {
    // A fresh copy for each operation, or the changes of the one before would satisfy the check
    // that something changed.
    Copy(pic, before);
    const TInclusiveRect r{12, 5, 40, 25};
    if (op == 0) ed.SmartContrast(&pic, r, 255);
    if (op == 1) ed.SmartExposureCompensation(&pic, r, 50, 255);
    if (op == 2) ed.CompressMidtones(&pic, r, 0, 3, 60);
    EXPECT_TRUE(OutsideUnchanged(before, pic, TInclusiveRect{12, 5, 40, 25})) << op;
    EXPECT_FALSE(PicturesEqual(before, pic)) << op;
  }
}

TEST(Clarity, ChangesTheRectangleButItsLastRowAndColumn) {
  TBitmap before, pic;
  // Blocks of 3 x 5 pixels give the operation edges to work on; the highest value, 170 + 59 + 10 =
  // 239, still fits a byte.
  MakePicture(before, 60, 40, pf24bit, [](int x, int y, int c) { return uint8_t(((x / 3 + y / 5) % 2 ? 170 : 60) + x + c * 5); });
  for (bool strong : {false, true}) {
    Copy(pic, before);
    Tbitmapeditor().Clarify(&pic, TInclusiveRect{6, 4, 50, 33}, strong);
    // The call was given 50 and 33 as its inclusive right and bottom edges; changes are accepted
    // only up to 49 and 32.
    EXPECT_TRUE(OutsideUnchanged(before, pic, TInclusiveRect{6, 4, 49, 32})) << strong;
    EXPECT_FALSE(PicturesEqual(before, pic)) << strong;
  }
  // A rectangle of one column has no mask to merge through.
  Copy(pic, before);
  Tbitmapeditor().ClarifyWithZones(&pic, TInclusiveRect{5, 0, 5, 39}, 0, 80, 2.0f, 2);
  Tbitmapeditor().Clarify(nullptr, TInclusiveRect{0, 0, 59, 39}, true);
  EXPECT_TRUE(PicturesEqual(before, pic));
}

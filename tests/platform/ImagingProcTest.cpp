#include <gtest/gtest.h>

#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

TEST(ImagingProc, HistAutoEqualizeSpreadsLevelsPerChannel) {
  TBitmap b;
  // Blue holds four levels in equal numbers; green one level; the fourth byte must stay.
  MakePicture(b, 4, 4, pf32bit, [](int x, int, int c) { return uint8_t(c == 0 ? 100 + x : c == 1 ? 60 : c == 2 ? 10 * x : 33); });
  TImageEnProc proc(&b);
  proc.HistAutoEqualize();
  TBitmap expected;
  MakePicture(expected, 4, 4, pf32bit, [](int x, int, int c) { return uint8_t(c == 0 ? 85 * x : c == 1 ? 60 : c == 2 ? 85 * x : 33); });
  EXPECT_TRUE(PicturesEqual(expected, b));
  TBitmap odd(2, 2, pf16bit);
  odd.ScanLine(0)[0] = 7;
  TImageEnProc(&odd).HistAutoEqualize();
  EXPECT_EQ(odd.ScanLine(0)[0], 7);
}

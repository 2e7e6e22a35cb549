#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Mypix.h"
#include "KG_Lib/Resample32bit.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/Types.h"
#include "support/PictureCompare.h"

namespace {

struct ThreadLimit {
  ~ThreadLimit() { BE_SetMaxThreads(0); }
};

// Noise over a gradient, so that a row taken from the wrong place or a band written twice shows.
void MakeNoisyPicture(TBitmap& b, int w, int h, TPixelFormat f) {
  if (f == pf8bit) {
    b.SetPixelFormat(pf8bit);
    BE_SetGrayPalette(b);
  }
  MakePicture(b, w, h, f, [](int x, int y, int c) {
    uint32_t s = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(c) * 83492791u;
    s = s * 134775813u + 1;
    return uint8_t((x + 2 * y + 40 * c) / 3 + (s >> 27));
  });
}

using Operation = std::function<void(TBitmap&)>;

struct OperationCase {
  std::string Name;
  TPixelFormat Format;
  Operation Run;
};

std::vector<OperationCase> Operations() {
  std::vector<OperationCase> ops;
  ops.push_back({"unsharp mask 24-bit", pf24bit,
                 [](TBitmap& b) { Tbitmapeditor().UnsharpMask(&b, BE_WholeRect(b), 60, 0, 0, 10, 0, 2.0f, 2.0); }});
  ops.push_back({"unsharp mask 8-bit, blended, part", pf8bit, [](TBitmap& b) {
                   Tbitmapeditor().UnsharpMask(&b, TInclusiveRect{0, 3, b.Width() - 1, b.Height() - 2}, 80, 0, -50, 40,
                                               17, 3.0f, 4.0);
                 }});
  ops.push_back({"unsharp mask 32-bit", pf32bit,
                 [](TBitmap& b) { Tbitmapeditor().UnsharpMask(&b, BE_WholeRect(b), 50, 0, 0, 0, 0, 2.0f, 1.5); }});
  for (const auto& k : ResampleKernelTable) {
    ops.push_back({std::string("resize to half, ") + k.Name, pf24bit, [&k](TBitmap& b) {
                     Resample32bit_Stretch24bit(b, std::max(1, b.Width() / 2), std::max(1, b.Height() / 2), k.Support,
                                                k.Kernel);
                   }});
  }
  ops.push_back({"resize up, Lanczos3 32-bit", pf32bit, [](TBitmap& b) {
                   Resample32bit_Stretch32bit(b, b.Width() + 3, b.Height() * 3 / 2, 3.0, KernelLanczos3);
                 }});
  ops.push_back({"resize to 3/5, Mitchell 8-bit", pf8bit, [](TBitmap& b) {
                   Resample32bit_Stretch8bit(b, std::max(1, b.Width() * 3 / 5), std::max(1, b.Height() * 3 / 5), 2.0,
                                             KernelMitchell);
                 }});
  ops.push_back({"resize nearest", pf24bit,
                 [](TBitmap& b) { Tbitmapeditor().ResizeNearest(&b, b.Width() * 2 / 3 + 1, b.Height() * 3 / 4); }});
  ops.push_back({"resize bilinear", pf32bit, [](TBitmap& b) {
                   TImageEnProc proc(&b);
                   proc.Resample(b.Width() * 3 / 4 + 1, b.Height() * 2 / 3, 3);
                 }});
  ops.push_back({"rotate 17 degrees", pf24bit, [](TBitmap& b) {
                   Tbitmapeditor().RotateDegrees(&b, false, 17, Point(b.Width() / 2, b.Height() / 2), 0xFFFFFF);
                 }});
  // A small angle: the tall narrow pictures would grow far too large at a steep one.
  ops.push_back({"rotate -0.5 degrees, grown, 32-bit", pf32bit, [](TBitmap& b) {
                   Tbitmapeditor().RotateDegrees(&b, true, -0.5, Point(b.Width() / 3, 10), int32_t(0x80102030));
                 }});
  // Screen (a tabled mode) and Difference, over a second picture placed off the corner.
  for (const int mode : {4, 7}) {
    ops.push_back({"blend of two pictures, mode " + std::to_string(mode), pf24bit, [mode](TBitmap& b) {
                     TBitmap top;
                     MakeNoisyPicture(top, b.Width(), b.Height(), pf24bit);
                     Tmypix pix(true);
                     pix.BlendBitmapAt(mode, top, b, b.Width() / 3, -2, 30);
                     pix.BlendBitmaps(top, b, 70, mode, 0, 1, b.Width(), b.Height());
                     pix.BlendBitmaps(top, b, 100, mode, 1, 0, b.Width(), b.Height());
                     pix.BlendBitmapKeep(mode, top, b, 0, 0, 0, 3, b.Width(), b.Height() - 1, 0.25);
                   }});
  }
  return ops;
}

}  // namespace

// Every row is computed by one band whatever the split: the bytes never depend on the thread count.
TEST(ThreadCount, OneThreadAndManyGiveTheSameBytes) {
  ThreadLimit restore;
  for (const int width : {1, 7, 33, 6001}) {
    // Tall enough that even the narrow pictures are split into bands.
    const int height = width == 1 ? 3000 : std::max(48, 300000 / width);
    for (const auto& op : Operations()) {
      SCOPED_TRACE(op.Name + ", width " + std::to_string(width));
      TBitmap source, one, many;
      MakeNoisyPicture(source, width, height, op.Format);
      one.Assign(source);
      many.Assign(source);
      BE_SetMaxThreads(1);
      op.Run(one);
      BE_SetMaxThreads(5);
      op.Run(many);
      EXPECT_TRUE(PicturesEqual(one, many));
    }
  }
}

/*
 * Builds test bitmaps byte by byte and compares bitmaps pixel by pixel. Both generators only
 * supply a fill function; one shared routine sets format and size and writes the rows. That
 * routine, the comparison and the bounding box all step through a row by the bytes per pixel
 * looked up from the format, where 0 stands for a format without whole-byte handling here.
 */
#include "support/PictureCompare.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/vcl/Bitmap.h"

namespace {
int BytesPerPixelOf(const TBitmap& b) {
  switch (b.PixelFormat()) {
    case pf8bit: return 1;
    case pf15bit:
    case pf16bit: return 2;
    case pf24bit: return 3;
    case pf32bit:
    case pfDevice: return 4;
    default: return 0;
  }
}
}  // namespace

::testing::AssertionResult PicturesEqual(const TBitmap& expected, const TBitmap& actual, int tolerance) {
  // Format and size must match first, since the loops below index both pictures with the expected
  // one's dimensions and pixel stride.
  if (expected.PixelFormat() != actual.PixelFormat())
    return ::testing::AssertionFailure() << "pixel format " << actual.PixelFormat() << ", expected "
                                         << expected.PixelFormat();
  if (expected.Width() != actual.Width() || expected.Height() != actual.Height())
    return ::testing::AssertionFailure() << "size " << actual.Width() << "x" << actual.Height() << ", expected "
                                         << expected.Width() << "x" << expected.Height();
  const int bpp = BytesPerPixelOf(expected);
  // Tolerance plays no part in this branch: colours must be identical.
  if (bpp == 0) {  // sub-byte formats: compare whole rows
    for (int y = 0; y < expected.Height(); ++y)
      for (int x = 0; x < expected.Width(); ++x)
        if (expected.PixelColor(x, y) != actual.PixelColor(x, y))
          return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << ")";
    return ::testing::AssertionSuccess();
  }
  for (int y = 0; y < expected.Height(); ++y) {
    const uint8_t* e = expected.ScanLine(y);
    const uint8_t* a = actual.ScanLine(y);
    for (int x = 0; x < expected.Width(); ++x) {
      for (int c = 0; c < bpp; ++c) {
        // Widened to int so the difference keeps its sign: 3 against 250 gives -247, hence 247.
        const int ev = e[x * bpp + c], av = a[x * bpp + c];
        if (std::abs(ev - av) > tolerance) {
          std::ostringstream s;
          s << "first difference at (" << x << ", " << y << ") byte " << c << ": got " << av << ", expected " << ev
            << " (tolerance " << tolerance << "); pixel got [";
          for (int k = 0; k < bpp; ++k) s << (k ? "," : "") << int(a[x * bpp + k]);
          s << "] expected [";
          for (int k = 0; k < bpp; ++k) s << (k ? "," : "") << int(e[x * bpp + k]);
          s << "]";
          return ::testing::AssertionFailure() << s.str();
        }
      }
    }
  }
  // For pf8bit the bytes compared above are palette indices, so equal ones could still show
  // different colours.
  if (expected.PixelFormat() == pf8bit && expected.Palette() != actual.Palette())
    return ::testing::AssertionFailure() << "palettes differ";
  return ::testing::AssertionSuccess();
}

void MakePicture(TBitmap& b, int width, int height, int pixelFormat,
                 const std::function<uint8_t(int, int, int)>& fill) {
  b.SetPixelFormat(TPixelFormat(pixelFormat));
  b.SetSize(width, height);
  const int bpp = BytesPerPixelOf(b);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < bpp; ++c) row[x * bpp + c] = fill(x, y, c);
  }
}

void MakeTestPicture(TBitmap& b, int width, int height, int pixelFormat) {
  MakePicture(b, width, height, pixelFormat, [&](int x, int y, int c) {
    // A side of 1 divides by 1 instead of 0. With width 5, wx is 4 and x = 0, 1, 4 gives 0, 63,
    // 255.
    const int wx = width > 1 ? width - 1 : 1, hy = height > 1 ? height - 1 : 1;
    switch (c) {
      case 0: return uint8_t(x * 255 / wx);
      case 1: return uint8_t(y * 255 / hy);
      case 2: return uint8_t(((x + y) * 37) & 0xFF);
      default: return uint8_t((x * 7 + y * 13) & 0xFF);
    }
  });
}

void MakeScatteredPicture(TBitmap& b, int width, int height, int pixelFormat, uint32_t seed) {
  // The lambda advances this function's own copy of seed once per byte, so the picture depends on
  // MakePicture's order: rows, then pixels, then channels.
  MakePicture(b, width, height, pixelFormat, [&](int, int, int) {
    seed = seed * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    return uint8_t(seed >> 24);
  });
}

TInclusiveRect ChangedBox(const TBitmap& before, const TBitmap& after) {
  // Starts inside out so the first differing pixel sets all four edges: for 10x8, a lone change at
  // (3, 2) turns 10, 8, -1, -1 into 3, 2, 3, 2.
  TInclusiveRect r = TInclusiveRect::FromEdges(before.Width(), before.Height(), -1, -1);
  const int bpp = BytesPerPixelOf(before);
  for (int y = 0; y < before.Height(); ++y)
    for (int x = 0; x < before.Width(); ++x)
      if (!std::equal(before.ScanLine(y) + x * bpp, before.ScanLine(y) + (x + 1) * bpp, after.ScanLine(y) + x * bpp))
        r = {std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x), std::max(r.Bottom, y)};
  return r;
}

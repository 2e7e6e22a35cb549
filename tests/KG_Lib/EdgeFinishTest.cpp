// The edge finders' pictures are grey, so their later steps run on one byte a pixel: on one thread
// and on several they give the bytes of the plain 24-bit chain kept below (the steps as they ran
// on the three equal bytes of each pixel).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KG_Lib/BEClassesLibrary_Gray.h"
#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/GBlur.h"
#include "KG_Lib/ImgSource_Wrapper.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "support/PlainEdges.h"

namespace {

struct TThreads {
  explicit TThreads(int32_t n) { BE_SetMaxThreads(n); }
  ~TThreads() { BE_SetMaxThreads(0); }
};

// The thickening's blur with vector steps no wider than Widest, for the test's life.
struct TThickenSteps {
  explicit TThickenSteps(int32_t widest) { Tbitmapeditor::SetThickenSteps(widest); }
  ~TThickenSteps() { Tbitmapeditor::SetThickenSteps(2); }
};

TInclusiveRect Whole(const TBitmap& b) { return TInclusiveRect::FromSize(b.Width(), b.Height()); }

// The thickening as it ran on the 24-bit picture.
void PlainThicken(TBitmap& b, int32_t radius, int32_t level) {
  Tbitmapeditor e;
  GBlur_GaussianBlur(b, radius);
  TImageEnProc(&b).HistAutoEqualize();
  e.ThresholdKeep(&b, Whole(b), level);
  e.UnsharpMask(&b, Whole(b), 80, 0, -50, 40, 0, 3, radius);
}

// An edge-like grey picture: faint noise, bright lines of several widths and a soft ramp, so that
// every step (the equalising, the threshold, the sharpening) has levels on both sides.
void EdgeLikeGrey(TBitmap& b, int32_t w, int32_t h, uint32_t seed) {
  b.SetPixelFormat(pf24bit);
  b.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      int32_t v = int32_t(seed >> 27) + (x * 40) / std::max(w, 1);
      if (x % 37 < 2 || y % 23 == 0 || (x + y) % 51 < 3) v += 150 + int32_t((seed >> 20) & 63);
      uint8_t* p = b.ScanLine(y) + 3 * x;
      p[0] = p[1] = p[2] = uint8_t(std::min(v, 255));
    }
}

// Colour noise in stripes of strong and faint contrast, for edges of every strength.
void StripedNoise(TBitmap& b, int32_t w, int32_t h, TPixelFormat format, uint32_t seed) {
  b.SetPixelFormat(format);
  b.SetSize(w, h);
  const int32_t bpp = b.BitsPerPixel() / 8;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w * bpp; ++x)
      b.ScanLine(y)[x] = uint8_t(((seed = seed * 1103515245u + 12345u) >> 16) & (y % 50 < 25 ? 255 : 15));
}

// A finder's last steps as they ran on its 24-bit edge picture Make left in a cut-out of Rect.
void PlainFinish(TBitmap& b, TInclusiveRect r, const std::function<void(TBitmap&)>& make, bool equalize,
                 double edgeSize, int32_t level) {
  TBitmap c;
  BE_CopyRect(c, b, r);
  make(c);
  c.SetPixelFormat(pf24bit);
  if (equalize) TImageEnProc(&c).HistAutoEqualize();
  if (edgeSize > 1) PlainThicken(c, int32_t(Round(edgeSize)), level);
  b.Canvas().Draw(std::max(0, r.Left), std::max(0, r.Top), c);
}

// The engine's Canny levels of a W x H grey plane (rows as the engine gets them) as the plain
// passes made them: smoothing, derivatives, lengths, thinning across the gradient and hysteresis.
std::vector<uint8_t> PlainCanny(const std::vector<uint8_t>& bytes, int32_t w, int32_t h, double sigma, double low,
                                double high) {
  using KGEdge::TEdgePlane;
  TEdgePlane grey, gx, gy, length;
  grey.Resize(w, h);
  for (size_t i = 0; i < bytes.size(); ++i) grey.V[i] = bytes[i];
  PlainGaussianSmooth(grey, sigma);
  PlainSobel(grey, gx, gy);
  length.Resize(w, h);
  float strongest = 0;
  for (size_t i = 0; i < length.V.size(); ++i)
    strongest = std::max(strongest, length.V[i] = std::hypot(gx.V[i], gy.V[i]));
  std::vector<uint8_t> candidate(length.V.size(), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const float m = length.At(x, y);
      if (!(m > 0)) continue;
      const float ax = std::fabs(gx.At(x, y)), ay = std::fabs(gy.At(x, y));
      int32_t dx = 1, dy = 0;
      if (ay <= ax * 0.41421356f) {
      } else if (ax <= ay * 0.41421356f) {
        dx = 0;
        dy = 1;
      } else {
        dy = (gx.At(x, y) > 0) == (gy.At(x, y) > 0) ? 1 : -1;
      }
      const float before = length.Clamped(x - dx, y - dy), after = length.Clamped(x + dx, y + dy);
      candidate[size_t(y) * size_t(w) + size_t(x)] = dx == 0 ? (m >= before && m > after) : (m > before && m >= after);
    }
  const float hi = float(std::max(0.0, high) * strongest), lo = std::min(hi, float(std::max(0.0, low) * strongest));
  return PlainHysteresis(length, candidate, lo, hi);
}

bool SameBytes(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
  const size_t row = size_t(a.Width()) * size_t(a.BitsPerPixel() / 8);
  for (int32_t y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), row) != 0) return false;
  return true;
}

}  // namespace

TEST(EdgeFinish, ThickeningAGreyPictureGivesThePlainChainsBytes) {
  struct TCase {
    int32_t W, H, Radius, Level;
  };
  // Odd sizes large enough for bands and for the blur's threads, whose rows end in every kind of
  // vector step and a few pixels after them; bands of fewer rows than the blur reaches, which write
  // their blurred rows over rows their neighbours read; a single row and column. Each with the
  // blur in floats and in integers of eight and of sixteen lanes (on AVX2, sixteen in two halves).
  const TCase cases[] = {{613, 457, 3, 100}, {613, 457, 2, 150}, {401, 333, 5, 125}, {997, 45, 3, 100},
                         {260, 31, 7, 110},  {1, 41, 3, 150},    {43, 1, 2, 100},    {90, 75, 1, 120}};
  for (const TCase& c : cases)
    for (int32_t threads : {1, 4, 8})
      for (int32_t steps : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " radius " << c.Radius << " level " << c.Level
                                        << " threads " << threads << " vector steps " << steps);
        TThreads t(threads);
        TThickenSteps s(steps);
        TBitmap pic, want;
        EdgeLikeGrey(pic, c.W, c.H, 17u + uint32_t(c.W));
        want.Assign(pic);
        PlainThicken(want, c.Radius, c.Level);
        Tbitmapeditor().ThickenEdges(&pic, c.Radius, c.Level);
        EXPECT_TRUE(SameBytes(pic, want));
      }
}

TEST(EdgeFinish, ThickeningAColourPictureKeepsThePlainChain) {
  TBitmap pic, want;
  EdgeLikeGrey(pic, 97, 61, 5);
  pic.ScanLine(30)[3 * 40 + 2] ^= 0x40;  // one pixel with a colour
  want.Assign(pic);
  PlainThicken(want, 3, 150);
  Tbitmapeditor().ThickenEdges(&pic, 3, 150);
  EXPECT_TRUE(SameBytes(pic, want));
}

TEST(EdgeFinish, FindersGiveThePlainChainsBytes) {
  struct TCase {
    const char* Finder;
    TPixelFormat Format;
    TInclusiveRect Rect;
    double EdgeSize;
  };
  // Every layout; rectangles inside the picture and past its edges; with and without thickening.
  const TCase cases[] = {
      {"sobel", pf24bit, {0, 0, 610, 402}, 3},   {"sobel", pf24bit, {37, 11, 500, 390}, 0},
      {"sobel", pf24bit, {-7, -3, 300, 900}, 2}, {"sobel", pf32bit, {-5, 20, 700, 300}, 2},
      {"sobel", pf8bit, {3, 3, 200, 150}, 3},    {"sobel", pf24bit, {5, 350, 609, 402}, 5},
      {"sobel", pf24bit, {20, 30, 20, 400}, 1},  {"canny", pf24bit, {0, 0, 610, 402}, 3},
      {"canny", pf24bit, {-7, 19, 300, 900}, 0}, {"canny", pf32bit, {5, 5, 400, 300}, 2},
      {"edges2", pf24bit, {0, 0, 610, 402}, 3},  {"edges2", pf24bit, {-7, 19, 300, 900}, 0},
      {"edges2", pf32bit, {5, 5, 400, 300}, 3},
  };
  TImgSource engine;
  Tbitmapeditor editor(&engine);
  for (const TCase& c : cases)
    for (int32_t threads : {1, 4}) {
      SCOPED_TRACE(testing::Message() << c.Finder << " format " << int(c.Format) << " edge size " << c.EdgeSize
                                      << " threads " << threads);
      TThreads t(threads);
      TBitmap pic, want;
      StripedNoise(pic, 611, 403, c.Format, 29);
      if (c.Format == pf8bit) BE_SetGrayPalette(pic);
      want.Assign(pic);
      const std::string finder = c.Finder;
      if (finder == "sobel") {
        PlainFinish(
            want, c.Rect, [](TBitmap& cut) { TImageEnProc(&cut).EdgeDetect_Sobel(); }, true, c.EdgeSize, 100);
        Tbitmapeditor().FindEdgesSobel(&pic, c.Rect, c.EdgeSize);
      } else if (finder == "canny") {
        const auto make = [&](TBitmap& cut) {
          BE_GrayLevelInPlace(cut);
          editor.ImgSrcCannyEdges(&cut, Whole(cut), 1.7, 0.125, 0.25);
          cut.SetPixelFormat(pf24bit);
          editor.Invert(&cut, Whole(cut));
        };
        PlainFinish(want, c.Rect, make, false, c.EdgeSize, 150);
        editor.FindEdgesCanny(&pic, c.Rect, c.EdgeSize, 1.7, 0.125, 0.25);
      } else {
        const auto make = [&](TBitmap& cut) {
          editor.MedianFilter(&cut, Whole(cut), int32_t(Round(c.EdgeSize / 4 + 1)), 1.0);
          TImageEnProc(&cut).EdgeDetect_ShenCastan(2 / 100.0 + 0.89, 0.9, 7, 0, true);
          cut.SetPixelFormat(pf24bit);
          editor.Invert(&cut, Whole(cut));
        };
        PlainFinish(want, c.Rect, make, false, c.EdgeSize, 150 - 5 * 2);
        editor.FindEdges2(&pic, c.Rect, c.EdgeSize, 2);
      }
      EXPECT_TRUE(SameBytes(pic, want));
    }
}

TEST(EdgeFinish, CannyGivesThePlainPassesBytes) {
  struct TCase {
    int32_t W, H;
    double Sigma, Low, High;
  };
  // Odd sizes; no smoothing; thresholds that keep many and few lines; a single row and column.
  const TCase cases[] = {{611, 403, 1.7, 0.125, 0.25},
                         {301, 207, 0, 0.05, 0.1},
                         {257, 199, 3.1, 0.3, 0.6},
                         {1, 47, 1.0, 0.1, 0.3},
                         {53, 1, 1.0, 0.1, 0.3}};
  TImgSource engine;
  Tbitmapeditor editor(&engine);
  for (const TCase& c : cases)
    for (int32_t threads : {1, 4}) {
      SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " sigma " << c.Sigma << " threads " << threads);
      TThreads t(threads);
      TBitmap pic;
      StripedNoise(pic, c.W, c.H, pf8bit, 41);
      // The engine counts rows from the bottom.
      std::vector<uint8_t> bytes;
      for (int32_t y = c.H - 1; y >= 0; --y) bytes.insert(bytes.end(), pic.ScanLine(y), pic.ScanLine(y) + c.W);
      const std::vector<uint8_t> want = PlainCanny(bytes, c.W, c.H, c.Sigma, c.Low, c.High);
      if (c.W > 100) {
        EXPECT_GT(std::count(want.begin(), want.end(), 255), c.W);
      }
      editor.ImgSrcCannyEdges(&pic, Whole(pic), c.Sigma, c.Low, c.High);
      int32_t wrong = 0;
      for (int32_t y = 0; y < c.H; ++y)
        wrong += std::memcmp(pic.ScanLine(y), want.data() + size_t(c.H - 1 - y) * size_t(c.W), size_t(c.W)) != 0;
      EXPECT_EQ(wrong, 0);
    }
}

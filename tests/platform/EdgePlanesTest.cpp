// The edge detectors' plane steps run in row bands: on several threads they give, to the bit, what
// the plain pixel-by-pixel passes below give (the steps as they were written first).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/imaging/EdgeMaps.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"
#include "support/PlainEdges.h"

namespace {

using KGEdge::TEdgePlane;

bool SameBits(const TEdgePlane& a, const TEdgePlane& b) {
  return a.W == b.W && a.H == b.H && std::memcmp(a.V.data(), b.V.data(), a.V.size() * sizeof(float)) == 0;
}

// Luminance-like levels: sums of weighted bytes, as the detectors' planes hold.
TEdgePlane NoisyPlane(int32_t w, int32_t h) {
  TEdgePlane p;
  p.Resize(w, h);
  uint32_t seed = 977;
  for (float& v : p.V) {
    seed = seed * 1103515245u + 12345u;
    v = 0.114f * float(seed >> 24) + 0.587f * float((seed >> 16) & 255) + 0.299f * float((seed >> 8) & 255);
  }
  return p;
}

// The Shen-Castan detector's levels as a single pass computed them: the exponential filter along
// each row, then along each column, the signs, the rated crossings and the hysteresis.
void PlainIsefLine(float* v, int32_t n, ptrdiff_t step, float b) {
  if (n < 2) return;
  std::vector<float> fwd(static_cast<size_t>(n)), bwd(static_cast<size_t>(n));
  const float a = 1 - b;
  fwd[0] = v[0];
  for (int32_t i = 1; i < n; ++i) fwd[size_t(i)] = a * v[i * step] + b * fwd[size_t(i - 1)];
  bwd[size_t(n - 1)] = v[(n - 1) * step];
  for (int32_t i = n - 2; i >= 0; --i) bwd[size_t(i)] = a * v[i * step] + b * bwd[size_t(i + 1)];
  for (int32_t i = 0; i < n; ++i) v[i * step] = (fwd[size_t(i)] + bwd[size_t(i)] - a * v[i * step]) / (1 + b);
}

std::vector<uint8_t> PlainShenCastan(const TBitmap& b, double ratio, double smoothing, int32_t window) {
  TEdgePlane lum;
  KGEdge::LuminancePlane(b, lum);
  TEdgePlane smooth = lum;
  const int32_t w = lum.W, h = lum.H;
  const float factor = float(std::clamp(smoothing, 0.0, 0.999));
  for (int32_t y = 0; y < h; ++y) PlainIsefLine(&smooth.At(0, y), w, 1, factor);
  for (int32_t x = 0; x < w; ++x) PlainIsefLine(&smooth.At(x, 0), h, w, factor);
  std::vector<int8_t> sign(lum.V.size());
  for (size_t i = 0; i < sign.size(); ++i) {
    const float d = smooth.V[i] - lum.V[i];
    sign[i] = d > 1e-3f ? 1 : (d < -1e-3f ? -1 : 0);
  }
  std::vector<uint8_t> candidate(sign.size(), 0);
  TEdgePlane gradient;
  gradient.Resize(w, h);
  const int32_t half = std::max(1, window / 2);
  std::vector<float> rated;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      if (sign[i] <= 0) continue;
      if (!((x > 0 && sign[i - 1] < 0) || (x + 1 < w && sign[i + 1] < 0) || (y > 0 && sign[i - size_t(w)] < 0) ||
            (y + 1 < h && sign[i + size_t(w)] < 0)))
        continue;
      double sumPos = 0, sumNeg = 0;
      int32_t nPos = 0, nNeg = 0;
      for (int32_t wy = std::max(0, y - half); wy <= std::min(h - 1, y + half); ++wy)
        for (int32_t wx = std::max(0, x - half); wx <= std::min(w - 1, x + half); ++wx) {
          const size_t j = size_t(wy) * size_t(w) + size_t(wx);
          if (sign[j] > 0) {
            sumPos += lum.V[j];
            ++nPos;
          } else {
            sumNeg += lum.V[j];
            ++nNeg;
          }
        }
      if (nPos == 0 || nNeg == 0) continue;
      const float g = float(std::fabs(sumPos / nPos - sumNeg / nNeg));
      if (!(g > 0)) continue;
      gradient.V[i] = g;
      candidate[i] = 1;
      rated.push_back(g);
    }
  if (rated.empty()) return std::vector<uint8_t>(lum.V.size(), 0);
  const size_t k = size_t(std::clamp(ratio, 0.0, 1.0) * double(rated.size() - 1));
  std::sort(rated.begin(), rated.end());
  return PlainHysteresis(gradient, candidate, rated[k] / 2, rated[k]);
}

// Noise in stripes of strong and faint contrast, so that there are crossings of every rating.
void StripedNoise(TBitmap& b, uint32_t seed) {
  const int32_t bpp = b.BitsPerPixel() / 8;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width() * bpp; ++x)
      b.ScanLine(y)[x] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16) & (y % 50 < 25 ? 255 : 15);
}

// The Sobel levels of the W x H rectangle at X0, Y0 of B as the plain passes make them, the
// rectangle's border repeated, one byte a pixel row after row.
std::vector<uint8_t> PlainSobelLevels(const TBitmap& b, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  const int32_t bpp = b.BitsPerPixel() / 8;
  TEdgePlane lum, gx, gy;
  lum.Resize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = b.ScanLine(y0 + y) + (x0 + x) * bpp;
      lum.At(x, y) = bpp == 1 ? float(p[0]) : 0.114f * p[0] + 0.587f * p[1] + 0.299f * p[2];
    }
  PlainSobel(lum, gx, gy);
  std::vector<uint8_t> levels(size_t(w) * size_t(h));
  for (size_t i = 0; i < levels.size(); ++i)
    levels[i] = uint8_t(std::min(255.0f, std::nearbyint(std::hypot(gx.V[i], gy.V[i]) / 4)));
  return levels;
}

class EdgePlanes : public ::testing::Test {
 protected:
  void SetUp() override { BE_SetMaxThreads(4); }
  void TearDown() override { BE_SetMaxThreads(0); }
};

}  // namespace

TEST_F(EdgePlanes, SmoothingAndSobelGiveThePlainPassesBits) {
  struct TCase {
    int32_t W, H;
    double Sigma;
  };
  // Odd sizes; planes thinner than the kernel, and a kernel wider than the plane.
  const TCase cases[] = {{613, 401, 1.0}, {613, 401, 2.7}, {1, 37, 1.5}, {37, 1, 1.5}, {5, 3, 4.0}, {1, 1, 2.0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " sigma " << c.Sigma);
    TEdgePlane banded = NoisyPlane(c.W, c.H), plain = banded;
    KGEdge::GaussianSmooth(banded, c.Sigma);
    PlainGaussianSmooth(plain, c.Sigma);
    EXPECT_TRUE(SameBits(banded, plain));
    TEdgePlane gx, gy, px, py;
    KGEdge::SobelGradients(plain, gx, gy);
    PlainSobel(plain, px, py);
    EXPECT_TRUE(SameBits(gx, px));
    EXPECT_TRUE(SameBits(gy, py));
  }
}

TEST_F(EdgePlanes, SobelPictureGivesThePlainPassesBytes) {
  struct TCase {
    int32_t W, H;
    TPixelFormat Format;
  };
  // Every layout; a row or a column of one and two pixels, where both ends are the border.
  const TCase cases[] = {{611, 403, pf8bit}, {611, 403, pf24bit}, {611, 403, pf32bit},
                         {1, 37, pf24bit},   {2, 29, pf32bit},    {41, 1, pf24bit}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " format " << int(c.Format));
    TBitmap b(c.W, c.H, c.Format);
    const int32_t bpp = b.BitsPerPixel() / 8, channels = bpp == 1 ? 1 : 3;
    StripedNoise(b, 31);
    TBitmap want;
    want.Assign(b);
    const std::vector<uint8_t> levels = PlainSobelLevels(b, 0, 0, c.W, c.H);
    for (int32_t y = 0; y < b.Height(); ++y)
      for (int32_t x = 0; x < b.Width(); ++x)
        for (int32_t ch = 0; ch < channels; ++ch) want.ScanLine(y)[x * bpp + ch] = levels[size_t(y * c.W + x)];
    TImageEnProc(&b).EdgeDetect_Sobel();
    int32_t wrong = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
      wrong += std::memcmp(b.ScanLine(y), want.ScanLine(y), size_t(b.Width() * bpp)) != 0;
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(EdgePlanes, SobelLevelsOverTheRectanglesOwnRowsGiveThePlainPassesBytes) {
  struct TCase {
    int32_t W, H;
    TPixelFormat Format;
    int32_t X0, Y0, RectW, RectH, Threads;
  };
  // Rectangles inside the picture and on its edges; many bands of a few rows, each writing over
  // rows its neighbours read; widths around the steps of eight and sixteen pixels.
  const TCase cases[] = {{611, 403, pf24bit, 0, 0, 611, 403, 1}, {611, 403, pf24bit, 0, 0, 611, 403, 4},
                         {611, 60, pf24bit, 37, 3, 500, 57, 8},  {203, 97, pf32bit, 5, 11, 17, 80, 8},
                         {150, 90, pf8bit, 40, 0, 110, 90, 8},   {33, 41, pf24bit, 1, 1, 9, 39, 8},
                         {40, 1, pf24bit, 0, 0, 40, 1, 1},       {1, 30, pf24bit, 0, 0, 1, 30, 8}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " format " << int(c.Format) << " rectangle " << c.X0
                                    << ", " << c.Y0 << ", " << c.RectW << " x " << c.RectH << " threads " << c.Threads);
    BE_SetMaxThreads(c.Threads);
    TBitmap b(c.W, c.H, c.Format);
    StripedNoise(b, 13);
    TBitmap before;
    before.Assign(b);
    const std::vector<uint8_t> levels = PlainSobelLevels(b, c.X0, c.Y0, c.RectW, c.RectH);
    std::array<int64_t, 256> counts{}, want{};
    for (uint8_t v : levels) ++want[v];
    ASSERT_TRUE(TImageEnProc(&b).EdgeLevelsInPlace_Sobel(c.X0, c.Y0, c.RectW, c.RectH, counts));
    const int32_t bpp = b.BitsPerPixel() / 8, at = c.X0 * bpp;
    int32_t wrong = 0;
    for (int32_t y = 0; y < c.H; ++y) {
      const bool inside = y >= c.Y0 && y < c.Y0 + c.RectH;
      const uint8_t *row = b.ScanLine(y), *old = before.ScanLine(y);
      // Inside: the levels from the rectangle's first byte, the rest of the row as it was.
      bool same = std::memcmp(row, old, size_t(at)) == 0;
      if (inside)
        same &= std::memcmp(row + at, levels.data() + size_t(y - c.Y0) * size_t(c.RectW), size_t(c.RectW)) == 0;
      const int32_t from = inside ? at + c.RectW : at;
      same &= std::memcmp(row + from, old + from, size_t(c.W * bpp - from)) == 0;
      wrong += !same;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(counts, want);
  }
}

TEST_F(EdgePlanes, ShenCastanGivesThePlainPassesBytes) {
  struct TCase {
    int32_t W, H;
    TPixelFormat Format;
  };
  // Odd sizes, runs of columns cut short, a single row and a single column.
  const TCase cases[] = {
      {611, 403, pf24bit}, {301, 257, pf8bit}, {130, 97, pf32bit}, {1, 53, pf24bit}, {67, 1, pf24bit}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " format " << int(c.Format));
    TBitmap b(c.W, c.H, c.Format);
    StripedNoise(b, 7);
    const std::vector<uint8_t> levels = PlainShenCastan(b, 0.9, 0.9, 7);
    if (c.W > 100 && c.H > 50) {
      EXPECT_GT(std::count(levels.begin(), levels.end(), 255), c.W);
    }
    const int32_t bpp = b.BitsPerPixel() / 8, channels = bpp == 1 ? 1 : 3;
    TBitmap want;
    want.Assign(b);
    for (int32_t y = 0; y < c.H; ++y)
      for (int32_t x = 0; x < c.W; ++x)
        for (int32_t ch = 0; ch < channels; ++ch)
          want.ScanLine(y)[x * bpp + ch] = levels[size_t(y) * size_t(c.W) + size_t(x)];
    TImageEnProc(&b).EdgeDetect_ShenCastan(0.9, 0.9, 7, 0, true);
    int32_t wrong = 0;
    for (int32_t y = 0; y < c.H; ++y) wrong += std::memcmp(b.ScanLine(y), want.ScanLine(y), size_t(c.W * bpp)) != 0;
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(EdgePlanes, GradientLevelsRoundAtTheHalvesAsTheDoubleRootDoes) {
  // Lengths at each half a level between 0 and 255 and a little either side of it, where a root
  // taken in singles could round to the other level; sixteen and more at a time, and a few after.
  std::vector<float> gx, gy;
  for (int32_t n = 0; n <= 256; ++n) {
    const float half = float(4 * n + 2);
    for (float x : {std::nextafter(half, 0.0f), half, std::nextafter(half, 2000.0f)})
      for (int32_t k = 0; k < 48; ++k) {
        gx.push_back(n % 2 ? x : -x);
        gy.push_back(float(k) * 0.0053f);
      }
  }
  for (int32_t i = 0; i < 7; ++i) {
    gx.push_back(float(3 * i));  // a 3-4-5 length
    gy.push_back(float(-4 * i));
  }
  std::vector<uint8_t> levels(gx.size());
  KGEdge::GradientLevels(gx.data(), gy.data(), int32_t(gx.size()), levels.data());
  int32_t wrong = 0;
  for (size_t i = 0; i < gx.size(); ++i)
    wrong += levels[i] != uint8_t(std::min(255.0f, std::nearbyint(std::hypot(gx[i], gy[i]) / 4)));
  EXPECT_EQ(wrong, 0);
}

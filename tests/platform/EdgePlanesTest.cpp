// The edge detectors' plane steps run in row bands: on several threads they give, to the bit, what
// the plain pixel-by-pixel passes below give (the steps as they were written first).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/imaging/EdgeMaps.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"

namespace {

using KGEdge::TEdgePlane;

void PlainGaussianSmooth(TEdgePlane& plane, double sigma) {
  if (!(sigma > 0) || plane.W < 1 || plane.H < 1) return;
  const std::vector<float> k = KGEdge::GaussianKernel(sigma, plane.W, plane.H);
  const int32_t radius = int32_t(k.size() / 2);
  TEdgePlane tmp = plane;
  for (int32_t y = 0; y < plane.H; ++y)
    for (int32_t x = 0; x < plane.W; ++x) {
      float s = 0;
      for (int32_t i = -radius; i <= radius; ++i) s += k[size_t(i + radius)] * plane.Clamped(x + i, y);
      tmp.At(x, y) = s;
    }
  for (int32_t y = 0; y < plane.H; ++y)
    for (int32_t x = 0; x < plane.W; ++x) {
      float s = 0;
      for (int32_t i = -radius; i <= radius; ++i) s += k[size_t(i + radius)] * tmp.Clamped(x, y + i);
      plane.At(x, y) = s;
    }
}

void PlainSobel(const TEdgePlane& p, TEdgePlane& gx, TEdgePlane& gy) {
  gx.Resize(p.W, p.H);
  gy.Resize(p.W, p.H);
  for (int32_t y = 0; y < p.H; ++y)
    for (int32_t x = 0; x < p.W; ++x) {
      const float a = p.Clamped(x - 1, y - 1), b = p.Clamped(x, y - 1), c = p.Clamped(x + 1, y - 1);
      const float d = p.Clamped(x - 1, y), f = p.Clamped(x + 1, y);
      const float g = p.Clamped(x - 1, y + 1), h = p.Clamped(x, y + 1), i = p.Clamped(x + 1, y + 1);
      gx.At(x, y) = (c + 2 * f + i) - (a + 2 * d + g);
      gy.At(x, y) = (g + 2 * h + i) - (a + 2 * b + c);
    }
}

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
  for (const TPixelFormat f : {pf8bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(int(f));
    TBitmap b(611, 403, f);
    const int32_t bpp = b.BitsPerPixel() / 8, channels = bpp == 1 ? 1 : 3;
    uint32_t seed = 31;
    for (int32_t y = 0; y < b.Height(); ++y)
      for (int32_t x = 0; x < b.Width() * bpp; ++x)
        b.ScanLine(y)[x] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16) & (y % 50 < 25 ? 255 : 15);
    TBitmap want;
    want.Assign(b);
    TEdgePlane lum, gx, gy;
    lum.Resize(b.Width(), b.Height());
    for (int32_t y = 0; y < b.Height(); ++y)
      for (int32_t x = 0; x < b.Width(); ++x) {
        const uint8_t* p = b.ScanLine(y) + x * bpp;
        lum.At(x, y) = channels == 1 ? float(p[0]) : 0.114f * p[0] + 0.587f * p[1] + 0.299f * p[2];
      }
    PlainSobel(lum, gx, gy);
    for (int32_t y = 0; y < b.Height(); ++y)
      for (int32_t x = 0; x < b.Width(); ++x) {
        const auto level = uint8_t(std::min(255.0f, std::nearbyint(std::hypot(gx.At(x, y), gy.At(x, y)) / 4)));
        for (int32_t c = 0; c < channels; ++c) want.ScanLine(y)[x * bpp + c] = level;
      }
    TImageEnProc(&b).EdgeDetect_Sobel();
    int32_t wrong = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
      wrong += std::memcmp(b.ScanLine(y), want.ScanLine(y), size_t(b.Width() * bpp)) != 0;
    EXPECT_EQ(wrong, 0);
  }
}

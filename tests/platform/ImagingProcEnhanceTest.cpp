// The automatic enhancements against a plain reference: the surround blur one pixel at a time,
// the logarithms from the library, the mean and deviation in one running sum over the planes,
// the library's rounding to bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging/ImagingProc.h"
#include "platform/isource/ISourceImage.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"
#include "support/PictureCompare.h"

namespace {

using TValues = std::vector<float>;

// Bpp is the step in bytes from pixel to pixel, Channels how many of those bytes are worked on. A
// 32-bit pixel gives 4 and 3, so its fourth byte is neither read nor written here.
struct TRefLayout {
  int Bpp, Channels, W, H;
};

TRefLayout LayoutOf(const TBitmap& b) {
  const int bpp = b.PixelFormat() == pf8bit ? 1 : b.PixelFormat() == pf24bit ? 3 : 4;
  return {bpp, bpp == 1 ? 1 : 3, b.Width(), b.Height()};
}

TValues ChannelOf(const TBitmap& b, const TRefLayout& l, int c) {
  TValues p(size_t(l.W) * size_t(l.H));
  for (int y = 0; y < l.H; ++y)
    for (int x = 0; x < l.W; ++x) p[size_t(y) * size_t(l.W) + size_t(x)] = b.ScanLine(y)[x * l.Bpp + c];
  return p;
}

void PutChannel(TBitmap& b, const TRefLayout& l, int c, const TValues& p) {
  for (int y = 0; y < l.H; ++y)
    for (int x = 0; x < l.W; ++x) b.ScanLine(y)[x * l.Bpp + c] = ISrc::Clamp8(p[size_t(y) * size_t(l.W) + size_t(x)]);
}

// Area means of blocks of f x f pixels, a Gaussian blur of them, and each pixel's bilinear
// interpolation between the four nearest blurred means.
TValues Surround(const TValues& p, int w, int h, double sigma) {
  // The longer side over 256, rounded up, so the reduced picture is at most 256 cells either way.
  // For 803 x 603 pixels f is 1058 / 256 = 4.
  const int f = std::max(1, (std::max(w, h) + 255) / 256);
  // Rounded up so that the part blocks get a cell too: 201 x 151 cells, the last column and the
  // last row made of blocks only 3 pixels deep.
  const int rw = (w + f - 1) / f, rh = (h + f - 1) / f;
  ISrc::TPlane small;
  small.Resize(rw, rh, 1);
  // Part blocks hold fewer pixels (9 in the corner instead of 16), so each sum needs its own
  // divisor.
  std::vector<float> count(size_t(rw) * size_t(rh), 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y / f) * size_t(rw) + size_t(x / f);
      small.V[i] += p[size_t(y) * size_t(w) + size_t(x)];
      count[i] += 1;
    }
  for (size_t i = 0; i < small.V.size(); ++i) small.V[i] /= count[i];
  // Sigma is given in pixels but the blur runs over blocks, hence the division: 48.18 pixels
  // become 12.045 blocks.
  ISrc::GaussianPlane(small, sigma / f);
  TValues out(p.size());
  for (int y = 0; y < h; ++y) {
    // Block means sit at block centres. With f = 4, row 5 lies at 5.5 / 4 - 0.5 = 0.875, between
    // blocks 0 and 1; row 0 gives -0.375 and is clamped to the first block.
    const double fy = std::clamp((y + 0.5) / f - 0.5, 0.0, double(rh - 1));
    const int y0 = int(fy), y1 = std::min(y0 + 1, rh - 1);
    const float wy = float(fy - y0);
    for (int x = 0; x < w; ++x) {
      const double fx = std::clamp((x + 0.5) / f - 0.5, 0.0, double(rw - 1));
      const int x0 = int(fx), x1 = std::min(x0 + 1, rw - 1);
      const float wx = float(fx - x0);
      const float* r0 = small.Row(y0);
      const float* r1 = small.Row(y1);
      out[size_t(y) * size_t(w) + size_t(x)] =
          (1 - wy) * ((1 - wx) * r0[x0] + wx * r0[x1]) + wy * ((1 - wx) * r1[x0] + wx * r1[x1]);
    }
  }
  return out;
}

// Maps low to 0 and high to 255 without clamping; values outside the range are cut only when
// PutChannel turns them into bytes. An empty range or a NaN bound leaves the values alone and
// avoids a division by zero.
void Stretch(TValues& v, double low, double high) {
  if (!(high > low)) return;
  const double k = 255.0 / (high - low);
  for (float& x : v) x = float((x - low) * k);
}

// Scale is in thousandths of the longer side, slope in tenths, keep in percent. Each pass starts
// from the bytes the pass before it wrote, so the rounding in between is part of the expected
// result.
void Enhance1(TBitmap& b, int scale, int slope, int keep, int passes) {
  const TRefLayout l = LayoutOf(b);
  const double sigma = std::max(1.0, scale / 1000.0 * std::max(l.W, l.H));
  const double s = std::max(1, slope) / 10.0, k = std::clamp(keep, 0, 100) / 100.0;
  for (int pass = 0; pass < std::max(1, passes); ++pass)
    for (int c = 0; c < l.Channels; ++c) {
      const TValues p = ChannelOf(b, l, c), m = Surround(p, l.W, l.H, sigma);
      TValues r(p.size());
      // With slope 20 the factor s is 2, so a pixel 64 levels above its surround already reaches
      // the limit of 1.
      for (size_t i = 0; i < p.size(); ++i) r[i] = std::clamp(float(s * (p[i] - m[i]) / 128), -1.0f, 1.0f);
      const auto [lo, hi] = std::minmax_element(r.begin(), r.end());
      // Where every difference is the same there is no range to stretch, and the channel keeps its
      // bytes.
      if (!(*hi > *lo)) continue;
      // The bounds are passed by value, so overwriting the elements that lo and hi point at does
      // not disturb the stretch.
      Stretch(r, *lo, *hi);
      for (size_t i = 0; i < p.size(); ++i) r[i] = float(r[i] * (1 - k) + p[i] * k);
      PutChannel(b, l, c, r);
    }
}

void Enhance2(TBitmap& b, int scales, int spread, double dynamic, int largestScale, int perChannel) {
  const TRefLayout l = LayoutOf(b);
  const int n = std::max(1, scales);
  const double largest = std::max(1, largestScale) / 1000.0 * std::max(l.W, l.H);
  std::vector<TValues> r(size_t(l.Channels));
  for (int c = 0; c < l.Channels; ++c) {
    const TValues p = ChannelOf(b, l, c);
    r[size_t(c)].assign(p.size(), 0.0f);
    for (int i = 0; i < n; ++i) {
      // For the longer side 803 and a largest scale of 200, largest is 160.6. Three scales then
      // halve down to 80.3 and 40.15 for a spread other than 0; spread 0 takes equal steps
      // instead.
      const double sigma = std::max(1.0, spread == 0 ? largest * (i + 1) / n : largest / std::pow(2.0, n - 1 - i));
      const TValues s = Surround(p, l.W, l.H, sigma);
      // Adding 1 keeps the logarithm finite for black: level 0 gives log 1 = 0. Dividing each term
      // by n makes the sum a mean over the scales.
      for (size_t k = 0; k < p.size(); ++k) r[size_t(c)][k] += float((std::log(p[k] + 1.0) - std::log(s[k] + 1.0)) / n);
    }
  }
  const double d = dynamic > 0 ? dynamic : 3.0;
  for (int c = 0; c < l.Channels; ++c) {
    double sum = 0, sq = 0, count = 0;
    for (int k = perChannel ? c : 0; k <= (perChannel ? c : l.Channels - 1); ++k)
      for (float v : r[size_t(k)]) {
        sum += v;
        sq += double(v) * v;
        count += 1;
      }
    // Rounding can push the variance of a flat plane just below zero, where the root would be NaN.
    const double mean = sum / count, dev = std::sqrt(std::max(0.0, sq / count - mean * mean));
    if (!(dev > 0)) continue;
    Stretch(r[size_t(c)], mean - d * dev, mean + d * dev);
    PutChannel(b, l, c, r[size_t(c)]);
  }
}

void Enhance3(TBitmap& b, double amount, int contrast) {
  const TRefLayout l = LayoutOf(b);
  const double k = std::clamp(contrast, 0, 255) / 255.0;
  for (int y = 0; y < l.H; ++y)
    for (int x = 0; x < l.W; ++x) {
      uint8_t* p = b.ScanLine(y) + x * l.Bpp;
      if (l.Channels == 3) {
        const int mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
        // Grey pixels get the full boost, fully saturated ones none. For levels 100, 150, 200 and
        // amount 0.32 light is 150 and boost about 1.19, so 100 falls to about 90 and 200 rises to
        // about 210.
        const double light = (mx + mn) / 2.0, boost = 1 + amount * (1 - (mx - mn) / 255.0);
        for (int c = 0; c < 3; ++c) p[c] = ISrc::Clamp8(light + (p[c] - light) * boost);
      }
      for (int c = 0; c < l.Channels; ++c) {
        // The S-curve leaves 0, one half and 1 in place, darkens below the middle and brightens
        // above. It reads the byte already rounded by the boost, so the two steps cannot be merged
        // without changing results.
        const double v = p[c] / 255.0, smooth = v * v * (3 - 2 * v);
        p[c] = ISrc::Clamp8(255 * ((1 - k) * v + k * smooth));
      }
    }
}

// A photo's worth of content: broad gradients, fine texture, a hard-edged disc and a flat band,
// every level present; its size leaves part blocks at the right and the bottom.
void Photo(TBitmap& b, int format) {
  MakePicture(b, 803, 603, format, [](int x, int y, int c) {
    const int dx = x - 500, dy = y - 250;
    if (dx * dx + dy * dy < 120 * 120) return uint8_t(c == 0 ? 240 : 20 + c * 15);
    if (y > 520 && y < 550) return uint8_t(128);
    const uint32_t noise = uint32_t(x * 131 + y * 29 + c * 71) * 2654435761u >> 28;
    return uint8_t((x * 255 / 803 * (c + 1) / 3 + y * 255 / 603 * (3 - c) / 3) / 2 + noise);
  });
}

}  // namespace

TEST(ImagingProcEnhance, GivesThePlainComputationsBytes) {
  struct TCase {
    const char* Name;
    void (*Ours)(TBitmap&);
    void (*Reference)(TBitmap&);
    bool EveryFormat;  // grey and 32-bit pictures take the channel loops' other strides
  };
  const TCase cases[] = {
      {"retinex as the one-click fix", [](TBitmap& b) { TImageEnProc(&b).AutoImageEnhance2(3, 2, 3.0, 200, 1); },
       [](TBitmap& b) { Enhance2(b, 3, 2, 3.0, 200, 1); }, true},
      {"retinex, planes together, even spread", [](TBitmap& b) { TImageEnProc(&b).AutoImageEnhance2(4, 0, 0, 150, 0); },
       [](TBitmap& b) { Enhance2(b, 4, 0, 0, 150, 0); }, false},
      {"retinex, one scale", [](TBitmap& b) { TImageEnProc(&b).AutoImageEnhance2(1, 0, 2.0, 100, 1); },
       [](TBitmap& b) { Enhance2(b, 1, 0, 2.0, 100, 1); }, false},
      {"local contrast", [](TBitmap& b) { TImageEnProc(&b).AutoImageEnhance1(60, 20, 25, 2); },
       [](TBitmap& b) { Enhance1(b, 60, 20, 25, 2); }, false},
      {"vivacity", [](TBitmap& b) { TImageEnProc(&b).AutoImageEnhance3(0.32, 72); },
       [](TBitmap& b) { Enhance3(b, 0.32, 72); }, true},
  };
  for (const int format : {pf24bit, pf8bit, pf32bit}) {
    TBitmap picture;
    Photo(picture, format);
    for (const TCase& c : cases) {
      if (format != pf24bit && !c.EveryFormat) continue;
      TBitmap expected;
      expected.Assign(picture);
      c.Reference(expected);
      // A reference that changed nothing would let an enhancement that does nothing pass.
      ASSERT_FALSE(PicturesEqual(picture, expected));
      for (const int threads : {1, 7}) {
        SCOPED_TRACE(std::string(c.Name) + ", format " + std::to_string(format) + ", threads " +
                     std::to_string(threads));
        TBitmap b;
        b.Assign(picture);
        // The thread limit outlives the call, so it is set back to 0 at once and does not reach
        // the next case.
        BE_SetMaxThreads(threads);
        c.Ours(b);
        BE_SetMaxThreads(0);
        EXPECT_TRUE(PicturesEqual(expected, b));
      }
    }
  }
}

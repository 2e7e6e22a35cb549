/*
 * Runs median, bilateral and Canny filters in-process, one at a time per engine object. The two
 * smoothing filters share a frame that checks the bitmaps, takes the busy flag, copies the source
 * into the target and then lets a closure overwrite the colour bytes. The edge detector takes the
 * flag itself and works on float planes: smoothing, gradients, thinning and thresholding, each
 * step feeding the next. A call that finds the flag taken returns without touching its target.
 */
#include "platform/imaging/ImgSource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/imaging/EdgeMaps.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/SysUtils.h"

using namespace KGEdge;

namespace {

// Keeps Busy for the length of one operation, also when it raises.
class TBusyScope {
 public:
  explicit TBusyScope(TImgSource& s) : Source(s), Entered(s.TryEnter(false)) {}
  ~TBusyScope() {
    // Only the scope that took the flag clears it; otherwise a skipped call would release the flag
    // of the operation still running.
    if (Entered) Source.Leave();
  }
  // A copy would call Leave a second time, possibly while another operation holds the flag.
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;
  TImgSource& Source;
  const bool Entered;
};

// The frame of the per-channel filters: skipped while busy; Target starts as a copy of Source
// (so the fourth byte is kept) and Body(bpp, channels, width, height) fills in the colour channels.
template <class Body>
void RunChannelFilter(TImgSource& engine, TBitmap* Source, TBitmap* Target, Body&& body) {
  if (!Source || !Target) return;
  TBusyScope busy(engine);
  if (!busy.Entered) return;
  int32_t bpp = 0, channels = 0;
  const int32_t w = Source->Width(), h = Source->Height();
  if (!EdgeLayout(*Source, bpp, channels) || w < 1 || h < 1) return;
  // The copy comes before the body, so a body that returns early on its parameters leaves an
  // unfiltered picture. The bodies read neighbouring Source rows after writing Target rows, so the
  // two must be different bitmaps.
  Target->Assign(*Source);
  body(bpp, channels, w, h);
}

}  // namespace

void TImgSource::MedianFilter(TBitmap* Source, TBitmap* Target, int32_t FilterSize, double FilterAmt) {
  RunChannelFilter(*this, Source, Target, [&](int32_t bpp, int32_t channels, int32_t w, int32_t h) {
    // Halving rounds down: sizes 4 and 5 both give r = 2, a 5 x 5 window.
    const int32_t r = FilterSize / 2;
    if (r < 1) return;
    const double amount = std::clamp(FilterAmt, 0.0, 1.0);
    std::vector<uint8_t> window(size_t(2 * r + 1) * size_t(2 * r + 1));
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* out = Target->ScanLine(y);
      for (int32_t x = 0; x < w; ++x)
        for (int32_t c = 0; c < channels; ++c) {
          // The window is limited to the picture, so the border pixels take the median of what lies inside.
          size_t n = 0;
          for (int32_t wy = std::max(0, y - r); wy <= std::min(h - 1, y + r); ++wy) {
            const uint8_t* row = Source->ScanLine(wy);
            for (int32_t wx = std::max(0, x - r); wx <= std::min(w - 1, x + r); ++wx) window[n++] = row[wx * bpp + c];
          }
          // Only the first n entries belong to this pixel; the rest are left over from earlier
          // ones. For an even n the upper middle value is taken: a corner with r = 1 has n = 4,
          // and 10, 20, 30, 40 give 30.
          std::nth_element(window.begin(), window.begin() + ptrdiff_t(n / 2), window.begin() + ptrdiff_t(n));
          const int32_t own = Source->ScanLine(y)[x * bpp + c], median = window[n / 2];
          // Moves from the own value towards the median: 100 with median 140 and amount 0.25
          // becomes 110.
          out[x * bpp + c] = uint8_t(std::clamp<long>(std::lrint(own + (median - own) * amount), 0, 255));
        }
    }
  });
}

void TImgSource::BilateralFilter(TBitmap* Source, TBitmap* Target, int32_t FilterSize, int32_t FilterType,
                                 double Sigma) {
  RunChannelFilter(*this, Source, Target, [&](int32_t bpp, int32_t channels, int32_t w, int32_t h) {
    // Here FilterSize is the radius, not the width as in MedianFilter. Neighbours farther off than
    // the longer side lie outside the picture, so the cap limits the table; the spatial sigma
    // follows the capped value.
    const int32_t r = std::min(FilterSize, std::max(w, h));
    // Written as a negation so that a NaN Sigma is refused along with zero and negative ones.
    if (r < 1 || !(Sigma > 0)) return;
    const double spatialSigma = std::max(1.0, r / 2.0);
    std::vector<double> spatial(size_t(2 * r + 1) * size_t(2 * r + 1));
    for (int32_t dy = -r; dy <= r; ++dy)
      for (int32_t dx = -r; dx <= r; ++dx)
        spatial[size_t(dy + r) * size_t(2 * r + 1) + size_t(dx + r)] =
            FilterType == 0 ? std::exp(-(dx * dx + dy * dy) / (2 * spatialSigma * spatialSigma)) : 1.0;
    std::vector<double> range(256);
    // Two bytes differ by 0 to 255, so one table covers every case. With Sigma 10, a difference of
    // 10 weighs exp(-0.5), about 0.61.
    for (int32_t d = 0; d < 256; ++d) range[size_t(d)] = std::exp(-(d * d) / (2 * Sigma * Sigma));
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* out = Target->ScanLine(y);
      const uint8_t* own = Source->ScanLine(y);
      for (int32_t x = 0; x < w; ++x)
        for (int32_t c = 0; c < channels; ++c) {
          const int32_t centre = own[x * bpp + c];
          double sum = 0, weights = 0;
          for (int32_t wy = std::max(0, y - r); wy <= std::min(h - 1, y + r); ++wy) {
            const uint8_t* row = Source->ScanLine(wy);
            for (int32_t wx = std::max(0, x - r); wx <= std::min(w - 1, x + r); ++wx) {
              const int32_t v = row[wx * bpp + c];
              const double k = spatial[size_t(wy - y + r) * size_t(2 * r + 1) + size_t(wx - x + r)] *
                               range[size_t(std::abs(v - centre))];
              sum += k * v;
              weights += k;
            }
          }
          // The centre pixel is always inside the window and adds a weight of 1, so the divisor is
          // not zero even when all neighbours weigh almost nothing.
          out[x * bpp + c] = uint8_t(std::clamp<long>(std::lrint(sum / weights), 0, 255));
        }
    }
  });
}

void TImgSource::CannyEdges(TBitmap* Source, TBitmap* Target, double Sigma, double Low, double High) {
  KG_ASSERT(Source && Target && Source->PixelFormat() == pf8bit && Target->PixelFormat() == pf8bit,
            "CannyEdges needs 8-bit pictures");
  TBusyScope busy(*this);
  if (!busy.Entered) return;
  const int32_t w = Source->Width(), h = Source->Height();
  Target->Assign(*Source);
  if (w < 1 || h < 1) return;
  TEdgePlane grey, gx, gy, magnitude;
  LuminancePlane(*Source, grey);
  GaussianSmooth(grey, Sigma);
  SobelGradients(grey, gx, gy);
  magnitude.Resize(w, h);
  float strongest = 0;
  for (size_t i = 0; i < magnitude.V.size(); ++i)
    strongest = std::max(strongest, magnitude.V[i] = std::hypot(gx.V[i], gy.V[i]));
  // Non-maximum suppression across the gradient direction (four sectors); of two equal
  // neighbours along it the first one keeps the line, so a step gives a line one pixel wide.
  std::vector<uint8_t> candidate(magnitude.V.size(), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const float m = magnitude.At(x, y);
      // Flat spots have no direction to compare along and never become candidates.
      if (!(m > 0)) continue;
      const float ax = std::fabs(gx.At(x, y)), ay = std::fabs(gy.At(x, y));
      int32_t dx, dy;
      // 0.41421356 is tan 22.5°, the border between sectors. A gradient of (10, 3) counts as
      // horizontal, since 3 is below 4.14, and is compared with its left and right neighbours.
      if (ay <= ax * 0.41421356f) {
        dx = 1;
        dy = 0;
      } else if (ax <= ay * 0.41421356f) {
        dx = 0;
        dy = 1;
      } else {
        dx = 1;
        // Equal signs mean the gradient runs along the diagonal where x and y grow together;
        // opposite signs pick the other one.
        dy = (gx.At(x, y) > 0) == (gy.At(x, y) > 0) ? 1 : -1;
      }
      const float before = magnitude.Clamped(x - dx, y - dy), after = magnitude.Clamped(x + dx, y + dy);
      // Along magnitudes 5, 8, 8, 5 the first 8 passes, and the second fails because it is not
      // greater than the one before.
      candidate[size_t(y) * size_t(w) + size_t(x)] = m > before && m >= after;
    }
  // With a strongest gradient of 200, High 0.3 and Low 0.1 give 60 and 20. Low is capped at high,
  // so Low 0.5 would give 60 rather than 100.
  const float high = float(std::max(0.0, High) * strongest),
              low = std::min(high, float(std::max(0.0, Low) * strongest));
  const std::vector<uint8_t> levels = HysteresisTrace(magnitude, candidate, low, high);
  for (int32_t y = 0; y < h; ++y) std::copy_n(levels.data() + size_t(y) * size_t(w), w, Target->ScanLine(y));
}

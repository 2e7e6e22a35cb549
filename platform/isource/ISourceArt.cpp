// The artistic and tonal filters of the engine, Canny's edge map and the library's housekeeping.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/imaging/EdgeMaps.h"
#include "platform/isource/ISource50.h"
#include "platform/isource/ISourceImage.h"
#include "platform/vcl/BandFloor.h"

using namespace ISrc;

namespace {

// Smoothed luminance, or the plain one for a radius of 0 or less.
void SmoothLuma(const TView& s, double radius, TPlane& l) {
  LumaPlane(s, l);
  // GaussianPlane gets half the radius, so a radius of 3 blurs with 1.5.
  if (radius > 0) GaussianPlane(l, radius / 2);
}

}  // namespace

// Cells of BrushSize pixels; each may hold one dot, jittered inside it, drawn when a stable
// per-cell draw falls below the darkness at the dot's centre.
IS5_EXPORT void _is5_Stipple(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                             int32_t SourceStride, uint8_t* Target, int32_t TargetStride, int32_t BrushSize,
                             int32_t Filter, int32_t Mode) {
  const TView s = View(Source, Width, Height, BytesPerPixel, SourceStride);
  const TView t = View(Target, Width, Height, BytesPerPixel, TargetStride);
  if (!s.Valid() || !t.Base) return;
  // The loop below writes the colour channels only, so this copy is what fills any further channel
  // of the target.
  CopyRows(s, t);
  const int32_t B = std::clamp(BrushSize, 1, 256), bpp = BytesPerPixel, colours = ColourChannels(bpp);
  TPlane l;
  SmoothLuma(s, Filter, l);
  // Squared dot radius: half a cell plus a quarter pixel. A BrushSize of 4 gives 2.25 squared,
  // 5.06, so an offset of (2, 1) is inside the dot and (2, 2) is outside.
  const double r2 = (B * 0.5 + 0.25) * (B * 0.5 + 0.25);
  Bands(Height, int64_t(Width) * 9, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* d = t.Row(y);
      for (int32_t x = 0; x < Width; ++x, d += bpp) {
        const uint8_t* ink = nullptr;
        const int32_t ci = x / B, cj = y / B;
        // A dot reaches little more than half a cell from its centre, so only the pixel's own cell
        // and its eight neighbours can cover it. The first covering dot in row order wins and ends
        // both loops.
        for (int32_t j = cj - 1; j <= cj + 1 && !ink; ++j)
          for (int32_t i = ci - 1; i <= ci + 1 && !ink; ++i) {
            if (i < 0 || j < 0 || i * B >= Width || j * B >= Height) continue;
            // The hash depends on the cell alone, so every pixel near a dot, in whichever band,
            // finds the same centre and the same draw. Its low bits place x, the bits from 8 up
            // place y and those from 16 up make the draw.
            const uint32_t h = Hash(i, j, 0x5717u);
            // In a cell cut by the right or bottom edge the centre is pulled back inside, since
            // the luminance and the ink colour are both read there.
            const int32_t cx = std::min(Width - 1, i * B + int32_t(h % uint32_t(B)));
            const int32_t cy = std::min(Height - 1, j * B + int32_t((h >> 8) % uint32_t(B)));
            const double darkness = 1 - l.Row(cy)[cx] / 255.0;
            // The draw lies in 0 to just under 1: a darkness of 0 never gets a dot and a darkness
            // of 1 gets one in every cell.
            if (double(h >> 16) / 65536.0 >= darkness) continue;
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r2) ink = s.Row(cy) + cx * bpp;
          }
        // Paper is white; Mode 0 draws black dots, any other mode the source colour at the dot's
        // centre.
        for (int32_t c = 0; c < colours; ++c) d[c] = !ink ? 255 : (Mode == 0 ? 0 : ink[c]);
      }
    }
  });
}

// Works in place in two passes: the first averages each cell, the second replaces every pixel by
// the white left around its cell's dot. Each colour channel has a dot of its own size.
IS5_EXPORT void _is5_HalftoneImage(uint8_t* Bits, int32_t Width, int32_t Height, int32_t BytesPerPixel, int32_t Stride,
                                   int32_t MaxDotSize, int32_t SmoothDots) {
  const TView v = View(Bits, Width, Height, BytesPerPixel, Stride);
  if (!v.Valid()) return;
  const int32_t cell = std::clamp(MaxDotSize, 1, std::max(Width, Height)), bpp = BytesPerPixel;
  // Cell counts round up, so a width of 10 with cells of 4 has 3 columns, the last 2 pixels wide.
  const int32_t colours = ColourChannels(bpp), cw = (Width + cell - 1) / cell, ch = (Height + cell - 1) / cell;
  // The mean of each channel per cell, before any pixel changes.
  std::vector<double> mean(size_t(cw) * size_t(ch) * size_t(colours), 0.0);
  // Bands run over rows of cells, not pixels, so no two of them add to the same mean.
  Bands(ch, int64_t(Width) * cell * colours, [&](int32_t j0, int32_t j1) {
    for (int32_t j = j0; j <= j1; ++j)
      for (int32_t i = 0; i < cw; ++i) {
        const int32_t xa = i * cell, xb = std::min(Width, xa + cell), ya = j * cell, yb = std::min(Height, ya + cell);
        double* m = &mean[(size_t(j) * size_t(cw) + size_t(i)) * size_t(colours)];
        for (int32_t y = ya; y < yb; ++y) {
          const uint8_t* p = v.Row(y) + xa * bpp;
          for (int32_t x = xa; x < xb; ++x, p += bpp)
            for (int32_t c = 0; c < colours; ++c) m[c] += p[c];
        }
        // Divides by the pixels really summed, so a cell cut by the edge is not darkened by its
        // missing part.
        for (int32_t c = 0; c < colours; ++c) m[c] /= double(xb - xa) * (yb - ya);
      }
  });
  const double pi = 3.14159265358979323846;
  // This pass overwrites the pixels the means came from, so it can start only once all means are
  // made.
  Bands(Height, int64_t(Width) * colours * 4, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* p = v.Row(y);
      const int32_t j = y / cell;
      for (int32_t x = 0; x < Width; ++x, p += bpp) {
        const int32_t i = x / cell;
        // Distance from the pixel's centre to the centre of the full cell, even for a cut one, so
        // the dots keep their spacing up to the edge.
        const double dx = x + 0.5 - (i * cell + cell * 0.5), dy = y + 0.5 - (j * cell + cell * 0.5);
        const double dist = std::sqrt(dx * dx + dy * dy);
        const double* m = &mean[(size_t(j) * size_t(cw) + size_t(i)) * size_t(colours)];
        for (int32_t c = 0; c < colours; ++c) {
          // A dot covering the cell's ink share: area = ink x cell^2.
          const double radius = cell * std::sqrt((1 - m[c] / 255) / pi);
          // Smooth dots fade over one pixel at the rim. With a cell of 8 and a mean of 127.5 the
          // radius is 3.19, so a pixel 3.54 from the centre gets a cover of 0.16 and the value
          // 215; with hard dots it stays 255.
          const double cover = SmoothDots ? std::clamp(radius - dist + 0.5, 0.0, 1.0) : (dist < radius ? 1.0 : 0.0);
          p[c] = Clamp8(255 * (1 - cover));
        }
      }
    }
  });
}

// Draws hatching on white: the darker the pixel, the more line directions are tried on it, and it
// is inked as soon as one of them passes through it.
IS5_EXPORT void _is5_Scribble(const uint8_t* Source, int32_t Width, int32_t Height, int32_t SourceStride,
                              uint8_t* Target, int32_t TargetStride, int32_t Mode, int32_t FilterFirst, int32_t Dark) {
  const TView s = View(Source, Width, Height, 3, SourceStride);
  const TView t = View(Target, Width, Height, 3, TargetStride);
  if (!s.Valid() || !t.Base) return;
  TPlane l;
  SmoothLuma(s, FilterFirst, l);
  // Dark raises the darkness by up to a factor of 2, which brings in further hatch directions
  // sooner.
  const double gain = 1 + std::clamp(Dark, 0, 100) / 100.0;
  static const double levels[4] = {0.12, 0.32, 0.52, 0.72};
  Bands(Height, int64_t(Width) * 12, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      const uint8_t* p = s.Row(y);
      uint8_t* d = t.Row(y);
      for (int32_t x = 0; x < Width; ++x, p += 3, d += 3) {
        const double darkness = std::min(1.0, (1 - l.Row(y)[x] / 255.0) * gain);
        bool ink = false;
        // The levels ascend, so the loop stops at the first one the pixel does not exceed: a
        // darkness of 0.4 passes 0.12 and 0.32 and tries two directions.
        for (int32_t k = 0; k < 4 && !ink && darkness > levels[k]; ++k) {
          // Four hatch directions, each line wavering a little along its length.
          const int32_t along = k == 0 ? x + y : (k == 1 ? x - y : (k == 2 ? x : y));
          // The wobble must vary along the line, not across it: the upright lines of k = 2 take y,
          // the others x. The k term shifts the phase so the directions do not waver together.
          const int32_t across = k == 2 ? y : x;
          const int32_t wobble = int32_t(std::lrint(1.5 * std::sin(across * 0.09 + k * 1.7)));
          // One position in five is ink, so parallel lines lie 5 steps apart. The second remainder
          // brings the negative values of x - y into 0 to 4.
          ink = ((along + wobble) % 5 + 5) % 5 == 0;
        }
        for (int32_t c = 0; c < 3; ++c) d[c] = !ink ? 255 : (Mode == 0 ? 40 : uint8_t(p[c] / 2));
      }
    }
  });
}

// Blurs the colours but gives each pixel its own sharp luminance back, so colour bleeds over edges
// while the drawing stays crisp; the result is then lightened.
IS5_EXPORT void _is5_WatercolorTintRGB(const uint8_t* Source, int32_t Width, int32_t Height, int32_t SourceStride,
                                       uint8_t* Target, int32_t TargetStride, double Blur_Amount, uint32_t) {
  const TView s = View(Source, Width, Height, 3, SourceStride);
  const TView t = View(Target, Width, Height, 3, TargetStride);
  if (!s.Valid() || !t.Base) return;
  TPlane colour;
  ToPlane(s, colour);
  GaussianPlane(colour, std::max(0.0, Blur_Amount));
  for (int32_t y = 0; y < Height; ++y) {
    const uint8_t* p = s.Row(y);
    const float* q = colour.Row(y);
    uint8_t* d = t.Row(y);
    for (int32_t x = 0; x < Width; ++x, p += 3, q += 3, d += 3) {
      // The weights are in blue, green, red order and add up to 1, so adding one shift to all
      // three channels moves their luminance by just that shift, before any clamping.
      const float shift = Luma(p, 3) - (0.114f * q[0] + 0.587f * q[1] + 0.299f * q[2]);
      // Pulls every value 15 percent of the way to white: 255 stays 255 and 0 becomes about 38.
      for (int32_t c = 0; c < 3; ++c) d[c] = Clamp8(255 - (255 - std::clamp(q[c] + shift, 0.0f, 255.0f)) * 0.85);
    }
  }
}

// Blends each selected channel with a blurred negative of the picture's luminance, which lifts
// shadows and holds back highlights over broad areas.
IS5_EXPORT void _is5_ContrastMaskImage(uint8_t* Bits, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                       int32_t Stride, int32_t BlendMode, double Sigma, uint32_t Flags) {
  const TView v = View(Bits, Width, Height, BytesPerPixel, Stride);
  if (!v.Valid()) return;
  const uint32_t bits = ChannelBits(Flags, BytesPerPixel);
  TPlane m;
  // The mask is a complete copy made first, so the in-place writes below cannot feed back into it.
  LumaPlane(v, m);
  GaussianPlane(m, Sigma);
  Bands(Height, int64_t(Width) * BytesPerPixel * 8, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* p = v.Row(y);
      const float* q = m.Row(y);
      for (int32_t x = 0; x < Width; ++x, p += BytesPerPixel) {
        const double b = 1 - q[x] / 255.0;  // the blurred negative
        for (int32_t c = 0; c < BytesPerPixel; ++c) {
          if (!(bits & (1u << c))) continue;
          const double a = p[c] / 255.0;
          double r;
          // The blends are overlay, soft light and hard light. A mask of 0.5 leaves a as it is in
          // all three; with a = 0.25 and b = 0.8 they give 0.4, 0.3625 and 0.7.
          if (BlendMode == 0)
            r = a < 0.5 ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b);
          else if (BlendMode == 1)
            r = (1 - 2 * b) * a * a + 2 * b * a;
          else
            r = b < 0.5 ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b);
          p[c] = Clamp8(r * 255);
        }
      }
    }
  });
}

IS5_EXPORT void _is5_AdjustBrightnessContrast2(uint8_t* Bits, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                               int32_t Stride, double Brightness, double Contrast,
                                               double CurvePower, uint32_t BitsPerChannel) {
  const TView v = View(Bits, Width, Height, BytesPerPixel, Stride);
  // Only 8-bit channels are handled; for other depths the picture is left unchanged.
  if (!v.Valid() || BitsPerChannel != 8) return;
  // The floor keeps the divisions by power below finite.
  const long double power = CurvePower > 0.01 ? CurvePower : 0.01;
  const long double c = std::clamp<long double>(Contrast, -1, 1);
  // Opposite contrasts give reciprocal exponents: with a power of 0.5, contrast 1 gives 3 and
  // contrast -1 gives 1/3. Contrast 0 gives 1, a straight line.
  const long double g = c >= 0 ? 1 + c / power : 1 / (1 - c / power);
  uint8_t table[256];
  for (int32_t i = 0; i < 256; ++i) {
    const long double x = std::clamp<long double>(i / 255.0L + Brightness, 0, 1);
    const long double xg = std::pow(x, g), rg = std::pow(1 - x, g);
    // An S-curve that keeps 0, 0.5 and 1 in place: x = 0.25 with g = 2 gives 0.0625 / 0.625 = 0.1.
    // Brightness has already shifted x, so it moves tones along the curve. The test keeps 0 / 0
    // out.
    const long double y = xg + rg > 0 ? xg / (xg + rg) : x;
    // Ties to even, as the editor rounds.
    table[i] = uint8_t(std::clamp<long>(std::lrint(double(y * 255)), 0, 255));
  }
  const int32_t colours = ColourChannels(BytesPerPixel);
  Bands(Height, int64_t(Width) * BytesPerPixel * 2, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* p = v.Row(y);
      for (int32_t x = 0; x < Width; ++x, p += BytesPerPixel)
        for (int32_t k = 0; k < colours; ++k) p[k] = table[p[k]];
    }
  });
}

// Adds back the difference between the picture and its blur, scaled by how far that difference
// exceeds the threshold, so faint noise is not sharpened.
IS5_EXPORT void _is5_AdaptiveUnsharpMask(const uint8_t* Source, int32_t Width, int32_t Height,
                                         int32_t BytesPerPixel, int32_t SourceStride, uint8_t* Target,
                                         int32_t TargetStride, int32_t Threshold, double Amount, int32_t Mode,
                                         uint32_t Flags) {
  const TView s = View(Source, Width, Height, BytesPerPixel, SourceStride);
  const TView t = View(Target, Width, Height, BytesPerPixel, TargetStride);
  if (!s.Valid() || !t.Base) return;
  // Channels not selected by Flags are skipped below and keep these copied values.
  CopyRows(s, t);
  const uint32_t bits = ChannelBits(Flags, BytesPerPixel);
  const int32_t bpp = BytesPerPixel;
  const double threshold = std::max(0, Threshold);
  // Detail below the threshold gets nothing; the strength ramps up to Amount over 8 more levels.
  auto gainOf = [&](double diff) {
    const double a = std::fabs(diff);
    // With a threshold of 4 and an Amount of 2, a difference of 8 gets half the strength, a gain
    // of 1, and so moves the pixel by 8. The ramp avoids a jump at the threshold.
    return a <= threshold ? 0.0 : Amount * std::min(1.0, (a - threshold) / 8.0);
  };
  TPlane blurred;
  // Mode 0 sharpens each channel by its own detail.
  if (Mode == 0) {
    ToPlane(s, blurred);
    GaussianPlane(blurred, 2);
    for (int32_t y = 0; y < Height; ++y) {
      const uint8_t* p = s.Row(y);
      const float* q = blurred.Row(y);
      uint8_t* d = t.Row(y);
      for (int32_t i = 0; i < Width * bpp; ++i)
        if (bits & (1u << (i % bpp))) {
          const double diff = p[i] - q[i];
          d[i] = Clamp8(p[i] + gainOf(diff) * diff);
        }
    }
    return;
  }
  // The other modes take the detail from the luminance and add one shift to all selected channels,
  // so the differences between those channels survive unless a value is clamped.
  LumaPlane(s, blurred);
  GaussianPlane(blurred, 2);
  for (int32_t y = 0; y < Height; ++y) {
    const uint8_t* p = s.Row(y);
    const float* q = blurred.Row(y);
    uint8_t* d = t.Row(y);
    for (int32_t x = 0; x < Width; ++x, p += bpp, d += bpp) {
      const double diff = Luma(p, bpp) - q[x], shift = gainOf(diff) * diff;
      for (int32_t c = 0; c < bpp; ++c)
        if (bits & (1u << c)) d[c] = Clamp8(p[c] + shift);
    }
  }
}

IS5_EXPORT void _is5_CannyEdgeDetector(const uint8_t* Source, int32_t Width, int32_t Height, int32_t SourceStride,
                                       uint8_t* Target, int32_t TargetStride, double Sigma, double Low, double High,
                                       uint32_t) {
  using namespace KGEdge;
  const TView s = View(Source, Width, Height, 1, SourceStride);
  const TView t = View(Target, Width, Height, 1, TargetStride);
  if (!s.Valid() || !t.Base) return;
  const int32_t w = Width, h = Height;
  TEdgePlane grey, magnitude;
  grey.Shape(w, h);
  Bands(h, w * 5, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) std::copy_n(s.Row(y), w, grey.Row(y));
  });
  // The smoothing's rows between its passes are then the plane of lengths.
  GaussianSmooth(grey, Sigma, magnitude);
  // The derivatives, their lengths and the thinning in one pass of row bands: a band makes the
  // derivatives and lengths of the rows above, at and below each of its rows from the smoothed
  // plane and keeps the length of each pixel the thinning keeps (0 for the others), with no
  // planes of the whole picture between the steps.
  magnitude.Shape(w, h);
  float strongest = 0;
  std::mutex strongestLock;
  Bands(h, int64_t(w) * 40, [&](int32_t y0, int32_t y1) {
    // Three rows of three arrays each: both derivatives and the length, for the rows above, at and
    // below.
    std::vector<float> rows(size_t(w) * 9);
    struct TRow {
      float *Gx, *Gy, *Length;
    };
    TRow up{rows.data(), rows.data() + w, rows.data() + 2 * w};
    TRow mid{up.Gx + 3 * w, up.Gy + 3 * w, up.Length + 3 * w};
    TRow down{mid.Gx + 3 * w, mid.Gy + 3 * w, mid.Length + 3 * w};
    auto make = [&](int32_t y, TRow& r) {
      // Rows past the picture repeat the edge row, so the first and last rows need no case of
      // their own.
      y = std::clamp(y, 0, h - 1);
      SobelRow(grey.Row(std::max(y - 1, 0)), grey.Row(y), grey.Row(std::min(y + 1, h - 1)), w, r.Gx, r.Gy);
      GradientLengths(r.Gx, r.Gy, w, r.Length);
    };
    // Each band makes its own copy of the rows beyond its ends instead of waiting for its
    // neighbours, so the result does not depend on where the bands are cut.
    make(y0 - 1, up);
    make(y0, mid);
    float band = 0;
    for (int32_t y = y0; y <= y1; ++y) {
      make(y + 1, down);
      float* out = magnitude.Row(y);
      for (int32_t x = 0; x < w; ++x) {
        const float m = mid.Length[x];
        // Taken before thinning, so the strongest length counts even where the pixel itself is
        // dropped.
        band = std::max(band, m);
        out[x] = 0;
        if (!(m > 0)) continue;
        // Non-maximum suppression across the gradient direction (four sectors); of two equal
        // neighbours along it the first one keeps the line, so a step gives a line one pixel wide.
        const float gxv = mid.Gx[x], gyv = mid.Gy[x], ax = std::fabs(gxv), ay = std::fabs(gyv);
        int32_t dx, dy;
        // 0.41421356 is the tangent of 22.5 degrees, the border between sectors: gx = 10 and gy =
        // 3 counts as horizontal, since 3 is below 4.14.
        if (ay <= ax * 0.41421356f) {
          dx = 1;
          dy = 0;
        } else if (ax <= ay * 0.41421356f) {
          dx = 0;
          dy = 1;
        } else {
          dx = 1;
          // Derivatives of the same sign point along the diagonal on which x and y grow together,
          // those of opposite sign along the other.
          dy = (gxv > 0) == (gyv > 0) ? 1 : -1;
        }
        const float* beforeRow = dy == 0 ? mid.Length : (dy > 0 ? up.Length : down.Length);
        const float* afterRow = dy == 0 ? mid.Length : (dy > 0 ? down.Length : up.Length);
        const float before = beforeRow[std::clamp(x - dx, 0, w - 1)], after = afterRow[std::clamp(x + dx, 0, w - 1)];
        // Rows arrive counted from the bottom: along a column the tie goes the other way, so the
        // line stays on the same picture row as with rows counted from the top.
        const bool keep = dx == 0 ? (m >= before && m > after) : (m > before && m >= after);
        if (keep) out[x] = m;
      }
      // Only the pointers rotate: mid becomes up, down becomes mid, and the old up row is the one
      // the next make overwrites.
      std::swap(up, mid);
      std::swap(mid, down);
    }
    // Bands finish on different threads; each merges its own maximum once, so the lock is not
    // taken per pixel.
    const std::lock_guard<std::mutex> hold(strongestLock);
    strongest = std::max(strongest, band);
  });
  // Low and High are fractions of the strongest length, so all bands must be done first. Low is
  // capped at high: with a strongest of 400, High 0.2 and Low 0.5 both come to 80.
  const float high = float(std::max(0.0, High) * strongest),
              low = std::min(high, float(std::max(0.0, Low) * strongest));
  const std::vector<uint8_t> levels = HysteresisTrace(magnitude, low, high);
  Bands(h, w * 2, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) std::copy_n(levels.data() + size_t(y) * size_t(w), w, t.Row(y));
  });
}

IS5_EXPORT void _is5_SetThreadCount(int32_t Count) { BE_SetMaxThreads(Count); }

IS5_EXPORT void _is5_SetWaitPump(int32_t (*Pump)(int32_t Request)) { BE_SetWaitPump(Pump); }

// Level is the numeric value of a TVectorLevel enumerator.
IS5_EXPORT void _is5_SetVectorLevel(int32_t Level) { VectorLevel_Set(TVectorLevel(Level)); }

IS5_EXPORT void _is5_SetBandFloor(int64_t Bytes) { BE_SetBandFloor(Bytes); }

// Does no work, so calling it changes no state.
IS5_EXPORT void _is5_Exit() {}

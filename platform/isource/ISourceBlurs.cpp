// The blurs of the engine: Gaussian, zoom, radial and motion.
#include <map>
#include <utility>

#include "platform/isource/ISource50.h"
#include "platform/isource/ISourceImage.h"

using namespace ISrc;

namespace {

// Bilinear sample with the border repeated; Out gets Bpp values.
inline void Sample(const TView& s, double x, double y, float* out) {
  x = std::clamp(x, 0.0, double(s.W - 1));
  y = std::clamp(y, 0.0, double(s.H - 1));
  const int32_t x0 = int32_t(x), y0 = int32_t(y);
  const int32_t x1 = std::min(x0 + 1, s.W - 1), y1 = std::min(y0 + 1, s.H - 1);
  const float fx = float(x - x0), fy = float(y - y0);
  const uint8_t *a = s.Row(y0) + x0 * s.Bpp, *b = s.Row(y0) + x1 * s.Bpp;
  const uint8_t *c = s.Row(y1) + x0 * s.Bpp, *d = s.Row(y1) + x1 * s.Bpp;
  for (int32_t i = 0; i < s.Bpp; ++i)
    out[i] = (1 - fy) * ((1 - fx) * a[i] + fx * b[i]) + fy * ((1 - fx) * c[i] + fx * d[i]);
}

// Each target pixel is the mean of Count samples at the points Point(x, y, i, count, px, py).
template <class Points>
void MeanOfSamples(const TView& s, const TView& t, uint32_t bits, int32_t maxSamples, Points&& points) {
  Bands(s.H, int64_t(s.W) * s.Bpp * 16, [&](int32_t y0, int32_t y1) {
    float acc[4], v[4];
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* d = t.Row(y);
      for (int32_t x = 0; x < s.W; ++x, d += s.Bpp) {
        const int32_t n = std::clamp(points.Count(x, y), 1, maxSamples);
        std::fill(acc, acc + 4, 0.0f);
        for (int32_t i = 0; i < n; ++i) {
          double px, py;
          points.At(x, y, i, n, px, py);
          Sample(s, px, py, v);
          for (int32_t c = 0; c < s.Bpp; ++c) acc[c] += v[c];
        }
        for (int32_t c = 0; c < s.Bpp; ++c)
          if (bits & (1u << c)) d[c] = Clamp8(acc[c] / n);
      }
    }
  });
}

bool Prepare(const TView& s, const TView& t, uint32_t flags, uint32_t& bits) {
  if (!s.Valid() || !t.Base) return false;
  CopyRows(s, t);
  bits = ChannelBits(flags, s.Bpp);
  return true;
}

}  // namespace

IS5_EXPORT void _is5_GaussianBlurImage(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                       int32_t SourceStride, uint8_t* Target, int32_t TargetStride, double Sigma,
                                       uint32_t Flags) {
  const TView s = View(Source, Width, Height, BytesPerPixel, SourceStride);
  const TView t = View(Target, Width, Height, BytesPerPixel, TargetStride);
  uint32_t bits;
  if (!Prepare(s, t, Flags, bits) || !(Sigma > 0)) return;
  TPlane p;
  ToPlane(s, p);
  GaussianPlane(p, Sigma);
  for (int32_t y = 0; y < Height; ++y) {
    const float* q = p.Row(y);
    uint8_t* d = t.Row(y);
    for (int32_t i = 0; i < Width * BytesPerPixel; ++i)
      if (bits & (1u << (i % BytesPerPixel))) d[i] = Clamp8(q[i]);
  }
}

IS5_EXPORT void _is5_ZoomBlur(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                              int32_t SourceStride, uint8_t* Target, int32_t TargetStride, double Amount,
                              const int32_t* Centre, uint32_t Flags) {
  const TView s = View(Source, Width, Height, BytesPerPixel, SourceStride);
  const TView t = View(Target, Width, Height, BytesPerPixel, TargetStride);
  uint32_t bits;
  if (!Prepare(s, t, Flags, bits) || !Centre || !(Amount > 0)) return;
  struct {
    double cx, cy, a;
    int32_t Count(int32_t x, int32_t y) const { return int32_t(std::ceil(std::hypot(cx - x, cy - y) * a)) + 1; }
    void At(int32_t x, int32_t y, int32_t i, int32_t n, double& px, double& py) const {
      const double k = a * i / n;
      px = x + (cx - x) * k;
      py = y + (cy - y) * k;
    }
  } zoom{double(Centre[0]), double(Centre[1]), std::min(Amount, 1.0)};
  MeanOfSamples(s, t, bits, 96, zoom);
}

IS5_EXPORT void _is5_RadialBlur(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                int32_t SourceStride, uint8_t* Target, int32_t TargetStride, double Angle,
                                double Quality, const int32_t* Centre, uint32_t Flags) {
  const TView s = View(Source, Width, Height, BytesPerPixel, SourceStride);
  const TView t = View(Target, Width, Height, BytesPerPixel, TargetStride);
  uint32_t bits;
  if (!Prepare(s, t, Flags, bits) || !Centre || !(std::fabs(Angle) > 0)) return;
  struct {
    double cx, cy, angle, quality;
    int32_t Count(int32_t x, int32_t y) const {
      return int32_t(std::ceil(std::hypot(cx - x, cy - y) * std::fabs(angle) * quality)) + 1;
    }
    void At(int32_t x, int32_t y, int32_t i, int32_t n, double& px, double& py) const {
      const double a = n > 1 ? angle * (double(i) / (n - 1) - 0.5) : 0;
      const double c = std::cos(a), sn = std::sin(a), dx = x - cx, dy = y - cy;
      px = cx + dx * c - dy * sn;
      py = cy + dx * sn + dy * c;
    }
  } radial{double(Centre[0]), double(Centre[1]), Angle, std::clamp(Quality, 0.05, 1.0)};
  MeanOfSamples(s, t, bits, 128, radial);
}

// The motion kernel: Gaussian taps along the direction, each split over its four neighbouring
// whole-pixel offsets; the offsets are merged so that each source row is read once per target
// row and each offset once per row.
IS5_EXPORT void _is5_MotionBlur(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                int32_t SourceStride, uint8_t* Target, int32_t TargetStride, double Angle,
                                double Sigma, uint32_t Flags) {
  const TView s = View(Source, Width, Height, BytesPerPixel, SourceStride);
  const TView t = View(Target, Width, Height, BytesPerPixel, TargetStride);
  uint32_t bits;
  if (!Prepare(s, t, Flags, bits) || !(Sigma > 0)) return;
  const int32_t L = int32_t(std::min<double>(std::ceil(3 * Sigma), Width + Height));
  const double ca = std::cos(Angle), sa = std::sin(Angle);
  std::map<std::pair<int32_t, int32_t>, double> taps;  // (dy, dx) -> weight
  double total = 0;
  for (int32_t i = -L; i <= L; ++i) {
    const double w = std::exp(-double(i) * i / (2 * Sigma * Sigma));
    const double px = i * ca, py = i * sa;
    const int32_t x0 = int32_t(std::floor(px)), y0 = int32_t(std::floor(py));
    const double fx = px - x0, fy = py - y0;
    const double parts[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    for (int32_t k = 0; k < 4; ++k)
      if (parts[k] > 1e-9) taps[{y0 + k / 2, x0 + k % 2}] += w * parts[k];
    total += w;
  }
  int32_t pad = 0;
  for (const auto& tp : taps) pad = std::max(pad, std::abs(tp.first.second));
  const int32_t bpp = BytesPerPixel, n = Width * bpp;
  Bands(Height, int64_t(n) * int64_t(taps.size()), [&](int32_t y0, int32_t y1) {
    std::vector<float> acc(static_cast<size_t>(n)), padded(size_t(Width + 2 * pad) * size_t(bpp));
    for (int32_t y = y0; y <= y1; ++y) {
      std::fill(acc.begin(), acc.end(), 0.0f);
      int32_t lastRow = -1;
      for (const auto& tp : taps) {
        const int32_t sy = std::clamp(y + tp.first.first, 0, Height - 1);
        if (sy != lastRow) {  // the taps come sorted by row: pad each source row once
          const uint8_t* r = s.Row(sy);
          for (int32_t x = -pad; x < Width + pad; ++x) {
            const uint8_t* q = r + size_t(std::clamp(x, 0, Width - 1)) * size_t(bpp);
            for (int32_t c = 0; c < bpp; ++c) padded[size_t(x + pad) * size_t(bpp) + size_t(c)] = q[c];
          }
          lastRow = sy;
        }
        const float w = float(tp.second / total);
        const float* q = padded.data() + size_t(tp.first.second + pad) * size_t(bpp);
        float* a = acc.data();
        for (int32_t j = 0; j < n; ++j) a[j] += w * q[j];
      }
      uint8_t* d = t.Row(y);
      for (int32_t j = 0; j < n; ++j)
        if (bits & (1u << (j % bpp))) d[j] = Clamp8(acc[size_t(j)]);
    }
  });
}

// The blurs of the engine: Gaussian, zoom, radial and motion.
#include <map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

// The zoom blur's mean of N samples on the line from a pixel towards the centre, sample I at the
// fraction K = A I / N of the way. Pixels of a row with the same N share each sample's row Y + (CY
// - Y) K, so a run of them is done sample by sample: the two source rows of sample I are widened
// to four floats a pixel once, and the run's pixels take their bilinear sample from them with the
// channels side by side in one vector. Every pixel still adds the same float terms in the same
// order as one bilinear sample after the other would, so the bytes are those of that plain loop.
struct TZoomRow {
  const TView& S;
  double Cx, Cy, A;
  int32_t MaxSamples;
  std::vector<float> Acc, Top, Bottom, Fx;
  std::vector<int32_t> X0, Count;

  explicit TZoomRow(const TView& s, double cx, double cy, double a, int32_t maxSamples)
      : S(s), Cx(cx), Cy(cy), A(a), MaxSamples(maxSamples) {
    Acc.resize(size_t(s.W) * 4);
    Top.resize(size_t(s.W + 1) * 4);
    Bottom.resize(size_t(s.W + 1) * 4);
    Fx.resize(size_t(s.W));
    X0.resize(size_t(s.W));
    Count.resize(size_t(s.W));
  }

  // Source pixels From..To of Row as four floats each (the channels the layout lacks 0); pixel W
  // repeats the last one, as the clamped right neighbour does.
  void Widen(int32_t row, int32_t from, int32_t to, float* out) const {
    const uint8_t* p = S.Row(row);
    const int32_t bpp = S.Bpp;
    for (int32_t x = from; x <= to; ++x) {
      const uint8_t* q = p + size_t(std::min(x, S.W - 1)) * size_t(bpp);
      float* o = out + size_t(x) * 4;
      for (int32_t c = 0; c < 4; ++c) o[c] = c < bpp ? float(q[c]) : 0.0f;
    }
  }

  void Run(int32_t y, const TView& t, uint32_t bits) {
    const int32_t W = S.W;
    for (int32_t x = 0; x < W; ++x)
      Count[size_t(x)] = std::clamp(int32_t(std::ceil(std::hypot(Cx - x, Cy - y) * A)) + 1, 1, MaxSamples);
    for (int32_t xa = 0; xa < W;) {
      const int32_t n = Count[size_t(xa)];
      int32_t xb = xa;
      while (xb + 1 < W && Count[size_t(xb + 1)] == n) ++xb;
      Samples(y, xa, xb, n);
      uint8_t* d = t.Row(y) + size_t(xa) * size_t(S.Bpp);
      for (int32_t x = xa; x <= xb; ++x, d += S.Bpp) {
        const float* acc = &Acc[size_t(x) * 4];
        for (int32_t c = 0; c < S.Bpp; ++c)
          if (bits & (1u << c)) d[c] = Clamp8(acc[c] / n);
      }
      xa = xb + 1;
    }
  }

  void Samples(int32_t y, int32_t xa, int32_t xb, int32_t n) {
    std::fill(Acc.begin() + ptrdiff_t(xa) * 4, Acc.begin() + ptrdiff_t(xb + 1) * 4, 0.0f);
    for (int32_t i = 0; i < n; ++i) {
      const double k = A * i / n;
      const double py = std::clamp(y + (Cy - y) * k, 0.0, double(S.H - 1));
      const int32_t y0 = int32_t(py), y1 = std::min(y0 + 1, S.H - 1);
      const float fy = float(py - y0), gy = 1 - fy;
      int32_t lo = S.W, hi = 0;
      for (int32_t x = xa; x <= xb; ++x) {
        const double px = std::clamp(x + (Cx - x) * k, 0.0, double(S.W - 1));
        const int32_t x0 = int32_t(px);
        X0[size_t(x)] = x0;
        Fx[size_t(x)] = float(px - x0);
        lo = std::min(lo, x0);
        hi = std::max(hi, x0);
      }
      Widen(y0, lo, hi + 1, Top.data());
      Widen(y1, lo, hi + 1, Bottom.data());
      for (int32_t x = xa; x <= xb; ++x) {
        const float fx = Fx[size_t(x)], gx = 1 - fx;
        const float* a = &Top[size_t(X0[size_t(x)]) * 4];
        const float* c = &Bottom[size_t(X0[size_t(x)]) * 4];
        float* acc = &Acc[size_t(x) * 4];
#if defined(__SSE2__)
        const __m128 vfx = _mm_set1_ps(fx), vgx = _mm_set1_ps(gx);
        const __m128 upper = _mm_add_ps(_mm_mul_ps(vgx, _mm_loadu_ps(a)), _mm_mul_ps(vfx, _mm_loadu_ps(a + 4)));
        const __m128 lower = _mm_add_ps(_mm_mul_ps(vgx, _mm_loadu_ps(c)), _mm_mul_ps(vfx, _mm_loadu_ps(c + 4)));
        const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(gy), upper), _mm_mul_ps(_mm_set1_ps(fy), lower));
        _mm_storeu_ps(acc, _mm_add_ps(_mm_loadu_ps(acc), v));
#else
        for (int32_t ch = 0; ch < 4; ++ch)
          acc[ch] += gy * (gx * a[ch] + fx * a[ch + 4]) + fy * (gx * c[ch] + fx * c[ch + 4]);
#endif
      }
    }
  }
};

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
  const double cx = Centre[0], cy = Centre[1], a = std::min(Amount, 1.0);
  Bands(s.H, int64_t(s.W) * s.Bpp * 96, [&](int32_t y0, int32_t y1) {
    TZoomRow row(s, cx, cy, a, 96);
    for (int32_t y = y0; y <= y1; ++y) row.Run(y, t, bits);
  });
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
  int32_t pad = 0, dyLow = 0, dyHigh = 0;
  for (const auto& tp : taps) {
    pad = std::max(pad, std::abs(tp.first.second));
    dyLow = std::min(dyLow, tp.first.first);
    dyHigh = std::max(dyHigh, tp.first.first);
  }
  struct TTap {
    int32_t Dy, Offset;
    float Weight;
  };
  std::vector<TTap> list;
  for (const auto& tp : taps) list.push_back({tp.first.first, tp.first.second + pad, float(tp.second / total)});
  const int32_t bpp = BytesPerPixel, n = Width * bpp, slots = dyHigh - dyLow + 1;
  const size_t padded = size_t(Width + 2 * pad) * size_t(bpp);
  Bands(Height, int64_t(n) * int64_t(taps.size()), [&](int32_t y0, int32_t y1) {
    // Source rows as floats with the border repeated, each made once for the band: row R in slot
    // R mod Slots, which the rows of one target row never share.
    std::vector<float> acc(static_cast<size_t>(n)), cache(size_t(slots) * padded);
    std::vector<int32_t> tag(static_cast<size_t>(slots), -1);
    auto source = [&](int32_t sy) {
      const size_t slot = size_t(sy % slots);
      float* row = cache.data() + slot * padded;
      if (tag[slot] != sy) {
        const uint8_t* r = s.Row(sy);
        for (int32_t x = -pad; x < Width + pad; ++x) {
          const uint8_t* q = r + size_t(std::clamp(x, 0, Width - 1)) * size_t(bpp);
          for (int32_t c = 0; c < bpp; ++c) row[size_t(x + pad) * size_t(bpp) + size_t(c)] = q[c];
        }
        tag[slot] = sy;
      }
      return row;
    };
    for (int32_t y = y0; y <= y1; ++y) {
      std::fill(acc.begin(), acc.end(), 0.0f);
      float* a = acc.data();
      // Up to four taps of one source row in one pass: each value still adds the taps one after
      // the other, in the order they come.
      for (size_t i = 0; i < list.size();) {
        const int32_t sy = std::clamp(y + list[i].Dy, 0, Height - 1);
        const float* r = source(sy);
        size_t e = i + 1;
        while (e < list.size() && e - i < 4 && std::clamp(y + list[e].Dy, 0, Height - 1) == sy) ++e;
        const float* q0 = r + size_t(list[i].Offset) * size_t(bpp);
        const float w0 = list[i].Weight;
        if (e - i == 1) {
          for (int32_t j = 0; j < n; ++j) a[j] += w0 * q0[j];
        } else {
          const float* q1 = r + size_t(list[i + 1].Offset) * size_t(bpp);
          const float w1 = list[i + 1].Weight;
          if (e - i == 2) {
            for (int32_t j = 0; j < n; ++j) a[j] = (a[j] + w0 * q0[j]) + w1 * q1[j];
          } else {
            const float* q2 = r + size_t(list[i + 2].Offset) * size_t(bpp);
            const float w2 = list[i + 2].Weight;
            if (e - i == 3) {
              for (int32_t j = 0; j < n; ++j) a[j] = ((a[j] + w0 * q0[j]) + w1 * q1[j]) + w2 * q2[j];
            } else {
              const float* q3 = r + size_t(list[i + 3].Offset) * size_t(bpp);
              const float w3 = list[i + 3].Weight;
              for (int32_t j = 0; j < n; ++j) a[j] = (((a[j] + w0 * q0[j]) + w1 * q1[j]) + w2 * q2[j]) + w3 * q3[j];
            }
          }
        }
        i = e;
      }
      uint8_t* d = t.Row(y);
      for (int32_t j = 0; j < n; ++j)
        if (bits & (1u << (j % bpp))) d[j] = Clamp8(acc[size_t(j)]);
    }
  });
}

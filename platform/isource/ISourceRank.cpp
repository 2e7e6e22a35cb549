// The neighbourhood filters of the engine: median, dust and scratches, oil paint, bilateral.
#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/imaging/EdgeMaps.h"
#include "platform/isource/ISource50.h"
#include "platform/isource/ISourceBilateral.h"
#include "platform/isource/ISourceImage.h"

using namespace ISrc;

namespace {

// The running median of one channel over a window limited to the picture (Huang's sliding
// histogram): Below counts the values under Med, so the median moves by steps, not by a scan.
struct TMedianHistogram {
  int32_t Hist[256];
  int32_t Count = 0, Med = 0, Below = 0;
  void Clear() {
    std::fill(Hist, Hist + 256, 0);
    Count = Med = Below = 0;
  }
  void Add(uint8_t v) {
    ++Hist[v];
    ++Count;
    if (v < Med) ++Below;
  }
  void Remove(uint8_t v) {
    --Hist[v];
    --Count;
    if (v < Med) --Below;
  }
  // The value at index Count / 2 of the sorted window.
  uint8_t Median() {
    const int32_t k = Count / 2;
    while (Below > k) Below -= Hist[--Med];
    while (Below + Hist[Med] <= k) Below += Hist[Med++];
    return uint8_t(Med);
  }
};

// Calls Out(x, y, channel, own, median) for every processed byte; the window is the
// (2 r + 1) square limited to the picture.
template <class Out>
void MedianRows(const TView& s, int32_t r, uint32_t bits, Out&& out) {
  const int32_t bpp = s.Bpp, w = s.W, h = s.H;
  Bands(h, int64_t(w) * bpp * (4 * r + 4), [&](int32_t y0, int32_t y1) {
    std::vector<TMedianHistogram> hist(static_cast<size_t>(bpp));
    for (int32_t y = y0; y <= y1; ++y) {
      const int32_t ya = std::max(0, y - r), yb = std::min(h - 1, y + r);
      for (int32_t c = 0; c < bpp; ++c) {
        if (!(bits & (1u << c))) continue;
        TMedianHistogram& m = hist[size_t(c)];
        m.Clear();
        for (int32_t yy = ya; yy <= yb; ++yy) {
          const uint8_t* row = s.Row(yy) + c;
          for (int32_t x = 0; x <= std::min(w - 1, r); ++x) m.Add(row[x * bpp]);
        }
        for (int32_t x = 0; x < w; ++x) {
          if (x > 0) {
            const int32_t gone = x - r - 1, come = x + r;
            for (int32_t yy = ya; yy <= yb; ++yy) {
              const uint8_t* row = s.Row(yy) + c;
              if (gone >= 0) m.Remove(row[gone * bpp]);
              if (come < w) m.Add(row[come * bpp]);
            }
          }
          out(x, y, c, s.Row(y)[x * bpp + c], m.Median());
        }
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

IS5_EXPORT void _is5_MedianFilterImage(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                       int32_t SourceStride, uint8_t* Target, int32_t TargetStride,
                                       int32_t FilterSize, double FilterAmt, uint32_t Flags) {
  const TView s = View(Source, Width, Height, BytesPerPixel, SourceStride);
  const TView t = View(Target, Width, Height, BytesPerPixel, TargetStride);
  uint32_t bits;
  const int32_t r = FilterSize / 2;
  if (!Prepare(s, t, Flags, bits) || r < 1) return;
  const double amount = std::clamp(FilterAmt, 0.0, 1.0);
  MedianRows(s, std::min(r, std::max(Width, Height)), bits,
             [&](int32_t x, int32_t y, int32_t c, int32_t own, int32_t median) {
               t.Row(y)[x * BytesPerPixel + c] = amount == 1.0 ? uint8_t(median) : Clamp8(own + (median - own) * amount);
             });
}

IS5_EXPORT void _is5_DustAndScratches(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                      int32_t SourceStride, uint8_t* Target, int32_t TargetStride,
                                      int32_t FilterSize, int32_t Threshold, double Amount, uint32_t Flags) {
  const TView s = View(Source, Width, Height, BytesPerPixel, SourceStride);
  const TView t = View(Target, Width, Height, BytesPerPixel, TargetStride);
  uint32_t bits;
  const int32_t r = std::max(1, FilterSize / 2);
  if (!Prepare(s, t, Flags, bits)) return;
  const double amount = std::clamp(Amount, 0.0, 1.0);
  MedianRows(s, std::min(r, std::max(Width, Height)), bits,
             [&](int32_t x, int32_t y, int32_t c, int32_t own, int32_t median) {
               if (std::abs(own - median) > Threshold)
                 t.Row(y)[x * BytesPerPixel + c] = Clamp8(own + (median - own) * amount);
             });
}

// Each row keeps brightness-class counts and colour sums of the disc as it slides along the row;
// the winning class is the most frequent one, the lowest class on a tie, so the result is the
// same whatever the rows were split into.
IS5_EXPORT void _is5_OilPaintRGB(const uint8_t* Source, int32_t Width, int32_t Height, int32_t SourceStride,
                                 uint8_t* Target, int32_t TargetStride, int32_t BrushSize, int32_t MaxDensity,
                                 uint32_t) {
  const TView s = View(Source, Width, Height, 3, SourceStride);
  const TView t = View(Target, Width, Height, 3, TargetStride);
  // Every pixel of Target is written below: no copy of Source first, no zeroed class plane.
  if (!s.Valid() || !t.Base) return;
  const int32_t R = std::clamp(BrushSize, 1, std::max(Width, Height));
  const int32_t levels = MaxDensity >= 2 ? std::min(MaxDensity, 256) : 32;
  std::vector<uint8_t, KGEdge::TUnsetAllocator<uint8_t>> cls(size_t(Width) * size_t(Height));
  Bands(Height, Width, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      const uint8_t* p = s.Row(y);
      uint8_t* k = cls.data() + size_t(y) * size_t(Width);
      for (int32_t x = 0; x < Width; ++x, p += 3)
        k[x] = uint8_t(((p[0] * 29 + p[1] * 150 + p[2] * 77) >> 8) * levels >> 8);
    }
  });
  std::vector<int32_t> half(size_t(2 * R + 1));
  for (int32_t dy = -R; dy <= R; ++dy) half[size_t(dy + R)] = int32_t(std::sqrt(double(R) * R - double(dy) * dy));
  Bands(Height, int64_t(Width) * (4 * R + 2) * 4, [&](int32_t y0, int32_t y1) {
    // A class's count and colour sums side by side: one cache line holds four classes.
    struct alignas(16) TClass {
      int32_t N, S0, S1, S2;
    };
    std::vector<TClass> classes(static_cast<size_t>(levels));
    std::vector<const uint8_t*> rows(size_t(2 * R + 1));
    std::vector<const uint8_t*> crow(size_t(2 * R + 1));
    for (int32_t y = y0; y <= y1; ++y) {
      std::fill(classes.begin(), classes.end(), TClass{0, 0, 0, 0});
      for (int32_t dy = -R; dy <= R; ++dy) {
        const int32_t sy = std::clamp(y + dy, 0, Height - 1);
        rows[size_t(dy + R)] = s.Row(sy);
        crow[size_t(dy + R)] = cls.data() + size_t(sy) * size_t(Width);
      }
      int32_t best = 0, bestCount = -1;
      auto add = [&](const uint8_t* p, int32_t k) {
        TClass& c = classes[size_t(k)];
        const int32_t n = ++c.N;
        c.S0 += p[0];
        c.S1 += p[1];
        c.S2 += p[2];
        if (n > bestCount || (n == bestCount && k < best)) {
          best = k;
          bestCount = n;
        }
      };
      auto remove = [&](const uint8_t* p, int32_t k) {
        TClass& c = classes[size_t(k)];
        --c.N;
        c.S0 -= p[0];
        c.S1 -= p[1];
        c.S2 -= p[2];
      };
      for (int32_t i = 0; i <= 2 * R; ++i)
        for (int32_t dx = -half[size_t(i)]; dx <= half[size_t(i)]; ++dx) {
          const int32_t sx = std::clamp(dx, 0, Width - 1);
          add(rows[size_t(i)] + sx * 3, crow[size_t(i)][sx]);
        }
      // Between the two ends no column of the disc needs clamping to the picture.
      const int32_t innerFrom = R + 1, innerTo = Width - 1 - R;
      uint8_t* d = t.Row(y);
      for (int32_t x = 0; x < Width; ++x, d += 3) {
        if (x >= innerFrom && x <= innerTo) {
          for (int32_t i = 0; i <= 2 * R; ++i) {
            const int32_t gone = x - 1 - half[size_t(i)], come = x + half[size_t(i)];
            const uint8_t* row = rows[size_t(i)];
            const uint8_t* k = crow[size_t(i)];
            remove(row + gone * 3, k[gone]);
            add(row + come * 3, k[come]);
          }
        } else if (x > 0) {
          for (int32_t i = 0; i <= 2 * R; ++i) {
            const int32_t gone = std::clamp(x - 1 - half[size_t(i)], 0, Width - 1);
            const int32_t come = std::clamp(x + half[size_t(i)], 0, Width - 1);
            remove(rows[size_t(i)] + gone * 3, crow[size_t(i)][gone]);
            add(rows[size_t(i)] + come * 3, crow[size_t(i)][come]);
          }
        }
        // The adds keep the winner among the classes they touched; only a winner that ends
        // below its count needs a search (classes not added to cannot have passed it).
        if (x > 0 && classes[size_t(best)].N < bestCount) {
          bestCount = -1;
          for (int32_t k = 0; k < levels; ++k)
            if (classes[size_t(k)].N > bestCount) {
              bestCount = classes[size_t(k)].N;
              best = k;
            }
        }
        const TClass& c = classes[size_t(best)];
        d[0] = uint8_t((c.S0 + bestCount / 2) / bestCount);
        d[1] = uint8_t((c.S1 + bestCount / 2) / bestCount);
        d[2] = uint8_t((c.S2 + bestCount / 2) / bestCount);
      }
    }
  });
}

namespace {

#if defined(__x86_64__)
#define KG_WIDE_TARGET __attribute__((target("avx512f")))
// Eight bytes as eight 32-bit lanes.
KG_WIDE_TARGET inline __m256i Eight(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// The block sums of Groups runs of eight lanes with a vector register per run: every lane still
// forms spatial times range, then adds weight times level and the weight, in the plain loop's
// order and without fused multiply-adds, so its sums are the plain loop's to the bit.
template <int32_t Groups>
KG_WIDE_TARGET void BilateralBlockWide(const TView& s, int32_t x, int32_t y, int32_t r, int32_t ya, int32_t yb,
                                       const double* spatial, const double* range, double* laneSums,
                                       double* laneWeights) {
  const int32_t bpp = s.Bpp, side = 2 * r + 1;
  // The weights of the 32 nearest levels sit in registers; a lane further away reads the table.
  const __m512d near0 = _mm512_loadu_pd(range), near1 = _mm512_loadu_pd(range + 8), near2 = _mm512_loadu_pd(range + 16),
                near3 = _mm512_loadu_pd(range + 24);
  const __m512i sixteen = _mm512_set1_epi64(16), thirtyTwo = _mm512_set1_epi64(32);
  __m256i centre[Groups];
  __m512d sums[Groups], weights[Groups];
  for (int32_t g = 0; g < Groups; ++g) {
    centre[g] = Eight(s.Row(y) + x * bpp + 8 * g);
    sums[g] = weights[g] = _mm512_setzero_pd();
  }
  for (int32_t wy = ya; wy <= yb; ++wy) {
    const uint8_t* row = s.Row(wy) + (x - r) * bpp;
    const double* place = spatial + size_t(wy - y + r) * size_t(side);
    for (int32_t dx = 0; dx < side; ++dx, row += bpp) {
      const __m512d k = _mm512_set1_pd(place[dx]);
#pragma GCC unroll 4
      for (int32_t g = 0; g < Groups; ++g) {
        const __m256i v = Eight(row + 8 * g);
        const __m256i d = _mm256_abs_epi32(_mm256_sub_epi32(v, centre[g]));
        const __m512i d64 = _mm512_maskz_cvtepu32_epi64(0xFF, d);
        __m512d level =
            _mm512_mask_blend_pd(_mm512_test_epi64_mask(d64, sixteen), _mm512_permutex2var_pd(near0, d64, near1),
                                 _mm512_permutex2var_pd(near2, d64, near3));
        const __mmask8 far = _mm512_cmpge_epu64_mask(d64, thirtyTwo);
        if (far) level = _mm512_mask_i32gather_pd(level, far, d, range, 8);
        const __m512d w = _mm512_mul_pd(k, level);
        sums[g] = _mm512_add_pd(sums[g], _mm512_mul_pd(w, _mm512_maskz_cvtepi32_pd(0xFF, v)));
        weights[g] = _mm512_add_pd(weights[g], w);
      }
    }
  }
  for (int32_t g = 0; g < Groups; ++g) {
    _mm512_storeu_pd(laneSums + 8 * g, sums[g]);
    _mm512_storeu_pd(laneWeights + 8 * g, weights[g]);
  }
}
#undef KG_WIDE_TARGET
#endif

// The bilateral sums of Source into Target for the channels in Bits: each pixel's value is the
// mean of its window, each neighbour weighed by its place and by its level's distance from the
// pixel's own (Spatial times Range, as one double product).
void BilateralRows(const TView& s, const TView& t, uint32_t bits, int32_t r, const std::vector<double>& spatial,
                   const std::vector<double>& range, double sigma) {
  if (BilateralSeparable(s, t, bits, r, spatial, sigma)) return;
  const int32_t bpp = s.Bpp, side = 2 * r + 1, Width = s.W, Height = s.H;
  // Block pixels whose window lies inside the row take their sums side by side, a lane per byte,
  // every lane adding its terms in the order of the plain loop below.
  constexpr int32_t Block = 8;
  const int32_t lanes = Block * bpp;
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx512f");
#endif
  Bands(Height, int64_t(Width) * bpp * side * side, [&](int32_t y0, int32_t y1) {
    double laneSums[Block * 4], laneWeights[Block * 4];
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* out = t.Row(y);
      const uint8_t* own = s.Row(y);
      const int32_t ya = std::max(0, y - r), yb = std::min(Height - 1, y + r);
      auto plain = [&](int32_t x) {
        for (int32_t c = 0; c < bpp; ++c) {
          if (!(bits & (1u << c))) continue;
          const int32_t centre = own[x * bpp + c];
          double sum = 0, weights = 0;
          for (int32_t wy = ya; wy <= yb; ++wy) {
            const uint8_t* row = s.Row(wy);
            for (int32_t wx = std::max(0, x - r); wx <= std::min(Width - 1, x + r); ++wx) {
              const int32_t v = row[wx * bpp + c];
              const double k = spatial[size_t(wy - y + r) * size_t(side) + size_t(wx - x + r)] *
                               range[size_t(std::abs(v - centre))];
              sum += k * v;
              weights += k;
            }
          }
          out[x * bpp + c] = Clamp8(sum / weights);
        }
      };
      int32_t x = 0;
      for (; x < std::min(r, Width); ++x) plain(x);
      for (; x + Block - 1 + r <= Width - 1; x += Block) {
#if defined(__x86_64__)
        if (wide) {
          if (bpp == 1)
            BilateralBlockWide<1>(s, x, y, r, ya, yb, spatial.data(), range.data(), laneSums, laneWeights);
          else if (bpp == 3)
            BilateralBlockWide<3>(s, x, y, r, ya, yb, spatial.data(), range.data(), laneSums, laneWeights);
          else
            BilateralBlockWide<4>(s, x, y, r, ya, yb, spatial.data(), range.data(), laneSums, laneWeights);
          for (int32_t l = 0; l < lanes; ++l)
            if (bits & (1u << (l % bpp))) out[x * bpp + l] = Clamp8(laneSums[l] / laneWeights[l]);
          continue;
        }
#endif
        const uint8_t* centre = own + x * bpp;
        std::fill(laneSums, laneSums + lanes, 0.0);
        std::fill(laneWeights, laneWeights + lanes, 0.0);
        for (int32_t wy = ya; wy <= yb; ++wy) {
          const uint8_t* row = s.Row(wy) + (x - r) * bpp;
          const double* place = spatial.data() + size_t(wy - y + r) * size_t(side);
          for (int32_t dx = 0; dx < side; ++dx, row += bpp) {
            const double k = place[dx];
            for (int32_t l = 0; l < lanes; ++l) {
              const int32_t v = row[l];
              const double w = k * range[size_t(std::abs(v - centre[l]))];
              laneSums[l] += w * v;
              laneWeights[l] += w;
            }
          }
        }
        for (int32_t l = 0; l < lanes; ++l)
          if (bits & (1u << (l % bpp))) out[x * bpp + l] = Clamp8(laneSums[l] / laneWeights[l]);
      }
      for (; x < Width; ++x) plain(x);
    }
  });
}

// Whether every pixel's colour bytes are equal (a grey picture in a colour layout).
bool GreyColours(const TView& s) {
  if (s.Bpp < 3) return false;
  std::atomic<bool> grey{true};
  Bands(s.H, int64_t(s.W) * s.Bpp, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1 && grey.load(std::memory_order_relaxed); ++y) {
      const uint8_t* p = s.Row(y);
      bool same = true;
      for (int32_t x = 0; x < s.W; ++x, p += s.Bpp) same &= p[0] == p[1] && p[1] == p[2];
      if (!same) grey.store(false, std::memory_order_relaxed);
    }
  });
  return grey.load();
}

}  // namespace

IS5_EXPORT void _is5_BilateralFilterImage(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                          int32_t SourceStride, uint8_t* Target, int32_t TargetStride,
                                          int32_t FilterSize, int32_t FilterType, double Sigma, uint32_t Flags) {
  const TView s = View(Source, Width, Height, BytesPerPixel, SourceStride);
  const TView t = View(Target, Width, Height, BytesPerPixel, TargetStride);
  uint32_t bits;
  if (!Prepare(s, t, Flags, bits)) return;
  const int32_t r = std::min(FilterSize, std::max(Width, Height));
  if (r < 1 || !(Sigma > 0)) return;
  const int32_t bpp = BytesPerPixel, side = 2 * r + 1;
  const double spatialSigma = std::max(1.0, r / 2.0);
  std::vector<double> spatial(size_t(side) * size_t(side));
  for (int32_t dy = -r; dy <= r; ++dy)
    for (int32_t dx = -r; dx <= r; ++dx)
      spatial[size_t(dy + r) * size_t(side) + size_t(dx + r)] =
          FilterType == 0 ? std::exp(-(dx * dx + dy * dy) / (2 * spatialSigma * spatialSigma)) : 1.0;
  std::vector<double> range(256);
  for (int32_t d = 0; d < 256; ++d) range[size_t(d)] = std::exp(-(d * d) / (2 * Sigma * Sigma));
  if ((bits & ~7u) != 0 || !GreyColours(s)) {
    BilateralRows(s, t, bits, r, spatial, range, Sigma);
    return;
  }
  // A grey picture: every colour channel has the same sums, so one is made and copied.
  std::vector<uint8_t> grey(size_t(Width) * size_t(Height)), result(grey.size());
  const TView g = View(grey.data(), Width, Height, 1, Width), o = View(result.data(), Width, Height, 1, Width);
  Bands(Height, int64_t(Width) * bpp, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      const uint8_t* p = s.Row(y);
      uint8_t* q = g.Row(y);
      for (int32_t x = 0; x < Width; ++x) q[x] = p[x * bpp];
    }
  });
  BilateralRows(g, o, 1, r, spatial, range, Sigma);
  Bands(Height, int64_t(Width) * bpp, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      const uint8_t* q = o.Row(y);
      uint8_t* d = t.Row(y);
      for (int32_t x = 0; x < Width; ++x)
        for (int32_t c = 0; c < 3; ++c)
          if (bits & (1u << c)) d[x * bpp + c] = q[x];
    }
  });
}

#include "KG_Lib/Resample32bit.h"

#include "platform/imaging/ImagingProc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <thread>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "KG_Lib/BEScanlines.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/Bitmap.h"

double KernelSinc(double x) {
  if (x == 0) return 1;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double KernelBox(double x) { return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0; }

double KernelTriangle(double x) {
  const double a = std::fabs(x);
  return a < 1 ? 1 - a : 0;
}

double KernelHermite(double x) {
  const double a = std::fabs(x);
  return a < 1 ? (2 * a - 3) * x * x + 1 : 0;
}

double KernelBell(double x) {
  const double a = std::fabs(x);
  if (a < 0.5) return 0.75 - x * x;
  if (a < 1.5) return 0.5 * (a - 1.5) * (a - 1.5);
  return 0;
}

double KernelBSpline(double x) {
  const double a = std::fabs(x);
  if (a < 1) return 0.5 * a * a * a - x * x + 2.0 / 3.0;
  if (a < 2) return (2 - a) * (2 - a) * (2 - a) / 6;
  return 0;
}

double KernelLanczos3(double x) {
  const double a = std::fabs(x);
  return a < 3 ? KernelSinc(a) * KernelSinc(a / 3) : 0;
}

double KernelMitchell(double x) {
  const double a = std::fabs(x);
  if (a < 1) return (7 * a * a * a - 12 * x * x + 16.0 / 3.0) / 6;
  if (a < 2) return (-7.0 / 3.0 * a * a * a + 12 * x * x - 20 * a + 32.0 / 3.0) / 6;
  return 0;
}

double KernelBicubic(double x) {
  const double a = std::fabs(x);
  if (a < 1) return (1.5 * a - 2.5) * a * a + 1;
  if (a < 2) return ((-0.5 * a + 2.5) * a - 4) * a + 2;
  return 0;
}

const std::array<TResampleKernelEntry, 7> ResampleKernelTable = {{
    {"Box", KernelBox, 0.5},
    {"Triangle", KernelTriangle, 1.0},
    {"Hermite", KernelHermite, 1.0},
    {"Bell", KernelBell, 1.5},
    {"B-Spline", KernelBSpline, 2.0},
    {"Lanczos3", KernelLanczos3, 3.0},
    {"Mitchell", KernelMitchell, 2.0},
}};

int32_t Resample32bit_KernelOfFilter(int32_t filter) {
  switch (filter) {
    case rfTriangle: return 1;
    case rfHermite: return 2;
    case rfBell: return 3;
    case rfBSpline: return 4;
    case rfLanczos3: return 5;
    case rfMitchell: return 6;
    default: return -1;
  }
}

std::vector<TResampleWeightList> Resample32bit_BuildWeights(int32_t srcSize, int32_t newSize, double support,
                                                            TResampleKernel kernel) {
  std::vector<TResampleWeightList> lists(size_t(std::max(0, newSize)));
  if (srcSize < 1 || newSize < 1) return lists;
  const double scale = double(newSize) / double(srcSize);
  const bool reducing = scale < 1;
  const double s = reducing ? support / scale : support;
  const double f = 1 / scale;
  for (int32_t i = 0; i < newSize; ++i) {
    TResampleWeightList& list = lists[size_t(i)];
    list.Items.reserve(size_t(std::max(1.0, std::trunc(2 * s + 1))));
    const double center = i / scale;
    const int64_t first = int64_t(std::floor(center - s)), last = int64_t(std::ceil(center + s));
    for (int64_t j = first; j <= last; ++j) {
      const double w = reducing ? kernel((center - double(j)) / f) / f : kernel(center - double(j));
      if (w == 0) continue;
      // Mirrored into the source; a source narrower than the kernel's reach can still mirror
      // outside it (a 1- or 2-pixel source), so the index is clamped as well.
      int64_t p = j < 0 ? -j : (j < srcSize ? j : 2 * int64_t(srcSize) - 1 - j);
      p = std::clamp<int64_t>(p, 0, srcSize - 1);
      list.Items.push_back({int32_t(p), w});
    }
    list.Count = int32_t(list.Items.size());
  }
  return lists;
}

namespace {

// The weight lists flattened for the passes: offsets of each list into Pixel/Weight, and the
// weight sum of each list (the same sum the pass would add up per pixel, in list order).
struct TFlatWeights {
  std::vector<int32_t> Start;
  std::vector<int32_t> Count;
  std::vector<int32_t> Pixel;
  std::vector<double> Weight;
  std::vector<double> Sum;
};

TFlatWeights Flatten(const std::vector<TResampleWeightList>& lists) {
  TFlatWeights f;
  f.Start.reserve(lists.size());
  f.Count.reserve(lists.size());
  f.Sum.reserve(lists.size());
  for (const auto& l : lists) {
    f.Start.push_back(int32_t(f.Pixel.size()));
    f.Count.push_back(l.Count);
    double sum = 0;
    for (int32_t k = 0; k < l.Count; ++k) {
      f.Pixel.push_back(l.Items[size_t(k)].Pixel);
      f.Weight.push_back(l.Items[size_t(k)].Weight);
      sum += l.Items[size_t(k)].Weight;
    }
    f.Sum.push_back(sum);
  }
  return f;
}

// Normalised by the weight sum (the sum itself when the weights cancel), rounded half to even,
// limited to 0..255. The vector paths below compute exactly this, lane by lane.
inline uint8_t ToByte(double sum, double weightSum) {
  double v = sum / (weightSum != 0 ? weightSum : 1.0);
  v = v < 0 ? 0 : (v > 255 ? 255 : v);
  return uint8_t(std::lrint(v));
}

// One target pixel of the horizontal pass: its list summed in order, channel by channel.
template <int Ch>
inline void HorizontalPixel(const uint8_t* __restrict src, uint8_t* __restrict dst, const TFlatWeights& w, int32_t i) {
  const int32_t start = w.Start[size_t(i)], end = start + w.Count[size_t(i)];
  double acc[Ch] = {};
  for (int32_t k = start; k < end; ++k) {
    const uint8_t* p = src + size_t(w.Pixel[size_t(k)]) * Ch;
    const double wk = w.Weight[size_t(k)];
    for (int c = 0; c < Ch; ++c) acc[c] += wk * double(p[c]);
  }
  for (int c = 0; c < Ch; ++c) dst[c] = ToByte(acc[c], w.Sum[size_t(i)]);
}

#ifdef __SSE2__
const __m128i kZero = _mm_setzero_si128();

// Four bytes as doubles: (b0, b1) and (b2, b3).
inline void Load4(const uint8_t* p, __m128d& lo, __m128d& hi) {
  int32_t v;
  std::memcpy(&v, p, 4);
  const __m128i d = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), kZero), kZero);
  lo = _mm_cvtepi32_pd(d);
  hi = _mm_cvtepi32_pd(_mm_srli_si128(d, 8));
}

// Normalise, limit and round two pairs of sums into four bytes.
inline uint32_t Finish4(__m128d lo, __m128d hi, __m128d sum) {
  const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(255);
  lo = _mm_min_pd(_mm_max_pd(_mm_div_pd(lo, sum), zero), top);
  hi = _mm_min_pd(_mm_max_pd(_mm_div_pd(hi, sum), zero), top);
  const __m128i q = _mm_unpacklo_epi64(_mm_cvtpd_epi32(lo), _mm_cvtpd_epi32(hi));  // rounds half to even
  const __m128i b = _mm_packus_epi16(_mm_packs_epi32(q, kZero), kZero);
  return uint32_t(_mm_cvtsi128_si32(b));
}

inline __m128d SumOf(const TFlatWeights& w, int32_t i) {
  const double s = w.Sum[size_t(i)];
  return _mm_set1_pd(s != 0 ? s : 1.0);
}
#endif

// One source row into one work row: every target column sums its list. Two columns are summed
// side by side where their lists have the same length (separate sums, so nothing changes but the
// speed). Ch = 3 reads four bytes per pixel, so lists that reach the last source pixel go through
// the plain path.
template <int Ch>
void HorizontalRow(const uint8_t* __restrict src, uint8_t* __restrict dst, const TFlatWeights& w, int32_t newWidth,
                   const std::vector<uint8_t>& plain) {
#ifdef __SSE2__
  if constexpr (Ch >= 3) {
    const int32_t* pix = w.Pixel.data();
    const double* wt = w.Weight.data();
    int32_t i = 0;
    while (i < newWidth) {
      if (plain[size_t(i)]) {
        HorizontalPixel<Ch>(src, dst + size_t(i) * Ch, w, i);
        ++i;
        continue;
      }
      const int32_t a = w.Start[size_t(i)], n = w.Count[size_t(i)];
      if (i + 1 < newWidth && !plain[size_t(i) + 1] && w.Count[size_t(i) + 1] == n) {
        const int32_t b = w.Start[size_t(i) + 1];
        __m128d lo0 = _mm_setzero_pd(), hi0 = lo0, lo1 = lo0, hi1 = lo0;
        for (int32_t k = 0; k < n; ++k) {
          __m128d l, h;
          const __m128d w0 = _mm_set1_pd(wt[a + k]), w1 = _mm_set1_pd(wt[b + k]);
          Load4(src + size_t(pix[a + k]) * Ch, l, h);
          lo0 = _mm_add_pd(lo0, _mm_mul_pd(w0, l));
          hi0 = _mm_add_pd(hi0, _mm_mul_pd(w0, h));
          Load4(src + size_t(pix[b + k]) * Ch, l, h);
          lo1 = _mm_add_pd(lo1, _mm_mul_pd(w1, l));
          hi1 = _mm_add_pd(hi1, _mm_mul_pd(w1, h));
        }
        const uint32_t p0 = Finish4(lo0, hi0, SumOf(w, i)), p1 = Finish4(lo1, hi1, SumOf(w, i + 1));
        std::memcpy(dst + size_t(i) * Ch, &p0, Ch);
        std::memcpy(dst + size_t(i + 1) * Ch, &p1, Ch);
        i += 2;
        continue;
      }
      __m128d lo = _mm_setzero_pd(), hi = lo;
      for (int32_t k = a; k < a + n; ++k) {
        __m128d l, h;
        const __m128d wk = _mm_set1_pd(wt[k]);
        Load4(src + size_t(pix[k]) * Ch, l, h);
        lo = _mm_add_pd(lo, _mm_mul_pd(wk, l));
        hi = _mm_add_pd(hi, _mm_mul_pd(wk, h));
      }
      const uint32_t p = Finish4(lo, hi, SumOf(w, i));
      std::memcpy(dst + size_t(i) * Ch, &p, Ch);
      ++i;
    }
    return;
  }
#endif
  (void)plain;
  for (int32_t i = 0; i < newWidth; ++i) HorizontalPixel<Ch>(src, dst + size_t(i) * Ch, w, i);
}

// One destination row from the work rows of its list. The sums run along the row sixteen bytes
// at a time, each byte summing its list in order: the result of the column-wise sum.
void VerticalRow(const uint8_t* work, size_t workStride, uint8_t* __restrict dst, const TFlatWeights& w, int32_t j,
                 int32_t rowBytes) {
  const int32_t start = w.Start[size_t(j)], n = w.Count[size_t(j)];
  const int32_t* pix = w.Pixel.data() + start;
  const double* wt = w.Weight.data() + start;
  int32_t x = 0;
#ifdef __SSE2__
  const __m128d sum = SumOf(w, j);
  for (; x + 16 <= rowBytes; x += 16) {
    __m128d acc[8];
    for (auto& a : acc) a = _mm_setzero_pd();
    for (int32_t k = 0; k < n; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(work + size_t(pix[k]) * workStride + x));
      const __m128d wk = _mm_set1_pd(wt[k]);
      const __m128i w16[2] = {_mm_unpacklo_epi8(v, kZero), _mm_unpackhi_epi8(v, kZero)};
      for (int h = 0; h < 2; ++h) {
        const __m128i d0 = _mm_unpacklo_epi16(w16[h], kZero), d1 = _mm_unpackhi_epi16(w16[h], kZero);
        acc[4 * h + 0] = _mm_add_pd(acc[4 * h + 0], _mm_mul_pd(wk, _mm_cvtepi32_pd(d0)));
        acc[4 * h + 1] = _mm_add_pd(acc[4 * h + 1], _mm_mul_pd(wk, _mm_cvtepi32_pd(_mm_srli_si128(d0, 8))));
        acc[4 * h + 2] = _mm_add_pd(acc[4 * h + 2], _mm_mul_pd(wk, _mm_cvtepi32_pd(d1)));
        acc[4 * h + 3] = _mm_add_pd(acc[4 * h + 3], _mm_mul_pd(wk, _mm_cvtepi32_pd(_mm_srli_si128(d1, 8))));
      }
    }
    for (int q = 0; q < 4; ++q) {
      const uint32_t b = Finish4(acc[2 * q], acc[2 * q + 1], sum);
      std::memcpy(dst + x + 4 * q, &b, 4);
    }
  }
#endif
  for (; x < rowBytes; ++x) {
    double acc = 0;
    for (int32_t k = 0; k < n; ++k) acc += wt[k] * double(work[size_t(pix[k]) * workStride + size_t(x)]);
    dst[x] = ToByte(acc, w.Sum[size_t(j)]);
  }
}

// The resize of Bitmap in place. The work picture (new width, old height) is private. Bitmap takes
// its new size before the vertical pass: that keeps the old top-left pixels and fills new area
// with the brush colour, which is what the destination holds wherever no pass writes; so when a
// step fails, Bitmap ends at the new size with what was computed so far.
template <int Ch>
void Resample(TBitmap& bitmap, int32_t newW, int32_t newH, double support, TResampleKernel kernel) {
  const int32_t srcW = bitmap.Width(), srcH = bitmap.Height();
  struct Resize {
    TBitmap& B;
    int32_t W, H;
    ~Resize() { B.SetSize(W, H); }
  } atEnd{bitmap, newW, newH};
  const size_t workStride = size_t(newW) * Ch;
  TbeScratchBuffer work(workStride * size_t(srcH));
  {
    const TFlatWeights hw = Flatten(Resample32bit_BuildWeights(srcW, newW, support, kernel));
    std::vector<uint8_t> plain(static_cast<size_t>(newW), 0);
    for (int32_t i = 0; i < newW; ++i)
      for (int32_t k = hw.Start[size_t(i)]; k < hw.Start[size_t(i)] + hw.Count[size_t(i)]; ++k)
        if (hw.Pixel[size_t(k)] == srcW - 1) plain[size_t(i)] = Ch == 3;
    BE_ParallelRows(0, srcH - 1, int64_t(newW) * Ch * 8, [&](int32_t y0, int32_t y1) {
      for (int32_t y = y0; y <= y1; ++y)
        HorizontalRow<Ch>(bitmap.ScanLine(y), work.Data() + size_t(y) * workStride, hw, newW, plain);
    });
  }
  const TFlatWeights vw = Flatten(Resample32bit_BuildWeights(srcH, newH, support, kernel));
  bitmap.SetSize(newW, newH);
  const int32_t rowBytes = newW * Ch;
  BE_ParallelRows(0, newH - 1, int64_t(rowBytes) * 8, [&](int32_t j0, int32_t j1) {
    for (int32_t j = j0; j <= j1; ++j) VerticalRow(work.Data(), workStride, bitmap.ScanLine(j), vw, j, rowBytes);
  });
}

}  // namespace

void Resample32bit_Stretch8bit(TBitmap& Bitmap, int32_t NewWidth, int32_t NewHeight, double Support,
                               TResampleKernel Kernel) {
  if (Bitmap.Empty() || !Kernel) return;
  try {
    // Index values are grey levels: they are filtered as they are, and Bitmap keeps its palette.
    Resample<1>(Bitmap, std::max(1, NewWidth), std::max(1, NewHeight), Support, Kernel);
  } catch (...) {
    // Bitmap keeps what was computed so far.
  }
}

void Resample32bit_Stretch24bit(TBitmap& Bitmap, int32_t NewWidth, int32_t NewHeight, double Support,
                                TResampleKernel Kernel) {
  if (Bitmap.Empty() || !Kernel) return;
  Bitmap.SetPixelFormat(pf24bit);
  try {
    Resample<3>(Bitmap, std::max(1, NewWidth), std::max(1, NewHeight), Support, Kernel);
  } catch (...) {
    // Bitmap keeps what was computed so far.
  }
}

void Resample32bit_Stretch32bit(TBitmap& Bitmap, int32_t NewWidth, int32_t NewHeight, double Support,
                                TResampleKernel Kernel) {
  if (Bitmap.Empty() || !Kernel) return;
  const TPixelFormat own = Bitmap.PixelFormat();
  Bitmap.SetPixelFormat(pf32bit);
  struct Restore {
    TBitmap& B;
    TPixelFormat F;
    ~Restore() { B.SetPixelFormat(F); }
  } atEnd{Bitmap, own};
  Resample<4>(Bitmap, std::max(1, NewWidth), std::max(1, NewHeight), Support, Kernel);
}

#include "KG_Lib/Resample32bit.h"

#include "platform/imaging/ImagingProc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <thread>

#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/ResampleRows.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Canvas.h"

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

// The resize of Bitmap in place, into a new picture that then takes Bitmap's place. Each target
// row needs the horizontal pass of a few source rows only: with one thread, or where the bands of
// several threads share few of those rows, each band keeps just the rows it still needs in a ring
// (they stay in cache); otherwise a whole work picture of new width and old height is filled first.
template <int Ch>
void Resample(TBitmap& bitmap, int32_t newW, int32_t newH, double support, TResampleKernel kernel) {
  const int32_t srcW = bitmap.Width(), srcH = bitmap.Height();
  // Bitmap changes only at the end: a step that fails (memory refused or exhausted) leaves it as it
  // was and passes the error on, so the command is refused with nothing lost.
  TBitmap out;
  constexpr int form = Ch == 1 ? 0 : (Ch == 3 ? 1 : 2);
  const TResampleRowLoops& loops = ResampleRows_Loops(VectorLevel());
  const TResampleHorizontalRow horizontal = loops.Horizontal[form];
  const TResampleRowWeights hw =
      ResampleRows_Prepare(Resample32bit_BuildWeights(srcW, newW, support, kernel), srcW, Ch, loops.Group[form]);
  const TResampleRowWeights vw = ResampleRows_Prepare(Resample32bit_BuildWeights(srcH, newH, support, kernel), srcH, Ch, 0);
  // Source rows First[j]..Last[j] hold every row target row j reads.
  std::vector<int32_t> first(size_t(newH), 0), last(size_t(newH), -1);
  int32_t span = 1;
  for (int32_t j = 0; j < newH; ++j) {
    const int32_t* pix = vw.Pixel.data() + vw.Start[size_t(j)];
    if (vw.Count[size_t(j)] == 0) continue;
    const auto [lo, hi] = std::minmax_element(pix, pix + vw.Count[size_t(j)]);
    first[size_t(j)] = *lo;
    last[size_t(j)] = *hi;
    span = std::max(span, *hi - *lo + 1);
  }
  const int32_t rowBytes = newW * Ch;
  const size_t workStride = (size_t(rowBytes) + 4 + 63) / 64 * 64;  // the horizontal loops may write 4 bytes past
  out.SetPixelFormat(bitmap.PixelFormat());
  if (Ch == 1) out.SetPalette(bitmap.Palette());
  out.Canvas().Brush.Color = 0;  // a black brush leaves the new pixels as allocated: the passes write them all
  out.SetSize(newW, newH);
  auto vertical = [&](int32_t j, const uint8_t* const* rows) {
    const size_t at = size_t(vw.Start[size_t(j)]);
    loops.Vertical(rows, vw.Weight.data() + at, vw.Count[size_t(j)], vw.Divisor[size_t(j)], out.ScanLine(j), rowBytes);
  };
  const int64_t rowCost = int64_t(rowBytes) * 8 * (1 + srcH / newH);
  if (BE_MaxThreads() == 1 || int64_t(BE_MaxThreads()) * span * 16 <= srcH) {
    BE_ParallelRows(0, newH - 1, rowCost, [&](int32_t j0, int32_t j1) {
      // Rows are made in pairs, which share the weights' loads, so the second may be one ahead of
      // need: the ring has a slot more than any target row reads.
      const int32_t slots = span + 1;
      TbeScratchBuffer ring(size_t(slots) * workStride);
      auto slot = [&](int32_t y) { return ring.Data() + size_t(y % slots) * workStride; };
      std::vector<const uint8_t*> rows;
      int32_t lo = 0, hi = -1;  // source rows lo..hi are in the ring
      for (int32_t j = j0; j <= j1; ++j) {
        const int32_t f = first[size_t(j)], l = last[size_t(j)];
        if (f < lo || f > hi + 1) lo = f, hi = f - 1;
        for (int32_t y = hi + 1; y <= l; y += 2) {
          const bool two = y + 1 < srcH;
          horizontal(bitmap.ScanLine(y), two ? bitmap.ScanLine(y + 1) : nullptr, slot(y), two ? slot(y + 1) : nullptr,
                     hw, newW);
          hi = two ? y + 1 : y;
        }
        lo = std::max(lo, hi - slots + 1);
        const int32_t* pix = vw.Pixel.data() + vw.Start[size_t(j)];
        rows.resize(size_t(vw.Count[size_t(j)]));
        for (size_t k = 0; k < rows.size(); ++k) rows[k] = slot(pix[k]);
        vertical(j, rows.data());
      }
    });
  } else {
    TbeScratchBuffer work(workStride * size_t(srcH));
    BE_ParallelRows(0, srcH - 1, int64_t(rowBytes) * 8, [&](int32_t y0, int32_t y1) {
      for (int32_t y = y0; y <= y1; y += 2) {
        const bool two = y < y1;
        horizontal(bitmap.ScanLine(y), two ? bitmap.ScanLine(y + 1) : nullptr, work.Data() + size_t(y) * workStride,
                   two ? work.Data() + size_t(y + 1) * workStride : nullptr, hw, newW);
      }
    });
    BE_ParallelRows(0, newH - 1, int64_t(rowBytes) * 8, [&](int32_t j0, int32_t j1) {
      std::vector<const uint8_t*> rows;
      for (int32_t j = j0; j <= j1; ++j) {
        const int32_t* pix = vw.Pixel.data() + vw.Start[size_t(j)];
        rows.resize(size_t(vw.Count[size_t(j)]));
        for (size_t k = 0; k < rows.size(); ++k) rows[k] = work.Data() + size_t(pix[k]) * workStride;
        vertical(j, rows.data());
      }
    });
  }
  bitmap.Swap(out);
}

}  // namespace

void Resample32bit_Stretch8bit(TBitmap& Bitmap, int32_t NewWidth, int32_t NewHeight, double Support,
                               TResampleKernel Kernel) {
  if (Bitmap.Empty() || !Kernel) return;
  // Index values are grey levels: they are filtered as they are, and Bitmap keeps its palette.
  Resample<1>(Bitmap, std::max(1, NewWidth), std::max(1, NewHeight), Support, Kernel);
}

void Resample32bit_Stretch24bit(TBitmap& Bitmap, int32_t NewWidth, int32_t NewHeight, double Support,
                                TResampleKernel Kernel) {
  if (Bitmap.Empty() || !Kernel) return;
  if (Bitmap.PixelFormat() == pf24bit) {
    Resample<3>(Bitmap, std::max(1, NewWidth), std::max(1, NewHeight), Support, Kernel);
    return;
  }
  // Another format is resized as a 24-bit copy, so that a failure leaves Bitmap as it was.
  TBitmap copy;
  copy.Assign(Bitmap);
  copy.SetPixelFormat(pf24bit);
  Resample<3>(copy, std::max(1, NewWidth), std::max(1, NewHeight), Support, Kernel);
  Bitmap.Swap(copy);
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

// The pack's edge detectors.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/imaging/EdgeMaps.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"

using namespace KGEdge;

namespace {

// One pass of the infinite symmetric exponential filter along a row of N samples: a causal and an
// anticausal first-order recursion, summed so that the impulse response is (1 - b) b^|k| / (1 + b),
// whose weights add up to 1.
void IsefRow(float* v, int32_t n, float b, std::vector<float>& fwd, std::vector<float>& bwd) {
  if (n < 2) return;
  fwd.resize(size_t(n));
  bwd.resize(size_t(n));
  const float a = 1 - b;
  // The line is continued by its end samples, as if they repeated for ever.
  fwd[0] = v[0];
  for (int32_t i = 1; i < n; ++i) fwd[size_t(i)] = a * v[i] + b * fwd[size_t(i - 1)];
  bwd[size_t(n - 1)] = v[n - 1];
  for (int32_t i = n - 2; i >= 0; --i) bwd[size_t(i)] = a * v[i] + b * bwd[size_t(i + 1)];
  for (int32_t i = 0; i < n; ++i) v[i] = (fwd[size_t(i)] + bwd[size_t(i)] - a * v[i]) / (1 + b);
}

// The same pass down every column, a run of columns at a time and a row of the run at a step, so
// that memory is read along the rows; each sample takes the same operations as in IsefRow.
void IsefColumns(TEdgePlane& plane, float b) {
  const int32_t w = plane.W, h = plane.H;
  if (h < 2) return;
  const float a = 1 - b;
  constexpr int32_t Run = 128;
  const int32_t runs = (w + Run - 1) / Run;
  BE_ParallelRows(0, runs - 1, int64_t(h) * Run * 16, [&](int32_t r0, int32_t r1) {
    std::vector<float> fwd(size_t(h) * Run), bwd(Run);
    for (int32_t r = r0; r <= r1; ++r) {
      const int32_t x0 = r * Run, n = std::min(Run, w - x0);
      std::copy_n(plane.Row(0) + x0, n, fwd.data());
      for (int32_t y = 1; y < h; ++y) {
        const float* v = plane.Row(y) + x0;
        const float* up = fwd.data() + size_t(y - 1) * Run;
        float* f = fwd.data() + size_t(y) * Run;
        for (int32_t i = 0; i < n; ++i) f[i] = a * v[i] + b * up[i];
      }
      float* last = plane.Row(h - 1) + x0;
      const float* fl = fwd.data() + size_t(h - 1) * Run;
      for (int32_t i = 0; i < n; ++i) {
        bwd[size_t(i)] = last[i];
        last[i] = (fl[i] + bwd[size_t(i)] - a * last[i]) / (1 + b);
      }
      for (int32_t y = h - 2; y >= 0; --y) {
        float* v = plane.Row(y) + x0;
        const float* f = fwd.data() + size_t(y) * Run;
        for (int32_t i = 0; i < n; ++i) {
          bwd[size_t(i)] = a * v[i] + b * bwd[size_t(i)];
          v[i] = (f[i] + bwd[size_t(i)] - a * v[i]) / (1 + b);
        }
      }
    }
  });
}

}  // namespace

TLevelTallies::TLevelTallies() : Pairs(size_t(1) << 16) {}

void TLevelTallies::Count(const uint8_t* P, int32_t W) {
  uint32_t* pairs = Pairs.data();
  int32_t x = 0;
  for (; x + 8 <= W; x += 8) {
    uint64_t v;
    std::memcpy(&v, P + x, sizeof v);
    ++pairs[v & 0xffff];
    ++pairs[(v >> 16) & 0xffff];
    ++pairs[(v >> 32) & 0xffff];
    ++pairs[v >> 48];
  }
  for (; x < W; ++x) ++Levels[P[x]];
  Pending += W / 8 * 4;
  if (Pending >= int64_t(1) << 31) Fold();
}

namespace {

// Adds the levels of every pair counted to Counts.
void AddPairs(std::array<int64_t, 256>& Counts, const std::vector<uint32_t>& Pairs) {
  for (size_t i = 0; i < Pairs.size(); ++i) {
    Counts[i & 0xff] += Pairs[i];
    Counts[i >> 8] += Pairs[i];
  }
}

}  // namespace

void TLevelTallies::Fold() {
  AddPairs(Levels, Pairs);
  std::fill(Pairs.begin(), Pairs.end(), 0u);
  Pending = 0;
}

void TLevelTallies::AddTo(std::array<int64_t, 256>& Counts) const {
  for (size_t v = 0; v < 256; ++v) Counts[v] += Levels[v];
  AddPairs(Counts, Pairs);
}

namespace {

// The Sobel levels of the W x H rectangle at X0, Y0 of picture B, its border repeated, into the
// rows LevelsRow(y) gives, with their Counts when given. One pass: each run of rows keeps the
// luminance of three rows and makes each row's levels from them, with no planes of the whole
// picture between the steps. A run's first and last rows are kept aside and written when every
// run has ended, so the levels may overwrite the picture's own rows: no run then writes a row
// another reads.
void SobelLevelRows(const TBitmap& b, int32_t x0, int32_t top, int32_t w, int32_t h,
                    const std::function<uint8_t*(int32_t)>& levelsRow, std::array<int64_t, 256>* counts = nullptr) {
  std::mutex lock;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> kept;
  BE_ParallelRuns(0, h - 1, 16, int64_t(w) * 40, [&](const TbeTakeRun& take) {
    std::vector<float> rows(size_t(w) * 3), gx(static_cast<size_t>(w)), gy(static_cast<size_t>(w));
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> runKept;
    TLevelTallies band;
    for (int32_t y0 = 0, y1 = 0; take(y0, y1);) {
      float *up = rows.data(), *mid = up + w, *down = mid + w;
      LuminanceRow(b, top + std::max(y0 - 1, 0), x0, w, up);
      LuminanceRow(b, top + y0, x0, w, mid);
      for (int32_t y = y0; y <= y1; ++y) {
        LuminanceRow(b, top + std::min(y + 1, h - 1), x0, w, down);
        SobelRow(up, mid, down, w, gx.data(), gy.data());
        if (y == y0 || y == y1) runKept.emplace_back(y, std::vector<uint8_t>(static_cast<size_t>(w)));
        uint8_t* out = y == y0 || y == y1 ? runKept.back().second.data() : levelsRow(y);
        GradientLevels(gx.data(), gy.data(), w, out);
        if (counts) band.Count(out, w);
        std::swap(up, mid);
        std::swap(mid, down);
      }
    }
    const std::lock_guard<std::mutex> hold(lock);
    for (auto& row : runKept) kept.push_back(std::move(row));
    if (counts) band.AddTo(*counts);
  });
  for (const auto& [y, row] : kept) std::copy(row.begin(), row.end(), levelsRow(y));
}

}  // namespace

void TImageEnProc::EdgeDetect_Sobel() {
  TBitmap* b = AttachedBitmap;
  int32_t bpp = 0, channels = 0;
  if (!b || b->Width() < 1 || b->Height() < 1 || !EdgeLayout(*b, bpp, channels)) return;
  const int32_t w = b->Width(), h = b->Height();
  std::vector<uint8_t, TUnsetAllocator<uint8_t>> levels(size_t(w) * size_t(h));
  SobelLevelRows(*b, 0, 0, w, h, [&](int32_t y) { return levels.data() + size_t(y) * size_t(w); });
  WriteLevels(*b, levels.data());
}

namespace {

// Whether the W x H rectangle at X0, Y0 lies inside B, of a layout the detectors serve.
bool SobelRectangle(const TBitmap* b, int32_t X0, int32_t Y0, int32_t W, int32_t H) {
  int32_t bpp = 0, channels = 0;
  return b && W >= 1 && H >= 1 && X0 >= 0 && Y0 >= 0 && X0 + W <= b->Width() && Y0 + H <= b->Height() &&
         EdgeLayout(*b, bpp, channels);
}

}  // namespace

bool TImageEnProc::EdgeLevels_Sobel(TBitmap& Levels, int32_t X0, int32_t Y0, int32_t W, int32_t H) const {
  if (!SobelRectangle(AttachedBitmap, X0, Y0, W, H)) return false;
  Levels.SetPixelFormat(pf8bit);
  Levels.Canvas().Brush.Color = clBlack;  // no fill pass: every level is written below
  Levels.SetSize(W, H);
  SobelLevelRows(*AttachedBitmap, X0, Y0, W, H, [&](int32_t y) { return Levels.ScanLine(y); });
  return true;
}

bool TImageEnProc::EdgeLevelsInPlace_Sobel(int32_t X0, int32_t Y0, int32_t W, int32_t H,
                                           std::array<int64_t, 256>& Counts) {
  TBitmap* b = AttachedBitmap;
  if (!SobelRectangle(b, X0, Y0, W, H)) return false;
  int32_t bpp = 0, channels = 0;
  EdgeLayout(*b, bpp, channels);
  Counts.fill(0);
  SobelLevelRows(
      *b, X0, Y0, W, H, [&](int32_t y) { return b->ScanLine(Y0 + y) + size_t(X0) * size_t(bpp); }, &Counts);
  return true;
}

namespace {

// The Shen-Castan levels of picture B (of a layout EdgeLayout takes) into rows of Stride bytes
// from Levels.
void ShenCastanLevels(const TBitmap& b, double Ratio, double Smoothing, int32_t Window, double /*Thinning*/,
                      bool Hysteresis, uint8_t* levels, size_t stride) {
  TEdgePlane lum, smooth;
  LuminancePlane(b, lum);
  const int32_t w = lum.W, h = lum.H;
  const float factor = float(std::clamp(Smoothing, 0.0, 0.999));
  smooth.Shape(w, h);
  BE_ParallelRows(0, h - 1, int64_t(w) * 16, [&](int32_t y0, int32_t y1) {
    std::vector<float> fwd, bwd;
    for (int32_t y = y0; y <= y1; ++y) {
      std::copy_n(lum.Row(y), w, smooth.Row(y));
      IsefRow(smooth.Row(y), w, factor, fwd, bwd);
    }
  });
  IsefColumns(smooth, factor);

  // The band-limited Laplacian's sign; levels within a small tolerance of 0 count as neither, so
  // a flat area has no crossing.
  constexpr float tolerance = 1e-3f;
  std::vector<int8_t, TUnsetAllocator<int8_t>> sign(lum.V.size());
  BE_ParallelRows(0, h - 1, int64_t(w) * 9, [&](int32_t y0, int32_t y1) {
    for (size_t i = size_t(y0) * size_t(w); i < size_t(y1 + 1) * size_t(w); ++i) {
      const float d = smooth.V[i] - lum.V[i];
      sign[i] = d > tolerance ? 1 : (d < -tolerance ? -1 : 0);
    }
  });
  // A crossing lies on the positive side of a sign change to a 4-neighbour. Each band rates its
  // own crossings; the threshold below is a rank, whatever order the ratings come in. A pixel
  // that is no rated crossing keeps a gradient of 0.
  // The smoothed plane is of no further use: its memory holds the ratings.
  TEdgePlane gradient = std::move(smooth);
  const int32_t half = std::max(1, Window / 2);
  std::vector<float> rated;
  std::mutex ratedLock;
  // A window's sums come from sums along its rows up to each column, of the levels on the positive
  // side and of all levels, and the count on the positive side, added over the window's rows as it
  // moves down: a row comes in below and leaves above, so a window costs two subtractions per sum
  // and not one per row. Every level is 0 or a single of at least 0.114, a whole multiple of 2^-27:
  // the sums are kept in whole units of 2^-27, exact in any order, and a window's sum (far below
  // 2^26) is the same in double as the pixel-by-pixel additions.
  const int32_t span = 2 * half + 1;
  const size_t cells = size_t(w) + 1;
  constexpr float unitsPerLevel = float(int64_t(1) << 27);
  constexpr double levelPerUnit = 1.0 / double(int64_t(1) << 27);
  BE_ParallelRows(0, h - 1, int64_t(w) * 8, [&](int32_t y0, int32_t y1) {
    std::vector<float> bandRated;
    // The rows of the window around the current row, row R in slot R mod Span, and their totals.
    std::vector<int64_t> posSums(size_t(span) * cells), allSums(size_t(span) * cells);
    std::vector<int32_t> posCounts(size_t(span) * cells);
    std::vector<int64_t> winPos(cells, 0), winAll(cells, 0);
    std::vector<int32_t> winCount(cells, 0);
    auto sumRow = [&](int32_t row) {
      const size_t at = size_t(row % span) * cells;
      int64_t* ps = posSums.data() + at;
      int64_t* as = allSums.data() + at;
      int32_t* pc = posCounts.data() + at;
      const float* l = lum.Row(row);
      const int8_t* sg = sign.data() + size_t(row) * size_t(w);
      ps[0] = as[0] = 0;
      pc[0] = 0;
      for (int32_t x = 0; x < w; ++x) {
        const bool pos = sg[x] > 0;
        const int64_t units = int64_t(l[x] * unitsPerLevel);
        ps[x + 1] = ps[x] + (pos ? units : 0);
        as[x + 1] = as[x] + units;
        pc[x + 1] = pc[x] + (pos ? 1 : 0);
      }
    };
    // Adds row Row's sums to the window's (Way 1) or takes them off (-1).
    auto toWindow = [&](int32_t row, int32_t way) {
      const size_t at = size_t(row % span) * cells;
      const int64_t* __restrict ps = posSums.data() + at, * __restrict as = allSums.data() + at;
      const int32_t* __restrict pc = posCounts.data() + at;
      int64_t* __restrict wp = winPos.data(), * __restrict wa = winAll.data();
      int32_t* __restrict wc = winCount.data();
      for (size_t c = 0; c < cells; ++c) {
        wp[c] += way * ps[c];
        wa[c] += way * as[c];
        wc[c] += way * pc[c];
      }
    };
    for (int32_t row = std::max(0, y0 - half); row <= std::min(h - 1, y0 + half - 1); ++row) {
      sumRow(row);
      toWindow(row, 1);
    }
    for (int32_t y = y0; y <= y1; ++y) {
      if (y + half <= h - 1) {
        sumRow(y + half);
        toWindow(y + half, 1);
      }
      std::fill_n(gradient.Row(y), w, 0.0f);
      const int32_t top = std::max(0, y - half), bottom = std::min(h - 1, y + half);
      for (int32_t x = 0; x < w; ++x) {
        const size_t i = size_t(y) * size_t(w) + size_t(x);
        if (sign[i] <= 0) continue;
        const bool crossing = (x > 0 && sign[i - 1] < 0) || (x + 1 < w && sign[i + 1] < 0) ||
                              (y > 0 && sign[i - size_t(w)] < 0) || (y + 1 < h && sign[i + size_t(w)] < 0);
        if (!crossing) continue;
        // Adaptive gradient: the mean level on the positive side of the window against the mean
        // on the other side.
        const size_t left = size_t(std::max(0, x - half)), right = size_t(std::min(w - 1, x + half)) + 1;
        const double sumPos = double(winPos[right] - winPos[left]) * levelPerUnit;
        const double sumAll = double(winAll[right] - winAll[left]) * levelPerUnit;
        const int32_t nPos = winCount[right] - winCount[left];
        const int32_t nNeg = (bottom - top + 1) * int32_t(right - left) - nPos;
        const double sumNeg = sumAll - sumPos;
        if (nPos == 0 || nNeg == 0) continue;
        const float g = float(std::fabs(sumPos / nPos - sumNeg / nNeg));
        if (!(g > 0)) continue;
        gradient.V[i] = g;
        bandRated.push_back(g);
      }
      // The top row leaves before its slot takes the next row.
      if (y - half >= 0) toWindow(y - half, -1);
    }
    const std::lock_guard<std::mutex> hold(ratedLock);
    rated.insert(rated.end(), bandRated.begin(), bandRated.end());
  });
  if (rated.empty()) {
    BE_ParallelRows(0, h - 1, w, [&](int32_t y0, int32_t y1) {
      for (int32_t y = y0; y <= y1; ++y) std::fill_n(levels + size_t(y) * stride, w, uint8_t(0));
    });
    return;
  }
  const size_t k = size_t(std::clamp(Ratio, 0.0, 1.0) * double(rated.size() - 1));
  std::nth_element(rated.begin(), rated.begin() + ptrdiff_t(k), rated.end());
  const float high = rated[k];
  HysteresisTrace(gradient, Hysteresis ? high / 2 : high, high, levels, stride);
}

}  // namespace

void TImageEnProc::EdgeDetect_ShenCastan(double Ratio, double Smoothing, int32_t Window, double Thinning,
                                         bool Hysteresis) {
  TBitmap* b = AttachedBitmap;
  int32_t bpp = 0, channels = 0;
  if (!b || b->Width() < 1 || b->Height() < 1 || !EdgeLayout(*b, bpp, channels)) return;
  const int32_t w = b->Width();
  std::vector<uint8_t, TUnsetAllocator<uint8_t>> levels(size_t(w) * size_t(b->Height()));
  ShenCastanLevels(*b, Ratio, Smoothing, Window, Thinning, Hysteresis, levels.data(), size_t(w));
  WriteLevels(*b, levels.data());
}

bool TImageEnProc::EdgeLevels_ShenCastan(TBitmap& Levels, double Ratio, double Smoothing, int32_t Window,
                                         double Thinning, bool Hysteresis) const {
  const TBitmap* b = AttachedBitmap;
  int32_t bpp = 0, channels = 0;
  if (!b || b->Width() < 1 || b->Height() < 1 || !EdgeLayout(*b, bpp, channels)) return false;
  Levels.SetPixelFormat(pf8bit);
  Levels.Canvas().Brush.Color = clBlack;  // no fill pass: every level is written below
  Levels.SetSize(b->Width(), b->Height());
  ShenCastanLevels(*b, Ratio, Smoothing, Window, Thinning, Hysteresis, Levels.ScanLine(0),
                   size_t(Levels.BytesPerLine()));
  return true;
}

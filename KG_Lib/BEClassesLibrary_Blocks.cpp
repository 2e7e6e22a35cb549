#include "KG_Lib/BEClassesLibrary_Blocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "KG_Lib/BEClassesLibrary_Gray.h"
#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/GBlur.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/SysUtils.h"

namespace {

using LevelWeights = std::array<float, 256>;

// Per-level contributions of the three-zone statistics (kinds 0, 1 and 3): the weight t of a level
// goes to the zone below or above its split, 1 - t to the middle.
struct ZoneWeights {
  LevelWeights S{}, M{}, H{};
};

ZoneWeights MakeZoneWeights(Byte kind) {
  ZoneWeights w;
  for (int v = 0; v < 256; ++v) {
    const size_t i = size_t(v);
    const int split = kind == 3 ? 90 : 128;
    if (v < split) {
      const float t = kind == 0 ? float(std::sqrt(v / 127.0L)) : kind == 1 ? float(v / 127.0L) : float(v / 90.0L);
      w.M[i] = t;
      w.S[i] = 1 - t;
    } else {
      const float t = kind == 3 ? float((v - 90) / 175.0L) : float((v - 128) / 128.0L);
      w.H[i] = t;
      w.M[i] = 1 - t;
    }
  }
  return w;
}

long double Limited(long double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The statistic of one block (pixels x0..x1, y0..y1 inclusive) as a 0..1 value.
long double BlockValue(const TbeScanlines& rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Byte kind,
                       const ZoneWeights& zw) {
  const long double n = (long double)(x1 - x0 + 1) * (y1 - y0 + 1);
  auto forEach = [&](auto&& f) {
    for (int32_t y = y0; y <= y1; ++y) {
      const uint8_t* r = rows.ByteRows[size_t(y)];
      for (int32_t x = x0; x <= x1; ++x) f(r[x]);
    }
  };
  auto intMean = [&] {
    int64_t sum = 0;
    forEach([&](uint8_t v) { sum += v; });
    return int32_t(sum / int64_t(n));
  };
  switch (kind) {
    case 0:
    case 1:
    case 3: {
      float s = 0, m = 0, h = 0;  // summed as singles
      forEach([&](uint8_t v) {
        s += zw.S[v];
        m += zw.M[v];
        h += zw.H[v];
      });
      const long double S = s / n, M = m / n, H = h / n;
      if (kind == 0) return Limited(2.4L * S + 0.05L * M - 0.35L * H);
      if (kind == 1) return Limited(1.2L * H - 0.2L * M - 0.6L * S);
      return Limited(1.6L * S + 0.25L * M - 0.15L * H);
    }
    case 2: {
      float m = 0;
      forEach([&](uint8_t v) { m += float(1 - std::abs(v - 127) / 255.0L); });
      return m / n;
    }
    case 4:
    case 8:
    case 9:
      return intMean() / 255.0L;
    case 5: {
      const int32_t mean = intMean();
      float x = 0;
      forEach([&](uint8_t v) { x += float(v * std::sqrt(std::abs(v - mean) / 255.0L) / 255); });
      return Limited(x / n);
    }
    case 7: {
      float m = 0;
      forEach([&](uint8_t v) { m += float(v / 255.0L); });
      return m / n;
    }
    default:
      return 0;  // kinds without a statistic
  }
}

// The means of block row By (blocks of S, narrow last ones) of a grey picture W x H into Means:
// each block's whole sum over its count, which over 255 and back rounds to itself (the mean
// kinds). Each column is summed down the block's rows first, into Columns (W), then each block's
// columns.
void BlockMeanRow(const TbeScanlines& rows, int32_t w, int32_t h, int32_t s, int32_t by, uint32_t* columns,
                  uint8_t* means) {
  const int32_t y0 = by * s, y1 = std::min(h - 1, y0 + (s - 1)), cols = (w - 1) / s + 1;
  const uint8_t* first = rows.ByteRows[size_t(y0)];
  for (int32_t x = 0; x < w; ++x) columns[x] = first[x];
  for (int32_t y = y0 + 1; y <= y1; ++y) {
    const uint8_t* r = rows.ByteRows[size_t(y)];
    for (int32_t x = 0; x < w; ++x) columns[x] += r[x];
  }
  for (int32_t bx = 0, x = 0; bx < cols; ++bx) {
    const int32_t end = bx == cols - 1 ? w : x + s;
    const int64_t n = int64_t(end - x) * (y1 - y0 + 1);
    int64_t sum = 0;
    for (; x < end; ++x) sum += columns[x];
    // In doubles: a quotient short of a whole number by at least 1 / n stays short of it when
    // rounded (n is below 2^45), and a 64-bit division costs several times more.
    means[bx] = uint8_t(double(sum) / double(n));
  }
}

// D[x] := Cell(x div S) over a row of W bytes, counting the columns off rather than dividing.
template <class CellFn>
void PaintRow(uint8_t* d, int32_t w, int32_t s, CellFn&& cell) {
  int32_t bx = 0;
  uint8_t v = cell(0);
  for (int32_t x = 0, left = s; x < w; ++x) {
    d[x] = v;
    if (--left == 0) {
      left = s;
      v = cell(++bx);
    }
  }
}

// Max(1, round(2 x Radius)), and one block for a radius past any picture size (and no overflow).
int32_t BlockSizeOf(float radius) {
  const float twice = 2 * radius;
  return twice >= 1e9f ? 1000000000 : std::max<int32_t>(1, twice >= 1 ? int32_t(Round(twice)) : 0);
}

// A new pf8bit grey bitmap of Bitmap's size, painted cell by cell, handed to Bitmap.
template <class CellFn>
void PaintBlocks(TBitmap* bitmap, int32_t blockSize, size_t columns, CellFn&& cell, float radius, bool blur) {
  if (!bitmap) return;
  const int32_t s = std::max(1, blockSize);
  TBitmap t;
  t.SetPixelFormat(pf8bit);
  BE_SetGrayPalette(t);
  t.Canvas().Brush.Color = clBlack;
  t.SetSize(bitmap->Width(), bitmap->Height());
  const int32_t w = t.Width();
  // The rows of a block are alike: the first a band meets is painted, the others copy it.
  BE_ParallelRows(0, t.Height() - 1, w, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* d = t.ScanLine(y);
      if (y > y0 && y % s != 0) {
        std::memcpy(d, t.ScanLine(y - 1), size_t(w));
        continue;
      }
      const size_t by = size_t(y / s);
      PaintRow(d, w, s, [&](int32_t bx) { return size_t(bx) < columns ? cell(size_t(bx), by) : uint8_t(0); });
    }
  });
  bitmap->Swap(t);
  if (blur) GBlur_GaussianBlur(bitmap, radius);
}

bool Measurable(const TBitmap* b) { return b && b->Width() > 0 && b->Height() > 0 && BE_PixelFormatKind(*b) != 4; }

}  // namespace

void BE_BlockStatistics(TBeMaskCoeffArray& Coeffs, int32_t& BlockSize, TBitmap* Bitmap, float Radius, Byte Kind,
                        bool Invert) {
  BlockSize = BlockSizeOf(Radius);
  if (!Bitmap || Bitmap->PixelFormat() != pf8bit) return;
  const int32_t s = BlockSize, w = Bitmap->Width(), h = Bitmap->Height();
  if (w < 1 || h < 1) {  // no blocks
    Coeffs.clear();
    return;
  }
  const int32_t cols = (w - 1) / s + 1, rows = (h - 1) / s + 1;
  Coeffs.assign(size_t(cols), std::vector<uint8_t>(size_t(rows), 0));
  TbeScanlines table;
  table.LoadByteRows(*Bitmap);
  if (Kind == 4 || Kind == 8 || Kind == 9) {
    BE_ParallelRows(0, rows - 1, int64_t(w) * s, [&](int32_t by0, int32_t by1) {
      std::vector<uint32_t> columns(static_cast<size_t>(w));
      std::vector<uint8_t> means(static_cast<size_t>(cols));
      for (int32_t by = by0; by <= by1; ++by) {
        BlockMeanRow(table, w, h, s, by, columns.data(), means.data());
        for (int32_t bx = 0; bx < cols; ++bx)
          Coeffs[size_t(bx)][size_t(by)] = Invert ? Byte(255 - means[size_t(bx)]) : means[size_t(bx)];
      }
    });
    return;
  }
  const ZoneWeights zw = MakeZoneWeights(Kind);
  // Each block is measured from its own pixels alone: the rows of blocks run in bands.
  BE_ParallelRows(0, rows - 1, int64_t(w) * s * 8, [&](int32_t by0, int32_t by1) {
    for (int32_t by = by0; by <= by1; ++by)
      for (int32_t bx = 0; bx < cols; ++bx) {
        const long double v = BlockValue(table, bx * s, by * s, std::min(w - 1, (bx + 1) * s - 1),
                                         std::min(h - 1, (by + 1) * s - 1), Kind, zw);
        const Byte c = Byte(Round(v * 255));
        Coeffs[size_t(bx)][size_t(by)] = Invert ? Byte(255 - c) : c;
      }
  });
}

void BE_BlockExpand(const TBeMaskCoeffArray& Coeffs, TBitmap* Bitmap, int32_t BlockSize, float Radius, bool Blur) {
  PaintBlocks(
      Bitmap, BlockSize, Coeffs.size(),
      [&](size_t bx, size_t by) { return by < Coeffs[bx].size() ? Coeffs[bx][by] : uint8_t(0); }, Radius, Blur);
}

void BE_BlockMeanMap(TBitmap* Bitmap, float Radius, int32_t& BlockSize) {
  BlockSize = BlockSizeOf(Radius);
  if (!Bitmap || Bitmap->PixelFormat() != pf8bit || Bitmap->Width() < 1 || Bitmap->Height() < 1) return;
  const int32_t s = BlockSize, w = Bitmap->Width(), h = Bitmap->Height(), rows = (h - 1) / s + 1;
  BE_SetGrayPalette(*Bitmap);
  TbeScanlines table;
  table.LoadByteRows(*Bitmap);
  // A block row reads its own rows only, before it paints them.
  BE_ParallelRows(0, rows - 1, int64_t(w) * s * 2, [&](int32_t by0, int32_t by1) {
    std::vector<uint32_t> columns(static_cast<size_t>(w));
    std::vector<uint8_t> means(size_t((w - 1) / s + 2));
    for (int32_t by = by0; by <= by1; ++by) {
      BlockMeanRow(table, w, h, s, by, columns.data(), means.data());
      const int32_t y0 = by * s, y1 = std::min(h - 1, y0 + (s - 1));
      PaintRow(table.ByteRows[size_t(y0)], w, s, [&](int32_t bx) { return means[size_t(bx)]; });
      for (int32_t y = y0 + 1; y <= y1; ++y)
        std::memcpy(table.ByteRows[size_t(y)], table.ByteRows[size_t(y0)], size_t(w));
    }
  });
}

void BE_BlockExpandRecords(const TBeAdaptiveExposure_CoeffArray& Records, Byte Field, TBitmap* Bitmap,
                           int32_t BlockSize, float Radius, bool Blur) {
  auto value = [Field](const TbeExposureZone& z) -> uint8_t {
    switch (Field) {
      case 0: return uint8_t(z.Contrast);
      case 1: return uint8_t(uint32_t(z.Brightness) + 127u);  // the byte sum wraps
      case 2: return uint8_t(z.Mean);
      case 3: return uint8_t(z.Field7);
      case 4: return uint8_t(z.Field6);
      case 5: return uint8_t(z.Field8);
      default: return 0;
    }
  };
  PaintBlocks(
      Bitmap, BlockSize, Records.size(),
      [&](size_t bx, size_t by) { return by < Records[bx].size() ? value(Records[bx][by]) : uint8_t(0); }, Radius,
      Blur);
}

void BE_ZoneLevels(std::vector<TbeZoneLevel>& Levels, int32_t N) {
  KG_ASSERT(int64_t(Levels.size()) == int64_t(N), "Assertion failure in BEClassesLibrary");
  if (N < 1) return;
  const int32_t b = 255 / N;
  for (int32_t i = 0; i < N; ++i) {
    TbeZoneLevel& z = Levels[size_t(i)];
    z.Low = Byte(b * i);
    z.High = Byte(b * i + b);
    z.Value = Byte((z.High + z.Low) >> 1);
  }
  Levels[size_t(N - 1)].High = 255;
}

void BE_GrayFullCopy(TBitmap& Work, const TBitmap& Source, bool Adjust) {
  // A 24-bit picture goes grey straight from the source, without a whole copy first.
  if (Source.PixelFormat() == pf24bit && &Work != &Source) {
    try {
      BE_GrayscaleCopy(Work, Source, Adjust);
    } catch (...) {
      // As the grey step always stopped: the copy, not turned grey.
      Work.Assign(Source);
    }
    return;
  }
  Work.Assign(Source);
  if (Work.PixelFormat() == pf8bit) return;
  Work.SetPixelFormat(pf24bit);
  BE_ToGrayBitmap(&Work, Adjust);
}

void BE_LocalContrastMap(TBitmap* Source, TBitmap* Target, int32_t Radius, int32_t Softness, bool Invert,
                         bool Reduce) {
  if (!Measurable(Source) || !Target) return;
  TBitmap work;
  if (Reduce)
    BE_GrayWorkCopy(work, *Source, true, false);
  else
    BE_GrayFullCopy(work, *Source, false);
  TBeMaskCoeffArray coeffs;
  int32_t s = 1;
  BE_BlockStatistics(coeffs, s, &work, float((long double)Radius * work.Width() / Source->Width()), 4, Invert);
  BE_BlockExpand(coeffs, &work, s, float(10 * s), false);
  GBlur_GaussianBlur(work, double(((100 - Softness) * 5 / 100.0L + 3) * s));
  if (Reduce) BE_ResizeToGray(&work, Source->Width(), Source->Height(), false);
  Target->Assign(work);
}

void BE_LocalZonesMap(TBitmap* Source, TBitmap* Target, int32_t Zones) {
  if (!Measurable(Source) || !Target || Zones < 1) return;
  std::vector<TbeZoneLevel> levels(static_cast<size_t>(Zones));
  BE_ZoneLevels(levels, Zones);
  // The first zone holding a level wins, so a shared boundary takes the lower zone's value.
  std::array<uint8_t, 256> map{};
  for (int c = 0; c < 256; ++c)
    for (const TbeZoneLevel& z : levels)
      if (z.Low <= c && c <= z.High) {
        map[size_t(c)] = z.Value;
        break;
      }
  TBitmap work;
  BE_GrayFullCopy(work, *Source, false);
  for (int32_t y = 0; y < work.Height(); ++y) {
    uint8_t* r = work.ScanLine(y);
    for (int32_t x = 0; x < work.Width(); ++x) r[x] = map[r[x]];
  }
  const float radius = float((long double)(work.Width() + work.Height()) * (Zones * 1.5L + 10) / 2000);
  GBlur_GaussianBlur(work, std::max(radius, 1.0f));
  Target->Assign(work);
}

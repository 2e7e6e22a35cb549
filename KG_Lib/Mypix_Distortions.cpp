// Geometric distortions of the pixel effects. The waves, twirl and skew read their sources from
// the program-wide displacement grid, filled from the picture at the start and freed at the end;
// the others copy pixels within the picture or from a copy of it. Pixels are B, G, R.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "KG_Lib/Mypix.h"
#include "KG_Lib/Mypix_Rows.h"
#include "platform/vcl/Numeric.h"

namespace {

using ext = long double;

// The displacement grid: the TColor of every pixel, indexed [x][y], with 5 spare cells each way.
// One distortion uses it at a time.
Tarray2x2 Grid;

// Frees the grid when the distortion ends, also when a step fails.
struct TGridRelease {
  ~TGridRelease() { Tarray2x2().swap(Grid); }
};

// Trunc of a source coordinate; a coordinate beyond any picture (or not a number) gives -1.
inline int64_t GridIndex(float v) { return std::isfinite(v) && std::fabs(v) < 1e9f ? Trunc(double(v)) : -1; }

uint8_t* Pixel(TBitmap& b, int32_t x, int32_t y) { return b.ScanLine(y) + size_t(x) * 3; }

void PutColor(uint8_t* p, TColor c) { Pixlib_Put(p, GetRValue(c), GetGValue(c), GetBValue(c)); }

// Pixel p takes the grid's colour at (sx, sy), nearest or bilinear; false (p untouched) when the
// four cells would lie outside the grid.
bool SampleGrid(float sx, float sy, bool bilinear, uint8_t* p) {
  const int64_t ix = GridIndex(sx), iy = GridIndex(sy);
  if (ix < 0 || iy < 0 || size_t(ix) + 1 >= Grid.size() || size_t(iy) + 1 >= Grid[size_t(ix)].size()) return false;
  const size_t x = size_t(ix), y = size_t(iy);
  if (!bilinear) {
    PutColor(p, TColor(Grid[x][y]));
    return true;
  }
  const float fx = sx - float(ix), fy = sy - float(iy);
  const float w00 = (1 - fy) * (1 - fx), w01 = fy * (1 - fx), w10 = (1 - fy) * fx, w11 = fy * fx;
  const uint32_t c00 = uint32_t(Grid[x][y]), c01 = uint32_t(Grid[x][y + 1]), c10 = uint32_t(Grid[x + 1][y]),
                 c11 = uint32_t(Grid[x + 1][y + 1]);
  int64_t ch[3];
  for (int k = 0; k < 3; ++k) {  // R, G, B: bytes 0, 1, 2 of the colour
    const int s = 8 * k;
    ch[k] = Round(ext(w00) * ((c00 >> s) & 255) + ext(w01) * ((c01 >> s) & 255) + ext(w10) * ((c10 >> s) & 255) +
                  ext(w11) * ((c11 >> s) & 255));
  }
  Pixlib_Put(p, ch[0], ch[1], ch[2]);
  return true;
}

// Every pixel of the (24-bit) picture from Source(x, y, p): false leaves the fill colour.
template <class Source>
void Resample(TBitmap& b, TColor fill, Source&& source) {
  Pixlib_ForEach24XY(b, 0, 0, b.Width(), b.Height(), [&](uint8_t* p, int32_t x, int32_t y) {
    if (!source(x, y, p)) PutColor(p, fill);
  });
}

// A fresh 24-bit picture of the given size in one colour.
void Refill(TBitmap& b, int32_t w, int32_t h, TColor color) {
  b.SetPixelFormat(pf24bit);
  b.SetSize(0, 0);
  b.SetSize(std::max(0, w), std::max(0, h));
  Pixlib_Fill24(b, color);
}

}  // namespace

void Tmypix::LoadGrid(TBitmap& Bitmap, int32_t Width, int32_t Height) const {
  Grid.assign(size_t(std::max(0, Width) + 5), std::vector<int32_t>(size_t(std::max(0, Height) + 5), 0));
  const TPixlibSpan s = Pixlib_Span24(Bitmap, 0, 0, Width, Height);
  for (int32_t y = s.Y1; y < s.Y2; ++y) {
    const uint8_t* p = Bitmap.ScanLine(y);
    for (int32_t x = s.X1; x < s.X2; ++x, p += 3) Grid[size_t(x)][size_t(y)] = int32_t(RGB(p[2], p[1], p[0]));
  }
}

namespace {

// The two sine waves: every column (Vertical) or row is shifted along itself by the sine of its
// own coordinate, so the bilinear sampling interpolates along that direction only.
void Wave(const Tmypix& pix, bool vertical, TBitmap& b, int32_t minX, bool bilinear, double phase, double period,
          double amplitude, int32_t maxY, int32_t maxX, int32_t minY) {
  if (period == 0) return;
  TGridRelease release;
  pix.LoadGrid(b, b.Width(), b.Height());
  Resample(b, clWhite, [&](int32_t x, int32_t y, uint8_t* p) {
    const float h = float(std::sin(ext(phase) / 180 + (vertical ? x : y) / ext(period)) * amplitude);
    const float sx = vertical ? float(x) : h + float(x), sy = vertical ? h + float(y) : float(y);
    const int64_t ix = vertical ? x : GridIndex(sx), iy = vertical ? GridIndex(sy) : y;
    return minX < ix && ix < maxX - 1 && minY < iy && iy < maxY - 1 && SampleGrid(sx, sy, bilinear, p);
  });
}

}  // namespace

void Tmypix::WaveVertical(TBitmap& Bitmap, int32_t MinX, bool Bilinear, double Phase, double Period,
                          double Amplitude, int32_t MaxY, int32_t MaxX, int32_t MinY) const {
  Wave(*this, true, Bitmap, MinX, Bilinear, Phase, Period, Amplitude, MaxY, MaxX, MinY);
}

void Tmypix::WaveHorizontal(TBitmap& Bitmap, int32_t MinX, bool Bilinear, double Phase, double Period,
                            double Amplitude, int32_t MaxY, int32_t MaxX, int32_t MinY) const {
  Wave(*this, false, Bitmap, MinX, Bilinear, Phase, Period, Amplitude, MaxY, MaxX, MinY);
}

void Tmypix::Twirl(TBitmap& Bitmap, bool Bilinear, double Angle) const {
  const int32_t w = Bitmap.Width(), h = Bitmap.Height(), a = std::max(w, h);
  if (a == 0) return;
  const TColor brush = Bitmap.Canvas().Brush.Color;
  TBitmap c;
  Pixlib_Copy24(c, Bitmap);
  Refill(Bitmap, a, a, brush);
  Pixlib_DrawAt(Bitmap, c, (a - w) / 2, (a - h) / 2);
  TGridRelease release;
  LoadGrid(Bitmap, a, a);
  const float r2 = float(std::max<ext>(std::pow((ext(a) + a) / 4, 2), 0.1L));
  const int32_t cx = a / 2, cy = a / 2;
  Resample(Bitmap, brush, [&](int32_t x, int32_t y, uint8_t* p) {
    const float dx = float(x - cx), dy = float(y - cy);
    const float o = float(Angle * (1 - (ext(dx) * dx + ext(dy) * dy) / r2));
    const float co = std::cos(o), si = std::sin(o);
    const float sx = co * dx - si * dy + float(cx), sy = dy * co + dx * si + float(cy);
    const int64_t ix = GridIndex(sx), iy = GridIndex(sy);
    return 0 <= ix && ix < a - 1 && 0 <= iy && iy < a - 1 && SampleGrid(sx, sy, Bilinear, p);
  });
}

void Tmypix::Skew(TBitmap& Bitmap, bool Bilinear, double Angle) const {
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  TGridRelease release;
  LoadGrid(Bitmap, w, h);
  const ext as = std::fabs(std::sin(ext(Angle)));
  const int32_t d = Angle < 0 ? int32_t(Round(h * as)) : 0;
  Refill(Bitmap, w + int32_t(Round(as * h)), int32_t(Round(h * std::cos(ext(Angle)))), clWhite);
  const float s = float(std::sin(Angle)), c = float(std::cos(Angle));
  const float slope = std::fabs(s / c);
  Resample(Bitmap, clWhite, [&](int32_t x, int32_t y, uint8_t* p) {
    const float fy = float(y);
    const float o = std::sqrt((slope * fy) * (slope * fy) + fy * fy);
    const float sx = float(x) - s * o - float(d), sy = fy + (1 - c) * o;
    const int64_t ix = GridIndex(sx), iy = GridIndex(sy);
    // The first source column is never used.
    return 0 < ix && ix < w - 1 && 0 <= iy && iy < h - 1 && SampleGrid(sx, sy, Bilinear, p);
  });
}

void Tmypix::Spray(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Radius) const {
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  // Pixels come from a copy of the picture as it was, so changed pixels are not read again;
  // columns past the 24-bit pixels a row holds give black.
  TBitmap before;
  before.Assign(Bitmap);
  const int32_t cols = Pixlib_Span24(before, 0, 0, w, h).X2;
  const TPixlibSpan s = Pixlib_Span24(Bitmap, x1, y1, x2, y2);
  if (s.Empty()) return;
  // Three random numbers a pixel in row order: each band starts the generator where a single
  // pass would be at its first row, and the generator ends where that pass leaves it.
  const uint32_t seed = RandSeed;
  const uint64_t draws = 3 * uint64_t(s.X2 - s.X1);
  BE_ParallelRows(s.Y1, s.Y2 - 1, int64_t(s.X2 - s.X1) * 3 * 4, [&](int32_t ya, int32_t yb) {
    uint32_t drawn = RandSeedAfter(seed, uint64_t(ya - s.Y1) * draws);
    auto random = [&drawn](int32_t n) {
      drawn = RandSeedAfter(drawn, 1);
      return n <= 0 ? 0 : int32_t((uint64_t(drawn) * uint64_t(uint32_t(n))) >> 32);
    };
    for (int32_t y = ya; y <= yb; ++y) {
      uint8_t* p = Bitmap.ScanLine(y) + size_t(s.X1) * 3;
      for (int32_t x = s.X1; x < s.X2; ++x, p += 3) {
        const int32_t b = random(Radius);
        const int32_t sx = x + b - random(2 * b);
        const int32_t sy = y + b - random(2 * b);
        if (sx < 0 || sx >= w || sy < 0 || sy >= h) continue;
        if (sx < cols)
          std::memcpy(p, before.ScanLine(sy) + size_t(sx) * 3, 3);
        else
          PutColor(p, clBlack);
      }
    }
  });
  RandSeed = RandSeedAfter(seed, uint64_t(s.Y2 - s.Y1) * draws);
}

void Tmypix::RippleShift(TBitmap& Bitmap, int32_t Amount, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         int32_t Type) const {
  Bitmap.SetPixelFormat(pf24bit);
  if (Type != 0 && Type != 1) return;
  TBitmap c;
  c.Assign(Bitmap);
  const int32_t h = Bitmap.Height();
  const int32_t e = std::max(0, std::min(h / 2, Amount));
  const TPixlibSpan s = Pixlib_Span24(Bitmap, x1, y1, x2, y2);
  for (int32_t y = std::min(s.Y2, y2 - e) - 1; y >= s.Y1; --y)
    for (int32_t x = s.X1, f = 0; x < s.X2; ++x, f = f == e ? 0 : f + 1) {
      const int32_t ty = Type == 0 ? y + f : y - f;
      if (ty >= 0 && ty < h) std::memcpy(Pixel(c, x, ty), Pixel(Bitmap, x, y), 3);
    }
  Bitmap.Assign(c);
}

void Tmypix::RippleRandom(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Amount) const {
  Bitmap.SetPixelFormat(pf24bit);
  Randomize();
  const int32_t h = Bitmap.Height();
  const int32_t e = std::max(0, std::min(h / 2, Amount));
  const TPixlibSpan s = Pixlib_Span24(Bitmap, x1, y1, x2, y2);
  for (int32_t y = std::min(s.Y2, y2 - e) - 1; y >= s.Y1; --y)
    for (int32_t x = s.X1, f = 0; x < s.X2; ++x, f = Random(e))
      if (y + f < h) std::memcpy(Pixel(Bitmap, x, y + f), Pixel(Bitmap, x, y), 3);
}

void Tmypix::Glass(TBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Frequency,
                   int32_t Strength) const {
  TBitmap c;
  Pixlib_Copy24(c, Bitmap);
  const int32_t sc = std::max(std::min(100 - Frequency, 100), 1);
  const int32_t st = std::max(Strength, 1);
  std::array<int32_t, 256> dx, dy;
  for (int32_t i = 0; i < 256; ++i) {
    dx[size_t(i)] = int32_t(Round(-st * std::sin(ext(i) / sc)));
    dy[size_t(i)] = int32_t(Round(st * std::cos(ext(i) / sc)));
  }
  const int32_t w = std::min(c.Width(), Bitmap.Width()), h = std::min(c.Height(), Bitmap.Height());
  Pixlib_ForEach24XY(Bitmap, x1, y1, x2, y2, [&](uint8_t* p, int32_t x, int32_t y) {
    const uint8_t* q = Pixel(c, x, y);
    const size_t g = size_t((q[0] + q[1] + q[2]) / 3);
    const int32_t sx = x + dx[g], sy = y + dy[g];
    if (sx >= 0 && sx < w && sy >= 0 && sy < h) std::memcpy(p, Pixel(c, sx, sy), 3);
  });
}

void Tmypix::Mosaic(TBitmap& Bitmap, int32_t Size, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  if (Size < 1) return;
  const TPixlibSpan s = Pixlib_Span24(Bitmap, x1, y1, x2, y2);
  if (s.Empty()) return;
  // Every pixel takes its block's first pixel. A block row's first row is spread from those
  // pixels and then copied to its other rows, so block rows are independent and make the bands.
  const size_t bytes = size_t(s.X2 - s.X1) * 3;
  const int32_t blockRows = (s.Y2 - s.Y1 - 1) / Size + 1;
  const int64_t cost = int64_t(bytes) * 2 * std::min(Size, s.Y2 - s.Y1);
  BE_ParallelRows(0, blockRows - 1, cost, [&](int32_t ba, int32_t bb) {
    for (int32_t k = ba; k <= bb; ++k) {
      const int32_t top = s.Y1 + k * Size, bottom = top + std::min(Size, s.Y2 - top);
      uint8_t* first = Bitmap.ScanLine(top) + size_t(s.X1) * 3;
      for (size_t x = 0; x < bytes; x += size_t(Size) * 3) {
        const size_t end = std::min(bytes, x + size_t(Size) * 3);
        for (size_t i = x + 3; i < end; i += 3) std::memcpy(first + i, first + x, 3);
      }
      for (int32_t y = top + 1; y < bottom; ++y) std::memcpy(Bitmap.ScanLine(y) + size_t(s.X1) * 3, first, bytes);
    }
  });
}

void Tmypix::BumpingPixelShift(bool Bump, int32_t Mode, int32_t DX, int32_t DY, TBitmap& Bitmap, int32_t x1,
                               int32_t y1, int32_t x2, int32_t y2, double Depth) const {
  TBitmap t;
  Pixlib_Copy24(t, Bitmap);
  const TPixlibSpan s = Pixlib_Span24(Bitmap, x1, y1, x2, y2);
  if (s.Empty()) return;
  const TPixlibSpan to = Pixlib_Span24(t, s.X1 + DX, s.Y1 + DY, s.X2 + DX, s.Y2 + DY);
  for (int32_t y = to.Y1; y < to.Y2; ++y)
    if (to.X2 > to.X1) std::memcpy(Pixel(t, to.X1, y), Pixel(Bitmap, to.X1 - DX, y - DY), size_t(to.X2 - to.X1) * 3);
  const float f = float((Depth + 1) / 3);
  if (Bump) GaussianBlur(t, x1, y1, x2, y2, double(ext(f) / 100 * 5 + (std::abs(DX) + std::abs(DY)) / 4.0L));
  Pixlib_ForEach24XY(Bitmap, s.X1, s.Y1, s.X2, s.Y2, [&](uint8_t* p, int32_t x, int32_t y) {
    const uint8_t* q = Pixel(t, x, y);
    if (!Bump) {
      Pixlib_BlendOver(*this, Mode, 0, q[2], q[1], q[0], p);
      return;
    }
    const int32_t m = int32_t(Round(ext(f) * (p[0] + p[1] + p[2] - q[0] - q[1] - q[2])));
    const int32_t r = Pixlib_Byte(p[2] + m), g = Pixlib_Byte(p[1] + m), b = Pixlib_Byte(p[0] + m);
    if (Mode != 0) Pixlib_BlendOver(*this, Mode, 0, r, g, b, p);
    else Pixlib_Put(p, r, g, b);
  });
}

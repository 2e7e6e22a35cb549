// Nearest-neighbour resize and free rotation of the bitmap editor.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/Bitmap.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#define KG_ROTATE_SSE2 1
#endif

namespace {

struct TSpan {
  int32_t First, Last;  // empty when Last < First
};

// The columns x in 0..count - 1 where xLo < ax + x bx < xHi and yLo < ay + x by < yHi.
TSpan LineSpan(double ax, double bx, double ay, double by, double xLo, double xHi, double yLo, double yHi,
               int32_t count) {
  double lo = 0, hi = count - 1;
  auto clip = [&](double a, double b, double low, double high) {
    if (b == 0) {
      if (!(a > low && a < high)) hi = -1;
      return;
    }
    double t0 = (low - a) / b, t1 = (high - a) / b;
    if (b < 0) std::swap(t0, t1);
    lo = std::max(lo, std::floor(t0) + 1);
    hi = std::min(hi, std::ceil(t1) - 1);
  };
  clip(ax, bx, xLo, xHi);
  clip(ay, by, yLo, yHi);
  if (!(lo <= hi)) return {0, -1};
  TSpan s{int32_t(lo), int32_t(hi)};
  // The ends are checked as they will be computed: the line is straight, so the whole span holds.
  auto inside = [&](int32_t x) {
    const double px = ax + x * bx, py = ay + x * by;
    return px > xLo && px < xHi && py > yLo && py < yHi;
  };
  while (s.First <= s.Last && !inside(s.First)) ++s.First;
  while (s.First <= s.Last && !inside(s.Last)) --s.Last;
  return s;
}

// Bilinear samples along a line of the source, count pixels from (sx, sy) in steps (dx, dy); every
// sample's four pixels lie inside the rows. Positions in 32.32 fixed point, weights in 1/16384.
void BilinearSpan(uint8_t* dst, const uint8_t* const* rows, int32_t bpp, int32_t channels, double sx, double sy,
                  double dx, double dy, int32_t count) {
  constexpr double kOne = 4294967296.0;
  int64_t px = std::llround(sx * kOne), py = std::llround(sy * kOne);
  const int64_t stepX = std::llround(dx * kOne), stepY = std::llround(dy * kOne);
  // The source pixels a few samples ahead are asked for early: along a slanted line nearly every
  // sample starts a new source row, which the processor does not foresee.
  constexpr int32_t kAhead = 12;
  int64_t aheadX = px + kAhead * stepX, aheadY = py + kAhead * stepY;
  for (int32_t i = 0; i < count; ++i, px += stepX, py += stepY, aheadX += stepX, aheadY += stepY, dst += bpp) {
    if (i + kAhead < count) {
      const size_t at = size_t(aheadX >> 32) * bpp;
      __builtin_prefetch(rows[aheadY >> 32] + at);
      __builtin_prefetch(rows[(aheadY >> 32) + 1] + at);
    }
    // Rounded to 1/256 of a pixel; a point just below a whole column moves onto it.
    const int64_t qx = (px + (int64_t(1) << 23)) >> 24, qy = (py + (int64_t(1) << 23)) >> 24;
    const int32_t ix = int32_t(qx >> 8), iy = int32_t(qy >> 8);
    const int32_t fx = int32_t(qx & 255), fy = int32_t(qy & 255);
    const int32_t w11 = (fx * fy + 2) >> 2, w10 = (fx * (256 - fy) + 2) >> 2, w01 = ((256 - fx) * fy + 2) >> 2;
    const int32_t w00 = 16384 - w11 - w10 - w01;
    const uint8_t* r0 = rows[iy] + size_t(ix) * bpp;
    const uint8_t* r1 = rows[iy + 1] + size_t(ix) * bpp;
#if KG_ROTATE_SSE2
    if (bpp >= 3) {
      // Each channel's two neighbours side by side, so that one multiply-add weighs both.
      __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0)), _mm_setzero_si128());
      __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1)), _mm_setzero_si128());
      if (bpp == 3) {
        top = _mm_unpacklo_epi16(top, _mm_srli_si128(top, 6));
        bottom = _mm_unpacklo_epi16(bottom, _mm_srli_si128(bottom, 6));
      } else {
        top = _mm_unpacklo_epi16(top, _mm_srli_si128(top, 8));
        bottom = _mm_unpacklo_epi16(bottom, _mm_srli_si128(bottom, 8));
      }
      __m128i sum = _mm_add_epi32(_mm_madd_epi16(top, _mm_set1_epi32(w00 | w10 << 16)),
                                  _mm_madd_epi16(bottom, _mm_set1_epi32(w01 | w11 << 16)));
      sum = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(8192)), 14);
      sum = _mm_packs_epi32(sum, sum);
      const uint32_t v = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
      if (channels == 4) {
        std::memcpy(dst, &v, 4);
      } else {
        for (int32_t ch = 0; ch < channels; ++ch) dst[ch] = uint8_t(v >> (8 * ch));
      }
      continue;
    }
#endif
    for (int32_t ch = 0; ch < channels; ++ch)
      dst[ch] = uint8_t((r0[ch] * w00 + r0[bpp + ch] * w10 + r1[ch] * w01 + r1[bpp + ch] * w11 + 8192) >> 14);
  }
}

// Target becomes Source resized by nearest neighbour; false, with Target untouched, when there is
// nothing to resize.
bool NearestInto(const TBitmap& Source, TBitmap& Target, int32_t NewWidth, int32_t NewHeight) {
  const Byte kind = BE_PixelFormatKind(Source);
  if (kind == 4 || Source.Empty() || NewWidth < 1 || NewHeight < 1) return false;
  const int32_t w = Source.Width(), h = Source.Height();
  if (w == NewWidth && h == NewHeight) return false;
  int32_t bpp, last;
  BE_PixelLayout(bpp, last, kind, true);
  Target.SetSize(0, 0);
  Target.SetPixelFormat(Source.PixelFormat());
  // The grey levels of an 8-bit mask keep their meaning.
  Target.SetPalette(Source.Palette());
  Target.SetSize(NewWidth, NewHeight);
  const double rx = double(w) / NewWidth, ry = double(h) / NewHeight;
  std::vector<int32_t> column(static_cast<size_t>(NewWidth));
  for (int32_t x = 0; x < NewWidth; ++x) column[size_t(x)] = std::min(w - 1, int32_t(x * rx)) * bpp;
  BE_ParallelRows(0, NewHeight - 1, int64_t(NewWidth) * bpp * 2, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      const uint8_t* src = Source.ScanLine(std::min(h - 1, int32_t(y * ry)));
      uint8_t* dst = Target.ScanLine(y);
      for (int32_t x = 0; x < NewWidth; ++x, dst += bpp) std::memcpy(dst, src + column[size_t(x)], size_t(bpp));
    }
  });
  return true;
}

}  // namespace

void Tbitmapeditor::ResizeNearest(TBitmap* Bitmap, int32_t NewWidth, int32_t NewHeight) {
  TBitmap t;
  if (Bitmap && NearestInto(*Bitmap, t, NewWidth, NewHeight)) Bitmap->Swap(t);
}

void Tbitmapeditor::ResizeNearest(const TBitmap& Source, TBitmap& Target, int32_t NewWidth, int32_t NewHeight) {
  if (!NearestInto(Source, Target, NewWidth, NewHeight)) Target.Assign(Source);
}

void Tbitmapeditor::RotateDegrees(TBitmap* Bitmap, bool Expand, double Degrees, TPoint Centre, int32_t Fill) {
  RotateRadians(Bitmap, Expand, float((long double)Degrees / 180 * std::numbers::pi_v<long double>), Centre, Fill);
}

void Tbitmapeditor::RotateRadians(TBitmap* Bitmap, bool Expand, float Angle, TPoint Centre, int32_t Fill) {
  if (!Bitmap) return;
  const Byte kind = BE_PixelFormatKind(*Bitmap);
  if (kind == 4 || Bitmap->Empty()) return;
  // The old rows are read where they are; the turned picture is built apart and handed over.
  TBitmap turned;
  RotateRadiansPart(*Bitmap, turned, Expand, Angle, Centre, Fill, TRect{0, 0, INT32_MAX, INT32_MAX});
  Bitmap->Swap(turned);
}

void Tbitmapeditor::RotateRadiansPart(const TBitmap& Source, TBitmap& Turned, bool Expand, float Angle, TPoint Centre,
                                      int32_t Fill, TRect Part) {
  const Byte kind = BE_PixelFormatKind(Source);
  if (kind == 4 || Source.Empty()) return;
  int32_t bpp, last;
  BE_PixelLayout(bpp, last, kind, true);
  const int32_t w = Source.Width(), h = Source.Height();
  std::vector<const uint8_t*> rows(static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) rows[size_t(y)] = Source.ScanLine(y);
  auto row = [&](int32_t y) { return rows[size_t(y)]; };
  const float c = float(std::cos((long double)Angle)), sn = float(std::sin((long double)Angle));
  const long double a = std::fabs((long double)Angle);
  int32_t nw = w, nh = h;
  if (Expand) {
    const long double ca = std::cos(a), sa = std::sin(a);
    nw = int32_t(std::trunc(std::fabs(ca * w) + std::fabs(sa * h)));
    nh = int32_t(std::trunc(std::fabs(sa * w) + std::fabs(ca * h)));
    // Rounding can leave a one-pixel side just below 1: never an empty result.
    nw = std::max(1, nw);
    nh = std::max(1, nh);
  }
  const int32_t ox = (nw - w) / 2 + Centre.X, oy = (nh - h) / 2 + Centre.Y;
  constexpr int32_t kTileRows = 32, kTileColumns = 256;
  Part.Left = std::clamp(Part.Left, 0, nw);
  Part.Top = std::clamp(Part.Top, 0, nh);
  Part.Right = std::clamp(Part.Right, Part.Left, nw);
  Part.Bottom = std::clamp(Part.Bottom, Part.Top, nh);
  if (Part.Right == Part.Left || Part.Bottom == Part.Top) {
    Turned.SetPixelFormat(Source.PixelFormat());
    Turned.SetSize(0, 0);
    return;
  }
  // A part is made of whole tiles, cut after: each span then starts where it does in the whole
  // picture and steps to the same pixels.
  const int32_t tileLeft = Part.Left / kTileColumns * kTileColumns;
  const int32_t tileRight = std::min(nw, (Part.Right + kTileColumns - 1) / kTileColumns * kTileColumns);
  const bool cut = tileLeft != Part.Left || tileRight != Part.Right;
  TBitmap tiles;
  TBitmap& made = cut ? tiles : Turned;
  made.SetPixelFormat(Source.PixelFormat());
  made.SetPalette(Source.Palette());
  // Every pixel is written below: a black brush spares filling the new picture first.
  made.Canvas().Brush.Color = clBlack;
  made.SetSize(tileRight - tileLeft, Part.Bottom - Part.Top);
  uint8_t fill[4];
  for (int i = 0; i < 4; ++i) fill[i] = uint8_t(uint32_t(Fill) >> (8 * i));
  const int32_t channels = last + 1;
  // The products with the column and the row are exact in double; the sums below then round as
  // the direct formula does.
  std::vector<double> dxc(static_cast<size_t>(nw)), dxs(static_cast<size_t>(nw));
  for (int32_t x = 0; x < nw; ++x) {
    dxc[size_t(x)] = double(x - ox) * c;
    dxs[size_t(x)] = double(x - ox) * sn;
  }
  // One pixel by the direct formula: the source point held as singles, the weights as singles.
  auto direct = [&](uint8_t* dst, int32_t x, double dys, double dyc) {
    const float sx = float(dxc[size_t(x)] - dys + Centre.X);
    const float sy = float(dyc + dxs[size_t(x)] + Centre.Y);
    // Truncation toward zero: -1 < sx < 0 still reads column 0.
    if (!(sx > -1.0f && sy > -1.0f && sx < float(w) && sy < float(h))) {
      std::memcpy(dst, fill, size_t(channels));
      return;
    }
    const int32_t ix = int32_t(sx), iy = int32_t(sy);
    const uint8_t* r0 = row(iy) + size_t(ix) * bpp;
    if (ix == 0 || iy == 0 || ix == w - 1 || iy == h - 1) {
      std::memcpy(dst, r0, size_t(channels));
      return;
    }
    const uint8_t* r1 = row(iy + 1) + size_t(ix) * bpp;
    const double fx = sx - float(ix), fy = sy - float(iy);
    const double w00 = float((1 - fx) * (1 - fy)), w01 = float((1 - fx) * fy);
    const double w10 = float(fx * (1 - fy)), w11 = float(fx * fy);
    for (int32_t ch = 0; ch < channels; ++ch) {
      const double v = r0[ch] * w00 + r1[ch] * w01 + r0[bpp + ch] * w10 + r1[bpp + ch] * w11;
      dst[ch] = uint8_t(std::min(255L, std::lrint(v)));
    }
  };
  const double cd = c, sd = sn;
  // Far enough from a bound that the singles of the direct formula fall on the same side (their
  // steps grow with the coordinates).
  const double margin = 1.0 / 64 + double(std::max(w, h) + std::max(nw, nh)) / (1 << 20);
  // The columns of one row by kind: fill, then the direct formula near the source's edges, then
  // the inner span, then the direct formula and fill again.
  struct TRowPlan {
    uint8_t* Dst;
    double Dys, Dyc, Ax, Ay;
    TSpan Near, Inner;
  };
  auto plan = [&](int32_t y) {
    TRowPlan p;
    p.Dst = made.ScanLine(y - Part.Top);
    p.Dys = double(y - oy) * sn;
    p.Dyc = double(y - oy) * c;
    // Along the row the source point moves on a line: sx = Ax + x c, sy = Ay + x s.
    p.Ax = -double(ox) * cd - p.Dys + Centre.X;
    p.Ay = p.Dyc - double(ox) * sd + Centre.Y;
    // Columns whose source point may lie in the source or on its border (the others take the
    // fill), and those that certainly interpolate from four pixels well inside it.
    p.Near = LineSpan(p.Ax, cd, p.Ay, sd, -1 - margin, w + margin, -1 - margin, h + margin, nw);
    p.Inner = LineSpan(p.Ax, cd, p.Ay, sd, 1 + margin, w - 2 - margin, 1 + margin, h - 1 - margin, nw);
    if (p.Inner.First < p.Near.First || p.Inner.Last > p.Near.Last) p.Inner = TSpan{p.Near.First, p.Near.First - 1};
    return p;
  };
  auto columns = [&](const TRowPlan& p, int32_t x0, int32_t x1) {
    uint8_t* dst = p.Dst + size_t(x0 - tileLeft) * bpp;
    int32_t x = x0;
    for (const int32_t end = std::min(x1, p.Near.First); x < end; ++x, dst += bpp)
      std::memcpy(dst, fill, size_t(channels));
    for (const int32_t end = std::min(x1, p.Inner.First); x < end; ++x, dst += bpp) direct(dst, x, p.Dys, p.Dyc);
    if (const int32_t end = std::min(x1, p.Inner.Last + 1); x < end) {
      BilinearSpan(dst, rows.data(), bpp, channels, p.Ax + double(x) * cd, p.Ay + double(x) * sd, cd, sd, end - x);
      dst += size_t(end - x) * bpp;
      x = end;
    }
    for (const int32_t end = std::min(x1, p.Near.Last + 1); x < end; ++x, dst += bpp) direct(dst, x, p.Dys, p.Dyc);
    for (; x < x1; ++x, dst += bpp) std::memcpy(dst, fill, size_t(channels));
  };
  // Tiles of the new picture: a tile's source pixels stay in the caches while it is made, where a
  // whole row would walk across thousands of source rows.
  BE_ParallelRows(Part.Top, Part.Bottom - 1, int64_t(tileRight - tileLeft) * 16, [&](int32_t y0, int32_t y1) {
    TRowPlan plans[kTileRows];
    for (int32_t ty = y0; ty <= y1; ty += kTileRows) {
      const int32_t n = std::min(kTileRows, y1 - ty + 1);
      for (int32_t i = 0; i < n; ++i) plans[i] = plan(ty + i);
      for (int32_t tx = tileLeft; tx < tileRight; tx += kTileColumns)
        for (int32_t i = 0; i < n; ++i) columns(plans[i], tx, std::min(tileRight, tx + kTileColumns));
    }
  });
  if (!cut) return;
  Turned.SetPixelFormat(Source.PixelFormat());
  Turned.SetPalette(Source.Palette());
  Turned.Canvas().Brush.Color = clBlack;
  Turned.SetSize(Part.Right - Part.Left, Part.Bottom - Part.Top);
  const size_t bytes = size_t(Part.Right - Part.Left) * bpp;
  for (int32_t y = 0; y < Turned.Height(); ++y)
    std::memcpy(Turned.ScanLine(y), std::as_const(tiles).ScanLine(y) + size_t(Part.Left - tileLeft) * bpp, bytes);
}

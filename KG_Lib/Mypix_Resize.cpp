// Reduced-zoom rendering of the view and the two fast resizers behind it. The view repaint runs
// this on every scroll, zoom and brush dab, so the loops work on whole rows with integer weights.
#include <algorithm>
#include <cstring>
#include <vector>

#include "KG_Lib/Mypix.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

namespace {

// A region of 24-bit source pixels: one address per row (already at the region's first column).
struct SourceRegion {
  std::vector<const uint8_t*> Rows;
  int32_t Width = 0;
};

SourceRegion RegionOf(const TBitmap& bitmap, int32_t left, int32_t top, int32_t width, int32_t height) {
  SourceRegion r;
  r.Width = width;
  r.Rows.resize(size_t(height));
  for (int32_t y = 0; y < height; ++y) r.Rows[size_t(y)] = bitmap.ScanLine(top + y) + size_t(left) * 3;
  return r;
}

// A 24-bit picture of the given size whose pixels the caller writes (no fill pass).
void MakeTarget(TBitmap& out, int32_t width, int32_t height) {
  out.SetPixelFormat(pf24bit);
  out.Canvas().Brush.Color = clBlack;  // the new buffer is zero already
  out.SetSize(width, height);
}

// 15-bit fixed point. Destination i samples source position i x (W - 1) / NewWidth. The steps are
// 64-bit: (W - 1) x 32768 leaves 32 bits for sources wider than 65,536 pixels.
void BilinearInto(const SourceRegion& src, TBitmap& out) {
  const int32_t sw = src.Width, sh = int32_t(src.Rows.size());
  const int32_t nw = out.Width(), nh = out.Height();
  const int64_t stepX = (int64_t(sw - 1) * 32768) / nw;
  const int64_t stepY = (int64_t(sh - 1) * 32768) / nh;

  struct Column {
    int32_t Left, Right, Fx;  // byte offsets of the two samples, weight of the right one
  };
  std::vector<Column> cols(static_cast<size_t>(nw));
  for (int32_t i = 0; i < nw; ++i) {
    const int64_t x = i * stepX;
    const int32_t l = int32_t(x >> 15);
    cols[size_t(i)] = {l * 3, (sw == 1 ? l : l + 1) * 3, int32_t(x & 32767)};
  }
  for (int32_t j = 0; j < nh; ++j) {
    const int64_t y = j * stepY;
    const int32_t upper = int32_t(y >> 15);
    const uint8_t* __restrict top = src.Rows[size_t(upper)];
    const uint8_t* __restrict bottom = src.Rows[size_t(sh == 1 ? upper : upper + 1)];
    const int32_t fy = int32_t(y & 32767), m = 32768 - fy;
    uint8_t* __restrict d = out.ScanLine(j);
    for (const Column& c : cols) {
      const int32_t wTR = (c.Fx * m) >> 15, wTL = m - wTR;
      const int32_t wBR = (c.Fx * fy) >> 15, wBL = fy - wBR;
      for (int32_t k = 0; k < 3; ++k)
        d[k] = uint8_t((wTL * top[c.Left + k] + wTR * top[c.Right + k] + wBL * bottom[c.Left + k] +
                        wBR * bottom[c.Right + k]) >> 15);
      d += 3;
    }
  }
}

// Source index of destination index i: min((i + 0.499) x F rounded, Size - 1).
inline int32_t NearestIndex(int32_t i, double f, int32_t size) {
  return int32_t(std::min<int64_t>(Round((static_cast<long double>(i) + 0.499L) * f), size - 1));
}

void NearestInto(const SourceRegion& src, int32_t sourceHeight, TBitmap& out) {
  const int32_t nw = out.Width(), nh = out.Height();
  const double fx = double(src.Width) / std::max(1, nw);
  const double fy = double(sourceHeight) / std::max(1, nh);
  std::vector<int32_t> cols(static_cast<size_t>(nw));
  for (int32_t i = 0; i < nw; ++i) cols[size_t(i)] = NearestIndex(i, fx, src.Width) * 3;
  for (int32_t j = 0; j < nh; ++j) {
    const uint8_t* __restrict s = src.Rows[size_t(NearestIndex(j, fy, sourceHeight))];
    uint8_t* __restrict d = out.ScanLine(j);
    for (int32_t o : cols) {
      d[0] = s[o];
      d[1] = s[o + 1];
      d[2] = s[o + 2];
      d += 3;
    }
  }
}

// Draws a 24-bit picture onto Dest at (X, Y), clipped to Dest. 24-bit rows are copied as they
// are; onto 32-bit the fourth byte is written 0, as the canvas draw does.
void DrawPicture(TBitmap& dest, int32_t x, int32_t y, const TBitmap& pic) {
  const TPixelFormat f = dest.PixelFormat();
  if (f != pf24bit && f != pf32bit) {
    dest.Canvas().Draw(x, y, pic);
    return;
  }
  const int32_t x0 = std::max(0, x), x1 = std::min(dest.Width(), x + pic.Width());
  const int32_t y0 = std::max(0, y), y1 = std::min(dest.Height(), y + pic.Height());
  if (x1 <= x0 || y1 <= y0) return;
  for (int32_t row = y0; row < y1; ++row) {
    const uint8_t* s = pic.ScanLine(row - y) + size_t(x0 - x) * 3;
    uint8_t* d = dest.ScanLine(row);
    if (f == pf24bit) {
      std::memcpy(d + size_t(x0) * 3, s, size_t(x1 - x0) * 3);
    } else {
      d += size_t(x0) * 4;
      for (int32_t i = x0; i < x1; ++i, s += 3, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 0;
      }
    }
  }
}

// The picture becomes 24-bit and is replaced by Fill's result of the new size.
template <class Fill>
void ResizeInPlace(TBitmap& bitmap, int32_t newWidth, int32_t newHeight, Fill&& fill) {
  bitmap.SetPixelFormat(pf24bit);
  if (bitmap.Empty()) {  // nothing to sample: the new area shows the canvas brush colour
    bitmap.SetSize(newWidth, newHeight);
    return;
  }
  TBitmap out;
  MakeTarget(out, newWidth, newHeight);
  fill(RegionOf(bitmap, 0, 0, bitmap.Width(), bitmap.Height()), out);
  bitmap.Assign(out);
}

}  // namespace

void Tmypix::ResizeBilinear(TBitmap& Bitmap, int32_t NewWidth, int32_t NewHeight) const {
  if (NewWidth <= 0 || NewHeight <= 0) return;
  ResizeInPlace(Bitmap, NewWidth, NewHeight, [](const SourceRegion& src, TBitmap& out) { BilinearInto(src, out); });
}

void Tmypix::ResizeNearest(TBitmap& Bitmap, int32_t NewWidth, int32_t NewHeight) const {
  ResizeInPlace(Bitmap, NewWidth, NewHeight, [](const SourceRegion& src, TBitmap& out) {
    if (!out.Empty()) NearestInto(src, int32_t(src.Rows.size()), out);
  });
}

void Tmypix::StretchRect(bool Bilinear, TBitmap& Source, TBitmap& Dest, TRect SourceRect, TRect DestRect) const {
  const int32_t dw = DestRect.Width(), dh = DestRect.Height();
  if (dw < 1 || dh < 1) return;
  const int32_t sw = std::max(0, SourceRect.Width()), sh = std::max(0, SourceRect.Height());
  TBitmap pic;
  const bool inside = SourceRect.Left >= 0 && SourceRect.Top >= 0 && SourceRect.Right <= Source.Width() &&
                      SourceRect.Bottom <= Source.Height() && sw > 0 && sh > 0;
  if (inside && Source.PixelFormat() == pf24bit) {
    // Sampling the source in place gives the same pixels as resizing a copy of the rectangle.
    const SourceRegion region = RegionOf(Source, SourceRect.Left, SourceRect.Top, sw, sh);
    MakeTarget(pic, dw, dh);
    if (Bilinear) BilinearInto(region, pic);
    else NearestInto(region, sh, pic);
  } else {
    // A copy of the rectangle; where it reaches beyond Source it keeps Source's brush colour.
    pic.SetPixelFormat(Source.PixelFormat());
    if (!Source.Palette().empty()) pic.SetPalette(Source.Palette());
    pic.Canvas().Brush.Color = Source.Canvas().Brush.Color;
    pic.SetSize(sw, sh);
    const int32_t x0 = std::max(0, SourceRect.Left), x1 = std::min(Source.Width(), SourceRect.Right);
    const int32_t y0 = std::max(0, SourceRect.Top), y1 = std::min(Source.Height(), SourceRect.Bottom);
    if (x1 > x0 && y1 > y0) {
      const int32_t bits = Source.BitsPerPixel();
      if (bits % 8 == 0) {
        const size_t bpp = size_t(bits / 8);
        for (int32_t y = y0; y < y1; ++y)
          std::memcpy(pic.ScanLine(y - SourceRect.Top) + size_t(x0 - SourceRect.Left) * bpp,
                      Source.ScanLine(y) + size_t(x0) * bpp, size_t(x1 - x0) * bpp);
      } else {
        pic.Canvas().CopyRect(Rect(x0 - SourceRect.Left, y0 - SourceRect.Top, x1 - SourceRect.Left,
                                   y1 - SourceRect.Top),
                              Source.Canvas(), Rect(x0, y0, x1, y1));
      }
    }
    if (Bilinear) ResizeBilinear(pic, dw, dh);
    else ResizeNearest(pic, dw, dh);
  }
  DrawPicture(Dest, DestRect.Left, DestRect.Top, pic);
}

#include "KG_Lib/BEClassesLibrary_Gray.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"

namespace {

// round(v x BE_GrayWeights[channel]) for every byte value: the single weights times a byte are
// exact in a double, where a product in single precision may round a tie the other way (150 x
// 0.07 is 10.5 in single precision and a little more than that exactly).
struct TGrayTables {
  TGrayLevelTable T{};
  TGrayTables() {
    for (size_t c = 0; c < 3; ++c)
      for (int v = 0; v < 256; ++v) T[c][size_t(v)] = Byte(Round(double(v) * double(BE_GrayWeights[c])));
  }
};

const TGrayTables& GrayTables() {
  static const TGrayTables t;
  return t;
}

// The weighted grey with the tables found once, for the loops to inline.
auto WeightedGrayOf() {
  return [&t = GrayTables().T](Byte b, Byte g, Byte r) { return Byte(t[0][b] + t[1][g] + t[2][r]); };
}

// A pf8bit picture of the given size with the grey palette.
void MakeGray8(TBitmap& b, int32_t w, int32_t h) {
  b.SetPixelFormat(pf8bit);
  BE_SetGrayPalette(b);
  b.Canvas().Brush.Color = clBlack;  // no fill pass: every byte is written
  b.SetSize(w, h);
}

// The W x H rectangle at X0, Y0 of Source (24 or 32 bits) through Gray(B, G, R) into Grey, a new
// grey bitmap, in row bands: each pixel's grey is its own colour's.
template <class F>
void Gray8Of(const TBitmap& source, int32_t x0, int32_t y0, int32_t w, int32_t h, TBitmap& grey, F&& gray) {
  const int32_t bpp = source.PixelFormat() == pf24bit ? 3 : 4;
  MakeGray8(grey, w, h);
  BE_ParallelRows(0, h - 1, int64_t(w) * (bpp + 1), [&](int32_t r0, int32_t r1) {
    for (int32_t y = r0; y <= r1; ++y) {
      const uint8_t* s = source.ScanLine(y0 + y) + size_t(x0) * size_t(bpp);
      uint8_t* d = grey.ScanLine(y);
      for (int32_t x = 0; x < w; ++x, s += bpp) d[x] = gray(s[0], s[1], s[2]);
    }
  });
}

// Target := a new grey bitmap of Source (24 or 32 bits) through Gray(B, G, R); they may be one.
template <class F>
void ToGray8(const TBitmap& source, TBitmap& target, F&& gray) {
  TBitmap t;
  Gray8Of(source, 0, 0, source.Width(), source.Height(), t, gray);
  target.Swap(t);
}

template <class F>
void ToGray8(TBitmap& bitmap, F&& gray) {
  ToGray8(bitmap, bitmap, gray);
}

Byte GrayLevelOf(Byte b, Byte g, Byte r) { return BEColor_GrayLevel(r, g, b); }

// BEColor_SaturationGrayFactor of every largest and smallest channel, at Max x (Max + 1) / 2 + Min,
// in doubles.
struct TSaturationFactors {
  std::array<double, 256 * 257 / 2> F{};
  TSaturationFactors() {
    for (int mx = 0; mx < 256; ++mx)
      for (int mn = 0; mn <= mx; ++mn)
        F[size_t(mx * (mx + 1) / 2 + mn)] = double(BEColor_SaturationGrayFactor(Byte(mx), Byte(mn)));
  }
};

const TSaturationFactors& SaturationFactors() {
  static const TSaturationFactors t;
  return t;
}

// BEColor_AdjustGrayBySaturation of the weighted grey, with the factor from a table and the
// product in a double: for every colour it rounds as the extended product does (a test goes
// through them all), without a library call. The factor is at least 0.75, the product positive.
Byte AdjustedGray(Byte b, Byte g, Byte r) {
  const Byte grey = BE_WeightedGray(b, g, r);
  const Byte mx = std::max({b, g, r}), mn = std::min({b, g, r});
  const double v = SaturationFactors().F[size_t(mx * (mx + 1) / 2 + mn)] * grey;
  constexpr double shift = 6755399441055744.0;  // 1.5 x 2^52: adding and taking it off rounds to even
  const double n = (v + shift) - shift;
  return Byte(n > 255 ? 255 : n);
}

bool IsColour(const TBitmap& b) { return b.PixelFormat() == pf24bit || b.PixelFormat() == pf32bit; }

}  // namespace

const TGrayLevelTable& BE_GrayLevelTable() { return GrayTables().T; }

Byte BE_WeightedGray(Byte B, Byte G, Byte R) {
  const auto& t = GrayTables().T;
  return Byte(t[0][B] + t[1][G] + t[2][R]);
}

void BE_GrayscaleInPlace(TBitmap& Bitmap, bool Adjust) {
  if (!IsColour(Bitmap)) return;
  if (Adjust)
    ToGray8(Bitmap, AdjustedGray);
  else
    ToGray8(Bitmap, WeightedGrayOf());
}

void BE_GrayscaleCopy(TBitmap& Target, const TBitmap& Source, bool Adjust) {
  if (!IsColour(Source)) {
    Target.Assign(Source);
    return;
  }
  if (Adjust)
    ToGray8(Source, Target, AdjustedGray);
  else
    ToGray8(Source, Target, WeightedGrayOf());
}

void BE_GrayLevelInPlace(TBitmap& Bitmap) {
  if (!IsColour(Bitmap)) return;
  ToGray8(Bitmap, GrayLevelOf);
}

bool BE_GrayLevelsOfRect(const TBitmap& Bitmap, const TInclusiveRect& Rect, TBitmap& Grey) {
  if (!IsColour(Bitmap) || Rect.Left < 0 || Rect.Top < 0 || Rect.Right >= Bitmap.Width() ||
      Rect.Bottom >= Bitmap.Height() || Rect.Right < Rect.Left || Rect.Bottom < Rect.Top)
    return false;
  Gray8Of(Bitmap, Rect.Left, Rect.Top, Rect.Right - Rect.Left + 1, Rect.Bottom - Rect.Top + 1, Grey, GrayLevelOf);
  return true;
}

void BE_ToGrayBitmap(TBitmap* Bitmap, bool Adjust) {
  if (!Bitmap || !IsColour(*Bitmap)) return;
  try {
    BE_GrayscaleInPlace(*Bitmap, Adjust);
  } catch (...) {
    // Stops quietly, as the pixel loop always did.
  }
}

namespace {

// Target := a new grey bitmap of NewWidth x NewHeight sampled from Source by nearest neighbour,
// each sample the weighted grey of its pixel (with Adjust, corrected by its saturation); an 8-bit
// source is its own grey. Source must have a size and a kind the library reads.
void ResizedGray(const TBitmap& source, TBitmap& target, int32_t newWidth, int32_t newHeight, bool adjust) {
  const Byte kind = BE_PixelFormatKind(source);
  const int32_t w = source.Width(), h = source.Height();
  int32_t bpp, last;
  BE_PixelLayout(bpp, last, kind, false);
  const double xs = double(w) / newWidth, ys = double(h) / newHeight;
  // The source byte offset of every new column, the same for every row.
  std::vector<size_t> from(static_cast<size_t>(newWidth));
  for (int32_t i = 0; i < newWidth; ++i) from[size_t(i)] = size_t(std::min(w - 1, int32_t(i * xs))) * bpp;
  MakeGray8(target, newWidth, newHeight);
  const auto& tab = GrayTables().T;
  try {
    // Each new row reads its own source row: the rows run in bands.
    BE_ParallelRows(0, newHeight - 1, int64_t(newWidth) * (bpp + 1), [&](int32_t j0, int32_t j1) {
      for (int32_t j = j0; j <= j1; ++j) {
        const uint8_t* s = source.ScanLine(std::min(h - 1, int32_t(j * ys)));
        uint8_t* d = target.ScanLine(j);
        if (kind == 0) {
          for (int32_t i = 0; i < newWidth; ++i) d[i] = s[from[size_t(i)]];
        } else if (kind == 1) {
          for (int32_t i = 0; i < newWidth; ++i) {
            const uint8_t* p = s + from[size_t(i)];
            d[i] = Byte(tab[0][p[0]] + tab[1][p[1]]);
          }
        } else if (adjust) {
          for (int32_t i = 0; i < newWidth; ++i) {
            const uint8_t* p = s + from[size_t(i)];
            d[i] = AdjustedGray(p[0], p[1], p[2]);
          }
        } else {
          for (int32_t i = 0; i < newWidth; ++i) {
            const uint8_t* p = s + from[size_t(i)];
            d[i] = Byte(tab[0][p[0]] + tab[1][p[1]] + tab[2][p[2]]);
          }
        }
      }
    });
  } catch (...) {
    // Stops quietly; the new bitmap is still taken.
  }
}

}  // namespace

void BE_ResizeToGray(TBitmap* Bitmap, int32_t NewWidth, int32_t NewHeight, bool Adjust) {
  if (!Bitmap) return;
  const Byte kind = BE_PixelFormatKind(*Bitmap);
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  if (kind == 4 || w == 0 || h == 0 || NewWidth <= 0 || NewHeight <= 0) return;
  if (w == NewWidth && h == NewHeight) return;
  TBitmap t;
  ResizedGray(*Bitmap, t, NewWidth, NewHeight, Adjust);
  Bitmap->Assign(t);
}

void BE_GrayWorkCopy(TBitmap& Target, const TBitmap& Source, bool MakeGray, bool Adjust) {
  if (BE_PixelFormatKind(Source) == 4) return;
  const int32_t w = Source.Width(), h = Source.Height();
  const int32_t c = std::max(int32_t(Round(std::max(w, h) / 2.0L)), 300);
  if (w > c || h > c) {
    int32_t nw, nh;
    if (h < w) {
      nw = std::min(w, c);
      nh = int32_t(Round(static_cast<long double>(h) / w * nw));
    } else {
      nh = std::min(h, c);
      nw = int32_t(Round(static_cast<long double>(w) / h * nh));
    }
    // A very long, thin picture would round its short side to 0 and stay in colour. A grey copy
    // is sampled from the source itself, not from a whole copy of it.
    nw = std::max(1, nw);
    nh = std::max(1, nh);
    if (MakeGray && &Target != &Source && (nw != w || nh != h)) {
      TBitmap t;
      ResizedGray(Source, t, nw, nh, Adjust);
      Target.Swap(t);
      return;
    }
    Target.Assign(Source);
    if (MakeGray) BE_ResizeToGray(&Target, nw, nh, Adjust);
    return;
  }
  Target.Assign(Source);
  if (MakeGray) BE_GrayscaleInPlace(Target, Adjust);
}

TColor BE_LuminanceGrayColor(TColor Color) {
  const Byte y = Byte(std::clamp<int64_t>(
      Round(0.29L * GetRValue(Color) + 0.64L * GetGValue(Color) + 0.07L * GetBValue(Color)), 0, 255));
  return RGB(y, y, y);
}

TColor BE_AverageGrayColor(TColor Color) {
  const Byte c = Byte((GetRValue(Color) + GetGValue(Color) + GetBValue(Color)) / 3);
  return RGB(c, c, c);
}

void BE_FindContentBounds(const TRect& Rect, TBitmap* Bitmap, int32_t Tolerance, TInclusiveRect& Result) {
  if (Tolerance < 0 || Tolerance > 255 || !Bitmap || Bitmap->Width() == 0 || Bitmap->Height() == 0) return;
  const Byte kind = BE_PixelFormatKind(*Bitmap);
  if (kind == 4) return;
  int32_t bpp, last;
  BE_PixelLayout(bpp, last, kind, false);
  int32_t x0, y0, x1, y1;
  // The corners compared with are those of the crop itself, not the pixels just past it.
  const TInclusiveRect fallback = InclusiveOf(Rect);
  BE_ClipRectToBitmap(x0, y0, x1, y1, fallback, Bitmap->Width(), Bitmap->Height());
  // A rectangle wholly outside the picture has no corner pixels to compare with.
  if (x1 < x0 || y1 < y0) {
    Result = fallback;
    return;
  }
  auto at = [&](int32_t x, int32_t y) { return Bitmap->ScanLine(y) + size_t(x) * bpp; };
  auto differs = [&](const uint8_t* a, const uint8_t* b) {
    for (int32_t c = 0; c <= last; ++c)
      if (std::abs(a[c] - b[c]) > Tolerance) return true;
    return false;
  };
  int32_t left = x1, top = y1, right = x0, bottom = y0;
  const uint8_t* topLeft = at(x0, y0);
  const uint8_t* topRight = at(x1, y0);
  const uint8_t* bottomRight = at(x1, y1);
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x)
      if (differs(at(x, y), topLeft)) {
        left = std::min(left, x);
        break;
      }
    for (int32_t x = x1; x >= x0; --x)
      if (differs(at(x, y), topRight)) {
        right = std::max(right, x);
        break;
      }
  }
  for (int32_t x = x0; x <= x1; ++x) {
    for (int32_t y = y0; y <= y1; ++y)
      if (differs(at(x, y), topLeft)) {
        top = std::min(top, y);
        break;
      }
    for (int32_t y = y1; y >= y0; --y)
      if (differs(at(x, y), bottomRight)) {
        bottom = std::max(bottom, y);
        break;
      }
  }
  Result = (left < right && top < bottom) ? TInclusiveRect{left, top, right, bottom} : fallback;
}

#include "KG_Lib/BEClassesLibrary_Gray.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"

namespace {

// round(v x BE_GrayWeights[channel]) for every byte value: the single weights times a byte are
// exact in a double.
struct TGrayTables {
  std::array<std::array<Byte, 256>, 3> T{};
  TGrayTables() {
    for (size_t c = 0; c < 3; ++c)
      for (int v = 0; v < 256; ++v) T[c][size_t(v)] = Byte(Round(double(v) * double(BE_GrayWeights[c])));
  }
};

const TGrayTables& GrayTables() {
  static const TGrayTables t;
  return t;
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

Byte AdjustedGray(Byte b, Byte g, Byte r) { return BEColor_AdjustGrayBySaturation(BE_WeightedGray(b, g, r), r, g, b); }

bool IsColour(const TBitmap& b) { return b.PixelFormat() == pf24bit || b.PixelFormat() == pf32bit; }

}  // namespace

Byte BE_WeightedGray(Byte B, Byte G, Byte R) {
  const auto& t = GrayTables().T;
  return Byte(t[0][B] + t[1][G] + t[2][R]);
}

void BE_GrayscaleInPlace(TBitmap& Bitmap, bool Adjust) {
  if (!IsColour(Bitmap)) return;
  if (Adjust)
    ToGray8(Bitmap, AdjustedGray);
  else
    ToGray8(Bitmap, [&t = GrayTables().T](Byte b, Byte g, Byte r) { return Byte(t[0][b] + t[1][g] + t[2][r]); });
}

void BE_GrayscaleCopy(TBitmap& Target, const TBitmap& Source, bool Adjust) {
  if (!IsColour(Source)) {
    Target.Assign(Source);
    return;
  }
  if (Adjust)
    ToGray8(Source, Target, AdjustedGray);
  else
    ToGray8(Source, Target, BE_WeightedGray);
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

void BE_ResizeToGray(TBitmap* Bitmap, int32_t NewWidth, int32_t NewHeight, bool Adjust) {
  if (!Bitmap) return;
  const Byte kind = BE_PixelFormatKind(*Bitmap);
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  if (kind == 4 || w == 0 || h == 0 || NewWidth <= 0 || NewHeight <= 0) return;
  if (w == NewWidth && h == NewHeight) return;
  int32_t bpp, last;
  BE_PixelLayout(bpp, last, kind, false);
  const double xs = double(w) / NewWidth, ys = double(h) / NewHeight;
  TBitmap t;
  MakeGray8(t, NewWidth, NewHeight);
  const auto& tab = GrayTables().T;
  try {
    // Each new row reads its own source row: the rows run in bands.
    BE_ParallelRows(0, NewHeight - 1, int64_t(NewWidth) * (bpp + 1), [&](int32_t j0, int32_t j1) {
      for (int32_t j = j0; j <= j1; ++j) {
        const uint8_t* s = Bitmap->ScanLine(std::min(h - 1, int32_t(j * ys)));
        uint8_t* d = t.ScanLine(j);
        for (int32_t i = 0; i < NewWidth; ++i) {
          const uint8_t* p = s + size_t(std::min(w - 1, int32_t(i * xs))) * bpp;
          if (kind == 0) {
            d[i] = p[0];
            continue;
          }
          int32_t v = 0;
          for (int32_t c = 0; c <= last; ++c) v += tab[size_t(c)][p[c]];
          if (Adjust && kind >= 2) v = BEColor_AdjustGrayBySaturation(Byte(v), p[2], p[1], p[0]);
          d[i] = Byte(v);
        }
      }
    });
  } catch (...) {
    // Stops quietly; the new bitmap is still taken.
  }
  Bitmap->Assign(t);
}

void BE_GrayWorkCopy(TBitmap& Target, const TBitmap& Source, bool MakeGray, bool Adjust) {
  if (BE_PixelFormatKind(Source) == 4) return;
  const int32_t w = Source.Width(), h = Source.Height();
  const int32_t c = std::max(int32_t(Round(std::max(w, h) / 2.0L)), 300);
  Target.Assign(Source);
  if (w > c || h > c) {
    int32_t nw, nh;
    if (h < w) {
      nw = std::min(w, c);
      nh = int32_t(Round(static_cast<long double>(h) / w * nw));
    } else {
      nh = std::min(h, c);
      nw = int32_t(Round(static_cast<long double>(w) / h * nh));
    }
    // A very long, thin picture would round its short side to 0 and stay in colour.
    if (MakeGray) BE_ResizeToGray(&Target, std::max(1, nw), std::max(1, nh), Adjust);
  } else if (MakeGray) {
    BE_GrayscaleInPlace(Target, Adjust);
  }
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

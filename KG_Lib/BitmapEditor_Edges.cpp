// Edge finders, the thickening of their lines, and the grey thresholds.
#include <array>
#include <atomic>

#include "KG_Lib/BEClassesLibrary_Gray.h"
#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorCut.h"
#include "KG_Lib/GBlur.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/ByteTables.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/SysUtils.h"

namespace {

// round(v x weight) of each colour channel for every byte value: a colour pixel's grey level is
// the sum over its channels.
using TWeighedLevels = std::array<std::array<int32_t, 256>, 4>;
TWeighedLevels WeighedLevels(int32_t last) {
  TWeighedLevels weighed{};
  for (int32_t c = 0; c <= last; ++c)
    for (int32_t v = 0; v < 256; ++v)
      weighed[size_t(c)][size_t(v)] = int32_t(Round(float(v) * BE_GrayWeights[size_t(c)]));
  return weighed;
}

}  // namespace

void Tbitmapeditor::ApplyTableToGray(TBitmap* Bitmap, TInclusiveRect Rect, const TbeToneTable& Table) {
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  const int32_t bpp = f.BytesPerPixel, last = f.LastChannel;
  // The weights are those of the three colour channels, each channel's weighed levels once; a
  // grey byte is its own level.
  const TWeighedLevels weighed = WeighedLevels(last);
  // The colour layouts with their sizes fixed, so that the pixel loop has no inner loops.
  auto rows = [&]<int32_t Bpp, int32_t Last>(int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* p = Bitmap->ScanLine(y) + f.X0 * Bpp;
      for (int32_t x = f.X0; x <= f.X1; ++x, p += Bpp) {
        int32_t g = 0;
        for (int32_t c = 0; c <= Last; ++c) g += weighed[size_t(c)][p[c]];
        const uint8_t v = Table[size_t(std::min(g, 255))];
        for (int32_t c = 0; c <= Last; ++c) p[c] = v;
      }
    }
  };
  // 24-bit rows 64 pixels a step where the weighed levels and their sums fit in bytes.
  std::array<TByteTable, 3> weighedBytes{};
  const bool bytesFit = weighed[0][255] + weighed[1][255] + weighed[2][255] <= 255;
  for (size_t c = 0; c < 3 && bytesFit; ++c)
    for (size_t v = 0; v < 256; ++v) weighedBytes[c][v] = uint8_t(weighed[c][v]);
  const std::array<const TByteTable*, 3> weighedTables{&weighedBytes[0], &weighedBytes[1], &weighedBytes[2]};
  BE_ParallelRows(f.Y0, f.Y1, int64_t(f.X1 - f.X0 + 1) * bpp * 2, [&](int32_t y0, int32_t y1) {
    if (f.Kind != 0 && bpp == 3 && last == 2) {
      int32_t y = y0;
      while (bytesFit && y <= y1 &&
             ByteTables_RunGrey3(weighedTables, Table, Bitmap->ScanLine(y) + f.X0 * 3, size_t(f.X1 - f.X0 + 1)))
        ++y;
      return rows.template operator()<3, 2>(y, y1);
    }
    if (f.Kind != 0 && bpp == 4 && last == 2) return rows.template operator()<4, 2>(y0, y1);
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* p = Bitmap->ScanLine(y) + f.X0 * bpp;
      for (int32_t x = f.X0; x <= f.X1; ++x, p += bpp) {
        int32_t g = p[0];
        if (f.Kind != 0) {
          g = 0;
          for (int32_t c = 0; c <= last; ++c) g += weighed[size_t(c)][p[c]];
        }
        const uint8_t v = Table[size_t(std::min(g, 255))];
        for (int32_t c = 0; c <= last; ++c) p[c] = v;
      }
    }
  });
}

void Tbitmapeditor::Threshold(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Low, int32_t High) {
  const Byte low = Byte(Low), high = Byte(High);
  TbeToneTable table;
  for (int32_t i = 0; i < 256; ++i) table[size_t(i)] = i <= low ? 0 : (i >= high ? 255 : Byte(i));
  ApplyTableToGray(Bitmap, Rect, table);
}

void Tbitmapeditor::ThresholdKeep(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Level) {
  const Byte level = Byte(Level);
  TbeToneTable table;
  for (int32_t i = 0; i < 256; ++i) table[size_t(i)] = i <= level ? 0 : Byte(i);
  ApplyTableToGray(Bitmap, Rect, table);
}

namespace {

// The level of each pixel of a 24-bit picture whose three bytes are equal everywhere (an edge
// picture), a byte a pixel; false when some pixel has a colour.
bool GreyLevelsOf(const TBitmap& b, TBitmap& grey) {
  if (b.PixelFormat() != pf24bit || b.Width() < 1 || b.Height() < 1) return false;
  const int32_t w = b.Width();
  grey.SetPixelFormat(pf8bit);
  grey.SetSize(w, b.Height());
  std::atomic<bool> same{true};
  BE_ParallelRows(0, b.Height() - 1, int64_t(w) * 4, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1 && same.load(std::memory_order_relaxed); ++y) {
      const uint8_t* p = b.ScanLine(y);
      uint8_t* g = grey.ScanLine(y);
      bool row = true;
      for (int32_t x = 0; x < w; ++x, p += 3) {
        row &= p[0] == p[1] && p[1] == p[2];
        g[x] = p[0];
      }
      if (!row) same.store(false, std::memory_order_relaxed);
    }
  });
  return same.load();
}

// Every byte of the 24-bit picture B from its pixel X0, Y0 on := the level at its place in Grey.
void SpreadGreyLevels(const TBitmap& grey, TBitmap& b, int32_t x0 = 0, int32_t y0 = 0) {
  const int32_t w = grey.Width();
  BE_ParallelRows(0, grey.Height() - 1, int64_t(w) * 4, [&](int32_t r0, int32_t r1) {
    for (int32_t y = r0; y <= r1; ++y) {
      const uint8_t* g = grey.ScanLine(y);
      uint8_t* p = b.ScanLine(y0 + y) + size_t(x0) * 3;
      for (int32_t x = 0; x < w; ++x, p += 3) p[0] = p[1] = p[2] = g[x];
    }
  });
}

}  // namespace

void Tbitmapeditor::ThickenEdges(TBitmap* Bitmap, int32_t Radius, int32_t Level) {
  if (!Bitmap || Bitmap->Width() < 1 || Bitmap->Height() < 1) return;
  // An edge picture is grey: its steps run on one byte a pixel, with the levels a colour pixel of
  // that grey has, and give the same bytes at a third of the work.
  TBitmap grey;
  if (GreyLevelsOf(*Bitmap, grey)) {
    ThickenGreyLevels(&grey, Radius, Level);
    SpreadGreyLevels(grey, *Bitmap);
    return;
  }
  // In place: every step reads only the picture the step before it left.
  TImageEnProc proc(Bitmap);
  GBlur_GaussianBlur(*Bitmap, Radius);
  proc.HistAutoEqualize();
  ThresholdKeep(Bitmap, BE_WholeRect(*Bitmap), Level);
  UnsharpMask(Bitmap, BE_WholeRect(*Bitmap), 80, 0, -50, 40, 0, 3, Radius);
}

void Tbitmapeditor::ThickenGreyLevels(TBitmap* Grey, int32_t Radius, int32_t Level) {
  TImageEnProc proc(Grey);
  GBlur_GaussianBlur(*Grey, Radius);
  proc.HistAutoEqualize();
  // The threshold of the colour grey: its level is the sum of the three weighed bytes.
  const TWeighedLevels weighed = WeighedLevels(2);
  TbeToneTable table;
  for (size_t v = 0; v < 256; ++v) {
    const int32_t g = std::min(weighed[0][v] + weighed[1][v] + weighed[2][v], 255);
    table[v] = g <= Byte(Level) ? 0 : Byte(g);
  }
  ApplyTableToGray(Grey, BE_WholeRect(*Grey), table);
  // A colour pixel of grey v has the luminance v, as a byte of an 8-bit picture has.
  UnsharpMask(Grey, BE_WholeRect(*Grey), 80, 0, -50, 40, 0, 3, Radius);
}

void Tbitmapeditor::FindEdges1(TBitmap* Bitmap, TInclusiveRect Rect, double EdgeSize, int32_t Detail) {
  TBitmap c;
  if (!BE_CutOut(c, Bitmap, Rect)) return;
  TImageEnProc proc(&c);
  MedianFilter(&c, BE_WholeRect(c), int32_t(Round(EdgeSize / 4 + 1)), 1.0);
  // Blend type 17 (difference): what the sharpening adds, light on dark.
  UnsharpMask(&c, BE_WholeRect(c), 50, 0, 0, 50, 17, 2, EdgeSize + 1);
  GrayscaleWeighted(&c, BE_WholeRect(c));
  proc.HistAutoEqualize();
  if (EdgeSize > 1)
    ThickenEdges(&c, int32_t(Round(EdgeSize)), 150 - 5 * Detail);
  else
    ThresholdKeep(&c, BE_WholeRect(c), Byte(150 - 5 * Detail));
  BE_DrawBack(Bitmap, Rect, c);
}

void Tbitmapeditor::FindEdges2(TBitmap* Bitmap, TInclusiveRect Rect, double EdgeSize, int32_t Detail) {
  TBitmap c;
  if (!BE_CutOut(c, Bitmap, Rect)) return;
  TImageEnProc proc(&c);
  MedianFilter(&c, BE_WholeRect(c), int32_t(Round(EdgeSize / 4 + 1)), 1.0);
  const double ratio = Detail / 100.0 + 0.89;
  // On a 24-bit picture the edge picture, grey, is inverted and thickened a byte a pixel and
  // spread over the rectangle once.
  TbeOpFrame f;
  TBitmap grey;
  if (BeginOp(Bitmap, Rect, f) && f.Kind == 2 && proc.EdgeLevels_ShenCastan(grey, ratio, 0.9, 7, 0, true)) {
    Invert(&grey, BE_WholeRect(grey));
    if (EdgeSize > 1) ThickenGreyLevels(&grey, int32_t(Round(EdgeSize)), 150 - 5 * Detail);
    SpreadGreyLevels(grey, *Bitmap, f.X0, f.Y0);
    return;
  }
  proc.EdgeDetect_ShenCastan(ratio, 0.9, 7, 0, true);
  c.SetPixelFormat(pf24bit);
  Invert(&c, BE_WholeRect(c));
  if (EdgeSize > 1) ThickenEdges(&c, int32_t(Round(EdgeSize)), 150 - 5 * Detail);
  BE_DrawBack(Bitmap, Rect, c);
}

void Tbitmapeditor::FindEdgesSobel(TBitmap* Bitmap, TInclusiveRect Rect, double EdgeSize) {
  // The edge picture of a 24-bit picture is grey: its levels are made from the rectangle itself,
  // equalised and thickened a byte a pixel, and spread over the rectangle's three channels once.
  TbeOpFrame f;
  TBitmap grey;
  if (BeginOp(Bitmap, Rect, f) && f.Kind == 2 &&
      TImageEnProc(Bitmap).EdgeLevels_Sobel(grey, f.X0, f.Y0, f.X1 - f.X0 + 1, f.Y1 - f.Y0 + 1)) {
    TImageEnProc(&grey).HistAutoEqualize();
    if (EdgeSize > 1) ThickenGreyLevels(&grey, int32_t(Round(EdgeSize)), 100);
    SpreadGreyLevels(grey, *Bitmap, f.X0, f.Y0);
    return;
  }
  // Other layouts on a cut-out: the levels of an 8-bit picture go through its palette to colour.
  TBitmap c;
  if (!BE_CutOut(c, Bitmap, Rect)) return;
  TImageEnProc proc(&c);
  proc.EdgeDetect_Sobel();
  c.SetPixelFormat(pf24bit);
  proc.HistAutoEqualize();
  if (EdgeSize > 1) ThickenEdges(&c, int32_t(Round(EdgeSize)), 100);
  BE_DrawBack(Bitmap, Rect, c);
}

void Tbitmapeditor::FindEdgesCanny(TBitmap* Bitmap, TInclusiveRect Rect, double EdgeSize, double Sigma, double Low,
                                   double High) {
  // A 24-bit picture's grey levels are taken from the rectangle itself, and the edge picture,
  // grey, is inverted and thickened a byte a pixel and spread over the rectangle once.
  TbeOpFrame f;
  TBitmap grey;
  if (BeginOp(Bitmap, Rect, f) && f.Kind == 2 &&
      BE_GrayLevelsOfRect(*Bitmap, TInclusiveRect{f.X0, f.Y0, f.X1, f.Y1}, grey)) {
    ImgSrcCannyEdges(&grey, BE_WholeRect(grey), Sigma, Low, High);
    Invert(&grey, BE_WholeRect(grey));
    if (EdgeSize > 1) ThickenGreyLevels(&grey, int32_t(Round(EdgeSize)), 150);
    SpreadGreyLevels(grey, *Bitmap, f.X0, f.Y0);
    return;
  }
  TBitmap c;
  if (!BE_CutOut(c, Bitmap, Rect)) return;
  BE_GrayLevelInPlace(c);
  ImgSrcCannyEdges(&c, BE_WholeRect(c), Sigma, Low, High);
  c.SetPixelFormat(pf24bit);
  // Dark lines on a light ground.
  Invert(&c, BE_WholeRect(c));
  if (EdgeSize > 1) ThickenEdges(&c, int32_t(Round(EdgeSize)), 150);
  BE_DrawBack(Bitmap, Rect, c);
}

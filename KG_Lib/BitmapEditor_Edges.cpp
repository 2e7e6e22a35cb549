// Edge finders, the thickening of their lines, and the grey thresholds.
#include <array>

#include "KG_Lib/BEClassesLibrary_Gray.h"
#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorCut.h"
#include "KG_Lib/GBlur.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/SysUtils.h"

void Tbitmapeditor::ApplyTableToGray(TBitmap* Bitmap, TInclusiveRect Rect, const TbeToneTable& Table) {
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  const int32_t bpp = f.BytesPerPixel, last = f.LastChannel;
  // The weights are those of the three colour channels, each channel's weighed levels once; a
  // grey byte is its own level.
  std::array<std::array<int32_t, 256>, 4> weighed;
  for (int32_t c = 0; c <= last; ++c)
    for (int32_t v = 0; v < 256; ++v)
      weighed[size_t(c)][size_t(v)] = int32_t(Round(float(v) * BE_GrayWeights[size_t(c)]));
  BE_ParallelRows(f.Y0, f.Y1, int64_t(f.X1 - f.X0 + 1) * bpp * 2, [&](int32_t y0, int32_t y1) {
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

void Tbitmapeditor::ThickenEdges(TBitmap* Bitmap, int32_t Radius, int32_t Level) {
  if (!Bitmap || Bitmap->Width() < 1 || Bitmap->Height() < 1) return;
  // In place: every step reads only the picture the step before it left.
  TImageEnProc proc(Bitmap);
  GBlur_GaussianBlur(*Bitmap, Radius);
  proc.HistAutoEqualize();
  ThresholdKeep(Bitmap, BE_WholeRect(*Bitmap), Level);
  UnsharpMask(Bitmap, BE_WholeRect(*Bitmap), 80, 0, -50, 40, 0, 3, Radius);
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
  proc.EdgeDetect_ShenCastan(Detail / 100.0 + 0.89, 0.9, 7, 0, true);
  c.SetPixelFormat(pf24bit);
  Invert(&c, BE_WholeRect(c));
  if (EdgeSize > 1) ThickenEdges(&c, int32_t(Round(EdgeSize)), 150 - 5 * Detail);
  BE_DrawBack(Bitmap, Rect, c);
}

void Tbitmapeditor::FindEdgesSobel(TBitmap* Bitmap, TInclusiveRect Rect, double EdgeSize) {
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

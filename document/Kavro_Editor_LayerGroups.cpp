#include "document/Kavro_Editor_LayerGroups.h"

#include <algorithm>

#include "document/Kavro_Editor_ImageProcessing.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

std::vector<int32_t> G_LayerGroup;

namespace {

void FillBox(TBitmap& Box, int32_t Width, int32_t Height, TColor BackColor, bool Checkerboard) {
  Box.SetPixelFormat(pf24bit);
  Box.SetSize(Width, Height);
  const Byte r = Byte(BackColor & 0xFF), g = Byte((BackColor >> 8) & 0xFF), b = Byte((BackColor >> 16) & 0xFF);
  const int32_t cell = std::max(1, (Width + Height) / 20);
  for (int32_t y = 0; y < Height; ++y) {
    uint8_t* row = Box.ScanLine(y);
    for (int32_t x = 0; x < Width; ++x) {
      uint8_t* p = row + size_t(x) * 3;
      if (Checkerboard) {
        const Byte v = ((x / cell + y / cell) % 2 == 0) ? 255 : 128;
        p[0] = p[1] = p[2] = v;
      } else {
        p[0] = b;
        p[1] = g;
        p[2] = r;
      }
    }
  }
}

void InvertRightHalf(TBitmap& Bitmap) {
  const int32_t half = Bitmap.Width() / 2;
  for (int32_t y = 0; y < Bitmap.Height(); ++y) {
    uint8_t* row = Bitmap.ScanLine(y);
    for (int32_t x = half * 3; x < Bitmap.Width() * 3; ++x) row[x] = uint8_t(255 - row[x]);
  }
}

}  // namespace

void Editor_MakeThumbnail(TBitmap& Bitmap, int32_t Width, int32_t Height, bool Quality, bool InvertAlphaHalf,
                          bool LayerMode, TColor BackColor, int32_t FitMode) {
  const bool doubleWidth = LayerMode && Bitmap.PixelFormat() != pf32bit;
  const int32_t w = doubleWidth ? Bitmap.Width() / 2 : Bitmap.Width(), h = Bitmap.Height();
  if (w < 1 || h < 1 || Width < 1 || Height < 1) return;
  const double across = FitMode == 3 ? 2.0 * w : double(w);
  int32_t nw, nh;
  if (double(h) / Height >= across / Width) {
    nh = std::min(Height, h);
    nw = int32_t(Round(double(nh) * w / h));
  } else {
    nw = std::min(Width, w);
    nh = int32_t(Round(double(nw) * h / w));
  }
  nw = std::max(1, nw);
  nh = std::max(1, nh);
  const int32_t filter = Quality ? 6 : -1;
  if (!LayerMode) {
    ImgProc_Resize(Bitmap, nw, nh, filter);
    return;
  }
  ImgProc_ResizeInHalves(Bitmap, nw, nh, filter);
  switch (FitMode) {
    case 0:
    case 1: {
      ImgProc_AlphaFromRightHalf(Bitmap);
      TBitmap box;
      FillBox(box, Width, Height, BackColor, FitMode == 0);
      ImgProc_BlendOnto24(box, Bitmap, TRect{0, 0, Width - 1, Height - 1}, true, 0, (Height - nh) / 2,
                          (Width - nw) / 2, 0);
      Bitmap.Assign(box);
      break;
    }
    case 2:
      ImgProc_AlphaFromRightHalf(Bitmap);
      break;
    case 3:
      ImgProc_AlphaToRightHalf(Bitmap);
      if (InvertAlphaHalf) InvertRightHalf(Bitmap);
      break;
    default:
      break;
  }
}

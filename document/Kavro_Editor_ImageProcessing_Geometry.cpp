/*
 * Resizes, fits, rotates, recolours and projects pictures. Plain resizing picks between nearest
 * neighbour and a resampling kernel by an index into ResampleKernelTable, or by an imaging pack
 * filter translated to a kernel where there is one. The fitting routines only work out a size in
 * proportion and leave the pixels to a resize. Rotation sends quarter and half turns to the
 * imaging pack and other angles to the bitmap editor. No state is kept between calls.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Resample32bit.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/IEQuantize.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Bitmap32.h"

namespace {

// In the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
int32_t RoundInt(double v) { return int32_t(std::nearbyint(v)); }

}  // namespace

// An index outside the table falls back to nearest neighbour instead of failing. On the kernel
// path a picture that is not 8, 24 or 32 bits keeps its old size, so a caller that goes on to
// place the result should read the size back from the picture.
void ImgProc_Resize(TBitmap& Bitmap, int32_t Width, int32_t Height, int32_t Filter) {
  const bool known = Filter >= 0 && Filter < int32_t(ResampleKernelTable.size());
  if (Filter == -1 || Width < 3 || Height < 3 || !known) {
    Tbitmapeditor editor;
    editor.ResizeNearest(&Bitmap, Width, Height);
    return;
  }
  const TResampleKernelEntry& k = ResampleKernelTable[size_t(Filter)];
  switch (Bitmap.PixelFormat()) {
    case pf8bit: Resample32bit_Stretch8bit(Bitmap, Width, Height, k.Support, k.Kernel); break;
    case pf24bit: Resample32bit_Stretch24bit(Bitmap, Width, Height, k.Support, k.Kernel); break;
    case pf32bit: Resample32bit_Stretch32bit(Bitmap, Width, Height, k.Support, k.Kernel); break;
    default: break;
  }
}

void ImgProc_ResampleByFilter(TBitmap& Bitmap, int32_t Width, int32_t Height, int32_t Filter) {
  Width = std::max(1, Width);
  Height = std::max(1, Height);
  // Compared after the clamp, so a 1 x 1 picture asked for 0 x 0 counts as already right and is
  // not resampled.
  if (Bitmap.Empty() || (Bitmap.Width() == Width && Bitmap.Height() == Height)) return;
  // A kernel still null after the lookup is the sign that the filter has no convolution kernel
  // here and takes the branch below.
  TResampleKernel kernel = nullptr;
  double support = 0;
  // Bicubic is tested before the table lookup, so it gets this kernel whatever the lookup would
  // answer for it.
  if (Filter == rfBicubic) {
    kernel = KernelBicubic;
    support = 2;
  } else if (const int32_t k = Resample32bit_KernelOfFilter(Filter); k >= 0) {
    kernel = ResampleKernelTable[size_t(k)].Kernel;
    support = ResampleKernelTable[size_t(k)].Support;
  }
  if (!kernel) {
    if (Filter == rfNone || Filter == rfNearest) {
      Tbitmapeditor editor;
      editor.ResizeNearest(&Bitmap, Width, Height);
    } else {
      TImageEnProc proc(&Bitmap);
      proc.Resample(Width, Height, Filter);
    }
    return;
  }
  switch (Bitmap.PixelFormat()) {
    case pf8bit: Resample32bit_Stretch8bit(Bitmap, Width, Height, support, kernel); break;
    case pf24bit: Resample32bit_Stretch24bit(Bitmap, Width, Height, support, kernel); break;
    case pf32bit: Resample32bit_Stretch32bit(Bitmap, Width, Height, support, kernel); break;
    default: break;
  }
}

// The halves are resized apart because a kernel run over the whole width would mix colours from
// the left with transparency values from the right along the seam. A 200-pixel-wide picture asked
// for Width 50 is split into halves of 100, each becomes 50, and the joined result is 100 wide.
void ImgProc_ResizeInHalves(TBitmap& Bitmap, int32_t Width, int32_t Height, int32_t Filter) {
  if (Bitmap.PixelFormat() == pf32bit) {
    ImgProc_Resize(Bitmap, Width, Height, Filter);
    return;
  }
  const int32_t half = Bitmap.Width() / 2, h = Bitmap.Height();
  TBitmap left, right;
  left.SetPixelFormat(Bitmap.PixelFormat());
  right.SetPixelFormat(Bitmap.PixelFormat());
  // The halves take the source's palette before they are drawn on, so that an index means the same
  // colour in all three pictures.
  if (Bitmap.PixelFormat() == pf8bit) {
    left.SetPalette(Bitmap.Palette());
    right.SetPalette(Bitmap.Palette());
  }
  left.SetSize(half, h);
  right.SetSize(half, h);
  left.Canvas().Draw(0, 0, Bitmap);
  // Drawn half a width to the left, so the right half lands at column 0 and the left half falls
  // outside.
  right.Canvas().Draw(-half, 0, Bitmap);
  ImgProc_Resize(left, Width, Height, Filter);
  ImgProc_Resize(right, Width, Height, Filter);
  // Taken from the resized half rather than from Width and Height, as ImgProc_Resize can leave a
  // format it has no kernel routine for at its old size.
  Bitmap.SetSize(2 * left.Width(), left.Height());
  Bitmap.Canvas().Draw(0, 0, left);
  Bitmap.Canvas().Draw(left.Width(), 0, right);
}

void ImgProc_FitIntoBox(TBitmap& Bitmap, int32_t BoxWidth, int32_t BoxHeight, int32_t Filter, TColor BackColor,
                        bool Centre) {
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  if (w == 0 || h == 0) return;
  int32_t nw, nh;
  // The side with the smaller scale limits the fit. For 400 x 200 into 100 x 100 the scales are
  // 0.5 down and 0.25 across, so the width becomes 100 and the height 100 * 200 / 400 = 50;
  // centring then draws it at (0, 25).
  if (double(BoxHeight) / h > double(BoxWidth) / w) {
    nw = BoxWidth;
    nh = RoundInt(double(BoxWidth) * h / w);
  } else {
    nw = RoundInt(double(BoxHeight) * w / h);
    nh = BoxHeight;
  }
  ImgProc_Resize(Bitmap, nw, nh, Filter);
  if (!Centre) return;
  TBitmap box;
  box.SetPixelFormat(Bitmap.PixelFormat());
  if (Bitmap.PixelFormat() == pf8bit) box.SetPalette(Bitmap.Palette());
  // There is no separate fill: the margins get BackColor from the brush when SetSize makes the
  // pixels, so the brush must be set before the size.
  box.Canvas().Brush.Style = bsSolid;
  box.Canvas().Brush.Color = BackColor;
  box.SetSize(BoxWidth, BoxHeight);
  box.Canvas().Draw((BoxWidth - Bitmap.Width()) / 2, (BoxHeight - Bitmap.Height()) / 2, Bitmap);
  Bitmap.Assign(box);
}

namespace {

// The size of a Width x Height picture fitted into the box, its sides kept in proportion.
TSize FittedSize(int32_t Width, int32_t Height, int32_t BoxWidth, int32_t BoxHeight) {
  TSize s{BoxWidth, BoxHeight};
  // The side with the larger ratio fills the box and the other follows. For 300 x 100 into 150 x
  // 150 the ratios are 2 and 0.67, so the result is 150 x 50. The floor of 1 keeps a very thin
  // picture: 1000 x 1 into 100 x 100 would otherwise round to a height of 0.
  if (double(Width) / BoxWidth > double(Height) / BoxHeight) s.cy = std::max(1, RoundInt(double(BoxWidth) * Height / Width));
  else s.cx = std::max(1, RoundInt(double(BoxHeight) * Width / Height));
  return s;
}

}  // namespace

void ImgProc_FitPreview(TBitmap& Bitmap, int32_t Width, int32_t Height) {
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  // FittedSize divides by the box sides and by the picture's sides, so zeros have to be turned
  // away first.
  if (w == 0 || h == 0 || Width < 1 || Height < 1) return;
  const TSize s = FittedSize(w, h, Width, Height);
  TImageEnProc proc(&Bitmap);
  proc.Resample(s.cx, s.cy, 10);
}

void ImgProc_FitPreview(const TBitmap& Source, TBitmap& Preview, int32_t Width, int32_t Height) {
  const int32_t w = Source.Width(), h = Source.Height();
  // With nothing to fit, Preview still gets a result: the source at its own size.
  if (w == 0 || h == 0 || Width < 1 || Height < 1) {
    Preview.Assign(Source);
    return;
  }
  const TSize s = FittedSize(w, h, Width, Height);
  TImageEnProc::ResampleInto(Source, Preview, s.cx, s.cy);
}

namespace {

// A quarter or half turn about the picture's centre, which the engine makes exactly.
bool ExactTurn(const TBitmap& Picture, TPoint Centre, double Angle) {
  // The sign is dropped, so -90 degrees counts as well as 90, but 270 does not. The centre is
  // compared with whole-number halves: for a width of 101 it must be 50.
  constexpr double pi = std::numbers::pi;
  const double a = std::fabs(Angle);
  const bool exactTurn = std::fabs(a - pi) < 0.00001 || std::fabs(a - pi / 2) < 0.00001;
  return exactTurn && Centre.X == Picture.Width() / 2 && Centre.Y == Picture.Height() / 2;
}

}  // namespace

void ImgProc_RotateRadians(TBitmap& Picture, bool Grow, TPoint Centre, int32_t FillColor, double Angle) {
  if (Angle == 0) return;
  // On this path Grow and FillColor play no part.
  if (ExactTurn(Picture, Centre, Angle)) {
    TImageEnProc proc(&Picture);
    // Rounding to whole degrees removes the small deviation ExactTurn tolerates, so the engine
    // gets exactly 90 or 180, with its sign.
    proc.Rotate(RoundInt(Angle * 180 / std::numbers::pi));
    return;
  }
  Tbitmapeditor editor;
  editor.RotateRadians(&Picture, Grow, float(Angle), Centre, FillColor);
}

bool ImgProc_RotateRadiansPart(const TBitmap& Picture, TBitmap& Part, TPoint Centre, int32_t FillColor, double Angle,
                               const TRect& Shown) {
  // Tested before Part is touched, so a false answer leaves the caller's picture as it was.
  if (ExactTurn(Picture, Centre, Angle)) return false;
  if (Angle == 0) {
    // No turn: the picture's own pixels there.
    const int32_t left = std::clamp(Shown.Left, 0, Picture.Width()), top = std::clamp(Shown.Top, 0, Picture.Height());
    // Bounded below by left, so the width cannot go negative. With a picture 100 wide, Shown from
    // 90 to 130 gives 10 columns, and Shown from 120 to 150 gives left 100, right 100 and an empty
    // part.
    const int32_t right = std::clamp(Shown.Right, left, Picture.Width());
    const int32_t bottom = std::clamp(Shown.Bottom, top, Picture.Height());
    // Format and palette must equal the picture's, because the rows below are copied as raw bytes.
    Part.SetPixelFormat(Picture.PixelFormat());
    Part.SetPalette(Picture.Palette());
    Part.SetSize(right - left, bottom - top);
    const size_t bytes = size_t(right - left) * size_t(Picture.BitsPerPixel() / 8);
    for (int32_t y = top; y < bottom; ++y)
      std::memcpy(Part.ScanLine(y - top), Picture.ScanLine(y) + size_t(left) * size_t(Picture.BitsPerPixel() / 8),
                  bytes);
    return true;
  }
  Tbitmapeditor editor;
  editor.RotateRadiansPart(Picture, Part, false, float(Angle), Centre, FillColor, Shown);
  return true;
}

void ImgProc_RotateDegrees(TBitmap& Picture, double Degrees, bool Grow, int32_t FillColor, TPoint Centre) {
  ImgProc_RotateRadians(Picture, Grow, Centre, FillColor, Degrees / 180 * std::numbers::pi);
}

void ImgProc_ReducePaletteBits(TBitmap& Bitmap, int32_t Bits) {
  if (Bits != 1 && Bits != 4 && Bits != 8) return;
  // The colours are read from a 24-bit copy, since changing Bitmap's own format further down would
  // alter the pixels still needed.
  TBitmap copy;
  copy.SetPixelFormat(pf24bit);
  copy.SetSize(Bitmap.Width(), Bitmap.Height());
  copy.Canvas().Draw(0, 0, Bitmap);
  TIEBitmap picture;
  picture.Assign(copy);
  // At most 2, 16 or 256 colours for 1, 4 or 8 bits.
  const std::vector<TColor> colours = IE_MedianCutPalette(picture, 1 << Bits);
  const std::vector<uint8_t> indexes = IE_MapToPalette(picture, colours, false);
  TPalette palette(colours.size());
  for (size_t i = 0; i < colours.size(); ++i)
    palette[i] = {GetRValue(colours[i]), GetGValue(colours[i]), GetBValue(colours[i]), 0};
  // The order matters: format, then palette, then pixels. SetPixelColor is given a colour and not
  // an index, so the palette has to hold that colour already. The indexes lie row by row, pixel
  // (x, y) at y * width + x.
  Bitmap.SetPixelFormat(Bits == 1 ? pf1bit : (Bits == 4 ? pf4bit : pf8bit));
  Bitmap.SetPalette(palette);
  for (int32_t y = 0; y < Bitmap.Height(); ++y)
    for (int32_t x = 0; x < Bitmap.Width(); ++x)
      Bitmap.SetPixelColor(x, y, colours[indexes[size_t(y) * size_t(Bitmap.Width()) + size_t(x)]]);
}

void ImgProc_ProjectiveTransform(const TBitmap32& Source32, TBitmap32& Target32, const TPoint Corners[4],
                                 TPoint& Offset, int32_t Resampler) {
  int32_t minX = Corners[0].X, minY = Corners[0].Y, maxX = minX, maxY = minY;
  for (int i = 1; i < 4; ++i) {
    minX = std::min(minX, Corners[i].X);
    minY = std::min(minY, Corners[i].Y);
    maxX = std::max(maxX, Corners[i].X);
    maxY = std::max(maxY, Corners[i].Y);
  }
  Offset = TPoint{minX, minY};
  // Both extreme corners belong to the box, hence the 1: corners from 10 to 19 need 10 columns.
  Target32.SetSize(maxX - minX + 1, maxY - minY + 1);
  TFloatPoint quad[4];
  // The corners are moved into the box's own coordinates; the caller adds Offset to place the
  // result.
  for (int i = 0; i < 4; ++i) quad[i] = {double(Corners[i].X - minX), double(Corners[i].Y - minY)};
  Transform_Projective(Source32, Target32, quad, TResampler32(std::clamp(Resampler, 0, 2)));
}

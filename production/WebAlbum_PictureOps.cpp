// Picture operations of the album build: the two-colour gradient, thumbnail frame, picture mat,
// drop shadow, rotation, quick fix and the tolerant picture loader.
#include <algorithm>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Resample32bit.h"
#include "document/ImageIO.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/SystemColors.h"
#include "production/SoftShadow.h"
#include "production/WebAlbum_Builder.h"

namespace {

// Points outside the bitmap are dropped, so callers may pass rectangles that reach past its edges.
// The byte arithmetic assumes three bytes a pixel, blue first, so B has to be a 24-bit bitmap.
void PutPixel(TBitmap& B, int32_t x, int32_t y, TColor c) {
  if (x < 0 || y < 0 || x >= B.Width() || y >= B.Height()) return;
  uint8_t* p = B.ScanLine(y) + x * 3;
  p[0] = GetBValue(c);
  p[1] = GetGValue(c);
  p[2] = GetRValue(c);
}

// A one-pixel 3D border: TopLeft on the top and left edges, BottomRight on the others.
void Border3D(TBitmap& B, const TRect& R, TColor TopLeft, TColor BottomRight) {
  if (R.Width() <= 0 || R.Height() <= 0) return;
  for (int32_t x = R.Left; x < R.Right; ++x) {
    PutPixel(B, x, R.Top, TopLeft);
    PutPixel(B, x, R.Bottom - 1, BottomRight);
  }
  for (int32_t y = R.Top; y < R.Bottom; ++y) {
    PutPixel(B, R.Left, y, TopLeft);
    PutPixel(B, R.Right - 1, y, BottomRight);
  }
  PutPixel(B, R.Right - 1, R.Top, BottomRight);
  // The loop over y has just painted this corner in TopLeft, so it is given back to BottomRight
  // here.
  PutPixel(B, R.Left, R.Bottom - 1, BottomRight);
}

// Start and end colours of a frame mode: white -> back, white -> font, font -> back, back -> font;
// any other mode white -> font.
void FrameColors(Byte Mode, const TWebObjectAppearence& Page, TColor& Start, TColor& End) {
  Start = RGB(255, 255, 255);
  End = Page.FontColor;
  switch (Mode) {
    case 0: End = Page.BackColor; break;
    case 2:
      Start = Page.FontColor;
      End = Page.BackColor;
      break;
    case 3:
      Start = Page.BackColor;
      End = Page.FontColor;
      break;
    default: break;
  }
}

// Plain mean of the three channels, 0 to 255, rounded down.
int32_t Grey(TColor c) { return (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3; }

}  // namespace

// Projects each pixel onto the line from P1 to P2: t is 0 at P1 and 1 at P2, and pixels beyond
// either end keep that end's colour. Equal points are refused because len2 would be zero and the
// division meaningless.
void TWebAlbumBuilder::FillLinearGradient(TBitmap& Bitmap, const TRect& R, TPoint P1, TPoint P2, TColor Color1,
                                          TColor Color2) {
  if (Bitmap.PixelFormat() != pf24bit || P1 == P2) return;
  const double dx = P2.X - P1.X, dy = P2.Y - P1.Y;
  const double len2 = dx * dx + dy * dy;
  const std::array<int32_t, 3> c1 = {GetBValue(Color1), GetGValue(Color1), GetRValue(Color1)};
  const std::array<int32_t, 3> c2 = {GetBValue(Color2), GetGValue(Color2), GetRValue(Color2)};
  // The rectangle is clipped to the bitmap because the row bytes below are written without a
  // further check.
  const int32_t x0 = std::max(0, R.Left), x1 = std::min(Bitmap.Width(), R.Right);
  const int32_t y0 = std::max(0, R.Top), y1 = std::min(Bitmap.Height(), R.Bottom);
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* row = Bitmap.ScanLine(y);
    for (int32_t x = x0; x < x1; ++x) {
      const double t = ((x - P1.X) * dx + (y - P1.Y) * dy) / len2;
      const int32_t c = std::clamp(int32_t(Round(255.0 * t)), 0, 255);
      // The weight ends at 255 but is divided by 256, so the end colour is nearly but not quite
      // reached: from 0 to 255 the last value is 255 * 255 / 256 = 254.
      for (int k = 0; k < 3; ++k) row[x * 3 + k] = uint8_t(c1[size_t(k)] + (c2[size_t(k)] - c1[size_t(k)]) * c / 256);
    }
  }
}

void TWebAlbumBuilder::DrawPictureFrame(TBitmap& Picture, int32_t W, int32_t H) const {
  TColor start = 0, end = 0;
  FrameColors(Settings.Appearance.ThumbFrameMode, Settings.Appearance.Page, start, end);
  // A steep fall from light to dark is softened by lifting each channel of the end colour by 80.
  // White to black gives 0 + 160 < 255, so the end becomes 80, 80, 80; an end grey of 100 stays as
  // it is.
  if (Grey(end) + 160 < Grey(start))
    end = RGB(Byte(std::min(255, GetRValue(end) + 80)), Byte(std::min(255, GetGValue(end) + 80)),
              Byte(std::min(255, GetBValue(end) + 80)));
  TBitmap frame(W, H, pf24bit);
  FillLinearGradient(frame, Rect(0, 0, W, H), Point(0, 0), Point(W - 1, H - 1), start, end);
  // System colours are resolved to real RGB values first, since PutPixel takes the channels
  // straight out of the number.
  const TColor light = ColorToRGB(clBtnHighlight), shadow = ColorToRGB(clBtnShadow);
  Border3D(frame, Rect(0, 0, W, H), light, shadow);
  const int32_t x = (W - Picture.Width()) / 2, y = (H - Picture.Height()) / 2;
  frame.Canvas().Draw(x, y, Picture);
  // The swapped colours make the picture look sunken in a raised frame. This border covers the
  // outermost pixels of the picture itself, so it has to follow Draw.
  Border3D(frame, Rect(x, y, x + Picture.Width(), y + Picture.Height()), shadow, light);
  Picture.Swap(frame);
}

void TWebAlbumBuilder::DrawGradientMat(TBitmap& Picture, int32_t W, int32_t H) const {
  TColor start = 0, end = 0;
  FrameColors(Settings.Appearance.PictureFrameMode, Settings.Appearance.Page, start, end);
  TBitmap mat(W, H, pf24bit);
  FillLinearGradient(mat, Rect(0, 0, W, H), Point(0, 0), Point(W - 1, H - 1), start, end);
  mat.Canvas().Draw((W - Picture.Width()) / 2, (H - Picture.Height()) / 2, Picture);
  Picture.Swap(mat);
}

void TWebAlbumBuilder::AddPictureShadow(TBitmap& Picture, TColor BackColor) {
  const int32_t w = Picture.Width(), h = Picture.Height();
  // The offset is 2.4% of the mean side: 800 x 600 gives 16.8, rounded to 17, and a radius of
  // 23.8. When width and height add up to 41 or less it rounds to 0 and the picture stays
  // unchanged.
  const int32_t s = int32_t(Round((w + h) * 0.024 / 2));
  if (w <= 0 || h <= 0 || s <= 0) return;
  const double radius = 1.4 * s;
  // The canvas grows to hold the blurred shadow on every side.
  TBitmap canvas;
  SoftShadow_Draw(Picture, BackColor, s, s, int32_t(std::ceil(2 * radius)), radius, canvas);
  // Brings the grown canvas back to the size the picture had on entry, so the shadow takes its
  // room from the picture.
  Resample32bit_Stretch24bit(canvas, w, h, 1.0, KernelTriangle);
  Picture.Swap(canvas);
}

void TWebAlbumBuilder::ApplyQuickFix(TBitmap& Picture) {
  Tbitmapeditor().QuickFix(&Picture, BE_WholeRect(Picture), nullptr, nullptr, false);
}

// Codes 1 and 2 are quarter turns in opposite directions and exchange width and height; a code
// outside 1 to 3 leaves the picture alone.
void TWebAlbumBuilder::RotateByCode(TBitmap& Picture, Byte Code) {
  TImageEnProc proc(&Picture);
  switch (Code) {
    case 1: proc.Rotate(-90); break;
    case 2: proc.Rotate(90); break;
    case 3: proc.Rotate(180); break;
    default: break;
  }
}

// A failed load is not reported: both handlers fall through to a white 300 x 300 picture, and the
// caller cannot tell it from a real one.
void TWebAlbumBuilder::LoadSourcePicture(TBitmap& Picture, const QString& FileName) {
  try {
    ImgIO_LoadPicture(Picture, FileName, QString());
    return;
  } catch (const EKavroError&) {
  } catch (const std::exception&) {
  }
  TBitmap white(300, 300, pf24bit);
  white.Canvas().Brush.Color = clWhite;
  white.Canvas().FillRect(Rect(0, 0, 300, 300));
  Picture.Swap(white);
}

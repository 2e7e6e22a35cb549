/*
 * Applies one geometric or edge effect, chosen by a number, to a 24-bit picture, its size changing
 * where the effect needs room. A layer's alpha travels as a grey picture in which white is
 * transparent and 0 opaque. Most effects treat it as a picture of its own in an alpha pass; the
 * bevel and the drop shadow skip that pass and use the alpha as Companion while the colours are
 * done. Rotation can also be computed for a shown part only, and a separate routine turns a drawn
 * line into an angle.
 */
#include "adjustments/Transformations.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KG_Lib/GBlur.h"
#include "KG_Lib/Mypix.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

namespace {

constexpr TColor White = 0xFFFFFF;
constexpr double Pi = std::numbers::pi;

int32_t Nearest(double v) { return int32_t(Round(v)); }

// The 24-bit grey alpha of a layer, whatever depth it came in.
void MakeGrey24(TBitmap& Grey) {
  if (Grey.PixelFormat() == pf8bit) G_Pixlib->Gray8ToRGB24(Grey);
  else Grey.SetPixelFormat(pf24bit);
}

void Bevel(const TTransformSettings& s, TBitmap& Bitmap, TBitmap* Companion, double Scale) {
  const int32_t dx = Nearest(s.S[0] * Scale), dy = Nearest(s.S[1] * Scale), bump = s.Bumping;
  TBitmap black;
  if (!s.HasLayer || !Companion) {
    black.SetPixelFormat(pf24bit);
    black.SetSize(Bitmap.Width(), Bitmap.Height());
    black.Canvas().Brush.Color = 0;
    black.Canvas().FillRect(TRect{0, 0, black.Width(), black.Height()});
  }
  // Without a layer the shape is a black, fully opaque rectangle of the picture's size, so the
  // bevel follows the picture's edges; with one it follows the outline in the alpha.
  TBitmap& shape = s.HasLayer && Companion ? *Companion : black;
  TBitmap map(shape.Width(), shape.Height(), pf24bit);
  G_Pixlib->BuildShadowMap(map, shape, dx, dy, bump);
  // The strength runs from 25 for a setting of 0 to 250 for 100. The second pass uses the opposite
  // offset and the other mode, so facing edges are treated in opposite ways.
  G_Pixlib->ApplyLightMap(Bitmap, map, 25 + Nearest(2.25 * s.S[2]), false);
  G_Pixlib->BuildShadowMap(map, shape, -dx, -dy, bump);
  G_Pixlib->ApplyLightMap(Bitmap, map, 25 + Nearest(2.25 * s.S[3]), true);
}

void DropShadow(const TTransformSettings& s, TBitmap& Bitmap, TBitmap* Companion) {
  // Offsets and softness are shares of the shorter side, so Scale is not needed. For 400 x 300,
  // settings 5, -5 and 20 give ox 15, oy -15, soft 6 and b 12.
  const int32_t w = Bitmap.Width(), h = Bitmap.Height(), m = std::min(w, h);
  const int32_t ox = Nearest(m * s.S[0] / 100.0), oy = Nearest(m * s.S[1] / 100.0);
  const int32_t soft = Nearest(m * s.S[2] / 1000.0), b = 2 * soft;
  const double keep = s.S[3] / 100.0;
  const TColor shadow = RGB(Byte(Nearest(GetRValue(s.BackColor) * keep)), Byte(Nearest(GetGValue(s.BackColor) * keep)),
                            Byte(Nearest(GetBValue(s.BackColor) * keep)));
  const int32_t nw = w + std::abs(ox) + b, nh = h + std::abs(oy) + b;
  // Whatever the sign, shadow minus picture equals the offset. In the example the canvas is 427 x
  // 327, with the shadow at (15, 12) and the picture at (0, 27): 15 to the right and 15 up.
  int32_t shadowLeft, pictureX, shadowTop, pictureY;
  if (ox >= 0) shadowLeft = nw - b - w, pictureX = 0;
  else shadowLeft = b, pictureX = nw - w;
  if (oy >= 0) shadowTop = nh - b - h, pictureY = 0;
  else shadowTop = b, pictureY = nh - h;

  if (s.HasLayer && Companion) {
    TBitmap picture;
    // The picture must take its alpha now, because Companion is next widened and blurred into the
    // shadow's shape.
    picture.Assign(Bitmap);
    ImgProc_AlphaFromMask(picture, *Companion, 0);
    TBitmap canvas(nw, nh, pf24bit);
    canvas.Canvas().Brush.Color = 0;
    canvas.Canvas().FillRect(TRect{0, 0, nw, nh});
    if (soft > 0) {
      // The white border gives the blur transparent room to spread into. It also shifts the shape
      // by b, which is why b is taken off the position below.
      G_Pixlib->AddBorders(*Companion, b, b, b, b, White);
      GBlur_GaussianBlur(*Companion, soft);
    }
    ImgProc_AlphaFromMaskAt(canvas, *Companion, shadowLeft - b, 0, shadowTop - b);
    if (s.S[3] > 0) G_Pixlib->SetAlpha(canvas, 0, 0, nw, nh, Byte(255 * s.S[3] / 100), true, 0);
    ImgProc_BlendOnto32(canvas, picture, pictureX, 0, 100, 0, 0, pictureY);
    Editor_CopyAs24Bit(Bitmap, canvas);
    // Companion becomes the joint alpha of picture and shadow, in the new size of Bitmap. This
    // replaces the alpha pass for this effect.
    Editor_ExtractAlpha(*Companion, canvas, 0);
    MakeGrey24(*Companion);
    return;
  }
  TBitmap canvas(nw, nh, pf24bit);
  canvas.Canvas().Brush.Color = s.BackColor;
  canvas.Canvas().FillRect(TRect{0, 0, nw, nh});
  canvas.Canvas().Brush.Color = shadow;
  canvas.Canvas().FillRect(TRect{shadowLeft, shadowTop, shadowLeft + w, shadowTop + h});
  if (soft > 0) GBlur_GaussianBlur(canvas, soft);
  // Pasted after the blur, so only the shadow is softened.
  G_Pixlib->CopyRectPixels(Bitmap, canvas, TRect{pictureX, pictureY, pictureX + w, pictureY + h}, TRect{0, 0, w, h});
  Bitmap.Assign(canvas);
}

void Perspective(const TTransformSettings& s, TBitmap& Bitmap) {
  const int32_t w = Bitmap.Width(), h = Bitmap.Height(), m = std::min(w, h);
  const int32_t tx = Nearest(m * s.S[0] / 100.0), ty = Nearest(m * s.S[1] / 100.0);
  const int32_t bx = Nearest(m * s.S[2] / 1000.0), by = Nearest(m * s.S[3] / 1000.0);
  // Only corners that move outwards need a margin; negative shifts add none. At 400 x 300 a first
  // setting of 10 gives tx 30 and, if bx is smaller, a canvas 460 wide with top corners at x -30
  // and 489.
  const int32_t mx = std::max({0, tx, bx}), my = std::max({0, ty, by});
  const int32_t cw = w + 2 * mx, ch = h + 2 * my;
  TBitmap canvas(cw, ch, pf24bit);
  canvas.Canvas().Brush.Color = White;
  canvas.Canvas().FillRect(TRect{0, 0, cw, ch});
  G_Pixlib->CopyRectPixels(Bitmap, canvas, TRect{mx, my, mx + w, my + h}, TRect{0, 0, w, h});
  const TPoint corners[4] = {{-tx, -ty}, {cw - 1 + tx, -ty}, {cw - 1 + bx, ch - 1 + by}, {-bx, ch - 1 + by}};
  TImageEnProc(&canvas).PerspectiveDraw(corners, White);
  Bitmap.Assign(canvas);
}

// The setting is in tenths of a degree: 900 gives -Pi / 2. Both the whole and the partial rotation
// use it, so they agree.
double RotationAngle(const TTransformSettings& s) { return -s.S[0] / 1800.0 * Pi; }

}  // namespace

bool Transformations_TransformPart(const TTransformSettings& Settings, const TBitmap& Bitmap, TBitmap& Part,
                                   const TRect& Shown) {
  // Only rotation can be done in part. On false the caller has to transform the whole picture.
  if (Settings.Id != 6 || (Bitmap.PixelFormat() != pf24bit && Bitmap.PixelFormat() != pf8bit)) return false;
  const TPoint centre{Bitmap.Width() / 2, Bitmap.Height() / 2};
  if (!ImgProc_RotateRadiansPart(Bitmap, Part, centre, int32_t(0xFFFFFFFF), RotationAngle(Settings), Shown))
    return false;
  // An 8-bit alpha is turned as it is and only the part made 24-bit grey.
  MakeGrey24(Part);
  return true;
}

void Transformations_Transform(const TTransformSettings& Settings, TBitmap& Bitmap, TBitmap* Companion, double Scale,
                               bool AlphaPass, TLayersOffsetScale& Last) {
  Last = TLayersOffsetScale{};
  // A negative number counts as 0, the horizontal flip; one above 13 changes nothing but the pixel
  // format.
  const int32_t id = std::max(0, Settings.Id);
  const auto& S = Settings.S;
  if (Bitmap.Width() <= 0 || Bitmap.Height() <= 0) return;
  Bitmap.SetPixelFormat(pf24bit);
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  switch (id) {
    case 0: G_Pixlib->FlipHorizontal(Bitmap); break;
    case 1: G_Pixlib->FlipVertical(Bitmap); break;
    case 2:
    case 10: {
      const bool horz = id == 2;
      const int32_t a = 3 * Nearest(S[0] * Scale);
      // Taken from the size before the margins are added: a width of 800 and a setting of 25 give
      // 200.
      const int32_t period = Nearest((horz ? w : h) * S[1] / 100.0);
      // Margins white: transparent in the alpha pass.
      if (horz) G_Pixlib->AddBorders(Bitmap, 0, a, 0, a, White);
      else G_Pixlib->AddBorders(Bitmap, a, 0, a, 0, White);
      const int32_t ew = Bitmap.Width(), eh = Bitmap.Height();
      if (horz) G_Pixlib->WaveVertical(Bitmap, -1, true, S[2], period, a, eh + 1, ew + 1, -1);
      else G_Pixlib->WaveHorizontal(Bitmap, -1, true, S[2], period, a, eh + 1, ew + 1, -1);
      break;
    }
    case 3: G_Pixlib->Twirl(Bitmap, true, -S[0] / 6.0 / Pi); break;
    case 4: G_Pixlib->Skew(Bitmap, true, -S[0] * Pi / 180); break;
    case 5: {
      const int32_t l = Nearest(S[0] * Scale), t = Nearest(S[1] * Scale);
      const int32_t r = Nearest(S[2] * Scale), b = Nearest(S[3] * Scale);
      // Borders are opaque on a layer: grey 0 in the alpha pass.
      G_Pixlib->AddBorders(Bitmap, l, t, r, b, AlphaPass ? TColor(0) : Settings.BackColor);
      // Tells the caller where the old top left corner now lies: a left setting of 40 at scale 0.5
      // gives dx 20.
      Last.dx = l;
      Last.dy = t;
      break;
    }
    case 6:
      ImgProc_RotateRadians(Bitmap, false, TPoint{w / 2, h / 2}, int32_t(0xFFFFFFFF), RotationAngle(Settings));
      Bitmap.SetPixelFormat(pf24bit);
      break;
    case 7:
      if (!AlphaPass) Bevel(Settings, Bitmap, Companion, Scale);
      break;
    case 8: G_Pixlib->MakeSeamless(Bitmap, S[0]); break;
    case 11: G_Pixlib->MirrorTile(Bitmap); break;
    case 9:
      if (!AlphaPass) DropShadow(Settings, Bitmap, Companion);
      break;
    case 12: Perspective(Settings, Bitmap); break;
    case 13: {
      const double a = S[0] / 500.0, b = S[1] / 500.0, c = S[2] / 500.0;
      // The fourth coefficient fills the sum up to 1, so settings of 0 give 0, 0, 0, 1. Settings
      // 50, 25 and 0 give 0.1, 0.05, 0 and 0.85.
      TImageEnProc(&Bitmap).LensCorrection(a, b, c, std::clamp(1 - a - b - c, 0.0, 1.0), White);
      break;
    }
    default: break;
  }
}

// Y grows downwards. From (0, 0) to (10, 10) mode 0 gives -Pi / 4 and any other mode Pi / 4; a
// level line gives 0 in mode 0 and Pi / 2 otherwise.
float Transformations_LineAngle(int32_t X, int32_t Y, int32_t StartX, int32_t StartY, int32_t Mode) {
  const double f = X == StartX ? Pi / 2 : std::atan2(std::abs(Y - StartY), std::abs(X - StartX));
  const bool above = Y < StartY;
  double angle;
  if (Mode == 0) angle = StartX > X ? (above ? -f : f) : (above ? f : -f);
  else angle = StartX > X ? (above ? Pi / 2 - f : Pi / 2 + f) : (above ? Pi / 2 + f : Pi / 2 - f);
  // A line turned by Pi is the same line, so the angle is folded into -Pi / 2 to Pi / 2: from (0,
  // 0) to (10, -10) outside mode 0, 3 Pi / 4 becomes -Pi / 4.
  if (angle > Pi / 2) angle -= Pi;
  else if (angle < -Pi / 2) angle += Pi;
  return float(angle);
}

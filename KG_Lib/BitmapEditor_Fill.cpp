// Colour fill, colour mix and channel copy, and the text watermark stamp built on them.
#include <QtCore/QString>
#include <algorithm>
#include <array>

#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BEMask.h"
#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorLoop.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

namespace {

// A TColor as a pixel value: blue in byte 0, red in byte 2.
TbePixelValue ColorAsPixel(TColor color) {
  return BE_PixelFromBytes(GetBValue(color), GetGValue(color), GetRValue(color));
}

// Every pixel of the frame becomes Tbitmapeditor::BlendPixel(P, C, N, Mode, Keep); only the
// processed channels are written back, so the fourth byte of 32-bit pixels stays.
void BlendColorFrame(Tbitmapeditor& editor, const TbeOpFrame& f, bool guarded, TbePixelValue color, int32_t n,
                     Byte mode, int32_t keep) {
  const int32_t bpp = f.BytesPerPixel, channels = f.LastChannel + 1, load = std::min(bpp, 4);
  if (!Tbitmapeditor::IsPixelBlend(mode)) {
    // Channel by channel each level meets the colour's own: a table of the 256 for each channel
    // computed (the first N), the others left as they are.
    const int32_t computed = std::min({n, 4, channels});
    Byte t[4][256];
    for (int32_t c = 0; c < computed; ++c)
      for (int32_t v = 0; v < 256; ++v) t[c][v] = Tbitmapeditor::BlendChannel(v, BE_PixelByte(color, c), mode, keep);
    BE_ForEachRow(editor, f, guarded, [&](int32_t, uint8_t* row) {
      for (uint8_t* p = row + f.X0 * bpp; p <= row + f.X1 * bpp; p += bpp)
        for (int32_t c = 0; c < computed; ++c) p[c] = t[c][p[c]];
    });
    return;
  }
  BE_ForEachRow(editor, f, guarded, [&](int32_t, uint8_t* row) {
    for (uint8_t* p = row + f.X0 * bpp; p <= row + f.X1 * bpp; p += bpp)
      BE_StorePixel(p, Tbitmapeditor::BlendPixel(BE_LoadPixel(p, load), color, n, mode, keep), channels);
  });
}

struct TbeChannelCopy {
  int32_t Source;
  int32_t Targets[2];  // -1: none
};

// Channel 0 blue, 1 green, 2 red; by kind 0..8.
constexpr std::array<TbeChannelCopy, 9> BE_CopyChannelKinds = {{
    {2, {1, -1}},  // "Copy R Channel to G"
    {2, {0, -1}},  // "Copy R Channel to B"
    {2, {0, 1}},   // "Copy R Channel to G,B"
    {1, {2, -1}},  // "Copy G Channel to R"
    {1, {0, -1}},  // "Copy G Channel to B"
    {1, {0, 2}},   // "Copy G Channel to R,B"
    {0, {2, -1}},  // "Copy B Channel to R"
    {0, {1, -1}},  // "Copy B Channel to G"
    {0, {1, 2}},   // "Copy B Channel to R,G"
}};

}  // namespace

void Tbitmapeditor::BlendColor(TBitmap* Bitmap, TInclusiveRect Rect, TColor Color, int32_t Opacity, Byte Mode) {
  if (Opacity == 0) return;
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  BlendColorFrame(*this, f, false, ColorAsPixel(Color), f.BytesPerPixel, Mode, 255 - Opacity);
}

void Tbitmapeditor::MixColor(TBitmap* Bitmap, TInclusiveRect Rect, TColor Color, int32_t Amount) {
  if (Amount == 0 || !Bitmap || BE_PixelFormatKind(*Bitmap) == 4 || Bitmap->Width() < 1 || Bitmap->Height() < 1)
    return;
  // The weights are program-wide: they change even when the rectangle holds no pixel.
  SetMixWeights(Color);
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  BlendColorFrame(*this, f, true, ColorAsPixel(Color), f.LastChannel + 1, 2, 255 - Amount);
}

void Tbitmapeditor::CopyChannel(TBitmap* Bitmap, TInclusiveRect Rect, Byte Kind) {
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  const bool known = Kind < BE_CopyChannelKinds.size();
  const TbeChannelCopy copy = known ? BE_CopyChannelKinds[Kind] : TbeChannelCopy{0, {-1, -1}};
  const int32_t bpp = f.BytesPerPixel, channels = f.LastChannel + 1;
  BE_ForEachRow(*this, f, false, [&](int32_t, uint8_t* row) {
    if (!known) return;
    for (uint8_t* p = row + f.X0 * bpp; p <= row + f.X1 * bpp; p += bpp) {
      // A source channel the pixel kind lacks reads as 0; targets it lacks are not written.
      const Byte v = copy.Source < channels ? p[copy.Source] : 0;
      for (int32_t t : copy.Targets)
        if (t >= 0 && t < channels) p[t] = v;
    }
  });
}

void Tbitmapeditor::DrawTextWatermark(TBitmap* Bitmap, TPoint Position, const QString& Text, const TFont& Font,
                                      Byte Look, int32_t Transparence) {
  if (!Bitmap || BE_PixelFormatKind(*Bitmap) == 4) return;
  TFont f = Font;
  const TColor fontColor = Font.Color & 0xFFFFFF;
  const int32_t rgb[3] = {GetBValue(fontColor), GetGValue(fontColor), GetRValue(fontColor)};
  const int32_t mean = (rgb[0] + rgb[1] + rgb[2]) / 3;
  TbeChannelArray shifts{};
  for (size_t c = 0; c < 3; ++c) {
    const int32_t d = rgb[c] - mean;
    shifts[c] = d < 0 ? std::max(int32_t(Round((long double)d * 0.55L)) + 90, -255) : std::min(255, d + 90);
  }
  const TColor C = fontColor;
  f.Color = clWhite;

  // The stamp: white letters on black, centred in a box one blank wider than the text.
  TBitmap T;
  T.SetPixelFormat(Bitmap->PixelFormat());
  if (Bitmap->PixelFormat() == pf8bit) T.SetPalette(Bitmap->Palette());
  T.Canvas().Font = f;
  const int32_t tw = T.Canvas().TextWidth(Text), th = T.Canvas().TextHeight(Text);
  T.SetSize(T.Canvas().TextWidth(Text + QLatin1Char(' ')), int32_t(Round((long double)th * 1.06L)));
  if (T.Empty()) return;
  const TRect R = ::Rect(0, 0, T.Width(), T.Height());
  const TInclusiveRect whole = BE_WholeRect(T);
  T.Canvas().Brush.Style = bsSolid;
  T.Canvas().Brush.Color = clBlack;
  T.Canvas().FillRect(R);
  T.Canvas().Brush.Style = bsClear;
  T.Canvas().TextOut((T.Width() - tw) / 2, (T.Height() - th) / 2, Text);

  const TRect area = ::Rect(Position.X, Position.Y, Position.X + T.Width(), Position.Y + T.Height());
  TBitmap U;
  U.SetPixelFormat(T.PixelFormat());
  if (T.PixelFormat() == pf8bit) U.SetPalette(T.Palette());
  U.SetSize(T.Width(), T.Height());
  U.Canvas().CopyRect(R, Bitmap->Canvas(), area);

  TBEMask M;
  M.LoadFromBrightness(&T, 0, false);

  if (Look >= 1 && Look <= 3) T.Canvas().CopyRect(R, Bitmap->Canvas(), area);
  switch (Look) {
    case 0:
      BlendColor(&T, whole, C, 255, 0);
      break;
    case 1:
      ToneShift(&T, whole, 3, 95);
      break;
    case 2:
      ToneShiftChannels(&T, whole, 0, shifts);
      BlendColor(&T, whole, C, 78, 0);
      MixColor(&T, whole, C, 255);
      break;
    case 3:
      Invert(&T, whole);
      break;
    default:
      break;
  }
  // The letters of T replace the backdrop inside the text shape, then the whole box is laid over
  // the picture.
  M.ApplyThroughMask(&U, &T, 255, 0, 0, 0);
  const int32_t opacity = 255 - int32_t(Round((long double)Transparence * 2.55L));
  BlendBitmap(&U, Bitmap, 0, opacity, ::Rect(0, 0, Bitmap->Width(), Bitmap->Height()), Position);
}

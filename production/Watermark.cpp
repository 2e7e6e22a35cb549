/*
 * Draws lines of text, optionally shadowed, onto a bitmap. Apply checks that there is something to
 * draw, then Render asks Layout for the origin and draws through Tbitmapeditor. Layout also
 * searches for the largest font size that fits and leaves it in FittedSize, so it has to run
 * before any drawing. The canvas font and WatermarkFont are both changed on the way and put back
 * afterwards.
 */
#include "production/Watermark.h"

#include <algorithm>
#include <cstdlib>

#include "KG_Lib/BitmapEditor.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

namespace {

// Gives a canvas another font for a while and its own back on every way out.
class TCanvasFontScope {
 public:
  TCanvasFontScope(TCanvas& canvas, const TFont& font) : Canvas(canvas), Saved(canvas.Font) { canvas.Font = font; }
  ~TCanvasFontScope() { Canvas.Font = Saved; }
  // A copy would put the saved font back a second time.
  TCanvasFontScope(const TCanvasFontScope&) = delete;
  TCanvasFontScope& operator=(const TCanvasFontScope&) = delete;

 private:
  TCanvas& Canvas;
  TFont Saved;
};

// The drawing style of Tbitmapeditor::DrawTextWatermark for a blend mode.
Byte LookOf(TWatermarkBlendMode mode) {
  switch (mode) {
    case wbwater: return 1;
    case wbwatercolor: return 2;
    case wbcolor: return 0;
    case wbinvert: return 3;
    default: return 4;
  }
}

}  // namespace

TWatermark::TWatermark() {
  WatermarkFont.Name = QStringLiteral("times New Roman");
  WatermarkFont.SetSize(8);
}

int32_t TWatermark::GetXMarginPixels() const {
  // A nonzero pixel margin wins over the percentage. With XMargin 0, a width of 800 and 5 percent
  // give 40; without a bitmap the result is 0.
  if (XMargin != 0) return XMargin;
  const int32_t w = Bitmap ? Bitmap->Width() : 0;
  return int32_t(Round((long double)w * XMarginPercent / 100));
}

int32_t TWatermark::GetYMarginPixels() const {
  if (YMargin != 0) return YMargin;
  const int32_t h = Bitmap ? Bitmap->Height() : 0;
  return int32_t(Round((long double)h * YMarginPercent / 100));
}

TPoint TWatermark::ShadowOffset() const {
  if (!Bitmap || Shadowmode == wsnone) return {0, 0};
  // Measures with whatever font the canvas holds, so callers install the watermark font first. An
  // "A" 20 pixels wide at 10 percent shifts the shadow by 2.
  const TCanvas& canvas = Bitmap->Canvas();
  const float s = float(ShadowPercent) / 100;
  const int32_t a = int32_t(Round(s * (long double)canvas.TextWidth(QStringLiteral("A"))));
  const int32_t b = int32_t(Round(s * (long double)canvas.TextHeight(QStringLiteral("A"))));
  switch (Shadowmode) {
    case wstopleft: return {-a, -b};
    case wsleft: return {-a, 0};
    case wsbottomleft: return {-a, b};
    case wsbottom: return {0, b};
    case wsbottomright: return {a, b};
    case wsright: return {a, 0};
    case wstopright: return {a, -b};
    case wstop: return {0, -b};
    default: return {0, 0};
  }
}

TPoint TWatermark::Layout(int32_t xm, int32_t ym) {
  TPoint pos{Absolutex, Absolutey};
  if (!Bitmap) return pos;
  const int32_t W = Bitmap->Width(), H = Bitmap->Height();
  // Spacing counts widths of the letter "A"; a negative value gives an empty string.
  const QString spacing(Spacing > 0 ? Spacing : 0, QLatin1Char('A'));
  TCanvas& canvas = Bitmap->Canvas();
  TCanvasFontScope fontScope(canvas, WatermarkFont);
  int32_t size = canvas.Font.Size();
  if (Autoscale) {
    // The floor of 1 prevents a division by zero. If the two defaults total 1400, a 1600 by 1200
    // picture doubles size 8 to 16.
    const int64_t scale = std::max<int64_t>(int64_t(Defaultscalewidth) + Defaultscaleheight, 1);
    size = int32_t(Round((long double)(int64_t(W) + H) * size / scale));
    canvas.Font.SetSize(size);
  }
  const TPoint shadow = ShadowOffset();
  const int32_t dx = std::abs(shadow.X), dy = std::abs(shadow.Y);
  const int32_t lines = int32_t(WatermarkLines.size());
  const int64_t maxH = Round((long double)H * MaxTotalHeightPercent / 100);
  const int64_t maxW = Round((long double)W * MaxTotalWidthPercent / 100);
  int32_t sw = 0, mw = 0, mh = 0;
  // Cancels the first decrement, so the starting size is itself tried before any smaller one. The
  // search ends at the first fit or at size 0.
  ++size;
  do {
    --size;
    canvas.Font.SetSize(size);
    sw = canvas.TextWidth(spacing);
    mw = 0;
    mh = 0;
    for (const QString& line : WatermarkLines) {
      mw = std::max(mw, canvas.TextWidth(line));
      mh = std::max(mh, canvas.TextHeight(line));
    }
    // Gaps lie only between lines: 3 lines of height 20 at 50 percent with dy 4 need 20 + 60 + 4 =
    // 84.
    const long double block = (lines - 1) * ((long double)Interlinepercent / 100 * mh) + (long double)lines * mh + dy;
    if (block < maxH && int64_t(dx) + sw + mw < maxW) break;
  } while (size > 0);
  mw = int32_t(Round((long double)mw * 1.02L));
  const int32_t T = lines * mh;
  // Stored before the alignment is looked at, because Render needs it for wanone too.
  FittedSize = size;

  // Left and right mirror each other: with W 1000, sw 20, mw 204, dx 5 and xm 10, the text spans
  // 35 to 965 between left and right positions 35 and 761.
  const int32_t left = sw + dx + xm, right = W - sw - mw - dx - xm;
  const int32_t top = ym + dy, middle = (H - T) / 2, bottom = H - ym - T - dy;
  switch (Alignedto) {
    case wanone: return pos;
    case waTopLeft: return {left, top};
    case waCenterLeft: return {left, middle};
    case waBottomLeft: return {left, bottom};
    case waTopCenter: return {(W - mw) / 2, top};
    case waCenter: return {(W - mw) / 2, middle};
    case waBottomCenter: return {(W - mw - dx) / 2, bottom};
    case waTopRight: return {right, top};
    case waCenterRight: return {right, middle};
    case waBottomRight: return {right, bottom};
  }
  return pos;
}

void TWatermark::Apply() {
  // Render uses Bitmap without checking it again.
  if (!Bitmap || WatermarkLines.isEmpty()) return;
  Render();
}

void TWatermark::Render() {
  const TPoint origin = Layout(GetXMarginPixels(), GetYMarginPixels());
  const Byte look = LookOf(BlendMode);
  TCanvas& canvas = Bitmap->Canvas();
  TCanvasFontScope fontScope(canvas, WatermarkFont);
  const TPoint shadow = ShadowOffset();
  // The watermark font keeps its own size: the fitted size is lent to it for the drawing only.
  struct TSizeBack {
    TFont& Font;
    int32_t PixelHeight;
    ~TSizeBack() { Font.SetHeight(PixelHeight); }
  } sizeBack{WatermarkFont, WatermarkFont.Height()};
  // Both fonts need the size: the editor is handed WatermarkFont, while the canvas font measures
  // the line steps.
  WatermarkFont.SetSize(FittedSize);
  canvas.Font.SetSize(FittedSize);

  Tbitmapeditor editor;
  auto drawLines = [&](TPoint at, Byte style, int32_t transparence) {
    for (int32_t i = 0; i < WatermarkLines.size(); ++i) {
      const QString& line = WatermarkLines[i];
      const int32_t h = canvas.TextHeight(line);
      // A height of 20 with 50 percent gives a step of 30, placing lines at 0, 30 and 60.
      const int32_t step = h + int32_t(Round((long double)Interlinepercent / 100 * h));
      editor.DrawTextWatermark(Bitmap, {at.X, at.Y + i * step}, line, WatermarkFont, style, transparence);
    }
  };
  // Each pass draws over the last, shadow before text; zero passes leave the picture unchanged.
  for (uint32_t pass = 0; pass < FNumberofPasses; ++pass) {
    if (Shadowmode != wsnone) {
      const TColor color = WatermarkFont.Color;
      WatermarkFont.Color = clBlack;
      try {
        // Maps 0 to 75 and 60 to 90, while 100 stays 100.
        drawLines({origin.X + shadow.X, origin.Y + shadow.Y}, 0, int32_t((Transparence + 300) / 4));
      } catch (...) {
        // The black is only borrowed, so the colour must return even when drawing throws.
        WatermarkFont.Color = color;
        throw;
      }
      WatermarkFont.Color = color;
    }
    drawLines(origin, look, int32_t(Transparence));
  }
}

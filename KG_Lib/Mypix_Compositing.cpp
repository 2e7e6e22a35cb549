// Bitmap compositing of the pixel effects: blending a second picture into a picture by mode and
// keep share, at an offset, within a hue window or along a ramp; light and shadow maps; and the
// textured paint stroke. Pixels are B, G, R. The dissolve, the ramps and the stroke density draw
// from the program-wide pseudo-random generator in row order, so they run on one thread.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "KG_Lib/BEWaitCursor.h"
#include "KG_Lib/GBlur.h"
#include "KG_Lib/Mypix.h"
#include "KG_Lib/Mypix_Rows.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"

namespace {

using ext = long double;

// Base pixel p becomes the blend of Top over it.
inline void BlendInto(const Tmypix& pix, int32_t mode, int32_t keep, const uint8_t* top, uint8_t* p) {
  int32_t r, g, b;
  pix.BlendPixel(Byte(mode), keep, top[2], top[1], top[0], p[2], p[1], p[0], r, g, b);
  p[0] = Pixlib_Byte(b);
  p[1] = Pixlib_Byte(g);
  p[2] = Pixlib_Byte(r);
}

// Each byte looked up in the 256 x 256 table by its own value and the top's. The plain loop is
// the fast one: unrolling it or gathering with AVX2 measured no faster, and buffering the results
// of several bytes made it twice as slow.
void TableRow(const uint8_t* __restrict table, const uint8_t* __restrict top, uint8_t* __restrict p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = table[size_t(p[i]) << 8 | top[i]];
}

// Top's row blended into the base row over Count pixels. A tabled mode at full strength is one
// look-up per byte, which is what BlendPixel does per channel.
void BlendRow(const Tmypix& pix, int32_t mode, int32_t keep, const uint8_t* top, uint8_t* p, int32_t count) {
  if (keep <= 0 && Pixlib_IsTabledMode(Byte(mode)) && pix.TablesBuilt.load(std::memory_order_acquire)) {
    TableRow(Tmypix::BlendTable(Byte(mode)).data()->data(), top, p, size_t(count) * 3);
    return;
  }
  for (int32_t i = 0; i < count; ++i, p += 3, top += 3) BlendInto(pix, mode, keep, top, p);
}

// Rows y0..y1 and columns x0..x1 (inclusive) of Target, limited to Target and to Source placed at
// (X, Y): Row(target pixels, source pixels, count). With Banded the rows run on row bands, for
// bodies that touch nothing but their own pixels.
template <class Row>
void OverPlacedRows(TBitmap& source, TBitmap& target, int32_t X, int32_t Y, int32_t x0, int32_t y0, int32_t x1,
                    int32_t y1, Row&& row, bool banded) {
  const TPixlibSpan t = Pixlib_Span24(target, x0, y0, x1 + 1, y1 + 1);
  const TPixlibSpan s = Pixlib_Span24(source, t.X1 - X, t.Y1 - Y, t.X2 - X, t.Y2 - Y);
  const int32_t count = std::max(0, s.X2 - s.X1);
  auto rows = [&](int32_t first, int32_t last) {
    for (int32_t sy = first; sy <= last; ++sy)
      row(target.ScanLine(sy + Y) + size_t(s.X1 + X) * 3, source.ScanLine(sy) + size_t(s.X1) * 3, count);
  };
  // A picture blended into itself reads rows other bands write: it stays on one thread.
  if (banded && &source != &target) BE_ParallelRows(s.Y1, s.Y2 - 1, int64_t(count) * 6, rows);
  else rows(s.Y1, s.Y2 - 1);
}

// The same pixel by pixel on one thread: Body(target pixel, source pixel).
template <class Body>
void OverPlaced(TBitmap& source, TBitmap& target, int32_t X, int32_t Y, int32_t x0, int32_t y0, int32_t x1,
                int32_t y1, Body&& body) {
  OverPlacedRows(
      source, target, X, Y, x0, y0, x1, y1,
      [&](uint8_t* p, const uint8_t* q, int32_t count) {
        for (int32_t i = 0; i < count; ++i, p += 3, q += 3) body(p, q);
      },
      false);
}

}  // namespace

void Tmypix::BlendBitmaps(TBitmap& Top, TBitmap& Base, int32_t Opacity, int32_t Mode, int32_t x1, int32_t y1,
                          int32_t x2, int32_t y2) const {
  x2 = std::min(x2, Top.Width());
  y2 = std::min(y2, Top.Height());
  if (Mode >= 0) {
    OverPlacedRows(
        Top, Base, 0, 0, x1, y1, x2 - 1, y2 - 1,
        [&](uint8_t* p, const uint8_t* t, int32_t n) { BlendRow(*this, Mode, 100 - Opacity, t, p, n); }, true);
    return;
  }
  // The dissolve draws from the generator in row order.
  OverPlaced(Top, Base, 0, 0, x1, y1, x2 - 1, y2 - 1, [&](uint8_t* p, const uint8_t* t) {
    const int32_t r = Random(Opacity);
    const int32_t d = ((std::abs(t[2] - p[2]) + std::abs(t[1] - p[1]) + std::abs(t[0] - p[0])) / 3) & 255;
    const float x = float(std::min<ext>(ext(d) / ((p[2] + p[1] + p[0]) / 3 + 1), 1));
    const int32_t keep = 100 - int32_t(Round(r * ext(x) + (1 - ext(x)) * (100 - r)));
    BlendInto(*this, 0, keep, t, p);
  });
}

void Tmypix::BlendBitmapAt(int32_t Mode, TBitmap& Source, TBitmap& Target, int32_t X, int32_t Y, int32_t Keep) const {
  OverPlacedRows(
      Source, Target, X, Y, std::max(0, X), std::max(0, Y), X + Source.Width() - 1, Y + Source.Height() - 1,
      [&](uint8_t* p, const uint8_t* s, int32_t n) { BlendRow(*this, Mode, Keep, s, p, n); }, true);
}

void Tmypix::BlendBitmapKeep(int32_t Mode, TBitmap& Source, TBitmap& Target, int32_t X, int32_t Y, int32_t x1,
                             int32_t y1, int32_t x2, int32_t y2, double KeepFraction) const {
  const int32_t keep = int32_t(Round(ext(KeepFraction) * 100));
  OverPlacedRows(
      Source, Target, X, Y, std::max(x1, X), std::max(y1, Y), std::min(x2, X + Source.Width()) - 1,
      std::min(y2, Y + Source.Height()) - 1,
      [&](uint8_t* p, const uint8_t* s, int32_t n) { BlendRow(*this, Mode, keep, s, p, n); }, true);
}

void Tmypix::BlendBitmapSelective(int32_t Mode, TBitmap& Source, TBitmap& Target, TRect ClipRect, int32_t X,
                                  int32_t Y, float Selectivity, float HueCentre, float RefSaturation,
                                  bool Inverse) const {
  auto keepOf = [&](const uint8_t* p) {
    const float w = HueWeight(p[2], p[1], p[0], HueCentre, RefSaturation, Selectivity, false);
    return int32_t(Round((Inverse ? ext(w) : 1 - ext(w)) * 100));
  };
  // Each pixel's weight comes from its own colour alone, so the rows run in bands. A large picture
  // repeats its colours: each colour's share is worked out once, by the band that meets it first
  // (0: not yet, else the share plus 1).
  const int64_t area = int64_t(Target.Width()) * Target.Height();
  std::unique_ptr<std::atomic<uint8_t>[]> known;
  if (area >= (int64_t(1) << 18)) known.reset(new std::atomic<uint8_t>[size_t(1) << 24]);
  OverPlacedRows(
      Source, Target, X, Y, std::max(ClipRect.Left, X), std::max(ClipRect.Top, Y),
      std::min(ClipRect.Right, X + Source.Width()) - 1, std::min(ClipRect.Bottom, Y + Source.Height()) - 1,
      [&](uint8_t* p, const uint8_t* s, int32_t count) {
        for (int32_t i = 0; i < count; ++i, p += 3, s += 3) {
          int32_t keep;
          if (known) {
            std::atomic<uint8_t>& k = known[size_t(p[2]) << 16 | size_t(p[1]) << 8 | p[0]];
            keep = k.load(std::memory_order_relaxed) - 1;
            if (keep < 0) {
              keep = keepOf(p);
              k.store(uint8_t(keep + 1), std::memory_order_relaxed);
            }
          } else {
            keep = keepOf(p);
          }
          BlendInto(*this, Mode, keep, s, p);
        }
      },
      true);
}

float Tmypix::DirectionalRamp(int32_t A, int32_t B, int32_t Length) const {
  float e = float(ext(A - B) / Length);
  e = e >= 0 ? float(std::sqrt(ext(e))) : 0.0f;
  return float(std::min<ext>(1, e + ext(RandomFloat()) * e / 20));
}

float Tmypix::RadialRamp(int32_t X, int32_t Y, int32_t CentreX, int32_t CentreY, int32_t Width, int32_t Height) const {
  const ext h = ext(X - CentreX) / Width, v = ext(Y - CentreY) / Height;
  const float d = float(std::sqrt(h * h + v * v));
  return float(std::min<ext>(1, d + ext(RandomFloat()) * d / 20));
}

void Tmypix::ApplyDirectional(int32_t Mode, TBitmap& Processed, TBitmap& Target, double Amount, TRect Rect,
                              TRect GradientBox, int32_t Direction) const {
  const int32_t gw = std::max(1, GradientBox.Right - GradientBox.Left);
  const int32_t gh = std::max(1, GradientBox.Bottom - GradientBox.Top);
  const int32_t gx1 = std::max(0, GradientBox.Left), gy1 = std::max(0, GradientBox.Top);
  const int32_t gx2 = std::min(GradientBox.Right, Processed.Width());
  const int32_t gy2 = std::min(GradientBox.Bottom, Processed.Height());
  const int32_t cx = gx1 + (gx2 - gx1) / 2, cy = gy1 + (gy2 - gy1) / 2;
  const ext g = ext(Amount) + 0.5L;
  const TPixlibSpan t = Pixlib_Span24(Target, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
  const TPixlibSpan s = Pixlib_Span24(Processed, t.X1, t.Y1, t.X2, t.Y2);
  for (int32_t y = s.Y1; y < s.Y2; ++y) {
    // Directions 0 and 1 take one ramp value per row.
    ext rowRamp = 0;
    if (Direction == 0) rowRamp = g * DirectionalRamp(y, gy1, gh);
    else if (Direction == 1) rowRamp = g * DirectionalRamp(gy2, y, gh);
    uint8_t* p = Target.ScanLine(y) + size_t(s.X1) * 3;
    const uint8_t* q = Processed.ScanLine(y) + size_t(s.X1) * 3;
    for (int32_t x = s.X1; x < s.X2; ++x, p += 3, q += 3) {
      ext w;
      switch (Direction) {
        case 0: case 1: w = rowRamp; break;
        case 2: w = g * DirectionalRamp(x, gx1, gw); break;
        case 3: w = g * DirectionalRamp(gx2, x, gw); break;
        case 4: { const ext a = g * DirectionalRamp(x, gx1, gw); w = (a + g * DirectionalRamp(y, gy1, gh)) / 2; break; }
        case 5: { const ext a = g * DirectionalRamp(gx2, x, gw); w = (a + g * DirectionalRamp(gy2, y, gh)) / 2; break; }
        case 6: { const ext a = g * DirectionalRamp(x, gx1, gw); w = (a + g * DirectionalRamp(gy2, y, gh)) / 2; break; }
        case 7: { const ext a = g * DirectionalRamp(gx2, x, gw); w = (a + g * DirectionalRamp(y, gy1, gh)) / 2; break; }
        case 8: w = g * RadialRamp(x, y, cx, cy, gw, gh); break;
        case 9: w = g * (1 - ext(RadialRamp(x, y, cx, cy, gw, gh))); break;
        default: w = ext(Amount) + 0.5L; break;
      }
      w = std::clamp<ext>(w, 0, 1);
      // The target pixel is the top: where w is 1 the processed picture shows through fully.
      uint8_t top[3] = {p[0], p[1], p[2]}, res[3] = {q[0], q[1], q[2]};
      BlendInto(*this, Mode, int32_t(Round(w * 100)), top, res);
      p[0] = res[0];
      p[1] = res[1];
      p[2] = res[2];
    }
  }
}

void Tmypix::ApplyLightMap(TBitmap& Bitmap, TBitmap& Map, int32_t Amount, bool Darken) const {
  int32_t s = int32_t(Round(1.8L * Amount));
  if (Darken) s = -s;
  const TPixlibSpan m = Pixlib_Span24(Map, 0, 0, Bitmap.Width(), Bitmap.Height());
  Pixlib_ForEach24XY(Bitmap, 0, 0, m.X2, m.Y2, [&](uint8_t* p, int32_t x, int32_t y) {
    const float red = float(ext(Map.ScanLine(y)[size_t(x) * 3 + 2]) / 255);
    const int32_t e = int32_t(Round(ext(red) * s));
    for (int c = 0; c < 3; ++c) p[c] = Pixlib_Byte(p[c] + e);
  });
}

void Tmypix::BuildShadowMap(TBitmap& Result, TBitmap& Source, int32_t DX, int32_t DY, int32_t Amount) const {
  TBitmap t;
  t.Assign(Source);
  t.SetPixelFormat(pf24bit);
  const int32_t w = t.Width(), h = t.Height();
  InvertColors(t, 0, 0, w, h);
  TBitmap src;
  src.Assign(Source);
  src.SetPixelFormat(pf24bit);
  const int32_t xa = DX <= 0 ? std::abs(DX) : 0, xb = DX <= 0 ? w - 1 : w - DX - 2;
  const int32_t ya = DY <= 0 ? std::abs(DY) : 0, yb = DY <= 0 ? h - 1 : h - DY - 2;
  for (int32_t y = ya; y <= yb; ++y) {
    const uint8_t* s = src.ScanLine(y);
    uint8_t* d = t.ScanLine(y + DY);
    for (int32_t x = xa; x <= xb; ++x) {
      const uint8_t* sp = s + size_t(x) * 3;
      uint8_t* tp = d + size_t(x + DX) * 3;
      if (sp[2] < tp[2]) std::copy(sp, sp + 3, tp);
    }
  }
  Result.Assign(t);
  GBlur_GaussianBlur(Result, double(Round(ext(Amount) / 100 * (std::abs(DX) + std::abs(DY)) + 1)));
}

void Tmypix::PaintStroke(TColor Color, const std::vector<TPoint>& Points, int32_t Spacing, double Density,
                         TBitmap& Brush, bool UseTexture, TBitmap* Texture, TBitmap& Target) const {
  const TbeWaitCursor wait;  // a long stroke
  const int32_t cr = GetRValue(Color), cg = GetGValue(Color), cb = GetBValue(Color);
  // The texture as coverage: t = sqrt(grey / 255) x 255.
  int32_t texW = 0, texH = 0;
  std::vector<uint8_t> tex;
  if (UseTexture && Texture && !Texture->Empty()) {
    Texture->SetPixelFormat(pf24bit);
    texW = Texture->Width();
    texH = Texture->Height();
    tex.resize(size_t(texW) * texH);
    for (int32_t y = 0; y < texH; ++y) {
      const uint8_t* p = Texture->ScanLine(y);
      for (int32_t x = 0; x < texW; ++x, p += 3)
        tex[size_t(y) * texW + x] =
            Pixlib_Byte(std::min<int64_t>(255, Round(std::sqrt((ext(p[0]) + p[1] + p[2]) / 3 / 255) * 255)));
    }
  }
  const int32_t r = Brush.Width() / 2;
  const TPixlibSpan brushSpan = Pixlib_Span24(Brush, 0, 0, Brush.Width(), Brush.Height());
  auto dab = [&](int32_t cx, int32_t cy) {
    const int32_t xa = std::max(0, cx - r), xb = std::min(Target.Width() - 1, cx + r) - 1;
    const int32_t ya = std::max(0, cy - r), yb = std::min(Target.Height() - 1, cy + r) - 1;
    for (int32_t y = ya; y <= yb; ++y) {
      const int32_t by = y - cy + r;
      for (int32_t x = xa; x <= xb; ++x) {
        if (Density < 1 && !(RandomFloat() <= Density)) continue;
        const int32_t bx = x - cx + r;
        if (bx >= brushSpan.X2 || by >= brushSpan.Y2) continue;  // a brush smaller than its width says
        int32_t v = Brush.ScanLine(by)[size_t(bx) * 3 + 2];
        if (!tex.empty()) v = std::min(255, tex[size_t(y % texH) * texW + size_t(x % texW)] * (255 - v) / 255 + v);
        uint8_t* p = Target.ScanLine(y) + size_t(x) * 3;
        const uint8_t top[3] = {uint8_t(cb), uint8_t(cg), uint8_t(cr)};
        BlendInto(*this, 0, int32_t(Round(ext(v) / 2.55L)), top, p);
      }
    }
  };
  for (size_t i = 0; i + 1 < Points.size(); ++i) {
    const TPoint a = Points[i], b = Points[i + 1];
    const int32_t dx = b.X - a.X, dy = b.Y - a.Y;
    const int32_t n = int32_t(Round(ext(std::max(std::abs(dx), std::abs(dy))) / std::max(Spacing, 1))) + 1;
    for (int32_t u = n; u >= 1; --u) {
      // The major coordinate steps evenly; the minor one follows it along the segment's slope.
      int32_t cx, cy;
      if (std::abs(dx) >= std::abs(dy)) {
        cx = int32_t(Round(b.X - ext(u) * dx / n));
        cy = dx == 0 ? b.Y : int32_t(Round(b.Y - ext(b.X - cx) * dy / dx));
      } else {
        cy = int32_t(Round(b.Y - ext(u) * dy / n));
        cx = int32_t(Round(b.X - ext(b.Y - cy) * dx / dy));
      }
      dab(cx, cy);
    }
  }
}

void Tmypix::BlendTexture(Byte Mode, TBitmap& Bitmap, const TRect& Rect, int32_t Amount, const TBitmap& Tile) const {
  const int32_t tw = Tile.Width(), th = Tile.Height();
  const int32_t tbpp = Tile.BitsPerPixel() / 8, bpp = Bitmap.BitsPerPixel() / 8;
  if (tw <= 0 || th <= 0 || (tbpp != 3 && tbpp != 4) || (bpp != 3 && bpp != 4)) return;
  const int32_t x1 = std::max(0, Rect.Left), y1 = std::max(0, Rect.Top);
  const int32_t x2 = std::min(Bitmap.Width(), Rect.Right), y2 = std::min(Bitmap.Height(), Rect.Bottom);
  const int32_t keep = 100 - Amount;
  for (int32_t y = y1; y < y2; ++y) {
    const uint8_t* trow = Tile.ScanLine(y % th);
    uint8_t* p = Bitmap.ScanLine(y) + size_t(x1) * size_t(bpp);
    for (int32_t x = x1; x < x2; ++x, p += bpp) BlendInto(*this, Mode, keep, trow + size_t(x % tw) * size_t(tbpp), p);
  }
}

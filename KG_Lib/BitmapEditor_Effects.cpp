// Light, style, painting and sketch effects. Each works on cut-outs of the rectangle and draws,
// blends or merges the result back where the cut-out came from.
#include <cmath>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "KG_Lib/BEClassesLibrary_Blocks.h"
#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BEMask.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorCut.h"
#include "KG_Lib/ColourMemo.h"
#include "KG_Lib/GBlur.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/IEQuantize.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/VectorLevel.h"

namespace {

// The whole of a work bitmap for BlendBitmap, whose Right and Bottom are exclusive: every pixel
// of the work bitmap takes part.
TRect WholeBlend(const TBitmap& b) { return TRect{0, 0, b.Width(), b.Height()}; }

// The work bitmap takes Colours' hue and saturation and keeps its own lightness.
void KeepHue(Tbitmapeditor& editor, TBitmap& colours, TBitmap& work) {
  editor.BlendBitmap(&colours, &work, 20, 255, WholeBlend(work), TPoint{0, 0});
}

// Every processed channel byte v of the bitmap becomes Table[v], Passes times.
void ApplyBytes(TBitmap& b, const Byte (&table)[256], int32_t passes) {
  const Byte kind = BE_PixelFormatKind(b);
  if (kind == 4) return;
  int32_t bpp, last;
  BE_PixelLayout(bpp, last, kind, false);
  Byte t[256];
  for (int32_t i = 0; i < 256; ++i) {
    Byte v = Byte(i);
    for (int32_t p = 0; p < passes; ++p) v = table[v];
    t[i] = v;
  }
  BE_ParallelRows(0, b.Height() - 1, int64_t(b.Width()) * bpp, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* p = b.ScanLine(y);
      for (int32_t x = 0; x < b.Width(); ++x, p += bpp)
        for (int32_t c = 0; c <= last; ++c) p[c] = t[p[c]];
    }
  });
}

// Work on the pixels of Rect: on a 24-bit picture itself when Rect covers it and drawing back is a
// plain copy (a cut-out would be a copy drawn straight back), else on a cut-out drawn back after.
template <class F>
void OnRect(TBitmap* bitmap, const TInclusiveRect& rect, F&& work) {
  if (!bitmap || bitmap->Width() < 1 || bitmap->Height() < 1) return;
  int32_t x0, y0, x1, y1;
  BE_ClipRectToBitmap(x0, y0, x1, y1, rect, bitmap->Width(), bitmap->Height());
  if (x0 == 0 && y0 == 0 && x1 == bitmap->Width() - 1 && y1 == bitmap->Height() - 1 &&
      bitmap->PixelFormat() == pf24bit && bitmap->Canvas().CopyMode == cmSrcCopy) {
    work(*bitmap);
    return;
  }
  TBitmap c;
  if (!BE_CutOut(c, bitmap, rect)) return;
  work(c);
  BE_DrawBack(bitmap, rect, c);
}

// A mask placed over the rectangle's cut-out.
void Place(TBEMask& mask, const TInclusiveRect& rect) {
  const TPoint at = BE_CutCorner(rect);
  mask.SetLeft(at.X);
  mask.SetTop(at.Y);
}

// The work bitmap, which holds just the rectangle, replaces the picture where the mask is high.
void Merge(TBEMask& mask, TBitmap* picture, TBitmap& work) { mask.ApplyThroughMask(picture, &work, 255, 0, 1, 0); }

// N bytes of the oil paint's coarse layer G blended with the fine layer E by the weights M, a
// weight a byte: the weighted mean, moved half the way on to the fine byte where the weight is
// high and to the coarse one where it is low. A weight 0 keeps the byte.
void BlendLayersRow(uint8_t* g, const uint8_t* e, const uint8_t* m, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const int32_t w = m[i];
    int32_t v = ((255 - w) * g[i] + e[i] * w) / 255;
    if (w > 160)
      v = (v + e[i]) / 2;
    else if (w < 80)
      v = (v + g[i]) / 2;
    g[i] = Byte(v);
  }
}

#if defined(__x86_64__)
// The same sixteen bytes at a time in 16-bit lanes: a sum of at most 255 x 255 over 255 is
// (t + 1 + t / 256) / 256 exactly.
__attribute__((target("avx2"))) void BlendLayersRowAvx2(uint8_t* g, const uint8_t* e, const uint8_t* m, int32_t n) {
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    auto wide = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m256i G = _mm256_cvtepu8_epi16(wide(g + i)), E = _mm256_cvtepu8_epi16(wide(e + i)),
                  M = _mm256_cvtepu8_epi16(wide(m + i));
    const __m256i t =
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(_mm256_set1_epi16(255), M), G), _mm256_mullo_epi16(E, M));
    const __m256i v =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_set1_epi16(1)), _mm256_srli_epi16(t, 8)), 8);
    __m256i r = _mm256_blendv_epi8(v, _mm256_srli_epi16(_mm256_add_epi16(v, E), 1),
                                   _mm256_cmpgt_epi16(M, _mm256_set1_epi16(160)));
    r = _mm256_blendv_epi8(r, _mm256_srli_epi16(_mm256_add_epi16(v, G), 1),
                           _mm256_cmpgt_epi16(_mm256_set1_epi16(80), M));
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(r, r), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g + i), _mm256_castsi256_si128(bytes));
  }
  BlendLayersRow(g + i, e + i, m + i, n - i);
}
#endif

}  // namespace

void Tbitmapeditor::Trace(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Opacity, double TraceSize, double Sigma,
                          double LowValue, double HighValue) {
  TBitmap c;
  if (!BE_CutOut(c, Bitmap, Rect)) return;
  FindEdgesCanny(&c, BE_WholeRect(c), TraceSize, Sigma, LowValue, HighValue);
  Invert(&c, BE_WholeRect(c));
  BlendBitmap(&c, Bitmap, 15, int32_t(Round(Opacity * 2.55)), ExclusiveOf(Rect), BE_CutCorner(Rect));
}

void Tbitmapeditor::NegativeVariations(TBitmap* Bitmap, TInclusiveRect Rect, TColor Color, int32_t Amount) {
  TBitmap o, g;
  if (!BE_CutOut(o, Bitmap, Rect)) return;
  g.Assign(o);
  const TInclusiveRect r = BE_WholeRect(o);
  TBEMask mask;
  mask.LoadFromBrightness(&g, 0, false);
  Invert(&o, r);
  // The negative multiplied into the copy where the copy is bright.
  mask.ApplyThroughMask(&g, &o, 255, 15, 0, 0);
  Byte mean, white, black;
  MeasureLuminanceLevels(&g, r, mean, white, black);
  Levels(&g, r, std::min(255, int32_t(Round(1.05 * white))), black);
  BE_CopyRect(o, *Bitmap, Rect);
  BlendBitmap(&o, &g, 22, Amount, WholeBlend(o), TPoint{0, 0});
  // A darkening of the middle tones.
  const TCurveDoublePointsarray master{{0, 0}, {115.5882, 97.3636}, {186.1765, 153.9273}, {255, 255}};
  CurvesPerChannel(&g, r, {}, {}, {}, master, 0);
  BlendBitmap(&o, &g, 20, Amount, WholeBlend(o), TPoint{0, 0});
  BlendColor(&o, r, Color, 50, 4);
  BlendBitmap(&o, &g, 4, Amount / 2, WholeBlend(o), TPoint{0, 0});
  BE_DrawBack(Bitmap, Rect, g);
}

void Tbitmapeditor::Splitlight(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Strength, int32_t Passes,
                               int32_t LinearMix, int32_t Opacity, int32_t Softness, Byte Split) {
  if (!Bitmap || BE_PixelFormatKind(*Bitmap) == 4 || Bitmap->Empty()) return;
  const int32_t k = std::max(1, int32_t(Round(std::min(Bitmap->Width(), Bitmap->Height()) * Softness / 100.0)));
  const int32_t c = Strength, d = LinearMix;
  const double halfPi = 3.14159265358979323846 / 2;
  Byte light[256], dark[256];
  for (int32_t i = 0; i < 256; ++i) {
    const int32_t sinL = int32_t(Round(255 * std::sin(i / 255.0 * halfPi)));
    const int32_t sinD = 255 - int32_t(Round(255 * std::sin((255 - i) / 255.0 * halfPi)));
    const int32_t linL = std::min(255, int32_t(Round((c / 100.0 + 1) * i)));
    const int32_t linD = std::max(0, int32_t(Round(i - c / 100.0 * (255 - i))));
    const int32_t l1 = (sinL * c + (100 - c) * i) / 100, d1 = (sinD * c + (100 - c) * i) / 100;
    light[i] = Clamp8((d * linL + (100 - d) * l1) / 100);
    dark[i] = Clamp8((d * linD + (100 - d) * d1) / 100);
  }
  TBitmap o, w;
  if (!BE_CutOut(o, Bitmap, Rect)) return;
  w.Assign(o);
  const int32_t amount = Opacity * 128 / 100 + 127;
  TBEMask mask;
  mask.LoadFromSplitlight(&w, Split, 255, k, true, false, 0);
  ApplyBytes(o, light, Passes);
  mask.ApplyThroughMask(&w, &o, amount, 0, 0, 0);
  if (Split != 0) {
    mask.LoadFromSplitlight(&w, 0, Split, k, true, false, 0);
    TBitmap u;
    u.Assign(w);
    ApplyBytes(u, dark, Passes);
    mask.ApplyThroughMask(&w, &u, amount, 0, 0, 0);
  }
  BE_DrawBack(Bitmap, Rect, w);
}

void Tbitmapeditor::StyleEffect(TBitmap* Bitmap, TInclusiveRect Rect, int32_t OpacityBoost, double Radius,
                                int32_t ContrastPercent, int32_t SaturationPercent, Byte Style) {
  // Blend types of Flu, HiKey1, HiKey2, Mood1, Mood2, Glow, Radiance1..3 and Dark Edges Flu.
  static const Byte styleBlend[10] = {4, 6, 5, 7, 15, 10, 13, 12, 1, 25};
  TBitmap c;
  if (Style > 9 || !BE_CutOut(c, Bitmap, Rect)) return;
  BrightnessContrastCurve(&c, BE_WholeRect(c), 0, ContrastPercent / 100.0, 0.2);
  HueSaturation(&c, BE_WholeRect(c), 0, SaturationPercent / 200.0, 0);
  GBlur_GaussianBlur(c, Radius);
  BlendBitmap(&c, Bitmap, styleBlend[Style], OpacityBoost + 155, ExclusiveOf(Rect), BE_CutCorner(Rect));
}

namespace {

// The pencil sketch's grey lines drawn over the whole of C itself.
void SketchLines(Tbitmapeditor& editor, TBitmap& c, double edgeSize, int32_t midtones, int32_t shadows,
                 int32_t highlights, Byte finder) {
  const TInclusiveRect whole = BE_WholeRect(c);
  editor.GrayscaleWeighted(&c, whole);
  if (finder == 0)
    editor.FindEdges1(&c, whole, edgeSize, 0);
  else if (finder == 1)
    editor.FindEdges2(&c, whole, edgeSize, 0);
  else if (finder == 2)
    editor.FindEdgesSobel(&c, whole, edgeSize);
  editor.Invert(&c, whole);  // dark lines on a light ground
  if (highlights != 0 || shadows != 0 || midtones != 0)
    editor.LevelsFineTuning(&c, whole, 1, {0, 0, 0, highlights}, {0, 0, 0, shadows}, {0, 0, 0, midtones}, 1.05f);
}

}  // namespace

void Tbitmapeditor::PencilSketch(TBitmap* Bitmap, TInclusiveRect Rect, double EdgeSize, int32_t Midtones,
                                 int32_t Shadows, int32_t Highlights, Byte Colorize, Byte Finder) {
  TBitmap c;
  if (!BE_CutOut(c, Bitmap, Rect)) return;
  SketchLines(*this, c, EdgeSize, Midtones, Shadows, Highlights, Finder);
  if (Colorize == 1) {
    // The hue comes straight from the picture, from the corner the cut-out was taken at.
    const TPoint at = BE_CutCorner(Rect);
    BlendBitmap(Bitmap, &c, 20, 255, WholeBlend(c), TPoint{-at.X, -at.Y});
  }
  BE_DrawBack(Bitmap, Rect, c);
}

void Tbitmapeditor::WaterColor(TBitmap* Bitmap, TInclusiveRect Rect, int32_t EdgeSize, double Radius, Byte Mode,
                               int32_t Opacity) {
  TBitmap c;
  if (!BE_CutOut(c, Bitmap, Rect)) return;
  GBlur_GaussianBlur(c, Radius / 3);
  {
    // Strong away from the edges: the flat areas take the blur, the edges stay sharp.
    TBEMask mask;
    mask.LoadFromEffect(&c, 1, 2, EdgeSize);
    Place(mask, Rect);
    Merge(mask, Bitmap, c);
  }
  BE_CopyRect(c, *Bitmap, Rect);
  PencilSketch(&c, BE_WholeRect(c), EdgeSize, 0, 0, 0, 0, 2);
  BlendBitmap(&c, Bitmap, Mode, Opacity, ExclusiveOf(Rect), BE_CutCorner(Rect));
}

void Tbitmapeditor::OilPaint1(TBitmap* Bitmap, TInclusiveRect Rect, int32_t BrushSize, int32_t MaxDensity,
                              int32_t Simplification) {
  const double h = 0.5 * BrushSize;
  TBitmap c;
  if (!BE_CutOut(c, Bitmap, Rect)) return;
  if (Simplification > 0) {
    PosterizeZones(&c, BE_WholeRect(c), 8);
    ReduceColors(&c, BE_WholeRect(c), 34 - Simplification);
  }
  TBEMask mask;
  mask.LoadFromEffect(&c, 0, 2, h / 3 + 1);
  Place(mask, Rect);
  OilPaint(&c, BE_WholeRect(c), std::max(BrushSize / 5, 1), 0);
  Merge(mask, Bitmap, c);
  BE_CopyRect(c, *Bitmap, Rect);
  mask.LoadFromLocalContrast(&c, std::max(1, int32_t(Round(h))), true, 0, true);
  Place(mask, Rect);
  OilPaint(&c, BE_WholeRect(c), std::max(BrushSize, 1), MaxDensity);
  Merge(mask, Bitmap, c);
  UnsharpMask(Bitmap, Rect, 40, 0, -20, 0, 0, 2, 0.4 * BrushSize);
}

void Tbitmapeditor::OilPaint2(TBitmap* Bitmap, TInclusiveRect Rect, int32_t BrushSize, int32_t MaxDensity,
                              int32_t Simplification) {
  TBitmap c;
  if (!BE_CutOut(c, Bitmap, Rect)) return;
  TBEMask mask;
  mask.LoadFromLocalDetail(&c, std::min(8, std::max(2, (Bitmap->Width() + Bitmap->Height()) / 400)), false);
  Place(mask, Rect);
  OilPaintLayers(Bitmap, Rect, BrushSize, MaxDensity, Simplification);
  // Where the picture is detailed, the untouched pixels come back.
  Merge(mask, Bitmap, c);
}

void Tbitmapeditor::OilPaintLayers(TBitmap* Bitmap, TInclusiveRect Rect, int32_t BrushSize, int32_t MaxDensity,
                                   int32_t Simplification) {
  if (!Bitmap) return;
  const Byte kind = BE_PixelFormatKind(*Bitmap);
  if (kind == 4) return;
  const int32_t b = BrushSize, a = MaxDensity;
  const int32_t c = std::min(8, std::max(2, (Bitmap->Width() + Bitmap->Height()) / 450));
  TBitmap g, e;
  if (!BE_CutOut(g, Bitmap, Rect)) return;
  if (Simplification > 0) ReduceColors(&g, BE_WholeRect(g), 34 - Simplification);
  OilPaint(&g, BE_WholeRect(g), int32_t(Round(1.5 * b)), 0);  // the coarse layer
  OilPaint(Bitmap, Rect, int32_t(Round(0.5 * b)), a);  // the fine layer, on the picture itself
  BE_CopyRect(e, *Bitmap, Rect);
  OilPaint(&e, BE_WholeRect(e), b, a);
  TBEMask mask;
  mask.LoadFromLocalContrast(&e, b + c, true, 0, true);
  Place(mask, Rect);
  int32_t bpp, last;
  BE_PixelLayout(bpp, last, kind, false);
  // The mask's square root, once per level.
  uint8_t root[256];
  for (int32_t v = 0; v < 256; ++v) root[v] = uint8_t(Round(std::sqrt(v / 255.0) * 255));
  auto blend = &BlendLayersRow;
#if defined(__x86_64__)
  if (VectorLevel_AtLeast(TVectorLevel::Avx2)) blend = &BlendLayersRowAvx2;
#endif
  const int32_t w = e.Width();
  uint8_t colour[4];
  for (int32_t ch = 0; ch < 4; ++ch) colour[ch] = ch <= last ? 0xFF : 0;
  BE_ParallelRows(0, e.Height() - 1, int64_t(w) * bpp * 3, [&](int32_t y0, int32_t y1) {
    // Each byte's weight: the root of the mask's cell (0 past its cells, as GetValue reads it), 0
    // for a byte that is not a colour.
    std::vector<uint8_t> weights(size_t(w) * size_t(bpp));
    for (int32_t y = y0; y <= y1; ++y) {
      const std::vector<uint8_t>* cells = size_t(y) < mask.Data.size() ? &mask.Data[size_t(y)] : nullptr;
      const int32_t inside = cells ? int32_t(std::min(cells->size(), size_t(w))) : 0;
      uint8_t* q = weights.data();
      for (int32_t x = 0; x < w; ++x, q += bpp) {
        const uint8_t m = root[x < inside ? (*cells)[size_t(x)] : 0];
        for (int32_t ch = 0; ch < bpp; ++ch) q[ch] = uint8_t(m & colour[ch]);
      }
      blend(g.ScanLine(y), e.ScanLine(y), weights.data(), w * bpp);
    }
  });
  Merge(mask, Bitmap, g);
  UnsharpMask(Bitmap, Rect, 40, 0, -20, 0, 0, 2, 0.4 * b);
}

void Tbitmapeditor::Crayon(TBitmap* Bitmap, TInclusiveRect Rect, double EdgeSize, int32_t BrushScale, int32_t Midtones,
                           int32_t Shadows, int32_t Highlights) {
  TBitmap c;
  if (!BE_CutOut(c, Bitmap, Rect)) return;
  if (c.PixelFormat() == pf24bit) {
    // The coloured sketch of the cut-out drawn on the cut-out itself, its hue taken from the picture
    // where the cut-out came from: no second copy to draw back (a 24-bit one draws back as it is).
    SketchLines(*this, c, EdgeSize, Midtones, Shadows, Highlights, 2);
    const TPoint at = BE_CutCorner(Rect);
    BlendBitmap(Bitmap, &c, 20, 255, WholeBlend(c), TPoint{-at.X, -at.Y});
  } else {
    PencilSketch(&c, BE_WholeRect(c), EdgeSize, Midtones, Shadows, Highlights, 1, 2);
  }
  OilPaint1(&c, BE_WholeRect(c), int32_t(Round(EdgeSize * BrushScale / 35 + 1)), 15, 10);
  BlendBitmap(&c, Bitmap, 0, 170, ExclusiveOf(Rect), BE_CutCorner(Rect));
}

void Tbitmapeditor::ReduceColors(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Colors) {
  OnRect(Bitmap, Rect, [&](TBitmap& c) {
    if (c.PixelFormat() == pf24bit && Colors >= 1) {
      // The plain mapping gives a colour one palette colour wherever it stands, so the reduced
      // pixel and the hue kept over it are functions of the pixel alone: the palette is made from
      // the picture itself and one pass, remembered by colour, maps each colour and writes the
      // result with no copy.
      const std::vector<TColor> palette = IE_MedianCutPalette(TIEBitmap::Borrowing(c), std::min(Colors, 256));
      const TIEPaletteMapper mapper(palette);
      const int32_t w = c.Width();
      BE_ParallelRows(0, c.Height() - 1, int64_t(w) * 48, [&](int32_t y0, int32_t y1) {
        TColourMemo memo(int64_t(y1 - y0 + 1) * w);
        for (int32_t y = y0; y <= y1; ++y) {
          uint8_t* p = c.ScanLine(y);
          for (int32_t x = 0; x < w; ++x, p += 3)
            memo.Apply(p, [&](uint8_t* q) {
              const TColor m = palette[mapper.Index(q[2], q[1], q[0])];
              const TbePixelValue reduced = BE_PixelFromBytes(Byte(m >> 16), Byte(m >> 8), Byte(m));
              BE_StorePixel(q, BlendPixel(reduced, BE_LoadPixel(q, 3), 3, 20, 0), 3);
            });
        }
      });
      return;
    }
    TBitmap o;
    o.Assign(c);
    TImageEnProc(&c).ConvertTo(Colors, false);
    KeepHue(*this, o, c);
  });
}

void Tbitmapeditor::PosterizeZones(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Zones) {
  if (!Bitmap || Bitmap->Empty() || Zones < 1) return;
  const Byte kind = BE_PixelFormatKind(*Bitmap);
  if (kind == 4) return;
  std::vector<TbeZoneLevel> zones(static_cast<size_t>(Zones));
  BE_ZoneLevels(zones, Zones);
  // A level on the border of two zones takes the lower one.
  Byte table[256];
  for (int32_t v = 0; v < 256; ++v) {
    table[v] = Byte(v);
    for (const TbeZoneLevel& z : zones)
      if (z.Low <= v && v <= z.High) {
        table[v] = z.Value;
        break;
      }
  }
  OnRect(Bitmap, Rect, [&](TBitmap& c) {
    if (c.PixelFormat() == pf24bit) {
      // The zoned pixel is a function of the pixel alone, and so is the hue kept over it: one pass,
      // remembered by colour, with no copy of the picture.
      BE_ParallelRows(0, c.Height() - 1, int64_t(c.Width()) * 48, [&](int32_t y0, int32_t y1) {
        TColourMemo memo(int64_t(y1 - y0 + 1) * c.Width());
        for (int32_t y = y0; y <= y1; ++y) {
          uint8_t* p = c.ScanLine(y);
          for (int32_t x = 0; x < c.Width(); ++x, p += 3)
            memo.Apply(p, [&](uint8_t* q) {
              const TbePixelValue zoned = BE_PixelFromBytes(table[q[0]], table[q[1]], table[q[2]]);
              BE_StorePixel(q, BlendPixel(zoned, BE_LoadPixel(q, 3), 3, 20, 0), 3);
            });
        }
      });
      return;
    }
    TBitmap o;
    o.Assign(c);
    ApplyBytes(c, table, 1);
    KeepHue(*this, o, c);
  });
}

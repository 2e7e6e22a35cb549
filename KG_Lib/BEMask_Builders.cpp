// Masks derived from the picture: block statistics of a grey copy painted into a smooth map, edges
// and local detail.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "KG_Lib/BEClassesLibrary_Blocks.h"
#include "KG_Lib/BEClassesLibrary_Gray.h"
#include "KG_Lib/BEHistogram.h"
#include "KG_Lib/BEMask.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/GBlur.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"

namespace {

struct ZoneBuilder {
  Byte Kind = 0;
  float BlurPerBlock = 3.2f;  // map blur radius in block sizes
  TbeMapWeighting Weight = TbeMapWeighting::None;
  bool Adjust = false;          // saturation-adjusted grey copies
  bool LocalContrast = false;   // tone stretch before the blur; loads the map as it is
  bool Splitlight = false;      // a threshold mask of Low..High is measured instead of the grey
  int32_t Low = 0;
  int32_t High = 255;
  bool Invert = false;
};

bool Usable(const TBitmap* b) { return b && b->Width() > 0 && b->Height() > 0 && BE_PixelFormatKind(*b) != 4; }

// Luminance white and black points of a whole picture mapped to 255 and 0.
void StretchLuminance(TBitmap& work) {
  const TInclusiveRect whole = BE_WholeRect(work);
  TbeHistogram h;
  h.Analyze(&work, whole, true, true);
  Tbitmapeditor editor;
  editor.Levels(&work, whole, h.HighClip[4], h.LowClip[4]);
}

// Map level M weighed at a pixel whose key is K: its largest channel (Shadow, Darkness) or its grey
// (Highlight).
Byte Weighed(TbeMapWeighting weight, int32_t k, Byte m) {
  switch (weight) {
    case TbeMapWeighting::Shadow: {
      const float v = float((255 - k) / 255.0L);
      const float f = float(v * std::sqrt((long double)v) + (long double)v * v * (1 - v));
      return BE_RoundToByte((long double)m * f);
    }
    case TbeMapWeighting::Highlight: {
      const float u = float(k / 255.0L);
      const float f = float((long double)u * u * u + std::sqrt((long double)u) * (1 - u));
      return BE_RoundToByte((long double)m * f);
    }
    case TbeMapWeighting::Darkness: {
      const float d = float((255 - k) / 255.0L);
      return BE_RoundToByte((long double)d * (m + 1 - (long double)d));
    }
    case TbeMapWeighting::None: break;
  }
  return m;
}

// Mask levels of one row through Table[key x 256 + level] for pixels of N channels; Parts[c][v] is
// round(v x weight of c). A plain function with restricted pointers: the mask's stores cannot
// change the bounds.
template <int32_t N, bool ByGrey>
void WeighRow(const uint8_t* __restrict table, const Byte (*__restrict parts)[256], uint8_t* __restrict m,
              const uint8_t* __restrict p, int32_t count, int32_t bpp) {
  for (int32_t x = 0; x < count; ++x, p += bpp) {
    int32_t key = 0;
    for (int32_t c = 0; c < N; ++c) key = ByGrey ? key + parts[c][p[c]] : std::max<int32_t>(key, p[c]);
    m[x] = table[size_t(key) * 256 + m[x]];
  }
}

template <bool ByGrey>
void WeighRowOf(int32_t last, const uint8_t* table, const Byte (*parts)[256], uint8_t* m, const uint8_t* p,
                int32_t count, int32_t bpp) {
  switch (last) {
    case 0: WeighRow<1, ByGrey>(table, parts, m, p, count, bpp); break;
    case 1: WeighRow<2, ByGrey>(table, parts, m, p, count, bpp); break;
    default: WeighRow<3, ByGrey>(table, parts, m, p, count, bpp); break;
  }
}

void BuildZoneMask(TBEMask& mask, TBitmap* bitmap, int32_t radius, bool reduce, bool equalize, Byte mode,
                   const ZoneBuilder& b) {
  if (!Usable(bitmap)) return;
  TBitmap work;
  if (reduce)
    BE_GrayWorkCopy(work, *bitmap, true, b.Adjust);
  else
    BE_GrayFullCopy(work, *bitmap, b.Adjust);
  if (b.Splitlight) {
    TBEMask band;
    band.LoadFromThreshold(&work, b.Low, b.High, {1, 1, 1, 0}, false, 0);
    band.SaveToGrayBitmap(&work);
  }
  TBeMaskCoeffArray coeffs;
  int32_t s = 1;
  BE_BlockStatistics(coeffs, s, &work, float((long double)radius * work.Width() / bitmap->Width()), b.Kind,
                     b.LocalContrast && b.Invert);
  if (b.LocalContrast) {
    BE_BlockExpand(coeffs, &work, s, 0, false);
    StretchLuminance(work);
    GBlur_GaussianBlur(work, 5.0 * s);
  } else {
    BE_BlockExpand(coeffs, &work, s, b.BlurPerBlock * float(s), true);
  }
  if (reduce) BE_ResizeToGray(&work, bitmap->Width(), bitmap->Height(), false);
  if (b.Weight != TbeMapWeighting::None) BE_WeighMapByPixel(work, *bitmap, b.Weight);
  mask.Left = mask.Top = 0;
  if (mode != 0 && !b.LocalContrast)
    mask.LoadFromBrightness(&work, mode, equalize);
  else
    mask.LoadFromGrayBitmap(&work);
  mask.Level = 8;
}

}  // namespace

void BE_WeighMapByPixel(TBitmap& map, const TBitmap& picture, TbeMapWeighting weight) {
  const Byte kind = BE_PixelFormatKind(picture);
  int32_t bpp, last;
  BE_PixelLayout(bpp, last, kind, false);
  const int32_t w = std::min(map.Width(), picture.Width()), h = std::min(map.Height(), picture.Height());
  // Every key and level worked out once: a 24 MP picture meets them all many times over. The
  // grey of three rounded products is at most 18 + 163 + 74 = 255.
  Byte parts[3][256];
  for (size_t c = 0; c < 3; ++c)
    for (int32_t v = 0; v < 256; ++v) parts[c][v] = Byte(Round(double(v) * double(BE_GrayWeights[c])));
  const auto table = std::make_unique<TbeToneTable2D>();
  for (int32_t k = 0; k < 256; ++k)
    for (int32_t m = 0; m < 256; ++m) (*table)[size_t(k * 256 + m)] = Weighed(weight, k, Byte(m));
  const bool byGrey = weight == TbeMapWeighting::Highlight;
  // Each level depends on its own pixel alone: the rows run in bands.
  BE_ParallelRows(0, h - 1, int64_t(w) * bpp * 4, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      if (byGrey)
        WeighRowOf<true>(last, table->data(), parts, map.ScanLine(y), picture.ScanLine(y), w, bpp);
      else
        WeighRowOf<false>(last, table->data(), parts, map.ScanLine(y), picture.ScanLine(y), w, bpp);
    }
  });
}

void TBEMask::LoadForWhiteBalance(TBitmap* bitmap, int32_t radius, bool reduce, bool equalize, Byte mode) {
  BuildZoneMask(*this, bitmap, radius, reduce, equalize, mode,
                {.Kind = 0, .BlurPerBlock = 3.6f, .Weight = TbeMapWeighting::Shadow});
}

void TBEMask::LoadFromZones(TBitmap* bitmap, int32_t radius, bool reduce, bool equalize, Byte mode) {
  BuildZoneMask(*this, bitmap, radius, reduce, equalize, mode, {.Kind = 2});
}

void TBEMask::LoadFromHighlights(TBitmap* bitmap, int32_t radius, bool reduce, bool equalize, Byte mode) {
  BuildZoneMask(*this, bitmap, radius, reduce, equalize, mode, {.Kind = 1, .Weight = TbeMapWeighting::Highlight});
}

void TBEMask::LoadFromShadowsMax(TBitmap* bitmap, int32_t radius, bool reduce, bool equalize, Byte mode) {
  BuildZoneMask(*this, bitmap, radius, reduce, equalize, mode,
                {.Kind = 3, .Weight = TbeMapWeighting::Darkness, .Adjust = true});
}

void TBEMask::LoadFromSplitlight(TBitmap* bitmap, int32_t low, int32_t high, int32_t radius, bool reduce,
                                 bool equalize, Byte mode) {
  BuildZoneMask(*this, bitmap, radius, reduce, equalize, mode,
                {.Kind = 7, .Splitlight = true, .Low = low, .High = high});
}

void TBEMask::LoadFromLocalContrast(TBitmap* bitmap, int32_t radius, bool reduce, int32_t /*reserved*/, bool invert) {
  BuildZoneMask(*this, bitmap, radius, reduce, false, 0, {.Kind = 5, .LocalContrast = true, .Invert = invert});
}

void TBEMask::LoadFromLocalContrastBlur(TBitmap* bitmap, int32_t radius, bool reduce, int32_t /*reserved*/,
                                        bool invert) {
  BuildZoneMask(*this, bitmap, radius, reduce, false, 0, {.Kind = 8, .LocalContrast = true, .Invert = invert});
}

void TBEMask::LoadFromEdges(TBitmap* bitmap, Byte mode, bool equalize) {
  if (!bitmap) return;
  TBitmap work;
  work.Assign(*bitmap);
  Tbitmapeditor editor;
  editor.ConvolvePreset(&work, BE_WholeRect(work), 13);
  GBlur_GaussianBlur(work, 2);
  LoadFromBrightness(&work, mode, equalize);
}

void TBEMask::LoadFromEffect(TBitmap* bitmap, Byte mode, Byte edgeType, double amount) {
  if (!bitmap) return;
  TBitmap work;
  work.Assign(*bitmap);
  // A plain editor: the finders that need the imaging engine run without its steps.
  Tbitmapeditor editor;
  const TInclusiveRect whole = BE_WholeRect(work);
  switch (edgeType) {
    case 0: editor.FindEdges1(&work, whole, amount, 0); break;
    case 1: editor.FindEdges2(&work, whole, amount, 0); break;
    case 2: editor.FindEdgesSobel(&work, whole, amount); break;
    case 3: editor.FindEdgesCanny(&work, whole, amount, 8, 0, 0.8); break;
    default: break;
  }
  LoadFromBrightness(&work, mode, false);
  Level = 8;
}

void TBEMask::LoadFromLocalDetail(TBitmap* bitmap, int32_t radius, bool invert) {
  if (!Usable(bitmap)) return;
  Left = Top = 0;
  SizeTo(bitmap->Width(), bitmap->Height());
  TBitmap work;
  BE_LocalDetailMap(work, *bitmap, radius);
  const Byte kind = BE_PixelFormatKind(*bitmap);
  int32_t bpp, last;
  BE_PixelLayout(bpp, last, kind, false);
  try {
    BE_ParallelRows(0, Height - 1, int64_t(Width) * (bpp + 1), [&](int32_t y0, int32_t y1) {
      for (int32_t y = y0; y <= y1; ++y)
        BE_LocalDetailRow(Data[size_t(y)].data(), bitmap->ScanLine(y), work.ScanLine(y), Width, bpp, last + 1, invert);
    });
  } catch (...) {
    // The cells not yet written keep 0.
  }
}

void BE_LocalDetailMap(TBitmap& Map, const TBitmap& Picture, int32_t Radius) {
  BE_GrayFullCopy(Map, Picture, false);
  int32_t s = 1;
  BE_BlockMeanMap(&Map, float(Radius), s);
  GBlur_GaussianBlur(Map, double(float(s)));
}

namespace {

// A local detail cell by the pixel's mean and its map level, at mean x 256 + level: the 65536
// extended quotients once.
const std::vector<Byte>& DetailCells() {
  static const std::vector<Byte> table = [] {
    std::vector<Byte> t(65536);
    for (int32_t w = 0; w < 256; ++w)
      for (int32_t a = 0; a < 256; ++a)
        t[size_t(w * 256 + a)] = BE_RoundToByte((long double)std::abs(w - a) / (a + w + 1) * 255);
    return t;
  }();
  return table;
}

// BE_LocalDetailRow; with the layout fixed (N and Bpp above 0) the mean divides by a constant.
template <int32_t FixedN, int32_t FixedBpp>
void DetailRow(uint8_t* __restrict cells, const uint8_t* __restrict p, const uint8_t* __restrict levels, int32_t count,
               int32_t bpp, int32_t n, Byte flip) {
  const Byte* table = DetailCells().data();
  if (FixedN > 0) n = FixedN;
  if (FixedBpp > 0) bpp = FixedBpp;
  for (int32_t x = 0; x < count; ++x, p += bpp) {
    int32_t sum = 0;
    for (int32_t c = 0; c < n; ++c) sum += p[c];
    cells[x] = Byte(table[size_t(sum / n * 256 + levels[x])] ^ flip);
  }
}

}  // namespace

void BE_LocalDetailRow(uint8_t* Cells, const uint8_t* Pixels, const uint8_t* Levels, int32_t Count, int32_t Bpp,
                       int32_t N, bool Invert) {
  const Byte flip = Invert ? 255 : 0;  // 255 - v
  if (N == 3 && Bpp == 3)
    DetailRow<3, 3>(Cells, Pixels, Levels, Count, Bpp, N, flip);
  else if (N == 3 && Bpp == 4)
    DetailRow<3, 4>(Cells, Pixels, Levels, Count, Bpp, N, flip);
  else if (N == 1 && Bpp == 1)
    DetailRow<1, 1>(Cells, Pixels, Levels, Count, Bpp, N, flip);
  else
    DetailRow<0, 0>(Cells, Pixels, Levels, Count, Bpp, N, flip);
}

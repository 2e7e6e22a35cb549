// The editor's own sharpening: the luminance unsharp mask and the automatic sharpening.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BEMask.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/GBlur.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/VectorLevel.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

inline Byte Luminance(const uint8_t* p, bool colour) { return colour ? BEColor_GrayLevel(p[2], p[1], p[0]) : p[0]; }

// One row of the pass for pixels of Bpp bytes that are all channels (24-bit colour or 8-bit grey);
// Diff writes blend type 17, the difference between the old byte and the scaled one. A plain
// function on unaliased rows: a closure's bounds, read by reference, reload after every byte stored.
template <int32_t Bpp, bool Diff>
void UnsharpRow(uint8_t* __restrict d, const uint8_t* __restrict b, int32_t w, const float* __restrict factor) {
  for (int32_t x = 0; x < w; ++x, d += Bpp, b += Bpp) {
    const Byte lo = Luminance(d, Bpp == 3), lb = Luminance(b, Bpp == 3);
    const float k = factor[size_t(lo) * 256 + lb];
    for (int32_t c = 0; c < Bpp; ++c) {
      const Byte v = BEColor_ScaleByte(d[c], k);
      d[c] = Diff ? Byte(v > d[c] ? v - d[c] : d[c] - v) : v;
    }
  }
}

using TUnsharpRow = void (*)(uint8_t*, const uint8_t*, int32_t, const float*);

#if defined(__x86_64__)
// Eight 24-bit pixels at a time: channels in 32-bit lanes, the weighted luminance and each scaled
// byte in doubles, where they are exact, rounded to even as BEColor_GrayLevel and
// BEColor_ScaleByte round. No FMA: a fused product would round differently.
#define KG_AVX2 __attribute__((target("avx2")))

// Pixels 0..3 from the low half, 4..7 from the high one; byte Offset of each into a 32-bit lane.
KG_AVX2 inline __m256i ChannelLanes(__m256i px, int32_t offset) {
  const __m128i m = _mm_setr_epi8(char(offset), -1, -1, -1, char(offset + 3), -1, -1, -1, char(offset + 6), -1, -1, -1,
                                  char(offset + 9), -1, -1, -1);
  return _mm256_shuffle_epi8(px, _mm256_broadcastsi128_si256(m));
}

KG_AVX2 inline __m256i LoadPixels8(const uint8_t* p) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
}

// round-to-even(v) of an exact double below 2^51, as in BEColor_ScaleByte.
KG_AVX2 inline __m256d RoundEven(__m256d v) {
  const __m256d shift = _mm256_set1_pd(6755399441055744.0);
  return _mm256_sub_pd(_mm256_add_pd(v, shift), shift);
}

// Eight doubles' whole values as 32-bit lanes.
KG_AVX2 inline __m256i WholeLanes(__m256d lo, __m256d hi) {
  return _mm256_set_m128i(_mm256_cvtpd_epi32(hi), _mm256_cvtpd_epi32(lo));
}

// BEColor_GrayLevel of eight pixels whose channels are in lanes.
KG_AVX2 inline __m256i GrayLevels8(__m256i b, __m256i g, __m256i r) {
  using namespace BEColor_Detail;
  const __m256d wr = _mm256_set1_pd(double(GrayUnits(BE_GrayWeights[2]))),
                wg = _mm256_set1_pd(double(GrayUnits(BE_GrayWeights[1]))),
                wb = _mm256_set1_pd(double(GrayUnits(BE_GrayWeights[0])));
  const __m256d unit = _mm256_set1_pd(1.0 / double(int64_t(1) << GrayShift));
  __m256d y[2];
  for (int32_t h = 0; h < 2; ++h) {
    const __m128i bh = h ? _mm256_extracti128_si256(b, 1) : _mm256_castsi256_si128(b);
    const __m128i gh = h ? _mm256_extracti128_si256(g, 1) : _mm256_castsi256_si128(g);
    const __m128i rh = h ? _mm256_extracti128_si256(r, 1) : _mm256_castsi256_si128(r);
    // Each product and the sum are whole numbers below 2^36: exact.
    const __m256d sum = _mm256_add_pd(
        _mm256_add_pd(_mm256_mul_pd(wr, _mm256_cvtepi32_pd(rh)), _mm256_mul_pd(wg, _mm256_cvtepi32_pd(gh))),
        _mm256_mul_pd(wb, _mm256_cvtepi32_pd(bh)));
    y[h] = RoundEven(_mm256_mul_pd(sum, unit));
  }
  const __m256i mx = _mm256_max_epi32(r, _mm256_max_epi32(g, b)), mn = _mm256_min_epi32(r, _mm256_min_epi32(g, b));
  const __m256i light = _mm256_srli_epi32(_mm256_add_epi32(mx, mn), 1);
  const __m256i t = _mm256_add_epi32(_mm256_mullo_epi32(WholeLanes(y[0], y[1]), _mm256_set1_epi32(85)),
                                     _mm256_mullo_epi32(light, _mm256_set1_epi32(15)));
  // t / 100 for t up to 25500.
  return _mm256_srli_epi32(_mm256_mullo_epi32(t, _mm256_set1_epi32(5243)), 19);
}

// BEColor_ScaleByte of eight bytes in lanes by eight factors.
KG_AVX2 inline __m256i ScaleBytes8(__m256i c, __m256 k) {
  __m256d v[2];
  for (int32_t h = 0; h < 2; ++h) {
    const __m128i ch = h ? _mm256_extracti128_si256(c, 1) : _mm256_castsi256_si128(c);
    const __m128 kh = h ? _mm256_extractf128_ps(k, 1) : _mm256_castps256_ps128(k);
    v[h] = RoundEven(_mm256_mul_pd(_mm256_cvtepi32_pd(ch), _mm256_cvtps_pd(kh)));
    v[h] = _mm256_min_pd(_mm256_max_pd(v[h], _mm256_setzero_pd()), _mm256_set1_pd(255));
  }
  return WholeLanes(v[0], v[1]);
}

template <bool Diff>
KG_AVX2 void UnsharpRow3Avx2(uint8_t* __restrict d, const uint8_t* __restrict b, int32_t w,
                             const float* __restrict factor) {
  // Byte 0 of each lane to bytes 0..11 of each half.
  const __m256i pack =
      _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
  int32_t x = 0;
  // A block reads 28 bytes from its first pixel.
  for (; x + 10 <= w; x += 8, d += 24, b += 24) {
    const __m256i pd = LoadPixels8(d), pb = LoadPixels8(b);
    const __m256i c0 = ChannelLanes(pd, 0), c1 = ChannelLanes(pd, 1), c2 = ChannelLanes(pd, 2);
    const __m256i lo = GrayLevels8(c0, c1, c2);
    const __m256i lb = GrayLevels8(ChannelLanes(pb, 0), ChannelLanes(pb, 1), ChannelLanes(pb, 2));
    const __m256 k = _mm256_i32gather_ps(factor, _mm256_add_epi32(_mm256_slli_epi32(lo, 8), lb), 4);
    __m256i n0 = ScaleBytes8(c0, k), n1 = ScaleBytes8(c1, k), n2 = ScaleBytes8(c2, k);
    if (Diff) {
      n0 = _mm256_abs_epi32(_mm256_sub_epi32(c0, n0));
      n1 = _mm256_abs_epi32(_mm256_sub_epi32(c1, n1));
      n2 = _mm256_abs_epi32(_mm256_sub_epi32(c2, n2));
    }
    const __m256i px = _mm256_shuffle_epi8(
        _mm256_or_si256(n0, _mm256_or_si256(_mm256_slli_epi32(n1, 8), _mm256_slli_epi32(n2, 16))), pack);
    // The low half's four spare bytes are overwritten by the high half.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(px));
    const __m128i hi = _mm256_extracti128_si256(px, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 12), hi);
    const int32_t last = _mm_extract_epi32(hi, 2);
    std::memcpy(d + 20, &last, 4);
  }
  UnsharpRow<3, Diff>(d, b, w - x, factor);
}
#undef KG_AVX2
#endif

// The row function for a layout and blend type, or none where the pixel-by-pixel pass must run.
TUnsharpRow UnsharpRowFor(int32_t bpp, int32_t channels, bool colour, Byte mode) {
  if (channels != bpp || (mode != 0 && mode != 17)) return nullptr;
#if defined(__x86_64__)
  if (bpp == 3 && colour && VectorLevel_AtLeast(TVectorLevel::Avx2))
    return mode ? &UnsharpRow3Avx2<true> : &UnsharpRow3Avx2<false>;
#endif
  if (bpp == 3 && colour) return mode ? &UnsharpRow<3, true> : &UnsharpRow<3, false>;
  if (bpp == 1 && !colour) return mode ? &UnsharpRow<1, true> : &UnsharpRow<1, false>;
  return nullptr;
}

}  // namespace

void Tbitmapeditor::UnsharpMask(TBitmap* Bitmap, TInclusiveRect Rect, int32_t Power, int32_t Lighten, int32_t Darken,
                                Byte Soften, Byte Mode, float Base, double Radius) {
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  TbeProgressScope done(*this);
  // Each pixel reads only its own old value, so the pass takes it from Bitmap itself.
  TBitmap blurred;
  BE_CopyRect(blurred, *Bitmap, Rect);
  if (OnProgress) OnProgress(this, 25);
  GBlur_GaussianBlur(blurred, Radius);
  if (OnProgress) OnProgress(this, 60);
  auto table = std::make_unique<TbeToneTable2D>();
  UnsharpTable(*table, Power, Lighten, Darken, Soften, Base);
  // The scale of a pixel depends on its two grey levels only: one division per pair, not per pixel.
  std::vector<float> factor(size_t(256) * 256);
  for (size_t i = 0; i < factor.size(); ++i) factor[i] = BEColor_ScaleFactor(int32_t(i >> 8), (*table)[i]);
  if (OnProgress) OnProgress(this, 100);

  const int32_t bpp = f.BytesPerPixel, n = f.LastChannel + 1;
  const bool colour = f.Kind >= 2;
  // A colour pixel whose three bytes are equal (every pixel of an edge map) takes its level from a
  // table and scales one byte for all three.
  std::array<Byte, 256> greyLevel;
  for (int32_t v = 0; v < 256; ++v)
    greyLevel[size_t(v)] = Luminance(std::array<uint8_t, 3>{Byte(v), Byte(v), Byte(v)}.data(), colour);
  const TUnsharpRow row = UnsharpRowFor(bpp, n, colour, Mode);
  // The loops stop before the last row and column of the rectangle.
  BE_ParallelRows(f.Y0, f.Y1 - 1, int64_t(f.X1 - f.X0) * bpp * 8, [&](int32_t y0, int32_t y1) {
    // The first band runs on the calling thread: it alone reports progress.
    const bool reports = y0 == f.Y0;
    for (int32_t y = y0; y <= y1; ++y) {
      if (reports) ReportRowProgress(y, y0, y1 + 1);
      uint8_t* d = Bitmap->ScanLine(y) + size_t(f.X0) * bpp;
      const uint8_t* b = blurred.ScanLine(y - f.Y0);
      if (row) {
        row(d, b, f.X1 - f.X0, factor.data());
        continue;
      }
      for (int32_t x = f.X0; x < f.X1; ++x, d += bpp, b += bpp) {
        const bool greyD = !colour || (d[0] == d[1] && d[1] == d[2]);
        const Byte lo = greyD ? greyLevel[d[0]] : Luminance(d, colour);
        const Byte lb = !colour || (b[0] == b[1] && b[1] == b[2]) ? greyLevel[b[0]] : Luminance(b, colour);
        const float k = factor[size_t(lo) * 256 + lb];
        // In grey pictures byte 0 stands for all three channels.
        const Byte n0 = BEColor_ScaleByte(d[0], k);
        const Byte n1 = greyD ? n0 : BEColor_ScaleByte(d[1], k), n2 = greyD ? n0 : BEColor_ScaleByte(d[2], k);
        TbePixelValue v = BE_PixelFromBytes(n0, n1, n2);
        if (Mode != 0) v = BlendPixel(BE_LoadPixel(d, bpp), v, bpp, Mode, 0);
        BE_StorePixel(d, v, n);
      }
    }
  });
}

void Tbitmapeditor::AutoSharpen(TBitmap* Bitmap, TInclusiveRect Rect) {
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  const double a = (Bitmap->Width() + Bitmap->Height()) * 0.12 / 1400 + 1.2;
  const double base = std::min(3 * a, 7.0);
  TBitmap copy;
  BE_CopyRect(copy, *Bitmap, Rect);
  TBEMask mask;
  mask.LoadFromLocalDetail(&copy, int32_t(Round(a / 3)) + 2, false);
  // At the clipped corner, where the copy was cut from.
  mask.SetLeft(f.X0);
  mask.SetTop(f.Y0);
  UnsharpMask(&copy, BE_WholeRect(copy), int32_t(std::min<int64_t>(Round(4 * a) + 20, 40)), -10, -5,
              Byte(std::min<int64_t>(Round(3 * a) + 5, 40)), 0, float(base), a);
  mask.ApplyThroughMask(Bitmap, &copy, 255, 0, 1, 0);
}

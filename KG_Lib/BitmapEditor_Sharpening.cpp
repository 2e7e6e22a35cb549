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
// Several 24-bit pixels at a time (UnsharpRowsWide.inc): channels in 32-bit lanes, the weighted
// luminance and each scaled byte in doubles, where they are exact, rounded to even as
// BEColor_GrayLevel and BEColor_ScaleByte round. No FMA: a fused product would round differently.
// The operations of each width (N pixels a step, a step reading Reach pixels from its first):
//   I, F, D        N 32-bit lanes, N floats, half as many doubles; HalfI and HalfF a D's worth
//   Channels(p, c0, c1, c2), StorePixels(d, n0, n1, n2): the N pixels' channels in lanes and back
//   Factors(factor, lo, lb): Factor[Lo x 256 + Lb] of each lane
//   IAdd, IShr, IMax, IMin, MulSmall (a lane below 2^15 times a constant below 2^15), AbsDiff
//   HalfOf(i or f, h), DFrom (a HalfI or HalfF as doubles), DSplat, DAdd, DMul, DMin, DMax, DWhole
//   (to a HalfI, rounded in the processor's rounding), JoinI
namespace UnsharpSse2 {
using I = __m128i;
using F = __m128;
using D = __m128d;
constexpr int32_t N = 4, Reach = 4;
// SSE2 has no byte shuffle: the channels and the pixels go through their bytes.
inline void Channels(const uint8_t* p, I& c0, I& c1, I& c2) {
  c0 = _mm_setr_epi32(p[0], p[3], p[6], p[9]);
  c1 = _mm_setr_epi32(p[1], p[4], p[7], p[10]);
  c2 = _mm_setr_epi32(p[2], p[5], p[8], p[11]);
}
inline void StorePixels(uint8_t* d, I n0, I n1, I n2) {
  alignas(16) int32_t v[3][N];
  _mm_store_si128(reinterpret_cast<__m128i*>(v[0]), n0);
  _mm_store_si128(reinterpret_cast<__m128i*>(v[1]), n1);
  _mm_store_si128(reinterpret_cast<__m128i*>(v[2]), n2);
  for (int32_t q = 0; q < N; ++q, d += 3) {
    d[0] = uint8_t(v[0][q]);
    d[1] = uint8_t(v[1][q]);
    d[2] = uint8_t(v[2][q]);
  }
}
inline F Factors(const float* factor, I lo, I lb) {
  alignas(16) int32_t at[N];
  _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_add_epi32(_mm_slli_epi32(lo, 8), lb));
  return _mm_setr_ps(factor[at[0]], factor[at[1]], factor[at[2]], factor[at[3]]);
}
inline I IAdd(I a, I b) { return _mm_add_epi32(a, b); }
inline I IShr(I a, int32_t n) { return _mm_srli_epi32(a, n); }
inline I IMax(I a, I b) {
  const __m128i m = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}
inline I IMin(I a, I b) {
  const __m128i m = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a));
}
// The lanes' high halves are zero: one multiply-add of the 16-bit halves is the product.
inline I MulSmall(I a, int32_t c) { return _mm_madd_epi16(a, _mm_set1_epi32(c)); }
inline I AbsDiff(I a, I b) {
  const __m128i d = _mm_sub_epi32(a, b), m = _mm_srai_epi32(d, 31);
  return _mm_sub_epi32(_mm_xor_si128(d, m), m);
}
inline __m128i HalfOf(I v, int32_t h) { return h ? _mm_shuffle_epi32(v, 0xEE) : v; }
inline __m128 HalfOf(F v, int32_t h) { return h ? _mm_movehl_ps(v, v) : v; }
inline D DFrom(__m128i v) { return _mm_cvtepi32_pd(v); }
inline D DFrom(__m128 v) { return _mm_cvtps_pd(v); }
inline D DSplat(double v) { return _mm_set1_pd(v); }
inline D DAdd(D a, D b) { return _mm_add_pd(a, b); }
inline D DSub(D a, D b) { return _mm_sub_pd(a, b); }
inline D DMul(D a, D b) { return _mm_mul_pd(a, b); }
inline D DMin(D a, D b) { return _mm_min_pd(a, b); }
inline D DMax(D a, D b) { return _mm_max_pd(a, b); }
inline __m128i DWhole(D v) { return _mm_cvtpd_epi32(v); }
inline I JoinI(__m128i lo, __m128i hi) { return _mm_unpacklo_epi64(lo, hi); }
#define KG_WIDE
#include "KG_Lib/UnsharpRowsWide.inc"
#undef KG_WIDE
}  // namespace UnsharpSse2

#define KG_AVX2 __attribute__((target("avx2")))
namespace UnsharpAvx2 {
using I = __m256i;
using F = __m256;
using D = __m256d;
// A step reads 28 bytes from its first pixel.
constexpr int32_t N = 8, Reach = 10;
// Pixels 0..3 from the low half, 4..7 from the high one; byte Offset of each into a 32-bit lane.
KG_AVX2 inline __m256i ChannelLanes(__m256i px, int32_t offset) {
  const __m128i m = _mm_setr_epi8(char(offset), -1, -1, -1, char(offset + 3), -1, -1, -1, char(offset + 6), -1, -1, -1,
                                  char(offset + 9), -1, -1, -1);
  return _mm256_shuffle_epi8(px, _mm256_broadcastsi128_si256(m));
}
KG_AVX2 inline void Channels(const uint8_t* p, I& c0, I& c1, I& c2) {
  const __m256i px =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
  c0 = ChannelLanes(px, 0);
  c1 = ChannelLanes(px, 1);
  c2 = ChannelLanes(px, 2);
}
KG_AVX2 inline void StorePixels(uint8_t* d, I n0, I n1, I n2) {
  // Byte 0 of each lane to bytes 0..11 of each half.
  const __m256i pack =
      _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
  const __m256i px = _mm256_shuffle_epi8(
      _mm256_or_si256(n0, _mm256_or_si256(_mm256_slli_epi32(n1, 8), _mm256_slli_epi32(n2, 16))), pack);
  // The low half's four spare bytes are overwritten by the high half.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(px));
  const __m128i hi = _mm256_extracti128_si256(px, 1);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 12), hi);
  const int32_t last = _mm_extract_epi32(hi, 2);
  std::memcpy(d + 20, &last, 4);
}
KG_AVX2 inline F Factors(const float* factor, I lo, I lb) {
  return _mm256_i32gather_ps(factor, _mm256_add_epi32(_mm256_slli_epi32(lo, 8), lb), 4);
}
KG_AVX2 inline I IAdd(I a, I b) { return _mm256_add_epi32(a, b); }
KG_AVX2 inline I IShr(I a, int32_t n) { return _mm256_srli_epi32(a, n); }
KG_AVX2 inline I IMax(I a, I b) { return _mm256_max_epi32(a, b); }
KG_AVX2 inline I IMin(I a, I b) { return _mm256_min_epi32(a, b); }
KG_AVX2 inline I MulSmall(I a, int32_t c) { return _mm256_mullo_epi32(a, _mm256_set1_epi32(c)); }
KG_AVX2 inline I AbsDiff(I a, I b) { return _mm256_abs_epi32(_mm256_sub_epi32(a, b)); }
KG_AVX2 inline __m128i HalfOf(I v, int32_t h) { return h ? _mm256_extracti128_si256(v, 1) : _mm256_castsi256_si128(v); }
KG_AVX2 inline __m128 HalfOf(F v, int32_t h) { return h ? _mm256_extractf128_ps(v, 1) : _mm256_castps256_ps128(v); }
KG_AVX2 inline D DFrom(__m128i v) { return _mm256_cvtepi32_pd(v); }
KG_AVX2 inline D DFrom(__m128 v) { return _mm256_cvtps_pd(v); }
KG_AVX2 inline D DSplat(double v) { return _mm256_set1_pd(v); }
KG_AVX2 inline D DAdd(D a, D b) { return _mm256_add_pd(a, b); }
KG_AVX2 inline D DSub(D a, D b) { return _mm256_sub_pd(a, b); }
KG_AVX2 inline D DMul(D a, D b) { return _mm256_mul_pd(a, b); }
KG_AVX2 inline D DMin(D a, D b) { return _mm256_min_pd(a, b); }
KG_AVX2 inline D DMax(D a, D b) { return _mm256_max_pd(a, b); }
KG_AVX2 inline __m128i DWhole(D v) { return _mm256_cvtpd_epi32(v); }
KG_AVX2 inline I JoinI(__m128i lo, __m128i hi) { return _mm256_set_m128i(hi, lo); }
#define KG_WIDE KG_AVX2
#include "KG_Lib/UnsharpRowsWide.inc"
#undef KG_WIDE
}  // namespace UnsharpAvx2
#undef KG_AVX2
#endif

// The row function for a layout and blend type, or none where the pixel-by-pixel pass must run.
TUnsharpRow UnsharpRowFor(int32_t bpp, int32_t channels, bool colour, Byte mode) {
  if (channels != bpp || (mode != 0 && mode != 17)) return nullptr;
#if defined(__x86_64__)
  if (bpp == 3 && colour && VectorLevel_AtLeast(TVectorLevel::Avx2))
    return mode ? &UnsharpAvx2::UnsharpRow3<true> : &UnsharpAvx2::UnsharpRow3<false>;
  if (bpp == 3 && colour) return mode ? &UnsharpSse2::UnsharpRow3<true> : &UnsharpSse2::UnsharpRow3<false>;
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

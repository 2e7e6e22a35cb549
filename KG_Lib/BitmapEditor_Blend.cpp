// The editor's blend types, the bitmap blends built on them, inversion, and the two-colour
// routines of the colour blend types.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorLoop.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

using ext = long double;

namespace {

inline Byte ClampByte(int64_t v) { return Byte(v < 0 ? 0 : (v > 255 ? 255 : v)); }

inline Byte R_(TbePixelValue v) { return BE_PixelByte(v, 2); }
inline Byte G_(TbePixelValue v) { return BE_PixelByte(v, 1); }
inline Byte B_(TbePixelValue v) { return BE_PixelByte(v, 0); }

// A's pixel with red, green and blue replaced.
inline TbePixelValue WithRGB(TbePixelValue a, Byte r, Byte g, Byte b) {
  return BE_PixelFromBytes(b, g, r, BE_PixelByte(a, 3));
}

}  // namespace

// ---- Two-colour routines ----

TbePixelValue BE_MixSaturationHSV(TbePixelValue A, TbePixelValue B, float X) {
  float ha, sa, va, hb, sb, vb;
  BEColor_ColorToHSV(ha, sa, va, A);
  BEColor_ColorToHSV(hb, sb, vb, B);
  TRGBTriple t{B_(A), G_(A), R_(A)};
  BEColor_HSVToTriple(t, hb, float(ext(X) * sa + (1 - ext(X)) * sb), vb);
  return WithRGB(A, t.rgbtRed, t.rgbtGreen, t.rgbtBlue);
}

namespace {

// The hue, lightness and saturation of each grey, made once by the same conversion: the colour
// types meet grey bases often (a grey lightness under the colours of the original).
struct TGreyHSL {
  float H[256], L[256], S[256];
  TGreyHSL() {
    for (int32_t v = 0; v < 256; ++v) BEColor_RGBToHSL(Byte(v), Byte(v), Byte(v), H[v], L[v], S[v]);
  }
};

// B's hue over A's lightness, with B's or A's saturation.
TbePixelValue HueOverLightness(TbePixelValue A, TbePixelValue B, bool saturationOfB) {
  static const TGreyHSL grey;
  float ha = 0, la, sa = 0, hb, lb, sb;
  if (R_(A) == G_(A) && G_(A) == B_(A)) {
    ha = grey.H[R_(A)];
    la = grey.L[R_(A)];
    sa = grey.S[R_(A)];
  } else if (saturationOfB) {
    la = BEColor_LightnessOf(R_(A), G_(A), B_(A));  // A's hue and saturation go unused
  } else {
    BEColor_RGBToHSL(R_(A), G_(A), B_(A), ha, la, sa);
  }
  BEColor_RGBToHSL(R_(B), G_(B), B_(B), hb, lb, sb);
  Byte r, g, b;
  BEColor_HSLToRGB(r, g, b, hb, la, saturationOfB ? sb : sa);
  return WithRGB(A, r, g, b);
}

}  // namespace

TbePixelValue BE_ColorOverLightness(TbePixelValue A, TbePixelValue B) { return HueOverLightness(A, B, true); }

TbePixelValue BE_HueOverColor(TbePixelValue A, TbePixelValue B) { return HueOverLightness(A, B, false); }

TbePixelValue BE_TransferLuminance(TbePixelValue A, TbePixelValue B) {
  const int64_t la = Round(0.3L * R_(A) + 0.6L * G_(A) + 0.1L * B_(A));
  const int64_t lb = Round(0.3L * R_(B) + 0.6L * G_(B) + 0.1L * B_(B));
  auto scale = [&](Byte c) { return ClampByte(Round(ext(c) * la / (lb + 1))); };
  return WithRGB(A, scale(R_(B)), scale(G_(B)), scale(B_(B)));
}

TbePixelValue BE_SimilarityRecolor(TbePixelValue A, TbePixelValue B) {
  float ha, la, sa, hb, lb, sb;
  BEColor_RGBToHSL(R_(A), G_(A), B_(A), ha, la, sa);
  BEColor_RGBToHSL(R_(B), G_(B), B_(B), hb, lb, sb);
  int32_t diff = 0;
  for (int32_t i = 0; i < 3; ++i) diff = std::max(diff, std::abs(int32_t(BE_PixelByte(A, i)) - BE_PixelByte(B, i)));
  const float t = std::min(float(diff / ext(125)), 1.0f);
  const ext c = std::max(1 - t / 1.5L, 0.01L);
  const ext p = std::max(0.0L, 1 - std::fabs(ext(sb) - sa) * 2.5L * sb);
  const ext q = std::max(0.0L, 1 - std::fabs(ext(lb) - la) * 3);
  const ext w = std::sqrt(q * p * c);
  const ext upper = (1.2L + c) * sa;
  const ext lower = 0.9L * sa - (q * c / 2 + c / 2) * (1 - ext(la)) * (1.5L - sa);
  if (sb > upper)
    sb = float(upper);
  else if (sb < lower)
    sb = float(lower);
  Byte r, g, b;
  BEColor_HSLToRGB(r, g, b, hb, lb, sb);
  auto mix = [&](Byte ca, Byte cb) { return ClampByte(Round((1 - w) * ca + w * cb)); };
  return WithRGB(A, mix(R_(A), r), mix(G_(A), g), mix(B_(A), b));
}

// ---- Blend types ----

Byte Tbitmapeditor::BlendChannel(int32_t a, int32_t b, Byte Mode, int32_t Keep) {
  int32_t v;
  switch (Mode) {
    case 1: v = (a * a + 2 * a * b - (2 * a * a * b) / 255) / 255; break;
    case 3: v = (a + b) / 2; break;
    case 4: {
      const int32_t e = a * b / 255;
      v = ((a + b - e) * b + (255 - b) * e) / 255;
      break;
    }
    case 5: v = int32_t(std::min<int64_t>(255, Round(a + ext(a) * b / 255))); break;
    case 6: v = b == 255 ? 255 : std::min(255, a * 256 / (255 - b)); break;
    case 7: v = b == 0 ? 0 : std::max(0, 255 - (255 - a) * 256 / b); break;
    case 8: v = std::max(0, a - (255 - a) * (255 - b) / 255); break;
    case 9: v = b == 255 ? 255 : std::min(255, a * a / (255 - b)); break;
    case 10: v = a == 255 ? 255 : std::min(255, b * b / (255 - a)); break;
    case 11: v = b == 0 ? 0 : std::max(0, 255 - (255 - a) * (255 - a) / b); break;
    case 12: v = a == 0 ? 0 : std::max(0, 255 - (255 - b) * (255 - b) / a); break;
    case 13: v = Clamp8(a + 2 * b - 256); break;
    case 14: v = std::min(a + b, 255); break;
    case 15: v = a * b / 255; break;
    case 16: v = 255 - (255 - a) * (255 - b) / 255; break;
    case 17: v = std::abs(a - b); break;
    case 25: v = std::min(a, b); break;
    case 26: v = std::max(a, b); break;
    default: v = b; break;  // 0, 2, 18-24, 27 and above
  }
  return KeepOver(a, v, Keep);
}

uint32_t Tbitmapeditor::BlendPixel(uint32_t A, uint32_t B, int32_t N, Byte Mode, int32_t Keep) {
  N = std::min(N, 4);
  TbePixelValue result = A;
  auto setByte = [&](int32_t i, Byte v) {
    result = (result & ~(TbePixelValue(0xFF) << (8 * i))) | (TbePixelValue(v) << (8 * i));
  };
  switch (Mode) {
    case 2: {  // mix with the luminance of the base
      int32_t l = 0;
      for (int32_t i = 0; i < N; ++i) l += int32_t(Round(double(BE_PixelByte(A, i)) * BE_MixWeights[size_t(i)]));
      for (int32_t i = 0; i < N; ++i) {
        const int32_t b = BE_PixelByte(B, i);
        const int32_t e = b * l / 255;
        int32_t v = Clamp8(((b + l - e) * l + (255 - l) * e) / 255);
        if (Keep > 0) v = BlendChannel(BE_PixelByte(A, i), v, 0, Keep);
        setByte(i, Byte(v));
      }
      return result;
    }
    case 18: return BE_MixSaturationHSV(A, B, 1.0f);
    case 19: return BE_MixSaturationHSV(A, B, 0.5f);
    case 20: return BE_ColorOverLightness(A, B);
    case 21: return BE_HueOverColor(A, B);
    case 22:
    case 23:
    case 24: {
      const TbePixelValue r = Mode == 22 ? BE_TransferLuminance(A, B)
                              : Mode == 23 ? BE_HueOverColor(A, B)
                                           : BE_SimilarityRecolor(A, B);
      // A's luma with r's chroma.
      float ya, cra, cba, yr, crr, cbr;
      BEColor_RGBToYCbCr(R_(A), G_(A), B_(A), ya, cra, cba);
      BEColor_RGBToYCbCr(R_(r), G_(r), B_(r), yr, crr, cbr);
      int32_t red, green, blue;
      BEColor_YCbCrToRGB(red, green, blue, ya, crr, cbr);
      return WithRGB(A, Byte(red), Byte(green), Byte(blue));
    }
    case 27: {  // soft light with the negative's luminance
      int32_t l = 0;
      for (int32_t i = 0; i < N; ++i)
        l += int32_t(Round(double(255 - BE_PixelByte(B, i)) * BE_GrayWeights[size_t(i)]));
      for (int32_t i = 0; i < N; ++i) setByte(i, BlendChannel(BE_PixelByte(A, i), l, 1, Keep));
      return result;
    }
    case 28: {  // noisy difference mix
      const int32_t r = Random(255 - Keep);
      const int32_t mean = (BE_PixelByte(A, 0) + BE_PixelByte(A, 1) + BE_PixelByte(A, 2)) / 3;
      int32_t d = 0;
      for (int32_t i = 2; i >= 0; --i) d += std::abs(int32_t(BE_PixelByte(B, i)) - BE_PixelByte(A, i));
      d /= 3;
      const float h = std::min(float(ext(d) / (mean + 1)), 1.0f);
      const int32_t m = int32_t(Round(ext(r) * h + (1 - ext(h)) * (255 - r)));
      for (int32_t i = 0; i < N; ++i) setByte(i, BlendChannel(BE_PixelByte(A, i), BE_PixelByte(B, i), 0, 255 - m));
      return result;
    }
    default:
      for (int32_t i = 0; i < N; ++i) setByte(i, BlendChannel(BE_PixelByte(A, i), BE_PixelByte(B, i), Mode, Keep));
      return result;
  }
}

void Tbitmapeditor::SetMixWeights(TColor Color) {
  const int32_t r = GetRValue(Color), b = GetBValue(Color);
  const float x = float(ext(b) / std::max(1, r + b));
  for (size_t i = 0; i < 4; ++i) BE_MixWeights[i] = float(x * ext(BE_MixWeightsA[i]) + (1 - ext(x)) * BE_MixWeightsB[i]);
}

namespace {

// 255 - each of N bytes, in blocks of a fixed count the compiler puts in vectors.
void InvertBytes(uint8_t* p, int32_t n) {
  int32_t i = 0;
  for (; i + 64 <= n; i += 64)
    for (int32_t j = 0; j < 64; ++j) p[i + j] = Byte(255 - p[i + j]);
  for (; i < n; ++i) p[i] = Byte(255 - p[i]);
}

// Dst := (Dst x Keep + (255 - Keep) x Src) / 255 over N bytes, the plain type's KeepOver (at a Keep
// of 0 it gives Src, as KeepOver does). The mix is at most 255 x 255, so it and
// (v + 1 + (v >> 8)) >> 8, which is v / 255 there, fit in 16 bits: blocks of a fixed count go in
// vectors.
void PlainMixBytes(uint8_t* __restrict dst, const uint8_t* __restrict src, int32_t n, uint8_t keep) {
  auto mix = [keep](uint8_t a, uint8_t b) {
    const uint16_t v = uint16_t(uint16_t(a * keep) + uint16_t((255 - keep) * b));
    return uint8_t((v + 1 + (v >> 8)) >> 8);
  };
  int32_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (int32_t j = 0; j < 32; ++j) dst[i + j] = mix(dst[i + j], src[i + j]);
  for (; i < n; ++i) dst[i] = mix(dst[i], src[i]);
}

// The per-channel types depend on (a, b) only: one table per call serves every pixel.
struct TbeBlendTable {
  std::vector<Byte> T;  // [a * 256 + b]
  // The plain type at a keep of a byte mixes by its formula rather than the table.
  bool Plain;
  uint8_t Keep;
  TbeBlendTable(Byte mode, int32_t keep) : T(65536), Plain(mode == 0 && keep >= 0 && keep <= 255), Keep(uint8_t(keep)) {
    for (int32_t a = 0; a < 256; ++a)
      for (int32_t b = 0; b < 256; ++b) T[size_t(a * 256 + b)] = Tbitmapeditor::BlendChannel(a, b, mode, keep);
  }
  // Blends Count pixels of Src over Dst, channel by channel.
  void Row(uint8_t* __restrict dst, const uint8_t* __restrict src, int32_t count, int32_t bpp, int32_t channels) const {
    const Byte* t = T.data();
    if (channels == bpp && Plain) {
      PlainMixBytes(dst, src, count * bpp, Keep);
      return;
    }
    if (channels == bpp) {
      const int32_t n = count * bpp;
      for (int32_t i = 0; i < n; ++i) dst[i] = t[(dst[i] << 8) | src[i]];
      return;
    }
    for (int32_t x = 0; x < count; ++x, dst += bpp, src += bpp)
      for (int32_t c = 0; c < channels; ++c) dst[c] = t[(dst[c] << 8) | src[c]];
  }
};

// The results of one blend by the pair of pixels, for the types that depend on the two pixels
// alone (not the noisy one) on pictures of up to three bytes a pixel: a photo meets the same
// pair again and again, and a colour type's pixel costs a hundred times a look-up. A pair and its
// result sit side by side, so a look-up touches one cache line. Each thread keeps its own, emptied
// when a new blend starts.
struct TBlendMemo {
  static constexpr int32_t Bits = 16;
  static constexpr uint64_t Unused = ~uint64_t(0);
  struct TEntry {
    uint64_t Pair;
    TbePixelValue Result;
  };
  uint64_t Blend = 0;
  std::vector<TEntry> Entries;
};
std::atomic<uint64_t> BlendsStarted{0};
thread_local TBlendMemo Memo;

bool Memorable(Byte mode, int32_t bpp) { return mode != 28 && bpp <= 3; }

// Blends one row through the thread's memo. Bytes, when not 0, is the pixel's size and its
// channels both.
template <int32_t Bytes>
void MemoRow(TBlendMemo& m, uint8_t* dst, const uint8_t* src, int32_t count, int32_t bpp, int32_t channels, Byte mode,
             int32_t keep) {
  if constexpr (Bytes != 0) bpp = channels = Bytes;
  const int32_t load = std::min(bpp, 4);
  TBlendMemo::TEntry* const entries = m.Entries.data();
  // Neighbours often repeat the pair before them: that one is kept at hand.
  uint64_t lastPair = TBlendMemo::Unused;
  TbePixelValue last = 0;
  for (int32_t x = 0; x < count; ++x, dst += bpp, src += bpp) {
    const TbePixelValue a = BE_LoadPixel(dst, load), b = BE_LoadPixel(src, load);
    // Over white or black lightness leaves no room for a hue: the base stays as it is. A sketch's
    // paper is white, and each new colour over it would otherwise be a miss.
    if constexpr (Bytes == 3)
      if (mode == 20 && (a == 0xFFFFFFu || a == 0)) continue;
    const uint64_t pair = uint64_t(a) << 24 | b;
    if (pair != lastPair) {
      TBlendMemo::TEntry& e = entries[(pair * 0x9E3779B97F4A7C15ull) >> (64 - TBlendMemo::Bits)];
      if (e.Pair != pair) {
        e.Pair = pair;
        e.Result = Tbitmapeditor::BlendPixel(a, b, channels, mode, keep);
      }
      lastPair = pair;
      last = e.Result;
    }
    BE_StorePixel(dst, last, channels);
  }
}

// Blends one row through BlendPixel. Only the pixel's own channels are read and written, so
// 8- and 16-bit pictures compute their one or two bytes. Blend, when not 0, names the blend the
// row belongs to, whose results by pair its thread remembers.
void BlendPixelRow(uint8_t* dst, const uint8_t* src, int32_t count, int32_t bpp, int32_t channels, Byte mode,
                   int32_t keep, uint64_t blend = 0) {
  const int32_t load = std::min(bpp, 4);
  if (blend == 0) {
    for (int32_t x = 0; x < count; ++x, dst += bpp, src += bpp) {
      const TbePixelValue r =
          Tbitmapeditor::BlendPixel(BE_LoadPixel(dst, load), BE_LoadPixel(src, load), channels, mode, keep);
      BE_StorePixel(dst, r, channels);
    }
    return;
  }
  TBlendMemo& m = Memo;
  if (m.Blend != blend) {
    m.Blend = blend;
    m.Entries.assign(size_t(1) << TBlendMemo::Bits, TBlendMemo::TEntry{TBlendMemo::Unused, 0});
  }
  // The photo's own case, three bytes read and written, has the byte count fixed for the compiler.
  if (bpp == 3 && channels == 3)
    MemoRow<3>(m, dst, src, count, 3, 3, mode, keep);
  else
    MemoRow<0>(m, dst, src, count, bpp, channels, mode, keep);
}

}  // namespace

void Tbitmapeditor::BlendBitmap(TBitmap* Top, TBitmap* Dest, Byte Mode, int32_t Opacity, TRect Rect, TPoint Point) {
  if (!Top || !Dest || Top->PixelFormat() != Dest->PixelFormat()) return;
  const Byte kind = BE_PixelFormatKind(*Dest);
  if (kind == 4 || Top->Empty() || Dest->Empty()) return;
  const int32_t keep = 255 - Opacity;
  TbeOpFrame f;
  f.Bitmap = Dest;
  f.Kind = kind;
  BE_PixelLayout(f.BytesPerPixel, f.LastChannel, kind, false);
  f.X0 = std::max(Rect.Left, Point.X);
  f.Y0 = std::max(Rect.Top, Point.Y);
  f.X1 = std::min(Rect.Right - 1, Point.X + Top->Width() - 1);
  f.Y1 = std::min(Rect.Bottom - 1, Point.Y + Top->Height() - 1);
  // A rectangle reaching outside Dest would write outside its rows: keep to Dest.
  f.X0 = std::max(f.X0, 0);
  f.Y0 = std::max(f.Y0, 0);
  f.X1 = std::min(f.X1, Dest->Width() - 1);
  f.Y1 = std::min(f.Y1, Dest->Height() - 1);
  if (f.X1 < f.X0 || f.Y1 < f.Y0) return;
  const int32_t bpp = f.BytesPerPixel, channels = f.LastChannel + 1, count = f.X1 - f.X0 + 1;
  if (IsPixelBlend(Mode)) {
    const uint64_t blend = Memorable(Mode, bpp) ? ++BlendsStarted : 0;
    BE_ForEachRow(*this, f, false, [&](int32_t y, uint8_t* row) {
      const uint8_t* src = Top->ScanLine(y - Point.Y) + (f.X0 - Point.X) * bpp;
      BlendPixelRow(row + f.X0 * bpp, src, count, bpp, channels, Mode, keep, blend);
    });
    return;
  }
  const TbeBlendTable table(Mode, keep);
  BE_ForEachRow(*this, f, false, [&](int32_t y, uint8_t* row) {
    table.Row(row + f.X0 * bpp, Top->ScanLine(y - Point.Y) + (f.X0 - Point.X) * bpp, count, bpp, channels);
  });
}

void Tbitmapeditor::BlendShifted(TBitmap* Bitmap, TInclusiveRect Rect, Byte Mode, int32_t DY, int32_t DX) {
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  TBitmap copy;
  copy.Assign(*Bitmap);
  copy.Canvas().CopyRect(::Rect(f.X0 + DX, f.Y0 + DY, f.X1 + DX, f.Y1 + DY), Bitmap->Canvas(),
                         ::Rect(f.X0, f.Y0, f.X1, f.Y1));
  const int32_t bpp = f.BytesPerPixel, channels = f.LastChannel + 1, count = f.X1 - f.X0 + 1;
  if (IsPixelBlend(Mode)) {
    for (int32_t y = f.Y0; y <= f.Y1; ++y)
      BlendPixelRow(Bitmap->ScanLine(y) + f.X0 * bpp, copy.ScanLine(y) + f.X0 * bpp, count, bpp, channels, Mode, 0);
    return;
  }
  const TbeBlendTable table(Mode, 0);
  for (int32_t y = f.Y0; y <= f.Y1; ++y)
    table.Row(Bitmap->ScanLine(y) + f.X0 * bpp, copy.ScanLine(y) + f.X0 * bpp, count, bpp, channels);
}

void Tbitmapeditor::Invert(TBitmap* Bitmap, TInclusiveRect Rect) {
  TbeOpFrame f;
  if (!BeginOp(Bitmap, Rect, f)) return;
  const int32_t bpp = f.BytesPerPixel, count = f.X1 - f.X0 + 1;
  BE_ForEachRow(*this, f, true, [&](int32_t, uint8_t* row) {
    uint8_t* p = row + f.X0 * bpp;
    if (f.Kind == 3) {  // blue, green and red; the fourth byte stays
      for (int32_t x = 0; x < count; ++x, p += 4) {
        p[0] = Byte(255 - p[0]);
        p[1] = Byte(255 - p[1]);
        p[2] = Byte(255 - p[2]);
      }
      return;
    }
    InvertBytes(p, count * bpp);
  });
}

// Shared steps of the readers and writers: buffers on huge pages, choosing the depth and reducing
// colours.
#include "platform/imaging/IECodecs.h"

#include <algorithm>

#include "platform/imaging/IEQuantize.h"
#include "platform/vcl/MemoryRoom.h"

namespace IECodec {

namespace {
// The linear search stays cheap because the list never grows past n entries: with n = 2, the third
// distinct colour ends the scan. A picture without pixels passes.
bool HasAtMostColors(const TIEBitmap& picture, size_t n) {
  std::vector<uint32_t> seen;
  for (int32_t y = 0; y < picture.Height(); ++y) {
    const uint8_t* p = picture.ScanLine(y);
    for (int32_t x = 0; x < picture.Width(); ++x, p += 3) {
      const uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      if (std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
      if (seen.size() == n) return false;
      seen.push_back(v);
    }
  }
  return true;
}
}  // namespace

THugePageBytes HugePageBytes(qsizetype room) {
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  // A small buffer would be rounded up to a whole huge page, zeroed, for a few pages' worth.
  if (room < qsizetype(2 * kHuge)) return THugePageBytes{QByteArray(room, Qt::Uninitialized), 0};
  // Rounds up to whole huge pages, and the allocation adds one more so that an aligned start fits
  // inside: 5 MiB of room becomes 6 MiB within an 8 MiB buffer.
  const qsizetype whole = qsizetype((uintptr_t(room) + kHuge - 1) & ~(kHuge - 1));
  KG_RequirePixelRoom(size_t(whole + qsizetype(kHuge)));
  THugePageBytes out{QByteArray(whole + qsizetype(kHuge), Qt::Uninitialized), 0};
  const uintptr_t base = reinterpret_cast<uintptr_t>(out.Bytes.data());
  // The distance to the next 2 MiB boundary, 0 when already on one. Usable bytes begin here, not
  // at the buffer's front, and are uninitialized.
  out.Start = qsizetype(((base + kHuge - 1) & ~(kHuge - 1)) - base);
  KG_AdviseHugePages(out.Bytes.data() + out.Start, size_t(whole));
  return out;
}

int32_t RequestedBits(const TIOParams& params) {
  const int32_t bits = std::clamp(params.BitsPerSample, 1, 16);
  const int32_t samples = std::clamp(params.SamplesPerPixel, 1, 4);
  // One sample is capped at 8 bits, so a request for 16 gives 8. With more samples the bit count
  // is ignored: two or three give 24, or 32 with AlphaMode.
  if (samples == 1) return std::min(bits, 8);
  if (samples == 4 || params.AlphaMode) return 32;
  return 24;
}

void PrepareIndexed(const TIEBitmap& picture, int32_t bits, bool dither, TWritePixels& out) {
  out.Kind = TWritePixels::Indexed;
  out.Bits = std::clamp(bits, 1, 8);
  // A picture of just red and blue keeps to the palette route; one with a third colour is cut to
  // black and white. The pixel scan runs only for one bit without dithering.
  if (out.Bits == 1 && !dither && !HasAtMostColors(picture, 2)) return PrepareThreshold(picture, out);
  out.Palette = IE_MedianCutPalette(picture, 1 << out.Bits);
  out.Values = IE_MapToPalette(picture, out.Palette, dither);
}

void PrepareThreshold(const TIEBitmap& picture, TWritePixels& out) {
  out.Kind = TWritePixels::Indexed;
  out.Bits = 1;
  out.Palette = {clBlack, clWhite};
  const int32_t w = picture.Width(), h = picture.Height();
  out.Values.resize(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* p = picture.ScanLine(y);
    uint8_t* o = out.Values.data() + size_t(y) * size_t(w);
    // Rows hold blue first, hence the reversed arguments. The result is an index into the palette
    // above, so white must stay second.
    for (int32_t x = 0; x < w; ++x, p += 3) o[x] = Luma(p[2], p[1], p[0]) >= 128 ? 1 : 0;
  }
}

void PrepareGrey(const TIEBitmap& picture, TWritePixels& out) {
  out.Kind = TWritePixels::Grey;
  out.Bits = 8;
  const int32_t w = picture.Width(), h = picture.Height();
  out.Values.resize(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* p = picture.ScanLine(y);
    uint8_t* o = out.Values.data() + size_t(y) * size_t(w);
    for (int32_t x = 0; x < w; ++x, p += 3) o[x] = Luma(p[2], p[1], p[0]);
  }
}

void IndexesToRow(const uint8_t* idx, int32_t w, const std::vector<TColor>& pal, uint8_t* bgr) {
  for (int32_t x = 0; x < w; ++x, bgr += 3) {
    const uint8_t i = idx[x];
    // An index beyond the palette becomes black instead of reading past its end.
    const TColor c = i < pal.size() ? pal[i] : clBlack;
    bgr[0] = GetBValue(c);
    bgr[1] = GetGValue(c);
    bgr[2] = GetRValue(c);
  }
}

}  // namespace IECodec

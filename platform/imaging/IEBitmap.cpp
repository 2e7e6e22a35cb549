/*
 * Keeps a picture as 24-bit rows plus an optional alpha plane, where an empty plane means opaque.
 * Reads go through Src, which prefers a borrowed bitmap to the owned one, while the non-const
 * ScanLine reaches the owned one. Methods that load or resize the picture therefore drop the
 * borrowed pointer and the old plane, whose rows are found by the current width. Alpha is either
 * carried along, converted to the fourth byte, or blended away over a background.
 */
#include "platform/imaging/IEBitmap.h"

#include <cstring>

#include "platform/vcl/SysUtils.h"

TIELimits& IE_Limits() {
  static TIELimits limits;
  return limits;
}

void IE_CheckSize(int64_t width, int64_t height) {
  const TIELimits& l = IE_Limits();
  if (width <= 0 || height <= 0)
    throw EInvalidGraphic(QStringLiteral("the picture has no pixels"));
  // Sides are tested first. Under the default limits 25000 x 25000 passes that test but fails on
  // its 625,000,000 pixels.
  if (width > l.MaxSide || height > l.MaxSide || width * height > l.MaxPixels)
    throw EInvalidGraphic(QStringLiteral("the picture is too large (%1 x %2 pixels)").arg(width).arg(height));
}

TIEBitmap::TIEBitmap() : Bits(std::make_unique<TBitmap>()) { Bits->SetPixelFormat(pf24bit); }

TIEBitmap::TIEBitmap(const TIEBitmap& other) : TIEBitmap() { *this = other; }

TIEBitmap& TIEBitmap::operator=(const TIEBitmap& other) {
  if (this != &other) {
    // Reading through Src gives the copy its own pixels even when the other picture only borrows
    // them.
    Bits->Assign(other.Src());
    Borrowed = nullptr;
    Alpha = other.Alpha;
  }
  return *this;
}

TIEBitmap::TIEBitmap(TIEBitmap&& other) noexcept
    : Bits(std::move(other.Bits)), Borrowed(other.Borrowed), Alpha(std::move(other.Alpha)) {
  // Bits is dereferenced without a null test throughout, so the moved-from picture needs a bitmap
  // of its own.
  other.Bits = std::make_unique<TBitmap>();
  other.Bits->SetPixelFormat(pf24bit);
  other.Borrowed = nullptr;
}

TIEBitmap& TIEBitmap::operator=(TIEBitmap&& other) noexcept {
  if (this != &other) {
    Bits.swap(other.Bits);
    std::swap(Borrowed, other.Borrowed);
    Alpha.swap(other.Alpha);
    other.Alpha.clear();
    other.Borrowed = nullptr;
  }
  return *this;
}

TIEBitmap TIEBitmap::Borrowing(const TBitmap& bitmap) {
  TIEBitmap view;
  view.Borrowed = &bitmap;
  return view;
}

TIEBitmap::~TIEBitmap() = default;

void TIEBitmap::Allocate(int32_t width, int32_t height) {
  // Comes before any change, so a refused size leaves the picture as it was.
  IE_CheckSize(width, height);
  Alpha.clear();
  Borrowed = nullptr;
  if (Width() == width && Height() == height && Bits->PixelFormat() == pf24bit) {
    for (int32_t y = 0; y < height; ++y) std::memset(Bits->ScanLine(y), 0, size_t(width) * 3);
    return;
  }
  auto fresh = std::make_unique<TBitmap>();
  fresh->SetPixelFormat(pf24bit);
  fresh->Canvas().Brush.Color = clBlack;
  fresh->SetSize(width, height);
  Bits = std::move(fresh);
}

void TIEBitmap::Clear() {
  Borrowed = nullptr;
  Bits->SetSize(0, 0);
  Alpha.clear();
}

uint8_t* TIEBitmap::AlphaLine(int32_t y) {
  if (Alpha.empty()) Alpha.assign(size_t(Width()) * size_t(Height()), 255);
  return Alpha.data() + size_t(y) * size_t(Width());
}

void TIEBitmap::Assign(const TBitmap& source) {
  Alpha.clear();
  Borrowed = nullptr;
  Bits->Assign(source);
  if (Bits->PixelFormat() != pf24bit) Bits->SetPixelFormat(pf24bit);
}

namespace {
// Lays one row of colours over a background by 8-bit alpha, rounded.
void Blend(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int32_t w, const uint8_t bg[3]) {
  for (int32_t x = 0; x < w; ++x) {
    const uint32_t a = alpha[x];
    // The 127 rounds to nearest: 11 over 0 at alpha 128 gives (1408 + 127) / 255 = 6, not 5. Each
    // byte is read before it is written, so dst may be src, as in Flatten.
    for (int c = 0; c < 3; ++c)
      dst[3 * x + c] = uint8_t((src[3 * x + c] * a + bg[c] * (255 - a) + 127) / 255);
  }
}
}  // namespace

void TIEBitmap::MoveToBitmap(TBitmap& target, TColor background) {
  // Borrowed pixels belong to the caller and cannot be handed over, so they are copied.
  if (Borrowed) return CopyToBitmap(target, background);
  Flatten(background);
  TBitmap empty(0, 0, pf24bit);
  target.Swap(*Bits);
  // Target's former contents, now in Bits, move to the local bitmap and go with it.
  Bits->Swap(empty);
}

void TIEBitmap::CopyToBitmap(TBitmap& target, TColor background) const {
  if (Alpha.empty()) {
    target.Assign(Src());
    return;
  }
  TBitmap tmp(Width(), Height(), pf24bit);
  const uint8_t bg[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
  for (int32_t y = 0; y < Height(); ++y) Blend(tmp.ScanLine(y), ScanLine(y), AlphaLine(y), Width(), bg);
  target.Assign(tmp);
}

void TIEBitmap::AssignTransparency32(const TBitmap& source) {
  Assign(source);
  if (source.PixelFormat() != pf32bit) return;
  for (int32_t y = 0; y < source.Height(); ++y) {
    const uint8_t* s = source.ScanLine(y);
    uint8_t* a = AlphaLine(y);
    for (int32_t x = 0; x < source.Width(); ++x) a[x] = uint8_t(255 - s[4 * x + 3]);
  }
}

void TIEBitmap::CopyToTransparency32(TBitmap& target) const {
  TBitmap out(Width(), Height(), pf32bit);
  for (int32_t y = 0; y < Height(); ++y) {
    const uint8_t* s = ScanLine(y);
    const uint8_t* a = Alpha.empty() ? nullptr : AlphaLine(y);
    uint8_t* d = out.ScanLine(y);
    for (int32_t x = 0; x < Width(); ++x) {
      d[4 * x] = s[3 * x];
      d[4 * x + 1] = s[3 * x + 1];
      d[4 * x + 2] = s[3 * x + 2];
      // Without a plane the byte is 0, which is opaque in this format.
      d[4 * x + 3] = a ? uint8_t(255 - a[x]) : 0;
    }
  }
  target.Assign(out);
}

void TIEBitmap::Flatten(TColor background) {
  if (Alpha.empty()) return;
  const uint8_t bg[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
  for (int32_t y = 0; y < Height(); ++y) {
    uint8_t* row = ScanLine(y);
    Blend(row, row, AlphaLine(y), Width(), bg);
  }
  // The plane must go now, or a later copy would blend the same pixels again.
  RemoveAlphaChannel();
}

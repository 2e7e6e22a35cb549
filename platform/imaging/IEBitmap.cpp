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
  if (width > l.MaxSide || height > l.MaxSide || width * height > l.MaxPixels)
    throw EInvalidGraphic(QStringLiteral("the picture is too large (%1 x %2 pixels)").arg(width).arg(height));
}

TIEBitmap::TIEBitmap() : Bits(std::make_unique<TBitmap>()) { Bits->SetPixelFormat(pf24bit); }

TIEBitmap::TIEBitmap(const TIEBitmap& other) : TIEBitmap() { *this = other; }

TIEBitmap& TIEBitmap::operator=(const TIEBitmap& other) {
  if (this != &other) {
    Bits->Assign(*other.Bits);
    Alpha = other.Alpha;
  }
  return *this;
}

TIEBitmap::TIEBitmap(TIEBitmap&& other) noexcept : Bits(std::move(other.Bits)), Alpha(std::move(other.Alpha)) {
  other.Bits = std::make_unique<TBitmap>();
  other.Bits->SetPixelFormat(pf24bit);
}

TIEBitmap& TIEBitmap::operator=(TIEBitmap&& other) noexcept {
  if (this != &other) {
    Bits.swap(other.Bits);
    Alpha.swap(other.Alpha);
    other.Alpha.clear();
  }
  return *this;
}

TIEBitmap::~TIEBitmap() = default;

void TIEBitmap::Allocate(int32_t width, int32_t height) {
  IE_CheckSize(width, height);
  Alpha.clear();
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
  Bits->SetSize(0, 0);
  Alpha.clear();
}

uint8_t* TIEBitmap::AlphaLine(int32_t y) {
  if (Alpha.empty()) Alpha.assign(size_t(Width()) * size_t(Height()), 255);
  return Alpha.data() + size_t(y) * size_t(Width());
}

void TIEBitmap::Assign(const TBitmap& source) {
  Alpha.clear();
  Bits->Assign(source);
  if (Bits->PixelFormat() != pf24bit) Bits->SetPixelFormat(pf24bit);
}

namespace {
// Lays one row of colours over a background by 8-bit alpha, rounded.
void Blend(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int32_t w, const uint8_t bg[3]) {
  for (int32_t x = 0; x < w; ++x) {
    const uint32_t a = alpha[x];
    for (int c = 0; c < 3; ++c)
      dst[3 * x + c] = uint8_t((src[3 * x + c] * a + bg[c] * (255 - a) + 127) / 255);
  }
}
}  // namespace

void TIEBitmap::CopyToBitmap(TBitmap& target, TColor background) const {
  if (Alpha.empty()) {
    target.Assign(*Bits);
    return;
  }
  TBitmap tmp(Width(), Height(), pf24bit);
  const uint8_t bg[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
  for (int32_t y = 0; y < Height(); ++y) Blend(tmp.ScanLine(y), ScanLine(y), AlphaLine(y), Width(), bg);
  target.Assign(tmp);
}

void TIEBitmap::Flatten(TColor background) {
  if (Alpha.empty()) return;
  const uint8_t bg[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
  for (int32_t y = 0; y < Height(); ++y) {
    uint8_t* row = ScanLine(y);
    Blend(row, row, AlphaLine(y), Width(), bg);
  }
  RemoveAlphaChannel();
}

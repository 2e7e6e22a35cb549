#pragma once
// The imaging pack's picture: 24-bit rows (blue, green, red) and an optional alpha plane in the
// usual sense (255 = opaque). Every reader decodes into one of these; the program's own bitmaps
// are reached through Assign and CopyToBitmap.
#include <QtCore/QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/Bitmap.h"

class TIEBitmap {
 public:
  TIEBitmap();
  TIEBitmap(const TIEBitmap& other);
  TIEBitmap& operator=(const TIEBitmap& other);
  TIEBitmap(TIEBitmap&&) noexcept;
  TIEBitmap& operator=(TIEBitmap&&) noexcept;
  ~TIEBitmap();

  // A read-only picture over a pf24bit bitmap that stays the caller's (no copy is made); it must
  // outlive this picture, which is then only read.
  static TIEBitmap Borrowing(const TBitmap& bitmap);

  int32_t Width() const { return Src().Width(); }
  int32_t Height() const { return Src().Height(); }
  bool Empty() const { return Src().Empty(); }

  // A new blank (black) picture without alpha; checks the pack's size limits first.
  void Allocate(int32_t width, int32_t height);
  void Clear();

  uint8_t* ScanLine(int32_t y) { return Bits->ScanLine(y); }
  const uint8_t* ScanLine(int32_t y) const { return Src().ScanLine(y); }

  bool HasAlphaChannel() const { return !Alpha.empty(); }
  // Creates a fully opaque plane when there is none.
  uint8_t* AlphaLine(int32_t y);
  const uint8_t* AlphaLine(int32_t y) const { return Alpha.data() + size_t(y) * size_t(Width()); }
  void RemoveAlphaChannel() { Alpha.clear(); Alpha.shrink_to_fit(); }

  // The colour rows as a pf24bit bitmap (owned by this picture).
  TBitmap& VclBitmap() { return *Bits; }
  const TBitmap& VclBitmap() const { return Src(); }

  // Takes a copy of any bitmap as 24-bit colours; the fourth byte of 32-bit pictures is program
  // data with no fixed sense, so it does not become alpha.
  void Assign(const TBitmap& source);
  // Copies into a pf24bit bitmap; pixels with alpha are laid over Background.
  void CopyToBitmap(TBitmap& target, TColor background = clWhite) const;
  // The same, handing the pixels over: this picture is left empty.
  void MoveToBitmap(TBitmap& target, TColor background = clWhite);
  // The program's 32-bit pictures carry transparency in the fourth byte (0 opaque, 255 fully
  // transparent): these two convert between it and the alpha plane (alpha = 255 - the byte).
  void AssignTransparency32(const TBitmap& source);
  void CopyToTransparency32(TBitmap& target) const;
  // Lays the colours over Background by the alpha plane and drops it.
  void Flatten(TColor background);

 private:
  const TBitmap& Src() const { return Borrowed ? *Borrowed : *Bits; }
  std::unique_ptr<TBitmap> Bits;
  const TBitmap* Borrowed = nullptr;
  std::vector<uint8_t> Alpha;
};

// One layer of a layered picture (a view's layer): its picture, place, name, transparency
// (255 = opaque, the view's sense) and visibility.
struct TIELayer {
  TIEBitmap Bitmap;
  int32_t PosX = 0;
  int32_t PosY = 0;
  QString Name;
  int32_t Transparency = 255;
  bool Visible = true;
};

// Size limits of every decoder: checked before any allocation. Tests and fuzzers may lower them.
struct TIELimits {
  int32_t MaxSide = 30000;
  int64_t MaxPixels = 500'000'000;
};
TIELimits& IE_Limits();
// Raises EInvalidGraphic when the size is not positive or above the limits.
void IE_CheckSize(int64_t width, int64_t height);

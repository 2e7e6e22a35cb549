#pragma once
// The platform's icon object: an icon handle made of a colour bitmap and a monochrome mask of
// the same size (black = opaque), as the system's icon information describes it.
#include <cstdint>
#include <memory>

#include "platform/vcl/Types.h"

class TBitmap;

class TIcon {
 public:
  TIcon();
  ~TIcon();
  TIcon(const TIcon&) = delete;
  TIcon& operator=(const TIcon&) = delete;

  // A new handle from copies of the two bitmaps (the old one is released).
  void SetHandle(const TBitmap& Color, const TBitmap& Mask);
  void ReleaseHandle();
  bool HandleAllocated() const { return bool(Color); }
  int32_t Width() const;
  int32_t Height() const;
  // The icon information; null without a handle.
  const TBitmap* ColorBitmap() const { return Color.get(); }
  const TBitmap* MaskBitmap() const { return Mask.get(); }

 private:
  std::unique_ptr<TBitmap> Color;
  std::unique_ptr<TBitmap> Mask;
};

// Width and height of the system's large icons.
TSize Icon_SystemLargeSize();

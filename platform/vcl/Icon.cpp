/*
 * Keeps an icon as its own copies of a colour and a mask bitmap, set and released together.
 */
#include "platform/vcl/Icon.h"

#include "platform/vcl/Bitmap.h"

TIcon::TIcon() = default;
TIcon::~TIcon() = default;

void TIcon::SetHandle(const TBitmap& ColorBitmap, const TBitmap& MaskBitmap) {
  // Both copies are finished before either member changes, so an exception while copying leaves
  // the old icon whole.
  auto c = std::make_unique<TBitmap>();
  auto m = std::make_unique<TBitmap>();
  c->Assign(ColorBitmap);
  m->Assign(MaskBitmap);
  Color = std::move(c);
  Mask = std::move(m);
}

void TIcon::ReleaseHandle() {
  Color.reset();
  Mask.reset();
}

int32_t TIcon::Width() const { return Color ? Color->Width() : 0; }
int32_t TIcon::Height() const { return Color ? Color->Height() : 0; }

TSize Icon_SystemLargeSize() { return {32, 32}; }

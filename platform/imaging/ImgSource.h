#pragma once
// The handle of the imaging engine the bitmap editor may call on for its heavier operations.
// Everything runs in-process here, so the handle only records how it was opened.
#include <cstdint>

class TImgSource {
 public:
  explicit TImgSource(int32_t Flag = 1) : OpenFlag(Flag) {}
  int32_t OpenFlag;
};
